// Null-safe access to PDF objects, the load guard, and conversions between PDF objects and
// rectangles, matrices, colour values and dates.
#include "pdf/objects/utilities.h"

#include <cstring>

#include "base/lasterror.h"
#include "base/messagecodes.h"
#include "pdf/objects/array.h"
#include "pdf/objects/error.h"
#include "pdf/objects/indirect.h"
#include "pdf/objects/values.h"

namespace PDF {

namespace {

// "Number of colorants %n% exceeds maximum of %nmax%."
constexpr uint32_t kTooManyColorants = MSG::kNumberOfColorantsExceedsMaximumOf;

// Dates: at most this many bytes are parsed, and the text written is at most 40 bytes.
constexpr int kMaxDateText = 39;
constexpr size_t kDateBuffer = 41;

// Reads a null element as 0. The array pointer itself is not tested, so callers check it first.
double RealAt(CObject* pArray, int i) {
    CObjectPtr p = (*pArray)[i];
    return p ? p->GetRealValue() : 0.0;
}

} // namespace

// Null in gives null out, so lookups can be chained without a test at each step.
CObjectPtr GetEntry(CObject* pObject, const char* szKey) {
    return BSE::IsNull(pObject) ? CObjectPtr() : (*pObject)[szKey];
}

CObjectPtr GetElement(CObject* pObject, int nIndex) {
    return BSE::IsNull(pObject) ? CObjectPtr() : (*pObject)[nIndex];
}

CObjectPtr GetReferencedObject(CObject* pObject) {
    return BSE::IsNull(pObject) ? CObjectPtr() : pObject->GetValueObject();
}

// A dynamic_cast of null gives null, so a null pointer and a direct object both answer false.
bool IsUnloadedIndirect(CObject* pObject) {
    auto* pIndirect = dynamic_cast<CIndirectObject*>(pObject);
    return pIndirect != nullptr && !pIndirect->IsLoaded();
}

int32_t FlagsValue(CObject* pObject) {
    if (BSE::IsNull(pObject) || !pObject->IsInteger())
        return 0;
    // Going through uint32_t keeps the low 32 bits: a value of 4294967292 and one of -4 both end
    // as -4, so flags written unsigned or signed read alike.
    return static_cast<int32_t>(static_cast<uint32_t>(pObject->GetIntegerValue()));
}

CObjectLoadGuard::CObjectLoadGuard(CObject* pObject, bool bUnload) : m_pObject(pObject), m_bUnload(bUnload) {
    if (m_pObject)
        m_pObject->Lock();
}

CObjectLoadGuard::~CObjectLoadGuard() {
    if (!m_pObject)
        return;
    // The guard gives up its own lock before it asks for the unload; without bUnload the object is
    // only unlocked.
    m_pObject->Unlock();
    if (m_bUnload)
        m_pObject->Unload();
}

BSE::CRect ReadRect(CObject* pObject) {
    BSE::CRect rect;
    if (!BSE::IsNull(pObject) && pObject->IsArray()) {
        rect.x1 = RealAt(pObject, 0);
        rect.y1 = RealAt(pObject, 1);
        rect.x2 = RealAt(pObject, 2);
        rect.y2 = RealAt(pObject, 3);
    }
    // PDF lets a rectangle be given by any two opposite corners, so [100 200 0 0] is legal input
    // and the corners are normalized after reading.
    rect.Normalize();
    return rect;
}

BSE::CTransformMatrix ReadMatrix(CObject* pObject) {
    BSE::CTransformMatrix m;
    if (BSE::IsNull(pObject) || !pObject->IsArray() || pObject->GetSize() != 6)
        return m;
    double* values[6] = {&m.a, &m.b, &m.c, &m.d, &m.e, &m.f};
    for (int i = 0; i < 6; ++i) {
        CObjectPtr p = (*pObject)[i];
        // A null element leaves the coefficient as the default constructor set it, where RealAt
        // would give 0. An array of any size but 6 is ignored as a whole.
        if (p)
            *values[i] = p->GetRealValue();
    }
    return m;
}

CObjectPtr CreateRectArray(const BSE::CRect& rect) {
    CObjectPtr pArray = new CArrayObject();
    pArray->Add(new CRealObject(rect.x1));
    pArray->Add(new CRealObject(rect.y1));
    pArray->Add(new CRealObject(rect.x2));
    pArray->Add(new CRealObject(rect.y2));
    return pArray;
}

CObjectPtr CreateMatrixArray(const BSE::CTransformMatrix& matrix) {
    CObjectPtr pArray = new CArrayObject();
    for (double v : {matrix.a, matrix.b, matrix.c, matrix.d, matrix.e, matrix.f})
        pArray->Add(new CRealObject(v));
    return pArray;
}

DOC::CColorValue ReadColor(CObject* pObject) {
    DOC::CColorValue color;
    if (BSE::IsNull(pObject) || !pObject->IsArray())
        return color;
    const int nSize = pObject->GetSize();
    int nCount = nSize;
    if (nCount > DOC::CColorValue::kMaxComponents) {
        // The record holds no more; the rest is dropped and the caller told.
        nCount = DOC::CColorValue::kMaxComponents;
        // The message carries the full size of the array, not the reduced count. The error does
        // not stop the read: the leading components are still returned.
        CError* pError = new CError(kTooManyColorants);
        pError->Add("n", nSize);
        pError->Add("nmax", DOC::CColorValue::kMaxComponents);
        // An indirect object gets the error reported against itself; a direct one has only the
        // last error to carry it.
        if (pObject->IsIndirect())
            BSE::ReportError(pObject, pError);
        else
            BSE::SetLastError(pError);
    }
    for (int i = 0; i < nCount; ++i)
        color.m_aComponents[i] = RealAt(pObject, i);
    color.m_nCount = nCount;
    return color;
}

CObjectPtr CreateColorArray(const DOC::CColorValue& color) {
    CObjectPtr pArray = new CArrayObject();
    int nCount = color.m_nCount;
    // The count is a plain field of the record, so it is capped here to keep the loop inside
    // m_aComponents. A count of zero gives an empty array.
    if (nCount > DOC::CColorValue::kMaxComponents)
        nCount = DOC::CColorValue::kMaxComponents;
    for (int i = 0; i < nCount; ++i)
        pArray->Add(new CRealObject(color.m_aComponents[i]));
    return pArray;
}

// Works on a terminated copy cut to 39 bytes, the 40th being kept for the zero: of a 50-byte
// string only the first 39 bytes reach the parser. Empty text skips the copy and is parsed as "".
void ParseDate(BSE::CDate& date, const CString& text) {
    date.Clear();
    char buffer[kMaxDateText + 1];
    int n = text.GetLength();
    if (n > kMaxDateText)
        n = kMaxDateText;
    if (n > 0)
        std::memcpy(buffer, text.GetData(), static_cast<size_t>(n));
    buffer[n] = 0;
    if (!date.Parse(buffer, BSE::CDate::eKindPdf))
        date.Clear();
}

BSE::CDate ReadDate(CObject* pObject) {
    BSE::CDate date;
    if (!BSE::IsNull(pObject) && pObject->IsString())
        ParseDate(date, pObject->GetStringValue());
    return date;
}

// Answers the empty string when the date cannot be formatted. CreateDateObject then still makes a
// string object, an empty one rather than null, so a caller that wants no entry at all must test
// the date first.
CString FormatDate(const BSE::CDate& date) {
    char buffer[kDateBuffer];
    if (!date.Format(buffer, sizeof buffer, BSE::CDate::eKindPdf))
        return CString();
    return CString(buffer);
}

CObjectPtr CreateDateObject(const BSE::CDate& date) {
    return new CStringObject(FormatDate(date));
}

// Orders by the first code, then by the second: {5, 9} against {5, 2} gives 7. The codes are
// widened to int, so the difference stays within -65535 to 65535 and cannot overflow.
int CompareCodePairs(const void* a, const void* b) {
    const unsigned short* p = static_cast<const unsigned short*>(a);
    const unsigned short* q = static_cast<const unsigned short*>(b);
    if (p[0] != q[0])
        return static_cast<int>(p[0]) - static_cast<int>(q[0]);
    return static_cast<int>(p[1]) - static_cast<int>(q[1]);
}

// Looks at the first code only, so it agrees with the order of CompareCodePairs and can search a
// table sorted by it with a single code as key. Pairs that share a first code compare equal, so a
// binary search may land on any of them.
int CompareFirstCode(const void* a, const void* b) {
    return static_cast<int>(*static_cast<const unsigned short*>(a)) -
           static_cast<int>(*static_cast<const unsigned short*>(b));
}

} // namespace PDF
