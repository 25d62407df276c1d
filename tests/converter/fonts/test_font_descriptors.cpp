// The font descriptor's entries, as the analysis checks them, met by the copy: each row is a file
// made here whose font descriptor lacks an entry the analysis requires or has one of a kind it
// does not accept (a FontBBox that is no array of four numbers among them). The copy writes the
// program's value (a default one where there is none) or leaves an optional entry out, the
// damaged one reported: the output passes its own analysis (never exit 6).
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "../../pdf/objects/reader_test_util.h"
#include "../../pdf/objects/tool_test_util.h"
#include "../render_util.h"
#include "conversion_run.h"

namespace fontdescriptors {

std::string Stream(const std::string& data, const std::string& extra = "") {
    return "<< /Length " + std::to_string(data.size()) + extra + " >>\nstream\n" + data + "\nendstream";
}

// A page showing "ABC" with a Type 1 font whose descriptor has the usual entries with the given
// key's value replaced (removed when the value is empty; added when the key is not among them);
// with bEmbedded, the descriptor holds the installed NimbusSans program (empty when it is not
// installed), else the font is not embedded.
std::string FontWithDescriptorEntry(const std::string& key, const std::string& value, bool bEmbedded) {
    std::vector<std::pair<std::string, std::string>> entries = {
        {"Type", "/FontDescriptor"}, {"FontName", "/NimbusSans-Regular"}, {"Flags", "32"},
        {"FontBBox", "[-210 -299 1032 1075]"}, {"ItalicAngle", "0"}, {"Ascent", "905"},
        {"Descent", "-212"}, {"CapHeight", "700"}, {"StemV", "80"}};
    // The key FontDescriptor stands for the font's own entry: its value in place of 6 0 R.
    const bool bOfFont = key == "FontDescriptor";
    bool bFound = bOfFont;
    std::string descriptor = "<<";
    for (auto& [k, v] : entries) {
        if (k == key) {
            bFound = true;
            v = value;
        }
        if (!v.empty())
            descriptor += " /" + k + " " + v;
    }
    if (!bFound)
        descriptor += " /" + key + " " + value;
    std::string program;
    if (bEmbedded) {
        program = fontconvtest::NimbusSansFontFile();
        if (program.empty())
            return "";
        descriptor += " /FontFile 7 0 R";
    } else {
        program = "<< /Unused true >>";
    }
    // (That font is the form's default font, which no text shows: the copy writes it as it is.)
    return readertest::MakePdf({
        bOfFont ? "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [] /DR << /Font << /F1 5 0 R >> >> >> >>"
                : "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
        Stream(bOfFont ? "0 0 m 10 10 l S" : "BT /F1 24 Tf 10 100 Td (ABC) Tj ET"),
        "<< /Type /Font /Subtype /Type1 /BaseFont /NimbusSans-Regular /FirstChar 65 /LastChar 67 /Widths [667 667 722] "
        "/Encoding /WinAnsiEncoding /FontDescriptor " + (bOfFont ? value : std::string("6 0 R")) + " >>",
        descriptor + " >>",
        program,
    });
}

struct SConversion {
    int m_nExit = -1;
    std::string m_log;
};

SConversion Convert(const std::string& pdf, const std::string& name) {
    SConversion result;
    const fontconvtest::SConverted run = fontconvtest::ConvertAt2b(pdf, "font-descriptors", name);
    result.m_nExit = run.m_nExit;
    result.m_log = run.m_log;
    return result;
}

struct SRow {
    const char* m_szName;
    const char* m_szKey;
    const char* m_szValue; // (empty: the entry is removed)
    bool m_bEmbedded;
    // The analysis's message for the input's entry, which the copy's event names too (null where
    // the copy writes a lacking entry without an event of its own, and where the descriptor is
    // written anew).
    const char* m_szCheck;
};

const SRow kRows[] = {
    {"box-missing-embedded", "FontBBox", "", true, nullptr},
    {"box-missing-not-embedded", "FontBBox", "", false, nullptr},
    {"box-three-numbers", "FontBBox", "[-210 -299 1032]", true, "The FontBBox array has 3 but must have 4 elements."},
    {"box-five-numbers", "FontBBox", "[-210 -299 1032 1075 0]", true,
     "The FontBBox array has 5 but must have 4 elements."},
    {"box-name-element", "FontBBox", "[-210 /x 1032 1075]", true,
     "The value of the key FontBBox[1] must be of type number."},
    {"box-not-an-array", "FontBBox", "1075", true, "The value of the key FontBBox must be of type array."},
    // (The installed program embedded for it comes with a descriptor of its own.)
    {"box-three-numbers-not-embedded", "FontBBox", "[0 -211 1000]", false, nullptr},
    {"font-name-integer", "FontName", "3", true, "The value of the key FontName must be of type name."},
    {"font-stretch-integer", "FontStretch", "5", true, "The value of the key FontStretch must be of type name."},
    {"lang-integer", "Lang", "5", true, "The value of the key Lang must be of type name."},
    {"style-integer", "Style", "5", true, "The value of the key Style must be of type dictionary."},
    {"leading-name", "Leading", "/x", true, "The value of the key Leading must be of type number."},
    {"descent-string", "Descent", "(x)", true, "The value of the key Descent must be of type number."},
    // Flags of every bit (a damaged -1) are made nonsymbolic: written as the 32-bit signed
    // integer, not as the unsigned one the analysis finds too large.
    {"flags-minus-one", "Flags", "-1", true, nullptr},
    // A descriptor of another kind than a dictionary: the font gets one of its own.
    {"descriptor-integer", "FontDescriptor", "6", false, "The value of the key FontDescriptor must not be of type integer."},
    {"descriptor-array", "FontDescriptor", "[6 0 R]", false, "The value of the key FontDescriptor must not be of type array."},
};

TEST(FontDescriptors, EveryEntryTheAnalysisChecksIsMetByTheCopy) {
    for (const SRow& row : kRows) {
        SCOPED_TRACE(row.m_szName);
        const std::string pdf = FontWithDescriptorEntry(row.m_szKey, row.m_szValue, row.m_bEmbedded);
        if (pdf.empty())
            continue; // (the program the row needs is not installed)
        const SConversion r = Convert(pdf, row.m_szName);
        EXPECT_TRUE(r.m_nExit == 0 || r.m_nExit == 5) << "exit " << r.m_nExit << "\n" << r.m_log;
        EXPECT_EQ(r.m_log.find("Post analysis errors"), std::string::npos) << r.m_log;
        if (row.m_szCheck != nullptr)
            EXPECT_NE(r.m_log.find(std::string("* Corrupt: ") + row.m_szCheck), std::string::npos) << r.m_log;
    }
}

// Fonts of one descriptor dictionary whose programs the copy writes each for its font (a simple
// TrueType font, which needs a (3,1) character map, beside a CIDFont; fonts of other widths than
// the program's): the dictionary's copy holds the program of its composite font (else its first
// font), and a simple font's own goes in a descriptor of its own, whichever font comes first.
// The program has a (3,0) map alone: written once for both, the simple font was left without a
// nonsymbolic map, or one font with the other's widths. A program the simple font reads as it
// is (a (3,1) map, its widths) stays the simple font's while the CIDFont's copy gets the CIDFont's
// widths: the CIDFont's program went into the copy the simple font had written, and was lost,
// or the simple font got the CIDFont's widths.
TEST(FontDescriptors, FontsOfOneDescriptorEachGetTheirProgram) {
    const char* szLiberation = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
    if (access(szLiberation, R_OK) != 0 || tooltest::Shell("/usr/bin/python3 -c 'import fontTools' 2>/dev/null").m_nExit != 0)
        GTEST_SKIP() << "needs fontTools and LiberationSans";
    const std::filesystem::path ttf =
        std::filesystem::temp_directory_path() / ("font-descriptors-30-" + std::to_string(getpid()) + ".ttf");
    const std::string make =
        "from fontTools.ttLib import TTFont\n"
        "from fontTools import subset\n"
        "import sys\n"
        "f = TTFont(sys.argv[1])\n"
        "o = subset.Options(); o.glyph_names = True; o.notdef_outline = True\n"
        "s = subset.Subsetter(o); s.populate(unicodes=[0x41, 0x42, 0x43]); s.subset(f)\n"
        "t = [x for x in f['cmap'].tables if (x.platformID, x.platEncID) == (3, 1)][0]\n"
        "if sys.argv[3] == 'symbolic':\n"
        "    t.platEncID = 0\n"
        "f['cmap'].tables = [t]\n"
        "f.save(sys.argv[2])\n";
    auto makeProgram = [&](const char* szMap) {
        EXPECT_EQ(tooltest::Shell("/usr/bin/python3 -c " + tooltest::Quoted(make) + " " +
                                  tooltest::Quoted(szLiberation) + " " + tooltest::Quoted(ttf.string()) + " " + szMap +
                                  " 2>/dev/null")
                      .m_nExit,
                  0);
        std::ifstream in(ttf, std::ios::binary);
        std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::filesystem::remove(ttf);
        return data;
    };
    const std::string symbolic = makeProgram("symbolic"), unicode = makeProgram("unicode");
    ASSERT_FALSE(symbolic.empty());
    ASSERT_FALSE(unicode.empty());
    auto composite = [](const std::string& widths) {
        return "<< /Type /Font /Subtype /Type0 /BaseFont /LiberationSans /Encoding /Identity-H /DescendantFonts [<< "
               "/Type /Font /Subtype /CIDFontType2 /BaseFont /LiberationSans /CIDSystemInfo << /Registry (Adobe) "
               "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 7 0 R /CIDToGIDMap /Identity /DW 1000 /W [1 " +
               widths + "] >>] >>";
    };
    const std::string cid = composite("[667 667 722]");
    auto simple = [](const std::string& widths) {
        return "<< /Type /Font /Subtype /TrueType /BaseFont /LiberationSans /FirstChar 65 /LastChar 67 /Widths " +
               widths + " /Encoding /WinAnsiEncoding /FontDescriptor 7 0 R >>";
    };
    const struct {
        const char* szName;
        std::string first; // /F1, shown as <000100020003> when composite, else (ABC)
        std::string second; // /F2, shown as (ABC)
        bool bFirstComposite;
        const std::string& program;
    } cases[] = {
        {"CIDFont and simple font", cid, simple("[667 667 722]"), true, symbolic},
        {"CIDFont and simple font of other widths", cid, simple("[500 500 500]"), true, symbolic},
        {"simple font and CIDFont", simple("[667 667 722]"), cid, false, symbolic},
        {"simple font of other widths and CIDFont", simple("[500 500 500]"), cid, false, symbolic},
        {"simple font and CIDFont of other widths", simple("[667 667 722]"), composite("[500 500 500]"), false,
         symbolic},
        {"simple fonts of other widths", simple("[667 667 722]"), simple("[500 600 700]"), false, symbolic},
        {"simple font as read and CIDFont of other widths", simple("[667 667 722]"), composite("[500 500 500]"),
         false, unicode},
        {"CIDFont of other widths and simple font as read", composite("[500 500 500]"), simple("[667 667 722]"), true,
         unicode},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szName);
        const bool bSecondComposite = c.second.find("/Type0") != std::string::npos;
        const std::string content = std::string("BT /F1 24 Tf 10 100 Td ") +
                                    (c.bFirstComposite ? "<000100020003>" : "(ABC)") + " Tj /F2 24 Tf 0 40 Td " +
                                    (bSecondComposite ? "<000100020003>" : "(ABC)") + " Tj ET";
        const std::string pdf = readertest::MakePdf({
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /Resources << /Font << /F1 5 0 R "
            "/F2 6 0 R >> >> >>",
            Stream(content),
            c.first,
            c.second,
            "<< /Type /FontDescriptor /FontName /LiberationSans /Flags 32 /FontBBox [0 -200 1000 900] /ItalicAngle 0 "
            "/Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 8 0 R >>",
            Stream(c.program, " /Length1 " + std::to_string(c.program.size())),
        });
        const SConversion r = Convert(pdf, "shared");
        EXPECT_TRUE(r.m_nExit == 0 || r.m_nExit == 5) << "exit " << r.m_nExit << "\n" << r.m_log;
        EXPECT_EQ(r.m_log.find("Post analysis errors"), std::string::npos) << r.m_log;
    }
}

// A TrueType font over a symbolic program (LiberationSans's quote and "A" in a (3,0) map and a
// (1,0) one of format 0 or 6, its right quote in none) whose descriptor's Flags say both
// symbolic and nonsymbolic (a damaged value, given as it is or through a reference), showing
// "A'A" without an encoding. Viewers read it by its symbolic flag, its codes reaching the glyphs
// through the program's map. Read by its nonsymbolic flag, the quote was the standard encoding's
// quoteright: the copy wrote the font nonsymbolic with Differences over the program's (1,0) map
// alone (ended 6: "contains no (3, 1) cmap entries."), or, with a (3,1) map made of the names,
// drew the right quote.
TEST(FontDescriptors, SymbolicProgramUnderBothSymbolicFlagsIsReadByTheSymbolicOne) {
    const char* szLiberation = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
    if (access(szLiberation, R_OK) != 0 || access("/usr/bin/pdftoppm", X_OK) != 0 ||
        tooltest::Shell("/usr/bin/python3 -c 'import fontTools' 2>/dev/null").m_nExit != 0)
        GTEST_SKIP() << "needs fontTools, pdftoppm and LiberationSans";
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("font-descriptors-both-flags-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string make =
        "from fontTools.ttLib import TTFont\n"
        "from fontTools.ttLib.tables._c_m_a_p import CmapSubtable\n"
        "from fontTools import subset\n"
        "import sys\n"
        "f = TTFont(sys.argv[1])\n"
        "o = subset.Options(); o.glyph_names = True; o.notdef_outline = True\n"
        "s = subset.Subsetter(o); s.populate(unicodes=[0x27, 0x41, 0x2019]); s.subset(f)\n"
        "u = [x for x in f['cmap'].tables if (x.platformID, x.platEncID) == (3, 1)][0].cmap\n"
        "tables = []\n"
        "for pid, eid, fmt, offset in ((1, 0, int(sys.argv[3]), 0), (3, 0, 4, 0xF000)):\n"
        "    t = CmapSubtable.newSubtable(fmt)\n"
        "    t.platformID, t.platEncID, t.language = pid, eid, 0\n"
        "    t.cmap = {c + offset: u[c] for c in (0x27, 0x41)}\n"
        "    tables.append(t)\n"
        "f['cmap'].tables = tables\n"
        "f.save(sys.argv[2])\n";
    auto makeProgram = [&](const char* szMacFormat) {
        const std::string ttf = (folder / "program.ttf").string();
        EXPECT_EQ(tooltest::Shell("/usr/bin/python3 -c " + tooltest::Quoted(make) + " " +
                                  tooltest::Quoted(szLiberation) + " " + tooltest::Quoted(ttf) + " " + szMacFormat +
                                  " 2>/dev/null")
                      .m_nExit,
                  0);
        std::ifstream in(ttf, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const std::string macFormat0 = makeProgram("0"), macFormat6 = makeProgram("6");
    ASSERT_FALSE(macFormat0.empty());
    ASSERT_FALSE(macFormat6.empty());
    const struct {
        const char* szName;
        const char* szFlags;
        const std::string& program;
    } cases[] = {
        {"both flags, (1,0) map of format 0", "36", macFormat0},
        {"both flags through a reference, (1,0) map of format 0", "8 0 R", macFormat0},
        {"both flags, (1,0) map of format 6", "36", macFormat6},
    };
    std::string widths = "191";
    for (int c = 40; c < 65; ++c)
        widths += " 0";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szName);
        const std::string pdf = readertest::MakePdf({
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /Resources << /Font << /F1 5 0 R "
            ">> >> >>",
            Stream("BT /F1 48 Tf 10 100 Td (A'A) Tj ET"),
            "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+LiberationSans /FirstChar 39 /LastChar 65 /Widths [" +
                widths + " 667] /FontDescriptor 6 0 R >>",
            std::string("<< /Type /FontDescriptor /FontName /ABCDEF+LiberationSans /Flags ") + c.szFlags +
                " /FontBBox [-544 -303 1302 980] /ItalicAngle 0 /Ascent 905 /Descent -212 /CapHeight 700 /StemV 80 "
                "/FontFile2 7 0 R >>",
            Stream(c.program, " /Length1 " + std::to_string(c.program.size())),
            "36",
        });
        double dDiffering = -1;
        const fontconvtest::SConverted r = fontconvtest::ConvertAt2b(
            pdf, "font-descriptors", "both-flags", [&](const std::string& in, const std::string& out) {
                const convtest::SRgbPage before = convtest::RenderRgb(in, (folder / "in").string());
                const convtest::SRgbPage after = convtest::RenderRgb(out, (folder / "out").string());
                dDiffering = before.pixels.empty() ? -1 : convtest::DifferingBlockShare(before, after);
            });
        EXPECT_TRUE(r.m_nExit == 0 || r.m_nExit == 5) << "exit " << r.m_nExit << "\n" << r.m_log;
        EXPECT_EQ(r.m_log.find("Post analysis errors"), std::string::npos) << r.m_log;
        EXPECT_EQ(dDiffering, 0.0);
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

} // namespace fontdescriptors
