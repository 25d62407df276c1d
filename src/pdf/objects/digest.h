// The object digest computer: a traverser that feeds a canonical sequence of tokens for every
// object it walks into a hash function, so that two object graphs with the same content give the
// same digest whatever the order of their dictionary entries and the numbers of their indirect
// objects.
//
// Each indirect object gets a digest of its own (the first four bytes of an MD5 digest of its
// tokens, read as a little-endian word), computed once and kept in a record that the subclass
// supplies; a reference contributes "obj" and that short digest instead of the object's content.
// Because a record is marked before its object is walked, a reference back to an object whose
// digest is being computed contributes the record's digest at that moment, and cycles end there.
//
// Texts are fed without NUL; counts and the boolean value as 32-bit little-endian integers. The
// dictionary entry "Name" is left out. Dictionary keys of any length are compared in full.
#pragma once

#include <cstdint>

#include "base/hash.h"
#include "pdf/objects/traverser.h"

namespace PDF {

// The digest record of one indirect object.
struct SDigestRecord {
    int32_t m_nObjNumber = 0;
    // -1 while the object's digest has not been started; the object number once it has.
    int32_t m_nState = -1;
    int32_t m_nReserved = 0;
    uint32_t m_nDigest = 0;
};

// Orderings for a subclass's table of records. By digest: records not started (state -1) sort
// after all others and equal to each other, the rest by digest ascending (unsigned). By number:
// ascending object numbers. Negative, zero or positive like strcmp.
int CompareDigestRecordsByDigest(const SDigestRecord& a, const SDigestRecord& b);
int CompareDigestRecordsByNumber(const SDigestRecord& a, const SDigestRecord& b);

class CObjectDigestComputer : public CObjectTraverser {
public:
    CObjectDigestComputer() = default;

    // Every hook answers the object it was given.
    CObjectPtr TraverseNull(CObject* pObject) override;
    CObjectPtr TraverseBoolean(CObject* pObject) override;
    CObjectPtr TraverseInteger(CObject* pObject) override;
    CObjectPtr TraverseReal(CObject* pObject) override;
    CObjectPtr TraverseString(CObject* pObject) override;
    CObjectPtr TraverseName(CObject* pObject) override;
    // Without a hash function a dictionary feeds nothing and walks no value.
    CObjectPtr TraverseDictionary(CObject* pObject) override;
    CObjectPtr TraverseArray(CObject* pObject) override;
    CObjectPtr TraverseStream(CObject* pObject) override;
    CObjectPtr TraverseIndirectObject(CObject* pObject) override;

    // The record for the object number, or null: such an object contributes nothing and is not
    // entered. The computer asks again after walking an object, so the table may grow meanwhile.
    virtual SDigestRecord* GetDigestRecord(int32_t nObjNumber) = 0;

    // The current hash function (not owned; null: nothing is fed).
    void SetHashFunction(BSE::CHashFunction* pHash) { m_pHash = pHash; }
    BSE::CHashFunction* GetHashFunction() const { return m_pHash; }

protected:
    void Feed(const void* pData, size_t nLength);
    void FeedText(const char* szText);
    void FeedInt32(int32_t nValue);

private:
    BSE::CHashFunction* m_pHash = nullptr;
};

} // namespace PDF
