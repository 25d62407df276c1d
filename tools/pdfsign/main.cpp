// pdfsign IN OUT [--visible PAGE X1 Y1 X2 Y2] [--text1 T] [--text2 T] [--image FILE]
//         [--certify P] [--timestamp] [--no-dss] [--name N] [--field F] [--font1 F]
// copies IN to OUT through the signer and adds one signature with the signature handler the
// program has (none is built in: the session then cannot be created). Prints "result 1" or
// "result 0" and the message of the last error reported. Exit code 0 when the signature was
// made, 1 when not, 3 when a file cannot be opened or the command line is wrong.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/text.h"
#include "converter/signer/signcopier.h"
#include "streams/filestream.h"
#include "streams/outputfilestream.h"
#include "streams/streamerrorhandler.h"

namespace {

std::u16string FromUtf8(const char* sz) {
    std::vector<unsigned short> buffer(std::strlen(sz) + 1);
    const std::size_t n = BSE::Utf8ToUtf16(sz, BSE::kZeroTerminated, buffer.data(), buffer.size());
    return std::u16string(reinterpret_cast<const char16_t*>(buffer.data()), n);
}

std::string LastMessage(BSE::CAPIErrorHandler& handler) {
    const BSE::IError* pError = handler.GetLastError();
    if (pError == nullptr)
        return std::string();
    unsigned short buffer[2048];
    pError->GetMessage(buffer, sizeof buffer / sizeof buffer[0]);
    char text[8192];
    const std::size_t n = BSE::Utf16ToUtf8(buffer, BSE::kZeroTerminated, text, sizeof text);
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X ", pError->GetCode());
    return std::string(code) + std::string(text, n);
}

int Usage() {
    std::fprintf(stderr, "usage: pdfsign IN OUT [--visible PAGE X1 Y1 X2 Y2] [--text1 T] [--text2 T] [--image FILE] "
                         "[--certify P] [--timestamp] [--no-dss] [--name N] [--field F] [--font1 F]\n");
    return 3;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<const char*> files;
    CSignatureSettings settings;
    int nCertify = -1;
    bool bTimeStamp = false, bNoDSS = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (a == "--visible") {
            if (i + 5 >= argc)
                return Usage();
            settings.m_nPage = std::atoi(argv[++i]);
            const double x1 = std::atof(argv[++i]), y1 = std::atof(argv[++i]);
            const double x2 = std::atof(argv[++i]), y2 = std::atof(argv[++i]);
            settings.m_rect = BSE::CRect(x1, y1, x2, y2);
        } else if (a == "--text1" || a == "--text2" || a == "--image" || a == "--name" || a == "--field" ||
                   a == "--font1") {
            const char* v = next();
            if (v == nullptr)
                return Usage();
            std::u16string& target = a == "--text1"   ? settings.m_text1
                                     : a == "--text2" ? settings.m_text2
                                     : a == "--image" ? settings.m_imagePath
                                     : a == "--name"  ? settings.m_name
                                     : a == "--field" ? settings.m_fieldName
                                                      : settings.m_fontName1;
            target = FromUtf8(v);
        } else if (a == "--certify") {
            const char* v = next();
            if (v == nullptr)
                return Usage();
            nCertify = std::atoi(v);
        } else if (a == "--timestamp") {
            bTimeStamp = true;
        } else if (a == "--no-dss") {
            bNoDSS = true;
        } else if (a[0] != '-') {
            files.push_back(argv[i]);
        } else {
            return Usage();
        }
    }
    if (files.size() != 2)
        return Usage();
    BSE::CObjectPtr<BSE::CFileStream> pLog(new BSE::CFileStream(nullptr, BSE::CFileStream::eWriteStdErr));
    BSE::CAPIErrorHandler handler;
    handler.SetStream(pLog.Get(), 1);
    handler.SetThreshold(0x8000);
    bool bSigned = false;
    {
        PDF::CSigner::Initialize();
        PDF::CSigningCopier copier(&handler);
        copier.SetNoSecurityStore(bNoDSS);
        if (nCertify >= 0)
            copier.SetCertificationSignature(&settings, nCertify);
        else if (bTimeStamp)
            copier.SetTimeStampSignature(&settings);
        else
            copier.SetSignature(&settings);
        BSE::CObjectPtr<BSE::CFileStream> pInput(new BSE::CFileStream(files[0], BSE::CFileStream::eRead, &handler));
        BSE::CObjectPtr<BSE::COutputFileStream> pOutput(new BSE::COutputFileStream(files[1], &handler));
        if (!pInput->IsValid() || !pOutput->IsValid() || !copier.OpenInput(pInput.Get(), PDF::CString()))
            return 3;
        const bool bCopied = copier.Copy(pOutput.Get(), PDF::CString(), PDF::CString(), -1, 0, nullptr, nullptr);
        copier.CloseInput();
        bSigned = copier.GetSignResult();
        copier.Reset();
        if (!bCopied || !pOutput->Commit())
            return 3;
    }
    PDF::CSigner::Terminate();
    std::printf("result %d\n", bSigned ? 1 : 0);
    const std::string message = LastMessage(handler);
    if (!message.empty())
        std::printf("message %s\n", message.c_str());
    return bSigned ? 0 : 1;
}
