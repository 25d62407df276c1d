// Path texts: dot-segment removal, merging with a base path, the relative test.
//
// One implementation serves the UTF-16 names (NormalizePath, CombinePath) and the
// 8-bit names used on URI paths (PathRemoveDotSegments, PathMerge). The string
// arguments are any string class of char or unsigned short units with size(),
// operator[] and resize() (std::string, std::basic_string<unsigned short>).
//
// Dot-segment removal: a leading slash stays; a "." segment is dropped; a ".."
// segment removes the segment before it, stays at the root of an absolute path
// and survives as "../" at the start of a relative path; an empty segment (two
// slashes) is kept; an empty result becomes "./". An empty path is left alone.
// There is no limit on the number of segments.
#pragma once

#include <cstddef>
#include <vector>

namespace BSE {

namespace detail {

// The dot-segment removal of the units in [path, path + n) into out.
template <class C> void RemoveDotSegments(const C* path, std::size_t n, std::vector<C>& out);
// The base part that a relative path is put behind: up to and including the last slash.
template <class C> std::size_t BasePrefixLength(const C* base, std::size_t n);

template <class S> void Assign(S& target, const std::vector<typename S::value_type>& units) {
    target.resize(units.size());
    for (std::size_t i = 0; i < units.size(); ++i)
        target[i] = units[i];
}

} // namespace detail

// True when the path is null or empty or its first unit is not a slash.
template <class C> bool PathIsRelative(const C* path) {
    return path == nullptr || path[0] != C('/');
}

// Removes the dot segments in place; always true.
template <class S> bool PathRemoveDotSegments(S& path) {
    using C = typename S::value_type;
    if (path.size() == 0)
        return true;
    std::vector<C> in(path.size());
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = path[i];
    std::vector<C> out;
    detail::RemoveDotSegments(in.data(), in.size(), out);
    detail::Assign(path, out);
    return true;
}

// Makes the path absolute against the base path: an empty path becomes a copy of
// the base; a relative path gets the base's text up to and including its last
// slash in front (nothing when the base has none); then the dot segments are
// removed. Always true.
template <class S> bool PathMerge(S& path, const S& base) {
    using C = typename S::value_type;
    std::vector<C> merged;
    if (path.size() == 0) {
        merged.resize(base.size());
        for (std::size_t i = 0; i < base.size(); ++i)
            merged[i] = base[i];
    } else {
        if (path[0] != C('/')) {
            std::vector<C> b(base.size());
            for (std::size_t i = 0; i < b.size(); ++i)
                b[i] = base[i];
            merged.assign(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(
                                                     detail::BasePrefixLength(b.data(), b.size())));
        }
        for (std::size_t i = 0; i < path.size(); ++i)
            merged.push_back(path[i]);
    }
    std::vector<C> out;
    if (!merged.empty())
        detail::RemoveDotSegments(merged.data(), merged.size(), out);
    detail::Assign(path, out);
    return true;
}

// The UTF-16 names of the same operations.
template <class S> bool NormalizePath(S& path) {
    return PathRemoveDotSegments(path);
}
template <class S> bool CombinePath(S& path, const S& base) {
    return PathMerge(path, base);
}

} // namespace BSE
