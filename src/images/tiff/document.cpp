/*
 * Opens a TIFF file for reading, or starts one for writing, and keeps track of the place in its
 * chain of directories. In read mode m_nCurrent and m_nPosition form a cursor: the number of a
 * directory and its offset, 0 once the chain has ended. WalkStep moves it by reading just the
 * link, GetPage by loading the whole page, and both record the step through FollowLink. In write
 * mode m_nCurrent counts the linked directories and m_nPendingLink is the file position of the
 * link to fill in next.
 */
#include "images/tiff/document.h"

#include "base/trace.h"
#include "images/tiff/dictionary.h"
#include "images/tiff/image.h"

namespace TIFF {

CDocument::CDocument(BSE::IBasicStream<unsigned char>* pStream, BSE::IErrorContext* pErrorContext,
                     bool bWrite, bool bBigEndian)
    : m_bWrite(bWrite), m_pErrorContext(pErrorContext) {
    if (BSE::IsNull(pStream))
        return;
    if (bWrite) {
        m_pOutput = new BSE::CBufferedOutputStream(pStream, bBigEndian);
        const char order = bBigEndian ? 'M' : 'I';
        m_pOutput->WriteByte(order);
        m_pOutput->WriteByte(order);
        WriteUInt16(m_pOutput, 42);
        // The link to the first directory is 0 for now; it sits at position 4, after the two order
        // bytes and the 16-bit 42, and UpdateIFDOffset patches it there.
        m_pOutput->WriteUInt32(0);
        m_nPendingLink = 4;
        m_bHeader = true;
        return;
    }
    pStream->Reset();
    m_pInput = new BSE::CBufferedInputStream(pStream, false, 8192);
    const int a = m_pInput->ReadByte();
    const int b = m_pInput->ReadByte();
    if (a == 'I' && b == 'I')
        m_pInput->m_bBigEndian = false;
    else if (a == 'M' && b == 'M')
        m_pInput->m_bBigEndian = true;
    else
        return;
    // Needs the byte order set above: read the wrong way round, 42 would come out as 0x2A00.
    if (m_pInput->ReadUInt16() != 42)
        return;
    m_bHeader = true;
    const std::uint64_t first = ReadUInt32Filled(m_pInput);
    const std::int64_t length = m_pInput->GetLength();
    if (first == 0 || length < 0 || first >= static_cast<std::uint64_t>(length))
        return;
    m_nFirstIFD = first;
    m_nPosition = first;
    m_nCurrent = 1;
    m_ifdMap[first] = 1;
}

CDocument::~CDocument() {
    m_pCurrentPage = nullptr;
    m_pOutput = nullptr;
    m_pInput = nullptr;
    m_ifdMap.clear();
}

bool CDocument::IsValid() const {
    if (m_bWrite)
        return m_pOutput && m_pOutput->IsValid();
    return m_nFirstIFD != 0;
}

std::uint64_t CDocument::CheckIFDOffset(std::int64_t nOffset) const {
    if (!m_pInput || nOffset < 0)
        return 0;
    const std::int64_t length = m_pInput->GetLength();
    if (length < 0 || nOffset > length)
        return 0;
    return static_cast<std::uint64_t>(nOffset);
}

std::int64_t CDocument::ReadNextIFDOffset(std::uint64_t nOffset) {
    if (nOffset == 0)
        return 0;
    if (!m_pInput || nOffset > static_cast<std::uint64_t>(INT64_MAX) ||
        !m_pInput->Seek(static_cast<std::int64_t>(nOffset)))
        return -1;
    // A directory is a 16-bit count, 12 bytes an entry and the 32-bit link: with 10 entries at
    // offset 8 the link lies at 8 + 2 + 120 = 130. A link outside the input becomes 0 and so ends
    // the chain normally.
    const int n = m_pInput->ReadUInt16();
    if (n < 1 || n > CDictionary::kMaxEntries)
        return -1;
    m_pInput->Skip(static_cast<std::int64_t>(n) * 12);
    const std::uint32_t next = ReadUInt32Filled(m_pInput);
    return static_cast<std::int64_t>(CheckIFDOffset(next));
}

void CDocument::FollowLink(int k, std::uint64_t next) {
    // Advances even when next is 0, so at the end of the chain m_nCurrent - 1 is the page count.
    m_nCurrent = k + 1;
    m_nPosition = next;
    const auto it = m_ifdMap.find(next);
    if (next != 0 && it != m_ifdMap.end()) {
        // Meeting a directory under its own number is normal after SeekToIFD has gone back to the
        // start. Another number means a loop: in 1, 2, 3, 2 the last step expects 4 but finds 2,
        // so the count is 3.
        if (it->second != k + 1) {
            // The chain loops back to a directory already numbered.
            m_nPosition = 0;
            m_nPageCount = k;
        }
        return;
    }
    if (next == 0) {
        m_nPageCount = k;
        return;
    }
    m_ifdMap[next] = k + 1;
}

void CDocument::WalkStep() {
    const int k = m_nCurrent;
    const std::int64_t next = ReadNextIFDOffset(m_nPosition);
    if (next < 0) {
        // The directory itself cannot be read: it is no page.
        m_nPosition = 0;
        // m_nCurrent stays k here, so the m_nCurrent - 1 of GetPageCount agrees with this count.
        m_nPageCount = k - 1;
        return;
    }
    FollowLink(k, static_cast<std::uint64_t>(next));
}

int CDocument::GetPageCount() {
    if (m_nPageCount > 0)
        return m_nPageCount;
    if (m_bWrite || !m_bHeader)
        return -1;
    if (m_nFirstIFD == 0)
        return 0;
    while (m_nPosition != 0)
        WalkStep();
    m_nPageCount = m_nCurrent - 1;
    if (m_nPageCount < 0)
        m_nPageCount = 0;
    return m_nPageCount;
}

bool CDocument::SeekToIFD(int n) {
    if (n < 1 || m_nFirstIFD == 0)
        return false;
    if (m_nPageCount > 0 && n > m_nPageCount)
        return false;
    // Links lead only forward, so an earlier page means starting again from the first directory.
    if (n < m_nCurrent) {
        m_nPosition = m_nFirstIFD;
        m_nCurrent = 1;
    }
    while (m_nCurrent < n) {
        if (m_nPosition == 0) {
            m_nPageCount = m_nCurrent - 1;
            return false;
        }
        WalkStep();
    }
    return m_nPosition != 0;
}

CPage* CDocument::GetPage(int n) {
    if (m_bWrite || m_nFirstIFD == 0 || !SeekToIFD(n))
        return nullptr;
    m_pCurrentPage = new CPage(this);
    if (!m_pCurrentPage->Read(m_nPosition)) {
        m_pCurrentPage = nullptr;
        return nullptr;
    }
    // The page has already read its link, so the cursor moves on to n + 1 and reading pages in
    // order needs no extra walk.
    FollowLink(n, m_pCurrentPage->GetDictionary().GetNextIFDOffset());
    return m_pCurrentPage.Get();
}

CPage* CDocument::CreatePage() {
    return new CPage(this);
}

// Call with the stream just behind the directory, whose own link is its last 4 bytes. A first
// directory at 8 that ends at 134 has 8 written at position 4, and 130 becomes the next link to
// patch.
bool CDocument::UpdateIFDOffset(std::uint64_t nOffset) {
    if (!m_pOutput)
        return false;
    if (nOffset > 0xFFFFFFFFu) {
        BSE_TRACE("D", "CDocument::UpdateIFDOffset", "IFD offset exceeds 32 bit unsigned integer");
        return false;
    }
    const std::int64_t p = m_pOutput->Tell();
    if (p < 4 || !m_pOutput->Seek(static_cast<std::int64_t>(m_nPendingLink)))
        return false;
    const bool patched = m_pOutput->WriteUInt32(static_cast<std::uint32_t>(nOffset));
    const bool back = m_pOutput->Seek(p);
    if (!patched || !back || !m_pOutput->IsValid())
        return false;
    m_nPendingLink = static_cast<std::uint64_t>(p) - 4;
    m_nPosition = nOffset;
    if (m_nCurrent == 0)
        m_nFirstIFD = nOffset;
    ++m_nCurrent;
    m_nPageCount = m_nCurrent;
    return true;
}

} // namespace TIFF
