// "pdlin merge": the pages of every input in order with their named destinations, plain and
// encrypted with each revision; form fields are joined (see test_forms.cpp).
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

// Three pages and n named destinations d0000.. on page i % 3.
std::string DestsDocument(int n) {
    // Names come out in ascending order, which a name tree's /Names array requires. The four
    // padded digits make text order equal number order.
    std::string names;
    for (int i = 0; i < n; ++i) {
        char entry[64];
        std::snprintf(entry, sizeof entry, "(d%04d) [%d 0 R /Fit] ", i, 3 + i % 3);
        names += entry;
    }
    // The strings are objects 1, 2, 3 and so on in the order given, so the references between them
    // depend on that order. Pages are objects 3 to 5, hence the 3 + i % 3 above: d0040 gets 3 + 40
    // % 3 = 4, the second page.
    return pdtest::MakePdf(
        {"<< /Type /Catalog /Pages 2 0 R /Names << /Dests 6 0 R >> >>",
         "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 200 200] >>",
         "<< /Type /Page /Parent 2 0 R /Contents 7 0 R /Resources << /Font << /F 8 0 R >> >> >>",
         "<< /Type /Page /Parent 2 0 R >>", "<< /Type /Page /Parent 2 0 R >>", "<< /Names [" + names + "] >>",
         "<< /Length 31 >>\nstream\nBT /F 12 Tf 10 10 Td (Hello) Tj ET\nendstream",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
}

class MergeTool : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip returns from here with m_dir still empty, and TearDown runs all the same, which
        // is why it tests for an empty path before it deletes.
        if (!qpdftest::HasQpdf() || Shell("pdfinfo -v >/dev/null 2>&1").m_nExit != 0)
            GTEST_SKIP() << "qpdf or pdfinfo missing";
        // mkdtemp writes the final name into its argument, so this must be a writable array and
        // not a literal.
        char pattern[] = "/tmp/pdlin-merge-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        // The unnamed stream closes at the end of the statement, so the data is on disk before a
        // tool reads it. The sizes differ by one on purpose: d0000 to d0039 are in both inputs,
        // d0040 in a.pdf alone.
        std::ofstream(m_dir + "/a.pdf", std::ios::binary) << DestsDocument(41);
        std::ofstream(m_dir + "/b.pdf", std::ios::binary) << DestsDocument(40);
    }
    void TearDown() override {
        if (!m_dir.empty())
            std::filesystem::remove_all(m_dir);
    }
    // The output path comes first, then the inputs in page order. The extra text stays unquoted so
    // that the shell splits it into separate arguments.
    tooltest::SRun Merge(const std::string& extra) {
        return Shell(Quoted(tooltest::ToolPath("pdlin")) + " merge " + Quoted(m_dir + "/m.pdf") + " " +
                     Quoted(m_dir + "/a.pdf") + " " + Quoted(m_dir + "/b.pdf") + " " + extra + " 2>&1");
    }
    std::string m_dir;
};

TEST_F(MergeTool, PagesAndNamedDestinationsOfEveryInput) {
    const std::vector<std::string> encryptions = {"", "--encrypt 2 u o", "--encrypt 3 u o", "--encrypt 4 u o",
                                                  "--encrypt 6 u o"};
    for (const std::string& encrypt : encryptions) {
        SCOPED_TRACE(encrypt);
        // Each round overwrites m.pdf. A failed merge ends the test here, since the checks below
        // would otherwise read the previous round's file.
        ASSERT_EQ(Merge(encrypt).m_nExit, 0);
        const std::string m = Quoted(m_dir + "/m.pdf");
        const std::string password = encrypt.empty() ? "" : " --password=u";
        EXPECT_EQ(Shell("qpdf" + password + " --check " + m + " >/dev/null 2>&1").m_nExit, 0);
        EXPECT_EQ(Shell("qpdf" + password + " --show-npages " + m).m_out, "6\n");
        // The revision digit follows the ten characters of "--encrypt ", so substr(10, 1) of
        // "--encrypt 6 u o" is "6". This call opens the file with the owner password, the others
        // with the user password, so both get tested.
        if (!encrypt.empty())
            EXPECT_NE(
                Shell("qpdf --password=o --show-encryption " + m).m_out.find("R = " + encrypt.substr(10, 1)),
                std::string::npos);
        const std::string dests =
            Shell("pdfinfo" + std::string(encrypt.empty() ? "" : " -upw u") + " -dests " + m).m_out;
        // The first input's names win; each points at its page of the first input.
        EXPECT_NE(dests.find("   2 [ XYZ null null null      ] \"d0001\""), std::string::npos) << dests;
        // pdfinfo counts pages from 1: 40 % 3 = 1 is page 2.
        EXPECT_NE(dests.find("   2 [ XYZ null null null      ] \"d0040\""), std::string::npos) << dests;
        // Had the second input's d0001 won, it would point at its own second page, which is page 3
        // + 2 = 5 of the output.
        EXPECT_EQ(dests.find("   5 [ XYZ null null null      ] \"d0001\""), std::string::npos) << dests;
        // Page 4 is the first page of the second input, so its text shows that contents and font
        // came along and, in encrypted rounds, can be decrypted.
        if (Shell("pdftotext -v >/dev/null 2>&1").m_nExit == 0)
            EXPECT_EQ(Shell("pdftotext -q" + std::string(encrypt.empty() ? "" : " -upw u") + " -f 4 -l 4 " +
                            m + " -")
                          .m_out.substr(0, 5),
                      "Hello");
    }
}

TEST_F(MergeTool, FormWithoutFieldsAndBadArguments) {
    std::ofstream(m_dir + "/f.pdf", std::ios::binary) << pdtest::MakePdf(
        {"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [] >> >>",
         "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1 1] >>"});
    // The command is spelled out because Merge has its two inputs fixed.
    const tooltest::SRun form = Shell(Quoted(tooltest::ToolPath("pdlin")) + " merge " +
                                      Quoted(m_dir + "/m.pdf") + " " + Quoted(m_dir + "/f.pdf") + " 2>&1");
    // A form without fields gives no /AcroForm.
    EXPECT_EQ(form.m_nExit, 0) << form.m_out;
    EXPECT_EQ(Shell("qpdf --check " + Quoted(m_dir + "/m.pdf") + " >/dev/null 2>&1").m_nExit, 0);
    EXPECT_EQ(Shell("qpdf --json=2 --json-key=qpdf " + Quoted(m_dir + "/m.pdf")).m_out.find("AcroForm"),
              std::string::npos);
    // Revision 5 is refused with exit code 2, while 2, 3, 4 and 6 are accepted in the test above.
    EXPECT_EQ(Merge("--encrypt 5 u o").m_nExit, 2);
}

} // namespace
