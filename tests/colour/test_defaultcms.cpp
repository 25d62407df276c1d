// The built-in colour-management system and the factory that picks a system by name.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "colour/cms.h"
#include "colour/defaultcms.h"
#include "colour/lcms.h"

using namespace DOC;

namespace {

// A temporary file that is removed at the end of the test.
class CTempFile {
public:
    // Writes the content and closes the file at once, so that the code under test can open it by
    // its path.
    explicit CTempFile(const std::string& content) {
        // This must be a writable array, because mkstemp replaces the X characters in place. The
        // path is therefore copied only after the call.
        char name[] = "/tmp/colour_test_XXXXXX";
        int fd = mkstemp(name);
        m_path = name;
        if (fd >= 0) {
            (void)!write(fd, content.data(), content.size());
            close(fd);
        }
    }
    ~CTempFile() { unlink(m_path.c_str()); }
    // The pointer belongs to m_path and is valid only while this object lives.
    const char* Path() const { return m_path.c_str(); }

private:
    std::string m_path;
};

// Runs the transform over nPixels pixels, with nOutSize as the bytes of one output pixel. The
// output starts as 0xAA, so a byte that the transform leaves unwritten shows up in the caller's
// comparison. A failed transform is reported here, but the buffer is still returned.
std::vector<unsigned char> Convert(CColorTransform* t, const std::vector<unsigned char>& in, size_t nPixels,
                               size_t nOutSize) {
    std::vector<unsigned char> out(nPixels * nOutSize, 0xAA);
    EXPECT_TRUE(t->Transform(in.data(), out.data(), nPixels));
    return out;
}

} // namespace

// The expected bytes follow the simple device formulas with truncation. For RGB 200, 100, 50, K is
// 255 - 200 = 55, M is (200 - 100) * 255 / 200 = 127.5, kept as 127, and Y is 191.25, kept as 191.
// Black has no largest channel to divide by and gives 255 in all four inks. An alpha byte in the
// input has no effect, and one in the output is 255.
TEST(DefaultCms, DeviceConversions) {
    CDefaultCMS cms(nullptr);
    struct {
        int from, fromFormat, to, toFormat;
        std::vector<unsigned char> in, out;
    } cases[] = {
        {eProfileRGB, ePixelRGB, eProfileCMYK, ePixelCMYK, {255, 0, 0}, {0, 255, 255, 0}},
        {eProfileRGB, ePixelRGB, eProfileCMYK, ePixelCMYK, {0, 0, 0}, {255, 255, 255, 255}},
        {eProfileRGB, ePixelRGB, eProfileCMYK, ePixelCMYK, {128, 128, 128}, {0, 0, 0, 127}},
        {eProfileRGB, ePixelRGB, eProfileCMYK, ePixelCMYK, {200, 100, 50}, {0, 127, 191, 55}},
        {eProfileRGB, ePixelBGRA, eProfileCMYK, ePixelCMYK, {0, 0, 255, 9}, {0, 255, 255, 0}},
        {eProfileCMYK, ePixelCMYK, eProfileRGB, ePixelRGB, {0, 0, 0, 255}, {0, 0, 0}},
        {eProfileCMYK, ePixelCMYK, eProfileRGB, ePixelRGB, {255, 0, 0, 0}, {0, 255, 255}},
        {eProfileCMYK, ePixelCMYK, eProfileRGB, ePixelBGRA, {0, 128, 0, 51}, {204, 101, 204, 255}},
        {eProfileRGB, ePixelRGB, eProfileGray, ePixelGray, {255, 255, 255}, {255}},
        {eProfileRGB, ePixelRGB, eProfileGray, ePixelGray, {255, 0, 0}, {76}},
        {eProfileCMYK, ePixelCMYK, eProfileGray, ePixelGray, {0, 0, 0, 0}, {255}},
        {eProfileGray, ePixelGray, eProfileCMYK, ePixelCMYK, {200}, {0, 0, 0, 55}},
        {eProfileGray, ePixelGray, eProfileRGB, ePixelBGRA, {77}, {77, 77, 77, 255}},
        {eProfileRGB, ePixelRGB, eProfileRGB, ePixelBGRA, {10, 20, 30}, {30, 20, 10, 255}},
        {eProfileRGB, ePixelBGRA, eProfileRGB, ePixelRGB, {30, 20, 10, 0}, {10, 20, 30}},
        {eProfileCMYK, ePixelCMYK, eProfileCMYK, ePixelCMYK, {1, 2, 3, 4}, {1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        // The profiles are declared before the transform, so they are destroyed after it.
        CDefaultProfile from(c.from), to(c.to);
        std::unique_ptr<CColorTransform> t(
            cms.CreateTransform(&from, &to, c.fromFormat, c.toFormat, eIntentRelative, true, true));
        ASSERT_TRUE(t) << c.fromFormat << " to " << c.toFormat;
        EXPECT_EQ(Convert(t.get(), c.in, 1, GetPixelSize(c.toFormat)), c.out)
            << "from format " << c.fromFormat << " to " << c.toFormat;
    }
}

// A transform is made only if both profiles are present, belong to this system and match their
// pixel formats. Otherwise the result is null, which callers must check.
TEST(DefaultCms, TransformChecksProfilesAndFormats) {
    CDefaultCMS cms(nullptr);
    CDefaultProfile gray(eProfileGray), rgb(eProfileRGB);
    EXPECT_EQ(cms.CreateTransform(nullptr, &rgb, 1, 2, 1, true, true), nullptr);
    EXPECT_EQ(cms.CreateTransform(&gray, nullptr, 1, 2, 1, true, true), nullptr);
    // The source is gray, so it cannot be read as RGB pixels. In the next two cases the source
    // fits, but the RGB target cannot be written as CMYK or in an unknown format.
    EXPECT_EQ(cms.CreateTransform(&gray, &rgb, ePixelRGB, ePixelRGB, 1, true, true), nullptr);
    EXPECT_EQ(cms.CreateTransform(&gray, &rgb, ePixelGray, ePixelCMYK, 1, true, true), nullptr);
    EXPECT_EQ(cms.CreateTransform(&gray, &rgb, ePixelGray, 99, 1, true, true), nullptr);
    // 7 stands for the profile's own format.
    std::unique_ptr<CColorTransform> t(cms.CreateTransform(&gray, &rgb, ePixelProfile, ePixelProfile, 1, true, true));
    ASSERT_TRUE(t);
    // One gray byte goes in and three RGB bytes come out, which is why the last of them is checked
    // for the 9.
    unsigned char in = 9, out[3];
    EXPECT_FALSE(t->Transform(nullptr, out, 1));
    EXPECT_FALSE(t->Transform(&in, nullptr, 1));
    EXPECT_TRUE(t->Transform(&in, out, 1));
    EXPECT_EQ(out[2], 9);
    // Profiles of another system are refused.
    Clcms lcms(nullptr, nullptr);
    // Kind and pixel formats would fit here. Only the class of the source profile stands in the
    // way.
    EXPECT_EQ(cms.CreateTransform(lcms.GetRGBProfile(), &rgb, 2, 2, 1, true, true), nullptr);
}

TEST(DefaultCms, IdentityTransforms) {
    CDefaultCMS cms(nullptr);
    const double d65[3] = {0.9505, 1.0, 1.089};
    // g1 and g2 are separate objects with equal parameters, so the test shows that identity
    // depends on the values and not on the pointers.
    std::unique_ptr<CColorProfile> g1(cms.CreateCalGrayProfile(d65, 1.8)), g2(cms.CreateCalGrayProfile(d65, 1.8)),
        g3(cms.CreateCalGrayProfile(d65, 2.2));
    // CreateTransform returns the base type. The cast is needed to reach IsIdentity, and it relies
    // on this system making CDefaultTransform objects.
    std::unique_ptr<CDefaultTransform> same(static_cast<CDefaultTransform*>(
        cms.CreateTransform(g1.get(), g2.get(), 1, 1, 1, true, true)));
    ASSERT_TRUE(same);
    EXPECT_TRUE(same->IsIdentity());
    std::vector<unsigned char> bytes = {0, 1, 77, 254, 255};
    // An identity transform must return each byte unchanged, including both ends of the range,
    // with no rounding from a trip through another space.
    EXPECT_EQ(Convert(same.get(), bytes, bytes.size(), 1), bytes);
    // The white points agree, but gamma 1.8 against 2.2 is enough to lose the identity.
    std::unique_ptr<CDefaultTransform> other(static_cast<CDefaultTransform*>(
        cms.CreateTransform(g1.get(), g3.get(), 1, 1, 1, true, true)));
    ASSERT_TRUE(other);
    EXPECT_FALSE(other->IsIdentity());
    // Neugebauer profiles are never identical; device profiles of one kind always are.
    std::unique_ptr<CColorProfile> n1(cms.CreateNeugebauerProfile(GetBuiltInNeugebauerPrimaries())),
        n2(cms.CreateNeugebauerProfile(GetBuiltInNeugebauerPrimaries()));
    std::unique_ptr<CDefaultTransform> neugebauer(
        static_cast<CDefaultTransform*>(cms.CreateTransform(n1.get(), n2.get(), 4, 4, 1, true, true)));
    EXPECT_FALSE(neugebauer->IsIdentity());
    CDefaultProfile a(eProfileRGB), b(eProfileRGB);
    // The pixel formats differ, RGB against BGRA, and the transform still counts as an identity:
    // the term is about colour, not about the byte layout.
    CDefaultTransform device(&a, &b, 2, 3);
    EXPECT_TRUE(device.IsIdentity());
}

TEST(DefaultCms, BradfordAdaptationToXYZ) {
    CDefaultCMS cms(nullptr);
    CDefaultProfile rgb(eProfileRGB);
    std::unique_ptr<CColorProfile> xyz(cms.CreateXYZProfile());
    // Device RGB has a D65 white and the XYZ profile has a D50 white, so the transform has to
    // carry an adaptation matrix between the two. The matrix is stored row by row.
    std::unique_ptr<CDefaultTransform> t(
        static_cast<CDefaultTransform*>(cms.CreateTransform(&rgb, xyz.get(), 2, 6, 1, true, true)));
    ASSERT_TRUE(t);
    // The well-known Bradford matrix from D65 to D50.
    const double expected[9] = {1.0479, 0.0229, -0.0502, 0.0296, 0.9904, -0.0171, -0.0092, 0.0151, 0.7519};
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(t->GetAdaptation()[i], expected[i], 5e-4) << i;
    // White goes to the D50 white point (16 bits per channel, 65535 for 1).
    unsigned char white[3] = {255, 255, 255};
    uint16_t out[3];
    ASSERT_TRUE(t->Transform(white, out, 1));
    // The first row of the matrix applied to the D65 white 0.9505, 1, 1.089 gives 0.9960 + 0.0229
    // - 0.0547 = 0.9642, the X of D50.
    EXPECT_NEAR(out[0] / 65535.0, 0.9642, 2e-3);
    EXPECT_NEAR(out[1] / 65535.0, 1.0, 2e-3);
    EXPECT_NEAR(out[2] / 65535.0, 0.8251, 2e-3);
}

TEST(DefaultCms, ColorimetricAgreesWithLittleCms) {
    // Device RGB to Lab in both systems: they model the same sRGB colours.
    CDefaultCMS builtIn(nullptr);
    Clcms lcms(nullptr, nullptr);
    // Both Lab profiles get the same white point, so a difference in the results cannot come from
    // there.
    const double d50[3] = {0.9642, 1.0, 0.8249};
    CDefaultProfile rgb(eProfileRGB);
    std::unique_ptr<CColorProfile> lab1(builtIn.CreateLabProfile(d50)), lab2(lcms.CreateLabProfile(d50));
    std::unique_ptr<CColorTransform> t1(builtIn.CreateTransform(&rgb, lab1.get(), 2, 5, 1, false, true));
    // Each system works with its own profile objects, so the source here is the RGB profile of
    // lcms and not the rgb used above.
    std::unique_ptr<CColorTransform> t2(lcms.CreateTransform(lcms.GetRGBProfile(), lab2.get(), 2, 5, 1, false, true));
    ASSERT_TRUE(t1);
    ASSERT_TRUE(t2);
    // Six pixels: white, black, the three full primaries and one mixed colour. The results are
    // compared byte by byte with a tolerance of 3, since the two systems calculate and round in
    // their own ways.
    std::vector<unsigned char> in = {255, 255, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 90, 160, 210};
    std::vector<unsigned char> a = Convert(t1.get(), in, 6, 3), b = Convert(t2.get(), in, 6, 3);
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_NEAR(a[i], b[i], 3) << "value " << i;
}

TEST(DefaultCms, NeugebauerCMYK) {
    // Passing a table of primaries is what gives this system a CMYK profile with primaries. The
    // other tests pass null and get the plain device formulas.
    CDefaultCMS cms(GetBuiltInNeugebauerPrimaries());
    CColorProfile* cmyk = cms.GetCMYKProfile();
    ASSERT_TRUE(cmyk);
    EXPECT_TRUE(static_cast<CDefaultProfile*>(cmyk)->m_bHasPrimaries);
    CColorTransform* t = cms.GetCMYKToPackedRGBTransform();
    ASSERT_TRUE(t);
    EXPECT_EQ(cms.GetCMYKToPackedRGBTransform(), t); // cached
    // Each primary alone gives its table colour (within the single-precision rounding).
    std::vector<unsigned char> in = {0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 0, 255, 255, 255, 255, 255};
    std::vector<unsigned char> out = Convert(t, in, 5, 3);
    const int expected[15] = {255, 255, 255, 0, 174, 239, 236, 0, 140, 35, 31, 32, 0, 0, 0};
    for (int i = 0; i < 15; ++i)
        EXPECT_NEAR(out[i], expected[i], 1) << i;
    // Half cyan mixes paper and cyan equally.
    unsigned char half[4] = {128, 0, 0, 0}, rgb[3];
    ASSERT_TRUE(t->Transform(half, rgb, 1));
    // The cyan share is 128 / 255 = 0.502. Red falls from 255 towards 0 and reaches 127, green
    // goes from 255 towards 174 and reaches 214, and blue goes from 255 towards 239 and reaches
    // about 247, within the tolerance.
    EXPECT_NEAR(rgb[0], 127, 1);
    EXPECT_NEAR(rgb[1], 214, 1);
    EXPECT_NEAR(rgb[2], 246, 1);
}

TEST(DefaultCms, InvertMatrix) {
    // The matrix is not symmetric, so an inverse that came out transposed would fail the product
    // check below.
    const double m[9] = {2, 0, 1, 1, 3, 0, 0, 1, 4};
    double inv[9];
    ASSERT_TRUE(InvertMatrix3(m, inv));
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double s = 0;
            for (int k = 0; k < 3; ++k)
                s += m[3 * i + k] * inv[3 * k + j];
            EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-12);
        }
    // The second row is twice the first, so the determinant is 0 and there is no inverse.
    const double singular[9] = {1, 2, 3, 2, 4, 6, 0, 1, 1};
    const double nan[9] = {NAN, 0, 0, 0, 1, 0, 0, 0, 1};
    double untouched[9] = {7, 7, 7, 7, 7, 7, 7, 7, 7};
    // On failure the function returns false and must not write to the output. The sevens make a
    // stray write visible.
    EXPECT_FALSE(InvertMatrix3(singular, untouched));
    EXPECT_FALSE(InvertMatrix3(nan, untouched));
    EXPECT_EQ(untouched[0], 7);
    // A CalRGB profile whose matrix cannot be inverted keeps the inverse sRGB matrix.
    CDefaultCMS cms(nullptr);
    const double white[3] = {0.9505, 1.0, 1.089}, gamma[3] = {1, 1, 1};
    // The singular matrix does not make the creation fail. Only the inverse direction falls back,
    // while the forward matrix still holds the given values.
    std::unique_ptr<CDefaultProfile> p(static_cast<CDefaultProfile*>(cms.CreateCalRGBProfile(white, singular, gamma)));
    EXPECT_EQ(std::memcmp(p->m_aXYZToRGB, kXYZToSRGB, sizeof kXYZToSRGB), 0);
    // The PDF matrix gives the columns.
    EXPECT_EQ(p->m_aRGBToXYZ[1], 2.0);
    EXPECT_EQ(p->m_aRGBToXYZ[3], 2.0);
    // This entry tells the two layouts apart. The input has 0 at index 6 and 3 at index 2, so a
    // matrix copied without transposing would give 3. The two checks before it see 2 in either
    // layout.
    EXPECT_EQ(p->m_aRGBToXYZ[2], 0.0);
}

TEST(DefaultCms, HostileParametersGiveNoUndefinedValues) {
    CDefaultCMS cms(nullptr);
    const double zero[3] = {0, 0, 0}, nanWhite[3] = {NAN, NAN, NAN};
    CDefaultProfile rgb(eProfileRGB);
    // Converting a NaN to an integer type is undefined in C++, so one that comes from the white
    // point or the gamma must not reach the step that makes the output bytes.
    for (const double* white : {zero, nanWhite}) {
        std::unique_ptr<CColorProfile> gray(cms.CreateCalGrayProfile(white, NAN));
        std::unique_ptr<CColorProfile> lab(cms.CreateLabProfile(white));
        std::unique_ptr<CColorTransform> t1(cms.CreateTransform(gray.get(), &rgb, 1, 3, 1, true, true));
        std::unique_ptr<CColorTransform> t2(cms.CreateTransform(&rgb, lab.get(), 2, 5, 1, true, true));
        ASSERT_TRUE(t1 && t2);
        // The gray transform reads only the first input byte and writes four bytes of BGRA. The
        // Lab transform reads all three and writes three.
        unsigned char in[3] = {100, 200, 30}, out[4];
        EXPECT_TRUE(t1->Transform(in, out, 1));
        // The alpha byte is the last of the pixel and does not depend on the gamma, so its value
        // is known even for these parameters.
        EXPECT_EQ(out[3], 255);
        EXPECT_TRUE(t2->Transform(in, out, 1));
    }
}

TEST(CreateCms, PicksBySystemName) {
    // The path of this file serves as a system name below: a name that leads to a readable table
    // selects the built-in system with those primaries.
    CTempFile table("0.5, 0.5, 0.5\n0.1, 0.2, 0.3\n");
    struct {
        const char* name;
        bool lcms;
        int cmykKind; // 0 device, 1 Neugebauer (built-in system only)
    } cases[] = {
        {"lcms", true, 0},    {"LCMS", true, 0},  {"MsIcm", true, 0},       {nullptr, true, 0},
        {"", true, 0},        {"whatever", true, 0}, {"none", false, 0},    {"None", false, 0},
        {"neugebauer", false, 1}, {"NEUGEBAUER", false, 1}, {table.Path(), false, 1},
    };
    // Names match in any case. Null, empty and unknown names all lead to lcms, so a misspelt name
    // does not fail.
    for (const auto& c : cases) {
        std::unique_ptr<CCMS> cms(CreateCms(c.name, nullptr, nullptr));
        ASSERT_TRUE(cms);
        EXPECT_TRUE(cms->IsValid());
        EXPECT_EQ(dynamic_cast<Clcms*>(cms.get()) != nullptr, c.lcms) << (c.name ? c.name : "(null)");
        if (!c.lcms) {
            // The dynamic cast holds only for the built-in system, so the kind of CMYK profile is
            // checked there alone.
            auto* cmyk = dynamic_cast<CDefaultProfile*>(cms->GetCMYKProfile());
            ASSERT_TRUE(cmyk);
            EXPECT_EQ(cmyk->m_bHasPrimaries, c.cmykKind == 1) << c.name;
        }
    }
}

TEST(CreateCms, FallsBackWhenLittleCmsIsNotValid) {
    CTempFile notAProfile("this is not an ICC profile");
    for (const char* name : {"lcms", "foo", ""}) {
        // The file exists but cannot be parsed as a profile, so the lcms system is not valid and
        // the factory returns the built-in one. A missing file, tested below, does not have this
        // effect.
        std::unique_ptr<CCMS> cms(CreateCms(name, notAProfile.Path(), nullptr));
        auto* builtIn = dynamic_cast<CDefaultCMS*>(cms.get());
        ASSERT_TRUE(builtIn) << name;
        // The fallback gets no primaries. The built-in table would start with paper white instead
        // of 0.
        EXPECT_EQ(builtIn->GetPrimaries()[0], 0.0);
    }
    // A missing profile file is ignored: the built-in profile serves.
    std::unique_ptr<CCMS> cms(CreateCms("lcms", "/nonexistent/profile.icc", "/nonexistent/cmyk.icc"));
    auto* lcms = dynamic_cast<Clcms*>(cms.get());
    ASSERT_TRUE(lcms);
    // An empty path shows that the file was not taken into use, and the description below confirms
    // which profile replaced it.
    EXPECT_TRUE(lcms->GetRGBProfilePath().empty());
    EXPECT_STREQ(static_cast<ClcmsProfile*>(lcms->GetRGBProfile())->GetDescription(), "sRGB IEC61966-2.1");
}

TEST(CreateCms, NeugebauerTableFile) {
    // The third line has no commas: the table holds the two lines given, then built-in values.
    CTempFile file("0.5, 0.25, 0.125\n0.1, 0.2, 0.3\n0.7 0.8 0.9\n0.4, 0.4, 0.4\n");
    std::unique_ptr<CCMS> cms(CreateCms(file.Path(), nullptr, nullptr));
    auto* builtIn = dynamic_cast<CDefaultCMS*>(cms.get());
    ASSERT_TRUE(builtIn);
    const double* t = builtIn->GetPrimaries();
    EXPECT_EQ(t[0], 0.5);
    EXPECT_EQ(t[1], 0.25);
    EXPECT_EQ(t[2], 0.125);
    // The file is read in single precision, and 0.1f widened to double is not equal to 0.1. The
    // values 0.5, 0.25 and 0.125 are exact in both, so they need no cast.
    EXPECT_EQ(t[3], static_cast<double>(0.1f));
    EXPECT_EQ(t[5], static_cast<double>(0.3f));
    // Index 6 is the first value after two complete lines. The valid fourth line must not appear
    // either: reading stops at the bad line and does not skip over it.
    for (int i = 6; i < kNeugebauerTableSize; ++i)
        EXPECT_EQ(t[i], GetBuiltInNeugebauerPrimaries()[i]) << i;
    // A file is read as a table even under the name of a system, when it exists.
    char cwd[4096];
    // The working directory belongs to the whole process, so it is saved here and restored at the
    // end for the tests that follow.
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    ASSERT_EQ(chdir("/tmp"), 0);
    {
        FILE* f = fopen("none", "w");
        ASSERT_TRUE(f);
        fputs("0.9, 0.9, 0.9\n", f);
        fclose(f);
        // The name is relative, so the file is found only because /tmp is now the current
        // directory.
        std::unique_ptr<CCMS> named(CreateCms("none", nullptr, nullptr));
        auto* p = dynamic_cast<CDefaultCMS*>(named.get());
        ASSERT_TRUE(p);
        EXPECT_EQ(p->GetPrimaries()[0], static_cast<double>(0.9f));
        unlink("none");
    }
    ASSERT_EQ(chdir(cwd), 0);
    // The built-in table.
    EXPECT_EQ(GetBuiltInNeugebauerPrimaries()[3 * 4], static_cast<double>(35.0f / 255.0f));
}

TEST(Cms, BlackPointCompensationKeepsCachedTransformsPerSetting) {
    CDefaultCMS cms(nullptr);
    EXPECT_TRUE(cms.GetBlackPointCompensation());
    // These calls fill the cache under the default setting, so the change further down happens
    // with transforms already in place.
    ASSERT_TRUE(cms.GetCMYKToRGBTransform());
    ASSERT_TRUE(cms.GetRGBToCMYKTransform());
    ASSERT_TRUE(cms.GetBGRAToCMYKTransform());
    cms.SetBlackPointCompensation(true); // unchanged: nothing happens
    CColorTransform* before = cms.GetCMYKToRGBTransform();
    EXPECT_EQ(cms.GetCMYKToRGBTransform(), before);
    cms.SetBlackPointCompensation(false);
    EXPECT_FALSE(cms.GetBlackPointCompensation());
    // The new setting has its own transform; the one borrowed before stays usable.
    CColorTransform* after = cms.GetCMYKToRGBTransform();
    ASSERT_TRUE(after);
    EXPECT_NE(after, before);
    // The output starts as ones, so the 0 and 255 checked below must have been written. Full K
    // alone is black: colour channels 0, alpha 255.
    unsigned char cmyk[4] = {0, 0, 0, 255}, bgra[4] = {1, 1, 1, 1};
    ASSERT_TRUE(before->Transform(cmyk, bgra, 1));
    ASSERT_TRUE(after->Transform(cmyk, bgra, 1));
    EXPECT_EQ(bgra[3], 255);
    EXPECT_EQ(bgra[0], 0);
    cms.SetBlackPointCompensation(true);
    // Going back returns the very same pointer. Changing the setting therefore neither destroys
    // nor rebuilds transforms, and callers may keep the pointers they hold while the system lives.
    EXPECT_EQ(cms.GetCMYKToRGBTransform(), before);
}
