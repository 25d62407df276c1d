// The images and image masks of the PDF-backed document model: views over an image stream (an
// XObject or an inline image's dictionary) with the model objects it refers to: its compression
// (the last filter; earlier ones decoded away into the data), its colour space and its mask.
//
// A soft-mask image serves one matte colour: the first use fixes its soft-mask object (its own
// stream with that Matte); a use with another matte is refused (traced). A gray image XObject made
// by the factory gets a locked place for that Matte; the place holds null until it is filled and
// is released at the latest when the document is saved.
#pragma once

#include <map>
#include <string>

#include "docmodel/interfaces/interfaces.h"
#include "images/object/image.h"
#include "pdf/objects/object.h"

namespace PDFDOC {

class CImageBase : public BSE::CObject, public virtual DOC::IImageBase {
public:
    CImageBase(PDF::CObject* pImage, PDF::IByteStream* pData, DOC::IImageCompression* pCompression, bool bInline)
        : m_image(pImage), m_bInline(bInline), m_pCompression(pCompression), m_pData(pData) {}
    bool IsValid() const override { return !m_image.IsNull(); }

    int GetWidth() override { return m_image.GetWidth(); }
    int GetHeight() override { return m_image.GetHeight(); }
    bool GetInterpolate() override { return m_image.GetInterpolate(); }
    DOC::IImageCompression* GetCompression() override { return m_pCompression.Get(); }
    BSE::IBasicStream<unsigned char>* GetSampleStream() override { return m_image.GetSampleStream(); }
    BSE::IBasicStream<unsigned char>* GetDataStream() override { return m_pData.Get(); }
    bool Flush() override { return m_bInline || m_image.IsNull() || m_image.GetObject()->Flush(true); }

    PDF::CObject* GetPdfObject() const { return m_image.GetObject(); }
    bool IsInline() const { return m_bInline; }

protected:
    ~CImageBase() override = default;

    PDF::CImage m_image;
    bool m_bInline;
    BSE::CObjectPtr<DOC::IImageCompression> m_pCompression;
    BSE::CObjectPtr<PDF::IByteStream> m_pData;
};

class CImage : public CImageBase, public DOC::IImage {
public:
    CImage(PDF::CObject* pImage, PDF::IByteStream* pData, DOC::IColorSpace* pColorSpace, DOC::CMask* pMask,
           DOC::IImageCompression* pCompression, bool bInline)
        : CImageBase(pImage, pData, pCompression, bInline), m_pColorSpace(pColorSpace), m_pMask(pMask) {}

    DOC::IColorSpace* GetColorSpace() override { return m_pColorSpace; }
    int GetBitsPerComponent() override { return m_image.GetBitsPerComponent(); }
    DOC::CMask* GetMask() override { return m_pMask.Get(); }
    bool GetMatte(DOC::CColorValue& matte) override;
    bool GetDecode(DOC::CColorValue& low, DOC::CColorValue& high) override;
    void SetDecode(const DOC::CColorValue& low, const DOC::CColorValue& high) override;
    bool GetRenderingIntent(int& nIntent) override;
    void SetRenderingIntent(int nIntent) override;

    // The soft-mask object of this image (used as the soft-mask image of others) for a matte
    // (null: none): the image's own stream with that Matte; null (traced) for a second matte.
    PDF::CObjectPtr GetSoftMaskObject(const DOC::CColorValue* pMatte);

protected:
    ~CImage() override;

private:
    DOC::IColorSpace* m_pColorSpace; // kept alive by its creator
    BSE::CObjectPtr<DOC::CMask> m_pMask;
    std::map<std::string, PDF::CObjectPtr> m_mattes;
};

class CImageMask : public CImageBase, public DOC::IImageMask {
public:
    using CImageBase::CImageBase;
    // Decode [1 0].
    bool IsInverted() override;
};

} // namespace PDFDOC
