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
// end inside a segment (which jbig2dec takes silently), more memory than the
// decoder memory limit and more pixels than the image pixel limit end it with
// 0x80300040.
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
    class CSegmentWalker {
    public:
        CSegmentWalker(std::uint32_t maxWidth = 0, std::uint32_t maxHeight = 0)
            : m_nMaxWidth(maxWidth), m_nMaxHeight(maxHeight) {}
        void Feed(unsigned char* data, std::size_t n);
        // True when the data ended inside a segment: after the fixed part of a
        // header, or before the end of the data a header announced.
        bool IsTruncated() const;
        // True when a page or region size was cut to the bound.
        bool IsSizeCut() const { return m_bSizeCut; }
        // The size of the first page information segment fed (as read, before any cut), 0 before.
        std::uint32_t GetPageWidth() const { return m_nPageWidth; }
        std::uint32_t GetPageHeight() const { return m_nPageHeight; }

    private:
        // Cuts the field of four bytes that ends before data[i] to the bound.
        void CutField(unsigned char* data, std::size_t i, std::uint32_t bound);

        enum EState { eHeader, eSkip, eLength, eData, eUnknown };
        EState m_state = eHeader;
        unsigned char m_header[9] = {};
        std::size_t m_nHeader = 0;
        std::uint64_t m_nSkip = 0;
        // The type of the current segment and the offset in its data.
        unsigned m_nType = 0;
        std::uint64_t m_nDataOffset = 0;
        std::uint32_t m_nMaxWidth, m_nMaxHeight;
        std::uint32_t m_nPageWidth = 0, m_nPageHeight = 0;
        bool m_bPageSeen = false;
        bool m_bSizeCut = false;
    };

protected:
    ~CJBIG2DecodeFilter() override;

    bool DecodeMore() override;
    bool OnReset() override;

private:
    // A step of the library: feeding data to a context, or completing its page.
    enum ELibraryStep { eFeed, eComplete };
    // Runs the step so that a message callback can stop it (the library may loop for minutes
    // on damaged data, saying so at every turn): false when it was stopped. Then the decoder is
    // abandoned, its memory released without calling into the library.
    bool RunLibrary(ELibraryStep step, _Jbig2Ctx* context, const unsigned char* data, std::size_t n);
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
    bool m_bTruncated = false;
    std::string m_error;   // the first fatal message
    std::string m_warning; // the first warning
    // The messages of the current page and where RunLibrary resumes when they are too many.
    long m_nMessages = 0;
    std::jmp_buf* m_pStop = nullptr;
    bool m_bDataFailed = false; // the last step answered an error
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
