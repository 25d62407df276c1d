// Optional content (layers), portable collections and measurement dictionaries of PDF/A-2 and
// PDF/A-3, and the marker of the optional content groups that content or annotations use.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/messagecodes.h"
#include "pdf/objects/textstring.h"
#include "validator/contentchecks.h"
#include "validator/sharedchecks.h"
#include "validator/structurecheck.h"
#include "validator/validator.h"

namespace PDF {

using namespace checkkinds;

namespace {

// Checks optional content, collections, viewports and measures against tables of keys. The same
// tables serve two paths, so a changed row affects both. The CValidator methods report each
// finding they meet, under the number of the object concerned, and go on. The Rejected functions
// stop at the first finding and return it unreported, or null. Apart from these checks,
// MarkOCUsage sets a flag on the groups that content uses, and OrderContains searches nested order
// arrays for a group.
const CValidator::KeySpec kOCPropertiesKeys[] = {
    {"OCGs", kArray | kRequired, 0, nullptr},
    {"D", kDict | kRequired, 0, nullptr},
    {"Configs", kArray, 0, nullptr},
};
// A row holds the key, the accepted kinds, the lowest version that knows the key, and the name the
// value must have. Joined kinds are alternatives: Intent may be a name or an array.
const CValidator::KeySpec kOCGKeys[] = {
    {"Type", kName | kRequired, 0, "OCG"},
    {"Name", kString, 0, nullptr},
    {"Intent", kName | kArray, 0, nullptr},
    {"Usage", kDict, 0, nullptr},
};
// AS is accepted here as an array, but CheckOCConfig reports its mere presence from part 2 on.
// Locked is ignored for versions below 0x1600.
const CValidator::KeySpec kOCConfigKeys[] = {
    {"Name", kString, 0, nullptr},     {"Creator", kString, 0, nullptr}, {"BaseState", kName, 0, nullptr},
    {"ON", kArray, 0, nullptr},        {"OFF", kArray, 0, nullptr},      {"Intent", kName | kArray, 0, nullptr},
    {"AS", kArray, 0, nullptr},        {"Order", kArray, 0, nullptr},    {"ListMode", kName, 0, nullptr},
    {"RBGroups", kArray, 0, nullptr},  {"Locked", kArray, 0x1600, nullptr},
};
const CValidator::KeySpec kCollectionKeys[] = {
    {"Type", kName, 0, "Collection"}, {"Schema", kDict, 0, nullptr}, {"D", kString, 0, nullptr},
    {"View", kName, 0, nullptr},      {"Sort", kDict, 0, nullptr},
};
// Only Type is fixed. Any other key in a schema names a field, whose dictionary is checked against
// the field table below.
const CValidator::KeySpec kCollectionSchemaKeys[] = {{"Type", kName, 0, "CollectionSchema"}};
const CValidator::KeySpec kCollectionFieldKeys[] = {
    {"Type", kName, 0, "CollectionField"}, {"Subtype", kName | kRequired, 0, nullptr},
    {"N", kString | kRequired, 0, nullptr}, {"O", kInteger, 0, nullptr},
    {"V", kBoolean, 0, nullptr},           {"E", kBoolean, 0, nullptr},
};
// S and A may each be a single value or an array; the elements of such an array are not checked.
const CValidator::KeySpec kCollectionSortKeys[] = {
    {"Type", kName, 0, "CollectionSort"}, {"S", kName | kArray, 0, nullptr}, {"A", kBoolean | kArray, 0, nullptr}};
const CValidator::KeySpec kViewportKeys[] = {
    {"Type", kName, 0, "Viewport"}, {"BBox", kArrayOfReal | kRequired, 0, nullptr}, {"Name", kString, 0, nullptr},
    {"Measure", kDict, 0, nullptr}, {"PtData", kDict, 0x2000, nullptr},
};
// Used only when Subtype is GEO, as IsGeoMeasure decides.
const CValidator::KeySpec kGeoMeasureKeys[] = {
    {"Type", kName, 0, "Measure"},   {"Subtype", kName, 0, "GEO"},       {"Bounds", kArrayOfReal, 0, nullptr},
    {"GCS", kDict | kRequired, 0, nullptr}, {"DCS", kDict, 0, nullptr}, {"PDU", kArray, 0, nullptr},
    {"GPTS", kArrayOfReal | kRequired, 0, nullptr}, {"LPTS", kArrayOfReal, 0, nullptr},
    {"PCSM", kArrayOfReal, 0, nullptr},
};
// Used for any measure that is not GEO. A missing Subtype passes, while some other name is
// reported by the Subtype row as not being RL.
const CValidator::KeySpec kRLMeasureKeys[] = {
    {"Type", kName, 0, "Measure"}, {"Subtype", kName, 0, "RL"}, {"R", kString | kRequired, 0, nullptr},
    {"X", kArray | kRequired, 0, nullptr}, {"Y", kArray, 0, nullptr}, {"D", kArray | kRequired, 0, nullptr},
    {"A", kArray | kRequired, 0, nullptr}, {"T", kArray, 0, nullptr}, {"S", kArray, 0, nullptr},
    {"O", kArrayOfReal, 0, nullptr},       {"CYX", kReal, 0, nullptr},
};
// F and O have no expected name, so any name passes.
const CValidator::KeySpec kNumberFormatKeys[] = {
    {"Type", kName, 0, "NumberFormat"}, {"U", kString | kRequired, 0, nullptr}, {"C", kReal | kRequired, 0, nullptr},
    {"F", kName, 0, nullptr},           {"D", kInteger, 0, nullptr},            {"FD", kBoolean, 0, nullptr},
    {"RT", kString, 0, nullptr},        {"RD", kString, 0, nullptr},            {"PS", kString, 0, nullptr},
    {"SS", kString, 0, nullptr},        {"O", kName, 0, nullptr},
};
const CValidator::KeySpec kPointDataKeys[] = {
    {"Type", kName, 0, "PtData"}, {"Subtype", kName | kRequired, 0, "Cloud"},
    {"Names", kArray | kRequired, 0, nullptr}, {"XPTS", kArray | kRequired, 0, nullptr},
};

// A configuration's or group's "Name" as text (empty when missing).
CTextString NameText(const CObjectPtr& p) {
    // A missing dictionary, a missing entry and a value that is not a string all give empty text,
    // so callers treat them alike as unnamed.
    CObjectPtr pName = p.IsNull() || !p->IsDictionary() ? CObjectPtr() : p["Name"];
    if (pName.IsNull() || !pName->IsString())
        return CTextString();
    return CTextString(pName->GetStringValue());
}

bool SameName(CTextString& a, CTextString& b) {
    // Two unnamed configurations do not count as equal; the missing name is a finding of its own.
    return a.GetUnicodeLength() > 0 && a.IsEqual(b);
}

void AddText(BSE::CError* p, const char* szName, CTextString& text) {
    static const unsigned short kEmpty[] = {0};
    // The text may have no Unicode buffer, in which case the finding gets an empty string instead
    // of a null pointer.
    const unsigned short* sz = text.GetUnicode();
    p->Add(szName, sz != nullptr ? sz : kEmpty);
}

void CheckPresentArrayLength(CValidator* v, const CObjectPtr& pDict, const char* szKey, int nRequired) {
    CObjectPtr p = pDict[szKey];
    // A missing array is no finding here; whether the key is required is left to the key table.
    if (!p.IsNull())
        v->CheckArrayLength(p.Get(), szKey, nRequired);
}

// The arrays of a measure that have a fixed length when present.
struct SArrayLength {
    const char* m_szKey;
    int m_nLength;
};
// These lengths are exact. Keys whose length may vary, such as GPTS, are left out.
const SArrayLength kGeoMeasureLengths[] = {{"PDU", 3}, {"PCSM", 12}};
const SArrayLength kRLMeasureLengths[] = {{"O", 2}};
const SArrayLength kViewportLengths[] = {{"BBox", 4}};
// The entries of a rectilinear measure that hold arrays of number formats.
const char* const kNumberFormatArrays[] = {"X", "Y", "D", "A", "T", "S"};

bool IsGeoMeasure(const CObjectPtr& pMeasure) { return IsName(pMeasure["Subtype"].Get(), "GEO"); }

// The value of the entry as the copy of the dictionary has it: null for a reference to no
// object (which the copy leaves out) as for a missing entry.
CObjectPtr PresentValue(const CObjectPtr& pDict, const char* szKey) {
    CObjectPtr p = pDict[szKey];
    if (!p.IsNull() && p->IsIndirect() && p->GetValueObject().IsNull())
        return CObjectPtr();
    return p;
}

} // namespace

// Returns null when the value is accepted. The meaning of a returned word depends on *pElement: at
// -1 it is the kind found but not allowed, otherwise the kind wanted at that index. The value must
// not be null.
const char* RejectedKind(uint32_t k, const CObjectPtr& v, int* pElement) {
    *pElement = -1;
    // (The element kinds as CheckKeys reads them: numbers of any kind where numbers or reals
    // are asked.)
    constexpr uint32_t kArrayOfNumber = 0x800, kArrayOfString = 0x1000, kArrayOfName = 0x2000;
    constexpr uint32_t kElements = kArrayOfBool | kArrayOfInt | kArrayOfReal | kArrayOfNumber | kArrayOfString |
                                   kArrayOfName;
    if (!(k & (kStream | kDict)) && v->IsIndirect() && v->IsStream())
        return "stream";
    if (v->IsBoolean())
        return (k & kBoolean) ? nullptr : "boolean";
    // Any number kind in the row accepts both integers and reals, so 2.5 passes where kInteger is
    // asked.
    if (v->IsInteger() || v->IsReal())
        return (k & (kReal | kNumber | kInteger)) ? nullptr : v->IsInteger() ? "integer" : "real";
    if (v->IsString())
        return (k & kString) ? nullptr : "string";
    if (v->IsName())
        return (k & kName) ? nullptr : "name";
    // Tested before the dictionary, so a row that allows only dictionaries rejects a stream under
    // its own word.
    if (v->IsStream())
        return (k & kStream) ? nullptr : "stream";
    if (v->IsDictionary())
        return (k & kDict) ? nullptr : "dictionary";
    if (!v->IsArray())
        return nullptr;
    // A row that names element kinds accepts an array even without kArray.
    if (!(k & (kArray | kElements)))
        return "array";
    // With plain kArray the elements may be of any kind.
    if (!(k & kElements))
        return nullptr;
    for (int i = 0, n = v->GetSize(); i < n; ++i) {
        CObjectPtr e = v[i];
        // A null element is never accepted. Under kArrayOfReal the array [0 0 /A 10] fails at
        // index 2, and the result is "number".
        const bool bAccepted =
            !e.IsNull() && (((k & kArrayOfBool) && e->IsBoolean()) || ((k & kArrayOfInt) && e->IsInteger()) ||
                            ((k & (kArrayOfReal | kArrayOfNumber)) && (e->IsInteger() || e->IsReal())) ||
                            ((k & kArrayOfString) && e->IsString()) || ((k & kArrayOfName) && e->IsName()));
        if (!bAccepted) {
            *pElement = i;
            return (k & kArrayOfBool)                       ? "boolean"
                   : (k & kArrayOfInt)                      ? "integer"
                   : (k & (kArrayOfReal | kArrayOfNumber)) ? "number"
                   : (k & kArrayOfString)                   ? "string"
                                                            : "name";
        }
    }
    return nullptr;
}

// Builds the finding for one value, or returns null when the row accepts it. The caller owns the
// result. The PtData row, with minimum 0x2000, is passed over when nCode is 0x1700.
BSE::CError* RejectedRowValue(const CValidator::KeySpec& row, const CObjectPtr& v, TPDFCompliance nCode) {
    // (A key of a later version is ignored.)
    if (v.IsNull() || row.m_nMinVersion > nCode)
        return nullptr;
    int nElement = -1;
    if (const char* szKind = RejectedKind(row.m_nKinds, v, &nElement); szKind != nullptr) {
        // No element index means that the value itself is of a kind that is not allowed, so the
        // finding names the kind found.
        if (nElement < 0) {
            auto* p = new BSE::CError(MSG::kValueOfTheKeyMustNot, "key", row.m_szKey);
            p->Add("type", szKind);
            return p;
        }
        // The finding names the element as key and index, such as BBox[2], and here the type is
        // the one wanted. A text longer than the buffer is cut, not overrun.
        char szKey[128];
        std::snprintf(szKey, sizeof szKey, "%s[%d]", row.m_szKey, nElement);
        auto* p = new BSE::CError(MSG::kValueOfTheKeyMustBeOfType_80410603, "key", szKey);
        p->Add("type", szKind);
        return p;
    }
    constexpr uint32_t kElements = 0x3F00;
    // Where a row has element kinds, the expected text is a number, the least count of elements.
    // With "4" an array of 3 gives n1 = 3 and n2 = 4, while 5 elements pass.
    if (row.m_szExpected != nullptr && (row.m_nKinds & kElements) != 0 && v->IsArray() &&
        v->GetSize() < std::atoi(row.m_szExpected)) {
        auto* p = new BSE::CError(MSG::kArrayHasButMustHaveElements, "name", row.m_szKey);
        p->Add("n1", v->GetSize());
        p->Add("n2", std::atoi(row.m_szExpected));
        return p;
    }
    if (row.m_szExpected != nullptr && (row.m_nKinds & kName) != 0 && !IsName(v.Get(), row.m_szExpected)) {
        auto* p = new BSE::CError(MSG::kValueOfTheKeyIsButMustBe_80410607, "key", row.m_szKey);
        // A row may allow other kinds besides a name. A value that is no name cannot match, and is
        // shown as empty text.
        p->Add("v1", v->IsName() ? v->GetName() : "");
        p->Add("v2", row.m_szExpected);
        return p;
    }
    return nullptr;
}

namespace {

// The issue CheckKeys raises for the first entry of the table that the dictionary lacks where
// the table requires it, has of a kind the row does not accept, or has as a name other than the
// row's (a key of a later version than the code is not looked at); null when none.
BSE::CError* RejectedRowOf(const CValidator::KeyTable& table, const CObjectPtr& pDict, TPDFCompliance nCode) {
    // Rows are tried in table order, so that order decides which of several faults is returned.
    for (int r = 0; r < table.m_nRows; ++r) {
        const CValidator::KeySpec& row = table.m_pRows[r];
        CObjectPtr v = PresentValue(pDict, row.m_szKey);
        if (v.IsNull()) {
            // The version is not compared here. This fits the tables above, whose required rows
            // all have minimum version 0; a required key of a later version would need the test
            // added.
            if ((row.m_nKinds & kRequired) != 0)
                return new BSE::CError(MSG::kKeyIsRequiredButMissing_80410604, "key", row.m_szKey);
            continue;
        }
        if (BSE::CError* p = RejectedRowValue(row, v, nCode); p != nullptr)
            return p;
    }
    return nullptr;
}

// The issue CheckArrayLength raises for the first present array of another length; null when
// none.
template <size_t N> BSE::CError* RejectedLengthOf(const SArrayLength (&lengths)[N], const CObjectPtr& pDict) {
    for (const SArrayLength& length : lengths) {
        CObjectPtr p = pDict[length.m_szKey];
        // A value that is no array counts as length 0. Callers try the key table first, which
        // already returns a finding for a wrong kind.
        const int n = p.IsNull() || !p->IsArray() ? 0 : p->GetSize();
        if (!p.IsNull() && n != length.m_nLength) {
            auto* pError = new BSE::CError(MSG::kArrayHasButMustHaveElements, "name", length.m_szKey);
            pError->Add("n1", n);
            pError->Add("n2", length.m_nLength);
            return pError;
        }
    }
    return nullptr;
}

} // namespace

// Tries the viewport's keys, then its array lengths, then its point data, and returns the first
// finding, owned by the caller, or null. The measure is not looked into; RejectedMeasureEntry does
// that.
BSE::CError* RejectedViewportEntry(CObject* pObject, TPDFCompliance nCode) {
    CObjectPtr pViewport(pObject);
    if (pViewport.IsNull() || !pViewport->IsDictionary())
        return nullptr;
    BSE::CError* p = RejectedRowOf(MakeKeyTable(kViewportKeys), pViewport, nCode);
    if (p == nullptr)
        p = RejectedLengthOf(kViewportLengths, pViewport);
    CObjectPtr pPtData = pViewport["PtData"];
    if (p == nullptr && !pPtData.IsNull() && pPtData->IsDictionary())
        p = RejectedRowOf(MakeKeyTable(kPointDataKeys), pPtData, nCode);
    return p;
}

// The counterpart of the measure part of CheckViewports. It returns the first finding or null,
// also null for anything but a dictionary.
BSE::CError* RejectedMeasureEntry(CObject* pObject) {
    CObjectPtr pMeasure(pObject);
    if (pMeasure.IsNull() || !pMeasure->IsDictionary())
        return nullptr;
    // (The keys of a measure and of a number format are of every version.)
    const TPDFCompliance nCode = 0;
    if (IsGeoMeasure(pMeasure)) {
        BSE::CError* p = RejectedRowOf(MakeKeyTable(kGeoMeasureKeys), pMeasure, nCode);
        // A geospatial measure ends here, as the arrays of number formats belong only to the other
        // kind.
        return p != nullptr ? p : RejectedLengthOf(kGeoMeasureLengths, pMeasure);
    }
    BSE::CError* p = RejectedRowOf(MakeKeyTable(kRLMeasureKeys), pMeasure, nCode);
    if (p == nullptr)
        p = RejectedLengthOf(kRLMeasureLengths, pMeasure);
    for (const char* szKey : kNumberFormatArrays) {
        CObjectPtr pFormats = pMeasure[szKey];
        // Once a finding exists the remaining arrays are passed over, so it is neither overwritten
        // nor lost.
        if (p != nullptr || pFormats.IsNull() || !pFormats->IsArray())
            continue;
        for (int i = 0, n = pFormats->GetSize(); i < n && p == nullptr; ++i) {
            CObjectPtr pFormat = pFormats[i];
            // Elements that are not dictionaries are passed over, as in CheckNumberFormats.
            if (!pFormat.IsNull() && pFormat->IsDictionary())
                p = RejectedRowOf(MakeKeyTable(kNumberFormatKeys), pFormat, nCode);
        }
    }
    return p;
}

// Goes from the collection to its schema, the schema's fields and then the sort dictionary. Each
// step runs only while nothing has been found.
BSE::CError* RejectedCollectionEntry(CObject* pObject, TPDFCompliance nCode) {
    CObjectPtr pCollection(pObject);
    if (pCollection.IsNull() || !pCollection->IsDictionary())
        return nullptr;
    BSE::CError* p = RejectedRowOf(MakeKeyTable(kCollectionKeys), pCollection, nCode);
    CObjectPtr pSchema = pCollection["Schema"];
    if (p == nullptr && !pSchema.IsNull() && pSchema->IsDictionary()) {
        p = RejectedRowOf(MakeKeyTable(kCollectionSchemaKeys), pSchema, nCode);
        for (int pos = pSchema->GetBegin(); p == nullptr && pos != pSchema->GetEnd(); pos = pSchema->GetNext(pos)) {
            // Type describes the schema itself and is no field; the schema table has already
            // checked it.
            if (std::strcmp(pSchema->GetKey(pos), "Type") == 0)
                continue;
            CObjectPtr pField = pSchema->GetValue(pos);
            if (!pField.IsNull() && pField->IsDictionary())
                p = RejectedRowOf(MakeKeyTable(kCollectionFieldKeys), pField, nCode);
        }
    }
    CObjectPtr pSort = pCollection["Sort"];
    if (p == nullptr && !pSort.IsNull() && pSort->IsDictionary())
        p = RejectedRowOf(MakeKeyTable(kCollectionSortKeys), pSort, nCode);
    return p;
}

// Tells whether the group occurs at any level of the order array, compared by object number. For
// the order [5 [6 [7]]] the search for object 7 passes 5, enters the first nested array, passes 6,
// enters the second and returns true.
bool OrderContains(CObject* pObject, CObject* pOrder) {
    if (pObject == nullptr || pOrder == nullptr || !pOrder->IsArray())
        return false;
    // A group without an object number cannot be recognised, so the search for it ends with false.
    const int nObjNo = ObjectNumber(pObject);
    // Nested arrays by an explicit stack; an array met again on the path (or at all) is skipped,
    // so an array holding itself ends.
    struct SLevel {
        CObjectPtr m_pArray;
        // Index of the next element to visit, so the walk resumes there after a nested array is
        // done.
        int m_i;
    };
    std::vector<SLevel> stack;
    std::vector<int> seen;
    CObjectPtr pRoot(pOrder);
    stack.push_back({pRoot, 0});
    long long nSteps = 0;
    while (!stack.empty()) {
        // Bounds the total work. Running out of steps counts as not found.
        if (++nSteps > kMaxOrderSteps)
            return false;
        SLevel& top = stack.back();
        if (top.m_i >= top.m_pArray->GetSize()) {
            stack.pop_back();
            continue;
        }
        // The index moves on before a nested array is pushed. The push may relocate the stack and
        // leave the reference to its top invalid, so that reference must not be used after it.
        CObjectPtr p = top.m_pArray[top.m_i++];
        if (p.IsNull())
            continue;
        if (p->IsArray()) {
            const int n = ObjectNumber(p.Get());
            // Only arrays with an object number are remembered. A cycle needs a reference, so it
            // passes through such an array, and direct ones need no check.
            if (n != 0) {
                bool bSeen = false;
                for (int s : seen)
                    if (s == n) {
                        bSeen = true;
                        break;
                    }
                if (bSeen)
                    continue;
                seen.push_back(n);
            }
            // An array nested deeper than the limit is passed over, and the groups in it are not
            // seen.
            if (stack.size() < static_cast<size_t>(kMaxOrderDepth))
                stack.push_back({p, 0});
            continue;
        }
        if (nObjNo != 0 && ObjectNumber(p.Get()) == nObjNo)
            return true;
    }
    return false;
}

// Sets bit 0x80000 on the groups that the given dictionary stands for: a plain group marks itself.
void CValidator::MarkOCUsage(const CObjectPtr& pOC) {
    if (pOC.IsNull() || !pOC->IsDictionary())
        return;
    // A membership dictionary passes the mark on to the groups it lists and is not marked itself.
    // OCGs may be a single group or an array of them.
    if (IsName(pOC["Type"].Get(), "OCMD")) {
        CObjectPtr pGroups = pOC["OCGs"];
        if (pGroups.IsNull())
            return;
        if (pGroups->IsArray()) {
            for (int i = 0, n = pGroups->GetSize(); i < n; ++i) {
                CObjectPtr p = pGroups[i];
                if (!p.IsNull())
                    SetObjectFlags(ObjectNumber(p.Get()), 0x80000);
            }
        } else
            SetObjectFlags(ObjectNumber(pGroups.Get()), 0x80000);
        return;
    }
    SetObjectFlags(ObjectNumber(pOC.Get()), 0x80000);
}

// The result is true throughout; what is wrong is told only through the reported findings.
bool CValidator::CheckOCProperties(const CObjectPtr& pProperties) {
    if (pProperties.IsNull() || !pProperties->IsDictionary())
        return true;
    CStaticContextDescription desc(&m_pContextDesc, "optional content properties");
    CObjectScope scope(this, pProperties.Get());
    CheckKeys(MakeKeyTable(kOCPropertiesKeys), pProperties.Get(), 0x2);
    CObjectPtr pOCGs = pProperties["OCGs"];
    if (!pOCGs.IsNull() && pOCGs->IsArray())
        for (int i = 0, n = pOCGs->GetSize(); i < n; ++i) {
            CObjectPtr pGroup = pOCGs[i];
            if (pGroup.IsNull() || !pGroup->IsDictionary())
                continue;
            // Findings on a group carry the group's own number. A group written directly in the
            // array keeps the number of the enclosing object.
            CObjectScope groupScope(this, pGroup.Get());
            CheckKeys(MakeKeyTable(kOCGKeys), pGroup.Get(), 0x2);
        }
    CObjectPtr pD = pProperties["D"];
    CObjectPtr pConfigs = pProperties["Configs"];
    // The key check has already reported a wrong kind. Dropping the value makes the count below 0,
    // so the loops do not run.
    if (!pConfigs.IsNull() && !pConfigs->IsArray())
        pConfigs = CObjectPtr();
    if (!pD.IsNull() && pD->IsDictionary())
        CheckOCConfig(pD, pOCGs);
    const int nConfigs = pConfigs.IsNull() ? 0 : pConfigs->GetSize();
    for (int i = 0; i < nConfigs; ++i) {
        CObjectPtr pConfig = pConfigs[i];
        if (!pConfig.IsNull() && pConfig->IsDictionary())
            CheckOCConfig(pConfig, pOCGs);
    }
    const int nPart = m_Compliance.GetPart();
    if (!pD.IsNull() && pD->IsDictionary()) {
        // Compares the default configuration's name with each entry of Configs. With D named A and
        // Configs named A and B there is one finding here, and none from the pairs further down.
        CTextString dName = NameText(pD);
        if (dName.GetUnicodeLength() > 0) {
            for (int i = 0; i < nConfigs; ++i) {
                CTextString name = NameText(pConfigs[i]);
                // An entry that is no dictionary also gives empty text and is reported as lacking
                // its name. From part 2 on the name is required, before that only recommended.
                if (name.GetUnicodeLength() == 0) {
                    Issue(nPart >= 2 ? MSG::kKeyIsRequiredButMissing_00418604 : MSG::kKeyIsRecommended, 0x2, "key", "Name");
                } else if (name.IsEqual(dName)) {
                    BSE::CError* p = NewIssue(MSG::kTwoOptionalContentConfigurationsMustNot, 0x2);
                    AddText(p, "name", dName);
                    BSE::ReportError(this, p);
                }
            }
        } else if (m_Compliance.IsPDFA())
            Issue(nPart == 1 ? MSG::kKeyIsRecommended : MSG::kKeyIsRequiredButMissing_00418604, 0x2, "key", "Name");
    }
    // Equal names among the other configurations, pair by pair (bounded: a hostile list of
    // configurations does not make this quadratic beyond reason).
    const int nPairs = nConfigs < kMaxConfigsCompared ? nConfigs : kMaxConfigsCompared;
    // The names are read once here, so the nested loops compare stored texts and do not look them
    // up again for each pair.
    std::vector<CTextString> names;
    names.reserve(static_cast<size_t>(nPairs));
    for (int i = 0; i < nPairs; ++i)
        names.push_back(NameText(pConfigs[i]));
    // The second index starts after the first, so each pair is compared once: 4 configurations
    // give 6 comparisons. The default configuration is not among them, as it was compared above.
    for (int k = 0; k < nPairs; ++k)
        for (int j = k + 1; j < nPairs; ++j)
            if (SameName(names[static_cast<size_t>(k)], names[static_cast<size_t>(j)])) {
                BSE::CError* p = NewIssue(MSG::kTwoOptionalContentConfigurationsMustNot, 0x2);
                AddText(p, "name", names[static_cast<size_t>(k)]);
                BSE::ReportError(this, p);
            }
    return true;
}

// Used for the default configuration and for each entry of Configs. Below part 2 only the key
// table applies.
bool CValidator::CheckOCConfig(const CObjectPtr& pConfig, const CObjectPtr& pOCGs) {
    CObjectScope scope(this, pConfig.Get());
    CheckKeys(MakeKeyTable(kOCConfigKeys), pConfig.Get(), 0x2);
    if (m_Compliance.GetPart() < 2)
        return true;
    CObjectPtr pOrder = pConfig["Order"];
    // Without an order array nothing is demanded. If there is one, each group in OCGs must occur
    // somewhere in it, and each that does not gives its own finding.
    if (!pOrder.IsNull() && !pOCGs.IsNull() && pOCGs->IsArray()) {
        CTextString conf = NameText(pConfig);
        for (int i = 0, n = pOCGs->GetSize(); i < n; ++i) {
            CObjectPtr pGroup = pOCGs[i];
            // Walks the whole order array again for each group; the limits in OrderContains bound
            // each walk.
            if (pGroup.IsNull() || OrderContains(pGroup.Get(), pOrder.Get()))
                continue;
            CTextString ocg = NameText(pGroup);
            BSE::CError* p = NewIssue(MSG::kOrderArrayInTheOCConfiguration, 0x2);
            AddText(p, "conf", conf);
            AddText(p, "ocg", ocg);
            BSE::ReportError(this, p);
        }
    }
    // The key table accepts AS, so its presence needs this separate test. Even an empty array is
    // reported.
    if (!pConfig["AS"].IsNull())
        Issue(MSG::kDictionaryMustNotContainTheKey, 0x2, "key", "AS");
    return true;
}

// Reports through CheckKeys at each level and goes on after a finding, where
// RejectedCollectionEntry would stop at the first.
bool CValidator::CheckCollection(const CObjectPtr& pCollection) {
    if (pCollection.IsNull() || !pCollection->IsDictionary())
        return true;
    CStaticContextDescription desc(&m_pContextDesc, "collection");
    CObjectScope scope(this, pCollection.Get());
    CheckKeys(MakeKeyTable(kCollectionKeys), pCollection.Get(), 0x2);
    CObjectPtr pSchema = pCollection["Schema"];
    if (!pSchema.IsNull() && pSchema->IsDictionary()) {
        // Lasts for the fields too, so a field written directly in the schema is reported under
        // the schema's number.
        CObjectScope schemaScope(this, pSchema.Get());
        CheckKeys(MakeKeyTable(kCollectionSchemaKeys), pSchema.Get(), 0x2);
        for (int pos = pSchema->GetBegin(); pos != pSchema->GetEnd(); pos = pSchema->GetNext(pos)) {
            if (std::strcmp(pSchema->GetKey(pos), "Type") == 0)
                continue;
            CObjectPtr pField = pSchema->GetValue(pos);
            if (pField.IsNull() || !pField->IsDictionary())
                continue;
            CObjectScope fieldScope(this, pField.Get());
            CheckKeys(MakeKeyTable(kCollectionFieldKeys), pField.Get(), 0x2);
        }
    }
    CObjectPtr pSort = pCollection["Sort"];
    if (!pSort.IsNull() && pSort->IsDictionary()) {
        CObjectScope sortScope(this, pSort.Get());
        CheckKeys(MakeKeyTable(kCollectionSortKeys), pSort.Get(), 0x2);
    }
    return true;
}

// Checks each viewport with its measure and point data. Elements that are not dictionaries are
// skipped.
bool CValidator::CheckViewports(const CObjectPtr& pViewports) {
    if (pViewports.IsNull() || !pViewports->IsArray())
        return true;
    for (int i = 0, n = pViewports->GetSize(); i < n; ++i) {
        CObjectPtr pViewport = pViewports[i];
        if (pViewport.IsNull() || !pViewport->IsDictionary())
            continue;
        CStaticContextDescription desc(&m_pContextDesc, "viewport");
        CObjectScope scope(this, pViewport.Get());
        CheckKeys(MakeKeyTable(kViewportKeys), pViewport.Get(), 0x2);
        // Lengths are checked in addition to the keys, because the key table accepts an array of
        // numbers of any length.
        for (const SArrayLength& length : kViewportLengths)
            CheckPresentArrayLength(this, pViewport, length.m_szKey, length.m_nLength);
        CObjectPtr pMeasure = pViewport["Measure"];
        if (!pMeasure.IsNull() && pMeasure->IsDictionary()) {
            CObjectScope measureScope(this, pMeasure.Get());
            // The two kinds of measure have different tables, so the subtype is read before any
            // key is checked.
            if (IsGeoMeasure(pMeasure)) {
                // Declared inside the branch so that the narrower description ends with it and
                // does not cover the point data checked below.
                CStaticContextDescription geo(&m_pContextDesc, "geospatial measure");
                CheckKeys(MakeKeyTable(kGeoMeasureKeys), pMeasure.Get(), 0x2);
                for (const SArrayLength& length : kGeoMeasureLengths)
                    CheckPresentArrayLength(this, pMeasure, length.m_szKey, length.m_nLength);
            } else {
                CStaticContextDescription rl(&m_pContextDesc, "rectilinear measure");
                CheckKeys(MakeKeyTable(kRLMeasureKeys), pMeasure.Get(), 0x2);
                for (const SArrayLength& length : kRLMeasureLengths)
                    CheckPresentArrayLength(this, pMeasure, length.m_szKey, length.m_nLength);
                for (const char* szKey : kNumberFormatArrays) {
                    CObjectPtr pFormats = pMeasure[szKey];
                    // A value that is no array has already been reported by the key table, and the
                    // called method returns at once for it.
                    if (!pFormats.IsNull())
                        CheckNumberFormats(pFormats);
                }
            }
        }
        CObjectPtr pPtData = pViewport["PtData"];
        if (!pPtData.IsNull() && pPtData->IsDictionary()) {
            CStaticContextDescription pt(&m_pContextDesc, "point data");
            CObjectScope ptScope(this, pPtData.Get());
            CheckKeys(MakeKeyTable(kPointDataKeys), pPtData.Get(), 0x2);
        }
    }
    return true;
}

// Checks each dictionary in one of the arrays of a rectilinear measure. Other elements are passed
// over without a finding.
bool CValidator::CheckNumberFormats(const CObjectPtr& pFormats) {
    if (pFormats.IsNull() || !pFormats->IsArray())
        return true;
    for (int i = 0, n = pFormats->GetSize(); i < n; ++i) {
        CObjectPtr pFormat = pFormats[i];
        if (pFormat.IsNull() || !pFormat->IsDictionary())
            continue;
        CStaticContextDescription desc(&m_pContextDesc, "number format");
        // Set for each format, so that a finding names the format's own object and not the measure
        // around it.
        CObjectScope scope(this, pFormat.Get());
        CheckKeys(MakeKeyTable(kNumberFormatKeys), pFormat.Get(), 0x2);
    }
    return true;
}

} // namespace PDF
