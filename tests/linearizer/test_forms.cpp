// Form fields of the output document: full names, storing and joining fields of one name from
// several documents, duplicates, radio-button option lists and the /AcroForm dictionary; and
// "pdlin merge" of the qpdf test forms checked with qpdf.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

#include "../common/qpdf_oracle.h"
#include "linearizer/pdaction.h"
#include "linearizer/pdform.h"
#include "linearizer/pdinputdoc.h"
#include "pd_test_util.h"

namespace {

using tooltest::Quoted;
using tooltest::Shell;

// A one-page document whose page lists the widgets (objects 4 on) and whose catalog lists the
// fields.
std::string FormDocument(const std::string& annots, const std::string& fields, const std::vector<std::string>& objects) {
    // MakePdf numbers the bodies from 1 in list order, so the catalog is object 1, the page tree 2
    // and the page 3. That is why the widgets in the tests name their page as "3 0 R". Putting
    // another body in front of these would shift every reference the tests spell out.
    std::vector<std::string> bodies = {
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [" + fields + "] >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [" + annots + "] >>"};
    bodies.insert(bodies.end(), objects.begin(), objects.end());
    return pdtest::MakePdf(bodies);
}

// One root field as read back by Merged::Close(). The name is the root's own decoded /T. In opt
// each option is followed by a space, so [(a) (b)] gives "a b " and a root without /Opt gives an
// empty string.
struct SField {
    std::string name;
    int widgets = 0;
    std::string opt;
};

// The output's form read back: per root its full name, widgets below it and its /Opt.
class Merged {
public:
    // Copies the pages of each document into one output, in the given order. The checks are EXPECT
    // because the ASSERT macros return from the function and cannot be used in a constructor. The
    // inputs are kept in m_inputs, so they still exist when Close() finishes the output.
    explicit Merged(const std::vector<std::string>& documents) {
        EXPECT_GT(m_output.OpenOutputBuffer(), 0);
        for (const std::string& d : documents) {
            m_inputs.push_back(std::make_unique<PDFInput>());
            EXPECT_TRUE(m_inputs.back()->OpenBuffer(d.data(), static_cast<std::int64_t>(d.size())));
            EXPECT_TRUE(m_inputs.back()->CopyPages(&m_output, 1, -1));
        }
    }
    // Call this once, after any look at m_output in its open state. It finishes the output, opens
    // the finished bytes as a new input and walks the form from the catalog. The members m_da and
    // m_form are filled only here, and both stay empty when the output has no /AcroForm, in which
    // case the list is empty too.
    std::vector<SField> Close() {
        EXPECT_TRUE(m_output.Close());
        // The bytes go into a member because m_result is opened on them and is still read after
        // this method returns.
        m_data.assign(reinterpret_cast<const char*>(m_output.OutputData()),
                      static_cast<std::size_t>(m_output.OutputLength()));
        std::vector<SField> out;
        EXPECT_TRUE(m_result.OpenBuffer(m_data.data(), static_cast<std::int64_t>(m_data.size())));
        PDObjHolder root(&m_result, m_result.Root());
        const PDValue* form = root->Value()->Dict()->Get("/AcroForm");
        if (form == nullptr)
            return out;
        // The form is fetched by its object number, so this relies on the output writing /AcroForm
        // as a reference, not as a dictionary inside the catalog.
        PDObjHolder formObject(&m_result, form->Number());
        m_form = formObject->Value()->Dict();
        m_da = PDDecodedText(m_form->Get("/DA")).Data();
        for (const PDValue* f = m_form->Get("/Fields")->First(); f != nullptr; f = f->Next()) {
            SField field;
            PDObjHolder h(&m_result, f->Number());
            field.name = PDDecodedText(h->Value()->Dict()->Get("/T")).Data();
            // The count starts at the root itself, since a terminal field and its widget may be
            // one dictionary.
            field.widgets = Widgets(f->Number(), 0);
            if (const PDValue* opt = h->Value()->Dict()->Get("/Opt"); opt != nullptr)
                for (const PDValue* o = opt->First(); o != nullptr; o = o->Next())
                    field.opt += PDDecodedText(o).Data() + std::string(" ");
            out.push_back(field);
        }
        return out;
    }
    // Counts the dictionaries with a /Rect at this object and below it through /Kids. A root that
    // is its own widget and has one child widget gives 1 + 1 = 2; a root without /Rect and with
    // four widget kids gives 0 + 4 = 4.
    int Widgets(std::int64_t number, int depth) {
        PDObjHolder h(&m_result, number);
        // The depth limit ends the walk if /Kids should lead back to an ancestor, and a number
        // without an object counts as no widget instead of being dereferenced.
        if (depth > 10 || h.Get() == nullptr || h->Value() == nullptr)
            return 0;
        const PDAttr* d = h->Value()->Dict();
        int n = d->Get("/Rect") != nullptr ? 1 : 0;
        if (const PDValue* kids = d->Get("/Kids"); kids != nullptr)
            for (const PDValue* k = kids->First(); k != nullptr; k = k->Next())
                n += Widgets(k->Number(), depth + 1);
        return n;
    }
    PDFOutput m_output;
    std::vector<std::unique_ptr<PDFInput>> m_inputs;
    PDFInput m_result;
    std::string m_data, m_da;
    // Borrowed from an object of m_result, never freed here. It is null until Close() has found a
    // form.
    PDAttr* m_form = nullptr;
};

// The objects are numbered from 2 after the catalog. Object 4 has no /T and adds no part, so it
// gets its parent's name "a.b". Objects 5 and 6 are each other's parent: the climb from 5 takes
// "c", then "d", and stops on coming back to 5, which gives "d.c".
TEST(Forms, FullNames) {
    const std::string pdf =
        pdtest::MakePdf({"<< /Type /Catalog >>", "<< /T (a) >>", "<< /T (b) /Parent 2 0 R >>",
                         "<< /Parent 3 0 R >>", "<< /T (c) /Parent 6 0 R >>", "<< /T (d) /Parent 5 0 R >>"});
    PDFInput input;
    ASSERT_TRUE(input.OpenBuffer(pdf.data(), static_cast<std::int64_t>(pdf.size())));
    struct SCase {
        std::int64_t number;
        const char* name;
    } cases[] = {{2, "a"}, {3, "a.b"}, {4, "a.b"}, {5, "d.c"}};
    for (const SCase& c : cases) {
        PDString name;
        BuildFieldName(*input.GetObject(c.number), &input, name);
        EXPECT_STREQ(name.Data(), c.name) << c.number; // a loop in /Parent ends the climb
    }
}

// The field is its own widget, so both documents bring a terminal field "t" with no kids to join.
// The result must be one root with both widgets below it. The input form has neither /DA nor /DR,
// so those checked here cannot be copies of an input's form entries.
TEST(Forms, TwoTerminalFieldsOfOneNameBecomeOneFieldWithTwoWidgets) {
    const std::string doc =
        FormDocument("4 0 R", "4 0 R", {"<< /Subtype /Widget /T (t) /FT /Tx /DA (/Helv 0 Tf 0 g) /Rect [0 0 10 10] /P 3 0 R >>"});
    Merged m({doc, doc});
    const std::vector<SField> fields = m.Close();
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(fields[0].name, "t");
    EXPECT_EQ(fields[0].widgets, 2);
    EXPECT_EQ(m.m_da, "/Helv 0 Tf 0 g");
    ASSERT_NE(m.m_form->Get("/DR"), nullptr);
}

// Here the named field is a pure parent with two widget kids in each document, so joining has to
// bring both kid lists under one root: 2 + 2 = 4.
TEST(Forms, ParentFieldsOfOneNameAreJoined) {
    const std::string doc = FormDocument(
        "5 0 R 6 0 R", "4 0 R",
        {"<< /T (p) /FT /Tx /Kids [5 0 R 6 0 R] >>", "<< /Subtype /Widget /Parent 4 0 R /Rect [0 0 10 10] /P 3 0 R >>",
         "<< /Subtype /Widget /Parent 4 0 R /Rect [20 0 30 10] /P 3 0 R >>"});
    Merged m({doc, doc});
    // Checked before Close(), which shows that the join happens while pages are copied and not
    // only when the output is written.
    ASSERT_EQ(m.m_output.RootFields().size(), 1u);
    const std::vector<SField> fields = m.Close();
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(fields[0].widgets, 4);
}

TEST(Forms, FieldUnderARootWithoutKidsIsListed) {
    // The root is reached first (from the catalog's page), the child after it.
    const std::string doc = FormDocument("4 0 R 5 0 R", "4 0 R",
                                         {"<< /Subtype /Widget /T (r) /Rect [0 0 1 1] /P 3 0 R >>",
                                          "<< /Subtype /Widget /T (c) /Parent 4 0 R /Rect [2 2 3 3] /P 3 0 R >>"});
    Merged m({doc});
    const std::vector<SField> fields = m.Close();
    ASSERT_EQ(fields.size(), 1u);
    // One for the /Rect of the root itself and one for the child. The child names the root only
    // through /Parent, so the count reaches 2 only if the output has added a /Kids entry for it.
    EXPECT_EQ(fields[0].widgets, 2);
}

// /Fields is empty here, so the field "w" can only be found through the page's /Annots. Object 5
// has a parent, but neither of the two has a /T, and object 6 has no parent at all; only "w" may
// remain as a root.
TEST(Forms, DuplicatesAndDroppedFields) {
    // Declared ahead of the merge so that messages written while pages are copied are caught as
    // well.
    pdtest::CDiagnostics diag;
    // One input object stored twice is stored once; a parentless widget without /T is dropped.
    const std::string doc = FormDocument("4 0 R 4 0 R 5 0 R 6 0 R", "",
                                         {"<< /Subtype /Widget /T (w) /Rect [0 0 1 1] /P 3 0 R >>",
                                          "<< /Subtype /Widget /Parent 7 0 R /Rect [0 0 1 1] >>",
                                          "<< /Subtype /Widget /Rect [0 0 1 1] >>", "<< /FT /Tx >>"});
    Merged m({doc});
    const std::vector<SField> fields = m.Close();
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(fields[0].widgets, 1);
    EXPECT_NE(diag.Text().find("assertion failed in StoreField\n"), std::string::npos);
}

// The on state of a button is the key beside /Off in /AP /N. The two widgets list /Off in
// different positions, so the result must not depend on key order.
TEST(Forms, RadioOptionsAreRebuiltOnlyWhenAnOnStateDiffers) {
    auto radio = [](const char* second) {
        return FormDocument(
            "5 0 R 6 0 R", "4 0 R",
            {"<< /T (r) /FT /Btn /Ff 49152 /Opt [(a) (b)] /Kids [5 0 R 6 0 R] >>",
             "<< /Subtype /Widget /Parent 4 0 R /Rect [0 0 1 1] /P 3 0 R /AP << /N << /Off 7 0 R /a 7 0 R >> >> >>",
             std::string("<< /Subtype /Widget /Parent 4 0 R /Rect [2 0 3 1] /P 3 0 R /AP << /N << /") + second +
                 " 7 0 R /Off 7 0 R >> >> >>",
             "<< /Length 0 >>\nstream\n\nendstream"});
    };
    // With on states a and b the states equal the options (a) and (b), and no /Opt is expected.
    // With a and x the second differs from (b), so the options must be there: "a b ".
    struct SCase {
        const char* second;
        const char* opt;
    } cases[] = {{"b", ""}, {"x", "a b "}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.second);
        Merged m({radio(c.second)});
        const std::vector<SField> fields = m.Close();
        ASSERT_EQ(fields.size(), 1u);
        EXPECT_EQ(fields[0].opt, c.opt);
        // These two keys must not reach the file. The search runs over the raw output bytes, so it
        // is not tied to one object.
        EXPECT_EQ(m.m_data.find("/VMApValue"), std::string::npos);
        EXPECT_EQ(m.m_data.find("/VMExportValue"), std::string::npos);
    }
}

// A released number is handed out again by the next request. For form fonts the first entry of a
// name stands: a second one with another object number is refused and returns false.
TEST(Forms, FreedNumbersAreReused) {
    PDFOutput out;
    ASSERT_GT(out.OpenOutputBuffer(), 0);
    const std::int64_t n = out.NewObjectNumber();
    out.ReleaseNumber(n);
    EXPECT_EQ(out.NewObjectNumber(), n);
    EXPECT_TRUE(out.AddFormFont("/Helv", n));
    EXPECT_FALSE(out.AddFormFont("/Helv", n + 1));
    EXPECT_TRUE(out.HasFormFont("/Helv"));
}

// A zero width stands for a missing one. Code 65 is 0 in the first subset and 500 in the second,
// code 66 is 600 and 0, code 67 exists only in the first. Filling each from the other gives 500
// 600 700 and 500 600. The font /Odd has a code range that does not fit its three widths and must
// come through without harm to the copy.
TEST(Fonts, SubsetsOfOneFontShareTheirWidths) {
    // Two subsets of one font on two pages; codes 65..67 and 65..66, each lacking a width.
    const std::string pdf = pdtest::MakePdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 9 9] >>",
         "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
         "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 6 0 R /F2 7 0 R >> >> >>",
         "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Arial /FirstChar 65 /LastChar 67 /Widths [0 600 700] >>",
         "<< /Type /Font /Subtype /TrueType /BaseFont /GHIJKL+Arial /FirstChar 65 /LastChar 66 /Widths 8 0 R >>",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Odd /FirstChar -5 /LastChar 300 /Widths [1 2 3] >>",
         "[500 0]"});
    // The same file runs in both modes, and each check compares "found" with !keep: the filled
    // widths and the new name must appear when fonts are not kept and must be absent when they
    // are.
    for (const bool keep : {true, false}) {
        SCOPED_TRACE(keep);
        PDFInput input;
        ASSERT_TRUE(input.OpenBuffer(pdf.data(), static_cast<std::int64_t>(pdf.size())));
        PDFOutput out;
        ASSERT_GT(out.OpenOutputBuffer(), 0);
        out.SetKeepFonts(keep);
        ASSERT_TRUE(input.CopyPages(&out, 1, -1));
        ASSERT_TRUE(out.Close());
        const std::string data(reinterpret_cast<const char*>(out.OutputData()),
                               static_cast<std::size_t>(out.OutputLength()));
        EXPECT_EQ(data.find("/Widths [ 500 600 700 ]") != std::string::npos, !keep) << data;
        EXPECT_EQ(data.find("/Widths [ 500 600 ]") != std::string::npos, !keep);
        // The narrower subset gets a name of its own.
        EXPECT_EQ(data.find("+GHIJKL+Arial") != std::string::npos, !keep);
        // These two names must survive in either mode.
        EXPECT_NE(data.find("/BaseFont /ABCDEF+Arial"), std::string::npos);
        EXPECT_NE(data.find("/BaseFont /Odd"), std::string::npos);
    }
    // Opened after the loop, so the exact comparison below sees only what the StoreFont call with
    // an empty dictionary reports.
    pdtest::CDiagnostics diag;
    PDFOutput out;
    ASSERT_GT(out.OpenOutputBuffer(), 0);
    out.SetKeepFonts(false);
    out.StoreFont(PDValue::NewDictionary(), out.NewObjectNumber(), nullptr);
    EXPECT_EQ(diag.Text(), "StoreFont - error 1\n");
}

// Gives each test a temporary directory of its own and skips the test when qpdf or python3 cannot
// be found.
class MergeForms : public ::testing::Test {
protected:
    void SetUp() override {
        if (!qpdftest::HasQpdf() || Shell("command -v python3 >/dev/null 2>&1").m_nExit != 0)
            GTEST_SKIP() << "qpdf missing";
        // mkdtemp replaces the six X in place, so this must be a writable array and not a pointer
        // to a literal.
        char pattern[] = "/tmp/pdlin-forms-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override {
        // TearDown also runs after a skipped SetUp, where no directory was made and m_dir is still
        // empty.
        if (!m_dir.empty())
            std::filesystem::remove_all(m_dir);
    }
    std::string m_dir;
};

// Per root of the /AcroForm of a file: "name widgets", one line each, sorted; and the /DA.
std::string FormSummary(const std::string& path, const std::string& password) {
    // In qpdf's JSON an object is found under "obj:" plus its reference, which is what val
    // resolves; a value that is no string is returned as it is. The first line printed holds the
    // /DA and whether /DR has a /Font, the rows follow. Sorting makes two files comparable
    // whatever the order of their /Fields.
    const std::string script =
        "import json,sys\n"
        "j=json.load(sys.stdin)\n"
        "objs=j['qpdf'][1]\n"
        "val=lambda r: objs['obj:'+r]['value'] if isinstance(r,str) else r\n"
        "af=val(val(objs['trailer']['value']['/Root'])['/AcroForm'])\n"
        "def count(r,d=0):\n"
        "  v=val(r)\n"
        "  return (1 if '/Rect' in v else 0)+sum(count(k,d+1) for k in v.get('/Kids',[])) if d<20 else 0\n"
        "rows=sorted(val(f).get('/T','')+' '+str(count(f)) for f in af['/Fields'])\n"
        "print(af.get('/DA'), '/Font' in val(af.get('/DR',{})))\n"
        "print('\\n'.join(rows))\n";
    // The password argument brings its own leading space. If qpdf delivers no JSON, the script
    // fails and prints nothing to its output, so the caller sees an empty string.
    return Shell("qpdf --json=2 --json-key=qpdf" + password + " " + Quoted(path) + " | /usr/bin/python3 -c " +
                 Quoted(script))
        .m_out;
}

// Merges each file with itself, so every field name meets its double.
TEST_F(MergeForms, QpdfTestForms) {
    const std::string dir = PDFA_SHARED_DIR "/corpus/qpdf/qtest/";
    const std::string pdlin = Quoted(tooltest::ToolPath("pdlin"));
    for (const char* name : {"need-appearances.pdf", "fields-pages-out.pdf"}) {
        SCOPED_TRACE(name);
        const std::string in = dir + name;
        if (!std::filesystem::exists(in))
            GTEST_SKIP() << "corpus missing";
        for (const char* encrypt : {"", " --encrypt 4 u o", " --encrypt 6 u o"}) {
            SCOPED_TRACE(encrypt);
            const std::string out = m_dir + "/m.pdf";
            ASSERT_EQ(Shell(pdlin + " merge " + Quoted(out) + " " + Quoted(in) + " " + Quoted(in) + encrypt).m_nExit, 0);
            // The merged file opens with the user password "u" given to --encrypt; the plain run
            // needs none.
            const std::string password = *encrypt != 0 ? " --password=u" : "";
            EXPECT_EQ(Shell("qpdf --check" + password + " " + Quoted(out) + " >/dev/null 2>&1").m_nExit, 0);
            // One root per name, twice the widgets of the input's root.
            const std::string input = FormSummary(in, ""), merged = FormSummary(out, password);
            ASSERT_FALSE(merged.empty());
            // The "u:" is how qpdf's JSON marks a text string and is not part of the /DA.
            EXPECT_EQ(merged.substr(0, merged.find('\n')), "u:/Helv 0 Tf 0 g True");
            std::istringstream a(input.substr(input.find('\n') + 1)), b(merged.substr(merged.find('\n') + 1));
            std::string la, lb;
            // The input row is read first. When the input has run out, the condition stops before
            // a merged row is taken, so the check after the loop still sees a surplus row.
            while (std::getline(a, la) && std::getline(b, lb)) {
                // A field name may contain spaces, so the count is split off at the last one. An
                // input row "t 1" must meet "t 2" in the merged file, as 2 * 1 = 2.
                const std::size_t sa = la.rfind(' '), sb = lb.rfind(' ');
                EXPECT_EQ(la.substr(0, sa), lb.substr(0, sb));
                EXPECT_EQ(2 * std::stoi(la.substr(sa + 1)), std::stoi(lb.substr(sb + 1))) << la << " / " << lb;
            }
            EXPECT_FALSE(std::getline(b, lb)) << lb;
            // Strings read right through the encryption.
            if (*encrypt != 0) {
                const std::string fields = Shell("qpdf --json=2 --json-key=acroform --password=u " + Quoted(out)).m_out;
                EXPECT_NE(fields.find("\"fullname\": \"checkbox1\""), std::string::npos);
                EXPECT_NE(fields.find("\"alpha\""), std::string::npos);
            }
        }
    }
}

} // namespace
