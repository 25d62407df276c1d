// What the two font corpus tests share: the list of known differences and its lookup.
#pragma once

#include <cstddef>
#include <string>

namespace fontcorpustest {

// A part of a file name, and why that file is known to differ.
struct SException {
    const char* m_szFile;
    const char* m_szReason;
};

// The reason of the first exception whose name part the file contains, or null.
template <std::size_t N> const char* ExceptionFor(const SException (&exceptions)[N], const std::string& file) {
    for (const SException& e : exceptions)
        if (file.find(e.m_szFile) != std::string::npos)
            return e.m_szReason;
    return nullptr;
}

} // namespace fontcorpustest
