// Highlights added by the document: a highlight annotation over a rectangle of the visible page
// with its entries and an appearance that poppler draws as the colour over that rectangle.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../pdf/objects/tool_test_util.h"
#include "annot_doc_util.h"
#include "pdf/document/document.h"
#include "pdf/objects/values.h"

namespace {

// A null object, an object without a decoded stream or a failed Reset gives an empty string, so
// the content searches of the test fail with a message instead of reading through a null pointer.
std::string HighlightDecoded(PDF::CObject* p) {
    std::string out;
    BSE::CObjectPtr<PDF::IByteStream> s(p != nullptr ? p->OnGetDecodedStream() : nullptr);
    if (s.IsNull() || !s->Reset())
        return out;
    unsigned char buffer[4096];
    // The last block is usually shorter than the buffer, so just the n bytes that were read are
    // appended; a count of 0 ends the loop.
    for (size_t n; (n = s->Read(buffer, sizeof buffer)) > 0;)
        out.append(reinterpret_cast<const char*>(buffer), n);
    return out;
}

// An absent array comes back as an empty vector, which makes a comparison with the expected
// numbers fail and print both sides.
std::vector<double> HighlightNumbers(const PDF::CObjectPtr& p) {
    std::vector<double> v;
    for (int i = 0; !p.IsNull() && i < p->GetSize(); ++i)
        v.push_back(p[i]->GetRealValue());
    return v;
}

// Copies the bytes by length and does no decoding, so the result matches plain ASCII text; null
// and other object types give "".
std::string HighlightText(const PDF::CObjectPtr& p) {
    return p.IsNull() || !p->IsString()
               ? std::string()
               : std::string(reinterpret_cast<const char*>(p->GetStringValue().GetData()), static_cast<size_t>(p->GetLength()));
}

// A binary PPM (P6, 255) as read back from pdftoppm.
struct SHighlightImage {
    // Rows are stored from the top of the picture down, three bytes (red, green, blue) to a pixel.
    int width = 0, height = 0;
    std::string pixels;
    bool Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::string magic;
        int max = 0;
        in >> magic >> width >> height >> max;
        // One whitespace byte parts the header from the samples and >> leaves it unread. Without
        // this get each sample would be shifted by one byte.
        in.get();
        pixels.assign(static_cast<size_t>(width) * height * 3, '\0');
        in.read(pixels.data(), static_cast<std::streamsize>(pixels.size()));
        // A file shorter than width * height * 3 bytes sets the fail bit in read, so good() also
        // rejects a truncated picture.
        return magic == "P6" && max == 255 && in.good();
    }
    // The cast keeps samples above 127 positive where char is signed: 255 would otherwise read as
    // -1. The caller keeps x and y inside the picture.
    int At(int x, int y, int c) const {
        return static_cast<unsigned char>(pixels[(static_cast<size_t>(y) * width + x) * 3 + c]);
    }
};

TEST(AddHighlight, OnARotatedPageCoversTheVisibleRectangle) {
    PDF::InstallAnnotationServices();
    doctest::SCreated doc;
    ASSERT_TRUE(doc.m_bCreated);
    ASSERT_TRUE(doc.AppendPages(1));
    PDF::CPage page = doc->GetPage(1);
    page.SetMediaBox(BSE::CRect(0, 0, 200, 300));
    page.SetRotate(90);
    const double color[3] = {0.2, 0.6, 1.0};
    // Outside the page range: nothing.
    EXPECT_EQ(doc->AddHighlight(0, BSE::CRect(0, 0, 1, 1), color, 4, PDF::CTextString(), PDF::CTextString()), nullptr);
    // Pages count from 1, so 2 is already past the single page.
    EXPECT_EQ(doc->AddHighlight(2, BSE::CRect(0, 0, 1, 1), color, 4, PDF::CTextString(), PDF::CTextString()), nullptr);

    // On the visible page (300 wide, 200 high) x 10..110 and y 20..60.
    PDF::CAnnotation* pAnnot =
        doc->AddHighlight(1, BSE::CRect(10, 20, 110, 60), color, 4, PDF::CTextString("Reviewer"), PDF::CTextString("note"));
    ASSERT_NE(pAnnot, nullptr);
    auto* pModel = dynamic_cast<PDF::CAnnotationModel*>(pAnnot);
    ASSERT_NE(pModel, nullptr);
    EXPECT_EQ(pModel->GetType(), PDF::eAnnotHighlight);
    ASSERT_EQ(page.GetAnnotationCount(), 1);
    EXPECT_EQ(page.GetAnnotation(0), pAnnot);
    PDF::CObjectPtr pAnnots = page.GetObjectPtr()["Annots"];
    ASSERT_FALSE(pAnnots.IsNull());
    ASSERT_EQ(pAnnots->GetSize(), 1);

    PDF::CObjectPtr pDict(pAnnot->GetObject());
    ASSERT_FALSE(pDict.IsNull());
    // Turned back by 90 degrees: page x = 200 - visible y, page y = visible x.
    EXPECT_EQ(HighlightNumbers(pDict["Rect"]), (std::vector<double>{140, 10, 180, 110}));
    // Corner order is upper-left, upper-right, lower-left, lower-right in unrotated page space.
    // Visible y 20..60 became x 140..180 and visible x 10..110 became y 10..110.
    EXPECT_EQ(HighlightNumbers(pDict["QuadPoints"]), (std::vector<double>{140, 110, 180, 110, 140, 10, 180, 10}));
    EXPECT_EQ(HighlightNumbers(pDict["C"]), (std::vector<double>{0.2, 0.6, 1.0}));
    EXPECT_EQ(pDict["F"]->GetIntegerValue(), 4);
    EXPECT_EQ(HighlightText(pDict["T"]), "Reviewer");
    EXPECT_EQ(HighlightText(pDict["Contents"]), "note");
    PDF::CObjectPtr pForm = pDict["AP"]["N"];
    ASSERT_FALSE(pForm.IsNull());
    // The form's box starts at the origin and has the unrotated size: 180 - 140 = 40 wide and 110
    // - 10 = 100 high, the visible 100 by 40 turned.
    EXPECT_EQ(HighlightNumbers(pForm["BBox"]), (std::vector<double>{0, 0, 40, 100}));
    EXPECT_STREQ(pForm["Filter"]->GetName(), "FlateDecode");
    PDF::CObjectPtr pStates = pForm["Resources"]["ExtGState"];
    ASSERT_FALSE(pStates.IsNull());
    // The state's name is left open, so the first entry is taken. Multiply keeps dark text
    // readable under the colour, and over white it yields the plain colour that the pixel check
    // expects.
    EXPECT_STREQ(pStates->GetValue(pStates->GetBegin())["BM"]->GetName(), "Multiply");
    const std::string content = HighlightDecoded(pForm);
    EXPECT_NE(content.find(" rg\n"), std::string::npos) << content;
    EXPECT_NE(content.find("\nf\n"), std::string::npos) << content;

    // Without a colour the highlight is yellow.
    PDF::CAnnotation* pYellow = doc->AddHighlight(1, BSE::CRect(200, 150, 250, 190), nullptr, 4, PDF::CTextString(), PDF::CTextString());
    ASSERT_NE(pYellow, nullptr);
    EXPECT_EQ(HighlightNumbers(PDF::CObjectPtr(pYellow->GetObject())["C"]), (std::vector<double>{1, 1, 0}));
    EXPECT_EQ(page.GetAnnotationCount(), 2);

    const std::string pdf = doc.Finish();
    ASSERT_FALSE(pdf.empty());
    // The checks of the dictionary have run by now; just the drawing check depends on poppler.
    if (tooltest::Shell("pdftoppm -v >/dev/null 2>&1").m_nExit != 0)
        GTEST_SKIP() << "poppler-utils are not installed";
    const std::string base = ::testing::TempDir() + "highlight_" + std::to_string(getpid());
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before pdftoppm opens it.
    std::ofstream(base + ".pdf", std::ios::binary) << pdf;
    // At 72 dpi one pixel is one point, so page coordinates serve as pixel coordinates.
    ASSERT_EQ(tooltest::Shell("pdftoppm -r 72 -singlefile " + base + ".pdf " + base + " 2>/dev/null").m_nExit, 0);
    SHighlightImage image;
    ASSERT_TRUE(image.Read(base + ".ppm"));
    ASSERT_EQ(image.width, 300);
    ASSERT_EQ(image.height, 200);
    // Visible y runs up from the bottom: rows 200 - 60 .. 200 - 20 hold the first highlight.
    auto inside = [](int x, int y, int x1, int y1, int x2, int y2) { return x >= x1 && x < x2 && y >= 200 - y2 && y < 200 - y1; };
    int nWrong = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x) {
            int expected[3] = {255, 255, 255};
            // The colour in bytes: 0.2 * 255 = 51, 0.6 * 255 = 153, 1.0 * 255 = 255.
            if (inside(x, y, 10, 20, 110, 60))
                expected[0] = 51, expected[1] = 153, expected[2] = 255;
            else if (inside(x, y, 200, 150, 250, 190))
                expected[2] = 0;
            // A pixel in the rectangle grown by 1 but not in the one shrunk by 1 is on an edge,
            // where antialiasing may mix colours. On the left edge of the first highlight x 9 and
            // 10 are skipped and x 11 is compared.
            const bool bEdge = inside(x, y, 9, 19, 111, 61) != inside(x, y, 11, 21, 109, 59) ||
                               inside(x, y, 199, 149, 251, 191) != inside(x, y, 201, 151, 249, 189);
            for (int c = 0; c < 3 && !bEdge; ++c)
                if (std::abs(image.At(x, y, c) - expected[c]) > 8) {
                    // The break makes a pixel count once, however many of its channels are off.
                    ++nWrong;
                    break;
                }
        }
    EXPECT_EQ(nWrong, 0);
    std::remove((base + ".pdf").c_str());
    std::remove((base + ".ppm").c_str());
}

} // namespace
