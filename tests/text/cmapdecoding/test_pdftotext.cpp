// Small PDFs written by the test decode through our decoders, over font doubles filled from
// the written font dictionaries, to the text of "pdftotext -raw": Type 0 fonts with
// Identity-H and a ToUnicode (codes FF00 to FFFF included), Identity-H with Adobe-Japan1,
// predefined CJK CMaps, and simple fonts with their encodings and Differences. The width
// decoder reads every shown code of them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/string.h"
#include "base/text.h"
#include "pdf/objects/pdffile.h"
#include "pdffonts.h"
#include "streams/filestream.h"
#include "text/cmapdecoding/unicodedecoder.h"
#include "text/cmapdecoding/widthdecoder.h"

namespace {

using namespace cmapdecodingtest;

// The test writes a one-page PDF for each case, lets pdftotext extract its text, then opens the
// same file and decodes the same bytes with CUnicodeDecoder, expecting equal UTF-8. Object numbers
// tie the helpers together: MakePdf puts the font at object 5 and the extra objects from 6 on, and
// the font dictionaries refer to those numbers literally. CWidthDecoder then has to read the same
// bytes without throwing. Where pdftotext cannot be run, the whole test is skipped.
bool HasPdfToText() {
    return std::system("pdftotext -v >/dev/null 2>&1") == 0;
}

// Returns what the command wrote to standard output. If the pipe cannot be opened the result is
// empty, and the exit status is not passed on, so a command that fails silently also looks like
// empty output.
std::string RunCommand(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0)
            out.append(buffer, n);
        ::pclose(p);
    }
    return out;
}

std::string Trim(std::string s) {
    const char* space = " \t\r\n\f";
    // For a string of nothing but blanks the search gives npos, and erasing that many characters
    // empties it; the second search then finds nothing either, which the test for npos below
    // covers. The form feed belongs to the set because pdftotext ends a page with one.
    s.erase(0, s.find_first_not_of(space));
    const std::size_t end = s.find_last_not_of(space);
    s.erase(end == std::string::npos ? 0 : end + 1);
    return s;
}

// A one-page PDF whose page shows the bytes with font object 5 (the extra objects follow
// from 6 on).
std::string MakePdf(const std::string& font, const std::vector<std::string>& extra,
                    const std::string& shown) {
    std::string hex;
    char b[4];
    // The bytes are read as unsigned char so that 0x80 prints as "80" and is not sign-extended to
    // a longer number.
    for (unsigned char c : shown) {
        std::snprintf(b, sizeof b, "%02X", c);
        hex += b;
    }
    // Writing the codes as a hex string avoids any escaping of parentheses, backslashes or zero
    // bytes among them.
    const std::string content = "BT /F1 24 Tf 72 700 Td <" + hex + "> Tj ET";
    // An object's number is its index plus one. The references 2 0 R to 5 0 R in these strings
    // depend on this order, so an object put in before the font would break them.
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> "
        "/Contents 4 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream", font};
    objects.insert(objects.end(), extra.begin(), extra.end());
    std::string pdf = "%PDF-1.7\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // The offset is taken before the object is appended, so it points at the first digit of "N
        // 0 obj", as the cross-reference table needs.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    // The count is one higher than the number of objects because entry 0, the head of the free
    // list, comes first.
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t o : offsets) {
        char line[32];
        // A cross-reference entry must be exactly 20 bytes long, hence the blank before the line
        // feed: 10 digits, a blank, 5 digits, a blank, "n", a blank and the line feed.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

// The text in entries goes straight after the length, so it has to begin with a blank. The length
// counts the data alone, without the line feed before "endstream".
std::string StreamObject(const std::string& data, const std::string& entries = "") {
    return "<< /Length " + std::to_string(data.size()) + entries + " >>\nstream\n" + data + "\nendstream";
}

} // namespace

namespace {

std::string ToUtf8(const BSE::CBasicString<unsigned short>& text) {
    return BSE::Utf16ToUtf8Text(text.GetData(), text.GetLength());
}

// The CID-keyed fonts refer to the descriptor as 6 0 R, so the cases that pass it list it as their
// first extra object.
const char kDescriptor[] =
    "<< /Type /FontDescriptor /FontName /Test /Flags 32 /FontBBox [0 -200 1000 800] /ItalicAngle 0 "
    "/Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 >>";

// The encoding may be a name such as /Identity-H or a reference such as 6 0 R, and toUnicode is
// pasted in as a complete entry or left empty. The /W array gives CID 1 the width 500, CID 2 the
// width 600 and CIDs 10 to 20 the width 300; other CIDs have the default of 1000.
std::string CidFont(const std::string& encoding, const std::string& ordering, const std::string& toUnicode) {
    return "<< /Type /Font /Subtype /Type0 /BaseFont /Test /Encoding " + encoding +
           " /DescendantFonts [<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Test /CIDSystemInfo << "
           "/Registry "
           "(Adobe) /Ordering (" +
           ordering + ") /Supplement 6 >> /DW 1000 /W [1 [500 600] 10 20 300] /FontDescriptor 6 0 R >>]" +
           toUnicode + " >>";
}

std::string SimpleFont(const std::string& encoding) {
    std::string widths;
    // One width for each code from /FirstChar 32 to /LastChar 255: 255 - 32 + 1 = 224.
    for (int i = 0; i < 224; ++i)
        widths += " 556";
    return "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 /LastChar 255 /Widths [" +
           widths + "]" + encoding + " >>";
}

// The name only labels failures. The strings in m_extra become objects 6, 7 and so on, and m_shown
// holds the raw code bytes, not their hex form.
struct SCase {
    const char* m_szName;
    std::string m_font;
    std::vector<std::string> m_extra;
    std::string m_shown;
};

TEST(CmapPdfToText, OurDecodersGiveTheTextOfPdftotext) {
    if (!HasPdfToText())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    // The ranges give H, I, J for 0001 to 0003 and X, Y, Z for FF00 to FF02, while FFFF gives a
    // surrogate pair. The first case therefore reads H I X Y J, the pair, then Z.
    const std::string toUnicode =
        Program("2 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                "2 beginbfrange <0001> <0003> <0048> <FF00> <FF02> <0058> endbfrange\n"
                "1 beginbfchar <FFFF> <D83DDE00> endbfchar");
    // With Identity-H the codes are the CIDs themselves, so 0022 is CID 34. In the case with an
    // embedded CMap only 0100 is mapped by the CMap itself; 0041 and 65E5 are left to the CMap
    // named in its /UseCMap.
    const std::vector<SCase> cases = {
        {"Identity-H with ToUnicode",
         CidFont("/Identity-H", "Identity", " /ToUnicode 7 0 R"),
         {kDescriptor, StreamObject(toUnicode)},
         Hex("0001 0002 FF00 FF01 0003 FFFF FF02")},
        {"Identity-H with Adobe-Japan1",
         CidFont("/Identity-H", "Japan1", ""),
         {kDescriptor},
         Hex("0022 034B 0025 0011")},
        {"UniJIS-UCS2-H", CidFont("/UniJIS-UCS2-H", "Japan1", ""), {kDescriptor}, Hex("0041 3042 65E5 0031")},
        {"90ms-RKSJ-H", CidFont("/90ms-RKSJ-H", "Japan1", ""), {kDescriptor}, Hex("41 82A0 93FA 31")},
        // (Its one-byte codes reach the half-width Latin CIDs, which poppler's tables give full-width
        // values and ours the ASCII ones.)
        {"GBK-EUC-H", CidFont("/GBK-EUC-H", "GB1", ""), {kDescriptor}, Hex("B0A1 C4E3 D6D0")},
        {"UniGB-UCS2-H", CidFont("/UniGB-UCS2-H", "GB1", ""), {kDescriptor}, Hex("0041 4F60 597D")},
        {"embedded CMap over a predefined one",
         CidFont("6 0 R", "Japan1", ""),
         {StreamObject(Program("1 begincodespacerange <0000> <FFFF> endcodespacerange "
                               "1 begincidchar <0100> 843 endcidchar"),
                       " /Type /CMap /CMapName /Test /CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) "
                       "/Supplement 6 >> /UseCMap /UniJIS-UCS2-H")},
         Hex("0041 0100 65E5")},
        {"Helvetica, standard encoding", SimpleFont(""), {}, "It's `quoted'"},
        {"WinAnsiEncoding", SimpleFont(" /Encoding /WinAnsiEncoding"), {}, "\x80 \xE9\x93\x94\x95 \xDF"},
        {"MacRomanEncoding", SimpleFont(" /Encoding /MacRomanEncoding"), {}, "\x8E\xD2\xD3\xA5\xDB"},
        {"Differences over WinAnsi",
         SimpleFont(
             " /Encoding << /Type /Encoding /BaseEncoding /WinAnsiEncoding /Differences [65 /Alpha /Beta 97 "
             "/germandbls] >>"),
         {},
         "ABCabc\xE9"},
        {"Differences over the standard encoding",
         SimpleFont(" /Encoding << /Type /Encoding /Differences [39 /quotesingle 128 /Euro /emdash] >>"),
         {},
         "'\x80\x81`"},
    };
    // This must be a writable array, since mkdtemp replaces the six X characters in place.
    char dir[] = "/tmp/cmapdecoding-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    for (const SCase& c : cases) {
        const std::string path = std::string(dir) + "/case.pdf";
        {
            // The inner block closes the stream, so the file is complete on disk before pdftotext
            // and our own reader open it. Binary mode keeps the bytes in step with the offsets in
            // the cross-reference table.
            std::ofstream out(path, std::ios::binary);
            out << MakePdf(c.m_font, c.m_extra, c.m_shown);
        }
        const std::string expected = Trim(RunCommand("pdftotext -raw -q '" + path + "' - 2>/dev/null"));
        PDF::CFileImpl file;
        BSE::CObjectPtr<BSE::CFileStream> input(new BSE::CFileStream(path.c_str(), BSE::CFileStream::eRead));
        ASSERT_TRUE(input->IsValid() && file.Open(input)) << c.m_szName;
        PDF::CObjectPtr dict = file.GetObject(5, 0);
        ASSERT_TRUE(dict) << c.m_szName;
        CObjectPtr<DOC::IFont> font = FontOf(dict);
        ASSERT_TRUE(font) << c.m_szName;
        CRecordingContext context;
        DOC::CUnicodeDecoder unicode;
        unicode.Load(font.Get(), DOC::CUnicodeDecoder::kLenient, &context);
        DOC::CUnicodeDecoder::CText text;
        const auto* bytes = reinterpret_cast<const unsigned char*>(c.m_shown.data());
        unicode.DecodeString(bytes, c.m_shown.size(), text);
        // Only the text from pdftotext is trimmed, so a case whose text begins or ends with a
        // blank would not compare equal.
        EXPECT_EQ(ToUtf8(text), expected) << c.m_szName;
        EXPECT_TRUE(context.m_reported.empty()) << c.m_szName;
        // Every shown code has a width.
        DOC::CWidthDecoder widths;
        widths.Load(font.Get(), &context);
        std::vector<double> w;
        // Only the absence of an exception is checked here; the widths themselves are not
        // compared.
        EXPECT_NO_THROW(widths.DecodeString(bytes, c.m_shown.size(), w)) << c.m_szName;
        file.Close();
        ::unlink(path.c_str());
    }
    ::rmdir(dir);
}

} // namespace
