/*
 * Carries the barcodes of an OCR result into the XMP metadata or into a separate XML document.
 * Collect stores image size, matrix and page, then lets the result call back VisitBarcode, which
 * maps the pixel box to the page and hands it to the subclass's Process. The embedder sets up its
 * XMP bag at the first barcode and appends a structure for each one; the extractor builds its XML
 * root when constructed. Size, matrix and page are members read during the walk, so one Collect
 * must end before the next starts on the same object.
 */
#include "ocr/pdf/ocrbarcodes.h"

#include <atomic>
#include <cmath>
#include <string>
#include <vector>

#include "base/format.h"
#include "base/trace.h"
#include "ocr/ocrresult.h"
#include "pdf/document/document.h"
#include "pdf/document/metadata.h"
#include "pdf/document/xmpenvironment.h"
#include "streams/stream.h"
#include "xmp/extensionschema.h"
#include "xmp/schema.h"
#include "xmp/uri.h"
#include "xmp/xmlnode.h"
#include "xmp/xmpnode.h"
#include "xmp/xmppacket.h"

namespace PDF {

const char kOcrNamespace[] = "http://ns.pdfa-converter.org/xmp/ns/ocr/1#";
const char kOcrBarcodeNamespace[] = "http://ns.pdfa-converter.org/xmp/ns/ocr/barcode/1#";
const char kOcrPositionNamespace[] = "http://ns.pdfa-converter.org/xmp/ns/position#";
const char kBarcodeXmlNamespace[] = "http://ns.pdfa-converter.org/barcodes/";

namespace {

const char kBarcodeComponent[] = "OCR Barcodes";
// The built-in schema set of the OCR barcode schema.
constexpr int kOcrSchemaSet = 9;

// Shared by all embedders of the process. While it is null, Embed does the work itself.
std::atomic<COcrBarcodeEmbedder::FEmbedder> g_pfnBarcodeEmbedder{nullptr};

using BarcodeText = std::vector<unsigned short>;

// Widens byte by byte, which fits the ASCII names used here but does not decode UTF-8. A null
// string gives just the terminator, so the vector is never empty and BcW has an element to point
// at.
BarcodeText BarcodeUtf16(const char* sz) {
    BarcodeText t;
    for (; sz != nullptr && *sz != 0; ++sz)
        t.push_back(static_cast<unsigned char>(*sz));
    t.push_back(0);
    return t;
}

BarcodeText BarcodeReal(double d) {
    char buffer[64];
    BSE::FormatReal(buffer, sizeof buffer, d);
    return BarcodeUtf16(buffer);
}

BarcodeText BarcodeInteger(int n) { return BarcodeUtf16(std::to_string(n).c_str()); }

// The pointer lives as long as the vector. A temporary passed inside a call lasts until the full
// expression ends, so the result must not be kept in a variable beyond that.
const unsigned short* BcW(const BarcodeText& t) { return t.data(); }

} // namespace

// COcrBarcodeProcessor -------------------------------------------------------------------------

bool COcrBarcodeProcessor::Collect(TIFF::COCRResult& result, int nWidth, int nHeight,
                                   const BSE::CTransformMatrix& toPage, int nPage) {
    // The members must be set before Accept, because VisitBarcode reads them during the walk.
    m_iWidth = nWidth;
    m_iHeight = nHeight;
    m_mToPage = toPage;
    m_iPage = nPage;
    result.Accept(*this);
    return true;
}

void COcrBarcodeProcessor::VisitBarcode(TIFF::COcrBarcode& e) {
    // Guards the divisions below. Collect does not check the size itself and still returns true
    // when the barcodes are dropped here.
    if (m_iWidth <= 0 || m_iHeight <= 0)
        return;
    const double W = m_iWidth, H = m_iHeight;
    // Image rows count downwards and page coordinates upwards, so y is flipped. In a 1000 x 2000
    // image, left 100, top 200, right 300, bottom 400 becomes (0.1, 0.8, 0.3, 0.9) in the unit
    // square.
    BSE::CRect box(e.m_iLeft / W, (H - e.m_iBottom) / H, e.m_iRight / W, (H - e.m_iTop) / H);
    m_mToPage.TransformRect(box);
    // A matrix that mirrors or turns the image can swap the corners; this restores the order
    // Process relies on.
    box.Normalize();
    Process(m_iPage, box, e.m_pData, e.m_iType, e.m_bHex);
}

// COcrBarcodeEmbedder --------------------------------------------------------------------------

COcrBarcodeEmbedder::COcrBarcodeEmbedder(CDocument* pDocument) : m_pDocument(pDocument) {}

COcrBarcodeEmbedder::~COcrBarcodeEmbedder() = default;

void COcrBarcodeEmbedder::SetEmbedder(FEmbedder pfnEmbedder) { g_pfnBarcodeEmbedder = pfnEmbedder; }

// An installed embedder replaces the whole operation, including the null check. Otherwise the
// result is false once the metadata could not be set up, and it stays false for later calls on
// this object.
bool COcrBarcodeEmbedder::Embed(const TIFF::COCRResult* pResult, int nWidth, int nHeight,
                                const BSE::CTransformMatrix& matrix, int nPage) {
    if (FEmbedder pfn = g_pfnBarcodeEmbedder.load())
        return pfn(m_pDocument, pResult, nWidth, nHeight, matrix, nPage);
    if (pResult == nullptr)
        return false;
    // Accept needs a non-const result; the visit made here just reads the barcode.
    Collect(const_cast<TIFF::COCRResult&>(*pResult), nWidth, nHeight, matrix, nPage);
    return !m_bFailed;
}

// Called from Process and not from Embed, so a result without barcodes leaves the metadata
// untouched. A failure is remembered in m_bFailed and not tried again for the following barcodes.
bool COcrBarcodeEmbedder::Prepare() {
    // The bag doubles as the mark that setup is complete, so it must stay null on failure.
    if (m_pBag)
        return true;
    if (m_bFailed || m_pDocument == nullptr)
        return false;
    CMetadata* pMetadata = m_pDocument->GetMetadata();
    XMP::CPacket* pPacket = pMetadata != nullptr ? pMetadata->GetPacket(true) : nullptr;
    XMP::CMeta* pMeta = pPacket != nullptr ? pPacket->GetMeta() : nullptr;
    if (pMeta == nullptr || !pMeta->IsValid()) {
        BSE_TRACE("E", kBarcodeComponent, "Unable to create XMP metadata for barcodes.");
        m_bFailed = true;
        return false;
    }
    m_pMeta = pMeta;
    XML::CUriPool* pPool = pMeta->GetUriPool();
    // Process needs these namespaces on both successful ways out, so they are interned before the
    // existing bag is looked for.
    m_nsOcr = pPool->Intern(BcW(BarcodeUtf16(kOcrNamespace)));
    m_nsBarcode = pPool->Intern(BcW(BarcodeUtf16(kOcrBarcodeNamespace)));
    m_nsPosition = pPool->Intern(BcW(BarcodeUtf16(kOcrPositionNamespace)));
    m_nsDimensions = pMeta->GetStandardNamespace(XMP::CMeta::eNsDimensions);
    const BarcodeText barcode = BarcodeUtf16("Barcode");
    XMP::CNode* pExisting = pMeta->GetProperty(m_nsOcr, BcW(barcode));
    // A bag already in the metadata, for instance from another embedder on this document, is
    // extended instead of replaced. The kind test makes the cast valid. Prefixes and extension
    // schema are not set again on this path.
    if (pExisting != nullptr && pExisting->GetKind() == XMP::eKindBag) {
        m_pBag = static_cast<XMP::CBag*>(pExisting);
        return true;
    }
    m_pBag = pMeta->CreateBag();
    if (!m_pBag || pMeta->SetProperty(m_nsOcr, BcW(barcode), m_pBag.Get()) == nullptr) {
        // Without this reset the next call would take the unattached bag for a finished setup.
        m_pBag = nullptr;
        m_bFailed = true;
        return false;
    }
    pMeta->SetPrefix(m_nsOcr, BcW(BarcodeUtf16("ocr")));
    pMeta->SetPrefix(m_nsBarcode, BcW(BarcodeUtf16("bc")));
    pMeta->SetPrefix(m_nsPosition, BcW(BarcodeUtf16("stPos")));
    pMeta->SetPrefix(m_nsDimensions, BcW(BarcodeUtf16("stDim")));
    // PDF/A wants properties outside its predefined schemas described in the file. The description
    // is added when the metadata does not hold one for this namespace yet.
    if (m_pDocument->GetCompliance()->IsPDFA() && !HoldsExtensionSchema(pMeta, m_nsOcr)) {
        CXMPEnvironment* pEnvironment = m_pDocument->GetXMPEnvironment();
        if (XMP::CSchemaDescriptionPool* pSchemas =
                pEnvironment != nullptr ? pEnvironment->GetSchemaDescription(kOcrSchemaSet) : nullptr) {
            XMP::CSchemaXMPGenerator generator;
            generator.Generate(pSchemas->GetSchemaMap(), pMeta);
        }
    }
    return true;
}

void COcrBarcodeEmbedder::Process(int nPage, const BSE::CRect& box, const unsigned short* szData, int nType,
                                  bool bHex) {
    if (!Prepare())
        return;
    XMP::CMeta* pMeta = m_pMeta.Get();
    const BarcodeText point = BarcodeUtf16("point");
    BSE::CObjectPtr<XMP::CStructure> pPosition = pMeta->CreateStructure();
    BSE::CObjectPtr<XMP::CStructure> pSize = pMeta->CreateStructure();
    BSE::CObjectPtr<XMP::CStructure> pBarcode = pMeta->CreateStructure();
    if (!pPosition || !pSize || !pBarcode)
        return;
    // The position is the upper left corner: y2 is the upper edge because page y grows upwards.
    pPosition->SetProperty(m_nsPosition, BcW(BarcodeUtf16("x")), pMeta->CreateLiteral(BcW(BarcodeReal(box.x1))).Get());
    pPosition->SetProperty(m_nsPosition, BcW(BarcodeUtf16("y")), pMeta->CreateLiteral(BcW(BarcodeReal(box.y2))).Get());
    pPosition->SetLiteral(m_nsPosition, BcW(BarcodeUtf16("unit")), BcW(point));
    pSize->SetProperty(m_nsDimensions, BcW(BarcodeUtf16("w")), pMeta->CreateLiteral(BcW(BarcodeReal(std::fabs(box.x2 - box.x1)))).Get());
    pSize->SetProperty(m_nsDimensions, BcW(BarcodeUtf16("h")), pMeta->CreateLiteral(BcW(BarcodeReal(std::fabs(box.y1 - box.y2)))).Get());
    pSize->SetLiteral(m_nsDimensions, BcW(BarcodeUtf16("unit")), BcW(point));
    const BarcodeText empty = BarcodeUtf16("");
    // Null data becomes an empty literal, so the structure still gets a value property.
    BSE::CObjectPtr<XMP::CLiteral> pValue = pMeta->CreateLiteral(szData != nullptr ? szData : BcW(empty));
    // The hex mark is a qualifier of the value itself, not a further field of the barcode
    // structure.
    if (pValue && bHex)
        pValue->SetQualifier(m_nsBarcode, BcW(BarcodeUtf16("encoding")), pMeta->CreateLiteral(BcW(BarcodeUtf16("hex"))).Get());
    pBarcode->SetProperty(m_nsBarcode, BcW(BarcodeUtf16("value")), pValue.Get());
    // Type 0 and types without a name leave the property out.
    if (nType != 0)
        if (const char* szType = TIFF::GetBarcodeTypeName(nType))
            pBarcode->SetLiteral(m_nsBarcode, BcW(BarcodeUtf16("type")), BcW(BarcodeUtf16(szType)));
    pBarcode->SetProperty(m_nsBarcode, BcW(BarcodeUtf16("page")), pMeta->CreateIntegerLiteral(nPage).Get());
    pBarcode->SetProperty(m_nsBarcode, BcW(BarcodeUtf16("position")), pPosition.Get());
    pBarcode->SetProperty(m_nsBarcode, BcW(BarcodeUtf16("size")), pSize.Get());
    // Appended last, so the structure enters the bag with its fields set.
    m_pBag->Append(pBarcode.Get());
}

// COcrBarcodeExtractor -------------------------------------------------------------------------

COcrBarcodeExtractor::COcrBarcodeExtractor(BSE::IBasicStream<unsigned char>* pStream) : m_pStream(pStream) {
    // Builds the root at once, so the saved document has a root element even if no barcode
    // follows.
    m_pXml = new XML::CDocument();
    m_pRoot = m_pXml->CreateElement(BcW(BarcodeUtf16("barcodes")));
    if (!m_pRoot)
        return;
    m_pNamespace = m_pRoot->DeclareNamespace(m_pXml->GetUri(BcW(BarcodeUtf16(kBarcodeXmlNamespace))), nullptr);
    m_pRoot->SetNamespace(m_pNamespace);
    XML::CNamespaceDecl* pXsi =
        m_pRoot->DeclareNamespace(m_pXml->GetUri(BcW(BarcodeUtf16("http://www.w3.org/2001/XMLSchema-instance"))),
                                  BcW(BarcodeUtf16("xsi")));
    // The schemaLocation attribute takes pairs of namespace and location separated by a blank.
    const std::string location = std::string(kBarcodeXmlNamespace) + " barcodes.xsd";
    if (pXsi != nullptr)
        m_pRoot->SetAttributeNS(pXsi, "schemaLocation", location.c_str());
    m_pXml->AppendChild(m_pRoot.Get());
}

COcrBarcodeExtractor::~COcrBarcodeExtractor() {
    // Saving waits until here because several Collect calls may add elements. A destructor cannot
    // return failure, so a failed save is just traced.
    if (m_pXml && m_pStream && m_pStream->IsValid() && !m_pXml->Save(m_pStream.Get()))
        BSE_TRACE("E", kBarcodeComponent, "Unable to write the barcode file.");
}

void COcrBarcodeExtractor::Process(int nPage, const BSE::CRect& box, const unsigned short* szData, int nType,
                                   bool bHex) {
    // Without a root the barcodes are dropped silently.
    if (!m_pRoot)
        return;
    XML::CElement* p = m_pRoot->AddChildElement(m_pNamespace, BcW(BarcodeUtf16("barcode")));
    if (p == nullptr)
        return;
    p->SetAttribute(BcW(BarcodeUtf16("page")), BcW(BarcodeInteger(nPage)));
    p->SetAttribute(BcW(BarcodeUtf16("x")), BcW(BarcodeReal(box.x1)));
    p->SetAttribute(BcW(BarcodeUtf16("y")), BcW(BarcodeReal(box.y2)));
    // Not negative, since VisitBarcode normalised the box.
    p->SetAttribute(BcW(BarcodeUtf16("w")), BcW(BarcodeReal(box.x2 - box.x1)));
    p->SetAttribute(BcW(BarcodeUtf16("h")), BcW(BarcodeReal(box.y2 - box.y1)));
    if (bHex)
        p->SetAttribute(BcW(BarcodeUtf16("encoding")), BcW(BarcodeUtf16("hex")));
    if (nType != 0)
        if (const char* szType = TIFF::GetBarcodeTypeName(nType))
            p->SetAttribute(BcW(BarcodeUtf16("type")), BcW(BarcodeUtf16(szType)));
    if (szData != nullptr && szData[0] != 0)
        p->AppendChild(m_pXml->CreateTextNode(szData));
}

} // namespace PDF
