// The PDF codec over the document core, the image object and the content generator.
#include "images/codecs/pdf/codecpdf.h"

#include "images/object/image.h"
#include "pdf/content/contentgeneratorex.h"
#include "pdf/document/document.h"
#include "pdf/document/page.h"
#include "pdf/objects/compliance.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/values.h"
#include "streams/memorystream.h"

namespace PDF {

namespace {

// Writes images as pages of a PDF document that stays open from DoCreate to DoClose. DoBeginImage
// works out the row size and opens a memory stream, DoWriteRow appends raw rows to it, and
// DoEndImage turns the collected samples into an image object with a page that paints it. The
// sample stream doubles as the state flag: while it is null, DoWriteRow and DoEndImage refuse to
// work, so each image needs its own DoBeginImage. Without a document every step of writing fails.
CCodec* NewPDF(BSE::IErrorContext* pContext) { return new CCodecPDF(pContext); }

} // namespace

void InstallPDFCodec() { SetCodecCreator(eCodecKindPDF, &NewPDF); }

CCodecPDF::CCodecPDF(BSE::IErrorContext* pErrorContext) : CCodec(pErrorContext) {}

// A codec destroyed without an explicit close still finishes its document here; the result of that
// close is lost, so callers who need it must close first.
CCodecPDF::~CCodecPDF() {
    DoClose();
}

const char* CCodecPDF::FilterOf(int iCompression) {
    switch (iCompression) {
    case 0:
        return nullptr;
    case 1:
        return "DCTDecode";
    case 3:
        return "LZWDecode";
    case 4:
    case 5:
    case 6:
        return "CCITTFaxDecode";
    case 7:
        return "JBIG2Decode";
    case 8:
        return "JPXDecode";
    default:
        return "FlateDecode";
    }
}

CObject* CCodecPDF::ParametersOf(int iCompression, int iWidth) {
    if (iCompression < 4 || iCompression > 6)
        return nullptr;
    // K selects the CCITT coding scheme: type 4 gives 0 (one-dimensional), type 5 gives 2 (mixed),
    // type 6 gives -1 (Group 4). Columns has to be the image width because the coded data does not
    // carry it.
    CDictionaryObject* p = new CDictionaryObject();
    p->AddEntry("K", CObjectPtr(new CIntegerObject(iCompression == 4 ? 0 : iCompression == 5 ? 2 : -1)));
    p->AddEntry("Columns", CObjectPtr(new CIntegerObject(iWidth)));
    if (iCompression != 6)
        p->AddEntry("EndOfLine", CObjectPtr(new CBooleanObject(true)));
    return p;
}

bool CCodecPDF::DoCreate(BSE::IBasicStream<unsigned char>* pStream) {
    // A document still open from an earlier create is finished first, whether or not the new one
    // succeeds.
    DoClose();
    BSE::CBufferedOutputStream* pBuffered = dynamic_cast<BSE::CBufferedOutputStream*>(pStream);
    // A buffered wrapper is bypassed, so the document writes straight to the stream beneath it.
    IByteStream* pTarget = pBuffered != nullptr ? pBuffered->GetInnerStream() : pStream;
    auto pDocument = std::make_unique<CDocument>(m_pErrorContext);
    pDocument->SetCompliance(kCompliancePDF15);
    if (!pDocument->Create(pTarget, CString(""), CString(""), -1, 0, nullptr, nullptr, CString(), false, false))
        return false;
    // The member is set only after Create succeeded, so a failure leaves the codec without a
    // document and the later calls return false.
    m_pDocument = std::move(pDocument);
    return true;
}

bool CCodecPDF::DoClose() {
    if (!m_pDocument)
        return false;
    // Rows of an image that was begun but never ended are dropped; they do not become a page.
    m_pSampleStream = nullptr;
    const bool bOK = m_pDocument->Close();
    // The document is released even when its Close failed, so a second DoClose returns false
    // without closing twice.
    m_pDocument.reset();
    return bOK;
}

bool CCodecPDF::DoBeginImage() {
    if (!m_pDocument || m_iWidth <= 0 || m_iHeight <= 0 || m_iBitsPerComponent <= 0 || m_iComponents <= 0)
        return false;
    // Rows are padded to whole bytes: 10 pixels of 3 components at 1 bit are 30 bits, (30 + 7) / 8
    // = 4 bytes.
    m_nRowBytes = m_nRowStride = (static_cast<size_t>(m_iWidth) * static_cast<size_t>(m_iComponents) *
                                      static_cast<size_t>(m_iBitsPerComponent) + 7) / 8;
    if (!CheckImageSize(m_iWidth, m_iHeight, static_cast<int64_t>(m_nRowBytes)))
        return false;
    m_pSampleStream = new BSE::CMemoryStream(0, 8192);
    return true;
}

bool CCodecPDF::DoWriteRow(int, const unsigned char* pData) {
    if (!m_pDocument || !m_pSampleStream)
        return false;
    // The row number is ignored, so rows must arrive in order from the first; each call reads
    // m_nRowStride bytes from pData.
    return m_pSampleStream->WriteAll(pData, m_nRowStride);
}

bool CCodecPDF::DoEndImage() {
    if (!m_pDocument || !m_pSampleStream)
        return false;
    if (m_dResolutionX == 0)
        m_dResolutionX = m_dDefaultResolution;
    if (m_dResolutionY == 0)
        m_dResolutionY = m_dDefaultResolution;
    // Written as a negated comparison so that NaN is refused along with negative values.
    if (!(m_dResolutionX > 0) || !(m_dResolutionY > 0))
        return false;
    // Pixels become points of 1/72 inch: 960 pixels at 96 per inch give 960 * 72 / 96 = 720
    // points.
    const double w = m_iWidth * 72.0 / m_dResolutionX;
    const double h = 72.0 * m_iHeight / m_dResolutionY;
    const char* szSpace = m_iColorType == eCodecGray   ? "DeviceGray"
                          : m_iColorType == eCodecRGB  ? "DeviceRGB"
                          : m_iColorType == eCodecCMYK ? "DeviceCMYK"
                                                       : nullptr;
    if (szSpace == nullptr) {
        m_pSampleStream = nullptr;
        return false;
    }
    CFileImpl* pFile = m_pDocument->GetFile();
    if (pFile == nullptr)
        return false;
    CObjectPtr pObject = pFile->CreateIndirectObject(0, 0, 3);
    if (pObject.IsNull())
        return false;
    CImage image(pObject);
    image.SetType();
    image.SetWidth(m_iWidth);
    image.SetHeight(m_iHeight);
    image.SetBitsPerComponent(m_iBitsPerComponent);
    image.SetColorSpace(CObjectPtr(new CNameObject(szSpace)));
    // The local reference keeps the samples alive while the member is cleared, so that further
    // rows are refused until the next DoBeginImage. The stream was last written to and is reset
    // before it is handed over.
    BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> pSamples = m_pSampleStream;
    m_pSampleStream = nullptr;
    pSamples->Reset();
    image.SetSamples(pSamples.Get(), FilterOf(m_iCompression), ParametersOf(m_iCompression, m_iWidth));

    CObjectPtr pResources(new CDictionaryObject());
    BSE::CObjectPtr<BSE::CMemoryStream> pContent(new BSE::CMemoryStream(0, 8192));
    {
        // The generator and the page must share pResources: the content refers to the image by a
        // resource name, which the page can resolve only through the same dictionary. The block
        // ends the generator's life before pContent is reset and attached.
        CContentGeneratorEx generator(m_pDocument.get(), pResources.Get(), pContent.Get());
        generator.SaveGraphicsState();
        // An image is painted into the unit square, so this matrix scales it to w by h points, the
        // same size as the media box below.
        generator.ConcatMatrix(w, 0, 0, h, 0, 0);
        generator.PaintXObject(pObject.Get());
        generator.RestoreGraphicsState();
        generator.Close();
    }
    CPage page = m_pDocument->CreatePage();
    if (page.IsNull())
        return false;
    page.SetMediaBox(BSE::CRect(0, 0, w, h));
    pContent->Reset();
    if (!page.AppendContents(pContent.Get()) || !page.SetResources(pResources))
        return false;
    // The page joins the document last, once its contents and resources are in place.
    return m_pDocument->AppendPage(page);
}

} // namespace PDF
