// The content-stream parser agrees with mutool (mutooltrace.h): the path and image paints
// that "pdfdm parse" reports (kind, CTM, line width, device colour) equal those of
// "mutool trace" on every page of the samples and the veraPDF suite. Files that cannot match
// are listed with the reason.
#include "../common/mutooltrace.h"

namespace {

using mutooltrace::Field;
using mutooltrace::IsDevice;
using mutooltrace::Numbers;
using mutooltrace::SPage;
using mutooltrace::SPaint;

// A paint field "SPACE(c1,c2,...)"; false for a pattern (not compared).
bool Color(const std::string& f, SPaint& p) {
    const size_t open = f.find('(');
    if (open == std::string::npos)
        return true;
    const std::string space = f.substr(0, open);
    if (space == "Pattern")
        return false;
    if (IsDevice(space)) {
        p.m_colorSpace = space;
        p.m_color = Numbers(f.substr(open + 1, f.size() - open - 2), ',');
    }
    return true;
}

// "PaintPath ctm=a,b,c,d,e,f lw=W fill=DeviceRGB(1,0,0) stroke=..." and the image lines.
std::vector<SPage> ToolPages(const std::string& out) {
    std::vector<SPage> pages;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, 5, "page ") == 0) {
            pages.emplace_back();
            pages.back().m_nNumber = std::atoi(line.c_str() + 5);
            continue;
        }
        if (pages.empty())
            continue;
        const std::string kind = line.substr(0, line.find(' '));
        SPaint p;
        const std::vector<double> m = Numbers(Field(line, "ctm"), ',');
        if (m.size() == 6)
            std::copy(m.begin(), m.end(), p.m_aMatrix);
        std::vector<SPaint> paints;
        if (kind == "PaintPath") {
            const std::string fill = Field(line, "fill"), stroke = Field(line, "stroke");
            if (!fill.empty()) {
                SPaint q = p;
                q.m_kind = "fill";
                if (Color(fill, q))
                    paints.push_back(q);
            }
            if (!stroke.empty()) {
                SPaint q = p;
                q.m_kind = "stroke";
                q.m_dLineWidth = std::atof(Field(line, "lw").c_str());
                if (Color(stroke, q))
                    paints.push_back(q);
            }
        } else if (kind == "PaintImage") {
            p.m_kind = "image";
            paints.push_back(p);
        } else if (kind == "PaintImageMask") {
            p.m_kind = "mask";
            if (Color(Field(line, "fill"), p))
                paints.push_back(p);
        }
        for (const SPaint& q : paints)
            pages.back().m_paints.push_back(q);
    }
    return pages;
}

// Files whose pages cannot match, with the reason.
const std::map<std::string, const char*> kExceptions = {};

TEST(Trace, PaintsAgreeWithMutool) { mutooltrace::CompareWithMutool("pdfdm", "parse", ToolPages, kExceptions); }

} // namespace
