// The GIF codec over the GIF library of the gif folder: reads the first image of a GIF87a,
// GIF89a or JIF99a file as the whole logical screen after that image was drawn (8-bit palette
// with its transparent index), and writes one 8-bit palette or grey image per file as GIF89a,
// cropped to its non-transparent pixels, with a closing comment.
#pragma once

#include <memory>

#include "images/codecs/codec.h"

namespace PDF {

class CCodecGIF : public CCodec {
public:
    explicit CCodecGIF(BSE::IErrorContext* pErrorContext);
    ~CCodecGIF() override;

    bool Probe(BSE::CBufferedInputStream* pStream) override;
    const char* GetFormatName() override { return "GIF"; }

    // The text of the comment extension closing every written file.
    static void SetClosingComment(const char* szText);
    static const char* GetClosingComment();

    struct SState;

protected:
    bool DoOpen(BSE::CBufferedInputStream* pStream) override;
    bool DoCreate(BSE::IBasicStream<unsigned char>* pStream) override;
    bool DoClose() override;
    bool DoReadImage(int iIndex) override;
    bool DoBeginImage() override;
    bool DoEndImage() override;
    bool DoWriteRow(int iRow, const unsigned char* pData) override;
    bool DoReadRow(int iRow, unsigned char* pBuffer) override;
    BSE::IBasicStream<unsigned char>* DoGetEncodedStream() override { return nullptr; }

private:
    std::unique_ptr<SState> m_pState;
};

} // namespace PDF
