// The PDF file: opened from a stream (read-only or for an incremental update) or created new;
// its cross-reference data, trailer, objects and their loading, the repair of damaged
// cross-reference data, and the writing (pdffile_write.cpp): objects flushed one by one, at once
// or into object streams, and the closing section and trailer.
//
// It implements the file operations that indirect and stream objects need (file.h). An
// encrypted file opens; Authenticate makes the standard security handler, after which strings
// and streams are decrypted (and, when the file is written, the new objects encrypted).
//
// Choices made here:
// - SetVersion(CVersion) is the checked upgrade of a file being written; SetVersion(int, int)
//   only stores the version (the header reader uses it for any version it finds).
// - The revision start of an update is the newest revision end less the header offset, so that
//   it compares with the object positions, which are relative to the header.
// - UpdateByteRange and UpdateSignatureContents answer false (with 0x8A410001) when the
//   placeholder is too small.
// - The trailer's Root, Info and Encrypt objects are written by WriteUpdate when they are
//   still dirty, so that the trailer never names an object the file lacks; such objects, and
//   for an opened file any changed object of its table, make the file dirty, so that Close
//   does not drop changes that nobody flushed.
// - The linearized rewrite of an output file goes to a temporary file made next to it, which
//   replaces the output only when the rewrite succeeded.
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

namespace BSE {
class CMemoryStream;
}

namespace PDF {

// The document that uses a file, one layer up (PDF::CDocument): the file keeps the pointer and
// hands it back; the document level turns it into its own class (PDF::DocumentOfFile).
class IFileDocument {
protected:
    ~IFileDocument() = default;
};

class CFileImpl;
class CGenerator;
class CParser;

// Told before an object is loaded, when its load ended (loaded or not: what was reported in
// between came from reading it), after cross-reference data were repaired and after a wrong
// entry of the page tree was mended (nCode names the entry).
class CFileEventListener : public BSE::CEventListener<CFileEventListener> {
public:
    virtual void OnLoadObject(CFileImpl* pFile, int nObjNumber, int nGenNumber) {
        (void)pFile, (void)nObjNumber, (void)nGenNumber;
    }
    virtual void OnObjectLoaded(CFileImpl* pFile, int nObjNumber) { (void)pFile, (void)nObjNumber; }
    virtual void OnRepair(CFileImpl* pFile) { (void)pFile; }
    virtual void OnStructureRepaired(CFileImpl* pFile, uint32_t nCode) { (void)pFile, (void)nCode; }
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

    // A new file written to the stream: directly when it is a file stream or bDirect is set,
    // otherwise into memory, copied (or linearized) into the stream at Close. The first
    // identifier part is a copy of firstID (16 random bytes when empty), the second 16 random
    // bytes. bCompressed allows object streams and cross-reference streams (version 1.5 and
    // higher). False (0x80410102) when the stream cannot be set up for writing.
    virtual bool Create(IByteStream* pStream, const CString& firstID, bool bDirect, bool bCompressed);
    // Reads the header and the cross-reference chain (nothing else), repairing what it can.
    // Writable: the stream is read through its clone and written to, and the first write
    // starts an incremental update after the existing data. False (after Close) when the
    // stream cannot be used, the header is missing or no table and catalog could be found
    // even by the recovery scan.
    virtual bool Open(IByteStream* pStream, bool bWritable = false);
    // Writes the pending update (when dirty), releases the tables, objects and streams and,
    // when asked, rewrites the output linearized. False when nothing was opened or created, or
    // when writing failed (everything is released all the same).
    virtual bool Close();

    // The operations of file.h.
    bool LoadObject(CIndirectObject* pObject) override;
    // Writes the object now (see WriteObject); false without output or when writing failed.
    bool FlushObject(CIndirectObject* pObject, bool bReferences) override;
    int64_t GetEntryPosition(int nObjNumber) override;
    void SetEntry(int nObjNumber, int nGenNumber, int64_t nPosition) override;
    int GetWrittenKind(int nObjNumber) const override;
    void SetWrittenKind(int nObjNumber, int nKind) override;
    IByteStream* GetInputStream() override { return m_pInput.Get(); }
    IByteStream* CreateDecryptStream(IByteStream* pRaw, int nObjNumber, int nGenNumber) override;

    // Objects.
    CObjectPtr GetObject(int nObjNumber, int nGenNumber);
    CObjectPtr CreateIndirectObject(int nObjNumber, int nGenNumber, int nFlags) override;
    // The next free object number, entered with the generation as in use and not written yet
    // (no object is made).
    int ReserveObjectNumber(int nGenNumber = 0);
    // "/Key" steps into dictionaries and "[n]" into arrays, from the start object (the root
    // when null); null for a malformed path or a step that yields nothing.
    CObjectPtr GetObjectByPath(CObject* pStart, const char* szPath);
    void LoadObjectStreams();
    // True while the object is being loaded (its loading is then not started again).
    bool IsLoading(CObject* pObject) const;

    // Writing (pdffile_write.cpp). WriteObject writes a dirty indirect object plainly or into
    // the open object stream of its group (flags 0, 1, 2 when the file is compressed and the
    // version is 1.5 or higher; 3 never), after the objects it refers to with bRecursive; a
    // direct array or dictionary writes the indirect objects among its values. WriteUpdate
    // writes the pending objects and object streams, the cross-reference section and the
    // trailer; dirty stays set when anything failed.
    bool WriteObject(CObject* pObject, bool bRecursive);
    bool WriteUpdate();
    // The writer over the output, made when missing (null without output).
    CGenerator* GetGenerator();
    IByteStream* GetOutputStream() const { return m_pOutput.Get(); }
    // Only 1.0 to 1.7 and 2.0 (else false, nothing changes). Raised after the header was
    // written, the catalog gets "Version" (traced "Upgrading PDF version from %s." from 1.3
    // and below).
    bool SetVersion(const CVersion& version);
    // Takes ownership; null removes the handler. A handler makes the Encrypt dictionary, which
    // is written at once (unencrypted); every object written afterwards is encrypted.
    void SetSecurityHandler(CSecurityHandler* pHandler);
    // Rewrite a signature's placeholders in the written output; false (0x8A410001 reported)
    // when the signature does not fit, or without output.
    bool UpdateByteRange(CObject* pPlaceholder);
    bool UpdateSignatureContents(CObject* pPlaceholder);
    void SetRoot(CObject* pRoot) { m_pRoot = pRoot; }
    void SetInfo(CObject* pInfo) { m_pInfo = pInfo; }
    // Close rewrites the output linearized; bAutomatic skips that when it does not pay off.
    void SetLinearize(bool bLinearize, bool bAutomatic) {
        m_bLinearize = bLinearize;
        m_bLinearizeAutomatic = bAutomatic;
    }
    bool IsLinearize() const { return m_bLinearize; }
    // With packing set (until Close), a file that writes object streams puts into the object
    // stream of group 0 also the objects whose flags are 3, except those that must stay on their
    // own: the encryption dictionary and an object whose value holds a signature placeholder
    // (its bytes are rewritten in the written output). Streams, objects of another generation
    // and objects whose value is a reference stay on their own as always.
    void SetPackObjects(bool bPack) { m_bPackObjects = bPack; }
    bool IsPackObjects() const { return m_bPackObjects; }
    void AddSavedBytes(int64_t n) { m_nSavedBytes += n; }
    int64_t GetSavedBytes() const { return m_nSavedBytes; }
    void SetDirty(bool bDirty) { m_bDirty = bDirty; }
    bool IsDirty() const { return m_bDirty; }
    bool IsHeaderWritten() const { return m_bHeaderWritten; }
    // The FDF form: the header reads and writes "%FDF-", and a written file ends with a
    // trailer holding only Root, without cross-reference section.
    void SetFdf(bool bFdf) { m_bFdf = bFdf; }
    bool IsFdf() const { return m_bFdf; }
    // The open object stream of a group (0 to 2), or null.
    CObjectStream* GetOpenObjectStream(int nGroup) const {
        return nGroup >= 0 && nGroup < 3 ? m_pOpenStreams[nGroup] : nullptr;
    }
    // The two identifier parts, both replaced by 16 random bytes when either is shorter.
    const CString* GetID();
    // The identifier folded to 64 bits.
    uint64_t GetIDHash();

    // Recovery of damaged cross-reference data (recovery.cpp).
    bool RecoverXRefTable(bool bIntoRecoveryTable, bool bTakeTrailer);
    bool RecoverObject(int nObjNumber);
    // Whether the next Open scans the file for its objects whatever its cross-reference data
    // say (as when they are damaged): references to free entries then take the objects the scan
    // found from the start.
    void SetScanAtOpen(bool bScan) { m_bScanAtOpen = bScan; }
    // Notes that a reference to an entry marked free read no object before the scan ran.
    void NoteFreeEntryRead(int nObjNumber);
    // Whether an object that such a reference named is one the scan found since: what was read
    // before the scan reads otherwise when it is read again.
    bool ReadsOtherwiseSinceTheScan();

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
    // Whether every name written into the file must be UTF-8 text of at most 127 bytes (a file
    // written for the later PDF/A parts): the writer repairs every other name (see
    // CGenerator::WriteName). Off by default; the document that writes the file sets it.
    void SetTextNames(bool bTextNames) { m_bTextNames = bTextNames; }
    bool HasTextNames() const { return m_bTextNames; }
    CVersion GetVersion() const { return m_version; }
    // Stores the version as it is (the header reader's setter).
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
    // Whether the number is one given to an object made in memory in a file that was read
    // (the numbers after those of the file's own objects): a reference in the file's data to
    // such a number names an object the file does not hold.
    bool IsNumberMadeAfterOpening(int n) const { return m_nFirstNumberMadeAfterOpening > 0 && n >= m_nFirstNumberMadeAfterOpening; }
    int64_t GetStartPosition() const { return m_nStartPosition; }
    CXRefTable& GetMainTable() { return m_mainTable; }
    // Tells the listeners that a reader mended the file's structure (an entry of the page
    // tree, a dictionary's syntax), with the message code of the fault.
    void NotifyStructureRepair(uint32_t nCode);
    CParser* GetParser() const { return m_pParser.get(); }
    // False when the position is listed already (the section chain loops).
    bool AddRevisionEnd(int64_t nPosition);
    const int64_t* GetRevisionEnd(int i) const;
    // Moves the end of revision i (an existing signature's signed range ends there); false for
    // an index out of range.
    bool SetRevisionEnd(int i, int64_t nEnd);
    int GetRevisionCount() const { return static_cast<int>(m_revisionEnds.size()); }
    void SetFileName(const char* szName);
    const char* GetFileName();
    // The security handler, null for an unencrypted file.
    CSecurityHandler* GetSecurityHandler() const { return m_pSecurity.get(); }

    // The document that uses the file (the document level sets it; the file never uses it
    // itself), or null.
    IFileDocument* GetDocument() const { return m_pDocument; }
    void SetDocument(IFileDocument* pDocument) { m_pDocument = pDocument; }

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
    // Rewrites a signature placeholder in the written output through the generator operation;
    // false (reported with 0x8A410001) when it does not fit or there is no writer.
    bool UpdatePlaceholder(CObject* pPlaceholder, bool (CGenerator::*update)(CObject*));
    struct SSection {
        int64_t m_nPosition;  // a classic table's position, or the stream object's
        CObjectPtr m_pStream; // the cross-reference stream, or null for a classic table
    };

    bool SetUpStreams(IByteStream* pStream, bool bWritable);
    void GenerateID();
    void StartWriting();
    bool HasPendingChanges();
    void DiscardReadBuffer(int64_t nOldEnd);
    bool WriteObjectStep(CObject* pObject, bool bRecursive);
    bool WriteIntoObjectStream(CObject* pObject, int nGroup);
    // Drops an object stream that is written: reading one of its members makes it anew.
    void ForgetWrittenObjectStream(CObjectStream* pStream);
    // Whether packing may put an object of flags 3 into an object stream (see SetPackObjects).
    bool MayPack(CObject* pObject);
    void ReleaseAll();
    bool LinearizeOutput(int64_t nStartPosition, bool& bCopyTarget);
    bool CopyMemoryToTarget();
    CObjectStream* FindObjectStream(int nObjNumber, bool bCreate);
    // The object stream of the number when its entry is in use (after the recovery of an entry
    // that is not: a stream is never compressed), else null.
    CObjectStream* ReachableObjectStream(int nObjNumber);
    // The place of the number in m_objectStreams (the first stream not below it).
    std::vector<std::unique_ptr<CObjectStream>>::iterator ObjectStreamPlace(int nObjNumber);
    // Puts the stream first in the list of loaded streams, and unloads the least recently used
    // ones beyond the bounds (kObjectStreamCacheSize, kObjectStreamCacheBytes).
    void TouchCache(CObjectStream* pStream);
    // Takes the stream out of the list (it stays loaded).
    void Uncache(CObjectStream* pStream);
    // Takes every stream out of the list, unloading each with bUnload.
    void ClearCache(bool bUnload);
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
    size_t m_nForgottenStreams = 0; // written ones dropped from m_objectStreams
    // Made by Create (not opened): every object stream is one it wrote, and the decoded ones it
    // keeps stay within kWrittenObjectStreamCacheBytes.
    bool m_bMadeHere = false;
    // In a file that was read: the first number ReserveObjectNumber gave (0: none yet).
    int m_nFirstNumberMadeAfterOpening = 0;
    // The end of the data that FlushObject last asked of the stream it reads from (the data
    // only grow while objects are written).
    const IByteStream* m_pDataEndStream = nullptr;
    int64_t m_nDataEndSeen = -1;
    // The kinds of the values written by this file, by object number (see GetWrittenKind).
    std::vector<uint8_t> m_writtenKinds;
    CObjectStream* m_pCacheNewest = nullptr;
    CObjectStream* m_pCacheOldest = nullptr;
    int m_nCached = 0;
    int64_t m_nCachedBytes = 0;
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
    bool m_bFdf = false;
    bool m_bTableComplete = false;
    bool m_bUpdateStarted = false;
    bool m_bRecovered = false;
    bool m_bScanning = false; // the recovery scan runs (its table is not complete)
    bool m_bScanAtOpen = false;
    // The numbers of free entries that references read before the scan ran (NoteFreeEntryRead),
    // made unique whenever they doubled.
    std::vector<int> m_freeEntriesRead;
    size_t m_nUniqueFreeEntriesRead = 0;
    CXRefTable m_recoveryTable;
    CCompliance m_compliance;
    bool m_bStrict = false;
    bool m_bTextNames = false;
    BSE::CObjectPtr<IByteStream> m_pInput;
    BSE::CBasicString<char> m_name;
    bool m_bHasName = false;
    std::vector<CObject*> m_loading; // objects being loaded, innermost last
    std::unique_ptr<CSecurityHandler> m_pSecurity;
    CCopyMaps m_copyMaps{this};
    IFileDocument* m_pDocument = nullptr;
    bool m_bDirty = false;
    int64_t m_nSavedBytes = 0;
    CObjectStream* m_pOpenStreams[3] = {};
    BSE::CObjectPtr<IByteStream> m_pOutput;
    BSE::CObjectPtr<IByteStream> m_pTarget;
    BSE::CObjectPtr<BSE::CMemoryStream> m_pMemory; // the output when writing into memory
    std::unique_ptr<CGenerator> m_pGenerator;
    bool m_bLinearize = false;
    bool m_bLinearizeAutomatic = false;
    bool m_bPackObjects = false;
    // References deeper than this are written after the object that led to them, so that long
    // chains of new objects do not recurse without bound.
    static constexpr int kMaxWriteDepth = 256;
    int m_nWriteDepth = 0;
    std::vector<CObjectPtr> m_deferred;
};

} // namespace PDF
