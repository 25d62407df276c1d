// The renderer parameters: bitmap size and placement, hostile sizes, colour type, depth and
// compression rules, flag translation, page-box names and booleans.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>

#include "base/lasterror.h"
#include "base/trace.h"
#include "render/params.h"

namespace {

using PDF::CImageRendererParams;

// A row holds the inputs of one ComputeBitmapSize call and the results it must give. In the input
// columns 0 means not given: without a resolution and pixel sizes the call falls back to 150 dpi,
// and one given pixel side derives the other from the box.
struct SSizeCase {
    const char* m_szName;
    BSE::CRect m_box;
    double m_dResolution; // both directions
    int m_nPixelWidth, m_nPixelHeight;
    double m_dRegionWidth, m_dRegionHeight;
    int m_nOversampling;
    int m_nExpectedWidth, m_nExpectedHeight;
    // The effective resolution is worked back from whole pixels, not copied from the request. 595
    // points at 150 dpi are 1239.58 pixels, rounded up to 1240, and 1240 * 72 / 595 gives about
    // 150.05 dpi. Oversampling by 3 triples the pixels but leaves this value alone.
    double m_dExpectedResolutionX, m_dExpectedResolutionY; // < 0: not checked
    // Width in points that the bitmap covers at the effective resolution. It can exceed the box:
    // 300 pixels at 72 dpi cover 300 points although the box is 200 wide.
    double m_dExpectedUsedX;                                 // < 0: not checked
};

TEST(RendererParams, BitmapSizes) {
    // Sizes round up to whole pixels (595.3 becomes 596), but the row that meets the side limit
    // rounds down: 16384 * 595 / 842 is 11577.77 and 11577 is expected. When both pixel sides are
    // given, the box is fitted inside them, so 200 x 100 in 100 x 100 gives 100 x 50.
    const SSizeCase cases[] = {
        {"defaults 150 dpi", {0, 0, 595, 842}, 0, 0, 0, 0, 0, 1, 1240, 1755, 1240 * 72.0 / 595, 1755 * 72.0 / 842, 595},
        {"72 dpi is the box", {0, 0, 595.3, 841.2}, 72, 0, 0, 0, 0, 1, 596, 842, -1, -1, -1},
        {"aspect kept", {0, 0, 200, 100}, 0, 100, 100, 0, 0, 1, 100, 50, -1, -1, -1},
        {"oversampling", {0, 0, 595, 842}, 0, 0, 0, 0, 0, 3, 3720, 5265, 1240 * 72.0 / 595, 1755 * 72.0 / 842, -1},
        {"region width 0", {0, 0, 200, 100}, 72, 0, 0, 0, 100, 1, 200, 100, 72, 72, 200},
        {"height only", {0, 0, 200, 100}, 0, 0, 50, 0, 0, 1, 100, 50, -1, -1, -1},
        {"width only, resolutions", {0, 0, 200, 100}, 72, 300, 0, 0, 0, 1, 300, 150, 72, 72, 300},
        {"negative width counts as absent", {0, 0, 200, 100}, 0, -5, 50, 0, 0, 1, 100, 50, -1, -1, -1},
        {"10^9 dpi scaled to the side limit", {0, 0, 595, 842}, 1e9, 0, 0, 0, 0, 1, 11577, 16384, -1, -1, -1},
    };
    for (const SSizeCase& c : cases) {
        SCOPED_TRACE(c.m_szName);
        // A fresh object per row, because the call stores its results in the same object that
        // carries the inputs.
        CImageRendererParams p;
        p.m_dResolutionX = p.m_dResolutionY = c.m_dResolution;
        p.m_nPixelWidth = c.m_nPixelWidth;
        p.m_nPixelHeight = c.m_nPixelHeight;
        p.m_dRegionWidth = c.m_dRegionWidth;
        p.m_dRegionHeight = c.m_dRegionHeight;
        p.m_nOversampling = c.m_nOversampling;
        int w = -1, h = -1;
        const auto r = p.ComputeBitmapSize(c.m_box, w, h);
        EXPECT_EQ(w, c.m_nExpectedWidth);
        EXPECT_EQ(h, c.m_nExpectedHeight);
        // The size is reported twice, through the references and in the members, and both must
        // agree. The returned pair is the effective resolution, x first and y second.
        EXPECT_EQ(p.m_nBitmapWidth, w);
        EXPECT_EQ(p.m_nBitmapHeight, h);
        EXPECT_EQ(r.first, p.m_dEffectiveResolutionX);
        // The x column decides for both directions, so a row that gives an x resolution must give
        // y as well; a -1 there would be compared.
        if (c.m_dExpectedResolutionX >= 0) {
            EXPECT_DOUBLE_EQ(r.first, c.m_dExpectedResolutionX);
            EXPECT_DOUBLE_EQ(r.second, c.m_dExpectedResolutionY);
        }
        if (c.m_dExpectedUsedX >= 0) {
            EXPECT_DOUBLE_EQ(p.m_dUsedSizeX, c.m_dExpectedUsedX);
        }
    }
}

TEST(RendererParams, HugeResolutionScalesBothSidesAndTheEffectiveResolution) {
    CImageRendererParams p;
    p.m_dResolutionX = p.m_dResolutionY = 1e9;
    int w = 0, h = 0;
    const auto r = p.ComputeBitmapSize(BSE::CRect(0, 0, 595, 842), w, h);
    EXPECT_EQ(h, PDF::kMaxBitmapSide);
    // The tolerance leaves room for cutting the width to a whole pixel: 11577 / 16384 is 0.70660
    // against 0.70665 for the box.
    EXPECT_NEAR(static_cast<double>(w) / h, 595.0 / 842, 1e-3);
    // The resolution has to come down with the pixels, here to about 1401 dpi. Content scaled by
    // the requested 10^9 would not fit the reduced bitmap.
    EXPECT_NEAR(r.second, 16384 * 72.0 / 842, 1e-6);
    EXPECT_LT(r.first, 1e9);
}

TEST(RendererParams, HugeOversamplingStaysWithinTheSideLimit) {
    // The factors stress different limits: 1000 * 1240 is past the side limit but fits an int,
    // while 2^30 * 1240 does not fit 32 bits. The lower bound of 1 catches a product that wrapped
    // to zero or below.
    for (int n : {1000, 16384, 1 << 30}) {
        CImageRendererParams p;
        p.m_nOversampling = n;
        int w = 0, h = 0;
        p.ComputeBitmapSize(BSE::CRect(0, 0, 595, 842), w, h);
        EXPECT_GE(w, 1);
        EXPECT_LE(w, PDF::kMaxBitmapSide) << n;
        EXPECT_LE(h, PDF::kMaxBitmapSide) << n;
    }
}

TEST(RendererParams, DegenerateBoxesAndRegionsGiveNoBitmap) {
    // The columns are box, region size, pixel size. A box side of 0 is not rescued by a pixel or
    // region size. A region height of -1 is refused too, whereas a negative pixel width in
    // BitmapSizes counts as absent.
    struct SCase {
        BSE::CRect m_box;
        double m_dRegionWidth, m_dRegionHeight;
        int m_nWidth, m_nHeight;
    } cases[] = {
        {{0, 0, 0, 842}, 0, 0, 0, 0},   {{0, 0, 595, 0}, 0, 0, 100, 0}, {{0, 0, 595, 0}, 0, 0, 0, 100},
        {{0, 0, 0, 0}, 0, 0, 100, 100}, {{0, 0, 200, 100}, 10, -1, 0, 0}, {{0, 0, 200, 0}, 0, 50, 0, 0},
    };
    for (const SCase& c : cases) {
        CImageRendererParams p;
        p.m_dRegionWidth = c.m_dRegionWidth;
        p.m_dRegionHeight = c.m_dRegionHeight;
        p.m_nPixelWidth = c.m_nWidth;
        p.m_nPixelHeight = c.m_nHeight;
        // The row before also ended in EINVAL, so the error is reset here; otherwise the last
        // check of the loop could pass on a stale code.
        BSE::SetLastError(nullptr);
        int w = -1, h = -1;
        const auto r = p.ComputeBitmapSize(c.m_box, w, h);
        // A failed call overwrites the outputs with 0 instead of leaving the -1 they started with.
        EXPECT_EQ(w, 0);
        EXPECT_EQ(h, 0);
        EXPECT_EQ(r.first, 0);
        EXPECT_EQ(BSE::CTLSError::Get()->GetCode(), static_cast<uint32_t>(EINVAL));
    }
}

TEST(RendererParams, PageBitmapSizeTurnsAndOrients) {
    // Rotation is applied before orientation: 90 turns 200 x 100 into 100 x 200, and orientation 3
    // (landscape) then swaps it back. Orientation 2 asks for portrait and 1 keeps the turned page.
    // Angles beyond a full turn wrap, so 450 acts as 90, and 45, no multiple of 90, swaps nothing.
    struct SCase {
        int m_nRotate, m_nOrientation, m_nWidth, m_nHeight;
    } cases[] = {
        {0, 1, 200, 100},   {90, 1, 100, 200}, {-90, 1, 100, 200}, {450, 1, 100, 200}, {180, 1, 200, 100},
        {0, 2, 100, 200},   {0, 3, 200, 100},  {90, 3, 200, 100},  {90, 2, 100, 200},  {45, 1, 200, 100},
    };
    for (const SCase& c : cases) {
        CImageRendererParams p;
        // At 72 dpi a point is a pixel, so the expected sizes are the box sides. The box starts at
        // 10, 10, so code that took x2 and y2 for the size would give 210 x 110.
        p.m_dResolutionX = p.m_dResolutionY = 72;
        p.m_nOrientation = c.m_nOrientation;
        PDF::ComputePageBitmapSize(BSE::CRect(10, 10, 210, 110), c.m_nRotate, p);
        EXPECT_EQ(p.m_nBitmapWidth, c.m_nWidth) << c.m_nRotate << " " << c.m_nOrientation;
        EXPECT_EQ(p.m_nBitmapHeight, c.m_nHeight) << c.m_nRotate << " " << c.m_nOrientation;
    }
}

TEST(RendererParams, Placement) {
    CImageRendererParams p;
    p.m_dResolutionX = p.m_dResolutionY = 72;
    BSE::CRect out;
    double ox = 0, oy = 0;
    // With a resolution alone the bitmap follows the box, so the placed box comes back unchanged,
    // its offset from the origin included.
    p.ComputePlacement(BSE::CRect(10, 20, 210, 120), out, ox, oy);
    EXPECT_EQ(out.x1, 10);
    EXPECT_EQ(out.y1, 20);
    EXPECT_EQ(out.x2, 210);
    EXPECT_EQ(out.y2, 120);

    // Both sizes given without keeping the aspect: the box is stretched along the tighter side.
    CImageRendererParams q;
    // 300 pixels over 200 points are 1.5 per point, over 100 points 3. The smaller scale serves
    // both directions, so the bitmap shows 300 / 1.5 = 200 points each way. The height gains 100
    // points, and centring puts half of them, 50, into oy.
    q.m_nPixelWidth = 300;
    q.m_nPixelHeight = 300;
    q.m_bKeepAspectRatio = false;
    q.m_bCenter = true;
    q.ComputePlacement(BSE::CRect(0, 0, 200, 100), out, ox, oy);
    EXPECT_DOUBLE_EQ(out.x2 - out.x1, 200);
    EXPECT_DOUBLE_EQ(out.y2 - out.y1, 200);
    EXPECT_DOUBLE_EQ(oy, 50);
}

TEST(RendererParams, ColorTypeDepthAndCompression) {
    // A row is a start state, one setter call and the state after it. The value just set wins and
    // the others give way: SetCompression(4) turns 24-bit RGB into 1-bit gray, while
    // SetBitsPerPixel(4) on CCITT gray keeps the 4 bits and moves the compression to 3.
    struct SCase {
        const char* m_szName;
        int m_nStartType, m_nStartBits, m_nStartCompression;
        char m_op; // 't' colour type, 'b' bits, 'c' compression
        // A value that does not suit is replaced or ignored, not reported: colour types 5 and 12
        // become type 2 with 24 bits, and a depth of 8 on CMYK leaves the 32 bits standing.
        int m_nValue;
        int m_nType, m_nBits, m_nCompression;
    } cases[] = {
        {"gray keeps low depth", 0, 4, 3, 't', 0, 0, 4, 3},
        {"gray limits depth", 2, 24, 3, 't', 0, 0, 8, 3},
        {"gray alpha", 2, 24, 3, 't', 1, 1, 16, 3},
        {"cmyk", 2, 24, 3, 't', 4, 4, 32, 3},
        {"unsupported type 5", 0, 8, 3, 't', 5, 2, 24, 3},
        {"unsupported type 12", 0, 8, 3, 't', 12, 2, 24, 3},
        {"palette", 2, 24, 3, 't', 7, 7, 8, 3},
        {"8 bits on RGB is a palette", 2, 24, 3, 'b', 8, 7, 8, 3},
        {"1 bit drops JPEG", 0, 8, 1, 'b', 1, 0, 1, 3},
        {"4 bits drop CCITT", 0, 1, 4, 'b', 4, 0, 4, 3},
        {"8 bits drop CCITT", 0, 1, 6, 'b', 8, 0, 8, 3},
        {"8 bits keep JPEG", 0, 1, 9, 'b', 8, 0, 8, 9},
        {"depth ignored for CMYK", 4, 32, 3, 'b', 8, 4, 32, 3},
        {"24 on RGB keeps JPEG", 2, 8, 1, 'b', 24, 2, 24, 1},
        {"32 on RGB drops JPEG", 2, 24, 1, 'b', 32, 2, 32, 3},
        {"32 on gray keeps depth", 0, 8, 4, 'b', 32, 0, 8, 3},
        {"CCITT is 1 bit gray", 2, 24, 3, 'c', 4, 0, 1, 4},
        {"CCITT from CMYK", 4, 32, 3, 'c', 6, 0, 1, 6},
        {"JPEG low depth", 7, 4, 3, 'c', 1, 0, 8, 1},
        {"JPEG 32 bits", 3, 32, 3, 'c', 9, 4, 32, 9},
        {"JPEG odd depth", 1, 16, 3, 'c', 1, 2, 24, 1},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.m_szName);
        CImageRendererParams p;
        // The members are assigned directly because the setters would adjust a start state such as
        // 1 bit with JPEG before the call under test.
        p.m_nColorType = c.m_nStartType;
        p.m_nBitsPerPixel = c.m_nStartBits;
        p.m_nCompression = c.m_nStartCompression;
        if (c.m_op == 't')
            p.SetColorType(c.m_nValue);
        else if (c.m_op == 'b')
            p.SetBitsPerPixel(c.m_nValue);
        else
            p.SetCompression(c.m_nValue);
        EXPECT_EQ(p.GetColorType(), c.m_nType);
        EXPECT_EQ(p.GetBitsPerPixel(), c.m_nBits);
        EXPECT_EQ(p.GetCompression(), c.m_nCompression);
    }
}

TEST(RendererParams, FlagTranslation) {
    // Two options work in reverse: flag 1 is set while option 0x80 is clear, and flag 2 while
    // 0x100 is clear, so options 0 give flags 3. The others map straight: 0x40000000 to 4, 0x800
    // to 8, 0x10000000 to 0x10, 0x800000 to 0x20. Option 0x40 does not show in the flags.
    struct SCase {
        uint32_t m_nOptions, m_nFlags;
    } cases[] = {
        {0x1C0, 0}, {0, 3}, {0x80, 2}, {0x100, 1}, {0x1C0 | 0x800, 8}, {0x40000000 | 0x180, 4},
        {0x10000000 | 0x180, 0x10}, {0x800000 | 0x180, 0x20},
    };
    for (const SCase& c : cases) {
        CImageRendererParams p;
        p.SetOptionFlags(c.m_nOptions);
        EXPECT_EQ(p.GetRenderFlags(), c.m_nFlags) << std::hex << c.m_nOptions;
        EXPECT_EQ(p.GetOptionFlags(), c.m_nOptions);
    }
    // Bits 6 and above survive option changes.
    CImageRendererParams p;
    // 0x240 is bits 6 and 9. Options 0 add the two reversed flags, 3, which makes 0x243.
    p.SetRenderFlags(0x240);
    p.SetOptionFlags(0);
    EXPECT_EQ(p.GetRenderFlags(), 0x243u);
}

TEST(RendererParams, RenderFlagsRoundTrip) {
    for (uint32_t f : {0u, 1u, 2u, 3u, 0x4u, 0x10u, 0x20u, 0x35u, 0x3Fu & ~0x8u}) {
        CImageRendererParams p;
        p.SetRenderFlags(f);
        // A second object, so that the flags can arrive through the option value alone. The mask
        // 0x37 leaves out flag 8, which none of the listed values contains.
        CImageRendererParams q;
        q.SetOptionFlags(p.GetOptionFlags());
        EXPECT_EQ(q.GetRenderFlags() & 0x37u, f) << std::hex << f;
    }
    // Anti-aliasing stays on through the round trip.
    CImageRendererParams p;
    p.SetRenderFlags(0);
    EXPECT_NE(p.GetOptionFlags() & 0x80u, 0u);
    p.SetOptionFlags(p.GetOptionFlags());
    EXPECT_EQ(p.GetRenderFlags() & PDF::eRenderNoAntiAliasing, 0u);
}

TEST(RendererParams, PageBoxNames) {
    const char* names[] = {"art", "bleed", "crop", "media", "trim"};
    // The index is the expected number, so the names must stay in the order of the page-box
    // values, 0 for art to 4 for trim.
    for (int i = 0; i < 5; ++i) {
        int n = -1;
        EXPECT_TRUE(PDF::ParsePageBoxName(n, names[i]));
        EXPECT_EQ(n, i);
    }
    for (const char* bad : {"Crop", "crop ", "cro", "", "mediabox"}) {
        // 7 is no page-box number, so finding it afterwards shows that a refused name leaves the
        // output untouched. Names match exactly: case, a trailing blank and a missing or added
        // letter count.
        int n = 7;
        EXPECT_FALSE(PDF::ParsePageBoxName(n, bad)) << bad;
        EXPECT_EQ(n, 7);
    }
    int n = 7;
    EXPECT_FALSE(PDF::ParsePageBoxName(n, nullptr));
}

// Widens a null-terminated string one char at a time, which suits ASCII; where char is signed, a
// byte above 127 would come out as 0xFFxx. The callers pass c_str() of the temporary, which lives
// until the end of the full expression, so the called function may read it but the pointer must
// not be kept.
std::basic_string<unsigned short> U16(const char* sz) {
    std::basic_string<unsigned short> s;
    for (; *sz; ++sz)
        s += static_cast<unsigned short>(*sz);
    return s;
}

TEST(RendererParams, BooleansAndProperties) {
    const std::string trace = testing::TempDir() + "render_params_trace.csv";
    // Lines left by an earlier run would satisfy the searches below, so the old file goes first.
    std::remove(trace.c_str());
    setenv("PDF_TRACE_OUTPUT", trace.c_str(), 1);
    // The variable has to be set before this call for the trace to go to the file.
    BSE::CTracer::Reconfigure();
    bool b = false;
    EXPECT_TRUE(PDF::ParseRenderingBoolean(b, U16("TRUE").c_str()));
    EXPECT_TRUE(b);
    EXPECT_TRUE(PDF::ParseRenderingBoolean(b, U16("False").c_str()));
    EXPECT_FALSE(b);
    // Set to true so that the refused "yes" can be seen to leave the value alone, not to turn it
    // false.
    b = true;
    EXPECT_FALSE(PDF::ParseRenderingBoolean(b, U16("yes").c_str()));
    EXPECT_TRUE(b);
    EXPECT_FALSE(PDF::ParseRenderingBoolean(b, nullptr));
    EXPECT_TRUE(PDF::SetRenderingBooleanProperty(b, 0x7FFFFFFF, U16("false").c_str()));
    EXPECT_FALSE(b);
    EXPECT_FALSE(PDF::SetRenderingBooleanProperty(b, 5, U16("true").c_str()));
    unsetenv("PDF_TRACE_OUTPUT");
    // The trace is switched away from the file before the file is read, and later tests do not add
    // to it.
    BSE::CTracer::Reconfigure();
    std::ifstream in(trace);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Invalid value for boolean: yes"), std::string::npos);
    EXPECT_NE(text.find("Invalid property: 5"), std::string::npos);
    EXPECT_NE(text.find("Rendering Properties"), std::string::npos);
    // The null string was refused above as well, but it must not be traced as an invalid value
    // with nothing after the colon.
    EXPECT_EQ(text.find("boolean: \n"), std::string::npos);
}

TEST(RendererParams, Defaults) {
    CImageRendererParams p;
    // 0x1C0 contains 0x80 and 0x100, the two options that work in reverse, which is why the render
    // flags start at 0.
    EXPECT_EQ(p.GetOptionFlags(), 0x1C0u);
    EXPECT_EQ(p.GetRenderFlags(), 0u);
    EXPECT_EQ(p.m_nPageBox, PDF::eCropBox);
    EXPECT_EQ(p.m_nThreshold, 181);
    ASSERT_EQ(p.m_fieldHighlightColor.m_nCount, 3);
    EXPECT_DOUBLE_EQ(p.m_fieldHighlightColor.m_aComponents[0], 224 / 255.0);
    EXPECT_DOUBLE_EQ(p.m_fieldHighlightColor.m_aComponents[2], 1.0);
    EXPECT_DOUBLE_EQ(p.m_requiredFieldHighlightColor.m_aComponents[0], 1.0);
    EXPECT_DOUBLE_EQ(p.m_requiredFieldHighlightColor.m_aComponents[1], 224 / 255.0);
    PDF::CRendererImage image;
    EXPECT_EQ(image.m_nBitsPerPixel, 8);
    EXPECT_EQ(image.m_pPixels, nullptr);
}

} // namespace
