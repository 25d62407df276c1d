// TrueType subsetting: a font (default DejaVu Sans) read, cut to 100 characters (U+0020 on,
// the unmapped ones skipped) with their components, and written, against pyftsubset on the
// same font and characters. Each side runs R times (default 20) in a child process.
//
//   bench_truetype_subset [FONT.ttf] [R]   prints both times, the ratio ours/pyftsubset and
//                                          both peak memories (resident set)
// bench-libs: fonts_programs fonts_truetype fonts_cffconv fonts_cff fonts_type1 text_cmaps streams base
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_process.h"
#include "streams/bufferedstream.h"
#include "streams/filestream.h"
#include "streams/outputfilestream.h"
#include "fonts/programs/truetypeprogram.h"

namespace {

int SubsetOnce(const char* font, const std::vector<unsigned short>& chars, const char* out) {
    PDF::CFontProgramTrueType p;
    BSE::CObjectPtr<BSE::CFileStream> file(new BSE::CFileStream(font, BSE::CFileStream::eRead));
    if (!file->IsValid())
        return 1;
    BSE::CObjectPtr<BSE::CBufferedInputStream> in(new BSE::CBufferedInputStream(file.Get(), true));
    if (!p.Read(in.Get(), nullptr, true))
        return 1;
    const unsigned short* map = p.GetUnicodeToGlyphMap(static_cast<int>(chars.size()), chars.data());
    unsigned char* usage = p.GetBuffer();
    if (map == nullptr || usage == nullptr)
        return 1;
    for (std::size_t i = 0; i < chars.size(); ++i)
        if (map[i] != 0xFFFF && map[i] < p.GetBufferLength())
            usage[map[i]] = 1;
    p.CompleteSubset();
    p.Subset(0);
    BSE::CObjectPtr<BSE::COutputFileStream> target(new BSE::COutputFileStream(out));
    if (!target->IsValid())
        return 1;
    bool ok;
    {
        BSE::CObjectPtr<BSE::CBufferedOutputStream> stream(new BSE::CBufferedOutputStream(target.Get()));
        ok = p.Write(stream.Get());
    }
    return ok && target->Commit() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    const char* font = argc > 1 ? argv[1] : "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 20;
    std::vector<unsigned short> chars;
    std::string unicodes;
    for (unsigned c = 0x20; chars.size() < 100; ++c) {
        if (c >= 0x7F && c < 0xA0)
            continue;
        chars.push_back(static_cast<unsigned short>(c));
        char hex[16];
        std::snprintf(hex, sizeof hex, "%s%04X", unicodes.empty() ? "" : ",", c);
        unicodes += hex;
    }
    const std::string ours = "/tmp/bench_ttsubset_ours.ttf", theirs = "/tmp/bench_ttsubset_theirs.ttf";
    const bench::SRun a = bench::InChild([&] {
        for (int r = 0; r < rounds; ++r)
            if (SubsetOnce(font, chars, ours.c_str()) != 0)
                return 1;
        return 0;
    });
    double seconds = 0;
    long peak = 0;
    for (int r = 0; r < rounds; ++r) {
        const bench::SRun b = bench::RunProgram({"pyftsubset", font, "--unicodes=" + unicodes,
                                                 "--output-file=" + theirs});
        if (b.m_nExit != 0) {
            std::printf("pyftsubset failed\n");
            return 1;
        }
        seconds += b.m_dSeconds;
        peak = std::max(peak, b.m_nPeakKiB);
    }
    if (a.m_nExit != 0) {
        std::printf("subsetting failed\n");
        return 1;
    }
    std::printf("font %s, 100 characters, %d rounds\n", font, rounds);
    std::printf("ours %.4f s per subset, peak %ld KiB\n", a.m_dSeconds / rounds, a.m_nPeakKiB);
    std::printf("pyftsubset %.4f s per subset, peak %ld KiB\n", seconds / rounds, peak);
    std::printf("ratio time %.3f, memory %.3f\n", a.m_dSeconds / seconds, double(a.m_nPeakKiB) / double(peak));
    std::remove(ours.c_str());
    std::remove(theirs.c_str());
    return 0;
}
