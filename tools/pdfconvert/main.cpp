// pdfconvert IN OUT [--level pdfa-2b] [--mask N] [--password-file F] [--analyze-only] [--force]
//            [--allow-upgrade] [--allow-downgrade] [--linearize] [--size-limit MIB]
//            [--no-post-analysis] [--font-dir DIR]... [--embed-all-fonts] [--replace-embedded-fonts]
//            [--type1-as-cff] [--embed-cmaps] [--output-intent PROFILE] [--device-profile PROFILE]
//            [--fields-to-stamps] [--embed FILE]... [--associate PAGE RELATIONSHIP MIME FILE]...
//            [--invoice TYPE FILE [RELATIONSHIP]] [--convert-embedded]
// converts IN to PDF/A through one file converter, prints the log lines on standard output and
// exits with the conversion's result (0 success, 1 input not opened, 2 output not created,
// 4 not converted, 5 conversion errors, 6 post analysis failed, 8 input not conformant in
// analyse-only mode; 3 for a wrong command line). OUT is written into a temporary file in its
// folder and put in place only for the results 0, 5 and 6; an OUT that is IN is refused.
// The profile options are applied in their order, each against the level given before it.
// --embed adds a plain embedded file; --associate a file associated with page PAGE (0: the
// document; an empty RELATIONSHIP or MIME gives none); --invoice an electronic invoice of the
// type word (zf1bas .. zf21xr, zf, fx, ...) with an optional relationship name;
// --convert-embedded converts embedded PDF files of PDF/A-3 outputs too.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "converter/converter.h"
#include "startup/startup.h"
#include "pdf/document/embeddedfile.h"
#include "pdf/document/invoice.h"
#include "streams/filestream.h"
#include "streams/outputfilestream.h"
#include "streams/streamerrorhandler.h"

namespace {

// The log on standard output.
class CStdoutStream : public BSE::CObject, public BSE::IBasicStream<unsigned char> {
public:
    bool IsValid() const override { return true; }
    bool Reset() override { return false; }
    std::size_t Read(unsigned char*, std::size_t) override { return 0; }
    std::size_t Write(const unsigned char* pData, std::size_t n) override {
        return std::fwrite(pData, 1, n, stdout);
    }

protected:
    ~CStdoutStream() override { std::fflush(stdout); }
};

int Usage() {
    std::fprintf(stderr, "usage: pdfconvert IN OUT [--level pdfa-2b] [--mask N] [--password-file F] "
                         "[--analyze-only] [--force] [--allow-upgrade] [--allow-downgrade] [--linearize] "
                         "[--size-limit MIB] [--no-post-analysis] [--font-dir DIR]... [--embed-all-fonts] "
                         "[--replace-embedded-fonts] [--type1-as-cff] [--embed-cmaps] [--output-intent PROFILE] "
                         "[--device-profile PROFILE] [--fields-to-stamps] [--embed FILE]... "
                         "[--associate PAGE RELATIONSHIP MIME FILE]... [--invoice TYPE FILE [RELATIONSHIP]] "
                         "[--convert-embedded]\n");
    return 3;
}

bool SameFile(const char* a, const char* b) {
    struct stat sa {
    }, sb{};
    if (::stat(a, &sa) != 0 || ::stat(b, &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool ParseNumber(const char* sz, long long nMax, long long& n) {
    if (sz == nullptr || *sz == 0)
        return false;
    char* pEnd = nullptr;
    n = std::strtoll(sz, &pEnd, 10);
    return *pEnd == 0 && n >= 0 && n <= nMax;
}

// An AFRelationship name: a standard one or a second-class name.
bool IsRelationshipName(const char* sz) {
    if (sz == nullptr)
        return false;
    const std::string name(sz);
    for (const char* szKnown : {"Unspecified", "Source", "Data", "Alternative", "Supplement"})
        if (name == szKnown)
            return true;
    return name.size() >= 5 && name[4] == '_' && name[0] != '-';
}

std::u16string Utf16(const char* sz) {
    std::u16string text;
    for (const char* p = sz; p != nullptr && *p != 0; ++p)
        text += static_cast<char16_t>(static_cast<unsigned char>(*p));
    return text;
}

// A file to embed, noted while the options are read and opened after them.
struct SFileOption {
    const char* path;
    int page;
    std::u16string relationship;
    std::u16string mime;
};

} // namespace

int main(int argc, char** argv) {
    std::vector<const char*> files;
    const char* szLevel = "pdfa-2b";
    const char* szPasswordFile = nullptr;
    long long nMask = 0x10F4, nSizeLimit = 0;
    bool bAnalyzeOnly = false, bForce = false, bUpgrade = false, bDowngrade = false, bLinearize = false;
    bool bFieldsToStamps = false;
    bool bPostAnalysis = true;
    bool bEmbedAllFonts = false, bReplaceEmbedded = false, bType1AsCff = false, bEmbedCMaps = false;
    std::vector<std::string> fontDirectories;
    std::vector<SFileOption> fileOptions;
    const char* szInvoice = nullptr;
    const char* szInvoiceRelationship = nullptr;
    uint32_t nInvoiceType = 0;
    bool bConvertEmbedded = false;
    // The level and profile options in their order: 0 level, 1 output intent, 2 device profile.
    std::vector<std::pair<int, const char*>> colourOptions;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (a == "--level") {
            if ((szLevel = next()) == nullptr)
                return Usage();
            colourOptions.emplace_back(0, szLevel);
        } else if (a == "--output-intent" || a == "--device-profile") {
            const char* szPath = next();
            if (szPath == nullptr)
                return Usage();
            colourOptions.emplace_back(a == "--output-intent" ? 1 : 2, szPath);
        } else if (a == "--mask") {
            if (!ParseNumber(next(), 0xFFFFFFFFLL, nMask) || (nMask & 0x2D03) != 0)
                return Usage();
        } else if (a == "--password-file") {
            if ((szPasswordFile = next()) == nullptr)
                return Usage();
        } else if (a == "--size-limit") {
            if (!ParseNumber(next(), 1LL << 40, nSizeLimit))
                return Usage();
        } else if (a == "--analyze-only") {
            bAnalyzeOnly = true;
        } else if (a == "--force") {
            bForce = true;
        } else if (a == "--allow-upgrade") {
            bUpgrade = true;
        } else if (a == "--allow-downgrade") {
            bDowngrade = true;
        } else if (a == "--linearize") {
            bLinearize = true;
        } else if (a == "--fields-to-stamps") {
            bFieldsToStamps = true;
        } else if (a == "--no-post-analysis") {
            bPostAnalysis = false;
        } else if (a == "--font-dir") {
            const char* szDir = next();
            if (szDir == nullptr)
                return Usage();
            fontDirectories.emplace_back(szDir);
        } else if (a == "--embed-all-fonts") {
            bEmbedAllFonts = true;
        } else if (a == "--replace-embedded-fonts") {
            bReplaceEmbedded = true;
        } else if (a == "--type1-as-cff") {
            bType1AsCff = true;
        } else if (a == "--embed-cmaps") {
            bEmbedCMaps = true;
        } else if (a == "--embed") {
            const char* szPath = next();
            if (szPath == nullptr)
                return Usage();
            fileOptions.push_back({szPath, -1, u"", u""});
        } else if (a == "--associate") {
            long long nPage = 0;
            const char* szPage = next();
            const char* szRelationship = next();
            const char* szMime = next();
            const char* szPath = next();
            if (!ParseNumber(szPage, 0x7FFFFFFF, nPage) || szPath == nullptr)
                return Usage();
            fileOptions.push_back({szPath, static_cast<int>(nPage), Utf16(szRelationship), Utf16(szMime)});
        } else if (a == "--invoice") {
            const char* szType = next();
            szInvoice = next();
            if (szType == nullptr || szInvoice == nullptr || (nInvoiceType = PDF::ParseInvoiceType(szType)) == 0)
                return Usage();
            if (i + 1 < argc && IsRelationshipName(argv[i + 1]))
                szInvoiceRelationship = argv[++i];
        } else if (a == "--convert-embedded") {
            bConvertEmbedded = true;
        } else if (!a.empty() && a[0] != '-') {
            files.push_back(argv[i]);
        } else {
            return Usage();
        }
    }
    if (files.size() != 2)
        return Usage();
    if (SameFile(files[0], files[1])) {
        std::fprintf(stderr, "pdfconvert: the output must not be the input\n");
        return 2;
    }
    std::string password;
    if (szPasswordFile != nullptr) {
        std::ifstream in(szPasswordFile, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "pdfconvert: cannot read the password file\n");
            return 3;
        }
        std::getline(in, password);
        if (!password.empty() && password.back() == '\r')
            password.pop_back();
    }

    PDF::InstallServices();
    BSE::CObjectPtr<CStdoutStream> pLog(new CStdoutStream());
    BSE::CAPIErrorHandler handler;
    handler.SetStream(pLog.Get(), 1);
    int nResult;
    {
        BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> pInput(
            new BSE::CFileStream(files[0], BSE::CFileStream::eRead, &handler));
        if (!pInput->IsValid())
            return 1;
        BSE::CObjectPtr<BSE::COutputFileStream> pFile;
        BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> pOutput;
        if (!bAnalyzeOnly) {
            pFile = new BSE::COutputFileStream(files[1], &handler);
            if (!pFile->IsValid())
                return 2;
            pOutput = pFile.Get();
        }
        PDF::CFileConverter converter(&handler);
        for (const auto& [nKind, szValue] : colourOptions) {
            if (nKind == 0) {
                converter.SetCompliance(PDF::FindCompliance(szValue));
            } else if (nKind == 1 && !converter.SetOutputIntentProfile(szValue)) {
                std::fprintf(stderr, "Invalid output intent profile %s\n", szValue);
                return 3;
            } else if (nKind == 2 && !converter.SetColorSpaceProfile(szValue)) {
                std::fprintf(stderr, "Invalid color space profile %s\n", szValue);
                return 3;
            }
        }
        converter.SetCompliance(PDF::FindCompliance(szLevel));
        converter.m_errorMask = static_cast<uint32_t>(nMask);
        converter.m_forceConversion = bForce;
        converter.m_postAnalysis = bPostAnalysis;
        converter.m_allowUpgrade = bUpgrade;
        converter.m_allowDowngrade = bDowngrade;
        converter.m_analyzeOnly = bAnalyzeOnly;
        converter.m_outputSizeLimit = nSizeLimit * 1048576LL;
        converter.SetLinearize(bLinearize);
        converter.m_signedFieldsToStamps = bFieldsToStamps;
        converter.m_fontDirectories = fontDirectories;
        converter.m_embedAllFonts = bEmbedAllFonts;
        converter.SetKeepEmbeddedFontPrograms(!bReplaceEmbedded);
        converter.m_embedType1AsCff = bType1AsCff;
        converter.m_embedPredefinedCMaps = bEmbedCMaps;
        converter.m_convertEmbeddedPdf = bConvertEmbedded;
        for (const SFileOption& option : fileOptions) {
            auto text = [](const std::u16string& s) {
                return s.empty() ? nullptr : reinterpret_cast<const unsigned short*>(s.c_str());
            };
            BSE::CObjectPtr<PDF::CEmbeddedFile> pFile = PDF::CEmbeddedFile::CreateFromPath(
                option.path, &handler, nullptr, option.page, text(option.relationship), text(option.mime), nullptr,
                nullptr);
            if (!pFile) {
                std::fprintf(stderr, "pdfconvert: cannot open the file %s\n", option.path);
                return 3;
            }
            converter.m_filesToEmbed.push_back(pFile);
        }
        if (szInvoice != nullptr) {
            converter.m_invoiceFile =
                PDF::CEmbeddedFile::CreateFromPath(szInvoice, &handler, nullptr, -1, nullptr, nullptr, nullptr, nullptr);
            if (!converter.m_invoiceFile) {
                std::fprintf(stderr, "pdfconvert: cannot open the invoice %s\n", szInvoice);
                return 3;
            }
            converter.m_invoiceType = nInvoiceType;
            converter.m_invoiceRelationship = szInvoiceRelationship != nullptr ? szInvoiceRelationship : "";
        }
        nResult = converter.Convert(pInput, PDF::CTextString(PDF::CString(password.c_str())), pOutput);
        pOutput = nullptr;
        if (pFile && (nResult == 0 || nResult == 5 || nResult == 6) && !pFile->Commit())
            nResult = 2;
    }
    std::fflush(stdout);
    return nResult;
}
