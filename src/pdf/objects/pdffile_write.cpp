// The PDF file: creating, writing, updating and closing.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/error.h"
#include "base/messagecodes.h"
#include "base/random.h"
#include "base/trace.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/array.h"
#include "pdf/objects/error.h"
#include "pdf/objects/generator.h"
#include "pdf/objects/indirect.h"
#include "pdf/objects/linearize.h"
#include "pdf/objects/parser.h"
#include "pdf/objects/pdffile.h"
#include "pdf/objects/values.h"
#include "streams/memorystream.h"
#include "streams/outputfilestream.h"

namespace PDF {

namespace {

constexpr const char* kComponent = "PDF File";

// A classic table's offset fields have 10 digits.
constexpr int64_t kMaxClassicPosition = 10000000000LL;
// Linearized files keep 32-bit offsets.
constexpr int64_t kMaxLinearizedPosition = 4294967295LL;

// Sixteen bytes are what GenerateID asks of each part and what GetIDHash reads as two 8-byte
// words, so the length must not shrink.
CString RandomIDPart() {
    unsigned char bytes[16];
    BSE::FillPseudoRandom(bytes, sizeof bytes);
    return CString(bytes, static_cast<int>(sizeof bytes));
}

// Takes the i-th group of 8 bytes in the byte order of the machine. Only GetIDHash calls it, with
// i as 0 or 1, after GenerateID has made sure that the string has at least 16 bytes; a shorter one
// would be read past its end.
uint64_t Word(const CString& s, int i) {
    uint64_t w = 0;
    std::memcpy(&w, s.GetData() + 8 * i, sizeof w);
    return w;
}

// Whether a direct value holds a signature placeholder, at any depth of direct arrays and
// dictionaries (references are not followed).
bool HoldsPlaceholder(CObject* pValue, int nDepth) {
    // An indirect value ends the search: what it refers to is written as an object of its own and
    // is judged there.
    if (BSE::IsNull(pValue) || pValue->IsIndirect())
        return false;
    if (pValue->IsPlaceholder())
        return true;
    // At depth 0 the value itself has been tested, but its elements are not entered. This bounds
    // the recursion on deeply nested data.
    if (nDepth <= 0)
        return false;
    if (pValue->IsArray()) {
        const int nSize = pValue->GetSize();
        for (int i = 0; i < nSize; ++i) {
            CObjectPtr pElement = (*pValue)[i];
            if (HoldsPlaceholder(pElement.Get(), nDepth - 1))
                return true;
        }
    } else if (pValue->IsDictionary()) {
        const int nEnd = pValue->GetEnd();
        for (int nPos = pValue->GetBegin(); nPos != nEnd; nPos = pValue->GetNext(nPos)) {
            CObjectPtr pEntry = pValue->GetValue(nPos);
            if (HoldsPlaceholder(pEntry.Get(), nDepth - 1))
                return true;
        }
    }
    return false;
}

} // namespace

// Set-up --------------------------------------------------------------------------------------

bool CFileImpl::SetUpStreams(IByteStream* pStream, bool bWritable) {
    // Both members are cleared first, so a failing call leaves neither an input nor an output
    // behind, and Close then sees a null input and answers false.
    m_pInput = nullptr;
    m_pOutput = nullptr;
    if (BSE::IsNull(pStream) || !pStream->IsValid())
        return false;
    if (!bWritable) {
        m_pInput = pStream;
        return true;
    }
    // Reading and writing go through two stream objects, so that the parser's seeks do not move
    // the place where the generator writes. Clone returns the base stream type, hence the cast; a
    // clone of another kind counts as failure.
    BSE::CObjectPtr<BSE::IStreamBase<unsigned char>> pClone(pStream->Clone());
    auto* pInput = dynamic_cast<IByteStream*>(pClone.Get());
    if (pInput == nullptr || !pInput->IsValid())
        return false;
    m_pInput = pInput;
    m_pOutput = pStream;
    return true;
}

bool CFileImpl::Create(IByteStream* pStream, const CString& firstID, bool bDirect, bool bCompressed) {
    // Must come before the streams are dropped: releasing the generator of an earlier file flushes
    // what it still holds into the old output.
    ReleaseAll();
    m_pInput = nullptr;
    m_pOutput = nullptr;
    m_pTarget = nullptr;
    m_pMemory = nullptr;
    m_pSecurity.reset();
    bool bOk = false;
    if (!BSE::IsNull(pStream) && (pStream->IsFile() || bDirect)) {
        bOk = SetUpStreams(pStream, true);
    } else if (!BSE::IsNull(pStream) && pStream->IsValid()) {
        // Written into memory; Close copies (or linearizes) the result into the stream.
        m_pMemory = new BSE::CMemoryStream(0, 8192);
        bOk = SetUpStreams(m_pMemory.Get(), true);
        // The target is set only for a file kept in memory. Close takes a non-null m_pTarget as
        // the sign that the result still has to be copied.
        if (bOk)
            m_pTarget = pStream;
    }
    if (!bOk) {
        m_pMemory = nullptr;
        m_pTarget = nullptr;
        BSE::ReportError(this, new CError(MSG::kFileCouldntBeCreated));
        return false;
    }
    m_bMadeHere = true;
    m_pParser.reset(new CParser(this));
    // A given first part is kept whatever its length. If it has fewer than 16 bytes, a later GetID
    // or GetIDHash replaces both parts, so an identifier that must survive needs at least 16
    // bytes.
    m_id[0] = firstID.IsEmpty() ? RandomIDPart() : firstID;
    m_id[1] = RandomIDPart();
    m_nXRefKind = eXRefUnknown;
    m_nStartPosition = 0;
    m_nHeaderOffset = 0;
    m_mainTable.Clear();
    m_recoveryTable.Clear();
    m_bHeaderWritten = false;
    // Marking the update as started while the header is still unwritten makes StartWriting write
    // the header once and never an update start for a new file.
    m_bUpdateStarted = true;
    m_bCompressed = bCompressed;
    m_bBinaryComment = true;
    m_bDirty = false;
    m_nSavedBytes = 0;
    return true;
}

// Identifier ----------------------------------------------------------------------------------

void CFileImpl::GenerateID() {
    // Both parts are replaced together. With lengths of 16 and 10, for example, the first part is
    // lost too.
    if (m_id[0].GetLength() >= 16 && m_id[1].GetLength() >= 16)
        return;
    m_id[0] = RandomIDPart();
    m_id[1] = RandomIDPart();
}

const CString* CFileImpl::GetID() {
    GenerateID();
    return m_id;
}

uint64_t CFileImpl::GetIDHash() {
    GenerateID();
    // Each part is folded to 64 bits by combining its two halves.
    const uint64_t p = Word(m_id[0], 0) ^ Word(m_id[0], 1);
    const uint64_t q = Word(m_id[1], 0) ^ Word(m_id[1], 1);
    // Files often carry two equal identifier parts. Combining equal folds would give 0 for each
    // such file, so the fold itself is the hash then; for p = 5 and q = 5 the result is 5, for p =
    // 5 and q = 3 it is 6.
    return p == q ? p : p ^ q;
}

// Version and security ------------------------------------------------------------------------

bool CFileImpl::SetVersion(const CVersion& version) {
    // A version without a compliance code is refused before anything changes.
    if (CCompliance(version).GetCode() == 0)
        return false;
    // Only a raise after the header needs the catalog. Before the header is written, or when the
    // version is lowered, storing the number is all that happens. Going from 1.3 to 1.5 is traced
    // and sets "Version"; going from 1.4 to 1.7 sets it without a trace.
    if (m_bHeaderWritten && version > m_version) {
        char szText[32];
        if (m_version.m_nMajor == 0 || (m_version.m_nMajor == 1 && m_version.m_nMinor <= 3)) {
            std::snprintf(szText, sizeof szText, "%u.%u", static_cast<unsigned>(m_version.m_nMajor),
                          static_cast<unsigned>(m_version.m_nMinor));
            BSE_TRACE("I", kComponent, "Upgrading PDF version from %s.", szText);
        }
        // The header is written: the catalog carries the new version. Through the indirect
        // root the catalog becomes dirty and is written again.
        if (!m_pRoot.IsNull() && m_pRoot->IsDictionary()) {
            std::snprintf(szText, sizeof szText, "%u.%u", static_cast<unsigned>(version.m_nMajor),
                          static_cast<unsigned>(version.m_nMinor));
            m_pRoot->AddEntry("Version", new CNameObject(szText));
        }
    }
    m_version = version;
    return true;
}

void CFileImpl::SetSecurityHandler(CSecurityHandler* pHandler) {
    // Owned from the first line on, so that the handler is freed on each way out.
    std::unique_ptr<CSecurityHandler> pNew(pHandler);
    // The generator holds a plain pointer to the handler, so it must let go before the old handler
    // is destroyed.
    if (m_pGenerator != nullptr)
        m_pGenerator->SetSecurityHandler(nullptr);
    m_pSecurity.reset();
    if (pNew == nullptr)
        return;
    // The Encrypt dictionary is written at once, while no handler is attached.
    CObjectPtr pDictionary = pNew->CreateEncryptDictionary();
    // Flags 3 keep the dictionary out of the object streams. A reader needs it before it can
    // decrypt anything, and an object stream of an encrypted file is itself encrypted.
    CObjectPtr pEncrypt = CreateIndirectObject(0, 0, 3);
    if (!pEncrypt.IsNull() && !pDictionary.IsNull()) {
        pEncrypt->SetValueObject(pDictionary);
        m_pEncrypt = pEncrypt;
        if (!m_pOutput.IsNull())
            FlushObject(static_cast<CIndirectObject*>(pEncrypt.Get()), true);
    }
    // Installed only after the flush above. Had m_pSecurity been set earlier, a generator made
    // during that flush could have picked the handler up through GetReadyHandler.
    m_pSecurity = std::move(pNew);
    // Attached explicitly, because the generator usually exists by now and GetGenerator looks for
    // a handler only when it makes a new one.
    if (CGenerator* pGenerator = GetGenerator())
        pGenerator->SetSecurityHandler(m_pSecurity.get());
}

// Writing -------------------------------------------------------------------------------------

CGenerator* CFileImpl::GetGenerator() {
    if (m_pGenerator == nullptr && !m_pOutput.IsNull()) {
        m_pGenerator.reset(new CGenerator(this, m_pOutput.Get()));
        // New objects of an encrypted file are encrypted as the file is.
        m_pGenerator->SetSecurityHandler(GetReadyHandler());
    }
    return m_pGenerator.get();
}

void CFileImpl::StartWriting() {
    CGenerator* pGenerator = GetGenerator();
    if (pGenerator == nullptr)
        return;
    // The two flags make this a one-time step. A new file gets its header; a file whose header
    // exists gets the start of an update; after that, further calls write nothing. It has to run
    // before the first object, whose position depends on what precedes it.
    if (!m_bHeaderWritten) {
        pGenerator->WriteHeader();
        m_bHeaderWritten = true;
    } else if (!m_bUpdateStarted) {
        pGenerator->WriteUpdateStart();
        m_bUpdateStarted = true;
    }
}

void CFileImpl::DiscardReadBuffer(int64_t nOldEnd) {
    if (m_pParser == nullptr)
        return;
    BSE::CBufferedInputStream* pInput = m_pParser->GetScanner().GetInput();
    if (pInput == nullptr)
        return;
    // A window that ends before the old end of the data still holds what the file holds.
    const bool bKeep = nOldEnd >= 0 && pInput->m_nPosition >= 0 && !pInput->IsEndOfData() &&
                       pInput->m_nPosition + static_cast<int64_t>(pInput->m_nLength) <= nOldEnd;
    if (!bKeep)
        pInput->DiscardWindow();
}

bool CFileImpl::FlushObject(CIndirectObject* pObject, bool bReferences) {
    if (m_pOutput.IsNull())
        return false;
    CGenerator* pGenerator = GetGenerator();
    if (pGenerator == nullptr)
        return false;
    // The old end of the data tells whether the parser's read window stays valid. The data only
    // grow while objects are written, so a window within an end seen before still lies within
    // the data: the length (which a file being written asks of the system) is asked only for a
    // window that reaches past it.
    BSE::CBufferedInputStream* pWindow = m_pParser == nullptr ? nullptr : m_pParser->GetScanner().GetInput();
    // Stays -1 when the window is empty or there is no parser or input. DiscardReadBuffer then
    // drops the window without a comparison.
    int64_t nOldEnd = -1;
    if (pWindow != nullptr && !m_pInput.IsNull() && (pWindow->m_nPosition >= 0 || pWindow->m_nLength > 0)) {
        // The remembered end counts only for the very stream it was asked of. With 10000
        // remembered, a window ending at 8192 needs no new query, while one ending at 10240 does.
        const bool bWithin = m_pDataEndStream == m_pInput.Get() && m_nDataEndSeen >= 0 && pWindow->m_nPosition >= 0 &&
                             pWindow->m_nPosition + static_cast<int64_t>(pWindow->m_nLength) <= m_nDataEndSeen;
        if (bWithin) {
            nOldEnd = m_nDataEndSeen;
        } else {
            nOldEnd = m_pInput->GetLength();
            m_pDataEndStream = m_pInput.Get();
            m_nDataEndSeen = nOldEnd;
        }
    }
    // The old end has to be known by now, because this call may already append to the output.
    StartWriting();
    const bool bOk = WriteObject(pObject, bReferences);
    DiscardReadBuffer(nOldEnd);
    // Set even when writing failed: bytes may have reached the output, and Close must still try to
    // write the section for the objects that did.
    m_bDirty = true;
    return bOk;
}

bool CFileImpl::WriteObject(CObject* pObject, bool bRecursive) {
    // Only the outermost call empties the deferred list. An inner call would do so while the stack
    // is still deep, which is what deferring avoids.
    const bool bTop = m_nWriteDepth == 0;
    bool bOk = WriteObjectStep(pObject, bRecursive);
    if (bTop) {
        // What lay too deep is written now, from the top again.
        while (bOk && !m_deferred.empty()) {
            CObjectPtr p = m_deferred.back();
            m_deferred.pop_back();
            bOk = WriteObjectStep(p.Get(), true);
        }
        // After a failure the rest is dropped, so that a later call does not start with leftovers.
        // Those objects are still dirty.
        m_deferred.clear();
    }
    return bOk;
}

bool CFileImpl::WriteObjectStep(CObject* pObject, bool bRecursive) {
    if (BSE::IsNull(pObject))
        return true;
    // Counts the level down on every return, the early ones on failure included. A missed
    // decrement would make later outer calls look like inner ones, and their deferred objects
    // would never be written.
    struct SDepth {
        int& m_n;
        explicit SDepth(int& n) : m_n(n) { ++m_n; }
        ~SDepth() { --m_n; }
    };
    const int nType = pObject->GetType();
    if (nType == eIndirect) {
        // Objects of other files and parser holders are not written here.
        if (!pObject->IsDirty() || pObject->IsLocked() || pObject->GetFile() != this || pObject->GetGenNumber() < 0)
            return true;
        if (bRecursive) {
            if (m_nWriteDepth >= kMaxWriteDepth) {
                m_deferred.push_back(CObjectPtr(pObject));
                return true;
            }
            // The lock breaks cycles. If A refers to B and B back to A, writing A locks it and
            // goes to B; B finds A locked and passes over it, B is written, then A. The order is
            // harmless, since a reference names only the object number.
            pObject->Lock();
            bool bOk;
            {
                SDepth depth(m_nWriteDepth);
                CObjectPtr pValue = pObject->GetValueObject();
                bOk = WriteObjectStep(pValue.Get(), true);
            }
            pObject->Unlock();
            if (!bOk)
                return false;
            if (!pObject->IsDirty())
                return true;
        }
        int nFlags = pObject->GetFlags();
        // Only the local copy becomes 0. The object keeps its flags 3, so packing ends with the
        // setting and leaves no mark on the object.
        if (m_bCompressed && nFlags == 3 && m_bPackObjects && MayPack(pObject))
            nFlags = 0;
        if (m_bCompressed && nFlags != 3) {
            CObjectPtr pValue = pObject->GetValueObject();
            // Object streams hold generation 0 values that are no streams and no references.
            if (nFlags < 0 || nFlags > 3 || m_version < CVersion(1, 5) || pObject->IsStream() || pValue.IsNull() ||
                pValue->IsIndirect() || pObject->GetGenNumber() != 0)
                pObject->SetFlags(3);
            else
                return WriteIntoObjectStream(pObject, nFlags);
        }
        CGenerator* pGenerator = GetGenerator();
        if (pGenerator == nullptr)
            return false;
        // The Encrypt dictionary is never encrypted.
        CSecurityHandler* pHandler = pGenerator->GetSecurityHandler();
        const bool bEncrypt = pObject == m_pEncrypt.Get();
        if (bEncrypt)
            pGenerator->SetSecurityHandler(nullptr);
        const bool bWritten = pGenerator->WriteIndirectObject(pObject);
        if (bEncrypt)
            pGenerator->SetSecurityHandler(pHandler);
        // Flushed even when writing failed, so it is kept as a separate step and not joined into
        // the return expression, where it could be skipped.
        const bool bFlushed = pGenerator->GetOutput()->Flush();
        return bWritten && bFlushed;
    }
    // Other direct values have no elements to search here; they reach the output as part of the
    // object that holds them.
    if (nType != eArray && nType != eDictionary)
        return true;
    if (m_nWriteDepth >= kMaxWriteDepth) {
        m_deferred.push_back(CObjectPtr(pObject));
        return true;
    }
    SDepth depth(m_nWriteDepth);
    if (nType == eArray) {
        const int nSize = pObject->GetSize();
        for (int i = 0; i < nSize; ++i) {
            CObjectPtr pElement = (*pObject)[i];
            if (!WriteObjectStep(pElement.Get(), bRecursive))
                return false;
        }
        return true;
    }
    const int nEnd = pObject->GetEnd();
    for (int nPos = pObject->GetBegin(); nPos != nEnd; nPos = pObject->GetNext(nPos)) {
        CObjectPtr pValue = pObject->GetValue(nPos);
        if (!WriteObjectStep(pValue.Get(), bRecursive))
            return false;
    }
    return true;
}

bool CFileImpl::MayPack(CObject* pObject) {
    // A reader must have the encryption dictionary before it can open an encrypted object stream.
    if (pObject == m_pEncrypt.Get())
        return false;
    CObjectPtr pValue = pObject->GetValueObject();
    // A placeholder is patched in place after writing. Inside a compressed stream it would have no
    // bytes of its own at a fixed position.
    return !HoldsPlaceholder(pValue.Get(), kMaxWriteDepth);
}

bool CFileImpl::WriteIntoObjectStream(CObject* pObject, int nGroup) {
    // A reference to the group's slot, so that the assignments below change m_pOpenStreams itself.
    CObjectStream*& pOpen = m_pOpenStreams[nGroup];
    if (pOpen == nullptr || !pOpen->IsWriting()) {
        // The group's last stream, full and written, is not kept for later reads.
        if (pOpen != nullptr && pOpen->Get() != nullptr && !pOpen->Get()->IsDirty())
            ForgetWrittenObjectStream(pOpen);
        // The slot may point at an object destroyed just above. It has to be cleared before
        // CreateIndirectObject, whose failure leaves the function early.
        pOpen = nullptr;
        CObjectPtr pStreamObject = CreateIndirectObject(0, 0, 3);
        if (pStreamObject.IsNull())
            return false;
        const int n = pStreamObject->GetObjNumber();
        // The list must stay sorted by number, because ObjectStreamPlace searches it by order.
        // Inserting moves the owning pointers but not the streams, so the plain pointers in the
        // other slots stay valid.
        auto it = m_objectStreams.insert(ObjectStreamPlace(n), std::make_unique<CObjectStream>(pStreamObject.Get()));
        pOpen = it->get();
    }
    return pOpen->Add(pObject);
}

void CFileImpl::ForgetWrittenObjectStream(CObjectStream* pStream) {
    auto it = ObjectStreamPlace(pStream->GetObjNumber());
    // ObjectStreamPlace gives the first stream not below the number, which can be another one;
    // only an exact match is removed.
    if (it == m_objectStreams.end() || it->get() != pStream)
        return;
    // The cache links streams by plain pointers, so the stream has to leave it before erase
    // destroys it.
    Uncache(pStream);
    m_objectStreams.erase(it);
    // WriteUpdate still has to count this stream when it works out the saved bytes.
    ++m_nForgottenStreams;
}

bool CFileImpl::HasPendingChanges() {
    if (m_pOutput.IsNull())
        return false;
    for (CObject* p : {m_pRoot.Get(), m_pInfo.Get(), m_pEncrypt.Get()})
        if (!BSE::IsNull(p) && p->IsIndirect() && p->IsDirty())
            return true;
    // An opened file writes every changed object of its table with the update.
    if (m_revisionEnds.empty())
        return false;
    const int nSize = m_mainTable.GetSize();
    // Entry 0 is the head of the free list in a PDF table and holds no object.
    for (int n = 1; n < nSize; ++n) {
        CIndirectObject* p = m_mainTable.GetHeldObject(n);
        if (p != nullptr && p->IsDirty() && !p->IsLocked())
            return true;
    }
    return false;
}

// Runs in a fixed order: start of the output, pending objects, object streams, cross-reference
// section, trailer. Each step records positions or contents that the next one needs. A file
// without changes succeeds without a byte being written.
bool CFileImpl::WriteUpdate() {
    // Changed objects that nobody flushed make the file dirty too.
    if (!m_bDirty && !HasPendingChanges())
        return true;
    // Set before the first write, so that every early return below leaves the file dirty.
    m_bDirty = true;
    CGenerator* pGenerator = GetGenerator();
    if (pGenerator == nullptr)
        return false;
    StartWriting();
    // Taken before m_nStartPosition is overwritten below; it becomes the trailer's "Prev".
    const int64_t nPrevious = m_nStartPosition;
    int64_t nRevisionStart = 0;
    if (!m_revisionEnds.empty())
        nRevisionStart = std::max<int64_t>(1, m_revisionEnds.back() - m_nHeaderOffset);

    // The object streams are written last, when their contents are complete.
    std::vector<CObjectPtr> locked;
    for (CObjectStream* p : m_pOpenStreams)
        if (p != nullptr && p->IsWriting() && p->Get() != nullptr) {
            // WriteObjectStep passes over locked objects, so the streams cannot be written while
            // the objects below may still be added to them.
            p->Get()->Lock();
            locked.push_back(CObjectPtr(p->Get()));
        }
    bool bOk = pGenerator->WriteUnwrittenObjects(m_mainTable, nRevisionStart);
    // The trailer must not name an object that the file lacks.
    for (CObject* p : {m_pRoot.Get(), m_pInfo.Get(), m_pEncrypt.Get()})
        if (bOk && !BSE::IsNull(p) && p->IsIndirect() && p->IsDirty())
            bOk = WriteObject(p, true);
    // Unlocked before the result is looked at. Streams left locked after a failure would be passed
    // over by every later attempt.
    for (CObjectPtr& p : locked)
        p->Unlock();
    if (!bOk)
        return false;
    for (CObjectStream*& p : m_pOpenStreams) {
        CObjectStream* pStream = p;
        // The slot is emptied before the flush, so that an object written later opens a new stream
        // and is not added to a finished one.
        p = nullptr;
        if (pStream != nullptr && !pStream->Flush(true))
            return false;
    }
    BSE_TRACE("I", kComponent, "Saved bytes in object streams: %d", static_cast<int>(m_nSavedBytes));

    m_nStartPosition = pGenerator->Tell();
    if (m_bFdf) {
        std::string trailer = "trailer\n<<";
        // For a root with number 1 and generation 0 the text becomes "trailer", then "<< /Root 1 0
        // R >>", then the end marker. A direct root cannot be named and leaves the dictionary
        // empty.
        if (!m_pRoot.IsNull() && m_pRoot->IsIndirect())
            trailer += " /Root " + std::to_string(m_pRoot->GetObjNumber()) + " " +
                       std::to_string(m_pRoot->GetGenNumber()) + " R";
        trailer += " >>\n%%EOF\n";
        pGenerator->WriteText(trailer.c_str());
        if (!pGenerator->GetOutput()->Flush())
            return false;
        m_bDirty = false;
        return true;
    }
    CObjectPtr pTrailer(new CDictionaryObject());
    pTrailer->AddEntry("Size", new CIntegerObject(m_mainTable.GetSize()));
    // A first section has no predecessor, and its start position is still 0.
    if (nPrevious != 0)
        pTrailer->AddEntry("Prev", new CIntegerObject(nPrevious));
    if (!m_pRoot.IsNull())
        pTrailer->AddEntry("Root", m_pRoot);
    if (!m_pEncrypt.IsNull())
        pTrailer->AddEntry("Encrypt", m_pEncrypt);
    if (!m_pInfo.IsNull())
        pTrailer->AddEntry("Info", m_pInfo);
    CObjectPtr pID(new CArrayObject());
    pID->Add(new CStringObject(m_id[0]));
    pID->Add(new CStringObject(m_id[1]));
    pTrailer->AddEntry("ID", pID);

    int nKind = m_nXRefKind;
    // The kind is chosen once and stored below, so later updates of the same file keep it. A
    // compressed file of version 1.4 still gets a classic table.
    if (nKind == eXRefUnknown)
        nKind = m_bCompressed && !(m_version < CVersion(1, 5)) ? eXRefStream : eXRefTable;
    // The largest offset that fits is 9999999999. A hybrid kind also ends in the classic branch
    // and is forced over here in the same way.
    if (nKind != eXRefStream && m_nStartPosition >= kMaxClassicPosition) {
        BSE_TRACE("E", kComponent, "Forced to use cross-reference stream because of file size.");
        nKind = eXRefStream;
    }
    m_nXRefKind = nKind;

    // Sections and trailers are never encrypted.
    CSecurityHandler* pHandler = pGenerator->GetSecurityHandler();
    pGenerator->SetSecurityHandler(nullptr);
    if (nKind == eXRefStream) {
        const int64_t n = pGenerator->WriteXRefStream(m_nStartPosition, m_mainTable, nRevisionStart, pTrailer.Get());
        if (n < 0) {
            bOk = false;
        } else {
            // With 100 table entries, 2 object streams and a section of 500 bytes this adds (100 -
            // 2) * 19 - 500 = 1362. LinearizeOutput weighs the sum against the file length.
            m_nSavedBytes +=
                (static_cast<int64_t>(m_mainTable.GetSize()) -
                 static_cast<int64_t>(m_objectStreams.size() + m_nForgottenStreams)) * 19 - n;
            // No dictionary is passed, because the cross-reference stream was given the trailer
            // entries as its own.
            pGenerator->WriteTrailer(nullptr, m_nStartPosition);
        }
    } else if (!pGenerator->WriteXRefTable(m_nStartPosition, m_mainTable, nRevisionStart)) {
        bOk = false;
    } else {
        pGenerator->WriteTrailer(pTrailer.Get(), m_nStartPosition);
    }
    pGenerator->SetSecurityHandler(pHandler);
    if (!pGenerator->GetOutput()->Flush())
        bOk = false;
    if (!bOk) {
        m_bDirty = true; // the section writer may have cleared it
        return false;
    }
    DiscardReadBuffer(-1);
    m_bDirty = false;
    return true;
}

// Signatures ----------------------------------------------------------------------------------

bool CFileImpl::UpdatePlaceholder(CObject* pPlaceholder, bool (CGenerator::*update)(CObject*)) {
    // No placeholder means nothing to rewrite, which counts as success.
    if (BSE::IsNull(pPlaceholder))
        return true;
    CGenerator* pGenerator = GetGenerator();
    if (pGenerator == nullptr) {
        BSE::ReportError(this, new CError(MSG::kSignatureDoesNotFitIntoIts));
        return false;
    }
    const bool bFits = (pGenerator->*update)(pPlaceholder);
    const bool bFlushed = pGenerator->GetOutput()->Flush();
    // The patch changes bytes inside existing data, so comparing a window with the old end proves
    // nothing; -1 drops it in any case.
    DiscardReadBuffer(-1);
    if (!bFits)
        BSE::ReportError(this, new CError(MSG::kSignatureDoesNotFitIntoIts));
    return bFits && bFlushed;
}

bool CFileImpl::UpdateByteRange(CObject* pPlaceholder) {
    return UpdatePlaceholder(pPlaceholder, &CGenerator::UpdateByteRange);
}

bool CFileImpl::UpdateSignatureContents(CObject* pPlaceholder) {
    return UpdatePlaceholder(pPlaceholder, &CGenerator::UpdateSignatureContents);
}

// Closing -------------------------------------------------------------------------------------

void CFileImpl::ReleaseAll() {
    // The cache list and the open slots point into m_objectStreams, so both are emptied before the
    // streams are destroyed.
    ClearCache(false);
    m_pDataEndStream = nullptr;
    m_nDataEndSeen = -1;
    m_writtenKinds.clear();
    m_writtenKinds.shrink_to_fit();
    for (CObjectStream*& p : m_pOpenStreams)
        p = nullptr;
    m_objectStreams.clear();
    m_nForgottenStreams = 0;
    m_pTrailer = nullptr;
    m_pRoot = nullptr;
    m_pEncrypt = nullptr;
    m_pInfo = nullptr;
    m_pLinearization = nullptr;
    m_mainTable.Clear();
    m_recoveryTable.Clear();
    m_revisionEnds.clear();
    m_pParser.reset();
    // The streams and the security handler are left alone by this method: the flush needs the
    // output, and Close still uses them for copying and linearizing.
    m_pGenerator.reset(); // flushes what it holds
    m_bRecovered = false;
    std::vector<int>().swap(m_freeEntriesRead);
    m_nUniqueFreeEntriesRead = 0;
    m_bTableComplete = false;
    m_bDirty = false;
    m_loading.clear();
    m_deferred.clear();
}

bool CFileImpl::CopyMemoryToTarget() {
    if (m_pMemory.IsNull() || m_pTarget.IsNull())
        return false;
    // Writing left the memory stream at its end, so it is rewound; a copy from there would bring
    // nothing.
    return m_pMemory->Reset() && m_pTarget->CopyFrom(m_pMemory.Get(), BSE::kStreamNoLimit);
}

bool CFileImpl::LinearizeOutput(int64_t nStartPosition, bool& bCopyTarget) {
    // Returns true although an error is reported, because the plain output remains a complete
    // file. bCopyTarget stays as the caller set it, so a file in memory is still copied by Close.
    if (nStartPosition > kMaxLinearizedPosition) {
        BSE::ReportError(this, new CError(MSG::kFileWasNotLinearized));
        BSE_TRACE("E", kComponent, "Disable linearization for huge file.");
        return true;
    }
    const int64_t nLength = m_pOutput.IsNull() ? 0 : m_pOutput->GetLength();
    BSE_TRACE("D", kComponent, "Without linearization: %f MB. With linearization: %f MB.",
              static_cast<double>(nLength) / 1048576.0, static_cast<double>(nLength + m_nSavedBytes) / 1048576.0);
    if (m_bLinearizeAutomatic) {
        // The saved bytes are what linearizing is expected to add. With an output of 10 MB and 5
        // MB saved, 5 exceeds the limit of 4 and the rewrite is skipped.
        if (static_cast<double>(m_nSavedBytes) > 0.4 * static_cast<double>(nLength)) {
            BSE_TRACE("I", kComponent, "Linearization disabled because the result file size would increase too much.");
            return true;
        }
        if (m_version.m_nMajor >= 2) {
            BSE_TRACE("I", kComponent, "Linearization automatically disabled because of version PDF 2.0.");
            return true;
        }
    }
    // The path has to be read while the output stream is still held; the member is released just
    // below.
    std::string pendingPath;
    if (auto* pPending = dynamic_cast<BSE::COutputFileStream*>(m_pOutput.Get());
        pPending != nullptr && !pPending->IsCommitted())
        pendingPath = pPending->GetTemporaryPath();
    m_pOutput = nullptr;
    SLinearizeOptions options;
    if (m_pSecurity != nullptr) {
        // The rewrite is encrypted with the same passwords and opened with the user password.
        if (auto* pStandard = dynamic_cast<CStandardSecurityHandler*>(m_pSecurity.get())) {
            options.m_nPermissions = pStandard->GetP();
            options.m_userPassword = pStandard->GetUserPassword();
            options.m_ownerPassword = pStandard->GetOwnerPassword();
        }
        options.m_nKeyBits = m_pSecurity->GetKeyLengthBits();
        // A borrowed pointer. Close therefore releases m_pSecurity only after this method has
        // returned.
        options.m_pSecurityHandler = m_pSecurity.get();
    }
    const CString& openPassword = options.m_userPassword;

    if (!m_pInput.IsNull() && m_pInput->IsFile() && m_pInput->GetName() != nullptr) {
        bCopyTarget = false;
        // An output that is not yet in place has its data in its temporary file.
        const std::string path = pendingPath.empty() ? std::string(m_pInput->GetName()) : pendingPath;
        m_pInput = nullptr;
        // The rewrite goes to a new file next to the output, which replaces the output only
        // when the rewrite succeeded; otherwise it is removed and the output stays.
        BSE::CObjectPtr<BSE::COutputFileStream> pRewrite(new BSE::COutputFileStream(path.c_str(), this));
        if (!pRewrite->IsValid()) {
            BSE::ReportError(this, new CError(MSG::kLinearizationOfTheFileFailed));
            return false;
        }
        const std::string temp = pRewrite->GetTemporaryPath();
        if (!LinearizeFile(path.c_str(), temp.c_str(), openPassword, options, this)) {
            BSE_TRACE("E", kComponent, "Linearization of output file failed.");
            BSE::ReportError(this, new CError(MSG::kLinearizationOfTheFileFailed));
            return false; // releasing the stream removes the temporary file
        }
        if (!pRewrite->Commit()) {
            BSE_TRACE("E", kComponent, "Error renaming file %s to file %s.", temp.c_str(), path.c_str());
            BSE::ReportError(this, new CError(MSG::kLinearizationOfTheFileFailed));
            return false;
        }
        return true;
    }
    if (!m_pTarget.IsNull() && !m_pMemory.IsNull()) {
        bCopyTarget = false;
        // The linearized form goes straight into the target, so on success Close must not copy the
        // plain form over it.
        bool bOk = m_pMemory->Reset() && LinearizeMemory(m_pMemory.Get(), m_pTarget.Get(), openPassword, options, this);
        if (!bOk) {
            BSE_TRACE("E", kComponent, "Linearization of output file failed.");
            // The target is at least given the plain file. The result stays false, since the
            // requested form was not reached.
            if (!CopyMemoryToTarget())
                BSE::ReportError(this, new CError(MSG::kFileCouldntBeCreated));
            BSE::ReportError(this, new CError(MSG::kLinearizationOfTheFileFailed));
        }
        m_pInput = nullptr;
        return bOk;
    }
    // Reached by an output that is neither a named file nor held in memory, such as a stream
    // created with bDirect. It was written in place, so nothing is left to copy.
    bCopyTarget = false;
    BSE_TRACE("E", kComponent, "Memory buffer in file was disabled. Linearization skipped.");
    return true;
}

bool CFileImpl::Close() {
    // Done first, while the objects of this file still exist; the function passed in gives access
    // to the maps of the other files involved.
    m_copyMaps.Detach([](CFileImpl* p) { return &p->GetCopyMaps(); });
    if (m_pInput.IsNull()) {
        ReleaseAll();
        return false;
    }
    // Without changes there is no new output, so the existing file is not rewritten merely for
    // being linearized.
    if (!m_bDirty && !HasPendingChanges())
        m_bLinearize = false;
    bool bResult = WriteUpdate();
    const int64_t nStartPosition = m_nStartPosition;
    // Comes before linearizing, because releasing the generator brings the last bytes into the
    // output that the rewrite reads.
    ReleaseAll();
    bool bCopyTarget = !m_pTarget.IsNull();
    if (m_bLinearize && bResult)
        bResult = LinearizeOutput(nStartPosition, bCopyTarget);
    // The copy is also made after a failed update, so the target receives whatever was written,
    // while the result stays false.
    if (bCopyTarget && !CopyMemoryToTarget()) {
        BSE::ReportError(this, new CError(MSG::kFileCouldntBeCreated));
        bResult = false;
    }
    m_pSecurity.reset();
    m_pInput = nullptr;
    m_pOutput = nullptr;
    m_pTarget = nullptr;
    m_pMemory = nullptr;
    // The settings made for this file end here; the next file opened or created with this object
    // starts without them.
    m_bLinearize = false;
    m_bLinearizeAutomatic = false;
    m_bPackObjects = false;
    m_bHeaderWritten = false;
    m_bUpdateStarted = false;
    m_nSavedBytes = 0;
    m_nXRefKind = eXRefUnknown;
    m_nStartPosition = 0;
    return bResult;
}

} // namespace PDF
