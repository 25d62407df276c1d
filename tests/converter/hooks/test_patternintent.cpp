// Painting with a Pattern colour space at PDF/A-1: an output without an output intent gets the
// generic RGB one (PDFBox Preflight rejects such painting without one), made after the content
// so that an output intent the content needs (CMYK) is still the one made; other outputs and
// PDF/A-2 outputs get none for it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "../../common/testregex.h"
#include "../../pdf/objects/tool_test_util.h"
#include "../keep_util.h"
#include "temp_folder.h"

namespace objhooks {
std::string WritePdf(const std::vector<std::string>& bodies);
std::string StreamBody(const std::string& dictionary, const std::string& data);
} // namespace objhooks

namespace patternintent {

// The output conditions of the output intents in the file, in order, each followed by its
// subtype: "sRGB IEC61966-2.1 GTS_PDFA1".
std::vector<std::string> OutputIntents(const std::string& file) {
    const std::string expanded =
        tooltest::RunProcess({"/usr/bin/qpdf", "--qdf", "--object-streams=disable", file, "-"}).m_out;
    std::vector<std::string> intents;
    size_t nPos = 0;
    while ((nPos = expanded.find("/Type /OutputIntent", nPos)) != std::string::npos) {
        const size_t nStart = expanded.rfind(" obj", nPos), nEnd = expanded.find("endobj", nPos);
        const std::string object = expanded.substr(nStart, nEnd - nStart);
        testregex::Groups condition, subtype;
        testregex::Search(object, "/OutputConditionIdentifier \\(([^)]*)\\)", &condition);
        testregex::Search(object, "/S /(\\w+)", &subtype);
        intents.push_back((condition.empty() ? "" : condition[1]) + " " + (subtype.empty() ? "" : subtype[1]));
        nPos = nEnd;
    }
    return intents;
}

TEST(PatternOutputIntent, PdfA1OutputThatPaintsWithAPatternGetsTheGenericRGBOutputIntent) {
    if (access("/usr/bin/qpdf", X_OK) != 0)
        GTEST_SKIP() << "needs qpdf";
    hooktest::CTempFolder folder("patternintent");
    // An axial shading pattern from black to white in DeviceGray, object 5.
    const std::string pattern = "<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 "
                                "100 0] /Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> >> >>";
    struct SCase {
        const char* szName;
        const char* szLevel;
        const char* szContent;
        std::vector<std::string> intents; // expected, the profile's identifier and the subtype
    };
    const std::vector<SCase> cases = {
        {"a shading pattern at PDF/A-1b", "pdfa-1b", "/Pattern cs /P scn 10 10 80 80 re f*",
         {"sRGB IEC61966-2.1 GTS_PDFA1"}},
        {"no pattern painted", "pdfa-1b", "0.5 g 10 10 80 80 re f*", {}},
        {"a pattern and DeviceCMYK: the CMYK output intent", "pdfa-1b",
         "/Pattern cs /P scn 10 10 80 80 re f* 0 0 1 0 k 20 20 10 10 re f", {"CMYK built-in profile GTS_PDFA1"}},
        {"a shading pattern at PDF/A-2b", "pdfa-2b", "/Pattern cs /P scn 10 10 80 80 re f*", {}},
    };
    std::vector<std::string> part1Outputs;
    for (size_t i = 0; i < cases.size(); ++i) {
        const SCase& c = cases[i];
        SCOPED_TRACE(c.szName);
        const std::string in = folder.Path("in" + std::to_string(i) + ".pdf");
        const std::string out = folder.Path("out" + std::to_string(i) + ".pdf");
        std::ofstream(in, std::ios::binary) << objhooks::WritePdf({
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R /Resources << /Pattern << /P 5 0 "
            "R >> >> >>",
            objhooks::StreamBody("", c.szContent),
            pattern,
        });
        tooltest::SProcessLimits limits;
        limits.m_nSeconds = 120;
        const tooltest::SProcess r =
            tooltest::RunProcess({tooltest::ToolPath("pdfconvert"), in, out, "--level", c.szLevel}, limits);
        EXPECT_EQ(r.m_nExit, 0) << r.m_out << r.m_err;
        EXPECT_EQ(OutputIntents(out), c.intents) << r.m_out;
        const tooltest::SProcess analysis = tooltest::RunProcess(
            {tooltest::ToolPath("pdfconvert"), out, out + ".ma.pdf", "--analyze-only", "--level", c.szLevel}, limits);
        EXPECT_EQ(analysis.m_nExit, 0) << analysis.m_out;
        if (std::string(c.szLevel) == "pdfa-1b")
            part1Outputs.push_back(out);
    }
    convtest::ExpectPreflightPasses(part1Outputs);
}

} // namespace patternintent
