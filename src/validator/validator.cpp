// The validator's run: construction, opening with a compliance, the run and its report.
#include "validator/validator.h"

#include <algorithm>
#include <string>

#include "base/messagecodes.h"
#include "base/text.h"
#include "base/trace.h"
#include "colour/pdfcolorspace.h"
#include "pdf/document/document.h"
#include "pdf/objects/indirect.h"
#include "pdf/objects/streamdata.h"
#include "text/fonts/font.h"
#include "validator/contentvalidator.h"
#include "validator/contextdesc.h"

namespace PDF {


CValidator::CValidator(CDocument* pDocument) : CDocTraverser(pDocument), m_Observer(this) { Reset(); }

CValidator::~CValidator() { m_Observer.Stop(); }

// Compliance code 0 stands for none given. It remains here when there is no file; Open then
// resolves it from the file's claim, and Validate falls back to the file's own code or to PDF 1.4.
void CValidator::Reset() {
    CFileImpl* pFile = m_pDocument != nullptr ? m_pDocument->GetFile() : nullptr;
    m_Compliance.Set(pFile != nullptr ? pFile->GetCompliance().GetCode() : 0);
    m_bConversionHints = false;
    m_pageTypes.clear();
    m_iIssueCategories = m_iSavedIssueCategories = 0;
    m_bStopOnFirstError = m_bValidating = false;
    m_bErrorFound = m_bSavedErrorFound = false;
    m_bReportDetails = m_bReportSummary = m_bEmbeddedFilesInMemory = m_bMarkErrorObjects = false;
    m_bSignaturePresent = false;
    m_iPageNo = 0;
    m_bInStructTree = false;
    m_pContextDesc = nullptr;
    m_iFormDepth = 0;
    m_bConforming = m_bSavedConforming = true;
    m_bRecordFindings = true;
    m_bLimitTracking = true;
}

void CValidator::StartFileEvents() {
    if (m_pDocument != nullptr && m_pDocument->GetFile() != nullptr)
        m_pDocument->GetFile()->AddListener(this);
}

// Returns true only when the document opened and a compliance is known. With code 0 the claim is
// read from the file first. The findings made while opening become the starting point of each
// Validate run.
bool CValidator::Open(IByteStream* pStream, const CTextString& password, TPDFCompliance nCompliance) {
    if (m_pDocument == nullptr || m_pDocument->GetFile() == nullptr)
        return false;
    // Code 0 passes this test too, so a file whose claim cannot be read, or is not a PDF/A claim,
    // is treated as based on PDF 1.4.
    bool bPdf14Based = nCompliance <= 0x16FF;
    if (nCompliance == 0 && pStream != nullptr) {
        // The compliance the file claims, read by a document that reports nothing.
        CDocument probe(static_cast<BSE::IErrorContext*>(nullptr));
        if (probe.Open(pStream, password, false)) {
            const CCompliance* pClaimed = probe.GetCompliance();
            nCompliance = pClaimed != nullptr && pClaimed->IsPDFA() ? pClaimed->GetCode() : 0;
            bPdf14Based = nCompliance <= 0x16FF;
            probe.Close();
        }
        // The probe has read from this same stream, so it must go back to its start before the
        // real document opens it.
        pStream->Reset();
    }
    CFileImpl* pFile = m_pDocument->GetFile();
    pFile->SetCompliance(nCompliance, m_bConversionHints);
    m_pOutputIntentProfile = CObjectPtr();
    m_iIssueCategories = m_iSavedIssueCategories = 0;
    m_Compliance.Set(nCompliance);
    m_bStopOnFirstError = m_bValidating = false;
    m_bConforming = m_bSavedConforming = true;
    m_bErrorFound = m_bSavedErrorFound = false;
    m_bObjectFlagsTaken = false;
    m_pDocument->SetPdf14Based(bPdf14Based);
    if (m_Compliance.IsPDFA())
        StartFileEvents();
    if (BSE::CErrorHandler* pHandler = BSE::GetErrorHandler(this)) {
        pHandler->SetLastCode(0);
        pHandler->SetReportedCodes(0);
    }
    m_Observer.Start();
    bool bOpened;
    {
        CStaticContextDescription desc(&m_pContextDesc, "file");
        BSE::CDynamicContextGuard guard(this);
        bOpened = m_pDocument->Open(pStream, password, false);
        // Validate restores these three values, so an error found while opening counts in every
        // run, while the findings of one run do not carry over into the next. They are taken
        // before the missing compliance is reported below, which is therefore not part of them.
        m_bSavedConforming = m_bConforming;
        m_bSavedErrorFound = m_bErrorFound;
        m_iSavedIssueCategories = m_iIssueCategories;
        if (bOpened && nCompliance == 0) {
            BSE::ReportError(this, new BSE::CError(MSG::kInvalidComplianceSpecified));
            bOpened = false;
        }
    }
    m_Observer.Stop();
    return bOpened && nCompliance != 0;
}

// True means that the run reached its end, not that the file conforms: that is kept in
// m_bConforming and the issue categories. False comes from a missing file, a step of the walk that
// returned false, or an exception caught below.
bool CValidator::Validate() {
    m_pOutputIntentProfile = CObjectPtr();
    m_iIssueCategories = m_iSavedIssueCategories;
    m_bConforming = m_bSavedConforming;
    m_bErrorFound = m_bSavedErrorFound;
    m_bValidating = m_bSignaturePresent = m_bAnyPageText = false;
    m_iVisualChange = 0;
    m_bStructTreeUsable = false;
    m_iStructureFlags = 0;
    m_bAppearanceUnfixable = m_bGStateNestingExceeded = m_bContentReadShort = false;
    m_bLimitTracking = true;
    m_bInStructTree = false;
    m_InconsistentColorants.clear();
    m_FileSpecObjects.clear();
    m_actionsOnPath.clear();
    m_iActionDepth = m_iOutlineDepth = 0;
    m_pCurrentAnnotation = nullptr;
    m_StructTypeCache.clear();
    m_StructTypes.clear();
    m_StructElemTasks.clear();
    m_ElementReferences.clear();
    m_pOutputIntentProfile = nullptr;
    m_pOutputIntentColorSpace = nullptr;
    // The checked flag sits in the colour spaces themselves, so it is taken back through this list
    // before the list is cleared. Otherwise this run would meet them as already checked.
    for (CColorSpace* pSpace : m_CheckedColorSpaces)
        pSpace->SetChecked(false);
    m_CheckedColorSpaces.clear();
    if (m_pDocument == nullptr || m_pDocument->GetFile() == nullptr)
        return false;
    CFileImpl* pFile = m_pDocument->GetFile();
    if (m_Compliance.GetCode() == 0) {
        const TPDFCompliance nClaimed = pFile->GetCompliance().GetCode();
        m_Compliance.Set(nClaimed != 0 ? nClaimed : kCompliancePDF14);
    }
    const int nObjects = pFile->GetMainTable().GetSize();
    ForgetCachedState();
    // Font objects of an earlier run stay in the document's cache; this run makes its own.
    m_EarlierFonts.clear();
    m_pDocument->ForEachCachedFont([this](CFont* pFont) { m_EarlierFonts.insert(pFont); });
    ForgetProgramFacts();
    m_RecentFonts.clear();
    m_ReleasedObjects.clear();
    m_ReleasedReads.clear();
    m_bObjectFlagsTaken = false;
    if (m_Compliance.IsPDFA()) {
        if (m_ObjectFlags.size() < static_cast<size_t>(std::max(nObjects, 0)))
            m_ObjectFlags.resize(static_cast<size_t>(nObjects));
        StartFileEvents();
    }
    m_Observer.Start();
    const bool bSavedValidating = m_bValidating;
    m_bValidating = true;
    m_bStopRequested = false;
    bool bResult = true;
    {
        BSE::CDynamicContextGuard guard(this);
        try {
            CObjectPtr pTrailer = pFile->GetTrailer();
            // The comma operator puts a checkpoint between the steps and drops its result. The &&
            // ends the walk at the first step that returns false, so when OnEncrypt refuses,
            // neither the Info dictionary nor the catalogue is visited.
            const bool bWalked = OnFile(pFile) && (OnCheckpoint(), OnEncrypt(pTrailer["Encrypt"])) &&
                                 (OnCheckpoint(), OnInfo(pTrailer["Info"])) && (OnCheckpoint(), OnCatalog(pTrailer["Root"]));
            if (!bWalked) {
                // An early end: no summary, and the handler gets its observer and threshold
                // back; the findings made so far are reported, so that a rejected file names
                // at least one.
                ReportStopUnlessRejected();
                // The return below bypasses the clean-up after the try block, so the flag, the
                // observer and the page number are set back here as well.
                m_bValidating = bSavedValidating;
                m_Observer.Stop();
                m_iPageNo = 0;
                ReportRecordedFindings();
                return false;
            }
            if (m_Compliance.IsPDFA()) {
                for (int n = 1; n < nObjects; ++n) {
                    OnCheckpoint();
                    if (GetObjectFlags(n) & 0x800)
                        continue;
                    const CXRefEntry& e = pFile->GetMainTable().GetEntry(n);
                    // An object inside an object stream has generation 0 by the PDF standard, so
                    // m_nSecond is taken as the generation for type 1 entries only.
                    CObjectPtr pObject = pFile->GetObject(n, e.m_nType == 1 ? e.m_nSecond : 0);
                    if (pObject.IsNull())
                        continue;
                    CObjectScope scope(this, pObject.Get());
                    if (pObject->IsStream() && XObjectKind(pObject) == 2) {
                        // An image that nothing drawn reaches (a resource no content uses) has
                        // its data read as a drawn one's, so that the copy knows the damage it
                        // drops such an image for; one without a valid size is not decoded.
                        CImageContextDescription desc(&m_pContextDesc, pObject.Get(), 0);
                        CheckImageData(pObject, false);
                    } else if (pObject->IsStream()) {
                        BSE::CObjectPtr<IByteStream> pData(GetDecodedStream(pObject.Get()));
                        if (pData && pData->IsValid()) {
                            unsigned char buffer[4096];
                            // The bytes are thrown away; the stream is read to its end so that its
                            // decoding is exercised. A short read ends the loop: 10000 bytes come
                            // as 4096, 4096 and 1808, and 8192 bytes need a third read that
                            // returns 0.
                            while (pData->Read(buffer, sizeof buffer) == sizeof buffer) {
                            }
                        }
                    }
                    // Values are released one by one, so that this pass does not end up holding
                    // every object of a large file in memory.
                    pObject->Unload();
                }
                if (m_Compliance.GetLevel() == 3 && !(m_iStructureFlags & 0x4) && m_bConversionHints)
                    BSE::ReportError(this, NewIssue(MSG::kFileDoesNotContainMarkedContent, 0x20000));
            }
            CheckUnassociatedFileSpecs();
            CheckDocumentFonts();
            OnCheckpoint();
        } catch (BSE::CContextError* pError) {
            // The exception ends here and the code after the block still runs. Unlike a walk that
            // returned false, a run ended by an exception therefore gets its summary.
            BSE::ReportError(this, pError);
            bResult = false;
        } catch (...) {
            BSE::ReportError(this, new BSE::CError(MSG::kAnalysisHasBeenStopped));
            bResult = false;
        }
        if (!bResult)
            ReportStopUnlessRejected();
    }
    m_bValidating = bSavedValidating;
    m_bStopRequested = false;
    m_RecentFonts.clear();
    OnEndValidation();
    m_Observer.Stop();
    m_iPageNo = 0;
    // std::unique removes only equal neighbours, so the list has to be sorted first.
    std::sort(m_InconsistentColorants.begin(), m_InconsistentColorants.end());
    m_InconsistentColorants.erase(std::unique(m_InconsistentColorants.begin(), m_InconsistentColorants.end()),
                                  m_InconsistentColorants.end());
    ReportRecordedFindings();
    if (m_bReportSummary) {
        const uint32_t nSummary = GetSummaryCategories();
        // Each bit selects the message whose code lies that far above the first one, so the 19
        // codes must stay consecutive and in bit order. With 0x81, bits 0 and 7 report the first
        // message and the one seven codes after it.
        for (uint32_t bit = 0; bit <= 18; ++bit)
            if (nSummary & (1u << bit))
                Report(MSG::kFileFormatHeaderTrailerObjectsXref + bit);
    }
    return bResult;
}

void CValidator::ReportStopUnlessRejected() {
    // A run that ends before its end does not find the file conforming; when nothing it found
    // rejects the file (what ended it was no finding of the file), the stop is the finding.
    if (m_bConforming)
        BSE::ReportError(this, new BSE::CError(MSG::kAnalysisHasBeenStopped));
}

void CValidator::ReportRecordedFindings() {
    if (!m_bReportDetails)
        return;
    m_Observer.Sort(CErrorRecorder::eByArrival);
    for (int i = 0; i < m_Observer.GetRecordCount(); ++i) {
        const CErrorRecord* r = m_Observer.GetRecord(i);
        // The message texts are UTF-16, as the catalogue's "%s" takes them.
        static const unsigned short kNone[] = {0};
        Report(MSG::k0x, r->m_szFile != nullptr ? r->m_szFile : kNone, r->m_nPage, r->m_nObject, r->m_nCode,
               r->m_szMessage != nullptr ? r->m_szMessage : kNone, r->m_nCount);
    }
}

// Called at the start of a run, so that data attached to objects, fonts known by number and colour
// space marks from an earlier run are not taken for results of this one.
void CValidator::ForgetCachedState() {
    CFileImpl* pFile = m_pDocument->GetFile();
    CXRefTable& table = pFile->GetMainTable();
    // Only objects the file holds can carry user data; nothing is loaded for this.
    for (int n = 0, nCount = table.GetSize(); n < nCount; ++n)
        if (CIndirectObject* pObject = table.GetHeldObject(n))
            pObject->SetUserData(nullptr);
    m_pDocument->ForgetFontsByNumber();
    m_pDocument->ClearColorSpaceMarks();
}

int CValidator::CountTopLevelFonts() const {
    int n = 0;
    m_pDocument->ForEachCachedFont([&n](CFont* pFont) {
        // A CID font is the descendant of a composite font and not used on its own, so a composite
        // font and its descendant count as one.
        if (dynamic_cast<CCIDFont*>(pFont) == nullptr)
            ++n;
    });
    return n;
}

uint32_t CValidator::GetSummaryCategories() const {
    // Bits 0 to 18 have a summary message of their own. Bits 19 and 20 have none and are folded
    // into bits 7 and 1: 0x80001 becomes 0x81, and 0x100000 becomes 0x2.
    uint32_t n = m_iIssueCategories & 0x7FFFF;
    if (m_iIssueCategories & 0x80000)
        n |= 0x80;
    if (m_iIssueCategories & 0x100000)
        n |= 0x2;
    return n;
}

CContentParser* CValidator::CreateContentParser(IByteStream* pStream, const BSE::CRect& box, int nRotation) {
    return new CContentValidator(this, pStream, box, nRotation);
}

} // namespace PDF
