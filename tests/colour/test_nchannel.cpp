// NChannel: colorant spaces from the Colorants dictionary and from the process colorant
// builder, the process family with the ICCBased look-through, CMYK and XYZ mixing, the process
// components, and hostile arrays.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/trace.h"
#include "colour/devicen.h"
#include "colour/nchannel.h"
#include "colour/separation.h"
#include "colourspace_test_util.h"
#include "../pdf/objects/reader_test_util.h"
#include "pdf/objects/indirect.h"
#include "pdf/objects/pdffile.h"
#include "../base/trace_capture.h"

using pdfa_test::CColorTestDocument;
using pdfa_test::ParseObject;
using PDF::CObjectPtr;

namespace {

// A file that creates objects; it outlives the colour spaces of the document.
struct SCreatingFile {
    PDF::CFileImpl m_creator;
};

// A document whose file can create indirect objects.
class CNChannelDocument : private SCreatingFile, public CColorTestDocument {
public:
    PDF::CFile* GetFile() override { return &m_creator; }
};

// A document over a small PDF file opened read-only.
class COpenedFileDocument : private SCreatingFile, public CColorTestDocument {
public:
    COpenedFileDocument() {
        m_pData = readertest::MemoryOf(readertest::MakePdf({"<< /Type /Catalog >>", "42"}));
        m_bOpened = m_creator.Open(m_pData.Get());
    }
    PDF::CFile* GetFile() override { return &m_creator; }
    bool m_bOpened = false;

private:
    BSE::CObjectPtr<BSE::CMemoryStream> m_pData;
};

// An indirect object held in memory (no file) with the given value.
CObjectPtr Ref(int nNumber, const CObjectPtr& pValue) {
    CObjectPtr p = new PDF::CIndirectObject(nNumber, 0, nullptr, -1, 3);
    p->SetValueObject(pValue);
    return p;
}

// A Separation over DeviceCMYK that lays down the given CMYK colour at tint 1.
std::string CMYKSep(const char* name, const char* c1) {
    return std::string("[/Separation /") + name + " /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [" +
           c1 + "] /N 1 >>]";
}

const char* kTint = "<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1] >> stream { 0 0 } endstream";

PDF::CNChannelColorSpace* AsNChannel(PDF::CColorSpace* p) { return dynamic_cast<PDF::CNChannelColorSpace*>(p); }

std::vector<double> Numbers(const CObjectPtr& pArray) {
    std::vector<double> v;
    for (int i = 0; pArray && i < pArray->GetSize(); ++i)
        v.push_back(pArray[i]->GetRealValue());
    return v;
}

// The tint transform object of a Separation made by the process colorant builder.
CObjectPtr BuiltFunction(PDF::CColorSpace* pSeparation) {
    return pSeparation && pSeparation->GetObject() ? (*pSeparation->GetObject())[3] : CObjectPtr();
}

TEST(NChannel, ProcessColorantAndColorantsEntry) {
    CNChannelDocument doc;
    CObjectPtr s1 = Ref(1001, ParseObject("[/Separation /Spot1 /DeviceRGB << /FunctionType 2 /Domain [0 1] /C0 [1 1 1] "
                                          "/C1 [0 1 0] /N 1 >>]"));
    CObjectPtr array = ParseObject(std::string("[/DeviceN [/Cyan /Spot1] /DeviceCMYK ") + kTint +
                                   " << /Subtype /NChannel /Process << /ColorSpace /DeviceCMYK /Components [/Cyan "
                                   "/Magenta /Yellow /Black] >> /Colorants << >> >>]");
    array[4]["Colorants"]->AddEntry("Spot1", s1);
    PDF::CNChannelColorSpace* p = AsNChannel(doc.Make(array));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetFamily(), DOC::eFamilyDeviceN);
    EXPECT_STREQ(p->GetName(), "DeviceN");
    EXPECT_EQ(p->GetComponentCount(), 2);
    EXPECT_STREQ(p->GetColorantName(1), "Spot1");
    EXPECT_EQ(p->GetComponentName(2), nullptr);
    EXPECT_EQ(p->GetAlternate(), doc.GetStandardColorSpace(DOC::eFamilyDeviceCMYK));
    EXPECT_EQ(p->GetBase(), nullptr);
    EXPECT_EQ(p->GetProcessColorSpace(), PDF::CColorSpace::AsInterface(doc.GetStandardColorSpace(2)));
    EXPECT_EQ(p->GetTintTransform(), nullptr);

    // Colorant 0: a Separation over DeviceCMYK with a new indirect Type 2 function of the file.
    auto* cyan = dynamic_cast<PDF::CSeparationColorSpace*>(p->GetColorantSpace(0));
    ASSERT_NE(cyan, nullptr);
    EXPECT_STREQ(cyan->GetColorant().GetString(), "Cyan");
    EXPECT_EQ(cyan->GetAlternate(), doc.GetStandardColorSpace(2));
    CObjectPtr function = BuiltFunction(cyan);
    ASSERT_TRUE(function && function->IsIndirect());
    EXPECT_EQ(function->GetFile(), doc.GetFile());
    EXPECT_EQ(function->GetFlags(), 3);
    EXPECT_TRUE(PDF::IsName(function["Type"].Get(), "Function"));
    EXPECT_EQ(function["FunctionType"]->GetIntegerValue(), 2);
    EXPECT_EQ(Numbers(function["Domain"]), (std::vector<double>{0, 1}));
    EXPECT_EQ(Numbers(function["C0"]), (std::vector<double>{0, 0, 0, 0}));
    EXPECT_EQ(Numbers(function["C1"]), (std::vector<double>{1, 0, 0, 0}));
    EXPECT_EQ(function["N"]->GetIntegerValue(), 1);
    EXPECT_TRUE(function["N"]->IsInteger());
    const double half = 0.5;
    double cmyk[4];
    ASSERT_TRUE(cyan->ToCMYK(&half, cmyk));
    EXPECT_NEAR(cmyk[0], 0.5, 1e-9);
    EXPECT_EQ(cmyk[1] + cmyk[2] + cmyk[3], 0);

    // Colorant 1: the space of the Colorants entry, shared with the factory's.
    EXPECT_EQ(p->GetColorantSpace(1), PDF::CreateColorSpace(&doc, s1.Get()));
    EXPECT_FALSE(p->IsCMYKMixing());

    // The spot colorants: the Separation of the Colorants dictionary.
    BSE::CObjectPtr<PDF::CSpotColorantExtractor> walk = p->GetSpotColorants();
    BSE::CObjectPtr<DOC::ISeparationColorSpace> first = walk->GetNext();
    EXPECT_EQ(dynamic_cast<PDF::CColorSpace*>(first.Get()), p->GetColorantSpace(1));
    EXPECT_FALSE(walk->GetNext().Get());

    // The process components, read from the array.
    const char* expected[] = {"Cyan", "Magenta", "Yellow", "Black", nullptr};
    for (int i = 0; i < 5; ++i)
        EXPECT_STREQ(p->GetProcessComponentName(i), expected[i]) << i;
    EXPECT_EQ(p->GetProcessComponentName(-1), nullptr);
}

TEST(NChannel, ProcessColorantInAnOpenedFile) {
    COpenedFileDocument doc;
    ASSERT_TRUE(doc.m_bOpened);
    PDF::CNChannelColorSpace* p = AsNChannel(
        doc.Make(std::string("[/DeviceN [/Yellow /Cyan] /DeviceCMYK ") + kTint + " << /Subtype /NChannel >>]"));
    ASSERT_NE(p, nullptr);
    // The file has objects 1 and 2: the new functions are 3 and 4, one per process colorant.
    CObjectPtr yellow = BuiltFunction(p->GetColorantSpace(0)), cyan = BuiltFunction(p->GetColorantSpace(1));
    ASSERT_TRUE(yellow && cyan);
    EXPECT_EQ(yellow->GetObjNumber(), 3);
    EXPECT_EQ(cyan->GetObjNumber(), 4);
    EXPECT_EQ(Numbers(yellow["C1"]), (std::vector<double>{0, 0, 1, 0}));
    const double tints[2] = {1, 0.5};
    double cmyk[4];
    ASSERT_TRUE(p->ToCMYK(tints, cmyk));
    EXPECT_NEAR(cmyk[0], 0.5, 1e-9);
    EXPECT_NEAR(cmyk[2], 1, 1e-9);
}

TEST(NChannel, ProcessColorantsByFamily) {
    // Over a CMYK process family the four process names are process colorants without
    // Components; other names need Components (k is the index there), or get no space.
    struct SCase {
        const char* names;
        const char* alternate;
        const char* process;
        int colorant;
        std::vector<double> c0, c1; // empty: no colorant space
    } cases[] = {
        {"[/Black]", "/DeviceCMYK", "", 0, {0, 0, 0, 0}, {0, 0, 0, 1}},
        {"[/Magenta]", "/DeviceRGB", "/Process << /ColorSpace /DeviceCMYK >>", 0, {0, 0, 0, 0}, {0, 1, 0, 0}},
        {"[/Red]", "/DeviceRGB", "/Process << /ColorSpace /DeviceRGB >>", 0, {}, {}},
        {"[/Green /Red]", "/DeviceRGB", "/Process << /ColorSpace /DeviceRGB /Components [/Red /Green /Blue] >>", 0,
         {1, 1, 1}, {0, 1, 0}},
        {"[/Green /Red]", "/DeviceRGB", "/Process << /ColorSpace /DeviceRGB /Components [/Red /Green /Blue] >>", 1,
         {1, 1, 1}, {1, 0, 0}},
        // Cyan over an RGB family is no process colorant unless Components names it.
        {"[/Cyan]", "/DeviceCMYK", "/Process << /ColorSpace /DeviceRGB >>", 0, {}, {}},
        // The first matching name counts; elements that are no names are skipped.
        {"[/G]", "/DeviceGray", "/Process << /ColorSpace /DeviceRGB /Components [1 /X /G /G] >>", 0, {1, 1, 1},
         {0, 0, 1}},
        // Without a process colour space the alternate's object is used.
        {"[/G]", "/DeviceGray", "/Process << /Components [/G] >>", 0, {1}, {1}},
        // Components that is no array.
        {"[/G]", "/DeviceRGB", "/Process << /ColorSpace /DeviceRGB /Components /G >>", 0, {}, {}},
    };
    for (const auto& c : cases) {
        CNChannelDocument doc;
        PDF::CNChannelColorSpace* p = AsNChannel(doc.Make(std::string("[/DeviceN ") + c.names + " " + c.alternate +
                                                          " " + kTint + " << /Subtype /NChannel " + c.process + " >>]"));
        ASSERT_NE(p, nullptr) << c.names << c.process;
        PDF::CColorSpace* s = p->GetColorantSpace(c.colorant);
        if (c.c1.empty()) {
            EXPECT_EQ(s, nullptr) << c.names << c.process;
            continue;
        }
        ASSERT_NE(s, nullptr) << c.names << c.process;
        EXPECT_EQ(s->GetFamily(), DOC::eFamilySeparation);
        EXPECT_STREQ(s->GetComponentName(0), p->GetComponentName(c.colorant));
        CObjectPtr function = BuiltFunction(s);
        EXPECT_EQ(Numbers(function["C0"]), c.c0) << c.names << c.process;
        EXPECT_EQ(Numbers(function["C1"]), c.c1) << c.names << c.process;
    }
}

TEST(NChannel, ColorantWithoutSpaceContributesNothing) {
    CNChannelDocument doc;
    PDF::CNChannelColorSpace* p =
        AsNChannel(doc.Make(std::string("[/DeviceN [/Red /Spot] /DeviceRGB ") + kTint +
                            " << /Subtype /NChannel /Process << /ColorSpace /DeviceRGB >> /Colorants << /Spot " +
                            CMYKSep("Spot", "0 1 0 0") + " >> >>]"));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetColorantSpace(0), nullptr);
    ASSERT_NE(p->GetColorantSpace(1), nullptr);
    const double tints[2] = {1, 0.5};
    double cmyk[4];
    ASSERT_TRUE(p->ToCMYK(tints, cmyk));
    EXPECT_NEAR(cmyk[0], 0, 1e-9);
    EXPECT_NEAR(cmyk[1], 0.5, 1e-9);
    const unsigned char src[2] = {255, 128};
    unsigned char out[4];
    ASSERT_TRUE(p->ConvertToCMYK(src, out, 1));
    EXPECT_EQ(std::vector<unsigned char>(out, out + 4), (std::vector<unsigned char>{0, 128, 0, 0}));
}

TEST(NChannel, CMYKCombination) {
    CNChannelDocument doc;
    PDF::CNChannelColorSpace* p =
        AsNChannel(doc.Make(std::string("[/DeviceN [/A /B /C] /DeviceCMYK ") + kTint +
                            " << /Subtype /NChannel /Colorants << /A " + CMYKSep("A", "1 0 0 0") + " /B " +
                            CMYKSep("B", "1 0 0 0") + " /C " + CMYKSep("C", "0 0 1 1") + " >> >>]"));
    ASSERT_NE(p, nullptr);
    // Colour values: each component multiplies what remains uncovered.
    struct {
        double tints[3];
        double cmyk[4];
    } values[] = {
        {{0.5, 0.5, 0}, {0.75, 0, 0, 0}},
        {{0, 0, 0}, {0, 0, 0, 0}},
        {{1, 0.5, 0.5}, {1, 0, 0.5, 0.5}},
        {{0.25, 0, 1}, {0.25, 0, 1, 1}},
    };
    for (const auto& v : values) {
        double cmyk[4];
        ASSERT_TRUE(p->ToCMYK(v.tints, cmyk));
        for (int q = 0; q < 4; ++q)
            EXPECT_NEAR(cmyk[q], v.cmyk[q], 1e-9) << v.tints[0] << " " << v.tints[1] << " " << q;
    }
    // Samples: remaining = remaining x (255 - b) / 255, truncated.
    struct {
        unsigned char tints[3];
        unsigned char cmyk[4];
    } samples[] = {
        {{128, 128, 0}, {192, 0, 0, 0}},
        {{0, 128, 0}, {128, 0, 0, 0}},
        {{255, 0, 255}, {255, 0, 255, 255}},
        {{0, 0, 0}, {0, 0, 0, 0}},
        {{128, 0, 128}, {128, 0, 128, 128}},
    };
    std::vector<unsigned char> src, expected;
    for (const auto& s : samples) {
        src.insert(src.end(), s.tints, s.tints + 3);
        expected.insert(expected.end(), s.cmyk, s.cmyk + 4);
    }
    // Many pixels, so that the combination runs over several blocks.
    const size_t nRepeat = 300;
    std::vector<unsigned char> manySrc, manyExpected;
    for (size_t i = 0; i < nRepeat; ++i) {
        manySrc.insert(manySrc.end(), src.begin(), src.end());
        manyExpected.insert(manyExpected.end(), expected.begin(), expected.end());
    }
    const size_t nPixels = manySrc.size() / 3;
    std::vector<unsigned char> out(nPixels * 4, 7);
    ASSERT_TRUE(p->ConvertToCMYK(manySrc.data(), out.data(), nPixels));
    EXPECT_EQ(out, manyExpected);

    // RGB and gray go through the document's DeviceCMYK.
    PDF::CColorSpace* cmykSpace = doc.GetStandardColorSpace(2);
    std::vector<unsigned char> rgb(nPixels * 3), rgbExpected(nPixels * 3), gray(nPixels), grayExpected(nPixels);
    ASSERT_TRUE(p->ConvertToRGB(manySrc.data(), rgb.data(), nPixels, DOC::ePixelRGB));
    ASSERT_TRUE(cmykSpace->ConvertToRGB(manyExpected.data(), rgbExpected.data(), nPixels, DOC::ePixelRGB));
    EXPECT_EQ(rgb, rgbExpected);
    ASSERT_TRUE(p->ConvertToGray(manySrc.data(), gray.data(), nPixels));
    ASSERT_TRUE(cmykSpace->ConvertToGray(manyExpected.data(), grayExpected.data(), nPixels));
    EXPECT_EQ(gray, grayExpected);
    double rgbValue[3], rgbOfCMYK[3], grayValue, grayOfCMYK;
    const double cyan[4] = {0.75, 0, 0, 0};
    ASSERT_TRUE(p->ToRGB(values[0].tints, rgbValue));
    ASSERT_TRUE(cmykSpace->ToRGB(cyan, rgbOfCMYK));
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(rgbValue[i], rgbOfCMYK[i], 1e-9);
    ASSERT_TRUE(p->ToGray(values[0].tints, &grayValue));
    ASSERT_TRUE(cmykSpace->ToGray(cyan, &grayOfCMYK));
    EXPECT_NEAR(grayValue, grayOfCMYK, 1e-9);
    EXPECT_FALSE(p->ConvertToRGB(manySrc.data(), rgb.data(), nPixels, 9));
}

TEST(NChannel, CMYKMixingInBaseSamples) {
    CNChannelDocument doc;
    // Every colorant space is a CMYK space: colours mix in CMYK bytes; zero tints are skipped.
    PDF::CNChannelColorSpace* p =
        AsNChannel(doc.Make(std::string("[/DeviceN [/X /Y /Z] /DeviceCMYK ") + kTint +
                            " << /Subtype /NChannel /Colorants << /X /DeviceCMYK /Y [/ICCBased << /N 4 >> stream "
                            "endstream] >> >>]"));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetColorantSpace(2), nullptr);
    ASSERT_NE(p->GetColorantSpace(1), nullptr);
    EXPECT_EQ(p->GetColorantSpace(1)->GetFamily(), DOC::eFamilyICCBased);
    EXPECT_TRUE(p->IsCMYKMixing());
    // A colorant of four components reads the tint as C (the rest 0).
    const unsigned char src[6] = {128, 0, 9, 0, 0, 0};
    unsigned char out[8] = {};
    ASSERT_TRUE(p->ToBaseSamples(src, out, 2));
    EXPECT_EQ(std::vector<unsigned char>(out, out + 8), (std::vector<unsigned char>{128, 0, 0, 0, 0, 0, 0, 0}));
    ASSERT_TRUE(p->ConvertToCMYK(src, out, 2));
    EXPECT_EQ(out[0], 128);

    // No colorant has a space: mixing is on and nothing is laid down.
    PDF::CNChannelColorSpace* q =
        AsNChannel(doc.Make(std::string("[/DeviceN [/P] /DeviceCMYK ") + kTint + " << /Subtype /NChannel >>]"));
    ASSERT_NE(q, nullptr);
    EXPECT_TRUE(q->IsCMYKMixing());
    ASSERT_TRUE(q->ToBaseSamples(src, out, 2));
    EXPECT_EQ(std::vector<unsigned char>(out, out + 8), std::vector<unsigned char>(8, 0));
}

TEST(NChannel, XYZMixingInBaseSamples) {
    CNChannelDocument doc;
    PDF::CNChannelColorSpace* p = AsNChannel(
        doc.Make(std::string("[/DeviceN [/Cyan /Magenta] /DeviceCMYK ") + kTint + " << /Subtype /NChannel >>]"));
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(p->IsCMYKMixing());
    // Many pixels of four kinds (over several blocks): none, cyan, magenta at a half, both.
    const unsigned char kinds[8] = {0, 0, 255, 0, 0, 128, 255, 255};
    std::vector<unsigned char> src;
    for (int i = 0; i < 200; ++i)
        src.insert(src.end(), kinds, kinds + 8);
    const size_t nPixels = src.size() / 2;
    std::vector<unsigned char> out(nPixels * 4);
    ASSERT_TRUE(p->ToBaseSamples(src.data(), out.data(), nPixels));

    // The same by hand: each colorant's XYZ (zero tints skipped), multiplied in 1.15 fixed
    // point from 1.0, then XYZ to the alternate's CMYK.
    DOC::CCMS* cms = doc.GetCMS(false);
    std::unique_ptr<DOC::CColorTransform> toCMYK(cms->CreateTransform(
        cms->GetXYZProfile(), p->GetAlternate()->GetProfile(), DOC::ePixelXYZ, DOC::ePixelProfile,
        DOC::eIntentRelative, cms->GetBlackPointCompensation(), true));
    ASSERT_TRUE(toCMYK);
    for (int kind = 0; kind < 4; ++kind) {
        uint32_t xyz[3] = {0x8000, 0x8000, 0x8000};
        for (int j = 0; j < 2; ++j) {
            const unsigned char tint = kinds[2 * kind + j];
            uint16_t c[3];
            if (tint == 0)
                continue;
            ASSERT_TRUE(p->GetColorantSpace(j)->ConvertToXYZ(&tint, reinterpret_cast<unsigned char*>(c), 1));
            for (int q = 0; q < 3; ++q)
                xyz[q] = std::min<uint32_t>((xyz[q] * c[q]) >> 15, 0xFFFF);
        }
        const uint16_t mixed[3] = {uint16_t(xyz[0]), uint16_t(xyz[1]), uint16_t(xyz[2])};
        unsigned char expected[4];
        ASSERT_TRUE(toCMYK->Transform(mixed, expected, 1));
        for (size_t pixel = kind; pixel < nPixels; pixel += 4)
            ASSERT_EQ(std::vector<unsigned char>(&out[pixel * 4], &out[pixel * 4 + 4]),
                      std::vector<unsigned char>(expected, expected + 4))
                << kind << " " << pixel;
    }
    // Cyan comes out mostly cyan.
    EXPECT_GT(out[4], 150);
    EXPECT_LT(out[5], 100);

    // An RGB alternate receives RGB samples.
    PDF::CNChannelColorSpace* rgb = AsNChannel(
        doc.Make(std::string("[/DeviceN [/Cyan] /DeviceRGB ") + kTint +
                 " << /Subtype /NChannel /Process << /ColorSpace /DeviceCMYK >> >>]"));
    ASSERT_NE(rgb, nullptr);
    const unsigned char full = 255;
    unsigned char px[3];
    ASSERT_TRUE(rgb->ToBaseSamples(&full, px, 1));
    EXPECT_LT(px[0], 120);
    EXPECT_GT(px[1], 100);
    EXPECT_GT(px[2], 150);

    // An alternate without profile (a Separation) gets no XYZ transform.
    PDF::CNChannelColorSpace* sep = AsNChannel(doc.Make(std::string("[/DeviceN [/Cyan] ") + CMYKSep("S", "1 0 0 0") +
                                                        " " + kTint + " << /Subtype /NChannel /Process << /ColorSpace "
                                                        "/DeviceCMYK >> >>]"));
    ASSERT_NE(sep, nullptr);
    EXPECT_FALSE(sep->IsCMYKMixing());
    EXPECT_FALSE(sep->ToBaseSamples(&full, px, 1));
}

TEST(NChannel, ICCBasedLookThrough) {
    CNChannelDocument doc;
    // An ICCBased alternate of four components is looked through to DeviceCMYK: Cyan is a process
    // colorant built over the ICCBased array.
    PDF::CNChannelColorSpace* p = AsNChannel(doc.Make(std::string("[/DeviceN [/Cyan] [/ICCBased << /N 4 >> stream "
                                                                  "endstream] ") +
                                                      kTint + " << /Subtype /NChannel >>]"));
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->GetAlternate()->GetFamily(), DOC::eFamilyICCBased);
    PDF::CColorSpace* cyan = p->GetColorantSpace(0);
    ASSERT_NE(cyan, nullptr);
    ASSERT_NE(cyan->GetAlternate(), nullptr);
    EXPECT_EQ(cyan->GetAlternate()->GetFamily(), DOC::eFamilyICCBased);
    EXPECT_EQ(cyan->GetAlternate()->GetComponentCount(), 4);
    EXPECT_EQ(Numbers(BuiltFunction(cyan)["C1"]), (std::vector<double>{1, 0, 0, 0}));
    EXPECT_EQ(p->GetProcessColorSpace(), nullptr);

    // The process colour space wins over the alternate, and is looked through as well.
    PDF::CNChannelColorSpace* q = AsNChannel(
        doc.Make(std::string("[/DeviceN [/Cyan] /DeviceCMYK ") + kTint +
                 " << /Subtype /NChannel /Process << /ColorSpace [/ICCBased << /N 3 >> stream endstream] >> >>]"));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->GetColorantSpace(0), nullptr);
    ASSERT_NE(q->GetProcessColorSpace(), nullptr);
}

TEST(NChannel, UnclassifiableArraysGiveNone) {
    pdfa_test::CTraceCapture trace;
    CNChannelDocument doc;
    const char* arrays[] = {
        // Neither alternate nor process colour space.
        "[/DeviceN [/Cyan] null null << /Subtype /NChannel >>]",
        "[/DeviceN [/Cyan] /Foo null << /Subtype /NChannel /Process << /ColorSpace /Bar >> >>]",
        // An ICCBased space without alternate.
        "[/DeviceN [/Cyan] [/ICCBased << /N 5 >> stream endstream] null << /Subtype /NChannel >>]",
        "[/DeviceN [/Cyan] /DeviceCMYK null << /Subtype /NChannel /Process << /ColorSpace [/ICCBased << /N 2 >> "
        "stream endstream] >> >>]",
    };
    for (const char* a : arrays)
        EXPECT_EQ(doc.Make(a), nullptr) << a;
    EXPECT_NE(trace.Text().find("NChannel color space has neither alternate nor process color space"),
              std::string::npos);
    // A process colour space alone classifies the array; without alternate nothing mixes.
    PDF::CNChannelColorSpace* p = AsNChannel(
        doc.Make("[/DeviceN [/Cyan] null null << /Subtype /NChannel /Process << /ColorSpace /DeviceCMYK >> >>]"));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetAlternate(), nullptr);
    EXPECT_FALSE(p->IsGray());
    EXPECT_FALSE(p->IsColored());
    const unsigned char t = 255;
    unsigned char out[4];
    EXPECT_FALSE(p->ToBaseSamples(&t, out, 1));
    ASSERT_TRUE(p->ConvertToCMYK(&t, out, 1));
    EXPECT_EQ(out[0], 255);
}

TEST(NChannel, FileWithoutObjectsGivesNoProcessColorant) {
    pdfa_test::CTraceCapture trace;
    CColorTestDocument doc; // its file cannot create objects
    PDF::CNChannelColorSpace* p = AsNChannel(doc.Make(std::string("[/DeviceN [/Cyan /Spot] /DeviceCMYK ") + kTint +
                                                      " << /Subtype /NChannel /Colorants << /Spot " +
                                                      CMYKSep("Spot", "0 1 0 0") + " >> >>]"));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetColorantSpace(0), nullptr);
    EXPECT_NE(p->GetColorantSpace(1), nullptr);
    EXPECT_NE(trace.Text().find("Unable to create the tint transform of colorant Cyan"), std::string::npos);
    const double tints[2] = {1, 1};
    double cmyk[4];
    ASSERT_TRUE(p->ToCMYK(tints, cmyk));
    EXPECT_NEAR(cmyk[0], 0, 1e-9);
    EXPECT_NEAR(cmyk[1], 1, 1e-9);
}

TEST(NChannel, HostileArrays) {
    CNChannelDocument doc;
    // More than 32 names: no components; colours are empty and succeed.
    std::string names = "[";
    for (int i = 0; i < 40; ++i)
        names += "/N" + std::to_string(i) + " ";
    names += "]";
    PDF::CNChannelColorSpace* p =
        AsNChannel(doc.Make("[/DeviceN " + names + " /DeviceCMYK null << /Subtype /NChannel >>]"));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetComponentCount(), 0);
    double cmyk[4] = {1, 1, 1, 1};
    ASSERT_TRUE(p->ToCMYK(nullptr, cmyk));
    EXPECT_EQ(cmyk[0] + cmyk[1] + cmyk[2] + cmyk[3], 0);
    unsigned char out[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    ASSERT_TRUE(p->ConvertToCMYK(nullptr, out, 2));
    EXPECT_EQ(std::vector<unsigned char>(out, out + 8), std::vector<unsigned char>(8, 0));

    // Odd attributes: entries of the wrong type are ignored.
    const char* odd[] = {
        "[/DeviceN [/Cyan /S] /DeviceCMYK null << /Subtype /NChannel /Process 5 /Colorants [1] >>]",
        "[/DeviceN [/Cyan /S] /DeviceCMYK null << /Subtype /NChannel /Process << /ColorSpace 7 /Components 3 >> "
        "/Colorants << /S 4 /Cyan /DeviceRGB >> >>]",
        "[/DeviceN 12 /DeviceCMYK null << /Subtype /NChannel >>]",
        "[/DeviceN [1 2] /DeviceCMYK null << /Subtype /NChannel /Process << /Components [1 2] >> >>]",
    };
    for (const char* a : odd) {
        PDF::CNChannelColorSpace* q = AsNChannel(doc.Make(a));
        ASSERT_NE(q, nullptr) << a;
        for (int i = 0; i < q->GetComponentCount(); ++i)
            EXPECT_STREQ(q->GetProcessComponentName(i), nullptr) << a;
        const double tints[2] = {1, 1};
        EXPECT_TRUE(q->ToCMYK(tints, cmyk)) << a;
    }
    // A Cyan colorant over a CMYK family is a process colorant even with a Colorants entry.
    PDF::CNChannelColorSpace* q = AsNChannel(doc.Make(odd[1]));
    EXPECT_EQ(q->GetColorantSpace(0)->GetFamily(), DOC::eFamilySeparation);
    EXPECT_EQ(q->GetColorantSpace(1), nullptr);

    // A long Components array: the colorant's name is found at its end.
    std::string components = "[";
    for (int i = 0; i < 20000; ++i)
        components += "/C" + std::to_string(i) + " ";
    components += "/Last]";
    PDF::CNChannelColorSpace* r = AsNChannel(doc.Make(std::string("[/DeviceN [/Last] /DeviceRGB null << /Subtype ") +
                                                      "/NChannel /Process << /ColorSpace /DeviceRGB /Components " +
                                                      components + " >> >>]"));
    ASSERT_NE(r, nullptr);
    ASSERT_NE(r->GetColorantSpace(0), nullptr);
    // k is past the process space's components: C1 holds no 1.
    EXPECT_EQ(Numbers(BuiltFunction(r->GetColorantSpace(0))["C1"]), (std::vector<double>{0, 0, 0}));
    EXPECT_STREQ(r->GetProcessComponentName(20000), "Last");
}

TEST(NChannel, DefinitionsThatReferToThemselvesEnd) {
    CNChannelDocument doc;
    // An indirect NChannel array whose colorants and process space are the array itself, and
    // whose colorants are Separations over it.
    CObjectPtr self = Ref(2001, CObjectPtr());
    CObjectPtr array = ParseObject(std::string("[/DeviceN [") +
                                   "/A0 /A1 /A2 /A3 /A4 /A5 /A6 /A7 /A8 /A9 /B0 /B1 /B2 /B3 /B4 /B5 /B6 /B7 /B8 /B9" +
                                   "] /DeviceCMYK null << /Subtype /NChannel /Process << /Components [/A0] >> "
                                   "/Colorants << >> >>]");
    CObjectPtr colorants = array[4]["Colorants"];
    for (int i = 0; i < 20; ++i) {
        CObjectPtr sep = ParseObject("[/Separation /S /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] "
                                     "/N 1 >>]");
        sep->SetAt(2, self);
        colorants->AddEntry(array[1][i]->GetName(), i == 1 ? self : sep);
    }
    array[4]["Process"]->AddEntry("ColorSpace", self);
    self->SetValueObject(array);
    const auto start = std::chrono::steady_clock::now();
    PDF::CNChannelColorSpace* p = AsNChannel(doc.Make(self));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(PDF::CreateColorSpace(&doc, self.Get()), p);
    // A Colorants entry that is the array itself gives no space (A1 is no process component).
    EXPECT_EQ(p->GetColorantSpace(1), nullptr);
    for (int i = 2; i < 20; ++i)
        EXPECT_NE(p->GetColorantSpace(i), nullptr) << i;
    // The objects refer to each other: the test breaks the cycle.
    array[4]->DeleteEntry("Colorants");
    array[4]->DeleteEntry("Process");
}

TEST(NChannel, AddColorant) {
    CNChannelDocument doc;
    PDF::CNChannelColorSpace* p =
        AsNChannel(doc.Make(std::string("[/DeviceN [/S] /DeviceCMYK ") + kTint + " << /Subtype /NChannel >>]"));
    ASSERT_NE(p, nullptr);
    auto* s = dynamic_cast<PDF::CSeparationColorSpace*>(doc.Make(CMYKSep("S", "0 0 1 0")));
    ASSERT_NE(s, nullptr);
    p->AddColorant(s);
    PDF::CObject* a = p->GetObject();
    EXPECT_EQ(a->GetSize(), 5);
    EXPECT_EQ((*a)[4]["Colorants"]["S"].Get(), s->GetObject());
    BSE::CObjectPtr<PDF::CSpotColorantExtractor> walk = p->GetSpotColorants();
    EXPECT_EQ(dynamic_cast<PDF::CSeparationColorSpace*>(walk->GetNext().Get()), s);
    // The colorant spaces stay as they were.
    EXPECT_EQ(p->GetColorantSpace(0), nullptr);
    // A space whose object is not an array changes the map alone.
    BSE::CObjectPtr<PDF::CNChannelColorSpace> bare(new PDF::CNChannelColorSpace(&doc, nullptr));
    EXPECT_EQ(bare->GetComponentCount(), 1);
    EXPECT_EQ(bare->GetComponentName(0), nullptr);
    const double one = 1;
    double cmyk[4];
    EXPECT_FALSE(bare->ToCMYK(&one, cmyk));
    bare->AddColorant(s);
    BSE::CObjectPtr<PDF::CSpotColorantExtractor> bareWalk = bare->GetSpotColorants();
    EXPECT_TRUE(bareWalk->GetNext().Get());
}

} // namespace
