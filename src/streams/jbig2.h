// The JBIG2 filters over the embedded stream organisation (segments without the
// file header), one page.
//
// Pixel values: the decoder delivers and the encoder takes packed rows (most
// significant bit first, each row padded to a whole byte) in which a 0 bit is
// black, the convention of bilevel image samples; inside the JBIG2 data a 1 is
// black.
//
// Decoding is done by jbig2dec; the global segments, when given, are decoded
// first. Errors reported by jbig2dec end the data with 0x80300031 (property
// "msg": jbig2dec's message) after the rows of any page it produced; data that
// end inside a segment (which jbig2dec takes silently) or at a segment that claims
// more than its data can code (not decoded: jbig2dec would decode on past the end of
// its data), more memory than the decoder memory limit and more pixels than the
// image pixel limit end it with 0x80300040. So does a segment whose decoding
// allocates far more than its region and data can need: its work is stopped, and
// no page is delivered.
//
// Encoding is our own and lossless: a page information segment, one immediate
// lossless generic region segment covering the page, coded with MMR (the Group 4
// fax coder), and an end-of-page segment. The coded rows are kept until the
// filter is closed, then the segments are written.
#pragma once

#include <cstddef>
#include <csetjmp>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/messagecodes.h"
#include "base/object.h"
#include "streams/ccittcodec.h"
#include "streams/filter.h"

struct _Jbig2Ctx;
struct _Jbig2GlobalCtx;
struct _Jbig2Image;

namespace BSE {

constexpr std::uint32_t kJBIG2DecodeError = MSG::kErrorInJBIG2Data;

class CJBIG2Parameters {
public:
    // The global segments (decoded data of /JBIG2Globals), or null, and their
    // length (up to the stream's end when not above 0).
    CObjectPtr<IBasicStream<unsigned char>> m_pGlobals;
    std::int64_t m_nGlobalsLength = 0;
    // The page size: what the encoder writes; for the decoder the size the image's dictionary
    // gives (0: not known), to which a larger page the data claim is cut. Without it the decoder
    // takes the page size of the data only when it is sane and backed by data (see
    // CJBIG2DecodeFilter), and decodes nothing otherwise.
    int m_iWidth = 0;
    int m_iHeight = 0;
    // Pixels per inch, for the encoder.
    double m_dXResolution = 300;
    double m_dYResolution = 300;
};

class CJBIG2DecodeFilter : public CBufferedDecodeFilter {
public:
    CJBIG2DecodeFilter(IBasicStream<unsigned char>* inner, const CJBIG2Parameters& params,
                       IErrorContext* errorContext);

    // The page size, known after the first read (0 before and without a page).
    int GetWidth() const { return m_iWidth; }
    int GetHeight() const { return m_iHeight; }

    // Called by jbig2dec.
    void OnLibraryMessage(const char* message, int severity);

    struct SAllocator;

    // Follows the segment headers of data fed to it, to tell whether the data
    // end inside a segment. Given a page bound, it cuts the width and height of a page
    // information or region segment that claim more to the bound, in the data fed.
    // Feed stops after the last byte of each segment, which then is judged from its fixed
    // fields: damaged when it claims more symbols, symbol instances, patterns or grid cells
    // than its data can code or its region can hold (the library would decode them past the
    // end of the data, for minutes), and otherwise given the memory its decoding may allocate
    // in all (its work: the library fills what it allocates).
    class CSegmentWalker {
    public:
        // pageBytes: the size of the page's image in bytes (0: not known); symbols: those that
        // dictionaries fed before (the global segments) make (see GetSymbols).
        CSegmentWalker(std::uint32_t maxWidth = 0, std::uint32_t maxHeight = 0, std::uint64_t pageBytes = 0,
                       std::uint64_t symbols = 0)
            : m_nMaxWidth(maxWidth), m_nMaxHeight(maxHeight), m_nPageBytes(pageBytes), m_nSymbols(symbols) {}
        // Takes bytes from data, up to n or up to the last byte of a segment, and answers how
        // many it took; after a segment's last byte IsAtSegmentEnd is true.
        std::size_t Feed(unsigned char* data, std::size_t n);
        // Feed over all n bytes.
        void FeedAll(unsigned char* data, std::size_t n);
        bool IsAtSegmentEnd() const { return m_bAtEnd; }
        // For the segment that ended with the last Feed: damaged (see above), and the bytes
        // its decoding may allocate.
        bool IsSegmentDamaged() const { return m_bSegmentDamaged; }
        // What the damaged segment claims, for a trace.
        const char* GetDamage() const { return m_pDamage; }
        std::uint64_t GetSegmentBudget() const { return m_nSegmentBudget; }
        // The bytes of the current segment fed so far (header and data), which the library
        // keeps until the segment is complete; after a segment end, those of that segment.
        std::uint64_t GetPendingBytes() const { return m_nPending; }
        // The bytes a segment of unknown length, left at the end of the data, may allocate
        // when the library decodes it with the data it has.
        std::uint64_t GetUnfinishedBudget() const;
        // True when a segment fed was damaged.
        bool IsDamaged() const { return m_bDamaged; }
        // True inside an immediate generic region of unknown length, before its end marker.
        bool IsScanning() const { return m_state == eScan; }
        // The symbols that the dictionaries fed make, as many as their data pay for: the
        // segments after them may list them.
        std::uint64_t GetSymbols() const { return m_nSymbols; }
        // True when the data ended inside a segment: after the fixed part of a
        // header, or before the end of the data a header announced.
        bool IsTruncated() const;
        // True when a page or region size was cut to the bound.
        bool IsSizeCut() const { return m_bSizeCut; }
        // The size of the first page information segment fed (as read, before any cut), 0 before.
        std::uint32_t GetPageWidth() const { return m_nPageWidth; }
        std::uint32_t GetPageHeight() const { return m_nPageHeight; }

    private:
        // The first bytes of a segment's data that are kept to judge it: its fixed fields.
        static constexpr std::size_t kPrefixBytes = 48;

        // Cuts the field of four bytes that ends before data[i] to the bound.
        void CutField(unsigned char* data, std::size_t i, std::uint32_t bound);
        // Keeps the data byte data[i] of the current segment (cutting the size fields), then
        // counts it.
        void TakeDataByte(unsigned char* data, std::size_t i);
        void EndSegment();
        // Judges the current segment from its kept bytes, of `length` bytes of data in all:
        // false when damaged; budget: the bytes its decoding may allocate.
        bool Judge(std::uint64_t length, std::uint64_t& budget);

        // eScan: an immediate generic region of unknown length, whose end the library finds
        // by its end marker and row count (as followed here).
        enum EState { eHeader, eSkip, eLength, eData, eScan, eUnknown };
        EState m_state = eHeader;
        unsigned char m_header[9] = {};
        std::size_t m_nHeader = 0;
        std::uint64_t m_nSkip = 0;
        // The type of the current segment, the offset in its data and its length.
        unsigned m_nType = 0;
        std::uint64_t m_nDataOffset = 0;
        std::uint64_t m_nLength = 0;
        unsigned char m_prefix[kPrefixBytes] = {};
        // While scanning: the previous byte, and the row count bytes after the marker.
        int m_iPrevious = -1;
        std::size_t m_nRowCount = 0;
        bool m_bMarker = false;
        std::uint32_t m_nMaxWidth, m_nMaxHeight;
        std::uint64_t m_nPageBytes;
        std::uint64_t m_nSymbols;
        std::uint32_t m_nPageWidth = 0, m_nPageHeight = 0;
        bool m_bPageSeen = false;
        bool m_bSizeCut = false;
        bool m_bAtEnd = false;
        bool m_bSegmentDamaged = false;
        bool m_bDamaged = false;
        std::uint64_t m_nSegmentBudget = 0;
        std::uint64_t m_nPending = 0;
        const char* m_pDamage = "";
    };

protected:
    ~CJBIG2DecodeFilter() override;

    bool DecodeMore() override;
    bool OnReset() override;

private:
    // A step of the library: feeding data to a context, or completing its page.
    enum ELibraryStep { eFeed, eComplete };
    // Runs the step so that a message callback or the allocator can stop it (the library may
    // loop for minutes on damaged data, saying so at every turn, or filling what it allocates):
    // false when it was stopped. The step may allocate `allowance` bytes in all. When stopped,
    // the decoder is abandoned, its memory released without calling into the library.
    bool RunLibrary(ELibraryStep step, _Jbig2Ctx* context, const unsigned char* data, std::size_t n,
                    std::uint64_t allowance);
    // Feeds data to the context segment by segment, each with the memory its decoding may
    // allocate; a damaged segment is not completed and ends the feeding. False when the
    // library was stopped.
    bool FeedSegments(_Jbig2Ctx* context, CSegmentWalker& walker, unsigned char* data, std::size_t n);
    // Feeds the data held back while the walker scanned a region of unknown length.
    bool FeedHeld(_Jbig2Ctx* context, std::uint64_t allowance);
    // Called by the allocator when a step allocates more than its allowance.
    void OnAllowanceExceeded();
    void AbandonDecoder();
    bool DecodePage();
    bool SizeFromData(std::vector<unsigned char>& data);
    bool ReadGlobals(std::vector<unsigned char>& data);
    void FreeDecoder();
    void DataFailed();
    void Fail(std::uint32_t code);

    CJBIG2Parameters m_params;
    std::unique_ptr<SAllocator> m_pAllocator;
    _Jbig2Ctx* m_pContext = nullptr;
    _Jbig2GlobalCtx* m_pGlobalContext = nullptr;
    _Jbig2Image* m_pImage = nullptr;
    bool m_bStarted = false;
    int m_iWidth = 0;
    int m_iHeight = 0;
    int m_iRow = 0;
    // The data ended inside a segment, or a damaged segment ended them.
    bool m_bTruncated = false;
    std::string m_error;   // the first fatal message
    std::string m_warning; // the first warning
    // The messages of the current page and where RunLibrary resumes when they are too many.
    long m_nMessages = 0;
    std::jmp_buf* m_pStop = nullptr;
    const char* m_pStopReason = nullptr;
    bool m_bDataFailed = false; // the last step answered an error
    // The data of a region of unknown length up to its end marker: the library looks for the
    // marker from the region's start at each feed, so they are given to it at once.
    std::vector<unsigned char> m_held;
};

// Takes packed rows of the settings' width (a partial last row is completed
// with white; missing rows up to the settings' height are white) and writes the
// segments when the filter is closed or released.
class CJBIG2EncodeFilter : public CBufferedEncodeFilter {
public:
    CJBIG2EncodeFilter(IBasicStream<unsigned char>* output, const CJBIG2Parameters& params,
                       IErrorContext* errorContext);

    // False when the inner stream is not valid or the width is outside 1 to the
    // image width limit.
    bool IsValid() const override;

protected:
    ~CJBIG2EncodeFilter() override;

    std::size_t OnWrite(const unsigned char* data, std::size_t n) override;
    bool OnClose() override;

private:
    void TakeCoded();
    bool Put(const void* data, std::size_t n);
    bool PutSegmentHeader(std::uint32_t number, unsigned type, std::uint32_t length);

    CJBIG2Parameters m_params;
    CCCITTEncoder m_encoder;
    std::vector<unsigned char> m_row;
    std::size_t m_nRowFill = 0;
    std::vector<unsigned char> m_coded;
};

} // namespace BSE
