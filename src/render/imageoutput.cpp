// The renderer's surface as an output image: averaging the oversampling, converting colours,
// quantising, dithering, and writing through an image codec.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "base/trace.h"
#include "colour/cms.h"
#include "images/codecs/codec.h"
#include "pdf/document/document.h"
#include "render/imagerenderer.h"
#include "render/quantizer.h"

namespace PDF {

namespace {

// n(k) = (k + k / 256 + 1) >> 8: a product of two bytes back to a byte.
inline int ReduceProduct(int k) { return (k + k / 256 + 1) >> 8; }

// Both tables hold 0 to 15 once. A cell is set when its value lies below a level of 0 to 16, so
// level 0 sets nothing, level 16 sets the whole 4 x 4 tile, and level n sets n pixels. This table
// spreads successive values apart, which gives a fine, scattered pattern.
const int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
// Successive values are neighbours on a spiral from the middle, so the set pixels form one dot
// that grows with the level.
const int kCluster[4][4] = {{6, 7, 8, 9}, {5, 0, 1, 10}, {4, 3, 2, 11}, {15, 14, 13, 12}};

// Saturates instead of wrapping around; the part of an error beyond 0 or 255 is lost.
inline void AddClamped(unsigned char* p, int v) {
    const int n = *p + v;
    *p = static_cast<unsigned char>(n < 0 ? 0 : (n > 255 ? 255 : n));
}

// Atkinson's diffusion of the error e at (x, y) of a gray buffer.
void DiffuseAtkinson(unsigned char* pGray, int w, int h, int x, int y, int e) {
    // Five neighbours get an eighth of the error each, and the pixel two rows down gets what is
    // missing to three quarters. For e = 100 that is 5 * 12 = 60 plus 75 - 60 = 15, so the
    // rounding loss of the division ends up in the last share. Shares that fall outside the image
    // are dropped.
    const int s = e / 8;
    unsigned char* p = pGray + static_cast<size_t>(y) * w + x;
    if (x + 1 < w)
        AddClamped(p + 1, s);
    if (x + 2 < w)
        AddClamped(p + 2, s);
    if (y + 1 < h) {
        if (x > 0)
            AddClamped(p + w - 1, s);
        AddClamped(p + w, s);
        if (x + 1 < w)
            AddClamped(p + w + 1, s);
    }
    if (y + 2 < h)
        AddClamped(p + 2 * static_cast<size_t>(w), 3 * e / 4 - 5 * s);
}

// Surface row y's colour bytes as output pixels of the surface's own kind (CMYK complemented
// back to ink), without oversampling: what the averaging gives for blocks of one pixel.
void DirectRow(const REN::CTransparentSurface& s, int y, int nWidth, unsigned char* q) {
    const int nIn = s.GetComponentCount(), nSample = s.GetSampleSize();
    // A surface pixel carries two bytes before its colour bytes; the sample size is the step from
    // one pixel to the next.
    const unsigned char* pPixel = s.GetRow(y) + 2;
    if (nIn == 3) {
        int x = 0;
        // Four bytes at a time while the fourth is still in the row (the next pixel's first,
        // whose output byte the next pixel overwrites).
        if (nSample >= 4)
            for (; x + 1 < nWidth; ++x, pPixel += nSample, q += 3)
                std::memcpy(q, pPixel, 4);
        for (; x < nWidth; ++x, pPixel += nSample, q += 3) {
            q[0] = pPixel[0];
            q[1] = pPixel[1];
            q[2] = pPixel[2];
        }
        return;
    }
    // XOR with 255 equals 255 - v and XOR with 0 changes nothing, so one loop serves both CMYK and
    // gray.
    const unsigned char flip = nIn == 4 ? 255 : 0;
    for (int x = 0; x < nWidth; ++x, pPixel += nSample, q += nIn)
        for (int c = 0; c < nIn; ++c)
            q[c] = static_cast<unsigned char>(pPixel[c] ^ flip);
}

} // namespace

// Replaces an 8-bit gray image by a 1-bit one in place. The refusals come before the first pixel
// is touched, so on false the image is as it was. Its pixel buffer must come from the malloc
// family, since it is released with free here.
bool CImageRenderer::DitherToBilevel(CRendererImage* pImage) {
    if (!pImage || !pImage->m_pPixels || pImage->m_nBitsPerPixel != 8 || pImage->m_nWidth <= 0 ||
        pImage->m_nHeight <= 0)
        return false;
    const CImageRendererParams* pParams = m_pDocument ? m_pDocument->GetParams() : nullptr;
    const int nMode = pParams ? pParams->m_nDitherMode : 0;
    if (nMode < 0 || nMode > 6) {
        BSE_TRACE("E", "PDF Renderer", "Unknown dither mode %d", nMode);
        return false;
    }
    const int w = pImage->m_nWidth, h = pImage->m_nHeight;
    const int nStride = (w + 7) / 8;
    // Zeroed memory is needed: the loop below sets bits but clears none.
    unsigned char* pOut = static_cast<unsigned char*>(std::calloc(static_cast<size_t>(nStride) * h, 1));
    if (!pOut)
        return false;
    // The diffusing modes work on a gray copy of gap-less rows.
    unsigned char* pGray = pImage->m_pPixels;
    std::unique_ptr<unsigned char[]> copy;
    // With gap-less rows the image's own buffer is the working copy. The diffusing modes overwrite
    // it, which does no harm because it is freed at the end.
    if (pImage->m_nStride != w) {
        copy.reset(new (std::nothrow) unsigned char[static_cast<size_t>(w) * h]);
        if (!copy) {
            std::free(pOut);
            return false;
        }
        for (int y = 0; y < h; ++y)
            std::memcpy(copy.get() + static_cast<size_t>(y) * w,
                        pImage->m_pPixels + static_cast<size_t>(y) * pImage->m_nStride, static_cast<size_t>(w));
        pGray = copy.get();
    }
    const int nThreshold = pParams ? pParams->m_nThreshold : m_nThreshold;
    for (int y = 0; y < h; ++y) {
        unsigned char* pRow = pGray + static_cast<size_t>(y) * w;
        unsigned char* q = pOut + static_cast<size_t>(y) * nStride;
        for (int x = 0; x < w; ++x) {
            const int v = pRow[x];
            bool bOn = false;
            switch (nMode) {
            case 0:
                bOn = v >= nThreshold;
                break;
            case 1:
                bOn = v >= 128;
                // The error is the gray value minus what was output: a 200 becomes white and
                // passes on -55, a 100 becomes black and passes on 100. It goes to pixels not yet
                // visited, so the scan order left to right and top to bottom is part of the
                // result.
                DiffuseFloydSteinberg(pRow, static_cast<size_t>(w), 1, 0, x, y, w, h, bOn ? v - 255 : v);
                break;
            case 2: {
                // The tile is aligned to multiples of 4 and cut off at the right and bottom edges,
                // so the divisor uses its true pixel count.
                const int x0 = x & ~3, y0 = y & ~3;
                const int x1 = x0 + 4 < w ? x0 + 4 : w, y1 = y0 + 4 < h ? y0 + 4 : h;
                int nSum = 0;
                // Block averages read the original values: the mode changes no byte.
                for (int yy = y0; yy < y1; ++yy)
                    for (int xx = x0; xx < x1; ++xx)
                        nSum += pGray[static_cast<size_t>(yy) * w + xx] + 8;
                // The tile's mean as a level of 0 to 16: sixteen pixels of 100 sum to 16 * 108 =
                // 1728, and 1728 / 256 gives 6, so 6 of the 16 pixels are set.
                const int f = nSum / (16 * (x1 - x0) * (y1 - y0));
                bOn = kBayer[y & 3][x & 3] < f;
                break;
            }
            case 3:
                // The same level, taken from the single pixel: (255 + 8) >> 4 is 16 and always
                // passes, while 0 gives 0 and never does.
                bOn = kBayer[y & 3][x & 3] < ((v + 8) >> 4);
                break;
            case 4:
            case 5:
                // Dark and light ends are forced to solid black or white, and the clustered dot
                // covers the range between, where the level runs from 4 (v = 64) to 12 (v = 190).
                bOn = v <= 63 ? false : (v > 190 ? true : kCluster[y & 3][x & 3] < ((v + 8) >> 4));
                break;
            default:
                bOn = v >= 128;
                // Mode 6. This diffusion takes the whole buffer and the pixel's position, as it
                // reaches two rows down.
                DiffuseAtkinson(pGray, w, h, x, y, bOn ? v - 255 : v);
                break;
            }
            if (bOn)
                q[x >> 3] |= static_cast<unsigned char>(0x80 >> (x & 7));
        }
    }
    std::free(pImage->m_pPixels);
    pImage->m_pPixels = pOut;
    pImage->m_nBitsPerPixel = 1;
    pImage->m_nColorType = 0;
    pImage->m_nStride = nStride;
    return true;
}

// Composes, averages and converts the surface into a new pixel buffer, then finishes it by colour
// type. Until the buffer is complete a failure leaves the caller's image untouched. A finishing
// step can still fail after the image was filled, so the caller has to release the image on false
// as well.
bool CImageRenderer::GetImage(CRendererImage* pImage) {
    if (!pImage || !m_pSurface || !m_pSurface->GetData() || !m_pDocument || !m_pDocument->GetParams())
        return false;
    // The averaging reads the surface bytes directly, so a deferred flattening has to be carried
    // out first.
    if (m_bFlattenPending)
        FlattenOntoWhite();
    CImageRendererParams& p = *m_pDocument->GetParams();
    const int t0 = p.GetColorType();
    // Types without a branch of their own are turned into 24-bit RGB, and 1 into 0. The change is
    // written back to the parameters, and the code below reads it from there.
    if (t0 > 9 || t0 == 3 || t0 == 5 || t0 == 6 || t0 == 8) {
        p.SetBitsPerPixel(24);
        p.SetColorType(2);
    } else if (t0 == 1) {
        p.SetColorType(0);
    }
    const int t = p.GetColorType();
    const int o = p.m_nOversampling < 1 ? 1 : p.m_nOversampling;
    const REN::CTransparentSurface& s = *m_pSurface;
    // Whole blocks count: a surface 1001 pixels wide gives 500 at an oversampling of 2, and the
    // last column is not read.
    const int w = s.GetWidth() / o, h = s.GetHeight() / o;
    const int nIn = s.GetComponentCount();
    if (w <= 0 || h <= 0 || (nIn != 1 && nIn != 3 && nIn != 4))
        return false;
    // Type 0 is built as one gray byte, 4 and 9 as CMYK, the rest as RGB. Fewer bits per pixel are
    // made from this in the finishing steps.
    const int nBits = t == 0 ? 8 : ((t == 4 || t == 9) ? 32 : 24);
    const int nOut = nBits / 8;
    const int nStride = (nBits * w + 7) / 8;
    unsigned char* pPixels = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(nStride) * h));
    if (!pPixels)
        return false;
    // Colour transforms between the surface's kind and the output's.
    DOC::CColorTransform* pTransform = nullptr;
    // Gray output and gray surfaces are handled by plain arithmetic in the loop, so a transform is
    // needed just between RGB and CMYK. Without one the image is refused.
    if ((nOut == 4 && nIn == 3) || (nOut == 3 && nIn == 4)) {
        CDocument* pDocument = m_pDocument->GetDocument();
        DOC::CCMS* pCMS = pDocument ? pDocument->GetCMS(false) : nullptr;
        if (pCMS)
            pTransform = nOut == 4 ? pCMS->GetRGBToCMYKTransform() : pCMS->GetCMYKToPackedRGBTransform();
        if (!pTransform) {
            std::free(pPixels);
            return false;
        }
    }
    // Holds one averaged row in the surface's own colours as input for the transform; four bytes
    // per pixel suffice for either kind.
    std::unique_ptr<unsigned char[]> average(new (std::nothrow) unsigned char[static_cast<size_t>(w) * 4 + 4]);
    if (!average) {
        std::free(pPixels);
        return false;
    }
    const int nSample = s.GetSampleSize();
    const int o2 = o * o;
    // Without oversampling and with the surface's own kind of colour the output pixels are the
    // colour bytes (CMYK complemented back to ink), as the general loop below computes them.
    const bool bDirect = o == 1 && !pTransform && nIn == nOut;
    for (int y = 0; y < h && bDirect; ++y)
        DirectRow(s, y, w, pPixels + static_cast<size_t>(h - 1 - y) * nStride);
    for (int y = 0; y < h && !bDirect; ++y) {
        // Surface row block y (bottom first) becomes image row h - 1 - y.
        unsigned char* pOutRow = pPixels + static_cast<size_t>(h - 1 - y) * nStride;
        unsigned char* a = average.get();
        for (int x = 0; x < w; ++x) {
            int aSum[4] = {0, 0, 0, 0};
            int nGraySum = 0;
            for (int dy = 0; dy < o; ++dy) {
                const unsigned char* pPixel = s.GetRow(y * o + dy) + static_cast<size_t>(x) * o * nSample + 2;
                for (int dx = 0; dx < o; ++dx, pPixel += nSample) {
                    for (int c = 0; c < nIn; ++c)
                        aSum[c] += pPixel[c];
                    // Luminance is taken per surface pixel and averaged afterwards. CMYK bytes are
                    // stored complemented, so the first three act like RGB and the fourth scales
                    // the brightness: a luminance of 200 with a fourth byte of 128 gives 100.
                    if (nOut == 1 && nIn == 3)
                        nGraySum += RendererLuminance(pPixel[0], pPixel[1], pPixel[2]);
                    else if (nOut == 1 && nIn == 4)
                        nGraySum += ReduceProduct(RendererLuminance(pPixel[0], pPixel[1], pPixel[2]) * pPixel[3]);
                }
            }
            unsigned char* q = nullptr;
            // With a transform the averages are collected in the side row and converted together
            // after the last pixel; without one they go straight to the image.
            if (pTransform)
                q = a + static_cast<size_t>(x) * nIn;
            else
                q = pOutRow + static_cast<size_t>(x) * nOut;
            if (nOut == 1) {
                q[0] = static_cast<unsigned char>(nIn == 1 ? aSum[0] / o2 : nGraySum / o2);
            } else if (pTransform) {
                // The transform expects ink amounts, so complemented CMYK is turned back first.
                for (int c = 0; c < nIn; ++c)
                    q[c] = static_cast<unsigned char>(nIn == 4 ? 255 - aSum[c] / o2 : aSum[c] / o2);
            } else if (nIn == 1) {
                // Gray onto CMYK uses black ink alone: a gray of 200 becomes K = 55.
                const int g = aSum[0] / o2;
                if (nOut == 3) {
                    q[0] = q[1] = q[2] = static_cast<unsigned char>(g);
                } else {
                    q[0] = q[1] = q[2] = 0;
                    q[3] = static_cast<unsigned char>(255 - g);
                }
            } else {
                // Here surface and output have the same kind of colour, RGB or CMYK, so the
                // components match one to one.
                for (int c = 0; c < nOut; ++c)
                    q[c] = static_cast<unsigned char>(nOut == 4 ? 255 - aSum[c] / o2 : aSum[c] / o2);
            }
        }
        if (pTransform && !pTransform->Transform(a, pOutRow, static_cast<size_t>(w))) {
            std::free(pPixels);
            return false;
        }
    }
    // From here on the image owns pPixels, and the finishing steps may replace the buffer.
    ReleaseRendererImage(pImage);
    pImage->m_nWidth = w;
    pImage->m_nHeight = h;
    pImage->m_nBitsPerPixel = nBits;
    // The quantiser starts from a plain RGB image, so type 7 is entered as 2 for now.
    pImage->m_nColorType = t == 7 ? 2 : t;
    pImage->m_nStride = nStride;
    pImage->m_pPixels = pPixels;
    // Finishing by colour type.
    if (t == 7)
        return QuantizeImage(this, pImage, p.GetBitsPerPixel() < 1 ? 8 : (p.GetBitsPerPixel() > 8 ? 8 : p.GetBitsPerPixel()));
    // Folds the colour inks into black: the complements are scaled by the light the black ink
    // leaves, and their luminance becomes the new K. ReduceProduct keeps a full byte neutral, as
    // 255 * 200 gives back 200.
    if (t == 9) {
        for (int y = 0; y < h; ++y) {
            unsigned char* q = pPixels + static_cast<size_t>(y) * nStride;
            for (int x = 0; x < w; ++x, q += 4) {
                const int k = 255 - q[3];
                const int L = RendererLuminance(ReduceProduct((255 - q[0]) * k), ReduceProduct((255 - q[1]) * k),
                                                ReduceProduct((255 - q[2]) * k));
                q[0] = q[1] = q[2] = 0;
                q[3] = static_cast<unsigned char>(255 - L);
            }
        }
        return true;
    }
    if (t == 0 && p.GetBitsPerPixel() == 1)
        return DitherToBilevel(pImage);
    // Depths of 2 to 7 arrive here, and values below 1 are treated as 1.
    if (t == 0 && p.GetBitsPerPixel() < 8)
        return ReduceGrayDepth(pImage, p.GetBitsPerPixel() < 1 ? 1 : p.GetBitsPerPixel());
    return true;
}

// Fits depth and colour type to the codec's format, builds or streams the rows, and hands them
// over top row first. The adjusted values stay in the document's parameters after the call.
bool CImageRenderer::WriteImage(CCodec* pCodec) {
    if (!pCodec || !m_pDocument || !m_pDocument->GetParams())
        return false;
    CImageRendererParams& p = *m_pDocument->GetParams();
    const char* szFormat = pCodec->GetFormatName();
    const std::string format = szFormat ? szFormat : "";
    if (format == "GIF") {
        p.SetColorType(7);
        p.SetBitsPerPixel(p.GetBitsPerPixel() < 2 ? 2 : (p.GetBitsPerPixel() > 8 ? 8 : p.GetBitsPerPixel()));
    } else if (format == "JBIG2") {
        p.SetColorType(0);
        p.SetBitsPerPixel(1);
    } else if ((format == "JPEG" || format == "EPS" || format == "PBM") && p.GetBitsPerPixel() < 9) {
        p.SetColorType(0);
        p.SetBitsPerPixel(8);
    }
    // Makes depth and type agree, since either may have been set alone. Depth means bits per
    // pixel: 8 with type 2 therefore becomes 24, and 2 to 7 bits with type 2 turn into palette
    // type 7.
    const int nBits = p.GetBitsPerPixel(), t = p.GetColorType();
    if (nBits == 1) {
        p.SetColorType(0);
    } else if (nBits >= 2 && nBits <= 7) {
        if (t == 2)
            p.SetColorType(7);
    } else if (nBits == 8) {
        if (t == 1 || t == 2) {
            p.SetBitsPerPixel(24);
        } else if (t == 3 || t == 4 || t == 9) {
            p.SetBitsPerPixel(32);
        } else if (t == 5 || t == 6 || t == 8 || t > 9) {
            p.SetColorType(2);
            p.SetBitsPerPixel(24);
        }
    } else if (nBits == 24) {
        p.SetColorType(2);
    } else if (nBits == 32) {
        if (t != 3 && t != 4 && t != 9)
            p.SetColorType(3);
    } else if (t == 0) {
        // Gray at a depth not handled above, such as 16, falls back to 8 bits.
        p.SetBitsPerPixel(8);
    } else {
        p.SetColorType(2);
        p.SetBitsPerPixel(24);
    }
    CRendererImage image;
    // RGB from an RGB surface without oversampling needs no finishing: its rows go to the codec
    // one at a time, without an image of the whole page.
    const int nOversampling = p.m_nOversampling < 1 ? 1 : p.m_nOversampling;
    const int nIn = m_pSurface ? m_pSurface->GetComponentCount() : 0;
    const bool bStream = m_pSurface && m_pSurface->GetData() && nOversampling == 1 &&
                         m_pSurface->GetWidth() > 0 && m_pSurface->GetHeight() > 0 &&
                         p.GetColorType() == 2 && p.GetBitsPerPixel() == 24 && nIn == 3;
    std::vector<unsigned char> row;
    if (bStream) {
        image.m_nWidth = m_pSurface->GetWidth();
        image.m_nHeight = m_pSurface->GetHeight();
        image.m_nBitsPerPixel = 24;
        image.m_nColorType = 2;
        image.m_nStride = image.m_nWidth * 3;
        row.resize(static_cast<size_t>(image.m_nStride));
    } else if (!GetImage(&image)) {
        // GetImage can fail after it has filled the image, so what it left is released here.
        ReleaseRendererImage(&image);
        return false;
    }
    pCodec->SetWidth(image.m_nWidth);
    pCodec->SetHeight(image.m_nHeight);
    // The codec counts per component: 24 bits per pixel become 3 components of 8 bits, 4 bits per
    // pixel become 1 component of 4 bits. These settings have to be in place before BeginImage.
    pCodec->SetBitsPerComponent(image.m_nBitsPerPixel < 8 ? image.m_nBitsPerPixel : 8);
    pCodec->SetComponents(image.m_nBitsPerPixel <= 8 ? 1 : image.m_nBitsPerPixel / 8);
    unsigned char* pPalette = nullptr;
    if (image.m_pPalette && image.m_nPaletteSize > 0) {
        // The codec gets a copy, which is not deleted here, because the image with its own palette
        // is released before this method returns. If the allocation fails, the codec is told that
        // there is no palette.
        pPalette = new (std::nothrow) unsigned char[static_cast<size_t>(image.m_nPaletteSize) * 3];
        if (pPalette)
            std::memcpy(pPalette, image.m_pPalette, static_cast<size_t>(image.m_nPaletteSize) * 3);
    }
    pCodec->SetPalette(pPalette);
    pCodec->SetPaletteSize(pPalette ? image.m_nPaletteSize : 0);
    // Rounds to the nearest whole number: 299.6 becomes 300.
    pCodec->SetResolutionX(std::floor(p.m_dEffectiveResolutionX + 0.5));
    pCodec->SetResolutionY(std::floor(p.m_dEffectiveResolutionY + 0.5));
    pCodec->SetColorType(image.m_nColorType);
    pCodec->SetCompression(p.GetCompression());
    pCodec->SetQuality(p.m_nQuality);
    bool bOk = pCodec->BeginImage();
    if (bOk) {
        // A failed row is remembered but does not stop the loop, so EndImage follows every
        // successful BeginImage.
        for (int y = 0; y < image.m_nHeight; ++y) {
            // Image row y is surface row height - 1 - y.
            if (bStream) {
                // A deferred flattening is done here row by row, right before the row is copied
                // out.
                if (m_bFlattenPending)
                    m_pSurface->FlattenRow(image.m_nHeight - 1 - y);
                DirectRow(*m_pSurface, image.m_nHeight - 1 - y, image.m_nWidth, row.data());
            }
            if (!pCodec->WriteRow(y, bStream ? row.data() : image.m_pPixels + static_cast<size_t>(y) * image.m_nStride))
                bOk = false;
        }
        if (!pCodec->EndImage())
            bOk = false;
    }
    // Every row was composed, or GetImage composed the surface.
    if (bStream && bOk)
        m_bFlattenPending = false;
    ReleaseRendererImage(&image);
    return bOk;
}

} // namespace PDF
