/*
 * Answers queries on function views by reading the parsed PDF-level function, and goes to the PDF
 * object itself for the interpolation order, flushing and stream data. The getters that fill
 * caller-supplied number arrays share one convention: they answer how many entries are available,
 * copy no more than the given capacity and skip a null array. A caller can therefore ask with null
 * pointers first, size its buffers and call again. Interval limits pass through CopyPairs, which
 * splits interleaved lower and upper values; the sampled and calculator views both get their
 * stream from DecodedFromStart.
 */
#include "docmodel/pdffunctions.h"

#include <algorithm>

#include "base/trace.h"
#include "pdf/objects/object.h"
#include "pdf/objects/utilities.h"

namespace PDFDOC {

namespace {
constexpr const char* kComponent = "doc pdf";
}

BSE::IBasicStream<unsigned char>* DecodedFromStart(PDF::CObject* pObject) {
    BSE::IBasicStream<unsigned char>* p = pObject != nullptr ? pObject->OnGetDecodedStream() : nullptr;
    // The PDF layer may have read it already while parsing the function.
    if (p != nullptr)
        p->Reset();
    return p;
}

// The two capacities are independent. With pairs {0, 1, -1, 1}, nPairs 2, nLower 1 and nUpper 2,
// pLower receives 0, pUpper receives 1 and 1, and the answer is 2.
int CFunction::CopyPairs(const double* pPairs, int nPairs, double* pLower, int nLower, double* pUpper, int nUpper) {
    // Without source pairs the count is still answered and both output arrays stay untouched, so
    // the answer alone does not prove that anything was written.
    if (pPairs == nullptr)
        return nPairs;
    if (pLower != nullptr)
        for (int i = 0; i < std::min(nPairs, nLower); ++i)
            pLower[i] = pPairs[2 * i];
    if (pUpper != nullptr)
        for (int i = 0; i < std::min(nPairs, nUpper); ++i)
            pUpper[i] = pPairs[2 * i + 1];
    return nPairs;
}

int CFunction::CopyMembers(const BSE::CIObjectArray& members, BSE::CIObjectArray& out) {
    const int n = members.GetCount();
    // Sizing first gives every member its own index, so a null member keeps its slot and later
    // members stay aligned with their bounds and encode pairs.
    out.SetSize(n);
    for (int i = 0; i < n; ++i)
        out.SetAt(i, members.GetAt(i));
    return n;
}

int CFunction::GetDomain(double* pLower, int nLower, double* pUpper, int nUpper) {
    if (!m_pFunction)
        return 0;
    double pairs[2 * PDF::CFunction::kMaxPairs];
    // The clamp keeps the writes inside the fixed local array; the answered count is clamped with
    // it.
    const int m = std::min(m_pFunction->GetInputCount(), PDF::CFunction::kMaxPairs);
    for (int i = 0; i < m; ++i)
        pairs[2 * i] = m_pFunction->GetDomainMin(i), pairs[2 * i + 1] = m_pFunction->GetDomainMax(i);
    return CopyPairs(pairs, m, pLower, nLower, pUpper, nUpper);
}

int CFunction::GetRange(double* pLower, int nLower, double* pUpper, int nUpper) {
    if (!m_pFunction)
        return 0;
    double pairs[2 * PDF::CFunction::kMaxPairs];
    const int n = std::min(m_pFunction->GetOutputCount(), PDF::CFunction::kMaxPairs);
    for (int i = 0; i < n; ++i)
        pairs[2 * i] = m_pFunction->GetRangeMin(i), pairs[2 * i + 1] = m_pFunction->GetRangeMax(i);
    return CopyPairs(pairs, n, pLower, nLower, pUpper, nUpper);
}

bool CFunction::Flush() {
    PDF::CObject* p = GetPdfObject();
    // A view without a PDF object has nothing to write and counts as success.
    return p == nullptr || p->Flush(true);
}

// Sampled ------------------------------------------------------------------------------------------

int CSampledFunction::GetSize(int* pSize, int nCount) {
    const int m = Get()->GetInputCount();
    if (pSize != nullptr)
        for (int i = 0; i < std::min(m, nCount); ++i)
            pSize[i] = Get()->GetSize()[i];
    return m;
}

int CSampledFunction::GetBitsPerSample() { return Get()->GetBitsPerSample(); }

// Read from the dictionary on each call: a missing entry gives 1 silently, while a value other
// than 1 or 3 is traced and also gives 1.
int CSampledFunction::GetOrder() {
    PDF::CObjectPtr pOrder = PDF::GetEntry(GetPdfObject(), "Order");
    if (pOrder.IsNull())
        return 1;
    const int64_t n = pOrder->GetIntegerValue();
    if (n == 1 || n == 3)
        return static_cast<int>(n);
    BSE_TRACE("E", kComponent, "Invalid interpolation order %d", static_cast<int>(n));
    return 1;
}

int CSampledFunction::GetEncode(double* pLower, int nLower, double* pUpper, int nUpper) {
    // Encode has one pair per input, whereas Decode below has one per output.
    return CopyPairs(Get()->GetEncode(), Get()->GetInputCount(), pLower, nLower, pUpper, nUpper);
}

int CSampledFunction::GetDecode(double* pLower, int nLower, double* pUpper, int nUpper) {
    return CopyPairs(Get()->GetDecode(), Get()->GetOutputCount(), pLower, nLower, pUpper, nUpper);
}

BSE::IBasicStream<unsigned char>* CSampledFunction::GetSampleStream() { return DecodedFromStart(GetPdfObject()); }

// Exponential ----------------------------------------------------------------------------------------

int CExponentialFunction::GetC0C1(double* pC0, int nC0, double* pC1, int nC1) {
    const int n = Get()->GetOutputCount();
    if (pC0 != nullptr)
        std::copy_n(Get()->GetC0(), std::max(0, std::min(n, nC0)), pC0);
    if (pC1 != nullptr)
        std::copy_n(Get()->GetC1(), std::max(0, std::min(n, nC1)), pC1);
    return n;
}

double CExponentialFunction::GetN() { return Get()->GetN(); }

// Stitching --------------------------------------------------------------------------------------------

int CStitchingFunction::GetBounds(double* pBounds, int nCount) {
    const std::vector<double>& bounds = Get()->GetBounds();
    const int k = Get()->GetFunctionCount();
    const int nInner = std::max(0, k - 1);
    // Entry 0 of the stored bounds is skipped: with three functions, nInner is 2 and entries 1 and
    // 2 are copied.
    if (pBounds != nullptr)
        for (int i = 0; i < std::min(nCount, nInner); ++i)
            pBounds[i] = bounds[static_cast<size_t>(i) + 1];
    return nInner;
}

int CStitchingFunction::GetEncode(double* pLower, int nLower, double* pUpper, int nUpper) {
    const std::vector<double>& encode = Get()->GetEncode();
    // The pair count comes from the stored values themselves: six values make three pairs.
    return CopyPairs(encode.data(), static_cast<int>(encode.size() / 2), pLower, nLower, pUpper, nUpper);
}

// PostScript --------------------------------------------------------------------------------------------

BSE::IBasicStream<unsigned char>* CPostScriptFunction::GetProgram() { return DecodedFromStart(GetPdfObject()); }

} // namespace PDFDOC
