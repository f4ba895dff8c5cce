/*
 * Tests ScreenFile over a MemoryStorage, so the file's bytes can be compared, damaged and reread.
 * It checks the exact byte layout of a record and that cells and every field type survive a
 * reload. It also covers placement limits, numbering and lookup, and how slots are kept, moved,
 * reused and merged. Further cases are renaming, writes that fail or are too large, detection of a
 * damaged index or screen body, and the optional field-code checker. A reopen attaches new storage
 * holding the current bytes, which stands for a fresh program start.
 */
#include "common/screens/screen_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <vector>

namespace zant::screens {
namespace {

// A screen file in memory, with verbs to write, reopen, damage and load screens.
class ScreenFileTest : public ::testing::Test {
  protected:
    // Every test starts with an attached, empty storage, so writes succeed unless a test detaches
    // it.
    void SetUp() override { reopen({}); }

    // Reloads the index from the given bytes, as a fresh program start would.
    ScreenStatus reopen(std::vector<uint8_t> bytes) {
        // attach takes ownership, so the raw pointer is kept for reading and limiting the bytes.
        // It stays valid only until the next reopen replaces the storage.
        auto s = std::make_unique<MemoryStorage>(std::move(bytes));
        storage = s.get();
        return file.attach(std::move(s), "KB.SCR");
    }
    // The by-value parameter copies the current bytes before the old storage is destroyed by
    // attach.
    ScreenStatus reopen() { return reopen(storage->bytes()); }
    std::vector<uint8_t>& bytes() { return storage->bytes(); }

    // Writes a screen of the given size whose cells spell the name, with the fields given.
    WriteResult write(const std::string& name, ScreenRect rect,
                      std::vector<ScreenField> fields = {}, ScreenKind kind = ScreenKind::Dialog) {
        Canvas c;
        // Cells outside the rectangle keep fill()'s defaults; inside, each cell is written from
        // the name.
        c.fill();
        for (int y = rect.top; y <= rect.bottom(); ++y) {
            for (int x = rect.left; x <= rect.right(); ++x) {
                // The character is name[(x + y) % size] and the attribute 0x10 + x % 7, so every
                // cell can be predicted: for "Every Field" at (20, 9), 29 % 11 = 7 gives 'i' and
                // 20 % 7 = 6 gives 0x16.
                c.set(x, y, static_cast<uint8_t>(name[(x + y) % name.size()]),
                      static_cast<uint8_t>(0x10 + x % 7));
            }
        }
        FieldTable t;
        // Fields go into the table in the given order, which is the order they are written and
        // read back.
        for (auto& f : fields) t.fields[t.count++] = f;
        // The last argument is written as the screen header's blink byte: false gives 0 and true
        // gives 1, as the byte-exact test shows.
        return file.write_screen(name, kind, rect, c, t, false);
    }

    ScreenStatus load(const std::string& name, int left = -1, int top = -1) {
        // The '.' fill and cleared table let tests tell untouched cells, and a table left alone
        // after a failed load, from loaded data.
        canvas.fill('.', 0);
        table.clear();
        return file.load_screen(name, left, top, canvas, table, &loaded);
    }

    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (const auto& e : index.entries()) out.push_back(e.name);
        return out;
    }

    ScreenIndex index;
    ScreenFile file{index};
    MemoryStorage* storage = nullptr;
    Canvas canvas;
    FieldTable table;
    LoadedScreen loaded;
};

ScreenField field(FieldType type, ScreenRect r, std::vector<uint8_t> code = {},
                  std::vector<std::string> choices = {}) {
    ScreenField f;
    // The head bytes are left, top, width - 1, height - 1, then 2, the type, two colours (0x1F is
    // what field areas show when loaded) and the flags.
    f.head = {r.left, r.top, r.width_m1, r.height_m1, 2, type, 0x70, 0x1F, kFlagJustifyRight};
    f.payload = make_payload(type, code, choices);
    return f;
}

TEST_F(ScreenFileTest, WritesTheExactBytesOfATinyScreen) {
    Canvas c;
    c.fill(' ', 0x07);
    c.set(10, 5, 'A', 0x1E);
    c.set(11, 5, 'A', 0x1E);
    c.set(10, 6, 0xC4, 0x1E);
    c.set(11, 6, 'b', 0x9F);
    FieldTable t;
    t.fields[0] = field(FieldType::Output, {11, 6, 0, 0}, {0x42, 0x01});
    t.count = 1;
    auto r = file.write_screen("Hi", ScreenKind::Display, {10, 5, 1, 1}, c, t, true);
    ASSERT_EQ(r.status, ScreenStatus::Ok);

    // A fresh file has one slot at offset 0: the magic, a reserved 0, the used length, the 4-byte
    // offset, the capacity, then the name.
    std::vector<uint8_t> want = {'Q', 'Z', 0xFF, 0xFF, 0xFF, 0xFF, 0,   0,  0,
                                 0,   0,   0,    0,    0,    0,    'H', 'i'};
    // Used length is 87 + 16 + 9 cell bytes + 17 field bytes = 129. Capacity is set to the same
    // value, because a first write reserves exactly what it uses.
    const uint16_t used = 87 + 16 + 9 + 17;
    want[7] = used & 0xFF;
    want[8] = used >> 8;
    want[13] = used & 0xFF;
    want[14] = used >> 8;
    want.resize(87, 0);
    // Bytes 84 and 85 are the stored flag and the kind, Display = 5.
    want[84] = 1;
    want[85] = 5;
    const std::vector<uint8_t> tail = {
        1,    10,   5,    1,    1,   1, 0,    1,    0, 0, 0, 0, 0, 0, 0, 0,  // screen header
        0x82, 'A',  0x81, 0xC4, ' ',                       // characters (field cell blanked)
        0x82, 0x1E, 0x1E, 0x1F,                            // attributes (field in inactive colour)
        11,   6,    0,    0,    2,   1, 0x70, 0x1F, 2, 0,  // field head
        2,    0,    0x42, 0x01, 0,   0, 0,                 // expression, Output's extra byte, end
    };
    want.insert(want.end(), tail.begin(), tail.end());
    EXPECT_EQ(bytes(), want);
}

TEST_F(ScreenFileTest, ScreenReadsBackWithItsCellsAndEveryKindOfField) {
    std::vector<ScreenField> fields = {
        field(FieldType::MenuReturn, {0, 0, 0, 0}, {1, 2, 3}),
        field(FieldType::Output, {2, 1, 9, 0}, {7, 7}),
        field(FieldType::Input, {2, 2, 9, 0}, {8}),
        field(FieldType::Toggle, {2, 3, 9, 0}, {9}, {"Yes", "No", "a]b"}),
        field(FieldType::Check, {2, 4, 2, 0}, {10}),
        field(FieldType::Radio, {2, 5, 2, 2}, {11}),
        field(FieldType::Menu, {14, 1, 5, 0}),
    };
    // Flags carry Necessary and validation 2 in bits 3 to 6, so both the flag word and the shifted
    // field round-trip.
    fields[2].head.flags = kFlagNecessary | (2 << kFlagValidateShift);
    ASSERT_EQ(write("Every Field", {1, 0, 20, 9}, fields, ScreenKind::Menu).status,
              ScreenStatus::Ok);
    ASSERT_EQ(reopen(), ScreenStatus::Ok);
    // The lookup ignores case.
    ASSERT_EQ(load("EVERY field"), ScreenStatus::Ok);
    EXPECT_EQ(loaded.field_count, 7);
    EXPECT_EQ(table.count, 7);
    EXPECT_EQ(screen_kind(*loaded.entry), ScreenKind::Menu);
    for (size_t i = 0; i < fields.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(table.fields[i].head, fields[i].head);
        EXPECT_EQ(table.fields[i].payload, fields[i].payload);
    }
    EXPECT_EQ(table.fields[3].choices(), (std::vector<std::string>{"Yes", "No", "a]b"}));
    // Cells outside field areas come back as written; field areas are blanks in inactive colour.
    EXPECT_EQ(canvas.ch(20, 9), 'i');  // "Every Field"[(20 + 9) % 11]
    EXPECT_EQ(canvas.attr(20, 9), 0x10 + 20 % 7);
    // (5, 1) lies inside the Output field's columns 2 to 11 on row 1, so it comes back blank in
    // the inactive colour.
    EXPECT_EQ(canvas.ch(5, 1), ' ');
    EXPECT_EQ(canvas.attr(5, 1), 0x1F);
    // The rectangle {1, 0, 20, 9} starts at column 1, so column 0 is never written.
    EXPECT_EQ(canvas.ch(0, 0), '.');  // outside the rectangle: untouched
}

TEST_F(ScreenFileTest, PlacementAtTheScreenEdges) {
    ASSERT_EQ(write("Wide", {0, 0, 79, 0}).status, ScreenStatus::Ok);
    ASSERT_EQ(write("Tall", {0, 0, 0, 24}).status, ScreenStatus::Ok);
    // 80 columns at column 1: accepted, the last column is dropped.
    ASSERT_EQ(load("Wide", 1, 3), ScreenStatus::Ok);
    EXPECT_EQ(canvas.ch(1, 3), 'W');
    // Shifted right by one, column 79 shows stored column 78, and (78 + 0) % 4 picks 'd' from
    // "Wide".
    EXPECT_EQ(canvas.ch(79, 3), 'd');  // stored column 78
    EXPECT_EQ(canvas.ch(0, 3), '.');
    // 25 rows placed at row 1 reach row 25: accepted; at row 2 they reach 26: refused.
    EXPECT_EQ(load("Tall", 5, 1), ScreenStatus::Ok);
    EXPECT_EQ(load("Tall", 5, 2), ScreenStatus::LoadError);
    // Two extra columns are refused, while the single one above was tolerated.
    EXPECT_EQ(load("Wide", 2, 0), ScreenStatus::LoadError);
    EXPECT_EQ(load("Wide", 80, 0), ScreenStatus::LoadError);
}

TEST_F(ScreenFileTest, LookUpAndNumbering) {
    // An empty index still answers number 0 with a placeholder entry.
    EXPECT_TRUE(index.is_placeholder(index.by_number(0)));
    EXPECT_EQ(index.by_number(0)->name, "<<NULL SCREEN>>");
    ASSERT_EQ(write("One", {0, 0, 3, 0}).status, ScreenStatus::Ok);
    ASSERT_EQ(write("Two", {0, 0, 3, 0}).status, ScreenStatus::Ok);
    EXPECT_EQ(index.by_number(0)->name, "One");
    EXPECT_EQ(index.by_number(2)->name, "Two");
    // A number past the last entry gives the placeholder, which has no slot.
    EXPECT_EQ(index.by_number(3)->name, "<<NULL SCREEN>>");
    EXPECT_EQ(slot_capacity(*index.by_number(3)), 0);
    EXPECT_EQ(file.find("tWO"), index.by_number(2));
    EXPECT_EQ(file.find("Three"), nullptr);
    // The placeholder's name does not find a stored screen.
    EXPECT_EQ(load("<<NULL SCREEN>>"), ScreenStatus::NotFound);
}

TEST_F(ScreenFileTest, RewritingAnUnchangedScreenKeepsItsSlot) {
    ASSERT_EQ(write("A", {0, 0, 9, 1}).status, ScreenStatus::Ok);
    ASSERT_EQ(write("B", {0, 0, 9, 1}).status, ScreenStatus::Ok);
    ScreenEntry* a = file.find("A");
    // An unchanged size fits the old capacity, so the record is rewritten where it was.
    uint32_t offset = slot_offset(*a);
    auto r = write("A", {0, 0, 9, 1});
    ASSERT_EQ(r.status, ScreenStatus::Ok);
    EXPECT_EQ(r.entry, a);
    // The entry, its number 1 and the index order all stay as they were.
    EXPECT_FALSE(r.numbering_changed);
    EXPECT_EQ(slot_offset(*a), offset);
    EXPECT_EQ(a->number, 1);
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "B"}));
}

TEST_F(ScreenFileTest, AGrownScreenMovesAndLeavesAFreeSlotForLaterScreens) {
    ASSERT_EQ(write("A", {0, 0, 9, 1}).status, ScreenStatus::Ok);
    ASSERT_EQ(write("B", {0, 0, 9, 1}).status, ScreenStatus::Ok);
    ScreenEntry* a = file.find("A");
    uint16_t old_capacity = slot_capacity(*a);
    // A 40 x 10 screen no longer fits A's slot, so A moves to the end of the chain.
    auto r = write("A", {0, 0, 39, 9});
    ASSERT_EQ(r.status, ScreenStatus::Ok);
    EXPECT_EQ(r.entry, a);  // the same object, so lines pointing at it stay valid
    EXPECT_TRUE(r.numbering_changed);
    // The old slot stays in the chain as a free entry with an empty name, ahead of B, which shifts
    // the numbering.
    EXPECT_EQ(names(), (std::vector<std::string>{"", "B", "A"}));
    // A smaller new screen takes the free slot in its place.
    auto c = write("C", {0, 0, 4, 0});
    ASSERT_EQ(c.status, ScreenStatus::Ok);
    // C fits the freed slot and takes all of it: offset 0 with the old capacity, not a split-off
    // part.
    EXPECT_EQ(slot_offset(*c.entry), 0u);
    EXPECT_EQ(slot_capacity(*c.entry), old_capacity);
    EXPECT_EQ(names(), (std::vector<std::string>{"C", "B", "A"}));
    // The file read afresh has the same order, and every screen loads.
    ASSERT_EQ(reopen(), ScreenStatus::Ok);
    // Entry order follows the slot chain in the file, so a reread gives the same order.
    EXPECT_EQ(names(), (std::vector<std::string>{"C", "B", "A"}));
    for (const char* n : {"A", "B", "C"}) EXPECT_EQ(load(n), ScreenStatus::Ok) << n;
}

TEST_F(ScreenFileTest, AdjacentFreeSlotsAreMerged) {
    for (const char* n : {"A", "B", "C"})
        ASSERT_EQ(write(n, {0, 0, 9, 1}).status, ScreenStatus::Ok);
    uint16_t cap = slot_capacity(*file.find("A"));
    // A's slot is freed first. B's slot then frees next to it, and later C's, each joining the
    // free slot before it.
    ASSERT_EQ(write("A", {0, 0, 49, 9}).status, ScreenStatus::Ok);
    ASSERT_EQ(write("B", {0, 0, 49, 9}).status, ScreenStatus::Ok);
    ASSERT_EQ(names(), (std::vector<std::string>{"", "C", "A", "B"}));
    ASSERT_EQ(write("C", {0, 0, 49, 9}).status, ScreenStatus::Ok);
    // The three old slots, freed one after another, are one free slot at the start.
    EXPECT_EQ(names(), (std::vector<std::string>{"", "A", "B", "C"}));
    ASSERT_EQ(reopen(), ScreenStatus::Ok);
    EXPECT_EQ(names(), (std::vector<std::string>{"", "A", "B", "C"}));
    // The merged slot is entry 1 and has the capacity of all three old slots.
    EXPECT_EQ(slot_capacity(*index.by_number(1)), 3 * cap);
    for (const char* n : {"A", "B", "C"}) EXPECT_EQ(load(n), ScreenStatus::Ok) << n;
}

TEST_F(ScreenFileTest, AScreenNamedOnALineBeforeItIsDesignedKeepsFileAndIndexInStep) {
    ASSERT_EQ(write("A", {0, 0, 9, 1}).status, ScreenStatus::Ok);
    // Entries named before they are designed get numbers but no slot, and loading them fails with
    // NotFound.
    ScreenEntry* b = file.add_unstored("B");
    ScreenEntry* c = file.add_unstored("C");
    EXPECT_EQ(b->number, 2);
    EXPECT_FALSE(b->stored);
    EXPECT_EQ(load("B"), ScreenStatus::NotFound);
    // C is designed first: it takes the next slot and the place after the stored screens.
    auto r = write("C", {0, 0, 9, 1});
    ASSERT_EQ(r.status, ScreenStatus::Ok);
    EXPECT_EQ(r.entry, c);
    EXPECT_TRUE(r.numbering_changed);
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "C", "B"}));
    EXPECT_EQ(c->number, 2);
    ASSERT_EQ(write("B", {0, 0, 9, 1}).status, ScreenStatus::Ok);
    ASSERT_EQ(reopen(), ScreenStatus::Ok);
    // The order stays A, C, B after a reread, because the entries match the slots' places in the
    // file.
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "C", "B"}));
}

TEST_F(ScreenFileTest, RenameRewritesTheHeaderAtOnce) {
    ASSERT_EQ(write("Old", {0, 0, 9, 1}).status, ScreenStatus::Ok);
    // The new name is written into the slot's header at once, without a write_screen, so a reread
    // sees it.
    ASSERT_EQ(file.rename(*file.find("Old"), "New name"), ScreenStatus::Ok);
    ASSERT_EQ(reopen(), ScreenStatus::Ok);
    EXPECT_EQ(names(), (std::vector<std::string>{"New name"}));
    EXPECT_EQ(load("new NAME"), ScreenStatus::Ok);
}

TEST_F(ScreenFileTest, AFailedWriteLeavesTheOldRecordAndTheIndex) {
    ASSERT_EQ(write("A", {0, 0, 9, 1}).status, ScreenStatus::Ok);
    ASSERT_EQ(write("B", {0, 0, 9, 1}).status, ScreenStatus::Ok);
    auto before = bytes();
    // Writes past 10 bytes fail. The grown A, which would move, and the new screen both fail.
    storage->set_write_limit(10);
    EXPECT_EQ(write("A", {0, 0, 59, 19}).status, ScreenStatus::LoadError);
    EXPECT_EQ(write("New", {0, 0, 9, 1}).status, ScreenStatus::LoadError);
    // No byte of the file changes: the old A and its index entry stay usable.
    EXPECT_EQ(bytes(), before);
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(load("A"), ScreenStatus::Ok);
}

TEST_F(ScreenFileTest, ARecordTooLargeForItsLengthWordIsRefusedBeforeWriting) {
    // 128 Toggle fields with long choices pass 65535 bytes.
    std::vector<std::string> choices(10, std::string(70, 'c'));
    std::vector<ScreenField> fields;
    for (int i = 0; i < kMaxScreenFields; ++i) {
        fields.push_back(
            field(FieldType::Toggle, {0, static_cast<uint8_t>(i % 25), 9, 0}, {1}, choices));
    }
    EXPECT_EQ(write("Huge", {0, 0, 79, 24}, fields).status, ScreenStatus::NoMemory);
    // The size is checked before any byte is written or any entry added.
    EXPECT_TRUE(bytes().empty());
    EXPECT_EQ(index.size(), 0u);
}

TEST_F(ScreenFileTest, WithoutAFileNothingIsStored) {
    // Closing detaches the storage, and later writes report OpenError.
    file.close(false);
    EXPECT_EQ(write("A", {0, 0, 9, 1}).status, ScreenStatus::OpenError);
}

TEST_F(ScreenFileTest, DamagedIndexIsCorruptNeverAHang) {
    ASSERT_EQ(write("A", {0, 0, 9, 1}).status, ScreenStatus::Ok);
    ASSERT_EQ(write("B", {0, 0, 9, 1}).status, ScreenStatus::Ok);
    const auto good = bytes();
    // Each damage case changes one field of a record header, the second slot's included, and the
    // whole index must then be refused with Corrupt.
    const size_t second = slot_offset(*file.find("B"));
    struct Case {
        const char* what;
        size_t at;
        std::vector<uint8_t> value;
    };
    const Case cases[] = {
        {"wrong magic", 1, {'X'}},
        {"capacity 0", 13, {0, 0}},
        {"capacity below the header", 13, {86, 0}},
        {"used length above capacity", 7, {0xFF, 0xFF}},
        {"used length below the headers", 7, {102, 0}},
        {"second slot's magic", second + 5, {0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto damaged = good;
        std::copy(c.value.begin(), c.value.end(), damaged.begin() + static_cast<ptrdiff_t>(c.at));
        EXPECT_EQ(reopen(damaged), ScreenStatus::Corrupt);
    }
    // A short last header is corrupt; a last slot whose slack is missing is not.
    EXPECT_EQ(reopen(std::vector<uint8_t>(good.begin(), good.begin() + second + 50)),
              ScreenStatus::Corrupt);
    auto roomy = good;
    // second + 14 is the high byte of B's capacity. With 0x40 the slot claims more than 16,384
    // bytes, past the file's end, yet its used bytes are all present and B loads.
    roomy[second + 14] = 0x40;
    EXPECT_EQ(reopen(roomy), ScreenStatus::Ok);
    EXPECT_EQ(load("B"), ScreenStatus::Ok);
}

TEST_F(ScreenFileTest, DamagedScreensFailToLoadAndLeaveTheTableAlone) {
    std::vector<ScreenField> fields = {field(FieldType::Toggle, {2, 3, 9, 0}, {9, 9}, {"x", "y"}),
                                       field(FieldType::Output, {2, 4, 9, 0}, {5})};
    ASSERT_EQ(write("S", {0, 0, 19, 9}, fields).status, ScreenStatus::Ok);
    const auto good = bytes();
    // 87 is where the screen header starts, right after the record header.
    const size_t sh = 87;  // screen header
    struct Case {
        const char* what;
        size_t at;
        uint8_t value;
        ScreenStatus want;
    };
    // The field records are counted back from the end. The Output record takes 10 + 2 + 1 + 1 + 2
    // bytes, and the Toggle record before it 10 + 2 + 2 + 5 + 2, which gives the start of the
    // Toggle head.
    const size_t first_field = good.size() - (10 + 2 + 2 + 5 + 2) - (10 + 2 + 1 + 1 + 2);
    const Case cases[] = {
        {"format 2", sh, 2, ScreenStatus::WrongFormat},
        {"129 fields", sh + 5, 129, ScreenStatus::LoadError},
        {"more fields than the body holds", sh + 5, 3, ScreenStatus::LoadError},
        {"field outside the screen", first_field, 75, ScreenStatus::LoadError},
        {"expression past the body", first_field + 10, 0xF0, ScreenStatus::LoadError},
        {"rectangle off the screen", sh + 1, 70, ScreenStatus::LoadError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto damaged = good;
        damaged[c.at] = c.value;
        // The record header is unchanged, so the index still opens; only loading the screen fails.
        ASSERT_EQ(reopen(damaged), ScreenStatus::Ok);
        EXPECT_EQ(load("S"), c.want);
        // A failed load leaves both the table and the canvas exactly as they were.
        EXPECT_EQ(table.count, 0);
        EXPECT_EQ(canvas.ch(0, 0), '.');
    }
    // Used length pointing past the end of the file: the body is short.
    auto damaged = good;
    damaged[7] = static_cast<uint8_t>(damaged[7] + 1);
    // Capacity is raised to match so the index check still passes, and the failure comes from
    // reading the body past the end of the file.
    damaged[13] = damaged[7];
    damaged[14] = damaged[8];
    ASSERT_EQ(reopen(damaged), ScreenStatus::Ok);
    EXPECT_EQ(load("S"), ScreenStatus::LoadError);
}

// Field code the checker is shown, in the order it saw it; it refuses a stream holding 0xEE.
std::vector<std::vector<uint8_t>> g_checked;
bool check_code(const listing::Listing&, std::span<const uint8_t> tokens) {
    g_checked.emplace_back(tokens.begin(), tokens.end());
    // Any stream holding 0xEE is refused.
    return std::find(tokens.begin(), tokens.end(), 0xEE) == tokens.end();
}

TEST_F(ScreenFileTest, AFieldWhoseCodeFailsTheCheckRefusesTheScreen) {
    listing::Listing owner;
    // Every kind of field that carries code, a Menu field that carries none and an Input field
    // whose expression was never entered (empty code: never evaluated, never checked).
    const std::vector<ScreenField> fields = {
        field(FieldType::Toggle, {2, 3, 9, 0}, {1, 0}, {"x", "y"}),
        field(FieldType::Menu, {2, 4, 9, 0}), field(FieldType::Input, {2, 5, 9, 0}),
        field(FieldType::Check, {2, 6, 2, 0}, {2, 0}),
        field(FieldType::Output, {2, 7, 9, 0}, {3, 0})};
    ASSERT_EQ(write("Good", {0, 0, 19, 9}, fields).status, ScreenStatus::Ok);
    auto damaged = fields;
    damaged[4] = field(FieldType::Output, {2, 7, 9, 0}, {3, 0xEE, 0});
    // Only the Output field's code differs, so the checker must reach the last field to refuse it.
    ASSERT_EQ(write("Bad", {0, 0, 19, 9}, damaged).status, ScreenStatus::Ok);

    // Without a checker (the editor, where the author mends the expression) both load.
    EXPECT_EQ(load("Bad"), ScreenStatus::Ok);

    // With a checker set, each load passes field code to it before the screen is accepted.
    file.set_code_validator(&owner, &check_code);
    g_checked.clear();
    EXPECT_EQ(load("Good"), ScreenStatus::Ok);
    EXPECT_EQ(table.count, 5);
    // Only the Toggle, Check and Output fields are checked, in field order. The Menu field and the
    // empty Input code are never checked.
    EXPECT_EQ(g_checked, (std::vector<std::vector<uint8_t>>{{1, 0}, {2, 0}, {3, 0}}));

    g_checked.clear();
    EXPECT_EQ(load("Bad"), ScreenStatus::LoadError);
    // The third check fails, and nothing from the screen reaches the table or canvas.
    EXPECT_EQ(g_checked.size(), 3u);
    EXPECT_EQ(table.count, 0);
    EXPECT_EQ(canvas.ch(0, 0), '.');
}

TEST_F(ScreenFileTest, EveryTruncationOfTheBodyFailsCleanly) {
    ASSERT_EQ(
        write("S", {0, 0, 19, 9}, {field(FieldType::Toggle, {2, 3, 9, 0}, {9}, {"x"})}).status,
        ScreenStatus::Ok);
    const auto good = bytes();
    // 103 leaves no cell bytes, and every length up to one short of the full record cuts the body
    // somewhere. Capacity is untouched, so used never exceeds it and the index always reopens.
    for (size_t used = 103; used < good.size(); ++used) {
        SCOPED_TRACE(used);
        auto damaged = good;
        damaged[7] = static_cast<uint8_t>(used);
        damaged[8] = static_cast<uint8_t>(used >> 8);
        ASSERT_EQ(reopen(damaged), ScreenStatus::Ok);
        EXPECT_NE(load("S"), ScreenStatus::Ok);
    }
}

}  // namespace
}  // namespace zant::screens
