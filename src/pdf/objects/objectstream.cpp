// Object streams: reading the objects stored compressed in a stream, and writing new ones.
#include "pdf/objects/objectstream.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "base/trace.h"
#include "pdf/objects/generator.h"
#include "pdf/objects/indirect.h"
#include "pdf/objects/lexer.h"
#include "pdf/objects/parser.h"
#include "pdf/objects/pdffile.h"
#include "base/limits.h"
#include "pdf/objects/streamdata.h"
#include "pdf/objects/values.h"
#include "streams/bufferedstream.h"

namespace PDF {

namespace {

// The bytes read at a time when a member is parsed (most members are a few hundred bytes).
constexpr size_t kMemberWindowBytes = 512;
// The blocks the decoded data are held in.
constexpr size_t kDataBlockBytes = 8192;

} // namespace

// The number and the file are taken once, here, and used from then on for messages, table lookups
// and casts to CFileImpl. A null stream object gives number 0 and no file; Load and Add then
// answer false.
CObjectStream::CObjectStream(CObject* pStreamObject)
    : CObjectPtr(pStreamObject),
      m_nObjNumber(BSE::IsNull(pStreamObject) ? 0 : pStreamObject->GetObjNumber()),
      m_pFile(BSE::IsNull(pStreamObject) ? nullptr : pStreamObject->GetFile()) {}

// Releases without writing: members added since the last Flush reach the file only when the owner
// has called Flush before.
CObjectStream::~CObjectStream() {
    DropWriter();
    m_pData = nullptr;
}

bool CObjectStream::IsObjectStreamType(CObject* pDict) {
    CObjectPtr pType = (*pDict)["Type"];
    if (IsName(pType, "ObjStm"))
        return true;
    // A Type that names no kind of stream, with the integer N and First of an object stream:
    // the ObjStm a damage changed, read as viewers read it.
    static constexpr const char* kStreamTypes[] = {"XObject", "XRef", "Metadata", "EmbeddedFile",
                                                   "Pattern", "CMap", "Halftone"};
    // The test is for integers alone, stricter than the one in Load, which also takes a real N:
    // here the two entries have to stand in for a Type that cannot be relied on.
    auto integer = [](const CObjectPtr& p) { return !p.IsNull() && p->IsInteger(); };
    // A missing Type answers false; Load lets such a stream through by a test of its own. A Type
    // "ObjStn" with integer N and First answers true, "XRef" with the same entries false.
    return !pType.IsNull() && pType->IsName() &&
           std::none_of(std::begin(kStreamTypes), std::end(kStreamTypes), [&](const char* sz) { return IsName(pType, sz); }) &&
           integer((*pDict)["N"]) && integer((*pDict)["First"]);
}

bool CObjectStream::Load() {
    // The count doubles as the loaded mark. It is nonzero after an Add too, so reading a member
    // back from a stream being written passes here and does not replace the new index by one
    // decoded from the file.
    if (m_nCount != 0)
        return true;
    CObject* pStream = Get();
    if (pStream == nullptr)
        return false;
    const int64_t nAt = pStream->Tell();
    // A refusal belongs to one position of the stream object. The test for >= 0 keeps a position
    // of -1 from matching the value that means "not refused".
    if (m_nRefusedAt >= 0 && m_nRefusedAt == nAt)
        return false;
    BSE_TRACE("I", "libpdf", "Loading ObjStm %d.", m_nObjNumber);
    // What no object stream is (another stream the cross-reference data took for one, a
    // content stream say) is refused before its data are decoded.
    CObjectPtr pType = (*pStream)["Type"];
    if (!pStream->IsStream() || (!pType.IsNull() && pType->IsName() && !IsObjectStreamType(pStream))) {
        BSE_TRACE("E", "libpdf", "Object %d is no object stream.", m_nObjNumber);
        return false;
    }
    CObjectPtr pN = (*pStream)["N"];
    if (pN.IsNull() || !(pN->IsInteger() || pN->IsReal())) {
        BSE_TRACE("E", "libpdf", "Object stream %d has no object count.", m_nObjNumber);
        return false;
    }
    const int64_t nN = pN->GetIntegerValue();
    CObjectPtr pFirst = (*pStream)["First"];
    const int64_t nFirst = pFirst.IsNull() ? -1 : pFirst->Tell();
    if (nN != 0 && nFirst <= 0) {
        BSE_TRACE("E", "libpdf", "Invalid first object position in compressed object stream %d", m_nObjNumber);
        return false;
    }
    // Keeps the count within an int, so that the casts to size_t and int below lose nothing.
    if (nN < 0 || nN > INT32_MAX) {
        BSE_TRACE("E", "libpdf", "Invalid object count in compressed object stream %d", m_nObjNumber);
        return false;
    }
    // Remembers refusals that cost a decoding attempt. The checks above read the dictionary alone
    // and are simply made again on the next call.
    auto refuse = [this, nAt]() {
        m_nRefusedAt = nAt;
        return false;
    };
    BSE::CObjectPtr<IByteStream> pDecoded(GetDecodedStream(pStream));
    if (pDecoded.IsNull() || !pDecoded->IsValid())
        return refuse();
    BSE::CObjectPtr<BSE::CMemoryStream> pData(new BSE::CMemoryStream(0, kDataBlockBytes));
    // One byte beyond the limit is asked for, so that data of exactly kMaxObjectStreamBytes can be
    // told from data that are larger. A copy that fails after some bytes is not refused: what was
    // read is kept and the stream is marked as damaged.
    const bool bDecoded = pData->CopyFrom(pDecoded, kMaxObjectStreamBytes + 1);
    if (!bDecoded && pData->GetLength() == 0)
        return refuse();
    if (pData->GetLength() > kMaxObjectStreamBytes) {
        BSE_TRACE("E", "libpdf", "Object stream %d is too large.", m_nObjNumber);
        return refuse();
    }
    // A header that cannot hold N records is refused.
    if (nN * kMinObjectStreamRecordBytes > pData->GetLength() + 1) {
        BSE_TRACE("E", "libpdf", "Object count %d exceeds the data of object stream %d.", static_cast<int>(nN),
                  m_nObjNumber);
        return refuse();
    }
    // The state changes from here on. The returns above leave the index, the count and the data as
    // they were, so a refused stream stays unloaded.
    m_pData = pData;
    m_nFirst = nFirst;
    m_bDamaged = !bDecoded;
    m_places.clear();
    // With no members m_nCount stays 0, so IsLoaded answers false although the data are held.
    if (nN == 0)
        return true;
    // Records that the loop below does not reach keep number 0, and GetObject then finds a number
    // mismatch for an object with a nonzero number. With N 3 and tokens "11 0 12 /A" the records
    // become {11, 0}, {12, -1} and {0, 0}.
    m_index.assign(static_cast<size_t>(nN), SRecord{0, 0});
    m_nCount = static_cast<int>(nN);
    pData->Reset();
    BSE::CObjectPtr<BSE::CBufferedInputStream> in(new BSE::CBufferedInputStream(pData, false, 8192));
    auto* pFile = dynamic_cast<CFileImpl*>(m_pFile);
    CScanner scanner(in, m_pFile, pFile != nullptr ? pFile->GetCompliance().GetCode() : 0);
    for (SRecord& r : m_index) {
        if (!scanner.NextToken() || scanner.m_nKind != eTokInteger)
            break;
        r.m_nObjNumber = static_cast<int>(scanner.m_nIntValue);
        if (!scanner.NextToken() || scanner.m_nKind != eTokInteger) {
            // -1 marks a number that has no offset. GetObject refuses such a record, and the lists
            // of member positions leave it out.
            r.m_nOffset = -1;
            break;
        }
        r.m_nOffset = scanner.m_nIntValue;
    }
    return true;
}

// Finds the record by index, works out where the value starts and lets a parser of its own read it
// into pObject. The decoded data are shared between calls, while the input stream, window and
// parser are made anew for each one.
CObjectPtr CObjectStream::GetObject(CObject* pObject, int nIndex) {
    if (BSE::IsNull(pObject) || !Load())
        return CObjectPtr();
    if (nIndex < 0 || nIndex >= m_nCount) {
        BSE_TRACE("E", "libpdf", "Requested object index %d exceeds object stream index of object stream %d.",
                  nIndex, m_nObjNumber);
        return CObjectPtr();
    }
    const SRecord r = m_index[static_cast<size_t>(nIndex)];
    // The index comes from the caller and may not fit the header. Without this check another
    // object's value would be loaded under this number; FindMember is the way to get the index
    // that fits.
    if (r.m_nObjNumber != pObject->GetObjNumber()) {
        BSE_TRACE("E", "libpdf", "Object number mismatch in compressed object stream %d: %d %d", m_nObjNumber,
                  pObject->GetObjNumber(), r.m_nObjNumber);
        return CObjectPtr();
    }
    if (r.m_nOffset < 0) {
        BSE_TRACE("E", "libpdf", "Invalid object position in compressed object stream %d", m_nObjNumber);
        return CObjectPtr();
    }
    // While the stream is written its members are read from the body, which starts with the
    // first member.
    int64_t nPosition = m_nFirst + r.m_nOffset;
    BSE::CMemoryStream* pSourceData = m_pData.Get();
    if (IsWriting()) {
        // The buffered output may still hold the last bytes written; they have to be in m_pBody
        // before it is read.
        if (!m_pBodyOutput->Flush())
            return CObjectPtr();
        // m_nFirst is left out on purpose: WriteStream sets it to the header's length, but the
        // body in memory still begins with the first member, also after Flush(false).
        nPosition = r.m_nOffset;
        pSourceData = m_pBody.Get();
    }
    if (pSourceData == nullptr)
        return CObjectPtr();
    // The end of the member's place in a damaged stream: the next member's place, or the end of
    // the data for the last one.
    int64_t nPlaceEnd = -1;
    if (m_bDamaged && !IsWriting()) {
        // Made once per load; Load and Unload clear the list. Sorting is needed because the header
        // may name its members in another order than that of their data.
        if (m_places.empty()) {
            m_places.reserve(m_index.size());
            for (const SRecord& record : m_index)
                if (record.m_nOffset >= 0)
                    m_places.push_back(m_nFirst + record.m_nOffset);
            std::sort(m_places.begin(), m_places.end());
        }
        // Takes the first place strictly after this one, so records sharing an offset do not cut
        // each other to nothing. With places 100, 100 and 140 the member at 100 ends at 140, and
        // the one at 140 ends with the data.
        const auto it = std::upper_bound(m_places.begin(), m_places.end(), nPosition);
        nPlaceEnd = it == m_places.end() ? pSourceData->GetLength() : *it;
        if (nPlaceEnd > pSourceData->GetLength()) {
            BSE_TRACE("E", "libpdf", "Object %d in object stream %d is cut by the end of the damaged data.",
                      pObject->GetObjNumber(), m_nObjNumber);
            return CObjectPtr();
        }
    }
    BSE::CObjectPtr<BSE::CMemoryInputStream> pSource(new BSE::CMemoryInputStream(pSourceData));
    // A member is short: the window is read from its position, not a whole block per member.
    BSE::CObjectPtr<BSE::CBufferedInputStream> in(new BSE::CBufferedInputStream(pSource, false, kMemberWindowBytes));
    CParser parser(dynamic_cast<CFileImpl*>(m_pFile), in);
    // nPlaceEnd is still -1 for an undamaged stream or one being written, and the parser then
    // accepts the value without looking at what follows it.
    CObjectPtr pResult = parser.ReadObjectStreamMember(pObject, nPosition, nPlaceEnd);
    if (pResult.IsNull())
        BSE_TRACE("I", "libpdf", "Failed to parse compressed object %d at index %d in object stream %d.",
                  pObject->GetObjNumber(), nIndex, m_nObjNumber);
    return pResult;
}

int CObjectStream::FindMember(int nObjNumber, int nIndex) {
    // While the stream is written, the index in memory is the one that counts, so nothing is
    // loaded.
    if (!IsWriting() && !Load())
        return -1;
    if (nIndex >= 0 && nIndex < m_nCount && m_index[static_cast<size_t>(nIndex)].m_nObjNumber == nObjNumber)
        return nIndex;
    // A difference in size is the sign that the lookup is out of date. A change that keeps the
    // number of records therefore has to clear m_byNumber itself, as Add does.
    if (m_byNumber.size() != m_index.size()) {
        m_byNumber.clear();
        m_byNumber.reserve(m_index.size());
        for (size_t i = 0; i < m_index.size(); ++i)
            m_byNumber.emplace_back(m_index[i].m_nObjNumber, static_cast<int>(i));
        // Pairs sort by number, then by index, so the search with index 0 lands on the first
        // record of a repeated number. Numbers 12, 15, 12 give {12,0}, {12,2}, {15,1}, and looking
        // for 12 answers 0.
        std::sort(m_byNumber.begin(), m_byNumber.end());
    }
    const auto it = std::lower_bound(m_byNumber.begin(), m_byNumber.end(), std::pair<int, int>(nObjNumber, 0));
    return it != m_byNumber.end() && it->first == nObjNumber ? it->second : -1;
}

std::vector<int> CObjectStream::MembersHolding(const std::string& text) const {
    std::vector<int> found;
    // The test for an empty text also keeps text.size() - 1 below from wrapping around.
    if (m_pData.IsNull() || text.empty() || m_index.empty())
        return found;
    // The members by the position of their data; a hit belongs to the last one that starts at
    // or before it.
    std::vector<std::pair<int64_t, int>> starts;
    starts.reserve(m_index.size());
    for (size_t i = 0; i < m_index.size(); ++i)
        if (m_index[i].m_nOffset >= 0)
            starts.emplace_back(m_nFirst + m_index[i].m_nOffset, static_cast<int>(i));
    std::sort(starts.begin(), starts.end());
    const size_t nLength = static_cast<size_t>(m_pData->GetLength());
    const size_t nKeep = text.size() - 1; // bytes kept from the chunk before: a hit across two
    // At most nKeep bytes are carried over, so there is room for at least 65536 new bytes at each
    // read, also for a text of one byte.
    std::vector<unsigned char> buffer(nKeep + 65536);
    size_t nHeld = 0; // bytes in the buffer, from the position nBase
    size_t nBase = 0;
    int nLast = -1;
    for (size_t nAt = 0; nAt < nLength;) {
        const size_t nRead = m_pData->ReadAt(nAt, buffer.data() + nHeld, buffer.size() - nHeld);
        if (nRead == 0)
            break;
        nAt += nRead;
        nHeld += nRead;
        const auto* pBegin = buffer.data();
        // Stepping on by one byte after a hit also finds hits that overlap. A hit is not met again
        // in the next chunk, as the bytes carried over are one fewer than the text.
        for (const unsigned char* p = pBegin; (p = static_cast<const unsigned char*>(
                                                   std::search(p, pBegin + nHeld, text.begin(), text.end()))) !=
                                              pBegin + nHeld;
             ++p) {
            // nBase is the data position of the buffer's first byte. For a text of 5 bytes a full
            // first buffer holds 65540 bytes; 4 are kept, nBase becomes 65536, and a hit at buffer
            // offset 2 then lies at 65538.
            const int64_t nHit = static_cast<int64_t>(nBase + static_cast<size_t>(p - pBegin));
            // INT32_MAX sorts behind every index at the same start, so a hit on a member's first
            // byte belongs to that member. With starts 40, 50 and 90 a hit at 50 goes to the
            // second, not the first.
            auto it = std::upper_bound(starts.begin(), starts.end(), std::pair<int64_t, int>(nHit, INT32_MAX));
            // The hit lies before the first member, in the header.
            if (it == starts.begin())
                continue;
            const int nMember = std::prev(it)->second;
            // Hits come in rising positions, so those of one member follow each other and
            // comparing with the last member is enough to name it once.
            if (nMember != nLast)
                found.push_back(nMember);
            nLast = nMember;
        }
        const size_t nMove = std::min(nKeep, nHeld);
        std::memmove(buffer.data(), buffer.data() + nHeld - nMove, nMove);
        nBase += nHeld - nMove;
        nHeld = nMove;
    }
    return found;
}

// Goes back to the state before Load and drops a body not yet written too, which is why Flush
// calls it after WriteStream and not before. The stream object itself is unloaded last.
void CObjectStream::Unload() {
    BSE_TRACE("I", "libpdf", "Unloading ObjStm %d.", m_nObjNumber);
    m_nRefusedAt = -1;
    DropWriter();
    m_pData = nullptr;
    m_bDamaged = false;
    m_places.clear();
    m_places.shrink_to_fit();
    m_index.clear();
    m_index.shrink_to_fit();
    m_byNumber.clear();
    m_byNumber.shrink_to_fit();
    m_nCount = 0;
    if (CObject* p = Get())
        p->Unload();
}

// Writing ----------------------------------------------------------------------------------

void CObjectStream::DropWriter() {
    // Released from the writing end down: the generator writes to the buffered output, and that to
    // the body. With m_pBody null IsWriting answers false.
    m_pWriter.reset();
    m_pBodyOutput = nullptr;
    m_pBody = nullptr;
    m_nLastAdded = -1;
}

int64_t CObjectStream::GetHeldBytes() const {
    if (m_pData.IsNull())
        return 0;
    // The data are held in whole blocks (kDataBlockBytes), the header's records beside them.
    const int64_t nBlocks = (m_pData->GetLength() + int64_t(kDataBlockBytes) - 1) / int64_t(kDataBlockBytes);
    // Empty data still count as one block, and the vectors count by capacity, not by size. Data of
    // 10000 bytes take two blocks, 16384 bytes.
    return std::max<int64_t>(nBlocks, 1) * int64_t(kDataBlockBytes) +
           static_cast<int64_t>(m_index.capacity() * sizeof(SRecord) +
                                m_byNumber.capacity() * sizeof(std::pair<int, int>));
}

int64_t CObjectStream::GetBodyLength() {
    return m_pBodyOutput.IsNull() ? 0 : m_pBodyOutput->GetLength();
}

bool CObjectStream::Add(CObject* pObject) {
    auto* pFile = dynamic_cast<CFileImpl*>(m_pFile);
    CObject* pStream = Get();
    if (BSE::IsNull(pObject) || pFile == nullptr || pStream == nullptr || pObject->GetFile() != m_pFile)
        return false;
    // The first Add sets up the body, its buffer and the generator; later ones append to them
    // until DropWriter.
    if (m_pBody.IsNull()) {
        if (!pStream->IsDirty()) {
            // A stream read from the file, or one written already, is not written again.
            BSE_TRACE("E", "PDF Object Stream", "Object stream %d cannot take new objects.", m_nObjNumber);
            return false;
        }
        m_pBody = new BSE::CMemoryStream(0, 8192);
        m_pBodyOutput = new BSE::CBufferedOutputStream(m_pBody.Get());
        m_pWriter.reset(new CGenerator(m_pBodyOutput.Get(), true));
        m_pWriter->SetNameFile(pFile);
        m_index.clear();
        m_nCount = 0;
        m_nFirst = 0;
        m_nLastAdded = -1;
    }
    const int n = pObject->GetObjNumber();
    CXRefTable& table = pFile->GetMainTable();
    // An object added again loses its old record, and the records behind it move down one, so
    // their table entries must follow. With members 7, 8, 9, adding 7 again puts 8 at index 0, 9
    // at 1 and 7 at 2. The old bytes stay in the body with no record naming them.
    if (table.GetStreamNumber(n) == m_nObjNumber) {
        const int i = table.GetStreamIndex(n);
        if (i >= 0 && i < m_nCount && m_index[static_cast<size_t>(i)].m_nObjNumber == n) {
            m_index.erase(m_index.begin() + i);
            for (size_t j = static_cast<size_t>(i); j < m_index.size(); ++j)
                table.SetStreamIndex(m_index[j].m_nObjNumber, static_cast<int>(j));
        }
    }
    // Moving an object to the last record leaves the number of records unchanged, and FindMember
    // would then go on using the old lookup.
    m_byNumber.clear();
    // The offset is taken before the value is written: it is where the value will start in the
    // body.
    m_index.push_back(SRecord{n, m_pBodyOutput->GetLength()});
    m_nCount = static_cast<int>(m_index.size());
    m_nLastAdded = m_nCount - 1;
    // Members are not encrypted one by one: the member writer has no security handler, the
    // whole stream is encrypted when it is written.
    bool bOk = m_pWriter->WriteIndirectObject(pObject);
    if (!m_pBodyOutput->Flush())
        bOk = false;
    if (!bOk) {
        // The record stays (the body holds what was written), but the object stays dirty.
        BSE_TRACE("E", "PDF Object Stream", "Failed to add object %d to object stream %d.", n, m_nObjNumber);
        return false;
    }
    // The table gets the new record's index only once the value has reached the body.
    table.SetEntry(n, 0, 0, m_nObjNumber, m_nLastAdded);
    // Flush(true) ends in Unload, so after this return GetLastAdded answers -1 and IsWriting
    // false. A caller that needs the index has to take it from the cross-reference table.
    if (m_pBodyOutput->GetLength() > kMaxBodyBytes)
        return Flush(true);
    return true;
}

bool CObjectStream::Flush(bool bUnload) {
    if (m_pWriter == nullptr || m_pBody.IsNull())
        return true;
    // Written first, while index and body still exist; the outcome is kept across Unload.
    const bool bOk = WriteStream();
    if (bUnload)
        Unload();
    return bOk;
}

bool CObjectStream::WriteStream() {
    CObject* pStream = Get();
    auto* pFile = dynamic_cast<CFileImpl*>(m_pFile);
    if (pStream == nullptr || pFile == nullptr)
        return false;
    pStream->AddEntry("Type", new CNameObject("ObjStm"));
    pStream->AddEntry("N", new CIntegerObject(m_nCount));
    std::string header;
    for (size_t i = 0; i < m_index.size(); ++i) {
        if (i > 0)
            header += ' ';
        header += std::to_string(m_index[i].m_nObjNumber);
        header += ' ';
        header += std::to_string(m_index[i].m_nOffset);
    }
    header += '\n';
    m_nFirst = static_cast<int64_t>(header.size());
    pStream->AddEntry("First", new CIntegerObject(m_nFirst));
    // The buffer's last bytes must be in m_pBody before its length is taken and its content
    // copied.
    if (!m_pBodyOutput->Flush())
        return false;

    const int64_t nBody = m_pBody->GetLength();
    {
        BSE::CObjectPtr<IByteStream> pEncoder(pStream->OnGetEncodeFilter("FlateDecode", nullptr));
        if (pEncoder.IsNull()) {
            BSE_TRACE("E", "PDF Object Stream", "No encoder for object stream %d.", m_nObjNumber);
            return false;
        }
        if (!pEncoder->WriteAll(reinterpret_cast<const unsigned char*>(header.data()), header.size()) ||
            !m_pBody->Reset() || !pEncoder->CopyFrom(m_pBody.Get(), BSE::kStreamNoLimit))
            return false;
        // Releasing the encoder finishes the data.
    }
    // Read in a block after the encoder's, because the encoded length is final only when the
    // encoder has been released.
    int64_t nEncoded = 0;
    {
        CObjectPtr pData = pStream->GetStreamObject();
        IByteStream* pBytes = pData.IsNull() ? nullptr : pData->GetStream();
        BSE::CObjectPtr<IByteStream> hold(pBytes);
        if (pBytes == nullptr || !pBytes->IsValid())
            return false;
        nEncoded = pBytes->GetLength();
    }
    if (pStream->IsLocked())
        pStream->Unlock();
    if (!pStream->Flush())
        return false;
    // An estimate in bytes that may be negative. A body of 9000 bytes with 50 members encoded to
    // 3000 gives 9000 + 1000 - 3000 - 120 = 6880; a body of 60 with one member encoded to 70 gives
    // -110. It is added to the file's sum only after the stream object was flushed.
    const int64_t nSaved = nBody + 20 * static_cast<int64_t>(m_nCount) - nEncoded - 120;
    pFile->AddSavedBytes(nSaved);
    BSE_TRACE("I", "PDF Object Stream", "Flushed ObjStm %d (saved bytes: %d)", m_nObjNumber, static_cast<int>(nSaved));
    return true;
}

} // namespace PDF
