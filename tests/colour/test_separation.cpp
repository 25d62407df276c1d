// Separation: All and None, tint transforms into the alternate, the alternate chosen by the
// function's outputs, and the batch conversions.
#include <gtest/gtest.h>

#include <vector>

#include "colour/separation.h"
#include "colourspace_test_util.h"

using pdfa_test::CColorTestDocument;

namespace {

// Builds Separation colour spaces from PDF source through CColorTestDocument and checks how a tint
// travels through the tint function into the alternate space and on to RGB, CMYK or gray. The
// cases cover special colorant names, single and batch conversion, an unusable alternate name and
// functions whose shape doesn't fit. This shared function interpolates linearly from white at tint
// 0 to red at tint 1, so 0.5 gives (1, 0.5, 0.5).
const char* kToRed = "<< /FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [1 0 0] /N 1 >>";

TEST(Separation, AllAndNone) {
    CColorTestDocument doc;
    struct SCase {
        const char* name;
        double k;
    } cases[] = {{"/All", 0.25}, {"/None", 0}};
    for (const auto& c : cases) {
        PDF::CColorSpace* p = doc.Make(std::string("[/Separation ") + c.name + " /DeviceRGB " + kToRed + "]");
        ASSERT_NE(p, nullptr);
        // The index here is not a GetFamily value: 2 goes with /DeviceRGB, while in
        // AlternateFromOutputs family 2 goes with four outputs.
        EXPECT_EQ(p->GetAlternate(), doc.GetStandardColorSpace(2)) << c.name;
        const double tint = 0.25;
        double cmyk[4];
        ASSERT_TRUE(p->ToCMYK(&tint, cmyk));
        EXPECT_EQ(cmyk[0], 0);
        EXPECT_EQ(cmyk[1], 0);
        EXPECT_EQ(cmyk[2], 0);
        // /All passes the tint straight into black, so 0.25 stays 0.25, and /None leaves no ink at
        // all; kToRed has no say in either result.
        EXPECT_DOUBLE_EQ(cmyk[3], c.k) << c.name;
    }
}

TEST(Separation, TintTransformAndAlternate) {
    CColorTestDocument doc;
    PDF::CColorSpace* p = doc.Make(std::string("[/Separation /Spot /DeviceRGB ") + kToRed + "]");
    ASSERT_NE(p, nullptr);
    const double tint = 0.5;
    double rgb[3];
    ASSERT_TRUE(p->ToRGB(&tint, rgb));
    EXPECT_NEAR(rgb[0], 1, 1e-9);
    // The tolerance of one 8-bit step accepts a result rounded to bytes, such as 127/255 or
    // 128/255 for 0.5.
    EXPECT_NEAR(rgb[1], 0.5, 1.0 / 255);
    EXPECT_NEAR(rgb[2], 0.5, 1.0 / 255);
    EXPECT_STREQ(p->GetComponentName(0), "Spot");
    EXPECT_EQ(p->GetComponentName(1), nullptr);
    BSE::CBasicString<char> s;
    dynamic_cast<PDF::CSeparationColorSpace*>(p)->GetColorantName(s);
    EXPECT_STREQ(s.GetData(), "Spot");
    DOC::CColorValue v;
    // 51 / 255 is exactly the 0.2 expected below.
    const unsigned char b = 51;
    ASSERT_TRUE(p->DecodeSample(&b, v));
    EXPECT_DOUBLE_EQ(v.m_aComponents[0], 0.2);
    EXPECT_TRUE(p->IsColored());

    // Batch conversions: 0 gives white, 255 red; the scratch buffer follows the length.
    const unsigned char src[3] = {0, 255, 0};
    unsigned char out[9];
    ASSERT_TRUE(p->ConvertToRGB(src, out, 3, DOC::ePixelRGB));
    EXPECT_EQ(std::vector<unsigned char>(out, out + 9), (std::vector<unsigned char>{255, 255, 255, 255, 0, 0, 255, 255, 255}));
    // A shorter run after a longer one, starting at the 255 sample: white left over from the
    // earlier first pixel would show up here instead of red.
    ASSERT_TRUE(p->ConvertToRGB(src + 1, out, 1, DOC::ePixelRGB));
    EXPECT_EQ(std::vector<unsigned char>(out, out + 3), (std::vector<unsigned char>{255, 0, 0}));
    ASSERT_TRUE(p->ToBaseSamples(src, out, 2));
    EXPECT_EQ(std::vector<unsigned char>(out, out + 6), (std::vector<unsigned char>{255, 255, 255, 255, 0, 0}));
}

TEST(Separation, AlternateFromOutputs) {
    CColorTestDocument doc;
    struct SCase {
        const char* function;
        int family; // -1: none
    } cases[] = {
        {"<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [1 0 0 0] /N 1 >>", 2},
        {"<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 0 0] /N 1 >>", 1},
        {"<< /FunctionType 2 /Domain [0 1] /C1 [1] /N 1 >>", 0},
        {"<< /FunctionType 2 /Domain [0 1] /C1 [1 0] /C0 [0 0] /N 1 >>", -1},
    };
    for (const auto& c : cases) {
        // /Bogus names no known space, so the output count decides: four, three and one outputs
        // give families 2, 1 and 0, and two outputs give no alternate, which makes ToRGB fail.
        PDF::CColorSpace* p = doc.Make(std::string("[/Separation /S /Bogus ") + c.function + "]");
        ASSERT_NE(p, nullptr);
        if (c.family < 0) {
            EXPECT_EQ(p->GetAlternate(), nullptr);
            double rgb[3], t = 1;
            EXPECT_FALSE(p->ToRGB(&t, rgb));
        } else {
            ASSERT_NE(p->GetAlternate(), nullptr) << c.function;
            EXPECT_EQ(p->GetAlternate()->GetFamily(), c.family);
        }
    }
    // Without a tint transform nothing answers, even over DeviceGray.
    PDF::CColorSpace* p = doc.Make("[/Separation /S /DeviceGray]");
    // IsGray and IsColored are not opposites: both are false here.
    EXPECT_FALSE(p->IsGray());
    EXPECT_FALSE(p->IsColored());
}

TEST(Separation, MismatchedFunctionStaysInBounds) {
    CColorTestDocument doc;
    // Three outputs into a one-component alternate, and a two-input function.
    const char* functions[] = {"<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 0 0] /N 1 >>",
                               "<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1] >> stream { add } endstream"};
    for (const char* f : functions) {
        PDF::CColorSpace* p = doc.Make(std::string("[/Separation /S /DeviceGray ") + f + "]");
        ASSERT_NE(p, nullptr);
        std::vector<unsigned char> src(100, 255), out(100, 7);
        // Neither mismatch may make the conversion fail.
        ASSERT_TRUE(p->ConvertToGray(src.data(), out.data(), out.size())) << f;
        // Only one tint is supplied, even for the two-input function, and gray starts at -1 so
        // that the check below shows it was written.
        double t = 1, gray = -1;
        EXPECT_TRUE(p->ToGray(&t, &gray));
        EXPECT_GE(gray, 0);
    }
}

} // namespace
