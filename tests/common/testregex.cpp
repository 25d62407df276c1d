/*
 * Each call compiles its pattern anew, so a malformed one throws std::regex_error; matches pass
 * through one helper that copies them into plain strings, which outlive the match object.
 */
#include "testregex.h"

#include <regex>

namespace testregex {

namespace {

void Fill(const std::smatch& m, Groups* pGroups) {
    if (pGroups == nullptr)
        return;
    pGroups->clear();
    // An unmatched group still takes its slot, so the index stays the group number: "(a)|(b)" on
    // "b" gives "b", "", "b".
    for (size_t i = 0; i < m.size(); ++i)
        pGroups->push_back(m[i].matched ? m[i].str() : std::string());
}

} // namespace

bool Match(const std::string& text, const std::string& pattern, Groups* pGroups) {
    std::smatch m;
    // Returning before the fill leaves the caller's groups as they were when nothing matches.
    if (!std::regex_match(text, m, std::regex(pattern)))
        return false;
    Fill(m, pGroups);
    return true;
}

bool Search(const std::string& text, const std::string& pattern, Groups* pGroups) {
    std::smatch m;
    if (!std::regex_search(text, m, std::regex(pattern)))
        return false;
    Fill(m, pGroups);
    return true;
}

std::vector<Groups> All(const std::string& text, const std::string& pattern) {
    std::vector<Groups> all;
    // Named because the iterator keeps a pointer to the regex, which must outlive the loop.
    const std::regex re(pattern);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it) {
        Groups g;
        Fill(*it, &g);
        all.push_back(std::move(g));
    }
    return all;
}

std::string Replace(const std::string& text, const std::string& pattern, const std::string& format) {
    return std::regex_replace(text, std::regex(pattern), format);
}

} // namespace testregex
