// The copy-and-convert stage: refusals, the findings of the pre analysis, the output
// document, the copy through the converter's hooks with reported problems turned into
// events, the XMP history, signatures and the save.
#include <memory>

#include "base/error.h"
#include "base/limits.h"
#include "base/messagecodes.h"
#include "base/trace.h"
#include "converter/converter.h"
#include "converter/hooks/keytags.h"
#include "signature/settings/signaturesettings.h"
#include "converter/sizelimiter.h"
#include "pdf/document/metadata.h"
#include "pdf/document/ocg.h"
#include "streams/streamerrorhandler.h"

namespace PDF {

// Yields an empty string when the handler is null, is not a CAPIErrorHandler or holds no message,
// so callers can pass the result straight into a report. The text is copied, so it does not depend
// on the handler's buffer afterwards.
std::u16string LastHandlerMessage(BSE::CErrorHandler* pHandler) {
    if (auto* pApi = dynamic_cast<BSE::CAPIErrorHandler*>(pHandler))
        if (const unsigned short* sz = pApi->GetLastErrorMessage())
            return std::u16string(reinterpret_cast<const char16_t*>(sz));
    return std::u16string();
}

namespace {

using TStreamPtr = BSE::CObjectPtr<BSE::IBasicStream<unsigned char>>;

// Bits 16 to 30 of a code. Bit 31 is masked off so that a code compares equal with or without it:
// 0x8A080001 and 0x0A080001 both give 0x0A08.
uint32_t Module(uint32_t nCode) {
    return (nCode >> 16) & 0x7FFF;
}

// While it lives, errors and warnings reported to the converter's handler become events.
class CErrorObserver : public BSE::IErrorObserver {
public:
    explicit CErrorObserver(CConverter* pConverter)
        : m_pConverter(pConverter), m_pHandler(pConverter->GetHandler()) {
        if (m_pHandler == nullptr)
            return;
        // The threshold is kept as an index into the destructor's kThresholds, which lists the
        // same four values in the opposite order of this chain: 0x8000 becomes 2, and
        // kThresholds[2] is 0x8000 again. Change both together.
        const uint32_t nThreshold = m_pHandler->GetThreshold();
        m_nSaved = nThreshold == 0             ? 3
                   : nThreshold == 0x8000      ? 2
                   : nThreshold == 0x80000000u ? 1
                   : nThreshold == 0xF0000000u ? 0
                                               : -1;
        // Any other threshold is traced and takes index 1, so 0x80000000 is what the destructor
        // sets at the end.
        if (m_nSaved < 0) {
            BSE_TRACE("I", "BSE Reporting", "ERROR.");
            m_nSaved = 1;
        }
        // The earlier observer is remembered and put back later, so observers can nest as long as
        // they are destroyed in reverse order.
        m_pPrevious = m_pHandler->SetObserver(this);
        m_pHandler->SetThreshold(0x8000);
    }
    ~CErrorObserver() override {
        if (m_pHandler == nullptr)
            return;
        m_pHandler->SetObserver(m_pPrevious);
        static const uint32_t kThresholds[4] = {0xF0000000u, 0x80000000u, 0x8000, 0};
        m_pHandler->SetThreshold(kThresholds[m_nSaved]);
    }
    CErrorObserver(const CErrorObserver&) = delete;
    CErrorObserver& operator=(const CErrorObserver&) = delete;

    // Owns the error it is given: every path past the null test ends in DeleteError, so the
    // message text has to be built before that. The branches run from specific to general, and the
    // first match decides the event.
    void Notify(BSE::IError* pError) override {
        if (pError == nullptr)
            return;
        const uint32_t c = pError->GetCode();
        // A code with neither bit 31 nor bit 15 set is dropped without an event. One with only bit
        // 15 set becomes an event just through the number or XMP branches, since the last branch
        // asks for bit 31.
        if (c & 0x80008000u) {
            // Five different number range codes share one clip message, so the event text does not
            // depend on which limit was exceeded.
            if (c == MSG::kIntegerValueIsLargerThan2 || c == MSG::kRealValueIsLargerThan2 || c == MSG::kRealValuesAbsoluteValueIsLarger || c == MSG::kNumberValueIsLargerThan2151_0041831F || c == MSG::kNumberValuesAbsoluteValueIsLargerThan2311_00418320) {
                const BSE::CError text(MSG::kClipNumberValueThatExceedsThe);
                m_pConverter->AddConversionEvent(1, 1, ErrorMessage(&text));
            } else if (c == MSG::kXMPDataIsInvalidAndCannot || Module(c) == 0x0A08 || Module(c) == 0x0A09) {
                // The type of the context description active at this moment tells the document's
                // own metadata from other metadata, and selects the event's second argument.
                const bool bDocument = dynamic_cast<CDocumentMetadataContextDescription*>(
                                           m_pConverter->m_contextDescription) != nullptr;
                m_pConverter->AddConversionEvent(0x800, bDocument ? 0x0C000000 : 1, ErrorMessage(pError));
            } else if (Module(c) == 0x0A11) {
                // Flate messages are not events.
            } else if (c & 0x80000000u) {
                m_pConverter->AddConversionEvent(2, 1, ErrorMessage(pError));
            }
        }
        BSE::DeleteError(pError);
    }

private:
    CConverter* m_pConverter;
    BSE::CErrorHandler* m_pHandler;
    BSE::IErrorObserver* m_pPrevious = nullptr;
    int m_nSaved = 1;
};

// Associated files found during the document-level copy attach to the output catalog while
// it lives.
class CAFRefObjGuard {
public:
    // The initializer reads the previous owner before the body overwrites it; the destructor puts
    // it back, so guards can be nested.
    CAFRefObjGuard(CConverter* pConverter, const CObjectPtr& pOwner)
        : m_pConverter(pConverter), m_pPrevious(pConverter->m_associatedFilesOwner) {
        m_pConverter->m_associatedFilesOwner = pOwner;
    }
    virtual ~CAFRefObjGuard() { m_pConverter->m_associatedFilesOwner = m_pPrevious; }
    CAFRefObjGuard(const CAFRefObjGuard&) = delete;
    CAFRefObjGuard& operator=(const CAFRefObjGuard&) = delete;

private:
    CConverter* m_pConverter;
    CObjectPtr m_pPrevious;
};

// Closes a document whatever its writing throws (an aborted output stays incomplete).
void CloseQuietly(CDocument* pDocument) {
    // SOutputCloser calls this from its destructor, where an escaping exception would terminate
    // the program, so everything is swallowed. Library errors are thrown as pointers and have to
    // be deleted here.
    try {
        pDocument->Close();
    } catch (BSE::IError* pError) {
        BSE::DeleteError(pError);
    } catch (...) {
    }
}

// Closes the output document on every way out of the stage.
struct SOutputCloser {
    CDocument* pDocument;
    ~SOutputCloser() { CloseQuietly(pDocument); }
};

} // namespace

// Adds only the report to CreateSignature. The result is passed on, and CopyAndConvert turns false
// into return code 4.
bool CConverter::ApplySignature(CSignatureSettings* pSettings, bool bCreateField, bool bPrepare, bool bSign,
                                bool bIncremental) {
    const bool bResult = CreateSignature(pSettings, bCreateField, bPrepare, bSign, bIncremental);
    if (!bResult)
        ReportMessage(m_pErrorContext, MSG::kCannotCreateSignature, Ucs(LastHandlerMessage(GetHandler())));
    return bResult;
}

// Makes sure that at least one signature removal event is recorded once the analysis has found a
// signature, even if no signed field can be read or described.
void CConverter::RecordSignatureEvents() {
    bool bAny = false;
    for (int i = 0, n = GetInputFieldCount(); i < n; ++i) {
        const CObjectPtr pFieldDict = GetInputField(i);
        if (pFieldDict.IsNull())
            continue;
        const std::unique_ptr<CSignatureSettings> pField(new CSignatureSettings(GetInput(), pFieldDict.Get()));
        if (!pField->m_bSigned)
            continue;
        const int nSavedPage = m_currentPage;
        // Events are attributed to m_currentPage, so it is switched to the field's page for the
        // reports below. A field with an empty rectangle or without a page number keeps the
        // current page. The old value is restored at the end of each pass.
        if (pField->m_rect.GetWidth() != 0 && pField->m_rect.GetHeight() != 0 && pField->m_nPage > 0)
            m_currentPage = pField->m_nPage;
        std::u16string description;
        const bool bDescribed = pField->GetDescription(description);
        if (bDescribed) {
            ReportEvent(0x10000, 1, MSG::kRemove, "signature", description);
            bAny = true;
        }
        // The signature's appearance leaves the page with it: the page no longer looks the same.
        // (A code of its own: the signature event of the same text stays a line of its own.)
        if (pField->m_nPage > 0 && ShowsSignedFieldAppearance(pFieldDict.Get()))
            ReportEvent(1, 0x1000005, MSG::kRemove, "signature", bDescribed ? description : u"signature");
        m_currentPage = nSavedPage;
    }
    // Signed fields without a description do not set bAny, so they are covered by this one generic
    // event.
    if (!bAny)
        ReportEvent(0x10000, 1, MSG::kRemove, "signature", "signature");
}

// PDF/A-1 does not permit optional content, so hidden groups are switched on before the copy.
// Labels, locked groups, groups already on and those without a dictionary are left as they are.
void CConverter::ShowOptionalContentForPdfA1() {
    CDocument* pInput = GetInput();
    pInput->ApplyUsageApplication(0);
    const int n = pInput->GetOCGCount();
    for (int i = 0; i < n; ++i) {
        COCG* pGroup = pInput->GetOCG(i);
        if (pGroup == nullptr || pGroup->IsLabel() || pGroup->GetState() || pGroup->IsLocked())
            continue;
        CObject* pObject = pGroup->GetObject();
        if (pObject == nullptr || !pObject->IsDictionary())
            continue;
        // At most one member of a radio group may be on. With A, B and C all off, A is switched on
        // first; B and C then find A on and stay off, so the order of the groups decides.
        bool bPartnerOn = false;
        if (const COCGRadioGroup* pRadio = pGroup->GetRadioGroup())
            for (const COCG* pMember : pRadio->m_members)
                if (pMember != pGroup && pMember->GetState())
                    bPartnerOn = true;
        if (!bPartnerOn)
            pGroup->SetState(true);
    }
}

// Returns 0 on success, 2 when the output cannot be created or written or stamping cannot begin,
// and 4 for other failures. Refusals are thrown as errors and leave through the handlers at the
// end.
int CConverter::CopyAndConvert(CConverterValidator* pValidator, TStreamPtr& pOutput) {
    try {
        m_type3PageResources = CObjectPtr();
        CDocument* pInput = GetInput();
        if (pInput->GetPageCount() == 0)
            throw new BSE::CError(MSG::kDocumentContainsNoPages);
        if (pInput->NeedsRendering())
            throw new BSE::CError(MSG::kFileContainsUnrenderedXFAFields);
        if (m_compliance.GetPart() == 1 && pInput->HasCollection())
            throw new BSE::CError(MSG::kFileIsACollectionPDFPortfolio);

        pValidator->TakeObjectFlags(m_objectFlags);
        m_analysisList = pValidator->GetStructTypeResults();
        // (The copy reads on where the analysis stopped reading a content: that may nest deeper.)
        m_reduceNesting = pValidator->m_bGStateNestingExceeded || pValidator->m_bContentReadShort;
        m_inputContainsText = pValidator->m_bAnyPageText;

        if (pValidator->m_bSignaturePresent)
            RecordSignatureEvents();
        for (const std::u16string& name : pValidator->m_InconsistentColorants)
            ReportEvent(8, 0x04000001, MSG::kUnifyMultipleIncompatibleColorants, "name", name);
        if (m_compliance.GetPart() == 1 && pInput->IsCollectionInitialDocument()) {
            const BSE::CError text(MSG::kConvertCollectionToItsInitialDocument);
            AddConversionEvent(0x8000, 0x10000000, ErrorMessage(&text));
        }
        const int nTagging = pValidator->m_iStructureFlags;
        // Only the values 4 and 5 keep the structure, as bit 0 is ignored. A value of 6 drops it
        // and records an event because bit 2 is set; a value of 1 drops it silently, as there was
        // nothing to report as removed.
        m_dropStructure = (nTagging & ~1) != 4;
        if (m_dropStructure && (nTagging & 4)) {
            const BSE::CError text(MSG::kRemoveLogicalStructureInformation);
            AddConversionEvent(0x1000, 1, ErrorMessage(&text));
        }

        CDocument* pOutputDocument = GetOutput();
        pOutputDocument->SetCompliance(m_compliance.GetCode());
        // pOutput is a reference, so the limiter replaces the caller's stream too, and the later
        // OutputLimitReached and OutputLost calls ask the limiter.
        if (m_outputSizeLimit > 0)
            pOutput = TStreamPtr(new CFileSizeLimiter(pOutput.Get(), m_outputSizeLimit));
        CString fileID;
        if (pInput->GetFile()->GetID() != nullptr)
            fileID = pInput->GetFile()->GetIDPart(0);
        // An identifier beyond the string limit (a damaged file's string that ran on over the
        // objects after it) identifies nothing a part of it would: the output gets a new one.
        if (static_cast<size_t>(fileID.GetLength()) > MaxPdfAStringBytes(m_compliance.GetPart()))
            fileID = CString();
        if (!pOutputDocument->Create(pOutput.Get(), CString(), CString(), -1, 128, nullptr, nullptr, fileID,
                                     true, true)) {
            if (!OutputLimitReached(pOutput.Get()))
                ReportMessage(m_pErrorContext, MSG::kFileCannotBeCreated, Ucs(m_outputName));
            // The closer does not exist yet at this point, so the document is closed by hand.
            pOutputDocument->Close();
            return 2;
        }
        // Where the level allows object streams, every object that may go into one does,
        // whatever its place in the input.
        pOutputDocument->GetFile()->SetPackObjects(m_compliance.GetPart() != 1);
        // Declared before the guards below and therefore destroyed after them. It also runs after
        // an explicit Close further down, so Close has to tolerate a second call.
        SOutputCloser closer{pOutputDocument};
        ScopedFileName inputName(m_inputName, nullptr, u"input file", pInput->GetFile());
        ScopedFileName outputName(m_outputName, pOutput.Get(), u"output file", pOutputDocument->GetFile());

        PrepareOutputIntent();
        if (HasStamps()) {
            ReportMessage(m_pErrorContext, MSG::kApplyingStamps);
            if (BeginStamping(false) != 0) {
                ReportMessage(m_pErrorContext, MSG::kFailedToApplyStamps, Ucs(LastHandlerMessage(GetHandler())));
                return 2;
            }
        }
        PrepareFonts();
        ResolveColorants();
        PrepareFilesToEmbed();
        PrepareFormFields();
        if (m_compliance.GetPart() == 1)
            ShowOptionalContentForPdfA1();

        CAFRefObjGuard guard(this, pOutputDocument->GetCatalog());
        CObjectPtr pRoot = pInput->GetFile()->GetRoot();
        CObjectPtr pOutRoot = pOutputDocument->GetFile()->GetRoot();
        // Maps the input catalog to the catalog the output already has, so that copied references
        // to the input's root lead there. A missing root is passed as object number 0.
        pOutputDocument->GetFile()->MapCopiedObject(pInput->GetFile(),
                                                    pRoot.IsNull() ? 0 : pRoot->GetObjNumber(),
                                                    pOutRoot.IsNull() ? 0 : pOutRoot->GetObjNumber());
        {
            // The inner block limits the observer to the copy itself. Metadata, stamps, signature
            // and the final Close run after the previous observer and threshold are back.
            CErrorObserver observer(this);
            {
                const void* pSavedTag = m_keyTag;
                m_keyTag = DocumentInfoTag;
                // This is the type Notify tests for, so XMP problems reported during PrepareCopy
                // count as those of the document.
                CDocumentMetadataContextDescription description(&m_contextDescription);
                PrepareCopy();
                m_keyTag = pSavedTag;
            }
            const bool bCopied = CopyPages(1, pInput->GetPageCount());
            if (bCopied)
                ReportImagesNeverDrawn();
            // The per-copy caches are emptied before the result is examined, so a failed copy
            // releases them as well.
            ForgetConvertedContents();
            m_inheritedEntries.Clear();
            if (!bCopied) {
                if (OutputLost(pOutput.Get()))
                    return 2;
                ReportMessage(m_pErrorContext, MSG::kAbortConversion, Ucs(LastHandlerMessage(GetHandler())));
                return 4;
            }
            // Events raised by FinishCopy belong to the document and must not be attributed to the
            // last page copied.
            m_currentPage = 0;
            FinishCopy();
        }
        if (pValidator->m_bAppearanceUnfixable) {
            const BSE::CError text(MSG::kUnableToGenerateTheAppearanceOf);
            AddConversionEvent(1, 1, ErrorMessage(&text));
        }
        if (CMetadata* pMetadata = pOutputDocument->GetMetadata()) {
            std::u16string description;
            if (auto* pFileConverter = dynamic_cast<CFileConverter*>(this))
                pFileConverter->DescribeConversion(description);
            pMetadata->AddHistoryEvent(reinterpret_cast<const unsigned short*>(u"converted"),
                                       Ucs(description));
            // The linearized entry is written before linearization takes place, because the
            // metadata has to be complete when the document is closed.
            if (GetLinearize())
                pMetadata->AddHistoryEvent(reinterpret_cast<const unsigned short*>(u"linearized"), nullptr);
        }
        if (HasStamps())
            EndStamping();
        // Signing follows stamps and history, since a later change to the content would not be
        // covered by the signature.
        if (CSignatureSettings* pSettings = GetSignatureSettings()) {
            std::u16string description;
            pSettings->GetCertificateDescription(description, 256);
            ReportMessage(m_pErrorContext, MSG::kAddingSignature, Ucs(description));
            if (!ApplySignature(pSettings, GetCreateField(), GetPrepare(), GetSign(), false))
                return 4;
        }
        if (!pOutputDocument->Close()) {
            // A lost output returns 2 without the abort message; any other failure to close is
            // reported and returns 4.
            const bool bWriteFailed = OutputLost(pOutput.Get());
            if (!bWriteFailed)
                ReportMessage(m_pErrorContext, MSG::kAbortConversion, Ucs(LastHandlerMessage(GetHandler())));
            Finish();
            return bWriteFailed ? 2 : 4;
        }
        // The copy was the objects' flags' last reader: they go before the output is
        // linearized and validated.
        m_objectFlags.clear();
        Finish();
        return 0;
    } catch (BSE::IError* pError) {
        // Unwinding has already run the closer if it was reached; this call also covers errors
        // thrown before it existed.
        CloseQuietly(GetOutput());
        const bool bWriteFailed = OutputLost(pOutput.Get());
        if (bWriteFailed)
            BSE::DeleteError(pError);
        else
            HandleCaught(pError);
        Finish();
        return bWriteFailed ? 2 : 4;
    } catch (...) {
        CloseQuietly(GetOutput());
        const bool bWriteFailed = OutputLost(pOutput.Get());
        if (!bWriteFailed)
            HandleCaughtOther();
        Finish();
        return bWriteFailed ? 2 : 4;
    }
}

} // namespace PDF
