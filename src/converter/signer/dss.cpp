/*
 * Serves three arrays of certificates and revocation data to a signature handler through plain
 * function pointers. The constructor binds each pointer to a template instance whose index picks
 * one view, and the instance forwards to the static Count, Get or Add. These call Load first, so a
 * document is read at the first use of a view and just once. Added items go into the merged list
 * that the handler sees and also into a separate list of new ones.
 */
#include "converter/signer/dss.h"

#include "pdf/document/document.h"
#include "pdf/objects/streamdata.h"
#include "streams/memorystream.h"

namespace PDF {

namespace {

// The cast is valid because the constructor stores the CDSS pointer itself in pContext. A null
// context yields a null view, which Count, Get and Add answer with 0.
CDSS::CArraySource* DssView(void* pContext, int n) {
    return pContext == nullptr ? nullptr : &static_cast<CDSS*>(pContext)->GetView(n);
}

template <int N> int DssCount(void* pContext) { return CDSS::Count(DssView(pContext, N)); }
template <int N> int64_t DssGet(void* pContext, int nIndex, unsigned char* pBuffer, int64_t nSize) {
    return CDSS::Get(DssView(pContext, N), nIndex, pBuffer, nSize);
}
template <int N> int DssAdd(void* pContext, const unsigned char* pData, int64_t nSize) {
    return CDSS::Add(DssView(pContext, N), pData, nSize);
}

} // namespace

CDSS::CDSS(CDocument* pDocument, bool bAllowAdding) : TPdfDocumentSecurityStore() {
    static const char* const kKeys[3] = {"Certs", "OCSPs", "CRLs"};
    for (int i = 0; i < 3; ++i) {
        m_views[i].m_pDocument = pDocument;
        m_views[i].m_szKey = kKeys[i];
    }
    pfCertCount = &DssCount<0>;
    pfCertGet = &DssGet<0>;
    // A null pointer is how the handler learns that adding is not allowed, so it has to be tested
    // before the call.
    pfCertAdd = bAllowAdding ? &DssAdd<0> : nullptr;
    pfOCSPCount = &DssCount<1>;
    pfOCSPGet = &DssGet<1>;
    pfOCSPAdd = bAllowAdding ? &DssAdd<1> : nullptr;
    pfCRLCount = &DssCount<2>;
    pfCRLGet = &DssGet<2>;
    pfCRLAdd = bAllowAdding ? &DssAdd<2> : nullptr;
    pContext = this;
}

void CDSS::Load(CArraySource& view) {
    if (view.m_bLoaded)
        return;
    // Set before reading, so a document without a usable array is not searched again.
    view.m_bLoaded = true;
    if (view.m_pDocument == nullptr || !view.m_pDocument->HasCatalog())
        return;
    CObjectPtr pDSS = view.m_pDocument->GetCatalog()["DSS"];
    CObjectPtr pArray = pDSS.IsNull() ? CObjectPtr() : pDSS[view.m_szKey];
    if (pArray.IsNull() || !pArray->IsArray())
        return;
    const int n = pArray->GetSize();
    std::vector<BSE::CObjectPtr<IByteStream>> loaded;
    loaded.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        CObjectPtr pElement = pArray[i];
        BSE::CObjectPtr<IByteStream> pStream;
        // The items are the decoded data (a certificate stored with /FlateDecode is common).
        if (!pElement.IsNull() && pElement->IsStream())
            pStream = GetDecodedStream(pElement.Get());
        // A negative length means the size is not known in advance. Copying to memory gives Get a
        // size to report.
        if (pStream && pStream->IsValid() && pStream->GetLength() < 0) {
            BSE::CObjectPtr<BSE::CMemoryStream> pCopy(new BSE::CMemoryStream(0, 8192));
            pCopy->CopyFrom(pStream.Get());
            pCopy->Reset();
            pStream = pCopy.Get();
        } else if (pStream && !pStream->IsValid()) {
            pStream = nullptr;
        }
        // An unreadable element is stored as null, not dropped, so indices keep matching the
        // document's array. Get returns 0 for it.
        loaded.push_back(pStream);
    }
    // Entries added before the first load stay behind the document's own.
    loaded.insert(loaded.end(), view.m_entries.begin(), view.m_entries.end());
    view.m_entries.swap(loaded);
}

int CDSS::Count(CArraySource* pView) {
    if (pView == nullptr)
        return 0;
    Load(*pView);
    return static_cast<int>(pView->m_entries.size());
}

int64_t CDSS::Get(CArraySource* pView, int nIndex, unsigned char* pBuffer, int64_t nSize) {
    if (pView == nullptr)
        return 0;
    Load(*pView);
    if (nIndex < 0 || nIndex >= static_cast<int>(pView->m_entries.size()))
        return 0;
    IByteStream* pStream = pView->m_entries[static_cast<size_t>(nIndex)].Get();
    if (BSE::IsNull(pStream) || !pStream->IsValid())
        return 0;
    // Without a buffer the call just reports the size, so a caller can ask first, allocate, and
    // call again.
    if (pBuffer == nullptr || nSize <= 0) {
        const int64_t n = pStream->GetLength();
        return n < 0 ? 0 : n;
    }
    // The stream is shared by repeated calls, so each read has to start from the beginning.
    if (!pStream->Reset())
        return 0;
    return static_cast<int64_t>(pStream->ReadAll(pBuffer, static_cast<size_t>(nSize)));
}

// Copies the caller's bytes, which may be released afterwards. Returns 1 on success and 0 for bad
// arguments; an empty item is accepted.
int CDSS::Add(CArraySource* pView, const unsigned char* pData, int64_t nSize) {
    if (pView == nullptr || nSize < 0 || (pData == nullptr && nSize > 0))
        return 0;
    Load(*pView);
    BSE::CObjectPtr<BSE::CMemoryStream> pCopy(new BSE::CMemoryStream(0, 8192));
    if (nSize > 0)
        pCopy->Write(pData, static_cast<size_t>(nSize));
    pCopy->Reset();
    pView->m_entries.push_back(BSE::CObjectPtr<IByteStream>(pCopy.Get()));
    pView->m_newEntries.push_back(BSE::CObjectPtr<IByteStream>(pCopy.Get()));
    return 1;
}

} // namespace PDF
