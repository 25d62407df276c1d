// Choosing a codec: by the contents of a stream (the name says nothing) and by a file name.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>

#include "codec_test_util.h"
#include "images/codecs/codecbmp.h"
#include "images/codecs/codecjpx.h"

namespace {

using codectest::Bytes;

// Makes real image files with command-line tools and checks which codec the two factory functions
// pick, by stream contents or by file name. The fixture owns one scratch folder shared by its
// tests; Make runs a shell command there and returns the bytes of the image, which Chosen hands to
// the stream factory. ByName does the same for the name factory and needs no files, so those tests
// stand outside the fixture. Both helpers turn a null codec into "none", so refusals can sit in
// the same tables as matches.
class Selection : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // A writable array, because mkdtemp overwrites the six X characters in place with the name
        // it made.
        char szTemplate[] = "/tmp/codecselXXXXXX";
        const char* szDir = mkdtemp(szTemplate);
        ASSERT_NE(szDir, nullptr);
        s_dir = szDir;
    }
    static void TearDownTestSuite() {
        const std::string command = "rm -rf '" + s_dir + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }

    // Runs the command in the scratch folder; the image it makes is read from x.dat.
    static Bytes Make(const std::string& command) {
        const std::string path = s_dir + "/x.dat";
        // Drops the image of the previous call, so a command that writes nothing cannot pass off
        // old bytes as its own.
        std::remove(path.c_str());
        // The parentheses make the redirection cover a whole && chain; without them it would apply
        // to the last command alone.
        const std::string line = "cd '" + s_dir + "' && (" + command + ") >/dev/null 2>&1";
        if (std::system(line.c_str()) != 0)
            return Bytes();
        // If the command succeeded but left no x.dat, the stream fails to open and the result is
        // empty, the same answer as for a failed command.
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    static std::string s_dir;
};

std::string Selection::s_dir;

std::string Chosen(const Bytes& bytes) {
    std::unique_ptr<PDF::CCodec> p(PDF::CreateCodecForStream(nullptr, codectest::Input(bytes).Get()));
    return p ? p->GetFormatName() : "none";
}

// Every image is named x.dat, so only its contents can decide.
TEST_F(Selection, ByContents) {
    struct SCase {
        const char* m_szCommand;
        const char* m_szFormat;
    };
    // opj_compress picks the JP2 container or the bare codestream from the output extension, so
    // its result is renamed to x.dat afterwards. Its default number of resolutions is too high for
    // an 8x6 image, hence -n 2.
    const SCase cases[] = {
        {"convert -size 8x6 xc:red png:x.dat", "PNG"},
        {"convert -size 8x6 xc:red gif:x.dat", "GIF"},
        {"convert -size 8x6 xc:red -compress none tiff:x.dat", "TIFF"},
        {"convert -size 8x6 xc:red bmp:x.dat", "BMP"},
        {"convert -size 8x6 xc:red jpeg:x.dat", "JPEG"},
        {"convert -size 8x6 xc:white -monochrome pbm:x.dat", "PBM"},
        {"convert -size 8x6 xc:red ppm:x.pnm && opj_compress -n 2 -i x.pnm -o x.jp2 && mv x.jp2 x.dat", "JPEG2000"},
        {"convert -size 8x6 xc:red ppm:x.pnm && opj_compress -n 2 -i x.pnm -o x.j2k && mv x.j2k x.dat", "JPEG2000"},
    };
    for (const SCase& c : cases) {
        const Bytes bytes = Make(c.m_szCommand);
        // Stops here when a tool failed; otherwise the empty bytes would be reported as a wrong
        // choice, "none".
        ASSERT_FALSE(bytes.empty()) << c.m_szCommand;
        EXPECT_EQ(Chosen(bytes), c.m_szFormat) << c.m_szCommand;
    }
}

TEST_F(Selection, JPEG2000FormFromTheData) {
    const Bytes jp2 = Make("convert -size 8x6 xc:red ppm:x.pnm && opj_compress -n 2 -i x.pnm -o x.jp2 && mv x.jp2 x.dat");
    const Bytes j2k = Make("convert -size 8x6 xc:red ppm:x.pnm && opj_compress -n 2 -i x.pnm -o x.j2k && mv x.j2k x.dat");
    std::unique_ptr<PDF::CCodec> p(PDF::CreateCodecForStream(nullptr, codectest::Input(jp2).Get()));
    std::unique_ptr<PDF::CCodec> q(PDF::CreateCodecForStream(nullptr, codectest::Input(j2k).Get()));
    ASSERT_TRUE(p && q);
    // Both forms share the format name, so the flag is what tells them apart. No Open is called:
    // the form must already be set when the factory returns. The check asks that the two differ,
    // not which is which.
    EXPECT_NE(static_cast<PDF::CCodecJPEG2000*>(p.get())->GetJPXForm(),
              static_cast<PDF::CCodecJPEG2000*>(q.get())->GetJPXForm());
}

TEST(SelectionByContents, NothingFits) {
    EXPECT_EQ(Chosen(Bytes()), "none");
    EXPECT_EQ(Chosen(Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n'}), "none");
    EXPECT_EQ(PDF::CreateCodecForStream(nullptr, nullptr), nullptr);
}

std::string ByName(const char* szName) {
    std::unique_ptr<PDF::CCodec> p(PDF::CreateCodecForFileName(nullptr, szName));
    return p ? p->GetFormatName() : "none";
}

TEST(SelectionByName, Table) {
    struct SCase {
        const char* m_szName;
        const char* m_szFormat;
    };
    // The rows pin down three rules: case is ignored (Photo.JPG), a match may stand anywhere, and
    // the order of the search decides between several matches, so archive.bmp.png is BMP although
    // it ends in .png.
    const SCase cases[] = {
        {"Photo.JPG", "JPEG"},       {"scan.tiff", "TIFF"},      {"image.jpeg", "JPEG"},
        {"archive.bmp.png", "BMP"},  {"notes.txt", "none"},      {"README", "none"},
        {"a.DIB", "DIB"},            {"x.jb2", "JBIG2"},         {"x.jpx", "JPEG2000"},
        {"x.jp2", "JPEG2000"},       {"x.gif", "GIF"},           {"x.JIF", "GIF"},
        {"x.png", "PNG"},            {"x.eps", "EPS"},           {"x.pgm", "PBM"},
        {"x.PNM", "PBM"},            {"x.ppm", "PBM"},           {"x.pbm", "PBM"},
        {"dir.png/file.tif", "TIFF"}, // anywhere in the name: ".tif" is looked for before ".png"
    };
    for (const SCase& c : cases)
        EXPECT_EQ(ByName(c.m_szName), c.m_szFormat) << c.m_szName;
    EXPECT_EQ(PDF::CreateCodecForFileName(nullptr, nullptr), nullptr);
}

// The JPEG 2000 codec is told its form by the extension; the BMP codec its header form.
TEST(SelectionByName, Forms) {
    std::unique_ptr<PDF::CCodec> jpx(PDF::CreateCodecForFileName(nullptr, "a.jpx"));
    std::unique_ptr<PDF::CCodec> jp2(PDF::CreateCodecForFileName(nullptr, "a.jp2"));
    ASSERT_TRUE(jpx && jp2);
    EXPECT_TRUE(static_cast<PDF::CCodecJPEG2000*>(jpx.get())->GetJPXForm());
    EXPECT_FALSE(static_cast<PDF::CCodecJPEG2000*>(jp2.get())->GetJPXForm());
}

// Far longer than any fixed name buffer: looked through whole, never overflowing.
TEST(SelectionByName, LongNames) {
    // Parentheses, not braces: braces would build a string of two characters instead of 5000
    // letters.
    std::string name(5000, 'A');
    EXPECT_EQ(ByName(name.c_str()), "none");
    // Extensions at the far end and, next, at the very start show that neither end of the name is
    // cut off.
    EXPECT_EQ(ByName((name + ".PNG").c_str()), "PNG");
    EXPECT_EQ(ByName((".bmp" + name).c_str()), "BMP");
}

} // namespace
