// The listing file reader and writer. The reader parses a whole file image held in memory and
// bounds every value it takes from it before use, so that a damaged file ends the load with 201
// instead of reading or writing outside a structure.
#include "common/listing/listing_file.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "common/bytes.h"
#include "common/listing/listing_file_internal.h"
#include "common/listing/listing_format.h"

namespace zant::listing {

// Walks a block of NUL-terminated names. Every name must be 1 to kMaxNameLength bytes long and the
// block must end with the NUL of its last name.
class NameBlock {
  public:
    explicit NameBlock(std::span<uint8_t> block) : block_(block) {}

    // The next name, or false at the end of the block or on a malformed name.
    bool next(char*& name, uint16_t& length) {
        if (pos_ >= block_.size()) return false;
        const size_t rest = block_.size() - pos_;
        const size_t limit = std::min(rest, kMaxNameLength + 1);
        const auto* start = block_.data() + pos_;
        const void* nul = std::memchr(start, 0, limit);
        if (nul == nullptr) {
            bad_ = true;
            return false;
        }
        const auto len = static_cast<size_t>(static_cast<const uint8_t*>(nul) - start);
        if (len == 0) {
            bad_ = true;
            return false;
        }
        name = reinterpret_cast<char*>(block_.data() + pos_);
        length = static_cast<uint16_t>(len);
        pos_ += len + 1;
        return true;
    }
    bool bad() const { return bad_; }
    bool at_end() const { return pos_ == block_.size(); }

  private:
    std::span<uint8_t> block_;
    size_t pos_ = 0;
    bool bad_ = false;
};

class ListingLoader {
  public:
    ListingLoader(Listing& listing, std::span<uint8_t> image, const LoadOptions& options)
        : l_(listing), image_(image), r_(image), opt_(options) {}

    uint16_t run() {
        if (!read_header()) return ui::msg::kWrongSourceFormat;
        for (ScreenEntry& e : l_.screens.entries()) screens_.push_back(&e);
        l_.rules.set_marks(1);
        uint16_t status = read_default_screen();
        if (status == 0) status = read_variables();
        if (status == 0) status = read_rule_names();
        if (status == 0) status = read_bodies();
        finish_unread_rules();
        return status;
    }

  private:
    bool read_header() {
        auto magic = r_.bytes(format::kMagic.size());
        const uint16_t version = r_.u16();
        return r_.ok() && std::equal(magic.begin(), magic.end(), format::kMagic.begin()) &&
               version == format::kVersion;
    }

    // A block whose length was read from the file: it must lie inside the file.
    std::span<uint8_t> block(uint32_t length) {
        if (length > r_.remaining()) {
            r_.fail();
            return {};
        }
        const size_t at = r_.pos();
        r_.skip(length);
        return image_.subspan(at, length);
    }

    uint16_t read_default_screen() {
        const uint16_t number = r_.u16();
        const uint32_t length = r_.u32();
        block(length);  // a name block nothing uses any more: skipped
        r_.u16();
        if (!r_.ok()) return ui::msg::kWrongSourceFormat;
        if (opt_.flavor == Flavor::Editor) {
            l_.default_screen.clear();
            if (number != format::kNoDefaultScreen && number >= 1 && number <= l_.screens.size()) {
                l_.default_screen = l_.screens.by_number(number)->name;
            }
        }
        return 0;
    }

    uint16_t read_variables() {
        // The file's variables replace whatever the listing had.
        l_.vars.clear();
        l_.variables.clear();
        const uint32_t length = r_.u32();
        std::span<uint8_t> names = block(length);
        const uint16_t count = r_.u16();
        if (!r_.ok() || (length == 0) != (count == 0)) return ui::msg::kWrongSourceFormat;
        if (count == 0) return 0;
        // Variable numbers live in bits 1-15 of the record's number word.
        if (count > kMaxVariables) return ui::msg::kWrongSourceFormat;
        if (size_t{count} * format::kVariableRecordBytes > r_.remaining()) {
            return ui::msg::kWrongSourceFormat;
        }
        l_.variables.resize(count);
        std::vector<bool> taken(count, false);
        NameBlock walk(names);
        uint64_t storage = 0;
        for (uint16_t i = 0; i < count; ++i) {
            char* name = nullptr;
            uint16_t name_len = 0;
            if (!walk.next(name, name_len)) return ui::msg::kWrongSourceFormat;
            Variable v;
            v.type = r_.u8();
            v.dim1 = r_.u16();
            v.dim2 = r_.u16();
            v.dim3 = r_.u16();
            v.extra = r_.u16();
            const uint16_t number = r_.u16();
            const uint8_t base = v.type & static_cast<uint8_t>(~kVarArrayBit);
            if (base != kVarString && base != kVarNumber) return ui::msg::kWrongSourceFormat;
            if (number >= count || taken[number]) return ui::msg::kWrongSourceFormat;
            // dim1 alone decides whether the variable is an array.
            v.type = static_cast<uint8_t>(base | (v.dim1 != 0 ? kVarArrayBit : 0));
            storage += v.storage_bytes();
            if (storage > kMaxStorageBytes) return ui::msg::kWrongSourceFormat;
            v.number_word = static_cast<uint16_t>(number << 1);
            auto* node = l_.pool.make<VarNode>();
            if (node == nullptr) return ui::msg::kOutOfMemory;
            node->name = name;
            node->name_len = name_len;
            node->var = number;
            if (!l_.vars.link_if_last(node)) {
                if (l_.vars.find_any({name, name_len}) != l_.vars.nil()) {
                    return ui::msg::kWrongSourceFormat;  // the same name twice
                }
                l_.vars.link(node);
            }
            l_.variables[number] = v;
            taken[number] = true;
        }
        if (!walk.at_end()) return ui::msg::kWrongSourceFormat;
        return 0;
    }

    uint16_t read_rule_names() {
        const uint32_t length = r_.u32();
        std::span<uint8_t> names = block(length);
        if (!r_.ok()) return ui::msg::kWrongSourceFormat;
        NameBlock walk(names);
        char* name = nullptr;
        uint16_t name_len = 0;
        std::vector<std::pair<char*, uint16_t>> found;
        while (walk.next(name, name_len)) found.emplace_back(name, name_len);
        const uint16_t count = r_.u16();
        if (!r_.ok() || walk.bad() || found.size() != count) return ui::msg::kWrongSourceFormat;
        by_number_.reserve(count);
        RuleNode* spare = nullptr;  // a node not linked yet (left unused when the name is known)
        for (uint16_t i = 0; i < count; ++i) {
            auto [n, len] = found[i];
            if (spare == nullptr) spare = l_.pool.make<RuleNode>();
            if (spare == nullptr) return ui::msg::kOutOfMemory;
            spare->name = n;
            spare->name_len = len;
            RuleNode* node = spare;
            if (l_.rules.link_if_last(spare)) {
                spare = nullptr;
            } else if ((node = l_.rules.find_any({n, len})) == l_.rules.nil()) {
                node = spare;
                spare = nullptr;
                l_.rules.link(node);
            } else if (node->mark == kTaken) {
                return ui::msg::kWrongSourceFormat;  // the same name twice
            } else {
                std::memcpy(node->name, n, len);  // the file's spelling of a rule already there
            }
            node->flags &= static_cast<uint16_t>(~kRuleDeleted);
            node->mark = kTaken;
            node->number = i;
            node->lines = nullptr;
            by_number_.push_back(node);
        }
        return 0;
    }

    uint16_t read_bodies() {
        for (size_t i = 0; i < by_number_.size(); ++i) {
            RuleNode* rule = by_number_[i];
            const uint16_t number = r_.u16();
            const uint16_t flags = r_.u16();
            const uint16_t line_count = r_.u16();
            if (!r_.ok() || number != i || line_count > r_.remaining() / 2) {
                return ui::msg::kWrongSourceFormat;
            }
            // The tree's colour and the deleted bit never come from a file.
            rule->flags = flags & static_cast<uint16_t>(~(kRuleColourBit | kRuleDeleted));
            const uint16_t status = read_lines(*rule, line_count);
            finish_rule(*rule);
            next_unread_ = i + 1;
            if (status != 0) return status;
        }
        return 0;
    }

    uint16_t read_lines(RuleNode& rule, uint16_t count) {
        Line* last = nullptr;
        for (uint16_t k = 0; k < count; ++k) {
            Line* line = l_.new_line(&rule);
            if (line == nullptr) return ui::msg::kOutOfMemory;
            const uint16_t status = read_line(*line);
            if (status != 0) return status;
            l_.link_line(line, last);
            last = line;
        }
        return 0;
    }

    uint16_t read_line(Line& line) {
        const uint16_t word = r_.u16();
        const uint8_t payload = payload_kind(word);
        if (!r_.ok()) return ui::msg::kWrongSourceFormat;
        if (payload == kPayloadNone) return 0;  // an empty line: its kinds carry no meaning
        if (!valid_kinds(payload, line_kind(word))) return ui::msg::kWrongSourceFormat;
        if (payload == kPayloadScreen) {
            line.screen_number = r_.u16();
            line.screen = screen_by_number(line.screen_number);
        } else if (payload == kPayloadRule) {
            const uint16_t callee = r_.u16();
            if (callee >= by_number_.size()) return ui::msg::kWrongSourceFormat;
            line.callee = by_number_[callee];
        } else {
            const uint16_t length = r_.u16();
            if (!r_.ok() || length > format::kMaxCodeBytes || length > r_.remaining()) {
                return ui::msg::kWrongSourceFormat;
            }
            // The count word and the tokens are the CodeBlock as it is kept in memory.
            const uint8_t* code = image_.data() + r_.pos() - 2;
            r_.skip(length);
            if (opt_.validate_code != nullptr &&
                !opt_.validate_code(l_, std::span<const uint8_t>(code + 2, length))) {
                return ui::msg::kWrongSourceFormat;
            }
            line.code = code;
        }
        if (!r_.ok()) return ui::msg::kWrongSourceFormat;
        line.word = word;
        return 0;
    }

    // As ScreenIndex::by_number, without walking the index for every screen line.
    ScreenEntry* screen_by_number(uint16_t n) {
        if (screens_.empty() || n > screens_.size()) return l_.screens.by_number(0xFFFF);
        return screens_[n == 0 ? 0 : n - 1];
    }

    // Connectives are recomputed; the runtime runs every rule down to one extra empty line.
    void finish_rule(RuleNode& rule) {
        recompute_connectives(rule);
        if (opt_.flavor == Flavor::Runtime) {
            Line* extra = l_.new_line(&rule);
            if (extra != nullptr) l_.link_line(extra, Listing::last_line(rule));
        }
    }

    // After a failed load the rules whose bodies were never reached still need a line list in the
    // runtime, which asks the user about a rule that has only its empty line.
    void finish_unread_rules() {
        for (size_t i = next_unread_; i < by_number_.size(); ++i) {
            by_number_[i]->lines = nullptr;
            finish_rule(*by_number_[i]);
        }
    }

    static constexpr uint16_t kTaken = 2;

    Listing& l_;
    std::span<uint8_t> image_;
    ByteReader r_;
    const LoadOptions& opt_;
    std::vector<RuleNode*> by_number_;
    std::vector<ScreenEntry*> screens_;
    size_t next_unread_ = 0;
};

void prepare_editor_listing(Listing& listing) {
    listing.clear_rules_and_variables();
    (void)listing.insert_rule(kMainRuleName);
}

void finish_load(Listing& listing, const LoadOptions& options, uint16_t status) {
    if (!listing.found(listing.find_main_rule())) {
        // Only a listing without "Main Program" gets here; give it a real node rather than
        // touching the not-found node that every failed look-up shares.
        listing.main_rule = listing.insert_rule(kMainRuleName);
        if (listing.main_rule == nullptr) listing.main_rule = listing.rules.nil();
    }
    RuleNode* main = listing.main_rule;
    if (options.flavor == Flavor::Runtime && main != listing.rules.nil() &&
        main->lines == nullptr) {
        Line* line = listing.new_line(main);
        if (line != nullptr) listing.link_line(line, nullptr);
    }
    listing.current_line = main->lines;
    if (options.flavor == Flavor::Editor &&
        (status == ui::msg::kWrongSourceFormat || status == ui::msg::kOutOfMemory)) {
        listing.file_name = std::string(kNoName);
    }
}

uint16_t load_listing_image(Listing& listing, std::vector<uint8_t> image,
                            const LoadOptions& options) {
    if (options.flavor == Flavor::Editor) prepare_editor_listing(listing);
    listing.pool.clear_out_of_memory();
    listing.images.push_back(std::move(image));
    ListingLoader loader(listing, listing.images.back(), options);
    const uint16_t status = loader.run();
    finish_load(listing, options, status);
    return status;
}

// ---- Writing -----------------------------------------------------------------------------------

namespace {

// Unlinks the empty lines at the end of a rule, keeping the first line of a rule whose lines are
// all empty. Returns the number of lines left.
size_t trim_rule(Listing& listing, RuleNode& rule) {
    Line* last = Listing::last_line(rule);
    while (last != nullptr && last->empty() && last->prev != nullptr) {
        Line* prev = last->prev;
        listing.unlink_line(last);
        last = prev;
    }
    size_t n = 0;
    for (Line* l = rule.lines; l != nullptr; l = l->next) ++n;
    return n;
}

// A rule that a line calls but that was deleted is inserted again (empty), so that the saved call
// keeps naming it; the runtime then asks about it.
void revive_callees(Listing& listing) {
    std::vector<RuleNode*> revive;
    listing.rules.walk([&](RuleNode& r) {
        for (Line* l = r.lines; l != nullptr; l = l->next) {
            if (l->callee != nullptr && l->callee->deleted()) revive.push_back(l->callee);
        }
    });
    for (RuleNode* r : revive) (void)listing.insert_rule(r->name_view());
}

void write_line(ByteWriter& w, const Listing& listing, const Line& line) {
    if (line.empty()) {
        w.u16(0);
        return;
    }
    w.u16(line.word);
    if (line.screen != nullptr) {
        w.u16(listing.screens.is_placeholder(line.screen) ? line.screen_number
                                                          : line.screen->number);
    } else if (line.callee != nullptr) {
        w.u16(line.callee->number);
    } else {
        w.bytes(std::span<const uint8_t>(line.code, line.code_length() + size_t{2}));
    }
}

}  // namespace

Encoded encode_listing(Listing& listing) {
    Encoded out;
    revive_callees(listing);
    listing.screens.renumber();
    ByteWriter w;
    w.bytes(format::kMagic);
    w.u8(format::kVersionMajor);
    w.u8(format::kVersionMinor);

    const ScreenEntry* def =
        listing.default_screen.empty() ? nullptr : listing.screens.find(listing.default_screen);
    w.u16(def != nullptr ? def->number : format::kNoDefaultScreen);
    w.u32(0);
    w.u16(0);

    std::vector<VarNode*> vars;
    uint32_t var_bytes = 0;
    listing.vars.walk([&](VarNode& n) {
        if (n.var < 0) return;
        vars.push_back(&n);
        var_bytes += n.name_len + 1u;
    });
    w.u32(var_bytes);
    for (VarNode* n : vars) {
        w.text(n->name_view());
        w.u8(0);
    }
    w.u16(static_cast<uint16_t>(vars.size()));
    for (VarNode* n : vars) {
        const Variable& v = listing.variables[static_cast<size_t>(n->var)];
        w.u8(static_cast<uint8_t>((v.type & ~kVarArrayBit) | (v.dim1 != 0 ? kVarArrayBit : 0)));
        w.u16(v.dim1);
        w.u16(v.dim2);
        w.u16(v.dim3);
        w.u16(v.extra);
        w.u16(v.number());
    }

    std::vector<RuleNode*> rules;
    uint32_t rule_bytes = 0;
    listing.rules.walk([&](RuleNode& r) {
        r.number = static_cast<uint16_t>(rules.size());
        rules.push_back(&r);
        rule_bytes += r.name_len + 1u;
    });
    if (rules.size() > 0xFFFF) {
        out.message = editor::msg::kErrorSavingFile;
        return out;
    }
    w.u32(rule_bytes);
    for (RuleNode* r : rules) {
        w.text(r->name_view());
        w.u8(0);
    }
    w.u16(static_cast<uint16_t>(rules.size()));

    for (RuleNode* r : rules) {
        w.u16(r->number);
        w.u16(r->flags & static_cast<uint16_t>(~kRuleColourBit));
        const size_t count = trim_rule(listing, *r);
        if (count > 0xFFFF) {
            out.message = editor::msg::kErrorSavingFile;
            return out;
        }
        w.u16(static_cast<uint16_t>(count));
        for (Line* l = r->lines; l != nullptr; l = l->next) write_line(w, listing, *l);
    }
    out.bytes = std::move(w.data());
    return out;
}

std::string force_extension(std::string_view name, std::string_view ext) {
    const size_t sep = name.find_last_of("\\/:");
    const size_t start = sep == std::string_view::npos ? 0 : sep + 1;
    size_t dot = name.rfind('.');
    if (dot != std::string_view::npos && dot < start) dot = std::string_view::npos;
    const std::string_view base = name.substr(0, dot == std::string_view::npos ? name.size() : dot);
    if (dot != std::string_view::npos && compare_names(name.substr(dot), ext) == 0) {
        return std::string(name);
    }
    // A name typed in capitals gets its extension in capitals too.
    bool upper = false;
    bool lower = false;
    for (char c : base.substr(start)) {
        upper = upper || (c >= 'A' && c <= 'Z');
        lower = lower || (c >= 'a' && c <= 'z');
    }
    std::string out(base);
    for (char c : ext)
        out += (upper && !lower && c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    return out;
}

}  // namespace zant::listing
