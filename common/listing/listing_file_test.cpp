/*
 * Tests the listing file reader and writer against byte tables for one sample listing, built part
 * by part from the helpers below. The golden tests encode the sample, compare each part, and load
 * the bytes back through both flavours. The damage tests change one part at a time, truncate the
 * file or flip single bytes. Each damaged file must end with status 201, or 188 when memory runs
 * out, and must still leave a main rule with a line list. The last test covers the extension rule
 * used when saving.
 */
#include "common/listing/listing_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/bytes.h"

namespace zant::listing {
namespace {

using Bytes = std::vector<uint8_t>;

// Turns pairs of hex digits into bytes and skips every other character, so spaces only group
// digits: hex("1 2") gives the single byte 0x12. Only capital A-F count, so a lowercase digit is
// dropped silently, as is a final unpaired digit.
Bytes hex(std::string_view text) {
    Bytes out;
    int hi = -1;
    for (char c : text) {
        int v = -1;
        if (c >= '0' && c <= '9') v = c - '0';
        if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        if (v < 0) continue;
        if (hi < 0) {
            hi = v;
        } else {
            out.push_back(static_cast<uint8_t>(hi * 16 + v));
            hi = -1;
        }
    }
    return out;
}
Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }
// Joins the parts in order, so tables can be written as the file's sections.
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A condition's tokens (opaque to the listing): numeric variable 0 and the end.
const Bytes kCondTokens = {0x1C, 0x00, 0x00, 0x00};

// The listing every golden test starts from: screens Start and Help, variables AGE and NAMES$[10],
// rule Check without lines and Main Program with a condition, a call of Check, an empty line, a
// Dialog of screen Help and a trailing empty line (which saving trims).
void build_sample(Listing& l) {
    l.screens.append("Start");
    l.screens.append("Help");
    ASSERT_EQ(l.create_variable("AGE", kVarNumber).message, 0);
    ASSERT_EQ(l.create_variable("NAMES$", kVarString, 10).message, 0);
    RuleNode* main = l.insert_rule("Main Program");
    RuleNode* check = l.insert_rule("Check");
    Line* last = nullptr;
    auto add = [&](uint16_t word) {
        Line* line = l.new_line(main);
        line->word = word;
        l.link_line(line, last);
        last = line;
        return line;
    };
    // add returns the line after linking it, so its payload field is set afterwards; linking does
    // not depend on it.
    add(make_line_word(kPayloadCode, kLineCondition))->code = l.make_code(kCondTokens);
    add(make_line_word(kPayloadRule, kLineCall))->callee = check;
    add(make_line_word(kPayloadRule, kLineCall));  // the editor's empty line keeps kinds 7 and 7
    add(make_line_word(kPayloadScreen, kLineDialog))->screen = l.screens.by_number(2);
    // A trailing empty line that encode_listing trims, so the golden bytes hold only four lines
    // for Main Program.
    add(0);
    // The stored words include the connectives, so they must be computed here as the loader's
    // finish_rule computes them, or the golden bodies would not match.
    recompute_connectives(*main);
}

// The sample's file, part by part.
const Bytes kHeader = hex("51 5A FF FF FF FF 02 0B");
const Bytes kDefaultScreen = hex("FF FF 00 00 00 00 00 00");
const Bytes kVariables = cat({hex("0B 00 00 00"),
                              text("AGE"),
                              {0},
                              text("NAMES$"),
                              {0},
                              hex("02 00"),
                              hex("02 0000 0000 0000 0000 0000"),    // AGE: number, variable 0
                              hex("81 0A00 0000 0000 0000 0100")});  // NAMES$[10], variable 1
const Bytes kRuleNames =
    cat({hex("13 00 00 00"), text("Check"), {0}, text("Main Program"), {0}, hex("02 00")});
const Bytes kBodies = cat({
    hex("0000 0000 0000"),          // rule 0 (Check): flags 0, no lines
    hex("0100 0000 0400"),          // rule 1 (Main Program): 4 lines
    hex("C6 20 0400 1C 00 00 00"),  // If, condition: payload 6, kind 6, 4 bytes of code
    hex("E7 40 0000"),              // And, call of rule 0: payload 7, kind 7
    hex("0000"),                    // empty line
    hex("21 60 0200"),              // Or, Dialog of screen 2: payload 1, kind 1
});
const Bytes kSampleFile = cat({kHeader, kDefaultScreen, kVariables, kRuleNames, kBodies});

// One line of a rule in a form that tests can compare.
std::string describe(const Line& l) {
    char buf[64];
    if (l.empty()) return "empty";
    std::snprintf(buf, sizeof buf, "%04X", l.word);
    std::string out = buf;
    if (l.screen) out += " screen " + l.screen->name;
    if (l.callee) out += " call " + std::string(l.callee->name_view());
    if (l.code) {
        out += " code";
        for (uint8_t b : l.code_tokens()) {
            std::snprintf(buf, sizeof buf, " %02X", b);
            out += buf;
        }
    }
    return out;
}
// Lists the rules in tree walk order with their lines, then the variables. "(no lines)" tells a
// null line list apart from a list holding one empty line, which is the difference between the
// editor and runtime flavours.
std::vector<std::string> describe(Listing& l) {
    std::vector<std::string> out;
    l.rules.walk([&](RuleNode& r) {
        out.push_back(std::string(r.name_view()) + " #" + std::to_string(r.number) + " flags " +
                      std::to_string(r.flags) + (r.lines ? "" : " (no lines)"));
        for (Line* line = r.lines; line; line = line->next) out.push_back("  " + describe(*line));
    });
    l.vars.walk([&](VarNode& n) {
        const Variable& v = l.variables[n.var];
        out.push_back(std::string(n.name_view()) + " type " + std::to_string(v.type) + " dims " +
                      std::to_string(v.dim1) + "," + std::to_string(v.dim2) + "," +
                      std::to_string(v.dim3) + " extra " + std::to_string(v.extra) + " number " +
                      std::to_string(v.number()));
    });
    return out;
}

class ListingFile : public ::testing::Test {
  protected:
    // Screens are appended before the load because screen lines are resolved against the index
    // while reading. The runtime flavour first gets the lone Main Program that start-up leaves.
    uint16_t load(const Bytes& bytes, Flavor flavor = Flavor::Runtime,
                  CodeValidator validator = nullptr) {
        if (flavor == Flavor::Runtime) {
            // As start-up leaves it: an empty "Main Program" in otherwise empty trees.
            (void)listing.insert_rule(kMainRuleName);
        }
        // Tests may replace screens before calling load to change the index the file is read
        // against.
        for (const char* s : screens) listing.screens.append(s);
        return load_listing_image(listing, bytes, {flavor, validator});
    }
    Listing listing;
    std::vector<const char*> screens = {"Start", "Help"};
};

// Each part is compared on its own, so a mismatch reports the offset where that part starts rather
// than one failure for the whole file.
TEST_F(ListingFile, WritesEachPartAsTheByteTablesSay) {
    build_sample(listing);
    Encoded enc = encode_listing(listing);
    ASSERT_EQ(enc.message, 0);
    const Bytes& b = enc.bytes;
    size_t at = 0;
    for (const Bytes* part : {&kHeader, &kDefaultScreen, &kVariables, &kRuleNames, &kBodies}) {
        ASSERT_LE(at + part->size(), b.size());
        EXPECT_EQ(Bytes(b.begin() + at, b.begin() + at + part->size()), *part) << "at " << at;
        at += part->size();
    }
    // Nothing may follow the bodies.
    EXPECT_EQ(at, b.size());
    // Saving numbered the rules in name order and trimmed the trailing empty line.
    EXPECT_EQ(listing.find_rule("Check")->number, 0);
    EXPECT_EQ(listing.find_rule("Main Program")->number, 1);
    EXPECT_EQ(Listing::last_line(*listing.find_rule("Main Program"))->screen->name, "Help");
}

// Check, stored without lines, gets a list of one empty line, and Main Program gets an empty line
// after its four stored ones.
TEST_F(ListingFile, RuntimeReadAddsAnEmptyLineToEveryRule) {
    ASSERT_EQ(load(kSampleFile), 0);
    EXPECT_EQ(describe(listing), (std::vector<std::string>{
                                     "Check #0 flags 0",
                                     "  empty",
                                     "Main Program #1 flags 0",
                                     "  20C6 code 1C 00 00 00",
                                     "  40E7 call Check",
                                     "  empty",
                                     "  6021 screen Help",
                                     "  empty",
                                     "AGE type 2 dims 0,0,0 extra 0 number 0",
                                     "NAMES$ type 129 dims 10,0,0 extra 0 number 1",
                                 }));
    // The lower-case look-up finds the same node, so rule look-up ignores case.
    EXPECT_EQ(listing.main_rule, listing.find_rule("main program"));
    EXPECT_EQ(listing.current_line, listing.main_rule->lines);
}

TEST_F(ListingFile, EditorReadKeepsStoredLinesOnly) {
    // A stale default is cleared because the editor flavour clears default_screen before reading
    // the file's number, and the sample names no default screen.
    listing.default_screen = "stale";
    ASSERT_EQ(load(kSampleFile, Flavor::Editor), 0);
    std::vector<std::string> d = describe(listing);
    ASSERT_GE(d.size(), 2u);
    EXPECT_EQ(d[0], "Check #0 flags 0 (no lines)");
    EXPECT_EQ(d[1], "Main Program #1 flags 0");
    // Eight entries: two rule headings, Main Program's four stored lines and no extra ones, and
    // two variables.
    EXPECT_EQ(d.size(), 8u);  // two rules, four lines, two variables
    EXPECT_EQ(listing.default_screen, "");
    EXPECT_FALSE(listing.variables[0].created_since_load());
}

TEST_F(ListingFile, RoundTripIsByteIdenticalThroughBothReaders) {
    build_sample(listing);
    // Bits the writer does not know are carried, because only the colour bit is dropped on writing
    // and only the colour and deleted bits on reading.
    listing.find_rule("Check")->flags = kRuleSingle | 0x0001;  // unknown low bits are carried
    listing.variables[0].extra = 0xBEEF;
    // Written in lower case, so the lookup by name finds Help whatever the case; the editor gets
    // back the index's own spelling.
    listing.default_screen = "help";
    Encoded first = encode_listing(listing);
    ASSERT_EQ(first.message, 0);
    std::vector<std::string> before = describe(listing);

    Listing editor;
    editor.screens.append("Start");
    editor.screens.append("Help");
    ASSERT_EQ(load_listing_image(editor, first.bytes, {Flavor::Editor, nullptr}), 0);
    EXPECT_EQ(editor.default_screen, "Help");
    Encoded second = encode_listing(editor);
    // Reading in the editor and writing again must reproduce every byte, including the renumbering
    // of rules and screens.
    EXPECT_EQ(second.bytes, first.bytes);

    // The runtime sees the same rules, lines, variables and numbers, plus its empty lines.
    ASSERT_EQ(load(first.bytes), 0);
    std::vector<std::string> runtime = describe(listing);
    std::vector<std::string> without_extra;
    // An "  empty" entry is the runtime's extra line when it is the last entry or the next entry
    // starts a rule or variable, not a line.
    for (size_t i = 0; i < runtime.size(); ++i) {
        const bool extra_line =
            runtime[i] == "  empty" && (i + 1 == runtime.size() || runtime[i + 1][0] != ' ');
        if (!extra_line) without_extra.push_back(runtime[i]);
    }
    EXPECT_EQ(describe(editor), before);
    // A rule stored without lines has just the extra empty line in the runtime.
    for (std::string& d : before) {
        // The 11 characters of " (no lines)" are removed, because the runtime gives such a rule a
        // line list holding only its extra line.
        if (d.ends_with(" (no lines)")) d.resize(d.size() - 11);
    }
    EXPECT_EQ(without_extra, before);
}

TEST_F(ListingFile, TrailingEmptyLinesAreTrimmedButARuleKeepsOne) {
    static const uint8_t tokens[] = {0};
    RuleNode* a = listing.insert_rule("A");
    RuleNode* b = listing.insert_rule("B");
    // C is written with a line count of 0 and is read back without lines in the editor.
    listing.insert_rule("C");  // no line list at all
    Line* prev = nullptr;
    for (int i = 0; i < 3; ++i) {  // A: a line, then two empty ones
        Line* line = listing.new_line(a);
        if (i == 0) {
            line->code = listing.make_code(tokens);
            line->word = make_line_word(kPayloadCode, kLineAssign);
        }
        listing.link_line(line, prev);
        prev = line;
    }
    listing.link_line(listing.new_line(b), nullptr);  // B: one empty line
    // Main Program is inserted only after A and B, so the encoded file still has a main rule to
    // load.
    listing.insert_rule(kMainRuleName);
    Encoded enc = encode_listing(listing);
    ASSERT_EQ(enc.message, 0);

    Listing runtime;
    ASSERT_EQ(load_listing_image(runtime, enc.bytes, {}), 0);
    auto count = [](RuleNode* r) {
        int n = 0;
        for (Line* l = r->lines; l; l = l->next) ++n;
        return n;
    };
    EXPECT_EQ(count(runtime.find_rule("A")), 2);  // the stored line and the extra empty one
    EXPECT_EQ(count(runtime.find_rule("B")), 2);  // the stored empty line and the extra one
    EXPECT_EQ(count(runtime.find_rule("C")), 1);
    Listing editor;
    ASSERT_EQ(load_listing_image(editor, enc.bytes, {Flavor::Editor, nullptr}), 0);
    EXPECT_EQ(count(editor.find_rule("A")), 1);
    EXPECT_EQ(count(editor.find_rule("B")), 1);
    EXPECT_EQ(editor.find_rule("C")->lines, nullptr);
}

TEST_F(ListingFile, AListingWithoutVariablesHasASixByteVariablesPart) {
    listing.insert_rule(kMainRuleName);
    Encoded enc = encode_listing(listing);
    ASSERT_EQ(enc.message, 0);
    // The variables part starts after the 8-byte header and the 8-byte default-screen part: a zero
    // length followed by a zero count.
    EXPECT_EQ(Bytes(enc.bytes.begin() + 16, enc.bytes.begin() + 22), hex("00000000 0000"));
    // Next comes the rule-names length: the 12 bytes of "Main Program" plus its NUL.
    EXPECT_EQ(Bytes(enc.bytes.begin() + 22, enc.bytes.begin() + 26), hex("0D000000"));
}

TEST_F(ListingFile, ACallOfADeletedRuleKeepsItsCallee) {
    build_sample(listing);
    // encode_listing brings Check back empty through revive_callees, so the call still writes a
    // rule number that is inside the file's rule count.
    listing.delete_rule("Check");
    Encoded enc = encode_listing(listing);
    ASSERT_EQ(enc.message, 0);
    Listing back;
    ASSERT_EQ(load_listing_image(back, enc.bytes, {Flavor::Editor, nullptr}), 0);
    RuleNode* main = back.find_rule(kMainRuleName);
    ASSERT_NE(main->lines->next->callee, nullptr);
    EXPECT_EQ(main->lines->next->callee->name_view(), "Check");
    EXPECT_EQ(back.find_rule("Check")->lines, nullptr);
}

// Three screens in the index, but the Dialog line names screen 7. The line gets the placeholder
// entry and keeps its stored number, which write_line writes back for a placeholder, so the saved
// bytes equal the loaded ones.
TEST_F(ListingFile, ScreenNumbersPastTheIndexSurviveASave) {
    screens = {"One", "Two", "Three"};
    Bytes file = kSampleFile;
    file[file.size() - 2] = 7;  // the Dialog line now names screen 7
    ASSERT_EQ(load(file, Flavor::Editor), 0);
    Line* dialog = Listing::last_line(*listing.find_rule(kMainRuleName));
    EXPECT_EQ(dialog->screen->name, "<<NULL SCREEN>>");
    Encoded enc = encode_listing(listing);
    EXPECT_EQ(enc.bytes, file);

    // With an empty index, screen_by_number returns the placeholder for every number, 0 included.
    Listing none;  // no screen file: number 0 and every other number give the placeholder
    Bytes zero = kSampleFile;
    zero[zero.size() - 2] = 0;
    ASSERT_EQ(load_listing_image(none, zero, {}), 0);
    EXPECT_EQ(none.find_rule(kMainRuleName)->lines->next->next->next->screen->name,
              "<<NULL SCREEN>>");
}

TEST_F(ListingFile, ArrayBitFollowsTheFirstDimension) {
    Bytes file = kSampleFile;
    // AGE's record: type 0x82 but dim1 0.
    const size_t age_type = kHeader.size() + kDefaultScreen.size() + 4 + 11 + 2;
    ASSERT_EQ(file[age_type], 0x02);
    file[age_type] = 0x82;
    ASSERT_EQ(load(file), 0);
    EXPECT_EQ(listing.variables[0].type, kVarNumber);
    EXPECT_FALSE(listing.variables[0].is_array());
}

TEST_F(ListingFile, ValidatorSeesEveryCodeBlockAndCanRefuseIt) {
    // A static counter, because the validator is a lambda without captures converted to a plain
    // function pointer.
    static int calls = 0;
    calls = 0;
    CodeValidator accept = [](const Listing& l, std::span<const uint8_t> tokens) {
        ++calls;
        // Variables are read before the bodies, so the validator already sees both variables.
        return l.variable_count() == 2 && tokens.size() == 4 && tokens[0] == 0x1C;
    };
    ASSERT_EQ(load(kSampleFile, Flavor::Runtime, accept), 0);
    // The sample has one code line, so the validator runs exactly once.
    EXPECT_EQ(calls, 1);

    Listing other;
    CodeValidator refuse = [](const Listing&, std::span<const uint8_t>) { return false; };
    // Check's body comes first and is read whole; Main Program fails on its first line, before
    // that line is linked, and finish_rule then gives it only the runtime's empty line.
    EXPECT_EQ(load_listing_image(other, kSampleFile, {Flavor::Runtime, refuse}), 201);
    // What was read before stays, consistent: Check was read, Main Program keeps an empty line.
    EXPECT_TRUE(other.found(other.find_rule("Check")));
    ASSERT_NE(other.main_rule->lines, nullptr);
    EXPECT_TRUE(other.main_rule->lines->empty());
}

// ---- Damaged files -----------------------------------------------------------------------------

// A file built from parts, for damage that needs a consistent rest.
struct Parts {
    Bytes header = kHeader;
    Bytes def = kDefaultScreen;
    Bytes vars = kVariables;
    Bytes names = kRuleNames;
    Bytes bodies = kBodies;
    Bytes file() const { return cat({header, def, vars, names, bodies}); }
};

// Builds a variables part from any names, count and records, so the name block, the count and the
// records can disagree on purpose.
Bytes var_part(std::initializer_list<std::string> names, uint16_t count, const Bytes& records) {
    Bytes block;
    for (const std::string& n : names) {
        block.insert(block.end(), n.begin(), n.end());
        block.push_back(0);
    }
    ByteWriter w;
    w.u32(static_cast<uint32_t>(block.size()));
    w.bytes(block);
    w.u16(count);
    w.bytes(records);
    return w.data();
}

TEST_F(ListingFile, DamagedPartsAreRefusedWithWrongSourceFormat) {
    // Records for a number variable with number 0 and number 1, as in the sample's AGE record.
    const Bytes num0 = hex("02 0000 0000 0000 0000 0000");
    const Bytes num1 = hex("02 0000 0000 0000 0000 0100");
    struct Case {
        const char* what;
        Parts parts;
    };
    std::vector<Case> cases;
    // Each case changes a fresh copy of the sample's parts, so only the named damage differs from
    // a valid file.
    auto add = [&](const char* what, auto change) {
        Parts p;
        change(p);
        cases.push_back({what, p});
    };
    add("magic", [](Parts& p) { p.header[1] = 'Y'; });
    add("version 0x0B01", [](Parts& p) { p.header[7] = 1; });
    // A name-block length larger than what remains, which block() refuses before any skip.
    add("default-screen block past the end", [](Parts& p) { p.def = hex("FFFF FFFFFF7F 0000"); });
    // The names and the count must be empty together.
    add("count without names", [&](Parts& p) { p.vars = var_part({}, 1, num0); });
    add("names without count", [&](Parts& p) { p.vars = var_part({"AGE"}, 0, {}); });
    // Number 1 with a count of 1 fails the number < count check.
    add("record number past the count",
        [&](Parts& p) { p.vars = var_part({"AGE"}, 1, hex("02 0000 0000 0000 0000 0100")); });
    // Distinct names but the same number, caught by the taken flags.
    add("record number twice", [&](Parts& p) {
        p.vars = var_part({"AGE", "AGF"}, 2, cat({num0, num0}));
    });
    add("type 3",
        [&](Parts& p) { p.vars = var_part({"AGE"}, 1, hex("03 0000 0000 0000 0000 0000")); });
    // Bits other than the array bit stay in the base type and make it neither string nor number.
    add("type with stray bits",
        [&](Parts& p) { p.vars = var_part({"AGE"}, 1, hex("42 0000 0000 0000 0000 0000")); });
    add("more records than names", [&](Parts& p) {
        p.vars = var_part({"AGE"}, 2, cat({num0, num1}));
    });
    // Every record is read, but the walker is not at the end of the block.
    add("more names than records", [&](Parts& p) { p.vars = var_part({"AGE", "AGF"}, 1, num0); });
    // The block holds the name without its NUL, so memchr finds none inside the block.
    add("name without its NUL", [&](Parts& p) {
        p.vars = cat({hex("03000000"), text("AGE"), hex("0100"), num0});
    });
    // Longer than the walker's bounded NUL search allows, so the name is malformed.
    add("name of 69 bytes", [&](Parts& p) { p.vars = var_part({std::string(69, 'A')}, 1, num0); });
    // A NUL at the start of a name gives length 0, which NameBlock marks bad.
    add("empty name", [&](Parts& p) { p.vars = var_part({"", "AGE"}, 1, num0); });
    // The second name is found by find_any despite its different case and counts as a duplicate.
    add("same name in two cases", [&](Parts& p) {
        p.vars = var_part({"AGE", "age"}, 2, cat({num0, num1}));
    });
    // Every record is otherwise valid, with distinct numbers 0 to 32767 and distinct names, so
    // only a size bound in read_variables can refuse it.
    add("32768 variables", [&](Parts& p) {
        ByteWriter names;
        for (int i = 0; i < 32768; ++i) {
            names.text("V" + std::to_string(i));
            names.u8(0);
        }
        ByteWriter w;
        w.u32(static_cast<uint32_t>(names.size()));
        w.bytes(names.data());
        w.u16(32768);
        for (int i = 0; i < 32768; ++i) {
            w.bytes(hex("02 0000 0000 0000 0000"));
            w.u16(static_cast<uint16_t>(i));
        }
        p.vars = w.data();
    });
    // The dimensions make storage_bytes exceed kMaxStorageBytes on the first record.
    add("storage beyond the cap",
        [&](Parts& p) { p.vars = var_part({"BIG"}, 1, hex("82 FFFF FFFF 0200 0000 0000")); });
    // Raises the count word that closes the names part, so it no longer equals the number of names
    // found.
    add("rule count too high", [](Parts& p) { p.names[p.names.size() - 2] = 3; });
    add("rule name twice", [](Parts& p) {
        p.names = cat({hex("0E000000"), text("Check"), {0}, text("CHECK"), {0}, hex("0200")});
    });
    add("empty rule name", [](Parts& p) {
        p.names =
            cat({hex("14000000"), text("Check"), {0, 0}, text("Main Program"), {0}, hex("0200")});
    });
    // The first body's number no longer equals its index 0.
    add("body out of order", [](Parts& p) { p.bodies[0] = 1; });
    // Byte 10 lies in Main Program's line count, which now exceeds half of the bytes left.
    add("line count past the end", [](Parts& p) { p.bodies[10] = 0xFF; });
    // The call line's callee number now equals the rule count, one past the last valid index.
    add("call of rule 2 of 2", [](Parts& p) { p.bodies[p.bodies.size() - 8] = 2; });
    add("code length past the end", [](Parts& p) {
        p.bodies = cat({hex("0000 0000 0000 0100 0000 0100 C620 0500"), kCondTokens});
    });
    // Enough bytes follow, so only the kMaxCodeBytes bound can refuse this length.
    add("code length 65535", [](Parts& p) {
        p.bodies = cat({hex("0000 0000 0000 0100 0000 0100 C620 FFFF"), Bytes(65535, 0)});
    });
    add("code on a Dialog line", [](Parts& p) {
        // A code payload on a Dialog line is a pairing that valid_kinds rejects.
        p.bodies = cat({hex("0000 0000 0000 0100 0000 0100 2620 0400"), kCondTokens});
    });
    add("line kind 15",
        [](Parts& p) { p.bodies = cat({hex("0000 0000 0000 0100 0000 0100 E721 0000")}); });
    // Main Program's body is missing, so its header reads fail on the exhausted reader.
    add("missing body", [](Parts& p) { p.bodies = hex("0000 0000 0000"); });

    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        Listing l;
        // The Main Program that start-up inserts. finish_unread_rules and finish_load must leave
        // it with a line list whatever the failure.
        l.insert_rule(kMainRuleName);
        EXPECT_EQ(load_listing_image(l, c.parts.file(), {}), 201);
        // Whatever was kept is usable: a main rule with a line list to start from.
        ASSERT_NE(l.main_rule, nullptr);
        EXPECT_TRUE(l.found(l.main_rule));
        EXPECT_NE(l.main_rule->lines, nullptr);
        for (const Variable& v : l.variables) EXPECT_LE(v.storage_bytes(), kMaxStorageBytes);
    }
}

TEST_F(ListingFile, EveryTruncationIsRefusedAndEveryRuleStaysRunnable) {
    // Every proper prefix, including the empty one, lacks some field, so each must give 201.
    // Default options are the runtime flavour, where every rule, read or not, must end up with
    // lines.
    for (size_t n = 0; n < kSampleFile.size(); ++n) {
        SCOPED_TRACE(n);
        Listing l;
        l.insert_rule(kMainRuleName);
        EXPECT_EQ(load_listing_image(l, Bytes(kSampleFile.begin(), kSampleFile.begin() + n), {}),
                  201);
        l.rules.walk([](RuleNode& r) { EXPECT_NE(r.lines, nullptr) << r.name_view(); });
    }
}

TEST_F(ListingFile, FlippedBytesNeverEscapeTheImage) {
    // Run under the address sanitizer this proves the bounds; here it proves a status comes back.
    for (size_t i = 0; i < kSampleFile.size(); ++i) {
        // Each byte is set in turn to three values; any status other than 0 or 201, such as 188,
        // fails the test.
        for (uint8_t v : {uint8_t{0x00}, uint8_t{0xFF}, uint8_t{0x7F}}) {
            Bytes file = kSampleFile;
            file[i] = v;
            Listing l;
            const uint16_t status = load_listing_image(l, file, {});
            EXPECT_TRUE(status == 0 || status == 201) << "byte " << i << " gave " << status;
        }
    }
}

TEST_F(ListingFile, EditorFailureDropsTheFileName) {
    listing.file_name = "KB.ZNT";
    Bytes file = kSampleFile;
    // Changing a version byte fails read_header. The editor flavour then renames the listing, and
    // its main rule is the one prepare_editor_listing inserted.
    file[7] = 1;
    EXPECT_EQ(load(file, Flavor::Editor), 201);
    EXPECT_EQ(listing.file_name, "NONAME.ZNT");
    EXPECT_TRUE(listing.found(listing.main_rule));
}

TEST_F(ListingFile, RunningOutOfMemoryInABodyEndsTheLoad) {
    // The pool limit runs out partway through 100 call lines declared for Main Program. Lines
    // linked before the failure stay, because finish_rule still runs for the rule being read.
    listing.pool.set_limit(2000);
    Parts p;
    Bytes lines;
    for (int i = 0; i < 100; ++i) lines = cat({lines, hex("E7 00 0000")});
    p.bodies = cat({hex("0000 0000 0000 0100 0000 6400"), lines});
    EXPECT_EQ(load(p.file()), 188);
    EXPECT_NE(listing.main_rule->lines, nullptr);
}

TEST(ForceExtension, ReplacesOrAppends) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"kb", "kb.znt"},
        {"kb.xyz", "kb.znt"},
        {"KB.ZNT", "KB.ZNT"},
        {"kb.Znt", "kb.Znt"},
        {"KB.XYZ", "KB.ZNT"},
        {"C:\\KB\\SALES", "C:\\KB\\SALES.ZNT"},
        {"c:\\kb\\Sales", "c:\\kb\\Sales.znt"},
        {"dir.d/kb", "dir.d/kb.znt"},
        {"a.b.c", "a.b.znt"},
    };
    // The cases show that the extension compares ignoring case, that an all-capital base gets a
    // capital extension, that a dot before the last separator is no extension, and that only the
    // text after the last dot is replaced.
    for (const Case& c : cases) EXPECT_EQ(force_extension(c.in, ".znt"), c.out) << c.in;
}

}  // namespace
}  // namespace zant::listing
