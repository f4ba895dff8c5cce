#include "runtime/table/codepage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/testing.h"
#include "runtime/table/codepage_tables.h"
#include "runtime/table/dbf.h"
#include "runtime/table/dbf_format.h"
#include "runtime/table/engine.h"
#include "runtime/table/key_expr.h"
#include "runtime/table/ndx.h"

namespace zant::table {
namespace {

namespace dos = plat::dos;
namespace fmt = dbf_format;

constexpr CodePage kTranslated[] = {CodePage::Cp850,  CodePage::Cp852,  CodePage::Cp866,
                                    CodePage::Cp1250, CodePage::Cp1251, CodePage::Cp1252};

std::string to_437(CodePage cp, std::string text) {
    codepage_to_437(cp, reinterpret_cast<uint8_t*>(text.data()), text.size());
    return text;
}

std::string from_437(CodePage cp, std::string text, size_t* lost = nullptr) {
    size_t n = codepage_from_437(cp, reinterpret_cast<uint8_t*>(text.data()), text.size());
    if (lost) *lost = n;
    return text;
}

TEST(CodePage, MarksNameTheirCodePages) {
    const struct {
        uint8_t mark;
        int number;
    } cases[] = {
        {0x00, 437},
        {0x01, 437},
        {0x1B, 437},
        {0x02, 850},
        {0x37, 850},
        {0x64, 852},
        {0x1F, 852},
        {0x65, 866},
        {0x26, 866},
        {0xC8, 1250},
        {0xC9, 1251},
        {0x03, 1252},
        {0x57, 1252},
        {0x59, 1252},
        // Code pages not known here read as 437: Japanese, Turkish DOS, UTF-8, a free byte.
        {0x13, 437},
        {0x6B, 437},
        {0xF0, 437},
        {0xFF, 437},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mark);
        EXPECT_EQ(codepage_number(codepage_of_mark(c.mark)), c.number);
    }
}

// Letters as each code page's chart places them, and what code page 437 makes of them.
TEST(CodePage, TableTextReadsAsCodePage437) {
    const struct {
        CodePage cp;
        const char* table;  // "Müller Ø¢░", "Łódź", ...
        const char* shown;
    } cases[] = {
        {CodePage::Cp850, "M\x81ller \x9d\xbd\xb0", "M\x81ller ?\x9b\xb0"},
        {CodePage::Cp852,
         "\x9d\xa2"
         "d\xab",
         "?\xa2"
         "d?"},
        {CodePage::Cp866, "\x86\xe3\xaa\xf8\xfb\xb0", "???\xf8\xfb\xb0"},
        {CodePage::Cp1250, "Dvo\xf8\xe1k", "Dvo?\xa0k"},
        {CodePage::Cp1251, "\xcc\xee\xf1\xea\xe2\xe0\xbb\xb9", "??????\xaf?"},
        {CodePage::Cp1252, "M\xfcller\x80\xdfNi\xf1o\x81", "M\x81ller?\xe1Ni\xa4o?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(codepage_number(c.cp));
        EXPECT_EQ(to_437(c.cp, c.table), c.shown);
    }
}

TEST(CodePage, TypedTextGoesIntoTheTablesCodePage) {
    const struct {
        CodePage cp;
        const char* typed;  // code page 437
        const char* stored;
        size_t lost;
    } cases[] = {
        {CodePage::Cp850, "M\x81ller\xce\xe0", "M\x81ller\xce?", 1},
        {CodePage::Cp852, "Caf\x82\xa4", "Caf\x82?", 1},
        {CodePage::Cp866, "\x9a\xf8\xfe", "?\xf8\xfe", 1},
        {CodePage::Cp1250, "K\x94ln\xa4", "K\xf6ln?", 1},
        {CodePage::Cp1251, "Zo\x89\xf1", "Zo?\xb1", 1},
        {CodePage::Cp1252,
         "Stra\xe1"
         "e\xab\xb0",
         "Stra\xdf"
         "e\xbd?",
         1},
        {CodePage::Cp1252, "plain ASCII ~", "plain ASCII ~", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(codepage_number(c.cp));
        size_t lost = 99;
        EXPECT_EQ(from_437(c.cp, c.typed, &lost), c.stored);
        EXPECT_EQ(lost, c.lost);
    }
}

// What both sides have travels there and back unchanged, from either side, and only "?" stands
// for what one side lacks: the two tables of a code page agree with each other.
TEST(CodePage, SharedCharactersMakeTheRoundTripFromEitherSide) {
    for (CodePage cp : kTranslated) {
        SCOPED_TRACE(codepage_number(cp));
        int shared_from_437 = 0, shared_from_table = 0;
        for (int b = 0; b < 256; ++b) {
            std::string one(1, static_cast<char>(b));
            size_t lost = 0;
            std::string there = from_437(cp, one, &lost);
            if (lost == 0) {
                ++shared_from_437;
                EXPECT_EQ(to_437(cp, there), one) << b;
            }
            std::string shown = to_437(cp, one);
            if (shown != "?" || b == '?') {
                ++shared_from_table;
                EXPECT_EQ(from_437(cp, shown, &lost), one) << b;
                EXPECT_EQ(lost, 0u);
            }
        }
        EXPECT_EQ(shared_from_437, shared_from_table);
        EXPECT_GE(shared_from_437, 128);  // ASCII at least
    }
}

TEST(CodePage, Cp437AndConversionsThroughIt) {
    std::string all(256, '\0');
    for (int b = 0; b < 256; ++b) all[static_cast<size_t>(b)] = static_cast<char>(b);
    size_t lost = 99;
    EXPECT_EQ(to_437(CodePage::Cp437, all), all);
    EXPECT_EQ(from_437(CodePage::Cp437, all, &lost), all);
    EXPECT_EQ(lost, 0u);

    std::string text = "\xfc\xcc";  // üÌ in 1252
    lost = codepage_convert(CodePage::Cp1252, CodePage::Cp850,
                            reinterpret_cast<uint8_t*>(text.data()), text.size());
    // ü is in 850 at 81h; Ì is too, but the way goes through 437, which lacks it.
    EXPECT_EQ(text, "\x81?");
    EXPECT_EQ(lost, 1u);
    text = "\xcc\xfc";  // М ü in 1251
    lost = codepage_convert(CodePage::Cp1251, CodePage::Cp1252,
                            reinterpret_cast<uint8_t*>(text.data()), text.size());
    EXPECT_EQ(text, "??");
    EXPECT_EQ(lost, 2u);
}

// Tables of NAME C10 and NOTE C4 with a mark put into their headers by hand, as another program
// would have written it.
class CodePageTableTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine_reset();
        lines_.clear();
        set_error_reporter([](int, const std::string& line) { lines_.push_back(line); });
    }
    void TearDown() override {
        (void)dbf_close_all();
        engine_reset();
        set_error_reporter(nullptr);
    }
    void make(const char* name, uint8_t mark) {
        const FieldDef defs[] = {{"name", 'C', 10, 0}, {"note", 'C', 4, 0}};
        ASSERT_EQ(dbf_create(name, defs, 2, false), 0);
        std::vector<uint8_t> bytes = file(name);
        bytes[fmt::kOffCodePage] = mark;
        ASSERT_EQ(dos::write_file_safely(file_name(name), bytes), dos::kOk);
        ASSERT_GE(dbf_open(name), 0);
    }
    void append(const char* name, const char* note = "") {
        std::memset(rec_buffer(), ' ', static_cast<size_t>(rec_len()));
        ASSERT_EQ(fld_put_text(fld_by_name("NAME"), name), 0);
        ASSERT_EQ(fld_put_text(fld_by_name("NOTE"), note), 0);
        ASSERT_EQ(dbf_write(0), 0);
    }
    static std::string file_name(const char* name) { return std::string(name) + ".DBF"; }
    static std::vector<uint8_t> file(const char* name) {
        return dos::read_file(file_name(name)).value;
    }
    // Record n's bytes in the file, deletion flag first.
    static std::string record(const char* name, int n) {
        std::vector<uint8_t> bytes = file(name);
        size_t at = 32 * 2 + 33 + static_cast<size_t>(n - 1) * 15;
        return std::string(bytes.begin() + static_cast<long>(at),
                           bytes.begin() + static_cast<long>(at + 15));
    }
    static std::string name_field() { return fld_str(fld_by_name("NAME")); }
    static uint32_t unmapped() { return engine().tables[dbf_current_slot()].unmapped_chars; }
    static int seek(std::string text) {
        SeekKey k;
        k.text = text;
        return dbf_seek(k);
    }

    static inline std::vector<std::string> lines_;
    plat::testing::Harness harness_;
};

TEST_F(CodePageTableTest, TheMarkOutlastsPackZapAndReindex) {
    for (uint8_t mark : {fmt::kMarkCp437, uint8_t{0x03}, uint8_t{0xC9}, uint8_t{0x00}}) {
        SCOPED_TRACE(mark);
        make("marked", mark);
        for (const char* n : {"a", "b", "c"}) append(n);
        ASSERT_GE(ndx_create("marked", "NAME", false, false), 0);
        ASSERT_EQ(dbf_delete(2), 0);
        ASSERT_EQ(dbf_pack(), 0);
        ASSERT_EQ(ndx_rebuild(-1), 0);
        ASSERT_EQ(dbf_remove(1, dbf_reccount()), 0);
        ASSERT_EQ(dbf_close_all(), 0);
        EXPECT_EQ(file("MARKED")[fmt::kOffCodePage], mark);
    }
}

TEST_F(CodePageTableTest, A1252TableShowsAndKeepsItsLetters) {
    make("ansi", 0x03);
    append("M\x81ller", "\xb0\xe1");  // Müller, "░ß": ░ has no place in 1252
    EXPECT_EQ(record("ANSI", 1), " M\xfcller    ?\xdf  ");
    EXPECT_EQ(unmapped(), 1u);
    ASSERT_EQ(dbf_go(1), 0);
    EXPECT_EQ(name_field(), "M\x81ller    ");
    EXPECT_EQ(fld_str(fld_by_name("NOTE")), "?\xe1  ");

    // A € (80h) that another program put into the note shows as "?" but stays in the file when
    // the record is written for its name.
    ASSERT_EQ(dbf_close(), 0);
    std::vector<uint8_t> bytes = file("ANSI");
    bytes[32 * 2 + 33 + 11] = 0x80;
    ASSERT_EQ(dos::write_file_safely("ANSI.DBF", bytes), dos::kOk);
    ASSERT_GE(dbf_open("ansi"), 0);
    EXPECT_EQ(unmapped(), 0u);
    ASSERT_EQ(dbf_go(1), 0);
    EXPECT_EQ(fld_str(fld_by_name("NOTE")), "?\xe1  ");
    ASSERT_EQ(fld_put_text(fld_by_name("NAME"),
                           "G\x94"
                           "del"),
              0);
    ASSERT_EQ(dbf_write(1), 0);
    EXPECT_EQ(record("ANSI", 1),
              " G\xf6"
              "del     \x80\xdf  ");
    EXPECT_EQ(unmapped(), 0u);
}

TEST_F(CodePageTableTest, ZeroAndUnknownMarksKeepEveryByte) {
    for (uint8_t mark : {uint8_t{0x00}, fmt::kMarkCp437, uint8_t{0x13}, uint8_t{0xF0}}) {
        SCOPED_TRACE(mark);
        make("raw", mark);
        append("\x81\xb0\x80\xff\x01", "\xe1\xfc");
        EXPECT_EQ(record("RAW", 1), " \x81\xb0\x80\xff\x01     \xe1\xfc  ");
        EXPECT_EQ(unmapped(), 0u);
        ASSERT_EQ(dbf_go(1), 0);
        EXPECT_EQ(name_field(), "\x81\xb0\x80\xff\x01     ");
        ASSERT_EQ(dbf_close(), 0);
    }
}

// The keys on disk are in the table's code page, as other programs build them; what the user
// types is code page 437 and is found.
TEST_F(CodePageTableTest, AnIndexOnATranslatedFieldFindsEveryRecord) {
    make("names", 0x03);
    const char* names[] = {"M\x81ller",
                           "Stra\xe1"
                           "e",
                           "Ni\xa4o",
                           "Caf\x82",
                           "Zoe",
                           "\x8fngstr\x94m"};
    for (const char* n : names) append(n);
    struct Index {
        const char* expression;
        std::string prefix;  // before the name in the key
    } indexes[] = {
        {"NAME", ""},
        // The constant is typed in 437 and compared with the field's 1252 bytes.
        {"IIF(NAME = \"Ni\xa4o\", \"0\", \"1\") + NAME", "1"},
    };
    for (const Index& x : indexes) {
        SCOPED_TRACE(x.expression);
        int16_t index = ndx_create("names", x.expression, false, false);
        ASSERT_GE(index, 0);
        for (size_t r = 0; r < std::size(names); ++r) {
            std::string prefix = x.prefix;
            if (!prefix.empty() && names[r] == std::string("Ni\xa4o")) prefix = "0";
            SCOPED_TRACE(names[r]);
            EXPECT_EQ(seek(prefix + names[r]), 0);
            EXPECT_EQ(dbf_recno(), static_cast<int32_t>(r + 1));
        }
        ASSERT_EQ(ndx_close(index), 0);
    }
    ASSERT_GE(ndx_create("byname", "NAME", false, false), 0);
    EXPECT_EQ(seek("M\x81"), 1);  // a beginning
    EXPECT_EQ(dbf_recno(), 1);
    EXPECT_EQ(seek("\xb0"), 3);  // ░ is in no 1252 record
    // A changed name moves in the index.
    ASSERT_EQ(dbf_go(4), 0);
    ASSERT_EQ(fld_put_text(fld_by_name("NAME"), "Caf\x82s"), 0);
    ASSERT_EQ(dbf_write(4), 0);
    EXPECT_EQ(seek("Caf\x82s"), 0);
    EXPECT_EQ(dbf_recno(), 4);
    ASSERT_EQ(dbf_close_all(), 0);

    // The keys in the file, in the byte order of 1252: "Å" (C5h) after "Z", "ß" as DFh.
    std::vector<NdxEntry> entries;
    ASSERT_EQ(ndx_check("BYNAME.NDX", &entries), "");
    std::vector<std::string> keys;
    for (const NdxEntry& e : entries) keys.emplace_back(e.key.begin(), e.key.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"Caf\xe9s     ", "M\xfcller    ", "Ni\xf1o      ",
                                              "Stra\xdf"
                                              "e    ",
                                              "Zoe       ", "\xc5ngstr\xf6m  "}));
}

// A key takes a field of another table into its own table's code page; its constants too.
TEST_F(CodePageTableTest, KeysAreInTheirOwnTablesCodePage) {
    make("ansi", 0x03);
    append("M\x81ller");
    make("oem", fmt::kMarkCp437);
    append("M\x81ller");
    make("cyr", 0xC9);
    append("M\x81ller");
    ASSERT_EQ(dbf_go(1), 0);
    (void)dbf_select(dbf_find("ansi"));
    ASSERT_EQ(dbf_go(1), 0);
    const struct {
        const char* table;  // current when the key is compiled
        const char* expression;
        std::string key;
    } cases[] = {
        {"ansi", "NAME", "M\xfcller    "},
        {"ansi", "\"\x81\" + NOTE", "\xfc    "},
        {"oem", "ANSI->NAME", "M\x81ller    "},
        {"oem", "NAME", "M\x81ller    "},
        {"ansi", "OEM->NAME", "M\xfcller    "},
        {"cyr", "ANSI->NAME", "M?ller    "},  // 1251 has no ü
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expression);
        (void)dbf_select(dbf_find(c.table));
        CompiledKey key;
        ASSERT_TRUE(expr_compile(c.expression, key));
        KeyValue v;
        ASSERT_TRUE(expr_eval(key, v));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(v.data), v.length), c.key);
    }
}

TEST_F(CodePageTableTest, AUniqueKeyMessageShowsTheKeyIn437) {
    make("uniq", 0x03);
    append("M\x81ller");
    ASSERT_GE(ndx_create("uniq", "NAME", true, false), 0);
    std::memset(rec_buffer(), ' ', static_cast<size_t>(rec_len()));
    ASSERT_EQ(fld_put_text(fld_by_name("NAME"), "M\x81ller"), 0);
    EXPECT_EQ(dbf_write(0), -2);
    ASSERT_FALSE(lines_.empty());
    EXPECT_NE(lines_.back().find("M\x81ller"), std::string::npos) << lines_.back();
}

}  // namespace
}  // namespace zant::table
