// The conversion run: open and analyse the input, then analyse only, copy a conforming input
// or convert it; then the event summary, the post analysis and the error mask.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "base/error.h"
#include "base/messagecodes.h"
#include "base/trace.h"
#include "converter/converter.h"
#include "converter/sizelimiter.h"
#include "pdf/objects/linearize.h"
#include "streams/filestream.h"
#include "streams/memorystream.h"
#include "streams/outputfilestream.h"
#include "streams/tempfile.h"

namespace PDF {

namespace {

using TStreamPtr = BSE::CObjectPtr<BSE::IBasicStream<unsigned char>>;

// The stream under a size limiter.
BSE::IBasicStream<unsigned char>* UnwrapLimiter(BSE::IBasicStream<unsigned char>* pStream) {
    if (auto* pLimiter = dynamic_cast<CFileSizeLimiter*>(pStream))
        return pLimiter->GetStream();
    return pStream;
}

} // namespace

int CConverter::Convert(TStreamPtr& pInput, const CTextString& password, TStreamPtr& pOutput) {
    try {
        const int r = RunConversion(pInput, password, pOutput);
        Finish();
        if (OutputWriteFailed(pOutput.Get()))
            return 2;
        if (r != 0)
            return r;
        if (BSE::CErrorHandler* pHandler = GetHandler())
            pHandler->SetLastCode(0);
        return 0;
    } catch (BSE::IError* pError) {
        Finish();
        if (OutputWriteFailed(pOutput.Get())) {
            BSE::DeleteError(pError);
            return 2;
        }
        HandleCaught(pError);
        return 4;
    } catch (...) {
        Finish();
        if (OutputWriteFailed(pOutput.Get()))
            return 2;
        HandleCaughtOther();
        return 4;
    }
}

void CConverter::HandleCaught(BSE::IError* pError) {
    if (pError == nullptr)
        return;
    const std::u16string message = ErrorMessage(pError, 512);
    ReportMessage(m_pErrorContext, MSG::kAbortConversion, Ucs(message));
    if (dynamic_cast<BSE::CContextError*>(pError) != nullptr) {
        BSE::ReportError(m_pErrorContext, pError);
        return;
    }
    if (BSE::CErrorHandler* pHandler = GetHandler()) {
        pHandler->SetLastCode(MSG::kAnalysisHasBeenStopped);
        pHandler->AddReportedCodes(MSG::kAnalysisHasBeenStopped);
    }
    BSE::DeleteError(pError);
}

void CConverter::HandleCaughtOther() {
    ReportMessage(m_pErrorContext, MSG::kAbortConversionBecauseFileIsCorrupt);
    if (BSE::CErrorHandler* pHandler = GetHandler()) {
        pHandler->SetLastCode(MSG::kAnalysisHasBeenStopped);
        pHandler->AddReportedCodes(MSG::kAnalysisHasBeenStopped);
    }
}

bool CConverter::MustConvert(CConverterValidator* pValidator, bool bAllUnchanged) {
    if (m_forceConversion || pValidator->HasErrors() || HasMetadataToAdd() || GetLinearize() ||
        GetEngine() != nullptr || !bAllUnchanged || !m_filesToEmbed.empty() || m_invoiceFile)
        return true;
    // Document-information entries to set change the document as XMP to add does.
    if (m_infoEntries.GetStartPosition() != m_infoEntries.GetEndPosition())
        return true;
    if (m_nMode == 3)
        return true;
    // Embedding all fonts converts only an input with a font that lacks its program.
    return m_embedAllFonts && HasFontWithoutProgram();
}

bool CConverter::HasLostOutput() {
    CFileImpl* pFile = GetOutput() != nullptr ? GetOutputFile() : nullptr;
    return pFile != nullptr && OutputLost(pFile->GetOutputStream());
}

void CConverter::CheckOutputSize(BSE::IBasicStream<unsigned char>* pOutput) {
    if (m_outputSizeLimit <= 0 || pOutput == nullptr)
        return;
    const int64_t nLength = pOutput->GetLength();
    if (nLength > m_outputSizeLimit) {
        BSE_TRACE("E", "CNV", "Abort conversion, because file size would exceed limit.");
        throw new BSE::CError(MSG::kAnalysisHasBeenStopped);
    }
}

int CConverter::RunCopyRoad(CConverterValidator* pValidator, TStreamPtr& pInput, TStreamPtr& pOutput) {
    (void)pValidator;
    const bool bStamps = HasStamps();
    const bool bSignature = GetSignatureSettings() != nullptr;
    if (!pOutput && (bStamps || bSignature)) {
        // The input itself is never written: the stamps and the signature go into a copy.
        pOutput = TStreamPtr(new BSE::CTempFileStream(m_pErrorContext));
    }
    if (pOutput) {
        ReportMessage(m_pErrorContext, MSG::kFileWillBeCopiedOnlySince, Ucs(m_inputName));
        CheckOutputSize(pInput.Get());
        if (!pOutput->Reset() || !pInput->Reset() || !pOutput->CopyFrom(pInput.Get())) {
            if (OutputWriteFailed(pOutput.Get()))
                return 2;
            ReportMessage(m_pErrorContext, MSG::kFileCannotBeCreated, Ucs(m_outputName));
            BSE::ReportError(m_pErrorContext, new BSE::CError(MSG::kFileCouldntBeCreated));
            return 2;
        }
    } else {
        pOutput = pInput;
    }
    if (bStamps || bSignature) {
        const TPDFCompliance nClaimed = GetInput()->GetComplianceCode();
        if (!OpenInPlace(pOutput.Get(), CString()))
            return 4;
        GetOutput()->SetCompliance(nClaimed);
        if (bStamps) {
            ReportMessage(m_pErrorContext, MSG::kApplyingStamps);
            if (BeginStamping(true) != 0) {
                std::u16string message;
                if (auto* pHandler = dynamic_cast<BSE::CAPIErrorHandler*>(GetHandler()))
                    if (const unsigned short* sz = pHandler->GetLastErrorMessage())
                        message = reinterpret_cast<const char16_t*>(sz);
                ReportMessage(m_pErrorContext, MSG::kFailedToApplyStamps, Ucs(message));
                CloseInPlace();
                return 4;
            }
            StampAllPages();
            EndStamping();
        }
        if (bSignature) {
            std::u16string description;
            GetSignatureSettings()->GetCertificateDescription(description, 512);
            ReportMessage(m_pErrorContext, MSG::kAddingSignature, Ucs(description));
            m_keyTag = nullptr;
            PrepareCopy();
            if (!ApplySignature(GetSignatureSettings(), GetCreateField(), GetPrepare(), GetSign(), true)) {
                CloseInPlace();
                return 4;
            }
        }
        // A failed save does not count as success.
        if (!CloseInPlace())
            return 4;
        CheckOutputSize(UnwrapLimiter(pOutput.Get()));
    }
    Finish();
    return 0;
}

bool CConverter::LinearizeOutput(TStreamPtr& pOutput) {
    BSE::IBasicStream<unsigned char>* pStream = UnwrapLimiter(pOutput.Get());
    const std::string path = GetStreamDataPath(pStream);
    if (path.empty()) {
        std::vector<unsigned char> data;
        if (!pStream->Reset() || !pStream->ReadToBuffer(data))
            return false;
        BSE::CObjectPtr<BSE::CMemoryStream> pMemory(new BSE::CMemoryStream(data.data(), data.size()));
        return LinearizeMemory(pMemory.Get(), pStream, CString(), SLinearizeOptions(), m_pErrorContext);
    }
    // The rewrite goes into a temporary file beside the data that replaces it by one rename;
    // being an output file stream's, an interrupt or a later run removes it when it is left.
    struct stat info {};
    const bool bHadMode = ::stat(path.c_str(), &info) == 0;
    BSE::CObjectPtr<BSE::COutputFileStream> pRewrite(new BSE::COutputFileStream(path.c_str()));
    int nSystemError = pRewrite->IsValid() ? 0 : errno != 0 ? errno : EIO;
    if (pRewrite->IsValid() && LinearizeFile(path.c_str(), pRewrite->GetTemporaryPath(), CString(),
                                             SLinearizeOptions(), m_pErrorContext, &nSystemError)) {
        if (pRewrite->Commit()) {
            if (bHadMode)
                (void)::chmod(path.c_str(), info.st_mode & 07777);
            // The output now reads the rewritten file; an output file stream still puts it in place.
            pOutput =
                TStreamPtr(new BSE::CFileStream(path.c_str(), BSE::CFileStream::eRead, m_pErrorContext));
            return pOutput->IsValid();
        }
        nSystemError = pRewrite->GetSystemError();
    }
    if (nSystemError == 0)
        return false; // releasing the rewrite removes its temporary file
    // A full disk: a write error of the output, which keeps its old data.
    auto* pOutputFile = dynamic_cast<BSE::COutputFileStream*>(pStream);
    if (pOutputFile != nullptr)
        pOutputFile->SetWriteFailed(nSystemError);
    auto* pError = new BSE::CErrnoError(nSystemError);
    pError->Add("file", pOutputFile != nullptr ? pOutputFile->GetTargetPath() : path.c_str());
    throw pError;
}

int CConverter::RunConversion(TStreamPtr& pInput, const CTextString& password, TStreamPtr& pOutput) {
    auto* pFileConverter = dynamic_cast<CFileConverter*>(this);
    if (!m_compliance.IsPDFA())
        throw new BSE::CError(MSG::kInvalidComplianceSpecified);
    if (!pInput)
        throw new BSE::CError(MSG::kAnalysisHasBeenStopped);
    ScopedFileName inputName(m_inputName, pInput.Get(), u"input file", GetInput()->GetFile());
    ScopedFileName outputName(m_outputName, pOutput.Get(), u"output file", GetOutput()->GetFile());
    BSE_TRACE("I", "CNV", "Start conversion of file %s.", ToBytes(m_inputName).c_str());
    ReportMessage(m_pErrorContext, MSG::kOpeningFile, Ucs(m_inputName));
    if (pFileConverter == nullptr || !pFileConverter->m_restarting) {
        m_occurredEvents = 0;
        m_events.Clear();
    }
    // The input's parsed font programs beyond the bound are released at the release points of
    // the analysis, the font preparation and the copy.
    GetInput()->SetFontProgramBound(m_fontProgramBound);
    std::unique_ptr<CConverterValidator> pValidator(CreateAnalyzer(pInput.Get(), password));
    if (!pValidator) {
        ReportMessage(m_pErrorContext, MSG::kCannotOpenFile, Ucs(m_inputName));
        BSE::IBasicStream<unsigned char>* pStream = pOutput.Get();
        if (pStream != nullptr && dynamic_cast<BSE::COutputFileStream*>(pStream) == nullptr &&
            pStream->IsFile() && pStream->GetFileName() != nullptr) {
            const std::string name = pStream->GetFileName();
            pOutput = TStreamPtr();
            std::remove(name.c_str());
        } else {
            // An output file stream without commit leaves nothing behind.
            pOutput = TStreamPtr();
        }
        return 1;
    }
    ReportMessage(m_pErrorContext, MSG::kAnalyzing, Ucs(m_inputName));
    bool bAllUnchanged = true;
    bool bAnalyzed = false;
    bool bFileRemoved = false;
    bool bScanAtOpen = false;
    {
        BSE::CErrorIndentGuard indent(GetHandler());
        // The analysis keeps no pointer to a font file across a font's release point: idle ones
        // go there and are made again when asked for.
        GetInput()->ReleaseIdleFontFiles();
        bAnalyzed = Analyze(pValidator.get());
        // A damaged file whose scan for its objects ran while the analysis read it, after it
        // had read references to free entries that name objects the scan found: what it read
        // before (a page whose fonts named nothing) reads otherwise now, and the copy would
        // write what the analysis never saw (fonts the preparation never met). The conversion
        // starts again on the file scanned as it opens, which reads alike throughout.
        bScanAtOpen = !IsAnalysisOnly() && !m_scanInputAtOpen && GetInput()->GetFile()->ReadsOtherwiseSinceTheScan();
        if (!bScanAtOpen && m_compliance.GetPart() >= 2) {
            for (auto& entry : m_embeddedFiles) {
                ConvertEmbeddedFile(*entry.second, password);
                bAllUnchanged = bAllUnchanged && entry.second->unchanged;
                bFileRemoved = bFileRemoved || !entry.second->keep;
            }
        }
    }
    // Before a second attempt: the run's state goes, but the files to embed and the invoice,
    // which are settings, stay.
    auto finishForAnotherAttempt = [&]() {
        std::vector<BSE::CObjectPtr<CEmbeddedFile>> files = m_filesToEmbed;
        BSE::CObjectPtr<CEmbeddedFile> pInvoice = m_invoiceFile;
        pValidator.reset();
        Finish();
        m_filesToEmbed = files;
        m_invoiceFile = pInvoice;
    };
    if (bScanAtOpen) {
        finishForAnotherAttempt();
        ScopedObjectAssignment<bool> scan(m_scanInputAtOpen, true);
        return Convert(pInput, password, pOutput);
    }
    if (IsAnalysisOnly()) {
        // An embedded file the conversion would remove is a violation of the input (an
        // analysis only registers none: the validator judged them), and an analysis that could
        // not finish does not find the input conforming.
        if (!bAnalyzed && !pValidator->HasErrors() && !bFileRemoved)
            BSE::ReportError(m_pErrorContext, new BSE::CError(MSG::kAnalysisHasBeenStopped));
        if (!bAnalyzed || pValidator->HasErrors() || bFileRemoved) {
            BSE::ReportError(m_pErrorContext, new BSE::CError(MSG::kDocumentDoesNotConformToThe));
            return 8;
        }
        pValidator.reset();
        Finish();
        ReportMessage(m_pErrorContext, MSG::kFileConvertedSuccessfully, Ucs(m_inputName));
        return 0;
    }
    bool bConvert = MustConvert(pValidator.get(), bAllUnchanged);
    if (!bConvert && GetEngine() != nullptr)
        bConvert = m_nMode == 4 ? !pValidator->m_bAnyPageText : (m_nMode == 1 || m_nMode == 2);
    if (!bConvert) {
        const int r = RunCopyRoad(pValidator.get(), pInput, pOutput);
        if (r != 0)
            return r;
    } else {
        if (m_compliance.GetPart() == 1 && pValidator->m_iVisualChange == 3 && pFileConverter != nullptr &&
            pFileConverter->m_allowUpgrade) {
            ReportMessage(m_pErrorContext, MSG::kConformanceHasBeenUpgradedToPDF);
            m_compliance.Set(m_compliance.GetLevel() == 3 ? kCompliancePDFA2a : kCompliancePDFA2u);
            finishForAnotherAttempt();
            const bool bSaved = pFileConverter->m_restarting;
            pFileConverter->m_restarting = true;
            const int r = Convert(pInput, password, pOutput);
            pFileConverter->m_restarting = bSaved;
            return r;
        }
        if (m_fontEncodingUpdate && m_fontEncodingUpdate->IsValid() &&
            !GetInput()->UpdateFontUnicodes(m_fontEncodingUpdate.Get()))
            BSE_TRACE("E", "CNV", "Failures occured during update of font encodings.");
        // The codes shown outside ActualText serve the check of the text mappings first.
        {
            CValidator::CFontPropsMap shown;
            pValidator->TakeFontProps(shown);
            m_usedCodes.Take(shown);
        }
        STextCheckResult tagging, unicode;
        CheckTextMappings(pValidator->m_iStructureFlags, tagging, unicode);
        if (pFileConverter != nullptr && pFileConverter->m_allowDowngrade) {
            const TPDFCompliance nBefore = m_compliance.GetCode();
            DowngradeLevel(tagging, unicode);
            if (m_compliance.GetCode() != nBefore) {
                const int nLevel = m_compliance.GetLevel();
                ReportMessage(m_pErrorContext, MSG::kConformanceLevelHasBeenDowngradedTo, nLevel == 2 ? "U" : nLevel == 3 ? "A" : "B");
            }
        }
        if (BSE::IError* pError = CheckLevelReachable(tagging, unicode))
            throw pError;
        if (!pOutput)
            pOutput = TStreamPtr(new BSE::CTempFileStream(m_pErrorContext));
        // A signature made by the copy is signed in the linearized rewrite (left pending by the
        // signer); any other signing of a linearized output is refused.
        const bool bSigned = GetSignatureSettings() != nullptr && GetSign();
        DiscardLinearizedSignature();
        int r = CopyAndConvert(pValidator.get(), pOutput);
        // The copy stops silently where the output reached its size limit: the run ends with
        // the abort for the limit.
        if (r != 4 && OutputLimitReached(pOutput.Get())) {
            HandleCaught(new BSE::CError(MSG::kAnalysisHasBeenStopped));
            r = 4;
        }
        if (r != 0) {
            DiscardLinearizedSignature();
            return r;
        }
        if (GetLinearize()) {
            const bool bPending = HasLinearizedSignature();
            if ((bSigned && !bPending) || UnwrapLimiter(pOutput.Get())->GetLength() > 0xFFFFFFFFLL ||
                !LinearizeOutput(pOutput)) {
                DiscardLinearizedSignature();
                throw new BSE::CError(MSG::kLinearizationOfTheFileFailed);
            }
            if (bPending && !SignLinearizedOutput(UnwrapLimiter(pOutput.Get()))) {
                ReportMessage(m_pErrorContext, MSG::kCannotCreateSignature, Ucs(LastHandlerMessage(GetHandler())));
                return 4;
            }
            CheckOutputSize(UnwrapLimiter(pOutput.Get()));
        }
    }
    if (m_occurredEvents != 0) {
        ReportMessage(m_pErrorContext, MSG::kConversionEvents);
        for (const SEventSummaryLine& line : kEventSummaryLines)
            if (m_occurredEvents & line.bit)
                ReportMessage(m_pErrorContext, line.message, (m_errorMask & line.bit) ? "*" : "-");
    }
    // Nothing reads the input any more: the analysis and the input document (its fonts,
    // programs and loaded objects) go before the output is analysed.
    pValidator.reset();
    // What the input's fonts know of their program data serves the output's analysis; the
    // rest goes.
    m_pKnownProgramData = GetInput()->GetKnownFontProgramData();
    GetInput()->Close();
    if (m_postAnalysis) {
        ReportMessage(m_pErrorContext, MSG::kPerformingPostAnalysisFor, Ucs(m_outputName));
        if (!PostAnalyze(UnwrapLimiter(pOutput.Get()))) {
            ReportMessage(m_pErrorContext, MSG::kPostAnalysisErrorsIn, Ucs(m_outputName));
            BSE::ReportError(m_pErrorContext, new BSE::CError(MSG::kPostAnalysisErrorsInPDFTo));
            return 6;
        }
        ReportMessage(m_pErrorContext, MSG::kPostAnalysisForHasBeenSuccessful, Ucs(m_outputName));
    }
    if (m_occurredEvents & m_errorMask) {
        ReportMessage(m_pErrorContext, MSG::kConversionErrorsIn, Ucs(m_outputName));
        BSE::ReportError(m_pErrorContext, new BSE::CError(MSG::kConversionErrorsInPDFToPDF));
        return 5;
    }
    pValidator.reset();
    Finish();
    ReportMessage(m_pErrorContext, MSG::kFileConvertedSuccessfully, Ucs(m_inputName));
    return 0;
}

void CConverter::DowngradeLevel(const STextCheckResult& tagging, const STextCheckResult& unicode) {
    const int nPart = m_compliance.GetPart();
    int nLevel = m_compliance.GetLevel();
    if (nPart == 1) {
        if (nLevel == 3 && (tagging.severity == 2 || unicode.severity == 2))
            m_compliance.Set(kCompliancePDFA1b);
        return;
    }
    if (nLevel == 3 && tagging.severity == 2)
        nLevel = 2;
    if ((nLevel == 2 || nLevel == 1) && unicode.severity == 2)
        nLevel = 1;
    m_compliance.SetPartAndLevel(nPart, nLevel);
}

void CConverter::RaiseLevel(const STextCheckResult& tagging, const STextCheckResult& unicode) {
    const int nPart = m_compliance.GetPart();
    int nLevel = m_compliance.GetLevel();
    if (nPart == 1) {
        if (nLevel == 1 && tagging.severity == 0 && unicode.severity == 0)
            m_compliance.Set(kCompliancePDFA1a);
        return;
    }
    if (nLevel == 1 && unicode.severity == 0)
        nLevel = 2;
    if (nLevel == 2 && tagging.severity == 0)
        nLevel = 3;
    m_compliance.SetPartAndLevel(nPart, nLevel);
}

BSE::IError* CConverter::CheckLevelReachable(const STextCheckResult& tagging,
                                             const STextCheckResult& unicode) const {
    const STextCheckResult* pFailed = nullptr;
    const int nLevel = m_compliance.GetLevel();
    if (nLevel == 2 && unicode.severity == 2)
        pFailed = &unicode;
    else if (nLevel == 3)
        pFailed = tagging.severity == 2 ? &tagging : unicode.severity == 2 ? &unicode : nullptr;
    if (pFailed == nullptr)
        return nullptr;
    auto* pError = new BSE::CError(MSG::kFileCannotBeConvertedToMeet);
    pError->Add("msg", Ucs(pFailed->message));
    return pError;
}

} // namespace PDF
