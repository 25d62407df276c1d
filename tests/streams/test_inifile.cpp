/*
 * Checks the INI reader: which texts it accepts, how it splits them into sections and entries, and
 * how lookups behave. LoadText and LoadBytes put the input into a memory stream and load it,
 * giving a null pointer if the text is refused. EntriesOf then turns a section into a list that
 * can be compared as a whole, order included. Fixed examples set the rules, and generated files
 * check them in many combinations.
 */
#include "streams/inifile.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/object.h"
#include "streams/memorystream.h"
#include "streams/textstream.h"
#include "stream_test_util.h"

namespace {

using pdfa_test::Bytes;
using Ini = BSE::CObjectPtr<BSE::CIniFile>;

// The INI classes take UTF-16 text as unsigned short, which has the size of char16_t here. The
// text must end with a zero, as the literals do.
const unsigned short* U(const char16_t* text) { return reinterpret_cast<const unsigned short*>(text); }

// A null pointer becomes the visible text "<null>", because building a string from null is
// undefined. A missing value thus fails a comparison instead of ending the test run.
std::u16string S(const unsigned short* text) {
    return text ? std::u16string(reinterpret_cast<const char16_t*>(text)) : std::u16string(u"<null>");
}

// The returned Ini takes over the one reference that Load hands out, which is why the first test
// finds a count of 1.
Ini LoadBytes(const Bytes& bytes) {
    BSE::CObjectPtr<BSE::CMemoryStream> stream(new BSE::CMemoryStream(bytes.data(), bytes.size()));
    return Ini(BSE::CIniFile::Load(stream, 0));
}

Ini LoadText(const std::string& text) { return LoadBytes(pdfa_test::ToBytes(text)); }

using Entries = std::vector<std::pair<std::u16string, std::u16string>>;

// Positions are moved on with GetNextPosition and not by adding 1, so the helper does not assume
// that they are consecutive. A section without entries gives an empty list.
Entries EntriesOf(const BSE::CIniSection* section) {
    Entries entries;
    for (int pos = section->GetStartPosition(); pos < section->GetEndPosition();
         pos = section->GetNextPosition(pos))
        entries.emplace_back(S(section->GetKeyAt(pos)), S(section->GetValueAt(pos)));
    return entries;
}

TEST(IniFile, SectionsAndEntriesInFileOrderFoundWithoutCase) {
    Ini ini = LoadText("; font configuration\r\n"
                       "[Fonts]\r\n"
                       "Arial = Liberation Sans\r\n"
                       "  Times New Roman=Liberation Serif  \r\n"
                       "\r\n"
                       "# substitutes\r\n"
                       "Courier=\r\n"
                       "[Replace]  ; second section\n"
                       "=empty key\n"
                       "Helvetica=Arial\n");
    // The text mixes both line ends and holds comments, a blank line, an empty value and an empty
    // key. Blanks around keys and values are dropped, while those inside, as in "Times New Roman",
    // stay.
    ASSERT_TRUE(ini);
    EXPECT_EQ(ini->GetRefCount(), 1);
    BSE::CIniSection* fonts = ini->GetSection(U(u"fonts"));
    ASSERT_NE(fonts, nullptr);
    EXPECT_EQ(S(fonts->GetName()), u"Fonts");
    EXPECT_EQ(EntriesOf(fonts), (Entries{{u"Arial", u"Liberation Sans"},
                                         {u"Times New Roman", u"Liberation Serif"},
                                         {u"Courier", u""}}));
    EXPECT_EQ(S(fonts->GetValue(U(u"ARIAL"))), u"Liberation Sans");
    EXPECT_EQ(S(static_cast<const unsigned short*>(fonts->Find(U(u"times new roman")))), u"Liberation Serif");
    EXPECT_EQ(fonts->GetValue(U(u"Helvetica")), nullptr);

    BSE::CIniSection* replace = BSE::CIniFile::GetSection(ini, U(u"REPLACE"));
    ASSERT_NE(replace, nullptr);
    EXPECT_EQ(EntriesOf(replace), (Entries{{u"", u"empty key"}, {u"Helvetica", u"Arial"}}));
    EXPECT_EQ(ini->GetSectionCount(), 2);
    EXPECT_EQ(ini->GetSectionAt(1), replace);
    EXPECT_EQ(ini->GetSectionAt(2), nullptr);
    EXPECT_EQ(ini->GetSection(U(u"Missing")), nullptr);
    EXPECT_EQ(BSE::CIniFile::GetSection(nullptr, U(u"Fonts")), nullptr);
}

TEST(IniFile, RepeatedNamesAndEntriesOutsideSections) {
    Ini ini = LoadText("top=1\n"
                       "[A]\n"
                       "k=first\n"
                       "other=x\n"
                       "[ a ]\n"
                       "K=second\n"
                       "more=y\n");
    ASSERT_TRUE(ini);
    // Two sections, not three: "top=1" stands before the first header and goes into a section with
    // an empty name, and "[ a ]" continues "[A]", since blanks and case don't count.
    EXPECT_EQ(ini->GetSectionCount(), 2);
    BSE::CIniSection* unnamed = ini->GetSection(U(u""));
    ASSERT_NE(unnamed, nullptr);
    EXPECT_EQ(EntriesOf(unnamed), (Entries{{u"top", u"1"}}));
    BSE::CIniSection* a = ini->GetSection(U(u"A"));
    ASSERT_NE(a, nullptr);
    // The repeated key keeps its place and takes the later spelling and value.
    EXPECT_EQ(EntriesOf(a), (Entries{{u"K", u"second"}, {u"other", u"x"}, {u"more", u"y"}}));
}

TEST(IniFile, IntegerValues) {
    Ini ini = LoadText("[N]\nDec=12\nHex=0x1F\nNeg=-3\nWord=abc\nBlank=\n");
    ASSERT_TRUE(ini);
    const BSE::CIniSection* n = ini->GetSection(U(u"n"));
    ASSERT_NE(n, nullptr);
    // The default of 77 is for a missing key only. A key that exists but holds no number, such as
    // "abc" or nothing, gives 0. The prefix 0x selects base 16, so 0x1F is 16 + 15 = 31.
    const struct {
        const char16_t* key;
        std::int64_t expected;
    } cases[] = {{u"dec", 12}, {u"HEX", 31}, {u"Neg", -3}, {u"Word", 0}, {u"Blank", 0}, {u"Missing", 77}};
    for (const auto& c : cases)
        EXPECT_EQ(n->GetIntegerValue(U(c.key), 77), c.expected) << c.expected;
}

TEST(IniFile, Utf16WithByteOrderMark) {
    const std::u16string text = u"[Sécurité]\r\nclé=valeur ☃\r\n";
    // The two bytes FF FE mark little-endian UTF-16, so the loop writes the low byte of each unit
    // first: U+2603 becomes 03 26. The lookups in capitals show that case is also ignored for
    // accented letters.
    Bytes bytes = {0xFF, 0xFE};
    for (char16_t u : text) {
        bytes.push_back(static_cast<unsigned char>(u));
        bytes.push_back(static_cast<unsigned char>(u >> 8));
    }
    Ini ini = LoadBytes(bytes);
    ASSERT_TRUE(ini);
    const BSE::CIniSection* section = ini->GetSection(U(u"SÉCURITÉ"));
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(S(section->GetValue(U(u"CLÉ"))), u"valeur ☃");
}

TEST(IniFile, WhatIsNotAnIniFile) {
    // One bad line makes the whole load fail; no partial result is returned. The zero character
    // needs the constructor with a length, since the one without would stop at it and leave a
    // valid text.
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"line without equals sign", "[A]\nkey value\n"},
        {"unclosed section", "[A\nk=v\n"},
        {"text after the section", "[A] b\nk=v\n"},
        {"zero character", std::string("[A]\nk=v\0w\n", 11)},
        {"a PDF file", "%PDF-1.7\n1 0 obj\n<< /Type /Catalog >>\nendobj\n"},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(LoadText(c.text)) << c.name;

    EXPECT_EQ(BSE::CIniFile::Load(nullptr), nullptr);
    BSE::CObjectPtr<pdfa_test::CTestStream> invalid(new pdfa_test::CTestStream(pdfa_test::ToBytes("[A]\n")));
    invalid->SetValid(false);
    EXPECT_EQ(BSE::CIniFile::Load(invalid), nullptr);

    // An empty text is an INI file without sections.
    Ini empty = LoadText("");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->GetSectionCount(), 0);
}

TEST(IniFile, SizeBounds) {
    // A line longer than the text reader keeps.
    std::string longLine = "[A]\nk=" + std::string(BSE::CTextInputStream::kMaxLineLength + 1, 'v') + "\n";
    EXPECT_FALSE(LoadText(longLine));

    // A text beyond the INI limit, made of short valid lines.
    std::string line = "key=value\n";
    std::string big;
    big.reserve(BSE::CIniFile::kMaxTextLength + 2 * line.size());
    // Ends at the first whole line that takes the text past the limit. Entries without a section
    // and repeated keys are both allowed, so only the size can cause the refusal.
    while (big.size() <= BSE::CIniFile::kMaxTextLength)
        big += line;
    EXPECT_FALSE(LoadText(big));
}

} // namespace

namespace {

TEST(IniFile, GeneratedFilesReadBackAsWritten) {
    // The seed is fixed, so a failing round can be repeated. Each round writes a text and a model
    // of what it must give, then loads the text and compares the two.
    std::mt19937 gen(3);
    auto blanks = [&] { return std::string(gen() % 3, (gen() & 1) ? ' ' : '\t'); };
    for (int round = 0; round < 50; ++round) {
        std::string text;
        std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> model;
        const char* newline = (gen() & 1) ? "\r\n" : "\n";
        int sections = 1 + static_cast<int>(gen() % 5);
        for (int s = 0; s < sections; ++s) {
            // The number makes each name unique. Equal names would be merged into one section, and
            // the count below would no longer match. Every second name has a blank inside, which
            // must survive the trimming.
            std::string name = "Sec" + std::to_string(s) + (s % 2 ? " x" : "");
            text += blanks() + "[" + blanks() + name + blanks() + "]" + blanks() + newline;
            model.push_back({name, {}});
            int entries = static_cast<int>(gen() % 6);
            for (int e = 0; e < entries; ++e) {
                // Comment lines hold an '=' and brackets on purpose: they must not be read as an
                // entry or a section, and so they are not added to the model.
                if (gen() % 4 == 0)
                    text += std::string((gen() & 1) ? ";" : "#") + " comment = [x]" + newline;
                if (gen() % 4 == 0)
                    text += blanks() + newline;
                // Only the first entry may have an empty key, because a second one would replace
                // it instead of adding an entry.
                std::string key = (e == 0 && gen() % 3 == 0) ? "" : "Key" + std::to_string(e);
                // The second '=' and the ';' belong to the value: only the first '=' separates,
                // and a ';' after a value starts no comment.
                std::string value = (gen() % 4 == 0) ? "" : "v=" + std::to_string(gen() % 1000) + " ;kept";
                text += blanks() + key + blanks() + "=" + blanks() + value + blanks() + newline;
                model.back().second.push_back({key, value});
            }
        }
        Ini ini = LoadText(text);
        ASSERT_TRUE(ini) << text;
        ASSERT_EQ(ini->GetSectionCount(), sections) << text;
        for (int s = 0; s < sections; ++s) {
            const BSE::CIniSection* section = ini->GetSectionAt(s);
            ASSERT_NE(section, nullptr);
            // Widening character by character is correct because the generated names, keys and
            // values are plain ASCII.
            std::u16string name(model[s].first.begin(), model[s].first.end());
            EXPECT_EQ(S(section->GetName()), name);
            Entries expected;
            for (const auto& kv : model[s].second)
                expected.emplace_back(std::u16string(kv.first.begin(), kv.first.end()),
                                      std::u16string(kv.second.begin(), kv.second.end()));
            EXPECT_EQ(EntriesOf(section), expected) << text;
        }
    }
}

TEST(IniFile, RandomBytesNeverCrash) {
    std::mt19937 gen(11);
    // Mostly characters with a meaning in INI files, so that many texts get past the first checks,
    // with a UTF-8 letter and the two byte order mark bytes among them. About one piece in eight
    // is an arbitrary byte, which may also be zero.
    static const char* const kPieces[] = {"[", "]", "=", ";", "#", "\n", "\r", " ", "\t", "a", "B",
                                          "\xC3\xA9", "\xFF", "\xFE"};
    for (int round = 0; round < 500; ++round) {
        std::string text;
        int pieces = static_cast<int>(gen() % 200);
        for (int i = 0; i < pieces; ++i) {
            if (gen() % 8 == 0)
                text += static_cast<char>(gen());
            else
                text += kPieces[gen() % (sizeof kPieces / sizeof kPieces[0])];
        }
        Ini ini = LoadText(text);
        // Either outcome of the load is accepted. When it succeeds, all entries are walked so that
        // their stored text is really read.
        if (ini) {
            for (int s = 0; s < ini->GetSectionCount(); ++s)
                EntriesOf(ini->GetSectionAt(s));
        }
    }
}

} // namespace
