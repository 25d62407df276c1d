// Simple TrueType fonts whose codes reach their glyphs through the different cmap subtables,
// encodings and the symbolic flag (truetype_codes.py): the converted file draws for every code the
// glyph the input's font drew for it, whether the font stays simple or is written as a CID
// TrueType font with a CIDToGIDMap; a CID TrueType font's own CIDToGIDMap stream is kept. The glyphs are known by their outlines, not by their
// indexes, which the subset changes.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../../pdf/objects/tool_test_util.h"

namespace truetypecodes {

namespace fs = std::filesystem;

const std::string kScript = PDFA_TEST_SOURCE_DIR "/truetype_codes.py";

// The box numbers of the glyphs drawn, one a line.
std::string Drawn(const std::string& pdf) {
    return tooltest::Shell("/usr/bin/python3 " + tooltest::Quoted(kScript) + " drawn " + tooltest::Quoted(pdf) +
                           " 2>&1")
        .m_out;
}

// The text pdftotext reads from the page.
std::string Text(const std::string& pdf) {
    return tooltest::Shell("pdftotext -q " + tooltest::Quoted(pdf) + " - 2>&1").m_out;
}

struct SCase {
    const char* szCase;
    const char* szDrawn;     // the glyphs the codes shown reach, in order
    bool bViewerAgrees;      // mutool draws the same from the input
    // The output reads as the input with pdftotext; not yet for the text of uniXXXX and uXXXX
    // names without a ToUnicode, which a composite copy loses.
    bool bTextKept = true;
};

const SCase kCases[] = {
    {"unicode-names", "2\n1\n4\n5\n3\n", true, false}, // glyph-list, uniXXXX and uXXXX names through (3,1)
    {"mac-names", "2\n1\n4\n", true},           // names through their Mac Roman codes in (1,0)
    {"post-names", "3\n1\n", true},             // names only the post table knows
    {"symbol-f000", "3\n1\n2\n", true},         // (3,0) at 0xF000 + code
    {"symbol-low", "2\n5\n", true},             // (3,0) at the code itself
    {"symbol-mac", "4\n6\n", true},             // (1,0) at the code itself
    {"symbol-names", "1\n2\n", true},           // a symbolic font's names do not count
    {"plain-f000", "2\n4\n", true},             // a non-symbolic font's only (3,0) subtable
    {"unicode-only", "5\n3\n", true},           // a (0,3) subtable read as the Unicode one
    // Without a cmap a code is the glyph index; mutool draws .notdef there.
    {"no-cmap", "3\n1\n2\n", false},
    // Names the glyph list does not know reach the glyphs of their codes' ToUnicode characters,
    // as poppler draws them (mutool draws the codes), not the (1,0) subtable's glyphs of the
    // codes, nor glyphs of the names read as hexadecimal ("g0003": 3) or decimal indexes.
    {"index-names", "3\n5\n1\n", false},
    {"text-names", "2\n4\n6\n", false},
    // Without a ToUnicode such a name is drawn by its code, as by both viewers.
    {"unknown-names", "4\n2\n", true},
    {"cid-map", "3\n1\n2\n", true}, // a CIDFontType2's /CIDToGIDMap stream
    // A key of another kind of font changes no font's kind: the kind follows the Subtype.
    {"cid-stray", "3\n1\n2\n", true},
    {"simple-stray", "2\n5\n", true},
    // A damaged subtable's code held by two segments keeps the first one's glyph, also where a
    // copy of .notdef is added for a code it does not map.
    {"overlapping-segments", "3\n2\n0\n", true},
    // A symbolic font's code mapped both at the code itself and at 0xF000 + code keeps the first.
    {"symbol-overlapping", "3\n5\n", true},
    {"plain-overlapping", "3\n5\n", true},
};

TEST(TrueTypeCodes, EveryCodeKeepsItsGlyph) {
    if (tooltest::Shell("command -v mutool >/dev/null && /usr/bin/python3 -c 'import fontTools' 2>/dev/null; echo $?")
            .m_out != "0\n")
        GTEST_SKIP() << "mutool or fontTools missing";
    const fs::path folder = fs::temp_directory_path() / ("truetype-codes-" + std::to_string(getpid()));
    fs::create_directories(folder);
    for (const SCase& c : kCases) {
        const std::string input = (folder / (std::string(c.szCase) + ".pdf")).string();
        const tooltest::SRun made = tooltest::Shell("/usr/bin/python3 " + tooltest::Quoted(kScript) + " make " +
                                                    c.szCase + " " + tooltest::Quoted(input) + " 2>&1");
        ASSERT_EQ(made.m_out, "") << c.szCase;
        if (c.bViewerAgrees)
            EXPECT_EQ(Drawn(input), c.szDrawn) << c.szCase << ": the fixture";
        for (const char* szLevel : {"pdfa-1b", "pdfa-2b"}) {
            const std::string output = (folder / (std::string(c.szCase) + "-" + szLevel + ".pdf")).string();
            tooltest::SProcessLimits limits;
            limits.m_nSeconds = 120;
            const tooltest::SProcess run =
                tooltest::RunProcess({tooltest::ToolPath("pdfconvert"), input, output, "--level", szLevel}, limits);
            ASSERT_NE(run.m_out.find("Post analysis for " + output + " has been successful."), std::string::npos)
                << c.szCase << " " << szLevel << "\n"
                << run.m_out;
            EXPECT_EQ(Drawn(output), c.szDrawn) << c.szCase << " " << szLevel;
            // And the text poppler reads from every code stays (also a name's code as its text).
            if (c.bTextKept)
                EXPECT_EQ(Text(output), Text(input)) << c.szCase << " " << szLevel;
        }
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
}

} // namespace truetypecodes
