// Reads every font, encoding, CMap, form, soft mask, tiling pattern and image of a document
// through the document model: first the input as a whole file, then a file whose font widths
// (W and W2), Differences, CMap program, form and pattern entries and image dictionary are
// the input's bytes.
// fuzz-libs: docmodel text_cmapdecoding pdf_creator pdf_content images_object text_fonts text_cmaps pdf_document colour pdf_objects
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"
#include "docmodel/pdfcontexts.h"
#include "docmodel/pdfdocument.h"
#include "docmodel/pdffonts.h"
#include "docmodel/pdfimages.h"
#include "fuzz_decode_util.h"
#include "fuzz_page_util.h"
#include "pdf/objects/pdffile.h"
#include "pdf/objects/utilities.h"
#include "streams/memorystream.h"

namespace {

constexpr int kMaxObjects = 2000;

void ReadFont(PDFDOC::CDocument& document, PDF::CObject* pDict) {
    BSE::CObjectPtr<PDFDOC::CFont> pFont = document.GetFontOfDictionary(pDict, nullptr);
    if (!pFont)
        return;
    pFont->GetName();
    try {
        DOC::CFontDescriptorInfo d;
        pFont->GetDescriptor(d);
    } catch (const BSE::CError&) {
    }
    DOC::CWidthTable widths;
    pFont->GetWidths(widths);
    if (BSE::CObjectPtr<DOC::IToUnicode> pMap = pFont->GetToUnicode()) {
        pMap->GetUseCMap();
        BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> pStream = pMap->GetStream();
    }
    if (auto* pStream = dynamic_cast<PDFDOC::CStreamFont*>(pFont.Get())) {
        pStream->HasFontFile();
        pStream->GetFontFileType();
    }
    if (auto* pSimple = dynamic_cast<PDFDOC::CSimpleFont*>(pFont.Get())) {
        pSimple->IsSymbolic();
        BSE::CObjectPtr<DOC::ISimpleEncoding> pEncoding = pSimple->GetEncoding();
        if (auto* p = dynamic_cast<DOC::IDifferenceEncoding*>(pEncoding.Get())) {
            std::vector<std::string> names(256);
            p->GetDifferences(names);
            if (p->GetBaseEncoding())
                p->GetBaseEncoding()->GetKind();
        } else if (auto* q = dynamic_cast<DOC::IPredefinedSimpleEncoding*>(pEncoding.Get())) {
            q->GetKind();
        }
    }
    if (auto* pCid = dynamic_cast<PDFDOC::CCidKeyedFont*>(pFont.Get())) {
        DOC::CVerticalMetricsTable vertical;
        pCid->GetVerticalMetrics(vertical);
        DOC::CCidSystemInfo info;
        pCid->GetCIDSystemInfo(info);
        const int n = pCid->GetCidToGidMap(nullptr);
        if (n > 0) {
            std::vector<unsigned short> table(static_cast<size_t>(n));
            pCid->GetCidToGidMap(table.data());
        }
        BSE::CObjectPtr<DOC::ICmapEncoding> pEncoding = pCid->GetEncoding();
        for (int depth = 0; pEncoding && depth < 32; ++depth) {
            pEncoding->GetCIDSystemInfo(info);
            auto* pCustom = dynamic_cast<PDFDOC::CCustomCmapEncoding*>(pEncoding.Get());
            if (pCustom == nullptr)
                break;
            pCustom->GetName();
            pCustom->GetWritingMode();
            pCustom->GetStream();
            pEncoding = pCustom->GetUseCMap();
        }
    }
}

void ReadImage(PDFDOC::CDocument& document, PDF::CObject* pObject) {
    BSE::CObjectPtr<PDFDOC::CImageBase> p = document.GetImage(pObject, nullptr);
    if (!p)
        return;
    p->GetWidth();
    p->GetHeight();
    if (auto* pImage = dynamic_cast<PDFDOC::CImage*>(p.Get())) {
        DOC::CColorValue a, b;
        pImage->GetMatte(a);
        pImage->GetDecode(a, b);
        int nIntent = 0;
        pImage->GetRenderingIntent(nIntent);
        pImage->GetBitsPerComponent();
    } else if (auto* pMask = dynamic_cast<PDFDOC::CImageMask*>(p.Get())) {
        pMask->IsInverted();
    }
}

void ReadAll(const std::string& bytes) {
    fuzzpage::CQuiet quiet;
    BSE::CObjectPtr<BSE::CMemoryStream> pInput(new BSE::CMemoryStream(bytes.data(), bytes.size()));
    BSE::CObjectPtr<PDFDOC::CDocument> pDocument;
    try {
        pDocument = PDFDOC::OpenDocument(pInput, PDF::CTextString(), &quiet, 0);
    } catch (const BSE::CError&) {
        return;
    }
    if (!pDocument)
        return;
    pDocument->GetPlug()->SetParent(&quiet);
    PDFDOC::CDocument& document = *pDocument;
    PDF::CFileImpl* pFile = document.GetFile();
    PDF::CXRefTable& table = pFile->GetMainTable();
    PDFDOC::SGraphicsState state(pDocument.Get());
    const int n = table.GetSize() < kMaxObjects ? table.GetSize() : kMaxObjects;
    for (int i = 1; i < n; ++i) {
        const PDF::CXRefEntry& e = table.GetEntry(i);
        if (e.m_nType == PDF::eXRefFree)
            continue;
        PDF::CObjectPtr p = pFile->GetObject(i, e.m_nType == PDF::eXRefInUse ? static_cast<int>(e.m_nSecond) : 0);
        if (p.IsNull() || !p->IsDictionary())
            continue;
        try {
            PDF::CObjectPtr pSubtype = PDF::GetEntry(p, "Subtype");
            if (PDF::IsName(PDF::GetEntry(p, "Type"), "Font") || PDF::IsName(pSubtype, "Type0"))
                ReadFont(document, p);
            if (p->IsStream() && PDF::IsName(pSubtype, "Image"))
                ReadImage(document, p);
            if (p->IsStream() && PDF::IsName(pSubtype, "Form")) {
                BSE::CObjectPtr<PDFDOC::CForm> pForm = document.GetForm(p, nullptr, state, true);
                if (pForm) {
                    BSE::CRect box;
                    pForm->GetGroupFlags();
                    pForm->GetBBox(box);
                    pForm->GetMatrix();
                    pForm->GetColorSpace();
                    pForm->GetResources(false);
                    pForm->GetContentStream();
                    pForm->GetContextDependency();
                }
            }
            if (!PDF::GetEntry(p, "PatternType").IsNull())
                if (BSE::CObjectPtr<DOC::IPattern> pPattern = document.GetPattern(p, state, nullptr))
                    if (auto* pTiling = dynamic_cast<PDFDOC::CTilingPattern*>(pPattern.Get())) {
                        double x, y;
                        BSE::CRect box;
                        pTiling->GetStep(x, y);
                        pTiling->GetTilingType();
                        pTiling->GetBBox(box);
                        pTiling->GetResources(false);
                    }
            if (!PDF::GetEntry(p, "G").IsNull() && !PDF::GetEntry(p, "S").IsNull())
                if (BSE::CObjectPtr<PDFDOC::CSoftMask> pMask =
                        document.GetSoftMask(p, BSE::CTransformMatrix(), nullptr, state, nullptr)) {
                    DOC::CColorValue c;
                    pMask->GetSubtype();
                    pMask->GetBackdropColor(c);
                    pMask->GetContextDependency();
                }
        } catch (const BSE::CError&) {
        }
    }
    pDocument->GetPlug()->SetParent(nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BSE::CLimitGuard memory(BSE::ELimit::DecoderMemory, 64 << 20);
    BSE::CLimitGuard decoded(BSE::ELimit::DecodedBytes, 16 << 20);
    const std::string input(reinterpret_cast<const char*>(data), size);
    ReadAll(input);
    // The input's bytes as the values of every entry read above.
    std::string text;
    for (char c : input)
        text += c == '\0' ? ' ' : c;
    const std::vector<std::string> bodies = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
        "<< /Type /Font /Subtype /Type0 /BaseFont /F /Encoding 6 0 R /DescendantFonts [5 0 R] /ToUnicode 6 0 R >>",
        "<< /Type /Font /Subtype /CIDFontType0 /DW 0 /W [" + text + "] /W2 [" + text + "] /DW2 [" + text +
            "] /CIDToGIDMap 6 0 R >>",
        fuzzpage::Stream("/Type /CMap /UseCMap 6 0 R", input),
        "<< /Type /Font /Subtype /Type1 /BaseFont /" + std::to_string(size) + " /Encoding << /BaseEncoding /" +
            (size % 2 ? "WinAnsiEncoding" : "MacExpertEncoding") + " /Differences [" + text +
            "] >> /FirstChar 0 /Widths [" + text + "] >>",
        fuzzpage::Stream("/Type /XObject /Subtype /Form /Group << /S /Transparency " + text + " >>", input),
        "<< /S /Luminosity /G 8 0 R /TR 8 0 R /BC [" + text + "] >>",
        fuzzpage::Stream("/PatternType 1 /PaintType 2 /TilingType " + text, input),
        fuzzpage::Stream("/Subtype /Image /Width 4 /Height 4 /ColorSpace /DeviceGray /BitsPerComponent 8 /SMask 11 0 R "
                         "/Decode [" + text + "] /Intent /" + std::to_string(size),
                         input),
    };
    ReadAll(fuzzpage::WritePdf(bodies));
    return 0;
}
