// Value checks shared by the validator's checks: integer range and reference chains, array
// lengths, rendering intents, the deep comparison of two objects and the NUL test of strings.
#include <cmath>
#include <cstring>

#include "base/messagecodes.h"
#include "pdf/objects/indirect.h"
#include "pdf/objects/streamdata.h"
#include "pdf/objects/string.h"
#include "validator/validator.h"
#include "xmp/schemavalues.h"

namespace PDF {

namespace {

// Holds an indirect object locked while it is compared and unloads it afterwards when the
// comparison loaded it.
class CCompareLock {
public:
    // The loaded state has to be read before the comparison touches the object; read later, it
    // could no longer tell whether the comparison did the loading. A direct object counts as
    // loaded, so the destructor never unloads one.
    explicit CCompareLock(CObject* p) : m_p(p) {
        auto* pIndirect = dynamic_cast<CIndirectObject*>(p);
        m_bWasLoaded = pIndirect == nullptr || pIndirect->IsLoaded();
        m_bLocked = p->Lock();
    }
    // The own lock goes first, because the IsLocked test after it must see only locks held by
    // others. An object someone else still holds stays loaded.
    ~CCompareLock() {
        if (m_bLocked)
            m_p->Unlock();
        if (!m_bWasLoaded && !m_p->IsLocked())
            m_p->Unload();
    }
    // A copy would unlock the same object a second time.
    CCompareLock(const CCompareLock&) = delete;
    CCompareLock& operator=(const CCompareLock&) = delete;

private:
    CObject* m_p;
    bool m_bWasLoaded;
    bool m_bLocked;
};

// Keys that describe how a stream is encoded, which may differ although the decoded data match.
// Equal skips them in all dictionaries, so one with only Length equals an empty one.
bool IsLengthKey(const char* szKey) {
    return std::strcmp(szKey, "Filter") == 0 || std::strcmp(szKey, "Length") == 0 ||
           std::strcmp(szKey, "DecodeParms") == 0;
}

// Reads until the buffer is full or the data ends; -1 on a read error.
std::ptrdiff_t ReadFull(IByteStream* p, unsigned char* pBuffer, size_t nSize) {
    // ReadEx may deliver less than asked. Filling the buffer keeps two streams that arrive in
    // different portions aligned, so DataEqual compares the same offsets.
    size_t nDone = 0;
    while (nDone < nSize) {
        const std::ptrdiff_t n = p->ReadEx(pBuffer + nDone, nSize - nDone);
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        nDone += static_cast<size_t>(n);
    }
    return static_cast<std::ptrdiff_t>(nDone);
}

// Equal decoded data; both without data count as equal, a read error as unequal.
bool DataEqual(CObject* a, CObject* b) {
    BSE::CObjectPtr<IByteStream> pA(GetDecodedStream(a));
    BSE::CObjectPtr<IByteStream> pB(GetDecodedStream(b));
    const bool bA = pA && pA->IsValid();
    const bool bB = pB && pB->IsValid();
    if (!bA || !bB)
        return bA == bB;
    unsigned char bufA[4096], bufB[4096];
    for (;;) {
        const std::ptrdiff_t nA = ReadFull(pA.Get(), bufA, sizeof bufA);
        const std::ptrdiff_t nB = ReadFull(pB.Get(), bufB, sizeof bufB);
        // The sign tests must stand before memcmp: -1 cast to size_t would become a huge length.
        // Differing counts mean that one stream ended earlier.
        if (nA < 0 || nB < 0 || nA != nB || std::memcmp(bufA, bufB, static_cast<size_t>(nA)) != 0)
            return false;
        // Both ended together. Streams of 5000 bytes take three rounds: 4096, 904 and 0.
        if (nA == 0)
            return true;
    }
}

// The comparison with its bounds: nesting depth and the number of pairs compared, so that
// shared sub-graphs cannot make it exponential and long chains cannot exhaust the stack.
struct SComparison {
    // Passing either limit gives "unequal", even for two identical graphs. The depth is counted
    // per path, the pairs over the whole comparison.
    static constexpr int kMaxDepth = 256;
    static constexpr long kMaxPairs = 100000;
    long m_nPairs = 0;

    bool Equal(CObject* a, CObject* b, int nDepth) {
        const bool bNullA = BSE::IsNull(a), bNullB = BSE::IsNull(b);
        if (bNullA || bNullB)
            return bNullA && bNullB;
        if (nDepth > kMaxDepth || ++m_nPairs > kMaxPairs)
            return false;
        if (a->IsIndirect() && b->IsIndirect()) {
            if (*a == b)
                return true;
            // The lock may come from an outer level of this same comparison. A cycle therefore
            // ends here, as unequal, instead of recursing.
            if (a->IsLocked() || b->IsLocked())
                return false;
            // Both locks last until the return value is computed, so DataEqual still reads locked
            // objects.
            CCompareLock lockA(a), lockB(b);
            CObjectPtr pValueA = a->GetValueObject(), pValueB = b->GetValueObject();
            if (!Equal(pValueA.Get(), pValueB.Get(), nDepth + 1))
                return false;
            const bool bStreamA = a->IsStream(), bStreamB = b->IsStream();
            if (bStreamA != bStreamB)
                return false;
            return !bStreamA || DataEqual(a, b);
        }
        if (a->IsBoolean() || b->IsBoolean())
            return a->IsBoolean() && b->IsBoolean() && a->GetBooleanValue() == b->GetBooleanValue();
        // Two integers are compared exactly. Under the tolerance below, 1000000 and 1000001 would
        // pass as equal.
        if (a->IsInteger() && b->IsInteger())
            return a->GetIntegerValue() == b->GetIntegerValue();
        if ((a->IsInteger() || a->IsReal()) && (b->IsInteger() || b->IsReal())) {
            const double x = a->GetRealValue(), y = b->GetRealValue();
            // Without this case 0/0 would give NaN, and two zeros would be unequal.
            if (x == 0 && y == 0)
                return true;
            // The difference is relative to the sum of the magnitudes: 100 and 100.01 give 0.00005
            // and are equal, 100 and 100.03 give 0.00015 and are not. Zero against any other
            // number gives 1.
            return std::fabs(x - y) / (std::fabs(x) + std::fabs(y)) < 0.0001;
        }
        if (a->IsString() && b->IsString())
            return a->GetStringValue() == b->GetStringValue();
        if (a->IsName() && b->IsName())
            return std::strcmp(a->GetName(), b->GetName()) == 0;
        if (a->IsDictionary() && b->IsDictionary()) {
            // Streams are compared as indirect objects only: a stream is no dictionary here.
            if (a->IsStream() || b->IsStream())
                return false;
            for (int pos = a->GetBegin(); pos != a->GetEnd(); pos = a->GetNext(pos)) {
                const char* szKey = a->GetKey(pos);
                if (IsLengthKey(szKey))
                    continue;
                CObjectPtr pB = (*b)[szKey];
                // A key that b lacks decides before Equal is asked, so it also counts as a
                // difference when a's value is null.
                if (pB.IsNull() || !Equal(a->GetValue(pos).Get(), pB.Get(), nDepth + 1))
                    return false;
            }
            // Values under shared keys were compared above; this pass only looks for keys that a
            // lacks.
            for (int pos = b->GetBegin(); pos != b->GetEnd(); pos = b->GetNext(pos)) {
                const char* szKey = b->GetKey(pos);
                if (!IsLengthKey(szKey) && (*a)[szKey].IsNull())
                    return false;
            }
            return true;
        }
        if (a->IsArray() && b->IsArray()) {
            const int n = a->GetSize();
            if (n != b->GetSize())
                return false;
            for (int i = 0; i < n; ++i)
                if (!Equal((*a)[i].Get(), (*b)[i].Get(), nDepth + 1))
                    return false;
            return true;
        }
        return false;
    }
};

} // namespace

bool ObjectsEqual(CObject* a, CObject* b) {
    // A fresh object for each call, so the pair count starts at zero.
    SComparison comparison;
    return comparison.Equal(a, b, 0);
}

bool StringHasNul(CObject* pString) {
    if (BSE::IsNull(pString) || !pString->IsString())
        return false;
    CString& s = pString->GetStringValue();
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s.GetData());
    // The scan goes by the stored length, since a search for the terminator would stop at the very
    // byte it looks for.
    for (int i = 0, n = s.GetLength(); i < n; ++i)
        if (p[i] == 0)
            return true;
    return false;
}

// The first match in record order wins. The result points into cmap.m_aRecords and is valid only
// as long as that stays unchanged.
const TTF::CCMap::SRecord* FindCmapSubtable(const TTF::CCMap& cmap, uint16_t nPlatformID, uint16_t nEncodingID) {
    for (const TTF::CCMap::SRecord& r : cmap.m_aRecords)
        if (r.m_nPlatformID == nPlatformID && r.m_nEncodingID == nEncodingID)
            return &r;
    return nullptr;
}

bool AcceptAnyKey(const char*) { return true; }

void CValidator::CheckIntegerRange(int64_t n) {
    if (n < -2147483648LL || n > 2147483647LL)
        Issue(MSG::kIntegerValueIsLargerThan2, 0x2);
}

void CValidator::CheckInteger(CObject* pObject) {
    CObjectPtr p(pObject);
    // A reference to a reference: follow the chain, but not around a loop.
    for (int nLinks = 0; !p.IsNull() && p->IsIndirect(); ++nLinks) {
        if (nLinks == kMaxIntegerReferenceChain) {
            Issue(MSG::kFileIsCorruptAndCannotBe, 0x1);
            return;
        }
        CObjectPtr pValue = p->GetValueObject();
        // Leaving here keeps a null value as null, which the last line of the method turns into
        // -1.
        if (pValue.IsNull() || !pValue->IsIndirect()) {
            // The value itself (a number), or nothing.
            p = pValue;
            break;
        }
        p = pValue;
    }
    // -1 lies within the range, so a missing value raises no issue.
    CheckIntegerRange(p.IsNull() ? -1 : p->GetIntegerValue());
}

void CValidator::CheckArrayLength(CObject* pArray, const char* szName, int nRequired) {
    // Null or a non-array counts as length 0 and is reported unless nRequired is 0.
    const int n = BSE::IsNull(pArray) || !pArray->IsArray() ? 0 : pArray->GetSize();
    if (n == nRequired)
        return;
    BSE::CError* p = NewIssue(MSG::kArrayHasButMustHaveElements, 0x2, "name", szName);
    p->Add("n1", n);
    p->Add("n2", nRequired);
    BSE::ReportError(this, p);
}

// False means only that there is no intent. A value that was reported still returns true, so the
// result is no verdict on it.
bool CValidator::OnRenderingIntent(const char* szIntent) {
    if (szIntent == nullptr)
        return false;
    if (!m_Compliance.IsPDFA())
        return true;
    for (const char* sz : {"RelativeColorimetric", "AbsoluteColorimetric", "Perceptual", "Saturation"})
        if (std::strcmp(szIntent, sz) == 0)
            return true;
    BSE::CError* p = NewIssue(MSG::kValueOfTheKeyIsButMustBe_80410607, 0x10, "key", "RenderingIntent");
    p->Add("v1", szIntent);
    p->Add("v2", "RelativeColorimetric or AbsoluteColorimetric or Perceptual or Saturation");
    BSE::ReportError(this, p);
    return true;
}

void CValidator::CheckLanguage(const CObjectPtr& pLang) {
    if (pLang.IsNull() || !pLang->IsString() || !m_Compliance.IsPDFA() || m_Compliance.GetLevel() != 3)
        return;
    CTextString text(pLang->GetStringValue());
    const unsigned short* sz = text.GetUnicode();
    const int n = text.GetUnicodeLength();
    // An empty text passes without an issue.
    if (sz == nullptr || n <= 0 || XMP::IsLanguageTag(sz, static_cast<size_t>(n)))
        return;
    BSE::CError* p = NewIssue(MSG::kValueOfTheKeyIsButMustBe_00418607, 0x20000, "key", "Lang");
    p->Add("v1", sz);
    p->Add("v2", "a language identifier");
    BSE::ReportError(this, p);
}

} // namespace PDF
