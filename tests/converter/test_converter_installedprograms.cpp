// An installed CFF program that stands in for a font the input does not embed reads its glyphs
// from its file while the run needs them, and the run gives the file back when it ends: a
// document of a few CJK characters in a font without a program, made in code, converts with a
// substitute whose file is not open after the conversion.
#include <gtest/gtest.h>
#include <limits.h>
#include <unistd.h>

#include <string>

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
        for (const char* ext : {".ttc", ".otf", ".otc"})
            if (path.size() > 4 && path.compare(path.size() - 4, 4, ext) == 0)
                ++n;
    }
    return n;
}

// A page of two CJK characters (U+65E5 U+672C) in a composite font that the file does not embed.
std::string CjkPage() {
    const std::string content = "BT /F1 24 Tf 72 700 Td <65E5672C> Tj ET";
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> "
        "/Contents 4 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /Font /Subtype /Type0 /BaseFont /HeiseiMin-W3 /Encoding /UniJIS-UCS2-H "
        "/DescendantFonts [6 0 R] >>",
        "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /HeiseiMin-W3 /CIDSystemInfo << /Registry (Adobe) "
        "/Ordering (Japan1) /Supplement 2 >> /FontDescriptor 7 0 R /DW 1000 >>",
        "<< /Type /FontDescriptor /FontName /HeiseiMin-W3 /Flags 6 /FontBBox [0 -141 1000 859] /ItalicAngle 0 "
        "/Ascent 859 /Descent -141 /CapHeight 700 /StemV 80 >>",
    };
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t offset : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

TEST(InstalledPrograms, TheRunGivesTheSubstituteFileBackAtItsEnd) {
    const int nBefore = OpenFontFiles();
    CLog log;
    int nResult = -1;
    {
        PDF::CFileConverter converter(log.Handler());
        const std::string pdf = CjkPage();
        TStreamPtr pInput(new BSE::CMemoryStream(pdf.data(), pdf.size()));
        BSE::CObjectPtr<BSE::CMemoryStream> pMemory(new BSE::CMemoryStream());
        TStreamPtr pOutput(pMemory.Get());
        nResult = converter.Convert(pInput, PDF::CTextString(), pOutput);
        EXPECT_EQ(OpenFontFiles(), nBefore) << "the conversion has ended: its substitute's file is closed";
    }
    const std::string text = log.Text();
    if (text.find("Substitute font 'HeiseiMin-W3'") == std::string::npos)
        GTEST_SKIP() << "no installed font stands in for HeiseiMin-W3\n" << text;
    EXPECT_EQ(nResult, 0) << text;
}

} // namespace convinstalled
