// The hash key of a PDF object's direct structure: an MD5 digest over a canonical byte stream,
// written as 32 upper-case hexadecimal characters. The document uses it to recognise equal
// direct font dictionaries, which have no object number to cache them by.
//
// The stream is written depth-first, a container's token before its members. Every value
// gives a type token and its bytes: "bool" with "t" or "f"; "int" with 8 bytes little-endian;
// "real" with the IEEE double, 8 bytes little-endian; "str" and "name" with their byte count
// (4 bytes) and bytes; "null" for a null element or value; "ind" with the object number
// (4 bytes) of a reference, which is not followed. Dictionaries give "dict", their entry count
// and, per entry in enumeration order, the key (byte count and bytes) before the value; arrays
// give "arr", their element count and the elements. So two structures give one key only when
// they are equal entry by entry: {/A 1} and {/B 1}, or [null 5] and [5], differ. Stream data
// do not enter the digest.
//
// A hasher serves one computation; the key text lives as long as the hasher.
#pragma once

#include <cstddef>

#include "base/hash.h"
#include "base/string.h"
#include "pdf/objects/traverser.h"

namespace PDF {

class CObjectHasher : public CObjectTraverser {
public:
    CObjectHasher() = default;
    ~CObjectHasher() override = default;

    // Visits the object, then GetHashKey.
    const char* ComputeHash(CObject* pObject);
    // Raw bytes into the digest, without a token.
    void Update(const void* pData, size_t nLength) { m_md5.Update(pData, nLength); }
    // Finishes the digest and appends its 32 hexadecimal characters to the key text.
    const char* GetHashKey();

    CObjectPtr TraverseNull(CObject* pObject) override;
    CObjectPtr TraverseBoolean(CObject* pObject) override;
    CObjectPtr TraverseInteger(CObject* pObject) override;
    CObjectPtr TraverseReal(CObject* pObject) override;
    CObjectPtr TraverseString(CObject* pObject) override;
    CObjectPtr TraverseName(CObject* pObject) override;
    CObjectPtr TraverseDictionary(CObject* pObject) override;
    CObjectPtr TraverseArray(CObject* pObject) override;
    CObjectPtr TraverseIndirectObject(CObject* pObject) override;

private:
    void Token(const char* szToken);
    void Bytes(const void* pData, size_t nLength);

    BSE::CHashMD5 m_md5;
    BSE::CBasicString<char> m_key;
};

} // namespace PDF
