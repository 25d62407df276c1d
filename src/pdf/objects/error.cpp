// The error object of the PDF layers and the recorder that collects errors of a handler.
#include "pdf/objects/error.h"

#include <algorithm>
#include <cstdlib>

#include "base/text.h"

namespace PDF {

CError::CError(uint32_t nCode, int nObjNumber) : BSE::CError(nCode) {
    if (nObjNumber != 0)
        Add("Object No.", nObjNumber);
}

namespace {

// Stands in for a missing "File" property, so the file part of a key has a text to compare.
const unsigned short s_nullFile[] = {'(', 'n', 'u', 'l', 'l', ')', 0};

// The key of a record or an arriving error.
struct SKey {
    // The two text pointers are borrowed from a record or from the arriving error; a key frees
    // nothing and must not outlive its source.
    uint32_t m_nCode;
    int m_nPage;
    const unsigned short* m_szMessage;
    const unsigned short* m_szFile;
};

SKey KeyOf(const CErrorRecord* r) {
    return {r->m_nCode, r->m_nPage, r->m_szMessage, r->m_szFile};
}

// Compares code, page, message and file in that order. Sort and the binary search in OnError both
// rely on this one order and must keep using the same function.
int CompareKeys(const SKey& a, const SKey& b) {
    if (a.m_nCode != b.m_nCode)
        return a.m_nCode < b.m_nCode ? -1 : 1;
    if (a.m_nPage != b.m_nPage)
        return a.m_nPage < b.m_nPage ? -1 : 1;
    if (const int d = BSE::StrCmpU16(a.m_szMessage, b.m_szMessage))
        return d;
    return BSE::StrCmpU16(a.m_szFile, b.m_szFile);
}

// The texts come from StrDupU16 and go back with std::free, the record from AllocateOrThrow and
// goes back with BSE::Free; the pairs must not be mixed. Accepts a record whose texts are still
// null.
void FreeRecord(CErrorRecord* r) {
    if (r == nullptr)
        return;
    std::free(r->m_szMessage);
    std::free(r->m_szContextDesc);
    std::free(r->m_szFile);
    BSE::Free(r);
}

// The message of an error in full (the catalogue text with its properties filled in).
unsigned short* CopyMessage(const BSE::IError* pError) {
    static const unsigned short s_empty[] = {0};
    // The first call asks for the size, the second fills the buffer. A size of 0 or a failed
    // second call gives an empty text, not null, so the message can be compared.
    const size_t nSize = pError->GetMessage(nullptr, 0);
    if (nSize == 0)
        return BSE::StrDupU16(s_empty);
    unsigned short* p = static_cast<unsigned short*>(
        BSE::AllocateOrThrow(BSE::MultiplyOrThrow(nSize, sizeof(unsigned short))));
    if (pError->GetMessage(p, nSize) == 0)
        p[0] = 0;
    // The copy gives the message the same kind of allocation as the record's other texts, which
    // FreeRecord expects.
    unsigned short* pCopy = BSE::StrDupU16(p);
    BSE::Free(p);
    return pCopy;
}

// Deletes the error when the scope ends, whatever happens.
class CErrorDeleter {
public:
    explicit CErrorDeleter(BSE::IError* pError) : m_pError(pError) {}
    ~CErrorDeleter() { BSE::DeleteError(m_pError); }
    CErrorDeleter(const CErrorDeleter&) = delete;
    CErrorDeleter& operator=(const CErrorDeleter&) = delete;

private:
    BSE::IError* m_pError;
};

} // namespace

CErrorRecorder::CErrorRecorder(BSE::CErrorHandler* pHandler) : m_pHandler(pHandler) {}

CErrorRecorder::~CErrorRecorder() {
    if (m_bAttached)
        Detach();
    Clear();
}

// The attached test matters: a second SetObserver would return this recorder as its own
// predecessor, and Detach would then put it back.
bool CErrorRecorder::Attach() {
    if (!m_bAttached && m_pHandler != nullptr) {
        m_pPrevious = m_pHandler->SetObserver(this);
        m_bAttached = true;
    }
    return true;
}

// Recorders stacked on one handler must detach in reverse order, since this restores the target
// from before Attach and would cut off one attached later.
void CErrorRecorder::Detach() {
    if (!m_bAttached)
        return;
    m_pHandler->SetObserver(m_pPrevious);
    m_pPrevious = nullptr;
    m_bAttached = false;
}

void CErrorRecorder::Clear() {
    for (CErrorRecord* r : m_records)
        FreeRecord(r);
    m_records.RemoveAll();
}

// The order is not stable for equal keys, which can exist after Append.
void CErrorRecorder::Sort(int nOrder) {
    CErrorRecord** pBegin = m_records.GetData();
    CErrorRecord** pEnd = pBegin + m_records.GetCount();
    if (nOrder == eByArrival) {
        std::sort(pBegin, pEnd,
                  [](const CErrorRecord* a, const CErrorRecord* b) { return a->m_nIndex < b->m_nIndex; });
        m_nOrder = eByArrival;
    } else {
        std::sort(pBegin, pEnd, [](const CErrorRecord* a, const CErrorRecord* b) {
            return CompareKeys(KeyOf(a), KeyOf(b)) < 0;
        });
        m_nOrder = eByKey;
    }
}

// Records with equal keys are not folded here. With 3 records present, moved indexes 0 and 1
// become 3 and 4, so sorting by arrival puts them behind the former ones.
void CErrorRecorder::Append(CErrorRecorder& other) {
    if (&other == this)
        return;
    const int nBase = m_records.GetCount();
    m_records.Reserve(nBase + other.m_records.GetCount());
    for (CErrorRecord* r : other.m_records) {
        r->m_nIndex += nBase;
        m_records.Add(r);
    }
    other.m_records.RemoveAll();
    m_nOrder = eUnsorted;
}

void CErrorRecorder::OnError(BSE::IError* pError) {
    if (pError == nullptr)
        return;
    CErrorDeleter deleter(pError);
    // The binary search needs key order, so the first error after Append or a sort by arrival
    // sorts the records again.
    if (m_nOrder != eByKey)
        Sort(eByKey);

    const auto* pProperties = dynamic_cast<const BSE::CContextError*>(pError);
    const int nObject = pProperties ? static_cast<int>(pProperties->GetIntegerValue("Object No.", 0)) : 0;
    const int nPage = pProperties ? static_cast<int>(pProperties->GetIntegerValue("Page No.", 0)) : 0;
    const unsigned short* szFile = pProperties ? pProperties->GetText("File") : nullptr;
    const unsigned short* szContextDesc = pProperties ? pProperties->GetText("ContextDesc") : nullptr;
    if (szFile == nullptr)
        szFile = s_nullFile;

    unsigned short* szMessage = CopyMessage(pError);
    const SKey key = {pError->GetCode(), nPage, szMessage, szFile};

    // Binary search for the first record not below the key.
    int nLow = 0;
    // With codes 10, 20, 30 and an arriving 25, the middle 20 is below, so low becomes 2; then 30
    // is not below, so high becomes 2 and the insert position is 2.
    int nHigh = m_records.GetCount();
    while (nLow < nHigh) {
        const int nMid = nLow + (nHigh - nLow) / 2;
        if (CompareKeys(KeyOf(m_records[nMid]), key) < 0)
            nLow = nMid + 1;
        else
            nHigh = nMid;
    }
    if (nLow < m_records.GetCount() && CompareKeys(KeyOf(m_records[nLow]), key) == 0) {
        std::free(szMessage);
        CErrorRecord* r = m_records[nLow];
        ++r->m_nCount;
        // The first description that arrives is kept, together with the object number of the same
        // error, so the two belong together.
        if (r->m_szContextDesc == nullptr && szContextDesc != nullptr) {
            r->m_szContextDesc = BSE::StrDupU16(szContextDesc);
            r->m_nObject = nObject;
        }
        return;
    }

    CErrorRecord* r = nullptr;
    try {
        // Room is made before the record exists, so the insertion at the end does not have to grow
        // the array outside the try block.
        m_records.Reserve(m_records.GetCount() + 1);
        r = static_cast<CErrorRecord*>(BSE::AllocateOrThrow(sizeof(CErrorRecord)));
        *r = CErrorRecord{
            m_records.GetCount(), szMessage, pError->GetCode(), nullptr, nPage, nObject, 1, nullptr};
        // The record owns the message from here on; without this the handler below would free it
        // twice.
        szMessage = nullptr;
        if (szContextDesc != nullptr)
            r->m_szContextDesc = BSE::StrDupU16(szContextDesc);
        r->m_szFile = BSE::StrDupU16(szFile);
    } catch (...) {
        std::free(szMessage);
        FreeRecord(r);
        throw;
    }
    // Inserting at the found position keeps the array sorted by key, so m_nOrder stays valid.
    m_records.InsertAt(nLow, r);
}

} // namespace PDF
