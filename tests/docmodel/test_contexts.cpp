// The context-dependent resources of the PDF-backed document model (forms, transparency
// groups, tiling patterns, soft masks) with their instance lookups and traces, and the images
// and image masks: read from files the tests make and written by the factories. Masks are
// determined here with SetContextDependency, as a content extractor does when it has run.
#include <gtest/gtest.h>

#include "../base/trace_capture.h"
#include "../pdf/objects/tool_test_util.h"
#include "pdf/objects/dictionary.h"
#include "docmodel/pdfpage.h"
#include "docmodel/pdfcompressions.h"
#include "docmodel/pdfcontexts.h"
#include "docmodel/pdfimages.h"
#include "pdfdoc_test_util.h"

using namespace pdfdoctest;

namespace {

// Objects 1 to 3 are the catalog, the page tree and one empty page, so extra[0] becomes object 4,
// extra[1] object 5 and so on. The tests rely on this both in At(o, n) and in the references
// inside their bodies; putting an entry in the middle shifts the numbers behind it.
std::string ContextFile(const std::vector<std::string>& extra) {
    std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>"};
    bodies.insert(bodies.end(), extra.begin(), extra.end());
    return MakePdf(bodies);
}

// Length is taken from the data itself, so it stays right when a test changes its content. The
// line feed before endstream is not counted.
std::string ContextStream(const std::string& dict, const std::string& data) {
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// Generation 0 is fixed, as the bodies are written once and not updated.
PDF::CObjectPtr At(SOpen& o, int n) { return o->GetFile()->GetObject(n, 0); }

// A state whose fill colour is the RGB value.
PDFDOC::SGraphicsState Filled(PDF::CDocument* pDocument, double r) {
    // Just the first component is set, so two states made here with different values differ in
    // their fill colour and nothing else. A lookup that splits them must have compared that
    // colour.
    PDFDOC::SGraphicsState s(pDocument);
    s.SetFillColorSpace(pDocument->GetStandardColorSpace(1));
    s.m_fill.m_color.m_aComponents[0] = r;
    return s;
}

// Counts exact matches of the seventh field, the message text. The size test comes first because
// it guards f[6]; lines with another number of fields are not counted.
int Count(const pdfa_test::CTraceCapture& trace, const std::string& message) {
    int n = 0;
    for (const auto& f : trace.Lines())
        n += f.size() == 7 && f[6] == message;
    return n;
}

// Has no Group entry, so a form of this alone is a plain one. Tests append /Group to turn it into
// a transparency group.
const std::string kForm = "/Type /XObject /Subtype /Form /BBox [0 0 10 10]";

} // namespace

// Follows one form through both stages of its lookup: with the full mask a changed fill colour
// gives a second instance, and after the mask is narrowed the first instance serves a state it was
// not made for.
TEST(ModelForms, FormSettingItsFillColourIsSharedOnceDetermined) {
    SOpen o(ContextFile({ContextStream(kForm, "1 0 0 rg 0 0 5 5 re f")}));
    PDF::CObjectPtr pForm = At(o, 4);
    PDFDOC::SGraphicsState red = Filled(o.m_pDocument.Get(), 1), blue = Filled(o.m_pDocument.Get(), 0);
    // The arguments are the form object, the resources of the parent (null here), the graphics
    // state at the place of use and whether that place is in a knockout group.
    BSE::CObjectPtr<PDFDOC::CForm> p = o->GetForm(pForm, nullptr, red, false);
    ASSERT_TRUE(p);
    // With all 32 bits set, a difference in any compared part of the state rules the instance out.
    EXPECT_EQ(p->GetContextDependency(), 0xFFFFFFFFu);
    // Before its content was extracted the form depends on everything: a second instance.
    {
        pdfa_test::CTraceCapture trace;
        BSE::CObjectPtr<PDFDOC::CForm> q = o->GetForm(pForm, nullptr, blue, false);
        EXPECT_NE(p.Get(), q.Get());
        EXPECT_EQ(Count(trace, "Context dependent form (4 0 obj) was duplicated. Differences to cached objects:"), 1);
        EXPECT_EQ(Count(trace, "  - fill color"), 1);
    }
    // From here p depends on flatness alone. The next state has fill 0.5, which fits neither red
    // (1) nor the second instance (0), but its flatness is the default one, so p matches.
    p->SetContextDependency(static_cast<int>(PDFDOC::eBitFlatness));
    EXPECT_EQ(o->GetForm(pForm, nullptr, Filled(o.m_pDocument.Get(), 0.5), false).Get(), p.Get());
}

// Object 4 is a plain form, object 5 a real transparency group with its own /K and /I, and object
// 6 has a Group dictionary without /S /Transparency. All of them are looked up inside and outside
// a knockout place.
TEST(ModelForms, KnockoutSplitsPlainFormsButNotGroups) {
    SOpen o(ContextFile({ContextStream(kForm, "0 0 5 5 re f"),
                         ContextStream(kForm + " /Group << /S /Transparency /K true /I true >>", "0 0 5 5 re f"),
                         ContextStream(kForm + " /Group << /K true >>", "")}));
    PDFDOC::SGraphicsState s(o.m_pDocument.Get());
    BSE::CObjectPtr<PDFDOC::CForm> pInside = o->GetForm(At(o, 4), nullptr, s, true);
    // An empty mask makes the form independent of the state. The second lookup uses the same state
    // and still splits, so knockout is compared apart from the mask.
    pInside->SetContextDependency(0);
    pdfa_test::CTraceCapture trace;
    BSE::CObjectPtr<PDFDOC::CForm> pOutside = o->GetForm(At(o, 4), nullptr, s, false);
    EXPECT_NE(pInside.Get(), pOutside.Get());
    EXPECT_EQ(Count(trace, "  - knockout"), 1);
    // In the flags 2 stands for knockout and 1 for isolated. A plain form takes the 2 from its
    // place; object 5 has /K and /I of its own and gives 2 + 1 = 3.
    EXPECT_EQ(pInside->GetGroupFlags(), 2);
    EXPECT_EQ(pOutside->GetGroupFlags(), 0);

    // A group: its own flags, never the knockout of its place, and never its blend mode.
    PDFDOC::SGraphicsState multiply(o.m_pDocument.Get());
    multiply.SetBlendMode("Multiply");
    BSE::CObjectPtr<PDFDOC::CForm> pGroup = o->GetForm(At(o, 5), nullptr, s, false);
    // An undetermined group starts with fewer bits than a plain form: 0xFFFFFFFF without
    // 0x60000884. The next lookup changes both blend mode and knockout and must still find the
    // same instance.
    EXPECT_EQ(pGroup->GetContextDependency(), 0x9ffff77bu);
    EXPECT_EQ(o->GetForm(At(o, 5), nullptr, multiply, true).Get(), pGroup.Get());
    EXPECT_EQ(pGroup->GetGroupFlags(), 3);
    EXPECT_TRUE(pGroup->IsKnockout());
    // The knockout reported just above comes from the group's own /K. Inheriting is for forms that
    // are not groups.
    EXPECT_FALSE(pGroup->InheritsKnockout());
    // Without /S /Transparency the Group is none: the inherited knockout counts.
    EXPECT_EQ(o->GetForm(At(o, 6), nullptr, s, true)->GetGroupFlags(), 2);
    // The same object gives 2 inside and 0 outside, so its /K true has no effect without the
    // transparency subtype.
    EXPECT_EQ(o->GetForm(At(o, 6), nullptr, s, false)->GetGroupFlags(), 0);
}

// The first half checks the fallback to the parent's resources for a form without any, the second
// which optional entries a newly created group gets.
TEST(ModelForms, ResourcesFromTheParentAndNewGroups) {
    SOpen o(ContextFile({ContextStream(kForm, ""), "<< /Font << >> >>"}));
    PDFDOC::SGraphicsState s(o.m_pDocument.Get());
    BSE::CObjectPtr<PDFDOC::CForm> p = o->GetForm(At(o, 4), At(o, 5), s, false);
    // The form has no Resources entry, so object 5, handed in as the parent's resources, is
    // returned. Asking with true gives the same object instead of a new dictionary.
    EXPECT_EQ(p->GetResources(false)->Get(), At(o, 5).Get());
    EXPECT_EQ(p->GetResources(true)->Get(), At(o, 5).Get());
    // The fallback leaves the file's object alone: the parent's resources are not written into the
    // form dictionary.
    EXPECT_TRUE(PDF::CObjectPtr((*At(o, 4))["Resources"]).IsNull());

    // The default matrix and the null colour space are left out of the dictionary, as the missing
    // Matrix and CS below show. The second group passes both and gets both entries.
    BSE::CObjectPtr<DOC::ITransparencyGroup> pNew =
        o->CreateTransparencyGroup(BSE::CRect(0, 0, 10, 20), BSE::CTransformMatrix(), nullptr, 2);
    auto* pForm = dynamic_cast<PDFDOC::CForm*>(pNew.Get());
    ASSERT_NE(pForm, nullptr);
    PDF::CObject* pObject = pForm->GetPdfObject();
    EXPECT_TRUE(PDF::CObjectPtr((*pObject)["Matrix"]).IsNull());
    PDF::CObjectPtr pGroup = (*pObject)["Group"];
    EXPECT_TRUE(PDF::CObjectPtr((*pGroup)["CS"]).IsNull());
    EXPECT_EQ(pNew->GetGroupFlags(), 2);
    // A created group starts with an empty mask, unlike one read from a file, which begins with
    // its undetermined mask.
    EXPECT_EQ(pForm->GetContextDependency(), 0u);
    BSE::CObjectPtr<DOC::ITransparencyGroup> pMatrix = o->CreateTransparencyGroup(
        BSE::CRect(0, 0, 10, 20), BSE::CTransformMatrix(2, 0, 0, 2, 0, 0), o->GetDeviceColorSpace(1), 1);
    PDF::CObject* pObject2 = dynamic_cast<PDFDOC::CForm*>(pMatrix.Get())->GetPdfObject();
    EXPECT_FALSE(PDF::CObjectPtr((*pObject2)["Matrix"]).IsNull());
    EXPECT_FALSE(PDF::CObjectPtr((*PDF::CObjectPtr((*pObject2)["Group"]))["CS"]).IsNull());
}

// Object 5 is a luminosity mask and object 6 an alpha mask with a backdrop, both on the group in
// object 4. Object 7 points to object 8, a form without a Group.
TEST(ModelSoftMasks, MatricesWithinAThousandthShare) {
    const std::string group = kForm + " /Group << /S /Transparency >>";
    SOpen o(ContextFile({ContextStream(group, "0.5 g 0 0 5 5 re f"), "<< /Type /Mask /S /Luminosity /G 4 0 R >>",
                         "<< /S /Alpha /G 4 0 R /BC [0.25] >>", "<< /S /Alpha /G 8 0 R >>",
                         ContextStream(kForm, "")}));
    PDFDOC::SGraphicsState s(o.m_pDocument.Get());
    const BSE::CTransformMatrix m(1, 0, 0, 1, 10, 10);
    BSE::CObjectPtr<PDFDOC::CSoftMask> p = o->GetSoftMask(At(o, 5), m, nullptr, s, nullptr);
    ASSERT_TRUE(p);
    // A subtype of 1 is what /Luminosity reads as.
    EXPECT_EQ(p->GetSubtype(), 1);
    // The horizontal shift differs by 0.0005 from the cached 10, which is inside the tolerance, so
    // the instance is shared. The 10.001 further down is already a difference and gives a new one.
    EXPECT_EQ(o->GetSoftMask(At(o, 5), BSE::CTransformMatrix(1, 0, 0, 1, 10.0005, 10), nullptr, s, nullptr).Get(),
              p.Get());
    // Capturing starts after the shared lookup, so the counts below belong to the one lookup that
    // duplicates.
    pdfa_test::CTraceCapture trace;
    BSE::CObjectPtr<PDFDOC::CSoftMask> q =
        o->GetSoftMask(At(o, 5), BSE::CTransformMatrix(1, 0, 0, 1, 10.001, 10), nullptr, s, nullptr);
    EXPECT_NE(q.Get(), p.Get());
    EXPECT_EQ(Count(trace, "Context dependent soft mask (5 0 obj) was duplicated. Differences to cached objects:"), 1);
    EXPECT_EQ(Count(trace, "  - transform matrix"), 1);
    DOC::CColorValue bc;
    BSE::CObjectPtr<PDFDOC::CSoftMask> pAlpha = o->GetSoftMask(At(o, 6), m, nullptr, s, nullptr);
    ASSERT_TRUE(pAlpha);
    // /BC [0.25] comes back as one component with its value unchanged.
    EXPECT_TRUE(pAlpha->GetBackdropColor(bc));
    EXPECT_EQ(bc.m_nCount, 1);
    EXPECT_EQ(bc.m_aComponents[0], 0.25);
    // A G that is no transparency group gives no soft mask.
    EXPECT_FALSE(o->GetSoftMask(At(o, 7), m, nullptr, s, nullptr));
}

// The masks are direct dictionaries in an array, with no object number to find them by. Equal
// content has to lead the second one to the instance of the first.
TEST(ModelSoftMasks, DirectMasksWithEqualDigestsShare) {
    const std::string group = kForm + " /Group << /S /Transparency >>";
    SOpen o(ContextFile({ContextStream(group, ""), "[<< /S /Alpha /G 4 0 R >> << /S /Alpha /G 4 0 R >>]"}));
    PDFDOC::SGraphicsState s(o.m_pDocument.Get());
    PDF::CObjectPtr pArray = At(o, 5);
    PDF::CObjectPtr pFirst = (*pArray)[0], pSecond = (*pArray)[1];
    // Makes sure there really are two dictionary objects; with one object the sharing below would
    // prove nothing about digests.
    ASSERT_NE(pFirst.Get(), pSecond.Get());
    BSE::CObjectPtr<PDFDOC::CSoftMask> p = o->GetSoftMask(pFirst, BSE::CTransformMatrix(), nullptr, s, nullptr);
    EXPECT_EQ(o->GetSoftMask(pSecond, BSE::CTransformMatrix(), nullptr, s, nullptr).Get(), p.Get());
    pdfa_test::CTraceCapture trace;
    // The result is dropped because just the trace matters: a matrix scaled by 2 splits the mask,
    // and the message names it 0 0 obj since a direct object has no number.
    o->GetSoftMask(pSecond, BSE::CTransformMatrix(2, 0, 0, 2, 0, 0), nullptr, s, nullptr);
    EXPECT_EQ(Count(trace, "Context dependent soft mask (0 0 obj) was duplicated. Differences to cached objects:"), 1);
}

// Object 4 is an uncoloured tiling pattern, object 5 lacks its PaintType, object 6 is a coloured
// pattern and object 7 has a pattern type that is refused here.
TEST(ModelPatterns, UncolouredPatternsIgnoreFillColoursAndTypesAreChecked) {
    const std::string tiling = "/Type /Pattern /PatternType 1 /TilingType 4 /BBox [0 0 5 5] /XStep 5 /YStep 6";
    SOpen o(ContextFile({ContextStream(tiling + " /PaintType 2", "0 0 5 5 re f"),
                         ContextStream(tiling, ""), ContextStream(tiling + " /PaintType 1", "2 w 0 0 m 5 5 l S"),
                         "<< /PatternType 3 >>"}));
    PDF::CDocument* pDocument = o.m_pDocument.Get();
    BSE::CObjectPtr<DOC::IPattern> p = o->GetPattern(At(o, 4), Filled(pDocument, 1), nullptr);
    ASSERT_TRUE(p);
    // The fill changes from 1 to 0 and the instance stays the same, though no mask was set: an
    // uncoloured cell takes its colour from the place of use.
    EXPECT_EQ(o->GetPattern(At(o, 4), Filled(pDocument, 0), nullptr).Get(), p.Get());
    auto* pTiling = dynamic_cast<PDFDOC::CTilingPattern*>(p.Get());
    EXPECT_FALSE(pTiling->IsColoured());
    // The mask of an undetermined group loses the four bits of 0x660 as well, which leaves
    // 0x9ffff11b. With those bits kept, the lookup above could split by colour.
    EXPECT_EQ(pTiling->GetContextDependency(), 0x9ffff77bu & ~0x660u);
    double x = 0, y = 0;
    pTiling->GetStep(x, y);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 6);
    {
        pdfa_test::CTraceCapture trace;
        // The file says 4, which is out of range, and 1 is returned instead. The value is checked
        // at each call and not remembered, so two calls give two messages.
        EXPECT_EQ(pTiling->GetTilingType(), 1);
        EXPECT_EQ(pTiling->GetTilingType(), 1);
        EXPECT_EQ(Count(trace, "invalid tiling type 4"), 2);
        // A missing PaintType reads as 0 and is refused like an unknown one: no pattern is
        // returned and an error is traced.
        EXPECT_FALSE(o->GetPattern(At(o, 5), Filled(pDocument, 1), nullptr));
        EXPECT_TRUE(trace.Has("E", "doc pdf", "Unknown tiling pattern paint type 0"));
        EXPECT_FALSE(o->GetPattern(At(o, 7), Filled(pDocument, 1), nullptr));
        EXPECT_TRUE(trace.Has("E", "doc pdf", "Unknown pattern type 3"));
    }
    // A coloured pattern: split by line width until its cell is determined.
    PDFDOC::SGraphicsState thin(pDocument), thick(pDocument);
    thick.SetLineWidth(3);
    BSE::CObjectPtr<DOC::IPattern> c1 = o->GetPattern(At(o, 6), thin, nullptr);
    BSE::CObjectPtr<DOC::IPattern> c2 = o->GetPattern(At(o, 6), thick, nullptr);
    EXPECT_NE(c1.Get(), c2.Get());
    // Just c1 is determined. The width 7 equals neither the default nor 3, so c2 with its full
    // mask cannot match, and c1 can only be found through its empty mask.
    dynamic_cast<PDFDOC::CTilingPattern*>(c1.Get())->SetContextDependency(0);
    PDFDOC::SGraphicsState thicker(pDocument);
    thicker.SetLineWidth(7);
    EXPECT_EQ(o->GetPattern(At(o, 6), thicker, nullptr).Get(), c1.Get());
}

// The expected keys have no Matrix, since the default one was passed. The content stream exists
// from the start and holds a single space until a cell is drawn.
TEST(ModelPatterns, NewTilingPatternsHoldOneSpace) {
    SNew n;
    BSE::CObjectPtr<DOC::ITilingPattern> p =
        n->CreateTilingPattern(false, 2, BSE::CRect(0, 0, 4, 4), BSE::CTransformMatrix(), 4, 4);
    auto* pTiling = dynamic_cast<PDFDOC::CTilingPattern*>(p.Get());
    ASSERT_NE(pTiling, nullptr);
    EXPECT_EQ(Keys(pTiling->GetPdfObject()), "Type PatternType PaintType TilingType BBox XStep YStep");
    EXPECT_FALSE(p->IsColoured());
    EXPECT_EQ(p->GetTilingType(), 2);
    BSE::CObjectPtr<PDF::IByteStream> pContent = pTiling->GetContentStream();
    EXPECT_EQ(ReadStream(pContent.Get()), " ");
}

// Images -------------------------------------------------------------------------------------------

TEST(ModelImages, InlineOrXObjectBySizeAndSharing) {
    SNew n;
    BSE::CObjectPtr<DOC::IColorSpace> pRGB = n->GetDeviceColorSpace(1);
    BSE::CObjectPtr<DOC::IGenericDataCompression> pFlate = n->CreateGenericDataCompression(0, 15, 3, 8, 4, true);
    // One row per choice: the number of data bytes, whether sharing was asked for, and the
    // expected form with its dictionary keys.
    struct SCase {
        size_t m_nBytes;
        bool m_bShared;
        bool m_bInline;
        const char* m_szKeys;
    };
    // Size and sharing decide. 255 bytes still go inline and 256 become an XObject; at 200 bytes
    // sharing alone forces the XObject, because an inline image cannot be referred to a second
    // time. Inline images use the abbreviated keys.
    const SCase cases[] = {
        {200, false, true, "W H BPC CS F DP"},
        {255, false, true, "W H BPC CS F DP"},
        {256, false, false, "Type Subtype Width Height BitsPerComponent ColorSpace Filter DecodeParms"},
        {200, true, false, "Type Subtype Width Height BitsPerComponent ColorSpace Filter DecodeParms"},
    };
    for (const SCase& c : cases) {
        BSE::CObjectPtr<DOC::IImage> p = n->CreateImage(4, 4, 8, pRGB, pFlate, Bytes(std::string(c.m_nBytes, 'x')),
                                                        nullptr, nullptr, nullptr, c.m_bShared);
        ASSERT_TRUE(p);
        auto* pImage = dynamic_cast<PDFDOC::CImage*>(p.Get());
        EXPECT_EQ(pImage->IsInline(), c.m_bInline) << c.m_nBytes;
        std::string keys = Keys(pImage->GetPdfObject());
        EXPECT_EQ(keys, c.m_szKeys) << c.m_nBytes;
        PDF::CObjectPtr pFilter = (*pImage->GetPdfObject())[c.m_bInline ? "F" : "Filter"];
        EXPECT_STREQ(pFilter->GetName(), c.m_bInline ? "Fl" : "FlateDecode");
    }
    pdfa_test::CTraceCapture trace;
    // Without a colour space that can be copied into the document no image is made: the result is
    // null and an error is traced.
    EXPECT_FALSE(n->CreateImage(4, 4, 8, nullptr, pFlate, Bytes("x"), nullptr, nullptr, nullptr, false));
    EXPECT_TRUE(trace.Has("E", "doc pdf", "Color space was not copied"));
}

// Follows the matte of a soft-mask image from its open place to the first use that fixes it and to
// a later use that conflicts, then covers colour keys, stencil masks and intents.
TEST(ModelImages, MasksMattesAndIntents) {
    SNew n;
    BSE::CObjectPtr<DOC::IColorSpace> pRGB = n->GetDeviceColorSpace(1), pGray = n->GetDeviceColorSpace(0);
    // Four bytes are exactly 2 x 2 gray samples of 8 bits. The image is shared, as a soft mask has
    // to be an object of its own.
    BSE::CObjectPtr<DOC::IImage> pSoft =
        n->CreateImage(2, 2, 8, pGray, nullptr, nullptr, Bytes("abcd"), nullptr, nullptr, true);
    PDF::CObject* pSoftObject = dynamic_cast<PDFDOC::CImage*>(pSoft.Get())->GetPdfObject();
    // When the gray image is made nobody knows yet whether it will serve as a mask or with which
    // matte. Its Matte entry is therefore a reference to an indirect object that stays locked
    // until the value is known.
    PDF::CObjectPtr pPlace = (*pSoftObject)["Matte"];
    ASSERT_TRUE(pPlace && pPlace->IsIndirect());
    EXPECT_TRUE(pPlace->IsLocked());
    BSE::CObjectPtr<DOC::CMask> pMask(new DOC::CMask);
    pMask->m_nKind = DOC::CMask::eSoftMask;
    pMask->m_pImage = pSoft;
    DOC::CColorValue half, quarter;
    half.m_nCount = quarter.m_nCount = 1;
    half.m_aComponents[0] = 0.5;
    quarter.m_aComponents[0] = 0.25;
    // The first use as a mask settles the matte at 0.5 and releases the lock. The value is then
    // read back through the image that uses the mask.
    BSE::CObjectPtr<DOC::IImage> pFirst =
        n->CreateImage(2, 2, 8, pGray, nullptr, nullptr, Bytes("abcd"), pMask, &half, true);
    EXPECT_FALSE(pPlace->IsLocked());
    DOC::CColorValue matte;
    ASSERT_TRUE(pFirst->GetMatte(matte));
    EXPECT_EQ(matte.m_nCount, 1);
    EXPECT_EQ(matte.m_aComponents[0], 0.5);
    {
        pdfa_test::CTraceCapture trace;
        BSE::CObjectPtr<DOC::IImage> pSecond =
            n->CreateImage(2, 2, 8, pGray, nullptr, nullptr, Bytes("abcd"), pMask, &half, true);
        EXPECT_FALSE(PDF::CObjectPtr((*dynamic_cast<PDFDOC::CImage*>(pSecond.Get())->GetPdfObject())["SMask"]).IsNull());
        EXPECT_FALSE(trace.Has("E", "doc pdf", "SMask image used with different matte colors"));
        // The mask image can hold one matte only, already 0.5 here, so 0.25 is an error. The image
        // is still created, but without its SMask.
        BSE::CObjectPtr<DOC::IImage> pThird =
            n->CreateImage(2, 2, 8, pGray, nullptr, nullptr, Bytes("abcd"), pMask, &quarter, true);
        EXPECT_TRUE(trace.Has("E", "doc pdf", "SMask image used with different matte colors"));
        EXPECT_TRUE(PDF::CObjectPtr((*dynamic_cast<PDFDOC::CImage*>(pThird.Get())->GetPdfObject())["SMask"]).IsNull());
    }
    // Colour keys of the component count only.
    struct SKey {
        std::vector<int> m_lower, m_upper;
        bool m_bWritten;
    };
    // RGB has three components, so a key needs three lower and three upper bounds, written as six
    // numbers. With two lower bounds the image is made without a Mask entry and an error is
    // traced.
    for (const SKey& k : {SKey{{1, 2, 3}, {4, 5, 6}, true}, SKey{{1, 2}, {4, 5, 6}, false}}) {
        // The kind is not set, so a new mask object counts as a colour key by default.
        BSE::CObjectPtr<DOC::CMask> pKey(new DOC::CMask);
        pKey->m_aLower = k.m_lower;
        pKey->m_aUpper = k.m_upper;
        pdfa_test::CTraceCapture trace;
        BSE::CObjectPtr<DOC::IImage> p =
            n->CreateImage(2, 2, 8, pRGB, nullptr, nullptr, Bytes("abcdefghijkl"), pKey, nullptr, true);
        PDF::CObjectPtr pEntry = (*dynamic_cast<PDFDOC::CImage*>(p.Get())->GetPdfObject())["Mask"];
        EXPECT_EQ(!pEntry.IsNull(), k.m_bWritten);
        if (k.m_bWritten)
            EXPECT_EQ(pEntry->GetSize(), 6);
        else
            EXPECT_TRUE(trace.Has("E", "doc pdf", "Color key mask is invalid."));
    }
    // Inverted stencil masks, inline and as objects.
    for (bool bShared : {false, true}) {
        // Eight pixels of one bit fit the single byte. Inversion is written as a decode array,
        // under D and IM for the inline form and under Decode and ImageMask for the object.
        BSE::CObjectPtr<DOC::IImageMask> p = n->CreateImageMask(8, 1, nullptr, Bytes("a"), nullptr, true, bShared);
        EXPECT_TRUE(p->IsInverted());
        PDF::CObject* pObject = dynamic_cast<PDFDOC::CImageMask*>(p.Get())->GetPdfObject();
        EXPECT_FALSE(PDF::CObjectPtr((*pObject)[bShared ? "Decode" : "D"]).IsNull());
        EXPECT_FALSE(PDF::CObjectPtr((*pObject)[bShared ? "ImageMask" : "IM"]).IsNull());
    }
    EXPECT_FALSE(n->CreateImageMask(8, 1, nullptr, Bytes("a"), nullptr, false, true)->IsInverted());
    // Rendering intents.
    pdfa_test::CTraceCapture trace;
    int nIntent = -1;
    // An image without an intent answers false and traces nothing, since the entry is optional.
    EXPECT_FALSE(pFirst->GetRenderingIntent(nIntent));
    EXPECT_TRUE(trace.Lines().empty());
    // The value 7 is no known intent, so the getter answers false after the setter has run. 2 is
    // accepted and read back.
    pFirst->SetRenderingIntent(7);
    EXPECT_FALSE(pFirst->GetRenderingIntent(nIntent));
    pFirst->SetRenderingIntent(2);
    EXPECT_TRUE(pFirst->GetRenderingIntent(nIntent));
    EXPECT_EQ(nIntent, 2);
}

// A gray image never used as a soft-mask image leaves its matte place as null, not unwritten.
TEST(ModelImages, UnusedMattePlacesAreWrittenAsNull) {
    if (RunCommand("command -v qpdf").empty())
        GTEST_SKIP() << "qpdf missing";
    SNew n;
    BSE::CObjectPtr<DOC::IImage> p = n->CreateImage(2, 2, 8, n->GetDeviceColorSpace(0), nullptr, nullptr,
                                                    Bytes("abcd"), nullptr, nullptr, true);
    ASSERT_TRUE(p);
    BSE::CObjectPtr<DOC::IPage> pPage = n->CreatePage(BSE::CRect(0, 0, 10, 10));
    auto* pModelPage = dynamic_cast<PDFDOC::CPage*>(pPage.Get());
    PDF::CObjectPtr pXObjects(new PDF::CDictionaryObject());
    pXObjects->AddEntry("Im1", PDF::CObjectPtr(dynamic_cast<PDFDOC::CImage*>(p.Get())->GetPdfObject()));
    pModelPage->GetResources(true)->Get()->AddEntry("XObject", pXObjects);
    pModelPage->SetContent(Bytes("q 10 0 0 10 0 0 cm /Im1 Do Q"));
    // The page is appended before Finish produces the bytes of the file, so the page and the image
    // it uses are part of what qpdf checks.
    ASSERT_TRUE(pPage->AppendToDocument());
    const std::string path = TempFile("matte.pdf", n.Finish());
    int status = 0;
    const std::string out = RunCommand("qpdf --check " + path, &status);
    EXPECT_EQ(status, 0) << out;
    std::remove(path.c_str());
}

// The tool's images and groups on pages it writes, checked by the peers.
TEST(ModelImages, ToolImagesAndGroupsPassThePeers) {
    if (RunCommand("command -v qpdf pdfimages").empty())
        GTEST_SKIP() << "peers missing";
    for (const char* szCase : {"images", "groups"}) {
        const std::string path = TempFile(std::string(szCase) + ".pdf", "");
        int status = 0;
        RunCommand(tooltest::ToolPath("pdfdm") + " make " + path + " " + szCase, &status);
        ASSERT_EQ(status, 0) << szCase;
        RunCommand("qpdf --check " + path, &status);
        EXPECT_EQ(status, 0) << szCase;
        if (std::string(szCase) == "images") {
            // The first two lines of the list are its heading. The columns kept are type, width,
            // height, colour and bits per component; a stencil has no colour and shows a dash.
            const std::string list = RunCommand("pdfimages -list " + path + " | tail -n +3 | awk '{print $3, $4, $5, $6, $8}'");
            EXPECT_EQ(list, "image 16 16 rgb 8\nsmask 16 16 gray 8\nimage 16 16 gray 8\nimage 16 16 rgb 8\n"
                            "stencil 16 16 - 1\nimage 8 8 rgb 8\n");
        }
        std::remove(path.c_str());
    }
}

// The comments at the end of the entries give the object numbers. Objects 4, 6 and 7 each carry a
// different kind of mask, and 5 and 8 are the images those refer to.
TEST(ModelImages, ImagesReadWithTheirMasks) {
    const std::string image = "/Type /XObject /Subtype /Image /Width 2 /Height 1 /BitsPerComponent 8";
    SOpen o(ContextFile({
        ContextStream(image + " /ColorSpace /DeviceRGB /SMask 5 0 R /Intent /Saturation", "abcdef"),     // 4
        ContextStream(image + " /ColorSpace /DeviceGray /Matte [0.5 0.5 0.5] /Decode [1 0]", "ab"),      // 5
        ContextStream(image + " /ColorSpace /DeviceRGB /Mask [0 10 20 30 40 50] /Intent /Foo", "abcdef"), // 6
        ContextStream(image + " /ColorSpace /DeviceRGB /Mask 8 0 R", "abcdef"),                          // 7
        ContextStream("/Type /XObject /Subtype /Image /Width 8 /Height 1 /ImageMask true /Decode [1 0]", "a"), // 8
    }));
    BSE::CObjectPtr<PDFDOC::CImageBase> p = o->GetImage(At(o, 4), nullptr);
    auto* pImage = dynamic_cast<PDFDOC::CImage*>(p.Get());
    ASSERT_NE(pImage, nullptr);
    EXPECT_EQ(o->GetImage(At(o, 4), nullptr).Get(), p.Get());
    ASSERT_NE(pImage->GetMask(), nullptr);
    EXPECT_EQ(pImage->GetMask()->m_nKind, DOC::CMask::eSoftMask);
    DOC::CColorValue matte;
    // Object 4 has no Matte of its own; the value comes from its soft mask, object 5. It has three
    // components like the RGB image it belongs to, although the mask is gray.
    ASSERT_TRUE(pImage->GetMatte(matte));
    EXPECT_EQ(matte.m_nCount, 3);
    int nIntent = 0;
    EXPECT_TRUE(pImage->GetRenderingIntent(nIntent));
    EXPECT_EQ(nIntent, 2);
    EXPECT_EQ(pImage->GetColorSpace()->GetComponentCount(), 3);
    DOC::CColorValue low, high;
    auto* pSoft = dynamic_cast<PDFDOC::CImage*>(o->GetImage(At(o, 5), nullptr).Get());
    // /Decode [1 0] is split into a low value of 1 and a high value of 0, one pair for the single
    // gray component.
    ASSERT_TRUE(pSoft->GetDecode(low, high));
    EXPECT_EQ(low.m_nCount, 1);
    EXPECT_EQ(low.m_aComponents[0], 1);
    EXPECT_EQ(high.m_aComponents[0], 0);

    auto* pKeyed = dynamic_cast<PDFDOC::CImage*>(o->GetImage(At(o, 6), nullptr).Get());
    ASSERT_NE(pKeyed->GetMask(), nullptr);
    EXPECT_EQ(pKeyed->GetMask()->m_nKind, DOC::CMask::eColorKey);
    // The Mask array holds a lower and an upper bound per component in turn, so [0 10 20 30 40 50]
    // gives the upper bounds 10, 30 and 50.
    EXPECT_EQ(pKeyed->GetMask()->m_aUpper, (std::vector<int>{10, 30, 50}));
    pdfa_test::CTraceCapture trace;
    // An unknown name such as /Foo is traced as an error, unlike a missing intent.
    EXPECT_FALSE(pKeyed->GetRenderingIntent(nIntent));
    EXPECT_TRUE(trace.Has("E", "doc pdf", "Invalid rendering intent"));

    auto* pStencilled = dynamic_cast<PDFDOC::CImage*>(o->GetImage(At(o, 7), nullptr).Get());
    ASSERT_NE(pStencilled->GetMask(), nullptr);
    // A Mask entry that is a stream makes a stencil, while an array makes a colour key. The
    // inversion comes from /Decode [1 0] of object 8.
    EXPECT_EQ(pStencilled->GetMask()->m_nKind, DOC::CMask::eStencil);
    EXPECT_TRUE(pStencilled->GetMask()->m_pImageMask->IsInverted());
}

TEST(ModelSoftMasks, NewMasksWithATransferFunctionReportIt) {
    SNew n;
    BSE::CObjectPtr<DOC::ITransparencyGroup> pGroup =
        n->CreateTransparencyGroup(BSE::CRect(0, 0, 1, 1), BSE::CTransformMatrix(), nullptr, 0);
    const double lo[1] = {0}, hi[1] = {1}, c0[1] = {0}, c1[1] = {1};
    // With end values 0 and 1 and exponent 1 the function maps x to x. Even so it counts as a
    // transfer function.
    BSE::CObjectPtr<DOC::IExponentialFunction> pFunction =
        n->CreateExponentialFunction(lo, 1, hi, 1, nullptr, 0, nullptr, 0, c0, 1, c1, 1, 1);
    const double m[6] = {1, 0, 0, 1, 0, 0};
    BSE::CObjectPtr<DOC::ISoftMask> p = n->CreateSoftMask(m, pGroup, 0, pFunction);
    ASSERT_TRUE(p);
    // The event is reported once and does not stop the creation: the mask exists and its TR entry
    // is written.
    EXPECT_EQ(n.m_recorder.Count(0x80300050), 1);
    PDF::CObject* pDict = dynamic_cast<PDFDOC::CSoftMask*>(p.Get())->GetPdfObject();
    EXPECT_FALSE(PDF::CObjectPtr((*pDict)["TR"]).IsNull());
    EXPECT_EQ(p->GetSubtype(), 0);
    EXPECT_EQ(p->GetGroup(), pGroup.Get());
    DOC::CColorValue bc;
    bc.m_nCount = 3;
    p->SetBackdropColor(bc);
    DOC::CColorValue back;
    EXPECT_TRUE(p->GetBackdropColor(back));
    EXPECT_EQ(back.m_nCount, 3);
    EXPECT_EQ(n->CreateSoftMask(m, pGroup, 1, nullptr)->GetSubtype(), 1);
}
