// A plain in-memory VariableScope: names and shapes in number order. Tests, fuzzers and benchmarks
// compile against it; programs use the listing's variable table instead.
#pragma once

#include <string>
#include <vector>

#include "common/expr/functions.h"
#include "common/expr/variables.h"

namespace zant::expr {

// The index in entries_ is the variable number. fail_creation_after and set_limit steer
// create_variable into its OutOfMemory and TooMany results, so callers of the editor-only path can
// be tested.
class VariableList : public VariableScope {
  public:
    struct Entry {
        std::string name;
        VariableShape shape;
    };

    // Adds a variable and returns its number.
    uint16_t add(std::string name, VariableShape shape) {
        entries_.push_back({std::move(name), shape});
        return static_cast<uint16_t>(entries_.size() - 1);
    }
    uint16_t add_number(std::string name) { return add(std::move(name), {kTypeNumber}); }
    uint16_t add_string(std::string name) { return add(std::move(name), {kTypeString}); }
    uint16_t add_array(std::string name, uint8_t type, uint16_t d1, uint16_t d2 = 0,
                       uint16_t d3 = 0) {
        // The array bit is ORed into the type byte, and unused dimensions stay 0, so dimensions()
        // counts only the given ones. For example, add_array("M$", kTypeString, 2, 3) stores type
        // 0x81 with two dimensions.
        return add(std::move(name), {static_cast<uint8_t>(type | kTypeArrayBit), d1, d2, d3});
    }

    // This is a linear search and the first match wins. Entries with empty names are skipped, so
    // an empty slot is never found by name.
    std::optional<uint16_t> find_variable(std::string_view name) const override {
        for (size_t i = 0; i < entries_.size(); ++i)
            if (!entries_[i].name.empty() && compare_names(entries_[i].name, name) == 0)
                return static_cast<uint16_t>(i);
        return std::nullopt;
    }
    VariableShape variable_shape(uint16_t number) const override {
        // A number past the end gets a default shape of type 0, which empty() reports as an empty
        // slot.
        return number < entries_.size() ? entries_[number].shape : VariableShape{};
    }
    std::string_view variable_name(uint16_t number) const override {
        return number < entries_.size() ? std::string_view(entries_[number].name)
                                        : std::string_view();
    }
    CreateStatus create_variable(std::string_view name, VariableShape shape,
                                 uint16_t& number) override {
        // With fail_after_ at 0, creation fails now. A negative value is never decremented, so -1
        // never fails. The countdown runs before the limit check, so a TooMany call still uses up
        // one success. Example: after fail_creation_after(1), the first call succeeds and the
        // second returns OutOfMemory.
        if (fail_after_ == 0) return CreateStatus::OutOfMemory;
        if (fail_after_ > 0) --fail_after_;
        if (entries_.size() >= limit_) return CreateStatus::TooMany;
        number = add(std::string(name), shape);
        return CreateStatus::Ok;
    }
    void remove_created_variable(uint16_t number) override {
        // Only the most recently added entry can be taken back, so several takebacks must come in
        // reverse order of creation. Any other number is ignored.
        if (number + 1u == entries_.size()) entries_.pop_back();
    }

    // The shapes in number order, as validate_code_block takes them.
    std::vector<VariableShape> shapes() const {
        std::vector<VariableShape> out;
        for (const Entry& e : entries_) out.push_back(e.shape);
        return out;
    }
    size_t size() const { return entries_.size(); }
    const Entry& operator[](size_t i) const { return entries_[i]; }

    // Creation fails with OutOfMemory after `n` more successes (-1: never).
    void fail_creation_after(int n) { fail_after_ = n; }
    void set_limit(size_t limit) { limit_ = limit; }

  private:
    std::vector<Entry> entries_;
    int fail_after_ = -1;
    size_t limit_ = kMaxVariables;
};

}  // namespace zant::expr
