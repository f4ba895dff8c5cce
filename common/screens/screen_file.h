// The screen file component shared by both programs: the open screen file, its index (one
// ScreenEntry per slot, in file order) and the operations that load one screen into a canvas and a
// field table, write a screen (editor only) and rename one. Screen bodies are read from the file
// each time they are used; only the index stays in memory.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/listing/listing.h"
#include "common/listing/screen_index.h"
#include "common/messages/editor.h"
#include "common/messages/toolkit.h"
#include "common/screens/canvas.h"
#include "common/screens/field_table.h"
#include "common/screens/screen_format.h"

namespace zant::screens {

// Results of the component. The numbered ones are message numbers of the shared message table
// (LoadError belongs to the editor's own messages); the caller shows them, ZANTRD stays silent on
// LoadError.
enum class ScreenStatus : uint16_t {
    Ok = 0,
    NotFound = 1,  // no screen of that name, or one never stored: nothing drawn, no message
    NoMemory = ui::msg::kNotEnoughMemory,
    OutOfMemory = ui::msg::kOutOfMemory,
    Corrupt = ui::msg::kScreenFileCorrupt,
    WrongFormat = ui::msg::kWrongScreenFormat,
    OpenError = ui::msg::kScreenFileOpen,
    LoadError = editor::msg::kErrorLoadingScreenFile,
};

// Case-insensitive name comparison that folds only the ASCII letters a-z, as for rule names.
bool names_equal(std::string_view a, std::string_view b);

// Index entries are the listing's: one per slot of the screen file (a free slot has an empty name),
// then the screens named on rule lines that have not been stored yet. The slot's record header is
// kept in the entry; these read it.
using listing::ScreenEntry;
using listing::ScreenIndex;
uint16_t used_length(const ScreenEntry& e);
uint32_t slot_offset(const ScreenEntry& e);
uint16_t slot_capacity(const ScreenEntry& e);
ScreenKind screen_kind(const ScreenEntry& e);
inline bool is_free_slot(const ScreenEntry& e) { return e.stored && e.name.empty(); }

// Byte access to the open screen file. Tests and fuzzers use MemoryStorage.
class ScreenStorage {
  public:
    virtual ~ScreenStorage() = default;
    // Exactly out.size() bytes at offset; false on a short read or an error.
    [[nodiscard]] virtual bool read_at(uint64_t offset, std::span<uint8_t> out) = 0;
    // All of data at offset (the file grows as needed); false on a short write or an error.
    [[nodiscard]] virtual bool write_at(uint64_t offset, std::span<const uint8_t> data) = 0;
    virtual std::optional<uint64_t> length() = 0;
    // Closes the file; with remove_if_empty a file of length 0 is deleted as well.
    virtual void close(bool remove_if_empty) = 0;
};

class MemoryStorage : public ScreenStorage {
  public:
    MemoryStorage() = default;
    explicit MemoryStorage(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    bool read_at(uint64_t offset, std::span<uint8_t> out) override;
    bool write_at(uint64_t offset, std::span<const uint8_t> data) override;
    std::optional<uint64_t> length() override { return bytes_.size(); }
    void close(bool remove_if_empty) override;

    std::vector<uint8_t>& bytes() { return bytes_; }
    bool removed() const { return removed_; }
    // Writes fail once this many more bytes would be written (a full disk).
    void set_write_limit(uint64_t bytes) { write_limit_ = bytes; }

  private:
    std::vector<uint8_t> bytes_;
    uint64_t write_limit_ = UINT64_MAX;
    bool removed_ = false;
};

// What a loaded screen is.
struct LoadedScreen {
    const ScreenEntry* entry = nullptr;
    ScreenRect stored;  // the rectangle as stored
    int left = 0;       // where it was drawn
    int top = 0;
    bool blink = false;  // the display's blink setting when it was saved; the caller applies it
    int field_count = 0;
};

struct WriteResult {
    ScreenStatus status = ScreenStatus::Ok;
    ScreenEntry* entry = nullptr;
    // The positions of entries in the index changed, so the listing, which refers to screens by
    // number, must be saved again.
    bool numbering_changed = false;
};

class ScreenFile {
  public:
    // The component fills and orders the given index (the listing's), which outlives it.
    explicit ScreenFile(ScreenIndex& index);
    ~ScreenFile();
    ScreenFile(const ScreenFile&) = delete;
    ScreenFile& operator=(const ScreenFile&) = delete;

    // Opens the screen file of a listing (the listing path with its extension replaced by ".scr")
    // and loads its index, closing the previous one. Without create_if_missing a missing file
    // means no screens. A file that may not be written (read-only, or on a read-only medium) is
    // opened for reading: its screens load, and writes fail. Ok, OutOfMemory, Corrupt, or
    // OpenError when the file exists but cannot be opened (or cannot be created with
    // create_if_missing); the index is then empty.
    [[nodiscard]] ScreenStatus open_index(std::string_view listing_path, bool create_if_missing);
    // Loads the index from storage the component then owns (used by open_index and by tests).
    [[nodiscard]] ScreenStatus attach(std::unique_ptr<ScreenStorage> storage,
                                      std::string path = {});
    // Closes the file. With remove_if_empty (the editor) a screen file of length 0 is deleted, so a
    // knowledge base without screens leaves none behind. The index is kept.
    void close(bool remove_if_empty);

    bool is_open() const { return storage_ != nullptr; }
    const std::string& path() const { return path_; }
    // The file was empty (or created) at open and nothing has been written since.
    bool empty_at_open() const { return empty_at_open_; }

    ScreenIndex& index() { return index_; }
    // The first entry of that name (case-insensitive); free slots are never found.
    ScreenEntry* find(std::string_view name);
    // Adds an entry that is not stored yet (a screen named on a rule line). Unstored entries always
    // follow the stored ones, so the number of a stored entry is its slot's position in the file.
    ScreenEntry* add_unstored(std::string_view name);

    // Checks the compiled expression of every field a screen brings, against the listing's
    // variables, before the screen is accepted: a field whose code fails makes load_screen refuse
    // the screen (LoadError) as it refuses damaged cells. The program that evaluates field code
    // must install one; without it field code is only bounded by its byte count. The listing
    // must outlive the component or the next call.
    void set_code_validator(const listing::Listing* listing, listing::CodeValidator validator) {
        validator_listing_ = listing;
        validator_ = validator;
    }

    // Draws the named screen into canvas and appends its fields to table (from index 0 on, the
    // table's count grows by the screen's field count). left/top of -1 mean the stored position.
    // Nothing is drawn and the table is untouched unless the result is Ok.
    [[nodiscard]] ScreenStatus load_screen(std::string_view name, int left, int top, Canvas& canvas,
                                           FieldTable& table, LoadedScreen* loaded = nullptr);

    // Stores the rectangle of the canvas and the fields in use (fields that overlap the rectangle
    // are marked in use; on a Menu screen also field 0) under the name. Field areas are stored as
    // blanks in the field's inactive colour. The record is built whole and written at once; on any
    // failure the file and the index are as before. blink is the flag stored with the screen.
    [[nodiscard]] WriteResult write_screen(std::string_view name, ScreenKind kind, ScreenRect rect,
                                           const Canvas& canvas, FieldTable& table, bool blink);

    // Gives the entry a new name and, when it is stored, rewrites its header at once.
    [[nodiscard]] ScreenStatus rename(ScreenEntry& entry, std::string_view new_name);

    // Deletes a screen: its name is emptied and, when it is stored, its header is rewritten at
    // once, so the slot becomes free space for the next screen that fits.
    [[nodiscard]] ScreenStatus free_screen(ScreenEntry& entry);

  private:
    using Iter = std::list<ScreenEntry>::iterator;
    Iter iter_of(const ScreenEntry* e);
    Iter stored_end();  // the position after the last stored entry
    uint64_t file_end();
    bool write_header(ScreenEntry& e, bool existing);
    void coalesce();
    struct SlotChoice;
    bool choose_slot(std::string_view name, uint16_t n, SlotChoice& c);
    WriteResult place_entry(SlotChoice& c, const ScreenEntry& filled);

    ScreenIndex& index_;
    std::unique_ptr<ScreenStorage> storage_;
    std::string path_;
    bool empty_at_open_ = false;
    const listing::Listing* validator_listing_ = nullptr;
    listing::CodeValidator validator_ = nullptr;
};

// The path with its extension (the part after the last "." of the last component) replaced by ext
// (which includes the dot), or ext added when there is none.
std::string with_extension(std::string_view path, std::string_view ext);

// Blanks the areas of the fields in use in their inactive colour, so a stored screen has clear
// field areas and none of the designer's placeholder marks.
void clear_field_areas(Canvas& canvas, const FieldTable& table);

}  // namespace zant::screens
