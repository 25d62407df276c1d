// Text showing in a font of a code-page family: the text is split into runs by the code page
// of its characters, each shown in the family's member for that code page; spaces and ASCII
// stay in the current run, and the East Asian code pages need the program's bits.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "../../common/testregex.h"
#include "../document/document_test_util.h"
#include "pdf/content/contentgeneratorex.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/values.h"
#include "streams/memorystream.h"
#include "text/fonts/font.h"

namespace {

// A simple font with WinAnsiEncoding, every code 500 wide.
PDF::CObjectPtr SimpleFont() {
    PDF::CObjectPtr pDict(new PDF::CDictionaryObject());
    pDict->AddEntry("Type", PDF::CObjectPtr(new PDF::CNameObject("Font")));
    pDict->AddEntry("Subtype", PDF::CObjectPtr(new PDF::CNameObject("Type1")));
    pDict->AddEntry("BaseFont", PDF::CObjectPtr(new PDF::CNameObject("Family")));
    pDict->AddEntry("Encoding", PDF::CObjectPtr(new PDF::CNameObject("WinAnsiEncoding")));
    pDict->AddEntry("FirstChar", PDF::CObjectPtr(new PDF::CIntegerObject(0)));
    pDict->AddEntry("LastChar", PDF::CObjectPtr(new PDF::CIntegerObject(255)));
    PDF::CObjectPtr pWidths(new PDF::CArrayObject());
    for (int i = 0; i < 256; ++i)
        pWidths->Add(PDF::CObjectPtr(new PDF::CIntegerObject(500)));
    pDict->AddEntry("Widths", pWidths);
    return pDict;
}

// A family of a Latin (1252), a Cyrillic (1251) and a Japanese (932) member. The members are
// WinAnsi fonts, so letters outside it are written with the bullet's code (and the result is
// false); what is tested is where the runs split and which member shows each.
class CTestFamily : public PDF::ICodePageFamily {
public:
    explicit CTestFamily(PDF::CDocument* pDocument)
        : m_pLatinDict(SimpleFont()), m_pCyrillicDict(SimpleFont()), m_pJapaneseDict(SimpleFont()),
          m_latin(pDocument, m_pLatinDict.Get()), m_cyrillic(pDocument, m_pCyrillicDict.Get()),
          m_japanese(pDocument, m_pJapaneseDict.Get()) {}
    int GetCodePage(PDF::CFont* p) override {
        return p == &m_latin ? 1252 : p == &m_cyrillic ? 1251 : p == &m_japanese ? 932 : 0;
    }
    PDF::CFont* GetMember(int n) override {
        return n == 1252 ? &m_latin : n == 1251 ? &m_cyrillic : n == 932 ? &m_japanese : nullptr;
    }
    unsigned int GetCodePageBits() override { return m_nBits; }
    bool IsPDFA1() override { return m_bPDFA1; }

    PDF::CObjectPtr m_pLatinDict, m_pCyrillicDict, m_pJapaneseDict;
    PDF::CType1Font m_latin, m_cyrillic, m_japanese;
    unsigned int m_nBits = 0xFFFFFFFF;
    bool m_bPDFA1 = false;
};

class CFamilyWriter : public PDF::CContentGeneratorEx {
public:
    CFamilyWriter(PDF::CDocument* pDocument, PDF::CObject* pResources, PDF::IByteStream* pStream,
                  CTestFamily* pFamily)
        : CContentGeneratorEx(pDocument, pResources, pStream), m_pFamily(pFamily) {}
    PDF::ICodePageFamily* GetCodePageFamily(PDF::CFont* pFont) override {
        return m_pFamily->GetCodePage(pFont) != 0 ? m_pFamily : nullptr;
    }
    CTestFamily* m_pFamily;
};

struct SRunCase {
    const char* m_szName;
    std::u16string m_text;
    bool m_bPDFA1;
    unsigned int m_nBits;
    // The runs after the text position: font (L, C or J) and string, as a pattern.
    std::vector<std::pair<char, const char*>> m_runs;
    bool m_bResult;
};

class SplitsRuns : public ::testing::TestWithParam<SRunCase> {};

TEST_P(SplitsRuns, FontChangesBetweenRuns) {
    const SRunCase& c = GetParam();
    doctest::SCreated doc;
    CTestFamily family(doc.m_pDocument.get());
    family.m_bPDFA1 = c.m_bPDFA1;
    family.m_nBits = c.m_nBits;
    PDF::CObjectPtr pResources(new PDF::CDictionaryObject());
    BSE::CObjectPtr<BSE::CMemoryStream> pStream(new BSE::CMemoryStream());
    CFamilyWriter g(doc.m_pDocument.get(), pResources.Get(), pStream.Get(), &family);
    g.SetFont(&family.m_latin);
    g.SetFontSize(10);
    g.SetTextPosition(100, 700);
    const auto* pText = reinterpret_cast<const unsigned short*>(c.m_text.c_str());
    // One width per unit, split as the text is.
    std::vector<double> widths(c.m_text.size(), -1);
    EXPECT_EQ(g.GetCharWidths(pText, widths.data(), static_cast<int>(c.m_text.size()), true), c.m_bResult);
    for (double d : widths)
        EXPECT_DOUBLE_EQ(d, 5);
    g.SetFont(&family.m_latin);
    EXPECT_EQ(g.ShowText(pText, nullptr, static_cast<int>(c.m_text.size()), true), c.m_bResult);
    // The text matrix moved by every unit's advance.
    EXPECT_NEAR(g.GetRequestedState().m_aTextMatrix[4], 100 + 5.0 * c.m_text.size(), 1e-9);
    g.Close();
    std::string s(static_cast<size_t>(pStream->GetLength()), '\0');
    pStream->ReadAt(0, reinterpret_cast<unsigned char*>(s.data()), s.size());
    // The resource names of the members, by what the writer added.
    std::map<const PDF::CObject*, std::string> names;
    PDF::CObjectPtr pFonts = (*pResources)["Font"];
    ASSERT_FALSE(pFonts.IsNull()) << s;
    for (int i = pFonts->GetBegin(); i != pFonts->GetEnd(); i = pFonts->GetNext(i))
        names[pFonts->GetValue(i).Get()] = pFonts->GetKey(i);
    auto name = [&](char k) {
        const PDF::CObject* p = k == 'L'   ? family.m_pLatinDict.Get()
                                : k == 'C' ? family.m_pCyrillicDict.Get()
                                           : family.m_pJapaneseDict.Get();
        return names.count(p) != 0 ? names[p] : std::string("?");
    };
    // The font is written with the first text, then again at each change.
    std::string pattern = "BT\n";
    char nFont = 0;
    for (size_t i = 0; i < c.m_runs.size(); ++i) {
        if (c.m_runs[i].first != nFont)
            pattern += "/" + name(c.m_runs[i].first) + " 10 Tf\n";
        nFont = c.m_runs[i].first;
        if (i == 0)
            pattern += "100 700 Td\n";
        pattern += std::string(c.m_runs[i].second) + " Tj\n";
    }
    EXPECT_TRUE(testregex::Match(s, pattern + "ET\n")) << s << "\nwanted\n" << pattern;
    // The last run's font stays selected.
    EXPECT_EQ(name(c.m_runs.back().first), names[g.GetRequestedState().m_pFont->GetDictionary()]);
}

std::string RunCaseName(const ::testing::TestParamInfo<SRunCase>& info) {
    return info.param.m_szName;
}

INSTANTIATE_TEST_SUITE_P(
    Generator, SplitsRuns,
    ::testing::Values(
        SRunCase{"LatinOnly", u"Ab 1", false, 0xFFFFFFFF, {{'L', "\\(Ab 1\\)"}}, true},
        SRunCase{"LatinThenCyrillic",
                 u"Ab \u0410\u0411 1, \u0412",
                 false,
                 0xFFFFFFFF,
                 {{'L', "\\(Ab \\)"}, {'C', "<959520312C2095>"}},
                 false},
        SRunCase{"CyrillicThenLatin",
                 u"\u0410 \u0411e\u00E9",
                 false,
                 0xFFFFFFFF,
                 {{'C', "<95209565>"}, {'L', "<E9>"}},
                 false},
        // An arrow selects no code page: the family has no member for it, so the font stays
        // and a new run begins.
        SRunCase{"NoCodePageKeepsFont",
                 u"\u0410\u2192 ",
                 false,
                 0xFFFFFFFF,
                 {{'C', "<95>"}, {'C', "<9520>"}},
                 false},
        SRunCase{
            "JapaneseWithProgramBits", u"A\u3042", false, 1u << 17, {{'L', "\\(A\\)"}, {'J', "<95>"}}, false},
        SRunCase{
            "JapaneseNotUnderPdfA1", u"A\u3042", true, 1u << 17, {{'L', "\\(A\\)"}, {'L', "<95>"}}, false},
        SRunCase{
            "JapaneseNotWithoutProgramBits", u"A\u3042", false, 0, {{'L', "\\(A\\)"}, {'L', "<95>"}}, false}),
    RunCaseName);

} // namespace
