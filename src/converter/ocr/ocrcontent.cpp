/*
 * Recognises images while a content stream is copied and puts the recognised text over them. A
 * first parse lists the images that qualify, in painting order, and marks those with invisible
 * text on them. The copy then walks the same list by a running index, so both passes must judge
 * images by the same test. Each text operator is kept or dropped by the mode and by the images
 * still to come, and each image is either recognised or copied plainly. The mode, the engine, the
 * text flag and the last error live in the shared processor. A small parser that stops at the
 * first text and a row reader for engine images complete the code.
 */
#include "converter/ocr/ocrcontent.h"

#include <cmath>
#include <cstring>

#include "base/trace.h"
#include "converter/ocr/preparedimage.h"
#include "images/object/image.h"
#include "ocr/pdf/ocrimagesource.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/name.h"
#include "pdf/objects/values.h"

namespace PDF {

namespace {

constexpr const char* kImport = "OCR Import";
constexpr const char* kAnalyzer = "OCR Analyzer";

BSE::CTransformMatrix MatrixOf(const double* m) { return BSE::CTransformMatrix(m[0], m[1], m[2], m[3], m[4], m[5]); }

// Row vectors: the result maps through m first, then n.
BSE::CTransformMatrix Product(const BSE::CTransformMatrix& m, const BSE::CTransformMatrix& n) {
    // The order of the factors matters: scaling by 2 and then moving by 5 takes x = 1 to 7, the
    // reverse order takes it to 12.
    return BSE::CTransformMatrix(m.a * n.a + m.b * n.c, m.a * n.b + m.b * n.d, m.c * n.a + m.d * n.c,
                                 m.c * n.b + m.d * n.d, m.e * n.a + m.f * n.c + n.e, m.e * n.b + m.f * n.d + n.f);
}

// The result is an inverse only when bRegular comes back true. Callers that may pass a singular
// matrix have to test it first.
BSE::CTransformMatrix Inverse(const BSE::CTransformMatrix& m, bool& bRegular) {
    BSE::CTransformMatrix r(m);
    bRegular = r.IsRegular() && r.Invert();
    return r;
}

// The point (0, rise) of text space on the page.
void TextPointOf(const CGraphicsState& state, double* p) {
    const double* t = state.m_aTextMatrix;
    const double* c = state.m_aCTM;
    const double rise = state.m_dTextRise;
    // With x = 0 the first row of the text matrix drops out, which leaves the rise times the
    // second row plus the translation.
    const double x = rise * t[2] + t[4];
    const double y = rise * t[3] + t[5];
    p[0] = x * c[0] + y * c[2] + c[4];
    p[1] = x * c[1] + y * c[3] + c[5];
}

// An image fills the unit square of its own space, so with m as the inverse of its matrix this
// tells whether a page point lies on it. For an image painted with 200 0 0 100 50 50, the point
// (150, 100) maps to (0.5, 0.5) and is inside. The upper bounds are exclusive.
bool InUnitSquare(const double* m, const double* p) {
    const double x = p[0] * m[0] + p[1] * m[2] + m[4];
    const double y = p[0] * m[1] + p[1] * m[3] + m[5];
    return x >= 0 && x < 1 && y >= 0 && y < 1;
}

// Subtype decides when it is present. Without it, a dictionary with Width and no BBox passes for
// an image, since a form needs a BBox.
bool IsImageXObject(const CObjectPtr& p) {
    CObjectPtr pSubtype = p["Subtype"];
    if (!pSubtype.IsNull())
        return pSubtype->IsName() && std::strcmp(pSubtype->GetName(), "Image") == 0;
    return p["BBox"].IsNull() && !p["Width"].IsNull();
}

BSE::CTransformMatrix OrientationSquare(int n) { return TIFF::GetOrientationSquare(n); }

// The orientation class of a matrix (the nearest axis-aligned one).
int OrientationOf(const BSE::CTransformMatrix& m) {
    // The larger pair of coefficients tells whether the axes are kept or swapped, and the signs
    // pick one of four cases; a tie counts as kept. For example, 200 0 0 -100 gives 4 and 0 -200
    // 100 0 gives 6.
    if (std::fabs(m.a) + std::fabs(m.d) >= std::fabs(m.b) + std::fabs(m.c)) {
        if (m.a >= 0)
            return m.d >= 0 ? 1 : 4;
        return m.d >= 0 ? 2 : 3;
    }
    if (m.c > 0)
        return m.b > 0 ? 7 : 6;
    return m.b > 0 ? 8 : 5;
}

// Expresses the rotation found by the engine as an orientation number, so that it can be combined
// with the image's own orientation. No image, or another angle, counts as upright.
int ResultOrientation(const TIFF::COcrProcessedImage* p) {
    if (p == nullptr)
        return 1;
    switch (p->m_iRotation) {
    case 90: return 6;
    case 180: return 3;
    case 270: return 8;
    default: return 1;
    }
}

} // namespace

// COCRContentProcessor ---------------------------------------------------------------------------

COCRContentProcessor::COCRContentProcessor(CDocument* pInput, IByteStream* pContent, const BSE::CRect& box,
                                           int nRotation, CDocument* pOutput, COCRProcessor* pProcessor)
    : CContentCopier(pInput, pContent, box, nRotation, pOutput, pProcessor), m_pProcessor(pProcessor) {}

std::string COCRContentProcessor::GetTargetFontName(const std::string& name) {
    BSE::CBasicString<char> limited;
    return CName::LimitLength(limited, name.c_str()) ? std::string(limited.GetData()) : name;
}

bool COCRContentProcessor::AnalyzeAndCopy(IByteStream* pContent, CParserContext* pSource,
                                          CGeneratorContext* pTarget, IByteStream* pOutput, bool bCompatibility,
                                          bool bAnalyze) {
    // Mode 3 analyses even without an engine, because it drops old text regardless of one. Modes 1
    // and 2 need the list only when an engine is there, and mode 4 does not use it.
    const int nMode = m_pProcessor->m_nMode;
    const bool bEngine = m_pProcessor->GetEngine() != nullptr;
    bool bRun = bAnalyze;
    if (nMode == 3)
        bRun = true;
    else if (nMode == 1 || nMode == 2)
        bRun = bEngine;
    else if (nMode == 4)
        bRun = false;
    if (bRun && pContent != nullptr && pSource != nullptr)
        Analyze(pContent, pSource);
    // Recognize advances the index before it looks, so -1 makes the first image met by the copy
    // match entry 0.
    m_nCurrent = -1;
    return Copy(pSource, pTarget, pOutput, bCompatibility);
}

// Runs on a context of its own, so the caller's is not advanced, but on the same resources, so
// names resolve alike. The stream is rewound at the end because the copy reads it again from the
// start.
void COCRContentProcessor::Analyze(IByteStream* pContent, CParserContext* pSource) {
    m_candidates.clear();
    COCRAnalyzer analyzer(m_pDocument, pContent, this);
    CParserContext context(m_pDocument, pSource->m_resources.IsNull() ? nullptr : pSource->m_resources.Get());
    analyzer.Parse(&context, false);
    pContent->Reset();
}

// Both the analysis and the copy ask this. If the answers differed between the two passes, the
// running index would no longer point at the entry of the image being painted.
bool COCRContentProcessor::IsOcrCandidate(CImage& image) const {
    if (image.IsNull() || !image.IsImage())
        return false;
    if (!image.GetMask().IsNull() || !image.GetSMask().IsNull())
        return false;
    // Processed images are remembered by object number, so an image without one cannot take part.
    const int nObject = image.GetObject()->GetObjNumber();
    if (nObject <= 0)
        return false;
    const int nMode = m_pProcessor->m_nMode;
    const bool bEngine = m_pProcessor->GetEngine() != nullptr;
    if ((nMode == 1 || nMode == 2) && !bEngine)
        return false;
    if (nMode == 4 && m_pProcessor->m_bTextFound)
        return false;
    // Both sides need at least 10 pixels: 9 x 500 is skipped, 10 x 10 is accepted.
    if (image.GetWidth() <= 9 || image.GetHeight() <= 9) {
        BSE_TRACE("D", kImport, "Skipping OCR of image %d (image is too small or sliced)", nObject);
        return false;
    }
    return true;
}

// The matrix is stored inverted, so that each later coverage test is just one point
// transformation. It is the content's own matrix without the base matrix; the text points are
// computed the same way and can therefore be compared with it.
void COCRContentProcessor::AddCandidate(int nObject, const double* pCTM) {
    // Bounds the coverage tests of hostile content that paints images without end; images past
    // the bound have no entry (their old text is not known, the processed images still count).
    if (m_candidates.size() >= kMaxCandidates) {
        if (!m_bCandidatesCapped)
            BSE_TRACE("I", kAnalyzer, "More than %d images to recognise in one content stream.",
                      static_cast<int>(kMaxCandidates));
        m_bCandidatesCapped = true;
        return;
    }
    SCandidate entry;
    entry.m_nObject = nObject;
    bool bRegular = false;
    const BSE::CTransformMatrix inverse = Inverse(MatrixOf(pCTM), bRegular);
    // Maps every point to (-99, -99). An image with a singular matrix thus keeps its place in the
    // list, which the index relies on, but never counts as covering text.
    const double aOutside[6] = {0, 0, 0, 0, -99, -99};
    const double aInverse[6] = {inverse.a, inverse.b, inverse.c, inverse.d, inverse.e, inverse.f};
    std::memcpy(entry.m_aInverse, bRegular ? aInverse : aOutside, sizeof entry.m_aInverse);
    if (BSE::CTracer::IsEnabled()) {
        BSE::CRect box(0, 0, 1, 1);
        MatrixOf(pCTM).TransformRect(box);
        BSE_TRACE("D", kAnalyzer, "Image %d", nObject);
        BSE_TRACE("D", kAnalyzer, "  - bbox: %f, %f, %f, %f:", box.x1, box.y1, box.x2, box.y2);
    }
    m_candidates.push_back(entry);
}

// Text counts as lying on an image when both its start and its end do; text that runs over the
// edge does not. Only entries already in the list are tested, so a call during the analysis
// reaches the images painted before the text.
void COCRContentProcessor::MarkCovered(const double* pStart, const double* pEnd, size_t nFirst) {
    for (size_t i = nFirst; i < m_candidates.size(); ++i) {
        SCandidate& c = m_candidates[i];
        if (!c.m_bHasOcrText && InUnitSquare(c.m_aInverse, pStart) && InUnitSquare(c.m_aInverse, pEnd))
            c.m_bHasOcrText = true;
    }
}

void COCRContentProcessor::TextPoint(double* pPoint) const { TextPointOf(m_state, pPoint); }

BSE::CTransformMatrix COCRContentProcessor::GetPageMatrix() const { return Product(MatrixOf(m_state.m_aCTM), m_base); }

// Decides whether a text operator is copied. It steps over the text to learn its end point, looks
// for images still to be painted that cover both ends, and then applies the mode. On true the text
// matrix is as before, so that the caller can show the text; on false it stays advanced.
template <class FAdvance> bool COCRContentProcessor::Filter(FAdvance advance) {
    const int nRender = m_state.m_nTextRenderingMode;
    // Modes 4 to 7 add the glyphs to the clipping path, so dropping such text would change what is
    // painted after it.
    if (nRender >= 4 && nRender <= 7)
        return true;
    double aSaved[6];
    std::memcpy(aSaved, m_state.m_aTextMatrix, sizeof aSaved);
    double start[2], end[2];
    TextPoint(start);
    advance();
    TextPoint(end);
    const int nMode = m_pProcessor->m_nMode;
    const bool bEngine = m_pProcessor->GetEngine() != nullptr;
    const bool bInvisible = nRender == 3;
    bool bCovering = false;
    // Invisible text is old by itself, so the search is needed only for visible text, or in mode 1
    // to mark an image whose text comes first, so that Recognize skips it.
    if (!bInvisible || (nMode == 1 && bEngine)) {
        // Starts after the image painted last. Text under an image that comes later will be hidden
        // by it, which is why it counts as old even when visible; text shown after its image is
        // not caught here.
        for (size_t i = static_cast<size_t>(m_nCurrent + 1); i < m_candidates.size(); ++i) {
            SCandidate& c = m_candidates[i];
            if (InUnitSquare(c.m_aInverse, start) && InUnitSquare(c.m_aInverse, end)) {
                c.m_bHasOcrText = true;
                bCovering = true;
            }
        }
    }
    const bool bOld = bInvisible || bCovering;
    bool bKeep = true;
    // Mode 2 drops old text only when an engine can replace it, mode 3 drops it in any case, and
    // the other modes keep all text.
    if (nMode == 2)
        bKeep = !(bOld && bEngine);
    else if (nMode == 3)
        bKeep = !bOld;
    if (bKeep) {
        // The copier's own method runs next and has to begin where this text began.
        std::memcpy(m_state.m_aTextMatrix, aSaved, sizeof aSaved);
        return true;
    }
    // Dropped: later text keeps its position; the generator moves there before it shows more.
    if (m_pGenerator)
        std::memcpy(m_pGenerator->GetRequestedState().m_aTextMatrix, m_state.m_aTextMatrix, sizeof aSaved);
    return false;
}

// The qualified call runs the parser's version instead of the copier's, because here only the
// movement of the text position is wanted.
bool COCRContentProcessor::FilterText(const CString& text) {
    return Filter([&] { CContentParser::ShowString(text); });
}

bool COCRContentProcessor::FilterText(SOperand* pElements, int nCount) {
    return Filter([&] { CContentParser::ShowTextArray(pElements, nCount); });
}

void COCRContentProcessor::ShowText(const CString& text) {
    if (FilterText(text))
        CContentCopier::ShowText(text);
}

void COCRContentProcessor::ShowTextArray(SOperand* pElements, int nCount) {
    if (FilterText(pElements, nCount))
        CContentCopier::ShowTextArray(pElements, nCount);
}

void COCRContentProcessor::PaintXObject(const char* szName) {
    // A missing context or an unknown name gives a null object, which goes down the plain copying
    // path with its name unchanged.
    CObjectPtr p = m_pContext != nullptr ? m_pContext->m_resources.GetXObject(m_pDocument, szName) : CObjectPtr();
    if (!p.IsNull() && p->IsDictionary() && IsImageXObject(p))
        PaintImageXObject(szName);
    else
        CopyWithoutRecognition(szName, p.Get());
}

void COCRContentProcessor::CopyWithoutRecognition(const char* szName, CObject* pXObject) {
    if (BSE::IsNull(pXObject)) {
        CContentCopier::PaintXObject(szName);
        return;
    }
    CObjectPtr pCopy = m_pProcessor->CopyXObject(pXObject);
    // An XObject that the copy removed is not painted: a Do of it would name nothing.
    if (pCopy.IsNull())
        return;
    // The name to paint is the one EnterResource returns for the copy, which need not equal
    // szName.
    CContentCopier::PaintXObject(EnterResource("XObject", szName, pCopy));
}

void COCRContentProcessor::PaintImageXObject(const char* szName) {
    // Looked up again because this method is public and can be called without the check in
    // PaintXObject.
    CObjectPtr p = m_pContext != nullptr ? m_pContext->m_resources.GetXObject(m_pDocument, szName) : CObjectPtr();
    if (p.IsNull() || !p->IsDictionary()) {
        CopyWithoutRecognition(szName, p.Get());
        return;
    }
    CImage image(p);
    if (!IsOcrCandidate(image)) {
        if (m_pProcessor->GetEngine() != nullptr && image.IsImage())
            BSE_TRACE("I", kImport, "Skip image %d: is no candidate.", p->GetObjNumber());
        CopyWithoutRecognition(szName, p.Get());
        return;
    }
    if (!Recognize(szName, p.Get(), image))
        CopyWithoutRecognition(szName, p.Get());
}

// False when the image is to be copied without recognition (nothing was written yet).
bool COCRContentProcessor::Recognize(const char* szName, CObject* pXObject, CImage& image) {
    const int nObject = pXObject->GetObjNumber();
    // Advances before any exit, also without an engine or for a repeated image, since the analysis
    // made an entry for each painting. The object number is compared as well, so with no analysis
    // or past the bound there is no entry and old text is simply unknown.
    ++m_nCurrent;
    const SCandidate* pEntry = m_nCurrent >= 0 && static_cast<size_t>(m_nCurrent) < m_candidates.size() &&
                                       m_candidates[static_cast<size_t>(m_nCurrent)].m_nObject == nObject
                                   ? &m_candidates[static_cast<size_t>(m_nCurrent)]
                                   : nullptr;
    COCRProcessor& ocr = *m_pProcessor;
    TIFF::COCREngine* pEngine = ocr.GetEngine();
    if (pEngine == nullptr)
        return false;
    // An object is recognised once; further paintings of it are copied plainly. The call comes
    // before the check for old text, so an image skipped there has been registered too.
    if (!ocr.AddProcessedImage(nObject)) {
        BSE_TRACE("I", kImport, "Skip image %d: has been processed before.", nObject);
        return false;
    }
    if (ocr.m_nMode == 1 && pEntry != nullptr && pEntry->m_bHasOcrText) {
        BSE_TRACE("I", kImport, "Skip image %d: has OCR text already.", nObject);
        return false;
    }

    // The engine image.
    const BSE::CTransformMatrix ctm = MatrixOf(m_state.m_aCTM);
    // Two matrices are in use: onPage includes the base matrix and serves for resolution and
    // orientation, while ctm is that of this content and serves for everything written into it.
    const BSE::CTransformMatrix onPage = GetPageMatrix();
    COcrImageSource prepared;
    if (!prepared.Init(image, m_pDocument, onPage))
        return false;
    // Read before the conversions below can change the pixel format, since it is to describe the
    // source image.
    const bool bIndexed = prepared.IsIndexed();
    // Failures of these two leave the image unconverted.
    if (ocr.m_bBitonal && !prepared.IsBitonal())
        prepared.MakeBitonal();
    prepared.LimitResolution(ocr.m_dResolution, ocr.m_dThresholdResolution);
    if (!prepared.PrepareForOcr())
        return false;
    TIFF::COCRImage engineImage;
    const int nBits = prepared.IsBitonal() ? 1 : prepared.IsColored() ? 24 : 8;
    // Rows are rounded up to whole bytes: 1001 pixels of 1 bit take 126 bytes, and 500 such rows
    // take 63000. The 64-bit arithmetic keeps large images from overflowing before the limit is
    // tested.
    const int64_t nBytes =
        (static_cast<int64_t>(prepared.m_format.m_iWidth) * nBits + 7) / 8 * prepared.m_format.m_iHeight;
    if (nBytes > COcrPreparedImage::GetAllocationLimit() || !prepared.CopyToOcrImage(engineImage)) {
        // Separates two failures. If the size was within the limit and a buffer exists, the
        // samples were short and the image is just skipped; otherwise memory is reported as an
        // error.
        if (nBytes <= COcrPreparedImage::GetAllocationLimit() && engineImage.m_pSamples != nullptr) {
            // Allocated, but the samples ended early.
            BSE_TRACE("I", kImport, "Skip image %d: its samples cannot be read.", nObject);
            return false;
        }
        ocr.SetError("Failed to allocate memory");
        BSE_TRACE("E", kImport, "OCR failed: %s", "Failed to allocate memory");
        return false;
    }
    // Orientation is judged as the reader sees the page, hence with the page rotation applied. At
    // 90 degrees an image matrix 200 0 0 100 becomes 0 -200 100 0, which is orientation 6.
    BSE::CTransformMatrix oriented = onPage;
    if (ocr.m_nPageRotation % 360 != 0) {
        const double rad = (ocr.m_nPageRotation % 360) * M_PI / 180.0;
        // Rounding removes the tiny remainders of cos and sin at quarter turns, so the factors are
        // exactly 0, 1 or -1.
        const double c = std::round(std::cos(rad)), s = std::round(std::sin(rad));
        oriented = Product(onPage, BSE::CTransformMatrix(c, -s, s, c, 0, 0));
    }
    const int nImageOrientation = OrientationOf(oriented);
    if (!engineImage.ApplyOrientation(nImageOrientation)) {
        ocr.SetError("Failed to allocate memory");
        BSE_TRACE("E", kImport, "OCR failed: %s", "Failed to allocate memory");
        return false;
    }
    BSE_TRACE("D", kImport, "Do ocr of image %d.", nObject);
    BSE_TRACE("D", kImport, " - image was %s.", prepared.m_bModified ? "modified" : "not modified");
    engineImage.m_bWantProcessedImage = ocr.GetReembedImage();

    // The job.
    BSE_TRACE("D", kImport, " - resolution: %lg x %lg", prepared.m_dResX, prepared.m_dResY);
    TIFF::COcrJob job;
    // Stays -1 when the job does not start, which then takes the same error path as a failed
    // recognition.
    int nStatus = -1;
    if (job.Start(pEngine, &engineImage, true))
        nStatus = job.Wait(true);
    // The engine is done with the input image only when the job ended (else at Release).
    if (nStatus == 0 || nStatus == 2)
        engineImage.FreeSamples();
    const bool bDone = nStatus == 0;
    BSE_TRACE("D", kImport, " - ocr %s", bDone ? "successful" : "failed");
    if (!bDone) {
        const std::string text = TIFF::GetEngineErrorText(pEngine);
        ocr.SetError(text);
        BSE_TRACE("E", kImport, "OCR failed: %s", text.c_str());
        return false;
    }
    const TIFF::COcrProcessedImage* pProcessed = job.GetImage();
    const int nResultOrientation = ResultOrientation(pProcessed);

    if (ocr.m_bRotatePage && pProcessed != nullptr)
        ocr.AddPageRotation(pProcessed->m_iRotation);

    // Painting.
    CContentGeneratorEx& gen = *m_pGenerator;
    const bool bOriented = nImageOrientation != 1 || nResultOrientation != 1;
    bool bRegular = false;
    // Leads from the unit square of the recognised image back to that of the stored image, undoing
    // the turn made before recognition and the one the engine reported in a single step.
    const BSE::CTransformMatrix toImage =
        Inverse(Product(OrientationSquare(nImageOrientation), OrientationSquare(nResultOrientation)), bRegular);
    m_bPathOpen = false;
    // Has to come before the graphics state is saved: colours written after that would be lost at
    // the restore, and later content would be painted in the wrong ones.
    WritePendingColors();
    // Only images of 1, 8 or 24 bits per pixel are stored again; the input image is painted
    // when the new one cannot be made.
    const bool bReembedable = pProcessed != nullptr && pProcessed->m_pSamples != nullptr &&
                              pProcessed->m_iWidth > 0 && pProcessed->m_iHeight > 0 &&
                              pProcessed->m_iBytesPerRow >= (pProcessed->m_iBitsPerPixel * int64_t(pProcessed->m_iWidth) + 7) / 8 &&
                              (pProcessed->m_iBitsPerPixel == 1 || pProcessed->m_iBitsPerPixel == 8 ||
                               pProcessed->m_iBitsPerPixel == 24);
    CObjectPtr pNew;
    if (ocr.GetReembedImage() && bReembedable)
        pNew = ocr.EmbedProcessedImage(*pProcessed, image.IsImageMask(), bIndexed);
    if (!pNew.IsNull()) {
        // Both branches leave exactly one saved state open, with the coordinate system set up for
        // the text layer; the restore at the end closes it.
        gen.SaveGraphicsState();
        if (bOriented)
            gen.ConcatMatrix(toImage.a, toImage.b, toImage.c, toImage.d, toImage.e, toImage.f);
        gen.PaintXObject(EnterResource("XObject", szName, pNew));
        BSE_TRACE("D", kImport, "embed image from ocr engine.");
    } else {
        BSE_TRACE("D", kImport, "copy original image.");
        BSE::CTransformMatrix skew;
        // In radians. The matrix stays the identity when there is no skew or when the image matrix
        // cannot be inverted.
        const double angle = pProcessed != nullptr ? pProcessed->m_dSkew : 0.0;
        if (angle != 0) {
            BSE_TRACE("D", kImport, "Calculate skew matrix for angle %f of image.", angle);
            bool bInvertible = false;
            const BSE::CTransformMatrix inverse = Inverse(ctm, bInvertible);
            if (bInvertible) {
                BSE::CRect box(0, 0, 1, 1);
                ctm.TransformRect(box);
                const double w = box.GetWidth(), h = box.GetHeight();
                const double cx = (box.x1 + box.x2) / 2, cy = (box.y1 + box.y2) / 2;
                const double cs = std::cos(-angle), sn = std::sin(-angle);
                // The extent of the turned box. Scaling by w / w2 and h / h2 fits it into the old
                // one: a box of 200 x 100 turned by 0.1 grows to about 209 x 119.5, so the factors
                // are about 0.957 and 0.837.
                const double w2 = std::fabs(w * cs) + std::fabs(h * sn), h2 = std::fabs(w * sn) + std::fabs(h * cs);
                BSE::CTransformMatrix r = Product(BSE::CTransformMatrix(1, 0, 0, 1, -cx, -cy),
                                                  BSE::CTransformMatrix(cs, sn, -sn, cs, 0, 0));
                r = Product(r, BSE::CTransformMatrix(w2 > 0 ? w / w2 : 1, 0, 0, h2 > 0 ? h / h2 : 1, 0, 0));
                r = Product(r, BSE::CTransformMatrix(1, 0, 0, 1, cx, cy));
                // The correction r is built in the space ctm maps to, but ConcatMatrix applies its
                // argument before ctm. Enclosing r between ctm and its inverse accounts for that:
                // skew x ctm = ctm x r.
                skew = Product(Product(ctm, r), inverse);
            }
        }
        const bool bSkewed = !skew.IsIdentity();
        // Either the image is straightened, or it stays crooked and the text layer is tilted by
        // the inverse to follow it.
        const bool bCompensate = bSkewed && ocr.m_bCorrectSkew;
        if (bCompensate) {
            BSE_TRACE("D", kImport, "Compensate skew angle of image.");
            gen.SaveGraphicsState();
            gen.ConcatMatrix(skew.a, skew.b, skew.c, skew.d, skew.e, skew.f);
        }
        // The compensation has a save and restore of its own, so it affects the image but not the
        // text written after it.
        CObjectPtr pCopy = ocr.CopyXObject(pXObject);
        gen.PaintXObject(EnterResource("XObject", szName, pCopy));
        if (bCompensate)
            gen.RestoreGraphicsState();
        gen.SaveGraphicsState();
        if (bSkewed && !bCompensate) {
            BSE_TRACE("D", kImport, "Apply image skew matrix to text.");
            bool bInvertible = false;
            const BSE::CTransformMatrix back = Inverse(skew, bInvertible);
            if (bInvertible)
                gen.ConcatMatrix(back.a, back.b, back.c, back.d, back.e, back.f);
        }
        if (bOriented)
            gen.ConcatMatrix(toImage.a, toImage.b, toImage.c, toImage.d, toImage.e, toImage.f);
    }

    // The text layer, in points of the recognised image.
    SOcrTextLayer layer;
    layer.m_pGenerator = &gen;
    layer.m_pResult = job.GetResult();
    const bool bProcessedSize = pProcessed != nullptr && pProcessed->m_iWidth > 0 &&
                                pProcessed->m_dResX > 0 && pProcessed->m_dResY > 0;
    layer.m_nWidthPixels = bProcessedSize ? pProcessed->m_iWidth : engineImage.m_iWidth;
    layer.m_nHeightPixels = bProcessedSize ? pProcessed->m_iHeight : engineImage.m_iHeight;
    const double rx = bProcessedSize ? pProcessed->m_dResX : engineImage.m_dResX;
    const double ry = bProcessedSize ? pProcessed->m_dResY : engineImage.m_dResY;
    // Pixels become points by the resolution: 2480 pixels at 300 dpi are 595.2 points. Without a
    // resolution one pixel counts as one point.
    layer.m_dWidthPoints = rx > 0 ? layer.m_nWidthPixels * 72.0 / rx : layer.m_nWidthPixels;
    layer.m_dHeightPoints = ry > 0 ? layer.m_nHeightPixels * 72.0 / ry : layer.m_nHeightPixels;
    layer.m_nOrientation = nResultOrientation;
    layer.m_matrix = Product(toImage, ctm);
    layer.m_pExport = ocr.GetTextExport();
    layer.m_nPage = ocr.m_nPage;
    layer.m_nImage = nObject;
    // The text is laid out in points while the current space is the image's unit square, so the
    // text matrix scales by the reciprocal size: x = 595.2 lands on 1.
    if (layer.m_dWidthPoints > 0 && layer.m_dHeightPoints > 0)
        gen.SetTextMatrix(1 / layer.m_dWidthPoints, 0, 0, 1 / layer.m_dHeightPoints, 0, 0);
    const DOC::CColorValue& color = ocr.GetTextColor();
    // Without a text colour the layer is written in mode 3, invisible but still searchable; with
    // one it is filled visibly.
    if (color.m_nCount == 0) {
        gen.SetTextRenderingMode(3);
    } else {
        gen.SetFillColorSpace(ocr.GetColorSpace(1));
        gen.SetFillColor(color);
        gen.SetTextRenderingMode(0);
    }
    COcrTextGenerator text(GetTargetDocument());
    // A failure here is only recorded. The image has been painted by now, and returning false
    // would make the caller paint it a second time.
    if (!text.Generate(layer)) {
        ocr.SetError("Error generating OCR text.");
        BSE_TRACE("E", kImport, "OCR failed: %s", "Error generating OCR text.");
    }
    // A text object must be closed before the graphics state is restored, as PDF does not allow
    // the restore inside one.
    if (gen.IsTextObjectOpen())
        gen.EndText();
    if (ocr.m_bEmbedBarcodes) {
        BSE::CObjectPtr<COcrBarcodeEmbedder> pBarcodes(new COcrBarcodeEmbedder(GetTargetDocument()));
        pBarcodes->Embed(layer.m_pResult, layer.m_nWidthPixels, layer.m_nHeightPixels, layer.m_matrix, ocr.m_nPage);
    }
    gen.RestoreGraphicsState();
    return true;
}

// COCRAnalyzer -----------------------------------------------------------------------------------

COCRAnalyzer::COCRAnalyzer(CDocument* pDocument, IByteStream* pContent, COCRContentProcessor* pProcessor)
    : CContentParser(pDocument, pContent, BSE::CRect(), 0), m_pProcessor(pProcessor) {}

void COCRAnalyzer::PaintXObject(const char* szName) {
    CObjectPtr p = m_pContext != nullptr ? m_pContext->m_resources.GetXObject(m_pDocument, szName) : CObjectPtr();
    if (p.IsNull() || !p->IsDictionary() || !IsImageXObject(p))
        return;
    CImage image(p);
    // Entries are added in painting order, once per painting, so an image painted twice has two
    // entries, each with its own matrix.
    if (m_pProcessor->IsOcrCandidate(image))
        m_pProcessor->AddCandidate(p->GetObjNumber(), m_state.m_aCTM);
}

// Only invisible text is taken as earlier OCR output. The base call between the two points moves
// the text position from the start of the string to its end.
void COCRAnalyzer::ShowString(const CString& text) {
    if (m_state.m_nTextRenderingMode != 3) {
        CContentParser::ShowString(text);
        return;
    }
    double start[2], end[2];
    TextPointOf(m_state, start);
    CContentParser::ShowString(text);
    TextPointOf(m_state, end);
    m_pProcessor->MarkCovered(start, end, 0);
}

// CTextDetector ----------------------------------------------------------------------------------

CTextDetector::CTextDetector(COCRProcessor* pProcessor, CDocument* pDocument, IByteStream* pContent)
    : CContentParser(pDocument, pContent, BSE::CRect(), 0), m_pProcessor(pProcessor) {}

// Ending the parse early may make the base report failure, so text found counts as success by
// itself.
bool CTextDetector::Parse(CParserContext* pContext, bool bCompatibility) {
    const bool b = CContentParser::Parse(pContext, bCompatibility);
    return m_pProcessor->m_bTextFound || b;
}

// Nested content gets a detector on the same processor, so text found there sets the same flag and
// ends the outer parse too.
CContentParser* CTextDetector::CreateParser(CDocument* pDocument, IByteStream* pStream, const BSE::CRect&, int) {
    return new CTextDetector(m_pProcessor, pDocument, pStream);
}

// The rendering mode is not looked at, so invisible text counts as well; an empty string does not.
// The position is not tracked, as nobody here needs it.
void CTextDetector::ShowString(const CString& text) {
    if (text.GetLength() > 0)
        m_pProcessor->m_bTextFound = true;
}

int CTextDetector::OnOperator(int nCode) {
    // The first text found ends the parse.
    if (m_pProcessor->m_bTextFound)
        return -1;
    const int n = CContentParser::OnOperator(nCode);
    return m_pProcessor->m_bTextFound ? -1 : n;
}

// COCRImgDecodeFilter ----------------------------------------------------------------------------

COCRImgDecodeFilter::COCRImgDecodeFilter(const TIFF::COcrProcessedImage* pImage)
    : BSE::CFilter(nullptr, nullptr), m_pImage(pImage) {
    // The image is referenced, not copied, and has to outlive the filter. With a missing image or
    // a size of zero the row length stays 0, which IsValid reports as false.
    if (m_pImage != nullptr && m_pImage->m_iWidth > 0 && m_pImage->m_iBitsPerPixel > 0) {
        m_nRowBytes = (static_cast<int64_t>(m_pImage->m_iWidth) * m_pImage->m_iBitsPerPixel + 7) / 8;
        // A row that claims more bytes than the distance between rows would read into the next one
        // and, in the last row, past the samples.
        if (m_nRowBytes > m_pImage->m_iBytesPerRow)
            m_nRowBytes = 0;
        m_nLength = m_nRowBytes * m_pImage->m_iHeight;
    }
}

bool COCRImgDecodeFilter::IsValid() const {
    return m_pImage != nullptr && m_pImage->m_pSamples != nullptr && m_pImage->m_iHeight > 0 && m_nRowBytes > 0;
}

std::size_t COCRImgDecodeFilter::GetBlockSize() {
    if (m_nRowBytes <= 0)
        return 1;
    // As many whole rows as fit into 8192 bytes, but at least one: rows of 300 bytes give 27 rows
    // or 8100 bytes, a row of 10000 bytes is a block alone.
    const int64_t nRows = std::max<int64_t>(1, 8192 / m_nRowBytes);
    return static_cast<std::size_t>(nRows * m_nRowBytes);
}

bool COCRImgDecodeFilter::Reset() {
    m_nRow = 0;
    m_nPosition = 0;
    return true;
}

std::size_t COCRImgDecodeFilter::Read(unsigned char* pBuffer, std::size_t nSize) {
    if (!IsValid())
        return 0;
    std::size_t nDone = 0;
    // Only whole rows are delivered. A buffer shorter than a row gets 0 bytes even before the end,
    // so callers should read in multiples of GetBlockSize.
    while (m_nRow < m_pImage->m_iHeight && nSize - nDone >= static_cast<std::size_t>(m_nRowBytes)) {
        // The source advances by the stored row distance and the target by the packed row length,
        // which leaves out padding at the row ends.
        std::memcpy(pBuffer + nDone, m_pImage->m_pSamples + m_nRow * static_cast<int64_t>(m_pImage->m_iBytesPerRow),
                    static_cast<std::size_t>(m_nRowBytes));
        nDone += static_cast<std::size_t>(m_nRowBytes);
        ++m_nRow;
    }
    m_nPosition += static_cast<int64_t>(nDone);
    return nDone;
}

} // namespace PDF
