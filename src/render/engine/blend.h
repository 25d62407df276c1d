// The blend functions of the transparent surface: B(Cb, Cs) for the sixteen blend modes, on
// additive bytes 0..255 (CMYK surfaces pass their complemented bytes).
#pragma once

namespace REN {

enum EBlendMode {
    eBlendNormal = 0,
    eBlendMultiply = 1,
    eBlendScreen = 2,
    eBlendOverlay = 3,
    eBlendDarken = 4,
    eBlendLighten = 5,
    eBlendColorDodge = 6,
    eBlendColorBurn = 7,
    eBlendHardLight = 8,
    eBlendSoftLight = 9,
    eBlendDifference = 10,
    eBlendExclusion = 11,
    eBlendHue = 12,
    eBlendSaturation = 13,
    eBlendColor = 14,
    eBlendLuminosity = 15,
    eBlendModeCount = 16
};

constexpr int kMaxBlendComponents = 32;

// x·y / 255 with the byte rounding (t + (t >> 8) + 1) >> 8, t = x·y.
inline int MulDiv255(int x, int y) {
    const int t = x * y;
    return (t + (t >> 8) + 1) >> 8;
}

// Fills n (at most 32) output components from the backdrop and source components. Mode 0 copies
// the source; a mode outside 0..15 leaves the output unchanged. The non-separable modes (12 to
// 15) work on components 1 to 3; with four components the fourth comes from the backdrop (12 to
// 14) or the source (15); with fewer than three components the colour of a gray is its own
// luminosity, so Hue, Saturation and Color keep the backdrop and Luminosity takes the source.
void Blend(int mode, int n, int* out, const int* backdrop, const int* source);

} // namespace REN
