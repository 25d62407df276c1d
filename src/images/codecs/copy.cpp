// Copying the current image of one codec into another, with size, resolution and colour
// changes applied together: every row written has the destination's size and colour model.
#include <algorithm>
#include <cstring>
#include <vector>

#include "base/error.h"
#include "colour/cms.h"
#include "images/codecs/codec.h"

namespace PDF {

namespace {

// Redraws the current image of one codec into another. CopyImage first settles the target size and
// resolution, then the output colour type and compression, and only after BeginImage does it touch
// pixels. Rows follow one path: ReadRow, Unpack to 16-bit samples, an optional palette or CMYK
// conversion in the load lambda, scaling, Pack and WriteRow. Working on unpacked samples lets the
// same scaling loops serve every depth. Destination rows are written in order from 0, and source
// rows are requested in rising order too.
constexpr double kInchPerMM = 0.03937007874015748;

// Unpacks n samples of b bits (1 to 16) starting at a byte boundary.
void Unpack(const unsigned char* p, size_t n, int b, uint16_t* out) {
    if (b == 8) {
        for (size_t i = 0; i < n; ++i)
            out[i] = p[i];
    } else if (b == 16) {
        // Two-byte samples are big-endian, the high byte first.
        for (size_t i = 0; i < n; ++i)
            out[i] = static_cast<uint16_t>((p[2 * i] << 8) | p[2 * i + 1]);
    } else {
        const unsigned mask = (1u << b) - 1u;
        size_t bit = 0;
        // The first sample lies in the high bits of a byte. With b = 2, sample 1 starts at bit 2,
        // so the byte is shifted right by 8 - 2 - 2 = 4 and masked with 3.
        for (size_t i = 0; i < n; ++i, bit += static_cast<size_t>(b))
            out[i] = static_cast<uint16_t>((p[bit >> 3] >> (8 - b - static_cast<int>(bit & 7))) & mask);
    }
}

// The inverse of Unpack, with the same bit and byte order. Values are cut to their low b bits, not
// clamped, and the n samples must fit in nBytes.
void Pack(const uint16_t* v, size_t n, int b, unsigned char* p, size_t nBytes) {
    // The branch for small samples ORs its bits in and the caller reuses one row buffer, so bits
    // of the previous row would show through without this.
    std::memset(p, 0, nBytes);
    if (b == 8) {
        for (size_t i = 0; i < n; ++i)
            p[i] = static_cast<unsigned char>(v[i]);
    } else if (b == 16) {
        for (size_t i = 0; i < n; ++i) {
            p[2 * i] = static_cast<unsigned char>(v[i] >> 8);
            p[2 * i + 1] = static_cast<unsigned char>(v[i]);
        }
    } else {
        size_t bit = 0;
        for (size_t i = 0; i < n; ++i, bit += static_cast<size_t>(b))
            p[bit >> 3] |= static_cast<unsigned char>((v[i] & ((1u << b) - 1u)) << (8 - b - static_cast<int>(bit & 7)));
    }
}

} // namespace

// Returns false for unusable arguments, an unsupported compression, an impossible size or a
// failing BeginImage. The parameters are also an output: m_bConvertCMYK comes back telling whether
// the conversion really takes place.
bool CCodec::CopyImage(CCodec* pSource, CCodecCopyParameters* pParameters) {
    if (BSE::IsNull(this) || BSE::IsNull(pSource) || pParameters == nullptr || !m_pOutput)
        return false;
    CCodecCopyParameters& par = *pParameters;
    if (!par.IsValidCompression()) {
        BSE::ReportError(m_pErrorContext, new BSE::CError(kCodecInvalidCompression));
        return false;
    }
    const int64_t w = pSource->GetWidth(), h = pSource->GetHeight();
    const int nComponents = pSource->GetComponents();
    const int nBits = pSource->GetBitsPerComponent();
    // Width and height are divisors below, and samples are held in uint16_t, hence the limit of 16
    // bits.
    if (w <= 0 || h <= 0 || nComponents <= 0 || nBits <= 0 || nBits > 16)
        return false;
    const double x = pSource->GetResolutionX();
    double y = pSource->GetResolutionY();
    if (y != x)
        y = x;
    // Target size and resolution.
    int64_t W = w, H = h;
    double res = x;
    // Setting one side derives the other from the source proportions, rounded down: a 1000 x 500
    // source with px = 300 becomes 300 x 150.
    auto byWidth = [&](int64_t px) { W = px, H = h * px / w; };
    auto byHeight = [&](int64_t px) { H = px, W = w * px / h; };
    // A size in pixels wins over millimetres and resolution, and width wins over height. The
    // millimetres or the resolution then set only the stored resolution; with neither given, it
    // scales along with the pixels so that the printed size stays the same.
    if (par.m_iWidth > 0 || par.m_iHeight > 0) {
        if (par.m_iWidth > 0)
            byWidth(par.m_iWidth);
        else
            byHeight(par.m_iHeight);
        if (par.m_iWidthMM > 0)
            res = W / (par.m_iWidthMM * kInchPerMM);
        else if (par.m_iHeightMM > 0)
            res = H / (par.m_iHeightMM * kInchPerMM);
        else if (par.m_dResolution > 0)
            res = par.m_dResolution;
        else
            res = x * static_cast<double>(W) / static_cast<double>(w);
    } else if (par.m_iWidthMM > 0 || par.m_iHeightMM > 0) {
        const double inch = par.m_iWidthMM > 0 ? par.m_iWidthMM * kInchPerMM : par.m_iHeightMM * kInchPerMM;
        // Physical size and resolution together fix the pixel count: 100 mm at 300 dpi is 3.937
        // inches, and 1181.1 is cut to 1181 pixels.
        if (par.m_dResolution > 0) {
            par.m_iWidthMM > 0 ? byWidth(static_cast<int64_t>(inch * par.m_dResolution))
                               : byHeight(static_cast<int64_t>(inch * par.m_dResolution));
            res = par.m_dResolution;
        } else if (par.m_bResample) {
            // With no target resolution the source's own is kept, and the pixel count changes to
            // reach the physical size.
            par.m_iWidthMM > 0 ? byWidth(static_cast<int64_t>(inch * x)) : byHeight(static_cast<int64_t>(inch * x));
        } else {
            // Without resampling the pixels stay as they are and only the resolution moves: 1000
            // pixels over 100 mm give 254 dpi.
            res = (par.m_iWidthMM > 0 ? w : h) / inch;
        }
    } else if (par.m_dResolution > 0) {
        // Without resampling, or when the source has no resolution to compare with, the new value
        // is merely recorded and the pixel count is kept.
        if (par.m_bResample && x > 0) {
            W = static_cast<int64_t>(w * par.m_dResolution / x);
            H = static_cast<int64_t>(h * par.m_dResolution / y);
        }
        res = par.m_dResolution;
    }
    // Rounding down can leave a side at 0, for example a 1000 x 1 source reduced to width 100. The
    // row size passed is that of 16-bit samples, the largest that can occur here.
    if (W <= 0 || H <= 0 || !CheckImageSize(W, H, W * nComponents * 2))
        return false;
    // Growth in either direction selects replication for both axes; averaging is used only when
    // neither side grows.
    const bool bUp = W > w || H > h;
    const bool bDown = !bUp && (W < w || H < h);

    // Destination format.
    const int iType = pSource->GetColorType();
    const bool bPalette = iType == eCodecPalette && pSource->GetPalette() != nullptr && pSource->GetPaletteSize() > 0;
    // Conversion needs 8-bit, four-component CMYK data and a transform from the colour manager. If
    // one of these is missing, the image stays CMYK.
    bool bCMYK = par.m_bConvertCMYK && iType == eCodecCMYK && nBits == 8 && nComponents == 4 && par.m_pColorManager != nullptr;
    DOC::CColorTransform* pTransform = bCMYK ? par.m_pColorManager->GetCMYKToPackedRGBTransform() : nullptr;
    if (pTransform == nullptr)
        bCMYK = false;
    par.m_bConvertCMYK = bCMYK;
    int iCompression = par.m_iColorCompression;
    bool bExpand = false;
    if (nBits == 1 && nComponents == 1 && iType != eCodecPalette) {
        iCompression = par.m_iBitonalCompression;
    } else if (iType == eCodecPalette) {
        iCompression = par.m_iPaletteCompression;
        // Without a usable palette there is nothing to expand with, so the indices are copied as
        // they are.
        bExpand = bPalette && (par.m_bExpandPalette || iCompression == 1 || iCompression == kCodecCompressionOldJPEG);
    } else if (iCompression == kCodecCompressionOldJPEG && nComponents != 1 && nComponents != 3) {
        iCompression = 3;
    }
    ClearImage();
    SetWidth(static_cast<int32_t>(W));
    SetHeight(static_cast<int32_t>(H));
    SetComponents(nComponents);
    SetBitsPerComponent(nBits);
    SetColorType(iType);
    // Both conversions end in 8-bit RGB, replacing the source layout set just above.
    if (bCMYK || bExpand) {
        SetColorType(eCodecRGB);
        SetComponents(3);
        SetBitsPerComponent(8);
    }
    SetResolutionX(res);
    SetResolutionY(res);
    // An index means nothing once the pixels are RGB, so expansion drops it.
    SetTransparentIndex(bExpand ? -1 : pSource->GetTransparentIndex());
    SetPremultiplied(pSource->GetPremultiplied());
    SetCompression(iCompression);
    SetQuality(par.m_iQuality);
    if (iType == eCodecPalette && !bExpand && bPalette) {
        const size_t n = static_cast<size_t>(pSource->GetPaletteSize()) * 3;
        // The destination gets its own copy, so it does not depend on the source codec's palette
        // memory.
        auto* p = new unsigned char[n];
        std::memcpy(p, pSource->GetPalette(), n);
        SetPalette(p);
        SetPaletteSize(pSource->GetPaletteSize());
    }
    // Read back after the setters, so that these describe the converted pixels rather than the
    // source.
    const int nOutComponents = GetComponents();
    const int nOutBits = GetBitsPerComponent();
    if (!BeginImage())
        return false;

    // One source row, unpacked and converted to the destination's colour model.
    const size_t nSourceRow = pSource->GetRowBytes();
    // Sized for 16-bit samples even if the codec reports a shorter row, so Unpack stays inside the
    // buffer at any accepted depth.
    std::vector<unsigned char> raw(std::max<size_t>(nSourceRow, static_cast<size_t>(w) * nComponents * 2));
    std::vector<uint16_t> unpacked(static_cast<size_t>(w) * nComponents);
    std::vector<uint16_t> converted(static_cast<size_t>(w) * nOutComponents);
    std::vector<unsigned char> cmykIn(bCMYK ? static_cast<size_t>(w) * 4 : 0), rgbOut(bCMYK ? static_cast<size_t>(w) * 3 : 0);
    const unsigned char* pal = pSource->GetPalette();
    const int nPal = pSource->GetPaletteSize();
    auto load = [&](int64_t row) {
        // An unreadable row becomes zeros and is flagged on the source codec; the copy goes on
        // with the next row.
        if (!pSource->ReadRow(static_cast<int>(row), raw.data())) {
            std::memset(raw.data(), 0, raw.size());
            pSource->m_bRowError = true;
        }
        Unpack(raw.data(), unpacked.size(), nBits, unpacked.data());
        if (bExpand) {
            for (size_t i = 0; i < static_cast<size_t>(w); ++i) {
                // Indices past the palette use its last entry: index 20 with 16 colours reads
                // entry 15.
                const size_t e = std::min<size_t>(unpacked[i], static_cast<size_t>(nPal - 1)) * 3;
                converted[i * 3] = pal[e];
                converted[i * 3 + 1] = pal[e + 1];
                converted[i * 3 + 2] = pal[e + 2];
            }
        } else if (bCMYK) {
            for (size_t i = 0; i < cmykIn.size(); ++i)
                cmykIn[i] = static_cast<unsigned char>(unpacked[i]);
            // A failed transform leaves the row black instead of stopping the copy.
            if (!pTransform->Transform(cmykIn.data(), rgbOut.data(), static_cast<size_t>(w)))
                std::memset(rgbOut.data(), 0, rgbOut.size());
            for (size_t i = 0; i < rgbOut.size(); ++i)
                converted[i] = rgbOut[i];
        } else {
            converted = unpacked;
        }
    };
    const size_t nOut = static_cast<size_t>(W) * nOutComponents;
    std::vector<uint16_t> outValues(nOut);
    std::vector<unsigned char> outRow(GetRowBytes() > 0 ? GetRowBytes() : (nOut * nOutBits + 7) / 8);
    const size_t nPackBytes = std::min(outRow.size(), (nOut * static_cast<size_t>(nOutBits) + 7) / 8);
    bool bOK = true;
    if (!bUp && !bDown) {
        for (int64_t r = 0; r < H && bOK; ++r) {
            load(r);
            Pack(converted.data(), nOut, nOutBits, outRow.data(), nPackBytes);
            bOK = WriteRow(static_cast<int>(r), outRow.data());
        }
    } else if (bUp) {
        // Consecutive output rows often map to one source row, which is then loaded once: with h =
        // 2 and H = 4 the source rows are 0, 0, 1, 1.
        int64_t loaded = -1;
        for (int64_t r = 0; r < H && bOK; ++r) {
            const int64_t sr = r * h / H;
            if (sr != loaded) {
                load(sr);
                loaded = sr;
            }
            for (int64_t k = 0; k < W; ++k) {
                const int64_t sc = k * w / W;
                for (int c = 0; c < nOutComponents; ++c)
                    outValues[static_cast<size_t>(k * nOutComponents + c)] = converted[static_cast<size_t>(sc * nOutComponents + c)];
            }
            Pack(outValues.data(), nOut, nOutBits, outRow.data(), nPackBytes);
            bOK = WriteRow(static_cast<int>(r), outRow.data());
        }
    } else {
        std::vector<uint64_t> sums(nOut);
        std::vector<uint64_t> counts(static_cast<size_t>(W));
        int64_t next = 0;
        for (int64_t r = 0; r < H && bOK; ++r) {
            // Each output row averages a band of source rows, and the bands meet without gaps.
            // With h = 10 and H = 4 they are 0-1, 2-4, 5-6 and 7-9.
            const int64_t y0 = h * r / H, y1 = r + 1 == H ? h : std::max(y0 + 1, h * (r + 1) / H);
            std::fill(sums.begin(), sums.end(), 0);
            std::fill(counts.begin(), counts.end(), 0);
            for (int64_t sr = y0; sr < y1; ++sr) {
                if (sr < next)
                    continue;
                load(sr);
                next = sr + 1;
                for (int64_t k = 0; k < W; ++k) {
                    const int64_t x0 = w * k / W, x1 = k + 1 == W ? w : std::max(x0 + 1, w * (k + 1) / W);
                    for (int64_t sc = x0; sc < x1; ++sc) {
                        for (int c = 0; c < nOutComponents; ++c)
                            sums[static_cast<size_t>(k * nOutComponents + c)] += converted[static_cast<size_t>(sc * nOutComponents + c)];
                        ++counts[static_cast<size_t>(k)];
                    }
                }
            }
            for (int64_t k = 0; k < W; ++k) {
                // With four one-bit samples of which two are set, (2 + 2) / 4 gives 1; the 8-bit
                // samples 10, 10 and 11 give 31 / 3 = 10.
                const uint64_t n = std::max<uint64_t>(counts[static_cast<size_t>(k)], 1);
                for (int c = 0; c < nOutComponents; ++c) {
                    const uint64_t s = sums[static_cast<size_t>(k * nOutComponents + c)];
                    // One bit: the majority, a tie white; deeper samples: the truncated mean.
                    outValues[static_cast<size_t>(k * nOutComponents + c)] =
                        static_cast<uint16_t>(nOutBits == 1 ? (n / 2 + s) / n : s / n);
                }
            }
            Pack(outValues.data(), nOut, nOutBits, outRow.data(), nPackBytes);
            bOK = WriteRow(static_cast<int>(r), outRow.data());
        }
    }
    EndImage();
    return true;
}

} // namespace PDF
