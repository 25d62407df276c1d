// The font factory and its caches, simple-font widths and names, the symbolic test, built-in and
// differences encodings, Type 0 fonts with their CIDFonts, descriptors and font files.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "../../base/trace_capture.h"
#include "../../pdf/document/document_test_util.h"
#include "fonts/programs/cffprogram.h"
#include "fonts/programs/fontprogram.h"
#include "fonts/programs/truetypeprogram.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/indirect.h"
#include "pdf/objects/values.h"
#include "text/cmaps/cmapencoding.h"
#include "text/cmaps/tounicode.h"
#include "text/encodings/encoding.h"
#include "text/encodings/glyphlist.h"
#include "text/encodings/standard14.h"
#include "text/fonts/font.h"
#include "text/fonts/fontencodings.h"

namespace {

using doctest::SOpened;
using readertest::MakePdf;

const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const kNimbusOTF = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";
const char* const kNimbusPFB = "/usr/share/fonts/X11/Type1/NimbusSans-Regular.pfb";

// The bare CFF table of an OpenType font (the program a /FontFile3 /Type1C stream holds).
std::string CFFOf(const std::string& otf) {
    auto u32 = [&otf](size_t p) {
        return static_cast<uint32_t>(static_cast<unsigned char>(otf[p]) << 24 | static_cast<unsigned char>(otf[p + 1]) << 16 |
                                     static_cast<unsigned char>(otf[p + 2]) << 8 | static_cast<unsigned char>(otf[p + 3]));
    };
    if (otf.size() < 12)
        return std::string();
    const int n = static_cast<unsigned char>(otf[4]) << 8 | static_cast<unsigned char>(otf[5]);
    for (int i = 0; i < n; ++i) {
        const size_t rec = 12 + 16 * static_cast<size_t>(i);
        if (otf.compare(rec, 4, "CFF ") == 0)
            return otf.substr(u32(rec + 8), u32(rec + 12));
    }
    return std::string();
}

std::string Stream(const std::string& dict, const std::string& data) {
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// A file with the catalog (1), the page tree (2) and the given objects from 3 on.
std::string Pdf(const std::vector<std::string>& objects) {
    std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"};
    bodies.insert(bodies.end(), objects.begin(), objects.end());
    return MakePdf(bodies);
}

struct SDoc {
    explicit SDoc(const std::vector<std::string>& objects) : m_opened(Pdf(objects)) {
        PDF::InstallFontObjects();
        PDF::InstallCMapEncodings();
    }
    PDF::CObjectPtr Object(int n) { return m_opened->GetFile()->GetObject(n, 0); }
    PDF::CFont* Font(int n = 3) { return m_opened->GetFont(Object(n)); }
    SOpened m_opened;
};

std::u16string Name(PDF::CFont* p) {
    const unsigned short* s = p->GetName();
    std::u16string r;
    while (s != nullptr && *s != 0)
        r += static_cast<char16_t>(*s++);
    return r;
}

// Factory kinds -----------------------------------------------------------------------------

struct SKindCase {
    const char* m_szName;
    std::vector<std::string> m_objects; // object 3 is the font
    const char* m_szClass;
};

const char* ClassOf(PDF::CFont* p) {
    if (p == nullptr)
        return "null";
    if (dynamic_cast<PDF::CType1CFont*>(p))
        return "Type1C";
    if (dynamic_cast<PDF::CTrueTypeFont*>(p))
        return "TrueType";
    if (dynamic_cast<PDF::CType3Font*>(p))
        return "Type3";
    if (dynamic_cast<PDF::CType1Font*>(p))
        return "Type1";
    if (dynamic_cast<PDF::CType0Font*>(p))
        return "Type0";
    if (dynamic_cast<PDF::CCIDType0CFont*>(p))
        return "CIDType0C";
    if (dynamic_cast<PDF::CCIDType2Font*>(p))
        return "CIDType2";
    if (dynamic_cast<PDF::CCIDType0Font*>(p))
        return "CIDType0";
    return "other";
}

class FactoryKinds : public ::testing::TestWithParam<SKindCase> {};

TEST_P(FactoryKinds, ClassBySubtypeAndProgram) {
    SDoc doc(GetParam().m_objects);
    ASSERT_TRUE(doc.m_opened.m_bOpened);
    EXPECT_STREQ(ClassOf(doc.Font()), GetParam().m_szClass);
}

std::vector<SKindCase> KindCases() {
    const std::string ttf = readertest::ReadFileBytes(kDejaVu);
    const std::string cff = CFFOf(readertest::ReadFileBytes(kNimbusOTF));
    return {
        {"Type1", {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}, "Type1"},
        {"MMType1", {"<< /Type /Font /Subtype /MMType1 /BaseFont /X >>"}, "Type1"},
        {"TrueTypeNoFile", {"<< /Type /Font /Subtype /TrueType /BaseFont /Arial >>"}, "TrueType"},
        {"Type3", {"<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /CharProcs << >> >>"}, "Type3"},
        {"Type1WithTrueTypeFile",
         {"<< /Type /Font /Subtype /Type1 /BaseFont /X /FontDescriptor 4 0 R >>",
          "<< /Type /FontDescriptor /Flags 32 /FontFile2 5 0 R >>", Stream("", ttf)},
         "TrueType"},
        {"Type1WithCFFFile",
         {"<< /Type /Font /Subtype /Type1 /BaseFont /X /FontDescriptor 4 0 R >>",
          "<< /Type /FontDescriptor /Flags 32 /FontFile3 5 0 R >>", Stream("/Subtype /Type1C", cff)},
         "Type1C"},
        {"CIDType0WithCFF",
         {"<< /Type /Font /Subtype /CIDFontType0 /BaseFont /X /FontDescriptor 4 0 R >>",
          "<< /Type /FontDescriptor /Flags 4 /FontFile3 5 0 R >>", Stream("/Subtype /CIDFontType0C", cff)},
         "CIDType0C"},
        {"CIDType0NoFile", {"<< /Type /Font /Subtype /CIDFontType0 /BaseFont /X >>"}, "CIDType0"},
        {"CIDType2", {"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /X >>"}, "CIDType2"},
        // The kind follows the Subtype: a key of a Type 0 font on another kind is a stray one;
        // only a font without a known Subtype is taken as composite by it.
        {"Type1WithDescendants", {"<< /Type /Font /Subtype /Type1 /BaseFont /X /DescendantFonts [] >>"}, "Type1"},
        {"TrueTypeWithDescendants", {"<< /Type /Font /Subtype /TrueType /BaseFont /X /DescendantFonts [4 0 R] >>",
                                     "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /X >>"}, "TrueType"},
        {"CIDType2WithDescendants", {"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /X /DescendantFonts [] >>"},
         "CIDType2"},
        {"CIDType0WithDescendants", {"<< /Type /Font /Subtype /CIDFontType0 /BaseFont /X /DescendantFonts [3 0 R] >>"},
         "CIDType0"},
        {"NoSubtypeWithDescendants", {"<< /Type /Font /BaseFont /X /DescendantFonts [4 0 R] >>",
                                      "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /X >>"}, "Type0"},
        {"UnknownWithBaseFont", {"<< /Type /Font /Subtype /Foo /BaseFont /Helvetica >>"}, "Type1"},
        {"UnknownWithEncoding", {"<< /Type /Font /Encoding /WinAnsiEncoding >>"}, "Type1"},
        {"UnknownBare", {"<< /Type /Font /Subtype /Foo >>"}, "null"},
    };
}

INSTANTIATE_TEST_SUITE_P(Font, FactoryKinds, ::testing::ValuesIn(KindCases()),
                         [](const auto& info) { return std::string(info.param.m_szName); });

// Caches -----------------------------------------------------------------------------------

TEST(FontCaches, SameDictionarySameObject) {
    SDoc doc({"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
    PDF::CFont* p = doc.Font();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(doc.Font(), p);
    // Direct dictionaries with equal contents share one font.
    PDF::CObjectPtr a(new PDF::CDictionaryObject()), b(new PDF::CDictionaryObject());
    for (PDF::CObject* d : {a.Get(), b.Get()}) {
        d->AddEntry("Subtype", PDF::CObjectPtr(new PDF::CNameObject("Type1")));
        d->AddEntry("BaseFont", PDF::CObjectPtr(new PDF::CNameObject("Courier")));
    }
    PDF::CFont* pa = doc.m_opened->GetFont(a);
    ASSERT_NE(pa, nullptr);
    EXPECT_EQ(doc.m_opened->GetFont(b), pa);
    // A dictionary that yields no font is asked anew (and never cached).
    PDF::CObjectPtr bare(new PDF::CDictionaryObject());
    bare->AddEntry("Subtype", PDF::CObjectPtr(new PDF::CNameObject("Foo")));
    EXPECT_EQ(doc.m_opened->GetFont(bare), nullptr);
    EXPECT_EQ(doc.m_opened->GetFont(bare), nullptr);
}

TEST(FontCaches, DescriptorsKeyedByEncoding) {
    SDoc doc({"<< /Type /Font /Subtype /Type1 /BaseFont /A /Encoding /WinAnsiEncoding /FontDescriptor 6 0 R >>",
              "<< /Type /Font /Subtype /Type1 /BaseFont /A /Encoding /MacRomanEncoding /FontDescriptor 6 0 R >>",
              "<< /Type /Font /Subtype /Type1 /BaseFont /A /Encoding /WinAnsiEncoding /FontDescriptor 6 0 R >>",
              "<< /Type /FontDescriptor /Flags 32 /FontName /A >>"});
    PDF::CFontDescriptor* d3 = doc.Font(3)->GetFontDescriptor();
    PDF::CFontDescriptor* d4 = doc.Font(4)->GetFontDescriptor();
    PDF::CFontDescriptor* d5 = doc.Font(5)->GetFontDescriptor();
    ASSERT_NE(d3, nullptr);
    EXPECT_NE(d3, d4);
    EXPECT_EQ(d3, d5);
}

TEST(FontCaches, DirectFontFilesAreKeyedByTheirContents) {
    // Two fonts whose direct /FontFile3 values differ must not share one program.
    const std::string cff = CFFOf(readertest::ReadFileBytes(kNimbusOTF));
    ASSERT_FALSE(cff.empty());
    SDoc doc({"<< /Type /Font /Subtype /Type1 /BaseFont /A /FontDescriptor << /Flags 32 /FontFile3 5 0 R >> >>",
              "<< /Type /Font /Subtype /Type1 /BaseFont /B /FontDescriptor << /Flags 32 /FontFile3 5 0 R >> >>",
              Stream("/Subtype /Type1C", cff)});
    PDF::CFont* a = doc.Font(3);
    PDF::CFont* b = doc.Font(4);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // The same indirect stream with the same kind of font: one font file.
    EXPECT_EQ(a->GetFontDescriptor()->GetFontFile(a), b->GetFontDescriptor()->GetFontFile(b));
    PDF::CObjectPtr s1(new PDF::CDictionaryObject()), s2(new PDF::CDictionaryObject());
    s1->AddEntry("Length1", PDF::CObjectPtr(new PDF::CIntegerObject(1)));
    s2->AddEntry("Length1", PDF::CObjectPtr(new PDF::CIntegerObject(2)));
    PDF::CFontFile* f1 = doc.m_opened->GetFontFile(nullptr, s1);
    PDF::CFontFile* f2 = doc.m_opened->GetFontFile(nullptr, s2);
    ASSERT_NE(f1, nullptr);
    EXPECT_NE(f1, f2) << "direct font files with different contents share a wrapper";
    EXPECT_EQ(doc.m_opened->GetFontFile(nullptr, s1), f1);
}

// Fonts 3 and 4 of a file and whether they get one descriptor and one font file.
struct SKeyCase {
    const char* m_szName;
    std::vector<std::string> m_objects;
    bool m_bSameDescriptor;
    bool m_bSameFile;
};

std::vector<SKeyCase> KeyCases() {
    const std::string file = Stream("", "data");
    auto font = [](const std::string& rest) { return "<< /Type /Font /Subtype /Type1 /BaseFont /A " + rest + " >>"; };
    const std::string descriptor = "<< /Type /FontDescriptor /Flags 32 /FontFile 7 0 R >>";
    return {
        {"SameIndirectEncoding",
         {font("/Encoding 8 0 R /FontDescriptor 5 0 R"), font("/Encoding 8 0 R /FontDescriptor 5 0 R"), descriptor,
          "null", file, "<< /Differences [1 /a] >>", "null"},
         true, true},
        {"OtherIndirectEncoding",
         {font("/Encoding 8 0 R /FontDescriptor 5 0 R"), font("/Encoding 9 0 R /FontDescriptor 5 0 R"), descriptor,
          "null", file, "<< /Differences [1 /a] >>", "<< /Differences [1 /a] >>"},
         false, false},
        {"EqualDirectEncodings",
         {font("/Encoding << /Differences [1 /a] >> /FontDescriptor 5 0 R"),
          font("/Encoding << /Differences [1 /a] >> /FontDescriptor 5 0 R"), descriptor, "null", file},
         true, true},
        {"OtherDirectEncodings",
         {font("/Encoding << /Differences [1 /a] >> /FontDescriptor 5 0 R"),
          font("/Encoding << /Differences [1 /b] >> /FontDescriptor 5 0 R"), descriptor, "null", file},
         false, false},
        {"NameAndNoEncoding",
         {font("/Encoding /WinAnsiEncoding /FontDescriptor 5 0 R"), font("/FontDescriptor 5 0 R"), descriptor, "null",
          file},
         false, false},
        // One font file under two descriptors: the symbolic flag tells the files apart.
        {"SymbolicAndNonsymbolicDescriptors",
         {font("/FontDescriptor 5 0 R"), font("/FontDescriptor 6 0 R"), descriptor,
          "<< /Type /FontDescriptor /Flags 4 /FontFile 7 0 R >>", file},
         false, false},
        {"TwoNonsymbolicDescriptors",
         {font("/FontDescriptor 5 0 R"), font("/FontDescriptor 6 0 R"), descriptor, descriptor, file},
         false, true},
        {"EqualDirectDescriptors",
         {font("/Encoding /WinAnsiEncoding /FontDescriptor " + descriptor),
          font("/Encoding /WinAnsiEncoding /FontDescriptor " + descriptor), "null", "null", file},
         true, true},
        {"EqualDirectDescriptorsOtherEncodings",
         {font("/Encoding /WinAnsiEncoding /FontDescriptor " + descriptor),
          font("/Encoding /MacRomanEncoding /FontDescriptor " + descriptor), "null", "null", file},
         false, false},
        {"OtherDirectDescriptors",
         {font("/FontDescriptor " + descriptor),
          font("/FontDescriptor << /Type /FontDescriptor /Flags 34 /FontFile 7 0 R >>"), "null", "null", file},
         false, true},
        // The CIDFont of font 3 and the simple font 4 use descriptor 6.
        {"CompositeAndSimple",
         {"<< /Type /Font /Subtype /Type0 /BaseFont /A /Encoding /Identity-H /DescendantFonts [5 0 R] >>",
          font("/FontDescriptor 6 0 R"),
          "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /A /FontDescriptor 6 0 R >>", descriptor, file},
         false, false},
    };
}

void PrintTo(const SKeyCase& c, std::ostream* os) {
    *os << c.m_szName;
}

class FontCacheKeys : public ::testing::TestWithParam<SKeyCase> {};

TEST_P(FontCacheKeys, DescriptorsAndFontFiles) {
    SDoc doc(GetParam().m_objects);
    PDF::CFont* a = doc.Font(3);
    PDF::CFont* b = doc.Font(4);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    PDF::CFontDescriptor* da = a->GetFontDescriptor();
    PDF::CFontDescriptor* db = b->GetFontDescriptor();
    ASSERT_NE(da, nullptr);
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(da == db, GetParam().m_bSameDescriptor);
    PDF::CFontFile* fa = da->GetFontFile(a);
    PDF::CFontFile* fb = db->GetFontFile(b);
    ASSERT_NE(fa, nullptr);
    ASSERT_NE(fb, nullptr);
    EXPECT_EQ(fa == fb, GetParam().m_bSameFile);
    // Asking again finds the same objects.
    EXPECT_EQ(doc.m_opened->GetFontDescriptor(b, db->GetObject()), db);
    EXPECT_EQ(doc.m_opened->GetFontFile(a, fa->GetObject()), fa);
    EXPECT_EQ(doc.m_opened->GetFontFile(b, fb->GetObject()), fb);
}

INSTANTIATE_TEST_SUITE_P(Font, FontCacheKeys, ::testing::ValuesIn(KeyCases()),
                         [](const auto& info) { return std::string(info.param.m_szName); });

TEST(FontCaches, ReleasedFontsFindWhatStaysAndMakeTheRestAnew) {
    // Fonts 3 and 4 share descriptor 7 (and font file 9); font 5, alone with descriptor 8 and
    // font file 10, has the same encoding name.
    const std::string file = Stream("", "data");
    SDoc doc({"<< /Type /Font /Subtype /Type1 /BaseFont /A /Encoding /WinAnsiEncoding /FontDescriptor 7 0 R >>",
              "<< /Type /Font /Subtype /Type1 /BaseFont /A /Encoding /WinAnsiEncoding /FontDescriptor 7 0 R >>",
              "<< /Type /Font /Subtype /Type1 /BaseFont /B /Encoding /WinAnsiEncoding /FontDescriptor 8 0 R >>",
              "null", "<< /Type /FontDescriptor /Flags 32 /FontFile 9 0 R >>",
              "<< /Type /FontDescriptor /Flags 32 /FontFile 10 0 R >>", file, file});
    PDF::CFont* p3 = doc.Font(3);
    PDF::CFont* p4 = doc.Font(4);
    PDF::CFont* p5 = doc.Font(5);
    ASSERT_NE(p3, nullptr);
    ASSERT_NE(p4, nullptr);
    ASSERT_NE(p5, nullptr);
    PDF::CFontDescriptor* d4 = p4->GetFontDescriptor();
    ASSERT_NE(d4, nullptr);
    PDF::CFontFile* f4 = d4->GetFontFile(p4);
    ASSERT_NE(f4, nullptr);
    ASSERT_EQ(p3->GetFontDescriptor(), d4);
    ASSERT_NE(p5->GetFontDescriptor(), nullptr);
    ASSERT_NE(p5->GetFontDescriptor()->GetFontFile(p5), nullptr);
    // Fonts 3 and 5 go with descriptor 8 and font file 10; font 4 keeps descriptor 7.
    p3->m_bReleasable = 1;
    p5->m_bReleasable = 1;
    EXPECT_EQ(doc.m_opened->ReleaseUnusedFonts(true), 2);
    EXPECT_EQ(doc.m_opened->GetFontDescriptor(p4, d4->GetObject()), d4);
    EXPECT_EQ(doc.m_opened->GetFontFile(p4, f4->GetObject()), f4);
    // Made again, font 3 finds the descriptor and font file that stayed.
    PDF::CFont* q3 = doc.Font(3);
    ASSERT_NE(q3, nullptr);
    EXPECT_EQ(q3->GetFontDescriptor(), d4);
    EXPECT_EQ(d4->GetFontFile(q3), f4);
    // Font 5 gets a new descriptor and font file, found again afterwards.
    PDF::CFont* q5 = doc.Font(5);
    ASSERT_NE(q5, nullptr);
    PDF::CFontDescriptor* e = q5->GetFontDescriptor();
    ASSERT_NE(e, nullptr);
    EXPECT_NE(e, d4);
    EXPECT_EQ(e->GetObject()->GetObjNumber(), 8);
    PDF::CFontFile* g = e->GetFontFile(q5);
    ASSERT_NE(g, nullptr);
    EXPECT_NE(g, f4);
    EXPECT_EQ(g->GetObject()->GetObjNumber(), 10);
    EXPECT_EQ(doc.m_opened->GetFontDescriptor(q5, e->GetObject()), e);
    EXPECT_EQ(doc.m_opened->GetFontFile(q5, g->GetObject()), g);
}

TEST(FontCaches, FontsThatStayLetGoOfTheirObjectsAndTakeThemAgain) {
    // Font 3 with descriptor 6 and font file 7; Type 0 font 4 over CIDFont 5 (descriptor 8);
    // font 9 changed in memory.
    SDoc doc({"<< /Type /Font /Subtype /Type1 /BaseFont /A /Encoding /WinAnsiEncoding /FontDescriptor 6 0 R >>",
              "<< /Type /Font /Subtype /Type0 /BaseFont /B /Encoding /Identity-H /DescendantFonts [5 0 R] >>",
              "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /B /CIDSystemInfo << /Registry (Adobe) "
              "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 8 0 R >>",
              "<< /Type /FontDescriptor /FontName /A /Flags 32 /FontFile 7 0 R >>", Stream("", "data"),
              "<< /Type /FontDescriptor /FontName /B /Flags 4 >>",
              "<< /Type /Font /Subtype /Type1 /BaseFont /C >>"});
    PDF::CFont* p3 = doc.Font(3);
    auto* p4 = dynamic_cast<PDF::CType0Font*>(doc.Font(4));
    PDF::CFont* p9 = doc.Font(9);
    ASSERT_NE(p3, nullptr);
    ASSERT_NE(p4, nullptr);
    ASSERT_NE(p9, nullptr);
    PDF::CFontDescriptor* d6 = p3->GetFontDescriptor();
    ASSERT_NE(d6, nullptr);
    PDF::CFontFile* f7 = d6->GetFontFile(p3);
    ASSERT_NE(f7, nullptr);
    PDF::CFont* p5 = p4->GetDescendantFont();
    ASSERT_NE(p5, nullptr);
    PDF::CFontDescriptor* d8 = p5->GetFontDescriptor();
    ASSERT_NE(d8, nullptr);
    p9->GetDictionary()->AddEntry("FirstChar", PDF::CObjectPtr(new PDF::CIntegerObject(32)));
    EXPECT_EQ(doc.m_opened->ReleaseUnusedFonts(true), 0);
    // The file's table may drop what the fonts let go of; the changed dictionary stays.
    PDF::CXRefTable& table = doc.m_opened->GetFile()->GetMainTable();
    table.ReleaseIdleObjects();
    for (int n : {3, 4, 5, 6, 7, 8})
        EXPECT_EQ(table.GetHeldObject(n), nullptr) << n;
    EXPECT_TRUE(p9->IsPinned());
    EXPECT_NE(table.GetHeldObject(9), nullptr);
    // Each request finds the font it had, which reads its objects again.
    EXPECT_EQ(doc.Font(3), p3);
    EXPECT_EQ(doc.Font(5), p5);
    EXPECT_EQ(doc.Font(4), p4);
    EXPECT_EQ(doc.Font(9), p9);
    EXPECT_STREQ(p3->GetBaseFontName(), "A");
    EXPECT_EQ(p3->GetDictionary()->GetObjNumber(), 3);
    EXPECT_EQ(p3->GetFontDescriptor(), d6);
    EXPECT_EQ(d6->GetObject()->GetObjNumber(), 6);
    EXPECT_EQ(PDF::CFontDescriptor::GetFlags(d6), 32);
    EXPECT_EQ(d6->GetFontFile(p3), f7);
    ASSERT_NE(f7->GetObject(), nullptr);
    EXPECT_TRUE(f7->GetObject()->IsStream());
    EXPECT_EQ(PDF::CFontDescriptor::GetFlags(d8), 4);
    EXPECT_TRUE(p4->IsSubtype("Type0"));
    // Letting go again and closing the document with fonts let go of is clean.
    PDF::UnloadFontObjects(p3);
    EXPECT_FALSE(p3->IsPinned());
    EXPECT_FALSE(d6->IsPinned());
}

// A font holds its descriptor and the map read from /ToUnicode only between release points: the
// part that holds them goes when both went, and comes again when they are read again.
struct CPartProbe : PDF::CType1Font {
    using PDF::CType1Font::CType1Font;
    bool HasPart() const { return m_pSeldom != nullptr; }
};

TEST(FontCaches, TheDescriptorAndReadMapGoWithTheirPart) {
    const std::string cmap = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap 1 begincodespacerange "
                             "<00> <FF> endcodespacerange 1 beginbfchar <41> <0042> endbfchar endcmap end end";
    SDoc doc({"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FontDescriptor 4 0 R /ToUnicode 5 0 R >>",
              "<< /Type /FontDescriptor /FontName /Helvetica /Flags 32 >>", Stream("", cmap)});
    auto unicodeOfA = [](PDF::CFont& font) {
        unsigned short units[4] = {0};
        const PDF::IToUnicode* pMap = font.GetToUnicode();
        return pMap != nullptr && pMap->GetUnicode(0x41, units, 4) == 1 ? units[0] : 0;
    };
    {
        CPartProbe font(doc.m_opened.m_pDocument.get(), doc.Object(3).Get());
        EXPECT_FALSE(font.HasPart());
        ASSERT_NE(font.GetFontDescriptor(), nullptr);
        EXPECT_TRUE(font.HasPart());
        EXPECT_EQ(unicodeOfA(font), 0x42);
        font.ReleaseToUnicode();
        EXPECT_TRUE(font.HasPart()); // the descriptor stays
        font.ForgetFontDescriptor();
        EXPECT_FALSE(font.HasPart());
        // Read again when asked for, and let go of again.
        EXPECT_EQ(unicodeOfA(font), 0x42);
        EXPECT_TRUE(font.HasPart());
        font.ReleaseToUnicode();
        EXPECT_FALSE(font.HasPart());
        // A descriptor and a read map held when the font goes are given back with it.
        ASSERT_NE(font.GetFontDescriptor(), nullptr);
        EXPECT_EQ(unicodeOfA(font), 0x42);
    }
    // The descriptor's holder went with the font: the cache may let it go.
    PDF::CFont* p = doc.Font(3);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(unicodeOfA(*p), 0x42);
}

// A font carries a 16-bit stamp of the interval of its last request, and the stamps begin again
// after 65,535 intervals: a request made exactly one cycle after the last one still counts as a
// request of its own interval, so that the font that stays lets go of its objects again.
TEST(FontCaches, ARequestOneCycleOfStampsLaterIsNoted) {
    SDoc doc({"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
    PDF::CFont* p3 = doc.Font(3);
    ASSERT_NE(p3, nullptr);
    doc.m_opened->ReleaseUnusedFonts();
    doc.m_opened->ReleaseUnusedFonts();
    ASSERT_FALSE(p3->IsPinned());
    // One cycle of stamps after the request (the two release points above among it).
    for (int i = 2; i < 65535; ++i)
        doc.m_opened->ReleaseUnusedFonts();
    ASSERT_EQ(doc.Font(3), p3);
    EXPECT_TRUE(p3->IsPinned());
    doc.m_opened->ReleaseUnusedFonts();
    doc.m_opened->ReleaseUnusedFonts();
    EXPECT_FALSE(p3->IsPinned());
}

TEST(FontCaches, AReleasePointLeavesDictionariesLetGoOfUnread) {
    // Fonts 3 and 4 with a ToUnicode map (5) each; a direct font in the resources of 6.
    const std::string cmap = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap 1 begincodespacerange "
                             "<00> <FF> endcodespacerange 1 beginbfchar <41> <0041> endbfchar endcmap end end";
    SDoc doc({"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 5 0 R >>",
              "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /ToUnicode 5 0 R >>", Stream("", cmap),
              "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >> >> >>"});
    PDF::CFont* p3 = doc.Font(3);
    PDF::CFont* p4 = doc.Font(4);
    ASSERT_TRUE(p3 != nullptr && p4 != nullptr);
    ASSERT_NE(p3->GetToUnicode(), nullptr);
    ASSERT_NE(p4->GetToUnicode(), nullptr);
    PDF::UnloadFontObjects(p3);
    PDF::UnloadFontObjects(p4);
    PDF::CXRefTable& table = doc.m_opened->GetFile()->GetMainTable();
    table.ReleaseIdleObjects();
    ASSERT_FALSE(p3->IsPinned());
    ASSERT_EQ(table.GetHeldObject(3), nullptr);
    // Let go of, unchanged: told without fetching the dictionary.
    EXPECT_TRUE(p3->IsUnchangedIndirect(true));
    EXPECT_EQ(table.GetHeldObject(3), nullptr);
    // Fetched and locked or changed by another holder meanwhile: the file's object tells.
    {
        PDF::CObjectPtr pOther = doc.Object(4);
        pOther->Lock();
        EXPECT_TRUE(p4->IsUnchangedIndirect(false));
        EXPECT_FALSE(p4->IsUnchangedIndirect(true));
        pOther->Unlock();
        pOther->AddEntry("FirstChar", PDF::CObjectPtr(new PDF::CIntegerObject(32)));
        EXPECT_FALSE(p4->IsUnchangedIndirect(false));
    }
    // A release point over fonts that let go of their dictionaries reads none of them again.
    EXPECT_EQ(doc.m_opened->ReleaseUnusedFonts(true), 0);
    EXPECT_FALSE(p3->IsPinned());
    EXPECT_EQ(table.GetHeldObject(3), nullptr);
    // A font of a direct dictionary and a held, clean one.
    PDF::CObjectPtr pDirect = doc.Object(6)["Font"]["F1"];
    PDF::CFont* pTimes = doc.m_opened->GetFont(pDirect);
    ASSERT_NE(pTimes, nullptr);
    EXPECT_FALSE(pTimes->IsUnchangedIndirect(false));
    EXPECT_TRUE(doc.Font(3)->IsUnchangedIndirect(true));
    EXPECT_TRUE(p3->IsPinned());
}

TEST(FontCaches, IdleDescriptorsOfFontsThatStayGoOnceAllowed) {
    // Font 3 with descriptor 7 and font file 8; fonts 4 and 5 with descriptor 9 (one wrapper, two
    // holders); font 6 with descriptor 10, which is kept, and font file 11, whose program is kept.
    const std::string file = Stream("", "data");
    SDoc doc({"<< /Type /Font /Subtype /Type1 /BaseFont /A /Encoding /WinAnsiEncoding /FontDescriptor 7 0 R >>",
              "<< /Type /Font /Subtype /Type1 /BaseFont /B /Encoding /WinAnsiEncoding /FontDescriptor 9 0 R >>",
              "<< /Type /Font /Subtype /Type1 /BaseFont /B /Encoding /WinAnsiEncoding /FontDescriptor 9 0 R >>",
              "<< /Type /Font /Subtype /Type1 /BaseFont /C /Encoding /WinAnsiEncoding /FontDescriptor 10 0 R >>",
              "<< /Type /FontDescriptor /FontName /A /Flags 32 /FontFile 8 0 R >>", file,
              "<< /Type /FontDescriptor /FontName /B /Flags 4 >>",
              "<< /Type /FontDescriptor /FontName /C /Flags 32 /FontFile 11 0 R >>", file});
    PDF::CFont* p3 = doc.Font(3);
    PDF::CFont* p4 = doc.Font(4);
    PDF::CFont* p5 = doc.Font(5);
    PDF::CFont* p6 = doc.Font(6);
    ASSERT_TRUE(p3 != nullptr && p4 != nullptr && p5 != nullptr && p6 != nullptr);
    PDF::CFontDescriptor* d7 = p3->GetFontDescriptor();
    ASSERT_NE(d7, nullptr);
    ASSERT_NE(d7->GetFontFile(p3), nullptr);
    PDF::CFontDescriptor* d9 = p4->GetFontDescriptor();
    ASSERT_NE(d9, nullptr);
    ASSERT_EQ(p5->GetFontDescriptor(), d9);
    PDF::CFontDescriptor* d10 = p6->GetFontDescriptor();
    ASSERT_NE(d10, nullptr);
    PDF::CFontFile* f11 = d10->GetFontFile(p6);
    ASSERT_NE(f11, nullptr);
    d10->Keep();
    // Without leave the fonts that stay keep their descriptors (see above); with it they let go
    // of what nothing else holds or keeps.
    doc.m_opened->ReleaseIdleDescriptors();
    EXPECT_EQ(doc.m_opened->ReleaseUnusedFonts(true), 0);
    EXPECT_EQ(p3->GetCachedFontDescriptor(), nullptr);
    EXPECT_EQ(p4->GetCachedFontDescriptor(), d9);
    EXPECT_EQ(p5->GetCachedFontDescriptor(), d9);
    EXPECT_EQ(p6->GetCachedFontDescriptor(), d10);
    EXPECT_EQ(d10->GetFontFile(p6), f11);
    // Asked for again, font 3 gets its descriptor and font file made anew from the same objects.
    PDF::CFontDescriptor* e7 = p3->GetFontDescriptor();
    ASSERT_NE(e7, nullptr);
    EXPECT_EQ(e7->GetObject()->GetObjNumber(), 7);
    EXPECT_EQ(PDF::CFontDescriptor::GetFlags(e7), 32);
    PDF::CFontFile* g8 = e7->GetFontFile(p3);
    ASSERT_NE(g8, nullptr);
    EXPECT_EQ(g8->GetObject()->GetObjNumber(), 8);
    EXPECT_EQ(doc.m_opened->GetFontDescriptor(p3, e7->GetObject()), e7);
    // A font file that keeps its program stays when its descriptor goes: the new descriptor
    // finds it again.
    PDF::CFontFile::KeepProgram(g8);
    p4->m_bReleasable = 1;
    p5->m_bReleasable = 1;
    // A release point looks at the fonts requested since the one before.
    ASSERT_EQ(doc.Font(3), p3);
    ASSERT_EQ(doc.Font(4), p4);
    ASSERT_EQ(doc.Font(5), p5);
    EXPECT_EQ(doc.m_opened->ReleaseUnusedFonts(true), 2);
    EXPECT_EQ(p3->GetCachedFontDescriptor(), nullptr);
    PDF::CFontDescriptor* f7 = p3->GetFontDescriptor();
    ASSERT_NE(f7, nullptr);
    EXPECT_EQ(f7->GetFontFile(p3), g8);
    // The fonts that went took descriptor 9 along; made again they share a new one.
    PDF::CFont* q4 = doc.Font(4);
    PDF::CFont* q5 = doc.Font(5);
    ASSERT_TRUE(q4 != nullptr && q5 != nullptr);
    ASSERT_NE(q4->GetFontDescriptor(), nullptr);
    EXPECT_EQ(q4->GetFontDescriptor(), q5->GetFontDescriptor());
    EXPECT_EQ(PDF::CFontDescriptor::GetFlags(q4->GetFontDescriptor()), 4);
}

TEST(FontCaches, TextsOfReleasedKeysAreNotConfusedWithNewOnes) {
    // Three fonts with one descriptor and three encoding names: three descriptor wrappers. When
    // font 3 goes, its key's text goes; a new text (font 6) must not find font 3's old wrapper
    // nor font 4's, and font 3 made again gets a wrapper of its own.
    const std::string file = Stream("", "data");
    auto font = [](const char* szEncoding) {
        return std::string("<< /Type /Font /Subtype /Type1 /BaseFont /A /Encoding /") + szEncoding +
               " /FontDescriptor 7 0 R >>";
    };
    SDoc doc({font("MacRomanEncoding"), font("WinAnsiEncoding"), font("WinAnsiEncoding"), font("StandardEncoding"),
              "<< /Type /FontDescriptor /Flags 32 /FontFile 8 0 R >>", file});
    PDF::CFont* p3 = doc.Font(3);
    PDF::CFont* p4 = doc.Font(4);
    PDF::CFont* p5 = doc.Font(5);
    ASSERT_NE(p3, nullptr);
    ASSERT_NE(p4, nullptr);
    ASSERT_NE(p5, nullptr);
    PDF::CFontDescriptor* d3 = p3->GetFontDescriptor();
    PDF::CFontDescriptor* d4 = p4->GetFontDescriptor();
    ASSERT_NE(d3, nullptr);
    ASSERT_NE(d4, nullptr);
    EXPECT_NE(d3, d4);
    EXPECT_EQ(p5->GetFontDescriptor(), d4);
    PDF::CFontFile* f4 = d4->GetFontFile(p4);
    ASSERT_NE(f4, nullptr);
    ASSERT_NE(d3->GetFontFile(p3), nullptr);
    p3->m_bReleasable = 1;
    EXPECT_EQ(doc.m_opened->ReleaseUnusedFonts(true), 1);
    PDF::CFont* p6 = doc.Font(6);
    ASSERT_NE(p6, nullptr);
    PDF::CFontDescriptor* d6 = p6->GetFontDescriptor();
    ASSERT_NE(d6, nullptr);
    EXPECT_NE(d6, d4);
    PDF::CFontFile* f6 = d6->GetFontFile(p6);
    ASSERT_NE(f6, nullptr);
    EXPECT_NE(f6, f4);
    EXPECT_EQ(doc.m_opened->GetFontDescriptor(p4, d4->GetObject()), d4);
    EXPECT_EQ(doc.m_opened->GetFontFile(p4, f4->GetObject()), f4);
    PDF::CFont* q3 = doc.Font(3);
    ASSERT_NE(q3, nullptr);
    PDF::CFontDescriptor* e3 = q3->GetFontDescriptor();
    ASSERT_NE(e3, nullptr);
    EXPECT_NE(e3, d4);
    EXPECT_NE(e3, d6);
    EXPECT_NE(e3->GetFontFile(q3), f6);
    EXPECT_EQ(doc.m_opened->GetFontDescriptor(p6, d6->GetObject()), d6);
    EXPECT_EQ(doc.m_opened->GetFontFile(p6, f6->GetObject()), f6);
}

TEST(FontCaches, DescriptorIdentityOutlivesTheWrapperAndItsTextNumber) {
    // Fonts 3, 4 and 5 over descriptor 7 with three encoding names: three wrappers with three
    // identities. Fonts 3 and 4 let their wrappers go (their key texts go with them, and font 5's
    // new text takes a number given up); made again, the wrappers have the identities of before.
    auto font = [](const char* szEncoding) {
        return std::string("<< /Type /Font /Subtype /Type1 /BaseFont /A /Encoding /") + szEncoding +
               " /FontDescriptor 7 0 R >>";
    };
    SDoc doc({font("MacRomanEncoding"), font("WinAnsiEncoding"), font("StandardEncoding"), "null",
              "<< /Type /FontDescriptor /Flags 32 >>"});
    PDF::CFont* p3 = doc.Font(3);
    PDF::CFont* p4 = doc.Font(4);
    ASSERT_TRUE(p3 != nullptr && p4 != nullptr);
    ASSERT_TRUE(p3->GetFontDescriptor() != nullptr && p4->GetFontDescriptor() != nullptr);
    const PDF::CFontDescriptor::TIdentity id3 = p3->GetFontDescriptor()->GetIdentity();
    const PDF::CFontDescriptor::TIdentity id4 = p4->GetFontDescriptor()->GetIdentity();
    EXPECT_NE(id3, id4);
    doc.m_opened->ReleaseIdleDescriptors();
    EXPECT_EQ(doc.m_opened->ReleaseUnusedFonts(true), 0);
    ASSERT_EQ(p3->GetCachedFontDescriptor(), nullptr);
    ASSERT_EQ(p4->GetCachedFontDescriptor(), nullptr);
    PDF::CFont* p5 = doc.Font(5);
    ASSERT_TRUE(p5 != nullptr && p5->GetFontDescriptor() != nullptr);
    const PDF::CFontDescriptor::TIdentity id5 = p5->GetFontDescriptor()->GetIdentity();
    ASSERT_TRUE(p4->GetFontDescriptor() != nullptr && p3->GetFontDescriptor() != nullptr);
    EXPECT_EQ(p3->GetFontDescriptor()->GetIdentity(), id3);
    EXPECT_EQ(p4->GetFontDescriptor()->GetIdentity(), id4);
    EXPECT_NE(id5, id3);
    EXPECT_NE(id5, id4);
}

TEST(FontCaches, DescriptorsThatStayLetIdleFontFilesGoOnceAllowed) {
    // Font 3 over descriptor 7 and font file 8, never read (idle); font 4 over 9 and 10, whose
    // program is kept; font 5 over 11 and 12, read once (its failed read stays remembered). The
    // document bounds its parsed programs (else every file keeps its program).
    const std::string file = Stream("", "data");
    SDoc doc({"<< /Type /Font /Subtype /Type1 /BaseFont /A /FontDescriptor 7 0 R >>",
              "<< /Type /Font /Subtype /Type1 /BaseFont /B /FontDescriptor 9 0 R >>",
              "<< /Type /Font /Subtype /Type1 /BaseFont /C /FontDescriptor 11 0 R >>", "null",
              "<< /Type /FontDescriptor /FontName /A /Flags 32 /FontFile 8 0 R >>", file,
              "<< /Type /FontDescriptor /FontName /B /Flags 32 /FontFile 10 0 R >>", file,
              "<< /Type /FontDescriptor /FontName /C /Flags 32 /FontFile 12 0 R >>", file});
    doc.m_opened->SetFontProgramBound(4);
    PDF::CFont* fonts[] = {doc.Font(3), doc.Font(4), doc.Font(5)};
    PDF::CFontDescriptor* descriptors[3] = {};
    PDF::CFontFile* files[3] = {};
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(fonts[i], nullptr);
        descriptors[i] = fonts[i]->GetFontDescriptor();
        ASSERT_NE(descriptors[i], nullptr);
        files[i] = descriptors[i]->GetFontFile(fonts[i]);
        ASSERT_NE(files[i], nullptr);
    }
    PDF::CFontFile::KeepProgram(files[1]);
    EXPECT_EQ(PDF::CFontFile::GetFontProgram(files[2]), nullptr);
    // Without leave a font's release point (its objects unloaded and let go of) keeps every
    // file; with it the idle one goes.
    for (PDF::CFont* p : fonts)
        PDF::UnloadFontObjects(p);
    EXPECT_EQ(descriptors[0]->GetCachedFontFile(), files[0]);
    doc.m_opened->ReleaseIdleFontFiles();
    for (PDF::CFont* p : fonts)
        PDF::UnloadFontObjects(p);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(fonts[i]->GetCachedFontDescriptor(), descriptors[i]) << i;
    EXPECT_EQ(descriptors[0]->GetCachedFontFile(), nullptr);
    EXPECT_EQ(descriptors[1]->GetCachedFontFile(), files[1]);
    EXPECT_EQ(descriptors[2]->GetCachedFontFile(), files[2]);
    // Asked for again, the file is made anew from its object, and the cache holds it.
    PDF::CFontFile* pAgain = descriptors[0]->GetFontFile(fonts[0]);
    ASSERT_NE(pAgain, nullptr);
    EXPECT_EQ(pAgain->GetObject()->GetObjNumber(), 8);
    EXPECT_EQ(doc.m_opened->GetFontFile(fonts[0], pAgain->GetObject()), pAgain);
}

TEST(FontCaches, GivenFontsGoUnlessCompositeOrADescendant) {
    // Fonts 3 and 4 share descriptor 8; font 5 is a Type 0 font over descendant 6.
    SDoc doc({"<< /Type /Font /Subtype /Type1 /BaseFont /A /Encoding /WinAnsiEncoding /FontDescriptor 8 0 R >>",
              "<< /Type /Font /Subtype /Type1 /BaseFont /A /Encoding /WinAnsiEncoding /FontDescriptor 8 0 R >>",
              "<< /Type /Font /Subtype /Type0 /BaseFont /C /Encoding /Identity-H /DescendantFonts [6 0 R] >>",
              "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /C >>", "null",
              "<< /Type /FontDescriptor /FontName /A /Flags 32 >>"});
    PDF::CFont* p3 = doc.Font(3);
    PDF::CFont* p4 = doc.Font(4);
    PDF::CFont* p5 = doc.Font(5);
    PDF::CFont* p6 = doc.Font(6);
    ASSERT_TRUE(p3 != nullptr && p4 != nullptr && p5 != nullptr && p6 != nullptr);
    PDF::CFontDescriptor* d8 = p4->GetFontDescriptor();
    ASSERT_NE(d8, nullptr);
    ASSERT_EQ(p3->GetFontDescriptor(), d8);
    std::vector<PDF::CFont*> fonts = {p3, p5, p6};
    doc.m_opened->DeleteFonts(fonts);
    EXPECT_EQ(fonts, std::vector<PDF::CFont*>{p3});
    int n = 0;
    doc.m_opened->ForEachCachedFont([&n](PDF::CFont*) { ++n; });
    EXPECT_EQ(n, 3);
    // The descriptor that font 4 still uses stays; the release points that follow no longer
    // see font 3, which the next request makes anew.
    EXPECT_EQ(doc.m_opened->GetFontDescriptor(p4, d8->GetObject()), d8);
    EXPECT_EQ(doc.m_opened->ReleaseUnusedFonts(), 0);
    EXPECT_EQ(doc.m_opened->ReleaseUnusedFonts(true), 0);
    PDF::CFont* q3 = doc.Font(3);
    ASSERT_NE(q3, nullptr);
    EXPECT_EQ(Name(q3), u"A");
    fonts = {p4, p5};
    doc.m_opened->DeleteFonts(fonts);
    EXPECT_EQ(fonts, std::vector<PDF::CFont*>{p4});
}

TEST(FontCaches, UsedCodesOfAnEmptyFont) {
    SDoc doc({"<< /Type /Font /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [4 0 R] >>",
              "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /X >>"});
    PDF::CFont* p = doc.Font();
    ASSERT_NE(p, nullptr);
    const CCodeSet& used = p->GetUsedCodes();
    EXPECT_EQ(used.GetCount(), std::max(p->GetCodeCount(), 0));
    EXPECT_FALSE(used.Test(0));
    EXPECT_EQ(used.CountSet(), 0);
}

// Simple-font widths -----------------------------------------------------------------------

TEST(SimpleWidths, StandardFontWithoutWidthsTakesTheAFMWidths) {
    SDoc doc({"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>",
              "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding << /BaseEncoding "
              "/WinAnsiEncoding /Differences [65 /uni4E00] >> >>"});
    PDF::CFont* p = doc.Font();
    ASSERT_NE(p, nullptr);
    const double* w = p->GetWidths();
    // Helvetica-Bold.afm: space 278, A 722, W 944, a 556, eacute 556, Euro 556.
    EXPECT_EQ(w[32], 278);
    EXPECT_EQ(w['A'], 722);
    EXPECT_EQ(w['W'], 944);
    EXPECT_EQ(w['a'], 556);
    EXPECT_EQ(w[0xE9], 556);
    EXPECT_EQ(w[0x80], 556);
    EXPECT_EQ(p->GetSpaceWidth(), 278);
    EXPECT_EQ(doc.Font(4)->GetWidth(65), 278) << "a glyph the table lacks keeps the space width";
    EXPECT_EQ(doc.Font(4)->GetWidth(66), 722);
}

// The widths of /Widths need no glyph names: the program of the font file is not read for
// them (only the encoding reads it), and an indirect array loaded for the read is dropped again,
// as is the font file the factory looked into for the kind of program.
TEST(SimpleWidths, WidthsArrayReadsNoFontProgram) {
    pdfa_test::CTraceCapture trace;
    SDoc doc({"<< /Type /Font /Subtype /Type1 /BaseFont /Foo /FirstChar 65 /LastChar 66 /Widths 6 0 R "
              "/FontDescriptor 4 0 R >>",
              "<< /Type /FontDescriptor /FontName /Foo /Flags 32 /FontFile 5 0 R >>",
              Stream("/Length1 18 /Length2 0 /Length3 0", "not a font program"), "[600 700]"});
    PDF::CFont* p = doc.Font();
    ASSERT_NE(p, nullptr);
    auto* pFile = dynamic_cast<PDF::CIndirectObject*>(doc.Object(5).Get());
    ASSERT_NE(pFile, nullptr);
    EXPECT_FALSE(pFile->IsLoaded());
    EXPECT_EQ(p->GetWidth(65), 600);
    EXPECT_EQ(p->GetWidth(66), 700);
    EXPECT_EQ(p->GetWidth(67), 0);
    auto* pWidths = dynamic_cast<PDF::CIndirectObject*>(doc.Object(6).Get());
    ASSERT_NE(pWidths, nullptr);
    EXPECT_FALSE(pWidths->IsLoaded());
    EXPECT_FALSE(trace.Contains("Couldn't read font program")) << trace.Text();
    ASSERT_NE(p->GetEncoding(), nullptr);
    EXPECT_TRUE(trace.Contains("Couldn't read font program for font Foo.")) << trace.Text();
    EXPECT_EQ(p->GetAverageWidth(), 650);
    EXPECT_FALSE(pWidths->IsLoaded());
}

// The glyph list's own copy of a name, or null when the name is not in the list.
const char* ListCopy(const char* name) {
    const int i = PDF::FindGlyphIndex(name);
    return i >= 0 ? PDF::g_glyphList[i].m_szName : nullptr;
}

// Names of the glyph list point at the list's copy; other names are copies of their own, and
// a name replaced either way is freed only when it was a copy (the sanitizer build checks).
TEST(FontEncodings, NamesOfTheGlyphListAreNotCopied) {
    SDoc doc({"<< /Type /Font /Subtype /Type1 /BaseFont /Foo /Encoding << /BaseEncoding /WinAnsiEncoding "
              "/Differences [65 /g65 /A 200 /A /uni4E00x 5 /.notdef] >> >>"});
    PDF::CEncoding* e = doc.Font()->GetEncoding();
    ASSERT_NE(e, nullptr);
    ASSERT_STREQ(e->GetName(), "DifferenceEncoding");
    struct {
        int code;
        const char* name;
        bool inList;
    } rows[] = {{65, "g65", false}, {66, "A", true}, {200, "A", true}, {201, "uni4E00x", false},
                {5, ".notdef", true}, {67, "C", true}, {0, "", true}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.code);
        EXPECT_STREQ(e->GetGlyphName(r.code), r.name);
        if (r.inList) {
            EXPECT_EQ(e->GetGlyphName(r.code), ListCopy(r.name));
        } else {
            EXPECT_EQ(ListCopy(r.name), nullptr);
        }
    }
    // The codes the differences name win over lower unchanged codes of the same name or value.
    EXPECT_EQ(e->GetCodeFromGlyphName("A"), 66);
    EXPECT_EQ(e->GetCode('A'), 66);
    EXPECT_EQ(e->GetCodeFromGlyphName("g65"), 65);
    EXPECT_EQ(e->GetCodeFromGlyphName("uni4E00x"), 201);
    EXPECT_EQ(e->GetCodeFromGlyphName(".notdef"), 0) << ".notdef at code 5";
    EXPECT_EQ(e->GetCodeFromGlyphName("B"), -1) << "66 now shows A";

    PDF::CDifferenceEncoding d(nullptr);
    d.SetGlyphName(1, "own1");
    d.SetGlyphName(1, "B");    // a copy replaced by a list name
    d.SetGlyphName(2, "B");
    d.SetGlyphName(2, "own2"); // a list name replaced by a copy
    d.SetGlyphName(3, "own3");
    d.SetGlyphName(3, "own3b");
    d.SetGlyphName(4, nullptr);
    d.Update();
    EXPECT_EQ(d.GetGlyphName(1), ListCopy("B"));
    EXPECT_STREQ(d.GetGlyphName(2), "own2");
    EXPECT_STREQ(d.GetGlyphName(3), "own3b");
    EXPECT_STREQ(d.GetGlyphName(4), "");
    EXPECT_STREQ(d.GetGlyphName(9), "");
    EXPECT_EQ(d.GetCodeFromGlyphName("B"), 1);
    EXPECT_EQ(d.GetCodeFromGlyphName("own2"), 2);
    EXPECT_EQ(d.GetCode('B'), 1);

    // The built-in encoding of an embedded Type 1 program.
    const std::string pfb = readertest::ReadFileBytes(kNimbusPFB);
    SDoc t1({"<< /Type /Font /Subtype /Type1 /BaseFont /NimbusSans-Regular /FontDescriptor 4 0 R >>",
             "<< /Type /FontDescriptor /Flags 32 /FontFile 5 0 R >>", Stream("", pfb)});
    PDF::CEncoding* i = t1.Font()->GetEncoding();
    ASSERT_STREQ(i->GetName(), "IntrinsicEncoding");
    EXPECT_EQ(i->GetGlyphName('A'), ListCopy("A"));
    EXPECT_EQ(i->GetGlyphName(1), ListCopy(""));
}

// Fonts with the same widths, bit for bit, share one table, also across documents and whatever
// the widths came from; a width changed afterwards changes only its own font.
TEST(SimpleWidths, EqualWidthsShareOneTable) {
    const char* const a = "<< /Type /Font /Subtype /Type1 /BaseFont /Foo /FirstChar 32 /LastChar 34 "
                          "/Widths [250 333.25 408] /FontDescriptor << /MissingWidth 7 >> >>";
    SDoc first({a, a, "<< /Type /Font /Subtype /Type1 /BaseFont /Foo /FirstChar 32 /LastChar 34 "
                      "/Widths [250 333.25 409] /FontDescriptor << /MissingWidth 7 >> >>",
                "<< /Type /Font /Subtype /Type1 /BaseFont /Foo /FirstChar 0 /Widths [0] >>",
                "<< /Type /Font /Subtype /Type1 /BaseFont /Foo /FirstChar 0 /Widths [-0.0] >>"});
    PDF::CFont* p3 = first.Font(3);
    PDF::CFont* p4 = first.Font(4);
    ASSERT_NE(p3, p4);
    const double* w = p3->GetWidths();
    EXPECT_EQ(w, p4->GetWidths());
    EXPECT_NE(w, first.Font(5)->GetWidths());
    EXPECT_EQ(w[33], 333.25);
    EXPECT_EQ(w[35], 7);
    EXPECT_EQ(w[0], 7);
    EXPECT_EQ(w[255], 7);
    EXPECT_EQ(first.Font(5)->GetWidth(34), 409);
    // 0 and -0 differ in their bits: no sharing, each keeps its own sign.
    EXPECT_NE(first.Font(6)->GetWidths(), first.Font(7)->GetWidths());
    EXPECT_FALSE(std::signbit(first.Font(6)->GetWidth(0)));
    EXPECT_TRUE(std::signbit(first.Font(7)->GetWidth(0)));

    const double* shared = nullptr;
    {
        SDoc second({a});
        shared = second.Font()->GetWidths();
        EXPECT_EQ(shared, w) << "across documents";
        second.Font()->SetCodeWidth(33, 500);
        EXPECT_EQ(second.Font()->GetWidth(33), 500);
        EXPECT_EQ(second.Font()->GetWidth(32), 250);
        EXPECT_EQ(p3->GetWidth(33), 333.25) << "the shared table is unchanged";
        EXPECT_EQ(p4->GetWidth(33), 333.25);
    }
    // The document holding the changed font is gone; the others still read their widths.
    p4->SetCodeWidth(34, 1);
    EXPECT_EQ(p4->GetWidth(34), 1);
    EXPECT_EQ(p3->GetWidth(34), 408);
    p3->SetCodeWidth(32, 2);
    EXPECT_EQ(p3->GetWidth(32), 2);
    EXPECT_EQ(p3->GetWidth(256), 0);
    p3->SetCodeWidth(300, 5);
    EXPECT_EQ(p3->GetWidth(33), 333.25);
    // A later font with the first widths finds none to share and makes its own.
    SDoc third({a});
    EXPECT_EQ(third.Font()->GetWidth(32), 250);
    EXPECT_EQ(third.Font()->GetWidth(34), 408);
}

struct SWidthCase {
    const char* m_szName;
    std::string m_font;
    std::vector<std::pair<int, double>> m_expect;
};

class SimpleWidthRules : public ::testing::TestWithParam<SWidthCase> {};

TEST_P(SimpleWidthRules, Widths) {
    SDoc doc({GetParam().m_font, "<< /Type /FontDescriptor /MissingWidth 500 /Flags 34 >>",
              "<< /Type /FontDescriptor /Flags 2 >>"});
    PDF::CFont* p = doc.Font();
    ASSERT_NE(p, nullptr);
    for (const auto& e : GetParam().m_expect)
        EXPECT_EQ(p->GetWidth(e.first), e.second) << "code " << e.first;
}

INSTANTIATE_TEST_SUITE_P(
    Font, SimpleWidthRules,
    ::testing::Values(
        SWidthCase{"ShortArrayAndMissingWidth",
                   "<< /Type /Font /Subtype /Type1 /BaseFont /Foo /FirstChar 32 /LastChar 34 /Widths [250 333] "
                   "/FontDescriptor 4 0 R >>",
                   {{32, 250}, {33, 333}, {34, 500}, {31, 500}, {35, 500}}},
        SWidthCase{"FirstAboveLast",
                   "<< /Type /Font /Subtype /Type1 /BaseFont /Foo /FirstChar 40 /LastChar 30 /Widths [1 2 3] "
                   "/FontDescriptor 4 0 R >>",
                   {{30, 500}, {35, 500}, {40, 500}}},
        // A tagged name is no standard name: the substitute (Helvetica by "Arial") gives the widths,
        // 0 for glyphs it lacks.
        SWidthCase{"TaggedArialTakesHelvetica",
                   "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Arial /Encoding /WinAnsiEncoding >>",
                   {{'A', 667}, {'i', 222}, {1, 0}}},
        SWidthCase{"SerifFlagBoldItalicName",
                   "<< /Type /Font /Subtype /Type1 /BaseFont /MyFont-BoldItalic /Encoding /WinAnsiEncoding "
                   "/FontDescriptor 5 0 R >>",
                   {{'A', 667}, {'m', 778}}}),
    [](const auto& info) { return std::string(info.param.m_szName); });

TEST(SimpleNames, BaseFontFallbacks) {
    SDoc doc({"<< /Type /Font /Subtype /Type1 /Encoding /WinAnsiEncoding >>",
              "<< /Type /Font /Subtype /Type1 /Name /F1 /Encoding /WinAnsiEncoding >>",
              "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+Gr\xC3\xBC\x6E >>"});
    EXPECT_STREQ(doc.Font(3)->GetBaseFontName(), "Unknown");
    EXPECT_STREQ(doc.Font(4)->GetBaseFontName(), "F1");
    EXPECT_EQ(Name(doc.Font(5)), u"ABCDEF+Gr\u00FCn");
    char sz[64];
    doc.Font(5)->GetNameWithoutSubsetTag(sz, sizeof sz);
    EXPECT_STREQ(sz, "Gr\xC3\xBCn");
}

TEST(SimpleNames, FontsOfOneNameShareIt) {
    // Fonts 3 and 4 have one name, font 5 another; font 3 going leaves font 4's name as it was.
    SDoc doc({"<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+Same >>",
              "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+Same >>",
              "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+Sam >>"});
    PDF::CFont* p3 = doc.Font(3);
    PDF::CFont* p4 = doc.Font(4);
    PDF::CFont* p5 = doc.Font(5);
    ASSERT_NE(p3, nullptr);
    ASSERT_NE(p4, nullptr);
    ASSERT_NE(p5, nullptr);
    EXPECT_EQ(p3->GetName(), p4->GetName());
    EXPECT_NE(p5->GetName(), p3->GetName());
    EXPECT_EQ(Name(p5), u"ABCDEF+Sam");
    p3->m_bReleasable = 1;
    EXPECT_EQ(doc.m_opened->ReleaseUnusedFonts(true), 1);
    EXPECT_EQ(Name(p4), u"ABCDEF+Same");
    EXPECT_EQ(Name(doc.Font(3)), u"ABCDEF+Same");
}

TEST(StandardFonts, MetricsTableAndAliases) {
    EXPECT_STREQ(PDF::g_standardFonts[PDF::eHelveticaBold].m_szName, "Helvetica-Bold");
    EXPECT_EQ(PDF::g_standardFonts[PDF::eTimesRoman].m_szSubstituteName, std::u16string(u"TimesNewRoman"));
    for (const PDF::SStandardFontMetrics& f : PDF::g_standardFonts)
        EXPECT_STREQ(PDF::GetGlyphListEntry(f.m_pWidths[0].m_nGlyph).m_szName, "space") << f.m_szName;
    EXPECT_EQ(PDF::g_standardFonts[PDF::eSymbol].m_szEncoding, PDF::kSymbolEncodingName);
    EXPECT_EQ(PDF::g_standardFonts[PDF::eCourier].FindWidth("A"), 600);
    EXPECT_EQ(PDF::g_standardFonts[PDF::eZapfDingbats].FindWidth("a1"), 974);
    EXPECT_EQ(PDF::FindStandardFontAlias(reinterpret_cast<const unsigned short*>(u"Arial,BoldItalic")),
              PDF::eHelveticaBoldOblique);
    EXPECT_EQ(PDF::FindStandardFontAlias(reinterpret_cast<const unsigned short*>(u"TimesNewRomanPSMT")),
              PDF::eTimesRoman);
    EXPECT_EQ(PDF::FindStandardFontAlias(reinterpret_cast<const unsigned short*>(u"arial")), -1);
}

// The symbolic test ------------------------------------------------------------------------

struct SSymbolicCase {
    const char* m_szName;
    std::vector<std::string> m_objects;
    bool m_bSymbolic;
};

class Symbolic : public ::testing::TestWithParam<SSymbolicCase> {};

TEST_P(Symbolic, Decision) {
    SDoc doc(GetParam().m_objects);
    PDF::CFont* p = doc.Font();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->IsSymbolic(), GetParam().m_bSymbolic);
}

std::vector<SSymbolicCase> SymbolicCases() {
    const std::string ttf = readertest::ReadFileBytes(kDejaVu); // has a (3,1) cmap
    const std::string fd = "<< /Type /FontDescriptor /Flags 4 /FontFile2 5 0 R >>";
    return {
        {"TrueTypeWinAnsiWith31Cmap",
         {"<< /Type /Font /Subtype /TrueType /BaseFont /D /Encoding /WinAnsiEncoding /FontDescriptor 4 0 R >>", fd,
          Stream("", ttf)},
         false},
        {"TrueTypeMacRoman",
         {"<< /Type /Font /Subtype /TrueType /BaseFont /D /Encoding /MacRomanEncoding /FontDescriptor 4 0 R >>", fd,
          Stream("", ttf)},
         false},
        {"TrueTypeSymbolicFlagNoEncoding",
         {"<< /Type /Font /Subtype /TrueType /BaseFont /D /FontDescriptor 4 0 R >>", fd, Stream("", ttf)}, true},
        {"TrueTypeNonsymbolicFlag",
         {"<< /Type /Font /Subtype /TrueType /BaseFont /D /FontDescriptor 4 0 R >>",
          "<< /Type /FontDescriptor /Flags 36 >>"},
         false},
        {"Type1SymbolWithoutDescriptor", {"<< /Type /Font /Subtype /Type1 /BaseFont /Symbol >>"}, true},
        {"Type1TaggedDingbats", {"<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+ZapfDingbats >>"}, true},
        {"UnknownNameWithoutEncoding", {"<< /Type /Font /Subtype /Type1 /BaseFont /Foo >>"}, true},
        {"UnknownNameWithEncoding", {"<< /Type /Font /Subtype /Type1 /BaseFont /Foo /Encoding /WinAnsiEncoding >>"},
         false},
        {"Type1FlagsDecide",
         {"<< /Type /Font /Subtype /Type1 /BaseFont /Symbol /FontDescriptor 4 0 R >>",
          "<< /Type /FontDescriptor /Flags 32 >>"},
         false},
    };
}

INSTANTIATE_TEST_SUITE_P(Font, Symbolic, ::testing::ValuesIn(SymbolicCases()),
                         [](const auto& info) { return std::string(info.param.m_szName); });

// Encodings --------------------------------------------------------------------------------

TEST(FontEncodings, Differences) {
    SDoc doc({"<< /Type /Font /Subtype /TrueType /BaseFont /Arial /Encoding << /BaseEncoding /WinAnsiEncoding "
              "/Differences [65 /A /B 300 /C /D 32 /A] >> /FontDescriptor << /Flags 32 >> >>",
              "<< /Type /Font /Subtype /Type1 /BaseFont /Foo /Encoding << /Differences [/space] >> >>"});
    PDF::CEncoding* e = doc.Font(3)->GetEncoding();
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->GetName(), "DifferenceEncoding");
    EXPECT_STREQ(e->GetGlyphName(65), "A");
    EXPECT_STREQ(e->GetGlyphName(66), "B");
    EXPECT_STREQ(e->GetGlyphName(67), "C") << "300 /C /D change nothing";
    EXPECT_STREQ(e->GetGlyphName(32), "A");
    EXPECT_EQ(e->GetCodeFromGlyphName("A"), 32) << "the lowest /Differences code wins";
    EXPECT_EQ(e->GetCode(0x41), 32);
    PDF::CEncoding* f = doc.Font(4)->GetEncoding();
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(f->GetGlyphName(0), "space");
}

TEST(FontEncodings, UnknownNamesClearUnicodeOnlyWhereThePartSaysSo) {
    const std::string cff = CFFOf(readertest::ReadFileBytes(kNimbusOTF));
    // A Type 1C font with a program: all /Differences codes lose their Unicode values.
    SDoc doc({"<< /Type /Font /Subtype /Type1 /BaseFont /X /Encoding 6 0 R /FontDescriptor 4 0 R >>",
              "<< /Type /FontDescriptor /Flags 32 /FontFile3 5 0 R >>", Stream("/Subtype /Type1C", cff),
              "<< /BaseEncoding /WinAnsiEncoding /Differences [65 /A /zzunknown 100 /.notdef] >>",
              "<< /Type /Font /Subtype /TrueType /BaseFont /Y /Encoding 6 0 R /FontDescriptor << /Flags 32 >> >>"});
    unsigned short u[2];
    PDF::CEncoding* e = doc.Font(3)->GetEncoding();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->GetUnicode(65, u, 2), 0);
    EXPECT_EQ(e->GetUnicode(66, u, 2), 0);
    ASSERT_EQ(e->GetUnicode(67, u, 2), 1) << "an unchanged code keeps its value";
    EXPECT_EQ(u[0], 'C');
    EXPECT_EQ(e->GetUnicode(100, u, 2), 0) << "every code /Differences names loses its value";
    // A non-symbolic TrueType font keeps the known names' values.
    PDF::CEncoding* t = doc.Font(7)->GetEncoding();
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->GetUnicode(65, u, 2), 1);
    EXPECT_EQ(u[0], 'A');
    EXPECT_EQ(t->GetUnicode(66, u, 2), 0);
    ASSERT_EQ(t->GetUnicode(100, u, 2), 1) << "a .notdef code keeps the base value";
    EXPECT_EQ(u[0], 'd');
}

TEST(FontEncodings, IntrinsicChoice) {
    SDoc doc({"<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Symbol /FontDescriptor << /Flags 4 >> >>",
              "<< /Type /Font /Subtype /TrueType /BaseFont /Helvetica /FontDescriptor 10 0 R >>",
              "<< /Type /Font /Subtype /TrueType /BaseFont /Arial /FontDescriptor << /Flags 32 >> >>",
              "<< /Type /Font /Subtype /Type1 /BaseFont /Foo >>",
              "<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>",
              "<< /Type /Font /Subtype /TrueType /BaseFont /Arial,Italic /FontDescriptor << /Flags 4 >> >>",
              "<< /Type /Font /Subtype /TrueType /BaseFont /Wingdings >>",
              "<< /Type /FontDescriptor /Flags 4 /FontFile2 11 0 R >>", Stream("", "not read")});
    PDF::CEncoding* sym = doc.Font(3)->GetEncoding();
    EXPECT_STREQ(sym->GetName(), "IntrinsicEncoding");
    EXPECT_STREQ(sym->GetGlyphName(0x61), "alpha");
    // A symbolic font's codes select the glyphs of the program it embeds.
    PDF::CEncoding* helv = doc.Font(4)->GetEncoding();
    EXPECT_STREQ(helv->GetName(), "IntrinsicEncoding");
    EXPECT_STREQ(helv->GetGlyphName(0), ".notdef");
    EXPECT_STREQ(helv->GetGlyphName(0x41), "");
    EXPECT_STREQ(doc.Font(5)->GetEncoding()->GetName(), "StandardEncoding");
    EXPECT_STREQ(doc.Font(6)->GetEncoding()->GetName(), "StandardEncoding");
    EXPECT_STREQ(doc.Font(7)->GetEncoding()->GetName(), "ZapfDingbatsEncoding");
    // Without a program, a symbolic TrueType font that is no symbol font is drawn by a text
    // font through the standard encoding, as viewers draw it.
    for (int n : {8, 9}) {
        ASSERT_TRUE(doc.Font(n)->IsSymbolic()) << n;
        PDF::CEncoding* standard = doc.Font(n)->GetEncoding();
        EXPECT_STREQ(standard->GetName(), "StandardEncoding") << n;
        EXPECT_STREQ(standard->GetGlyphName(0x41), "A") << n;
        EXPECT_STREQ(standard->GetGlyphName(0x27), "quoteright") << n;
    }
    // The program's own encoding of an embedded Type 1 font.
    const std::string pfb = readertest::ReadFileBytes(kNimbusPFB);
    SDoc t1({"<< /Type /Font /Subtype /Type1 /BaseFont /NimbusSans-Regular /FontDescriptor 4 0 R >>",
             "<< /Type /FontDescriptor /Flags 32 /FontFile 5 0 R >>", Stream("", pfb)});
    PDF::CFont* p = t1.Font();
    ASSERT_NE(p->GetFontProgram(), nullptr);
    EXPECT_STREQ(p->GetEncoding()->GetName(), "IntrinsicEncoding");
    EXPECT_STREQ(p->GetEncoding()->GetGlyphName('A'), "A");
}

TEST(FontEncodings, CreateFromObject) {
    PDF::InstallCMapEncodings();
    PDF::CObjectPtr name(new PDF::CNameObject("MacRomanEncoding"));
    std::unique_ptr<PDF::CEncoding> a(PDF::CEncoding::CreateFromObject(name, nullptr, false));
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->GetName(), "MacRomanEncoding");
    PDF::CObjectPtr cmap(new PDF::CNameObject("Identity-V"));
    std::unique_ptr<PDF::CEncoding> b(PDF::CEncoding::CreateFromObject(cmap, nullptr, true));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetWMode(), 1);
    EXPECT_EQ(PDF::CEncoding::CreateFromObject(PDF::CObjectPtr(new PDF::CIntegerObject(3)), nullptr, false), nullptr);
    EXPECT_EQ(PDF::CEncoding::CreateFromObject(nullptr, nullptr, true), nullptr);
    // By hand: a base, a few names, then Update.
    PDF::CDifferenceEncoding d("WinAnsiEncoding");
    d.SetGlyphName(0x141, "Euro");
    d.Update();
    EXPECT_STREQ(d.GetGlyphName(0x41), "Euro");
    EXPECT_STREQ(d.GetGlyphName(0x42), "B");
    EXPECT_EQ(d.GetCode(0x20AC), 0x41);
}

// A BaseEncoding that is no name (the encoding itself, by a damaged reference, or a dictionary)
// is read as viewers read it: as none, the font's built-in encoding under the differences. Read
// as an encoding, the one naming itself recursed until the stack overflowed.
TEST(FontEncodings, BaseEncodingOtherThanANameIsTheBuiltInOne) {
    for (const char* szBase : {"4 0 R", "<< /BaseEncoding /WinAnsiEncoding >>"}) {
        SCOPED_TRACE(szBase);
        SDoc doc({"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding 4 0 R >>",
                  std::string("<< /Type /Encoding /BaseEncoding ") + szBase + " /Differences [65 /B] >>"});
        PDF::CFont* p = doc.Font();
        ASSERT_NE(p, nullptr);
        ASSERT_NE(p->GetEncoding(), nullptr);
        EXPECT_STREQ(p->GetEncoding()->GetGlyphName(65), "B");
        EXPECT_STREQ(p->GetEncoding()->GetGlyphName(67), "C");
        // (WinAnsiEncoding has the Euro at 0x80; the standard encoding has none.)
        const char* szAt80 = p->GetEncoding()->GetGlyphName(0x80);
        EXPECT_TRUE(szAt80 == nullptr || std::string(szAt80) != "Euro") << szAt80;
    }
}

// An encoding, or a base encoding, named by another name than the standard, Mac Roman, Mac
// expert and WinAnsi encodings' (a damaged name, or the name of a symbol font's built-in
// encoding or of PDFDocEncoding) is one viewers do not know: they read the codes through the
// font's built-in encoding, as without the entry. Read as the standard encoding, or as the
// encoding its name says, ZapfDingbats's code 0x34 was "four" (a check mark's text, and advance),
// and Helvetica's 0x61 the Greek alpha.
TEST(FontEncodings, EncodingOfAnotherNameIsTheBuiltInOne) {
    const struct {
        const char* m_szFont;
        int m_nCode;
        const char* m_szName;
    } kCases[] = {
        {"<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats /Encoding /Foo >>", 0x34, "a20"},
        {"<< /Type /Font /Subtype /TrueType /BaseFont /ZapfDingbats /Encoding /Foo >>", 0x34, "a20"},
        {"<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats /Encoding << /BaseEncoding /Foo >> >>", 0x34, "a20"},
        {"<< /Type /Font /Subtype /TrueType /BaseFont /ZapfDingbats /Encoding << /BaseEncoding /Foo "
         "/Differences [65 /a1] >> >>",
         0x34, "a20"},
        {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /ZapfDingbatsEncoding >>", 0x34, "four"},
        {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /BaseEncoding /SymbolEncoding >> >>", 0x61,
         "a"},
        {"<< /Type /Font /Subtype /Type1 /BaseFont /Symbol /Encoding /PDFDocEncoding >>", 0x61, "alpha"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.m_szFont);
        SDoc doc({c.m_szFont});
        PDF::CFont* p = doc.Font();
        ASSERT_NE(p, nullptr);
        ASSERT_NE(p->GetEncoding(), nullptr);
        const char* szName = p->GetEncoding()->GetGlyphName(c.m_nCode);
        EXPECT_STREQ(szName != nullptr ? szName : "", c.m_szName);
    }
    // (The differences stay over the built-in encoding.)
    SDoc doc({kCases[3].m_szFont});
    EXPECT_STREQ(doc.Font()->GetEncoding()->GetGlyphName(65), "a1");
}

// Type 0 fonts and CIDFonts ----------------------------------------------------------------

struct SCIDCase {
    const char* m_szName;
    std::string m_descendant; // entries of the CIDFont dictionary
    std::vector<std::pair<int, double>> m_widths;
};

class CIDWidths : public ::testing::TestWithParam<SCIDCase> {};

TEST_P(CIDWidths, WEntries) {
    SDoc doc({"<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-H /DescendantFonts [4 0 R] >>",
              "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /X " + GetParam().m_descendant + " >>"});
    PDF::CFont* p = doc.Font();
    ASSERT_NE(p, nullptr);
    for (const auto& e : GetParam().m_widths)
        EXPECT_EQ(p->GetWidth(e.first), e.second) << "CID " << e.first;
}

INSTANTIATE_TEST_SUITE_P(
    Font, CIDWidths,
    ::testing::Values(SCIDCase{"ArrayAndRange", "/W [1 [500 600] 3 5 700] /DW 900",
                               {{1, 500}, {2, 600}, {3, 700}, {5, 700}, {6, 900}, {0, 900}}},
                      SCIDCase{"InnerRangeSplits", "/W [10 20 500 15 15 800]",
                               {{10, 500}, {14, 500}, {15, 800}, {16, 500}, {20, 500}, {21, 1000}}},
                      SCIDCase{"OverlapAtTheEnd", "/W [10 20 500 15 25 800]", {{14, 500}, {15, 800}, {25, 800}}},
                      SCIDCase{"OverlapAtTheStart", "/W [10 20 500 5 12 800]",
                               {{5, 800}, {12, 800}, {13, 500}, {20, 500}}},
                      SCIDCase{"MalformedItems", "/W [7 [/x 300]] /DW /bad", {{7, 0}, {8, 300}, {9, 1000}}}),
    [](const auto& info) { return std::string(info.param.m_szName); });

TEST(CIDFonts, VerticalMetrics) {
    SDoc doc({"<< /Type /Font /Subtype /Type0 /Encoding /Identity-V /DescendantFonts [4 0 R] >>",
              "<< /Type /Font /Subtype /CIDFontType2 /W [1 [1000]] /W2 [5 [-900 250 880] 7 8 -800 400 700] >>",
              "<< /Type /Font /Subtype /Type0 /Encoding /Identity-V /DescendantFonts [6 0 R] >>",
              "<< /Type /Font /Subtype /CIDFontType2 /W [1 [1000]] /DW2 [900 -1100] >>"});
    PDF::CFont* p = doc.Font(3);
    const PDF::SVerticalMetrics* m = p->GetVerticalMetrics(1);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->m_dW1y, -1000);
    EXPECT_EQ(m->m_dVx, 500);
    EXPECT_EQ(m->m_dVy, 880);
    EXPECT_EQ(p->GetVerticalWidth(5), -900);
    EXPECT_EQ(p->GetVerticalMetrics(5)->m_dVx, 250);
    EXPECT_EQ(p->GetVerticalWidth(8), -800);
    EXPECT_EQ(p->GetVerticalMetrics(8)->m_dVy, 700);
    PDF::CFont* q = doc.Font(5);
    EXPECT_EQ(q->GetVerticalWidth(1), -1100);
    EXPECT_EQ(q->GetVerticalMetrics(1)->m_dVy, 900);
    EXPECT_EQ(q->GetEncoding()->GetWMode(), 1);
}

TEST(CIDFonts, CIDToGIDMap) {
    const std::string ttf = readertest::ReadFileBytes(kDejaVu);
    SDoc doc({"<< /Type /Font /Subtype /CIDFontType2 /CIDToGIDMap 4 0 R >>",
              Stream("", std::string("\x00\x05\x00\x06\x00\x07\x01", 7)),
              "<< /Type /Font /Subtype /CIDFontType2 /CIDToGIDMap 6 0 R /FontDescriptor 7 0 R >>",
              Stream("", std::string("\x00\x05\xFF\xFF", 4)), "<< /Type /FontDescriptor /Flags 4 /FontFile2 8 0 R >>",
              Stream("", ttf)});
    PDF::CFont* a = doc.Font(3);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetCodeCount(), 3);
    const unsigned short* map = a->GetGlyphMap();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map[2], 7);
    PDF::CFont* b = doc.Font(5);
    ASSERT_NE(b->GetFontProgram(), nullptr);
    const unsigned short* bmap = b->GetGlyphMap();
    ASSERT_NE(bmap, nullptr);
    EXPECT_EQ(b->GetCodeCount(), 2);
    EXPECT_EQ(bmap[0], 5);
    EXPECT_EQ(bmap[1], 0) << "a glyph index beyond the program's glyphs";
}

TEST(CIDFonts, HugeCIDToGIDMapIsBounded) {
    // 400,000 bytes of map data: read for the 65,536 CIDs of the 16-bit CID space only.
    const std::string data(400000, '\x01');
    SDoc doc({"<< /Type /Font /Subtype /CIDFontType2 /CIDToGIDMap 4 0 R >>", Stream("", data)});
    PDF::CFont* p = doc.Font();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetCodeCount(), 65536);
    ASSERT_NE(p->GetGlyphMap(), nullptr);
    EXPECT_EQ(p->GetGlyphMap()[65535], 0x0101);
}

TEST(Type0Fonts, DescendantAndNames) {
    SDoc doc({"<< /Type /Font /Subtype /Type0 /BaseFont /Foo /Encoding /NoSuchCMap /DescendantFonts [4 0 R] >>",
              "<< /Type /Font /Subtype /CIDFontType0 /DW 777 >>",
              "<< /Type /Font /Subtype /Type0 /BaseFont /Bar /Encoding /Identity-H /DescendantFonts [6 0 R] >>",
              "<< /Type /Font /Subtype /Type1 /BaseFont /NotACIDFont >>"});
    PDF::CFont* p = doc.Font(3);
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->GetEncoding(), nullptr);
    EXPECT_STREQ(p->GetEncoding()->GetName(), "Identity-H") << "an unusable /Encoding falls back";
    EXPECT_STREQ(p->GetBaseFontName(), "Unknown") << "the descendant's name is taken";
    EXPECT_EQ(p->GetWidth(5), 777);
    EXPECT_EQ(p->GetFontType(), 0);
    PDF::CFont* q = doc.Font(5);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(static_cast<PDF::CType0Font*>(q)->GetDescendantFont(), nullptr);
    EXPECT_EQ(q->GetWidth(5), 0);
    EXPECT_EQ(q->GetFontDescriptor(), nullptr);
    EXPECT_STREQ(q->GetBaseFontName(), "Bar");
}

// A descendant CIDFont that also carries a Type 0 font's DescendantFonts (empty, or naming the
// Type 0 font itself) is the descendant still; one that is a Type 0 font by its Subtype is none.
TEST(Type0Fonts, DescendantWithAStrayDescendantFontsKey) {
    SDoc doc({"<< /Type /Font /Subtype /Type0 /BaseFont /A /Encoding /Identity-H /DescendantFonts [4 0 R] >>",
              "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /A /DW 555 /DescendantFonts [ ] >>",
              "<< /Type /Font /Subtype /Type0 /BaseFont /B /Encoding /Identity-H /DescendantFonts [6 0 R] >>",
              "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /B /DW 666 /DescendantFonts [5 0 R] >>",
              "<< /Type /Font /Subtype /Type0 /BaseFont /C /Encoding /Identity-H /DescendantFonts [7 0 R] >>"});
    for (const auto& [n, w] : {std::pair{3, 555}, std::pair{5, 666}}) {
        auto* p = dynamic_cast<PDF::CType0Font*>(doc.Font(n));
        ASSERT_NE(p, nullptr) << n;
        ASSERT_NE(p->GetDescendantFont(), nullptr) << n;
        EXPECT_EQ(p->GetWidth(5), w) << n;
    }
    auto* q = dynamic_cast<PDF::CType0Font*>(doc.Font(7));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->GetDescendantFont(), nullptr) << "a Type 0 font names itself";
}

// Descriptors and font files ---------------------------------------------------------------

TEST(FontFiles, CharSetIsTheStringEntry) {
    SDoc doc({"<< /Type /Font /Subtype /Type1 /BaseFont /A /FontDescriptor 4 0 R >>",
              "<< /Type /FontDescriptor /FontName /A /Flags 32 /CharSet (/A/B/space) >>",
              "<< /Type /Font /Subtype /Type1 /BaseFont /B /FontDescriptor 6 0 R >>",
              "<< /Type /FontDescriptor /FontName /B /Flags 32 /CharSet /A >>"});
    PDF::CFontDescriptor* d = doc.Font(3)->GetFontDescriptor();
    ASSERT_NE(d, nullptr);
    const PDF::CString charSet = PDF::CFontDescriptor::GetCharSet(d);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(charSet.GetData()), static_cast<size_t>(charSet.GetLength())), "/A/B/space");
    // A value that is no string counts as absent.
    PDF::CFontDescriptor* e = doc.Font(5)->GetFontDescriptor();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(PDF::CFontDescriptor::GetCharSet(e).GetLength(), 0);
}

TEST(FontFiles, ChoiceAndProgramLoading) {
    const std::string ttf = readertest::ReadFileBytes(kDejaVu);
    const std::string cff = CFFOf(readertest::ReadFileBytes(kNimbusOTF));
    SDoc doc({"<< /Type /Font /Subtype /TrueType /BaseFont /A /FontDescriptor 4 0 R >>",
              "<< /Type /FontDescriptor /Flags 32 /FontFile2 5 0 R /FontFile3 6 0 R >>", Stream("", ttf),
              Stream("/Subtype /Type1C", cff),
              "<< /Type /Font /Subtype /Type1 /BaseFont /B /FontDescriptor 8 0 R >>",
              "<< /Type /FontDescriptor /FontName /B /Flags 32 /FontFile 9 0 R >>",
              Stream("", "this is no font program")});
    PDF::CFont* p = doc.Font(3);
    PDF::CFontDescriptor* d = p->GetFontDescriptor();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(PDF::CFontDescriptor::GetFontFileKind(d), 2);
    EXPECT_EQ(PDF::CFontDescriptor::GetCharSet(d).GetLength(), 0) << "no /CharSet";
    EXPECT_EQ(PDF::CFontDescriptor::GetCharSet(nullptr).GetLength(), 0);
    PDF::CFontFile* f = d->GetFontFile(p);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetObject()->GetObjNumber(), 5) << "/FontFile2 before /FontFile3";
    PDF::CFontProgram* prog = p->GetFontProgram();
    ASSERT_NE(prog, nullptr);
    EXPECT_EQ(prog->GetOutlineFormat(), 2);
    EXPECT_EQ(p->GetFontProgram(), prog) << "parsed once";
    // Handing the program over: the next request parses again.
    std::unique_ptr<PDF::CFontProgram> taken(PDF::CFontFile::GetFontProgram(f, true));
    EXPECT_EQ(taken.get(), prog);
    PDF::CFontProgram* again = p->GetFontProgram();
    ASSERT_NE(again, nullptr);
    // A broken program: null, and not parsed again.
    PDF::CFont* b = doc.Font(7);
    EXPECT_EQ(b->GetFontProgram(), nullptr);
    EXPECT_EQ(b->GetFontProgram(), nullptr);
    EXPECT_EQ(PDF::CFontDescriptor::GetFlags(nullptr), 0);
    EXPECT_EQ(PDF::CFontDescriptor::LoadFontProgram(nullptr, nullptr), nullptr);
}

// A CFF program whose write reports a failure.
class CFailingProgram : public PDF::CFontProgramType1C {
public:
    bool Write(BSE::CBufferedOutputStream*) override { return false; }
};

TEST(FontFiles, WriteFontProgramSetsEntriesOnlyAfterACompleteWrite) {
    const std::string cff = CFFOf(readertest::ReadFileBytes(kNimbusOTF));
    SDoc doc({"<< /Type /Font /Subtype /Type1 /BaseFont /A /FontDescriptor 4 0 R >>",
              "<< /Type /FontDescriptor /Flags 32 /FontFile3 5 0 R >>", Stream("/Subtype /Foo", cff)});
    PDF::CFont* p = doc.Font();
    PDF::CFontFile* f = p->GetFontDescriptor()->GetFontFile(p);
    ASSERT_NE(f, nullptr);
    PDF::CFontProgram* prog = PDF::CFontFile::GetFontProgram(f);
    ASSERT_NE(prog, nullptr);
    PDF::CObjectPtr stream = doc.Object(5);
    // A program whose write fails: false, no entry changes.
    CFailingProgram failing;
    EXPECT_FALSE(PDF::CFontFile::WriteFontProgram(stream, &failing, false, "FlateDecode"));
    EXPECT_TRUE(PDF::IsName(stream["Subtype"], "Foo"));
    EXPECT_FALSE(PDF::CFontFile::WriteFontProgram(stream, nullptr, false, "FlateDecode"));
    // A stream object that cannot be written (not in a file).
    PDF::CObjectPtr loose(new PDF::CDictionaryObject());
    EXPECT_FALSE(PDF::CFontFile::WriteFontProgram(loose, prog, false, "FlateDecode"));
    EXPECT_TRUE(loose["Subtype"].IsNull());
    // A complete write: /Subtype by the CID flag.
    ASSERT_TRUE(f->WriteFontProgram(2, "FlateDecode"));
    EXPECT_TRUE(PDF::IsName(stream["Subtype"], "Type1C"));
    ASSERT_TRUE(f->WriteFontProgram(1, "FlateDecode"));
    EXPECT_TRUE(PDF::IsName(stream["Subtype"], "CIDFontType0C"));
}

TEST(FontNames, UpdateFontNameReplacesTags) {
    const std::string cff = CFFOf(readertest::ReadFileBytes(kNimbusOTF));
    SDoc doc({"<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+GHIJKL+Arial /FontDescriptor 4 0 R >>",
              "<< /Type /FontDescriptor /FontName /ABCDEF+GHIJKL+Arial /Flags 32 /FontFile3 5 0 R >>",
              Stream("/Subtype /Type1C", cff),
              "<< /Type /Font /Subtype /Type0 /BaseFont /Name-Identity-H /Encoding /Identity-H /DescendantFonts [7 0 R] >>",
              "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Name /FontDescriptor 8 0 R >>",
              "<< /Type /FontDescriptor /FontName /Name /Flags 4 /FontFile3 5 0 R >>"});
    PDF::CFont* p = doc.Font(3);
    PDF::CFontProgram* prog = p->GetFontProgram();
    ASSERT_NE(prog, nullptr);
    unsigned char* usage = prog->GetBuffer();
    ASSERT_NE(usage, nullptr);
    usage[0] = 1;
    const unsigned short* tag = prog->ComputeSubsetTag();
    ASSERT_NE(tag, nullptr);
    std::string t;
    for (int i = 0; i < 6; ++i)
        t += static_cast<char>(tag[i]);
    p->UpdateFontName();
    EXPECT_TRUE(PDF::IsName(doc.Object(3)["BaseFont"], (t + "+Arial").c_str()));
    EXPECT_TRUE(PDF::IsName(doc.Object(4)["FontName"], (t + "+Arial").c_str()));
    EXPECT_EQ(Name(p), std::u16string(t.begin(), t.end()) + u"+Arial");
    // A Type 0 font over a CIDFontType0: the CMap name stays behind the name of the font only.
    PDF::CFont* q = doc.Font(6);
    PDF::CFontProgram* qprog = q->GetFontProgram();
    ASSERT_NE(qprog, nullptr);
    qprog->GetBuffer()[0] = 1;
    const unsigned short* qtag = qprog->ComputeSubsetTag();
    std::string qt;
    for (int i = 0; i < 6; ++i)
        qt += static_cast<char>(qtag[i]);
    q->UpdateFontName();
    EXPECT_TRUE(PDF::IsName(doc.Object(6)["BaseFont"], (qt + "+Name-Identity-H").c_str()));
    EXPECT_TRUE(PDF::IsName(doc.Object(7)["BaseFont"], (qt + "+Name").c_str()));
    EXPECT_TRUE(PDF::IsName(doc.Object(8)["FontName"], (qt + "+Name").c_str()));
}

TEST(FontNames, EscapedName) {
    SDoc doc({"<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+My#20Font\xC3\xA9 >>"});
    char sz[64];
    doc.Font()->GetEscapedName(sz, sizeof sz);
    EXPECT_STREQ(sz, "My#20Font#C3#A9");
    char small[5];
    doc.Font()->GetEscapedName(small, sizeof small);
    EXPECT_STREQ(small, "MyFo") << "an escape that does not fit is dropped, later bytes that fit are kept";
}

TEST(FontFiles, MergeFontProgramSharesTheFontFile) {
    const std::string cff = CFFOf(readertest::ReadFileBytes(kNimbusOTF));
    SDoc doc({"<< /Type /Font /Subtype /Type1 /BaseFont /A /FontDescriptor 4 0 R >>",
              "<< /Type /FontDescriptor /Flags 32 /FontFile3 5 0 R >>", Stream("/Subtype /Type1C", cff),
              "<< /Type /Font /Subtype /Type1 /BaseFont /A /FontDescriptor 7 0 R >>",
              "<< /Type /FontDescriptor /Flags 32 /FontFile3 8 0 R >>", Stream("/Subtype /Type1C", cff)});
    PDF::CFont* a = doc.Font(3);
    PDF::CFont* b = doc.Font(6);
    ASSERT_NE(a->GetFontProgram(), nullptr);
    ASSERT_NE(b->GetFontProgram(), nullptr);
    EXPECT_FALSE(a->MergeFontProgram(a, 0));
    ASSERT_TRUE(a->MergeFontProgram(b, 0));
    EXPECT_EQ(b->GetFontDescriptor()->GetFontFile(b), a->GetFontDescriptor()->GetFontFile(a));
    EXPECT_EQ(b->GetFontProgram(), a->GetFontProgram());
}

TEST(CIDFonts, OverlappingWidthRangesAreBounded) {
    // 30,000 single widths, then 30,000 ranges that each overlap only the last of them: resolving
    // every one by a walk over all entries would take about 10^9 steps.
    std::string w = "/W [0 [";
    for (int i = 0; i < 30000; ++i)
        w += std::to_string(100 + i % 7) + " ";
    w += "]";
    for (int i = 0; i < 30000; ++i)
        w += " 29999 29999 " + std::to_string(5 + i % 2);
    w += "]";
    SDoc doc({"<< /Type /Font /Subtype /CIDFontType2 " + w + " >>"});
    PDF::CFont* p = doc.Font();
    ASSERT_NE(p, nullptr);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(p->GetWidth(1), 101);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 10.0);
    EXPECT_EQ(p->GetWidth(40000), 1000);
}

} // namespace

// A font's mapping read from /ToUnicode goes at a release point and is read again when asked
// for; a mapping that a caller may have changed, and one of a changed dictionary, stay.
TEST(FontCaches, ReadToUnicodeIsReleasedUnlessChangeable) {
    const std::string cmap =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap 1 begincodespacerange <00> <FF> "
        "endcodespacerange 1 beginbfchar <41> <0042> endbfchar endcmap CMapName currentdict /CMap "
        "defineresource pop end end";
    const std::string cidCmap =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap 1 begincodespacerange <0000> <FFFF> "
        "endcodespacerange 1 beginbfchar <0041> <0042> endbfchar endcmap CMapName currentdict /CMap "
        "defineresource pop end end";
    struct SCase {
        const char* szName;
        std::string font;
        std::string map;
    } cases[] = {
        {"simple", "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 4 0 R >>", cmap},
        {"composite",
         "<< /Type /Font /Subtype /Type0 /BaseFont /F /Encoding /Identity-H /DescendantFonts [5 0 R] /ToUnicode 4 0 R >>",
         cidCmap},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.szName);
        for (int nWay : {0, 1, 2}) { // released, made changeable, dictionary changed
            SDoc doc({c.font, Stream("", c.map),
                      "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /F /CIDSystemInfo << /Registry (Adobe) "
                      "/Ordering (Identity) /Supplement 0 >> >>"});
            PDF::CFont* pFont = doc.Font();
            ASSERT_NE(pFont, nullptr);
            auto text = [pFont]() {
                unsigned short u[4] = {0, 0, 0, 0};
                const PDF::IToUnicode* pMap = pFont->GetToUnicode();
                return pMap != nullptr && pMap->GetUnicode(0x41, u, 4) == 1 ? u[0] : 0;
            };
            ASSERT_EQ(text(), 0x42);
            if (nWay == 1) {
                PDF::CToUnicode* pOwn = pFont->GetOrCreateToUnicode();
                ASSERT_NE(pOwn, nullptr);
                const unsigned short c = 0x43;
                pOwn->SetMapping(0x41, &c, 1);
            }
            if (nWay == 2)
                doc.Object(3)->SetDirty(true);
            PDF::UnloadFontObjects(pFont);
            auto* pStream = dynamic_cast<PDF::CIndirectObject*>(doc.Object(4).Get());
            ASSERT_NE(pStream, nullptr);
            EXPECT_FALSE(pStream->IsLoaded());
            // Released: the stream is read again; else the mapping kept answers without it.
            EXPECT_EQ(text(), nWay == 1 ? 0x43 : 0x42);
            EXPECT_EQ(pStream->IsLoaded(), nWay == 0);
        }
    }
}
