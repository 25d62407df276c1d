// The converter's traversal: the role of every visited object (the key path through which it
// was reached), the repairs made by role before the dispatch, and the scalar hooks that keep
// numbers, strings and names within the limits of the target.
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/trace.h"
#include "converter/converter.h"
#include "converter/hooks/keytags.h"
#include "converter/reporting.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/error.h"
#include "pdf/objects/textstring.h"
#include "pdf/objects/utilities.h"
#include "pdf/objects/values.h"

namespace PDF {

namespace {

// Restores the role on every way out of a nested visit.
class CKeyTagScope {
public:
    CKeyTagScope(const void*& tag, const void* pNew) : m_tag(tag), m_saved(tag) { m_tag = pNew; }
    ~CKeyTagScope() { m_tag = m_saved; }
    CKeyTagScope(const CKeyTagScope&) = delete;
    CKeyTagScope& operator=(const CKeyTagScope&) = delete;

private:
    const void*& m_tag;
    const void* m_saved;
};

CObjectPtr ResolvedValue(CObject* pObject) {
    if (pObject == nullptr)
        return CObjectPtr();
    if (pObject->GetType() == eIndirect)
        return pObject->GetValueObject();
    return CObjectPtr(pObject);
}

bool IsNumberObject(CObject* pObject) {
    return pObject != nullptr && (pObject->GetType() == eInteger || pObject->GetType() == eReal);
}

// A text string's characters in the shortest encoding that holds them all, cut to at most the
// limit in bytes at a whole character.
CString ReencodeTextString(const CString& bytes, size_t nLimit) {
    CTextString source(bytes);
    const unsigned short* pUnits = source.GetUnicode();
    if (pUnits == nullptr)
        return bytes;
    CTextString target;
    target.SetUnicode(pUnits);
    const auto nLength = static_cast<size_t>(target.GetLength());
    if (nLength <= nLimit)
        return CString(target);
    const unsigned char* p = target.GetData();
    size_t nCut = nLimit;
    if (nLength >= 2 && p[0] == 0xFE && p[1] == 0xFF) {
        nCut &= ~static_cast<size_t>(1);
        // Not between the two units of a surrogate pair.
        if (nCut >= 4) {
            const unsigned int last = (static_cast<unsigned int>(p[nCut - 2]) << 8) | p[nCut - 1];
            if (last >= 0xD800 && last <= 0xDBFF)
                nCut -= 2;
        }
    }
    return CString(p, static_cast<int>(nCut));
}

} // namespace

CObjectPtr CConverter::Traverse(CObject* pObject) {
    if (pObject == nullptr)
        return CObjectPtr();
    if (m_keyTag == ActionKeys) {
        CObjectPtr pValue = ResolvedValue(pObject);
        if (pValue.IsNull() || !(pValue->IsDictionary() || pValue->IsArray()))
            return CObjectPtr();
    } else if (m_keyTag == NumberTag) {
        CObjectPtr pValue = ResolvedValue(pObject);
        if (pValue.IsNull())
            return pValue;
        if (IsNumberObject(pValue.Get())) {
            const bool bPart1 = m_compliance.GetCode() < kCompliancePDF15;
            const double dLimit = bPart1 ? 32767.0 : 2147483647.0;
            const double v = pValue->GetRealValue();
            if (v > dLimit)
                return CObjectPtr(new CIntegerObject(bPart1 ? 32767 : 2147483647));
            if (v < -dLimit)
                return CObjectPtr(new CIntegerObject(bPart1 ? -32767 : static_cast<int64_t>(-2147483648LL)));
            return pValue;
        }
        // Something other than a number is copied as it is.
    } else if (m_keyTag == IntegerTag) {
        CObjectPtr pValue = ResolvedValue(pObject);
        if (pValue.IsNull())
            return pValue;
        if (IsNumberObject(pValue.Get())) {
            const int64_t n = pValue->GetIntegerValue();
            if (n >= 2147483648LL)
                return CObjectPtr(new CIntegerObject(static_cast<int64_t>(2147483647)));
            if (n < -2147483648LL)
                return CObjectPtr(new CIntegerObject(static_cast<int64_t>(-2147483648LL)));
            return pValue;
        }
    } else if (m_keyTag == SoftMaskKeys) {
        CObjectPtr pValue = ResolvedValue(pObject);
        if (!pValue.IsNull() && pValue->IsDictionary() && IsName(GetEntry(pValue.Get(), "S").Get(), "Luminosity")) {
            CObjectPtr pGroup = GetEntry(GetEntry(pValue.Get(), "G").Get(), "Group");
            if (GetEntry(pGroup.Get(), "CS").IsNull())
                return CObjectPtr();
        }
    }
    return CSigner::Traverse(pObject);
}

CObjectPtr CConverter::TraverseEntry(const char* szKey, CObject* pValue) {
    const void* pOwn = m_keyTag;
    const void* pChild = FindKeyTag(pOwn, szKey);
    CObject* pDictionary = m_currentDictionary;
    if (pChild == EncodingTag && pDictionary != nullptr) {
        CObjectPtr pSubtype = GetEntry(pDictionary, "Subtype");
        for (const char* szSimple : {"Type1", "MMType1", "TrueType", "Type3"})
            if (IsName(pSubtype.Get(), szSimple))
                pChild = SimpleFontEncodingTag;
        for (const char* szCID : {"CIDFontType0", "CIDFontType2"})
            if (IsName(pSubtype.Get(), szCID))
                pChild = CIDFontEncodingTag;
    } else if (pChild == GroupAttributesTag && pValue != nullptr) {
        CObjectPtr pGroup = ResolvedValue(pValue);
        if (IsName(GetEntry(pGroup.Get(), "S").Get(), "Transparency"))
            pChild = TransparencyGroupKeys;
    }
    if ((pOwn == NameTreeKeys || pOwn == NameTreeNodeKeys) && std::string(szKey) == "Names")
        pChild = nullptr;
    if ((pOwn == NumberTreeKeys || pOwn == NumberTreeNodeKeys) && std::string(szKey) == "Nums")
        pChild = nullptr;
    if (pOwn == CatalogKeys && std::string(szKey) == "OutputIntents") {
        // The output intents of the output are chosen before the copy.
        return GetEntry(GetOutput()->GetCatalog().Get(), "OutputIntents");
    }
    CKeyTagScope scope(m_keyTag, pChild);
    return CSigner::TraverseEntry(szKey, pValue);
}

CObjectPtr CConverter::TraverseDictionary(CObject* pObject) {
    const void* pRole = m_keyTag;
    if (pRole == FieldKeys && IsName(GetEntry(pObject, "Subtype").Get(), "Widget"))
        pRole = AnnotationKeys;
    else if (pRole == XObjectTag || pRole == StructContentObjectTag)
        pRole = ClassifyObject(pObject);
    else if (pRole == PatternTag) {
        CObjectPtr pType = GetEntry(pObject, "PatternType");
        const int64_t nType = pType.IsNull() ? 0 : pType->GetIntegerValue();
        pRole = nType == 1 ? TilingPatternKeys : nType == 2 ? ShadingPatternKeys : nullptr;
    } else if (pRole == MeasureTag)
        pRole = IsName(GetEntry(pObject, "Subtype").Get(), "GEO") ? GeoMeasureKeys : RectilinearMeasureKeys;
    CKeyTagScope scope(m_keyTag, pRole);
    CObject* pSavedDictionary = m_currentDictionary;
    m_currentDictionary = pObject;
    struct SRestore {
        CObject*& ref;
        CObject* saved;
        ~SRestore() { ref = saved; }
    } restore{m_currentDictionary, pSavedDictionary};
    return CSigner::TraverseDictionary(pObject);
}

// A page boundary normalised and kept within the sizes a viewer accepts; null for an empty box.
CObjectPtr CConverter::ConvertPageBox(CObject* pObject) {
    if (pObject->GetSize() < 4)
        return CObjectPtr();
    double v[4];
    for (int i = 0; i < 4; ++i) {
        CObjectPtr pValue = ResolvedValue((*pObject)[i].Get());
        if (!IsNumberObject(pValue.Get()))
            return CObjectPtr();
        v[i] = pValue->GetRealValue();
    }
    if (v[0] > v[2])
        std::swap(v[0], v[2]);
    if (v[1] > v[3])
        std::swap(v[1], v[3]);
    if (v[2] - v[0] == 0 || v[3] - v[1] == 0)
        return CObjectPtr();
    bool bOversized = false;
    for (int i = 0; i < 2; ++i) {
        const double d = v[i + 2] - v[i];
        if (d > 14399.9) {
            v[i + 2] = v[i] + 14399.9;
            bOversized = bOversized || d > 14400.0;
        } else if (d < 3.0) {
            v[i + 2] = v[i] + 3.0;
        }
    }
    if (bOversized) {
        const BSE::CError text(0x06430303);
        AddConversionEvent(1, 1, ErrorMessage(&text));
    }
    CObjectPtr pBox(new CArrayObject());
    for (double d : v)
        pBox->Add(CObjectPtr(new CRealObject(d)));
    return pBox;
}

CObjectPtr CConverter::TraverseArray(CObject* pObject) {
    const void* pRole = m_keyTag;
    if (pRole == PageBoxTag)
        return ConvertPageBox(pObject);
    const void* pElementRole = pRole;
    if (pRole == NumberArrayTag || pRole == PageBoxTag)
        pElementRole = NumberTag;
    else if (pRole == PathTag)
        pElementRole = NumberArrayTag;
    else if (pRole == ColorSpaceTag || pRole == DestTag)
        pElementRole = nullptr;
    CKeyTagScope scope(m_keyTag, pElementRole);
    return CSigner::TraverseArray(pObject);
}

bool CConverter::ConvertCatalog() {
    CKeyTagScope scope(m_keyTag, CatalogKeys);
    return CSigner::CopyCatalog();
}

bool CConverter::CopyPage(int nPage) {
    const int nSaved = m_currentPage;
    m_currentPage = nPage;
    bool bResult;
    {
        CKeyTagScope scope(m_keyTag, PageKeys);
        bResult = CSigner::CopyPage(nPage);
    }
    m_currentPage = nSaved;
    return bResult;
}

CObjectPtr CConverter::CopyXObject(CObject* pXObject) {
    CKeyTagScope scope(m_keyTag, XObjectTag);
    return CSigner::CopyXObject(pXObject);
}

CObjectPtr CConverter::CopyResource(CObject* pObject) {
    CKeyTagScope scope(m_keyTag, nullptr);
    return CSigner::CopyResource(pObject);
}

CObjectPtr CConverter::CopyColorSpace(CObject* pObject) {
    CKeyTagScope scope(m_keyTag, ColorSpaceTag);
    return Traverse(pObject);
}

// Scalar hooks ----------------------------------------------------------------------------

CObjectPtr CConverter::ConvertReal(CObject* pObject) {
    const double v = pObject->GetRealValue();
    if (m_compliance.GetCode() <= kCompliancePDFA1a) {
        if (v > 32767.0)
            return CObjectPtr(new CIntegerObject(v > 2147483647.0 ? static_cast<int64_t>(2147483647)
                                                                   : static_cast<int64_t>(std::trunc(v))));
        if (v < -32767.0)
            return CObjectPtr(new CIntegerObject(v < -2147483648.0 ? static_cast<int64_t>(-2147483648LL)
                                                                   : static_cast<int64_t>(std::trunc(v))));
        return CObjectPtr(pObject);
    }
    if (v > 3.403e38)
        return CObjectPtr(new CRealObject(3.4e38));
    if (v < -3.403e38)
        return CObjectPtr(new CRealObject(-3.4e38));
    return CObjectPtr(pObject);
}

CObjectPtr CConverter::ConvertString(CObject* pObject) {
    const size_t nLimit = m_compliance.GetPart() == 1 ? 65535 : 32767;
    const CString& bytes = pObject->GetStringValue();
    const auto nLength = static_cast<size_t>(bytes.GetLength());
    if (nLength > nLimit) {
        if (m_keyTag == FieldValueTag)
            return CObjectPtr(new CStringObject(bytes.GetData(), static_cast<int>(nLimit)));
        if (m_keyTag == OutlineItemTag || m_keyTag == StructTextTag)
            return CObjectPtr(new CStringObject(ReencodeTextString(bytes, nLimit)));
        BSE_TRACE("E", "CNV", "Unable to fix string length overflow %d.", static_cast<int>(nLength));
        return CObjectPtr(pObject);
    }
    const unsigned char* p = bytes.GetData();
    if (nLength >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) {
        CString text = ReencodeTextString(bytes, nLimit);
        if (text.GetLength() > 0 || nLength == 3)
            return CObjectPtr(new CStringObject(text));
    }
    return CObjectPtr(pObject);
}

CObjectPtr CConverter::ConvertName(CObject* pObject) {
    const char* szName = pObject->GetName();
    if (szName == nullptr)
        return CObjectPtr(pObject);
    const std::string name(szName);
    if (m_keyTag == ColorSpaceTag) {
        int nFamily = -1;
        if (name == "DeviceGray" || name == "G")
            nFamily = 0;
        else if (name == "DeviceRGB" || name == "RGB")
            nFamily = 1;
        else if (name == "DeviceCMYK" || name == "CMYK")
            nFamily = 2;
        else if (name != "Pattern")
            BSE::ReportError(m_pErrorContext, new CError(0x83410617));
        if (nFamily >= 0) {
            static const char* const kDefaults[3] = {"DefaultGray", "DefaultRGB", "DefaultCMYK"};
            CObjectPtr pDefault;
            if (m_currentInputResources != nullptr)
                pDefault = GetEntry(GetEntry(m_currentInputResources, "ColorSpace").Get(), kDefaults[nFamily]);
            CObjectPtr pResolvedDefault = ResolvedValue(pDefault.Get());
            if (!pResolvedDefault.IsNull() && !pResolvedDefault->IsName()) {
                if (m_currentOutputResources != nullptr) {
                    CObjectPtr pSpaces = GetEntry(m_currentOutputResources, "ColorSpace");
                    if (pSpaces.IsNull() || !pSpaces->IsDictionary()) {
                        pSpaces = new CDictionaryObject();
                        m_currentOutputResources->AddEntry("ColorSpace", pSpaces);
                    }
                    if (GetEntry(pSpaces.Get(), kDefaults[nFamily]).IsNull()) {
                        CObjectPtr pCopy = Traverse(pDefault.Get());
                        if (!pCopy.IsNull())
                            pSpaces->AddEntry(kDefaults[nFamily], pCopy);
                    }
                }
            } else if (m_outputIntentColorSpace == nullptr || (nFamily != 0 && nFamily != m_outputIntentKind)) {
                const auto nIndex = static_cast<size_t>(nFamily);
                if (m_substitutes[nIndex].IsNull())
                    GetSubstituteColorSpace(nFamily);
                if (!m_substitutes[nIndex].IsNull())
                    return m_substitutes[nIndex];
            }
        }
    }
    if (m_compliance.GetPart() >= 2) {
        std::string repaired;
        if (RepairNameText(name, repaired))
            return CObjectPtr(new CNameObject(repaired.c_str()));
    }
    return CObjectPtr(pObject);
}

} // namespace PDF
