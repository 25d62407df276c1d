// A TIFF file (classic layout, 32-bit offsets): the header and the chain of image file
// directories, one directory a page.
//
// Read mode walks the chain lazily and remembers each directory's number, so a loop in the
// chain ends it and no directory is read twice to count pages. Write mode writes the
// header ("II" or "MM", 42) and links each page's directory into the chain as it is written.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "base/object.h"
#include "streams/bufferedstream.h"

namespace BSE {
class IErrorContext;
}

namespace TIFF {

class CPage;

class CDocument : public BSE::CObject {
public:
    // A null stream leaves an empty document. The caller keeps its stream. Write mode writes
    // a little-endian file unless bBigEndian is set.
    CDocument(BSE::IBasicStream<unsigned char>* pStream, BSE::IErrorContext* pErrorContext,
              bool bWrite, bool bBigEndian = false);
    CDocument(const CDocument&) = delete;
    CDocument& operator=(const CDocument&) = delete;

    // Read mode: a first directory exists. Write mode: the output can be used.
    bool IsValid() const override;
    // The number of pages; 0 for a header without first directory; -1 for an
    // unrecognised header, no stream, or a write-mode document before its first page.
    virtual int GetPageCount();
    // Page n (1-based), kept as the current page until the next call; null when there is
    // no such page or it cannot be read.
    virtual CPage* GetPage(int n);
    // A new page for writing, reference count 0.
    virtual CPage* CreatePage();

    // Links the directory just written at nOffset into the chain (write mode).
    bool UpdateIFDOffset(std::uint64_t nOffset);
    bool SeekToIFD(int n);
    // The next-IFD field of the directory at the offset: 0 none, -1 unreadable directory.
    std::int64_t ReadNextIFDOffset(std::uint64_t nOffset);
    // The offset when it lies within the input (its length included), else 0.
    std::uint64_t CheckIFDOffset(std::int64_t nOffset) const;

    BSE::CBufferedInputStream* GetInputStream() const { return m_pInput.Get(); }
    BSE::CBufferedOutputStream* GetOutputStream() const { return m_pOutput.Get(); }
    BSE::IErrorContext* GetErrorContext() const { return m_pErrorContext; }
    std::uint64_t GetFirstIFDOffset() const { return m_nFirstIFD; }
    bool IsWriting() const { return m_bWrite; }

protected:
    ~CDocument() override;

private:
    // One step of the chain walk from directory m_nCurrent at m_nPosition.
    void WalkStep();
    // Records the step to directory k + 1 at next; answers false when the chain ends.
    void FollowLink(int k, std::uint64_t next);

    std::unordered_map<std::uint64_t, int> m_ifdMap;
    BSE::CObjectPtr<BSE::CBufferedInputStream> m_pInput;
    BSE::CObjectPtr<BSE::CBufferedOutputStream> m_pOutput;
    BSE::CObjectPtr<CPage> m_pCurrentPage;
    std::uint64_t m_nFirstIFD = 0;
    std::uint64_t m_nPendingLink = 0;
    std::uint64_t m_nPosition = 0;
    int m_nPageCount = 0;
    int m_nCurrent = 0;
    bool m_bWrite = false;
    bool m_bHeader = false;
    BSE::IErrorContext* m_pErrorContext;
};

} // namespace TIFF
