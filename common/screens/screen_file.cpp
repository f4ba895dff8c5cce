// The screen file: index loading, loading and writing one screen, renaming.
#include "common/screens/screen_file.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "common/bytes.h"
#include "common/screens/rle.h"

namespace zant::screens {

namespace {

uint8_t fold(uint8_t c) { return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 32) : c; }

bool has_magic(std::span<const uint8_t> header) {
    return std::equal(kScreenMagic.begin(), kScreenMagic.end(), header.begin());
}

void set_u16(ScreenEntry& e, size_t at, uint16_t v) { put_u16le(e.header.data() + at, v); }

// The header as it goes to the file: the magic, the name from the entry, the stored flag.
void sync_header(ScreenEntry& e) {
    std::copy(kScreenMagic.begin(), kScreenMagic.end(), e.header.begin());
    std::fill_n(e.header.begin() + kHdrName, kHdrNameBytes, 0);
    size_t n = std::min<size_t>(e.name.size(), kMaxScreenName);
    std::memcpy(e.header.data() + kHdrName, e.name.data(), n);
    e.header[kHdrStored] = e.stored ? 1 : 0;
}

// The name of a header: up to its NUL, at most 68 bytes.
std::string header_name(const std::array<uint8_t, kRecordHeaderBytes>& h) {
    const char* p = reinterpret_cast<const char*>(h.data() + kHdrName);
    return std::string(p, strnlen(p, kHdrNameBytes - 1));
}

}  // namespace

bool names_equal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (fold(static_cast<uint8_t>(a[i])) != fold(static_cast<uint8_t>(b[i]))) return false;
    }
    return true;
}

uint16_t used_length(const ScreenEntry& e) { return get_u16le(e.header.data() + kHdrUsedLength); }
uint32_t slot_offset(const ScreenEntry& e) { return get_u32le(e.header.data() + kHdrOffset); }
uint16_t slot_capacity(const ScreenEntry& e) { return get_u16le(e.header.data() + kHdrCapacity); }
ScreenKind screen_kind(const ScreenEntry& e) { return static_cast<ScreenKind>(e.header[kHdrKind]); }

std::string with_extension(std::string_view path, std::string_view ext) {
    size_t base = path.find_last_of("/\\:");
    base = base == std::string_view::npos ? 0 : base + 1;
    size_t dot = path.rfind('.');
    std::string out(
        path.substr(0, (dot != std::string_view::npos && dot >= base) ? dot : path.size()));
    out += ext;
    return out;
}

// ---- Memory storage ----

bool MemoryStorage::read_at(uint64_t offset, std::span<uint8_t> out) {
    if (offset > bytes_.size() || out.size() > bytes_.size() - offset) return false;
    if (out.empty()) return true;
    std::memcpy(out.data(), bytes_.data() + offset, out.size());
    return true;
}

bool MemoryStorage::write_at(uint64_t offset, std::span<const uint8_t> data) {
    if (data.size() > write_limit_) {
        write_limit_ = 0;
        return false;
    }
    write_limit_ -= data.size();
    if (data.empty()) return true;
    if (offset + data.size() > bytes_.size()) bytes_.resize(offset + data.size());
    std::memcpy(bytes_.data() + offset, data.data(), data.size());
    return true;
}

void MemoryStorage::close(bool remove_if_empty) {
    if (remove_if_empty && bytes_.empty()) removed_ = true;
}

// ---- The index ----

ScreenFile::ScreenFile(ScreenIndex& index) : index_(index) {}
ScreenFile::~ScreenFile() { close(false); }

void ScreenFile::close(bool remove_if_empty) {
    if (storage_) storage_->close(remove_if_empty);
    storage_.reset();
    if (remove_if_empty) path_.clear();
}

ScreenStatus ScreenFile::attach(std::unique_ptr<ScreenStorage> storage, std::string path) {
    close(false);
    index_.clear();
    storage_ = std::move(storage);
    path_ = std::move(path);
    empty_at_open_ = false;
    auto len = storage_->length();
    if (!len) {
        storage_.reset();
        return ScreenStatus::OpenError;
    }
    if (*len == 0) {
        empty_at_open_ = true;
        return ScreenStatus::Ok;
    }
    // Every slot is checked before it is trusted: a capacity below the header size would read the
    // same slot forever, and a used length outside its slot would read another slot's bytes.
    uint64_t offset = 0;
    std::array<uint8_t, kRecordHeaderBytes> h{};
    while (offset < *len) {
        if (!storage_->read_at(offset, h) || !has_magic(h)) break;
        uint16_t cap = get_u16le(h.data() + kHdrCapacity);
        uint16_t used = get_u16le(h.data() + kHdrUsedLength);
        if (cap < kRecordHeaderBytes) break;
        if (h[kHdrName] != 0 && (used < kRecordOverhead || used > cap)) break;
        ScreenEntry& e = index_.append(header_name(h));
        e.header = h;
        e.stored = true;
        // The slot is where it was found, whatever its offset field says, so that a rewrite of
        // its header can never land elsewhere.
        put_u32le(e.header.data() + kHdrOffset, static_cast<uint32_t>(offset));
        e.header[kHdrStored] = 1;
        offset += cap;
    }
    if (offset < *len) {
        index_.clear();
        return ScreenStatus::Corrupt;
    }
    index_.renumber();
    return ScreenStatus::Ok;
}

ScreenFile::Iter ScreenFile::iter_of(const ScreenEntry* e) {
    auto& list = index_.entries();
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (&*it == e) return it;
    }
    return list.end();
}

ScreenFile::Iter ScreenFile::stored_end() {
    auto& list = index_.entries();
    auto end = list.begin();
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->stored) end = std::next(it);
    }
    return end;
}

uint64_t ScreenFile::file_end() {
    uint64_t end = 0;
    for (const auto& e : index_.entries()) {
        if (e.stored) end = std::max<uint64_t>(end, uint64_t{slot_offset(e)} + slot_capacity(e));
    }
    if (storage_) {
        if (auto len = storage_->length()) end = std::max(end, *len);
    }
    return end;
}

ScreenEntry* ScreenFile::find(std::string_view name) {
    if (name.empty()) return nullptr;
    for (auto& e : index_.entries()) {
        if (names_equal(e.name, name)) return &e;
    }
    return nullptr;
}

ScreenEntry* ScreenFile::add_unstored(std::string_view name) {
    ScreenEntry& e = index_.append(name.substr(0, kMaxScreenName));
    index_.renumber();
    return &e;
}

// ---- Loading one screen ----

namespace {

// Parses count field records from the body. Every payload must lie inside the body and every
// field inside the screen, or the whole screen is refused.
bool parse_fields(std::span<const uint8_t> body, ByteReader& in, int count,
                  std::vector<ScreenField>& out) {
    for (int i = 0; i < count; ++i) {
        ScreenField f;
        f.head = FieldHead::decode(in);
        if (!in.ok() || !f.head.rect().fits()) return false;
        FieldType t = f.head.type;
        if (has_expression(t)) {
            size_t start = in.pos();
            in.skip(in.u16());
            if (has_choices(t)) {
                // Texts up to and including the empty one that ends the list.
                for (uint8_t first = in.u8(); in.ok() && first != 0; first = in.u8()) {
                    while (in.ok() && in.u8() != 0) {
                    }
                }
            }
            if (!in.ok()) return false;
            auto bytes = body.subspan(start, in.pos() - start);
            f.payload.assign(bytes.begin(), bytes.end());
        }
        if (has_extra_byte(t)) in.skip(1);
        in.skip(2);
        if (!in.ok()) return false;
        out.push_back(std::move(f));
    }
    return true;
}

}  // namespace

ScreenStatus ScreenFile::load_screen(std::string_view name, int left, int top, Canvas& canvas,
                                     FieldTable& table, LoadedScreen* loaded) {
    ScreenEntry* e = find(name);
    if (!e || !storage_ || !e->stored || slot_capacity(*e) == 0) return ScreenStatus::NotFound;
    size_t used = used_length(*e);
    if (used < kRecordOverhead || used > slot_capacity(*e)) return ScreenStatus::LoadError;

    std::array<uint8_t, kScreenHeaderBytes> sh{};
    if (!storage_->read_at(uint64_t{slot_offset(*e)} + kRecordHeaderBytes, sh)) {
        return ScreenStatus::LoadError;
    }
    if (sh[0] != kScreenFormat) return ScreenStatus::WrongFormat;
    std::vector<uint8_t> body(used - kRecordOverhead);
    if (!storage_->read_at(uint64_t{slot_offset(*e)} + kRecordOverhead, body)) {
        return ScreenStatus::LoadError;
    }

    ScreenRect r{sh[1], sh[2], sh[3], sh[4]};
    int x0 = left < 0 ? r.left : left;
    int y0 = top < 0 ? r.top : top;
    // A screen may hang one column or row off the screen; those cells are decoded and dropped.
    if (x0 > kScreenCols - 1 || y0 > kScreenRows - 1 || x0 + r.width_m1 > kScreenCols ||
        y0 + r.height_m1 > kScreenRows) {
        return ScreenStatus::LoadError;
    }
    int field_count = sh[5];
    if (field_count > kMaxScreenFields) return ScreenStatus::LoadError;

    ByteReader in(body);
    size_t w = r.width(), h = r.height();
    std::vector<uint8_t> chars(w * h), attrs(w * h);
    for (size_t y = 0; y < h; ++y) {
        if (!decode_row(in, std::span(chars).subspan(y * w, w))) return ScreenStatus::LoadError;
    }
    for (size_t y = 0; y < h; ++y) {
        if (!decode_row(in, std::span(attrs).subspan(y * w, w))) return ScreenStatus::LoadError;
    }

    std::vector<ScreenField> fields;
    if (!parse_fields(body, in, field_count, fields)) return ScreenStatus::LoadError;
    // Field code is evaluated as soon as the screen is painted, so a damaged expression refuses
    // the screen here instead of ending the program in the evaluator. An empty expression is a
    // field whose expression was never entered: it has no value and is never evaluated.
    if (validator_ != nullptr && validator_listing_ != nullptr) {
        for (const ScreenField& f : fields) {
            if (!has_expression(f.head.type) || f.code().empty()) continue;
            if (!validator_(*validator_listing_, f.code())) return ScreenStatus::LoadError;
        }
    }

    for (size_t y = 0; y < h; ++y) {
        for (size_t x = 0; x < w; ++x) {
            int cx = x0 + static_cast<int>(x), cy = y0 + static_cast<int>(y);
            if (!Canvas::contains(cx, cy)) continue;
            canvas.set(cx, cy, chars[y * w + x], attrs[y * w + x]);
        }
    }
    for (int i = 0; i < field_count; ++i) table.fields[i] = std::move(fields[i]);
    table.count = std::min(table.count + field_count, kMaxScreenFields);
    if (loaded) {
        loaded->entry = e;
        loaded->stored = r;
        loaded->left = x0;
        loaded->top = y0;
        loaded->blink = sh[7] != 0;
        loaded->field_count = field_count;
    }
    return ScreenStatus::Ok;
}

// ---- Writing a screen ----

void clear_field_areas(Canvas& canvas, const FieldTable& table) {
    auto blank = [&](int x, int y, uint8_t a) {
        if (Canvas::contains(x, y)) canvas.set(x, y, ' ', a);
    };
    for (int i = 0; i < kMaxScreenFields; ++i) {
        if (!table.in_use[i]) continue;
        const FieldHead& h = table.fields[i].head;
        switch (h.type) {
            case FieldType::Output:
            case FieldType::Input:
            case FieldType::Toggle:
                for (int x = h.left; x <= h.left + h.width_m1; ++x) blank(x, h.top, h.inactive);
                break;
            case FieldType::Check:
            case FieldType::Radio:
                for (int y = h.top; y <= h.top + h.height_m1; ++y) {
                    for (int x = h.left; x < h.left + 3; ++x) blank(x, y, h.inactive);
                }
                break;
            case FieldType::Menu:
                for (int y = h.top; y <= h.top + h.height_m1; ++y) {
                    blank(h.left, y, h.inactive);
                    blank(h.left + h.width_m1, y, h.inactive);
                }
                break;
            default: break;
        }
    }
}

namespace {

bool overlaps(const FieldHead& f, ScreenRect r) {
    return f.left <= r.right() && f.left + f.width_m1 >= r.left && f.top <= r.bottom() &&
           f.top + f.height_m1 >= r.top;
}

// The fields a screen stores: those that overlap its rectangle, and on a Menu screen field 0.
void mark_fields_in_use(FieldTable& table, ScreenKind kind, ScreenRect rect) {
    for (int i = 0; i < table.count && i < kMaxScreenFields; ++i) {
        const FieldHead& h = table.fields[i].head;
        if (h.type != FieldType::None && h.type != FieldType::MenuReturn && overlaps(h, rect)) {
            table.in_use[i] = true;
        }
    }
    if (kind == ScreenKind::Menu) table.in_use[0] = true;
}

// The whole record: room for the header (filled in once the slot is known), the screen's
// rectangle and flags, its character plane then its attribute plane row by row, and the fields in
// use.
ByteWriter encode_screen(ScreenRect rect, const Canvas& saved, const FieldTable& table,
                         bool blink) {
    ByteWriter rec;
    rec.fill(0, kRecordHeaderBytes);
    int used_fields = 0;
    for (bool u : table.in_use) used_fields += u ? 1 : 0;
    rec.u8(kScreenFormat);
    rec.u8(rect.left);
    rec.u8(rect.top);
    rec.u8(rect.width_m1);
    rec.u8(rect.height_m1);
    rec.u16(static_cast<uint16_t>(used_fields));
    rec.u8(blink ? 1 : 0);
    rec.fill(0, 8);
    std::vector<uint8_t> row(rect.width());
    for (int plane = 0; plane < 2; ++plane) {
        for (int y = rect.top; y <= rect.bottom(); ++y) {
            for (int x = rect.left; x <= rect.right(); ++x) {
                row[x - rect.left] = plane == 0 ? saved.ch(x, y) : saved.attr(x, y);
            }
            encode_row(row, rec);
        }
    }
    for (int i = 0; i < kMaxScreenFields; ++i) {
        if (table.in_use[i]) encode_field_record(table.fields[i], rec);
    }
    return rec;
}

}  // namespace

// Where a record goes: in place, in a free slot that fits, or appended at the end of the file.
struct ScreenFile::SlotChoice {
    enum class Slot { InPlace, TakeFree, Append } slot = Slot::Append;
    ScreenEntry* found = nullptr;  // the entry of that name, if any
    Iter found_it;
    ScreenEntry* free_entry = nullptr;
    std::array<uint8_t, kRecordHeaderBytes> header{};
    uint32_t offset = 0;
    uint16_t capacity = 0;
};

bool ScreenFile::write_header(ScreenEntry& e, bool existing) {
    if (existing) e.header[kHdrNumber] = static_cast<uint8_t>(e.number);
    return storage_->write_at(slot_offset(e), e.header);
}

// Chooses the slot without touching the index, so that a failed write leaves everything as it
// was. False when an appended record would end past what 32-bit offsets reach.
bool ScreenFile::choose_slot(std::string_view name, uint16_t n, SlotChoice& c) {
    auto& list = index_.entries();
    c.found = find(name);
    c.found_it = c.found ? iter_of(c.found) : list.end();
    bool is_last_stored = c.found && c.found->stored && std::next(c.found_it) == stored_end();
    if (c.found && c.found->stored && (is_last_stored || slot_capacity(*c.found) >= n)) {
        c.slot = SlotChoice::Slot::InPlace;
    } else {
        for (auto& e : list) {
            if (&e != c.found && is_free_slot(e) && slot_capacity(e) >= n) {
                c.free_entry = &e;
                break;
            }
        }
        c.slot = c.free_entry ? SlotChoice::Slot::TakeFree : SlotChoice::Slot::Append;
    }
    c.capacity = n;
    switch (c.slot) {
        case SlotChoice::Slot::InPlace:
            c.header = c.found->header;
            c.offset = slot_offset(*c.found);
            c.capacity = std::max(slot_capacity(*c.found), n);
            c.header[kHdrNumber] = static_cast<uint8_t>(c.found->number);
            break;
        case SlotChoice::Slot::TakeFree:
            c.header = c.free_entry->header;
            c.offset = slot_offset(*c.free_entry);
            c.capacity = slot_capacity(*c.free_entry);
            break;
        case SlotChoice::Slot::Append: {
            uint64_t end = file_end();
            if (end + n > UINT32_MAX) return false;
            c.offset = static_cast<uint32_t>(end);
            break;
        }
    }
    return true;
}

// The record is on disk: brings the index in line with the file. Entries move within the list,
// never in memory, so lines pointing at them stay valid.
WriteResult ScreenFile::place_entry(SlotChoice& c, const ScreenEntry& filled) {
    WriteResult res;
    auto& list = index_.entries();
    std::vector<const ScreenEntry*> order;
    for (auto& e : list) order.push_back(&e);

    ScreenEntry* target = c.found;
    ScreenEntry* freed = nullptr;
    if (c.slot != SlotChoice::Slot::InPlace) {
        if (!c.found) {
            list.emplace_back();
            c.found_it = std::prev(list.end());
            target = &*c.found_it;
        } else if (c.found->stored) {
            // The entry moves; its old slot stays behind as a free one in its place.
            ScreenEntry left_behind;
            left_behind.header = c.found->header;
            left_behind.stored = true;
            sync_header(left_behind);
            freed = &*list.insert(c.found_it, std::move(left_behind));
        }
        bool take_free = c.slot == SlotChoice::Slot::TakeFree;
        Iter dest = take_free ? iter_of(c.free_entry) : stored_end();
        list.splice(dest, list, c.found_it);
        if (take_free) list.erase(iter_of(c.free_entry));
    }
    target->header = filled.header;
    target->name = filled.name;
    target->stored = true;
    index_.renumber();
    bool ok = freed ? write_header(*freed, true) : true;
    coalesce();
    index_.renumber();
    size_t i = 0;
    res.numbering_changed = order.size() != list.size();
    for (auto& e : list) {
        if (i < order.size() && order[i] != &e) res.numbering_changed = true;
        ++i;
    }
    res.entry = target;
    res.status = ok ? ScreenStatus::Ok : ScreenStatus::LoadError;
    return res;
}

WriteResult ScreenFile::write_screen(std::string_view name, ScreenKind kind, ScreenRect rect,
                                     const Canvas& canvas, FieldTable& table, bool blink) {
    WriteResult res;
    if (!storage_) {
        res.status = ScreenStatus::OpenError;
        return res;
    }
    if (name.empty() || name.size() > static_cast<size_t>(kMaxScreenName) || !rect.fits()) {
        res.status = ScreenStatus::LoadError;
        return res;
    }
    mark_fields_in_use(table, kind, rect);
    Canvas saved = canvas;
    clear_field_areas(saved, table);
    ByteWriter rec = encode_screen(rect, saved, table, blink);
    // Used length and capacity are 16-bit: a larger record would overlap the next slot.
    if (rec.size() > kMaxRecordBytes) {
        res.status = ScreenStatus::NoMemory;
        return res;
    }
    const auto n = static_cast<uint16_t>(rec.size());
    SlotChoice c;
    if (!choose_slot(name, n, c)) {
        res.status = ScreenStatus::LoadError;
        return res;
    }
    ScreenEntry filled;
    filled.header = c.header;
    filled.name = std::string(name);
    filled.stored = true;
    sync_header(filled);
    filled.header[kHdrReserved] = 0;
    set_u16(filled, kHdrUsedLength, n);
    put_u32le(filled.header.data() + kHdrOffset, c.offset);
    set_u16(filled, kHdrCapacity, c.capacity);
    filled.header[kHdrKind] = static_cast<uint8_t>(kind);
    std::copy(filled.header.begin(), filled.header.end(), rec.data().begin());

    if (!storage_->write_at(c.offset, rec.data())) {
        res.status = ScreenStatus::LoadError;
        return res;
    }
    empty_at_open_ = false;
    return place_entry(c, filled);
}

void ScreenFile::coalesce() {
    // Only pairs met in one walk are merged, as the editor always has; the capacity is a 16-bit
    // word, so pairs whose sum would not fit stay apart.
    auto& list = index_.entries();
    for (auto it = list.begin(); it != list.end() && std::next(it) != list.end(); ++it) {
        auto next = std::next(it);
        if (is_free_slot(*it) && is_free_slot(*next) &&
            uint32_t{slot_capacity(*it)} + slot_capacity(*next) <= kMaxRecordBytes) {
            set_u16(*it, kHdrCapacity,
                    static_cast<uint16_t>(slot_capacity(*it) + slot_capacity(*next)));
            (void)write_header(*it, true);
            list.erase(next);
        }
    }
}

ScreenStatus ScreenFile::rename(ScreenEntry& entry, std::string_view new_name) {
    if (new_name.empty() || new_name.size() > static_cast<size_t>(kMaxScreenName)) {
        return ScreenStatus::LoadError;
    }
    if (index_.is_placeholder(&entry)) return ScreenStatus::NotFound;
    entry.name = std::string(new_name);
    if (entry.stored && storage_) {
        sync_header(entry);
        if (!write_header(entry, true)) return ScreenStatus::LoadError;
    }
    return ScreenStatus::Ok;
}

ScreenStatus ScreenFile::free_screen(ScreenEntry& entry) {
    if (index_.is_placeholder(&entry)) return ScreenStatus::NotFound;
    const std::string old = entry.name;
    entry.name.clear();
    if (entry.stored && storage_) {
        sync_header(entry);
        if (!write_header(entry, true)) {
            entry.name = old;
            sync_header(entry);
            return ScreenStatus::LoadError;
        }
    }
    return ScreenStatus::Ok;
}

}  // namespace zant::screens
