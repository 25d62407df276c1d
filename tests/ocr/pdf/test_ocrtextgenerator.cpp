// The OCR text layer in-process: code-page runs, font choice over a test collection whose
// fonts are named Arial, TimesNewRoman and CourierNew (DejaVu programs), the horizontal
// scaling that makes a run fill its box, skipped characters, runs of two code pages, the
// export row, and the debug drawings.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

#include "../../common/testregex.h"
#include "ocr_layer_pdf.h"
#include "../../pdf/creator/creator_test_util.h"
#include "fonts/installed/fontcollection.h"
#include "fonts/installed/installedfont.h"
#include "ocr/ocrresult.h"
#include "ocr/pdf/ocrdebuginfo.h"
#include "ocr/pdf/ocrtextgenerator.h"
#include "pdf/content/contentgeneratorex.h"
#include "pdf/objects/dictionary.h"
#include "streams/memorystream.h"
#include "streams/textstream.h"
#include "text/fonts/font.h"

namespace {

const char kDejaVu[] = "/usr/share/fonts/truetype/dejavu/";

const unsigned short* U(const std::u16string& s) { return reinterpret_cast<const unsigned short*>(s.c_str()); }

// An installed font of a DejaVu file under another name, with the code pages given.
void AddNamed(PDF::CInstalledFontCollection& c, const char16_t* szName, const char* szFile, uint32_t nPages) {
    auto* f = new PDF::CInstalledFont();
    f->m_mainName = reinterpret_cast<const unsigned short*>(szName);
    f->m_path = (std::string(kDejaVu) + szFile).c_str();
    f->m_nCodePages1 = static_cast<int32_t>(nPages);
    c.AddFont(f);
}

// Arial, TimesNewRoman (with its bold italic face) and CourierNew over Latin 1 and Greek.
std::unique_ptr<PDF::CInstalledFontCollection> StandardCollection() {
    std::unique_ptr<PDF::CInstalledFontCollection> c(new PDF::CInstalledFontCollection(false));
    c->Load();
    AddNamed(*c, u"Arial", "DejaVuSans.ttf", 0x9);
    AddNamed(*c, u"TimesNewRoman", "DejaVuSerif.ttf", 0x9);
    AddNamed(*c, u"TimesNewRoman,BoldItalic", "DejaVuSerif-BoldItalic.ttf", 0x9);
    AddNamed(*c, u"CourierNew", "DejaVuSansMono.ttf", 0x9);
    return c;
}

TIFF::COcrTextFragment* Fragment(const std::u16string& text, int left, int top, int right, int bottom) {
    auto* f = new TIFF::COcrTextFragment();
    f->SetText(U(text));
    f->SetBox(left, top, right, bottom);
    f->m_iBaseline = bottom - 2;
    f->m_dFontSize = 10;
    f->m_iFontFamily = 1;
    return f;
}

// A result with one paragraph holding the fragments.
struct SResult {
    TIFF::COCRResult m_result;
    TIFF::COcrParagraph* m_pParagraph = nullptr;
    SResult() {
        auto* pSection = new TIFF::COcrPageSection();
        auto* pBlock = new TIFF::COcrText();
        m_pParagraph = new TIFF::COcrParagraph();
        pBlock->Add(m_pParagraph);
        pSection->Add(pBlock);
        m_result.Add(pSection);
    }
};

// The generator over a memory stream; the content after Close.
struct SLayer {
    creatortest::SCreator m_doc;
    PDF::CObjectPtr m_pResources{new PDF::CDictionaryObject()};
    BSE::CObjectPtr<BSE::CMemoryStream> m_pStream{new BSE::CMemoryStream()};
    std::unique_ptr<PDF::CContentGeneratorEx> m_pGen;
    SLayer() { m_pGen.reset(new PDF::CContentGeneratorEx(m_doc.m_pDocument.get(), m_pResources.Get(), m_pStream.Get())); }
    std::string Content() {
        m_pGen->Close();
        std::string s(static_cast<size_t>(m_pStream->GetLength()), '\0');
        m_pStream->ReadAt(0, reinterpret_cast<unsigned char*>(s.data()), s.size());
        return s;
    }
    // The font's base name for a resource name.
    std::string BaseFont(const std::string& resource) {
        PDF::CObjectPtr pFonts = (*m_pResources)["Font"];
        if (pFonts.IsNull())
            return std::string();
        PDF::CObjectPtr p = (*pFonts)[resource.c_str()];
        PDF::CFont* pFont = p.IsNull() ? nullptr : m_doc->GetFont(p.Get());
        char name[256] = {};
        if (pFont != nullptr)
            pFont->GetNameWithoutSubsetTag(name, sizeof name);
        return name;
    }
};

class CRunHelper : public PDF::COcrTextGeneratorHelper {
public:
    explicit CRunHelper(uint32_t nPages) : COcrTextGeneratorHelper(nullptr, false) {
        m_pFonts = nullptr;
        m_nCodePages1 = nPages;
        m_nCodePages2 = 0;
    }
};

TEST(OcrTextGenerator, CodePageRuns) {
    struct SCase {
        const char* name;
        std::u16string text;
        uint32_t standard;
        int length;
        uint32_t mask;
    } cases[] = {
        {"Latin", u"Hello", 0x1000001, 5, 0},
        {"Latin then Greek, standard fonts with 1253", u"ab\u03b1\u03b2", 0x1000009, 4, 0x8},
        {"Latin then Cyrillic, standard fonts Latin only", u"ab\u0431\u0432", 0x1000001, 2, 0},
        {"no code page", u"a\u0378b", 0x1000001, 1, 0},
        {"empty", u"", 0x1000001, 0, 0},
        {"Dingbats", u"\u2701\u2702", 0, 2, 1u << 23},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CRunHelper helper(c.standard);
        uint32_t m1 = 0, m2 = 1;
        EXPECT_EQ(helper.GetCodePageRun(U(c.text), -1, m1, m2), c.length);
        EXPECT_EQ(m2, 0u);
        if (c.length == 0) {
            EXPECT_EQ(m1, 0u);
        }
        if (c.mask != 0) {
            EXPECT_EQ(m1 & c.mask, c.mask);
        }
    }
}

TEST(OcrTextGenerator, StandardCodePagesOfTheCollection) {
    auto fonts = StandardCollection();
    PDF::COcrTextGeneratorHelper helper(nullptr, false);
    helper.SetInstalledFonts(fonts.get());
    EXPECT_EQ(helper.GetCodePages1(), 0x9u | (1u << 24));
    PDF::CInstalledFontCollection empty(false);
    helper.SetInstalledFonts(&empty);
    EXPECT_EQ(helper.GetCodePages1(), 0u);
}

// 100 px of a 1000 px image shown 720 pt wide fill 72 pt, whatever the natural width; the export
// row has 12 fields with TAB and LF inside the text written as blanks.
TEST(OcrTextGenerator, RunFillsItsBoxAndExportsOneRow) {
    auto fonts = StandardCollection();
    SLayer layer;
    SResult r;
    r.m_pParagraph->Add(Fragment(u"Hello\tW\norld", 100, 100, 200, 130));
    r.m_pParagraph->Add(Fragment(u"Hello", 100, 200, 200, 230));
    BSE::CObjectPtr<BSE::CMemoryStream> pExportBytes(new BSE::CMemoryStream());
    BSE::CObjectPtr<BSE::CTextOutputStream> pExport(new BSE::CTextOutputStream(pExportBytes.Get()));
    PDF::COcrTextGenerator gen(layer.m_doc.m_pDocument.get(), false);
    gen.SetInstalledFonts(fonts.get());
    layer.m_pGen->SetTextMatrix(1 / 720.0, 0, 0, 1 / 360.0, 0, 0);
    const BSE::CTransformMatrix toPage(720, 0, 0, 360, 10, 20);
    ASSERT_TRUE(gen.Generate(layer.m_pGen.get(), r.m_result, 1000, 500, pExport.Get(), 720, 360, toPage, 3, 17));
    PDF::CContentGeneratorEx& g = *layer.m_pGen;
    const double scaling = g.GetRequestedState().m_dHorizontalScaling;
    const std::u16string text = u"Hello";
    g.SetHorizontalScaling(1);
    const double natural = g.GetTextWidth(U(text), static_cast<int>(text.size()), true);
    EXPECT_NEAR(natural * scaling, 72, 1e-6);
    const std::string content = layer.Content();
    EXPECT_TRUE(testregex::Search(content, "/(\\w+) 10 Tf")) << content;
    EXPECT_NE(content.find(" Tz"), std::string::npos) << content;
    pExport->Flush();
    std::string row(static_cast<size_t>(pExportBytes->GetLength()), '\0');
    pExportBytes->ReadAt(0, reinterpret_cast<unsigned char*>(row.data()), row.size());
    // Page, image, size, name, family, styles, baseline, left, top, right, bottom, text.
    EXPECT_EQ(row.substr(0, row.find('\n') + 1), "3\t17\t10\t\t1\t0\t287.84\t82\t308\t154\t286.4\tHello W orld\n");
}

TEST(OcrTextGenerator, FontChoice) {
    auto fonts = StandardCollection();
    struct SCase {
        const char* name;
        std::u16string text;
        const char16_t* fontName;
        int family;
        uint32_t styles;
        bool standardFonts;
        const char* wanted; // base font pattern of the first run
    } cases[] = {
        {"bold italic Times New Roman", u"Hello", u"Times New Roman", 0, 0x06, true, "DejaVuSerif-BoldItalic"},
        {"sans family", u"Hello \u03b1\u03b2", u"Helvetica", 1, 0, true, "DejaVuSans"},
        {"mono family", u"Hello", u"", 2, 0, true, "DejaVuSansMono"},
        {"Dingbats without standard fonts", u"\u2701\u2702", u"", 1, 0, false, "ZapfDingbats"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        SLayer layer;
        SResult r;
        TIFF::COcrTextFragment* f = Fragment(c.text, 10, 10, 110, 30);
        f->SetFontName(U(c.fontName));
        f->m_iFontFamily = c.family;
        f->m_nFontStyles = c.styles;
        r.m_pParagraph->Add(f);
        PDF::CInstalledFontCollection empty(false);
        PDF::COcrTextGenerator gen(layer.m_doc.m_pDocument.get(), false);
        gen.SetInstalledFonts(c.standardFonts ? fonts.get() : &empty);
        layer.m_pGen->SetTextMatrix(1 / 100.0, 0, 0, 1 / 100.0, 0, 0);
        ASSERT_TRUE(gen.Generate(layer.m_pGen.get(), r.m_result, 200, 200, nullptr, 100, 100, BSE::CTransformMatrix(), 1, 1));
        const std::string content = layer.Content();
        std::vector<std::string> m;
        ASSERT_TRUE(testregex::Search(content, "/(\\w+) 10 Tf", &m)) << content;
        EXPECT_EQ(layer.BaseFont(m[1]), c.wanted) << content;
        EXPECT_EQ(content.find("Tj"), content.rfind("Tj")) << "one run\n" << content;
    }
}

// Two code pages: two runs, each with its share of the box; a character that no font shows is
// skipped and the rest is written.
TEST(OcrTextGenerator, RunsOfTwoCodePagesAndSkippedCharacters) {
    std::unique_ptr<PDF::CInstalledFontCollection> fonts(new PDF::CInstalledFontCollection(false));
    fonts->Load();
    AddNamed(*fonts, u"Arial", "DejaVuSans.ttf", 0x1);
    AddNamed(*fonts, u"CyrillicFont", "DejaVuSerif.ttf", 0x1F01FF);
    SLayer layer;
    SResult r;
    r.m_pParagraph->Add(Fragment(u"abc\u0431\u0432\u0433", 0, 10, 600, 30));
    r.m_pParagraph->Add(Fragment(u"a\u0378b", 0, 40, 300, 60));
    PDF::COcrTextGenerator gen(layer.m_doc.m_pDocument.get(), false);
    gen.SetInstalledFonts(fonts.get());
    layer.m_pGen->SetTextMatrix(1 / 600.0, 0, 0, 1 / 100.0, 0, 0);
    ASSERT_TRUE(gen.Generate(layer.m_pGen.get(), r.m_result, 600, 100, nullptr, 600, 100, BSE::CTransformMatrix(), 1, 1));
    const std::string content = layer.Content();
    // "abc" in the Latin font over the first half, the Cyrillic run in the composite font of
    // the installed font (WinAnsi cannot encode it) from the middle (300 text units); "a" and
    // "b" with the skipped U+0378 keeping its third of the box ("b" 200 units after "a").
    std::vector<std::string> m;
    ASSERT_TRUE(testregex::Match(content,
                                 "BT\n/(\\w+) 10 Tf\n[0-9.]+ Tz\n[^\n]+ Tm\n\\(abc\\) Tj\n/(\\w+) 10 Tf\n[0-9.]+ Tz\n"
                                 "300 0 Td\n<[0-9A-F]{12}> Tj\n/\\1 10 Tf\n[0-9.]+ Tz\n-300 -30 Td\n\\(a\\) Tj\n"
                                 "[0-9.]+ Tz\n([0-9.]+) 0 Td\n\\(b\\) Tj\nET\n",
                                 &m))
        << content;
    EXPECT_EQ(layer.BaseFont(m[1]), "DejaVuSans");
    EXPECT_EQ(layer.BaseFont(m[2]), "DejaVuSerif");
    // The offset as computed, written so that it reads back as that value.
    EXPECT_NEAR(std::stod(m[3]), 200, 1e-9) << content;
    // The skipped U+0378: "a" and "b" written, "b" at two thirds of the box.
    EXPECT_NE(content.find("(a) Tj"), std::string::npos) << content;
    EXPECT_NE(content.find("(b) Tj"), std::string::npos) << content;
}

// A long text that no font shows is skipped unit by unit in bounded time, the rest written.
TEST(OcrTextGenerator, LongUnshowableTextIsSkipped) {
    auto fonts = StandardCollection();
    SLayer layer;
    SResult r;
    r.m_pParagraph->Add(Fragment(std::u16string(20000, u'\u4e00') + u"end", 0, 10, 600, 30));
    PDF::COcrTextGenerator gen(layer.m_doc.m_pDocument.get(), false);
    gen.SetInstalledFonts(fonts.get());
    ASSERT_TRUE(gen.Generate(layer.m_pGen.get(), r.m_result, 600, 100, nullptr, 600, 100, BSE::CTransformMatrix(), 1, 1));
    const std::string content = layer.Content();
    EXPECT_EQ(content.find("Tj"), content.rfind("Tj")) << content.substr(0, 400);
    EXPECT_NE(content.find("(end) Tj"), std::string::npos) << content.substr(0, 400);
}

TEST(OcrTextGenerator, BarcodeDataAsTextRun) {
    auto fonts = StandardCollection();
    SLayer layer;
    TIFF::COCRResult result;
    auto* pSection = new TIFF::COcrPageSection();
    auto* pHex = new TIFF::COcrBarcode();
    pHex->SetData(U(u"48656C6C6F"));
    pHex->m_bHex = true;
    pHex->SetBox(10, 10, 110, 60);
    auto* pEmpty = new TIFF::COcrBarcode();
    pEmpty->SetBox(10, 70, 110, 90);
    pSection->Add(pHex);
    pSection->Add(pEmpty);
    result.Add(pSection);
    BSE::CObjectPtr<BSE::CMemoryStream> pBytes(new BSE::CMemoryStream());
    BSE::CObjectPtr<BSE::CTextOutputStream> pExport(new BSE::CTextOutputStream(pBytes.Get()));
    PDF::COcrTextGenerator gen(layer.m_doc.m_pDocument.get(), false);
    gen.SetInstalledFonts(fonts.get());
    ASSERT_TRUE(gen.Generate(layer.m_pGen.get(), result, 200, 200, pExport.Get(), 200, 200, BSE::CTransformMatrix(), 1, 1));
    pExport->Flush();
    std::string rows(static_cast<size_t>(pBytes->GetLength()), '\0');
    pBytes->ReadAt(0, reinterpret_cast<unsigned char*>(rows.data()), rows.size());
    EXPECT_EQ(rows, "1\t1\t11\tBarcodeHex\t2\t1\t0.7\t0.05\t0.95\t0.55\t0.7\t48656C6C6F\n");
    EXPECT_NE(layer.Content().find("Tj"), std::string::npos);
}

TEST(OcrDebugInfo, WritesOnlyTheFrameWhenDisabledAndBoxesWhenEnabled) {
    TIFF::COCRResult result;
    auto* pSection = new TIFF::COcrPageSection();
    auto* pBlock = new TIFF::COcrText();
    auto* pParagraph = new TIFF::COcrParagraph();
    pParagraph->SetBox(5, 5, 95, 45);
    TIFF::COcrTextFragment* f = Fragment(u"ab", 10, 10, 50, 40);
    f->GetCharLeft()[1] = 20;
    f->GetCharRight()[0] = 19;
    f->GetCharRight()[1] = 40;
    f->GetCharFlags()[1] = 1;
    pParagraph->Add(f);
    pParagraph->Add(Fragment(u"no edges", 60, 10, 90, 40));
    pBlock->Add(pParagraph);
    pSection->Add(pBlock);
    auto* pBarcode = new TIFF::COcrBarcode();
    pBarcode->SetBox(0, 50, 20, 60);
    pSection->Add(pBarcode);
    result.Add(pSection);
    {
        SLayer layer;
        PDF::COcrDebugInfoGenerator debug(false);
        debug.Generate(layer.m_pGen.get(), result, 100, 100);
        EXPECT_TRUE(testregex::Match(layer.Content(), "q\n(0\\.01 0 0 0\\.01 0 0 cm\n)?Q\n")) << layer.Content();
    }
    SLayer layer;
    PDF::COcrDebugInfoGenerator debug(true);
    debug.Generate(layer.m_pGen.get(), result, 100, 100);
    const std::string s = layer.Content();
    // Paragraph (dark green), fragments (green), characters (magenta), suspicious (yellow),
    // barcode (blue), each under the blend mode Multiply.
    EXPECT_NE(s.find("0 0.6 0 RG"), std::string::npos) << s;
    EXPECT_NE(s.find("5 55 90 40 re"), std::string::npos) << s;
    EXPECT_NE(s.find("0 1 0 RG"), std::string::npos) << s;
    EXPECT_NE(s.find("1 0 1 RG"), std::string::npos) << s;
    EXPECT_NE(s.find("1 1 0 rg"), std::string::npos) << s;
    EXPECT_NE(s.find("30 60 20 30 re"), std::string::npos) << s;
    EXPECT_NE(s.find("0 0 1 RG"), std::string::npos) << s;
    EXPECT_NE(s.find(" gs"), std::string::npos) << s;
    // Character marks of the first fragment only: two ticks and baseline strokes.
    EXPECT_NE(s.find("10 72 m\n10 62 l\n29 62 l\n29 72 m\n30 72 m\n30 62 l\n50 62 l\n50 72 m"), std::string::npos) << s;
    // Rendered on a white 100 x 100 pt page at 72 dpi: the colours where the result puts them.
    // (Without the graphics-state operators: the page has no resources; white stays white.)
    std::string page = "q 100 0 0 100 0 0 cm\n";
    std::istringstream lines(s);
    for (std::string line; std::getline(lines, line);)
        if (line.size() < 3 || line.compare(line.size() - 3, 3, " gs") != 0)
            page += line + "\n";
    page += "Q\n";
    const std::string pdf = ocrlayertest::MakePdf({{"/MediaBox [0 0 100 100]", page}}, {});
    char name[] = "/tmp/pdfa-ocrdebug-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    const std::string dir = name;
    std::ofstream(dir + "/d.pdf", std::ios::binary) << pdf;
    ASSERT_EQ(std::system(("pdftoppm -r 72 '" + dir + "/d.pdf' '" + dir + "/d' 2>/dev/null").c_str()), 0);
    std::ifstream in(dir + "/d-1.ppm", std::ios::binary);
    std::string magic;
    int w = 0, h = 0, maxval = 0;
    in >> magic >> w >> h >> maxval;
    in.get();
    std::string rgb((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove_all(dir);
    ASSERT_EQ(w, 100);
    ASSERT_EQ(rgb.size(), 30000u);
    // A pixel near (x, row from the top) of about the colour.
    auto near = [&](int x, int row, int r, int g, int b) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int yy = row + dy, xx = x + dx;
                if (xx < 0 || yy < 0 || xx >= 100 || yy >= 100)
                    continue;
                const unsigned char* p = reinterpret_cast<const unsigned char*>(rgb.data()) + 3 * (yy * 100 + xx);
                if (std::abs(p[0] - r) < 70 && std::abs(p[1] - g) < 70 && std::abs(p[2] - b) < 70)
                    return true;
            }
        return false;
    };
    EXPECT_TRUE(near(40, 25, 255, 255, 0)) << "suspicious character";
    EXPECT_TRUE(near(95, 20, 0, 153, 0)) << "paragraph";
    EXPECT_TRUE(near(10, 60, 0, 0, 255)) << "barcode";
    EXPECT_TRUE(near(20, 38, 255, 0, 255)) << "character marks";
    EXPECT_TRUE(near(80, 10, 0, 255, 0)) << "second fragment";
    EXPECT_TRUE(near(60, 50, 255, 255, 255)) << "nothing elsewhere";
}

} // namespace
