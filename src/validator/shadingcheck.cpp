// The shading and function checks.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/messagecodes.h"
#include "colour/function.h"
#include "colour/pdfcolorspace.h"
#include "pdf/document/document.h"
#include "validator/contentchecks.h"
#include "validator/sharedchecks.h"

namespace PDF {

using namespace checkkinds;

namespace {

// Each row holds a key, the kinds it accepts (with kRequired where it must be present), a third
// field left at 0 here, and the elements asked of a typed array, written as text; nullptr asks for
// no length. RejectedEntryOf reads that text as a minimum.
const CValidator::KeySpec kShadingKeys[] = {
    {"ShadingType", kInteger | kRequired, 0, nullptr},
    {"ColorSpace", kName | kArray | kRequired, 0, nullptr},
    {"Background", kArrayOfReal, 0, nullptr},
    {"BBox", kArrayOfReal, 0, "4"},
};
// The Function of this type is made with two inputs (see OnShading), where types 2 to 7 ask for
// one.
const CValidator::KeySpec kShading1Keys[] = {
    {"Domain", kArrayOfReal, 0, "4"},
    {"Matrix", kArrayOfReal, 0, "6"},
    {"Function", kDict | kArray | kStream | kRequired, 0, nullptr},
};
const CValidator::KeySpec kShading2Keys[] = {
    {"Coords", kArrayOfReal | kRequired, 0, "4"},
    {"Domain", kArrayOfReal, 0, "2"},
    {"Function", kDict | kArray | kStream | kRequired, 0, nullptr},
    {"Extend", kArrayOfBool, 0, "2"},
};
const CValidator::KeySpec kShading3Keys[] = {
    {"Coords", kArrayOfReal | kRequired, 0, "6"},
    {"Domain", kArrayOfReal, 0, "2"},
    {"Function", kDict | kArray | kStream | kRequired, 0, nullptr},
    {"Extend", kArrayOfBool, 0, "2"},
};
// Shared by types 4, 6 and 7. Function carries no kRequired here, so OnShading looks at it only
// where it is present.
const CValidator::KeySpec kShadingMeshKeys[] = {
    {"BitsPerCoordinate", kInteger | kRequired, 0, nullptr},
    {"BitsPerComponent", kInteger | kRequired, 0, nullptr},
    {"BitsPerFlag", kInteger | kRequired, 0, nullptr},
    {"Decode", kArrayOfReal | kRequired, 0, nullptr},
    {"Function", kDict | kArray | kStream, 0, nullptr},
};
// Type 5 asks for VerticesPerRow where the other mesh types ask for BitsPerFlag.
const CValidator::KeySpec kShadingLatticeKeys[] = {
    {"BitsPerCoordinate", kInteger | kRequired, 0, nullptr},
    {"BitsPerComponent", kInteger | kRequired, 0, nullptr},
    {"VerticesPerRow", kInteger | kRequired, 0, nullptr},
    {"Decode", kArrayOfReal | kRequired, 0, nullptr},
    {"Function", kDict | kArray | kStream, 0, nullptr},
};

// Asked of a function of whatever type, before the table of its own type is applied.
const CValidator::KeySpec kFunctionKeys[] = {
    {"FunctionType", kInteger | kRequired, 0, nullptr},
    {"Domain", kArrayOfReal | kRequired, 0, nullptr},
};
// No row gives a length, since the lengths of Size and Encode follow from Domain;
// ForEachGivenLength works them out.
const CValidator::KeySpec kFunction0Keys[] = {
    {"Range", kArrayOfReal | kRequired, 0, nullptr},
    {"Size", kArrayOfInt | kRequired, 0, nullptr},
    {"BitsPerSample", kInteger | kRequired, 0, nullptr},
    {"Order", kInteger, 0, nullptr},
    {"Encode", kArrayOfReal, 0, nullptr},
    {"Decode", kArrayOfReal, 0, nullptr},
};
const CValidator::KeySpec kFunction2Keys[] = {
    {"C0", kArrayOfReal, 0, nullptr},
    {"C1", kArrayOfReal, 0, nullptr},
    {"N", kReal | kRequired, 0, nullptr},
};
const CValidator::KeySpec kFunction3Keys[] = {
    {"Functions", kArray | kRequired, 0, nullptr},
    {"Bounds", kArrayOfReal | kRequired, 0, nullptr},
    {"Encode", kArrayOfReal | kRequired, 0, nullptr},
};
const CValidator::KeySpec kFunction4Keys[] = {
    {"Range", kArrayOfReal | kRequired, 0, nullptr},
};

// Null and non-array values count as empty, so loops bounded by this size do not run and need no
// check of their own.
int SizeOf(const CObjectPtr& p) { return !p.IsNull() && p->IsArray() ? p->GetSize() : 0; }

} // namespace

namespace {

// Whether the function object can be made with nIn inputs and (nOut >= 0) nOut outputs.
bool Fits(const CObjectPtr& pObject, int nIn, int nOut) { return CFunction::Fits(pObject.Get(), nIn, nOut); }

// Whether the value is of a kind the row accepts (the number bounds aside).
bool IsOfKind(uint32_t nKinds, const CObjectPtr& v) {
    // An integer also satisfies a row that asks for a real, but line by line below a real does not
    // satisfy kInteger.
    if (v->IsInteger())
        return (nKinds & (kInteger | kReal | kNumber)) != 0;
    if (v->IsReal())
        return (nKinds & (kReal | kNumber)) != 0;
    if (v->IsBoolean())
        return (nKinds & kBoolean) != 0;
    if (v->IsString())
        return (nKinds & kString) != 0;
    if (v->IsName())
        return (nKinds & kName) != 0;
    // Tested before the dictionary kind, so that a stream is judged by kStream even if it answers
    // as a dictionary too.
    if (v->IsStream())
        return (nKinds & kStream) != 0;
    if (v->IsDictionary())
        return (nKinds & kDict) != 0;
    if (!v->IsArray())
        return false;
    // Without a typed array flag the elements are not looked at. With one, the elements decide
    // alone and kArray in the same row adds nothing.
    if ((nKinds & (kArrayOfBool | kArrayOfInt | kArrayOfReal)) == 0)
        return (nKinds & kArray) != 0;
    // An empty array passes, as there is no element to refuse; only a length asked by the row can
    // reject it.
    for (int i = 0, n = v->GetSize(); i < n; ++i) {
        CObjectPtr e = v[i];
        // For kArrayOfReal, [0 1.5] passes because integers count as reals; for kArrayOfInt the
        // 1.5 rejects the whole array. A null element is refused whatever the flags.
        const bool bAccepted = !e.IsNull() && (((nKinds & kArrayOfBool) && e->IsBoolean()) ||
                                               ((nKinds & kArrayOfInt) && e->IsInteger()) ||
                                               ((nKinds & kArrayOfReal) && (e->IsInteger() || e->IsReal())));
        if (!bAccepted)
            return false;
    }
    return true;
}

// The first key of the table whose entry the dictionary lacks where the table requires it, or
// has of a kind the table does not accept or as an array of fewer elements than it asks (only
// among the required entries when bRequired), or null. The elements asked of a too short array
// in nLength (else 0).
const char* RejectedEntryOf(const CValidator::KeyTable& table, const CObjectPtr& pDictionary, bool bRequired,
                            int& nLength) {
    nLength = 0;
    for (int r = 0; r < table.m_nRows; ++r) {
        const CValidator::KeySpec& row = table.m_pRows[r];
        if (bRequired && (row.m_nKinds & kRequired) == 0)
            continue;
        CObjectPtr pValue = pDictionary[row.m_szKey];
        // A missing value is a fault only in a required row, while a present one must be of an
        // accepted kind even where the entry is optional. IsOfKind dereferences the value, so the
        // null test has to come first.
        if (pValue.IsNull() ? (row.m_nKinds & kRequired) != 0 : !IsOfKind(row.m_nKinds, pValue))
            return row.m_szKey;
        // Only too few elements are rejected: Coords asked for "4" with 3 elements returns the key
        // and an nLength of 4, while 5 elements pass. The kind has been accepted by now, so a key
        // returned with nLength 0 is missing or of a wrong kind.
        if (!pValue.IsNull() && pValue->IsArray() && (row.m_nKinds & (kArrayOfBool | kArrayOfInt | kArrayOfReal)) != 0 &&
            row.m_szExpected != nullptr && pValue->GetSize() < std::atoi(row.m_szExpected)) {
            nLength = std::atoi(row.m_szExpected);
            return row.m_szKey;
        }
    }
    return nullptr;
}

bool HasEntriesOf(const CValidator::KeyTable& table, const CObjectPtr& pDictionary) {
    int nLength = 0;
    // Passing false for bRequired also judges optional entries, so an optional Encode that is not
    // an array of numbers makes the result false.
    return RejectedEntryOf(table, pDictionary, false, nLength) == nullptr;
}

// The key table of a function type, or an empty one for a type the check rejects.
CValidator::KeyTable FunctionTypeKeys(int64_t nType) {
    switch (nType) {
    case 0: return MakeKeyTable(kFunction0Keys);
    case 2: return MakeKeyTable(kFunction2Keys);
    case 3: return MakeKeyTable(kFunction3Keys);
    case 4: return MakeKeyTable(kFunction4Keys);
    // Zero rows is the mark of an unsupported type. IsAcceptedFunctionAt must test for it, since
    // RejectedEntryOf finds nothing to reject in an empty table.
    default: return CValidator::KeyTable{nullptr, 0};
    }
}

// Calls f(key, array, elements asked) for each array of the function whose length depends on
// the others, where the function gives it: Size and Encode of a sampled function (one and two
// per input), Bounds and Encode of a stitching function (one fewer than its functions, two per
// function).
template <class F> void ForEachGivenLength(const CObjectPtr& pFunction, F f) {
    // Domain holds two numbers per input: with 4 numbers m is 2, so Size is asked for 2 elements
    // and Encode for 4.
    const int m = SizeOf(pFunction["Domain"]) / 2;
    auto given = [&](const char* szKey, int nRequired) {
        CObjectPtr pArray = pFunction[szKey];
        // Missing entries and those of another kind are passed over, as the key tables already
        // judge them.
        if (!pArray.IsNull() && pArray->IsArray())
            f(szKey, pArray, nRequired);
    };
    switch (IntegerOr(pFunction["FunctionType"], -1)) {
    case 0:
        given("Size", m);
        given("Encode", 2 * m);
        break;
    case 3: {
        // Three stitched functions ask for 2 Bounds, the points between neighbours, and 6 Encode
        // numbers.
        const int k = SizeOf(pFunction["Functions"]);
        given("Bounds", k - 1);
        given("Encode", 2 * k);
        break;
    }
    default: break;
    }
}

} // namespace

const char* RejectedShadingEntry(CObject* pObject, bool bOptional, int* pnLength) {
    int nLength = 0;
    // Set before the early return, so the caller's value is defined even when the object is no
    // dictionary.
    if (pnLength != nullptr)
        *pnLength = 0;
    CObjectPtr pShading(pObject);
    if (pShading.IsNull() || !pShading->IsDictionary())
        return nullptr;
    // An unknown ShadingType keeps this empty table. Only the common entries are then judged, and
    // a null result does not mean that the type is in range.
    CValidator::KeyTable typeKeys{nullptr, 0};
    switch (IntegerOr(pShading["ShadingType"], 0)) {
    case 1: typeKeys = MakeKeyTable(kShading1Keys); break;
    case 2: typeKeys = MakeKeyTable(kShading2Keys); break;
    case 3: typeKeys = MakeKeyTable(kShading3Keys); break;
    case 5: typeKeys = MakeKeyTable(kShadingLatticeKeys); break;
    case 4:
    case 6:
    case 7: typeKeys = MakeKeyTable(kShadingMeshKeys); break;
    default: break;
    }
    // The common table goes first and the type's table is tried only if it finds nothing. Each
    // call resets nLength, so the length handed out belongs to the key returned. bOptional is
    // negated because RejectedEntryOf takes the opposite sense.
    const char* szKey = RejectedEntryOf(MakeKeyTable(kShadingKeys), pShading, !bOptional, nLength);
    if (szKey == nullptr)
        szKey = RejectedEntryOf(typeKeys, pShading, !bOptional, nLength);
    if (pnLength != nullptr)
        *pnLength = nLength;
    return szKey;
}

namespace {

// The functions being checked, by object number (those that nest the one checked).
using FunctionPath = std::vector<int>;

// Answers without reporting: it tests the function as a whole with Fits, then its entries and
// lengths, then calls itself for nested functions. The first failure ends the walk with false.
bool IsAcceptedFunctionAt(CObject* pObject, int nIn, int nOut, FunctionPath& path) {
    CObjectPtr pFunction(pObject);
    // A function met again inside itself (one among its own Functions) is accepted as the
    // analysis accepts it, which checks each object once (checked again, it recursed without end).
    const int nNumber = pObject != nullptr && pObject->GetType() == eIndirect ? pObject->GetObjNumber() : 0;
    // Direct objects have number 0 here and are never matched or pushed; only indirect ones can be
    // recognised when met again.
    if (nNumber > 0 && std::find(path.begin(), path.end(), nNumber) != path.end())
        return true;
    if (!Fits(pFunction, nIn, nOut))
        return false;
    // The destructor removes the number on every return below, so path holds just the functions
    // that enclose the current one. Without that, a function used twice side by side would be
    // taken for one nested in itself and skip its checks the second time.
    struct SOnPath {
        FunctionPath& path;
        bool bPushed;
        ~SOnPath() {
            if (bPushed)
                path.pop_back();
        }
    } onPath{path, nNumber > 0};
    if (nNumber > 0)
        path.push_back(nNumber);
    // (A function that could be made nests within the function layer's depth bound.)
    if (pFunction->IsArray()) {
        const int n = pFunction->GetSize();
        // The first element sets the input count that every element must share, and each must give
        // one output. An array of three one-input functions thus serves three components. Where
        // the first cannot be made, 1 is assumed.
        std::unique_ptr<CFunction> pFirst(n > 0 ? CFunction::Create(pFunction[0].Get()) : nullptr);
        const int nElementIn = pFirst ? pFirst->GetInputCount() : 1;
        for (int i = 0; i < n; ++i)
            if (!IsAcceptedFunctionAt(pFunction[i].Get(), nElementIn, 1, path))
                return false;
        return true;
    }
    if (!pFunction->IsDictionary())
        return true;
    const int64_t nType = IntegerOr(pFunction["FunctionType"], -1);
    const CValidator::KeyTable typeKeys = FunctionTypeKeys(nType);
    // The row count is tested first, as HasEntriesOf would accept anything against an empty table.
    if (typeKeys.m_nRows == 0 || !HasEntriesOf(MakeKeyTable(kFunctionKeys), pFunction) ||
        !HasEntriesOf(typeKeys, pFunction))
        return false;
    bool bLengths = true;
    ForEachGivenLength(pFunction, [&](const char* szKey, const CObjectPtr& pArray, int nRequired) {
        // The length must match exactly, unlike the minimum in the key tables. The callback cannot
        // stop the iteration, so bLengths stays false once one array has failed.
        bLengths = bLengths && (pArray->GetSize() == nRequired || std::strcmp(szKey, "Bounds") == 0);
    });
    if (!bLengths)
        return false;
    if (nType == 3) {
        CObjectPtr pFunctions = pFunction["Functions"];
        // A stitched function takes one input; -1 leaves its output count unasked in this call.
        for (int i = 0, k = SizeOf(pFunctions); i < k; ++i)
            if (!IsAcceptedFunctionAt(pFunctions[i].Get(), 1, -1, path))
                return false;
    }
    return true;
}

} // namespace

bool IsAcceptedFunction(CObject* pObject, int nIn, int nOut) {
    // Each call starts with an empty path, so nothing carries over from one question to the next.
    FunctionPath path;
    return IsAcceptedFunctionAt(pObject, nIn, nOut, path);
}

// Reports what it finds and returns true on every path, so the result does not tell whether the
// shading is valid. Unlike RejectedShadingEntry, it goes on after a rejected entry.
bool CValidator::OnShading(const CObjectPtr& pShading) {
    OnCheckpoint();
    if (pShading.IsNull() || !pShading->IsDictionary())
        return true;
    CObjectScope scope(this, pShading.Get());
    CStaticContextDescription desc(&m_pContextDesc, "shading");
    CheckKeys(MakeKeyTable(kShadingKeys), pShading.Get(), 0x2);
    CObjectPtr pCS = pShading["ColorSpace"];
    CColorSpace* pSpace = pCS.IsNull() ? nullptr : CreateColorSpace(m_pDocument, pCS.Get());
    // A missing ColorSpace and one that cannot be made end here alike, since without a space there
    // is no component count to ask of the function.
    if (pSpace == nullptr) {
        Issue(MSG::kColorSpaceIsInvalid, 0x2);
        return true;
    }
    CheckColorSpace(pSpace, true, false);
    // Only ever raised from false to true here, so a later colourless shading does not undo an
    // earlier coloured one.
    if (!m_bColored)
        m_bColored = pSpace->IsColored();
    // The number of outputs the function must give: 3 for an RGB space, whether from one function
    // or from an array of three.
    const int k = pSpace->GetComponentCount();
    CObjectPtr pFunction = pShading["Function"];
    // Entries are checked in detail only for a function that can be made with these counts; any
    // other gets a single issue and is not entered.
    auto fit = [&](int nIn, int nOut) {
        if (Fits(pFunction, nIn, nOut))
            OnFunction(pFunction);
        else
            Issue(MSG::kFunctionIsInvalid, 0x2);
    };
    // A missing ShadingType reads as 0, which falls to the default case and is reported with that
    // value.
    const int64_t nType = IntegerOr(pShading["ShadingType"], 0);
    switch (nType) {
    case 1:
        CheckKeys(MakeKeyTable(kShading1Keys), pShading.Get(), 0x2);
        fit(2, k);
        break;
    case 2:
    case 3:
        CheckKeys(nType == 2 ? MakeKeyTable(kShading2Keys) : MakeKeyTable(kShading3Keys), pShading.Get(), 0x2);
        fit(1, k);
        break;
    case 4:
    case 5:
    case 6:
    case 7:
        CheckKeys(nType == 5 ? MakeKeyTable(kShadingLatticeKeys) : MakeKeyTable(kShadingMeshKeys), pShading.Get(), 0x2);
        // The function is optional for meshes, so its absence must not reach fit, which types 1 to
        // 3 call without this test.
        if (!pFunction.IsNull()) {
            CObjectScope functionScope(this, pFunction.Get());
            fit(1, k);
        }
        break;
    default: {
        BSE::CError* p = NewIssue(MSG::kValueOfTheKeyIsButMustBe_80410607, 0x2, "key", "ShadingType");
        // The values that fill the message are added before ReportError is given the issue.
        p->Add("v1", std::to_string(nType).c_str());
        p->Add("v2", "in the range of 1 to 7");
        BSE::ReportError(this, p);
        break;
    }
    }
    return true;
}

// The reporting counterpart of IsAcceptedFunctionAt: it keeps checking after a fault and returns
// true throughout. Recursion is stopped by a lock on the object instead of a path of numbers.
bool CValidator::OnFunction(const CObjectPtr& pFunction) {
    OnCheckpoint();
    if (pFunction.IsNull())
        return true;
    // Functions nest through stitching functions and arrays; the function layer's own depth
    // bound applies, and a locked function (one that contains itself) is not entered again.
    CScopedLock lock(pFunction.Get());
    if (!lock.IsEntered())
        return true;
    CObjectScope scope(this, pFunction.Get());
    if (pFunction->IsArray()) {
        const int n = pFunction->GetSize();
        // The input count comes from the first element, as in IsAcceptedFunctionAt, so both ask
        // the same of the other elements.
        std::unique_ptr<CFunction> pFirst(n > 0 ? CFunction::Create(pFunction[0].Get()) : nullptr);
        const int nIn = pFirst ? pFirst->GetInputCount() : 1;
        for (int i = 0; i < n; ++i) {
            CObjectPtr pElement = pFunction[i];
            // Each element is judged alone, so one bad element is reported and the rest are still
            // checked.
            if (Fits(pElement, nIn, 1))
                OnFunction(pElement);
            else
                Issue(MSG::kFunctionIsInvalid, 0x2);
        }
        return true;
    }
    if (!pFunction->IsDictionary())
        return true;
    CheckKeys(MakeKeyTable(kFunctionKeys), pFunction.Get(), 0x2);
    const int64_t nType = IntegerOr(pFunction["FunctionType"], -1);
    // (Optional arrays: their length is checked where they are given.)
    auto checkGivenLengths = [&] {
        // Bounds is checked here as well, whereas IsAcceptedFunctionAt lets its length pass.
        ForEachGivenLength(pFunction, [&](const char* szKey, const CObjectPtr& pArray, int nRequired) {
            CheckArrayLength(pArray.Get(), szKey, nRequired);
        });
    };
    switch (nType) {
    case 0:
        CheckKeys(MakeKeyTable(kFunction0Keys), pFunction.Get(), 0x2);
        checkGivenLengths();
        break;
    // None of the arrays of this type has a length derived in ForEachGivenLength, so the key table
    // is all that applies.
    case 2: CheckKeys(MakeKeyTable(kFunction2Keys), pFunction.Get(), 0x2); break;
    case 3: {
        CheckKeys(MakeKeyTable(kFunction3Keys), pFunction.Get(), 0x2);
        checkGivenLengths();
        CObjectPtr pFunctions = pFunction["Functions"];
        // SizeOf gives 0 where Functions is missing or no array, so the loop is skipped after
        // CheckKeys has seen the entry.
        for (int i = 0, k = SizeOf(pFunctions); i < k; ++i) {
            CObjectPtr pElement = pFunctions[i];
            if (Fits(pElement, 1, -1))
                OnFunction(pElement);
            else
                Issue(MSG::kFunctionIsInvalid, 0x2);
        }
        break;
    }
    case 4: CheckKeys(MakeKeyTable(kFunction4Keys), pFunction.Get(), 0x2); break;
    // A missing FunctionType arrives here as -1, and that number is what the message shows.
    default: {
        BSE::CError* p = NewIssue(MSG::kValueOfTheKeyIsButMustBe_80410607, 0x2, "key", "FunctionType");
        p->Add("v1", std::to_string(nType).c_str());
        p->Add("v2", "0, 2, 3 or 4");
        BSE::ReportError(this, p);
        break;
    }
    }
    return true;
}

} // namespace PDF
