// Reporting of findings: issue categories, the validator's error observer, the context the
// validator adds to each finding, per-object flags and the file-event hooks.
#include <cstring>

#include "base/messagecodes.h"
#include "base/trace.h"
#include "validator/validator.h"

namespace PDF {

namespace {

// Turns errors raised during a validation into verdict flags, a mask of issue categories and
// recorded findings. Start attaches the observer and lowers the handler's threshold far enough for
// the verdict. OnError then updates the validator's flags and either records or deletes the error.
// A stop on the first error is only requested there, and OnCheckpoint throws it later. The
// validator's hooks add object number, page and context text to findings, and keep per-object flag
// bits that stream errors and object loading both write.
constexpr uint32_t kStopCode = MSG::kAnalysisHasBeenStopped;

// Drops the top bit, so codes that differ only in that bit share a facility: 0x0342C884 and
// 0x8342052E both give 0x342.
uint32_t Facility(uint32_t nCode) { return (nCode >> 16) & 0x7FFF; }

struct SLevel {
    uint32_t m_nThreshold;
    uint32_t m_nMask;
};
// Indexed by level. The threshold goes to the handler, the mask decides in OnError what is
// recorded. 0x00418309 has bit 0x8000 but not the top bit, so level 2 records it and level 1 does
// not; level 0 records nothing.
constexpr SLevel kLevels[4] = {{0xF0000000u, 0}, {0x80000000u, 0x80000000u}, {0x8000u, 0x80008000u}, {0, 0xFFFFFFFFu}};

// Inverse of the threshold column of kLevels, so both must change together. An unlisted threshold
// is traced and becomes level 1.
int LevelOfThreshold(uint32_t nThreshold) {
    switch (nThreshold) {
    case 0: return 3;
    case 0x8000: return 2;
    case 0x80000000u: return 1;
    case 0xF0000000u: return 0;
    default: BSE_TRACE("I", "BSE Reporting", "ERROR."); return 1;
    }
}

constexpr uint32_t kHexEndMissing = MSG::kMissingEndOfDataMarkerInASCIIHex;

} // namespace

bool IsStreamDataError(uint32_t c) {
    if (Facility(c) == 0xA11)
        return true;
    // The range tests here and below rely on the numeric order of the message codes: a code placed
    // between the two ends joins the group.
    if ((c >= MSG::kInvalidCharacterInASCIIHexData && c <= MSG::kMissingEndOfDataMarkerInASCII85) || c == MSG::kInvalidCodeInLZWData || c == MSG::kLZWCodeTableOverflow)
        return true;
    if ((c >= MSG::kNumberOfColorChannelsInThe && c <= MSG::kJPEG2000EnumeratedColourSpace19CIEJab) || c == MSG::kAllColorChannelsInJPEG2000Data || c == MSG::kErrorInJPEG2000Data_0041861B || c == MSG::kJPEG2000DataContainsInvalidOpacityChannels ||
        c == MSG::kErrorInJPEG2000Data_8041061B || c == MSG::kAbbreviationNotAllowedOutsideOfInline)
        return true;
    return false;
}

CStreamDataErrorProbe::CStreamDataErrorProbe(BSE::CErrorHandler* pHandler, bool bCodecErrors)
    : m_pHandler(pHandler), m_bCodecErrors(bCodecErrors) {
    // The earlier observer is kept both to forward foreign errors to it and to put it back at the
    // end.
    if (m_pHandler != nullptr)
        m_pPrevious = m_pHandler->SetObserver(this);
}

// Probes on one handler must end in reverse order of creation, or an outer probe's end would
// remove an inner one still in use.
CStreamDataErrorProbe::~CStreamDataErrorProbe() {
    if (m_pHandler != nullptr)
        m_pHandler->SetObserver(m_pPrevious);
}

// Takes over the error: stream data errors are noted and deleted here, others are passed on.
void CStreamDataErrorProbe::Notify(BSE::IError* pError) {
    if (pError == nullptr)
        return;
    const uint32_t nCode = pError->GetCode();
    // Decoder failures count only when the creator of the probe asked for them; otherwise they are
    // forwarded like foreign errors.
    const bool bCodecError = m_bCodecErrors && (nCode == MSG::kInvalidCodeInCCITTFaxData || nCode == MSG::kErrorInJBIG2Data ||
                                                nCode == MSG::kErrorInJPEGData || nCode == MSG::kErrorInJPEG2000Data_80300033 ||
                                                nCode == MSG::kUnexpectedEndOfStreamOrInvalid);
    if (!IsStreamDataError(nCode) && !bCodecError) {
        // Without an earlier observer the handler decides. When it returns false the error has no
        // taker and is deleted here.
        if (m_pPrevious != nullptr)
            m_pPrevious->Notify(pError);
        else if (!m_pHandler->OnHandleError(pError))
            BSE::DeleteError(pError);
        return;
    }
    m_bSeen = true;
    // The hook may look at the error only during this call, since it is deleted straight
    // afterwards.
    OnStreamDataError(pError);
    BSE::DeleteError(pError);
}

// Returns the pointer it was given, so calls can be chained. An error without context entries
// comes back unchanged.
BSE::IError* SetIssueCategory(BSE::IError* pError, uint32_t nCategory) {
    if (auto* p = dynamic_cast<BSE::CContextError*>(pError)) {
        const int i = p->Find("PdfIssueCat");
        // The old entry is taken out first, so a second call replaces the category and does not
        // add another. The index serves only as a test for presence.
        if (i >= 0)
            delete p->Remove("PdfIssueCat");
        p->Add("PdfIssueCat", static_cast<int>(nCategory));
    }
    return pError;
}

// 0 stands for no category, whether the entry is missing or the error cannot hold one. OnError
// relies on this to choose a default.
uint32_t GetIssueCategory(const BSE::IError* pError) {
    auto* p = dynamic_cast<const BSE::CContextError*>(pError);
    return p != nullptr ? static_cast<uint32_t>(p->GetIntegerValue("PdfIssueCat", 0)) : 0;
}

void SetContextDesc(BSE::IError* pError, const unsigned short* szText) {
    if (auto* p = dynamic_cast<BSE::CContextError*>(pError))
        p->Add("ContextDesc", szText);
}

CDescText GetContextDesc(const BSE::IError* pError) {
    auto* p = dynamic_cast<const BSE::CContextError*>(pError);
    const unsigned short* sz = p != nullptr ? p->GetText("ContextDesc") : nullptr;
    return sz != nullptr ? CDescText(sz) : CDescText("(null)");
}

// The first matching group wins, so the order of the tests matters. The result is a single bit
// that OnError merges into a mask, or 0 for no category.
uint32_t GetDefaultIssueCategory(uint32_t c) {
    static const uint32_t kFormat[] = {MSG::kXrefFieldsMustBeSeparatedBy, MSG::kFileIsCorruptAndNeedsTo, MSG::kOffsetInTheXrefTableIsNotCorrect_00418309, MSG::kHexadecimalStringContainsAnOddNumber, MSG::kThereIsDataAfterTheEOF, MSG::kFileContainsCrossReferenceStreams,
                                       MSG::kFileHeaderWasNotFound, MSG::kEndOfFileMarkerWasNot, MSG::kStartxrefKeywordOrTheXrefPosition, MSG::kXrefKeywordWasNotFoundOrTheXrefTableIsMalformed_8041010B, MSG::kFileTrailerDictionaryIsMissingOr, MSG::kRootObjectWasNotFound,
                                       MSG::kImagesSampleStreamsComputedLengthIs, MSG::kFormXobjectContainsItself};
    static const uint32_t kEncrypted[] = {MSG::kAuthenticationFailedDueToAWrong, MSG::kFileUsesASecurityAlgorithmThat, MSG::kInvalidOrInconsistentEncryptionParametersSpecified, MSG::kCryptographicFilterOfAnUnencryptedWrapper};
    static const uint32_t kMetadata[] = {MSG::kXMPPropertyIsNotDefined, MSG::kInvalidEncodingOfXMPPacketExpected_0341852F, MSG::kXMPDataIsInvalidAndCannot, MSG::kWrongValueTypeExpectedType_0342C884, MSG::kMissingRequiredFieldInValueType_0342C889, MSG::kRequiredXMPPropertyIsMissing,
                                         MSG::kXMPPropertyHasTheInvalidValueRequiredIs_8341052E, MSG::kRequiredXMPPropertyForTheDocument, MSG::kXMPPropertyIsNotSynchronizedWithTheDocumentInformationEntry_8341053E, MSG::kXMPPropertyHasTheInvalidValueRequiredIs_8342052E, MSG::kXMPPropertyIsNotSynchronizedWithTheDocumentInformationEntry_8342053E};
    for (uint32_t n : kFormat)
        if (c == n)
            return 0x1;
    if ((c >= MSG::kSeparatorInAXrefSubsectionHeader && c <= MSG::kSeparatorAfterAnEndobjMustBe) || (c >= MSG::kObjectNumberIsMissing && c <= MSG::kObjKeywordIsMissing) ||
        (c >= MSG::kLengthKeyOfTheStreamObject && c <= MSG::kEndobjKeywordIsMissing))
        return 0x1;
    for (uint32_t n : kEncrypted)
        if (c == n)
            return 0x4;
    if (c == MSG::kContentOfTheStreamMustNot)
        return 0x80;
    if (c == MSG::kEmbeddedFontIsCorruptAndNeedsToBeRepaired_0341852A)
        return 0x100;
    for (uint32_t n : kMetadata)
        if (c == n)
            return 0x10000;
    if (Facility(c) == 0xA08 || Facility(c) == 0xA09)
        return 0x10000;
    // These codes speak of the run as a whole, so they add no bit to the mask.
    if (c == kStopCode || c == MSG::kInvalidComplianceSpecified || c == MSG::kDocumentDoesNotConformToThe)
        return 0;
    return 0x2;
}

// Moves 0 to 3 and 2 to 1, and leaves 1 and 3 alone, so repeated calls after the first change
// nothing.
void UpdateUpgradeState(int& nState) {
    if (nState == 0)
        nState = 3;
    else if (nState == 2)
        nState = 1;
}

// Observer --------------------------------------------------------------------------------------

CValidatorErrorObserver::CValidatorErrorObserver(CValidator* pValidator)
    : CErrorRecorder(BSE::GetErrorHandler(static_cast<BSE::IErrorContext*>(pValidator))), m_pValidator(pValidator) {}

CValidatorErrorObserver::~CValidatorErrorObserver() { Stop(); }

// May be called again for another run: the level and mask are worked out anew, but the observer is
// attached once.
void CValidatorErrorObserver::Start() {
    if (m_pHandler == nullptr)
        m_pHandler = BSE::GetErrorHandler(static_cast<BSE::IErrorContext*>(m_pValidator));
    if (m_pHandler == nullptr)
        return;
    if (!m_bAttached) {
        Attach();
        // Must be read before the threshold is changed below, and only on attaching; a later Start
        // would otherwise save this observer's own threshold as the earlier one.
        m_nPreviousLevel = LevelOfThreshold(m_pHandler->GetThreshold());
    }
    m_bPDFA = m_pValidator->GetComplianceOfRun().IsPDFA();
    // -1 means no override. The default is level 2 for PDF/A and 1 otherwise.
    m_nLevel = m_nLevelOverride != -1 ? m_nLevelOverride : m_bPDFA ? 2 : 1;
    if (m_nLevel < 0 || m_nLevel > 3)
        m_nLevel = 1;
    m_nCodeMask = kLevels[m_nLevel].m_nMask;
    // The verdict may need more errors than are recorded. With an override of 0 in a PDF/A run the
    // mask is 0, yet the threshold is that of level 2, so OnError still sees the errors that
    // decide conformance.
    const int nThresholdLevel = std::max(m_nLevel, m_bPDFA ? 2 : 1);
    m_pHandler->SetThreshold(kLevels[nThresholdLevel].m_nThreshold);
}

void CValidatorErrorObserver::Stop() {
    if (!m_bAttached)
        return;
    Detach();
    if (m_nPreviousLevel >= 0 && m_nPreviousLevel <= 3)
        m_pHandler->SetThreshold(kLevels[m_nPreviousLevel].m_nThreshold);
    else {
        BSE_TRACE("I", "BSE Reporting", "ERROR.");
        m_pHandler->SetThreshold(0x80000000u);
    }
}

// Owns the error: each path either deletes it or hands it to the recorder.
void CValidatorErrorObserver::OnError(BSE::IError* pError) {
    const uint32_t c = pError->GetCode();
    CValidator& v = *m_pValidator;
    if (v.IsRereadingReleased()) {
        // Told already, when the object was first read.
        BSE::DeleteError(pError);
        return;
    }
    bool bStop = false;
    // The top bit marks an error in any run, bit 0x8000 only under PDF/A: 0x80410604 counts in
    // both, 0x00418309 only under PDF/A.
    if ((c & 0x80000000u) || ((c & 0x8000u) && m_bPDFA)) {
        // ASCIIHex data without their end marker are read to their end and judged by what they
        // hold: the missing marker is reported as a warning.
        const bool bWarning = c == kHexEndMissing;
        v.m_bErrorFound = v.m_bErrorFound || !bWarning;
        // Facility 0x342 sets the error flag above but leaves the document conforming.
        if (Facility(c) != 0x342 && !bWarning) {
            v.m_bConforming = false;
            // The stop code is excluded, or reporting the stop would request another one.
            bStop = v.m_bValidating && v.m_bStopOnFirstError && c != kStopCode;
        }
        uint32_t nCategory = GetIssueCategory(pError);
        // A category set by the reporter wins. A default is written into the error too, so the
        // finding and the mask agree.
        if (nCategory == 0) {
            nCategory = GetDefaultIssueCategory(c);
            if (nCategory != 0)
                SetIssueCategory(pError, nCategory);
        }
        v.m_iIssueCategories |= nCategory;
        if (c == MSG::kArrayContainsMoreThan8191Elements)
            UpdateUpgradeState(v.m_iVisualChange);
        if ((c == MSG::kArrayContainsMoreThan8191Elements || c == MSG::kDictionaryContainsMoreThan4095Entries) && v.m_bInStructTree)
            v.m_iStructureFlags |= 0x2;
        if ((c == MSG::kRealValueIsLargerThan2 || c == MSG::kNumberValueIsLargerThan2151_0041831F) && v.m_bLimitTracking)
            UpdateUpgradeState(v.m_iVisualChange);
        if (c == MSG::kGraphicsStateNestingDepthExceedsThe || c == MSG::kMaximumDepthOfGraphicsStateNesting || c == MSG::kGraphicsStateStackOverflowOccurred)
            v.m_bGStateNestingExceeded = true;
        if (v.m_bMarkErrorObjects && IsStreamDataError(c)) {
            auto* p = dynamic_cast<const BSE::CContextError*>(pError);
            // The number comes from the context entry that OnAddContextInfo adds. 0 means no
            // object is known.
            const int64_t nObj = p != nullptr ? p->GetIntegerValue("Object No.", 0) : 0;
            if (nObj != 0)
                v.SetObjectFlags(static_cast<int>(nObj), 0x80);
            else
                BSE_TRACE("D", "PDF Validator", "Unable to determine object number for stream error.");
        }
    }
    // Recording comes after the verdict, so a finding that is masked out still changes the flags
    // above.
    if (v.m_bRecordFindings && (c & m_nCodeMask) != 0)
        CErrorRecorder::OnError(pError);
    else
        BSE::DeleteError(pError);
    // The stop is not thrown from here: the reporting code below may hold objects it has not
    // handed over yet. The run ends at its next checkpoint.
    if (bStop)
        v.m_bStopRequested = true;
}

void CValidator::OnCheckpoint() {
    if (m_bStopRequested && m_bValidating) {
        // Cleared before the throw, so that a checkpoint reached after the catch does not throw
        // again. The exception is a pointer and must be caught as one.
        m_bStopRequested = false;
        throw new BSE::CError(kStopCode);
    }
}

// Validator reporting hooks ---------------------------------------------------------------------

CValidator::CObjectScope::CObjectScope(CValidator* pValidator, CObject* pObject)
    : m_pValidator(pValidator), m_nSaved(pValidator->m_iObjectNo),
      m_bSet(pObject != nullptr && pObject->IsIndirect()) {
    // A direct object has no number of its own, so findings inside it keep the number of the
    // enclosing indirect object.
    if (m_bSet)
        pValidator->m_iObjectNo = pObject->GetObjNumber();
}

CValidator::CObjectScope::~CObjectScope() {
    if (m_bSet)
        m_pValidator->m_iObjectNo = m_nSaved;
}

BSE::CError* CValidator::NewIssue(uint32_t nCode, uint32_t nCategory) {
    auto* p = new BSE::CError(nCode);
    // A category of 0 reads back as none, and OnError then supplies the default.
    SetIssueCategory(p, nCategory);
    return p;
}

BSE::CError* CValidator::NewIssue(uint32_t nCode, uint32_t nCategory, const char* szName, const char* szText) {
    BSE::CError* p = NewIssue(nCode, nCategory);
    if (szName != nullptr)
        p->Add(szName, szText != nullptr ? szText : "");
    return p;
}

void CValidator::Issue(uint32_t nCode, uint32_t nCategory, const char* szName, const char* szText) {
    BSE::ReportError(this, NewIssue(nCode, nCategory, szName, szText));
}

void CValidator::OnAddContextInfo(BSE::IError* pError) {
    auto* p = dynamic_cast<BSE::CContextError*>(pError);
    if (p == nullptr)
        return;
    if (m_iObjectNo != 0)
        p->Add("Object No.", m_iObjectNo);
    if (m_iPageNo != 0)
        p->Add("Page No.", m_iPageNo);
    if (m_pContextDesc != nullptr)
        p->Add("ContextDesc", m_pContextDesc->GetText().GetData());
}

// Adds bits and never clears them. The vector grows on demand: with 10 entries, object 12 resizes
// it to 13. Number 0 lands in slot 0, which GetObjectFlags does not read.
void CValidator::SetObjectFlags(int nObjNo, uint32_t nBits) {
    if (nObjNo < 0 || m_bObjectFlagsTaken)
        return;
    if (static_cast<size_t>(nObjNo) >= m_ObjectFlags.size())
        m_ObjectFlags.resize(static_cast<size_t>(nObjNo) + 1);
    m_ObjectFlags.Or(static_cast<size_t>(nObjNo), nBits);
}

uint32_t CValidator::GetObjectFlags(int nObjNo) const {
    return nObjNo > 0 ? m_ObjectFlags.GetOr0(static_cast<size_t>(nObjNo)) : 0;
}

bool CValidator::OnEndValidation() {
    // The return value is not the verdict: a nonconforming document is told by this finding, and
    // the result is true either way.
    if (!m_bConforming)
        BSE::ReportError(this, new BSE::CError(MSG::kDocumentDoesNotConformToThe));
    return true;
}

void CValidator::OnObjectRead(int nObjNo) { SetObjectFlags(nObjNo, 0x800); }

void CValidator::OnXrefRepaired() { Issue(MSG::kOffsetInTheXrefTableIsNotCorrect_00418309, 0x1); }

void CValidator::OnLoadObject(CFileImpl*, int nObjNumber, int) {
    // An object read before that the second read of a released one needs (its object stream,
    // say) would not have been read again without the release either.
    const bool bReleased = nObjNumber > 0 && ((static_cast<size_t>(nObjNumber) < m_ReleasedObjects.size() &&
                                               m_ReleasedObjects[static_cast<size_t>(nObjNumber)]) ||
                                              (IsRereadingReleased() && (GetObjectFlags(nObjNumber) & 0x800) != 0));
    // Judged before OnObjectRead sets bit 0x800, or an object first read now would look as if read
    // before. Loads can nest, so the answers form a stack that OnObjectLoaded pops.
    m_ReleasedReads.push_back(bReleased);
    OnObjectRead(nObjNumber);
}

void CValidator::OnObjectLoaded(CFileImpl*, int) {
    if (!m_ReleasedReads.empty())
        m_ReleasedReads.pop_back();
}

void CValidator::OnRepair(CFileImpl*) { OnXrefRepaired(); }

// The page tree mends a wrong entry when it counts or finds pages, before the tree check walks
// it: the check would then find the mended entry right.
void CValidator::OnStructureRepaired(CFileImpl*, uint32_t nCode) { Issue(nCode, 0x2); }

void CValidator::TakeObjectFlags(BSE::CPaletteVector& flags) {
    flags = std::move(m_ObjectFlags);
    // A moved-from vector has no promised content, so it is emptied. The flag then makes
    // SetObjectFlags ignore objects loaded later.
    m_ObjectFlags.clear();
    m_bObjectFlagsTaken = true;
}

bool CValidator::ClearFindings() {
    if (BSE::CErrorHandler* pHandler = m_Observer.GetHandler()) {
        pHandler->SetLastCode(0);
        pHandler->SetReportedCodes(0);
    }
    m_Observer.Stop();
    m_Observer.Clear();
    m_ObjectFlags.clear();
    m_StructTypes.clear();
    m_FileSpecObjects.clear();
    m_FontProps.clear();
    // Removing the first listener entry shortens the list, so index 0 is taken until none is left.
    while (GetCallerCount() > 0)
        GetCaller(0)->RemoveListener(this);
    return true;
}

} // namespace PDF
