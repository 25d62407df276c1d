// Copies a document through the OCR layer with the input as the content of its page (and of a
// form it draws): images to recognise, text over them in every rendering mode. A small engine
// answers every job with a word, a processed image, a rotation and a skew taken from the input;
// the first byte chooses the mode and the options.
// fuzz-libs: ocr
#include <cstring>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "converter/ocr/ocrprocessor.h"
#include "fuzz_page_util.h"
#include "pdf/content/contentgeneratorex.h"
#include "streams/memorystream.h"

namespace {

using fuzzpage::CQuiet;

class CEngine : public TIFF::COCREngine {
public:
    explicit CEngine(unsigned char flags) : m_flags(flags) {}
    void Reserved1() override {}
    bool IsOk() override { return true; }
    const unsigned short* GetErrorText() override { return m_failed.GetData(); }
    bool SetLanguages(const char*) override { return true; }
    bool SetParameters(const char*) override { return true; }
    int32_t StartJob(TIFF::COCRImage* pImage, bool) override {
        if (pImage == nullptr || (m_flags & 0x80) != 0)
            return 0;
        m_processed.FreeSamples();
        m_processed.m_iWidth = 17;
        m_processed.m_iHeight = 9;
        m_processed.m_iBitsPerPixel = (m_flags & 0x10) != 0 ? 1 : (m_flags & 0x20) != 0 ? 24 : 8;
        m_processed.m_iBytesPerRow = (17 * m_processed.m_iBitsPerPixel + 7) / 8;
        const size_t nBytes = static_cast<size_t>(m_processed.m_iBytesPerRow * 9);
        m_processed.m_pSamples = new unsigned char[nBytes];
        std::memset(m_processed.m_pSamples, 0x5A, nBytes);
        m_processed.m_dResX = m_processed.m_dResY = (m_flags & 0x40) != 0 ? 0 : 150;
        m_processed.m_iRotation = (m_flags & 3) * 90;
        m_processed.m_dSkew = (m_flags & 4) != 0 ? 0.1 : 0;
        return 1;
    }
    int32_t WaitJob(int, bool) override { return 0; }
    TIFF::COCRResult* GetResult(int) override { return &m_result; }
    TIFF::COCRImage* GetImage(int) override { return (m_flags & 8) != 0 ? &m_processed : nullptr; }
    void Reserved3(int) override {}
    void ReleaseJob(int) override {}

private:
    unsigned char m_flags;
    BSE::CBasicString<unsigned short> m_failed{"failed"};
    TIFF::COCRResult m_result;
    TIFF::COCRImage m_processed;
};

class CPlugin : public BSE::CObject, public TIFF::IOCRPlugin {
public:
    explicit CPlugin(unsigned char flags) : m_flags(flags) {}
    bool IsValid() const override { return true; }
    const char* GetName() const override { return "fuzz"; }
    TIFF::COCREngine* CreateEngine(const unsigned short*) override { return new CEngine(m_flags); }
    void DestroyEngine(TIFF::COCREngine* p) override { delete p; }
    const unsigned short* GetLastError() const override { return m_none.GetData(); }

private:
    unsigned char m_flags;
    BSE::CBasicString<unsigned short> m_none;
};

bool WriteWord(PDF::CDocument*, const PDF::SOcrTextLayer& layer) {
    if (layer.m_pGenerator == nullptr)
        return false;
    layer.m_pGenerator->SetTextPosition(1, 1);
    return true;
}

std::string Image(int w, int h, const std::string& extra) {
    return fuzzpage::Stream("/Type /XObject /Subtype /Image /Width " + std::to_string(w) + " /Height " +
                                std::to_string(h) + " /BitsPerComponent 8 " + extra,
                            std::string(static_cast<size_t>(w) * h * 3, '\x80'));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The images are drawn before the input's own content, so that every run recognises.
    const std::string content = "BT /F1 9 Tf 3 Tr 20 20 Td (ab) Tj ET q 100 0 0 80 10 10 cm /Im1 Do Q "
                                "q 0 50 -50 0 100 100 cm /Im3 Do /Im2 Do /Fm Do Q " +
                                std::string(reinterpret_cast<const char*>(data), size);
    const unsigned char flags = size > 0 ? data[0] : 0;
    const unsigned char options = size > 1 ? data[1] : 0;
    const std::vector<std::string> bodies = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 /Rotate 90 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources 7 0 R /Contents 4 0 R "
        "/Annots [<< /Type /Annot /Subtype /Text /Rect [0 0 5 5] >>] >>",
        fuzzpage::Stream("", content),
        Image(16, 12, "/ColorSpace /DeviceRGB"),
        fuzzpage::Stream("/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Matrix [0 1 -1 0 1 0] /Resources 7 0 R",
                         content),
        "<< /XObject << /Im1 5 0 R /Fm 6 0 R /Im2 8 0 R /Im3 9 0 R >> "
        "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>",
        Image(12, 30, "/ColorSpace [/Indexed /DeviceRGB 1 <000000FFFFFF>]"),
        Image(40, 10, "/ColorSpace /DeviceGray /ImageMask true /BitsPerComponent 1")};
    const std::string pdf = fuzzpage::WritePdf(bodies);
    PDF::COcrTextGenerator::SetWriter(&WriteWord);
    CQuiet quiet;
    BSE::CObjectPtr<BSE::CMemoryStream> pFile(new BSE::CMemoryStream(pdf.data(), pdf.size()));
    BSE::CObjectPtr<BSE::CMemoryStream> pOutput(new BSE::CMemoryStream(0, 8192));
    {
        PDF::COCRProcessor ocr(&quiet);
        BSE::CObjectPtr<CPlugin> plugin(new CPlugin(flags));
        ocr.GetPluginRegistry().Add(plugin);
        if ((options & 0x80) == 0)
            ocr.SetEngine("fuzz", nullptr);
        ocr.m_nMode = 1 + (options & 3);
        ocr.SetReembedImage((options & 4) != 0);
        ocr.m_bRotatePage = (options & 8) != 0;
        ocr.m_bCorrectSkew = (options & 0x10) != 0;
        ocr.m_bBitonal = (options & 0x20) != 0;
        ocr.m_dThresholdResolution = (options & 0x40) != 0 ? -1 : 1;
        if (ocr.OpenInput(pFile.Get(), PDF::CString()))
            ocr.Copy(pOutput.Get(), PDF::CString(), PDF::CString(), -1, 0, nullptr, nullptr);
        ocr.CloseInput();
    }
    return 0;
}
