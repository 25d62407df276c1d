/*
 * Computes blended colour values in integer arithmetic on bytes. Blend is the entry point and
 * sorts modes into three groups: a plain copy, functions applied to one component at a time, and
 * functions that treat three components as one colour. The last group is built from two steps,
 * setting a saturation and then a luminosity. Nothing is kept between calls.
 */
#include "render/engine/blend.h"

#include <cmath>
#include <cstdlib>

namespace REN {

namespace {

int Screen(int x, int y) { return x + y - MulDiv255(x, y); }

// Divides by 255 without a division, in a way that keeps full values full: 255 * 255 = 65025 gives
// (65025 + 254 + 1) >> 8 = 255.
int Rounded(int m) { return (m + (m >> 8) + 1) >> 8; }

int SoftLight(int b, int s) {
    const int u = 2 * s;
    // Sources from 128 up lighten the backdrop towards d, and lower ones darken it below.
    if (u > 254) {
        int d;
        if (b > 63) {
            d = static_cast<int>(std::sqrt(b * 0.00392156862745098) * 255);
        } else {
            // For dark backdrops this is ((16x - 12)x + 4)x with x = b / 255, where 3060 is 12 *
            // 255 and 1020 is 4 * 255. For b = 51, e is -114444, e2 is 571 * 51 = 29121 and d is
            // 114.
            const int e = (16 * b - 3060) * b;
            const int e2 = b * (Rounded(e) + 1020);
            d = Rounded(e2);
        }
        return b + Rounded((u - 255) * (d - b));
    }
    const int k = ((255 - u) * b - ((b * (u - 255) - 1) >> 8)) >> 8;
    return b - Rounded((255 - b) * k);
}

int Separable(int mode, int b, int s) {
    switch (mode) {
    case eBlendMultiply: return MulDiv255(s, b);
    case eBlendScreen: return Screen(s, b);
    case eBlendOverlay: return 2 * b > 254 ? Screen(s, 2 * b - 255) : MulDiv255(2 * b, s);
    case eBlendDarken: return s < b ? s : b;
    case eBlendLighten: return s > b ? s : b;
    case eBlendColorDodge:
        if (b == 0)
            return 0;
        // The comparison also guards the division: at s = 255 it cannot hold, so 255 is returned.
        // With b = 50 and s = 155 the result is 12750 / 100 = 127.
        return b < 255 - s ? 255 * b / (255 - s) : 255;
    case eBlendColorBurn:
        if (b == 255)
            return 255;
        // At s = 0 the comparison fails and 0 is returned, so s is never zero as a divisor.
        return 255 - b < s ? 255 - 255 * (255 - b) / s : 0;
    case eBlendHardLight: return 2 * s > 254 ? Screen(b, 2 * s - 255) : MulDiv255(2 * s, b);
    case eBlendSoftLight: return SoftLight(b, s);
    case eBlendDifference: return std::abs(b - s);
    case eBlendExclusion: return b + s - Rounded(2 * b * s);
    default: return s;
    }
}

int Lum(const int* c) { return (76 * c[0] + 149 * c[1] + 29 * c[2]) / 255; }

int Sat(const int* c) {
    int mx = c[0], mn = c[0];
    for (int i = 1; i < 3; ++i) {
        mx = c[i] > mx ? c[i] : mx;
        mn = c[i] < mn ? c[i] : mn;
    }
    return mx - mn;
}

void SetSat(const int* in, int s, int* out) {
    // Indices of max, mid, min.
    int imax = 0, imin = 0;
    for (int i = 1; i < 3; ++i) {
        if (in[i] > in[imax])
            imax = i;
        if (in[i] < in[imin])
            imin = i;
    }
    // With equal components both indices are 0, and the middle one would come out as 3, past the
    // end. Moving imin to 1 makes it 2.
    if (imax == imin) // all equal
        imin = imax == 0 ? 1 : 0;
    const int imid = 3 - imax - imin;
    const int mx = in[imax], mid = in[imid], mn = in[imin];
    // The spread is stretched to s with the minimum at 0: 10, 60, 110 with s = 50 becomes 0, 25,
    // 50. A gray has no spread to stretch and becomes 0.
    if (mx > mn) {
        out[imid] = (mid - mn) * s / (mx - mn);
        out[imax] = s;
    } else {
        out[imid] = 0;
        out[imax] = 0;
    }
    out[imin] = 0;
}

void SetLum(const int* in, int l, int* out) {
    const int d = l - Lum(in);
    for (int i = 0; i < 3; ++i)
        out[i] = in[i] + d;
    const int L = Lum(out);
    int n = out[0], x = out[0];
    for (int i = 1; i < 3; ++i) {
        n = out[i] < n ? out[i] : n;
        x = out[i] > x ? out[i] : x;
    }
    // Shifting can push components out of range. They are drawn towards L in proportion, which
    // brings the lowest to 0, or below the highest to 255, and changes the hue less than cutting
    // them off would.
    if (n < 0)
        for (int i = 0; i < 3; ++i)
            out[i] = L + L * (out[i] - L) / (L - n);
    if (x > 255)
        for (int i = 0; i < 3; ++i)
            out[i] = L + (out[i] - L) * (255 - L) / (x - L);
    for (int i = 0; i < 3; ++i)
        out[i] = out[i] < 0 ? 0 : out[i] > 255 ? 255 : out[i];
}

} // namespace

void Blend(int mode, int n, int* out, const int* backdrop, const int* source) {
    if (mode < 0 || mode >= eBlendModeCount)
        return;
    if (n > kMaxBlendComponents)
        n = kMaxBlendComponents;
    if (mode == eBlendNormal) {
        for (int i = 0; i < n; ++i)
            out[i] = source[i];
        return;
    }
    if (mode < eBlendHue) {
        for (int i = 0; i < n; ++i)
            out[i] = Separable(mode, backdrop[i], source[i]);
        return;
    }
    if (n < 3) {
        const int* from = mode == eBlendLuminosity ? source : backdrop;
        for (int i = 0; i < n; ++i)
            out[i] = from[i];
        return;
    }
    int t[3];
    switch (mode) {
    // Saturation is set before luminosity because changing the spread also shifts the luminosity,
    // which the second step then corrects.
    case eBlendHue:
        SetSat(source, Sat(backdrop), t);
        SetLum(t, Lum(backdrop), out);
        break;
    case eBlendSaturation:
        SetSat(backdrop, Sat(source), t);
        SetLum(t, Lum(backdrop), out);
        break;
    case eBlendColor: SetLum(source, Lum(backdrop), out); break;
    default: SetLum(backdrop, Lum(source), out); break;
    }
    for (int i = 3; i < n; ++i)
        out[i] = mode == eBlendLuminosity ? source[i] : backdrop[i];
}

} // namespace REN
