// Compound fonts by code page over DejaVu Sans in a creator's document: single-byte faces with
// /Differences over WinAnsiEncoding, composite faces from the creator, the PDF/A-1 rules, the
// faces kept per code page, failures that store nothing, and the completion of locked faces.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../../pdf/creator/creator_test_util.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "streams/filestream.h"
#include "text/cmaps/tounicode.h"
#include "text/fonts/compoundfont.h"
#include "text/fonts/font.h"

namespace {

// An absolute path to a system font, so each test that opens it first checks that the file exists
// and skips itself otherwise.
const char* const kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Holds a creator's document, the opened font program and the base face made from it. A failed
// step leaves m_pBase null instead of reporting an error, so the tests assert on it or on
// Compound() before going on.
struct SCompound {
    creatortest::SCreator m_creator;
    BSE::CObjectPtr<BSE::CFileStream> m_pProgram;
    PDF::CFont* m_pBase = nullptr;

    // bSubset decides whether the base font is a subset. With true its dictionary stays locked
    // until the document is completed, which the tests of locked faces rely on.
    explicit SCompound(int nCompliance = 0, bool bSubset = false) : m_creator(nCompliance) {
        m_pProgram = new BSE::CFileStream(kDejaVuSans, BSE::CFileStream::eRead, nullptr);
        if (m_creator.m_bCreated && m_pProgram->IsValid())
            m_pBase = m_creator->CreateFont(m_pProgram.Get(), nullptr, "WinAnsiEncoding", bSubset, false);
    }
    // Gives null when there is no base face, so one assertion on the result covers the whole
    // setup.
    PDF::CCompoundFont* Compound() { return m_pBase != nullptr ? m_pBase->GetCompoundFont() : nullptr; }
};

// A missing key or a value that is not a name gives an empty string, so a comparison with an
// expected name fails without a null being followed.
std::string NameEntry(PDF::CFont* pFont, const char* szKey) {
    PDF::CObjectPtr v = (*pFont->GetDictionary())[szKey];
    return !v.IsNull() && v->IsName() ? v->GetName() : std::string();
}

TEST(CompoundFont, CodePageFontOfAnUnembeddedTrueTypeProgram) {
    if (!std::filesystem::exists(kDejaVuSans))
        GTEST_SKIP() << "DejaVu Sans is not installed";
    SCompound c;
    ASSERT_NE(c.m_pBase, nullptr);
    PDF::CCompoundFont* pCompound = c.Compound();
    ASSERT_NE(pCompound, nullptr) << "the code-page font gets a compound font";
    EXPECT_EQ(c.m_pBase->GetCodePage(), 1252);
    // The base face is stored in the family under its own code page, so this request makes nothing
    // new.
    EXPECT_EQ(pCompound->GetFont(1252), c.m_pBase) << "the base face serves its own code page";
    // The mask keeps bits 0 to 8, which the OS/2 table uses for the Windows code pages 1250 to
    // 1258. All nine have to be set.
    EXPECT_EQ(pCompound->GetCodePageRange1() & 0x1FF, 0x1FFu) << "the program's OS/2 code-page bits";
}

TEST(CompoundFont, CyrillicFaceWithDifferencesRunsAndWidths) {
    if (!std::filesystem::exists(kDejaVuSans))
        GTEST_SKIP() << "DejaVu Sans is not installed";
    SCompound c;
    ASSERT_NE(c.Compound(), nullptr);
    PDF::CFont* pFace = c.Compound()->GetFont(1251);
    ASSERT_NE(pFace, nullptr);
    // Compares pointers: the first request stores the face under its code page and the second
    // finds it there.
    EXPECT_EQ(c.Compound()->GetFont(1251), pFace) << "a second request gives the same face";
    EXPECT_EQ(pFace->GetCodePage(), 1251);
    EXPECT_EQ(pFace->GetCompoundFont(), c.Compound());
    EXPECT_EQ(NameEntry(pFace, "Subtype"), "TrueType");
    EXPECT_EQ(NameEntry(pFace, "BaseFont"), NameEntry(c.m_pBase, "BaseFont"));
    PDF::CObject* pDict = pFace->GetDictionary();
    // Both entries have to lead to the same object; a descriptor with equal contents would not do.
    EXPECT_EQ(PDF::CObjectPtr((*pDict)["FontDescriptor"]).Get(), PDF::CObjectPtr((*c.m_pBase->GetDictionary())["FontDescriptor"]).Get())
        << "the faces share the base face's descriptor";
    EXPECT_EQ(PDF::CObjectPtr((*pDict)["FirstChar"])->GetIntegerValue(), 32);
    EXPECT_EQ(PDF::CObjectPtr((*pDict)["LastChar"])->GetIntegerValue(), 255);
    PDF::CObjectPtr pWidths = (*pDict)["Widths"];
    // One width for each code from FirstChar to LastChar: 255 - 32 + 1 = 224. The width of a code
    // is at index code - 32, and the size is asserted first because the lines below index the
    // array.
    ASSERT_EQ(pWidths->GetSize(), 224);
    // The 64 basic Russian letters of 1251, at indexes 160 to 223 of the widths.
    for (int code = 0xC0; code <= 0xFF; ++code)
        EXPECT_GT(PDF::CObjectPtr(pWidths[code - 32])->GetIntegerValue(), 0) << "Cyrillic letter at " << code;
    // Index 152 - 32 = 120. An undefined code keeps its place with width 0, otherwise all later
    // widths would shift.
    EXPECT_EQ(PDF::CObjectPtr(pWidths[0x98 - 32])->GetIntegerValue(), 0) << "0x98 is undefined in 1251";
    PDF::CObjectPtr pEncoding = (*pDict)["Encoding"];
    ASSERT_TRUE(pEncoding->IsDictionary());
    EXPECT_STREQ(PDF::CObjectPtr((*pEncoding)["BaseEncoding"])->GetName(), "WinAnsiEncoding");
    // The runs: a number starts each run of codes whose name differs from WinAnsiEncoding.
    PDF::CObjectPtr pDifferences = (*pEncoding)["Differences"];
    // Collects each code that the array renames. A number sets the code, and a name takes the
    // current code and moves on by one: 136 /x 192 /y /z gives 136, 192 and 193.
    std::vector<int> codes;
    // Starts below every code so that any first number passes the check in the loop. A name in
    // front of the first number would be collected as -1 and fail the lower limit further down.
    int code = -1;
    std::string first;
    for (int i = 0; i < pDifferences->GetSize(); ++i) {
        PDF::CObjectPtr e = pDifferences[i];
        if (e->IsInteger()) {
            // After a run the code stands one past its last name. With names at 192 and 193 it is
            // 194, so the next number must be at least 195: 194 would merely continue the run, and
            // a smaller one would go backwards.
            ASSERT_GT(e->GetIntegerValue(), code) << "a number only where a run breaks";
            code = static_cast<int>(e->GetIntegerValue());
        } else {
            ASSERT_TRUE(e->IsName());
            codes.push_back(code++);
        }
    }
    ASSERT_FALSE(codes.empty());
    EXPECT_GE(codes.front(), 32);
    EXPECT_LE(codes.back(), 255);
    auto has = [&](int n) { return std::find(codes.begin(), codes.end(), n) != codes.end(); };
    EXPECT_FALSE(has('A')) << "ASCII is WinAnsi's";
    EXPECT_FALSE(has(0x82)) << "quotesinglbase is the same in both";
    EXPECT_FALSE(has(0xA9)) << "copyright is the same in both";
    // Each of these codes has another character in the two encodings: 0xC0 is Cyrillic A against
    // Agrave, 0x88 is Euro against circumflex.
    EXPECT_TRUE(has(0xC0) && has(0xFF) && has(0x88) && has(0xA8));
    // The face's ToUnicode from its encoding.
    ASSERT_FALSE(PDF::CObjectPtr((*pDict)["ToUnicode"]).IsNull());
    const PDF::IToUnicode* pMap = pFace->GetToUnicode();
    ASSERT_NE(pMap, nullptr);
    unsigned short u[4] = {};
    // The return value is the number of units written. It is asserted before u[0] is read, so that
    // a value left over from an earlier call cannot pass as the answer.
    ASSERT_EQ(pMap->GetUnicode(0xC0, u, 4), 1);
    EXPECT_EQ(u[0], 0x0410);
    ASSERT_EQ(pMap->GetUnicode(0x88, u, 4), 1);
    EXPECT_EQ(u[0], 0x20AC);
}

TEST(CompoundFont, ThaiAndBalticFacesFromTheirOwnTables) {
    if (!std::filesystem::exists(kDejaVuSans))
        GTEST_SKIP() << "DejaVu Sans is not installed";
    // The tables are static and need no font. Each maps a code to an index into g_glyphList, so a
    // character is reached in two steps: code to index, then index to name or value.
    const unsigned short* pThai = PDF::CCompoundFont::GetCodePageTable(874);
    const unsigned short* pBaltic = PDF::CCompoundFont::GetCodePageTable(1257);
    ASSERT_NE(pThai, nullptr);
    ASSERT_NE(pBaltic, nullptr);
    // Codes without a character hold 0, the index of the glyph list's empty name.
    EXPECT_EQ(pThai[0x1F], 0);
    EXPECT_EQ(pThai[0x7F], 0);
    EXPECT_STREQ(PDF::g_glyphList[pThai[0xA1]].m_szName, "kokaithai");
    EXPECT_EQ(PDF::g_glyphList[pBaltic[0xC0]].m_nUnicode, 0x0104) << "Aogonek";
    // 1252 has no table of its own; a null result means that no single-byte face is built from a
    // table for that page.
    EXPECT_EQ(PDF::CCompoundFont::GetCodePageTable(1252), nullptr);
    SCompound c;
    ASSERT_NE(c.Compound(), nullptr);
    PDF::CFont* pFace = c.Compound()->GetFont(1257);
    ASSERT_NE(pFace, nullptr);
    EXPECT_NE(pFace, c.Compound()->GetFont(1251));
}

TEST(CompoundFont, CompositeFacesByCodePage) {
    if (!std::filesystem::exists(kDejaVuSans))
        GTEST_SKIP() << "DejaVu Sans is not installed";
    SCompound c;
    ASSERT_NE(c.Compound(), nullptr);
    // 12345 is no code page the family knows, so the request ends at the Identity-H face.
    PDF::CFont* pIdentity = c.Compound()->GetFont(12345);
    ASSERT_NE(pIdentity, nullptr);
    EXPECT_TRUE(pIdentity->IsComposite());
    EXPECT_EQ(NameEntry(pIdentity, "Encoding"), "Identity-H");
    EXPECT_EQ(pIdentity->GetCodePage(), 0) << "identity faces are stored under 0";
    // Code page 0 asks for the identity face directly and gets the one already made for 12345.
    EXPECT_EQ(c.Compound()->GetFont(0), pIdentity);
    // The face must not also be stored under the number that was asked for.
    EXPECT_EQ(c.Compound()->GetFaces().count(12345), 0u);
    PDF::CFont* pKorean = c.Compound()->GetFont(949);
    // Unlike the unknown page, 949 has its own predefined CMap and is stored under its own number.
    ASSERT_NE(pKorean, nullptr);
    EXPECT_EQ(NameEntry(pKorean, "Encoding"), "UniKS-UCS2-H");
    EXPECT_EQ(pKorean->GetCodePage(), 949);
    EXPECT_NE(c.Compound()->GetFont(932), pKorean);
}

// Code page 1252 is in no table: a family whose base face has another code page shows it
// through the Identity-H face.
TEST(CompoundFont, CodePage1252OfAnotherBaseIsTheIdentityFace) {
    if (!std::filesystem::exists(kDejaVuSans))
        GTEST_SKIP() << "DejaVu Sans is not installed";
    SCompound c;
    ASSERT_NE(c.Compound(), nullptr);
    PDF::CFont* pCyrillic = c.Compound()->GetFont(1251);
    ASSERT_NE(pCyrillic, nullptr);
    // Builds a second family around the Cyrillic face. Its constructor attaches it to that face,
    // as the next line checks, so from here on the face no longer leads to the first family.
    auto* pOther = new PDF::CCompoundFont(pCyrillic, 1251, c.m_pProgram.Get(), nullptr, c.Compound()->GetProgram(), false);
    EXPECT_EQ(pCyrillic->GetCompoundFont(), pOther);
    EXPECT_EQ(pOther->GetFont(1251), pCyrillic);
    // 1252 is neither this family's base code page nor in a table, so the request falls through to
    // the identity face.
    PDF::CFont* pLatin = pOther->GetFont(1252);
    ASSERT_NE(pLatin, nullptr);
    EXPECT_TRUE(pLatin->IsComposite());
    EXPECT_EQ(NameEntry(pLatin, "Encoding"), "Identity-H");
    // The face is stored under 0 and not under 1252, the same rule as for an unknown code page.
    EXPECT_EQ(pOther->GetFaces().count(0), 1u);
    EXPECT_EQ(pOther->GetFaces().count(1252), 0u);
}

TEST(CompoundFont, PDFA1FacesAreType1AndShareOneIdentityFace) {
    if (!std::filesystem::exists(kDejaVuSans))
        GTEST_SKIP() << "DejaVu Sans is not installed";
    SCompound c(PDF::kCompliancePDFA1b);
    ASSERT_NE(c.Compound(), nullptr);
    PDF::CFont* pGreek = c.Compound()->GetFont(1253);
    ASSERT_NE(pGreek, nullptr);
    EXPECT_EQ(NameEntry(pGreek, "Subtype"), "Type1");
    EXPECT_TRUE(PDF::CObjectPtr((*pGreek->GetDictionary())["ToUnicode"]).IsNull()) << "only TrueType faces";
    PDF::CFont* pJapanese = c.Compound()->GetFont(932);
    ASSERT_NE(pJapanese, nullptr);
    // Without PDF/A-1 the East Asian pages 949 and 932 had different faces. Here 932 and 936 give
    // one and the same face, stored under 0.
    EXPECT_EQ(c.Compound()->GetFont(936), pJapanese);
    EXPECT_EQ(NameEntry(pJapanese, "Encoding"), "Identity-H");
    EXPECT_EQ(pJapanese->GetCodePage(), 0);
}

// A double for the creator's services: counts, and fails the first composite request.
class CFlakyServices : public PDF::ICompoundFontServices {
public:
    // Keeps a plain pointer to the real services, which must outlive this object because the calls
    // are passed on to them.
    explicit CFlakyServices(PDF::ICompoundFontServices* pReal) : m_pReal(pReal) {}
    bool IsCreator(PDF::CDocument* p) override { return m_pReal->IsCreator(p); }
    PDF::CFont* CreateFont(PDF::CDocument* pDocument, PDF::IByteStream* pProgram, const unsigned short* szName,
                           const char* szEncoding, bool bSubset, bool bEmbed) override {
        // Compares the count before raising it: the first call sees 0 and fails, the second sees 1
        // and goes through, leaving the count at 2.
        if (m_nCreated++ == 0)
            return nullptr;
        return m_pReal->CreateFont(pDocument, pProgram, szName, szEncoding, bSubset, bEmbed);
    }
    bool CompleteFont(PDF::CDocument* pDocument, PDF::CFont* pFont) override {
        return m_pReal->CompleteFont(pDocument, pFont);
    }
    PDF::ICompoundFontServices* m_pReal;
    int m_nCreated = 0;
};

TEST(CompoundFont, ACreatorFailureStoresNothing) {
    if (!std::filesystem::exists(kDejaVuSans))
        GTEST_SKIP() << "DejaVu Sans is not installed";
    SCompound c;
    ASSERT_NE(c.Compound(), nullptr);
    PDF::ICompoundFontServices* pReal = PDF::GetCompoundFontServices();
    ASSERT_NE(pReal, nullptr);
    CFlakyServices flaky(pReal);
    // The services are a program-wide setting and flaky is a local object. The real ones are put
    // back before the first assertion, since an assertion that left the test early would leave a
    // dangling pointer for later tests.
    PDF::SetCompoundFontServices(&flaky);
    PDF::CFont* pFirst = c.Compound()->GetFont(0);
    // Taken between the two requests, because the second one succeeds and adds a face.
    const size_t nAfterFailure = c.Compound()->GetFaces().size();
    PDF::CFont* pSecond = c.Compound()->GetFont(0);
    PDF::SetCompoundFontServices(pReal);
    EXPECT_EQ(pFirst, nullptr);
    EXPECT_EQ(nAfterFailure, 1u) << "only the base face";
    ASSERT_NE(pSecond, nullptr) << "the next request tries again";
    // Both requests reached the services, so the failure was not remembered as an answer.
    EXPECT_EQ(flaky.m_nCreated, 2);
}

TEST(CompoundFont, NoFacesOutsideACreatorDocument) {
    if (!std::filesystem::exists(kDejaVuSans))
        GTEST_SKIP() << "DejaVu Sans is not installed";
    SCompound c;
    ASSERT_NE(c.Compound(), nullptr);
    PDF::ICompoundFontServices* pReal = PDF::GetCompoundFontServices();
    PDF::SetCompoundFontServices(nullptr);
    // Without services neither a single-byte nor a composite face can be made. EXPECT lets the
    // test run on after a failure, so the services are restored in any case.
    EXPECT_EQ(c.Compound()->GetFont(1251), nullptr);
    EXPECT_EQ(c.Compound()->GetFont(0), nullptr);
    PDF::SetCompoundFontServices(pReal);
    // The request that failed above now succeeds, so the null result was not stored for 1251.
    EXPECT_NE(c.Compound()->GetFont(1251), nullptr);
}

// A subset base font: the faces stay locked until the document's end, when the creator
// completes them with the codes the text used.
TEST(CompoundFont, LockedFacesCompletedAtTheEnd) {
    if (!std::filesystem::exists(kDejaVuSans))
        GTEST_SKIP() << "DejaVu Sans is not installed";
    SCompound c(0, true);
    ASSERT_NE(c.Compound(), nullptr);
    ASSERT_TRUE(c.m_pBase->GetDictionary()->IsLocked());
    PDF::CFont* pCyrillic = c.Compound()->GetFont(1251);
    PDF::CFont* pGreek = c.Compound()->GetFont(1253);
    ASSERT_NE(pCyrillic, nullptr);
    ASSERT_NE(pGreek, nullptr);
    EXPECT_TRUE(pCyrillic->GetDictionary()->IsLocked());
    // Marks codes as the text output would. Completion cuts the widths down to the codes used in
    // each face.
    c.m_pBase->GetUsedCodes().Set('A');
    // 0xC1 is left out on purpose, to show what happens to an unused code between two used ones.
    pCyrillic->GetUsedCodes().Set(0xC0);
    pCyrillic->GetUsedCodes().Set(0xC2);
    // Holds a reference of its own, so the dictionary can still be read after completion.
    PDF::CObjectPtr pCyrillicDict(pCyrillic->GetDictionary());
    EXPECT_TRUE(c.m_creator->CompletePendingObjects());
    EXPECT_FALSE(pCyrillicDict->IsLocked());
    PDF::CObjectPtr pWidths = (*pCyrillicDict)["Widths"];
    EXPECT_EQ(PDF::CObjectPtr((*pCyrillicDict)["FirstChar"])->GetIntegerValue(), 0xC0);
    EXPECT_EQ(PDF::CObjectPtr((*pCyrillicDict)["LastChar"])->GetIntegerValue(), 0xC2);
    // 0xC2 - 0xC0 + 1 = 3: the unused 0xC1 keeps a place, because the array covers the whole range
    // from FirstChar to LastChar.
    EXPECT_EQ(pWidths->GetSize(), 3);
}

TEST(CompoundFont, CompleteFontsFailsWhenAFaceCannotBeFlushed) {
    if (!std::filesystem::exists(kDejaVuSans))
        GTEST_SKIP() << "DejaVu Sans is not installed";
    SCompound c(0, true);
    ASSERT_NE(c.Compound(), nullptr);
    PDF::CFont* pCyrillic = c.Compound()->GetFont(1251);
    ASSERT_NE(pCyrillic, nullptr);
    c.m_pBase->GetUsedCodes().Set('A');
    // Gives the face something to complete, so that the extra lock is the only difference from a
    // completion that succeeds.
    pCyrillic->GetUsedCodes().Set(0xC0);
    // Held once more: unlocking for the flush leaves it locked, so the flush fails.
    pCyrillic->GetDictionary()->Lock();
    // The failure of a single face has to reach the caller through the result for the whole
    // document.
    EXPECT_FALSE(c.m_creator->CompletePendingObjects());
    // Locks are counted, so this takes back only the extra one set by the test.
    pCyrillic->GetDictionary()->Unlock();
}

} // namespace
