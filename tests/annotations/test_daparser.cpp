/*
 * Feeds default appearance strings to CDAParser and checks the standard font, size and fill colour
 * it settles on. Check compares one string with its expected row, and the tables run it without a
 * document, with a new one and with one whose form has font resources. The last tests use
 * malformed strings and those found in the corpus, where the only demand is that some font comes
 * back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../pdf/document/document_test_util.h"
#include "annotations/daparser.h"
#include "text/encodings/standard14.h"

namespace {

// A negative size or an empty color means that value is not compared.
struct SCase {
    const char* da;
    const char* font; // standard font name
    double size;
    std::vector<double> color;
};

void Check(PDF::CDocument* pDocument, const SCase& c) {
    PDF::CDAParser parser(pDocument, c.da, static_cast<int>(std::strlen(c.da)));
    EXPECT_TRUE(parser.Parse()) << c.da;
    // A failed ASSERT leaves only Check, so the caller's loop still goes on to the next row.
    ASSERT_NE(parser.GetStandardFont(), nullptr) << c.da;
    EXPECT_STREQ(parser.GetStandardFont()->m_szName, c.font) << c.da;
    if (c.size >= 0)
        EXPECT_EQ(parser.GetFontSize(), c.size) << c.da;
    const DOC::CColorValue& color = parser.GetFillColor();
    if (!c.color.empty()) {
        ASSERT_EQ(color.m_nCount, static_cast<int>(c.color.size())) << c.da;
        for (size_t i = 0; i < c.color.size(); ++i)
            EXPECT_EQ(color.m_aComponents[i], c.color[i]) << c.da;
    }
}

TEST(DAParser, WithoutForm) {
    // The last Tf wins, and a size of 0 is kept as it stands. Names are matched by short form, by
    // PostScript name and with a style after a comma. An unknown name or a string without Tf ends
    // at Helvetica.
    const SCase cases[] = {
        {"/Helv 12 Tf 0 g", "Helvetica", 12, {0}},
        {"/TiRo 9 Tf 1 0 0 rg", "Times-Roman", 9, {1, 0, 0}},
        {"/ArialMT 8 Tf", "Helvetica", 8, {}},
        {"/Arial,BoldItalic 8 Tf", "Helvetica-BoldOblique", 8, {}},
        {"/CourierNewPS-BoldMT 7 Tf 0 0 0 1 k", "Courier-Bold", 7, {0, 0, 0, 1}},
        {"/ZaDb 0 Tf", "ZapfDingbats", 0, {}},
        {"/Cour 5 Tf /TiBI 6 Tf", "Times-BoldItalic", 6, {}},
        {"/Unknown 10 Tf", "Helvetica", 10, {}},
        {"0.5 g", "Helvetica", -1, {0.5}},
        {"", "Helvetica", -1, {}},
    };
    for (const auto& c : cases)
        Check(nullptr, c);
    doctest::SCreated doc;
    ASSERT_TRUE(doc.m_bCreated);
    for (const auto& c : cases)
        Check(doc.m_pDocument.get(), c);
}

TEST(DAParser, FontsOfTheFormResources) {
    // Helv deliberately points to Courier-Oblique here, so a lookup by name and one through the
    // resources give different fonts.
    const std::string pdf = doctest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [] /DR << /Font << /F1 3 0 R /Helv 4 0 R >> >> >> >>",
        "<< /Type /Pages /Kids [] /Count 0 >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Bold >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Courier-Oblique >>",
    });
    doctest::SOpened doc(pdf);
    ASSERT_TRUE(doc.m_bOpened);
    // F1 can be found only through the resources. HeBO is missing there and still resolves by its
    // name; F2 is known to neither and becomes Helvetica.
    const SCase cases[] = {
        {"/F1 10 Tf", "Times-Bold", 10, {}},
        {"/Helv 11 Tf", "Courier-Oblique", 11, {}}, // the resource wins over the name
        {"/F2 10 Tf", "Helvetica", 10, {}},
        {"/HeBO 10 Tf", "Helvetica-BoldOblique", 10, {}},
    };
    for (const auto& c : cases)
        Check(doc.m_pDocument.get(), c);
}

TEST(DAParser, HostileStringsGiveAFont) {
    // The string with the zero byte needs its explicit length, as construction from a plain
    // literal would end at that byte.
    const std::string cases[] = {
        "/Helv 12 Tf ]]]] >> ((( 0 g", "Tf Tf Tf", "/Helv", std::string(5000, '['), std::string("\0\xff/x 1 Tf", 8),
        "BI /W 1 /H 1 ID x EI /TiRo 3 Tf", "q q q q Q Q Q Q Q Q /Helv 2 Tf", "/Helv (a Tf 12",
    };
    for (const auto& s : cases) {
        PDF::CDAParser parser(nullptr, s.data(), static_cast<int>(s.size()));
        // The result is ignored on purpose: a malformed string may fail to parse but must still
        // leave a font.
        parser.Parse();
        EXPECT_NE(parser.GetStandardFont(), nullptr) << s.substr(0, 40);
    }
    PDF::CDAParser parser(nullptr, nullptr, 0);
    EXPECT_TRUE(parser.Parse());
    EXPECT_STREQ(parser.GetStandardFont()->m_szName, "Helvetica");
}

} // namespace

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

namespace {

// Every DA string written uncompressed in the test corpus parses to a font.
TEST(DAParser, CorpusStrings) {
    const std::filesystem::path root(PDFA_SHARED_DIR "/corpus");
    if (!std::filesystem::exists(root))
        GTEST_SKIP() << "no corpus";
    int nStrings = 0;
    std::set<std::string> seen;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file() || entry.file_size() > (8u << 20))
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::string data(static_cast<std::size_t>(entry.file_size()), '\0');
        in.read(data.data(), static_cast<std::streamsize>(data.size()));
        for (std::size_t pos = data.find("/DA"); pos != std::string::npos; pos = data.find("/DA", pos + 3)) {
            // Only blanks and line ends may stand between the key and its string. A longer name
            // that starts with /DA, a hex string or a reference is passed over here.
            std::size_t open = data.find_first_not_of(" \r\n", pos + 3);
            if (open == std::string::npos || data[open] != '(')
                continue;
            // The first closing parenthesis ends the string, so one with nested or escaped
            // parentheses is tested cut short. The limit of 512 keeps a stray match from taking in
            // unrelated data.
            std::size_t close = data.find(')', open);
            if (close == std::string::npos || close - open > 512)
                continue;
            // insert reports false in second for a string already seen, so repeated strings are
            // parsed once.
            if (!seen.insert(data.substr(open + 1, close - open - 1)).second)
                continue;
            // The parser gets the text between the parentheses: with open at 10 and close at 21 it
            // starts at 11 and has 21 - 10 - 1 = 10 bytes.
            PDF::CDAParser parser(nullptr, data.data() + open + 1, static_cast<int>(close - open - 1));
            parser.Parse();
            EXPECT_NE(parser.GetStandardFont(), nullptr) << entry.path() << " " << data.substr(open, close - open + 1);
            ++nStrings;
        }
    }
    EXPECT_GT(nStrings, 0);
}

} // namespace
