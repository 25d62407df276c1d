// The image compressions of the PDF-backed document model: thin views over the parameter
// dictionary of an image filter (DCT, Flate or LZW, CCITT fax, JBIG2, JPEG 2000), answering
// the parameters with their PDF defaults.
#pragma once

#include "docmodel/interfaces/interfaces.h"
#include "pdf/objects/object.h"

namespace PDFDOC {

class CImageCompression : public BSE::CObject, public virtual DOC::IImageCompression {
public:
    explicit CImageCompression(PDF::CObject* pParameters) : m_pParameters(pParameters) {}
    bool IsValid() const override { return true; }
    // The filter's name, abbreviated as in inline images when asked.
    virtual const char* GetFilterName(bool bAbbreviated) = 0;
    bool Flush() override { return m_pParameters.IsNull() || m_pParameters->Flush(true); }
    // The parameter dictionary, or null.
    PDF::CObject* GetParameters() const { return m_pParameters.Get(); }

protected:
    ~CImageCompression() override = default;
    int Integer(const char* szKey, int nDefault);
    bool Boolean(const char* szKey, bool bDefault);

    PDF::CObjectPtr m_pParameters;
};

class CJpegCompression : public CImageCompression, public DOC::IJpegCompression {
public:
    using CImageCompression::CImageCompression;
    const char* GetFilterName(bool bAbbreviated) override { return bAbbreviated ? "DCT" : "DCTDecode"; }
    int GetTransform() override;
};

class CGenericDataCompression : public CImageCompression, public DOC::IGenericDataCompression {
public:
    CGenericDataCompression(PDF::CObject* pParameters, int nKind) : CImageCompression(pParameters), m_nKind(nKind) {}
    const char* GetFilterName(bool bAbbreviated) override;
    int GetKind() override { return m_nKind; }
    int GetPredictor() override;
    int GetColors() override { return Integer("Colors", 1); }
    int GetBitsPerComponent() override { return Integer("BitsPerComponent", 8); }
    int GetColumns() override { return Integer("Columns", 1); }
    bool GetEarlyChange() override { return Integer("EarlyChange", 1) == 1; }

private:
    int m_nKind;
};

class CCcittFaxCompression : public CImageCompression, public DOC::ICcittFaxCompression {
public:
    using CImageCompression::CImageCompression;
    const char* GetFilterName(bool bAbbreviated) override { return bAbbreviated ? "CCF" : "CCITTFaxDecode"; }
    int GetK() override { return Integer("K", 0); }
    int GetFlags() override;
    int GetColumns() override { return Integer("Columns", 1728); }
};

class CJbig2Compression : public CImageCompression, public DOC::IJbig2Compression {
public:
    using CImageCompression::CImageCompression;
    const char* GetFilterName(bool) override { return "JBIG2Decode"; }
    BSE::IBasicStream<unsigned char>* GetGlobals() override;
};

class CJpeg2000Compression : public CImageCompression, public DOC::IJpeg2000Compression {
public:
    CJpeg2000Compression() : CImageCompression(nullptr) {}
    const char* GetFilterName(bool) override { return "JPXDecode"; }
};

// The kind code of a filter: 1 DCT, 2 Flate, 3 LZW, CCITT 4 (K 0, also when K is missing),
// 5 (K > 0) or 6 (K < 0), 7 JBIG2, 8 JPEG 2000, 10 any other.
int GetCompressionKind(const char* szFilter, PDF::CObject* pParameters);

} // namespace PDFDOC
