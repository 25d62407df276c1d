// DeviceN spaces the copy cannot keep as they are, wherever they are painted: content colours,
// images (XObjects and inline, also in an Indexed space on one), shadings (by sh, of a pattern,
// of each type), groups. Each output passes our analysis and poppler draws it as the input.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "../../pdf/objects/tool_test_util.h"
#include "../render_util.h"
#include "temp_folder.h"

namespace objhooks {
std::string StreamBody(const std::string& dictionary, const std::string& data);
std::string OnePagePdf(const std::string& resources, const std::string& content, const std::vector<std::string>& objects,
                       int nHeight, const std::string& pageKeys);
void Save(const std::string& path, const std::string& data);
tooltest::SProcess ConvertFile(const std::string& in, const std::string& out, const std::string& level);
} // namespace objhooks
namespace transferhooks {
std::string Hex(const std::string& data);
} // namespace transferhooks

namespace devicentest {

using objhooks::StreamBody;
using transferhooks::Hex;

// One row: the page's resources and content and objects from 5 on (object 6 is the tint
// transform where the space names one).
struct SRow {
    std::string name;
    std::string resources;
    std::string content;
    std::vector<std::string> objects;
    const char* szEvent; // the message reported
};

// Converts the row's file at the level (in.pdf and out.pdf of the folder): the run, after
// checking that our analysis accepts the output.
tooltest::SProcess ConvertChecked(const hooktest::CTempFolder& folder, const SRow& row, const char* szLevel) {
    const std::string in = folder.Path("in.pdf"), out = folder.Path("out.pdf");
    objhooks::Save(in, objhooks::OnePagePdf(row.resources, row.content, row.objects, 200, ""));
    const tooltest::SProcess r = objhooks::ConvertFile(in, out, szLevel);
    const tooltest::SProcess check =
        tooltest::RunProcess({tooltest::ToolPath("pdfcheck"), out, "--level", szLevel, "--details"});
    EXPECT_EQ(check.m_nExit, 0) << check.m_out;
    return r;
}

// Converts each row at the level: exit 5 with the event, an output our analysis accepts, and a
// first page poppler draws as the input (with the tolerance of DifferingBlockShare).
void ExpectRows(const std::vector<SRow>& rows, const char* szLevel) {
    hooktest::CTempFolder folder("devicen");
    for (const SRow& row : rows) {
        SCOPED_TRACE(row.name);
        const tooltest::SProcess r = ConvertChecked(folder, row, szLevel);
        EXPECT_EQ(r.m_nExit, 5) << r.m_out;
        EXPECT_NE(r.m_out.find(row.szEvent), std::string::npos) << r.m_out;
        const convtest::SRgbPage before = convtest::RenderRgb(folder.Path("in.pdf"), folder.Path("in"));
        const convtest::SRgbPage after = convtest::RenderRgb(folder.Path("out.pdf"), folder.Path("out"));
        ASSERT_FALSE(before.pixels.empty());
        EXPECT_EQ(convtest::DifferingBlockShare(before, after), 0.0);
    }
}

// Pairs [0 1] for n inputs.
std::string UnitPairs(int n) {
    std::string pairs;
    for (int i = 0; i < n; ++i)
        pairs += i == 0 ? "0 1" : " 0 1";
    return pairs;
}

// A tint transform of n inputs into DeviceRGB: the first three tints are red, blue and green.
std::string FirstThreeTints(int n) {
    std::string program = "{";
    for (int i = 3; i < n; ++i)
        program += "pop ";
    return StreamBody("/FunctionType 4 /Domain [" + UnitPairs(n) + "] /Range [0 1 0 1 0 1]", program + "exch}");
}

// The samples of an 8 x 4 image of n colorants, 8 bits each: a ramp of red across, of green down,
// blue falling across, the other colorants 0.
std::string RampSamples(int n) {
    std::string samples;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            for (int c = 0; c < n; ++c)
                samples += static_cast<char>(c == 0 ? x * 32 : c == 1 ? y * 80 : c == 2 ? 255 - x * 32 : 0);
    return samples;
}

// The rows of the places a DeviceN space is painted in, for the space (whose tint transform is
// object 6: FirstThreeTints(n)) and the colours c0 and c1 of n tints (red to yellow, say).
std::vector<SRow> PlacesOf(const std::string& space, int n, const std::string& c0, const std::string& c1,
                           const char* szEvent) {
    const std::string tint = FirstThreeTints(n);
    const std::string image = "/Type /XObject /Subtype /Image /Width 8 /Height 4 /ColorSpace " + space;
    const std::string drawImage = "q 160 0 0 160 20 20 cm /Im Do Q";
    // (Of 4 bits, with the first colorant read through a Decode of [1 0].)
    std::string nibbles, decode = "1 0";
    for (int i = 1; i < n; ++i)
        decode += " 0 1";
    {
        std::vector<int> values;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x)
                for (int c = 0; c < n; ++c)
                    values.push_back(c == 0 ? 2 * x : c == 1 ? 5 * y : c == 2 ? 15 - 2 * x : 0);
        for (size_t i = 0; i + 1 < values.size(); i += 2)
            nibbles += static_cast<char>(values[i] << 4 | values[i + 1]);
    }
    std::string lookup;
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < n; ++c)
            lookup += static_cast<char>(c == 0 ? i * 80 : c == 1 ? 255 - i * 80 : c == 2 ? 128 : 0);
    const std::string axialFunction = "<< /FunctionType 2 /Domain [0 1] /C0 [" + c0 + "] /C1 [" + c1 + "] /N 1 >>";
    const std::string axial = "<< /ShadingType 2 /ColorSpace " + space + " /Coords [0 0 200 0] /Function " +
                              axialFunction + " /Extend [true true] >>";
    const std::string stitched = "<< /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1 0 1] /Functions [" +
                                 axialFunction + " << /FunctionType 2 /Domain [0 1] /C0 [" + c1 + "] /C1 [" + c0 +
                                 "] /N 1 >>] >>";
    // (The same as an array of one function a colorant, whose domain is no interval: the
    // shading's own, [0 1], is sampled.)
    std::string functions;
    {
        std::istringstream from(c0), to(c1);
        std::string a, b;
        while (from >> a && to >> b)
            functions += " << /FunctionType 2 /Domain [0 1] /C0 [" + a + "] /C1 [" + b + "] /N 1 >>";
    }
    std::string zeros;
    for (int i = 0; i < n; ++i)
        zeros += i == 0 ? "0" : " 0";
    // A triangle of 16-bit coordinates over the page whose corners take t = 0, 0.5, 1.
    std::string triangle;
    for (const int v : {0, 0, 0, 0xFFFF, 0, 0x8000, 0x8000, 0xFFFF, 0xFFFF}) {
        if (triangle.size() % 7 == 0)
            triangle += '\0';
        triangle += static_cast<char>(v >> 8);
        triangle += static_cast<char>(v & 0xFF);
    }
    return {
        {"content", "/ColorSpace << /CS0 " + space + " >>", "/CS0 cs " + c1 + " scn 20 20 160 160 re f", {"<< >>", tint},
         szEvent},
        {"content in an Indexed space on it", "/ColorSpace << /CS0 [/Indexed " + space + " 1 <" + Hex(lookup.substr(0, 2 * n)) + "> ] >>",
         "/CS0 cs 1 scn 20 20 80 160 re f 0 scn 100 20 80 160 re f", {"<< >>", tint}, szEvent},
        {"content in a Pattern space on it", "/ColorSpace << /CS0 [/Pattern " + space + "] >> /Pattern << /P 5 0 R >>",
         "/CS0 cs " + c1 + " /P scn 20 20 160 160 re f",
         {StreamBody("/PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 20 20] /XStep 20 /YStep 20 /Resources << >>",
                     "0 0 10 10 re f"),
          tint},
         szEvent},
        {"group and its content", "/XObject << /Fm 5 0 R >>", "/Fm Do",
         {StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /S /Transparency /CS " + space +
                         " >> /Resources << /ColorSpace << /CS0 " + space + " >> >>",
                     "/CS0 cs " + c1 + " scn 20 20 160 160 re f"),
          tint},
         szEvent},
        {"image of 8 bits", "/XObject << /Im 5 0 R >>", drawImage,
         {StreamBody(image + " /BitsPerComponent 8", RampSamples(n)), tint}, szEvent},
        {"image of 4 bits with a Decode", "/XObject << /Im 5 0 R >>", drawImage,
         {StreamBody(image + " /BitsPerComponent 4 /Decode [" + decode + "]", nibbles), tint}, szEvent},
        {"image in an Indexed space on it", "/XObject << /Im 5 0 R >>", drawImage,
         {StreamBody("/Type /XObject /Subtype /Image /Width 4 /Height 1 /BitsPerComponent 8 /ColorSpace [/Indexed " +
                         space + " 3 <" + Hex(lookup) + ">]",
                     std::string("\x00\x01\x02\x03", 4)),
          tint},
         szEvent},
        {"inline image", "/ColorSpace << /CS0 " + space + " >>",
         "q 160 0 0 160 20 20 cm BI /W 8 /H 4 /BPC 8 /CS /CS0 ID " + RampSamples(n) + " EI Q", {"<< >>", tint},
         szEvent},
        {"axial shading painted by sh", "/Shading << /Sh 5 0 R >>", "/Sh sh", {axial, tint}, szEvent},
        {"axial shading of an array of functions", "/Shading << /Sh 5 0 R >>", "/Sh sh",
         {"<< /ShadingType 2 /ColorSpace " + space + " /Coords [0 0 200 0] /Function [" + functions + "] >>", tint},
         szEvent},
        {"axial shading of a pattern", "/Pattern << /P 5 0 R >>", "/Pattern cs /P scn 20 20 160 160 re f",
         {"<< /PatternType 2 /Shading " + axial + " >>", tint}, szEvent},
        {"radial shading of a stitching function with a step", "/Shading << /Sh 5 0 R >>", "/Sh sh",
         {"<< /ShadingType 3 /ColorSpace " + space + " /Coords [100 100 0 100 100 90] /Function " + stitched + " >>",
          tint},
         szEvent},
        {"function-based shading", "/Shading << /Sh 5 0 R >>", "/Sh sh",
         {"<< /ShadingType 1 /ColorSpace " + space + " /Matrix [200 0 0 200 0 0] /Function 7 0 R >>", tint,
          StreamBody("/FunctionType 4 /Domain [0 1 0 1] /Range [" + UnitPairs(n) + "]",
                     "{" + std::string("pop ") + " 1 exch sub " + zeros.substr(2) + "}")},
         szEvent},
        {"triangle mesh of a function", "/Shading << /Sh 5 0 R >>", "/Sh sh",
         {StreamBody("/ShadingType 4 /ColorSpace " + space +
                         " /BitsPerCoordinate 16 /BitsPerComponent 16 /BitsPerFlag 8 /Decode [0 200 0 200 0 1] "
                         "/Function " +
                         axialFunction,
                     triangle),
          tint},
         szEvent},
    };
}

// The row of content painting in the space's initial colour (a tint of 1 for each colorant),
// which goes through the tint transform too where the space is painted through its alternate.
SRow InitialColourRow(const std::string& space, int n, const char* szEvent) {
    return {"content in the initial colour",
            "/ColorSpace << /CS0 " + space + " >>",
            "/CS0 cs /CS0 CS 8 w 20 20 160 160 re B",
            {"<< >>", FirstThreeTints(n)},
            szEvent};
}

std::string ColorantNames(int n) {
    std::string names;
    for (int i = 0; i < n; ++i)
        names += " /C" + std::to_string(i);
    return names;
}

// A DeviceN space of more colorants than PDF/A-1 accepts is painted through its alternate, in
// content as before, now also in images (their samples through the tint transform, an Indexed
// space's lookup through it) and shadings (a sampled function of the shading's function and the
// tint transform) of every kind: before, images and shadings were left out ("Number of
// colorants 12 exceeds maximum of 8.", exit 5, a page poppler drew without them). Content
// painting in the space's initial colour takes that through the tint transform too (before, it
// painted in the alternate's initial colour, black).
TEST(ConverterDeviceN, OverTheColorantLimitPaintedThroughTheAlternate) {
    const std::string space = "[/DeviceN [" + ColorantNames(12) + "] /DeviceRGB 6 0 R]";
    const std::string others = " 0 0 0 0 0 0 0 0 0";
    const char* szEvent = "Number of colorants 12 exceeds maximum of 8.";
    std::vector<SRow> rows = PlacesOf(space, 12, "1 0 0" + others, "1 1 0" + others, szEvent);
    rows.push_back(InitialColourRow(space, 12, szEvent));
    ExpectRows(rows, "pdfa-1b");
}

// A triangle mesh without function gives the colorants' tints in its data, which the copy does
// not write anew: it is left out, reported, as before.
TEST(ConverterDeviceN, OverTheColorantLimitMeshWithoutFunctionLeftOut) {
    const std::string space = "[/DeviceN [" + ColorantNames(12) + "] /DeviceRGB 6 0 R]";
    std::string vertices;
    for (const int corner : {0, 1, 2}) {
        vertices += '\0';
        for (const int v : {corner == 0 ? 0 : corner == 1 ? 0xFFFF : 0x8000, corner == 2 ? 0xFFFF : 0}) {
            vertices += static_cast<char>(v >> 8);
            vertices += static_cast<char>(v & 0xFF);
        }
        vertices += std::string(12, static_cast<char>(corner * 120));
    }
    const SRow row = {"mesh", "/Shading << /Sh 5 0 R >>", "/Sh sh",
                      {StreamBody("/ShadingType 4 /ColorSpace " + space +
                                      " /BitsPerCoordinate 16 /BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 200 0 200 " +
                                      UnitPairs(12) + "]",
                                  vertices),
                       FirstThreeTints(12)},
                      "Number of colorants 12 exceeds maximum of 8."};
    hooktest::CTempFolder folder("devicen");
    const tooltest::SProcess r = ConvertChecked(folder, row, "pdfa-1b");
    EXPECT_EQ(r.m_nExit, 5) << r.m_out;
    EXPECT_NE(r.m_out.find(row.szEvent), std::string::npos) << r.m_out;
}

// A DeviceN space of a colorant named All, which PDF/A-2 rejects, is painted through its
// alternate where it is painted: poppler, MuPDF and Ghostscript all paint such a space through
// its tint transform (a colorant of that name is no separation of all colorants in a DeviceN
// space). Before, the copy wrote the space, with a Separation for All in its Colorants ("The
// dictionary must not contain the key 'All'.", exit 6). So is the space's initial colour (it
// painted black, the alternate's).
TEST(ConverterDeviceN, ColorantNamedAllPaintedThroughTheAlternate) {
    const std::string space = "[/DeviceN [/All /Green /Blue] /DeviceRGB 6 0 R]";
    const char* szEvent = "The dictionary must not contain the key 'All'.";
    std::vector<SRow> rows = PlacesOf(space, 3, "1 0 0", "1 1 0", szEvent);
    rows.push_back(InitialColourRow(space, 3, szEvent));
    ExpectRows(rows, "pdfa-2b");
}

// A space the copy cannot keep whose tint transform the analysis rejects (a damaged file's
// dictionary of no function type) cannot be painted through its alternate either: where it is
// set by content (also as a Pattern space's base) the current space stays, and images and
// shadings in it are left out, reported. Before, a Pattern space on one was written with a
// stand-in tint transform, its colorant All kept ("The dictionary must not contain the key
// 'All'.", exit 6: two damaged copies of seeds 17503 and 17504).
TEST(ConverterDeviceN, NotKeptWithRejectedTintTransformLeftOut) {
    std::vector<SRow> rows = PlacesOf("[/DeviceN [/All /Green /Blue] /DeviceRGB 6 0 R]", 3, "1 0 0", "1 1 0", "");
    for (SRow& row : rows) {
        row.objects[1] = "<< /A 1 >>";
        // (Content and image XObjects report the function, inline images and shadings the
        // colorant.)
        const bool bFunction = row.name.find("content") != std::string::npos || row.name.rfind("image", 0) == 0;
        row.szEvent = bFunction ? "The function is invalid." : "The dictionary must not contain the key 'All'.";
    }
    ExpectRows(rows, "pdfa-2b");
}

// An NChannel space of a colorant None, which the analysis rejects there, is written as a
// DeviceN space, where None is a colorant like any: it is not painted through its alternate, and
// its other colorants get their Separations (judging it as NChannel left them out: "The key Red
// is required but missing.", exit 6).
TEST(ConverterDeviceN, NChannelOfColorantNoneKept) {
    const std::string space = "[/DeviceN [/Red /None /Blue] /DeviceRGB 6 0 R << /Subtype /NChannel /Colorants << >> >>]";
    const SRow row = {"NChannel", "/ColorSpace << /CS0 " + space + " >>", "/CS0 cs 1 0.5 0 scn 20 20 160 160 re f",
                      {"<< >>", FirstThreeTints(3)}, "The key Subtype has a value NChannel which is prohibited."};
    hooktest::CTempFolder folder("devicen");
    const tooltest::SProcess r = ConvertChecked(folder, row, "pdfa-2b");
    EXPECT_EQ(r.m_nExit, 5) << r.m_out;
    EXPECT_NE(r.m_out.find(row.szEvent), std::string::npos) << r.m_out;
    EXPECT_EQ(r.m_out.find("The dictionary must not contain the key"), std::string::npos) << r.m_out;
}

// A DeviceN space of a colorant that is no name (a damaged file's number, string, or reference
// to a dictionary) is one poppler and Ghostscript cannot read (MuPDF paints it through the
// alternate): content setting it keeps the current space and colour, images and shadings in it
// are left out, reported. Before, the copy wrote the space ("The name object must be UTF-8
// encoded.", exit 6).
TEST(ConverterDeviceN, ColorantThatIsNoNameLeftOut) {
    const std::string tint = FirstThreeTints(3);
    std::vector<SRow> rows;
    for (const char* szColorant : {"5", "(Spot)", "7 0 R"}) {
        const std::string space = std::string("[/DeviceN [/Red ") + szColorant + " /Blue] /DeviceRGB 6 0 R]";
        for (SRow row : PlacesOf(space, 3, "1 0 0", "1 1 0", "The color space is invalid.")) {
            if (row.name.find("function-based") != std::string::npos)
                continue;
            row.name += std::string(" of colorant ") + szColorant;
            row.objects.resize(std::max<size_t>(row.objects.size(), 3), "<< /A 1 >>");
            // (An image XObject goes as one of a corrupt space.)
            if (row.name.rfind("image", 0) == 0)
                row.szEvent = "Remove corrupt image that cannot be repaired.";
            rows.push_back(row);
        }
    }
    ExpectRows(rows, "pdfa-2b");
}

// A DeviceN space's Colorants that a damaged file spoils: a colorant's Separation over an
// alternate that is no space (a damaged name), which the colour layer reads in the device space
// of its tint transform's outputs (copied as it was, that space stayed unconverted: "A
// device-specific color space (DeviceRGB) without an appropriate output intent is used.", exit
// 6), and Colorants that name the catalog or the page (copied as those, the space's copy added
// its colorants to the catalog being written and kept the catalog's entries as colorants: "The
// value of the key Name is  but must be Type."). The output keeps a Separation for each
// colorant, and paints as MuPDF paints the input (poppler reads no space with Colorants of
// entries that are no Separation, and paints black).
TEST(ConverterDeviceN, ColorantsOfADamagedFile) {
    const std::string blue = "[/Separation /Blue /DeviceRG3 << /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [0 0 1] /N 1 >>]";
    const std::string content = "/CS0 cs 1 0.5 scn 20 20 160 160 re f";
    const std::string twoOutputs =
        "[/Separation /Blue /DeviceRG3 << /FunctionType 2 /Domain [0 1] /C0 [0 0] /C1 [0 1] /N 1 >>]";
    const std::string blueTint = "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [0 0 1] /N 1 >>";
    const std::string bothPainted = "/CS0 cs 1 scn 20 20 60 60 re f /CS1 cs 1 0.5 scn 100 100 60 60 re f";
    const struct {
        SRow row;
        bool bMupdf;
    } cases[] = {
        {{"Separation over a damaged alternate name",
          "/ColorSpace << /CS0 [/DeviceN [/Red /Blue] /DeviceRGB 6 0 R << /Colorants << /Blue " + blue + " >> >>] >>",
          content, {"<< >>", FirstThreeTints(2)}, "The color space is invalid."},
         false},
        {{"Separation over a damaged alternate name, also painted",
          "/ColorSpace << /CS0 [/DeviceN [/Red /Blue] /DeviceRGB 6 0 R << /Colorants << /Blue 5 0 R >> >>] /CS1 5 0 R >>",
          content + " /CS1 cs 1 scn 40 40 20 20 re f", {blue, FirstThreeTints(2)}, "The color space is invalid."},
         false},
        // (A colorant's Separation of neither a usable alternate nor a tint transform, a damaged
        // file's [/Separation /Red /Dev R], is no colorant the copy writes: the DeviceN space
        // gets the Separation made from its own tint transform. Left out, the DeviceN space
        // lacked its Colorants entry, "The key Red is required but missing.")
        {{"Separation of neither a usable alternate nor a tint transform",
          "/ColorSpace << /CS0 [/DeviceN [/Red /Blue] /DeviceRGB 6 0 R << /Colorants << /Red [/Separation /Red /Dev R] "
          "/Blue " + blue + " >> >>] >>",
          content, {"<< >>", FirstThreeTints(2)}, "The color space is invalid."},
         false},
        // (A Separation over a damaged alternate name whose outputs are of no device space's
        // count is no colorant the copy can write: the document's Separation of the colorant,
        // which a DeviceN space without an entry of its own took, was copied as it was and the
        // analysis rejected the space. The DeviceN space gets the colorant's Separation from its
        // own tint transform.)
        {{"Separation over a damaged alternate name and outputs of no space, another space's colorant",
          "/ColorSpace << /CS0 [/DeviceN [/Blue] /DeviceRGB " + blueTint + " << /Colorants << /Blue 5 0 R >> >>]"
          " /CS1 [/DeviceN [/Red /Blue] /DeviceRGB 6 0 R] >>",
          bothPainted, {twoOutputs, FirstThreeTints(2)}, "The color space is invalid."},
         false},
        {{"Separation over a damaged alternate name and outputs of no space, painted itself",
          "/ColorSpace << /CS0 5 0 R /CS1 [/DeviceN [/Red /Blue] /DeviceRGB 6 0 R] >>", bothPainted,
          {twoOutputs, FirstThreeTints(2)}, "The color space is invalid."},
         false},
        {{"Colorants that are the catalog",
          "/ColorSpace << /CS0 [/DeviceN [/Red /Blue] /DeviceRGB 6 0 R << /Colorants 1 0 R >>] >>", content,
          {"<< >>", FirstThreeTints(2)}, "The value of the key Name is  but must be Type."},
         true},
        {{"Colorants that are the page",
          "/ColorSpace << /CS0 [/DeviceN [/Red /Blue] /DeviceRGB 6 0 R << /Colorants 3 0 R >>] >>", content,
          {"<< >>", FirstThreeTints(2)}, "The value of the key Name is  but must be Type."},
         true},
    };
    hooktest::CTempFolder folder("devicen");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row.name);
        const tooltest::SProcess r = ConvertChecked(folder, c.row, "pdfa-2b");
        EXPECT_EQ(r.m_nExit, 5) << r.m_out;
        EXPECT_NE(r.m_out.find(c.row.szEvent), std::string::npos) << r.m_out;
        const auto render = c.bMupdf ? convtest::RenderRgbMupdf : convtest::RenderRgb;
        const convtest::SRgbPage before = render(folder.Path("in.pdf"), folder.Path("in"), 1);
        const convtest::SRgbPage after = render(folder.Path("out.pdf"), folder.Path("out"), 1);
        ASSERT_FALSE(before.pixels.empty());
        EXPECT_EQ(convtest::DifferingBlockShare(before, after), 0.0);
        // (The catalog keeps its own entries.)
        const std::string catalog = objhooks::CatalogOf(folder.Path("out.pdf"));
        EXPECT_EQ(catalog.find("/Blue"), std::string::npos) << catalog;
    }
}

} // namespace devicentest
