// The PDF file that is opened from a stream: its cross-reference data, trailer, objects and
// their loading, and the repair of damaged cross-reference data.
//
// It implements the file operations that indirect and stream objects need (file.h). Writing
// comes with the writer; until then the file is read-only (interim: FlushObject answers false,
// Open refuses a writable set-up). An encrypted file opens; Authenticate makes the standard
// security handler, after which strings and streams are decrypted.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/event.h"
#include "base/string.h"
#include "pdf/objects/compliance.h"
#include "pdf/objects/copymap.h"
#include "pdf/objects/file.h"
#include "pdf/objects/object.h"
#include "pdf/objects/objectstream.h"
#include "pdf/objects/securityhandler.h"
#include "pdf/objects/string.h"
#include "pdf/objects/xreftable.h"

namespace PDF {

class CFileImpl;
class CParser;

// Told before an object is loaded and after cross-reference data were repaired.
class CFileEventListener : public BSE::CEventListener<CFileEventListener> {
public:
    virtual void OnLoadObject(CFileImpl* pFile, int nObjNumber, int nGenNumber) {
        (void)pFile, (void)nObjNumber, (void)nGenNumber;
    }
    virtual void OnRepair(CFileImpl* pFile) { (void)pFile; }
};

class CFileImpl : public CFile, public BSE::CEventCaller<CFileEventListener> {
public:
    // Cross-reference kinds.
    enum EXRefKind { eXRefUnknown = 0, eXRefTable = 1, eXRefStream = 2, eXRefHybrid = 3 };

    explicit CFileImpl(BSE::IErrorContext* pParent = nullptr);
    ~CFileImpl() override;
    CFileImpl(const CFileImpl&) = delete;
    CFileImpl& operator=(const CFileImpl&) = delete;

    // Adds the file's name as the text property "File".
    void OnAddContextInfo(BSE::IError* pError) override;

    // Reads the header and the cross-reference chain (nothing else), repairing what it can.
    // False (after Close) when the stream cannot be used, the header is missing or no table
    // and catalog could be found even by the recovery scan.
    virtual bool Open(IByteStream* pStream, bool bWritable = false);
    // Releases the tables, objects and streams.
    virtual bool Close();

    // The operations of file.h.
    bool LoadObject(CIndirectObject* pObject) override;
    bool FlushObject(CIndirectObject* pObject, bool bReferences) override;
    int64_t GetEntryPosition(int nObjNumber) override;
    void SetEntry(int nObjNumber, int nGenNumber, int64_t nPosition) override;
    IByteStream* GetInputStream() override { return m_pInput.Get(); }
    IByteStream* CreateDecryptStream(IByteStream* pRaw, int nObjNumber, int nGenNumber) override;

    // Objects.
    CObjectPtr GetObject(int nObjNumber, int nGenNumber);
    CObjectPtr CreateIndirectObject(int nObjNumber, int nGenNumber, int nFlags) override;
    // "/Key" steps into dictionaries and "[n]" into arrays, from the start object (the root
    // when null); null for a malformed path or a step that yields nothing.
    CObjectPtr GetObjectByPath(CObject* pStart, const char* szPath);
    void LoadObjectStreams();
    // True while the object is being loaded (its loading is then not started again).
    bool IsLoading(CObject* pObject) const;

    // Recovery of damaged cross-reference data (recovery.cpp).
    bool RecoverXRefTable(bool bIntoRecoveryTable, bool bTakeTrailer);
    bool RecoverObject(int nObjNumber);

    // Security. Authenticate makes the handler when needed and checks the password; the root
    // is then read again, decrypted.
    bool IsEncrypted() { return !m_pEncrypt.IsNull(); }
    bool Authenticate(const char* szPassword);
    // The handler while it can decrypt (a password was accepted), else null.
    CSecurityHandler* GetReadyHandler() const {
        return m_pSecurity != nullptr && m_pSecurity->IsReady() ? m_pSecurity.get() : nullptr;
    }
    // The Encrypt dictionary's own object is never decrypted.
    bool IsEncryptObject(CObject* pObject) const { return !m_pEncrypt.IsNull() && m_pEncrypt.Get() == pObject; }

    // Trailer and properties.
    CObjectPtr GetTrailer() const { return m_pTrailer; }
    CObjectPtr GetRoot() const { return m_pRoot; }
    CObjectPtr GetEncrypt() const { return m_pEncrypt; }
    CObjectPtr GetInfo() const { return m_pInfo; }
    CObjectPtr GetLinearizationDictionary() const { return m_pLinearization; }
    const CString& GetIDPart(int i) const { return m_id[i & 1]; }
    const CCompliance& GetCompliance() const { return m_compliance; }
    void SetCompliance(TPDFCompliance nCode, bool bStrict) {
        m_compliance.Set(nCode);
        m_bStrict = bStrict;
    }
    bool IsStrict() const { return m_bStrict; }
    CVersion GetVersion() const { return m_version; }
    void SetVersion(int nMajor, int nMinor) { m_version = CVersion(nMajor, nMinor); }
    int64_t GetHeaderOffset() const { return m_nHeaderOffset; }
    void SetHeaderOffset(int64_t nOffset) { m_nHeaderOffset = nOffset; }
    bool HasBinaryComment() const { return m_bBinaryComment; }
    void SetBinaryComment(bool b) { m_bBinaryComment = b; }
    int GetXRefKind() const { return m_nXRefKind; }
    bool IsCompressed() const { return m_bCompressed; }
    bool IsSplitOriginalTable() const { return m_bSplitOriginalTable; }
    bool IsTableComplete() const { return m_bTableComplete; }
    bool IsRecovered() const { return m_bRecovered; }
    int64_t GetStartPosition() const { return m_nStartPosition; }
    CXRefTable& GetMainTable() { return m_mainTable; }
    CParser* GetParser() const { return m_pParser.get(); }
    // False when the position is listed already (the section chain loops).
    bool AddRevisionEnd(int64_t nPosition);
    const int64_t* GetRevisionEnd(int i) const;
    int GetRevisionCount() const { return static_cast<int>(m_revisionEnds.size()); }
    void SetFileName(const char* szName);
    const char* GetFileName();
    // The security handler, null for an unencrypted file.
    CSecurityHandler* GetSecurityHandler() const { return m_pSecurity.get(); }

    // Copy maps (this file as a target of copies, and as their source).
    CCopyMaps& GetCopyMaps() { return m_copyMaps; }
    bool RegisterSourceFile(CFileImpl* pSource) { return m_copyMaps.RegisterSourceFile(pSource); }
    void UnregisterSourceFile(CFileImpl* pSource) { m_copyMaps.UnregisterSourceFile(pSource); }
    int GetSourceIndex(CFileImpl* pSource) const { return m_copyMaps.GetSourceIndex(pSource); }
    void MapCopiedObject(CFileImpl* pSource, int nSourceNumber, int nTargetNumber) {
        m_copyMaps.MapCopiedObject(pSource, nSourceNumber, nTargetNumber);
    }
    void UnmapCopiedObject(CFileImpl* pSource, CObject* pSourceObject) {
        m_copyMaps.UnmapCopiedObject(pSource, pSourceObject);
    }
    void UnmapCopiedObject(CFileImpl* pSource, int nSourceNumber) {
        m_copyMaps.UnmapCopiedObject(pSource, nSourceNumber);
    }
    CObjectPtr GetCopiedObject(CFileImpl* pSource, int nSourceNumber) {
        return m_copyMaps.GetCopiedObject(pSource, nSourceNumber);
    }
    CObjectPtr GetOrCreateCopiedObject(CFileImpl* pSource, int nSourceNumber, bool& bCreated, int nFlags) {
        return m_copyMaps.GetOrCreateCopiedObject(pSource, nSourceNumber, bCreated, nFlags);
    }
    bool AddTargetFile(CFileImpl* pTarget) { return m_copyMaps.AddTargetFile(pTarget); }
    void RemoveTargetFile(CFileImpl* pTarget) { m_copyMaps.RemoveTargetFile(pTarget); }

private:
    struct SSection {
        int64_t m_nPosition;  // a classic table's position, or the stream object's
        CObjectPtr m_pStream; // the cross-reference stream, or null for a classic table
    };

    CObjectStream* FindObjectStream(int nObjNumber, bool bCreate);
    void TouchCache(CObjectStream* pStream);
    void NotifyRepair();
    bool WalkSections(std::vector<SSection>& sections, bool& bError);
    void ApplySections(const std::vector<SSection>& sections, bool& bError, bool& bApplied);
    void RemoveInvalidEntries();

    int m_nXRefKind = eXRefUnknown;
    int64_t m_nHeaderOffset = 0;
    int64_t m_nStartPosition = 0;
    CXRefTable m_mainTable;
    bool m_bCompressed = false;
    bool m_bSplitOriginalTable = false;
    std::vector<std::unique_ptr<CObjectStream>> m_objectStreams; // sorted by number
    CObjectStream* m_cache[10] = {};
    std::vector<int64_t> m_revisionEnds;
    CObjectPtr m_pTrailer;
    CObjectPtr m_pRoot;
    CObjectPtr m_pEncrypt;
    CObjectPtr m_pInfo;
    CString m_id[2];
    bool m_bBinaryComment = true;
    CObjectPtr m_pLinearization;
    std::unique_ptr<CParser> m_pParser;
    CVersion m_version{1, 4};
    bool m_bHeaderWritten = false;
    bool m_bTableComplete = false;
    bool m_bUpdateStarted = false;
    bool m_bRecovered = false;
    CXRefTable m_recoveryTable;
    CCompliance m_compliance;
    bool m_bStrict = false;
    BSE::CObjectPtr<IByteStream> m_pInput;
    BSE::CBasicString<char> m_name;
    bool m_bHasName = false;
    std::vector<CObject*> m_loading; // objects being loaded, innermost last
    std::unique_ptr<CSecurityHandler> m_pSecurity;
    CCopyMaps m_copyMaps{this};
};

} // namespace PDF
