// The colour-space base with its default behaviour, and the device colour spaces.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "base/error.h"
#include "base/object.h"
#include "colour/defaultcms.h"
#include "colour/devicespaces.h"
#include "colour/lcms.h"

using namespace DOC;

namespace {

// A space of n components with a given sample format and range, converting through the CMS
// from the profile it is given.
class CTestSpace : public virtual CColorSpace {
public:
    // CColorSpace is a virtual base, so the most derived class has to construct it; a class
    // derived from this one would have to pass the CMS on itself. The format and the profile are
    // set directly, as the base constructor takes only the CMS.
    CTestSpace(CCMS* pCMS, int n, int nFormat, CColorProfile* pProfile = nullptr) : CColorSpace(pCMS), m_n(n) {
        m_nSampleFormat = nFormat;
        m_pProfile = pProfile;
    }
    int GetComponentCount() override { return m_n; }
    int GetFamily() override { return 99; }
    const char* GetName() override { return "Test"; }
    const char* GetComponentName(int) override { return nullptr; }
    bool IsGray() override { return false; }
    bool IsColored() override { return true; }
    using CColorSpace::SetRange;

    // What ConvertToRGB received last.
    std::vector<unsigned char> m_lastSample;
    // Records the bytes of the first sample before calling the base, so they can be examined even
    // when the conversion fails. The source must hold at least one full sample, even for a count
    // of 0.
    bool ConvertToRGB(const unsigned char* pSource, unsigned char* pDestination, size_t nCount, int nFormat) override {
        m_lastSample.assign(pSource, pSource + m_n);
        return CColorSpace::ConvertToRGB(pSource, pDestination, nCount, nFormat);
    }

private:
    int m_n;
};

// Wraps a new space in a counted pointer and deduces its type. In the tests the CMS is declared
// before the spaces, so it is destroyed after them; keep that order, because the spaces hold a
// plain pointer to it.
template <class T> BSE::CObjectPtr<T> Make(T* p) { return BSE::CObjectPtr<T>(p); }

} // namespace

TEST(ColorSpace, DefaultRangeAndDecoding) {
    CDefaultCMS cms(nullptr);
    auto space = Make(new CTestSpace(&cms, 3, 0));
    const double* range = space->GetRange();
    EXPECT_EQ(space->GetRange(), range); // the same buffer on later calls
    // The range is stored as minimum and maximum in turn, so component i has its limits at 2i and
    // 2i + 1.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(range[2 * i], 0.0);
        EXPECT_EQ(range[2 * i + 1], 1.0);
    }
    CColorValue v;
    const unsigned char sample[3] = {0, 51, 255};
    ASSERT_TRUE(space->DecodeSample(sample, v));
    EXPECT_EQ(v.m_nCount, 3);
    EXPECT_DOUBLE_EQ(v.m_aComponents[1], 0.2);
    EXPECT_EQ(v.m_aComponents[2], 1.0);

    auto half = Make(new CTestSpace(&cms, 1, 0));
    const double r[2] = {-0.5, 0.5};
    // The count is that of the numbers, not of the pairs: 2 for one component, 6 for three.
    half->SetRange(r, 2);
    const unsigned char lo = 0, hi = 255;
    ASSERT_TRUE(half->DecodeSample(&lo, v));
    // Decoding is linear from the minimum at byte 0 to the maximum at byte 255, and both ends are
    // hit exactly.
    EXPECT_EQ(v.m_aComponents[0], -0.5);
    ASSERT_TRUE(half->DecodeSample(&hi, v));
    EXPECT_EQ(v.m_aComponents[0], 0.5);

    // No more than 32 components are decoded.
    auto many = Make(new CTestSpace(&cms, 40, 0));
    // All 40 bytes are supplied although only 32 are decoded, so the source is as long as the
    // component count demands.
    std::vector<unsigned char> bytes(40, 255);
    ASSERT_TRUE(many->DecodeSample(bytes.data(), v));
    EXPECT_EQ(v.m_nCount, 32);
}

TEST(ColorSpace, GettersThatSpacesDoNotHaveThrow) {
    CDefaultCMS cms(nullptr);
    auto space = Make(new CTestSpace(&cms, 1, 1));
    CColorValue v;
    // The four getters have the same signature, so one loop over member pointers covers them.
    for (auto call : {&CColorSpace::GetWhitePoint, &CColorSpace::GetBlackPoint, &CColorSpace::GetGamma,
                      &CColorSpace::GetMatrix}) {
        // The exception is caught by hand because its code and its number of arguments are checked
        // too; reaching the line after the call counts as a failure.
        try {
            (space.Get()->*call)(v);
            ADD_FAILURE() << "no throw";
        } catch (const BSE::CError& e) {
            EXPECT_EQ(e.GetCode(), 0x8030FFFFu);
            EXPECT_EQ(e.GetCount(), 0);
        }
    }
    // Starts at a value other than 0, so the check below proves that the call resets the size when
    // there is no lookup table.
    size_t n = 7;
    EXPECT_EQ(space->GetLookupBytes(n), nullptr);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(space->GetBaseColorSpace(), nullptr);
    EXPECT_EQ(space->GetAlternateColorSpace(), nullptr);
    EXPECT_EQ(space->GetProfile(), nullptr);
    EXPECT_EQ(space->GetCMS(), &cms);
    // Samples go through unchanged.
    unsigned char in[2] = {1, 2}, out[2] = {0, 0};
    EXPECT_TRUE(space->ToBaseSamples(in, out, 2));
    EXPECT_EQ(out[1], 2);
}

TEST(ColorSpace, ValueConversionsQuantiseFirst) {
    CDefaultCMS cms(nullptr);
    // Sample format 2: 1.2 becomes 255 and -0.1 becomes 0 before the conversion.
    auto rgb = Make(new CTestSpace(&cms, 3, ePixelRGB, cms.CreateRGBProfile()));
    // The values are first clipped to 0 to 1 and then scaled to bytes with the fraction dropped:
    // 0.5 * 255 = 127.5 becomes 127. Results therefore come in byte steps, and the third output is
    // 127/255 and not 0.5.
    const double in[3] = {1.2, -0.1, 0.5};
    double out[3];
    ASSERT_TRUE(rgb->ToRGB(in, out));
    EXPECT_EQ(rgb->m_lastSample, (std::vector<unsigned char>{255, 0, 127}));
    EXPECT_EQ(out[0], 1.0);
    EXPECT_EQ(out[1], 0.0);
    EXPECT_DOUBLE_EQ(out[2], 127 / 255.0);
    double cmyk[4], gray;
    ASSERT_TRUE(rgb->ToCMYK(in, cmyk));
    // Red at full strength leaves no cyan, and green at 0 gives full magenta.
    EXPECT_EQ(cmyk[0], 0.0);
    EXPECT_EQ(cmyk[1], 1.0);
    ASSERT_TRUE(rgb->ToGray(in, &gray));
    // The gray value is computed in integers with weights in 1024ths, and 512 is added for
    // rounding: (78030 + 0 + 14732 + 512) >> 10 = 91. The expected value repeats that sum because
    // a calculation in doubles could differ by a step.
    EXPECT_DOUBLE_EQ(gray, ((306 * 255 + 601 * 0 + 116 * 127 + 512) >> 10) / 255.0);

    // Other formats quantise through the range.
    auto ranged = Make(new CTestSpace(&cms, 3, 0));
    // Each value is clipped to its pair and mapped onto 0 to 255: 50 of 100 gives 127.5 and so
    // 127, 200 is cut to 127 and gives 255, and -128 gives 0.
    const double range[6] = {0, 100, -128, 127, -128, 127};
    ranged->SetRange(range, 6);
    const double lab[3] = {50, 200, -128};
    EXPECT_FALSE(ranged->ToRGB(lab, out)); // no profile: the conversion fails and writes nothing
    EXPECT_EQ(ranged->m_lastSample, (std::vector<unsigned char>{127, 255, 0}));

    // Without a profile or a CMS nothing converts.
    auto bare = Make(new CTestSpace(nullptr, 1, 1));
    unsigned char s = 10, d[4] = {};
    EXPECT_FALSE(bare->ConvertToGray(&s, d, 1));
    EXPECT_FALSE(bare->ConvertToXYZ(&s, d, 1));
    EXPECT_FALSE(bare->ConvertToRGB(&s, d, 1, ePixelRGB));
}

TEST(DeviceSpaces, NamesAndKinds) {
    CDefaultCMS cms(nullptr);
    auto gray = Make(new CDeviceGrayColorSpace(&cms));
    auto rgb = Make(new CDeviceRGBColorSpace(&cms));
    auto cmyk = Make(new CDeviceCMYKColorSpace(&cms));
    auto ycc = Make(new CColorSpaceYCC(&cms));
    // The family numbers also serve as device family numbers. YCbCr is the odd one out, with
    // sample format 0 and no profile, so changes to the shared checks have to allow for it.
    struct {
        CColorSpace* space;
        int n, family, format;
        const char* name;
        std::vector<const char*> components;
        bool gray;
    } cases[] = {
        {gray.Get(), 1, 0, 1, "DeviceGray", {"Gray"}, true},
        {rgb.Get(), 3, 1, 2, "DeviceRGB", {"Red", "Green", "Blue"}, false},
        {cmyk.Get(), 4, 2, 4, "DeviceCMYK", {"Cyan", "Magenta", "Yellow", "Black"}, false},
        {ycc.Get(), 3, 8, 0, "YCbCr", {"Y", "Cb", "Cr"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.space->GetComponentCount(), c.n);
        EXPECT_EQ(c.space->GetFamily(), c.family);
        // The device interface is reached by a cast from the colour-space pointer, which works
        // because these classes are polymorphic and implement both.
        EXPECT_EQ(dynamic_cast<IDeviceColorSpace*>(c.space)->GetDeviceFamily(), c.family);
        EXPECT_STREQ(c.space->GetName(), c.name);
        EXPECT_EQ(c.space->GetSampleFormat(), c.format);
        for (size_t i = 0; i < c.components.size(); ++i)
            EXPECT_STREQ(c.space->GetComponentName(static_cast<int>(i)), c.components[i]);
        // An index just past the end or below zero gives null and not an error.
        EXPECT_EQ(c.space->GetComponentName(c.n), nullptr);
        EXPECT_EQ(c.space->GetComponentName(-1), nullptr);
        EXPECT_EQ(c.space->IsGray(), c.gray);
        EXPECT_EQ(c.space->IsColored(), !c.gray);
        EXPECT_EQ(c.space->GetProfile() != nullptr, c.family != 8);
    }
    const double* r = ycc->GetRange();
    // Index 2 is the minimum of Cb and index 5 the maximum of Cr: the two colour differences lie
    // around 0, from -0.5 to 0.5.
    EXPECT_EQ(r[2], -0.5);
    EXPECT_EQ(r[5], 0.5);
}

TEST(DeviceSpaces, FixedFormulas) {
    CDefaultCMS cms(nullptr);
    auto gray = Make(new CDeviceGrayColorSpace(&cms));
    auto rgb = Make(new CDeviceRGBColorSpace(&cms));
    auto cmyk = Make(new CDeviceCMYKColorSpace(&cms));
    double out[4];
    struct {
        double g, k;
    } grayToCMYK[] = {{0.25, 0.75}, {-0.5, 1.0}, {1.5, 0.0}, {0.0, 1.0}};
    for (const auto& c : grayToCMYK) {
        ASSERT_TRUE(gray->ToCMYK(&c.g, out));
        // Ink amounts aren't negative, so a sum of 0 means that cyan, magenta and yellow are 0 one
        // by one.
        EXPECT_EQ(out[0] + out[1] + out[2], 0.0);
        EXPECT_DOUBLE_EQ(out[3], c.k) << c.g;
    }
    const double g = 1.7;
    ASSERT_TRUE(gray->ToRGB(&g, out));
    EXPECT_EQ(out[0], 1.0);
    ASSERT_TRUE(gray->ToGray(&g, out));
    EXPECT_EQ(out[0], 1.0);
    // One array serves both spaces: RGB reads the first three values and CMYK all four. It has a
    // value below the range, one above it and two within it.
    const double clip[4] = {-1, 0.5, 2, 0.25};
    ASSERT_TRUE(rgb->ToRGB(clip, out));
    EXPECT_EQ(out[0], 0.0);
    EXPECT_EQ(out[2], 1.0);
    ASSERT_TRUE(cmyk->ToCMYK(clip, out));
    EXPECT_EQ(out[0], 0.0);
    EXPECT_EQ(out[3], 0.25);

    // Byte conversions.
    unsigned char px[2] = {0, 255}, dst[8];
    // Black gives full black ink (0 0 0 255) and white gives no ink at all, so the byte version
    // agrees with the formula for values.
    ASSERT_TRUE(gray->ConvertToCMYK(px, dst, 2));
    EXPECT_EQ(std::vector<unsigned char>(dst, dst + 8), (std::vector<unsigned char>{0, 0, 0, 255, 0, 0, 0, 0}));
    ASSERT_TRUE(gray->ConvertToRGB(px, dst, 2, ePixelBGRA));
    EXPECT_EQ(std::vector<unsigned char>(dst, dst + 8), (std::vector<unsigned char>{0, 0, 0, 255, 255, 255, 255, 255}));
    unsigned char rgbIn[3] = {10, 20, 30};
    // The target order is blue, green, red, alpha, so 10 20 30 becomes 30 20 10, and the alpha
    // that the source lacks is set to 255.
    ASSERT_TRUE(rgb->ConvertToRGB(rgbIn, dst, 1, ePixelBGRA));
    EXPECT_EQ(std::vector<unsigned char>(dst, dst + 4), (std::vector<unsigned char>{30, 20, 10, 255}));
    // The same buffer as source and destination: untouched, true.
    ASSERT_TRUE(rgb->ConvertToRGB(rgbIn, rgbIn, 1, ePixelRGB));
    EXPECT_EQ(rgbIn[0], 10);
    // Expanding in place works too.
    unsigned char inPlace[8] = {7, 9};
    // Two bytes grow to eight in the same buffer. The first pixel covers bytes 0 to 3 and so the
    // second gray value at byte 1, which must have been read before that pixel is written; a plain
    // loop from front to back would lose the 9.
    ASSERT_TRUE(gray->ConvertToRGB(inPlace, inPlace, 2, ePixelBGRA));
    EXPECT_EQ(std::vector<unsigned char>(inPlace, inPlace + 8), (std::vector<unsigned char>{7, 7, 7, 255, 9, 9, 9, 255}));
    // Another target format writes nothing and answers true.
    unsigned char untouched[4] = {1, 2, 3, 4};
    // So a result of true does not prove that the target was filled; a caller has to ask for a
    // format that the space can write.
    EXPECT_TRUE(gray->ConvertToRGB(px, untouched, 1, ePixelCMYK));
    EXPECT_EQ(untouched[0], 1);
    // CMYK copies.
    unsigned char c4[4] = {1, 2, 3, 4}, c4out[4];
    ASSERT_TRUE(cmyk->ConvertToCMYK(c4, c4out, 1));
    EXPECT_EQ(c4out[3], 4);
}

TEST(DeviceSpaces, ConversionsThroughTheCms) {
    // The built-in system: its device formulas apply.
    CDefaultCMS builtIn(nullptr);
    auto rgb = Make(new CDeviceRGBColorSpace(&builtIn));
    auto cmyk = Make(new CDeviceCMYKColorSpace(&builtIn));
    unsigned char red[3] = {255, 0, 0}, out[4];
    ASSERT_TRUE(rgb->ConvertToCMYK(red, out, 1));
    EXPECT_EQ(std::vector<unsigned char>(out, out + 4), (std::vector<unsigned char>{0, 255, 255, 0}));
    ASSERT_TRUE(rgb->ConvertToGray(red, out, 1));
    // The integer formula again: (306 * 255 + 512) >> 10 = 76.
    EXPECT_EQ(out[0], 76);
    unsigned char cyan[4] = {255, 0, 0, 0};
    ASSERT_TRUE(cmyk->ConvertToRGB(cyan, out, 1, ePixelRGB));
    EXPECT_EQ(std::vector<unsigned char>(out, out + 3), (std::vector<unsigned char>{0, 255, 255}));
    const double c[4] = {0, 0, 0, 1};
    double value[3];
    ASSERT_TRUE(cmyk->ToRGB(c, value));
    EXPECT_EQ(value[0] + value[1] + value[2], 0.0);
    unsigned char xyz[6];
    // Only success is checked; the XYZ bytes themselves are not fixed by this test.
    EXPECT_TRUE(rgb->ConvertToXYZ(red, xyz, 1));

    // Little CMS: the built-in profiles; sRGB red is not pure ink.
    Clcms lcms(nullptr, nullptr);
    auto lrgb = Make(new CDeviceRGBColorSpace(&lcms));
    auto lgray = Make(new CDeviceGrayColorSpace(&lcms));
    ASSERT_TRUE(lrgb->ConvertToCMYK(red, out, 1));
    // The bounds are wide because the inks come from profiles, not from a formula. They only
    // require little cyan and much magenta.
    EXPECT_LT(out[0], 30);
    EXPECT_GT(out[1], 180);
    unsigned char g = 128;
    ASSERT_TRUE(lgray->ConvertToRGB(&g, out, 1, ePixelRGB)); // fixed formula, not the CMS
    // The value passes through unchanged, whereas a conversion through profiles could shift it.
    EXPECT_EQ(out[0], 128);
    double gray;
    const double white[3] = {1, 1, 1};
    ASSERT_TRUE(lrgb->ToGray(white, &gray));
    EXPECT_NEAR(gray, 1.0, 0.01);
}

TEST(DeviceSpaces, YCbCr) {
    CDefaultCMS cms(nullptr);
    auto ycc = Make(new CColorSpaceYCC(&cms));
    // The neutral point 127.5 lies between two bytes. With 128 for Cb and Cr both differences are
    // slightly positive, which lowers green to 254 in the first case, while red and blue are
    // clipped at 255.
    struct {
        unsigned char in[3], rgb[3];
    } cases[] = {
        {{255, 128, 128}, {255, 254, 255}},
        {{0, 128, 128}, {0, 0, 0}},
        {{76, 85, 255}, {254, 0, 0}},
    };
    for (const auto& c : cases) {
        unsigned char out[4];
        ASSERT_TRUE(ycc->ConvertToRGB(c.in, out, 1, ePixelRGB));
        // One step of tolerance allows for rounding in the conversion.
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(out[i], c.rgb[i], 1) << int(c.in[0]) << " " << i;
        ASSERT_TRUE(ycc->ConvertToRGB(c.in, out, 1, ePixelBGRA));
        EXPECT_EQ(out[3], 255);
        // In BGRA order byte 0 is blue, so it is compared with the third expected value.
        EXPECT_NEAR(out[0], c.rgb[2], 1);
    }
    unsigned char rgb[3] = {255, 255, 255}, back[3];
    CColorSpaceYCC::FromRGB(rgb, back, 1);
    EXPECT_EQ(back[0], 254); // 0.299 + 0.587 + 0.114 falls just below 1 in doubles
    // White has no colour difference; the middle of the range is 127.5 and the fraction is
    // dropped.
    EXPECT_EQ(back[1], 127);
    EXPECT_EQ(back[2], 127);
    // The value conversion quantises Y, Cb and Cr through the range first.
    const double value[3] = {1.0, 0.0, 0.0};
    double out[3];
    ASSERT_TRUE(ycc->ToRGB(value, out));
    EXPECT_EQ(out[0], 254 / 255.0); // Cr 0 quantises to byte 127, just below the middle
    // Cb 0 also becomes byte 127, about -0.002 after decoding. Multiplied by 1.772 this takes blue
    // to about 254.1, and so to 254.
    EXPECT_EQ(out[2], 254 / 255.0);
    // YCbCr has no profile: the CMS conversions fail.
    unsigned char cmyk[4];
    // ToRGB works without a profile because YCbCr has its own formula for RGB; there is none for
    // CMYK, so that conversion needs the CMS.
    EXPECT_FALSE(ycc->ConvertToCMYK(rgb, cmyk, 1));
}
