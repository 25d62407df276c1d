// Annotations, actions, the interactive form and destinations: the PDF/A rules per part, the
// appearance checks (also in the converter's pre-analysis), and Next chains that come back or
// run on end at once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../pdf/objects/tool_test_util.h"
#include "corpus_util.h"
#include "interactive_util.h"

namespace {

using checkutil::Check;
using checkutil::SResult;
using checkutil::Stream;
using interactivetest::CountOf;
using interactivetest::SInteractiveDoc;

// The three levels differ in outcome for the same input below: a popup without F gives no finding
// at k2u but one at k1b, and flag value 260 gives none at k1b but one at k2b. A case therefore
// means nothing without its level.
constexpr PDF::TPDFCompliance k1b = PDF::kCompliancePDFA1b;
constexpr PDF::TPDFCompliance k2b = PDF::kCompliancePDFA2b;
constexpr PDF::TPDFCompliance k2u = PDF::kCompliancePDFA2u;

// A page with one annotation (object 6) and the extra objects after it.
SInteractiveDoc WithAnnotation(const std::string& annot, const std::vector<std::string>& extra = {}) {
    // The page names object 6, which is the first entry of m_extra, so annot must be pushed before
    // the extras. The first extra is then object 7, the second object 8, and the annotation texts
    // of the callers refer to them by these numbers.
    SInteractiveDoc d;
    d.m_page = " /Annots [6 0 R]";
    d.m_extra.push_back(annot);
    d.m_extra.insert(d.m_extra.end(), extra.begin(), extra.end());
    return d;
}

// An appearance that paints nothing (no colour to need an output intent).
const std::string kAppearance = Stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "0 0 1 1 re n");

// Each row is a complete annotation dictionary that departs from an accepted one in the point
// under test. Several rules share a code: 0x00418607 stands for flags as well as for CA. The rows
// about CA therefore keep F at 4, so that the count comes from CA alone.
TEST(Annotations, TypesFlagsAndAppearancesPerPart) {
    // Object 7 is kAppearance, which the loop passes as the only extra object. Rows that need an
    // AP of another shape, such as N with states or N together with D, write their own but still
    // point at object 7.
    const std::string ap = " /AP << /N 7 0 R >>";
    const struct {
        const char* m_szName;
        std::string m_annot;
        PDF::TPDFCompliance m_nLevel;
        uint32_t m_nCode; // 0: none of the codes below
        // The exact number of findings with m_nCode, where 0 means that the code must not appear.
        // The flag row with 39 shows why a mere yes or no is not enough: 39 is 32 + 4 + 2 + 1, the
        // 4 is the print flag that is wanted, and the other three bits each give a finding, so the
        // count is 3.
        int m_nCount;
    } cases[] = {
        {"file attachment in PDF/A-1", "<< /Type /Annot /Subtype /FileAttachment /Rect [0 0 10 10] /F 4" + ap + " /FS (a.txt) >>", k1b, 0x00418609, 1},
        {"file attachment in PDF/A-2 without FS", "<< /Type /Annot /Subtype /FileAttachment /Rect [0 0 10 10] /F 4" + ap + " >>", k2b, 0x80410604, 1},
        {"movie", "<< /Type /Annot /Subtype /Movie /Rect [0 0 10 10] /F 4" + ap + " >>", k2b, 0x00418609, 1},
        {"popup without F in PDF/A-2u", "<< /Type /Annot /Subtype /Popup /Rect [0 0 10 10] >>", k2u, 0x00418604, 0},
        {"popup without F in PDF/A-1b", "<< /Type /Annot /Subtype /Popup /Rect [0 0 10 10] >>", k1b, 0x00418604, 1},
        {"F 4", "<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] /F 4" + ap + " >>", k2b, 0, 0},
        {"F 6 (hidden)", "<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] /F 6" + ap + " >>", k2b, 0x00418607, 1},
        {"F 0 (not printed)", "<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] /F 0" + ap + " >>", k2b, 0x00418607, 1},
        {"F 0x104 in PDF/A-1", "<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] /F 260" + ap + " >>", k1b, 0x00418607, 0},
        {"F 0x104 in PDF/A-2", "<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] /F 260" + ap + " >>", k2b, 0x00418607, 1},
        {"F 0x23 gives three", "<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] /F 39" + ap + " >>", k2b, 0x00418607, 3},
        {"CA 0.5 in PDF/A-1", "<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] /F 4 /CA 0.5" + ap + " >>", k1b, 0x00418607, 1},
        {"CA 0.5 in PDF/A-2", "<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] /F 4 /CA 0.5" + ap + " >>", k2b, 0x00418607, 0},
        {"check box with a single stream", "<< /Type /Annot /Subtype /Widget /FT /Btn /T (c) /Rect [0 0 10 10] /F 4" + ap + " >>", k2b, 0x00418621, 1},
        {"text field with states", "<< /Type /Annot /Subtype /Widget /FT /Tx /T (t) /AS /On /Rect [0 0 10 10] /F 4 /AP << /N << /On 7 0 R >> >> >>", k2b, 0x03418516, 1},
        {"states without AS", "<< /Type /Annot /Subtype /Widget /FT /Btn /T (c) /Rect [0 0 10 10] /F 4 /AP << /N << /On 7 0 R >> >> >>", k2b, 0x80410604, 1},
        {"N and D", "<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] /F 4 /AP << /N 7 0 R /D 7 0 R >> >>", k2b, 0x00418608, 1},
        {"link without AP", "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /F 4 >>", k2b, 0x03418615, 0},
        {"square without AP", "<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] /F 4 >>", k2b, 0x03418615, 1},
        {"square with an empty Rect", "<< /Type /Annot /Subtype /Square /Rect [5 5 5 5] /F 4 >>", k2b, 0x03418615, 0},
        {"square with AP", "<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] /F 4" + ap + " >>", k2b, 0x03418615, 0},
        {"widget with an action", "<< /Type /Annot /Subtype /Widget /FT /Tx /T (t) /Rect [0 0 10 10] /F 4 /A << /S /URI /URI (http://x) >>" + ap + " >>", k2b, 0x00418608, 1},
        {"Dest and A", "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /F 4 /Dest [3 0 R /Fit] /A << /S /URI /URI (x) >> >>", k2b, 0x0041860C, 1},
    };
    for (const auto& c : cases) {
        const SResult r = Check(WithAnnotation(c.m_annot, {kAppearance}).Build(), c.m_nLevel);
        // A run that did not get through validation would have few findings or none, and the rows
        // that expect a count of 0 would pass without having tested anything.
        ASSERT_TRUE(r.m_bValidated) << c.m_szName;
        // With a code, only the findings of that code are counted and the file may have others.
        // With code 0 the demand is stronger: the file as a whole must conform, which also shows
        // that the frame built by WithAnnotation adds no finding of its own.
        if (c.m_nCode != 0)
            EXPECT_EQ(CountOf(r, c.m_nCode), c.m_nCount) << c.m_szName << "\n" << r.Codes();
        else
            EXPECT_TRUE(r.m_bConforming) << c.m_szName << "\n" << r.Codes();
    }
}

TEST(Annotations, AppearanceContentIsValidated) {
    // The appearance draws with a device colour and no output intent: the content checks see it.
    const std::string gray = Stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "1 0 0 rg 0 0 1 1 re f");
    // The stream is object 7, the N appearance of an otherwise accepted square with F 4. The same
    // square with kAppearance conforms in the test above, so the failure here can only come from
    // what the stream paints.
    const SResult r = Check(
        WithAnnotation("<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] /F 4 /AP << /N 7 0 R >> >>", {gray}).Build(), k2b);
    EXPECT_FALSE(r.m_bConforming) << r.Codes();
}

// In pre-analysis the appearances are validated by the page's appearance pass; an annotation
// that has one is never reported as lacking one.
TEST(Annotations, PreAnalysisKeepsAppearancesThatArePresent) {
    // Both annotations share one appearance, object 8. The widget, object 6, is reached in two
    // ways, from the page's Annots and from the form's Fields, while the stamp, object 7, is
    // reached from Annots only. Neither way may lead to a finding that the appearance is lacking.
    SInteractiveDoc d;
    d.m_page = " /Annots [6 0 R 7 0 R]";
    d.m_catalog = " /AcroForm << /Fields [6 0 R] >>";
    d.m_extra = {"<< /Type /Annot /Subtype /Widget /FT /Tx /T (t) /Rect [0 0 10 10] /F 4 /P 3 0 R /AP << /N 8 0 R >> >>",
                 "<< /Type /Annot /Subtype /Stamp /Rect [20 20 40 40] /F 4 /P 3 0 R /AP << /N 8 0 R >> >>", kAppearance};
    // The third argument turns on pre-analysis. The same bytes are checked again without it below,
    // so that a difference between the two modes shows up as one of the two expectations failing.
    const SResult pre = Check(d.Build(), k2b, true);
    EXPECT_EQ(CountOf(pre, 0x03418615), 0) << pre.Codes();
    const SResult plain = Check(d.Build(), k2b);
    EXPECT_EQ(CountOf(plain, 0x03418615), 0) << plain.Codes();
    // The same through the check tool.
    const std::string path = pdftest::WriteFile(d.Build(), "appearances");
    const tooltest::SProcess run = checktest::RunCheck({path, "--level", "pdfa-2b", "--pre-analysis"});
    // The tool has ended and its output is held in run, so the temporary file can go before the
    // expectations are evaluated.
    std::remove(path.c_str());
    EXPECT_EQ(run.m_out.find("0x03418615"), std::string::npos) << run.m_out;
    // The search for the code would also succeed on the empty output of a tool that could not run.
    // The exit code of 0 rules that out.
    EXPECT_EQ(run.m_nExit, 0) << run.m_out;
}

// The rows with Next place a forbidden Launch behind an allowed URI, once directly and once as the
// second item of an array. A count of 1 shows that the chain is followed in both forms and that
// the URI itself is not counted.
TEST(Actions, ProhibitedAndNamedActions) {
    const struct {
        const char* m_szName;
        std::string m_action;
        PDF::TPDFCompliance m_nLevel;
        uint32_t m_nCode;
        int m_nCount;
    } cases[] = {
        {"named Print", "<< /S /Named /N /Print >>", k2b, 0x00418607, 1},
        {"named NextPage", "<< /S /Named /N /NextPage >>", k2b, 0x00418607, 0},
        {"URI", "<< /S /URI /URI (http://example.org) >>", k2b, 0x00418609, 0},
        {"JavaScript", "<< /S /JavaScript /JS (x) >>", k2b, 0x00418609, 1},
        {"SetOCGState in PDF/A-1", "<< /S /SetOCGState /State [] >>", k1b, 0x00418609, 0},
        {"SetOCGState in PDF/A-2", "<< /S /SetOCGState /State [] >>", k2b, 0x00418609, 1},
        {"GoTo without D", "<< /S /GoTo >>", k2b, 0x80410604, 1},
        {"Launch after a URI", "<< /S /URI /URI (x) /Next << /S /Launch /F (a) >> >>", k2b, 0x00418609, 1},
        {"Launch in a Next array", "<< /S /URI /URI (x) /Next [<< /S /URI /URI (y) >> << /S /Launch /F (a) >>] >>", k2b, 0x00418609, 1},
    };
    for (const auto& c : cases) {
        SInteractiveDoc d;
        // The action is written straight into the catalog and not as an object of its own, so it
        // has no object number. The next test uses numbered objects instead, because a chain can
        // only come back to something it can refer to.
        d.m_catalog = " /OpenAction " + c.m_action;
        const SResult r = Check(d.Build(), c.m_nLevel);
        ASSERT_TRUE(r.m_bValidated) << c.m_szName;
        EXPECT_EQ(CountOf(r, c.m_nCode), c.m_nCount) << c.m_szName << "\n" << r.Codes();
    }
}

TEST(Actions, NextChainsThatComeBackOrRunOnEnd) {
    // 6 -> 7 -> 6: each action once.
    SInteractiveDoc cycle;
    // Object 6 is the Launch and object 7 the JavaScript, both forbidden at this level. Two
    // findings mean that each was visited once: fewer would mean that Next was not followed, more
    // that the walk went round again.
    cycle.m_catalog = " /OpenAction 6 0 R";
    cycle.m_extra = {"<< /S /Launch /F (a) /Next 7 0 R >>", "<< /S /JavaScript /JS (x) /Next 6 0 R >>"};
    const SResult r = Check(cycle.Build(), k2b);
    ASSERT_TRUE(r.m_bValidated);
    EXPECT_EQ(CountOf(r, 0x00418609), 2) << r.Codes();
    // An action whose Next array holds itself.
    SInteractiveDoc self;
    self.m_catalog = " /OpenAction 6 0 R";
    // The array names the action twice, and both references lead back to the action that holds
    // them. It is still reported once.
    self.m_extra = {"<< /S /Launch /F (a) /Next [6 0 R 6 0 R] >>"};
    const SResult s = Check(self.Build(), k2b);
    EXPECT_EQ(CountOf(s, 0x00418609), 1) << s.Codes();
    // A chain of 5000 distinct actions ends at the depth bound, quickly.
    SInteractiveDoc chain;
    chain.m_catalog = " /OpenAction 6 0 R";
    // Turn i creates object 6 + i, whose Next is object 7 + i: turn 0 makes object 6 pointing to
    // 7, turn 4999 makes object 5005 pointing to 5006. The URI pushed after the loop is object
    // 5006 and closes the chain, so no reference dangles.
    for (int i = 0; i < 5000; ++i)
        chain.m_extra.push_back("<< /S /Launch /F (a) /Next " + std::to_string(7 + i) + " 0 R >>");
    chain.m_extra.push_back("<< /S /URI /URI (x) >>");
    const SResult c = Check(chain.Build(), k2b);
    ASSERT_TRUE(c.m_bValidated);
    // Each action up to the bound is a forbidden Launch, so the number of findings equals the
    // number of actions visited. This shows the bound at work only while kMaxActionDepth is below
    // 5000, the length of the chain.
    EXPECT_EQ(CountOf(c, 0x00418609), PDF::kMaxActionDepth) << c.Codes();
    EXPECT_LT(c.m_dSeconds, 10.0);
}

TEST(Destinations, ArraysAreCheckedByTypeAndOperands) {
    const struct {
        const char* m_szDest;
        // The codes expected among the three that the loop asks for; those not listed must be
        // absent. An unknown type name such as /Zoom gives both the type and the operand code,
        // while a second element that is no name, as in [3 0 R 7], gives the type code alone. In
        // the XYZ rows a null counts as an operand: 0 792 is one too few, 0 792 null is complete.
        std::vector<uint32_t> m_codes;
    } cases[] = {
        {"[3 0 R /XYZ 0 792]", {0x83410611}},
        {"[3 0 R /XYZ 0 792 null]", {}},
        {"[3 0 R /Fit]", {}},
        {"[3 0 R /Zoom]", {0x83410610, 0x83410611}},
        {"[3 0 R /FitR 0 0 1 (a)]", {0x83410611}},
        {"[5 0 R /Fit]", {0x8341060F}},
        {"[0 /Fit]", {0x8341060F}},
        {"[3 0 R 7]", {0x83410610}},
        {"(named)", {}},
    };
    for (const auto& c : cases) {
        SInteractiveDoc d;
        d.m_catalog = std::string(" /OpenAction << /S /GoTo /D ") + c.m_szDest + " >>";
        const SResult r = Check(d.Build(), k2b);
        // All three codes are asked for in each row, so a destination that draws a code too many
        // fails just like one that draws too few.
        for (uint32_t nCode : {0x8341060Fu, 0x83410610u, 0x83410611u}) {
            const bool bExpected = std::find(c.m_codes.begin(), c.m_codes.end(), nCode) != c.m_codes.end();
            EXPECT_EQ(r.Has(nCode), bExpected) << c.m_szDest << std::hex << " 0x" << nCode << "\n" << r.Codes();
        }
    }
    // A remote destination names its page by number.
    SInteractiveDoc remote;
    // The array [0 /Fit] is the one that gives 0x8341060F under GoTo in the table above. Only the
    // action type differs here, so the page check has to know which kind of action holds the
    // destination.
    remote.m_catalog = " /OpenAction << /S /GoToR /F (other.pdf) /D [0 /Fit] >>";
    EXPECT_FALSE(Check(remote.Build(), k2b).Has(0x8341060F));
}

TEST(Forms, NeedAppearancesXfaAndFields) {
    SInteractiveDoc d;
    // Two faults in one form, with a code each: NeedAppearances true gives 0x00418607 and the XFA
    // entry gives 0x00418608. The counts of 1 also show that neither is reported twice.
    d.m_catalog = " /AcroForm << /Fields [] /NeedAppearances true /XFA 6 0 R >>";
    d.m_extra = {Stream("", "<xdp/>")};
    const SResult r = Check(d.Build(), k2b);
    EXPECT_EQ(CountOf(r, 0x00418607), 1) << r.Codes();
    EXPECT_EQ(CountOf(r, 0x00418608), 1) << r.Codes();
    SInteractiveDoc fine;
    // The key may be present as long as its value is false, so the check has to look at the value
    // and not just at the key. This file has no other fault and must conform as a whole.
    fine.m_catalog = " /AcroForm << /Fields [] /NeedAppearances false >>";
    EXPECT_TRUE(Check(fine.Build(), k2b).m_bConforming);
}

} // namespace
