// The content-stream parser: operators and their aborts, the save stack and marked content,
// text advance, ExtGState entries, colours, inline images, XObjects and the dependency mask.
#include <gtest/gtest.h>

#include "docmodel_test_util.h"
#include "base/limits.h"

namespace {

using dmtest::SParsed;
using dmtest::Stream;

const char* const kFont = "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 "
                          "/LastChar 33 /Widths [250 500] >> >>";

TEST(Parser, EmptyContentCallsNothing) {
    SParsed p("");
    EXPECT_TRUE(p.m_bResult);
    EXPECT_TRUE(p.Log().empty()) << p.All();
}

TEST(Parser, UnbalancedSavesAreClosedAtTheEnd) {
    SParsed p("q q Q");
    EXPECT_TRUE(p.m_bResult);
    EXPECT_EQ(p.All(), "q; q; Q; Q; End; ");
    EXPECT_EQ(p.Count(0x80410321), 0);
}

// Saves refused at the stack bound are counted: as many Q do nothing, and no Q pops the
// state the content started from.
TEST(Parser, RefusedSavesPairWithTheirRestores) {
    for (int n : {99, 100, 1000}) {
        std::string content;
        for (int i = 0; i < n; ++i)
            content += "q ";
        for (int i = 0; i < n; ++i)
            content += "Q ";
        content += "Q 0 0 m 1 1 l S";
        SParsed p(content);
        EXPECT_TRUE(p.m_bResult) << n;
        EXPECT_EQ(p.CountOps("q"), 99) << n;
        EXPECT_EQ(p.CountOps("Q"), 99) << n;
        EXPECT_EQ(p.Count(0x80410511), n - 99) << n;
        EXPECT_EQ(p.Count(0x80410321), 1) << n; // only the extra Q
    }
}

TEST(Parser, MissingEndTextIsReportedAndClosed) {
    SParsed p(std::string("BT /F1 12 Tf (a) Tj"), kFont);
    EXPECT_EQ(p.Count(0x80410513), 1);
    EXPECT_EQ(p.Log().at(p.Log().size() - 2), "ET");
}

TEST(Parser, PathWithoutStart) {
    SParsed p("h 10 20 l S");
    EXPECT_EQ(p.Count(0x80410514), 1);
    ASSERT_EQ(p.m_pRecorder->m_lastPath.GetCount(), 2);
    BSE::CVertex v;
    p.m_pRecorder->m_lastPath.GetVertex(1, v);
    EXPECT_EQ(v.x, 10);
    EXPECT_EQ(v.y, 20);
}

TEST(Parser, IdentityMatrixIsNoCall) {
    SParsed p("1 0 0 1 0 0 cm 2 0 0 2 5 5 cm");
    EXPECT_EQ(p.All(), "cm 2,0,0,2,5,5; End; ");
}

struct SAbort {
    const char* m_szContent;
    uint32_t m_nCode;
};

class Aborts : public ::testing::TestWithParam<SAbort> {};

TEST_P(Aborts, ReportAndStop) {
    SParsed p(std::string(GetParam().m_szContent) + " 0 0 m 1 1 l S", kFont);
    EXPECT_FALSE(p.m_bResult) << GetParam().m_szContent;
    EXPECT_EQ(p.Count(GetParam().m_nCode), 1) << GetParam().m_szContent;
    EXPECT_EQ(p.CountOps("Path"), 0);
    EXPECT_EQ(p.CountOps("End"), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Operators, Aborts,
    ::testing::Values(SAbort{"-1 w", 0x8041050A}, SAbort{"3 J", 0x8041050A}, SAbort{"8 Tr", 0x8041050A},
                      SAbort{"150 i", 0x8041050A}, SAbort{"-2 M", 0x8041050A}, SAbort{"/Missing Do", 0x8041050F},
                      SAbort{"/P1 scn", 0x8041050E}, SAbort{"/NoSpace cs", 0x8041050C}, SAbort{"1 ri", 0x80410507},
                      SAbort{"1 Tj", 0x80410506}, SAbort{"(a) TJ", 0x80410508}, SAbort{"1 0 d", 0x80410508},
                      SAbort{"/T 1 DP", 0x80410509}, SAbort{"w", 0x80410503}, SAbort{"1 2 EI", 0x80410502}));

// A form that paints itself: the inner parse aborts, the page goes on.
TEST(Parser, FormPaintingItself) {
    SParsed p("/Fm Do 0 0 m 1 1 l S", "/XObject << /Fm 6 0 R >>",
              {Stream("/Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /Fm 6 0 R >> >>", "/Fm Do")});
    EXPECT_TRUE(p.m_bResult);
    EXPECT_EQ(p.Count(0x8041080E), 1);
    EXPECT_FALSE(p.m_pRecorder->m_bNestedOk);
    EXPECT_EQ(p.CountOps("Path"), 1);
}

TEST(Parser, UnknownFontAndExtGState) {
    SParsed p("BT /NoSuchFont 12 Tf (a) Tj ET /NoSuchGS gs");
    EXPECT_TRUE(p.m_bResult);
    EXPECT_EQ(p.CountOps("Text 1"), 1) << p.All();
    EXPECT_NE(p.All().find("size=12"), std::string::npos);
    EXPECT_EQ(p.m_pOpened->m_recorder.m_codes.size(), 0u);
}

TEST(Parser, EmptyDashAndMissingStrokePattern) {
    SParsed p("0 d /Pattern CS /P1 SCN 0 0 m 1 1 l S");
    EXPECT_TRUE(p.m_bResult) << p.All();
    EXPECT_EQ(p.Log().at(0), "Path n=2 fill=- stroke=Pattern() lw=1") ;
}

// Marked content deeper than the visibility stack is counted, so that EMC pops only what its
// BMC or BDC pushed, and an optional-content BDC there still hides.
TEST(Parser, DeepMarkedContentPairsUp) {
    std::string deep;
    for (int i = 0; i < 25; ++i)
        deep += "/T BMC ";
    std::string content = deep + "/OC /L1 BDC 0 0 m 1 1 l S EMC 0 0 m 1 1 l S ";
    for (int i = 0; i < 25; ++i)
        content += "EMC ";
    content += "/OC /L1 BDC 0 0 m 1 1 l S EMC 0 0 m 1 1 l S EMC EMC 0 0 m 1 1 l S";
    SParsed p(content);
    EXPECT_TRUE(p.m_bResult);
    ASSERT_EQ(p.CountOps("Path"), 5) << p.All();
    const std::vector<std::string>& log = p.Log();
    EXPECT_EQ(log[0], "Path n=2 fill=- stroke=- lw=1");
    EXPECT_EQ(log[1], "Path n=2 fill=- stroke=DeviceGray(0) lw=1");
    EXPECT_EQ(log[2], "Path n=2 fill=- stroke=- lw=1");
    EXPECT_EQ(log[3], "Path n=2 fill=- stroke=DeviceGray(0) lw=1");
    EXPECT_EQ(log[4], "Path n=2 fill=- stroke=DeviceGray(0) lw=1");
    EXPECT_EQ(p.Count(0x80410519), 1);
    EXPECT_EQ(p.m_pParser->GetUncountedMarkedContent(), 0);
}

TEST(Parser, HiddenContent) {
    SParsed p("BT /F1 10 Tf /OC /L1 BDC (!!) Tj 0 0 m 1 1 l W n /Fm Do /Sh sh BI /W 1 /H 1 /BPC 8 /CS /G ID x EI "
              "(!) ' EMC (!) Tj",
              std::string(kFont) + " /XObject << /Fm 6 0 R >>", {Stream("/Subtype /Form /BBox [0 0 1 1]", "")});
    EXPECT_TRUE(p.m_bResult) << p.All();
    EXPECT_EQ(p.CountOps("Text"), 1);
    EXPECT_EQ(p.CountOps("Form"), 0);
    EXPECT_EQ(p.CountOps("Shading"), 0);
    EXPECT_EQ(p.CountOps("Image"), 0);
    EXPECT_EQ(p.CountOps("Path n=2 fill=- stroke=- lw=1 clip"), 1);
    // the hidden Tj did not advance; ' moved to the next line (leading 0)
    EXPECT_NE(p.All().find("Text 1 tm=1,0,0,1,0,0"), std::string::npos) << p.All();
    EXPECT_NEAR(p.m_pRecorder->m_endTextMatrix.e, 0.5 * 10, 1e-9);
    EXPECT_EQ(p.Count(0x80410513), 1);
}

// Text advance: simple fonts by their widths (word spacing on code 32, horizontal scaling),
// composite fonts horizontally and vertically, TJ displacements.
TEST(Parser, TextAdvance) {
    const std::string composite =
        "/F2 << /Type /Font /Subtype /Type0 /BaseFont /C /Encoding /Identity-H /DescendantFonts [7 0 R] >> "
        "/F3 << /Type /Font /Subtype /Type0 /BaseFont /C /Encoding /Identity-V /DescendantFonts [7 0 R] >>";
    const std::string cid = "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /C /CIDSystemInfo << /Registry (Adobe) "
                            "/Ordering (Identity) /Supplement 0 >> /DW 1000 /W [1 [500]] /DW2 [880 -1000] >>";
    struct SCase {
        const char* m_szText;
        double m_dE, m_dF;
    } cases[] = {
        {"/F1 10 Tf 2 Tw 200 Tz (  !) Tj", (2.78 + 2) * 2 * 2 + 2.78 * 2, 0}, // Helvetica: 278 each
        {"/F1 10 Tf [(!) -1000 (!)] TJ", 2.78 + 10 + 2.78, 0},
        {"/F2 10 Tf <00010002> Tj", 5 + 10, 0},
        {"/F3 10 Tf <00010002> Tj", 0, -20},
        {"/F3 10 Tf [<0001> 500] TJ", 0, -10 - 5},
    };
    for (const SCase& c : cases) {
        SParsed p(std::string("BT ") + c.m_szText + " (x) Tj", std::string("/Font << ") + kFont + composite + " >>",
                  {"<< >>", cid});
        const std::string all = p.All();
        const size_t at = all.rfind("Text 1 tm=");
        ASSERT_NE(at, std::string::npos) << c.m_szText << all;
        EXPECT_NE(all.find("tm=1,0,0,1," + dmtest::Num(c.m_dE) + "," + dmtest::Num(c.m_dF), at), std::string::npos)
            << c.m_szText << ": " << all;
    }
}

TEST(Parser, ExtGStateEntries) {
    SParsed p("/GS1 gs 0 0 m 1 1 l B /GS2 gs 0 0 m 1 1 l S /GS3 gs 0 0 m 1 1 l S",
              "/ExtGState << /GS1 << /OP true /TR /Identity /LW 3 /BM [/Foo /Multiply] /D [[0.5 0.25] 1] >> "
              "/GS2 << /D [[0 0] 0] /TR2 [/Identity /Identity /Identity /Identity] /TR 7 /OPM 2 >> "
              "/GS3 << /SMask /None /HT 5 /BG2 /Default >> >>");
    EXPECT_TRUE(p.m_bResult) << p.All();
    const std::vector<std::string>& log = p.Log();
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(log[0], "Path n=2 fill=DeviceGray(0) stroke=DeviceGray(0) lw=3 dash=0.5,0.25,");
    EXPECT_EQ(log[1], "Path n=2 fill=- stroke=DeviceGray(0) lw=3 tr") << "all-zero dashes stroke solid";
    EXPECT_EQ(log[2], "SetSoftMask None");
    EXPECT_EQ(p.m_pRecorder->m_lastParams.m_nBlendMode, 1);
    EXPECT_EQ(p.m_pRecorder->m_lastParams.m_nOverprintMode, 0);
    EXPECT_TRUE(p.m_pRecorder->m_lastStroke.m_bOverprint);
    EXPECT_EQ(p.Count(0x80300050), 1); // half tone
}

TEST(Parser, ColoursAndUncolouredContent) {
    SParsed p("1 0 0 rg 0 1 0 RG 0 0 m 1 1 l B 0.5 g 0 0 0 1 K 0 0 m 1 1 l B");
    EXPECT_EQ(p.Log().at(0), "Path n=2 fill=DeviceRGB(1,0,0) stroke=DeviceRGB(0,1,0) lw=1");
    EXPECT_EQ(p.Log().at(1), "Path n=2 fill=DeviceGray(0.5) stroke=DeviceCMYK(0,0,0,1) lw=1");
    SParsed u("1 0 0 rg 0 0 m 1 1 l f BI /W 1 /H 1 /BPC 8 /CS /G ID x EI", "", {}, 0, false);
    EXPECT_EQ(u.Log().at(0), "Path n=2 fill=DeviceGray(0) stroke=- lw=1");
    EXPECT_EQ(u.CountOps("Image"), 0);
}

TEST(Parser, InlineImages) {
    // Short data is reported and padded with zeros.
    SParsed p("BI /W 4 /H 2 /BPC 8 /CS /G ID abc EI 0 0 m 1 1 l S");
    EXPECT_EQ(p.Count(0x80410218), 1) << p.All();
    ASSERT_EQ(p.CountOps("Image 4x2 inline"), 1) << p.All();
    EXPECT_EQ(p.m_pRecorder->m_lastImageBytes.size(), 8u);
    EXPECT_EQ(p.CountOps("Path"), 1);
    // A filtered image and an image mask.
    SParsed q("BI /W 2 /H 1 /BPC 8 /CS /RGB /F /AHx ID 616263646566> EI 1 0 0 rg BI /W 8 /H 1 /IM true ID \xff EI");
    EXPECT_EQ(q.m_pRecorder->m_log.at(0), "Image 2x1 inline");
    EXPECT_EQ(q.m_pRecorder->m_log.at(1), "Mask 8x1 DeviceRGB(1,0,0) inline");
    EXPECT_EQ(q.Count(0x80410218), 0);
    EXPECT_TRUE(q.m_bResult);
    // Flate data that fails after three bytes: the page goes on after its "EI".
    SParsed d(std::string("BI /W 2 /H 1 /BPC 8 /CS /G /F /Fl ID \x78\x9c\x07 junk(x\r\nEI 0 0 m 1 1 l S"));
    EXPECT_EQ(d.CountOps("Path"), 1) << d.All();
}

TEST(Parser, InlineImageDataEndWhereTheyEnd) {
    for (const contenttest::SHardInlineImage& c : contenttest::HardInlineImages()) {
        SCOPED_TRACE(c.m_name);
        for (const std::string& id : contenttest::kHardInlineAfterID)
            for (const std::string& after : contenttest::kHardInlineEnds) {
                SCOPED_TRACE(testing::Message() << "after ID: " << testing::PrintToString(id)
                                                << ", after the data: " << testing::PrintToString(after));
                SParsed p("q 53 0 0 3 0 0 cm " + c.Content(id) + after + "Q 0 0 m 7 7 l S");
                EXPECT_TRUE(p.m_bResult) << p.All();
                ASSERT_EQ(p.CountOps("Image "), 1) << p.All();
                EXPECT_EQ(p.m_pRecorder->m_lastImageBytes, c.m_samples);
                EXPECT_EQ(p.Count(0x80410218), 0); // no short data
                // Every operator after "EI" is seen: the restore and the stroked line.
                EXPECT_EQ(p.All(), "q; cm 53,0,0,3,0,0; " + p.Log().at(2) +
                                       "; Q; Path n=2 fill=- stroke=DeviceGray(0) lw=1; End; ");
            }
    }
}

// Data that end before their decoders do read on past "EI" into the content, as readers'
// decoders do, which then lose the content after the image: the renderer paints the image from
// what the decoders gave and stops there (a JPEG without its end marker, ASCII85 text without
// its end over JPEG data without theirs, Flate data cut short over samples).
TEST(Parser, InlineImageDataCutShortTakeTheContentAfterThem) {
    const std::string jpeg = contenttest::Jpeg(16, 16);
    const std::string noEnd = jpeg.substr(0, jpeg.size() - 2);
    const std::string text = contenttest::Encoded<BSE::CASCII85EncodeFilter>(noEnd);
    std::string ramp;
    for (int i = 0; i < 256; ++i)
        ramp += static_cast<char>(i);
    const std::string flate = contenttest::Encoded<BSE::CFlateEncodeFilter>(ramp);
    const struct {
        const char* szFilters;
        std::string data;
    } cases[] = {
        {"/DCT", noEnd},
        {"[/A85 /DCT]", text.substr(0, text.size() - 2)},
        {"/Fl", flate.substr(0, flate.size() / 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szFilters);
        SParsed p("q BI /W 16 /H 16 /BPC 8 /CS /G /F " + std::string(c.szFilters) + " ID\n" + c.data +
                  "\nEI Q 0 0 m 7 7 l S");
        EXPECT_EQ(p.CountOps("Image 16x16 inline"), 1) << p.All();
        EXPECT_EQ(p.CountOps("Path"), 0) << p.All();
        EXPECT_EQ(p.Count(0x80410503), 1) << p.All();
    }
    // Samples that are all there without the ASCII85 end marker: the content after them is read.
    SParsed q("BI /W 2 /H 2 /BPC 8 /CS /G /F /A85 ID 5sdq,\nEI 0 0 m 7 7 l S");
    EXPECT_EQ(q.m_pRecorder->m_lastImageBytes, "ABCD");
    EXPECT_EQ(q.CountOps("Path"), 1) << q.All();
}

TEST(Parser, CarriageReturnLineFeedBeforeEIIsNoData) {
    // Short unfiltered data: the image holds what stands before the end of line, then zeros.
    SParsed p("BI /W 4 /H 2 /BPC 8 /CS /G ID abc\r\nEI 0 0 m 1 1 l S");
    ASSERT_EQ(p.CountOps("Image 4x2 inline"), 1) << p.All();
    EXPECT_EQ(p.m_pRecorder->m_lastImageBytes, std::string("abc") + std::string(5, '\0'));
    EXPECT_EQ(p.CountOps("Path"), 1) << p.All();
}

TEST(Parser, HostileInlineImagesKeepThePage) {
    // Beyond the image limits: refused, the rest of the page kept.
    SParsed p("BI /W 2000000 /H 2000000 /BPC 8 /CS /G ID 0123456789 EI 0 0 m 1 1 l S");
    EXPECT_EQ(p.Count(BSE::kLimitExceededCode), 1) << p.All();
    EXPECT_EQ(p.CountOps("Image"), 0);
    EXPECT_EQ(p.CountOps("Path"), 1);
    // Within them: ten bytes claiming 400 MB are padded without storing the padding.
    SParsed q("BI /W 20000 /H 20000 /BPC 8 /CS /G ID 0123456789 EI 0 0 m 1 1 l S");
    EXPECT_EQ(q.CountOps("Image 20000x20000 inline"), 1) << q.All();
    EXPECT_EQ(q.m_pRecorder->m_lastImageBytes.size(), size_t(1) << 20); // read back up to the recorder's cap
    EXPECT_EQ(q.m_pRecorder->m_lastImageBytes.substr(0, 10), "0123456789");
    EXPECT_EQ(q.CountOps("Path"), 1);
}

TEST(Parser, FormsAndGroups) {
    SParsed p("/Fm Do /Gr Do", "/XObject << /Fm 6 0 R /Gr 7 0 R >>",
              {Stream("/Subtype /Form /BBox [0 0 1 1] /Matrix [2 0 0 2 0 0]", "0 0 m 1 1 l f"),
               Stream("/Subtype /Form /BBox [0 0 1 1] /Group << /S /Transparency >>", "q Q")});
    EXPECT_TRUE(p.m_bResult);
    EXPECT_EQ(p.All(), "Form; Path n=2 fill=DeviceGray(0) stroke=- lw=1; End; Group; q; Q; End; End; ");
}

// A parameter read after a Q that undid its setting counts as inherited.
TEST(Parser, DependencyMaskAcrossSaves) {
    SParsed a("q 2 w Q 0 0 m 1 1 l S", "", {}, 0, true, true);
    EXPECT_NE(a.m_pRecorder->m_nDependencyMask & PDFDOC::eBitLineWidth, 0u);
    SParsed b("2 w 0 0 m 1 1 l S", "", {}, 0, true, true);
    EXPECT_EQ(b.m_pRecorder->m_nDependencyMask & PDFDOC::eBitLineWidth, 0u);
    EXPECT_NE(b.m_pRecorder->m_nDependencyMask & PDFDOC::eBitStrokeColor, 0u);
    SParsed c("0 0 m 1 1 l f", "", {}, 0, true, true);
    EXPECT_EQ(c.m_pRecorder->m_nDependencyMask & PDFDOC::eBitLineWidth, 0u) << "filling reads no line width";
}

} // namespace

namespace {

// Stepping by hand: each operator's code, then one synthetic ET and one Q per unbalanced q,
// then the end (21, also on later calls); an abort answers 22.
TEST(Parser, OperatorCodesWhenStepping) {
    for (const bool bAbort : {false, true}) {
        PDF::InstallContentServices();
        dmtest::SOpened opened(dmtest::PagePdf(bAbort ? "q -1 w" : "q q BT", ""));
        PDF::CPage page = opened->GetPage(1);
        BSE::CObjectPtr<PDF::IByteStream> pContents = page.GetContents();
        dmtest::CRecorder recorder(opened.m_pDocument.get());
        PDFDOC::CContentStreamParser parser(opened.m_pDocument.get(), pContents, page.GetResourcesDict(), nullptr,
                                            true);
        ASSERT_TRUE(parser.BeginParse(&recorder, 0));
        std::vector<int> codes;
        for (int i = 0; i < 10; ++i)
            codes.push_back(parser.NextOperator());
        if (bAbort) {
            EXPECT_EQ(codes[0], 86);
            EXPECT_EQ(codes[1], 22);
        } else {
            EXPECT_EQ(codes, (std::vector<int>{86, 86, 30, 37, 47, 47, 21, 21, 21, 21}));
            EXPECT_EQ(std::count(recorder.m_log.begin(), recorder.m_log.end(), "End"), 1);
        }
    }
}

} // namespace
