// pdfstamp IN OUT STAMPFILE [--in-place] [--allow-dir DIR]...: copies IN to OUT through the
// stamper with the stamps of the XML stamp file (with --in-place OUT is a copy of IN updated
// incrementally) and prints the stamping result (0 success, 1 warning, 2 error) and the
// message of the last error reported. Exit code: the result, 3 when a file cannot be opened
// or the command line is wrong.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "startup/startup.h"

#include "base/text.h"
#include "converter/stamper/stampcopier.h"
#include "streams/filestream.h"
#include "streams/outputfilestream.h"
#include "streams/streamerrorhandler.h"

namespace {

std::string Folder(const std::string& path) {
    const std::size_t n = path.rfind('/');
    return n == std::string::npos ? std::string(".") : n == 0 ? std::string("/") : path.substr(0, n);
}

bool CopyFile(const char* szFrom, const char* szTo) {
    std::FILE* in = std::fopen(szFrom, "rb");
    if (in == nullptr)
        return false;
    std::FILE* out = std::fopen(szTo, "wb");
    if (out == nullptr) {
        std::fclose(in);
        return false;
    }
    char buffer[65536];
    bool bOK = true;
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
        bOK = bOK && std::fwrite(buffer, 1, n, out) == n;
    std::fclose(in);
    return std::fclose(out) == 0 && bOK;
}

std::string LastMessage(BSE::CAPIErrorHandler& handler) {
    const BSE::IError* pError = handler.GetLastError();
    if (pError == nullptr)
        return std::string();
    unsigned short buffer[2048];
    pError->GetMessage(buffer, sizeof buffer / sizeof buffer[0]);
    char text[8192];
    const std::size_t n = BSE::Utf16ToUtf8(buffer, BSE::kZeroTerminated, text, sizeof text);
    return n > 0 ? std::string(text) : std::string();
}

} // namespace

int main(int argc, char** argv) {
    PDF::InstallServices();
    std::vector<const char*> files;
    std::vector<std::string> allowed;
    bool bInPlace = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--in-place") == 0)
            bInPlace = true;
        else if (std::strcmp(argv[i], "--allow-dir") == 0 && i + 1 < argc)
            allowed.push_back(argv[++i]);
        else if (argv[i][0] != '-')
            files.push_back(argv[i]);
        else
            files.clear(), files.resize(9);
    }
    if (files.size() != 3) {
        std::fprintf(stderr, "usage: pdfstamp IN OUT STAMPFILE [--in-place] [--allow-dir DIR]...\n");
        return 3;
    }
    BSE::CObjectPtr<BSE::CFileStream> pLog(new BSE::CFileStream(nullptr, BSE::CFileStream::eWriteStdErr));
    BSE::CAPIErrorHandler handler;
    handler.SetStream(pLog.Get(), 1);
    handler.SetThreshold(0x8000);
    BSE::CObjectPtr<BSE::CFileStream> pStampFile(new BSE::CFileStream(files[2], BSE::CFileStream::eRead, &handler));
    if (!pStampFile->IsValid())
        return 3;
    int nResult = 2;
    {
        PDF::CStampingCopier copier(&handler);
        copier.SetStampFolder(Folder(files[2]));
        for (const auto& folder : allowed)
            copier.AddAllowedFolder(folder);
        copier.SetStampFile(pStampFile.Get());
        if (bInPlace) {
            if (!CopyFile(files[0], files[1]))
                return 3;
            BSE::CObjectPtr<BSE::CFileStream> pFile(
                new BSE::CFileStream(files[1], BSE::CFileStream::eReadWrite, &handler));
            if (!pFile->IsValid() || !copier.OpenInPlace(pFile.Get(), PDF::CString()))
                return 3;
            nResult = copier.StampInPlace();
            if (!copier.CloseInPlace())
                nResult = 2;
        } else {
            BSE::CObjectPtr<BSE::CFileStream> pInput(new BSE::CFileStream(files[0], BSE::CFileStream::eRead, &handler));
            BSE::CObjectPtr<BSE::COutputFileStream> pOutput(new BSE::COutputFileStream(files[1], &handler));
            if (!pInput->IsValid() || !pOutput->IsValid() || !copier.OpenInput(pInput.Get(), PDF::CString()))
                return 3;
            const bool bCopied = copier.Copy(pOutput.Get(), PDF::CString(), PDF::CString(), -1, 0, nullptr, nullptr);
            copier.CloseInput();
            nResult = copier.GetBeginResult() < 0 ? 2 : copier.GetBeginResult();
            if (!copier.AllPagesStamped() && nResult == 0)
                nResult = 2;
            if (!bCopied || !pOutput->Commit())
                return 3;
        }
    }
    std::printf("result %d\n", nResult);
    const std::string message = LastMessage(handler);
    if (!message.empty())
        std::printf("message %s\n", message.c_str());
    return nResult;
}
