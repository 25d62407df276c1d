// The operator rewrites of the content-stream converter as tables of content snippets with the
// exact output of the converted page.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "../render_util.h"
#include "content_convert_util.h"

namespace contentstatetest {

using contentconvtest::SConverted;

struct SCase {
    const char* name;
    PDF::TPDFCompliance level;
    std::string content;
    std::string resources;
    std::string expected;
    int clamped = 0; // numbers clamped (each reported; the event is recorded once)
};

void RunCases(const std::vector<SCase>& cases, const std::vector<std::string>& extra = {}) {
    for (const SCase& c : cases) {
        SConverted converted(c.content, c.resources, extra, c.level);
        EXPECT_EQ(converted.m_nResult, 0) << c.name << "\n" << converted.m_log.Text();
        EXPECT_EQ(converted.Content(), c.expected) << c.name;
        EXPECT_EQ(converted.HasEvent("Clip number value"), c.clamped > 0) << c.name;
    }
}

const PDF::TPDFCompliance kA1 = PDF::kCompliancePDFA1b;
const PDF::TPDFCompliance kA2 = PDF::kCompliancePDFA2b;

TEST(ContentState, MatrixSplitAndLimits) {
    RunCases({
        {"cm 40000 under PDF/A-1", kA1, "40000 0 0 40000 0 0 cm 0 0 m 1 1 l S", "",
         "2 0 0 2 0 0 cm /DevGrayCS CS 20000 0 0 20000 0 0 cm 0 0 m 1 1 l S"},
        {"cm translation 70000 under PDF/A-1", kA1, "1 0 0 1 70000 0 cm 0 0 m 1 1 l S", "",
         "4 0 0 4 0 0 cm /DevGrayCS CS 0.25 0 0 0.25 17500 0 cm 0 0 m 1 1 l S"},
        {"cm 40000 under PDF/A-2", kA2, "40000 0 0 40000 0 0 cm 0 0 m 1 1 l S", "",
         "/DevGrayCS CS 40000 0 0 40000 0 0 cm 0 0 m 1 1 l S"},
        {"cm 1e12 under PDF/A-1", kA1, "1000000000000 0 0 1 0 0 cm 0 0 m 1 1 l S", "",
         "16384 0 0 16384 0 0 cm 2048 0 0 2048 0 0 cm /DevGrayCS CS 29802.322387695312 0 0 0.000000029802322387695312 0 0 cm 0 0 m 1 1 l S"},
        // Operators that each fit whose product does not (written as one cm) go as a scaling and a rest.
        {"two cm whose product is beyond the PDF/A-1 limit", kA1,
         "20000 0 0 20000 0 0 cm 2 0 0 2 0 0 cm 0 0 m 1 1 l S", "",
         "/DevGrayCS CS 2 0 0 2 0 0 cm 20000 0 0 20000 0 0 cm 0 0 m 1 1 l S"},
        {"two cm whose translation is beyond the 32-bit limit", kA2,
         "1000000 0 0 1000000 0 0 cm 1 0 0 1 3000 0 cm 0 0 m 1 1 l S", "",
         "/DevGrayCS CS 2 0 0 2 0 0 cm 500000 0 0 500000 1500000000 0 cm 0 0 m 1 1 l S"},
        {"cm infinite entry", kA1, "1" + std::string(400, '0') + " 0 0 1 0 0 cm 0 0 m 1 1 l S", "",
         "/DevGrayCS CS 0 0 m 1 1 l S"},
        {"w at the PDF/A-1 bound", kA1, "32767.000000005 w 0 0 m 1 1 l S", "", "/DevGrayCS CS 32767 w 0 0 m 1 1 l S"},
        {"w above the PDF/A-1 bound", kA1, "40000 w 0 0 m 1 1 l S", "", "/DevGrayCS CS 32767 w 0 0 m 1 1 l S", 1},
        {"w 40000 under PDF/A-2", kA2, "40000 w 0 0 m 1 1 l S", "", "/DevGrayCS CS 40000 w 0 0 m 1 1 l S"},
        {"w closer to 0 than the smallest real under PDF/A-2", kA2, "0." + std::string(40, '0') + "1 w 0 0 m 1 1 l S",
         "", "/DevGrayCS CS 0 w 0 0 m 1 1 l S"},
        {"w above the 32-bit bound", kA2, "3000000000 w 0 0 m 1 1 l S", "", "/DevGrayCS CS 2147483647 w 0 0 m 1 1 l S", 1},
        {"M above the PDF/A-1 bound", kA1, "40000 M 0 0 m 1 1 l S", "", "/DevGrayCS CS 32767 M 0 0 m 1 1 l S", 1},
        {"M above the 32-bit bound", kA2, "99999999999 M 0 0 m 1 1 l S", "", "/DevGrayCS CS 2147483647 M 0 0 m 1 1 l S", 1},
        {"dash above the 32-bit bound", kA2, "[99999999999 2] 0 d 0 0 m 1 1 l S", "",
         "/DevGrayCS CS [2147483647 2 ] 0 d 0 0 m 1 1 l S", 1},
        {"dash phase above the PDF/A-1 bound", kA1, "[2 2] 40000 d 0 0 m 1 1 l S", "",
         "/DevGrayCS CS [2 2 ] 32767 d 0 0 m 1 1 l S", 1},
        // Glyph metrics in a page's content are passed over: what follows is painted in the
        // content's colour, made explicit as elsewhere.
        {"d1 in a page's content", kA2, "31 0 0 -14 35 58 d1 0 0 10 10 re f", "", "/DevGrayCS cs 0 0 10 10 re f"},
        {"d0 in a page's content", kA2, "31 0 d0 0 0 10 10 re f", "", "/DevGrayCS cs 0 0 10 10 re f"},
        {"ri unknown", kA2, "/Colorimetric ri 0 0 m 1 1 l S", "", "/DevGrayCS CS 0 0 m 1 1 l S"},
        {"ri known", kA2, "/Perceptual ri 0 0 m 1 1 l S", "", "/DevGrayCS CS /Perceptual ri 0 0 m 1 1 l S"},
        {"Q without q", kA2, "Q 0 0 m 1 1 l S", "", "/DevGrayCS CS 0 0 m 1 1 l S"},
        // A path beyond the limit is drawn in a space twice as large, with half the width; the
        // space and width come back for what follows.
        {"coordinate beyond the limit", kA1, "50000 0 m 1 1 l S 0 0 m 1 1 l S", "",
         "/DevGrayCS CS 2 0 0 2 0 0 cm 0.5 w 25000 0 m 0.5 0.5 l S 0.5 0 0 0.5 0 0 cm 1 w 0 0 m 1 1 l S"},
        {"curve beyond the limit", kA1, "0 0 m 50000 50000 50000 50000 50000 50000 c S", "",
         "/DevGrayCS CS 2 0 0 2 0 0 cm 0.5 w 0 0 m 25000 25000 25000 25000 y S"},
        {"rectangle side beyond the limit", kA1, "4 w [2 1] 0 d -20000 0 40000 10 re S", "",
         "/DevGrayCS CS 2 0 0 2 0 0 cm 2 w [1 0.5 ] 0 d -10000 0 20000 5 re S"},
        {"infinite coordinate clamped", kA1, "0 0 m 1" + std::string(400, '0') + " 0 l S", "",
         "/DevGrayCS CS 0 0 m 32767 0 l S", 1},
    });
}

// The saves of a content and the deepest nesting they reach.
struct SSaves {
    int nSaves = 0;
    int nRestores = 0;
    int nDeepest = 0;
};
SSaves CountSaves(const std::string& out) {
    SSaves s;
    int nDepth = 0;
    for (size_t at = 0; at < out.size(); ++at) {
        const bool bAlone = (at == 0 || out[at - 1] == ' ') && (at + 1 == out.size() || out[at + 1] == ' ');
        if (bAlone && out[at] == 'q') {
            ++s.nSaves;
            s.nDeepest = std::max(s.nDeepest, ++nDepth);
        } else if (bAlone && out[at] == 'Q') {
            ++s.nRestores;
            --nDepth;
        }
    }
    return s;
}

size_t CountOf(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// Nesting beyond the PDF/A-1 limit makes the converter merge a "q" that saves nothing new; a
// level whose clip changed is never merged with a "q" inside it.
TEST(ContentState, RedundantSavesMergedUnderNestingReduction) {
    std::string content, expected = "q /DevGrayCS CS 0 0 m 10 10 l S";
    for (int i = 0; i < 30; ++i)
        content += "q ";
    content += "0 0 m 10 10 l S";
    for (int i = 0; i < 30; ++i)
        content += " Q 0 0 m 5 5 l S";
    content += " q 0 0 10 10 re W n q 0 0 m 1 1 l S Q 0 0 m 2 2 l S Q";
    for (int i = 0; i < 29; ++i)
        expected += " Q q /DevGrayCS CS 0 0 m 5 5 l S";
    expected += " Q /DevGrayCS CS 0 0 m 5 5 l S q 0 0 10 10 re W n q 0 0 m 1 1 l S Q 0 0 m 2 2 l S Q";
    SConverted converted(content, "", {}, kA1);
    EXPECT_EQ(converted.Content(), expected) << converted.m_log.Text();
    // Without deep nesting nothing is merged.
    SConverted shallow("q q 0 0 m 10 10 l S Q Q", "", {}, kA1);
    EXPECT_EQ(shallow.Content(), "q q /DevGrayCS CS 0 0 m 10 10 l S Q Q");
}

// Under nesting reduction, a q whose Q the Q of the save around it follows with no operator
// between saves a state nothing uses: neither is written (the save around restores), so that
// clips nested beyond the limit and closed together nest one deep. A Q that an operator
// follows keeps its save. The reduction also holds where the analysis stopped reading a
// content (at a token it cannot read) that the copy reads on.
TEST(ContentState, SavesClosedTogetherAreLeftOutUnderNestingReduction) {
    auto repeat = [](const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i)
            out += s;
        return out;
    };
    const std::string clip = "q 0 0 100 100 re W n ";
    const struct {
        const char* name;
        std::string content;
        int nSaves;
        int nDeepest;
        size_t nPaths; // " l S" in the output
    } cases[] = {
        {"nested clips closed together", repeat(clip, 40) + "0 0 m 1 1 l S" + repeat(" Q", 40), 1, 1, 1},
        {"a paint between two restores", repeat(clip, 40) + "0 0 m 1 1 l S Q 0 0 m 2 2 l S" + repeat(" Q", 39), 2,
         2, 2},
        {"after a token the analysis cannot read", "] " + repeat(clip, 40) + "0 0 m 1 1 l S" + repeat(" Q", 40), 1,
         1, 1},
    };
    for (const auto& c : cases) {
        SConverted converted(c.content, "", {}, kA2, "", {}, true);
        EXPECT_NE(converted.m_nResult, 6) << c.name << "\n" << converted.m_log.Text();
        const std::string out = converted.Content();
        const SSaves saves = CountSaves(out);
        EXPECT_EQ(saves.nSaves, c.nSaves) << c.name << "\n" << out.substr(0, 400);
        EXPECT_EQ(saves.nRestores, c.nSaves) << c.name;
        EXPECT_EQ(saves.nDeepest, c.nDeepest) << c.name;
        // Every clip and path is kept.
        EXPECT_EQ(CountOf(out, "re W n"), 40u) << c.name;
        EXPECT_EQ(CountOf(out, " l S"), c.nPaths) << c.name;
    }
}

// Under nesting reduction, a q that no Q closes (a damaged content's, which leaves saves open to
// its end) saves what nothing restores: it is not written, so that the nesting stays within the
// limit; the saves that a Q closes stay, each with its Q.
TEST(ContentState, SavesNoRestoreClosesAreLeftOutUnderNestingReduction) {
    std::string content;
    for (int i = 0; i < 40; ++i)
        content += "q 2 0 0 2 1 1 cm 0 0 m 1 1 l S q 0.5 w 0 0 m 2 2 l S Q ";
    SConverted converted(content, "", {}, kA2);
    EXPECT_EQ(converted.m_nResult, 0) << converted.m_log.Text();
    const std::string out = converted.Content();
    const SSaves saves = CountSaves(out);
    EXPECT_EQ(saves.nSaves, 40) << out.substr(0, 400);
    EXPECT_EQ(saves.nRestores, 40) << out.substr(0, 400);
    EXPECT_EQ(saves.nDeepest, 1) << out.substr(0, 400);
    // Every path is drawn.
    EXPECT_EQ(CountOf(out, " l S"), 80u) << out.substr(0, 400);
}

// Under nesting reduction, saves nested beyond what the copy writes, each changing the clip (so
// none can be merged or left out), with a paint after every restore: no q is written for them,
// and each restore writes "Q q" and sets again what the saves still open set (their clips,
// transformations, colours and graphics states). The output nests within the limit, passes its
// analysis and looks as the input. Written as they were, the saves nested 40 deep (ended 6).
TEST(ContentState, SavesBeyondTheLimitAreReplayedOnRestore) {
    auto levels = [](int n, const std::function<std::string(int)>& open, const std::function<std::string(int)>& close) {
        std::string out;
        for (int i = 0; i < n; ++i)
            out += open(i);
        for (int i = n; i-- > 0;)
            out += close(i);
        return out;
    };
    auto number = [](double d) { return std::to_string(d); };
    const std::string font = "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >>";
    auto clipText = [](int i) {
        return "q " + std::to_string(i) + " 0 " + std::to_string(200 - i) +
               " 200 re W n " + (i == 30 ? "BT /F1 60 Tf 7 Tr 10 80 Td (Hi) Tj ET 0 0 1 rg " : "");
    };
    const struct {
        const char* name;
        std::string content;
        std::string resources;
        // The share of blocks drawn otherwise that the look may have (the substituted Helvetica
        // differs at glyph edges); negative: the look is not compared, the event is asked for.
        double dShare = 0;
    } cases[] = {
        {"nested clips, a gray paint after each restore",
         levels(40,
                [&](int i) {
                    return "q " + std::to_string(i) + " " + std::to_string(i) + " " + std::to_string(200 - 2 * i) + " " +
                           std::to_string(200 - 2 * i) + " re W n " + number((i % 10) / 10.0) + " g ";
                },
                [](int) { return std::string("0 0 200 200 re f Q "); }),
         ""},
        {"nested transformations and clips, a colour stroke after each restore",
         levels(40,
                [&](int i) {
                    return "q 1 0 0 1 2 2 cm 0 0 " + std::to_string(180 - 2 * i) + " " + std::to_string(180 - 2 * i) +
                           " re W n " + number((i % 3) / 2.0) + " 0 " + number(1 - (i % 3) / 2.0) + " RG ";
                },
                [](int i) { return "0 0 m 150 " + std::to_string(i * 3) + " l S Q "; }),
         ""},
        {"a graphics state set beyond the limit, painted in after inner restores",
         levels(40,
                [&](int i) {
                    return "q " + std::to_string(i) + " 0 " + std::to_string(200 - i) + " 200 re W n " +
                           (i == 30 ? "/G gs 0 0 1 rg " : "");
                },
                [](int i) { return "0 " + std::to_string(i * 4) + " 200 3 re f Q "; }),
         "/ExtGState << /G << /ca 0.5 >> >>"},
        // (The save's records keep the last colour of the thousands: each restore writes few.)
        {"a replayed save that sets its colour thousands of times",
         levels(40,
                [&](int i) {
                    std::string colours;
                    for (int k = 0; i == 26 && k < 5000; ++k)
                        colours += number((k % 7) / 7.0) + " 0 0 rg ";
                    return "q " + std::to_string(i) + " 0 " + std::to_string(200 - i) + " 200 re W n " + colours;
                },
                [](int i) { return "0 " + std::to_string(i * 4) + " 200 3 re f Q "; }),
         ""},
        // (The text's clip ends with the save it is set in, before the restores that replay.)
        {"text clip in the innermost save",
         levels(40,
                [](int i) {
                    return "q " + std::to_string(i) + " 0 " + std::to_string(200 - i) + " 200 re W n " +
                           (i == 39 ? "BT /F1 60 Tf 7 Tr 10 80 Td (Hi) Tj ET 0 0 1 rg 0 0 200 200 re f " : "");
                },
                [](int i) { return "0 " + std::to_string(i * 4) + " 200 3 re f Q "; }),
         font, 0.01},
        // A clip of text in a replayed save that stays open is not set again: reported.
        {"text clip in a replayed save that stays open", levels(40, clipText, [](int i) {
             return "0 " + std::to_string(i * 4) + " 200 3 re f Q ";
         }),
         font, -1},
    };
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("replayedsaves-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    int n = 0;
    for (const auto& c : cases) {
        const std::string input = contenttest::PagePdf(c.content, c.resources, {});
        SConverted converted(c.content, c.resources, {}, kA2, input, {}, true);
        EXPECT_TRUE(converted.m_nResult == 0 || converted.m_nResult == 5) << c.name << "\n" << converted.m_log.Text();
        const SSaves saves = CountSaves(converted.Content());
        EXPECT_LE(saves.nDeepest, 28) << c.name;
        EXPECT_LT(converted.Content().size(), 2 * c.content.size() + 20000) << c.name;
        EXPECT_EQ(saves.nSaves, saves.nRestores) << c.name;
        EXPECT_EQ(converted.HasEvent("Maximum depth of graphics state nesting"), c.dShare < 0) << c.name;
        if (c.dShare < 0)
            continue;
        const double dShare =
            convtest::DifferingShareOfBytes(input, converted.m_bytes, (dir / std::to_string(n++)).string());
        ASSERT_GE(dShare, 0.0) << c.name;
        EXPECT_LE(dShare, c.dShare) << c.name;
    }
    fs::remove_all(dir);
}

// Strings beyond the PDF/A string limit: a shown string is split into consecutive shows of
// whole codes (Tj into Tj, a TJ element into adjacent elements, ' into its line move and Tj);
// a string of marked-content properties written as it stands, or of an inline image's entries,
// is cut or re-encoded, as strings of objects are.
TEST(ContentState, StringsBeyondTheLimit) {
    const std::string x(40000, 'x'), y(70000, 'y');
    const std::string utf16 = "<FEFF" + [] {
        std::string hex;
        for (int i = 0; i < 20000; ++i)
            hex += "0041";
        return hex;
    }() + ">";
    const std::string font = "/Font << /F1 6 0 R >>";
    const std::vector<std::string> helvetica = {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    struct {
        PDF::TPDFCompliance level;
        std::string content, expected;
    } cases[] = {
        {kA2, "BT /F1 12 Tf (" + x + ") Tj ET",
         "BT /DevGrayCS cs /F1 12 Tf (" + x.substr(0, 32767) + ") Tj (" + x.substr(32767) + ") Tj ET"},
        {kA1, "BT /F1 12 Tf (" + x + ") Tj ET", "BT /DevGrayCS cs /F1 12 Tf [(" + x + ")] TJ ET"},
        {kA1, "BT /F1 12 Tf [(a) -100 (" + y + ") 50 (b)] TJ ET",
         "BT /DevGrayCS cs /F1 12 Tf [(a)-100(" + y.substr(0, 65535) + ")0(" + y.substr(65535) + ")50(b)] TJ ET"},
        {kA2, "BT /F1 12 Tf 14 TL (" + x + ") ' ET",
         "BT /DevGrayCS cs /F1 12 Tf 0 -14 TD (" + x.substr(0, 32767) + ") Tj (" + x.substr(32767) + ") Tj ET"},
        {kA2, "/Span << /ActualText (" + x + ") >> BDC EMC /P << /Alt " + utf16 + " >> DP", ""},
    };
    for (const auto& c : cases) {
        SConverted converted(c.content, font, helvetica, c.level);
        EXPECT_EQ(converted.m_nResult, 0) << converted.m_log.Text();
        const std::string out = converted.Content();
        if (!c.expected.empty()) {
            EXPECT_TRUE(out == c.expected) << out.substr(0, 200) << " ... " << out.substr(out.size() > 200 ? out.size() - 200 : 0);
            continue;
        }
        // The UTF-16 text of 40,002 bytes fits as PDFDocEncoding, whole.
        EXPECT_TRUE(out == "/Span <</ActualText (" + x.substr(0, 32767) + ")>>BDC EMC /P <</Alt (" +
                               std::string(20000, 'A') + ")>>DP")
            << out.substr(0, 100) << " ... " << out.substr(out.size() - 100);
    }
    // An entry of an inline image keeps the bytes that fit.
    SConverted image("q 10 0 0 10 0 0 cm BI /W 1 /H 1 /BPC 8 /CS /G /Foo (" + x + ") ID \x80 EI Q", "", {}, kA2);
    EXPECT_EQ(image.m_nResult, 0) << image.m_log.Text();
    const std::string out = image.Content();
    EXPECT_NE(out.find("/Foo (" + x.substr(0, 32767) + ")"), std::string::npos) << out.substr(0, 100);
    EXPECT_EQ(out.find(x.substr(0, 32768)), std::string::npos);
}

// Text positions beyond the number limit: the text stays where it is, reached from a Tm at the
// limit by Td steps whose operands fit; spacing, leading and rise beyond it are clamped.
TEST(ContentState, TextBeyondTheLimits) {
    RunCases(
        {
            {"Tm translation beyond the PDF/A-1 bound", kA1, "BT /F1 12 Tf 1 0 0 1 40000 10 Tm (x) Tj ET",
             "/Font << /F1 6 0 R >>", "BT /DevGrayCS cs /F1 12 Tf 1 0 0 1 32767 10 Tm 7233 0 Td [(x)] TJ ET"},
            {"Td beyond the PDF/A-1 bound", kA1, "BT /F1 12 Tf 10 40000 Td (x) Tj ET", "/Font << /F1 6 0 R >>",
             "BT /DevGrayCS cs /F1 12 Tf 1 0 0 1 10 32767 Tm 0 7233 Td [(x)] TJ ET"},
            {"Tm on a scaled text matrix beyond the 32-bit bound", kA2,
             "BT /F1 12 Tf 2 0 0 2 32768 4294967296 Tm (x) Tj ET", "/Font << /F1 6 0 R >>",
             "BT /DevGrayCS cs /F1 12 Tf 2 0 0 2 32768 2147483647 Tm 0 1073741824.5 Td [(x)] TJ ET"},
            {"Tc above the PDF/A-1 bound", kA1, "BT /F1 12 Tf 40000 Tc (x) Tj ET", "/Font << /F1 6 0 R >>",
             "BT /DevGrayCS cs /F1 12 Tf 32767 Tc [(x)] TJ ET", 1},
            {"Tw, TL and Ts above the 32-bit bound", kA2,
             "BT /F1 12 Tf 3000000000 Tw -3000000000 TL 3000000000 Ts (x) Tj ET", "/Font << /F1 6 0 R >>",
             "BT /DevGrayCS cs /F1 12 Tf 2147483647 Tw 2147483647 Ts [(x)] TJ ET", 3},
        },
        {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
}

// A TJ of more elements than a PDF/A-1 array holds goes out as consecutive TJ.
TEST(ContentState, LongTextArraySplit) {
    std::string elements;
    for (int i = 0; i < 4500; ++i)
        elements += "(a) -1 ";
    SConverted converted("BT /F1 12 Tf [" + elements + "] TJ ET", "/Font << /F1 6 0 R >>",
                         {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}, kA1);
    EXPECT_EQ(converted.m_nResult, 0) << converted.m_log.Text();
    const std::string out = converted.Content();
    size_t nArrays = 0, nShown = 0;
    for (size_t nAt = out.find('['); nAt != std::string::npos; nAt = out.find('[', nAt + 1)) {
        ++nArrays;
        const std::string array = out.substr(nAt, out.find(']', nAt) - nAt);
        size_t nElements = 0;
        for (size_t k = 0; k < array.size(); ++k)
            nElements += array[k] == '(' || array[k] == '-' ? 1 : 0;
        EXPECT_LE(nElements, 8191u);
        for (size_t k = array.find("(a)"); k != std::string::npos; k = array.find("(a)", k + 1))
            ++nShown;
    }
    EXPECT_EQ(nArrays, 2u) << out.substr(0, 200);
    EXPECT_EQ(nShown, 4500u);
}

} // namespace contentstatetest

namespace contentstatetest {

// Text shown while no font is set (before any Tf, or after a Q that restored a state without
// one): viewers draw none and neither does the output, and the run reports the text it removes
// (also from a layer that is off, which the copy keeps). Text that shows nothing anyway (an
// empty string, a text array of numbers) is not reported, nor again text after a Tf whose font
// the resources lack (reported as such).
TEST(ContentState, TextWithoutAFontIsRemovedAndReported) {
    const struct {
        const char* name;
        std::string content;
        std::string expected;
        bool bReported;
        const char* szAlso = nullptr; // another event of the run
    } cases[] = {
        {"Tj before any Tf", "BT 10 10 Td (x) Tj /F1 12 Tf (y) Tj ET",
         "BT /DevGrayCS cs /F1 12 Tf 10 10 Td [(y)] TJ ET", true},
        {"TJ before any Tf", "BT [(a) 50 (b)] TJ ET", "BT ET", true},
        {"quote operators before any Tf", "BT 14 TL (a) ' 1 2 (b) \" ET", "BT ET", true},
        {"Tj after Q restored a state without a font", "q BT /F1 12 Tf (a) Tj ET Q BT (b) Tj ET",
         "q BT /DevGrayCS cs /F1 12 Tf [(a)] TJ ET Q BT ET", true},
        {"an empty string", "BT () Tj ET", "BT ET", false},
        {"a text array of numbers", "BT [50 -20] TJ ET", "BT ET", false},
        {"in an optional content group that is off", "/OC /L1 BDC BT (x) Tj ET EMC", "/OC /L1 BDC BT ET EMC", true},
        {"a font the resources lack", "BT /F9 12 Tf (x) Tj ET", "BT ET", false,
         "The name F9 of a font resource is unknown."},
    };
    for (const auto& c : cases) {
        SConverted converted(c.content, "/Font << /F1 6 0 R >>",
                             {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"});
        EXPECT_EQ(converted.m_nResult, 0) << c.name << "\n" << converted.m_log.Text();
        EXPECT_EQ(converted.Content(), c.expected) << c.name;
        EXPECT_EQ(converted.HasEvent("Remove invalid string in text-showing operator with font ''"), c.bReported)
            << c.name << "\n"
            << converted.m_log.Text();
        if (c.szAlso != nullptr)
            EXPECT_TRUE(converted.HasEvent(c.szAlso)) << c.name << "\n" << converted.m_log.Text();
    }
}

// A font is written where text is shown with it: one set where no text follows (outside a text
// object, before a path, inside a q that a Q closes, before an image) names no font in the
// output, and after a Q the font written before the q is the one in effect. A form painted
// shows its text in the font set before it.
TEST(ContentState, FontsAreWrittenWhereTextIsShown) {
    const struct {
        const char* name;
        std::string content;
        std::string expected;
    } cases[] = {
        {"after a text object, before an empty one", "BT /F1 12 Tf (a) Tj ET /F2 14 Tf BT ET",
         "BT /DevGrayCS cs /F1 12 Tf [(a)] TJ ET BT ET"},
        {"before a path", "/F2 14 Tf 0 0 m 10 10 l S", "/DevGrayCS CS 0 0 m 10 10 l S"},
        {"in a q without text", "BT /F1 12 Tf (a) Tj ET q /F2 14 Tf Q BT (b) Tj ET",
         "BT /DevGrayCS cs /F1 12 Tf [(a)] TJ ET q Q BT [(b)] TJ ET"},
        {"set before a q, shown inside and after it", "/F1 12 Tf q /F1 20 Tf BT (a) Tj ET Q BT (b) Tj ET",
         "q BT /DevGrayCS cs /F1 20 Tf [(a)] TJ ET Q BT /DevGrayCS cs /F1 12 Tf [(b)] TJ ET"},
        // A form shows its text in the font in effect where it is painted: the font goes before
        // it, and not before an image.
        {"before a form that shows text in it", "/F1 12 Tf /Fm Do", "/F1 12 Tf /Fm Do"},
        {"before an image", "/F1 12 Tf /Im Do", "/Im Do"},
    };
    for (const auto& c : cases) {
        SConverted converted(c.content, "/Font << /F1 6 0 R /F2 7 0 R >> /XObject << /Fm 9 0 R /Im 10 0 R >>",
                             {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
                              "<< /Type /Font /Subtype /Type0 /BaseFont /HeiseiMin-W3 /Encoding /90ms-RKSJ-H "
                              "/DescendantFonts [8 0 R] >>",
                              "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /HeiseiMin-W3 /CIDSystemInfo "
                              "<< /Registry (Adobe) /Ordering (Japan1) /Supplement 2 >> /DW 1000 >>",
                              "<< /Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << >> /Length 22 >>\n"
                              "stream\nBT 5 5 Td (x) Tj ET\nendstream",
                              "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                              "/BitsPerComponent 8 /Length 1 >>\nstream\nA\nendstream"},
                             PDF::kCompliancePDFA2b, "", {}, true);
        EXPECT_NE(converted.m_nResult, 6) << c.name << "\n" << converted.m_log.Text();
        EXPECT_EQ(converted.Content(), c.expected) << c.name;
    }
}

} // namespace contentstatetest
