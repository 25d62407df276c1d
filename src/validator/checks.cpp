// The shared key-table and value checks, and the file, encryption and catalog checks.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/messagecodes.h"
#include "pdf/document/btree.h"
#include "pdf/document/document.h"
#include "pdf/document/ocg.h"
#include "pdf/document/page.h"
#include "pdf/objects/utilities.h"
#include "validator/validator.h"

namespace PDF {

namespace {

// A file identifier: an array of two strings, neither empty.
bool IsFileIdentifier(const CObjectPtr& pID) {
    // The caller has already ruled out a null pID. An element can still be null, which is why each
    // one is tested before its kind is asked.
    if (!pID->IsArray() || pID->GetSize() != 2)
        return false;
    for (int i = 0; i < 2; ++i) {
        CObjectPtr pPart = pID[i];
        if (pPart.IsNull() || !pPart->IsString() || pPart->GetStringValue().GetLength() == 0)
            return false;
    }
    return true;
}


// Bits of a KeySpec: the kinds a value may have, and rules on how it must be stored or whether it
// must be there. Several kinds may be joined, as kDict | kArray for OpenAction. kReal and kNumber
// accept the same values; they differ in how CheckNumber reports one out of range.
constexpr uint32_t kBoolean = 0x1, kInteger = 0x2, kReal = 0x4, kNumber = 0x8, kString = 0x10, kName = 0x20,
                   kDict = 0x40, kArray = 0x80, kArrayOfBool = 0x100, kArrayOfInt = 0x200, kArrayOfReal = 0x400,
                   kArrayOfNumber = 0x800, kArrayOfString = 0x1000, kArrayOfName = 0x2000, kStream = 0x4000,
                   kDirect = 0x8000, kIndirect = 0x10000, kNotRecommended = 0x40000, kInheritable = 0x80000,
                   kRequired = 0x100000;
// The union of the kArrayOf bits, 0x100 to 0x2000. A row with one of them has its elements checked
// one by one, while plain kArray accepts an array without looking inside.
constexpr uint32_t kElementKinds = 0x3F00;

// Columns: key, kind bits, lowest compliance code at which the row applies (0 for no limit), and
// the expected value. In a row with array element kinds the last column is the least number of
// elements instead, written as text.
const CValidator::KeySpec kCatalogKeys[] = {
    {"Type", kName | kRequired, 0, "Catalog"},
    {"Version", kName, 0x1400, nullptr},
    {"Pages", kDict | kRequired | kIndirect, 0, nullptr},
    {"PageLabels", kDict, 0x1300, nullptr},
    {"Names", kDict, 0x1200, nullptr},
    {"Dests", kDict, 0x1100, nullptr},
    {"ViewerPreferences", kDict, 0x1200, nullptr},
    {"PageLayout", kName, 0, nullptr},
    {"PageMode", kName, 0, nullptr},
    {"Outlines", kDict | kIndirect, 0, nullptr},
    {"Threads", kArray | kIndirect, 0x1100, nullptr},
    {"OpenAction", kDict | kArray, 0x1100, nullptr},
    {"StructTreeRoot", kDict, 0x1300, nullptr},
    {"MarkInfo", kDict, 0x1400, nullptr},
};

const CValidator::KeySpec kMarkInfoKeys[] = {
    {"Marked", kBoolean, 0, nullptr},
    {"UserProperties", kBoolean, 0x1600, nullptr},
    {"Suspects", kBoolean, 0x1600, nullptr},
};

// Takes the row count from the array type, so a table can grow without a count to keep in step.
// The result only points to the rows, which must outlive it.
template <size_t N> CValidator::KeyTable Table(const CValidator::KeySpec (&rows)[N]) {
    return CValidator::KeyTable{rows, static_cast<int>(N)};
}

// Some messages are mere remarks (a key ignored, not recommended or advisable). They are built
// only for a handler whose threshold is 0; without a handler the answer is false.
bool HandlerWantsAll(BSE::IErrorContext* pContext) {
    BSE::CErrorHandler* pHandler = BSE::GetErrorHandler(pContext);
    return pHandler != nullptr && pHandler->GetThreshold() == 0;
}

} // namespace

// Shared checks ---------------------------------------------------------------------------------

void CValidator::CheckNumber(bool bInteger, bool bNumberKind, double x) {
    // The limits depend on the compliance code. Above 0x1402 only the 32-bit range counts, so
    // 40000 passes; up to 0x1402 the same 40000 is reported by the 32767 test at the end.
    // bNumberKind tells that the key takes any number, which makes some findings mere conversion
    // hints.
    const TPDFCompliance code = m_Compliance.GetCode();
    if (x > 2147483647.0 || x < -2147483648.0) {
        if (code > 0x1402) {
            if (bNumberKind) {
                if (m_bConversionHints)
                    Issue(MSG::kNumberValuesAbsoluteValueIsLargerThan2311_03428320, 0x2);
            } else
                Issue(MSG::kNumberValuesAbsoluteValueIsLargerThan2311_00418320, 0x2);
            return;
        }
        // Only an integer ends here. A real such as 3000000000.0 goes on to the 32767 test below
        // and is reported there, so each value gets one message at most.
        if (bInteger) {
            Issue(MSG::kIntegerValueIsLargerThan2, 0x2);
            return;
        }
    } else if (code > 0x1402) {
        // Within the range, a PDF/A real can still be too close to zero to be represented.
        // Integers cannot, so they are left out.
        if (!bInteger && m_Compliance.IsPDFA() && IsBelowSmallestReal(x))
            Issue(MSG::kRealValuesAbsoluteValueIsLarger, 0x2);
        return;
    }
    if (x > 32767.0 || x < -32767.0) {
        // An integer where any number is accepted is reported only when conversion hints are
        // wanted; a real, or an integer under a key of another kind, is always reported.
        if (bInteger && bNumberKind) {
            if (m_bConversionHints)
                Issue(MSG::kNumberValueIsLargerThan2151_0342831F, 0x2);
        } else
            Issue(MSG::kNumberValueIsLargerThan2151_0041831F, 0x2);
    }
}

// Applies from part 2 on. A value that is no array of at least four elements is passed over here
// without a message.
void CValidator::CheckPageBox(CObject* pRect, const char* szName) {
    if (m_Compliance.GetPart() <= 1 || pRect == nullptr || !pRect->IsArray() || pRect->GetSize() < 4)
        return;
    CObjectPtr p(pRect);
    // A missing element (a reference to no object) counts as 0, as one that is no number does.
    const auto value = [&p](int i) {
        const CObjectPtr e = p[i];
        return e.IsNull() ? 0.0 : e->GetRealValue();
    };
    const double w = value(2) - value(0);
    const double h = value(3) - value(1);
    // The limits themselves are allowed: 0 0 3 14400 passes, while 0 0 2.9 792 is reported under
    // the name of the box.
    if (w < 3 || h < 3 || w > 14400 || h > 14400)
        Issue(MSG::kPageBoundaryIsNotWithinThe, 0x2, "name", szName);
}

// Tests a dictionary row by row; keys that no row names are not looked at. The answer is false for
// something that is no dictionary (without a message) and when a row fails on presence, kind,
// storage, element count or expected value. Findings on the size of a number and mere remarks
// leave it true.
bool CValidator::CheckKeys(const KeyTable& table, CObject* pDict, uint32_t nCategory) {
    if (pDict == nullptr || !pDict->IsDictionary())
        return false;
    // Switched off for the whole table and put back to what it was, not simply to true, as the
    // caller may have had it off. A return added between here and the restoring line would leave
    // it off.
    const bool bSavedTracking = m_bLimitTracking;
    m_bLimitTracking = false;
    bool bOk = true;
    CObjectPtr pD(pDict);
    // Reports one failed row and turns the result to false. The loop goes on, so a single call can
    // report several rows.
    auto fail = [&](uint32_t nCode, const char* szKey, const char* szType) {
        BSE::CError* p = NewIssue(nCode, nCategory, "key", szKey);
        if (szType != nullptr)
            p->Add("type", szType);
        BSE::ReportError(this, p);
        bOk = false;
    };
    for (int r = 0; r < table.m_nRows; ++r) {
        const KeySpec& row = table.m_pRows[r];
        const uint32_t k = row.m_nKinds;
        CObjectPtr pValue = (k & kInheritable) ? GetInheritedEntry(pDict, row.m_szKey) : pD[row.m_szKey];
        // Presence is tested before the version, so a missing required key fails whatever the
        // compliance code is.
        if (pValue.IsNull()) {
            if (k & kRequired)
                fail(MSG::kKeyIsRequiredButMissing_80410604, row.m_szKey, nullptr);
            continue;
        }
        // A key newer than the compliance code counts as not there: with code 0x1402,
        // UserProperties (0x1600) is skipped and its value may be of any kind.
        if (row.m_nMinVersion > m_Compliance.GetCode()) {
            if (HandlerWantsAll(this))
                BSE::ReportError(this, NewIssue(MSG::kKeyWasIgnored, nCategory, "key", row.m_szKey));
            continue;
        }
        CObject* v = pValue.Get();
        // Must be asked before the kind tests, which may load the object. The end of the loop
        // relies on it to unload only what this row loaded.
        const bool bLoadedHere = IsUnloadedIndirect(v);
        // A reference to a page the page tree lists names a dictionary: where a dictionary is
        // accepted and nothing else is asked of the value, the page is not loaded to see that.
        const bool bListedPage = bLoadedHere && (k & kDict) && row.m_szExpected == nullptr &&
                                 GetDocument() != nullptr && GetDocument()->GetPageTree() != nullptr &&
                                 GetDocument()->GetPageTree()->IsKnownPage(v);
        // Left empty on purpose: the kind is already known to be accepted. Of the tests further
        // down, those on direct or indirect storage still apply to the page.
        if (bListedPage) {
        } else if (v->IsBoolean()) {
            if (!(k & kBoolean))
                fail(MSG::kValueOfTheKeyMustNot, row.m_szKey, "boolean");
        } else if (v->IsInteger() || v->IsReal()) {
            // CheckNumber is preferred when a row accepts both reals and integers. An out-of-range
            // value is reported by the called check and does not make the row fail.
            if (k & (kReal | kNumber))
                CheckNumber(v->IsInteger(), (k & kNumber) != 0, v->GetRealValue());
            else if (k & kInteger)
                CheckInteger(v);
            else
                fail(MSG::kValueOfTheKeyMustNot, row.m_szKey, v->IsInteger() ? "integer" : "real");
        } else if (v->IsString()) {
            if (!(k & kString))
                fail(MSG::kValueOfTheKeyMustNot, row.m_szKey, "string");
        } else if (v->IsName()) {
            if (!(k & kName))
                fail(MSG::kValueOfTheKeyMustNot, row.m_szKey, "name");
        } else if (v->IsStream()) {
            if (!(k & kStream))
                fail(MSG::kValueOfTheKeyMustNot, row.m_szKey, "stream");
        } else if (v->IsDictionary()) {
            if (!(k & kDict))
                fail(MSG::kValueOfTheKeyMustNot, row.m_szKey, "dictionary");
        } else if (v->IsArray()) {
            if (!(k & (kArray | kElementKinds)))
                fail(MSG::kValueOfTheKeyMustNot, row.m_szKey, "array");
            else if (k & kElementKinds) {
                const int n = v->GetSize();
                for (int i = 0; i < n; ++i) {
                    CObjectPtr e = pValue[i];
                    bool bAccepted = false;
                    if (!e.IsNull()) {
                        // An element may match any one of the kinds the row allows. Numbers are
                        // also tested for their size, as single values are; a null element matches
                        // nothing and fails.
                        if ((k & kArrayOfBool) && e->IsBoolean())
                            bAccepted = true;
                        else if ((k & kArrayOfInt) && e->IsInteger()) {
                            CheckInteger(e.Get());
                            bAccepted = true;
                        } else if ((k & (kArrayOfReal | kArrayOfNumber)) && (e->IsInteger() || e->IsReal())) {
                            CheckNumber(e->IsInteger(), (k & kArrayOfNumber) != 0, e->GetRealValue());
                            bAccepted = true;
                        } else if ((k & kArrayOfString) && e->IsString())
                            bAccepted = true;
                        else if ((k & kArrayOfName) && e->IsName())
                            bAccepted = true;
                    }
                    // The first bad element ends the walk, so a long array gives one message and
                    // not thousands. The key is shown with its index counted from 0: the fourth
                    // element of Widths appears as Widths[3].
                    if (!bAccepted) {
                        char szKey[128];
                        std::snprintf(szKey, sizeof szKey, "%s[%d]", row.m_szKey, i);
                        const char* szType = (k & kArrayOfBool)                       ? "boolean"
                                             : (k & kArrayOfInt)                      ? "integer"
                                             : (k & (kArrayOfReal | kArrayOfNumber)) ? "number"
                                             : (k & kArrayOfString)                   ? "string"
                                                                                      : "name";
                        fail(MSG::kValueOfTheKeyMustBeOfType_80410603, szKey, szType);
                        break;
                    }
                }
                // Checked even when the walk above broke off. With "4" as the expected value, an
                // array of 3 elements is reported with n1 = 3 and n2 = 4; longer arrays pass.
                if (row.m_szExpected != nullptr && n < std::atoi(row.m_szExpected)) {
                    BSE::CError* p = NewIssue(MSG::kArrayHasButMustHaveElements, nCategory, "name", row.m_szKey);
                    p->Add("n1", n);
                    p->Add("n2", std::atoi(row.m_szExpected));
                    BSE::ReportError(this, p);
                    bOk = false;
                }
            }
        }
        if (!(k & (kStream | kDict)) && v->IsIndirect() && v->IsStream())
            fail(MSG::kValueOfTheKeyMustNot, row.m_szKey, "stream");
        if ((k & kDirect) && v->IsIndirect())
            fail(MSG::kValueOfTheKeyMustBeA, row.m_szKey, nullptr);
        if ((k & kIndirect) && !v->IsIndirect())
            fail(MSG::kValueOfTheKeyMustBeAn, row.m_szKey, nullptr);
        // Rows with element kinds are left out because their expected value is a count, already
        // used above. A row that takes both names and integers is compared as a name.
        if (row.m_szExpected != nullptr && (k & (kName | kInteger)) && !(k & kElementKinds)) {
            char szActual[64] = "";
            bool bMismatch;
            if (k & kName) {
                const char* szName = v->IsName() ? v->GetName() : nullptr;
                // The full name is compared; only the copy for the message is cut to 63
                // characters. A value of another kind is a mismatch too, shown as an empty name.
                bMismatch = szName == nullptr || std::strcmp(szName, row.m_szExpected) != 0;
                std::snprintf(szActual, sizeof szActual, "%s", szName != nullptr ? szName : "");
            } else {
                const long long n = v->IsInteger() ? static_cast<long long>(v->GetIntegerValue()) : 0;
                // A value that is no integer is always a mismatch, even if 0 is expected, and is
                // shown as 0.
                bMismatch = !v->IsInteger() || n != std::atoll(row.m_szExpected);
                std::snprintf(szActual, sizeof szActual, "%lld", n);
            }
            if (bMismatch) {
                BSE::CError* p = NewIssue(MSG::kValueOfTheKeyIsButMustBe_80410607, nCategory, "key", row.m_szKey);
                p->Add("v1", szActual);
                p->Add("v2", row.m_szExpected);
                BSE::ReportError(this, p);
                bOk = false;
            }
        }
        if ((k & kNotRecommended) && HandlerWantsAll(this))
            BSE::ReportError(this, NewIssue(MSG::kKeyIsPresentButNotRecommended, nCategory, "key", row.m_szKey));
        // An array of numbers or names loaded only for this check (the widths of a font, for
        // one) is dropped again: kept, one per font would stay loaded for the whole run.
        if (bLoadedHere && (k & kElementKinds) && v->IsArray())
            v->Unload();
    }
    // Restored before the filter check, which runs under the caller's setting.
    m_bLimitTracking = bSavedTracking;
    CheckCustomFilters(pDict);
    return bOk;
}

// File, encryption, catalog ---------------------------------------------------------------------

bool CValidator::OnFile(CFileImpl* pFile) {
    // CheckCustomFile runs for any file, whereas the header, identifier and size tests are for
    // PDF/A only. Findings are reported and the answer is true on every path, so a bad header does
    // not stop the validation.
    CStaticContextDescription desc(&m_pContextDesc, "file");
    CheckCustomFile(pFile);
    if (pFile == nullptr || !m_Compliance.IsPDFA())
        return true;
    if (pFile->GetHeaderOffset() != 0)
        Issue(MSG::kFileHeaderMustBeLocatedAt, 0x1);
    else if (m_Compliance.GetPart() >= 2) {
        const CVersion v = pFile->GetVersion();
        // Versions 1.1 to 1.7 are accepted; any other is reported without reading the header
        // bytes.
        bool bOk = v.m_nMajor == 1 && v.m_nMinor >= 1 && v.m_nMinor <= 7;
        if (bOk) {
            IByteStream* pInput = pFile->GetInputStream();
            // "%PDF-1.7" fills bytes 0 to 7, so the line end starts at byte 8 and the comment line
            // must follow at once. Its % is byte 9 after a single CR or LF and byte 10 after CR
            // LF, hence 11 bytes.
            unsigned char header[11] = {};
            bOk = false;
            if (pInput != nullptr) {
                // The stream belongs to the open file, so its position is put back afterwards,
                // also when the read fails.
                const int64_t nSaved = pInput->Tell();
                if (pInput->Seek(0) && pInput->Read(header, sizeof header) == sizeof header) {
                    size_t i = 9;
                    if (header[8] == '\r' && header[9] == '\n')
                        i = 10;
                    bOk = (header[8] == '\r' || header[8] == '\n') && header[i] == '%';
                }
                pInput->Seek(nSaved);
            }
        }
        if (!bOk)
            Issue(MSG::kFileHeaderFormatDoesNotConform, 0x1);
    } else if (pFile->GetVersion().m_nMajor == 0) {
        // PDF/A-1 tests no version; only a header whose version did not read ("%PDF-a.4",
        // opened with a warning) does not conform.
        Issue(MSG::kFileHeaderFormatDoesNotConform, 0x1);
    }
    if (!pFile->HasBinaryComment())
        Issue(MSG::kCommentClassifyingTheFileAsContaining, 0x1);
    CObjectPtr pID = pFile->GetTrailer()["ID"];
    if (pID.IsNull())
        Issue(MSG::kFileTrailerDictionaryMustHaveAn, 0x10000);
    else if (!IsFileIdentifier(pID)) {
        BSE::CError* p = NewIssue(MSG::kValueOfTheKeyMustBeOfType_80410603, 0x10000, "key", "ID");
        p->Add("type", "array of two non-empty strings");
        BSE::ReportError(this, p);
    }
    // Entry 0 of a cross-reference table is never a usable object and is not counted: a table of
    // 8388608 entries still passes, one more is reported.
    if (pFile->GetMainTable().GetSize() - 1 > 8388607)
        Issue(MSG::kFileHasMoreThan8388607Indirect, 0x2);
    return true;
}

// pEncrypt may be null, for a file without encryption. The profile's setting is still compared
// then, as it may be about encryption being absent. Findings never stop the validation, since the
// answer is always true.
bool CValidator::OnEncrypt(const CObjectPtr& pEncrypt) {
    CStaticContextDescription desc(&m_pContextDesc, "encryption");
    CObjectScope scope(this, pEncrypt.Get());
    if (m_Compliance.IsPDFA() && !pEncrypt.IsNull())
        Issue(MSG::kFileTrailerDictionaryMustNotHave, 0x4);
    if (m_pProfile)
        CheckTriState(m_pProfile->m_nEncryption, !pEncrypt.IsNull(), MSG::kFileMustBePasswordProtected);
    return true;
}

// The result of the walk is dropped, so a failure inside the additional actions does not end the
// check of the catalog.
bool CValidator::CheckAdditionalActions(const CObjectPtr& pAA) {
    if (!pAA.IsNull())
        CDocTraverser::OnAdditionalActions(pAA);
    return true;
}

// The checks of the elements load the pages they name and keep them for the next element; the
// pages the structure walk loaded are released after it (the page walk leaves alone what it did
// not load itself), so that memory stays flat in the number of pages.
bool CValidator::CheckStructTreeReleasingPages(const CObjectPtr& pStructTreeRoot) {
    // Page numbers start at 1. The list must be made before the walk, while it still shows which
    // pages were not loaded: if only page 2 of 3 is loaded, it holds 1 and 3, and page 2 stays
    // loaded afterwards. Without a page tree the list is empty, so pTree is not used below.
    CBTree* pTree = m_pDocument->GetPageTree();
    std::vector<int> unloaded;
    const int nPages = pTree != nullptr ? pTree->GetCount() : 0;
    for (int i = 1; i <= nPages; ++i)
        if (IsUnloadedIndirect(pTree->GetPage(i).Get()))
            unloaded.push_back(i);
    const bool bResult = OnStructTreeRoot(pStructTreeRoot);
    for (const int i : unloaded) {
        CObjectPtr pPage = pTree->GetPage(i);
        // A locked page is still in use and stays loaded.
        if (!pPage.IsNull() && !pPage->IsLocked())
            pPage->Unload();
    }
    return bResult;
}

// Checks the entries of the catalog itself first, then walks what hangs from it: embedded files,
// structure tree, output intents, pages, form and outlines. False means that one of these steps,
// the metadata or the collection check asked to stop, and what follows is skipped; findings
// reported here do not cause it. A catalog that is no dictionary is left without a message.
bool CValidator::OnCatalog(const CObjectPtr& pCatalog) {
    CStaticContextDescription desc(&m_pContextDesc, "catalog");
    CObjectScope scope(this, pCatalog.Get());
    if (pCatalog.IsNull() || !pCatalog->IsDictionary())
        return true;
    const bool bPDFA = m_Compliance.IsPDFA();
    const int nPart = m_Compliance.GetPart();
    CheckKeys(Table(kCatalogKeys), pCatalog.Get(), 0x2);
    if (m_pDocument->GetPageTree() != nullptr)
        m_pDocument->GetPageTree()->BuildIndex();
    CObjectPtr pNames = pCatalog["Names"];
    if (bPDFA && !pNames.IsNull() && pNames->IsDictionary() && !pNames["JavaScript"].IsNull())
        Issue(MSG::kDictionaryMustNotContainTheKey, 0x8000, "key", "JavaScript");
    CObjectPtr pAA = pCatalog["AA"];
    if (!pAA.IsNull() && bPDFA)
        Issue(MSG::kDictionaryMustNotContainTheKey, 0x8000, "key", "AA");
    // Walked even if the key was just reported as forbidden, so the actions inside get their own
    // findings.
    CheckAdditionalActions(pAA);
    CObjectPtr pOpen = pCatalog["OpenAction"];
    // The entry is either an action dictionary or a destination array, and each has its own check.
    // Other kinds are passed over here; the key table above deals with them.
    if (!pOpen.IsNull()) {
        if (pOpen->IsDictionary())
            OnAction(pOpen);
        else if (pOpen->IsArray())
            OnDestination(pOpen);
    }
    CObjectPtr pMetadata = pCatalog["Metadata"];
    if (!pMetadata.IsNull()) {
        if (!OnDocumentMetadata(pMetadata))
            return false;
    } else if (bPDFA)
        Issue(MSG::kKeyIsRequiredButMissing_00418604, 0x10000, "key", "Metadata");
    if (!pCatalog["OCProperties"].IsNull() && nPart == 1) {
        // Hidden optional content makes an upgrade to PDF/A-2 change what is seen.
        for (int i = 0, n = m_pDocument->GetOCGCount(); i < n; ++i) {
            COCG* pGroup = m_pDocument->GetOCG(i);
            CObject* pObject = pGroup != nullptr ? pGroup->GetObject() : nullptr;
            if (pObject != nullptr && pObject->IsDictionary() && !pGroup->GetState()) {
                UpdateUpgradeState(m_iVisualChange);
                break;
            }
        }
        // Reported once for the entry, whether or not a group is hidden.
        Issue(MSG::kDictionaryMustNotContainTheKey, 0x40000, "key", "OCProperties");
    }
    if (m_Compliance.GetCode() >= 0x1500 && !pCatalog["OCProperties"].IsNull())
        CheckOCProperties(pCatalog["OCProperties"]);
    // Called without regard to compliance, and with null when the catalog has no such entry.
    CheckCustomLayers(pCatalog["OCProperties"]);
    CObjectPtr pMarkInfo = pCatalog["MarkInfo"];
    if (!pMarkInfo.IsNull())
        CheckKeys(Table(kMarkInfoKeys), pMarkInfo.Get(), 0x2);
    // True only for a boolean true: a missing dictionary, a missing key and a value of another
    // kind all count as not marked.
    const bool bMarked = !pMarkInfo.IsNull() && !pMarkInfo["Marked"].IsNull() && pMarkInfo["Marked"]->IsBoolean() &&
                         pMarkInfo["Marked"]->GetBooleanValue();
    // Missing dictionary, missing key and a value other than true are told apart for the message,
    // but each sets the same bit 0x2 of m_iStructureFlags, as a missing structure tree does below.
    if (bPDFA && m_Compliance.GetLevel() == 3) {
        if (pMarkInfo.IsNull()) {
            m_iStructureFlags |= 0x2;
            Issue(MSG::kKeyIsRequiredButMissing_00418604, 0x20000, "key", "MarkInfo");
        } else if (pMarkInfo["Marked"].IsNull()) {
            m_iStructureFlags |= 0x2;
            Issue(MSG::kKeyIsRequiredButMissing_00418604, 0x20000, "key", "Marked");
        } else if (!bMarked) {
            m_iStructureFlags |= 0x2;
            BSE::CError* p = NewIssue(MSG::kValueOfTheKeyIsButMustBe_00418607, 0x20000, "key", "Marked");
            p->Add("v1", "false");
            p->Add("v2", "true");
            BSE::ReportError(this, p);
        }
        // The language is only recommended, so its absence is a remark and sets no flag.
        if (pCatalog["Lang"].IsNull() && HandlerWantsAll(this))
            Issue(MSG::kKeyIsRecommended, 0x20000, "key", "Lang");
        CheckLanguage(pCatalog["Lang"]);
        CObjectPtr pStruct = pCatalog["StructTreeRoot"];
        if (pStruct.IsNull() || !pStruct->IsDictionary()) {
            m_iStructureFlags |= 0x2;
            Issue(MSG::kKeyIsRequiredButMissing_00418604, 0x20000, "key", "StructTreeRoot");
        }
    } else if (m_bMarkErrorObjects && !bMarked)
        m_iStructureFlags |= 0x2;
    if (bPDFA && nPart >= 2) {
        CObjectPtr pPerms = pCatalog["Perms"];
        // Only DocMDP and UR3 may appear. UR3 is skipped with its content, any other key is
        // reported, and only DocMDP gets as far as the signature references below.
        if (!pPerms.IsNull() && pPerms->IsDictionary())
            for (int pos = pPerms->GetBegin(); pos != pPerms->GetEnd(); pos = pPerms->GetNext(pos)) {
                const char* szKey = pPerms->GetKey(pos);
                if (std::strcmp(szKey, "UR3") == 0)
                    continue;
                if (std::strcmp(szKey, "DocMDP") != 0) {
                    Issue(MSG::kDictionaryMustNotContainTheKey, 0x2, "key", szKey);
                    continue;
                }
                CObjectPtr pRefs = pPerms->GetValue(pos)["Reference"];
                if (pRefs.IsNull() || !pRefs->IsArray())
                    continue;
                for (int i = 0, n = pRefs->GetSize(); i < n; ++i) {
                    CObjectPtr pRef = pRefs[i];
                    // Each of the three keys found in a reference gives its own message. The
                    // object number is added only if the reference is an indirect object, as a
                    // direct one has none of its own.
                    for (const char* szName : {"DigestLocation", "DigestMethod", "DigestValue"})
                        if (!pRef.IsNull() && !pRef[szName].IsNull()) {
                            BSE::CError* p = NewIssue(MSG::kDictionaryMustNotContainTheKey, 0x2, "key", szName);
                            if (pRef->IsIndirect())
                                p->Add("Object No.", pRef->GetObjNumber());
                            BSE::ReportError(this, p);
                        }
                }
            }
        if (!pNames.IsNull() && pNames->IsDictionary() && !pNames["AlternatePresentations"].IsNull())
            Issue(MSG::kDictionaryMustNotContainTheKey, 0x2, "key", "AlternatePresentations");
        if (!pCatalog["Requirements"].IsNull())
            Issue(MSG::kDictionaryMustNotContainTheKey, 0x2, "key", "Requirements");
        if (!pCatalog["NeedsRendering"].IsNull())
            Issue(MSG::kDictionaryMustNotContainTheKey, 0x4000, "key", "NeedsRendering");
    }
    CheckAssociatedFiles(pCatalog["AF"]);
    // Below code 0x1700 the left side already decides, so the collection is not checked at all and
    // cannot stop the walk.
    if (m_Compliance.GetCode() >= 0x1700 && !CheckCollection(pCatalog["Collection"]))
        return false;
    OnCheckpoint();
    // Called even without an embedded files tree, then with null. Names is tested to be a
    // dictionary first, as nothing above has stopped for a wrong kind.
    if (!OnEmbeddedFilesTree(!pNames.IsNull() && pNames->IsDictionary() ? pNames["EmbeddedFiles"] : CObjectPtr()))
        return false;
    OnCheckpoint();
    CObjectPtr p;
    // Like the steps after it, this one is skipped when the entry is missing, and its false ends
    // the catalog check. It comes before the page walk, so the pages it loaded are released again
    // by then.
    if (!(p = pCatalog["StructTreeRoot"]).IsNull() && !CheckStructTreeReleasingPages(p))
        return false;
    if (!(p = pCatalog["OutputIntents"]).IsNull() && !OnOutputIntents(p))
        return false;
    {
        // The braces limit the guard to the page walk: it ends before the form and the outlines
        // are checked.
        BSE::CDynamicContextGuard guard(this);
        if (!CheckPageTree(pCatalog["Pages"]))
            return false;
    }
    if (!(p = pCatalog["AcroForm"]).IsNull() && !OnAcroForm(p))
        return false;
    // The last step decides the result; a document without outlines passes.
    p = pCatalog["Outlines"];
    return p.IsNull() || OnOutlines(p);
}

} // namespace PDF
