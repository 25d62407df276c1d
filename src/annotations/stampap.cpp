// Stamp appearances: a kept appearance with its opacity updated, the standard and text stamps
// (a rounded box with a gradient, a border and bold oblique Helvetica text), image stamps,
// quarter turns, and sharing of equal stamps through the document's icon cache.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "annotations/apgenerator.h"
#include "annotations/markupap.h"
#include "base/hash.h"
#include "base/trace.h"
#include "pdf/document/document.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/pdffile.h"
#include "pdf/objects/values.h"
#include "text/fonts/font.h"

namespace PDF {

namespace {

constexpr const char* kStampComponent = "PDF Annotation";

// Shifting instead of copying memory makes the bytes, and so the cache key, independent of the
// machine's byte order. 258 is appended as 02 01 00 00.
void AppendLE32(std::vector<unsigned char>& b, int32_t n) {
    const auto u = static_cast<uint32_t>(n);
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<unsigned char>(u >> (8 * i)));
}

// Works on the exact bit pattern, so two sizes share a key only if they are bit for bit equal. The
// memcpy reads the bits without breaking the aliasing rules.
void AppendLE64(std::vector<unsigned char>& b, double d) {
    uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    for (int i = 0; i < 8; ++i)
        b.push_back(static_cast<unsigned char>(u >> (8 * i)));
}

// Never returns null: if the file can't create an indirect object, a direct dictionary takes its
// place, so callers add entries without checking.
CObjectPtr NewStampDictionary(CFileImpl* pFile) {
    CObjectPtr p = pFile->CreateIndirectObject(0, 0, 2);
    return p.IsNull() ? CObjectPtr(new CDictionaryObject()) : p;
}

// The caller must pass at least n numbers.
CObjectPtr RealArray(const double* p, int n) {
    CObjectPtr a(new CArrayObject());
    for (int i = 0; i < n; ++i)
        a->Add(CObjectPtr(new CRealObject(p[i])));
    return a;
}

CObjectPtr StampState(CFileImpl* pFile, double dAlpha) {
    CObjectPtr s = NewStampDictionary(pFile);
    s->AddEntry("AIS", CObjectPtr(new CBooleanObject(false)));
    s->AddEntry("BM", CObjectPtr(new CNameObject("Normal")));
    s->AddEntry("CA", CObjectPtr(new CRealObject(dAlpha)));
    s->AddEntry("Type", CObjectPtr(new CNameObject("ExtGState")));
    s->AddEntry("ca", CObjectPtr(new CRealObject(dAlpha)));
    return s;
}

// Adds the entry to the resources' category dictionary (made when missing).
void AddToCategory(CObject* pResources, const char* szCategory, const char* szName, const CObjectPtr& pValue) {
    // An entry of the wrong type is replaced just like a missing one. The category is attached to
    // the resources before it is filled, and both refer to the same dictionary.
    CObjectPtr pCategory = (*pResources)[szCategory];
    if (pCategory.IsNull() || !pCategory->IsDictionary()) {
        pCategory = new CDictionaryObject();
        pResources->AddEntry(szCategory, pCategory);
    }
    pCategory->AddEntry(szName, pValue);
}

} // namespace

// CreateAppearance selects these states by name: GS0 fades the box to 85 percent and GS1 restores
// full opacity for the text. The annotation's own opacity is applied separately, by the wrapper
// form.
void AddStampGraphicsStates(CStampAnnotation*, CDocument* pDocument, CObject* pResources) {
    if (pDocument == nullptr || pDocument->GetFile() == nullptr || pResources == nullptr)
        return;
    AddToCategory(pResources, "ExtGState", "GS0", StampState(pDocument->GetFile(), 0.85));
    AddToCategory(pResources, "ExtGState", "GS1", StampState(pDocument->GetFile(), 1));
}

// Builds a chain of pattern, shading, stitching function and colour function, registers it as P0
// and makes it the current fill. pAxis holds x0, y0, x1, y1, and both colours are RGB triples.
// With no file or resources it leaves the fill unchanged.
void SetStampGradientFill(CStampAnnotation*, CDocument* pDocument, CObject* pResources, CContentGeneratorEx& g,
                          const double* pAxis, const double* pFirst, const double* pSecond) {
    if (pDocument == nullptr || pDocument->GetFile() == nullptr || pResources == nullptr)
        return;
    CFileImpl* pFile = pDocument->GetFile();
    // A type 2 function with exponent 1 blends linearly from C0 to C1.
    CObjectPtr f = NewStampDictionary(pFile);
    f->AddEntry("C0", RealArray(pFirst, 3));
    f->AddEntry("C1", RealArray(pSecond, 3));
    const double domain[2] = {0, 1};
    f->AddEntry("Domain", RealArray(domain, 2));
    f->AddEntry("FunctionType", CObjectPtr(new CIntegerObject(2)));
    f->AddEntry("N", CObjectPtr(new CIntegerObject(1)));
    CObjectPtr stitch = NewStampDictionary(pFile);
    // A stitching function needs one bound fewer than it has functions, so a single function goes
    // with an empty array.
    stitch->AddEntry("Bounds", CObjectPtr(new CArrayObject()));
    stitch->AddEntry("Domain", RealArray(domain, 2));
    // Encoding 1 to 0 runs the blend backwards: position 0.25 on the axis reads the colour
    // function at 0.75. The axis therefore starts with pSecond and ends with pFirst.
    const double encode[2] = {1, 0};
    stitch->AddEntry("Encode", RealArray(encode, 2));
    stitch->AddEntry("FunctionType", CObjectPtr(new CIntegerObject(3)));
    CObjectPtr functions(new CArrayObject());
    functions->Add(f);
    stitch->AddEntry("Functions", functions);
    CObjectPtr shading = NewStampDictionary(pFile);
    shading->AddEntry("Coords", RealArray(pAxis, 4));
    shading->AddEntry("ColorSpace", CObjectPtr(new CNameObject("DeviceRGB")));
    shading->AddEntry("Function", stitch);
    // Extending both ends carries the end colours on past the axis, so no part of the filled area
    // stays unpainted.
    CObjectPtr extend(new CArrayObject());
    extend->Add(CObjectPtr(new CBooleanObject(true)));
    extend->Add(CObjectPtr(new CBooleanObject(true)));
    shading->AddEntry("Extend", extend);
    shading->AddEntry("ShadingType", CObjectPtr(new CIntegerObject(2)));
    CObjectPtr pattern = NewStampDictionary(pFile);
    pattern->AddEntry("Type", CObjectPtr(new CNameObject("Pattern")));
    const double identity[6] = {1, 0, 0, 1, 0, 0};
    pattern->AddEntry("Matrix", RealArray(identity, 6));
    pattern->AddEntry("PatternType", CObjectPtr(new CIntegerObject(2)));
    pattern->AddEntry("Shading", shading);
    AddToCategory(pResources, "Pattern", "P0", pattern);
    g.SetFillColorSpace(pDocument->GetStandardColorSpace(9));
    // The colour value is empty because a shading pattern brings its own colours.
    g.SetFillColor(DOC::CColorValue(), pattern.Get());
}

// Width over height of the text stamp that CreateAppearance draws, which is why the font, the size
// 30, the margin 22 and the height 50 must match it. A text 128 wide gives 150 / 50 = 3. The
// fallback 0.44 is 22 / 50, the ratio for a text of no width.
double CStampAnnotation::GetTextAspectRatio(CDocument* pDocument) {
    if (m_text.empty() || pDocument == nullptr)
        return 0.44;
    CFont* pFont = pDocument->GetStandardFont(reinterpret_cast<const unsigned short*>(u"Helvetica-BoldOblique"), "WinAnsiEncoding");
    if (pFont == nullptr)
        return 0.44;
    // The generator needs a stream and resources to work with, but here it only measures; both are
    // dropped on return.
    BSE::CObjectPtr<BSE::CMemoryStream> pNull(new BSE::CMemoryStream(0, 64));
    CObjectPtr pResources(new CDictionaryObject());
    CContentGeneratorEx g(pDocument, pResources.Get(), pNull.Get());
    g.SetFont(pFont);
    g.SetFontSize(30);
    std::vector<double> widths(m_text.size());
    g.GetCharWidths(reinterpret_cast<const unsigned short*>(m_text.data()), widths.data(), static_cast<int>(m_text.size()), true);
    double sum = 0;
    for (double w : widths)
        sum += w;
    return (sum + 22) / 50;
}

// Works on the normal appearance whatever kind is asked for. An existing appearance is kept, then
// a cached one is looked up, and only after that is a new form drawn.
bool CStampAnnotation::CreateAppearance(int, const char* szState, bool) {
    if (m_pDocument == nullptr || m_pDocument->GetFile() == nullptr)
        return false;
    CFileImpl* pFile = m_pDocument->GetFile();
    const bool bPDFA1 = IsPDFA1Document(m_pDocument);
    // A kept appearance: its opacity follows CA.
    CObjectPtr pExisting = GetAppearance(eAppearanceNormal, nullptr);
    if (!pExisting.IsNull()) {
        // R0 is the state written by WrapFormWithOpacity. Finding it means the form is already
        // wrapped, so the opacity is changed in place instead of adding another wrapper.
        CObjectPtr pR0 = pExisting["Resources"]["ExtGState"]["R0"];
        if (!pR0.IsNull() && pR0->IsDictionary()) {
            pR0->AddEntry("CA", CObjectPtr(new CRealObject(m_dOpacity)));
            pR0->AddEntry("ca", CObjectPtr(new CRealObject(m_dOpacity)));
        } else if (m_dOpacity < 1 && !bPDFA1) {
            pExisting = WrapFormWithOpacity(pFile, pExisting, m_dOpacity);
        }
        SetAppearance(eAppearanceNormal, szState, pExisting);
        return true;
    }
    // An image takes precedence, then the stamp's own text, then the text of a standard stamp.
    // ApplyStandardValues fills m_text and the colour scheme, so it has to run before the key is
    // built from them.
    if (m_nImageId <= 0 && m_text.empty() && !ApplyStandardValues()) {
        BSE::CTracer::Global().Trace("E", kStampComponent, "Failed to create appearance stream for stamp with non-standard name");
        return false;
    }
    const double w = m_rect.x2 - m_rect.x1, h = m_rect.y2 - m_rect.y1;
    // The key: what the form shows, its opacity and its turn.
    std::vector<unsigned char> digest;
    // The leading word keeps image and text keys apart. An image is drawn scaled to the rectangle,
    // so its width and height belong to the key.
    if (m_nImageId > 0) {
        digest.insert(digest.end(), {'I', 'm', 'a', 'g', 'e'});
        AppendLE32(digest, m_nImageId);
        AppendLE64(digest, w);
        AppendLE64(digest, h);
    } else {
        digest.insert(digest.end(), {'T', 'e', 'x', 't'});
        // Each character goes in as two bytes, low byte first: 'A' becomes 41 00.
        for (char16_t c : m_text)
            digest.push_back(static_cast<unsigned char>(c & 0xFF)), digest.push_back(static_cast<unsigned char>(c >> 8));
        AppendLE32(digest, m_nColorScheme);
    }
    BSE::CHashMD5 md5;
    md5.Update(digest.data(), digest.size());
    unsigned char aHash[16];
    md5.Final(aHash);
    std::string key = "STAMP_";
    char b[64];
    for (unsigned char c : aHash) {
        std::snprintf(b, sizeof b, "%02x", c);
        key += b;
    }
    // Opacity 0.5 and a quarter turn end the key with "_0.500000_90", since the stored form
    // already includes both.
    std::snprintf(b, sizeof b, "_%f_%d", m_dOpacity, m_nRotation);
    key += b;
    auto& cache = m_pDocument->GetIconCache();
    auto it = cache.find(key);
    // On a hit the annotation refers to the same form object as the other stamps with this key.
    if (it != cache.end()) {
        SetAppearance(eAppearanceNormal, szState, it->second);
        return true;
    }

    CMarkupCanvas canvas(m_pDocument);
    CContentGeneratorEx& g = canvas.G();
    BSE::CRect box;
    if (m_nImageId > 0) {
        CObjectPtr pImage = pFile->GetObject(m_nImageId, 0);
        // The number may refer to any object in the file, so it has to prove to be an image stream
        // before it is painted.
        CObjectPtr pSubtype = pImage.IsNull() ? CObjectPtr() : pImage["Subtype"];
        if (pImage.IsNull() || !pImage->IsStream() || pSubtype.IsNull() || !pSubtype->IsName() ||
            std::strcmp(pSubtype->GetName(), "Image") != 0) {
            BSE::CTracer::Global().Trace("D", kStampComponent, "Failed to create image stamp appearance.");
            return false;
        }
        box = BSE::CRect(0, 0, w, h);
        // PDF paints an image into the unit square, so a 1 by 1 rectangle needs no scaling. Other
        // sizes are scaled by w and h between save and restore.
        if (w == 1 && h == 1) {
            g.PaintXObject(pImage.Get());
        } else {
            g.SaveGraphicsState();
            g.ConcatMatrix(w, 0, 0, h, 0, 0);
            g.PaintXObject(pImage.Get());
            g.RestoreGraphicsState();
        }
    } else {
        // Rows 0 and 1 of the scheme are the gradient's colours, row 2 is the border and row 3 the
        // text.
        const SStampColors& colors = GetStampColors(m_nColorScheme);
        CFont* pFont = m_pDocument->GetStandardFont(reinterpret_cast<const unsigned short*>(u"Helvetica-BoldOblique"), "WinAnsiEncoding");
        g.SetFont(pFont);
        g.SetFontSize(30);
        const auto* pText = reinterpret_cast<const unsigned short*>(m_text.data());
        const int n = static_cast<int>(m_text.size());
        std::vector<double> widths(m_text.size() + 1, 0.0);
        double sum = 0;
        // Without a font or text the sum stays 0, and a box 22 wide is drawn with no text in it.
        if (pFont != nullptr && n > 0) {
            g.GetCharWidths(pText, widths.data(), n, true);
            for (int i = 0; i < n; ++i)
                sum += widths[i];
        }
        const double W = sum + 22;
        box = BSE::CRect(0, 0, W, 50);
        // The gradient runs diagonally from the lower left to the upper right corner. As the blend
        // is reversed, row 1 is at the lower left and row 0 at the upper right.
        const double axis[4] = {0, 0, W, 50};
        SetStampGradientFill(this, m_pDocument, canvas.GetResources(), g, axis, colors.m_aColors[0], colors.m_aColors[1]);
        if (!bPDFA1) {
            AddStampGraphicsStates(this, m_pDocument, canvas.GetResources());
            g.WriteNamedExtGState("GS0");
        }
        g.SetStrokeColorSpace(m_pDocument->GetStandardColorSpace(1));
        DOC::CColorValue border;
        border.m_nCount = 3;
        for (int i = 0; i < 3; ++i)
            border.m_aComponents[i] = colors.m_aColors[2][i];
        g.SetStrokeColor(border);
        // A rounded box 3 units inside the form with corners of 7 units. Each corner curve has its
        // first control point on its start and its second on the square corner. The last curve
        // ends at the starting point (10, 3), so the outline is complete without a closing
        // operator.
        g.MoveTo(10, 3);
        g.LineTo(W - 10, 3);
        g.CurveTo(W - 10, 3, W - 3, 3, W - 3, 10);
        g.LineTo(W - 3, 40);
        g.CurveTo(W - 3, 40, W - 3, 47, W - 10, 47);
        g.LineTo(10, 47);
        g.CurveTo(10, 47, 3, 47, 3, 40);
        g.LineTo(3, 10);
        g.CurveTo(3, 10, 3, 3, 10, 3);
        g.FillAndStroke();
        // Must come between the box and the text, or the text would be faded to 85 percent as
        // well.
        if (!bPDFA1)
            g.WriteNamedExtGState("GS1");
        DOC::CColorValue text;
        text.m_nCount = 3;
        for (int i = 0; i < 3; ++i)
            text.m_aComponents[i] = colors.m_aColors[3][i];
        // Replaces the gradient pattern, which would otherwise still be the current fill and
        // colour the letters.
        g.SetFillColorSpace(m_pDocument->GetStandardColorSpace(1));
        g.SetFillColor(text);
        if (pFont != nullptr && n > 0) {
            g.BeginText();
            g.SetTextPosition(9, 13);
            g.ShowText(pText, widths.data(), n, true);
            g.EndText();
        }
    }
    CObjectPtr pForm = canvas.Finish(box);
    if (pForm.IsNull())
        return false;
    pForm->AddEntry("Name", CObjectPtr(new CNameObject("FRM")));
    if (!bPDFA1) {
        CObjectPtr pGroup = NewStampDictionary(pFile);
        pGroup->AddEntry("CS", CObjectPtr(new CNameObject("DeviceRGB")));
        pGroup->AddEntry("S", CObjectPtr(new CNameObject("Transparency")));
        pGroup->AddEntry("Type", CObjectPtr(new CNameObject("Group")));
        pForm->AddEntry("Group", pGroup);
    }
    // Wrapping comes before the turn, so that the matrix below is set on the outermost form, the
    // one the annotation refers to.
    if (m_dOpacity < 1 && !bPDFA1)
        pForm = WrapFormWithOpacity(pFile, pForm, m_dOpacity);
    if (pForm.IsNull())
        return false;
    pForm->DeleteEntry("Matrix");
    if (m_nRotation == 90 || m_nRotation == 180 || m_nRotation == 270) {
        // The offsets bring the turned box back to the positive side of both axes. The 90 degree
        // matrix sends (x, y) to (h - y, x): with h = 50, (10, 0) goes to (50, 10). Other rotation
        // values leave the form without a matrix.
        const double m90[6] = {0, 1, -1, 0, h, 0}, m180[6] = {-1, 0, 0, -1, w, h}, m270[6] = {0, -1, 1, 0, 0, w};
        pForm->AddEntry("Matrix", RealArray(m_nRotation == 90 ? m90 : m_nRotation == 180 ? m180 : m270, 6));
    }
    // Stored only once the form is complete, with its opacity and turn, because a later hit uses
    // it as it is. The failures above return without leaving an entry.
    cache[key] = pForm;
    SetAppearance(eAppearanceNormal, szState, pForm);
    return true;
}

} // namespace PDF
