/*
 * Turns tints of one colorant into colours by running them through the tint transform and handing
 * the result to the alternate space. The constructor settles both, and every conversion asks
 * Ready() first and returns false while either is null. Byte samples go through
 * EvaluateTintSamples, single colours through EvaluateTint. The ConvertTo methods share one
 * scratch buffer per space, so two of them must not run on the same space at once.
 */
#include "colour/separation.h"

#include <climits>
#include <cstring>

#include "base/string.h"
#include "colour/cie.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/values.h"

namespace PDF {

namespace {

constexpr int kMax = DOC::CColorValue::kMaxComponents;

// Runs in the constructor's initialiser list, before its body can test anything, so a null
// document is handled here.
DOC::CCMS* CMSOf(IColorSpaceOwner* pDocument) { return pDocument ? pDocument->GetCMS(false) : nullptr; }

CObjectPtr Reals(std::initializer_list<double> values) {
    CObjectPtr p = new CArrayObject();
    for (double v : values)
        p->Add(CObjectPtr(new CRealObject(v)));
    return p;
}

// The exponential function of the colorants All (K = tint) and None (nothing).
CFunction* MakeAllOrNone(bool bAll) {
    CObjectPtr pDict = new CDictionaryObject();
    pDict->AddEntry("Domain", Reals({0, 1}));
    pDict->AddEntry("Range", Reals({0, 1}));
    pDict->AddEntry("C0", Reals({0, 0, 0, 0}));
    // With N = 1 the exponential formula is linear: a tint of 0.25 gives 0 0 0 0.25 for All and 0
    // 0 0 0 for None.
    pDict->AddEntry("C1", bAll ? Reals({0, 0, 0, 1}) : Reals({0, 0, 0, 0}));
    pDict->AddEntry("N", CObjectPtr(new CIntegerObject(1)));
    CType2Function* pFunction = new CType2Function(pDict.Get());
    // A null result leaves the space not Ready, so its conversions return false.
    if (!pFunction->Init()) {
        delete pFunction;
        return nullptr;
    }
    return pFunction;
}

// Pairs for a function of n values: the given pairs for the first nGiven, [0, 1] after them.
void PadPairs(const double* pGiven, int nGiven, double* pPairs, int n) {
    for (int i = 0; i < n; ++i) {
        pPairs[2 * i] = i < nGiven ? pGiven[2 * i] : 0.0;
        pPairs[2 * i + 1] = i < nGiven ? pGiven[2 * i + 1] : 1.0;
    }
}

} // namespace

void EvaluateTintSamples(CFunction* pFunction, const unsigned char* pSource, int nIn, const double* pDecode,
                         unsigned char* pDestination, int nOut, const double* pEncode, size_t nCount) {
    // Counts outside 0..32 return with the destination untouched, because the local arrays hold 32
    // components.
    if (!pFunction || nIn < 0 || nIn > kMax || nOut < 0 || nOut > kMax)
        return;
    const int nFIn = pFunction->GetInputCount(), nFOut = pFunction->GetOutputCount();
    if (nFIn < 0 || nFIn > kMax || nFOut < 0 || nFOut > kMax)
        return;
    // The function may have more inputs or outputs than the caller has pairs for. With nIn = 1,
    // pair 0 is the caller's and pairs 1 to 31 become 0 1.
    double decode[2 * kMax], encode[2 * kMax];
    PadPairs(pDecode, nIn, decode, kMax);
    PadPairs(pEncode, nOut, encode, kMax);
    if (nFIn == nIn && nFOut == nOut) {
        // In runs that an int counts.
        constexpr size_t kRun = INT_MAX / (kMax + 1);
        // A run is at most INT_MAX / 33 = 65075262 pixels, so even 32 samples per pixel stay
        // countable in an int.
        while (nCount) {
            const size_t n = nCount < kRun ? nCount : kRun;
            pFunction->EvaluateSamples(pSource, decode, 2 * kMax, pDestination, encode, 2 * kMax, static_cast<int>(n));
            pSource += n * nIn;
            pDestination += n * nOut;
            nCount -= n;
        }
        return;
    }
    for (size_t k = 0; k < nCount; ++k, pSource += nIn, pDestination += nOut) {
        // Zeroed again for each pixel: with 3 function outputs and nOut = 4, the fourth byte is
        // written as 0 and nothing carries over from the pixel before.
        unsigned char in[kMax] = {}, out[kMax] = {};
        std::memcpy(in, pSource, static_cast<size_t>(nIn));
        pFunction->EvaluateSamples(in, decode, 2 * kMax, out, encode, 2 * kMax, 1);
        std::memcpy(pDestination, out, static_cast<size_t>(nOut));
    }
}

// Uses pFunction without a test; ToAlternate makes sure of it through Ready().
void EvaluateTint(CFunction* pFunction, const double* pTints, int nIn, DOC::CColorValue& out, int nOut) {
    double in[kMax] = {}, result[kMax] = {};
    for (int i = 0; i < nIn && i < kMax; ++i)
        in[i] = pTints[i];
    pFunction->Evaluate(in, result);
    out.m_nCount = nOut < 0 ? 0 : nOut > kMax ? kMax : nOut;
    for (int i = 0; i < out.m_nCount; ++i)
        out.m_aComponents[i] = i < pFunction->GetOutputCount() ? result[i] : 0.0;
}

// DOC::CColorSpace is a virtual base, so this most derived constructor must pass it the CMS
// itself; the arguments PDF::CColorSpace gives it are ignored here.
CSeparationColorSpace::CSeparationColorSpace(IColorSpaceOwner* pDocument, PDF::CObject* pArray)
    : DOC::CColorSpace(CMSOf(pDocument)), PDF::CColorSpace(pDocument, pArray) {
    if (!pArray || !pArray->IsArray())
        return;
    CObjectPtr pName = (*pArray)[1];
    m_name = pName ? pName->GetName() : nullptr;
    // These two names return before elements 2 and 3 are read, so a broken alternate or function
    // there has no effect.
    if (std::strcmp(m_name.GetString(), "All") == 0 || std::strcmp(m_name.GetString(), "None") == 0) {
        m_pAlternate = pDocument ? pDocument->GetStandardColorSpace(DOC::eFamilyDeviceCMYK) : nullptr;
        m_pFunction = MakeAllOrNone(m_name.GetString()[0] == 'A');
        return;
    }
    CObjectPtr pAlternate = (*pArray)[2];
    // An alternate that is this same array is not built, as the factory would be asked again for
    // the definition under construction.
    if (pAlternate && !IsSameColorObject(pAlternate.Get(), pArray)) {
        CColorSpace* pSpace = CreateColorSpace(pDocument, pAlternate.Get());
        const int n = pSpace ? pSpace->GetComponentCount() : 0;
        // A space that were its own alternate would call itself without end in IsGray and the
        // conversions. More than 32 components would not fit a CColorValue.
        if (pSpace != this && n >= 0 && n <= kMax)
            m_pAlternate = pSpace;
    }
    CObjectPtr pFunction = (*pArray)[3];
    m_pFunction = pFunction ? CFunction::Create(pFunction.Get()) : nullptr;
    // Without a usable alternate, the function's output count picks a device space: 1 gives
    // DeviceGray, 3 DeviceRGB, 4 DeviceCMYK.
    if (!m_pAlternate && m_pFunction && pDocument) {
        const int n = m_pFunction->GetOutputCount();
        m_pAlternate = pDocument->GetColorSpaceByName(n == 3 ? "DeviceRGB" : n == 4 ? "DeviceCMYK" : n == 1 ? "DeviceGray" : nullptr);
    }
}

// The function is owned by this space. The alternate is a plain pointer kept alive by the
// document, so it is not released.
CSeparationColorSpace::~CSeparationColorSpace() { delete m_pFunction; }

int CSeparationColorSpace::AlternateCount() const { return m_pAlternate ? m_pAlternate->GetComponentCount() : 0; }

void CSeparationColorSpace::GetColorantName(BSE::CBasicString<char>& sName) { sName.Assign(m_name.GetString()); }

bool CSeparationColorSpace::DecodeSample(const unsigned char* pSample, DOC::CColorValue& out) {
    out.m_aComponents[0] = pSample[0] / 255.0;
    out.m_nCount = 1;
    return true;
}

// A space that is not Ready answers false here and in IsColored, so one being false does not imply
// the other.
bool CSeparationColorSpace::IsGray() { return Ready() && m_pAlternate->IsGray(); }
bool CSeparationColorSpace::IsColored() { return Ready() && m_pAlternate->IsColored(); }

// Needs Ready() to hold, since the alternate is dereferenced. For 1000 tints and a CMYK alternate
// the buffer is 4000 bytes.
unsigned char* CSeparationColorSpace::ToScratch(const unsigned char* pSource, size_t nCount) {
    const int nAlt = AlternateCount();
    const size_t nSize = BSE::MultiplyOrThrow(nCount, static_cast<size_t>(nAlt));
    // A change of size may move the buffer, so a returned pointer is good only until the next
    // conversion.
    if (m_scratch.size() != nSize)
        m_scratch.assign(nSize, 0);
    EvaluateTintSamples(m_pFunction, pSource, 1, GetRange(), m_scratch.data(), nAlt, m_pAlternate->GetRange(), nCount);
    return m_scratch.data();
}

// Writes straight to the caller's buffer, which needs nCount times the alternate's component count
// in bytes.
bool CSeparationColorSpace::ToBaseSamples(const unsigned char* pSource, unsigned char* pDestination, size_t nCount) {
    if (!Ready())
        return false;
    EvaluateTintSamples(m_pFunction, pSource, 1, GetRange(), pDestination, AlternateCount(), m_pAlternate->GetRange(),
                        nCount);
    return true;
}

bool CSeparationColorSpace::ToAlternate(const double* pComponents, DOC::CColorValue& value) {
    if (!Ready())
        return false;
    EvaluateTint(m_pFunction, pComponents, 1, value, AlternateCount());
    return true;
}

// The && order matters: the alternate sees the value only once ToAlternate has filled it.
bool CSeparationColorSpace::ToRGB(const double* pComponents, double rgb[3]) {
    DOC::CColorValue value;
    return ToAlternate(pComponents, value) && m_pAlternate->ToRGB(value.m_aComponents, rgb);
}

bool CSeparationColorSpace::ToCMYK(const double* pComponents, double cmyk[4]) {
    DOC::CColorValue value;
    return ToAlternate(pComponents, value) && m_pAlternate->ToCMYK(value.m_aComponents, cmyk);
}

bool CSeparationColorSpace::ToGray(const double* pComponents, double* pGray) {
    DOC::CColorValue value;
    return ToAlternate(pComponents, value) && m_pAlternate->ToGray(value.m_aComponents, pGray);
}

// Ready() must stay on the left of &&, because ToScratch dereferences the alternate; the three
// conversions below rely on the same order.
bool CSeparationColorSpace::ConvertToXYZ(const unsigned char* pSource, unsigned char* pDestination, size_t nCount) {
    return Ready() && m_pAlternate->ConvertToXYZ(ToScratch(pSource, nCount), pDestination, nCount);
}

bool CSeparationColorSpace::ConvertToRGB(const unsigned char* pSource, unsigned char* pDestination, size_t nCount,
                                         int nFormat) {
    return Ready() && m_pAlternate->ConvertToRGB(ToScratch(pSource, nCount), pDestination, nCount, nFormat);
}

bool CSeparationColorSpace::ConvertToCMYK(const unsigned char* pSource, unsigned char* pDestination, size_t nCount) {
    return Ready() && m_pAlternate->ConvertToCMYK(ToScratch(pSource, nCount), pDestination, nCount);
}

bool CSeparationColorSpace::ConvertToGray(const unsigned char* pSource, unsigned char* pDestination, size_t nCount) {
    return Ready() && m_pAlternate->ConvertToGray(ToScratch(pSource, nCount), pDestination, nCount);
}

} // namespace PDF
