// The pre analysis of the input and the post analysis of the written output.
#include <algorithm>
#include <cctype>

#include "base/error.h"
#include "base/messagecodes.h"
#include "converter/converter.h"
#include "pdf/document/document.h"
#include "streams/streamerrorhandler.h"
#include "validator/contentvalidator.h"

namespace PDF {

namespace {

// The content check of a conversion. A font name the resources do not have leaves no font: the
// copy draws no text with it (as a viewer draws none) and writes no stand-in font for it, so the
// font the parser puts in its place is neither checked nor counted as shown. An unknown operator
// inside a "BX" section, which the copy leaves out and reads past (as viewers do), is reported
// and read past here too: the copy's decisions (a font's program, say) come from what this check
// finds, and the content after the operator, which the copy writes, went unchecked (its text was
// written with fonts no decision had given a program).
class CConversionContentValidator : public CContentValidator {
public:
    CConversionContentValidator(CValidator* pValidator, IByteStream* pStream, const BSE::CRect& box, int nRotation)
        : CContentValidator(pValidator, pStream, box, nRotation) {
        m_bReadOnAfterUnknownInCompatibility = true;
    }
    void SetFont(const char* szName, double dSize) override {
        CFont* pNamed = m_pContext != nullptr ? m_pContext->m_resources.GetFont(m_pDocument, szName) : nullptr;
        if (pNamed != nullptr && pNamed->GetEncoding() != nullptr) {
            CContentValidator::SetFont(szName, dSize);
            return;
        }
        CContentParser::SetFont(szName, dSize); // reports the unknown name
        GetGraphicsState().m_pFont = nullptr;
    }
};

} // namespace

CConverterValidator::CConverterValidator(CConverter* pConverter, CDocument* pDocument)
    : CValidator(pDocument), m_pConverter(pConverter) {}

CConverterValidator::~CConverterValidator() = default;

CContentParser* CConverterValidator::CreateContentParser(IByteStream* pStream, const BSE::CRect& box, int nRotation) {
    if (m_pConverter->IsAnalysisOnly())
        return CValidator::CreateContentParser(pStream, box, nRotation);
    return new CConversionContentValidator(this, pStream, box, nRotation);
}

bool CConverterValidator::OnForm(const CObjectPtr& pForm) {
    if (m_pConverter->IsAnalysisOnly())
        return CValidator::OnForm(pForm);
    // Resources that name an object the file lost (a truncated file's reference, which the scan
    // of its objects leaves naming nothing) or a null are none: the copy reads the form as one
    // without resources (a widget's appearance with the form's default fonts), and so does this
    // check, the entry gone from the input's form. Read as empty resources of the form's own,
    // the fonts the copy shows the text with were never judged and were written as they were
    // ("The font Courier must be embedded.").
    if (!pForm.IsNull() && pForm->IsDictionary()) {
        const CObjectPtr pResources = (*pForm)["Resources"];
        if (!pResources.IsNull() && pResources->IsIndirect() && pResources->GetValueObject().IsNull())
            pForm->DeleteEntry("Resources");
    }
    // The stop at the nesting bound ended the whole analysis: the fonts of what came after were
    // never prepared, and those met before were never judged (the document's font checks come
    // after the walk), so the copy wrote them as they were. The stop is reported where it is
    // met, as the copy reports the form it does not draw.
    try {
        return CValidator::OnForm(pForm);
    } catch (BSE::CContextError* pError) {
        if (pError == nullptr || pError->GetCode() != MSG::kAnalysisHasBeenStopped)
            throw;
        BSE::ReportError(this, pError);
        return true;
    }
}

bool CConverterValidator::OnFile(CFileImpl* pFile) {
    // What the conversion reads of the input before the checks (the page tree, walked once as
    // viewers read it, and the names of the form's default fonts) is read here, in the analysis:
    // a finding of the objects read (a name that is no UTF-8 text, an entry of the tree that the
    // walk mends) is the analysis's, as a validation of the file finds it. Read between the
    // opening and the analysis, such findings counted for nothing, and the objects stayed loaded
    // and were not read again: a file holding them was called conformant and copied as it was.
    m_pConverter->ReadInputBeforeChecks();
    return CValidator::OnFile(pFile);
}

bool CConverterValidator::OnContents(const CObjectPtr& pContents, BSE::CObjectPtr<IByteStream>& pStream) {
    // An object whose value is an array and which has stream data as well (an array before the
    // "stream" keyword, a damaged byte) is the stream to the copy, as content is opened: read as
    // the array here, its text went unchecked, and the copy wrote its fonts as they were.
    if (!m_pConverter->IsAnalysisOnly() && !pContents.IsNull() && pContents->IsArray() && pContents->IsStream())
        return OnContentStream(pContents, pStream);
    return CValidator::OnContents(pContents, pStream);
}

bool CConverterValidator::OnEmbeddedFile(const CObjectPtr& pStream, const CTextString& name) {
    // An analysis only judges an embedded file as a validation does, by its data (a nested
    // validation of a PDF file under PDF/A-2), and its findings are the analysis's; a
    // conversion registers the file for the conversion of embedded files.
    if (m_pConverter->IsAnalysisOnly())
        return CValidator::OnEmbeddedFile(pStream, name);
    CTextString copy(name);
    std::u16string text;
    if (const unsigned short* sz = copy.GetUnicode())
        text.assign(reinterpret_cast<const char16_t*>(sz),
                    static_cast<size_t>(std::max(copy.GetUnicodeLength(), 0)));
    RegisterEmbeddedFile(pStream, text);
    return true;
}

int CConverterValidator::RegisterEmbeddedFile(const CObjectPtr& pStream, const std::u16string& name) {
    const int n = pStream.IsNull() ? 0 : pStream->GetObjNumber();
    if (m_pConverter->m_embeddedFiles.count(n) != 0)
        return 0;
    auto lower = [](std::string s) {
        std::transform(s.begin(), s.end(), s.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return s;
    };
    bool bPdf = false;
    CObjectPtr pSubtype = pStream.IsNull() ? CObjectPtr() : pStream["Subtype"];
    if (!pSubtype.IsNull() && pSubtype->IsName() && lower(pSubtype->GetName()) == "application/pdf") {
        bPdf = true;
    } else {
        const std::string file = ToBytes(name);
        const size_t nDot = file.rfind('.');
        bPdf = nDot != std::string::npos && lower(file.substr(nDot + 1)) == "pdf";
    }
    auto pRecord = std::make_unique<CEmbeddedFileRecord>();
    pRecord->stream = pStream;
    pRecord->name = name;
    pRecord->isPdf = bPdf;
    m_pConverter->m_embeddedFiles[n] = std::move(pRecord);
    return 1;
}

CConverterValidator* CConverter::CreateValidator(CDocument* pDocument) {
    return new CConverterValidator(this, pDocument);
}

// The analysis of the input and the post analysis of the output check the same things, so
// that an output the post analysis accepts is accepted by an analysis of that file.
void CConverter::ConfigureAnalysis(CDocument& document, CValidator& validator) const {
    document.SetOpenInitialDocument(m_compliance.GetCode() < 0x1700);
    validator.m_bConversionHints = true;
    validator.SetMarkErrorObjects(true);
    validator.SetRecordFindings(m_reportDetails);
    validator.SetReportSummary(m_reportSummary);
}

CConverterValidator* CConverter::CreateAnalyzer(BSE::IBasicStream<unsigned char>* pInput,
                                                const CTextString& password) {
    const bool bPdfA1 = m_compliance.GetCode() < 0x1700;
    std::unique_ptr<CConverterValidator> pValidator(CreateValidator(GetInput()));
    ConfigureAnalysis(*GetInput(), *pValidator);
    m_pDecodedImages = std::make_shared<CDecodedImageRecord>();
    // PDF/A-1 holds no JPEG 2000 data: the copy writes them anew from the samples the analysis
    // decoded.
    m_pDecodedImages->KeepJPXSamples(m_compliance.GetPart() == 1 && !IsAnalysisOnly());
    pValidator->SetDecodedImages(m_pDecodedImages);
    ScopedFileName name(m_inputName, pInput, u"input file", GetInput()->GetFile());
    if (auto* pHandler = dynamic_cast<BSE::CAPIErrorHandler*>(GetHandler()))
        pHandler->SetEcho(false);
    TPDFCompliance nCode = m_compliance.GetCode();
    {
        CDocument claim(static_cast<BSE::IErrorContext*>(nullptr));
        claim.SetOpenInitialDocument(bPdfA1);
        if (claim.Open(pInput, password, false)) {
            const CCompliance claimed(claim.GetComplianceCode());
            if (claimed.IsPDFA() && claimed.GetPart() == m_compliance.GetPart() &&
                claimed.GetLevel() > m_compliance.GetLevel())
                nCode = claimed.GetCode();
        }
        claim.Close();
    }
    // Repairs made while the input opens, and those that reading its objects makes later
    // (an object not where the cross-reference data say), become conversion events.
    GetInput()->GetFile()->AddListener(this);
    GetInput()->GetFile()->SetScanAtOpen(m_scanInputAtOpen);
    const bool bOpen = pValidator->Open(pInput, password, nCode);
    GetInput()->GetFile()->SetScanAtOpen(false);
    if (!bOpen)
        return nullptr;
    return pValidator.release();
}

void CConverter::ReadInputBeforeChecks() {
    // The tree is walked once as viewers read it before anything asks for a page: a node whose
    // Count or Parent is wrong, listed twice or closing a cycle reaches the pages it holds.
    GetInput()->GetPageTree()->Mend();
    NoteInputDefaultFonts();
}

bool CConverter::IsAnalysisOnly() const {
    const auto* pFileConverter = dynamic_cast<const CFileConverter*>(this);
    return pFileConverter != nullptr && pFileConverter->m_analyzeOnly;
}

bool CConverter::Analyze(CConverterValidator* pValidator) {
    ScopedFileName name(m_inputName, nullptr, u"input file", GetInput()->GetFile());
    return pValidator->Validate();
}

bool CConverter::PostAnalyze(BSE::IBasicStream<unsigned char>* pOutput) {
    ScopedFileName name(m_outputName, pOutput, u"output file", nullptr);
    BSE::CErrorIndentGuard indent(GetHandler());
    CDocument document(m_pErrorContext);
    // The output read back only for validation: its parsed font programs are bounded as the
    // input's are.
    document.SetFontProgramBound(m_fontProgramBound);
    CValidator validator(&document);
    ConfigureAnalysis(document, validator);
    // Image data that the input's analysis decoded cleanly and that the copy kept as they were
    // need not be decoded again.
    if (m_pDecodedImages)
        m_pDecodedImages->KeepJPXSamples(false);
    validator.SetDecodedImages(std::move(m_pDecodedImages));
    bool bResult = pOutput != nullptr && pOutput->Reset() &&
                   validator.Open(pOutput, CTextString(), m_compliance.GetCode());
    // Program data that ran in the input need not run again in the output.
    if (bResult && m_pKnownProgramData != nullptr)
        document.SetKnownFontProgramData(m_pKnownProgramData);
    m_pKnownProgramData.reset();
    if (bResult)
        bResult = validator.Validate() && validator.m_bConforming;
    document.Close();
    return bResult;
}

} // namespace PDF
