// An installed program (CFF or TrueType) that stands in for a font the input does not embed
// reads its glyphs from its file while the run needs them, and the run gives the file back when
// it ends: a document of a few characters in a font without a program, made in code, converts
// with a substitute whose file is not open after the conversion.
#include <gtest/gtest.h>
#include <limits.h>
#include <unistd.h>

#include <iostream>
#include <string>

#include "../fuzz/fuzz_page_util.h"
#include "converter_test_util.h"

namespace convinstalled {

using convtest::CLog;
using TStreamPtr = BSE::CObjectPtr<BSE::IBasicStream<unsigned char>>;

// The open files of this process that are font files of a collection or OpenType font.
int OpenFontFiles() {
    int n = 0;
    for (int fd = 0; fd < 4096; ++fd) {
        char link[PATH_MAX];
        const std::string proc = "/proc/self/fd/" + std::to_string(fd);
        const ssize_t k = ::readlink(proc.c_str(), link, sizeof link - 1);
        if (k <= 4)
            continue;
        const std::string path(link, static_cast<std::size_t>(k));
        for (const char* ext : {".ttc", ".otf", ".otc", ".ttf"})
            if (path.size() > 4 && path.compare(path.size() - 4, 4, ext) == 0)
                ++n;
    }
    return n;
}

// A page that shows the string in the font (object 5, its other objects from 6 on), which the
// file does not embed.
std::string Page(const std::string& shown, const std::vector<std::string>& font) {
    const std::string content = "BT /F1 24 Tf 72 700 Td " + shown + " Tj ET";
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> "
        "/Contents 4 0 R >>",
        fuzzpage::Stream("", content),
    };
    objects.insert(objects.end(), font.begin(), font.end());
    return fuzzpage::WritePdf(objects);
}

TEST(InstalledPrograms, TheRunGivesTheSubstituteFileBackAtItsEnd) {
    // Each case: the font, the log's word of the installed program taken, the document.
    const struct {
        const char* name;
        const char* used;
        std::string pdf;
    } cases[] = {
        // Two CJK characters (U+65E5 U+672C) in a composite font: an OpenType CFF substitute.
        {"HeiseiMin-W3", "Substitute font 'HeiseiMin-W3'",
         Page("<65E5672C>",
              {"<< /Type /Font /Subtype /Type0 /BaseFont /HeiseiMin-W3 /Encoding /UniJIS-UCS2-H "
               "/DescendantFonts [6 0 R] >>",
               "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /HeiseiMin-W3 /CIDSystemInfo << /Registry (Adobe) "
               "/Ordering (Japan1) /Supplement 2 >> /FontDescriptor 7 0 R /DW 1000 >>",
               "<< /Type /FontDescriptor /FontName /HeiseiMin-W3 /Flags 6 /FontBBox [0 -141 1000 859] /ItalicAngle 0 "
               "/Ascent 859 /Descent -141 /CapHeight 700 /StemV 80 >>"})},
        // A few letters in a simple font with widths of its own: a TrueType substitute.
        {"Arial", "Embed font 'Liberation",
         Page("(Hello)", {"<< /Type /Font /Subtype /TrueType /BaseFont /Arial /FirstChar 72 /LastChar 111 /Widths 6 0 R "
                          "/Encoding /WinAnsiEncoding /FontDescriptor 7 0 R >>",
                          "[722 278 500 667 556 833 722 778 667 778 722 667 611 722 667 944 667 667 611 278 278 278 469 "
                          "556 333 556 556 500 556 556 278 556 556 222 222 500 222 833 556 556]",
                          "<< /Type /FontDescriptor /FontName /Arial /Flags 32 /FontBBox [-665 -325 2000 1040] "
                          "/ItalicAngle 0 /Ascent 905 /Descent -212 /CapHeight 716 /StemV 80 >>"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int nBefore = OpenFontFiles();
        CLog log;
        int nResult = -1;
        {
            PDF::CFileConverter converter(log.Handler());
            TStreamPtr pInput(new BSE::CMemoryStream(c.pdf.data(), c.pdf.size()));
            BSE::CObjectPtr<BSE::CMemoryStream> pMemory(new BSE::CMemoryStream());
            TStreamPtr pOutput(pMemory.Get());
            nResult = converter.Convert(pInput, PDF::CTextString(), pOutput);
            EXPECT_EQ(OpenFontFiles(), nBefore) << "the conversion has ended: its substitute's file is closed";
        }
        const std::string text = log.Text();
        if (text.find(c.used) == std::string::npos) {
            std::cout << "no installed font stands in for " << c.name << "\n" << text;
            continue;
        }
        EXPECT_EQ(nResult, 0) << text;
    }
}

} // namespace convinstalled
