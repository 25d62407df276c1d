// Shrinking an image for painting: a synthetic SIZE x SIZE 8-bit RGB image (default 10000),
// never held in memory, averaged down to a tenth of its sides by the renderer's box filter.
//
//   bench_renderimagefilter [SIZE [ours]]   prints the time and the peak RSS, then times
//                                           ImageMagick ("convert -filter Box -resize 10%", when
//                                           installed, and not with "ours") on a generated image
//                                           of the same size (or of a size its policy accepts,
//                                           compared per pixel)
// bench-libs: render pdf_document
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
#include "bench_process.h"

namespace {

// A gradient with some texture, generated row by row and delivered in blocks.
class CSyntheticRGB : public BSE::CDecodeFilter {
public:
    CSyntheticRGB(int w, int h) : m_w(w), m_h(h), m_line(static_cast<size_t>(w) * 3) {}
    bool IsValid() const override { return true; }
    size_t GetBlockSize() override { return 65536; }
    bool Reset() override {
        m_y = 0;
        m_nAt = m_line.size();
        return BSE::CDecodeFilter::Reset();
    }

protected:
    size_t OnRead(unsigned char* p, size_t n) override {
        size_t done = 0;
        while (done < n && m_y < m_h) {
            if (m_nAt == m_line.size()) {
                const auto g = static_cast<unsigned char>(static_cast<int64_t>(m_y) * 255 / m_h);
                for (int x = 0; x < m_w; ++x) {
                    unsigned char* p3 = &m_line[3 * static_cast<size_t>(x)];
                    p3[0] = static_cast<unsigned char>(static_cast<int64_t>(x) * 255 / m_w);
                    p3[1] = g;
                    p3[2] = static_cast<unsigned char>((x ^ m_y) & 0xFF);
                }
                m_nAt = 0;
            }
            const size_t k = std::min(n - done, m_line.size() - m_nAt);
            std::memcpy(p + done, m_line.data() + m_nAt, k);
            done += k;
            m_nAt += k;
            if (m_nAt == m_line.size())
                ++m_y;
        }
        return done;
    }

private:
    int m_w, m_h;
    int m_y = 0;
    std::vector<unsigned char> m_line;
    size_t m_nAt = m_line.size();
};

// A one-object file holding the image dictionary the filter reads its attributes from.
std::string ImageFile(int size) {
    const std::string image = "<< /Type /XObject /Subtype /Image /Width " + std::to_string(size) + " /Height " +
                              std::to_string(size) + " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Length 0 >>\n"
                              "stream\n\nendstream";
    std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>",
                                       image};
    std::string pdf = "%PDF-1.7\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < bodies.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(bodies.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t o : offsets) {
        char sz[32];
        std::snprintf(sz, sizeof sz, "%010zu 00000 n \n", o);
        pdf += sz;
    }
    pdf += "trailer\n<< /Size " + std::to_string(bodies.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

} // namespace

int main(int argc, char** argv) {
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
    BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> pSource(new CSyntheticRGB(size, size));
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
