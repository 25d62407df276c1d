// Recovery of damaged cross-reference data: scanning the file for objects and trailers.
#include "base/error.h"
#include "base/messagecodes.h"
#include "base/trace.h"
#include "pdf/objects/error.h"
#include "pdf/objects/indirect.h"
#include "pdf/objects/lexer.h"
#include "pdf/objects/parser.h"
#include "pdf/objects/pdffile.h"
#include "base/limits.h"

namespace PDF {

bool CFileImpl::RecoverXRefTable(bool bIntoRecoveryTable, bool bTakeTrailer) {
    BSE_TRACE("E", "PDF File", "Recover XRef table.");
    m_bRecovered = true;
    if (m_pParser == nullptr)
        return false;
    CScanner& s = m_pParser->GetScanner();
    CScannerState saved;
    s.SaveState(saved);
    CXRefTable* pTarget = &m_recoveryTable;
    if (!bIntoRecoveryTable) {
        m_bTableComplete = false;
        m_mainTable.Clear();
        m_nHeaderOffset = 0;
        m_pParser->Seek(0);
        pTarget = &m_mainTable;
    }
    m_recoveryTable.Clear();
    const bool bRecord = s.m_bRecordPosition;
    s.m_bRecordPosition = true;
    s.Rewind();

    bool bTrailer = false;
    // The two tokens before the current one.
    int nKind1 = eTokInvalid, nKind2 = eTokInvalid;
    int64_t nValue1 = 0, nValue2 = 0, nStart1 = 0, nStart2 = 0;
    bool bHaveToken = false;
    for (;;) {
        if (!bHaveToken && !s.NextToken())
            break;
        bHaveToken = false;
        const int nKind = s.m_nKind;
        if (nKind == eTokStream) {
            s.SkipStreamLineEnd();
            s.FindEndStream();
        } else if (nKind == eTokObj && nKind1 == eTokInteger && nKind2 == eTokInteger && nValue2 > 0 &&
                   nValue2 < kMaxObjectNumber && nValue1 >= 0 && nValue1 <= INT32_MAX) {
            const int n = static_cast<int>(nValue2);
            const int g = static_cast<int>(nValue1);
            const int64_t nPosition = nStart2 - m_nHeaderOffset;
            bool bIgnore = false;
            if (bIntoRecoveryTable) {
                CObjectPtr pExisting = m_mainTable.GetObject(n, g);
                if (!pExisting.IsNull()) {
                    const int64_t nAt = pExisting->Tell();
                    if (nAt == nPosition) {
                        bIgnore = true;
                    } else if (pExisting->IsDirty()) {
                        bIgnore = !pExisting->GetValueObject().IsNull();
                    } else if (nAt == 0) {
                        // Loading reads through this scanner: the scan goes on where it was.
                        CScannerState here;
                        s.SaveState(here);
                        bIgnore = pExisting->Load();
                        s.RestoreState(here);
                    } else if (nAt > 0) {
                        CScannerState here;
                        s.SaveState(here);
                        if (s.Seek(m_nHeaderOffset + nAt) && s.NextToken() && s.m_nKind == eTokInteger &&
                            s.m_nIntValue == n && s.NextToken() && s.m_nKind == eTokInteger && s.NextToken() &&
                            s.m_nKind == eTokObj)
                            bIgnore = true;
                        s.RestoreState(here);
                    }
                }
            }
            if (!bIgnore)
                pTarget->SetEntry(n, g, nPosition, -1, -1);
        } else if (nKind == eTokTrailer) {
            CObjectPtr pD = m_pParser->ReadTrailerDictionary();
            bHaveToken = true; // the token after the dictionary is looked at next
            if (bTakeTrailer && !pD.IsNull() && pD->IsDictionary()) {
                if (m_pTrailer.IsNull() || !m_pTrailer->IsDictionary() || m_pTrailer->IsIndirect()) {
                    m_pTrailer = pD;
                } else if (m_pTrailer.Get() != pD.Get()) {
                    for (int i = pD->GetBegin(); i != pD->GetEnd(); i = pD->GetNext(i))
                        m_pTrailer->AddEntry(pD->GetKey(i), pD->GetValue(i));
                }
                if (CObjectPtr p = (*pD)["Root"])
                    m_pRoot = p;
                if (CObjectPtr p = (*pD)["Encrypt"])
                    m_pEncrypt = p;
                if (CObjectPtr p = (*pD)["Info"])
                    m_pInfo = p;
                CObjectPtr pID = (*pD)["ID"];
                if (!pID.IsNull() && pID->IsArray() && pID->GetSize() == 2) {
                    CObjectPtr a = pID[0], b = pID[1];
                    m_id[0] = a.IsNull() ? CString() : a->GetStringValue();
                    m_id[1] = b.IsNull() ? CString() : b->GetStringValue();
                }
                bTrailer = true;
            }
            nKind1 = nKind2 = eTokInvalid;
            continue;
        }
        nKind2 = nKind1;
        nValue2 = nValue1;
        nStart2 = nStart1;
        nKind1 = nKind;
        nValue1 = s.m_nIntValue;
        nStart1 = s.m_nTokenStart;
    }
    s.m_bRecordPosition = bRecord;
    s.RestoreState(saved);

    if (bTrailer || pTarget == &m_mainTable)
        NotifyRepair();
    if (!bTakeTrailer) {
        if (!bIntoRecoveryTable)
            m_bTableComplete = true;
        return true;
    }
    if (!bTrailer) {
        BSE::ReportError(this, new CError(MSG::kFileTrailerDictionaryIsMissingOr));
        return false;
    }
    const int nRoot = m_pRoot.IsNull() ? 0 : m_pRoot->GetObjNumber();
    // A root that the trailer names but no table entry holds (an unresolved reference) is
    // missing too.
    const CXRefEntry& root = m_mainTable.GetEntry(nRoot);
    const bool bNoEntry = root.m_nType == eXRefFree || (root.m_nType == eXRefInUse && root.m_nPosition < 0);
    if (m_pRoot.IsNull() || nRoot <= 0 || nRoot >= m_mainTable.GetSize() || bNoEntry) {
        BSE::ReportError(this, new CError(MSG::kRootObjectWasNotFound));
        return false;
    }
    if (!bIntoRecoveryTable)
        m_bTableComplete = true;
    return true;
}

bool CFileImpl::RecoverObject(int nObjNumber) {
    if (!m_bRecovered)
        RecoverXRefTable(true, false);
    const CXRefEntry e = m_recoveryTable.GetEntry(nObjNumber);
    if (e.m_nType == eXRefFree)
        return false;
    if (e.m_nType == eXRefInUse)
        m_mainTable.SetEntry(nObjNumber, e.m_nSecond, e.m_nPosition, -1, -1);
    else
        m_mainTable.SetEntry(nObjNumber, 0, 0, static_cast<int>(e.m_nPosition), e.m_nSecond);
    NotifyRepair();
    m_recoveryTable.Remove(nObjNumber);
    return true;
}

} // namespace PDF
