/*
 * Stores and loads strings, counts and linked objects through one buffer over a File. Classes and
 * objects share one numbering: each takes the next index when it first appears, and later uses
 * write only a tag with that index. Loading rebuilds the numbering in load_array_, so both
 * directions must meet classes and objects in the same order. Failures are thrown as
 * ArchiveException; a storing caller must call Close to learn of a failed last write, because the
 * destructor swallows it.
 */
#include "platform/base/archive.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>

#include "platform/base/error_texts.h"
#include "platform/base/text.h"

namespace platform {

namespace {

constexpr uint16_t kNullTag = 0;
constexpr uint16_t kNewClassTag = 0xFFFF;
// The high bit of a 16-bit tag tells a class from an object: index 5 is 0x8005 for a class and
// 0x0005 for an object.
constexpr uint16_t kClassTag = 0x8000;
// Announces that the real tag follows in 32 bits, where kBigClassTag takes over the role of the
// high bit.
constexpr uint16_t kBigObjectTag = 0x7FFF;
constexpr uint32_t kBigClassTag = 0x80000000u;
constexpr size_t kMaxClassName = 64;

std::string ArchiveMessage(ArchiveException::Cause cause, const std::string& name) {
    std::string text = ArchiveException::CauseText(cause);
    if (!name.empty())
        text += ": " + name;
    return text;
}

// A function-local static exists from its first use, so classes can register during static
// initialisation in any order. The multimap lets different classes share a name, and std::less<>
// allows lookup by string_view.
std::multimap<std::string, const ClassInfo*, std::less<>>& Registry() {
    static std::multimap<std::string, const ClassInfo*, std::less<>> registry;
    return registry;
}

}  // namespace

ArchiveException::ArchiveException(Cause cause, std::string file_name)
    : std::runtime_error(ArchiveMessage(cause, file_name)),
      cause_(cause),
      file_name_(std::move(file_name)) {}

const char* ArchiveException::CauseText(Cause cause) {
    // Ties the text table to the enum, since the cause is used directly as an index; a value
    // outside the table gets entry 1.
    static_assert(std::size(kArchiveCauseTexts) == static_cast<size_t>(Cause::BadSchema) + 1);
    const auto index = static_cast<size_t>(cause);
    return kArchiveCauseTexts[index < std::size(kArchiveCauseTexts) ? index : 1].text;
}

std::string ShownCauseText(ArchiveException::Cause cause) {
    const auto index = static_cast<unsigned>(cause);
    return LoadString(index < std::size(kArchiveCauseTexts) ? ids::kArchiveCauseFirst + index
                                                            : ids::kArchiveCauseFirst + 1,
                      kArchiveCauseTexts);
}

// A class counts as derived from itself. A null argument gives false, because the walk stops
// before comparing a null base.
bool ClassInfo::IsDerivedFrom(const ClassInfo* other) const {
    for (const ClassInfo* c = this; c; c = c->base)
        if (c == other)
            return true;
    return false;
}

const ClassInfo Object::kClassInfo{"CObject", 0xFFFFu, nullptr, nullptr};

void Object::Serialize(Archive&) {}

void RegisterClass(const ClassInfo* cls) {
    // Registering the same ClassInfo again changes nothing, while another one with the same name
    // is added beside it.
    auto range = Registry().equal_range(cls->name);
    for (auto it = range.first; it != range.second; ++it)
        if (it->second == cls)
            return;
    Registry().emplace(cls->name, cls);
}

// Among classes of the same name, one derived from kind wins. Without such a match the first is
// returned anyway, so the caller must still check the kind; null means that the name is unknown.
const ClassInfo* FindClass(std::string_view name, const ClassInfo* kind) {
    auto range = Registry().equal_range(name);
    const ClassInfo* first = nullptr;
    for (auto it = range.first; it != range.second; ++it) {
        if (!kind || it->second->IsDerivedFrom(kind))
            return it->second;
        if (!first)
            first = it->second;
    }
    return first;
}

// ---- Archive ----------------------------------------------------------------------

Archive::Archive(File& file, Mode mode, size_t buffer_size)
    : file_(&file), mode_(mode), buffer_size_(std::max<size_t>(buffer_size, 128)) {
    load_array_.emplace_back();  // index 0: the null object
}

// After Close or Abort file_ is null and nothing happens here. A loading archive does not move the
// file back to the first unread byte; that takes Flush or Close.
Archive::~Archive() {
    try {
        if (file_ && IsStoring())
            Flush();
    } catch (const std::exception&) {
        // A destructor cannot report; callers that care call Close.
    }
}

// Never returns, and the callers rely on that: the code after a failed check assumes that the
// check held.
void Archive::Fail(ArchiveException::Cause cause) const {
    throw ArchiveException(cause, file_ ? file_->GetFilePath() : std::string());
}

void Archive::CheckStoring() const {
    if (!IsStoring())
        Fail(ArchiveException::Cause::ReadOnly);
    if (!file_)
        Fail(ArchiveException::Cause::Generic);
}

void Archive::CheckLoading() const {
    if (!IsLoading())
        Fail(ArchiveException::Cause::WriteOnly);
    if (!file_)
        Fail(ArchiveException::Cause::Generic);
}

void Archive::Flush() {
    if (!file_)
        return;
    if (IsStoring()) {
        if (!buffer_.empty()) {
            std::vector<char> pending;
            // The buffer is emptied before the write, so if the write throws, a later Flush from
            // the destructor does not send the same bytes again.
            pending.swap(buffer_);
            file_->Write(pending.data(), pending.size());
        }
        // Only the archive's own buffer: a flush in the middle of a stream (before a
        // record written straight to the file) must not wait for the disk each time.
        if (auto* buffered = dynamic_cast<StdioFile*>(file_))
            buffered->Flush();
    } else {
        // Loading reads ahead, so the file is moved back over what was not consumed: with 4096
        // bytes buffered and 100 used it seeks by -3996. Direct reads from the file can then
        // continue at the right byte.
        size_t unread = buffer_.size() - read_pos_;
        if (unread)
            file_->Seek(-static_cast<int64_t>(unread), SeekFrom::Current);
        buffer_.clear();
        read_pos_ = 0;
    }
}

// Detaches the archive without closing the file. file_ is cleared last, so a throw from either
// flush leaves the archive attached.
void Archive::Close() {
    Flush();
    if (file_ && IsStoring())
        file_->Flush();
    file_ = nullptr;
}

// Drops buffered bytes without writing them; with file_ null the destructor has nothing left to
// flush.
void Archive::Abort() {
    buffer_.clear();
    read_pos_ = 0;
    file_ = nullptr;
}

void Archive::Write(const void* data, size_t count) {
    CheckStoring();
    const char* p = static_cast<const char*>(data);
    // Older bytes must leave before newer ones, so the flush comes first even when a large block
    // then bypasses the buffer. With a size of 128 and 100 bytes held, 40 more cause a flush and
    // are then buffered, whereas 200 go straight to the file.
    if (buffer_.size() + count > buffer_size_) {
        Flush();
        if (count >= buffer_size_) {
            file_->Write(p, count);
            return;
        }
    }
    buffer_.insert(buffer_.end(), p, p + count);
}

// Returns fewer bytes than asked only when the file delivers no more; ReadExact turns that into an
// error.
size_t Archive::Read(void* data, size_t count) {
    CheckLoading();
    char* out = static_cast<char*>(data);
    size_t done = 0;
    while (done < count) {
        if (read_pos_ == buffer_.size()) {
            size_t want = count - done;
            // Reached only with the buffer used up, so a large remainder can go straight to the
            // caller without overtaking buffered bytes.
            if (want >= buffer_size_) {
                size_t n = file_->Read(out + done, want);
                done += n;
                break;
            }
            buffer_.resize(buffer_size_);
            size_t n = file_->Read(buffer_.data(), buffer_.size());
            // Shrinking to what was really read keeps the rule that read_pos_ equal to the size
            // means an empty buffer.
            buffer_.resize(n);
            read_pos_ = 0;
            if (n == 0)
                break;
        }
        size_t n = std::min(count - done, buffer_.size() - read_pos_);
        std::memcpy(out + done, buffer_.data() + read_pos_, n);
        read_pos_ += n;
        done += n;
    }
    return done;
}

void Archive::ReadExact(void* data, size_t count) {
    if (Read(data, count) != count)
        Fail(ArchiveException::Cause::EndOfFile);
}

Archive& Archive::operator<<(std::string_view utf8) {
    // Archives hold strings in the system code page; a text it cannot hold is refused
    // before a byte of it is written.
    const std::string text = EncodeCodePage(utf8);
    uint64_t n = text.size();
    // Each length form is escaped by the highest value of the shorter one: 300 becomes 0xFF and
    // then a 16-bit 300. The 16-bit form stops below 0xFFFE, which ReadStringLength takes as the
    // UTF-16 marker, so a length of 65534 already needs 32 bits.
    if (n < 0xFF) {
        *this << static_cast<uint8_t>(n);
    } else if (n < 0xFFFE) {
        *this << uint8_t{0xFF} << static_cast<uint16_t>(n);
    } else if (n < 0xFFFFFFFFu) {
        *this << uint8_t{0xFF} << uint16_t{0xFFFF} << static_cast<uint32_t>(n);
    } else {
        *this << uint8_t{0xFF} << uint16_t{0xFFFF} << uint32_t{0xFFFFFFFFu} << n;
    }
    Write(text.data(), text.size());
    return *this;
}

uint64_t Archive::ReadStringLength() {
    uint8_t b = 0;
    *this >> b;
    if (b < 0xFF)
        return b;
    uint16_t w = 0;
    *this >> w;
    if (w == 0xFFFE)
        return UINT64_MAX;  // the UTF-16 marker
    if (w < 0xFFFF)
        return w;
    uint32_t d = 0;
    *this >> d;
    if (d < 0xFFFFFFFFu)
        return d;
    uint64_t q = 0;
    *this >> q;
    return q;
}

Archive& Archive::operator>>(std::string& text) {
    CheckLoading();
    uint64_t n = ReadStringLength();
    bool wide = n == UINT64_MAX;
    if (wide) {
        // After the marker comes the real length, counted in 16-bit units; a second marker in its
        // place is refused.
        n = ReadStringLength();
        if (n == UINT64_MAX)
            Fail(ArchiveException::Cause::BadIndex);
        // Doubling a larger count would wrap round to a small byte length, so it is rejected
        // first.
        if (n > UINT64_MAX / 2)
            Fail(ArchiveException::Cause::EndOfFile);
        n *= 2;
    }
    // Grow in steps so that a damaged length meets the end of the file before it
    // allocates more than the file holds.
    std::string bytes;
    constexpr uint64_t kStep = 1 << 20;
    while (bytes.size() < n) {
        size_t step = static_cast<size_t>(std::min<uint64_t>(kStep, n - bytes.size()));
        size_t old = bytes.size();
        bytes.resize(old + step);
        ReadExact(bytes.data() + old, step);
    }
    if (!wide) {
        text = CodePageToUtf8(bytes);
        return *this;
    }
    std::u16string units(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                         (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    text = Utf16ToUtf8(units);
    return *this;
}

Archive& Archive::operator<<(const std::vector<std::string>& list) {
    WriteCount(list.size());
    for (const auto& s : list)
        *this << s;
    return *this;
}

Archive& Archive::operator>>(std::vector<std::string>& list) {
    uint64_t n = ReadCount();
    list.clear();
    // The count comes from the file, so no space is reserved for it. If a string fails to load,
    // the list keeps those read before it.
    for (uint64_t i = 0; i < n; ++i) {
        std::string s;
        *this >> s;
        list.push_back(std::move(s));
    }
    return *this;
}

void Archive::WriteCount(uint64_t count) {
    // Unlike string lengths, counts have no marker at 0xFFFE: 65534 fits in 16 bits, and 65535 is
    // the first to need the 32-bit form.
    if (count < 0xFFFF) {
        *this << static_cast<uint16_t>(count);
    } else if (count < 0xFFFFFFFFu) {
        *this << uint16_t{0xFFFF} << static_cast<uint32_t>(count);
    } else {
        *this << uint16_t{0xFFFF} << uint32_t{0xFFFFFFFFu} << count;
    }
}

uint64_t Archive::ReadCount() {
    uint16_t w = 0;
    *this >> w;
    if (w != 0xFFFF)
        return w;
    uint32_t d = 0;
    *this >> d;
    if (d != 0xFFFFFFFFu)
        return d;
    uint64_t q = 0;
    *this >> q;
    return q;
}

void Archive::WriteTag(uint32_t index, bool is_class) {
    // Index 0x7FFF itself must take the long form: in 16 bits it would read as kBigObjectTag for
    // an object and as kNewClassTag for a class.
    if (index < kBigObjectTag) {
        *this << static_cast<uint16_t>(is_class ? (kClassTag | index) : index);
    } else {
        *this << kBigObjectTag << (is_class ? (kBigClassTag | index) : index);
    }
}

void Archive::WriteClass(const ClassInfo* cls) {
    CheckStoring();
    // A class is described in full once; from then on its index is enough.
    if (auto it = store_map_.find(cls); it != store_map_.end()) {
        WriteTag(it->second, true);
        return;
    }
    std::string_view name = cls->name;
    // The reader applies the same limit, so a name of 64 bytes or more is refused before any of
    // the record is written.
    if (name.size() >= kMaxClassName)
        Fail(ArchiveException::Cause::BadClass);
    // The stored schema is the low word; the versionable flag never reaches the file.
    *this << kNewClassTag << static_cast<uint16_t>(cls->schema & 0xFFFFu)
          << static_cast<uint16_t>(name.size());
    Write(name.data(), name.size());
    store_map_[cls] = map_count_++;
}

// Numbers an object that the caller stores or loads without WriteObject or ReadObject, so that
// later tags can refer to it. Call it at the same point in both directions, because the index is
// simply the next one free.
void Archive::MapObject(const Object* object) {
    if (IsStoring()) {
        if (object && !store_map_.count(object))
            store_map_[object] = map_count_++;
    } else {
        LoadEntry e;
        e.object = const_cast<Object*>(object);
        load_array_.push_back(e);
        ++map_count_;
    }
}

void Archive::WriteObject(const Object* object) {
    CheckStoring();
    if (!object) {
        *this << kNullTag;
        return;
    }
    if (auto it = store_map_.find(object); it != store_map_.end()) {
        WriteTag(it->second, false);
        return;
    }
    WriteClass(object->GetRuntimeClass());
    // The index is assigned after the class and before the content. An object that leads back to
    // itself then writes a tag instead of recursing without end, and the order matches the slots
    // that ReadObject fills.
    store_map_[object] = map_count_++;
    const_cast<Object*>(object)->Serialize(*this);
}

// Returns the class for a class tag, or null for an object tag, which the caller then resolves
// through *tag.
const ClassInfo* Archive::ReadClassTag(const ClassInfo* requested, uint32_t* schema,
                                       uint32_t* tag) {
    CheckLoading();
    uint16_t w = 0;
    *this >> w;
    uint32_t ob_tag;
    if (w == kBigObjectTag) {
        *this >> ob_tag;
    } else {
        // Moves the class bit from bit 15 to bit 31, so short and long tags look alike from here
        // on: 0x8005 becomes 0x80000005, and 0x0005 stays 5.
        ob_tag = (static_cast<uint32_t>(w & kClassTag) << 16) | (w & ~kClassTag & 0xFFFFu);
    }
    *tag = ob_tag;
    const ClassInfo* cls = nullptr;
    uint32_t stored_schema = 0;
    // Must be tested on the raw word before the class bit, since 0xFFFF widens to 0x80007FFF and
    // would pass for class index 32767.
    if (w == kNewClassTag) {
        uint16_t s = 0, len = 0;
        *this >> s >> len;
        if (len >= kMaxClassName)
            Fail(ArchiveException::Cause::BadClass);
        std::string name(len, '\0');
        ReadExact(name.data(), len);
        cls = FindClass(name, requested);
        if (!cls)
            Fail(ArchiveException::Cause::BadClass);
        stored_schema = s;
        // A versionable class accepts any stored schema and adapts while loading; without the flag
        // the number must match exactly.
        if (!(cls->schema & kVersionableSchema) && cls->schema != stored_schema)
            Fail(ArchiveException::Cause::BadSchema);
        LoadEntry e;
        e.cls = cls;
        e.schema = stored_schema;
        load_array_.push_back(e);
        ++map_count_;
    } else if (ob_tag & kBigClassTag) {
        uint32_t index = ob_tag & ~kBigClassTag;
        // A class tag must name a slot already filled by a class, not the null slot, an object or
        // an index still to come.
        if (index == 0 || index >= load_array_.size() || !load_array_[index].cls ||
            load_array_[index].object)
            Fail(ArchiveException::Cause::BadIndex);
        cls = load_array_[index].cls;
        stored_schema = load_array_[index].schema;
    } else {
        return nullptr;  // an object tag: null or a back-reference
    }
    // FindClass may fall back to an unrelated class of the same name, and a class back-reference
    // has not been checked against this request.
    if (requested && !cls->IsDerivedFrom(requested))
        Fail(ArchiveException::Cause::BadClass);
    if (schema)
        *schema = stored_schema;
    return cls;
}

const ClassInfo* Archive::ReadClass(const ClassInfo* requested, uint32_t* schema) {
    uint32_t tag = 0;
    const ClassInfo* cls = ReadClassTag(requested, schema, &tag);
    // Null and object references are errors here, because only a class may stand at this place.
    if (!cls)
        Fail(ArchiveException::Cause::BadClass);
    return cls;
}

Object* Archive::ReadObject(const ClassInfo* requested) {
    uint32_t schema = 0, tag = 0;
    const ClassInfo* cls = ReadClassTag(requested, &schema, &tag);
    if (!cls) {
        if (tag == 0)
            return nullptr;
        // The slot may also hold a class, or an object whose loading failed; neither can be
        // returned.
        if (tag >= load_array_.size() || !load_array_[tag].object)
            Fail(ArchiveException::Cause::BadIndex);
        // A back-reference yields the same pointer as before, not a copy, so callers must not
        // delete it once per reference.
        Object* object = load_array_[tag].object;
        if (requested && !object->IsKindOf(requested))
            Fail(ArchiveException::Cause::BadClass);
        return object;
    }
    if (!cls->create)
        Fail(ArchiveException::Cause::BadClass);
    std::unique_ptr<Object> object(cls->create());
    size_t index = load_array_.size();
    LoadEntry e;
    e.object = object.get();
    // The slot is taken before Serialize so that the content can refer back to its own object. For
    // the first object of a new class, the class has slot 1 and the object slot 2; a second one of
    // that class gets slot 3.
    load_array_.push_back(e);
    ++map_count_;
    // The schema of an object that is loading this one must still be there for it after.
    const uint32_t outer_schema = object_schema_;
    object_schema_ = schema;
    try {
        object->Serialize(*this);
    } catch (...) {
        // The unique_ptr deletes the half-loaded object during the throw, so its slot must not
        // keep the pointer.
        load_array_[index].object = nullptr;
        object_schema_ = outer_schema;
        throw;
    }
    object_schema_ = outer_schema;
    // Ownership passes to the caller; load_array_ keeps a plain pointer for back-references.
    return object.release();
}

// Works once per object: a second call in the same Serialize gives 0xFFFFFFFF, so keep the result
// in a local variable.
uint32_t Archive::GetObjectSchema() {
    uint32_t s = object_schema_;
    object_schema_ = 0xFFFFFFFFu;
    return s;
}

}  // namespace platform
