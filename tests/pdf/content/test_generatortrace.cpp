// What the lazily writing content writer writes takes effect: pages with state set in many
// orders pass qpdf's check, and at every paint mutool's trace shows the requested line width,
// dash, colour, alpha, overprint and transformation.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "../objects/tool_test_util.h"
#include "colour/pdfcolorspace.h"
#include "content_test_util.h"
#include "pdf/content/contentgeneratorex.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/values.h"
#include "streams/memorystream.h"

namespace {

using G = PDF::CContentGeneratorEx;

struct SPaint {
    double m_dWidth;
    std::vector<double> m_dash;
    std::vector<double> m_color;
    double m_dAlpha;
    bool m_bOverprint;
    double m_aMatrix[6];
};

struct SPage {
    explicit SPage(PDF::CDocument* pDocument)
        : m_pResources(new PDF::CDictionaryObject()), m_pStream(new BSE::CMemoryStream()),
          m_generator(pDocument, m_pResources.Get(), m_pStream.Get()) {}
    // Strokes a line and records what the caller asked for.
    void Paint() {
        PDF::CGraphicsState& r = m_generator.GetRequestedState();
        SPaint p;
        p.m_dWidth = r.m_dLineWidth;
        p.m_dash.assign(r.m_aDashValues, r.m_aDashValues + r.m_nDashCount);
        p.m_color.assign(r.m_strokeColor.m_aComponents, r.m_strokeColor.m_aComponents + r.m_strokeColor.m_nCount);
        p.m_dAlpha = r.m_dStrokeAlpha;
        p.m_bOverprint = r.m_bStrokeOverprint;
        m_generator.GetTransformMatrix(p.m_aMatrix);
        m_paints.push_back(p);
        m_generator.MoveTo(10, 10);
        m_generator.LineTo(50, 60);
        m_generator.Stroke();
    }
    PDF::CObjectPtr m_pResources;
    BSE::CObjectPtr<BSE::CMemoryStream> m_pStream;
    G m_generator;
    std::vector<SPaint> m_paints;
};

DOC::CColorValue Value(std::initializer_list<double> components) {
    DOC::CColorValue v;
    for (double d : components)
        v.m_aComponents[v.m_nCount++] = d;
    return v;
}

std::vector<double> Numbers(const std::string& s) {
    std::vector<double> v;
    std::istringstream in(s);
    for (double d; in >> d;)
        v.push_back(d);
    return v;
}

struct SCase {
    const char* m_szName;
    std::function<void(SPage&, PDF::CDocument*)> m_steps;
};

class TraceAgrees : public ::testing::TestWithParam<SCase> {};

TEST_P(TraceAgrees, AtEveryPaint) {
    if (tooltest::Shell("mutool -v >/dev/null 2>&1").m_nExit != 0 || tooltest::Shell("qpdf --version >/dev/null 2>&1").m_nExit != 0)
        GTEST_SKIP() << "mutool or qpdf is not installed";
    doctest::SCreated doc;
    SPage page(doc.m_pDocument.get());
    PDF::CDocument* pDocument = doc.m_pDocument.get();
    page.m_generator.SetStrokeColorSpace(pDocument->GetStandardColorSpace(0));
    page.m_generator.SetStrokeColor(Value({0}));
    GetParam().m_steps(page, pDocument);
    page.m_generator.Close();
    std::string content(static_cast<size_t>(page.m_pStream->GetLength()), '\0');
    page.m_pStream->ReadAt(0, reinterpret_cast<unsigned char*>(content.data()), content.size());
    // The ExtGStates the writer added, as direct dictionaries of the page.
    std::string extGStates;
    PDF::CObjectPtr pCategory = (*page.m_pResources)["ExtGState"];
    if (!pCategory.IsNull()) {
        extGStates = "/ExtGState <<";
        for (int i = pCategory->GetBegin(); i != pCategory->GetEnd(); i = pCategory->GetNext(i)) {
            PDF::CObjectPtr pGs = pCategory->GetValue(i);
            extGStates += std::string(" /") + pCategory->GetKey(i) + " <<";
            for (int k = pGs->GetBegin(); k != pGs->GetEnd(); k = pGs->GetNext(k)) {
                PDF::CObjectPtr v = pGs->GetValue(k);
                std::string value = v->IsBoolean() ? (v->GetBooleanValue() ? "true" : "false")
                                   : v->IsName()  ? std::string("/") + v->GetName()
                                                  : contenttest::Num(v->GetRealValue());
                extGStates += std::string(" /") + pGs->GetKey(k) + " " + value;
            }
            extGStates += " >>";
        }
        extGStates += " >>";
    }
    const std::string path = ::testing::TempDir() + "generator_trace_" + GetParam().m_szName + ".pdf";
    std::ofstream(path, std::ios::binary) << contenttest::PagePdf(content, extGStates);
    EXPECT_EQ(tooltest::Shell("qpdf --check " + tooltest::Quoted(path) + " >/dev/null 2>&1").m_nExit, 0) << content;
    const tooltest::SRun run = tooltest::Shell("mutool trace " + tooltest::Quoted(path) + " 2>/dev/null");
    ASSERT_EQ(run.m_nExit, 0);
    std::vector<std::string> strokes;
    const std::regex stroke("<stroke_path [^>]*>");
    for (auto it = std::sregex_iterator(run.m_out.begin(), run.m_out.end(), stroke); it != std::sregex_iterator(); ++it)
        strokes.push_back(it->str());
    ASSERT_EQ(strokes.size(), page.m_paints.size()) << content;
    auto attribute = [](const std::string& s, const char* szName) {
        std::smatch m;
        return std::regex_search(s, m, std::regex(std::string(" ") + szName + "=\"([^\"]*)\"")) ? m[1].str() : std::string();
    };
    for (size_t i = 0; i < strokes.size(); ++i) {
        const SPaint& p = page.m_paints[i];
        const std::string& s = strokes[i];
        const std::string where = "paint " + std::to_string(i) + "\n" + content;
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
        EXPECT_NEAR(alpha.empty() ? 1.0 : std::stod(alpha), p.m_dAlpha, 1e-3) << where;
        EXPECT_EQ(attribute(s, "op") == "1", p.m_bOverprint) << where;
        // mutool's transform is the page's: y flipped in the 200 high box.
        const std::vector<double> t = Numbers(attribute(s, "transform"));
        ASSERT_EQ(t.size(), 6u) << where;
        const double* m = p.m_aMatrix;
        const double expected[6] = {m[0], -m[1], m[2], -m[3], m[4], 200 - m[5]};
        for (int k = 0; k < 6; ++k)
            EXPECT_NEAR(t[k], expected[k], 1e-3) << where << " element " << k;
    }
}

std::string CaseName(const ::testing::TestParamInfo<SCase>& info) { return info.param.m_szName; }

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
                  g.ConcatMatrix(0, 1, -1, 0, 100, 0);
                  p.Paint();
                  g.SetGraphicsStateParameter("OP", PDF::CObjectPtr(new PDF::CBooleanObject(true)).Get());
                  g.SetGraphicsStateParameter("OPM", PDF::CObjectPtr(new PDF::CIntegerObject(1)).Get());
                  g.SetGraphicsStateParameter("BM", PDF::CObjectPtr(new PDF::CNameObject("Multiply")).Get());
                  g.SetLineWidth(0.25);
                  p.Paint();
              }},
        SCase{"NestedSaves",
              [](SPage& p, PDF::CDocument* pDoc) {
                  G& g = p.m_generator;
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
              }}),
    CaseName);

} // namespace
