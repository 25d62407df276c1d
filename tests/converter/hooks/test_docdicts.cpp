// The catalog and the document-level dictionaries in converted files: small PDFs written here
// are converted by the tool and the catalog, the form, the name trees, the optional content, the
// output intents and the document information are read back with qpdf.
#include <unistd.h>

#include <lcms2.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "../../base/trace_capture.h"
#include "../../common/hexbytes.h"
#include "../../common/testregex.h"
#include "../../pdf/objects/reader_test_util.h"
#include "../../pdf/objects/tool_test_util.h"

namespace docdicttest {

// Files of one test in /tmp, removed at its end.
class CScratch {
public:
    explicit CScratch(const char* szTest)
        : m_prefix("/tmp/docdicts-" + std::to_string(::getpid()) + "-" + szTest + "-") {}
    ~CScratch() {
        for (const std::string& path : m_paths)
            std::remove(path.c_str());
    }
    CScratch(const CScratch&) = delete;
    CScratch& operator=(const CScratch&) = delete;
    std::string Path(const std::string& name) {
        m_paths.push_back(m_prefix + name);
        return m_paths.back();
    }

private:
    std::string m_prefix;
    std::vector<std::string> m_paths;
};

void WriteFile(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary);
    out << data;
}

tooltest::SProcess ConvertTo(const std::string& in, const std::string& out, const std::string& level) {
    tooltest::SProcessLimits limits;
    limits.m_nSeconds = 120;
    return tooltest::RunProcess({tooltest::ToolPath("pdfconvert"), in, out, "--level", level}, limits);
}

// Result 0 or 5 (conversion events of the error mask): the output is written and conforms.
bool Converted(const tooltest::SProcess& r) {
    return r.m_nExit == 0 || r.m_nExit == 5;
}

int CheckLevel(const std::string& file, const std::string& level) {
    return tooltest::RunProcess({tooltest::ToolPath("pdfcheck"), file, "--level", level}).m_nExit;
}

std::string Show(const std::string& file, const std::string& object) {
    return tooltest::RunProcess({"/usr/bin/qpdf", "--show-object=" + object, file}).m_out;
}

// The object number of the reference under the key ("" when there is none).
std::string RefUnder(const std::string& text, const std::string& key) {
    testregex::Groups g;
    return testregex::Search(text, "/" + key + " (\\d+) 0 R", &g) ? g[1] : "";
}

// The text of the array under the key ("" when there is none).
std::string ArrayUnder(const std::string& text, const std::string& key) {
    testregex::Groups g;
    return testregex::Search(text, "/" + key + " (\\[[^\\]]*\\])", &g) ? g[1] : "";
}

std::vector<std::string> RefsOf(const std::string& text) {
    std::vector<std::string> refs;
    for (const testregex::Groups& m : testregex::All(text, "(\\d+) 0 R"))
        refs.push_back(m[1]);
    return refs;
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

size_t Occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size())
        ++n;
    return n;
}

std::string StreamObject(const std::string& dictionary, const std::string& data) {
    return "<< " + dictionary + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// A catalog with what PDF/A forbids next to what it keeps: additional actions, a string as
// OpenAction, permissions, private keys, a key of 200 bytes; a form with NeedAppearances, SigFlags,
// CO and XFA whose widget's parent does not list it; a name tree whose node has wrong Limits
// (and a node of one name whose Limits cannot be computed);
// optional content with an unnamed default configuration, duplicate configuration names, a group
// missing from Order, a usage application dictionary and an Order that contains itself; an Info
// dictionary with entries of the wrong kinds. With bUsed the page content uses both groups; with
// bCollection the catalog has a collection (PDF/A-1 refuses it).
std::string DocumentFixture(bool bUsed, bool bCollection) {
    const std::string content = bUsed ? "/OC /oc1 BDC 0 0 m 10 10 l S EMC /OC /oc2 BDC EMC" : "0 0 m 10 10 l S";
    const std::string properties = bUsed ? "/Properties << /oc1 10 0 R /oc2 11 0 R >>" : "";
    return readertest::MakePdf(
        {"<< /Type /Catalog /Pages 2 0 R /AA << /WC << /S /JavaScript /JS (x) >> >> /OpenAction (go) "
         "/Perms << /UR3 << >> >> /XXCustom 1 /NeedsRendering false /DPartRoot << >> " +
             std::string(bCollection ? "/Collection << /View /C /Navigator << >> /Colors << >> /Split << >> "
                                       "/Folders << >> /Sort << /S /N >> >> "
                                     : "") +
             "/" +
             std::string(200, 'K') +
             " 1 /AcroForm << /NeedAppearances true /SigFlags 3 /CO [9 0 R] /XFA [(a) 6 0 R] /Fields [7 0 R] >> "
             "/Names << /JavaScript << /Names [(j) 6 0 R] >> /Dests 12 0 R >> "
             "/OCProperties << /OCGs [10 0 R 11 0 R] /D << /BaseState /OFF /Order [10 0 R 14 0 R] /AS [<< /Event "
             "/View /OCGs [11 0 R] /Category [/View] >>] >> /Configs [<< /Name (X) >> << /Name (X) /Order [11 0 R] >> "
             "<< /Name () >> << /Name (Default) >>] >> >>",
         "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Annots [9 0 R] /Resources << " +
             properties + " >> >>",
         StreamObject("", content), "<< >>", StreamObject("", "<xdp/>"),
         "<< /FT /Tx /T (a) /DA (/Helv 12 Tf 0 g) /Kids [] >>", "<< /Title (T) /Trapped /False /Pages 5 /Author 3 >>",
         "<< /Type /Annot /Subtype /Widget /Parent 7 0 R /T (b) /Rect [0 0 10 10] /F 4 /P 3 0 R >>",
         "<< /Type /OCG /Name (one) >>", "<< /Type /OCG /Name (two) /Usage << /View << /ViewState /ON >> >> >>",
         "<< /Limits [(a) (z)] /Kids [13 0 R 15 0 R] >>", "<< /Names [(a) [3 0 R /Fit] (m) [3 0 R /Fit]] /Limits [(a) (z)] >>",
         "[(sub) 14 0 R]", "<< /Names [(q)] /Limits [(p) (r)] >>"},
        "/Info 8 0 R");
}

TEST(ConverterCatalogHook, DocumentDictionariesInPdfA2) {
    CScratch scratch("pdfa2");
    const std::string in = scratch.Path("in.pdf"), out = scratch.Path("out.pdf");
    WriteFile(in, DocumentFixture(true, true));
    const tooltest::SProcess r = ConvertTo(in, out, "pdfa-2b");
    ASSERT_TRUE(Converted(r)) << r.m_out << r.m_err;
    EXPECT_EQ(CheckLevel(out, "pdfa-2b"), 0);
    EXPECT_EQ(tooltest::RunProcess({"/usr/bin/qpdf", "--check", out}).m_nExit, 0);
    for (const char* szEvent : {"Remove additional actions. (catalog)",
                                "Remove XML Forms Architecture (XFA) data. (form fields)",
                                "Remove usage application dictionaries. (optional content properties)"})
        EXPECT_EQ(Occurrences(r.m_out, szEvent), 1u) << szEvent << "\n" << r.m_out;

    const std::string trailer = Show(out, "trailer");
    const std::string catalog = Show(out, RefUnder(trailer, "Root"));
    for (const char* szGone : {"/AA", "/OpenAction", "/Perms", "/XXCustom", "/NeedsRendering", "/DPartRoot",
                               "/NeedAppearances", "/SigFlags", "/CO", "/XFA", "/JavaScript"})
        EXPECT_FALSE(Has(catalog, szGone)) << szGone << "\n" << catalog;
    EXPECT_TRUE(Has(catalog, "/" + std::string(127, 'K') + " 1")) << catalog;
    EXPECT_TRUE(Has(catalog, "/Collection << /Sort << /S /N >> >>")) << catalog;

    // The widget whose parent does not list it: the parent's kid, as viewers take it (the
    // repair reported), with its own name under the parent's.
    EXPECT_EQ(Occurrences(r.m_out, "Add form field to the kids of the parent field that it names."), 1u) << r.m_out;
    const std::vector<std::string> fields = RefsOf(ArrayUnder(catalog, "Fields"));
    ASSERT_EQ(fields.size(), 1u) << catalog;
    const std::string field = Show(out, fields[0]);
    EXPECT_TRUE(Has(field, "/T (a)") && Has(field, "/FT /Tx") && Has(field, "/DA (/Helv 12 Tf 0 g)")) << field;
    const std::vector<std::string> kids = RefsOf(ArrayUnder(field, "Kids"));
    ASSERT_EQ(kids.size(), 1u) << field;
    const std::string widget = Show(out, kids[0]);
    EXPECT_TRUE(Has(widget, "/T (b)") && Has(widget, "/Parent " + fields[0] + " 0 R")) << widget;
    const std::string page = Show(out, RefsOf(ArrayUnder(Show(out, RefUnder(catalog, "Pages")), "Kids"))[0]);
    EXPECT_EQ(RefsOf(ArrayUnder(page, "Annots")), kids) << page;

    // The name tree: no Limits in the root, the node's recomputed.
    const std::string root = Show(out, RefUnder(catalog, "Dests"));
    EXPECT_FALSE(Has(root, "/Limits")) << root;
    const std::vector<std::string> nodes = RefsOf(ArrayUnder(root, "Kids"));
    ASSERT_EQ(nodes.size(), 2u) << root;
    const std::string node = Show(out, nodes[0]), single = Show(out, nodes[1]);
    EXPECT_EQ(ArrayUnder(node, "Limits"), "[ (a) (m) ]") << node;
    // Names of one element give no limits: the node's stay as they are.
    EXPECT_EQ(ArrayUnder(single, "Limits"), "[ (p) (r) ]") << single;

    // Optional content: the default configuration named, one of the four others unique, the
    // missing group in Order and Locked, and switched on by its usage (base state OFF).
    testregex::Groups g;
    ASSERT_TRUE(testregex::Search(catalog, "/OCGs \\[ (\\d+) 0 R (\\d+) 0 R \\]", &g)) << catalog;
    const std::string two = g[2];
    EXPECT_TRUE(Has(catalog, "/Name (Default)")) << catalog;
    EXPECT_TRUE(Has(catalog, "/Configs [ << /Name (X) >> ]")) << catalog;
    EXPECT_EQ(ArrayUnder(catalog, "Locked"), "[ " + two + " 0 R ]") << catalog;
    EXPECT_EQ(ArrayUnder(catalog, "ON"), "[ " + two + " 0 R ]") << catalog;
    // (The nested list that holds itself is copied once, as a list of the Order's own.)
    EXPECT_TRUE(testregex::Search(catalog, "/Order \\[ \\d+ 0 R \\[ \\(sub\\) \\] " + two + " 0 R \\]")) << catalog;
    EXPECT_FALSE(Has(catalog, "/AS")) << catalog;

    // Info keeps strings and the Trapped name.
    const std::string info = Show(out, RefUnder(trailer, "Info"));
    EXPECT_TRUE(Has(info, "/Title (T)") && Has(info, "/Trapped /False")) << info;
    EXPECT_FALSE(Has(info, "/Pages") || Has(info, "/Author")) << info;
}

// Widgets whose fields no AcroForm brings: each field is added once from its root; a form
// without Fields and without widgets gets an empty Fields array.
TEST(ConverterCatalogHook, WidgetFieldsWithoutForm) {
    CScratch scratch("widgets");
    struct SCase {
        const char* form;   // the catalog's AcroForm entry
        const char* annots; // the page's Annots
        size_t fields;
    } cases[] = {
        {"", "[5 0 R 6 0 R 7 0 R]", 2},
        {"/AcroForm << /DA (/Helv 0 Tf 0 g) >>", "[]", 0},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const SCase& c = cases[i];
        const std::string in = scratch.Path(std::to_string(i) + ".pdf");
        const std::string out = scratch.Path(std::to_string(i) + "-out.pdf");
        WriteFile(in, readertest::MakePdf(
                          {"<< /Type /Catalog /Pages 2 0 R " + std::string(c.form) + " >>",
                           "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots " + std::string(c.annots) + " >>",
                           "<< /FT /Btn /T (group) /Kids [5 0 R 6 0 R] >>",
                           "<< /Type /Annot /Subtype /Widget /Parent 4 0 R /Rect [0 0 10 10] /F 4 /P 3 0 R >>",
                           "<< /Type /Annot /Subtype /Widget /Parent 4 0 R /Rect [20 0 30 10] /F 4 /P 3 0 R >>",
                           "<< /Type /Annot /Subtype /Widget /FT /Tx /T (alone) /Rect [40 0 50 10] /F 4 /P 3 0 R >>"}));
        const tooltest::SProcess r = ConvertTo(in, out, "pdfa-2b");
        ASSERT_TRUE(Converted(r)) << r.m_out << r.m_err;
        EXPECT_EQ(tooltest::RunProcess({"/usr/bin/qpdf", "--check", out}).m_nExit, 0);
        const std::string catalog = Show(out, RefUnder(Show(out, "trailer"), "Root"));
        std::string form = catalog;
        if (!RefUnder(catalog, "AcroForm").empty())
            form = Show(out, RefUnder(catalog, "AcroForm"));
        const std::vector<std::string> fields = RefsOf(ArrayUnder(form, "Fields"));
        ASSERT_EQ(fields.size(), c.fields) << form;
        if (c.fields == 0) {
            EXPECT_TRUE(Has(form, "/Fields [ ]")) << form;
            continue;
        }
        const std::string group = Show(out, fields[0]), alone = Show(out, fields[1]);
        EXPECT_TRUE(Has(group, "/T (group)")) << group;
        EXPECT_EQ(RefsOf(ArrayUnder(group, "Kids")).size(), 2u) << group;
        EXPECT_TRUE(Has(alone, "/T (alone)")) << alone;
    }
}

// What the form's Fields lists besides a text field but is no field dictionary or widget: the
// page (object 3), a content stream, an encryption-like dictionary, a link annotation and a
// number. Each leaves Fields with its event; the page converts as a page (the copy took it for
// a field and kept its Parent, exit 6), the text field stays, the output conforms.
TEST(ConverterCatalogHook, FieldsListOnlyFields) {
    CScratch scratch("notfields");
    const struct {
        const char* m_szName;
        const char* m_szEntry; // in Fields after the text field (object 5)
        const char* m_szWhat;  // what the event says it is
    } cases[] = {
        {"page", "3 0 R", "page"},
        {"content stream", "4 0 R", "stream"},
        {"encryption dictionary", "7 0 R", "dictionary"},
        {"link annotation", "8 0 R", "Link annotation"},
        {"number", "12", "integer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_szName);
        const std::string in = scratch.Path(std::string(c.m_szName) + ".pdf");
        const std::string out = scratch.Path(std::string(c.m_szName) + "-out.pdf");
        WriteFile(in, readertest::MakePdf(
                          {"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R " + std::string(c.m_szEntry) +
                               "] /DR << /Font << /Helv 6 0 R >> >> /DA (/Helv 12 Tf 0 g) >> >>",
                           "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
                           "/Resources << /Font << /Helv 6 0 R >> >> /Annots [5 0 R 8 0 R] >>",
                           StreamObject("", "BT /Helv 12 Tf 10 150 Td (Page) Tj ET"),
                           "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (hello) /F 4 /Rect [10 100 110 120] "
                           "/P 3 0 R /DA (/Helv 12 Tf 0 g) >>",
                           "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
                           "<< /Filter /Standard /V 2 /R 3 /Length 128 /P -4 /O <00> /U <00> >>",
                           "<< /Type /Annot /Subtype /Link /Rect [10 10 50 30] /Border [0 0 0] /F 4 >>"}));
        const tooltest::SProcess r = ConvertTo(in, out, "pdfa-2b");
        ASSERT_TRUE(Converted(r)) << r.m_out << r.m_err;
        EXPECT_TRUE(Has(r.m_out, "The key Fields has a value " + std::string(c.m_szWhat) + " which is prohibited."))
            << r.m_out;
        EXPECT_EQ(CheckLevel(out, "pdfa-2b"), 0);
        const std::string catalog = Show(out, RefUnder(Show(out, "trailer"), "Root"));
        const std::vector<std::string> kids = RefsOf(ArrayUnder(Show(out, RefUnder(catalog, "Pages")), "Kids"));
        ASSERT_EQ(kids.size(), 1u) << catalog;
        const std::string page = Show(out, kids[0]);
        EXPECT_TRUE(Has(page, "/Type /Page") && Has(page, "/Parent") && Has(page, "/Contents")) << page;
        std::string form = catalog;
        if (!RefUnder(catalog, "AcroForm").empty())
            form = Show(out, RefUnder(catalog, "AcroForm"));
        const std::vector<std::string> fields = RefsOf(ArrayUnder(form, "Fields"));
        ASSERT_EQ(fields.size(), 1u) << form;
        EXPECT_TRUE(Has(Show(out, fields[0]), "/T (name)")) << Show(out, fields[0]);
    }
}

// The one field of the output's form (empty, with a failure, when the form lists another count).
std::string OnlyFormField(const std::string& out) {
    const std::string catalog = Show(out, RefUnder(Show(out, "trailer"), "Root"));
    const std::string form = Show(out, RefUnder(catalog, "AcroForm"));
    const std::vector<std::string> fields = RefsOf(ArrayUnder(form, "Fields"));
    EXPECT_EQ(fields.size(), 1u) << form;
    return fields.size() == 1 ? Show(out, fields[0]) : std::string();
}

// A widget whose field no form brings, its field's Kids naming an object the file does not hold
// (a damaged object or none at all) before the widget: the field is found from the widget all
// the same, the entry that is no object left out.
TEST(ConverterCatalogHook, FieldKidsNamingNoObject) {
    CScratch scratch("nokid");
    for (const char* szMissing : {"9 0 R", "6 0 R"}) {
        SCOPED_TRACE(szMissing);
        const std::string in = scratch.Path(std::string(szMissing, 1) + ".pdf");
        const std::string out = scratch.Path(std::string(szMissing, 1) + "-out.pdf");
        std::string pdf = readertest::MakePdf(
            {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [5 0 R] >>",
             "<< /FT /Tx /T (group) /Kids [" + std::string(szMissing) + " 5 0 R] >>",
             "<< /Type /Annot /Subtype /Widget /Parent 4 0 R /Rect [0 0 10 10] /F 4 /P 3 0 R >>",
             "<< /Type /Annot /Subtype /Widget /Parent 4 0 R /Rect [20 0 30 10] /F 4 /P 3 0 R >>"});
        // Object 6 loses its header: its entry points at nothing that reads as an object.
        const size_t at = pdf.find("6 0 obj");
        ASSERT_NE(at, std::string::npos);
        pdf.replace(at, 7, "6 0 ob ");
        WriteFile(in, pdf);
        const tooltest::SProcess r = ConvertTo(in, out, "pdfa-2b");
        ASSERT_TRUE(Converted(r)) << r.m_out << r.m_err;
        EXPECT_EQ(CheckLevel(out, "pdfa-2b"), 0);
        const std::string field = OnlyFormField(out);
        EXPECT_TRUE(Has(field, "/T (group)")) << field;
        const std::vector<std::string> kids = RefsOf(ArrayUnder(field, "Kids"));
        ASSERT_EQ(kids.size(), 1u) << field;
        EXPECT_TRUE(Has(Show(out, kids[0]), "/Subtype /Widget")) << Show(out, kids[0]);
    }
}

// A widget whose Parent chain loops: a top-level field with the flat name of the chain, traced.
TEST(ConverterCatalogHook, LoopingFieldHierarchy) {
    CScratch scratch("loop");
    const std::string in = scratch.Path("in.pdf"), out = scratch.Path("out.pdf");
    WriteFile(in, readertest::MakePdf(
                      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [5 0 R] >>",
                       "<< /FT /Tx /T (top) /Parent 5 0 R /Kids [5 0 R] >>",
                       "<< /Type /Annot /Subtype /Widget /T (w) /Parent 4 0 R /Rect [0 0 10 10] /F 4 /P 3 0 R >>"}));
    tooltest::SProcess r;
    {
        pdfa_test::CTraceCapture trace;
        r = ConvertTo(in, out, "pdfa-2b");
        EXPECT_TRUE(trace.Contains("Invalid AcroForm form field hierarchy.")) << trace.Text();
    }
    ASSERT_TRUE(Converted(r)) << r.m_out << r.m_err;
    EXPECT_EQ(CheckLevel(out, "pdfa-2b"), 0);
    const std::string field = OnlyFormField(out);
    EXPECT_TRUE(Has(field, "/T (top_w)") && Has(field, "/FT /Tx")) << field;
    EXPECT_FALSE(Has(field, "/Parent")) << field;
}

// The output form's field tree, one line a node from the Fields entries down ("  " a level,
// the node's T or "-", " widget" for a widget), with the widgets met and what makes it a tree
// the form cannot hold: a Fields entry with a Parent, a kid whose Parent is not the node that
// lists it.
struct SFieldTree {
    std::vector<std::string> m_lines;
    std::vector<std::string> m_widgets;
    std::string m_faults;
};

SFieldTree ReadFieldTree(const std::string& out) {
    SFieldTree tree;
    const std::string catalog = Show(out, RefUnder(Show(out, "trailer"), "Root"));
    const std::string form = RefUnder(catalog, "AcroForm").empty() ? catalog : Show(out, RefUnder(catalog, "AcroForm"));
    auto walk = [&](auto& self, const std::string& node, const std::string& parent, size_t nDepth) -> void {
        const std::string text = Show(out, node);
        if (RefUnder(text, "Parent") != parent)
            tree.m_faults += node + " has Parent '" + RefUnder(text, "Parent") + "', listed by '" + parent + "'; ";
        testregex::Groups g;
        const bool bWidget = Has(text, "/Subtype /Widget");
        tree.m_lines.push_back(std::string(2 * nDepth, ' ') + (testregex::Search(text, "/T \\(([^)]*)\\)", &g) ? g[1] : "-") +
                               (bWidget ? " widget" : ""));
        if (bWidget)
            tree.m_widgets.push_back(node);
        for (const std::string& kid : RefsOf(ArrayUnder(text, "Kids")))
            if (nDepth < 8)
                self(self, kid, node, nDepth + 1);
    };
    for (const std::string& field : RefsOf(ArrayUnder(form, "Fields")))
        walk(walk, field, "", 0);
    return tree;
}

// The widgets the output's first page shows.
std::vector<std::string> PageWidgets(const std::string& out) {
    const std::string catalog = Show(out, RefUnder(Show(out, "trailer"), "Root"));
    const std::string page = Show(out, RefsOf(ArrayUnder(Show(out, RefUnder(catalog, "Pages")), "Kids")).at(0));
    return RefsOf(ArrayUnder(page, "Annots"));
}

// Fields entries that have a Parent: two fields named X (a merged field and widget, and a field
// with two widgets) under a node without a name that the form does not list (it lists one, both
// or neither of them, beside a field of its own); under a parent that lists neither of them; under
// a parent the file lacks (the fields listed, or found from their widgets); one of them without
// Parent (lost) while the node lists it and the other makes the node a field. The output's
// fields form one tree whose top-level fields have no Parent (the listing node becomes the field
// it is, the others leave the entries' copies, an entry the node lists leaves Fields), each
// widget on the page in it once, reported where an entry had a parent or was listed as a kid;
// the copy kept the Parent of what Fields lists (exit 6).
TEST(ConverterCatalogHook, FieldsEntriesWithAParent) {
    CScratch scratch("entryparent");
    const std::vector<std::string> orphanTree = {"name widget", "-", "  X widget", "  X", "    - widget", "    - widget"};
    const std::vector<std::string> flatTree = {"name widget", "X widget", "X", "  - widget", "  - widget"};
    const struct {
        const char* m_szName;
        const char* m_szFields;  // the form's Fields
        const char* m_szNode;    // object 5
        const char* m_szParent;  // the Parent of fields 6 and 7
        bool m_bReported;
        const std::vector<std::string>& m_tree;
        int m_nLostParent = 0; // the field (6 or 7) that lost its Parent, 0 for none
    } cases[] = {
        {"both listed", "[11 0 R 6 0 R 7 0 R]", "<< /Kids [6 0 R 7 0 R] >>", "5 0 R", true, orphanTree},
        {"merged field listed", "[11 0 R 6 0 R]", "<< /Kids [6 0 R 7 0 R] >>", "5 0 R", true, orphanTree},
        {"field of two widgets listed", "[11 0 R 7 0 R]", "<< /Kids [6 0 R 7 0 R] >>", "5 0 R", true, orphanTree},
        {"neither listed", "[11 0 R]", "<< /Kids [6 0 R 7 0 R] >>", "5 0 R", false, orphanTree},
        {"parent that lists neither", "[11 0 R 6 0 R 7 0 R]", "<< /Foo 1 >>", "5 0 R", true, flatTree},
        {"parent the file lacks", "[11 0 R 6 0 R 7 0 R]", "<< >>", "99 0 R", false, flatTree},
        {"neither listed, parent the file lacks", "[11 0 R]", "<< >>", "99 0 R", false, flatTree},
        // One of them lost its Parent while the node lists it, the other makes the node a field.
        {"both listed, merged field without Parent", "[11 0 R 6 0 R 7 0 R]", "<< /Kids [6 0 R 7 0 R] >>", "5 0 R", true,
         orphanTree, 6},
        {"both listed, field of two widgets without Parent", "[11 0 R 6 0 R 7 0 R]", "<< /Kids [6 0 R 7 0 R] >>",
         "5 0 R", true, orphanTree, 7},
        {"both listed after the node's field, merged field without Parent", "[11 0 R 7 0 R 6 0 R]",
         "<< /Kids [6 0 R 7 0 R] >>", "5 0 R", true, orphanTree, 6},
    };
    const std::string widget = "/Type /Annot /Subtype /Widget /F 4 /P 3 0 R /DA (/Helv 10 Tf 0 g) /AP << /N 10 0 R >>";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_szName);
        const std::string in = scratch.Path(std::string(c.m_szName) + ".pdf");
        const std::string out = scratch.Path(std::string(c.m_szName) + "-out.pdf");
        auto parentOf = [&](int nField) {
            return nField == c.m_nLostParent ? std::string() : "/Parent " + std::string(c.m_szParent);
        };
        WriteFile(in, readertest::MakePdf(
                          {"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields " + std::string(c.m_szFields) +
                               " /DR << /Font << /Helv 12 0 R >> >> /DA (/Helv 10 Tf 0 g) >> >>",
                           "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 4 0 R /Annots [11 0 R 6 0 R "
                           "8 0 R 9 0 R] >>",
                           StreamObject("", ""), c.m_szNode,
                           "<< " + widget + " /FT /Tx /T (X) /V (one) " + parentOf(6) + " /Rect [20 120 120 140] >>",
                           "<< /FT /Tx /T (X) /V (two) " + parentOf(7) + " /Kids [8 0 R 9 0 R] >>",
                           "<< " + widget + " /Parent 7 0 R /Rect [20 80 120 100] >>",
                           "<< " + widget + " /Parent 7 0 R /Rect [20 40 120 60] >>",
                           StreamObject("/Type /XObject /Subtype /Form /BBox [0 0 100 20]", "0 0 1 rg 0 0 100 20 re f"),
                           "<< " + widget + " /FT /Tx /T (name) /V (n) /Rect [150 120 250 140] >>",
                           "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"}));
        const tooltest::SProcess r = ConvertTo(in, out, "pdfa-2b");
        EXPECT_EQ(r.m_nExit, c.m_bReported ? 5 : 0) << r.m_out << r.m_err;
        EXPECT_EQ(Occurrences(r.m_out, "The dictionary must not contain the key 'Parent'."), c.m_bReported ? 1u : 0u)
            << r.m_out;
        EXPECT_EQ(Occurrences(r.m_out, "The key Fields has a value <kid of another field> which is prohibited."),
                  c.m_nLostParent != 0 ? 1u : 0u)
            << r.m_out;
        EXPECT_EQ(CheckLevel(out, "pdfa-2b"), 0);
        EXPECT_EQ(tooltest::RunProcess({"/usr/bin/qpdf", "--check", out}).m_nExit, 0);
        SFieldTree tree = ReadFieldTree(out);
        EXPECT_EQ(tree.m_faults, "");
        EXPECT_EQ(tree.m_lines, c.m_tree);
        std::vector<std::string> shown = PageWidgets(out);
        std::sort(shown.begin(), shown.end());
        std::sort(tree.m_widgets.begin(), tree.m_widgets.end());
        EXPECT_EQ(tree.m_widgets, shown);
    }
}

// Fields whose Parent chain reaches what is no field: a field's kid whose Parent is a page that the
// form lists as a field, the page's Parent the page tree's root, whose Kids list a widget (the walk
// of the form took the root for a field and the copy's Fields listed a copy of it: "The key Parent
// is required but missing."); and a widget field's kid whose Subtype a damaged file changed,
// copied as an annotation and listed as a top-level field, which kept its Parent ("The dictionary
// must not contain the key 'Parent'."); and a field whose Parent is a number under a node that
// only an annotation of another subtype (a Fields entry of no field) names as its Parent, the
// field named by a key of the form that is no form key and the node by a key of the widget (or
// of the form), the widget listed by no page or by the page (each copied as it was: "The value of
// the key Parent must not be of type integer.", or the widget's copy without Parent). Each is
// reported, and the output passes the analysis.
TEST(ConverterCatalogHook, FieldParentsThatAreNoFields) {
    CScratch scratch("noparentfield");
    const std::string widget = "/Type /Annot /Rect [10 10 60 30] /F 4 /P 3 0 R";
    const struct {
        const char* m_szName;
        std::vector<std::string> m_objects;
    } cases[] = {
        {"page tree root above a field",
         {"<< /Type /Catalog /Pages 3 0 R /AcroForm 2 0 R >>", "<< /Fields [4 0 R 5 0 R] >>",
          "<< /Type /Pages /Kids [6 0 R] /Count 1 >>", "<< /FT /Tx /T (t) /Kids [7 0 R] >>",
          "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 300 300] >>",
          "<< /Type /Annot /Subtype /Widget /Rect [0 0 10 10] /T (w) /FT /Tx >>", "<< /Parent 5 0 R >>"}},
        {"kid of a widget field of another subtype",
         {"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [4 0 R 5 0 R] >>",
          "<< " + widget + " /Subtype /Widget /FT /Tx /T (a) /V (x) /Kids [5 0 R] >>",
          "<< " + widget + " /Subtype /Widgetx /Parent 4 0 R >>"}},
    };
    struct SNumberParent {
        const char* m_szName;
        const char* m_szForm;    // the form's keys
        const char* m_szAnnots;  // the page's
        const char* m_szWidget;  // the widget's keys beside its own
    };
    const SNumberParent numberParents[] = {
        {"number Parent, node named by a key of the widget", "/Fields [6 0 R] /Parent 7 0 R", "", "/Annots [6 0 R]"},
        {"number Parent, node named by a key of the widget on the page", "/Fields [6 0 R] /Parent 7 0 R",
         "/Annots [9 0 R]", "/Annots [6 0 R]"},
        {"number Parent, node named by a key of the form", "/Fields [6 0 R] /Parent 7 0 R /Foo 5 0 R", "", ""},
    };
    std::vector<std::pair<std::string, std::vector<std::string>>> all;
    for (const auto& c : cases)
        all.emplace_back(c.m_szName, c.m_objects);
    for (const SNumberParent& c : numberParents)
        all.emplace_back(c.m_szName,
                         std::vector<std::string>{
                             "<< /Type /Catalog /Pages 2 0 R /AcroForm << " + std::string(c.m_szForm) + " >> >>",
                             "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] " + std::string(c.m_szAnnots) + " >>",
                             "<< >>", "<< /Kids [6 0 R 7 0 R] >>",
                             "<< " + widget + " /Subtype /Stamp /FT /Tx /T (X) /V (one) /Parent 5 0 R >>",
                             "<< /FT /Tx /T (X) /V (two) /Parent 5 /Kids [9 0 R] >>", "<< >>",
                             "<< " + widget + " /Subtype /Widget /Parent 7 0 R " + std::string(c.m_szWidget) + " >>"});
    for (const auto& [name, objects] : all) {
        SCOPED_TRACE(name);
        const std::string in = scratch.Path(name + ".pdf");
        const std::string out = scratch.Path(name + "-out.pdf");
        WriteFile(in, readertest::MakePdf(objects));
        const tooltest::SProcess r = ConvertTo(in, out, "pdfa-2b");
        EXPECT_EQ(r.m_nExit, 5) << r.m_out << r.m_err;
        EXPECT_EQ(CheckLevel(out, "pdfa-2b"), 0) << r.m_out;
        EXPECT_EQ(tooltest::RunProcess({"/usr/bin/qpdf", "--check", out}).m_nExit, 0);
        EXPECT_EQ(ReadFieldTree(out).m_faults, "");
    }
}

// A radio field with two widgets listed under a key of the form that is no form key, while Fields
// is a name (or an array, after that key or before it; or missing; or a name and no other key):
// the field keeps its widgets as its kids, each with the field as its Parent, and is the form's one
// field; a Fields that is no array is reported. The copy of the field under the other key, made
// first, kept it without its widgets' Parent (exit 6).
TEST(ConverterCatalogHook, FieldListedUnderAnotherKeyOfTheForm) {
    CScratch scratch("otherkey");
    const struct {
        const char* m_szName;
        const char* m_szForm;
        const char* m_szReported; // the event, null for none
    } cases[] = {
        {"Fields a name", "/Fields /potato /Potatoes [5 0 R]", "The value of the key Fields must not be of type name."},
        {"Fields a number", "/Fields 7 /Potatoes [5 0 R]", "The value of the key Fields must not be of type integer."},
        {"Fields an array after", "/Fields [5 0 R] /Potatoes [5 0 R]", nullptr},
        {"Fields an array before", "/Potatoes [5 0 R] /Fields [5 0 R]", nullptr},
        {"no Fields", "/Potatoes [5 0 R]", nullptr},
        {"Fields a name alone", "/Fields /potato", "The value of the key Fields must not be of type name."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_szName);
        const std::string in = scratch.Path(std::string(c.m_szName) + ".pdf");
        const std::string out = scratch.Path(std::string(c.m_szName) + "-out.pdf");
        const std::string widget = "/Type /Annot /Subtype /Widget /F 4 /P 3 0 R /Parent 5 0 R";
        WriteFile(in, readertest::MakePdf(
                          {"<< /Type /Catalog /Pages 2 0 R /AcroForm << " + std::string(c.m_szForm) + " >> >>",
                           "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Annots [6 0 R 7 0 R] >>",
                           StreamObject("", ""), "<< /FT /Btn /Ff 49152 /T (r1) /V /1 /Kids [6 0 R 7 0 R] >>",
                           "<< " + widget + " /Rect [10 10 20 20] /AS /1 /AP << /N << /1 8 0 R /Off 9 0 R >> >> >>",
                           "<< " + widget + " /Rect [30 10 40 20] /AS /Off /AP << /N << /2 8 0 R /Off 9 0 R >> >> >>",
                           StreamObject("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "0 0 10 10 re f"),
                           StreamObject("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "")}));
        const tooltest::SProcess r = ConvertTo(in, out, "pdfa-2b");
        EXPECT_EQ(r.m_nExit, c.m_szReported != nullptr ? 5 : 0) << r.m_out << r.m_err;
        if (c.m_szReported != nullptr)
            EXPECT_TRUE(Has(r.m_out, c.m_szReported)) << r.m_out;
        EXPECT_EQ(CheckLevel(out, "pdfa-2b"), 0);
        SFieldTree tree = ReadFieldTree(out);
        EXPECT_EQ(tree.m_faults, "");
        EXPECT_EQ(tree.m_lines, (std::vector<std::string>{"r1", "  - widget", "  - widget"}));
        EXPECT_EQ(tree.m_widgets, PageWidgets(out));
    }
}

// Two radio fields whose Kids list the same two widgets (each widget's Parent names one of
// them), the first also a font of the page: each widget stays the kid of the field its Parent
// names, whose type and value its appearance was made for, the other field's Kids leave it, and
// the font leaves the Kids, reported (the copy listed the widgets under both fields, one with a
// Parent the other, and the font as a field: exit 6).
TEST(ConverterCatalogHook, KidsListedTwiceOrNoFieldsLeaveTheKids) {
    CScratch scratch("twokids");
    const std::string in = scratch.Path("in.pdf"), out = scratch.Path("out.pdf");
    const std::string widget = "/Type /Annot /Subtype /Widget /F 4 /P 3 0 R /AP << /N 9 0 R >> /AS /Off";
    WriteFile(in, readertest::MakePdf(
                      {"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R 6 0 R] >> >>",
                       "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font << /F1 10 0 R >> >> "
                       "/Contents 4 0 R /Annots [7 0 R 8 0 R] >>",
                       StreamObject("", "BT /F1 12 Tf 10 100 Td (Hi) Tj ET"),
                       "<< /FT /Btn /Ff 49152 /T (a) /Kids [7 0 R 8 0 R 10 0 R] >>",
                       "<< /FT /Btn /Ff 49152 /T (b) /Kids [7 0 R 8 0 R] >>",
                       "<< " + widget + " /Parent 6 0 R /Rect [10 10 20 20] >>",
                       "<< " + widget + " /Parent 5 0 R /Rect [30 10 40 20] >>",
                       StreamObject("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "0 0 10 10 re f"),
                       "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}));
    const tooltest::SProcess r = ConvertTo(in, out, "pdfa-2b");
    EXPECT_EQ(r.m_nExit, 5) << r.m_out << r.m_err;
    EXPECT_TRUE(Has(r.m_out, "The key Subtype has a value Type1 which is prohibited.")) << r.m_out;
    EXPECT_TRUE(Has(r.m_out, "The key Kids has a value <kid of another field> which is prohibited.")) << r.m_out;
    EXPECT_EQ(CheckLevel(out, "pdfa-2b"), 0);
    SFieldTree tree = ReadFieldTree(out);
    EXPECT_EQ(tree.m_faults, "");
    EXPECT_EQ(tree.m_lines, (std::vector<std::string>{"a", "  - widget", "b", "  - widget"}));
    // (The page's second widget names a as its Parent, the first b.)
    const std::vector<std::string> widgets = PageWidgets(out);
    ASSERT_EQ(widgets.size(), 2u);
    EXPECT_EQ(tree.m_widgets, (std::vector<std::string>{widgets[1], widgets[0]}));
}

// A destination given as a dictionary whose D is the destination, the value of a name in the Dests
// tree too: as an outline item's Dest (also with no name tree), as the D of an item's go-to
// action, and as a link's Dest. Each goes to the page with the dictionary's D, the item's Dest
// reported (viewers take it; the analysis does not); the name tree keeps the dictionary. The copy
// wrote the shared dictionary as the item's action (no S, exit 6), or left the link and the item
// without their destination.
TEST(ConverterCatalogHook, DestinationDictionariesGiveTheirDestination) {
    CScratch scratch("destdict");
    const struct {
        const char* m_szName;
        bool m_bNames;        // the Dests tree gives the dictionary as (chapter.1)
        const char* m_szItem; // the outline item's destination or action
        bool m_bLink;         // the page's link has Dest 8 0 R
        bool m_bReported;
    } cases[] = {
        {"outline Dest", true, "/Dest 8 0 R", false, true},
        {"outline Dest without a name tree", false, "/Dest 8 0 R", false, true},
        {"outline action", true, "/A << /S /GoTo /D 8 0 R >>", false, false},
        {"link Dest", true, "", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_szName);
        const std::string in = scratch.Path(std::string(c.m_szName) + ".pdf");
        const std::string out = scratch.Path(std::string(c.m_szName) + "-out.pdf");
        WriteFile(in, readertest::MakePdf(
                          {std::string("<< /Type /Catalog /Pages 2 0 R /Outlines 6 0 R ") +
                               (c.m_bNames ? "/Names << /Dests 9 0 R >> " : "") + ">>",
                           "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                           std::string("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R ") +
                               (c.m_bLink ? "/Annots [5 0 R] " : "") + ">>",
                           StreamObject("", "0 0 m 10 10 l S"),
                           "<< /Type /Annot /Subtype /Link /Rect [10 10 50 30] /Border [0 0 0] /F 4 /Dest 8 0 R >>",
                           "<< /Type /Outlines /First 7 0 R /Last 7 0 R /Count 1 >>",
                           "<< /Title (Chapter 1) /Parent 6 0 R " + std::string(c.m_szItem) + " >>",
                           "<< /D [3 0 R /XYZ 72 720 null] >>", "<< /Names [(chapter.1) 8 0 R] >>"}));
        const tooltest::SProcess r = ConvertTo(in, out, "pdfa-2b");
        EXPECT_EQ(r.m_nExit, c.m_bReported ? 5 : 0) << r.m_out << r.m_err;
        EXPECT_EQ(Occurrences(r.m_out, "The value of the key Dest must not be of type dictionary."),
                  c.m_bReported ? 1u : 0u)
            << r.m_out;
        EXPECT_EQ(CheckLevel(out, "pdfa-2b"), 0);
        const std::string catalog = Show(out, RefUnder(Show(out, "trailer"), "Root"));
        const std::string page = RefsOf(ArrayUnder(Show(out, RefUnder(catalog, "Pages")), "Kids")).at(0);
        const std::string goesToPage = "/Dest [ " + page + " 0 R /XYZ 72 720 null ]";
        const std::string item = Show(out, RefUnder(Show(out, RefUnder(catalog, "Outlines")), "First"));
        if (c.m_bLink) {
            const std::string link = Show(out, RefsOf(ArrayUnder(Show(out, page), "Annots")).at(0));
            EXPECT_TRUE(Has(link, goesToPage)) << link;
        } else {
            EXPECT_TRUE(Has(item, goesToPage)) << item;
            EXPECT_FALSE(Has(item, "/A ")) << item;
        }
        if (c.m_bNames) {
            const std::string names = Show(out, RefUnder(catalog, "Dests"));
            const std::vector<std::string> values = RefsOf(ArrayUnder(names, "Names"));
            ASSERT_EQ(values.size(), 1u) << names;
            EXPECT_TRUE(Has(Show(out, values[0]), "/D [ " + page + " 0 R /XYZ 72 720 null ]")) << Show(out, values[0]);
        }
    }
}

// Named destinations (the Dests name tree's, the catalog's Dests) go through the check every
// destination does: one that names no page (an object of another kind, a reference to the page)
// goes with its name, reported; one that gives the page's index names the page. The copy wrote
// them as they were, the name leading a viewer nowhere.
TEST(ConverterCatalogHook, NamedDestinationsNameTheirPage) {
    CScratch scratch("nameddest");
    const struct {
        const char* m_szName;
        const char* m_szCatalog; // the catalog's named destinations
        const char* m_szKept;    // the copy's catalog holds them so, P the page's number
        bool m_bReported;
    } cases[] = {
        {"a name tree's destination to an object that is no page",
         "/Names << /Dests << /Names [(a) [3 0 R /Fit] (b) [5 0 R /Fit]] >> >>",
         "/Names << /Dests << /Names [ (a) [ P 0 R /Fit ] ] >> >>", true},
        {"a name tree's destination dictionary whose D names a reference to the page",
         "/Names << /Dests << /Names [(a) << /D [3 0 R /Fit] >> (b) << /D [6 0 R /Fit] >>] >> >>",
         "/Names << /Dests << /Names [ (a) << /D [ P 0 R /Fit ] >> ] >> >>", true},
        {"the catalog's Dests to an object that is no page", "/Dests << /a [3 0 R /Fit] /b [5 0 R /Fit] >>",
         "/Dests << /a [ P 0 R /Fit ] >>", true},
        {"a name tree's destination by the page's index", "/Names << /Dests << /Names [(a) [0 /Fit]] >> >>",
         "/Names << /Dests << /Names [ (a) [ P 0 R /Fit ] ] >> >>", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_szName);
        const std::string in = scratch.Path(std::string(c.m_szName) + ".pdf");
        const std::string out = scratch.Path(std::string(c.m_szName) + "-out.pdf");
        WriteFile(in, readertest::MakePdf({"<< /Type /Catalog /Pages 2 0 R " + std::string(c.m_szCatalog) + " >>",
                                           "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>",
                                           StreamObject("", "0 0 m 10 10 l S"), "<< /Foo 1 >>", "3 0 R"}));
        const tooltest::SProcess r = ConvertTo(in, out, "pdfa-2b");
        EXPECT_EQ(r.m_nExit, c.m_bReported ? 5 : 0) << r.m_out << r.m_err;
        EXPECT_EQ(Occurrences(r.m_out, "The page reference in a destination is invalid."), c.m_bReported ? 1u : 0u)
            << r.m_out;
        EXPECT_EQ(CheckLevel(out, "pdfa-2b"), 0);
        const std::string catalog = Show(out, RefUnder(Show(out, "trailer"), "Root"));
        const std::string page = RefsOf(ArrayUnder(Show(out, RefUnder(catalog, "Pages")), "Kids")).at(0);
        EXPECT_TRUE(Has(catalog, std::regex_replace(std::string(c.m_szKept), std::regex("P"), page))) << catalog;
    }
}

// Trees whose entries lost a key (a damaged file's deleted token) or hold an element where a key
// stands: the element is left out, reported, and the pairs after it keep their keys; before, the
// copy wrote the array as it was and every pair after the gap was read value first ("The value of
// the key Nums[440] must be of type integer.", exit 6).
TEST(ConverterCatalogHook, TreeEntriesWithoutTheirKeyLeftOut) {
    CScratch scratch("treekeys");
    const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
                             "/StructParents 0 >>";
    const std::string content = StreamObject("", "/P << /MCID 0 >> BDC 0 0 m 10 10 l S EMC");
    const struct {
        const char* m_szName;
        const char* m_szCatalog; // entries of the catalog besides Type and Pages
        std::vector<std::string> m_extra; // objects 5 on
        const char* m_szTree;    // the output's tree node: the catalog's key, then the node's key
        const char* m_szNode;    // "" for the tree's root, "Kids" for its first kid
        const char* m_szEntries; // the node's entries in the output
        const char* m_szEvent;   // "" when nothing is reported
    } cases[] = {
        {"names root", "/Names << /Dests 5 0 R >>",
         {"<< /Names [(a) [3 0 R /Fit] [3 0 R /FitH 0] (b) [3 0 R /FitB]] >>"}, "Dests", "",
         "/Names [ (a) [ 3 0 R /Fit ] (b) [ 3 0 R /FitB ] ]", "Names[2]"},
        {"names node, its limits", "/Names << /Dests 5 0 R >>",
         {"<< /Kids [6 0 R] >>", "<< /Names [7 (a) [3 0 R /Fit] (b) [3 0 R /FitB]] /Limits [(a) (b)] >>"}, "Dests",
         "Kids", "/Names [ (a) [ 3 0 R /Fit ] (b) [ 3 0 R /FitB ] ]", "Names[0]"},
        {"numbers root", "/StructTreeRoot 5 0 R /MarkInfo << /Marked true >>",
         {"<< /Type /StructTreeRoot /K [6 0 R] /ParentTree 7 0 R /ParentTreeNextKey 3 >>",
          "<< /Type /StructElem /S /P /P 5 0 R /Pg 3 0 R /K 0 >>", "<< /Nums [0 [6 0 R] 1 [6 0 R] [6 0 R] 2 [6 0 R]] >>"},
         "ParentTree", "", "/Nums [ 0 [ 6 0 R ] 1 [ 6 0 R ] 2 [ 6 0 R ] ]", "Nums[4]"},
        {"numbers node, a string where a key stands", "/StructTreeRoot 5 0 R /MarkInfo << /Marked true >>",
         {"<< /Type /StructTreeRoot /K [6 0 R] /ParentTree 7 0 R /ParentTreeNextKey 3 >>",
          "<< /Type /StructElem /S /P /P 5 0 R /Pg 3 0 R /K 0 >>", "<< /Kids [8 0 R] >>",
          "<< /Nums [0 [6 0 R] 1 [6 0 R] (2) 2 [6 0 R]] /Limits [0 2] >>"},
         "ParentTree", "Kids", "/Nums [ 0 [ 6 0 R ] 1 [ 6 0 R ] 2 [ 6 0 R ] ]", "Nums[4]"},
        {"sound numbers", "/StructTreeRoot 5 0 R /MarkInfo << /Marked true >>",
         {"<< /Type /StructTreeRoot /K [6 0 R] /ParentTree 7 0 R /ParentTreeNextKey 3 >>",
          "<< /Type /StructElem /S /P /P 5 0 R /Pg 3 0 R /K 0 >>", "<< /Nums [0 [6 0 R] 1 [6 0 R]] >>"},
         "ParentTree", "", "/Nums [ 0 [ 6 0 R ] 1 [ 6 0 R ] ]", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_szName);
        const std::string in = scratch.Path(std::string(c.m_szName) + ".pdf");
        const std::string out = scratch.Path(std::string(c.m_szName) + "-out.pdf");
        std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R " + std::string(c.m_szCatalog) + " >>",
                                            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", page, content};
        objects.insert(objects.end(), c.m_extra.begin(), c.m_extra.end());
        WriteFile(in, readertest::MakePdf(objects));
        const tooltest::SProcess r = ConvertTo(in, out, "pdfa-2b");
        const std::string event = std::string("The value of the key ") + c.m_szEvent + " must be of type ";
        EXPECT_EQ(r.m_nExit, *c.m_szEvent != 0 ? 5 : 0) << r.m_out << r.m_err;
        EXPECT_EQ(Occurrences(r.m_out, event), *c.m_szEvent != 0 ? 1u : 0u) << r.m_out;
        EXPECT_EQ(CheckLevel(out, "pdfa-2b"), 0);
        const std::string catalog = Show(out, RefUnder(Show(out, "trailer"), "Root"));
        const std::string holder = std::string(c.m_szTree) == "Dests" ? catalog : Show(out, RefUnder(catalog, "StructTreeRoot"));
        std::string node = Show(out, RefUnder(holder, c.m_szTree));
        if (*c.m_szNode != 0)
            node = Show(out, RefsOf(ArrayUnder(node, c.m_szNode)).at(0));
        // The values' references name the output's objects: the entries are compared with their
        // references' numbers left out.
        const std::regex reference("\\d+ 0 R");
        const std::string entries = std::regex_replace(node, reference, "R");
        EXPECT_TRUE(Has(entries, std::regex_replace(std::string(c.m_szEntries), reference, "R"))) << node;
        if (*c.m_szNode != 0)
            EXPECT_TRUE(Has(node, std::string(c.m_szTree) == "Dests" ? "/Limits [ (a) (b) ]" : "/Limits [ 0 2 ]"))
                << node;
    }
}

// A form or tiling pattern that nothing draws, whose Flate data end with a wrong check value, as
// a value of the catalog's AP name tree or as private data of the catalog's PieceInfo: its data
// are written anew from what decodes, reported; sound data stay as they are. They were copied
// as they lay (exit 6).
TEST(ConverterCatalogHook, FormsNoContentDrawsHaveTheirDataChecked) {
    CScratch scratch("apforms");
    // "0 0 1 rg 0 0 24 24 re f\n" deflated; the same with its check value changed.
    const std::string sound = testbytes::Hex("789c335030503054284a0752060a4626205494aa90c605003bd504fe");
    std::string damaged = sound;
    damaged.back() = static_cast<char>(damaged.back() ^ 0xFF);
    const std::string form = "/Type /XObject /Subtype /Form /BBox [0 0 24 24] /Filter /FlateDecode";
    const std::string pattern =
        "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 24 24] /XStep 24 /YStep 24 /Resources << >> "
        "/Filter /FlateDecode";
    const std::string apTree = "/Names << /AP << /Names [(x) 5 0 R] >> >>";
    const struct {
        const char* m_szName;
        std::string m_catalog; // the catalog's entry naming object 5
        std::string m_dictionary;
        const std::string& m_data;
    } cases[] = {
        {"AP form", apTree, form, damaged},
        {"AP pattern", apTree, pattern, damaged},
        {"PieceInfo form", "/PieceInfo << /App << /LastModified (D:20200101) /Private 5 0 R >> >>", form, damaged},
        {"sound AP form", apTree, form, sound},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_szName);
        const bool bDamaged = &c.m_data == &damaged;
        const std::string in = scratch.Path(std::string(c.m_szName) + ".pdf");
        const std::string out = scratch.Path(std::string(c.m_szName) + "-out.pdf");
        WriteFile(in, readertest::MakePdf({"<< /Type /Catalog /Pages 2 0 R " + c.m_catalog + " >>",
                                           "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
                                           StreamObject("", "0 0 m 9 9 l S"), StreamObject(c.m_dictionary, c.m_data)}));
        const tooltest::SProcess r = ConvertTo(in, out, "pdfa-2b");
        EXPECT_EQ(r.m_nExit, bDamaged ? 5 : 0) << r.m_out << r.m_err;
        EXPECT_EQ(Occurrences(r.m_out, "The Flate encoded data are corrupt (incorrect data check)."), bDamaged ? 1u : 0u)
            << r.m_out;
        EXPECT_EQ(CheckLevel(out, "pdfa-2b"), 0);
        // qpdf decodes every stream of the output to its end.
        const tooltest::SProcess check = tooltest::RunProcess({"/usr/bin/qpdf", "--check", out});
        EXPECT_EQ(check.m_nExit, 0) << check.m_out << check.m_err;
        std::ifstream written(out, std::ios::binary);
        const std::string output((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
        EXPECT_EQ(output.find(c.m_data) != std::string::npos, !bDamaged);
    }
}

// PDF/A-1 has no optional content: the properties go, with their event only when the content
// uses a group of the default configuration's Order.
TEST(ConverterCatalogHook, OptionalContentRemovedInPdfA1) {
    CScratch scratch("pdfa1");
    for (bool bUsed : {true, false}) {
        const std::string in = scratch.Path(bUsed ? "used.pdf" : "unused.pdf");
        const std::string out = scratch.Path(bUsed ? "used-out.pdf" : "unused-out.pdf");
        WriteFile(in, DocumentFixture(bUsed, false));
        const tooltest::SProcess r = ConvertTo(in, out, "pdfa-1b");
        ASSERT_TRUE(Converted(r)) << r.m_out << r.m_err;
        EXPECT_EQ(CheckLevel(out, "pdfa-1b"), 0);
        const std::string catalog = Show(out, RefUnder(Show(out, "trailer"), "Root"));
        EXPECT_FALSE(Has(catalog, "/OCProperties")) << catalog;
        EXPECT_EQ(Occurrences(r.m_out, "Remove optional content configuration."), bUsed ? 1u : 0u) << r.m_out;
    }
}

// An ICC profile made by Little CMS, as a PDF stream object.
std::string ProfileObject() {
    cmsHPROFILE h = cmsCreate_sRGBProfile();
    cmsSetProfileVersion(h, 2.1);
    cmsUInt32Number n = 0;
    cmsSaveProfileToMem(h, nullptr, &n);
    std::string data(n, '\0');
    cmsSaveProfileToMem(h, data.data(), &n);
    cmsCloseProfile(h);
    return StreamObject("/N 3", data);
}

// The PDF/A intent completes its texts; a second intent of the input becomes an intent of its own
// that shares the PDF/A intent's profile.
// A default configuration of another kind than a dictionary (a damaged file's number, array or
// name) applies nothing in a viewer: the output's is an empty one, named, reported; the groups
// stay. Before, the copy wrote the value as it was ("The value of the key D must not be of type
// integer.", exit 6).
TEST(ConverterCatalogHook, DefaultConfigurationOfAnotherKind) {
    CScratch scratch("ocdefault");
    const struct {
        const char* m_szDefault;
        const char* m_szKind; // "" when the configuration is sound
    } cases[] = {{"5", "integer"}, {"[/ON]", "array"}, {"/Default", "name"}, {"<< /Order [5 0 R] >>", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_szDefault);
        const std::string in = scratch.Path(std::string(c.m_szKind) + ".pdf");
        const std::string out = scratch.Path(std::string(c.m_szKind) + "-out.pdf");
        WriteFile(in, readertest::MakePdf(
                          {"<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [5 0 R] /D " +
                               std::string(c.m_szDefault) + " >> >>",
                           "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
                           "/Resources << /Properties << /oc1 5 0 R >> >> >>",
                           StreamObject("", "/OC /oc1 BDC 0 0 m 10 10 l S EMC"), "<< /Type /OCG /Name (one) >>"}));
        const tooltest::SProcess r = ConvertTo(in, out, "pdfa-2b");
        const bool bMistyped = *c.m_szKind != 0;
        EXPECT_EQ(r.m_nExit, bMistyped ? 5 : 0) << r.m_out << r.m_err;
        EXPECT_EQ(Occurrences(r.m_out, std::string("The value of the key D must not be of type ") + c.m_szKind + "."),
                  bMistyped ? 1u : 0u)
            << r.m_out;
        EXPECT_EQ(CheckLevel(out, "pdfa-2b"), 0);
        const std::string catalog = Show(out, RefUnder(Show(out, "trailer"), "Root"));
        EXPECT_TRUE(testregex::Search(catalog, "/OCGs \\[ \\d+ 0 R \\]")) << catalog;
        EXPECT_TRUE(Has(catalog, bMistyped ? "/D << /Name (Default) >>" : "/Name (Default)")) << catalog;
    }
}

// The text of the dictionary under the key, nested dictionaries included ("" when there is
// none).
std::string DictionaryUnder(const std::string& text, const std::string& key) {
    const size_t at = text.find("/" + key + " <<");
    if (at == std::string::npos)
        return "";
    const size_t begin = text.find("<<", at);
    int nDepth = 0;
    for (size_t i = begin; i + 1 < text.size(); ++i) {
        if (text.compare(i, 2, "<<") == 0) {
            ++nDepth;
            ++i;
        } else if (text.compare(i, 2, ">>") == 0) {
            ++i;
            if (--nDepth == 0)
                return text.substr(begin, i + 1 - begin);
        }
    }
    return "";
}

// The document's list of groups naming what is no group (a damaged reference to the catalog, to
// the page, to a graphics state, a form or a font without Type that the page uses, to a
// membership dictionary; names, numbers, lost objects, a group twice) loses it, reported; the
// groups stay. So do the lists of its configuration (Order, ON, Locked, RBGroups), where an
// Order nested deeper than viewers read is cut there. Every list is the copy's own, also where
// a damaged reference of a property list reached the properties or a list first. Before, the
// copy listed the object's copy ("The value of the key Type is Catalog but must be OCG.", "The
// key Type is required but missing.", exit 6), made the membership dictionary a group (its
// content shown where its group is off), kept the names and the page in the lists, and left
// the group out of an Order written before its completion or nested too deep ("The order
// array in the OC configuration 'Default' must contain 'one'.", exit 6).
TEST(ConverterCatalogHook, GroupListNamingOtherObjects) {
    CScratch scratch("ocgroups");
    const struct {
        const char* m_szGroups;
        const char* m_szEvent; // "" when every element is a group
        const char* m_szCatalogType = "/Catalog";
        const char* m_szPageType = "/Page";
        const char* m_szDefault = "<< /Order [5 0 R] >>";
        const char* m_szProperties = ""; // the catalog's OCProperties, when not of the two above
        const char* m_szObject9 = "<< >>";
        const char* m_szObject10 = "<< >>";
        const char* m_szPageProperties = ""; // more of the page's property list
        const char* m_szContent = "";        // more of the page's content
        const char* m_szKept = "";           // what the output holds besides
    } cases[] = {{"[5 0 R 1 0 R]", "The value of the key Type is Catalog but must be OCG."},
                 {"[3 0 R 5 0 R]", "The value of the key Type is Page but must be OCG."},
                 {"[5 0 R 6 0 R]", "The key Type is required but missing."},
                 {"[5 0 R 7 0 R]", "The value of the key OCGs must be of type dictionary."},
                 {"[8 0 R 5 0 R]", "The key Type is required but missing."},
                 {"[5 0 R]", ""},
                 // (The catalog or page whose Type a damaged file changed is that object still:
                 // the copy writes its Type, and listed it stayed.)
                 {"[5 0 R 1 0 R]", "The value of the key Type is Catalog but must be OCG.", "/Catalogr"},
                 {"[3 0 R 5 0 R]", "The value of the key Type is Page but must be OCG.", "/Catalog", "/Pagx"},
                 {.m_szGroups = "[5 0 R 9 0 R]",
                  .m_szEvent = "The value of the key Type is OCMD but must be OCG.",
                  .m_szObject9 = "<< /Type /OCMD /OCGs [5 0 R] >>",
                  .m_szPageProperties = "/oc9 9 0 R",
                  .m_szContent = "/OC /oc9 BDC 0 1 0 rg 50 50 40 40 re f EMC",
                  .m_szKept = "/Type /OCMD"},
                 {"[5 0 R /MC1 3 null 99 0 R 5 0 R]", "The value of the key OCGs must be of type dictionary."},
                 // (A transparency group of a Type the classification does not know, without a
                 // group's Name: named by the page's property list too, its copy was that list's.)
                 {.m_szGroups = "[5 0 R 9 0 R]",
                  .m_szEvent = "The value of the key Type is Group but must be OCG.",
                  .m_szObject9 = "<< /Type /Group /S /Transparency /CS /DeviceRGB /I true /K false >>"},
                 {.m_szGroups = "[5 0 R 9 0 R]",
                  .m_szEvent = "The value of the key Type is Group but must be OCG.",
                  .m_szObject9 = "<< /Type /Group /S /Transparency /CS /DeviceRGB /I true /K false >>",
                  .m_szPageProperties = "/x 9 0 R",
                  .m_szContent = "/Span /x BDC EMC"},
                 {.m_szGroups = "[5 0 R]",
                  .m_szEvent = "The value of the key Type is Page but must be OCG.",
                  .m_szDefault = "<< /Order [5 0 R /MC1 3 0 92] /ON [5 0 R /X] /Locked [/MC 5 0 R 3 0 R] "
                                 "/RBGroups [[5 0 R /N 3 0 R] /X] >>"},
                 {.m_szGroups = "[5 0 R]",
                  .m_szEvent = "",
                  .m_szDefault = "<< /Order [[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[5 0 R]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]] >>"},
                 {.m_szGroups = "[5 0 R]",
                  .m_szEvent = "",
                  .m_szDefault = "<< /Order 9 0 R >>",
                  .m_szObject9 = "[(label)]",
                  .m_szPageProperties = "/x 9 0 R",
                  .m_szContent = "/Span /x BDC EMC"},
                 {.m_szGroups = "",
                  .m_szEvent = "",
                  .m_szProperties = "9 0 R",
                  .m_szObject9 = "<< /OCGs [5 0 R] /D << /Order 10 0 R >> >>",
                  .m_szObject10 = "[(label)]",
                  .m_szPageProperties = "/x 9 0 R",
                  .m_szContent = "/OC /x BDC EMC"}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.m_szGroups) + " " + c.m_szDefault + " " + c.m_szProperties);
        const std::string in = scratch.Path("in" + std::to_string(n) + ".pdf");
        const std::string out = scratch.Path("out" + std::to_string(n++) + ".pdf");
        const std::string properties = *c.m_szProperties != 0 ? std::string(c.m_szProperties)
                                                              : std::string("<< /OCGs ") + c.m_szGroups + " /D " +
                                                                    c.m_szDefault + " >>";
        WriteFile(in, readertest::MakePdf(
                          {std::string("<< /Type ") + c.m_szCatalogType + " /Pages 2 0 R /OCProperties " + properties +
                               " >>",
                           "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                           std::string("<< /Type ") + c.m_szPageType + " /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
                           "/Resources << /Properties << /oc1 5 0 R " + c.m_szPageProperties + " >> /ExtGState << /G 6 0 R >> "
                           "/XObject << /Fm 7 0 R >> /Font << /F 8 0 R >> >> >>",
                           StreamObject("", std::string("/G gs /OC /oc1 BDC 0 0 m 10 10 l S EMC q /Fm Do Q "
                                                        "BT /F 12 Tf 20 100 Td (A) Tj ET ") +
                                                c.m_szContent),
                           "<< /Type /OCG /Name (one) >>", "<< /CA 0.5 /ca 0.5 >>",
                           StreamObject("/Subtype /Form /BBox [0 0 50 50]", "0 0 1 rg 0 0 40 40 re f"),
                           "<< /Subtype /Type1 /BaseFont /Helvetica >>", c.m_szObject9, c.m_szObject10}));
        const tooltest::SProcess r = ConvertTo(in, out, "pdfa-2b");
        const bool bOther = *c.m_szEvent != 0;
        EXPECT_EQ(r.m_nExit, bOther ? 5 : 0) << r.m_out << r.m_err;
        if (bOther)
            EXPECT_EQ(Occurrences(r.m_out, c.m_szEvent), 1u) << r.m_out;
        EXPECT_EQ(CheckLevel(out, "pdfa-2b"), 0);
        const std::string catalog = Show(out, RefUnder(Show(out, "trailer"), "Root"));
        const std::string ref = RefUnder(catalog, "OCProperties");
        const std::string copied = ref.empty() ? DictionaryUnder(catalog, "OCProperties") : Show(out, ref);
        EXPECT_TRUE(testregex::Search(copied, "/OCGs \\[ \\d+ 0 R \\]")) << copied;
        // Every list names the group alone.
        for (const std::string& element : RefsOf(copied))
            EXPECT_TRUE(Has(Show(out, element), "/Type /OCG")) << element << "\n" << copied;
        const std::string all =
            tooltest::RunProcess({"/usr/bin/qpdf", "--qdf", "--object-streams=disable", out, "-"}).m_out;
        EXPECT_TRUE(Has(all, c.m_szKept));
    }
}

// A configuration that is an object of another kind (a damaged reference naming the page, the
// catalog, a group or the properties themselves, or a configuration the page tree also takes as
// a page) is completed in a dictionary of its own, holding its configuration entries: the
// default one gets its name there, and no other object gains one. Before, the name went into
// that object's copy (the page's, the catalog's), and the configuration, written as that copy,
// lacked it ("The key Name is required but missing.", exit 6) or the catalog carried it.
TEST(ConverterCatalogHook, ConfigurationsThatAreObjectsOfAnotherKind) {
    CScratch scratch("occonfigs");
    const struct {
        const char* m_szName;
        const char* m_szProperties; // the catalog's OCProperties
        const char* m_szKids;
        const char* m_szObject6;
        const char* m_szDefault; // what the output's default configuration holds
    } cases[] = {
        {"the page", "<< /OCGs [5 0 R] /D 3 0 R >>", "[3 0 R]", "<< >>", "/Name (Default)"},
        {"the catalog", "<< /OCGs [5 0 R] /D 1 0 R >>", "[3 0 R]", "<< >>", "/Name (Default)"},
        {"the group", "<< /OCGs [5 0 R] /D 5 0 R >>", "[3 0 R]", "<< >>", "/Name (one)"},
        {"the properties themselves", "6 0 R", "[3 0 R]", "<< /OCGs [5 0 R] /D 6 0 R >>", "/Name (Default)"},
        {"a configuration the page tree takes as a page", "<< /OCGs [5 0 R] /D 6 0 R >>", "[3 0 R 6 0 R]",
         "<< /OFF [5 0 R] >>", "/OFF ["},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_szName);
        const std::string in = scratch.Path("in.pdf"), out = scratch.Path("out.pdf");
        WriteFile(in, readertest::MakePdf(
                          {"<< /Type /Catalog /Pages 2 0 R /OCProperties " + std::string(c.m_szProperties) + " >>",
                           "<< /Type /Pages /Kids " + std::string(c.m_szKids) + " /Count 1 >>",
                           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
                           "/Resources << /Properties << /oc1 5 0 R >> >> >>",
                           StreamObject("", "/OC /oc1 BDC 0 0 m 10 10 l S EMC"), "<< /Type /OCG /Name (one) >>",
                           c.m_szObject6}));
        const tooltest::SProcess r = ConvertTo(in, out, "pdfa-2b");
        EXPECT_TRUE(r.m_nExit == 0 || r.m_nExit == 5) << r.m_out << r.m_err;
        EXPECT_EQ(CheckLevel(out, "pdfa-2b"), 0);
        const std::string catalog = Show(out, RefUnder(Show(out, "trailer"), "Root"));
        const std::string ref = RefUnder(catalog, "OCProperties");
        const std::string properties = ref.empty() ? catalog : Show(out, ref);
        testregex::Groups g;
        const bool bDirect = testregex::Search(properties, "/D << ([^<>]*) >>", &g);
        EXPECT_TRUE(bDirect) << properties;
        if (!bDirect)
            continue;
        EXPECT_TRUE(Has(g[1], "/Name (")) << g[1];
        EXPECT_TRUE(Has(g[1], c.m_szDefault)) << g[1];
        const std::string all =
            tooltest::RunProcess({"/usr/bin/qpdf", "--qdf", "--object-streams=disable", out, "-"}).m_out;
        EXPECT_EQ(Occurrences(all, "/Name ("), 2u) << all; // the group's and the configuration's
    }
}

TEST(ConverterCatalogHook, OutputIntents) {
    CScratch scratch("intents");
    struct SCase {
        const char* identifier;
        const char* info;
        bool described; // the identifier becomes the profile's description
        const char* infoOut;
    } cases[] = {
        {"()", "()", true, "(No further information on intended target device or production condition known.)"},
        {"(Custom)", "(Proof press)", false, "(Proof press)"},
    };
    for (const SCase& c : cases) {
        const std::string in = scratch.Path(std::string(c.described ? "a" : "b") + ".pdf");
        const std::string out = scratch.Path(std::string(c.described ? "a" : "b") + "-out.pdf");
        WriteFile(in, readertest::MakePdf({"<< /Type /Catalog /Pages 2 0 R /OutputIntents [<< /Type /OutputIntent "
                                           "/S /GTS_PDFA1 /OutputConditionIdentifier " +
                                               std::string(c.identifier) + " /Info " + c.info +
                                               " /DestOutputProfile 5 0 R /DestOutputProfileRef << >> >> << /Type "
                                               "/OutputIntent /S /GTS_PDFX /OutputConditionIdentifier (x) >>] >>",
                                           "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
                                           StreamObject("", "0 0 1 rg 0 0 10 10 re f"), ProfileObject()}));
        const tooltest::SProcess r = ConvertTo(in, out, "pdfa-2b");
        ASSERT_TRUE(Converted(r)) << r.m_out << r.m_err;
        EXPECT_EQ(CheckLevel(out, "pdfa-2b"), 0);
        const std::string catalog = Show(out, RefUnder(Show(out, "trailer"), "Root"));
        // The PDF/A intent (direct or a reference) and the new one.
        testregex::Groups intents;
        ASSERT_TRUE(testregex::Search(catalog, "/OutputIntents \\[ (<<[^\\[\\]]*?>>|\\d+ 0 R) (\\d+) 0 R \\]", &intents))
            << catalog;
        const std::string pdfa = intents[1].compare(0, 2, "<<") == 0 ? intents[1] : Show(out, RefsOf(intents[1])[0]);
        const std::string other = Show(out, intents[2]);
        EXPECT_TRUE(Has(pdfa, "/S /GTS_PDFA1")) << pdfa;
        EXPECT_TRUE(Has(other, "/S /GTS_PDFX")) << other;
        EXPECT_FALSE(RefUnder(pdfa, "DestOutputProfile").empty()) << pdfa;
        EXPECT_EQ(RefUnder(pdfa, "DestOutputProfile"), RefUnder(other, "DestOutputProfile"));
        EXPECT_FALSE(Has(pdfa, "/DestOutputProfileRef")) << pdfa;
        EXPECT_TRUE(Has(pdfa, std::string("/Info ") + c.infoOut)) << pdfa;
        testregex::Groups g;
        ASSERT_TRUE(testregex::Search(pdfa, "/OutputConditionIdentifier \\(([^)]*)\\)", &g)) << pdfa;
        if (c.described)
            EXPECT_TRUE(!g[1].empty() && g[1] != "Custom") << pdfa;
        else
            EXPECT_EQ(g[1], "Custom");
    }
}

// An output intent beside the PDF/A one whose S is lost or of another kind (a damaged file's)
// names no condition: it is left out, reported as the analysis words it. Written with the PDF/A
// intent's entries but without S, the output failed our analysis ("The key S is required but
// missing.", exit 6).
TEST(ConverterCatalogHook, OtherOutputIntentWithoutSubtypeName) {
    CScratch scratch("otherintents");
    const struct {
        const char* szS;
        const char* szEvent;
    } cases[] = {
        {"", "The key S is required but missing."},
        {"/S 12", "The value of the key S must not be of type integer."},
        {"/S (GTS_PDFX)", "The value of the key S must not be of type string."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szS);
        const std::string in = scratch.Path("in.pdf"), out = scratch.Path("out.pdf");
        WriteFile(in, readertest::MakePdf({"<< /Type /Catalog /Pages 2 0 R /OutputIntents [<< /Type /OutputIntent "
                                           "/S /GTS_PDFA1 /OutputConditionIdentifier (Custom) /DestOutputProfile 5 0 R "
                                           ">> << /Type /OutputIntent " +
                                               std::string(c.szS) + " /OutputConditionIdentifier (x) >>] >>",
                                           "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
                                           StreamObject("", "0 0 1 rg 0 0 10 10 re f"), ProfileObject()}));
        const tooltest::SProcess r = ConvertTo(in, out, "pdfa-2b");
        EXPECT_EQ(r.m_nExit, 5) << r.m_out << r.m_err;
        EXPECT_TRUE(Has(r.m_out, std::string("* Corrupt: ") + c.szEvent)) << r.m_out;
        EXPECT_EQ(CheckLevel(out, "pdfa-2b"), 0);
        const std::string catalog = Show(out, RefUnder(Show(out, "trailer"), "Root"));
        EXPECT_TRUE(testregex::Search(catalog, "/OutputIntents \\[ (<<[^\\[\\]]*?>>|\\d+ 0 R) \\]", nullptr)) << catalog;
    }
}

// Marking flags of another kind (a damaged file's number for a flag) are none a reader takes:
// left out, reported, at every part.
TEST(ConverterCatalogHook, MarkingFlagsOfAnotherKind) {
    CScratch scratch("catalogkinds");
    const struct {
        const char* m_szEntries;
        const char* m_szEvent;
    } cases[] = {
        {"/StructTreeRoot 5 0 R /MarkInfo << /Marked true /Suspects 1 >>",
         "The value of the key Suspects must not be of type integer."},
        {"/StructTreeRoot 5 0 R /MarkInfo << /Marked true /UserProperties /X >>",
         "The value of the key UserProperties must not be of type name."},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_szEntries);
        const std::string in = scratch.Path("kind" + std::to_string(n) + ".pdf");
        const std::string out = scratch.Path("kind" + std::to_string(n++) + "-out.pdf");
        WriteFile(in, readertest::MakePdf({"<< /Type /Catalog /Pages 2 0 R " + std::string(c.m_szEntries) + " >>",
                                           "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
                                           "/StructParents 0 >>",
                                           StreamObject("", "/P <</MCID 0>> BDC 0 0 1 rg 0 0 10 10 re f EMC"),
                                           "<< /Type /StructTreeRoot /K 6 0 R /ParentTree << /Nums [0 [6 0 R]] >> >>",
                                           "<< /Type /StructElem /S /P /P 5 0 R /Pg 3 0 R /K 0 >>"}));
        for (const char* szLevel : {"pdfa-2b", "pdfa-1b"}) {
            const tooltest::SProcess r = ConvertTo(in, out, szLevel);
            EXPECT_EQ(r.m_nExit, 5) << szLevel << "\n" << r.m_out << r.m_err;
            EXPECT_TRUE(Has(r.m_out, c.m_szEvent)) << szLevel << "\n" << r.m_out;
            EXPECT_EQ(CheckLevel(out, szLevel), 0) << szLevel;
        }
    }
}

// Entries of the PDF/A intent that the analysis rejects (a Type of another name or kind, texts of
// another kind) say nothing a viewer reads: the copy says OutputIntent and leaves the texts out,
// reported; the identifier and the information are completed as for empty ones.
TEST(ConverterCatalogHook, OutputIntentEntriesOfAnotherKind) {
    CScratch scratch("intentkinds");
    const struct {
        const char* m_szEntries;
        const char* m_szEvent;
    } cases[] = {
        {"/Type /OtputIntent /OutputConditionIdentifier (sRGB)", "The value of the key Type is OtputIntent but must be OutputIntent."},
        {"/Type 0 /OutputConditionIdentifier (sRGB)", "The value of the key Type must not be of type integer."},
        {"/Type /OutputIntent /OutputConditionIdentifier 5", "The value of the key OutputConditionIdentifier must not be of type integer."},
        {"/OutputConditionIdentifier (sRGB) /Info /X", "The value of the key Info must not be of type name."},
        {"/OutputConditionIdentifier (sRGB) /RegistryName << >>", "The value of the key RegistryName must not be of type dictionary."},
        {"/OutputConditionIdentifier (sRGB) /OutputCondition [ ]", "The value of the key OutputCondition must not be of type array."},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_szEntries);
        const std::string in = scratch.Path("kind" + std::to_string(n) + ".pdf");
        const std::string out = scratch.Path("kind" + std::to_string(n++) + "-out.pdf");
        WriteFile(in, readertest::MakePdf({"<< /Type /Catalog /Pages 2 0 R /OutputIntents [<< /S /GTS_PDFA1 " +
                                               std::string(c.m_szEntries) + " /DestOutputProfile 5 0 R >>] >>",
                                           "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
                                           StreamObject("", "0 0 1 rg 0 0 10 10 re f"), ProfileObject()}));
        for (const char* szLevel : {"pdfa-2b", "pdfa-1b"}) {
            const tooltest::SProcess r = ConvertTo(in, out, szLevel);
            EXPECT_EQ(r.m_nExit, 5) << szLevel << "\n" << r.m_out << r.m_err;
            EXPECT_TRUE(Has(r.m_out, c.m_szEvent)) << szLevel << "\n" << r.m_out;
            EXPECT_EQ(CheckLevel(out, szLevel), 0) << szLevel;
        }
    }
}

// The forms and permissions files of the PDF/A-2b test suite that fail there conform once
// converted.
TEST(ConverterCatalogHook, SuiteFormsAndPermissionsConform) {
    const std::string folder = std::string(PDFA_SHARED_DIR) + "/corpus/verapdf/PDF_A-2b/";
    const std::vector<std::string> files = {
        "6.4 Interactive forms/6.4.1 General/veraPDF test suite 6-4-1-t01-fail-b.pdf",
        "6.4 Interactive forms/6.4.1 General/veraPDF test suite 6-4-1-t02-fail-a.pdf",
        "6.1 File structure/6.1.12 Permissions/veraPDF test suite 6-1-12-t02-fail-a.pdf",
    };
    CScratch scratch("suite");
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string in = folder + files[i];
        ASSERT_EQ(::access(in.c_str(), R_OK), 0) << in;
        EXPECT_NE(CheckLevel(in, "pdfa-2b"), 0) << files[i];
        const std::string out = scratch.Path(std::to_string(i) + ".pdf");
        const tooltest::SProcess r = ConvertTo(in, out, "pdfa-2b");
        ASSERT_TRUE(Converted(r)) << files[i] << "\n" << r.m_out << r.m_err;
        EXPECT_EQ(CheckLevel(out, "pdfa-2b"), 0) << files[i];
    }
}

} // namespace docdicttest
