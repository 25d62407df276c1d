/*
 * Loads border arrays, border style dictionaries and appearance characteristics from short pieces
 * of PDF text and checks the values read and the objects written back. The border tests give each
 * border an owning annotation, because its setters mark that owner as modified. Loading comes
 * first, then the fields are compared, then CreateObject or Store shows which entries are written.
 * Most cases sit in tables whose source text is printed on failure.
 */
#include <gtest/gtest.h>

#include <vector>

#include "../pdf/document/document_test_util.h"
#include "annot_test_util.h"
#include "annotations/annotation.h"

using annottest::Parse;

namespace {

struct SBorderCase {
    const char* text;
    double width;
    std::vector<double> dashes;
};

TEST(Border, ArrayCases) {
    // A bad dash element (zero, negative or not a number) sets the width to 0, so the border
    // vanishes. An empty dash array, a fourth entry that is no array, or a fifth entry only costs
    // the dashes and keeps the width. An array with fewer than three entries falls back to width
    // 1.
    const SBorderCase cases[] = {
        {"[0 0 2]", 2, {}},
        {"[0 0 2 [3 2]]", 2, {3, 2}},
        {"[0 0 2 [3 0]]", 0, {}},
        {"[0 0 2 [3 -1]]", 0, {}},
        {"[0 0 2 [3 /x]]", 0, {}},
        {"[0 0 2 []]", 2, {}},
        {"[1 1]", 1, {}},
        {"[0 0 2 5]", 2, {}},
        {"[0 0 4 [1 2] 7]", 4, {}},
    };
    BSE::CObjectPtr<PDF::CSquareAnnotation> pAnnot(new PDF::CSquareAnnotation());
    for (const auto& c : cases) {
        PDF::CObjectPtr pArray = Parse(c.text);
        BSE::CObjectPtr<PDF::CAnnotBorder> pBorder(new PDF::CAnnotBorder(pAnnot.Get(), pArray.Get()));
        EXPECT_EQ(pBorder->m_dWidth, c.width) << c.text;
        // This must be an ASSERT: the loop below indexes m_aDashes by the expected count.
        ASSERT_EQ(pBorder->m_nDashCount, static_cast<int>(c.dashes.size())) << c.text;
        for (size_t i = 0; i < c.dashes.size(); ++i)
            EXPECT_EQ(pBorder->m_aDashes[i], c.dashes[i]) << c.text;
        EXPECT_EQ(pBorder->IsDashed(), !c.dashes.empty()) << c.text;
    }
    // A missing array counts as the default border of width 1, not as no border.
    BSE::CObjectPtr<PDF::CAnnotBorder> pNull(new PDF::CAnnotBorder(pAnnot.Get(), nullptr));
    EXPECT_EQ(pNull->m_dWidth, 1);
    EXPECT_TRUE(pNull->IsDefault());
}

TEST(Border, ArrayWrittenBack) {
    BSE::CObjectPtr<PDF::CSquareAnnotation> pAnnot(new PDF::CSquareAnnotation());
    PDF::CObjectPtr pArray = Parse("[0 0 2 [3 2]]");
    BSE::CObjectPtr<PDF::CAnnotBorder> pBorder(new PDF::CAnnotBorder(pAnnot.Get(), pArray.Get()));
    PDF::CObjectPtr pOut = pBorder->CreateObject();
    ASSERT_EQ(pOut->GetSize(), 4);
    EXPECT_EQ(pOut[2]->GetRealValue(), 2);
    EXPECT_EQ(pOut[3]->GetSize(), 2);
    EXPECT_EQ(pOut[3][1]->GetRealValue(), 2);
}

// An empty written string has a second meaning: the border must then report IsDefault.
struct SStyleCase {
    const char* text;
    double width;
    int style;
    std::vector<double> dashes;
    const char* written; // keys written back, in order
};

TEST(BorderStyle, DictionaryCases) {
    // Entries equal to their defaults are not written, so "/W 1 /S /S" leaves nothing. A dashed
    // style without D gets the dash 3, which is not written either. With style B the dashes are
    // read but D is left out on writing. Twenty dashes are cut to the 16 that are kept.
    const SStyleCase cases[] = {
        {"<< /S /D >>", 1, 1, {3}, "S"},
        {"<< /W 1 /S /S >>", 1, 0, {}, ""},
        {"<< >>", 1, 0, {}, ""},
        {"<< /W 3 /S /D /D [2 1] >>", 3, 1, {2, 1}, "W S D"},
        {"<< /S /B /D [2] >>", 1, 2, {2}, "S"},
        {"<< /S /U /W 0 >>", 0, 4, {}, "W S"},
        {"<< /S /D /D [1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20] >>", 1, 1,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, "S D"},
    };
    BSE::CObjectPtr<PDF::CInkAnnotation> pAnnot(new PDF::CInkAnnotation());
    for (const auto& c : cases) {
        PDF::CObjectPtr pDict = Parse(c.text);
        BSE::CObjectPtr<PDF::CAnnotBorderStyle> pBorder(new PDF::CAnnotBorderStyle(pAnnot.Get(), pDict.Get()));
        EXPECT_EQ(pBorder->m_dWidth, c.width) << c.text;
        EXPECT_EQ(pBorder->m_nStyle, c.style) << c.text;
        ASSERT_EQ(pBorder->m_nDashCount, static_cast<int>(c.dashes.size())) << c.text;
        for (size_t i = 0; i < c.dashes.size(); ++i)
            EXPECT_EQ(pBorder->m_aDashes[i], c.dashes[i]) << c.text;
        PDF::CObjectPtr pOut = pBorder->CreateObject();
        // Joins the keys with single blanks in dictionary order, for example "W S D", so a changed
        // order fails as well as a missing key.
        std::string keys;
        for (int pos = pOut->GetBegin(); pos != pOut->GetEnd(); pos = pOut->GetNext(pos))
            keys += (keys.empty() ? "" : " ") + std::string(pOut->GetKey(pos));
        EXPECT_EQ(keys, c.written) << c.text;
        EXPECT_EQ(pBorder->IsDefault(), std::string(c.written).empty()) << c.text;
    }
}

TEST(BorderStyle, UnknownStyleKeptAndEmptyDashesWritten) {
    BSE::CObjectPtr<PDF::CInkAnnotation> pAnnot(new PDF::CInkAnnotation());
    BSE::CObjectPtr<PDF::CAnnotBorderStyle> pBorder(new PDF::CAnnotBorderStyle(pAnnot.Get()));
    // Style 3 is set first so that keeping the old value can be told from falling back to 0 when
    // Load meets the unknown name Q.
    pBorder->SetStyle(3);
    PDF::CObjectPtr pDict = Parse("<< /S /Q >>");
    pBorder->Load(pDict.Get());
    EXPECT_EQ(pBorder->m_nStyle, 3);
    // A dashed style with no dashes set writes D as an empty array; leaving D out would read back
    // as the default dash 3.
    pBorder->SetStyle(1);
    PDF::CObjectPtr pOut = pBorder->CreateObject();
    ASSERT_FALSE(pOut["D"].IsNull());
    EXPECT_EQ(pOut["D"]->GetSize(), 0);
}

TEST(BorderStyle, SettersMarkTheOwner) {
    BSE::CObjectPtr<PDF::CInkAnnotation> pAnnot(new PDF::CInkAnnotation());
    // Both flags are cleared first, so what is seen below comes from the setters alone. With date
    // tracking off, a new width marks the annotation modified but not edited.
    pAnnot->SetModified(false);
    pAnnot->SetTrackingDate(false);
    auto* pBorder = static_cast<PDF::CAnnotBorderStyle*>(pAnnot->GetBorder());
    pBorder->SetWidth(0);
    EXPECT_TRUE(pAnnot->IsModified());
    EXPECT_FALSE(pAnnot->IsEdited());
    const double dashes[] = {4, 2};
    pBorder->SetDashArray(dashes, 2);
    // Setting dashes also switches the style to dashed; no SetStyle call is needed.
    EXPECT_EQ(pBorder->m_nStyle, 1);
    EXPECT_TRUE(pBorder->IsDashed());
}

TEST(AppearanceCharacts, Rotation) {
    // Angles are brought into 0 to 359 by whole turns: 450 - 360 = 90 and -450 + 720 = 270. What
    // is no multiple of 90, or no number, becomes 0.
    const std::pair<const char*, int> cases[] = {
        {"450", 90}, {"-90", 270}, {"45", 0}, {"720", 0}, {"-450", 270}, {"180", 180}, {"/x", 0},
    };
    for (const auto& c : cases) {
        BSE::CObjectPtr<PDF::CAppearanceCharacts> pMK(new PDF::CAppearanceCharacts());
        PDF::CObjectPtr pDict = Parse(std::string("<< /R ") + c.first + " >>");
        EXPECT_TRUE(pMK->Load(pDict.Get(), nullptr));
        EXPECT_EQ(pMK->GetRotation(), c.second) << c.first;
    }
}

TEST(AppearanceCharacts, ColoursAndStore) {
    BSE::CObjectPtr<PDF::CAppearanceCharacts> pMK(new PDF::CAppearanceCharacts());
    PDF::CObjectPtr pDict = Parse("<< /BG [1 0] /BC [0 0 1] /CA (Go) /TP 1 /IX 5 >>");
    ASSERT_TRUE(pMK->Load(pDict.Get(), nullptr));
    // Two components make no colour, so BG reads as null, while the three of BC are accepted.
    EXPECT_EQ(pMK->GetBackgroundColor(), nullptr);
    ASSERT_NE(pMK->GetBorderColor(), nullptr);
    EXPECT_EQ(pMK->GetBorderColor()->m_nCount, 3);
    EXPECT_EQ(pMK->GetTextPosition(), 1);
    BSE::CObjectPtr<PDF::CAppearanceCharacts> pNone(new PDF::CAppearanceCharacts());
    // Without a dictionary Load returns false, and Store of an object with nothing set creates
    // none.
    EXPECT_FALSE(pNone->Load(nullptr, nullptr));
    EXPECT_EQ(pNone->Store(nullptr), nullptr);

    pMK->SetModified(false);
    DOC::CColorValue gray;
    gray.m_nCount = 1;
    pMK->SetBackgroundColor(gray);
    EXPECT_TRUE(pMK->IsModified());
    PDF::CObject* pOut = pMK->Store(nullptr);
    // Store updates the dictionary it was loaded from and returns that same object, which is why
    // pDict can be examined afterwards.
    ASSERT_EQ(pOut, pDict.Get());
    EXPECT_FALSE(pDict["IX"].IsNull()); // entries not modelled stay
    EXPECT_EQ(pDict["BG"]->GetSize(), 1);
}

TEST(AppearanceCharacts, NewDictionaryInTheDocument) {
    doctest::SCreated doc;
    ASSERT_TRUE(doc.m_bCreated);
    BSE::CObjectPtr<PDF::CAppearanceCharacts> pMK(new PDF::CAppearanceCharacts());
    pMK->m_nRotation = 90;
    pMK->m_caption = PDF::CString("OK");
    // With no dictionary loaded, Store makes a new numbered object in the document and registers
    // pMK under that number.
    PDF::CObject* pOut = pMK->Store(doc.m_pDocument.get());
    ASSERT_NE(pOut, nullptr);
    EXPECT_GT(pOut->GetObjNumber(), 0);
    EXPECT_EQ(doc->FindSemanticObject(pOut->GetObjNumber()), pMK.Get());
    EXPECT_EQ((*pOut)["R"]->GetIntegerValue(), 90);
    EXPECT_EQ((*pOut)["CA"]->GetStringValue(), PDF::CString("OK"));
    // pMK is declared after doc and is therefore released first, so its registration is taken out
    // before that.
    doc->UnregisterSemanticObject(pOut->GetObjNumber());
}

} // namespace
