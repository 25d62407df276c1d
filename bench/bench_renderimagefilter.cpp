// Shrinking an image for painting: a synthetic SIZE x SIZE 8-bit RGB image (default 10000),
// never held in memory, averaged down to a tenth of its sides by the renderer's box filter.
//
//   bench_renderimagefilter [SIZE [ours]]   prints the time and the peak RSS, then times
//                                           ImageMagick ("convert -filter Box -resize 10%", when
//                                           installed, and not with "ours") on a generated image
//                                           of the same size (or of a size its policy accepts,
//                                           compared per pixel)
// bench-libs: render pdf_document
#include "startup/startup.h"
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pdf/document/document.h"
#include "render/imagefilter.h"
#include "streams/memorystream.h"
#include "../tests/pdf/objects/reader_test_util.h"
#include "bench_process.h"
#include "bench_synthetic.h"

namespace {

// A file holding the image dictionary the filter reads its attributes from (object 3).
std::string ImageFile(int size) {
    return readertest::MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>",
                                "<< /Type /XObject /Subtype /Image /Width " + std::to_string(size) + " /Height " +
                                    std::to_string(size) +
                                    " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Length 0 >>\nstream\n\nendstream"});
}

} // namespace

int main(int argc, char** argv) {
    PDF::InstallServices();
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int size = argc > 1 ? std::atoi(argv[1]) : 10000;
    if (size < 10 || size > 100000) {
        std::fprintf(stderr, "size must be 10..100000\n");
        return 2;
    }
    const std::string pdf = ImageFile(size);
    BSE::CObjectPtr<BSE::CMemoryStream> pFile(new BSE::CMemoryStream());
    pFile->Write(reinterpret_cast<const unsigned char*>(pdf.data()), pdf.size());
    pFile->Reset();
    PDF::CDocument document(static_cast<BSE::IErrorContext*>(nullptr));
    if (!document.Open(pFile.Get(), PDF::CTextString(PDF::CString("")), false))
        return 1;
    PDF::CImage image(document.GetFile()->GetObject(3, 0));
    const int target = size / 10;
    std::printf("image %d x %d RGB (%.0f MB of samples) to %d x %d\n", size, size, 3.0 * size * size / 1e6, target,
                target);

    const auto start = std::chrono::steady_clock::now();
    BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> pSource(new bench::CSyntheticRGB(size, size));
    BSE::CObjectPtr<PDF::CImageFilter> pFilter(
        new PDF::CImageFilter(image, pSource.Get(), target, target, false, false, nullptr));
    if (!pFilter->IsValid())
        return 1;
    std::vector<unsigned char> row(static_cast<size_t>(target) * 3);
    int64_t total = 0;
    for (size_t n; (n = pFilter->Read(row.data(), row.size())) > 0;)
        total += static_cast<int64_t>(n);
    const double ours = bench::Seconds(start);
    std::printf("%-24s %.2f s, %lld bytes, peak RSS %ld KiB\n", "box filter 10%", ours, static_cast<long long>(total),
                bench::PeakRSSKiB());

    const bool bOursOnly = argc > 2 && std::strcmp(argv[2], "ours") == 0;
    if (bOursOnly || std::system("which convert >/dev/null 2>&1") != 0)
        return 0;
    for (int imSize : {size, std::min(size, 4000)}) {
        const std::string sz = std::to_string(imSize) + "x" + std::to_string(imSize);
        const auto t = std::chrono::steady_clock::now();
        const int rc = std::system(("convert -size " + sz + " gradient:red-blue -filter Box -resize 10% rgb:- " +
                                    ">/dev/null 2>&1")
                                       .c_str());
        const double s = bench::Seconds(t);
        if (rc != 0) {
            std::printf("ImageMagick on %s failed (rc %d)\n", sz.c_str(), rc);
            continue;
        }
        const double pixelRatio = (static_cast<double>(size) * size) / (static_cast<double>(imSize) * imSize);
        std::printf("ImageMagick on %s: %.2f s, ratio ours/ImageMagick per pixel %.2f\n", sz.c_str(), s,
                    ours / (s * pixelRatio));
        break;
    }
    return 0;
}
