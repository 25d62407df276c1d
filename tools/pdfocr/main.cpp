// pdfocr IN OUT [--engine SPEC] [--mode N] [--export FILE] [--text-color R,G,B] [--reembed]
//       [--rotate-page] [--correct-skew] [--bitonal] [--jpeg-quality Q] [--max-engine-image BYTES]
// copies IN page by page through the OCR layer's page copy and prints a line per page with an
// OCR error ("page N: OCR error: 'TEXT'"), then "jobs N" (the jobs the test engine started).
// The engine "fake" answers from a replay file: --engine fake@REPLAY (see ocrdoubles.h).
// Exit code 0 when copied, 1 when a file does not open or the copy fails, 2 for a wrong
// command line or an engine, mode or export file that cannot be set.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "startup/startup.h"

#include "streams/streamerrorhandler.h"
#include "base/text.h"
#include "converter/ocr/preparedimage.h"
#include "converter/ocr/ocrprocessor.h"
#include "ocrdoubles.h"
#include "streams/filestream.h"
#include "streams/outputfilestream.h"

namespace {

// Lets the base class copy the page and reports its OCR errors on stdout. m_bError and m_errorText
// are inherited, so what the base class records there during a page can be read once its CopyPage
// returns.
class CToolCopier : public PDF::COCRProcessor {
public:
    explicit CToolCopier(BSE::IErrorContext* pContext) : PDF::COCRProcessor(pContext) {}

    bool CopyPage(int nPage) override {
        // Cleared before each page, or an error on page 3 would be printed again for page 4. An
        // OCR error does not change the return value here: the base class's answer is passed on as
        // it is.
        m_bError = false;
        m_errorText.clear();
        const bool b = PDF::COCRProcessor::CopyPage(nPage);
        if (m_bError)
            std::printf("page %d: OCR error: '%s'\n", nPage, m_errorText.c_str());
        return b;
    }
};

// Zero-terminated UTF-16 for SetEngine. UTF-8 text of n bytes never needs more than n units, so n
// + 1 leaves room for a terminator; one that the converter wrote and counted is dropped before
// exactly one is appended. Text that converts to nothing gives just the terminator.
std::vector<unsigned short> Utf16(const char* sz) {
    const size_t n = std::strlen(sz);
    std::vector<unsigned short> out(n + 1, 0);
    size_t m = BSE::Utf8ToUtf16(sz, n, out.data(), out.size());
    if (m > 0 && m <= out.size() && out[m - 1] == 0)
        --m;
    out.resize(m);
    out.push_back(0);
    return out;
}

int Usage() {
    std::fprintf(stderr, "usage: pdfocr IN OUT [--engine SPEC] [--mode N] [--export FILE] [--text-color R,G,B] "
                         "[--reembed] [--rotate-page] [--correct-skew] [--bitonal] [--jpeg-quality Q] "
                         "[--max-engine-image BYTES]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    PDF::InstallServices();
    std::vector<const char*> files;
    const char* szEngine = nullptr;
    const char* szExport = nullptr;
    const char* szColor = nullptr;
    int nMode = 1;
    bool bReembed = false, bRotate = false, bSkew = false, bBitonal = false;
    long long nMaxImage = 0;
    int nQuality = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // An option that needs a value but comes last fails its test and falls through to Usage,
        // since it starts with a dash. A value is taken as it stands, even when it starts with a
        // dash itself.
        const bool bValue = i + 1 < argc;
        if (a == "--engine" && bValue)
            szEngine = argv[++i];
        else if (a == "--mode" && bValue)
            nMode = std::atoi(argv[++i]);
        else if (a == "--export" && bValue)
            szExport = argv[++i];
        else if (a == "--text-color" && bValue)
            szColor = argv[++i];
        else if (a == "--jpeg-quality" && bValue)
            nQuality = std::atoi(argv[++i]);
        else if (a == "--max-engine-image" && bValue)
            nMaxImage = std::atoll(argv[++i]);
        else if (a == "--reembed")
            bReembed = true;
        else if (a == "--rotate-page")
            bRotate = true;
        else if (a == "--correct-skew")
            bSkew = true;
        else if (a == "--bitonal")
            bBitonal = true;
        else if (a.empty() || a[0] != '-')
            files.push_back(argv[i]);
        else
            return Usage();
    }
    if (files.size() != 2)
        return Usage();
    // atoi gives 0 for text that is no number, so "--mode x" ends here too.
    if (nMode < 1 || nMode > 4) {
        std::fprintf(stderr, "Invalid ocr mode %d.\n", nMode);
        return 2;
    }
    // Must come before SetEngine below, which relies on the plugin loader installed here to find
    // "fake".
    ocrtest::InstallOcrDoubles();
    if (nMaxImage > 0)
        PDF::COcrPreparedImage::SetAllocationLimit(nMaxImage);
    BSE::CObjectPtr<BSE::CFileStream> pLog(new BSE::CFileStream(nullptr, BSE::CFileStream::eWriteStdErr));
    BSE::CAPIErrorHandler handler;
    handler.SetStream(pLog.Get(), 1);
    handler.SetThreshold(0x8000);
    bool bCopied = false;
    {
        // The copier and both streams live in this block and are gone before the job count is
        // printed; bCopied stands outside to carry the result to the exit code.
        CToolCopier copier(&handler);
        copier.m_nMode = nMode;
        copier.m_bRotatePage = bRotate;
        copier.m_bCorrectSkew = bSkew;
        copier.m_bBitonal = bBitonal;
        copier.SetReembedImage(bReembed);
        // Without the option, or with a value that is not positive, the copier keeps its own
        // quality.
        if (nQuality > 0)
            copier.m_nJpegQuality = nQuality;
        if (szColor != nullptr) {
            // All three components must parse: "1,0,0" gives 3, while "1,0" gives 2 and ends in
            // the usage text.
            DOC::CColorValue color;
            if (std::sscanf(szColor, "%lf,%lf,%lf", &color.m_aComponents[0], &color.m_aComponents[1],
                            &color.m_aComponents[2]) != 3)
                return Usage();
            color.m_nCount = 3;
            copier.SetTextColor(color);
        }
        // The temporary vector lives until this condition is evaluated, so the pointer is good
        // during the call but not after it.
        if (szEngine != nullptr && !copier.SetEngine(Utf16(szEngine).data())) {
            std::fprintf(stderr, "Couldn't set OCR engine %s: %s\n", szEngine, copier.m_errorText.c_str());
            return 2;
        }
        if (szExport != nullptr && !copier.SetTextExportFile(szExport)) {
            std::fprintf(stderr, "Invalid file for ocr text export.\n");
            return 2;
        }
        BSE::CObjectPtr<BSE::CFileStream> pInput(new BSE::CFileStream(files[0], BSE::CFileStream::eRead, &handler));
        BSE::CObjectPtr<BSE::COutputFileStream> pOutput(new BSE::COutputFileStream(files[1], &handler));
        if (!pInput->IsValid() || !pOutput->IsValid() || !copier.OpenInput(pInput.Get(), PDF::CString()))
            return 1;
        bCopied = copier.Copy(pOutput.Get(), PDF::CString(), PDF::CString(), -1, 0, nullptr, nullptr);
        copier.CloseInput();
        // Commit is the left operand so that it runs whatever Copy answered; either one failing
        // makes the exit code 1.
        bCopied = pOutput->Commit() && bCopied;
    }
    std::printf("jobs %d\n", ocrtest::GetFakeJobCount());
    return bCopied ? 0 : 1;
}
