// The framework's binary archive: little-endian scalars, length-prefixed strings,
// counts, and serialisable objects with class records and back-references, so that
// files written by earlier versions of the programs read and write byte for byte.
//
// Encodings:
//   string  length < 255: 1 byte; < 0xFFFE: 0xFF + uint16; else 0xFF 0xFFFF + uint32
//           (0xFFFFFFFF + uint64 beyond), then the bytes, no terminator. On loading,
//           0xFF 0xFFFE announces UTF-16LE text, whose length in units follows the same way.
//   count   < 0xFFFF: uint16; else 0xFFFF + uint32.
//   object  uint16 0 for null; a new class: 0xFFFF, uint16 schema, uint16 name length,
//           name; an earlier class: 0x8000 | index; an earlier object: its index. Classes
//           and objects share one index sequence starting at 1; indexes from 0x7FFF on
//           are written 0x7FFF + uint32 (classes with bit 31 set).
#pragma once

#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "platform/base/file.h"
#include "platform/base/text.h"

namespace platform {

class ArchiveException : public std::runtime_error {
public:
    enum class Cause {
        None,
        Generic,
        ReadOnly,
        EndOfFile,
        WriteOnly,
        BadIndex,
        BadClass,
        BadSchema
    };

    explicit ArchiveException(Cause cause, std::string file_name = {});
    Cause cause() const { return cause_; }
    const std::string& file_name() const { return file_name_; }
    static const char* CauseText(Cause cause);

private:
    Cause cause_;
    std::string file_name_;
};

class Archive;
class Object;

// A class schema with this flag accepts any stored schema; the object reads the stored
// one through Archive::GetObjectSchema.
inline constexpr uint32_t kVersionableSchema = 0x80000000u;

// The class record of a serialisable class.
struct ClassInfo {
    const char* name;       // the stored class name
    uint32_t schema;        // may carry kVersionableSchema
    const ClassInfo* base;  // nullptr for Object itself
    Object* (*create)();    // nullptr when the class cannot be created by name

    bool IsDerivedFrom(const ClassInfo* other) const;
};

// The root of serialisable classes.
class Object {
public:
    static const ClassInfo kClassInfo;

    virtual ~Object() = default;
    virtual const ClassInfo* GetRuntimeClass() const { return &kClassInfo; }
    virtual void Serialize(Archive& ar);
    bool IsKindOf(const ClassInfo* cls) const { return GetRuntimeClass()->IsDerivedFrom(cls); }
};

// The registry that re-creates classes by name. Several classes may share a name (the
// two programs have classes of the same names); a lookup prefers the one derived from
// the kind asked for.
void RegisterClass(const ClassInfo* cls);
const ClassInfo* FindClass(std::string_view name, const ClassInfo* kind = nullptr);

struct ClassRegistrar {
    explicit ClassRegistrar(const ClassInfo* cls) { RegisterClass(cls); }
};

// In the class body: SW_DECLARE_SERIAL(CDib). In one source file, inside the class's
// namespace: SW_IMPLEMENT_SERIAL(CDib, platform::Object, 0).
#define SW_DECLARE_DYNAMIC(Class)                                   \
public:                                                             \
    static const ::platform::ClassInfo kClassInfo;                  \
    const ::platform::ClassInfo* GetRuntimeClass() const override { \
        return &kClassInfo;                                         \
    }

#define SW_DECLARE_SERIAL(Class) \
    SW_DECLARE_DYNAMIC(Class)    \
    static ::platform::Object* CreateObject();

#define SW_IMPLEMENT_DYNAMIC(Class, Base) \
    const ::platform::ClassInfo Class::kClassInfo{#Class, 0xFFFFu, &Base::kClassInfo, nullptr};

#define SW_IMPLEMENT_SERIAL(Class, Base, schema)                                       \
    ::platform::Object* Class::CreateObject() {                                        \
        return new Class;                                                              \
    }                                                                                  \
    const ::platform::ClassInfo Class::kClassInfo{#Class, (schema), &Base::kClassInfo, \
                                                  &Class::CreateObject};               \
    static const ::platform::ClassRegistrar sw_class_registrar_##Class(&Class::kClassInfo);

// A buffered archive over an open file, either storing or loading. Loading raises
// ArchiveException on a short or damaged archive; storing raises FileException when the
// file refuses.
class Archive {
public:
    enum class Mode { Store, Load };

    Archive(File& file, Mode mode, size_t buffer_size = 4096);
    // Flushes a storing archive, swallowing errors; call Close to see them.
    ~Archive();
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    bool IsLoading() const { return mode_ == Mode::Load; }
    bool IsStoring() const { return mode_ == Mode::Store; }
    // The file under the archive; after Flush its position is the archive's logical one.
    File* GetFile() const { return file_; }

    // Storing: writes out the buffer. Loading: gives back what was read ahead, so the
    // file stands at the archive's position.
    void Flush();
    // Flushes and detaches from the file (which stays open).
    void Close();
    // Detaches without writing.
    void Abort();

    // Raw bytes. Read returns fewer bytes only at the end of the file.
    void Write(const void* data, size_t count);
    size_t Read(void* data, size_t count);
    // Reads exactly count bytes or raises ArchiveException (end of file).
    void ReadExact(void* data, size_t count);

    // Scalars of their own width, little-endian (bool is one byte).
    template <class T>
    requires std::is_arithmetic_v<T> Archive& operator<<(T value) {
        unsigned char bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));
        if constexpr (std::endian::native == std::endian::big)
            Reverse(bytes, sizeof(T));
        Write(bytes, sizeof(T));
        return *this;
    }
    template <class T>
    requires std::is_arithmetic_v<T> Archive& operator>>(T& value) {
        unsigned char bytes[sizeof(T)];
        ReadExact(bytes, sizeof(T));
        if constexpr (std::endian::native == std::endian::big)
            Reverse(bytes, sizeof(T));
        if constexpr (std::is_same_v<T, bool>)
            value = bytes[0] != 0;
        else
            std::memcpy(&value, bytes, sizeof(T));
        return *this;
    }

    // Strings: UTF-8 inside, the system code page in the archive. Storing a text the code
    // page cannot hold raises CodePageException and writes nothing of it; UTF-16 strings
    // read are converted to UTF-8.
    Archive& operator<<(std::string_view text);
    Archive& operator<<(const std::string& text) { return *this << std::string_view(text); }
    Archive& operator<<(const char* text) { return *this << std::string_view(text); }
    Archive& operator>>(std::string& text);

    // String arrays and arrays of scalars: a count, then the elements.
    Archive& operator<<(const std::vector<std::string>& list);
    Archive& operator>>(std::vector<std::string>& list);
    template <class T>
    requires std::is_arithmetic_v<T> Archive& operator<<(const std::vector<T>& list) {
        WriteCount(list.size());
        for (const T& v : list)
            *this << v;
        return *this;
    }
    template <class T>
    requires std::is_arithmetic_v<T> Archive& operator>>(std::vector<T>& list) {
        uint64_t n = ReadCount();
        list.clear();
        for (uint64_t i = 0; i < n; ++i) {
            T v{};
            *this >> v;
            list.push_back(v);
        }
        return *this;
    }

    void WriteCount(uint64_t count);
    uint64_t ReadCount();

    // Objects. WriteObject writes null, a back-reference, or the class record (once) and
    // the object's Serialize. ReadObject re-creates objects by class name; the caller
    // owns what it returns (a repeated object comes back as the same pointer). The
    // object must be of kind `requested` when given. An object whose Serialize raises is
    // deleted before the exception passes on.
    void WriteObject(const Object* object);
    Object* ReadObject(const ClassInfo* requested = nullptr);
    // Class records alone, as the framework writes them for the class of an object.
    void WriteClass(const ClassInfo* cls);
    const ClassInfo* ReadClass(const ClassInfo* requested = nullptr, uint32_t* schema = nullptr);
    // Gives an object an index without writing it, so later writes refer to it.
    void MapObject(const Object* object);

    // While an object loads: the schema stored for its class, once; later calls give
    // 0xFFFFFFFF.
    uint32_t GetObjectSchema();

private:
    static void Reverse(unsigned char* b, size_t n) {
        for (size_t i = 0; i < n / 2; ++i)
            std::swap(b[i], b[n - 1 - i]);
    }
    void CheckStoring() const;
    void CheckLoading() const;
    [[noreturn]] void Fail(ArchiveException::Cause cause) const;
    void WriteTag(uint32_t index, bool is_class);
    uint64_t ReadStringLength();
    const ClassInfo* ReadClassTag(const ClassInfo* requested, uint32_t* schema, uint32_t* tag);

    struct LoadEntry {
        const ClassInfo* cls = nullptr;
        Object* object = nullptr;
        uint32_t schema = 0;
    };

    File* file_;
    Mode mode_;
    size_t buffer_size_;
    std::vector<char> buffer_;
    size_t read_pos_ = 0;
    uint32_t map_count_ = 1;
    std::unordered_map<const void*, uint32_t> store_map_;
    std::vector<LoadEntry> load_array_;
    uint32_t object_schema_ = 0xFFFFFFFFu;
};

template <class T>
requires std::derived_from<T, Object> Archive& operator<<(Archive& ar, const T* object) {
    ar.WriteObject(object);
    return ar;
}

template <class T>
requires std::derived_from<T, Object> Archive& operator<<(Archive& ar, T* object) {
    ar.WriteObject(object);
    return ar;
}

template <class T>
requires std::derived_from<T, Object> Archive& operator>>(Archive& ar, T*& object) {
    object = static_cast<T*>(ar.ReadObject(&T::kClassInfo));
    return ar;
}

}  // namespace platform
