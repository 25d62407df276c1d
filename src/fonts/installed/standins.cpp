// Characters that draw a glyph name of the standard fonts in an installed font laid out by
// Unicode which lacks the name's own character: the math and Greek glyphs of the Symbol font
// in OpenSymbol, say, whose Greek letters stand under their Greek codes and which has no
// private-use pieces of brackets.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "fonts/installed/installedfont.h"

namespace PDF {

namespace {

struct SStandIn {
    const char* m_szName;
    unsigned short m_aUnicodes[3]; // zero-terminated
};

// Sorted by name (strcmp).
const SStandIn kStandIns[] = {
    {"Delta", {0x0394, 0}},
    {"Omega", {0x03A9, 0}},
    {"arrowhorizex", {0x23AF, 0x2500, 0}},
    {"arrowvertex", {0x23D0, 0x2502, 0}},
    {"braceex", {0x23AA, 0}},
    {"braceleftbt", {0x23A9, 0}},
    {"braceleftmid", {0x23A8, 0}},
    {"bracelefttp", {0x23A7, 0}},
    {"bracerightbt", {0x23AD, 0}},
    {"bracerightmid", {0x23AC, 0}},
    {"bracerighttp", {0x23AB, 0}},
    {"bracketleftbt", {0x23A3, 0}},
    {"bracketleftex", {0x23A2, 0}},
    {"bracketlefttp", {0x23A1, 0}},
    {"bracketrightbt", {0x23A6, 0}},
    {"bracketrightex", {0x23A5, 0}},
    {"bracketrighttp", {0x23A4, 0}},
    {"copyrightsans", {0x00A9, 0}},
    {"copyrightserif", {0x00A9, 0}},
    {"fraction", {0x2215, 0}},
    {"integralbt", {0x2321, 0}},
    {"integralex", {0x23AE, 0}},
    {"integraltp", {0x2320, 0}},
    {"mu", {0x03BC, 0}},
    {"parenleftbt", {0x239D, 0}},
    {"parenleftex", {0x239C, 0}},
    {"parenlefttp", {0x239B, 0}},
    {"parenrightbt", {0x23A0, 0}},
    {"parenrightex", {0x239F, 0}},
    {"parenrighttp", {0x239E, 0}},
    {"radicalex", {0x203E, 0x00AF, 0}},
    {"registersans", {0x00AE, 0}},
    {"registerserif", {0x00AE, 0}},
    {"trademarksans", {0x2122, 0}},
    {"trademarkserif", {0x2122, 0}},
};

} // namespace

const unsigned short* FindStandInUnicodes(const char* szGlyphName) {
    if (szGlyphName == nullptr)
        return nullptr;
    const auto* pEnd = std::end(kStandIns);
    const auto* pAt =
        std::lower_bound(std::begin(kStandIns), pEnd, szGlyphName,
                         [](const SStandIn& s, const char* sz) { return std::strcmp(s.m_szName, sz) < 0; });
    return pAt != pEnd && std::strcmp(pAt->m_szName, szGlyphName) == 0 ? pAt->m_aUnicodes : nullptr;
}

} // namespace PDF
