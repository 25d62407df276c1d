// The PDF file opened from a stream: header, cross-reference chain, objects and loading.
#include "pdf/objects/pdffile.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <cstring>
#include <set>

#include "base/error.h"
#include "base/messagecodes.h"
#include "base/trace.h"
#include "pdf/objects/error.h"
#include "pdf/objects/generator.h"
#include "pdf/objects/indirect.h"
#include "pdf/objects/parser.h"
#include "base/limits.h"

namespace PDF {

namespace {

constexpr const char* kComponent = "PDF File";

// The object itself, or the value of an indirect object.
CObjectPtr Resolve(const CObjectPtr& p) {
    return !p.IsNull() && p->IsIndirect() ? p->GetValueObject() : p;
}

bool ReportsEverything(BSE::IErrorContext* pContext) {
    BSE::CErrorHandler* pHandler = BSE::GetErrorHandler(pContext);
    return pHandler != nullptr && pHandler->GetThreshold() == 0;
}

} // namespace

CFileImpl::CFileImpl(BSE::IErrorContext* pParent) : CFile(pParent), m_mainTable(this), m_recoveryTable(this) {}

CFileImpl::~CFileImpl() {
    // Frees what is left; writing is Close's.
    m_copyMaps.Detach([](CFileImpl* p) { return &p->GetCopyMaps(); });
    ReleaseAll();
}

void CFileImpl::OnAddContextInfo(BSE::IError* pError) {
    const char* szName = GetFileName();
    if (szName == nullptr)
        return;
    if (auto* p = dynamic_cast<BSE::CContextError*>(pError))
        p->Add("File", szName); // a name set before is kept
}

void CFileImpl::SetFileName(const char* szName) {
    m_bHasName = szName != nullptr;
    m_name = szName != nullptr ? szName : "";
}

const char* CFileImpl::GetFileName() {
    if (m_bHasName)
        return m_name.GetData();
    return m_pInput.IsNull() ? nullptr : m_pInput->GetName();
}

bool CFileImpl::AddRevisionEnd(int64_t nPosition) {
    if (std::find(m_revisionEnds.begin(), m_revisionEnds.end(), nPosition) != m_revisionEnds.end())
        return false;
    m_revisionEnds.push_back(nPosition);
    return true;
}

const int64_t* CFileImpl::GetRevisionEnd(int i) const {
    return i >= 0 && i < static_cast<int>(m_revisionEnds.size()) ? &m_revisionEnds[static_cast<size_t>(i)] : nullptr;
}

bool CFileImpl::SetRevisionEnd(int i, int64_t nEnd) {
    if (i < 0 || i >= static_cast<int>(m_revisionEnds.size()))
        return false;
    m_revisionEnds[static_cast<size_t>(i)] = nEnd;
    return true;
}

void CFileImpl::NotifyRepair() {
    NotifyListeners([this](CFileEventListener* p) { p->OnRepair(this); });
}

void CFileImpl::NotifyStructureRepair(uint32_t nCode) {
    NotifyListeners([this, nCode](CFileEventListener* p) { p->OnStructureRepaired(this, nCode); });
}

// Opening -------------------------------------------------------------------------------------

bool CFileImpl::Open(IByteStream* pStream, bool bWritable) {
    ReleaseAll();
    m_bMadeHere = false;
    m_nFirstNumberMadeAfterOpening = 0;
    m_pTarget = nullptr;
    m_pMemory = nullptr;
    m_pSecurity.reset();
    if (!SetUpStreams(pStream, bWritable)) {
        BSE::ReportError(this, new CError(MSG::kFileCouldntBeOpened));
        return false;
    }
    m_pParser.reset(new CParser(this));
    m_bCompressed = false;
    m_bDirty = false;
    m_nSavedBytes = 0;
    m_nHeaderOffset = 0;
    m_version = CVersion(0, 0);
    m_bHeaderWritten = true;
    if (!m_pParser->ReadHeader(m_bFdf)) {
        Close();
        return false;
    }
    if (m_pParser->IsHeaderMissing())
        NotifyRepair();
    m_bUpdateStarted = !bWritable;

    // Linearization probe, reporting nothing.
    int64_t nLinearizedLength = 0;
    {
        BSE::IErrorContext* pParent = SetParent(nullptr);
        CObjectPtr pHolder(new CIndirectObject(-1, this, m_pParser->Tell()));
        CObjectPtr pProbe = m_pParser->ReadIndirectObject(pHolder);
        CObjectPtr pValue = pProbe.IsNull() ? CObjectPtr() : pProbe->GetValueObject();
        if (!pValue.IsNull() && pValue->IsDictionary()) {
            CObjectPtr pFlag = (*pValue)["Linearized"];
            if (!pFlag.IsNull() && (pFlag->IsInteger() || pFlag->IsReal()) && pFlag->GetRealValue() >= 1) {
                CObjectPtr pL = (*pValue)["L"];
                const int64_t nL = pL.IsNull() ? -1 : pL->Tell();
                if (nL != 0 && nL == m_pInput->GetLength()) {
                    nLinearizedLength = nL;
                    m_pLinearization = pValue;
                }
            }
        }
        SetParent(pParent);
    }

    m_nXRefKind = eXRefUnknown;
    m_nStartPosition = 0;
    m_mainTable.Clear();
    m_bRecovered = false;
    std::vector<int>().swap(m_freeEntriesRead);
    m_nUniqueFreeEntriesRead = 0;
    m_bSplitOriginalTable = false;

    bool bError = false;
    bool bApplied = false;
    int64_t nStart = -1;
    if (m_pParser->GetStartXRef(nStart)) {
        m_nStartPosition = nStart;
        std::vector<SSection> sections;
        WalkSections(sections, bError);
        (void)nLinearizedLength;
        ApplySections(sections, bError, bApplied);
    } else {
        bError = true;
    }

    // Step 9: table and catalog.
    if (m_mainTable.GetSize() == 0 || !m_mainTable.HasFreeListHead())
        BSE::ReportError(this, new CError(MSG::kFileTrailerDictionaryIsMissingOr));
    else if (m_pRoot.IsNull())
        BSE::ReportError(this, new CError(MSG::kRootObjectWasNotFound));
    // The catalog of an encrypted file that lies in an object stream can be read only after
    // authentication: its reference stands for it until then. A root that gives no dictionary
    // (a damaged trailer's number, say) is no catalog: the scan looks for one.
    auto CatalogOf = [this](const CObjectPtr& pRoot) {
        if (!m_pEncrypt.IsNull() && !pRoot.IsNull() && pRoot->IsIndirect() &&
            m_mainTable.GetStreamNumber(pRoot->GetObjNumber()) > 0)
            return pRoot;
        CObjectPtr pValue = Resolve(pRoot);
        return !pValue.IsNull() && pValue->IsDictionary() ? pValue : CObjectPtr();
    };
    CObjectPtr pCatalog = CatalogOf(m_pRoot);

    // Step 10: repair.
    bool bRecovered = true;
    if (m_mainTable.GetSize() == 0) {
        bRecovered = RecoverXRefTable(false, pCatalog.IsNull());
    } else {
        RemoveInvalidEntries();
        if (pCatalog.IsNull() || bError || m_bScanAtOpen) {
            bRecovered = RecoverXRefTable(bApplied, pCatalog.IsNull());
            // The objects the scan read (an object stream's members, say) read references
            // before the table was complete: the entries those made are no data either.
            RemoveInvalidEntries();
            // Those read before the scan (the catalog) took the free entries their data named
            // as the data said: they are read again as everything after.
            if (!m_freeEntriesRead.empty()) {
                for (int n = 1; n < m_mainTable.GetSize(); ++n)
                    if (CIndirectObject* pObject = m_mainTable.GetHeldObject(n))
                        pObject->Unload();
                std::vector<int>().swap(m_freeEntriesRead);
                m_nUniqueFreeEntriesRead = 0;
            }
        }
    }
    if (!bRecovered) {
        Close();
        return false;
    }
    m_bTableComplete = true;

    // Step 12: revisions, oldest first.
    std::reverse(m_revisionEnds.begin(), m_revisionEnds.end());
    if (m_revisionEnds.size() >= 2 && m_revisionEnds[1] < m_revisionEnds[0])
        m_revisionEnds.erase(m_revisionEnds.begin() + 1);

    if (m_pRoot.IsNull()) {
        Close();
        return false;
    }
    // The latest trailer names the root the file reads as its catalog: one without a Root of its
    // own (an update that did not repeat it, an entry a damaged file lost) takes the root of the
    // revision before, as readers take it, so that what reads the trailer reads that catalog.
    if (!m_pTrailer.IsNull() && m_pTrailer->IsDictionary() && (*m_pTrailer)["Root"].IsNull())
        m_pTrailer->AddEntry("Root", m_pRoot);
    pCatalog = CatalogOf(m_pRoot);

    // Step 14: a higher version in the catalog.
    if (!pCatalog.IsNull() && !pCatalog->IsIndirect() && pCatalog->IsDictionary()) {
        CObjectPtr pVersion = (*pCatalog)["Version"];
        unsigned nMajor = 0, nMinor = 0;
        if (!pVersion.IsNull() && pVersion->IsName() && std::sscanf(pVersion->GetName(), "%u.%u", &nMajor, &nMinor) == 2) {
            const CCompliance catalogVersion(CVersion(static_cast<int>(nMajor), static_cast<int>(nMinor)));
            const CCompliance headerVersion(m_version);
            if (catalogVersion.GetCode() > headerVersion.GetCode())
                m_version = CVersion(static_cast<int>(nMajor), static_cast<int>(nMinor));
        }
    }
    // Step 15.
    if (ReportsEverything(this)) {
        const CCompliance version(m_version);
        if (version.GetCode() == 0 ||
            (m_compliance.GetCode() != 0 && m_compliance.GetVersion() < m_version))
            BSE::ReportError(this, new CError(MSG::kFileHeaderVersionDoesNotConform));
    }
    return true;
}

bool CFileImpl::WalkSections(std::vector<SSection>& sections, bool& bError) {
    m_id[0].Clear();
    m_id[1].Clear();
    int64_t j = m_nStartPosition;
    bool bFirst = true;
    std::set<int64_t> visited;
    const int64_t nL = m_pLinearization.IsNull() ? 0 : m_pInput->GetLength();
    for (;;) {
        // A chain that leads back to a section already read ends there.
        if (!visited.insert(j).second || static_cast<int>(visited.size()) > kMaxXRefSections)
            break;
        if (j == 0 && !m_pParser->Seek(0)) {
            bError = true;
            break;
        }
        CObjectPtr pRead = m_pParser->ReadTrailer(j);
        if (pRead.IsNull()) {
            BSE::ReportError(this, new CError(MSG::kXrefKeywordWasNotFoundOrTheXrefTableIsMalformed_8041010B));
            bError = true;
            break;
        }
        const bool bStream = pRead->IsIndirect();
        CObjectPtr pD = bStream ? pRead->GetValueObject() : pRead;
        bool bRejected = pD.IsNull() || !pD->IsDictionary();
        if (!bRejected && (*pD)["Root"].IsNull()) {
            if (m_pLinearization.IsNull()) {
                CObjectPtr pSize = (*pD)["Size"], pPrev = (*pD)["Prev"];
                bRejected = (pSize.IsNull() || !pSize->IsInteger()) && (pPrev.IsNull() || !pPrev->IsInteger());
            } else {
                bRejected = m_pRoot.IsNull();
            }
        }
        if (bRejected) {
            BSE::ReportError(this, new CError(MSG::kFileTrailerDictionaryIsMissingOr));
            bError = true;
            break;
        }
        if (m_pTrailer.IsNull())
            m_pTrailer = pD;
        if (m_pRoot.IsNull())
            m_pRoot = (*pD)["Root"];
        if (m_pEncrypt.IsNull())
            m_pEncrypt = (*pD)["Encrypt"];
        if (m_pInfo.IsNull())
            m_pInfo = (*pD)["Info"];
        CObjectPtr pID = (*pD)["ID"];
        if (!pID.IsNull() && pID->IsArray() && pID->GetSize() == 2) {
            CObjectPtr a = pID[0], b = pID[1];
            if (bFirst) {
                m_id[0] = a.IsNull() ? CString() : a->GetStringValue();
                m_id[1] = b.IsNull() ? CString() : b->GetStringValue();
            } else if (m_compliance.GetPart() == 1 && !m_pLinearization.IsNull() &&
                       m_pParser->Tell() <= nL && m_id[0].GetLength() != 0) {
                const CString& s0 = a.IsNull() ? CString::GetEmpty() : a->GetStringValue();
                const CString& s1 = b.IsNull() ? CString::GetEmpty() : b->GetStringValue();
                if (!(s0 == m_id[0]) || !(s1 == m_id[1]))
                    BSE::ReportError(this, new CError(MSG::kIDInThe1stPageAnd));
            }
        }
        if (bStream) {
            sections.push_back({pRead->Tell(), pRead});
            if (m_nXRefKind == eXRefUnknown)
                m_nXRefKind = eXRefStream;
            else
                BSE_TRACE("I", kComponent, "File XRef type %d contains XRef stream.", m_nXRefKind);
            m_bCompressed = true;
        } else {
            sections.push_back({j, CObjectPtr()});
            if (m_nXRefKind == eXRefUnknown)
                m_nXRefKind = eXRefTable;
            else if (m_nXRefKind != eXRefTable && m_nXRefKind != eXRefHybrid)
                BSE_TRACE("I", kComponent, "File XRef type %d contains XRef table.", m_nXRefKind);
        }
        CObjectPtr pXRefStm = (*pD)["XRefStm"];
        if (!pXRefStm.IsNull()) {
            CObjectPtr pResolved = Resolve(pXRefStm);
            const int64_t nPos = pResolved.IsNull() ? 0 : pResolved->Tell();
            if (nPos > 0 && visited.insert(nPos).second) {
                CObjectPtr pStream = m_pParser->ReadTrailer(nPos);
                if (!pStream.IsNull() && pStream->IsIndirect()) {
                    sections.push_back({pStream->Tell(), pStream});
                    if (m_nXRefKind == eXRefTable)
                        m_nXRefKind = eXRefHybrid;
                    else if (m_nXRefKind != eXRefHybrid)
                        BSE_TRACE("I", kComponent, "File XRef type %d contains XRefStm entry.", m_nXRefKind);
                }
            }
        }
        CObjectPtr pPrev = Resolve((*pD)["Prev"]);
        if (pPrev.IsNull())
            break;
        j = pPrev->Tell();
        if (j == -1)
            break;
        bFirst = false;
    }
    return !bError;
}

void CFileImpl::ApplySections(const std::vector<SSection>& sections, bool& bError, bool& bApplied) {
    const int nCount = static_cast<int>(sections.size());
    for (int i = nCount - 1; i >= 0; --i) {
        const SSection& e = sections[static_cast<size_t>(i)];
        bool bFirstInFile = false;
        if (i == nCount - 1)
            bFirstInFile = nCount == 1 || e.m_nPosition < sections[static_cast<size_t>(i - 1)].m_nPosition;
        else if (i == nCount - 2)
            bFirstInFile = e.m_nPosition < sections[static_cast<size_t>(i + 1)].m_nPosition;
        bool bOk;
        if (e.m_pStream.IsNull()) {
            bool bMultiple = false;
            if (e.m_nPosition == 0 && !m_pParser->Seek(0))
                bOk = false;
            else
                bOk = m_pParser->ReadXRefSection(e.m_nPosition, m_mainTable, bMultiple);
            if (bOk && bMultiple && bFirstInFile)
                m_bSplitOriginalTable = true;
        } else {
            // A section whose data are damaged (a row of no entry's type) is read, and the file
            // is then scanned for its objects: its free entries may stand for objects in use
            // (a reference to such an entry reads no object only until the scan ran, so that
            // what is read before would read otherwise after).
            bool bDamaged = false;
            bOk = m_pParser->ReadXRefStreamSection(e.m_pStream, m_mainTable, bDamaged);
            if (bOk && bDamaged) {
                BSE::ReportError(this, new CError(MSG::kXrefKeywordWasNotFoundOrTheXrefTableIsMalformed_8041010B));
                bError = true;
            }
        }
        if (!bOk) {
            BSE::ReportError(this, new CError(MSG::kXrefKeywordWasNotFoundOrTheXrefTableIsMalformed_8041010B));
            bError = true;
            return;
        }
        bApplied = true;
        if (m_bStrict && !e.m_pStream.IsNull()) {
            const int n = e.m_pStream->GetObjNumber();
            CObjectPtr pMain = m_mainTable.GetObject(n, 0);
            if (!pMain.IsNull() && pMain->Tell() != e.m_pStream->Tell())
                BSE::ReportError(this, new CError(MSG::kOffsetInTheXrefTableIsNotCorrect_03428309, n));
            for (int k = i + 1; k < nCount; ++k) {
                const SSection& older = sections[static_cast<size_t>(k)];
                const int m = older.m_pStream.IsNull() ? 0 : older.m_pStream->GetObjNumber();
                if (m == n)
                    BSE::ReportError(this, new CError(MSG::kXrefKeywordWasNotFoundOrTheXrefTableIsMalformed_8342010B, n));
            }
        }
    }
}

void CFileImpl::RemoveInvalidEntries() {
    bool bRestarted = false;
    for (int n = 1; n < m_mainTable.GetSize(); ++n) {
        const CXRefEntry e = m_mainTable.GetEntry(n);
        if (e.m_nType == eXRefInUse && e.m_nPosition == -1) {
            // A reference read before the table was complete made the entry: no data describe
            // the object, so that a later reference looks for it by the recovery scan.
            m_mainTable.Remove(n, false);
            if (!bRestarted) {
                bRestarted = true;
                n = 0;
            }
            continue;
        }
        if (CIndirectObject* pObject = bRestarted ? m_mainTable.GetHeldObject(n) : nullptr)
            pObject->Unload();
    }
}

// Objects -------------------------------------------------------------------------------------

CObjectPtr CFileImpl::GetObject(int nObjNumber, int nGenNumber) {
    return m_mainTable.GetObject(nObjNumber, nGenNumber);
}

CObjectPtr CFileImpl::CreateIndirectObject(int nObjNumber, int nGenNumber, int nFlags) {
    if (nObjNumber != 0) {
        CObjectPtr p = GetObject(nObjNumber, nGenNumber);
        if (!p.IsNull())
            return p;
        m_mainTable.SetEntry(nObjNumber, nGenNumber, -1, -1, -1);
    } else {
        nObjNumber = ReserveObjectNumber(nGenNumber);
    }
    CObjectPtr p = m_mainTable.GetObject(nObjNumber, nGenNumber);
    if (p.IsNull()) {
        BSE::ReportError(this, new CError(MSG::kXrefKeywordWasNotFoundOrTheXrefTableIsMalformed_8041010B));
        return p;
    }
    p->SetFlags(nFlags);
    return p;
}

int CFileImpl::ReserveObjectNumber(int nGenNumber) {
    const int nObjNumber = std::max(m_mainTable.GetSize(), 1);
    m_mainTable.SetEntry(nObjNumber, nGenNumber, -1, -1, -1);
    if (!m_bMadeHere && m_nFirstNumberMadeAfterOpening == 0)
        m_nFirstNumberMadeAfterOpening = nObjNumber;
    return nObjNumber;
}

int64_t CFileImpl::GetEntryPosition(int nObjNumber) {
    const CXRefEntry& e = m_mainTable.GetEntry(nObjNumber);
    return e.m_nType == eXRefInUse ? e.m_nPosition : 0;
}

void CFileImpl::SetEntry(int nObjNumber, int nGenNumber, int64_t nPosition) {
    m_mainTable.SetEntry(nObjNumber, nGenNumber, nPosition, -1, -1);
}

int CFileImpl::GetWrittenKind(int nObjNumber) const {
    return nObjNumber > 0 && static_cast<size_t>(nObjNumber) < m_writtenKinds.size()
               ? m_writtenKinds[static_cast<size_t>(nObjNumber)]
               : 0;
}

void CFileImpl::SetWrittenKind(int nObjNumber, int nKind) {
    if (nObjNumber <= 0 || nObjNumber >= kMaxObjectNumber || nKind < 0 || nKind > 255)
        return;
    const auto n = static_cast<size_t>(nObjNumber);
    if (n >= m_writtenKinds.size()) {
        if (nKind == 0)
            return;
        try {
            m_writtenKinds.resize(std::max(n + 1, m_writtenKinds.size() + m_writtenKinds.size() / 2), 0);
        } catch (const std::bad_alloc&) {
            return; // the kind stays unknown: the value is read when asked
        }
    }
    m_writtenKinds[n] = static_cast<uint8_t>(nKind);
}

IByteStream* CFileImpl::CreateDecryptStream(IByteStream* pRaw, int nObjNumber, int nGenNumber) {
    CSecurityHandler* pHandler = GetReadyHandler();
    // Cross-reference streams (read through holders with a negative generation) are never
    // encrypted.
    if (pHandler == nullptr || nGenNumber < 0)
        return nullptr;
    CObjectPtr pObject = m_mainTable.GetObject(nObjNumber, nGenNumber);
    if (!pObject.IsNull()) {
        CObjectPtr pType = (*pObject)["Type"];
        if (IsName(pType, "XRef"))
            return nullptr;
        // Metadata streams stay unencrypted when the Encrypt dictionary says so.
        if (IsName(pType, "Metadata")) {
            CObjectPtr pFlag = (*m_pEncrypt)["EncryptMetadata"];
            if (!pFlag.IsNull() && pFlag->IsBoolean() && !pFlag->GetBooleanValue())
                return nullptr;
        }
    }
    IByteStream* pDecrypt = pHandler->CreateDecryptStream(pRaw, nObjNumber, nGenNumber);
    return pDecrypt == pRaw ? nullptr : pDecrypt;
}

bool CFileImpl::IsLoading(CObject* pObject) const {
    return std::find(m_loading.begin(), m_loading.end(), pObject) != m_loading.end();
}

std::vector<std::unique_ptr<CObjectStream>>::iterator CFileImpl::ObjectStreamPlace(int nObjNumber) {
    return std::lower_bound(m_objectStreams.begin(), m_objectStreams.end(), nObjNumber,
                            [](const std::unique_ptr<CObjectStream>& p, int n) { return p->GetObjNumber() < n; });
}

CObjectStream* CFileImpl::ReachableObjectStream(int nObjNumber) {
    // A stream is never a member of an object stream, and a free entry holds no object: such
    // an entry of the stream (one that lists the stream in itself, or in a stream listed in it)
    // leads to no stream, whatever it names, and the scan's object of the number is taken.
    if (m_mainTable.GetEntry(nObjNumber).m_nType != eXRefInUse &&
        (m_bScanning || !RecoverObject(nObjNumber) || m_mainTable.GetEntry(nObjNumber).m_nType != eXRefInUse))
        return nullptr;
    return FindObjectStream(nObjNumber, true);
}

CObjectStream* CFileImpl::FindObjectStream(int nObjNumber, bool bCreate) {
    auto it = ObjectStreamPlace(nObjNumber);
    if (it != m_objectStreams.end() && (*it)->GetObjNumber() == nObjNumber)
        return it->get();
    if (!bCreate)
        return nullptr;
    CObjectPtr pStream = GetObject(nObjNumber, 0);
    if (pStream.IsNull())
        return nullptr;
    it = m_objectStreams.insert(it, std::make_unique<CObjectStream>(pStream));
    return it->get();
}

void CFileImpl::TouchCache(CObjectStream* pStream) {
    if (m_pCacheNewest == pStream)
        return;
    if (pStream->m_bCached) {
        Uncache(pStream);
    }
    pStream->m_bCached = true;
    pStream->m_nCachedBytes = pStream->GetHeldBytes();
    ++m_nCached;
    m_nCachedBytes += pStream->m_nCachedBytes;
    pStream->m_pNewer = nullptr;
    pStream->m_pOlder = m_pCacheNewest;
    if (m_pCacheNewest != nullptr)
        m_pCacheNewest->m_pNewer = pStream;
    m_pCacheNewest = pStream;
    if (m_pCacheOldest == nullptr)
        m_pCacheOldest = pStream;
    const int64_t nBound = m_bMadeHere ? kWrittenObjectStreamCacheBytes : kObjectStreamCacheBytes;
    while (m_nCached > 1 && (m_nCached > kObjectStreamCacheSize || m_nCachedBytes > nBound)) {
        CObjectStream* pOldest = m_pCacheOldest;
        Uncache(pOldest);
        pOldest->Unload();
    }
}

void CFileImpl::Uncache(CObjectStream* pStream) {
    if (!pStream->m_bCached)
        return;
    (pStream->m_pNewer != nullptr ? pStream->m_pNewer->m_pOlder : m_pCacheNewest) = pStream->m_pOlder;
    (pStream->m_pOlder != nullptr ? pStream->m_pOlder->m_pNewer : m_pCacheOldest) = pStream->m_pNewer;
    pStream->m_pNewer = pStream->m_pOlder = nullptr;
    pStream->m_bCached = false;
    --m_nCached;
    m_nCachedBytes -= pStream->m_nCachedBytes;
    pStream->m_nCachedBytes = 0;
}

void CFileImpl::ClearCache(bool bUnload) {
    while (CObjectStream* p = m_pCacheNewest) {
        Uncache(p);
        if (bUnload)
            p->Unload();
    }
}

void CFileImpl::LoadObjectStreams() {
    for (int n = 1; n < m_mainTable.GetSize(); ++n) {
        const int s = m_mainTable.GetStreamNumber(n);
        if (s > 0)
            FindObjectStream(s, true);
    }
}

bool CFileImpl::LoadObject(CIndirectObject* pObject) {
    const int n = BSE::IsNull(pObject) ? 0 : pObject->GetObjNumber();
    if (n <= 0 || pObject->GetGenNumber() < 0) {
        BSE::ReportError(this, new CError(MSG::kOffsetInTheXrefTableIsNotCorrect_00418309, n));
        return false;
    }
    if (m_pParser == nullptr)
        return false;
    // Loading that leads back to an object being loaded, or nests too deep, is refused.
    if (IsLoading(pObject) || static_cast<int>(m_loading.size()) >= kMaxLoadDepth) {
        BSE_TRACE("E", kComponent, "Object %d refers to itself while it is loaded.", n);
        return false;
    }
    struct SLoading {
        std::vector<CObject*>& m_list;
        SLoading(std::vector<CObject*>& list, CObject* p) : m_list(list) { m_list.push_back(p); }
        ~SLoading() { m_list.pop_back(); }
    };
    const int nGeneration = pObject->GetGenNumber();
    NotifyListeners([&](CFileEventListener* p) { p->OnLoadObject(this, n, nGeneration); });
    struct SLoaded {
        CFileImpl* m_pFile;
        int m_n;
        ~SLoaded() {
            try {
                m_pFile->NotifyListeners([this](CFileEventListener* p) { p->OnObjectLoaded(m_pFile, m_n); });
            } catch (...) {
                // Only the copy of the listener list can fail (no memory): nobody is told.
            }
        }
    } loaded{this, n};
    const int s = m_mainTable.GetStreamNumber(n);
    if (s < 0) {
        {
            SLoading loading(m_loading, pObject);
            if (!m_pParser->ReadIndirectObject(pObject).IsNull())
                return true;
        }
        if (!RecoverObject(n) || !LoadObject(pObject))
            return false;
        BSE::ReportError(this, new CError(MSG::kOffsetInTheXrefTableIsNotCorrect_00418309, n));
        return true;
    }
    // The entry holds only when it names an object stream that the file reaches and that lists
    // the number. Otherwise the object is the one the recovery scan found, in the object stream
    // that lists it or outside any (or none), as when an entry in use is wrong.
    int nIndex = m_mainTable.GetStreamIndex(n);
    CObjectStream* pStream = nullptr;
    int nMember = -1;
    {
        SLoading loading(m_loading, pObject);
        pStream = ReachableObjectStream(s);
        nMember = pStream == nullptr ? -1 : pStream->FindMember(n, nIndex);
    }
    if (nMember < 0) {
        BSE_TRACE("E", kComponent, "Object %d is no member of an object stream %d.", n, s);
        BSE::ReportError(this, new CError(MSG::kOffsetInTheXrefTableIsNotCorrect_00418309, pStream == nullptr ? s : n));
        // (While the scan runs, its table is not complete: the scan itself takes the object.)
        return !m_bScanning && RecoverObject(n) && LoadObject(pObject);
    }
    SLoading loading(m_loading, pObject);
    // An index that names another member (one that the cross-reference data could not hold,
    // say, and that wrapped) is mended from the stream's own header, as a repair.
    if (nMember != nIndex) {
        BSE_TRACE("E", kComponent, "Object %d is member %d of object stream %d, not %d.", n, nMember, s, nIndex);
        m_mainTable.SetStreamIndex(n, nMember);
        nIndex = nMember;
        BSE::ReportError(this, new CError(MSG::kOffsetInTheXrefTableIsNotCorrect_00418309, n));
        NotifyRepair();
    }
    if (pStream->GetObject(pObject, nIndex).IsNull()) {
        BSE::ReportError(this, new CError(MSG::kOffsetInTheXrefTableIsNotCorrect_00418309, n));
        return false;
    }
    pObject->SetFlags(0);
    // A stream being written is not cached: the cache would unload it.
    if (!pStream->IsWriting())
        TouchCache(pStream);
    return true;
}

CObjectPtr CFileImpl::GetObjectByPath(CObject* pStart, const char* szPath) {
    CObjectPtr pCurrent = BSE::IsNull(pStart) ? m_pRoot : CObjectPtr(pStart);
    if (szPath == nullptr)
        return pCurrent;
    const char* p = szPath;
    while (*p != 0) {
        if (pCurrent.IsNull())
            return CObjectPtr();
        if (*p == '/') {
            const char* q = ++p;
            while (*q != 0 && *q != '/' && *q != '[')
                ++q;
            const BSE::CBasicString<char> key(p, static_cast<size_t>(q - p));
            pCurrent = (*pCurrent)[key.GetData()];
            p = q;
        } else if (*p == '[') {
            ++p;
            int64_t nIndex = 0;
            if (*p < '0' || *p > '9')
                return CObjectPtr();
            while (*p >= '0' && *p <= '9') {
                nIndex = nIndex * 10 + (*p++ - '0');
                if (nIndex > INT32_MAX)
                    return CObjectPtr();
            }
            if (*p++ != ']')
                return CObjectPtr();
            pCurrent = (*pCurrent)[static_cast<int>(nIndex)];
        } else {
            return CObjectPtr();
        }
    }
    return pCurrent;
}

bool CFileImpl::Authenticate(const char* szPassword) {
    if (m_pEncrypt.IsNull())
        return true;
    try {
        if (m_pSecurity == nullptr) {
            // An /Encrypt entry that is no dictionary names no handler that could decrypt.
            if (!m_pEncrypt->IsDictionary()) {
                BSE::ReportError(this, new CError(MSG::kFileUsesAProprietarySecurityHandler));
                return false;
            }
            m_pSecurity.reset(CSecurityHandler::Create(m_pEncrypt, m_id[0], this));
            if (m_pSecurity == nullptr)
                return false;
        }
        if (!m_pSecurity->Authenticate(CString(szPassword != nullptr ? szPassword : ""))) {
            BSE::ReportError(this, new CError(MSG::kAuthenticationFailedDueToAWrong));
            // A file whose encryption leaves strings and streams as they are (it protects only
            // its embedded files, whose password is asked for when they are opened) is read
            // without decryption, as other readers do; its handler stays not ready.
            if (!m_pSecurity->IsDocumentUnencrypted())
                return false;
            BSE_TRACE("I", kComponent, "Only the embedded files are encrypted: the document is read.");
            return true;
        }
    } catch (const BSE::IError*) {
        throw; // out of memory
    } catch (...) {
        BSE::ReportError(this, new CError(MSG::kFileUsesASecurityAlgorithmThat));
        return false;
    }
    // Objects read so far hold undecrypted strings: they are read again when used.
    for (int n = 1; n < m_mainTable.GetSize(); ++n) {
        CIndirectObject* pObject = m_mainTable.GetHeldObject(n);
        if (pObject != nullptr && !IsEncryptObject(pObject))
            pObject->Unload();
    }
    ClearCache(true);
    for (const auto& pStream : m_objectStreams)
        pStream->ForgetRefusal();
    return true;
}

} // namespace PDF
