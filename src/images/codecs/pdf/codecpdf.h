// The PDF codec: every image written becomes one page of a new PDF document, as large as
// the image at its resolution (a resolution of 0 counts as 96 pixels per inch), the image
// drawn over the whole page. It cannot read. The document stays open across images and is
// written by Close.
//
// The samples are stored through the filter of the compression type (0 none, 1 DCT, 3 LZW,
// 4 and 5 CCITT Group 3, 6 CCITT Group 4, 7 JBIG2, 8 JPEG 2000, anything else Flate); grey,
// RGB and CMYK images are written, other colour models refused.
#pragma once

#include <memory>

#include "images/codecs/codec.h"

namespace PDF {

class CDocument;
class CObject;

class CCodecPDF : public CCodec {
public:
    explicit CCodecPDF(BSE::IErrorContext* pErrorContext);
    ~CCodecPDF() override;

    bool Probe(BSE::CBufferedInputStream*) override { return false; }
    const char* GetFormatName() override { return "PDF"; }

    // The filter name of a compression type and its decode parameters (null for none) for
    // an image of the width.
    static const char* FilterOf(int iCompression);
    static CObject* ParametersOf(int iCompression, int iWidth);

protected:
    bool DoOpen(BSE::CBufferedInputStream*) override { return false; }
    bool DoCreate(BSE::IBasicStream<unsigned char>* pStream) override;
    bool DoClose() override;
    bool DoReadImage(int) override { return false; }
    bool DoBeginImage() override;
    bool DoEndImage() override;
    bool DoWriteRow(int iRow, const unsigned char* pData) override;
    bool DoReadRow(int, unsigned char*) override { return false; }
    BSE::IBasicStream<unsigned char>* DoGetEncodedStream() override { return nullptr; }

private:
    std::unique_ptr<CDocument> m_pDocument;
};

// Registers the PDF codec with the codec factories (called by PDF::InstallServices).
void InstallPDFCodec();

} // namespace PDF
