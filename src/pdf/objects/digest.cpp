/*
 * Turns each object a traversal visits into tokens and passes them to the current hash through
 * Feed, which the text and integer helpers share. Containers write a tag and a count, then walk
 * their children through the base traverser, which leads back into these hooks.
 * TraverseIndirectObject puts a local MD5 in place of the current hash while it walks an object,
 * then feeds the outer hash the short result. The two comparison functions order the records that
 * hold those results.
 */
#include "pdf/objects/digest.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/format.h"
#include "pdf/objects/generator.h"
#include "pdf/objects/string.h"

namespace PDF {

// The open state is tested before the digests because an unstarted record still has a digest
// field, 0 by default, which would otherwise sort it first.
int CompareDigestRecordsByDigest(const SDigestRecord& a, const SDigestRecord& b) {
    const bool bOpenA = a.m_nState == -1, bOpenB = b.m_nState == -1;
    if (bOpenA || bOpenB)
        return bOpenA == bOpenB ? 0 : (bOpenA ? 1 : -1);
    if (a.m_nDigest == b.m_nDigest)
        return 0;
    return a.m_nDigest < b.m_nDigest ? -1 : 1;
}

int CompareDigestRecordsByNumber(const SDigestRecord& a, const SDigestRecord& b) {
    if (a.m_nObjNumber == b.m_nObjNumber)
        return 0;
    return a.m_nObjNumber < b.m_nObjNumber ? -1 : 1;
}

// All tokens pass through here, so a null hash turns the helpers into no-ops while the hooks can
// still walk the objects.
void CObjectDigestComputer::Feed(const void* pData, size_t nLength) {
    if (m_pHash != nullptr && nLength > 0)
        m_pHash->Update(pData, nLength);
}

void CObjectDigestComputer::FeedText(const char* szText) {
    if (szText != nullptr)
        Feed(szText, std::strlen(szText));
}

// The bytes are split off by shifts, so the digest does not depend on the machine's byte order:
// 258 is fed as 02 01 00 00.
void CObjectDigestComputer::FeedInt32(int32_t nValue) {
    const uint32_t u = static_cast<uint32_t>(nValue);
    const unsigned char a[4] = {static_cast<unsigned char>(u), static_cast<unsigned char>(u >> 8),
                                static_cast<unsigned char>(u >> 16), static_cast<unsigned char>(u >> 24)};
    Feed(a, sizeof a);
}

CObjectPtr CObjectDigestComputer::TraverseNull(CObject* pObject) {
    FeedText("null");
    return pObject;
}

// True is fed as -1, four bytes FF, and false as four zero bytes; a null pointer counts as false.
CObjectPtr CObjectDigestComputer::TraverseBoolean(CObject* pObject) {
    FeedText("bool");
    FeedInt32(pObject != nullptr && pObject->GetBooleanValue() ? -1 : 0);
    return pObject;
}

CObjectPtr CObjectDigestComputer::TraverseInteger(CObject* pObject) {
    FeedText("num");
    char a[32];
    FeedText(FormatDecimal(pObject != nullptr ? pObject->GetIntegerValue() : 0, a, sizeof a, false));
    return pObject;
}

// Shares the tag "num" with integers, so a real and an integer differ in the digest only when
// their formatted texts differ.
CObjectPtr CObjectDigestComputer::TraverseReal(CObject* pObject) {
    FeedText("num");
    char a[100];
    FeedText(BSE::FormatReal(a, sizeof a, pObject != nullptr ? pObject->GetRealValue() : 0.0));
    return pObject;
}

CObjectPtr CObjectDigestComputer::TraverseString(CObject* pObject) {
    FeedText("string");
    if (pObject != nullptr) {
        const CString& s = pObject->GetStringValue();
        Feed(s.GetData(), static_cast<size_t>(s.GetLength()));
    }
    return pObject;
}

CObjectPtr CObjectDigestComputer::TraverseName(CObject* pObject) {
    FeedText("name");
    if (pObject != nullptr)
        FeedText(pObject->GetName());
    return pObject;
}

// Collects the keys first, sorts them, and then walks the values in sorted order. With the keys
// Type, Name and A it feeds "dict", the count 2, then the entries A and Type.
CObjectPtr CObjectDigestComputer::TraverseDictionary(CObject* pObject) {
    if (m_pHash == nullptr || BSE::IsNull(pObject))
        return pObject;
    struct SKey {
        int m_nPos;
        std::string m_key;
    };
    std::vector<SKey> keys;
    const int nEnd = pObject->GetEnd();
    // GetBegin and GetNext pass over holes and null values, so a key with a null value gives the
    // same digest as a missing key.
    for (int nPos = pObject->GetBegin(); nPos != nEnd; nPos = pObject->GetNext(nPos)) {
        const char* szKey = pObject->GetKey(nPos);
        if (szKey == nullptr || std::strcmp(szKey, "Name") == 0)
            continue;
        keys.push_back(SKey{nPos, szKey});
    }
    // std::string compares its bytes as unsigned char.
    std::sort(keys.begin(), keys.end(), [](const SKey& a, const SKey& b) { return a.m_key < b.m_key; });
    FeedText("dict");
    FeedInt32(static_cast<int32_t>(keys.size()));
    for (const SKey& k : keys) {
        FeedText("entry");
        Feed(k.m_key.data(), k.m_key.size());
        // The value is fetched by the position noted before the sort, which spares a second key
        // lookup.
        CObjectPtr pValue = pObject->GetValue(k.m_nPos);
        TraverseEntry(k.m_key.c_str(), pValue.Get());
    }
    return pObject;
}

// The element count goes in before the elements, so nested arrays that hold the same elements in
// different groupings feed different tokens.
CObjectPtr CObjectDigestComputer::TraverseArray(CObject* pObject) {
    if (BSE::IsNull(pObject))
        return pObject;
    const int nSize = pObject->GetSize();
    FeedText("array");
    FeedInt32(nSize);
    for (int i = 0; i < nSize; ++i) {
        CObjectPtr pElement = (*pObject)[i];
        TraverseElement(i, pElement.Get());
    }
    return pObject;
}

CObjectPtr CObjectDigestComputer::TraverseStream(CObject* pObject) {
    FeedText("stream");
    if (!BSE::IsNull(pObject)) {
        BSE::CObjectPtr<IByteStream> pData = pObject->GetStream();
        if (!pData.IsNull() && m_pHash != nullptr) {
            // A block size of 0 would make the first read return nothing and end the loop at once;
            // one above 1 MiB would cost too large a buffer. Both give way to the default.
            size_t nBlock = pData->GetBlockSize();
            if (nBlock == 0 || nBlock > (1u << 20))
                nBlock = BSE::kDefaultBlockSize;
            std::vector<unsigned char> buffer(nBlock);
            for (;;) {
                const size_t n = pData->Read(buffer.data(), buffer.size());
                if (n == 0)
                    break;
                Feed(buffer.data(), n);
            }
        }
    }
    FeedText("endstream");
    return pObject;
}

CObjectPtr CObjectDigestComputer::TraverseIndirectObject(CObject* pObject) {
    if (BSE::IsNull(pObject))
        return pObject;
    const int32_t nNumber = pObject->GetObjNumber();
    SDigestRecord* pRecord = GetDigestRecord(nNumber);
    if (pRecord == nullptr)
        return pObject;
    if (pRecord->m_nState == -1) {
        // Marked before the walk: a cycle that comes back to this number skips the block and feeds
        // the digest field as it stands, instead of recursing without end.
        pRecord->m_nState = nNumber;
        BSE::CHashFunction* pKept = m_pHash;
        BSE::CHashMD5 md5;
        md5.Init();
        // Nested objects save and restore this pointer in turn, so each level feeds its own MD5.
        // The record is therefore filled even when no outer hash is set.
        m_pHash = &md5;
        CObjectPtr pValue = pObject->GetValueObject();
        Traverse(pValue.Get());
        if (pObject->IsStream()) {
            CObjectPtr pStream = pObject->GetStreamObject();
            Traverse(pStream.Get());
        }
        unsigned char digest[16];
        md5.Final(digest);
        m_pHash = pKept;
        // The subclass's table may have moved while the object was walked.
        pRecord = GetDigestRecord(nNumber);
        if (pRecord != nullptr)
            pRecord->m_nDigest = static_cast<uint32_t>(digest[0]) | static_cast<uint32_t>(digest[1]) << 8 |
                                 static_cast<uint32_t>(digest[2]) << 16 | static_cast<uint32_t>(digest[3]) << 24;
        // The local reference to the value is given up before Unload, so that it does not keep the
        // value alive.
        pValue = nullptr;
        pObject->Unload();
        if (pRecord == nullptr)
            return pObject;
    }
    FeedText("obj");
    FeedInt32(static_cast<int32_t>(pRecord->m_nDigest));
    return pObject;
}

} // namespace PDF
