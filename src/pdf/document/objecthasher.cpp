/*
 * Feeds an object tree into one running MD5 state and then turns the digest into text. ComputeHash
 * starts the walk through the inherited Traverse, and the container methods pass their members on
 * in order, so the order of calls is the order of the hashed bytes. Each Traverse method here only
 * reads the object and returns it as it came.
 */
#include "pdf/document/objecthasher.h"

#include <cstdint>
#include <cstring>

#include "pdf/objects/string.h"

namespace PDF {

namespace {

// Shifting, not copying memory, makes the bytes the same on every host: 258 with n = 4 gives 02 01
// 00 00. Bits above n bytes are dropped.
void LittleEndian(unsigned char* p, uint64_t v, int n) {
    for (int i = 0; i < n; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

} // namespace

void CObjectHasher::Token(const char* szToken) {
    m_md5.Update(szToken, std::strlen(szToken));
}

// The length in front keeps neighbours apart: without it "ab", "c" and "a", "bc" would hash alike.
// For length 0 only the count is written, so pData may then be null.
void CObjectHasher::Bytes(const void* pData, size_t nLength) {
    unsigned char n[4];
    LittleEndian(n, static_cast<uint64_t>(nLength), 4);
    m_md5.Update(n, 4);
    if (nLength > 0)
        m_md5.Update(pData, nLength);
}

const char* CObjectHasher::ComputeHash(CObject* pObject) {
    Traverse(pObject);
    return GetHashKey();
}

const char* CObjectHasher::GetHashKey() {
    unsigned char digest[BSE::CHashMD5::eDigestSize];
    m_md5.Final(digest);
    static const char kHex[] = "0123456789ABCDEF";
    for (unsigned char b : digest) {
        m_key.Append(kHex[b >> 4]);
        m_key.Append(kHex[b & 15]);
    }
    return m_key.GetData();
}

CObjectPtr CObjectHasher::TraverseNull(CObject* pObject) {
    Token("null");
    return pObject;
}

CObjectPtr CObjectHasher::TraverseBoolean(CObject* pObject) {
    Token("bool");
    Token(pObject->GetBooleanValue() ? "t" : "f");
    return pObject;
}

CObjectPtr CObjectHasher::TraverseInteger(CObject* pObject) {
    Token("int");
    unsigned char b[8];
    // Negative values go in as two's complement, so -1 becomes eight FF bytes.
    LittleEndian(b, static_cast<uint64_t>(pObject->GetIntegerValue()), 8);
    m_md5.Update(b, 8);
    return pObject;
}

CObjectPtr CObjectHasher::TraverseReal(CObject* pObject) {
    Token("real");
    const double d = pObject->GetRealValue();
    uint64_t v;
    // The bit pattern is hashed, not the numeric value, so 0.0 and -0.0 give different keys.
    std::memcpy(&v, &d, 8);
    unsigned char b[8];
    LittleEndian(b, v, 8);
    m_md5.Update(b, 8);
    return pObject;
}

CObjectPtr CObjectHasher::TraverseString(CObject* pObject) {
    Token("str");
    const CString& s = pObject->GetStringValue();
    Bytes(s.GetData(), static_cast<size_t>(s.GetLength()));
    return pObject;
}

CObjectPtr CObjectHasher::TraverseName(CObject* pObject) {
    Token("name");
    const char* sz = pObject->GetName();
    // A null name hashes like an empty one.
    Bytes(sz, sz != nullptr ? std::strlen(sz) : 0);
    return pObject;
}

CObjectPtr CObjectHasher::TraverseDictionary(CObject* pObject) {
    Token("dict");
    unsigned char n[4];
    // The count must precede the entries in the stream, hence a first pass with the same
    // enumeration.
    int nCount = 0;
    for (int i = pObject->GetBegin(); i != pObject->GetEnd(); i = pObject->GetNext(i))
        ++nCount;
    LittleEndian(n, static_cast<uint64_t>(nCount), 4);
    m_md5.Update(n, 4);
    for (int i = pObject->GetBegin(); i != pObject->GetEnd(); i = pObject->GetNext(i)) {
        const char* szKey = pObject->GetKey(i);
        Bytes(szKey, szKey != nullptr ? std::strlen(szKey) : 0);
        CObjectPtr pValue = pObject->GetValue(i);
        TraverseEntry(szKey, pValue);
    }
    return pObject;
}

CObjectPtr CObjectHasher::TraverseArray(CObject* pObject) {
    Token("arr");
    // The count marks where a nested array ends: without it [[1] 2] and [[1 2]] would give the
    // same bytes.
    const int nSize = pObject->GetSize();
    unsigned char n[4];
    LittleEndian(n, static_cast<uint64_t>(nSize), 4);
    m_md5.Update(n, 4);
    for (int i = 0; i < nSize; ++i) {
        CObjectPtr pElement = (*pObject)[i];
        TraverseElement(i, pElement);
    }
    return pObject;
}

// References to two objects with equal content still differ here, because only the number counts.
CObjectPtr CObjectHasher::TraverseIndirectObject(CObject* pObject) {
    Token("ind");
    unsigned char b[4];
    LittleEndian(b, static_cast<uint64_t>(static_cast<uint32_t>(pObject->GetObjNumber())), 4);
    m_md5.Update(b, 4);
    return pObject;
}

} // namespace PDF
