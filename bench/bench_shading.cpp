// Throughput of the renderer's shading generators: an A4 page at 300 dpi (2480 × 3508 pixels)
// filled a third each from an axial, a radial and a function-based shading, compared with
// "pdftoppm -r 300" of a page that paints the same three shadings.
//
//   bench_shading [DIR]   writes DIR/shadings.pdf (default /tmp), fills the raster from the
//                         generators, prints Mpixel/s per generator and overall, then times
//                         pdftoppm of the page (to DIR) and prints the ratio
// bench-libs: render docmodel render_engine images_object pdf_content text_fonts text_cmaps pdf_document colour
#include "startup/startup.h"
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "pdf/document/document.h"
#include "pdf/document/page.h"
#include "pdf/objects/pdffile.h"
#include "render/imagerenderer.h"
#include "render/patterns.h"
#include "streams/filestream.h"
#include "../tests/pdf/objects/reader_test_util.h"
#include "bench_process.h"

namespace {

// The A4 box of 595.2 × 841.92 points gives whole pixels at 300 dpi: 595.2 × 300 / 72 = 2480 and
// 841.92 × 300 / 72 = 3508.
constexpr int kWidth = 2480, kHeight = 3508;

using readertest::MakePdf;

// The length counts the data alone; the line break before endstream is not part of it.
std::string Stream(const std::string& dict, const std::string& data) {
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// Objects 5, 6 and 7 are the shadings; the page paints each into its third.
std::string ShadingPage() {
    // PDF y runs upwards, so the axial shading, clipped from y = 561.3, lands in the top third,
    // the same band that main fills first.
    const std::string content = "q 0 561.3 595.2 280.7 re W n /A sh Q q 0 280.7 595.2 280.6 re W n /R sh Q "
                                "q 0 0 595.2 280.7 re W n /F sh Q";
    // The references rely on the order of this list: the first body is object 1, the last, the
    // function of shading 7, object 8. That function turns x y into x/595.2, y/280.7 and their
    // mean as red, green and blue, so (297.6, 140.35) becomes 0.5 0.5 0.5.
    return MakePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.2 841.92] /Resources << /Shading << /A 5 0 R /R 6 0 R /F 7 "
        "0 R >> >> /Contents 4 0 R >>",
        Stream("", content),
        "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [50 600 545 800] /Extend [true true] /Function << "
        "/FunctionType 2 /Domain [0 1] /C0 [1 0.5 0] /C1 [0 0.3 1] /N 1 >> >>",
        "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [300 420 10 300 420 200] /Extend [true true] /Function << "
        "/FunctionType 2 /Domain [0 1] /C0 [0.1 0.9 0.2] /C1 [0.9 0.1 0.6] /N 1 >> >>",
        "<< /ShadingType 1 /ColorSpace /DeviceRGB /Domain [0 595.2 0 280.7] /Function 8 0 R >>",
        Stream("/FunctionType 4 /Domain [0 595.2 0 280.7] /Range [0 1 0 1 0 1]",
               "{ 280.7 div exch 595.2 div exch 2 copy add 2 div }"),
    });
}

} // namespace

int main(int argc, char** argv) {
    PDF::InstallServices();
    const std::string dir = argc > 1 ? argv[1] : "/tmp";
    const std::string file = dir + "/shadings.pdf";
    // The unnamed stream is closed at the end of this statement, so the file is complete before it
    // is opened below.
    std::ofstream(file, std::ios::binary) << ShadingPage();

    BSE::CObjectPtr<BSE::CFileStream> pInput(new BSE::CFileStream(file.c_str(), BSE::CFileStream::eRead));
    PDF::CDocument document(static_cast<BSE::IErrorContext*>(nullptr));
    if (!pInput->IsValid() || !document.Open(pInput, PDF::CTextString(), false)) {
        std::fprintf(stderr, "cannot open %s\n", file.c_str());
        return 1;
    }
    PDF::CImageRendererParams params;
    PDF::CImageRendererDocument rendererDocument(&document, &params);
    const double s = 300.0 / 72;
    BSE::CObjectPtr<PDF::CImageRenderer> pRenderer;
    // The matrix scales points to pixels and flips y: y = 841.92 goes to row 0 and y = 0 to row
    // 3508.
    PDF::CreateImageRenderer(pRenderer, &rendererDocument, document.GetStandardColorSpace(1),
                             BSE::CRect(0, 0, 595.2, 841.92), BSE::CTransformMatrix(s, 0, 0, -s, 0, 841.92 * s), 0,
                             1, 0, 0, kWidth, kHeight, nullptr, 0, 0);
    REN::CTransparentSurface* pSurface = pRenderer->GetSurface();
    if (!pSurface || !pSurface->GetData()) {
        std::fprintf(stderr, "no raster\n");
        return 1;
    }
    const char* names[3] = {"axial", "radial", "function-based"};
    const int numbers[3] = {5, 6, 7};
    double total = 0;
    for (int i = 0; i < 3; ++i) {
        EREI::CColGenPtr pGen;
        BSE::CRect box;
        PDF::CObjectPtr pShading = document.GetFile()->GetObject(numbers[i], 0);
        PDF::CreateShadingColorGenerator(pGen, *pRenderer, pShading.Get(), box, pRenderer->GetTop().m_matrix, false);
        // A missing generator and one of another kind both give null here and end in the error
        // below.
        EREI::CColGenCpu* pCpu = dynamic_cast<EREI::CColGenCpu*>(pGen.Get());
        REN::CSpanGenerator* pSpan = pCpu ? pCpu->GetSpanGenerator().Get() : nullptr;
        if (!pSpan) {
            std::fprintf(stderr, "no %s generator\n", names[i]);
            return 1;
        }
        // Multiplying before dividing leaves no gap between bands: rows 0 to 1168, 1169 to 2337
        // and 2338 to 3507.
        const int y0 = kHeight * i / 3, y1 = kHeight * (i + 1) / 3;
        // The clock starts after the generator is made, so its set-up is not counted.
        const auto t = std::chrono::steady_clock::now();
        REN::CSpan span;
        span.length = kWidth;
        span.coverage = 255;
        for (int y = y0; y < y1; ++y) {
            const unsigned char* p = pSpan->Generate(y, span);
            // The row is copied without blending, so the generator's pixels must have the
            // surface's sample size. A null result leaves the row as it was, though its pixels
            // still count in the rate.
            if (p)
                std::memcpy(pSurface->GetRow(y), p, static_cast<size_t>(kWidth) * pSurface->GetSampleSize());
        }
        const double sec = bench::Seconds(t);
        total += sec;
        std::printf("%-15s %8.1f Mpixel/s (%.3f s)\n", names[i], kWidth * double(y1 - y0) / sec / 1e6, sec);
    }
    // The overall rate divides all pixels by the summed times; it is not the mean of the three
    // rates.
    std::printf("%-15s %8.1f Mpixel/s (%.3f s for %d x %d)\n", "page", kWidth * double(kHeight) / total / 1e6,
                total, kWidth, kHeight);
    // This time covers the whole process, with start-up, parsing and writing the image, whereas
    // total covers only the filling loops. A ratio above 1 means the generators took less time:
    // 0.5 s against 0.1 s prints 5.00.
    const bench::SRun poppler = bench::RunProgram({"/usr/bin/pdftoppm", "-r", "300", file, dir + "/shadings"});
    // The generators' figures are already printed, so a failure here still exits with 0.
    if (poppler.m_nExit != 0) {
        std::printf("pdftoppm failed\n");
        return 0;
    }
    std::printf("pdftoppm -r 300 %.3f s; ratio (pdftoppm / generators) %.2f\n", poppler.m_dSeconds,
                poppler.m_dSeconds / total);
    return 0;
}
