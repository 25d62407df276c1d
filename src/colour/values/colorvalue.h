// The colour value record carried by the PDF objects, the content layers and the colour spaces.
#pragma once

#include <cmath>
#include <cstdint>

namespace DOC {

// A colour as a plain record: up to 32 components in the units of its colour space and the
// number of valid components (0: no colour). Components past the count are not part of the
// value. Copied by value.
//
// The packing operations understand the counts 1 (gray), 3 (RGB) and 4 (CMYK). They do not
// clamp: each component becomes trunc(255 x component) of which the low 8 bits are kept.
struct CColorValue {
    static constexpr int kMaxComponents = 32;

    double m_aComponents[kMaxComponents];
    int m_nCount;

    // All components 0, count 0.
    CColorValue() : m_aComponents{}, m_nCount(0) {}
    CColorValue(const CColorValue&) = default;
    // Copies all 32 components and the count.
    CColorValue& operator=(const CColorValue&) = default;

    // True when the counts are equal and every component below the count compares equal as a
    // double (a NaN never does). Two values with count 0 are equal. A count outside 0..32
    // compares only the 32 components there are.
    bool operator==(const CColorValue& other) const {
        if (m_nCount != other.m_nCount)
            return false;
        int n = ClampCount(m_nCount);
        for (int i = 0; i < n; ++i)
            if (!(m_aComponents[i] == other.m_aComponents[i]))
                return false;
        return true;
    }
    bool operator!=(const CColorValue& other) const { return !(*this == other); }

    bool IsSet() const { return m_nCount > 0; }

    // 0xBBGGRR (R in the low byte); -1 clears the value to count 0. Otherwise one gray
    // component (0.299 R + 0.587 G + 0.114 B) / 255.
    void SetGrayFromRGB(int32_t rgb) {
        if (rgb == -1) {
            m_nCount = 0;
            return;
        }
        double r = rgb & 0xFF, g = (rgb >> 8) & 0xFF, b = (rgb >> 16) & 0xFF;
        m_aComponents[0] = (0.299 * r + 0.587 * g + 0.114 * b) / 255.0;
        m_nCount = 1;
    }

    // 0xBBGGRR; -1 clears the value to count 0. Otherwise R/255, G/255, B/255.
    void SetRGB(int32_t rgb) {
        if (rgb == -1) {
            m_nCount = 0;
            return;
        }
        m_aComponents[0] = (rgb & 0xFF) / 255.0;
        m_aComponents[1] = ((rgb >> 8) & 0xFF) / 255.0;
        m_aComponents[2] = ((rgb >> 16) & 0xFF) / 255.0;
        m_nCount = 3;
    }

    // 0xBBGGRR from a gray (count 1) or RGB (count 3) value; 0 for any other count.
    int32_t ToRGB() const {
        if (m_nCount == 1) {
            int32_t g = LowByte(m_aComponents[0]);
            return g + 256 * g + 65536 * g;
        }
        if (m_nCount == 3)
            return LowByte(m_aComponents[0]) + 256 * LowByte(m_aComponents[1]) +
                   65536 * LowByte(m_aComponents[2]);
        return 0;
    }

    // Four values 0..255, each divided by 255.
    void SetCMYK(int c, int m, int y, int k) {
        m_aComponents[0] = c / 255.0;
        m_aComponents[1] = m / 255.0;
        m_aComponents[2] = y / 255.0;
        m_aComponents[3] = k / 255.0;
        m_nCount = 4;
    }
    // 0xCCMMYYKK.
    void SetCMYK(uint32_t cmyk) {
        SetCMYK(static_cast<int>(cmyk >> 24), static_cast<int>((cmyk >> 16) & 0xFF),
                static_cast<int>((cmyk >> 8) & 0xFF), static_cast<int>(cmyk & 0xFF));
    }

    // 0xCCMMYYKK from a CMYK value (count 4); a gray value (count 1) gives K = 255 minus its
    // gray byte and C = M = Y = 0; 0 for any other count.
    uint32_t ToCMYK() const {
        if (m_nCount == 1)
            return static_cast<uint32_t>(~LowByte(m_aComponents[0]) & 0xFF);
        if (m_nCount == 4)
            return (static_cast<uint32_t>(LowByte(m_aComponents[0])) << 24) |
                   (static_cast<uint32_t>(LowByte(m_aComponents[1])) << 16) |
                   (static_cast<uint32_t>(LowByte(m_aComponents[2])) << 8) |
                   static_cast<uint32_t>(LowByte(m_aComponents[3]));
        return 0;
    }

    // The count limited to the components the record has.
    static int ClampCount(int n) { return n < 0 ? 0 : n > kMaxComponents ? kMaxComponents : n; }

    // trunc(255 x v) modulo 256. A NaN, an infinity or a value whose integer part has no low
    // bits left in a double gives 0.
    static int32_t LowByte(double v) {
        double t = std::trunc(255.0 * v);
        if (!(std::fabs(t) < 9.2e18))
            return 0;
        return static_cast<int32_t>(static_cast<int64_t>(t) & 0xFF);
    }
};

} // namespace DOC
