// The PDF dictionary.
#pragma once

#include <cstdint>

#include "pdf/objects/object.h"

namespace PDF {

// A map from keys (zero-terminated bytes without the leading "/", compared exactly by length
// and bytes) to objects; each non-null value holds one reference. Plus a user-data pointer that
// the dictionary neither owns nor interprets.
//
// Entries stay in the order in which their keys were first added. A position is the index of
// an entry in that order; the end position is the number of entries ever added (deleted ones
// included); positions stay valid while the dictionary lives. Deleting a key leaves a hole at
// its position, and adding the key again appends a new entry at the end.
//
// Keys of up to 15 bytes are held in the entry itself. Up to 16 entries are searched in order;
// beyond that a hash index (open addressing over the entry positions) finds keys.
//
// Growth failure throws the out-of-memory error and leaves the dictionary as it was.
class CDictionaryObject : public CObject {
public:
    CDictionaryObject() = default;

    int GetType() override { return eDictionary; }
    bool IsDictionary() override { return true; }

    // The key's value (a new reference) or null; a null key answers null.
    CObjectPtr operator[](const char* szKey) override;
    using CObject::operator[];
    // The key's position, or -1 when the key is missing or its value is null.
    int GetIndex(const char* szKey) override;
    // The first position whose entry has a key and a non-null value, or the end position.
    int GetBegin() override;
    // The next such position after the given one, or the end position.
    int GetNext(int nPos) override;
    int GetEnd() override { return m_nEnd; }
    // The key at a position; null for a hole and outside 0..end-1.
    const char* GetKey(int nPos) override;
    // The value at a position (a new reference); null for a hole and outside 0..end-1.
    CObjectPtr GetValue(int nPos) override;
    // Takes a reference on the value (which may be null). A present key keeps its position and
    // its old value is released; a new key is appended. Answers the position; -1 for a null key.
    int AddEntry(const char* szKey, const CObjectPtr& pValue) override;
    // Releases the value and leaves a hole; a missing key changes nothing.
    void DeleteEntry(const char* szKey) override;
    // The number of keys, those with a null value included.
    int GetSize() override { return m_nCount; }

    void* GetUserData() override { return m_pUserData; }
    void SetUserData(void* pData) override { m_pUserData = pData; }

    // The most entries that are searched in order before an index is kept.
    static constexpr int kLinearLimit = 16;

protected:
    ~CDictionaryObject() override;

private:
    struct SEntry;

    // The position of the key (its length includes the terminator), or -1.
    int Find(const char* szKey, uint32_t nLength, uint32_t nHash) const;
    // Makes room for one more entry, and for its slot in the index.
    void Reserve();
    // Rebuilds the index for the live entries when it would grow past half full.
    void BuildIndex(int nSlots);
    void IndexInsert(int nPos);

    SEntry* m_pEntries = nullptr;
    // m_pIndex[0] is the slot count (a power of two), m_pIndex[1] the slots in use (live or
    // pointing at a hole), then the slots: an entry position or -1.
    int32_t* m_pIndex = nullptr;
    int m_nEnd = 0;
    int m_nCapacity = 0;
    int m_nCount = 0;
    void* m_pUserData = nullptr;
};

} // namespace PDF
