// Indirect objects of the PD layer: PDObj, cross-reference streams (PDXSObj), object streams
// (PDOSObj) and the handle PDObjHandle.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "linearizer/pdvalue.h"

class PDFile;

// Holds an object's own encryption key (computed by the security handler).
class PDCryptor {
public:
    explicit PDCryptor(PDFile* file = nullptr) : m_file(file) {}
    virtual ~PDCryptor();
    PDCryptor(const PDCryptor&) = delete;
    PDCryptor& operator=(const PDCryptor&) = delete;
    virtual void ComputeKey() {}

    unsigned char* m_key = nullptr;
    int m_keyLength = 0;
    PDFile* m_file;
};

class PDObj : public PDCryptor {
public:
    enum { ePages = 0, ePage = 1, eOther = 4 };

    // With a file and a value, indirect numbers in the value are resolved.
    PDObj(int kind = eOther, PDValue* value = nullptr, PDFile* file = nullptr);
    ~PDObj() override;

    // The object key from number and generation: the security handler is not available.
    void ComputeKey() override {}
    // A new object of kind 4 for the value in the same file.
    virtual PDObj* MakeNew(PDValue* value);
    // 0 failure, 1 loaded from a file offset, 2 loaded from an object stream.
    virtual int Read(PDFile* file, std::int64_t number);
    // Writes the object into an output file (a new number when it has none), its references
    // mapped through the source; stream data encrypted when the output is. False when a step
    // failed.
    virtual bool Write(PDFile* file, int source);

    PDValue* Value() const { return m_value; }
    PDValue* TakeValue() {
        PDValue* v = m_value;
        m_value = nullptr;
        return v;
    }
    void SetValue(PDValue* v);
    static int KindOf(const char* type);

    std::int64_t m_number = 0;
    int m_generation = 0;
    PDValue* m_value = nullptr;
    std::int64_t m_offset = 0;
    std::int64_t m_end = 0;
    unsigned char m_kind = eOther;
    unsigned char m_flags = 0;
    unsigned char m_uses = 0; // of the file's object cache, saturating at 255
};

// Collapses every run "reference, integer, R" of an array whose referenced object holds an
// integer into one reference to that number; dictionaries are resolved entry by entry.
void PDResolveIndirectNumbers(PDFile* file, PDValue* value);

// A cross-reference stream: type 1 entries give offsets, type 2 entries the object stream
// and the index in it.
class PDXSObj : public PDObj {
public:
    struct SEntry {
        std::int64_t m_field = 0;  // the offset (type 1), the object stream's number (type 2)
        std::int32_t m_index = -1; // -1 for type 1, else the index in the object stream
    };

    PDXSObj() = default;
    // Builds the tables from the object's stream dictionary; false (with a diagnostic) when
    // /W is refused.
    bool Build(PDFile* file);
    // Copies the entries this one lacks from the other.
    void Merge(const PDXSObj& older);
    const SEntry* Find(std::int64_t number) const;
    // The offset of a type 1 entry, or 0.
    std::int64_t Lookup(std::int64_t number) const;
    std::int64_t Prev() const { return m_prev; }
    std::int64_t Size() const { return m_size; }
    void AppendNumbers(std::vector<std::int64_t>& out) const;

    int m_widths[3] = {0, 0, 0};
    int m_entryWidth = 0;

private:
    std::unordered_map<std::int64_t, SEntry> m_entries;
    std::int64_t m_size = 0;
    std::int64_t m_prev = 0;
};

// An object stream: /N objects from /First on in its decoded data.
class PDOSObj : public PDObj {
public:
    int Read(PDFile* file, std::int64_t number) override;
    // Parses the object at index i into obj; false outside the stream.
    bool ObjectAt(PDFile* file, int i, PDObj* obj) const;
    std::int64_t NumberAt(int i) const {
        return i >= 0 && i < static_cast<int>(m_numbers.size()) ? m_numbers[i] : 0;
    }
    int Count() const { return m_n; }
    // The index of an object number in the stream, or -1.
    int IndexOf(std::int64_t number) const;

private:
    int m_n = 0;
    std::int64_t m_first = 0;
    std::vector<std::int64_t> m_numbers;
    std::vector<std::int32_t> m_offsets;
    std::unordered_map<std::int64_t, int> m_byNumber;
};

// Follows a reference without keeping the object: from the file's cache when it keeps its
// objects, otherwise read and owned by the handle.
class PDObjHandle {
public:
    PDObjHandle(PDFile* file, std::int64_t number);
    ~PDObjHandle();
    PDObjHandle(const PDObjHandle&) = delete;
    PDObjHandle& operator=(const PDObjHandle&) = delete;
    void Set(std::int64_t number);
    PDObj* Get() const { return m_obj; }
    PDObj* operator->() const { return m_obj; }

private:
    void Release();
    PDFile* m_file;
    PDObj* m_obj = nullptr;
    bool m_owned = false;
};
