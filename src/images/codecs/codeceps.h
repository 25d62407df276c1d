// The EPS image writer: one raster image (grey, RGB or CMYK) as an Encapsulated PostScript
// file that draws it with the image operator, the samples in ASCII hexadecimal. The page is
// the image's size at its resolution (a resolution of 0 counts as the default resolution).
// It cannot read.
#pragma once

#include <vector>

#include "images/codecs/codec.h"

namespace PDF {

class CCodecEPS : public CCodec {
public:
    explicit CCodecEPS(BSE::IErrorContext* pErrorContext);
    ~CCodecEPS() override;

    bool Probe(BSE::CBufferedInputStream*) override { return false; }
    const char* GetFormatName() override { return "EPS"; }

    // The text of the creator comment (the producer's address).
    static void SetCreator(const char* szText);
    static const char* GetCreator();

protected:
    bool DoOpen(BSE::CBufferedInputStream*) override { return false; }
    bool DoCreate(BSE::IBasicStream<unsigned char>*) override { return true; }
    // False when an image was begun but not ended.
    bool DoClose() override;
    bool DoReadImage(int) override { return false; }
    bool DoBeginImage() override;
    // False without rows, for another colour type, or when the output refuses bytes.
    bool DoEndImage() override;
    bool DoWriteRow(int iRow, const unsigned char* pData) override;
    bool DoReadRow(int iRow, unsigned char* pBuffer) override;
    BSE::IBasicStream<unsigned char>* DoGetEncodedStream() override { return nullptr; }

private:
    std::vector<unsigned char> m_image;
};

} // namespace PDF
