// The converter's object, dictionary and array hooks seen in converted files: small PDFs
// written here are converted by the tool and every repaired object is read back with qpdf.
#include <unistd.h>

#include <lcms2.h>
#include <zlib.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../../common/hexbytes.h"
#include "../../common/testregex.h"
#include "../../pdf/objects/tool_test_util.h"
#include "../../validator/preflight_util.h"
#include "../render_util.h"
#include "temp_folder.h"

namespace objhooks {

namespace fs = std::filesystem;

using CTempFolder = hooktest::CTempFolder;

// A PDF of numbered objects (object n is bodies[n - 1]); the catalog is object 1.
std::string WritePdf(const std::vector<std::string>& bodies) {
    std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < bodies.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
    }
    const size_t nXref = pdf.size();
    pdf += "xref\n0 " + std::to_string(bodies.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t o : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(bodies.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(nXref) + "\n%%EOF\n";
    return pdf;
}

std::string StreamBody(const std::string& dictionary, const std::string& data) {
    return "<< " + dictionary + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

void Save(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary);
    out << data;
}

tooltest::SProcess ConvertFile(const std::string& in, const std::string& out, const std::string& level) {
    tooltest::SProcessLimits limits;
    limits.m_nSeconds = 120;
    return tooltest::RunProcess({tooltest::ToolPath("pdfconvert"), in, out, "--level", level}, limits);
}

bool OutputWritten(const tooltest::SProcess& r) {
    return r.m_nExit == 0 || r.m_nExit == 5 || r.m_nExit == 6;
}

// One object of a file read back by qpdf ("trailer" or a number), on one line.
std::string ShowObject(const std::string& file, const std::string& object) {
    return tooltest::RunProcess({"/usr/bin/qpdf", "--show-object=" + object, file}).m_out;
}

std::string StreamData(const std::string& file, const std::string& object) {
    return tooltest::RunProcess({"/usr/bin/qpdf", "--show-object=" + object, "--filtered-stream-data", file}).m_out;
}

// The object number of the reference under the key ("" when the entry is not a reference).
std::string RefOf(const std::string& text, const std::string& key) {
    testregex::Groups g;
    if (!testregex::Search(text, "/" + key + " (\\d+) 0 R", &g))
        return "";
    return g[1];
}

// The numbers of the references in the array under the key.
std::vector<std::string> RefsIn(const std::string& text, const std::string& key) {
    std::vector<std::string> refs;
    testregex::Groups g;
    if (!testregex::Search(text, "/" + key + " \\[([^\\]]*)\\]", &g))
        return refs;
    for (const testregex::Groups& m : testregex::All(g[1], "(\\d+) 0 R"))
        refs.push_back(m[1]);
    return refs;
}

// The text of the array under the key ("" when there is none).
std::string ArrayOf(const std::string& text, const std::string& key) {
    testregex::Groups g;
    if (!testregex::Search(text, "/" + key + " (\\[[^\\]]*\\])", &g))
        return "";
    return g[1];
}

std::string CatalogOf(const std::string& file) {
    return ShowObject(file, RefOf(ShowObject(file, "trailer"), "Root"));
}

// The numbers of the page objects (of a tree of one level).
std::vector<std::string> PagesOf(const std::string& file, const std::string& catalog) {
    return RefsIn(ShowObject(file, RefOf(catalog, "Pages")), "Kids");
}

// The interactive form dictionary of a file (its catalog's AcroForm, direct or not).
std::string FormOf(const std::string& file) {
    std::string form = CatalogOf(file);
    if (const std::string formRef = RefOf(form, "AcroForm"); !formRef.empty())
        form = ShowObject(file, formRef);
    return form;
}

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size())
        ++n;
    return n;
}

// A packet with a property of the predefined schemas, and optionally one of a schema that is
// described nowhere.
std::string Packet(bool bUndescribed) {
    return std::string("<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
                       "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                       "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
                       "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
                       "<dc:format>image/png</dc:format></rdf:Description>\n") +
           (bUndescribed ? "<rdf:Description rdf:about=\"\" xmlns:u=\"http://example.com/undescribed/\">"
                           "<u:thing>x</u:thing></rdf:Description>\n"
                         : "") +
           "</rdf:RDF></x:xmpmeta>\n<?xpacket end=\"w\"?>";
}

// The fixture: two pages; the first has a link whose destination needs repairs, points at a
// page outside the page tree and carries a key that is no UTF-8, a valid metadata packet and a
// structure parent the document does not have, and a direct link with an unknown fit type and
// bad metadata; the page paints one PostScript XObject under two names. The catalog holds an
// object shared by two keys (with a packet that uses an undescribed schema), a loop of
// references and a stream whose data lies in an external file.
std::string RepairFixture() {
    return WritePdf({
        "<< /Type /Catalog /Pages 2 0 R /Loop 9 0 R /ShareA 10 0 R /ShareB 10 0 R /External 14 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 5 0 R /Annots [6 0 R << /Type /Annot "
        "/Subtype /Link /Rect [0 0 10 10] /Dest [-5 /Foo 1 2] /Metadata 13 0 R >>] /Resources << /XObject << /P1 "
        "15 0 R /P2 15 0 R >> >> >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 5 0 R >>",
        StreamBody("", "q /P1 Do Q q /P2 Do Q"),
        "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /Dest [7 /FitR 5000000000.5 (s) /x] /P 7 0 R /K#E9y 1 "
        "/Metadata 12 0 R /StructParent 7 >>",
        "<< /Type /Page /MediaBox [0 0 100 100] >>",
        "<< >>",
        "11 0 R",
        "<< /Shared true /Metadata 16 0 R >>",
        "9 0 R",
        StreamBody("/Type /Metadata /Subtype /XML", Packet(false)),
        StreamBody("/Type /Metadata /Subtype /XML", "this is no XMP packet"),
        StreamBody("/F (external.dat) /FFilter /FlateDecode /FDecodeParms << >>", ""),
        StreamBody("/Type /XObject /Subtype /PS", "0 0 moveto"),
        StreamBody("/Type /Metadata /Subtype /XML", Packet(true)),
    });
}

TEST(ConverterObjectHooks, RepairsReadBack) {
    CTempFolder folder;
    const std::string in = folder.Path("in.pdf");
    Save(in, RepairFixture());
    struct SLevel {
        const char* level;
        bool part1;
    } levels[] = {{"pdfa-1b", true}, {"pdfa-2b", false}};
    for (const SLevel& level : levels) {
        SCOPED_TRACE(level.level);
        const std::string out = folder.Path(std::string(level.level) + ".pdf");
        const tooltest::SProcess r = ConvertFile(in, out, level.level);
        ASSERT_TRUE(OutputWritten(r)) << r.m_out << r.m_err;
        EXPECT_EQ(tooltest::RunProcess({"/usr/bin/qpdf", "--check", out}).m_nExit, 0);
        const std::string catalog = CatalogOf(out);
        const std::vector<std::string> pages = PagesOf(out, catalog);
        ASSERT_EQ(pages.size(), 2u) << catalog;
        const std::string page = ShowObject(out, pages[0]);
        const std::vector<std::string> annots = RefsIn(page, "Annots");
        // The direct link became an indirect object of its own.
        ASSERT_EQ(annots.size(), 2u) << page;
        const std::string link = ShowObject(out, annots[0]);
        const std::string direct = ShowObject(out, annots[1]);

        struct SCase {
            const char* what;
            bool holds;
            std::string shown;
        } cases[] = {
            // Page index 7 of two pages: the last page; FitR has four parameters; a number
            // beyond the limit is clamped, a string and a name become null.
            {"destination page clamped and parameters by fit type",
             ArrayOf(link, "Dest") == "[ " + pages[1] + " 0 R /FitR " + (level.part1 ? "32767" : "2147483647") +
                                          " null null null ]",
             link},
            {"unknown fit type and a page index below the first", ArrayOf(direct, "Dest") == "[ " + pages[0] +
                                                                                                  " 0 R /Fit ]",
             direct},
            {"page reference outside the page tree dropped", RefOf(link, "P").empty(), link},
            {"key made UTF-8 for PDF/A-2, kept for PDF/A-1",
             link.find(level.part1 ? "/K#e9y 1" : "/K#c3#a9y 1") != std::string::npos, link},
            {"shared object stays shared", !RefOf(catalog, "ShareA").empty() &&
                                               RefOf(catalog, "ShareA") == RefOf(catalog, "ShareB"),
             catalog},
            {"looping chain of references gives null",
             RefOf(catalog, "Loop").empty() || ShowObject(out, RefOf(catalog, "Loop")).find("null") == 0, catalog},
            {"metadata that is no packet dropped", RefOf(direct, "Metadata").empty(), direct},
            {"structure parent without parent-tree entry dropped", link.find("/StructParent") == std::string::npos,
             link},
        };
        for (const SCase& c : cases)
            EXPECT_TRUE(c.holds) << c.what << "\n" << c.shown;

        // External stream data: the keys go, with one event.
        const std::string external = ShowObject(out, RefOf(catalog, "External"));
        EXPECT_EQ(external.find("/F "), std::string::npos) << external;
        EXPECT_EQ(external.find("/FFilter"), std::string::npos) << external;
        EXPECT_EQ(external.find("/FDecodeParms"), std::string::npos) << external;
        EXPECT_EQ(Count(r.m_out, "Remove external stream data reference."), 1u) << r.m_out;

        // The PostScript XObject painted under two names: two empty forms.
        // The pages share their Contents, so the page's resources may stand in an object of
        // their own.
        const std::string resourcesRef = RefOf(page, "Resources");
        const std::string resourceText = resourcesRef.empty() ? page : ShowObject(out, resourcesRef);
        ASSERT_NE(resourceText.find("/XObject"), std::string::npos) << resourceText;
        const std::string resources = resourceText.substr(resourceText.find("/XObject"));
        const std::string p1 = RefOf(resources, "P1"), p2 = RefOf(resources, "P2");
        ASSERT_FALSE(p1.empty());
        EXPECT_NE(p1, p2);
        for (const std::string& form : {p1, p2}) {
            const std::string text = ShowObject(out, form);
            EXPECT_NE(text.find("/Subtype /Form"), std::string::npos) << text;
            EXPECT_NE(text.find("/BBox [ 0 0 0 0 ]"), std::string::npos) << text;
            EXPECT_EQ(text.find("/Resources << >>") != std::string::npos, !level.part1) << text;
            EXPECT_EQ(StreamData(out, form), " ");
        }

        // Metadata written anew, unencoded for PDF/A-1, well-formed XML. The property of an
        // undescribed schema goes for PDF/A-2; for PDF/A-1 it is not removed, so the packet
        // stays invalid and is dropped.
        const std::string shared = ShowObject(out, RefOf(catalog, "ShareA"));
        EXPECT_EQ(RefOf(shared, "Metadata").empty(), level.part1) << shared;
        for (const std::string& metadata : {RefOf(link, "Metadata"), RefOf(shared, "Metadata")}) {
            if (metadata.empty())
                continue;
            const std::string stream = ShowObject(out, metadata);
            EXPECT_EQ(stream.find("/FlateDecode") == std::string::npos, level.part1) << stream;
            const std::string packet = StreamData(out, metadata);
            EXPECT_NE(packet.find("image/png"), std::string::npos) << packet;
            EXPECT_EQ(packet.find("u:thing"), std::string::npos) << packet;
            const std::string xml = folder.Path("packet.xml");
            Save(xml, packet);
            EXPECT_EQ(tooltest::RunProcess({"/usr/bin/xmllint", "--noout", "--nonet", xml}).m_nExit, 0) << packet;
        }
        EXPECT_FALSE(RefOf(link, "Metadata").empty()) << link;
        // Our validation of the output finds nothing about metadata.
        const std::string check = tooltest::RunProcess({tooltest::ToolPath("pdfcheck"), out, "--level",
                                                        level.level, "--details"}).m_out;
        EXPECT_EQ(check.find("etadata"), std::string::npos) << check;
        EXPECT_EQ(check.find("XMP"), std::string::npos) << check;
    }
}

// Reals closer to 0 than PDF/A-2 admits, in objects and in the page content, become 0: our
// validator rejects the input and passes the converted file.
TEST(ConverterObjectHooks, RealsCloserToZeroBecomeZero) {
    CTempFolder folder;
    const std::string in = folder.Path("in.pdf"), out = folder.Path("out.pdf");
    const std::string tiny = "0." + std::string(40, '0') + "1"; // 1e-41
    Save(in, WritePdf({
                 "<< /Type /Catalog /Pages 2 0 R >>",
                 "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                 "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /PZ " + tiny +
                     " /Contents 4 0 R /Annots [5 0 R] >>",
                 StreamBody("", tiny + " w 0 0 m 100 -" + tiny + " l S"),
                 "<< /Type /Annot /Subtype /Square /Rect [10 10 50 50] /F 4 /CA -" + tiny + " /C [1 0 " + tiny +
                     "] >>",
             }));
    auto check = [](const std::string& file) {
        return tooltest::RunProcess({tooltest::ToolPath("pdfcheck"), file, "--level", "pdfa-2b", "--details"});
    };
    const std::string before = check(in).m_out;
    EXPECT_EQ(Count(before, "0x00418316 0x2 1 3 \"page\""), 1u) << before;
    EXPECT_EQ(Count(before, "0x00418316 0x2 1 3 \"content of page\""), 2u) << before;
    const tooltest::SProcess r = ConvertFile(in, out, "pdfa-2b");
    ASSERT_EQ(r.m_nExit, 0) << r.m_out << r.m_err;
    EXPECT_NE(r.m_out.find("Post analysis for "), std::string::npos) << r.m_out;
    const tooltest::SProcess result = check(out);
    EXPECT_EQ(result.m_nExit, 0) << result.m_out;
    EXPECT_EQ(Count(result.m_out, "0x00418316"), 0u) << result.m_out;
    const std::string page = ShowObject(out, PagesOf(out, CatalogOf(out)).at(0));
    EXPECT_NE(page.find("/PZ 0 "), std::string::npos) << page;
    const std::string annot = ShowObject(out, RefsIn(page, "Annots").at(0));
    EXPECT_NE(annot.find("/CA 0 "), std::string::npos) << annot;
    EXPECT_NE(annot.find("/C [ 1 0 0 ]"), std::string::npos) << annot;
    const std::string content = StreamData(out, RefOf(page, "Contents"));
    EXPECT_NE(content.find("0 w"), std::string::npos) << content;
    EXPECT_NE(content.find("100 0 l"), std::string::npos) << content;
}

// A file that claims the part (conformance B) and holds nothing else a check finds but what the
// entries give: the inner node of its page tree (object 6) gets the node entries after its
// Kids, its page (object 3) the page entries, and the catalog's AcroForm is the form (object 7,
// whose font 8 is Helvetica); the extra objects are objects 9 and on.
std::string ClaimingFixture(const std::string& part, const std::string& nodeEntries, const std::string& form,
                            const std::string& pageEntries = "", const std::vector<std::string>& extra = {}) {
    const std::string packet =
        "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
        "<rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\" pdfaid:part=\"" +
        part + "\" pdfaid:conformance=\"B\"/></rdf:RDF></x:xmpmeta>\n<?xpacket end=\"w\"?>";
    std::vector<std::string> bodies = {
        "<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R /AcroForm 7 0 R >>",
        "<< /Type /Pages /Kids [6 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 6 0 R /MediaBox [0 0 200 200] /Contents 5 0 R /Resources << >> " +
            pageEntries + " >>",
        StreamBody("/Type /Metadata /Subtype /XML", packet),
        StreamBody("", ""),
        "<< /Type /Pages /Parent 2 0 R /Kids [3 0 R] " + nodeEntries + " >>",
        form,
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"};
    bodies.insert(bodies.end(), extra.begin(), extra.end());
    std::string pdf = WritePdf(bodies);
    // The trailer gets the file's identifier (after the cross-reference table: no offset moves).
    const std::string root = "/Root 1 0 R";
    pdf.insert(pdf.rfind(root) + root.size(),
               " /ID [<00112233445566778899aabbccddeeff> <00112233445566778899aabbccddeeff>]");
    return pdf;
}

// The conversion reads the page tree and the form's default fonts of its input before the
// analysis checks the input. A fault of those objects that a check of the file finds (a name
// that is no UTF-8 text, a node's wrong Count that the walk of the tree mends) is found by the
// analysis as well: an analysis only rejects the file, and the conversion repairs it into a file
// that passes the check. Before, such findings were made outside the analysis and counted for
// nothing: the analysis called the file conformant, and the conversion copied it as it was and
// ended 6, its post analysis finding the fault again.
TEST(ConverterObjectHooks, FaultsOfObjectsReadBeforeTheChecksAreFound) {
    const std::string sound = "/Count 1";
    const std::string form = "<< /Fields [] /DR << /Font << /Helv 8 0 R >> >> /DA (/Helv 0 Tf 0 g) >>";
    const struct {
        const char* what;
        const char* level;
        std::string nodeEntries;
        std::string form;
        const char* code;
        int exit;
    } cases[] = {
        {"key of the form's default fonts that is no UTF-8", "pdfa-2b", sound,
         "<< /Fields [] /DR << /Font << /Hel\xE9 8 0 R >> >> /DA (/Hel\xE9 0 Tf 0 g) >>", "0x0041860E", 0},
        {"name in the form's default resources that is no UTF-8", "pdfa-3b", sound,
         "<< /Fields [] /DR << /Font << /Helv 8 0 R >> /ProcSet [/PDF /T\xE9xt] >> /DA (/Helv 0 Tf 0 g) >>",
         "0x0041860E", 0},
        {"key of an inner node of the page tree that is no UTF-8", "pdfa-2b", sound + " /X#E9 1", form, "0x0041860E",
         0},
        {"Count of an inner node of the page tree that is wrong", "pdfa-2b", "/Count 7", form, "0x80410404", 5},
    };
    CTempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string part(1, c.level[5]);
        const std::string in = folder.Path("in.pdf"), out = folder.Path("out.pdf");
        Save(in, ClaimingFixture(part, c.nodeEntries, c.form));
        // The fault is all a check of the file finds.
        const std::string check =
            tooltest::RunProcess({tooltest::ToolPath("pdfcheck"), in, "--level", c.level, "--details"}).m_out;
        std::set<std::string> codes;
        for (const testregex::Groups& g : testregex::All(check, "(0x[0-9A-F]{8}) 0x"))
            codes.insert(g[1]);
        EXPECT_EQ(codes, (std::set<std::string>{c.code, "0x83410612"})) << check;
        tooltest::SProcessLimits limits;
        limits.m_nSeconds = 120;
        const tooltest::SProcess analysis = tooltest::RunProcess(
            {tooltest::ToolPath("pdfconvert"), in, folder.Path("analysis.pdf"), "--level", c.level, "--analyze-only"},
            limits);
        EXPECT_EQ(analysis.m_nExit, 8) << analysis.m_out << analysis.m_err;
        const tooltest::SProcess r = ConvertFile(in, out, c.level);
        EXPECT_EQ(r.m_nExit, c.exit) << r.m_out << r.m_err;
        const tooltest::SProcess result =
            tooltest::RunProcess({tooltest::ToolPath("pdfcheck"), out, "--level", c.level, "--details"});
        EXPECT_EQ(result.m_nExit, 0) << result.m_out;
    }
}

// The bytes of a name written in PDF syntax (its "#" escapes read).
std::string NameBytes(const std::string& written) {
    std::string bytes;
    for (size_t i = 0; i < written.size(); ++i) {
        if (written[i] == '#' && i + 2 < written.size() &&
            std::isxdigit(static_cast<unsigned char>(written[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(written[i + 2]))) {
            bytes += static_cast<char>(std::stoi(written.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            bytes += written[i];
        }
    }
    return bytes;
}

// A font of the form's default resources under a key that is no UTF-8 text is written under
// the key's text; the default appearances that name it (the form's, a field's, a widget's, a free
// text annotation's, a nameless group's that its widgets take) name that key, so that a reader
// making an appearance from them finds the font. Before, the key alone was repaired: they named a
// font the form no longer had.
TEST(ConverterObjectHooks, DefaultAppearancesNameTheFontsUnderTheirWrittenKeys) {
    const std::string ap =
        StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 160 40] /Resources << /Font << "
                   "/Hel\xE9 8 0 R >> >>",
                   "/Tx BMC BT /Hel\xE9 24 Tf 0 g 2 10 Td (Hello) Tj ET EMC");
    const std::string widget =
        "/Type /Annot /Subtype /Widget /F 4 /Rect [20 20 180 60] /AP << /N 9 0 R >> /P 3 0 R";
    const struct {
        const char* what;
        std::string fields;
        std::string pageEntries;
        std::vector<std::string> extra;
        size_t appearances;
    } cases[] = {
        {"the form's", "", "", {}, 1},
        {"a widget's",
         "10 0 R",
         "/Annots [10 0 R]",
         {ap, "<< " + widget + " /FT /Tx /T (f) /V (Hello) /DA (/Hel\xE9 24 Tf 0 g) >>"},
         2},
        {"a field's over its widget",
         "10 0 R",
         "/Annots [11 0 R]",
         {ap, "<< /FT /Tx /T (g) /DA (1 0 0 rg /Hel\xE9 10 Tf) /Kids [11 0 R] >>",
          "<< " + widget + " /Parent 10 0 R >>"},
         2},
        {"a free text annotation's",
         "",
         "/Annots [10 0 R]",
         {ap, "<< /Type /Annot /Subtype /FreeText /F 4 /Rect [20 150 180 190] /Contents (Note) "
              "/DA (/Hel\xE9 9 Tf 0 g) /AP << /N 9 0 R >> >>"},
         2},
        {"a nameless group's, taken by its widgets",
         "10 0 R",
         "/Annots [12 0 R 13 0 R]",
         {ap, "<< /FT /Tx /T (p) /Kids [11 0 R] >>",
          "<< /Parent 10 0 R /DA (/Hel\xE9 10 Tf 0 g) /Kids [12 0 R 13 0 R] >>",
          "<< " + widget + " /Parent 11 0 R >>", "<< " + widget + " /Parent 11 0 R >>"},
         3},
    };
    CTempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string in = folder.Path("in.pdf"), out = folder.Path("out.pdf");
        const std::string form =
            "<< /Fields [" + c.fields + "] /DR << /Font << /Hel\xE9 8 0 R >> >> /DA (/Hel\xE9 0 Tf 0 g) >>";
        Save(in, ClaimingFixture("2", "/Count 1", form, c.pageEntries, c.extra));
        const tooltest::SProcess r = ConvertFile(in, out, "pdfa-2b");
        ASSERT_EQ(r.m_nExit, 0) << r.m_out << r.m_err;
        EXPECT_EQ(tooltest::RunProcess({tooltest::ToolPath("pdfcheck"), out, "--level", "pdfa-2b"}).m_nExit,
                  0);
        const std::string written = FormOf(out);
        testregex::Groups fonts;
        ASSERT_TRUE(testregex::Search(written, "/DR << /Font << ((?:/\\S+ \\d+ 0 R )+)>>", &fonts)) << written;
        std::set<std::string> keys;
        for (const testregex::Groups& g : testregex::All(fonts[1], "/(\\S+) \\d+ 0 R"))
            keys.insert(NameBytes(g[1]));
        EXPECT_EQ(keys, (std::set<std::string>{"Hel\xC3\xA9"})) << written;
        const std::string objects =
            tooltest::RunProcess({"/usr/bin/qpdf", "--qdf", "--object-streams=disable", out, "-"}).m_out;
        const std::vector<testregex::Groups> appearances = testregex::All(objects, "/DA \\(([^)]*)\\)");
        EXPECT_EQ(appearances.size(), c.appearances) << objects;
        for (const testregex::Groups& da : appearances) {
            testregex::Groups font;
            ASSERT_TRUE(testregex::Search(da[1], "/(\\S+) [0-9.]+ Tf", &font)) << da[0];
            EXPECT_EQ(keys.count(NameBytes(font[1])), 1u) << da[0];
        }
    }
}

// A default appearance at the string limit that names a font under a key the copy repairs grows
// by the repair: its copy keeps what fits in the limit, a repaired name whole or not at all,
// reported. Before, the copy passed the limit and its analysis rejected it.
TEST(ConverterObjectHooks, RepairedDefaultAppearanceKeepsTheStringLimit) {
    constexpr size_t kLimit = 32767;
    const std::string name = "/Hel\xE9 0 Tf";
    const struct {
        const char* what;
        std::string appearance;
        std::string begins;
    } cases[] = {
        {"the name first", name + std::string(kLimit - name.size(), ' '), "/Hel#C3#A9 0 Tf  "},
        // The name ends at the limit in the input; repaired, it would pass it.
        {"the name last", std::string(kLimit - name.size() + 5, ' ') + "/Hel\xE9", "    "},
    };
    CTempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_LE(c.appearance.size(), kLimit);
        const std::string in = folder.Path("in.pdf"), out = folder.Path("out.pdf");
        const std::string form =
            "<< /Fields [] /DR << /Font << /Hel\xE9 8 0 R >> >> /DA (" + c.appearance + ") >>";
        Save(in, ClaimingFixture("2", "/Count 1", form));
        const tooltest::SProcess r = ConvertFile(in, out, "pdfa-2b");
        ASSERT_EQ(r.m_nExit, 5) << r.m_out << r.m_err;
        EXPECT_NE(r.m_out.find("A string length exceeds the limit defined by the standard."), std::string::npos)
            << r.m_out;
        EXPECT_EQ(tooltest::RunProcess({tooltest::ToolPath("pdfcheck"), out, "--level", "pdfa-2b"}).m_nExit,
                  0);
        // (Found without a regular expression: the standard library's recurses a level a byte.)
        const std::string written = FormOf(out);
        const size_t nStart = written.find("/DA (");
        ASSERT_NE(nStart, std::string::npos) << written.substr(0, 200);
        const size_t nEnd = written.find(')', nStart);
        ASSERT_NE(nEnd, std::string::npos);
        const std::string da = written.substr(nStart + 5, nEnd - nStart - 5);
        EXPECT_LE(da.size(), kLimit);
        EXPECT_EQ(da.rfind(c.begins, 0), 0u) << da.substr(0, 40);
        EXPECT_EQ(da.find('#', c.begins.size()), std::string::npos);
    }
}

// A signed signature widget leaves the page's annotations and the field list; a field's kid
// whose Parent points elsewhere gets the field as its parent.
TEST(ConverterObjectHooks, SignedWidgetsAndFieldKids) {
    CTempFolder folder;
    const std::string in = folder.Path("in.pdf"), out = folder.Path("out.pdf");
    Save(in, WritePdf({
                 "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [6 0 R 7 0 R] >> >>",
                 "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                 "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Annots [6 0 R 8 0 R] >>",
                 StreamBody("", "q Q"),
                 "<< >>",
                 "<< /Type /Annot /Subtype /Widget /FT /Sig /T (s) /V << /Type /Sig /Filter /Adobe.PPKLite >> "
                 "/Rect [0 0 0 0] /F 4 /P 3 0 R >>",
                 "<< /FT /Tx /T (parent) /Kids [8 0 R] >>",
                 "<< /Type /Annot /Subtype /Widget /Parent 5 0 R /Rect [0 0 10 10] /F 4 /P 3 0 R >>",
             }));
    const tooltest::SProcess r = ConvertFile(in, out, "pdfa-2b");
    ASSERT_TRUE(OutputWritten(r)) << r.m_out << r.m_err;
    const std::string catalog = CatalogOf(out);
    const std::vector<std::string> fields = RefsIn(catalog, "Fields");
    ASSERT_EQ(fields.size(), 1u) << catalog;
    const std::string field = ShowObject(out, fields[0]);
    EXPECT_NE(field.find("/FT /Tx"), std::string::npos) << field;
    const std::vector<std::string> kids = RefsIn(field, "Kids");
    ASSERT_EQ(kids.size(), 1u) << field;
    EXPECT_EQ(RefOf(ShowObject(out, kids[0]), "Parent"), fields[0]);
    const std::vector<std::string> pages = RefsIn(ShowObject(out, RefOf(catalog, "Pages")), "Kids");
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(RefsIn(ShowObject(out, pages[0]), "Annots"), kids);
}

// The ICC data of lcms2's sRGB profile (gray: a gray profile of gamma 2.2) at a version.
std::string ProfileData(bool bGray, double dVersion) {
    cmsToneCurve* pCurve = bGray ? cmsBuildGamma(nullptr, 2.2) : nullptr;
    cmsHPROFILE hProfile = bGray ? cmsCreateGrayProfile(cmsD50_xyY(), pCurve) : cmsCreate_sRGBProfile();
    if (pCurve != nullptr)
        cmsFreeToneCurve(pCurve);
    std::string profile;
    cmsUInt32Number nBytes = 0;
    if (hProfile != nullptr) {
        cmsSetProfileVersion(hProfile, dVersion);
        if (cmsSaveProfileToMem(hProfile, nullptr, &nBytes)) {
            profile.resize(nBytes);
            if (!cmsSaveProfileToMem(hProfile, profile.data(), &nBytes))
                profile.clear();
        }
        cmsCloseProfile(hProfile);
    }
    return profile;
}

// An ICC profile whose N does not fit it. The images and content using it were written by
// N: a gray image under an RGB profile with N 1 keeps N 1 and gets a gray profile (its samples
// stay right), also where the profile's version is replaced. (A stream whose N no device family
// has is no space viewers paint in: ProfileOfADamagedNPaintsAsViewersDo.)
TEST(ConverterObjectHooks, ProfileStreamRepaired) {
    const struct {
        const char* szProfileKeys;
        const char* szSamples;
        const char* szN;
        const char* szColorSpace; // the replacement profile's header colour space, or null: the input's
        const char* szLevel = "pdfa-2b";
        double dVersion = 2.1;
    } cases[] = {
        {"/N 1 /Alternate /DeviceCMYK", "\x80", "/N 1", "GRAY"},
        // A version PDF/A-1 does not take: replaced, by N's family.
        {"/N 1 /Alternate /DeviceGray", "\x80", "/N 1", "GRAY", "pdfa-1b", 4.2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.szProfileKeys) + " " + c.szLevel);
        const std::string profile = ProfileData(false, c.dVersion);
        ASSERT_FALSE(profile.empty());
        CTempFolder folder;
        const std::string in = folder.Path("in.pdf"), out = folder.Path("out.pdf");
        Save(in, WritePdf({
                     "<< /Type /Catalog /Pages 2 0 R >>",
                     "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                     "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /XObject << "
                     "/I 5 0 R >> >> >>",
                     StreamBody("", "/I Do"),
                     StreamBody("/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace "
                                "[/ICCBased 6 0 R]",
                                c.szSamples),
                     StreamBody(c.szProfileKeys, profile),
                 }));
        const tooltest::SProcess r = ConvertFile(in, out, c.szLevel);
        ASSERT_TRUE(OutputWritten(r)) << r.m_out << r.m_err;
        const std::string catalog = CatalogOf(out);
        const std::vector<std::string> pages = PagesOf(out, catalog);
        ASSERT_EQ(pages.size(), 1u);
        const std::string image = ShowObject(out, RefOf(ShowObject(out, pages[0]), "I"));
        testregex::Groups g;
        ASSERT_TRUE(testregex::Search(image, "/ICCBased (\\d+) 0 R", &g)) << image;
        const std::string stream = ShowObject(out, g[1]);
        EXPECT_NE(stream.find(c.szN), std::string::npos) << stream;
        EXPECT_EQ(stream.find("/Alternate /DeviceCMYK"), std::string::npos) << stream;
        const std::string data = StreamData(out, g[1]);
        ASSERT_GT(data.size(), 20u);
        EXPECT_EQ(data.substr(16, 4), c.szColorSpace != nullptr ? c.szColorSpace : "RGB ");
    }
}

// A page thumbnail's ICCBased space becomes its device space only where the output intent
// lets the device space stand (gray under any, RGB under an RGB one); without an output intent
// it keeps the profile, and a device space becomes its substitute: Preflight accepts each.
TEST(ConverterObjectHooks, ThumbnailDeviceSpaceOnlyUnderTheOutputIntent) {
    const std::string rgb = ProfileData(false, 2.1), gray = ProfileData(true, 2.1);
    ASSERT_FALSE(rgb.empty());
    ASSERT_FALSE(gray.empty());
    const struct {
        bool bIntent;
        const char* szSpace; // the thumbnail's ColorSpace: 6 0 R an RGB profile, 7 0 R a gray one
        int nComponents;
        const char* szWritten; // in the output's thumbnail or the object its ColorSpace names
    } cases[] = {
        {false, "[/ICCBased 6 0 R]", 3, "[ /ICCBased "},
        {false, "[/ICCBased 7 0 R]", 1, "[ /ICCBased "},
        {false, "/DeviceGray", 1, "[ /ICCBased "},
        {true, "[/ICCBased 6 0 R]", 3, "/ColorSpace /DeviceRGB"},
        {true, "[/ICCBased 7 0 R]", 1, "/ColorSpace /DeviceGray"},
        {true, "/DeviceGray", 1, "/ColorSpace /DeviceGray"},
    };
    std::vector<std::string> outputs;
    CTempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.bIntent ? "intent " : "no intent ") + c.szSpace);
        const std::string name = std::to_string(outputs.size());
        const std::string in = folder.Path("in" + name + ".pdf"), out = folder.Path("out" + name + ".pdf");
        const std::string samples(4 * static_cast<size_t>(c.nComponents), '\x80');
        Save(in, WritePdf({
                     c.bIntent ? "<< /Type /Catalog /Pages 2 0 R /OutputIntents [<< /Type /OutputIntent /S /GTS_PDFA1 "
                                 "/OutputConditionIdentifier (sRGB) /DestOutputProfile 6 0 R >>] >>"
                               : "<< /Type /Catalog /Pages 2 0 R >>",
                     "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                     "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Thumb 5 0 R "
                     "/Resources << >> >>",
                     StreamBody("", "0 0 10 10 re f"),
                     StreamBody(std::string("/Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace ") + c.szSpace, samples),
                     StreamBody("/N 3", rgb),
                     StreamBody("/N 1", gray),
                 }));
        const tooltest::SProcess r = ConvertFile(in, out, "pdfa-1b");
        EXPECT_EQ(r.m_nExit, 0) << r.m_out << r.m_err;
        const std::vector<std::string> pages = PagesOf(out, CatalogOf(out));
        ASSERT_EQ(pages.size(), 1u);
        const std::string thumb = ShowObject(out, RefOf(ShowObject(out, pages[0]), "Thumb"));
        const std::string space = RefOf(thumb, "ColorSpace");
        const std::string written = space.empty() ? thumb : ShowObject(out, space);
        EXPECT_NE(written.find(c.szWritten), std::string::npos) << written;
        outputs.push_back(out);
    }
    if (!preflighttest::Installed())
        return;
    const std::map<std::string, bool> verdicts = preflighttest::PreflightVerdicts(outputs);
    for (const std::string& out : outputs) {
        const auto it = verdicts.find(out);
        EXPECT_TRUE(it != verdicts.end() && it->second) << out;
    }
}

// An image painted on its own that is also the soft mask of another image, and has a soft mask
// itself, is copied once as an image and once as a soft mask.
TEST(ConverterObjectHooks, ImageAlsoSoftMaskCopiedSeparately) {
    const std::string gray = "/Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace "
                             "/DeviceGray";
    CTempFolder folder;
    const std::string in = folder.Path("in.pdf"), out = folder.Path("out.pdf");
    Save(in, WritePdf({
                 "<< /Type /Catalog /Pages 2 0 R >>",
                 "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                 "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /XObject << "
                 "/X 5 0 R /Y 6 0 R >> >> >>",
                 StreamBody("", "q 100 0 0 100 0 0 cm /X Do Q q 100 0 0 100 100 100 cm /Y Do Q"),
                 StreamBody(gray + " /SMask 7 0 R", "\x80\x80\x80\x80"),
                 StreamBody(gray + " /SMask 5 0 R", "\x40\x40\x40\x40"),
                 StreamBody(gray, "\xFF\xFF\xFF\xFF"),
             }));
    const tooltest::SProcess r = ConvertFile(in, out, "pdfa-2b");
    ASSERT_TRUE(OutputWritten(r)) << r.m_out << r.m_err;
    const std::string catalog = CatalogOf(out);
    const std::vector<std::string> pages = PagesOf(out, catalog);
    ASSERT_EQ(pages.size(), 1u);
    const std::string page = ShowObject(out, pages[0]);
    const std::string x = RefOf(page, "X"), y = RefOf(page, "Y");
    ASSERT_FALSE(x.empty());
    const std::string mask = RefOf(ShowObject(out, y), "SMask");
    ASSERT_FALSE(mask.empty());
    EXPECT_NE(mask, x);
    EXPECT_EQ(StreamData(out, mask), StreamData(out, x));
}

// Long chains and deep nesting reach the copier's bounds through the converter's hooks.
TEST(ConverterObjectHooks, CopierBoundsHold) {
    CTempFolder folder;
    struct SCase {
        const char* name;
        int objects;
        std::string (*body)(int n, int count);
        const char* entry;
    } cases[] = {
        {"action chain", tooltest::kSanitized ? 20000 : 100000,
         [](int n, int count) {
             return "<< /Type /Action /S /Named /N /NextPage" +
                    (n < count ? " /Next " + std::to_string(n + 1 + 4) + " 0 R" : std::string()) + " >>";
         },
         "/OpenAction 5 0 R"},
        {"nested arrays", 2000,
         [](int n, int count) {
             const std::string inner = n < count ? std::to_string(n + 1 + 4) + " 0 R" : "1";
             return std::string(30, '[') + inner + std::string(30, ']');
         },
         "/Deep 5 0 R"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> bodies = {
            std::string("<< /Type /Catalog /Pages 2 0 R ") + (std::string(c.entry).rfind("/AA", 0) == 0 ? "" : c.entry) +
                " >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            std::string("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R ") +
                (std::string(c.entry).rfind("/AA", 0) == 0 ? c.entry : "") + " >>",
            StreamBody("", "0 0 m 10 10 l S"),
        };
        for (int i = 1; i <= c.objects; ++i)
            bodies.push_back(c.body(i, c.objects));
        const std::string in = folder.Path("in.pdf"), out = folder.Path("out.pdf");
        Save(in, WritePdf(bodies));
        const tooltest::SProcess r = ConvertFile(in, out, "pdfa-2b");
        ASSERT_EQ(r.m_nSignal, 0) << r.m_err.substr(0, 2000);
        ASSERT_TRUE(OutputWritten(r)) << r.m_out.substr(0, 2000) << r.m_err.substr(0, 2000);
        EXPECT_EQ(tooltest::RunProcess({"/usr/bin/qpdf", "--check", out}).m_nExit, 0);
        // Every object of the chain is in the output.
        testregex::Groups g;
        ASSERT_TRUE(testregex::Search(ShowObject(out, "trailer"), "/Size (\\d+)", &g));
        EXPECT_GT(std::stoi(g[1]), c.objects);
    }
}

} // namespace objhooks

namespace objhooks {

std::vector<std::string> FilesOf(const std::string& folder) {
    std::vector<std::string> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); it != fs::recursive_directory_iterator(); ++it)
        if (it->is_regular_file() && it->path().extension() == ".pdf")
            files.push_back(it->path().string());
    std::sort(files.begin(), files.end());
    return files;
}

std::string PageCount(const std::string& file) {
    return tooltest::RunProcess({"/usr/bin/qpdf", "--show-npages", file}).m_out;
}

// The text of the pages without white space (the converter may rewrite how text is laid out),
// the Latin ligatures U+FB00 to U+FB04 as their letters (a new ToUnicode may give a ligature
// glyph its own character where the input's text came from its glyph name).
std::string PageText(const std::string& file) {
    std::string text = tooltest::RunProcess({"/usr/bin/pdftotext", "-q", file, "-"}).m_out, compact;
    static const char* const kLigatures[] = {"ff", "fi", "fl", "ffi", "ffl"};
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f')
            continue;
        if (i + 2 < text.size() && static_cast<unsigned char>(c) == 0xEF &&
            static_cast<unsigned char>(text[i + 1]) == 0xAC && static_cast<unsigned char>(text[i + 2]) <= 0x84) {
            compact += kLigatures[static_cast<unsigned char>(text[i + 2]) - 0x80];
            i += 2;
            continue;
        }
        compact += c;
    }
    return compact;
}

// Findings of our validator that the object hooks repair: limits of names, numbers and page
// boxes, output-intent profiles and device colour. Findings inside content streams and the
// resources that page conversion copies, and in outlines, belong to other stages.
std::vector<std::string> RepairableFindings(const std::string& file, const std::string& level) {
    static const char* const kCodes[] = {"0x00418311", "0x0041860E", "0x0041831F", "0x00418320", "0x00418316",
                                         "0x00418315", "0x03418518", "0x83410517", "0x03418614"};
    static const char* const kOtherStages[] = {"content of page", "form on page",        "tiling pattern",
                                               "char proc",       "inline image",        "indexed color space",
                                               "separation colorant", "outline item"};
    const std::string check =
        tooltest::RunProcess({tooltest::ToolPath("pdfcheck"), file, "--level", level, "--details"}).m_out;
    std::vector<std::string> findings;
    for (const testregex::Groups& g : testregex::All(check, "(0x[0-9A-F]{8}) \\S+ \\S+ \\S+ \"([^\"]*)\"")) {
        bool bRepairable = false;
        for (const char* szCode : kCodes)
            bRepairable = bRepairable || g[1] == szCode;
        for (const char* szContext : kOtherStages)
            bRepairable = bRepairable && g[2].rfind(szContext, 0) != 0;
        if (bRepairable)
            findings.push_back(g[0]);
    }
    return findings;
}

// The sample files and the veraPDF failures of the limit, name, output-intent and device-colour
// clauses convert into files that qpdf reads cleanly, with the pages and their text; the
// validator no longer finds what the hooks repair.
TEST(ConverterObjectHooks, CorpusSweep) {
    struct SJob {
        std::string file;
        std::string level;
        bool failFile;
    };
    std::vector<SJob> jobs;
    const std::string corpus = std::string(PDFA_SHARED_DIR) + "/corpus/";
    for (const std::string& file : FilesOf(corpus + "samples"))
        jobs.push_back({file, "pdfa-2b", false});
    static const char* const kFailFolders[][2] = {
        {"PDF_A-1b/6.1 File structure/6.1.12 Implementation limits", "pdfa-1b"},
        {"PDF_A-2b/6.1 File structure/6.1.13 Implementation limits", "pdfa-2b"},
        {"PDF_A-2b/6.1 File structure/6.1.8 Name objects", "pdfa-2b"},
        {"PDF_A-1b/6.2 Graphics/6.2.2 Output intent", "pdfa-1b"},
        {"PDF_A-2b/6.2 Graphics/6.2.3 Output intent", "pdfa-2b"},
        {"PDF_A-1b/6.2 Graphics/6.2.3.3 Uncalibrated color space", "pdfa-1b"},
        {"PDF_A-2b/6.2 Graphics/6.2.4.3 Uncalibrated -Device colour spaces", "pdfa-2b"},
    };
    for (const auto& folder : kFailFolders)
        for (const std::string& file : FilesOf(corpus + "verapdf/" + folder[0]))
            if (file.find("-fail-") != std::string::npos)
                jobs.push_back({file, folder[1], true});
    ASSERT_GE(jobs.size(), 50u); // the folders are there
    // A sample in CI, a small one under the sanitizers, every file with the full corpus.
    const size_t nStride = tooltest::CorpusStride(2, 8);
    // The peer programs look at every second file of the sample.
    const size_t nOracleStride = tooltest::kFullCorpus ? 1 : 2;
    std::vector<SJob> sample;
    for (size_t i = 0; i < jobs.size(); i += nStride)
        sample.push_back(jobs[i]);
    CTempFolder folder;
    std::mutex mutex;
    std::vector<std::string> failures;
    tooltest::ForEachParallel(sample.size(), [&](size_t i) {
        const SJob& job = sample[i];
        const std::string out = folder.Path("out" + std::to_string(i) + ".pdf");
        const tooltest::SProcess r = ConvertFile(job.file, out, job.level);
        std::string failure;
        const bool bNoPages = PageCount(job.file).find_first_not_of("0\n") == std::string::npos;
        if (r.m_nSignal != 0 || r.m_bTimedOut) {
            failure = "crashed or hung";
        } else if (!OutputWritten(r)) {
            if (!bNoPages)
                failure = "no output, exit " + std::to_string(r.m_nExit);
        } else {
            if (i % nOracleStride == 0) {
                if (tooltest::RunProcess({"/usr/bin/qpdf", "--check", out}).m_nExit != 0)
                    failure += " qpdf --check;";
                if (PageCount(out) != PageCount(job.file))
                    failure += " page count;";
                if (PageText(out) != PageText(job.file))
                    failure += " text;";
            }
            if (job.failFile)
                for (const std::string& finding : RepairableFindings(out, job.level))
                    failure += " " + finding + ";";
        }
        std::error_code ec;
        fs::remove(out, ec);
        if (!failure.empty()) {
            std::lock_guard<std::mutex> lock(mutex);
            failures.push_back(job.file + " " + job.level + ":" + failure);
        }
    });
    for (const std::string& f : failures)
        ADD_FAILURE() << f;
}

} // namespace objhooks

namespace objhooks {

// The data streams of a file (qpdf's JSON): object number, whether it has a filter, whether it
// is a metadata stream.
struct SStreamInfo {
    std::string m_object;
    bool m_bFiltered;
    bool m_bMetadata;
};
// What the Python script prints, given qpdf's JSON of the file (without stream data).
std::string RunOnQpdfJson(const std::string& file, const std::string& script) {
    const std::string jsonPath = file + ".json";
    Save(jsonPath, tooltest::RunProcess({"/usr/bin/qpdf", "--json=2", "--json-stream-data=none", file}).m_out);
    return tooltest::RunProcess({"/bin/sh", "-c", "/usr/bin/python3 -c \"$0\" < \"$1\"", script, jsonPath}).m_out;
}

std::vector<SStreamInfo> StreamsOf(const std::string& file) {
    const std::string script =
        "import json,sys\n"
        "j=json.load(sys.stdin)\n"
        "for k,v in j['qpdf'][1].items():\n"
        "    if 'stream' in v:\n"
        "        d=v['stream']['dict']\n"
        "        print(k.replace(' ','_'), int('/Filter' in d), int(d.get('/Type')=='/Metadata'))\n";
    const std::string out = RunOnQpdfJson(file, script);
    std::vector<SStreamInfo> streams;
    std::istringstream in(out);
    std::string object;
    int nFiltered = 0, nMetadata = 0;
    while (in >> object >> nFiltered >> nMetadata)
        streams.push_back({object, nFiltered != 0, nMetadata != 0});
    return streams;
}

// Where a file keeps its non-stream objects (qpdf's cross-reference listing and JSON): in object
// streams, and on their own, the latter listed as their object number; the integers that
// stand for a stream's /Length are counted apart.
struct SPlacement {
    int m_nPacked = 0;
    int m_nLengths = 0;
    std::vector<std::string> m_plain;
};
SPlacement PlacementOf(const std::string& file) {
    const std::string script =
        "import json,sys\n"
        "j=json.load(open(sys.argv[1]))['qpdf'][1]\n"
        "lengths=set()\n"
        "for v in j.values():\n"
        "    if 'stream' in v:\n"
        "        l=v['stream']['dict'].get('/Length')\n"
        "        if isinstance(l,str): lengths.add(l)\n"
        "for line in sys.stdin:\n"
        "    num,rest=line.split(':',1)\n"
        "    key=num.replace('/',' ')+' R'\n"
        "    if 'uncompressed' not in rest: print('packed'); continue\n"
        "    if 'stream' in j.get('obj:'+key,{}): continue\n"
        "    print('length' if key in lengths else 'plain '+num)\n";
    const std::string jsonPath = file + ".placement.json";
    Save(jsonPath, tooltest::RunProcess({"/usr/bin/qpdf", "--json=2", "--json-stream-data=none", file}).m_out);
    const std::string out = tooltest::RunProcess({"/bin/sh", "-c",
                                                  "/usr/bin/qpdf --show-xref \"$2\" | /usr/bin/python3 -c \"$0\" \"$1\"",
                                                  script, jsonPath, file})
                                .m_out;
    SPlacement placement;
    std::istringstream in(out);
    std::string word;
    while (in >> word) {
        if (word == "packed")
            ++placement.m_nPacked;
        else if (word == "length")
            ++placement.m_nLengths;
        else if (word == "plain" && in >> word)
            placement.m_plain.push_back(word);
    }
    return placement;
}

} // namespace objhooks

// An input whose streams the producer stored without a filter and whose objects all stand on
// their own: the output compresses the streams, except the metadata stream, which stays
// unfiltered; at 2b every other object but the stream lengths written after their streams goes
// into an object stream (1b has none); the output is hardly larger than that of the same file
// stored compressed (at most 1.05 times), and both our analysis and qpdf read it cleanly.
TEST(ConverterObjectHooks, UnfilteredStreamsAreCompressed) {
    using namespace objhooks;
    CTempFolder folder;
    const std::string compressed =
        std::string(PDFA_SHARED_DIR) + "/corpus/samples/006-pdflatex-outline/pdflatex-outline.pdf";
    const std::string in = folder.Path("unfiltered.pdf");
    ASSERT_LE(tooltest::RunProcess({"/usr/bin/qpdf", "--stream-data=uncompress", "--object-streams=disable",
                                    compressed, in}).m_nExit, 3);
    {
        int nUnfiltered = 0;
        for (const SStreamInfo& s : StreamsOf(in))
            nUnfiltered += s.m_bFiltered ? 0 : 1;
        ASSERT_GE(nUnfiltered, 5); // contents, font files, ToUnicode maps, metadata
    }
    for (const char* szLevel : {"pdfa-1b", "pdfa-2b"}) {
        SCOPED_TRACE(szLevel);
        const std::string out = folder.Path(std::string(szLevel) + ".pdf");
        const std::string reference = folder.Path(std::string(szLevel) + "-reference.pdf");
        ASSERT_TRUE(OutputWritten(ConvertFile(in, out, szLevel)));
        ASSERT_TRUE(OutputWritten(ConvertFile(compressed, reference, szLevel)));
        EXPECT_EQ(tooltest::RunProcess({"/usr/bin/qpdf", "--check", out}).m_nExit, 0);
        EXPECT_EQ(tooltest::RunProcess({tooltest::ToolPath("pdfcheck"), out, "--level", szLevel}).m_nExit, 0);
        int nMetadata = 0;
        for (const SStreamInfo& s : StreamsOf(out)) {
            EXPECT_EQ(s.m_bFiltered, !s.m_bMetadata) << s.m_object;
            nMetadata += s.m_bMetadata ? 1 : 0;
        }
        EXPECT_GE(nMetadata, 1);
        const SPlacement placement = PlacementOf(out);
        if (std::string(szLevel) == "pdfa-1b") {
            EXPECT_EQ(placement.m_nPacked, 0);
        } else {
            EXPECT_GE(placement.m_nPacked, 40);
            EXPECT_EQ(placement.m_plain, std::vector<std::string>());
        }
        EXPECT_LE(static_cast<double>(fs::file_size(out)), 1.05 * static_cast<double>(fs::file_size(reference)));
    }
}

namespace objhooks {

// A one-page file (200 x HEIGHT) with the page's resources and content; the objects from 5 on.
std::string OnePagePdf(const std::string& resources, const std::string& content, const std::vector<std::string>& objects,
                       int nHeight = 200, const std::string& pageKeys = "") {
    std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                       "<< /Type /Page " + pageKeys + " /Parent 2 0 R /MediaBox [0 0 200 " + std::to_string(nHeight) +
                                           "] /Contents 4 0 R /Resources << " + resources + " >> >>",
                                       StreamBody("", content)};
    bodies.insert(bodies.end(), objects.begin(), objects.end());
    return WritePdf(bodies);
}

// A conversion of the file at the level: the run, our analysis of the output at that level and
// the share of blocks of the first page that poppler (with bMupdf, MuPDF) draws otherwise than
// the input's.
struct SLookedAt {
    tooltest::SProcess m_run;
    tooltest::SProcess m_check;
    double m_dShare = 1;
};

SLookedAt ConvertAndLook(const CTempFolder& folder, const std::string& in, const std::string& out,
                         const std::string& level, bool bMupdf = false) {
    SLookedAt r;
    r.m_run = ConvertFile(in, out, level);
    r.m_check = tooltest::RunProcess({tooltest::ToolPath("pdfcheck"), out, "--level", level, "--details"});
    const auto render = bMupdf ? convtest::RenderRgbMupdf : convtest::RenderRgb;
    const convtest::SRgbPage before = render(in, folder.Path("in"), 1);
    const convtest::SRgbPage after = render(out, folder.Path("out"), 1);
    if (!before.pixels.empty())
        r.m_dShare = convtest::DifferingBlockShare(before, after);
    return r;
}

// A conversion at PDF/A-2b that repaired the input (exit 5) with the event, whose output passes
// our analysis and whose first page poppler (with bMupdf, MuPDF) draws as the input.
void ExpectRepairedAsViewersDraw(const CTempFolder& folder, const std::string& in, const std::string& out,
                                 const char* szEvent, bool bMupdf = false) {
    const SLookedAt r = ConvertAndLook(folder, in, out, "pdfa-2b", bMupdf);
    EXPECT_EQ(r.m_run.m_nExit, 5) << r.m_run.m_out;
    EXPECT_NE(r.m_run.m_out.find(std::string("* Corrupt: ") + szEvent), std::string::npos) << r.m_run.m_out;
    EXPECT_EQ(r.m_check.m_nExit, 0) << r.m_check.m_out;
    EXPECT_EQ(r.m_dShare, 0.0);
}

// An object that a damaged reference names before its own role reaches it (an image's
// DecodeParms naming it as its Columns, a CIDFont's widths naming it as a first CID, a font
// program's length naming it, drawn first) is copied in its role: a pattern's content and a
// graphics state are converted, a soft mask keeps its gray samples, a JavaScript action goes
// (one without Type too), a transparency group's colour space is converted, a font is converted
// (also where another font's conversion reached it). One of no kind by its entries (a font
// descriptor or a graphics state without Type) is copied as it is for that reference, and its
// role copies it again, completed as the descriptor of its font (a descriptor that lost its
// entries, named first as a marked-content property list, got no FontName or Flags of its
// font: ended 6). So is a CIDFont, whose composite font converts it, and the composite font's
// DescendantFonts copies it again; a font descriptor, graphics state, action or group without Type named
// as a font's encoding gives that encoding a copy of its own (the encoding's Type went into the
// object's copy).
// Copied as it was, that copy was the one its role found: DeviceRGB left in the pattern and the
// group, TR in the graphics state, the soft mask made ICC-based, the link kept its script, the
// font its widths, the descriptor lacked its Type, the graphics state kept TR (each ended 6).
TEST(ConverterObjectHooks, ObjectsNamedFirstByADamagedReferenceKeepTheirRole) {
    const std::string image = StreamBody("/Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 "
                                         "/ColorSpace /DeviceGray /DecodeParms << /Columns 6 0 R >>",
                                         "\x80\x80\x80\x80");
    const std::string drawImage = "q 50 0 0 50 10 10 cm /Im Do Q ";
    std::ifstream font("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    const std::string dejaVu((std::istreambuf_iterator<char>(font)), std::istreambuf_iterator<char>());
    // DejaVu Sans: its program, a descriptor naming the program's object, a composite font whose
    // CIDFont has the descriptor 8 0 R and the widths given.
    const std::string program = StreamBody("/Length1 " + std::to_string(dejaVu.size()), dejaVu);
    auto descriptor = [](const char* szProgram) {
        return std::string("<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793 1232] "
                           "/ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 /FontFile2 ") +
               szProgram + " >>";
    };
    // A form with Helvetica (6, 7) that the page draws after its text, and the descriptor (8) and
    // program (9) of the page's font.
    const std::vector<std::string> formDrawnLater = {
        StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Resources << /Font << /H 7 0 R >> >>",
                   "BT /H 12 Tf 10 50 Td (Hi) Tj ET"),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>", descriptor("9 0 R"),
        program};
    // The same with a form that fills a rectangle too, in the colour it inherits.
    std::vector<std::string> formFillingLater = formDrawnLater;
    formFillingLater[0] =
        StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Resources << /Font << /H 7 0 R >> >>",
                   "BT /H 12 Tf 10 50 Td (Hi) Tj ET 20 80 100 60 re f");
    // A font of the page that names the form (6) by a key of its own.
    const std::string fontNamingForm = "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /FirstChar 65 "
                                       "/LastChar 66 /Widths [684 686] /FontDescriptor 8 0 R /Extra 6 0 R >>";
    // An axial shading in DeviceRGB, from red to blue.
    const std::string axialShading = "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 200 0] /Function << "
                                     "/FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>";
    // DejaVu Sans with the descriptor 7 0 R, whose Encoding names object 6.
    const std::string encodedFont = "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /FirstChar 65 /LastChar 66 "
                                    "/Widths [684 686] /FontDescriptor 7 0 R /Encoding 6 0 R >>";
    auto composite = [](const char* szWidths) {
        return std::string("<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans /Encoding /Identity-H /DescendantFonts "
                           "[<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans /CIDToGIDMap /Identity "
                           "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor "
                           "8 0 R /W ") +
               szWidths + " >>] >>";
    };
    // A gray profile of the entries given (object 6), and a form that fills a square in a space
    // (in the profile's by default) with the colour given.
    auto grayProfile = [](const std::string& entries) {
        return StreamBody("/N 1 " + entries, ProfileData(true, 2.1));
    };
    auto formInGrayProfile = [](const std::string& colour, const std::string& space = "[/ICCBased 6 0 R]") {
        return StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Resources << /ColorSpace << /C " + space +
                              " >> >>",
                          "/C cs " + colour + " sc " + (colour == "0.3" ? "10 10" : "100 100") + " 80 80 re f");
    };
    const std::string redTint = "<< /FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [1 0 0] /N 1 >>";
    // A stamp whose appearance is object 6, and a free-form shading of one triangle with a BBox
    // (with the entries given before its own).
    const std::string stampShowing6 =
        "<< /Type /Annot /Subtype /Stamp /Rect [10 10 60 60] /F 4 /AP << /N 6 0 R >> >>";
    auto shadingWithBBox = [](const std::string& entries) {
        return StreamBody(entries + " /ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 8 "
                                    "/BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 200 0 200 0 1] /BBox [0 0 100 100]",
                          std::string("\x00\x00\x00\x00\x00\xFF\x00\x00\x00\xFF\x00\xFF", 12));
    };
    const struct {
        const char* szName;
        std::string resources;
        std::string content;
        std::vector<std::string> objects; // from object 6 on
        std::string pageKeys;
        std::string first; // object 5, drawn first (the image when empty)
        bool bMupdf = false; // drawn as MuPDF draws the input (poppler reads it otherwise)
    } cases[] = {
        // (A font that lost its Type and Subtype, named first as the image's column count: its
        // copy as it was, without either, was the one the font's role found: ended 6.)
        {"font without Type and Subtype", "/XObject << /Im 5 0 R >> /Font << /F 6 0 R >>",
         drawImage + "BT /F 24 Tf 10 150 Td (AB) Tj ET", {"<< /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"}},
        {"tiling pattern", "/XObject << /Im 5 0 R >> /Pattern << /P 6 0 R >>",
         drawImage + "/Pattern cs /P scn 80 80 100 100 re f",
         {StreamBody("/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /XStep 20 /YStep 20 /BBox [0 0 20 20] "
                     "/Resources << >>",
                     "1 0 0 rg 0 0 10 10 re f")}},
        {"graphics state", "/XObject << /Im 5 0 R >> /ExtGState << /G 6 0 R >>",
         drawImage + "/G gs 0.5 g 80 80 100 100 re f", {"<< /Type /ExtGState /TR /Identity /CA 0.5 >>"}},
        {"graphics state without Type", "/XObject << /Im 5 0 R >> /ExtGState << /G 6 0 R >>",
         drawImage + "/G gs 0.5 g 80 80 100 100 re f", {"<< /TR /Identity /CA 0.5 >>"}},
        {"soft mask", "/XObject << /Im 5 0 R /Im2 7 0 R >>", drawImage + "q 100 0 0 100 80 80 cm /Im2 Do Q",
         {StreamBody("/Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray",
                     std::string("\x00\xFF\xFF\x00", 4)),
          StreamBody("/Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray "
                     "/SMask 6 0 R",
                     "\x20\x20\x20\x20")}},
        {"transparency group", "/XObject << /Im 5 0 R /Fm 7 0 R >>", drawImage + "/Fm Do",
         {"<< /Type /Group /S /Transparency /CS /DeviceRGB >>",
          StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group 6 0 R", "0.5 g 80 80 100 100 re f")}},
        {"action", "/XObject << /Im 5 0 R >>", drawImage,
         {"<< /Type /Action /S /JavaScript /JS (app.alert(1)) >>"},
         "/Annots [<< /Type /Annot /Subtype /Link /Rect [0 0 50 50] /Border [0 0 0] /A 6 0 R >>]"},
        {"font descriptor without Type named as a program length", "/Font << /F1 5 0 R /F2 6 0 R >>",
         "BT /F1 20 Tf 10 150 Td (AB) Tj ET BT /F2 20 Tf 10 100 Td (AB) Tj ET",
         {"<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /FirstChar 65 /LastChar 66 /Widths [684 686] "
          "/FontDescriptor 9 0 R >>",
          descriptor("8 0 R"),
          StreamBody("/Length1 9 0 R", dejaVu),
          "<< /FontName /DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793 1232] /ItalicAngle 0 "
          "/Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 /FontFile2 10 0 R >>",
          program},
         "",
         "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /FirstChar 65 /LastChar 66 /Widths [684 686] "
         "/FontDescriptor 7 0 R >>"},
        {"action without Type", "/XObject << /Im 5 0 R >>", drawImage, {"<< /S /JavaScript /JS (app.alert(1)) >>"},
         "/Annots [<< /Type /Annot /Subtype /Link /Rect [0 0 50 50] /Border [0 0 0] /A 6 0 R >>]"},
        {"soft mask named among the widths of an embedded CIDFont", "/Font << /F 5 0 R >> /XObject << /Im2 7 0 R >>",
         "BT /F 20 Tf 10 150 Td <00240025> Tj ET q 100 0 0 100 80 80 cm /Im2 Do Q",
         {StreamBody("/Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray",
                     std::string("\x00\xFF\xFF\x00", 4)),
          StreamBody("/Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray "
                     "/SMask 6 0 R",
                     "\x20\x20\x20\x20"),
          descriptor("9 0 R"),
          program},
         "",
         composite("[6 0 R [500]]")},
        {"form drawn later named among the widths of an embedded CIDFont", "/Font << /F 5 0 R >> /XObject << /Fm 6 0 R >>",
         "BT /F 20 Tf 10 150 Td <00240025> Tj ET /Fm Do",
         formDrawnLater,
         "",
         composite("[36 6 0 R [500]]")},
        // (A colour space array: copied as a width range, its dictionary left out as no number.)
        {"colour space painted later named among the widths of an embedded CIDFont",
         "/Font << /F 5 0 R >> /ColorSpace << /C 6 0 R >>",
         "BT /F 20 Tf 10 150 Td <00240025> Tj ET /C cs 1 0 0 sc 80 80 100 100 re f",
         {"[/CalRGB << /WhitePoint [0.9505 1 1.089] >>]", "null", descriptor("9 0 R"), program},
         "",
         composite("[36 6 0 R [500]]")},
        {"form drawn later named by a key of a font's own", "/Font << /F 5 0 R >> /XObject << /Fm 6 0 R >>",
         "BT /F 20 Tf 10 150 Td (AB) Tj ET /Fm Do",
         formDrawnLater,
         "",
         fontNamingForm},
        // (The form is painted by no content where the font names it: converted there in the
        // state of the page's content, it inherited the red the page had set for its text, and
        // stated no colour where the page paints it in the initial one: ended 6, "A
        // device-specific color space (DeviceGray) without an appropriate output intent is
        // used.". The other way round, it stated black where the page paints it in red.)
        {"form drawn later in the initial colour named by a key of a font shown in red",
         "/Font << /F 5 0 R >> /XObject << /Fm 6 0 R >>", "q 1 0 0 rg BT /F 20 Tf 10 150 Td (AB) Tj ET Q /Fm Do",
         formFillingLater, "", fontNamingForm},
        {"form drawn later in red named by a key of a font shown in the initial colour",
         "/Font << /F 5 0 R >> /XObject << /Fm 6 0 R >>", "BT /F 20 Tf 10 150 Td (AB) Tj ET 1 0 0 rg /Fm Do",
         formFillingLater, "", fontNamingForm},
        {"font descriptor without Type named as another font's encoding", "/Font << /F1 5 0 R /F2 6 0 R >>",
         "BT /F1 20 Tf 10 150 Td (AB) Tj ET BT /F2 20 Tf 10 100 Td (AB) Tj ET",
         {"<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /FirstChar 65 /LastChar 66 /Widths [684 686] "
          "/FontDescriptor 7 0 R >>",
          "<< /FontName /DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793 1232] /ItalicAngle 0 "
          "/Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 /FontFile2 8 0 R >>",
          program, descriptor("8 0 R")},
         "",
         "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /FirstChar 65 /LastChar 66 /Widths [684 686] "
         "/FontDescriptor 9 0 R /Encoding 7 0 R >>"},
        {"graphics state without Type named as a font's encoding", "/Font << /F 5 0 R >> /ExtGState << /G 6 0 R >>",
         "BT /F 20 Tf 10 150 Td (AB) Tj ET /G gs 0.5 g 80 80 100 100 re f",
         {"<< /CA 0.5 /ca 0.5 >>", descriptor("8 0 R"), program},
         "",
         encodedFont},
        {"action without Type named as a font's encoding", "/Font << /F 5 0 R >>", "BT /F 20 Tf 10 150 Td (AB) Tj ET",
         {"<< /S /URI /URI (http://example.org/) >>", descriptor("8 0 R"), program},
         "/Annots [<< /Type /Annot /Subtype /Link /Rect [0 0 50 50] /Border [0 0 0] /A 6 0 R >>]",
         encodedFont},
        {"transparency group without Type named as a font's encoding", "/Font << /F 5 0 R >> /XObject << /Fm 9 0 R >>",
         "BT /F 20 Tf 10 150 Td (AB) Tj ET /Fm Do",
         {"<< /S /Transparency /CS /DeviceRGB >>", descriptor("8 0 R"), program,
          StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group 6 0 R", "0.5 g 80 80 100 100 re f")},
         "",
         encodedFont},
        // (A form that paints in a profile's space, named by the profile: as its Alternate's
        // element, as a key of its own, inside an Alternate of a device family, as the tint
        // transform of a Separation Alternate. The form's copy made from inside the profile's
        // copy lost its colours, "/C cs scn", and so did the form drawn first: ended 6, "The
        // operator has an invalid number of operands.")
        {"form drawn later named by the Alternate of a profile it paints in", "/XObject << /Fa 5 0 R /Fb 7 0 R >>",
         "/Fa Do /Fb Do", {grayProfile("/Alternate [7 0 R]"), formInGrayProfile("0.6")}, "", formInGrayProfile("0.3")},
        {"form drawn later named by a key of a profile it paints in", "/XObject << /Fa 5 0 R /Fb 7 0 R >>",
         "/Fa Do /Fb Do", {grayProfile("/Extra 7 0 R"), formInGrayProfile("0.6")}, "", formInGrayProfile("0.3")},
        {"form drawn later named in a device Alternate of a profile it paints in", "/XObject << /Fa 5 0 R /Fb 7 0 R >>",
         "/Fa Do /Fb Do", {grayProfile("/Alternate [/DeviceGray 7 0 R]"), formInGrayProfile("0.6")}, "",
         formInGrayProfile("0.3")},
        {"form drawn later named as the tint transform of a profile's Alternate", "/XObject << /Fa 5 0 R /Fb 7 0 R >>",
         "/Fa Do /Fb Do", {grayProfile("/Alternate [/Separation /S /DeviceGray 7 0 R]"), formInGrayProfile("0.6")}, "",
         formInGrayProfile("0.3")},
        // (A form named as the profile itself is one the profile's role reads: a profile that cannot
        // be read, for which the device profile of its N stands in. Left out of the space, it left
        // the space without a profile: ended 6.)
        {"form of an N named as the profile of a space a form paints in", "/XObject << /Fa 5 0 R >>", "/Fa Do",
         {StreamBody("/Type /XObject /Subtype /Form /N 3 /BBox [0 0 200 200] /Resources << >>", "0 0 1 rg 0 0 9 9 re f")},
         "", formInGrayProfile("1 0 0")},
        // (So with a space that names such a form as its colour table or its attributes: a table is
        // read as the form's data, attributes of another kind are none, as MuPDF reads them. Copied
        // as the attributes, the form kept its DeviceRGB: ended 6.)
        {"form drawn later named as the table of an Indexed space it paints in", "/XObject << /Fa 5 0 R /Fb 7 0 R >>",
         "/Fa Do /Fb Do", {"[/Indexed /DeviceRGB 1 7 0 R]", formInGrayProfile("0.6", "6 0 R")}, "",
         formInGrayProfile("0.3", "6 0 R")},
        {"form drawn later named as the attributes of a DeviceN space it paints in", "/XObject << /Fa 5 0 R /Fb 7 0 R >>",
         "/Fa Do /Fb Do",
         {"[/DeviceN [/S] /DeviceRGB " + redTint + " 7 0 R]",
          StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Resources << /ColorSpace << /C 6 0 R >> >>",
                     "/C cs 0.6 sc 100 100 80 80 re f 0 0 1 rg 120 20 50 50 re f")},
         "", formInGrayProfile("0.3", "6 0 R"), true},
        // (A colour space copied as it was inside a resource dictionary that a damaged key named
        // first, "/Resourcps": its profile that cannot be read was kept as it was, and that copy
        // was the one the other form's space took: ended 6, "The embedded ICC profile couldn't be
        // read.")
        {"colour space copied first inside resources a damaged key names", "/XObject << /Fa 5 0 R /Fb 6 0 R >>",
         "/Fa Do /Fb Do",
         {StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Resources 7 0 R", "/C cs 0 0 1 sc 10 10 80 80 re f"),
          "<< /ColorSpace << /C 8 0 R >> >>", "[/ICCBased 9 0 R]",
          StreamBody("/N 3 /Alternate /DeviceRGB", "no profile here")},
         "", StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Resourcps 7 0 R", "0.5 g 100 100 50 50 re f")},
        // A graphics state naming an object of a kind of its own without Type (a pattern or
        // shading by the entry of its type, an annotation or form by its Subtype) applies the
        // parameters it holds; the object keeps its own copy (as a graphics state's, it lost
        // its Shading, its appearances, or was no form).
        {"shading pattern without Type named as a graphics state", "/ExtGState << /G 5 0 R >> /Pattern << /P 5 0 R >>",
         "/G gs /Pattern cs /P scn 10 10 100 100 re f", {axialShading}, "", "<< /PatternType 2 /Shading 6 0 R >>"},
        {"tiling pattern without Type named as a graphics state", "/ExtGState << /G 5 0 R >> /Pattern << /P 5 0 R >>",
         "/G gs /Pattern cs /P scn 10 10 100 100 re f", {}, "",
         StreamBody("/PatternType 1 /PaintType 1 /TilingType 1 /XStep 20 /YStep 20 /BBox [0 0 20 20] /Resources << >>",
                    "1 0 0 rg 0 0 10 10 re f")},
        {"shading without Type named as a graphics state", "/ExtGState << /G 5 0 R >> /Shading << /S 5 0 R >>",
         "/G gs q 10 10 100 100 re W n /S sh Q", {}, "", axialShading},
        {"annotation without Type named as a graphics state", "/ExtGState << /G 5 0 R >>", "/G gs 0.5 g 10 10 50 50 re f",
         {StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 50 50]", "1 0 0 RG 2 w 1 1 48 48 re S")},
         "/Annots [5 0 R]", "<< /Subtype /Square /Rect [10 10 60 60] /C [1 0 0] /AP << /N 6 0 R >> >>"},
        {"form without Type named as a graphics state", "/ExtGState << /G 5 0 R >> /XObject << /X 5 0 R >>", "/G gs /X Do",
         {}, "", StreamBody("/Subtype /Form /BBox [0 0 200 200] /Resources << >>", "1 0 0 rg 20 20 50 50 re f")},
        // (The font of the first is selected but shows nothing, a form drawn after it; that of
        // the second draws its text with the program its descriptor kept.)
        {"font descriptor that lost its entries named first as a property list",
         "/Properties << /MC0 6 0 R >> /Font << /F 5 0 R >> /XObject << /Fm 7 0 R >>",
         "/Artifact /MC0 BDC EMC q /F 1 Tf /Fm Do Q",
         {"<< /Metadata 8 0 R >>",
          StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Resources << >>", "0.5 g 20 20 50 50 re f"),
          StreamBody("/Type /Metadata /Subtype /XML", "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>")},
         "",
         "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+SomeSans /FirstChar 65 /LastChar 66 /Widths [500 500] "
         "/FontDescriptor 6 0 R >>"},
        {"font descriptor that kept only its program named first as a property list",
         "/Properties << /MC0 6 0 R >> /Font << /F 5 0 R >>", "/Artifact /MC0 BDC EMC BT /F 20 Tf 10 150 Td (AB) Tj ET",
         {"<< /FontFile2 7 0 R >>", program},
         "",
         "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /FirstChar 65 /LastChar 66 /Widths [684 686] "
         "/FontDescriptor 6 0 R >>"},
        // (Copied as the property list first, as a font of its own, the CIDFont was the copy
        // the composite font took, written before the font's repair gave the program its
        // widths: ended 6, "The width for character 36 in font 'DejaVuSans' does not match.")
        {"CIDFont whose widths are not its program's named first as a property list",
         "/Properties << /MC0 6 0 R >> /Font << /F 5 0 R >>",
         "/OC /MC0 BDC BT /F 20 Tf 10 150 Td <00240025> Tj ET EMC",
         {"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans /CIDToGIDMap /Identity /CIDSystemInfo << "
          "/Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 7 0 R /W [36 [500 500]] >>",
          descriptor("8 0 R"), program},
         "",
         "<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans /Encoding /Identity-H /DescendantFonts [6 0 R] >>"},
        // An appearance whose object another role copies gets a copy of its own, converted as
        // a form: the form that an object whose value is a reference to it names as the
        // annotation's popup, a shading the page paints (without a form's Subtype) and a
        // thumbnail the page names after its annotations (with a form's Subtype). So does a
        // shading with a form's Subtype that the page draws as a form first. (The popup's copy
        // made the form a stamp annotation without resources, which the appearance took: ended
        // 6, "The value of the key Subtype is Stamp but must be Form."; the appearance took the
        // shading's copy, its data as content; the thumbnail, and the shading painted after the
        // form, took the form's copy.)
        {"form named as an appearance and through a reference to it as the popup", "", "",
         {"7 0 R",
          StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << /XObject << /F 8 0 R >> >>",
                     "q /F Do Q"),
          StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 100 100]", "1 0 0 rg 0 0 100 100 re f")},
         "/Annots [5 0 R]",
         "<< /Type /Annot /Subtype /Stamp /Rect [20 20 120 120] /F 4 /AP << /N 7 0 R >> /Popup 6 0 R >>"},
        {"shading the page paints named as an appearance", "/Shading << /S 6 0 R >>",
         "q 100 100 50 50 re W n /S sh Q", {shadingWithBBox("")}, "/Annots [5 0 R]", stampShowing6},
        {"shading with a form's Subtype drawn as a form first", "/XObject << /X 5 0 R >> /Shading << /S 5 0 R >>",
         "/X Do q 100 100 50 50 re W n /S sh Q", {}, "", shadingWithBBox("/Type /XObject /Subtype /Form")},
        {"thumbnail with a form's Subtype named as an appearance", "", "",
         {StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Width 2 /Height 2 /BitsPerComponent 8 "
                     "/ColorSpace /DeviceGray",
                     std::string("\x00\xFF\xFF\x00", 4))},
         "/Annots [5 0 R] /Thumb 6 0 R", stampShowing6},
        {"font named as the program length of another font, whose conversion reached it",
         "/Font << /F1 5 0 R /F2 6 0 R >>", "BT /F1 20 Tf 10 150 Td (AB) Tj ET BT /F2 20 Tf 10 100 Td (AB) Tj ET",
         {"<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /FirstChar 65 /LastChar 66 /Widths [500 500] "
          "/FontDescriptor 9 0 R >>",
          descriptor("8 0 R"),
          StreamBody("/Length1 6 0 R", dejaVu),
          descriptor("10 0 R"),
          program},
         "",
         "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /FirstChar 65 /LastChar 66 /Widths [684 686] "
         "/FontDescriptor 7 0 R >>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szName);
        if (!c.first.empty() && dejaVu.empty())
            continue; // (the font is not installed)
        CTempFolder folder;
        const std::string in = folder.Path("in.pdf"), out = folder.Path("out.pdf");
        std::vector<std::string> objects = {c.first.empty() ? image : c.first};
        objects.insert(objects.end(), c.objects.begin(), c.objects.end());
        Save(in, OnePagePdf(c.resources, c.content, objects, 200, c.pageKeys));
        const SLookedAt r = ConvertAndLook(folder, in, out, "pdfa-2b", c.bMupdf);
        EXPECT_TRUE(r.m_run.m_nExit == 0 || r.m_run.m_nExit == 5) << r.m_run.m_out;
        EXPECT_EQ(r.m_check.m_nExit, 0) << r.m_check.m_out;
        EXPECT_LT(r.m_dShare, 0.01);
    }
}

// An image removed after its copy was made (an unknown colour space name), whose own key
// names a form that draws it: the form's copy, made while the image's was being filled, took
// that copy, and named an empty stream once the image was removed (ended 6: "The key Subtype is
// required but missing."). The removed copy is the null object, so the form names none. So with
// a soft mask whose Width names a form that draws a second image of that mask (pdf.js pr12564
// damaged): an image whose mask has no size is drawn by no viewer, and neither image is copied.
TEST(ConverterObjectHooks, ImageRemovedAfterAFormTookItsCopy) {
    const std::string gray = "/Type /XObject /Subtype /Image /BitsPerComponent 8 /ColorSpace /DeviceGray";
    const std::string drawBoth = "q 50 0 0 50 10 10 cm /A Do Q q 50 0 0 50 100 100 cm /B Do Q";
    auto formDrawing = [](const char* szImage) {
        return StreamBody(std::string("/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /I ") +
                              szImage + " >> >>",
                          "/I Do");
    };
    const struct {
        const char* szName;
        const char* szResources;
        std::string content;
        std::vector<std::string> objects; // from object 5 on
    } cases[] = {
        {"image in an unknown colour space naming a form that draws it", "/XObject << /A 5 0 R /B 6 0 R >>",
         drawBoth,
         {StreamBody("/Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /Foo "
                     "/Extra 6 0 R",
                     "\x80\x80\x80\x80"),
          formDrawing("5 0 R")}},
        {"soft mask whose Width names a form drawing another image of that mask", "/XObject << /A 5 0 R /B 6 0 R >>",
         drawBoth,
         {StreamBody(gray + " /Width 2 /Height 2 /SMask 7 0 R", "\x80\x80\x80\x80"),
          StreamBody(gray + " /Width 2 /Height 2 /SMask 7 0 R", "\x40\x40\x40\x40"),
          StreamBody(gray + " /Width 8 0 R /Height 2", "\xFF\x00\xFF\x00"), formDrawing("6 0 R")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szName);
        CTempFolder folder;
        const std::string in = folder.Path("in.pdf"), out = folder.Path("out.pdf");
        Save(in, OnePagePdf(c.szResources, c.content, c.objects));
        const tooltest::SProcess r = ConvertFile(in, out, "pdfa-2b");
        EXPECT_EQ(r.m_nExit, 5) << r.m_out;
        EXPECT_NE(r.m_out.find("* Corrupt: Remove corrupt image that cannot be repaired."), std::string::npos) << r.m_out;
        const tooltest::SProcess check =
            tooltest::RunProcess({tooltest::ToolPath("pdfcheck"), out, "--level", "pdfa-2b", "--details"});
        EXPECT_EQ(check.m_nExit, 0) << check.m_out;
    }
}

// A profile whose stream's N is none viewers read for it (lost, of another kind, a count of no
// device family, or a reference to an annotation whose appearance paints in that space) gives no
// space poppler, Ghostscript and pdf.js paint in (MuPDF alone takes the profile's count): a fill
// or stroke in it keeps the colour before, an image in it and a default space of it go, each
// reported, and poppler draws the output as the input. Before, the copy took the profile's count
// (the space painted red where they paint black), and the N naming the annotation ended 6 (its
// appearance was converted from inside the profile's copy and lost its colour space). A real N
// of the profile's count is read by all but poppler: the profile stays, with N an integer.
TEST(ConverterObjectHooks, ProfileOfADamagedNPaintsAsViewersDo) {
    std::ifstream file("/usr/share/color/icc/ghostscript/srgb.icc", std::ios::binary);
    const std::string profile((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (profile.empty())
        GTEST_SKIP() << "no sRGB profile";
    const std::string annotation = "<< /Type /Annot /Subtype /Square /Rect [120 120 180 180] /F 4 /AP << /N 7 0 R >> >>";
    const std::string appearance = StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 60 60] /Resources << "
                                              "/ColorSpace << /C [/ICCBased 5 0 R] >> >>",
                                              "/C CS 0 SC 4 w 2 2 56 56 re S");
    std::string samples;
    for (int i = 0; i < 16; ++i)
        samples += i % 2 == 0 ? std::string("\xff\x00\x00", 3) : std::string("\x00\x00\xff", 3);
    const std::string image =
        StreamBody("/Type /XObject /Subtype /Image /Width 4 /Height 4 /BitsPerComponent 8 /ColorSpace [/ICCBased 5 0 R]",
                   samples);
    const std::string maskGroup = StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /S "
                                             "/Transparency /CS [/ICCBased 5 0 R] >>",
                                             "0.5 g 0 0 100 200 re f");
    const std::string fill = "0 0 1 rg 0 0 200 200 re f /C cs 1 0 0 sc 20 20 80 80 re f",
                      stroke = "/C CS 1 0 0 SC 8 w 20 20 100 100 re S", draw = "q 80 0 0 80 10 10 cm /Im Do Q",
                      device = "1 0 0 rg 20 20 80 80 re f", masked = "/M gs 1 0 0 rg 20 20 160 160 re f";
    const struct {
        const char* szN;
        const std::string& content;
        const char* szDefault = nullptr; // the space as the page's default space of this name
        const char* szResources = "";    // more of the page's resources
    } cases[] = {
        {"", fill},          {"/N /Three", fill}, {"/N 2", fill},   {"/N 3.5", fill},
        {"/N 6 0 R", fill},  {"", stroke},        {"/N 5", stroke}, {"", draw},
        {"/N 2", draw},      {"/N 6 0 R", draw},  {"", device, "DefaultRGB"},
        // (As a luminosity mask's group space: masked over white, as poppler masks.)
        {"", masked, nullptr, "/ExtGState << /M << /SMask << /S /Luminosity /G 9 0 R >> >> >>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.szN) + " | " + c.content);
        CTempFolder folder;
        const std::string in = folder.Path("in.pdf"), out = folder.Path("out.pdf");
        const std::string space = c.szDefault != nullptr ? std::string("/") + c.szDefault : "/C";
        Save(in, OnePagePdf("/ColorSpace << " + space + " [/ICCBased 5 0 R] >> /XObject << /Im 8 0 R >> " +
                                c.szResources,
                            c.content,
                            {StreamBody(std::string(c.szN) + " /Alternate /DeviceRGB", profile), annotation, appearance,
                             image, maskGroup},
                            200, "/Annots [6 0 R]"));
        ExpectRepairedAsViewersDraw(folder, in, out, "The color space is invalid.");
    }
    // N 3.0: the profile is kept, its N written as the integer the analysis asks for.
    CTempFolder folder;
    const std::string in = folder.Path("in.pdf"), out = folder.Path("out.pdf");
    Save(in, OnePagePdf("/ColorSpace << /C [/ICCBased 5 0 R] >>", fill,
                        {StreamBody("/N 3.0 /Alternate /DeviceRGB", profile)}));
    const tooltest::SProcess r = ConvertFile(in, out, "pdfa-2b");
    EXPECT_EQ(r.m_nExit, 5) << r.m_out;
    EXPECT_NE(r.m_out.find("* Corrupt: The value of the key N is 0 but must be 3."), std::string::npos) << r.m_out;
    EXPECT_EQ(tooltest::RunProcess({tooltest::ToolPath("pdfcheck"), out, "--level", "pdfa-2b"}).m_nExit, 0);
    const std::string page = ShowObject(out, PagesOf(out, CatalogOf(out)).at(0));
    testregex::Groups g;
    ASSERT_TRUE(testregex::Search(page, "/ICCBased (\\d+) 0 R", &g)) << page;
    EXPECT_NE(ShowObject(out, g[1]).find("/N 3"), std::string::npos) << ShowObject(out, g[1]);
}

// A graphics state that names the document's catalog or its page whose Type a damage changed
// too ("/Type/Catalo$": the graphics state's reference lost a digit and named object 1) applies
// the parameters that object holds, as any object of a kind of its own does: the catalog and
// the page keep their own copies. Before, the graphics state was the catalog's copy, whose Type
// the catalog's role repaired (ended 6: "The value of the key Type is Catalog but must be
// ExtGState."). So in a file whose table is rebuilt (an offset with a damaged byte), where the
// catalog the trailer names is an object apart from the one the graphics state's reference
// reaches: the catalog was not known by that reference (ended 6 alike).
TEST(ConverterObjectHooks, GraphicsStateThatIsTheCatalogOrAPageOfADamagedType) {
    const struct {
        const char* m_szNamed;
        bool m_bDamagedTable;
    } cases[] = {{"1 0 R", false}, {"3 0 R", false}, {"1 0 R", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.m_szNamed) + (c.m_bDamagedTable ? " in a rebuilt table" : ""));
        CTempFolder folder;
        const std::string in = folder.Path("in.pdf"), out = folder.Path("out.pdf");
        std::string pdf = WritePdf({
            "<< /Type /Catalo$ /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            std::string("<< /Type /Pag$ /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << "
                        "/ExtGState << /G1 ") +
                c.m_szNamed + " >> >> >>",
            StreamBody("", "/G1 gs 1 0 0 rg 20 20 100 100 re f"),
        });
        // (The entry of object 4 starts with a byte that is no digit.)
        if (c.m_bDamagedTable)
            pdf[pdf.find("0000000000 65535 f \n") + 20 * 4] = '\xbe';
        Save(in, pdf);
        const SLookedAt r = ConvertAndLook(folder, in, out, "pdfa-2b");
        EXPECT_EQ(r.m_run.m_nExit, 5) << r.m_run.m_out;
        EXPECT_NE(r.m_run.m_out.find("but must be ExtGState."), std::string::npos) << r.m_run.m_out;
        EXPECT_EQ(r.m_check.m_nExit, 0) << r.m_check.m_out;
        EXPECT_EQ(r.m_dShare, 0.0);
    }
}

// A pattern name that names none after a pattern was set (a damaged byte in it, outside ASCII)
// keeps that pattern, as viewers draw it: the copy writes nothing for it. It wrote the unknown
// name, which the analysis of the output found unknown too (ended 6). (The event is matched
// without the name, whose byte the log shows by its locale.)
TEST(ConverterObjectHooks, UnknownPatternNameAfterAPatternWritesNothing) {
    CTempFolder folder;
    const std::string in = folder.Path("in.pdf"), out = folder.Path("out.pdf");
    Save(in, OnePagePdf("/Pattern << /P 5 0 R >>", "/Pattern cs /P scn 20 20 80 80 re f /a3\xc1p5 scn 110 110 60 60 re f",
                        {StreamBody("/PatternType 1 /PaintType 1 /TilingType 1 /XStep 20 /YStep 20 /BBox [0 0 20 20] "
                                    "/Resources << >>",
                                    "1 0 0 rg 0 0 10 10 re f")}));
    const SLookedAt r = ConvertAndLook(folder, in, out, "pdfa-2b");
    EXPECT_EQ(r.m_run.m_nExit, 5) << r.m_run.m_out;
    EXPECT_NE(r.m_run.m_out.find("of a pattern dictionary resource is unknown."), std::string::npos) << r.m_run.m_out;
    EXPECT_EQ(r.m_check.m_nExit, 0) << r.m_check.m_out;
    EXPECT_EQ(r.m_dShare, 0.0);
}

// A resource category that is no dictionary (a form field's fonts that a damaged reference
// names as the field's own appearance, a number) names no resources a viewer finds: it is left
// out, reported, and the form keeps its own copy. Copied, the form was written as a dictionary
// of fonts, its entries taken for fonts and its content not converted (ended 6: "The key
// Subtype is required but missing.", "A device-specific color space (DeviceRGB) ..."). So is one
// that is an object of a kind of its own (the form's fonts that a damaged "/Font << /F1 7 0 R >>"
// made the font itself): copied, it was the font's copy, whose new descriptor the analysis read
// as a font of the form's resources (ended 6: "The key Subtype is required but missing.").
TEST(ConverterObjectHooks, ResourceCategoriesThatAreNoDictionaryLeftOut) {
    const struct {
        const char* szName;
        const char* szFormKeys; // of the AcroForm dictionary
        const char* szFieldKeys;
        const char* szEvent;
    } cases[] = {
        {"the field's fonts name its appearance", "", "/DR << /Font 6 0 R >>",
         "The value of the key Font must not be of type stream."},
        {"the form's fonts name the appearance", "/DR << /Font 6 0 R >>", "",
         "The value of the key Font must not be of type stream."},
        {"the form's forms are a number", "/DR << /XObject 5 /Font << /F1 7 0 R >> >>", "",
         "The value of the key XObject must not be of type integer."},
        {"the form's fonts are a font", "/DR << /Font 7 0 R >>", "", "The key Font has a value Font which is prohibited."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szName);
        CTempFolder folder;
        const std::string in = folder.Path("in.pdf"), out = folder.Path("out.pdf");
        Save(in, WritePdf({
                     std::string("<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R] ") + c.szFormKeys + " >> >>",
                     "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                     "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << >> /Annots [5 0 R] >>",
                     StreamBody("", "0 0 1 rg 0 0 10 10 re f"),
                     std::string("<< /Type /Annot /Subtype /Widget /FT /Tx /T (t) /V (Hello) /Rect [20 20 128 34] /F 4 "
                                 "/P 3 0 R /DA (0 0 0 rg /F3 11 Tf) /AP << /N 6 0 R >> ") +
                         c.szFieldKeys + " >>",
                     StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 108 14] /Resources << /Font << /f1 7 0 R >> >>",
                                "/Tx BMC BT 0 0 0 rg /f1 11 Tf 2 3 Td (Hello) Tj ET EMC"),
                     "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
                 }));
        const SLookedAt r = ConvertAndLook(folder, in, out, "pdfa-2b");
        EXPECT_EQ(r.m_run.m_nExit, 5) << r.m_run.m_out;
        EXPECT_NE(r.m_run.m_out.find(std::string("* Corrupt: ") + c.szEvent), std::string::npos) << r.m_run.m_out;
        EXPECT_EQ(r.m_check.m_nExit, 0) << r.m_check.m_out;
    }
}

// A page group of no subtype (S lost, of another kind, or the group a damaged reference to the
// page itself) is no group a viewer applies: the page's copy leaves it out, reported as the
// analysis names it, whether the output has an output intent (a page painting in DeviceCMYK
// alone) or not; a page that uses transparency without one gets a transparency group of its
// own. With an output intent the group was written as it was (ended 6: "The key S is required
// but missing."); without one it went unreported.
TEST(ConverterObjectHooks, PageGroupsOfNoSubtypeAreLeftOut) {
    const std::string cmyk = "0 0 0 1 k 10 10 50 50 re f", rgb = "1 0 0 rg 10 10 50 50 re f";
    const struct {
        const char* szName;
        const char* szGroup;
        std::string content;
        const char* szEvent;
        bool bTransparencyGroup = false; // the copy writes one of its own
    } cases[] = {
        {"no S, an output intent", "<< /Type /Group /CS /DeviceCMYK /I true >>", cmyk, "The key S is required but missing."},
        {"S a number, an output intent", "<< /Type /Group /S 3 /CS /DeviceCMYK >>", cmyk,
         "The value of the key S must not be of type integer."},
        {"the page itself, an output intent", "3 0 R", cmyk, "The key S is required but missing."},
        {"no S, transparency, no output intent", "<< /Type /Group /CS /DeviceRGB >>", "/G gs " + rgb,
         "The key S is required but missing.", true},
        {"no S, no output intent", "<< /Type /Group /CS /DeviceRGB /I true >>", rgb, "The key S is required but missing."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szName);
        CTempFolder folder;
        const std::string in = folder.Path("in.pdf"), out = folder.Path("out.pdf");
        Save(in, OnePagePdf("/ExtGState << /G << /ca 0.5 >> >>", c.content, {}, 200,
                            std::string("/Group ") + c.szGroup));
        const SLookedAt r = ConvertAndLook(folder, in, out, "pdfa-2b");
        EXPECT_EQ(r.m_run.m_nExit, 5) << r.m_run.m_out;
        EXPECT_NE(r.m_run.m_out.find(std::string("* Corrupt: ") + c.szEvent), std::string::npos) << r.m_run.m_out;
        EXPECT_EQ(r.m_check.m_nExit, 0) << r.m_check.m_out;
        EXPECT_EQ(r.m_dShare, 0.0);
        const std::string page = ShowObject(out, PagesOf(out, CatalogOf(out)).at(0));
        // (A page group the copy writes is a transparency group: one of its own for transparency,
        // or for the blending space of a calibrated substitute.)
        const size_t nGroup = page.find("/Group");
        if (c.bTransparencyGroup)
            EXPECT_NE(nGroup, std::string::npos) << page;
        if (nGroup != std::string::npos)
            EXPECT_NE(page.find("/S /Transparency", nGroup), std::string::npos) << page;
    }
}

// A key of numbers naming the object it belongs to (a damaged reference: a form's FormType or
// Matrix naming the form) holds no numbers: the copy leaves it out, reported. Its checks read
// the copy, which had no value yet there, and kept the reference (ended 6).
TEST(ConverterObjectHooks, NumberEntriesNamingTheirOwnObjectAreLeftOut) {
    for (const char* szKey : {"FormType", "Matrix"}) {
        SCOPED_TRACE(szKey);
        CTempFolder folder;
        const std::string in = folder.Path("in.pdf"), out = folder.Path("out.pdf");
        Save(in, OnePagePdf("/XObject << /Fm 5 0 R >>", "/Fm Do",
                            {StreamBody(std::string("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /") + szKey +
                                            " 5 0 R",
                                        "0.5 g 10 10 100 100 re f")}));
        ExpectRepairedAsViewersDraw(folder, in, out,
                                    (std::string("The value of the key ") + szKey + " must not be of type stream.").c_str());
    }
}

// An Info that is an array (a damaged reference naming an array of the file) is no Info: what
// it holds keeps its own role. Copied as Info, the page's graphics state it held lost its
// alpha, which the page's copy then took (drawn opaque, reported as converted).
TEST(ConverterObjectHooks, InfoOfAnotherKindKeepsWhatItHoldsInTheirRoles) {
    CTempFolder folder;
    const std::string in = folder.Path("in.pdf"), out = folder.Path("out.pdf");
    std::string pdf = OnePagePdf("/ExtGState << /G 5 0 R >>", "/G gs 0 0 1 rg 10 10 100 100 re f",
                                 {"<< /Type /ExtGState /ca 0.5 >>", "[5 0 R]"});
    const std::string root = "/Root 1 0 R >>";
    pdf.replace(pdf.find(root), root.size(), "/Root 1 0 R /Info 6 0 R >>");
    Save(in, pdf);
    const SLookedAt r = ConvertAndLook(folder, in, out, "pdfa-2b");
    EXPECT_TRUE(r.m_run.m_nExit == 0 || r.m_run.m_nExit == 5) << r.m_run.m_out;
    EXPECT_EQ(r.m_check.m_nExit, 0) << r.m_check.m_out;
    EXPECT_EQ(r.m_dShare, 0.0);
}

// An encoding of the form's default resources that names a font (a damaged reference; the
// entry comes before the fonts) takes a copy of its own: the encoding's mending of its Type was
// the font's copy, which the fonts then named (a font of Type Encoding, ended 6).
TEST(ConverterObjectHooks, FontNamedAsAnEncodingKeepsItsKind) {
    CTempFolder folder;
    const std::string in = folder.Path("in.pdf"), out = folder.Path("out.pdf");
    Save(in, WritePdf({
                 "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [] /DA (/ZaDb 0 Tf 0 g) /DR << /Encoding << "
                 "/PDFDocEncoding 5 0 R >> /Font << /ZaDb 5 0 R >> >> >> >>",
                 "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                 "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << >> >>",
                 StreamBody("", "0 g 10 10 50 50 re f"),
                 "<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats /Name /ZaDb >>",
             }));
    const SLookedAt r = ConvertAndLook(folder, in, out, "pdfa-2b");
    EXPECT_TRUE(r.m_run.m_nExit == 0 || r.m_run.m_nExit == 5) << r.m_run.m_out;
    EXPECT_EQ(r.m_check.m_nExit, 0) << r.m_check.m_out;
}

// A CIDFont's character collection that names an object of another kind (a damaged reference:
// the CIDFont itself, the page, a graphics state the page sets) takes a copy of its own,
// completed as a collection: the object keeps its kind. The collection's completion read the
// copy of the font or page, which had no value yet there, and left it (ended 6); the graphics
// state's copy got the collection's entries.
TEST(ConverterObjectHooks, CharacterCollectionNamingAnotherObjectKeepsItsKind) {
    std::ifstream font("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    const std::string dejaVu((std::istreambuf_iterator<char>(font)), std::istreambuf_iterator<char>());
    if (dejaVu.empty())
        GTEST_SKIP() << "DejaVuSans is not installed";
    for (const char* szNamed : {"6 0 R", "3 0 R", "9 0 R"}) {
        SCOPED_TRACE(szNamed);
        CTempFolder folder;
        const std::string in = folder.Path("in.pdf"), out = folder.Path("out.pdf");
        Save(in, OnePagePdf(
                     "/Font << /F 5 0 R >> /ExtGState << /G 9 0 R >> /XObject << /Im 10 0 R >>",
                     "BT /F 20 Tf 10 150 Td <00240025> Tj ET /G gs 0 0 1 rg 10 10 80 80 re f q 20 0 0 20 120 20 cm "
                     "/Im Do Q",
                     {"<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans /Encoding /Identity-H /DescendantFonts [6 0 R] >>",
                      std::string("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans /CIDToGIDMap /Identity "
                                  "/CIDSystemInfo ") +
                          szNamed + " /FontDescriptor 7 0 R >>",
                      "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793 1232] "
                      "/ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 /FontFile2 8 0 R >>",
                      StreamBody("/Length1 " + std::to_string(dejaVu.size()), dejaVu), "<< /Type /ExtGState /ca 0.5 >>",
                      StreamBody("/Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace "
                                 "/DeviceGray",
                                 "\x80\x80\x80\x80")}));
        const SLookedAt r = ConvertAndLook(folder, in, out, "pdfa-2b");
        EXPECT_TRUE(r.m_run.m_nExit == 0 || r.m_run.m_nExit == 5) << r.m_run.m_out;
        EXPECT_EQ(r.m_check.m_nExit, 0) << r.m_check.m_out;
        EXPECT_LT(r.m_dShare, 0.01);
    }
}

// A catalog's form that names an object a page uses (a damaged reference: the function of the
// page's shading) gets a copy of its own: completed as a form on the function's copy, it had no
// Fields (ended 6), or gave the function the form's Fields.
TEST(ConverterObjectHooks, CatalogFormNamingAnObjectAPageUsesGetsACopyOfItsOwn) {
    CTempFolder folder;
    const std::string in = folder.Path("in.pdf"), out = folder.Path("out.pdf");
    Save(in, WritePdf({"<< /Type /Catalog /Pages 2 0 R /AcroForm 5 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /Shading "
                       "<< /Sh << /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 200 0] /Function 5 0 R >> >> >> >>",
                       StreamBody("", "/Sh sh"), "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>"}));
    const SLookedAt r = ConvertAndLook(folder, in, out, "pdfa-2b");
    EXPECT_TRUE(r.m_run.m_nExit == 0 || r.m_run.m_nExit == 5) << r.m_run.m_out;
    EXPECT_EQ(r.m_check.m_nExit, 0) << r.m_check.m_out;
    EXPECT_EQ(r.m_dShare, 0.0);
}

// A radio button's widget whose Parent names another field (a damaged reference: a text field)
// while the radio field lists it in its Kids is the radio field's in the copy, as viewers read
// the form's tree from its fields down: it keeps its state appearances. Its type was taken from
// the text field, its states flattened to one appearance under the radio field (ended 6).
TEST(ConverterObjectHooks, WidgetListedByAnotherFieldThanItsParentIsThatFieldsKid) {
    CTempFolder folder;
    const std::string in = folder.Path("in.pdf"), out = folder.Path("out.pdf");
    const std::string on = StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 20 20]", "0 g 5 5 10 10 re f");
    const std::string off = StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 20 20]", "0 G 1 1 18 18 re S");
    Save(in, WritePdf({
                 "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R 8 0 R] >> >>",
                 "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                 "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << >> "
                 "/Annots [6 0 R 7 0 R 8 0 R] >>",
                 StreamBody("", "0 g 150 150 20 20 re f"),
                 "<< /FT /Btn /Ff 49152 /T (r) /V /a /Kids [6 0 R 7 0 R] >>",
                 "<< /Type /Annot /Subtype /Widget /Parent 5 0 R /Rect [10 10 30 30] /F 4 /AS /a "
                 "/AP << /N << /a 9 0 R /Off 10 0 R >> >> >>",
                 "<< /Type /Annot /Subtype /Widget /Parent 8 0 R /Rect [40 10 60 30] /F 4 /AS /Off "
                 "/AP << /N << /b 9 0 R /Off 10 0 R >> >> >>",
                 "<< /Type /Annot /Subtype /Widget /FT /Tx /T (t) /V (x) /Rect [100 100 180 120] /F 4 "
                 "/DA (/Helv 10 Tf 0 g) /AP << /N 11 0 R >> >>",
                 on,
                 off,
                 StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 80 20]", "0 g 0 0 80 20 re S"),
             }));
    const SLookedAt r = ConvertAndLook(folder, in, out, "pdfa-2b");
    EXPECT_TRUE(r.m_run.m_nExit == 0 || r.m_run.m_nExit == 5) << r.m_run.m_out;
    EXPECT_EQ(r.m_check.m_nExit, 0) << r.m_check.m_out;
    EXPECT_EQ(r.m_dShare, 0.0);
}

// Radio buttons that share their off appearance, whose entries name (a damaged reference) the
// form's fields: copying the appearance for the first widget reaches the other widgets through
// the fields before that copy is complete. Each widget keeps its off state, the output passes
// its analysis and looks as the input.
TEST(ConverterObjectHooks, AppearanceReachedAgainWhileCopiedStaysEachWidgetsState) {
    const struct {
        const char* szName;
        const char* szOffEntries;
        int nExit;
    } cases[] = {
        {"Subtype naming the fields", "/Subtype 5 0 R", 5},
        {"entry of its own naming the fields", "/Subtype /Form /Extra 5 0 R", 0},
        {"entry of its own naming the field", "/Subtype /Form /Extra 6 0 R", 0},
        {"entry of its own naming another widget", "/Subtype /Form /Extra 10 0 R", 0},
    };
    CTempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szName);
        const std::string in = folder.Path("in.pdf"), out = folder.Path("out.pdf");
        std::vector<std::string> objects = {
            "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields 5 0 R >> >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << >> "
            "/Annots [9 0 R 10 0 R 11 0 R] >>",
            StreamBody("", "0 g 150 150 20 20 re f"),
            "[6 0 R]",
            "<< /FT /Btn /Ff 49152 /T (r) /V /s2 /Kids [9 0 R 10 0 R 11 0 R] >>",
            StreamBody(std::string("/Type /XObject ") + c.szOffEntries + " /BBox [0 0 20 20]",
                       "1 g 1 1 18 18 re f 0 G 1 1 18 18 re S"),
            StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 20 20]", "0 g 5 5 10 10 re f")};
        for (int i = 0; i < 3; ++i)
            objects.push_back("<< /Type /Annot /Subtype /Widget /Parent 6 0 R /AS " +
                              std::string(i == 2 ? "/s2" : "/Off") + " /Rect [" + std::to_string(10 + 30 * i) +
                              " 10 " + std::to_string(30 + 30 * i) + " 30] /F 4 /P 3 0 R /AP << /N << /Off 7 0 R /s" +
                              std::to_string(i) + " 8 0 R >> >> >>");
        Save(in, WritePdf(objects));
        const SLookedAt r = ConvertAndLook(folder, in, out, "pdfa-2b");
        EXPECT_EQ(r.m_run.m_nExit, c.nExit) << r.m_run.m_out;
        EXPECT_EQ(r.m_check.m_nExit, 0) << r.m_check.m_out;
        EXPECT_EQ(r.m_dShare, 0.0);
        const std::string page = ShowObject(out, PagesOf(out, CatalogOf(out)).at(0));
        for (const std::string& widget : RefsIn(page, "Annots")) {
            const std::string shown = ShowObject(out, widget);
            EXPECT_NE(shown.find("/Off "), std::string::npos) << shown;
        }
    }
}

// A graphics state that is a resource dictionary (a damaged reference naming a page's resources):
// its entries that are no parameters of a graphics state, which no viewer applies, are not copied,
// so that the forms they name are copied only where content draws them (copied there first, in
// the graphics state's place, a form's inner forms were written unconverted: ended 6 on a real
// file).
TEST(ConverterObjectHooks, GraphicsStateEntriesOfNoParameterNamingObjectsAreNotCopied) {
    CTempFolder folder;
    const std::string in = folder.Path("in.pdf"), out = folder.Path("out.pdf");
    Save(in, OnePagePdf("/ExtGState << /G 5 0 R >> /XObject << /Fm 6 0 R >>", "/G gs /Fm Do",
                        {"<< /XObject << /Fm 6 0 R >> /Properties << /P << /Foo 7 0 R >> >> >>",
                         StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Resources << /XObject << "
                                    "/Inner 7 0 R >> >>",
                                    "/Inner Do"),
                         StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 200 200]", "0.5 g 10 10 50 50 re f")}));
    const SLookedAt r = ConvertAndLook(folder, in, out, "pdfa-2b");
    EXPECT_TRUE(r.m_run.m_nExit == 0 || r.m_run.m_nExit == 5) << r.m_run.m_out;
    EXPECT_EQ(r.m_check.m_nExit, 0) << r.m_check.m_out;
    EXPECT_EQ(r.m_dShare, 0.0);
    const std::string page = ShowObject(out, PagesOf(out, CatalogOf(out)).at(0));
    const std::string state = ShowObject(out, RefOf(page, "G"));
    EXPECT_EQ(state.find("/XObject"), std::string::npos) << state;
    EXPECT_EQ(state.find("/Properties"), std::string::npos) << state;
}

// A tiling pattern painted in its own cell (its resources name it again, a second pattern's do,
// or a form's it paints) paints nothing in viewers, which stop the recursion: the inner one paints
// nothing in the output either, reported as the analysis of the input names it. Written as it
// was, the output nested without end and its analysis stopped (ended 6).
TEST(ConverterObjectHooks, TilingPatternPaintedInItsOwnCellPaintsNothingThere) {
    auto pattern = [](const std::string& resources, const std::string& content) {
        return StreamBody("/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /XStep 20 /YStep 20 "
                          "/BBox [0 0 20 20] /Resources << " + resources + " >>",
                          content);
    };
    const struct {
        const char* szName;
        std::string content;
        std::vector<std::string> objects; // from object 5 on, the pattern /P first
    } cases[] = {
        {"itself", "/Pattern cs /P scn 10 10 100 100 re f",
         {pattern("/Pattern << /Q 5 0 R >>", "1 0 0 rg 0 0 5 5 re f /Pattern cs /Q scn 0 0 10 10 re f")}},
        {"itself, stroked", "/Pattern CS /P SCN 5 w 10 10 100 100 re S",
         {pattern("/Pattern << /Q 5 0 R >>", "1 0 0 rg 0 0 5 5 re f /Pattern CS /Q SCN 0 0 10 10 re S")}},
        {"through a second pattern", "/Pattern cs /P scn 10 10 100 100 re f",
         {pattern("/Pattern << /Q 6 0 R >>", "1 0 0 rg 0 0 5 5 re f /Pattern cs /Q scn 0 0 10 10 re f"),
          pattern("/Pattern << /R 5 0 R >>", "0 0 1 rg 5 5 5 5 re f /Pattern cs /R scn 10 10 10 10 re f")}},
        {"through a form", "/Pattern cs /P scn 10 10 100 100 re f",
         {pattern("/XObject << /X 6 0 R >>", "1 0 0 rg 0 0 5 5 re f /X Do"),
          StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 20 20] /Resources << /Pattern << /Q 5 0 R >> >>",
                     "/Pattern cs /Q scn 0 0 10 10 re f")}},
    };
    CTempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szName);
        const std::string in = folder.Path("in.pdf"), out = folder.Path("out.pdf");
        Save(in, OnePagePdf("/Pattern << /P 5 0 R >>", c.content, c.objects));
        const SLookedAt r = ConvertAndLook(folder, in, out, "pdfa-2b");
        EXPECT_EQ(r.m_run.m_nExit, 5) << r.m_run.m_out;
        EXPECT_NE(r.m_run.m_out.find("* Corrupt: The analysis has been stopped."), std::string::npos) << r.m_run.m_out;
        EXPECT_EQ(r.m_check.m_nExit, 0) << r.m_check.m_out;
        EXPECT_EQ(r.m_dShare, 0.0);
    }
}

// A form that a tiling pattern names by a key of no role of its own (a damaged pattern's), and
// that paints with that pattern: the copy leaves it out of the pattern's, and the form's own
// role copies it. Copied inside the pattern's copy, the form found no copy of the pattern for its
// fill, which was lost ("The analysis has been stopped.", exit 5).
TEST(ConverterObjectHooks, FormThatAPatternNamesByAKeyOfItsOwn) {
    const std::string pattern =
        StreamBody("/PatternType 1 /PaintType 1 /TilingType 1 /XStep 20 /YStep 20 /BBox [0 0 20 20] /Resources << >> "
                   "/Foo 6 0 R",
                   "1 0 0 rg 0 0 10 10 re f");
    const std::string form = StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Resources << /Pattern << /P "
                                        "5 0 R >> >>",
                                        "/Pattern cs /P scn 100 100 80 80 re f");
    const struct {
        const char* szName;
        const char* szContent;
    } cases[] = {
        {"drawn after the pattern's fill", "/Pattern cs /P scn 0 0 80 80 re f /Fm Do"},
        {"drawn before the pattern's fill", "/Fm Do /Pattern cs /P scn 0 0 80 80 re f"},
        {"the pattern's fill alone", "/Pattern cs /P scn 0 0 80 80 re f"},
    };
    CTempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szName);
        const std::string in = folder.Path("in.pdf"), out = folder.Path("out.pdf");
        Save(in, OnePagePdf("/Pattern << /P 5 0 R >> /XObject << /Fm 6 0 R >>", c.szContent, {pattern, form}));
        const SLookedAt r = ConvertAndLook(folder, in, out, "pdfa-2b");
        EXPECT_EQ(r.m_run.m_nExit, 0) << r.m_run.m_out;
        EXPECT_EQ(r.m_check.m_nExit, 0) << r.m_check.m_out;
        EXPECT_EQ(r.m_dShare, 0.0);
    }
}

// Painting objects that viewers repair as they draw: a form without BBox (not drawn), tiling
// patterns without paint type, tiling type or steps (drawn with the values viewers stand in),
// a graphics state name the resources do not have (ignored), images without the entries that
// say how to read their samples, or without samples, and XObjects of no known kind (not
// drawn). Each output reports the repair
// as corrupt input, passes our analysis and looks as poppler draws the input.
TEST(ConverterObjectHooks, PaintingObjectsRepairedAsViewersDraw) {
    struct SCase {
        const char* szName;
        std::string resources;
        std::string content;
        std::string object; // object 5
        const char* szEvent;
        std::string object6 = "null";
        // Drawn as MuPDF and Ghostscript draw the input (poppler reads it otherwise).
        bool bMupdf = false;
    };
    const std::string red = "1 0 0 rg 0 0 10 10 re f";
    const std::string patternFill = "/Pattern cs /P scn 20 20 150 150 re f";
    const std::string axialFunction = "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >>";
    const std::string axialPattern =
        "<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 200 0] " + axialFunction +
        " >> >>";
    auto grayAxial = [](const std::string& function) {
        return "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 200 0] " + function + " >>";
    };
    const std::string stitchWithoutBounds =
        "/Function << /FunctionType 3 /Domain [0 1] /Functions [<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 "
        ">> << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>] /Encode [0 1 0 1] >>";
    const std::string deviceNFill = "/C cs 1 0.5 scn 20 20 100 100 re f";
    auto groupForm = [](const std::string& space) {
        return StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /S /Transparency /CS " + space +
                              " >>",
                          "1 0 0 rg 20 20 100 100 re f");
    };
    const std::string separationFill = "/C cs 1 scn 20 20 100 100 re f";
    const std::string tint = "<< /FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [1 0 0] /N 1 >>";
    const std::string blueThenSeparation = "0 0 1 rg 0 0 200 200 re f /C cs 1 sc 20 20 100 100 re f";
    // A soft mask's group that paints its left half gray.
    auto smaskGroupForm = [](const std::string& space) {
        return StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /S /Transparency /CS " + space +
                              " >>",
                          "0.5 g 0 0 60 200 re f");
    };
    const SCase cases[] = {
        {"form without BBox", "/XObject << /X 5 0 R >>", "/X Do",
         StreamBody("/Type /XObject /Subtype /Form", "1 0 0 rg 20 20 100 100 re f"),
         "Replace form without bounding box by an empty form."},
        // An XObject named through a chain of references (an object whose value is a reference
        // again) that ends in a stream is drawn by no reader, and the analysis reads the
        // stream's dictionary without its data: the stand-in for an XObject not drawn. (The copy
        // wrote the dictionary of the image's copy without its samples, ended 6.)
        {"image named through a reference to its stream", "/XObject << /X 5 0 R >>", "q 100 0 0 100 50 50 cm /X Do Q",
         "6 0 R", "The key Length is required but missing.",
         StreamBody("/Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray",
                    std::string("\x20\x80\xc0\xff", 4))},
        {"pattern without types and steps", "/Pattern << /P 5 0 R >>", patternFill,
         StreamBody("/PatternType 1 /BBox [0 0 20 20] /Resources << >>", red),
         "Complete tiling pattern with the values viewers use for its missing entries."},
        {"pattern without paint type", "/Pattern << /P 5 0 R >>", patternFill,
         StreamBody("/PatternType 1 /TilingType 1 /XStep 20 /YStep 20 /BBox [0 0 20 20] /Resources << >>", red),
         "Complete tiling pattern with the values viewers use for its missing entries."},
        // A paint type that is a real number is read by its integer part (as content reads the
        // colour operands that use it, and MuPDF draws it): written 1 for an uncoloured one, the
        // copy's scn of a colour and the pattern were more operands than a coloured one takes.
        {"uncoloured pattern of a real paint type", "/ColorSpace << /C [/Pattern /DeviceRGB] >> /Pattern << /P 5 0 R >>",
         "/C cs 0 0 1 /P scn 20 20 150 150 re f",
         StreamBody("/PatternType 1 /PaintType 2.5 /TilingType 1 /XStep 20 /YStep 20 /BBox [0 0 20 20] /Resources << >>",
                    "0 0 10 10 re f"),
         "Complete tiling pattern with the values viewers use for its missing entries.", "null", true},
        {"pattern without box", "/Pattern << /P 5 0 R >>", patternFill,
         StreamBody("/PatternType 1 /PaintType 1 /TilingType 1 /XStep 20 /YStep 20 /Resources << >>", red),
         "Complete tiling pattern with the values viewers use for its missing entries."},
        {"unknown graphics state", "/ExtGState << /G1 5 0 R >>", "/a0 gs /G1 gs 1 0 0 rg 20 20 100 100 re f",
         "<< /Type /ExtGState /LW 3 >>", "The name a0 of a graphics state dictionary resource is unknown."},
        // A graphics state that names an object of another kind (a damaged reference to the page,
        // to an annotation) applies the parameters that object holds: the object keeps its own
        // copy.
        {"graphics state that is the page", "/ExtGState << /G1 3 0 R >>", "/G1 gs 1 0 0 rg 20 20 100 100 re f",
         "<< >>", "The value of the key Type is Page but must be ExtGState."},
        {"graphics state that is an annotation with an opacity", "/ExtGState << /G1 5 0 R >>",
         "/G1 gs 0 0 1 RG 9 w 20 20 100 100 re S",
         "<< /Type /Annot /Subtype /Square /Rect [0 0 50 50] /CA 0.5 /LW 3 >>",
         "The value of the key Type is Annot but must be ExtGState."},
        // A colour space name that names none leaves the current space and colour as they were:
        // the colour operands after it are read in that space.
        {"unknown fill colour space", "/ExtGState << /G1 5 0 R >>", "/Cs6 cs 0.5 sc 20 20 100 100 re f",
         "<< /Type /ExtGState /LW 3 >>", "The name Cs6 of a color space resource is unknown."},
        {"unknown stroke colour space", "/ExtGState << /G1 5 0 R >>",
         "1 0 0 RG /Cs7 CS 0 0 1 SC 8 w 20 20 100 100 re S", "<< /Type /ExtGState /LW 3 >>",
         "The name Cs7 of a color space resource is unknown."},
        // So does a space of no components (an ICC-based space whose profile is no stream and
        // that has neither N nor Alternate): viewers cannot set it.
        {"fill colour space of a profile that is a name", "/ColorSpace << /C 5 0 R >>",
         "/C cs 0.5 sc 20 20 100 100 re f", "[/ICCBased /Filter]", "The color space is invalid."},
        {"fill colour space of a profile the file lost", "/ColorSpace << /C 5 0 R >>",
         "/C cs 0.5 sc 20 20 100 100 re f", "[/ICCBased 9 0 R]", "The color space is invalid."},
        {"fill colour space of a profile without N", "/ColorSpace << /C 5 0 R >>", "/C cs 0.5 sc 20 20 100 100 re f",
         "[/ICCBased << >>]", "The color space is invalid."},
        {"stroke colour space without profile", "/ColorSpace << /C 5 0 R >>",
         "1 0 0 RG /C CS 0.5 SC 8 w 20 20 100 100 re S", "[/ICCBased]", "The color space is invalid."},
        // So does one whose base or alternate is an ICC-based space whose profile cannot be
        // read and has neither a usable N nor Alternate (a damaged stream, an image named as
        // the profile): the copy has no profile for it.
        {"Indexed space over a profile that cannot be read", "/ColorSpace << /C [/Indexed [/ICCBased 5 0 R] 1 <ff0000>] >>",
         "/C cs 0 sc 20 20 100 100 re f", StreamBody("", "no profile"), "The color space is invalid."},
        {"Indexed space over an image named as its base", "/ColorSpace << /C [/Indexed 5 0 R 1 <ff0000>] >>",
         "/C cs 0 sc 20 20 100 100 re f",
         StreamBody("/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray",
                    "x"),
         "The color space is invalid."},
        // (MuPDF alone paints in the Alternate of a profile without a usable N.)
        {"profile that cannot be read, of an Alternate but no N", "/ColorSpace << /C [/ICCBased 5 0 R] >>",
         "/C cs 1 0 0 sc 20 20 100 100 re f", StreamBody("/Alternate /DeviceRGB", "no profile"),
         "The color space is invalid."},
        {"Indexed space over a profile that cannot be read, of an Alternate but no N",
         "/ColorSpace << /C [/Indexed [/ICCBased 5 0 R] 1 <ff0000ff0000>] >>", "/C cs 1 sc 20 20 100 100 re f",
         StreamBody("/Alternate /DeviceRGB", "no profile"), "The color space is invalid."},
        // So does an Indexed or Pattern space over an ICC-based space whose profile, N and
        // Alternate are all lost, which the copy has nothing to repair from (it wrote the space
        // with [/ICCBased null] as its base: ended 6, "The value of the key ICC Profile must be
        // of type stream."); an inline image in such an Indexed space goes.
        {"Indexed space over a profile the file lost", "/ColorSpace << /C [/Indexed [/ICCBased 9 0 R] 1 <ff000000ff00>] >>",
         "0.5 g /C cs 0 sc 20 20 100 100 re f", "null", "The color space is invalid."},
        {"pattern space over an ICC-based space without profile",
         "/ColorSpace << /C [/Pattern [/ICCBased]] >> /Pattern << /P 5 0 R >>", "/C cs 1 0 0 /P scn 20 20 100 100 re f",
         StreamBody("/PatternType 1 /PaintType 2 /TilingType 1 /XStep 20 /YStep 20 /BBox [0 0 20 20] /Resources << >>",
                    "0 0 10 10 re f"),
         "The color space is invalid."},
        // So does an ICC-based space whose profile is a dictionary of no usable N or Alternate
        // (a damaged stream whose dictionary lost its end, "/N 30>stream", which keeps only the
        // dictionary): the colour layer counts the N's components, but no viewer reads a space
        // from it, and the copy wrote the dictionary as the profile (ended 6, "The value of the
        // key ICC Profile must be of type stream."). Also as an Indexed space's base.
        {"ICC-based space whose profile is a dictionary of no count",
         "/ColorSpace << /C [/ICCBased << /N 30 /Length 10 >>] >>", "0.5 g /C cs 0 sc 20 20 100 100 re f", "null",
         "The color space is invalid."},
        {"Indexed space over a profile that is a dictionary of no count",
         "/ColorSpace << /C [/Indexed [/ICCBased << /N 30 >>] 1 <ff000000ff00>] >>", "0.5 g /C cs 0 sc 20 20 100 100 re f",
         "null", "The color space is invalid."},
        {"inline image in an Indexed space over a profile the file lost",
         "/ColorSpace << /C [/Indexed [/ICCBased null] 1 <ff000000ff00>] >>",
         std::string("q 100 0 0 100 50 50 cm BI /W 2 /H 2 /BPC 8 /CS /C ID \x00\x01\x01\x00 EI Q", 62), "null",
         "The color space is invalid."},
        // So does one whose alternate is an ICC-based space without profile, N or Alternate (a
        // damaged array that lost its stream): the copy has nothing to repair it from.
        {"Separation space over an ICC-based space without profile",
         "/ColorSpace << /C [/Separation /Spot [/ICCBased] << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>] >>",
         "/C cs 1 scn 20 20 100 100 re f", "<< >>", "The color space is invalid."},
        {"Separation space over a profile that cannot be read, of an N that is a real",
         "/ColorSpace << /C [/Separation /Spot [/ICCBased 5 0 R] << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] "
         "/N 1 >>] >>",
         "/C cs 1 scn 20 20 100 100 re f", StreamBody("/N 1.5", "no profile"), "The color space is invalid."},
        // A default space whose profile is no stream (a stream that lost its data), with neither
        // N nor Alternate, is read as the device space it stands for, as viewers read it.
        {"default RGB of a profile that is no stream", "/ColorSpace << /DefaultRGB [/ICCBased 5 0 R] >>", red,
         "<< /Length 1 >>", "The value of the key ICC Profile must be of type stream."},
        {"default gray of a profile that is no stream", "/ColorSpace << /DefaultGray [/ICCBased 5 0 R] >>",
         "0.5 g 20 20 100 100 re f", "<< /Length 1 >>", "The value of the key ICC Profile must be of type stream."},
        // (Also one whose profile is lost from the array: it was written as it was.)
        {"default gray whose profile is lost", "/ColorSpace << /DefaultGray 5 0 R >>", "0.5 g 20 20 100 100 re f",
         "[/ICCBased]", "The value of the key ICC Profile must be of type stream."},
        {"default CMYK whose profile is lost", "/ColorSpace << /DefaultCMYK [/ICCBased] >>", "0 1 1 0 k 20 20 100 100 re f",
         "<< >>", "The value of the key ICC Profile must be of type stream."},
        {"default RGB whose profile is null", "/ColorSpace << /DefaultRGB [/ICCBased null] >>", red, "<< >>",
         "The value of the key ICC Profile must be of type stream."},
        {"default RGB whose profile is an object the file lost", "/ColorSpace << /DefaultRGB [/ICCBased 99 0 R] >>", red,
         "<< >>", "The value of the key ICC Profile must be of type stream."},
        // A default space of another number of components than its family's is one MuPDF and
        // Ghostscript pass over (poppler too for an Indexed one): left out, reported. (An Indexed
        // DefaultRGB was written with its DeviceRGB base unconverted.)
        {"default RGB that is an Indexed space", "/ColorSpace << /DefaultRGB [/Indexed /DeviceRGB 1 <ff000000ff00>] >>",
         red, "<< >>", "The color space is invalid."},
        {"default CMYK that is an Indexed space", "/ColorSpace << /DefaultCMYK 5 0 R >>", "0 1 1 0 k 20 20 100 100 re f",
         "[/Indexed /DeviceCMYK 1 <00ffff0000000000>]", "The color space is invalid."},
        // So is one that is a name of no colour space family (a damaged object that kept only
        // the first key of its dictionary, the name of another colour space resource), also by
        // a reference and in a form: viewers read none from it and paint in the device space.
        // (The copy wrote the name as the default space: ended 6, "The color space is invalid.")
        {"default gray that is a name of no space", "/ColorSpace << /DefaultGray /WhitePoint >>",
         "0.5 g 20 20 100 100 re f", "<< >>", "The color space is invalid."},
        {"default gray that is a reference to a name of no space", "/ColorSpace << /DefaultGray 5 0 R >>",
         "0.5 g 20 20 100 100 re f", "/WhitePoint", "The color space is invalid."},
        // So is one that reads as nothing (null; a chain of references to null), as one the file
        // lost is. (The copy wrote a null for it, which the analysis of the copy read as a space
        // it builds none from: ended 6.)
        {"default gray that is null", "/ColorSpace << /DefaultGray 5 0 R >>", "0.5 g 20 20 100 100 re f", "null",
         "The color space is invalid."},
        {"default gray that is a reference to null", "/ColorSpace << /DefaultGray 5 0 R >>",
         "0.5 g 20 20 100 100 re f", "6 0 R", "The color space is invalid."},
        {"default CMYK that names another colour space resource",
         "/ColorSpace << /DefaultCMYK /C /C [/Indexed /DeviceCMYK 1 <00ffff0000000000>] >>",
         "0 1 1 0 k 20 20 100 100 re f", "<< >>", "The color space is invalid."},
        {"default gray of a form that is a name of no space", "/XObject << /X 5 0 R >>", "/X Do",
         StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Resources << /ColorSpace << /DefaultGray "
                    "/WhitePoint >> >>",
                    "0.5 g 20 20 100 100 re f"),
         "The color space is invalid."},
        // A transparency group whose colour space is none (a damaged reference that leads to an
        // object of another kind, here the page's content) blends in the space it is painted on.
        {"group with a colour space that is none", "/XObject << /X 5 0 R >>", "/X Do",
         StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /S /Transparency /CS 4 0 R >>",
                    "1 0 0 rg 20 20 100 100 re f"),
         "The color space is invalid."},
        // So does one whose colour space can be no blending space (a name of no space, an
        // empty array, a Pattern, Indexed or DeviceN space, an ICCBased one without profile);
        // the group of a luminosity soft mask, which needs one, gets DeviceRGB, in which
        // viewers take its luminosity.
        {"group with an unknown colour space name", "/XObject << /X 5 0 R >>", "/X Do", groupForm("/Foo"),
         "The color space is invalid."},
        {"group with an empty colour space array", "/XObject << /X 5 0 R >>", "/X Do", groupForm("[]"),
         "The color space is invalid."},
        {"group with a Pattern colour space", "/XObject << /X 5 0 R >>", "/X Do", groupForm("/Pattern"),
         "The blending color space is of an invalid type."},
        {"group with an Indexed colour space", "/XObject << /X 5 0 R >>", "/X Do",
         groupForm("[/Indexed /DeviceRGB 1 <000000FFFFFF>]"), "The blending color space is of an invalid type."},
        {"group with a DeviceN colour space", "/XObject << /X 5 0 R >>", "/X Do",
         groupForm("[/DeviceN [/A /B] /DeviceRGB << /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 1 1] /N 1 >>]"),
         "The blending color space is of an invalid type."},
        {"group with an ICCBased colour space whose profile the file lost", "/XObject << /X 5 0 R >>", "/X Do",
         groupForm("[/ICCBased 9 0 R]"), "The blending color space is of an invalid type."},
        // A group of no subtype (a damaged reference to another object, as the page) is no group
        // a viewer applies: it is left out. One of another Type, or whose flags are of another
        // kind, is the group of its entries.
        {"group that is the page", "/XObject << /X 5 0 R >>", "/X Do",
         StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group 3 0 R", "1 0 0 rg 20 20 100 100 re f"),
         "The key S is required but missing."},
        {"group that is a number", "/XObject << /X 5 0 R >>", "/X Do",
         StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group 7", "1 0 0 rg 20 20 100 100 re f"),
         "The value of the key Group must not be of type integer."},
        {"group of another Type", "/XObject << /X 5 0 R >>", "/X Do",
         StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /Type /Pages /S /Transparency "
                    "/CS /DeviceRGB >>",
                    "1 0 0 rg 20 20 100 100 re f"),
         "The value of the key Type is Pages but must be Group."},
        {"group whose flag is a name", "/XObject << /X 5 0 R >>", "/X Do",
         StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /S /Transparency /I /true >>",
                    "1 0 0 rg 20 20 100 100 re f"),
         "The value of the key I must not be of type name."},
        {"soft mask whose group has a Pattern colour space",
         "/ExtGState << /G1 << /Type /ExtGState /SMask << /Type /Mask /S /Luminosity /G 5 0 R >> >> >>",
         "/G1 gs 1 0 0 rg 20 20 100 100 re f",
         StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /S /Transparency /CS /Pattern >>",
                    "0.5 g 0 0 200 200 re f"),
         "The blending color space is of an invalid type."},
        // A Separation space whose alternate is neither a name nor an array (a damaged reference
        // naming a font resource dictionary, a number, a profile's stream) is none poppler and
        // Ghostscript read: a fill in it keeps the colour before, an image in it goes. (The copy
        // wrote the space, which the colour layer read in the device space of its function's
        // outputs: ended 6, "A device-specific color space (DeviceRGB) ...".)
        {"separation whose alternate is a dictionary", "/ColorSpace << /C [/Separation /A 5 0 R " + tint + "] >>",
         blueThenSeparation, "<< /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >>",
         "The color space is invalid."},
        {"separation whose alternate is a stream", "/ColorSpace << /C [/Separation /A 5 0 R " + tint + "] >>",
         blueThenSeparation, StreamBody("/N 3", "no profile"), "The color space is invalid."},
        // So is one whose alternate is an object the file lost (object 5 is null) or a name of
        // no device space (a damaged one): MuPDF does not read it either.
        {"separation whose alternate the file lost", "/ColorSpace << /C [/Separation /A 5 0 R " + tint + "] >>",
         blueThenSeparation, "null", "The color space is invalid."},
        {"separation whose alternate is a damaged name", "/ColorSpace << /C [/Separation /A /DeviQeRGB " + tint + "] >>",
         blueThenSeparation, "null", "The color space is invalid."},
        // (Also of the colorant All, which the colour layer paints in DeviceCMYK.)
        {"separation of All whose alternate is an ICC-based space the file lost",
         "/ColorSpace << /C [/Separation /All [/ICCBased 9 0 R] " + tint + "] >>", blueThenSeparation, "null",
         "The color space is invalid."},
        {"image in a separation whose alternate the file lost", "/XObject << /Im 5 0 R >>",
         "q 100 0 0 100 50 50 cm /Im Do Q",
         StreamBody("/Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace [/Separation /A "
                    "9 0 R " + tint + "]",
                    std::string("\xff\x00\xff\x00", 4)),
         "Remove corrupt image that cannot be repaired."},
        // So is one whose colorant is no name (a damaged reference naming an array).
        {"separation whose colorant is an array", "/ColorSpace << /C [/Separation 5 0 R /DeviceRGB " + tint + "] >>",
         blueThenSeparation, "[/View /Design]", "The color space is invalid."},
        {"image in a separation whose alternate is a number", "/XObject << /Im 5 0 R >>", "q 100 0 0 100 50 50 cm /Im Do Q",
         StreamBody("/Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace [/Separation /A 7 " +
                        tint + "]",
                    std::string("\xff\x00\xff\x00", 4)),
         "Remove corrupt image that cannot be repaired."},
        // A luminosity mask whose group space is no colour space viewers read (a name of none, a
        // number, an empty array, an ICC-based space of a lost profile): poppler masks by what
        // the group paints over a white backdrop, and so does the copy (which masked over black,
        // as MuPDF does: the page's fill went where the group paints nothing).
        {"soft mask whose group space is an unknown name",
         "/ExtGState << /G1 << /Type /ExtGState /SMask << /Type /Mask /S /Luminosity /G 5 0 R >> >> >>",
         "/G1 gs 1 0 0 rg 20 20 100 100 re f", smaskGroupForm("/Foo"), "The color space is invalid."},
        {"soft mask whose group space is a number",
         "/ExtGState << /G1 << /Type /ExtGState /SMask << /Type /Mask /S /Luminosity /G 5 0 R >> >> >>",
         "/G1 gs 1 0 0 rg 20 20 100 100 re f", smaskGroupForm("5"), "The color space is invalid."},
        {"soft mask whose group space is an empty array",
         "/ExtGState << /G1 << /Type /ExtGState /SMask << /Type /Mask /S /Luminosity /G 5 0 R >> >> >>",
         "/G1 gs 1 0 0 rg 20 20 100 100 re f", smaskGroupForm("[]"), "The color space is invalid."},
        {"soft mask whose group space lost its profile",
         "/ExtGState << /G1 << /Type /ExtGState /SMask << /Type /Mask /S /Luminosity /G 5 0 R >> >> >>",
         "/G1 gs 1 0 0 rg 20 20 100 100 re f", smaskGroupForm("[/ICCBased 9 0 R]"),
         "The blending color space is of an invalid type."},
        // A soft mask whose group is no form, or is missing, masks nothing: it is left out.
        {"soft mask whose group is a dictionary", "/ExtGState << /G1 5 0 R >>", "/G1 gs 1 0 0 rg 20 20 100 100 re f",
         "<< /Type /ExtGState /SMask << /Type /Mask /S /Luminosity /G << /Type /XObject /Subtype /Form "
         "/BBox [0 0 200 200] /Group << /S /Transparency /CS /DeviceRGB >> /Length 0 >> >> >>",
         "The value of the key G must be of type stream."},
        {"soft mask whose group the file lost", "/ExtGState << /G1 5 0 R >>", "/G1 gs 1 0 0 rg 20 20 100 100 re f",
         "<< /Type /ExtGState /SMask << /Type /Mask /S /Alpha /G 9 0 R >> >>", "The key G is required but missing."},
        {"soft mask without group", "/ExtGState << /G1 5 0 R >>", "/G1 gs 1 0 0 rg 20 20 100 100 re f",
         "<< /Type /ExtGState /SMask << /Type /Mask /S /Luminosity >> >>", "The key G is required but missing."},
        // One without a subtype, or with one of another kind, is drawn by its luminosity.
        {"soft mask without subtype",
         "/ExtGState << /G1 << /Type /ExtGState /SMask << /Type /Mask /G 5 0 R >> >> >>",
         "/G1 gs 1 0 0 rg 20 20 100 100 re f",
         StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /S /Transparency /CS /DeviceGray >>",
                    "0.5 g 0 0 200 200 re f"),
         "The key S is required but missing."},
        {"soft mask whose subtype is a number",
         "/ExtGState << /G1 << /Type /ExtGState /SMask << /Type /Mask /S 3 /G 5 0 R >> >> >>",
         "/G1 gs 1 0 0 rg 20 20 100 100 re f",
         StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /S /Transparency /CS /DeviceGray >>",
                    "0.5 g 0 0 200 200 re f"),
         "The value of the key S must not be of type integer."},
        // A Type of another name goes, a backdrop is read as viewers read it.
        {"soft mask of another Type",
         "/ExtGState << /G1 << /Type /ExtGState /SMask << /Type /Group /S /Luminosity /G 5 0 R >> >> >>",
         "/G1 gs 1 0 0 rg 20 20 100 100 re f",
         StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /S /Transparency /CS /DeviceGray >>",
                    "0.5 g 0 0 200 200 re f"),
         "The value of the key Type is Group but must be Mask."},
        {"soft mask whose backdrop is a number",
         "/ExtGState << /G1 << /Type /ExtGState /SMask << /S /Luminosity /BC 5 /G 5 0 R >> >> >>",
         "/G1 gs 1 0 0 rg 20 20 100 100 re f",
         StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /S /Transparency /CS /DeviceGray >>",
                    "0.5 g 0 0 200 200 re f"),
         "The value of the key BC must not be of type integer."},
        {"soft mask whose backdrop holds a name",
         "/ExtGState << /G1 << /Type /ExtGState /SMask << /S /Luminosity /BC [/a] /G 5 0 R >> >> >>",
         "/G1 gs 1 0 0 rg 20 20 100 100 re f",
         StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /S /Transparency /CS /DeviceGray >>",
                    "0.5 g 0 0 200 200 re f"),
         "The value of the key BC[0] must be of type number."},
        // A soft mask entry that is neither a name nor a dictionary masks nothing either.
        {"soft mask that is a number", "/ExtGState << /G1 << /Type /ExtGState /SMask 5 >> >>",
         "/G1 gs 1 0 0 rg 20 20 100 100 re f", "<< >>", "The value of the key SMask must not be of type integer."},
        {"soft mask that is an array", "/ExtGState << /G1 << /Type /ExtGState /SMask [5 0 R] >> >>",
         "/G1 gs 1 0 0 rg 20 20 100 100 re f", "<< /Type /Mask /S /Alpha >>",
         "The value of the key SMask must not be of type array."},
        {"soft mask whose group names no colour space",
         "/ExtGState << /G1 << /Type /ExtGState /SMask << /Type /Mask /S /Luminosity /G 5 0 R >> >> >>",
         "/G1 gs 1 0 0 rg 20 20 100 100 re f",
         StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /S /Transparency /CS /Foo >>",
                    "0.5 g 0 0 200 200 re f"),
         "The color space is invalid."},
        // So does a pattern name that names no pattern: a pattern space without a pattern paints
        // nothing, one that had a pattern goes on painting it.
        {"unknown pattern", "/Pattern << /P 5 0 R >>", "/Pattern cs /Gr0 scn 20 20 100 100 re f",
         StreamBody("/PatternType 1 /PaintType 1 /TilingType 1 /XStep 20 /YStep 20 /BBox [0 0 20 20] /Resources << >>",
                    red),
         "The name Gr0 of a pattern dictionary resource is unknown."},
        // A pattern space set by the family's name whose resource of that name is no colour
        // space (a damaged ColorSpace dictionary that took the Pattern dictionary in) is the
        // Pattern family, as MuPDF, Ghostscript and the analysis read it: without a pattern it
        // paints nothing, also in a form, a tiling pattern's cell, an inline stencil mask.
        // (The copy wrote neither the space nor the pattern: the fill painted in the initial
        // DeviceGray, ended 6. Poppler looks the name up first, keeps the colour and paints.)
        {"pattern space of a resource that is no space", "/ColorSpace << /Pattern << /Gr0 5 0 R >> >>",
         "/Pattern cs /Gr0 scn 20 20 100 100 re f", axialPattern,
         "The name Gr0 of a pattern dictionary resource is unknown.", "null", true},
        {"stroke pattern space of a resource that is no space", "/ColorSpace << /Pattern << /Gr0 5 0 R >> >>",
         "/Pattern CS /Gr0 SCN 8 w 20 20 100 100 re S", axialPattern,
         "The name Gr0 of a pattern dictionary resource is unknown.", "null", true},
        {"pattern space of a resource that is no space, for a stencil mask",
         "/ColorSpace << /Pattern << /Gr0 5 0 R >> >>",
         "/Pattern cs /Gr0 scn q 100 0 0 100 20 20 cm BI /W 2 /H 2 /IM true ID \x40\x80 EI Q", axialPattern,
         "The name Gr0 of a pattern dictionary resource is unknown.", "null", true},
        {"pattern space of a resource that is no space, in a form", "/XObject << /X 6 0 R >>", "/X Do", axialPattern,
         "The name Gr0 of a pattern dictionary resource is unknown.",
         StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Resources << /ColorSpace << /Pattern << "
                    "/Gr0 5 0 R >> >> >>",
                    "/Pattern cs /Gr0 scn 20 20 100 100 re f"),
         true},
        {"pattern space of a resource that is no space, in a tiling pattern", "/Pattern << /P 6 0 R >>", patternFill,
         axialPattern, "The name Gr0 of a pattern dictionary resource is unknown.",
         StreamBody("/PatternType 1 /PaintType 1 /TilingType 1 /XStep 20 /YStep 20 /BBox [0 0 20 20] /Resources << "
                    "/ColorSpace << /Pattern << /Gr0 5 0 R >> >> >>",
                    "/Pattern cs /Gr0 scn 0 0 10 10 re f"),
         true},
        {"unknown pattern after a known one", "/Pattern << /P 5 0 R >>",
         "/Pattern cs /P scn /Gr0 scn 20 20 100 100 re f",
         StreamBody("/PatternType 1 /PaintType 1 /TilingType 1 /XStep 20 /YStep 20 /BBox [0 0 20 20] /Resources << >>",
                    red),
         "The name Gr0 of a pattern dictionary resource is unknown."},
        // A colour operator in a pattern space without a pattern name (a damaged file's lost
        // operand: a number in its place) sets nothing: the pattern goes on painting.
        {"pattern colour without a pattern name", "/Pattern << /P 5 0 R >>",
         "/Pattern cs /P scn 20 20 50 50 re f 0.5 scn 100 100 50 50 re f",
         StreamBody("/PatternType 1 /PaintType 1 /TilingType 1 /XStep 20 /YStep 20 /BBox [0 0 20 20] /Resources << >>",
                    red),
         "The operator has an invalid number of operands."},
        // A tiling pattern that kept only its dictionary (its content lost) paints nothing.
        {"tiling pattern without content", "/Pattern << /P 5 0 R >>", patternFill,
         "<< /PatternType 1 /PaintType 1 /TilingType 1 /XStep 20 /YStep 20 /BBox [0 0 20 20] /Resources << >> "
         "/Length 23 >>",
         "The key Length is required but missing."},
        {"tiling pattern given directly", "/Pattern << /P << /PatternType 1 /PaintType 1 /TilingType 1 /XStep 20 "
         "/YStep 20 /BBox [0 0 20 20] /Resources << >> >> >>", patternFill, "<< >>",
         "The key Length is required but missing."},
        // So does an uncoloured one, whose stand-in stays uncoloured: the fill's operands (the
        // components of its underlying space) stay right.
        {"uncoloured tiling pattern without content", "/ColorSpace << /C [/Pattern /DeviceRGB] >> /Pattern << /P 5 0 R >>",
         "/C cs 0 0 1 /P scn 20 20 150 150 re f",
         "<< /PatternType 1 /PaintType 2 /TilingType 1 /XStep 20 /YStep 20 /BBox [0 0 20 20] /Resources << >> >>",
         "The key Length is required but missing."},
        // A pattern of neither type (a damaged or lost PatternType) is painted by no viewer.
        {"pattern of type 0", "/Pattern << /P 5 0 R >>", patternFill,
         StreamBody("/Type /Pattern /PatternType 0 /PaintType 1 /TilingType 1 /XStep 20 /YStep 20 /BBox [0 0 20 20] "
                    "/Resources << >>",
                    red),
         "The value of the key PatternType is 0 but must be 1 or 2."},
        {"pattern without type", "/Pattern << /P 5 0 R >>", patternFill, "<< /Type /Pattern >>",
         "The key PatternType is required but missing."},
        {"pattern given directly of type 3", "/Pattern << /P << /Type /Pattern /PatternType 3 >> >>", patternFill,
         "<< >>", "The value of the key PatternType is 3 but must be 1 or 2."},
        {"uncoloured pattern without type", "/ColorSpace << /C [/Pattern /DeviceRGB] >> /Pattern << /P 5 0 R >>",
         "/C cs 0 0 1 /P scn 20 20 150 150 re f",
         StreamBody("/Type /Pattern /PaintType 2 /TilingType 1 /XStep 20 /YStep 20 /BBox [0 0 20 20] /Resources << >>",
                    "0 0 10 10 re f"),
         "The key PatternType is required but missing."},
        // A colorant of a DeviceN space whose tint transform cannot be evaluated (an object of
        // another kind, a function of another number of outputs) is left out: viewers paint
        // the space by its own tint transform.
        {"colorant whose tint transform is no function", "/ColorSpace << /C 5 0 R >>",
         "/C cs 1 scn 20 20 100 100 re f",
         "[/DeviceN [/Spot] /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 1 1 0] /N 1 >> "
         "<< /Colorants << /Spot [/Separation /Spot /DeviceCMYK << /Type /Font /Subtype /Type1 >>] >> >>]",
         "The function is invalid."},
        {"process colorant whose tint transform has other outputs", "/ColorSpace << /C 5 0 R >>",
         "/C cs 1 scn 20 20 100 100 re f",
         "[/DeviceN [/Magenta] /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 1 0 0] /N 1 >> "
         "<< /Colorants << /Magenta [/Separation /Magenta /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0] "
         "/C1 [0 1 0] /N 1 >>] >> >>]",
         "The function is invalid."},
        // So is one that is no colour space viewers read (its family a damaged reference to a
        // font): the analysis rejected the DeviceN space for it.
        {"colorant whose family is a font", "/ColorSpace << /C 5 0 R >>", "/C cs 1 scn 20 20 100 100 re f",
         "[/DeviceN [/Black] /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 0 0 1] /N 1 >> "
         "<< /Colorants << /Black [<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> /Black /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] "
         "/C1 [0 0 0 1] /N 1 >>] >> >>]",
         "The color space is invalid."},
        // Shadings that viewers cannot paint (their type or colour space lost) paint nothing:
        // "sh" is left out, a shading pattern paints nothing.
        {"shading of an unknown colour space", "/Shading << /S 5 0 R >>", "/S sh",
         "<< /ShadingType 2 /ColorSpace /DaviceN /Coords [0 0 200 0] " + axialFunction + " >>",
         "The color space is invalid."},
        {"shading in an ICC-based space that lost its profile", "/Shading << /S 5 0 R >>", "/S sh",
         "<< /ShadingType 2 /ColorSpace [/ICCBased] /Coords [0 0 200 0] " + axialFunction + " >>",
         "The color space is invalid."},
        {"shading pattern in an ICC-based space that lost its profile", "/Pattern << /P 5 0 R >>", patternFill,
         "<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace [/ICCBased] /Coords [0 0 200 0] " + axialFunction +
             " >> >>",
         "The color space is invalid."},
        // A colour space given as a value of another kind names no family: a number, a
        // dictionary, a string, an empty array, an array that does not start with a name.
        {"shading whose colour space is a number", "/Shading << /S 5 0 R >>", "/S sh",
         "<< /ShadingType 2 /ColorSpace 7 /Coords [0 0 200 0] " + axialFunction + " >>",
         "The color space is invalid."},
        {"shading whose colour space is a dictionary", "/Shading << /S 5 0 R >>", "/S sh",
         "<< /ShadingType 2 /ColorSpace << /N 3 >> /Coords [0 0 200 0] " + axialFunction + " >>",
         "The color space is invalid."},
        {"shading whose colour space is a string", "/Shading << /S 5 0 R >>", "/S sh",
         "<< /ShadingType 2 /ColorSpace (DeviceRGB) /Coords [0 0 200 0] " + axialFunction + " >>",
         "The color space is invalid."},
        {"shading whose colour space is an empty array", "/Shading << /S 5 0 R >>", "/S sh",
         "<< /ShadingType 2 /ColorSpace [] /Coords [0 0 200 0] " + axialFunction + " >>",
         "The color space is invalid."},
        {"shading whose colour space is an array of numbers", "/Shading << /S 5 0 R >>", "/S sh",
         "<< /ShadingType 2 /ColorSpace [0 1] /Coords [0 0 200 0] " + axialFunction + " >>",
         "The color space is invalid."},
        {"shading given directly whose colour space is a number",
         "/Shading << /S << /ShadingType 2 /ColorSpace 7 /Coords [0 0 200 0] " + axialFunction + " >> >>", "/S sh",
         "<< >>", "The color space is invalid."},
        {"shading pattern whose shading's colour space is a number", "/Pattern << /P 5 0 R >>", patternFill,
         "<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace 7 /Coords [0 0 200 0] " + axialFunction +
             " >> >>",
         "The color space is invalid."},
        {"shading pattern whose shading's colour space is an array of numbers", "/Pattern << /P 5 0 R >>",
         patternFill,
         "<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace [0 1] /Coords [0 0 200 0] " + axialFunction +
             " >> >>",
         "The color space is invalid."},
        {"shading pattern given directly whose shading's colour space is a number",
         "/Pattern << /P << /PatternType 2 /Shading << /ShadingType 2 /ColorSpace 7 /Coords [0 0 200 0] " +
             axialFunction + " >> >> >>",
         patternFill, "<< >>", "The color space is invalid."},
        // Shadings whose function viewers cannot load (a number, none, a reference to an object
        // the file lost, a stitching function without Bounds) paint nothing, drawn with "sh" or
        // as a shading pattern given directly.
        {"shading whose function is a number", "/Shading << /S 5 0 R >>", "/S sh", grayAxial("/Function 5"),
         "The function is invalid."},
        {"shading without function", "/Shading << /S 5 0 R >>", "/S sh", grayAxial(""),
         "The key Function is required but missing."},
        {"shading whose function the file lost", "/Shading << /S 5 0 R >>", "/S sh", grayAxial("/Function 9 0 R"),
         "The key Function is required but missing."},
        {"shading whose stitching function has no Bounds", "/Shading << /S 5 0 R >>", "/S sh",
         grayAxial(stitchWithoutBounds), "The function is invalid."},
        {"shading whose function has other outputs", "/Shading << /S 5 0 R >>", "/S sh",
         "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 200 0] " + axialFunction + " >>",
         "The function is invalid."},
        {"shading pattern given directly whose function is a number",
         "/Pattern << /P << /PatternType 2 /Shading " + grayAxial("/Function 5") + " >> >>", patternFill, "<< >>",
         "The function is invalid."},
        {"shading pattern given directly without function",
         "/Pattern << /P << /PatternType 2 /Shading " + grayAxial("") + " >> >>", patternFill, "<< >>",
         "The key Function is required but missing."},
        {"shading pattern given directly whose function the file lost",
         "/Pattern << /P << /PatternType 2 /Shading " + grayAxial("/Function 9 0 R") + " >> >>", patternFill,
         "<< >>", "The key Function is required but missing."},
        {"shading pattern given directly whose stitching function has no Bounds",
         "/Pattern << /P << /PatternType 2 /Shading " + grayAxial(stitchWithoutBounds) + " >> >>", patternFill,
         "<< >>", "The function is invalid."},
        // A Separation or DeviceN space whose tint transform viewers cannot evaluate (a number,
        // a reference to an object the file lost, an empty dictionary) is one they do without:
        // the current space and colour stay, and operands meant for the space set no colour.
        {"DeviceN whose tint transform is a number", "/ColorSpace << /C [/DeviceN [/Magenta /Yellow] /DeviceCMYK 5] >>",
         deviceNFill, "<< >>", "The function is invalid."},
        {"DeviceN whose tint transform the file lost",
         "/ColorSpace << /C [/DeviceN [/Magenta /Yellow] /DeviceCMYK 9 0 R] >>", deviceNFill, "<< >>",
         "The function is invalid."},
        {"DeviceN whose tint transform is an empty dictionary",
         "/ColorSpace << /C [/DeviceN [/Magenta /Yellow] /DeviceCMYK << >>] >>", deviceNFill, "<< >>",
         "The function is invalid."},
        {"DeviceN of a spot colorant whose tint transform is a number",
         "/ColorSpace << /C [/DeviceN [/Gold /Yellow] /DeviceRGB 5] >>", deviceNFill, "<< >>",
         "The function is invalid."},
        {"Separation whose tint transform is a number", "/ColorSpace << /C [/Separation /Magenta /DeviceCMYK 5] >>",
         separationFill, "<< >>", "The function is invalid."},
        {"Separation whose tint transform the file lost",
         "/ColorSpace << /C [/Separation /Magenta /DeviceCMYK 9 0 R] >>", separationFill, "<< >>",
         "The function is invalid."},
        {"Separation whose tint transform is an empty dictionary",
         "/ColorSpace << /C [/Separation /Magenta /DeviceCMYK << >>] >>", separationFill, "<< >>",
         "The function is invalid."},
        {"Separation that lost its alternate and tint transform", "/ColorSpace << /C [/Separation /Spot] >>",
         separationFill, "<< >>", "The function is invalid."},
        {"Separation that lost all but its family", "/ColorSpace << /C [/Separation] >>", separationFill, "<< >>",
         "The function is invalid."},
        {"DeviceN that lost its alternate and tint transform", "/ColorSpace << /C [/DeviceN [/Gold /Yellow]] >>",
         deviceNFill, "<< >>", "The function is invalid."},
        {"Separation whose tint transform has other outputs",
         "/ColorSpace << /C [/Separation /Spot /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>] "
         ">>",
         "0 0 1 rg /C cs 1 scn 20 20 100 100 re f", "<< >>", "The function is invalid."},
        // An image in such a space is drawn by no viewer: it becomes an empty form.
        {"image in a DeviceN space whose tint transform is a number", "/XObject << /I 5 0 R >>",
         "100 0 0 100 20 20 cm /I Do",
         StreamBody("/Type /XObject /Subtype /Image /Width 2 /Height 1 /BitsPerComponent 8 "
                    "/ColorSpace [/DeviceN [/Magenta /Yellow] /DeviceCMYK 5]",
                    std::string(4, '\x80')),
         "The function is invalid."},
        // So do shadings without the entries their type needs, and patterns of no known type
        // (an uncoloured one gives way to an uncoloured pattern, so that its operands stay
        // right).
        {"shading without Coords", "/Shading << /S 5 0 R >>", "/S sh",
         "<< /ShadingType 2 /ColorSpace /DeviceRGB " + axialFunction + " >>", "The key Coords is required but missing."},
        {"shading whose Coords is a number", "/Shading << /S 5 0 R >>", "/S sh",
         "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords 5 " + axialFunction + " >>",
         "The value of the key Coords must not be of type integer."},
        {"shading without type", "/Shading << /S 5 0 R >>", "/S sh",
         "<< /ColorSpace /DeviceRGB /Coords [0 0 200 0] " + axialFunction + " >>",
         "The key ShadingType is required but missing."},
        {"shading whose colour space the file lost", "/Shading << /S 5 0 R >>", "/S sh",
         "<< /ShadingType 2 /ColorSpace 9 0 R /Coords [0 0 200 0] " + axialFunction + " >>",
         "The key ColorSpace is required but missing."},
        {"shading of a form without type", "/XObject << /X 5 0 R >>", "/X Do",
         StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Resources << /Shading << /S << /ColorSpace "
                    "/DeviceRGB /Coords [0 0 200 0] " + axialFunction + " >> >> >>",
                    "/S sh"),
         "The key ShadingType is required but missing."},
        {"shading pattern whose shading lost its type", "/Pattern << /P 5 0 R >>", patternFill,
         "<< /PatternType 2 /Shading << /ColorSpace /DeviceRGB /Coords [0 0 200 0] " + axialFunction + " >> >>",
         "The key ShadingType is required but missing."},
        {"shading pattern whose shading the file lost", "/Pattern << /P 5 0 R >>", patternFill,
         "<< /PatternType 2 /Shading 9 0 R >>", "The key Shading is required but missing."},
        // XObjects that no viewer draws become empty forms.
        {"image without BitsPerComponent", "/XObject << /I 5 0 R >>", "100 0 0 100 20 20 cm /I Do",
         StreamBody("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray", std::string(4, '\0')),
         "The key BitsPerComponent is required but missing."},
        {"image without ColorSpace", "/XObject << /I 5 0 R >>", "100 0 0 100 20 20 cm /I Do",
         StreamBody("/Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8", std::string(4, '\0')),
         "The key ColorSpace is required but missing."},
        // JPEG 2000 data say the colour space of an image without one, unless their header
        // cannot be read: then no viewer draws the image (here its space is an object the file
        // lost).
        {"JPEG 2000 image without colour space or readable header", "/XObject << /I 5 0 R >>",
         "100 0 0 100 20 20 cm /I Do",
         StreamBody("/Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace 9 0 R "
                    "/Filter /JPXDecode",
                    std::string("\0\0\0\x0cjP  \r\n", 10)),
         "Remove corrupt image that cannot be repaired."},
        {"image without samples", "/XObject << /I 5 0 R >>", "100 0 0 100 20 20 cm /I Do",
         "<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray >>",
         "The key Length is required but missing."},
        {"stencil mask without samples", "/XObject << /I 5 0 R >>", "0 0 1 rg 100 0 0 100 20 20 cm /I Do",
         "<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ImageMask true /Length 4 >>",
         "The key Length is required but missing."},
        {"image in an array of a family of no device space", "/XObject << /I 5 0 R >>", "100 0 0 100 20 20 cm /I Do",
         StreamBody("/Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace [/ICCBas]",
                    std::string("\x20\x80\xc0\xff", 4)),
         "Remove corrupt image that cannot be repaired."},
        {"image in an ICC-based space whose profile the file lost", "/XObject << /I 5 0 R >>",
         "100 0 0 100 20 20 cm /I Do",
         StreamBody("/Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace [/ICCBased 9 0 R]",
                    std::string("\x20\x80\xc0\xff", 4)),
         "The color space is invalid."},
        {"image in an Indexed space whose ICC-based base lost its profile", "/XObject << /I 5 0 R >>",
         "100 0 0 100 20 20 cm /I Do",
         StreamBody("/Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 "
                    "/ColorSpace [/Indexed [/ICCBased 9 0 R] 1 <000000FFFFFF>]",
                    std::string("\x00\x01\x01\x00", 4)),
         "The color space is invalid."},
        // A form that kept only its dictionary (its content lost), or given directly, draws
        // nothing.
        {"form without content", "/XObject << /X 5 0 R >>", "/X Do",
         "<< /Type /XObject /Subtype /Form /BBox [0 0 200 200] >>", "The key Length is required but missing."},
        {"form without content or box", "/XObject << /X 5 0 R >>", "/X Do",
         "<< /Type /XObject /Subtype /Form /BBox [4203430 /Producer (x) >>",
         "The BBox array has 3 but must have 4 elements."},
        {"form given directly", "/XObject << /X << /Type /XObject /Subtype /Form /BBox [0 0 200 200] >> >>", "/X Do",
         "<< >>", "The key Length is required but missing."},
        {"form given directly without box", "/XObject << /X << /Type /XObject /Subtype /Form >> >>", "/X Do", "<< >>",
         "Replace form without bounding box by an empty form."},
        // An optional content membership that is no dictionary makes nothing optional: viewers
        // draw the XObject, the entry goes.
        {"form whose OC is a number", "/XObject << /X 5 0 R >>", "/X Do",
         StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /OC 56", "1 0 0 rg 20 20 100 100 re f"),
         "The value of the key OC must not be of type integer."},
        {"image whose OC is a name", "/XObject << /I 5 0 R >>", "100 0 0 100 20 20 cm /I Do",
         StreamBody("/Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray "
                    "/OC /OC1",
                    std::string("\x20\x80\xc0\xff", 4)),
         "The value of the key OC must not be of type name."},
        // So is an image without Subtype (a damaged file's lost name), whatever its Type says.
        {"image without subtype", "/XObject << /I 5 0 R >>", "100 0 0 100 20 20 cm /I Do",
         StreamBody("/Type /XObject /Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray",
                    std::string("\x20\x80\xc0\xff", 4)),
         "The key Subtype is required but missing."},
        {"image without subtype whose type is another name", "/XObject << /I 5 0 R >>", "100 0 0 100 20 20 cm /I Do",
         StreamBody("/Type /Subtype /Image /Width /Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray",
                    std::string("\x20\x80\xc0\xff", 4)),
         "The key Subtype is required but missing."},
        {"XObject of an unknown kind", "/XObject << /X 5 0 R >>", "/X Do",
         StreamBody("/Type /XObject /Subtype /Fxrm /BBox [0 0 200 200]", "1 0 0 rg 20 20 100 100 re f"),
         "The value of the key Subtype is Fxrm but must be Form or Image."},
        // Boxes and matrices of damaged arrays, read as viewers read them: the first four (six)
        // elements count; a form without four numbers there is not drawn, a pattern's matrix
        // without six is the identity, an element of it that is no number the identity's
        // element; an element of a form's matrix that is no number or is missing is 0 (so that
        // a short one draws nothing).
        {"form with a short box", "/XObject << /X 5 0 R >>", "/X Do",
         StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 200]", "1 0 0 rg 20 20 100 100 re f"),
         "The BBox array has 3 but must have 4 elements."},
        {"form with a name in its box", "/XObject << /X 5 0 R >>", "/X Do",
         StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 /W 200]", "1 0 0 rg 20 20 100 100 re f"),
         "The value of the key BBox[2] must be of type number."},
        {"form with a name after its box", "/XObject << /X 5 0 R >>", "/X Do",
         StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 200 200 /W]", "1 0 0 rg 20 20 100 100 re f"),
         "The value of the key BBox[4] must be of type number."},
        {"form with a short matrix", "/XObject << /X 5 0 R >>", "/X Do",
         StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Matrix [0.5 0 0]", "1 0 0 rg 20 20 100 100 re f"),
         "The Matrix array has 3 but must have 6 elements."},
        {"form with a name in its matrix", "/XObject << /X 5 0 R >>", "/X Do",
         StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Matrix [1 0 0 1 /X 30]",
                    "1 0 0 rg 20 20 100 100 re f"),
         "The value of the key Matrix[4] must be of type number."},
        {"pattern with a short matrix", "/Pattern << /P 5 0 R >>", patternFill,
         StreamBody("/PatternType 1 /PaintType 1 /TilingType 1 /XStep 20 /YStep 20 /BBox [0 0 20 20] "
                    "/Matrix [2 0 0 2 5] /Resources << >>",
                    red),
         "The Matrix array has 5 but must have 6 elements."},
        // A marked-content property list that cannot be read (a key that is no name, a
        // dictionary not closed) is ignored by viewers: the sequence keeps its tag, the point
        // too.
        {"marked content of an unreadable property list", "", "/H1 << 1 >> BDC " + red + " EMC /P << /A >> DP",
         "<< >>", "The content stream contains an invalid operator."},
        // A profile's Alternate that viewers cannot use in its stead (of another count, an array
        // of a device family with more elements) is left out, reported as the analysis words it.
        {"profile whose Alternate has another count", "/ColorSpace << /C [/ICCBased 5 0 R] >>",
         "/C cs 0.5 sc 20 20 100 100 re f", StreamBody("/N 1 /Alternate /DeviceRGB", ProfileData(true, 2.1)),
         "The value of the key Alternate must be of type color space with 1 components."},
        {"profile whose Alternate is a device array with more elements", "/ColorSpace << /C [/ICCBased 5 0 R] >>",
         "/C cs 0.5 sc 20 20 100 100 re f", StreamBody("/N 1 /Alternate [/DeviceGray 6 0 R]", ProfileData(true, 2.1)),
         "The value of the key Alternate must be of type color space with 1 components."},
        {"shading pattern with a name in its matrix", "/Pattern << /P 5 0 R >>", patternFill,
         "<< /PatternType 2 /Matrix [1 0 0 /Y 0 0] /Shading << /ShadingType 2 /ColorSpace /DeviceRGB "
         "/Coords [0 0 200 0] /Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >> >>",
         "The value of the key Matrix[3] must be of type number."},
    };
    CTempFolder folder;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.szName);
        const std::string in = folder.Path("in.pdf"), out = folder.Path("out.pdf");
        Save(in, OnePagePdf(c.resources, c.content, {c.object, c.object6}));
        ExpectRepairedAsViewersDraw(folder, in, out, c.szEvent, c.bMupdf);
    }
}

// A colour space resource under the name of a family, where the content's cs reads the family
// (a device family's name is never looked up; the resource of another family's name makes no
// space): the copy writes the family, and leaves the resource out, so that MuPDF draws the
// output as the input. Before, the copy wrote the resource under the family's name or under the
// device space's name of the converter: unconverted DeviceRGB or DeviceGray (ended 6), a gray
// fill of three operands (drawn black), or no space at all for the pattern (the initial
// DeviceGray: ended 6). (Poppler looks the name up in the resources first.)
TEST(ConverterObjectHooks, ColourSpaceOfAFamilysNameIsTheFamilyNotItsResource) {
    const std::string axialPattern = "<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 "
                                     "200 0] /Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 "
                                     ">> >> >>";
    const struct {
        const char* szName;
        const char* szResources;
        const char* szContent;
    } cases[] = {
        {"device name of another space", "/ColorSpace << /DeviceRGB /DeviceGray >>",
         "/DeviceRGB cs 1 0 0 sc 20 20 100 100 re f"},
        {"device name of no space", "/ColorSpace << /DeviceRGB << /A 1 >> >>",
         "/DeviceRGB CS 1 0 0 SC 8 w 20 20 100 100 re S"},
        {"abbreviation of no space", "/ColorSpace << /G << /A 1 >> >>", "/G cs 0.5 sc 20 20 100 100 re f"},
        {"pattern name of no space beside the pattern", "/ColorSpace << /Pattern << /Gr0 5 0 R >> >> /Pattern << /Gr0 5 0 R >>",
         "/Pattern cs /Gr0 scn 20 20 100 100 re f"},
    };
    CTempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szName);
        const std::string in = folder.Path("in.pdf"), out = folder.Path("out.pdf");
        Save(in, OnePagePdf(c.szResources, c.szContent, {axialPattern}));
        const SLookedAt r = ConvertAndLook(folder, in, out, "pdfa-2b", true);
        EXPECT_EQ(r.m_run.m_nExit, 0) << r.m_run.m_out;
        EXPECT_EQ(r.m_check.m_nExit, 0) << r.m_check.m_out;
        EXPECT_EQ(r.m_dShare, 0.0);
    }
}

// The colorants All and None paint every plate, which the analysis of the output checks as
// DeviceCMYK. Painted where the analysis of the input did not see them (after a stray d1 or d0
// in a page's content, which it reads as a glyph's, where colours set nothing), the output still
// gets the CMYK output intent (it ended 6, "A device-specific color space (DeviceCMYK) ...").
// Viewers pass over the glyph operator: the page draws as the input's.
// Under an RGB or gray output intent the output cannot get the CMYK one. All is painted through
// its alternate wherever it is used (the tint transform applied to colours, samples, lookups and
// shadings' functions, also to the initial colour of the space), as viewers paint it where they
// have no such plate; None is written as the DeviceN space of that one colorant, which paints
// nothing as the Separation does (an inline image in it is painted through the alternate, as
// poppler and MuPDF paint it: PDFBox Preflight takes no DeviceN space there). A DefaultGray of
// All, which gray operands cannot be painted through, is left out: the page shows DeviceGray,
// reported. Each ended 6 with that finding before; each output passes our analysis (and at
// PDF/A-1 Preflight).
TEST(ConverterObjectHooks, ColorantsOfEveryPlateGetTheCMYKIntentOrPaintAsTheirAlternate) {
    const std::string tint = "<< /FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [1 0 0] /N 1 >>";
    const struct {
        const char* szName;
        const char* szLevel;
        const char* szColorant;
        const char* szGlyph;
    } rows[] = {
        {"All after d1", "pdfa-2b", "All", "0 0 0 0 0 0 d1"},
        {"None after d0", "pdfa-2b", "None", "0 0 d0"},
        {"All after d1 at PDF/A-1", "pdfa-1b", "All", "0 0 0 0 0 0 d1"},
    };
    CTempFolder folder;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.szName);
        const std::string in = folder.Path("in.pdf"), out = folder.Path("out.pdf");
        Save(in, OnePagePdf(std::string("/ColorSpace << /C [/Separation /") + row.szColorant + " /DeviceRGB " + tint +
                                "] >>",
                            std::string("0 0 1 rg 0 0 200 200 re f ") + row.szGlyph + " /C cs 1 scn 20 20 100 100 re f",
                            {}));
        const SLookedAt r = ConvertAndLook(folder, in, out, row.szLevel);
        EXPECT_EQ(r.m_run.m_nExit, 0) << r.m_run.m_out;
        EXPECT_NE(r.m_run.m_out.find("Generate generic CMYK output intent."), std::string::npos) << r.m_run.m_out;
        EXPECT_EQ(r.m_check.m_nExit, 0) << r.m_check.m_out;
        EXPECT_EQ(r.m_dShare, 0.0);
    }

    // Under an output intent: object 5 is its profile, the row's objects follow from 6 on; $S is
    // the Separation space of the row's colorant, its tint transform from white to blue-violet.
    const std::string rgb = ProfileData(false, 2.1), gray = ProfileData(true, 2.1);
    ASSERT_FALSE(rgb.empty());
    ASSERT_FALSE(gray.empty());
    const std::string ramp("\x00\x40\x80\xc0\xff\x20\x60\xa0\xe0\x10\x50\x90\xd0\xf0\x30\x70", 16);
    const std::string image = "/Type /XObject /Subtype /Image /Width 4 /Height 4 /ColorSpace $S";
    const std::string drawImage = "q 160 0 0 160 20 20 cm /I Do Q";
    const std::string axial =
        "<< /ShadingType 2 /ColorSpace $S /Coords [20 0 180 0] /Function << /FunctionType 2 "
        "/Domain [0 1] /C0 [0] /C1 [1] /N 1 >> /Extend [true true] >>";
    struct SPlace {
        const char* szName;
        std::string pageKeys, resources, content;
        std::vector<std::string> objects;
    };
    const SPlace content = {"content",
                            "",
                            "/ColorSpace << /C $S >>",
                            "/C cs 0.7 scn 20 20 80 80 re f 0.3 scn 100 100 80 80 re f",
                            {}};
    const SPlace initial = {"initial colours",
                            "",
                            "/ColorSpace << /C $S >>",
                            "/C CS 8 w 30 30 140 140 re S /C cs 60 60 80 80 re f",
                            {}};
    const SPlace image8 = {"image",
                           "",
                           "/XObject << /I 6 0 R >>",
                           drawImage,
                           {StreamBody(image + " /BitsPerComponent 8", ramp)}};
    const SPlace shading = {"shading by sh", "", "/Shading << /Sh " + axial + " >>", "/Sh sh", {}};
    const SPlace inlineImage = {"inline image",
                                "",
                                "/ColorSpace << /C $S >>",
                                "q 160 0 0 160 20 20 cm BI /W 4 /H 4 /BPC 8 /CS /C ID " + ramp + " EI Q",
                                {}};
    const SPlace indexedContent = {"content in an Indexed space on it",
                                   "",
                                   "/ColorSpace << /C [/Indexed $S 3 <00508cff>] >>",
                                   "/C cs 2 scn 20 20 80 80 re f 1 scn 100 100 80 80 re f",
                                   {}};
    const SPlace patternBase = {"content in a Pattern space on it",
                                "",
                                "/ColorSpace << /C [/Pattern $S] >> /Pattern << /P 6 0 R >>",
                                "/C cs 0.6 /P scn 20 20 160 160 re f",
                                {StreamBody("/PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 20 20] "
                                            "/XStep 20 /YStep 20 /Resources << >>",
                                            "0 0 10 10 re f")}};
    const SPlace places[] = {
        content,
        initial,
        {"form",
         "",
         "/XObject << /X 6 0 R >>",
         "/X Do",
         {StreamBody(
             "/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Resources << /ColorSpace << /C $S >> >>",
             "/C cs 0.5 scn 30 30 100 100 re f")}},
        {"annotation's appearance",
         "/Annots [6 0 R]",
         "",
         "",
         {"<< /Type /Annot /Subtype /Square /Rect [20 20 180 180] /F 4 /AP << /N 7 0 R >> >>",
          StreamBody(
              "/Type /XObject /Subtype /Form /BBox [0 0 160 160] /Resources << /ColorSpace << /C $S >> >>",
              "/C cs 0.9 scn 10 10 100 100 re f")}},
        image8,
        {"image of 4 bits with a Decode",
         "",
         "/XObject << /I 6 0 R >>",
         drawImage,
         {StreamBody(image + " /BitsPerComponent 4 /Decode [1 0]",
                     std::string("\x05\xaf\x38\xc1\x7e\x20\x9f\x4b", 8))}},
        {"image in an Indexed space on it",
         "",
         "/XObject << /I 6 0 R >>",
         drawImage,
         {StreamBody("/Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace "
                     "[/Indexed $S 3 "
                     "<00508cff>]",
                     std::string("\x00\x01\x02\x03", 4))}},
        indexedContent,
        patternBase,
        shading,
        {"shading of a pattern",
         "",
         "/Pattern << /P << /PatternType 2 /Shading " + axial + " >> >>",
         "/Pattern cs /P scn 20 20 160 160 re f",
         {}},
        inlineImage,
        {"inline image in an Indexed space on it",
         "",
         "/ColorSpace << /C [/Indexed $S 3 <00508cff>] >>",
         "q 160 0 0 160 20 20 cm BI /W 4 /H 1 /BPC 8 /CS /C ID " + std::string("\x00\x01\x02\x03", 4) +
             " EI Q",
         {}},
    };
    const SPlace defaultGray = {
        "default gray", "", "/ColorSpace << /DefaultGray $S >>", "0.3 g 20 20 80 80 re f", {}};
    const char* szNotCovered =
        "A device-specific color space (DeviceCMYK) without an appropriate output intent is used.";
    struct SIntentRow {
        const char* szLevel;
        const char* szColorant;
        bool bGray; // the output intent's profile
        const SPlace* pPlace;
        bool bSameLook = true;
        const char* szAlternate = "/DeviceRGB";
        const char* szEvent = nullptr; // szNotCovered where none is given
    };
    std::vector<SIntentRow> intentRows;
    for (const SPlace& place : places)
        intentRows.push_back({"pdfa-2b", "All", false, &place});
    for (const SPlace* pPlace :
         {&content, &initial, &image8, &shading, &inlineImage, &indexedContent, &patternBase})
        intentRows.push_back({"pdfa-2b", "None", false, pPlace});
    for (const SPlace* pPlace : {&content, &image8, &inlineImage})
        for (const char* szColorant : {"All", "None"}) {
            intentRows.push_back({"pdfa-1b", szColorant, false, pPlace});
            intentRows.push_back({"pdfa-1b", szColorant, true, pPlace});
        }
    intentRows.push_back({"pdfa-2b", "All", false, &defaultGray, false});
    intentRows.push_back({"pdfa-1b", "All", true, &defaultGray, false});
    intentRows.push_back({"pdfa-2b", "None", false, &defaultGray});
    // (An alternate that is no space, a damaged name or null: poppler and Ghostscript paint
    // nothing in the space, which is left out as one viewers cannot read, an image in it as a
    // corrupt one.)
    for (const char* szColorant : {"All", "None"})
        for (const char* szAlternate : {"/Fo", "null"}) {
            intentRows.push_back(
                {"pdfa-2b", szColorant, false, &content, true, szAlternate, "The color space is invalid."});
            intentRows.push_back({"pdfa-2b", szColorant, false, &image8, true, szAlternate,
                                  "Remove corrupt image that cannot be repaired."});
        }
    auto withSpace = [](std::string text, const std::string& space) {
        for (size_t at = text.find("$S"); at != std::string::npos; at = text.find("$S", at + space.size()))
            text.replace(at, 2, space);
        return text;
    };
    std::vector<std::string> preflighted;
    size_t nRow = 0;
    for (const SIntentRow& row : intentRows) {
        const std::string name = std::string(row.szColorant) + " of alternate " + row.szAlternate + " " +
                                 row.pPlace->szName + " under a " + (row.bGray ? "gray" : "RGB") +
                                 " intent at " + row.szLevel;
        SCOPED_TRACE(name);
        const std::string space = std::string("[/Separation /") + row.szColorant + " " + row.szAlternate +
                                  " << /FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [0.3 0.1 0.9] /N 1 >>]";
        const std::string in = folder.Path("in.pdf"),
                          out = folder.Path("out" + std::to_string(nRow++) + ".pdf");
        std::vector<std::string> bodies = {
            "<< /Type /Catalog /Pages 2 0 R /OutputIntents [<< /Type /OutputIntent /S /GTS_PDFA1 "
            "/OutputConditionIdentifier (x) /DestOutputProfile 5 0 R >>] >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] " + row.pPlace->pageKeys +
                " /Contents 4 0 R /Resources << " + withSpace(row.pPlace->resources, space) + " >> >>",
            StreamBody("", "0 0 1 rg 0 0 200 200 re f " + withSpace(row.pPlace->content, space)),
            StreamBody(row.bGray ? "/N 1" : "/N 3", row.bGray ? gray : rgb)};
        for (const std::string& object : row.pPlace->objects)
            bodies.push_back(withSpace(object, space));
        Save(in, WritePdf(bodies));
        const SLookedAt r = ConvertAndLook(folder, in, out, row.szLevel);
        EXPECT_EQ(r.m_run.m_nExit, 5) << r.m_run.m_out;
        EXPECT_NE(r.m_run.m_out.find(row.szEvent != nullptr ? row.szEvent : szNotCovered), std::string::npos)
            << r.m_run.m_out;
        EXPECT_EQ(r.m_run.m_out.find("Generate generic CMYK output intent."), std::string::npos)
            << r.m_run.m_out;
        EXPECT_EQ(r.m_check.m_nExit, 0) << r.m_check.m_out;
        if (row.bSameLook) {
            EXPECT_EQ(r.m_dShare, 0.0);
        }
        if (std::string(row.szLevel) == "pdfa-1b")
            preflighted.push_back(out);
    }
    if (!preflighttest::Installed())
        return;
    const std::map<std::string, bool> verdicts = preflighttest::PreflightVerdicts(preflighted);
    for (const std::string& out : preflighted) {
        const auto it = verdicts.find(out);
        EXPECT_TRUE(it != verdicts.end() && it->second) << out;
    }
}

// Entries whose value is of a kind no viewer reads there (a damaged file's number for a page's
// box, a name for a graphics state's flag, a damaged Subtype of an image's soft mask) are left
// out, or mended where the role says what they are: reported, the output passes our analysis
// and the page looks as poppler draws the input.
TEST(ConverterObjectHooks, EntriesOfAnotherKindMendedOrLeftOut) {
    struct SCase {
        const char* szName;
        std::string pageKeys, resources, content;
        std::vector<std::string> objects; // from object 5 on
        const char* szEvent;
    };
    const std::string square = "0 0 1 rg 20 20 100 100 re f";
    const std::string gray = StreamBody("/Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 "
                                        "/ColorSpace /DeviceRGB /SMask 6 0 R",
                                        std::string(12, '\x80'));
    const SCase cases[] = {
        // A graphics state that names a form's transparency group (a damaged reference) applies
        // the parameters it holds, and the group stays the form's: it took the graphics state's
        // copy, its DeviceRGB unconverted.
        {"graphics state that is a form's group", "", "/ExtGState << /G1 6 0 R >> /XObject << /X 5 0 R >>", "/G1 gs /X Do",
         {StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group 6 0 R", "1 0 0 rg 20 20 100 100 re f"),
          "<< /Type /Group /S /Transparency /CS /DeviceRGB /I false /K false >>"},
         "The value of the key Type is Group but must be ExtGState."},
        {"crop box that is a number", "/CropBox 85.5", "", square, {}, "The value of the key CropBox must not be of type real."},
        {"trim box that is a name", "/TrimBox /A", "", square, {}, "The value of the key TrimBox must not be of type name."},
        {"rotation that is an array", "/Rotate [0 0 595 842]", "", square, {},
         "The value of the key Rotate must not be of type array."},
        // A rotation beyond the integer limit turns no page in poppler (MuPDF turns it by what 32
        // bits keep of it): the page is copied unrotated. (Written as it was read, as a real, the
        // analysis of the copy rejected it; clamped to the limit, MuPDF turned it another way.)
        {"rotation beyond what 64 bits hold", "/Rotate 270500650074007300200061006", "", square, {},
         "An integer value is larger than 2^31-1."},
        {"rotation below the integer limit", "/Rotate -2147483740", "", square, {},
         "An integer value is larger than 2^31-1."},
        {"measure of a damaged type", "/VP [<< /Type /Viewport /BBox [0 0 100 100] /Measure << /Type /Masure /Subtype /RL "
         "/R (1 in = 1 in) /X [<< /U (in) /C 1 >>] /D [<< /U (in) /C 1 >>] /A [<< /U (sq in) /C 1 >>] >> >>]",
         "", square, {}, "The value of the key Type is Masure but must be Measure."},
        {"number format without its factor", "/VP [<< /Type /Viewport /BBox [0 0 100 100] /Measure << /Type /Measure "
         "/Subtype /RL /R (1 in = 1 in) /X [<< /U (in) /C 1 >>] /D [<< /U (in) /C 1 >>] /A [<< /U (sq in) /F 1 >>] >> >>]",
         "", square, {}, "The key C is required but missing."},
        {"graphics state flag that is a name", "", "/ExtGState << /G1 5 0 R >>", "/G1 gs " + square,
         {"<< /Type /ExtGState /op /OP /OP false >>"}, "The value of the key op must not be of type name."},
        {"graphics state width that is a string", "", "/ExtGState << /G1 5 0 R >>", "/G1 gs 0 0 1 RG 20 20 100 100 re S",
         {"<< /Type /ExtGState /LW (3) >>"}, "The value of the key LW must not be of type string."},
        {"soft mask of a damaged subtype", "", "/XObject << /I 5 0 R >>", "100 0 0 100 20 20 cm /I Do",
         {gray, StreamBody("/Type /XObject /Subtype /I\xC8" "age /Width 2 /Height 2 /BitsPerComponent 8 "
                           "/ColorSpace /DeviceGray",
                           std::string(4, '\xFF'))},
         "The value of the key Subtype is I"},
        {"encoding of a damaged type", "", "/Font << /F1 5 0 R >>", "BT 3 Tr /F1 24 Tf 20 20 Td (AAAA) Tj ET",
         {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding 6 0 R >>",
          "<< /Type /ru /Differences [65 /B] >>"},
         "The value of the key Type is ru but must be Encoding."},
        {"font of a damaged subtype", "", "/Font << /F1 5 0 R >>", "BT 3 Tr /F1 24 Tf 20 20 Td (AAAA) Tj ET",
         {"<< /Type /Font /Subtype /Trior /BaseFont /Helvetica >>"},
         "The value of the key Subtype is Trior but must be Type1."},
        // (Met first under a form's default resources, which name it beside the font that takes it.)
        {"default resources' encoding of a damaged type", "/Annots [5 0 R]", "", square,
         {"<< /Type /Annot /Subtype /Widget /Rect [0 0 10 10] /F 6 /FT /Tx /T (a) /DA (/Helv 0 Tf 0 g) "
          "/DR << /Encoding << /PDFDocEncoding 6 0 R >> /Font << /Helv 7 0 R >> >> >>",
          "<< /Type /ru /Differences [65 /B] >>",
          "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding 6 0 R >>"},
         "The value of the key Type is ru but must be Encoding."},
        // A reference to the number after the file's last object names nothing, also when the
        // page is read again after the conversion made an object in the input.
        {"font reference to the number after the last object", "", "/Font << /F1 5 0 R >>",
         "BT /F1 24 Tf 20 20 Td (AAAA) Tj ET", {}, "The name F1 of a font resource is unknown."},
    };
    CTempFolder folder;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.szName);
        const std::string in = folder.Path("in.pdf"), out = folder.Path("out.pdf");
        std::vector<std::string> bodies = {
            "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] " + c.pageKeys + " /Contents 4 0 R /Resources << " +
                c.resources + " >> >>",
            StreamBody("", c.content)};
        bodies.insert(bodies.end(), c.objects.begin(), c.objects.end());
        Save(in, WritePdf(bodies));
        ExpectRepairedAsViewersDraw(folder, in, out, c.szEvent);
    }
}

// A form's box or matrix that runs on over the entries after it (a damaged file that lost its
// closing bracket) holds the dictionaries those entries name: the repaired array keeps its
// numbers, and what the dropped elements name is not written (here a form whose Flate data are
// damaged, which nothing draws).
TEST(ConverterObjectHooks, NumberArrayRunningOverEntriesWritesNothingItNames) {
    struct SCase {
        const char* szName;
        std::string form; // object 5, painted as /X
        const char* szEvent;
    };
    const std::string red = "1 0 0 rg 20 20 100 100 re f";
    const SCase cases[] = {
        {"box over a reference", StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 200 200 /Resources 6 0 R]", red),
         "The value of the key BBox[4] must be of type number."},
        {"matrix over a dictionary",
         StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Matrix [1 0 0 1 0 0 /Resources << /XObject "
                    "<< /Fm0 7 0 R >> >>]",
                    red),
         "The value of the key Matrix[6] must be of type number."},
    };
    // A zlib header, then a stored block whose length and its complement disagree.
    const std::string damaged = std::string("\x78\x9c\x01\x05\x00\x00\x00", 7) + "1 0 0";
    CTempFolder folder;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.szName);
        const std::string in = folder.Path("in.pdf"), out = folder.Path("out.pdf");
        Save(in, OnePagePdf("/XObject << /X 5 0 R >>", "/X Do",
                            {c.form, "<< /XObject << /Fm0 7 0 R >> >>",
                             StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Filter /FlateDecode",
                                        damaged)}));
        ExpectRepairedAsViewersDraw(folder, in, out, c.szEvent);
        std::ifstream written(out, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
        EXPECT_EQ(bytes.find(damaged), std::string::npos);
    }
}

// The glyphs of a Type 3 font paint in the colours of the text that shows them, stroking as well
// as filling: where the content sets no colour, the copy states the converter's gray for both
// sides, so that a glyph that strokes passes the analysis at every level (at PDF/A-2 and later
// the stroke kept DeviceGray without an output intent) and looks as the input; so does it for
// invisible text.
TEST(ConverterObjectHooks, Type3GlyphsPaintInTheColoursOfTheirText) {
    struct SCase {
        const char* szName;
        const char* szProcedure;
        const char* szContent;
    } cases[] = {
        {"stroke", "1000 0 d0 0 0 750 750 re S", "BT /F1 12 Tf 50 150 Td (bb) Tj ET"},
        {"fill", "1000 0 d0 0 0 750 750 re f", "BT /F1 12 Tf 50 150 Td (bb) Tj ET"},
        {"stroke and fill", "1000 0 d0 0 0 750 750 re B", "BT /F1 12 Tf 50 150 Td (bb) Tj ET"},
        {"uncoloured", "1000 0 0 0 750 750 d1 0 0 750 750 re S", "BT /F1 12 Tf 50 150 Td (bb) Tj ET"},
        {"stroke after a fill colour", "1000 0 d0 0 0 750 750 re S", "0.5 g BT /F1 12 Tf 50 150 Td (bb) Tj ET"},
        {"stroke in a stroking gray", "1000 0 d0 20 w 0 0 750 750 re S", "0.5 G BT /F1 12 Tf 50 150 Td (bb) Tj ET"},
        // (Invisible text shows no glyph, but the analysis reads the procedures of its glyphs.)
        {"fill of invisible text", "1000 0 d0 0 0 750 750 re f", "BT 3 Tr /F1 12 Tf 50 150 Td (bb) Tj ET"},
        {"stroke of invisible text", "1000 0 d0 0 0 750 750 re S", "BT 3 Tr /F1 12 Tf 50 150 Td (bb) Tj ET"},
    };
    CTempFolder folder;
    for (const SCase& c : cases)
        for (const char* szLevel : {"pdfa-1b", "pdfa-2b", "pdfa-3b"}) {
            SCOPED_TRACE(std::string(c.szName) + " " + szLevel);
            const std::string in = folder.Path("in.pdf"), out = folder.Path("out.pdf");
            const std::string procedure = c.szProcedure;
            Save(in, OnePagePdf("/Font << /F1 5 0 R >>", c.szContent,
                                {"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 750 750] /FontMatrix [0.001 0 0 0.001 0 0] "
                                 "/CharProcs << /sq 6 0 R >> /Encoding << /Type /Encoding /Differences [98 /sq] >> "
                                 "/FirstChar 98 /LastChar 98 /Widths [1000] /Resources << >> >>",
                                 StreamBody("", procedure)}));
            const SLookedAt r = ConvertAndLook(folder, in, out, szLevel);
            EXPECT_EQ(r.m_run.m_nExit, 0) << r.m_run.m_out;
            EXPECT_EQ(r.m_check.m_nExit, 0) << r.m_check.m_out;
            EXPECT_EQ(r.m_dShare, 0.0);
        }
}

// An annotation's appearance is drawn as a form by viewers whatever its Subtype says (a
// damaged name, an image's, a value of another kind): the copy says Form, the repair is
// reported, the output passes our analysis and the page looks as poppler draws the input.
TEST(ConverterObjectHooks, AppearanceOfAnotherSubtypeWrittenAsForm) {
    struct SCase {
        const char* szName;
        const char* szSubtype;
        const char* szEvent; // nullptr: none
    } cases[] = {
        {"damaged name", "/Subtype /For", "The value of the key Subtype is For but must be Form."},
        {"image's subtype", "/Subtype /Image", "The value of the key Subtype is Image but must be Form."},
        {"integer", "/Subtype 7", "The value of the key Subtype is  but must be Form."},
        {"without subtype", "", nullptr},
    };
    CTempFolder folder;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.szName);
        const std::string in = folder.Path("in.pdf"), out = folder.Path("out.pdf");
        Save(in, WritePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Annots [5 0 R] >>",
                           StreamBody("", "0 0 1 rg 10 10 30 30 re f"),
                           "<< /Type /Annot /Subtype /Square /Rect [50 50 150 150] /F 4 /AP << /N 6 0 R >> >>",
                           StreamBody(std::string("/Type /XObject ") + c.szSubtype + " /BBox [0 0 100 100]",
                                      "1 0 0 rg 10 10 80 80 re f")}));
        const SLookedAt r = ConvertAndLook(folder, in, out, "pdfa-2b");
        EXPECT_EQ(r.m_run.m_nExit, c.szEvent != nullptr ? 5 : 0) << r.m_run.m_out;
        if (c.szEvent != nullptr) {
            EXPECT_NE(r.m_run.m_out.find(std::string("* Corrupt: ") + c.szEvent), std::string::npos) << r.m_run.m_out;
        }
        EXPECT_EQ(r.m_check.m_nExit, 0) << r.m_check.m_out;
        EXPECT_EQ(r.m_dShare, 0.0);
        const std::string page = ShowObject(out, PagesOf(out, CatalogOf(out)).at(0));
        const std::string annot = ShowObject(out, RefsIn(page, "Annots").at(0));
        const std::string form = ShowObject(out, RefOf(annot, "N"));
        EXPECT_NE(form.find("/Subtype /Form"), std::string::npos) << form;
    }
}

// An image's mask without Subtype (drawn as a mask by its role, as viewers draw it) whose Type
// is a damaged name is written as an image without it: the Type is optional, a wrong one fails
// the output's analysis.
TEST(ConverterObjectHooks, MaskByItsRoleLosesATypeOfAnotherName) {
    struct SCase {
        const char* szName;
        std::vector<std::string> objects; // from object 5, drawn as /I
    };
    const std::string gray = std::string("\x20\x80\xc0\xff", 4);
    const std::string entries = "/Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray";
    const SCase cases[] = {
        {"soft mask", {StreamBody("/Type /XObject /Subtype /Image /SMask 6 0 R " + entries, gray),
                       StreamBody("/Type /XO " + entries, gray)}},
        {"stencil mask", {StreamBody("/Type /XObject /Subtype /Image /Mask 6 0 R " + entries, gray),
                          StreamBody("/Type /XO /ImageMask true /Width 2 /Height 2", std::string("\x40\x80", 2))}},
    };
    CTempFolder folder;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.szName);
        const std::string in = folder.Path("in.pdf"), out = folder.Path("out.pdf");
        Save(in, OnePagePdf("/XObject << /I 5 0 R >>", "100 0 0 100 20 20 cm /I Do", c.objects));
        const SLookedAt r = ConvertAndLook(folder, in, out, "pdfa-2b");
        EXPECT_EQ(r.m_run.m_nExit, 0) << r.m_run.m_out;
        EXPECT_EQ(r.m_check.m_nExit, 0) << r.m_check.m_out;
        EXPECT_EQ(r.m_dShare, 0.0);
        std::ifstream written(out, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
        EXPECT_EQ(bytes.find("/XO "), std::string::npos);
        EXPECT_EQ(bytes.find("/XO/"), std::string::npos);
    }
}

// A widget's appearance without resources of its own draws with the form's default resources:
// the font that stands in for a font named there (and shown on the page with other letters)
// keeps the glyphs the appearance shows, so that the output passes its analysis and reads the
// same text; an appearance with resources of its own reads them as before. The appearance of
// another kind of annotation reads no default resources, as the analysis reads it: the name is
// unknown there and its text is not drawn, reported. (Its copy read them, and wrote a font that
// the preparation never met as shown there: without the glyphs, or, a font no page showed, not
// embedded.)
TEST(ConverterObjectHooks, WidgetAppearanceWithoutResourcesKeepsItsGlyphs) {
    struct SCase {
        const char* szName;
        const char* szResources; // of the appearance
        const char* szAnnotation; // the annotation's own entries
        const char* szPage;       // the page's content
        bool bDrawn;              // the appearance's text is written
    } cases[] = {
        {"without resources", "", "/Subtype /Widget /FT /Tx /T (a) /V (yyyy)", "BT /F1 20 Tf 10 150 Td (dd) Tj ET", true},
        {"with resources", "/Resources << /Font << /F0 6 0 R >> >>", "/Subtype /Widget /FT /Tx /T (a) /V (yyyy)",
         "BT /F1 20 Tf 10 150 Td (dd) Tj ET", true},
        {"free text without resources", "", "/Subtype /FreeText /Contents (yyyy)", "BT /F1 20 Tf 10 150 Td (dd) Tj ET",
         false},
        {"square without resources, its font shown nowhere else", "", "/Subtype /Square", "", false},
    };
    CTempFolder folder;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.szName);
        const std::string in = folder.Path("in.pdf"), out = folder.Path("out.pdf");
        const bool bWidget = std::string(c.szAnnotation).find("/Widget") != std::string::npos;
        Save(in, WritePdf({std::string("<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [") +
                               (bWidget ? "7 0 R" : "") + "] /DR << /Font << /F0 6 0 R >> >> /DA (/F0 12 Tf 0 g) >> >>",
                           "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Annots [7 0 R] "
                           "/Resources << /Font << /F1 6 0 R >> >> >>",
                           StreamBody("", c.szPage),
                           StreamBody(std::string("/Type /XObject /Subtype /Form /BBox [0 0 100 20] ") + c.szResources,
                                      "/Tx BMC BT /F0 12 Tf 2 4 Td (yyyy) Tj ET EMC"),
                           "<< /Type /Font /Subtype /TrueType /BaseFont /Arial /Encoding /WinAnsiEncoding >>",
                           std::string("<< /Type /Annot ") + c.szAnnotation +
                               " /Rect [10 50 110 70] /F 4 /P 3 0 R /AP << /N 5 0 R >> /DA (/F0 12 Tf 0 g) >>"}));
        const tooltest::SProcess r = ConvertFile(in, out, "pdfa-2b");
        EXPECT_EQ(r.m_nExit, c.bDrawn ? 0 : 5) << r.m_out;
        EXPECT_EQ(r.m_out.find("* Corrupt: The name F0 of a font resource is unknown.") == std::string::npos, c.bDrawn)
            << r.m_out;
        const tooltest::SProcess check =
            tooltest::RunProcess({tooltest::ToolPath("pdfcheck"), out, "--level", "pdfa-2b", "--details"});
        EXPECT_EQ(check.m_nExit, 0) << check.m_out;
        const std::string text = tooltest::RunProcess({"/usr/bin/pdftotext", out, "-"}).m_out;
        EXPECT_EQ(text.find("yyyy") != std::string::npos, c.bDrawn) << text;
        EXPECT_EQ(text.find("dd") != std::string::npos, *c.szPage != 0) << text;
    }
}

// Damaged document-level entries that viewers read past: an outline root whose Type is no
// longer Outlines is still the root (its copy says Outlines), and catalog entries that must
// hold dictionaries but hold values of another kind (a damaged reference read as a number) or
// name objects of another kind (the catalog itself, a page) are left out. Each repair is reported; the output passes its own analysis (it failed it before).
TEST(ConverterObjectHooks, DamagedRootTypeAndCatalogEntriesOfAnotherKind) {
    struct SCase {
        const char* szName;
        std::string catalog;
        const char* szOutlinesType; // in the copy ("" for no outlines)
        std::vector<const char*> events;
        const char* szCatalogType = "/Type /Catalog";
    } cases[] = {
        {"outline root of another type", "/Outlines 5 0 R", "/Type /Outlines",
         {"The value of the key Type is O but must be Outlines."}},
        {"entries that are no dictionaries", "/Outlines 2 /Names (names) /ViewerPreferences [1] /MarkInfo true", "",
         {"The value of the key Outlines must not be of type integer.",
          "The value of the key Names must not be of type string.",
          "The value of the key ViewerPreferences must not be of type array.",
          "The value of the key MarkInfo must not be of type boolean."}},
        // (A stream's value reads as its dictionary: the copy kept it.)
        {"entries that are streams", "/Names 4 0 R /ViewerPreferences 4 0 R", "",
         {"The value of the key Names must not be of type stream.",
          "The value of the key ViewerPreferences must not be of type stream."}},
        // (Copied, the catalog was its own outline root, form and collection.)
        {"entries naming objects of another kind", "/Outlines 1 0 R /AcroForm 1 0 R /Collection 3 0 R", "",
         {"The value of the key Type is Catalog but must be Outlines.",
          "The key Type has a value Catalog which is prohibited.",
          "The value of the key Type is Page but must be Collection."}},
        // (The catalog whose Type key a damaged byte changed is the catalog still: copied, it
        // was its own outline root.)
        {"entries naming the catalog of a damaged Type key", "/Outlines 1 0 R", "",
         {"The value of the key Type is Catalog but must be Outlines."}, "/Typj /Catalog"},
        // (An object whose value is a reference again, damaged object stream offsets leave them,
        // is judged as the object at the chain's end, whose value its copy writes.)
        {"entries named through a reference to a value of another kind", "/Names 7 0 R /ViewerPreferences 9 0 R", "",
         {"The value of the key Names must not be of type string.",
          "The value of the key ViewerPreferences must not be of type stream."}},
    };
    CTempFolder folder;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.szName);
        const std::string in = folder.Path("in.pdf"), out = folder.Path("out.pdf");
        Save(in, WritePdf({"<< " + std::string(c.szCatalogType) + " /Pages 2 0 R " + c.catalog + " >>",
                           "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
                           StreamBody("", "0 0 m 10 10 l S"), "<< /Type /O /First 6 0 R /Last 6 0 R /Count 1 >>",
                           "<< /Title (One) /Parent 5 0 R /Dest [3 0 R /Fit] >>", "8 0 R", "(names)", "4 0 R"}));
        const tooltest::SProcess r = ConvertFile(in, out, "pdfa-2b");
        EXPECT_EQ(r.m_nExit, 5) << r.m_out;
        for (const char* szEvent : c.events)
            EXPECT_NE(r.m_out.find(std::string("* Corrupt: ") + szEvent), std::string::npos) << szEvent << "\n" << r.m_out;
        EXPECT_EQ(tooltest::RunProcess({tooltest::ToolPath("pdfcheck"), out, "--level", "pdfa-2b"}).m_nExit, 0);
        const std::string catalog = ShowObject(out, RefOf(ShowObject(out, "trailer"), "Root"));
        for (const char* szKey : {"/Names", "/ViewerPreferences", "/MarkInfo"})
            EXPECT_EQ(catalog.find(szKey), std::string::npos) << catalog;
        const std::string outlines = RefOf(catalog, "Outlines");
        EXPECT_EQ(outlines.empty(), std::string(c.szOutlinesType).empty()) << catalog;
        if (!outlines.empty())
            EXPECT_NE(ShowObject(out, outlines).find(c.szOutlinesType), std::string::npos) << ShowObject(out, outlines);
    }
}

// Page entries that viewers read only as one kind of value but that hold a value of another
// kind (a viewport list cut down to a name, a number where a dictionary belongs) are ignored by
// viewers: they are left out, each reported, and the output passes its analysis; entries of the
// right kind stay.
TEST(ConverterObjectHooks, PageEntriesOfAnotherKindLeftOut) {
    struct SCase {
        const char* szName;
        const char* szEntries;
        std::vector<const char*> events;
        std::vector<const char*> kept; // in the copy of the page
    } cases[] = {
        {"viewport list cut to a name", "/VP /Measure", {"The value of the key VP must not be of type name."}, {}},
        {"entries of other kinds", "/Group 5 /Trans [1] /Dur /D /UserUnit (1) /Tabs 3",
         {"The value of the key Group must not be of type integer.",
          "The value of the key Trans must not be of type array.", "The value of the key Dur must not be of type name.",
          "The value of the key UserUnit must not be of type string.",
          "The value of the key Tabs must not be of type integer."},
         {}},
        {"web capture identifier and date of other kinds", "/ID 12 /LastModified /D",
         {"The value of the key ID must not be of type integer.",
          "The value of the key LastModified must not be of type name."},
         {}},
        {"entries of their kinds", "/VP [] /Dur 2.5 /Tabs /R /ID (i) /LastModified (D:2020)", {},
         {"/VP [ ]", "/Dur 2.5", "/Tabs /R", "/ID (i)", "/LastModified (D:2020)"}},
    };
    CTempFolder folder;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.szName);
        const std::string in = folder.Path("in.pdf"), out = folder.Path("out.pdf");
        Save(in, WritePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                           std::string("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R ") +
                               c.szEntries + " >>",
                           StreamBody("", "0 0 m 10 10 l S")}));
        const tooltest::SProcess r = ConvertFile(in, out, "pdfa-2b");
        EXPECT_EQ(r.m_nExit, c.events.empty() ? 0 : 5) << r.m_out;
        for (const char* szEvent : c.events)
            EXPECT_NE(r.m_out.find(std::string("* Corrupt: ") + szEvent), std::string::npos) << szEvent << "\n" << r.m_out;
        EXPECT_EQ(tooltest::RunProcess({tooltest::ToolPath("pdfcheck"), out, "--level", "pdfa-2b"}).m_nExit, 0);
        const std::string page = ShowObject(out, PagesOf(out, CatalogOf(out)).at(0));
        for (const char* szKey : {"/VP", "/Group", "/Trans", "/Dur", "/UserUnit", "/Tabs", "/ID", "/LastModified"}) {
            bool bKept = false;
            for (const char* szKept : c.kept)
                bKept = bKept || std::string(szKept).rfind(szKey, 0) == 0;
            if (!bKept) {
                EXPECT_EQ(page.find(szKey), std::string::npos) << page;
            }
        }
        for (const char* szKept : c.kept)
            EXPECT_NE(page.find(szKept), std::string::npos) << szKept << "\n" << page;
    }
}

// The web capture identifier and date of change of a form or an image are strings: a value of
// another kind (a damaged file's number or name) is left out, reported, and the output passes its
// analysis.
TEST(ConverterObjectHooks, FormAndImageCaptureEntriesOfAnotherKindLeftOut) {
    const struct {
        const char* szForm;
        const char* szImage;
        const char* szEvent;
    } cases[] = {
        {"/ID 12", "", "The value of the key ID must not be of type integer."},
        {"/LastModified /D", "", "The value of the key LastModified must not be of type name."},
        {"", "/ID 12", "The value of the key ID must not be of type integer."},
        {"", "/LastModified [1]", "The value of the key LastModified must not be of type array."},
    };
    CTempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.szForm) + c.szImage);
        const std::string in = folder.Path("in.pdf"), out = folder.Path("out.pdf");
        Save(in, WritePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
                           "/Resources << /XObject << /X1 5 0 R /I1 6 0 R >> >> >>",
                           StreamBody("", "/X1 Do q 20 0 0 20 100 100 cm /I1 Do Q"),
                           StreamBody(std::string("/Type /XObject /Subtype /Form /BBox [0 0 100 100] ") + c.szForm,
                                      "0 0 1 rg 10 10 30 30 re f"),
                           StreamBody(std::string("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace "
                                                  "/DeviceGray /BitsPerComponent 8 ") +
                                          c.szImage,
                                      "\x80")}));
        const tooltest::SProcess r = ConvertFile(in, out, "pdfa-2b");
        EXPECT_EQ(r.m_nExit, 5) << r.m_out;
        EXPECT_NE(r.m_out.find(std::string("* Corrupt: ") + c.szEvent), std::string::npos) << r.m_out;
        const tooltest::SProcess check = tooltest::RunProcess({tooltest::ToolPath("pdfcheck"), out, "--level", "pdfa-2b"});
        EXPECT_EQ(check.m_nExit, 0) << check.m_out;
    }
}

// Stream data whose filters decode them only part way (Flate data with a damaged byte, or cut
// short) are written anew from what decodes, the repair reported as corrupt input: in a file
// whose cross-reference data are lost (so that the analysis of the input, which walks the table,
// does not mark them), copied as they were, they failed the analysis of the output; in a sound
// file, which the analysis marks, they were written anew without an event, the conversion
// reported as successful.
TEST(ConverterObjectHooks, StreamDataThatDecodeOnlyPartWayAreWrittenAnew) {
    // "0123456789abcdef" 64 times, deflated (33 bytes); the same with byte 10 changed, and cut
    // after 16 bytes.
    const std::string flate = testbytes::Hex("789c3330343236313533b7b04c4c4a4e494d3318e58ff247f923860f0037901890");
    std::string damaged = flate;
    damaged[10] = static_cast<char>(damaged[10] ^ 0xFF);
    const std::pair<std::string, const char*> cases[] = {
        {damaged, "The Flate encoded data are corrupt (incorrect data check)."},
        {flate.substr(0, 16), "The Flate encoded data end unexpectedly."},
    };
    CTempFolder folder;
    for (const bool bLostTable : {true, false})
    for (const auto& [data, szEvent] : cases) {
        SCOPED_TRACE(std::string(szEvent) + (bLostTable ? ", table lost" : ", sound table"));
        const std::string in = folder.Path("in.pdf"), out = folder.Path("out.pdf");
        // Object 5 is a certificate of the catalog's security store; startxref leads nowhere
        // where the table is lost.
        std::string pdf = WritePdf({"<< /Type /Catalog /Pages 2 0 R /DSS << /Certs [5 0 R] >> >>",
                                    "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
                                    StreamBody("", "1 0 0 rg 20 20 100 100 re f"),
                                    StreamBody("/Filter /FlateDecode", data)});
        if (bLostTable)
            pdf.replace(pdf.rfind("startxref\n") + 10, std::string::npos, "7\n%%EOF\n");
        Save(in, pdf);
        const SLookedAt r = ConvertAndLook(folder, in, out, "pdfa-2b");
        EXPECT_EQ(r.m_run.m_nExit, 5) << r.m_run.m_out;
        EXPECT_NE(r.m_run.m_out.find(std::string("* Corrupt: ") + szEvent), std::string::npos) << r.m_run.m_out;
        EXPECT_EQ(r.m_check.m_nExit, 0) << r.m_check.m_out;
        EXPECT_EQ(tooltest::RunProcess({"/usr/bin/qpdf", "--check", out}).m_nExit, 0);
        EXPECT_EQ(r.m_dShare, 0.0);
    }
}

// A form that no content draws (the value of the catalog's /Names /AP tree) whose Flate data
// decode only part way is written anew from what decodes, the repair reported as corrupt input:
// the copy, which converts the content of the forms that content draws, copied it as it lay and
// the analysis of the output rejected it. A sound such form stays as it is.
TEST(ConverterObjectHooks, UndrawnFormDataThatDecodeOnlyPartWayAreWrittenAnew) {
    const std::string flate = testbytes::Hex("789c3330343236313533b7b04c4c4a4e494d3318e58ff247f923860f0037901890");
    std::string damaged = flate;
    damaged[10] = static_cast<char>(damaged[10] ^ 0xFF);
    const std::pair<std::string, const char*> cases[] = {
        {damaged, "The Flate encoded data are corrupt (incorrect data check)."},
        {flate.substr(0, 16), "The Flate encoded data end unexpectedly."},
        {flate, nullptr},
    };
    CTempFolder folder;
    for (const auto& [data, szEvent] : cases) {
        SCOPED_TRACE(szEvent != nullptr ? szEvent : "sound data");
        const std::string in = folder.Path("in.pdf"), out = folder.Path("out.pdf");
        Save(in, WritePdf({"<< /Type /Catalog /Pages 2 0 R /Names << /AP 5 0 R >> >>",
                           "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << >> /Contents 4 0 R >>",
                           StreamBody("", "1 0 0 rg 20 20 100 100 re f"), "<< /Names [(x) 6 0 R] >>",
                           StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 24 24] /Filter /FlateDecode", data)}));
        const SLookedAt r = ConvertAndLook(folder, in, out, "pdfa-2b");
        EXPECT_EQ(r.m_run.m_nExit, szEvent != nullptr ? 5 : 0) << r.m_run.m_out;
        if (szEvent != nullptr)
            EXPECT_NE(r.m_run.m_out.find(std::string("* Corrupt: ") + szEvent), std::string::npos) << r.m_run.m_out;
        EXPECT_EQ(r.m_check.m_nExit, 0) << r.m_check.m_out;
        EXPECT_EQ(tooltest::RunProcess({"/usr/bin/qpdf", "--check", out}).m_nExit, 0);
        EXPECT_EQ(r.m_dShare, 0.0);
    }
}

// Streams under a filter no decoder reads (a damaged filter name, alone or in a list, a JPEG
// whose data are no JPEG): viewers read none of their data. An image is written from nothing
// or goes (poppler draws none), an undrawn form and a colour space's lookup keep no data; each is
// reported, and the output passes our analysis (the copy wrote the data under the filter it
// cannot read) and looks as poppler draws the input. (A filter that is a string is passed over,
// and the data are read as they lie, as poppler reads them.)
TEST(ConverterObjectHooks, StreamsUnderAFilterNoDecoderReadsLeftOut) {
    struct SCase {
        const char* szName;
        std::string catalogKeys;
        std::string resources;
        std::string content;
        std::vector<std::string> objects; // objects 5 on
        const char* szEvent;
    };
    const std::string image = "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray "
                              "/BitsPerComponent 8 ";
    const std::string draw = "100 0 0 100 50 50 cm /X Do";
    const SCase cases[] = {
        {"image under a damaged name", "", "/XObject << /X 5 0 R >>", draw,
         {StreamBody(image + "/Filter /FlateDecodx", "abcd")}, "The filter FlateDecodx is unknown."},
        {"image under a damaged name in a list", "", "/XObject << /X 5 0 R >>", draw,
         {StreamBody(image + "/Filter [/ASCIn85Decode /FlateDecode]", "abcd~>")},
         "The filter ASCIn85Decode is unknown."},
        {"image of JPEG data that are none", "", "/XObject << /X 5 0 R >>", draw,
         {StreamBody(image + "/Filter /DCTDecode", std::string(64, 'x'))}, "Error in JPEG data: Not a JPEG file"},
        {"soft mask of an image under a damaged name", "", "/XObject << /X 5 0 R >>", draw,
         {StreamBody(image + "/SMask 6 0 R", "\x10\x20\x30\x40"),
          StreamBody(image + "/Filter /ASCIIHexDecodx", "ff00ff00>")},
         "The filter ASCIIHexDecodx is unknown."},
        {"lookup of a colour space under a damaged name", "", "/ColorSpace << /C [/Indexed /DeviceRGB 1 5 0 R] >>",
         "/C cs 1 scn 20 20 100 100 re f", {StreamBody("/Filter /ASCIn85Decode", "s8W-!zz~>")},
         "The filter ASCIn85Decode is unknown."},
        {"lookup of a colour space under a filter that is a string", "", "/ColorSpace << /C [/Indexed /DeviceRGB 1 5 0 R] >>",
         "/C cs 1 scn 20 20 100 100 re f", {StreamBody("/Filter (x)", "s8W-!zz~>")},
         "The value of the key Filter must not be of type string."},
        {"lookup of a colour space under a list holding a number", "",
         "/ColorSpace << /C [/Indexed /DeviceRGB 1 5 0 R] >>", "/C cs 1 scn 20 20 100 100 re f",
         {StreamBody("/Filter [/ASCII85Decode 1.5]", "s8W-!zz~>")}, "The value of the key Filter[] must be of type name."},
        // (Its Filter read as nothing while the space's copy, which the tint transform is part
        // of, was being filled: the copy kept the data under a reference to the space's copy.)
        {"tint transform whose Filter names its own colour space", "", "/ColorSpace << /C 5 0 R >>",
         "/C cs 1 scn 20 20 100 100 re f",
         {"[/Separation /Spot /DeviceCMYK 6 0 R]",
          StreamBody("/FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1 0 1] /Size [2] /BitsPerSample 8 /Filter 5 0 R",
                     std::string(4, '\0') + std::string(4, '\xff'))},
         "The value of the key Filter[] must be of type name."},
        {"undrawn form under a damaged name", "/Names << /AP 5 0 R >>", "", "1 0 0 rg 20 20 100 100 re f",
         {"<< /Names [(x) 6 0 R] >>", StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 24 24] /Filter /FlateDecodx",
                                                 "0 0 m 10 10 l S")},
         "The filter FlateDecodx is unknown."},
    };
    CTempFolder folder;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.szName);
        const std::string in = folder.Path("in.pdf"), out = folder.Path("out.pdf");
        std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R " + c.catalogKeys + " >>",
                                           "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
                                           "/Resources << " +
                                               c.resources + " >> >>",
                                           StreamBody("", c.content)};
        bodies.insert(bodies.end(), c.objects.begin(), c.objects.end());
        Save(in, WritePdf(bodies));
        ExpectRepairedAsViewersDraw(folder, in, out, c.szEvent);
    }
}

// A link's web address longer than a string may be (a damaged file's string whose closing
// parenthesis was lost runs on over the objects after it) names no page a viewer can open: the
// action goes, reported, and the output passes our analysis (the copy wrote the whole address).
// An address within the limit stays.
TEST(ConverterObjectHooks, LinkAddressLongerThanAStringMayBeLeftOut) {
    const std::pair<size_t, const char*> cases[] = {
        {40000, "A string length exceeds the limit defined by the standard."},
        {30000, nullptr},
    };
    CTempFolder folder;
    for (const auto& [nLength, szEvent] : cases) {
        SCOPED_TRACE(nLength);
        const std::string in = folder.Path("in.pdf"), out = folder.Path("out.pdf");
        const std::string address = "https://a.example/" + std::string(nLength - 18, 'x');
        Save(in, OnePagePdf("", "0 0 1 RG 20 40 120 30 re S",
                            {"<< /Type /Annot /Subtype /Link /Rect [20 40 140 70] /Border [0 0 0] /F 4 "
                             "/A << /S /URI /URI (" + address + ") >> >>"},
                            200, "/Annots [5 0 R]"));
        const SLookedAt r = ConvertAndLook(folder, in, out, "pdfa-2b");
        EXPECT_EQ(r.m_run.m_nExit, szEvent != nullptr ? 5 : 0) << r.m_run.m_out;
        if (szEvent != nullptr)
            EXPECT_NE(r.m_run.m_out.find(std::string("* Corrupt: ") + szEvent), std::string::npos) << r.m_run.m_out;
        EXPECT_EQ(r.m_check.m_nExit, 0) << r.m_check.m_out;
        EXPECT_EQ(r.m_run.m_out.find("Remove URI action.") != std::string::npos, szEvent != nullptr) << r.m_run.m_out;
        EXPECT_EQ(r.m_dShare, 0.0);
    }
}

// An image's Flate data that hold all its samples but end damaged (a wrong check value, or cut
// before it), in a file whose table is rebuilt: the analysis reads on past the samples to the
// data's end, and the copy, which takes only data that the analysis read cleanly to their end
// as sound without decoding them again, writes the damaged data anew (copied as they were, the
// output's data were damaged), reported; sound data stay as they are.
TEST(ConverterObjectHooks, ImageDataDamagedPastTheirSamplesAreWrittenAnew) {
    const std::string flate = testbytes::FlateSamplesWithZerosPastThem();
    std::string wrongCheck = flate;
    wrongCheck.back() = static_cast<char>(wrongCheck.back() ^ 0x01);
    const struct {
        const char* m_szName;
        std::string m_data;
        const char* m_szEvent; // the repair's event, null for sound data
    } cases[] = {
        {"a wrong check value", wrongCheck, "The Flate encoded data are corrupt (incorrect data check)."},
        {"cut before the check value", flate.substr(0, flate.size() - 4), "The Flate encoded data end unexpectedly."},
        {"sound", flate, nullptr},
    };
    CTempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_szName);
        const std::string in = folder.Path("in.pdf"), out = folder.Path("out.pdf");
        std::string pdf = WritePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
                           "/Resources << /XObject << /Im0 5 0 R >> >> >>",
                           StreamBody("", "q 100 0 0 100 20 20 cm /Im0 Do Q"),
                           StreamBody("/Type /XObject /Subtype /Image /Width 4 /Height 4 /ColorSpace "
                                      "/DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode",
                                      c.m_data)});
        // startxref leads nowhere: the table is rebuilt, and the objects are not marked by number.
        pdf.replace(pdf.rfind("startxref\n") + 10, std::string::npos, "7\n%%EOF\n");
        Save(in, pdf);
        const SLookedAt r = ConvertAndLook(folder, in, out, "pdfa-2b");
        // The rebuilt table is reported whatever the image (exit 5).
        EXPECT_EQ(r.m_run.m_nExit, 5) << r.m_run.m_out;
        EXPECT_EQ(r.m_check.m_nExit, 0) << r.m_check.m_out;
        // qpdf decodes the output's streams to their end: the image's data are sound.
        const auto check = tooltest::RunProcess({"/usr/bin/qpdf", "--check", out});
        EXPECT_EQ(check.m_nExit, 0) << check.m_out;
        // Damaged data are written anew, reported; sound ones kept as they were.
        std::ifstream written(out, std::ios::binary);
        const std::string output((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
        EXPECT_EQ(output.find(c.m_data) == std::string::npos, c.m_szEvent != nullptr);
        if (c.m_szEvent != nullptr) {
            EXPECT_NE(r.m_run.m_out.find(std::string("* Corrupt: ") + c.m_szEvent), std::string::npos) << r.m_run.m_out;
        }
        EXPECT_EQ(r.m_dShare, 0.0);
    }
}

} // namespace objhooks

namespace objhooks {

// A Type 3 font without resources of its own, shown on two pages: its glyph for 'a' sets a font
// that only the second page's resources name (a viewer finds it there when it draws the glyph
// on that page). The rebuilt font serves both pages: its glyph finds the font through the
// pages, so the output embeds it, passes our analysis and the second page keeps its look.
TEST(ConverterObjectHooks, Type3GlyphFontFromAnotherPage) {
    CTempFolder folder;
    const std::string in = folder.Path("in.pdf"), out = folder.Path("out.pdf");
    Save(in, WritePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
                       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 5 0 R "
                       "/Resources << /Font << /T 7 0 R >> >> >>",
                       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 6 0 R "
                       "/Resources << /Font << /T 7 0 R /F2 10 0 R >> >> >>",
                       StreamBody("", "BT /T 40 Tf 20 20 Td (b) Tj ET"), StreamBody("", "BT /T 40 Tf 20 20 Td (a) Tj ET"),
                       "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 750 750] /FontMatrix [0.001 0 0 0.001 0 0] "
                       "/CharProcs << /a 8 0 R /b 9 0 R >> /Encoding << /Type /Encoding /Differences [97 /a /b] >> "
                       "/FirstChar 97 /LastChar 98 /Widths [1000 1000] >>",
                       StreamBody("", "1000 0 0 0 750 750 d1 BT /F2 1000 Tf 0 0 Td (A) Tj ET"),
                       StreamBody("", "1000 0 0 0 750 750 d1 0 0 750 750 re f"),
                       "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"}));
    const tooltest::SProcess r = ConvertFile(in, out, "pdfa-2b");
    EXPECT_EQ(r.m_nExit, 0) << r.m_out;
    EXPECT_EQ(r.m_out.find("of a font resource is unknown"), std::string::npos) << r.m_out;
    EXPECT_EQ(tooltest::RunProcess({tooltest::ToolPath("pdfcheck"), out, "--level", "pdfa-2b"}).m_nExit, 0);
    const convtest::SRgbPage before = convtest::RenderRgb(in, folder.Path("in"), 2);
    const convtest::SRgbPage after = convtest::RenderRgb(out, folder.Path("out"), 2);
    ASSERT_FALSE(before.pixels.empty());
    // The 'A' is drawn by an embedded substitute of Helvetica: as much ink, in nearly the same
    // shape.
    auto ink = [](const convtest::SRgbPage& page) {
        size_t n = 0;
        for (size_t i = 0; i + 2 < page.pixels.size(); i += 3)
            n += page.pixels[i] < 128 && page.pixels[i + 1] < 128 && page.pixels[i + 2] < 128 ? 1 : 0;
        return static_cast<double>(n);
    };
    ASSERT_GT(ink(before), 100.0);
    EXPECT_NEAR(ink(after), ink(before), 0.2 * ink(before));
    EXPECT_LT(convtest::DifferingBlockShare(before, after), 0.012);
}

} // namespace objhooks

namespace objhooks {

// Text shown after a font name the resources do not have, in page content and in a Type 3
// glyph procedure: a viewer has no font to draw it with, so the copy drops it (the unknown name
// is reported) and writes no stand-in font; the font the graphics state restores shows text
// again. The output passes our analysis.
TEST(ConverterObjectHooks, TextWithUnknownFontDropped) {
    struct SCase {
        const char* szName;
        std::string content;
        std::string pageFonts;
    };
    const SCase cases[] = {
        {"page content", "BT /F1 20 Tf 20 20 Td (Kept) Tj ET q BT /F9 20 Tf 20 40 Td (Lost) Tj ET Q BT 20 60 Td (Again) Tj ET",
         "/F1 6 0 R"},
        {"glyph procedure", "BT /F1 20 Tf 20 20 Td (Kept) Tj ET BT /T 20 Tf 20 40 Td (a) Tj ET BT /F1 20 Tf 20 60 Td (Again) Tj ET",
         "/F1 6 0 R /T 7 0 R"},
    };
    CTempFolder folder;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.szName);
        const std::string in = folder.Path("in.pdf"), out = folder.Path("out.pdf");
        Save(in, OnePagePdf("/Font << " + c.pageFonts + " >>", c.content,
                            {"<< >>", "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
                             "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 750 750] /FontMatrix [0.001 0 0 0.001 0 0] "
                             "/CharProcs << /a 8 0 R >> /Encoding << /Type /Encoding /Differences [97 /a] >> "
                             "/FirstChar 97 /LastChar 97 /Widths [1000] /Resources << >> >>",
                             StreamBody("", "1000 0 0 0 750 750 d1 BT /R98 1000 Tf 0 0 Td (Lost) Tj ET")},
                            100));
        const tooltest::SProcess r = ConvertFile(in, out, "pdfa-2b");
        EXPECT_EQ(r.m_nExit, 5) << r.m_out;
        EXPECT_NE(r.m_out.find("of a font resource is unknown"), std::string::npos) << r.m_out;
        EXPECT_EQ(tooltest::RunProcess({tooltest::ToolPath("pdfcheck"), out, "--level", "pdfa-2b"}).m_nExit, 0);
        const std::string text = tooltest::RunProcess({"/usr/bin/pdftotext", out, "-"}).m_out;
        EXPECT_NE(text.find("Kept"), std::string::npos) << text;
        EXPECT_NE(text.find("Again"), std::string::npos) << text;
        EXPECT_EQ(text.find("Lost"), std::string::npos) << text;
        const std::string content = tooltest::RunProcess({"/usr/bin/qpdf", "--qdf", "--object-streams=disable", out, "-"}).m_out;
        EXPECT_EQ(content.find("(Lost)"), std::string::npos);
        EXPECT_EQ(content.find("/BaseFont /Helvetica"), std::string::npos);
    }
}

} // namespace objhooks

namespace objhooks {

// Numbers beyond the PDF/A-1 limit (+-32767) in painting objects and content, where clamping
// them would move what is drawn on the page: a tiling pattern whose box and steps are that
// large, a rectangle reaching far beyond the page, paths in units that small (a dashed stroke,
// a clip), axial and mesh shadings whose coordinates are that large (drawn by sh and by a
// shading pattern). Each output passes our PDF/A-1b analysis and looks as the input does.
TEST(ConverterObjectHooks, PdfA1NumberLimitsKeepTheLook) {
    struct SCase {
        const char* szName;
        std::string resources;
        std::string content;
        std::vector<std::string> objects; // from object 5 on
    };
    const std::string axial = "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 200000 0] /Extend [true true] "
                              "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>";
    // A red, a green and a blue corner of a triangle over the page (16-bit coordinates).
    const std::string mesh = StreamBody("/ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 16 "
                                        "/BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 400000 0 400000 0 1 0 1 0 1] "
                                        "/Filter /ASCIIHexDecode",
                                        "00 0000 0000 FF0000 00 FFFF 0000 00FF00 00 0000 FFFF 0000FF>");
    const SCase cases[] = {
        {"tiling pattern", "/Pattern << /P 5 0 R >>", "/Pattern cs /P scn 20 20 160 160 re f",
         {StreamBody("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1000000 1000000] /XStep 1000000 "
                     "/YStep 1000000 /Matrix [0.00005 0 0 0.00005 20 20] /Resources << >>",
                     "1 0 0 rg 1000000 0 0 500000 0 0 cm 0 0 1 1 re f")}},
        {"rectangle beyond the page", "", "1 0 0 rg -40000 -40000 80000 80000 re f", {}},
        {"dashed stroke in small units", "",
         "0.0001 0 0 0.0001 0 0 cm 1 0 0 RG 20000 w [30000 10000] 0 d 200000 1000000 m 1800000 1000000 l "
         "1800000 1500000 l S",
         {}},
        {"clip in small units", "",
         "0.0001 0 0 0.0001 0 0 cm 200000 200000 1000000 1000000 re W n 1 0 0 rg 0 0 2000000 2000000 re f "
         "0 0 1 rg 0 0 1500000 1500000 re f",
         {}},
        {"axial shading by sh", "/Shading << /S 5 0 R >>", "20 20 160 160 re W n 0.001 0 0 0.001 0 0 cm /S sh",
         {axial}},
        {"axial shading pattern", "/Pattern << /P 5 0 R >>", "/Pattern cs /P scn 20 20 160 160 re f",
         {"<< /PatternType 2 /Matrix [0.001 0 0 0.001 0 0] /Shading " + axial + " >>"}},
        {"mesh shading by sh", "/Shading << /S 5 0 R >>", "0.0005 0 0 0.0005 0 0 cm /S sh", {mesh}},
    };
    CTempFolder folder;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.szName);
        const std::string in = folder.Path("in.pdf"), out = folder.Path("out.pdf");
        Save(in, OnePagePdf(c.resources, c.content, c.objects));
        const SLookedAt r = ConvertAndLook(folder, in, out, "pdfa-1b");
        EXPECT_EQ(r.m_run.m_nExit, 0) << r.m_run.m_out;
        EXPECT_EQ(r.m_check.m_nExit, 0) << r.m_check.m_out;
        EXPECT_LT(r.m_dShare, 0.005);
    }
}

} // namespace objhooks

namespace objhooks {

// The bytes of the installed DejaVuSans, empty when it is not installed.
std::string DejaVuSansProgram() {
    std::ifstream file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// A simple font whose program is an OpenType program (FontFile3 /OpenType), which PDF/A-1 does
// not allow: with CFF outlines and with TrueType outlines. The output's program is the one the
// OpenType program holds, bare; it passes our PDF/A-1b analysis and the page looks and reads
// as the input does.
TEST(ConverterObjectHooks, PdfA1SimpleFontOpenTypeProgramGoesBare) {
    struct SCase {
        const char* szName;
        const char* szPath;
        const char* szFont;
        const char* szSubtype;
        std::map<char, double> widths; // of the characters shown
    };
    const SCase cases[] = {
        {"CFF outlines", "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf", "NimbusSans-Regular", "Type1",
         {{'H', 722}, {'e', 556}, {'l', 222}, {'o', 556}}},
        {"TrueType outlines", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "DejaVuSans", "TrueType",
         {{'H', 751.953}, {'e', 615.234}, {'l', 277.832}, {'o', 611.816}}},
    };
    CTempFolder folder;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.szName);
        if (!fs::exists(c.szPath))
            GTEST_SKIP() << c.szPath << " not installed";
        std::ifstream file(c.szPath, std::ios::binary);
        const std::string program((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        std::string widths;
        for (char ch = 'H'; ch <= 'o'; ++ch)
            widths += " " + std::to_string(c.widths.count(ch) ? c.widths.at(ch) : 0.0);
        const std::string in = folder.Path("in.pdf"), out = folder.Path("out.pdf");
        Save(in, OnePagePdf("/Font << /F1 5 0 R >>", "BT /F1 30 Tf 20 80 Td (Hello) Tj ET",
                            {"<< /Type /Font /Subtype /" + std::string(c.szSubtype) + " /BaseFont /" + c.szFont +
                                 " /FirstChar 72 /LastChar 111 /Widths [" + widths +
                                 " ] /Encoding /WinAnsiEncoding /FontDescriptor 6 0 R >>",
                             "<< /Type /FontDescriptor /FontName /" + std::string(c.szFont) +
                                 " /Flags 32 /FontBBox [-200 -300 1200 1000] /ItalicAngle 0 /Ascent 900 /Descent -250 "
                                 "/CapHeight 700 /StemV 80 /FontFile3 7 0 R >>",
                             StreamBody("/Subtype /OpenType", program)}));
        const SLookedAt r = ConvertAndLook(folder, in, out, "pdfa-1b");
        EXPECT_EQ(r.m_run.m_nExit, 0) << r.m_run.m_out;
        EXPECT_EQ(r.m_check.m_nExit, 0) << r.m_check.m_out;
        EXPECT_EQ(r.m_dShare, 0.0);
        const std::string fonts = tooltest::RunProcess({"/usr/bin/pdffonts", out}).m_out;
        EXPECT_EQ(fonts.find("(OT)"), std::string::npos) << fonts;
        EXPECT_NE(fonts.find(c.szFont), std::string::npos) << fonts;
        EXPECT_NE(tooltest::RunProcess({"/usr/bin/pdftotext", out, "-"}).m_out.find("Hello"), std::string::npos);
    }
}

// A simple font whose Widths or Differences were damaged (chunks of the file swapped into
// them): an element of Widths that is no number is the descriptor's MissingWidth, as viewers
// take it, and an element of Differences that is neither a code nor a glyph name is left out,
// as viewers skip it. Each repair is reported; the output passes our analysis (it failed it
// before) and reads as the input does.
TEST(ConverterObjectHooks, DamagedFontWidthsAndDifferencesRepaired) {
    const std::string program = DejaVuSansProgram();
    if (program.empty())
        GTEST_SKIP() << "DejaVuSans not installed";
    // The widths of H to o, the m's (at 37, a code not shown) given by the case.
    auto widths = [](const std::string& m) {
        std::string text = "752";
        for (int i = 1; i < 40; ++i)
            text += i == 29 ? " 615" : i == 36 ? " 278" : i == 37 ? " " + m : i == 39 ? " 612" : " 0";
        return text;
    };
    struct SCase {
        const char* szName;
        std::string widths;
        std::string differences;
        std::vector<const char*> events;
        const char* szWidthsCopy;      // a part of the copy's Widths
        const char* szDifferencesCopy; // the copy's Differences, spaces as one
    } cases[] = {
        {"a string among the widths", widths("(x)"), "72 /H", {"The value of the key Widths[37] must be of type number."},
         " 615 0 0 0 0 0 0 278 500 0 612 ]", "[ 72 /H ]"},
        {"a dictionary among the widths", widths("<< /A 1 >>"), "72 /H",
         {"The value of the key Widths[37] must be of type number."}, " 615 0 0 0 0 0 0 278 500 0 612 ]", "[ 72 /H ]"},
        {"differences of other kinds", widths("0"), "72 /H (junk) 101 /e << /A 1 >> 108 /l [1] 2.5 true",
         {"The value of the key Differences[2] must be of type integer or name.",
          "The value of the key Differences[5] must be of type integer or name.",
          "The value of the key Differences[8] must be of type integer or name.",
          "The value of the key Differences[9] must be of type integer or name.",
          "The value of the key Differences[10] must be of type integer or name."},
         " 615 0 0 0 0 0 0 278 0 0 612 ]", "[ 72 /H 101 /e 108 /l ]"},
    };
    CTempFolder folder;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.szName);
        const std::string in = folder.Path("in.pdf"), out = folder.Path("out.pdf");
        Save(in, OnePagePdf("/Font << /F1 5 0 R >>", "BT /F1 30 Tf 20 80 Td (Hello) Tj ET",
                            {"<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /FirstChar 72 /LastChar 111 "
                             "/Widths [" + c.widths + "] /Encoding << /Type /Encoding /BaseEncoding /WinAnsiEncoding "
                             "/Differences [" + c.differences + "] >> /FontDescriptor 6 0 R >>",
                             "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [-200 -300 1200 1000] "
                             "/ItalicAngle 0 /Ascent 900 /Descent -250 /CapHeight 700 /StemV 80 /MissingWidth 500 "
                             "/FontFile2 7 0 R >>",
                             StreamBody("/Length1 " + std::to_string(program.size()), program)}));
        const tooltest::SProcess r = ConvertFile(in, out, "pdfa-2b");
        EXPECT_EQ(r.m_nExit, 5) << r.m_out;
        for (const char* szEvent : c.events)
            EXPECT_NE(r.m_out.find(std::string("* Corrupt: ") + szEvent), std::string::npos) << szEvent << "\n" << r.m_out;
        EXPECT_EQ(tooltest::RunProcess({tooltest::ToolPath("pdfcheck"), out, "--level", "pdfa-2b"}).m_nExit, 0);
        const std::string page = ShowObject(out, PagesOf(out, CatalogOf(out)).at(0));
        std::string font = ShowObject(out, RefOf(page.substr(page.find("/Font")), "F1"));
        std::string flat;
        for (char ch : font)
            if (ch != ' ' || (!flat.empty() && flat.back() != ' '))
                flat += ch == '\n' ? ' ' : ch;
        EXPECT_NE(flat.find(c.szWidthsCopy), std::string::npos) << flat;
        const std::string encoding = RefOf(flat, "Encoding");
        const std::string encodingText = encoding.empty() ? flat : ShowObject(out, encoding);
        std::string differences = ArrayOf(encodingText, "Differences");
        EXPECT_EQ(differences, c.szDifferencesCopy) << encodingText;
        EXPECT_NE(tooltest::RunProcess({"/usr/bin/pdftotext", out, "-"}).m_out.find("Hello"), std::string::npos);
    }
}

// A font dictionary whose Subtype was lost (a damaged file): on a page, and only in the form's
// default resources. The copy writes the kind viewers read such a font as (Type1 for a
// standard font with an encoding), reported; the output passes our analysis (it failed it
// before) and the page reads as the input does. So for one that also holds a CIDFont's
// CIDSystemInfo: a font resource is read as a font of its own, not as a CIDFont (written as
// one, it was no font a resource may name).
TEST(ConverterObjectHooks, FontWithoutSubtypeWrittenWithItsKind) {
    struct SCase {
        const char* szName;
        bool bOnPage;
        const char* szExtra; // entries of the damaged font beyond its name and encoding
    } cases[] = {{"font on the page", true, ""},
                 {"font of the form only", false, ""},
                 {"font with a character collection on the page", true,
                  " /CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >>"},
                 {"font with a character collection of the form only", false,
                  " /CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >>"}};
    CTempFolder folder;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.szName);
        const std::string in = folder.Path("in.pdf"), out = folder.Path("out.pdf");
        const std::string damaged =
            std::string("<< /Type /Font /BaseFont /Helvetica /Encoding /WinAnsiEncoding") + c.szExtra + " >>";
        Save(in, WritePdf({"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [] /DA (/Helv 0 Tf 0 g) "
                           "/DR << /Font << /Helv 6 0 R >> >> >> >>",
                           "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
                           "/Resources << /Font << /F1 5 0 R >> >> >>",
                           StreamBody("", "BT /F1 30 Tf 20 80 Td (Hello) Tj ET"),
                           c.bOnPage ? damaged : "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", damaged}));
        const tooltest::SProcess r = ConvertFile(in, out, "pdfa-2b");
        EXPECT_EQ(r.m_nExit, 5) << r.m_out;
        EXPECT_NE(r.m_out.find("* Corrupt: The key Subtype is required but missing."), std::string::npos) << r.m_out;
        EXPECT_EQ(tooltest::RunProcess({tooltest::ToolPath("pdfcheck"), out, "--level", "pdfa-2b"}).m_nExit, 0);
        EXPECT_NE(tooltest::RunProcess({"/usr/bin/pdftotext", out, "-"}).m_out.find("Hello"), std::string::npos);
    }
}

// The form's default resources of a damaged file: a font entry that names a stream, and an
// encoding of the resources (shared with their font, its Type lost) whose Differences hold
// elements that are neither codes nor glyph names. The stream is no font and is left out; the elements are left
// out as viewers skip them. Each is reported; the output passes our analysis (it failed it
// before).
TEST(ConverterObjectHooks, DamagedFormResourceFontsRepaired) {
    struct SCase {
        const char* szName;
        std::string font6;
        const char* szEvent;
        const char* szKey;      // of the reference of the resources' copy looked at
        const char* szExpected; // in that object's copy ("" for no such reference)
        std::string object8;    // an object after the encoding, or none
    } cases[] = {
        {"a stream named as a font", StreamBody("", "0 0 m"), "The value of the key Helv must be of type dictionary.",
         "Helv", "", ""},
        {"an encoding with damaged differences",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding 7 0 R >>",
         "The value of the key Differences[2] must be of type integer or name.", "PDFDocEncoding",
         "/Differences [ 24 /breve /caron 39 /quotesingle ]", ""},
        // A font's object whose value is a reference again (damaged object stream offsets leave
        // them) stands for the object at the chain's end, as its copy is written.
        {"a reference to the encoding", "7 0 R", "The value of the key Differences[2] must be of type integer or name.",
         "Helv", "", ""},
        {"a reference to a stream", "8 0 R", "The value of the key Helv must be of type dictionary.", "Helv", "",
         StreamBody("", "0 0 m")},
        {"a reference to a font", "8 0 R", "The value of the key Differences[2] must be of type integer or name.", "Helv",
         "/BaseFont /Helvetica", "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
    };
    CTempFolder folder;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.szName);
        const std::string in = folder.Path("in.pdf"), out = folder.Path("out.pdf");
        Save(in, WritePdf({"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [] /DA (/Helv 0 Tf 0 g) "
                           "/DR << /Encoding << /PDFDocEncoding 7 0 R >> /Font << /Helv 6 0 R >> >> >> >>",
                           "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
                           "/Resources << /Font << /F1 5 0 R >> >> >>",
                           StreamBody("", "BT /F1 30 Tf 20 80 Td (Hello) Tj ET"),
                           "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", c.font6,
                           "<< /Differences [24 /breve (junk) /caron 39 /quotesingle] >>",
                           c.object8.empty() ? "null" : c.object8}));
        const tooltest::SProcess r = ConvertFile(in, out, "pdfa-2b");
        EXPECT_EQ(r.m_nExit, 5) << r.m_out;
        EXPECT_NE(r.m_out.find(std::string("* Corrupt: ") + c.szEvent), std::string::npos) << r.m_out;
        EXPECT_EQ(tooltest::RunProcess({tooltest::ToolPath("pdfcheck"), out, "--level", "pdfa-2b"}).m_nExit, 0);
        const std::string form = FormOf(out);
        ASSERT_NE(form.find("/DR"), std::string::npos) << form;
        const std::string ref = RefOf(form, c.szKey);
        if (std::string(c.szExpected).empty())
            EXPECT_TRUE(ref.empty()) << form;
        else
            EXPECT_NE(ShowObject(out, ref).find(c.szExpected), std::string::npos) << ShowObject(out, ref);
        EXPECT_NE(tooltest::RunProcess({"/usr/bin/pdftotext", out, "-"}).m_out.find("Hello"), std::string::npos);
    }
}

// A simple font whose Encoding was damaged into a value that is neither a name nor a
// dictionary: viewers ignore it and read the codes through the font's own encoding. The copy
// of a font that the converter does not rebuild (one of the form's default resources) leaves
// the entry out, reported; the output passes our analysis (it failed it before). A name is
// kept as it is.
TEST(ConverterObjectHooks, DamagedSimpleFontEncodingLeftOut) {
    struct SCase {
        const char* szName;
        const char* szEncoding; // object 7 is the integer 24, object 8 unreadable
        bool bReported;
    } cases[] = {
        {"an integer", "24", true},
        {"a reference to an integer", "7 0 R", true},
        {"a reference to an unreadable object", "8 0 R", true},
        {"a string", "(WinAnsiEncoding)", true},
        {"an array", "[/WinAnsiEncoding]", true},
        {"a name", "/WinAnsiEncoding", false},
    };
    CTempFolder folder;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.szName);
        const std::string in = folder.Path("in.pdf"), out = folder.Path("out.pdf");
        Save(in, WritePdf({"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [] /DA (/Helv 0 Tf 0 g) "
                           "/DR << /Font << /Helv 6 0 R >> >> >> >>",
                           "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
                           "/Resources << /Font << /F1 5 0 R >> >> >>",
                           StreamBody("", "BT /F1 30 Tf 20 80 Td (Hello) Tj ET"),
                           "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                           std::string("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding ") +
                               c.szEncoding + " >>",
                           "24", ")"}));
        const tooltest::SProcess r = ConvertFile(in, out, "pdfa-2b");
        EXPECT_EQ(r.m_nExit, c.bReported ? 5 : 0) << r.m_out;
        EXPECT_EQ(r.m_out.find("* Corrupt: The value of the key Encoding must be of type name or dictionary.") !=
                      std::string::npos,
                  c.bReported)
            << r.m_out;
        EXPECT_EQ(tooltest::RunProcess({tooltest::ToolPath("pdfcheck"), out, "--level", "pdfa-2b"}).m_nExit, 0);
        const std::string form = FormOf(out);
        const std::string ref = RefOf(form, "Helv");
        ASSERT_FALSE(ref.empty()) << form;
        const std::string font = ShowObject(out, ref);
        EXPECT_EQ(font.find(c.bReported ? "/Encoding" : "/Encoding /WinAnsiEncoding") != std::string::npos,
                  !c.bReported)
            << font;
        EXPECT_NE(tooltest::RunProcess({"/usr/bin/pdftotext", out, "-"}).m_out.find("Hello"), std::string::npos);
    }
}

// A page's thumbnail whose colour space is an object the file lost or one viewers cannot read,
// or that lacks its bits or size or has bits no viewer reads, shows nothing and is left out; one
// with a colour space, its size and its bits is kept. The output passes our analysis (it failed
// it before).
TEST(ConverterObjectHooks, ThumbnailWithoutColourSpaceOrBitsLeftOut) {
    struct SCase {
        const char* szName;
        const char* szEntries;
        bool bKept;
        const char* szSize = "/Width 2 /Height 2 ";
    } cases[] = {
        // (A height given by its abbreviation alone, which the copy of a thumbnail does not take,
        // was written without its size: "The key Height is required but missing.", exit 6.)
        {"a height given as H", "/BitsPerComponent 8 /ColorSpace /DeviceGray", false, "/Width 2 /H 2 "},
        {"a colour space the file lost", "/BitsPerComponent 8 /ColorSpace 9 0 R", false},
        {"no colour space", "/BitsPerComponent 8", false},
        {"no bits (a damaged key)", "/BitsPerCoFponent 8 /ColorSpace /DeviceGray", false},
        {"bits of 3", "/BitsPerComponent 3 /ColorSpace /DeviceGray", false},
        {"bits of a name", "/BitsPerComponent /Eight /ColorSpace /DeviceGray", false},
        // (So is one in an Indexed space viewers paint nothing in: one that lost its hival, whose
        // lookup stands where the hival belongs.)
        {"an Indexed colour space that lost its hival",
         "/BitsPerComponent 8 /ColorSpace [/Indexed /DeviceRGB <FF000000FF00>]", false},
        {"a device colour space", "/BitsPerComponent 8 /ColorSpace /DeviceGray", true},
    };
    CTempFolder folder;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.szName);
        const std::string in = folder.Path("in.pdf"), out = folder.Path("out.pdf");
        Save(in, WritePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Thumb 5 0 R >>",
                           StreamBody("", "0 0 1 rg 20 20 100 100 re f"),
                           StreamBody(std::string(c.szSize) + c.szEntries, std::string(4, '\x80'))}));
        const tooltest::SProcess r = ConvertFile(in, out, "pdfa-2b");
        ASSERT_TRUE(OutputWritten(r)) << r.m_out;
        EXPECT_EQ(tooltest::RunProcess({tooltest::ToolPath("pdfcheck"), out, "--level", "pdfa-2b"}).m_nExit, 0);
        const std::string page = ShowObject(out, PagesOf(out, CatalogOf(out)).at(0));
        EXPECT_EQ(page.find("/Thumb") != std::string::npos, c.bKept) << page;
    }
}

// A colour space that a property list's style names (in a dictionary of no known role) is
// converted as a colour space wherever it is met first: an ICC profile there that cannot be
// read is replaced for the image that shares it, whichever of the two the copy meets first.
TEST(ConverterObjectHooks, ColourSpaceOfPropertyListConverted) {
    struct SCase {
        const char* szName;
        std::string resources;
    } cases[] = {
        {"the property list first", "/Properties << /P1 << /Style << /ColorSpace 6 0 R >> >> >> /XObject << /I 5 0 R >>"},
        {"the image first", "/XObject << /I 5 0 R >> /Properties << /P1 << /Style << /ColorSpace 6 0 R >> >> >>"},
    };
    CTempFolder folder;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.szName);
        const std::string in = folder.Path("in.pdf"), out = folder.Path("out.pdf");
        Save(in, OnePagePdf(c.resources, "/OC /P1 BDC 100 0 0 100 20 20 cm /I Do EMC",
                            {StreamBody("/Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 "
                                        "/ColorSpace 6 0 R",
                                        std::string(4, '\x80')),
                             "[/ICCBased 7 0 R]", StreamBody("/N 1 /Alternate /DeviceGray", "no profile here")}));
        const tooltest::SProcess r = ConvertFile(in, out, "pdfa-2b");
        ASSERT_TRUE(OutputWritten(r)) << r.m_out;
        const tooltest::SProcess check =
            tooltest::RunProcess({tooltest::ToolPath("pdfcheck"), out, "--level", "pdfa-2b", "--details"});
        EXPECT_EQ(check.m_nExit, 0) << check.m_out;
    }
}

// An ICC-based colour space whose profile is no stream (a damaged stream that kept only its
// dictionary) is read as the device space of its N, or of its Alternate without N: the device
// profile of that family stands in, reported. The output passes our analysis (it failed it
// before) and looks as poppler draws the input.
TEST(ConverterObjectHooks, IccProfileThatIsNoStreamReplaced) {
    struct SCase {
        const char* szName;
        const char* szProfile; // object 6
        const char* szContent;
        const char* szN;       // of the profile in the copy
        std::string object7 = "null";
    } cases[] = {
        {"a dictionary with N", "<< /N 1 /Alternate /DeviceGray /Length 0 >>", "/C1 cs 0.5 sc 20 20 100 100 re f", "/N 1"},
        {"a dictionary with only an Alternate", "<< /Alternate /DeviceGray >>", "/C1 cs 0.25 sc 20 20 100 100 re f",
         "/N 1"},
        // A profile named through a chain of references (an object whose value is a reference
        // again), which no reader reads as a stream, and the analysis reads as the dictionary at
        // its end: written as it was, that dictionary was the profile (it ended 6).
        {"a reference to the profile's stream", "7 0 R", "/C1 cs 0.5 sc 20 20 100 100 re f", "/N 1",
         StreamBody("/N 1 /Alternate /DeviceGray", "no profile here")},
    };
    CTempFolder folder;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.szName);
        const std::string in = folder.Path("in.pdf"), out = folder.Path("out.pdf");
        Save(in, OnePagePdf("/ColorSpace << /C1 5 0 R >>", c.szContent, {"[/ICCBased 6 0 R]", c.szProfile, c.object7}));
        const SLookedAt r = ConvertAndLook(folder, in, out, "pdfa-2b");
        EXPECT_EQ(r.m_run.m_nExit, 5) << r.m_run.m_out;
        EXPECT_NE(r.m_run.m_out.find("* Corrupt: The value of the key ICC Profile must be of type stream."),
                  std::string::npos)
            << r.m_run.m_out;
        EXPECT_EQ(r.m_check.m_nExit, 0) << r.m_check.m_out;
        EXPECT_EQ(r.m_dShare, 0.0);
        const std::string page = ShowObject(out, PagesOf(out, CatalogOf(out)).at(0));
        const std::string space = ShowObject(out, RefOf(page, "C1"));
        testregex::Groups g;
        ASSERT_TRUE(testregex::Search(space, "/ICCBased (\\d+) 0 R", &g)) << space;
        EXPECT_NE(ShowObject(out, g[1]).find(c.szN), std::string::npos) << ShowObject(out, g[1]);
    }
}

// A colour space object whose array ran on into stream data (a damaged object: "stream" after
// the array) is the array, as the analysis reads it: the copy writes the array without the data.
// Before, the copy took the object for an ICC profile standing for the space, which could not be
// read (a CalGray or Indexed space written as [/ICCBased null], the colour operands cut to none:
// exit 6), and an ICC-based array for a profile of no components (the space left out, its fill
// painted black). Each output passes our analysis and looks as poppler draws the input (which
// reads the array where its bracket closes it, as here).
TEST(ConverterObjectHooks, ColourSpaceArrayFollowedByStreamDataIsTheArray) {
    const std::string profile = ProfileData(false, 2.1);
    ASSERT_FALSE(profile.empty());
    auto ranOn = [](const std::string& array) {
        return array + "\nstream\n" + std::string(200, ' ') + "0 0 m 10 10 l S\nendstream";
    };
    struct SCase {
        const char* szName;
        std::string resources, content;
        std::vector<std::string> objects; // from object 5 on
        const char* szSpaceKey;           // of the page's resources that names the space, or null
    } cases[] = {
        {"CalGray space of a fill", "/ColorSpace << /C1 5 0 R >>", "/C1 cs 0.5 sc 20 20 100 100 re f",
         {ranOn("[/CalGray << /WhitePoint [1 1 1] /Gamma 1.0 >>]")}, "C1"},
        {"Indexed space of an image", "/XObject << /Im1 5 0 R >>", "q 100 0 0 100 50 50 cm /Im1 Do Q",
         {StreamBody("/Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace 6 0 R",
                     std::string("\x00\x01\x01\x00", 4)),
          ranOn("[/Indexed /DeviceRGB 1 <FF000000FF00>]")},
         nullptr},
        {"ICC-based space of a fill", "/ColorSpace << /C1 5 0 R >>", "/C1 cs 1 0 0 sc 20 20 100 100 re f",
         {ranOn("[/ICCBased 6 0 R]"), StreamBody("/N 3", profile)}, "C1"},
    };
    CTempFolder folder;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.szName);
        const std::string in = folder.Path("in.pdf"), out = folder.Path("out.pdf");
        Save(in, OnePagePdf(c.resources, c.content, c.objects));
        const SLookedAt r = ConvertAndLook(folder, in, out, "pdfa-2b");
        EXPECT_EQ(r.m_run.m_nExit, 0) << r.m_run.m_out;
        EXPECT_EQ(r.m_check.m_nExit, 0) << r.m_check.m_out;
        EXPECT_EQ(r.m_dShare, 0.0);
        if (c.szSpaceKey != nullptr) {
            const std::string page = ShowObject(out, PagesOf(out, CatalogOf(out)).at(0));
            const std::string space = ShowObject(out, RefOf(page, c.szSpaceKey));
            EXPECT_EQ(space.compare(0, 1, "["), 0) << space;
        }
    }
}

// An ICC profile stream that cannot be read as a profile (data that are none, Flate data that do
// not decode) in a default space the content does not use (so the pre-analysis did not read it)
// is read by viewers as the device space of its N: the device profile of that family stands in,
// reported. (One without N is no space: ProfileOfADamagedNPaintsAsViewersDo.) The output passes our analysis (the profile went to the copy
// as it was before: "The embedded ICC profile couldn't be read.", exit 6) and looks as the input.
TEST(ConverterObjectHooks, UnreadableIccProfileReplaced) {
    struct SCase {
        const char* szName;
        const char* szResources;
        std::string profile; // object 5
        const char* szN;     // of the profile in the copy
    } cases[] = {
        {"default RGB of data that are no profile", "/ColorSpace << /DefaultRGB [/ICCBased 5 0 R] >>",
         StreamBody("/N 3", "no profile here"), "/N 3"},
        {"default CMYK of Flate data that do not decode", "/ColorSpace << /DefaultCMYK [/ICCBased 5 0 R] >>",
         StreamBody("/N 4 /Filter /FlateDecode", "\x78\x9c no deflate data"), "/N 4"},
    };
    CTempFolder folder;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.szName);
        const std::string in = folder.Path("in.pdf"), out = folder.Path("out.pdf");
        Save(in, OnePagePdf(c.szResources, "0.5 g 20 20 100 100 re f", {c.profile}));
        const SLookedAt r = ConvertAndLook(folder, in, out, "pdfa-2b");
        EXPECT_EQ(r.m_run.m_nExit, 5) << r.m_run.m_out;
        EXPECT_NE(r.m_run.m_out.find("* Corrupt: The embedded ICC profile couldn't be read."), std::string::npos)
            << r.m_run.m_out;
        EXPECT_EQ(r.m_check.m_nExit, 0) << r.m_check.m_out;
        EXPECT_EQ(r.m_dShare, 0.0);
        const std::string page = ShowObject(out, PagesOf(out, CatalogOf(out)).at(0));
        testregex::Groups g;
        ASSERT_TRUE(testregex::Search(page, "/ICCBased (\\d+) 0 R", &g)) << page;
        EXPECT_NE(ShowObject(out, g[1]).find(c.szN), std::string::npos) << ShowObject(out, g[1]);
        // The profile written is one: its header has the ICC signature.
        const tooltest::SRun data =
            tooltest::Shell("qpdf --show-object=" + g[1] + " --filtered-stream-data '" + out + "' 2>/dev/null");
        EXPECT_TRUE(data.m_out.size() >= 128 && data.m_out.compare(36, 4, "acsp") == 0) << data.m_out.substr(0, 64);
    }
}

// A page that shows text with F1, a simple TrueType font (object 5) of the given BaseFont entry
// (none for "") whose descriptor (6) has the FontName and embeds the program (7), with widths of
// 600 for the codes 72 to 111.
std::string HelloTrueTypePdf(const std::string& resources, const std::string& content, const std::string& baseFont,
                             const std::string& fontName, const std::string& program) {
    std::string widths;
    for (int i = 72; i <= 111; ++i)
        widths += " 600";
    return OnePagePdf(resources, content,
                      {"<< /Type /Font /Subtype /TrueType " + baseFont + " /FirstChar 72 /LastChar 111 /Widths [" +
                           widths + "] /Encoding /WinAnsiEncoding /FontDescriptor 6 0 R >>",
                       "<< /Type /FontDescriptor /FontName " + fontName +
                           " /Flags 32 /FontBBox [-200 -300 1200 1000] /ItalicAngle 0 /Ascent 900 /Descent -250 "
                           "/CapHeight 700 /StemV 80 /FontFile2 7 0 R >>",
                       StreamBody("/Length1 " + std::to_string(program.size()), program)});
}

// A font whose BaseFont was lost (a damaged dictionary) goes by the name its descriptor gives,
// else by the name the document reads it by: the copy says it, reported. The output passes our
// analysis (it failed it before) and reads as the input does.
TEST(ConverterObjectHooks, LostBaseFontWrittenFromDescriptor) {
    const std::string program = DejaVuSansProgram();
    if (program.empty())
        GTEST_SKIP() << "DejaVuSans not installed";
    struct SCase {
        const char* szName;
        const char* szBaseFont; // of the input font
        const char* szCopy;     // of the copy
        bool bReported;
    } cases[] = {
        {"no BaseFont", "", "/BaseFont /DejaVuSans", true},
        {"a BaseFont of another kind", "/BaseFont 12", "/BaseFont /DejaVuSans", true},
        {"a BaseFont", "/BaseFont /DejaVuSans", "/BaseFont /DejaVuSans", false},
    };
    CTempFolder folder;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.szName);
        const std::string in = folder.Path("in.pdf"), out = folder.Path("out.pdf");
        Save(in, HelloTrueTypePdf("/Font << /F1 5 0 R >>", "BT /F1 30 Tf 20 80 Td (Hello) Tj ET", c.szBaseFont,
                                  "/DejaVuSans", program));
        const tooltest::SProcess r = ConvertFile(in, out, "pdfa-2b");
        ASSERT_TRUE(OutputWritten(r)) << r.m_out;
        EXPECT_EQ(r.m_out.find("* Corrupt: The key BaseFont is required but missing.") != std::string::npos, c.bReported)
            << r.m_out;
        EXPECT_EQ(tooltest::RunProcess({tooltest::ToolPath("pdfcheck"), out, "--level", "pdfa-2b"}).m_nExit, 0);
        const std::string page = ShowObject(out, PagesOf(out, CatalogOf(out)).at(0));
        const std::string font = ShowObject(out, RefOf(page.substr(page.find("/Font")), "F1"));
        EXPECT_NE(font.find(c.szCopy), std::string::npos) << font;
        EXPECT_NE(tooltest::RunProcess({"/usr/bin/pdftotext", out, "-"}).m_out.find("Hello"), std::string::npos);
    }
}

// A font name given as a text string (BaseFont and FontName) is written as the name of its
// text in UTF-8: UTF-16 after its byte order mark, else PDFDocEncoding, its U+0000 characters
// left out. The copy wrote the string's bytes up to the first 00 byte, a name that is no UTF-8
// (/#fe#ff for UTF-16), and failed its own analysis (exit 6). A damaged name elsewhere (the
// descriptor's FontFamily, a value no repair of its own covers) is written as UTF-8 text too.
TEST(ConverterObjectHooks, FontNameGivenAsTextWrittenAsUtf8Name) {
    const std::string program = DejaVuSansProgram();
    if (program.empty())
        GTEST_SKIP() << "DejaVuSans not installed";
    struct SCase {
        const char* szName;
        const char* szString; // BaseFont and FontName of the input
        const char* szCopy;   // of the copy, in the writer's syntax
    } cases[] = {
        {"UTF-16 with its byte order mark", "<FEFF004100420043004400450046002B00530061006E0073>", "/ABCDEF+Sans"},
        {"PDFDocEncoding with a high byte", "(R\\351pro)", "/R#c3#a9pro"},
        {"CJK in UTF-16", "<FEFF5B8B4F53>", "/#e5#ae#8b#e4#bd#93"},
        {"UTF-16 with U+0000 between the letters", "<FEFF004100000053000000610000006E00000073>", "/ASans"},
        {"PDFDocEncoding with a 00 byte in the middle", "<446A6100567500>", "/DjaVu"},
    };
    CTempFolder folder;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.szName);
        const std::string in = folder.Path("in.pdf"), out = folder.Path("out.pdf");
        Save(in, HelloTrueTypePdf("/Font << /F1 5 0 R >> /Properties << /P << /Kind /Dej#e0Vu >> >>",
                                  "/Span /P BDC BT /F1 30 Tf 20 80 Td (Hello) Tj ET EMC",
                                  std::string("/BaseFont ") + c.szString, c.szString, program));
        const tooltest::SProcess r = ConvertFile(in, out, "pdfa-2b");
        EXPECT_EQ(r.m_nExit, 0) << r.m_out;
        ASSERT_TRUE(OutputWritten(r)) << r.m_out;
        EXPECT_EQ(tooltest::RunProcess({tooltest::ToolPath("pdfcheck"), out, "--level", "pdfa-2b"}).m_nExit, 0);
        const std::string page = ShowObject(out, PagesOf(out, CatalogOf(out)).at(0));
        const std::string font = ShowObject(out, RefOf(page.substr(page.find("/Font")), "F1"));
        EXPECT_NE(font.find(std::string("/BaseFont ") + c.szCopy), std::string::npos) << font;
        const std::string descriptor = ShowObject(out, RefOf(font, "FontDescriptor"));
        EXPECT_NE(descriptor.find(std::string("/FontName ") + c.szCopy), std::string::npos) << descriptor;
        EXPECT_NE(page.find("/Kind /Dej#c3#a0Vu"), std::string::npos) << page;
        EXPECT_NE(tooltest::RunProcess({"/usr/bin/pdftotext", out, "-"}).m_out.find("Hello"), std::string::npos);
    }
}

// A composite font shown only as invisible text whose program cannot be read loses its
// program and goes by a standard name; a CIDFontType2 descendant states the map viewers take
// without a program (Identity). The output passes our analysis (it failed it before) and keeps
// the text.
TEST(ConverterObjectHooks, InvisibleCompositeFontWithoutProgramStatesItsMap) {
    const std::string cmap =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /U def "
        "1 begincodespacerange <0000> <FFFF> endcodespacerange 2 beginbfchar <0001> <0048> <0002> <0069> endbfchar "
        "endcmap CMapName currentdict /CMap defineresource pop end end";
    CTempFolder folder;
    const std::string in = folder.Path("in.pdf"), out = folder.Path("out.pdf");
    Save(in, OnePagePdf("/Font << /F1 5 0 R >>", "BT 3 Tr /F1 30 Tf 20 80 Td <00010002> Tj ET",
                        {"<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+Broken /Encoding /Identity-H "
                         "/DescendantFonts [6 0 R] /ToUnicode 9 0 R >>",
                         "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ABCDEF+Broken /CIDSystemInfo << /Registry "
                         "(Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 7 0 R /CIDToGIDMap /Identity >>",
                         "<< /Type /FontDescriptor /FontName /ABCDEF+Broken /Flags 4 /FontBBox [0 -200 1000 800] "
                         "/ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 8 0 R >>",
                         StreamBody("/Length1 24", "this is no font program!"), StreamBody("", cmap)}));
    const tooltest::SProcess r = ConvertFile(in, out, "pdfa-2b");
    ASSERT_TRUE(OutputWritten(r)) << r.m_out;
    const tooltest::SProcess check =
        tooltest::RunProcess({tooltest::ToolPath("pdfcheck"), out, "--level", "pdfa-2b", "--details"});
    EXPECT_EQ(check.m_nExit, 0) << check.m_out;
    const std::string page = ShowObject(out, PagesOf(out, CatalogOf(out)).at(0));
    const std::string font = ShowObject(out, RefOf(page.substr(page.find("/Font")), "F1"));
    const std::vector<std::string> descendants = RefsIn(font, "DescendantFonts");
    ASSERT_EQ(descendants.size(), 1u) << font;
    const std::string descendant = ShowObject(out, descendants[0]);
    EXPECT_NE(descendant.find("/Subtype /CIDFontType2"), std::string::npos) << descendant;
    EXPECT_NE(descendant.find("/CIDToGIDMap /Identity"), std::string::npos) << descendant;
    EXPECT_NE(tooltest::RunProcess({"/usr/bin/pdftotext", out, "-"}).m_out.find("Hi"), std::string::npos);
}

// An optional content group that the properties list but whose dictionary was damaged (its
// Type lost or another, an Intent that is neither a name nor an array of names) is read by
// viewers as a group of the View intent: the copy says Type OCG and leaves the Intent out,
// reported. The output passes our analysis (it failed it before) and looks as the input does.
TEST(ConverterObjectHooks, DamagedOptionalContentGroupCompleted) {
    struct SCase {
        const char* szName;
        const char* szGroup; // object 5
        std::vector<const char*> events;
        const char* szIntent; // in the copy, nullptr for none
    } cases[] = {
        {"no Type and an integer Intent", "<< /Name (G) /Intent 157 >>",
         {"The key Type is required but missing.", "The value of the key Intent must not be of type integer."}, nullptr},
        {"another Type and a string Intent", "<< /Type /OCMD /Name (G) /Intent (View) >>",
         {"The value of the key Type is OCMD but must be OCG.", "The value of the key Intent must not be of type string."},
         nullptr},
        {"a sound group", "<< /Type /OCG /Name (G) /Intent [/View /Design] >>", {}, "/Intent [ /View /Design ]"},
    };
    CTempFolder folder;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.szName);
        const std::string in = folder.Path("in.pdf"), out = folder.Path("out.pdf");
        Save(in, WritePdf({"<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [5 0 R] /D << /Name (D) /ON [5 0 R] "
                           "/Order [5 0 R] >> >> >>",
                           "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
                           "/Resources << /Properties << /P1 5 0 R >> >> >>",
                           StreamBody("", "/OC /P1 BDC 0 0 1 rg 20 20 100 100 re f EMC"), c.szGroup}));
        const SLookedAt r = ConvertAndLook(folder, in, out, "pdfa-2b");
        EXPECT_EQ(r.m_run.m_nExit, c.events.empty() ? 0 : 5) << r.m_run.m_out;
        for (const char* szEvent : c.events)
            EXPECT_NE(r.m_run.m_out.find(std::string("* Corrupt: ") + szEvent), std::string::npos)
                << szEvent << "\n" << r.m_run.m_out;
        EXPECT_EQ(r.m_check.m_nExit, 0) << r.m_check.m_out;
        EXPECT_EQ(r.m_dShare, 0.0);
        testregex::Groups g;
        ASSERT_TRUE(testregex::Search(CatalogOf(out), "/OCGs \\[ (\\d+) 0 R \\]", &g)) << CatalogOf(out);
        const std::string group = ShowObject(out, g[1]);
        EXPECT_NE(group.find("/Type /OCG"), std::string::npos) << group;
        if (c.szIntent == nullptr) {
            EXPECT_EQ(group.find("/Intent"), std::string::npos) << group;
        } else {
            EXPECT_NE(group.find(c.szIntent), std::string::npos) << group;
        }
    }
}

// Colour spaces the analysis rejects for how they are built, wherever the copy meets one (an
// image's ColorSpace, content's cs and CS, an inline image, a shading, a Default space, a
// pattern space's underlying space), and a DeviceN space of more colorants than the level
// allows: viewers draw nothing of such an image and keep the current colour where content
// cannot set the space, and the copy does as they do, reported; an ICC-based space whose
// profile names the space as its Alternate is read from its N, and the DeviceN space is painted
// in its alternate through its tint transform. Each output passes our analysis at its level
// and poppler draws its page as the input's.
TEST(ConverterObjectHooks, ColourSpacesTheAnalysisRejectsAreNotWritten) {
    struct SCase {
        const char* szName;
        const char* szLevel;
        std::string resources, content;
        std::vector<std::string> objects; // from object 5 on
        const char* szEvent;
        const char* szAbsent = nullptr; // what the output must not hold
        std::string pageKeys = "";
    };
    const std::string drawImage = "q 100 0 0 100 50 50 cm /Im1 Do Q 0 0 1 rg 20 20 20 20 re f";
    auto image = [](const std::string& space) {
        return StreamBody("/Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace " + space,
                          std::string("\x20\x80\xc0\xff\x20\x80\xc0\xff\x20\x80\xc0\xff", 12));
    };
    const std::string table = "1 <FF000000FF00>";
    const std::string fill = "/CS0 cs 0 sc 0 0 200 200 re f";
    const std::string tint = "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>";
    const std::string tint3 = "<< /FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [0 0 0] /N 1 >>";
    const std::string separationStroke = " /CS0 CS 0.5 SCN 5 w 20 150 m 180 150 l S";
    // A tint transform of twelve inputs that gives the first four as CMYK.
    const std::string twelve = StreamBody(
        "/FunctionType 4 /Domain [0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1] /Range [0 1 0 1 0 1 0 1]",
        "{pop pop pop pop pop pop pop pop}");
    const std::string twoToOne = StreamBody("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1]", "{pop}");
    const std::string colorants12 = "[/C0 /C1 /C2 /C3 /C4 /C5 /C6 /C7 /C8 /C9 /C10 /C11]";
    const std::string calRGB = "[/CalRGB << /WhitePoint [0.9505 1 1.0888] >>]";
    // A DeviceN space of three spot colorants that lost its tint transform and attributes.
    const std::string lostTint = "[/DeviceN [/L /A /B] " + calRGB + "]";
    const char* const invalid = "The color space is invalid.";
    // A DeviceN space of the colorant Spot that gives a red of CMYK.
    const std::string tintCmyk = "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 1 1 0] /N 1 >>";
    const std::string ownDeviceN = "[/DeviceN [/Spot] /DeviceCMYK " + tintCmyk + "]";
    const char* const overProcess =
        "The value of the key process color space must be of type device or CIE-based color space.";
    const char* const overSpecial =
        "The value of the key alternate color space must be of type device or CIE-based color space.";
    const char* const removed = "Remove corrupt image that cannot be repaired.";
    const SCase cases[] = {
        // "The value of the key base color space is null but must be valid color space."
        {"Indexed space that is its own base (image)", "pdfa-2b", "/XObject << /Im1 6 0 R >>", drawImage,
         {"[/Indexed 5 0 R " + table + "]", image("5 0 R")}, removed},
        {"Indexed space whose base is a number (fill)", "pdfa-2b", "/ColorSpace << /CS0 5 0 R >>", fill,
         {"[/Indexed 16 0 0]"}, invalid},
        {"Indexed space whose base is a number (inline image)", "pdfa-2b", "/ColorSpace << /CS0 5 0 R >>",
         "q 100 0 0 100 50 50 cm BI /W 2 /H 2 /BPC 8 /CS /CS0 ID \x01\x02\x03\x04 EI Q", {"[/Indexed 16 0 0]"},
         invalid},
        {"shading in an Indexed space that is its own base", "pdfa-2b", "/Shading << /Sh 6 0 R >>", "/Sh sh",
         {"[/Indexed 5 0 R " + table + "]",
          "<< /ShadingType 2 /ColorSpace 5 0 R /Coords [0 0 200 0] /Function " + tint + " >>"},
         invalid},
        {"Default space that is its own base", "pdfa-2b", "/ColorSpace << /DefaultRGB 5 0 R >>",
         "1 0 0 rg 0 0 200 200 re f", {"[/Indexed 5 0 R " + table + "]"}, invalid, "/DefaultRGB"},
        {"pattern space over an Indexed space whose base is a number", "pdfa-2b",
         "/ColorSpace << /CS0 5 0 R >> /Pattern << /P 6 0 R >>", "/CS0 cs 0 /P scn 0 0 200 200 re f",
         {"[/Pattern [/Indexed 16 0 0]]",
          StreamBody("/PatternType 1 /PaintType 2 /TilingType 1 /XStep 20 /YStep 20 /BBox [0 0 20 20] /Resources << >>",
                     "0 0 10 10 re f")},
         invalid},
        // "The value of the key base color space must be of type device or CIE-based color space
        // or a Separation or DeviceN space."
        {"two Indexed spaces each the other's base", "pdfa-2b", "/XObject << /Im1 7 0 R >>", drawImage,
         {"[/Indexed 6 0 R " + table + "]", "[/Indexed 5 0 R " + table + "]", image("5 0 R")}, removed},
        // "The key Alternate has a value 5 0 R which is prohibited."
        {"ICC-based space that is its profile's Alternate", "pdfa-2b", "/XObject << /Im1 7 0 R >>", drawImage,
         {"[/ICCBased 6 0 R]", StreamBody("/N 3 /Alternate 5 0 R", "no profile"), image("5 0 R")},
         "The key Alternate has a value 5 0 R which is prohibited."},
        {"thumbnail in an Indexed space whose base is a damaged name", "pdfa-2b", "", "0 0 1 rg 20 20 20 20 re f",
         {image("[/Indexed /DeviceRGB\xbb" "255 " + table + "]")}, invalid, "/Thumb", "/Thumb 5 0 R"},
        {"thumbnail whose colour space is a damaged name", "pdfa-2b", "", "0 0 1 rg 20 20 20 20 re f",
         {image("/DeviceGra;")}, invalid, "/Thumb", "/Thumb 5 0 R"},
        // An Indexed space whose lookup is neither a string nor a stream (an array of numbers, a
        // name, null, none at all: a space of three elements that lost its hival, whose lookup
        // stands where the hival belongs) is one poppler, MuPDF and Ghostscript paint nothing in;
        // the copy wrote the array, which the analysis does not look into. The first is the
        // damaged file's: "63 323B0 R" reads as a reference to an array of a reference.
        {"Indexed space whose hival and lookup became a reference to an array (image)", "pdfa-2b",
         "/XObject << /Im1 6 0 R >>", drawImage, {"[/Indexed /DeviceRGB 7 323B0 R]", image("5 0 R"), "[6 0 R]"},
         removed, "/Indexed"},
        {"Indexed space whose lookup is an array of numbers (fill and stroke)", "pdfa-1b", "/ColorSpace << /CS0 5 0 R >>",
         fill + " /CS0 CS 1 SC 5 w 20 150 m 180 150 l S", {"[/Indexed /DeviceRGB 1 [255 0 0 0 255 0]]"}, invalid,
         "/Indexed"},
        {"Indexed space that lost its hival (inline image)", "pdfa-2b", "/ColorSpace << /CS0 5 0 R >>",
         "q 100 0 0 100 50 50 cm BI /W 2 /H 2 /BPC 8 /CS /CS0 ID \x01\x01\x01\x01 EI Q",
         {"[/Indexed /DeviceRGB <FF000000FF00>]"}, invalid, "/Indexed"},
        {"shading in an Indexed space without lookup", "pdfa-2b", "/Shading << /Sh 6 0 R >>", "/Sh sh",
         {"[/Indexed /DeviceRGB 1]", "<< /ShadingType 2 /ColorSpace 5 0 R /Coords [0 0 200 0] /Function " + tint + " >>"},
         invalid, "/Indexed"},
        {"Default space that is an Indexed space whose lookup is a name", "pdfa-2b",
         "/ColorSpace << /DefaultGray 5 0 R >>", "0.5 g 0 0 200 200 re f", {"[/Indexed /DeviceGray 1 /Lookup]"}, invalid,
         "/DefaultGray"},
        {"pattern space over an Indexed space whose lookup is null", "pdfa-2b",
         "/ColorSpace << /CS0 5 0 R >> /Pattern << /P 6 0 R >>", "/CS0 cs 0 /P scn 0 0 200 200 re f",
         {"[/Pattern [/Indexed /DeviceRGB 1 null]]",
          StreamBody("/PatternType 1 /PaintType 2 /TilingType 1 /XStep 20 /YStep 20 /BBox [0 0 20 20] /Resources << >>",
                     "0 0 10 10 re f")},
         invalid, "/Indexed"},
        // "The color space is invalid."
        {"image whose colour space is a number", "pdfa-2b", "/XObject << /Im1 5 0 R >>", drawImage, {image("840")},
         removed},
        {"Separation space that is its own alternate", "pdfa-2b", "/XObject << /Im1 6 0 R >>", drawImage,
         {"[/Separation /Spot 5 0 R " + tint + "]", image("5 0 R")}, removed},
        {"DeviceN space that is its own alternate", "pdfa-2b", "/XObject << /Im1 6 0 R >>", drawImage,
         {"[/DeviceN [/Spot] 5 0 R " + tint + "]", image("5 0 R")}, removed},
        // "The key Cyan is required but missing.", "The dictionary must not contain the key 'None'."
        {"NChannel space of a process colorant its Process does not list", "pdfa-2b", "/ColorSpace << /CS0 5 0 R >>",
         "/CS0 cs 0.5 0.2 scn 0 0 200 100 re f",
         {"[/DeviceN [/Cyan /Spot] /DeviceGray 6 0 R << /Subtype /NChannel /Colorants << /Spot [/Separation /Spot "
          "/DeviceGray " + tint + "] >> /Process << /ColorSpace /DeviceCMYK /Components [/Magenta] >> >>]",
          StreamBody("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1]", "{pop}")},
         "The key Subtype has a value NChannel which is prohibited."},
        {"NChannel space of the colorant None", "pdfa-2b", "/ColorSpace << /CS0 5 0 R >>",
         "/CS0 cs 0.5 0.2 scn 0 0 200 100 re f",
         {"[/DeviceN [/None /Spot] /DeviceGray 6 0 R << /Subtype /NChannel /Colorants << /Spot [/Separation /Spot "
          "/DeviceGray " + tint + "] >> >>]",
          StreamBody("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1]", "{pop}")},
         "The key Subtype has a value NChannel which is prohibited."},
        // "Number of colorants 12 exceeds maximum of 8."
        {"DeviceN space of twelve colorants (PDF/A-1)", "pdfa-1b", "/ColorSpace << /CS0 5 0 R >>",
         "/CS0 cs 0.2 0.5 0 0.1 0 0 0 0 0 0 0 0 scn 0 0 200 100 re f /CS0 CS 1 0 0 0 0 0 0 0 0 0 0 0 SCN 10 w 20 150 m "
         "180 150 l S",
         {"[/DeviceN " + colorants12 + " /DeviceCMYK 6 0 R]", twelve}, "Number of colorants 12 exceeds maximum of 8."},
        // "A device-specific color space (DeviceRGB) without an appropriate output intent is used."
        // A Separation space whose alternate is an array of no space (a family no viewer knows, a
        // damaged family name, none at all), also by a reference, is one viewers paint nothing
        // in, as one whose alternate is such a name: the copy wrote the array, which the colour
        // layer took for the device space of the tint transform's outputs.
        {"Separation space whose alternate is an array of an unknown family (fill)", "pdfa-2b",
         "/ColorSpace << /CS0 5 0 R >>", fill + separationStroke, {"[/Separation /Black [/Foo] " + tint3 + "]"},
         invalid},
        {"Separation space whose alternate names an array of a damaged family name (fill)", "pdfa-1b",
         "/ColorSpace << /CS0 5 0 R >>", fill + separationStroke,
         {"[/Separation /Black 6 0 R " + tint3 + "]", "[/ICCB\xd3\x8f\x1b" "9 0 R]"}, invalid},
        {"Separation space whose alternate is an empty array (image)", "pdfa-2b", "/XObject << /Im1 5 0 R >>",
         drawImage, {image("[/Separation /Black [] " + tint3 + "]")}, removed},
        {"Indexed space over a Separation space whose alternate is an array of an unknown family (inline image)",
         "pdfa-1b", "/ColorSpace << /CS0 5 0 R >>",
         "q 100 0 0 100 50 50 cm BI /W 2 /H 2 /BPC 8 /CS /CS0 ID \x01\x01\x01\x01 EI Q",
         {"[/Indexed [/Separation /Black [/Foo] " + tint3 + "] 1 <00FF>]"}, invalid},
        {"shading in a Separation space whose alternate is an array of an unknown family", "pdfa-2b",
         "/Shading << /Sh 5 0 R >>", "/Sh sh",
         {"<< /ShadingType 2 /ColorSpace [/Separation /Black 6 0 R " + tint3 + "] /Coords [0 0 200 0] /Function " +
              tint + " >>",
          "[/Foo]"},
         invalid},
        {"pattern space over a Separation space whose alternate is an array of an unknown family", "pdfa-2b",
         "/ColorSpace << /CS0 5 0 R >> /Pattern << /P 6 0 R >>", "/CS0 cs 1 /P scn 0 0 200 200 re f",
         {"[/Pattern [/Separation /Black [/Foo] " + tint3 + "]]",
          StreamBody("/PatternType 1 /PaintType 2 /TilingType 1 /XStep 20 /YStep 20 /BBox [0 0 20 20] /Resources << >>",
                     "0 0 10 10 re f")},
         invalid},
        {"DeviceN space whose colorant is such a Separation space", "pdfa-2b", "/ColorSpace << /CS0 5 0 R >>",
         "/CS0 cs 1 sc 0 0 200 200 re f",
         {"[/DeviceN [/Black] /DeviceGray " + tint + " << /Colorants << /Black [/Separation /Black [/Foo] " + tint3 +
          "] >> >>]"},
         invalid},
        // "The function is invalid."
        // A Separation or DeviceN space of a CalCMYK alternate, which is read as DeviceCMYK,
        // whose tint transform gives another number of outputs is one whose tint transform
        // viewers cannot evaluate, as for a DeviceCMYK alternate: the copy took the tint
        // transform for one of an alternate of unknown count and wrote it.
        {"Separation space of a CalCMYK alternate whose tint transform gives three outputs", "pdfa-2b",
         "/ColorSpace << /CS0 5 0 R >>", fill + separationStroke, {"[/Separation /Black [/CalCMYK << >>] " + tint3 + "]"},
         "The function is invalid."},
        {"DeviceN space of a CalCMYK alternate whose tint transform gives one output", "pdfa-1b",
         "/ColorSpace << /CS0 5 0 R >>", fill, {"[/DeviceN [/Black] 6 0 R " + tint + "]", "[/CalCMYK << >>]"},
         "The function is invalid."},
        // A shading, an inline image or a default space in a space whose tint transform viewers
        // cannot evaluate (a DeviceN space that lost its tint transform and attributes, one whose
        // tint transform gives one output for a CalRGB alternate), also one reached through a
        // Separation space's alternate or an Indexed base under a Pattern space, is one poppler
        // and MuPDF paint nothing in (a default space: one they do without). The copy painted
        // the black of the tint transform's stand-in, its DeviceN space written without the
        // colorants the level asks for (ended 6). A thumbnail in such a space keeps the stand-in,
        // which now names its colorants (ended 6).
        {"shading pattern in a DeviceN space that lost its tint transform", "pdfa-2b", "/Pattern << /P 5 0 R >>",
         "/Pattern cs /P scn 0 0 200 200 re f",
         {"<< /Type /Pattern /PatternType 2 /Shading << /ShadingType 2 /ColorSpace " + lostTint +
          " /Coords [0 0 200 0] /Function " + tint3 + " >> >>"},
         "The function is invalid."},
        {"shading in a DeviceN space whose tint transform gives one output for a CalRGB alternate", "pdfa-1b",
         "/Shading << /Sh 5 0 R >>", "/Sh sh",
         {"<< /ShadingType 2 /ColorSpace [/DeviceN [/L /A /B] " + calRGB + " " + tint +
          " << /Subtype /DeviceN >>] /Coords [0 0 200 0] /Function " + tint3 + " >>"},
         "The function is invalid."},
        {"inline image in a DeviceN space that lost its tint transform", "pdfa-2b", "/ColorSpace << /CS0 5 0 R >>",
         "q 100 0 0 100 50 50 cm BI /W 2 /H 2 /BPC 8 /CS /CS0 ID " + std::string(12, '\x80') + " EI Q", {lostTint},
         "The function is invalid."},
        {"Default space that is a DeviceN space that lost its tint transform", "pdfa-2b",
         "/ColorSpace << /DefaultRGB 5 0 R >>", "0.5 0.5 0.5 rg 0 0 200 200 re f", {lostTint}, invalid, "/DefaultRGB"},
        {"Separation space whose alternate is a DeviceN space that lost its tint transform (fill)", "pdfa-2b",
         "/ColorSpace << /CS0 5 0 R >>", "/CS0 cs 0.5 sc 0 0 200 200 re f", {"[/Separation /X 6 0 R " + tint3 + "]", lostTint},
         "The function is invalid."},
        {"pattern space over an Indexed space over a DeviceN space that lost its tint transform", "pdfa-2b",
         "/ColorSpace << /CS0 5 0 R >> /Pattern << /P 6 0 R >>", "/CS0 cs 1 /P scn 0 0 200 200 re f",
         {"[/Pattern [/Indexed " + lostTint + " 1 <000000FFFFFF>]]",
          StreamBody("/PatternType 1 /PaintType 2 /TilingType 1 /XStep 20 /YStep 20 /BBox [0 0 20 20] /Resources << >>",
                     "0 0 10 10 re f")},
         "The function is invalid."},
        {"thumbnail in a DeviceN space that lost its tint transform", "pdfa-2b", "", "0 0 1 rg 20 20 20 20 re f",
         {image(lostTint)}, "The function is invalid.", nullptr, "/Thumb 5 0 R"},
        // "The dictionary must not contain the key 'All'.", "Number of colorants 12 exceeds
        // maximum of 8."
        // A thumbnail in a DeviceN space the analysis rejects (the colorant All, also alone where
        // the document's Separation of All stands in its Colorants; more colorants than the level
        // accepts) is left out: the copy wrote its space as it was (ended 6).
        {"thumbnail in a DeviceN space of the colorant All and a spot colorant", "pdfa-2b", "",
         "0 0 1 rg 20 20 20 20 re f", {image("[/DeviceN [/All /Spot] /DeviceGray 6 0 R]"), twoToOne},
         "The dictionary must not contain the key 'All'.", "/Thumb", "/Thumb 5 0 R"},
        {"thumbnail in a DeviceN space of the colorant All that the content paints as a Separation", "pdfa-2b",
         "/ColorSpace << /CS0 6 0 R >>", "/CS0 cs 0.5 sc 20 20 100 100 re f",
         {image("[/Indexed [/DeviceN [/All] /DeviceGray " + tint + "] 1 <00FF>]"),
          "[/Separation /All /DeviceGray " + tint + "]"},
         "The dictionary must not contain the key 'All'.", "/Thumb", "/Thumb 5 0 R"},
        {"thumbnail in a DeviceN space of twelve colorants (PDF/A-1)", "pdfa-1b", "", "0 0 1 rg 20 20 20 20 re f",
         {StreamBody("/Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace [/DeviceN " + colorants12 + " /DeviceCMYK 6 0 R]",
                     std::string(48, '\x40')),
          twelve},
         "Number of colorants 12 exceeds maximum of 8.", "/Thumb", "/Thumb 5 0 R"},
        // "The value of the key process color space must be of type device or CIE-based color
        // space."
        // An NChannel space whose process colour space is a DeviceN space (of the Components'
        // names: the colour layer made the process colorants' Separations over it, which its
        // copy's Colorants named again, without end: ended 4), a Separation space or a damaged
        // name (which Ghostscript cannot read) is written as a DeviceN space without Subtype and
        // Process, which viewers paint as the NChannel space.
        {"NChannel space whose process space is a DeviceN space of its components (fill)", "pdfa-2b",
         "/ColorSpace << /CS0 5 0 R >>", "/CS0 cs 0.5 0.7 scn 0 0 200 100 re f",
         {"[/DeviceN [/R /Spot] /DeviceRGB 6 0 R << /Subtype /NChannel /Colorants << /Spot [/Separation /Spot "
          "/DeviceRGB " + tint3 + "] >> /Process << /ColorSpace [/DeviceN [/R /G /B] /DeviceRGB 7 0 R] /Components "
          "[/R /G /B] >> >>]",
          StreamBody("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1]", "{0}"),
          StreamBody("/FunctionType 4 /Domain [0 1 0 1 0 1] /Range [0 1 0 1 0 1]", "{}")},
         overProcess, "/Process"},
        {"image in an NChannel space whose process space is a Separation space (PDF/A-1)", "pdfa-1b",
         "/XObject << /Im1 5 0 R >>", drawImage,
         {StreamBody("/Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace [/DeviceN "
                     "[/Cyan /Spot] /DeviceCMYK 6 0 R << /Subtype /NChannel /Process << /ColorSpace 7 0 R "
                     "/Components [/Cyan] >> >>]",
                     std::string("\x20\x80\xc0\xff\x20\x80\xc0\xff", 8)),
          StreamBody("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1]", "{0 0}"),
          "[/Separation /Cyan /DeviceCMYK " + tintCmyk + "]"},
         overProcess, "/Process"},
        {"inline image in an NChannel space whose process space is a damaged name", "pdfa-2b",
         "/ColorSpace << /CS0 5 0 R >>",
         "q 100 0 0 100 50 50 cm BI /W 2 /H 2 /BPC 8 /CS /CS0 ID " + std::string("\x20\x80\xc0\xff\x20\x80\xc0\xff", 8) +
             " EI Q",
         {"[/DeviceN [/Cyan /Magenta] /DeviceCMYK 6 0 R << /Subtype /NChannel /Process << /ColorSpace /DeviceCMY\xd1 "
          "/Components [/Cyan /Magenta /Yellow /Black] >> >>]",
          StreamBody("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1]", "{0 0}")},
         overProcess, "/Process"},
        // "The value of the key alternate color space must be of type device or CIE-based color
        // space."
        // A Separation space whose alternate is a DeviceN or Separation space (here of the
        // Separation's own colorant, which the copy looked up among the document's colorants and
        // copied into the alternate again, without end: too deeply nested, ended 6 or 4) is
        // written over the alternate's own alternate, its tint transform sampled through both, as
        // poppler draws it.
        {"Separation space whose alternate is a DeviceN space of its colorant (image)", "pdfa-2b",
         "/XObject << /Im1 5 0 R >>", drawImage, {image("[/Separation /Spot " + ownDeviceN + " " + tint + "]")},
         overSpecial, "/DeviceN"},
        {"Separation space whose alternate is a DeviceN space of its colorant (fill)", "pdfa-2b",
         "/ColorSpace << /CS0 [/Separation /Spot " + ownDeviceN + " " + tint + "] >>", fill + separationStroke, {},
         overSpecial, "/DeviceN"},
        {"shading in a Separation space whose alternate is a DeviceN space of its colorant", "pdfa-2b",
         "/Shading << /Sh 5 0 R >>", "/Sh sh",
         {"<< /ShadingType 2 /ColorSpace [/Separation /Spot " + ownDeviceN + " " + tint +
          "] /Coords [0 0 200 0] /Function " + tint + " >>"},
         overSpecial, "/DeviceN"},
        {"Indexed image over a Separation space whose alternate is a DeviceN space of its colorant", "pdfa-2b",
         "/XObject << /Im1 5 0 R >>", drawImage,
         {image("[/Indexed [/Separation /Spot " + ownDeviceN + " " + tint + "] 1 <00FF>]")}, overSpecial, "/DeviceN"},
        {"Default space that is a Separation space whose alternate is a DeviceN space of its colorant", "pdfa-2b",
         "/ColorSpace << /DefaultGray [/Separation /Spot " + ownDeviceN + " " + tint + "] >>",
         "0.5 g 0 0 200 200 re f", {}, overSpecial, "/DeviceN"},
        // (The analysis found the two Separations of the colorant of other alternates.)
        {"Separation space whose alternate is a Separation space of its colorant (fill)", "pdfa-2b",
         "/ColorSpace << /CS0 5 0 R >>", fill + separationStroke,
         {"[/Separation /Spot 6 0 R " + tint + "]", "[/Separation /Spot /DeviceCMYK 7 0 R]", tintCmyk}, overSpecial,
         "/FunctionType 2"},
    };
    CTempFolder folder;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.szName);
        const std::string in = folder.Path("in.pdf"), out = folder.Path("out.pdf");
        Save(in, OnePagePdf(c.resources, c.content, c.objects, 200, c.pageKeys));
        const SLookedAt r = ConvertAndLook(folder, in, out, c.szLevel);
        EXPECT_EQ(r.m_run.m_nExit, 5) << r.m_run.m_out;
        EXPECT_NE(r.m_run.m_out.find(c.szEvent), std::string::npos) << r.m_run.m_out;
        EXPECT_EQ(r.m_check.m_nExit, 0) << r.m_check.m_out;
        EXPECT_EQ(r.m_dShare, 0.0);
        if (c.szAbsent != nullptr)
            EXPECT_EQ(tooltest::RunProcess({"/usr/bin/qpdf", "--qdf", "--object-streams=disable", out, "-"})
                          .m_out.find(c.szAbsent),
                      std::string::npos);
    }
    // The same spaces built as the analysis accepts them are copied as they are.
    for (const char* szLevel : {"pdfa-1b", "pdfa-2b"}) {
        SCOPED_TRACE(szLevel);
        const std::string in = folder.Path("ok.pdf"), out = folder.Path("ok-out.pdf");
        Save(in, OnePagePdf("/XObject << /Im1 6 0 R >> /ColorSpace << /CS0 7 0 R >>",
                            drawImage + " /CS0 cs 0.2 0.5 0 0.1 0 0 0 0 scn 0 0 200 20 re f",
                            {"[/Indexed /DeviceRGB " + table + "]", image("5 0 R"),
                             "[/DeviceN [/C0 /C1 /C2 /C3 /C4 /C5 /C6 /C7] /DeviceCMYK 8 0 R]",
                             StreamBody("/FunctionType 4 /Domain [0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1] /Range [0 1 0 1 0 1 0 1]",
                                        "{pop pop pop pop}")}));
        const SLookedAt r = ConvertAndLook(folder, in, out, szLevel);
        EXPECT_EQ(r.m_run.m_nExit, 0) << r.m_run.m_out;
        EXPECT_EQ(r.m_check.m_nExit, 0) << r.m_check.m_out;
        EXPECT_EQ(r.m_dShare, 0.0);
        EXPECT_NE(tooltest::RunProcess({"/usr/bin/qpdf", "--qdf", "--object-streams=disable", out, "-"}).m_out.find("/DeviceN"),
                  std::string::npos);
    }
}

// An Indexed space whose hival is a number but no integer from 0 to 255 (a real, a damaged 300
// or -1) is read by MuPDF and the colour layer as that number truncated and brought into the
// range (by poppler too, for an integer): the copy writes that integer, reported. It wrote the
// number as it was, which the analysis does not look at; on a DeviceN space it paints through
// the alternate, it wrote the DeviceN space (ended 6). The output passes our analysis and MuPDF
// draws its page as the input's.
TEST(ConverterObjectHooks, IndexedHivalOfNoIndexWrittenAsTheIndexRead) {
    // Nine colorants, the first three given as RGB.
    const std::string nine = "[/DeviceN [/C0 /C1 /C2 /C3 /C4 /C5 /C6 /C7 /C8] /DeviceRGB 8 0 R]";
    struct SCase {
        const char* szName;
        const char* szLevel;
        std::string base;
        int nComponents;     // of the base
        const char* szHival; // of the input
        int nEntries;        // of its lookup
        const char* szEvent;
        const char* szWritten;
    } cases[] = {
        {"beyond 255", "pdfa-2b", "/DeviceRGB", 3, "300", 256,
         "The value of the key hival is 300 but must be an integer from 0 to 255.", "255"},
        {"below 0", "pdfa-2b", "/DeviceRGB", 3, "-1", 1,
         "The value of the key hival is -1 but must be an integer from 0 to 255.", "0"},
        {"a fraction", "pdfa-2b", "/DeviceRGB", 3, "1.5", 2,
         "The value of the key hival is 1.5 but must be an integer from 0 to 255.", "1"},
        {"a whole real", "pdfa-2b", "/DeviceRGB", 3, "1.0", 2,
         "The value of the key hival is 1.0 but must be an integer from 0 to 255.", "1"},
        {"beyond 255 on a DeviceN space painted through its alternate", "pdfa-1b", nine, 9, "300", 256,
         "The value of the key hival is 300 but must be an integer from 0 to 255.", "255"},
    };
    CTempFolder folder;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.szName);
        // Entry 0 red, entry 1 green, any other gray.
        const size_t n = static_cast<size_t>(c.nComponents);
        std::string lookup(n * static_cast<size_t>(c.nEntries), '\x80');
        lookup.replace(0, n, std::string("\xff", 1) + std::string(n - 1, '\0'));
        if (c.nEntries > 1)
            lookup.replace(n, n, std::string(1, '\0') + "\xff" + std::string(n - 2, '\0'));
        const std::string in = folder.Path("in.pdf"), out = folder.Path("out.pdf");
        Save(in, OnePagePdf("/XObject << /Im1 6 0 R >>", "q 100 0 0 100 50 50 cm /Im1 Do Q",
                            {"[/Indexed " + c.base + " " + c.szHival + " 7 0 R]",
                             StreamBody("/Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 "
                                        "/ColorSpace 5 0 R",
                                        std::string("\x00\x01\x01\x00", 4)),
                             StreamBody("", lookup),
                             StreamBody("/FunctionType 4 /Domain [0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1] "
                                        "/Range [0 1 0 1 0 1]",
                                        "{pop pop pop pop pop pop}")}));
        const SLookedAt r = ConvertAndLook(folder, in, out, c.szLevel, true);
        EXPECT_EQ(r.m_run.m_nExit, 5) << r.m_run.m_out;
        EXPECT_NE(r.m_run.m_out.find(std::string("* Corrupt: ") + c.szEvent), std::string::npos) << r.m_run.m_out;
        EXPECT_EQ(r.m_check.m_nExit, 0) << r.m_check.m_out;
        EXPECT_EQ(r.m_dShare, 0.0);
        const std::string page = ShowObject(out, PagesOf(out, CatalogOf(out)).at(0));
        const std::string image = ShowObject(out, RefOf(page.substr(page.find("/XObject")), "Im1"));
        const std::string spaceRef = RefOf(image, "ColorSpace");
        const std::string space = spaceRef.empty() ? image : ShowObject(out, spaceRef);
        testregex::Groups g;
        ASSERT_TRUE(testregex::Search(space, "\\[ /Indexed (\\d+ 0 R|/\\w+) (\\S+) (\\d+) 0 R \\]", &g)) << space;
        EXPECT_EQ(g[2], c.szWritten) << space;
        // (A lookup of three components an entry: the DeviceN space's went through its tint
        // transform.)
        EXPECT_EQ(StreamData(out, g[3]).size(), static_cast<size_t>(3 * c.nEntries));
    }
}

} // namespace objhooks

namespace objhooks {

// The data deflated by zlib at its best level, as a producer would store them.
std::string Deflated(const std::string& data) {
    uLongf nSize = compressBound(static_cast<uLong>(data.size()));
    std::string out(nSize, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &nSize, reinterpret_cast<const Bytef*>(data.data()),
                  static_cast<uLong>(data.size()), 9) != Z_OK)
        return std::string();
    out.resize(nSize);
    return out;
}

// The file with the body of one object (a plain object of a file without object streams)
// replaced, its cross-reference table made anew by qpdf, which keeps stream data as they are.
std::string WithObjectBody(const std::string& file, int nObject, const std::string& body, const std::string& out) {
    std::ifstream in(file, std::ios::binary);
    std::string pdf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string head = "\n" + std::to_string(nObject) + " 0 obj";
    const size_t nStart = pdf.find(head);
    const size_t nEnd = nStart == std::string::npos ? nStart : pdf.find("endobj", nStart);
    if (nEnd == std::string::npos)
        return std::string();
    pdf.replace(nStart + head.size(), nEnd - nStart - head.size(), "\n" + body + "\n");
    Save(out + ".spliced", pdf);
    if (tooltest::RunProcess({"/usr/bin/qpdf", "--stream-data=preserve", "--object-streams=disable",
                              out + ".spliced", out}).m_nExit > 3)
        return std::string();
    return out;
}

// The font-file stream of a file's only embedded TrueType program: its dictionary (qpdf's
// form) and its data as they lie in the file; empty when there is none.
struct SFontFile {
    std::string m_number;
    std::string m_dictionary;
    std::string m_raw;
    long long m_nLength = -1;
};
// The stream's /Length, read through a reference (-1 when there is none).
long long DeclaredLength(const std::string& file, const std::string& dictionary) {
    testregex::Groups g;
    if (testregex::Search(dictionary, "/Length (\\d+) 0 R", &g))
        return std::stoll(ShowObject(file, g[1]));
    if (testregex::Search(dictionary, "/Length (\\d+)", &g))
        return std::stoll(g[1]);
    return -1;
}

SFontFile FontFile2Of(const std::string& file) {
    const std::string script =
        "import json,sys\n"
        "j=json.load(sys.stdin)\n"
        "for k,v in j['qpdf'][1].items():\n"
        "    d=v.get('value',{})\n"
        "    if isinstance(d,dict) and '/FontFile2' in d: print(d['/FontFile2'].split()[0])\n";
    std::istringstream numbers(RunOnQpdfJson(file, script));
    std::string number;
    if (!(numbers >> number))
        return SFontFile();
    SFontFile fontFile;
    fontFile.m_number = number;
    fontFile.m_dictionary = ShowObject(file, number);
    fontFile.m_raw = tooltest::RunProcess({"/usr/bin/qpdf", "--show-object=" + number, "--raw-stream-data", file}).m_out;
    fontFile.m_nLength = DeclaredLength(file, fontFile.m_dictionary);
    return fontFile;
}

} // namespace objhooks

// A font program the conversion leaves as it is goes into the output with the bytes its input
// encoded, byte for byte (its filter, /DecodeParms and /Length with them); one the input stored
// without a filter is compressed once (a single Flate filter whose data inflate to the program);
// one whose Flate data are damaged is not passed on as it lies, and the output decodes cleanly.
TEST(ConverterObjectHooks, UnchangedStreamsKeepTheirEncodedBytes) {
    using namespace objhooks;
    CTempFolder folder;
    const std::string sample =
        std::string(PDFA_SHARED_DIR) + "/corpus/samples/013-reportlab-overlay/reportlab-overlay.pdf";
    const std::string program = StreamData(sample, "10");
    ASSERT_GT(program.size(), 10000u);
    ASSERT_EQ(program.compare(0, 4, std::string("\0\1\0\0", 4)), 0); // a TrueType program
    // The program's rows of four bytes, each behind the PNG predictor's byte for no prediction.
    std::string predicted;
    for (size_t i = 0; i < program.size(); i += 4)
        predicted += '\0' + program.substr(i, 4);
    ASSERT_EQ(program.size() % 4, 0u);
    std::string damaged = Deflated(program);
    ASSERT_GT(damaged.size(), 4000u);
    for (size_t i = 2000; i < 2400; ++i)
        damaged[i] = static_cast<char>(damaged[i] ^ 0x5A);
    enum EExpect { eSameBytes, eCompressedOnce, eNotPassedOn };
    struct SCase {
        const char* m_szName;
        std::string m_dictionary;
        std::string m_data;
        EExpect m_expect;
    };
    const std::string length1 = "/Length1 " + std::to_string(program.size());
    const SCase cases[] = {
        {"Flate", "/Filter /FlateDecode " + length1, Deflated(program), eSameBytes},
        {"Flate in an array, with a predictor",
         "/Filter [/FlateDecode] /DecodeParms [<< /Predictor 12 /Columns 4 >>] " + length1, Deflated(predicted),
         eSameBytes},
        {"no filter", length1, program, eCompressedOnce},
        {"damaged Flate", "/Filter /FlateDecode " + length1, damaged, eNotPassedOn},
    };
    int nCase = 0;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.m_szName);
        const std::string name = "case" + std::to_string(nCase++);
        const std::string in =
            WithObjectBody(sample, 10, StreamBody(c.m_dictionary, c.m_data), folder.Path(name + ".pdf"));
        ASSERT_FALSE(in.empty());
        ASSERT_EQ(FontFile2Of(in).m_raw, c.m_data);
        const std::string out = folder.Path(name + "-out.pdf");
        const tooltest::SProcess r = ConvertFile(in, out, "pdfa-2b");
        ASSERT_TRUE(r.m_nExit == 0 || r.m_nExit == 5) << r.m_out << r.m_err;
        EXPECT_EQ(tooltest::RunProcess({"/usr/bin/qpdf", "--check", out}).m_nExit, 0);
        const SFontFile copied = FontFile2Of(out);
        switch (c.m_expect) {
        case eSameBytes:
            EXPECT_EQ(r.m_nExit, 0) << r.m_out;
            EXPECT_TRUE(copied.m_raw == c.m_data) << copied.m_raw.size() << " bytes for " << c.m_data.size();
            EXPECT_EQ(copied.m_nLength, static_cast<long long>(c.m_data.size())) << copied.m_dictionary;
            EXPECT_EQ(c.m_dictionary.find("/DecodeParms") != std::string::npos,
                      copied.m_dictionary.find("/DecodeParms [ << /Columns 4 /Predictor 12 >> ]") != std::string::npos)
                << copied.m_dictionary;
            break;
        case eCompressedOnce:
            EXPECT_EQ(r.m_nExit, 0) << r.m_out;
            EXPECT_NE(copied.m_dictionary.find("/Filter /FlateDecode"), std::string::npos) << copied.m_dictionary;
            EXPECT_EQ(copied.m_nLength, static_cast<long long>(copied.m_raw.size())) << copied.m_dictionary;
            EXPECT_LT(copied.m_raw.size(), program.size() * 2 / 3);
            EXPECT_TRUE(StreamData(out, copied.m_number) == program); // its one filter decoded
            break;
        case eNotPassedOn:
            // Reported, and what the output holds is no longer the damaged data.
            EXPECT_EQ(r.m_nExit, 5) << r.m_out;
            EXPECT_FALSE(copied.m_raw == c.m_data);
            if (!copied.m_raw.empty())
                EXPECT_EQ(tooltest::RunProcess({"/usr/bin/qpdf", "--check", out}).m_out.find("WARNING"),
                          std::string::npos);
            break;
        }
    }
}
