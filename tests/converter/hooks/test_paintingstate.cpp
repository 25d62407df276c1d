// Painting state in conversion: the page's blending colour space for PDF/A-2 outputs without an
// output intent (also when the input's group is an indirect object), the transparency events
// that PDF/A-1 markup appearances do not record, and the name made for a Separation without
// colorant name; page metadata streams repaired, validated or dropped.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../../common/testregex.h"
#include "base/hash.h"
#include "../../pdf/objects/tool_test_util.h"

namespace objhooks {
std::string WritePdf(const std::vector<std::string>& bodies);
std::string StreamBody(const std::string& dictionary, const std::string& data);
} // namespace objhooks

namespace paintingstate {

namespace fs = std::filesystem;

struct SRun {
    std::string out, log;
};

struct SWorkFolder {
    std::string path = (fs::temp_directory_path() / ("paintingstate-" + std::to_string(::getpid()))).string();
    SWorkFolder() { fs::create_directories(path); }
    ~SWorkFolder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

SRun ConvertPdf(const SWorkFolder& folder, const std::string& name, const std::string& pdf, const std::string& level) {
    const std::string in = folder.path + "/" + name + ".pdf";
    std::ofstream(in, std::ios::binary) << pdf;
    SRun run;
    run.out = folder.path + "/" + name + "-out.pdf";
    tooltest::SProcessLimits limits;
    limits.m_nSeconds = 120;
    const tooltest::SProcess r =
        tooltest::RunProcess({tooltest::ToolPath("pdfconvert"), in, run.out, "--level", level}, limits);
    run.log = r.m_out + r.m_err;
    return run;
}

std::string ShowObject(const std::string& file, const std::string& object) {
    return tooltest::RunProcess({"/usr/bin/qpdf", "--show-object=" + object, file}).m_out;
}

std::string RefOf(const std::string& text, const std::string& key) {
    testregex::Groups g;
    return testregex::Search(text, "/" + key + " (\\d+) 0 R", &g) ? g[1] : "";
}

// The dictionary of the first page, with an indirect Group resolved in its place.
std::string PageGroup(const std::string& file) {
    testregex::Groups g;
    if (!testregex::Search(tooltest::RunProcess({"/usr/bin/qpdf", "--show-pages", file}).m_out, "page 1: (\\d+) 0 R",
                           &g))
        return "";
    const std::string page = ShowObject(file, g[1]);
    if (testregex::Search(page, "/Group (\\d+) 0 R", &g))
        return ShowObject(file, g[1]);
    return testregex::Search(page, "/Group (<<.*?>>)", &g) ? g[1] : "";
}

// A page whose Group is the indirect object 5; with bTransparent its content paints with a
// constant alpha of 0.5.
std::string GroupPage(const std::string& group, bool bTransparent) {
    const std::string resources = bTransparent ? "/ExtGState << /A << /ca 0.5 >> >>" : "";
    return objhooks::WritePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R /Group 5 0 R /Resources << " +
            resources + " >> >>",
        objhooks::StreamBody("", bTransparent ? "/A gs 0 0 10 10 re f" : "0 0 10 10 re f"),
        group,
    });
}

TEST(PageBlendingSpace, IndirectGroupsGetTheReplacementSpace) {
    SWorkFolder folder;
    struct SCase {
        const char* name;
        const char* group;
        bool transparent;
        bool kept;
    } const cases[] = {
        {"used", "<< /S /Transparency >>", true, true},
        {"knockout", "<< /S /Transparency /K true >>", false, true},
        {"unused", "<< /S /Transparency >>", false, false},
    };
    for (const SCase& c : cases) {
        const SRun run = ConvertPdf(folder, c.name, GroupPage(c.group, c.transparent), "pdfa-2b");
        const std::string group = PageGroup(run.out);
        if (!c.kept) {
            EXPECT_EQ(group, "") << c.name;
            continue;
        }
        EXPECT_NE(group.find("/S /Transparency"), std::string::npos) << c.name << " " << group << run.log;
        EXPECT_TRUE(testregex::Search(group, "/CS \\d+ 0 R")) << c.name << " " << group << run.log;
        EXPECT_EQ(run.log.find("default blending color space"), std::string::npos) << c.name << run.log;
    }
}

// A PDF/A-1 page with one annotation of the subtype whose appearance paints with a constant
// alpha of 0.5.
std::string MarkupPage(const std::string& subtype) {
    return objhooks::WritePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R /Resources << >> /Annots [5 0 R] >>",
        objhooks::StreamBody("", "0 0 10 10 re f"),
        "<< /Type /Annot /Subtype /" + subtype +
            " /Rect [10 10 50 50] /F 4 /InkList [[10 10 50 50]] /Vertices [10 10 50 50 10 50] /QuadPoints [10 50 50 50 "
            "10 10 50 10] /AP << /N 6 0 R >> >>",
        objhooks::StreamBody("/Type /XObject /Subtype /Form /BBox [10 10 50 50] /Resources << /ExtGState << /A << "
                             "/ca 0.5 >> >> >>",
                             "/A gs 10 10 40 40 re f"),
    });
}

TEST(TransparencyEvents, ReportedForEveryPdfA1AnnotationAppearance) {
    // The alpha PDF/A-1 removes makes the mark opaque: a highlight then covers its text. Every
    // kind's appearance reports it, so that the run does not end as if the page looked the same.
    SWorkFolder folder;
    const char* const kEvent = "Remove transparency constant alpha value from graphics state.";
    // (PDF/A-1 has no Polygon annotations: they become stamps.)
    for (const char* subtype : {"Ink", "Highlight", "Square", "Polygon"}) {
        const SRun run = ConvertPdf(folder, subtype, MarkupPage(subtype), "pdfa-1b");
        EXPECT_TRUE(fs::exists(run.out)) << subtype << run.log;
        EXPECT_NE(run.log.find(kEvent), std::string::npos) << subtype << run.log;
    }
    // PDF/A-2 keeps the alpha: no event.
    const SRun ink2 = ConvertPdf(folder, "Ink2", MarkupPage("Ink"), "pdfa-2b");
    EXPECT_EQ(ink2.log.find(kEvent), std::string::npos) << ink2.log;
}

// The MD5 digest of a text as 32 lowercase hexadecimal digits.
std::string Md5Hex(const std::string& text) {
    unsigned char digest[BSE::CHashMD5::eDigestSize];
    BSE::CHashMD5().Compute(text.data(), text.size(), digest);
    std::string out;
    for (unsigned char b : digest) {
        out += "0123456789abcdef"[b >> 4];
        out += "0123456789abcdef"[b & 15];
    }
    return out;
}

TEST(ColorantNames, SeparationWithoutNameGetsTheDigestOfItsIdentification) {
    SWorkFolder folder;
    // CS0 has a number where the colorant name belongs, CS1 (object 6) a string; both share the
    // alternate and the tint transform (object 5).
    const std::string pdf = objhooks::WritePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R /Resources << /ColorSpace << /CS0 "
        "[/Separation 5 /DeviceGray 5 0 R] /CS1 6 0 R >> >> >>",
        objhooks::StreamBody("", "/CS0 cs 1 scn 0 0 10 10 re f /CS1 cs 1 scn 0 0 5 5 re f"),
        "<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>",
        "[/Separation (x) /DeviceGray 5 0 R]",
    });
    for (const char* level : {"pdfa-2b", "pdfa-1b"}) {
        const SRun run = ConvertPdf(folder, level, pdf, level);
        testregex::Groups g;
        ASSERT_TRUE(testregex::Search(tooltest::RunProcess({"/usr/bin/qpdf", "--show-pages", run.out}).m_out,
                                      "page 1: (\\d+) 0 R", &g))
            << run.log;
        const std::string page = ShowObject(run.out, g[1]);
        const std::string text = page + ShowObject(run.out, RefOf(page, "CS1"));
        // The identification text of a Separation: S_, the colorant name (none), the alternate
        // and the tint transform's object number.
        const std::string name = "/" + Md5Hex("S__/DeviceGray_5");
        if (std::string(level) == "pdfa-2b") {
            // Both arrays: the same name, alternate and tint transform.
            const std::vector<testregex::Groups> found = testregex::All(text, "\\[ /Separation (/\\w+) ([^\\]]*)\\]");
            ASSERT_EQ(found.size(), 2u) << text << run.log;
            EXPECT_EQ(found[0][1], name) << text;
            EXPECT_EQ(found[1][1], name) << text;
            EXPECT_EQ(found[0][2], found[1][2]) << text;
            EXPECT_EQ(run.log.find("does not conform"), std::string::npos) << run.log;
        } else {
            // PDF/A-1 leaves the name as it is.
            EXPECT_EQ(text.find(name), std::string::npos) << text;
        }
    }
    // A direct array whose tint transform is direct too has no identification text: it is
    // named all the same (before, it kept the number, which the analysis of the copy rejects).
    const std::string direct = objhooks::WritePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R /Resources << /ColorSpace << /CS0 "
        "[/Separation -1 /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [1 1 1 1] /N 1 >>] >> >> >>",
        objhooks::StreamBody("", "/CS0 cs 1 scn 0 0 10 10 re f"),
    });
    const SRun run = ConvertPdf(folder, "direct", direct, "pdfa-2b");
    EXPECT_EQ(run.log.find("Post analysis errors"), std::string::npos) << run.log;
    EXPECT_TRUE(testregex::Search(tooltest::RunProcess({"/usr/bin/qpdf", "--qdf", "--object-streams=disable", run.out, "-"}).m_out,
                                  "/Separation\\s+/[0-9a-f]{32}\\s", nullptr))
        << run.log;
}

// A page whose Metadata (object 5) holds the packet.
std::string MetadataPage(const std::string& packet) {
    return objhooks::WritePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R /Resources << >> /Metadata 5 0 R >>",
        objhooks::StreamBody("", "0 0 10 10 re f"),
        objhooks::StreamBody("/Type /Metadata /Subtype /XML", packet),
    });
}

TEST(PageMetadata, RepairedValidatedOrDropped) {
    SWorkFolder folder;
    const std::string packet =
        "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
        "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
        "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Page title</rdf:li></rdf:Alt></dc:title>"
        "</rdf:Description></rdf:RDF></x:xmpmeta>\n<?xpacket end=\"w\"?>";
    for (const char* level : {"pdfa-1b", "pdfa-2b"}) {
        const SRun run = ConvertPdf(folder, std::string("valid-") + level, MetadataPage(packet), level);
        testregex::Groups g;
        ASSERT_TRUE(testregex::Search(tooltest::RunProcess({"/usr/bin/qpdf", "--show-pages", run.out}).m_out,
                                      "page 1: (\\d+) 0 R", &g))
            << run.log;
        const std::string metadata = RefOf(ShowObject(run.out, g[1]), "Metadata");
        ASSERT_FALSE(metadata.empty()) << level << run.log;
        const std::string dictionary = ShowObject(run.out, metadata);
        // PDF/A-1 writes the packet unencoded.
        EXPECT_EQ(dictionary.find("/Filter") == std::string::npos, std::string(level) == "pdfa-1b") << dictionary;
        const std::string xml = folder.path + "/page-metadata.xml";
        std::ofstream(xml, std::ios::binary)
            << tooltest::RunProcess({"/usr/bin/qpdf", "--show-object=" + metadata, "--filtered-stream-data", run.out})
                   .m_out;
        EXPECT_EQ(tooltest::RunProcess({"/usr/bin/xmllint", "--noout", "--nonet", xml}).m_nExit, 0) << level;
        EXPECT_EQ(run.log.find("does not conform"), std::string::npos) << run.log;
    }
    // A packet that does not parse is dropped.
    const SRun broken = ConvertPdf(folder, "broken", MetadataPage("<x:xmpmeta <not xml"), "pdfa-2b");
    testregex::Groups g;
    ASSERT_TRUE(testregex::Search(tooltest::RunProcess({"/usr/bin/qpdf", "--show-pages", broken.out}).m_out,
                                  "page 1: (\\d+) 0 R", &g))
        << broken.log;
    EXPECT_EQ(ShowObject(broken.out, g[1]).find("/Metadata"), std::string::npos) << broken.log;
}

// A dictionary of another type that a page uses as a graphics state (here a halftone) loses
// its type, which the role contradicts; a graphics state keeps its own.
TEST(GraphicsStates, AnotherTypeServingAsAGraphicsStateLosesItsType) {
    SWorkFolder folder;
    const std::string pdf = objhooks::WritePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R /Resources << /ExtGState << /H 5 0 R "
        "/G 6 0 R >> >> >>",
        objhooks::StreamBody("", "/H gs /G gs 0 0 10 10 re f"),
        "<< /Type /Halftone /HalftoneType 1 /Frequency 60 /Angle 0 /SpotFunction /Round >>",
        "<< /Type /ExtGState /LW 2 >>",
    });
    const SRun run = ConvertPdf(folder, "halftone", pdf, "pdfa-2b");
    const std::string all =
        tooltest::RunProcess({"/usr/bin/qpdf", "--qdf", "--object-streams=disable", run.out, "-"}).m_out;
    EXPECT_NE(all.find("/HalftoneType 1"), std::string::npos) << run.log;
    EXPECT_EQ(all.find("/Type /Halftone"), std::string::npos) << all;
    EXPECT_NE(all.find("/Type /ExtGState"), std::string::npos) << all;
    EXPECT_EQ(run.log.find("does not conform"), std::string::npos) << run.log;
}

} // namespace paintingstate
