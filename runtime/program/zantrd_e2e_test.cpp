// zantrd run end to end on knowledge bases written as ASCII listings: zantlst imports them, the
// program runs headless with a key script, and what the user sees is checked on the screen dumps,
// with the exit code.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <iterator>
#include <string>
#include <vector>

#include "common/expr/compiler.h"
#include "common/expr/listing_scope.h"
#include "common/listing/listing_file.h"
#include "runtime/table/peers/peer_run.h"
#include "tests/e2e/e2e.h"
#include "tests/e2e/rules_listing.h"

namespace zant::runtime {
namespace {

using e2e::ascii_listing;
using e2e::RuleText;

// The listing file of the rules, compiled as the editor compiles them (for damaging its bytes).
std::string listing_bytes(const std::vector<RuleText>& rules) {
    listing::Listing l;
    expr::ListingScope scope(l);
    expr::Compiler compiler(expr::CompilerMode::Editor, scope);
    EXPECT_EQ(test::add_rules(l, compiler, rules), "");
    listing::Encoded e = listing::encode_listing(l);
    return std::string(e.bytes.begin(), e.bytes.end());
}

// Imports the rules into the sandbox and runs them with the options given (the listing's name is
// added to their arguments).
e2e::RunResult run_in(const e2e::Sandbox& box, const std::vector<RuleText>& rules,
                      e2e::RunOptions o) {
    EXPECT_EQ(e2e::write_and_import(box, "kb.lst", ascii_listing(rules)), "");
    o.args.push_back("kb");
    return box.run("zantrd", o);
}

e2e::RunOptions with_keys(const std::string& keys, std::vector<std::string> args = {}) {
    e2e::RunOptions o;
    o.keys = keys;
    o.args = std::move(args);
    return o;
}

e2e::RunResult run(const std::vector<RuleText>& rules, const std::string& keys,
                   std::vector<std::string> args = {}) {
    e2e::Sandbox box;
    return run_in(box, rules, with_keys(keys, std::move(args)));
}

std::string row(const e2e::Dump& d, int y) {
    size_t start = 0;
    for (int i = 0; i < y; ++i) start = d.body.find('\n', start) + 1;
    return d.body.substr(start, d.body.find('\n', start) - start);
}

TEST(ZantrdE2e, AsksAboutTheRuleTheGroupsReach) {
    // The first group fails at its second line, so the Or group asks about Right.
    e2e::RunResult r =
        run({{"Main Program", {"X := 2", "X > 5", "= Wrong", "", "= Right"}}}, "{Dump}t");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 1u) << r.err;
    EXPECT_NE(row(r.dumps[0], 10).find("Right"), std::string::npos) << r.dumps[0].body;
    EXPECT_NE(row(r.dumps[0], 13).find(" True  "), std::string::npos) << r.dumps[0].body;
    EXPECT_NE(row(r.dumps[0], 14).find(" False "), std::string::npos) << r.dumps[0].body;
}

TEST(ZantrdE2e, TheQuestionAboutARuleTakesAClickOnTrueOrFalse) {
    // Q true leads to Yes being asked, false to No; a click beside the choices is no answer.
    struct Case {
        const char* keys;
        const char* next;
    };
    const Case cases[] = {
        {"{Click 37,13}{Dump}t", " Yes "},
        {"{Click 41,14}{Dump}t", " No "},
        {"{Click 5,5}{Click 33,13}{Dump}{Enter}t", " Q "},
    };
    e2e::Sandbox box;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        e2e::RunResult r =
            run_in(box, {{"Main Program", {"= Q", "= Yes", "", "= No"}}}, with_keys(c.keys));
        EXPECT_EQ(r.exit_code, 0) << r.err;
        ASSERT_EQ(r.dumps.size(), 1u) << r.err;
        EXPECT_NE(row(r.dumps[0], 10).find(c.next), std::string::npos) << r.dumps[0].body;
    }
}

TEST(ZantrdE2e, SingleRuleIsAskedOnceAndWhileRepeats) {
    e2e::RunResult r =
        run({{"Main Program", {"While Count", "", "N = 3", "= Q", "= Q", "Zap Q", "= Q", "= Done"}},
             {"Count", {"N := N + 1", "N < 3"}},
             {"Q", {}, true}},
            "{Dump}t{Dump}t{Dump}t");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 3u) << r.err;
    // Q is asked, remembered for the second call, asked again after Zap; then Done.
    EXPECT_NE(row(r.dumps[0], 10).find(" Q "), std::string::npos) << r.dumps[0].body;
    EXPECT_NE(row(r.dumps[1], 10).find(" Q "), std::string::npos) << r.dumps[1].body;
    EXPECT_NE(row(r.dumps[2], 10).find("Done"), std::string::npos) << r.dumps[2].body;
}

TEST(ZantrdE2e, RuleStackOverflowIsShownAndEndsTheRun) {
    e2e::RunResult r =
        run({{"Main Program", {"= R", "= Never"}}, {"R", {"= S"}}, {"S", {"= Never"}}},
            "{Dump}{Enter}", {"-s2"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 1u) << r.err;
    // Centred: column 40 less half the text's length.
    EXPECT_EQ(row(r.dumps[0], 24).find("Rule stack overflow"), 31u) << r.dumps[0].body;
}

TEST(ZantrdE2e, ErwatchZeroHidesDivisionByZero) {
    // Nothing waits for a key: the error is not shown. ERnum then tells which rule is asked.
    e2e::RunResult r = run(
        {{"Main Program",
          {"W := ERwatch(0)", "X := 5 / 0", "ERnum() = 506", "X = 0", "= Seen506", "", "= Other"}}},
        "{Dump}t");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 1u) << r.err;
    EXPECT_NE(row(r.dumps[0], 10).find("Seen506"), std::string::npos) << r.dumps[0].body;
}

TEST(ZantrdE2e, DivisionByZeroIsShownWhileWatching) {
    e2e::Sandbox box;
    e2e::RunOptions o = with_keys("{Dump}{Enter}");
    o.attrs = true;
    e2e::RunResult r = run_in(box, {{"Main Program", {"X := 5 / 0"}}}, o);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 1u) << r.err;
    // Centred on the bottom row, the whole row in 4Fh.
    EXPECT_EQ(row(r.dumps[0], 24), std::string(33, ' ') + "Divide by zero") << r.dumps[0].body;
    EXPECT_EQ(e2e::attr_cells(r.dumps[0], 0, 24, 80), e2e::attr_runs({{0x4F, 80}}));
}

TEST(ZantrdE2e, BackToFromThreeLevelsDeep) {
    e2e::RunResult r = run({{"Main Program", {"N := N + 1", "= A"}},
                            {"A", {"= B"}},
                            {"B", {"= C"}},
                            {"C", {"N < 3", "BackTo Main Program", "", "N = 3", "= Done"}}},
                           "{Dump}t");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 1u) << r.err;
    EXPECT_NE(row(r.dumps[0], 10).find("Done"), std::string::npos) << r.dumps[0].body;
}

TEST(ZantrdE2e, EscThenEscAtThePromptEndsWithExitCodeZero) {
    e2e::Sandbox box;
    e2e::RunOptions o = with_keys("{Esc}{Dump}{Esc}");
    o.attrs = true;
    e2e::RunResult r = run_in(box, {{"Main Program", {"= Ask", "= Never"}}}, o);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 1u) << r.err;
    // A status text: from column 1, ". . ." after one blank, the whole row in 1Eh.
    EXPECT_EQ(row(r.dumps[0], 24), " Press <ESC> to terminate, any other key to continue . . .");
    EXPECT_EQ(e2e::attr_cells(r.dumps[0], 0, 24, 80), e2e::attr_runs({{0x1E, 80}}));
}

// A one-record table T.DBF with the character field NAME (5 characters) holding SMITH.
std::string one_record_table() {
    std::string h(32, '\0');
    h[0] = 3;
    h[1] = 90, h[2] = 12, h[3] = 25;
    h[4] = 1;            // one record
    h[8] = 32 + 32 + 1;  // header length
    h[10] = 1 + 5;       // record length
    std::string field(32, '\0');
    field.replace(0, 4, "NAME");
    field[11] = 'C';
    field[16] = 5;
    return h + field + "\r" + " SMITH" + "\x1a";
}

// Another program holding the lock of record 1 of the sandbox's T.DBF (an open-file-description
// lock, as the table engine takes them) for as long as the object lives.
class RecordLockHolder {
  public:
    explicit RecordLockHolder(const e2e::Sandbox& box)
        : fd_(::open((box.dir() + "/T.DBF").c_str(), O_RDWR | O_CLOEXEC)) {
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = 1000000000 + 1;
        fl.l_len = 1;
        locked_ = fd_ >= 0 && ::fcntl(fd_, F_OFD_SETLK, &fl) == 0;
    }
    ~RecordLockHolder() {
        if (fd_ >= 0) ::close(fd_);
    }
    RecordLockHolder(const RecordLockHolder&) = delete;
    RecordLockHolder& operator=(const RecordLockHolder&) = delete;
    bool locked() const { return locked_; }

  private:
    int fd_;
    bool locked_ = false;
};

// Opening the table reads record 1, whose lock another program holds and never gives back: the
// run waits, and only the keyboard can end the wait. The keys are typed a few seconds (of the
// run's clock) into the wait, after the line started.
TEST(ZantrdE2e, EscEscWhileWaitingForALockEndsTheProgram) {
    e2e::Sandbox box;
    box.write_file("T.DBF", one_record_table());
    RecordLockHolder holder(box);
    ASSERT_TRUE(holder.locked());
    // A Ctrl-Break typed earlier in the run (it stops in the debugger, F9 runs on) does not count
    // against the wait.
    e2e::RunResult r =
        run_in(box, {{"Main Program", {"K := KBread()", "T := DBusedbf(\"T\")", "= Opened"}}},
               with_keys("{Ctrl-Break}x{F9}{Wait 3000}{Esc}{Dump}{Esc}"));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 1u) << r.err;
    EXPECT_EQ(row(r.dumps[0], 24), " Press <ESC> to terminate, any other key to continue . . .");
}

TEST(ZantrdE2e, CtrlBreakGivesTheLockWaitUp) {
    e2e::Sandbox box;
    box.write_file("T.DBF", one_record_table());
    RecordLockHolder holder(box);
    ASSERT_TRUE(holder.locked());
    // Another key than Esc at the prompt lets the wait go on; Ctrl-Break then gives it up with
    // 719, and the run goes on without the record (after the debugger, which the break stops in).
    e2e::RunResult r = run_in(
        box,
        {{"Main Program", {"T := DBusedbf(\"T\")", "N := ERnum()", "X := DBrecno()", "= Done"}}},
        with_keys("{Wait 3000}{Esc}{Dump prompt}x{Wait 3000}{Ctrl-Break}"
                  "{Dump error}{Enter}{F9}{Dump asked}t"));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 3u) << r.err;
    EXPECT_EQ(row(r.dumps[0], 24), " Press <ESC> to terminate, any other key to continue . . .");
    EXPECT_NE(row(r.dumps[1], 24).find("Error locking a file"), std::string::npos)
        << r.dumps[1].body;
    EXPECT_NE(row(r.dumps[2], 10).find("Done"), std::string::npos) << r.dumps[2].body;
}

// What a run wrote through an index reaches the index file however the run ends: by deciding
// its main rule, or by Esc at the termination prompt. A second run then finds the new key.
TEST(ZantrdE2e, TablesAreClosedWhenTheProgramEnds) {
    for (const char* ending : {"t", "{Esc}{Esc}"}) {
        e2e::Sandbox box;
        box.write_file("T.DBF", one_record_table());
        e2e::RunResult w =
            run_in(box,
                   {{"Main Program",
                     {"T := DBusedbf(\"T\")", "X := DBmkndx(\"T\", \"NAME\")", "X := DBappend()",
                      "X := DBreplace(\"NAME\", \"AA\")", "= Written"}}},
                   with_keys(ending));
        EXPECT_EQ(w.exit_code, 0) << ending << w.err;
        e2e::RunResult r = run_in(box,
                                  {{"Main Program",
                                    {"T := DBusedbf(\"T\")", "X := DBusendx(\"T\")",
                                     "DBseek(\"AA\") = 1", "= Found", "", "= Lost"}}},
                                  with_keys("{Dump}t"));
        EXPECT_EQ(r.exit_code, 0) << ending << r.err;
        ASSERT_EQ(r.dumps.size(), 1u) << ending << r.err;
        EXPECT_NE(row(r.dumps[0], 10).find("Found"), std::string::npos) << ending << "\n"
                                                                        << r.dumps[0].body;
    }
}

// Letters beyond ASCII that a knowledge base stores reach other programs as the letters they
// are: python's dbf and dbfread, told no encoding, read the code page from the table's header,
// 437 in a table the run made and 1252 in one another program marked so; and the run's seek,
// typed in 437, finds its key in the 1252 table's index.
TEST(ZantrdE2e, TablesAKnowledgeBaseWritesReadRightInOtherPrograms) {
    e2e::Sandbox box;
    std::string ansi = one_record_table();
    ansi[29] = 0x03;  // code page 1252
    ansi[10] = 1 + 10;
    ansi[32 + 16] = 10;
    box.write_file("T.DBF", ansi.replace(ansi.size() - 7, 7, " SMITH     \x1a"));
    e2e::RunResult r = run_in(
        box,
        {{"Main Program",
          {"T := DBusedbf(\"T\")", "X := DBmkndx(\"T\", \"NAME\")", "X := DBappend()",
           "X := DBreplace(\"NAME\", \"M\x81ller\")", "N$[0] := \"NAME\"", "T$[0] := \"C\"",
           "L[0] := 10", "D[0] := 0", "X := DBmkdbf(\"people\", 1, N$[#], T$[#], L[#], D[#])",
           "P := DBusedbf(\"people\")", "X := DBappend()", "X := DBreplace(\"NAME\", \"Gr\x81n\")",
           "T := DBusedbf(\"T\")", "DBseek(\"M\x81ller\") = 1", "= Found", "", "= Lost"}}},
        with_keys("{Dump}t"));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 1u) << r.err;
    EXPECT_NE(row(r.dumps[0], 10).find("Found"), std::string::npos) << r.dumps[0].body;
    const std::string peer =
        "/usr/bin/python3 " + std::string(ZANT_SOURCE_DIR) + "/runtime/table/peers/dbf_peer.py ";
    for (const char* reader : {"names-dbf ", "names-dbfread "}) {
        SCOPED_TRACE(reader);
        table::peers::Output t = table::peers::run(peer + reader + box.dir() + "/T.DBF");
        if (t.status == table::peers::kSkip || t.status == 127) continue;  // no such peer
        EXPECT_EQ(t.status, 0);
        EXPECT_EQ(t.lines, (std::vector<std::string>{"cp1252", "SMITH", "Müller"}));
        table::peers::Output p = table::peers::run(peer + reader + box.dir() + "/PEOPLE.DBF");
        EXPECT_EQ(p.status, 0);
        EXPECT_EQ(p.lines, (std::vector<std::string>{"cp437", "Grün"}));
    }
}

// An Output field and STRING$ show a number alike, through one formatter: halfway values round
// away from zero on the decimal typed, and a negative that rounds to zero keeps its sign.
TEST(ZantrdE2e, OutputFieldsAndStringShowNumbersAlike) {
    struct Case {
        const char* value;
        const char* shown;  // 8 columns, 2 decimals, right-justified
    } cases[] = {
        {"-0.001", "   -0.00"}, {"2.675", "    2.68"}, {"-2.675", "   -2.68"},
        {"1.005", "    1.01"},  {"0.125", "    0.13"}, {"-123.4", " -123.40"},
    };
    std::string lst = "*[SCREENS] N,8\r\n\r\nNS : [00,00,19,05,00][Dsply] : Show\r\n";
    for (size_t i = 0; i < std::size(cases); ++i) lst += std::string(20, ' ') + "\r\n";
    std::string rules;
    for (size_t i = 0; i < std::size(cases); ++i) {
        char field[96];
        std::snprintf(field, sizeof field, "OA : [00,%02zu,07,00,002,007,007,002] [V%zu]\r\n", i,
                      i);
        lst += field;
        std::snprintf(field, sizeof field,
                      "OA : [10,%02zu,07,00,000,007,007,000] [STRING$(V%zu, 8, 2)]\r\n", i, i);
        lst += field;
        rules += std::string(rules.empty() ? "       If " : "       And") + " [Expr ] V" +
                 std::to_string(i) + " := " + cases[i].value + "\r\n";
    }
    lst += "\r\n*[RULES]\r\n\r\n[0000] Main Program\r\n" + rules +
           "       And [Dsply] Show\r\n\r\n*[VARS]\r\n";
    e2e::Sandbox box;
    box.write_file("kb.lst", lst);
    ASSERT_EQ(e2e::import_lst(box, "kb.lst"), "");
    e2e::RunResult r = box.run("zantrd", with_keys("{Dump}x", {"kb"}));
    ASSERT_EQ(r.dumps.size(), 1u) << r.err;
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_TRUE(row(r.dumps[0], static_cast<int>(i))
                        .starts_with(std::string(cases[i].shown) + "  " + cases[i].shown))
            << cases[i].value << "\n"
            << r.dumps[0].body;
    }
}

TEST(ZantrdE2e, AltDDuringALoopIsTakenAndTheRunGoesOn) {
    // Alt-D is typed 10 ms (of the run's clock, which the executor's keyboard polls advance) after
    // the x that KBread takes, so it arrives while the While loop runs. The executor takes it
    // between lines and stops in the debugger, where F9 lets the run go on; the break request
    // beeps. A key left in the buffer would show in KBready after the loop.
    e2e::Sandbox box;
    e2e::RunOptions o = with_keys("x{Wait 10}{Alt-D}{Dump debugger}{F9}{Dump}t");
    o.env["ZANT_SOUNDLOG"] = "sound.log";
    e2e::RunResult r = run_in(box,
                              {{"Main Program",
                                {"K := KBread()", "While Count", "", "N = 20000", "R := KBready()",
                                 "R = 0", "= Taken", "", "= Left"}},
                               {"Count", {"N := N + 1", "N < 20000"}}},
                              o);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 2u) << r.err;
    EXPECT_NE(row(r.dumps[0], 1).find("Count"), std::string::npos) << r.dumps[0].body;
    EXPECT_NE(row(r.dumps[1], 10).find("Taken"), std::string::npos) << r.dumps[1].body;
    EXPECT_NE(box.read_file("sound.log").find(" 3000\n"), std::string::npos)
        << box.read_file("sound.log");
}

// The question about a rule without lines, characters and attributes, with either answer
// highlighted, in colour and with the LCD scheme. The name's odd length exercises the rounding of
// the box width.
TEST(ZantrdE2e, AskRulePictureMatchesItsGolden) {
    struct Case {
        std::vector<std::string> args;
        const char* golden;
        int box, highlight;
    } cases[] = {
        {{}, "tests/e2e/golden/ask_rule.txt", 0x3F, 0x1F},
        {{"-l"}, "tests/e2e/golden/ask_rule_lcd.txt", 0x01, 0x10},
    };
    // The layout the golden files hold, rule by rule: a 13-character name gives n = 12, so the
    // name's box starts at column 37 - 6 = 31 and is 16 wide; the name itself starts at column
    // 39 - 13 / 2 = 33; the answers' box is at column 33, rows 12 to 15, the answers at column 36.
    const auto shade = [](int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += "\u2591";
        return s;
    };
    const auto repeat = [](const std::string& glyph, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += glyph;
        return s;
    };
    const std::string block = "\u2588", upper = "\u2580", lower = "\u2584";  // frame style 4
    const std::string rows[] = {
        shade(31) + block + repeat(upper, 15) + block + shade(32),     // 8
        shade(31) + block + std::string(15, ' ') + block + shade(32),  // 9
        shade(31) + block + " Has a feather " + block + shade(32),     // 10
        shade(31) + block + std::string(15, ' ') + block + shade(32),  // 11
        shade(31) + block + " " + block + repeat(upper, 11) + block + " " + block +
            shade(32),  // 12
        shade(31) + block + lower + block + "   True    " + block + lower + block +
            shade(32),                                              // 13
        shade(33) + block + "   False   " + block + shade(34),      // 14
        shade(33) + block + repeat(lower, 11) + block + shade(34),  // 15
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        e2e::Sandbox box;
        e2e::RunOptions o = with_keys("{Dump true}{Tab}{Dump false}{Enter}", c.args);
        o.attrs = true;
        e2e::RunResult r = run_in(box, {{"Main Program", {"= Has a feather"}}}, o);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        ASSERT_EQ(r.dumps.size(), 2u) << r.err;
        EXPECT_EQ(e2e::check_golden(c.golden, r.dumps[0].body + r.dumps[1].body), "");
        const e2e::Dump& first = r.dumps[0];
        const e2e::Dump& second = r.dumps[1];
        EXPECT_EQ(row(first, 0), shade(80));
        EXPECT_EQ(row(first, 7), shade(80));
        for (int y = 8; y <= 15; ++y) EXPECT_EQ(row(first, y), rows[y - 8]) << "row " << y;
        EXPECT_EQ(row(first, 16), shade(80));
        EXPECT_EQ(e2e::attr_cells(first, 0, 0, 80), e2e::attr_runs({{0x07, 80}}));
        EXPECT_EQ(e2e::attr_cells(first, 0, 10, 80),
                  e2e::attr_runs({{0x07, 31}, {c.box, 17}, {0x07, 32}}));
        // True highlighted first, then False after Tab; " True  " and " False " as a whole.
        EXPECT_EQ(e2e::attr_cells(first, 29, 13, 21),
                  e2e::attr_runs({{0x07, 2}, {c.box, 5}, {c.highlight, 7}, {c.box, 5}, {0x07, 2}}));
        EXPECT_EQ(e2e::attr_cells(first, 31, 14, 17),
                  e2e::attr_runs({{0x07, 2}, {c.box, 13}, {0x07, 2}}));
        EXPECT_EQ(e2e::attr_cells(second, 29, 13, 21),
                  e2e::attr_runs({{0x07, 2}, {c.box, 17}, {0x07, 2}}));
        EXPECT_EQ(e2e::attr_cells(second, 31, 14, 17),
                  e2e::attr_runs({{0x07, 2}, {c.box, 3}, {c.highlight, 7}, {c.box, 3}, {0x07, 2}}));
    }
}

TEST(ZantrdE2e, TheRunsClockDatesTheTableHeaderNotTheFile) {
    // A headless clock set in 2099: the table's header records that date as its last update,
    // while the file system keeps the time the file was really written, never one in the future.
    e2e::Sandbox box;
    e2e::RunOptions o;
    o.clock = "2099-06-30T23:59:00";
    const time_t before = ::time(nullptr);
    e2e::RunResult r = run_in(box,
                              {{"Main Program",
                                {"N$[0] := \"NAME\"", "T$[0] := \"C\"", "L[0] := 10", "D[0] := 0",
                                 "DBmkdbf(\"people\", 1, N$[#], T$[#], L[#], D[#])",
                                 "DBusedbf(\"people\")", "DBappend()"}}},
                              o);
    const time_t after = ::time(nullptr);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string table = box.read_file("PEOPLE.DBF");
    ASSERT_GE(table.size(), 4u) << r.err;
    EXPECT_EQ(static_cast<uint8_t>(table[1]), 199);  // 2099 - 1900
    EXPECT_EQ(table[2], 6);
    EXPECT_EQ(table[3], 30);
    struct stat st {};
    ASSERT_EQ(::stat((box.dir() + "/PEOPLE.DBF").c_str(), &st), 0);
    EXPECT_GE(st.st_mtime, before - 1);
    EXPECT_LE(st.st_mtime, after + 1);
}

TEST(ZantrdE2e, DamagedCodeIsRefusedAtLoad) {
    // A condition naming variable 5 of a listing that has none.
    std::string bytes = listing_bytes({{"Main Program", {"X = 1"}}});
    e2e::Sandbox box;
    const size_t at = bytes.find(std::string("\x1c\x00\x00", 3));
    ASSERT_NE(at, std::string::npos);
    bytes[at + 1] = 5;
    box.write_file("kb.znt", bytes);
    e2e::RunOptions o;
    o.args = {"kb"};
    e2e::RunResult r = box.run("zantrd", o);
    EXPECT_EQ(r.exit_code, 1);
}

}  // namespace
}  // namespace zant::runtime
