/*
 * Checks the message catalogue from its source to the formatted text. The compiled table is
 * compared with messages.tsv in both directions, looked up by code and used for printf-style
 * formatting, and the generator script is run on good and malformed input. Small helpers convert
 * between the unsigned short text of the library and std::u16string so that results can be
 * compared and printed. The tests need the source tree at run time, and the generator test also
 * needs python3 and a writable /tmp.
 */
#include "base/messages.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

namespace {

// The macro must expand to a string literal naming a directory two levels below the one that
// contains src.
const std::string kSourceDir = std::string(PDFA_TEST_SOURCE_DIR) + "/../../src/base";

// A null template becomes a visible marker, so a code that is missing from the table shows up as a
// readable mismatch instead of a crash.
std::u16string Text(const unsigned short* text) {
    return text ? std::u16string(reinterpret_cast<const char16_t*>(text)) : std::u16string(u"<null>");
}

const unsigned short* U(const char16_t* text) { return reinterpret_cast<const unsigned short*>(text); }

std::u16string Widen(const std::string& text) {
    // The catalogue source is ASCII.
    return std::u16string(text.begin(), text.end());
}

// Collects the variable arguments and passes them on as a va_list. Nothing checks them against the
// template, so number, type and character width must match its conversions. A negative result is
// returned as a marker text that equals none of the expected ones.
std::u16string Format(size_t size, uint32_t code, ...) {
    // The filler is not zero, so a zero found at buffer[n] was written by the formatter.
    std::u16string buffer(size, u'\x7777');
    va_list args;
    va_start(args, code);
    int n = BSE::FormatMessageV(reinterpret_cast<unsigned short*>(buffer.data()), size, code, args);
    va_end(args);
    if (n < 0)
        return u"<failed>";
    // The result counts the units written without the terminator, also when the text was cut, and
    // therefore stays below the buffer size.
    EXPECT_LT(static_cast<size_t>(n), size);
    EXPECT_EQ(buffer[n], u'\0');
    return buffer.substr(0, n);
}

TEST(MessageCatalogue, CompiledTableIsSortedWithoutDuplicates) {
    size_t count = BSE::GetMessageCount();
    ASSERT_GT(count, 500u);
    uint32_t previous = 0;
    for (size_t i = 0; i < count; ++i) {
        uint32_t code = 1;
        const unsigned short* text = BSE::GetMessageEntry(i, &code);
        ASSERT_NE(text, nullptr) << i;
        // The first entry has no predecessor; from the second on, a strict comparison rules out
        // both wrong order and repeated codes.
        if (i > 0) {
            ASSERT_LT(previous, code) << "entry " << i << " is out of order or repeated";
        }
        EXPECT_NE(text[0], 0) << std::hex << code;
        // Compares pointers, not texts: the lookup by code must lead back to this very entry.
        EXPECT_EQ(BSE::GetMessageTemplate(code), text) << std::hex << code;
        previous = code;
    }
    // Starts at 1 so that the 0 stored for an index past the end can be told from an untouched
    // variable.
    uint32_t code = 1;
    EXPECT_EQ(BSE::GetMessageEntry(count, &code), nullptr);
    EXPECT_EQ(code, 0u);
}

// Every row of the catalogue source is in the compiled table with its text ("\n" a line end).
TEST(MessageCatalogue, EverySourceRowIsInTheTable) {
    std::ifstream in(kSourceDir + "/messages.tsv");
    ASSERT_TRUE(in) << kSourceDir;
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "code\ttemplate");
    size_t rows = 0;
    while (std::getline(in, line)) {
        // Blank lines are left out of the row count that is compared at the end.
        if (line.empty())
            continue;
        size_t tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        // Base 16 lets std::stoul accept the 0x prefix of the code column.
        uint32_t code = static_cast<uint32_t>(std::stoul(line.substr(0, tab), nullptr, 16));
        std::string text;
        for (size_t i = tab + 1; i < line.size(); ++i) {
            // A backslash followed by n gives a line feed; followed by another character it gives
            // that character, so a doubled backslash becomes a single one. A lone backslash at the
            // end of the line is kept.
            if (line[i] == '\\' && i + 1 < line.size()) {
                text += line[i + 1] == 'n' ? '\n' : line[i + 1];
                ++i;
            } else {
                text += line[i];
            }
        }
        EXPECT_EQ(Text(BSE::GetMessageTemplate(code)), Widen(text)) << line;
        ++rows;
    }
    // Together with the lookups above, equal counts rule out table entries that have no row in the
    // source.
    EXPECT_EQ(rows, BSE::GetMessageCount());
}

// These texts are spelled out independently of messages.tsv. An accidental edit there would pass
// the row by row comparison but fails here.
TEST(MessageCatalogue, KnownRows) {
    struct Case {
        uint32_t code;
        const char16_t* text;
    } cases[] = {
        {0x8030FFFF, u"Unknown fatal error."},
        {0x80300050, u"Feature '%feature%' is not implemented."},
        {0x80308001, u"Memory allocation error."},
        {0x8041080E, u"The form xobject %name% contains itself."},
        {0x00418810, u"Rich text string: %msg%"},
        {0x8041080F, u"Rich text string cannot be parsed."},
        {0x8A0E0002, u"OCR error: '%msg%'."},
        {0x80410601, u"The analysis has been stopped."},
        {0x06430001, u"- Opening file %s.\n"},
        {0x06430008, u"* Abort conversion because file is corrupt and cannot be converted.\n"},
        {0x00410106, u"The file header version does not conform to the standard."},
        // Rows written for codes that are reported without a quoted text.
        {0x0A0F8000, u"%msg%"},
        {0x80300019, u"Invalid code in LZW data."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(BSE::GetMessageTemplate(c.code)), std::u16string(c.text)) << std::hex << c.code;
}

TEST(MessageCatalogue, UnknownCodesGiveNull) {
    // The codes just below the first and just above the last entry test the edges of the table.
    // 0x8030ABCD and 0x8030FFFE lie inside its range, where the search has to notice a gap; the
    // second is a direct neighbour of the existing 0x8030FFFF.
    uint32_t first = 0, last = 0;
    BSE::GetMessageEntry(0, &first);
    BSE::GetMessageEntry(BSE::GetMessageCount() - 1, &last);
    for (uint32_t code : {0u, first - 1, last + 1, 0xFFFFFFFFu, 0x8030ABCDu, 0x8030FFFEu})
        EXPECT_EQ(BSE::GetMessageTemplate(code), nullptr) << std::hex << code;
}

TEST(MessageCatalogue, FormatsTemplatesPrintfStyle) {
    EXPECT_EQ(Format(256, 0x06430001, U(u"in.pdf")), u"- Opening file in.pdf.\n");
    // This template takes a narrow string where the one above takes UTF-16 text, so the template
    // determines which kind of pointer the caller has to pass.
    EXPECT_EQ(Format(256, 0x06430009, "pdfa-2u"), u"- Conformance level has been downgraded to level pdfa-2u.\n");
    EXPECT_EQ(Format(256, 0x06420001, U(u"a\u00e9"), 1, -2, 0x80410601u, U(u"t"), 3),
              u"\"a\u00e9\", 1, -2, 0x80410601, \"t\", 3\n");
    // An unknown code is not a failure: the result is a text that names the code.
    EXPECT_EQ(Format(256, 0x8030ABCD), u"Message 0x8030ABCD not found.");
    // Cut at the buffer, always terminated.
    EXPECT_EQ(Format(6, 0x06430001, U(u"in.pdf")), u"- Ope");
}

// The generator rejects what it cannot turn into a table.
TEST(MessageCatalogue, GeneratorRejectsMalformedInput) {
    // In the table below, ok says whether the generator must exit with status 0. The good input
    // lists code 2 before code 1 to show the sorting, and the duplicate-case rows show that codes
    // are compared by value, not by spelling.
    struct Case {
        const char* name;
        const char* content;
        bool ok;
    } cases[] = {
        {"good", "code\ttemplate\n0x00000002\tb\\n\n0x00000001\ta\n", true},
        {"duplicate", "code\ttemplate\n0x00000001\ta\n0x00000001\tb\n", false},
        {"duplicate-case", "code\ttemplate\n0x0000000a\ta\n0x0000000A\tb\n", false},
        {"short code", "code\ttemplate\n0x0000001\ta\n", false},
        {"no hex", "code\ttemplate\n0x0000000G\ta\n", false},
        {"three fields", "code\ttemplate\n0x00000001\ta\tb\n", false},
        {"one field", "code\ttemplate\n0x00000001\n", false},
        {"empty template", "code\ttemplate\n0x00000001\t\n", false},
        {"bad escape", "code\ttemplate\n0x00000001\ta\\t\n", false},
        {"no header", "0x00000001\ta\n", false},
    };
    // mkdtemp overwrites the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/pdfa-gen-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    for (const Case& c : cases) {
        std::string input = std::string(dir) + "/in.tsv";
        std::string output = std::string(dir) + "/out.inc";
        {
            // The inner scope closes the file, and with it flushes the content, before the
            // generator reads it.
            std::ofstream out(input, std::ios::binary);
            out << c.content;
        }
        std::string command = "python3 '" + kSourceDir + "/gen_messages.py' '" + input + "' '" + output +
                              "' 2>/dev/null";
        // A missing python3 gives a non-zero status too. The malformed cases would then pass for
        // the wrong reason, but the good one fails.
        int status = std::system(command.c_str());
        EXPECT_EQ(status == 0, c.ok) << c.name;
        if (c.ok) {
            std::ifstream in(output);
            std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // Sorted by code, "\n" turned into a line feed (0xA).
            EXPECT_NE(all.find("{0x00000001u, 0u},\n    {0x00000002u, 2u}"), std::string::npos) << all;
            // The texts lie one after the other, each with its terminator: "a" takes units 0 and
            // 1, so the second entry above starts at offset 2.
            EXPECT_NE(all.find("0x61, 0x0, 0x62, 0xA, 0x0"), std::string::npos) << all;
        }
        ::unlink(input.c_str());
        ::unlink(output.c_str());
    }
    ::rmdir(dir);
}

} // namespace
