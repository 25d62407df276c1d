// Every check the analysis makes on fonts, met by the copy: each row is a file made here whose
// font (in a page, a form, an annotation's appearance or one the conversion generates) breaks one
// check. The conversion repairs the font or leaves it out with its event: the output passes its
// own analysis (never exit 6), and a repair that changes the text is reported.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "../../pdf/objects/reader_test_util.h"
#include "../../fonts/truetype/ttf_test_util.h"
#include "../../pdf/objects/tool_test_util.h"
#include "conversion_run.h"

namespace fontconformance {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string Stream(const std::string& data, const std::string& extra = "") {
    return "<< /Length " + std::to_string(data.size()) + extra + " >>\nstream\n" + data + "\nendstream";
}

// The page's /F1 is ZapfDingbats (not embedded), shown with code 34. The page paints a form with
// resources of its own that name no font; that form paints a second form that has neither
// /Subtype nor /Resources and shows "3" with /F1: a form by its BBox, it takes /F1 from the
// content painting it, so the page's ZapfDingbats shows code 51 too.
std::string FormWithoutSubtypeTakesThePageFont() {
    return readertest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R >> /XObject << /Fm1 6 0 R >> >> >>",
        Stream("BT /F1 12 Tf 10 10 Td (\") Tj ET q 1 0 0 1 100 100 cm /Fm1 Do Q"),
        "<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>",
        Stream("/Fm0 Do", " /Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << /XObject << /Fm0 7 0 R >> >>"),
        Stream("BT /F1 24 Tf 0 0 Td (3) Tj ET", " /BBox [0 0 100 100]"),
    });
}

// A page tree root without /Kids, which is the document's one page: it has a check box whose
// appearance the conversion generates with ZapfDingbats (the /MK caption "4").
std::string CheckBoxOnRootWithoutKids() {
    return readertest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [3 0 R] >> >>",
        "<< /Type /Pages /Count 1 /MediaBox [0 0 300 300] /Contents 4 0 R /Annots [3 0 R] /Resources << >> >>",
        "<< /Type /Annot /Subtype /Widget /FT /Btn /T (cb) /V /On /AS /On /Rect [50 50 70 70] /F 4 "
        "/MK << /CA (4) /BC [0 0 0] >> >>",
        Stream("0 0 1 rg 10 10 50 50 re f"),
    });
}

// A check box whose normal appearance of its state is a dictionary without a stream (a damaged
// form) and whose down appearance of that state is a form: a button shows its normal appearance,
// so the conversion generates the state's appearance with ZapfDingbats.
std::string CheckBoxWithDownAppearanceOnly() {
    return readertest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [4 0 R] /Resources << >> >>",
        "<< /Type /Annot /Subtype /Widget /FT /Btn /T (cb) /V /On /AS /On /Rect [50 50 70 70] /F 4 "
        "/MK << /CA (4) /BC [0 0 0] >> /AP << /N << /On 5 0 R >> /D << /On 6 0 R >> >> >>",
        "<< /Type /XObject /Subtype /Form /BBox [0 0 20 20] >>",
        Stream("0 0 1 rg 2 2 16 16 re f", " /Type /XObject /Subtype /Form /BBox [0 0 20 20]"),
    });
}

// A field's widget whose appearance has no resources and shows text with /Helv, which the form's
// default resources (DR, when given) lack, listed before a text field without a default
// appearance: the analysis read the first appearance with the name unknown, then made the second
// one's, giving the form the default appearance "/Helv 0 Tf 0 g" and its default resources the
// document's Helvetica. The copy read the first appearance with that Helvetica, prepared for no
// text of it, and wrote it not embedded (ended 6: "The font Helvetica must be embedded."). The
// input's default fonts are the first appearance's: its text goes, reported. (A damaged byte of a
// combo box's Opt string, which cut its dictionary before its DA and AP, did so in a real file.)
std::string WidgetAppearanceWithoutResourcesBeforeADefaultAppearanceMade(const char* szField,
                                                                         const char* szForm) {
    return readertest::MakePdf({
        std::string("<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 6 0 R] ") + szForm + " >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [4 0 R 6 0 R] /Resources << >> >>",
        std::string("<< /Type /Annot /Subtype /Widget ") + szField +
            " /T (a) /Rect [50 200 200 220] /F 4 /P 3 0 R /DA (0 g /Helv 11 Tf) /AP << /N 5 0 R >> >>",
        Stream("/Tx BMC BT /Helv 11 Tf 2 5 Td (Frankfurt) Tj ET EMC",
               " /Type /XObject /Subtype /Form /BBox [0 0 150 20]"),
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (b) /V (Hallo) /Rect [50 100 200 120] /F 4 /P 3 0 R >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>",
        "<< /TiRo 7 0 R >>",
    });
}

// The form's default resources name the text field's widget as the font /Helv (its Type swapped
// to /Font, a damaged byte): no font viewers draw with, it is left out of the resources, and the
// widget stays the field's.
std::string WidgetNamedAsFormFont() {
    return readertest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] /DA (/Helv 12 Tf 0 g) "
        "/DR << /Font << /Helv 4 0 R /F1 5 0 R >> >> >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [4 0 R] /Resources << >> >>",
        "<< /Type /Font /Subtype /Widget /FT /Tx /T (t) /V (abc) /Rect [50 50 200 80] /F 4 /DA (/Helv 12 Tf 0 g) "
        "/P 3 0 R >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    });
}

// The form's default font names a composite font's CIDFont (a damaged reference): read as a font,
// it is one no viewer draws with, and the entry goes (copied, the font resource was a CIDFont:
// "The value of the key Subtype is CIDFontType2 but must be Type1 or ... Type0.", ended 6).
std::string CIDFontNamedAsFormFont() {
    return readertest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [] /DA (/Helv 12 Tf 0 g) "
        "/DR << /Font << /ZaDb 6 0 R /Helv 4 0 R >> >> >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Resources << /Font << /F1 5 0 R >> >> /Contents 7 0 R >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Type /Font /Subtype /Type0 /BaseFont /Test /Encoding /Identity-H /DescendantFonts [6 0 R] >>",
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Test /CIDSystemInfo << /Registry (Adobe) /Ordering "
        "(Identity) /Supplement 0 >> /DW 500 >>",
        Stream("0 0 1 rg 0 0 10 10 re f"),
    });
}

// The form's default font names the catalog (a damaged reference): the catalog is no font, its
// copy stays the catalog, and the entry goes (copied, the catalog was a font without Subtype).
std::string CatalogNamedAsFormFont() {
    return readertest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [] /DA (/Helv 12 Tf 0 g) "
        "/DR << /Font << /ZaDb 1 0 R /Helv 4 0 R >> >> >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Resources << >> >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    });
}

// The form's default resources name the form's own dictionary as the font /Helv (a damaged
// reference), which a field's appearance shows text with: the font is the copy being made.
std::string FormNamedAsItsOwnFont() {
    return readertest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm 7 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /Resources << >> /Annots [5 0 R] >>",
        Stream("0 g 150 150 20 20 re f"),
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (t) /V (x) /DA (/Helv 10 Tf 0 g) /Rect [10 10 110 30] /F 4 "
        "/P 3 0 R /AP << /N 6 0 R >> >>",
        Stream("/Tx BMC BT /Helv 10 Tf 0 g 2 5 Td (x) Tj ET EMC", " /Type /XObject /Subtype /Form /BBox [0 0 100 20]"),
        "<< /Fields [5 0 R] /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 7 0 R >> >> >>",
    });
}

// A file whose form's default resources hold the font (object 4) and nothing else uses it; object
// 5 is a number.
std::string FormResourceFontOnly(const std::string& font) {
    return readertest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [] /DR << /Font << /F0 4 0 R >> >> >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Resources << >> >>",
        font,
        "151",
    });
}

// The form's default resources hold a composite font whose CIDFont's descriptor is a number (a
// damaged reference), which no text shows: the copy left the descriptor out and wrote the CIDFont
// without one.
std::string CompositeFontDescriptorOfAnotherKind() {
    return FormResourceFontOnly(
        "<< /Type /Font /Subtype /Type0 /BaseFont /UnifontMedium /Encoding /UniGB-UTF16-H /DescendantFonts [<< /Type "
        "/Font /Subtype /CIDFontType2 /BaseFont /UnifontMedium /CIDSystemInfo << /Registry (Adobe) /Ordering (GB1) "
        "/Supplement 5 >> /FontDescriptor 5 0 R >>] >>");
}

// The form's default resources hold a composite font that no text shows whose descendant is no
// CIDFont (a damaged reference: the font itself, or DescendantFonts a number). The copy wrote it
// as it was, without a CIDFont.
std::string CompositeFontWithoutCIDFont(const char* szDescendants) {
    return FormResourceFontOnly(
        std::string("<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans /Encoding /Identity-H /DescendantFonts ") +
        szDescendants + " >>");
}
std::string CompositeFontDescendantItself() { return CompositeFontWithoutCIDFont("[4 0 R]"); }

// The page shows text with a composite font as invisible text only (an OCR layer), the font's
// descendant no CIDFont: its DescendantFonts key damaged (a flipped byte), naming the font itself
// or a number (a damaged reference). Object 6 is the sound CIDFont the damaged key names. The
// copy wrote the font as it was, without a CIDFont (ended 6); it is converted as when visible text
// shows it, with a program that stands in for it.
std::string InvisiblyShownCompositeFontWithoutCIDFont(const char* szDescendants) {
    return readertest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /Resources << /Font << /F0 5 0 R "
        ">> >> >>",
        Stream("BT 3 Tr /F0 20 Tf 10 100 Td <00410042> Tj ET"),
        std::string("<< /Type /Font /Subtype /Type0 /BaseFont /Arial /Encoding /Identity-H ") + szDescendants + " >>",
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Arial /CIDSystemInfo << /Registry (Adobe) /Ordering "
        "(Identity) /Supplement 0 >> /FontDescriptor << /Type /FontDescriptor /FontName /Arial /Flags 32 /FontBBox "
        "[0 -200 1000 900] /ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 >> >>",
        "12",
    });
}
std::string InvisiblyShownCompositeFontDescendantsKeyDamaged() {
    return InvisiblyShownCompositeFontWithoutCIDFont("/D#acscendantFonts [6 0 R]");
}
std::string InvisiblyShownCompositeFontDescendantItself() {
    return InvisiblyShownCompositeFontWithoutCIDFont("/DescendantFonts [5 0 R]");
}
std::string InvisiblyShownCompositeFontDescendantsANumber() {
    return InvisiblyShownCompositeFontWithoutCIDFont("/DescendantFonts 7 0 R");
}

// The form's default resources hold a font, which no text shows, whose descriptor is the font
// itself (a damaged reference): the copy wrote the font's copy as its descriptor.
std::string FontDescriptorNamingTheFont() {
    return FormResourceFontOnly("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FontDescriptor 4 0 R >>");
}

// The same for a TrueType font the page shows text with: the reader attached the descriptor it
// made of the font's dictionary to that object, and found another font object for it after, one
// the preparation never met; the copy wrote the font unembedded.
std::string ShownFontDescriptorNamingTheFont() {
    return readertest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /Resources << /Font << /F0 5 0 R >> >> >>",
        Stream("BT /F0 20 Tf 10 100 Td (AB) Tj ET"),
        "<< /Type /Font /Subtype /TrueType /BaseFont /Arial /FirstChar 65 /LastChar 66 /Widths [667 667] "
        "/FontDescriptor 5 0 R >>",
    });
}
std::string CompositeFontDescendantsANumber() { return CompositeFontWithoutCIDFont("5 0 R"); }

// The page's Type 3 font /F1 holds a widget's entries too (a damaged object: a font and a check
// box's widget merged), its /Parent leading to the field and so to the check box's other widget, whose
// appearance shows "4" with ZapfDingbats (not embedded) in the initial colour. The copy reaches
// that appearance while it converts the page's content and the font: the appearance is still
// converted on its own, its font embedded and its colour given its space.
std::string AppearanceReachedThroughAFont() {
    return readertest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [6 0 R] >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /Annots [7 0 R] "
        "/Resources << /Font << /F1 5 0 R >> >> >>",
        Stream("1 0 0 rg BT /F1 12 Tf 10 200 Td (ab) Tj ET"),
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 750 750] /FontMatrix [0.001 0 0 0.001 0 0] /FirstChar 97 "
        "/LastChar 98 /Widths [1000 1000] /Encoding << /Type /Encoding /Differences [97 /box /box] >> "
        "/CharProcs << /box 10 0 R >> /Resources << >> /FT /Btn /Parent 6 0 R >>",
        "<< /FT /Btn /T (cb) /V /On /Kids [7 0 R 5 0 R] >>",
        "<< /Type /Annot /Subtype /Widget /Parent 6 0 R /AS /On /Rect [50 50 70 70] /F 4 /P 3 0 R "
        "/MK << /CA (4) >> /AP << /N << /On 8 0 R >> >> >>",
        Stream("q BT /ZaDb 12 Tf 4 5 Td (4) Tj ET Q",
               " /Type /XObject /Subtype /Form /BBox [0 0 20 20] /Resources << /Font << /ZaDb 9 0 R >> >>"),
        "<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>",
        Stream("1000 0 0 0 750 750 d1 0 0 750 750 re f"),
    });
}

// A page showing "AA" (or the string given) in font F1, an embedded TrueType of the program with
// the font's entries given besides its type, name (ABCDEF+Test, or the one given) and descriptor
// (of the flags given, none for -1); the objects given follow as objects 8 on; the font's Subtype
// as given.
std::string TrueTypePage(const ttftest::Bytes& sfnt, const std::string& fontEntries, int nFlags = 32,
                         const std::vector<std::string>& more = {}, const std::string& shown = "(AA)",
                         const std::string& subtype = "TrueType", const std::string& fontName = "ABCDEF+Test") {
    const std::string program(sfnt.begin(), sfnt.end());
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
        Stream("BT /F1 48 Tf 10 150 Td " + shown + " Tj ET"),
        "<< /Type /Font /Subtype /" + subtype + " /BaseFont /" + fontName + " " + fontEntries + " /FontDescriptor 6 0 R >>",
        "<< /Type /FontDescriptor /FontName /" + fontName + " " +
            (nFlags >= 0 ? "/Flags " + std::to_string(nFlags) + " " : std::string()) +
            "/FontBBox [0 0 500 700] /ItalicAngle 0 /Ascent 700 /Descent 0 /CapHeight 700 /StemV 80 /FontFile2 7 0 R >>",
        Stream(program, " /Length1 " + std::to_string(program.size())),
    };
    objects.insert(objects.end(), more.begin(), more.end());
    return readertest::MakePdf(objects);
}

// A Type 1 font over a FontFile2 (a damaged dictionary; the copy writes it as the TrueType font
// its program is), whose program of two squares (.notdef and "A") has a (1,0) subtable only,
// mapping code 65 to "A"; the descriptor's Flags entry and the font's Encoding entry as given.
// The analysis judged the encoding as a Type 1 font's, which the copy's TrueType one broke: a
// Differences without a base encoding, none at all, or one of a symbolic font (ended 6: "The
// value of the key Encoding is Difference but must be WinAnsiEncoding or MacRomanEncoding.",
// "The dictionary must not contain the key 'Encoding'.").
std::string Type1OverTrueTypeProgram(int nFlags, const std::string& encoding) {
    ttftest::CBE cmap;
    cmap.U16(0).U16(1).U16(1).U16(0).U32(12);
    cmap.U16(0).U16(262).U16(0);
    for (unsigned c = 0; c < 256; ++c)
        cmap.U8(c == 'A' ? 1 : 0);
    std::vector<std::pair<std::string, ttftest::Bytes>> tables = ttftest::BasicTables({ttftest::Square(), ttftest::Square()});
    tables.emplace_back("cmap", cmap.b);
    return TrueTypePage(ttftest::Sfnt(tables), "/FirstChar 65 /LastChar 65 /Widths [600] " + encoding, nFlags, {}, "(AA)",
                        "Type1");
}
std::string Type1OverTrueTypeProgramWithoutFlagsDifferencesWithoutBase() {
    return Type1OverTrueTypeProgram(-1, "/Encoding << /Type /Encoding /Differences [65 /A] >>");
}
std::string Type1OverTrueTypeProgramFlagsZeroDifferencesWithoutBase() {
    return Type1OverTrueTypeProgram(0, "/Encoding << /Type /Encoding /Differences [65 /A] >>");
}
std::string Type1OverTrueTypeProgramWithoutEncoding() { return Type1OverTrueTypeProgram(32, ""); }
std::string Type1OverTrueTypeProgramEncodingWithoutEntries() {
    return Type1OverTrueTypeProgram(32, "/Encoding << /Type /Encoding >>");
}
std::string Type1OverTrueTypeProgramDifferencesOutsideTheGlyphList() {
    return Type1OverTrueTypeProgram(32,
                                    "/Encoding << /Type /Encoding /BaseEncoding /WinAnsiEncoding /Differences [65 /g123] >>");
}
std::string Type1OverTrueTypeProgramSymbolicWithEncoding() {
    return Type1OverTrueTypeProgram(4, "/Encoding /WinAnsiEncoding");
}
std::string Type1OverTrueTypeProgramBothFlagsWithDifferences() {
    return Type1OverTrueTypeProgram(36, "/Encoding << /Type /Encoding /Differences [65 /A] >>");
}

// The tables of a TrueType program of two squares (.notdef and "A") whose (1,0) format 0 subtable
// maps code 65 to "A", and whose (3,1) subtable, of the bytes given, maps no code.
std::vector<std::pair<std::string, ttftest::Bytes>> TablesWithAMacSubtableAndAUnicodeOneMappingNoCode(
    const ttftest::Bytes& unicode) {
    using ttftest::CBE;
    CBE cmap;
    cmap.U16(0).U16(2).U16(1).U16(0).U32(20).U16(3).U16(1).U32(20 + 262);
    cmap.U16(0).U16(262).U16(0);
    for (unsigned c = 0; c < 256; ++c)
        cmap.U8(c == 'A' ? 1 : 0);
    cmap.b.insert(cmap.b.end(), unicode.begin(), unicode.end());
    std::vector<std::pair<std::string, ttftest::Bytes>> tables = ttftest::BasicTables({ttftest::Square(), ttftest::Square()});
    tables.emplace_back("cmap", cmap.b);
    return tables;
}
// The (3,1) subtable a format 2 without its subheaders (a damaged table): the page shows "A"
// through the (1,0) subtable, as viewers' font engines read the program.
std::string TrueTypeWithFormat2MappingNoCode() {
    ttftest::CBE format2;
    format2.U16(2).U16(518).U16(0).Zeros(512);
    return TrueTypePage(ttftest::Sfnt(TablesWithAMacSubtableAndAUnicodeOneMappingNoCode(format2.b)),
                        "/FirstChar 65 /LastChar 65 /Widths [600] /Encoding /WinAnsiEncoding");
}
// The (3,1) subtable of format 3, which no reader knows (a damaged format number, as in a real
// Arial-Black whose Flate data were damaged): poppler, looking the code up in it, draws .notdef,
// and so does the copy, whose code reaches no glyph and gets a copy of .notdef. The program is
// written without a subtable of that format, and the copy kept that one alone, so none (ended 6:
// "The embedded TrueType font ABCDEF+Test contains no non-symbolic cmap entries.").
ttftest::Bytes UnknownFormatSubtable() {
    ttftest::CBE format3;
    format3.U16(3).U16(6).U16(0);
    return format3.b;
}
std::string TrueTypeWithAnUnknownFormatUnicodeSubtable() {
    return TrueTypePage(ttftest::Sfnt(TablesWithAMacSubtableAndAUnicodeOneMappingNoCode(UnknownFormatSubtable())),
                        "/FirstChar 65 /LastChar 65 /Widths [600] /Encoding /WinAnsiEncoding");
}

// An embedded TrueType program of 70 squares without a character map (lost in a damaged file),
// its codes the glyph indexes, shown with code 65 ("A" in WinAnsi); the encoding's Differences
// name code 0 "A" too, and code 0 is not shown. The character map the copy writes maps "A" to
// the glyph of the shown code 65, not to glyph 0 of the unshown code.
std::string TrueTypeWithoutCmapTwoCodesOfOneName() {
    std::vector<ttftest::Bytes> glyphs(70, ttftest::Square());
    std::string widths = "600 ";
    for (int c = 1; c < 65; ++c)
        widths += "0 ";
    return TrueTypePage(ttftest::Sfnt(ttftest::BasicTables(glyphs)),
                        "/FirstChar 0 /LastChar 65 /Widths [" + widths +
                            "600] /Encoding << /Type /Encoding /BaseEncoding /WinAnsiEncoding /Differences [0 /A] >>");
}

// A page showing the string shown (of the one code nCode) in a symbolic font of the TrueType
// program of the tables, whose ToUnicode map gives the code its own character.
std::string SymbolicTrueTypePageShowing(const std::vector<std::pair<std::string, ttftest::Bytes>>& tables,
                                        unsigned nCode, const std::string& shown) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%02X", nCode);
    const std::string toUnicode =
        std::string("/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /T def 1 "
                    "begincodespacerange <00> <FF> endcodespacerange 1 beginbfchar <") +
        hex + "> <00" + hex + "> endbfchar endcmap CMapName currentdict /CMap defineresource pop end end";
    const std::string code = std::to_string(nCode);
    return TrueTypePage(ttftest::Sfnt(tables), "/FirstChar " + code + " /LastChar " + code +
                                                   " /Widths [600] /ToUnicode 8 0 R",
                        4, {Stream(toUnicode)}, shown);
}

// A symbolic font's embedded TrueType program of two squares whose character map holds one
// record, of a platform no viewer reads and of format 8 (a damaged table's bytes), shown with
// code 65, which the ToUnicode map gives "A": no viewer finds a glyph for the code, which is
// given a copy of .notdef. The copy took the record for the program's one subtable and kept it,
// but the program is written without a record of that format, so with none, and the copy's code
// reached no glyph (ended 6: "The embedded TrueType font ABCDEF+Test contains no (3, 0) cmap
// entries.", "The glyph for character 65 in font 'ABCDEF+Test' is missing.").
std::string SymbolicTrueTypeWithAnUnwritableCmapRecord() {
    using ttftest::CBE;
    CBE cmap;
    cmap.U16(0).U16(1).U16(99).U16(0).U32(12);
    cmap.U16(8).U16(0).U32(0).U32(0).Zeros(8);
    std::vector<std::pair<std::string, ttftest::Bytes>> tables = ttftest::BasicTables({ttftest::Square(), ttftest::Square()});
    tables.emplace_back("cmap", cmap.b);
    return SymbolicTrueTypePageShowing(tables, 0x41, "(AA)");
}

// A symbolic font's embedded TrueType program of two squares whose one subtable, (1,0) format 4,
// is cut after its header (a damaged table: its segment count runs past the table, and only the
// closing segment is read), so that it maps no code; the page shows code 65, which the ToUnicode
// map gives "A", and which is given a copy of .notdef. The copy's code was taken from the
// subtable's segments, and without one it was code 0 (ended 6: "The glyph for character 65 in
// font 'ABCDEF+Test' is missing.").
std::string SymbolicTrueTypeWithASubtableMappingNoCode() {
    using ttftest::CBE;
    CBE cmap;
    cmap.U16(0).U16(1).U16(1).U16(0).U32(12);
    cmap.U16(4).U16(0xAE0E).U16(0).U16(0x6180);
    std::vector<std::pair<std::string, ttftest::Bytes>> tables = ttftest::BasicTables({ttftest::Square(), ttftest::Square()});
    tables.emplace_back("cmap", cmap.b);
    return SymbolicTrueTypePageShowing(tables, 0x41, "(AA)");
}

// A symbolic font's embedded TrueType program of three squares whose (3,0) subtable maps U+F021
// and U+F022 to glyphs 1 and 2 and U+F020 to glyph 0, its third segment's start damaged (U+BA22
// for U+F022), so that the segment runs over U+F020 too; the page shows code 32, which the
// ToUnicode map gives a space and which is given a copy of .notdef. The copy's code took the
// high byte of each segment in turn, so that the damaged one gave U+F020 back its glyph 0
// (ended 6: "The glyph for character 32 in font 'ABCDEF+Test' is missing.").
std::string SymbolicTrueTypeWithASegmentRunningOverTheCode() {
    using ttftest::CBE;
    CBE cmap;
    cmap.U16(0).U16(1).U16(3).U16(0).U32(12);
    cmap.U16(4).U16(48).U16(0).U16(8).U16(8).U16(2).U16(0);
    for (unsigned end : {0xF020u, 0xF021u, 0xF022u, 0xFFFFu})
        cmap.U16(end);
    cmap.U16(0);
    for (unsigned start : {0xF020u, 0xF021u, 0xBA22u, 0xFFFFu})
        cmap.U16(start);
    cmap.U16(0x0FE0).U16(0x0FE0).U16(0x0FE0).U16(1).Zeros(8);
    std::vector<std::pair<std::string, ttftest::Bytes>> tables =
        ttftest::BasicTables({ttftest::Square(), ttftest::Square(), ttftest::Square()});
    tables.emplace_back("cmap", cmap.b);
    return SymbolicTrueTypePageShowing(tables, 0x20, "( )");
}

// A non-symbolic font's embedded TrueType program of four squares whose (1,0) format 0 subtable
// maps code 214 to glyph 3 and whose (3,1) subtable maps U+00D6 (Odieresis) past the glyphs (its
// delta damaged, as in a real Arial whose glyph array bytes were swapped), shown with codes 65 and
// 214, the encoding's differences naming code 214 Odieresis and code 160 no_break_space (a name
// without a Unicode). Viewers draw .notdef (MuPDF) or nothing (poppler) for code 214, the glyph of
// its Unicode being none, not glyph 3 of the code in the (1,0) subtable. The reading took glyph 3
// for it, as for a code whose name has no Unicode, and the copy, which writes the (3,1) subtable
// alone, read none for it (ended 6: "The glyph for character 214 in font 'ABCDEF+Test' is
// missing."). The code keeps .notdef, which at PDF/A-2 is a copy of it.
std::string TrueTypeUnicodeWithoutGlyphOfAFontWithAMacSubtable(bool bPastTheGlyphs) {
    using ttftest::CBE;
    CBE cmap;
    cmap.U16(0).U16(2).U16(1).U16(0).U32(20).U16(3).U16(1).U32(20 + 262);
    cmap.U16(0).U16(262).U16(0);
    for (unsigned c = 0; c < 256; ++c)
        cmap.U8(c == 'A' ? 1 : c == 0xD6 ? 3 : 0);
    // The second segment: U+00D6 to glyph 49408, or U+00D7 (multiply) to glyph 2.
    const unsigned nCode = bPastTheGlyphs ? 0xD6 : 0xD7;
    const unsigned nGlyph = bPastTheGlyphs ? 49408 : 2;
    cmap.U16(4).U16(40).U16(0).U16(6).U16(4).U16(1).U16(2);
    cmap.U16(0x41).U16(nCode).U16(0xFFFF).U16(0);
    cmap.U16(0x41).U16(nCode).U16(0xFFFF);
    cmap.U16((1 - 0x41) & 0xFFFF).U16((nGlyph - nCode) & 0xFFFF).U16(1);
    cmap.U16(0).U16(0).U16(0);
    std::vector<std::pair<std::string, ttftest::Bytes>> tables =
        ttftest::BasicTables({ttftest::Square(), ttftest::Square(), ttftest::Square(), ttftest::Square()});
    tables.emplace_back("cmap", cmap.b);
    std::string widths;
    for (int c = 65; c <= 214; ++c)
        widths += " 600";
    return TrueTypePage(ttftest::Sfnt(tables),
                        "/FirstChar 65 /LastChar 214 /Widths [" + widths +
                            "] /Encoding << /Type /Encoding /Differences [160 /no_break_space 214 /Odieresis] >>",
                        32, {}, "(A\\326)");
}
std::string TrueTypeUnicodeMappedPastTheGlyphs() { return TrueTypeUnicodeWithoutGlyphOfAFontWithAMacSubtable(true); }
// The same with U+00D6 missing from the (3,1) subtable: viewers draw .notdef for code 214.
std::string TrueTypeUnicodeMissingFromTheSubtable() { return TrueTypeUnicodeWithoutGlyphOfAFontWithAMacSubtable(false); }

// A composite Japanese font the input does not embed (Ryumin-Light, Adobe-Japan1), shown with
// CID 876 and CID 7923, the vertical form of the same character (U+3063), as a damaged content
// stream's garbled codes may show them. The installed font that stands in (Noto Sans CJK JP)
// draws both with one glyph, but its charset gives a glyph one CID, and it has 65535 glyphs, so
// that no copy of the glyph can be added: the copy gave up the font's CIDs, and the program it
// wrote had none of the text's (ended 6: "The glyph for character 876 in font
// 'NotoSansCJKjp-Regular' is missing."). The second code is drawn as the glyph's outline. Empty
// when the program is not installed.
std::string StandInWithoutRoomForASecondCIDOfAGlyph() {
    if (!std::filesystem::exists("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"))
        return "";
    return readertest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
        Stream("BT /F1 24 Tf 20 150 Td <036C1EF3> Tj ET"),
        "<< /Type /Font /Subtype /Type0 /BaseFont /Ryumin-Light-Identity-H /Encoding /Identity-H /DescendantFonts [6 0 "
        "R] >>",
        "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Ryumin-Light /CIDSystemInfo << /Registry (Adobe) /Ordering "
        "(Japan1) /Supplement 2 >> /DW 1000 /FontDescriptor 7 0 R >>",
        "<< /Type /FontDescriptor /FontName /Ryumin-Light /Flags 6 /FontBBox [-170 -331 1024 903] /ItalicAngle 0 "
        "/Ascent 723 /Descent -241 /CapHeight 709 /StemV 69 >>",
    });
}

// A Type 3 font whose FontMatrix has five numbers and whose FontBBox has a name for its last
// number (damaged arrays): viewers read the numbers there are, the rest from the identity matrix
// (the empty box).
std::string Type3MatrixAndBox(const std::string& box, const std::string& matrix) {
    return readertest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /Resources << /Font << /T3 5 0 R >> >> >>",
        Stream("BT /T3 24 Tf 10 100 Td (aa) Tj ET"),
        "<< /Type /Font /Subtype /Type3 /FontBBox " + box + " /FontMatrix " + matrix + " /FirstChar 97 "
        "/LastChar 97 /Widths [1000] /Encoding << /Type /Encoding /Differences [97 /box] >> /CharProcs << /box 6 0 R >> "
        "/Resources << >> >>",
        Stream("1000 0 0 0 750 750 d1 0 0 750 750 re f"),
    });
}
std::string Type3MatrixAndBoxDamaged() { return Type3MatrixAndBox("[0 0 750 /y]", "[0.001 0 0 0.001 0]"); }
// The same arrays damaged with a number beyond those the level takes among the numbers read
// (merged digits): the rebuilt font held it (ended 6: "A number value's absolute value is larger
// than 2^31-1."); it is written at the limit, reported, as a width is.
std::string Type3MatrixAndBoxBeyondTheNumberLimit() {
    return Type3MatrixAndBox("[0 130001300013.0]", "[0.001 0 130001300013.0 0.001 0]");
}

// Two simple fonts, each with an encoding of its own, over one descriptor whose Type1C program
// cannot be read: /F2 is shown (and substituted), /F1 is only selected. The program is written
// for neither font.
std::string UnreadableProgramOfASelectedFont() {
    static const char kGarbage[] = "\x01\x00\x04\x02\x00\x01\x01\x01\x05Hello\x00\x01\x01\x01 0123456789";
    const std::string garbage(kGarbage, sizeof(kGarbage) - 1);
    const std::string toUnicode =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /T def 1 begincodespacerange <00> <FF> "
        "endcodespacerange 1 beginbfrange <61> <63> <0061> endbfrange endcmap CMapName currentdict /CMap "
        "defineresource pop end end";
    return readertest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R /F2 8 0 R >> >> >>",
        Stream("BT /F1 12 Tf ET BT /F2 12 Tf 10 150 Td (abc) Tj ET"),
        "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+Helvetica /FirstChar 97 /LastChar 99 /Widths [556 556 500] "
        "/Encoding << /Type /Encoding /Differences [97 /a /b /c] >> /FontDescriptor 6 0 R /ToUnicode 9 0 R >>",
        "<< /Type /FontDescriptor /FontName /ABCDEF+Helvetica /Flags 32 /FontBBox [-166 -225 1000 931] /ItalicAngle 0 "
        "/Ascent 718 /Descent -207 /CapHeight 718 /StemV 88 /FontFile3 7 0 R >>",
        Stream(garbage, " /Subtype /Type1C"),
        "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+Helvetica /FirstChar 97 /LastChar 98 /Widths [556 556] "
        "/Encoding << /Type /Encoding /Differences [97 /a /b] >> /FontDescriptor 6 0 R /ToUnicode 9 0 R >>",
        Stream(toUnicode),
    });
}

// A simple font's bare CFF program "Test", name-keyed (no ROS in its Top DICT, a charset of
// names, no Font DICTs), of the Private DICT given; its glyphs are .notdef and "A", a 500 x 700
// box.
std::string BareCffProgram(const std::string& privateDict) {
    auto int32 = [](unsigned v) {
        return std::string{'\x1d', '\0', '\0', static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)};
    };
    // Header, Name INDEX "Test" (4..13), Top DICT INDEX (13..41), empty String and Global Subr
    // INDEXes (41..45), charset (45..48), CharStrings INDEX (48..73), Private DICT (from 73).
    std::string cff("\x01\x00\x04\x01" "\x00\x01\x01\x01\x05Test", 13);
    const std::string top =
        int32(45) + "\x0f" + int32(48) + "\x11" + int32(static_cast<unsigned>(privateDict.size())) + int32(73) + "\x12";
    cff += std::string("\x00\x01\x01\x01", 4) + static_cast<char>(1 + top.size()) + top;
    cff += std::string("\x00\x00\x00\x00", 4);
    cff += std::string("\x00\x00\x22", 3); // glyph 1 is SID 34, "A"
    const std::string glyph("\xf8\x88\x8b\x8b\x15" "\xf8\x88\x8b\x05" "\x8b\xf9\x50\x05" "\xfc\x88\x8b\x05" "\x0e", 18);
    cff += std::string("\x00\x02\x01\x01\x02", 5) + static_cast<char>(2 + glyph.size()) + "\x0e" + glyph;
    return cff + privateDict;
}

// The bare CFF program whose Private DICT holds a ROS operator (a damaged byte): read with it,
// the program has CIDFont operators; viewers draw the name-keyed font.
std::string CffWithRosInPrivateDict() {
    return readertest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
        Stream("BT /F1 48 Tf 10 150 Td (AA) Tj ET"),
        "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+Test /FirstChar 65 /LastChar 65 /Widths [500] "
        "/FontDescriptor 6 0 R >>",
        "<< /Type /FontDescriptor /FontName /ABCDEF+Test /Flags 32 /FontBBox [0 0 500 700] /ItalicAngle 0 "
        "/Ascent 700 /Descent 0 /CapHeight 700 /StemV 80 /FontFile3 7 0 R >>",
        Stream(BareCffProgram(std::string("\x8c\x8d\x8b\x0c\x1e", 5)), " /Subtype /Type1C"), // 1 2 0 ROS
    });
}

// The bare CFF program (glyph "A" only) under a font whose /Differences names code 0
// /squaredot and code 66 /B, glyphs the program lacks, shown with codes 0, 65 and 66. Code 66
// was given a copy of .notdef named B, but the program takes no glyph for code 0, so the code
// kept its name and reached no glyph (ended 6: "The glyph for character 0 in font
// 'ABCDEF+Test' is missing.").
std::string CffLackingTheNamedGlyphOfCodeZero() {
    std::string widths = "500";
    for (int c = 1; c <= 66; ++c)
        widths += " 500";
    return readertest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
        Stream("BT /F1 48 Tf 10 150 Td <004142> Tj ET"),
        "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+Test /FirstChar 0 /LastChar 66 /Widths [" + widths +
            "] /Encoding << /Type /Encoding /Differences [0 /squaredot 65 /A /B] >> /FontDescriptor 6 0 R >>",
        "<< /Type /FontDescriptor /FontName /ABCDEF+Test /Flags 32 /FontBBox [0 0 500 700] /ItalicAngle 0 "
        "/Ascent 700 /Descent 0 /CapHeight 700 /StemV 80 /FontFile3 7 0 R >>",
        Stream(BareCffProgram(std::string("\x8b\x14", 2)), " /Subtype /Type1C"), // 0 defaultWidthX
    });
}

// An embedded Type 1 program (NimbusSans) whose font's /Differences gives code 66 the name given
// (written as it stands in the file), shown with codes 65 to 67. Empty when the program is not
// installed.
std::string Type1DifferencesName(const std::string& name) {
    const std::string program = ReadFile("/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1");
    const size_t nClear = program.find("eexec");
    if (program.empty() || nClear == std::string::npos)
        return "";
    const size_t nLength1 = nClear + 6;
    return readertest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
        Stream("BT /F1 24 Tf 10 100 Td (ABC) Tj ET"),
        "<< /Type /Font /Subtype /Type1 /BaseFont /NimbusSans-Regular /FirstChar 65 /LastChar 67 /Widths [667 667 722] "
        "/Encoding << /Type /Encoding /BaseEncoding /WinAnsiEncoding /Differences [66 /" + name + "] >> /FontDescriptor 6 0 R >>",
        "<< /Type /FontDescriptor /FontName /NimbusSans-Regular /Flags 32 /FontBBox [-210 -299 1032 1075] /ItalicAngle 0 "
        "/Ascent 905 /Descent -212 /CapHeight 700 /StemV 80 /FontFile 7 0 R >>",
        Stream(program, " /Length1 " + std::to_string(nLength1) + " /Length2 " +
                            std::to_string(program.size() - nLength1) + " /Length3 0"),
    });
}

// The name of code 66 is no UTF-8 text ("B" and byte 0xBF, a damaged name the program lacks): the
// copy writes names as UTF-8 text, and the program must have a glyph under the name written.
std::string Type1DifferencesNameNotUtf8() { return Type1DifferencesName("B#bf"); }

// The name of code 66 holds a control byte ("B", byte 0x19 and "C", a damaged name the program
// lacks), UTF-8 text the copy writes as it is. The program is given a copy of .notdef under the
// name, but a Type 1 program is written with a name of regular characters only ("B_C"), so that
// the name the encoding gives names no glyph (ended 6: "The glyph for character 66 in font
// 'NimbusSans-Regular' is missing.").
std::string Type1DifferencesNameWithAControlByte() { return Type1DifferencesName("B#19C"); }

// The name of code 66 is one the program lacks ("Bogus"), at PDF/A-1b: before PDF/A-2 the copy
// gave only a code without a name a glyph (.notdef), and the program had no glyph under the name
// (ended 6: "The glyph for character 66 in font 'NimbusSans-Regular' is missing.").
std::string Type1DifferencesNameTheProgramLacks() { return Type1DifferencesName("Bogus"); }

// An embedded TrueType program (LiberationSans, flagged nonsymbolic) whose font's /Differences,
// over the base encoding given or none, gives code 98 a name outside the glyph list whose text
// the naming rules read ("uni0062", "u0062", "a.alt"), shown with codes 97 to 99. The copy
// writes the font anew (a composite font of its own), and its ToUnicode gave the code no text
// (the encoding's text came from the glyph list alone), or the code itself ("a.alt" read "b"
// where viewers read and draw "a"). Empty when the program is not installed.
std::string TrueTypeDifferencesNameReadByTheNamingRules(const std::string& name, const std::string& base) {
    const std::string program = ReadFile("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf");
    if (program.empty())
        return "";
    return readertest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
        Stream("BT /F1 48 Tf 10 150 Td (abc) Tj ET"),
        "<< /Type /Font /Subtype /TrueType /BaseFont /LiberationSans /FirstChar 97 /LastChar 99 /Widths [556 556 500] "
        "/Encoding << /Type /Encoding " + base + " /Differences [98 /" + name + "] >> /FontDescriptor 6 0 R >>",
        "<< /Type /FontDescriptor /FontName /LiberationSans /Flags 32 /FontBBox [-544 -303 1302 980] /ItalicAngle 0 "
        "/Ascent 905 /Descent -212 /CapHeight 700 /StemV 80 /FontFile2 7 0 R >>",
        Stream(program, " /Length1 " + std::to_string(program.size())),
    });
}

// The length entries of a Type 1 program of a .t1 file whose "eexec" stands at nClear: the clear
// part through "eexec" and its line end, the rest as the encrypted part.
std::string Type1ProgramLengths(const std::string& program, size_t nClear) {
    return " /Length1 " + std::to_string(nClear + 6) + " /Length2 " + std::to_string(program.size() - nClear - 6) +
           " /Length3 0";
}

// An embedded program (NimbusSans Type 1, or LiberationSans TrueType) whose font's descriptor
// has the Type of another kind (a damaged file's descriptor that took an encoding's or a font's
// Type, and also serves another font as its encoding): viewers read the program from it. The
// copy left the descriptor out and wrote the font without its program (ended 6: "The font
// NimbusSans-Regular must be embedded."). Empty when the program is not installed.
std::string EmbeddedProgramInADescriptorOfAnotherType(const char* szType, bool bTrueType, bool bShared) {
    const std::string program = ReadFile(bTrueType ? "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"
                                                   : "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1");
    const size_t nClear = program.find("eexec");
    if (program.empty() || (!bTrueType && nClear == std::string::npos))
        return "";
    const std::string lengths =
        bTrueType ? " /Length1 " + std::to_string(program.size()) : Type1ProgramLengths(program, nClear);
    const std::string name = bTrueType ? "LiberationSans" : "NimbusSans-Regular";
    return readertest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /Resources << /Font << /F1 5 0 R "
        "/F2 8 0 R >> >> >>",
        Stream(std::string("BT /F1 24 Tf 10 100 Td (ABC) Tj") + (bShared ? " /F2 24 Tf 0 50 Td (ABC) Tj" : "") + " ET"),
        "<< /Type /Font /Subtype /" + std::string(bTrueType ? "TrueType" : "Type1") + " /BaseFont /" + name +
            " /FirstChar 65 /LastChar 67 /Widths [667 667 722] /Encoding /WinAnsiEncoding /FontDescriptor 6 0 R >>",
        std::string("<< /Type /") + szType + " /BaseEncoding /WinAnsiEncoding /Differences [65 /C] /FontName /" + name +
            " /Flags 32 /FontBBox [-210 -299 1032 1075] /ItalicAngle 0 /Ascent 905 /Descent -212 /CapHeight 700 "
            "/StemV 80 /FontFile" +
            (bTrueType ? "2" : "") + " 7 0 R >>",
        Stream(program, lengths),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding 6 0 R >>",
    });
}
std::string Type1ProgramInADescriptorTypedEncoding() {
    return EmbeddedProgramInADescriptorOfAnotherType("Encoding", false, false);
}
std::string TrueTypeProgramInADescriptorTypedFont() {
    return EmbeddedProgramInADescriptorOfAnotherType("Font", true, false);
}
std::string ProgramInADescriptorThatIsAnotherFontsEncoding() {
    return EmbeddedProgramInADescriptorOfAnotherType("Encoding", false, true);
}

// A font whose descriptor the file joined with the stream after it (a damaged file that lost the
// descriptor's end): a stream whose dictionary holds the descriptor's entries and its program,
// which the document reads (as MuPDF and Ghostscript do). The copy left the descriptor out and
// wrote the font without its program (ended 6: "The font NimbusSans-Regular must be embedded.",
// for the composite font "The font LiberationSans must be embedded." and "The key Encoding has a
// value Identity-H which is prohibited."). Empty when the program is not installed.
std::string ProgramInADescriptorGivenAsAStream(bool bComposite) {
    const std::string program =
        bComposite ? ReadFile("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf")
                   : fontconvtest::NimbusSansFontFile();
    if (program.empty())
        return "";
    const std::string name = bComposite ? "LiberationSans" : "NimbusSans-Regular";
    const std::string descriptor =
        Stream("\xFF\xF8", " /Type /FontDescriptor /FontName /" + name +
                                 " /Flags 32 /FontBBox [-210 -299 1032 1075] /ItalicAngle 0 /Ascent 905 /Descent -212 "
                                 "/CapHeight 700 /StemV 80 /FontFile" + (bComposite ? "2" : "") + " 7 0 R");
    // (Glyphs 36 to 38 of LiberationSans are A, B and C.)
    return readertest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
        Stream(bComposite ? "BT /F1 24 Tf 10 100 Td <002400250026> Tj ET" : "BT /F1 24 Tf 10 100 Td (ABC) Tj ET"),
        bComposite ? "<< /Type /Font /Subtype /Type0 /BaseFont /LiberationSans /Encoding /Identity-H /DescendantFonts "
                     "[8 0 R] >>"
                   : "<< /Type /Font /Subtype /Type1 /BaseFont /NimbusSans-Regular /FirstChar 65 /LastChar 67 /Widths "
                     "[667 667 722] /Encoding /WinAnsiEncoding /FontDescriptor 6 0 R >>",
        descriptor,
        bComposite ? Stream(program, " /Length1 " + std::to_string(program.size())) : program,
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /LiberationSans /CIDSystemInfo << /Registry (Adobe) /Ordering "
        "(Identity) /Supplement 0 >> /FontDescriptor 6 0 R /DW 1000 /W [36 [667 667 722]] /CIDToGIDMap /Identity >>",
    });
}
std::string Type1ProgramInADescriptorGivenAsAStream() { return ProgramInADescriptorGivenAsAStream(false); }
std::string CompositeFontProgramInADescriptorGivenAsAStream() { return ProgramInADescriptorGivenAsAStream(true); }

// A simple font whose encoding the file joined with the stream after it (a damaged file that lost
// the encoding's end): a stream whose dictionary holds the encoding, which the document reads (as
// MuPDF does). Its Differences alone give code 2 a glyph (/fi), shown with "AB". Kinds: an
// embedded NimbusSans of the right widths ("embedded") or of others, which its program is given
// ("widths"), Helvetica not embedded ("substituted"), a Type 3 font ("type3"), an embedded one
// whose encoding stream a second font, not embedded, shares ("shared"), one that names the stream
// through a second reference ("chain"), and one whose stream is a form's that holds the encoding's
// Differences ("form"). The copy left the encoding out (the CMap check of a composite font's, or
// the chain judged as no dictionary) or wrote the stream as it was (ended 6: "The encoding for
// character code 2 in font 'NimbusSans-Regular' is missing.", "The value of the key Encoding must
// not be of type stream."). Empty when the program is not installed.
std::string SimpleFontEncodingGivenAsAStream(const std::string& kind) {
    const std::string program = fontconvtest::NimbusSansFontFile();
    if (program.empty())
        return "";
    const std::string encoding =
        Stream("x\x01+T", kind == "form" ? " /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Differences [2 /fi 65 /A /B]"
                                         : " /Type /Encoding /Differences [2 /fi 65 /A /B]");
    const std::string named = kind == "chain" ? "11 0 R" : "6 0 R";
    const std::string widths = kind == "widths" ? "[900 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 "
                                                  "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 800 700]"
                                                : "[500 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 "
                                                  "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 667 667]";
    std::string font;
    if (kind == "type3")
        font = "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] /FirstChar 2 "
               "/LastChar 66 /Widths " + widths + " /Encoding 6 0 R /CharProcs << /fi 8 0 R /A 8 0 R /B 8 0 R >> >>";
    else if (kind == "substituted")
        font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 2 /LastChar 66 /Widths " + widths +
               " /Encoding 6 0 R >>";
    else
        font = "<< /Type /Font /Subtype /Type1 /BaseFont /NimbusSans-Regular /FirstChar 2 /LastChar 66 /Widths " + widths +
               " /Encoding " + named + " /FontDescriptor 7 0 R >>";
    return readertest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /Resources << /Font << /F1 5 0 R "
        "/F2 9 0 R >> >> >>",
        Stream(std::string("BT /F1 24 Tf 10 100 Td (\002AB) Tj") + (kind == "shared" ? " /F2 24 Tf 0 50 Td (\002AB) Tj" : "") +
               " ET"),
        font,
        encoding,
        "<< /Type /FontDescriptor /FontName /NimbusSans-Regular /Flags 32 /FontBBox [-210 -299 1032 1075] "
        "/ItalicAngle 0 /Ascent 905 /Descent -212 /CapHeight 700 /StemV 80 /FontFile 10 0 R >>",
        Stream("500 0 0 0 500 700 d1 0 0 500 700 re f"),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 2 /LastChar 66 /Widths " + widths +
            " /Encoding 6 0 R >>",
        program,
        "6 0 R",
    });
}

// A font of the form's default resources whose Subtype key is damaged (a byte of its name
// changed), shown nowhere, and whose encoding has a damaged Type and an entry of no encoding
// (also named as the form's PDFDocEncoding, which takes a copy of its own for that entry). The
// font is written as the Type 1 font it is read as, but its encoding was copied as a composite
// font's would be, without the completion of a simple font's encoding (ended 6: "The value of the
// key Type is Enc\xef\xbf\xbdding but must be Encoding.").
std::string FormFontWithoutSubtypeWithADamagedEncodingType() {
    return readertest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 6 0 R >> "
        "/Encoding << /PDFDocEncoding 5 0 R >> >> /Fields [] >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /Resources << >> >>",
        Stream("0 g 0 0 10 10 re f"),
        "<< /AE /Ccedilla /Type /Enc#8dding /Differences [65 /B] >>",
        "<< /Type /Font /Subtyp#e2 /Type1 /BaseFont /Helvetica /Name /Helv /Encoding 5 0 R >>",
    });
}

// A font of the form's default resources, shown nowhere, without LastChar and with a width a
// damaged file's digits made 47455645564889 (beyond what a real may be): the copy writes its
// widths anew from the font as read, and wrote that one as it was (ended 6: "A number value's
// absolute value is larger than 2^31-1.").
std::string FormFontWithAWidthBeyondTheLimit() {
    return readertest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [] /DR << /Font << /Helv 5 0 R >> >> "
        "/DA (/Helv 0 Tf 0 g) >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /Resources << >> >>",
        Stream("0 g 0 0 10 10 re f"),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Foo /Encoding /WinAnsiEncoding /FirstChar 65 "
        "/Widths [650 47455645564889 7] >>",
    });
}

// A font of the form's default resources that lost its Subtype, whose Name is a number (a damaged
// file's dictionary cut at the next object's "obj"): the font is written as the Type 1 font it
// is read as, but its Name was kept (ended 6: "The value of the key Name must not be of type
// integer.").
std::string FormFontWithoutSubtypeWithANumberAsName() {
    return readertest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [] /DR << /Font << /ZaDb 5 0 R >> >> >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /Resources << >> >>",
        Stream("0 g 0 0 10 10 re f"),
        "<< /BaseFont /ZapfDingbats /Name 0 >>",
    });
}

// A page showing "AB" with Helvetica (not embedded) as /F1, and a soft mask's group or a tiling
// pattern without resources of its own showing "XYZ" with /F1. The analysis reads the group and
// the pattern with their own resources (the name is unknown there), so the font was prepared for
// "AB" alone, but the copy read the name from the page's resources and wrote "XYZ" with the
// subset substitute (ended 6: "The glyph for character 88 in font 'LiberationSans' is missing.").
std::string PageFontShownByAMaskGroupOrPatternWithoutResources(bool bPattern) {
    return readertest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        std::string("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Resources << /Font << /F1 5 0 R >> ") +
            (bPattern ? "/Pattern << /P 6 0 R >>" : "/ExtGState << /M 6 0 R >>") + " >> /Contents 4 0 R >>",
        Stream(bPattern ? "BT /F1 12 Tf 10 80 Td (AB) Tj ET /Pattern cs /P scn 0 0 200 70 re f"
                        : "BT /F1 12 Tf 10 80 Td (AB) Tj ET q /M gs 0 0 1 rg 0 0 200 70 re f Q"),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        bPattern ? Stream("BT /F1 30 Tf 0 0 1 rg 5 15 Td (XYZ) Tj ET",
                          " /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 100 70] /XStep 100 /YStep 70 "
                          "/Resources << >>")
                 : "<< /Type /ExtGState /SMask << /Type /Mask /S /Luminosity /G 7 0 R >> >>",
        Stream("0 g 0 0 200 70 re f BT /F1 40 Tf 1 g 10 15 Td (XYZ) Tj ET",
               " /Type /XObject /Subtype /Form /BBox [0 0 200 70] /Group << /S /Transparency /CS /DeviceGray >> "
               "/Resources << >>"),
    });
}

// A symbolic TrueType font (LiberationSans, Flags 4) whose cmap a damaged file left with one
// subtable of a platform no reader looks up (4611, over the data of the (3,1) subtable): the copy
// kept it as the one subtable a symbolic font needs, and the written program had none a reader
// finds (ended 6: "The embedded TrueType font LiberationSans contains no (3, 0) cmap entries.").
// Empty when the program is not installed.
std::string SymbolicTrueTypeWithACmapOfADamagedPlatform() {
    std::string program = ReadFile("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf");
    if (program.size() < 12)
        return "";
    auto u16 = [&](size_t at) {
        return static_cast<size_t>(static_cast<unsigned char>(program[at]) << 8 | static_cast<unsigned char>(program[at + 1]));
    };
    auto u32 = [&](size_t at) { return u16(at) << 16 | u16(at + 2); };
    auto put16 = [&](size_t at, size_t v) {
        program[at] = static_cast<char>((v >> 8) & 0xFF);
        program[at + 1] = static_cast<char>(v & 0xFF);
    };
    size_t cmap = 0, subtable = 0;
    for (size_t i = 0, n = u16(4); i < n && 12 + 16 * i + 16 <= program.size(); ++i)
        if (program.compare(12 + 16 * i, 4, "cmap") == 0)
            cmap = u32(12 + 16 * i + 8);
    for (size_t i = 0, n = cmap != 0 ? u16(cmap + 2) : 0; i < n; ++i)
        if (u16(cmap + 4 + 8 * i) == 3 && u16(cmap + 4 + 8 * i + 2) == 1)
            subtable = u32(cmap + 4 + 8 * i + 4);
    if (subtable == 0)
        return "";
    put16(cmap + 2, 1);
    put16(cmap + 4, 4611);
    put16(cmap + 6, 0);
    put16(cmap + 8, subtable >> 16);
    put16(cmap + 10, subtable & 0xFFFF);
    return readertest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
        Stream("BT /F1 24 Tf 10 100 Td (ABC) Tj ET"),
        "<< /Type /Font /Subtype /TrueType /BaseFont /LiberationSans /FirstChar 65 /LastChar 67 /Widths [667 667 722] "
        "/FontDescriptor 6 0 R >>",
        "<< /Type /FontDescriptor /FontName /LiberationSans /Flags 4 /FontBBox [-543 -303 1302 980] /ItalicAngle 0 "
        "/Ascent 905 /Descent -212 /CapHeight 729 /StemV 80 /FontFile2 7 0 R >>",
        Stream(program, " /Length1 " + std::to_string(program.size())),
    });
}

// An embedded Type 1 font (NimbusSans) with a Type 3 font's /Resources, whose ZapfDingbats
// (not embedded) a check box's appearance shows too: as a font's entries, or a form's with the
// font's (a damaged file that joined a form with the font: Type XObject, Subtype Form). The
// resources were copied while the font was, their font as the font's entries, and the appearance
// took that copy (ended 6: "The font ZapfDingbats must be embedded."). So is the font that holds
// the check box's Parent instead (a damaged file that joined the font with a widget), whose widget
// names ZapfDingbats in its default resources before its appearance: the copy reached the
// widget's resources while it converted the font, and copied ZapfDingbats as that font's entry.
// Empty when the program is not installed.
std::string FontWithResourcesOfAnAppearanceFont(bool bJoinedWithAForm, bool bWidgetsParent = false) {
    const std::string program = ReadFile("/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1");
    const size_t nClear = program.find("eexec");
    if (program.empty() || nClear == std::string::npos)
        return "";
    const std::string kind = bJoinedWithAForm ? "/Type /XObject /Subtype /Form /FormType 1" : "/Type /Font /Subtype /Type1";
    const std::string reach = bWidgetsParent ? "/Parent 6 0 R" : "/Resources << /Font << /ZaDb 9 0 R >> >>";
    const std::string defaults = bWidgetsParent ? "/DR << /Font << /ZaDb 9 0 R >> >> /DA (0 g /ZaDb 0 Tf) " : "";
    return readertest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [6 0 R] >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /Annots [7 0 R] "
        "/Resources << /Font << /F1 5 0 R >> >> >>",
        Stream("BT /F1 12 Tf 10 200 Td (AB) Tj ET"),
        "<< " + kind + " /BaseFont /NimbusSans-Regular /FirstChar 65 /LastChar 66 /Widths [667 667] "
        "/Encoding /WinAnsiEncoding /FontDescriptor 10 0 R " + reach + " >>",
        "<< /FT /Btn /T (cb) /V /On /Kids [7 0 R] >>",
        "<< " + defaults + "/Type /Annot /Subtype /Widget /Parent 6 0 R /AS /On /Rect [50 50 70 70] /F 4 /P 3 0 R "
        "/MK << /CA (4) >> /AP << /N << /On 8 0 R >> >> >>",
        Stream("q 0 g BT /ZaDb 12 Tf 4 5 Td (4) Tj ET Q",
               " /Type /XObject /Subtype /Form /BBox [0 0 20 20] /Resources << /Font << /ZaDb 9 0 R >> >>"),
        "<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>",
        "<< /Type /FontDescriptor /FontName /NimbusSans-Regular /Flags 32 /FontBBox [-210 -299 1032 1075] "
        "/ItalicAngle 0 /Ascent 905 /Descent -212 /CapHeight 700 /StemV 80 /FontFile 11 0 R >>",
        Stream(program, Type1ProgramLengths(program, nClear)),
    });
}
std::string Type1FontWithResourcesOfAnAppearanceFont() { return FontWithResourcesOfAnAppearanceFont(false); }
std::string FormJoinedWithAFontOfResourcesOfAnAppearanceFont() { return FontWithResourcesOfAnAppearanceFont(true); }
std::string Type1FontWithAWidgetsParentOfAnAppearanceFont() { return FontWithResourcesOfAnAppearanceFont(false, true); }

// A font whose Subtype a damaged file lost (a name of no font's), named first by a key of no role
// of another page (a damaged /Resources key) and then as the second page's font: the document
// reads Times-Roman (not embedded) as a Type 1 font, and poppler draws it. The key of no role
// copied the font as it was, and the font's role converted a clone of it, which the copy read as
// a new font, neither prepared nor embedded (ended 6: "The font Times-Roman must be embedded.").
std::string FontOfADamagedSubtypeReachedFirstByAKeyOfNoRole() {
    return readertest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 5 0 R /ResourceFont << /F1 6 0 R >> "
        "/Resources << >> >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 7 0 R /Resources << /Font << /F1 6 0 R >> >> >>",
        Stream("BT /F1 12 Tf 10 200 Td (Page one) Tj ET"),
        "<< /BaseFont /Times-Roman /Encoding /WinAnsiEncoding /Subtype /Foo >>",
        Stream("BT /F1 12 Tf 10 200 Td (Page two) Tj ET"),
    });
}

// An object of another kind that the file joined with the font before it (a damaged file: the
// font's entries, then the other's, its Type last), which the page names as its font: the
// catalog with Helvetica's entries (not embedded), or the page itself with an embedded TrueType
// font's. The document reads a font of its Subtype, whose text viewers draw, but the resource
// named the object's own copy: a font of the catalog's Type without the program given to it
// (ended 6: "The value of the key Type is Catalog but must be Font.", "The font Helvetica must be
// embedded."). The font is copied apart, with a font's entries alone (copied with the page's, it
// wrote a second page tree node and an unconverted copy of the page's content). So is the
// catalog whose font's Subtype is damaged too (a swap: /Tyabels), which the document reads as a
// Type 1 font and poppler draws: the catalog's copy was the font (ended 6: "The value of the key
// Subtype is Tyabels but must be Type1 or MMType1 or TrueType or Type3 or Type0."), and the
// catalog whose font lost its Subtype, which the document reads as a font all the same (ended 6:
// "The key Subtype is required but missing.").
std::string CatalogThatIsThePagesFont(const std::string& subtype = "/Subtype /Type1") {
    return readertest::MakePdf({
        "<< " + subtype + " /BaseFont /Helvetica /Encoding /WinAnsiEncoding /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /Resources << /Font << /F1 1 0 R >> >> >>",
        Stream("BT /F1 24 Tf 10 100 Td (ABC) Tj ET"),
    });
}
// A widget joined with a font (a damaged file's swap: the widget's entries, then Helvetica's)
// that a page lists as its annotation and names as its font: its copy was the widget's, the
// font written with an annotation's Type and Subtype (ended 6: "The value of the key Subtype is
// Widget but must be Type1 or MMType1 or TrueType or Type3 or Type0."). The font is copied apart
// with a font's entries alone, as for the catalog or a page, its Type and Subtype reported.
// So is a widget that lost its Type ("without-type"), an annotation by its Subtype alone, and
// one that is also the form's field and the font of its default resources ("field-without-
// type"): the font's copy was the object's own, which the page listed as its annotation (ended
// 6: "The value of the key Type is Font but must be Annot.", "The key Rect is required but
// missing.").
std::string WidgetThatIsThePagesFont(const std::string& kind = "") {
    const bool bField = kind == "field-without-type";
    return readertest::MakePdf({
        bField ? "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R] /DR << /Font << /F1 5 0 R >> >> >> >>"
               : "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /Annots [5 0 R] "
        "/Resources << /Font << /F1 5 0 R >> >> >>",
        Stream("BT /F1 24 Tf 10 100 Td (ABC) Tj ET"),
        std::string("<< ") + (kind.empty() ? "/Type /Annot " : "") + (bField ? "/FT /Tx /T (a) " : "") +
            "/Subtype /Widget /Rect [0 0 0 0] /F 4 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
    });
}
std::string PageThatIsItsOwnFont() {
    const std::string program = ReadFile("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf");
    if (program.empty())
        return "";
    return readertest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Subtype /TrueType /BaseFont /LiberationSans /FirstChar 65 /LastChar 67 /Widths [667 667 722] /Encoding "
        "/WinAnsiEncoding /FontDescriptor 5 0 R /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R "
        "/Resources << /Font << /F1 3 0 R >> >> >>",
        Stream("BT /F1 24 Tf 10 100 Td (ABC) Tj ET"),
        "<< /Type /FontDescriptor /FontName /LiberationSans /Flags 32 /FontBBox [-544 -303 1302 980] /ItalicAngle 0 "
        "/Ascent 905 /Descent -212 /CapHeight 700 /StemV 80 /FontFile2 6 0 R >>",
        Stream(program, " /Length1 " + std::to_string(program.size())),
    });
}

// A font's object that a damaged Kids entry of the page tree lists as a page, which the tree
// reads as one (a dictionary without Type, or of a page's Type, with no Subtype or with a
// page's MediaBox): a font without Type and Subtype ("font"), one of a page's Type ("page-type"),
// an embedded font's descriptor without Type ("descriptor") or a composite font's descendant
// without Type ("descendant"). The tree's copy made the object a page, and that page was the
// font, descriptor or descendant the copy wrote (ended 6: "The value of the key Type is Page but
// must be Font.", "... but must be FontDescriptor."). Each is converted in a copy of its own,
// with its role's entries alone (copied with a page's, its Parent wrote a second node of the
// tree), and the page stays the page the tree lists.
std::string FontObjectThatTheKidsListAsAPage(const std::string& kind) {
    const std::string program = ReadFile("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf");
    if (program.empty())
        return "";
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        kind == "font" || kind == "page-type" ? "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>"
                                              : "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
        Stream(kind == "descendant" ? "BT /F1 24 Tf 10 100 Td <002400250026> Tj ET"
                                    : "BT /F1 24 Tf 10 100 Td (ABC) Tj ET"),
    };
    const std::string descriptor = "/FontName /LiberationSans /Flags 32 /FontBBox [-544 -303 1302 980] /ItalicAngle 0 "
                                   "/Ascent 905 /Descent -212 /CapHeight 700 /StemV 80 /FontFile2 7 0 R";
    if (kind == "font") {
        objects.push_back("<< /BaseFont /Helvetica /Parent 2 0 R >>");
    } else if (kind == "page-type") {
        objects.push_back("<< /Type /Page /BaseFont /Helvetica /Parent 2 0 R /MediaBox [0 0 300 300] >>");
    } else if (kind == "descriptor") {
        objects.push_back("<< /Type /Font /Subtype /TrueType /BaseFont /LiberationSans /FirstChar 65 /LastChar 67 "
                          "/Widths [667 667 722] /Encoding /WinAnsiEncoding /FontDescriptor 6 0 R >>");
        objects.push_back("<< " + descriptor + " >>");
        objects.push_back(Stream(program, " /Length1 " + std::to_string(program.size())));
    } else {
        objects.push_back("<< /Type /Font /Subtype /Type0 /BaseFont /LiberationSans /Encoding /Identity-H "
                          "/DescendantFonts [6 0 R] >>");
        objects.push_back("<< /Subtype /CIDFontType2 /MediaBox [0 0 300 300] /BaseFont /LiberationSans /CIDSystemInfo "
                          "<< /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 8 0 R /DW 1000 "
                          "/W [36 [667 667 722]] /CIDToGIDMap /Identity >>");
        objects.push_back(Stream(program, " /Length1 " + std::to_string(program.size())));
        objects.push_back("<< /Type /FontDescriptor " + descriptor + " >>");
    }
    return readertest::MakePdf(objects);
}

// Text after an operator no reader knows inside a compatibility section (a damaged byte of its
// "EX"), which viewers skip as the copy does: the analysis ended the content at it, so that the
// text's font (Verdana, not embedded) was never found shown, and the copy wrote it unembedded
// (ended 6: "The font Verdana must be embedded.").
std::string FontShownAfterAnUnknownOperatorOfACompatibilitySection() {
    return readertest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
        Stream("BX q 1 0 0 1 50 8 cm Q E2\nBT /F1 24 Tf 10 100 Td (ABC) Tj ET"),
        "<< /Type /Font /Subtype /TrueType /BaseFont /Verdana /FirstChar 65 /LastChar 67 /Widths [684 686 698] "
        "/Encoding /WinAnsiEncoding /FontDescriptor 6 0 R >>",
        "<< /Type /FontDescriptor /FontName /Verdana /Flags 32 /FontBBox [-559 -303 1522 1050] /ItalicAngle 0 "
        "/Ascent 1005 /Descent -210 /CapHeight 727 /StemV 80 >>",
    });
}

// A composite font whose CMap's name is damaged (read as Identity-H, under a name no list holds:
// the copy embeds the CMap it is read with) and whose collection's strings are damaged: bytes
// outside plain ASCII, which the copy wrote as plain ASCII for the descendant but as their UTF-8
// reading for the CMap (ended 6: "The value of the key Registry is ... but must be ..."), or
// PostScript's string delimiters, which the CMap's program held unescaped (ended 6: "Format error
// in CMap"). Empty when the program is not installed.
// A page (objects 1 to 4) showing CIDs 36 to 38 ("ABC") at 24 points with the composite font 5
// given (whose DescendantFonts is [8 0 R]), over the installed LiberationSans program: its
// descriptor 6, the program 7 and the CIDFont 8 of the collection's Registry and Ordering given;
// the objects after, from 9 on. Empty when the program is not installed.
std::string LiberationCompositeFontPdf(const std::string& font, const std::vector<std::string>& after = {},
                                       const std::string& registry = "(Adobe)",
                                       const std::string& ordering = "(Identity)",
                                       const std::string& page = "", const std::string& content = "") {
    const std::string program = ReadFile("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf");
    if (program.empty())
        return "";
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        page.empty() ? "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /Resources << /Font << "
                       "/F1 5 0 R >> >> >>"
                     : page,
        Stream(page.empty() ? "BT /F1 24 Tf 10 100 Td <002400250026> Tj ET" : content),
        font,
        "<< /Type /FontDescriptor /FontName /LiberationSans /Flags 32 /FontBBox [-544 -303 1302 980] /ItalicAngle 0 "
        "/Ascent 905 /Descent -212 /CapHeight 700 /StemV 80 /FontFile2 7 0 R >>",
        Stream(program, " /Length1 " + std::to_string(program.size())),
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /LiberationSans /CIDSystemInfo << /Registry " + registry +
            " /Ordering " + ordering +
            " /Supplement 0 >> /FontDescriptor 6 0 R /DW 1000 /W [36 [667 667 722]] /CIDToGIDMap /Identity >>",
    };
    objects.insert(objects.end(), after.begin(), after.end());
    return readertest::MakePdf(objects);
}

std::string CMapWrittenForADamagedCollection(const std::string& registry, const std::string& ordering) {
    return LiberationCompositeFontPdf(
        "<< /Type /Font /Subtype /Type0 /BaseFont /LiberationSans /Encoding /Ident#acty-H /DescendantFonts [8 0 R] >>",
        {}, registry, ordering);
}
std::string CMapWrittenForACollectionOfNoPlainAscii() {
    return CMapWrittenForADamagedCollection("<140162f5c1>", "<020c63d4cce7502e>");
}
std::string CMapWrittenForACollectionOfStringDelimiters() {
    return CMapWrittenForADamagedCollection("(Ad\\(obe)", "(Iden\\\\tity\\))");
}

// A vertical composite font whose CIDFont's DW2 lost its closing bracket (a damaged file's
// "/DW2[880 -1FontDescriptor 6 0 R/Subtype/CIDFontType2...": the keys after it stand in the array),
// so that the CIDFont lost its Subtype and, where the array holds it, its descriptor. Without
// the descriptor the font gets an installed program, whose CIDFont the copy writes with the
// input's DW2 (ended 6: "The value of the key DW2[2] must be of type number."); with it, the
// CIDFont is written with the Subtype it was read as, and the analysis of the input judged its
// entries by no table. The DW2 is left out, as poppler reads it.
std::string CIDFontWhoseDW2HoldsItsLaterKeys(bool bDescriptorInTheArray) {
    const std::string keys = bDescriptorInTheArray ? "/DW2 [880 -1 /FontDescriptor 6 0 R /Subtype /CIDFontType2 /Type /Font]"
                                                   : "/FontDescriptor 6 0 R /CIDToGIDMap /Identity /DW2 [880 -1000 "
                                                     "/Subtype /CIDFontType2 /Type /Font]";
    return LiberationCompositeFontPdf(
        "<< /Type /Font /Subtype /Type0 /BaseFont /LiberationSans /Encoding /Identity-V /DescendantFonts [9 0 R] >>",
        {"<< /BaseFont /LiberationSans /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /DW "
         "1000 /W [36 [667 667 722]] " + keys + " >>"});
}
std::string CIDFontWhoseDW2HoldsItsDescriptor() { return CIDFontWhoseDW2HoldsItsLaterKeys(true); }
std::string CIDFontWhoseDW2HoldsItsSubtype() { return CIDFontWhoseDW2HoldsItsLaterKeys(false); }

// A composite font whose embedded CMap has a damaged range: a two-byte range whose last code has
// three bytes (read by its first two, it ends before it begins and maps no code), or a one-byte
// range whose last code has two (it maps the one-byte codes from its first on), among its CID or
// its notdef ranges. The copy writes the CMap it reads, and wrote such a range as it was: a count
// of lines below zero, a code space of a two-byte range ending before it begins, a one-byte code
// of three digits (ended 6: "Format error in CMap"). Empty when the program is not installed.
std::string EmbeddedCMapWithADamagedRange(const std::string& ranges) {
    const std::string cmap =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CIDSystemInfo << /Registry (Adobe) /Ordering "
        "(Identity) /Supplement 0 >> def /CMapName /Damaged-H def /CMapType 1 def 1 begincodespacerange <0000> <FFFF> "
        "endcodespacerange 1 begincidrange <0024> <0026> 36 endcidrange " +
        ranges + " endcmap CMapName currentdict /CMap defineresource pop end end";
    return LiberationCompositeFontPdf(
        "<< /Type /Font /Subtype /Type0 /BaseFont /LiberationSans /Encoding 9 0 R /DescendantFonts [8 0 R] >>",
        {Stream(cmap, " /Type /CMap /CMapName /Damaged-H /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) "
                      "/Supplement 0 >>")});
}
std::string EmbeddedCMapWithACIDRangeEndingBeforeItBegins() {
    return EmbeddedCMapWithADamagedRange("1 begincidrange <d740> <0d74ce> 447 endcidrange");
}
std::string EmbeddedCMapWithAOneByteCIDRangeEndingAtATwoByteCode() {
    return EmbeddedCMapWithADamagedRange("1 begincidrange <41> <0142> 37 endcidrange");
}
std::string EmbeddedCMapWithDamagedNotdefRanges() {
    return EmbeddedCMapWithADamagedRange("2 beginnotdefrange <d740> <0d74ce> 1 <41> <0142> 1 endnotdefrange");
}

// A composite font over a Japan1 CIDFont without a program, whose CMap name is unknown (a flipped
// byte: /Identity-HH, read as Identity-H), shows the CIDs 14 to 28 ("-./0123456789:;"). A
// substitute (NotoSansCJKjp) stands in, its glyphs found by the collection's characters, and the
// copy writes the CMap of the shown ranges. That CMap lost the collection's characters: the
// stand-in's map then took each code for the glyph of its number, and the charset gave codes 14
// and 15 no glyph (ended 6: "The glyph for character 15 in font 'NotoSansCJKjp-Regular' is
// missing."; the page showed other glyphs). Empty when the substitute is not installed.
std::string UnknownCMapNameOverAJapan1FontWithoutProgram() {
    if (!std::filesystem::exists("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"))
        return "";
    std::string codes;
    char sz[8];
    for (int c = 14; c <= 28; ++c) {
        std::snprintf(sz, sizeof sz, "%04X", c);
        codes += sz;
    }
    return readertest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
        Stream("BT /F1 18 Tf 10 100 Td <" + codes + "> Tj ET"),
        "<< /Type /Font /Subtype /Type0 /BaseFont /ArialUnicodeMS /Encoding /Identity-HH /DescendantFonts [6 0 R] >>",
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ArialUnicodeMS /CIDSystemInfo << /Registry (Adobe) "
        "/Ordering (Japan1) /Supplement 2 >> /FontDescriptor 7 0 R /DW 556 >>",
        "<< /Type /FontDescriptor /FontName /ArialUnicodeMS /Flags 32 /FontBBox [-1011 -330 2260 1078] /ItalicAngle 0 "
        "/Ascent 1069 /Descent -271 /CapHeight 728 /StemV 80 >>",
    });
}

// A composite font whose Subtype was lost (an empty array, a damaged value; or no key at all)
// over an embedded CMap of one-byte codes, shown with "ABC" on the page, in a form the page paints
// or in an annotation's appearance. Read as the composite font its DescendantFonts make it, it
// reads the codes through the CMap; the copy judged its entries as a simple font's, wrote the
// CMap as an empty encoding dictionary and left the codes of one byte (ended 6: "The value of the
// key Encoding must be of type name or stream.", "The encoding for character code 16706 in font
// 'LiberationSans' is missing."). Empty when the program is not installed.
std::string CompositeFontWithoutSubtypeOverAOneByteCMap(const std::string& subtype, const std::string& where) {
    const std::string cmap =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CIDSystemInfo << /Registry (Adobe) /Ordering "
        "(Identity) /Supplement 0 >> def /CMapName /OneByte def /CMapType 1 def 1 begincodespacerange <00> <FF> "
        "endcodespacerange 1 begincidrange <41> <43> 36 endcidrange endcmap CMapName currentdict /CMap defineresource "
        "pop end end";
    const std::string unicode =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /U def /CMapType 2 def 1 "
        "begincodespacerange <00> <FF> endcodespacerange 1 beginbfrange <41> <43> <0041> endbfrange endcmap CMapName "
        "currentdict /CMap defineresource pop end end";
    const std::string text = "BT /F1 24 Tf 10 100 Td (ABC) Tj ET";
    const std::string form = " /Type /XObject /Subtype /Form /BBox [0 0 300 300] /Resources << /Font << /F1 5 0 R >> >>";
    std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R";
    std::string content = text, shown = "<< >>";
    if (where == "page") {
        page += " /Resources << /Font << /F1 5 0 R >> >> >>";
    } else if (where == "form") {
        page += " /Resources << /XObject << /Fm1 11 0 R >> >> >>";
        content = "/Fm1 Do";
        shown = Stream(text, form);
    } else {
        page += " /Annots [11 0 R] /Resources << >> >>";
        content = "";
        shown = "<< /Type /Annot /Subtype /FreeText /Rect [0 0 300 300] /F 4 /DA (/F1 24 Tf 0 g) /AP << /N 12 0 R >> >>";
    }
    return LiberationCompositeFontPdf(
        "<< /Type /Font " + subtype + " /BaseFont /LiberationSans /Encoding 9 0 R /DescendantFonts [8 0 R] "
            "/ToUnicode 10 0 R >>",
        {Stream(cmap, " /Type /CMap /CMapName /OneByte /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) "
                      "/Supplement 0 >>"),
         Stream(unicode), shown, Stream(text, form)},
        "(Adobe)", "(Identity)", page, content);
}

// A non-symbolic TrueType font of a standard name (Helvetica) whose program of ten squares has no
// character map (lost in a damaged file), its codes the glyph indexes, shows code 3, which
// WinAnsi does not name and whose glyph is empty, and "AB", beyond the program's glyphs. The
// program needs a Unicode character map, whose rebuild gave way to the shown code without a
// name; that code then left the text, "A" and "B" got copies of .notdef, and the program was
// written without a character map: a reader took each code for the glyph of its index (ended 6:
// "The embedded TrueType font ... contains no non-symbolic cmap entries.", "The glyph for
// character 65 ... is missing.", or where the indexes hold glyphs, "The width for character ...
// does not match.").
std::string TrueTypeWithoutCmapShowingAnUnnamedCode() {
    std::vector<ttftest::Bytes> glyphs(10, ttftest::Square());
    glyphs[3].clear();
    std::string widths = "600";
    for (int c = 4; c < 65; ++c)
        widths += " 0";
    return TrueTypePage(ttftest::Sfnt(ttftest::BasicTables(glyphs)),
                        "/FirstChar 3 /LastChar 66 /Widths [" + widths + " 700 700] /Encoding /WinAnsiEncoding", 32, {},
                        "(\\003AB)", "TrueType", "ABCDEF+Helvetica");
}

// A page without Parent (repaired as the file is read, so that the page stays in memory from the
// analysis on) whose resources hold the font's dictionary directly, of a BaseFont that is no
// UTF-8 (a damaged byte): a simple font the input does not embed, or a composite one over an
// embedded program. The font is renamed to UTF-8 in its dictionary, by whose content a direct
// dictionary is found: the content's copy found it no more and read a font of its own, which
// nothing had prepared (ended 6: "The font TimeÆ-Roman must be embedded.", "The width for
// character 43 in font 'Liberátion' does not match."). Empty when the program is not installed.
std::string DirectFontOfANonUtf8NameOnARepairedPage(const std::string& font, const std::string& shown,
                                                    const std::vector<std::string>& more) {
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /MediaBox [0 0 300 300] /Contents 4 0 R /Resources << /Font << /F1 " + font + " >> >> >>",
        Stream("BT /F1 18 Tf 10 100 Td " + shown + " Tj ET"),
    };
    objects.insert(objects.end(), more.begin(), more.end());
    return readertest::MakePdf(objects);
}
std::string DirectType1FontOfANonUtf8NameOnARepairedPage() {
    return DirectFontOfANonUtf8NameOnARepairedPage("<< /Type /Font /Subtype /Type1 /BaseFont /Time\xc6-Roman >>",
                                                   "(Hello World)", {});
}
std::string DirectCompositeFontOfANonUtf8NameOnARepairedPage() {
    const std::string program = ReadFile("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf");
    if (program.empty())
        return "";
    return DirectFontOfANonUtf8NameOnARepairedPage(
        "<< /Type /Font /Subtype /Type0 /BaseFont /Liber\xe1tion /Encoding /Identity-H /DescendantFonts [5 0 R] >>",
        "<002B>",
        {"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Liber\xe1tion /CIDSystemInfo << /Registry (Adobe) /Ordering "
         "(Identity) /Supplement 0 >> /FontDescriptor 6 0 R /DW 1000 /CIDToGIDMap /Identity >>",
         "<< /Type /FontDescriptor /FontName /Liber\xe1tion /Flags 32 /FontBBox [-544 -303 1302 980] /ItalicAngle 0 "
         "/Ascent 905 /Descent -212 /CapHeight 700 /StemV 80 /FontFile2 7 0 R >>",
         Stream(program, " /Length1 " + std::to_string(program.size()))});
}

// A composite font whose program is a name-keyed CFF one (NimbusSans's OpenType program, or its
// bare CFF table), shown with Identity-H, whose text has a CID beyond the program's glyphs (a
// damaged file that lost its CIDToGIDMap). Such a program is written CID-keyed with each glyph's
// index as its CID: the copy of the glyph added for that CID took the index, not the CID (ended
// 6: "The glyph for character 4095 in font 'ABCDEF+NimbusSans-Regular' is missing."). Empty
// when the program is not installed.
// The CFF table of an OpenType program (empty when it has none).
std::string CffTableOf(const std::string& program) {
    if (program.size() < 12)
        return "";
    auto u16 = [&](size_t at) { return (static_cast<unsigned char>(program[at]) << 8) | static_cast<unsigned char>(program[at + 1]); };
    auto u32 = [&](size_t at) { return (static_cast<uint32_t>(u16(at)) << 16) | static_cast<uint32_t>(u16(at + 2)); };
    for (size_t i = 0, n = u16(4); i < n && 12 + 16 * i + 16 <= program.size(); ++i)
        if (program.compare(12 + 16 * i, 4, "CFF ") == 0 && u32(12 + 16 * i + 8) + u32(12 + 16 * i + 12) <= program.size())
            return program.substr(u32(12 + 16 * i + 8), u32(12 + 16 * i + 12));
    return "";
}

std::string NameKeyedCffShownBeyondItsGlyphs(const char* szSubtype, const char* szFile, bool bBare) {
    std::string program = ReadFile("/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf");
    if (program.size() < 12)
        return "";
    if (bBare) {
        program = CffTableOf(program);
        if (program.empty())
            return "";
    }
    return readertest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
        Stream("BT /F1 24 Tf 10 100 Td <0024002500260fff0027> Tj ET"),
        "<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+NimbusSans-Regular /Encoding /Identity-H "
        "/DescendantFonts [6 0 R] >>",
        std::string("<< /Type /Font /Subtype /") + szSubtype +
            " /BaseFont /ABCDEF+NimbusSans-Regular /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) "
            "/Supplement 0 >> /FontDescriptor 7 0 R /DW 600 >>",
        std::string("<< /Type /FontDescriptor /FontName /ABCDEF+NimbusSans-Regular /Flags 32 /FontBBox [-210 -299 1032 "
                    "1075] /ItalicAngle 0 /Ascent 905 /Descent -212 /CapHeight 700 /StemV 80 /") +
            szFile + " 8 0 R >>",
        Stream(program, std::string(szFile) == "FontFile3" ? (bBare ? " /Subtype /CIDFontType0C" : " /Subtype /OpenType")
                                                           : ""),
    });
}
std::string OpenTypeCffShownBeyondItsGlyphs() { return NameKeyedCffShownBeyondItsGlyphs("CIDFontType0", "FontFile3", false); }
std::string BareCffShownBeyondItsGlyphs() { return NameKeyedCffShownBeyondItsGlyphs("CIDFontType0", "FontFile3", true); }
std::string OpenTypeCffAsTrueTypeShownBeyondItsGlyphs() {
    return NameKeyedCffShownBeyondItsGlyphs("CIDFontType2", "FontFile2", false);
}

// A simple font named TrueType over a CFF program (NimbusSans's OpenType program in its FontFile2
// or FontFile3, or its bare CFF table), of symbolic flags (a damaged value), shown "Hello" with
// codes 1 to 4 its Differences name. Viewers draw it as the Type 1 font its program is, its codes
// through those names. The copy kept it a TrueType font, the encoding left out as a symbolic
// TrueType font's (ended 6: "The value of the key FontFile3 is OpenType font program with CFF
// table but must be OpenType font program with glyf table.", "The encoding for character code 1
// in font 'NimbusSans-Regular' is missing."). Empty when the program is not installed.
std::string SymbolicTrueTypeOverACffProgram(const char* szFile, const char* szFileSubtype) {
    std::string program = ReadFile("/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf");
    if (std::string(szFileSubtype) == "Type1C")
        program = CffTableOf(program);
    if (program.empty())
        return "";
    return readertest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
        Stream("BT /F1 36 Tf 10 100 Td <0102030304> Tj ET"),
        "<< /Type /Font /Subtype /TrueType /BaseFont /NimbusSans-Regular /Encoding << /Type /Encoding /Differences "
        "[1 /H /e /l /o] >> /FirstChar 1 /LastChar 4 /Widths [722 556 222 556] /FontDescriptor 6 0 R >>",
        std::string("<< /Type /FontDescriptor /FontName /NimbusSans-Regular /Flags 4 /FontBBox [-210 -299 1032 1075] "
                    "/ItalicAngle 0 /Ascent 905 /Descent -212 /CapHeight 700 /StemV 80 /") +
            szFile + " 7 0 R >>",
        Stream(program, *szFileSubtype != 0 ? std::string(" /Subtype /") + szFileSubtype
                                            : " /Length1 " + std::to_string(program.size())),
    });
}

// Two like Type 1 fonts of one descriptor over NimbusSans's OpenType program (FontFile3), each
// shown "Hello" with codes 1 to 4 its Differences name. At PDF/A-1 a simple font's OpenType
// program goes bare, which the copy did only for a program of one font: the shared one stayed
// (ended 6 at PDF/A-1b: "Font NimbusSans-Regular has an OpenType font program that is not
// allowed."). Empty when the program is not installed.
std::string TwoType1FontsSharingAnOpenTypeProgram() {
    const std::string program = ReadFile("/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf");
    if (program.empty())
        return "";
    const std::string font = "<< /Type /Font /Subtype /Type1 /BaseFont /NimbusSans-Regular /Encoding << /Type /Encoding "
                             "/Differences [1 /H /e /l /o] >> /FirstChar 1 /LastChar 4 /Widths [722 556 222 556] "
                             "/FontDescriptor 6 0 R >>";
    return readertest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /Resources << /Font << /F1 5 0 R /F2 8 0 "
        "R >> >> >>",
        Stream("BT /F1 36 Tf 10 100 Td <0102030304> Tj /F2 36 Tf 0 -50 Td <0102030304> Tj ET"),
        font,
        "<< /Type /FontDescriptor /FontName /NimbusSans-Regular /Flags 32 /FontBBox [-210 -299 1032 1075] "
        "/ItalicAngle 0 /Ascent 905 /Descent -212 /CapHeight 700 /StemV 80 /FontFile3 7 0 R >>",
        Stream(program, " /Subtype /OpenType"),
        font,
    });
}

// Two composite fonts over embedded TrueType programs (LiberationSans), the first one's program's
// Length1 a reference to the second one's descendant (a damaged reference), which has no
// CIDToGIDMap. Followed as the program's entry, the descendant was copied without its role, and
// the second font's copy took that copy (ended 6: "The key CIDToGIDMap is required but missing.").
// Empty when the program is not installed.
std::string ProgramLengthNamingAnotherFontsDescendant() {
    const std::string program = ReadFile("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf");
    if (program.empty())
        return "";
    auto descendant = [](const char* szDescriptor, const char* szMap) {
        return std::string("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ABCDEF+LiberationSans /CIDSystemInfo << "
                           "/Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /DW 667 /FontDescriptor ") +
               szDescriptor + szMap + " >>";
    };
    auto descriptor = [](const char* szProgram) {
        return std::string("<< /Type /FontDescriptor /FontName /ABCDEF+LiberationSans /Flags 32 /FontBBox [-544 -303 "
                           "1302 980] /ItalicAngle 0 /Ascent 905 /Descent -212 /CapHeight 700 /StemV 80 /FontFile2 ") +
               szProgram + " >>";
    };
    return readertest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /Resources << /Font << /F1 5 0 R /F2 9 "
        "0 R >> >> >>",
        Stream("BT /F1 24 Tf 10 100 Td <00240025> Tj /F2 24 Tf 10 50 Td <00240025> Tj ET"),
        "<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+LiberationSans /Encoding /Identity-H /DescendantFonts "
        "[6 0 R] >>",
        descendant("7 0 R", " /CIDToGIDMap /Identity"),
        descriptor("8 0 R"),
        Stream(program, " /Length1 10 0 R"),
        "<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+LiberationSans /Encoding /Identity-H /DescendantFonts "
        "[10 0 R] >>",
        descendant("11 0 R", ""),
        descriptor("12 0 R"),
        Stream(program, " /Length1 " + std::to_string(program.size())),
    });
}

// A file of two pages whose first page paints in an Indexed colour space whose lookup is the
// object given (a damaged reference naming a part of the second page's font, read first), and
// whose second page shows the text given in font F1: the objects given, from object 5 on (the
// first page and its content follow them).
std::string FontPartReachedFirstAsALookup(const std::vector<std::string>& font, const std::string& shown,
                                          int nLookup) {
    const std::string first = std::to_string(5 + font.size());
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [" + first + " 0 R 3 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
        Stream("BT /F1 24 Tf 10 100 Td " + shown + " Tj ET"),
    };
    objects.insert(objects.end(), font.begin(), font.end());
    const std::string content = std::to_string(6 + font.size()), space = std::to_string(7 + font.size());
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents " + content +
                      " 0 R /Resources << /ColorSpace << /C1 " + space + " 0 R >> >> >>");
    objects.push_back(Stream("/C1 cs 0 sc 10 10 50 50 re f"));
    objects.push_back("[/Indexed /DeviceRGB 1 " + std::to_string(nLookup) + " 0 R]");
    return readertest::MakePdf(objects);
}

// A composite font over a TrueType program of three squares (its last table claiming more bytes
// than the program holds when cut), its DescendantFonts the array object 9, its CIDFont (object
// 8) of the entries given besides Subtype, BaseFont and descriptor, and the objects given from
// object 10 on; the lookup of the first page's colour space is the object given.
std::string CompositeFontPartReachedFirstAsALookup(int nLookup, const std::string& cidFontEntries, bool bCut,
                                                   const std::vector<std::string>& more = {}) {
    std::vector<std::pair<std::string, ttftest::Bytes>> tables =
        ttftest::BasicTables({ttftest::Square(), ttftest::Square(), ttftest::Square()});
    tables.emplace_back("prep", ttftest::Bytes(40, 0xB0));
    ttftest::Bytes sfnt = ttftest::Sfnt(tables);
    if (bCut)
        sfnt.resize(sfnt.size() - 6);
    const std::string program(sfnt.begin(), sfnt.end());
    std::vector<std::string> font = {
        "<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+Test /Encoding /Identity-H /DescendantFonts 9 0 R >>",
        "<< /Type /FontDescriptor /FontName /ABCDEF+Test /Flags 4 /FontBBox [0 0 500 700] /ItalicAngle 0 /Ascent 700 "
        "/Descent 0 /CapHeight 700 /StemV 80 /FontFile2 7 0 R >>",
        Stream(program, " /Length1 " + std::to_string(program.size())),
        "<< /Subtype /CIDFontType2 /BaseFont /ABCDEF+Test /FontDescriptor 6 0 R " + cidFontEntries + " >>",
        "[8 0 R]",
    };
    font.insert(font.end(), more.begin(), more.end());
    return FontPartReachedFirstAsALookup(font, "<00010002>", nLookup);
}

// The composite font's DescendantFonts named by the lookup: its CIDFont lost Type and CIDToGIDMap
// (a dictionary cut short), its program is cut. Reached through the lookup, the array and the
// CIDFont were copied as they were, and the font's copy took them (ended 6: "The key Type is
// required but missing.", "The key CIDToGIDMap is required but missing.", the program copied as
// it was; before PDF/A-2 "The key CIDSet is required but missing." as well).
std::string DescendantArrayReachedFirstAsALookup() {
    return CompositeFontPartReachedFirstAsALookup(
        9, "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /DW 600", true);
}

// The CIDFont's character collection, an object without Supplement, named by the lookup, or held
// by the CIDFont that the lookup names. Reached so, the collection was copied as it was, and the
// CIDFont's copy took that copy (ended 6: "The key Supplement is required but missing.").
std::string CharacterCollectionReachedFirstAsALookup() {
    return CompositeFontPartReachedFirstAsALookup(10, "/Type /Font /CIDSystemInfo 10 0 R /DW 600 /CIDToGIDMap /Identity",
                                                  false, {"<< /Registry (Adobe) /Ordering (Identity) >>"});
}
std::string CharacterCollectionOfACIDFontReachedFirstAsALookup() {
    return CompositeFontPartReachedFirstAsALookup(8, "/Type /Font /CIDSystemInfo 10 0 R /DW 600 /CIDToGIDMap /Identity",
                                                  false, {"<< /Registry (Adobe) /Ordering (Identity) >>"});
}

// The composite font's DescendantFonts, or its CIDFont, named by the lookup, the CIDFont without
// CIDSystemInfo: reached through the lookup first, the CIDFont was copied as it was there, and the
// font's descendant, copied apart, was written without a collection (ended 0).
std::string DescendantArrayWithoutCollectionReachedFirstAsALookup() {
    return CompositeFontPartReachedFirstAsALookup(9, "/Type /Font /DW 600 /CIDToGIDMap /Identity", false);
}
std::string CIDFontWithoutCollectionReachedFirstAsALookup() {
    return CompositeFontPartReachedFirstAsALookup(8, "/Type /Font /DW 600 /CIDToGIDMap /Identity", false);
}

// A TrueType font (LiberationSans) whose encoding, an object whose Type is of another name, is
// named by the lookup: copied as it was there, it was the copy the font took (ended 6: "The value
// of the key Type is Foo but must be Encoding."). Empty when the program is not installed.
std::string SimpleFontEncodingReachedFirstAsALookup() {
    const std::string program = ReadFile("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf");
    if (program.empty())
        return "";
    return FontPartReachedFirstAsALookup(
        {
            "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+LiberationSans /FirstChar 65 /LastChar 67 /Widths "
            "[667 667 722] /FontDescriptor 6 0 R /Encoding 8 0 R >>",
            "<< /Type /FontDescriptor /FontName /ABCDEF+LiberationSans /Flags 32 /FontBBox [-544 -303 1302 980] "
            "/ItalicAngle 0 /Ascent 905 /Descent -212 /CapHeight 700 /StemV 80 /FontFile2 7 0 R >>",
            Stream(program, " /Length1 " + std::to_string(program.size())),
            "<< /Type /Foo /BaseEncoding /WinAnsiEncoding >>",
        },
        "(ABC)", 8);
}

// A composite font of an embedded TrueType program (DejaVu Sans, its CIDs the glyphs of "Words",
// a ToUnicode giving their text) whose CIDFont has no CIDSystemInfo: left out, or given after a
// widths array damaged by a control byte, where the reading of the dictionary stops (losing
// CIDToGIDMap and DW as well), while viewers read on. The CMap is Identity-H, or embedded (object
// 10, of the collection Adobe-Identity-2 in its dictionary and its program). Copied without a
// collection, the CIDFont was one poppler draws none of the text of, which the analysis, which
// does not require the key, passed (ended 0). Empty when the program is not installed.
// With a collection given, the CIDFont of the embedded CMap has it, damaged.
enum class ELostCollection { kIdentity, kEmbeddedCMap, kDamagedWidths };
std::string CIDFontWithoutCollection(ELostCollection kind, const std::string& damaged = "") {
    const std::string program = ReadFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    if (program.empty())
        return "";
    const std::string collection = "<< /Registry (Adobe) /Ordering (Identity) /Supplement 2 >>";
    const std::string cmap = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CIDSystemInfo " +
                             collection + " def /CMapName /Test def /CMapType 1 def 1 begincodespacerange <0000> "
                             "<FFFF> endcodespacerange 1 begincidrange <0000> <FFFF> 0 endcidrange endcmap CMapName "
                             "currentdict /CMap defineresource pop end end";
    const std::string toUnicode = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /U def 1 "
                                  "begincodespacerange <0000> <FFFF> endcodespacerange 5 beginbfchar <003A> <0057> "
                                  "<0052> <006F> <0055> <0072> <0047> <0064> <0056> <0073> endbfchar endcmap CMapName "
                                  "currentdict /CMap defineresource pop end end";
    std::string widths = "/W [58 [989] 71 [635] 82 [612] 85 [411] 86 [521]";
    std::string rest = " /CIDToGIDMap /Identity";
    if (kind == ELostCollection::kDamagedWidths) {
        // (The literal is split so that the escape takes no digit after it.)
        widths += " 90 [300] \x07"
                  "92 93 500";
        for (int i = 0; i < 40; ++i)
            widths += " " + std::to_string(100 + 2 * i) + " " + std::to_string(101 + 2 * i) + " 600";
        rest = " /CIDSystemInfo " + collection + rest + " /DW 500";
    }
    if (!damaged.empty())
        rest = " /CIDSystemInfo " + damaged + rest;
    widths += "]";
    return readertest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R >> >> >>",
        Stream("BT /F1 24 Tf 20 100 Td <003A0052005500470056> Tj ET"),
        std::string("<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans /Encoding ") +
            (kind == ELostCollection::kEmbeddedCMap ? "10 0 R" : "/Identity-H") +
            " /DescendantFonts [6 0 R] /ToUnicode 9 0 R >>",
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans /FontDescriptor 7 0 R " + widths + rest +
            " >>",
        "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793 1232] "
        "/ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 /FontFile2 8 0 R >>",
        Stream(program, " /Length1 " + std::to_string(program.size())),
        Stream(toUnicode),
        Stream(cmap, " /Type /CMap /CMapName /Test /CIDSystemInfo " + collection),
    });
}

// A composite font of an embedded CMap (Adobe-Identity-2) whose CIDFont's collection is damaged
// so that the analysis of the input, which compares the two only where the CIDFont has both its
// Registry and its Ordering as strings, did not compare them: a token lost before the Registry
// (its Ordering a string that ran on over it, of control bytes), or a Registry of another kind
// (a flipped byte: "6Adobe)") with a Supplement above the CMap's, or a Registry lost with an
// Ordering of another collection. The copy wrote the CIDFont's Registry from the CMap and kept
// the rest: the two were at odds (ended 6: "The value of the key Ordering is Identity but must be
// Iden??tity.", "The value of the key Supplement is 2 but must be 3.").
std::string CIDFontOfACollectionThatRanOn() {
    return CIDFontWithoutCollection(ELostCollection::kEmbeddedCMap, "<< /Ordering (Iden\x01\ntity) /Supplement 2 >>");
}
std::string CIDFontOfARegistryOfAnotherKindAndALaterSupplement() {
    return CIDFontWithoutCollection(ELostCollection::kEmbeddedCMap,
                                    "<< /Registry 6 /Ordering (Identity) /Supplement 3 >>");
}
std::string CIDFontWithoutRegistryOfAnotherOrdering() {
    return CIDFontWithoutCollection(ELostCollection::kEmbeddedCMap, "<< /Ordering (Japan1) /Supplement 2 >>");
}

// A TrueType font of a standard encoding whose descriptor is an empty dictionary written in its
// dictionary (a damaged file's lost descriptor), one the form's default resources hold (shown
// nowhere) or the page shows: the copy completes the descriptor as the font reads, nonsymbolic
// with its encoding. Without a font to ask, the completion took it as symbolic, which a
// TrueType font with an encoding must not be (ended 6: "The dictionary must not contain the key
// 'Encoding'.").
std::string EmptyDirectDescriptorOfATrueTypeFont(bool bShown) {
    const std::string font = "<< /Type /Font /Subtype /TrueType /BaseFont /CourierNew /FirstChar 65 /LastChar 66 "
                             "/Widths [600 600] /Encoding /WinAnsiEncoding /FontDescriptor << >> >>";
    return readertest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [] /DR << /Font << /Co 5 0 R >> >> /DA (/Co 0 Tf 0 g) >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        std::string("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /Resources << ") +
            (bShown ? "/Font << /F1 5 0 R >> " : "") + ">> >>",
        Stream(bShown ? "BT /F1 24 Tf 10 100 Td (AB) Tj ET" : "0 0 1 rg 0 0 10 10 re f"),
        font,
    });
}
std::string EmptyDescriptorOfAFormFont() { return EmptyDirectDescriptorOfATrueTypeFont(false); }
std::string EmptyDescriptorOfAShownFont() { return EmptyDirectDescriptorOfATrueTypeFont(true); }

// A TrueType font without an encoding, one the form's default resources hold, whose descriptor
// names an object the damaged file lost (listed, but read as null), directly or through a
// reference again: copied, the reference named a null object, so the font had no descriptor
// nor the encoding a nonsymbolic one takes (ended 6: "The value of the key Encoding is
// Difference but must be WinAnsiEncoding or MacRomanEncoding."). It gets a descriptor of its
// own, reported.
std::string FormFontOfALostDescriptor(bool bChain) {
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [] /DR << /Font << /Ce 5 0 R >> >> /DA (/Ce 0 Tf 0 g) >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /Resources << >> >>",
        Stream("0 0 1 rg 0 0 10 10 re f"),
        "<< /Type /Font /Subtype /TrueType /BaseFont /CenturyOldst /FirstChar 65 /LastChar 66 /Widths [600 600] "
        "/FontDescriptor 6 0 R >>",
    };
    if (bChain)
        objects.push_back("7 0 R");
    objects.push_back("null");
    return readertest::MakePdf(objects);
}
std::string FormFontOfALostDescriptorDirectly() { return FormFontOfALostDescriptor(false); }
std::string FormFontOfALostDescriptorThroughAChain() { return FormFontOfALostDescriptor(true); }

// A Type 3 font whose glyph procedure declares a width beyond the numbers the level takes (a
// damaged file's merged digits): the rebuilt font's widths, taken from its procedures, held that
// number (ended 6: "A number value's absolute value is larger than 2^31-1."). It is written at the
// limit, reported: the glyphs after it stay far off the page.
std::string Type3WidthBeyondTheNumberLimit() {
    return readertest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /Resources << /Font << /T 5 0 R >> >> >>",
        Stream("BT /T 20 Tf 10 100 Td (ab) Tj ET"),
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] /FirstChar 97 "
        "/LastChar 98 /Widths [1000 1000] /Encoding << /Type /Encoding /Differences [97 /a /b] >> /CharProcs << /a 6 0 R "
        "/b 7 0 R >> /Resources << >> >>",
        Stream("5833655684 0 d0 0 0 500 500 re f"),
        Stream("1000 0 d0 0 0 500 500 re f"),
    });
}

// A check box whose form's default resources name an unembedded TrueType standard symbol font
// (ZapfDingbats, Symbol) as /ZaDb, shown by no content (the widget's appearance draws a frame),
// with the encoding given, or with a descriptor given too. Read as symbolic, its codes select the
// glyphs of the standard font's built-in encoding: the preparation renumbered them into that
// encoding, whose name (ZapfDingbatsEncoding, SymbolEncoding) the copy wrote as the font's
// Encoding, and without a descriptor the analysis read the font as nonsymbolic (ended 6: "The
// value of the key Encoding is ZapfDingbatsEncoding but must be WinAnsiEncoding or
// MacRomanEncoding or MacExpertEncoding."; "The value of the key Encoding is Difference but must
// be WinAnsiEncoding or MacRomanEncoding."; with a symbolic descriptor: "The dictionary must not
// contain the key 'Encoding'."). The copy has no Encoding, and a descriptor that says it is
// symbolic. With szShown, a page shows that text with the font as invisible text (which needs no
// program).
std::string FormDefaultSymbolicTrueTypeStandardFont(const char* szBaseFont, const std::string& encoding,
                                                    bool bDescriptor = false, const char* szShown = nullptr) {
    std::string widths;
    for (int c = 32; c <= 126; ++c)
        widths += " 700";
    const std::string content = szShown != nullptr ? std::string("BT 3 Tr /ZaDb 20 Tf 10 100 Td (") + szShown +
                                                         ") Tj ET"
                                                   : std::string("0 0 1 rg 10 10 20 20 re f");
    return readertest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] /DA (/Helv 0 Tf 0 g) "
        "/DR << /Font << /ZaDb 6 0 R >> >> >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 7 0 R /Annots [4 0 R] "
        "/Resources << /Font << /ZaDb 6 0 R >> >> >>",
        "<< /Type /Annot /Subtype /Widget /FT /Btn /T (cb) /V /Off /AS /Off /Rect [50 50 70 70] /F 4 /P 3 0 R "
        "/DA (/ZaDb 0 Tf 0 g) /MK << /CA (4) >> /AP << /N << /Off 5 0 R >> >> >>",
        Stream("0 g 1 1 18 18 re S", " /Type /XObject /Subtype /Form /BBox [0 0 20 20]"),
        std::string("<< /Type /Font /Subtype /TrueType /BaseFont /") + szBaseFont + encoding +
            " /FirstChar 32 /LastChar 126 /Widths [" + widths + "]" + (bDescriptor ? " /FontDescriptor 8 0 R" : "") +
            " >>",
        Stream(content),
        std::string("<< /Type /FontDescriptor /FontName /") + szBaseFont +
            " /Flags 4 /FontBBox [-1 -143 981 820] /ItalicAngle 0 /Ascent 820 /Descent -143 /CapHeight 700 "
            "/StemV 90 >>",
    });
}

// A page showing "4n" with ZapfDingbats (not embedded) whose encoding, or base encoding, has a
// name viewers do not know (a damaged name): they read the codes through the font's built-in
// encoding, a check mark and a square. The document read them through the standard encoding: the
// copy, which embeds a program for the font, wrote "4n" as their text and the advances of those
// names (ended 0, the square drawn over the check mark).
std::string ZapfDingbatsOfAnEncodingOfAnotherName(const char* szSubtype, const char* szEncoding) {
    return readertest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
        Stream("BT /F1 24 Tf 10 100 Td (4n) Tj ET"),
        std::string("<< /Type /Font /Subtype /") + szSubtype + " /BaseFont /ZapfDingbats /Encoding " + szEncoding +
            " >>",
    });
}

struct SConversion {
    int m_nExit = -1;
    std::string m_log;
    std::string m_fonts; // pdffonts of the output
    std::string m_qdf;   // the output in QDF form
    std::string m_text;  // pdftotext of the output
};

SConversion Convert(const std::string& pdf, const std::string& name, const char* szLevel = "pdfa-2b") {
    SConversion result;
    const fontconvtest::SConverted run = fontconvtest::ConvertAtLevel(pdf, "font-conformance", name, szLevel,
        [&result](const std::string&, const std::string& output) {
            result.m_fonts = tooltest::RunProcess({"/usr/bin/pdffonts", output}).m_out;
            result.m_qdf = tooltest::RunProcess({"/usr/bin/qpdf", "--qdf", "--object-streams=disable", output, "-"}).m_out;
            result.m_text = tooltest::RunProcess({"/usr/bin/pdftotext", output, "-"}).m_out;
        });
    result.m_nExit = run.m_nExit;
    result.m_log = run.m_log;
    return result;
}

// An embedded TrueType program (LiberationSans) of a font that shows only invisible text, with
// a code that the encoding names no glyph for and the program has none for (a damaged content
// stream's newline inside a string, as in an OCR layer over a scan). The program goes (such text
// needs none), but at PDF/A-2 the text still needs the code's glyph name: the copy kept the code
// (ended 6: "The encoding for character code 10 in font 'LiberationSans' is missing."). At PDF/A-1
// the font is written composite with its program, and the CIDSet lacked the shown code without a
// glyph, which for invisible text the analysis does not find missing (ended 6: "The value of the
// CIDSet[10] of font ASJHEX+LiberationSans is false but must be true."): the code gets a copy of
// .notdef, as a visible one does. Empty when the program is not installed.
std::string InvisibleCodeWithoutNameOfAFontWhoseProgramGoes(const char* szEncoding, const char* szText = "(a\\nb)") {
    const std::string program = ReadFile("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf");
    if (program.empty())
        return "";
    std::string widths;
    for (int c = 32; c <= 126; ++c)
        widths += " 500";
    return readertest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
        Stream(std::string("BT 3 Tr /F1 24 Tf 10 100 Td ") + szText + " Tj ET"),
        std::string("<< /Type /Font /Subtype /TrueType /BaseFont /LiberationSans /FirstChar 32 /LastChar 126 /Widths [") +
            widths + "] /Encoding " + szEncoding + " /FontDescriptor 6 0 R >>",
        "<< /Type /FontDescriptor /FontName /LiberationSans /Flags 32 /FontBBox [-544 -303 1302 980] /ItalicAngle 0 "
        "/Ascent 905 /Descent -212 /CapHeight 700 /StemV 80 /FontFile2 7 0 R >>",
        Stream(program, " /Length1 " + std::to_string(program.size())),
    });
}
std::string InvisibleWinAnsiCodeWithoutName() {
    return InvisibleCodeWithoutNameOfAFontWhoseProgramGoes("/WinAnsiEncoding");
}
std::string InvisibleStandardCodeWithoutName() {
    return InvisibleCodeWithoutNameOfAFontWhoseProgramGoes("/StandardEncoding");
}
// The code named by the font's differences (no encoding a TrueType font may have), and one that
// no encoding names shown after it: the program went, and with it the record of the shown codes,
// and the encoding that the font is given instead named none of them (ended 6 for code 10).
std::string InvisibleDifferencesCodeNamedByTheFont() {
    return InvisibleCodeWithoutNameOfAFontWhoseProgramGoes("<< /Differences [10 /x] >>", "<610a6281>");
}
// The same code named outside the glyph list, which the font's new encoding cannot name: it goes.
std::string InvisibleDifferencesCodeNamedOutsideTheGlyphList() {
    return InvisibleCodeWithoutNameOfAFontWhoseProgramGoes("<< /Differences [10 /g123] >>", "<610a6281>");
}

// A composite font of an embedded TrueType program (LiberationSans) that shows invisible text
// (an OCR layer) with a CID past the program's glyphs (a damaged content stream's code). Before
// PDF/A-2 the analysis finds no glyph missing for invisible text, so the copy gave the CID none,
// and its CIDSet, which lists every shown CID, lacked it (ended 6: "The value of the
// CIDSet[28672] of font ABCDEF+LiberationSans is false but must be true."). Empty when the
// program is not installed.
std::string InvisibleCIDPastTheGlyphsOfACompositeFont() {
    const std::string program = ReadFile("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf");
    if (program.empty())
        return "";
    return readertest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
        Stream("BT 3 Tr /F1 24 Tf 10 100 Td <004470000045> Tj ET"),
        "<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+LiberationSans /Encoding /Identity-H /DescendantFonts [8 0 R] >>",
        "<< /Type /FontDescriptor /FontName /ABCDEF+LiberationSans /Flags 32 /FontBBox [-544 -303 1302 980] /ItalicAngle "
        "0 /Ascent 905 /Descent -212 /CapHeight 700 /StemV 80 /FontFile2 7 0 R >>",
        Stream(program, " /Length1 " + std::to_string(program.size())),
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ABCDEF+LiberationSans /CIDSystemInfo << /Registry (Adobe) "
        "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 6 0 R /DW 500 /CIDToGIDMap /Identity >>",
    });
}

// Two fonts the input does not embed, alike, over one descriptor without a program: the first
// font is given an installed program and the second shares it through the descriptor. A
// TrueType stand-in is non-symbolic, so the shared descriptor's copy says so, but the second
// font was written as the symbolic font its input descriptor described, without an encoding
// (ended 6: "The value of the key Encoding is Difference but must be WinAnsiEncoding or
// MacRomanEncoding.").
std::string TwoUnembeddedFontsOfOneDescriptor(const char* szSubtype, int nFlags) {
    std::string widths;
    for (int c = 32; c <= 90; ++c)
        widths += " 500";
    const std::string font = std::string("<< /Type /Font /Subtype /") + szSubtype +
                             " /BaseFont /AVUQMX+nueva /FirstChar 32 /LastChar 90 /Widths [" + widths +
                             "] /FontDescriptor 7 0 R >>";
    return readertest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R /F2 6 0 R >> >> >>",
        Stream("BT /F1 20 Tf 10 100 Td (A) Tj ET BT /F2 20 Tf 10 150 Td (B) Tj ET"),
        font,
        font,
        "<< /Type /FontDescriptor /FontName /AVUQMX+nueva /Flags " + std::to_string(nFlags) +
            " /FontBBox [-217 -566 1009 1007] /ItalicAngle 0 /Ascent 891 /Descent -216 /CapHeight 0 /StemV 0 >>",
    });
}
std::string TwoUnembeddedTrueTypeFontsOfASymbolicDescriptor() {
    return TwoUnembeddedFontsOfOneDescriptor("TrueType", 6);
}
std::string TwoUnembeddedType1FontsOfADescriptorWithoutFlags() { return TwoUnembeddedFontsOfOneDescriptor("Type1", 0); }

// An unembedded TrueType font of invisible text (an OCR layer) whose Widths and descriptor were
// lost, or whose descriptor has no flags, and that has no encoding: read as symbolic, its codes
// select glyphs without names, yet the analysis asks for an encoding the font is not allowed. The
// copy wrote it as a Type 1 font, whose codes take their names from the standard encoding,
// which has none for the code 211 shown (ended 6: "The encoding for character code 211 in font
// 'Timer' is missing."). A Type 1 font of the same text whose ToUnicode gives the code a
// character has no name for it either: the copy kept the code for its character (ended 6 too).
std::string InvisibleFontWithoutEncoding(const char* szSubtype, const std::string& extra) {
    const std::string toUnicode =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /T def 1 begincodespacerange <00> <FF> "
        "endcodespacerange 2 beginbfrange <20> <7E> <0020> <D3> <D3> <00D3> endbfrange endcmap CMapName currentdict "
        "/CMap defineresource pop end end";
    return readertest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
        Stream("BT 3 Tr /F1 12 Tf 10 100 Td (INTRODUCCI\\323N) Tj ET"),
        std::string("<< /Type /Font /Subtype /") + szSubtype + " /BaseFont /Timer /Name /F1" + extra + " >>",
        "<< /Type /FontDescriptor /FontName /Timer /Flags 0 /FontBBox [0 0 1000 1000] /ItalicAngle 0 /Ascent 800 "
        "/Descent -200 /CapHeight 700 /StemV 80 >>",
        Stream(toUnicode),
    });
}
std::string InvisibleTrueTypeWithoutEncodingNorDescriptor() { return InvisibleFontWithoutEncoding("TrueType", ""); }
std::string InvisibleTrueTypeWithoutEncodingOfADescriptorWithoutFlags() {
    return InvisibleFontWithoutEncoding("TrueType", " /FontDescriptor 6 0 R");
}
std::string InvisibleType1CodeWithoutNameWithACharacter() {
    return InvisibleFontWithoutEncoding("Type1", " /ToUnicode 7 0 R");
}

// A TrueType font of invisible text with the descriptor's flags and the encoding entry given,
// whose program does not read (its program goes), that has none, or that embeds the program given.
std::string InvisibleTrueTypeOfFlags(int nFlags, const std::string& encoding, bool bProgram,
                                     const std::string& program = "no program at all, no program at all") {
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
        Stream("BT 3 Tr /F1 12 Tf 10 100 Td (abc) Tj ET"),
        "<< /Type /Font /Subtype /TrueType /BaseFont /AAAAAA+Timer /FirstChar 97 /LastChar 99 /Widths [500 500 500] "
        "/FontDescriptor 6 0 R" + encoding + " >>",
        "<< /Type /FontDescriptor /FontName /AAAAAA+Timer /Flags " + std::to_string(nFlags) +
            " /FontBBox [0 0 0 0] /ItalicAngle 0 /Ascent 728 /Descent -210 /CapHeight 728 /StemV 87" +
            (bProgram ? " /FontFile2 7 0 R >>" : " >>"),
    };
    if (bProgram)
        objects.push_back(Stream(program, " /Length1 " + std::to_string(program.size())));
    return readertest::MakePdf(objects);
}

// An embedded TrueType font of invisible text whose program does not read (its program goes)
// and whose descriptor says symbolic and nonsymbolic at once (a damaged value), without an
// encoding: read as nonsymbolic, it was written nonsymbolic without the encoding such a font
// needs (ended 6: "The value of the key Encoding is Difference but must be WinAnsiEncoding or
// MacRomanEncoding."). It is re-encoded, as one with a program is. So is such a font without
// any program (issue4684 damaged twice, its descriptor's FontFile2 lost), which ended 6 alike.
std::string InvisibleTrueTypeOfAnUnreadableProgramFlaggedBothWays() { return InvisibleTrueTypeOfFlags(47, "", true); }
std::string InvisibleTrueTypeWithoutProgramFlaggedBothWays() { return InvisibleTrueTypeOfFlags(47, "", false); }

// An embedded TrueType font of invisible text (Liberation Sans) whose descriptor says symbolic and
// nonsymbolic at once: its program, whose character map is rebuilt, goes for invisible text, which
// leaves the font without a record of its shown codes; at PDF/A-1 it is written again with that
// program as a composite font with an identity CMap. The copy kept only the .notdef glyph, as for
// a font that shows no code, and wrote a CIDSet of CID 0 alone, under an identity CIDToGIDMap
// (ended 6: "The value of the CIDSet[97] of font AAAAAB+Timer is false but must be true."). Every
// code now counts as shown: the subset keeps the glyph of each, which the CIDToGIDMap and the
// CIDSet list. So with Differences of names the program lacks, and with a base encoding whose
// names of the codes shown the program lacks: those codes, without a glyph, reach the .notdef
// glyph through the CIDToGIDMap, which the CIDSet missed.
std::string InvisibleEmbeddedTrueTypeFlaggedBothWays(const std::string& encoding) {
    const std::string program = ReadFile("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf");
    return program.empty() ? "" : InvisibleTrueTypeOfFlags(47, encoding, true, program);
}

// A symbolic TrueType font of invisible text with an encoding of Differences (which a symbolic
// TrueType font may not have) whose program does not read: its copy lost the encoding, as that
// of a symbolic TrueType font does, and then the nonsymbolic flags of a font whose program goes
// (ended 6: "The value of the key Encoding is Difference but must be WinAnsiEncoding or
// MacRomanEncoding."). Without an encoding it stays symbolic.
std::string InvisibleSymbolicTrueTypeOfAnUnreadableProgramWithDifferences() {
    return InvisibleTrueTypeOfFlags(4, " /Encoding << /Differences [97 /x /y /z] >>", true);
}

// A file whose cross-reference stream a damaged byte garbled (rows in hexadecimal, W [1 2 1]):
// the row of the page's font /F1 (Helvetica, not embedded) reads as free, a row has a type no
// entry has, and the annotation's offset is wrong. The analysis read the page, whose /F1 named
// nothing, before the annotation's wrong offset let the scan run; the copy read the page again
// and found the font, which the preparation never met, and wrote it unembedded (ended 6). The
// file is scanned as it opens: both read the font the scan found.
std::string FontOfAFreeRowOfADamagedCrossReferenceStream() {
    const std::string content = "BT /F1 30 Tf 20 100 Td (Hello) Tj ET";
    const std::vector<std::string> bodies = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Resources << /Font << /F1 5 0 R >> >> "
        "/Contents 4 0 R /Annots [6 0 R] >>",
        Stream(content),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        "<< /Type /Annot /Subtype /Square /Rect [10 10 50 50] /F 4 /C [1 0 0] >>",
    };
    std::string pdf = "%PDF-1.5\n%\xE2\xE3\xCF\xD3\n";
    std::vector<size_t> at;
    for (size_t i = 0; i < bodies.size(); ++i) {
        at.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
    }
    const size_t nXRef = pdf.size();
    auto row = [](int nType, size_t nField2, int nField3) {
        char sz[16];
        std::snprintf(sz, sizeof sz, "%02X%04zX%02X ", nType, nField2, nField3);
        return std::string(sz);
    };
    const std::string rows = row(0, 0, 255) + row(1, at[0], 0) + row(1, at[1], 0) + row(1, at[2], 0) +
                             row(1, at[3], 0) + row(0, 0, 0) + row(1, at[5] + 3, 0) + row(0x3F, 0x4AE9, 0) +
                             row(1, nXRef, 0) + ">";
    pdf += "8 0 obj\n<< /Type /XRef /W [1 2 1] /Size 9 /Root 1 0 R /Filter /ASCIIHexDecode /Length " +
           std::to_string(rows.size()) + " >>\nstream\n" + rows + "\nendstream\nendobj\nstartxref\n" +
           std::to_string(nXRef) + "\n%%EOF\n";
    return pdf;
}

// The same with a cross-reference table: the font's row says free and the annotation's offset is
// wrong (damaged bytes), which nothing finds before the analysis reads the annotation, after the
// page. The conversion starts again on the file scanned as it opens (ended 6 too).
std::string FontOfAFreeRowOfADamagedCrossReferenceTable() {
    std::string pdf = readertest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Resources << /Font << /F1 5 0 R >> >> "
        "/Contents 4 0 R /Annots [6 0 R] >>",
        Stream("BT /F1 30 Tf 20 100 Td (Hello) Tj ET"),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        "<< /Type /Annot /Subtype /Square /Rect [10 10 50 50] /F 4 /C [1 0 0] >>",
    });
    const size_t nRows = pdf.find("0000000000 65535 f\r\n") + 20;
    pdf.replace(nRows + 4 * 20 + 17, 1, "f");
    const size_t nAnnotation = nRows + 5 * 20;
    char sz[16];
    std::snprintf(sz, sizeof sz, "%010lu", std::stoul(pdf.substr(nAnnotation, 10)) + 3);
    pdf.replace(nAnnotation, 10, sz);
    return pdf;
}

// A page whose Contents object is an array and a stream at once (a damaged byte put "[" before
// its dictionary, so that the array holds the dictionary and the stream data follow): the copy
// opens the stream, as content is opened, and writes its text, but the analysis read the array
// (a dictionary, no stream), so the font was never prepared and the copy wrote Helvetica not
// embedded (ended 6). (Ghostscript draws the text, and poppler when the array is closed; MuPDF
// draws none.)
std::string ContentsOfAnArrayAndAStream() {
    return readertest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Resources << /Font << /F1 5 0 R >> >> "
        "/Contents 4 0 R >>",
        "[" + Stream("BT /F1 30 Tf 20 100 Td (Hello) Tj ET"),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    });
}

// A page that shows "Before" with Helvetica, paints a chain of 55 forms each painting the next,
// then shows "Hello": the analysis stopped at its nesting bound, so the text after the chain was
// never read and no font was judged (the document's font checks come after the walk), and the
// copy wrote Helvetica not embedded (ended 6).
std::string TextAroundFormsNestedBeyondTheBound() {
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Resources << /Font << /F1 5 0 R >> "
        "/XObject << /X 6 0 R >> >> /Contents 4 0 R >>",
        Stream("BT /F1 30 Tf 20 150 Td (Before) Tj ET q /X Do Q BT /F1 30 Tf 20 50 Td (Hello) Tj ET"),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    for (int i = 0; i < 55; ++i) {
        const bool bLast = i == 54;
        objects.push_back(Stream(bLast ? "0 0 1 rg 0 0 5 5 re f" : "/X Do",
                                 " /Type /XObject /Subtype /Form /BBox [0 0 300 200]" +
                                     (bLast ? std::string() : " /Resources << /XObject << /X " +
                                                                  std::to_string(7 + i) + " 0 R >> >>")));
    }
    return readertest::MakePdf(objects);
}

// A square annotation whose appearance paints an XObject of a damaged Subtype (/FoResources: a
// byte lost the key after /Form) without resources, which paints /Fm0, the name the appearance
// gives it: the analysis read it inside itself up to its nesting bound and stopped, so the next
// annotation's appearance, which shows "Hello" with Helvetica, was never read, and the copy
// wrote the font not embedded (ended 6). (The copy draws no XObject of another Subtype.)
std::string AppearanceAfterAnXObjectOfADamagedSubtypeInsideItself() {
    return readertest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Resources << >> /Annots [4 0 R 7 0 R] >>",
        "<< /Type /Annot /Subtype /Square /Rect [10 10 60 60] /F 4 /AP << /N 5 0 R >> >>",
        Stream("/Fm0 Do", " /Type /XObject /Subtype /Form /BBox [0 0 50 50] /Resources << /XObject << /Fm0 6 0 R >> >>"),
        Stream("0 1 0 rg 0 0 5 5 re f /Fm0 Do", " /Type /XObject /Subtype /FoResources /BBox [0 0 50 50]"),
        "<< /Type /Annot /Subtype /FreeText /Rect [100 100 250 130] /F 4 /DA (/F1 12 Tf 0 g) /Contents (Hello) "
        "/AP << /N 8 0 R >> >>",
        Stream("BT /F1 12 Tf 2 10 Td (Hello) Tj ET",
               " /Type /XObject /Subtype /Form /BBox [0 0 150 30] /Resources << /Font << /F1 9 0 R >> >>"),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    });
}

// A page that paints an empty form 20001 times, then a form that shows "Hello" with Helvetica:
// the analysis reads at most 20000 forms of a page, so it never read the second form, and the
// font was never prepared. The copy wrote it not embedded, which the post analysis, bound as
// well, did not see (the run ended 0). Such a font cannot be converted: its text is not
// written, reported.
std::string FontOfAFormBeyondTheFormsTheAnalysisReads() {
    std::string content;
    for (int i = 0; i < 20001; ++i)
        content += "/A Do\n";
    content += "/B Do";
    return readertest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Resources << /XObject << /A 5 0 R /B 6 0 R >> >> "
        "/Contents 4 0 R >>",
        Stream(content),
        Stream("0 0 1 1 re f", " /Type /XObject /Subtype /Form /BBox [0 0 10 10]"),
        Stream("BT /F1 12 Tf 2 10 Td (Hello) Tj ET",
               " /Type /XObject /Subtype /Form /BBox [0 0 150 30] /Resources << /Font << /F1 7 0 R >> >>"),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    });
}

// The file cut before its cross-reference table (a truncated copy): read by a scan of its objects.
std::string CutBeforeItsCrossReferenceTable(const std::string& pdf) { return pdf.substr(0, pdf.rfind("xref\n")); }

// A widget whose appearance's Resources name an object the file lost (object 20 of a file cut
// before its cross-reference table) or one holding null (object 8): its text shows /F1 of the
// form's default resources, Courier not embedded, which the widget names as its own default
// resources too where szOwn says so. The analysis read the appearance with empty resources of its
// own and judged no font of it; the copy read it with the default fonts and wrote Courier as it
// was (ended 6: "The font Courier must be embedded."). Both read it as one without resources.
std::string WidgetAppearanceOfLostResources(const char* szResources, const char* szOwn, bool bCut) {
    const std::string pdf = readertest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] /DR 7 0 R >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [4 0 R] /Resources << >> >>",
        std::string("<< /Type /Annot /Subtype /Widget /FT /Tx /T (a) /V (Formy) /Rect [50 200 200 220] /F 4 /P 3 0 R "
                    "/DA (0 g /F1 12 Tf) /AP << /N 5 0 R >> ") +
            szOwn + " >>",
        Stream("/Tx BMC BT /F1 12 Tf 2 5 Td (Formy) Tj ET EMC",
               std::string(" /Type /XObject /Subtype /Form /BBox [0 0 150 20] /Resources ") + szResources),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>",
        "<< /Font << /F1 6 0 R >> >>",
        "null",
    });
    return bCut ? CutBeforeItsCrossReferenceTable(pdf) : pdf;
}

// The same for a check box's state appearances, which show /ZaDb of the form's default resources
// (ZapfDingbats not embedded) in a file cut before its cross-reference table.
std::string CheckBoxStatesOfLostResources() {
    return CutBeforeItsCrossReferenceTable(readertest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] /DR << /Font << /ZaDb 6 0 R >> >> >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [4 0 R] /Resources << >> >>",
        "<< /Type /Annot /Subtype /Widget /FT /Btn /T (c) /V /On /AS /On /Rect [50 200 70 220] /F 4 /P 3 0 R "
        "/DA (0 g /ZaDb 0 Tf) /AP << /N << /On 5 0 R /Off 7 0 R >> /D << /On 5 0 R /Off 7 0 R >> >> >>",
        Stream("q BT /ZaDb 12 Tf 3 5 Td (4) Tj ET Q", " /Type /XObject /Subtype /Form /BBox [0 0 20 20] /Resources 20 0 R"),
        "<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>",
        Stream("", " /Type /XObject /Subtype /Form /BBox [0 0 20 20] /Resources 21 0 R"),
    }));
}

// A tiling pattern without resources (or whose Resources name an object the file lost) that shows
// "xyz" with /F1, which the page's resources hold and the page shows "Abc" with (Courier, not
// embedded). The analysis reads the pattern with no resources, the name unknown there (poppler
// draws no text of it); the copy read it with the page's, and wrote its text with a font prepared
// for the page's codes alone (ended 6: "The glyph for character 120 in font 'LiberationMono' is
// missing.").
std::string TilingPatternWithoutResourcesShowingAPageFont(const char* szResources, bool bCut) {
    const std::string pdf = readertest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> "
        "/Pattern << /P0 6 0 R >> >> >>",
        Stream("BT /F1 12 Tf 10 250 Td (Abc) Tj ET /Pattern cs /P0 scn 0 0 300 200 re f"),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>",
        Stream("BT /F1 12 Tf 2 5 Td (xyz) Tj ET", std::string(" /Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 "
                                                              "/BBox [0 0 100 20] /XStep 100 /YStep 20") +
                                                      szResources),
    });
    return bCut ? CutBeforeItsCrossReferenceTable(pdf) : pdf;
}

// A Type 1 font the input does not embed, without an encoding, shown "Potato": named after an
// installed OpenType font whose CFF program has an encoding of its own that names no code
// (Cantarell-Thin), or substituted by it (the name Helvomething, as a damaged file's), with a
// descriptor or none. The font was read through the standard encoding, and written without an
// encoding over that program, which names no glyph of its codes (ended 6: "The encoding for
// character code 80 in font 'Cantarell-Thin' is missing."). Empty when the program is not
// installed.
std::string FontWithoutEncodingOverAProgramWhoseEncodingNamesNoCode(const char* szName, const char* szFlags) {
    if (!std::filesystem::exists("/usr/share/fonts/opentype/cantarell/Cantarell-Thin.otf"))
        return "";
    const std::string name = szName;
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
        Stream("BT /F1 24 Tf 10 100 Td (Potato) Tj ET"),
        "<< /Type /Font /Subtype /Type1 /BaseFont /" + name + (*szFlags != 0 ? " /FontDescriptor 6 0 R" : "") + " >>"};
    if (*szFlags != 0)
        objects.push_back("<< /Type /FontDescriptor /FontName /" + name + " /Flags " + szFlags +
                          " /FontBBox [-279 -244 1278 1033] /ItalicAngle 0 /Ascent 1033 /Descent -244 /CapHeight 700 "
                          "/StemV 20 >>");
    return readertest::MakePdf(objects);
}

// A font whose descriptor gives its Flags as a real (a damaged 5.4, or 33.5), of the kind given:
// an embedded TrueType ("truetype"), Type 1 ("type1"), a composite font's CIDFont ("composite")
// or a Type 3 font ("type3"). The fonts were read by the flags' whole part and the copy kept the
// real, which the analysis reads as no flags (ended 6: "The value of the key Flags is 0 but must
// be either symbolic or non-symbolic."). Empty when the program is not installed.
std::string DescriptorFlagsGivenAsAReal(const std::string& kind, const std::string& flags) {
    const std::string program = kind == "type1" ? fontconvtest::NimbusSansFontFile()
                                : kind == "type3" ? std::string("-")
                                                  : ReadFile("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf");
    if (program.empty())
        return "";
    const std::string name = kind == "type1" ? "NimbusSans-Regular" : kind == "type3" ? "Marks" : "LiberationSans";
    const std::string file = kind == "type1" ? "/FontFile 7 0 R" : kind == "type3" ? "" : "/FontFile2 7 0 R";
    const std::string descriptor = "<< /Type /FontDescriptor /FontName /" + name + " /Flags " + flags +
                                   " /FontBBox [-544 -303 1302 980] /ItalicAngle 0 /Ascent 905 /Descent -212 "
                                   "/CapHeight 700 /StemV 80 " + file + " >>";
    std::string font, programObject;
    if (kind == "type1") {
        font = "<< /Type /Font /Subtype /Type1 /BaseFont /NimbusSans-Regular /FirstChar 65 /LastChar 67 /Widths "
               "[667 667 722] /Encoding /WinAnsiEncoding /FontDescriptor 6 0 R >>";
        programObject = program;
    } else if (kind == "type3") {
        font = "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] /CharProcs "
               "<< /A 7 0 R /B 7 0 R /C 7 0 R >> /Encoding << /Type /Encoding /Differences [65 /A /B /C] >> "
               "/FirstChar 65 /LastChar 67 /Widths [1000 1000 1000] /FontDescriptor 6 0 R /Resources << >> >>";
        programObject = Stream("1000 0 0 0 1000 1000 d1 0 0 1000 1000 re f");
    } else if (kind == "truetype") {
        font = "<< /Type /Font /Subtype /TrueType /BaseFont /LiberationSans /FirstChar 65 /LastChar 67 /Widths "
               "[667 667 722] /FontDescriptor 6 0 R >>";
        programObject = Stream(program, " /Length1 " + std::to_string(program.size()));
    } else {
        font = "<< /Type /Font /Subtype /Type0 /BaseFont /LiberationSans /Encoding /Identity-H /DescendantFonts "
               "[8 0 R] >>";
        programObject = Stream(program, " /Length1 " + std::to_string(program.size()));
    }
    // (Glyphs 36 to 38 of LiberationSans are A, B and C.)
    return readertest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
        Stream(kind == "composite" ? "BT /F1 24 Tf 10 100 Td <002400250026> Tj ET" : "BT /F1 24 Tf 10 100 Td (ABC) Tj ET"),
        font,
        descriptor,
        programObject,
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /LiberationSans /CIDSystemInfo << /Registry (Adobe) /Ordering "
        "(Identity) /Supplement 0 >> /FontDescriptor 6 0 R /DW 1000 /W [36 [667 667 722]] /CIDToGIDMap /Identity >>",
    });
}

struct SRow {
    const char* m_szName;
    std::string (*m_pfnMake)();
    // The analysis's check the input's font breaks (for the failure message).
    const char* m_szCheck;
    // The font the output embeds for it.
    const char* m_szEmbedded;
    // A key that no font dictionary or descriptor of the output holds: one of the object of
    // another kind that the input's font or descriptor is (a page's, a stream's), or an entry
    // the copy leaves out (the Encoding of a symbolic TrueType font).
    const char* m_szForeignKey = nullptr;
    // The level converted to (PDF/A-2b when not given).
    const char* m_szLevel = "pdfa-2b";
    // Text poppler reads from the output (pdftotext), which it reads only where it draws the font.
    const char* m_szText = nullptr;
    // A repair the conversion reports (its event in the log).
    const char* m_szEvent = nullptr;
};

const char* const kLostCollection = "The key CIDSystemInfo is required but missing.";

const SRow kRows[] = {
    {"simple-font-encoding-given-as-a-stream",
     [] { return SimpleFontEncodingGivenAsAStream("embedded"); },
     "The value of the key Encoding must not be of type stream.", "NimbusSans-Regular"},
    {"simple-font-encoding-given-as-a-stream-at-1b",
     [] { return SimpleFontEncodingGivenAsAStream("embedded"); },
     "The value of the key Encoding must not be of type stream.", "NimbusSans-Regular", nullptr, "pdfa-1b"},
    {"simple-font-encoding-given-as-a-stream-with-other-widths",
     [] { return SimpleFontEncodingGivenAsAStream("widths"); },
     "The value of the key Encoding must not be of type stream.", "NimbusSans-Regular"},
    {"substituted-font-encoding-given-as-a-stream",
     [] { return SimpleFontEncodingGivenAsAStream("substituted"); },
     "The value of the key Encoding must not be of type stream.", nullptr},
    {"type3-font-encoding-given-as-a-stream",
     [] { return SimpleFontEncodingGivenAsAStream("type3"); },
     "The value of the key Encoding must not be of type stream.", nullptr},
    {"simple-font-encoding-given-as-a-stream-through-a-second-reference",
     [] { return SimpleFontEncodingGivenAsAStream("chain"); },
     "The value of the key Encoding must be of type name or dictionary.", "NimbusSans-Regular"},
    {"form-font-without-subtype-with-a-damaged-encoding-type", &FormFontWithoutSubtypeWithADamagedEncodingType,
     "The value of the key Type is Enc\xef\xbf\xbd" "dding but must be Encoding.", nullptr},
    {"form-font-with-a-width-beyond-the-limit", &FormFontWithAWidthBeyondTheLimit,
     "A number value's absolute value is larger than 2^31-1.", nullptr},
    {"form-font-with-a-width-beyond-the-limit-at-1b", &FormFontWithAWidthBeyondTheLimit,
     "A number value's absolute value is larger than 2^31-1.", nullptr, nullptr, "pdfa-1b"},
    {"form-font-without-subtype-with-a-number-as-name", &FormFontWithoutSubtypeWithANumberAsName,
     "The value of the key Name must not be of type integer.", nullptr},
    {"page-font-shown-by-a-mask-group-without-resources", [] { return PageFontShownByAMaskGroupOrPatternWithoutResources(false); },
     "The glyph for character 88 in font 'LiberationSans' is missing.", "LiberationSans"},
    {"page-font-shown-by-a-pattern-without-resources", [] { return PageFontShownByAMaskGroupOrPatternWithoutResources(true); },
     "The glyph for character 88 in font 'LiberationSans' is missing.", "LiberationSans"},
    {"symbolic-truetype-with-a-cmap-of-a-damaged-platform", &SymbolicTrueTypeWithACmapOfADamagedPlatform,
     "The embedded TrueType font LiberationSans contains no (3, 0) cmap entries.", "LiberationSans"},
    {"encoding-stream-shared-by-an-embedded-and-a-substituted-font",
     [] { return SimpleFontEncodingGivenAsAStream("shared"); },
     "The value of the key Encoding must not be of type stream.", "NimbusSans-Regular"},
    {"invisible-winansi-code-without-name", &InvisibleWinAnsiCodeWithoutName,
     "The encoding for character code 10 in font 'LiberationSans' is missing.", nullptr},
    {"invisible-standard-code-without-name", &InvisibleStandardCodeWithoutName,
     "The encoding for character code 10 in font 'LiberationSans' is missing.", nullptr},
    {"invisible-differences-code-named-by-the-font", &InvisibleDifferencesCodeNamedByTheFont,
     "The value of the key Encoding is Difference but must be WinAnsiEncoding or MacRomanEncoding.", nullptr},
    {"invisible-differences-code-named-outside-the-glyph-list", &InvisibleDifferencesCodeNamedOutsideTheGlyphList,
     "The key Differences[10] has a value g123 which is prohibited.", nullptr},
    {"form-without-subtype", &FormWithoutSubtypeTakesThePageFont,
     "The glyph for character 51 in font 'ZapfDingbats' is missing.", "ZapfDingbats"},
    {"root-without-kids", &CheckBoxOnRootWithoutKids, "The font must be embedded.", "ZapfDingbats"},
    {"check-box-with-down-appearance-only", &CheckBoxWithDownAppearanceOnly, "The font ZapfDingbats must be embedded.",
     "ZapfDingbats"},
    {"widget-appearance-without-resources-before-a-default-appearance-made",
     [] { return WidgetAppearanceWithoutResourcesBeforeADefaultAppearanceMade("/FT /Tx /V (Frankfurt)", ""); },
     "The font Helvetica must be embedded.", "LiberationSans"},
    {"widget-appearance-without-resources-before-a-default-appearance-made-at-1b",
     [] { return WidgetAppearanceWithoutResourcesBeforeADefaultAppearanceMade("/FT /Tx /V (Frankfurt)", ""); },
     "The font Helvetica must be embedded.", "LiberationSans", nullptr, "pdfa-1b"},
    {"list-box-appearance-without-resources-before-a-default-appearance-made-default-fonts-without-helv",
     [] {
         return WidgetAppearanceWithoutResourcesBeforeADefaultAppearanceMade(
             "/FT /Ch /V (Frankfurt) /Opt [(Frankfurt) (Berlin)]", "/DR << /Font << /TiRo 7 0 R >> >>");
     },
     "The font Helvetica must be embedded.", "LiberationSans"},
    {"combo-box-appearance-without-resources-before-a-default-appearance-made-default-fonts-an-object",
     [] {
         return WidgetAppearanceWithoutResourcesBeforeADefaultAppearanceMade(
             "/FT /Ch /Ff 131072 /V (Frankfurt) /Opt [(Frankfurt) (Berlin)]", "/DR << /Font 8 0 R >>");
     },
     "The font Helvetica must be embedded.", "LiberationSans"},
    {"check-box-appearance-without-resources-before-a-default-appearance-made",
     [] { return WidgetAppearanceWithoutResourcesBeforeADefaultAppearanceMade("/FT /Btn /V /Yes /AS /Yes", ""); },
     "The font Helvetica must be embedded.", "LiberationSans", nullptr, "pdfa-1b"},
    {"unreadable-program-of-a-selected-font", &UnreadableProgramOfASelectedFont,
     "The embedded font program 'ABCDEF+Helvetica' cannot be read.", "LiberationSans"},
    {"type1-differences-name-not-utf8", &Type1DifferencesNameNotUtf8,
     "The glyph for character 66 in font 'NimbusSans-Regular' is missing.", "NimbusSans-Regular"},
    {"type1-differences-name-with-a-control-byte", &Type1DifferencesNameWithAControlByte,
     "The glyph for character 66 in font 'NimbusSans-Regular' is missing.", "NimbusSans-Regular"},
    {"type1-differences-name-the-program-lacks-at-1b", &Type1DifferencesNameTheProgramLacks,
     "The glyph for character 66 in font 'NimbusSans-Regular' is missing.", "NimbusSans-Regular", nullptr, "pdfa-1b"},
    {"truetype-differences-name-uni-over-winansi",
     [] { return TrueTypeDifferencesNameReadByTheNamingRules("uni0062", "/BaseEncoding /WinAnsiEncoding"); },
     "The key Differences[98] has a value uni0062 which is prohibited.", "LiberationSans", nullptr, "pdfa-2b", "abc"},
    {"truetype-differences-name-uni-over-winansi-at-1b",
     [] { return TrueTypeDifferencesNameReadByTheNamingRules("uni0062", "/BaseEncoding /WinAnsiEncoding"); },
     "The key Differences[98] has a value uni0062 which is prohibited.", "LiberationSans", nullptr, "pdfa-1b", "abc"},
    {"truetype-differences-name-uni-without-base",
     [] { return TrueTypeDifferencesNameReadByTheNamingRules("uni0062", ""); },
     "The key Differences[98] has a value uni0062 which is prohibited.", "LiberationSans", nullptr, "pdfa-2b", "abc"},
    {"truetype-differences-name-u-over-winansi",
     [] { return TrueTypeDifferencesNameReadByTheNamingRules("u0062", "/BaseEncoding /WinAnsiEncoding"); },
     "The key Differences[98] has a value u0062 which is prohibited.", "LiberationSans", nullptr, "pdfa-2b", "abc"},
    {"truetype-differences-name-with-a-suffix",
     [] { return TrueTypeDifferencesNameReadByTheNamingRules("a.alt", "/BaseEncoding /WinAnsiEncoding"); },
     "The key Differences[98] has a value a.alt which is prohibited.", "LiberationSans", nullptr, "pdfa-2b", "aac"},
    {"truetype-differences-name-with-a-suffix-at-1b",
     [] { return TrueTypeDifferencesNameReadByTheNamingRules("a.alt", ""); },
     "The key Differences[98] has a value a.alt which is prohibited.", "LiberationSans", nullptr, "pdfa-1b", "aac"},
    {"cff-with-ros-in-private-dict", &CffWithRosInPrivateDict,
     "The value of the key FontFile3 is CFF font program with CIDFont operators but must be Type 1-equivalent font "
     "program.",
     "Test"},
    {"cff-lacking-the-named-glyph-of-code-zero", &CffLackingTheNamedGlyphOfCodeZero,
     "The glyph for character 0 in font 'ABCDEF+Test' is missing.", "Test"},
    {"widget-named-as-form-font", &WidgetNamedAsFormFont,
     "The value of the key Subtype is Widget but must be Type1 or MMType1 or TrueType or Type3 or Type0.", nullptr},
    {"catalog-named-as-form-font", &CatalogNamedAsFormFont, "The key Subtype is required but missing.", nullptr},
    {"cidfont-named-as-form-font", &CIDFontNamedAsFormFont,
     "The value of the key Subtype is CIDFontType2 but must be Type1 or MMType1 or TrueType or Type3 or Type0.", nullptr},
    {"form-named-as-its-own-font", &FormNamedAsItsOwnFont, "The key Subtype is required but missing.", nullptr},
    {"composite-font-descriptor-of-another-kind", &CompositeFontDescriptorOfAnotherKind,
     "The key FontDescriptor is required but missing.", nullptr},
    {"composite-font-descendant-itself", &CompositeFontDescendantItself,
     "The value of the key Subtype is Type0 but must be CIDFontType0 or CIDFontType2.", nullptr},
    {"composite-font-descendants-a-number", &CompositeFontDescendantsANumber,
     "The key DescendantFonts is required but missing.", nullptr},
    {"invisibly-shown-composite-font-descendants-key-damaged", &InvisiblyShownCompositeFontDescendantsKeyDamaged,
     "The key DescendantFonts is required but missing.", "LiberationSans"},
    {"invisibly-shown-composite-font-descendant-itself", &InvisiblyShownCompositeFontDescendantItself,
     "The value of the key Subtype is Type0 but must be CIDFontType0 or CIDFontType2.", "LiberationSans"},
    {"invisibly-shown-composite-font-descendants-a-number", &InvisiblyShownCompositeFontDescendantsANumber,
     "The key DescendantFonts is required but missing.", "LiberationSans"},
    {"font-descriptor-naming-the-font", &FontDescriptorNamingTheFont,
     "The value of the key Type is Font but must be FontDescriptor.", nullptr},
    {"shown-font-descriptor-naming-the-font", &ShownFontDescriptorNamingTheFont, "The font Arial must be embedded.",
     "LiberationSans"},
    {"appearance-reached-through-a-font", &AppearanceReachedThroughAFont,
     "The font ZapfDingbats must be embedded; DeviceGray without an output intent.", "ZapfDingbats"},
    {"truetype-format-2-mapping-no-code", &TrueTypeWithFormat2MappingNoCode,
     "The glyph for character 65 in font 'ABCDEF+Test' is missing.", "Test"},
    {"truetype-with-an-unknown-format-unicode-subtable", &TrueTypeWithAnUnknownFormatUnicodeSubtable,
     "The embedded TrueType font ABCDEF+Test contains no non-symbolic cmap entries.", "Test"},
    {"truetype-without-cmap-two-codes-of-one-name", &TrueTypeWithoutCmapTwoCodesOfOneName,
     "The glyph for character 65 in font 'ABCDEF+Test' is missing.", "Test"},
    {"symbolic-truetype-with-an-unwritable-cmap-record", &SymbolicTrueTypeWithAnUnwritableCmapRecord,
     "The embedded TrueType font ABCDEF+Test contains no (3, 0) cmap entries.", "Test"},
    {"symbolic-truetype-with-a-subtable-mapping-no-code", &SymbolicTrueTypeWithASubtableMappingNoCode,
     "The glyph for character 65 in font 'ABCDEF+Test' is missing.", "Test"},
    {"symbolic-truetype-with-a-segment-running-over-the-code", &SymbolicTrueTypeWithASegmentRunningOverTheCode,
     "The glyph for character 32 in font 'ABCDEF+Test' is missing.", "Test"},
    {"stand-in-without-room-for-a-second-cid-of-a-glyph", &StandInWithoutRoomForASecondCIDOfAGlyph,
     "The font Ryumin-Light must be embedded.", "NotoSansCJKjp-Regular"},
    {"program-length-naming-another-fonts-descendant", &ProgramLengthNamingAnotherFontsDescendant,
     "The key CIDToGIDMap is required but missing.", "LiberationSans"},
    {"type3-matrix-and-box", &Type3MatrixAndBoxDamaged, "The FontMatrix array has 5 but must have 6 elements.", nullptr},
    {"type3-matrix-and-box-beyond-the-number-limit", &Type3MatrixAndBoxBeyondTheNumberLimit,
     "A number value's absolute value is larger than 2^31-1.", nullptr},
    {"type3-matrix-and-box-beyond-the-number-limit-at-1b", &Type3MatrixAndBoxBeyondTheNumberLimit,
     "A number value is larger than 2^15-1.", nullptr, nullptr, "pdfa-1b"},
    {"type3-width-beyond-the-number-limit", &Type3WidthBeyondTheNumberLimit,
     "A number value's absolute value is larger than 2^31-1.", nullptr},
    {"type1-program-in-a-descriptor-typed-encoding", &Type1ProgramInADescriptorTypedEncoding,
     "The font NimbusSans-Regular must be embedded.", "NimbusSans-Regular"},
    {"truetype-program-in-a-descriptor-typed-font", &TrueTypeProgramInADescriptorTypedFont,
     "The font LiberationSans must be embedded.", "LiberationSans"},
    {"program-in-a-descriptor-that-is-another-fonts-encoding", &ProgramInADescriptorThatIsAnotherFontsEncoding,
     "The font NimbusSans-Regular must be embedded.", "NimbusSans-Regular"},
    {"empty-descriptor-of-a-form-font", &EmptyDescriptorOfAFormFont, "The key FontName is required but missing.",
     nullptr},
    {"empty-descriptor-of-a-shown-font", &EmptyDescriptorOfAShownFont, "The key FontName is required but missing.",
     "LiberationMono"},
    {"form-font-of-a-lost-descriptor", &FormFontOfALostDescriptorDirectly,
     "The value of the key Encoding is Difference but must be WinAnsiEncoding or MacRomanEncoding.", nullptr},
    {"form-font-of-a-descriptor-lost-through-a-chain", &FormFontOfALostDescriptorThroughAChain,
     "The value of the key Encoding is Difference but must be WinAnsiEncoding or MacRomanEncoding.", nullptr},
    {"open-type-cff-shown-beyond-its-glyphs", &OpenTypeCffShownBeyondItsGlyphs,
     "The glyph for character 4095 in font 'ABCDEF+NimbusSans-Regular' is missing.", "NimbusSans-Regular"},
    {"bare-cff-shown-beyond-its-glyphs", &BareCffShownBeyondItsGlyphs,
     "The glyph for character 4095 in font 'ABCDEF+NimbusSans-Regular' is missing.", "NimbusSans-Regular"},
    {"open-type-cff-as-truetype-shown-beyond-its-glyphs", &OpenTypeCffAsTrueTypeShownBeyondItsGlyphs,
     "The glyph for character 4095 in font 'ABCDEF+NimbusSans-Regular' is missing.", "NimbusSans-Regular"},
    {"symbolic-truetype-over-an-open-type-cff-program", [] { return SymbolicTrueTypeOverACffProgram("FontFile2", ""); },
     "The embedded font program 'NimbusSans-Regular' cannot be read.", "NimbusSans-Regular", nullptr,
     "pdfa-2b", "Hello"},
    {"symbolic-truetype-over-an-open-type-cff-program-at-1b",
     [] { return SymbolicTrueTypeOverACffProgram("FontFile2", ""); },
     "The embedded font program 'NimbusSans-Regular' cannot be read.", "NimbusSans-Regular", nullptr,
     "pdfa-1b", "Hello"},
    {"symbolic-truetype-over-an-open-type-cff-file",
     [] { return SymbolicTrueTypeOverACffProgram("FontFile3", "OpenType"); },
     "The value of the key FontFile3 is OpenType font program with CFF table but must be OpenType font program with "
     "glyf table.", "NimbusSans-Regular", nullptr, "pdfa-2b", "Hello"},
    {"symbolic-truetype-over-a-bare-cff-file", [] { return SymbolicTrueTypeOverACffProgram("FontFile3", "Type1C"); },
     "The value of the key Subtype is TrueType but must be Type1 or MMType1.", "NimbusSans-Regular", nullptr, "pdfa-2b",
     "Hello"},
    {"two-type1-fonts-sharing-an-open-type-program-at-1b", &TwoType1FontsSharingAnOpenTypeProgram,
     "Font NimbusSans-Regular has an OpenType font program that is not allowed.", "NimbusSans-Regular", nullptr,
     "pdfa-1b", "Hello"},
    {"invisible-truetype-without-encoding-nor-descriptor", &InvisibleTrueTypeWithoutEncodingNorDescriptor,
     "The value of the key Encoding is Difference but must be WinAnsiEncoding or MacRomanEncoding.", nullptr},
    {"invisible-truetype-without-encoding-of-a-descriptor-without-flags",
     &InvisibleTrueTypeWithoutEncodingOfADescriptorWithoutFlags,
     "The value of the key Encoding is Difference but must be WinAnsiEncoding or MacRomanEncoding.", nullptr},
    {"invisible-truetype-of-an-unreadable-program-flagged-both-ways",
     &InvisibleTrueTypeOfAnUnreadableProgramFlaggedBothWays,
     "The value of the key Flags is 47 but must be either symbolic or non-symbolic.", nullptr, nullptr, "pdfa-2b", "abc"},
    {"invisible-truetype-without-program-flagged-both-ways", &InvisibleTrueTypeWithoutProgramFlaggedBothWays,
     "The value of the key Flags is 47 but must be either symbolic or non-symbolic.", nullptr, nullptr, "pdfa-2b", "abc"},
    {"invisible-truetype-without-program-flagged-both-ways-at-1b", &InvisibleTrueTypeWithoutProgramFlaggedBothWays,
     "The value of the key Flags is 47 but must be either symbolic or non-symbolic.", nullptr, nullptr, "pdfa-1b", "abc"},
    {"invisible-embedded-truetype-flagged-both-ways-at-1b", [] { return InvisibleEmbeddedTrueTypeFlaggedBothWays(""); },
     "The value of the key Flags is 47 but must be either symbolic or non-symbolic.", nullptr, nullptr, "pdfa-1b", "abc"},
    {"invisible-embedded-truetype-flagged-both-ways-with-differences-at-1b",
     [] { return InvisibleEmbeddedTrueTypeFlaggedBothWays(" /Encoding << /Differences [97 /x /y /z] >>"); },
     "The value of the key Flags is 47 but must be either symbolic or non-symbolic.", nullptr, nullptr, "pdfa-1b", "xyz"},
    {"invisible-embedded-truetype-flagged-both-ways-of-the-expert-encoding-at-1b",
     [] { return InvisibleEmbeddedTrueTypeFlaggedBothWays(" /Encoding << /BaseEncoding /MacExpertEncoding >>"); },
     "The value of the key Flags is 47 but must be either symbolic or non-symbolic.", nullptr, nullptr, "pdfa-1b"},
    {"invisible-symbolic-truetype-of-an-unreadable-program-with-differences",
     &InvisibleSymbolicTrueTypeOfAnUnreadableProgramWithDifferences,
     "The dictionary must not contain the key 'Encoding'.", nullptr},
    {"invisible-type1-code-without-name-with-a-character", &InvisibleType1CodeWithoutNameWithACharacter,
     "The encoding for character code 211 in font 'Timer' is missing.", nullptr},
    {"two-unembedded-truetype-fonts-of-a-symbolic-descriptor", &TwoUnembeddedTrueTypeFontsOfASymbolicDescriptor,
     "The font AVUQMX+nueva must be embedded.", "nueva"},
    {"two-unembedded-type1-fonts-of-a-descriptor-without-flags", &TwoUnembeddedType1FontsOfADescriptorWithoutFlags,
     "The font AVUQMX+nueva must be embedded.", "nueva"},
    {"font-of-a-free-row-of-a-damaged-cross-reference-stream", &FontOfAFreeRowOfADamagedCrossReferenceStream,
     "The font Helvetica must be embedded.", "LiberationSans"},
    {"font-of-a-free-row-of-a-damaged-cross-reference-table", &FontOfAFreeRowOfADamagedCrossReferenceTable,
     "The font Helvetica must be embedded.", "LiberationSans"},
    {"type1-program-in-a-descriptor-given-as-a-stream", &Type1ProgramInADescriptorGivenAsAStream,
     "The font NimbusSans-Regular must be embedded.", "NimbusSans-Regular", "/Length"},
    {"composite-font-program-in-a-descriptor-given-as-a-stream", &CompositeFontProgramInADescriptorGivenAsAStream,
     "The font LiberationSans must be embedded; the key Encoding has a value Identity-H which is prohibited.",
     "LiberationSans"},
    {"catalog-that-is-the-pages-font", [] { return CatalogThatIsThePagesFont(); },
     "The value of the key Type is Catalog but must be Font; the font Helvetica must be embedded.", "LiberationSans"},
    {"catalog-that-is-the-pages-font-of-a-damaged-subtype",
     [] { return CatalogThatIsThePagesFont("/Subtype /Tyabels"); },
     "The value of the key Subtype is Tyabels but must be Type1 or MMType1 or TrueType or Type3 or Type0.",
     "LiberationSans", nullptr, "pdfa-2b", "ABC"},
    {"widget-that-is-the-pages-font", [] { return WidgetThatIsThePagesFont(); },
     "The value of the key Subtype is Widget but must be Type1 or MMType1 or TrueType or Type3 or Type0.",
     "LiberationSans", "/Rect", "pdfa-2b", "ABC", "The value of the key Type is Annot but must be Font."},
    {"widget-without-type-that-is-the-pages-font", [] { return WidgetThatIsThePagesFont("without-type"); },
     "The value of the key Subtype is Widget but must be Type1 or MMType1 or TrueType or Type3 or Type0.",
     "LiberationSans", "/Rect", "pdfa-2b", "ABC"},
    {"field-widget-without-type-that-is-the-pages-font", [] { return WidgetThatIsThePagesFont("field-without-type"); },
     "The value of the key Subtype is Widget but must be Type1 or MMType1 or TrueType or Type3 or Type0.",
     "LiberationSans", "/FT", "pdfa-2b", "ABC"},
    {"catalog-that-is-the-pages-font-without-subtype", [] { return CatalogThatIsThePagesFont(""); },
     "The key Subtype is required but missing; the value of the key Type is Catalog but must be Font.",
     "LiberationSans", "/Pages", "pdfa-2b", "ABC", "The value of the key Type is Catalog but must be Font."},
    {"font-without-type-that-the-kids-list-as-a-page", [] { return FontObjectThatTheKidsListAsAPage("font"); },
     "The key Subtype is required but missing; the key Type is required but missing.", "LiberationSans", "/Parent",
     "pdfa-2b", "ABC"},
    {"font-of-a-page-type-that-the-kids-list-as-a-page", [] { return FontObjectThatTheKidsListAsAPage("page-type"); },
     "The key Subtype is required but missing; the value of the key Type is Page but must be Font.", "LiberationSans",
     "/MediaBox", "pdfa-2b", "ABC", "The value of the key Type is Page but must be Font."},
    {"descriptor-without-type-that-the-kids-list-as-a-page",
     [] { return FontObjectThatTheKidsListAsAPage("descriptor"); }, "The key Type is required but missing.",
     "LiberationSans", "/Parent", "pdfa-2b", "ABC"},
    {"descendant-without-type-that-the-kids-list-as-a-page",
     [] { return FontObjectThatTheKidsListAsAPage("descendant"); }, "The key Type is required but missing.",
     "LiberationSans", "/Parent"},
    {"page-that-is-its-own-font", &PageThatIsItsOwnFont, "The value of the key Type is Page but must be Font.",
     "LiberationSans", "/Contents"},
    {"type1-font-with-resources-of-an-appearance-font", &Type1FontWithResourcesOfAnAppearanceFont,
     "The font ZapfDingbats must be embedded.", "ZapfDingbats", "/Resources"},
    {"form-joined-with-a-font-of-resources-of-an-appearance-font", &FormJoinedWithAFontOfResourcesOfAnAppearanceFont,
     "The font ZapfDingbats must be embedded.", "ZapfDingbats", "/Resources"},
    {"type1-font-with-a-widgets-parent-of-an-appearance-font", &Type1FontWithAWidgetsParentOfAnAppearanceFont,
     "The font ZapfDingbats must be embedded.", "ZapfDingbats"},
    {"font-of-a-damaged-subtype-reached-first-by-a-key-of-no-role", &FontOfADamagedSubtypeReachedFirstByAKeyOfNoRole,
     "The font Times-Roman must be embedded.", "LiberationSerif", nullptr, "pdfa-2b", "Page two"},
    {"font-shown-after-an-unknown-operator-of-a-compatibility-section",
     &FontShownAfterAnUnknownOperatorOfACompatibilitySection, "The font Verdana must be embedded.", "Verdana"},
    {"type1-over-truetype-program-without-flags-differences-without-base",
     &Type1OverTrueTypeProgramWithoutFlagsDifferencesWithoutBase, "The key Flags is required but missing.", "Test"},
    {"type1-over-truetype-program-flags-zero-differences-without-base",
     &Type1OverTrueTypeProgramFlagsZeroDifferencesWithoutBase,
     "The value of the key Flags is 0 but must be either symbolic or non-symbolic.", "Test"},
    {"type1-over-truetype-program-without-encoding", &Type1OverTrueTypeProgramWithoutEncoding,
     "The attribute FontFile2 of the font descriptor must match with the font type 1.", "Test"},
    {"type1-over-truetype-program-encoding-without-entries", &Type1OverTrueTypeProgramEncodingWithoutEntries,
     "The attribute FontFile2 of the font descriptor must match with the font type 1.", "Test"},
    {"type1-over-truetype-program-differences-outside-the-glyph-list",
     &Type1OverTrueTypeProgramDifferencesOutsideTheGlyphList,
     "The attribute FontFile2 of the font descriptor must match with the font type 1.", "Test"},
    {"type1-over-truetype-program-symbolic-with-encoding", &Type1OverTrueTypeProgramSymbolicWithEncoding,
     "The attribute FontFile2 of the font descriptor must match with the font type 1.", "Test"},
    {"type1-over-truetype-program-both-flags-with-differences", &Type1OverTrueTypeProgramBothFlagsWithDifferences,
     "The value of the key Flags is 36 but must be either symbolic or non-symbolic.", "Test"},
    {"cidfont-whose-dw2-holds-its-descriptor", &CIDFontWhoseDW2HoldsItsDescriptor,
     "The value of the key DW2[2] must be of type number.", "LiberationSans", nullptr, "pdfa-2b", nullptr,
     "The value of the key DW2[2] must be of type number."},
    {"cidfont-whose-dw2-holds-its-subtype", &CIDFontWhoseDW2HoldsItsSubtype,
     "The value of the key DW2[2] must be of type number.", "LiberationSans", nullptr, "pdfa-2b", nullptr,
     "The value of the key DW2[2] must be of type number."},
    {"cmap-written-for-a-collection-of-no-plain-ascii", &CMapWrittenForACollectionOfNoPlainAscii,
     "The value of the key Registry is \x14\x01b\xf5\xc1 but must be ??b??.", "LiberationSans"},
    {"cmap-written-for-a-collection-of-string-delimiters", &CMapWrittenForACollectionOfStringDelimiters,
     "Format error in CMap: CMap must be compliant to the Adobe CMap format.", "LiberationSans"},
    {"embedded-cmap-with-a-cid-range-ending-before-it-begins", &EmbeddedCMapWithACIDRangeEndingBeforeItBegins,
     "Format error in CMap: CMap must be compliant to the Adobe CMap format.", "LiberationSans"},
    {"embedded-cmap-with-a-one-byte-cid-range-ending-at-a-two-byte-code",
     &EmbeddedCMapWithAOneByteCIDRangeEndingAtATwoByteCode,
     "Format error in CMap: CMap must be compliant to the Adobe CMap format.", "LiberationSans"},
    {"embedded-cmap-with-damaged-notdef-ranges", &EmbeddedCMapWithDamagedNotdefRanges,
     "Format error in CMap: CMap must be compliant to the Adobe CMap format.", "LiberationSans"},
    {"composite-font-of-an-array-subtype-over-a-one-byte-cmap",
     [] { return CompositeFontWithoutSubtypeOverAOneByteCMap("/Subtype []", "page"); },
     "The value of the key Subtype must be of type name.", "LiberationSans", nullptr, "pdfa-2b", "ABC"},
    {"composite-font-of-an-array-subtype-over-a-one-byte-cmap-at-1b",
     [] { return CompositeFontWithoutSubtypeOverAOneByteCMap("/Subtype []", "page"); },
     "The value of the key Subtype must be of type name.", "LiberationSans", nullptr, "pdfa-1b", "ABC"},
    {"composite-font-without-subtype-over-a-one-byte-cmap",
     [] { return CompositeFontWithoutSubtypeOverAOneByteCMap("", "page"); },
     "The key Subtype is required but missing.", "LiberationSans", nullptr, "pdfa-2b", "ABC"},
    {"form-composite-font-of-an-array-subtype-over-a-one-byte-cmap",
     [] { return CompositeFontWithoutSubtypeOverAOneByteCMap("/Subtype []", "form"); },
     "The value of the key Subtype must be of type name.", "LiberationSans", nullptr, "pdfa-2b", "ABC"},
    {"appearance-composite-font-of-an-array-subtype-over-a-one-byte-cmap",
     [] { return CompositeFontWithoutSubtypeOverAOneByteCMap("/Subtype []", "appearance"); },
     "The value of the key Subtype must be of type name.", "LiberationSans", nullptr, "pdfa-2b", "ABC"},
    {"unknown-cmap-name-over-a-japan1-font-without-program", &UnknownCMapNameOverAJapan1FontWithoutProgram,
     "The glyph for character 15 in font 'NotoSansCJKjp-Regular' is missing.", "NotoSansCJKjp-Regular", nullptr,
     "pdfa-2b", "0123456789"},
    {"unknown-cmap-name-over-a-japan1-font-without-program-at-1b", &UnknownCMapNameOverAJapan1FontWithoutProgram,
     "The glyph for character 15 in font 'NotoSansCJKjp-Regular' is missing.", "NotoSansCJKjp-Regular", nullptr,
     "pdfa-1b", "0123456789"},
    {"truetype-without-cmap-showing-an-unnamed-code", &TrueTypeWithoutCmapShowingAnUnnamedCode,
     "The embedded TrueType font ABCDEF+Helvetica contains no non-symbolic cmap entries.", "Helvetica"},
    {"truetype-without-cmap-showing-an-unnamed-code-1b", &TrueTypeWithoutCmapShowingAnUnnamedCode,
     "The glyph for character 65 in font 'ABCDEF+Helvetica' is missing.", "Helvetica", nullptr, "pdfa-1b"},
    {"direct-type1-font-of-a-non-utf8-name-on-a-repaired-page", &DirectType1FontOfANonUtf8NameOnARepairedPage,
     "The font Time\xc3\x86-Roman must be embedded.", "Time\xc3\x86-Roman"},
    {"direct-composite-font-of-a-non-utf8-name-on-a-repaired-page", &DirectCompositeFontOfANonUtf8NameOnARepairedPage,
     "The width for character 43 in font 'Liber\xc3\xa1tion' does not match.", "Liber\xc3\xa1tion"},
    {"truetype-unicode-mapped-past-the-glyphs", &TrueTypeUnicodeMappedPastTheGlyphs,
     "The key Differences[160] has a value no_break_space which is prohibited.", "Test"},
    {"truetype-unicode-mapped-past-the-glyphs-at-1b", &TrueTypeUnicodeMappedPastTheGlyphs,
     "The key Differences[160] has a value no_break_space which is prohibited.", "Test", nullptr, "pdfa-1b"},
    {"truetype-unicode-missing-from-the-subtable", &TrueTypeUnicodeMissingFromTheSubtable,
     "The key Differences[160] has a value no_break_space which is prohibited.", "Test"},
    {"invisible-standard-code-without-name-at-1b", &InvisibleStandardCodeWithoutName,
     "The value of the key Encoding is StandardEncoding but must be WinAnsiEncoding or MacRomanEncoding or "
     "MacExpertEncoding.",
     nullptr, nullptr, "pdfa-1b"},
    {"invisible-differences-code-named-by-the-font-at-1b", &InvisibleDifferencesCodeNamedByTheFont,
     "The value of the key Encoding is Difference but must be WinAnsiEncoding or MacRomanEncoding.", nullptr, nullptr,
     "pdfa-1b"},
    {"invisible-cid-past-the-glyphs-of-a-composite-font-at-1b", &InvisibleCIDPastTheGlyphsOfACompositeFont,
     "The key CIDSet is required but missing.", "LiberationSans", nullptr, "pdfa-1b"},
    {"descendant-array-reached-first-as-a-lookup", &DescendantArrayReachedFirstAsALookup,
     "The key Type is required but missing.", nullptr},
    {"descendant-array-reached-first-as-a-lookup-at-1b", &DescendantArrayReachedFirstAsALookup,
     "The key CIDToGIDMap is required but missing.", nullptr, nullptr, "pdfa-1b"},
    {"character-collection-reached-first-as-a-lookup", &CharacterCollectionReachedFirstAsALookup,
     "The key Supplement is required but missing.", nullptr},
    {"character-collection-of-a-cidfont-reached-first-as-a-lookup", &CharacterCollectionOfACIDFontReachedFirstAsALookup,
     "The key Supplement is required but missing.", nullptr},
    {"character-collection-of-a-cidfont-reached-first-as-a-lookup-at-1b",
     &CharacterCollectionOfACIDFontReachedFirstAsALookup, "The key Supplement is required but missing.", nullptr,
     nullptr, "pdfa-1b"},
    {"simple-font-encoding-reached-first-as-a-lookup", &SimpleFontEncodingReachedFirstAsALookup,
     "The value of the key Type is Foo but must be Encoding.", "LiberationSans"},
    {"cidfont-without-collection-of-identity-h", [] { return CIDFontWithoutCollection(ELostCollection::kIdentity); },
     "(none: the analysis passes a CIDFont without CIDSystemInfo)", "DejaVuSans", nullptr, "pdfa-2b", "Words",
     kLostCollection},
    {"cidfont-without-collection-of-identity-h-at-1b",
     [] { return CIDFontWithoutCollection(ELostCollection::kIdentity); },
     "(none: the analysis passes a CIDFont without CIDSystemInfo)", "DejaVuSans", nullptr, "pdfa-1b", "Words",
     kLostCollection},
    {"cidfont-without-collection-of-an-embedded-cmap",
     [] { return CIDFontWithoutCollection(ELostCollection::kEmbeddedCMap); },
     "(none: the analysis passes a CIDFont without CIDSystemInfo)", "DejaVuSans", nullptr, "pdfa-2b", "Words",
     kLostCollection},
    {"cidfont-whose-collection-follows-damaged-widths",
     [] { return CIDFontWithoutCollection(ELostCollection::kDamagedWidths); },
     "The key CIDToGIDMap is required but missing.", "DejaVuSans", nullptr, "pdfa-2b", "Words", kLostCollection},
    {"cidfont-of-a-collection-that-ran-on", &CIDFontOfACollectionThatRanOn,
     "The key Registry is required but missing.", "DejaVuSans", nullptr, "pdfa-2b", "Words"},
    {"cidfont-of-a-collection-that-ran-on-at-1b", &CIDFontOfACollectionThatRanOn,
     "The key Registry is required but missing.", "DejaVuSans", nullptr, "pdfa-1b", "Words"},
    {"cidfont-of-a-registry-of-another-kind-and-a-later-supplement", &CIDFontOfARegistryOfAnotherKindAndALaterSupplement,
     "The value of the key Registry must not be of type integer.", "DejaVuSans", nullptr, "pdfa-2b", "Words"},
    {"cidfont-without-registry-of-another-ordering", &CIDFontWithoutRegistryOfAnotherOrdering,
     "The key Registry is required but missing.", "DejaVuSans", nullptr, "pdfa-2b", "Words"},
    {"descendant-array-without-collection-reached-first-as-a-lookup",
     &DescendantArrayWithoutCollectionReachedFirstAsALookup, "(none: the analysis passes a CIDFont without CIDSystemInfo)",
     nullptr, nullptr, "pdfa-2b", nullptr, kLostCollection},
    {"cidfont-without-collection-reached-first-as-a-lookup-at-1b", &CIDFontWithoutCollectionReachedFirstAsALookup,
     "(none: the analysis passes a CIDFont without CIDSystemInfo)", nullptr, nullptr, "pdfa-1b", nullptr,
     kLostCollection},
    {"text-of-contents-of-an-array-and-a-stream", &ContentsOfAnArrayAndAStream, "The font Helvetica must be embedded.",
     nullptr, nullptr, "pdfa-2b", "Hello"},
    {"text-around-forms-nested-beyond-the-bound", &TextAroundFormsNestedBeyondTheBound,
     "The font Helvetica must be embedded.", nullptr, nullptr, "pdfa-2b", "Hello"},
    {"appearance-after-an-xobject-of-a-damaged-subtype-inside-itself",
     &AppearanceAfterAnXObjectOfADamagedSubtypeInsideItself, "The font Helvetica must be embedded.", nullptr, nullptr,
     "pdfa-2b", "Hello"},
    {"font-of-a-form-beyond-the-forms-the-analysis-reads", &FontOfAFormBeyondTheFormsTheAnalysisReads,
     "The font Helvetica must be embedded.", nullptr, nullptr, "pdfa-2b", nullptr,
     "is not written, because the font cannot be converted"},
    {"widget-appearance-of-lost-resources", [] { return WidgetAppearanceOfLostResources("20 0 R", "", true); },
     "The font Courier must be embedded.", "LiberationMono", nullptr, "pdfa-2b", "Formy"},
    {"widget-appearance-of-lost-resources-the-widgets-default-resources-the-forms-at-1b",
     [] { return WidgetAppearanceOfLostResources("20 0 R", "/DR 7 0 R", true); }, "The font Courier must be embedded.",
     "LiberationMono", nullptr, "pdfa-1b", "Formy"},
    {"widget-appearance-of-resources-naming-a-null", [] { return WidgetAppearanceOfLostResources("8 0 R", "", false); },
     "The font Courier must be embedded.", "LiberationMono", nullptr, "pdfa-2b", "Formy"},
    {"check-box-states-of-lost-resources", &CheckBoxStatesOfLostResources, "The font ZapfDingbats must be embedded.",
     "ZapfDingbats"},
    {"tiling-pattern-without-resources-showing-a-page-font",
     [] { return TilingPatternWithoutResourcesShowingAPageFont("", false); }, "The font Courier must be embedded.",
     "LiberationMono", nullptr, "pdfa-2b", "Abc"},
    {"tiling-pattern-of-lost-resources-showing-a-page-font-at-1b",
     [] { return TilingPatternWithoutResourcesShowingAPageFont(" /Resources 20 0 R", true); },
     "The font Courier must be embedded.", "LiberationMono", nullptr, "pdfa-1b", "Abc"},
    {"font-without-encoding-over-a-program-whose-encoding-names-no-code",
     [] { return FontWithoutEncodingOverAProgramWhoseEncodingNamesNoCode("Cantarell-Thin", ""); },
     "The font Cantarell-Thin must be embedded.", "Cantarell-Thin", nullptr, "pdfa-2b", "Potato"},
    {"font-without-encoding-over-a-program-whose-encoding-names-no-code-nonsymbolic-at-1b",
     [] { return FontWithoutEncodingOverAProgramWhoseEncodingNamesNoCode("Cantarell-Thin", "32"); },
     "The font Cantarell-Thin must be embedded.", "Cantarell-Thin", nullptr, "pdfa-1b", "Potato"},
    {"substituted-font-without-encoding-over-a-program-whose-encoding-names-no-code",
     [] { return FontWithoutEncodingOverAProgramWhoseEncodingNamesNoCode("Helvomething", ""); },
     "The font Helvomething must be embedded.", "Cantarell-Thin", nullptr, "pdfa-2b", "Potato"},
    {"substituted-symbolic-font-without-encoding-over-a-program-whose-encoding-names-no-code",
     [] { return FontWithoutEncodingOverAProgramWhoseEncodingNamesNoCode("Helvomething", "4"); },
     "The font Helvomething must be embedded.", "Cantarell-Thin", nullptr, "pdfa-2b", "Potato"},
    {"truetype-descriptor-flags-given-as-a-real", [] { return DescriptorFlagsGivenAsAReal("truetype", "5.4"); },
     "The value of the key Flags is 0 but must be either symbolic or non-symbolic.", "LiberationSans", nullptr,
     "pdfa-2b", "ABC"},
    {"type1-descriptor-flags-given-as-a-real", [] { return DescriptorFlagsGivenAsAReal("type1", "33.5"); },
     "The value of the key Flags is 0 but must be either symbolic or non-symbolic.", "NimbusSans-Regular", nullptr,
     "pdfa-2b", "ABC"},
    {"cidfont-descriptor-flags-given-as-a-real", [] { return DescriptorFlagsGivenAsAReal("composite", "5.4"); },
     "The value of the key Flags is 0 but must be either symbolic or non-symbolic.", "LiberationSans"},
    {"type3-descriptor-flags-given-as-a-real", [] { return DescriptorFlagsGivenAsAReal("type3", "33.5"); },
     "The value of the key Flags is 0 but must be either symbolic or non-symbolic.", nullptr},
    {"form-default-truetype-zapfdingbats-of-an-encoding-of-no-encoding-name",
     [] { return FormDefaultSymbolicTrueTypeStandardFont("ZapfDingbats", " /Encoding /ZapfDingbatsEncoding"); },
     "The value of the key Encoding is ZapfDingbatsEncoding but must be WinAnsiEncoding or MacRomanEncoding or "
     "MacExpertEncoding.",
     nullptr, "/Encoding"},
    {"form-default-truetype-zapfdingbats-of-an-encoding-of-no-encoding-name-at-1b",
     [] { return FormDefaultSymbolicTrueTypeStandardFont("ZapfDingbats", " /Encoding /ZapfDingbatsEncoding"); },
     "The value of the key Encoding is ZapfDingbatsEncoding but must be WinAnsiEncoding or MacRomanEncoding or "
     "MacExpertEncoding.",
     nullptr, "/Encoding", "pdfa-1b"},
    {"form-default-truetype-zapfdingbats-without-encoding",
     [] { return FormDefaultSymbolicTrueTypeStandardFont("ZapfDingbats", ""); },
     "The value of the key Encoding is Difference but must be WinAnsiEncoding or MacRomanEncoding.", nullptr,
     "/Encoding"},
    {"form-default-truetype-zapfdingbats-of-a-base-encoding-of-an-unknown-name",
     [] { return FormDefaultSymbolicTrueTypeStandardFont("ZapfDingbats", " /Encoding << /BaseEncoding /Foo >>"); },
     "The value of the key Encoding is Foo but must be WinAnsiEncoding or MacRomanEncoding or MacExpertEncoding.",
     nullptr, "/Encoding"},
    {"form-default-truetype-zapfdingbats-of-differences-holding-no-name",
     [] {
         return FormDefaultSymbolicTrueTypeStandardFont("ZapfDingbats",
                                                        " /Encoding << /Differences [32 /a1 (x) 7.5] >>");
     },
     "The value of the key Differences[2] must be of type integer or name.", nullptr, "/Encoding"},
    {"form-default-truetype-zapfdingbats-of-a-symbolic-descriptor-with-an-encoding",
     [] { return FormDefaultSymbolicTrueTypeStandardFont("ZapfDingbats", " /Encoding /ZapfDingbatsEncoding", true); },
     "The dictionary must not contain the key 'Encoding'.", nullptr, "/Encoding"},
    {"form-default-truetype-symbol-of-its-encoding-name",
     [] { return FormDefaultSymbolicTrueTypeStandardFont("Symbol", " /Encoding /SymbolEncoding"); },
     "The value of the key Encoding is SymbolEncoding but must be WinAnsiEncoding or MacRomanEncoding or "
     "MacExpertEncoding.",
     nullptr, "/Encoding"},
    {"invisible-truetype-zapfdingbats-of-an-encoding-of-no-encoding-name",
     [] {
         return FormDefaultSymbolicTrueTypeStandardFont("ZapfDingbats", " /Encoding /ZapfDingbatsEncoding", false,
                                                        "4n");
     },
     "The value of the key Encoding is ZapfDingbatsEncoding but must be WinAnsiEncoding or MacRomanEncoding or "
     "MacExpertEncoding.",
     nullptr, "/Encoding", "pdfa-2b", "\xe2\x9c\x94\xe2\x96\xa0"},
    {"type1-zapfdingbats-of-an-encoding-of-an-unknown-name",
     [] { return ZapfDingbatsOfAnEncodingOfAnotherName("Type1", "/Foo"); },
     "The value of the key Encoding is Foo but must be WinAnsiEncoding or MacRomanEncoding or MacExpertEncoding.",
     "ZapfDingbats", nullptr, "pdfa-2b", "\xe2\x9c\x94\xe2\x96\xa0"},
    {"truetype-zapfdingbats-of-a-base-encoding-of-an-unknown-name",
     [] { return ZapfDingbatsOfAnEncodingOfAnotherName("TrueType", "<< /BaseEncoding /Foo >>"); },
     "The value of the key Encoding is Foo but must be WinAnsiEncoding or MacRomanEncoding or MacExpertEncoding.",
     "ZapfDingbats", nullptr, "pdfa-2b", "\xe2\x9c\x94\xe2\x96\xa0"},
};

// Whether an object of the QDF text is a font dictionary or a font descriptor holding the key.
bool HasFontDictionaryWithKey(const std::string& qdf, const std::string& key) {
    const std::regex object("\\n\\d+ 0 obj\\n<<\\n((?:  [^\\n]*\\n)*)>>");
    for (std::sregex_iterator it(qdf.begin(), qdf.end(), object), end; it != end; ++it) {
        const std::string entries = "\n" + (*it)[1].str();
        const bool bFont = entries.find("\n  /Type /Font\n") != std::string::npos ||
                           entries.find("\n  /Type /FontDescriptor\n") != std::string::npos;
        if (bFont && entries.find("\n  " + key + " ") != std::string::npos)
            return true;
    }
    return false;
}

// The text of the QDF object of the number given (from its "N 0 obj" line to its end), or empty.
std::string QdfObject(const std::string& qdf, const std::string& number) {
    const size_t begin = qdf.find("\n" + number + " 0 obj\n");
    const size_t end = begin == std::string::npos ? begin : qdf.find("\nendobj", begin);
    return end == std::string::npos ? std::string() : qdf.substr(begin + 1, end - begin);
}

// The descendants of the QDF text's composite fonts (their object numbers) without a
// CIDSystemInfo dictionary, written in them or as an object of their own.
std::vector<std::string> DescendantsWithoutCollection(const std::string& qdf) {
    static const std::regex reference("^(\\d+) 0 R\\n"), first("^\\[\\n *(\\d+) 0 R\\n");
    std::vector<std::string> found;
    for (size_t at = qdf.find("\n  /DescendantFonts "); at != std::string::npos;
         at = qdf.find("\n  /DescendantFonts ", at + 1)) {
        // (The array written in the font, or an object of its own.)
        std::string array = qdf.substr(at + 20, 64);
        std::smatch match;
        if (std::regex_search(array, match, reference)) {
            const std::string object = QdfObject(qdf, match[1].str());
            array = object.substr(std::min(object.find('\n') + 1, object.size()), 64);
        }
        if (!std::regex_search(array, match, first))
            continue;
        const std::string number = match[1].str(), descendant = QdfObject(qdf, number);
        const size_t info = descendant.find("\n  /CIDSystemInfo ");
        std::string value = info == std::string::npos ? "" : descendant.substr(info + 18, 32);
        bool bDictionary = value.compare(0, 3, "<<\n") == 0;
        if (!bDictionary && std::regex_search(value, match, reference))
            bDictionary = QdfObject(qdf, match[1].str()).find(" 0 obj\n<<\n") != std::string::npos;
        if (!bDictionary)
            found.push_back(number);
    }
    return found;
}

// The row's font is embedded in the output (a line of pdffonts naming it with "yes" embedded).
bool IsEmbedded(const std::string& fonts, const std::string& name) {
    size_t at = 0;
    while ((at = fonts.find(name, at)) != std::string::npos) {
        const size_t end = fonts.find('\n', at);
        const std::string line = fonts.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (line.find(" yes ") == std::string::npos)
            return false;
        at += name.size();
    }
    return fonts.find(name) != std::string::npos;
}

// A Type 3 font without resources, drawn on two pages, whose glyph procedure names a font that
// only the second page's resources hold: the analysis read the procedure with the first page's,
// where the name is unknown, so the font was never prepared. The rebuilt font's procedures find
// names of every page, but that font cannot be converted: its text is not written, reported as
// a visual difference. Written, the font was not embedded (ended 6).
TEST(FontConformance, GlyphProcedureFontOfAnotherPageOnlyIsReportedNotWritten) {
    for (const char* szFont : {"/Type /Font /Subtype /MMType1 /BaseFont /OZBJDZ+AdobeSansMM /Encoding /WinAnsiEncoding "
                               "/FirstChar 101 /LastChar 101 /Widths [755]",
                               "/Type /Font /Subtype /Type1 /BaseFont /Helvetica"}) {
        SCOPED_TRACE(szFont);
        const std::string pdf = readertest::MakePdf({
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R 8 0 R] /Count 2 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /Font << /T3 5 0 R >> "
            ">> >>",
            Stream("BT /T3 20 Tf 10 100 Td (a) Tj ET"),
            "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] /FirstChar 97 "
            "/LastChar 97 /Widths [1000] /Encoding << /Type /Encoding /Differences [97 /a] >> /CharProcs << /a 6 0 R >> >>",
            Stream("1000 0 d0 BT /R84 500 Tf 0 100 Td (e) Tj ET"),
            std::string("<< ") + szFont + " >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /Font << /T3 5 0 R "
            "/R84 7 0 R >> >> >>",
        });
        const SConversion r = Convert(pdf, "glyph-procedure-font-of-another-page");
        EXPECT_TRUE(r.m_nExit == 0 || r.m_nExit == 5) << r.m_log;
        EXPECT_EQ(r.m_log.find("Post analysis errors"), std::string::npos) << r.m_log;
        EXPECT_NE(r.m_log.find("is not written, because the font cannot be converted"), std::string::npos) << r.m_log;
    }
}

// A widget's appearance without resources reads the fonts of the form's default resources that
// the input has, whichever widget comes first: one that the page lists after the widget whose
// appearance the analysis made (and whose default font it added) shows no text with the name
// either, reported, as the input shows none (poppler). Before, it showed the text with that font,
// and listed before it, ended 6 (WidgetAppearanceWithoutResourcesBeforeADefaultAppearanceMade).
TEST(FontConformance, WidgetAppearanceWithoutResourcesReadsTheInputsDefaultFonts) {
    for (const bool bAfter : {false, true}) {
        SCOPED_TRACE(bAfter ? "after the made one" : "before the made one");
        std::string pdf = WidgetAppearanceWithoutResourcesBeforeADefaultAppearanceMade("/FT /Tx /V (Frankfurt)", "");
        if (bAfter) {
            const std::string listed = "/Annots [4 0 R 6 0 R]";
            pdf.replace(pdf.find(listed), listed.size(), "/Annots [6 0 R 4 0 R]");
        }
        std::string text;
        const fontconvtest::SConverted r =
            fontconvtest::ConvertAt2b(pdf, "font-conformance", "widget-without-resources",
                                      [&text](const std::string&, const std::string& output) {
                                          text = tooltest::RunProcess({"/usr/bin/pdftotext", output, "-"}).m_out;
                                      });
        EXPECT_EQ(r.m_nExit, 5) << r.m_log;
        EXPECT_NE(r.m_log.find("The name Helv of a font resource is unknown."), std::string::npos) << r.m_log;
        EXPECT_EQ(text.find("Frankfurt"), std::string::npos) << text;
        EXPECT_NE(text.find("Hallo"), std::string::npos) << text;
    }
}

// The same font, nonsymbolic, with embedded programs replaced by the installed ones they equal
// (-ofn): the installed program replaced the font's missing one in another step, which left its
// encoding as it was (ended 6 as above).
TEST(FontConformance, FontWithoutEncodingReplacedByAnInstalledProgramWhoseEncodingNamesNoCode) {
    const std::string pdf = FontWithoutEncodingOverAProgramWhoseEncodingNamesNoCode("Cantarell-Thin", "32");
    if (pdf.empty())
        GTEST_SKIP() << "font not installed";
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("font-conformance-replaced-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string input = (folder / "in.pdf").string(), output = (folder / "out.pdf").string();
    std::ofstream(input, std::ios::binary) << pdf;
    const tooltest::SProcess run =
        tooltest::RunProcess({tooltest::ToolPath("pdfa-converter"), "-ofn", "-cl", "pdfa-2b", "-v", "-rd", input, output});
    EXPECT_TRUE(run.m_nExit == 0 || run.m_nExit == 5) << run.m_out;
    EXPECT_NE(run.m_out.find("Embed font 'Cantarell-Thin'."), std::string::npos) << run.m_out;
    EXPECT_EQ(run.m_out.find("Post analysis errors"), std::string::npos) << run.m_out;
    EXPECT_NE(tooltest::RunProcess({"/usr/bin/pdftotext", output, "-"}).m_out.find("Potato"), std::string::npos);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

TEST(FontConformance, EveryCheckOfTheAnalysisIsMetByTheCopy) {
    for (const SRow& row : kRows) {
        SCOPED_TRACE(row.m_szName);
        const std::string pdf = row.m_pfnMake();
        if (pdf.empty())
            continue; // (a program the row needs is not installed)
        const SConversion r = Convert(pdf, row.m_szName, row.m_szLevel);
        EXPECT_TRUE(r.m_nExit == 0 || r.m_nExit == 5) << row.m_szCheck << "\nexit " << r.m_nExit << "\n" << r.m_log;
        EXPECT_EQ(r.m_log.find("Post analysis errors"), std::string::npos) << row.m_szCheck << "\n" << r.m_log;
        if (row.m_szEmbedded != nullptr)
            EXPECT_TRUE(IsEmbedded(r.m_fonts, row.m_szEmbedded)) << r.m_fonts;
        if (row.m_szForeignKey != nullptr) {
            ASSERT_FALSE(r.m_qdf.empty());
            EXPECT_FALSE(HasFontDictionaryWithKey(r.m_qdf, row.m_szForeignKey)) << r.m_qdf.substr(0, 6000);
        }
        // A CIDFont without its collection is one viewers do not draw with.
        EXPECT_EQ(DescendantsWithoutCollection(r.m_qdf), std::vector<std::string>()) << r.m_log;
        if (row.m_szText != nullptr)
            EXPECT_NE(r.m_text.find(row.m_szText), std::string::npos) << r.m_text << "\n" << r.m_log;
        if (row.m_szEvent != nullptr) {
            EXPECT_EQ(r.m_nExit, 5) << r.m_log;
            EXPECT_NE(r.m_log.find(row.m_szEvent), std::string::npos) << r.m_log;
        }
    }
}

// A real file's QDF form (qpdf) damaged by the edit and written back with fix-qdf: its bytes, or
// empty when the file is not there or the edit finds nothing to change.
std::string DamagedRealFile(const std::string& name, const std::function<bool(std::string&)>& edit) {
    const std::string file = std::string(PDFA_SHARED_DIR) + "/realworld/libraries/" + name;
    if (!std::filesystem::exists(file))
        return "";
    char szDir[] = "/tmp/damagedXXXXXX";
    if (mkdtemp(szDir) == nullptr)
        return "";
    const std::string qdf = std::string(szDir) + "/in.qdf", damaged = std::string(szDir) + "/in.pdf";
    std::string result;
    if (tooltest::RunProcess({"/usr/bin/qpdf", "--qdf", "--object-streams=disable", file, qdf}).m_nExit == 0) {
        std::string text = ReadFile(qdf);
        if (edit(text)) {
            std::ofstream(qdf, std::ios::binary | std::ios::trunc) << text;
            if (tooltest::RunProcess({"/bin/sh", "-c", "/usr/bin/fix-qdf '" + qdf + "' > '" + damaged + "'"}).m_nExit == 0)
                result = ReadFile(damaged);
        }
    }
    std::filesystem::remove_all(szDir);
    return result;
}

// In a QDF text: the object whose dictionary holds the entry text given (its "N 0 obj" to its
// "endobj"), where it begins, or npos.
size_t QdfObjectHolding(const std::string& text, const std::string& entry, std::string& object) {
    const size_t named = text.find(entry);
    const size_t begin = named == std::string::npos ? named : text.rfind("\n", text.rfind(" obj", named)) + 1;
    const size_t end = named == std::string::npos ? named : text.find("endobj", named);
    object = begin == std::string::npos ? "" : text.substr(begin, end - begin);
    return begin;
}

// The encoding the document read from the stream's dictionary is the copy's: an encoding
// dictionary (no stream) whose Differences keep code 2's /fi, which poppler (that ignored the
// input's stream) reads as the text the document reads, and the repair is reported.
TEST(FontConformance, SimpleFontEncodingGivenAsAStreamIsWrittenAsItsDictionary) {
    for (const char* szKind : {"embedded", "widths", "shared", "chain", "form"}) {
        SCOPED_TRACE(szKind);
        const std::string pdf = SimpleFontEncodingGivenAsAStream(szKind);
        if (pdf.empty())
            GTEST_SKIP() << "NimbusSans is not installed";
        std::string text, qdf;
        const fontconvtest::SConverted run = fontconvtest::ConvertAtLevel(pdf, "font-conformance",
            std::string("encoding-stream-") + szKind, "pdfa-2b", [&](const std::string&, const std::string& output) {
                text = tooltest::RunProcess({"/usr/bin/pdftotext", output, "-"}).m_out;
                qdf = tooltest::RunProcess({"/usr/bin/qpdf", "--qdf", "--object-streams=disable", output, "-"}).m_out;
            });
        EXPECT_EQ(run.m_nExit, 5) << run.m_log;
        EXPECT_NE(run.m_log.find("The value of the key Encoding must not be of type stream."), std::string::npos)
            << run.m_log;
        EXPECT_NE(text.find("fiAB"), std::string::npos) << text;
        std::string encoding;
        ASSERT_NE(QdfObjectHolding(qdf, "/Type /Encoding", encoding), std::string::npos) << qdf.substr(0, 4000);
        EXPECT_EQ(encoding.find("stream"), std::string::npos) << encoding;
        EXPECT_NE(encoding.find("/fi"), std::string::npos) << encoding;
        for (const char* szKey : {"/Length", "/Subtype", "/BBox"})
            EXPECT_EQ(encoding.find(szKey), std::string::npos) << encoding;
    }
}

// A font file that two descriptors name (real files whose font's descriptor a damaged reference
// points at another font's program: an Arial at a Georgia's, a Baskerville at a Poor Richard's):
// the first font's steps (advances given by its widths) changed the one program both read, and
// the other font's copy, whose widths were the program's, was written with them (ended 6: "The
// width for character 32 in font 'UCDQWM+Georgia-Bold' does not match."). Such a program keeps
// its advances; each font's glyphs are corrected to its own widths.
TEST(FontConformance, FontFileUnderTwoDescriptorsKeepsEachFontsWidths) {
    const struct {
        const char* szFile;
        const char* szPointed; // the font whose descriptor is pointed at the other's program
        const char* szOwner;
    } cases[] = {
        {"pdfcpu--pkg_samples_watermark_image_ImageAbsScaling.pdf", "WDKNVT+Arial-BoldMT", "UCDQWM+Georgia-Bold"},
        {"pdfcpu--pkg_samples_watermark_text_TextMarginsRoundCornersAndColoredBorder.pdf", "QQCSAA+BaskOldFace",
         "UPRYGW+PoorRichard-Regular"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szFile);
        const std::string pdf = DamagedRealFile(c.szFile, [&c](std::string& text) {
            // The font file of each descriptor, and where the pointed one's number stands.
            std::string owner, pointed;
            QdfObjectHolding(text, std::string("/FontName /") + c.szOwner, owner);
            const size_t nAt = QdfObjectHolding(text, std::string("/FontName /") + c.szPointed, pointed);
            std::smatch mOwner, mPointed;
            const std::regex file("/FontFile2 (\\d+) 0 R");
            if (!std::regex_search(owner, mOwner, file) || !std::regex_search(pointed, mPointed, file))
                return false;
            text.replace(nAt + static_cast<size_t>(mPointed.position(1)), mPointed[1].length(), mOwner[1].str());
            return true;
        });
        if (pdf.empty())
            continue; // (the file is not there)
        const SConversion r = Convert(pdf, "font-file-under-two-descriptors");
        EXPECT_TRUE(r.m_nExit == 0 || r.m_nExit == 5) << r.m_log;
        EXPECT_EQ(r.m_log.find("Post analysis errors"), std::string::npos) << r.m_log;
        // (The pointed font's copy goes by the name of the program it reads.)
        EXPECT_TRUE(IsEmbedded(r.m_fonts, std::string(c.szOwner).substr(7))) << r.m_fonts;
    }
}

// A composite font whose DescendantFonts names a simple font of the file (a real form's Roboto
// pointed at the form's ZapfDingbats by a damaged reference): the simple font's copy, made as the
// composite font's part, was the one its own role found, and the check box's ZapfDingbats was
// written unembedded (ended 6: "The font ZapfDingbats must be embedded."). The composite font's
// part is a copy of its own.
TEST(FontConformance, DescendantNamingASimpleFontKeepsThatFontsCopy) {
    const std::string pdf =
        DamagedRealFile("pdfcpu--pkg_samples_form_reset_chineseSimple-reset.pdf", [](std::string& text) {
            std::string zapf, roboto;
            const size_t nZapf = QdfObjectHolding(text, "/BaseFont /ZapfDingbats", zapf);
            const size_t nRoboto = QdfObjectHolding(text, "/BaseFont /QERMXK+Roboto-Regular\n  /DescendantFonts", roboto);
            std::smatch mZapf, mDescendant;
            if (nZapf == std::string::npos || nRoboto == std::string::npos ||
                !std::regex_search(zapf, mZapf, std::regex("^(\\d+) 0 obj")) ||
                !std::regex_search(roboto, mDescendant, std::regex("/DescendantFonts \\[\\s*(\\d+) 0 R")))
                return false;
            text.replace(nRoboto + static_cast<size_t>(mDescendant.position(1)), mDescendant[1].length(), mZapf[1].str());
            return true;
        });
    if (pdf.empty())
        GTEST_SKIP() << "the form sample is not there";
    const SConversion r = Convert(pdf, "descendant-naming-a-simple-font");
    EXPECT_TRUE(r.m_nExit == 0 || r.m_nExit == 5) << r.m_log;
    EXPECT_EQ(r.m_log.find("Post analysis errors"), std::string::npos) << r.m_log;
}

} // namespace fontconformance
