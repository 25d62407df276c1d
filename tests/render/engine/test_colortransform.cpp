// Colour transforms for rendering: the device formulas, tables of Indexed and Separation spaces,
// the DeviceN map and tint functions, transforms of the colour-management system, the cache and
// conversions without an implementation.
#include <gtest/gtest.h>

#include <memory>

#include "colour/lcms.h"
#include "engine_test_util.h"
#include "pdf/objects/values.h"
#include "streams/memorystream.h"

using namespace rentest;
using Bytes = std::vector<int>;

namespace {

// [/Indexed base hival lookup] with the lookup as a string object.
PDF::CObjectPtr Indexed(const char* base, int hival, const std::string& lookup) {
    PDF::CObjectPtr a = pdfa_test::ParseObject(std::string("[/Indexed ") + base + " " + std::to_string(hival) + "]");
    a->Add(PDF::CObjectPtr(new PDF::CStringObject(lookup.data(), static_cast<int>(lookup.size()))));
    return a;
}

Bytes Convert(REN::CColorTransform& t, std::vector<unsigned char> in, int count, int alpha = 255) {
    std::vector<unsigned char> out(size_t(count) * t.GetDestinationSize(), 0xAB);
    t.Convert(in.data(), out.data(), count, alpha);
    return Bytes(out.begin(), out.end());
}

TEST(ColorTransform, DeviceFormulas) {
    CSpaces s;
    struct {
        DOC::IColorSpace *from, *to;
        int s1, s2, code;
        std::vector<unsigned char> in;
        Bytes out;
    } cases[] = {
        // Gray 0 to CMYK: full black ink only.
        {s.Gray(), s.CMYK(), 1, 6, 0x14, {0}, {200, 200, 255, 255, 255, 0}},
        {s.Gray(), s.RGB(), 1, 5, 0x13, {77}, {200, 200, 77, 77, 77}},
        {s.Gray(), s.Gray(), 1, 3, 0x11, {9}, {200, 200, 9}},
        // RGB white to gray: (1023·255 + 512) >> 10.
        {s.RGB(), s.Gray(), 3, 3, 0x31, {255, 255, 255}, {200, 200, 255}},
        {s.RGB(), s.RGB(), 3, 5, 0x33, {1, 2, 3}, {200, 200, 1, 2, 3}},
        // CMYK samples are ink, surface pixels complemented.
        {s.CMYK(), s.CMYK(), 4, 6, 0x44, {0, 10, 20, 255}, {200, 200, 255, 245, 235, 0}},
        {s.CMYK(), s.Gray(), 4, 3, 0x41, {0, 0, 0, 255}, {200, 200, 0}},
        {s.CMYK(), s.Gray(), 6, 3, 0x41, {7, 8, 255, 255, 255, 128}, {7, 8, 128}},
        {s.RGB(), s.RGB(), 5, 5, 0, {1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}},
    };
    for (auto& c : cases) {
        REN::CColorTransform t(c.from, c.to, c.s1, c.s2, false);
        EXPECT_EQ(t.GetCode(), c.code);
        EXPECT_EQ(Convert(t, c.in, 1, 200), c.out) << std::hex << c.code;
    }
    // RGB to CMYK and back go through the CMS's default transforms.
    REN::CColorTransform toCmyk(s.RGB(), s.CMYK(), 3, 6, false);
    EXPECT_EQ(toCmyk.GetCode(), 0x34);
    const Bytes black = Convert(toCmyk, {0, 0, 0}, 1);
    EXPECT_LT(black[5], 60); // much black ink: little left of 255
    REN::CColorTransform toRgb(s.CMYK(), s.RGB(), 6, 5, false);
    EXPECT_EQ(toRgb.GetCode(), 0x43);
    const Bytes white = Convert(toRgb, {255, 255, 255, 255, 255, 255}, 1);
    EXPECT_GT(white[2], 240); // no ink is white
}

TEST(ColorTransform, TablesOfIndexedAndSeparationSpaces) {
    CSpaces s;
    DOC::IColorSpace* indexed = s.doc.Make(Indexed("/DeviceRGB", 2, std::string("\xFF\0\0\0\xFF\0\0\0\xFF", 9)));
    ASSERT_NE(indexed, nullptr);
    REN::CColorTransform t(indexed, s.RGB(), 1, 5, false);
    EXPECT_EQ(t.GetCode(), 0xA3);
    EXPECT_EQ(Convert(t, {1, 2}, 2), (Bytes{255, 255, 0, 255, 0, 255, 255, 0, 0, 255}));
    // The index of a colour value is not scaled through 0..1.
    std::vector<unsigned char> px(5);
    const double two = 2;
    t.ConvertColor(&two, px.data());
    EXPECT_EQ(Bytes(px.begin(), px.end()), (Bytes{255, 255, 0, 0, 255}));

    DOC::IColorSpace* sep =
        s.doc.Make("[/Separation /Spot /DeviceGray << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>]");
    REN::CColorTransform g(sep, s.Gray(), 1, 3, false);
    EXPECT_EQ(g.GetCode(), 0xA1);
    EXPECT_EQ(Convert(g, {0, 255}, 2), (Bytes{255, 255, 255, 255, 255, 0}));
    // With the flag the tint goes through a nested transform instead of a table.
    REN::CColorTransform flagged(sep, s.Gray(), 1, 3, true);
    EXPECT_EQ(flagged.GetCode(), 0xEE);
    ASSERT_NE(flagged.GetNested(), nullptr);
    EXPECT_EQ(Convert(flagged, {0, 255}, 2), (Bytes{255, 255, 255, 255, 255, 0}));
}

TEST(ColorTransform, DeviceNThroughMapAndTintFunctions) {
    CSpaces s;
    const char* kTint = "<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1] >> stream { 0 0 } endstream";
    DOC::IColorSpace* mk = s.doc.Make(std::string("[/DeviceN [/Magenta /Black] /DeviceCMYK ") + kTint + "]");
    ASSERT_NE(mk, nullptr);
    REN::CColorTransform t(mk, s.CMYK(), 2, 6, false);
    EXPECT_EQ(t.GetCode(), 0xEE);
    auto* map = dynamic_cast<REN::CMapFunction*>(t.GetFunction());
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->GetIndex(0), -1);
    EXPECT_EQ(map->GetIndex(1), 0);
    EXPECT_EQ(map->GetIndex(2), -1);
    EXPECT_EQ(map->GetIndex(3), 1);
    // C = 0, M = input 0, Y = 0, K = input 1, stored complemented.
    EXPECT_EQ(Convert(t, {100, 200}, 1), (Bytes{255, 255, 255, 155, 255, 55}));
    double in[2] = {0.25, 0.5}, out[4];
    map->Evaluate(in, out);
    EXPECT_EQ(out[1], 0.25);
    EXPECT_EQ(out[3], 0.5);
    EXPECT_EQ(out[0], 0);

    // "Spot" is no process colorant: the tint function, evaluated once per distinct colour.
    DOC::IColorSpace* spot =
        s.doc.Make("[/DeviceN [/Spot] /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 1 0 0] /N 1 >>]");
    REN::CColorTransform tint(spot, s.CMYK(), 1, 6, false);
    auto* f = dynamic_cast<REN::CTintFunction*>(tint.GetFunction());
    ASSERT_NE(f, nullptr);
    std::vector<unsigned char> samples;
    for (int i = 0; i < 1000; ++i)
        samples.push_back(static_cast<unsigned char>(i % 3 == 0 ? 0 : i % 3 == 1 ? 255 : 128));
    const Bytes pixels = Convert(tint, samples, 1000);
    EXPECT_EQ(f->GetConversionCount(), 3);
    EXPECT_EQ(Bytes(pixels.begin() + 6, pixels.begin() + 12), (Bytes{255, 255, 255, 0, 255, 255}));
    EXPECT_EQ(Bytes(pixels.begin(), pixels.begin() + 6), (Bytes{255, 255, 255, 255, 255, 255}));
    // A repeated colorant gives up the mapping as well.
    DOC::IColorSpace* twice = s.doc.Make(std::string("[/DeviceN [/Black /Black] /DeviceCMYK ") + kTint + "]");
    REN::CColorTransform t2(twice, s.CMYK(), 2, 6, false);
    EXPECT_NE(dynamic_cast<REN::CTintFunction*>(t2.GetFunction()), nullptr);
}

TEST(ColorTransform, ProfilesThroughTheCMS) {
    CSpaces s;
    // A CalRGB space has a profile of its own: the transform is the CMS's.
    DOC::IColorSpace* cal = s.doc.Make("[/CalRGB << /WhitePoint [0.9505 1 1.089] /Gamma [1.8 1.8 1.8] >>]");
    ASSERT_NE(cal, nullptr);
    REN::CColorTransform t(cal, s.RGB(), 3, 5, false);
    ASSERT_EQ(t.GetCode(), 0xFF);
    DOC::CColorSpace* from = REN::AsColorSpace(cal);
    DOC::CColorSpace* to = REN::AsColorSpace(s.RGB());
    DOC::CCMS* cms = from->GetCMS();
    std::unique_ptr<DOC::CColorTransform> direct(cms->CreateTransform(from->GetProfile(), to->GetProfile(), 2, 2, 1,
                                                                      cms->GetBlackPointCompensation(), true));
    ASSERT_TRUE(direct);
    const std::vector<unsigned char> in = {10, 100, 200, 255, 0, 128};
    unsigned char expected[6];
    ASSERT_TRUE(direct->Transform(in.data(), expected, 2));
    EXPECT_EQ(Convert(t, in, 2, 77), (Bytes{77, 77, expected[0], expected[1], expected[2], 77, 77, expected[3],
                                            expected[4], expected[5]}));
    // To a CMYK surface the CMS output is complemented.
    REN::CColorTransform c(cal, s.CMYK(), 3, 6, false);
    ASSERT_EQ(c.GetCode(), 0xFF);
    EXPECT_EQ(Convert(c, {255, 255, 255}, 1)[2], 255);
}

std::string ProfileBytes(DOC::CColorProfile* pProfile) {
    std::unique_ptr<DOC::CColorProfile> p(pProfile);
    BSE::CObjectPtr<BSE::CMemoryStream> s = new BSE::CMemoryStream(0, 8192);
    EXPECT_TRUE(p->Write(s.Get()));
    s->Reset();
    std::vector<unsigned char> data;
    s->ReadToBuffer(data);
    return std::string(data.begin(), data.end());
}

PDF::CObjectPtr Icc(int n, const std::string& data) {
    PDF::CObjectPtr a = pdfa_test::ParseObject("[/ICCBased]");
    a->Add(pdfa_test::MakeStream("<< /N " + std::to_string(n) + " >>", data));
    return a;
}

TEST(ColorTransform, ICCBasedPairs) {
    CSpaces s;
    // The CMS's own RGB profile embedded counts as DeviceRGB: the device formulas apply.
    DOC::IColorSpace* srgb = s.doc.Make(Icc(3, ProfileBytes(DOC::Clcms::CreateBuiltInRGBProfile())));
    ASSERT_NE(srgb, nullptr);
    REN::CColorTransform device(srgb, s.Gray(), 3, 3, false);
    EXPECT_EQ(device.GetCode(), 0x31);
    // A gray profile of gamma 1.0 is not the default: the CMS transforms, byte for byte.
    DOC::CCMS* cms = REN::AsColorSpace(s.Gray())->GetCMS();
    const double wp[3] = {0.9505, 1, 1.089};
    DOC::IColorSpace* linear = s.doc.Make(Icc(1, ProfileBytes(cms->CreateCalGrayProfile(wp, 1.0))));
    ASSERT_NE(linear, nullptr);
    REN::CColorTransform t(linear, s.RGB(), 1, 5, false);
    ASSERT_EQ(t.GetCode(), 0xFF);
    std::unique_ptr<DOC::CColorTransform> direct(cms->CreateTransform(REN::AsColorSpace(linear)->GetProfile(),
                                                                      REN::AsColorSpace(s.RGB())->GetProfile(), 1, 2, 1,
                                                                      cms->GetBlackPointCompensation(), true));
    ASSERT_TRUE(direct);
    const std::vector<unsigned char> in = {0, 60, 128, 255};
    unsigned char expected[12];
    ASSERT_TRUE(direct->Transform(in.data(), expected, 4));
    const Bytes out = Convert(t, in, 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Bytes(out.begin() + 5 * i + 2, out.begin() + 5 * i + 5),
                  (Bytes{expected[3 * i], expected[3 * i + 1], expected[3 * i + 2]}))
            << i;
    EXPECT_GT(out[5 + 2], 120); // linear 60/255 is brighter than sRGB 60
}

TEST(ColorTransform, CacheSharesAndHoldsItsSpaces) {
    CSpaces s;
    DOC::IColorSpace* indexed = s.doc.Make(Indexed("/DeviceGray", 1, std::string("\0\xFF", 2)));
    const int before = indexed->GetRefCount();
    {
        REN::CColorTransformCache cache;
        REN::CColorTransform* a = cache.Get(indexed, s.RGB(), 1, 5, false);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(cache.Get(indexed, s.RGB(), 1, 5, false), a);
        EXPECT_NE(cache.Get(indexed, s.RGB(), 1, 5, true), a);
        EXPECT_NE(cache.Get(indexed, s.Gray(), 1, 3, false), a);
        EXPECT_EQ(cache.GetCount(), 3);
        // The cache keeps the spaces alive, so a key's addresses cannot be taken over by others.
        EXPECT_EQ(indexed->GetRefCount(), before + 3);
        EXPECT_EQ(REN::CColorTransformCache::Get(nullptr, indexed, s.RGB(), 1, 5, false), nullptr);
        EXPECT_EQ(cache.Get(nullptr, s.RGB(), 1, 5, false), nullptr);
    }
    EXPECT_EQ(indexed->GetRefCount(), before);
}

TEST(ColorTransform, NoImplementationGivesTransparentPixels) {
    CSpaces s;
    REN::CColorTransformCache cache;
    DOC::IColorSpace* pattern = s.doc.GetStandardColorSpace(9);
    DOC::IColorSpace* lab = s.doc.GetStandardColorSpace(5);
    // A pattern space converts nothing, nor does a destination of the wrong pixel size; the
    // buffer (filled with a marker) must come out transparent, not stale.
    for (auto [from, to, s1, s2] : {std::tuple{pattern, s.RGB(), 1, 5}, std::tuple{s.RGB(), s.RGB(), 3, 7},
                                    std::tuple{s.Gray(), lab, 1, 6}}) {
        REN::CColorTransform t(from, to, s1, s2, false);
        EXPECT_FALSE(t.IsValid());
        const Bytes out = Convert(t, {1, 2, 3, 4, 5, 6}, 2);
        EXPECT_EQ(out, Bytes(out.size(), 0));
    }
}

} // namespace
