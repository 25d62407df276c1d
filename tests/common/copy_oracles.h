// The oracles of the copy tests over the corpus: the outline tree as qpdf reads it, and the
// pages as pdftoppm renders them.
#pragma once

#include <string>

#include "../pdf/objects/tool_test_util.h"

namespace copyoracle {

// The outline tree as qpdf reads it: title, open state and kids, nested.
inline std::string OutlineTree(const std::string& path) {
    return tooltest::Shell("timeout 60 qpdf --json --json-key=outlines " + tooltest::Quoted(path) +
                           " 2>/dev/null | /usr/bin/python3 -c \"import json,sys\n"
                           "def w(l): return [(i['title'], i['open'], w(i['kids'])) for i in l]\n"
                           "print(w(json.load(sys.stdin)['outlines']))\" 2>/dev/null")
        .m_out;
}

// The MD5 of every page rendered at 72 dpi, one line per page; the images are written with the
// prefix and removed again.
inline std::string PageRenderSums(const std::string& path, const std::string& prefix) {
    const std::string p = tooltest::Quoted(prefix);
    tooltest::Shell("timeout 120 pdftoppm -r 72 " + tooltest::Quoted(path) + " " + p + " 2>/dev/null");
    std::string sums = tooltest::Shell("timeout 60 md5sum " + p + "-*.ppm 2>/dev/null | cut -d' ' -f1").m_out;
    tooltest::Shell("rm -f " + p + "-*.ppm");
    return sums;
}

} // namespace copyoracle
