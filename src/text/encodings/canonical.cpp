/*
 * Finds the single-character canonical equivalent of a character by binary search in a constant
 * table.
 */
#include "text/encodings/canonical.h"

#include <algorithm>
#include <iterator>

namespace PDF {
namespace {

struct SEquivalent {
    unsigned int m_nCode, m_nEquivalent;
};

constexpr SEquivalent kEquivalents[] = {
#include "text/encodings/canonical.inc"
};

} // namespace

unsigned int GetCanonicalEquivalent(unsigned int unicode) {
    // The rows must be in ascending order of m_nCode; lower_bound stops at the first code not
    // below unicode, which may be another character's.
    const auto* it = std::lower_bound(std::begin(kEquivalents), std::end(kEquivalents), unicode,
                                      [](const SEquivalent& e, unsigned int u) { return e.m_nCode < u; });
    return it != std::end(kEquivalents) && it->m_nCode == unicode ? it->m_nEquivalent : 0;
}

} // namespace PDF
