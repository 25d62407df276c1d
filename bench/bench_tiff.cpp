// Decoding large TIFF pages in bounded memory, against libtiff.
//
//   bench_tiff make DIR      writes DIR/rgb-lzw.tif (10,000 x 10,000 RGB, LZW with
//                            predictor, strips of 16 rows), DIR/rgb-lzw-half.tif (the
//                            same, 5,000 rows high) and DIR/g4.tif (10,000 x 14,000
//                            bilevel, Group 4, strips of 64 rows): raw pages compressed by tiffcp
//   bench_tiff FILE [FILE...] reads every row of page 1 through the sample streams, prints
//                            the time, the rows per second and the peak RSS, then times
//                            libtiff decoding the same page ("tiffcp -c none" into a
//                            temporary file) and prints the ratio
// bench-libs: images_tiff
#include "startup/startup.h"
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "images/tiff/document.h"
#include "images/tiff/image.h"
#include "streams/filestream.h"
#include "bench_process.h"

namespace {

long ChildPeakRSSKiB() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_maxrss;
}

// Writes an uncompressed single-strip TIFF whose rows come from row(y, buffer).
template <class RowFunction>
bool WriteRaw(const std::string& path, int width, int height, int samples, int bits, int photometric,
              RowFunction row) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    const std::uint32_t rowBytes = static_cast<std::uint32_t>((static_cast<std::uint64_t>(width) * samples * bits + 7) / 8);
    const std::uint16_t entries = 9;
    const std::uint32_t ifd = 8, bitsAt = ifd + 2 + entries * 12 + 4, data = bitsAt + 8;
    std::vector<unsigned char> head;
    auto u16 = [&](std::uint32_t v) { head.push_back(v & 0xFF); head.push_back((v >> 8) & 0xFF); };
    auto u32 = [&](std::uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); };
    auto entry = [&](std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value) {
        u16(tag); u16(type); u32(count);
        if (type == 3 && count == 1) { u16(value); u16(0); } else u32(value);
    };
    head = {'I', 'I'};
    u16(42); u32(ifd); u16(entries);
    entry(256, 4, 1, static_cast<std::uint32_t>(width));
    entry(257, 4, 1, static_cast<std::uint32_t>(height));
    if (samples == 1) entry(258, 3, 1, static_cast<std::uint32_t>(bits)); else entry(258, 3, 3, bitsAt);
    entry(259, 3, 1, 1);
    entry(262, 3, 1, static_cast<std::uint32_t>(photometric));
    entry(273, 4, 1, data);
    entry(277, 3, 1, static_cast<std::uint32_t>(samples));
    entry(278, 4, 1, static_cast<std::uint32_t>(height));
    entry(279, 4, 1, rowBytes * static_cast<std::uint32_t>(height));
    u32(0);
    for (int i = 0; i < 4; ++i) u16(static_cast<std::uint32_t>(bits));
    bool ok = std::fwrite(head.data(), 1, head.size(), f) == head.size();
    std::vector<unsigned char> buffer(rowBytes);
    for (int y = 0; y < height && ok; ++y) {
        row(y, buffer.data());
        ok = std::fwrite(buffer.data(), 1, buffer.size(), f) == buffer.size();
    }
    return std::fclose(f) == 0 && ok;
}

int Make(const std::string& dir) {
    // A smooth colour field with some texture, as scanned pages have; a page of half the
    // height shows that memory does not grow with the height.
    const auto colour = [](int y, unsigned char* out) {
        for (int x = 0; x < 10000; ++x) {
            out[3 * x] = static_cast<unsigned char>(x / 40 + ((x * y) >> 12 & 3));
            out[3 * x + 1] = static_cast<unsigned char>(y / 40);
            out[3 * x + 2] = static_cast<unsigned char>((x + y) / 80 + ((x ^ y) & 1));
        }
    };
    if (!WriteRaw(dir + "/rgb-src.tif", 10000, 10000, 3, 8, 2, colour) ||
        !WriteRaw(dir + "/rgb-half-src.tif", 10000, 5000, 3, 8, 2, colour))
        return 1;
    // Text-like bilevel blocks: lines of "words" with gaps.
    if (!WriteRaw(dir + "/g4-src.tif", 10000, 14000, 1, 1, 0, [](int y, unsigned char* out) {
            for (int b = 0; b < 1250; ++b) {
                const int line = y % 120, word = (b * 8 + (y / 120) * 13) % 97;
                out[b] = line > 20 && line < 80 && word > 15 && ((b + y / 7) % 3) != 0 ? 0x3C : 0x00;
            }
        }))
        return 1;
    const std::string commands[] = {
        "tiffcp -c lzw:2 -r 16 " + dir + "/rgb-src.tif " + dir + "/rgb-lzw.tif",
        "tiffcp -c lzw:2 -r 16 " + dir + "/rgb-half-src.tif " + dir + "/rgb-lzw-half.tif",
        "tiffcp -c g4 -r 64 " + dir + "/g4-src.tif " + dir + "/g4.tif",
        "rm -f " + dir + "/rgb-src.tif " + dir + "/rgb-half-src.tif " + dir + "/g4-src.tif",
    };
    for (const std::string& c : commands) {
        std::printf("%s\n", c.c_str());
        if (std::system(c.c_str()) != 0)
            return 1;
    }
    return 0;
}

int Bench(const char* path) {
    BSE::CObjectPtr<BSE::CFileStream> file(new BSE::CFileStream(path, BSE::CFileStream::eRead));
    BSE::CObjectPtr<TIFF::CDocument> doc(new TIFF::CDocument(file, nullptr, false));
    TIFF::CPage* page = doc->GetPage(1);
    if (page == nullptr || !page->IsValid()) {
        std::fprintf(stderr, "%s: no readable page\n", path);
        return 1;
    }
    const auto start = std::chrono::steady_clock::now();
    BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> rows;
    rows.Attach(page->GetSamplesStream());
    const std::size_t rowSize = static_cast<std::size_t>(page->GetRowSize());
    std::vector<unsigned char> row(rowSize);
    int done = 0;
    while (done < page->GetHeight() && rows->ReadAll(row.data(), rowSize) == rowSize)
        ++done;
    const double ours = bench::Seconds(start);
    std::printf("%s: %d x %d, %d of %d rows in %.3f s (%.0f rows/s), peak RSS %ld KiB\n", path, page->GetWidth(),
                page->GetHeight(), done, page->GetHeight(), ours, done / ours, bench::PeakRSSKiB());
    char tmp[] = "/tmp/bench_tiff.XXXXXX";
    const int fd = mkstemp(tmp);
    if (fd >= 0)
        close(fd);
    const auto libtiffStart = std::chrono::steady_clock::now();
    const std::string command = std::string("tiffcp -c none ") + path + " " + tmp;
    const int rc = std::system(command.c_str());
    const double libtiff = bench::Seconds(libtiffStart);
    unlink(tmp);
    if (rc != 0) {
        std::fprintf(stderr, "tiffcp failed\n");
        return 1;
    }
    std::printf("  tiffcp -c none: %.3f s (decoding and writing), peak RSS %ld KiB; ratio ours / libtiff %.2f\n",
                libtiff, ChildPeakRSSKiB(), ours / libtiff);
    return done == page->GetHeight() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    PDF::InstallServices();
    if (argc == 3 && std::string(argv[1]) == "make")
        return Make(argv[2]);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_tiff make DIR | bench_tiff FILE...\n");
        return 2;
    }
    int rc = 0;
    for (int i = 1; i < argc; ++i)
        rc |= Bench(argv[i]);
    return rc;
}
