// PDFBox Preflight's verdict on PDF/A-1b outputs of the converter, with the outputs it rejects
// for reasons that are not faults of the output listed.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "../../validator/preflight_util.h"

namespace preflightends {

struct SPreflightEnd {
    const char* szFile; // a part of the input's path
    const char* szWhy;
};

inline const SPreflightEnd kPreflightEnds[] = {
    {"6-3-6-t01-fail-a", "Preflight checks Type 3 glyph procedures apart from the page: their f paints in the "
                         "calibrated gray that the page sets before the text"},
    {"6-1-12-t10-fail-a", "the input maps the shown code to CID 65536, above the largest CID: the written CMap "
                          "leaves the range out and the code shows .notdef, which Preflight reports as a code "
                          "missing from the encoding"},
    {"6-7-2-t07-fail-j", "Preflight's XMP reader does not read a qualifier written as rdf:value"},
};

// Every output (input and output path) that Preflight rejects must be listed above.
inline void CheckPreflight(const std::vector<std::pair<std::string, std::string>>& outputs) {
    if (outputs.empty() || !preflighttest::Installed())
        return;
    std::vector<std::string> files;
    for (const auto& [input, output] : outputs)
        files.push_back(output);
    const std::map<std::string, bool> verdicts = preflighttest::PreflightVerdicts(files);
    for (const auto& [input, output] : outputs) {
        const auto it = verdicts.find(output);
        ASSERT_NE(it, verdicts.end()) << "Preflight gave no verdict on the output of " << input;
        bool bKnown = false;
        for (const SPreflightEnd& known : kPreflightEnds)
            bKnown = bKnown || input.find(known.szFile) != std::string::npos;
        if (!bKnown) {
            EXPECT_TRUE(it->second) << "Preflight rejects the PDF/A-1b output of " << input;
        }
    }
}

} // namespace preflightends
