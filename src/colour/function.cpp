/*
 * Builds a tree of functions from PDF objects and evaluates it on doubles or on bytes. Create
 * picks the kind, lets ReadCommon take Domain and Range and then runs the Init of that kind;
 * arrays go straight to their Init. Stitching functions and arrays call Create again for their
 * parts, one level deeper, with one budget shared by the whole tree, and they own what they get.
 * Evaluate may leave outputs unwritten, so callers fill the output array beforehand.
 */
#include "colour/function.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "base/object.h"
#include "base/trace.h"
#include "colour/calculator.h"
#include "streams/bufferedstream.h"

namespace PDF {

namespace {

const char kComponent[] = "PDF Function";
const char kSamplesComponent[] = "PDF Functions";
constexpr double kDefaultBound = 100000.0;

// The real value of an element; the default for a missing one.
double ReadNumber(CObject* pArray, int nIndex, double dDefault) {
    CObjectPtr p = (*pArray)[nIndex];
    return p.Get() ? p->GetRealValue() : dDefault;
}

// Saturates instead of cutting off the high bits: a FunctionType of 4294967298 would otherwise
// turn into 2 and pass for a valid type.
int ClampToInt(int64_t n) {
    return static_cast<int>(std::clamp<int64_t>(n, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// An encoded output byte: truncated toward zero and clamped to 0..255 (NaN gives 0).
uint8_t EncodeByte(double y, double lo, double hi) {
    // A hi below lo reverses the scale: 0.25 with the pair 1, 0 gives 191. Equal bounds give an
    // infinity or a NaN, which the tests below turn into 0 or 255.
    const double v = (y - lo) / (hi - lo) * 255.0;
    if (!(v > 0))
        return 0;
    if (v >= 255)
        return 255;
    return static_cast<uint8_t>(v);
}

double DecodeByte(uint8_t b, double lo, double hi) { return b * (hi - lo) / 255.0 + lo; }

} // namespace

// --- common part ------------------------------------------------------------------------------

CFunction::CFunction(CObject* pObject) : m_pObject(pObject) {
    // The minimum is at the even index. Every pair is filled because a function can have more
    // outputs than Range has pairs (C0 can raise the count) and still clips each of them.
    for (int i = 0; i < 2 * kMaxPairs; i += 2) {
        m_aDomain[i] = m_aRange[i] = -kDefaultBound;
        m_aDomain[i + 1] = m_aRange[i + 1] = kDefaultBound;
    }
}

CFunction::~CFunction() = default;

// Takes the input and output counts from the lengths of Domain and Range; an absent list leaves
// its count and bounds as they are. It must run before the Init of a kind, which relies on these
// counts.
bool CFunction::ReadCommon() {
    CObject* pObject = m_pObject.Get();
    if (pObject == nullptr || pObject->IsArray())
        return true;
    struct {
        const char* m_szKey;
        int* m_pCount;
        double* m_pPairs;
    } const lists[] = {{"Domain", &m_nInputs, m_aDomain}, {"Range", &m_nOutputs, m_aRange}};
    for (const auto& list : lists) {
        CObjectPtr pArray = (*pObject)[list.m_szKey];
        if (!pArray.Get() || !pArray->IsArray())
            continue;
        // An odd last value is dropped: five values make two pairs. The limit keeps the counts
        // below the size of the fixed arrays used for evaluation.
        const int nPairs = pArray->GetSize() / 2;
        if (nPairs > kMaxPairs - 1)
            return false;
        *list.m_pCount = nPairs;
        for (int i = 0; i < 2 * nPairs; ++i)
            list.m_pPairs[i] = ReadNumber(pArray.Get(), i, list.m_pPairs[i]);
    }
    return true;
}

// Starts a fresh budget for the whole tree. The caller owns the result; null means that the object
// could not be built.
CFunction* CFunction::Create(CObject* pObject) {
    SBudget budget;
    return Create(pObject, 0, budget);
}

bool CFunction::Fits(CObject* pObject, int nIn, int nOut) {
    std::unique_ptr<CFunction> p(Create(pObject));
    return p && p->GetInputCount() == nIn && (nOut < 0 || p->GetOutputCount() == nOut);
}

CFunction* CFunction::Create(CObject* pObject, int nDepth, SBudget& budget) {
    if (BSE::IsNull(pObject))
        return nullptr;
    // The depth limit stops a function that contains itself, and the count stops a shallow tree
    // with very many parts. Null objects return earlier and use up nothing.
    if (nDepth > kMaxDepth || ++budget.m_nFunctions > kMaxFunctions) {
        BSE_TRACE("E", kComponent, "Error creating function.");
        return nullptr;
    }

    if (pObject->IsArray()) {
        auto* pArray = new CFunctionArray(pObject);
        // ReadCommon is not called, as an array has no Domain or Range of its own. On failure the
        // destructor frees the elements built so far.
        if (!pArray->Init(nDepth, budget)) {
            delete pArray;
            return nullptr;
        }
        return pArray;
    }

    int nType = -1;
    CObjectPtr pType = (*pObject)["FunctionType"];
    if (pType.Get())
        nType = ClampToInt(pType->GetIntegerValue());
    // Without a type (or with -1) the shape of the object decides: a stream is sampled if it has a
    // Size array and a calculator otherwise, then an integer N means exponential and a Functions
    // array stitching. No match leaves -1, which the switch rejects.
    if (nType == -1) {
        CObjectPtr pSize = (*pObject)["Size"];
        CObjectPtr pN = (*pObject)["N"];
        CObjectPtr pFunctions = (*pObject)["Functions"];
        if (pObject->IsStream())
            nType = pSize.Get() && pSize->IsArray() ? 0 : 4;
        else if (pN.Get() && pN->IsInteger())
            nType = 2;
        else if (pFunctions.Get() && pFunctions->IsArray())
            nType = 3;
    }

    CFunction* pFunction = nullptr;
    bool bOk = false;
    switch (nType) {
    case 0: {
        auto* p = new CType0Function(pObject);
        pFunction = p;
        bOk = p->ReadCommon() && p->Init(budget);
        break;
    }
    case 2: {
        auto* p = new CType2Function(pObject);
        pFunction = p;
        bOk = p->ReadCommon() && p->Init();
        break;
    }
    case 3: {
        auto* p = new CType3Function(pObject);
        pFunction = p;
        bOk = p->ReadCommon() && p->Init(nDepth, budget);
        break;
    }
    case 4: {
        auto* p = new CType4Function(pObject);
        pFunction = p;
        bOk = p->ReadCommon() && p->Init();
        break;
    }
    default:
        BSE_TRACE("E", kComponent, "Unknown function type %d", nType);
        return nullptr;
    }
    if (!bOk) {
        BSE_TRACE("E", kComponent, "Error creating function.");
        delete pFunction;
        return nullptr;
    }
    return pFunction;
}

// Works on interleaved bytes: each input is decoded by its pair in pDecode, each result encoded by
// its pair in pEncode. When a list is too short, the output stays untouched.
void CFunction::EvaluateSamples(const uint8_t* pInput, const double* pDecode, int nDecode, uint8_t* pOutput,
                                const double* pEncode, int nEncode, int nPixels) {
    if (nDecode < GetRequiredDecodeCount() || nEncode < 2 * m_nOutputs || pDecode == nullptr ||
        (m_nOutputs > 0 && pEncode == nullptr)) {
        BSE_TRACE("E", kSamplesComponent, "Invalid decode or encode range.");
        return;
    }
    const int nIn = m_nInputs, nOut = std::min(m_nOutputs, kMaxPairs);
    const int nDecoded = std::min(nIn, nDecode / 2);
    double in[kMaxPairs] = {};
    double out[kMaxPairs];
    for (int p = 0; p < nPixels; ++p) {
        for (int j = 0; j < nDecoded; ++j)
            in[j] = DecodeByte(pInput[j], pDecode[2 * j], pDecode[2 * j + 1]);
        // Evaluate may write nothing (a stitching function without a matching interval), and the
        // values of the previous pixel would then carry over.
        std::fill(out, out + kMaxPairs, 0.0);
        Evaluate(in, out);
        for (int j = 0; j < nOut; ++j)
            pOutput[j] = EncodeByte(out[j], pEncode[2 * j], pEncode[2 * j + 1]);
        pInput += nIn;
        pOutput += m_nOutputs;
    }
}

// --- sampled ----------------------------------------------------------------------------------

bool CType0Function::Init(SBudget& budget) {
    CObject* pObject = m_pObject.Get();
    if (m_nInputs < 1 || m_nOutputs < 1)
        return false;
    for (int i = 0; i < 2 * kMaxPairs; i += 2) {
        m_aEncode[i] = 0;
        m_aEncode[i + 1] = 1;
    }
    CObjectPtr pSize = (*pObject)["Size"];
    if (!pSize.Get() || !pSize->IsArray() || pSize->GetSize() < m_nInputs)
        return false;
    // The table holds a value for each output at each grid point: sizes 4 and 3 with 2 outputs
    // make 24. Checking after every factor keeps the running product bounded before the next
    // multiplication.
    int64_t nCount = m_nOutputs;
    for (int i = 0; i < m_nInputs; ++i) {
        CObjectPtr pEntry = (*pSize)[i];
        const int64_t nSize = pEntry.Get() ? pEntry->GetIntegerValue() : 0;
        if (nSize < 1 || nSize > kMaxSamples)
            return false;
        m_aSize[i] = static_cast<int>(nSize);
        m_aEncode[2 * i + 1] = static_cast<double>(nSize - 1);
        nCount *= nSize;
        if (nCount > kMaxSamples)
            return false;
    }
    // The limit covers all sampled functions of one tree, and the share is taken before the table
    // is allocated.
    if (budget.m_nSamples + nCount > kMaxSamples)
        return false;
    budget.m_nSamples += nCount;

    CObjectPtr pEncode = (*pObject)["Encode"];
    if (pEncode.Get() && pEncode->IsArray()) {
        const int n = std::min(pEncode->GetSize() / 2, m_nInputs);
        for (int i = 0; i < 2 * n; ++i)
            m_aEncode[i] = ReadNumber(pEncode.Get(), i, m_aEncode[i]);
    }
    // Range is the default for Decode, so it must have been read by now; pairs absent from the
    // Decode array keep it.
    std::copy(m_aRange, m_aRange + 2 * kMaxPairs, m_aDecode);
    CObjectPtr pDecode = (*pObject)["Decode"];
    if (pDecode.Get() && pDecode->IsArray()) {
        const int n = std::min(pDecode->GetSize() / 2, m_nOutputs);
        for (int i = 0; i < 2 * n; ++i)
            m_aDecode[i] = ReadNumber(pDecode.Get(), i, m_aDecode[i]);
    }
    CObjectPtr pBits = (*pObject)["BitsPerSample"];
    const int64_t nBits = pBits.Get() ? pBits->GetIntegerValue() : 8;
    switch (nBits) {
    case 1: case 2: case 4: case 8: case 12: case 16: case 24: case 32:
        m_nBitsPerSample = static_cast<int>(nBits);
        break;
    default:
        return false;
    }

    // Samples, most significant bit first, packed without padding; bytes past the end of the
    // data count as 0xFF.
    m_samples.resize(static_cast<size_t>(nCount));
    BSE::CObjectPtr<IByteStream> pData = pObject->IsStream() ? pObject->OnGetDecodedStream() : nullptr;
    BSE::CObjectPtr<BSE::CBufferedInputStream> pInput;
    if (pData.Get() && pData->IsValid())
        pInput = new BSE::CBufferedInputStream(pData.Get(), false, BSE::kDefaultBlockSize);
    // An object without usable data starts at the end, so every sample gets its largest value and
    // the function is still built.
    bool bEnd = pInput.Get() == nullptr;
    auto readByte = [&]() -> int {
        if (bEnd)
            return -1;
        const int c = pInput->ReadByte();
        if (c < 0)
            bEnd = true;
        return c;
    };
    // Width 32 has its own loop because shifting a 32-bit value by 32 to build the mask is
    // undefined. A sample cut off by the end of the data becomes the maximum as a whole; narrower
    // widths keep the bits that were read.
    if (m_nBitsPerSample == 32) {
        for (auto& sample : m_samples) {
            uint32_t v = 0;
            bool bCut = false;
            for (int k = 0; k < 4; ++k) {
                const int c = readByte();
                bCut = bCut || c < 0;
                v = (v << 8) | static_cast<uint32_t>(c < 0 ? 0xFF : c);
            }
            sample = bCut ? 4294967295.0 : static_cast<double>(v);
        }
    } else {
        const uint32_t nMask = (uint32_t(1) << m_nBitsPerSample) - 1;
        uint64_t nBuffer = 0;
        int nBuffered = 0;
        // Bits left over wait in the buffer for the next sample. At 12 bits the bytes 0x12, 0x34,
        // 0x56 give 0x123 with 4 bits left, then 0x456; the mask drops bits already used.
        for (auto& sample : m_samples) {
            while (nBuffered < m_nBitsPerSample) {
                const int c = readByte();
                nBuffer = (nBuffer << 8) | static_cast<uint64_t>(c < 0 ? 0xFF : c);
                nBuffered += 8;
            }
            sample = static_cast<double>((nBuffer >> (nBuffered - m_nBitsPerSample)) & nMask);
            nBuffered -= m_nBitsPerSample;
        }
    }
    return true;
}

void CType0Function::Evaluate(const double* pInputs, double* pOutputs) {
    const int n = m_nOutputs;
    // Multilinear interpolation between the neighbouring samples; only the inputs that fall
    // between two samples take part, so a call costs at most the size of the table.
    int64_t nBase = 0;
    // The first input varies fastest, and the outputs of one grid point lie side by side. Sizes 4
    // and 3 with 2 outputs give strides 2 and 8, so the indexes 1 and 2 lead to 2 + 16 = 18.
    int64_t nStride = n;
    int64_t aStep[kMaxPairs];
    double aFraction[kMaxPairs];
    int nActive = 0;
    for (int i = 0; i < m_nInputs; ++i) {
        const double dmin = m_aDomain[2 * i], dmax = m_aDomain[2 * i + 1];
        const double x = Clip(pInputs[i], dmin, dmax);
        const double emin = m_aEncode[2 * i], emax = m_aEncode[2 * i + 1];
        // A domain of zero width would divide by zero. Domain 0..1 with Encode 0..4 turns x 0.6
        // into 2.4, that is index 2 and fraction 0.4.
        const double e = dmax == dmin ? emin : (x - dmin) * (emax - emin) / (dmax - dmin) + emin;
        const int nTop = m_aSize[i] - 1;
        int nIndex = 0;
        double dFraction = 0;
        if (e > nTop) {
            nIndex = nTop;
        } else if (e >= 0) {
            nIndex = static_cast<int>(e);
            dFraction = e - nIndex;
        }
        nBase += nIndex * nStride;
        // An upper neighbour exists only below nTop, so the step added later stays inside the
        // table. Each active input has at least two samples, hence the corners never outnumber the
        // grid points.
        if (dFraction != 0 && nIndex < nTop) {
            aStep[nActive] = nStride;
            aFraction[nActive] = dFraction;
            ++nActive;
        }
        nStride *= m_aSize[i];
    }
    double r[kMaxPairs] = {};
    const int64_t nCorners = int64_t(1) << nActive;
    // Bit k of c selects the lower or upper neighbour of active input k, and the weights of all
    // corners add up to 1. A single active input with fraction 0.4 mixes 0.6 of the lower sample
    // with 0.4 of the upper.
    for (int64_t c = 0; c < nCorners; ++c) {
        double w = 1;
        int64_t nOffset = nBase;
        for (int k = 0; k < nActive; ++k) {
            if (c & (int64_t(1) << k)) {
                w *= aFraction[k];
                nOffset += aStep[k];
            } else {
                w *= 1 - aFraction[k];
            }
        }
        if (w == 0)
            continue;
        for (int j = 0; j < n; ++j)
            r[j] += w * m_samples[static_cast<size_t>(nOffset + j)];
    }
    const double dMax = m_nBitsPerSample == 32 ? 4294967295.0 : double((uint64_t(1) << m_nBitsPerSample) - 1);
    for (int j = 0; j < n; ++j) {
        // Decode is applied after the interpolation, to the raw sample scale: an 8-bit result of
        // 51 with Decode 0..1 gives 51 / 255 = 0.2.
        const double lo = m_aDecode[2 * j], hi = m_aDecode[2 * j + 1];
        pOutputs[j] = Clip(lo + r[j] * (hi - lo) / dMax, m_aRange[2 * j], m_aRange[2 * j + 1]);
    }
}

// --- exponential ------------------------------------------------------------------------------

bool CType2Function::Init() {
    CObject* pObject = m_pObject.Get();
    if (m_nInputs < 1)
        return false;
    std::fill(m_aC0, m_aC0 + kMaxPairs, 0.0);
    std::fill(m_aC1, m_aC1 + kMaxPairs, 1.0);
    CObjectPtr pN = (*pObject)["N"];
    // Without N the exponent is 0, so pow gives 1 and the result is C1, clipped to the range, for
    // every input.
    m_dN = pN.Get() ? pN->GetRealValue() : 0;
    CObjectPtr pC0 = (*pObject)["C0"];
    CObjectPtr pC1 = (*pObject)["C1"];
    if (pC0.Get() && pC0->IsArray()) {
        const int n = std::min(pC0->GetSize(), kMaxPairs);
        for (int i = 0; i < n; ++i)
            m_aC0[i] = ReadNumber(pC0.Get(), i, 0);
        // Only a count of 1 gives way to the length of C0; a Range with several pairs keeps its
        // count, and the length of C1 has no influence.
        if (m_nOutputs == 1 && n > 1)
            m_nOutputs = n;
    }
    if (pC1.Get() && pC1->IsArray()) {
        const int n = std::min(pC1->GetSize(), kMaxPairs);
        for (int i = 0; i < n; ++i)
            m_aC1[i] = ReadNumber(pC1.Get(), i, 1);
    }
    return true;
}

// Uses the first input alone. With C0 0.2, C1 1, N 2 and x 0.5 the output is 0.2 + 0.25 * 0.8 =
// 0.4.
void CType2Function::Evaluate(const double* pInputs, double* pOutputs) {
    const double x = Clip(pInputs[0], m_aDomain[0], m_aDomain[1]);
    const double xn = std::pow(x, m_dN);
    for (int i = 0; i < m_nOutputs && i < kMaxPairs; ++i)
        pOutputs[i] = Clip(m_aC0[i] + xn * (m_aC1[i] - m_aC0[i]), m_aRange[2 * i], m_aRange[2 * i + 1]);
}

// --- stitching --------------------------------------------------------------------------------

CType3Function::~CType3Function() {
    for (CFunction* p : m_functions)
        delete p;
}

bool CType3Function::Init(int nDepth, SBudget& budget) {
    CObject* pObject = m_pObject.Get();
    if (m_nInputs < 1)
        return false;
    CObjectPtr pFunctions = (*pObject)["Functions"];
    int k = 0;
    if (pFunctions.Get() && pFunctions->IsArray()) {
        k = pFunctions->GetSize();
        if (k > kMaxFunctions)
            return false;
        // An element that cannot be created stays null and the function is still built; Evaluate
        // then writes nothing for that interval. A function array, in contrast, fails as a whole.
        m_functions.assign(static_cast<size_t>(k), nullptr);
        for (int i = 0; i < k; ++i) {
            CObjectPtr pElement = (*pFunctions)[i];
            m_functions[i] = Create(pElement.Get(), nDepth + 1, budget);
        }
        if (k > 0 && m_functions[0])
            m_nOutputs = std::min(m_functions[0]->GetOutputCount(), kMaxPairs);
    }

    // Bounds that the array does not give stay at the end of the domain.
    m_bounds.assign(static_cast<size_t>(k) + 1, m_aDomain[1]);
    // Interval i runs from m_bounds[i] to m_bounds[i + 1], hence one entry more than there are
    // functions: two functions on 0..1 with Bounds 0.25 give 0, 0.25, 1.
    m_bounds[0] = m_aDomain[0];
    CObjectPtr pBounds = (*pObject)["Bounds"];
    if (pBounds.Get() && pBounds->IsArray()) {
        const int c = pBounds->GetSize();
        if (c + 1 != k)
            BSE_TRACE("I", kComponent, "Inconsistent Bounds size with respect to Functions.");
        const int nUsed = std::min(k - 1, c);
        for (int i = 0; i < nUsed; ++i)
            m_bounds[i + 1] = ReadNumber(pBounds.Get(), i, 0);
    }
    m_bounds[k] = m_aDomain[1];

    // Encode pairs that the array does not give map each interval onto 0..1.
    m_encode.assign(2 * static_cast<size_t>(k), 0.0);
    for (int i = 0; i < k; ++i)
        m_encode[2 * i + 1] = 1.0;
    CObjectPtr pEncode = (*pObject)["Encode"];
    if (pEncode.Get() && pEncode->IsArray()) {
        const int e = pEncode->GetSize();
        if (e / 2 != k)
            BSE_TRACE("I", kComponent, "Inconsistent Encode size with respect to Functions.");
        // Values count one by one, not in pairs: for two functions, three values set the second
        // start and leave its end at 1.
        const int nUsed = std::min(2 * k, e);
        for (int i = 0; i < nUsed; ++i)
            m_encode[i] = ReadNumber(pEncode.Get(), i, 0);
    }
    return true;
}

// Intervals include their start but not their end: with bounds 0, 0.5, 1 the value 0.5 belongs to
// interval 1, and 1 is found by the second loop. An interval of zero width never matches, so
// Evaluate does not divide by zero. Gives -1 when nothing matches, as for a NaN.
int CType3Function::FindInterval(double x) const {
    const int k = static_cast<int>(m_functions.size());
    for (int i = 0; i < k; ++i) {
        if (m_bounds[i] <= x && x < m_bounds[i + 1])
            return i;
    }
    // The end of the domain belongs to the last non-empty interval that ends there.
    for (int i = k - 1; i >= 0; --i) {
        if (m_bounds[i] < m_bounds[i + 1] && x == m_bounds[i + 1])
            return i;
    }
    return -1;
}

void CType3Function::Evaluate(const double* pInputs, double* pOutputs) {
    const double x = Clip(pInputs[0], m_aDomain[0], m_aDomain[1]);
    const int i = FindInterval(x);
    if (i < 0 || m_functions[i] == nullptr)
        return;
    CFunction* pSub = m_functions[i];
    const double b0 = m_bounds[i], b1 = m_bounds[i + 1];
    const double e0 = m_encode[2 * i], e1 = m_encode[2 * i + 1];
    double in[kMaxPairs] = {};
    // Maps x from its interval onto the Encode pair: 0.625 in 0.5..1 with the pair 1, 0 gives
    // 0.125 * -1 / 0.5 + 1 = 0.75.
    in[0] = (x - b0) * (e1 - e0) / (b1 - b0) + e0;
    const int nCopy = std::min(std::min(pSub->GetOutputCount(), m_nOutputs), kMaxPairs);
    // The sub-function writes to a full-size local array because it may have more outputs than
    // this function. The caller's values go in first, so an output that is not written keeps its
    // value.
    double out[kMaxPairs] = {};
    std::copy(pOutputs, pOutputs + std::max(nCopy, 0), out);
    pSub->Evaluate(in, out);
    std::copy(out, out + std::max(nCopy, 0), pOutputs);
}

// --- calculator -------------------------------------------------------------------------------

CType4Function::~CType4Function() { delete m_pCalculator; }

bool CType4Function::Init() {
    CObject* pObject = m_pObject.Get();
    BSE::CObjectPtr<IByteStream> pData = pObject->IsStream() ? pObject->OnGetDecodedStream() : nullptr;
    m_pCalculator = new CCalculator(pData.Get());
    return true;
}

void CType4Function::Evaluate(const double* pInputs, double* pOutputs) {
    double in[kMaxPairs];
    for (int i = 0; i < m_nInputs; ++i)
        in[i] = Clip(pInputs[i], m_aDomain[2 * i], m_aDomain[2 * i + 1]);
    // The program gets clipped inputs, and its results are clipped in place afterwards.
    m_pCalculator->Run(in, m_nInputs, pOutputs, m_nOutputs);
    for (int i = 0; i < m_nOutputs; ++i)
        pOutputs[i] = Clip(pOutputs[i], m_aRange[2 * i], m_aRange[2 * i + 1]);
}

// --- function array ---------------------------------------------------------------------------

CFunctionArray::~CFunctionArray() {
    for (CFunction* p : m_functions)
        delete p;
}

// Elements must be single functions, not nested arrays, and one failure rejects the whole array.
// An empty array is accepted, with 0 inputs and 0 outputs.
bool CFunctionArray::Init(int nDepth, SBudget& budget) {
    CObject* pArray = m_pObject.Get();
    const int nCount = pArray->GetSize();
    m_nInputs = 0;
    m_nOutputs = 0;
    for (int i = 0; i < nCount; ++i) {
        CObjectPtr pElement = (*pArray)[i];
        CFunction* pFunction = nullptr;
        // Sampled and calculator functions are streams; every other kind is a dictionary.
        if (i < kMaxPairs && pElement.Get() && (pElement->IsDictionary() || pElement->IsStream()))
            pFunction = Create(pElement.Get(), nDepth + 1, budget);
        if (pFunction == nullptr) {
            BSE_TRACE("E", kComponent, "Invalid function array element %d.", i);
            return false;
        }
        if (i > 0 && pFunction->GetInputCount() != m_nInputs) {
            BSE_TRACE("E", kComponent, "Functions in array not consistent: %d vs. %d inputs.", m_nInputs,
                      pFunction->GetInputCount());
            // The function is not yet in m_functions, so the destructor would miss it.
            delete pFunction;
            return false;
        }
        if (i == 0)
            m_nInputs = pFunction->GetInputCount();
        m_functions.push_back(pFunction);
    }
    m_nOutputs = static_cast<int>(m_functions.size());
    return true;
}

void CFunctionArray::Evaluate(const double* pInputs, double* pOutputs) {
    const int n = m_nOutputs;
    for (int i = 0; i < n; ++i) {
        CFunction* pFunction = m_functions[i];
        // Function i starts writing at output i. One with two outputs also fills the next slot,
        // which the next function can then overwrite; what would pass the last slot is cut off.
        const int nCopy = std::min(pFunction->GetOutputCount(), n - i);
        double out[kMaxPairs] = {};
        std::copy(pOutputs + i, pOutputs + i + std::max(nCopy, 0), out);
        pFunction->Evaluate(pInputs, out);
        std::copy(out, out + std::max(nCopy, 0), pOutputs + i);
    }
}

// Unlike the common version, this takes one byte per pixel as the first input, with one Decode
// pair, and leaves further inputs at 0. Each function yields one output byte, from its first
// output.
void CFunctionArray::EvaluateSamples(const uint8_t* pInput, const double* pDecode, int nDecode, uint8_t* pOutput,
                                     const double* pEncode, int nEncode, int nPixels) {
    const int n = m_nOutputs;
    if (nDecode < 2 || nEncode < 2 * n || pDecode == nullptr || (n > 0 && pEncode == nullptr)) {
        BSE_TRACE("E", kSamplesComponent, "Invalid decode or encode range.");
        return;
    }
    double in[kMaxPairs] = {};
    double out[kMaxPairs];
    for (int p = 0; p < nPixels; ++p) {
        in[0] = DecodeByte(pInput[p], pDecode[0], pDecode[1]);
        for (int i = 0; i < n; ++i) {
            std::fill(out, out + kMaxPairs, 0.0);
            m_functions[i]->Evaluate(in, out);
            pOutput[i] = EncodeByte(out[0], pEncode[2 * i], pEncode[2 * i + 1]);
        }
        pOutput += n;
    }
}

} // namespace PDF
