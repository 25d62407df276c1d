// The JPEG codec.
#include "images/codecs/codecjpeg.h"

#include <cstring>
#include <vector>

#include "streams/dct.h"

namespace PDF {

// Reads and writes single-image JPEG files through the DCT filters, with the working objects held
// in one state that exists between open or create and close. When reading, the decoder is built at
// open, supplies the image values, and then delivers rows strictly in sequence. When writing,
// DoBeginImage builds the encoder, DoWriteRow turns each row into the sample layout it takes, and
// DoClose finishes the data. The pass-through route copies the input without its metadata into
// memory, then decodes that copy strictly before handing it out. It shares the input stream with
// the decoder, so it has to put the stream back and restart the decoder afterwards.
struct CCodecJPEG::SState {
    BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> m_pStream;
    BSE::CObjectPtr<BSE::CDCTDecodeFilter> m_pDecoder;
    BSE::CObjectPtr<BSE::CDCTEncodeFilter> m_pEncoder;
    // Scratch row, kept between calls so that its memory is reused: inverted CMYK when reading,
    // converted samples when writing.
    std::vector<unsigned char> m_conversion;
};

namespace {

// Records whether anything was reported (the strict check of the pass-through).
class CRecordingContext : public BSE::IErrorContext {
public:
    BSE::CErrorHandler* OnGetErrorHandler() override { return nullptr; }
    // The error object belongs to the receiver here, so it is deleted once the flag is set.
    void OnReportError(BSE::IError* pError) override {
        m_bReported = true;
        delete pError;
    }
    void OnReport(uint32_t, va_list) override { m_bReported = true; }
    void OnAddContextInfo(BSE::IError*) override {}
    bool m_bReported = false;
};

} // namespace

CCodecJPEG::CCodecJPEG(BSE::IErrorContext* pErrorContext) : CCodec(pErrorContext) { m_iColorTransform = 0; }

// Inside a destructor the call resolves to this class's DoClose, which finishes a file still being
// written and merely returns false when nothing is open.
CCodecJPEG::~CCodecJPEG() { DoClose(); }

bool CCodecJPEG::Probe(BSE::CBufferedInputStream* pStream) {
    if (BSE::IsNull(pStream))
        return false;
    // The left operand of && is read first, so the bytes are taken in file order; a mismatch in
    // the first leaves the second unread.
    return pStream->ReadByte() == 0xFF && pStream->ReadByte() == 0xD8;
}

bool CCodecJPEG::DoOpen(BSE::CBufferedInputStream* pStream) {
    m_pState = std::make_unique<SState>();
    m_pState->m_pStream = static_cast<BSE::IBasicStream<unsigned char>*>(pStream);
    BSE::CDCTParameters params;
    m_pState->m_pDecoder = new BSE::CDCTDecodeFilter(pStream, params, m_pErrorContext);
    // Dropping the state on failure makes the later calls see a closed codec instead of a decoder
    // that cannot deliver.
    if (!m_pState->m_pDecoder->IsValid()) {
        m_pState.reset();
        return false;
    }
    m_iImageCount = 1; // a JPEG file holds one image
    return true;
}

// Takes everything from the parameters the decoder found at open; no pixels are decoded here.
bool CCodecJPEG::DoReadImage(int) {
    if (!m_pState || !m_pState->m_pDecoder)
        return false;
    ClearImage();
    const BSE::CDCTParameters& p = m_pState->m_pDecoder->GetParameters();
    m_iBitsPerComponent = 8;
    m_iWidth = p.m_iWidth;
    m_iHeight = p.m_iHeight;
    m_iComponents = p.m_iComponents;
    // A density below 12 counts as missing, each axis on its own: 1 by 300 becomes the default by
    // 300.
    m_dResolutionX = p.m_dXResolution < 12 ? m_dDefaultResolution : p.m_dXResolution;
    m_dResolutionY = p.m_dYResolution < 12 ? m_dDefaultResolution : p.m_dYResolution;
    switch (p.m_iColorSpace) {
    case BSE::eDCTGray: m_iColorType = eCodecGray; break;
    case BSE::eDCTRGB:
    case BSE::eDCTYCbCr: m_iColorType = eCodecRGB; break;
    case BSE::eDCTCMYK:
    case BSE::eDCTYCCK: m_iColorType = eCodecCMYK; break;
    default: m_iColorType = eCodecUnusable; break;
    }
    m_iColorTransform = p.m_iColorTransform;
    m_iOrientation = p.m_iOrientation;
    m_iQuality = 75;
    m_nRowBytes = m_nRowStride = static_cast<size_t>(m_iWidth) * static_cast<size_t>(m_iComponents);
    m_iCompression = m_bDecode ? 0 : 1;
    return true;
}

bool CCodecJPEG::DoReadRow(int iRow, unsigned char* pBuffer) {
    if (!m_pState || !m_pState->m_pDecoder)
        return false;
    BSE::CDCTDecodeFilter* pDecoder = m_pState->m_pDecoder.Get();
    // The row number matters only when it is 0, which rewinds a decoder that has already moved.
    // Any other row is simply the next one in the stream, so callers must ask for rows in order.
    if (iRow == 0 && pDecoder->Tell() != 0 && !pDecoder->Reset())
        return false;
    // The flag is set by CleanCopy for four components with an Adobe marker. Each byte is then
    // complemented, so a stored 255 comes out as 0.
    if (m_bInvertedCMYK && m_iColorType == eCodecCMYK) {
        std::vector<unsigned char>& conv = m_pState->m_conversion;
        conv.resize(m_nRowBytes);
        if (pDecoder->ReadAll(conv.data(), m_nRowBytes) != m_nRowBytes)
            return false;
        for (size_t i = 0; i < m_nRowBytes; ++i)
            pBuffer[i] = static_cast<unsigned char>(255 - conv[i]);
        return true;
    }
    return pDecoder->ReadAll(pBuffer, m_nRowBytes) == m_nRowBytes;
}

// Only the stream is kept; the encoder needs the image's size and colour type, which are not used
// before DoBeginImage.
bool CCodecJPEG::DoCreate(BSE::IBasicStream<unsigned char>* pStream) {
    m_pState = std::make_unique<SState>();
    m_pState->m_pStream = pStream;
    return true;
}

bool CCodecJPEG::DoClose() {
    if (!m_pState)
        return false;
    m_pState->m_conversion.clear();
    // The encoder goes first because finishing the data still writes to the stream released two
    // lines further down.
    m_pState->m_pEncoder = nullptr; // completes the JPEG data
    m_pState->m_pDecoder = nullptr;
    m_pState->m_pStream = nullptr;
    m_pState.reset();
    return true;
}

bool CCodecJPEG::DoBeginImage() {
    // An existing encoder also bars a second image, since DoEndImage leaves it alive until
    // DoClose.
    if (!m_pState || m_iImageCount >= 1 || m_pState->m_pEncoder)
        return false;
    if (m_iBitsPerComponent <= 0 || m_iBitsPerComponent > 8 || m_iWidth <= 0 || m_iHeight <= 0)
        return false;
    BSE::CDCTParameters p;
    p.m_iWidth = m_iWidth;
    p.m_iHeight = m_iHeight;
    p.m_iQuality = m_iQuality;
    p.m_dXResolution = m_dResolutionX;
    p.m_dYResolution = m_dResolutionY;
    // The encoder gets no alpha and no palette: DoWriteRow blends alpha into white and expands
    // indexes to RGB, so the component counts here must match what it writes.
    switch (m_iColorType) {
    case eCodecRGB:
    case eCodecRGBAlpha:
    case eCodecPalette:
        p.m_iColorSpace = BSE::eDCTRGB;
        p.m_iComponents = 3;
        p.m_iColorTransform = 1;
        break;
    case eCodecCMYK:
        p.m_iColorSpace = BSE::eDCTCMYK;
        p.m_iComponents = 4;
        break;
    case eCodecGray:
    case eCodecGrayAlpha:
        p.m_iColorSpace = BSE::eDCTGray;
        p.m_iComponents = 1;
        break;
    default:
        p.m_iColorSpace = BSE::eDCTUnknown;
        p.m_iComponents = m_iComponents;
        break;
    }
    // Four bytes a pixel covers the widest named layout, CMYK, and the check comes before the
    // encoder is created.
    if (!CheckImageSize(m_iWidth, m_iHeight, int64_t(m_iWidth) * 4))
        return false;
    m_pState->m_pEncoder = new BSE::CDCTEncodeFilter(m_pState->m_pStream.Get(), p, m_pErrorContext);
    if (!m_pState->m_pEncoder->IsValid()) {
        m_pState.reset();
        return false;
    }
    // The row size is what the caller hands in, the stride what the encoder takes. Ten palette
    // pixels of 4 bits arrive as (4 * 1 * 10 + 7) / 8 = 5 bytes and leave as 3 * 10 = 30.
    m_nRowBytes = (static_cast<size_t>(m_iBitsPerComponent) * static_cast<size_t>(m_iComponents) * static_cast<size_t>(m_iWidth) + 7) / 8;
    m_nRowStride = static_cast<size_t>(m_pState->m_pEncoder->GetComponents()) * static_cast<size_t>(m_iWidth);
    m_iImageCount = 1; // one image a file
    return true;
}

bool CCodecJPEG::DoEndImage() {
    if (!m_pState)
        return false;
    m_pState->m_conversion.clear();
    m_iImageCount = 0; // EndImage counts it
    return true;
}

bool CCodecJPEG::DoWriteRow(int, const unsigned char* pData) {
    if (!m_pState || !m_pState->m_pEncoder)
        return false;
    const size_t w = static_cast<size_t>(m_iWidth);
    std::vector<unsigned char>& out = m_pState->m_conversion;
    const unsigned char* pWrite = pData;
    size_t nWrite = m_nRowBytes;
    // Blends a sample over white. With c = 100 and a = 128 the result is (12800 + 255 * 127) / 255
    // = 177; alpha 255 and 0 skip the division.
    auto composite = [](unsigned c, unsigned a) {
        return static_cast<unsigned char>(a == 255 ? c : a == 0 ? 255 : (c * a + 255 * (255 - a)) / 255);
    };
    if (m_iBitsPerComponent >= 8) {
        switch (m_iColorType) {
        case eCodecCMYK:
            // CMYK is stored complemented, the same inversion DoReadRow undoes for flagged files.
            out.resize(m_nRowBytes);
            for (size_t i = 0; i < m_nRowBytes; ++i)
                out[i] = static_cast<unsigned char>(255 - pData[i]);
            pWrite = out.data();
            break;
        case eCodecPalette:
            out.resize(w * 3);
            for (size_t x = 0; x < w; ++x) {
                // An index past the end takes the last entry: with 16 colours, 200 becomes 15.
                const size_t i = std::min<size_t>(pData[x], static_cast<size_t>(m_iPaletteSize - 1));
                std::memcpy(&out[x * 3], m_pPalette + i * 3, 3);
            }
            pWrite = out.data();
            nWrite = out.size();
            break;
        case eCodecRGBAlpha:
            out.resize(w * 3);
            for (size_t x = 0; x < w; ++x)
                for (size_t c = 0; c < 3; ++c)
                    out[x * 3 + c] = composite(pData[x * 4 + c], pData[x * 4 + 3]);
            pWrite = out.data();
            nWrite = out.size();
            break;
        case eCodecGrayAlpha:
            out.resize(w);
            for (size_t x = 0; x < w; ++x)
                out[x] = composite(pData[x * 2], pData[x * 2 + 1]);
            pWrite = out.data();
            nWrite = out.size();
            break;
        default: break;
        }
    } else {
        // Samples below 8 bits, most significant first.
        const int bits = m_iBitsPerComponent;
        const unsigned mask = (1u << bits) - 1u;
        const size_t n = m_iColorType == eCodecPalette ? 1 : static_cast<size_t>(m_iComponents);
        out.resize(w * (m_iColorType == eCodecPalette ? 3 : n));
        size_t bit = 0, o = 0;
        for (size_t x = 0; x < w; ++x) {
            for (size_t c = 0; c < n; ++c, bit += static_cast<size_t>(bits)) {
                // Picks the sample out of its byte. For 2-bit samples the third starts at bit 4,
                // so the shift is 8 - 2 - 4 = 2, and byte 0x1B gives (0x1B >> 2) & 3 = 2.
                const unsigned v = (pData[bit >> 3] >> (8 - bits - static_cast<int>(bit & 7))) & mask;
                if (m_iColorType == eCodecPalette) {
                    const size_t i = std::min<size_t>(v, static_cast<size_t>(m_iPaletteSize - 1));
                    std::memcpy(&out[o], m_pPalette + i * 3, 3);
                    o += 3;
                } else {
                    // Stretches the sample to the full byte range: 2 of 3 becomes 170, and the
                    // largest value always becomes 255.
                    out[o++] = static_cast<unsigned char>(v * 255u / mask);
                }
            }
        }
        pWrite = out.data();
        nWrite = out.size();
    }
    return m_pState->m_pEncoder->WriteAll(pWrite, nWrite);
}

// Walks the markers from the current position, which must be the start of the data, with the
// stream set to big-endian for the segment lengths. It stops at the end-of-image marker or the end
// of input without writing that marker; the caller appends it.
bool CCodecJPEG::CleanCopy(BSE::CBufferedOutputStream* pOut, int& nScans) {
    BSE::CBufferedInputStream* in = m_pInput.Get();
    bool bJFIF = false, bAdobe = false;
    std::vector<unsigned char> seg;
    auto put = [pOut](int b) {
        const unsigned char c = static_cast<unsigned char>(b);
        return pOut->Write(&c, 1) == 1;
    };
    for (;;) {
        int b = in->ReadByte();
        if (b < 0)
            return true;
        // Outside a marker these are the coded bytes of a scan and go through as they are.
        if (b != 0xFF) {
            if (!put(b))
                return false;
            continue;
        }
        int m = in->ReadByte();
        // A marker may be preceded by any number of 0xFF fill bytes; they are dropped.
        while (m == 0xFF)
            m = in->ReadByte();
        if (m < 0)
            return true;
        // 0xFF 0x00 is a data byte 0xFF inside a scan, so both bytes have to be kept or the copy
        // would show a false marker.
        if (m == 0x00) {
            if (!put(0xFF) || !put(0))
                return false;
            continue;
        }
        if (m == 0xD9)
            return true;
        // Restart markers and start of image have no length field; reading one would swallow scan
        // data.
        if (m >= 0xD0 && m <= 0xD8) {
            if (!put(0xFF) || !put(m))
                return false;
            continue;
        }
        const int L = in->ReadUInt16();
        if (L < 0)
            return false;
        if (L < 2)
            return false;
        // The length counts its own two bytes, so 17 means 15 bytes of payload.
        seg.resize(static_cast<size_t>(L - 2));
        if (in->ReadAll(seg.data(), seg.size()) != seg.size())
            return false;
        bool bCopy = L > 2;
        // Frame headers for Huffman coding. 0xC4 is left out because it defines Huffman tables. A
        // length of at least 8 guarantees the six bytes read below.
        if ((m >= 0xC0 && m <= 0xC3) || (m >= 0xC5 && m <= 0xC7)) {
            if (L < 8)
                return false;
            m_iBitsPerComponent = seg[0];
            m_iHeight = (seg[1] << 8) | seg[2];
            m_iWidth = (seg[3] << 8) | seg[4];
            m_iComponents = seg[5];
            // The colour decision uses the JFIF and Adobe flags gathered so far, so those segments
            // count only when they precede the frame header.
            if (m_iComponents == 3) {
                m_iColorType = eCodecRGB;
                if (!bAdobe && bJFIF)
                    m_iColorTransform = 1;
                else if (!bAdobe && seg.size() >= 15)
                    // Neither JFIF nor Adobe: decoders take the data as YCbCr unless the
                    // components are named R, G and B.
                    m_iColorTransform = seg[6] == 'R' && seg[9] == 'G' && seg[12] == 'B' ? 0 : 1;
            } else if (m_iComponents == 4) {
                m_iColorType = eCodecCMYK;
                if (bAdobe)
                    m_bInvertedCMYK = true;
                else if (bJFIF)
                    m_iColorTransform = 2;
            } else {
                if (m_iComponents == 1)
                    m_iColorType = eCodecGray;
                if (!bAdobe)
                    m_iColorTransform = 0;
            }
            bCopy = true;
        } else if ((m >= 0xC9 && m <= 0xCB) || (m >= 0xCD && m <= 0xCF)) {
            return false; // arithmetic coding
        } else if (m == 0xDA) {
            if (L <= 2)
                return false;
            // Only the scan header is a segment; the coded data after it are copied byte by byte
            // by the top of the loop.
            ++nScans;
        } else if (m == 0xE0) {
            // More than 13 means at least 12 payload bytes, enough for the densities up to index
            // 11.
            if (L > 13 && std::memcmp(seg.data(), "JFIF", 4) == 0) {
                const int units = seg[7];
                const int xd = (seg[8] << 8) | seg[9];
                const int yd = (seg[10] << 8) | seg[11];
                bJFIF = true;
                if (units == 1) {
                    m_dResolutionX = xd;
                    m_dResolutionY = yd;
                } else if (units == 2) {
                    // Dots per centimetre become dots per inch: 118 gives 299.72.
                    m_dResolutionX = xd * 2.54;
                    m_dResolutionY = yd * 2.54;
                } else if (units == 0 && yd != 0) {
                    // Without a unit the densities are only a ratio: 2 to 1 with a default of 72
                    // gives 144 by 72.
                    m_dResolutionY = m_dDefaultResolution;
                    m_dResolutionX = xd * m_dDefaultResolution / yd;
                }
            }
            bCopy = false;
        } else if (m == 0xEE) {
            if (L > 13 && std::memcmp(seg.data(), "Adobe", 5) == 0) {
                m_iColorTransform = seg[11];
                bAdobe = true;
            }
            // This segment is kept because decoders read the colour transform from it.
            bCopy = L > 13;
        } else if ((m >= 0xE1 && m <= 0xED) || m == 0xEF || m == 0xFE) {
            // Drops the other application segments, among them Exif and ICC data, and comments.
            bCopy = false;
        }
        if (bCopy && (!put(0xFF) || !put(m) || !put(L >> 8) || !put(L & 0xFF) || !pOut->WriteAll(seg.data(), seg.size())))
            return false;
    }
}

bool CCodecJPEG::Verify(BSE::IBasicStream<unsigned char>* pCandidate) {
    // Declared before the decoder that is given its address, so it is destroyed after it.
    CRecordingContext record;
    BSE::CDCTParameters p;
    p.m_bStrict = true;
    BSE::CObjectPtr<BSE::CDCTDecodeFilter> pDecoder(new BSE::CDCTDecodeFilter(pCandidate, p, &record));
    if (!pDecoder->IsValid() || record.m_bReported)
        return false;
    const BSE::CDCTParameters& q = pDecoder->GetParameters();
    // 100 by 50 pixels in three components need 300 bytes a row and 15000 in all.
    const int64_t nRow = (int64_t(q.m_iWidth) * q.m_iComponents * 8 + 7) / 8;
    const int64_t nExpected = int64_t(q.m_iHeight) * nRow;
    std::vector<unsigned char> block(std::max<size_t>(pDecoder->GetBlockSize(), 8192));
    int64_t nDone = 0;
    for (;;) {
        const std::ptrdiff_t n = pDecoder->ReadEx(block.data(), block.size());
        if (n < 0 || record.m_bReported)
            return false;
        if (n == 0)
            break;
        nDone += n;
    }
    // The size must also agree with the one CleanCopy took from the frame header.
    return nDone >= nExpected && q.m_iWidth == m_iWidth && q.m_iHeight == m_iHeight;
}

BSE::IBasicStream<unsigned char>* CCodecJPEG::DoGetEncodedStream() {
    if (m_bDecode || !m_pState || !m_pInput)
        return nullptr;
    BSE::CBufferedInputStream* in = m_pInput.Get();
    BSE::CObjectPtr<BSE::CMemoryStream> pMemory(new BSE::CMemoryStream(0, 8192));
    bool bOK = false;
    int nScans = 0;
    // Byte order and position belong to a stream the decoder also uses, so both are restored
    // whether or not the copy succeeds.
    const bool bBigEndian = in->m_bBigEndian;
    const int64_t nPosition = in->Tell();
    in->m_bBigEndian = true;
    if (in->Reset()) {
        // CleanCopy only ever sets this flag, so it is cleared first.
        m_bInvertedCMYK = false;
        BSE::CObjectPtr<BSE::CBufferedOutputStream> pOut(new BSE::CBufferedOutputStream(pMemory.Get(), true));
        bOK = CleanCopy(pOut.Get(), nScans);
        const unsigned char eoi[2] = {0xFF, 0xD9};
        bOK = bOK && pOut->WriteAll(eoi, 2) && pOut->Flush();
    }
    in->m_bBigEndian = bBigEndian;
    // The decoder reads the same stream: it starts again from the top on its next row 0.
    in->Seek(nPosition >= 0 ? nPosition : 0);
    if (m_pState->m_pDecoder)
        m_pState->m_pDecoder->Reset();
    // Exactly one scan is accepted, which rules out progressive files spread over several.
    if (!bOK || nScans != 1)
        return nullptr;
    pMemory->Reset();
    if (!Verify(pMemory.Get()))
        return nullptr;
    // Verify has read the copy to its end, so it is rewound again for the caller.
    pMemory->Reset();
    // The member keeps the memory stream alive after the local pointer goes.
    m_pSampleStream = pMemory.Get();
    m_nDataSize = 0;
    m_iCompression = 1;
    return m_pSampleStream.Get();
}

} // namespace PDF
