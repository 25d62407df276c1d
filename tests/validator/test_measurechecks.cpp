// The viewports of a page with their measures and number formats: the reader that the copy
// judges them by (RejectedViewportEntry, RejectedMeasureEntry) gives the first issue the
// analysis raises, word for word, and none where the analysis raises none.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/messagecodes.h"
#include "check_util.h"
#include "validator/sharedchecks.h"

namespace {

using checkutil::Check;
using checkutil::SDoc;
using checkutil::SResult;

// The issue's text, and the error released.
std::string TextOf(BSE::CError* pError) {
    if (pError == nullptr)
        return "";
    unsigned short buffer[512] = {0};
    // The size is passed as the number of 16-bit units, 512, and not as the 1024 bytes that sizeof
    // alone would give.
    pError->GetMessage(buffer, sizeof buffer / sizeof buffer[0]);
    delete pError;
    return checkutil::Utf8(buffer);
}

TEST(MeasureChecks, SharedReaderAgreesWithTheAnalysis) {
    // Complete X, D and A arrays for a rectilinear measure. Rows that test something else append
    // this string, so that the missing key of a number format cannot become the first issue in
    // place of the one they are after.
    const std::string formats = "/X [<< /U (in) /C 1 >>] /D [<< /U (in) /C 1 >>] /A [<< /U (sq in) /C 1 >>]";
    const std::string rl = "/Type /Measure /Subtype /RL /R (1 in = 1 in) " + formats;
    // Accepted as it stands apart from what a row appends. The GPTS hold four pairs, and rows with
    // faulty units or a faulty matrix add only the one key that they test.
    const std::string geo = "/Type /Measure /Subtype /GEO /GCS << /Type /GEOGCS /WKT (x) >> /GPTS [0 0 0 1 1 1 1 0]";
    // Wraps the entries of a measure in a viewport that is itself accepted, so an issue in such a
    // row comes from the measure. Rows that test the viewport's own keys write the dictionary out
    // in full.
    auto viewport = [](const std::string& measure) {
        return "<< /Type /Viewport /BBox [0 0 100 100] /Measure << " + measure + " >> >>";
    };
    const struct {
        const char* m_szName;
        std::string m_viewport; // object 6, the page's only viewport
        // Compared as a whole string, so the wording, the key path such as BBox[1] and the counts
        // are all part of the expectation. A change to a message text has to be repeated here.
        const char* m_szIssue;  // the analysis's first, or null
    } cases[] = {
        {"rectilinear", viewport(rl), nullptr},
        {"geospatial", viewport(geo + " /PDU [/M /SQM /DEG] /PCSM [1 0 0 0 1 0 0 0 1 0 0 0] /LPTS [0 0 1 1]"), nullptr},
        {"a real precision and an origin of two",
         viewport("/Type /Measure /Subtype /RL /R (1 in) /X [<< /U (in) /C 1 /D 2.5 >>] /D [<< /U (in) /C 1 >>] "
                  "/A [<< /U (in) /C 1 >>] /O [0 0]"),
         nullptr},
        {"viewport of another type", "<< /Type /View /BBox [0 0 100 100] >>",
         "The value of the key Type is View but must be Viewport."},
        {"viewport without box", "<< /Type /Viewport >>", "The key BBox is required but missing."},
        {"box of three", "<< /Type /Viewport /BBox [0 0 100] >>", "The BBox array has 3 but must have 4 elements."},
        {"box with a name", "<< /Type /Viewport /BBox [0 /a 1 1] >>", "The value of the key BBox[1] must be of type number."},
        {"point data without points",
         "<< /Type /Viewport /BBox [0 0 1 1] /PtData << /Type /PtData /Subtype /Cloud /Names [/LAT] >> >>",
         "The key XPTS is required but missing."},
        {"point data of another subtype",
         "<< /Type /Viewport /BBox [0 0 1 1] /PtData << /Subtype /Dots /Names [] /XPTS [] >> >>",
         "The value of the key Subtype is Dots but must be Cloud."},
        {"measure of another type", viewport("/Type /Masure /Subtype /RL /R (1 in) " + formats),
         "The value of the key Type is Masure but must be Measure."},
        {"ratio that is a number", viewport("/Type /Measure /Subtype /RL /R 1 " + formats),
         "The value of the key R must not be of type integer."},
        {"origin of three", viewport(rl + " /O [1 0 0]"), "The O array has 3 but must have 2 elements."},
        {"origin that is a number", viewport(rl + " /O 1"), "The value of the key O must not be of type integer."},
        {"number format without factor",
         viewport("/Type /Measure /Subtype /RL /R (1 in) /X [<< /U (in) >>] /D [<< /U (in) /C 1 >>] /A [<< /U (in) /C 1 >>]"),
         "The key C is required but missing."},
        {"number format with a name for precision",
         viewport("/Type /Measure /Subtype /RL /R (1 in) /X [<< /U (in) /C 1 >>] /D [<< /U (in) /C 1 /D /a >>] "
                  "/A [<< /U (in) /C 1 >>]"),
         "The value of the key D must not be of type name."},
        {"geospatial without system", viewport("/Type /Measure /Subtype /GEO /GPTS [0 0 1 1]"),
         "The key GCS is required but missing."},
        {"points with a name", viewport("/Type /Measure /Subtype /GEO /GCS << >> /GPTS [0 /a]"),
         "The value of the key GPTS[1] must be of type number."},
        {"units of two", viewport(geo + " /PDU [/M /SQM]"), "The PDU array has 2 but must have 3 elements."},
        {"matrix of eleven", viewport(geo + " /PCSM [1 0 0 0 1 0 0 0 1 0 0]"),
         "The PCSM array has 11 but must have 12 elements."},
    };
    // Only these five codes count as issues of a viewport or measure. Findings with another code
    // are left out, since they would otherwise take the first place in the list that is compared
    // below. A row that expects a new kind of message needs its code added here.
    const std::vector<uint32_t> kCodes = {MSG::kKeyIsRequiredButMissing_80410604, MSG::kValueOfTheKeyMustNot,
                                          MSG::kValueOfTheKeyIsButMustBe_80410607, MSG::kValueOfTheKeyMustBeOfType_80410603,
                                          MSG::kArrayHasButMustHaveElements};
    for (const auto& c : cases) {
        SDoc d;
        // The row's viewport is the first extra object and so has number 6, which both this entry
        // and the GetObject call below rely on.
        d.m_pageExtra = " /VP [6 0 R]";
        d.m_content = "0 0 10 10 re f";
        d.m_extra.push_back(c.m_viewport);
        // Built once and used twice: the analysis and the shared reader must judge the same bytes
        // for their texts to be comparable.
        const std::string bytes = d.Build();
        const SResult r = Check(bytes, PDF::kCompliancePDFA2b);
        ASSERT_TRUE(r.m_bOpened) << c.m_szName;
        std::vector<std::string> issues;
        for (const checkutil::SFinding& f : r.m_findings)
            for (uint32_t n : kCodes)
                if (f.m_nCode == n)
                    issues.push_back(f.m_text);
        // An accepted viewport must give no issue at all. For a rejected one only the first is
        // compared, because the shared reader stops at one error while the analysis may go on and
        // raise more.
        if (c.m_szIssue == nullptr)
            EXPECT_TRUE(issues.empty()) << c.m_szName << "\n" << r.Codes();
        else
            EXPECT_TRUE(!issues.empty() && issues.front() == c.m_szIssue) << c.m_szName << "\n" << r.Codes();
        // The second half of the comparison. The document is opened again from memory at the same
        // level, and the shared reader is called directly on the parsed viewport, without running
        // the analysis.
        checkutil::CQuietHandler handler;
        PDF::CDocument document(&handler);
        PDF::CValidator validator(&document);
        BSE::CObjectPtr<BSE::CMemoryStream> pStream(
            new BSE::CMemoryStream(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
        ASSERT_TRUE(validator.Open(pStream.Get(), PDF::CTextString(), PDF::kCompliancePDFA2b)) << c.m_szName;
        PDF::CObjectPtr pViewport = document.GetFile()->GetObject(6, 0);
        // The viewport is judged first and the measure only when the viewport gave nothing. This
        // order has to match that of the analysis, since the text found here is compared with the
        // analysis's first issue.
        std::string text = TextOf(PDF::RejectedViewportEntry(pViewport.Get(), PDF::kCompliancePDFA2b));
        if (text.empty())
            text = TextOf(PDF::RejectedMeasureEntry(pViewport["Measure"].Get()));
        // A null issue turns into the empty string, which is what TextOf returns for an accepted
        // entry, so one comparison serves both kinds of row.
        EXPECT_EQ(text, c.m_szIssue != nullptr ? c.m_szIssue : "") << c.m_szName;
        // Locals are destroyed in reverse order, pStream before validator and document. Closing
        // here ends the document's work while pStream still holds the stream.
        document.Close();
    }
}

} // namespace
