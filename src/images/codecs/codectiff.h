// The TIFF codec over the library's own TIFF reader and writer: every page of a file is one
// image, read as decoded rows in one of the framework's colour types or, with the decode flag
// cleared, as its stored JPEG or CCITT Group 4 data; images written become the pages of a
// multi-page file, the photometric interpretation, extra samples and compression chosen from
// the colour type and the compression type.
#pragma once

#include <vector>

#include "images/codecs/codec.h"

namespace TIFF {
class CDocument;
class CPage;
} // namespace TIFF

namespace PDF {

class CCodecTIFF : public CCodec {
public:
    explicit CCodecTIFF(BSE::IErrorContext* pErrorContext);
    ~CCodecTIFF() override;

    bool Probe(BSE::CBufferedInputStream* pStream) override;
    const char* GetFormatName() override { return "TIFF"; }
    bool IsRadiograph() override;

    // The TIFF Compression written for a framework compression type.
    static int TiffCompression(int iCompressionType);

protected:
    bool DoOpen(BSE::CBufferedInputStream* pStream) override;
    bool DoCreate(BSE::IBasicStream<unsigned char>* pStream) override;
    bool DoClose() override;
    bool DoReadImage(int iIndex) override;
    bool DoBeginImage() override;
    bool DoEndImage() override;
    bool DoWriteRow(int iRow, const unsigned char* pData) override;
    bool DoReadRow(int iRow, unsigned char* pBuffer) override;
    BSE::IBasicStream<unsigned char>* DoGetEncodedStream() override;

private:
    BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> m_pSource;
    BSE::CObjectPtr<TIFF::CDocument> m_pDocument;
    BSE::CObjectPtr<TIFF::CPage> m_pPage;
    BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> m_pPageStream;
    std::vector<unsigned char> m_rowBuffer;
    bool m_bInvert = false;
    bool m_bPaletteAlpha = false; // reading: (index, alpha) rows expanded to RGBA
    bool m_bSwap16 = false;       // writing: 16-bit samples turned little-endian
    int m_iWriteMode = 0;         // writing: how DoWriteRow converts the rows
};

// Registers the codec with the factories.
CCodec* NewTIFFCodec(BSE::IErrorContext* pErrorContext);

} // namespace PDF
