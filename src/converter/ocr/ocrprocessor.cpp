/*
 * Copies pages of an input PDF to the output while page and form content runs through an OCR
 * content processor, and holds the engine, owned or borrowed, for that work. CopyPages looks for
 * text first in mode 4; a page copy then takes boxes and rotation, content, the remaining keys and
 * the stamps, in that order. m_pContentProcessor points at the processor now running, a stack
 * object, and CopyXObject swaps in a nested one while it handles a form. The engine outlives a
 * document; the processed image numbers, the page counter and the text export do not.
 */
#include "converter/ocr/ocrprocessor.h"

#include <cctype>
#include <cstring>

#include "base/text.h"
#include "base/trace.h"
#include "converter/ocr/ocrcontent.h"
#include "images/object/image.h"
#include "pdf/document/page.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/streamdata.h"
#include "pdf/objects/values.h"
#include "streams/filestream.h"
#include "streams/memorystream.h"

namespace PDF {

namespace {

constexpr const char* kExportHeader =
    "Page\tImage\tFontSize\tFontName\tFontFamily\tFontStyles\tBaseline\tLeft\tTop\tRight\tBottom\tString\n";

bool SameNameNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    // The casts matter: tolower is undefined for negative values, which plain char can hold for
    // bytes from 0x80 up. Only the letter case of single bytes is folded.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Sizes the buffer for the worst case of three UTF-8 bytes per UTF-16 unit (a surrogate pair needs
// four for its two units) plus a terminator, then cuts it to what was written. Two units such as é
// and € get 7 bytes and use 5. A counted terminator is dropped.
std::string ToMultibyte(const unsigned short* p, size_t n) {
    if (n == 0)
        return std::string();
    std::string out(n * 3 + 1, '\0');
    const size_t nWritten = BSE::Utf16ToUtf8(p, n, &out[0], out.size());
    out.resize(nWritten > 0 && out[nWritten - 1] == '\0' ? nWritten - 1 : nWritten);
    return out;
}

// A Subtype entry decides alone when there is one; without it, an array under BBox is enough to
// treat the object as a form.
bool IsFormXObject(CObject* p) {
    CObjectPtr pSubtype = (*p)["Subtype"];
    if (!pSubtype.IsNull())
        return pSubtype->IsName() && std::strcmp(pSubtype->GetName(), "Form") == 0;
    CObjectPtr pBBox = (*p)["BBox"];
    return !pBBox.IsNull() && pBBox->IsArray();
}

// All or nothing: one missing or non-numeric element, or a length other than four, gives the
// fallback rather than a partly filled box.
BSE::CRect BoxOf(const CObjectPtr& pBox, const BSE::CRect& fallback) {
    if (pBox.IsNull() || !pBox->IsArray() || pBox->GetSize() != 4)
        return fallback;
    double v[4];
    for (int i = 0; i < 4; ++i) {
        CObjectPtr e = pBox[i];
        if (e.IsNull() || !(e->IsInteger() || e->IsReal()))
            return fallback;
        v[i] = e->GetRealValue();
    }
    return BSE::CRect(v[0], v[1], v[2], v[3]);
}

// The form's /Matrix followed by the matrix it is drawn under.
BSE::CTransformMatrix FormMatrixOnPage(const CObjectPtr& pForm, const BSE::CTransformMatrix& drawn) {
    // Starting from the drawing matrix means that a Matrix entry that is absent, not six long or
    // not numeric counts as the identity.
    BSE::CTransformMatrix m = drawn;
    CObjectPtr pMatrix = pForm["Matrix"];
    if (pMatrix.IsNull() || !pMatrix->IsArray() || pMatrix->GetSize() != 6)
        return m;
    double v[6];
    for (int i = 0; i < 6; ++i) {
        CObjectPtr e = pMatrix[i];
        if (e.IsNull() || !(e->IsInteger() || e->IsReal()))
            return m;
        v[i] = e->GetRealValue();
    }
    m.Multiply(BSE::CTransformMatrix(v[0], v[1], v[2], v[3], v[4], v[5]));
    return m;
}

} // namespace

COCRProcessor::COCRProcessor(BSE::IErrorContext* pErrorContext) : CStamper(pErrorContext) {}

COCRProcessor::~COCRProcessor() {
    // Comes before the registry is cleared, because destroying an owned engine calls its plug-in,
    // which the registry holds.
    DestroyEngine();
    if (m_pTextExport)
        m_pTextExport->Flush();
    m_pTextExport = nullptr;
    m_processed.clear();
    m_registry.Clear();
}

// Only an engine with a plug-in beside it is destroyed. A borrowed one has a null plug-in and is
// merely forgotten, which leaves it to its owner.
void COCRProcessor::DestroyEngine() {
    if (m_pEngine != nullptr && m_pPlugin != nullptr)
        m_pPlugin->DestroyEngine(m_pEngine);
    m_pEngine = nullptr;
    m_engineParameters.clear();
}

// Parameters are compared as a string, so null and empty ones count as the same. A borrowed engine
// never matches, since it has no plug-in here, and is replaced by one of this layer's own. The old
// engine goes before the look-up, so a failure leaves no engine at all, with the reason in
// m_errorText.
bool COCRProcessor::SetEngine(const char* szName, const unsigned short* szParameters) {
    std::u16string parameters;
    if (szParameters != nullptr)
        for (const unsigned short* p = szParameters; *p != 0; ++p)
            parameters.push_back(static_cast<char16_t>(*p));
    if (m_pEngine != nullptr && szName != nullptr) {
        if (m_pPlugin != nullptr && SameNameNoCase(m_pPlugin->GetName(), szName) &&
            parameters == m_engineParameters)
            return true;
    }
    DestroyEngine();
    m_pPlugin = TIFF::FindOcrPlugin(m_registry, szName);
    if (m_pPlugin == nullptr) {
        m_errorText = m_registry.GetLastErrorText();
        return false;
    }
    m_pEngine = m_pPlugin->CreateEngine(szParameters);
    if (m_pEngine == nullptr) {
        m_errorText = BSE::CBasicString<char>(m_pPlugin->GetLastError()).GetData();
        return false;
    }
    m_engineParameters = parameters;
    return true;
}

void COCRProcessor::BorrowEngine(const COCRProcessor& owner) {
    // Must run while m_pPlugin still belongs to the old engine; with the plug-in cleared first, an
    // owned engine would not be destroyed.
    DestroyEngine();
    // Without a plug-in of its own this layer never destroys the engine.
    m_pPlugin = nullptr;
    m_pEngine = owner.m_pEngine;
    m_engineParameters = owner.m_engineParameters;
}

bool COCRProcessor::SetEngine(const unsigned short* szSpecification) {
    std::u16string spec;
    if (szSpecification != nullptr)
        for (const unsigned short* p = szSpecification; *p != 0; ++p)
            spec.push_back(static_cast<char16_t>(*p));
    // The first @ splits the text and later ones stay in the parameters: a@b@c gives the name a
    // and the parameters b@c. A null specification becomes an empty name.
    const size_t nAt = spec.find(u'@');
    const std::u16string name = spec.substr(0, nAt);
    const std::string mbName = ToMultibyte(reinterpret_cast<const unsigned short*>(name.data()), name.size());
    if (nAt == std::u16string::npos)
        return SetEngine(mbName.c_str(), nullptr);
    const std::u16string parameters = spec.substr(nAt + 1);
    return SetEngine(mbName.c_str(), reinterpret_cast<const unsigned short*>(parameters.c_str()));
}

bool COCRProcessor::SetTextExportFile(const char* szPath) {
    if (szPath == nullptr)
        return false;
    BSE::CObjectPtr<BSE::CFileStream> pFile(new BSE::CFileStream(szPath, BSE::CFileStream::eWrite, nullptr));
    if (!pFile->IsValid())
        return false;
    // UTF-8, so that every recognised character survives; ASCII text is as in 8-bit output.
    BSE::CObjectPtr<BSE::CTextOutputStream> pText(
        new BSE::CTextOutputStream(pFile.Get(), BSE::eEncodingUtf8, false, BSE::CTextOutputStream::eLineEndLF));
    // The previous export is let go only now that the new file has opened, so a path that cannot
    // be opened leaves the current export in use.
    if (m_pTextExport)
        m_pTextExport->Flush();
    m_pTextExport = pText;
    m_pTextExport->WriteText(kExportHeader);
    m_pTextExport->Flush();
    return true;
}

bool COCRProcessor::OpenInput(IByteStream* pStream, const CString& password) {
    m_processed.clear();
    m_nPage = 0;
    m_bTextFound = false;
    return CStamper::OpenInput(pStream, password);
}

// The text export ends with the document, and OpenInput does not reopen it, so SetTextExportFile
// is needed again for the next one. The processed numbers are object numbers of this input and
// would mean other objects in another file.
void COCRProcessor::CloseInput() {
    m_processed.clear();
    if (m_pTextExport)
        m_pTextExport->Flush();
    m_pTextExport = nullptr;
    m_nPage = 0;
    m_pContentProcessor = nullptr;
    CStamper::CloseInput();
}

// A later error replaces the text of an earlier one. Engine selection writes m_errorText directly
// and leaves m_bError alone, reporting failure by its return value.
void COCRProcessor::SetError(const std::string& text) {
    m_bError = true;
    m_errorText = text;
}

// Copies -----------------------------------------------------------------------------------------

bool COCRProcessor::CopyPages(int nFirst, int nLast) {
    // The search covers the whole input, not just nFirst to nLast, and ends before the first page
    // is copied. Text that has been found stays noted until the next input, which spares later
    // calls the search.
    if (m_nMode == 4 && !m_bTextFound)
        DetectText();
    return CStamper::CopyPages(nFirst, nLast);
}

void COCRProcessor::DetectText() {
    const int nPages = GetInput()->GetPageCount();
    for (int i = 1; i <= nPages && !m_bTextFound; ++i) {
        CPage page(GetInput()->GetPageTree()->GetPage(i));
        if (page.IsNull())
            continue;
        BSE::CObjectPtr<IByteStream> pContents = page.GetContents();
        if (!pContents)
            continue;
        // The loop does not set m_bTextFound itself: the detector is handed this layer for that,
        // and the loop condition picks it up after the page.
        CTextDetector detector(this, GetInput(), pContents.Get());
        CParserContext context(GetInput(), page.GetResourcesDict());
        detector.Parse(&context, false);
    }
}

bool COCRProcessor::CopyPage(int nPage) {
    RegisterFiles();
    CObjectPtr pSource = GetInput()->GetPageTree()->GetPage(nPage);
    if (pSource.IsNull())
        return false;
    CObjectPtr pPage = GetOutput()->GetPageTree()->CreatePageObject(pSource);
    if (pPage.IsNull())
        return false;
    // The source stays loaded while its keys are walked (a nested copy may walk the page tree,
    // which unloads the pages it passes); it is unloaded at the end.
    CObjectLoadGuard sourceGuard(pSource.Get(), true);
    ++m_nPage;
    // These can be inherited from the page tree, so they are looked up through the parents instead
    // of in the page's own keys. They go in before the content runs because AddPageRotation reads
    // and changes Rotate on the output copy.
    for (const char* szKey : {"CropBox", "MediaBox", "Rotate"}) {
        CObjectPtr pValue = GetInheritedEntry(pSource, szKey);
        if (!pValue.IsNull()) {
            CObjectPtr pResult = TraverseEntry(szKey, pValue);
            if (!pResult.IsNull())
                pPage->AddEntry(szKey, pResult);
        }
    }
    CObjectPtr pResources(new CDictionaryObject());
    pPage->AddEntry("Resources", pResources);

    CPage page(pSource);
    BSE::CObjectPtr<IByteStream> pContents = RemoveLegacyStampContent(page.GetContentsEntry().Get());
    BSE::CRect box;
    page.GetMediaBox(box);
    m_nPageRotation = page.GetRotate();

    // The stream is made even when the page has no contents; it is then written empty.
    CObjectPtr pStream = GetOutputFile()->CreateIndirectObject(0, 0, 3);
    if (!pStream.IsNull()) {
        BSE::CObjectPtr<BSE::CMemoryStream> pOutput(new BSE::CMemoryStream(0, 8192));
        if (pContents) {
            COCRContentProcessor processor(GetInput(), pContents.Get(), box, m_nPageRotation, GetOutput(), this);
            m_pContentProcessor = &processor;
            CParserContext source(GetInput(), page.GetResourcesDict());
            // The generator fills the dictionary already entered as the page's Resources, so the
            // output lists what the copied content asks for and not the source dictionary as it
            // stands.
            CGeneratorContext target(pResources);
            processor.AnalyzeAndCopy(pContents.Get(), &source, &target, pOutput.Get(), false, false);
            m_pContentProcessor = nullptr;
        }
        pOutput->Reset();
        pStream->Encode(pOutput.Get(), "FlateDecode", nullptr);
        pStream->Flush(true);
        pPage->AddEntry("Contents", pStream);
    }

    for (int nPos = pSource->GetBegin(); nPos != pSource->GetEnd(); nPos = pSource->GetNext(nPos)) {
        const char* szKey = pSource->GetKey(nPos);
        // Parent and Type are left to the page object made for the output; the others were handled
        // above. Copying them here would overwrite the rebuilt content and resources.
        if (BSE::IsOneOf(szKey, {"Contents", "CropBox", "MediaBox", "Parent", "Resources", "Rotate", "Type"}))
            continue;
        CObjectPtr pResult;
        // B lists the page's article beads; the output gets an empty array instead of copies of
        // them.
        if (std::strcmp(szKey, "B") == 0) {
            pResult = new CArrayObject();
        } else {
            // Tells TraverseArray that the next array is the annotation list. It is reset after
            // the call as well, in case the value never reached TraverseArray.
            m_bCopyingAnnotationArray = std::strcmp(szKey, "Annots") == 0;
            pResult = TraverseEntry(szKey, pSource->GetValue(nPos));
            m_bCopyingAnnotationArray = false;
        }
        if (!pResult.IsNull())
            pPage->AddEntry(szKey, pResult);
    }
    const bool bStamped = StampPage(nPage, pPage.Get());
    const int nAppended = GetOutput()->GetPageTree()->AppendPage(pPage);
    pPage->Unload();
    // The page has been appended even if stamping failed, so false does not mean that the output
    // lacks it.
    return nAppended > 0 && bStamped;
}

CObjectPtr COCRProcessor::TraverseArray(CObject* pObject) {
    if (!m_bCopyingAnnotationArray)
        return CStamper::TraverseArray(pObject);
    // Cleared before the elements are visited, so that arrays inside an annotation, such as its
    // Rect, take the ordinary path.
    m_bCopyingAnnotationArray = false;
    CObjectPtr pArray(new CArrayObject());
    const int n = pObject->GetSize();
    for (int i = 0; i < n; ++i) {
        CObjectPtr pCopy = Traverse((*pObject)[i].Get());
        // An annotation written directly in the array becomes an indirect object of its own; those
        // that are already indirect are added as they are.
        if (!pCopy.IsNull() && pCopy->IsDictionary() && !pCopy->IsIndirect()) {
            CObjectPtr pIndirect = GetOutputFile()->CreateIndirectObject(0, 0, 3);
            if (!pIndirect.IsNull()) {
                pIndirect->SetValueObject(pCopy);
                pCopy = pIndirect;
            }
        }
        pArray->Add(pCopy);
    }
    return pArray;
}

CObjectPtr COCRProcessor::CopyResource(CObject* pObject) { return Traverse(pObject); }

CObjectPtr COCRProcessor::CopyXObject(CObject* pXObject) {
    if (BSE::IsNull(pXObject))
        return CObjectPtr();
    auto* pSourceFile = dynamic_cast<CFileImpl*>(pXObject->GetFile());
    // Forms from a file with an object number are rebuilt here. Images, direct objects and forms
    // nested too deeply go through the plain traversal, which bounds the recursion of content
    // processors.
    if (!IsFormXObject(pXObject) || pSourceFile == nullptr || pXObject->GetObjNumber() <= 0 ||
        m_nFormDepth + 1 >= kMaxFormDepth)
        return Traverse(pXObject);
    bool bCreated = false;
    // The copy is registered before the form's content is read. A form that draws itself, directly
    // or through another, therefore finds the existing copy and returns, and a form used on many
    // pages is processed once.
    CObjectPtr pCopy = GetOutputFile()->GetOrCreateCopiedObject(pSourceFile, pXObject->GetObjNumber(), bCreated, 3);
    if (pCopy.IsNull() || !bCreated)
        return pCopy;
    CObjectPtr pForm(pXObject);
    pCopy->Lock();
    CObjectPtr pDict(new CDictionaryObject());
    for (int i = pForm->GetBegin(); i != pForm->GetEnd(); i = pForm->GetNext(i)) {
        const char* szKey = pForm->GetKey(i);
        // Length, Filter and DecodeParms describe the old encoding, and the content is encoded
        // anew below. Resources are rebuilt, and Subtype is set explicitly because the source may
        // lack it.
        if (szKey == nullptr ||
            BSE::IsOneOf(szKey, {"Length", "Filter", "DecodeParms", "Resources", "Subtype", "Name", "DL"}))
            continue;
        CObjectPtr pValue = Traverse(pForm->GetValue(i));
        if (!pValue.IsNull())
            pDict->AddEntry(szKey, pValue);
    }
    pDict->AddEntry("Subtype", CObjectPtr(new CNameObject("Form")));
    pCopy->SetValueObject(pDict);
    const BSE::CRect box = BoxOf(pForm["BBox"], BSE::CRect());
    CObjectPtr pResources = pForm["Resources"];
    // A form without Resources uses those of the content that draws it, so its names still
    // resolve.
    if (pResources.IsNull() && m_pContentProcessor != nullptr && m_pContentProcessor->GetContext() != nullptr)
        pResources = m_pContentProcessor->GetContext()->m_resources;
    BSE::CObjectPtr<IByteStream> pData(GetDecodedStream(pForm));
    BSE::CObjectPtr<BSE::CMemoryStream> pOutput(new BSE::CMemoryStream(0, 8192));
    CObjectPtr pNewResources(new CDictionaryObject());
    if (pData) {
        COCRContentProcessor* pOuter = m_pContentProcessor;
        ++m_nFormDepth;
        {
            COCRContentProcessor nested(GetInput(), pData.Get(), box, 0, GetOutput(), this);
            // Puts recognised positions in page terms. As a form is copied once, this is the
            // matrix of the first place that draws it.
            if (pOuter != nullptr)
                nested.SetBaseMatrix(FormMatrixOnPage(pForm, pOuter->GetPageMatrix()));
            m_pContentProcessor = &nested;
            CParserContext source(GetInput(), pResources);
            CGeneratorContext target(pNewResources);
            nested.AnalyzeAndCopy(pData.Get(), &source, &target, pOutput.Get(), false, false);
        }
        --m_nFormDepth;
        // Gives the outer content its processor back; the nested one no longer exists here.
        m_pContentProcessor = pOuter;
    }
    pDict->AddEntry("Resources", pNewResources);
    pOutput->Reset();
    pCopy->Encode(pOutput.Get(), "FlateDecode", nullptr);
    pCopy->Unlock();
    pCopy->Flush(true);
    return pCopy;
}

// Services of the recognition --------------------------------------------------------------------

void COCRProcessor::AddPageRotation(int nDegrees) {
    CObjectPtr pSource = GetInput()->GetPageTree()->GetPage(m_nPage);
    if (pSource.IsNull())
        return;
    CObjectPtr pCopy = GetOutputFile()->GetCopiedObject(GetInputFile(), pSource->GetObjNumber());
    if (pCopy.IsNull())
        return;
    CObjectPtr pRotate = pCopy["Rotate"];
    int64_t n = !pRotate.IsNull() && pRotate->IsInteger() ? pRotate->GetIntegerValue() % 360 : 0;
    // Adding 720 keeps the sum positive for negative angles, as each part is above -360. 270 plus
    // 180 gives 1170 % 360 = 90; 90 plus -90 gives 0, and the entry is removed.
    n = (n + nDegrees % 360 + 720) % 360;
    if (n == 0)
        pCopy->DeleteEntry("Rotate");
    else
        pCopy->AddEntry("Rotate", CObjectPtr(new CIntegerObject(static_cast<int>(n))));
}

CObjectPtr COCRProcessor::EmbedProcessedImage(const TIFF::COcrProcessedImage& processed, bool bImageMask,
                                              bool bIndexed) {
    CObjectPtr pObject = GetOutputFile()->CreateIndirectObject(0, 0, 3);
    if (pObject.IsNull())
        return pObject;
    pObject->SetValueObject(CObjectPtr(new CDictionaryObject()));
    CImage image(pObject);
    image.SetType();
    image.SetWidth(processed.m_iWidth);
    image.SetHeight(processed.m_iHeight);
    const int nBits = processed.m_iBitsPerPixel;
    // 24 bits mean three components of 8. Other depths are one grey component, or a mask without a
    // colour space when a one-bit image is wanted as a mask.
    if (nBits == 24) {
        image.SetColorSpace(CopyImageColorSpace(CObjectPtr(new CNameObject("DeviceRGB")).Get()));
        image.SetBitsPerComponent(8);
    } else if (bImageMask && nBits == 1) {
        image.SetImageMask(true);
        image.SetBitsPerComponent(1);
    } else {
        image.SetColorSpace(CopyImageColorSpace(CObjectPtr(new CNameObject("DeviceGray")).Get()));
        image.SetBitsPerComponent(nBits);
    }
    BSE::CObjectPtr<IImageStream> pSamples(new COCRImgDecodeFilter(&processed));
    CObjectPtr pParameters(new CDictionaryObject());
    const char* szFilter;
    // The depth is tested first, so a one-bit image takes CCITT even when bIndexed is set. K of -1
    // selects Group 4, and Columns must be given because decoders otherwise assume 1728.
    if (nBits == 1) {
        szFilter = "CCITTFaxDecode";
        pParameters->AddEntry("K", CObjectPtr(new CIntegerObject(-1)));
        pParameters->AddEntry("Columns", CObjectPtr(new CIntegerObject(processed.m_iWidth)));
    } else if (bIndexed) {
        szFilter = "FlateDecode";
        pParameters = nullptr;
    } else {
        szFilter = "DCTDecode";
        pParameters->AddEntry("Quality", CObjectPtr(new CIntegerObject(m_nJpegQuality)));
    }
    image.SetSamples(pSamples.Get(), szFilter, pParameters.Get());
    pObject->Flush(true);
    return pObject;
}

} // namespace PDF
