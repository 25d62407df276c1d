// The stand-alone signing run and the removal of signature fields (see signer.h).
#include <algorithm>
#include <cstring>

#include "base/messagecodes.h"
#include "base/trace.h"
#include "converter/signer/signer.h"
#include "pdf/content/contentextractor.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/error.h"
#include "pdf/objects/utilities.h"
#include "pdf/objects/values.h"

namespace PDF {

namespace {

const char kRemovalComponent[] = "PDF Signer";
// Nested fields deeper than this are not examined (hostile files).
constexpr int kMaxFieldDepth = 32;

// Two handles mean the same object when they share the pointer, or when both are indirect and
// carry the same positive object number. Contents are not compared, so two equal direct
// dictionaries are different objects, and a null handle matches nothing, not even another null.
// Since the number alone decides, both handles must come from the same file: object 12 of the
// input and object 12 of the output would pass for one.
bool IsSameObject(const CObjectPtr& a, const CObjectPtr& b) {
    if (a.IsNull() || b.IsNull())
        return false;
    if (a.Get() == b.Get())
        return true;
    return a->IsIndirect() && b->IsIndirect() && a->GetObjNumber() > 0 && a->GetObjNumber() == b->GetObjNumber();
}

bool ArrayHolds(const CObjectPtr& pArray, const CObjectPtr& pItem) {
    if (pArray.IsNull() || !pArray->IsArray())
        return false;
    for (int i = 0, n = pArray->GetSize(); i < n; ++i)
        if (IsSameObject(pArray[i], pItem))
            return true;
    return false;
}

// Removes every occurrence; answers how many.
int RemoveFromArray(const CObjectPtr& pArray, const CObjectPtr& pItem) {
    if (pArray.IsNull() || !pArray->IsArray())
        return 0;
    int nRemoved = 0;
    // Runs from the end so that a deletion does not move the entries still to be visited. For [A B
    // B] and B, index 2 and then index 1 are deleted, index 0 stays, and the answer is 2.
    for (int i = pArray->GetSize() - 1; i >= 0; --i)
        if (IsSameObject(pArray[i], pItem)) {
            pArray->Delete(i);
            ++nRemoved;
        }
    return nRemoved;
}

// A widget without a usable /Rect counts as empty, and zero width or zero height is enough. The
// removal uses this to tell an invisible signature, which may be listed on no page, from a visible
// one whose missing annotation is an error.
bool HasEmptyRect(const CObjectPtr& pWidget) {
    CObjectPtr pRect = pWidget["Rect"];
    if (pRect.IsNull() || !pRect->IsArray())
        return true;
    const BSE::CRect r = ReadRect(pRect.Get());
    return r.x2 - r.x1 == 0 || r.y2 - r.y1 == 0;
}

// A field with a non-empty /Kids array answers its dictionary children; a field without one is its
// own widget, the merged form in which field and annotation share a dictionary. If /Kids holds no
// dictionary at all the result is empty, and the loops of the callers then have no annotation to
// look for.
std::vector<CObjectPtr> WidgetsOf(const CObjectPtr& pField) {
    std::vector<CObjectPtr> widgets;
    CObjectPtr pKids = pField["Kids"];
    if (!pKids.IsNull() && pKids->IsArray() && pKids->GetSize() > 0) {
        for (int i = 0, n = pKids->GetSize(); i < n; ++i)
            if (CObjectPtr p = pKids[i]; !p.IsNull() && p->IsDictionary())
                widgets.push_back(p);
    } else {
        widgets.push_back(pField);
    }
    return widgets;
}

// The dirty flag is set before the flush. A direct object has no place of its own in the file, so
// for it only the flag is set and the caller must also mark the object that contains it.
void MarkChanged(const CObjectPtr& pObject) {
    if (!pObject.IsNull()) {
        pObject->SetDirty(true);
        if (pObject->IsIndirect())
            pObject->Flush();
    }
}

// Signature fields (FT Sig, inherited) under the array, and whether one holds a value.
void ScanSignatureFields(const CObjectPtr& pFields, bool bParentSig, int nDepth, bool& bAny, bool& bSigned) {
    // Levels 0 to 32 are examined and deeper ones ignored, which also ends the recursion when
    // /Kids leads back to an ancestor. The two answers are only ever set to true, so the caller
    // passes them in as false and they add up over the whole tree.
    if (pFields.IsNull() || !pFields->IsArray() || nDepth > kMaxFieldDepth)
        return;
    for (int i = 0, n = pFields->GetSize(); i < n; ++i) {
        CObjectPtr pField = pFields[i];
        if (pField.IsNull() || !pField->IsDictionary())
            continue;
        CObjectPtr pFT = pField["FT"];
        const bool bSig = pFT.IsNull() ? bParentSig : IsName(pFT.Get(), "Sig");
        if (bSig) {
            bAny = true;
            CObjectPtr pV = pField["V"];
            if (!pV.IsNull() && pV->IsDictionary())
                bSigned = true;
        }
        ScanSignatureFields(pField["Kids"], bSig, nDepth + 1, bAny, bSigned);
    }
}

} // namespace

// Removes nothing yet: it checks in the input that the field, its widgets and the array that owns
// it can be found, then queues the settings for RemoveSignatureFields. The queue holds the bare
// pointer, so the settings must live until the removal has run.
bool CSigner::MarkSignatureForRemoval(CSignatureSettings* pSettings) {
    if (pSettings == nullptr || GetInput() == nullptr || GetInputFile() == nullptr)
        return false;
    CObjectPtr pField = pSettings->m_nObjNumber > 0 ? GetInputFile()->GetObject(pSettings->m_nObjNumber, 0) : CObjectPtr();
    if (pField.IsNull() || !pField->IsDictionary()) {
        BSE_TRACE("E", kRemovalComponent, "Invalid signature field (no %d).", pSettings->m_nObjNumber);
        return false;
    }
    CBTree* pTree = GetInput()->GetPageTree();
    const int nPages = GetInput()->GetPageCount();
    for (const CObjectPtr& pWidget : WidgetsOf(pField)) {
        CObjectPtr pPage = pWidget["P"];
        // /P is accepted only when it leads to a /Page dictionary. Otherwise the pages are
        // searched from the last to the first for the widget, and the page found is stored as /P,
        // which lets later steps go to it directly.
        if (pPage.IsNull() || !pPage->IsDictionary() || !IsName(pPage["Type"].Get(), "Page")) {
            pPage = nullptr;
            for (int n = nPages; n >= 1 && pTree != nullptr; --n) {
                CObjectPtr p = pTree->GetPage(n);
                if (!p.IsNull() && ArrayHolds(p["Annots"], pWidget)) {
                    pPage = p;
                    pWidget->AddEntry("P", p);
                    break;
                }
            }
        }
        if (!HasEmptyRect(pWidget) && (pPage.IsNull() || !ArrayHolds(pPage["Annots"], pWidget))) {
            BSE_TRACE("E", kRemovalComponent, "Annotation not found.");
            return false;
        }
    }
    CObjectPtr pParent = pField["Parent"];
    CObjectPtr pCatalog = GetInput()->GetCatalog();
    CObjectPtr pForm = pCatalog.IsNull() ? CObjectPtr() : pCatalog["AcroForm"];
    // A child field is owned by its parent's /Kids, a top-level one by the form's /Fields.
    // RemoveSignatureField makes the same choice in the output, so a field missing from its owner
    // is refused here, before anything is written.
    CObjectPtr pOwners = !pParent.IsNull() ? pParent["Kids"] : pForm.IsNull() ? CObjectPtr() : pForm["Fields"];
    if (!ArrayHolds(pOwners, pField)) {
        BSE_TRACE("E", kRemovalComponent, "Signature field not found.");
        return false;
    }
    m_signaturesToRemove.push_back(pSettings);
    return true;
}

bool CSigner::CollectSignatures(int nMask) {
    if (GetInput() == nullptr || !GetInput()->HasCatalog())
        return true;
    bool bResult = true;
    for (int i = 0, n = GetInputFieldCount(); i < n; ++i) {
        std::unique_ptr<CSignatureSettings> p(GetInputFieldSettings(i));
        if (!p)
            continue;
        // Mask value 1 takes signed fields, 2 takes unsigned ones, and 3 takes both. With mask 2 a
        // signed field fails all three tests and is skipped.
        const bool bTaken = (nMask & 3) == 3 || ((nMask & 1) != 0 && p->m_bSigned) || ((nMask & 2) != 0 && !p->m_bSigned);
        if (!bTaken)
            continue;
        // The settings are kept in m_collectedSignatures because the removal queue points to them;
        // moving the unique_ptr does not move the object, so the queued pointer stays valid. A
        // field that cannot be queued makes the answer false but does not stop the loop.
        if (MarkSignatureForRemoval(p.get()))
            m_collectedSignatures.push_back(std::move(p));
        else
            bResult = false;
    }
    return bResult;
}

bool CSigner::RemoveSignatureField(CSignatureSettings* pSettings, const CObjectPtr& pFields, bool bInPlace) {
    CFileImpl* pOut = GetOutputFile();
    if (pSettings == nullptr || pOut == nullptr)
        return false;
    // An update in place keeps the object numbers of the input, so the number in the settings can
    // be looked up in the output. In a full copy an object may have a new number, and the field is
    // reached through the mapping from input to copy.
    CObjectPtr pField = bInPlace ? pOut->GetObject(pSettings->m_nObjNumber, 0)
                                 : pOut->GetCopiedObject(GetInputFile(), pSettings->m_nObjNumber);
    if (pField.IsNull() || !pField->IsDictionary()) {
        BSE_TRACE("E", kRemovalComponent, "Unable to find signature field to remove.");
        return false;
    }
    CBTree* pTree = GetOutput()->GetPageTree();
    const int nPages = GetOutput()->GetPageCount();
    for (const CObjectPtr& pWidget : WidgetsOf(pField)) {
        bool bRemoved = false;
        CObjectPtr pOwnPage = pWidget["P"];
        // Round 0 tries the page named by the widget's own /P, the following rounds the pages of
        // the tree without the one already tried. Success on the own page ends the search; when
        // the widget is found by searching, the loop goes on and takes it off the other pages too.
        for (int n = 0; n <= nPages && pTree != nullptr; ++n) {
            CObjectPtr pPage = n == 0 ? pOwnPage : pTree->GetPage(n);
            if (pPage.IsNull() || !pPage->IsDictionary() || (n > 0 && IsSameObject(pPage, pOwnPage)))
                continue;
            CObjectPtr pAnnots = pPage["Annots"];
            if (RemoveFromArray(pAnnots, pWidget) == 0)
                continue;
            bRemoved = true;
            // An /Annots array left empty is dropped from the page. An indirect array is written
            // by itself, whereas a direct one travels with the page, which is marked in both
            // cases.
            if (pAnnots->GetSize() == 0)
                pPage->DeleteEntry("Annots");
            else if (pAnnots->IsIndirect())
                MarkChanged(pAnnots);
            MarkChanged(pPage);
            if (n == 0)
                break;
        }
        if (!bRemoved && !HasEmptyRect(pWidget)) {
            BSE_TRACE("E", kRemovalComponent, "Annot not found.");
            return false;
        }
    }
    CObjectPtr pParent = pField["Parent"];
    CObjectPtr pOwners = pParent.IsNull() ? pFields : pParent["Kids"];
    if (RemoveFromArray(pOwners, pField) == 0) {
        BSE_TRACE("E", kRemovalComponent, "Signature field not found.");
        return false;
    }
    if (pOwners->IsIndirect())
        MarkChanged(pOwners);
    if (!pParent.IsNull())
        MarkChanged(pParent);
    // A certification signature is also referred to by the catalog's /Perms, for example under
    // /DocMDP. Left there, the entry would go on naming a removed signature, so entries that lead
    // to this field's value go too.
    CObjectPtr pV = pField["V"];
    CObjectPtr pCatalog = GetOutput()->GetCatalog();
    CObjectPtr pPerms = pCatalog.IsNull() || pV.IsNull() ? CObjectPtr() : pCatalog["Perms"];
    if (!pPerms.IsNull() && pPerms->IsDictionary()) {
        // The keys are collected first and deleted afterwards, since deleting during the walk
        // would change the dictionary that GetNext is stepping through.
        std::vector<std::string> keys;
        for (int i = pPerms->GetBegin(); i != pPerms->GetEnd(); i = pPerms->GetNext(i)) {
            const char* szKey = pPerms->GetKey(i);
            if (szKey != nullptr && IsSameObject(pPerms[szKey], pV))
                keys.emplace_back(szKey);
        }
        for (const std::string& key : keys)
            pPerms->DeleteEntry(key.c_str());
        if (!keys.empty()) {
            if (pPerms->GetSize() == 0)
                pCatalog->DeleteEntry("Perms");
            else if (pPerms->IsIndirect())
                MarkChanged(pPerms);
            pCatalog->SetDirty(true);
        }
    }
    return true;
}

bool CSigner::RemoveSignatureFields(bool bInPlace) {
    if (m_signaturesToRemove.empty())
        return true;
    CObjectPtr pCatalog = GetOutput()->GetCatalog();
    CObjectPtr pForm = pCatalog.IsNull() ? CObjectPtr() : pCatalog["AcroForm"];
    CObjectPtr pFields = pForm.IsNull() ? CObjectPtr() : pForm["Fields"];
    // Every removal must succeed: a failure is not hidden by a later success.
    bool bResult = true;
    for (CSignatureSettings* p : m_signaturesToRemove)
        bResult = RemoveSignatureField(p, pFields, bInPlace) && bResult;
    if (!pFields.IsNull() && pFields->IsIndirect())
        MarkChanged(pFields);
    else if (!pForm.IsNull() && pForm->IsIndirect())
        pForm->SetDirty(true);
    else if (!pCatalog.IsNull())
        pCatalog->SetDirty(true);
    if (!pForm.IsNull() && pForm->IsDictionary()) {
        // /SigFlags is worked out again from what remains: 3 (signatures exist, append only) when
        // a field still holds a value, 1 when only empty signature fields are left, 0 when there
        // are none, in which case the entry is deleted. Removing the signed one of two signature
        // fields thus turns 3 into 1.
        bool bAny = false, bSigned = false;
        ScanSignatureFields(pFields, false, 0, bAny, bSigned);
        const int64_t nNew = bSigned ? 3 : bAny ? 1 : 0;
        CObjectPtr pFlags = pForm["SigFlags"];
        const int64_t nOld = !pFlags.IsNull() && pFlags->IsInteger() ? pFlags->GetIntegerValue() : 0;
        if (nNew != nOld) {
            if (nNew == 0)
                pForm->DeleteEntry("SigFlags");
            else
                pForm->AddEntry("SigFlags", CObjectPtr(new CIntegerObject(nNew)));
            if (!pForm->IsIndirect())
                pCatalog->SetDirty(true);
        }
        // The security store serves to validate signatures, so it goes once no signed field
        // remains. It stays when m_pDSS exists, because this signer may then have entries of its
        // own for it.
        if (!bSigned && !m_pDSS && !pCatalog["DSS"].IsNull()) {
            pCatalog->DeleteEntry("DSS");
            pCatalog->SetDirty(true);
        }
        MarkChanged(pForm);
    }
    MarkChanged(pCatalog);
    GetOutput()->SetChanged(true);
    return bResult;
}

// Version and level are only raised, never lowered, so calls for several signatures add up. A
// certification signature followed by a CAdES one takes 1.4 to 1.6 and then to 1.7, with level 2.
void CSigner::AddSignatureVersionNeeds(CVersion& version, int& nLevel, const CSignatureSettings* pSettings) {
    if (pSettings == nullptr)
        return;
    auto atLeast = [&](int nMajor, int nMinor) { version = std::max(version, CVersion(nMajor, nMinor)); };
    if (pSettings->m_nType == CSignatureSettings::eDocMDP) {
        atLeast(1, 6);
    } else if (pSettings->m_nType == CSignatureSettings::eDocTimeStamp) {
        atLeast(1, 7);
        nLevel = std::max(nLevel, 1);
    } else if (pSettings->m_nType == CSignatureSettings::eSignature && pSettings->m_subFilter == "ETSI.CAdES.detached") {
        atLeast(1, 7);
        nLevel = std::max(nLevel, 2);
    }
}

bool CSigner::OpenInput(IByteStream* pStream, const CString& password) {
    GetInput()->SetOpenInitialDocument(false);
    return COCRProcessor::OpenInput(pStream, password);
}

// Copies the input file's bytes to the stream unchanged.
bool CSigner::CopyInputBytes(IByteStream* pStream) {
    IByteStream* pInput = GetInputFile() != nullptr ? GetInputFile()->GetInputStream() : nullptr;
    if (pInput == nullptr || pStream == nullptr || !pInput->Seek(0))
        return false;
    std::vector<unsigned char> buffer(65536);
    for (;;) {
        const size_t n = pInput->Read(buffer.data(), buffer.size());
        if (n == 0)
            break;
        if (pStream->Write(buffer.data(), n) != n)
            return false;
    }
    return true;
}

void CSigner::ApplyVersionNeeds(const CVersion& version, int nLevel) {
    CDocument* pOut = GetOutput();
    pOut->RequireVersion(version.m_nMajor, version.m_nMinor);
    if (nLevel > 0 && pOut->GetComplianceCode() < 0x2000)
        pOut->AddExtension("ESIC", version, nLevel);
}

// Has the annotation layer make the appearance of every widget on the input's pages. False
// when one could not be made (without the annotation layer none can): /NeedAppearances then
// stays, so that the fields keep how they look.
bool CSigner::CreateWidgetAppearances() {
    CDocument* pIn = GetInput();
    const SAnnotationQueries& queries = GetAnnotationQueries();
    bool bAll = queries.m_pfnCreateAppearance != nullptr;
    for (int n = 1, nPages = pIn->GetPageCount(); bAll && n <= nPages; ++n) {
        CObjectPtr pPage = pIn->GetPageTree()->GetPage(n);
        CObjectPtr pAnnots = pPage.IsNull() ? CObjectPtr() : pPage["Annots"];
        for (int i = 0, nAnnots = !pAnnots.IsNull() && pAnnots->IsArray() ? pAnnots->GetSize() : 0; bAll && i < nAnnots; ++i) {
            CObjectPtr pAnnot = pAnnots[i];
            if (!pAnnot.IsNull() && pAnnot->IsDictionary() && IsName(pAnnot["Subtype"].Get(), "Widget"))
                bAll = queries.m_pfnCreateAppearance(pIn, pAnnot.Get(), nullptr);
        }
    }
    if (!bAll)
        BSE_TRACE("I", kRemovalComponent, "NeedAppearances kept: the appearances of the form fields could not be made.");
    return bAll;
}

bool CSigner::SignDocument(IByteStream* pStream, const CString& userPassword, const CString& ownerPassword,
                           int nPermissions, int nKeyBits, const char* szStreamCipher, const char* szStringCipher) {
    try {
        return RunSignDocument(pStream, userPassword, ownerPassword, nPermissions, nKeyBits, szStreamCipher,
                               szStringCipher);
    } catch (BSE::IError* pError) {
        BSE::ReportError(m_pErrorContext, pError);
    } catch (...) {
        BSE::ReportError(m_pErrorContext, new BSE::CError(MSG::kUnknownFatalError));
    }
    return false;
}

bool CSigner::RunSignDocument(IByteStream* pStream, const CString& userPassword, const CString& ownerPassword,
                              int nPermissions, int nKeyBits, const char* szStreamCipher, const char* szStringCipher) {
    CDocument* pIn = GetInput();
    if (pIn == nullptr || !pIn->HasCatalog() || pStream == nullptr)
        return false;
    CDocument* pOut = GetOutput();
    const bool bLinearize = GetLinearize() || GetLinearizeUnlessLarger();
    if (pOut->GetComplianceCode() == 0x2000 && bLinearize) {
        BSE::ReportError(m_pErrorContext, new CError(MSG::kInvalidComplianceSpecified));
        return false;
    }
    bool bTemplates = true;
    if (m_bSignTemplates)
        FindSignatureTemplates();
    if (pIn->NeedsRendering() && (!m_templateSignatures.empty() || m_pSettings != nullptr || HasStamps())) {
        BSE::ReportError(m_pErrorContext, new CError(MSG::kFileContainsUnrenderedXFAFields));
        return false;
    }
    CVersion version(1, 4);
    int nLevel = 0;
    AddSignatureVersionNeeds(version, nLevel, m_pSettings);
    for (const auto& p : m_templateSignatures)
        AddSignatureVersionNeeds(version, nLevel, p.get());

    CObjectPtr pInForm = pIn->GetCatalog()["AcroForm"];
    CObjectPtr pInFlags = pInForm.IsNull() ? CObjectPtr() : pInForm["SigFlags"];
    // Value 2 of /SigFlags is the append-only bit: rewriting the file would break the byte ranges
    // of its signatures, so such an input gets an incremental update even if none was asked for. A
    // full copy is possible again when as many signatures are to be removed as the form has
    // top-level fields; with three fields and one removal the input still counts as signed.
    bool bSigned = !pInFlags.IsNull() && pInFlags->IsInteger() && (pInFlags->GetIntegerValue() & 2) != 0;
    if (bSigned && !m_signaturesToRemove.empty())
        bSigned = static_cast<int>(m_signaturesToRemove.size()) < GetInputFieldCount();

    bool bStampError = false;
    if (m_bIncrementalUpdate || bSigned) {
        // An incremental update keeps the original bytes, so it can neither encrypt an unencrypted
        // input nor linearize it. Both are refused before the first byte is written.
        if ((!GetInputFile()->IsEncrypted() && (!userPassword.IsEmpty() || !ownerPassword.IsEmpty() || nPermissions != -1)) ||
            bLinearize) {
            BSE::ReportError(m_pErrorContext, new CError(MSG::kInputDocumentMustNotBeSigned));
            return false;
        }
        if (!CopyInputBytes(pStream))
            return false;
        const TPDFCompliance nCompliance = pIn->GetComplianceCode();
        if (!pOut->Open(pStream, CTextString(!userPassword.IsEmpty() ? userPassword : ownerPassword), true))
            return false;
        pOut->SetCompliance(nCompliance);
        ApplyVersionNeeds(version, nLevel);
        RegisterFiles();
        if (!RemoveLegacyStamps(true, true)) {
            pOut->Close();
            return false;
        }
        if (HasStamps()) {
            // An answer of 2 ends the run. With 1 the run goes on and the file is finished, but
            // bStampError makes the final result false.
            const int n = BeginStamping(true);
            if (n == 2) {
                pOut->Close();
                return false;
            }
            bStampError = n == 1 || !StampAllPages();
            if (!EndStamping()) {
                pOut->Close();
                return false;
            }
        }
        // The order matters: the configured signature comes last, so that the security store, the
        // template fields and the removals are already in the bytes it covers.
        if (m_pDSS)
            WriteSecurityStore();
        for (const auto& p : m_templateSignatures)
            bTemplates = CreateSignature(p.get(), true, false, false, true) && bTemplates;
        bool bWork = RemoveSignatureFields(true) && bTemplates;
        if (m_pSettings != nullptr)
            bWork = CreateSignature(m_pSettings, m_bCreateField, m_bPrepare, m_bSign, true);
        const bool bClosed = pOut->Close();
        return bClosed && bWork && !bStampError;
    }

    // A full copy.
    pOut->SetCompliance(pIn->GetComplianceCode());
    const CCompliance* pCompliance = pOut->GetCompliance();
    // PDF/A-1 is based on PDF 1.4, while these two signature types raise the version to 1.6 or
    // 1.7, so they are refused unless the loss of conformance was allowed.
    if (m_pSettings != nullptr && pCompliance->IsPDFA() && pCompliance->GetPart() == 1 && !m_bAllowComplianceLoss &&
        (m_pSettings->m_nType == CSignatureSettings::eDocMDP || m_pSettings->m_nType == CSignatureSettings::eDocTimeStamp)) {
        BSE::ReportError(GetOutputFile() != nullptr ? static_cast<BSE::IErrorContext*>(GetOutputFile()) : m_pErrorContext,
                         new CError(MSG::kSignatureWouldDestroyPDFACompliance));
        return false;
    }
    CObjectPtr pNeed = pInForm.IsNull() ? CObjectPtr() : pInForm["NeedAppearances"];
    const bool bDropNeedAppearances = !pNeed.IsNull() && pNeed->IsBoolean() && pNeed->GetBooleanValue() &&
                                      CreateWidgetAppearances();
    pOut->RequireVersion(version.m_nMajor, version.m_nMinor);
    // PDF/A forbids encryption. With m_bAllowEncryption the output keeps its PDF version but gives
    // up the PDF/A claim; this happens before Create, which is given the passwords.
    const bool bEncrypt = !userPassword.IsEmpty() || !ownerPassword.IsEmpty() || nPermissions != -1;
    if (bEncrypt && pOut->GetCompliance()->IsPDFA() && m_bAllowEncryption)
        pOut->SetCompliance(CCompliance(pOut->GetCompliance()->GetVersion()).GetCode());

    CString user(userPassword), owner(ownerPassword);
    std::string streamCipher(szStreamCipher != nullptr ? szStreamCipher : "");
    std::string stringCipher(szStringCipher != nullptr ? szStringCipher : "");
    if (!TakeOverEncryption(nPermissions, nKeyBits, streamCipher, stringCipher, owner))
        return false;
    if ((!streamCipher.empty() || !stringCipher.empty()) && !pOut->GetCompliance()->IsPDFA())
        pOut->MergeCompliance(kCompliancePDF16);
    CString fileID;
    if (GetInputFile()->GetID() != nullptr)
        fileID = GetInputFile()->GetIDPart(0);
    if (!pOut->Create(pStream, user, owner, nPermissions, nKeyBits, streamCipher.empty() ? nullptr : streamCipher.c_str(),
                      stringCipher.empty() ? nullptr : stringCipher.c_str(), fileID, !bLinearize, true)) {
        pOut->Close();
        return false;
    }
    GetOutputFile()->SetLinearize(bLinearize, GetLinearizeUnlessLarger());
    bool bOk = PrepareCopy() && RemoveLegacyStamps(false, false);
    if (bOk && HasStamps()) {
        const int n = BeginStamping(false);
        bOk = n != 2;
        bStampError = n == 1;
    }
    bOk = bOk && CopyPages(1, pIn->GetPageCount()) && FinishCopy();
    if (bOk)
        ApplyVersionNeeds(version, nLevel);
    if (bOk && bDropNeedAppearances) {
        CObjectPtr pOutForm = pOut->GetCatalog()["AcroForm"];
        if (!pOutForm.IsNull() && pOutForm->IsDictionary()) {
            pOutForm->DeleteEntry("NeedAppearances");
            MarkChanged(pOutForm->IsIndirect() ? pOutForm : pOut->GetCatalog());
        }
    }
    if (bOk && HasStamps())
        bOk = EndStamping();
    if (!bOk) {
        pOut->Close();
        return false;
    }
    bool bWork = true;
    // Unlike the update in place, the first template field that fails ends the loop, and then
    // neither the removals nor the configured signature run.
    for (const auto& p : m_templateSignatures)
        if (!(bWork = CreateSignature(p.get(), true, false, false, false)))
            break;
    if (bWork)
        bWork = RemoveSignatureFields(false);
    DiscardLinearizedSignature();
    if (bWork && m_pSettings != nullptr)
        bWork = CreateSignature(m_pSettings, m_bCreateField, m_bPrepare, m_bSign, false);
    const bool bClosed = pOut->Close();
    // A signature prepared for the linearized output is signed in what Close wrote.
    if (HasLinearizedSignature())
        bWork = bClosed && SignLinearizedOutput(pStream) && bWork;
    DiscardLinearizedSignature();
    return bClosed && bWork && !bStampError;
}

} // namespace PDF
