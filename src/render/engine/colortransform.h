// Colour transforms for rendering: 8-bit samples (or surface pixels) of one colour space into
// surface pixels of another (alpha, shape, then the colour bytes; CMYK stored complemented). The
// conversion is chosen once at construction: a copy, device formulas, a 256-entry table for
// Indexed and Separation spaces, a tint transform for Separation and DeviceN spaces, or a
// transform of the colour-management system. Transforms are shared per surface family through
// CColorTransformCache.
#pragma once

#include <cstdint>

#include "base/map.h"
#include "base/memory.h"
#include "base/object.h"
#include "colour/colorspace.h"
#include "colour/function.h"

namespace REN {

// The conversion codes.
enum EColorConversion {
    eConvertNone = -1, // no implementation: pixels come out transparent
    eConvertCopy = 0,
    eConvertTable = 0xA0, // | n2
    eConvertTint = 0xEE,
    eConvertCMS = 0xFF,
};

// Tint bytes of a Separation or DeviceN space into bytes of its alternate space, remembering the
// result of every distinct input (at most kMaxTintCacheEntries of them; beyond, colours are
// converted without being remembered). Spaces of more than 8 components are always converted
// directly.
class CTintFunction : public PDF::CFunction {
public:
    static constexpr int kMaxTintCacheEntries = 1 << 16;

    // The space must outlive the function.
    explicit CTintFunction(DOC::CColorSpace* pSpace);
    ~CTintFunction() override;

    // Does nothing.
    void Evaluate(const double* pInputs, double* pOutputs) override;
    // The decode and encode lists are not used: the space's own ranges apply.
    void EvaluateSamples(const uint8_t* pInput, const double* pDecode, int nDecode, uint8_t* pOutput,
                         const double* pEncode, int nEncode, int nPixels) override;

    // How often the colour space converted (each distinct colour once while the cache has room).
    int64_t GetConversionCount() const { return m_nConversions; }

private:
    DOC::CColorSpace* m_pSpace;
    BSE::CBasicMap m_cache;
    int64_t m_nConversions = 0;
};

// DeviceN components onto C, M, Y and K by the index of the component that carries each (-1:
// none, output 0).
class CMapFunction : public PDF::CFunction {
public:
    CMapFunction(const int aIndices[4], int nInputs);

    void Evaluate(const double* pInputs, double* pOutputs) override;
    void EvaluateSamples(const uint8_t* pInput, const double* pDecode, int nDecode, uint8_t* pOutput,
                         const double* pEncode, int nEncode, int nPixels) override;

    int GetIndex(int i) const { return m_aIndices[i]; }

private:
    int m_aIndices[4];
};

class CColorTransform : public BSE::CThrowingNew {
public:
    // s1: bytes per source sample, n1 (plain samples, CMYK as ink) or n1 + 2 (surface pixels);
    // s2: bytes per destination pixel, n2 + 2 (or n2: colour bytes only). Other sizes, and spaces
    // that are not colour-space objects of the colour layer, give no conversion.
    CColorTransform(DOC::IColorSpace* pSource, DOC::IColorSpace* pDestination, int s1, int s2, bool bFlag);
    ~CColorTransform();
    CColorTransform(const CColorTransform&) = delete;
    CColorTransform& operator=(const CColorTransform&) = delete;

    // Converts count pixels. Plain samples get the given alpha as alpha and shape; surface
    // pixels keep theirs. Without a conversion the destination pixels are set transparent (all
    // bytes 0).
    void Convert(const unsigned char* pSource, unsigned char* pDestination, int nCount, int nAlpha);
    // One colour of component values (scaled by the input ranges) into one pixel with alpha 255.
    void ConvertColor(const double* pComponents, unsigned char* pDestination);
    // One component value as a byte, clamped to its range.
    unsigned char ScaleComponent(int i, double v) const;

    int GetCode() const { return m_nCode; }
    int GetSourceSize() const { return m_s1; }
    int GetDestinationSize() const { return m_s2; }
    int GetSourceComponents() const { return m_n1; }
    int GetDestinationComponents() const { return m_n2; }
    bool HasRanges() const { return m_bRanges; }
    PDF::CFunction* GetFunction() const { return m_pFunction; }
    CColorTransform* GetNested() const { return m_pNested; }
    // True when a conversion applies (the code is not eConvertNone).
    bool IsValid() const { return m_nCode != eConvertNone; }

private:
    void Choose(DOC::CColorSpace* pSource, DOC::CColorSpace* pDestination, bool bFlag);
    void ChooseTable(DOC::CColorSpace* pSource, DOC::CColorSpace* pBase, DOC::CColorSpace* pDestination);
    void ChooseDeviceN(DOC::CColorSpace* pSource, DOC::CColorSpace* pDestination, bool bFlag);
    void ChooseProfiles(DOC::CColorSpace* pSource, DOC::CColorSpace* pDestination);
    void ConvertDevice(const unsigned char* pSource, unsigned char* pDestination, int nCount, int nAlpha);
    void ConvertTint(const unsigned char* pSource, unsigned char* pDestination, int nCount, int nAlpha);
    void ConvertCMS(DOC::CColorTransform* pTransform, const unsigned char* pSource, unsigned char* pDestination,
                    int nCount, int nAlpha);
    // Writes alpha and shape of pixel i: copied from a surface-pixel source, else the alpha.
    void WriteAlpha(const unsigned char* pSource, unsigned char* pDestination, int nAlpha) const;

    DOC::CColorSpace* m_pSource = nullptr;
    DOC::CColorSpace* m_pDestination = nullptr;
    int m_s1 = 0, m_s2 = 0, m_n1 = 0, m_n2 = 0;
    bool m_bSourceAlpha = false;
    bool m_bDestinationAlpha = false;
    [[maybe_unused]] int m_nDestinationFamily = -1;
    double m_aRanges[2 * DOC::CColorValue::kMaxComponents];
    bool m_bRanges = false;
    DOC::CCMS* m_pCMS = nullptr;
    DOC::CColorTransform* m_pCMSTransform = nullptr; // owned when m_bOwnsCMSTransform
    bool m_bOwnsCMSTransform = false;
    int m_nCode = eConvertNone;
    unsigned char* m_pTable = nullptr; // 256 × n2 (owned)
    CColorTransform* m_pNested = nullptr;
    PDF::CFunction* m_pFunction = nullptr;
    int m_nBaseComponents = 0; // tint: components of the space the function or the space maps into
    int m_nBaseFamily = -1;
    BSE::CBuffer<64> m_scratch;
    BSE::CBuffer<64> m_scratch2;
};

// The transforms of one surface family, keyed by the two spaces, the sizes, the flag and the
// black-point compensation of the source space's colour management (a transform made under one
// setting borrows that setting's transforms of the colour management, which outlive it). The
// cache holds a reference to both spaces of every entry, so that a key's addresses stay those
// of live spaces.
class CColorTransformCache : public BSE::CThrowingNew {
public:
    CColorTransformCache() = default;
    ~CColorTransformCache();
    CColorTransformCache(const CColorTransformCache&) = delete;
    CColorTransformCache& operator=(const CColorTransformCache&) = delete;

    // The shared transform, made on first request; null without a cache or a space.
    static CColorTransform* Get(CColorTransformCache* pCache, DOC::IColorSpace* pSource,
                                DOC::IColorSpace* pDestination, int s1, int s2, bool bFlag);
    CColorTransform* Get(DOC::IColorSpace* pSource, DOC::IColorSpace* pDestination, int s1, int s2, bool bFlag);

    int GetCount() const { return m_map.GetCount(); }

private:
    struct SEntry {
        BSE::CObjectPtr<DOC::IColorSpace> pSource;
        BSE::CObjectPtr<DOC::IColorSpace> pDestination;
        CColorTransform* pTransform;
    };
    BSE::CBasicMap m_map; // key text -> SEntry* (owned)
};

// The colour layer's colour-space object behind an interface, or null.
DOC::CColorSpace* AsColorSpace(DOC::IColorSpace* p);

} // namespace REN
