/*
 * Builds a colour space whose colorants each may have a space of their own, and mixes them by
 * multiplying together the share of white that each one leaves. The constructor settles names,
 * alternate, colorant spaces and the way of mixing; Create drops an object whose constructor
 * stopped before it was classified. ToBaseSamples follows the chosen way, CMYK bytes or XYZ, and
 * writes samples of the alternate. The conversions to CMYK, RGB and gray mix in CMYK whatever that
 * choice was. Converting to RGB or gray reuses one scratch buffer and a lazily fetched CMYK space,
 * so one object must not do so on two threads at once.
 */
#include "colour/nchannel.h"

#include <cstdint>
#include <cstring>

#include "base/trace.h"
#include "colour/cie.h"
#include "colour/separation.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/values.h"

namespace PDF {

namespace {

constexpr const char* kComponent = "PDF Color";
// Sizes the stack buffers for tints and components; InputCount clamps to it, so a stride never
// exceeds what they hold.
constexpr int kMax = DOC::CColorValue::kMaxComponents;
// Pixels combined at a time.
constexpr size_t kChunk = 256;
// 1.0 in the 16-bit XYZ encoding.
constexpr uint32_t kXYZOne = 0x8000;

// Runs in the constructor's initialiser list, before its body can check anything, so it has to
// accept a null document itself.
DOC::CCMS* CMSOf(IColorSpaceOwner* pDocument) { return pDocument ? pDocument->GetCMS(false) : nullptr; }

// The family of a space, an ICCBased space looked through to its alternate; -1 without a space
// or for an ICCBased space without alternate.
int ProcessFamily(CColorSpace* pSpace) {
    // Only one level is looked through: an alternate that is itself ICCBased gives the ICCBased
    // family.
    if (pSpace && pSpace->GetFamily() == DOC::eFamilyICCBased)
        pSpace = pSpace->GetAlternate();
    return pSpace ? pSpace->GetFamily() : -1;
}

// 0..3 for "Cyan", "Magenta", "Yellow", "Black"; -1 otherwise.
int CMYKIndex(const CName& name) {
    // The order is that of the DeviceCMYK components, because the index found becomes the
    // component that MakeProcessColorant sets to 1.
    static const char* const kNames[4] = {"Cyan", "Magenta", "Yellow", "Black"};
    for (int k = 0; k < 4; ++k)
        if (name == kNames[k])
            return k;
    return -1;
}

// The index of the first element of the array that is a name equal to the given one; -1.
int IndexOfName(PDF::CObject* pArray, const CName& name) {
    const int n = pArray->GetSize();
    // Elements that are not names are passed over but still count, so the result stays the
    // position of the component in the process space. With duplicates the first one wins.
    for (int i = 0; i < n; ++i) {
        CObjectPtr pElement = (*pArray)[i];
        if (pElement && pElement->IsName() && name == pElement->GetName())
            return i;
    }
    return -1;
}

CObjectPtr Reals(const double* pValues, int n) {
    CObjectPtr p = new CArrayObject();
    for (int i = 0; i < n; ++i)
        p->Add(CObjectPtr(new CRealObject(pValues[i])));
    return p;
}

// The component count of a colorant space as the count of input bytes it reads per pixel.
int InputCount(CColorSpace* pSpace) {
    // A negative count becomes 0 and a large one kMax. GatherTints uses the result as the stride
    // of a buffer that has kMax bytes per pixel.
    const int n = pSpace->GetComponentCount();
    return n < 0 ? 0 : n > kMax ? kMax : n;
}

// The tints of colorant j of nCount pixels (n tints each) as one-component pixels of a colorant
// space that reads nStride bytes per pixel (the other bytes 0).
void GatherTints(const unsigned char* pSource, int n, int j, size_t nCount, unsigned char* pTints, int nStride) {
    // The space reads nStride bytes per pixel but only the first is a tint, so the rest must be
    // cleared of the previous colorant's data. With n = 3 and j = 1, pixel 2 takes its tint from
    // source byte 7. A stride of 0 writes nothing.
    std::memset(pTints, 0, nCount * static_cast<size_t>(nStride));
    if (nStride > 0)
        for (size_t p = 0; p < nCount; ++p)
            pTints[p * nStride] = pSource[p * n + j];
}

} // namespace

// DOC::CColorSpace is a virtual base, so this most derived class has to initialise it and hand it
// the CMS. The body may return early; m_bClassified then stays false, and the conversions answer
// false through Ready().
CNChannelColorSpace::CNChannelColorSpace(IColorSpaceOwner* pDocument, PDF::CObject* pArray)
    : DOC::CColorSpace(CMSOf(pDocument)), PDF::CColorSpace(pDocument, pArray) {
    if (!pArray || !pArray->IsArray())
        return;
    m_nColorants = ReadColorantNames(pArray, m_names);
    m_pAlternate = ReadColorantAlternate(pDocument, pArray, this);

    // Elements 1 to 4 of the array are the names, the alternate, the tint transform and the
    // attributes. The attributes and each entry below them may be missing, hence the null tests at
    // every step.
    CObjectPtr pAttributes = (*pArray)[4];
    CObjectPtr pProcess = pAttributes ? pAttributes["Process"] : CObjectPtr();
    if (pProcess && !pProcess->IsDictionary())
        pProcess = nullptr;
    CObjectPtr pProcessSpace = pProcess ? pProcess["ColorSpace"] : CObjectPtr();
    CColorSpace* pCandidate = nullptr;
    // The entry may refer back to this very array. It is then not given to the factory, which
    // would have to build this space again while its constructor is still running.
    if (pProcessSpace && !IsSameColorObject(pProcessSpace.Get(), pArray)) {
        pCandidate = CreateColorSpace(pDocument, pProcessSpace.Get());
        // The factory can still answer with this object by another route; a space must not be its
        // own process space.
        if (pCandidate == this)
            pCandidate = nullptr;
    }
    CObjectPtr pComponents = pProcess ? pProcess["Components"] : CObjectPtr();
    CObjectPtr pColorants = pAttributes ? pAttributes["Colorants"] : CObjectPtr();
    if (pColorants && !pColorants->IsDictionary())
        pColorants = nullptr;

    // The process family decides which colorants are process colorants and whether colours can
    // be mixed in CMYK: an array that gives none cannot be classified.
    const int nProcessFamily = ProcessFamily(pCandidate ? pCandidate : m_pAlternate);
    if (nProcessFamily < 0)
        return;
    // From here Ready() answers true, even if some colorants end up without a space; the mixing
    // loops skip those.
    m_bClassified = true;

    // The process colorants are built over the object of the space that gave the process
    // family: /Process /ColorSpace, or the alternate when that entry is missing or unusable.
    CObjectPtr pBuilderSpace = pCandidate ? pProcessSpace : (*pArray)[2];
    m_colorantSpaces.assign(static_cast<size_t>(m_nColorants), nullptr);
    for (int i = 0; i < m_nColorants; ++i) {
        const CName& name = m_names[i];
        // Over a CMYK process family the four process names win over a Colorants entry: "Magenta"
        // gives k = 1 even when the attributes define it. Other names try their Colorants entry
        // first and the process components after it.
        int k = nProcessFamily == DOC::eFamilyDeviceCMYK ? CMYKIndex(name) : -1;
        if (k < 0) {
            CObjectPtr pEntry = pColorants ? pColorants[name.GetString()] : CObjectPtr();
            if (pEntry && !IsSameColorObject(pEntry.Get(), pArray)) {
                CColorSpace* pSpace = CreateColorSpace(pDocument, pEntry.Get());
                // A usable entry settles the colorant even when the factory gives no space for it;
                // the components are not tried afterwards.
                m_colorantSpaces[i] = pSpace != this ? pSpace : nullptr;
                continue;
            }
            if (pComponents && pComponents->IsArray())
                k = IndexOfName(pComponents.Get(), name);
        }
        if (k >= 0)
            m_colorantSpaces[i] = MakeProcessColorant(name, k, pBuilderSpace.Get());
    }
    // Holds only the space of the /Process entry; when the alternate stood in for it above, this
    // stays null.
    m_pProcess = pCandidate;
    ReadColorantMap(pDocument, pArray, m_colorants);

    // An ICCBased alternate over DeviceCMYK counts as CMYK too. Colorants without a space have no
    // say in the choice.
    m_bCMYKMixing = ProcessFamily(m_pAlternate) == DOC::eFamilyDeviceCMYK;
    for (CColorSpace* pSpace : m_colorantSpaces)
        if (pSpace && ProcessFamily(pSpace) != DOC::eFamilyDeviceCMYK)
            m_bCMYKMixing = false;
    if (!m_bCMYKMixing)
        MakeXYZTransform();
}

// A constructor cannot answer null, so the classification flag carries its failure here, where it
// becomes a null result.
CColorSpace* CNChannelColorSpace::Create(IColorSpaceOwner* pDocument, PDF::CObject* pArray) {
    auto* pSpace = new CNChannelColorSpace(pDocument, pArray);
    if (!pSpace->m_bClassified) {
        BSE_TRACE("I", kComponent, "NChannel color space has neither alternate nor process color space");
        // The only reference: releasing it deletes the space.
        BSE::CObjectPtr<CNChannelColorSpace> pDelete(pSpace);
        return nullptr;
    }
    return pSpace;
}

CNChannelColorSpace::~CNChannelColorSpace() = default;

// Builds the array [/Separation name space function] and lets the factory make the space from it.
// The process space is built first, only to learn its component count and to know that it can be
// built; on failure no function object has yet been added to the file.
CColorSpace* CNChannelColorSpace::MakeProcessColorant(const CName& name, int k, PDF::CObject* pProcessSpace) {
    CColorSpace* pSpace = pProcessSpace ? CreateColorSpace(m_pDocument, pProcessSpace) : nullptr;
    if (!pSpace) {
        BSE_TRACE("I", kComponent, "No process color space for colorant %s", name.GetString());
        return nullptr;
    }
    const int m = InputCount(pSpace);
    double c0[kMax], c1[kMax];
    // C0 is the colour of tint 0, C1 that of full tint. Four components count as inks, so none is
    // 0: for k = 1 they are 0 0 0 0 and 0 1 0 0. Otherwise white is all ones: for k = 0 of three
    // they are 1 1 1 and 1 0 0.
    for (int i = 0; i < m; ++i) {
        c0[i] = m == 4 ? 0.0 : 1.0;
        c1[i] = i == k ? 1.0 : 0.0;
    }
    CFile* pFile = m_pDocument ? m_pDocument->GetFile() : nullptr;
    CObjectPtr pFunction = pFile ? pFile->CreateIndirectObject(0, 0, 3) : CObjectPtr();
    if (!pFunction) {
        BSE_TRACE("I", kComponent, "Unable to create the tint transform of colorant %s", name.GetString());
        return nullptr;
    }
    CObjectPtr pDict = new CDictionaryObject();
    pDict->AddEntry("Type", CObjectPtr(new CNameObject("Function")));
    pDict->AddEntry("FunctionType", CObjectPtr(new CIntegerObject(2)));
    const double domain[2] = {0, 1};
    pDict->AddEntry("Domain", Reals(domain, 2));
    pDict->AddEntry("C0", Reals(c0, m));
    pDict->AddEntry("C1", Reals(c1, m));
    // Exponent 1 makes the function linear between C0 and C1: in the three-component case above,
    // tint 0.5 gives 1 0.5 0.5.
    pDict->AddEntry("N", CObjectPtr(new CIntegerObject(1)));
    pFunction->SetValueObject(pDict);

    CObjectPtr pSeparation = new CArrayObject();
    pSeparation->Add(CObjectPtr(new CNameObject("Separation")));
    pSeparation->Add(CObjectPtr(new CNameObject(name.GetString())));
    pSeparation->Add(CObjectPtr(pProcessSpace));
    pSeparation->Add(pFunction);
    return CreateColorSpace(m_pDocument, pSeparation.Get());
}

// Each early return leaves the transform null. CombineXYZ, and with it ToBaseSamples, then answers
// false, while the conversions by way of CMYK still work.
void CNChannelColorSpace::MakeXYZTransform() {
    if (!m_pCMS || !m_pAlternate)
        return;
    DOC::CColorProfile* pXYZ = m_pCMS->GetXYZProfile();
    DOC::CColorProfile* pTarget = m_pAlternate->GetProfile();
    if (!pXYZ || !pTarget)
        return;
    // The transform writes the profile's own samples into buffers of the alternate's size.
    const int nFormat = pTarget->GetDefaultFormat();
    const bool b8Bit = nFormat == DOC::ePixelGray || nFormat == DOC::ePixelRGB || nFormat == DOC::ePixelCMYK ||
                       nFormat == DOC::ePixelLab;
    // CombineXYZ moves its destination by AlternateCount() bytes per pixel. More channels, or
    // samples wider than a byte, would make the transform write past the caller's buffer.
    if (!b8Bit || pTarget->GetChannelCount() != AlternateCount())
        return;
    m_pXYZTransform.reset(m_pCMS->CreateTransform(pXYZ, pTarget, DOC::ePixelXYZ, DOC::ePixelProfile,
                                                  DOC::eIntentRelative, m_pCMS->GetBlackPointCompensation(),
                                                  true));
    // Validity is tested once here, so CombineXYZ needs to look only at the pointer.
    if (m_pXYZTransform && !m_pXYZTransform->IsValid())
        m_pXYZTransform.reset();
}

const char* CNChannelColorSpace::GetComponentName(int nIndex) {
    // The bound is the size of the name list, not m_nColorants, which is 1 before any names are
    // read.
    return nIndex >= 0 && nIndex < static_cast<int>(m_names.size()) ? m_names[nIndex].GetString() : nullptr;
}

CColorSpace* CNChannelColorSpace::GetColorantSpace(int nIndex) const {
    return nIndex >= 0 && nIndex < static_cast<int>(m_colorantSpaces.size()) ? m_colorantSpaces[nIndex] : nullptr;
}

const char* CNChannelColorSpace::GetProcessComponentName(int nIndex) {
    PDF::CObject* pArray = GetObject();
    if (nIndex < 0 || !pArray || !pArray->IsArray())
        return nullptr;
    CObjectPtr pName = (*pArray)[4]["Process"]["Components"][nIndex];
    return pName && pName->IsName() ? pName->GetName() : nullptr;
}

CColorSpace* CNChannelColorSpace::GetCMYKSpace() {
    // Fetched on first use and kept; a null answer is not remembered, so the next call asks again.
    if (!m_pCMYK && m_pDocument)
        m_pCMYK = m_pDocument->GetStandardColorSpace(DOC::eFamilyDeviceCMYK);
    return m_pCMYK;
}

bool CNChannelColorSpace::ToCMYK(const double* pComponents, double cmyk[4]) {
    if (!Ready())
        return false;
    double remaining[4] = {1, 1, 1, 1};
    for (int j = 0; j < m_nColorants; ++j) {
        CColorSpace* pSpace = m_colorantSpaces[j];
        if (!pSpace)
            continue;
        // The space may read more than one component, so the tint goes into a full-length array
        // with zeros behind it.
        double tint[kMax] = {pComponents[j]}, c[4];
        if (!pSpace->ToCMYK(tint, c))
            return false;
        for (int q = 0; q < 4; ++q)
            remaining[q] *= 1 - c[q];
    }
    for (int q = 0; q < 4; ++q)
        cmyk[q] = 1 - remaining[q];
    return true;
}

bool CNChannelColorSpace::ToRGB(const double* pComponents, double rgb[3]) {
    double cmyk[kMax] = {};
    CColorSpace* pCMYK = GetCMYKSpace();
    // The order of the operands matters: ToCMYK fills cmyk before the CMYK space reads it.
    return pCMYK && ToCMYK(pComponents, cmyk) && pCMYK->ToRGB(cmyk, rgb);
}

bool CNChannelColorSpace::ToGray(const double* pComponents, double* pGray) {
    double cmyk[kMax] = {};
    CColorSpace* pCMYK = GetCMYKSpace();
    return pCMYK && ToCMYK(pComponents, cmyk) && pCMYK->ToGray(cmyk, pGray);
}

// The byte form of the product in ToCMYK, worked in chunks so that the buffers fit on the stack.
// After a false answer, the pixels of earlier chunks are already written.
bool CNChannelColorSpace::CombineCMYK(const unsigned char* pSource, unsigned char* pDestination, size_t nCount,
                                      bool bSamples, int nStride) {
    const size_t n = static_cast<size_t>(m_nColorants);
    unsigned char tints[kChunk * kMax], colour[kChunk * 4];
    unsigned remaining[kChunk * 4];
    while (nCount) {
        const size_t nRun = nCount < kChunk ? nCount : kChunk;
        for (size_t i = 0; i < nRun * 4; ++i)
            remaining[i] = 255;
        for (int j = 0; j < m_nColorants; ++j) {
            CColorSpace* pSpace = m_colorantSpaces[j];
            if (!pSpace)
                continue;
            GatherTints(pSource, m_nColorants, j, nRun, tints, InputCount(pSpace));
            // Without a colour (a false answer in ToBaseSamples) nothing is laid down.
            std::memset(colour, 0, sizeof colour);
            if (!pSpace->ConvertToCMYK(tints, colour, nRun) && !bSamples)
                return false;
            for (size_t p = 0; p < nRun; ++p) {
                // A colorant space may give a visible colour for tint 0; in this mode an absent
                // colorant still leaves the pixel alone. ConvertToCMYK passes false and combines
                // that colour as well.
                if (bSamples && pSource[p * n + j] == 0)
                    continue;
                // Integer division rounds down. Two colorants of 128 take 255 to 127 and then to
                // 63 (16129 / 255), so the byte written is 192.
                for (int q = 0; q < 4; ++q)
                    remaining[p * 4 + q] = remaining[p * 4 + q] * (255u - colour[p * 4 + q]) / 255u;
            }
        }
        for (size_t p = 0; p < nRun; ++p, pDestination += nStride)
            for (int q = 0; q < 4; ++q)
                pDestination[q] = static_cast<unsigned char>(255u - remaining[p * 4 + q]);
        pSource += nRun * n;
        nCount -= nRun;
    }
    return true;
}

// Multiplies the XYZ values of the colorants, each relative to 1.0, then converts the product to
// the alternate. Pixels of earlier chunks stay written if a later transform fails.
bool CNChannelColorSpace::CombineXYZ(const unsigned char* pSource, unsigned char* pDestination, size_t nCount) {
    if (!m_pXYZTransform)
        return false;
    const size_t n = static_cast<size_t>(m_nColorants);
    const size_t nAlt = static_cast<size_t>(AlternateCount());
    unsigned char tints[kChunk * kMax];
    uint16_t xyz[kChunk * 3];
    uint32_t sum[kChunk * 3];
    uint16_t mixed[kChunk * 3];
    while (nCount) {
        const size_t nRun = nCount < kChunk ? nCount : kChunk;
        // Starts at 1.0 in all three values, the neutral factor, so a pixel without any tint goes
        // to the transform as 1, 1, 1.
        for (size_t i = 0; i < nRun * 3; ++i)
            sum[i] = kXYZOne;
        for (int j = 0; j < m_nColorants; ++j) {
            CColorSpace* pSpace = m_colorantSpaces[j];
            if (!pSpace)
                continue;
            GatherTints(pSource, m_nColorants, j, nRun, tints, InputCount(pSpace));
            // A colorant that cannot convert contributes nothing.
            for (size_t i = 0; i < nRun * 3; ++i)
                xyz[i] = static_cast<uint16_t>(kXYZOne);
            pSpace->ConvertToXYZ(tints, reinterpret_cast<unsigned char*>(xyz), nRun);
            for (size_t p = 0; p < nRun; ++p) {
                if (pSource[p * n + j] == 0)
                    continue;
                for (int q = 0; q < 3; ++q) {
                    // Kept within the 16 bits that the encoding holds.
                    const uint32_t v = (sum[p * 3 + q] * xyz[p * 3 + q]) >> 15;
                    // Shifting by 15 divides by 0x8000: 0x4000 (0.5) times 0x4000 gives 0x2000
                    // (0.25). Values can reach nearly 2.0, so a product can pass 16 bits; the
                    // clamp also keeps the next multiplication within 32 bits.
                    sum[p * 3 + q] = v > 0xFFFF ? 0xFFFF : v;
                }
            }
        }
        for (size_t i = 0; i < nRun * 3; ++i)
            mixed[i] = static_cast<uint16_t>(sum[i]);
        if (!m_pXYZTransform->Transform(mixed, pDestination, nRun))
            return false;
        pSource += nRun * n;
        pDestination += nRun * nAlt;
        nCount -= nRun;
    }
    return true;
}

// The only conversion that depends on the way of mixing, since its samples are those of the
// alternate. The XYZ way had its component count checked when the transform was made.
bool CNChannelColorSpace::ToBaseSamples(const unsigned char* pSource, unsigned char* pDestination, size_t nCount) {
    if (!Ready() || !m_pAlternate)
        return false;
    if (!m_bCMYKMixing)
        return CombineXYZ(pSource, pDestination, nCount);
    // CMYK bytes need an alternate of four components.
    return AlternateCount() == 4 && CombineCMYK(pSource, pDestination, nCount, true, 4);
}

// Asks each colorant space for CMYK even when the space mixes in XYZ; here one that cannot convert
// makes the whole call fail.
bool CNChannelColorSpace::ConvertToCMYK(const unsigned char* pSource, unsigned char* pDestination, size_t nCount) {
    return Ready() && CombineCMYK(pSource, pDestination, nCount, false, 4);
}

unsigned char* CNChannelColorSpace::ToScratch(const unsigned char* pSource, size_t nCount) {
    // The checked product keeps an overflowing pixel count from giving a buffer shorter than
    // CombineCMYK fills.
    const size_t nSize = BSE::MultiplyOrThrow(nCount, 4);
    if (m_scratch.size() != nSize)
        m_scratch.assign(nSize, 0);
    // The pointer is into m_scratch and holds only until the next call, which may resize or
    // overwrite it.
    return ConvertToCMYK(pSource, m_scratch.data(), nCount) ? m_scratch.data() : nullptr;
}

bool CNChannelColorSpace::ConvertToRGB(const unsigned char* pSource, unsigned char* pDestination, size_t nCount,
                                       int nFormat) {
    if (!Ready())
        return false;
    CColorSpace* pCMYK = GetCMYKSpace();
    // Without a CMYK space the mixing is skipped altogether, as its result could not be converted
    // further.
    const unsigned char* pCMYKSamples = pCMYK ? ToScratch(pSource, nCount) : nullptr;
    return pCMYKSamples && pCMYK->ConvertToRGB(pCMYKSamples, pDestination, nCount, nFormat);
}

bool CNChannelColorSpace::ConvertToGray(const unsigned char* pSource, unsigned char* pDestination, size_t nCount) {
    if (!Ready())
        return false;
    CColorSpace* pCMYK = GetCMYKSpace();
    const unsigned char* pCMYKSamples = pCMYK ? ToScratch(pSource, nCount) : nullptr;
    return pCMYKSamples && pCMYK->ConvertToGray(pCMYKSamples, pDestination, nCount);
}

BSE::CObjectPtr<CSpotColorantExtractor> CNChannelColorSpace::GetSpotColorants() {
    return BSE::CObjectPtr<CSpotColorantExtractor>(new CSpotColorantExtractor(&m_colorants));
}

void CNChannelColorSpace::AddColorant(CSeparationColorSpace* pSeparation) {
    StoreColorant(GetObject(), m_colorants, pSeparation, false);
}

BSE::CObjectPtr<DOC::IExtractor<BSE::CObjectPtr<DOC::ISeparationColorSpace>>> CNChannelColorSpace::CreateColorantExtractor() {
    // The temporary keeps its reference until the end of the statement, so the returned pointer
    // has taken its own before that one is released.
    return BSE::CObjectPtr<DOC::IExtractor<BSE::CObjectPtr<DOC::ISeparationColorSpace>>>(GetSpotColorants().Get());
}

void CNChannelColorSpace::AddColorant(DOC::ISeparationColorSpace* pSeparation) {
    // The cast also selects the overload above; passing the interface pointer on would call this
    // method again without end. An object of another class arrives there as null.
    AddColorant(dynamic_cast<CSeparationColorSpace*>(pSeparation));
}

} // namespace PDF
