// What the expression code needs to know about the listing's variables, as a small interface the
// listing (or a test) provides, so this library does not depend on how the listing stores them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace zant::expr {

// Variable type bytes as the variable table stores them.
inline constexpr uint8_t kTypeString = 1;
inline constexpr uint8_t kTypeNumber = 2;
inline constexpr uint8_t kTypeArrayBit = 0x80;

// The kind of one variable-table slot: type byte and the three dimensions (0 = absent).
struct VariableShape {
    uint8_t type = 0;  // 0 empty slot, 1 string, 2 number, bit 7 set for an array
    uint16_t dim1 = 0, dim2 = 0, dim3 = 0;

    bool empty() const { return (type & ~kTypeArrayBit) == 0; }
    bool is_string() const { return (type & ~kTypeArrayBit) == kTypeString; }
    bool is_number() const { return (type & ~kTypeArrayBit) == kTypeNumber; }
    bool is_array() const { return (type & kTypeArrayBit) != 0; }
    // Number of dimensions actually given (0 for a scalar).
    int dimensions() const { return (dim1 != 0) + (dim2 != 0) + (dim3 != 0); }
};

// Variable numbers are 15 bits wide in the table (bit 0 of the stored word is a flag).
inline constexpr uint32_t kMaxVariables = 32767;
// Each dimension of an array the compiler creates.
inline constexpr uint16_t kCreatedDimension = 10;

enum class CreateStatus : uint8_t { Ok, OutOfMemory, TooMany };

// The listing's variables, as the compiler and render_code see them.
class VariableScope {
  public:
    virtual ~VariableScope() = default;

    // The number of the variable named `name` (compared as listing names), or nullopt.
    virtual std::optional<uint16_t> find_variable(std::string_view name) const = 0;
    // The shape of variable `number`; an empty shape when there is none.
    virtual VariableShape variable_shape(uint16_t number) const = 0;
    // The name of variable `number`, or an empty view when no variable has it.
    virtual std::string_view variable_name(uint16_t number) const = 0;

    // Editor only: adds a variable with the next free number, marked as created since the listing
    // was loaded. The default refuses, which is what a runtime scope does.
    virtual CreateStatus create_variable(std::string_view name, VariableShape shape,
                                         uint16_t& number) {
        (void)name;
        (void)shape;
        (void)number;
        return CreateStatus::OutOfMemory;
    }
    // Editor only: takes back a variable created by create_variable in the same compilation.
    virtual void remove_created_variable(uint16_t number) { (void)number; }
};

}  // namespace zant::expr
