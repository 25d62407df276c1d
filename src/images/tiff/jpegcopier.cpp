/*
 * Copies a JPEG stream marker by marker and records what a TIFF directory needs to know about it:
 * frame size, components, table positions and the pieces of scan data. Application and comment
 * segments are read for resolution and colour transform but not copied, so positions are taken
 * from the output and not from the input. Each call of Copy first clears the record, and the
 * caller reads the results from the members afterwards. Without an output the stream is only
 * parsed, and the positions stay 0.
 */
#include "images/tiff/jpegcopier.h"

#include <cstring>

#include "images/tiff/image.h"

namespace TIFF {

CJPEGCopier::CJPEGCopier(CImage* pImage) : m_pImage(pImage) {}

CJPEGCopier::~CJPEGCopier() = default;

// Lets one copier be used for several streams. The resolution starts at 96 and keeps that value
// unless a JFIF header states a density with a unit.
void CJPEGCopier::ResetRecord() {
    for (SComponent& c : m_aComponents)
        c = SComponent();
    for (int i = 0; i < kMaxTables; ++i)
        m_aQuantTablePositions[i] = m_aDCTablePositions[i] = m_aACTablePositions[i] = 0;
    m_dXResolution = m_dYResolution = 96.0;
    m_segmentOffsets.clear();
    m_segmentByteCounts.clear();
    m_nSOIPosition = m_nLength = m_nWidth = m_nHeight = 0;
    m_nComponentCount = m_nPrecision = m_nRestartInterval = m_nColorTransform = 0;
}

namespace {

// The copy's reader and writer: the output may be null; a refused byte is remembered.
class CCopyState {
public:
    CCopyState(BSE::CBufferedOutputStream* out, BSE::CBufferedInputStream* in) : m_pOut(out), m_pIn(in) {}

    int Get() { return m_pIn->ReadByte(); }
    int Get16() {
        const int a = Get();
        // After a failed first byte no second one is read. -1 can't be mistaken for a value, as
        // two bytes give 0 to 65535.
        const int b = a < 0 ? -1 : Get();
        return b < 0 ? -1 : (a << 8) | b;
    }
    void Put(int b) {
        // A failed write doesn't stop the copy; it is remembered, and Copy reports it at its end.
        if (m_pOut != nullptr && !m_pOut->WriteByte(static_cast<unsigned char>(b)))
            m_bFailed = true;
    }
    void Put16(int v) {
        Put(v >> 8);
        Put(v & 0xFF);
    }
    // Copies a byte; -1 at the end of the data.
    int Copy() {
        const int b = Get();
        if (b >= 0)
            Put(b);
        return b;
    }
    // Copies n bytes; false at the end of the data.
    bool CopyBytes(std::int64_t n) {
        for (std::int64_t i = 0; i < n; ++i)
            if (Copy() < 0)
                return false;
        return true;
    }
    void SkipBytes(std::int64_t n) {
        // The remaining length of a malformed segment can be negative, and then nothing is
        // skipped.
        if (n > 0)
            m_pIn->Skip(n);
    }
    std::int32_t Position() const {
        return m_pOut != nullptr ? static_cast<std::int32_t>(m_pOut->Tell()) : 0;
    }
    bool Failed() const { return m_bFailed; }

private:
    BSE::CBufferedOutputStream* m_pOut;
    BSE::CBufferedInputStream* m_pIn;
    bool m_bFailed = false;
};

} // namespace

bool CJPEGCopier::Copy(BSE::CBufferedOutputStream* pOutput, BSE::IBasicStream<unsigned char>* pInput) {
    ResetRecord();
    if (BSE::IsNull(pInput))
        return false;
    BSE::CObjectPtr<BSE::CBufferedInputStream> reader(new BSE::CBufferedInputStream(pInput, true, 8192));
    if (BSE::IsNull(pOutput))
        pOutput = nullptr;
    // The output belongs to the caller, so its byte order is put back at the end. The loop below
    // is therefore left only with break; a return from inside it would leave the output changed.
    const bool savedOrder = pOutput != nullptr && pOutput->m_bBigEndian;
    if (pOutput != nullptr)
        pOutput->m_bBigEndian = true;
    CCopyState s(pOutput, reader);
    bool refused = false;
    // True while the last entry of the two segment lists is still open, that is, while its byte
    // count is not yet known.
    bool inData = false;
    int nComponents = 0;
    int b = s.Get();
    while (b >= 0 && !refused) {
        // Outside a marker segment, a byte other than 0xFF is scan data. The first such byte opens
        // a new entry at the current output position.
        if (b != 0xFF) {
            if (!inData) {
                m_segmentOffsets.push_back(s.Position());
                m_segmentByteCounts.push_back(0);
                inData = true;
            }
            s.Put(b);
            b = s.Get();
            continue;
        }
        int m = s.Get();
        // A marker may be preceded by any number of 0xFF fill bytes; they are dropped.
        while (m == 0xFF)
            m = s.Get();
        if (m < 0)
            break;
        // 0xFF followed by zero is a data byte of value 0xFF, not a marker. Both bytes are copied
        // and the piece of data goes on.
        if (m == 0x00) {
            if (!inData) {
                m_segmentOffsets.push_back(s.Position());
                m_segmentByteCounts.push_back(0);
                inData = true;
            }
            s.Put(0xFF);
            s.Put(0x00);
            b = s.Get();
            continue;
        }
        // Any real marker closes the piece. With restart markers, each interval becomes a piece of
        // its own: 500 bytes at offset 1000, then a two-byte marker, and the next piece starts at
        // 1502.
        if (inData) {
            m_segmentByteCounts.back() = s.Position() - m_segmentOffsets.back();
            inData = false;
        }
        // These markers stand alone. Reading a length after them would swallow scan data.
        if (m == 0x01 || (m >= 0xD0 && m <= 0xD7)) {
            s.Put(0xFF);
            s.Put(m);
            b = s.Get();
            continue;
        }
        if (m == 0xD8) {
            s.Put(0xFF);
            s.Put(0xD8);
            m_nSOIPosition = s.Position() - 2;
            b = s.Get();
            continue;
        }
        if (m == 0xD9) {
            s.Put(0xFF);
            s.Put(0xD9);
            m_nLength = s.Position() - m_nSOIPosition;
            // Whatever follows the end marker is not copied.
            break;
        }
        const int L = s.Get16();
        if (L < 0)
            break;
        // The length field counts its own two bytes.
        std::int64_t rest = L - 2;
        // 0xC4 lies in this range but defines Huffman tables. Frames from 0xC9 upwards are copied
        // unread by the last branch; the component count then stays 0, and CImage::Write refuses
        // the image.
        const bool frame = (m >= 0xC0 && m <= 0xC3) || (m >= 0xC5 && m <= 0xC7);
        if (frame || m == 0xC4 || m == 0xDB || m == 0xDD || m == 0xDA) {
            s.Put(0xFF);
            s.Put(m);
            s.Put16(L);
        }
        if (frame) {
            m_nPrecision = s.Copy();
            m_nHeight = s.Get16();
            s.Put16(m_nHeight);
            m_nWidth = s.Get16();
            s.Put16(m_nWidth);
            m_nComponentCount = s.Copy();
            rest -= 6;
            if (m_nComponentCount > kMaxComponents) {
                refused = true;
                break;
            }
            for (int j = 0; j < m_nComponentCount && rest >= 3; ++j, rest -= 3) {
                SComponent& c = m_aComponents[j];
                c.m_nId = s.Copy();
                const int sampling = s.Copy();
                // One byte holds both factors: 0x21 means 2 horizontally and 1 vertically.
                c.m_nHorizontal = sampling >> 4;
                c.m_nVertical = sampling & 15;
                c.m_nQuantTable = s.Copy();
            }
            nComponents = m_nComponentCount;
            s.CopyBytes(rest);
        } else if (m == 0xC4) {
            while (rest > 0) {
                const int c = s.Copy();
                if (c < 0)
                    break;
                if ((c & 15) >= kMaxTables) {
                    refused = true;
                    break;
                }
                (c < 16 ? m_aDCTablePositions : m_aACTablePositions)[c & 15] = s.Position();
                int sum = 0;
                for (int k = 0; k < 16; ++k) {
                    const int count = s.Copy();
                    sum += count < 0 ? 0 : count;
                }
                s.CopyBytes(sum);
                // The class byte, 16 counts and the symbols: a table with 12 symbols takes 29
                // bytes. One segment may hold several tables.
                rest -= 17 + sum;
            }
        } else if (m == 0xDB) {
            while (rest > 0) {
                const int c = s.Copy();
                if (c < 0)
                    break;
                if ((c & 15) >= kMaxTables) {
                    refused = true;
                    break;
                }
                m_aQuantTablePositions[c & 15] = s.Position();
                // The upper half of the byte gives the entry size: 64 entries of one byte, or of
                // two.
                const int bytes = (c >> 4) == 0 ? 64 : 128;
                s.CopyBytes(bytes);
                rest -= 1 + bytes;
            }
        } else if (m == 0xDD) {
            m_nRestartInterval = s.Get16();
            s.Put16(m_nRestartInterval);
            s.CopyBytes(rest - 2);
        } else if (m == 0xDA) {
            const int ns = s.Copy();
            rest -= 1;
            for (int j = 0; j < ns && rest >= 2; ++j, rest -= 2) {
                const int selector = s.Copy();
                const int tables = s.Copy();
                // The scan names components by id, not by position, so the id recorded from the
                // frame header has to be searched for.
                for (int k = 0; k < nComponents; ++k)
                    if (m_aComponents[k].m_nId == selector) {
                        m_aComponents[k].m_nDCTable = tables >> 4;
                        m_aComponents[k].m_nACTable = tables & 15;
                    }
            }
            s.CopyBytes(rest);
        } else if (m == 0xE0 || m == 0xEE) {
            unsigned char id[5] = {};
            // Five bytes cover "JFIF" with its closing zero as well as "Adobe" without one.
            for (unsigned char& c : id)
                c = static_cast<unsigned char>(s.Get());
            rest -= 5;
            if (m == 0xE0 && std::memcmp(id, "JFIF", 5) == 0 && rest >= 7) {
                m_nColorTransform = 1;
                s.SkipBytes(2);
                const int units = s.Get();
                const int xd = s.Get16();
                const int yd = s.Get16();
                rest -= 7;
                // Other units give only an aspect ratio, so the default resolution stays.
                // Densities per centimetre become per inch: 118 * 2.54 = 299.72.
                if (units == 1) {
                    m_dXResolution = xd;
                    m_dYResolution = yd;
                } else if (units == 2) {
                    m_dXResolution = xd * 2.54;
                    m_dYResolution = yd * 2.54;
                }
            } else if (m == 0xEE && std::memcmp(id, "Adobe", 5) == 0 && rest >= 7) {
                s.SkipBytes(6);
                m_nColorTransform = s.Get();
                rest -= 7;
            }
            s.SkipBytes(rest);
        } else if ((m >= 0xE1 && m <= 0xEF) || m == 0xFE) {
            s.SkipBytes(rest);
        } else {
            s.Put(0xFF);
            s.Put(m);
            s.Put16(L);
            s.CopyBytes(rest);
        }
        b = s.Get();
    }
    // The input ended inside scan data, so the last piece is closed here.
    if (inData && !m_segmentOffsets.empty())
        m_segmentByteCounts.back() = s.Position() - m_segmentOffsets.back();
    // A length of 0 means that no end marker was met. One is added, so that a truncated stream
    // still ends properly and gets a length.
    if (!refused && m_nLength == 0) {
        s.Put(0xFF);
        s.Put(0xD9);
        m_nLength = s.Position() - m_nSOIPosition;
    }
    if (pOutput != nullptr)
        pOutput->m_bBigEndian = savedOrder;
    return !refused && !s.Failed();
}

} // namespace TIFF
