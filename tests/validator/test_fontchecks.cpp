// The font checks on small documents the tests write: font dictionaries by type, descriptors
// and flags, TrueType encodings per part, width arrays, predefined and embedded CMaps, shown
// strings and their used codes, Type 3 glyph procedures, embedding; as tables of cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "check_util.h"
#include "corpus_util.h"
#include "interactive_util.h"
#include "text/fonts/font.h"
#include "validator/programfacts.h"

namespace {

using checkutil::Check;
using checkutil::SDoc;
using checkutil::SResult;
using checkutil::Stream;

constexpr PDF::TPDFCompliance k1b = PDF::kCompliancePDFA1b;
constexpr PDF::TPDFCompliance k2b = PDF::kCompliancePDFA2b;
constexpr PDF::TPDFCompliance k2u = PDF::kCompliancePDFA2u;

// One document with the codes it must and must not give. m_szText has a default so that table rows
// can leave it out; null means that no text is compared.
struct SCase {
    const char* m_szName;
    SDoc m_doc;
    PDF::TPDFCompliance m_nLevel;
    std::vector<uint32_t> m_present; // codes that must be found
    std::vector<uint32_t> m_absent;  // codes that must not
    const char* m_szText = nullptr;  // a text the first present finding must hold
};

// Writes, opens and validates each document through checkutil::Check and compares codes by
// presence alone. Further findings are allowed, so a case has to list in m_absent what it wants
// kept out.
void RunCases(const std::vector<SCase>& cases) {
    for (const SCase& c : cases) {
        const SResult r = Check(c.m_doc.Build(), c.m_nLevel);
        // Leaves this helper and not the calling test: the remaining cases of the table are
        // skipped, but statements after RunCases still run.
        ASSERT_TRUE(r.m_bOpened) << c.m_szName;
        for (uint32_t n : c.m_present)
            EXPECT_TRUE(r.Has(n)) << c.m_szName << ": 0x" << std::hex << n << " missing\n" << r.Codes();
        for (uint32_t n : c.m_absent)
            EXPECT_FALSE(r.Has(n)) << c.m_szName << ": 0x" << std::hex << n << " found\n" << r.Codes();
        // The text is looked for when the code was found, so a missing code is not reported a
        // second time. One finding with the code and the text is enough, as the same code may be
        // found at several places.
        if (c.m_szText != nullptr && !c.m_present.empty() && r.Has(c.m_present[0])) {
            bool bFound = false;
            for (const checkutil::SFinding& f : r.m_findings)
                bFound = bFound || (f.m_nCode == c.m_present[0] && f.m_text.find(c.m_szText) != std::string::npos);
            EXPECT_TRUE(bFound) << c.m_szName << ": no finding with \"" << c.m_szText << "\"\n" << r.Codes();
        }
    }
}

// A page showing "(text) Tj" in font F1 (object 6) with the given dictionary; extra objects
// follow as 7, 8, ...
SDoc FontDoc(const std::string& font, const std::vector<std::string>& extra = {}, const std::string& content = "BT /F1 12 Tf (AB) Tj ET") {
    SDoc d;
    // The resource name F1 leads to object 6, the first entry of m_extra. The font must therefore
    // be pushed before the extra objects, whose own references count on 7, 8 and so on.
    d.m_pageResources = "<< /Font << /F1 6 0 R >> >>";
    d.m_content = content;
    d.m_extra.push_back(font);
    d.m_extra.insert(d.m_extra.end(), extra.begin(), extra.end());
    return d;
}

// The entries without brackets and without Flags, which Descriptor adds. The test of subset sets
// cuts this string at "/FontName" and at " /FontBBox", so both keys must stay, in this order and
// with the space.
const std::string kDescriptor =
    "/Type /FontDescriptor /FontName /Foo /FontBBox [0 0 1000 1000] /ItalicAngle 0 /Ascent 800 /Descent -200 "
    "/CapHeight 700 /StemV 80";

// The tests use bit values of the PDF Flags entry: 4 marks a symbolic font and 32 a non-symbolic
// one.
std::string Descriptor(int nFlags) { return "<< " + kDescriptor + " /Flags " + std::to_string(nFlags) + " >>"; }

TEST(FontChecks, StandardFontAliasesAreExactAndCaseSensitive) {
    static const char* const kNames[] = {
        "Courier", "CourierNew", "CourierNewPSMT", "Courier,Bold", "Courier-Bold", "CourierNew,Bold",
        "CourierNew-Bold", "CourierNewPS-BoldMT", "Courier,BoldItalic", "Courier,BoldOblique",
        "Courier-BoldOblique", "CourierNew,BoldItalic", "CourierNew-BoldItalic", "CourierNewPS-BoldItalicMT",
        "Courier,Italic", "Courier,Oblique", "Courier-Oblique", "CourierNew,Italic", "CourierNew-Italic",
        "CourierNewPS-ItalicMT", "Arial", "ArialMT", "Helvetica", "Arial,Bold", "Arial-Bold", "Arial-BoldMT",
        "ArialMT,Bold", "Helvetica,Bold", "Helvetica-Bold", "Arial,BoldItalic", "Arial-BoldItalic",
        "Arial-BoldItalicMT", "ArialMT,BoldItalic", "Helvetica,BoldItalic", "Helvetica,BoldOblique",
        "Helvetica-BoldItalic", "Helvetica-BoldOblique", "Arial,Italic", "Arial-Italic", "Arial-ItalicMT",
        "ArialMT,Italic", "Helvetica,Italic", "Helvetica,Oblique", "Helvetica-Italic", "Helvetica-Oblique",
        "Symbol", "SymbolMT", "Times,Bold", "Times-Bold", "TimesNewRoman,Bold", "TimesNewRoman-Bold",
        "TimesNewRomanPS-Bold", "TimesNewRomanPS-BoldMT", "Times,BoldItalic", "Times-BoldItalic",
        "TimesNewRoman,BoldItalic", "TimesNewRoman-BoldItalic", "TimesNewRomanPS-BoldItalic",
        "TimesNewRomanPS-BoldItalicMT", "Times,Italic", "Times-Italic", "TimesNewRoman,Italic",
        "TimesNewRoman-Italic", "TimesNewRomanPS-Italic", "TimesNewRomanPS-ItalicMT", "Times-Roman",
        "TimesNewRoman", "TimesNewRomanPS", "TimesNewRomanPSMT", "ZapfDingbats"};
    // Guards the table itself. A forgotten comma would join two neighbouring literals into one
    // name without a compile error, and the count would drop to 69.
    ASSERT_EQ(sizeof kNames / sizeof kNames[0], 70u);
    // Widens each character to one UTF-16 unit, which is right for the ASCII names used here. The
    // tested function takes a pointer to unsigned short, hence the casts below.
    auto wide = [](const char* sz) {
        std::u16string s;
        for (; *sz != 0; ++sz)
            s.push_back(static_cast<char16_t>(*sz));
        return s;
    };
    for (const char* sz : kNames) {
        const std::u16string w = wide(sz);
        EXPECT_TRUE(PDF::IsStandardFontName(reinterpret_cast<const unsigned short*>(w.c_str()))) << sz;
    }
    // Near misses: other case, a space at the end, a subset prefix, and short or mixed forms that
    // look like aliases. Each must fail, so the lookup may neither trim nor fold case nor strip a
    // prefix.
    for (const char* sz : {"arial,bold", "Helvetica ", "ABCDEF+Helvetica", "Times", "Courier-Roman", ""}) {
        const std::u16string w = wide(sz);
        EXPECT_FALSE(PDF::IsStandardFontName(reinterpret_cast<const unsigned short*>(w.c_str()))) << sz;
    }
}

TEST(FontChecks, FontDictionaryKeyTablesByTypeAndVersion) {
    // The same font under three conditions. At PDF 1.7 the alias may leave out its metrics;
    // written in lower case it is an ordinary font and lacks FirstChar; at PDF 2.0 even the alias
    // lacks Widths.
    const std::string arial = "<< /Type /Font /Subtype /Type1 /BaseFont /Arial,Bold >>";
    const std::string lower = "<< /Type /Font /Subtype /Type1 /BaseFont /arial,bold >>";
    // The 2.0 case changes the header together with the level, so that the file itself also claims
    // the version it is checked against.
    SDoc pdf20 = FontDoc(arial);
    pdf20.m_header = "%PDF-2.0\n%\xE2\xE3\xCF\xD3\n";
    // For an element of the wrong kind the index is the place in the array counted from 0: in [32
    // /a (x)] the string is Differences[2]. For a prohibited glyph name the next test expects the
    // character code in the brackets.
    RunCases({
        {"standard alias omits metrics", FontDoc(arial), PDF::kCompliancePDF17, {}, {0x80410604}},
        {"lower-case alias is no standard font", FontDoc(lower), PDF::kCompliancePDF17, {0x80410604}, {}, "FirstChar"},
        {"PDF 2.0 takes the Type 1 table", pdf20, PDF::kCompliancePDF20, {0x80410604}, {}, "Widths"},
        {"unknown Subtype", FontDoc("<< /Type /Font /Subtype /Type9 /BaseFont /Foo >>"), k2b, {0x80410607}, {},
         "Type1 or MMType1 or TrueType or Type3 or Type0"},
        {"Subtype missing", FontDoc("<< /Type /Font /BaseFont /Foo >>"), k2b, {0x80410604}, {}, "Subtype"},
        {"Subtype not a name", FontDoc("<< /Type /Font /Subtype 3 /BaseFont /Foo >>"), k2b, {0x80410603}, {}, "Subtype"},
        {"simple encoding name", FontDoc("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /Foo >>"),
         PDF::kCompliancePDF17, {0x80410607}, {}, "MacExpertEncoding"},
        {"Differences element kind",
         FontDoc("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Differences [32 /a (x)] >> >>"),
         PDF::kCompliancePDF17, {0x80410603}, {}, "Differences[2]"},
    });
}

TEST(FontChecks, NonSymbolicTrueTypeEncodingsPerPart) {
    // A TrueType font with complete metrics. What varies is the Encoding, given as text with a
    // leading space, and the Flags, so a finding comes from one of these two.
    auto tt = [](const std::string& encoding, int nFlags) {
        return FontDoc("<< /Type /Font /Subtype /TrueType /BaseFont /Foo /FirstChar 65 /LastChar 66 /Widths [500 500] "
                       "/FontDescriptor 7 0 R" + encoding + " >>",
                       {Descriptor(nFlags)});
    };
    // The names count up from 32: space is 32, a12 is 33 and Euro is 34. The finding is therefore
    // expected to speak of Differences[33].
    const std::string a12 = " /Encoding << /BaseEncoding /WinAnsiEncoding /Differences [32 /space /a12 /Euro] >>";
    // One dictionary gives a different code per part: 0x00418609 in PDF/A-2 and 0x80410607 in
    // PDF/A-1, each with the other code ruled out. Euro passes in PDF/A-2 with a BaseEncoding and
    // fails without one, so the base encoding is tested apart from the names.
    RunCases({
        {"a12 prohibited in PDF/A-2", tt(a12, 32), k2b, {0x00418609}, {0x80410607}, "Differences[33]"},
        {"the same dictionary in PDF/A-1", tt(a12, 32), k1b, {0x80410607}, {0x00418609}, "Difference"},
        {"uniXXXX names are not in the list", tt(" /Encoding << /BaseEncoding /WinAnsiEncoding /Differences [65 /uni20AC] >>", 32),
         k2b, {0x00418609}, {}, "uni20AC"},
        {"Euro and a pass", tt(" /Encoding << /BaseEncoding /WinAnsiEncoding /Differences [65 /Euro /a] >>", 32), k2b,
         {}, {0x00418609, 0x80410607}},
        {"no BaseEncoding", tt(" /Encoding << /Differences [65 /Euro] >>", 32), k2b, {0x80410607}, {}, "Difference"},
        {"WinAnsi name passes", tt(" /Encoding /WinAnsiEncoding", 32), k1b, {}, {0x80410607, 0x00418608}},
        {"symbolic with Encoding", tt(" /Encoding /WinAnsiEncoding", 4), k2b, {0x00418608}, {}, "Encoding"},
    });
}

TEST(FontChecks, DescriptorFlagsAndWidthArrays) {
    // A Type 0 font whose CIDFont, object 7, takes the given W array. The array is the only part
    // that varies, so a 0x80410603 points to it.
    auto type0 = [](const std::string& w) {
        return FontDoc("<< /Type /Font /Subtype /Type0 /BaseFont /Foo /Encoding /Identity-H /DescendantFonts [7 0 R] >>",
                       {"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Foo /CIDSystemInfo << /Registry (Adobe) "
                        "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 8 0 R /W " + w + " >>",
                        Descriptor(4)});
    };
    // A complete simple font in which the descriptor's Flags are the only variable.
    auto type1 = [](int nFlags) {
        return FontDoc("<< /Type /Font /Subtype /Type1 /BaseFont /Foo /FirstChar 65 /LastChar 66 /Widths [500 500] "
                       "/FontDescriptor 7 0 R >>",
                       {Descriptor(nFlags)});
    };
    // Positions in W count from 1. In [1 [500 600] 5] the fourth element is missing, and in [1 2 3
    // /x] the fourth is a name, so both say W[4]. Flags 0 sets neither the symbolic nor the
    // non-symbolic bit, and 36 is 4 + 32 and sets both; the two mistakes have different codes.
    RunCases({
        {"W element after 5 missing", type0("[1 [500 600] 5]"), k2b, {0x80410603}, {}, "W[4]"},
        {"W name where an integer belongs", type0("[1 2 3 /x]"), k2b, {0x80410603}, {}, "W[4]"},
        {"W range", type0("[1 2 3]"), k2b, {}, {0x80410603}},
        {"Flags 0", type1(0), k2b, {0x80410607}, {}, "either symbolic or non-symbolic"},
        {"Flags 36", type1(36), k2b, {0x00418607}, {}, "36"},
        {"Flags 32", type1(32), k2b, {}, {0x00418607}},
    });
}

TEST(FontChecks, PredefinedCMapsPerPart) {
    // Varies the name of the CMap and nothing else. The CIDSystemInfo stays at Japan1 even for the
    // Identity CMaps, which is why the table checks a single code and not a clean result.
    auto type0 = [](const char* szCMap) {
        return FontDoc("<< /Type /Font /Subtype /Type0 /BaseFont /Foo /Encoding /" + std::string(szCMap) +
                           " /DescendantFonts [7 0 R] >>",
                       {"<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Foo /CIDSystemInfo << /Registry (Adobe) "
                        "/Ordering (Japan1) /Supplement 2 >> /FontDescriptor 8 0 R >>",
                        Descriptor(4)});
    };
    // UniJIS-UCS2-H is rejected in PDF/A-1 and accepted in PDF/A-2, so the list of allowed names
    // depends on the part. UniJIS-UTF32-H is rejected even in PDF/A-2.
    RunCases({
        {"Identity-H in PDF/A-1", type0("Identity-H"), k1b, {}, {0x80410703}},
        {"Identity-V in PDF/A-2", type0("Identity-V"), k2b, {}, {0x80410703}},
        {"UniJIS-UCS2-H in PDF/A-1", type0("UniJIS-UCS2-H"), k1b, {0x80410703}, {}, "UniJIS-UCS2-H"},
        {"UniJIS-UCS2-H in PDF/A-2", type0("UniJIS-UCS2-H"), k2b, {}, {0x80410703}},
        {"UniJIS-UTF32-H in PDF/A-2", type0("UniJIS-UTF32-H"), k2b, {0x80410703}, {}},
    });
    // The lookup is asked directly, without a document. It compares the whole name with its case:
    // "identity-h" is not Identity-H, and a name that merely looks like one of the family is not
    // listed.
    EXPECT_TRUE(PDF::IsListedPredefinedCMap("UniKS-UTF16-V"));
    EXPECT_TRUE(PDF::IsListedPredefinedCMap("H"));
    EXPECT_FALSE(PDF::IsListedPredefinedCMap("Adobe-Japan1-UCS2"));
    EXPECT_FALSE(PDF::IsListedPredefinedCMap("identity-h"));
}

// Builds an embedded CMap from two inputs: dict adds entries to the stream dictionary and body
// adds sections to the program. Name and CIDSystemInfo are the same in both places, so a
// difference between dictionary and program comes from the case.
std::string CMapStream(const std::string& dict, const std::string& body) {
    const std::string program = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                                "/CIDSystemInfo 3 dict dup begin /Registry (Adobe) def /Ordering (Identity) def "
                                "/Supplement 0 def end def\n/CMapName /Test def\n" +
                                body + "\nendcmap CMapName currentdict /CMap defineresource pop end end\n";
    return Stream("/Type /CMap /CMapName /Test /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> " + dict,
                  program);
}

SDoc EmbeddedCMapDoc(const std::string& cmap, const std::string& content = "BT /F1 12 Tf <0041> Tj ET") {
    // The objects are the font 6, the CIDFont 7, the descriptor 8 and the CMap 9. A CMap that
    // names "9 0 R" as its UseCMap therefore refers to itself.
    return FontDoc("<< /Type /Font /Subtype /Type0 /BaseFont /Foo /Encoding 9 0 R /DescendantFonts [7 0 R] >>",
                   {"<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Foo /CIDSystemInfo << /Registry (Adobe) "
                    "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 8 0 R >>",
                    Descriptor(4), cmap},
                   content);
}

TEST(FontChecks, EmbeddedCMapPrograms) {
    // One range over all two-byte codes. It makes a program complete, so a case that appends to it
    // has its defect in the appended part.
    const std::string space = "1 begincodespacerange <0000> <FFFF> endcodespacerange\n";
    // Overlap is judged among ranges of equal length: <0000> <80FF> and <8000> <FFFF> share the
    // codes with first byte 80. Conflict is judged between lengths: the one-byte range up to <81>
    // takes the byte that starts <8140>, while a range up to <80> leaves it free. In the WMode
    // case the dictionary says 1 and the program sets none.
    RunCases({
        {"a valid program", EmbeddedCMapDoc(CMapStream("", space + "1 begincidrange <0000> <00FF> 0 endcidrange")), k2b,
         {}, {0x80410705, 0x80410607}},
        {"a bfchar section", EmbeddedCMapDoc(CMapStream("", space + "1 beginbfchar <0041> <0041> endbfchar")), k2b,
         {0x80410705}, {}, "Adobe CMap format"},
        {"a count of 2 with one entry", EmbeddedCMapDoc(CMapStream("", "2 begincodespacerange <0000> <FFFF> endcodespacerange")),
         k2b, {0x80410705}, {}, "Adobe CMap format"},
        {"no codespace", EmbeddedCMapDoc(CMapStream("", "1 begincidrange <0000> <00FF> 0 endcidrange")), k2b,
         {0x80410705}, {}, "code space ranges"},
        {"overlapping ranges", EmbeddedCMapDoc(CMapStream("", "2 begincodespacerange <0000> <80FF> <8000> <FFFF> endcodespacerange")),
         k2b, {0x80410705}, {}, "must not overlap"},
        {"no conflict", EmbeddedCMapDoc(CMapStream("", "2 begincodespacerange <00> <80> <8140> <9FFC> endcodespacerange")),
         k2b, {}, {0x80410705}},
        {"a conflict", EmbeddedCMapDoc(CMapStream("", "2 begincodespacerange <00> <81> <8140> <9FFC> endcodespacerange")),
         k2b, {0x80410705}, {}, "conflicting"},
        {"a mapping outside", EmbeddedCMapDoc(CMapStream("", "1 begincodespacerange <0000> <00FF> endcodespacerange\n"
                                                             "1 begincidrange <0100> <01FF> 0 endcidrange")),
         k2b, {0x80410705}, {}, "contained"},
        {"WMode differs", EmbeddedCMapDoc(CMapStream("/WMode 1", space)), k2b, {0x80410607}, {}, "WMode"},
        {"a UseCMap stream in PDF/A", EmbeddedCMapDoc(CMapStream("/UseCMap 9 0 R", space)), k2b, {0x80410607}, {},
         "embedded CMap"},
    });
}

TEST(FontChecks, UseCMapCycleOutsidePDFAEnds) {
    const std::string space = "1 begincodespacerange <0000> <FFFF> endcodespacerange\n";
    // Outside PDF/A the UseCMap stream is followed and not simply rejected, so the check meets the
    // same object again. It must notice this and finish the run, with the cycle named in the
    // finding.
    const SResult r = Check(EmbeddedCMapDoc(CMapStream("/UseCMap 9 0 R", space)).Build(), PDF::kCompliancePDF17);
    ASSERT_TRUE(r.m_bValidated);
    const checkutil::SFinding* f = r.Find(0x80410609);
    ASSERT_NE(f, nullptr) << r.Codes();
    EXPECT_NE(f->m_text.find("<cyclic reference>"), std::string::npos) << f->m_text;
}

TEST(FontChecks, CodespaceChecksStayNearLinearOnManyRanges) {
    // The announced count must equal the number of entries written by the loop, or the program
    // would be rejected for its format and not for its overlaps.
    std::string body = "100000 begincodespacerange\n";
    for (int i = 0; i < 100000; ++i) {
        char sz[40];
        // Each range is a single code, and the codes wrap at 65,536. Entry i + 65,536 repeats
        // entry i and meets no other, so the number of overlapping pairs is 100,000 - 65,536 =
        // 34,464.
        const int n = i % 65536;
        std::snprintf(sz, sizeof sz, "<%04X> <%04X>\n", n, n);
        body += sz;
    }
    body += "endcodespacerange\n";
    // The time covers the whole check, with building and writing the file. Comparing every pair
    // would mean about five billion comparisons, which the bound of 20 seconds is there to catch.
    const auto start = std::chrono::steady_clock::now();
    const SResult r = Check(EmbeddedCMapDoc(CMapStream("", body)).Build(), k2b);
    const double dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(r.m_bValidated);
    // 34,464 ranges repeat an earlier one: each of those pairs overlaps.
    const checkutil::SFinding* f = r.Find(0x80410705);
    ASSERT_NE(f, nullptr) << r.Codes();
    // The overlaps share one code and one place, so they are a single finding with a count and not
    // 34,464 entries.
    EXPECT_EQ(f->m_nCount, 34464);
    EXPECT_LT(dSeconds, 20.0);
}

TEST(FontChecks, ShownStrings) {
    // Identity-H reads two bytes per code. <004100> is the code 0041 and one byte left over, while
    // <00410042> divides evenly.
    const std::string type0 = "<< /Type /Font /Subtype /Type0 /BaseFont /Foo /Encoding /Identity-H /DescendantFonts [7 0 R] >>";
    const std::string cid = "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Foo /CIDSystemInfo << /Registry (Adobe) "
                            "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 8 0 R >>";
    const std::string helvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    // Text rendering mode 3 draws nothing, and that alone makes the difference between the two
    // Helvetica cases that need or do not need embedding. A font that is not embedded gives
    // another code, 0x80410609, when it is used with Identity-H.
    RunCases({
        {"a two-byte code cut at the end", FontDoc(type0, {cid, Descriptor(4)}, "BT /F1 12 Tf <004100> Tj ET"), k2b,
         {0x8041050A}, {}, "show text string"},
        {"whole two-byte codes", FontDoc(type0, {cid, Descriptor(4)}, "BT /F1 12 Tf <00410042> Tj ET"), k2b, {},
         {0x8041050A}},
        {"CID 0 is a missing glyph in PDF/A-2", FontDoc(type0, {cid, Descriptor(4)}, "BT /F1 12 Tf <0000> Tj ET"), k2b,
         {0x83410531}, {}},
        {"a visible non-embedded font", FontDoc(helvetica), k2b, {0x00418704}, {}, "Helvetica"},
        {"invisible text needs no embedding", FontDoc(helvetica, {}, "BT 3 Tr /F1 12 Tf (AB) Tj ET"), k2b, {},
         {0x00418704}},
        {"a non-embedded Identity-H font", FontDoc(type0, {cid, Descriptor(4)}, "BT /F1 12 Tf <0041> Tj ET"), k2b,
         {0x80410609}, {}, "Identity-H"},
        {"a used TrueType font without ToUnicode in PDF/A-2u",
         FontDoc("<< /Type /Font /Subtype /TrueType /BaseFont /Foo /FirstChar 65 /LastChar 66 /Widths [500 500] "
                 "/FontDescriptor 7 0 R >>",
                 {Descriptor(4)}),
         k2u, {0x00418604}, {}, "ToUnicode"},
    });
}

// A font set through an ExtGState's Font entry (the gs operator) is checked as one set by Tf:
// on the page, in a form, as a direct dictionary, and not when its text is invisible.
TEST(FontChecks, FontsSetThroughExtGState) {
    const std::string helvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    // The content sets its font through gs and has no Tf at all, so a check that follows Tf alone
    // would see text without a font.
    const std::string show = "/GS1 gs BT 10 10 Td (AB) Tj ET";
    // Font 6, ExtGState 7 (naming the font), more objects from 8.
    auto doc = [&](const std::string& font, const std::string& content, const std::string& resources,
                   const std::vector<std::string>& more = {}) {
        // The caller chooses the resources because the form case needs the ExtGState in the form
        // and not on the page. The page then knows nothing but the XObject.
        SDoc d;
        d.m_pageResources = resources;
        d.m_content = content;
        d.m_extra = {font, "<< /Type /ExtGState /Font [6 0 R 12] >>"};
        d.m_extra.insert(d.m_extra.end(), more.begin(), more.end());
        return d;
    };
    const std::string page = "<< /ExtGState << /GS1 7 0 R >> >>";
    SDoc direct = doc(helvetica, show, page);
    // Replaces object 7. The array now holds the font dictionary itself, so this font has no
    // object number by which it could be looked up.
    direct.m_extra[1] = "<< /Type /ExtGState /Font [" + helvetica + " 12] >>";
    // The form draws the same text with its own resources, so the ExtGState has to be resolved
    // from the form. The last case has a font that cannot be classified: it must get the ordinary
    // finding for a missing Subtype.
    RunCases({
        {"a non-embedded font on the page", doc(helvetica, show, page), k2b, {0x00418704}, {}, "Helvetica"},
        {"invisible text", doc(helvetica, "/GS1 gs BT 3 Tr 10 10 Td (AB) Tj ET", page), k2b, {}, {0x00418704}},
        {"in a form", doc(helvetica, "/X1 Do", "<< /XObject << /X1 8 0 R >> >>",
                          {Stream("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Resources " + page, show)}),
         k2b, {0x00418704}, {}, "Helvetica"},
        {"a direct font dictionary", direct, k2b, {0x00418704}, {}, "Helvetica"},
        {"a font without Subtype", doc("<< /Type /Font /BaseFont /Foo >>", show, page), k2b, {0x80410604}, {},
         "Subtype"},
    });
    // The analysis of a PDF/A-2b file rejects it with the font finding.
    interactivetest::SInteractiveDoc file;
    // The same page once more, this time through the command-line tool, to show that the finding
    // reaches the log and the exit code and not just the recorder.
    file.m_resources = page;
    file.m_content = show;
    file.m_extra = {helvetica, "<< /Type /ExtGState /Font [6 0 R 12] >>"};
    const std::string path = pdftest::WriteFile(file.Build(), "gs-font");
    const tooltest::SProcess ma =
        checktest::RunTool("pdfa-converter", {"-ma", "-rd", "-cl", "pdfa-2b", path, path + ".out.pdf"});
    const std::string log = readertest::ReadFileBytes(path + ".out-log.txt");
    EXPECT_EQ(ma.m_nExit, 8) << log;
    EXPECT_NE(log.find(", 0x00418704, \"The font Helvetica must be embedded.\""), std::string::npos) << log;
    // The output path is removed whether or not the tool wrote it; std::remove on a file that does
    // not exist merely returns an error.
    for (const std::string& f : {path, path + ".out.pdf", path + ".out-log.txt"})
        std::remove(f.c_str());
}

// Runs a validation and answers the used-code records.
std::map<std::string, CCodeSet> ShownCodes(const std::string& bytes, PDF::TPDFCompliance nLevel,
                                                             std::map<std::string, uint32_t>* pProblems = nullptr) {
    // Runs without checkutil::Check, because the font records must be asked from the validator
    // itself while the document is still open.
    const std::string path = pdftest::WriteFile(bytes, "fontprops");
    PDF::InstallContentServices();
    checkutil::CQuietHandler handler;
    std::map<std::string, CCodeSet> out;
    {
        BSE::CObjectPtr<BSE::CFileStream> pInput(new BSE::CFileStream(path.c_str(), BSE::CFileStream::eRead, &handler));
        PDF::CDocument document(&handler);
        PDF::CValidator v(&document);
        // When opening or validation fails, the map stays empty. The callers then fail on the
        // missing font name and not on wrong codes.
        if (v.Open(pInput.Get(), PDF::CTextString(), nLevel) && v.Validate()) {
            PDF::CValidator::CFontPropsMap props;
            v.GetFontProps(props);
            // The keys are pointers to font objects of the document, so names, codes and problem
            // bits are copied out before Close. Two fonts with the same base name would fall on
            // one entry, and the later would win; the test that uses this has one font.
            for (const auto& e : props) {
                const char* sz = e.first->GetBaseFontName();
                out[sz != nullptr ? sz : ""] = e.second;
                if (pProblems != nullptr)
                    (*pProblems)[sz != nullptr ? sz : ""] = e.first->m_nProblems;
            }
        }
        document.Close();
    }
    std::remove(path.c_str());
    return out;
}

TEST(FontChecks, ShownCodesOutsideActualTextAndUsageBits) {
    const std::string helvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    std::map<std::string, uint32_t> problems;
    // Three strings, one code each: A is shown plainly, B inside marked content with ActualText, C
    // in rendering mode 7 after the marked content has ended. Code C shows that recording goes on
    // after EMC.
    const auto shown = ShownCodes(
        FontDoc(helvetica, {},
                "BT /F1 12 Tf (A) Tj /Span << /ActualText (x) >> BDC (B) Tj EMC 7 Tr (C) Tj ET").Build(),
        PDF::kCompliancePDF17, &problems);
    ASSERT_EQ(shown.count("Helvetica"), 1u);
    const CCodeSet& codes = shown.at("Helvetica");
    // A simple font has one-byte codes, so the record must cover all 256 even though two were
    // used.
    ASSERT_GE(codes.GetCount(), 256);
    EXPECT_TRUE(codes.Test('A'));
    EXPECT_FALSE(codes.Test('B')); // inside ActualText
    EXPECT_TRUE(codes.Test('C'));
    EXPECT_FALSE(codes.Test(0));
    // The bits are tested one by one, so further bits in the word do not matter.
    const uint32_t n = problems.at("Helvetica");
    EXPECT_TRUE(n & 0x80000000u);
    EXPECT_TRUE(n & 0x40000000u);
    EXPECT_TRUE(n & 0x20000000u); // mode 7 clips
    EXPECT_TRUE(n & 0x10000000u); // checked
}

// The converter takes the shown codes over: what it gets is what the record held, and the
// validator keeps no copy.
TEST(FontChecks, TakingShownCodesLeavesNoCopy) {
    const std::string helvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    const std::string path =
        pdftest::WriteFile(FontDoc(helvetica, {}, "BT /F1 12 Tf (AB) Tj 7 Tr (C) Tj ET").Build(), "fontpropstake");
    PDF::InstallContentServices();
    checkutil::CQuietHandler handler;
    {
        BSE::CObjectPtr<BSE::CFileStream> pInput(new BSE::CFileStream(path.c_str(), BSE::CFileStream::eRead, &handler));
        PDF::CDocument document(&handler);
        PDF::CValidator v(&document);
        ASSERT_TRUE(v.Open(pInput.Get(), PDF::CTextString(), PDF::kCompliancePDFA2b));
        ASSERT_TRUE(v.Validate());
        // The order of the three calls matters: the copy is made while the record is whole, Take
        // empties the validator, and the third map shows that nothing stayed behind.
        PDF::CValidator::CFontPropsMap copied, taken, after;
        v.GetFontProps(copied);
        v.TakeFontProps(taken);
        v.GetFontProps(after);
        ASSERT_EQ(copied.size(), 1u);
        ASSERT_EQ(taken.size(), 1u);
        // The key must be the very same font object and not one of equal content, and the codes
        // must equal the copy made before.
        EXPECT_EQ(taken.begin()->first, copied.begin()->first);
        EXPECT_EQ(taken.begin()->second, copied.begin()->second);
        EXPECT_TRUE(taken.begin()->second.Test('A'));
        EXPECT_TRUE(taken.begin()->second.Test('C'));
        // A code that was not shown, so that a record with all bits set would not pass.
        EXPECT_FALSE(taken.begin()->second.Test('D'));
        EXPECT_TRUE(after.empty());
        document.Close();
    }
    std::remove(path.c_str());
}

// The shown-code record against a byte per code, the form it replaces: codes at and around
// the word edges, counts that grow (a smaller count changes nothing), codes shown beyond the
// count; copies compare equal until one code differs.
TEST(FontChecks, ShownCodeRecordAgreesWithAByteTable) {
    struct SStep {
        int m_nGrow;  // grow to this count first (0: none)
        int m_nShown; // then show this code (-1: none)
    };
    // For example, in the fourth case the record grows to 5, then code 200 takes it to 201, code
    // 191 with a wish for 1 leaves it at 201, and the last step grows it to 300. The case of
    // 0x10000 covers the codes of a two-byte font.
    const std::vector<std::vector<SStep>> cases = {
        {{256, 'A'}, {256, 255}, {257, 256}, {100, 0}},
        {{0, 0}},
        {{63, 62}, {64, 63}, {65, 64}, {127, 126}, {128, 127}, {129, 128}},
        {{5, -1}, {0, 200}, {1, 191}, {300, 299}},
        {{0x10000, 0xFFFF}, {0, 0x8000}, {0, 1}},
        {{0, -1}},
    };
    for (size_t n = 0; n < cases.size(); ++n) {
        PDF::CValidator::CFontProps props;
        std::vector<unsigned char> model;
        for (const SStep& step : cases[n]) {
            props.Grow(step.m_nGrow);
            // The model follows the rule that Grow must keep: it enlarges, fills with unset codes,
            // and ignores a count that is not larger.
            if (static_cast<size_t>(step.m_nGrow) > model.size())
                model.resize(static_cast<size_t>(step.m_nGrow), 0);
            if (step.m_nShown >= 0) {
                props.Set(step.m_nShown);
                // Showing a code beyond the count extends the table just far enough: code 200
                // needs 201 entries.
                if (static_cast<size_t>(step.m_nShown) >= model.size())
                    model.resize(static_cast<size_t>(step.m_nShown) + 1, 0);
                model[static_cast<size_t>(step.m_nShown)] = 1;
            }
            ASSERT_EQ(props.GetCount(), static_cast<int>(model.size())) << "case " << n;
            EXPECT_EQ(props.CountSet(), static_cast<int>(std::count(model.begin(), model.end(), 1))) << "case " << n;
            // Asks from -1 up to 69 codes past the end, so more than one whole 64-bit word beyond
            // the count is covered. Outside the table the answer must be false, not a stray bit or
            // an access out of range.
            for (int c = -1; c < static_cast<int>(model.size()) + 70; ++c) {
                const bool bModel = c >= 0 && static_cast<size_t>(c) < model.size() && model[static_cast<size_t>(c)] != 0;
                ASSERT_EQ(props.Test(c), bModel) << "case " << n << " code " << c;
            }
        }
        PDF::CValidator::CFontProps copy = props;
        EXPECT_EQ(copy, props) << "case " << n;
        // The first code not yet set. When all are set, it is the size of the table, and setting
        // it makes the copy grow. Either way the copy now differs from the original, and the
        // change must not show in props.
        const int nFree = static_cast<int>(std::find(model.begin(), model.end(), 0) - model.begin());
        copy.Set(nFree);
        EXPECT_NE(copy, props) << "case " << n;
    }
}

// The facts of a program kept as one block come back as they were noted: the glyph count
// (also one beyond 16 bits), format and flags, the widths and the CharSet misses at their
// places, with or without either.
class CFactsProbe : public PDF::CValidator {
public:
    using SFacts = PDF::CValidator::SProgramFacts;
};

TEST(FontChecks, ProgramFactsComeBackFromTheirBlock) {
    using SFacts = CFactsProbe::SFacts;
    // Chosen to need different number sizes: 500 and 278 are integers, 0.25 is a short fraction,
    // and 1e300 fits a double alone.
    const std::vector<double> widths = {500, 0.25, 278, 1e300};
    const std::vector<unsigned char> widthBlock = PDF::WidthTable::Encode(widths.data(), widths.size());
    // The test does not interpret these bytes. It hands them in and expects the same bytes at the
    // place the decoded facts point to.
    std::vector<unsigned char> misses = {1, 0, 0, 0, 0, 0, 0, 0, 'A', 0};
    struct SCase {
        int m_nGlyphs;
        uint8_t m_nFormat;
        bool m_bOpenType, m_bNames, m_bWidths, m_bMisses;
    };
    // The rows cover both blocks, widths alone, misses alone and neither, so each part must be
    // found with and without the other before it. 70000 needs more than 16 bits, and 255 is the
    // highest value the format field can hold.
    const std::vector<SCase> cases = {
        {4, 1, false, true, true, true},  {4, 3, true, false, true, false}, {0, 2, false, false, false, false},
        {70000, 5, true, true, false, true}, {4, 255, false, false, true, false},
    };
    // Declared outside the loop so that the blocks last while the decoded facts are read:
    // m_pCharSetMisses is a pointer and not a copy.
    PDF::CBlockStore store;
    for (size_t n = 0; n < cases.size(); ++n) {
        const SCase& c = cases[n];
        SFacts facts;
        facts.m_nGlyphs = c.m_nGlyphs;
        facts.m_nFormat = c.m_nFormat;
        facts.m_bOpenType = c.m_bOpenType;
        facts.m_bNames = c.m_bNames;
        const std::vector<unsigned char> none;
        const unsigned char* pBlock =
            store.Keep(facts.Encode(c.m_bWidths ? widthBlock : none, c.m_bMisses ? misses : none));
        const SFacts back = SFacts::Decode(pBlock);
        EXPECT_TRUE(back.m_bProgram) << "case " << n;
        EXPECT_EQ(back.m_nGlyphs, c.m_nGlyphs) << "case " << n;
        EXPECT_EQ(back.m_nFormat, c.m_nFormat) << "case " << n;
        EXPECT_EQ(back.m_bOpenType, c.m_bOpenType) << "case " << n;
        EXPECT_EQ(back.m_bNames, c.m_bNames) << "case " << n;
        // Must hold in both directions. Widths reported for a block without them would make the
        // facts read bytes that mean something else.
        ASSERT_EQ(back.HasWidths(), c.m_bWidths) << "case " << n;
        if (c.m_bWidths)
            for (size_t g = 0; g < widths.size(); ++g)
                EXPECT_EQ(back.GetWidth(static_cast<int>(g)), widths[g]) << "case " << n;
        ASSERT_EQ(back.m_pCharSetMisses != nullptr, c.m_bMisses) << "case " << n;
        if (c.m_bMisses)
            EXPECT_EQ(std::memcmp(back.m_pCharSetMisses, misses.data(), misses.size()), 0) << "case " << n;
    }
    // No block: the descriptor has no readable program.
    const SFacts none = SFacts::Decode(nullptr);
    EXPECT_FALSE(none.m_bProgram);
    EXPECT_FALSE(none.HasWidths());
    EXPECT_EQ(none.m_pCharSetMisses, nullptr);
}

// Noted widths come back bit for bit in the smallest form that holds them: each width (or each
// distinct width of a table with an index per glyph, when that is smaller) as a 16-bit integer,
// a float or a double, the smallest that gives it back.
TEST(FontChecks, NotedWidthsComeBackBitForBit) {
    namespace WT = PDF::WidthTable;
    const double dInf = std::numeric_limits<double>::infinity();
    const double dNaN = std::numeric_limits<double>::quiet_NaN();
    // The premise of the Type 1 cases: in double arithmetic 575 * 0.001 * 1000 is not 575. Were it
    // equal, these widths could be stored as integers and the cases would no longer test doubles.
    ASSERT_NE(575 * 0.001 * 1000.0, 575.0);
    // Widths of Type 1 programs: the advance through a FontMatrix of 0.001, times 1000.
    auto type1 = [](int nGlyphs, int nDistinct) {
        // Each value goes through the same two multiplications. With nDistinct of 16 or more the
        // sequence reaches 560 + 15 = 575, which is so in all uses below.
        std::vector<double> w;
        for (int g = 0; g < nGlyphs; ++g)
            w.push_back((560 + g % nDistinct) * 0.001 * 1000.0); // 575 gives 575.0000000000001
        return w;
    };
    auto whole = [](int nGlyphs, int nDistinct) {
        // Whole numbers from 500 up, two bytes each, repeating after nDistinct glyphs. The two
        // arguments decide whether a table pays.
        std::vector<double> w;
        for (int g = 0; g < nGlyphs; ++g)
            w.push_back(500 + g % nDistinct);
        return w;
    };
    // 37 is odd, so g * 37 % 2048 repeats no value within 400 glyphs. The fractions have the
    // denominator 256 and fit a float exactly, and with no repeats a table would merely add an
    // index to them.
    std::vector<double> trueType; // advances in 2048 units per em, a float each (0 an integer)
    for (int g = 0; g < 400; ++g)
        trueType.push_back((g * 37 % 2048) * 1000.0 / 2048);
    std::vector<double> distinct; // so many distinct widths that a table saves nothing
    for (int g = 0; g < 300; ++g)
        distinct.push_back(g + 0.1);
    struct SCase {
        const char* m_szName;
        std::vector<double> m_widths;
        unsigned char m_nForm;
        size_t m_nBytes; // after the header; 0: not checked
    };
    // The form with the fewest bytes must win. For 21 glyphs with 11 widths a table needs 11 * 2 +
    // 21 = 43 bytes against 42 direct; for 62 glyphs with 23 widths it needs 108 against 124. A
    // byte index reaches 256 distinct widths, so 257 need a word index. The direct form uses one
    // number size for all widths, while a table may mix sizes.
    const std::vector<SCase> cases = {
        {"integers", {500, 0, 278, 556, 1000}, WT::kDirect, 5 * 2},
        {"whole few", whole(21, 11), WT::kDirect, 21 * 2},                // a table: 11 * 2 + 21
        {"whole table", whole(62, 23), WT::kByteIndex, 23 * 2 + 62},      // direct: 62 * 2
        {"truetype", trueType, WT::kDirect, 400 * 4},
        {"type1 few", type1(45, 17), WT::kByteIndex, 0},
        {"type1 256", type1(1000, 256), WT::kByteIndex, 0},
        {"type1 257", type1(1000, 257), WT::kWordIndex, 0},
        {"one", {0.1}, WT::kDirect, 8},
        {"distinct", distinct, WT::kDirect, 300 * 8},
        // 0 and 3 integers, the others floats: a table would take 6 * 4 + 2 * 2 + 8.
        {"edges", {-0.0, 0.0, dInf, -dInf, FLT_MAX, std::numeric_limits<float>::denorm_min(), 0.5, 3.0}, WT::kDirect, 8 * 4},
        // Distinct: 5 doubles (1e300, 3.5e38, 1e-310, NaN, 0.1), -0 a float, 0 an integer.
        {"no float", {1e300, 3.5e38, 1e-310, dNaN, -0.0, 0.0, 1e300, 1e-310, dNaN, -0.0, 0.0, 0.1, 0.1},
         WT::kByteIndex, 5 * 8 + 4 + 2 + 13},
        {"none", {}, WT::kDirect, 0},
    };
    // The size of the header is not written down here but measured from the block of the empty
    // case. That case stands last in the table, so the sizes are compared in a second loop.
    size_t nHeader = 0;
    for (const SCase& c : cases) {
        const std::vector<unsigned char> block = WT::Encode(c.m_widths.data(), c.m_widths.size());
        ASSERT_FALSE(block.empty()) << c.m_szName;
        // The first byte of a block names its form.
        EXPECT_EQ(static_cast<int>(block[0]), static_cast<int>(c.m_nForm)) << c.m_szName;
        if (c.m_widths.empty())
            nHeader = block.size();
        for (size_t g = 0; g < c.m_widths.size(); ++g) {
            const double d = WT::WidthOf(block.data(), g);
            // Compares the bytes and not the values: -0.0 == 0.0 would hide a lost sign, and NaN
            // does not equal even itself.
            EXPECT_EQ(std::memcmp(&d, &c.m_widths[g], sizeof d), 0) << c.m_szName << " glyph " << g << ": " << d;
        }
    }
    ASSERT_GT(nHeader, 0u);
    for (const SCase& c : cases) {
        const size_t nBytes = WT::Encode(c.m_widths.data(), c.m_widths.size()).size() - nHeader;
        if (c.m_nBytes != 0)
            EXPECT_EQ(nBytes, c.m_nBytes) << c.m_szName;
        // Also for the cases without an expected size: after the header a block may take no more
        // than a plain array of doubles would.
        EXPECT_LE(nBytes, c.m_widths.size() * sizeof(double)) << c.m_szName;
    }
}

// Kept blocks: equal ones are one, each keeps its bytes while others are added (large ones
// too), and Clear frees them all.
TEST(FontChecks, BlockStoreKeepsEachBlockOnce) {
    PDF::CBlockStore store;
    std::vector<std::vector<unsigned char>> blocks;
    // Sizes from one byte to 20,000, small and large mixed, so that a large block is added between
    // small ones. Each size comes with two contents.
    for (size_t n : {1, 13, 300, 5000, 20000, 40, 16384, 7})
        for (unsigned char v : {0x11, 0x22}) {
            std::vector<unsigned char> b(n);
            // The start value separates the two blocks of a size even at length 1, and the step of
            // 7 makes a shifted or overwritten block visible.
            for (size_t i = 0; i < n; ++i)
                b[i] = static_cast<unsigned char>(v + i * 7);
            blocks.push_back(b);
        }
    std::vector<const unsigned char*> kept;
    for (const auto& b : blocks)
        kept.push_back(store.Keep(b));
    // Runs after all blocks were added, so it shows that the earlier pointers still hold their
    // bytes. Keeping a block again must answer the pointer given the first time, and different
    // blocks must not share one.
    for (size_t i = 0; i < blocks.size(); ++i) {
        EXPECT_EQ(store.Keep(blocks[i]), kept[i]) << "block " << i;
        EXPECT_EQ(std::memcmp(kept[i], blocks[i].data(), blocks[i].size()), 0) << "block " << i;
        for (size_t j = 0; j < i; ++j)
            EXPECT_NE(kept[i], kept[j]) << i << " " << j;
    }
    // A prefix of a kept block is a block of its own.
    const std::vector<unsigned char> prefix(blocks[4].begin(), blocks[4].begin() + 100);
    EXPECT_NE(store.Keep(prefix), kept[4]);
    // From here on the pointers in kept must not be read, as their memory is gone. The store
    // itself can be used again.
    store.Clear();
    const unsigned char* p = store.Keep(blocks[0]);
    EXPECT_EQ(std::memcmp(p, blocks[0].data(), blocks[0].size()), 0);
}

TEST(FontChecks, Type3GlyphsShowingTheirOwnFontEnd) {
    // The glyph procedure of A shows A in the same font through the page's resources.
    const std::string glyph = Stream("", "0 0 d0 BT /F1 1 Tf (AA) Tj ET 0 0 1 1 re f");
    const std::string font = "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [0.001 0 0 0.001 0 0] "
                             "/CharProcs << /A 7 0 R >> /Encoding << /Differences [65 /A] >> /FirstChar 65 /LastChar 65 "
                             "/Widths [0] >>";
    // A run that does not end, or grows with each level, must fail here. The bound of 10 seconds
    // is wide, so a slow machine should not fail the test.
    const auto start = std::chrono::steady_clock::now();
    const SResult r = Check(FontDoc(font, {glyph}, "BT /F1 12 Tf (AAAA) Tj ET").Build(), k2b);
    const double dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_TRUE(r.m_bValidated);
    EXPECT_LT(dSeconds, 10.0);
    // The same through a form the glyph draws.
    SDoc viaForm = FontDoc(font, {Stream("", "0 0 d0 /X1 Do"), Stream("/Type /XObject /Subtype /Form /BBox [0 0 1 1]",
                                                                    "BT /F1 1 Tf (AAAA) Tj ET")},
                           "BT /F1 12 Tf (AAAA) Tj ET");
    // Here the cycle goes from glyph 7 to form 8 and back to font 6, so recognising a glyph that
    // shows its own font directly would not be enough. The page must name both the font and the
    // form.
    viaForm.m_pageResources = "<< /Font << /F1 6 0 R >> /XObject << /X1 8 0 R >> >>";
    const auto start2 = std::chrono::steady_clock::now();
    const SResult r2 = Check(viaForm.Build(), k2b);
    EXPECT_TRUE(r2.m_bValidated);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start2).count(), 10.0);
}

TEST(FontChecks, Type3GlyphProcedureColoursAreChecked) {
    // A coloured glyph (d0) painting DeviceRGB without an output intent; an uncoloured one (d1) not.
    auto doc = [](const char* szMetrics) {
        // The painting is the same in both documents and the first operator alone differs. After
        // d1 a glyph takes the colour of the text, and its own colour operators do not count.
        const std::string glyph = Stream("", std::string(szMetrics) + " 1 0 0 rg 0 0 1 1 re f");
        return FontDoc("<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [0.001 0 0 0.001 0 0] "
                       "/CharProcs << /A 7 0 R >> /Encoding << /Differences [65 /A] >> /FirstChar 65 /LastChar 65 "
                       "/Widths [1000] /Resources << >> >>",
                       {glyph}, "BT /F1 12 Tf (A) Tj ET");
    };
    const SResult coloured = Check(doc("1000 0 d0").Build(), k2b);
    const SResult uncoloured = Check(doc("1000 0 0 0 1 1 d1").Build(), k2b);
    // Looks for the colour space in the text and not for a code, so any finding that names
    // DeviceRGB counts.
    auto rgb = [](const SResult& r) {
        for (const checkutil::SFinding& f : r.m_findings)
            if (f.m_text.find("DeviceRGB") != std::string::npos)
                return true;
        return false;
    };
    EXPECT_TRUE(rgb(coloured)) << coloured.Codes();
    EXPECT_FALSE(rgb(uncoloured)) << uncoloured.Codes();
}

TEST(FontChecks, UnicodeOfShownCodesAndToUnicodeSyntax) {
    // The CMap gives a Unicode value for code 41 and none for code 0, although its code space
    // contains both.
    const std::string toUnicode = Stream("", "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /T def "
                                             "1 begincodespacerange <00> <FF> endcodespacerange 1 beginbfchar <41> <0041> "
                                             "endbfchar endcmap CMapName currentdict /CMap defineresource pop end end");
    const std::string font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 7 0 R >>";
    // The C++ literal yields the PDF escape \000 and then A. An octal escape has at most three
    // digits, so the string shows two codes, 0 and 65.
    const std::string content = "BT /F1 12 Tf (\\000A) Tj ET";
    // Answers the texts and not a flag, because the test needs both their number and the CID named
    // in them.
    auto unknownCids = [](const SResult& r) {
        std::vector<std::string> texts;
        for (const checkutil::SFinding& f : r.m_findings)
            if (f.m_nCode == 0x00418623)
                texts.push_back(f.m_text);
        return texts;
    };
    // Code 0 counts in PDF/A-1, not in PDF/A-2.
    const SResult a1 = Check(FontDoc(font, {toUnicode}, content).Build(), PDF::kCompliancePDFA1a);
    // Exactly one finding: code 65 has its mapping, so code 0 alone is without a Unicode value.
    ASSERT_EQ(unknownCids(a1).size(), 1u) << a1.Codes();
    EXPECT_NE(unknownCids(a1)[0].find("cid 0 "), std::string::npos) << unknownCids(a1)[0];
    const SResult u2 = Check(FontDoc(font, {toUnicode}, content).Build(), k2u);
    EXPECT_TRUE(unknownCids(u2).empty()) << u2.Codes();
    // A ToUnicode stream that defines no CMap.
    const SResult bad = Check(FontDoc(font, {Stream("", "1 beginbfchar <41> <0041> endbfchar")}, content).Build(), k2u);
    EXPECT_TRUE(bad.Has(0x80410607)) << bad.Codes();
    EXPECT_NE(bad.Codes().find("ToUnicode"), std::string::npos) << bad.Codes();
}

TEST(FontChecks, ASecondRunReportsAsTheFirst) {
    const std::string path =
        pdftest::WriteFile(FontDoc("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>").Build(), "font-second-run");
    PDF::InstallContentServices();
    checkutil::CQuietHandler handler;
    {
        BSE::CObjectPtr<BSE::CFileStream> pInput(new BSE::CFileStream(path.c_str(), BSE::CFileStream::eRead, &handler));
        PDF::CDocument document(&handler);
        PDF::CValidator v(&document);
        v.SetRecordFindings(true);
        ASSERT_TRUE(v.Open(pInput.Get(), PDF::CTextString(), k2b));
        // One validator runs twice on the open document. A font remembered as checked from the
        // first run would be skipped in the second, and its finding would be missing from the
        // count.
        for (int nRun = 0; nRun < 2; ++nRun) {
            v.Validate();
            // The recorder keeps the findings of both runs: the embedding finding counts as
            // often as the end-of-run verdict, once per run.
            int nCount = 0, nRuns = 0;
            const PDF::CErrorRecorder& rec = v.GetRecorder();
            for (int i = 0; i < rec.GetRecordCount(); ++i) {
                if (rec.GetRecord(i)->m_nCode == 0x00418704)
                    nCount += rec.GetRecord(i)->m_nCount;
                if (rec.GetRecord(i)->m_nCode == 0x83410612)
                    nRuns += rec.GetRecord(i)->m_nCount;
            }
            // The counts add up over the runs, so after run 0 both are 1 and after run 1 both are
            // 2. A finding made twice in one run would show as well.
            EXPECT_EQ(nCount, nRun + 1) << "run " << nRun;
            EXPECT_EQ(nRuns, nRun + 1) << "run " << nRun;
        }
        document.Close();
    }
    std::remove(path.c_str());
}

TEST(FontChecks, SubsetSetsRequiredInPDFA1AndCIDToGIDMapStreams) {
    auto simple = [](const char* szSubtype, const char* szBaseFont, const char* szFontName, const char* szFile) {
        // A simple font whose descriptor, object 7, has its own FontName and a font file entry
        // that leads to object 8. The descriptor text is cut around the FontName and put together
        // again, with the other entries unchanged. The font file is empty, so these documents have
        // other findings too.
        return FontDoc("<< /Type /Font /Subtype /" + std::string(szSubtype) + " /BaseFont /" + szBaseFont +
                           " /FirstChar 65 /LastChar 66 /Widths [500 500] /FontDescriptor 7 0 R >>",
                       {"<< " + kDescriptor.substr(0, kDescriptor.find("/FontName")) + "/FontName /" + szFontName +
                            kDescriptor.substr(kDescriptor.find(" /FontBBox")) + " /Flags 32 /" + szFile + " 8 0 R >>",
                        Stream("/Length1 0 /Length2 0 /Length3 0", "")});
    };
    // Code and text are both needed: 0x80410604 is used for any missing key, as FirstChar or
    // Subtype in the cases above.
    auto charSetMissing = [](const SResult& r) {
        for (const checkutil::SFinding& f : r.m_findings)
            if (f.m_nCode == 0x80410604 && f.m_text.find("CharSet") != std::string::npos)
                return true;
        return false;
    };
    // CharSet is asked for when all conditions hold: PDF/A-1, a Type 1 font and a subset prefix in
    // BaseFont. Each of the next three documents breaks one of them and must not get the finding;
    // in the second the prefix stands in FontName alone.
    const SResult tagged = Check(simple("Type1", "ABCDEF+Foo", "ABCDEF+Foo", "FontFile").Build(), k1b);
    EXPECT_TRUE(charSetMissing(tagged)) << tagged.Codes();
    const SResult nameOnly = Check(simple("Type1", "Foo", "ABCDEF+Foo", "FontFile").Build(), k1b);
    EXPECT_FALSE(charSetMissing(nameOnly)) << nameOnly.Codes();
    const SResult trueType = Check(simple("TrueType", "ABCDEF+Foo", "ABCDEF+Foo", "FontFile2").Build(), k1b);
    EXPECT_FALSE(charSetMissing(trueType)) << trueType.Codes();
    const SResult inPart2 = Check(simple("Type1", "ABCDEF+Foo", "ABCDEF+Foo", "FontFile").Build(), k2b);
    EXPECT_FALSE(charSetMissing(inPart2)) << inPart2.Codes();
    // A CIDFontType0 descendant with a CIDToGIDMap stream.
    const SResult map = Check(FontDoc("<< /Type /Font /Subtype /Type0 /BaseFont /Foo /Encoding /Identity-H /DescendantFonts [7 0 R] >>",
                                      {"<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Foo /CIDSystemInfo << /Registry (Adobe) "
                                       "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 8 0 R /CIDToGIDMap 9 0 R >>",
                                       Descriptor(4), Stream("", std::string(4, '\0'))},
                                      "BT /F1 12 Tf <0001> Tj ET").Build(),
                              k2b);
    // CIDToGIDMap belongs to CIDFontType2. The stream has two bytes per CID, so its 4 bytes cover
    // CID 0 and the shown CID 1, and the finding comes from the key being there and not from a map
    // that is too short.
    const checkutil::SFinding* f = map.Find(0x00418608);
    ASSERT_NE(f, nullptr) << map.Codes();
    EXPECT_NE(f->m_text.find("CIDToGIDMap"), std::string::npos) << f->m_text;
}

} // namespace
