// Nesting of forms and tiling patterns is bounded and cycles end, at once; and the
// transparency detection answers per page, also on fonts and forms that name themselves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "check_util.h"
#include "corpus_util.h"
#include "validator/transparency.h"

namespace {

using checkutil::Check;
using checkutil::SDoc;
using checkutil::SResult;
using checkutil::Stream;

// Builds small PDF files from strings in which forms, patterns, fonts and annotations refer to
// each other or to themselves, and checks that the walks over them end. The nesting tests call
// Check and look at finding codes and the seconds taken; the transparency cases write a file, run
// the check tool on it and search its output for the answer on page 1. Object numbers are written
// by hand: the first entry of m_extra is object 6, so the entries must keep their order.
constexpr PDF::TPDFCompliance k2b = PDF::kCompliancePDFA2b;

// A chain of n forms, each drawing the next (twice, so that a walk without a bound would take
// exponential time), starting at object 6.
SDoc FormChain(int n) {
    SDoc d;
    for (int i = 0; i < n; ++i) {
        // Form i is object 6 + i and names object 7 + i. With n = 3 the objects are 6, 7 and 8,
        // and 8 is the last, with nothing to draw but an empty path.
        const int nNext = 6 + i + 1;
        const bool bLast = i + 1 == n;
        d.m_extra.push_back(Stream("/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << " +
                                       (bLast ? std::string() : "/XObject << /F " + std::to_string(nNext) + " 0 R >> ") +
                                       ">>",
                                   bLast ? "0 0 m n" : "/F Do /F Do"));
    }
    // The page names object 6 whatever n is, so n must be at least 1.
    d.m_pageResources = "<< /XObject << /F 6 0 R >> >>";
    d.m_content = "/F Do";
    return d;
}

// The two chains pin the limit from both sides: 50 levels draw no 0x80410601, 51 do and make the
// file nonconforming. A walk that followed both draws of each form would reach the last of 51
// forms 2^50 times, which the time limit would show.
TEST(Nesting, FiftyFormsAreValidatedTheFiftyFirstStops) {
    const SResult r50 = Check(FormChain(50).Build(), k2b);
    EXPECT_FALSE(r50.Has(0x80410601)) << r50.Codes();
    EXPECT_TRUE(r50.m_bValidated);
    const SResult r51 = Check(FormChain(51).Build(), k2b);
    EXPECT_TRUE(r51.Has(0x80410601)) << r51.Codes();
    EXPECT_FALSE(r51.m_bConforming);
    EXPECT_LT(r51.m_dSeconds, 5.0);
}

TEST(Nesting, SelfDrawingFormsAndPatternsEnd) {
    SDoc form;
    // The page calls object 6 F and the form calls itself Me, so the cycle shows in the object and
    // not in a repeated resource name.
    form.m_extra.push_back(Stream("/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /Me 6 0 R >> >>",
                                  "/Me Do /Me Do"));
    form.m_pageResources = "<< /XObject << /F 6 0 R >> >>";
    form.m_content = "/F Do";
    SDoc pattern;
    pattern.m_extra.push_back(Stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1 "
                                     "/Resources << /Pattern << /P 6 0 R >> >>",
                                     "/Pattern cs /P scn 0 0 1 1 re f /P scn 0 0 1 1 re f"));
    pattern.m_pageResources = "<< /Pattern << /P 6 0 R >> >>";
    pattern.m_content = "/Pattern cs /P scn 0 0 1 1 re f";
    SDoc through;
    through.m_extra.push_back(Stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1 "
                                     "/Resources << /XObject << /F 7 0 R >> >>",
                                     "/F Do /F Do"));
    through.m_extra.push_back(Stream("/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /Pattern << /P 6 0 R >> >>",
                                     "/Pattern cs /P scn 0 0 1 1 re f /P scn 0 0 1 1 re f"));
    through.m_pageResources = "<< /Pattern << /P 6 0 R >> >>";
    through.m_content = "/Pattern cs /P scn 0 0 1 1 re f";
    // A pattern that paints itself directly ends with 0x80410601, the code of the nesting limit;
    // the two cycles with a form in them end with 0x8041080E.
    const struct {
        const char* m_szName;
        SDoc m_doc;
        uint32_t m_nCode;
    } cases[] = {
        {"form drawing itself", form, 0x8041080E},
        {"pattern painting itself", pattern, 0x80410601},
        {"pattern painting itself through a form", through, 0x8041080E},
    };
    for (const auto& c : cases) {
        const SResult r = Check(c.m_doc.Build(), k2b);
        EXPECT_TRUE(r.Has(c.m_nCode)) << c.m_szName << "\n" << r.Codes();
        EXPECT_LT(r.m_dSeconds, 5.0) << c.m_szName;
    }
}

TEST(Nesting, WideFormTreesStayBounded) {
    // Twenty levels, each drawing the next four times: 4^20 draws without a bound.
    SDoc d;
    // Twenty levels are fewer than the fifty that the chain test accepts, so the depth limit does
    // not end this walk; repeated work has to be bounded in some other way.
    for (int i = 0; i < 20; ++i) {
        const bool bLast = i + 1 == 20;
        d.m_extra.push_back(Stream("/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << " +
                                       (bLast ? std::string() : "/XObject << /F " + std::to_string(7 + i) + " 0 R >> ") +
                                       ">>",
                                   bLast ? "0 0 m n" : "/F Do /F Do /F Do /F Do"));
    }
    d.m_pageResources = "<< /XObject << /F 6 0 R >> >>";
    d.m_content = "/F Do";
    const SResult r = Check(d.Build(), k2b);
    EXPECT_TRUE(r.m_bValidated);
    EXPECT_LT(r.m_dSeconds, tooltest::kSanitized ? 30.0 : 5.0);
}

// Transparency detection -------------------------------------------------------------------------

struct STransparencyCase {
    const char* m_szName;
    SDoc m_doc;
    bool m_bExpected;
};

SDoc WithResources(const std::string& resources, const std::vector<std::string>& extra = {}) {
    SDoc d;
    d.m_pageResources = resources;
    d.m_extra = extra;
    // The content only starts and drops an empty path and uses no resource, so a yes comes from
    // what the resources or annotations hold, not from what is drawn.
    d.m_content = "0 0 m n";
    return d;
}

TEST(Transparency, PageUsesTransparency) {
    // The graphics state sits on the page tree node, so the detection must follow inherited
    // resources to see CA 0.5.
    SDoc inherited = WithResources("");
    inherited.m_pagesExtra = " /Resources << /ExtGState << /G << /CA 0.5 >> >> >>";
    SDoc widget = WithResources("");
    widget.m_extra.push_back("<< /Type /Annot /Subtype /Widget /Rect [0 0 1 1] /AP << /N 7 0 R >> >>");
    widget.m_extra.push_back(Stream("/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Group << /S /Transparency >>",
                                    "0 0 m n"));
    widget.m_pageExtra = " /Annots [6 0 R]";
    const std::string kSelfForm =
        Stream("/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /X 6 0 R >> >>", "/X Do");
    // Goes in as object 6 with the glyph after it as object 7; the font's own resources name
    // object 6 again.
    const std::string kSelfFont =
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] /CharProcs << /a 7 0 R >> "
        "/Encoding << /Differences [97 /a] >> /FirstChar 97 /LastChar 97 /Widths [1] "
        "/Resources << /Font << /F 6 0 R >> >> >>";
    const std::string kGlyph = Stream("", "1 0 0 0 1 1 d1 0 0 1 1 re f");
    // An array of blend modes answers by its first name here: [/Multiply] gives yes, [/Normal
    // /Multiply] no. Values that change nothing, such as ca 1 with SMask /None, give no, and so
    // does a ca 0.5 held only in the graphics state of a shading pattern.
    const std::vector<STransparencyCase> cases = {
        {"CA 0.5 on the parent node", inherited, true},
        {"BM [/Multiply]", WithResources("<< /ExtGState << /G << /BM [/Multiply] >> >> >>"), true},
        {"BM [/Normal /Multiply]", WithResources("<< /ExtGState << /G << /BM [/Normal /Multiply] >> >> >>"), false},
        {"BM /Compatible", WithResources("<< /ExtGState << /G << /BM /Compatible >> >> >>"), false},
        {"SMask /None and ca 1", WithResources("<< /ExtGState << /G << /SMask /None /ca 1 >> >> >>"), false},
        {"SMaskInData 1",
         WithResources("<< /XObject << /I 6 0 R >> >>",
                       {Stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /SMaskInData 1", "a")}),
         true},
        {"form drawing itself", WithResources("<< /XObject << /X 6 0 R >> >>", {kSelfForm}), false},
        {"widget appearance with a transparency group", widget, true},
        {"shading pattern with ca 0.5",
         WithResources("<< /Pattern << /P << /PatternType 2 /Shading << >> /ExtGState << /ca 0.5 >> >> >> >>"), false},
        {"Type 3 font naming itself", WithResources("<< /Font << /F 6 0 R >> >>", {kSelfFont, kGlyph}), false},
    };
    for (const STransparencyCase& c : cases) {
        const std::string path = pdftest::WriteFile(c.m_doc.Build(), "transparency");
        const tooltest::SProcess run = checktest::RunCheck({path, "--level", "pdfa-2b", "--page-transparency"});
        EXPECT_EQ(checktest::Problem(run), "") << c.m_szName;
        const std::string expected = std::string("page 1 transparency ") + (c.m_bExpected ? "yes" : "no");
        EXPECT_NE(run.m_out.find(expected), std::string::npos) << c.m_szName << "\n" << run.m_out;
        std::remove(path.c_str());
    }
}

// A null object must give no from each of these functions.
TEST(Transparency, FreeFunctionsOnObjects) {
    PDF::CObjectPtr pNull;
    EXPECT_FALSE(PDF::PageUsesTransparency(pNull));
    EXPECT_FALSE(PDF::ResourcesUseTransparency(pNull));
    EXPECT_FALSE(PDF::FormUsesTransparency(pNull));
    EXPECT_FALSE(PDF::ImageUsesTransparency(pNull));
    EXPECT_FALSE(PDF::Type3FontUsesTransparency(pNull));
}

} // namespace
