// Actions in converted files: removed, reduced to destinations or rebuilt as URI actions with
// an escaped web or mail address; and the escaping of address texts.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../../common/testregex.h"
#include "../../pdf/objects/reader_test_util.h"
#include "../../pdf/objects/tool_test_util.h"
#include "converter/hooks/actions.h"

namespace actiontest {

namespace fs = std::filesystem;

TEST(ConverterActions, EscapeUriText) {
    struct SCase {
        const char16_t* text;
        size_t capacity; // 0: twelve bytes per unit and the terminator
        const char* expected;
        bool complete;
    } cases[] = {
        {u"a b", 0, "a b", true},
        {u"100%", 0, "100%25", true},
        {u"x%20y", 0, "x%20y", true},
        {u"x%20y%zz", 0, "x%2520y%25zz", true},
        {u"%4", 0, "%254", true},
        {u"a\tb\x7F", 0, "a%09b\x7F", true},
        {u"\u00FC", 0, "%c3%bc", true},
        {u"\U0001F600", 0, "%f0%9f%98%80", true},
        {u"ab\xD800" u"cd", 0, "ab", true},
        {u"abc", 4, "abc", true},
        {u"abcd", 4, "abc", false},
        {u"\u00E9", 4, "%c3", false},
        {u"", 0, "", true},
    };
    for (const SCase& c : cases) {
        const std::u16string text(c.text);
        const size_t capacity = c.capacity != 0 ? c.capacity : text.size() * 12 + 1;
        std::vector<char> buffer(capacity, 'X');
        EXPECT_EQ(PDF::EscapeUriText(buffer.data(), capacity, c.text), c.complete) << c.expected;
        EXPECT_STREQ(buffer.data(), c.expected);
    }
}

TEST(ConverterActions, OpenableAddresses) {
    struct SCase {
        const char16_t* address;
        bool openable;
    } cases[] = {
        {u"http://example.com", true}, {u"HTTPS://example.com", true}, {u"MailTo:a@b.c", true},
        {u"javascript:alert(1)", false}, {u"file:///etc/passwd", false}, {u"data:text/html,x", false},
        {u"www.example.com", false},   {u":http", false},             {u" http://x", false},
        {u"httpx://x", false},         {u"", false},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(PDF::IsOpenableAddress(c.address), c.openable) << std::string(c.address, c.address + std::char_traits<char16_t>::length(c.address));
}

class CActionFolder {
public:
    CActionFolder() {
        std::string pattern = (fs::temp_directory_path() / "actions-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr)
            m_path = pattern;
    }
    ~CActionFolder() {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    CActionFolder(const CActionFolder&) = delete;
    CActionFolder& operator=(const CActionFolder&) = delete;
    std::string Path(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

std::string ShowActionObject(const std::string& file, const std::string& object) {
    return tooltest::RunProcess({"/usr/bin/qpdf", "--show-object=" + object, file}).m_out;
}

std::string StreamOf(const std::string& file, const std::string& object) {
    return tooltest::RunProcess({"/usr/bin/qpdf", "--show-object=" + object, "--filtered-stream-data", file}).m_out;
}

std::vector<std::string> ReferencesIn(const std::string& text, const std::string& key) {
    std::vector<std::string> refs;
    testregex::Groups g;
    if (!testregex::Search(text, "/" + key + " \\[([^\\]]*)\\]", &g))
        return refs;
    for (const testregex::Groups& m : testregex::All(g[1], "(\\d+) 0 R"))
        refs.push_back(m[1]);
    return refs;
}

std::string ReferenceOf(const std::string& text, const std::string& key) {
    testregex::Groups g;
    return testregex::Search(text, "/" + key + " (\\d+) 0 R", &g) ? g[1] : std::string();
}

// The annotation references of the only page of a file (empty when it has not one page).
std::vector<std::string> OnlyPageAnnotations(const std::string& file) {
    const std::string catalog = ShowActionObject(file, ReferenceOf(ShowActionObject(file, "trailer"), "Root"));
    const std::vector<std::string> pages = ReferencesIn(ShowActionObject(file, ReferenceOf(catalog, "Pages")), "Kids");
    return pages.size() == 1 ? ReferencesIn(ShowActionObject(file, pages[0]), "Annots") : std::vector<std::string>();
}

// One link per case, in this order, on a page; object 4 is the page.
struct SLinkCase {
    const char* action;   // the link's A
    const char* expected; // a pattern the output link matches ("" for none)
    bool keepsAction;     // whether the link keeps an A
};

const SLinkCase kLinkCases[] = {
    {"<< /S /GoTo /D [4 0 R /Fit] >>", "/Dest \\[ \\d+ 0 R /Fit \\]", false},
    {"<< /S /Named /N /Print >>", "", false},
    {"<< /S /Named /N /NextPage >>", "/N /NextPage", true},
    {"<< /S /Launch /F (report.EXE) >>", "", false},
    {"<< /S /Launch /F (/data/report.pdf) >>", "", false},
    {"<< /S /Launch /Win << /F (cmd.exe) >> >>", "", false},
    {"<< /S /URI /URI (http://example.com/a b%zz) /IsMap true /Foo 1 >>",
     "/IsMap true /S /URI /URI \\(http://example.com/a b%25zz\\)", true},
    {"<< /S /URI /URI (HTTPS://x/%20y) >>", "/URI \\(HTTPS://x/%20y\\)", true},
    {"<< /S /URI /URI (mailto:a@b.c) >>", "/URI \\(mailto:a@b.c\\)", true},
    {"<< /S /URI /URI (javascript:alert\\(1\\)) >>", "", false},
    {"<< /S /URI /URI (JavaScript:alert\\(1\\)) >>", "", false},
    {"<< /S /URI /URI (file:///etc/passwd) >>", "", false},
    {"<< /S /URI /URI (data:text/html,x) >>", "", false},
    {"<< /S /URI /URI (www.example.com) >>", "", false},
    {"<< /S /URI /URI () >>", "", false},
    {"<< /S /URI /URI (http://x.y/\xC3\xBC) >>", "/URI \\(http://x.y/%c3%bc\\)", true},
    {"<< /S /JavaScript /JS (app.launchURL\\(\"http://a.b/c\", true\\);) >>", "/URI \\(http://a.b/c\\)", true},
    {"<< /S /JavaScript /JS (app.launchURL\\('javascript:x'\\);) >>", "", false},
    {"<< /S /JavaScript /JS (app.launchURL\\(\"c.exe\"\\);) >>", "", false},
    {"<< /S /JavaScript /JS (this.print\\(\\);) >>", "", false},
    {"<< /S /GoToR /D [0 /Fit] >>", "", false},
    {"<< /S /GoToR /F (other.pdf) /D [0 /Fit] /Type /Foo /SD 1 >>", "/D \\[ 0 /Fit \\] /F \\(other.pdf\\) /S /GoToR /Type /Action", true},
    {"<< /S /SetOCGState /State [] >>", "", false},
    {"<< /S /ImportData /F (x.fdf) >>", "", false},
    {"<< /N /Print >>", "", false},
    {"<< /S /URI /URI (http://n.x/) /Next << /S /Launch /F (a.bat) >> >>", "/S /URI /URI \\(http://n.x/\\) >>", true},
    {"<< /S /URI /URI (http://m.x/) /Next [<< /S /JavaScript /JS (x\\(\\)) >> << /S /URI /URI (https://o.x/) >>] >>",
     "/Next \\[ << /S /URI /URI \\(https://o.x/\\) >> \\]", true},
    {"<< /S /GoToR /F (r.pdf) /D [0 /Fit] /Next << /S /Launch /F (b.exe) >> >>", "/S /GoToR", true},
    // A go-to action that follows another stays a go-to action to its destination (its copy is
    // the destination, which a chain cannot hold), directly or in an object of its own.
    {"<< /S /URI /URI (http://g.x/) /Next << /S /GoTo /D [4 0 R /Fit] >> >>",
     "/Next << /D \\[ \\d+ 0 R /Fit \\] /S /GoTo >> /S /URI", true},
    {"<< /S /URI /URI (http://h.x/) /Next [<< /S /URI /URI (http://i.x/) >> 6 0 R] >>",
     "/Next \\[ << /S /URI /URI \\(http://i.x/\\) >> << /D \\[ \\d+ 0 R /FitH 9 \\] /S /GoTo >> \\]", true},
    // A go-to action followed by others stays a go-to action, so that they still follow it (its
    // destination alone lost them); one whose chain keeps nothing becomes its destination.
    {"<< /S /GoTo /D [4 0 R /Fit] /Next << /S /URI /URI (http://k.x/) >> >>",
     "/A << /D \\[ \\d+ 0 R /Fit \\] /Next << /S /URI /URI \\(http://k.x/\\) >> /S /GoTo >>", true},
    {"<< /S /GoTo /D [4 0 R /Fit] /Next [<< /S /Launch /F (c.exe) >> 6 0 R] >>",
     "/A << /D \\[ \\d+ 0 R /Fit \\] /Next \\[ << /D \\[ \\d+ 0 R /FitH 9 \\] /S /GoTo >> \\] /S /GoTo >>", true},
    {"<< /S /GoTo /D [4 0 R /Fit] /Next << /S /Launch /F (d.exe) >> >>", "/Dest \\[ \\d+ 0 R /Fit \\]", false},
    // A go-to action whose destination names a stream (the page's content, a damaged
    // reference) goes nowhere: removed, reported. (Kept, its copy was the stream's.)
    {"<< /S /GoTo /D 5 0 R >>", "^<< /Border", false},
    // Elements of a chain that are no actions (the catalog, the page, a number) go, reported.
    {"<< /S /URI /URI (http://j.x/) /Next [1 0 R 4 0 R 12] >>", "/A << /S /URI /URI \\(http://j.x/\\) >>", true},
};

std::string ActionFixture() {
    std::string annots;
    std::vector<std::string> bodies = {
        "<< /Type /Catalog /Pages 2 0 R /OpenAction << /S /JavaScript /JS (app.alert\\(1\\)) >> "
        "/AcroForm << /Fields [3 0 R] >> >>",
        "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
        // A text field whose widget runs a script when clicked and has additional actions.
        "<< /FT /Tx /T (f) /Subtype /Widget /Rect [0 0 50 20] /P 4 0 R /F 4 "
        "/A << /S /JavaScript /JS (app.launchURL\\(\"http://w.x/\"\\);) >> /AA << /K << /S /JavaScript /JS (1) >> >> >>",
        "",
        "<< /Length 0 >>\nstream\n\nendstream",
        "<< /S /GoTo /D [4 0 R /FitH 9] >>",
    };
    int n = static_cast<int>(bodies.size()) + 1;
    annots = "3 0 R";
    for (const SLinkCase& c : kLinkCases) {
        bodies.push_back(std::string("<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /Border [0 0 0] /A ") + c.action +
                         " >>");
        annots += " " + std::to_string(n++) + " 0 R";
    }
    bodies[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 5 0 R /Annots [" + annots + "] >>";
    return readertest::MakePdf(bodies);
}

TEST(ConverterActions, ActionsInConvertedFile) {
    CActionFolder folder;
    const std::string in = folder.Path("in.pdf");
    const std::string out = folder.Path("out.pdf");
    {
        std::ofstream file(in, std::ios::binary);
        file << ActionFixture();
    }
    tooltest::SProcessLimits limits;
    limits.m_nSeconds = 120;
    const tooltest::SProcess r =
        tooltest::RunProcess({tooltest::ToolPath("pdfconvert"), in, out, "--level", "pdfa-2b"}, limits);
    ASSERT_TRUE(r.m_nExit == 0 || r.m_nExit == 5) << r.m_out << r.m_err;
    for (const char* szEvent : {"Remove named action Print.", "Remove Launch action.", "Remove URI action.",
                                "Remove JavaScript action.", "Remove SetOCGState action.", "Remove ImportData action.",
                                "Remove additional actions.", "The key S is required but missing.",
                                "The value of the key Next must be of type dictionary."})
        EXPECT_NE(r.m_out.find(szEvent), std::string::npos) << szEvent << "\n" << r.m_out;

    const std::string catalog = ShowActionObject(out, ReferenceOf(ShowActionObject(out, "trailer"), "Root"));
    EXPECT_EQ(catalog.find("/OpenAction"), std::string::npos) << catalog;
    const std::vector<std::string> annots = OnlyPageAnnotations(out);
    constexpr size_t kCases = sizeof kLinkCases / sizeof kLinkCases[0];
    // No link is lost, whatever happens to its action.
    ASSERT_EQ(annots.size(), kCases + 1);
    const std::string widget = ShowActionObject(out, annots[0]);
    EXPECT_EQ(widget.find("/A "), std::string::npos) << widget;
    EXPECT_EQ(widget.find("/AA"), std::string::npos) << widget;
    std::string all;
    for (size_t i = 0; i < kCases; ++i) {
        const SLinkCase& c = kLinkCases[i];
        SCOPED_TRACE(c.action);
        const std::string link = ShowActionObject(out, annots[i + 1]);
        all += link;
        EXPECT_NE(link.find("/Subtype /Link"), std::string::npos) << link;
        EXPECT_EQ(link.find("/A <<") != std::string::npos, c.keepsAction) << link;
        if (*c.expected != 0)
            EXPECT_TRUE(testregex::Search(link, c.expected)) << link;
    }
    // Nothing that runs survives anywhere in the links.
    for (const char* szRuns : {"/Launch", "/JavaScript", "javascript:", "file:", "data:", ".exe", ".bat", "/SD"})
        EXPECT_EQ(all.find(szRuns), std::string::npos) << szRuns << "\n" << all;
}

// A damaged file whose action names an object that the page tree uses as a page (object 4, page
// 2), met before or after that page is copied: in the catalog's OpenAction, an outline item's A,
// and a link on page 1; the page plain, or with the entries of a script action besides its own.
// The page stays a page, the action goes with its event, and the output passes our analysis (the
// copy wrote the page where an action belongs, or the script action in the page's place).
TEST(ConverterActions, ObjectsThatThePageTreeUsesAsPagesAreNoActions) {
    CActionFolder folder;
    const struct {
        const char* m_szName;
        const char* m_szCatalog; // entries of the catalog
        const char* m_szPage1;   // entries of page 1
    } cases[] = {
        {"OpenAction", "/OpenAction 4 0 R", ""},
        {"outline item", "/Outlines 7 0 R", ""},
        {"link", "", "/Annots [6 0 R]"},
    };
    const struct {
        const char* m_szEntries;
        const char* m_szEvent;
    } pages[] = {
        {"", "The key S is required but missing."},
        {"/S /JavaScript /JS (app.launchURL\\(\"http://a.b/\"\\);)", "Remove JavaScript action."},
    };
    int nCase = 0;
    for (const auto& c : cases)
        for (const auto& page : pages) {
            SCOPED_TRACE(std::string(c.m_szName) + " " + page.m_szEntries);
            const std::string in = folder.Path("in" + std::to_string(nCase) + ".pdf");
            const std::string out = folder.Path("out" + std::to_string(nCase++) + ".pdf");
            {
                std::ofstream file(in, std::ios::binary);
                const std::string pageBody = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 5 0 R ";
                file << readertest::MakePdf({
                    std::string("<< /Type /Catalog /Pages 2 0 R ") + c.m_szCatalog + " >>",
                    "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
                    pageBody + c.m_szPage1 + " >>",
                    pageBody + page.m_szEntries + " >>",
                    "<< /Length 15 >>\nstream\n0 0 m 9 9 l S\n\nendstream",
                    "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /Border [0 0 0] /A 4 0 R >>",
                    "<< /Type /Outlines /First 8 0 R /Last 8 0 R /Count 1 >>",
                    "<< /Title (Two) /Parent 7 0 R /A 4 0 R >>",
                });
            }
            tooltest::SProcessLimits limits;
            limits.m_nSeconds = 120;
            const tooltest::SProcess r =
                tooltest::RunProcess({tooltest::ToolPath("pdfconvert"), in, out, "--level", "pdfa-2b"}, limits);
            ASSERT_TRUE(r.m_nExit == 0 || r.m_nExit == 5) << r.m_out << r.m_err;
            EXPECT_NE(r.m_out.find(page.m_szEvent), std::string::npos) << r.m_out;
            EXPECT_EQ(tooltest::RunProcess({tooltest::ToolPath("pdfcheck"), out, "--level", "pdfa-2b"}).m_nExit, 0);
            const std::string catalog = ShowActionObject(out, ReferenceOf(ShowActionObject(out, "trailer"), "Root"));
            EXPECT_EQ(catalog.find("/OpenAction"), std::string::npos) << catalog;
            const std::vector<std::string> kids = ReferencesIn(ShowActionObject(out, ReferenceOf(catalog, "Pages")), "Kids");
            ASSERT_EQ(kids.size(), 2u) << catalog;
            std::string all;
            for (const std::string& kid : kids) {
                const std::string pageCopy = ShowActionObject(out, kid);
                EXPECT_NE(pageCopy.find("/Type /Page"), std::string::npos) << pageCopy;
                all += pageCopy;
            }
            for (const std::string& annot : ReferencesIn(all, "Annots"))
                EXPECT_EQ(ShowActionObject(out, annot).find("/A "), std::string::npos);
            if (const std::string outlines = ReferenceOf(catalog, "Outlines"); !outlines.empty()) {
                const std::string item = ShowActionObject(out, ReferenceOf(ShowActionObject(out, outlines), "First"));
                EXPECT_NE(item.find("/Title (Two)"), std::string::npos) << item;
                EXPECT_EQ(item.find("/A "), std::string::npos) << item;
            }
        }
}

// A damaged file whose action entry names an object of another kind that holds an S of an
// action: a link (6), a page outside the page tree (9), a node of the form's field tree (10), a
// structure element without Type (13), named by the catalog's OpenAction, a link's A (5), an
// outline item's A (8) or an action's Next. The action goes, reported, and the object keeps its
// own kind; the output passes our analysis at both levels. Before, the action and the object
// shared one copy: the one the other made first (a link, a field or a structure element written
// where an action belongs, or an action where the form's field belongs; exit 6). And an action
// of a type no viewer knows (14) that a page's key of no role reaches first, whose Next is a go-to
// action: the outline item's action is converted all the same, the go-to action kept. Before,
// the item took the copy made for that key, whose Next was the go-to action's copy, its
// destination ("The value of the key Type is Page but must be Action.", exit 6).
TEST(ConverterActions, ActionEntriesNamingObjectsOfAnotherKind) {
    CActionFolder folder;
    const struct {
        const char* m_szCatalog; // entries of the catalog
        const char* m_szPage;    // entries of the page
        const char* m_szLink;    // entries of the link (5)
        const char* m_szItem;    // entries of the outline item
        const char* m_szEvent;   // a part of the event the conversion reports, or null
        const char* m_szItemAction; // a pattern the outline item's action (an object of its own) matches, or null
    } rows[] = {
        {"/OpenAction 6 0 R", "", "", "", "The value of the key Type is Annot but must be Action.", nullptr},
        {"", "", "/A 6 0 R", "", "The value of the key Type is Annot but must be Action.", nullptr},
        {"", "", "", "/A 6 0 R", "The value of the key Type is Annot but must be Action.", nullptr},
        {"", "", "/A << /S /URI /URI (http://a.x/) /Next 6 0 R >>", "",
         "The value of the key Type is Annot but must be Action.", nullptr},
        {"", "", "/A 9 0 R", "", "The value of the key Type is Page but must be Action.", nullptr},
        {"", "", "/A 10 0 R", "", "The value of the key Type is  but must be Action.", nullptr},
        {"", "", "/A << /S /URI /URI (http://a.x/) /Next 10 0 R >>", "",
         "The value of the key Type is  but must be Action.", nullptr},
        {"", "", "", "/A 13 0 R", "The value of the key Type is  but must be Action.", nullptr},
        {"", "", "", "/A << /S /URI /URI (http://a.x/) /Next [13 0 R] >>",
         "The value of the key Type is  but must be Action.", nullptr},
        {"", "/Foo 14 0 R", "", "/A 14 0 R", nullptr, "/Next << /D \\[ \\d+ 0 R /Fit \\] /S /GoTo >> /S /Go612"},
    };
    int nCase = 0;
    for (const auto& row : rows)
        for (const char* szLevel : {"pdfa-1b", "pdfa-2b"}) {
            SCOPED_TRACE(std::string(row.m_szCatalog) + row.m_szPage + row.m_szLink + row.m_szItem + " " + szLevel);
            const std::string in = folder.Path("in" + std::to_string(nCase) + ".pdf");
            const std::string out = folder.Path("out" + std::to_string(nCase++) + ".pdf");
            {
                std::ofstream file(in, std::ios::binary);
                file << readertest::MakePdf({
                    std::string("<< /Type /Catalog /Pages 2 0 R /Outlines 7 0 R /AcroForm << /Fields [10 0 R] >> "
                                "/StructTreeRoot 12 0 R /MarkInfo << /Marked true >> ") +
                        row.m_szCatalog + " >>",
                    "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                    std::string("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
                                "/Annots [5 0 R 6 0 R 11 0 R] /StructParents 0 ") +
                        row.m_szPage + " >>",
                    "<< /Length 37 >>\nstream\n/P << /MCID 0 >> BDC 0 0 m 9 9 l S EMC\nendstream",
                    std::string("<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /Border [0 0 0] ") + row.m_szLink +
                        " >>",
                    "<< /Type /Annot /Subtype /Link /Rect [20 0 30 10] /Border [0 0 0] /S /URI /URI (http://k.x/) >>",
                    "<< /Type /Outlines /First 8 0 R /Last 8 0 R /Count 1 >>",
                    std::string("<< /Title (One) /Parent 7 0 R ") + row.m_szItem + " >>",
                    "<< /Type /Page /MediaBox [0 0 10 10] /S /URI /URI (http://p.x/) >>",
                    "<< /FT /Btn /Ff 65536 /T (f) /Kids [11 0 R] /S /URI /URI (http://f.x/) >>",
                    "<< /Type /Annot /Subtype /Widget /Rect [40 40 60 60] /P 3 0 R /F 4 /Parent 10 0 R >>",
                    "<< /Type /StructTreeRoot /K [13 0 R] /ParentTree << /Nums [0 [13 0 R]] >> >>",
                    "<< /S /P /P 12 0 R /Pg 3 0 R /K 0 >>",
                    "<< /S /Go612 /Next 15 0 R >>",
                    "<< /S /GoTo /D [3 0 R /Fit] >>",
                });
            }
            tooltest::SProcessLimits limits;
            limits.m_nSeconds = 120;
            const tooltest::SProcess r =
                tooltest::RunProcess({tooltest::ToolPath("pdfconvert"), in, out, "--level", szLevel}, limits);
            ASSERT_TRUE(r.m_nExit == 0 || r.m_nExit == 5) << r.m_out << r.m_err;
            if (row.m_szEvent != nullptr)
                EXPECT_NE(r.m_out.find(row.m_szEvent), std::string::npos) << r.m_out;
            EXPECT_EQ(tooltest::RunProcess({tooltest::ToolPath("pdfcheck"), out, "--level", szLevel}).m_nExit, 0);
            // The page, its annotations and the form's field keep their kinds.
            const std::string catalog = ShowActionObject(out, ReferenceOf(ShowActionObject(out, "trailer"), "Root"));
            const std::vector<std::string> kids = ReferencesIn(ShowActionObject(out, ReferenceOf(catalog, "Pages")), "Kids");
            ASSERT_EQ(kids.size(), 1u) << catalog;
            const std::string page = ShowActionObject(out, kids[0]);
            EXPECT_NE(page.find("/Type /Page"), std::string::npos) << page;
            const std::vector<std::string> annots = ReferencesIn(page, "Annots");
            ASSERT_EQ(annots.size(), 3u) << page;
            const char* const kSubtypes[] = {"/Subtype /Link", "/Subtype /Link", "/Subtype /Widget"};
            for (size_t i = 0; i < annots.size(); ++i)
                EXPECT_NE(ShowActionObject(out, annots[i]).find(kSubtypes[i]), std::string::npos) << i;
            const std::vector<std::string> fields = ReferencesIn(catalog, "Fields");
            ASSERT_EQ(fields.size(), 1u) << catalog;
            const std::string field = ShowActionObject(out, fields[0]);
            EXPECT_NE(field.find("/FT /Btn"), std::string::npos) << field;
            const std::string item =
                ShowActionObject(out, ReferenceOf(ShowActionObject(out, ReferenceOf(catalog, "Outlines")), "First"));
            EXPECT_NE(item.find("/Title (One)"), std::string::npos) << item;
            if (row.m_szItemAction != nullptr) {
                const std::string action = ShowActionObject(out, ReferenceOf(item, "A"));
                EXPECT_TRUE(testregex::Search(action, row.m_szItemAction)) << item << action;
            }
        }
}

} // namespace actiontest

namespace annottest {

// One annotation per case on a page (object 4); the checks look at the output annotation.
struct SAnnotCase {
    const char* body;       // the annotation dictionary
    const char* level;      // the target
    const char* expected;   // a pattern the output annotation matches
    int appearance;         // 0: no AP; 1: AP with N; 2: N is the empty appearance
};

const std::string kForm = "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Length 8 >>\nstream\n0 0 m S \nendstream";

const SAnnotCase kAnnotCases[] = {
    {"/Subtype /Sound /Rect [0 0 20 20] /F 4 /Sound 6 0 R", "pdfa-2b", "/Subtype /Stamp", 1},
    {"/Subtype /Square /Rect [0 0 20 20] /F 2", "pdfa-2b", "/F 4 ", 2},
    {"/Subtype /Widget /FT /Tx /T (w) /Rect [10 10 100 30] /F 32", "pdfa-2b", "/Rect \\[ 10 10 10 10 \\]", 2},
    {"/Subtype /Link /Rect [0 0 20 20] /AP << /N 5 0 R >>", "pdfa-2b", "/F 4 ", 0},
    {"/Subtype /Square /Rect [5 5 5 5]", "pdfa-2b", "/Subtype /Square", 0},
    {"/Subtype /Square /Rect [5 5 5 9]", "pdfa-2b", "/Subtype /Square", 1},
    {"/Subtype /Widget /FT /Btn /T (c) /Rect [0 0 20 20] /F 4 /V /On /AS /On /AP << /N << /On 5 0 R /Off 7 0 R >> /D 5 0 R >>",
     "pdfa-2b", "/N << /Off \\d+ 0 R /On \\d+ 0 R >>", 1},
    {"/Subtype /Widget /FT /Btn /T (d) /Rect [0 0 20 20] /F 4 /V /On /AP << /N 5 0 R >>", "pdfa-2b",
     "/AS /On", 1},
    // The analysis marks the note (its CA and BM break PDF/A-1) and makes its appearance, which
    // the copy then carries; its colour stays with the generic RGB output intent.
    {"/Subtype /Text /Rect [0 0 20 20] /C [1 0 0] /CA 0.5 /BM /Multiply", "pdfa-1b", "/C \\[ 1 0 0 \\] /F 28 ", 1},
    {"/Subtype /Square /Rect [0 0 20 20] /F 35 /CA 0.5 /Type /Foo /Movie << >>", "pdfa-2b", "/CA 0.5 /F 4 ", 2},
    {"/Subtype /Polygon /Rect [0 0 20 20] /Vertices [0 0 10 10 0 10]", "pdfa-1b", "/Subtype /Stamp", 1},
};

// A file attachment whose embedded file is kept stays (PDF/A-3), one whose file goes becomes a
// stamp with its event (PDF/A-1, and PDF/A-2 for a file that is no PDF). A specification named
// by UF alone is kept too, with F made from it (it once went and left the annotation without
// its FS, which the analysis of the output rejected).
TEST(ConverterAnnotations, FileAttachmentWhoseFileGoes) {
    actiontest::CActionFolder folder;
    for (const char* szNames : {"/F (note.txt) /UF (note.txt)", "/UF (note.txt)"}) {
        const std::string in = folder.Path("in.pdf");
        {
            std::ofstream file(in, std::ios::binary);
            file << readertest::MakePdf({
                "<< /Type /Catalog /Pages 2 0 R >>",
                "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
                "<< /Length 0 >>\nstream\n\nendstream",
                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 3 0 R /Annots [5 0 R] >>",
                "<< /Type /Annot /Subtype /FileAttachment /Rect [0 0 20 20] /F 4 /FS 6 0 R /AP << /N 8 0 R >> >>",
                "<< /Type /Filespec " + std::string(szNames) + " /EF << /F 7 0 R >> >>",
                "<< /Type /EmbeddedFile /Subtype /text#2Fplain /Length 5 >>\nstream\nhello\nendstream",
                kForm,
            });
        }
        // PDF/A-2 keeps only embedded PDF/A files: the text file goes there as in PDF/A-1.
        for (const char* szLevel : {"pdfa-1b", "pdfa-2b", "pdfa-3b"}) {
            SCOPED_TRACE(std::string(szNames) + " " + szLevel);
            const bool bPart1 = std::string(szLevel) != "pdfa-3b";
            const std::string out = folder.Path(std::string(szLevel) + ".pdf");
            const tooltest::SProcess r =
                tooltest::RunProcess({tooltest::ToolPath("pdfconvert"), in, out, "--level", szLevel});
            ASSERT_TRUE(r.m_nExit == 0 || r.m_nExit == 5) << r.m_out << r.m_err;
            const std::vector<std::string> annots = actiontest::OnlyPageAnnotations(out);
            ASSERT_EQ(annots.size(), 1u) << r.m_out;
            const std::string annot = actiontest::ShowActionObject(out, annots[0]);
            EXPECT_NE(annot.find(bPart1 ? "/Subtype /Stamp" : "/Subtype /FileAttachment"), std::string::npos) << annot;
            const size_t nFS = annot.find("/FS ");
            EXPECT_EQ(nFS != std::string::npos, !bPart1) << annot;
            if (nFS != std::string::npos) {
                const std::string spec = actiontest::ShowActionObject(out, annot.substr(nFS + 4, annot.find(' ', nFS + 4) - nFS - 4));
                EXPECT_NE(spec.find("/F (note.txt)"), std::string::npos) << spec;
                EXPECT_NE(spec.find("/UF (note.txt)"), std::string::npos) << spec;
            }
            EXPECT_EQ(r.m_out.find("Convert file attachment annotation for 'note.txt' to stamp.") != std::string::npos,
                      bPart1)
                << r.m_out;
        }
    }
}

TEST(ConverterAnnotations, EntriesAndAppearances) {
    actiontest::CActionFolder folder;
    for (const SAnnotCase& c : kAnnotCases) {
        SCOPED_TRACE(c.body);
        const std::string in = folder.Path("in.pdf"), out = folder.Path("out.pdf");
        {
            std::ofstream file(in, std::ios::binary);
            file << readertest::MakePdf({
                "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [8 0 R] >> >>",
                "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
                "<< /Length 0 >>\nstream\n\nendstream",
                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 3 0 R /Annots [8 0 R] >>",
                kForm,
                "<< /Length 0 >>\nstream\n\nendstream",
                kForm,
                std::string("<< /Type /Annot /P 4 0 R ") + c.body + " >>",
            });
        }
        tooltest::SProcessLimits limits;
        limits.m_nSeconds = 120;
        const tooltest::SProcess r =
            tooltest::RunProcess({tooltest::ToolPath("pdfconvert"), in, out, "--level", c.level}, limits);
        ASSERT_TRUE(r.m_nExit == 0 || r.m_nExit == 5 || r.m_nExit == 6) << r.m_out << r.m_err;
        const std::vector<std::string> annots = actiontest::OnlyPageAnnotations(out);
        ASSERT_EQ(annots.size(), 1u) << r.m_out;
        const std::string annot = actiontest::ShowActionObject(out, annots[0]);
        EXPECT_TRUE(testregex::Search(annot, c.expected)) << annot;
        EXPECT_EQ(annot.find("/AP") != std::string::npos, c.appearance != 0) << annot;
        for (const char* szGone : {"/Movie", "/Sound ", "/Type /Foo", "/D ", "/R "})
            EXPECT_EQ(annot.find(szGone), std::string::npos) << szGone << " " << annot;
        if (c.appearance == 2)
            EXPECT_EQ(actiontest::StreamOf(out, actiontest::ReferenceOf(annot, "N")), "% Empty appearance\n") << annot;
        if (std::string(c.level) == "pdfa-1b")
            for (const char* szGone : {"/CA", "/BM"})
                EXPECT_EQ(annot.find(szGone), std::string::npos) << szGone << " " << annot;
        if (std::string(c.body).find("/Sound") != std::string::npos)
            EXPECT_NE(r.m_out.find("Convert prohibited annotation type Sound to stamp."), std::string::npos) << r.m_out;
        // Type stays only as Annot.
        EXPECT_EQ(annot.find("/Type /Annot") != std::string::npos, std::string(c.body).find("/Type") == std::string::npos)
            << annot;
        // The output passes our own check where the input had nothing the later stages convert.
        EXPECT_TRUE(r.m_nExit == 0 || r.m_nExit == 5) << r.m_out;
    }
}

} // namespace annottest

namespace annottest {

// A signed signature field becomes a locked, printed stamp showing its appearance.
TEST(ConverterAnnotations, SignedFieldToStamp) {
    actiontest::CActionFolder folder;
    const std::string in = std::string(PDFA_SHARED_DIR) + "/corpus/qpdf/qtest/digitally-signed.pdf";
    const std::string out = folder.Path("out.pdf");
    const tooltest::SProcess r =
        tooltest::RunProcess({tooltest::ToolPath("pdfconvert"), in, out, "--fields-to-stamps"});
    ASSERT_TRUE(r.m_nExit == 0 || r.m_nExit == 5 || r.m_nExit == 6) << r.m_out << r.m_err;
    const std::vector<std::string> annots = actiontest::OnlyPageAnnotations(out);
    ASSERT_EQ(annots.size(), 1u);
    const std::string stamp = actiontest::ShowActionObject(out, annots[0]);
    for (const char* szPart : {"/Subtype /Stamp", "/F 132", "/Subj \\(John Doe\\)", "/AP << /N \\d+ 0 R >>", "/NM "})
        EXPECT_TRUE(testregex::Search(stamp, szPart)) << szPart << " " << stamp;
    for (const char* szGone : {"/FT", "/V ", "/Parent"})
        EXPECT_EQ(stamp.find(szGone), std::string::npos) << szGone << " " << stamp;
}

} // namespace annottest
