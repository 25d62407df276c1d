// Decoding a large PNG and JPEG through the codecs, against netpbm's pngtopnm and libjpeg's
// djpeg on the same files. The images (6000 x 4000 RGB by default) are written by the codecs
// themselves; every decoder runs in a child process of its own, so that each one's peak
// memory (resident set) is its own.
//
//   bench_codecs [WIDTH HEIGHT]   prints, per format, our time and peak memory reading the rows,
//                                 the same for the whole-image sample stream, the tool's, and
//                                 the ratios ours/tool
// bench-libs: images_codecs colour
#include "startup/startup.h"
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "images/codecs/codecjpeg.h"
#include "images/codecs/codecpng.h"
#include "streams/bufferedstream.h"
#include "streams/filestream.h"
#include "streams/outputfilestream.h"
#include "bench_process.h"

namespace {

// A run counts only when the work succeeded; a failed one reports -1 seconds.
bench::SRun Measured(const bench::SRun& run) {
    bench::SRun r = run;
    if (r.m_nExit != 0)
        r.m_dSeconds = -1;
    return r;
}

template <class F> bench::SRun InChild(F function) {
    return Measured(bench::InChild([&] { return function() ? 0 : 1; }));
}

bench::SRun Tool(const std::string& command) {
    return InChild([&] { return std::system((command + " > /dev/null 2>&1").c_str()) == 0; });
}

// A smooth picture with noise, so that neither format compresses it to nothing.
void Row(int y, int w, std::vector<unsigned char>& row, uint32_t& seed) {
    for (int x = 0; x < w; ++x) {
        seed ^= seed << 13, seed ^= seed >> 17, seed ^= seed << 5;
        const unsigned noise = seed & 15;
        row[static_cast<size_t>(x) * 3] = static_cast<unsigned char>((x / 8 + noise) & 0xFF);
        row[static_cast<size_t>(x) * 3 + 1] = static_cast<unsigned char>((y / 8 + noise) & 0xFF);
        row[static_cast<size_t>(x) * 3 + 2] = static_cast<unsigned char>(((x + y) / 16) & 0xFF);
    }
}

bool Write(PDF::CCodec& codec, const std::string& path, int w, int h) {
    BSE::CObjectPtr<BSE::COutputFileStream> pOut(new BSE::COutputFileStream(path.c_str()));
    if (!pOut->IsValid() || !codec.Create(pOut.Get()))
        return false;
    codec.SetWidth(w), codec.SetHeight(h), codec.SetBitsPerComponent(8), codec.SetComponents(3);
    codec.SetColorType(PDF::eCodecRGB), codec.SetQuality(85);
    if (!codec.BeginImage())
        return false;
    std::vector<unsigned char> row(static_cast<size_t>(w) * 3);
    uint32_t seed = 2463534242u;
    for (int y = 0; y < h; ++y) {
        Row(y, w, row, seed);
        if (!codec.WriteRow(y, row.data()))
            return false;
    }
    return codec.EndImage() && codec.Close() && pOut->Commit();
}

// Reads every row (bWhole: the whole-image sample stream instead).
template <class C> bool Decode(const std::string& path, bool bWhole) {
    BSE::CObjectPtr<BSE::CFileStream> pFile(new BSE::CFileStream(path.c_str(), BSE::CFileStream::eRead));
    BSE::CObjectPtr<BSE::CBufferedInputStream> pInput(new BSE::CBufferedInputStream(pFile.Get()));
    C codec(nullptr);
    if (!codec.Open(pInput.Get()) || !codec.ReadImage(1))
        return false;
    if (bWhole) {
        BSE::IBasicStream<unsigned char>* p = codec.GetSampleStream();
        return p != nullptr && static_cast<size_t>(p->GetLength()) == codec.GetDataSize();
    }
    std::vector<unsigned char> row(codec.GetRowBytes());
    for (int y = 0; y < codec.GetHeight(); ++y)
        if (!codec.ReadRow(y, row.data()))
            return false;
    return true;
}

void Report(const char* szName, const bench::SRun& rows, const bench::SRun& whole, const bench::SRun& tool, const char* szTool) {
    std::printf("%s rows: %.3f s, %ld KiB; sample stream: %.3f s, %ld KiB; %s: %.3f s, %ld KiB\n", szName,
                rows.m_dSeconds, rows.m_nPeakKiB, whole.m_dSeconds, whole.m_nPeakKiB, szTool, tool.m_dSeconds, tool.m_nPeakKiB);
    if (tool.m_dSeconds > 0 && tool.m_nPeakKiB > 0)
        std::printf("%s ratio ours/%s: time %.2f, memory %.2f (rows); time %.2f, memory %.2f (sample stream)\n",
                    szName, szTool, rows.m_dSeconds / tool.m_dSeconds, double(rows.m_nPeakKiB) / tool.m_nPeakKiB,
                    whole.m_dSeconds / tool.m_dSeconds, double(whole.m_nPeakKiB) / tool.m_nPeakKiB);
}

} // namespace

int main(int argc, char** argv) {
    PDF::InstallServices();
    const int w = argc > 2 ? std::atoi(argv[1]) : 6000;
    const int h = argc > 2 ? std::atoi(argv[2]) : 4000;
    char dir[] = "/tmp/bench_codecsXXXXXX";
    if (mkdtemp(dir) == nullptr || w <= 0 || h <= 0)
        return 1;
    const std::string png = std::string(dir) + "/big.png", jpeg = std::string(dir) + "/big.jpg";
    PDF::CCodecPNG pngWriter(nullptr);
    PDF::CCodecJPEG jpegWriter(nullptr);
    if (!Write(pngWriter, png, w, h) || !Write(jpegWriter, jpeg, w, h)) {
        std::fprintf(stderr, "bench_codecs: cannot write the images\n");
        return 1;
    }
    std::printf("%d x %d RGB\n", w, h);
    Report("PNG", InChild([&] { return Decode<PDF::CCodecPNG>(png, false); }),
           InChild([&] { return Decode<PDF::CCodecPNG>(png, true); }), Tool("pngtopnm " + png), "pngtopnm");
    Report("JPEG", InChild([&] { return Decode<PDF::CCodecJPEG>(jpeg, false); }),
           InChild([&] { return Decode<PDF::CCodecJPEG>(jpeg, true); }), Tool("djpeg " + jpeg), "djpeg");
    std::remove(png.c_str());
    std::remove(jpeg.c_str());
    rmdir(dir);
    return 0;
}
