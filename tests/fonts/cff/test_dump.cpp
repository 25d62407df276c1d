// The text dump: its content, and a file name taken from the font that can never leave
// the current folder, replace a file or follow a link.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "cff_test_util.h"
#include "fonts/cff/dump.h"

namespace {

using cfftest::Bytes;

// Encodes a small integer as a one-byte charstring operand. This form holds -107 to 107 only, as
// the bytes 32 to 246: N(50) is 189.
unsigned char N(int v) {
    return static_cast<unsigned char>(v + 139);
}

// A file that cannot be opened gives an empty string, so the searches in the text then fail and
// print it.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs the test body in a fresh current folder.
class CFFDumpTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so the pattern must be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/cff-dump-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_folder = pattern;
        char here[4096];
        // The old folder is noted before the change, since TearDown needs it to get back.
        ASSERT_NE(getcwd(here, sizeof here), nullptr);
        m_previous = here;
        ASSERT_EQ(chdir(m_folder.c_str()), 0);
    }
    void TearDown() override {
        // Leaves the folder before removing it, so that later tests do not run in a folder that is
        // gone.
        EXPECT_EQ(chdir(m_previous.c_str()), 0);
        std::string command = "rm -rf '" + m_folder + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }
    std::string m_folder, m_previous;
};

// Separators, control characters and other special characters each become one space. Of the dots
// only a leading one does: in "../../etc/passwd" the first dot turns into a space, while the
// second dot and the later pair stay.
TEST(CFFDump, FileNamesFromFontNames) {
    const struct {
        const char* name;
        const char* file;
    } cases[] = {
        {"Helvetica", "Helvetica.txt"},   {"../../etc/passwd", " . .. etc passwd.txt"},
        {".hidden", " hidden.txt"},       {"a\"b#c'd(e)f*g,h/i:j;k\\l^m", "a b c d e f g h i j k l m.txt"},
        {"tab\there\n", "tab here .txt"}, {"", ".txt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CFF::DumpFileName(c.name, std::strlen(c.name)), c.file);
    // The length is passed on its own, so a zero byte inside the name becomes a space and does not
    // end it.
    EXPECT_EQ(CFF::DumpFileName("a\0b", 3), "a b.txt");
    const std::string longName(1000, 'x'); // no fixed buffer
    EXPECT_EQ(CFF::DumpFileName(longName.c_str(), longName.size()), longName + ".txt");
}

TEST_F(CFFDumpTest, DumpListsValuesAndAbsoluteCoordinates) {
    // In glyph 1 rmoveto finds three operands and needs two, so the first is the width: 50 plus
    // the nominal 500 set below gives 550. The pen goes to (10, 20), and the line (5, 0) to (15,
    // 20), listed as hlineto. The curve 0 5 5 5 0 starts vertically, has its control points at
    // (15, 20) and (20, 25), and ends at (25, 25).
    auto cff = cfftest::MakeFontSet(
        {{14}, {N(50), N(10), N(20), 21, N(5), N(0), 5, N(0), N(5), N(5), N(5), N(0), 30, 14}});
    cff->fonts[0]->nominalWidthX = 500;
    ASSERT_TRUE(cff->fonts[0]->DumpToFile("out.txt"));
    // Numbers are listed with three decimals, so the default BlueScale of 0.039625 is expected as
    // 0.040.
    const std::string text = ReadFile("out.txt");
    for (const char* line :
         {"\nTop Dictionary:\n", "BlueScale              0.040\n", "\nCharSet:\nCount:        2\n",
          " -   1: space\n", "Encoding:\n - 20: space\n", "\nGlyph   1:\n", "width      550.000\n",
          "rmoveto     10.000   20.000\n", "hlineto     15.000\n",
          "vhcurveto   15.000   20.000   20.000   25.000   25.000   25.000\n", "closepath\nendchar\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

TEST_F(CFFDumpTest, DefaultNameIsANewFileHere) {
    auto cff = cfftest::MakeFontSet({{14}});
    cff->names[0].Assign("../Evil/Name", 12);
    ASSERT_TRUE(cff->fonts[0]->DumpToFile(nullptr));
    struct stat st {};
    EXPECT_EQ(stat(" . Evil Name.txt", &st), 0);
    EXPECT_FALSE(cff->fonts[0]->DumpToFile("")); // it exists now: never replaced
    // A link in its place is not followed.
    cff->names[0].Assign("Linked", 6);
    // The link points to a file that does not exist. Opening it for writing the usual way would
    // create that file, which is why the absence of "target" is tested after the refused dump.
    ASSERT_EQ(symlink((m_folder + "/target").c_str(), "Linked.txt"), 0);
    EXPECT_FALSE(cff->fonts[0]->DumpToFile(nullptr));
    EXPECT_NE(stat("target", &st), 0);
    EXPECT_FALSE(cff->fonts[0]->DumpToFile("no/such/folder/out.txt"));
}

} // namespace
