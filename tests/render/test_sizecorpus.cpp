// The page bitmap size of every page of the samples and the veraPDF suite at 72 and 150 dots
// per inch against the sizes pdftoppm (CropBox) and mutool draw give. Our sizes are computed
// first, then the peers run three at a time. The peers render every page, so a fixed subset
// runs: every second file, under the sanitizers every eighth (a stride of 1 checks them all).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "../common/corpus_files.h"
#include "../pdf/objects/tool_test_util.h"
#include "pdf/document/document.h"
#include "pdf/document/page.h"
#include "render/params.h"
#include "streams/filestream.h"
#include "streams/streamerrorhandler.h"

namespace {

constexpr size_t kSanitizedStride = 8;
constexpr size_t kStride = 2;
constexpr int kMaxPagesPerFile = 64;
const double kResolutions[] = {72, 150};

struct SPageSize {
    std::string m_file;
    int m_nPage = 0;
    double m_dResolution = 0;
    int m_nWidth = 0;
    int m_nHeight = 0;
};

// The sizes of the first pages of a file; none when it does not open.
void OurSizes(const std::string& file, std::vector<SPageSize>& out) {
    BSE::CObjectPtr<BSE::CFileStream> pLog(new BSE::CFileStream("/dev/null", BSE::CFileStream::eWrite));
    BSE::CStreamErrorHandler handler(pLog, 1);
    BSE::CObjectPtr<BSE::CFileStream> pStream(new BSE::CFileStream(file.c_str(), BSE::CFileStream::eRead, &handler));
    PDF::CDocument document(&handler);
    if (!pStream->IsValid() || !document.Open(pStream.Get(), PDF::CTextString(PDF::CString("")), false))
        return;
    const int nPages = std::min(document.GetPageCount(), kMaxPagesPerFile);
    for (int n = 1; n <= nPages; ++n) {
        PDF::CPage page = document.GetPage(n);
        for (double r : kResolutions) {
            PDF::CImageRendererParams params;
            params.m_dResolutionX = params.m_dResolutionY = r;
            PDF::ComputePageBitmapSize(page, params);
            out.push_back({file, n, r, params.m_nBitmapWidth, params.m_nBitmapHeight});
        }
    }
    document.Close();
}

// Width and height from a PNM header, or false.
bool PnmSize(const std::string& path, int& w, int& h) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    char magic[3] = {};
    const bool ok = std::fscanf(f, "%2s %d %d", magic, &w, &h) == 3 && magic[0] == 'P';
    std::fclose(f);
    return ok;
}

// The peer's size, or false when the peer gives no image.
bool PeerSize(const SPageSize& s, bool bMutool, const std::string& scratch, int& w, int& h) {
    const std::string r = std::to_string(static_cast<int>(s.m_dResolution));
    const std::string page = std::to_string(s.m_nPage);
    tooltest::SProcessLimits limits;
    limits.m_nSeconds = 60;
    limits.m_nMaxOutput = 1 << 16;
    std::string out;
    if (bMutool) {
        out = scratch + ".ppm";
        tooltest::RunProcess({"/usr/bin/mutool", "draw", "-q", "-r", r, "-o", out, "-F", "pnm", s.m_file, page}, limits);
    } else {
        tooltest::RunProcess({"/usr/bin/pdftoppm", "-r", r, "-cropbox", "-f", page, "-l", page, "-singlefile", "-gray", s.m_file,
                              scratch},
                             limits);
        out = scratch + ".pgm";
    }
    const bool ok = PnmSize(out, w, h);
    std::remove(out.c_str());
    return ok;
}

TEST(PageSizePeers, PageBitmapSizesAsPeersMakeThem) {
    std::vector<std::string> files = corpustest::CorpusFiles({"/corpus/samples", "/corpus/verapdf"}, true, ".pdf");
    ASSERT_GT(files.size(), 100u);
    files = corpustest::EveryNth(files, tooltest::kSanitized ? kSanitizedStride : kStride);
    std::vector<SPageSize> sizes;
    for (const std::string& f : files)
        OurSizes(f, sizes);
    ASSERT_GT(sizes.size(), files.size() / 2);

    std::mutex mutex;
    std::vector<std::string> failures;
    std::atomic<size_t> next{0}, compared{0};
    auto work = [&](int nThread) {
        const std::string scratch = "/tmp/render_sizecorpus_" + std::to_string(getpid()) + "_" + std::to_string(nThread);
        for (size_t i = next++; i < sizes.size(); i = next++) {
            const SPageSize& s = sizes[i];
            for (bool bMutool : {false, true}) {
                int w = 0, h = 0;
                if (!PeerSize(s, bMutool, scratch, w, h))
                    continue; // the peer renders nothing for this page
                ++compared;
                if (w != s.m_nWidth || h != s.m_nHeight) {
                    std::lock_guard<std::mutex> lock(mutex);
                    failures.push_back(s.m_file + " page " + std::to_string(s.m_nPage) + " at " +
                                       std::to_string(static_cast<int>(s.m_dResolution)) + ": ours " +
                                       std::to_string(s.m_nWidth) + "x" + std::to_string(s.m_nHeight) + ", " +
                                       (bMutool ? "mutool " : "pdftoppm ") + std::to_string(w) + "x" +
                                       std::to_string(h));
                }
            }
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back(work, t);
    for (std::thread& t : threads)
        t.join();
    std::printf("%zu page sizes of %zu files, %zu comparisons with peers\n", sizes.size(), files.size(),
                compared.load());
    EXPECT_GT(compared.load(), sizes.size());
    for (const std::string& f : failures)
        ADD_FAILURE() << f;
}

} // namespace
