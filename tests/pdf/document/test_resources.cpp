// Resources, the standard colour spaces, form XObjects and short resource names.
#include <gtest/gtest.h>

#include <string>

#include "colour/pdfcolorspace.h"
#include "document_test_util.h"
#include "pdf/objects/name.h"
#include "pdf/document/resources.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/values.h"

namespace {

using doctest::MakePdf;
using doctest::SCreated;
using doctest::SOpened;

// The dictionary is a direct object without an object number, held only by the handle returned.
// Several tests below depend on its being direct.
PDF::CObjectPtr Dict() {
    return PDF::CObjectPtr(new PDF::CDictionaryObject());
}

TEST(Resources, SameObjectSameName) {
    SCreated doc;
    ASSERT_TRUE(doc.m_bCreated);
    PDF::CObjectPtr pFont = doc->GetFile()->CreateIndirectObject(0, 0, 2);
    pFont->AddEntry("Type", PDF::CObjectPtr(new PDF::CNameObject("Font")));
    PDF::CResources resources(Dict());
    // The resource is recognised by its object and not by its content, so adding the same font
    // again returns the stored name and leaves the category with one entry.
    const char* szFirst = resources.AddFont(doc.m_pDocument.get(), pFont);
    ASSERT_NE(szFirst, nullptr);
    EXPECT_STREQ(szFirst, "F0");
    EXPECT_STREQ(resources.AddFont(doc.m_pDocument.get(), pFont), "F0");
    EXPECT_EQ(resources["Font"]->GetSize(), 1);
    EXPECT_EQ(resources.GetResource("Font", "F0").Get(), pFont.Get());
    // An equal but other object gets a new name.
    PDF::CObjectPtr pOther = doc->GetFile()->CreateIndirectObject(0, 0, 2);
    pOther->AddEntry("Type", PDF::CObjectPtr(new PDF::CNameObject("Font")));
    EXPECT_STREQ(resources.AddFont(doc.m_pDocument.get(), pOther), "F1");
    // No dictionary: null.
    PDF::CResources none;
    EXPECT_EQ(none.AddFont(doc.m_pDocument.get(), pFont), nullptr);
    EXPECT_TRUE(none.GetResource("Font", "F0").IsNull());
}

TEST(Resources, NamesAreUniqueInTheDocument) {
    SCreated doc;
    ASSERT_TRUE(doc.m_bCreated);
    PDF::CResources resources(Dict());
    PDF::CObjectPtr pXObjects = Dict();
    pXObjects->AddEntry("X0", Dict());
    pXObjects->AddEntry("X1", Dict());
    resources->AddEntry("XObject", pXObjects);
    // The document's counter starts at 0, but X0 and X1 are taken in this dictionary, so the
    // search moves on to X2. The counter then stands at 3, one past the number used.
    EXPECT_STREQ(resources.AddXObject(doc.m_pDocument.get(), Dict()), "X2");
    EXPECT_EQ(doc->GetResourceCounter(), 3u);
    PDF::CResources other(Dict());
    // The counter is shared by all categories and all resource dictionaries of the document. An
    // empty dictionary therefore still starts at 3 and not at 0.
    EXPECT_STREQ(other.AddExtGState(doc.m_pDocument.get(), Dict()), "GS3");
    // Without a document the count of the category's entries starts the search.
    PDF::CResources loose(Dict());
    PDF::CObjectPtr pFonts = Dict();
    // Three entries make the search start at F3. That name is taken, so the next one, F4, is used.
    for (const char* sz : {"A", "B", "F3"})
        pFonts->AddEntry(sz, Dict());
    loose->AddEntry("Font", pFonts);
    EXPECT_STREQ(loose.AddFont(nullptr, Dict()), "F4");
    // SetResource keeps a taken name.
    PDF::CObjectPtr pKept = pFonts["A"];
    loose.SetResource("Font", "A", Dict());
    EXPECT_EQ(pFonts["A"].Get(), pKept.Get());
    // The name P is free, so the entry is stored, and the Pattern category, missing until now, is
    // created for it.
    loose.SetResource("Pattern", "P", Dict());
    EXPECT_FALSE(loose.GetPattern(nullptr, "P").IsNull());
}

TEST(Resources, ExtGStatesAreShared) {
    SCreated doc;
    ASSERT_TRUE(doc.m_bCreated);
    PDF::CDocument* pDoc = doc.m_pDocument.get();
    PDF::CResources resources(Dict());
    const char* szOverprint = resources.GetOverprintExtGState(pDoc, true, true, 1);
    ASSERT_NE(szOverprint, nullptr);
    EXPECT_STREQ(resources.GetOverprintExtGState(pDoc, true, true, 1), szOverprint);
    PDF::CObjectPtr pState = resources.GetExtGState(pDoc, szOverprint);
    ASSERT_FALSE(pState.IsNull());
    // Both flags are the same, so OP alone is enough: in PDF it also applies to filling when op is
    // absent. With the flags false and true below, op has to be written out.
    EXPECT_TRUE(pState["op"].IsNull());
    EXPECT_TRUE(pState["OP"]->GetBooleanValue());
    EXPECT_EQ(pState["OPM"]->GetIntegerValue(), 1);
    PDF::CObjectPtr pMixed =
        resources.GetExtGState(pDoc, resources.GetOverprintExtGState(pDoc, false, true, -1));
    EXPECT_FALSE(pMixed["op"]->GetBooleanValue());
    EXPECT_TRUE(pMixed["OPM"].IsNull());
    // A value of -1 means that the entry is left out, and a null blend mode leaves out BM. Only ca
    // is written from the two opacities, while a null mask is written as SMask None.
    const char* szFade = resources.GetTransparencyExtGState(pDoc, nullptr, false, nullptr, 0.5, -1);
    ASSERT_NE(szFade, nullptr);
    EXPECT_STREQ(resources.GetTransparencyExtGState(pDoc, nullptr, false, nullptr, 0.5, -1), szFade);
    PDF::CObjectPtr pFade = resources.GetExtGState(pDoc, szFade);
    EXPECT_DOUBLE_EQ(pFade["ca"]->GetRealValue(), 0.5);
    EXPECT_TRUE(pFade["CA"].IsNull());
    EXPECT_TRUE(pFade["BM"].IsNull());
    EXPECT_FALSE(pFade["AIS"]->GetBooleanValue());
    EXPECT_TRUE(PDF::IsName(pFade["SMask"], "None"));
    // A direct soft mask is never shared.
    PDF::CObjectPtr pMask = Dict();
    const char* szA = resources.GetTransparencyExtGState(pDoc, "Multiply", true, pMask, -1, -1);
    const char* szB = resources.GetTransparencyExtGState(pDoc, "Multiply", true, pMask, -1, -1);
    EXPECT_STRNE(szA, szB);
    // Pointing at another dictionary forgets the cached names.
    resources.SetObject(Dict());
    EXPECT_STRNE(resources.GetOverprintExtGState(pDoc, true, true, 1), "");
    // One entry shows that the state was written again into the new dictionary. A name kept from
    // the old dictionary would lead to nothing here.
    EXPECT_EQ(resources["ExtGState"]->GetSize(), 1);
}

TEST(Resources, ColorSpaces) {
    SOpened doc(MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"}));
    ASSERT_TRUE(doc.m_bOpened);
    PDF::CDocument* pDoc = doc.m_pDocument.get();
    PDF::CResources resources(Dict());
    PDF::CObjectPtr pSpaces = Dict();
    // The entry contradicts the device name on purpose: if the dictionary were consulted,
    // DeviceRGB would give the gray space.
    pSpaces->AddEntry("DeviceRGB", PDF::CObjectPtr(new PDF::CNameObject("DeviceGray")));
    pSpaces->AddEntry("CS0", PDF::CObjectPtr(new PDF::CNameObject("DeviceCMYK")));
    resources->AddEntry("ColorSpace", pSpaces);
    EXPECT_EQ(resources.GetColorSpace(pDoc, "DeviceRGB"), pDoc->GetStandardColorSpace(1))
        << "device names never consult the dictionary";
    EXPECT_EQ(resources.GetColorSpace(pDoc, "RGB"), pDoc->GetStandardColorSpace(1));
    // CS0 is no device name, so it is looked up, and its value DeviceCMYK leads to the document's
    // shared space of kind 2. Comparing pointers works because each standard space is made once.
    EXPECT_EQ(resources.GetColorSpace(pDoc, "CS0"), pDoc->GetStandardColorSpace(2));
    EXPECT_EQ(resources.GetColorSpace(pDoc, "Pattern"), pDoc->GetStandardColorSpace(9));
    EXPECT_EQ(resources.GetColorSpace(pDoc, "Nothing"), nullptr);
    EXPECT_EQ(resources.GetColorSpace(pDoc, nullptr), nullptr);
    // Fonts stay unavailable: null, and nothing is cached.
    EXPECT_EQ(resources.GetFont(pDoc, "F1"), nullptr);
}

TEST(StandardColorSpaces, MadeOncePerKind) {
    SCreated doc;
    ASSERT_TRUE(doc.m_bCreated);
    for (int nKind : {0, 1, 2, 5, 9}) {
        PDF::CColorSpace* p = doc->GetStandardColorSpace(nKind);
        ASSERT_NE(p, nullptr) << nKind;
        // The second call must return the same pointer, because other code compares standard
        // spaces by address, as the test above does.
        EXPECT_EQ(doc->GetStandardColorSpace(nKind), p);
    }
    EXPECT_EQ(doc->GetStandardColorSpace(5)->GetFamily(), DOC::eFamilyLab);
    EXPECT_EQ(doc->GetStandardColorSpace(9)->GetFamily(), DOC::eFamilyPattern);
    // Numbers outside the range and kinds in between without a standard space are treated alike:
    // the answer is null.
    for (int nKind : {-1, 3, 4, 6, 7, 8, 10, 13})
        EXPECT_EQ(doc->GetStandardColorSpace(nKind), nullptr) << nKind;
}

TEST(StandardColorSpaces, DefaultNames) {
    EXPECT_STREQ(PDF::GetDefaultColorSpaceName("DeviceGray"), "DefaultGray");
    EXPECT_STREQ(PDF::GetDefaultColorSpaceName("DeviceRGB"), "DefaultRGB");
    EXPECT_STREQ(PDF::GetDefaultColorSpaceName("DeviceCMYK"), "DefaultCMYK");
    // Only the three full device names have a default. The short form RGB and a name that already
    // is a default give null.
    for (const char* sz : {"RGB", "DefaultRGB", "", "Lab"})
        EXPECT_EQ(PDF::GetDefaultColorSpaceName(sz), nullptr) << sz;
    EXPECT_EQ(PDF::GetDefaultColorSpaceName(nullptr), nullptr);
}

TEST(FormXObject, Created) {
    SCreated doc;
    ASSERT_TRUE(doc.m_bCreated);
    PDF::CObjectPtr pForm = doc->CreateFormXObject(BSE::CRect(0, 0, 100, 50));
    ASSERT_FALSE(pForm.IsNull());
    EXPECT_TRUE(PDF::IsName(pForm["Type"], "XObject"));
    EXPECT_TRUE(PDF::IsName(pForm["Subtype"], "Form"));
    EXPECT_EQ(pForm["FormType"]->GetIntegerValue(), 1);
    EXPECT_DOUBLE_EQ(pForm["BBox"][2]->GetRealValue(), 100);
    EXPECT_TRUE(pForm["Filter"].IsNull());
    BSE::CObjectPtr<PDF::IByteStream> pData(pForm->OnGetDecodedStream());
    ASSERT_FALSE(pData.IsNull());
    pData->Reset();
    unsigned char buffer[8];
    // The buffer has room for eight bytes, so a result of 1 shows that the single space is the
    // whole content of a new form.
    EXPECT_EQ(pData->Read(buffer, sizeof buffer), 1u);
    EXPECT_EQ(buffer[0], ' ');
    doc.Finish();
}

TEST(NameLimit, LongAndInvalidNames) {
    BSE::CBasicString<char> out;
    const std::string s127(127, 'a'), s128(128, 'a');
    // 127 bytes is the longest name that stays. The result false means that the name can be used
    // as it is, and out is left empty, so the caller must go on with the original.
    EXPECT_FALSE(PDF::CName::LimitLength(out, s127.c_str()));
    EXPECT_EQ(out.GetLength(), 0u);
    ASSERT_TRUE(PDF::CName::LimitLength(out, s128.c_str()));
    const std::string first(out.GetData());
    EXPECT_EQ(first.size(), 8u);
    EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos);
    BSE::CBasicString<char> again;
    PDF::CName::LimitLength(again, s128.c_str());
    EXPECT_EQ(std::string(again.GetData()), first) << "stable";
    EXPECT_EQ(first, "ad5b3fdb") << "the first 4 bytes of the SHA-1 digest";
    BSE::CBasicString<char> invalid;
    // The name is short, but a lone E9 byte is not valid UTF-8, so it is replaced like a name that
    // is too long. The same letter as the two bytes C3 A9 is valid and stays.
    EXPECT_TRUE(PDF::CName::LimitLength(invalid, "Caf\xE9"));
    EXPECT_EQ(invalid.GetLength(), 8u);
    EXPECT_NE(std::string(invalid.GetData()), first);
    BSE::CBasicString<char> utf8;
    EXPECT_FALSE(PDF::CName::LimitLength(utf8, "Caf\xC3\xA9"));
}

} // namespace
