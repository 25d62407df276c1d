// What the lazily writing content writer writes takes effect: pages with state set in many
// orders pass qpdf's check, and at every paint mutool's trace shows the requested line width,
// dash, cap, join, colour space and colour, alpha, overprint, soft mask and transformation.
#include <unistd.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "../../colour/function_test_util.h"
#include "../../common/testregex.h"
#include "../objects/tool_test_util.h"
#include "colour/lcms.h"
#include "colour/pdfcolorspace.h"
#include "content_test_util.h"
#include "pdf/content/contentgeneratorex.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/values.h"
#include "streams/memorystream.h"

namespace {

using G = PDF::CContentGeneratorEx;

// The stroke state requested at one paint, held as copies because the generator's requested state
// keeps changing afterwards. The test compares it with the stroke of the same index in the trace.
struct SPaint {
    double m_dWidth;
    int m_nCap;
    int m_nJoin;
    std::string m_space;
    bool m_bPattern;
    bool m_bMasked;
    std::vector<double> m_dash;
    std::vector<double> m_color;
    double m_dAlpha;
    bool m_bOverprint;
    double m_aMatrix[6];
};

// The stream is reset after writing so that reading starts at the first byte. The same bytes serve
// the in-memory ICCBased object and the one placed in the file.
std::string ProfileBytes() {
    std::unique_ptr<DOC::ClcmsProfile> p(DOC::Clcms::CreateBuiltInRGBProfile());
    BSE::CObjectPtr<BSE::CMemoryStream> s = new BSE::CMemoryStream(0, 8192);
    EXPECT_TRUE(p->Write(s.Get()));
    s->Reset();
    std::vector<unsigned char> data;
    s->ReadToBuffer(data);
    return std::string(data.begin(), data.end());
}

// The page's own objects from 6 on: an RGB profile, a coloured tiling pattern and the gray
// group of a luminosity soft mask. The resource dictionary the writer adds to holds the
// colour spaces and the pattern under fixed names, so it picks those names.
const char* const kSeparation =
    "[/Separation /Spot /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 1 0 0] /N 1 >>]";
// Kept without the outer brackets because it is used in two ways: the SPage constructor adds them
// for the in-memory pattern, and Objects passes the bare entries to contenttest::Stream.
const char* const kPattern =
    "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 "
    "/Resources << >>";
const char* const kPatternData = "0 0 5 5 re f";
const char* const kMaskGroup = "/Type /XObject /Subtype /Form /BBox [0 0 200 200] "
                               "/Group << /S /Transparency /CS /DeviceGray >>";
// What mutool calls the profile's colour space: it names the RGB profile it loads DeviceRGB.
const char* const kIccName = "DeviceRGB";
// An even half gray over the group's whole 200 by 200 box, so the mask covers the line that Paint
// draws, whichever of the matrices below applies.
const char* const kMaskData = "0.5 g 0 0 200 200 re f";

// Keeps the page in two forms that must agree: live objects for the generator and text for the PDF
// file. Resource names and the object numbers 6, 7 and 8 tie them together, so a change to one
// form needs the same change in the other.
struct SPage {
    explicit SPage(PDF::CDocument* pDocument)
        : m_pResources(new PDF::CDictionaryObject()), m_pStream(new BSE::CMemoryStream()),
          m_generator(pDocument, m_pResources.Get(), m_pStream.Get()), m_profile(ProfileBytes()) {
        // The colour spaces and the pattern are entered in the resources before the generator is
        // asked for any operator, and the colour spaces are then created from the very same
        // objects.
        PDF::CObjectPtr pSpaces(new PDF::CDictionaryObject());
        m_pIccObject = pdfa_test::ParseObject("[/ICCBased]");
        m_pIccObject->Add(pdfa_test::MakeStream("<< /N 3 >>", m_profile));
        m_pSeparationObject = pdfa_test::ParseObject(kSeparation);
        pSpaces->AddEntry("CSicc", m_pIccObject);
        pSpaces->AddEntry("CSsep", m_pSeparationObject);
        m_pResources->AddEntry("ColorSpace", pSpaces);
        m_pPattern = pdfa_test::MakeStream(std::string("<< ") + kPattern + " >>", kPatternData);
        PDF::CObjectPtr pPatterns(new PDF::CDictionaryObject());
        pPatterns->AddEntry("P1", m_pPattern);
        m_pResources->AddEntry("Pattern", pPatterns);
        // This dictionary has no group. It stands for the mask while the content is written, and
        // Resources puts the full form, with object 8 as the group, into the file.
        m_pMask = pdfa_test::ParseObject("<< /S /Luminosity >>");
        m_pIcc = PDF::CreateColorSpace(pDocument, m_pIccObject.Get());
        m_pSeparation = PDF::CreateColorSpace(pDocument, m_pSeparationObject.Get());
    }
    // The page's resources as text: the fixed colour spaces and pattern, and the ExtGStates
    // the writer added as direct dictionaries.
    std::string Resources() const {
        // Has to run after the generator is closed, since it lists the ExtGStates that were added
        // while the content was written. A page that needed none gets no such category.
        std::string s = std::string("/ColorSpace << /CSicc [/ICCBased 6 0 R] /CSsep ") + kSeparation +
                        " >> /Pattern << /P1 7 0 R >>";
        PDF::CObjectPtr pCategory = (*m_pResources)["ExtGState"];
        if (pCategory.IsNull())
            return s;
        s += " /ExtGState <<";
        for (int i = pCategory->GetBegin(); i != pCategory->GetEnd(); i = pCategory->GetNext(i)) {
            PDF::CObjectPtr pGs = pCategory->GetValue(i);
            s += std::string(" /") + pCategory->GetKey(i) + " <<";
            for (int k = pGs->GetBegin(); k != pGs->GetEnd(); k = pGs->GetNext(k)) {
                PDF::CObjectPtr v = pGs->GetValue(k);
                // Any dictionary value is taken for the soft mask and replaced by one that refers
                // to object 8. What is neither boolean, name nor dictionary is written as a
                // number, for example the integer of OPM.
                std::string value = v->IsBoolean()      ? (v->GetBooleanValue() ? "true" : "false")
                                    : v->IsName()       ? std::string("/") + v->GetName()
                                    : v->IsDictionary() ? "<< /S /Luminosity /G 8 0 R >>"
                                                        : contenttest::Num(v->GetRealValue());
                s += std::string(" /") + pGs->GetKey(k) + " " + value;
            }
            s += " >>";
        }
        return s + " >>";
    }
    // The order sets the object numbers: profile 6, pattern 7, mask group 8, as the references in
    // Resources expect.
    std::vector<std::string> Objects() const {
        return {contenttest::Stream("/N 3", m_profile), contenttest::Stream(kPattern, kPatternData),
                contenttest::Stream(kMaskGroup, kMaskData)};
    }
    // Strokes a line and records what the caller asked for; mutool names the colour space.
    void Paint(const char* szSpace = nullptr) {
        // The snapshot is taken before the path is drawn, and one is stored per stroke, so that
        // the n-th entry of m_paints belongs to the n-th stroke in the trace.
        PDF::CGraphicsState& r = m_generator.GetRequestedState();
        SPaint p;
        p.m_dWidth = r.m_dLineWidth;
        p.m_nCap = r.m_nLineCap;
        p.m_nJoin = r.m_nLineJoin;
        static const char* const s_aszDevice[] = {"DeviceGray", "DeviceRGB", "DeviceCMYK"};
        // Without a colour space the family is -1, which falls outside the device range and gives
        // an empty name. Other families need szSpace from the caller, except under a pattern,
        // where the name is not compared.
        const int nFamily = r.m_pStrokeColorSpace != nullptr ? r.m_pStrokeColorSpace->GetFamily() : -1;
        p.m_space = szSpace != nullptr ? szSpace
                    : nFamily >= DOC::eFamilyDeviceGray && nFamily <= DOC::eFamilyDeviceCMYK
                        ? s_aszDevice[nFamily - DOC::eFamilyDeviceGray]
                        : "";
        p.m_bPattern = !r.m_pStrokePattern.IsNull();
        p.m_bMasked = !r.m_pSoftMask.IsNull();
        p.m_dash.assign(r.m_aDashValues, r.m_aDashValues + r.m_nDashCount);
        p.m_color.assign(r.m_strokeColor.m_aComponents,
                         r.m_strokeColor.m_aComponents + r.m_strokeColor.m_nCount);
        p.m_dAlpha = r.m_dStrokeAlpha;
        p.m_bOverprint = r.m_bStrokeOverprint;
        // This is the requested matrix, which includes every ConcatMatrix so far, whether or not
        // it has been written to the stream yet.
        m_generator.GetTransformMatrix(p.m_aMatrix);
        m_paints.push_back(p);
        m_generator.MoveTo(10, 10);
        m_generator.LineTo(50, 60);
        m_generator.Stroke();
    }
    PDF::CObjectPtr m_pResources;
    BSE::CObjectPtr<BSE::CMemoryStream> m_pStream;
    G m_generator;
    std::string m_profile;
    PDF::CObjectPtr m_pIccObject;
    PDF::CObjectPtr m_pSeparationObject;
    PDF::CObjectPtr m_pPattern;
    PDF::CObjectPtr m_pMask;
    PDF::CColorSpace* m_pIcc = nullptr;
    PDF::CColorSpace* m_pSeparation = nullptr;
    std::vector<SPaint> m_paints;
};

// Appends at m_nCount, so it relies on a new value counting zero components. An empty list gives a
// colour without components, as used with the pattern.
DOC::CColorValue Value(std::initializer_list<double> components) {
    DOC::CColorValue v;
    for (double d : components)
        v.m_aComponents[v.m_nCount++] = d;
    return v;
}

// Reads until the first thing that is not a number. An empty string gives an empty vector, so an
// absent dash attribute compares equal to a solid line.
std::vector<double> Numbers(const std::string& s) {
    std::vector<double> v;
    std::istringstream in(s);
    for (double d; in >> d;)
        v.push_back(d);
    return v;
}

// One sequence of generator calls and paints, run on a page of its own; the name also becomes part
// of the test's name and of its temporary file.
struct SCase {
    const char* m_szName;
    std::function<void(SPage&, PDF::CDocument*)> m_steps;
};

class TraceAgrees : public ::testing::TestWithParam<SCase> {
protected:
    // The content layer's services: colour spaces, fonts and CMaps.
    static void SetUpTestSuite() { PDF::InstallContentServices(); }
};

// Runs the case's steps, writes the result as a PDF, has qpdf check it, and then reads mutool's
// trace to compare the strokes one by one with the snapshots.
TEST_P(TraceAgrees, AtEveryPaint) {
    // Missing tools skip the test instead of failing it.
    if (tooltest::Shell("mutool -v >/dev/null 2>&1").m_nExit != 0 ||
        tooltest::Shell("qpdf --version >/dev/null 2>&1").m_nExit != 0)
        GTEST_SKIP() << "mutool or qpdf is not installed";
    doctest::SCreated doc;
    SPage page(doc.m_pDocument.get());
    PDF::CDocument* pDocument = doc.m_pDocument.get();
    // Gives the strokes a known colour space and component from the start, because a case may
    // paint before it sets any colour, as WidthDashThenColour does.
    page.m_generator.SetStrokeColorSpace(pDocument->GetStandardColorSpace(0));
    page.m_generator.SetStrokeColor(Value({0}));
    GetParam().m_steps(page, pDocument);
    // Closing comes before the length is read and before Resources is called, since both depend on
    // everything having been written.
    page.m_generator.Close();
    std::string content(static_cast<size_t>(page.m_pStream->GetLength()), '\0');
    page.m_pStream->ReadAt(0, reinterpret_cast<unsigned char*>(content.data()), content.size());
    // The process id and the case name keep test processes that run at the same time from
    // overwriting each other's file.
    const std::string path = ::testing::TempDir() + "generator_trace_" + std::to_string(getpid()) + "_" + GetParam().m_szName + ".pdf";
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before qpdf opens it.
    std::ofstream(path, std::ios::binary) << contenttest::PagePdf(content, page.Resources(), page.Objects());
    EXPECT_EQ(tooltest::Shell("qpdf --check " + tooltest::Quoted(path) + " >/dev/null 2>&1").m_nExit, 0)
        << content;
    const tooltest::SRun run = tooltest::Shell("mutool trace " + tooltest::Quoted(path) + " 2>/dev/null");
    // Removed before the assertion, which would leave the function and the file behind.
    std::remove(path.c_str());
    ASSERT_EQ(run.m_nExit, 0);
    // Each paint: a stroke, or the clip of a pattern's stroke; masked when it lies in the
    // scope a soft mask opens (mutool wraps every masked paint in its own mask).
    struct STraced {
        std::string m_tag;
        bool m_bMasked;
        bool m_bTile;
    };
    std::vector<STraced> strokes;
    // Stroke tags are matched whole because attributes are read from them later; for clip_path and
    // tile the start of the tag is enough. The mask is recognised by its closing tag, as what
    // follows it is the content being masked.
    const std::string token(
        "<stroke_path [^>]*>|<clip_stroke_path [^>]*>|<clip_path |</clip_mask>|<pop_clip/>|<tile ");
    // A stack of the scopes open at this point in the trace: the clip tags and the end of a mask
    // push, and pop_clip removes the top. With a mask and then a path clip it holds true, false,
    // and a stroke inside still counts as masked.
    std::vector<bool> clips; // true for a mask
    for (const auto& g : testregex::All(run.m_out, token)) {
        const std::string& t = g[0];
        if (t.rfind("<stroke_path", 0) == 0 || t.rfind("<clip_stroke_path", 0) == 0) {
            // The whole stack is searched, as the mask may lie below ordinary clips. This happens
            // before the stroke's own clip is pushed.
            bool bMasked = false;
            for (bool b : clips)
                bMasked = bMasked || b;
            strokes.push_back({t, bMasked, false});
            if (t.rfind("<clip", 0) == 0)
                clips.push_back(false);
        } else if (t == "<tile ") {
            // A tile belongs to the latest stroke, whose clip it fills; a tile before any stroke
            // is ignored.
            if (!strokes.empty())
                strokes.back().m_bTile = true;
        } else if (t == "</clip_mask>") {
            clips.push_back(true);
        } else if (t == "<clip_path ") {
            clips.push_back(false);
        } else if (!clips.empty()) {
            // The one token left is pop_clip.
            clips.pop_back();
        }
    }
    // The strokes are paired with the snapshots by index, which means nothing unless the counts
    // agree, so a mismatch ends the test here.
    ASSERT_EQ(strokes.size(), page.m_paints.size()) << content;
    // The space before the name stops op from matching the end of a longer attribute name, and the
    // =" after it keeps color apart from colorspace. An absent attribute gives an empty string.
    auto attribute = [](const std::string& s, const char* szName) {
        testregex::Groups m;
        return testregex::Search(s, std::string(" ") + szName + "=\"([^\"]*)\"", &m) ? m[1] : std::string();
    };
    for (size_t i = 0; i < strokes.size(); ++i) {
        const SPaint& p = page.m_paints[i];
        const std::string& s = strokes[i].m_tag;
        const std::string where = "paint " + std::to_string(i) + "\n" + content + "\n" + s;
        EXPECT_EQ(strokes[i].m_bMasked, p.m_bMasked) << where;
        // A pattern paint must be both a clip made from the stroke and followed by a tile; either
        // sign alone does not count.
        EXPECT_EQ(s.rfind("<clip_stroke_path", 0) == 0 && strokes[i].m_bTile, p.m_bPattern) << where;
        // Under a pattern the stroke is traced as a clip, so its pen and colour are not compared.
        // The mask flag and the transformation are compared for both kinds.
        if (!p.m_bPattern) {
            // The trace repeats the cap three times, so cap 1 reads 1,1,1, whereas the join is a
            // single number.
            const char* const aszCap[] = {"0,0,0", "1,1,1", "2,2,2"};
            EXPECT_EQ(attribute(s, "linecap"), aszCap[p.m_nCap]) << where;
            EXPECT_EQ(attribute(s, "linejoin"), std::to_string(p.m_nJoin)) << where;
            EXPECT_EQ(attribute(s, "colorspace"), p.m_space) << where;
            EXPECT_NEAR(std::stod(attribute(s, "linewidth")), p.m_dWidth, 1e-3) << where;
            const std::vector<double> dash = Numbers(attribute(s, "dash"));
            ASSERT_EQ(dash.size(), p.m_dash.size()) << where;
            for (size_t k = 0; k < dash.size(); ++k)
                EXPECT_NEAR(dash[k], p.m_dash[k], 1e-3) << where;
            const std::vector<double> color = Numbers(attribute(s, "color"));
            ASSERT_EQ(color.size(), p.m_color.size()) << where;
            for (size_t k = 0; k < color.size(); ++k)
                EXPECT_NEAR(color[k], p.m_color[k], 1e-3) << where;
            const std::string alpha = attribute(s, "alpha");
            // An absent alpha means opaque and counts as 1. In the same way an absent op below
            // counts as no overprint.
            EXPECT_NEAR(alpha.empty() ? 1.0 : std::stod(alpha), p.m_dAlpha, 1e-3) << where;
            EXPECT_EQ(attribute(s, "op") == "1", p.m_bOverprint) << where;
        }
        // mutool's transform is the page's: y flipped in the 200 high box.
        const std::vector<double> t = Numbers(attribute(s, "transform"));
        ASSERT_EQ(t.size(), 6u) << where;
        const double* m = p.m_aMatrix;
        // The page matrix followed by the flip y' = 200 - y negates b and d and turns f into 200 -
        // f. For 0.5 0 0 0.5 20 30 the trace must show 0.5 0 0 -0.5 20 170.
        const double expected[6] = {m[0], -m[1], m[2], -m[3], m[4], 200 - m[5]};
        for (int k = 0; k < 6; ++k)
            EXPECT_NEAR(t[k], expected[k], 1e-3) << where << " element " << k;
    }
}

// Names the tests after their cases; GoogleTest requires these names to be unique and made of
// letters and digits.
std::string CaseName(const ::testing::TestParamInfo<SCase>& info) {
    return info.param.m_szName;
}

INSTANTIATE_TEST_SUITE_P(
    Generator, TraceAgrees,
    ::testing::Values(
        SCase{"WidthDashThenColour",
              [](SPage& p, PDF::CDocument* pDoc) {
                  G& g = p.m_generator;
                  g.SetLineWidth(3);
                  const double dash[2] = {4, 2};
                  g.SetDashPattern(dash, 2, 0);
                  p.Paint();
                  // Width and dash are not set again, so the second paint shows that they survive
                  // a change of colour. The third then needs the dash removed, which a null array
                  // with count 0 requests.
                  g.SetStrokeColorSpace(pDoc->GetStandardColorSpace(1));
                  g.SetStrokeColor(Value({1, 0.5, 0}));
                  p.Paint();
                  g.SetDashPattern(nullptr, 0, 0);
                  g.SetStrokeColorSpace(pDoc->GetStandardColorSpace(2));
                  g.SetStrokeColor(Value({0.1, 0.2, 0.3, 0.4}));
                  p.Paint();
              }},
        SCase{"ColourThenTransformThenAlpha",
              [](SPage& p, PDF::CDocument* pDoc) {
                  G& g = p.m_generator;
                  g.SetStrokeColorSpace(pDoc->GetStandardColorSpace(1));
                  g.SetStrokeColor(Value({0, 0, 1}));
                  g.ConcatMatrix(0.5, 0, 0, 0.5, 20, 30);
                  p.Paint();
                  g.SetStrokeAlpha(0.4);
                  // The new matrix applies before the earlier one: 0 1 -1 0 100 0 inside 0.5 0 0
                  // 0.5 20 30 gives 0 0.5 -0.5 0 70 30, since 100 * 0.5 + 20 = 70.
                  g.ConcatMatrix(0, 1, -1, 0, 100, 0);
                  p.Paint();
                  // These go in as ExtGState entries while the width after them has its own
                  // setter, so the last paint mixes both routes. The alpha of 0.4 has to remain in
                  // force.
                  g.SetGraphicsStateParameter("OP", PDF::CObjectPtr(new PDF::CBooleanObject(true)).Get());
                  g.SetGraphicsStateParameter("OPM", PDF::CObjectPtr(new PDF::CIntegerObject(1)).Get());
                  g.SetGraphicsStateParameter("BM", PDF::CObjectPtr(new PDF::CNameObject("Multiply")).Get());
                  g.SetLineWidth(0.25);
                  p.Paint();
              }},
        SCase{"NestedSaves",
              [](SPage& p, PDF::CDocument* pDoc) {
                  G& g = p.m_generator;
                  // Three paints at falling depth: width 5, scale 2, red at alpha 0.5; then width
                  // 5 and scale 2 in opaque black; then width 2 with no scaling. The values after
                  // a restore come from the requested state and are not set again.
                  g.SetLineWidth(2);
                  g.SaveGraphicsState();
                  g.SetLineWidth(5);
                  g.ConcatMatrix(2, 0, 0, 2, 0, 0);
                  g.SaveGraphicsState();
                  g.SetStrokeColorSpace(pDoc->GetStandardColorSpace(1));
                  g.SetStrokeColor(Value({1, 0, 0}));
                  g.SetStrokeAlpha(0.5);
                  p.Paint();
                  g.RestoreGraphicsState();
                  p.Paint();
                  g.RestoreGraphicsState();
                  p.Paint();
                  // Asked for after a Q, at the width of the outer level.
                  g.SetLineWidth(2);
                  g.SetStrokeColorSpace(pDoc->GetStandardColorSpace(0));
                  g.SetStrokeColor(Value({0.5}));
                  p.Paint();
              }},
        SCase{"CapJoinAndSpotColours",
              [](SPage& p, PDF::CDocument* pDoc) {
                  G& g = p.m_generator;
                  g.SetLineCap(1);
                  g.SetLineJoin(2);
                  // The spot colour comes first and last with two other spaces between, so the
                  // final paint needs its space selected anew.
                  g.SetStrokeColorSpace(p.m_pSeparation);
                  g.SetStrokeColor(Value({0.5}));
                  p.Paint("Separation(DeviceCMYK,Spot)");
                  g.SetStrokeColorSpace(p.m_pIcc);
                  g.SetStrokeColor(Value({0.2, 0.4, 0.6}));
                  g.SetLineJoin(1);
                  p.Paint(kIccName);
                  g.SetLineCap(2);
                  g.SetStrokeColorSpace(pDoc->GetStandardColorSpace(1));
                  // The same components as in the ICC space before, now in DeviceRGB. Both spaces
                  // are traced under the same name, so for this paint the visible change is the
                  // cap.
                  g.SetStrokeColor(Value({0.2, 0.4, 0.6}));
                  p.Paint();
                  g.SetLineCap(0);
                  g.SetLineJoin(0);
                  g.SetStrokeColorSpace(p.m_pSeparation);
                  g.SetStrokeColor(Value({1}));
                  p.Paint("Separation(DeviceCMYK,Spot)");
              }},
        SCase{"PatternsBetweenColours",
              [](SPage& p, PDF::CDocument* pDoc) {
                  G& g = p.m_generator;
                  g.SetStrokeColorSpace(p.m_pIcc);
                  g.SetStrokeColor(Value({1, 0, 0}));
                  p.Paint(kIccName);
                  g.SetStrokeColorSpace(pDoc->GetStandardColorSpace(9));
                  // The pattern comes with no components. The matrix is changed after the pattern
                  // is chosen but before the paint, so the stroke must be traced with the moved
                  // matrix.
                  g.SetStrokeColor(Value({}), p.m_pPattern.Get());
                  g.ConcatMatrix(1, 0, 0, 1, 30, 40);
                  p.Paint();
                  g.SetStrokeColorSpace(p.m_pSeparation);
                  g.SetStrokeColor(Value({0.25}));
                  g.SetLineWidth(4);
                  p.Paint("Separation(DeviceCMYK,Spot)");
                  // Inside the save the pattern replaces the spot colour. After the restore the
                  // last paint expects 0.25 of the spot colour and width 4 again without any new
                  // setter call.
                  g.SaveGraphicsState();
                  g.SetStrokeColorSpace(pDoc->GetStandardColorSpace(9));
                  g.SetStrokeColor(Value({}), p.m_pPattern.Get());
                  p.Paint();
                  g.RestoreGraphicsState();
                  p.Paint("Separation(DeviceCMYK,Spot)");
              }},
        SCase{"SoftMaskOnAndOff",
              [](SPage& p, PDF::CDocument* pDoc) {
                  G& g = p.m_generator;
                  g.SetLineWidth(2);
                  // The five paints must be masked, masked, unmasked, masked and unmasked. The
                  // second keeps the mask across a new matrix and alpha.
                  g.SetSoftMask(p.m_pMask.Get());
                  p.Paint();
                  g.ConcatMatrix(2, 0, 0, 2, 5, 5);
                  g.SetStrokeAlpha(0.5);
                  p.Paint();
                  // A null mask turns masking off, while the scale of 2 and the alpha of 0.5 stay.
                  g.SetSoftMask(nullptr);
                  p.Paint();
                  g.SaveGraphicsState();
                  g.SetSoftMask(p.m_pMask.Get());
                  g.SetStrokeColorSpace(pDoc->GetStandardColorSpace(2));
                  g.SetStrokeColor(Value({0, 0, 0, 1}));
                  p.Paint();
                  // The restore drops both the mask and the CMYK colour set since the save, so the
                  // final paint is gray and unmasked, still at alpha 0.5.
                  g.RestoreGraphicsState();
                  p.Paint();
              }}),
    CaseName);

} // namespace
