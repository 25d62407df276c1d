// TrueType and OpenType subsetting: a font read through the program factory, cut to 100
// characters with what they depend on, and written, against pyftsubset on the same font
// and characters. Each side runs R times (default 20) in a child process.
//
//   bench_truetype_subset [FONT [R [MEMBER START]]]
//       FONT a .ttf, .otf or collection (default: DejaVu Sans, then the Japanese member of
//       NotoSansCJK-Regular.ttc), MEMBER the member's number in a collection (0), START the
//       first character (hexadecimal; default 20, 4E00 for the collection): the 100
//       characters run from it, C1 controls skipped. Prints both times, the ratio
//       ours/pyftsubset and both peak memories (resident set).
// bench-libs: fonts_programs fonts_truetype fonts_cffconv fonts_cff fonts_type1 text_cmaps streams base
#include "startup/startup.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench_process.h"
#include "fonts/programs/collection.h"
#include "fonts/programs/fontprogram.h"
#include "streams/bufferedstream.h"
#include "streams/filestream.h"
#include "streams/outputfilestream.h"

namespace {

int SubsetOnce(const char* font, int member, const std::vector<unsigned short>& chars, const char* out) {
    BSE::CObjectPtr<BSE::CFileStream> file(new BSE::CFileStream(font, BSE::CFileStream::eRead));
    if (!file->IsValid())
        return 1;
    // A member is chosen by name: the name of the member with that number.
    std::u16string name;
    if (member > 0) {
        BSE::CObjectPtr<BSE::CBufferedInputStream> in(new BSE::CBufferedInputStream(file.Get(), true));
        PDF::CTrueTypeCollection members(in.Get());
        for (std::size_t i = 0; i < members.GetCount(); ++i)
            if (members[i].m_nIndex == member)
                name = reinterpret_cast<const char16_t*>(members[i].m_name.GetData());
        file->Reset();
    }
    std::unique_ptr<PDF::CFontProgram> p(PDF::CFontProgram::Create(
        file.Get(), name.empty() ? nullptr : reinterpret_cast<const unsigned short*>(name.c_str()), false));
    if (!p)
        return 1;
    const unsigned short* map = p->GetUnicodeToGlyphMap(static_cast<int>(chars.size()), chars.data());
    unsigned char* usage = p->GetBuffer();
    if (map == nullptr || usage == nullptr)
        return 1;
    usage[0] = 1;
    for (std::size_t i = 0; i < chars.size(); ++i)
        if (map[i] != 0xFFFF && map[i] < p->GetBufferLength())
            usage[map[i]] = 1;
    p->CompleteSubset();
    p->Subset(0);
    BSE::CObjectPtr<BSE::COutputFileStream> target(new BSE::COutputFileStream(out));
    if (!target->IsValid())
        return 1;
    bool ok;
    {
        BSE::CObjectPtr<BSE::CBufferedOutputStream> stream(new BSE::CBufferedOutputStream(target.Get()));
        ok = p->Write(stream.Get());
    }
    return ok && target->Commit() ? 0 : 1;
}

int Bench(const char* font, int rounds, int member, unsigned start) {
    std::vector<unsigned short> chars;
    std::string unicodes;
    for (unsigned c = start; chars.size() < 100 && c < 0xFFFF; ++c) {
        if (c >= 0x7F && c < 0xA0)
            continue;
        chars.push_back(static_cast<unsigned short>(c));
        char hex[16];
        std::snprintf(hex, sizeof hex, "%s%04X", unicodes.empty() ? "" : ",", c);
        unicodes += hex;
    }
    const std::string ours = "/tmp/bench_ttsubset_ours.bin", theirs = "/tmp/bench_ttsubset_theirs.bin";
    const bench::SRun a = bench::InChild([&] {
        for (int r = 0; r < rounds; ++r)
            if (SubsetOnce(font, member, chars, ours.c_str()) != 0)
                return 1;
        return 0;
    });
    double seconds = 0;
    long peak = 0;
    for (int r = 0; r < rounds; ++r) {
        const bench::SRun b = bench::RunProgram({"pyftsubset", font, "--font-number=" + std::to_string(member),
                                                 "--unicodes=" + unicodes, "--output-file=" + theirs});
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
    std::printf("font %s member %d, 100 characters from U+%04X, %d rounds\n", font, member, start, rounds);
    std::printf("ours %.4f s per subset, peak %ld KiB\n", a.m_dSeconds / rounds, a.m_nPeakKiB);
    std::printf("pyftsubset %.4f s per subset, peak %ld KiB\n", seconds / rounds, peak);
    std::printf("ratio time %.3f, memory %.3f\n", a.m_dSeconds / seconds, double(a.m_nPeakKiB) / double(peak));
    std::remove(ours.c_str());
    std::remove(theirs.c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    PDF::InstallServices();
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 20;
    if (argc > 1)
        return Bench(argv[1], rounds, argc > 3 ? std::atoi(argv[3]) : 0,
                     argc > 4 ? static_cast<unsigned>(std::strtoul(argv[4], nullptr, 16)) : 0x20);
    const int latin = Bench("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", rounds, 0, 0x20);
    const int cjk = Bench("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", rounds, 0, 0x4E00);
    return latin != 0 ? latin : cjk;
}
