// Unicode corrections of a document's fonts from an INI file.
#include <gtest/gtest.h>

#include <string>

#include "creator_test_util.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/values.h"
#include "streams/memorystream.h"
#include "text/cmaps/tounicode.h"

namespace {

using creatortest::SCreator;
using PDF::CObjectPtr;

// Corrects the Unicode values of loaded fonts from INI text and reads them back. Text wraps the
// INI source in a memory stream, SimpleFont loads a font into the document, and UnicodeOf asks
// that font for a code's text. The font must be loaded before UpdateFontUnicodes runs, because a
// section is matched against the fonts the document already has.
BSE::CObjectPtr<BSE::CMemoryStream> Text(const std::string& s) {
    BSE::CObjectPtr<BSE::CMemoryStream> p(new BSE::CMemoryStream(0, s.size() + 16));
    p->Write(reinterpret_cast<const unsigned char*>(s.data()), s.size());
    p->Reset();
    return p;
}

// Builds the font dictionary by hand as an indirect object and then has the document load it. The
// entries go in before GetFont, so the font is read from a complete dictionary.
PDF::CFont* SimpleFont(SCreator& doc, const char* szBaseFont) {
    CObjectPtr p = doc->GetFile()->CreateIndirectObject(0, 0, 3);
    p->AddEntry("Type", CObjectPtr(new PDF::CNameObject("Font")));
    p->AddEntry("Subtype", CObjectPtr(new PDF::CNameObject("Type1")));
    p->AddEntry("BaseFont", CObjectPtr(new PDF::CNameObject(szBaseFont)));
    p->AddEntry("Encoding", CObjectPtr(new PDF::CNameObject("WinAnsiEncoding")));
    return doc->GetFont(p.Get());
}

// A font without a map and a code without a mapping both give an empty string, so results can be
// compared before and after an update without further checks.
std::u16string UnicodeOf(PDF::CFont* pFont, int code) {
    const PDF::IToUnicode* p = pFont->GetToUnicode();
    unsigned short out[8] = {};
    const int n = p != nullptr ? p->GetUnicode(static_cast<unsigned short>(code), out, 8) : 0;
    return std::u16string(reinterpret_cast<const char16_t*>(out), static_cast<size_t>(n > 0 ? n : 0));
}

// Valid and invalid lines are mixed to show that a bad line costs the true result but does not
// stop the good ones from being applied. The section [MyFont] also reaches the font whose name
// carries a subset prefix.
TEST(FontUnicodes, EntriesOfTheFontsSectionAreApplied) {
    SCreator doc;
    PDF::CFont* pFont = SimpleFont(doc, "ABCDEF+MyFont");
    ASSERT_NE(pFont, nullptr);
    const std::u16string before67 = UnicodeOf(pFont, 67);
    // Keys may be decimal or hex, and values numbers or quoted text: 0x47 = 90 gives Z. The keys
    // 256, -1 and the twenty-digit one do not fit a byte code, and 70 has no value. The
    // 300-character section must end [MyFont], or its line for 65 would overwrite the ligature.
    const std::string ini = "[MyFont]\n"
                            "65 = 0x66 0x69\n"
                            "66 = 'Z'\n"
                            "0x47 = 90\n"
                            "67 = 0xFEFF\n"
                            "256 = 0x41\n"
                            "-1 = 0x41\n"
                            "99999999999999999999 = 0x41\n"
                            "70 =\n"
                            "[" + std::string(300, 'x') + "]\n"
                            "65 = 0x42\n"
                            "[NotLoaded]\n"
                            "65 = 0x43\n";
    EXPECT_FALSE(doc->UpdateFontUnicodes(Text(ini).Get()));
    EXPECT_EQ(UnicodeOf(pFont, 65), u"\uFB01");  // f i, stored as the ligature
    EXPECT_EQ(UnicodeOf(pFont, 66), u"Z");
    EXPECT_EQ(UnicodeOf(pFont, 0x47), u"Z");
    EXPECT_EQ(UnicodeOf(pFont, 67), before67);  // the invalid entry changed nothing
    // The change must mark the font's dictionary as modified.
    EXPECT_TRUE(pFont->GetDictionary()->IsDirty());
}

TEST(FontUnicodes, ValidFileAnswersTrueOtherFilesFalse) {
    SCreator doc;
    PDF::CFont* pFont = SimpleFont(doc, "MyFont");
    ASSERT_NE(pFont, nullptr);
    EXPECT_TRUE(doc->UpdateFontUnicodes(Text("[MyFont]\n0x41 = 0x0042\n").Get()));
    EXPECT_EQ(UnicodeOf(pFont, 0x41), u"B");
    // The length is given because the text contains a zero byte, where a plain C string would end.
    const std::string binary("\x01\x02\x00garbage", 10);
    EXPECT_FALSE(doc->UpdateFontUnicodes(Text(binary).Get()));
    // A refused file leaves the earlier correction in place.
    EXPECT_EQ(UnicodeOf(pFont, 0x41), u"B");
    EXPECT_FALSE(doc->UpdateFontUnicodes(nullptr));
    // A byte-order mark starts the text; a section for a font without a loaded font is ignored.
    EXPECT_TRUE(doc->UpdateFontUnicodes(Text("\xEF\xBB\xBF[Other]\n65 = 0x41\n").Get()));
}

} // namespace
