// Reading a large CFF font set with the glyph check and writing it again, against
// fontTools doing the same work.
//
//   bench_cff [FILE [FACE]]   the 'CFF ' table of FILE (default face 0 of
//                             NotoSansCJK-Regular.ttc: 65,535 glyphs, 18 Font DICTs);
//                             prints the best of three runs of Read with check and
//                             Write into memory, the peak RSS, then the times of
//                             fontTools decompiling and compiling the same table (and
//                             with every charstring decompiled once, as our check runs
//                             each) and the ratios.
// bench-libs: fonts_cff
#include "startup/startup.h"
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "../tools/fonttool/cffsource.h"
#include "fonts/cff/cff.h"
#include "streams/memorystream.h"
#include "bench_process.h"

namespace {

// Runs fontTools over the table and answers its two times (decompile + compile, and the
// same with every charstring decompiled), or negative values when it cannot run.
void FontTools(const char* path, int face, double* plain, double* full) {
    *plain = *full = -1;
    const std::string script =
        "import io,sys,time\n"
        "from fontTools.ttLib import TTFont\n"
        "from fontTools.cffLib import CFFFontSet\n"
        "f=TTFont(sys.argv[1],fontNumber=int(sys.argv[2]),lazy=True,recalcBBoxes=False)\n"
        "data=f.reader['CFF ']\n"
        "def run(full,repeats):\n"
        "  best=1e9\n"
        "  for i in range(repeats):\n"
        "    t=time.perf_counter()\n"
        "    c=CFFFontSet(); c.decompile(io.BytesIO(data),None)\n"
        "    if full:\n"
        "      for td in c.topDictIndex:\n"
        "        cs=td.CharStrings\n"
        "        for n in td.charset: cs[n].decompile()\n"
        "    c.compile(io.BytesIO(),f)\n"
        "    best=min(best,time.perf_counter()-t)\n"
        "  return best\n"
        "print(run(False,3), run(True,1))\n";
    const std::string scriptPath = "/tmp/bench_cff_fonttools.py";
    if (std::FILE* f = std::fopen(scriptPath.c_str(), "w")) {
        std::fputs(script.c_str(), f);
        std::fclose(f);
    }
    const std::string command = "/usr/bin/python3 " + scriptPath + " '" + path + "' " + std::to_string(face);
    if (std::FILE* p = popen(command.c_str(), "r")) {
        if (std::fscanf(p, "%lf %lf", plain, full) != 2)
            *plain = *full = -1;
        pclose(p);
    }
    std::remove(scriptPath.c_str());
}

} // namespace

int main(int argc, char** argv) {
    PDF::InstallServices();
    const char* path = argc > 1 ? argv[1] : "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
    const int face = argc > 2 ? std::atoi(argv[2]) : 0;
    std::string error;
    fonttool::ByteStreamPtr pData = fonttool::OpenCFFData(path, face, &error);
    if (pData.IsNull()) {
        std::fprintf(stderr, "bench_cff: %s: %s\n", path, error.c_str());
        return 1;
    }
    double bestRead = 1e9, bestWrite = 1e9;
    std::int64_t written = 0;
    int glyphs = 0, fontDicts = 0;
    for (int run = 0; run < 3; ++run) {
        CFF::CCFF cff;
        auto start = std::chrono::steady_clock::now();
        {
            BSE::CObjectPtr<BSE::CBufferedInputStream> in(new BSE::CBufferedInputStream(pData.Get(), true));
            if (!cff.Read(in.Get(), true)) {
                std::fprintf(stderr, "bench_cff: Read failed\n");
                return 1;
            }
        }
        bestRead = std::min(bestRead, bench::Seconds(start));
        glyphs = cff.GetFont(0)->GetGlyphCount();
        fontDicts = cff.GetFont(0)->GetFDCount();
        start = std::chrono::steady_clock::now();
        BSE::CObjectPtr<BSE::CMemoryStream> memory(new BSE::CMemoryStream());
        {
            BSE::CObjectPtr<BSE::CBufferedOutputStream> out(
                new BSE::CBufferedOutputStream(memory.Get(), true));
            if (!cff.Write(out.Get())) {
                std::fprintf(stderr, "bench_cff: Write failed\n");
                return 1;
            }
        }
        bestWrite = std::min(bestWrite, bench::Seconds(start));
        written = memory->GetLength();
    }
    std::printf("%s face %d: %d glyphs, %d Font DICTs, table %lld bytes, written %lld bytes\n", path, face,
                glyphs, fontDicts, static_cast<long long>(pData->GetLength()),
                static_cast<long long>(written));
    std::printf("read with check %.3f s, write %.3f s, together %.3f s, peak RSS %ld KiB\n", bestRead,
                bestWrite, bestRead + bestWrite, bench::PeakRSSKiB());
    double plain = 0, full = 0;
    FontTools(path, face, &plain, &full);
    if (plain < 0) {
        std::printf("fontTools: not available\n");
        return 0;
    }
    const double ours = bestRead + bestWrite;
    std::printf("fontTools decompile+compile %.3f s (ratio %.1fx), with every charstring decompiled %.3f s "
                "(ratio %.1fx)\n",
                plain, plain / ours, full, full / ours);
    return 0;
}
