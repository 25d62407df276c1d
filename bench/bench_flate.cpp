// Flate decoding throughput in bounded memory.
//
//   bench_flate make FILE MEGABYTES   writes that much text-like data, deflated
//                                     (zlib format), to FILE
//   bench_flate FILE [READSIZE]       streams FILE through CFlateDecodeFilter in
//                                     reads of READSIZE bytes (default 1 MiB), prints
//                                     the decoded MB/s and the peak RSS, then times
//                                     "zlib-flate -uncompress" (qpdf) on the same file
#include "startup/startup.h"
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "streams/filestream.h"
#include "streams/flate.h"
#include "base/limits.h"
#include "bench_process.h"

namespace {

// Text-like data (PDF content-stream words and numbers): about 4:1 at the default level.
int Make(const char* path, long megabytes) {
    BSE::CObjectPtr<BSE::CFileStream> file(new BSE::CFileStream(path, BSE::CFileStream::eWrite));
    if (!file->IsValid()) {
        std::fprintf(stderr, "cannot create %s\n", path);
        return 1;
    }
    static const char* const kWords[] = {"BT ",     "ET\n",      "q ",  "Q\n", "cm ",  "Tf ",
                                         "Td ",     "Tj\n",      "re ", "f\n", "/F1 ", "/Im0 Do\n",
                                         "(text) ", "0 0 1 rg ", "m ",  "l ",  "S\n"};
    // The fixed seed repeats the same token sequence on every run, so timings of files of equal
    // size can be compared.
    std::mt19937 rng(42);
    std::vector<unsigned char> chunk;
    chunk.reserve(1 << 20);
    // Widened before the shift, so the byte count is not limited by the size of long: 200 gives
    // 209,715,200.
    const long long total = static_cast<long long>(megabytes) << 20;
    long long written = 0;
    BSE::CObjectPtr<BSE::CFlateEncodeFilter> encoder(new BSE::CFlateEncodeFilter(file, nullptr));
    while (written < total) {
        chunk.clear();
        // Tokens are appended whole, so a chunk can end a few bytes past 1 MiB, and the total
        // written can exceed the size asked for.
        while (chunk.size() < (1u << 20)) {
            if (rng() % 3 == 0) {
                // The longest text is "999.99 ", 7 characters and the terminator, so 16 bytes
                // suffice and n is the full length. The padding turns 7 and 5 into "7.05 ".
                char number[16];
                const int n =
                    std::snprintf(number, sizeof number, "%u.%02u ", static_cast<unsigned>(rng() % 1000),
                                  static_cast<unsigned>(rng() % 100));
                chunk.insert(chunk.end(), number, number + n);
            } else {
                const char* w = kWords[rng() % (sizeof kWords / sizeof kWords[0])];
                chunk.insert(chunk.end(), w, w + std::strlen(w));
            }
        }
        if (!encoder->WriteAll(chunk.data(), chunk.size())) {
            std::fprintf(stderr, "write failed\n");
            return 1;
        }
        written += static_cast<long long>(chunk.size());
    }
    // Must come before GetLength below: until the encoder is released, the end of the deflated
    // data may not have reached the file, and the printed size would be too small.
    encoder = nullptr; // finishes the data
    std::printf("wrote %lld bytes of data, deflated to %lld bytes\n", written,
                static_cast<long long>(file->GetLength()));
    return 0;
}

int Decode(const char* path, std::size_t readSize) {
    // Lifts the limit on decoded bytes while this function runs; otherwise a large test file could
    // hit it and the run would measure only a part.
    BSE::CLimitGuard unlimited(BSE::ELimit::DecodedBytes, BSE::kStreamNoLimit);
    BSE::CObjectPtr<BSE::CFileStream> file(new BSE::CFileStream(path, BSE::CFileStream::eRead));
    if (!file->IsValid()) {
        std::fprintf(stderr, "cannot open %s\n", path);
        return 1;
    }
    BSE::CObjectPtr<BSE::CFlateDecodeFilter> decoder(new BSE::CFlateDecodeFilter(file, nullptr));
    std::vector<unsigned char> buffer(readSize);
    const auto start = std::chrono::steady_clock::now();
    long long total = 0;
    for (;;) {
        // A read may return fewer bytes than the buffer holds, so only the returned count is
        // added. Zero ends the data and a negative value is a failure; in both cases the figures
        // below cover what was decoded up to then.
        const std::ptrdiff_t got = decoder->ReadEx(buffer.data(), buffer.size());
        if (got <= 0) {
            if (got < 0)
                std::fprintf(stderr, "decoding failed after %lld bytes\n", total);
            break;
        }
        total += got;
    }
    const double ours = bench::Seconds(start);
    // Decimal megabytes, unlike the binary ones used for the file size and the default read size:
    // 209,715,200 bytes count as 209.7 MB.
    const double mb = static_cast<double>(total) / 1e6;
    // The peak is that of this whole process, so it includes the read buffer; a large READSIZE
    // raises it whatever the decoder itself uses.
    std::printf("CFlateDecodeFilter: %lld bytes in %.2f s = %.1f MB/s, peak RSS %ld KiB\n", total, ours,
                mb / ours, bench::PeakRSSKiB());

    // The single quotes keep a path with spaces as one word for the shell. Output is discarded, so
    // no disk writes enter the time.
    const std::string command = std::string("zlib-flate -uncompress < '") + path + "' > /dev/null";
    // This time also includes starting the shell and the tool, which weighs more the smaller the
    // file is.
    const auto other = std::chrono::steady_clock::now();
    const int status = std::system(command.c_str());
    const double theirs = bench::Seconds(other);
    // When the tool is not installed, the shell exits with 127, which shows up here as status
    // 32512. The result is still 0, since our own measurement has already been printed.
    if (status != 0 || !WIFEXITED(status)) {
        std::printf("zlib-flate did not run (status %d)\n", status);
        return 0;
    }
    // Both rates use the byte count from our decoder. A factor above 1 means we are slower: 3 s
    // against 2 s prints 1.50x.
    std::printf("zlib-flate -uncompress: %.2f s = %.1f MB/s; ours takes %.2fx its time\n", theirs,
                mb / theirs, ours / theirs);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    PDF::InstallServices();
    // Only the four-argument form selects writing; with fewer arguments "make" would be taken as
    // the name of a file to decode.
    if (argc == 4 && std::strcmp(argv[1], "make") == 0)
        return Make(argv[2], std::atol(argv[3]));
    if (argc == 2 || argc == 3)
        return Decode(argv[1],
                      argc == 3 ? static_cast<std::size_t>(std::atol(argv[2])) : std::size_t(1) << 20);
    std::fprintf(stderr, "usage: bench_flate make FILE MEGABYTES | bench_flate FILE [READSIZE]\n");
    return 2;
}
