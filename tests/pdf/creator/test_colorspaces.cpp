// The creator's colour spaces: the spaces a PDF/A output intent allows, the replacement of
// device spaces, and the entries each construction writes.
#include <gtest/gtest.h>

#include "creator_test_util.h"
#include "pdf/objects/array.h"
#include "pdf/objects/values.h"

namespace {

using creatortest::SCreator;

// Checks which colour space the creator hands out and what it writes for it. Most tests make a
// creator, ask for a space and look into the array behind it, where element 0 is the family name
// and element 1 its dictionary, stream or base. The compliance is set when the creator is made,
// and an output intent has to be added before the first space is asked for, since the spaces are
// kept. Family turns a null space into the text "null", so a missing space fails a comparison
// instead of ending the program.
const char* Family(PDF::CColorSpace* p) { return p != nullptr ? p->GetName() : "null"; }

TEST(CreatorColorSpaces, KindsByComplianceAndIntent) {
    struct SCase {
        int nCompliance;
        int nIntent; // 0 none, 1 RGB, 2 CMYK
        // Indexed by the kind passed to GetColorSpace: 0 gray, 1 RGB, 2 CMYK.
        const char* szKinds[3];
    };
    // Compliance 0 leaves the device spaces alone. In the other rows a device space stays only
    // where the intent covers it: gray under either intent, RGB under an RGB one, CMYK under a
    // CMYK one. The rest become CalGray, CalRGB or, as there is no calibrated CMYK family,
    // ICCBased.
    const SCase cases[] = {
        {0, 0, {"DeviceGray", "DeviceRGB", "DeviceCMYK"}},
        {0, 1, {"DeviceGray", "DeviceRGB", "DeviceCMYK"}},
        {0, 2, {"DeviceGray", "DeviceRGB", "DeviceCMYK"}},
        {0x1401, 0, {"CalGray", "CalRGB", "ICCBased"}},
        {0x1401, 1, {"DeviceGray", "DeviceRGB", "ICCBased"}},
        {0x1401, 2, {"DeviceGray", "CalRGB", "DeviceCMYK"}},
        {0x1701, 0, {"CalGray", "CalRGB", "ICCBased"}},
        {0x1701, 1, {"DeviceGray", "DeviceRGB", "ICCBased"}},
        {0x1701, 2, {"DeviceGray", "CalRGB", "DeviceCMYK"}},
    };
    for (const SCase& c : cases) {
        // A new creator for each row, because the spaces found for one intent would be kept for
        // the next.
        SCreator doc(c.nCompliance);
        ASSERT_TRUE(doc.m_bCreated);
        if (c.nIntent != 0) {
            const std::string profile = c.nIntent == 1 ? creatortest::RGBProfile() : creatortest::CMYKProfile();
            ASSERT_FALSE(doc->CreateOutputIntent(readertest::MemoryOf(profile).Get()).IsNull());
        }
        for (int k = 0; k < 3; ++k) {
            PDF::CColorSpace* p = doc->GetColorSpace(k);
            EXPECT_STREQ(Family(p), c.szKinds[k]) << std::hex << c.nCompliance << " intent " << c.nIntent << " kind " << k;
            // The second call returns the same pointer, not an equal space made again.
            EXPECT_EQ(doc->GetColorSpace(k), p); // kept
        }
        PDF::CColorSpace* pCMYK = doc->GetColorSpace(2);
        // Holds for the rows where CMYK is replaced. The profile stream is element 1 of the array
        // and must state four components.
        if (pCMYK != nullptr && std::string(pCMYK->GetName()) == "ICCBased") {
            PDF::CObjectPtr pStream = (*pCMYK->GetObject())[1];
            EXPECT_EQ(pStream["N"]->GetIntegerValue(), 4);
            EXPECT_STREQ(pStream["Alternate"]->GetName(), "DeviceCMYK");
        }
        // The replacement of an Indexed array's base and of a bare device name.
        PDF::CObjectPtr pIndexed(new PDF::CArrayObject());
        pIndexed->Add(PDF::CObjectPtr(new PDF::CNameObject("Indexed")));
        pIndexed->Add(PDF::CObjectPtr(new PDF::CNameObject("DeviceRGB")));
        // The highest index is 0, so the table has one entry of three bytes. Its length is passed
        // with it because a C string would end at the first zero.
        pIndexed->Add(PDF::CObjectPtr(new PDF::CIntegerObject(0)));
        pIndexed->Add(PDF::CObjectPtr(new PDF::CStringObject("\0\0\0", 3)));
        PDF::CObjectPtr pResult = doc->ReplaceDeviceColorSpaces(pIndexed);
        // The array is changed in place: the same object comes back, and its element 1 is then the
        // new base.
        EXPECT_EQ(pResult.Get(), pIndexed.Get());
        PDF::CColorSpace* pBase = PDF::CreateColorSpace(doc.m_pDocument.get(), pIndexed[1].Get());
        EXPECT_STREQ(Family(pBase), c.szKinds[1]);
        // A bare name has no element to change, so the replacement is the returned object.
        PDF::CObjectPtr pGray = doc->ReplaceDeviceColorSpaces(PDF::CObjectPtr(new PDF::CNameObject("DeviceGray")));
        EXPECT_STREQ(Family(PDF::CreateColorSpace(doc.m_pDocument.get(), pGray.Get())), c.szKinds[0]);
    }
}

// Kinds outside 0 to 2 give null, negative ones included.
TEST(CreatorColorSpaces, OtherKindIsNull) {
    SCreator doc;
    EXPECT_EQ(doc->GetColorSpace(3), nullptr);
    EXPECT_EQ(doc->GetColorSpace(-1), nullptr);
}

TEST(CreatorColorSpaces, DefaultCalGrayUnderPdfaWithoutIntent) {
    SCreator doc(0x1701);
    PDF::CColorSpace* p = doc->GetColorSpace(0);
    ASSERT_NE(p, nullptr);
    PDF::CObjectPtr pDict = (*p->GetObject())[1];
    EXPECT_DOUBLE_EQ(pDict["Gamma"]->GetRealValue(), 2.2);
    EXPECT_DOUBLE_EQ(pDict["WhitePoint"][0]->GetRealValue(), 0.9505);
    EXPECT_DOUBLE_EQ(pDict["WhitePoint"][2]->GetRealValue(), 1.089);
    // A black point of zero is the default and is left out.
    EXPECT_TRUE(pDict["BlackPoint"].IsNull());
}

// With one component at zero, CalGray leaves the black point out while CalRGB and Lab write it.
// CalGray writes it once all three are above zero, and Lab leaves it out when all three are zero.
TEST(CreatorColorSpaces, BlackPointRulesDifferByFamily) {
    SCreator doc;
    const double white[3] = {0.9505, 1, 1.089};
    const double partial[3] = {0.1, 0, 0.1};
    const double all[3] = {0.1, 0.1, 0.1};
    const double matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const double gamma[3] = {1, 1, 1};
    // Element 1 of the array is the dictionary; a space that was not created gives a null object.
    auto dict = [](PDF::CColorSpace* p) { return p != nullptr ? (*p->GetObject())[1] : PDF::CObjectPtr(); };
    EXPECT_TRUE(dict(doc->CreateCalGray(white, partial, 1))["BlackPoint"].IsNull());
    EXPECT_FALSE(dict(doc->CreateCalGray(white, all, 1))["BlackPoint"].IsNull());
    EXPECT_FALSE(dict(doc->CreateCalRGB(matrix, white, partial, gamma))["BlackPoint"].IsNull());
    EXPECT_FALSE(dict(doc->CreateLab(white, partial, nullptr))["BlackPoint"].IsNull());
    const double zero[3] = {0, 0, 0};
    EXPECT_TRUE(dict(doc->CreateLab(white, zero, nullptr))["BlackPoint"].IsNull());
}

// A range equal to the default of -100 to 100 is not written, any other is written with all four
// numbers.
TEST(CreatorColorSpaces, LabRange) {
    SCreator doc;
    const double white[3] = {0.9505, 1, 1.089};
    const double defaults[4] = {-100, 100, -100, 100};
    const double wide[4] = {-128, 127, -128, 127};
    PDF::CLabColorSpace* a = doc->CreateLab(white, nullptr, defaults);
    PDF::CLabColorSpace* b = doc->CreateLab(white, nullptr, wide);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE((*a->GetObject())[1]["Range"].IsNull());
    PDF::CObjectPtr pRange = (*b->GetObject())[1]["Range"];
    ASSERT_FALSE(pRange.IsNull());
    EXPECT_EQ(pRange->GetSize(), 4);
    EXPECT_DOUBLE_EQ(pRange[0]->GetRealValue(), -128);
}

TEST(CreatorColorSpaces, IndexedOf256RGBEntries) {
    SCreator doc;
    // 256 entries of three components make 768 bytes.
    std::string lookup(768, '\0');
    // The values wrap at 256, so i = 37 gives 259 - 256 = 3. Neighbouring bytes differ, which
    // shows a shifted or shortened table.
    for (size_t i = 0; i < lookup.size(); ++i)
        lookup[i] = static_cast<char>(i * 7);
    PDF::CIndexedColorSpace* p = doc->CreateIndexed(256, reinterpret_cast<const unsigned char*>(lookup.data()),
                                                    doc->GetStandardColorSpace(1));
    ASSERT_NE(p, nullptr);
    PDF::CObjectPtr pArray(p->GetObject());
    // The call takes the number of entries, the array holds the highest index, hence 255 for 256.
    EXPECT_EQ(pArray[2]->GetIntegerValue(), 255);
    EXPECT_STREQ(pArray[1]->GetName(), "DeviceRGB");
    EXPECT_EQ(creatortest::Decoded(pArray[3]), lookup);
}

TEST(CreatorColorSpaces, ICCBased) {
    SCreator doc;
    // Without an alternate the profile itself decides, and a gray one is refused just like bytes
    // that are no profile.
    EXPECT_EQ(doc->CreateICCBased(readertest::MemoryOf(creatortest::GrayProfile()).Get(), nullptr), nullptr);
    EXPECT_EQ(doc->CreateICCBased(readertest::MemoryOf("no profile").Get(), nullptr), nullptr);
    const std::string rgb = creatortest::RGBProfile();
    PDF::CICCBasedColorSpace* p = doc->CreateICCBased(readertest::MemoryOf(rgb).Get(), nullptr);
    ASSERT_NE(p, nullptr);
    PDF::CObjectPtr pStream = (*p->GetObject())[1];
    EXPECT_EQ(pStream["N"]->GetIntegerValue(), 3);
    EXPECT_STREQ(pStream["Alternate"]->GetName(), "DeviceRGB");
    // The profile is stored byte for byte.
    EXPECT_EQ(creatortest::Decoded(pStream), rgb);
    // With an alternate the profile is not read: a gray one is taken as given.
    const double white[3] = {0.9505, 1, 1.089};
    PDF::CICCBasedColorSpace* q =
        doc->CreateICCBased(readertest::MemoryOf(creatortest::GrayProfile()).Get(), doc->CreateCalGray(white, nullptr, 1));
    ASSERT_NE(q, nullptr);
    EXPECT_STREQ((*q->GetObject())[1]["Alternate"]->GetName(), "CalGray");
    // The component count agrees with CalGray, the alternate that was given.
    EXPECT_EQ((*q->GetObject())[1]["N"]->GetIntegerValue(), 1);
}

TEST(CreatorColorSpaces, SeparationAndDeviceN) {
    SCreator doc;
    DOC::CColorValue three;
    three.m_nCount = 3;
    // A CMYK tint needs four components, so three give null.
    EXPECT_EQ(doc->CreateCMYKSeparation(creatortest::U16(u"Spot"), three), nullptr);
    DOC::CColorValue cmyk;
    cmyk.m_nCount = 4;
    // Component 1 is magenta; it comes back below as element 1 of /C1.
    cmyk.m_aComponents[1] = 0.5;
    PDF::CSeparationColorSpace* p = doc->CreateCMYKSeparation(creatortest::U16(u"Spot Grün"), cmyk);
    ASSERT_NE(p, nullptr);
    PDF::CObjectPtr pArray(p->GetObject());
    // The name goes in as UTF-16 and is kept as UTF-8, where the u with two dots takes the bytes
    // C3 BC.
    EXPECT_STREQ(pArray[1]->GetName(), "Spot Gr\xC3\xBCn");
    EXPECT_STREQ(pArray[2]->GetName(), "DeviceCMYK");
    PDF::CObjectPtr pTint = pArray[3];
    EXPECT_EQ(pTint["FunctionType"]->GetIntegerValue(), 2);
    // Four outputs with a lower and an upper bound each.
    EXPECT_EQ(pTint["Range"]->GetSize(), 8);
    EXPECT_EQ(pTint["C0"]->GetSize(), 4);
    EXPECT_DOUBLE_EQ(pTint["C1"][1]->GetRealValue(), 0.5);
    // An exponent of 1 makes the tint run in a straight line from /C0 to /C1.
    EXPECT_EQ(pTint["N"]->GetIntegerValue(), 1);

    const unsigned short* names[2] = {creatortest::U16(u"A"), creatortest::U16(u"B")};
    PDF::CColorSpace* n = doc->CreateDeviceN(2, names, doc->GetStandardColorSpace(2), pTint);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->GetComponentCount(), 2);
    EXPECT_STREQ((*n->GetObject())[0]->GetName(), "DeviceN");
}

// The replacement follows base and alternate spaces into nested arrays, so an array that contains
// itself would keep it going for ever. The test passes by returning at all, with the same object.
TEST(CreatorColorSpaces, ReplacementStopsOnSelfReferringArrays) {
    SCreator doc(0x1701);
    // An indirect Indexed array whose base is itself, and a DeviceN whose Colorants name it.
    PDF::CObjectPtr pSelf = doc->GetFile()->CreateIndirectObject(0, 0, 3);
    pSelf->Add(PDF::CObjectPtr(new PDF::CNameObject("Indexed")));
    // Element 1 is the place of the base space, so the search for the base leads back to this
    // array.
    pSelf->Add(pSelf);
    pSelf->Add(PDF::CObjectPtr(new PDF::CIntegerObject(0)));
    pSelf->Add(PDF::CObjectPtr(new PDF::CStringObject("\0", 1)));
    EXPECT_EQ(doc->ReplaceDeviceColorSpaces(pSelf).Get(), pSelf.Get());
    PDF::CObjectPtr pSep = doc->GetFile()->CreateIndirectObject(0, 0, 3);
    pSep->Add(PDF::CObjectPtr(new PDF::CNameObject("Separation")));
    pSep->Add(PDF::CObjectPtr(new PDF::CNameObject("S")));
    // Element 2 of a Separation array is its alternate space, here the array itself.
    pSep->Add(pSep);
    // The tint function is left null; it only fills the fourth place of the array.
    pSep->Add(PDF::CObjectPtr());
    EXPECT_EQ(doc->ReplaceDeviceColorSpaces(pSep).Get(), pSep.Get());
}

// The first call makes the creator keep a CalRGB space. If closing did not drop it, the second
// document would still get CalRGB although its compliance allows DeviceRGB.
TEST(CreatorColorSpaces, ClosedCreatorForgetsItsSpaces) {
    SCreator doc(0x1701);
    EXPECT_STREQ(Family(doc->GetColorSpace(1)), "CalRGB");
    EXPECT_TRUE(doc->Close());
    BSE::CObjectPtr<BSE::CMemoryStream> pStream(new BSE::CMemoryStream());
    // Set between Close and Create, so that it applies to the second document from its start.
    doc->SetCompliance(0x2000);
    ASSERT_TRUE(doc->Create(pStream, PDF::CString(), PDF::CString(), -1, 0, nullptr, nullptr, PDF::CString(), true, false));
    EXPECT_STREQ(Family(doc->GetColorSpace(1)), "DeviceRGB");
}

} // namespace
