// Image line filters over a large image, in memory flat in the image height.
//
//   bench_imagefilters [SIZE [ours]]  a synthetic SIZE x SIZE 8-bit RGB image (default 10000), never
//                               held in memory, streamed (1) through RGB to gray to bitonal
//                               (error diffusion, algorithm 1) and (2) through a resample by 0.5;
//                               prints the time and the peak RSS of each, then times ImageMagick
//                               ("convert", when installed, and not with "ours") doing the same
//                               on a generated image
// bench-libs: images_filters pdf_document
#include "startup/startup.h"
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "images/filters/bitonal.h"
#include "images/filters/colorfilters.h"
#include "images/filters/sizefilters.h"
#include "pdf/document/document.h"
#include "bench_process.h"
#include "bench_synthetic.h"

namespace {

int64_t Drain(BSE::IBasicStream<unsigned char>* p) {
    std::vector<unsigned char> buffer(std::max<size_t>(p->GetBlockSize(), 65536));
    int64_t total = 0;
    for (size_t n; (n = p->Read(buffer.data(), buffer.size())) > 0;)
        total += static_cast<int64_t>(n);
    return total;
}

// ImageMagick's policy usually refuses images as large as ours: it runs on a size it accepts and
// the ratio compares the time per pixel.
void TimeCommand(const char* label, const std::string& command, double ours, double pixelRatio) {
    const auto start = std::chrono::steady_clock::now();
    const int rc = std::system(command.c_str());
    const double s = bench::Seconds(start);
    if (rc != 0) {
        std::printf("%-28s ImageMagick failed (rc %d)\n", label, rc);
        return;
    }
    std::printf("%-28s ImageMagick %.2f s, ratio ours/ImageMagick per pixel %.2f\n", label, s, ours / (s * pixelRatio));
}

} // namespace

int main(int argc, char** argv) {
    PDF::InstallServices();
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int size = argc > 1 ? std::atoi(argv[1]) : 10000;
    PDF::CDocument document(static_cast<BSE::IErrorContext*>(nullptr));
    PDF::SImageFormat rgb;
    rgb.m_pColorSpace = document.GetStandardColorSpace(1);
    rgb.m_iBitsPerComponent = 8;
    rgb.m_iWidth = rgb.m_iHeight = size;
    std::printf("image %d x %d RGB (%.0f MB of samples)\n", size, size, 3.0 * size * size / 1e6);

    auto start = std::chrono::steady_clock::now();
    BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> pSource(new bench::CSyntheticRGB(size, size));
    BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> pGray(new PDF::CConvertToGrayFilter(pSource, &rgb));
    PDF::SImageFormat gray = rgb;
    gray.m_pColorSpace = document.GetStandardColorSpace(0);
    BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> pBitonal(new PDF::CConvertToBitonalFilter(pGray, &gray, 1));
    if (!pBitonal->IsValid())
        return 1;
    const int64_t nBitonal = Drain(pBitonal);
    const double tBitonal = bench::Seconds(start);
    std::printf("%-28s %.2f s, %lld bytes, peak RSS %ld KiB\n", "rgb->gray->bitonal(1)", tBitonal,
                static_cast<long long>(nBitonal), bench::PeakRSSKiB());

    start = std::chrono::steady_clock::now();
    BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> pSource2(new bench::CSyntheticRGB(size, size));
    PDF::SResampleFormat half;
    static_cast<PDF::SImageFormat&>(half) = rgb;
    half.m_dScaleX = half.m_dScaleY = 0.5;
    BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> pHalf(new PDF::CResampleFilter(pSource2, &half));
    if (!pHalf->IsValid())
        return 1;
    const int64_t nHalf = Drain(pHalf);
    const double tHalf = bench::Seconds(start);
    std::printf("%-28s %.2f s, %lld bytes (%d x %d), peak RSS %ld KiB\n", "resample 0.5", tHalf,
                static_cast<long long>(nHalf), half.m_iWidth, half.m_iHeight, bench::PeakRSSKiB());

    const bool bOursOnly = argc > 2 && std::strcmp(argv[2], "ours") == 0;
    if (!bOursOnly && std::system("which convert >/dev/null 2>&1") == 0) {
        const int imSize = size > 4000 ? 4000 : size;
        const double pixelRatio = (static_cast<double>(size) * size) / (static_cast<double>(imSize) * imSize);
        const std::string sz = std::to_string(imSize) + "x" + std::to_string(imSize);
        std::printf("ImageMagick on %s\n", sz.c_str());
        TimeCommand("rgb->gray->bitonal(1)",
                    "convert -size " + sz +
                        " gradient:red-blue -colorspace gray -dither FloydSteinberg -monochrome gray:- >/dev/null",
                    tBitonal, pixelRatio);
        TimeCommand("resample 0.5",
                    "convert -size " + sz + " gradient:red-blue -filter box -resize 50% rgb:- >/dev/null",
                    tHalf, pixelRatio);
    }
    return 0;
}
