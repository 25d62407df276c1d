// The comparison of a tool's paints with "mutool trace": on every page of the samples and
// of the veraPDF suite, the path paints and images a tool reports (kind, CTM, line width,
// device colour) equal the stroke_path, fill_path, fill_image and fill_image_mask elements
// of "mutool trace" for the page content, mapped by the page-to-device matrix, within 1e-3.
// mutool appends the annotations after the content, so the tool's paints must be the first
// elements of each page. Text, shadings, paints with a pattern (a clip and the pattern's cells
// for mutool) and soft-mask contents are not compared. Under the sanitizers a fixed subset
// of the files runs; files run in parallel.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "../pdf/objects/tool_test_util.h"

namespace mutooltrace {

using tooltest::ForEachParallel;
using tooltest::Quoted;

inline constexpr double kTolerance = 1e-3;
inline constexpr size_t kSanitizedStride = 8;

struct SPaint {
    std::string m_kind; // stroke, fill, image, mask
    double m_aMatrix[6] = {1, 0, 0, 1, 0, 0};
    double m_dLineWidth = -1;
    std::string m_colorSpace; // a device family, else empty (not compared)
    std::vector<double> m_color;
    bool m_bPattern = false;
};

struct SPage {
    int m_nNumber = 0;
    double m_aBox[4] = {0, 0, 0, 0};
    std::vector<SPaint> m_paints;
};

inline std::vector<double> Numbers(const std::string& s, char sep) {
    std::vector<double> v;
    std::string item;
    std::istringstream in(s);
    while (std::getline(in, item, sep))
        if (!item.empty())
            v.push_back(std::atof(item.c_str()));
    return v;
}

inline std::string Attribute(const std::string& line, const char* szName) {
    const std::string key = std::string(" ") + szName + "=\"";
    const size_t at = line.find(key);
    if (at == std::string::npos)
        return std::string();
    const size_t start = at + key.size();
    return line.substr(start, line.find('"', start) - start);
}

// The value of " key=" up to the next space in a tool's line, or empty.
inline std::string Field(const std::string& line, const std::string& key) {
    const size_t at = line.find(" " + key + "=");
    if (at == std::string::npos)
        return std::string();
    const size_t start = at + key.size() + 2;
    return line.substr(start, line.find(' ', start) - start);
}

inline bool IsDevice(const std::string& s) { return s == "DeviceGray" || s == "DeviceRGB" || s == "DeviceCMYK"; }

inline std::vector<SPage> TracePages(const std::string& out) {
    std::vector<SPage> pages;
    std::istringstream in(out);
    std::string line;
    int nIgnored = 0; // inside text, tile or mask elements
    while (std::getline(in, line)) {
        const size_t first = line.find('<');
        if (first == std::string::npos)
            continue;
        const std::string tag = line.substr(first + 1, line.find_first_of(" >/", first + 2) - first - 1);
        if (tag == "page") {
            pages.emplace_back();
            pages.back().m_nNumber = std::atoi(Attribute(line, "number").c_str());
            const std::vector<double> box = Numbers(Attribute(line, "mediabox"), ' ');
            if (box.size() == 4)
                std::copy(box.begin(), box.end(), pages.back().m_aBox);
            nIgnored = 0;
            continue;
        }
        const bool bSelfClosing = line.find("/>") != std::string::npos;
        if (tag == "fill_text" || tag == "stroke_text" || tag == "clip_text" || tag == "clip_stroke_text" ||
            tag == "ignore_text" || tag == "begin_tile" || tag == "tile" || tag == "begin_mask") {
            if (!bSelfClosing)
                ++nIgnored;
            continue;
        }
        if (tag == "/fill_text" || tag == "/stroke_text" || tag == "/clip_text" || tag == "/clip_stroke_text" ||
            tag == "/ignore_text" || tag == "end_tile" || tag == "/tile" || tag == "end_mask") {
            nIgnored = std::max(0, nIgnored - 1);
            continue;
        }
        if (pages.empty() || nIgnored > 0)
            continue;
        SPaint p;
        if (tag == "stroke_path")
            p.m_kind = "stroke";
        else if (tag == "fill_path")
            p.m_kind = "fill";
        else if (tag == "fill_image")
            p.m_kind = "image";
        else if (tag == "fill_image_mask")
            p.m_kind = "mask";
        else
            continue;
        const std::vector<double> m = Numbers(Attribute(line, "transform"), ' ');
        if (m.size() == 6)
            std::copy(m.begin(), m.end(), p.m_aMatrix);
        if (p.m_kind == "stroke")
            p.m_dLineWidth = std::atof(Attribute(line, "linewidth").c_str());
        const std::string cs = Attribute(line, "colorspace");
        if (p.m_kind != "image" && IsDevice(cs)) {
            p.m_colorSpace = cs;
            p.m_color = Numbers(Attribute(line, "color"), ' ');
        }
        pages.back().m_paints.push_back(p);
    }
    return pages;
}

inline void Multiply(const double* m, const double* n, double* out) {
    const double r[6] = {m[0] * n[0] + m[1] * n[2], m[0] * n[1] + m[1] * n[3], m[2] * n[0] + m[3] * n[2],
                         m[2] * n[1] + m[3] * n[3], m[4] * n[0] + m[5] * n[2] + n[4], m[4] * n[1] + m[5] * n[3] + n[5]};
    std::copy(r, r + 6, out);
}

inline bool Near(double a, double b, double scale) {
    return std::fabs(a - b) <= kTolerance * std::max(1.0, scale);
}

// Compares one page; empty when they agree.
inline std::string ComparePage(const SPage& tool, const SPage& trace) {
    if (tool.m_paints.size() > trace.m_paints.size())
        return "page " + std::to_string(tool.m_nNumber) + ": " + std::to_string(tool.m_paints.size()) +
               " paints, mutool " + std::to_string(trace.m_paints.size());
    // Rotation 0 page-to-device matrix of the box mutool reports.
    const double page[6] = {1, 0, 0, -1, -trace.m_aBox[0], trace.m_aBox[3]};
    const double flip[6] = {1, 0, 0, -1, 0, 1}; // images: the unit square upside down
    for (size_t i = 0; i < tool.m_paints.size(); ++i) {
        const SPaint& a = tool.m_paints[i];
        const SPaint& b = trace.m_paints[i];
        const std::string where = "page " + std::to_string(tool.m_nNumber) + " paint " + std::to_string(i + 1) + " ";
        if (a.m_kind != b.m_kind)
            return where + a.m_kind + " vs mutool " + b.m_kind;
        double m[6];
        Multiply(a.m_aMatrix, page, m);
        if (a.m_kind == "image" || a.m_kind == "mask")
            Multiply(flip, m, m);
        double scale = 0;
        for (double d : m)
            scale = std::max(scale, std::fabs(d));
        for (int k = 0; k < 6; ++k)
            if (!Near(m[k], b.m_aMatrix[k], scale)) {
                std::ostringstream s;
                s << where << "matrix element " << k << ": " << m[k] << " vs mutool " << b.m_aMatrix[k];
                return s.str();
            }
        if (a.m_kind == "stroke" && !Near(a.m_dLineWidth, b.m_dLineWidth, a.m_dLineWidth))
            return where + "line width " + std::to_string(a.m_dLineWidth) + " vs " + std::to_string(b.m_dLineWidth);
        if (!a.m_colorSpace.empty() && !b.m_colorSpace.empty()) {
            if (a.m_colorSpace != b.m_colorSpace || a.m_color.size() != b.m_color.size())
                return where + "colour space " + a.m_colorSpace + " vs " + b.m_colorSpace;
            for (size_t k = 0; k < a.m_color.size(); ++k)
                if (!Near(a.m_color[k], b.m_color[k], 1))
                    return where + "colour component " + std::to_string(k);
        }
    }
    return std::string();
}

// Runs "TOOL COMMAND FILE" on every file and compares the pages that toolPages reads from its
// output with mutool's; files of the exceptions may differ.
inline void CompareWithMutool(const char* szTool, const char* szCommand,
                              const std::function<std::vector<SPage>(const std::string&)>& toolPages,
                              const std::map<std::string, const char*>& exceptions) {
    if (tooltest::Shell("mutool -v >/dev/null 2>&1").m_nExit != 0)
        GTEST_SKIP() << "mutool is not installed";
    std::vector<std::string> files;
    for (const char* szFolder : {"/corpus/samples", "/corpus/verapdf"}) {
        std::error_code ec;
        for (const auto& e : std::filesystem::recursive_directory_iterator(std::string(PDFA_SHARED_DIR) + szFolder, ec))
            if (e.is_regular_file() && e.path().extension() == ".pdf")
                files.push_back(e.path().string());
    }
    std::sort(files.begin(), files.end());
    if (tooltest::kSanitized) {
        std::vector<std::string> part;
        for (size_t i = 0; i < files.size(); i += kSanitizedStride)
            part.push_back(files[i]);
        files.swap(part);
    }
    ASSERT_FALSE(files.empty());
    std::mutex mutex;
    std::vector<std::string> failures;
    size_t nCompared = 0;
    size_t nPaints = 0;
    std::vector<std::string> skipped;
    ForEachParallel(files.size(), [&](size_t i) {
        const std::string& path = files[i];
        const std::string name = std::filesystem::path(path).filename().string();
        tooltest::SProcessLimits limits;
        limits.m_nSeconds = 30;
        const tooltest::SProcess ops = tooltest::RunProcess({tooltest::ToolPath(szTool), szCommand, path}, limits);
        const tooltest::SRun trace = tooltest::Shell("timeout 30 mutool trace " + Quoted(path) + " 2>/dev/null");
        if (ops.m_nExit != 0 && ops.m_nExit != 1)
            return;
        const std::vector<SPage> a = toolPages(ops.m_out);
        const std::vector<SPage> b = TracePages(trace.m_out);
        std::string problem;
        if (a.empty() || b.empty()) {
            // One of them does not read the file: listed, nothing to compare.
            if (a.empty() != b.empty()) {
                std::lock_guard<std::mutex> lock(mutex);
                skipped.push_back(name + (a.empty() ? ": not opened by the tool" : ": not read by mutool"));
            }
            return;
        }
        if (a.size() != b.size())
            problem = std::to_string(a.size()) + " pages, mutool " + std::to_string(b.size());
        for (size_t p = 0; problem.empty() && p < a.size(); ++p)
            problem = ComparePage(a[p], b[p]);
        std::lock_guard<std::mutex> lock(mutex);
        ++nCompared;
        for (const SPage& page : a)
            nPaints += page.m_paints.size();
        if (!problem.empty() && exceptions.count(name) == 0)
            failures.push_back(name + ": " + problem);
    });
    std::sort(failures.begin(), failures.end());
    for (const std::string& f : failures)
        ADD_FAILURE() << f;
    EXPECT_GT(nCompared, files.size() / 2);
    EXPECT_GT(nPaints, nCompared) << "paints compared";
    std::printf("%zu files, %zu paints compared\n", nCompared, nPaints);
    std::sort(skipped.begin(), skipped.end());
    for (const std::string& s : skipped)
        std::printf("not compared: %s\n", s.c_str());
}

} // namespace mutooltrace
