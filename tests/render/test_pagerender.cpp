// Page rendering: the set-up by page box, rotation and orientation, the region into a 32-bit
// target with clamping and one pixel order, step-wise rendering equal to the one-shot region,
// output images and codecs, annotations with field highlighting, and omitted stamps.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../pdf/content/content_test_util.h"
#include "colour/cms.h"
#include "images/codecs/codecgif.h"
#include "images/codecs/codecpbm.h"
#include "images/codecs/codectiff.h"
#include "paint_test_util.h"
#include "pdf/document/page.h"
#include "render/annotationcontent.h"
#include "render/imagerenderer.h"
#include "render/quantizer.h"
#include "streams/memorystream.h"

namespace {

// A 32-bit target of w × h pixels filled with a marker byte.
struct STarget : PDF::CRendererImage {
    std::vector<unsigned char> m_bytes;
    STarget(int w, int h) : m_bytes(static_cast<size_t>(w) * h * 4, 7) {
        m_nWidth = w;
        m_nHeight = h;
        m_nBitsPerPixel = 32;
        m_nStride = w * 4;
        m_pPixels = m_bytes.data();
    }
    const unsigned char* At(int x, int y) const { return m_bytes.data() + static_cast<size_t>(y) * m_nStride + x * 4; }
};

struct SPage {
    doctest::SOpened m_opened;
    PDF::CImageRendererParams m_params;
    PDF::CImageRendererDocument m_document;
    explicit SPage(const std::string& pdf) : m_opened(pdf), m_document(m_opened.m_pDocument.get(), &m_params) {
        m_params.m_dResolutionX = m_params.m_dResolutionY = 72;
    }
};

// Red on the lower half of a 20 × 10 page, blue on the upper half.
const std::string kHalves = "1 0 0 rg 0 0 20 5 re f 0 0 1 rg 0 5 20 5 re f";

TEST(PageRender, RegionTakesRedAsRedAndTheTopRowFirst) {
    SPage page(painttest::PagesPdf({kHalves}, "", 20, 10, {}));
    ASSERT_TRUE(page.m_opened.m_bOpened);
    STarget target(20, 10);
    ASSERT_TRUE(page.m_document.RenderPageRegion(1, 0, BSE::CRect(0, 0, 20, 10), 0, 0, 20, 10, &target));
    // Top rows blue, bottom rows red; alpha 255 at position 0.
    EXPECT_EQ(std::vector<unsigned char>(target.At(3, 1), target.At(3, 1) + 4),
              (std::vector<unsigned char>{255, 0, 0, 255}));
    EXPECT_EQ(std::vector<unsigned char>(target.At(3, 8), target.At(3, 8) + 4),
              (std::vector<unsigned char>{255, 255, 0, 0}));
    // Another channel order: alpha last, blue first.
    STarget swapped(20, 10);
    const int order[4] = {3, 2, 1, 0};
    ASSERT_TRUE(page.m_document.RenderPageRegion(1, 0, BSE::CRect(0, 0, 20, 10), 0, 0, 20, 10, &swapped, order));
    EXPECT_EQ(std::vector<unsigned char>(swapped.At(3, 8), swapped.At(3, 8) + 4),
              (std::vector<unsigned char>{0, 0, 255, 255}));
}

TEST(PageRender, RegionClamping) {
    SPage page(painttest::PagesPdf({"1 0 0 rg 0 0 20 10 re f"}, "", 20, 10, {}));
    struct SCase {
        int x, y, w, h;
        bool bTouched;
        int nLastColumn; // last column written (-1 none)
    } cases[] = {
        {-5, 0, 10, 10, true, 9},   // x below 0 starts at column 0
        {10, 0, 100, 10, true, 19}, // width cut at the target's edge
        {0, 0, 10, -1, false, -1},  // negative height: nothing, true
        {0, 0, 0, 10, false, -1},   // no width: nothing, true
    };
    for (const SCase& c : cases) {
        STarget target(20, 10);
        EXPECT_TRUE(page.m_document.RenderPageRegion(1, 0, BSE::CRect(0, 0, 20, 10), c.x, c.y, c.w, c.h, &target));
        int nLast = -1;
        for (int x = 0; x < 20; ++x)
            if (target.At(x, 5)[0] == 255)
                nLast = x;
        EXPECT_EQ(nLast, c.nLastColumn) << c.x << " " << c.w << " " << c.h;
        if (c.x < 0) {
            EXPECT_EQ(target.At(0, 5)[1], 255);
        }
    }
}

TEST(PageRender, StepwiseEqualsTheRegion) {
    std::string content = kHalves + " 0 1 0 rg 2 2 m 18 8 l 4 9 l f";
    SPage page(painttest::PagesPdf({content}, "", 20, 10, {}));
    STarget one(20, 10), steps(20, 10);
    ASSERT_TRUE(page.m_document.RenderPageRegion(1, 0, BSE::CRect(0, 0, 20, 10), 0, 0, 20, 10, &one));
    ASSERT_TRUE(page.m_document.BeginPage(1, 0, BSE::CRect(0, 0, 20, 10), 0, 0, 20, 10, &steps));
    int nSlices = 0;
    while (page.m_document.ContinuePage() && nSlices < 1000)
        ++nSlices;
    ASSERT_TRUE(page.m_document.EndPage());
    EXPECT_EQ(one.m_bytes, steps.m_bytes);
    EXPECT_FALSE(page.m_document.EndPage()); // no page in progress
    EXPECT_FALSE(page.m_document.ContinuePage());
}

TEST(PageRender, OrientationAndRotation) {
    struct SCase {
        int nOrientation, nRotate, nExtra;
        int nRotation;
        double w, h;
    } cases[] = {
        {2, 0, 0, 270, 595, 842}, // portrait of a landscape page
        {0, 90, 0, 0, 842, 595},  // orientation 0 ignores Rotate
        {1, 0, 90, 90, 842, 595}, // extra rotation keeps the placement
        {1, 90, 0, 90, 595, 842},
        {3, 0, 0, 0, 842, 595},
    };
    for (const SCase& c : cases) {
        std::string pdf = painttest::PagesPdf({""}, "", 842, 595, {});
        if (c.nRotate)
            pdf.replace(pdf.find("/MediaBox"), 9, "/Rotate " + std::to_string(c.nRotate) + " /MediaBox");
        SPage page(pdf);
        page.m_params.m_dResolutionX = page.m_params.m_dResolutionY = 9;
        page.m_params.m_nOrientation = c.nOrientation;
        page.m_params.m_nExtraRotation = c.nExtra;
        PDF::CPage p = page.m_opened->GetPage(1);
        int nRotation = -1;
        double placement[4];
        BSE::CRect region;
        BSE::CObjectPtr<PDF::CImageRenderer> pRenderer = page.m_document.CreatePageRenderer(p, 0, nRotation, placement, region);
        ASSERT_TRUE(pRenderer.Get());
        EXPECT_EQ(nRotation, c.nRotation) << c.nOrientation << " " << c.nRotate << " " << c.nExtra;
        EXPECT_DOUBLE_EQ(placement[2], c.w);
        EXPECT_DOUBLE_EQ(placement[3], c.h);
    }
}

TEST(PageRender, Flag0x20SwitchesBlackPointCompensationPageAfterPage) {
    // Page 1 paints a dark DeviceCMYK colour (the colour management's cached CMYK transform),
    // page 2 the same through an ICC-based CMYK profile (a transform made for the space). Flag
    // 0x20 turns black-point compensation off; the pages alternate between the settings, so a
    // transform borrowed under one setting is used again after the other was set.
    const std::string icc = painttest::FileBytes("/usr/share/color/icc/ghostscript/default_cmyk.icc");
    if (icc.empty())
        GTEST_SKIP() << "no CMYK ICC profile";
    const std::string fill = "0.8 0.7 0.6 0.9";
    SPage page(painttest::PagesPdf({fill + " k 0 0 20 10 re f", "/C cs " + fill + " scn 0 0 20 10 re f"},
                                   "/ColorSpace << /C [/ICCBased 7 0 R] >>", 20, 10,
                                   {contenttest::Stream("/N 4", icc)}));
    ASSERT_TRUE(page.m_opened.m_bOpened);
    DOC::CCMS* pCMS = page.m_opened->GetCMS(false);
    ASSERT_NE(pCMS, nullptr);
    BSE::CObjectPtr<BSE::CMemoryStream> in(
        new BSE::CMemoryStream(reinterpret_cast<const unsigned char*>(icc.data()), icc.size()));
    std::unique_ptr<DOC::CColorProfile> pProfile(pCMS->CreateProfile(in));
    ASSERT_TRUE(pProfile);
    // What a transform of each setting makes of the colour (CMYK bytes as the renderer scales
    // them), per page.
    const unsigned char cmyk[4] = {204, 178, 153, 229};
    unsigned char expected[2][2][3]; // [page][compensation]
    for (int nPage = 0; nPage < 2; ++nPage)
        for (int bOn = 0; bOn < 2; ++bOn) {
            std::unique_ptr<DOC::CColorTransform> t(
                pCMS->CreateTransform(nPage == 0 ? pCMS->GetCMYKProfile() : pProfile.get(), pCMS->GetRGBProfile(),
                                      DOC::ePixelCMYK, DOC::ePixelRGB, DOC::eIntentRelative, bOn != 0, true));
            ASSERT_TRUE(t && t->Transform(cmyk, expected[nPage][bOn], 1));
        }
    // The built-in CMYK profile's black maps to the same colour either way; the ICC profile's
    // black point moves.
    int nDifference = 0;
    for (int c = 0; c < 3; ++c)
        nDifference = std::max(nDifference, std::abs(expected[1][1][c] - expected[1][0][c]));
    ASSERT_GT(nDifference, 16);
    for (uint32_t nFlags : {0u, 0x20u, 0u, 0x20u, 0x20u, 0u}) {
        page.m_params.SetRenderFlags(nFlags);
        for (int nPage = 1; nPage <= 2; ++nPage) {
            STarget target(20, 10);
            ASSERT_TRUE(page.m_document.RenderPageRegion(nPage, 0, BSE::CRect(0, 0, 20, 10), 0, 0, 20, 10, &target));
            const int bOn = (nFlags & 0x20) ? 0 : 1;
            EXPECT_EQ(pCMS->GetBlackPointCompensation(), bOn != 0);
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(target.At(5, 5)[1 + c], expected[nPage - 1][bOn][c], 2)
                    << "flags " << nFlags << ", page " << nPage << ", channel " << c;
        }
    }
}

TEST(PageRender, ImageFromThePage) {
    SPage page(painttest::PagesPdf({kHalves}, "", 20, 10, {}));
    struct SCase {
        int nColorType, nBits, nOversampling;
        int nOutBits, nWidth;
    } cases[] = {{2, 24, 1, 24, 20}, {2, 24, 2, 24, 20}, {0, 8, 1, 8, 20}, {0, 1, 1, 1, 20}, {4, 32, 1, 32, 20},
                 {7, 8, 1, 8, 20},   {2, 24, 0, 24, 20}};
    for (const SCase& c : cases) {
        page.m_params.SetColorType(c.nColorType);
        page.m_params.SetBitsPerPixel(c.nBits);
        page.m_params.SetColorType(c.nColorType);
        page.m_params.m_nOversampling = c.nOversampling;
        PDF::CRendererImage image;
        ASSERT_EQ(page.m_document.RenderPageToImage(&image, 1), 1) << c.nColorType;
        EXPECT_EQ(image.m_nBitsPerPixel, c.nOutBits) << c.nColorType;
        EXPECT_EQ(image.m_nWidth, c.nWidth) << c.nColorType << " " << c.nOversampling;
        EXPECT_EQ(image.m_nHeight, 10);
        if (c.nOutBits == 24) {
            // Row 0 is the top: blue; the last row red.
            const unsigned char* top = image.m_pPixels + 3;
            const unsigned char* bottom = image.m_pPixels + static_cast<size_t>(9) * image.m_nStride + 3;
            EXPECT_EQ(std::vector<unsigned char>(top, top + 3), (std::vector<unsigned char>{0, 0, 255}));
            EXPECT_EQ(std::vector<unsigned char>(bottom, bottom + 3), (std::vector<unsigned char>{255, 0, 0}));
        }
        if (c.nColorType == 7) {
            EXPECT_EQ(image.m_nPaletteSize, 256);
            EXPECT_EQ(image.m_nColorType, 7);
        }
        PDF::ReleaseRendererImage(&image);
    }
    EXPECT_EQ(page.m_document.RenderPageToImage(nullptr, 1), 0);
    PDF::CRendererImage none;
    EXPECT_EQ(page.m_document.RenderPageToImage(&none, 2), 0);
}

TEST(PageRender, OversamplingAveragesBlocks) {
    // A 3 × 3 surface at oversampling 2: one pixel, the average of the first two rows and columns.
    doctest::SOpened opened(painttest::PagesPdf({""}, "", 3, 3, {}));
    PDF::CImageRendererParams params;
    params.m_nOversampling = 2;
    PDF::CImageRendererDocument document(opened.m_pDocument.get(), &params);
    BSE::CObjectPtr<PDF::CImageRenderer> pRenderer;
    PDF::CreateImageRenderer(pRenderer, &document, opened->GetStandardColorSpace(0), BSE::CRect(0, 0, 3, 3),
                             BSE::CTransformMatrix(), 0, 1, 1, 0, 3, 3, nullptr, 0, 0);
    REN::CTransparentSurface* s = pRenderer->GetSurface();
    const unsigned char values[3][3] = {{10, 20, 200}, {30, 40, 200}, {200, 200, 200}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            s->GetPixel(x, y)[2] = values[y][x];
    params.SetColorType(0);
    params.SetBitsPerPixel(8);
    PDF::CRendererImage image;
    ASSERT_TRUE(pRenderer->GetImage(&image));
    EXPECT_EQ(image.m_nWidth, 1);
    EXPECT_EQ(image.m_nHeight, 1);
    EXPECT_EQ(image.m_pPixels[0], 25);
    PDF::ReleaseRendererImage(&image);
}

// A transparent page (a group, an annotation, a half-transparent fill over part of it) written
// through a codec is composed onto white as the image of the page is: row by row while the RGB
// rows stream out, the whole surface first for the gray image.
TEST(PageRender, ACodecGetsThePageComposedOntoWhite) {
    const std::string pdf = contenttest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 40 20] /Group << /S /Transparency >> "
        "/Resources << /ExtGState << /G << /ca 0.5 >> >> >> /Contents 4 0 R /Annots [5 0 R] >>",
        contenttest::Stream("", "1 0 0 rg 0 0 20 20 re f /G gs 0 0 1 rg 10 5 20 10 re f"),
        "<< /Type /Annot /Subtype /Square /F 4 /Rect [0 0 40 4] /AP << /N 6 0 R >> >>",
        contenttest::Stream("/Type /XObject /Subtype /Form /BBox [0 0 40 4] /Resources << /ExtGState << /H << "
                            "/ca 0.25 >> >> >>",
                            "/H gs 0 1 0 rg 5 0 30 4 re f"),
    });
    for (const bool bGray : {false, true}) {
        SPage page(pdf);
        page.m_params.SetColorType(bGray ? 0 : 2);
        page.m_params.SetBitsPerPixel(bGray ? 8 : 24);
        PDF::CRendererImage image;
        ASSERT_EQ(page.m_document.RenderPageToImage(&image, 1), 1);
        ASSERT_EQ(image.m_nWidth, 40);
        ASSERT_EQ(image.m_nHeight, 20);
        const int n = bGray ? 1 : 3;
        std::string expected;
        for (int y = 0; y < 20; ++y)
            expected.append(reinterpret_cast<const char*>(image.m_pPixels) + static_cast<size_t>(y) * image.m_nStride,
                            static_cast<size_t>(40 * n));
        PDF::ReleaseRendererImage(&image);
        // The clear top right corner is white, the half-transparent blue over white a light blue.
        const unsigned char* corner = reinterpret_cast<const unsigned char*>(expected.data()) + 39 * n;
        EXPECT_EQ(corner[0], 255) << bGray;
        if (!bGray) {
            const unsigned char* light = reinterpret_cast<const unsigned char*>(expected.data()) + (10 * 40 + 25) * 3;
            EXPECT_EQ(light[0], light[1]);
            EXPECT_NEAR(light[0], 128, 1);
            EXPECT_EQ(light[2], 255);
        }

        BSE::CObjectPtr<BSE::CMemoryStream> pOut(new BSE::CMemoryStream(0, 4096));
        PDF::CCodecPBM pbm(nullptr);
        ASSERT_TRUE(pbm.Create(pOut.Get()));
        ASSERT_EQ(page.m_document.RenderPageToCodec(&pbm, 1), 1) << bGray;
        EXPECT_TRUE(pbm.Close());
        std::string file(static_cast<size_t>(pOut->GetLength()), '\0');
        pOut->ReadAt(0, reinterpret_cast<unsigned char*>(file.data()), file.size());
        ASSERT_GE(file.size(), expected.size());
        EXPECT_EQ(file.substr(0, 2), bGray ? "P5" : "P6");
        EXPECT_EQ(file.substr(file.size() - expected.size()), expected) << bGray;
    }
}

TEST(PageRender, GifOfAColourPageHasAPalette) {
    // A horizontal gradient of many colours through GIF: a palette image of at most 256 colours.
    SPage page(painttest::PagesPdf(
        {"/Sh0 sh"}, "/Shading << /Sh0 << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 40 40] "
                     "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0.5 1] /N 1 >> >> >>",
        40, 40, {}));
    BSE::CObjectPtr<BSE::CMemoryStream> pOut(new BSE::CMemoryStream(0, 4096));
    PDF::CCodecGIF gif(nullptr);
    ASSERT_TRUE(gif.Create(pOut.Get()));
    ASSERT_EQ(page.m_document.RenderPageToCodec(&gif, 1), 1);
    EXPECT_TRUE(gif.Close());
    EXPECT_EQ(page.m_params.GetColorType(), 7);
    EXPECT_EQ(page.m_document.RenderPageToCodec(nullptr, 1), 0);
}

TEST(PageRender, HighlightRewrite) {
    const double rgb[3] = {0.5, 0.25, 1};
    const BSE::CRect box(0, 0, 100, 20);
    struct SCase {
        const char* szIn;
        const char* szOut;
    } cases[] = {
        {"0 0 1 RG 1 1 98 18 re S", "0 0 1 RG 1 1 98 18 re 0.5 0.25 1 rg B "},
        {"BT /Helv 12 Tf (ab) Tj ET", "BT /Helv 12 Tf <6162>Tj ET 0.5 0.25 1 rg 0 0 100 20 re f "},
        {"/A#20b#23#28 gs 1.5 w [1 2] 0 d s f", "/A#20b#23#28 gs 1.5 w [1 2 ]0 d 0.5 0.25 1 rg b f "},
        {"1234567.5 0.125 m 1000.0 -0.0000000001 l S", "1234567.5 0.125 m 1000 0 l 0.5 0.25 1 rg B "},
        {"B* f", "B* 0.5 0.25 1 rg f "},
        {"<< /K true /N null >> BDC EMC", "<</K true /N null >>BDC EMC 0.5 0.25 1 rg 0 0 100 20 re f "},
    };
    for (const SCase& c : cases) {
        const std::string out = PDF::HighlightAppearanceBytes(c.szIn, rgb, box);
        EXPECT_EQ(out, c.szOut) << c.szIn;
        // Tokenised again, the rewritten content reads back the same: only one more colour
        // operator goes in before the first painted path.
        const std::string colour = "0.5 0.25 1 rg ";
        std::string twice = out;
        twice.insert(twice.find(colour), colour);
        if (std::string(c.szOut).find(" re f ") == std::string::npos) {
            EXPECT_EQ(PDF::HighlightAppearanceBytes(out, rgb, box), twice) << c.szIn;
        }
    }
}

TEST(PageRender, HostilePagesEndInBoundedTime) {
    std::string nested;
    for (int i = 0; i < 1000; ++i)
        nested += "q ";
    nested += "1 0 0 rg 0 0 10 10 re f";
    struct SCase {
        const char* szName;
        std::string m_content;
        std::string m_resources;
        std::vector<std::string> m_extra;
    } cases[] = {
        {"nested saves", nested, "", {}},
        {"huge inline image", "q 20 0 0 20 0 0 cm BI /W 100000 /H 100000 /BPC 8 /CS /G ID \xff\x00 EI Q", "", {}},
        {"tiny tiling step", "/Pattern cs /P0 scn 0 0 20 20 re f",
         "/Pattern << /P0 5 0 R >>",
         {contenttest::Stream("/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] "
                              "/XStep 0.001 /YStep 0.001 /Resources << >>",
                              "0 0 1 rg 0 0 0.5 0.5 re f")}},
        {"form painting itself", "/Fm0 Do", "/XObject << /Fm0 5 0 R >>",
         {contenttest::Stream("/Type /XObject /Subtype /Form /BBox [0 0 20 20] /Resources << /XObject << /Fm0 5 0 R >> >>",
                              "/Fm0 Do 0 0 5 5 re f")}},
    };
    for (SCase& c : cases) {
        std::string pdf = painttest::PagesPdf({c.m_content}, c.m_resources, 20, 20, c.m_extra);
        SPage page(pdf);
        ASSERT_TRUE(page.m_opened.m_bOpened) << c.szName;
        page.m_params.m_dResolutionX = page.m_params.m_dResolutionY = 36;
        const auto start = std::chrono::steady_clock::now();
        PDF::CRendererImage image;
        page.m_document.RenderPageToImage(&image, 1);
        PDF::ReleaseRendererImage(&image);
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 10.0) << c.szName;
    }
}

// A 20 × 20 page with a text widget over the lower half and a Required one over the upper half,
// each with a text-only appearance, and a stamp form listed in the private piece information.
// The stamps are listed as the stamper writes them (a dictionary from stamp name to entry, the
// form under "X" or "X<page>") or as an array of entries.
std::string WidgetPdf(const std::string& stamps = "[<< /X 8 0 R >>]") {
    return contenttest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R /PieceInfo << /Corvane#20AG << /Private << /Stamps " + stamps + " >> >> >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 20 20] /Resources << /XObject << /St 8 0 R >> >> /Contents 4 0 R "
        "/Annots [5 0 R 6 0 R] >>",
        contenttest::Stream("", "/St Do"),
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (a) /F 4 /Rect [0 0 20 10] /AP << /N 7 0 R >> >>",
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (b) /Ff 2 /F 4 /Rect [0 10 20 20] /AP << /N 7 0 R >> >>",
        contenttest::Stream("/Type /XObject /Subtype /Form /BBox [0 0 20 10]", "BT ET"),
        contenttest::Stream("/Type /XObject /Subtype /Form /BBox [0 0 20 20] /Group << /S /Transparency >>",
                            "0 g 8 8 4 4 re f"),
    });
}

TEST(PageRender, AnnotationsHighlightsAndStamps) {
    struct SCase {
        bool bHighlight;
        uint32_t nFlags;
        bool bOmitStamps;
        std::vector<unsigned char> lower, upper, middle; // RGB at (3, 17), (3, 2), (10, 10) of the target
    } cases[] = {
        {true, 0, false, {224, 224, 255}, {255, 224, 224}, {224, 224, 255}}, // the highlight covers the stamp
        {false, 0, false, {255, 255, 255}, {255, 255, 255}, {0, 0, 0}},
        {true, 0x100, false, {255, 255, 255}, {255, 255, 255}, {0, 0, 0}},
        {true, 0x100, true, {255, 255, 255}, {255, 255, 255}, {255, 255, 255}},
    };
    for (const SCase& c : cases) {
        SPage page(WidgetPdf());
        ASSERT_TRUE(page.m_opened.m_bOpened);
        page.m_params.m_bHighlightFormFields = c.bHighlight;
        page.m_params.SetRenderFlags(c.nFlags);
        page.m_params.m_bOmitStamps = c.bOmitStamps;
        STarget target(20, 20);
        ASSERT_TRUE(page.m_document.RenderPageRegion(1, 0, BSE::CRect(0, 0, 20, 20), 0, 0, 20, 20, &target));
        auto rgb = [&](int x, int y) { return std::vector<unsigned char>(target.At(x, y) + 1, target.At(x, y) + 4); };
        EXPECT_EQ(rgb(3, 17), c.lower) << c.bHighlight << " " << c.nFlags;
        EXPECT_EQ(rgb(3, 2), c.upper) << c.bHighlight << " " << c.nFlags;
        EXPECT_EQ(rgb(10, 10), c.middle) << c.bOmitStamps;
        EXPECT_EQ(page.m_document.AreStampsTagged(), c.bOmitStamps);
    }
    for (const char* szStamps : {"<< /Approved << /X 8 0 R /M (D:20260101) >> >>", "<< /Draft << /X1 8 0 R >> >>"}) {
        SPage page(WidgetPdf(szStamps));
        ASSERT_TRUE(page.m_opened.m_bOpened);
        page.m_params.SetRenderFlags(0x100);
        page.m_params.m_bOmitStamps = true;
        STarget target(20, 20);
        ASSERT_TRUE(page.m_document.RenderPageRegion(1, 0, BSE::CRect(0, 0, 20, 20), 0, 0, 20, 20, &target));
        EXPECT_EQ(std::vector<unsigned char>(target.At(10, 10) + 1, target.At(10, 10) + 4),
                  (std::vector<unsigned char>{255, 255, 255}))
            << szStamps;
    }
}

// A page with a text annotation and its open pop-up note over [10 10 110 110]; the parent's
// entries (colour, title, subject, date, contents) given.
std::string PopupPdf(const std::string& parent) {
    return contenttest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 120 120] /Contents 4 0 R /Annots [5 0 R 6 0 R] >>",
        contenttest::Stream("", ""),
        "<< /Type /Annot /Subtype /Text /Rect [0 0 4 4] /Popup 6 0 R " + parent + " >>",
        "<< /Type /Annot /Subtype /Popup /Rect [10 10 110 110] /Open true /Parent 5 0 R >>",
    });
}

TEST(PageRender, OpenPopupNotesWithTheirFlagAndTexts) {
    const std::string texts = "/T (Title) /Subj (Subject) /M (D:20260102030405Z) /Contents (Contents of the note)";
    struct SCase {
        const char* szName;
        std::string m_parent;
        uint32_t nFlags;
        bool bNote;      // the title bar is painted in the parent's colour
        int nLightInBar; // light pixels of the title and subject lines in the bar at least
        int nDarkInBody; // dark pixels of the contents line in the body at least
    } cases[] = {
        {"no flag", "/C [0 0 1] " + texts, 0, false, 0, 0},
        {"dark parent", "/C [0 0 1] " + texts, 0x400, true, 30, 30},
        {"no texts", "/C [0 0 1]", 0x400, true, 0, 0},
    };
    for (const SCase& c : cases) {
        SPage page(PopupPdf(c.m_parent));
        ASSERT_TRUE(page.m_opened.m_bOpened);
        page.m_params.SetRenderFlags(c.nFlags);
        STarget target(120, 120);
        ASSERT_TRUE(page.m_document.RenderPageRegion(1, 0, BSE::CRect(0, 0, 120, 120), 0, 0, 120, 120, &target));
        // Title bar: page y 86..110, target rows 10..34; contents line from page y 77, rows 35..45.
        const unsigned char* bar = target.At(100, 30);
        if (c.bNote) {
            EXPECT_LT(bar[1], 40) << c.szName;
            EXPECT_GT(bar[3], 200) << c.szName;
        } else {
            EXPECT_EQ(bar[1], 255) << c.szName;
        }
        int nLight = 0, nDark = 0;
        for (int y = 12; y < 34; ++y)
            for (int x = 12; x < 108; ++x)
                nLight += target.At(x, y)[1] > 128 ? 1 : 0;
        for (int y = 35; y < 46; ++y)
            for (int x = 12; x < 108; ++x)
                nDark += target.At(x, y)[1] < 128 ? 1 : 0;
        if (c.bNote) {
            EXPECT_GE(nLight, c.nLightInBar) << c.szName;
            EXPECT_GE(nDark, c.nDarkInBody) << c.szName;
            if (c.nLightInBar == 0) {
                EXPECT_EQ(nLight, 0) << c.szName;
                EXPECT_EQ(nDark, 0) << c.szName;
            }
        }
        EXPECT_EQ(target.At(100, 80)[1], 255) << c.szName; // body white
        EXPECT_EQ(target.At(115, 5)[1], 255) << c.szName;  // outside
    }
}

} // namespace
