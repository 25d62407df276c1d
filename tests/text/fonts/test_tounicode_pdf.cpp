// ToUnicode CMaps written by CToUnicode::Write give the mapped text through pdftotext: Identity-H
// CIDs, one-byte codes and an embedded CMap of mixed code lengths; and a font read back from
// such a file maps its codes the same way.
#include <unistd.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "../../pdf/document/document_test_util.h"
#include "../../pdf/objects/tool_test_util.h"
#include "streams/memorystream.h"
#include "text/cmaps/cmapencoding.h"
#include "text/cmaps/embeddedcmap.h"
#include "text/cmaps/tounicode.h"
#include "text/encodings/encoding.h"
#include "text/fonts/font.h"

namespace {

using readertest::MakePdf;

// Returns the bytes that Write produces for the map. A failed Write is recorded as a test failure,
// but the helper still returns what was written.
std::string Program(const PDF::CToUnicode& map, int count = 0) {
    BSE::CObjectPtr<BSE::CMemoryStream> out(new BSE::CMemoryStream());
    EXPECT_TRUE(map.Write(out.Get(), reinterpret_cast<const unsigned short*>(u"Adobe"), nullptr, count, false));
    std::string s(static_cast<size_t>(out->GetLength()), '\0');
    // Writing leaves the stream at its end, so it is rewound before the read.
    out->Reset();
    if (!s.empty())
        out->Read(reinterpret_cast<unsigned char*>(s.data()), s.size());
    return s;
}

// /Length counts the data alone; the line break before endstream is not part of it.
std::string Stream(const std::string& data) {
    return "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// A one-page file showing the content with font /F1 (object 5) and the other objects from 6 on.
std::string PagePdf(const std::string& content, const std::string& font, const std::vector<std::string>& more) {
    std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 200] "
                                       "/Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>",
                                       Stream("BT /F1 24 Tf 20 100 Td " + content + " Tj ET"), font};
    // Objects are numbered by their place in this list, so the first entry of more is object 6.
    // The references inside the font dictionaries depend on that order.
    bodies.insert(bodies.end(), more.begin(), more.end());
    return MakePdf(bodies);
}

std::string TextOf(const std::string& pdf, const char* szName) {
    // The test's name and the process id keep tests running at the same time from sharing a file.
    const std::string path = ::testing::TempDir() + "/tounicode-" + szName + "-" + std::to_string(getpid()) + ".pdf";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (f == nullptr)
        return std::string();
    std::fwrite(pdf.data(), 1, pdf.size(), f);
    // Closing flushes the data, which has to be on disk before the other process opens the file.
    std::fclose(f);
    const tooltest::SRun run = tooltest::Shell("pdftotext -raw " + tooltest::Quoted(path) + " - 2>/dev/null");
    std::remove(path.c_str());
    std::string s = run.m_out;
    // pdftotext ends a page with a form feed, so trailing breaks and blanks are cut to allow exact
    // comparison. Text that really ends in a space cannot be checked this way.
    while (!s.empty() && (s.back() == '\n' || s.back() == '\f' || s.back() == ' '))
        s.pop_back();
    return s;
}

bool HavePdftotext() {
    return tooltest::Shell("pdftotext -v >/dev/null 2>&1").m_nExit == 0;
}

// Object 6 of both composite-font tests. It embeds no font program and its Identity ordering names
// no character collection, so the expected text has to come from the ToUnicode map.
const char* const kDescendant =
    "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Arial /CIDSystemInfo << /Registry (Adobe) /Ordering "
    "(Identity) /Supplement 0 >> /DW 600 >>";

TEST(ToUnicodePdf, IdentityCIDs) {
    if (!HavePdftotext())
        GTEST_SKIP() << "pdftotext is not installed";
    PDF::InstallCMapEncodings();
    // The map is given a bare pointer to the encoding, so the encoding is declared first and
    // outlives it.
    std::unique_ptr<PDF::CEncoding> enc(PDF::CEncoding::Create("Identity-H", true));
    PDF::CToUnicode map(enc.get());
    map.SetUnicode(1, 'H');
    map.SetUnicode(2, 0xE9);
    map.SetUnicode(3, 0x4E2D);
    const unsigned short ffi[] = {'f', 'f', 'i'};
    // One code stands for three characters here. The expected output ends in the single ligature
    // U+FB03 (EF AC 83), not in three letters.
    map.AddMapping(4, 4, ffi, 3);
    map.Compact();
    const std::string pdf = PagePdf(
        "<0001000200030004>",
        "<< /Type /Font /Subtype /Type0 /BaseFont /Arial /Encoding /Identity-H /DescendantFonts [6 0 R] "
        "/ToUnicode 7 0 R >>",
        {kDescendant, Stream(Program(map))});
    EXPECT_EQ(TextOf(pdf, "identity"), "H\xC3\xA9\xE4\xB8\xAD\xEF\xAC\x83");
    // Read back through the font objects.
    doctest::SOpened opened(pdf);
    PDF::InstallFontObjects();
    PDF::CFont* pFont = opened->GetFont(opened->GetFile()->GetObject(5, 0));
    ASSERT_NE(pFont, nullptr);
    const PDF::IToUnicode* pMap = pFont->GetToUnicode();
    ASSERT_NE(pMap, nullptr);
    // Checks both directions: CID 3 to its character, and the character 0xE9 back to CID 2.
    EXPECT_EQ(pMap->GetUnicodeChar(3), 0x4E2Du);
    EXPECT_EQ(pMap->GetCode(0xE9), 2);
}

TEST(ToUnicodePdf, OneByteCodes) {
    if (!HavePdftotext())
        GTEST_SKIP() << "pdftotext is not installed";
    std::unique_ptr<PDF::CEncoding> enc(PDF::CEncoding::Create("WinAnsiEncoding", false));
    PDF::CToUnicode map(enc.get());
    // Only A is remapped, to U+03A9. B has no entry and must still come out through
    // WinAnsiEncoding.
    map.SetUnicode('A', 0x3A9);
    map.Compact();
    const std::string pdf = PagePdf(
        "(AB)", "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding /ToUnicode 6 0 R >>",
        {Stream(Program(map, 256))});
    // The literal is split because a hexadecimal escape takes in every hex digit that follows, and
    // B is one.
    EXPECT_EQ(TextOf(pdf, "onebyte"), "\xCE\xA9" "B");
}

TEST(ToUnicodePdf, MixedCodeLengths) {
    if (!HavePdftotext())
        GTEST_SKIP() << "pdftotext is not installed";
    PDF::InstallCMapEncodings();
    // Each range holds its first code, last code and first CID, so code 0x41 becomes CID 1 + 0x41
    // - 0x20 = 34 and 0x8241 becomes 100 + 0x101 = 357.
    const PDF::SCodeRange one[] = {{0x20, 0x7E, 1}};
    const PDF::SCodeRange two[] = {{0x8140, 0x9FFC, 100}};
    PDF::CEmbeddedCMapEncoding enc(one, 1, two, 1, nullptr, 0, nullptr, 0, "Mixed", 0, "Identity");
    PDF::CToUnicode map(&enc);
    // The map is filled by CID, while a ToUnicode program in a PDF is keyed by character code.
    // Write therefore has to go back through the encoding, from CID 34 to the one-byte code 41.
    map.SetUnicode(1 + 0x41 - 0x20, 'a');
    map.SetUnicode(1 + 0x42 - 0x20, 'b');
    map.SetUnicode(100, 0x4E00);
    map.SetUnicode(100 + 0x8241 - 0x8140, 0x4E01);
    map.Compact();
    // These ranges must match the arrays above: pdftotext splits the string by this CMap, while
    // the ToUnicode program is written from the encoding object.
    const std::string cmap =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> def\n"
        "/CMapName /Mixed def\n/CMapType 1 def\n"
        "2 begincodespacerange\n<00> <80>\n<8140> <9FFC>\nendcodespacerange\n"
        "2 begincidrange\n<20> <7E> 1\n<8140> <9FFC> 100\nendcidrange\n"
        "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    // The string splits into 41, 8140, 8241 and 42. The byte 41 occurs both as a whole code and as
    // the second byte of 8241, so a reader that ignores the code lengths gets a different text.
    const std::string pdf = PagePdf(
        "<418140824142>",
        "<< /Type /Font /Subtype /Type0 /BaseFont /Arial /Encoding 8 0 R /DescendantFonts [6 0 R] "
        "/ToUnicode 7 0 R >>",
        {kDescendant, Stream(Program(map, 0x3000)),
         "<< /Type /CMap /CMapName /Mixed /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 "
         ">> /Length " +
             std::to_string(cmap.size()) + " >>\nstream\n" + cmap + "\nendstream"});
    EXPECT_EQ(TextOf(pdf, "mixed"), "a\xE4\xB8\x80\xE4\xB8\x81" "b");
}

} // namespace
