/*
 * Converts runs of 8-bit pixels from one colour space to another. The constructor of
 * CColorTransform settles the route once and leaves it in m_nCode, and Convert then dispatches on
 * that code to a copy, a 256-entry table, plain arithmetic, the colour management or a tint step
 * that feeds a nested transform. A pixel is its components, preceded by two alpha bytes when its
 * stride is the component count plus 2. CMYK is read as ink amounts from sources without alpha,
 * but as 255 minus ink from sources with it, and is written as 255 minus ink. CColorTransformCache
 * builds transforms on demand and owns them.
 */
#include "render/engine/colortransform.h"

#include <cstdio>
#include <cstring>

#include "base/trace.h"
#include "render/engine/blend.h"

namespace REN {

namespace {

constexpr int kChunk = 256; // pixels converted per pass through the scratch buffers

// The weights add up to 1023, not 1024, and the 512 rounds to nearest. Equal inputs still come
// back unchanged: for 255, (1023 * 255 + 512) >> 10 is 255, so gray and white survive and the
// result fits a byte.
int Luma(int r, int g, int b) { return (306 * r + 601 * g + 116 * b + 512) >> 10; }

bool IsDeviceFamily(int family) {
    return family == DOC::eFamilyDeviceGray || family == DOC::eFamilyDeviceRGB || family == DOC::eFamilyDeviceCMYK;
}

// The device family a space counts as: its own for the device spaces, that of the CMS's default
// profile for an ICC-based space whose profile equals it; -1 otherwise.
int DeviceKind(DOC::CColorSpace* p) {
    const int family = p->GetFamily();
    if (IsDeviceFamily(family))
        return family;
    if (family != DOC::eFamilyICCBased)
        return -1;
    DOC::CCMS* cms = p->GetCMS();
    DOC::CColorProfile* profile = p->GetProfile();
    if (!cms || !profile)
        return -1;
    // The component count decides which default profile is the candidate, so a profile is never
    // compared with one for another number of channels.
    switch (p->GetComponentCount()) {
    case 1: return profile->IsEqual(cms->GetGrayProfile()) ? DOC::eFamilyDeviceGray : -1;
    case 3: return profile->IsEqual(cms->GetRGBProfile()) ? DOC::eFamilyDeviceRGB : -1;
    case 4: return profile->IsEqual(cms->GetCMYKProfile()) ? DOC::eFamilyDeviceCMYK : -1;
    default: return -1;
    }
}

// Whatever is neither gray nor RGB counts as four components, -1 included, so callers must rule
// out a negative kind first.
int ComponentsOfKind(int kind) { return kind == DOC::eFamilyDeviceGray ? 1 : kind == DOC::eFamilyDeviceRGB ? 3 : 4; }

} // namespace

DOC::CColorSpace* AsColorSpace(DOC::IColorSpace* p) {
    return p ? dynamic_cast<DOC::CColorSpace*>(p) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Tint and map functions

CTintFunction::CTintFunction(DOC::CColorSpace* pSpace) : PDF::CFunction(nullptr), m_pSpace(pSpace) {
    // Both counts are fixed here and serve as the input and output strides of EvaluateSamples.
    // Without an alternate space the output count is 0.
    m_nInputs = pSpace->GetComponentCount();
    DOC::IColorSpace* alt = pSpace->GetAlternateColorSpace();
    m_nOutputs = alt ? alt->GetComponentCount() : 0;
}

CTintFunction::~CTintFunction() = default;

void CTintFunction::Evaluate(const double*, double*) {}

// Converts tints to the alternate space one pixel at a time and remembers the results, since
// neighbouring pixels often repeat a colour. m_nConversions counts calls to ToBaseSamples, not
// pixels, so cache hits leave it alone.
void CTintFunction::EvaluateSamples(const uint8_t* pInput, const double*, int, uint8_t* pOutput, const double*,
                                    int, int nPixels) {
    if (nPixels <= 0)
        return;
    const int nIn = m_nInputs, nOut = m_nOutputs;
    // A cached result has room for four output bytes, and keys are limited to eight input bytes.
    // Wider colours bypass the cache and are converted in one call for the whole run; if that
    // fails, the whole run becomes 0.
    if (nIn > 8 || nOut > 4 || nIn <= 0) {
        ++m_nConversions;
        if (!m_pSpace->ToBaseSamples(pInput, pOutput, static_cast<size_t>(nPixels)))
            std::memset(pOutput, 0, static_cast<size_t>(nPixels) * static_cast<size_t>(nOut > 0 ? nOut : 0));
        return;
    }
    for (int i = 0; i < nPixels; ++i, pInput += nIn, pOutput += nOut) {
        // The map stores pointers, but the value here is the packed colour itself and must never
        // be dereferenced or freed. Null means the colour has not been stored.
        const uintptr_t stored = reinterpret_cast<uintptr_t>(m_cache.Lookup(pInput, static_cast<size_t>(nIn)));
        if (stored) {
            // The first component sits in the highest of the nOut bytes. With three outputs the
            // shifts are 16, 8 and 0, matching the packing below.
            for (int j = 0; j < nOut; ++j)
                pOutput[j] = static_cast<uint8_t>(stored >> (8 * (nOut - 1 - j)));
            continue;
        }
        ++m_nConversions;
        // A failed conversion gives zeros, which are then stored like any other result, so the
        // same failing input is not tried again once it is in the cache.
        if (!m_pSpace->ToBaseSamples(pInput, pOutput, 1))
            std::memset(pOutput, 0, static_cast<size_t>(nOut));
        // A full cache stops growing but is not emptied: stored colours still hit, and new ones
        // are converted on each occurrence.
        if (m_cache.GetCount() >= kMaxTintCacheEntries)
            continue;
        // The marker bit lies just above the four colour bytes, which needs a uintptr_t wider than
        // 32 bits. Outputs 0x10, 0x20, 0x30 pack to 0x100102030, and all-zero outputs to
        // 0x100000000, which Lookup's null cannot be confused with.
        uintptr_t packed = uintptr_t(1) << 32; // never 0, whatever the bytes
        for (int j = 0; j < nOut; ++j)
            packed |= uintptr_t(pOutput[j]) << (8 * (nOut - 1 - j));
        m_cache.SetAt(pInput, static_cast<size_t>(nIn), reinterpret_cast<void*>(packed));
    }
}

CMapFunction::CMapFunction(const int aIndices[4], int nInputs) : PDF::CFunction(nullptr) {
    // An index outside the inputs becomes -1 here, so the evaluation methods need no bounds check
    // of their own and write 0 for that output.
    for (int i = 0; i < 4; ++i)
        m_aIndices[i] = aIndices[i] >= 0 && aIndices[i] < nInputs ? aIndices[i] : -1;
    m_nInputs = nInputs;
    m_nOutputs = 4;
}

void CMapFunction::Evaluate(const double* pInputs, double* pOutputs) {
    for (int j = 0; j < 4; ++j)
        pOutputs[j] = m_aIndices[j] >= 0 ? pInputs[m_aIndices[j]] : 0;
}

// Picks bytes without any arithmetic. With indices {-1, 0, -1, 1} the input pixel (40, 200)
// becomes (0, 40, 0, 200). One input may feed several outputs.
void CMapFunction::EvaluateSamples(const uint8_t* pInput, const double*, int, uint8_t* pOutput, const double*, int,
                                   int nPixels) {
    for (int i = 0; i < nPixels; ++i, pInput += m_nInputs, pOutput += 4)
        for (int j = 0; j < 4; ++j)
            pOutput[j] = m_aIndices[j] >= 0 ? pInput[m_aIndices[j]] : 0;
}

// ---------------------------------------------------------------------------------------------
// Construction

CColorTransform::CColorTransform(DOC::IColorSpace* pSource, DOC::IColorSpace* pDestination, int s1, int s2,
                                 bool bFlag)
    : m_s1(s1), m_s2(s2) {
    m_pSource = AsColorSpace(pSource);
    m_pDestination = AsColorSpace(pDestination);
    // A space that is null or not a CColorSpace ends construction before a route is chosen.
    if (!m_pSource || !m_pDestination)
        return;
    m_n1 = m_pSource->GetComponentCount();
    m_n2 = m_pDestination->GetComponentCount();
    // A destination without alpha bytes is traced but not refused; the check below accepts both
    // m_n2 and m_n2 + 2.
    if (s2 != m_n2 + 2)
        BSE_TRACE("D", "Transform", "n1 = %d, n2 = %d, s1 = %d, s2 = %d", m_n1, m_n2, s1, s2);
    // The upper bound protects the fixed-size sample buffer in ConvertColor. A stride must be the
    // bare count or the count plus 2, so RGB takes 3 or 5 and nothing else.
    const int kMax = DOC::CColorValue::kMaxComponents;
    if (m_n1 < 1 || m_n1 > kMax || m_n2 < 1 || m_n2 > kMax || (s1 != m_n1 && s1 != m_n1 + 2) ||
        (s2 != m_n2 && s2 != m_n2 + 2))
        return;
    m_bSourceAlpha = s1 == m_n1 + 2;
    m_bDestinationAlpha = s2 == m_n2 + 2;
    // A space that reports no range gets 0 to 1 for each component. m_bRanges is set when some
    // component differs from that, and ScaleComponent consults the array only then.
    const double* range = m_pSource->GetRange();
    for (int i = 0; i < m_n1; ++i) {
        m_aRanges[2 * i] = range ? range[2 * i] : 0;
        m_aRanges[2 * i + 1] = range ? range[2 * i + 1] : 1;
        if (m_aRanges[2 * i] != 0 || m_aRanges[2 * i + 1] != 1)
            m_bRanges = true;
    }
    // Must come before Choose, as must the alpha flags: ChooseProfiles reads them all to pick the
    // route.
    m_pCMS = m_pSource->GetCMS();
    Choose(m_pSource, m_pDestination, bFlag);
}

CColorTransform::~CColorTransform() {
    // Transforms obtained from the CMS's getters are borrowed and must not be deleted here; the
    // flag is set only for one made by CreateTransform.
    if (m_bOwnsCMSTransform)
        delete m_pCMSTransform;
    delete[] m_pTable;
    delete m_pNested;
    delete m_pFunction;
}

void CColorTransform::Choose(DOC::CColorSpace* pSource, DOC::CColorSpace* pDestination, bool bFlag) {
    const int family = pSource->GetFamily();
    if (family == DOC::eFamilyIndexed || family == DOC::eFamilySeparation) {
        DOC::CColorSpace* base = AsColorSpace(family == DOC::eFamilyIndexed ? pSource->GetBaseColorSpace()
                                                                            : pSource->GetAlternateColorSpace());
        // A space that names itself as its base would make the nested constructor recurse without
        // end.
        if (!base || base == pSource)
            return;
        // With the flag set, no table is built: samples go to the base space at conversion time,
        // and the nested transform takes them from there. Its source stride is the bare component
        // count because ConvertTint hands it colours without alpha.
        if (bFlag) {
            m_nBaseComponents = base->GetComponentCount();
            m_pNested = new CColorTransform(base, pDestination, m_nBaseComponents, m_s2, true);
            m_nCode = eConvertTint;
            return;
        }
        ChooseTable(pSource, base, pDestination);
        return;
    }
    if (family == DOC::eFamilyDeviceN) {
        ChooseDeviceN(pSource, pDestination, bFlag);
        return;
    }
    ChooseProfiles(pSource, pDestination);
}

// A one-component source has just 256 possible samples, so all of them are converted up front and
// Convert merely looks them up. m_nCode is set last, after the table is filled, so each early
// return leaves no route chosen.
void CColorTransform::ChooseTable(DOC::CColorSpace* pSource, DOC::CColorSpace* pBase,
                                  DOC::CColorSpace* pDestination) {
    if (m_n1 != 1 || (m_n2 != 1 && m_n2 != 3 && m_n2 != 4))
        return;
    const int nBase = pBase->GetComponentCount();
    if (nBase < 1 || nBase > DOC::CColorValue::kMaxComponents)
        return;
    unsigned char index[256];
    for (int i = 0; i < 256; ++i)
        index[i] = static_cast<unsigned char>(i);
    BSE::CBuffer<64> base(static_cast<size_t>(256 * nBase));
    if (!pSource->ToBaseSamples(index, base.GetData(), 256))
        return;
    // The temporary writes pixels with alpha, and the copy below skips those two bytes. CMYK
    // results are already complemented at this point, so the table bytes can be copied into pixels
    // as they are.
    CColorTransform temporary(pBase, pDestination, nBase, m_n2 + 2, false);
    if (!temporary.IsValid())
        return;
    BSE::CBuffer<64> pixels(static_cast<size_t>(256 * (m_n2 + 2)));
    temporary.Convert(base.GetData(), pixels.GetData(), 256, 255);
    m_pTable = new unsigned char[static_cast<size_t>(256 * m_n2)];
    for (int i = 0; i < 256; ++i)
        std::memcpy(m_pTable + i * m_n2, pixels.GetData() + i * (m_n2 + 2) + 2, static_cast<size_t>(m_n2));
    // The low four bits carry the destination's component count, which is why Convert masks with
    // 0xF0 before comparing. For RGB, sample 7 finds its colour at byte 21 of the table.
    m_nCode = eConvertTable | m_n2;
}

// Prefers a direct mapping of components to process inks, then the space's own tint conversion
// followed by a nested transform, and last the space's direct conversion to the destination's
// device colour.
void CColorTransform::ChooseDeviceN(DOC::CColorSpace* pSource, DOC::CColorSpace* pDestination, bool bFlag) {
    DOC::CColorSpace* alternate = AsColorSpace(pSource->GetAlternateColorSpace());
    if (!alternate || alternate == pSource)
        return;
    DOC::CColorSpace* base = alternate;
    // An ICC-based alternate is looked through to its own alternate, which may be missing; base is
    // then null and the route through a nested transform is ruled out.
    if (alternate->GetFamily() == DOC::eFamilyICCBased)
        base = AsColorSpace(alternate->GetAlternateColorSpace());
    const bool cmykAlternate = alternate->GetFamily() == DOC::eFamilyDeviceCMYK ||
                               (base && base != alternate && base->GetFamily() == DOC::eFamilyDeviceCMYK);
    // indices[j] is the source component that supplies ink j, or -1 for an ink that stays at 0.
    // Components named Black, None, Cyan give {2, -1, -1, 0}.
    int indices[4] = {-1, -1, -1, -1};
    bool mapped = false;
    if (cmykAlternate && !bFlag) {
        static const char* const kProcess[4] = {"Cyan", "Magenta", "Yellow", "Black"};
        mapped = true;
        for (int i = 0; i < m_n1 && mapped; ++i) {
            const char* name = pSource->GetComponentName(i);
            if (!name) {
                mapped = false;
                break;
            }
            if (std::strcmp(name, "None") == 0)
                continue;
            // "All" drives the four inks together, so it is accepted only while no ink is taken. A
            // process name after it finds its slot occupied and ends the mapping too.
            if (std::strcmp(name, "All") == 0) {
                if (indices[0] < 0 && indices[1] < 0 && indices[2] < 0 && indices[3] < 0) {
                    for (int j = 0; j < 4; ++j)
                        indices[j] = i;
                    continue;
                }
                mapped = false;
                break;
            }
            int slot = -1;
            for (int j = 0; j < 4; ++j)
                if (std::strcmp(name, kProcess[j]) == 0)
                    slot = j;
            // A name that is not a process ink, or one that occurs twice, cannot be expressed by
            // picking bytes; the tint function takes over for the whole space.
            if (slot < 0 || indices[slot] >= 0)
                mapped = false;
            else
                indices[slot] = i;
        }
    }
    m_nCode = eConvertTint;
    if (base && IsDeviceFamily(base->GetFamily())) {
        m_nBaseComponents = base->GetComponentCount();
        // With the flag set no function is made, and ConvertTint calls ToBaseSamples on the source
        // space instead, without a cache.
        if (!bFlag) {
            if (mapped)
                m_pFunction = new CMapFunction(indices, m_n1);
            else
                m_pFunction = new CTintFunction(pSource);
        }
        m_pNested = new CColorTransform(base, pDestination, m_nBaseComponents, m_s2, bFlag);
        return;
    }
    // Straight into the destination's device colour through the space's own conversions.
    m_nBaseFamily = DeviceKind(pDestination);
    // Takes back the eConvertTint set above when the destination is no device space and no
    // default-profile equivalent.
    if (m_nBaseFamily < 0)
        m_nCode = eConvertNone;
}

// Tries the current pair of spaces by device kind, then by equal profiles, then through the CMS.
// If none applies, one side is replaced by its alternate and the pair is tried again; the limit of
// eight rounds also ends a cycle of alternates.
void CColorTransform::ChooseProfiles(DOC::CColorSpace* pSource, DOC::CColorSpace* pDestination) {
    DOC::CColorSpace* s = pSource;
    DOC::CColorSpace* d = pDestination;
    for (int attempt = 0; attempt < 8 && s && d; ++attempt) {
        const int ks = DeviceKind(s), kd = DeviceKind(d);
        DOC::CColorProfile* ps = s->GetProfile();
        DOC::CColorProfile* pd = d->GetProfile();
        int n1 = 0, n2 = 0;
        if (ks >= 0 && kd >= 0) {
            n1 = ComponentsOfKind(ks);
            n2 = ComponentsOfKind(kd);
        } else if (ps && pd && ps->IsEqual(pd)) {
            // Equal profiles need no colour management, so the samples can be moved with the same
            // codes as device colours.
            n1 = m_n1;
            n2 = m_n2;
        }
        if (n1 && n2) {
            // The kinds may belong to alternates, but the pixels still have the original spaces'
            // layout, so the counts must agree with m_n1 and m_n2.
            if (n1 != m_n1 || n2 != m_n2)
                return;
            // CMYK without alpha holds ink amounts while the output is complemented. A byte copy
            // would invert the colours, so this case goes to code 0x44, which complements them.
            const bool plainCMYK = n1 == 4 && !m_bSourceAlpha;
            if (m_s1 == m_s2 && n1 == n2 && !plainCMYK) {
                m_nCode = eConvertCopy;
                return;
            }
            // Source count in the high four bits, destination count in the low four: RGB to CMYK
            // is 0x34.
            const int code = (n1 << 4) | n2;
            switch (code) {
            case 0x11: case 0x13: case 0x14: case 0x31: case 0x33: case 0x41: case 0x44: m_nCode = code; break;
            case 0x34:
            case 0x43:
                // These two need a transform from the CMS; the other codes are done by arithmetic
                // in ConvertDevice. The pointer stays the CMS's own, so m_bOwnsCMSTransform is
                // left unset.
                if (m_pCMS) {
                    m_pCMSTransform = code == 0x34 ? m_pCMS->GetRGBToCMYKTransform() : m_pCMS->GetCMYKToPackedRGBTransform();
                    if (m_pCMSTransform)
                        m_nCode = code;
                }
                break;
            default: break;
            }
            if (m_nCode == eConvertNone)
                BSE_TRACE("D", "ColorTransform", "Unimplemented conversion");
            return;
        }
        if (ps && pd && m_pCMS) {
            const int fs = ps->GetDefaultFormat(), fd = pd->GetDefaultFormat();
            // ConvertCMS packs one byte per component, so the profiles' default pixel sizes must
            // equal the component counts; otherwise the CMS would step through the buffers at
            // another stride.
            if (DOC::GetPixelSize(fs) == static_cast<size_t>(m_n1) && (fd == DOC::ePixelGray || fd == DOC::ePixelRGB || fd == DOC::ePixelCMYK) &&
                DOC::GetPixelSize(fd) == static_cast<size_t>(m_n2)) {
                DOC::CColorTransform* t = m_pCMS->CreateTransform(ps, pd, fs, fd, DOC::eIntentRelative,
                                                                  m_pCMS->GetBlackPointCompensation(), true);
                if (t && t->IsValid()) {
                    m_pCMSTransform = t;
                    m_bOwnsCMSTransform = true;
                    m_nCode = eConvertCMS;
                    return;
                }
                // A transform that was made but is not valid is dropped here, and the search goes
                // on with the alternates. Deleting null does nothing.
                delete t;
            }
        }
        // The source is replaced first, and the destination only when the source has no usable
        // alternate. The component count must stay the same because the samples are passed on
        // unchanged.
        DOC::CColorSpace* alternate = AsColorSpace(s->GetAlternateColorSpace());
        if (alternate && alternate != s && alternate->GetComponentCount() == m_n1) {
            s = alternate;
            continue;
        }
        alternate = AsColorSpace(d->GetAlternateColorSpace());
        if (alternate && alternate != d && alternate->GetComponentCount() == m_n2) {
            d = alternate;
            continue;
        }
        break;
    }
    BSE_TRACE("D", "ColorTransform", "Unimplemented conversion");
}

// ---------------------------------------------------------------------------------------------
// Conversion

unsigned char CColorTransform::ScaleComponent(int i, double v) const {
    // Maps a component from its range to 0..255, truncating: 0.5 in 0..1 gives 127, and 0 in
    // -128..127 gives 128.
    double lo = 0, hi = 1;
    if (m_bRanges && i >= 0 && i < m_n1) {
        lo = m_aRanges[2 * i];
        hi = m_aRanges[2 * i + 1];
    }
    // Written as a negated comparison so that NaN, for which every comparison is false, also ends
    // up at the lower bound.
    if (!(v >= lo))
        v = lo;
    if (!(v <= hi))
        v = hi;
    // An empty or reversed range would divide by zero or by a negative number below.
    if (!(hi > lo))
        return 0;
    const double t = (v - lo) * 255 / (hi - lo);
    return static_cast<unsigned char>(t < 0 ? 0 : t > 255 ? 255 : static_cast<int>(t));
}

void CColorTransform::ConvertColor(const double* pComponents, unsigned char* pDestination) {
    unsigned char sample[DOC::CColorValue::kMaxComponents + 2];
    const int off = m_bSourceAlpha ? 2 : 0;
    // Opaque alpha for a source with alpha bytes. Without them off is 0, and the components
    // overwrite these two values.
    sample[0] = sample[1] = 255;
    // A count outside the limits yields 0, so neither pComponents nor the sample buffer is
    // touched. pDestination must have room for one pixel of m_s2 bytes.
    const int n = m_n1 > 0 && m_n1 <= DOC::CColorValue::kMaxComponents ? m_n1 : 0;
    for (int i = 0; i < n; ++i)
        sample[off + i] = ScaleComponent(i, pComponents[i]);
    Convert(sample, pDestination, 1, 255);
}

// Both pointers must be at the start of a pixel, not at its first component. The source's own two
// bytes win over nAlpha, which applies only when the source has none.
void CColorTransform::WriteAlpha(const unsigned char* pSource, unsigned char* pDestination, int nAlpha) const {
    if (!m_bDestinationAlpha)
        return;
    if (m_bSourceAlpha) {
        pDestination[0] = pSource[0];
        pDestination[1] = pSource[1];
    } else {
        pDestination[0] = pDestination[1] = static_cast<unsigned char>(nAlpha);
    }
}

void CColorTransform::Convert(const unsigned char* pSource, unsigned char* pDestination, int nCount, int nAlpha) {
    if (nCount <= 0)
        return;
    switch (m_nCode) {
    // Without a route the alpha bytes are cleared along with the colour, so the output does not
    // depend on what the buffer held.
    case eConvertNone:
        std::memset(pDestination, 0, static_cast<size_t>(nCount) * static_cast<size_t>(m_s2 > 0 ? m_s2 : 0));
        return;
    // This code is chosen only when both strides are equal, so m_s2 measures the source as well.
    case eConvertCopy: std::memcpy(pDestination, pSource, static_cast<size_t>(nCount) * static_cast<size_t>(m_s2)); return;
    case eConvertTint: ConvertTint(pSource, pDestination, nCount, nAlpha); return;
    // Owned and borrowed CMS transforms run through the same loop; ownership matters only to the
    // destructor.
    case eConvertCMS:
    case 0x34:
    case 0x43: ConvertCMS(m_pCMSTransform, pSource, pDestination, nCount, nAlpha); return;
    default: break;
    }
    if ((m_nCode & 0xF0) == eConvertTable && m_pTable) {
        const int so = m_bSourceAlpha ? 2 : 0, dd = m_bDestinationAlpha ? 2 : 0;
        for (int i = 0; i < nCount; ++i, pSource += m_s1, pDestination += m_s2) {
            WriteAlpha(pSource, pDestination, nAlpha);
            std::memcpy(pDestination + dd, m_pTable + pSource[so] * m_n2, static_cast<size_t>(m_n2));
        }
        return;
    }
    ConvertDevice(pSource, pDestination, nCount, nAlpha);
}

void CColorTransform::ConvertDevice(const unsigned char* pSource, unsigned char* pDestination, int nCount,
                                    int nAlpha) {
    const int so = m_bSourceAlpha ? 2 : 0, dd = m_bDestinationAlpha ? 2 : 0;
    const int code = m_nCode;
    if ((code == 0x13 || code == 0x33) && m_bDestinationAlpha && !m_bSourceAlpha) {
        // Gray or RGB into pixels with alpha, the commonest case, without a choice per pixel.
        const unsigned char a = static_cast<unsigned char>(nAlpha);
        if (code == 0x13) {
            for (int i = 0; i < nCount; ++i, pSource += m_s1, pDestination += m_s2) {
                pDestination[0] = pDestination[1] = a;
                pDestination[2] = pDestination[3] = pDestination[4] = pSource[0];
            }
            return;
        }
        for (int i = 0; i < nCount; ++i, pSource += m_s1, pDestination += m_s2) {
            pDestination[0] = pDestination[1] = a;
            pDestination[2] = pSource[0];
            pDestination[3] = pSource[1];
            pDestination[4] = pSource[2];
        }
        return;
    }
    for (int i = 0; i < nCount; ++i, pSource += m_s1, pDestination += m_s2) {
        WriteAlpha(pSource, pDestination, nAlpha);
        const unsigned char* c = pSource + so;
        unsigned char* o = pDestination + dd;
        switch (code) {
        case 0x11: o[0] = c[0]; break;
        case 0x13: o[0] = o[1] = o[2] = c[0]; break;
        // Gray becomes black ink alone. In complemented form "no ink" is 255 and the black byte
        // equals the gray value: gray 0 gives 255, 255, 255, 0.
        case 0x14: o[0] = o[1] = o[2] = 255, o[3] = c[0]; break;
        case 0x31: o[0] = static_cast<unsigned char>(Luma(c[0], c[1], c[2])); break;
        case 0x33: o[0] = c[0], o[1] = c[1], o[2] = c[2]; break;
        // Luma of the complemented CMY, scaled by the complemented black. Samples with alpha are
        // complemented already; without it, inks 0, 0, 0, 55 pass 255 and 200 to MulDiv255.
        case 0x41:
            if (m_bSourceAlpha)
                o[0] = static_cast<unsigned char>(MulDiv255(Luma(c[0], c[1], c[2]), c[3]));
            else
                o[0] = static_cast<unsigned char>(MulDiv255(Luma(255 - c[0], 255 - c[1], 255 - c[2]), 255 - c[3]));
            break;
        case 0x44:
            // The output is complemented either way, so only ink amounts need turning: 200 becomes
            // 55.
            for (int j = 0; j < 4; ++j)
                o[j] = m_bSourceAlpha ? c[j] : static_cast<unsigned char>(255 - c[j]);
            break;
        default: break;
        }
    }
}

void CColorTransform::ConvertCMS(DOC::CColorTransform* pTransform, const unsigned char* pSource,
                                 unsigned char* pDestination, int nCount, int nAlpha) {
    const int so = m_bSourceAlpha ? 2 : 0, dd = m_bDestinationAlpha ? 2 : 0;
    // The CMS works on ink amounts. Input is turned back only if it comes from pixels with alpha,
    // while CMYK output is always complemented.
    const bool inCMYK = m_n1 == 4 && m_bSourceAlpha, outCMYK = m_n2 == 4;
    m_scratch.Resize(static_cast<size_t>(kChunk * m_n1));
    m_scratch2.Resize(static_cast<size_t>(kChunk * m_n2));
    while (nCount > 0) {
        // The scratch buffers hold kChunk pixels, so longer runs are split: 600 pixels go as 256,
        // 256 and 88.
        const int n = nCount < kChunk ? nCount : kChunk;
        unsigned char* in = m_scratch.GetData();
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < m_n1; ++j) {
                const unsigned char b = pSource[i * m_s1 + so + j];
                in[i * m_n1 + j] = inCMYK ? static_cast<unsigned char>(255 - b) : b;
            }
        unsigned char* out = m_scratch2.GetData();
        // A failed chunk is zeroed before the output step, so it still gets its alpha: black in
        // gray or RGB, but no ink in CMYK, where 0 is written as 255.
        if (!pTransform || !pTransform->Transform(in, out, static_cast<size_t>(n)))
            std::memset(out, 0, static_cast<size_t>(n * m_n2));
        for (int i = 0; i < n; ++i) {
            unsigned char* o = pDestination + i * m_s2;
            WriteAlpha(pSource + i * m_s1, o, nAlpha);
            for (int j = 0; j < m_n2; ++j) {
                const unsigned char b = out[i * m_n2 + j];
                o[dd + j] = outCMYK ? static_cast<unsigned char>(255 - b) : b;
            }
        }
        pSource += n * m_s1;
        pDestination += n * m_s2;
        nCount -= n;
    }
}

void CColorTransform::ConvertTint(const unsigned char* pSource, unsigned char* pDestination, int nCount,
                                  int nAlpha) {
    const int so = m_bSourceAlpha ? 2 : 0, dd = m_bDestinationAlpha ? 2 : 0;
    // A nested transform fixes the intermediate layout; without one the intermediate colour is
    // already in the destination's device family.
    const int nBase = m_pNested ? m_nBaseComponents : ComponentsOfKind(m_nBaseFamily);
    m_scratch.Resize(static_cast<size_t>(kChunk * m_n1));
    m_scratch2.Resize(static_cast<size_t>(kChunk * nBase));
    while (nCount > 0) {
        const int n = nCount < kChunk ? nCount : kChunk;
        // Samples without alpha are packed already and are read in place; the others are first
        // gathered into m_scratch without their alpha bytes.
        const unsigned char* in = pSource;
        if (m_bSourceAlpha) {
            unsigned char* p = m_scratch.GetData();
            for (int i = 0; i < n; ++i)
                std::memcpy(p + i * m_n1, pSource + i * m_s1 + so, static_cast<size_t>(m_n1));
            in = p;
        }
        unsigned char* base = m_scratch2.GetData();
        if (m_pNested) {
            bool ok = true;
            // EvaluateSamples reports no failure, so ok stays true on this path; CTintFunction
            // writes zeros for colours it cannot convert.
            if (m_pFunction)
                m_pFunction->EvaluateSamples(in, nullptr, 0, base, nullptr, 0, n);
            else
                ok = m_pSource->ToBaseSamples(in, base, static_cast<size_t>(n));
            if (ok) {
                // The nested transform sees a source without alpha and fills in nAlpha, so the
                // source's own alpha must be written afterwards; the other order would lose it. It
                // has scratch buffers of its own, so base stays intact while it runs.
                m_pNested->Convert(base, pDestination, n, nAlpha);
                if (m_bSourceAlpha && m_bDestinationAlpha)
                    for (int i = 0; i < n; ++i)
                        WriteAlpha(pSource + i * m_s1, pDestination + i * m_s2, nAlpha);
            } else {
                std::memset(pDestination, 0, static_cast<size_t>(n * m_s2));
            }
        } else {
            bool ok = false;
            switch (m_nBaseFamily) {
            case DOC::eFamilyDeviceGray: ok = m_pSource->ConvertToGray(in, base, static_cast<size_t>(n)); break;
            case DOC::eFamilyDeviceRGB: ok = m_pSource->ConvertToRGB(in, base, static_cast<size_t>(n), DOC::ePixelRGB); break;
            default: ok = m_pSource->ConvertToCMYK(in, base, static_cast<size_t>(n)); break;
            }
            // The direct conversion yields nBase bytes per pixel, which must match the
            // destination's count. Otherwise the chunk is cleared, alpha included.
            if (!ok || nBase != m_n2) {
                std::memset(pDestination, 0, static_cast<size_t>(n * m_s2));
            } else {
                const bool cmyk = m_nBaseFamily == DOC::eFamilyDeviceCMYK;
                for (int i = 0; i < n; ++i) {
                    unsigned char* o = pDestination + i * m_s2;
                    WriteAlpha(pSource + i * m_s1, o, nAlpha);
                    for (int j = 0; j < m_n2; ++j) {
                        const unsigned char b = base[i * nBase + j];
                        o[dd + j] = cmyk ? static_cast<unsigned char>(255 - b) : b;
                    }
                }
            }
        }
        pSource += n * m_s1;
        pDestination += n * m_s2;
        nCount -= n;
    }
}

// ---------------------------------------------------------------------------------------------
// Cache

CColorTransformCache::~CColorTransformCache() {
    // The cache owns both the entries and their transforms, so pointers handed out by Get end with
    // it.
    for (int pos = m_map.GetStartPosition(); pos < m_map.GetEndPosition(); pos = m_map.GetNextPosition(pos)) {
        SEntry* e = static_cast<SEntry*>(m_map.GetValueAt(pos));
        if (e) {
            delete e->pTransform;
            delete e;
        }
    }
}

// Lets callers without a cache ask anyway; they get null, as they do for a null space.
CColorTransform* CColorTransformCache::Get(CColorTransformCache* pCache, DOC::IColorSpace* pSource,
                                           DOC::IColorSpace* pDestination, int s1, int s2, bool bFlag) {
    return pCache ? pCache->Get(pSource, pDestination, s1, s2, bFlag) : nullptr;
}

CColorTransform* CColorTransformCache::Get(DOC::IColorSpace* pSource, DOC::IColorSpace* pDestination, int s1,
                                           int s2, bool bFlag) {
    if (!pSource || !pDestination)
        return nullptr;
    // Transforms of the colour management follow its black-point compensation when made: one
    // entry per setting, so that a changed setting takes effect on the next page.
    DOC::CColorSpace* space = AsColorSpace(pSource);
    const DOC::CCMS* cms = space ? space->GetCMS() : nullptr;
    const int compensation = cms && cms->GetBlackPointCompensation() ? 1 : 0;
    // Spaces are told apart by address, so equal spaces held in different objects get separate
    // transforms. Strides and flag are part of the key because they change the route and the pixel
    // layout.
    char key[80];
    const int n = std::snprintf(key, sizeof key, "%p%p%08X%08X%1d%1d", static_cast<void*>(pSource),
                                static_cast<void*>(pDestination), static_cast<unsigned>(s1),
                                static_cast<unsigned>(s2), bFlag ? 1 : 0, compensation);
    // A cut-off key could match another entry, so no transform is returned rather than a wrong
    // one.
    if (n <= 0 || n >= static_cast<int>(sizeof key))
        return nullptr;
    // The length includes the terminating zero here and in SetAt below; the two must agree or
    // entries would never be found again.
    if (SEntry* e = static_cast<SEntry*>(m_map.Lookup(key, static_cast<size_t>(n) + 1)))
        return e->pTransform;
    SEntry* e = new SEntry{pSource, pDestination, nullptr};
    // Until SetAt succeeds nothing else owns the entry. If the constructor throws, pTransform is
    // still null and deleting it does nothing.
    try {
        e->pTransform = new CColorTransform(pSource, pDestination, s1, s2, bFlag);
        // Transforms that found no route are stored too, so an unsupported pair is not searched
        // again on each request.
        m_map.SetAt(key, static_cast<size_t>(n) + 1, e);
    } catch (...) {
        delete e->pTransform;
        delete e;
        throw;
    }
    return e->pTransform;
}

} // namespace REN
