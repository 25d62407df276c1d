// Colour, painting, PDF/A-1 transparency, marked content, text, inline images and forms of the
// content-stream converter, and the page conversion: content snippets with the exact output.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../render_util.h"
#include "base/limits.h"
#include "content_convert_util.h"
#include "converter/content/contentconverter.h"
#include "pdf/content/contentgeneratorex.h"
#include "streams/dct.h"
#include "streams/memorystream.h"
#include "streams/runlength.h"

namespace contentpainttest {

using contentconvtest::SConverted;

const PDF::TPDFCompliance kPdfA1 = PDF::kCompliancePDFA1b;
const PDF::TPDFCompliance kPdfA2 = PDF::kCompliancePDFA2b;

const char* const kCalRGB = "[/CalRGB << /WhitePoint [0.9505 1 1.089] >>]";
const std::string kStates = "/ExtGState << /GS0 << /ca 0.5 >> /GS1 << /CA 0.5 >> /GS2 << /ca 0.001 >> >>";
const std::string kCalSpace = std::string(" /ColorSpace << /Cal ") + kCalRGB + " >>";
const std::string kFont = "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >>";

std::string Form(const std::string& content, const std::string& resources) {
    return "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << " + resources + " >> /Length " +
           std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream";
}

// The names of a resource category of the converted page, in order.
std::string Names(const SConverted& c, const char* szCategory) {
    std::string out;
    PDF::CObjectPtr p = c.m_pResources.IsNull() ? PDF::CObjectPtr() : c.m_pResources[szCategory];
    if (p.IsNull())
        return out;
    for (int i = p->GetBegin(); i != p->GetEnd(); i = p->GetNext(i))
        out += std::string(out.empty() ? "" : " ") + p->GetKey(i);
    return out;
}

struct SCase {
    const char* name;
    PDF::TPDFCompliance level;
    std::string content;
    std::string resources;
    std::string expected;
    std::string colorSpaces; // names of the ColorSpace resources
    std::string event;       // an event the conversion records, or empty
    std::vector<std::string> extra = {};
    bool lockedLayer = false; // the hidden group L1 is locked (PDF/A-1 shows unlocked ones)
    bool postAnalysis = false; // the output is analysed too (its findings make the result)
};

void RunCases(const std::vector<SCase>& cases) {
    for (const SCase& c : cases) {
        const std::string pdf =
            c.lockedLayer ? contenttest::PagePdf(c.content, c.resources, c.extra, "/OFF [5 0 R] /Locked [5 0 R]") : "";
        SConverted converted(c.content, c.resources, c.extra, c.level, pdf, {}, c.postAnalysis);
        EXPECT_EQ(converted.m_nResult, 0) << c.name << "\n" << converted.m_log.Text();
        EXPECT_EQ(converted.Content(), c.expected) << c.name;
        EXPECT_EQ(Names(converted, "ColorSpace"), c.colorSpaces) << c.name;
        if (!c.event.empty())
            EXPECT_TRUE(converted.HasEvent(c.event)) << c.name << "\n" << converted.m_log.Text();
    }
}

// An uncoloured tiling pattern (object 6), and an ICC profile stream (7) that is none: the
// converter puts a profile of its own in.
const std::string kUncolouredPattern =
    "<< /PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 5 5] /XStep 5 /YStep 5 /Resources << >> "
    "/Length 13 >>\nstream\n0 0 5 5 re f \nendstream";
const std::string kNoProfile = "<< /N 3 /Length 15 >>\nstream\nno profile here\nendstream";

TEST(ContentPaint, ColourOperators) {
    const char* const kInvalidOperands = "The operator has an invalid number of operands.";
    RunCases({
        {"gray replaced by its substitute", kPdfA2, "0.5 g 0 0 10 10 re f", "",
         "/DevGrayCS cs 0.5 scn 0 0 10 10 re f", "DevGrayCS", "Generate generic gray color profile."},
        {"named space written at once", kPdfA2, "/CS0 cs 1 0 0 sc 0 0 10 10 re f",
         std::string("/ColorSpace << /CS0 ") + kCalRGB + " >>", "/CS0 cs 1 0 0 scn 0 0 10 10 re f", "CS0", ""},
        {"implicit gray made explicit", kPdfA2, "0 0 m 1 1 l S", "", "/DevGrayCS CS 0 0 m 1 1 l S", "DevGrayCS", ""},
        // A pattern given where the space set takes none sets nothing (poppler and Ghostscript
        // paint in the space's initial colour): it goes, and the space set by a device name is
        // written with that colour (the pattern written alone was read in DeviceGray, exit 6).
        {"pattern in the device space a resource names (a damaged [/Pattern /DeviceRGB])", kPdfA2,
         "/CS0 cs 1 0 0 /P0 scn 0 0 10 10 re f",
         "/ColorSpace << /CS0 /DeviceRGB /DefaultRGB [/ICCBased 7 0 R] >> /Pattern << /P0 6 0 R >>",
         "0 0 0 rg 0 0 10 10 re f", "DefaultRGB", kInvalidOperands, {kUncolouredPattern, kNoProfile}, false, true},
        {"pattern in the output intent's device space a resource names", kPdfA2,
         "/CS0 cs 1 0 0 0 /P0 scn 0 0 10 10 re f", "/ColorSpace << /CS0 /DeviceCMYK >> /Pattern << /P0 6 0 R >>",
         "0 0 0 1 k 0 0 10 10 re f", "", kInvalidOperands, {kUncolouredPattern}, false, true},
        {"pattern for strokes in a device space a resource names", kPdfA2,
         "/CS0 CS 1 0 0 0 /P0 SCN 0 0 m 1 1 l S", "/ColorSpace << /CS0 /DeviceCMYK >> /Pattern << /P0 6 0 R >>",
         "0 0 0 1 K 0 0 m 1 1 l S", "", kInvalidOperands, {kUncolouredPattern}, false, true},
        {"pattern after a space name the resources lack (in DeviceGray)", kPdfA2,
         "/CS0 cs 1 0 0 /P0 scn 0 0 10 10 re f", "/Pattern << /P0 6 0 R >>", "/DevGrayCS cs 0 0 10 10 re f",
         "DevGrayCS", kInvalidOperands, {kUncolouredPattern}, false, true},
        {"pattern after an Indexed space of a damaged base (in DeviceGray)", kPdfA2,
         "/CS0 cs 1 0 0 /P0 scn 0 0 10 10 re f",
         "/ColorSpace << /CS0 [/Indexed /Bogus 1 <ff000000ff00>] >> /Pattern << /P0 6 0 R >>",
         "/DevGrayCS cs 0 0 10 10 re f", "DevGrayCS", kInvalidOperands, {kUncolouredPattern}, false, true},
        {"uncoloured pattern with components in a Pattern space without a base", kPdfA2,
         "/CS0 cs 1 0 0 /P0 scn 0 0 10 10 re f", "/ColorSpace << /CS0 /Pattern >> /Pattern << /P0 6 0 R >>",
         "/Pattern cs 0 0 10 10 re f", "", kInvalidOperands, {kUncolouredPattern}, false, true},
    });
}

// Colour operands beyond the range of their space (some writers put 0..255) are written at the
// nearest end of it, as readers take them: the device spaces' substitutes draw them through a
// profile that would take 255 far off its gamut (blue drawn as magenta).
TEST(ContentPaint, ColourOperandsBeyondTheRangeAreWrittenWithinIt) {
    const std::string kSpaces = std::string("/ColorSpace << /Cal ") + kCalRGB +
                                " /Lab [/Lab << /WhitePoint [0.9505 1 1.089] /Range [-50 50 -60 60] >>]"
                                " /Sep [/Separation /Spot /DeviceCMYK << /FunctionType 2 /Domain [0 1] "
                                "/C0 [0 0 0 0] /C1 [0 1 0 0] /N 1 >>]"
                                " /Ind [/Indexed /DeviceRGB 1 <FF000000FF00>] >>";
    RunCases({
        {"rgb fill of 0..255", kPdfA2, "0 0 255 rg 0 0 10 10 re f", "", "/DevRGBCS cs 0 0 1 scn 0 0 10 10 re f",
         "DevRGBCS", ""},
        {"rgb stroke below and above", kPdfA2, "-1 2 0.25 RG 0 0 m 1 1 l S", "",
         "/DevRGBCS CS 0 1 0.25 SCN 0 0 m 1 1 l S", "DevRGBCS", ""},
        {"gray fill", kPdfA2, "3 g 0 0 10 10 re f", "", "/DevGrayCS cs 1 scn 0 0 10 10 re f", "DevGrayCS", ""},
        {"gray stroke below", kPdfA2, "-0.5 G 0 0 m 1 1 l S", "", "/DevGrayCS CS 0 SCN 0 0 m 1 1 l S",
         "DevGrayCS", ""},
        {"cmyk fill (the output intent's own space)", kPdfA2, "0 100 0 -2 k 0 0 10 10 re f", "",
         "0 1 0 0 k 0 0 10 10 re f", "", ""},
        {"calibrated rgb by sc", kPdfA2, "/Cal cs 255 0 0.5 sc 0 0 10 10 re f", kSpaces,
         "/Cal cs 1 0 0.5 scn 0 0 10 10 re f", "Cal", ""},
        {"lab by its range", kPdfA2, "/Lab CS 150 -80 70 SCN 0 0 m 1 1 l S", kSpaces,
         "/Lab CS 100 -50 60 SCN 0 0 m 1 1 l S", "Lab", ""},
        {"separation tint", kPdfA2, "/Sep cs 2 scn 0 0 10 10 re f", kSpaces, "/Sep cs 1 scn 0 0 10 10 re f",
         "Sep", ""},
        {"index to hival", kPdfA2, "/Ind cs 7 sc 0 0 10 10 re f", kSpaces, "/Ind cs 1 scn 0 0 10 10 re f", "Ind",
         ""},
        {"uncoloured pattern's colour by its underlying space", kPdfA2, "/PCS cs 0 255 0 /P0 scn 0 0 10 10 re f",
         "/ColorSpace << /PCS [/Pattern /DeviceRGB] >> /Pattern << /P0 6 0 R >>",
         "/PCS cs 0 1 0 /P0 scn 0 0 10 10 re f", "PCS", "",
         {"<< /PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 5 5] /XStep 5 /YStep 5 /Resources << >> "
          "/Length 13 >>\nstream\n0 0 5 5 re f \nendstream"}},
        {"within the range unchanged", kPdfA2, "0.25 0.5 1 rg 0 0 10 10 re f", "",
         "/DevRGBCS cs 0.25 0.5 1 scn 0 0 10 10 re f", "DevRGBCS", ""},
    });
}

// The input already uses the names the converter makes: they stay bound to the input's objects
// and the converter's objects go in under the next free names.
TEST(ContentPaint, MadeNamesNeverBindToAnotherObject) {
    RunCases({
        {"DevRGBCS in use", kPdfA2, "/DevRGBCS cs 0 1 0 sc 0 0 5 5 re f 1 0 0 rg 5 5 5 5 re f",
         std::string("/ColorSpace << /DevRGBCS ") + kCalRGB + " >>",
         "/DevRGBCS cs 0 1 0 scn 0 0 5 5 re f /DevRGBCS1 cs 1 0 0 scn 5 5 5 5 re f", "DevRGBCS DevRGBCS1", ""},
        {"DevGrayCS in use by an inline image", kPdfA2,
         "/DevGrayCS cs 0.5 0.5 0.5 sc 0 0 5 5 re f BI /W 1 /H 1 /BPC 8 /CS /G ID \x01 EI",
         std::string("/ColorSpace << /DevGrayCS ") + kCalRGB + " >>",
         "/DevGrayCS cs 0.5 0.5 0.5 scn 0 0 5 5 re f BI /W 1 /H 1 /BPC 8 /CS /DevGrayCS1 ID \x01 EI",
         "DevGrayCS DevGrayCS1", ""},
        {"TTP010 in use", kPdfA1, "/Pattern cs /TTP010 scn 0 0 5 5 re f /GS0 gs 1 0 0 rg 0 0 10 10 re f",
         kStates + " /Pattern << /TTP010 6 0 R >>",
         "/Pattern cs /TTP010 scn 0 0 5 5 re f /GS0 gs /DevRGBCS cs 1 0 0 scn /DevRGBCS CS 1 0 0 SCN "
         "/DeviceRGBTTP cs 1 0 0 /TTP0101 scn 0 w 0 0 10 10 re B",
         "DevRGBCS DeviceRGBTTP", "",
         {"<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 5 5] /XStep 5 /YStep 5 /Resources << >> "
          "/Length 13 >>\nstream\n0 0 5 5 re f \nendstream"}},
        {"colour-space name plus TTP in use", kPdfA1, "/DeviceRGBTTP cs 1 0 0 sc 0 0 5 5 re f /GS0 gs 1 0 0 rg 0 0 10 10 re f",
         kStates + " /ColorSpace << /DeviceRGBTTP " + kCalRGB + " >>",
         "/DeviceRGBTTP cs 1 0 0 scn 0 0 5 5 re f /GS0 gs /DevRGBCS cs 1 0 0 scn /DevRGBCS CS 1 0 0 SCN "
         "/DeviceRGBTTP1 cs 1 0 0 /TTP010 scn 0 w 0 0 10 10 re B",
         "DeviceRGBTTP DevRGBCS DeviceRGBTTP1", ""},
    });
}

// A path beyond what any scale within the level's number limit brings back (a damaged box of
// 10^19): the scale stays within the limit and the path is taken to the bounds it allows, so
// that every number of the content is within the limit.
TEST(ContentPaint, PathBeyondEveryScaleIsBounded) {
    for (const auto& [level, dLimit] : {std::pair{kPdfA1, 32767.0}, std::pair{kPdfA2, 2147483647.0}}) {
        SConverted c("0 0 20 18446744073709551617 re f 1e30 1e30 m 2e30 -1e30 l S", "", {}, level);
        ASSERT_FALSE(c.m_content.empty()) << c.m_log.Text();
        std::istringstream in(c.m_content);
        std::string token;
        int nNumbers = 0;
        while (in >> token) {
            char* end = nullptr;
            const double d = std::strtod(token.c_str(), &end);
            if (end == token.c_str() || *end != 0)
                continue;
            ++nNumbers;
            EXPECT_LE(std::fabs(d), dLimit) << token << "\n" << c.m_content;
        }
        EXPECT_GE(nNumbers, 10) << c.m_content;
        EXPECT_NE(c.m_content.find(" re"), std::string::npos) << c.m_content;
    }
}

TEST(ContentPaint, PdfA1Transparency) {
    // A fill in Cal at half opacity, hatched and outlined in its colour.
    const std::string kHatched =
        "/GS0 gs /Cal cs 1 0 0 scn /Cal CS 1 0 0 SCN /CalTTP cs 1 0 0 /TTP010 scn 0 w 0 0 10 10 re B ";
    RunCases({
        {"invisible fill dropped", kPdfA1, "/GS2 gs 0 0 10 10 re f", kStates, "/GS2 gs 0 0 10 10 re n", "", ""},
        {"transparent fill hatched, next stroke colour written again", kPdfA1,
         "/GS0 gs 1 0 0 rg 0 0 10 10 re f 0 0 1 RG 0 0 m 5 5 l S", kStates,
         "/GS0 gs /DevRGBCS cs 1 0 0 scn /DevRGBCS CS 1 0 0 SCN /DeviceRGBTTP cs 1 0 0 /TTP010 scn 0 w 0 0 10 10 re B "
         "/DevRGBCS CS 0 0 1 SCN 1 w 0 0 m 5 5 l S",
         "DevRGBCS DeviceRGBTTP", ""},
        {"PDF/A-2 paints as it came", kPdfA2, "/GS0 gs 1 0 0 rg 0 0 10 10 re f", kStates,
         "/GS0 gs /DevRGBCS cs 1 0 0 scn 0 0 10 10 re f", "DevRGBCS", ""},
        {"zero-area stroke outlined", kPdfA1, "/GS1 gs 10 w 0 0 m 100 0 l S 0 0 m 5 5 l S", kStates,
         "/GS1 gs /DevGrayCS CS 0 w -5 -5 110 10 re S 10 w 0 0 m 5 5 l S", "DevGrayCS", ""},
        // The hatch and the outline are the copy's own colours: the content's operands after them
        // are read in the spaces the content set (they were read in the hatch's Pattern space, an
        // invalid number of operands, the next fill hatched in the first one's colour; and in the
        // outline's space, the strokes after it painted in the fill's colour).
        {"components after a hatched fill read in the content's space", kPdfA1,
         "/GS0 gs /Cal cs 1 0 0 sc 0 0 10 10 re f 0 1 0 sc 20 20 10 10 re f", kStates + kCalSpace,
         kHatched + "0 1 0 SCN 0 1 0 /TTP010 scn 20 20 10 10 re B", "Cal CalTTP", "", {}, false, true},
        {"stroke in the initial gray after an outlined fill", kPdfA1,
         "/GS0 gs /Cal cs 1 0 0 sc 0 0 10 10 re f 0 0 m 5 5 l S", kStates + kCalSpace,
         kHatched + "/DevGrayCS CS 1 w 0 0 m 5 5 l S", "Cal CalTTP DevGrayCS", "", {}, false, true},
        {"gray stroke components after an outlined fill", kPdfA1,
         "/GS0 gs /Cal cs 1 0 0 sc 0 0 10 10 re f 0.5 SC 0 0 m 5 5 l S", kStates + kCalSpace,
         kHatched + "/DevGrayCS CS 0.5 SCN 1 w 0 0 m 5 5 l S", "Cal CalTTP DevGrayCS", "", {}, false, true},
    });
}

TEST(ContentPaint, MarkedContent) {
    std::string deep;
    for (int i = 0; i < 50; ++i)
        deep += "/X <<>> BDC ";
    deep += "0 0 m 1 1 l S";
    for (int i = 0; i < 50; ++i)
        deep += " EMC";
    std::string deepOut;
    for (int i = 0; i < 48; ++i)
        deepOut += "/X <<>>BDC ";
    deepOut += "/DevGrayCS CS 0 0 m 1 1 l S";
    for (int i = 0; i < 48; ++i)
        deepOut += " EMC";
    RunCases({
        {"OC of a locked hidden layer dropped under PDF/A-1 (hidden paint ends with n)", kPdfA1,
         "/OC /L1 BDC 0 0 m 1 1 l S EMC", "", "0 0 m 1 1 l n", "", "", {}, true},
        {"OC of an unlocked hidden layer shown under PDF/A-1", kPdfA1, "/OC /L1 BDC 0 0 m 1 1 l S EMC", "",
         "/DevGrayCS CS 0 0 m 1 1 l S", "DevGrayCS", ""},
        {"OC kept under PDF/A-2", kPdfA2, "/OC /L1 BDC 0 0 m 1 1 l S EMC", "",
         "/OC /L1 BDC /DevGrayCS CS 0 0 m 1 1 l S EMC", "DevGrayCS", ""},
        {"EMC without BDC", kPdfA2, "EMC 0 0 m 1 1 l S", "", "/DevGrayCS CS 0 0 m 1 1 l S", "DevGrayCS", ""},
        {"48 of 50 nested BDC", kPdfA2, deep, "", deepOut, "DevGrayCS", ""},
        {"MCID without structure dropped", kPdfA2, "/P <</MCID 3>> BDC 0 0 m 1 1 l S EMC", "",
         "/DevGrayCS CS 0 0 m 1 1 l S", "DevGrayCS", ""},
    });
}

TEST(ContentPaint, TextOperators) {
    RunCases({
        {"pending Tz, absolute Td, Tz discarded by Q", kPdfA2,
         "BT /F1 12 Tf 50 Tz 10 20 Td (a) Tj 5 5 Td (b) Tj ET q 70 Tz Q BT (c) Tj ET", kFont,
         "BT /DevGrayCS cs /F1 12 Tf 50 Tz 10 20 Td [(a)] TJ 5 5 Td [(b)] TJ ET q Q BT [(c)] TJ ET", "DevGrayCS", ""},
        {"TJ split at a large adjustment", kPdfA1, "BT /F1 12 Tf [(a) 50000 (b) -20 (c)] TJ ET", kFont,
         "BT /DevGrayCS cs /F1 12 Tf [(a)] TJ -593.328 0 Td [(b)-20(c)] TJ ET", "DevGrayCS", ""},
    });
}

// Font and form names that are not UTF-8, which a PDF/A file may not hold, are written under
// short digest names, in the content and in the resources alike.
TEST(ContentPaint, InvalidResourceNamesShortened) {
    const std::string font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    for (const std::string& name : {std::string("F#ff"), std::string("\xC3") + std::string(100, 'x')}) {
        SCOPED_TRACE(name.substr(0, 4));
        SConverted c("BT /" + name + " 12 Tf (a) Tj ET /" + name + " Do",
                     "/Font << /" + name + " " + font + " >> /XObject << /" + name + " 6 0 R >>",
                     {Form("0 0 5 5 re f", "")}, kPdfA2);
        EXPECT_EQ(c.m_nResult, 0) << c.m_log.Text();
        const std::string fonts = Names(c, "Font"), forms = Names(c, "XObject");
        ASSERT_EQ(fonts.size(), 8u) << fonts << "\n" << c.Content();
        EXPECT_EQ(forms, fonts);
        EXPECT_EQ(c.Content(), "BT /DevGrayCS cs /" + fonts + " 12 Tf [(a)] TJ ET /" + fonts + " Do");
    }
}

TEST(ContentPaint, InlineImages) {
    RunCases({
        {"complete AHx data unchanged", kPdfA2, "BI /W 2 /H 2 /BPC 8 /CS /G /F /AHx ID 00ff00ff> EI", "",
         "BI /W 2 /H 2 /BPC 8 /CS /DevGrayCS /F /AHx ID 00ff00ff> EI", "DevGrayCS", ""},
        {"short data decoded and padded", kPdfA2, "BI /W 2 /H 2 /BPC 8 /CS /G /F /AHx ID 00ff> EI", "",
         std::string("BI /W 2 /H 2 /BPC 8 /CS /DevGrayCS ID \x00\xff\xff\xff EI", 45), "DevGrayCS", ""},
        {"data that decodes with a warning recoded", kPdfA2, "BI /W 2 /H 2 /BPC 8 /CS /G /F /AHx ID 00ff00ff EI", "",
         std::string("BI /W 2 /H 2 /BPC 8 /CS /DevGrayCS ID \x00\xff\x00\xff EI", 45), "DevGrayCS", ""},
        // Data kept as they are must decode cleanly to their end, past the image's bytes too.
        {"data with a fault after the image's bytes recoded", kPdfA2,
         "BI /W 2 /H 2 /BPC 8 /CS /G /F /AHx ID 00ff00ff0102x> EI", "",
         std::string("BI /W 2 /H 2 /BPC 8 /CS /DevGrayCS ID \x00\xff\x00\xff EI", 45), "DevGrayCS", ""},
        {"data without their end marker recoded, the content after them kept", kPdfA2,
         "BI /W 2 /H 2 /BPC 8 /CS /G /F /A85 ID 5sdq,\nEI 0 0 m 1 1 l S", "",
         "BI /W 2 /H 2 /BPC 8 /CS /DevGrayCS ID ABCD EI /DevGrayCS CS 0 0 m 1 1 l S", "DevGrayCS", ""},
        // CCITT data cut before their end of block decode cleanly where they end, but the copy
        // writes "EI" after them and its analysis reads on into it: they are recoded from the
        // rows that decode. (Kept as they were, the analysis of the output found an invalid code
        // after the last row: ended 6.)
        {"CCITT stencil mask cut with the content recoded", kPdfA2,
         "BI /IM true /W 8 /H 2 /F /CCF /DP << /K -1 /Columns 8 >> ID \xc0", "",
         "/DevGrayCS cs BI /IM true /W 8 /H 2 ID \xff\xff EI", "DevGrayCS", ""},
        {"CCITT stencil mask cut before EI recoded", kPdfA2,
         "BI /IM true /W 8 /H 2 /F /CCF /DP << /K -1 /Columns 8 >> ID \xc0\nEI 0 0 m 1 1 l S", "",
         "/DevGrayCS cs BI /IM true /W 8 /H 2 ID \xff\xff EI /DevGrayCS CS 0 0 m 1 1 l S", "DevGrayCS", ""},
        {"CCITT image cut recoded", kPdfA2,
         "BI /W 8 /H 2 /BPC 1 /CS /G /F /CCF /DP << /K -1 /Columns 8 >> ID \xc0 EI", "",
         "BI /W 8 /H 2 /BPC 1 /CS /DevGrayCS ID \xff\xff EI", "DevGrayCS", ""},
        {"LZW always recoded", kPdfA2, "BI /W 2 /H 2 /BPC 8 /CS /G /F [/AHx /LZW] ID 80001ff02808> EI", "",
         std::string("BI /W 2 /H 2 /BPC 8 /CS /DevGrayCS ID \x00\xff\x00\xff EI", 45), "DevGrayCS", ""},
        {"oversized image removed", kPdfA2, "BI /W 2000000 /H 1 /BPC 8 /CS /G ID \x01\x02 EI 0 0 m 1 1 l S", "",
         "/DevGrayCS CS 0 0 m 1 1 l S", "DevGrayCS", "Remove corrupt image that cannot be repaired."},
        {"interpolation removed", kPdfA2, "BI /W 1 /H 1 /BPC 8 /CS /G /I true ID \x01 EI", "",
         "BI /W 1 /H 1 /BPC 8 /CS /DevGrayCS ID \x01 EI", "DevGrayCS", ""},
        {"unknown rendering intent removed", kPdfA2, "BI /W 1 /H 1 /BPC 8 /CS /G /Intent /Custom ID \x01 EI", "",
         "BI /W 1 /H 1 /BPC 8 /CS /DevGrayCS ID \x01 EI", "DevGrayCS", ""},
        {"known rendering intent kept", kPdfA1, "BI /W 1 /H 1 /BPC 8 /CS /G /Intent /Saturation ID \x01 EI", "",
         "BI /W 1 /H 1 /BPC 8 /CS /DevGrayCS /Intent /Saturation ID \x01 EI", "DevGrayCS", ""},
        {"resource colour space kept by name", kPdfA2, "BI /W 1 /H 1 /BPC 8 /CS /CS0 ID \x01\x02\x03 EI",
         std::string("/ColorSpace << /CS0 ") + kCalRGB + " >>", "BI /W 1 /H 1 /BPC 8 /CS /CS0 ID \x01\x02\x03 EI",
         "CS0", ""},
        {"device RGB by the substitute's name", kPdfA2, "BI /W 1 /H 1 /BPC 8 /CS /RGB ID \x01\x02\x03 EI", "",
         "BI /W 1 /H 1 /BPC 8 /CS /DevRGBCS ID \x01\x02\x03 EI", "DevRGBCS", ""},
        // A stencil mask's samples have one bit whatever depth a damaged dictionary gives: its data
        // end after that many bytes, and the depth is written 1, reported. (Written as given, the
        // analysis of the output read two bytes more of data, and the rest of the content as
        // operators: ended 6.)
        {"stencil mask of a damaged depth written with one bit", kPdfA2,
         std::string("BI /W 9 /H 2 /BPC 7 /IM true ID \xff\x80\x7f\x00 EI 0 0 m 1 1 l S", 53), "",
         std::string("/DevGrayCS cs BI /W 9 /H 2 /BPC 1 /IM true ID \xff\x80\x7f\x00 EI /DevGrayCS CS 0 0 m 1 1 l S", 81),
         "DevGrayCS", "The value of the key BitsPerComponent is 7 but must be 1."},
    });
}

// An inline image whose filters end with DCT after others is copied with its data as they stand,
// and the analysis of the output reads it as the input's: the run ends 0, and the output's
// content holds the data whole and the content after the image.
TEST(ContentPaint, InlineImageFilterChainsEndingInDctReadBackFromTheOutput) {
    const std::string jpeg = contenttest::Jpeg(16, 16);
    const struct {
        const char* szFilters;
        std::string data;
    } cases[] = {
        {"[/A85 /DCT]", contenttest::Encoded<BSE::CASCII85EncodeFilter>(jpeg)},
        {"[/AHx /DCT]", contenttest::Encoded<BSE::CASCIIHexEncodeFilter>(jpeg)},
        {"[/Fl /DCT]", contenttest::Encoded<BSE::CFlateEncodeFilter>(jpeg)},
    };
    for (const auto& t : cases) {
        SConverted c("q 10 0 0 10 0 0 cm BI /W 16 /H 16 /CS /G /BPC 8 /F " + std::string(t.szFilters) + " ID\n" +
                         t.data + "\nEI Q 0 0 5 5 re f",
                     "", {}, kPdfA2, "", {}, true);
        EXPECT_EQ(c.m_nResult, 0) << t.szFilters << "\n" << c.m_log.Text();
        EXPECT_NE(c.m_content.find("/F " + std::string(t.szFilters)), std::string::npos) << t.szFilters;
        EXPECT_NE(c.m_content.find("ID\n" + t.data + "\nEI"), std::string::npos) << t.szFilters;
        const std::string content = c.Content();
        EXPECT_NE(content.find("EI Q"), std::string::npos) << t.szFilters;
        EXPECT_EQ(content.substr(content.size() - std::min<size_t>(content.size(), 12)), "0 0 5 5 re f")
            << t.szFilters;
    }
}

// The samples of JPEG data as the DCT decoder gives them (libjpeg, as readers' decoders).
std::string JpegSamples(const std::string& data) {
    BSE::CObjectPtr<BSE::CMemoryStream> pData(new BSE::CMemoryStream(data.data(), data.size()));
    BSE::CDCTParameters params;
    BSE::CObjectPtr<BSE::CDCTDecodeFilter> pDecoder(new BSE::CDCTDecodeFilter(pData, params, nullptr, nullptr));
    std::string samples;
    unsigned char buffer[4096];
    for (size_t n; pDecoder->IsValid() && (n = pDecoder->Read(buffer, sizeof buffer)) > 0;)
        samples.append(reinterpret_cast<const char*>(buffer), n);
    return samples;
}

// The bytes of the first inline image of the content, nBytes after "ID" and its white space.
std::string InlineSamples(const std::string& content, size_t nBytes) {
    const size_t nId = content.find("ID", content.find("BI"));
    return nId == std::string::npos || nId + 3 > content.size() ? "" : content.substr(nId + 3, nBytes);
}

// A 16 × 16 JPEG of noise, the same without its end marker, and cut short in its scan.
struct SNoiseJpeg {
    std::string jpeg, noEnd, cut;
    SNoiseJpeg() {
        std::string noise;
        for (uint32_t i = 0, v = 1; i < 256; ++i, v = v * 1103515245u + 12345u)
            noise += static_cast<char>(v >> 24);
        jpeg = contenttest::Jpeg(16, 16, noise);
        noEnd = jpeg.substr(0, jpeg.size() - 2);
        cut = jpeg.substr(0, jpeg.size() - 40);
    }
};

// Inline images whose data end before their decoders do (an end marker missing, data cut short)
// in chains ending with DCT: readers' decoders read on past "EI" for the bytes they lack and the
// content after the image is lost to them. The copy reads the image as they do, its data run on
// through the content, which goes, reported as the image's "EI" missing (the output's analysis
// passes the copy), and the image is written anew from what its data decode to: a JPEG
// without its end marker whole, one cut short in its scan with the content's bytes decoded as
// its last blocks, as readers draw them; the damage of the JPEG data is reported. Before, the
// content after "EI" was kept (ended 0 for a JPEG alone, with no event).
TEST(ContentPaint, InlineImagesCutShortTakeTheContentAfterThemAsReadersDo) {
    const SNoiseJpeg j;
    const std::string &jpeg = j.jpeg, &noEnd = j.noEnd, &cut = j.cut;
    const std::string after = "\nEI Q 0 0 5 5 re f";
    const std::string whole = JpegSamples(jpeg);
    const std::string cutAsRead = JpegSamples(cut + after);
    ASSERT_EQ(whole.size(), 256u);
    ASSERT_EQ(cutAsRead.size(), 256u);
    ASSERT_NE(cutAsRead, JpegSamples(cut)); // the content's bytes change the last blocks
    auto a85 = [](const std::string& d) { return contenttest::Encoded<BSE::CASCII85EncodeFilter>(d); };
    auto ahx = [](const std::string& d) { return contenttest::Encoded<BSE::CASCIIHexEncodeFilter>(d); };
    const std::string flate = contenttest::Encoded<BSE::CFlateEncodeFilter>(jpeg);
    const struct {
        const char* szName;
        const char* szFilters;
        std::string data;
        std::string samples; // what the image of the output holds; empty: not checked
    } cases[] = {
        {"JPEG without its end marker", "/DCT", noEnd, whole},
        {"JPEG cut short in its scan", "/DCT", cut, cutAsRead},
        {"A85 without its end marker over JPEG data without theirs", "[/A85 /DCT]",
         a85(noEnd).substr(0, a85(noEnd).size() - 2), whole},
        {"A85 text cut short in the JPEG scan", "[/A85 /DCT]", a85(cut).substr(0, a85(cut).size() - 2), ""},
        {"AHx without its end marker over JPEG data without theirs", "[/AHx /DCT]",
         ahx(noEnd).substr(0, ahx(noEnd).size() - 1), whole},
        {"AHx text cut short in the JPEG scan", "[/AHx /DCT]", ahx(cut).substr(0, ahx(cut).size() - 1), ""},
        {"Fl data cut short in the JPEG scan", "[/Fl /DCT]", flate.substr(0, flate.size() - 20), ""},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.szName);
        SConverted c("q 10 0 0 10 0 0 cm BI /W 16 /H 16 /CS /G /BPC 8 /F " + std::string(t.szFilters) + " ID\n" +
                         t.data + after,
                     "", {}, kPdfA2, "", {}, true);
        EXPECT_EQ(c.m_nResult, 0) << c.m_log.Text(); // the output's analysis passes
        EXPECT_TRUE(c.HasEvent("The operator has an invalid number of operands.")) << c.m_log.Text();
        EXPECT_TRUE(c.HasEvent("JPEG data")) << c.m_log.Text();
        const std::string content = c.Content();
        EXPECT_EQ(content.find("re f"), std::string::npos) << content;
        EXPECT_EQ(content.find("/F "), std::string::npos) << content;
        if (!t.samples.empty())
            EXPECT_EQ(InlineSamples(c.m_content, 256), t.samples);
    }
}

// JPEG data of an inline image that end early, whose decoding completes them, are written anew
// as the decoder completes them, and the damage is reported with the decoder's warning (before:
// 0 and no event). A JPEG alone without its end marker at the end of the content (its decoder
// reads on only over "Q"); JPEG data cut short under ASCII85 text that ends, after which the
// content is read.
TEST(ContentPaint, InlineJpegDataCompletedAreReported) {
    const SNoiseJpeg j;
    const std::string &jpeg = j.jpeg, &noEnd = j.noEnd, &cut = j.cut;
    {
        SConverted c("0 0 5 5 re f q 10 0 0 10 0 0 cm BI /W 16 /H 16 /CS /G /BPC 8 /F /DCT ID\n" + noEnd + "\nEI Q",
                     "", {}, kPdfA2, "", {}, true);
        EXPECT_EQ(c.m_nResult, 0) << c.m_log.Text(); // the output's analysis passes
        EXPECT_TRUE(c.HasEvent("Warning in JPEG data: Premature end of JPEG file")) << c.m_log.Text();
        EXPECT_EQ(InlineSamples(c.m_content, 256), JpegSamples(jpeg));
        EXPECT_EQ(c.Content().rfind("/DevGrayCS cs 0 0 5 5 re f q", 0), 0u) << c.Content();
    }
    {
        const std::string text = contenttest::Encoded<BSE::CASCII85EncodeFilter>(cut);
        SConverted c("q 10 0 0 10 0 0 cm BI /W 16 /H 16 /CS /G /BPC 8 /F [/A85 /DCT] ID\n" + text +
                         "\nEI Q 0 0 5 5 re f",
                     "", {}, kPdfA2, "", {}, true);
        EXPECT_EQ(c.m_nResult, 0) << c.m_log.Text(); // the output's analysis passes
        EXPECT_TRUE(c.HasEvent("Warning in JPEG data: Premature end of JPEG file")) << c.m_log.Text();
        EXPECT_FALSE(c.HasEvent("The operator has an invalid number of operands.")) << c.m_log.Text();
        EXPECT_EQ(InlineSamples(c.m_content, 256), JpegSamples(cut));
        const std::string content = c.Content();
        EXPECT_EQ(content.substr(content.size() - std::min<size_t>(content.size(), 12)), "0 0 5 5 re f") << content;
    }
}

// Inline image data that hold an "EI" after the place where their decoding ends (bytes after the
// end of their encoded data, which a damaged file's content ran into) end where a reader finds
// the "EI" from the place its decoders stopped reading ahead, which depends on how it buffers the
// content. Here the input's first buffer of content ends between the end of the encoded data and
// an inner "EI" that no white space comes before, which the data then run on past to the "EI"
// after them. The copy writes the samples decoded, unfiltered, and the output's analysis reads
// the image and the content after it as the input's. (Kept as they were, nearer the start of the
// output's content, the analysis of the output ended them at the inner "EI" and read the bytes
// after it as operators: ended 6.)
TEST(ContentPaint, InlineImageDataWithAnEndAfterTheirEncodedDataAreWrittenDecoded) {
    std::string samples;
    for (int i = 0; i < 16; ++i)
        samples += static_cast<char>(i * 16);
    const std::string jpeg = contenttest::Jpeg(4, 4, samples);
    const std::string flate = contenttest::Encoded<BSE::CFlateEncodeFilter>(samples);
    const struct {
        const char* szFilters;
        std::string data;
        std::string samples;
    } cases[] = {
        {"/Fl", flate, samples},
        {"/AHx", contenttest::Encoded<BSE::CASCIIHexEncodeFilter>(samples), samples},
        {"/A85", contenttest::Encoded<BSE::CASCII85EncodeFilter>(samples), samples},
        {"/RL", contenttest::Encoded<BSE::CRunLengthEncodeFilter>(samples), samples},
        {"[/AHx /Fl]", contenttest::Encoded<BSE::CASCIIHexEncodeFilter>(flate), samples},
        {"/DCT", jpeg, JpegSamples(jpeg)},
    };
    const std::string filler = "abcdfghjklmnopqrstuvwxyz0123456789abcdfg";
    for (const auto& t : cases) {
        SCOPED_TRACE(t.szFilters);
        const std::string image =
            "q 10 0 0 10 0 0 cm BI /W 4 /H 4 /BPC 8 /CS /G /F " + std::string(t.szFilters) + " ID\n";
        // A comment (which the copy leaves out) puts the end of the input's first 8192 bytes 20
        // bytes after the encoded data.
        ASSERT_LT(image.size() + t.data.size(), 8000u);
        const std::string comment = "%" + std::string(8192 - 20 - 2 - image.size() - t.data.size(), 'x') + "\n";
        SConverted c(comment + image + t.data + filler + "\x88" "EI\n-57.5\x90` " + filler + "\nEI Q 0 0 5 5 re f",
                     "", {}, kPdfA2, "", {}, true);
        EXPECT_EQ(c.m_nResult, 0) << c.m_log.Text(); // the output's analysis passes
        const std::string content = c.Content();
        EXPECT_EQ(content.find("/F "), std::string::npos) << content;
        EXPECT_EQ(InlineSamples(c.m_content, 17), t.samples + "\n");
        EXPECT_NE(content.find("EI Q"), std::string::npos) << content;
        EXPECT_EQ(content.substr(content.size() - std::min<size_t>(content.size(), 12)), "0 0 5 5 re f") << content;
    }
}

TEST(ContentPaint, InlineImageWithIndirectColourSpaceGetsDigestName) {
    SConverted c("BI /W 1 /H 1 /BPC 8 /CS [/I /RGB 1 <000000ffffff>] ID \x01 EI", "", {}, kPdfA2);
    EXPECT_EQ(c.m_nResult, 0) << c.m_log.Text();
    const std::string names = Names(c, "ColorSpace");
    ASSERT_EQ(names.size(), 8u) << names << "\n" << c.Content() << "\n" << c.m_log.Text();
    EXPECT_EQ(names.find_first_not_of("0123456789abcdef"), std::string::npos) << names;
    EXPECT_EQ(c.Content(), "BI /W 1 /H 1 /BPC 8 /CS /" + names + " ID \x01 EI");
}

TEST(ContentPaint, Forms) {
    std::vector<std::string> deep;
    for (int i = 0; i < 55; ++i)
        deep.push_back(Form(i < 54 ? "/Fm Do" : "0 0 m 1 1 l S", "/XObject << /Fm " + std::to_string(i + 7) + " 0 R >>"));
    RunCases({
        {"a form containing itself", kPdfA2, "/Fm0 Do", "/XObject << /Fm0 6 0 R >>", "/Fm0 Do", "",
         "The form xobject Fm0 contains itself.", {Form("/Fm0 Do", "/XObject << /Fm0 6 0 R >>")}},
        // The object copier queues references nested too deep, so the form stack stays below its
        // bound of 49 and every form is converted.
        {"forms nested 55 deep", kPdfA2, "/Fm Do", "/XObject << /Fm 6 0 R >>", "/Fm Do", "", "", deep},
        {"invisible transparency group under PDF/A-1", kPdfA1, "/GS2 gs /Fm0 Do",
         kStates + " /XObject << /Fm0 6 0 R >>", "/GS2 gs 0 0 10 10 re n", "", "",
         {"<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Group << /S /Transparency >> /Length 13 >>\n"
          "stream\n0 0 5 5 re f \nendstream"}},
        {"image in locked hidden optional content under PDF/A-1", kPdfA1, "/Im0 Do", "/XObject << /Im0 6 0 R >>", "",
         "", "",
         {"<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray "
          "/OC 5 0 R /Length 1 >>\nstream\n\x01\nendstream"},
         true},
        {"image in unlocked hidden optional content under PDF/A-1", kPdfA1, "/Im0 Do", "/XObject << /Im0 6 0 R >>",
         "/Im0 Do", "", "",
         {"<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray "
          "/OC 5 0 R /Length 1 >>\nstream\n\x01\nendstream"}},
        {"image in hidden optional content under PDF/A-2", kPdfA2, "/Im0 Do", "/XObject << /Im0 6 0 R >>",
         "/Im0 Do", "", "",
         {"<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray "
          "/OC 5 0 R /Length 1 >>\nstream\n\x01\nendstream"}},
        {"unknown XObject", kPdfA2, "/Nope Do 0 0 m 1 1 l S", "", "/DevGrayCS CS 0 0 m 1 1 l S", "DevGrayCS",
         "The name Nope of a xobject resource is unknown."},
    });
    // The form's own content is converted and gets its own resources.
    SConverted c("/Fm0 Do", "/XObject << /Fm0 6 0 R >>", {Form("0.5 g 0 0 5 5 re f", "")}, kPdfA2);
    PDF::CObjectPtr pForm = c.Resource("XObject", "Fm0");
    ASSERT_FALSE(pForm.IsNull());
    BSE::CObjectPtr<PDF::IByteStream> pData(PDF::GetDecodedStream(pForm));
    ASSERT_TRUE(pData);
    std::vector<unsigned char> data;
    pData->Reset();
    pData->ReadToBuffer(data);
    const std::string text(data.begin(), data.end());
    EXPECT_NE(text.find("DevGrayCS cs"), std::string::npos) << text;
    EXPECT_FALSE(pForm["Resources"]["ColorSpace"]["DevGrayCS"].IsNull());
}

// A colour space named again is written as it was placed the first time, but only from the
// same resources: a form that gives the name another space, and the page after the form, each
// write their own.
TEST(ContentPaint, ColourSpaceNamedAgainFollowsItsResources) {
    const std::string kPage = std::string("/ColorSpace << /CS0 ") + kCalRGB + " >> /XObject << /Fm0 6 0 R >>";
    const std::string kLab = "/ColorSpace << /CS0 [/Lab << /WhitePoint [0.9505 1 1.089] >>] >>";
    SConverted c("/CS0 cs 1 0 0 sc 0 0 5 5 re f 0 1 0 rg 1 1 5 5 re f /Fm0 Do /CS0 cs 0 0 1 sc 5 5 5 5 re f "
                 "0 0 1 rg 6 6 5 5 re f",
                 kPage,
                 {Form("/CS0 cs 50 0 0 sc 0 0 5 5 re f 0 1 0 rg 1 1 2 2 re f /CS0 cs 60 0 0 sc 2 2 2 2 re f",
                       kLab)},
                 kPdfA2);
    EXPECT_EQ(c.m_nResult, 0) << c.m_log.Text();
    EXPECT_EQ(c.Content(), "/CS0 cs 1 0 0 scn 0 0 5 5 re f /DevRGBCS cs 0 1 0 scn 1 1 5 5 re f /Fm0 Do "
                           "/CS0 cs 0 0 1 scn 5 5 5 5 re f /DevRGBCS cs 0 0 1 scn 6 6 5 5 re f");
    EXPECT_EQ(Names(c, "ColorSpace"), "CS0 DevRGBCS");
    PDF::CObjectPtr pForm = c.Resource("XObject", "Fm0");
    ASSERT_FALSE(pForm.IsNull());
    EXPECT_EQ(SConverted::OneSpace(contentconvtest::DecodedStream(pForm)),
              "/CS0 cs 50 0 0 scn 0 0 5 5 re f /DevRGBCS cs 0 1 0 scn 1 1 2 2 re f /CS0 cs 60 0 0 scn 2 2 2 2 re f");
    PDF::CObjectPtr pFormSpace = pForm["Resources"]["ColorSpace"]["CS0"];
    ASSERT_FALSE(pFormSpace.IsNull());
    ASSERT_TRUE(pFormSpace->IsArray());
    EXPECT_TRUE(PDF::IsName(pFormSpace[0], "Lab"));
    PDF::CObjectPtr pPageSpace = c.Resource("ColorSpace", "CS0");
    ASSERT_FALSE(pPageSpace.IsNull());
    ASSERT_TRUE(pPageSpace->IsArray());
    EXPECT_TRUE(PDF::IsName(pPageSpace[0], "CalRGB"));
    EXPECT_FALSE(pForm["Resources"]["ColorSpace"]["DevRGBCS"].IsNull());
}

// A clip operator left without a painting operator clips the next path painted, also past the
// end of a form: the content painting the form clips by the next path it paints (poppler, MuPDF
// and Ghostscript all hide what comes after). The copy keeps that look and reports the form.
TEST(ContentPaint, ClipLeftPendingKeepsItsLook) {
    const std::string kXObject = "/XObject << /Fm0 6 0 R >>";
    struct SClipCase {
        const char* name;
        std::string content;
        std::string form; // content of form Fm0, or empty for none
        std::string expected;
        bool reported; // the unpainted clip operator is reported
    };
    const std::vector<SClipCase> cases = {
        {"form ends in re W", "/Fm0 Do 1 0 0 rg 50 50 40 40 re f 0 1 0 rg 0 0 200 200 re f", "0 0 20 20 re W",
         "/Fm0 Do /DevRGBCS cs 1 0 0 scn 50 50 40 40 re W f /DevRGBCS cs 0 1 0 scn 0 0 200 200 re f", true},
        {"form ends in W* without a path", "/Fm0 Do 1 0 0 rg 50 50 40 40 re f 0 1 0 rg 0 0 200 200 re f",
         "q Q W*", "/Fm0 Do /DevRGBCS cs 1 0 0 scn 50 50 40 40 re W* f /DevRGBCS cs 0 1 0 scn 0 0 200 200 re f", true},
        {"form painted twice, each time clipping",
         "q /Fm0 Do 1 0 0 rg 10 10 30 30 re f 0 1 0 rg 0 0 200 200 re f Q "
         "q /Fm0 Do 0 0 1 rg 120 120 30 30 re f 0 1 0 rg 0 0 200 200 re f Q",
         "q Q W",
         "q /Fm0 Do /DevRGBCS cs 1 0 0 scn 10 10 30 30 re W f /DevRGBCS cs 0 1 0 scn 0 0 200 200 re f Q "
         "q /Fm0 Do /DevRGBCS cs 0 0 1 scn 120 120 30 30 re W f /DevRGBCS cs 0 1 0 scn 0 0 200 200 re f Q",
         true},
        {"form completes its clip", "/Fm0 Do 1 0 0 rg 50 50 40 40 re f 0 1 0 rg 0 0 200 200 re f",
         "0 0 20 20 re W n", "/Fm0 Do /DevRGBCS cs 1 0 0 scn 50 50 40 40 re f /DevRGBCS cs 0 1 0 scn 0 0 200 200 re f", false},
        {"page: re W, then text with no n",
         "50 50 100 100 re W BT /F1 24 Tf 10 100 Td (Hello) Tj ET 0 0 1 rg 0 0 20 20 re f "
         "1 0 0 rg 0 150 200 50 re f",
         "",
         "BT /DevGrayCS cs /F1 24 Tf 10 100 Td [(Hello)] TJ ET /DevRGBCS cs 0 0 1 scn 50 50 100 100 re 0 0 20 20 re W f "
         "/DevRGBCS cs 1 0 0 scn 0 150 200 50 re f",
         false},
    };
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("pendingclip-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    int n = 0;
    for (const SClipCase& c : cases) {
        const std::string resources = c.form.empty() ? kFont : kXObject + " " + kFont;
        const std::vector<std::string> extra = c.form.empty() ? std::vector<std::string>{}
                                                              : std::vector<std::string>{Form(c.form, "")};
        const std::string input = contenttest::PagePdf(c.content, resources, extra);
        SConverted converted(c.content, resources, extra, kPdfA2, input);
        EXPECT_EQ(converted.m_nResult, 0) << c.name << "\n" << converted.m_log.Text();
        EXPECT_EQ(converted.Content(), c.expected) << c.name;
        const bool bReported = converted.m_log.Text().find("Graphics operator W") != std::string::npos;
        EXPECT_EQ(bReported, c.reported) << c.name << "\n" << converted.m_log.Text();
        const double dShare =
            convtest::DifferingShareOfBytes(input, converted.m_bytes, (dir / std::to_string(n++)).string());
        ASSERT_GE(dShare, 0.0) << c.name;
        // Substituted Helvetica may differ in a few blocks at glyph edges, a lost clip in most.
        EXPECT_LT(dShare, 0.01) << c.name;
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
}

// Tiling patterns: their content is converted; an uncoloured one (PaintType 2) keeps no colour.
TEST(ContentPaint, TilingPatternContent) {
    for (int nPaintType : {1, 2}) {
        const std::string pattern = "<< /PatternType 1 /PaintType " + std::to_string(nPaintType) +
                                    " /TilingType 1 /BBox [0 0 5 5] /XStep 5 /YStep 5 /Resources << >> "
                                    "/Length 22 >>\nstream\n1 0 0 rg 0 0 5 5 re f\nendstream";
        SConverted c("/Pattern cs /P0 scn 0 0 10 10 re f", "/Pattern << /P0 6 0 R >>", {pattern}, kPdfA2);
        PDF::CObjectPtr pPattern = c.Resource("Pattern", "P0");
        ASSERT_FALSE(pPattern.IsNull()) << c.m_log.Text();
        BSE::CObjectPtr<PDF::IByteStream> pData(PDF::GetDecodedStream(pPattern));
        ASSERT_TRUE(pData);
        std::vector<unsigned char> data;
        pData->Reset();
        pData->ReadToBuffer(data);
        std::string text(data.begin(), data.end());
        for (char& ch : text)
            ch = ch == '\n' ? ' ' : ch;
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        EXPECT_EQ(text, nPaintType == 1 ? "/DevRGBCS cs 1 0 0 scn 0 0 5 5 re f" : "0 0 5 5 re f") << nPaintType;
        EXPECT_EQ(pPattern["Resources"]["ColorSpace"].IsNull(), nPaintType == 2) << nPaintType;
    }
}

TEST(ContentPaint, PageConversion) {
    // Resources the content does not use are not copied.
    SConverted unused("0 0 m 1 1 l S", kFont + " /XObject << /Im0 6 0 R >>",
                      {"<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 "
                       "/ColorSpace /DeviceGray /Length 1 >>\nstream\n\x01\nendstream"});
    EXPECT_TRUE(unused.Resource("Font", "F1").IsNull());
    EXPECT_TRUE(unused.Resource("XObject", "Im0").IsNull());
    // Content that ends early: what was read is kept and the page raises an event.
    SConverted truncated("0 0 m 1 1 l S \x01 5 5 m 6 6 l S");
    EXPECT_EQ(truncated.Content(), "/DevGrayCS CS 0 0 m 1 1 l S");
    EXPECT_TRUE(truncated.HasEvent("The content of page 1 could not be read completely")) << truncated.m_log.Text();
    EXPECT_EQ(truncated.m_nResult, 0);
    // Marked content still open where the content ends early is closed; the saves no Q closes
    // in what was read are not written (they restore nothing).
    const struct {
        const char* szContent;
        const char* szKept;
    } open[] = {
        {"q /Span << /ActualText (a) >> BDC 0 0 m 1 1 l S \x01 EMC Q",
         "/Span <</ActualText (a)>>BDC /DevGrayCS CS 0 0 m 1 1 l S EMC"},
        {"/Span << /ActualText (a) >> BDC q 0 0 m 1 1 l S \x01 Q EMC",
         "/Span <</ActualText (a)>>BDC /DevGrayCS CS 0 0 m 1 1 l S EMC"},
        {"q /Tx BMC q /Tx BMC 0 0 m 1 1 l S \x01", "/Tx BMC /Tx BMC /DevGrayCS CS 0 0 m 1 1 l S EMC EMC"},
    };
    for (const auto& c : open) {
        SConverted cut(c.szContent);
        EXPECT_EQ(cut.Content(), c.szKept) << c.szContent;
        EXPECT_TRUE(cut.HasEvent("The content of page 1 could not be read completely")) << cut.m_log.Text();
    }
    // So is marked content still open where the content ends (the states restored for it).
    const struct {
        const char* szContent;
        const char* szWritten;
    } unended[] = {
        {"q /Tx BMC 0 0 m 1 1 l S", "q /Tx BMC /DevGrayCS CS 0 0 m 1 1 l S EMC Q"},
        {"/Tx BMC q 0 0 m 1 1 l S", "/Tx BMC q /DevGrayCS CS 0 0 m 1 1 l S Q EMC"},
        {"/Tx BMC BT ET", "/Tx BMC BT ET EMC"},
    };
    for (const auto& c : unended) {
        SConverted ended(c.szContent);
        EXPECT_EQ(ended.Content(), c.szWritten) << c.szContent;
    }
    // A corrupt input, which the default error mask counts as a conversion error.
    EXPECT_NE(truncated.m_log.Text().find("Corrupt: The content of page 1"), std::string::npos)
        << truncated.m_log.Text();
    // Additional actions and a PDF/A-1 page group are removed; an inherited MediaBox is explicit.
    const std::string pdf = readertest::MakePdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 300 400] >>",
         "<< /Type /Page /Parent 2 0 R /Resources << >> /Contents 4 0 R /AA << /O 5 0 R >> "
         "/Group << /S /Transparency /CS /DeviceRGB >> >>",
         contenttest::Stream("", "0 0 m 1 1 l S"), "<< /S /JavaScript /JS (1) >>"});
    SConverted page("", "", {}, kPdfA1, pdf);
    ASSERT_FALSE(page.m_pPage.IsNull()) << page.m_log.Text();
    EXPECT_TRUE(page.m_pPage["AA"].IsNull());
    EXPECT_TRUE(page.m_pPage["Group"].IsNull());
    EXPECT_TRUE(page.HasEvent("Remove additional actions.")) << page.m_log.Text();
    PDF::CObjectPtr pBox = page.m_pPage["MediaBox"];
    ASSERT_FALSE(pBox.IsNull());
    EXPECT_EQ(pBox[3]->GetRealValue(), 400.0);
}

// Flate data of one stored block: with bBadCheck the check that ends them does not match, with
// bCut they end half way through the block.
std::string StoredFlate(const std::string& data, bool bBadCheck, bool bCut) {
    std::string out = "\x78\x01\x01";
    const size_t n = data.size();
    out += static_cast<char>(n & 0xFF);
    out += static_cast<char>(n >> 8);
    out += static_cast<char>(~n & 0xFF);
    out += static_cast<char>((~n >> 8) & 0xFF);
    if (bCut)
        return out + data.substr(0, n / 2);
    out += data;
    uint32_t a = 1, b = 0;
    for (unsigned char c : data) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    const uint32_t nCheck = (b << 16 | a) ^ (bBadCheck ? 1u : 0u);
    for (int shift : {24, 16, 8, 0})
        out += static_cast<char>((nCheck >> shift) & 0xFF);
    return out;
}

// A page whose Contents array holds a stream of damaged Flate data (a check that does not
// match, data cut short) before, after or in a nested array before the stream that shows text
// in a non-embedded font: the rest of the page converts as on any page, its text kept and its
// font embedded (a substitute); before, the content read ended at the damaged stream, so that
// the font counted as unused and stayed non-embedded. So does a page that draws a form or a
// Type 3 glyph of damaged data before the text.
TEST(ContentPaint, DamagedStreamOfAContentArray) {
    const std::string text = "BT /F1 24 Tf 72 100 Td (After damage) Tj ET";
    const std::string type3 = "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 750 750] /FontMatrix [0.001 0 0 0.001 0 0] "
                              "/CharProcs << /a 6 0 R >> /Encoding << /Type /Encoding /Differences [97 /a] >> "
                              "/FirstChar 97 /LastChar 97 /Widths [1000] >>";
    struct SCase {
        const char* szName;
        const char* szContents;
        bool bBadCheck;
        std::string before;    // the content of object 4 before the text
        std::string resources; // more resources of the page
        std::string dictionary; // more entries of object 6, the damaged stream
        std::string damaged;    // its data
    } cases[] = {
        {"bad check before the text", "[6 0 R 4 0 R]", true, "", "", "", "q 0 0 m 10 10 l S Q"},
        {"cut short before the text", "[6 0 R 4 0 R]", false, "", "", "", "q 0 0 m 10 10 l S Q"},
        {"bad check in a nested array before the text", "[[6 0 R] 4 0 R]", true, "", "", "", "q 0 0 m 10 10 l S Q"},
        {"bad check after the text", "[4 0 R 6 0 R]", true, "", "", "", "q 0 0 m 10 10 l S Q"},
        {"a form of damaged data drawn before the text", "4 0 R", true, "q /Fm1 Do Q ", "/XObject << /Fm1 6 0 R >>",
         "/Type /XObject /Subtype /Form /BBox [0 0 20 20]", "0 0 m 10 10 l S"},
        {"a glyph of damaged data shown before the text", "4 0 R", false, "BT /T3 12 Tf 50 50 Td (aa) Tj ET ",
         "/Font << /F1 5 0 R /T3 7 0 R >>", "", "1000 0 d0 0 0 750 750 re f"},
    };
    // (A lambda, so that a case that fails an assertion leaves the others to run.)
    auto check = [&](const SCase& c) {
        SCOPED_TRACE(c.szName);
        const std::string resources = c.resources.rfind("/Font", 0) == 0 ? c.resources
                                                                         : "/Font << /F1 5 0 R >> " + c.resources;
        const std::string pdf = readertest::MakePdf(
            {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << " + resources + " >> /Contents " +
                 c.szContents + " >>",
             contenttest::Stream("", c.before + text), "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
             contenttest::Stream("/Filter /FlateDecode " + c.dictionary, StoredFlate(c.damaged, c.bBadCheck, !c.bBadCheck)),
             type3});
        SConverted page("", "", {}, kPdfA2, pdf);
        ASSERT_FALSE(page.m_pPage.IsNull()) << page.m_log.Text();
        EXPECT_NE(page.Content().find("(After damage)"), std::string::npos) << page.Content();
        PDF::CObjectPtr pFont = page.Resource("Font", "F1");
        ASSERT_FALSE(pFont.IsNull()) << page.m_log.Text();
        PDF::CObjectPtr pDescriptor = pFont["FontDescriptor"];
        ASSERT_FALSE(pDescriptor.IsNull()) << page.m_log.Text();
        EXPECT_FALSE(pDescriptor["FontFile"].IsNull() && pDescriptor["FontFile2"].IsNull() &&
                     pDescriptor["FontFile3"].IsNull())
            << page.m_log.Text();
    };
    for (const SCase& c : cases)
        check(c);
}

TEST(ContentPaint, ContentCutAtTheReadBoundReadsBack) {
    // The bound lowered so that a small page reaches it: content that grows when it is copied
    // (each state restored is written in full) is cut where the copy would reach the bound,
    // content that shrinks (runs of white space) where its reading reaches it.
    const int64_t nBound = 64 << 10;
    struct SCase {
        const char* m_szName;
        std::string m_content;
        bool m_bCutByCopy;
    } cases[] = {{"growing", "", true}, {"shrinking", "", false}};
    for (int i = 0; cases[0].m_content.size() < 3 * nBound; ++i)
        cases[0].m_content += "q 1 0 0 1 " + std::to_string(i % 50) + " 0 cm 0 0 m 10 10 l S Q\n";
    for (int i = 0; cases[1].m_content.size() < 3 * nBound; ++i)
        cases[1].m_content += std::to_string(i % 50) + " 0 m 10 10 l S" + std::string(200, ' ') + "\n";
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.m_szName);
        BSE::CLimitGuard guard(BSE::ELimit::DecodedBytes, nBound);
        PDF::InstallServices();
        convtest::CLog log;
        PDF::CFileConverter converter(log.Handler());
        converter.SetCompliance(PDF::kCompliancePDFA2b);
        BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> pInput(
            readertest::MemoryOf(contenttest::PagePdf(c.m_content, "")));
        BSE::CObjectPtr<BSE::CMemoryStream> pMemory(new BSE::CMemoryStream());
        BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> pOutput(pMemory.Get());
        // A conversion error (the cut content), not a failed analysis of the output.
        EXPECT_EQ(converter.Convert(pInput, PDF::CTextString(), pOutput), 5) << log.Text();
        const std::string text = log.Text();
        EXPECT_NE(text.find("it is kept as far as it was read"), std::string::npos) << text;
        EXPECT_NE(text.find("Post analysis for output file has been successful"), std::string::npos) << text;
        // The kept content: below the bound (a copy cut by it holds more than half of what fits)
        // and read to its end without a finding.
        std::string bytes(static_cast<size_t>(pMemory->GetLength()), '\0');
        pMemory->ReadAt(0, reinterpret_cast<unsigned char*>(bytes.data()), bytes.size());
        contenttest::SOpened output(bytes);
        ASSERT_TRUE(output.m_bOpened);
        PDF::CPage page = output.m_pDocument->GetPage(1);
        BSE::CObjectPtr<PDF::IByteStream> pContents = page.GetContents();
        ASSERT_TRUE(pContents);
        std::vector<unsigned char> data;
        pContents->Reset();
        pContents->ReadToBuffer(data);
        EXPECT_LT(static_cast<int64_t>(data.size()), nBound);
        if (c.m_bCutByCopy)
            EXPECT_GT(static_cast<int64_t>(data.size()), nBound / 2);
        std::vector<std::string> ops;
        pContents->Reset();
        contenttest::CRecorder parser(output.m_pDocument.get(), pContents, BSE::CRect(0, 0, 200, 200), &ops);
        PDF::CParserContext context(output.m_pDocument.get(), page.GetResourcesDict());
        EXPECT_TRUE(parser.Parse(&context, false));
        EXPECT_EQ(output.m_recorder.Count(BSE::kLimitExceededCode), 0);
        EXPECT_GT(ops.size(), 300u);
    }
}

} // namespace contentpainttest

namespace contentglyphtest {

// A glyph procedure converted by the glyph-procedure converter of a converter whose input and
// output documents are open.
std::string ConvertGlyph(const std::string& procedure) {
    PDF::InstallServices();
    convtest::CLog log;
    PDF::CFileConverter converter(log.Handler());
    converter.SetCompliance(PDF::kCompliancePDFA2b);
    BSE::CObjectPtr<BSE::CMemoryStream> pInput(readertest::MemoryOf(contenttest::PagePdf("", "")));
    EXPECT_TRUE(converter.GetInput()->Open(pInput, PDF::CTextString(), false));
    BSE::CObjectPtr<BSE::CMemoryStream> pOutput(new BSE::CMemoryStream());
    EXPECT_TRUE(converter.GetOutput()->Create(pOutput, PDF::CString(), PDF::CString(), -1, 0, nullptr, nullptr,
                                              PDF::CString(), true, false));
    converter.RegisterFiles();
    BSE::CObjectPtr<BSE::CMemoryStream> pData(readertest::MemoryOf(procedure));
    std::string out;
    {
        PDF::CConverterCharProcCopier copier(converter.GetInput(), pData, converter.GetOutput(), &converter);
        PDF::CParserContext source(converter.GetInput(), PDF::CObjectPtr(new PDF::CDictionaryObject()));
        PDF::CGeneratorContext target(PDF::CObjectPtr(new PDF::CDictionaryObject()));
        BSE::CObjectPtr<BSE::CMemoryStream> pResult(new BSE::CMemoryStream());
        EXPECT_TRUE(copier.Run(&source, &target, pResult, false, false));
        out.resize(static_cast<size_t>(pResult->GetLength()));
        pResult->ReadAt(0, reinterpret_cast<unsigned char*>(out.data()), out.size());
    }
    converter.GetOutput()->Close();
    converter.GetInput()->Close();
    std::string normal;
    for (char c : out)
        normal += c == '\n' ? ' ' : c;
    while (!normal.empty() && normal.back() == ' ')
        normal.pop_back();
    return normal;
}

TEST(ContentGlyph, OnlyTheFirstMetricsAndNoColourAfterD1) {
    EXPECT_EQ(ConvertGlyph("500 0 d0 600 0 d0 0 0 m 1 1 l S"), "500 0 d0 0 0 m 1 1 l S");
    EXPECT_EQ(ConvertGlyph("1000 0 0 0 500 700 d1 1 0 0 rg 0 0 10 10 re f"), "1000 0 0 0 500 700 d1 0 0 10 10 re f");
}

// A coloured glyph paints in the colour of the text it shows until it sets a colour of its own;
// a colour space of the converter's put before its painting would paint it black.
TEST(ContentGlyph, ColouredGlyphKeepsTheColourOfTheText) {
    const struct {
        const char* szProcedure;
        const char* szExpected;
    } cases[] = {
        {"500 0 d0 0 0 10 10 re f", "500 0 d0 0 0 10 10 re f"},
        {"500 0 d0 0 0 10 10 re B", "500 0 d0 0 0 10 10 re B"},
        // Its own gray is stated; after Q the text's colour is back.
        {"500 0 d0 q 0.5 g 0 0 10 10 re f Q 0 0 5 5 re f",
         "500 0 d0 q /DevGrayCS cs 0.5 scn 0 0 10 10 re f Q 0 0 5 5 re f"},
        {"500 0 d0 0 G 0 0 m 1 1 l S 0 0 5 5 re f", "500 0 d0 /DevGrayCS CS 0 SCN 0 0 m 1 1 l S 0 0 5 5 re f"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConvertGlyph(c.szProcedure), c.szExpected) << c.szProcedure;
}

// A glyph that paints in the colour of the text: at PDF/A-1, where validators that check the
// procedure apart from the text take that colour for DeviceGray, the output gets an output
// intent; at PDF/A-2 nothing is added. The red text stays red.
TEST(ContentGlyph, GlyphPaintingInTheTextColourGetsAnOutputIntentAtPdfA1) {
    const std::string procedure = "500 0 d0 0 0 500 500 re f";
    const std::vector<std::string> extra = {
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 500 500] /FontMatrix [0.001 0 0 0.001 0 0] "
        "/CharProcs << /a 7 0 R >> /Encoding << /Type /Encoding /Differences [65 /a] >> /FirstChar 65 "
        "/LastChar 65 /Widths [500] /Resources << >> >>",
        "<< /Length " + std::to_string(procedure.size()) + " >>\nstream\n" + procedure + "\nendstream"};
    for (const PDF::TPDFCompliance level : {PDF::kCompliancePDFA1b, PDF::kCompliancePDFA2b}) {
        contentconvtest::SConverted c("1 0 0 rg BT /T3 24 Tf 10 10 Td (A) Tj ET", "/Font << /T3 6 0 R >>", extra, level);
        ASSERT_TRUE(c.m_pOutput->m_bOpened) << c.m_log.Text();
        const bool bIntent = !c.m_pOutput->m_pDocument->GetFile()->GetRoot()["OutputIntents"].IsNull();
        EXPECT_EQ(bIntent, level == PDF::kCompliancePDFA1b) << c.m_log.Text();
        EXPECT_EQ(c.HasEvent("Generate generic RGB output intent"), level == PDF::kCompliancePDFA1b) << c.m_log.Text();
        EXPECT_EQ(c.m_bytes.find("/DevGrayCS"), std::string::npos);
    }
}

// A page that shows the glyph of a Type 3 font whose procedure paints a fax-coded inline image
// holding the bytes " EI " (the data end where the decoder stops, not at the first "EI").
std::string FaxGlyphPdf(std::string& data) {
    BSE::CCCITTFaxParameters params;
    params.m_iK = 0;
    params.m_iColumns = 53;
    params.m_bEncodedByteAlign = true;
    const std::string row = contenttest::FaxRowCodedAsEI();
    data = contenttest::FaxData(params, {row, row, row});
    EXPECT_NE(data.find(" EI "), std::string::npos);
    const std::string procedure = "1000 0 0 0 1000 1000 d1 q 1000 0 0 1000 0 0 cm BI /IM true /W 53 /H 3 /BPC 1 /F "
                                  "/CCF /DP << /K 0 /Columns 53 /EncodedByteAlign true >> ID " +
                                  data + "\nEI Q";
    return readertest::MakePdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font << /T3 5 0 R >> >> "
         "/Contents 4 0 R >>",
         contenttest::Stream("", "BT /T3 50 Tf 10 10 Td (A) Tj ET 0 0 m 7 7 l S"),
         "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
         "/CharProcs << /g0 6 0 R >> /Encoding << /Type /Encoding /Differences [65 /g0] >> /FirstChar 65 "
         "/LastChar 65 /Widths [1000] /Resources << >> >>",
         contenttest::Stream("", procedure)});
}

TEST(ContentGlyph, FaxImageOfAGlyphProcedureIsAnalysedAndConvertedWhole) {
    PDF::InstallServices();
    std::string data;
    const std::string pdf = FaxGlyphPdf(data);
    const char* const szOperands = "invalid number of operands";
    {
        // The analysis of the input reads the glyph procedure's operators to its end.
        convtest::CLog log;
        PDF::CFileConverter converter(log.Handler());
        converter.SetCompliance(PDF::kCompliancePDFA2b);
        converter.m_analyzeOnly = true;
        BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> pInput(readertest::MemoryOf(pdf));
        BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> pNone;
        converter.Convert(pInput, PDF::CTextString(), pNone);
        EXPECT_NE(log.Text().find("Analyzing"), std::string::npos) << log.Text();
        EXPECT_EQ(log.Text().find(szOperands), std::string::npos) << log.Text();
    }
    // The conversion copies the image whole, and its own analysis of the output finds no fault.
    convtest::CLog log;
    PDF::CFileConverter converter(log.Handler());
    converter.SetCompliance(PDF::kCompliancePDFA2b);
    BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> pInput(readertest::MemoryOf(pdf));
    BSE::CObjectPtr<BSE::CMemoryStream> pMemory(new BSE::CMemoryStream());
    BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> pOutput(pMemory.Get());
    EXPECT_EQ(converter.Convert(pInput, PDF::CTextString(), pOutput), 0) << log.Text();
    EXPECT_EQ(log.Text().find(szOperands), std::string::npos) << log.Text();
    std::string bytes(static_cast<size_t>(pMemory->GetLength()), '\0');
    pMemory->ReadAt(0, reinterpret_cast<unsigned char*>(bytes.data()), bytes.size());
    contenttest::SOpened output(bytes);
    ASSERT_TRUE(output.m_bOpened);
    PDF::CObjectPtr pPage = output.m_pDocument->GetPageTree()->GetPage(1);
    ASSERT_FALSE(pPage.IsNull());
    PDF::CObjectPtr pFont = pPage["Resources"]["Font"];
    ASSERT_FALSE(pFont.IsNull());
    PDF::CObjectPtr pProcs = pFont[pFont->GetKey(pFont->GetBegin())]["CharProcs"];
    ASSERT_FALSE(pProcs.IsNull());
    BSE::CObjectPtr<PDF::IByteStream> pProc(PDF::GetDecodedStream(pProcs["g0"]));
    ASSERT_TRUE(pProc);
    std::vector<unsigned char> decoded;
    pProc->Reset();
    pProc->ReadToBuffer(decoded);
    const std::string glyph(decoded.begin(), decoded.end());
    // The data right after "ID" and its white space.
    const size_t nID = glyph.find("ID");
    ASSERT_NE(nID, std::string::npos) << glyph;
    ASSERT_EQ(glyph.compare(nID + 3, data.size(), data), 0) << glyph;
    const std::string after = glyph.substr(nID + 3 + data.size());
    // White space, then "EI" right after the data.
    const size_t nEI = after.find_first_not_of(" \r\n");
    ASSERT_NE(nEI, std::string::npos) << glyph;
    EXPECT_GT(nEI, 0u) << glyph;
    EXPECT_EQ(after.compare(nEI, 2, "EI"), 0) << glyph;
    EXPECT_EQ(after.find("EI", nEI + 2), std::string::npos) << glyph;
}

} // namespace contentglyphtest
