// The colour value record carried by the PDF objects, the content layers and the colour spaces.
#pragma once

namespace DOC {

// A colour as a plain record: up to 32 components in the units of its colour space and the
// number of valid components (0: no colour). Components past the count are not part of the
// value. Copied by value.
struct CColorValue {
    static constexpr int kMaxComponents = 32;

    double m_aComponents[kMaxComponents];
    int m_nCount;

    // All components 0, count 0.
    CColorValue() : m_aComponents{}, m_nCount(0) {}
};

} // namespace DOC
