// "pdlin copy ... --annots" and "pdlin annots": annotations read back and added to the copied
// pages anew keep their subtypes, rectangles, web addresses and target pages (qpdf's view of
// input and output compared), plain and encrypted.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../common/qpdf_oracle.h"
#include "pd_test_util.h"

namespace {

using tooltest::Quoted;
using tooltest::Shell;

// One line per annotation: page, subtype, rectangle (one decimal), /URI and the index of the
// page a destination points to; sorted.
std::string Summary(const std::string& path, const std::string& password = "") {
    // Copying renumbers the objects, so a target is given as the index of its page, not by its
    // reference. Rounding the rectangle and sorting the rows keep number formatting and annotation
    // order out of the comparison. Without annotations the script still prints a line break, so an
    // empty result means that qpdf or the script failed.
    const std::string script =
        "import json,sys\n"
        "j=json.load(sys.stdin)\n"
        "objs=j['qpdf'][1]\n"
        "val=lambda r: objs.get('obj:'+r,{}).get('value') if isinstance(r,str) else r\n"
        "pages=[p['object'] for p in j['pages']]\n"
        "rows=[]\n"
        "for i,p in enumerate(pages):\n"
        "  an=val(val(p).get('/Annots',[])) or []\n"
        "  for a in an:\n"
        "    d=val(a)\n"
        "    d=d['stream']['dict'] if 'stream' in d else d\n"
        "    act=val(d.get('/A')) or {}\n"
        "    dest=d.get('/Dest') or act.get('/D')\n"
        "    target=pages.index(dest[0]) if isinstance(dest,list) and dest and dest[0] in pages else dest\n"
        "    rect=[round(float(x),1) for x in d.get('/Rect',[])]\n"
        "    rows.append('%d %s %s %s %s'%(i,d.get('/Subtype'),rect,act.get('/URI'),target))\n"
        "print('\\n'.join(sorted(rows)))\n";
    // The password argument is the whole option with a blank in front, such as " --password=u",
    // since it is joined directly to the option before it.
    return Shell("qpdf --json=2 --json-key=qpdf --json-key=pages" + password + " " + Quoted(path) +
                 " | /usr/bin/python3 -c " + Quoted(script))
        .m_out;
}

// Each test works in a temporary directory of its own and is skipped when qpdf is not there.
class AnnotsTool : public ::testing::Test {
protected:
    void SetUp() override {
        if (!qpdftest::HasQpdf())
            GTEST_SKIP() << "qpdf missing";
        // This has to be a writable array, because mkdtemp puts the chosen name in place of the X
        // characters.
        char pattern[] = "/tmp/pdlin-annots-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override {
        // The directory name is still empty when SetUp skipped the test or failed early, and
        // TearDown runs in those cases too.
        if (!m_dir.empty())
            std::filesystem::remove_all(m_dir);
    }
    // Error output is joined to the normal output, so m_out also holds the tool's messages when a
    // check fails.
    tooltest::SRun Pdlin(const std::string& args) {
        return Shell(Quoted(tooltest::ToolPath("pdlin")) + " " + args + " 2>&1");
    }
    std::string m_dir;
};

TEST_F(AnnotsTool, RoundTripOfTheCorpusAnnotations) {
    const std::string shared = PDFA_SHARED_DIR "/corpus/";
    std::vector<std::string> files = {shared + "samples/024-annotations/annotated_pdf.pdf",
                                      shared + "samples/006-pdflatex-outline/pdflatex-outline.pdf"};
    for (const char* name : {"annotation-no-resources.pdf", "annotations-no-acroform.pdf", "annotations-rotated-90.pdf",
                             "annotations-rotated-180.pdf", "annotations-rotated-270.pdf",
                             "json-changed-form-fields-and-annotations.pdf", "overlay-copy-annotations.pdf",
                             "overlay-copy-annotations-p1.pdf"})
        files.push_back(shared + "qpdf/qtest/" + name);
    int compared = 0;
    for (const std::string& in : files) {
        SCOPED_TRACE(in);
        if (!std::filesystem::exists(in))
            continue;
        // Taken once from the input; the plain and the encrypted copy are both held against it.
        const std::string expected = Summary(in);
        ASSERT_FALSE(expected.empty());
        // The passwords are u for the user and o for the owner. The encrypted copy is then opened
        // with u, the plain one without a password.
        for (const char* encrypt : {"", " --encrypt 6 u o"}) {
            SCOPED_TRACE(encrypt);
            const std::string out = m_dir + "/out.pdf";
            // The range 1 to -1 copies all pages. This matters for the comparison, as the page
            // indexes in the summary would shift if pages were left out.
            const tooltest::SRun copy = Pdlin("copy " + Quoted(in) + " " + Quoted(out) + " 1 -1 --tree --annots" + encrypt);
            ASSERT_EQ(copy.m_nExit, 0) << copy.m_out;
            const std::string password = *encrypt != 0 ? " --password=u" : "";
            EXPECT_EQ(Shell("qpdf --check" + password + " " + Quoted(out) + " >/dev/null 2>&1").m_nExit, 0);
            EXPECT_EQ(Summary(out, password), expected);
        }
        ++compared;
    }
    // Files that do not exist are passed over above, so without this check the test would pass
    // with nothing compared.
    if (compared == 0)
        GTEST_SKIP() << "corpus missing";
}

TEST_F(AnnotsTool, DestinationsPointToTheOutputPages) {
    // Four pages; page 2 links to page 3 in each way a link can.
    std::ofstream(m_dir + "/in.pdf", std::ios::binary) << pdtest::MakePdf(
        {"<< /Type /Catalog /Pages 2 0 R >>",
         "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R] /Count 4 /MediaBox [0 0 200 200] >>",
         "<< /Type /Page /Parent 2 0 R >>", "<< /Type /Page /Parent 2 0 R /Annots [7 0 R 8 0 R 9 0 R] >>",
         "<< /Type /Page /Parent 2 0 R >>", "<< /Type /Page /Parent 2 0 R >>",
         "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /Dest [5 0 R /XYZ 100 700 0] >>",
         "<< /Type /Annot /Subtype /Link /Rect [0 20 10 30] /A << /S /GoTo /D [5 0 R /Fit] >> >>",
         "<< /Type /Annot /Subtype /Link /Rect [0 40 10 50] /A << /S /URI /URI (http://x.org/) >> >>"});
    const std::string out = m_dir + "/out.pdf";
    // The copied pages 2 and 3 have the indexes 0 and 1 in the output. Both links to 5 0 R, the
    // third input page, must therefore end in target 1.
    ASSERT_EQ(Pdlin("copy " + Quoted(m_dir + "/in.pdf") + " " + Quoted(out) + " 2 3 --tree --annots").m_nExit, 0);
    EXPECT_EQ(Shell("qpdf --check " + Quoted(out) + " >/dev/null 2>&1").m_nExit, 0);
    EXPECT_EQ(Summary(out), "0 /Link [0.0, 0.0, 10.0, 10.0] None 1\n"
                            "0 /Link [0.0, 20.0, 10.0, 30.0] None 1\n"
                            "0 /Link [0.0, 40.0, 10.0, 50.0] u:http://x.org/ None\n");
    // Without its target page a link stays, without a destination.
    ASSERT_EQ(Pdlin("copy " + Quoted(m_dir + "/in.pdf") + " " + Quoted(out) + " 2 2 --tree --annots").m_nExit, 0);
    EXPECT_EQ(Shell("qpdf --check " + Quoted(out) + " >/dev/null 2>&1").m_nExit, 0);
    EXPECT_EQ(Summary(out), "0 /Link [0.0, 0.0, 10.0, 10.0] None None\n"
                            "0 /Link [0.0, 20.0, 10.0, 30.0] None None\n"
                            "0 /Link [0.0, 40.0, 10.0, 50.0] u:http://x.org/ None\n");
    // An encrypted input is copied only with its password.
    ASSERT_EQ(Shell("qpdf --encrypt u o 256 -- " + Quoted(m_dir + "/in.pdf") + " " + Quoted(m_dir + "/enc.pdf")).m_nExit, 0);
    // Without -p the tool has to stop with exit code 1. The same command with the user password
    // succeeds, and its output passes the check without a password.
    EXPECT_EQ(Pdlin("copy " + Quoted(m_dir + "/enc.pdf") + " " + Quoted(out) + " 1 -1 --tree --annots").m_nExit, 1);
    ASSERT_EQ(Pdlin("copy " + Quoted(m_dir + "/enc.pdf") + " " + Quoted(out) + " 1 -1 --tree --annots -p u").m_nExit, 0);
    EXPECT_EQ(Shell("qpdf --check " + Quoted(out) + " >/dev/null 2>&1").m_nExit, 0);
    const std::string listed = Pdlin("annots " + Quoted(m_dir + "/in.pdf")).m_out;
    // Pages are counted from 1 in this listing, unlike the indexes in Summary, and those without
    // annotations are listed as well. No link has a /Border, so the default values of -1 are
    // printed.
    EXPECT_EQ(listed, "page 1\n"
                      "page 2\n"
                      "  link /Link [0 0 10 10] border -1 -1 -1 style 0 dest page 3\n"
                      "  goto /Link [0 20 10 30] border -1 -1 -1 style 0 GoTo /Fit page 3\n"
                      "  weblink /Link [0 40 10 50] border -1 -1 -1 style 0 URI http://x.org/\n"
                      "page 3\n"
                      "page 4\n");
}

} // namespace
