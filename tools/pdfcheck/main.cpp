// pdfcheck: validates a PDF file against a conformance level (a test tool, not part of the
// program). Usage:
//   pdfcheck FILE [--level NAME] [-p PASSWORD] [--details] [--summary] [--stop-first]
//            [--pre-analysis] [--flags] [--page-transparency] [--profile INI]
//            [--embedded-in-memory] [--embedded-names]
// Writes one line per finding: code, issue category, page, object, context and text; then the
// detail and summary lines of the run; with --flags the non-zero per-object flags; with
// --page-transparency a line per page saying whether the page uses transparency; with
// --pre-analysis (the converter's run, with its hints) the structure flags, the structure types
// met with their result, whether any page has Unicode text, and a line per font (object, name,
// problem bits, usage bits, codes shown outside ActualText). --profile reads a custom-check
// profile; --embedded-in-memory copies embedded files into memory rather than temporary files;
// --embedded-names writes a line "embedded file NAME" for each embedded file handed to the
// embedded-file check. Exit code 0
// when the file conforms, 1 when it does not, 2 when it could not be opened or the run stopped.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>
#include "startup/startup.h"

#include "base/errorcontext.h"
#include "base/messages.h"
#include "base/text.h"
#include "pdf/content/contentparser.h"
#include "text/fonts/font.h"
#include "pdf/document/document.h"
#include "streams/filestream.h"
#include "pdf/objects/textstring.h"
#include "validator/transparency.h"
#include "validator/validator.h"

namespace {

std::string Utf8(const unsigned short* sz, size_t n) {
    std::string out(n * 3 + 4, '\0');
    const size_t m = BSE::Utf16ToUtf8(sz, n, &out[0], out.size());
    out.resize(std::min(m, out.size()));
    while (!out.empty() && out.back() == '\0')
        out.pop_back();
    return out;
}

std::string Utf8(const unsigned short* sz) {
    size_t n = 0;
    while (sz != nullptr && sz[n] != 0)
        ++n;
    return Utf8(sz, n);
}

// Writes the messages reported by code to standard output; errors are taken by the
// validator's observer.
class CPrintHandler : public BSE::CErrorHandler {
public:
    void OnReport(uint32_t code, va_list args) override {
        std::vector<unsigned short> buffer(4096);
        va_list copy;
        va_copy(copy, args);
        const int n = BSE::FormatMessageV(buffer.data(), buffer.size(), code, copy);
        va_end(copy);
        if (n > 0)
            std::fputs(Utf8(buffer.data()).c_str(), stdout);
    }
    bool OnHandleError(BSE::IError*) override { return false; }
};

// Prints each counted finding as the handler takes it.
class CFindingPrinter : public BSE::IErrorListener {
public:
    explicit CFindingPrinter(const PDF::CValidator* pValidator) : m_pValidator(pValidator) {}
    void OnErrorTaken(const BSE::IError* pError) override {
        const uint32_t c = pError->GetCode();
        const bool bPDFA = m_pValidator->GetComplianceOfRun().IsPDFA();
        if (!((c & 0x80000000u) || ((c & 0x8000u) && bPDFA)))
            return;
        auto* p = dynamic_cast<const BSE::CContextError*>(pError);
        uint32_t nCategory = PDF::GetIssueCategory(pError);
        if (nCategory == 0)
            nCategory = PDF::GetDefaultIssueCategory(c);
        const size_t nSize = pError->GetMessage(nullptr, 0);
        std::vector<unsigned short> text(nSize + 1, 0);
        pError->GetMessage(text.data(), text.size());
        const std::string context = Utf8(PDF::GetContextDesc(pError).GetData());
        std::printf("0x%08X 0x%X %lld %lld \"%s\" %s\n", c, nCategory,
                    p != nullptr ? static_cast<long long>(p->GetIntegerValue("Page No.", 0)) : 0LL,
                    p != nullptr ? static_cast<long long>(p->GetIntegerValue("Object No.", 0)) : 0LL,
                    context.c_str(), Utf8(text.data()).c_str());
    }

private:
    const PDF::CValidator* m_pValidator;
};

// Writes the names of the embedded files it is handed.
class CNamingValidator : public PDF::CValidator {
public:
    using PDF::CValidator::CValidator;
    bool m_bNames = false;
    bool OnEmbeddedFile(const PDF::CObjectPtr& pStream, const PDF::CTextString& name) override {
        if (m_bNames) {
            PDF::CTextString text(name);
            std::printf("embedded file %s\n", Utf8(text.GetUnicode(), static_cast<size_t>(text.GetUnicodeLength())).c_str());
        }
        return PDF::CValidator::OnEmbeddedFile(pStream, name);
    }
};

struct SArgs {
    const char* m_szFile = nullptr;
    const char* m_szLevel = nullptr;
    const char* m_szPassword = "";
    bool m_bDetails = false, m_bSummary = false, m_bStopFirst = false, m_bPreAnalysis = false, m_bFlags = false;
    bool m_bPageTransparency = false;
    const char* m_szProfile = nullptr;
    bool m_bEmbeddedInMemory = false, m_bEmbeddedNames = false;

    bool Read(int argc, char** argv) {
        for (int i = 1; i < argc; ++i) {
            const char* a = argv[i];
            if (std::strcmp(a, "--level") == 0 && i + 1 < argc)
                m_szLevel = argv[++i];
            else if (std::strcmp(a, "-p") == 0 && i + 1 < argc)
                m_szPassword = argv[++i];
            else if (std::strcmp(a, "--details") == 0)
                m_bDetails = true;
            else if (std::strcmp(a, "--summary") == 0)
                m_bSummary = true;
            else if (std::strcmp(a, "--stop-first") == 0)
                m_bStopFirst = true;
            else if (std::strcmp(a, "--pre-analysis") == 0)
                m_bPreAnalysis = true;
            else if (std::strcmp(a, "--flags") == 0)
                m_bFlags = true;
            else if (std::strcmp(a, "--page-transparency") == 0)
                m_bPageTransparency = true;
            else if (std::strcmp(a, "--profile") == 0 && i + 1 < argc)
                m_szProfile = argv[++i];
            else if (std::strcmp(a, "--embedded-in-memory") == 0)
                m_bEmbeddedInMemory = true;
            else if (std::strcmp(a, "--embedded-names") == 0)
                m_bEmbeddedNames = true;
            else if (a[0] != '-' && m_szFile == nullptr)
                m_szFile = a;
            else
                return false;
        }
        return m_szFile != nullptr;
    }
};

} // namespace

int main(int argc, char** argv) {
    PDF::InstallServices();
    SArgs args;
    if (!args.Read(argc, argv)) {
        std::fprintf(stderr,
                     "usage: pdfcheck FILE [--level NAME] [-p PASSWORD] [--details] [--summary] [--stop-first] "
                     "[--pre-analysis] [--flags] [--page-transparency] [--profile INI] [--embedded-in-memory] "
                     "[--embedded-names]\n");
        return 2;
    }
    PDF::TPDFCompliance nLevel = 0;
    if (args.m_szLevel != nullptr && (nLevel = PDF::FindCompliance(args.m_szLevel)) == 0) {
        std::fprintf(stderr, "pdfcheck: unknown level \"%s\"\n", args.m_szLevel);
        return 2;
    }
    CPrintHandler handler;
    BSE::CObjectPtr<BSE::CFileStream> pInput(new BSE::CFileStream(args.m_szFile, BSE::CFileStream::eRead, &handler));
    if (!pInput->IsValid()) {
        std::fprintf(stderr, "pdfcheck: cannot open \"%s\"\n", args.m_szFile);
        return 2;
    }
    int nResult;
    {
        PDF::CDocument document(&handler);
        CNamingValidator validator(&document);
        validator.m_bNames = args.m_bEmbeddedNames;
        CFindingPrinter printer(&validator);
        handler.AddListener(&printer);
        if (args.m_szProfile != nullptr) {
            BSE::CObjectPtr<BSE::CFileStream> pProfile(
                new BSE::CFileStream(args.m_szProfile, BSE::CFileStream::eRead, &handler));
            // A profile that cannot be read is reported; the run goes on without custom checks.
            validator.SetCustomChecks(pProfile.Get());
        }
        if (args.m_bPreAnalysis) {
            validator.SetMarkErrorObjects(true);
            validator.m_bConversionHints = true;
        }
        validator.SetRecordFindings(args.m_bDetails);
        validator.SetReportSummary(args.m_bSummary);
        validator.SetEmbeddedFilesInMemory(args.m_bEmbeddedInMemory);
        if (!validator.Open(pInput.Get(), PDF::CTextString(PDF::CString(args.m_szPassword)), nLevel)) {
            handler.RemoveListener(&printer);
            return 2;
        }
        validator.SetStopOnFirstError(args.m_bStopFirst);
        const bool bRun = validator.Validate();
        handler.RemoveListener(&printer);
        if (args.m_bFlags) {
            BSE::CPaletteVector flags;
            validator.TakeObjectFlags(flags);
            for (size_t i = 1; i < flags.size(); ++i)
                if (flags[i] != 0)
                    std::printf("flags %zu 0x%08X\n", i, flags[i]);
        }
        if (args.m_bPreAnalysis) {
            // What the converter reads after its pre-analysis.
            std::printf("structure flags 0x%X\n", static_cast<unsigned>(validator.m_iStructureFlags));
            for (const auto& type : validator.GetStructTypeResults())
                std::printf("structure type %s %s\n", type.first.c_str(), type.second == 1 ? "standard" : "not standard");
            std::printf("unicode text %s\n", validator.m_bAnyPageText ? "yes" : "no");
            // Per font of the document (descendants of Type 0 fonts with their parent): object,
            // name, problem bits, usage bits and the number of codes shown outside ActualText.
            PDF::CValidator::CFontPropsMap props;
            validator.GetFontProps(props);
            document.ForEachCachedFont([&props](PDF::CFont* pFont) {
                if (dynamic_cast<PDF::CCIDFont*>(pFont) != nullptr)
                    return;
                const char* szName = pFont->GetBaseFontName();
                const auto it = props.find(pFont);
                const size_t nShown = it != props.end() ? static_cast<size_t>(it->second.CountSet()) : 0;
                std::printf("font %d %s problems 0x%08X usage 0x%08X shown %zu\n",
                            pFont->GetDictionary() != nullptr ? pFont->GetDictionary()->GetObjNumber() : 0,
                            szName != nullptr && szName[0] != 0 ? szName : "-",
                            static_cast<unsigned>(pFont->m_nProblems & 0x0FFFFFFFu),
                            static_cast<unsigned>(pFont->m_nProblems & 0xF0000000u), nShown);
            });
        }
        if (args.m_bPageTransparency)
            for (int n = 1, nPages = document.GetPageCount(); n <= nPages; ++n)
                std::printf("page %d transparency %s\n", n,
                            PDF::PageUsesTransparency(document.GetPage(n).GetObjectPtr()) ? "yes" : "no");
        nResult = !bRun ? 2 : validator.m_bConforming ? 0 : 1;
        document.Close();
    }
    return nResult;
}
