// Signature templates: images whose red samples spell the marker text in 8 x 8 pixel blocks.
// Each place such an image is drawn becomes an empty signature field; the image itself is
// replaced in the copy by an empty form.
#include <algorithm>
#include <cstring>

#include "colour/pdfcolorspace.h"
#include "converter/signer/signer.h"
#include "images/object/image.h"
#include "pdf/content/contentextractor.h"
#include "pdf/document/page.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/utilities.h"
#include "pdf/objects/values.h"
#include "streams/memorystream.h"

namespace PDF {

namespace {

// The marker text with its terminating zero.
const char kTemplateMarker[] = "http://ns.pdfa-converter.org/tarnwell/signature-template";
// The user data of an image object already recognised as a template.
void* const kTemplateMark = reinterpret_cast<void*>(static_cast<uintptr_t>(0x21ACE110));
// Rows longer than this are not read (a template is a small image).
constexpr int64_t kMaxTemplateRow = int64_t(1) << 24;

// The bits of one sample at the pixel (bits per component 1 to 16).
unsigned SampleBits(const unsigned char* pRow, int64_t nBit, int nBits) {
    if (nBits >= 8)
        return pRow[nBit / 8];
    const unsigned byte = pRow[nBit / 8];
    // Narrow samples are packed from the high bit down: with 2 bits at bit offset 10, byte 1 is
    // shifted right by 8 - 2 - 2 = 4 and masked with 3.
    const int nShift = 8 - nBits - static_cast<int>(nBit % 8);
    return (byte >> nShift) & ((1u << nBits) - 1);
}

} // namespace

// Compares the red sample of each pixel with the marker character of its block and gives up at the
// first mismatch, so an ordinary image seldom costs more than one row. The marker has 56
// characters: in an image 64 pixels wide, with 8 blocks a row, the terminating zero is met at x =
// 0, y = 56, and nothing after that pixel is looked at.
bool CSigner::IsSignatureTemplate(CImage& image) {
    if (!image.IsImage() || image.IsImageMask())
        return false;
    CColorSpace* pSpace = image.GetColorSpace();
    const unsigned char* pLookup = nullptr;
    size_t nLookup = 0;
    if (pSpace != nullptr && pSpace->GetFamily() == DOC::eFamilyICCBased)
        pSpace = pSpace->GetAlternate();
    if (pSpace != nullptr && pSpace->GetFamily() == DOC::eFamilyIndexed) {
        pLookup = pSpace->GetLookupBytes(nLookup);
        pSpace = pSpace->GetBase();
        if (pSpace != nullptr && pSpace->GetFamily() == DOC::eFamilyICCBased)
            pSpace = pSpace->GetAlternate();
        // A non-null table marks the image as indexed from here on; without this exit, an indexed
        // image lacking its table would be read as three samples a pixel.
        if (pLookup == nullptr)
            return false;
    }
    if (pSpace == nullptr || (pSpace->GetFamily() != DOC::eFamilyDeviceRGB && pSpace->GetFamily() != DOC::eFamilyCalRGB))
        return false;
    const int W = image.GetWidth(), H = image.GetHeight(), nBits = image.GetBitsPerComponent();
    const int64_t nRow = image.GetBytesPerRow();
    if (W <= 0 || H <= 0 || nRow <= 0 || nRow > kMaxTemplateRow || (nBits != 1 && nBits != 2 && nBits != 4 && nBits != 8 && nBits != 16))
        return false;
    const int nComponents = pLookup != nullptr ? 1 : 3;
    IImageStream* pSamples = image.GetSampleStream();
    if (pSamples == nullptr)
        return false;
    std::vector<unsigned char> row(static_cast<size_t>(nRow));
    const int64_t nBlocksPerRow = (static_cast<int64_t>(W) + 7) / 8;
    for (int y = 0; y < H; ++y) {
        if (pSamples->ReadAll(row.data(), row.size()) != row.size())
            return false;
        for (int x = 0; x < W; ++x) {
            const int64_t nBit = static_cast<int64_t>(x) * nComponents * nBits;
            // A row may be shorter than width, components and depth call for; reading on would
            // leave the buffer.
            if (nBit / 8 >= nRow)
                return false;
            unsigned v = SampleBits(row.data(), nBit, nBits);
            if (pLookup != nullptr) {
                const size_t nIndex = static_cast<size_t>(v) * 3;
                if (nIndex >= nLookup)
                    return false;
                v = pLookup[nIndex];
            }
            const int64_t k = (y / 8) * nBlocksPerRow + x / 8;
            // The scan ends at the terminating zero at the latest, so k stays inside the text.
            const unsigned char expected = static_cast<unsigned char>(kTemplateMarker[k]);
            if (v != expected)
                return false;
            if (v == 0)
                return true;
        }
    }
    return false;
}

// Must run before the pages are copied, because TraverseIndirectObject replaces only images whose
// object numbers were listed here. The answer is true only when this call found a place.
bool CSigner::FindSignatureTemplates() {
    CDocument* pIn = GetInput();
    if (pIn == nullptr || !pIn->HasCatalog() || pIn->GetPageCount() == 0)
        return false;
    CObjectPtr pCatalog = pIn->GetCatalog();
    CObjectPtr pForm = pCatalog.IsNull() ? CObjectPtr() : pCatalog["AcroForm"];
    // Numbers go on after the largest in the form, with one left free when a signature is set:
    // after Signature3 the first template then gets 5, else 4.
    int64_t nNext = GetLargestSignatureNumber(pForm.IsNull() ? nullptr : pForm["Fields"].Get()) + 1 +
                    (m_pSettings != nullptr ? 1 : 0);
    const size_t nBefore = m_templateSignatures.size();
    for (int n = 1, nPages = pIn->GetPageCount(); n <= nPages; ++n) {
        CPage page = pIn->GetPage(n);
        if (page.IsNull())
            continue;
        BSE::CRect crop;
        page.GetCropBox(crop);
        BSE::CObjectPtr<IByteStream> pContents = page.GetContents();
        CContentExtractor extractor(pIn, pContents, crop, page.GetRotate());
        CExtractorContext context(pIn, page.GetResourcesDict(), page);
        extractor.SetContext(&context);
        extractor.Reset(true);
        while (CImage* pImage = extractor.GetNextImage()) {
            CObject* pObject = pImage->GetObject();
            // The mark spares decoding the samples again when the same image object is drawn once
            // more; each drawing still gets its own field, while the object number is noted once.
            const bool bMarked = pObject != nullptr && pObject->GetUserData() == kTemplateMark;
            if (!bMarked && !IsSignatureTemplate(*pImage))
                continue;
            // An image fills the unit square, so its four corners go through the matrix and the
            // extremes give an upright rectangle even under rotation: {0, 50, -100, 0, 200, 300}
            // yields x from 100 to 200 and y from 300 to 350.
            const double* m = extractor.GetCurrentItem().m_state.m_aCTM;
            const double xs[4] = {m[4], m[0] + m[4], m[2] + m[4], m[0] + m[2] + m[4]};
            const double ys[4] = {m[5], m[1] + m[5], m[3] + m[5], m[1] + m[3] + m[5]};
            auto pSettings = std::make_unique<CSignatureSettings>();
            pSettings->m_nPage = n;
            pSettings->m_rect = BSE::CRect(*std::min_element(xs, xs + 4), *std::min_element(ys, ys + 4),
                                           *std::max_element(xs, xs + 4), *std::max_element(ys, ys + 4));
            const std::string number = std::to_string(nNext++);
            pSettings->m_fieldName = u"Signature" + std::u16string(number.begin(), number.end());
            m_templateSignatures.push_back(std::move(pSettings));
            if (bMarked)
                continue;
            if (pObject != nullptr)
                pObject->SetUserData(kTemplateMark);
            // 0 stands for an image that is not an indirect object: it gets a field, but
            // TraverseIndirectObject has nothing to replace.
            m_templateImages.push_back(pObject != nullptr && pObject->IsIndirect() ? pObject->GetObjNumber() : 0);
        }
        // The context is declared after the extractor and so destroyed before it; the extractor
        // has to let go of it first.
        extractor.SetContext(nullptr);
    }
    return m_templateSignatures.size() > nBefore;
}

CObjectPtr CSigner::TraverseIndirectObject(CObject* pObject) {
    // Object numbers are unique only within one file, hence the test that the object comes from
    // the input; another file's object with a listed number is copied the usual way.
    if (m_templateImages.empty() || pObject == nullptr || !pObject->IsIndirect() || GetOutputFile() == nullptr ||
        std::find(m_templateImages.begin(), m_templateImages.end(), pObject->GetObjNumber()) == m_templateImages.end() ||
        pObject->GetFile() != static_cast<CFile*>(GetInputFile()))
        return COCRProcessor::TraverseIndirectObject(pObject);
    bool bCreated = false;
    CObjectPtr pCopy = GetOutputFile()->GetOrCreateCopiedObject(GetInputFile(), pObject->GetObjNumber(), bCreated,
                                                                 GetFlags() == 3 ? pObject->GetFlags() : GetFlags());
    // A copy that exists already is returned as it is, so an image drawn on several pages is built
    // once and its references share one form.
    if (pCopy.IsNull() || !bCreated || pCopy->IsLocked())
        return pCopy;
    CObjectPtr pSource(pObject);
    CObjectPtr pForm(new CDictionaryObject());
    pForm->AddEntry("Type", CObjectPtr(new CNameObject("XObject")));
    pForm->AddEntry("Subtype", CObjectPtr(new CNameObject("Form")));
    // The box is the unit square the image filled, so the matrix set in the page content fits the
    // form unchanged.
    pForm->AddEntry("BBox", CreateRectArray(BSE::CRect(0, 0, 1, 1)));
    pForm->AddEntry("Resources", CObjectPtr(new CDictionaryObject()));
    // The key is kept because the structure's parent tree finds the element of this object through
    // it.
    CObjectPtr pStructParent = pSource["StructParent"];
    if (!pStructParent.IsNull())
        pForm->AddEntry("StructParent", Traverse(pStructParent.Get()));
    pCopy->SetValueObject(pForm);
    BSE::CObjectPtr<BSE::CMemoryStream> pData(new BSE::CMemoryStream(" ", 1));
    pCopy->Encode(pData.Get(), nullptr, nullptr);
    if (GetFlush())
        pCopy->Flush();
    return pCopy;
}

} // namespace PDF
