// The custom-check profile: string lists with wildcards, page sizes and tolerances, loading with
// its failure texts (also from hostile profiles), and the custom findings in a run.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../pdf/objects/reader_test_util.h"
#include "../pdf/objects/tool_test_util.h"
#include "corpus_util.h"
#include "interactive_util.h"
#include "streams/memorystream.h"

namespace {

using checkutil::SResult;
using interactivetest::CountOf;
using interactivetest::SInteractiveDoc;

// Tests the profile from its parts up to whole runs: string lists and page sizes by themselves,
// then loading from ini text held in memory, then the findings that a loaded profile adds to a
// validation. The tables of cases go through ExpectProfileFindings, which runs one document once
// per profile with CheckWithProfile and compares the number of findings and a part of their text.
// Later tests also go through the check tool, images on a page and a wrapper document. The custom
// findings have codes that start with 0x8351, which sets them apart from the other findings of a
// run.
BSE::CObjectPtr<BSE::CMemoryStream> Text(const std::string& s) {
    return BSE::CObjectPtr<BSE::CMemoryStream>(new BSE::CMemoryStream(s.data(), s.size()));
}

// Loads a profile; the failure text (empty on success).
std::u16string Load(const std::string& ini, BSE::CObjectPtr<PDF::CValProfile>& pProfile) {
    // Each load starts from a new profile, so no setting of an earlier text is left over; the
    // caller reads the fields through this pointer.
    pProfile = new PDF::CValProfile();
    std::u16string failure;
    BSE::CObjectPtr<BSE::CMemoryStream> p = Text(ini);
    // A failure without a text is given one, because the tests take an empty result as success and
    // would otherwise miss it.
    if (!pProfile->Load(p.Get(), failure) && failure.empty())
        failure = u"(failed without a text)";
    return failure;
}

// Widens byte by byte, which is right for ASCII text only as far as UTF-8 goes. The step through
// unsigned char keeps a byte such as 0xE9 at 0x00E9; a signed char would become 0xFFE9. The
// pointer must not be null.
std::u16string U16(const char* sz) {
    std::u16string s;
    while (*sz != 0)
        s.push_back(static_cast<char16_t>(static_cast<unsigned char>(*sz++)));
    return s;
}

TEST(Profile, StringListsWithWildcards) {
    PDF::CStrList list;
    // A lone star, an empty string and a null pointer are refused, so none of them can become an
    // entry that matches everything.
    EXPECT_FALSE(list.Add(u"*"));
    EXPECT_FALSE(list.Add(u""));
    EXPECT_FALSE(list.Add(static_cast<const unsigned short*>(nullptr)));
    EXPECT_TRUE(list.Add(u"Scan*"));
    EXPECT_TRUE(list.Add(u"*Writer"));
    EXPECT_TRUE(list.Add(u"Exact"));
    EXPECT_TRUE(list.Add(u"Mid*dle")); // kept, the "*" taken as a character
    // A star at the end or start may also stand for nothing: "Scan*" matches "Scan" and "*Writer"
    // matches "Writer". The rest must fit exactly and in case, so "Office Writer 7" and "exact"
    // fail, and "Mid*dle" matches only itself.
    const struct {
        const char16_t* m_szText;
        bool m_bMatch;
    } cases[] = {
        {u"Scanner Suite 4", true}, {u"Scan", true},          {u"Sca", false},       {u"Office Writer", true}, {u"Office Writer 7", false},
        {u"Writer", true},          {u"Writers", false},       {u"Exact", true},       {u"exact", false},
        {u"Mid*dle", true},         {u"Middle", false},        {u"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(list.Match(c.m_szText), c.m_bMatch)
            << std::string(c.m_szText, c.m_szText + std::char_traits<char16_t>::length(c.m_szText));
    EXPECT_FALSE(list.Match(static_cast<const unsigned short*>(nullptr)));
}

TEST(Profile, PageSizesAndTolerances) {
    // Sizes are kept in points with the shorter side first, whatever the order in the text: 210 mm
    // is 210 / 25.4 * 72 = 595.28 and 297 mm is 841.89, for "297 x 210 mm" too. The A series ends
    // at A10, a size in numbers needs a known unit, and both sides must be positive and fit a
    // double, which 1e400 does not.
    const struct {
        const char* m_szText;
        bool m_bOk;
        double m_dShort, m_dLong;
    } cases[] = {
        {"A4", true, 595.2756, 841.8898},   {"210 x 297 mm", true, 595.2756, 841.8898},
        {"297 x 210 mm", true, 595.2756, 841.8898}, {"21 x 29.7 cm", true, 595.2756, 841.8898},
        {"8.5 x 11 in", true, 612, 792},     {"612 x 792 pt", true, 612, 792},
        {"L", true, 612, 792},              {"D", true, 281, 595},
        {"A0", true, 2383.937, 3370.394},   {"A10", true, 73.7, 104.88},
        {"A11", false, 0, 0},               {"A-1", false, 0, 0},
        {"297 x 210 km", false, 0, 0},      {"0 x 210 mm", false, 0, 0},
        {"-5 x 210 mm", false, 0, 0},       {"210 x 297", false, 0, 0},
        {"huge", false, 0, 0},              {"1e400 x 5 pt", false, 0, 0},
    };
    for (const auto& c : cases) {
        PDF::SPageSize size;
        const std::u16string text = U16(c.m_szText);
        const bool bOk = PDF::CValProfile::ParsePageSize(reinterpret_cast<const unsigned short*>(text.c_str()), size);
        EXPECT_EQ(bOk, c.m_bOk) << c.m_szText;
        // The sizes are compared only when parsing succeeded as expected; a wrong result was
        // already reported above.
        if (bOk && c.m_bOk) {
            EXPECT_NEAR(size.m_dShort, c.m_dShort, 0.1) << c.m_szText;
            EXPECT_NEAR(size.m_dLong, c.m_dLong, 0.1) << c.m_szText;
        }
    }
    // A tolerance of 3.0 is taken as points and 0.02 as a share of the size. A width of 600 is 4.7
    // points too large, which is over 3 but within 0.02 * 595.28 = 11.9; a width of 620 is 24.7
    // too large and fails both ways. The result is 1 for too large, -1 for too small and 0 for a
    // match.
    const PDF::SPageSize a4{595.2756, 841.8898};
    EXPECT_EQ(PDF::ComparePageSize({595, 842}, a4, 3.0), 0);
    EXPECT_EQ(PDF::ComparePageSize({600, 842}, a4, 3.0), 1);
    EXPECT_EQ(PDF::ComparePageSize({590, 842}, a4, 3.0), -1);
    EXPECT_EQ(PDF::ComparePageSize({600, 842}, a4, 0.02), 0); // relative
    EXPECT_EQ(PDF::ComparePageSize({620, 842}, a4, 0.02), 1);
    EXPECT_EQ(PDF::ComparePageSize({620, 700}, a4, 5.0), 1); // larger is tested first
}

TEST(Profile, LoadingSettingsAndFailures) {
    BSE::CObjectPtr<PDF::CValProfile> p;
    // A percent sign divides by 100, so 2% becomes 0.02, while 0.5 and 5 are stored as written.
    EXPECT_EQ(Load("[Pages]\nSizeTolerance=2%\n", p), u"");
    EXPECT_NEAR(p->m_dSizeTolerance, 0.02, 1e-9);
    EXPECT_EQ(Load("[Pages]\nSizeTolerance=0.5\n", p), u"");
    EXPECT_NEAR(p->m_dSizeTolerance, 0.5, 1e-9);
    EXPECT_EQ(Load("[Pages]\nSizeTolerance=5\n", p), u"");
    EXPECT_NEAR(p->m_dSizeTolerance, 5, 1e-9);
    // Switches know only lower-case words: TRUE leaves the field at 0, which means unset, and
    // false gives 2. Versions are stored in three parts with a missing one as 0, so 1.7.3 adds up
    // to 100 + 70 + 3 = 173 and 1.4 to 140.
    EXPECT_EQ(Load("[File]\nEncryption=TRUE\nLinearization=false\nMaxPdfVersion=1.7.3\nMinPdfVersion=1.4\nFileSize1=2\n", p), u"");
    EXPECT_EQ(p->m_nEncryption, 0);
    EXPECT_EQ(p->m_nLinearization, 2);
    EXPECT_EQ(p->m_maxVersion[0] * 100 + p->m_maxVersion[1] * 10 + p->m_maxVersion[2], 173);
    EXPECT_EQ(p->m_minVersion[0] * 100 + p->m_minVersion[1] * 10 + p->m_minVersion[2], 140);
    EXPECT_EQ(p->m_nFileSize1, 2);
    // The lone star is dropped without failing the load, and the third key lies beyond the
    // announced two, so one entry remains.
    EXPECT_EQ(Load("[Document]\nNonCreators=2\nNonCreator1=Scan*\nNonCreator2=*\nnoncreator3=x\n", p), u"");
    EXPECT_EQ(p->m_NonCreators.GetCount(), 1);
    EXPECT_TRUE(p->m_NonCreators.Match(u"Scanner Suite 4"));
    // Lists stop at the first missing key; a huge count is bounded.
    EXPECT_EQ(Load("[Fonts]\nFonts=999999999\nFont1=Arial\nFont3=Times\n", p), u"");
    // Font2 is missing, so Font3 is not reached and the list has one entry.
    EXPECT_EQ(p->m_Fonts.GetCount(), 1);
    // Embedding exceptions only with Embedding set.
    EXPECT_EQ(Load("[Fonts]\nEmbeddingExcFonts=1\nEmbeddingExcFont1=DejaVu*\n", p), u"");
    EXPECT_EQ(p->m_EmbeddingExcFonts.GetCount(), 0);
    // The value false is enough for Embedding to count as set, and the exception is then kept.
    EXPECT_EQ(Load("[Fonts]\nEmbedding=false\nEmbeddingExcFonts=1\nEmbeddingExcFont1=DejaVu*\n", p), u"");
    EXPECT_EQ(p->m_EmbeddingExcFonts.GetCount(), 1);
    // Page sizes.
    EXPECT_EQ(Load("[Pages]\nPageSizes=2\nPageSize1=A4\nPageSize2=210 x 297 mm\n", p), u"");
    ASSERT_EQ(p->m_PageSizes.size(), 2u);
    EXPECT_NEAR(p->m_PageSizes[0].m_dShort, p->m_PageSizes[1].m_dShort, 1e-9);
    // Page sizes are stricter than the other lists: a missing key or an unknown size fails the
    // whole load. A count must be a number that is not negative and not too large, so 99999999999
    // is refused. The texts are compared exactly, including the two spaces before "of PageSize1".
    const struct {
        const char* m_szIni;
        const char16_t* m_szFailure;
    } failures[] = {
        {"[Pages]\nPageSizes=2\nPageSize1=A4\n", u"Key \"PageSize2\" missing."},
        {"[Pages]\nPageSizes=1\nPageSize1=A11\n", u"Page size \"A11\"  of PageSize1 not supported."},
        {"[Pages]\nPageSizes=1\nPageSize1=297 x 210 km\n", u"Page size \"297 x 210 km\"  of PageSize1 not supported."},
        {"[Pages]\nPageSizes=-1\n", u"Invalid value of PageSizes."},
        {"[Pages]\nPageSizes=many\n", u"Invalid value of PageSizes."},
        {"[Pages]\nPageSizes=99999999999\n", u"Invalid value of PageSizes."},
        {"[Pages]\nMaxPageSize=B5\n", u"Page size \"B5\" of MaxPageSize not supported."},
        {"not an ini file\n", u"Unable to read ini file."},
    };
    for (const auto& f : failures)
        EXPECT_EQ(Load(f.m_szIni, p), std::u16string(f.m_szFailure)) << f.m_szIni;
    std::u16string failure;
    BSE::CObjectPtr<PDF::CValProfile> q(new PDF::CValProfile());
    // Called directly, since the Load helper above always passes a stream; the null case has a
    // failure text of its own.
    EXPECT_FALSE(q->Load(nullptr, failure));
    EXPECT_EQ(failure, u"Unable to read source stream.");
}

// Runs a document with a profile.
SResult CheckWithProfile(const std::string& bytes, const std::string& ini, PDF::TPDFCompliance nLevel = PDF::kCompliancePDFA2b) {
    // The counter gives each call of this process its own file name.
    static int n = 0;
    const std::string path = pdftest::WriteFile(bytes, "profile-" + std::to_string(++n));
    PDF::InstallContentServices();
    // Stands outside the block below because the stream and the document are given its address and
    // must not outlive it.
    checkutil::CQuietHandler handler;
    SResult r;
    {
        // The stream, document and validator live only in this block, so they are gone before the
        // file is removed.
        BSE::CObjectPtr<BSE::CFileStream> pInput(new BSE::CFileStream(path.c_str(), BSE::CFileStream::eRead, &handler));
        PDF::CDocument document(&handler);
        PDF::CValidator v(&document);
        BSE::CObjectPtr<BSE::CMemoryStream> pProfile = Text(ini);
        // The profile is set before Open. A text that does not load fails the test here, so a case
        // that expects no finding cannot pass for lack of a profile.
        EXPECT_TRUE(v.SetCustomChecks(pProfile.Get())) << ini;
        v.SetRecordFindings(true);
        r.m_bOpened = v.Open(pInput.Get(), PDF::CTextString(), nLevel);
        if (r.m_bOpened) {
            r.m_bValidated = v.Validate();
            r.m_bConforming = v.m_bConforming;
            const PDF::CErrorRecorder& rec = v.GetRecorder();
            for (int i = 0; i < rec.GetRecordCount(); ++i) {
                const PDF::CErrorRecord* p = rec.GetRecord(i);
                // The findings are copied out as UTF-8 while the validator and its recorder still
                // exist; the result is used after both are gone.
                r.m_findings.push_back({p->m_nCode, p->m_nCount, p->m_nPage, p->m_nObject,
                                        checkutil::Utf8(p->m_szContextDesc), checkutil::Utf8(p->m_szMessage)});
            }
        }
        document.Close();
    }
    std::remove(path.c_str());
    // m_dSeconds is not filled here, so this result cannot be used for a time limit.
    return r;
}

// A profile and what it must report on a document: the number of findings with the code and
// a part of the first one's text.
struct SProfileCase {
    const char* m_szName;
    std::string m_ini;
    uint32_t m_nCode;
    int m_nCount;
    // Null when the text does not matter; it is looked at only when findings are expected.
    const char* m_szText;
};

// Taking the table by reference lets the compiler find its length N, so a case can be added
// without changing a number.
template <size_t N> void ExpectProfileFindings(const std::string& doc, const SProfileCase (&cases)[N]) {
    for (const SProfileCase& c : cases) {
        const SResult r = CheckWithProfile(doc, c.m_ini);
        // A fatal failure in a helper returns from the helper only: the remaining cases of this
        // table are skipped, but the calling test goes on.
        ASSERT_TRUE(r.m_bValidated) << c.m_szName;
        EXPECT_EQ(CountOf(r, c.m_nCode), c.m_nCount) << c.m_szName << "\n" << r.Codes();
        if (c.m_szText != nullptr && c.m_nCount > 0) {
            const checkutil::SFinding* f = r.Find(c.m_nCode);
            ASSERT_NE(f, nullptr);
            EXPECT_NE(f->m_text.find(c.m_szText), std::string::npos) << c.m_szName << ": " << f->m_text;
        }
    }
}

TEST(Profile, CustomFindingsInARun) {
    SInteractiveDoc base;
    base.m_page = " /Annots [6 0 R]";
    base.m_catalog = " /OpenAction << /S /URI /URI (http://x) >>";
    base.m_extra = {"<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /F 4 >>"};
    const std::string doc = base.Build(); // a PDF 1.7 page of 200 x 200 points
    // The cases share one document and come mostly in pairs, one that breaks a rule and one that
    // keeps it. The page side of 200 points is 200 / 72 * 25.4 = 70.6 mm, which is reported as 71.
    // Version 1.7 is over a maximum of 1.6 but not over 1.7.3. The Link annotation and the URI
    // action are in the document to give the last rules something to find.
    const SProfileCase cases[] = {
        {"maximum version 1.6", "[File]\nMaxPdfVersion=1.6\n", 0x83510002, 1, "is 1.7.0 but must be 1.6 or older"},
        {"maximum version 1.7.3", "[File]\nMaxPdfVersion=1.7.3\n", 0x83510002, 0, nullptr},
        {"minimum version 2.0", "[File]\nMinPdfVersion=2.0\n", 0x83510003, 1, "must be 2.0.0 or newer"},
        {"file size", "[File]\nFileSize1=0\nFileSize2=-1\n", 0x83510001, 1, nullptr},
        {"encryption required", "[File]\nEncryption=true\n", 0x83510004, 1, "must be password protected"},
        {"encryption TRUE is unset", "[File]\nEncryption=TRUE\n", 0x83510004, 0, nullptr},
        {"linearization required", "[File]\nLinearization=true\n", 0x83510006, 1, "must be linearized"},
        {"page size not approved", "[Pages]\nPageSizes=1\nPageSize1=A4\n", 0x83510180, 1, "71x71mm"},
        {"page size approved", "[Pages]\nPageSizes=1\nPageSize1=200 x 200 pt\n", 0x83510180, 0, nullptr},
        {"page size limit", "[Pages]\nMaxPageSize=A10\n", 0x83510182, 1, "exceeds the page size limit"},
        {"page must not be blank", "[Pages]\nEmptyPage=false\n", 0x83510181, 1, "must not be blank"},
        {"resources required", "[Pages]\nRequirePageResources=true\n", 0x83510183, 0, nullptr},
        {"resources prohibited", "[Pages]\nRequirePageResources=false\n", 0x83510183, 1, "must not have a resource"},
        {"annotation types", "[Interactive Features]\nAnnotations=1\nAnnotation1=Widget\n", 0x83510600, 1, "Link annotations"},
        {"annotation types allowed", "[Interactive Features]\nAnnotations=1\nAnnotation1=Li*\n", 0x83510600, 0, nullptr},
        {"action types", "[Interactive Features]\nNonActions=1\nNonAction1=URI\n", 0x83510601, 1, "URI actions"},
        {"layers required", "[Graphics]\nLayers=true\n", 0x83510220, 1, "must contain layers"},
        {"embedded files prohibited, none", "[Document]\nProhibitEmbeddedFiles=true\n", 0x83510103, 0, nullptr},
        {"unrendered XFA required", "[Document]\nXfaNeedsRendering=true\n", 0x83510104, 0, nullptr},
    };
    ExpectProfileFindings(doc, cases);
    // Without a profile none of these checks runs.
    const SResult plain = checkutil::Check(doc, PDF::kCompliancePDFA2b);
    // The mask keeps the upper 16 bits, so 0x83510180 becomes 0x83510000 and any custom code would
    // be caught.
    for (const checkutil::SFinding& f : plain.m_findings)
        EXPECT_NE(f.m_nCode & 0xFFFF0000u, 0x83510000u) << f.m_text;
}

TEST(Profile, FontRules) {
    SInteractiveDoc d;
    d.m_resources = "<< /Font << /F1 6 0 R >> >>";
    d.m_content = "BT /F1 12 Tf (a) Tj ET";
    // The font has no descriptor and so no embedded font program, and the page content shows text
    // with it, which makes it a used font. The tag ABCDEF+ is there to show that names are
    // compared without it: "DejaVu*" would not match the full name.
    d.m_extra = {"<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+DejaVuSans >>"};
    const std::string doc = d.Build();
    const SProfileCase cases[] = {
        {"approved list without it", "[Fonts]\nFonts=1\nFont1=Arial\n", 0x83510300, 1, "DejaVuSans is not on the approved list"},
        {"approved list with it (tag dropped)", "[Fonts]\nFonts=1\nFont1=DejaVu*\n", 0x83510300, 0, nullptr},
        {"prohibited list", "[Fonts]\nNonFonts=1\nNonFont1=*Sans\n", 0x83510300, 1, nullptr},
        {"non-standard fonts embedded", "[Fonts]\nNonStdEmbedded=true\n", 0x83510302, 1, "must be embedded"},
        {"used fonts embedded", "[Fonts]\nEmbedding=true\n", 0x83510302, 1, "must be embedded"},
        {"used fonts embedded, an exception", "[Fonts]\nEmbedding=true\nEmbeddingExcFonts=1\nEmbeddingExcFont1=DejaVu*\n",
         0x83510302, 0, nullptr},
    };
    ExpectProfileFindings(doc, cases);
}

TEST(Profile, AProfileThatDoesNotLoadIsReportedAndDropped) {
    checkutil::CQuietHandler handler;
    PDF::CDocument document(&handler);
    PDF::CValidator v(&document);
    BSE::CObjectPtr<BSE::CMemoryStream> pGood = Text("[Pages]\nEmptyPage=true\n");
    EXPECT_TRUE(v.SetCustomChecks(pGood.Get()));
    EXPECT_NE(v.GetProfile(), nullptr);
    BSE::CObjectPtr<BSE::CMemoryStream> pBad = Text("[Pages]\nPageSizes=x\n");
    // The failed load must also clear the good profile set before, or the run would go on with
    // rules the caller meant to replace.
    EXPECT_FALSE(v.SetCustomChecks(pBad.Get()));
    EXPECT_EQ(v.GetProfile(), nullptr);
    // A null stream is accepted here as a request for no custom checks, unlike in
    // CValProfile::Load, where it is a failure.
    EXPECT_TRUE(v.SetCustomChecks(nullptr));
    EXPECT_EQ(v.GetProfile(), nullptr);
}

} // namespace

namespace {

TEST(Profile, CheckToolReadsProfiles) {
    interactivetest::SInteractiveDoc d;
    const std::string path = pdftest::WriteFile(d.Build(), "profile-tool");
    const std::string ini = pdftest::WriteFile("[Pages]\nEmptyPage=false\n", "profile-tool-ini");
    const tooltest::SProcess run = checktest::RunCheck({path, "--level", "pdfa-2b", "--profile", ini});
    EXPECT_NE(run.m_out.find("0x83510181 0x80000000"), std::string::npos) << run.m_out;
    EXPECT_EQ(run.m_nExit, 1) << run.m_out;
    // A profile that cannot be read is reported; the run goes on without custom checks.
    const tooltest::SProcess missing = checktest::RunCheck({path, "--level", "pdfa-2b", "--profile", ini + ".none"});
    EXPECT_NE(missing.m_out.find("0x8041080C"), std::string::npos) << missing.m_out;
    EXPECT_EQ(missing.m_out.find("0x83510181"), std::string::npos) << missing.m_out;
    std::remove(path.c_str());
    std::remove(ini.c_str());
}

} // namespace

namespace {

// A page of 200 x 200 points that draws a gray image of 100 x 100 samples over the rectangle.
std::string ImagePage(const std::string& cm) {
    checkutil::SDoc d;
    d.m_pageResources = "<< /XObject << /Im1 6 0 R >> >>";
    // An image fills the unit square, so the first and fourth numbers of the matrix are its width
    // and height on the page in points.
    d.m_content = "q " + cm + " cm /Im1 Do Q";
    // One gray sample of 8 bits is one byte, so 100 x 100 samples need the 10000 bytes given
    // below.
    d.m_extra.push_back(checkutil::Stream("/Type /XObject /Subtype /Image /Width 100 /Height 100 /ColorSpace /DeviceGray "
                                          "/BitsPerComponent 8",
                                          std::string(10000, '\x80')));
    return d.Build();
}

// Images drawn over most of a page are scanned images: the scan limits of a profile apply to
// them (and not to a small image), beside the limits for every image.
TEST(Profile, ScannedImagesOfPageContent) {
    // 100 samples over 180 points, which is 2.5 inches, give 40 DPI; the image covers 180 of 200
    // points on each side.
    const std::string scanned = ImagePage("180 0 0 180 10 10");   // 40 dpi, 90 % of the page
    // Tall enough at 190 of 200 points but only 80 wide, so height alone does not make a scan. Its
    // resolution is 90 DPI across and about 38 down, both over the image limit of 30 used below.
    const std::string tall = ImagePage("80 0 0 190 5 5");        // 40 % of the width: not scanned
    const SProfileCase onScan[] = {
        {"scan maximum", "[Graphics]\nScanMaxDPI=30\n", 0x83510200, 1, "is 40 DPI but must 30 DPI or less"},
        {"scan maximum kept", "[Graphics]\nScanMaxDPI=50\n", 0x83510200, 0, nullptr},
        {"scan minimum", "[Graphics]\nScanMinDPI=300\n", 0x83510201, 1, "must 300 DPI or more"},
        {"image maximum", "[Graphics]\nImageMaxDPI=30\n", 0x83510204, 1, nullptr},
    };
    ExpectProfileFindings(scanned, onScan);
    // The same limit of 30 is silent as a scan limit and reported as an image limit, which shows
    // that the image was seen but not taken for a scan.
    const SProfileCase onSmall[] = {
        {"scan maximum, no scan", "[Graphics]\nScanMaxDPI=30\n", 0x83510200, 0, nullptr},
        {"image maximum, no scan", "[Graphics]\nImageMaxDPI=30\n", 0x83510204, 1, nullptr},
    };
    ExpectProfileFindings(tall, onSmall);
}

} // namespace

namespace {

// An unencrypted wrapper document: its payload (a plain one-page file) is what is validated,
// and it came as an embedded file.
std::string WrapperDocument() {
    checkutil::SDoc payload;
    const std::string inner = payload.Build();
    // The wrapper's catalog: a hidden collection whose first associated file is the payload
    // (the wrapper lists no embedded files of its own).
    const std::string catalog = "<< /Type /Catalog /Pages 2 0 R /Collection << /View /H >> /AF [6 0 R] >>";
    // Entry k becomes object k + 1. The two empty dictionaries hold the places of objects 4 and 5,
    // so that the file specification is object 6 and the embedded file object 7, as the references
    // say.
    std::vector<std::string> bodies = {catalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>", "<< >>", "<< >>",
                                       "<< /Type /Filespec /F (payload.pdf) /UF (payload.pdf) /AFRelationship "
                                       "/EncryptedPayload /EF << /F 7 0 R >> >>",
                                       checkutil::Stream("/Type /EmbeddedFile", inner)};
    return readertest::MakePdf(bodies);
}

TEST(Profile, WrapperPayloadIsAnEmbeddedFile) {
    const std::string wrapper = WrapperDocument();
    // This is built the same way as the payload inside the wrapper, so a difference between the
    // two results comes from the wrapping alone.
    const std::string plain = checkutil::SDoc().Build();
    // PDF/A-1 has no embedded files: the payload was one.
    EXPECT_TRUE(checkutil::Check(wrapper, PDF::kCompliancePDFA1b).Has(0x03418613));
    EXPECT_FALSE(checkutil::Check(plain, PDF::kCompliancePDFA1b).Has(0x03418613));
    const std::string ini = "[Document]\nProhibitEmbeddedFiles=true\n";
    const SResult r = CheckWithProfile(wrapper, ini);
    ASSERT_TRUE(r.m_bValidated);
    // The custom rule against embedded files also counts the payload, once, although the file that
    // is validated holds none itself.
    EXPECT_EQ(CountOf(r, 0x83510103), 1) << r.Codes();
    EXPECT_EQ(CountOf(CheckWithProfile(plain, ini), 0x83510103), 0);
}

} // namespace
