// The q/Q checker and its repair of a page's contents.
#include "pdf/content/contentcheckers.h"

#include <cstring>
#include <memory>
#include <string>

#include "pdf/document/document.h"
#include "pdf/objects/array.h"
#include "pdf/objects/pdffile.h"
#include "streams/memorystream.h"

namespace PDF {

namespace {

// A new unfiltered content stream of the text repeated n times, written out at once; null when
// the file cannot make it.
CObjectPtr RepeatedStream(CDocument* pDocument, const char* szText, int64_t n) {
    CFile* pFile = pDocument->GetFile();
    if (pFile == nullptr || n <= 0)
        return CObjectPtr();
    CObjectPtr pStream = pFile->CreateIndirectObject(0, 0, 3);
    if (pStream.IsNull())
        return pStream;
    const size_t len = std::strlen(szText);
    // Room for the whole text plus 16 spare bytes: "q\n" three times takes 6 of 22.
    BSE::CObjectPtr<BSE::CMemoryStream> pData(new BSE::CMemoryStream(0, static_cast<size_t>(n) * len + 16));
    for (int64_t i = 0; i < n; ++i)
        pData->Write(reinterpret_cast<const unsigned char*>(szText), len);
    // Back to the start, so that Encode reads the text just written and not the end of it.
    pData->Reset();
    if (!pStream->Encode(pData.Get(), nullptr, nullptr))
        return CObjectPtr();
    pStream->Flush(true);
    return pStream;
}

} // namespace

CContentqQChecker::CContentqQChecker(CDocument* pDocument, IByteStream* pStream, const BSE::CRect& box,
                                     int nRotation)
    : CContentParser(pDocument, pStream, box, nRotation) {
    SetIgnoreOptionalContent(true);
}

void CContentqQChecker::RestoreGraphicsState() {
    // The count is read before the base call takes a save away. Afterwards, the Q that closes the
    // last open save would look unmatched; in "q Q Q" only the last one counts.
    if (GetOpenSaves() == 0)
        ++m_nMissing;
    CContentParser::RestoreGraphicsState();  // reports the underflow, keeps the text-object status
}

void CContentqQChecker::SetStrokeColorSpace(const char* szName) {
    CContentParser::SetStrokeColorSpace(szName);
    // DeviceGray is the initial colour space and selecting it brings back black, so at the top
    // level it leaves the state as it was. A null name counts as a change.
    if (szName == nullptr || std::strcmp(szName, "DeviceGray") != 0)
        Top();
}

void CContentqQChecker::SetFillColorSpace(const char* szName) {
    CContentParser::SetFillColorSpace(szName);
    if (szName == nullptr || std::strcmp(szName, "DeviceGray") != 0)
        Top();
}

void CContentqQChecker::Color(const DOC::CColorValue& color, const char* szPattern) {
    // Black means one component of 0 and no pattern, which is the initial colour. Three zeros in
    // RGB look the same but count as a change, since the colour space differs.
    const bool bBlack = (szPattern == nullptr || *szPattern == 0) && color.m_nCount == 1 && color.m_aComponents[0] == 0.0;
    if (!bBlack)
        Top();
}

bool CContentqQChecker::CheckPage(CDocument* pDocument, CPage& page, bool& bChanged) {
    bChanged = false;
    if (pDocument == nullptr || page.IsNull())
        return true;
    BSE::CObjectPtr<IByteStream> pContents = page.GetContents();
    int64_t nMissing = 0;
    int nOpen = 0;
    if (!pContents.IsNull()) {
        std::unique_ptr<CContentqQChecker> pChecker(
            new CContentqQChecker(pDocument, pContents.Get(), BSE::CRect(0, 0, 0, 0), 0));
        CObjectPtr pResources = page.GetResourcesDict();
        CParserContext context(pDocument, pResources.Get());
        pChecker->Parse(&context, false);
        bChanged = pChecker->IsChanged();
        nMissing = pChecker->GetMissingSaves();
        nOpen = pChecker->GetOpenSaves();
    }
    if (nMissing == 0 && nOpen == 0)
        return true;

    // From here the entry is brought into array form, so that streams can go before and after the
    // content: a missing entry becomes an empty array, a single stream an array holding it.
    CObject* pPage = page.GetObject();
    CObjectPtr pEntry = page.GetContentsEntry();
    CObjectPtr pArray;
    if (pEntry.IsNull()) {
        pArray = CObjectPtr(new CArrayObject());
        pPage->AddEntry("Contents", pArray);
    } else if (!pEntry->IsArray()) {
        pArray = CObjectPtr(new CArrayObject());
        pArray->Add(pEntry);
        pPage->AddEntry("Contents", pArray);
    } else {
        pArray = pEntry;
        // This array is changed in place, without an AddEntry on the page, so the page is marked
        // as changed here, and the array too when it is an object of its own.
        pPage->SetDirty(true);
        if (pArray->IsIndirect())
            pArray->SetDirty(true);
    }
    // For content "Q q q", nMissing is 1 and nOpen is 2: one "q" goes before it and two "Q" after
    // it, which gives "q Q q q Q Q".
    if (nMissing > 0) {
        CObjectPtr pSaves = RepeatedStream(pDocument, "q\n", nMissing);
        if (!pSaves.IsNull()) {
            // Insert opens a slot at the front and SetAt fills it, so the saves run before all
            // existing content.
            pArray->Insert(0);
            pArray->SetAt(0, pSaves);
        }
    }
    if (nOpen > 0) {
        CObjectPtr pRestores = RepeatedStream(pDocument, "Q\n", nOpen);
        if (!pRestores.IsNull())
            pArray->Add(pRestores);
    }
    page.SetObject(CObjectPtr(pPage));  // the contents changed: drop the page's kept stream
    return true;
}

} // namespace PDF
