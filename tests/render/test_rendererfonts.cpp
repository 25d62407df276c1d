// Renderer fonts in process: font and face caches, search names, Type 3 fonts and their glyph
// rasters, and the glyph layout of text runs (codes, bounds, spacing, adjustments, vertical
// writing).
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "docmodel/contentstreamparser.h"
#include "paint_test_util.h"
#include "render/glyphlayout.h"
#include "render/glyphlister.h"
#include "render/rendererfonts.h"
#include "text/fonts/font.h"

namespace {

using painttest::PagesPdf;

// Each 16-bit unit keeps its low byte, so the result is faithful for characters below 256, which
// covers the ASCII names compared here.
std::string RendererFontsU8(const BSE::CBasicString<unsigned short>& s) {
    std::string out;
    for (std::size_t i = 0; i < s.GetLength(); ++i)
        out.push_back(static_cast<char>(s.GetData()[i]));
    return out;
}

// The step through unsigned char matters where char is signed: a byte such as 0xE9 becomes 0x00E9
// and not 0xFFE9.
BSE::CBasicString<unsigned short> RendererFontsU16(const std::string& s) {
    BSE::CBasicString<unsigned short> out;
    for (char c : s)
        out.Append(static_cast<unsigned short>(static_cast<unsigned char>(c)));
    return out;
}

// A page whose resources name the fonts (objects 5 on) and whose content is given.
struct SFontPage {
    // Owns the PDF document that m_pDocument refers to by raw pointer, so it has to be released
    // after it.
    std::unique_ptr<doctest::SOpened> m_pOpened;
    // The renderer document is given the address of this member. The parameters therefore have to
    // stay in place for as long as m_pDocument exists.
    PDF::CImageRendererParams m_params;
    std::unique_ptr<PDF::CImageRendererDocument> m_pDocument;

    // One page takes objects 3 and 4 (page and content) after the catalog and the page tree, so
    // the first entry of extra is object 5. The references written in fonts and inside the extra
    // objects rely on that numbering.
    SFontPage(const std::string& content, const std::string& fonts, const std::vector<std::string>& extra) {
        PDF::InstallContentServices();
        m_pOpened.reset(
            new doctest::SOpened(PagesPdf({content}, "/Font << " + fonts + " >>", 200, 200, extra)));
        m_pDocument.reset(new PDF::CImageRendererDocument(m_pOpened->m_pDocument.get(), &m_params));
    }
    // The renderer document goes first because it works on the PDF document owned by m_pOpened.
    // The explicit resets keep this order even if the members are rearranged.
    ~SFontPage() {
        m_pDocument.reset();
        m_pOpened.reset();
    }
    PDF::CDocument* Document() { return m_pOpened->m_pDocument.get(); }
    // Walks page 1's resources to the entry of the given name. A missing name gives nullptr, which
    // callers can assert on before they ask the renderer for its font.
    PDF::CFont* Font(const char* szName) {
        PDF::CPage page = Document()->GetPage(1);
        PDF::CObjectPtr pResources = page.GetResourcesDict();
        PDF::CObjectPtr pFonts = (*pResources)["Font"];
        PDF::CObjectPtr pFont = (*pFonts)[szName];
        return pFont.IsNull() ? nullptr : Document()->GetFont(pFont.Get());
    }
    // Runs the content of page 1 through a glyph lister on the same renderer document, so the
    // fonts it uses come from the cache the tests inspect. The glyphs are returned by value and
    // outlive the local lister.
    std::vector<PDF::SLaidOutGlyph> Glyphs() {
        PDF::CGlyphLister lister(m_pDocument.get());
        PDF::CPage page = Document()->GetPage(1);
        BSE::CObjectPtr<PDF::IByteStream> pContents = page.GetContents();
        lister.List(pContents.Get(), page.GetResourcesDict().Get());
        return lister.GetGlyphs();
    }
};

// Has to be object 5, as the glyph procedures are referenced as objects 6 to 8. Codes 65, 66 and
// 67 map to sq, col and big. A width of 1000 times the matrix scale 0.001 is 1 text unit, so the
// advance equals the font size.
const char* kType3 =
    "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
    "/CharProcs << /sq 6 0 R /col 7 0 R /big 8 0 R >> /Encoding << /Type /Encoding /Differences [65 /sq /col "
    "/big] >> "
    "/FirstChar 65 /LastChar 67 /Widths [1000 1000 1000] /Resources << >> >>";
// The order follows the references in kType3. The first procedure declares a box with d1, the
// second declares only a width with d0 and sets its own colour, and the third declares a d1 box
// 200000 units wide although it paints just 10 by 10.
std::vector<std::string> Type3Objects() {
    return {kType3, contenttest::Stream("", "1000 0 0 0 1000 1000 d1 100 100 800 800 re f"),
            contenttest::Stream("", "1000 0 d0 1 0 0 rg 0 0 1000 1000 re f"),
            contenttest::Stream("", "1000 0 -100000 -100000 100000 100000 d1 0 0 10 10 re f")};
}

TEST(RendererFonts, Type3FontHasNoFaceAndIsCachedOnce) {
    SFontPage page("BT /T3 10 Tf (AB) Tj ET", "/T3 5 0 R", Type3Objects());
    PDF::CFont* pFont = page.Font("T3");
    ASSERT_NE(pFont, nullptr);
    PDF::CImageRendererFont* pR = page.m_pDocument->FindOrCreateFont(pFont);
    ASSERT_NE(pR, nullptr);
    EXPECT_TRUE(pR->m_bType3);
    EXPECT_EQ(pR->m_pFace, nullptr);
    // A second lookup has to return the same object, so pointers kept in text runs and the glyph
    // rasters stored in the font stay shared.
    EXPECT_EQ(page.m_pDocument->FindOrCreateFont(pFont), pR);
    EXPECT_EQ(page.m_pDocument->GetFontCount(), 1);
    // Layout of a Type 3 run: glyph scale of the font matrix, names from the encoding.
    const std::vector<PDF::SLaidOutGlyph> glyphs = page.Glyphs();
    ASSERT_EQ(glyphs.size(), 2u);
    EXPECT_EQ(glyphs[0].m_name, "sq");
    // The second glyph starts after one advance: width 1000 times 0.001 times size 10 gives 10.
    EXPECT_NEAR(glyphs[1].m_dX, 10, 1e-9);
}

TEST(RendererFonts, SearchNames) {
    struct SCase {
        const char* m_szIn;
        const char* m_szOut;
    };
    // A subset prefix is dropped when six characters stand before the plus sign and a name follows
    // it. "AB+Arial" has too short a prefix and "ABCDEF+" would leave nothing, so both stay whole.
    // Spaces are removed as well, and the last case needs both steps.
    const SCase cases[] = {
        {"ABCDEF+Arial,Bold", "Arial,Bold"},
        {"Times New Roman", "TimesNewRoman"},
        {"AB+Arial", "AB+Arial"},
        {"ABCDEF+", "ABCDEF+"},
        {"ABCDEF+A B", "AB"},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(RendererFontsU8(PDF::MakeSearchName(RendererFontsU16(c.m_szIn).GetData())), c.m_szOut)
            << c.m_szIn;
    // 400 characters are more than the limit, so the result has to be cut to exactly
    // kMaxSearchName. A limit raised above 400 would need a longer name here.
    const std::string longName(400, 'x');
    EXPECT_EQ(PDF::MakeSearchName(RendererFontsU16(longName).GetData()).GetLength(),
              static_cast<std::size_t>(PDF::kMaxSearchName));
}

// Two separate font dictionaries ask for the same unembedded base font. The renderer keeps one
// font object for each dictionary but loads the substitute face once.
TEST(RendererFonts, SubstitutedFontsShareOneFace) {
    SFontPage page("BT /F1 10 Tf (Hello) Tj /F2 12 Tf (World) Tj ET", "/F1 5 0 R /F2 6 0 R",
                   {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
                    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"});
    PDF::CImageRendererFont* p1 = page.m_pDocument->FindOrCreateFont(page.Font("F1"));
    PDF::CImageRendererFont* p2 = page.m_pDocument->FindOrCreateFont(page.Font("F2"));
    ASSERT_NE(p1, nullptr);
    ASSERT_NE(p2, nullptr);
    ASSERT_NE(p1, p2);
    // This depends on the machine: without an installed face that can stand in for Helvetica the
    // test stops here.
    ASSERT_NE(p1->m_pFace, nullptr) << "an installed substitute for Helvetica";
    EXPECT_EQ(p1->m_pFace, p2->m_pFace);
    // A shared face belongs to the document's face cache. If either font claimed it, releasing
    // that font would leave the other with a dangling face.
    EXPECT_FALSE(p1->m_bOwnsFace);
    EXPECT_FALSE(p2->m_bOwnsFace);
    EXPECT_TRUE(p1->m_bSubstituted);
    EXPECT_EQ(page.m_pDocument->GetFaceCount(), 1);
    // A simple font has one-byte codes, so the glyph map has an entry for each of the 256 values
    // and can be indexed with a character directly.
    EXPECT_EQ(p1->m_nCodeCount, 256u);
    // The map looks glyphs up by the encoding's Unicode values: 'H' has a glyph.
    EXPECT_NE(p1->m_pGlyphMap['H'], 0);
    const std::vector<PDF::SLaidOutGlyph> glyphs = page.Glyphs();
    // Five glyphs from "Hello" and five from "World", listed in order over both fonts.
    ASSERT_EQ(glyphs.size(), 10u);
    EXPECT_EQ(glyphs[0].m_name, "H");
    // Detach drops the fonts; the face stays in the document's face cache.
    page.m_pDocument->Detach();
    // p1 and p2 must not be used from here on, since the document has dropped its fonts.
    EXPECT_EQ(page.m_pDocument->GetFontCount(), 0);
    EXPECT_EQ(page.m_pDocument->GetFaceCount(), 1);
}

// An embedded TrueType program whose hhea claims more long metrics than there are glyphs: the
// program is repaired, and the face is made from the repaired copy.
TEST(RendererFonts, DamagedTrueTypeFaceFromTheRepairedProgram) {
    // The test needs this system font file. If it is not installed, the assertion below fails
    // before the bytes are read.
    std::ifstream in("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf", std::ios::binary);
    ASSERT_TRUE(in.good());
    std::string program((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Reads n bytes at an offset as a big-endian number, the byte order of TrueType files. The
    // cast to unsigned char stops bytes of 0x80 and above from spreading sign bits into v.
    auto be = [&](size_t at, int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i)
            v = (v << 8) | static_cast<unsigned char>(program[at + static_cast<size_t>(i)]);
        return v;
    };
    // The 12-byte header of a TrueType file has the number of tables in the two bytes at offset 4.
    const uint32_t nTables = be(4, 2);
    size_t hhea = 0;
    // Table records follow the header, 16 bytes each: tag, checksum, offset, length. The second
    // record starts at 28, so its table offset is read at 36.
    for (uint32_t i = 0; i < nTables; ++i)
        if (program.compare(12 + 16 * i, 4, "hhea") == 0)
            hhea = be(12 + 16 * i + 8, 4);
    // Offset 0 is the file header and cannot be a table, so it serves as the mark for no hhea
    // found.
    ASSERT_NE(hhea, 0u);
    // The last two bytes of the 36-byte hhea table hold the number of long horizontal metrics.
    // Both set to 0xFF claim 65535 of them.
    program[hhea + 34] = '\xff';
    program[hhea + 35] = '\xff';
    std::string widths;
    // Two widths, matching FirstChar 65 to LastChar 66.
    for (int c = 65; c <= 66; ++c)
        widths += "667 ";
    // The font is object 5, its descriptor 6 and the damaged program 7, as the references between
    // them require.
    SFontPage page(
        "BT /F 12 Tf (AB) Tj ET", "/F 5 0 R",
        {"<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+LiberationSans /FirstChar 65 /LastChar 66 "
         "/Widths [" +
             widths + "] /Encoding /WinAnsiEncoding /FontDescriptor 6 0 R >>",
         "<< /Type /FontDescriptor /FontName /ABCDEF+LiberationSans /Flags 32 /FontBBox [0 0 1000 1000] "
         "/ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 7 0 R >>",
         contenttest::Stream("", program)});
    PDF::CImageRendererFont* pR = page.m_pDocument->FindOrCreateFont(page.Font("F"));
    ASSERT_NE(pR, nullptr);
    // The source tells a face built from the repaired program from one found as a substitute.
    // Without this check a fallback to an installed font could pass the glyph checks below.
    EXPECT_EQ(pR->m_eSource, PDF::eFaceRepaired);
    EXPECT_TRUE(pR->m_bEmbedded);
    ASSERT_NE(pR->m_pFace, nullptr);
    // A face made from the font's own program is not shared through the face cache, so the font
    // has to release it, unlike the substituted faces above.
    EXPECT_TRUE(pR->m_bOwnsFace);
    const std::vector<PDF::SLaidOutGlyph> glyphs = page.Glyphs();
    ASSERT_EQ(glyphs.size(), 2u);
    EXPECT_EQ(glyphs[0].m_name, "A");
    EXPECT_EQ(glyphs[1].m_name, "B");
}

TEST(RendererFonts, AttachRefusesPortfolios) {
    PDF::InstallContentServices();
    std::string pdf = PagesPdf({"0 0 m"}, "", 100, 100, {});
    // The catalog becomes a collection.
    const std::string catalog = "<< /Type /Catalog /Pages 2 0 R >>";
    // The search relies on the exact catalog text that PagesPdf writes. The assertion after it
    // catches a change there, which would otherwise leave an ordinary document that attaches
    // normally.
    const std::size_t at = pdf.find(catalog);
    ASSERT_NE(at, std::string::npos);
    pdf.replace(at, catalog.size(), "<< /Type /Catalog /Pages 2 0 R /Collection << >> >>");
    doctest::SOpened opened(pdf);
    // The longer catalog shifts the bytes behind it, so the test first makes sure that the
    // document opens. Otherwise a refusal by Attach would say nothing about collections.
    ASSERT_TRUE(opened.m_bOpened);
    PDF::CImageRendererParams params;
    // Built without a document so that Attach can be called separately and its result checked.
    PDF::CImageRendererDocument document(&params);
    EXPECT_FALSE(document.Attach(opened.m_pDocument.get()));
    EXPECT_FALSE(document.IsAttached());
    // The refusal has to be reported exactly once, not merely returned.
    EXPECT_EQ(opened.m_recorder.Count(0x8041011A), 1);
}

// Type 3 glyph rasters ----------------------------------------------------------------------

struct SType3Glyphs {
    // The rasters follow the d1 boxes (the painted areas are not measured).
    painttest::SNoMeasuring m_noMeasuring;
    // Member order matters here: measuring is switched off before the page and the renderer exist,
    // and the renderer takes its document from m_page.
    SFontPage m_page{"BT /T3 50 Tf (A) Tj ET", "/T3 5 0 R", Type3Objects()};
    painttest::SPageRenderer m_renderer{m_page.Document(), 200, 200, 0};
    PDF::STextRun m_run;
    // The run's font comes from the renderer's own document, not from the one in m_page, because
    // fonts are cached per renderer document. The lookup may give null, so the tests assert
    // m_pFont first.
    SType3Glyphs() {
        m_run.m_pRenderer = m_renderer.m_pRenderer.Get();
        m_run.m_pFont = m_renderer->GetDocument()->FindOrCreateFont(m_page.Font("T3"));
    }
};

TEST(RendererFonts, Type3GlyphRasterIsCachedUnderNameAndMatrix) {
    SType3Glyphs t;
    ASSERT_NE(t.m_run.m_pFont, nullptr);
    // At scale 0.05 the 1000-unit box becomes 50 pixels. The negative fourth value turns the
    // glyph's upward y axis into downward rows, and 17 and 33 merely place the glyph.
    const BSE::CTransformMatrix m(0.05, 0, 0, -0.05, 17, 33);
    const PDF::SGlyphCacheEntry* pEntry = nullptr;
    ASSERT_EQ(PDF::RenderType3Glyph(t.m_run, pEntry, "sq", nullptr, m), 1);
    ASSERT_NE(pEntry, nullptr);
    ASSERT_TRUE(pEntry->m_pSurface);
    EXPECT_EQ(pEntry->m_pSurface->GetWidth(), 50);
    EXPECT_EQ(pEntry->m_pSurface->GetHeight(), 50);
    EXPECT_NEAR(pEntry->m_dOriginX, 0, 1e-9);
    // The glyph origin is at the bottom of the box while rows count from the top, so it lies 50
    // rows down.
    EXPECT_NEAR(pEntry->m_dOriginY, 50, 1e-9);
    // The square 100..800 of the glyph is covered, the corners are not.
    EXPECT_EQ(pEntry->m_pSurface->GetRow(25)[25], 255);
    EXPECT_EQ(pEntry->m_pSurface->GetRow(1)[1], 0);
    EXPECT_EQ(pEntry->m_pSurface->GetRow(48)[48], 0);
    // Another position of the same size reuses the entry; another size makes a new one.
    const PDF::SGlyphCacheEntry* pAgain = nullptr;
    // Only the translation differs from m, so the key is the same and the very same entry has to
    // come back.
    ASSERT_EQ(PDF::RenderType3Glyph(t.m_run, pAgain, "sq", nullptr,
                                    BSE::CTransformMatrix(0.05, 0, 0, -0.05, 90, 1)),
              1);
    EXPECT_EQ(pAgain, pEntry);
    const PDF::SGlyphCacheEntry* pLarger = nullptr;
    ASSERT_EQ(
        PDF::RenderType3Glyph(t.m_run, pLarger, "sq", nullptr, BSE::CTransformMatrix(0.1, 0, 0, -0.1, 0, 0)),
        1);
    ASSERT_NE(pLarger, nullptr);
    EXPECT_NE(pLarger, pEntry);
    // One entry for the 50-pixel raster and one for the 100-pixel raster; the repeated request
    // added nothing.
    EXPECT_EQ(t.m_run.m_pFont->GetGlyphCount(), 2);
}

TEST(RendererFonts, Type3GlyphsNotCached) {
    SType3Glyphs t;
    ASSERT_NE(t.m_run.m_pFont, nullptr);
    const BSE::CTransformMatrix m(0.05, 0, 0, -0.05, 0, 0);
    struct SCase {
        const char* m_szName;
        const char* m_szWhy;
    };
    // The names reach three different exits: col sets its own colours, which a coverage raster
    // cannot hold; none is missing from CharProcs; the 200000-unit box of big would be 10000
    // pixels a side at 0.05.
    const SCase cases[] = {
        {"col", "a d0 glyph"}, {"none", "no procedure"}, {"big", "a raster above the named size"}};
    for (const SCase& c : cases) {
        const PDF::SGlyphCacheEntry* pEntry = nullptr;
        // The call returns 1 here too, so a caller has to look at the entry pointer to learn
        // whether there is a raster to use.
        EXPECT_EQ(PDF::RenderType3Glyph(t.m_run, pEntry, c.m_szName, nullptr, m), 1) << c.m_szWhy;
        EXPECT_EQ(pEntry, nullptr) << c.m_szWhy;
    }
    EXPECT_EQ(t.m_run.m_pFont->GetGlyphCount(), 0);
    // A glyph being rendered is not rendered again inside itself.
    const std::string key = PDF::CImageRendererFont::GlyphKey("sq", m);
    // Marking the key by hand puts the font in the state it has while sq is being rendered,
    // without needing a procedure that shows itself.
    t.m_run.m_pFont->SetGlyphInProgress(key, true);
    const PDF::SGlyphCacheEntry* pEntry = nullptr;
    EXPECT_EQ(PDF::RenderType3Glyph(t.m_run, pEntry, "sq", nullptr, m), 1);
    EXPECT_EQ(pEntry, nullptr);
    // Once the mark is cleared the same request has to succeed, which shows that the earlier
    // refusal stored no lasting failure.
    t.m_run.m_pFont->SetGlyphInProgress(key, false);
    EXPECT_EQ(PDF::RenderType3Glyph(t.m_run, pEntry, "sq", nullptr, m), 1);
    EXPECT_NE(pEntry, nullptr);
}

TEST(RendererFonts, Type3GlyphAtTheNestingBoundIsNotCached) {
    SType3Glyphs t;
    ASSERT_NE(t.m_run.m_pFont, nullptr);
    const BSE::CTransformMatrix m(0.05, 0, 0, -0.05, 0, 0);
    {
        // Content nested to the bound on this thread (glyph procedures showing glyphs, forms).
        std::vector<std::unique_ptr<PDFDOC::CNestedContentGuard>> chain;
        // The guards are kept in the vector so that their levels stay counted together. Leaving
        // the block destroys them and brings the depth back down.
        for (int i = 0; i < PDFDOC::kMaxNestedContentDepth; ++i)
            chain.emplace_back(new PDFDOC::CNestedContentGuard());
        const PDF::SGlyphCacheEntry* pEntry = nullptr;
        EXPECT_EQ(PDF::RenderType3Glyph(t.m_run, pEntry, "sq", nullptr, m), 1);
        EXPECT_EQ(pEntry, nullptr);
        EXPECT_EQ(t.m_run.m_pFont->GetGlyphCount(), 0);
    }
    // With the guards gone the same glyph renders, so reaching the bound must not leave an empty
    // entry or an in-progress mark behind.
    const PDF::SGlyphCacheEntry* pEntry = nullptr;
    EXPECT_EQ(PDF::RenderType3Glyph(t.m_run, pEntry, "sq", nullptr, m), 1);
    EXPECT_NE(pEntry, nullptr);
}

TEST(RendererFonts, GlyphCacheBudget) {
    PDF::CImageRendererFont font;
    const int side = 1024; // 1 MiB per entry
    int inserted = 0;
    // Forty entries of 1 MiB have to exceed the budget, or the refusal would not be reached. The
    // names g0 to g39 give distinct keys, so no insertion meets an existing entry.
    for (int i = 0; i < 40; ++i) {
        auto* pEntry = new PDF::SGlyphCacheEntry();
        pEntry->m_pSurface.reset(new REN::CSurface(nullptr, nullptr, side, side, 1));
        inserted += font.InsertGlyph(
            PDF::CImageRendererFont::GlyphKey(("g" + std::to_string(i)).c_str(), BSE::CTransformMatrix()),
            pEntry);
    }
    // Counting accepted insertions also shows the policy: a full cache refuses new glyphs. If it
    // evicted old ones, all 40 would be accepted.
    EXPECT_EQ(inserted, static_cast<int>(PDF::kMaxGlyphCacheBytes / (side * side)));
    EXPECT_LE(font.GetGlyphBytes(), PDF::kMaxGlyphCacheBytes);
}

// Glyph layout ---------------------------------------------------------------------------------

// A run over a font with the map given (the font's own renderer font fields replaced).
struct SLayout {
    // Declared first because m_font and m_run point to a font owned by this page's document.
    SFontPage m_page;
    PDF::CImageRendererFont m_font;
    PDF::STextRun m_run;
    std::vector<uint16_t> m_map;

    // The font under test becomes object 5 and the extras follow from object 6. At size 10 a width
    // of 500 advances by 5. Keeping the glyphs leaves codes, indices and positions in the run for
    // the tests to read.
    SLayout(const std::string& font, const std::vector<std::string>& extra = {})
        : m_page("0 0 m", "/F 5 0 R", [&] {
              std::vector<std::string> v = {font};
              v.insert(v.end(), extra.begin(), extra.end());
              return v;
          }()) {
        m_font.m_pFont = m_page.Font("F");
        m_run.m_pFont = &m_font;
        m_run.m_text.m_pFont = m_font.m_pFont;
        m_run.m_text.m_dFontSize = 10;
        m_run.m_bKeepGlyphs = true;
    }
    // Code i maps to glyph 100 + i, so a recorded 100 means entry 0 was used. Values are 16 bits
    // wide, so from entry 65436 on they wrap round to 0; a full-size map suits tests that look at
    // positions. The pointer is set again on each call because resize may move the data.
    void SetMap(int n) {
        m_map.resize(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i)
            m_map[static_cast<std::size_t>(i)] = static_cast<uint16_t>(100 + i);
        m_font.m_pGlyphMap = m_map.data();
        m_font.m_nCodeCount = static_cast<uint32_t>(n);
    }
    // The explicit length keeps zero bytes in the string, which two-byte codes contain. Returns
    // the glyph count that the layout adds to n.
    int Composite(const std::string& bytes) {
        int n = 0;
        PDF::LayoutCompositeString(m_run, n, m_run.m_bJapan1, 0,
                                   PDF::CString(bytes.data(), static_cast<int>(bytes.size())));
        return n;
    }
    int Simple(const std::string& bytes) {
        int n = 0;
        PDF::LayoutSimpleString(m_run, n, PDF::CString(bytes.data(), static_cast<int>(bytes.size())));
        return n;
    }
};

// The descendant is fixed as object 6, so kCIDFont has to be the first extra object.
const char* kType0H =
    "<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-H /DescendantFonts [6 0 R] >>";
const char* kType0V =
    "<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-V /DescendantFonts [6 0 R] >>";
// CID 32 is 250 wide and the others take the default of 500, so a position shows which width was
// used.
const char* kCIDFont =
    "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /X /CIDSystemInfo << /Registry (Adobe) "
    "/Ordering (Identity) /Supplement 0 >> /DW 500 /W [32 [250]] >>";

TEST(GlyphLayout, OddLengthCompositeStringAndBoundedCIDs) {
    SLayout t(kType0H, {kCIDFont});
    ASSERT_NE(t.m_font.m_pFont, nullptr);
    t.SetMap(300);
    // 0x01 0x02 | 0x05 (alone: 0x0500 = CID 1280, beyond the map: entry 0).
    EXPECT_EQ(t.Composite(std::string("\x01\x02\x05", 3)), 2);
    ASSERT_EQ(t.m_run.m_glyphCodes.size(), 2u);
    EXPECT_EQ(t.m_run.m_glyphCodes[0], 0x0102u);
    // Code 258 lies inside the 300 entries and gives 358. The padded code 1280 lies outside and
    // falls back to entry 0, glyph 100.
    EXPECT_EQ(t.m_run.m_glyphIndices[0], 100 + 0x0102);
    EXPECT_EQ(t.m_run.m_glyphCodes[1], 0x0500u);
    EXPECT_EQ(t.m_run.m_glyphIndices[1], 100);
    // The default width 500 at size 10: 5 per code.
    EXPECT_NEAR(t.m_run.m_glyphPositions[1].first, 5, 1e-12);
    EXPECT_NEAR(t.m_run.m_tx, 10, 1e-12);
    const PDF::CContentParserBase::SOperand op = [] {
        PDF::CContentParserBase::SOperand o;
        o.m_nType = PDF::eTokString;
        o.m_string = PDF::CString("\x01\x02\x05", 3);
        return o;
    }();
    // The count has to agree with the layout: a lone last byte is a code of its own, giving 2.
    // Read as a simple string, the same three bytes are three codes.
    EXPECT_EQ(PDF::CountRunCodes(&op, 1, true, t.m_font.m_pFont->GetEncoding()), 2);
    EXPECT_EQ(PDF::CountRunCodes(&op, 1, false, nullptr), 3);
}

TEST(GlyphLayout, WordSpacingOnlyForOneByteCode32) {
    // Simple font: byte 32 gets word spacing.
    SLayout simple(
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 /LastChar 65 /Widths [250 "
        "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 500] >>");
    simple.SetMap(256);
    simple.m_run.m_text.m_dWordSpacing = 3;
    simple.m_run.m_text.m_dCharSpacing = 1;
    simple.Simple(" A");
    // The space advances 250 / 1000 times 10 = 2.5, then character spacing 1 and word spacing 3,
    // so the A starts at 6.5.
    EXPECT_NEAR(simple.m_run.m_glyphPositions[1].first, 2.5 + 1 + 3, 1e-12);
    // Composite font with two-byte codes: 0x0020 contains byte 32 but is not a one-byte code.
    SLayout composite(kType0H, {kCIDFont});
    composite.SetMap(256);
    composite.m_run.m_text.m_dWordSpacing = 3;
    composite.Composite(std::string("\x00\x20\x00\x41", 4));
    // CID 32 has the same advance of 2.5, so any word spacing added by mistake would show as 5.5.
    EXPECT_NEAR(composite.m_run.m_glyphPositions[1].first, 2.5, 1e-12);
    // Bounded one-byte codes: a simple map shorter than the code gives glyph 0 (not recorded).
    simple.SetMap(40);
    // Code 65 lies beyond the 40 entries. A simple string yields glyph 0 there and drops it,
    // whereas the composite layout falls back to entry 0.
    EXPECT_EQ(simple.Simple("A"), 0);
}

TEST(GlyphLayout, AdjustmentsAndFixed) {
    SLayout t(kType0H, {kCIDFont});
    t.m_run.m_text.m_dHorizontalScaling = 0.5;
    t.m_run.m_aMatrix[0] = 2;
    // The adjustment is subtracted in thousandths of the font size and scaled horizontally: 1000 /
    // 1000 times 10 times 0.5 moves back by 5.
    PDF::ApplyTextAdjustment(t.m_run, false, false, 1000);
    EXPECT_NEAR(t.m_run.m_tx, -5, 1e-12);
    // With the third argument set the matrix moves too: the step of 5 times the matrix scale of 2
    // puts 10 into its translation.
    PDF::ApplyTextAdjustment(t.m_run, false, true, -1000);
    EXPECT_NEAR(t.m_run.m_tx, 0, 1e-12);
    EXPECT_NEAR(t.m_run.m_aMatrix[4], 10, 1e-12);
    // A vertical adjustment moves ty and ignores horizontal scaling: 500 / 1000 times 10 is 5, not
    // 2.5.
    PDF::ApplyTextAdjustment(t.m_run, true, false, 500);
    EXPECT_NEAR(t.m_run.m_ty, -5, 1e-12);
    EXPECT_EQ(PDF::ToFixed16(1.5), 98304);
    EXPECT_EQ(PDF::ToFixed16(-1.5), -98304);
    // Values outside the 16.16 range are clamped and not a number becomes 0, since converting
    // either directly to an integer is undefined in C++.
    EXPECT_EQ(PDF::ToFixed16(1e12), INT32_MAX);
    EXPECT_EQ(PDF::ToFixed16(std::nan("")), 0);
}

TEST(GlyphLayout, VerticalWritingAndJapan1Flags) {
    SLayout t(kType0V, {kCIDFont});
    ASSERT_TRUE(PDF::IsVerticalRun(t.m_run));
    t.SetMap(65536);
    t.Composite(std::string("\x00\x01\x00\x02", 4));
    ASSERT_EQ(t.m_run.m_glyphPositions.size(), 2u);
    // Positions moved back by the position vector, advanced by the vertical displacement.
    const PDF::SVerticalMetrics* pV = t.m_font.m_pFont->GetVerticalMetrics(1);
    ASSERT_NE(pV, nullptr);
    const double w1 = t.m_font.m_pFont->GetVerticalWidth(1);
    EXPECT_NEAR(w1, -1000, 1e-9);
    // Size 10 over 1000 units gives the factor 0.01. With PDF's default vertical metrics the
    // vector for a 500-wide glyph is (250, 880), which puts the first glyph at (-2.5, -8.8) and
    // the second 10 lower.
    EXPECT_NEAR(t.m_run.m_glyphPositions[0].first, -pV->m_dVx * 0.01, 1e-12);
    EXPECT_NEAR(t.m_run.m_glyphPositions[0].second, -pV->m_dVy * 0.01, 1e-12);
    EXPECT_NEAR(t.m_run.m_glyphPositions[1].second, w1 * 0.01 - pV->m_dVy * 0.01, 1e-12);
    EXPECT_NEAR(t.m_run.m_tx, 0, 1e-12);
    // Substituted without map: CIDs of the Japan1 ranges are flagged.
    SLayout j(kType0H, {kCIDFont});
    // SetMap is not called for this run, so the layout has no glyph map to go by.
    j.m_font.m_bSubstituted = true;
    j.m_font.m_bEmbedded = true; // record glyph 0 too
    j.m_run.m_bJapan1 = true;
    j.Composite(std::string("\x1e\xd2\x1e\xed", 4)); // CIDs 7890 and 7917
    ASSERT_EQ(j.m_run.m_glyphFlags.size(), 2u);
    EXPECT_EQ(j.m_run.m_glyphFlags[0], 1);
    EXPECT_EQ(j.m_run.m_glyphFlags[1], 0);
    // Releasing also clears the font pointer, so the run has to be set up again before another
    // layout.
    PDF::ReleaseTextRunBuffers(j.m_run);
    EXPECT_TRUE(j.m_run.m_glyphFlags.empty());
    EXPECT_EQ(j.m_run.m_pFont, nullptr);
}

} // namespace
