/*
 * Turns PDF colour space objects into CColorSpace objects and lets equal definitions share one.
 * CreateColorSpace first looks for an existing space, through the user data of an indirect object
 * or through a text key in the document's map, and otherwise calls the constructor function
 * installed for the family. A newly built space is handed to the document and recorded in both
 * places as they apply; its destructor takes those records back. Family functions must be
 * installed before their families can be built. ClampColorToRange works on finished spaces and
 * brings colour operands into their ranges.
 */
#include "colour/pdfcolorspace.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/error.h"
#include "base/errorcontext.h"
#include "base/hash.h"
#include "colour/indexed.h"
#include "pdf/objects/array.h"
#include "pdf/objects/string.h"
#include "pdf/objects/values.h"

namespace PDF {

namespace {

// How deep definitions may nest (a Pattern over an Indexed over an ICCBased space is 3 deep);
// deeper nesting, and indirect objects that contain themselves, give none.
constexpr int kMaxColorSpaceDepth = 16;

// Counts nested CreateColorSpace calls on this thread. Family constructors call back into
// CreateColorSpace without passing a depth, so the count cannot be a parameter.
thread_local int t_nCreateDepth = 0;

// The destructor undoes the increment on every return path, so an early return cannot leave the
// count too high. Sixteen nested calls pass and the seventeenth is too deep.
struct SDepthGuard {
    int& m_nDepth;
    explicit SDepthGuard(int& nDepth) : m_nDepth(nDepth) { ++m_nDepth; }
    ~SDepthGuard() { --m_nDepth; }
    bool TooDeep() const { return m_nDepth > kMaxColorSpaceDepth; }
};

// Indexed by EColorSpaceFactory. An entry is null until SetColorSpaceFamilyFactory fills it.
TColorSpaceFamilyFactory s_apFactories[eColorSpaceFactoryCount] = {};

// Needs a document; CreateColorSpace has already turned a null one away before it calls this.
void ReportInvalid(IColorSpaceOwner* pDocument) {
    BSE::ReportError(pDocument->GetFile(), new BSE::CError(kInvalidColorSpace));
}

// snprintf into the buffer; true when the text fits (0 < n < size).
bool Print(char* szBuffer, size_t nSize, const char* szFormat, ...) __attribute__((format(printf, 3, 4)));

bool Print(char* szBuffer, size_t nSize, const char* szFormat, ...) {
    if (nSize == 0)
        return false;
    va_list args;
    va_start(args, szFormat);
    int n = std::vsnprintf(szBuffer, nSize, szFormat, args);
    va_end(args);
    // Cut-off text counts as failure, because a shortened key could equal the key of a different
    // space. Five characters do not fit a buffer of five, as the terminator needs a place.
    return n > 0 && static_cast<size_t>(n) < nSize;
}

// The fallback stands in for a missing array as well as for a missing element, so an omitted entry
// and its written-out default give the same key text.
double Real(CObject* pArray, int nIndex, double fallback) {
    CObjectPtr p = pArray ? (*pArray)[nIndex] : CObjectPtr();
    return p ? p->GetRealValue() : fallback;
}

// Declared ahead because InnerKey and Key call each other.
bool Key(CObject* pObject, char* szBuffer, size_t nSize, int nDepth);

// The key of an element into a separate buffer of the full key size.
bool InnerKey(CObject* pObject, char (&szInner)[kColorSpaceKeySize], int nDepth) {
    return Key(pObject, szInner, sizeof szInner, nDepth + 1);
}

// Writes a text that is equal for definitions that may share one space. False means that no key
// can be given, so the space is not shared through the map; the buffer may then hold part of a
// key. Nested definitions are keyed first and their text becomes part of the outer key.
bool Key(CObject* pObject, char* szBuffer, size_t nSize, int nDepth) {
    if (!pObject || nDepth > kMaxColorSpaceDepth)
        return false;
    // Tested before the type, so a reference is keyed by number, such as R_12, and not followed.
    // That also ends any cycle that runs through an indirect object.
    if (pObject->IsIndirect())
        return Print(szBuffer, nSize, "R_%d", pObject->GetObjNumber());
    if (pObject->IsName()) {
        const char* szName = pObject->GetName();
        return szName && Print(szBuffer, nSize, "/%s", szName);
    }
    if (!pObject->IsArray())
        return false;
    const int nElements = pObject->GetSize();
    // An array of one element is keyed as that element, so [/DeviceRGB] and /DeviceRGB both give
    // "/DeviceRGB".
    if (nElements == 1)
        return Key((*pObject)[0], szBuffer, nSize, nDepth + 1);
    CObjectPtr pFirst = (*pObject)[0];
    const char* szFamily = pFirst ? pFirst->GetName() : nullptr;
    if (!szFamily)
        return false;
    char szInner[kColorSpaceKeySize];
    if (std::strcmp(szFamily, "ICCBased") == 0) {
        CObjectPtr pStream = (*pObject)[1];
        // The stream's object number identifies the profile, for example icc_12. A direct stream
        // has no number and so gets no key.
        return pStream && pStream->IsIndirect() && Print(szBuffer, nSize, "icc_%d", pStream->GetObjNumber());
    }
    if (std::strcmp(szFamily, "Indexed") == 0 || std::strcmp(szFamily, "I") == 0) {
        if (!InnerKey((*pObject)[1], szInner, nDepth))
            return false;
        CObjectPtr pHival = (*pObject)[2];
        // A missing highest index is keyed as 0.
        const int nHival = pHival ? static_cast<int>(pHival->GetIntegerValue()) : 0;
        CObjectPtr pLookup = (*pObject)[3];
        if (!pLookup)
            return false;
        // An indirect lookup table is known by its number: base /DeviceRGB, highest index 255 and
        // object 31 give "I_/DeviceRGB_255_31".
        if (pLookup->IsIndirect())
            return Print(szBuffer, nSize, "I_%s_%d_%d", szInner, nHival, pLookup->GetObjNumber());
        if (!pLookup->IsString())
            return false;
        const CString& lookup = pLookup->GetStringValue();
        // A direct lookup string is hashed by content, so equal tables share a space and the key
        // stays short however long the table is.
        unsigned char digest[BSE::CHashMD5::eDigestSize];
        BSE::CHashMD5 md5;
        md5.Update(lookup.GetData(), static_cast<size_t>(lookup.GetLength()));
        md5.Final(digest);
        char szHex[2 * sizeof digest + 1];
        EncodeHex(digest, sizeof digest, szHex, sizeof szHex);
        return Print(szBuffer, nSize, "I_%s_%d_%s", szInner, nHival, szHex);
    }
    if (std::strcmp(szFamily, "Separation") == 0) {
        CObjectPtr pTint = (*pObject)[3];
        // A tint function is identified by object number alone, so a direct one leaves the space
        // without a key.
        if (!pTint || !pTint->IsIndirect() || !InnerKey((*pObject)[2], szInner, nDepth))
            return false;
        CObjectPtr pName = (*pObject)[1];
        const char* szColorant = pName ? pName->GetName() : nullptr;
        return Print(szBuffer, nSize, "S_%s_%s_%d", szColorant ? szColorant : "", szInner, pTint->GetObjNumber());
    }
    if (std::strcmp(szFamily, "CalGray") == 0 || std::strcmp(szFamily, "CalRGB") == 0) {
        CObjectPtr pDict = (*pObject)[1];
        CObjectPtr pWhite = pDict ? (*pDict)["WhitePoint"] : CObjectPtr();
        CObjectPtr pBlack = pDict ? (*pDict)["BlackPoint"] : CObjectPtr();
        CObjectPtr pGamma = pDict ? (*pDict)["Gamma"] : CObjectPtr();
        // The numbers go into the key with three decimals, so definitions that agree to that
        // precision share a space.
        double w[3], b[3];
        for (int i = 0; i < 3; ++i) {
            w[i] = Real(pWhite, i, 0.0);
            b[i] = Real(pBlack, i, 0.0);
        }
        // The fourth letter tells CalGray from CalRGB. CalGray has a single number as Gamma,
        // CalRGB an array of three.
        if (szFamily[3] == 'G')
            return Print(szBuffer, nSize, "CG_%5.3lf%5.3lf%5.3lf_%5.3lf%5.3lf%5.3lf_%5.3lf", w[0], w[1], w[2], b[0],
                         b[1], b[2], pGamma ? pGamma->GetRealValue() : 1.0);
        CObjectPtr pMatrix = pDict ? (*pDict)["Matrix"] : CObjectPtr();
        double g[3], m[9];
        for (int i = 0; i < 3; ++i)
            g[i] = Real(pGamma, i, 1.0);
        // Without a Matrix the identity is used: entries 0, 4 and 8 are 1 and the others 0.
        for (int i = 0; i < 9; ++i)
            m[i] = Real(pMatrix, i, i % 4 == 0 ? 1.0 : 0.0);
        return Print(szBuffer, nSize,
                     "CR_%5.3lf%5.3lf%5.3lf_%5.3lf%5.3lf%5.3lf_%5.3lf%5.3lf%5.3lf_%5.3lf%5.3lf%5.3lf%5.3lf%5.3lf%5.3lf%"
                     "5.3lf%5.3lf%5.3lf",
                     w[0], w[1], w[2], b[0], b[1], b[2], g[0], g[1], g[2], m[0], m[1], m[2], m[3], m[4], m[5], m[6],
                     m[7], m[8]);
    }
    if (std::strcmp(szFamily, "Pattern") == 0) {
        // Leaves room for the two prefix characters and a terminator. The base key is written
        // straight behind the prefix, as in "P_/DeviceRGB", so no second buffer is needed.
        // [/Pattern] does not get here, having one element.
        if (nSize < 3)
            return false;
        szBuffer[0] = 'P';
        szBuffer[1] = '_';
        return Key((*pObject)[1], szBuffer + 2, nSize - 2, nDepth + 1);
    }
    if (std::strcmp(szFamily, "DeviceN") == 0) {
        CObjectPtr pTint = (*pObject)[3];
        if (!pTint || !pTint->IsIndirect() || !InnerKey((*pObject)[2], szInner, nDepth))
            return false;
        CObjectPtr pNames = (*pObject)[1];
        if (!pNames || !pNames->IsArray())
            return false;
        CObjectPtr pAttributes = (*pObject)[4];
        CObjectPtr pColorants = pAttributes ? (*pAttributes)["Colorants"] : CObjectPtr();
        // The names and their colorant definitions are hashed together in array order, so the key
        // has a bounded tail for any number of inks, and the same inks in another order give
        // another key.
        BSE::CHashMD5 md5;
        const int nNames = pNames->GetSize();
        for (int i = 0; i < nNames; ++i) {
            CObjectPtr pName = (*pNames)[i];
            const char* szName = pName ? pName->GetName() : nullptr;
            if (!szName)
                return false;
            // The terminating zero is hashed too; otherwise the names AB, C and A, BC would feed
            // the same bytes.
            md5.Update(szName, std::strlen(szName) + 1);
            CObjectPtr pColorant = pColorants ? (*pColorants)[szName] : CObjectPtr();
            if (pColorant) {
                char szColorant[kColorSpaceKeySize];
                // One colorant without a key leaves the whole space without one, since the
                // difference it makes could not be expressed.
                if (!InnerKey(pColorant, szColorant, nDepth))
                    return false;
                md5.Update(szColorant, std::strlen(szColorant) + 1);
            } else {
                // A name without a colorant still adds a byte, which keeps names and colorants in
                // alternation.
                md5.Update("", 1);
            }
        }
        unsigned char digest[BSE::CHashMD5::eDigestSize];
        md5.Final(digest);
        char szHex[2 * sizeof digest + 1];
        EncodeHex(digest, sizeof digest, szHex, sizeof szHex);
        CObjectPtr pSubtype = pAttributes ? (*pAttributes)["Subtype"] : CObjectPtr();
        // The prefix keeps the two kinds apart, because CreateColorSpace builds them with
        // different family functions.
        return Print(szBuffer, nSize, "%s_%s_%d_%s", IsName(pSubtype, "NChannel") ? "NC" : "DN", szInner,
                     pTint->GetObjNumber(), szHex);
    }
    // Other families, Lab among them, get no key, so each direct array of theirs is built anew.
    return false;
}

bool IsFamily(const char* szFamily, const char* szName) { return std::strcmp(szFamily, szName) == 0; }

CColorSpace* BuildFamily(EColorSpaceFactory eFactory, IColorSpaceOwner* pDocument, CObject* pArray) {
    TColorSpaceFamilyFactory pfn = s_apFactories[eFactory];
    // not available yet: the family classes install their constructors; until then a family
    // without one gives none.
    return pfn ? pfn(pDocument, pArray) : nullptr;
}

} // namespace

// An index out of range is ignored. Passing null takes a family out of use again.
void SetColorSpaceFamilyFactory(EColorSpaceFactory eFactory, TColorSpaceFamilyFactory pfn) {
    if (eFactory >= 0 && eFactory < eColorSpaceFactoryCount)
        s_apFactories[eFactory] = pfn;
}

TColorSpaceFamilyFactory GetColorSpaceFamilyFactory(EColorSpaceFactory eFactory) {
    return eFactory >= 0 && eFactory < eColorSpaceFactoryCount ? s_apFactories[eFactory] : nullptr;
}

// Needs two characters per byte and a terminator, so 16 bytes take 33. Byte 0xA3 becomes "a3".
// When the buffer is too small nothing is written.
bool EncodeHex(const unsigned char* pBytes, size_t n, char* szBuffer, size_t nSize) {
    if (!szBuffer || nSize < 2 * n + 1)
        return false;
    static const char kDigits[] = "0123456789abcdef";
    for (size_t i = 0; i < n; ++i) {
        szBuffer[2 * i] = kDigits[pBytes[i] >> 4];
        szBuffer[2 * i + 1] = kDigits[pBytes[i] & 15];
    }
    szBuffer[2 * n] = 0;
    return true;
}

bool GetColorSpaceKey(CObject* pObject, char* szBuffer, size_t nSize) {
    return szBuffer && Key(pObject, szBuffer, nSize, 0);
}

// --- IColorSpaceOwner ---

CColorSpace* IColorSpaceOwner::GetColorSpaceByName(const char* szName) {
    // Knows the device names with their short forms, and Pattern. Any other name gives null, which
    // CreateColorSpace passes on to its caller.
    if (!szName)
        return nullptr;
    int nKind = -1;
    if (std::strcmp(szName, "DeviceGray") == 0 || std::strcmp(szName, "G") == 0)
        nKind = DOC::eFamilyDeviceGray;
    else if (std::strcmp(szName, "DeviceRGB") == 0 || std::strcmp(szName, "RGB") == 0)
        nKind = DOC::eFamilyDeviceRGB;
    else if (std::strcmp(szName, "DeviceCMYK") == 0 || std::strcmp(szName, "CMYK") == 0)
        nKind = DOC::eFamilyDeviceCMYK;
    else if (std::strcmp(szName, "Pattern") == 0)
        nKind = DOC::eFamilyPattern;
    return nKind < 0 ? nullptr : GetStandardColorSpace(nKind);
}

// --- CColorSpace ---

CColorSpace::CColorSpace(IColorSpaceOwner* pDocument, PDF::CObject* pObject)
    : DOC::CColorSpace(pDocument ? pDocument->GetCMS(false) : nullptr), CPtrSemanticObject(pObject),
      m_pDocument(pDocument) {}

// Removes the references to this space that CreateColorSpace left behind, so that a later lookup
// cannot return a destroyed object. The user data is cleared only if it still points here, since
// another space may have taken the place.
CColorSpace::~CColorSpace() {
    PDF::CObject* pObject = m_pObject.Get();
    if (pObject && pObject->GetUserData() == static_cast<CPtrSemanticObject*>(this))
        pObject->SetUserData(nullptr);
    // The key the space was stored under (for an indirect ICCBased array, the key of its
    // value); it is removed only while it still maps to this space.
    if (m_pDocument && !m_sReuseKey.IsEmpty()) {
        BSE::CBasicMap* pMap = m_pDocument->GetColorSpaceMap();
        // The terminator is part of the map key, as it is when CreateColorSpace stores the entry;
        // without it the lookup would use a different key.
        const size_t n = m_sReuseKey.GetLength() + 1;
        if (pMap && pMap->Lookup(m_sReuseKey.GetData(), n) == static_cast<void*>(this))
            pMap->RemoveKey(m_sReuseKey.GetData(), n);
    }
}

void CColorSpace::SetReuseKey(const char* szKey) { m_sReuseKey.Assign(szKey); }

// A space without an object has nothing to write and reports success.
bool CColorSpace::Flush() {
    if (PDF::CObject* pObject = m_pObject.Get())
        return pObject->Flush(true);
    return true;
}

// --- device spaces ---

namespace {

DOC::CCMS* CMSOf(IColorSpaceOwner* pDocument) { return pDocument ? pDocument->GetCMS(false) : nullptr; }

} // namespace

// DOC::CColorSpace is a virtual base, so this most derived class must initialise it itself. The
// name object is set in the body, since the PDF base is constructed with no object; the RGB and
// CMYK classes follow the same pattern.
CDeviceGrayColorSpace::CDeviceGrayColorSpace(IColorSpaceOwner* pDocument)
    : DOC::CColorSpace(CMSOf(pDocument)), PDF::CColorSpace(pDocument, nullptr),
      DOC::CDeviceGrayColorSpace(CMSOf(pDocument)) {
    SetObject(new CNameObject("DeviceGray"));
}

CDeviceRGBColorSpace::CDeviceRGBColorSpace(IColorSpaceOwner* pDocument)
    : DOC::CColorSpace(CMSOf(pDocument)), PDF::CColorSpace(pDocument, nullptr),
      DOC::CDeviceRGBColorSpace(CMSOf(pDocument)) {
    SetObject(new CNameObject("DeviceRGB"));
}

CDeviceCMYKColorSpace::CDeviceCMYKColorSpace(IColorSpaceOwner* pDocument)
    : DOC::CColorSpace(CMSOf(pDocument)), PDF::CColorSpace(pDocument, nullptr),
      DOC::CDeviceCMYKColorSpace(CMSOf(pDocument)) {
    SetObject(new CNameObject("DeviceCMYK"));
}

// --- colour operands ---

void ClampColorToRange(CColorSpace* pSpace, DOC::CColorValue& color) {
    // The components given with an uncoloured pattern belong to its base space. Without a base the
    // colour is left unchanged.
    if (pSpace != nullptr && pSpace->GetFamily() == DOC::eFamilyPattern)
        pSpace = pSpace->GetBase();
    if (pSpace == nullptr)
        return;
    const int n = DOC::CColorValue::ClampCount(color.m_nCount);
    const int nFamily = pSpace->GetFamily();
    const int nSpaceCount = pSpace->GetComponentCount();
    double aRange[2 * DOC::CColorValue::kMaxComponents];
    // Each component starts with 0 to 1, which stays in force where the space gives no range of
    // its own.
    for (int i = 0; i < n; ++i) {
        aRange[2 * i] = 0;
        aRange[2 * i + 1] = 1;
    }
    if (nFamily == DOC::eFamilyIndexed) {
        // The one component of an Indexed colour is a table index: with a highest index of 15, a
        // value of 20 becomes 15.
        if (auto* pIndexed = dynamic_cast<CIndexedColorSpace*>(pSpace))
            aRange[1] = pIndexed->GetHighestIndex();
    } else if (const double* pRange = nSpaceCount > 0 ? pSpace->GetRange() : nullptr) {
        // Stops at the smaller count, since the colour may carry more components than the space
        // has ranges for.
        for (int i = 0; i < n && i < nSpaceCount; ++i) {
            aRange[2 * i] = pRange[2 * i];
            aRange[2 * i + 1] = pRange[2 * i + 1];
        }
    }
    if (nFamily == DOC::eFamilyICCBased) {
        // The stream's own Range, when it gives a number for each end of each component.
        CObject* pArray = pSpace->GetObject();
        CObjectPtr pStream = pArray != nullptr && pArray->IsArray() ? (*pArray)[1] : CObjectPtr();
        CObjectPtr pOwn = pStream && pStream->IsDictionary() ? pStream["Range"] : CObjectPtr();
        // The stream's Range is taken whole or not at all. This first pass checks each number, so
        // a bad entry cannot leave aRange half replaced.
        bool bNumbers = pOwn && pOwn->IsArray() && pOwn->GetSize() >= 2 * n;
        for (int i = 0; bNumbers && i < 2 * n; ++i) {
            CObjectPtr p = pOwn[i];
            bNumbers = p && (p->IsInteger() || p->IsReal());
        }
        for (int i = 0; bNumbers && i < 2 * n; ++i)
            aRange[i] = pOwn[i]->GetRealValue();
    }
    for (int i = 0; i < n; ++i) {
        const double lo = aRange[2 * i], hi = aRange[2 * i + 1];
        // Written as a negation so that a NaN limit is skipped along with a reversed range.
        if (!(lo <= hi))
            continue; // no range to take the value to
        double& v = color.m_aComponents[i];
        // A NaN value fails the first comparison and becomes the lower limit. With limits -128 and
        // 127, 200 becomes 127.
        v = !(v >= lo) ? lo : (v > hi ? hi : v);
    }
}

// --- the factory ---

CColorSpace* CreateColorSpace(IColorSpaceOwner* pDocument, const CObjectPtr* pObject) {
    return pObject ? CreateColorSpace(pDocument, pObject->Get()) : nullptr;
}

CColorSpace* CreateColorSpace(IColorSpaceOwner* pDocument, CObject* pObject) {
    // The families need the document's CMS and standard spaces: without a document nothing
    // can be built.
    if (BSE::IsNull(pObject) || BSE::IsNull(pDocument))
        return nullptr;
    SDepthGuard depth(t_nCreateDepth);
    if (depth.TooDeep())
        return nullptr;
    char szKey[kColorSpaceKeySize];
    bool bKey = false;
    // The map may be null; spaces are then built as usual but not shared by key.
    BSE::CBasicMap* pMap = pDocument->GetColorSpaceMap();
    // An indirect object keeps its space in its user data, so no key is needed to find it again.
    // Direct objects have no such lasting place and go through the map.
    if (pObject->IsIndirect()) {
        if (auto* pSpace = dynamic_cast<CColorSpace*>(CPtrSemanticObject::FromUserData(pObject)))
            return pSpace;
    } else if (!pObject->IsName() && GetColorSpaceKey(pObject, szKey, sizeof szKey)) {
        bKey = true;
        if (pMap)
            if (void* pValue = pMap->Lookup(szKey, std::strlen(szKey) + 1))
                return static_cast<CColorSpace*>(pValue);
    }

    CColorSpace* pResult = nullptr;
    // Named spaces are kept by the document, so they return here and skip the registration at the
    // end.
    if (pObject->IsName())
        return pDocument->GetColorSpaceByName(pObject->GetName());
    if (pObject->IsArray()) {
        CObjectPtr pFirst = (*pObject)[0];
        const char* szFamily = pFirst ? pFirst->GetName() : nullptr;
        if (!szFamily)
            return nullptr;
        if (IsFamily(szFamily, "CalGray")) {
            pResult = BuildFamily(eCalGraySpace, pDocument, pObject);
        } else if (IsFamily(szFamily, "CalRGB")) {
            pResult = BuildFamily(eCalRGBSpace, pDocument, pObject);
        } else if (IsFamily(szFamily, "CalCMYK")) {
            // No class of its own: the standard DeviceCMYK, which the document keeps already.
            return pDocument->GetStandardColorSpace(DOC::eFamilyDeviceCMYK);
        } else if (IsFamily(szFamily, "Lab")) {
            pResult = BuildFamily(eLabSpace, pDocument, pObject);
        } else if (IsFamily(szFamily, "ICCBased")) {
            // An indirect array and direct arrays naming the same profile stream share a space.
            if (pObject->IsIndirect()) {
                // The key is taken from the array's value, because the indirect array itself would
                // only give R_ and its number, which no direct array could match.
                CObjectPtr pValue = pObject->GetValueObject();
                bKey = GetColorSpaceKey(pValue, szKey, sizeof szKey);
                if (bKey && pMap)
                    pResult = static_cast<CColorSpace*>(pMap->Lookup(szKey, std::strlen(szKey) + 1));
            }
            if (!pResult)
                pResult = BuildFamily(eICCBasedSpace, pDocument, pObject);
        } else if (IsFamily(szFamily, "Indexed") || IsFamily(szFamily, "I")) {
            pResult = BuildFamily(eIndexedSpace, pDocument, pObject);
        } else if (IsFamily(szFamily, "Pattern")) {
            pResult = BuildFamily(ePatternSpace, pDocument, pObject);
        } else if (IsFamily(szFamily, "Separation")) {
            pResult = BuildFamily(eSeparationSpace, pDocument, pObject);
        } else if (IsFamily(szFamily, "DeviceN")) {
            CObjectPtr pAttributes = (*pObject)[4];
            // Element 4 is optional. Only a Subtype of NChannel selects the other family function;
            // a missing dictionary means plain DeviceN.
            bool bNChannel = pAttributes && pAttributes->IsDictionary() && IsName((*pAttributes)["Subtype"], "NChannel");
            pResult = BuildFamily(bNChannel ? eNChannelSpace : eDeviceNSpace, pDocument, pObject);
        } else {
            // A device name in an array, such as [/DeviceRGB], gives the standard space. Extra
            // elements are reported as an error, but the space is still returned.
            CColorSpace* pSpace = pDocument->GetColorSpaceByName(szFamily);
            if (pSpace && pObject->GetSize() > 1)
                ReportInvalid(pDocument);
            return pSpace;
        }
    } else if (pObject->IsStream()) {
        // A bare stream is wrapped as [/ICCBased stream] and built through a nested call, which
        // also does the registration. The error is reported only when a space results.
        CObjectPtr pArray(new CArrayObject());
        pArray->Add(CObjectPtr(new CNameObject("ICCBased")));
        pArray->Add(CObjectPtr(pObject));
        CColorSpace* pSpace = CreateColorSpace(pDocument, pArray.Get());
        if (pSpace)
            ReportInvalid(pDocument);
        return pSpace;
    } else {
        return nullptr;
    }
    // A failed build leaves no record, so a later call with the same object tries again.
    if (!pResult)
        return nullptr;
    pDocument->AddCreatedColorSpace(pResult);
    // Stored as CPtrSemanticObject, the type the destructor compares with; with several base
    // classes another pointer type could hold a different address.
    if (pObject->IsIndirect())
        pObject->SetUserData(static_cast<CPtrSemanticObject*>(pResult));
    if (bKey && pMap) {
        pMap->SetAt(szKey, std::strlen(szKey) + 1, static_cast<void*>(pResult));
        // Without the key in the space, its destructor would leave the map entry behind.
        pResult->SetReuseKey(szKey);
    }
    return pResult;
}

} // namespace PDF
