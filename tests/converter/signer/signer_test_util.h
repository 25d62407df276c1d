// Helpers of the signer tests: small input files, a signing copy run in process over the
// handler double, the two signed ranges of a file and the peers that check them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../../pdf/objects/reader_test_util.h"
#include "../../pdf/objects/tool_test_util.h"
#include "base/text.h"
#include "cmsdouble.h"
#include "converter/signer/signcopier.h"
#include "pdf/objects/linearize.h"
#include "streams/filestream.h"
#include "streams/outputfilestream.h"

namespace sigtest {

constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Keeps the reported errors (code and "msg").
class CErrorRecorder : public BSE::CErrorHandler {
public:
    CErrorRecorder() { SetThreshold(0); }
    void OnReport(uint32_t, va_list) override {}
    bool OnHandleError(BSE::IError* pError) override {
        m_codes.push_back(pError->GetCode());
        std::string msg;
        if (auto* p = dynamic_cast<BSE::CContextError*>(pError)) {
            const unsigned short* sz = p->GetProperties().GetText("msg");
            for (; sz != nullptr && *sz != 0; ++sz)
                msg += static_cast<char>(*sz);
            m_hasMsg.push_back(p->GetProperties().Find("msg") >= 0);
            m_integers.push_back(p->GetProperties().GetIntegerValue("code", -1));
        } else {
            m_hasMsg.push_back(false);
            m_integers.push_back(-1);
        }
        m_messages.push_back(msg);
        unsigned short text[1024];
        pError->GetMessage(text, 1024);
        char utf8[4096];
        m_texts.emplace_back(utf8, BSE::Utf16ToUtf8(text, BSE::kZeroTerminated, utf8, sizeof utf8));
        return false;
    }
    int Count(uint32_t nCode) const {
        int n = 0;
        for (uint32_t c : m_codes)
            n += c == nCode;
        return n;
    }
    int Index(uint32_t nCode) const {
        for (size_t i = 0; i < m_codes.size(); ++i)
            if (m_codes[i] == nCode)
                return static_cast<int>(i);
        return -1;
    }
    std::vector<uint32_t> m_codes;
    std::vector<std::string> m_messages, m_texts;
    std::vector<bool> m_hasMsg;
    std::vector<int64_t> m_integers;
};

inline std::string Folder() {
    static const std::string folder = [] {
        const auto dir = std::filesystem::temp_directory_path() / ("signer-tests-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        return dir.string();
    }();
    return folder;
}

// Removes the test files and the test identity when the program ends.
class CFolderCleanup : public ::testing::Environment {
public:
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(Folder(), ec);
        if (!IdentityFolder().empty())
            std::filesystem::remove_all(IdentityFolder(), ec);
    }
};
inline const bool g_bCleanupRegistered = (::testing::AddGlobalTestEnvironment(new CFolderCleanup), true);

inline std::string WriteFile(const std::string& name, const std::string& data) {
    const std::string path = Folder() + "/" + name;
    std::ofstream(path, std::ios::binary) << data;
    return path;
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A document of pages with the given rotations (200 x 300 points, a grey square each), plus
// extra catalog entries and extra objects (numbered after the pages).
inline std::string MakeDocument(const std::vector<int>& rotations, const std::string& catalogExtra = "",
                                const std::vector<std::string>& extra = {},
                                const std::string& header = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n") {
    const int n = static_cast<int>(rotations.size());
    std::vector<std::string> bodies;
    std::string kids;
    for (int i = 0; i < n; ++i)
        kids += std::to_string(3 + 2 * i) + " 0 R ";
    bodies.push_back("<< /Type /Catalog /Pages 2 0 R " + catalogExtra + " >>");
    bodies.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(n) + " >>");
    for (int i = 0; i < n; ++i) {
        bodies.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] /Rotate " + std::to_string(rotations[i]) +
                         " /Contents " + std::to_string(4 + 2 * i) + " 0 R /Resources << >> >>");
        const std::string content = "0.5 g 20 20 60 60 re f";
        bodies.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    }
    for (const std::string& e : extra)
        bodies.push_back(e);
    return readertest::MakePdf(bodies, "", header);
}

enum EMode { eSign, eCertify, eTimeStamp, ePrepareOnly };

struct SSignRun {
    bool bCopied = false;
    bool bSigned = false;
    CErrorRecorder errors;
};

// Copies the input through the signer with the settings; the output file at out.
inline std::unique_ptr<SSignRun> SignFile(const std::string& in, const std::string& out, CSignatureSettings& settings,
                                          EMode mode = eSign, bool bNoDSS = false, bool bLinearize = false,
                                          const std::function<void(PDF::CSigningCopier&)>& prepare = nullptr) {
    auto run = std::make_unique<SSignRun>();
    PDF::CSigningCopier copier(&run->errors);
    if (prepare)
        prepare(copier);
    copier.SetNoSecurityStore(bNoDSS);
    copier.SetLinearize(bLinearize);
    if (mode == eCertify)
        copier.SetCertificationSignature(&settings, 2);
    else if (mode == eTimeStamp)
        copier.SetTimeStampSignature(&settings);
    else if (mode == ePrepareOnly)
        copier.PrepareSignature(&settings);
    else
        copier.SetSignature(&settings);
    BSE::CObjectPtr<BSE::CFileStream> pInput(new BSE::CFileStream(in.c_str(), BSE::CFileStream::eRead));
    BSE::CObjectPtr<BSE::COutputFileStream> pOutput(new BSE::COutputFileStream(out.c_str()));
    if (!pInput->IsValid() || !pOutput->IsValid() || !copier.OpenInput(pInput.Get(), PDF::CString()))
        return run;
    run->bCopied = copier.Copy(pOutput.Get(), PDF::CString(), PDF::CString(), -1, 0, nullptr, nullptr) &&
                   pOutput->Commit();
    copier.CloseInput();
    run->bSigned = copier.GetSignResult();
    copier.Reset();
    return run;
}

// The four /ByteRange values of the first signature dictionary in the file (empty: none).
inline std::vector<int64_t> ByteRange(const std::string& pdf) {
    const size_t p = pdf.rfind("/ByteRange");
    std::vector<int64_t> v;
    if (p == std::string::npos)
        return v;
    std::istringstream in(pdf.substr(pdf.find('[', p) + 1, 200));
    for (int i = 0; i < 4; ++i) {
        int64_t n;
        if (in >> n)
            v.push_back(n);
    }
    return v;
}

// The signed ranges' bytes and the DER value of /Contents.
inline bool SplitSigned(const std::string& pdf, std::string& signedBytes, std::string& der) {
    const std::vector<int64_t> r = ByteRange(pdf);
    if (r.size() != 4 || r[0] != 0 || r[2] + r[3] != static_cast<int64_t>(pdf.size()) || r[1] >= r[2])
        return false;
    signedBytes = pdf.substr(0, static_cast<size_t>(r[1])) + pdf.substr(static_cast<size_t>(r[2]));
    const std::string hex = pdf.substr(static_cast<size_t>(r[1]) + 1, static_cast<size_t>(r[2] - r[1] - 2));
    der.clear();
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        der += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    while (!der.empty() && der.back() == 0)
        der.pop_back();
    return pdf[static_cast<size_t>(r[1])] == '<' && pdf[static_cast<size_t>(r[2] - 1)] == '>';
}

// openssl cms -verify over the two signed ranges.
inline bool OpensslVerifies(const std::string& file) {
    std::string data, der;
    if (!SplitSigned(ReadFile(file), data, der))
        return false;
    const std::string d = WriteFile(std::filesystem::path(file).filename().string() + ".data", data);
    const std::string s = WriteFile(std::filesystem::path(file).filename().string() + ".p7s", der + std::string(64, '\0'));
    // The value is padded with zeros; openssl reads the DER element and ignores what follows.
    const tooltest::SRun run = tooltest::Shell("openssl cms -verify -binary -inform DER -noverify -in " + tooltest::Quoted(s) +
                                               " -content " + tooltest::Quoted(d) + " -out /dev/null 2>&1");
    return run.m_nExit == 0;
}

inline std::string Pdfsig(const std::string& file) {
    return tooltest::Shell("pdfsig -nocert " + tooltest::Quoted(file) + " 2>&1").m_out;
}

inline bool QpdfCheck(const std::string& file) {
    const tooltest::SRun run = tooltest::Shell("qpdf --check " + tooltest::Quoted(file) + " 2>&1");
    return run.m_nExit == 0 && run.m_out.find("No syntax or stream encoding errors") != std::string::npos;
}

// The signed ranges of a file: from 0 to the "<" of the /Contents string that follows the
// /ByteRange and from after its ">" to the end of the file (empty text when they are not).
inline std::string CheckWholeFileRanges(const std::string& pdf) {
    const std::vector<int64_t> r = ByteRange(pdf);
    if (r.size() != 4 || r[0] != 0 || r[1] <= 10 || r[2] <= r[1] || r[2] + r[3] != static_cast<int64_t>(pdf.size()))
        return "byte range does not cover the file";
    if (pdf[static_cast<size_t>(r[1])] != '<' || pdf[static_cast<size_t>(r[2] - 1)] != '>')
        return "the hole is not a hexadecimal string";
    // Nothing but white space between /Contents and the string.
    const size_t nKey = pdf.rfind("/Contents", static_cast<size_t>(r[1]));
    if (nKey == std::string::npos ||
        pdf.substr(nKey + 9, static_cast<size_t>(r[1]) - nKey - 9).find_first_not_of(" \r\n") != std::string::npos)
        return "the hole is not the /Contents string";
    const std::string hex = pdf.substr(static_cast<size_t>(r[1]) + 1, static_cast<size_t>(r[2] - r[1] - 2));
    if (hex.find_first_not_of("0123456789ABCDEFabcdef") != std::string::npos)
        return "the /Contents string holds more than hexadecimal digits";
    return "";
}

inline std::string CheckLinearization(const std::string& file) {
    return tooltest::Shell("qpdf --check-linearization " + tooltest::Quoted(file) + " 2>&1").m_out;
}

// A linearized writer double that copies the file with the first occurrence of a text
// replaced by another (of the same length): a rewrite that lost what the signer must find.
class CMangledRewrite : public PDF::ILinearizedWriter {
public:
    CMangledRewrite(std::string from, std::string to) : m_from(std::move(from)), m_to(std::move(to)) {}
    bool RewriteFile(const char* szIn, const char* szOut, const PDF::CString&, const PDF::SLinearizeOptions&,
                     BSE::IErrorContext*, int* pSystemError) override {
        if (pSystemError != nullptr)
            *pSystemError = 0;
        std::string data = ReadFile(szIn);
        const size_t p = data.find(m_from);
        if (p != std::string::npos)
            data.replace(p, m_from.size(), m_to);
        std::ofstream(szOut, std::ios::binary) << data;
        return true;
    }
    bool RewriteMemory(BSE::CMemoryStream*, PDF::IByteStream*, const PDF::CString&, const PDF::SLinearizeOptions&,
                       BSE::IErrorContext*) override {
        return false;
    }

private:
    std::string m_from, m_to;
};

inline std::u16string U(const char* sz) {
    std::u16string s;
    for (; *sz != 0; ++sz)
        s += static_cast<char16_t>(static_cast<unsigned char>(*sz));
    return s;
}

} // namespace sigtest
