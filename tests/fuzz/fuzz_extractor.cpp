// Pulls every item of the input taken as page content through the content extractor (forms,
// a tiling pattern cell, text runs with the gap-filling options, paths as images), then only
// the text runs.
// fuzz-libs: pdf_content images_object text_fonts text_cmaps pdf_document render_engine colour pdf_objects
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/object.h"
#include "pdf/content/contentextractor.h"
#include "pdf/document/document.h"
#include "pdf/document/page.h"
#include "streams/memorystream.h"

namespace {

class CQuiet : public BSE::CErrorHandler {
public:
    CQuiet() { SetThreshold(0); }
    void OnReport(uint32_t, va_list) override {}
    bool OnHandleError(BSE::IError*) override { return false; }
};

// Page 3 draws the input; form 5 and the coloured tiling pattern 6 draw it again, both through
// resources 7; font F1 has a ToUnicode map (object 8) with a ligature and a three-letter code.
std::string MakePdf(const std::string& content) {
    auto stream = [](const std::string& dict, const std::string& data) {
        return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
    };
    const std::string cmap = "/CIDInit /ProcSet findresource begin begincmap 1 begincodespacerange <00> <FF> "
                             "endcodespacerange 2 beginbfchar <41> <FB01> <42> <006100620063> endbfchar endcmap end";
    const std::vector<std::string> bodies = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources 7 0 R /Contents 4 0 R >>",
        stream("", content), stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources 7 0 R", content),
        stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 5 5] /XStep 5 /YStep 5 /Resources 7 0 R",
               content),
        "<< /XObject << /Fm 5 0 R >> /Pattern << /P0 6 0 R >> /Font << /F1 << /Type /Font /Subtype /Type1 "
        "/BaseFont /Helvetica /ToUnicode 8 0 R >> /F2 << /Type /Font /Subtype /Type0 /Encoding /Identity-H "
        "/DescendantFonts [<< /Type /Font /Subtype /CIDFontType2 /W [1 [500]] >>] >> >> >>",
        stream("", cmap)};
    std::string s = "%PDF-1.7\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < bodies.size(); ++i) {
        offsets.push_back(s.size());
        s += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
    }
    const size_t xref = s.size();
    s += "xref\n0 " + std::to_string(bodies.size() + 1) + "\n0000000000 65535 f\r\n";
    for (size_t o : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n\r\n", o);
        s += line;
    }
    return s + "trailer\n<< /Size " + std::to_string(bodies.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PDF::InstallContentServices();
    const std::string content(reinterpret_cast<const char*>(data), size);
    const std::string pdf = MakePdf(content);
    CQuiet quiet;
    BSE::CObjectPtr<BSE::CMemoryStream> pFile(new BSE::CMemoryStream(pdf.data(), pdf.size()));
    PDF::CDocument document(&quiet);
    if (!document.Open(pFile, PDF::CTextString(), false))
        return 0;
    PDF::CPage page = document.GetPage(1);
    BSE::CObjectPtr<PDF::IByteStream> pContents = page.GetContents();
    if (!pContents)
        return 0;
    PDF::CContentExtractor extractor(&document, pContents, BSE::CRect(0, 0, 200, 200), 90);
    PDF::CExtractorContext context(&document, page.GetResourcesDict(), page);
    extractor.SetContext(&context);
    extractor.Reset(true);
    extractor.SetTextOptions(size > 0 ? data[0] & 31u : 7u);
    extractor.SetExpandLigatures(size > 1 && (data[1] & 1) != 0);
    extractor.SetRemapPrivateUse(size > 1 && (data[1] & 2) != 0);
    // Painted paths drawn into images by the engine's raster.
    extractor.SetPathsAsImage(size > 1 && (data[1] & 4) != 0);
    for (int n = 0; n < 100000 && extractor.GetNextItem() != 0; ++n) {
    }
    extractor.SetPathsAsImage(false);
    extractor.Reset(true);
    for (int n = 0; n < 100000; ++n) {
        std::unique_ptr<PDF::CText> pRun(extractor.GetNextText(true));
        if (!pRun)
            break;
    }
    extractor.SetContext(nullptr);
    return 0;
}
