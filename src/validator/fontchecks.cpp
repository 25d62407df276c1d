// The font dictionary checks: each font a content stream selects (or a resource dictionary
// lists) is checked once per run: its key table by font type, the Subtype, the encoding of a
// simple font, the descendant CIDFont of a Type 0 font with its CIDSystemInfo and width
// arrays, and the TrueType encoding rules of PDF/A. Problems the font repair needs go into the
// font object's problem word.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/messagecodes.h"
#include "pdf/document/document.h"
#include "pdf/objects/utilities.h"
#include "text/encodings/glyphlist.h"
#include "text/fonts/font.h"
#include "validator/contentchecks.h"
#include "validator/contentvalidator.h"
#include "validator/sharedchecks.h"

namespace PDF {

using namespace checkkinds;
using namespace fontproblems;

namespace {

// Used for Type1 and MMType1 fonts alike, so the Subtype row fixes no name. The rows that differ
// from kStandardKeys are FirstChar, LastChar, Widths and FontDescriptor, which are required here.
const CValidator::KeySpec kType1Keys[] = {
    {"Type", kName | kRequired, 0, "Font"},
    {"Subtype", kName, 0, nullptr},
    {"Name", kName, 0, nullptr},
    {"BaseFont", kName | kRequired, 0, nullptr},
    {"FirstChar", kInteger | kRequired, 0, nullptr},
    {"LastChar", kInteger | kRequired, 0, nullptr},
    {"Widths", kArrayOfReal | kRequired, 0, nullptr},
    {"FontDescriptor", kDict | kRequired, 0, nullptr},
    {"Encoding", kName | kDict, 0, nullptr},
    {"ToUnicode", kStream, 0, nullptr},
};

// For standard fonts that IsExemptStandardFont lets through: only Type and BaseFont are required.
// Keep the rows otherwise equal to kType1Keys, because FontRowOf looks up that table for standard
// fonts too.
const CValidator::KeySpec kStandardKeys[] = {
    {"Type", kName | kRequired, 0, "Font"},
    {"Subtype", kName, 0, nullptr},
    {"Name", kName, 0, nullptr},
    {"BaseFont", kName | kRequired, 0, nullptr},
    {"FirstChar", kInteger, 0, nullptr},
    {"LastChar", kInteger, 0, nullptr},
    {"Widths", kArrayOfReal, 0, nullptr},
    {"FontDescriptor", kDict, 0, nullptr},
    {"Encoding", kName | kDict, 0, nullptr},
    {"ToUnicode", kStream, 0, nullptr},
};

const CValidator::KeySpec kTrueTypeKeys[] = {
    {"Type", kName | kRequired, 0, "Font"},
    {"Subtype", kName, 0, "TrueType"},
    {"Name", kName, 0, nullptr},
    {"BaseFont", kName | kRequired, 0, nullptr},
    {"FirstChar", kInteger | kRequired, 0, nullptr},
    {"LastChar", kInteger | kRequired, 0, nullptr},
    {"Widths", kArrayOfReal | kRequired, 0, nullptr},
    {"FontDescriptor", kDict | kRequired, 0, nullptr},
    {"Encoding", kName | kDict, 0, nullptr},
    {"ToUnicode", kStream, 0, nullptr},
};

// The relaxed twin of kTrueTypeKeys, with the same optional metrics and descriptor as
// kStandardKeys. A key added to one of the two TrueType tables belongs in the other as well.
const CValidator::KeySpec kStandardTrueTypeKeys[] = {
    {"Type", kName | kRequired, 0, "Font"},
    {"Subtype", kName, 0, "TrueType"},
    {"Name", kName, 0, nullptr},
    {"BaseFont", kName | kRequired, 0, nullptr},
    {"FirstChar", kInteger, 0, nullptr},
    {"LastChar", kInteger, 0, nullptr},
    {"Widths", kArrayOfReal, 0, nullptr},
    {"FontDescriptor", kDict, 0, nullptr},
    {"Encoding", kName | kDict, 0, nullptr},
    {"ToUnicode", kStream, 0, nullptr},
};

// Has no BaseFont row, and Encoding is required, unlike in the tables for the other simple fonts.
// There is no FontDescriptor row either; OnType3Font looks at that entry itself.
const CValidator::KeySpec kType3Keys[] = {
    {"Type", kName | kRequired, 0, "Font"},
    {"Subtype", kName, 0, "Type3"},
    {"Name", kName, 0, nullptr},
    {"FontBBox", kArrayOfReal | kRequired, 0, "4"},
    {"FontMatrix", kArrayOfReal | kRequired, 0, "6"},
    {"CharProcs", kDict | kRequired, 0, nullptr},
    {"Encoding", kName | kDict | kRequired, 0, nullptr},
    {"FirstChar", kInteger | kRequired, 0, nullptr},
    {"LastChar", kInteger | kRequired, 0, nullptr},
    {"Widths", kArrayOfReal | kRequired, 0, nullptr},
    {"Resources", kDict, 0x1200, nullptr},
    {"ToUnicode", kStream, 0x1200, nullptr},
};

// Encoding may also be a stream here, which the tables of the simple fonts do not allow. The table
// covers DescendantFonts only as an array; OnType0Font looks into its first element.
const CValidator::KeySpec kType0Keys[] = {
    {"Type", kName | kRequired, 0, "Font"},
    {"Subtype", kName | kRequired, 0, "Type0"},
    {"Encoding", kName | kDict | kStream | kRequired, 0, nullptr},
    {"DescendantFonts", kArray | kRequired, 0x1200, nullptr},
    {"ToUnicode", kStream, 0x1200, nullptr},
};

const CValidator::KeySpec kCIDFontType0Keys[] = {
    {"Type", kName | kRequired, 0, "Font"},
    {"Subtype", kName, 0, "CIDFontType0"},
    {"Name", kName, 0, nullptr},
    {"BaseFont", kName | kRequired, 0, nullptr},
    {"FontDescriptor", kDict | kRequired, 0, nullptr},
    {"DW", kInteger, 0, nullptr},
    {"W", kArray, 0, nullptr},
    {"DW2", kArrayOfReal, 0, "2"},
    {"W2", kArray, 0, nullptr},
};

// Adds CIDToGIDMap to the rows of kCIDFontType0Keys. A stream is a permitted value of that key
// here, while CheckCIDFontType0 reports one.
const CValidator::KeySpec kCIDFontType2Keys[] = {
    {"Type", kName | kRequired, 0, "Font"},
    {"Subtype", kName, 0, "CIDFontType2"},
    {"Name", kName, 0, nullptr},
    {"BaseFont", kName | kRequired, 0, nullptr},
    {"FontDescriptor", kDict | kRequired, 0, nullptr},
    {"DW", kInteger, 0, nullptr},
    {"W", kArray, 0, nullptr},
    {"DW2", kArrayOfReal, 0, "2"},
    {"W2", kArray, 0, nullptr},
    {"CIDToGIDMap", kName | kStream, 0, nullptr},
};

const CValidator::KeySpec kCIDSystemInfoKeys[] = {
    {"Registry", kString | kRequired, 0, nullptr},
    {"Ordering", kString | kRequired, 0, nullptr},
    {"Supplement", kInteger | kRequired, 0, nullptr},
};

// Covers the outer shape of an encoding dictionary only. CheckFontEncoding tests the name in
// BaseEncoding and each element of Differences.
const CValidator::KeySpec kEncodingKeys[] = {
    {"Type", kName, 0, "Encoding"},
    {"BaseEncoding", kName, 0, nullptr},
    {"Differences", kArray, 0, nullptr},
};

// A name's bytes widened to UTF-16 (at most 256 units, terminated).
void WidenName(const char* szName, unsigned short (&out)[257]) {
    // Stopping at 256 leaves out[256] for the terminator, so a longer name is cut and never
    // overruns. The cast to unsigned char keeps byte 0xE9 as 0x00E9 instead of sign-extending it
    // to 0xFFE9. A null name gives an empty string.
    int n = 0;
    if (szName != nullptr)
        for (; n < 256 && szName[n] != 0; ++n)
            out[n] = static_cast<unsigned char>(szName[n]);
    out[n] = 0;
}

// Whether the BaseFont entry is a standard font name (subset tag kept).
bool HasStandardName(const CObjectPtr& pFont) {
    const char* szName = NameOf(pFont["BaseFont"]);
    if (szName == nullptr)
        return false;
    unsigned short name[257];
    WidenName(szName, name);
    return IsStandardFontName(name);
}

} // namespace

// Exact, case-sensitive match. StandardEncoding is not among the names, so CheckFontEncoding
// reports it like an unknown one.
bool IsSimpleEncodingName(const char* szName) {
    return szName != nullptr &&
           (std::strcmp(szName, "WinAnsiEncoding") == 0 || std::strcmp(szName, "MacRomanEncoding") == 0 ||
            std::strcmp(szName, "MacExpertEncoding") == 0);
}

bool IsStandardFontName(const unsigned short* szName) { return szName != nullptr && FindStandardFontAlias(szName) >= 0; }

// The exemption ends with compliance codes above 0x1FFF: at 0x1200 a standard font may omit its
// widths and descriptor, at 0x2000 it is held to the full key table.
bool IsExemptStandardFont(const CObjectPtr& pFont, TPDFCompliance nCode) {
    return nCode <= 0x1FFF && HasStandardName(pFont);
}

// Gives null for anything but a dictionary and when no document is set, so callers test the result
// before they touch the problem word.
CFont* CValidator::FontOf(const CObjectPtr& pFont) {
    if (pFont.IsNull() || !pFont->IsDictionary() || m_pDocument == nullptr)
        return nullptr;
    return m_pDocument->GetFont(pFont.Get());
}

namespace {

// The loaded objects a font reaches, at most this many, through at most this many levels of
// nesting.
constexpr size_t kMaxFontObjects = 256;
// An indirect object and the value behind it take one level each, so a chain of references uses up
// the depth twice as fast as nested direct dictionaries.
constexpr int kMaxFontObjectDepth = 16;

// Adds the loaded, unlocked and unchanged indirect objects that the value reaches to found
// (each once); loads nothing.
void CollectLoadedObjects(CObject* p, int nDepth, std::vector<CObjectPtr>& found) {
    if (p == nullptr || nDepth > kMaxFontObjectDepth || found.size() >= kMaxFontObjects)
        return;
    switch (p->GetType()) {
    case eIndirect: {
        // The walk also stops here, not just the collecting: whatever is reachable only through a
        // skipped object stays loaded.
        if (IsUnloadedIndirect(p) || p->IsLocked() || p->IsDirty())
            return;
        // The object is recorded before its value is visited, so a cycle of references ends at
        // this search. A linear search is enough because the list is capped at kMaxFontObjects.
        for (const CObjectPtr& q : found)
            if (q.Get() == p)
                return;
        found.push_back(CObjectPtr(p));
        CObjectPtr pValue = p->GetValueObject(); // loaded: nothing is read
        CollectLoadedObjects(pValue.Get(), nDepth + 1, found);
        return;
    }
    case eDictionary:
        for (int pos = p->GetBegin(); pos != p->GetEnd(); pos = p->GetNext(pos))
            CollectLoadedObjects(p->GetValue(pos).Get(), nDepth + 1, found);
        return;
    case eArray:
        for (int i = 0, n = p->GetSize(); i < n; ++i)
            CollectLoadedObjects((*p)[i].Get(), nDepth + 1, found);
        return;
    default:
        return;
    }
}

} // namespace

// Keeps m_RecentFonts ordered from longest unused to newest, with each font in it once. With A, B,
// C in the list, using A gives B, C, A. ReleaseIdleFontObjects relies on this order.
void CValidator::NoteFontInUse(CFont* pFont) {
    if (pFont == nullptr)
        return;
    // Most fonts are met again soon after: the newest end is looked at first.
    for (size_t i = m_RecentFonts.size(); i-- > 0;) {
        if (m_RecentFonts[i] == pFont) {
            m_RecentFonts.erase(m_RecentFonts.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
    m_RecentFonts.push_back(pFont);
}

// Releases the fonts at the front of m_RecentFonts until kFontObjectsKept remain. If 10 were kept
// and 12 listed, nIdle would be 2 and the two longest unused would go. A released font enters the
// list again when NoteFontInUse next sees it.
void CValidator::ReleaseIdleFontObjects() {
    if (m_RecentFonts.size() <= kFontObjectsKept)
        return;
    const size_t nIdle = m_RecentFonts.size() - kFontObjectsKept;
    for (size_t i = 0; i < nIdle; ++i)
        ReleaseFontObjects(m_RecentFonts[i]);
    m_RecentFonts.erase(m_RecentFonts.begin(), m_RecentFonts.begin() + static_cast<std::ptrdiff_t>(nIdle));
}

// The ToUnicode data is released and the objects are unpinned even when ReleaseLoadedObjects
// returns early and unloads nothing.
void CValidator::ReleaseFontObjects(CFont* pFont) {
    if (pFont == nullptr)
        return;
    ReleaseLoadedObjects(pFont->GetDictionary());
    pFont->ReleaseToUnicode();
    UnpinFontObjects(pFont);
}

void CValidator::ReleaseLoadedObjects(CObject* pObject) {
    // Without the file's events a second read could not be told from the first.
    if (pObject == nullptr || GetCallerCount() == 0)
        return;
    std::vector<CObjectPtr> loaded;
    // Collecting comes first and unloading second, because the walk needs the values that Unload
    // gives up. The pointers in the list hold the objects meanwhile.
    CollectLoadedObjects(pObject, 0, loaded);
    for (const CObjectPtr& p : loaded) {
        const int n = p->GetObjNumber();
        // The object number is the index into m_ReleasedObjects, so an object without a positive
        // number cannot be marked and stays loaded.
        if (n <= 0)
            continue;
        p->Unload();
        // Grows the table just far enough: for object 12 and a size of 10 it becomes 13, which
        // makes index 12 valid. The new entries start as not released.
        if (static_cast<size_t>(n) >= m_ReleasedObjects.size())
            m_ReleasedObjects.resize(static_cast<size_t>(n) + 1, false);
        // Records that a later read of this number is a repeat, which is the distinction the guard
        // at the top of the method is about.
        m_ReleasedObjects[static_cast<size_t>(n)] = true;
    }
}

// Fonts listed in a resource dictionary are checked even if no content selects them. The result of
// CheckFont is dropped, so one failing font does not keep the rest from being checked, and the
// method returns true in every case.
bool CValidator::OnResources(const CObjectPtr& pResources) {
    if (pResources.IsNull() || !pResources->IsDictionary())
        return true;
    CObjectPtr pFonts = pResources["Font"];
    if (pFonts.IsNull() || !pFonts->IsDictionary())
        return true;
    for (int pos = pFonts->GetBegin(); pos != pFonts->GetEnd(); pos = pFonts->GetNext(pos)) {
        CObjectPtr pFont = pFonts->GetValue(pos);
        // Set before CheckFont, so a font that was already checked through page content still gets
        // the flag.
        if (CFont* p = FontOf(pFont))
            p->m_bFormFieldFont = 1;
        if (!pFont.IsNull() && pFont->IsDictionary())
            CheckFont(pFont);
    }
    return true;
}

// Finds the font's kind, checks its encoding, runs the method for that kind and ends with
// CheckCustomFont. False comes back only when the method for the kind fails, and CheckCustomFont
// is then skipped. The once-per-run rule rests on kChecked in the font object, so a dictionary
// without such an object is checked at every call.
bool CValidator::CheckFont(const CObjectPtr& pFont) {
    if (pFont.IsNull() || !pFont->IsDictionary())
        return true;
    CObjectScope scope(this, pFont.Get());
    CFont* pObject = FontOf(pFont);
    if (pObject != nullptr) {
        auto* pContext = dynamic_cast<CContentValidatorContext*>(m_pPageContext);
        // This and NoteFontInUse must stay ahead of the kChecked return: a font checked earlier
        // can turn up in variable text later, and each use has to refresh its place in the recent
        // list.
        if (pContext != nullptr && pContext->m_bVariableText)
            pObject->m_bFormFieldFont = 1;
        NoteFontInUse(pObject);
        if (pObject->m_nProblems & kChecked)
            return true;
        // Set before the checks run, so meeting the same font again while they are under way
        // returns at once.
        pObject->m_nProblems |= kChecked;
        SetObjectFlags(ObjectNumber(pFont.Get()), 0x1000000);
    }
    // Described only for the checks that follow: a font checked before reports nothing again.
    CFontContextDescription desc(&m_pContextDesc, pFont.Get());
    // The kinds are 0 for Type0, 1 for Type1 and MMType1, 2 for TrueType and 3 for Type3. With -1
    // the encoding and kind checks are left out, but CheckCustomFont still runs.
    int nKind = -1;
    // A font whose Subtype is missing, of another kind or of another name is checked as the kind the
    // font was read as (its program's), which the copy writes as its Subtype.
    auto readKind = [pObject]() {
        // With a null pObject each dynamic_cast yields null, so the result is -1.
        if (dynamic_cast<CType3Font*>(pObject) != nullptr)
            return 3;
        if (dynamic_cast<CTrueTypeFont*>(pObject) != nullptr)
            return 2;
        if (dynamic_cast<CType1Font*>(pObject) != nullptr || dynamic_cast<CType1CFont*>(pObject) != nullptr)
            return 1;
        if (dynamic_cast<CType0Font*>(pObject) != nullptr)
            return 0;
        return -1;
    };
    CObjectPtr pSubtype = pFont["Subtype"];
    if (pSubtype.IsNull()) {
        BSE::ReportError(this, NewIssue(MSG::kKeyIsRequiredButMissing_80410604, 0x2, "key", "Subtype"));
        nKind = readKind();
    } else if (!pSubtype->IsName()) {
        BSE::CError* p = NewIssue(MSG::kValueOfTheKeyMustBeOfType_80410603, 0x2, "key", "Subtype");
        p->Add("type", "name");
        BSE::ReportError(this, p);
        nKind = readKind();
    } else {
        const char* szSubtype = pSubtype->GetName();
        if (std::strcmp(szSubtype, "Type1") == 0 || std::strcmp(szSubtype, "MMType1") == 0)
            nKind = 1;
        else if (std::strcmp(szSubtype, "TrueType") == 0)
            nKind = 2;
        else if (std::strcmp(szSubtype, "Type3") == 0)
            nKind = 3;
        else if (std::strcmp(szSubtype, "Type0") == 0)
            nKind = 0;
        // Catches names outside the five font kinds, such as CIDFontType2 on a font that is
        // selected directly. The names in IsFontResourceSubtype must match the comparisons above:
        // one added only there would leave nKind at -1 with nothing reported.
        if (!IsFontResourceSubtype(szSubtype)) {
            if (pObject != nullptr)
                pObject->m_nProblems |= kWrongKind;
            BSE::CError* p = NewIssue(MSG::kValueOfTheKeyIsButMustBe_80410607, 0x2, "key", "Subtype");
            p->Add("v1", szSubtype);
            p->Add("v2", "Type1 or MMType1 or TrueType or Type3 or Type0");
            BSE::ReportError(this, p);
            // Without a font object there is no kind to fall back on, so the checks end here,
            // CheckCustomFont included.
            if (pObject == nullptr)
                return true;
            nKind = readKind();
        }
    }
    if (nKind >= 0) {
        // Without a font object the checks still run; they have no problem word to set.
        CObjectPtr pEncoding = pFont["Encoding"];
        // A missing Encoding is no matter for this step; the key tables and the PDF/A rules in
        // OnTrueTypeFont deal with it. The results of the two encoding checks are not used, so the
        // check for the kind follows in any case.
        if (!pEncoding.IsNull()) {
            if (nKind == 0)
                CheckCompositeEncoding(pEncoding, pFont, pObject);
            else
                CheckFontEncoding(pEncoding, pObject);
        }
        bool bGoOn = true;
        switch (nKind) {
        case 2: bGoOn = OnTrueTypeFont(pFont); break;
        case 3: bGoOn = OnType3Font(pFont); break;
        case 1: bGoOn = OnType1Font(pFont); break;
        default: bGoOn = OnType0Font(pFont); break;
        }
        if (!bGoOn)
            return false;
    }
    CheckCustomFont(pFont, pObject);
    return true;
}

// The caller must pass an encoding that is not null. Findings go out as reports and problem bits,
// while the return value is true on every path. The composite test matters when the Subtype names
// a simple font but the font was read as a composite one.
bool CValidator::CheckFontEncoding(const CObjectPtr& pEncoding, CFont* pFont) {
    if (pFont != nullptr && pFont->IsComposite())
        return true; // CheckCompositeEncoding
    // Serves both a plain Encoding name and the BaseEncoding of a dictionary; either is reported
    // under the key Encoding.
    auto checkName = [&](const char* szName) {
        if (IsSimpleEncodingName(szName))
            return;
        if (pFont != nullptr)
            pFont->m_nProblems |= kEncodingNotAllowed;
        BSE::CError* p = NewIssue(MSG::kValueOfTheKeyIsButMustBe_80410607, 0x2, "key", "Encoding");
        p->Add("v1", szName);
        p->Add("v2", "WinAnsiEncoding or MacRomanEncoding or MacExpertEncoding");
        BSE::ReportError(this, p);
    };
    if (pEncoding->IsName()) {
        checkName(pEncoding->GetName());
    } else if (pEncoding->IsDictionary() && !pEncoding->IsStream()) {
        // A stream does not get here, although it may count as a dictionary: the condition sends
        // it to the last branch, where it is reported as the wrong type.
        CheckKeys(MakeKeyTable(kEncodingKeys), pEncoding.Get(), 0x2);
        if (const char* szBase = NameOf(pEncoding["BaseEncoding"]))
            checkName(szBase);
        CObjectPtr pDifferences = pEncoding["Differences"];
        if (!pDifferences.IsNull() && pDifferences->IsArray()) {
            const int n = pDifferences->GetSize();
            for (int i = 0; i < n; ++i) {
                CObjectPtr e = pDifferences[i];
                if (!e.IsNull() && (e->IsInteger() || e->IsName()))
                    continue;
                // The number in the key is the position in the array, from 0: in [65 /A (x)] the
                // string is reported as Differences[2]. OnTrueTypeFont uses the same form of key
                // with a character code in the brackets.
                char szKey[48];
                std::snprintf(szKey, sizeof szKey, "Differences[%d]", i);
                BSE::CError* p = NewIssue(MSG::kValueOfTheKeyMustBeOfType_80410603, 0x2, "key", szKey);
                p->Add("type", "integer or name");
                BSE::ReportError(this, p);
            }
        }
    } else {
        BSE::CError* p = NewIssue(MSG::kValueOfTheKeyMustBeOfType_80410603, 0x2, "key", "Encoding");
        p->Add("type", "name or dictionary");
        BSE::ReportError(this, p);
    }
    return true;
}

bool CValidator::OnType1Font(const CObjectPtr& pFont) {
    const bool bStandard = IsExemptStandardFont(pFont, m_Compliance.GetCode());
    CheckKeys(bStandard ? MakeKeyTable(kStandardKeys) : MakeKeyTable(kType1Keys), pFont.Get(), 0x2);
    CObjectPtr pDescriptor = pFont["FontDescriptor"];
    // A null descriptor passes here because whether the entry may be absent is settled by the key
    // table chosen above: kType1Keys requires it, kStandardKeys does not.
    return pDescriptor.IsNull() || CheckFontDescriptor(pDescriptor, pFont, false, 1);
}

// Runs the key table, then for PDF/A the encoding rules, then the descriptor check. Only the
// descriptor check decides the return value; encoding problems are reported and noted in the
// problem word.
bool CValidator::OnTrueTypeFont(const CObjectPtr& pFont) {
    const bool bStandard = IsExemptStandardFont(pFont, m_Compliance.GetCode());
    CheckKeys(bStandard ? MakeKeyTable(kStandardTrueTypeKeys) : MakeKeyTable(kTrueTypeKeys), pFont.Get(), 0x2);
    CFont* pObject = FontOf(pFont);
    if (m_Compliance.IsPDFA()) {
        CObjectPtr pDescriptor = pFont["FontDescriptor"];
        // Bit value 4 of Flags is the Symbolic flag: 4 or 6 makes the font symbolic, 32 does not.
        // A font without a descriptor or without Flags counts as nonsymbolic and so needs an
        // allowed encoding.
        const bool bSymbolic = !pDescriptor.IsNull() && pDescriptor->IsDictionary() &&
                               (IntegerOr(pDescriptor["Flags"], 0) & 4) != 0;
        CObjectPtr pEncoding = pFont["Encoding"];
        if (bSymbolic) {
            if (!pEncoding.IsNull())
                BSE::ReportError(this, NewIssue(MSG::kDictionaryMustNotContainTheKey, 0x100, "key", "Encoding"));
        } else {
            CObjectPtr e = pEncoding;
            if (!e.IsNull() && e->IsDictionary()) {
                CObjectPtr pDifferences = e["Differences"];
                const bool bDifferences = !pDifferences.IsNull() && pDifferences->IsArray() && pDifferences->GetSize() > 0;
                // In part 1 a dictionary with a non-empty Differences array stays in e, finds no
                // name below and is reported. With BaseEncoding WinAnsiEncoding and Differences
                // [65 /A], part 1 therefore reports the encoding, while the other parts go on to
                // the base name and accept it. An empty or missing Differences leads to
                // BaseEncoding in part 1 too.
                if (m_Compliance.GetPart() == 1) {
                    if (!bDifferences)
                        e = e["BaseEncoding"];
                } else {
                    if (!pDifferences.IsNull() && pDifferences->IsArray()) {
                        // Follows the character code a name applies to: an integer sets it and
                        // each name moves it on by one. In [65 /A /B] the names stand for 65 and
                        // 66, so a problem with the second is reported as Differences[66]. Names
                        // ahead of the first integer count from -1.
                        int64_t nCode = -1;
                        const int n = pDifferences->GetSize();
                        for (int i = 0; i < n; ++i) {
                            CObjectPtr d = pDifferences[i];
                            if (d.IsNull())
                                continue;
                            if (d->IsInteger()) {
                                nCode = d->GetIntegerValue();
                            } else if (d->IsName()) {
                                const char* szName = d->GetName();
                                if (szName == nullptr)
                                    szName = "";
                                // A name is refused when it is empty, when the glyph list does not
                                // have it, or when it has the dingbat style, even if the list does
                                // have it.
                                if (szName[0] == 0 || FindGlyphIndex(szName) < 0 || IsDingbatStyleName(szName)) {
                                    if (pObject != nullptr)
                                        pObject->m_nProblems |= kEncodingNotAllowed;
                                    char szKey[48];
                                    std::snprintf(szKey, sizeof szKey, "Differences[%lld]", static_cast<long long>(nCode));
                                    BSE::CError* p = NewIssue(MSG::kKeyHasAValueWhichIsProhibited_00418609, 0x100, "key", szKey);
                                    p->Add("val", szName);
                                    BSE::ReportError(this, p);
                                }
                                ++nCode;
                            }
                        }
                    }
                    // Outside part 1 the base name is needed whatever Differences holds; a
                    // dictionary without BaseEncoding leaves e null and is reported below.
                    e = e["BaseEncoding"];
                }
            }
            // By now e is the encoding name, the base name, a dictionary kept from part 1, or
            // null. Anything but a name becomes null here, so a nonsymbolic font with no Encoding
            // at all is reported as well.
            const char* szName = !e.IsNull() && e->IsName() ? e->GetName() : nullptr;
            // Narrower than IsSimpleEncodingName: MacExpertEncoding passes CheckFontEncoding but
            // is refused here.
            if (szName == nullptr ||
                (std::strcmp(szName, "WinAnsiEncoding") != 0 && std::strcmp(szName, "MacRomanEncoding") != 0)) {
                if (pObject != nullptr)
                    pObject->m_nProblems |= kEncodingNotAllowed;
                BSE::CError* p = NewIssue(MSG::kValueOfTheKeyIsButMustBe_80410607, 0x100, "key", "Encoding");
                p->Add("v1", "Difference");
                p->Add("v2", "WinAnsiEncoding or MacRomanEncoding");
                BSE::ReportError(this, p);
            }
        }
    }
    CObjectPtr pDescriptor = pFont["FontDescriptor"];
    return pDescriptor.IsNull() || CheckFontDescriptor(pDescriptor, pFont, false, 2);
}

bool CValidator::OnType3Font(const CObjectPtr& pFont) {
    CheckKeys(MakeKeyTable(kType3Keys), pFont.Get(), 0x2);
    CObjectPtr pDescriptor = pFont["FontDescriptor"];
    return pDescriptor.IsNull() || CheckFontDescriptor(pDescriptor, pFont, false, 3);
}

namespace {

// Walks a W (nRangeValues 1) or W2 (3) array: "W[%d]" keys count positions from 1.
template <class FInteger, class FNumber, class FReport>
void WalkWidthArray(const CObjectPtr& pW, const char* szKey, int nRangeValues, FInteger&& integer, FNumber&& number,
                    FReport&& report) {
    // Each group starts with an integer. Another integer after it makes a range with nRangeValues
    // values, an array makes a list of values. In W [1 3 500 7 [600 650]] the walk passes 500 to
    // integer, moves i to 3, passes 600 and 650 to number and ends at 5.
    const int n = pW->GetSize();
    int i = 0;
    char szName[48];
    while (i < n) {
        CObjectPtr e = pW[i];
        // One misplaced element ends the walk, since it is no longer clear where the next group
        // begins. A bad element at index 3 is reported as W[4].
        if (e.IsNull() || !e->IsInteger()) {
            std::snprintf(szName, sizeof szName, "%s[%d]", szKey, i + 1);
            report(szName, "integer");
            return;
        }
        // The empty pointer stands for the end of the array: in [1 3 500 7] the last integer has
        // nothing after it, so W[5] is reported as needing an integer or array.
        CObjectPtr next = i + 1 < n ? pW[i + 1] : CObjectPtr();
        if (!next.IsNull() && next->IsInteger()) {
            for (int k = 0; k < nRangeValues; ++k)
                if (i + 2 + k < n)
                    integer(pW[i + 2 + k]);
            i += 2 + nRangeValues;
        } else if (!next.IsNull() && next->IsArray()) {
            const int m = next->GetSize();
            for (int k = 0; k < m; ++k)
                number(next[k]);
            i += 2;
        } else {
            std::snprintf(szName, sizeof szName, "%s[%d]", szKey, i + 2);
            report(szName, "integer or array");
            return;
        }
    }
}

} // namespace

// Only the first element of DescendantFonts is looked at, and without a dictionary there the
// method returns true after the key check. If the check for the CIDFont type fails, its
// CIDSystemInfo and width arrays are not examined.
bool CValidator::OnType0Font(const CObjectPtr& pFont) {
    CheckKeys(MakeKeyTable(kType0Keys), pFont.Get(), 0x2);
    CObjectPtr pDescendants = pFont["DescendantFonts"];
    if (pDescendants.IsNull() || !pDescendants->IsArray() || pDescendants->GetSize() < 1)
        return true;
    CObjectPtr pCIDFont = pDescendants[0];
    if (pCIDFont.IsNull() || !pCIDFont->IsDictionary())
        return true;
    {
        // The braces end this scope before the one for CIDSystemInfo opens, so the two never nest.
        // The CIDFont's scope is opened anew for the width arrays.
        CObjectScope scope(this, pCIDFont.Get());
        CObjectPtr pSubtype = pCIDFont["Subtype"];
        const char* szSubtype = NameOf(pSubtype);
        if (szSubtype != nullptr && std::strcmp(szSubtype, "CIDFontType0") == 0) {
            if (!CheckCIDFontType0(pCIDFont, pFont))
                return false;
        } else if (szSubtype != nullptr && std::strcmp(szSubtype, "CIDFontType2") == 0) {
            if (!CheckCIDFontType2(pCIDFont, pFont))
                return false;
        } else {
            // A missing Subtype, or one that is not a name, lands here too and is reported with an
            // empty value. CIDSystemInfo and the widths are still checked afterwards.
            BSE::CError* p = NewIssue(MSG::kValueOfTheKeyIsButMustBe_80410607, 0x2, "key", "Subtype");
            p->Add("v1", szSubtype != nullptr ? szSubtype : "");
            p->Add("v2", "CIDFontType0 or CIDFontType2");
            BSE::ReportError(this, p);
        }
    }
    CObjectPtr pInfo = pCIDFont["CIDSystemInfo"];
    if (!pInfo.IsNull() && pInfo->IsDictionary()) {
        CObjectScope scope(this, pInfo.Get());
        CheckKeys(MakeKeyTable(kCIDSystemInfoKeys), pInfo.Get(), 0x2);
        // This test is made only when conversion hints are on; the key table above applies either
        // way.
        if (m_bConversionHints) {
            for (const char* szKey : {"Registry", "Ordering"}) {
                CObjectPtr pValue = pInfo[szKey];
                if (pValue.IsNull() || !pValue->IsString())
                    continue;
                const CString& s = pValue->GetStringValue();
                const unsigned char* d = s.GetData();
                const int n = s.GetLength();
                // Cleared by the signs of Unicode text: a UTF-16 mark in either byte order, a
                // UTF-8 mark, or a zero byte anywhere. FE FF 00 49 fails at the mark, 00 49 at its
                // zero byte, and Identity passes.
                bool bAscii = true;
                if (n >= 2 && d != nullptr && ((d[0] == 0xFE && d[1] == 0xFF) || (d[0] == 0xFF && d[1] == 0xFE)))
                    bAscii = false;
                if (n >= 3 && d != nullptr && d[0] == 0xEF && d[1] == 0xBB && d[2] == 0xBF)
                    bAscii = false;
                for (int i = 0; bAscii && i < n; ++i)
                    if (d[i] == 0)
                        bAscii = false;
                if (!bAscii) {
                    BSE::CError* p = NewIssue(MSG::kValueOfTheKeyMustBeOfType_83420603, 0x2, "key", szKey);
                    p->Add("type", "ASCII string");
                    BSE::ReportError(this, p);
                }
            }
        }
    }
    CObjectScope scope(this, pCIDFont.Get());
    auto integer = [this](const CObjectPtr& e) {
        if (!e.IsNull())
            CheckInteger(e.Get());
    };
    // Elements of an inner list that are neither integer nor real are passed over without a
    // report. An integer is handed over as a real value too, with the first argument telling which
    // it was.
    auto number = [this](const CObjectPtr& e) {
        if (!e.IsNull() && (e->IsInteger() || e->IsReal()))
            CheckNumber(e->IsInteger(), true, e->GetRealValue());
    };
    auto report = [this](const char* szKey, const char* szType) {
        BSE::CError* p = NewIssue(MSG::kValueOfTheKeyMustBeOfType_80410603, 0x2, "key", szKey);
        p->Add("type", szType);
        BSE::ReportError(this, p);
    };
    CObjectPtr pW = pCIDFont["W"];
    if (!pW.IsNull() && pW->IsArray())
        WalkWidthArray(pW, "W", 1, integer, number, report);
    CObjectPtr pW2 = pCIDFont["W2"];
    if (!pW2.IsNull() && pW2->IsArray())
        WalkWidthArray(pW2, "W2", 3, integer, number, report);
    return true;
}

bool CValidator::CheckCIDFontType0(const CObjectPtr& pCIDFont, const CObjectPtr& pFont) {
    CheckKeys(MakeKeyTable(kCIDFontType0Keys), pCIDFont.Get(), 0x2);
    CObjectPtr pMap = pCIDFont["CIDToGIDMap"];
    // Only a stream is refused; a name under this key goes unreported here.
    if (!pMap.IsNull() && pMap->IsStream()) {
        BSE::ReportError(this, NewIssue(MSG::kDictionaryMustNotContainTheKey, 0x2, "key", "CIDToGIDMap"));
        // The bit goes to the Type 0 font, not to the CIDFont, because pFont is the parent the
        // repair starts from.
        if (CFont* p = FontOf(pFont))
            p->m_nProblems |= kCIDToGIDMapStream;
    }
    CObjectPtr pDescriptor = pCIDFont["FontDescriptor"];
    // The descriptor comes from the CIDFont, but the font handed over with it is the Type 0 font.
    // The same holds in CheckCIDFontType2.
    return pDescriptor.IsNull() || CheckFontDescriptor(pDescriptor, pFont, true, 0);
}

bool CValidator::CheckCIDFontType2(const CObjectPtr& pCIDFont, const CObjectPtr& pFont) {
    CheckKeys(MakeKeyTable(kCIDFontType2Keys), pCIDFont.Get(), 0x2);
    CObjectPtr pDescriptor = pCIDFont["FontDescriptor"];
    return pDescriptor.IsNull() || CheckFontDescriptor(pDescriptor, pFont, true, 2);
}

namespace {

// The row of the table under the key, or null.
template <size_t N> const CValidator::KeySpec* RowOf(const CValidator::KeySpec (&rows)[N], const char* szKey) {
    // The pointer returned leads into one of the constant tables, so it stays valid for the whole
    // run.
    for (const CValidator::KeySpec& row : rows)
        if (std::strcmp(row.m_szKey, szKey) == 0)
            return &row;
    return nullptr;
}

// The row the table of the Subtype has for the key, or null. (A standard font's table differs
// from the other's only in what it requires.)
const CValidator::KeySpec* FontRowOf(const char* szSubtype, const char* szKey) {
    if (szSubtype == nullptr)
        return nullptr;
    if (std::strcmp(szSubtype, "Type1") == 0 || std::strcmp(szSubtype, "MMType1") == 0)
        return RowOf(kType1Keys, szKey);
    if (std::strcmp(szSubtype, "TrueType") == 0)
        return RowOf(kTrueTypeKeys, szKey);
    if (std::strcmp(szSubtype, "Type3") == 0)
        return RowOf(kType3Keys, szKey);
    if (std::strcmp(szSubtype, "Type0") == 0)
        return RowOf(kType0Keys, szKey);
    if (std::strcmp(szSubtype, "CIDFontType0") == 0)
        return RowOf(kCIDFontType0Keys, szKey);
    if (std::strcmp(szSubtype, "CIDFontType2") == 0)
        return RowOf(kCIDFontType2Keys, szKey);
    return nullptr;
}

} // namespace

// Tests a single entry against the same tables the checks use, without needing a validator. Null
// means that no table row applies, that an argument was null, or that the value was accepted. A
// missing required key cannot be found this way, since a null value returns at once.
BSE::CError* RejectedFontEntry(EFontDictionary kind, CObject* pDictionary, const char* szKey, CObject* pValue,
                               TPDFCompliance nCode, const char* szSubtype) {
    if (pValue == nullptr || szKey == nullptr)
        return nullptr;
    // A Subtype given by the caller takes precedence over the dictionary's own, so an entry can be
    // judged for a kind other than the one written.
    if (kind == EFontDictionary::kFont && szSubtype == nullptr)
        szSubtype = NameOf(GetEntry(pDictionary, "Subtype"));
    // A kind not named in this chain is looked up as a font descriptor.
    const CValidator::KeySpec* pRow = kind == EFontDictionary::kFont             ? FontRowOf(szSubtype, szKey)
                                      : kind == EFontDictionary::kCIDSystemInfo ? RowOf(kCIDSystemInfoKeys, szKey)
                                      : kind == EFontDictionary::kEncoding      ? RowOf(kEncodingKeys, szKey)
                                      : kind == EFontDictionary::kCMap          ? CMapRowOf(szKey)
                                                                                : DescriptorRowOf(szKey);
    return pRow == nullptr ? nullptr : RejectedRowValue(*pRow, CObjectPtr(pValue), nCode);
}

// The two CIDFont names are left out because such fonts are reached through DescendantFonts and
// are not selected by content directly.
bool IsFontResourceSubtype(const char* szSubtype) {
    if (szSubtype == nullptr)
        return false;
    for (const char* szKind : {"Type1", "MMType1", "TrueType", "Type3", "Type0"})
        if (std::strcmp(szSubtype, szKind) == 0)
            return true;
    return false;
}

} // namespace PDF
