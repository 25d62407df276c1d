/*
 * Cleans dot segments out of a path in one forward pass, and finds the part of a base path that
 * stays in front of a relative one. A merge calls BasePrefixLength first, joins the two texts and
 * then hands the result to RemoveDotSegments. Neither function keeps state between calls.
 */
#include "streams/path.h"

namespace BSE::detail {

template <class C> void RemoveDotSegments(const C* path, std::size_t n, std::vector<C>& out) {
    out.clear();
    out.reserve(n + 2);
    if (n == 0)
        return;
    const C slash = C('/');
    const C dot = C('.');
    std::size_t i = 0;
    const bool absolute = path[0] == slash;
    if (absolute) {
        out.push_back(slash);
        i = 1;
    }
    // The bottom is where output may be cut back to; above it, the start of every
    // copied segment, so that ".." can take the last one back.
    std::size_t bottom = out.size();
    std::vector<std::size_t> starts;
    while (i < n) {
        std::size_t end = i;
        while (end < n && path[end] != slash)
            ++end;
        const std::size_t length = end - i;
        const bool hasSlash = end < n;
        const std::size_t next = hasSlash ? end + 1 : end;
        if (length == 1 && path[i] == dot) {
            // "." is dropped.
        } else if (length == 2 && path[i] == dot && path[i + 1] == dot) {
            // In "/a/b/../c" the recorded starts are 1 and 3, so ".." cuts the output back to
            // "/a/" and the result is "/a/c".
            if (!starts.empty()) {
                out.resize(starts.back());
                starts.pop_back();
            } else if (absolute) {
                out.resize(bottom);
            } else {
                // With no segment left to take back, "../" is written and bottom moves behind it,
                // so that a later ".." cannot remove it: "../../x" stays as it is.
                out.resize(bottom);
                out.push_back(dot);
                out.push_back(dot);
                out.push_back(slash);
                bottom = out.size();
            }
        } else if (length == 0) {
            // An empty segment (two slashes in a row) stays.
            out.push_back(slash);
        } else {
            starts.push_back(out.size());
            out.insert(out.end(), path + i, path + next);
        }
        i = next;
    }
    if (out.empty()) {
        out.push_back(dot);
        out.push_back(slash);
    }
}

// Searches from the end: "a/b/c" gives 4, a base without a slash gives 0.
template <class C> std::size_t BasePrefixLength(const C* base, std::size_t n) {
    for (std::size_t i = n; i > 0; --i) {
        if (base[i - 1] == C('/'))
            return i;
    }
    return 0;
}

// The template bodies are in this source file, so each unit type in use needs its instantiation
// here.
template void RemoveDotSegments<char>(const char*, std::size_t, std::vector<char>&);
template void RemoveDotSegments<unsigned short>(const unsigned short*, std::size_t,
                                                std::vector<unsigned short>&);
template std::size_t BasePrefixLength<char>(const char*, std::size_t);
template std::size_t BasePrefixLength<unsigned short>(const unsigned short*, std::size_t);

} // namespace BSE::detail
