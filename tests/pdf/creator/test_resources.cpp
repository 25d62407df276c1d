// The creator's functions, XObjects, shadings, groups, OPI dictionaries, image masks,
// signature images and outline items.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

#include "../objects/tool_test_util.h"
#include "creator_test_util.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/values.h"

namespace {

using creatortest::SCreator;
using readertest::MemoryOf;

// Calls the creator's functions for resource objects and checks the dictionaries and stream data
// they produce. Keys pins the entries and their order, and Numbers turns a numeric array into one
// line of text for comparison. The tests go from functions and XObjects through shadings, groups
// and OPI dictionaries to images and outline items. Inputs that cannot be used must give a null
// result. The image tests also vary the level and the output intent, since these decide how
// transparency and colour are stored.
std::vector<std::string> Keys(PDF::CObject* p) {
    std::vector<std::string> keys;
    for (int pos = p->GetBegin(); pos != p->GetEnd(); pos = p->GetNext(pos))
        keys.push_back(p->GetKey(pos));
    return keys;
}

// Reads all numbers as reals and prints them with %g, so whole values come out without a decimal
// point and the expected text can be written as "0 1".
std::string Numbers(const PDF::CObjectPtr& p) {
    std::string s;
    for (int i = 0; i < p->GetSize(); ++i) {
        char sz[32];
        std::snprintf(sz, sizeof sz, "%s%g", i ? " " : "", p[i]->GetRealValue());
        s += sz;
    }
    return s;
}

// Null Domain and Range pointers stand for the default 0 to 1 per input or output, so three
// outputs give three pairs.
TEST(CreatorResources, SampledAndCalculatorFunctions) {
    SCreator doc;
    const int size[1] = {2};
    // The size is 2 samples * 3 outputs * 8 bits = 6 bytes. The explicit string length is needed
    // because the data starts with zero bytes.
    PDF::CObjectPtr f = doc->CreateSampledFunction(1, 3, nullptr, nullptr, size, 8, MemoryOf(std::string("\x00\x00\x00\xff\xff\xff", 6)).Get());
    ASSERT_FALSE(f.IsNull());
    EXPECT_EQ(Numbers(f["Domain"]), "0 1");
    EXPECT_EQ(Numbers(f["Range"]), "0 1 0 1 0 1");
    EXPECT_EQ(f["FunctionType"]->GetIntegerValue(), 0);
    EXPECT_EQ(f["BitsPerSample"]->GetIntegerValue(), 8);
    EXPECT_EQ(creatortest::Decoded(f), std::string("\x00\x00\x00\xff\xff\xff", 6));
    // The domain holds a minimum and a maximum per input, so two inputs need four numbers.
    const double domain[4] = {-1, 1, 0, 2};
    PDF::CObjectPtr g = doc->CreatePostScriptFunction(2, 1, domain, nullptr, MemoryOf("{add}").Get());
    ASSERT_FALSE(g.IsNull());
    EXPECT_EQ(Numbers(g["Domain"]), "-1 1 0 2");
    EXPECT_EQ(Numbers(g["Range"]), "0 1");
    EXPECT_EQ(g["FunctionType"]->GetIntegerValue(), 4);
    EXPECT_EQ(creatortest::Decoded(g), "{add}");
}

TEST(CreatorResources, XObjects) {
    SCreator doc;
    PDF::CObjectPtr spec(new PDF::CStringObject("other.pdf", 9));
    PDF::CObjectPtr ext = doc->CreateExternalFormXObject(BSE::CRect(0, 0, 10, 20), spec, "DCTDecode",
                                                         PDF::CObjectPtr(new PDF::CDictionaryObject()));
    ASSERT_FALSE(ext.IsNull());
    EXPECT_FALSE(ext["F"].IsNull());
    EXPECT_STREQ(ext["FFilter"]->GetName(), "DCTDecode");
    EXPECT_FALSE(ext["FDecodeParms"].IsNull());
    // The content lives in the external file, so the stream itself holds a single space. The
    // reference XObject below does the same.
    EXPECT_EQ(creatortest::Decoded(ext), " ");

    // The last argument chooses between two spellings of the same content: true writes a Form with
    // Subtype2 PS, false writes the subtype PS and no Subtype2.
    PDF::CObjectPtr form = doc->CreatePostScriptXObject(BSE::CRect(0, 0, 1, 1), MemoryOf("showpage").Get(), PDF::CObjectPtr(), true);
    EXPECT_STREQ(form["Subtype"]->GetName(), "Form");
    EXPECT_STREQ(form["Subtype2"]->GetName(), "PS");
    PDF::CObjectPtr ps = doc->CreatePostScriptXObject(BSE::CRect(0, 0, 1, 1), MemoryOf("showpage").Get(), PDF::CObjectPtr(), false);
    EXPECT_STREQ(ps["Subtype"]->GetName(), "PS");
    EXPECT_TRUE(ps["Subtype2"].IsNull());
    EXPECT_EQ(creatortest::Decoded(ps), "showpage");

    PDF::CObjectPtr ref = doc->CreateReferenceXObject(BSE::CRect(0, 0, 5, 5), spec, 3);
    // The page number goes into the Ref dictionary unchanged.
    EXPECT_EQ(ref["Ref"]["Page"]->GetIntegerValue(), 3);
    EXPECT_EQ(creatortest::Decoded(ref), " ");
}

TEST(CreatorResources, ShadingGroupMaskOPI) {
    SCreator doc;
    // A colour value with no components means no background, so the shading's key list below has
    // no Background entry.
    DOC::CColorValue none;
    PDF::CObjectPtr sh = doc->CreateFunctionShading(BSE::CRect(0, 0, 1, 1), doc->GetColorSpace(1), none,
                                                    PDF::CObjectPtr(new PDF::CIntegerObject(7)));
    EXPECT_EQ(Keys(sh), (std::vector<std::string>{"Type", "ShadingType", "ColorSpace", "BBox", "Function"}));
    DOC::CColorValue bg;
    // The count decides how many components are written. The second and third are not set here and
    // come out as 0, giving "1 0 0".
    bg.m_nCount = 3;
    bg.m_aComponents[0] = 1;
    PDF::CObjectPtr sh2 = doc->CreateFunctionShading(BSE::CRect(0, 0, 1, 1), doc->GetColorSpace(1), bg, PDF::CObjectPtr());
    EXPECT_EQ(Numbers(sh2["Background"]), "1 0 0");

    PDF::CObjectPtr group = doc->CreateTransparencyGroup(doc->GetColorSpace(0), true, false);
    EXPECT_EQ(Keys(group), (std::vector<std::string>{"Type", "S", "CS", "I", "K"}));
    EXPECT_TRUE(group["I"]->GetBooleanValue());
    EXPECT_FALSE(group["K"]->GetBooleanValue());
    PDF::CObjectPtr mask = doc->CreateSoftMask(true, group);
    EXPECT_STREQ(mask["S"]->GetName(), "Alpha");
    EXPECT_STREQ(doc->CreateSoftMask(false, group)["S"]->GetName(), "Luminosity");
    // The null last argument adds no key, while the false flag is still written as
    // DefaultForPrinting.
    PDF::CObjectPtr alt = doc->CreateAlternateImage(false, group, PDF::CObjectPtr());
    EXPECT_EQ(Keys(alt), (std::vector<std::string>{"Image", "DefaultForPrinting"}));

    // Four corner points as x and y pairs, which must reach Position in this order.
    const double pos[8] = {0, 0, 10, 0, 10, 10, 0, 10};
    PDF::CObjectPtr opi = doc->CreateOPI("image.tif", 100, 50, pos);
    // The OPI dictionary is keyed by version, so the entries sit one level down, under "1.3".
    PDF::CObjectPtr v = opi["1.3"];
    ASSERT_FALSE(v.IsNull());
    EXPECT_EQ(Keys(v), (std::vector<std::string>{"Type", "Version", "F", "Size", "Position"}));
    EXPECT_EQ(v["F"]->GetStringValue(), PDF::CString("image.tif"));
    EXPECT_EQ(v["Size"][1]->GetIntegerValue(), 50);
    EXPECT_EQ(Numbers(v["Position"]), "0 0 10 0 10 10 0 10");
}

TEST(CreatorResources, ImageMaskOnlyFromBitonalImages) {
    SCreator doc;
    // 8 x 2 pixels of 1 bit (PBM), and the same as 8-bit gray (PGM).
    PDF::CImage mask = doc->CreateImageMask(MemoryOf(std::string("P4\n8 2\n\xF0\x0F", 9)).Get());
    ASSERT_FALSE(mask.IsNull());
    EXPECT_TRUE(mask.IsImageMask());
    // An image mask carries no colour space, since it only marks where to paint.
    EXPECT_TRUE((*mask.GetObject())["ColorSpace"].IsNull());
    EXPECT_EQ(mask.GetWidth(), 8);
    PDF::CImage gray = doc->CreateImageMask(MemoryOf(std::string("P5\n2 1\n255\n\x10\x80", 13)).Get());
    // Gray data is refused with a null image rather than being reduced to one bit.
    EXPECT_TRUE(gray.IsNull());
    EXPECT_TRUE(doc->CreateImageMask(MemoryOf("not an image").Get()).IsNull());
}

// A PNG with an alpha channel written by ImageMagick; empty without it.
std::string AlphaPng() {
    // The process id in the name keeps test processes that run at the same time from overwriting
    // each other's file.
    const std::string path = "/tmp/pdfa_creator_alpha_" + std::to_string(getpid()) + ".png";
    // The background is half-transparent red and the 6 x 6 square on the left opaque blue, so the
    // alpha channel holds two different values. The PNG32 prefix forces an alpha channel to be
    // written.
    const tooltest::SRun r = tooltest::Shell("convert -size 12x6 xc:'rgba(255,0,0,0.5)' -fill 'rgba(0,0,255,1)' -draw "
                                             "'rectangle 0,0 5,5' PNG32:" + path + " 2>/dev/null");
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    // The exit code decides, so a partly written file is not used.
    return r.m_nExit == 0 ? bytes : std::string();
}

// One transparent PNG is stored under three settings, which changes how its alpha is kept: as a
// one-bit Mask for 0x1401 and as an SMask for 0x1701 and the default.
TEST(CreatorResources, SignatureImageSuitsThePart) {
    const std::string png = AlphaPng();
    if (png.empty())
        GTEST_SKIP() << "ImageMagick is not installed";
    {
        SCreator doc(0x1401);
        // The output intent is created before the image, so that the image's colour space is
        // chosen with the intent in place.
        ASSERT_FALSE(doc->CreateOutputIntent(MemoryOf(creatortest::CMYKProfile()).Get()).IsNull());
        PDF::CImage image = doc->CreateSignatureImage(MemoryOf(png).Get());
        ASSERT_FALSE(image.IsNull());
        PDF::CObjectPtr p(image.GetObject());
        EXPECT_TRUE(p["SMask"].IsNull());
        PDF::CObjectPtr mask = p["Mask"];
        ASSERT_FALSE(mask.IsNull());
        EXPECT_TRUE(mask["ImageMask"]->GetBooleanValue());
        EXPECT_EQ(mask["BitsPerComponent"]->GetIntegerValue(), 1);
        EXPECT_EQ(mask["Width"]->GetIntegerValue(), 12);
        EXPECT_EQ(mask["Height"]->GetIntegerValue(), 6);
        EXPECT_TRUE(mask["ColorSpace"].IsNull());
        // A row of 12 one-bit pixels is padded to 2 bytes, so 6 rows take 12 bytes.
        EXPECT_EQ(creatortest::Decoded(mask).size(), 6u * 2u);
        PDF::CColorSpace* pCalRGB = doc->GetColorSpace(1);
        ASSERT_NE(pCalRGB, nullptr);
        // Equal object numbers show that the image reuses the creator's RGB space instead of
        // writing a second one.
        EXPECT_EQ(p["ColorSpace"]->GetObjNumber(), pCalRGB->GetObject()->GetObjNumber());
    }
    {
        SCreator doc(0x1701);
        ASSERT_FALSE(doc->CreateOutputIntent(MemoryOf(creatortest::CMYKProfile()).Get()).IsNull());
        PDF::CImage image = doc->CreateSignatureImage(MemoryOf(png).Get());
        ASSERT_FALSE(image.IsNull());
        EXPECT_FALSE((*image.GetObject())["SMask"].IsNull());
        EXPECT_TRUE((*image.GetObject())["Mask"].IsNull());
    }
    {
        SCreator doc;
        PDF::CImage image = doc->CreateSignatureImage(MemoryOf(png).Get());
        ASSERT_FALSE(image.IsNull());
        // Without a level the space is the plain name DeviceRGB, so there is no object number to
        // compare.
        EXPECT_STREQ((*image.GetObject())["ColorSpace"]->GetName(), "DeviceRGB");
        EXPECT_FALSE((*image.GetObject())["SMask"].IsNull());
    }
    SCreator doc(0x1401);
    EXPECT_TRUE(doc->CreateSignatureImage(MemoryOf("no image").Get()).IsNull());
}

TEST(CreatorResources, OutlineItems) {
    SCreator doc;
    PDF::COutline* pRoot = doc->CreateOutline();
    ASSERT_NE(pRoot, nullptr);
    // A document has one outline, so a second call returns the existing root.
    EXPECT_EQ(doc->CreateOutline(), pRoot);
    PDF::COutlineItem* a = doc->AddOutlineItem(pRoot, PDF::CString("A"), PDF::CObjectPtr());
    PDF::COutlineItem* b = doc->AddOutlineItem(a, PDF::CString("B"), PDF::CObjectPtr(new PDF::CArrayObject()));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetParent(), a);
    EXPECT_FALSE(b->GetDestinationObject().IsNull());
    // The root's count includes the nested item: A directly below it and B below A make 2.
    EXPECT_EQ(pRoot->GetCount(), 2);
    // An item needs a parent; without one nothing is created.
    EXPECT_EQ(doc->AddOutlineItem(nullptr, PDF::CString("C"), PDF::CObjectPtr()), nullptr);
    // Without the annotation layer's builder the creator makes no annotation.
    const PDF::CCreator::TAnnotationBuilder pfnBuilder = PDF::CCreator::GetAnnotationBuilder();
    // The builder is a static setting shared by all creators in the process. It is saved first and
    // put back below, because later tests would otherwise find no builder.
    PDF::CCreator::SetAnnotationBuilder(nullptr);
    EXPECT_EQ(doc->CreateAnnotation("Square", BSE::CRect(0, 0, 1, 1), PDF::CObjectPtr()), nullptr);
    PDF::CCreator::SetAnnotationBuilder(pfnBuilder);
    int a1[2] = {5, 0}, a2[2] = {3, 0};
    const int* p1 = a1;
    const int* p2 = a2;
    // The function takes pointers to the elements of an array of int pointers, as a qsort
    // comparison does, so it follows two levels to compare 5 with 3.
    EXPECT_GT(PDF::CompareIntKeys(&p1, &p2), 0);
    EXPECT_LT(PDF::CompareIntKeys(&p2, &p1), 0);
    EXPECT_EQ(PDF::CompareIntKeys(&p1, &p1), 0);
}

} // namespace
