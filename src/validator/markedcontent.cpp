// Marked content in content streams: BDC, BMC, MP/DP and EMC with their property lists
// (optional content, associated files, spans, metadata) and the check of a marked-content
// identifier against the structure tree's parent tree.
#include <cstring>

#include "base/messagecodes.h"
#include "base/trace.h"
#include "pdf/objects/values.h"
#include "validator/contentchecks.h"
#include "validator/contentvalidator.h"
#include "validator/validator.h"

namespace PDF {

namespace {

// Follows marked-content operators as the content stream is read and ties MCIDs to the structure
// tree's parent tree. The two setters supply the parent tree state, so they must run before the
// content whose MCIDs depend on it. BeginMarkedContent lets the base class push a level, resolves
// the property list and hands it to the tag checks and CheckMcid. m_noUnicodeNeeded holds one
// value per open level, indexed by m_nVisibilityDepth. MarkedContentEnd reports at the close if no
// MCID was confirmed on the way.
bool IsFileSpecArray(const CObjectPtr& p) {
    if (p.IsNull() || !p->IsArray() || p->GetSize() < 1)
        return false;
    CObjectPtr pFirst = p[0];
    return !pFirst.IsNull() && pFirst->IsDictionary() && IsName(pFirst["Type"].Get(), "Filespec");
}

bool IsTag(const char* szTag, const char* szName) { return szTag != nullptr && std::strcmp(szTag, szName) == 0; }

} // namespace

void CContentValidator::SetStructParent(const CObjectPtr& pElement) {
    m_pStructParentElement = pElement;
    // Object flag 0x40000 is the one CheckMcid tests on an element reached through an MCID. A null
    // element gives false without a lookup.
    m_bStructParentActualText =
        !pElement.IsNull() && (m_pValidator->GetObjectFlags(ObjectNumber(pElement.Get())) & 0x40000) != 0;
}

void CContentValidator::SetParentTreeEntry(const CObjectPtr& pEntry, const CObjectPtr& pPage,
                                           const CObjectPtr& pStream, const CObjectPtr& pOwner) {
    m_pParentTreeEntry = pEntry;
    m_pMcrPage = pPage;
    m_pMcrStream = pStream;
    m_pMcrStreamOwner = pOwner;
}

// A single name operand is a key into the Properties resources and marks the resources as used;
// everything else is parsed as an inline object. For example, /Span /P1 BDC looks up P1, while
// /Span <</Lang (en)>> BDC parses the dictionary. No operands give null.
CObjectPtr CContentValidator::PropertyList(SOperand* pProperties, int nCount) {
    if (pProperties == nullptr || nCount <= 0)
        return CObjectPtr();
    if (nCount == 1 && pProperties->m_nType == eTokName) {
        m_bResourcesUsed = true;
        return Lookup("Properties", pProperties->m_name.GetString());
    }
    return ParseOperandObject(m_pValidator, pProperties, nCount);
}

void CContentValidator::BeginMarkedContent(const char* szTag, SOperand* pProperties, int nCount) {
    CValidator* v = m_pValidator;
    v->OnCheckpoint();
    const int nUncounted = m_nUncountedMarked;
    // The parser pushes a level, or reports the overflow once and counts the level so that
    // its EMC pops nothing that was pushed before it.
    CContentTraverser::BeginMarkedContent(szTag, pProperties, nCount);
    // A changed counter means that no level was pushed. Going on would write to the
    // m_noUnicodeNeeded entry of the enclosing level.
    if (m_nUncountedMarked != nUncounted)
        return;
    // The new level inherits from the enclosing one. This runs before the early returns, so a
    // level without tag or properties also gets a defined value.
    m_noUnicodeNeeded[m_nVisibilityDepth] = m_noUnicodeNeeded[m_nVisibilityDepth - 1];
    if (szTag == nullptr)
        return;
    CObjectPtr pList = PropertyList(pProperties, nCount);
    if (pList.IsNull())
        return;
    if (IsTag(szTag, "OC"))
        v->MarkOCUsage(pList);
    else if (IsTag(szTag, "AF")) {
        if (IsFileSpecArray(pList))
            v->CheckAssociatedFiles(pList);
    } else if (IsTag(szTag, "Span") && pList->IsDictionary()) {
        CObjectPtr pActualText = pList["ActualText"];
        // A string ActualText sets 1 and another type sets 0, even if 1 was inherited; without the
        // key the inherited value stays.
        if (!pActualText.IsNull())
            m_noUnicodeNeeded[m_nVisibilityDepth] = pActualText->IsString() ? 1 : 0;
    }
    if (!pList->IsDictionary())
        return;
    // Any marked-content sequence may name its language.
    v->CheckLanguage(pList["Lang"]);
    // Artifacts lie outside the logical structure, so an MCID on one is not looked up in the
    // parent tree.
    if (!IsTag(szTag, "Artifact") && v->m_bStructTreeUsable) {
        CObjectPtr pMcid = pList["MCID"];
        if (!pMcid.IsNull() && pMcid->IsInteger())
            CheckMcid(pMcid->GetIntegerValue());
    }
    CObjectPtr pMetadata = pList["Metadata"];
    if (!pMetadata.IsNull())
        v->OnMetadata(pMetadata);
}

void CContentValidator::MarkPoint(const char* szTag, SOperand* pProperties, int nCount) {
    CValidator* v = m_pValidator;
    v->OnCheckpoint();
    CContentTraverser::MarkPoint(szTag, pProperties, nCount);
    if (szTag == nullptr)
        return;
    // A marked point encloses no content, so unlike BeginMarkedContent this leaves
    // m_noUnicodeNeeded alone.
    CObjectPtr pList = PropertyList(pProperties, nCount);
    if (pList.IsNull())
        return;
    if (IsTag(szTag, "AF") && v->GetComplianceOfRun().IsPDFA() && v->GetComplianceOfRun().GetPart() == 3 &&
        IsFileSpecArray(pList)) {
        BSE::CError* p = v->NewIssue(MSG::kKeyHasAValueWhichIsProhibited_00418609, 0x2, "key", "AF");
        p->Add("val", "of a file specification dictionary");
        BSE::ReportError(v, p);
    }
    if (pList->IsDictionary()) {
        CObjectPtr pMetadata = pList["Metadata"];
        if (!pMetadata.IsNull())
            v->OnMetadata(pMetadata);
    }
}

void CContentValidator::EndMarkedContent() {
    // Must be tested before the base call changes the counters. In BMC EMC EMC the second EMC
    // arrives with both at zero and is reported; a level counted after an overflow still has its
    // EMC to come and is not.
    if (m_nVisibilityDepth == 0 && m_nUncountedMarked == 0 && m_pValidator->m_bConversionHints)
        BSE::ReportError(m_pValidator, m_pValidator->NewIssue(MSG::kMarkedContentStackOverOrUnderflowOccurred_83420519, 0x2));
    CContentTraverser::EndMarkedContent();
}

// With m_bConversionHints, failures are reported and m_iStructureFlags collects the outcome, bit 4
// standing for a confirmed reference. Without it, the one effect is on m_noUnicodeNeeded.
void CContentValidator::CheckMcid(int64_t nMcid) {
    CValidator* v = m_pValidator;
    if (v->m_bConversionHints) {
        if (!m_pStructParentElement.IsNull()) {
            v->m_iStructureFlags |= 2;
            BSE::CError* p = v->NewIssue(MSG::kValueOfTheKeyMustBeOfType_83420603, 0x20000, "key", "in ParentTree");
            p->Add("type", "array for MCID");
            BSE::ReportError(v, p);
            return;
        }
        if (m_pParentTreeEntry.IsNull()) {
            BSE_TRACE("I", "CNV", "Ignore MCID because of missing StructParents.");
            return;
        }
        // Valid identifiers run from 0 to size - 1: with three entries, 2 passes and 3 is
        // reported. The test uses the 64-bit value, before the lookup below narrows it to int.
        if (nMcid < 0 || !m_pParentTreeEntry->IsArray() || nMcid >= m_pParentTreeEntry->GetSize()) {
            v->m_iStructureFlags |= 2;
            BSE::CError* p = v->NewIssue(MSG::kMCIDValueIsInvalid, 0x20000);
            p->Add("mcid", static_cast<int>(nMcid));
            BSE::ReportError(v, p);
            return;
        }
    } else if (m_pParentTreeEntry.IsNull() || !m_pParentTreeEntry->IsArray() || nMcid < 0 ||
               nMcid >= m_pParentTreeEntry->GetSize())
        return;
    CObjectPtr pElement = m_pParentTreeEntry[static_cast<int>(nMcid)];
    const uint32_t nFlags = pElement.IsNull() ? 0 : v->GetObjectFlags(ObjectNumber(pElement.Get()));
    // Applies in both modes, and after the Span handling, so it also replaces a 0 set there for
    // the same level.
    if (nFlags & 0x40000)
        m_noUnicodeNeeded[m_nVisibilityDepth] = 1;
    if (!v->m_bConversionHints)
        return;
    if (pElement.IsNull() || !pElement->IsDictionary()) {
        BSE::CError* p = v->NewIssue(MSG::kMCIDValueIsInvalid, 0x20000);
        p->Add("mcid", static_cast<int>(nMcid));
        BSE::ReportError(v, p);
        return;
    }
    // Here 0x20000 is an object flag, unrelated to the same number passed to NewIssue. The parent
    // tree entry is just one direction of the link: the element must also refer back to this MCID
    // on the same page or stream.
    if (nFlags & 0x20000) {
        if (v->HasMarkedContentReference(pElement, m_pMcrPage, m_pMcrStream, m_pMcrStreamOwner, nMcid)) {
            // One confirmed reference is enough to keep MarkedContentEnd silent.
            m_bStructParentsUnreferenced = false;
            v->m_iStructureFlags |= 4;
            return;
        }
        v->m_iStructureFlags |= 2;
        BSE::CError* p = v->NewIssue(MSG::kStructureElementIsMissingTheChildForMCID, 0x20000);
        p->Add("mcid", static_cast<int>(nMcid));
        BSE::ReportError(v, p);
        return;
    }
    v->m_iStructureFlags |= 2;
    BSE::ReportError(v, v->NewIssue(MSG::kStructuralParentEntryIsNotA, 0x20000));
}

void CContentValidator::MarkedContentEnd() {
    CValidator* v = m_pValidator;
    if (!v->m_bConversionHints || !m_bStructParentsUnreferenced)
        return;
    BSE::CError* p = v->NewIssue(MSG::kValueOfTheKeyIsButMustBe_03428607, 0x20000, "key", "StructParents");
    p->Add("v1", "present");
    p->Add("v2", "omitted because there are no marked-content references");
    BSE::ReportError(v, p);
    if (v->m_bMarkErrorObjects) {
        // The stream takes precedence over the page as the object to mark. Flags are stored by
        // object number, so a direct object is left out.
        CObject* pOwner = !m_pMcrStream.IsNull() ? m_pMcrStream.Get() : m_pMcrPage.Get();
        if (pOwner != nullptr && pOwner->IsIndirect())
            v->SetObjectFlags(pOwner->GetObjNumber(), 0x10000);
    }
}

} // namespace PDF
