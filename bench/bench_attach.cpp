// Embedding one large file into a new PDF and reading it back, against
// "qpdf --add-attachment" embedding the same file and "qpdf --show-attachment" reading it:
// seconds and peak RSS of each side, and the ratios. The data streams through the Flate
// encoder while the output is written, so our peak memory should stay flat whatever the file
// size; run it with two sizes to see that.
//
//   bench_attach [MEGABYTES]   (default 1024) makes a file of that size (text-like lines
//                              mixed with pseudo-random bytes) in a temporary folder,
//                              embeds it and reads it back once each way; the bytes read
//                              back are checked against the file
//
// Our side runs in child processes of this program, so that its peak RSS is its own;
// temporary files go to PDFTMPDIR (else TMP, else /tmp).
// bench-libs: pdf_document
#include "startup/startup.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_process.h"
#include "pdf/document/document.h"
#include "pdf/document/embeddedfile.h"
#include "streams/filestream.h"
#include "streams/outputfilestream.h"

namespace {

class CQuiet : public BSE::CErrorHandler {
public:
    void OnReport(uint32_t, va_list) override {}
    bool OnHandleError(BSE::IError*) override { return false; }
};

bool MakeInput(const std::string& path, long long nBytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    std::vector<unsigned char> block(1 << 20);
    std::uint64_t x = 88172645463325252ull;
    for (long long done = 0; done < nBytes;) {
        for (size_t i = 0; i < block.size(); ++i) {
            if ((i & 4095) < 2048) {
                block[i] = static_cast<unsigned char>("invoice line item 0042 amount 17.50 EUR\n"[i % 40]);
            } else {
                x ^= x << 13, x ^= x >> 7, x ^= x << 17;
                block[i] = static_cast<unsigned char>(x);
            }
        }
        const size_t n = static_cast<size_t>(std::min<long long>(nBytes - done, static_cast<long long>(block.size())));
        if (std::fwrite(block.data(), 1, n, f) != n)
            break;
        done += static_cast<long long>(n);
    }
    return std::fclose(f) == 0;
}

// True when the two streams hold the same bytes; read block by block.
bool SameBytes(BSE::IBasicStream<unsigned char>* a, BSE::IBasicStream<unsigned char>* b) {
    if (a == nullptr || b == nullptr)
        return false;
    std::vector<unsigned char> x(1 << 16), y(1 << 16);
    for (;;) {
        const size_t n = a->ReadAll(x.data(), x.size());
        if (b->ReadAll(y.data(), y.size()) != n || std::memcmp(x.data(), y.data(), n) != 0)
            return false;
        if (n < x.size())
            return true;
    }
}

int Embed(const std::string& input, const std::string& output) {
    CQuiet quiet;
    BSE::CObjectPtr<BSE::COutputFileStream> pOutput(new BSE::COutputFileStream(output.c_str(), &quiet));
    {
        PDF::CDocument document(&quiet);
        if (!document.Create(pOutput, PDF::CString(), PDF::CString(), -2, 0, nullptr, nullptr, PDF::CString(), false,
                             false))
            return 1;
        PDF::CObjectPtr pPage = document.GetPageTree()->CreatePageObject();
        document.AppendPage(PDF::CPage(pPage));
        BSE::CObjectPtr<PDF::CEmbeddedFile> pFile = PDF::CEmbeddedFile::CreateFromPath(
            input.c_str(), &quiet, nullptr, -1, nullptr, nullptr, nullptr, nullptr);
        if (!pFile || !document.AddEmbeddedFile(pFile))
            return 1;
        if (!document.Close())
            return 1;
    }
    return pOutput->Commit() ? 0 : 1;
}

int ReadBack(const std::string& pdf, const std::string& input) {
    CQuiet quiet;
    BSE::CObjectPtr<BSE::CFileStream> pInput(new BSE::CFileStream(pdf.c_str(), BSE::CFileStream::eRead, &quiet));
    PDF::CDocument document(&quiet);
    if (!document.Open(pInput, PDF::CTextString(), false) || document.GetEmbeddedFileCount() != 1)
        return 1;
    BSE::CObjectPtr<PDF::CEmbeddedFile> pFile(new PDF::CEmbeddedFile());
    if (!pFile->LoadFileSpec(document.GetEmbeddedFile(0).Get(), &document))
        return 1;
    BSE::CObjectPtr<BSE::CFileStream> pOriginal(new BSE::CFileStream(input.c_str(), BSE::CFileStream::eRead, &quiet));
    return SameBytes(pFile->GetData(), pOriginal) ? 0 : 2;
}

void Print(const char* szWhat, const bench::SRun& ours, const bench::SRun& theirs) {
    std::printf("%-8s ours %.2f s %ld KiB   qpdf %.2f s %ld KiB   time ratio %.2f   RSS ratio %.2f\n", szWhat,
                ours.m_dSeconds, ours.m_nPeakKiB, theirs.m_dSeconds, theirs.m_nPeakKiB,
                theirs.m_dSeconds > 0 ? ours.m_dSeconds / theirs.m_dSeconds : 0,
                theirs.m_nPeakKiB > 0 ? static_cast<double>(ours.m_nPeakKiB) / theirs.m_nPeakKiB : 0);
}

} // namespace

int main(int argc, char** argv) {
    PDF::InstallServices();
    const long nMegabytes = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 1024;
    if (nMegabytes <= 0)
        return 2;
    const char* szTmp = std::getenv("PDFTMPDIR") != nullptr ? std::getenv("PDFTMPDIR")
                        : std::getenv("TMP") != nullptr   ? std::getenv("TMP")
                                                          : "/tmp";
    const std::filesystem::path dir = std::filesystem::path(szTmp) / ("bench_attach_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string input = (dir / "data.bin").string(), ours = (dir / "ours.pdf").string(),
                      base = (dir / "base.pdf").string(), theirs = (dir / "qpdf.pdf").string();
    if (!MakeInput(input, static_cast<long long>(nMegabytes) << 20)) {
        std::fprintf(stderr, "bench_attach: cannot write %s\n", input.c_str());
        return 1;
    }
    std::printf("%ld MiB\n", nMegabytes);
    const bench::SRun embed = bench::InChild([&] { return Embed(input, ours); });
    const bench::SRun read = bench::InChild([&] { return ReadBack(ours, input); });
    bench::RunProgram({"qpdf", "--empty", base});
    const bench::SRun qEmbed = bench::RunProgram({"qpdf", base, "--add-attachment", input, "--", theirs});
    const bench::SRun qRead =
        bench::RunProgram({"sh", "-c", "qpdf --show-attachment=data.bin '" + theirs + "' | cmp - '" + input + "'"});
    Print("embed", embed, qEmbed);
    Print("read", read, qRead);
    std::printf("output   ours %lld bytes   qpdf %lld bytes\n", bench::FileSize(ours), bench::FileSize(theirs));
    const int nResult = embed.m_nExit == 0 && read.m_nExit == 0 ? 0 : 1;
    if (nResult != 0)
        std::fprintf(stderr, "bench_attach: embed %d, read back %d (2: bytes differ)\n", embed.m_nExit, read.m_nExit);
    std::filesystem::remove_all(dir);
    return nResult;
}
