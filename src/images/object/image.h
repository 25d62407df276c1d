// The typed view of an image XObject (also of an inline image's dictionary: the abbreviated
// keys are read after the full ones): attributes, colour space, decoded samples, masks,
// resolution, replacing the samples, the default compression and the conversions in place.
#pragma once

#include <cstdint>

#include "images/filters/imageformat.h"
#include "pdf/objects/semanticobject.h"

namespace PDF {

class CCodec;

// Compression types shared with the codecs.
enum EImageCompression {
    eCompressionNone = 0,
    eCompressionDCT = 1,
    eCompressionFlate = 2,
    eCompressionLZW = 3,
    eCompressionG3 = 4,
    eCompressionG32D = 5,
    eCompressionG4 = 6,
    eCompressionJBIG2 = 7,
    eCompressionJPX = 8,
    eCompressionOther = 10,
};

class CImage : public CTypedObject {
public:
    explicit CImage(CObject* pObject = nullptr) : CTypedObject(pObject) {}
    explicit CImage(const CObjectPtr& pObject) : CTypedObject(pObject) {}
    CImage(const CImage& other) = default;
    CImage& operator=(const CImage& other) = default;
    ~CImage() override = default;

    // Attributes.
    bool IsImage() const { return IsSubtype("Image"); }
    int GetWidth() const;
    int GetHeight() const;
    int GetBitsPerComponent() const;
    bool IsImageMask() const;
    bool GetInterpolate() const;
    CObjectPtr GetDecode() const;
    CObjectPtr GetMask() const;
    CImage GetSMask() const;
    // The Mask that viewers apply as a soft mask: a stream that is no stencil mask (no ImageMask
    // true) but an image of gray values (DeviceGray), of an image without an SMask stream
    // (which viewers apply instead). Null for any other Mask.
    CObjectPtr GetMaskAppliedAsSoftMask() const;
    CObjectPtr GetAlternates() const;
    // The /Matte values into a table of 32 doubles; an array of more entries gives 32.
    bool GetMatte(double* pValues, int& nCount) const;
    // The image's colour space (borrowed from the document); DeviceGray for image masks and
    // images without a usable colour space.
    CColorSpace* GetColorSpace();
    // The decoded samples (inverted for a descending first /Decode pair), held by the image.
    IImageStream* GetSampleStream();
    double GetResolutionX() const { return m_resolutionX; }
    double GetResolutionY() const { return m_resolutionY; }
    // Bytes of one row, computed in 64 bits; -1 when the sizes are not positive or exceed the
    // image limits.
    int64_t GetBytesPerRow();
    // GetBytesPerRow x GetHeight; -1 when either is unusable.
    int64_t GetDataSize();
    bool IsBitonal();
    bool IsGrayscale();
    bool IsColor();
    int GetCompressionType() const;
    bool GetBlackIs1() const;
    // The effective resolution under the matrix [a b c d e f]; answers y.
    double GetResolution(const double* pMatrix, double& x, double& y, bool bUseMasks);

    // Writers.
    void SetType();
    void SetWidth(int n);
    void SetHeight(int n);
    void SetBitsPerComponent(int n);
    void SetImageMask(bool b);
    void SetInterpolate(bool b);
    void SetIntent(const char* szName);
    void SetColorSpace(const CObjectPtr& pColorSpace);
    void SetMask(const CObjectPtr& p) { Set("Mask", p); }
    void SetSMask(const CObjectPtr& p) { Set("SMask", p); }
    void SetMatte(const CObjectPtr& p) { Set("Matte", p); }
    void SetOPI(const CObjectPtr& p) { Set("OPI", p); }
    void SetResolutionX(double d) { m_resolutionX = d; }
    void SetResolutionY(double d) { m_resolutionY = d; }
    void AddAlternate(const CObjectPtr& p);
    // New samples, encoded with the named filter when the file is written (unfiltered
    // without a name); /Decode is deleted.
    void SetSamples(IImageStream* pStream, const char* szFilter, CObject* pParameters);
    // CCITT G4 for bitonal images; Flate for Indexed, depths other than 8, images below 16 x 16
    // and images of more than four components; DCT otherwise. Masks follow.
    bool SetDefaultCompression();
    // A JPEG 2000 image with /SMaskInData: its colour and alpha channels as two streams.
    bool SplitAlphaChannel(BSE::CObjectPtr<IImageStream>& pColor, BSE::CObjectPtr<IImageStream>& pAlpha);

    // Conversions in place (answer true when the image has the form asked for).
    bool ConvertToGray();
    bool ConvertToRGB();
    bool ConvertToCMYK();
    bool ConvertToBitonal(unsigned nAlgorithm);
    bool Antialias(int nFactor);
    bool Invert();
    bool Resample(unsigned nAlgorithm, double dScaleX, double dScaleY);
    bool Crop(int nLeft, int nTop, int nBottom, int nRight);
    // A one-bit indexed image whose two palette colours are black and white becomes DeviceGray
    // (samples inverted when white comes first); true when done.
    bool SimplifyIndexed();
    bool ExpandIndexed();
    bool SetIndexedBaseGray() { return SetIndexedBase(0); }
    bool SetIndexedBaseRGB() { return SetIndexedBase(1); }
    bool SetIndexedBaseCMYK() { return SetIndexedBase(2); }
    // 0 one colour, 1 two colours, 2 gray levels, 3 colours, 4 not analysed.
    int AnalyzeColors(DOC::CColorValue* pColor1, DOC::CColorValue* pColor2);
    bool Simplify(int& nCode);

    // Image files through the codecs (imageio.cpp): the codec's current image into this image
    // (new objects in the image's file), the first image of a file, this image into a codec
    // open for writing, and into an image file chosen by name (11: the name decides).
    bool ImportFromCodec(CCodec* pCodec);
    bool ImportFromStream(IImageStream* pStream);
    bool ExportToCodec(CCodec* pCodec);
    bool ExportToStream(IImageStream* pOutput, const char* szFileName, int nCompression);

    // Installs the image layer's services into the filter factory (image properties and the
    // image encoders); called by PDF::InstallServices. Calling it again has no effect.
    static void InstallFilterServices();

private:
    void Set(const char* szKey, const CObjectPtr& p);
    SImageFormat Format();
    const char* ColorSpaceName();
    bool ApplyFilter(IImageStream* pFilter);
    bool SetIndexedBase(int nKind);
    void ReEncode(const char* szFilter, CObject* pParameters);
    // The samples that conversions read, reset: exactly as long as the dimensions require, a
    // short stream padded (and reported) by the sample-length guard, so that a converted image
    // is complete. Kept until the samples are replaced.
    IImageStream* GetCompleteSamples();

    CColorSpace* m_colorSpace = nullptr;
    BSE::CObjectPtr<IImageStream> m_sampleStream;
    BSE::CObjectPtr<IImageStream> m_completeSamples;
    double m_resolutionX = 72;
    double m_resolutionY = 72;
};

class CAlternateImage : public CTypedObject {
public:
    explicit CAlternateImage(CObject* pObject = nullptr) : CTypedObject(pObject) {}
    CObjectPtr GetImage() const;
    bool IsDefaultForPrinting() const;
};

// One mask byte a pixel from a colour-key /Mask array: 255 when every component lies in its
// range. At most 32 ranges are taken; a component without a range never matches.
class CColorKeyFilter : public BSE::CBufferedDecodeFilter {
public:
    CColorKeyFilter(CImage& image, IImageStream* pSource, PDF::CObject* pArray);

    bool IsValid() const override;
    size_t Read(unsigned char* pBuffer, size_t nSize) override;

protected:
    ~CColorKeyFilter() override = default;
    size_t OnRead(unsigned char*, size_t) override { return 0; }

private:
    int64_t m_nWidth = 0;
    int m_nBits = 0;
    int m_nComponents = 0;
    int m_nRanges = 0;
    int64_t m_nSourceLine = 0;
    std::vector<unsigned char> m_line;
    int32_t m_min[32] = {};
    int32_t m_max[32] = {};
};

} // namespace PDF
