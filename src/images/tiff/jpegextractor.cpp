// The JPEG stream of old-style JPEG TIFF images.
#include <algorithm>
#include <vector>

#include "images/tiff/jpegscan.h"
#include "images/tiff/dictionary.h"
#include "images/tiff/document.h"
#include "images/tiff/image.h"
#include "streams/memorystream.h"

namespace TIFF {

CJPEGExtractor::CJPEGExtractor() = default;

CJPEGExtractor::CJPEGExtractor(CImage* pImage) : m_pImage(pImage) {}

CJPEGExtractor::~CJPEGExtractor() = default;

BSE::IBasicStream<unsigned char>* CJPEGExtractor::GetStream() {
    // A null result is not remembered, so Build runs again on the next call. The pointer that
    // Build returns lives to the end of the statement, so the stream is still held while m_pResult
    // takes it.
    if (!m_pResult)
        m_pResult = Build().Get();
    return m_pResult.Get();
}

namespace {

// Up to kMaxComponents offsets of a table tag; the count of values in the tag (0 when it
// is missing or cannot be read).
int ReadTableOffsets(const CImage& image, std::uint16_t tag, std::int32_t* offsets) {
    const SEntry* e = image.GetDictionary().Find(tag);
    if (e == nullptr || e->m_nCount <= 0)
        return 0;
    if (!e->GetIntegers(image.GetInput(), CJPEGExtractor::kMaxComponents, offsets))
        return 0;
    // The tag's own count is returned, which may exceed the kMaxComponents offsets asked for.
    // Selectors clamps it, and Build refuses a component count above 4 that is derived from it.
    return e->m_nCount;
}

// Selectors by offset: component j uses the first earlier table with the same offset, else
// its own; components beyond the tag's values use the last table. Answers the table count.
int Selectors(const std::int32_t* offsets, int count, int components, int* selectors) {
    // Selectors are indexes into the offsets array and are not renumbered. Offsets 100, 200, 200
    // give selectors 0, 1, 1 and two tables; 100, 100, 200 give 0, 0, 2 and three tables, so the
    // table at 100 is written twice but the numbers still match.
    int tables = 0;
    const int n = std::min(count, CJPEGExtractor::kMaxComponents);
    for (int j = 0; j < components; ++j) {
        if (j >= n) {
            // Needs n of at least 1. Build makes sure of it by refusing a tag without values
            // before it calls here.
            selectors[j] = selectors[n - 1];
            continue;
        }
        selectors[j] = j;
        for (int i = 0; i < j; ++i)
            if (offsets[i] == offsets[j]) {
                selectors[j] = selectors[i];
                break;
            }
        tables = std::max(tables, selectors[j] + 1);
    }
    return tables;
}

// Writes JPEG segments to the output and copies byte ranges of the file into it. Output failures
// collect in m_bOk and are checked once at the end of Build; input that falls short shows only in
// the return values. Both streams are plain pointers and must outlive the writer.
class CWriter {
public:
    CWriter(BSE::CBufferedOutputStream* out, BSE::CBufferedInputStream* in) : m_pOut(out), m_pIn(in) {}
    // The write stands left of the &&, so it is still attempted after an earlier failure, while
    // m_bOk stays false once it has become false.
    void Byte(int b) { m_bOk = m_pOut->WriteByte(static_cast<unsigned char>(b)) && m_bOk; }
    void Word(int v) {
        // JPEG stores 16-bit values with the high byte first.
        Byte(v >> 8);
        Byte(v & 0xFF);
    }
    void Marker(int m) {
        Byte(0xFF);
        Byte(m);
    }
    // Copies up to n bytes of the file from the offset; answers the count copied.
    std::uint64_t CopyFile(std::uint64_t offset, std::uint64_t n) {
        // Each copy positions the input itself, so the order in which Build scans and copies does
        // not matter.
        if (!m_pIn->Seek(static_cast<std::int64_t>(offset)))
            return 0;
        std::uint64_t done = 0;
        unsigned char chunk[8192];
        while (done < n) {
            const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof chunk, n - done));
            const std::size_t got = m_pIn->Read(chunk, want);
            // The end of the input ends the copy without touching m_bOk; a caller that needs the
            // full length has to compare the returned count.
            if (got == 0)
                break;
            m_bOk = m_pOut->Write(chunk, got) == got && m_bOk;
            done += got;
        }
        return done;
    }
    // The 16 counts of a Huffman table at the offset and their sum (0 when unreadable).
    int HuffmanCounts(std::uint32_t offset, unsigned char counts[16]) {
        if (!m_pIn->Seek(static_cast<std::int64_t>(offset)) || m_pIn->Read(counts, 16) != 16)
            return -1;
        int sum = 0;
        for (int k = 0; k < 16; ++k)
            sum += counts[k];
        return sum;
    }
    bool Ok() const { return m_bOk; }

private:
    BSE::CBufferedOutputStream* m_pOut;
    BSE::CBufferedInputStream* m_pIn;
    bool m_bOk = true;
};

} // namespace

BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> CJPEGExtractor::Build() {
    CImage* image = m_pImage.Get();
    BSE::CBufferedInputStream* in = image != nullptr ? image->GetInput() : nullptr;
    if (in == nullptr)
        return nullptr;
    const std::int64_t fileLength = in->GetLength();
    if (fileLength <= 0)
        return nullptr;
    // The header block and what it provides.
    std::uint32_t headerOffset = static_cast<std::uint32_t>(image->GetTagValue(eTagJPEGInterchangeFormat));
    std::uint32_t headerLength = static_cast<std::uint32_t>(image->GetTagValue(eTagJPEGInterchangeFormatLength));
    std::uint32_t provided = 0;
    if (headerOffset != 0 && headerLength != 0) {
        std::uint32_t flags = 0;
        if (ScanMarkers(in, headerOffset, headerLength, flags) != 0) {
            // Quantisation tables count as provided only together with a frame, because the frame
            // header and the tables are later written as a pair. A block with SOI, DQT and DHT but
            // no frame has flags 0x019 and provides 0x010, so the frame and quantisation tables
            // come from the tags.
            provided = flags & ((flags & eJPEGFrame) ? (eJPEGQuantTable | eJPEGHuffmanTable | eJPEGRestart)
                                                     : (eJPEGHuffmanTable | eJPEGRestart));
        }
    }
    // A block that provides nothing usable is left out completely, and the output then starts with
    // an SOI of its own.
    if (provided == 0)
        headerLength = 0;
    headerLength = static_cast<std::uint32_t>(std::min<std::int64_t>(headerLength, fileLength));

    // A strip or tile that is a complete JPEG stream on its own.
    const int strips = image->GetStripCount();
    const int tiles = image->GetTileCount();
    auto completePiece = [&](std::uint32_t offset, std::uint32_t count) -> BSE::IBasicStream<unsigned char>* {
        std::uint32_t flags = 0;
        // All five kinds must be present, since such a piece is handed out as a window on the file
        // with nothing added to it.
        const std::uint32_t need = eJPEGStartOfImage | eJPEGFrame | eJPEGQuantTable | eJPEGHuffmanTable | eJPEGStartOfScan;
        if (ScanMarkers(in, offset, count, flags) != 0 && (flags & need) == need)
            return image->CreateWindow(offset, count);
        return nullptr;
    };
    if (strips == 1) {
        if (BSE::IBasicStream<unsigned char>* piece = completePiece(image->GetStripOffsets()[0], image->GetStripByteCounts()[0]))
            return BSE::CObjectPtr<BSE::IBasicStream<unsigned char>>(piece);
    } else if (strips == 0) {
        if (tiles != 1)
            return nullptr;
        if (BSE::IBasicStream<unsigned char>* piece = completePiece(image->GetTileOffsets()[0], image->GetTileByteCounts()[0]))
            return BSE::CObjectPtr<BSE::IBasicStream<unsigned char>>(piece);
    }

    const int width = image->GetWidth();
    const int height = image->GetHeight();
    int components = image->GetSamplesPerPixel();
    const int bits = image->GetBitsPerSample();
    const int rowsPerStrip = image->GetRowsPerStrip();
    int h = 1, v = 1;
    // For other photometric values h and v stay 1, which gives 8 x 8 MCUs below.
    if (image->GetPhotometric() == ePhotometricYCbCr && !image->GetSubsampling(h, v))
        return nullptr;

    std::int32_t q[kMaxComponents] = {}, dc[kMaxComponents] = {}, ac[kMaxComponents] = {};
    int nq = 0, ndc = 0, nac = 0;
    // This flag also decides whether a frame header is written, not just where the quantisation
    // tables come from.
    const bool quantFromTags = (provided & eJPEGQuantTable) == 0;
    const bool huffmanFromTags = (provided & eJPEGHuffmanTable) == 0;
    if (quantFromTags && (nq = ReadTableOffsets(*image, eTagJPEGQTables, q)) == 0)
        return nullptr;
    if (huffmanFromTags) {
        ndc = ReadTableOffsets(*image, eTagJPEGDCTables, dc);
        nac = ReadTableOffsets(*image, eTagJPEGACTables, ac);
        if (ndc == 0 || nac == 0)
            return nullptr;
    }
    int restart = 0;
    if ((provided & eJPEGRestart) == 0) {
        restart = image->GetTagValue(eTagJPEGRestartInterval);
        if (restart <= 0 && strips > 1) {
            // One restart interval a strip: the MCUs of a strip (8 x 8 blocks, or h x v
            // blocks of luma for subsampled YCbCr).
            const std::int64_t mcuW = 8 * h, mcuH = 8 * v;
            // Both divisions round up, as partial MCUs at the edges are coded too. Width 1000 and
            // 16 rows a strip with 2 x 2 subsampling give 63 * 1 = 63 MCUs.
            const std::int64_t r = ((width + mcuW - 1) / mcuW) * ((rowsPerStrip + mcuH - 1) / mcuH);
            // The interval field of a DRI segment has 16 bits; a larger value becomes 0, for which
            // no DRI is written.
            restart = r > 0xFFFF ? 0 : static_cast<int>(r);
        }
    }
    // Without a samples value, the longest table tag gives the component count.
    if (quantFromTags && components == 0)
        components = std::max({nq, ndc, nac});
    // The frame header holds height and width in 16 bits each, and the selector arrays have
    // kMaxComponents entries.
    if (components < 1 || components > kMaxComponents || width < 1 || height < 1 || width > 0xFFFF || height > 0xFFFF)
        return nullptr;
    int qSel[kMaxComponents] = {}, dcSel[kMaxComponents] = {}, acSel[kMaxComponents] = {};
    const int qTables = quantFromTags ? Selectors(q, nq, components, qSel) : 0;
    const int dcTables = huffmanFromTags ? Selectors(dc, ndc, components, dcSel) : 0;
    const int acTables = huffmanFromTags ? Selectors(ac, nac, components, acSel) : 0;

    // The pieces, each within the file; together they may not claim more than the file.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pieces;
    std::uint64_t pieceBytes = 0;
    const int nPieces = strips > 0 ? strips : 1;
    const std::uint32_t* offsets = strips > 0 ? image->GetStripOffsets() : image->GetTileOffsets();
    const std::uint32_t* counts = strips > 0 ? image->GetStripByteCounts() : image->GetTileByteCounts();
    for (int i = 0; i < nPieces; ++i) {
        // A piece that starts past the end of the file becomes empty instead of being dropped, so
        // the restart markers keep their numbering. One that runs over the end is cut there.
        const std::uint64_t available = offsets[i] < fileLength ? static_cast<std::uint64_t>(fileLength) - offsets[i] : 0;
        const std::uint32_t n = static_cast<std::uint32_t>(std::min<std::uint64_t>(counts[i], available));
        pieceBytes += n;
        pieces.emplace_back(offsets[i], n);
    }
    if (pieceBytes > static_cast<std::uint64_t>(fileLength))
        return nullptr;

    // The size counts the header block, the pieces and two bytes a piece for the restart markers.
    BSE::CObjectPtr<BSE::CMemoryStream> memory(
        new BSE::CMemoryStream(static_cast<std::size_t>(headerLength + pieceBytes + 2 * nPieces + 1024), 0));
    BSE::CObjectPtr<BSE::CBufferedOutputStream> out(new BSE::CBufferedOutputStream(memory, true));
    CWriter w(out, in);
    // The header block already begins with SOI, since ScanMarkers answers 0 for data that do not.
    if (headerLength != 0)
        w.CopyFile(headerOffset, headerLength);
    else
        w.Marker(0xD8);
    if (quantFromTags) {
        w.Marker(0xC0);
        // The length covers itself, precision, height, width and the component count (8 bytes)
        // plus 3 bytes a component: 17 for three components.
        w.Word(8 + 3 * components);
        w.Byte(bits);
        w.Word(height);
        w.Word(width);
        w.Byte(components);
        for (int j = 0; j < components; ++j) {
            w.Byte(j);
            // Only the first component of YCbCr data carries the subsampling: 2 x 2 gives 0x22,
            // while the chroma components have 0x11.
            w.Byte(j == 0 && image->GetPhotometric() == ePhotometricYCbCr ? (h << 4) | v : 0x11);
            w.Byte(qSel[j]);
        }
        w.Marker(0xDB);
        // Each table takes an identifier byte and 64 values. The zero high nibble of the
        // identifier marks 8-bit values.
        w.Word(2 + 65 * qTables);
        for (int t = 0; t < qTables; ++t) {
            w.Byte(t);
            // A table that cannot be read is completed with ones, so the segment keeps its length.
            const std::uint64_t got = w.CopyFile(static_cast<std::uint32_t>(q[t]), 64);
            for (std::uint64_t k = got; k < 64; ++k)
                w.Byte(1);
        }
    }
    if (huffmanFromTags) {
        // All counts are read before anything of the segment is written, because its length comes
        // first and depends on the symbols of every table.
        unsigned char dcCounts[kMaxComponents][16] = {}, acCounts[kMaxComponents][16] = {};
        int dcSum[kMaxComponents] = {}, acSum[kMaxComponents] = {};
        int length = 2;
        for (int t = 0; t < dcTables; ++t) {
            dcSum[t] = w.HuffmanCounts(static_cast<std::uint32_t>(dc[t]), dcCounts[t]);
            if (dcSum[t] < 0 || dcSum[t] > 256)
                return nullptr;
            // An identifier byte, 16 counts and the symbols: a table of 12 symbols adds 29.
            length += 17 + dcSum[t];
        }
        for (int t = 0; t < acTables; ++t) {
            acSum[t] = w.HuffmanCounts(static_cast<std::uint32_t>(ac[t]), acCounts[t]);
            if (acSum[t] < 0 || acSum[t] > 256)
                return nullptr;
            length += 17 + acSum[t];
        }
        w.Marker(0xC4);
        w.Word(length);
        for (int t = 0; t < dcTables; ++t) {
            w.Byte(t);
            for (unsigned char c : dcCounts[t])
                w.Byte(c);
            // The symbols follow directly after the 16 counts in the file.
            w.CopyFile(static_cast<std::uint32_t>(dc[t]) + 16u, static_cast<std::uint64_t>(dcSum[t]));
        }
        for (int t = 0; t < acTables; ++t) {
            // The high nibble 1 marks an AC table, so AC table 0 has the identifier 0x10.
            w.Byte(16 + t);
            for (unsigned char c : acCounts[t])
                w.Byte(c);
            w.CopyFile(static_cast<std::uint32_t>(ac[t]) + 16u, static_cast<std::uint64_t>(acSum[t]));
        }
    }
    // Writes the scan header only when the Huffman tables come from the tags; otherwise it has to
    // be among the copied bytes.
    auto startOfScan = [&]() {
        if (!huffmanFromTags)
            return;
        w.Marker(0xDA);
        w.Word(6 + 2 * components);
        w.Byte(components);
        for (int j = 0; j < components; ++j) {
            w.Byte(j);
            // The DC table is in the high nibble and the AC table in the low one: selectors 1 and
            // 1 give 0x11.
            w.Byte((dcSel[j] << 4) | acSel[j]);
        }
        // Coefficients 0 to 63 without successive approximation, as a baseline scan requires.
        w.Byte(0x00);
        w.Byte(0x3F);
        w.Byte(0x00);
    };
    if (strips > 0) {
        // DRI has to stand before the scan header, because entropy-coded data follow that header
        // directly.
        if (restart != 0) {
            w.Marker(0xDD);
            w.Word(4);
            w.Word(restart);
        }
        startOfScan();
        for (int i = 0; i < strips; ++i) {
            w.CopyFile(pieces[static_cast<std::size_t>(i)].first, pieces[static_cast<std::size_t>(i)].second);
            // Restart markers count modulo 8: 0xD0 after strip 0, 0xD7 after strip 7, 0xD0 again
            // after strip 8. None follows the last strip, where EOI comes next.
            if (i + 1 < strips)
                w.Marker(0xD0 + (i & 7));
        }
    } else {
        startOfScan();
        w.CopyFile(pieces[0].first, pieces[0].second);
    }
    w.Marker(0xD9);
    // Flush pushes out what is still buffered; Ok covers the writes before it. Either failure
    // discards the whole stream.
    if (!out->Flush() || !w.Ok())
        return nullptr;
    // The writer is let go before the memory stream is reset and handed out.
    out = nullptr;
    memory->Reset();
    return BSE::CObjectPtr<BSE::IBasicStream<unsigned char>>(memory.Get());
}

} // namespace TIFF
