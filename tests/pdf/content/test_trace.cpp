// The parser's graphics state agrees with mutool's (mutooltrace.h): the paints that
// "pdfcontent ops" reports equal those of "mutool trace". Files that cannot match are listed
// with the reason.
#include "../../common/mutooltrace.h"

namespace {

using mutooltrace::IsDevice;
using mutooltrace::Numbers;
using mutooltrace::SPage;
using mutooltrace::SPaint;

// "Stroke ctm=a,b,c,d,e,f lw=W stroke=DeviceRGB(1,0,0)" and the like.
std::vector<SPage> ToolPages(const std::string& out) {
    std::vector<SPage> pages;
    std::istringstream in(out);
    std::string line;
    const auto field = mutooltrace::Field;
    auto color = [](const std::string& f, SPaint& p) {
        const size_t open = f.find('(');
        if (open == std::string::npos)
            return;
        const std::string family = f.substr(0, open);
        p.m_bPattern = family == "Pattern";
        if (IsDevice(family)) {
            p.m_colorSpace = family;
            p.m_color = Numbers(f.substr(open + 1, f.size() - open - 2), ',');
        }
    };
    while (std::getline(in, line)) {
        if (line.compare(0, 5, "page ") == 0) {
            pages.emplace_back();
            pages.back().m_nNumber = std::atoi(line.c_str() + 5);
            continue;
        }
        if (pages.empty())
            continue;
        std::vector<SPaint> paints;
        const std::string kind = line.substr(0, line.find(' '));
        SPaint p;
        const std::vector<double> m = Numbers(field(line, "ctm"), ',');
        if (m.size() == 6)
            std::copy(m.begin(), m.end(), p.m_aMatrix);
        const std::string lw = field(line, "lw");
        if (kind == "Stroke" || kind == "Fill" || kind == "FillAndStroke") {
            p.m_dLineWidth = std::atof(lw.c_str());
            if (kind != "Stroke") {
                SPaint fill = p;
                fill.m_kind = "fill";
                fill.m_dLineWidth = -1;
                color(field(line, "fill"), fill);
                paints.push_back(fill);
            }
            if (kind != "Fill") {
                SPaint stroke = p;
                stroke.m_kind = "stroke";
                color(field(line, "stroke"), stroke);
                paints.push_back(stroke);
            }
        } else if (kind == "PaintImage" || kind == "InlineImage") {
            const std::string fill = field(line, "fill");
            p.m_kind = fill.empty() ? "image" : "mask";
            if (!fill.empty())
                color(fill, p);
            paints.push_back(p);
        }
        // Pattern paints are a clip and the pattern's cells in mutool's trace: not compared.
        for (SPaint& q : paints)
            if (!q.m_bPattern)
                pages.back().m_paints.push_back(q);
    }
    return pages;
}

// Files whose pages cannot match, with the reason.
const std::map<std::string, const char*> kExceptions = {};

TEST(Trace, PaintsAgreeWithMutool) { mutooltrace::CompareWithMutool("pdfcontent", "ops", ToolPages, kExceptions); }

} // namespace
