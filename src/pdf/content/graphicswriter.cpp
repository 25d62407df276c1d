/*
 * Turns drawing calls into the operators of a PDF content stream and gathers the resources those
 * operators name. The output goes through one buffered stream into memory, and the result is
 * handed to a page or form either when the writer is destroyed or through WriteToForm and
 * WriteToPage. Strokes and paints write themselves: each compares itself with the one last
 * recorded in the current graphics state, emits what differs, then records itself there. Save and
 * Restore move that record together with the q and Q operators, so it keeps matching what a reader
 * of the stream would have in force. Fonts, forms, images, patterns and state dictionaries are
 * added to the resource dictionary first, and the name that returns is written into the stream.
 */
#include "pdf/content/graphicswriter.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "colour/pdfcolorspace.h"
#include "pdf/content/graphicsstate.h"
#include "pdf/document/document.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/filtername.h"
#include "pdf/objects/values.h"
#include "text/encodings/encoding.h"
#include "fonts/programs/fontprogram.h"
#include "text/fonts/font.h"

namespace PDF {

namespace {

// A missing entry or one of another type counts as false, so callers can pass the result of a
// dictionary lookup directly.
bool IsTrue(const CObjectPtr& p) {
    return !p.IsNull() && p->IsBoolean() && p->GetBooleanValue();
}

// The abbreviated name of a filter in inline-image dictionaries; other names stay.
const char* ShortFilter(const char* sz) {
    static const char* const kNames[][2] = {
        {"ASCIIHexDecode", "AHx"}, {"ASCII85Decode", "A85"},  {"LZWDecode", "LZW"}, {"FlateDecode", "Fl"},
        {"RunLengthDecode", "RL"}, {"CCITTFaxDecode", "CCF"}, {"DCTDecode", "DCT"}};
    for (const auto& n : kNames)
        if (std::strcmp(sz, n[0]) == 0)
            return n[1];
    // The result is either a literal from the table or the argument itself, so it lives no longer
    // than the string passed in. A name that is already short, such as Fl, matches no first column
    // and comes back as it is.
    return sz;
}

// Only the three device spaces have a short form here. Any other name is returned unchanged and
// shares the lifetime of the argument.
const char* ShortColorSpace(const char* sz) {
    if (std::strcmp(sz, "DeviceRGB") == 0)
        return "RGB";
    if (std::strcmp(sz, "DeviceCMYK") == 0)
        return "CMYK";
    if (std::strcmp(sz, "DeviceGray") == 0)
        return "G";
    return sz;
}

// The count doubles as the write index, so it ends equal to the number of values: {r, g, b} gives
// a count of 3. There is no bounds check, so the list must fit the component array; the callers
// here pass one, three or four values.
DOC::CColorValue Components(std::initializer_list<double> values) {
    DOC::CColorValue v;
    for (double d : values)
        v.m_aComponents[v.m_nCount++] = d;
    return v;
}

} // namespace

// Resources ------------------------------------------------------------------------------------

CStroke::CStroke(int nLineCap, int nLineJoin, int nDashCount, const double* pDashes, double dLineWidth,
                 double dMiterLimit, double dDashPhase)
    : m_dDashPhase(dDashPhase), m_dMiterLimit(dMiterLimit), m_dLineWidth(dLineWidth), m_nLineCap(nLineCap),
      m_nLineJoin(nLineJoin) {
    // Without an array the count becomes 0, so the copy loop below never reads through a null
    // pointer.
    if (pDashes == nullptr || nDashCount < 0)
        nDashCount = 0;
    // At most 16 dashes are kept. A pattern of 20 loses its last four, and the comparison and the
    // output in Write then cover only the stored ones.
    m_nDashCount = nDashCount > 16 ? 16 : nDashCount;
    for (int i = 0; i < m_nDashCount; ++i)
        m_aDashes[i] = pDashes[i];
}

// Each parameter is compared on its own, so changing from width 1 to width 2 with all else equal
// writes a single w operator. With no recorded stroke every parameter is written, because nothing
// is known about the values in force.
void CStroke::Write(CGraphics& g, bool) {
    CStroke* c = g.Current().m_pStroke;
    if (c == this)
        return;
    if (c == nullptr || c->m_dLineWidth != m_dLineWidth)
        g.Print("%f w\n", m_dLineWidth);
    if (c == nullptr || c->m_nLineCap != m_nLineCap)
        g.Print("%d J\n", m_nLineCap);
    if (c == nullptr || c->m_nLineJoin != m_nLineJoin)
        g.Print("%d j\n", m_nLineJoin);
    if (c == nullptr || c->m_dMiterLimit != m_dMiterLimit)
        g.Print("%f M\n", m_dMiterLimit);
    // The count is compared before the bytes, so memcmp looks at equally long patterns. The phase
    // belongs to the same operator, and a change of phase alone therefore rewrites the whole
    // pattern.
    if (c == nullptr || c->m_nDashCount != m_nDashCount || c->m_dDashPhase != m_dDashPhase ||
        std::memcmp(c->m_aDashes, m_aDashes, sizeof(double) * static_cast<size_t>(m_nDashCount)) != 0) {
        // With no dashes this yields an empty array, which means a solid line and so also cancels
        // an earlier dash pattern.
        g.Print("[");
        for (int i = 0; i < m_nDashCount; ++i)
            g.Print("%f ", m_aDashes[i]);
        g.Print("] %f d\n", m_dDashPhase);
    }
    // The record is a plain pointer, so a stroke must stay alive for as long as any saved level
    // may refer to it.
    g.Current().m_pStroke = this;
}

// Stroking and filling use different alpha keys, CA and ca, so each has its own state dictionary
// and its own cached resource name. The dictionary is built on first use and reused by name
// afterwards.
void CTransparency::Write(CGraphics& g, bool bStroke) {
    std::string& name = bStroke ? m_strokeName : m_fillName;
    // The name is also looked up again, because one transparency can be used with writers that
    // have different resources. If this writer does not know the name, the state is added here and
    // the cached name replaced.
    if (name.empty() || g.GetResources().GetExtGState(g.GetDocument(), name.c_str()).IsNull()) {
        CObjectPtr pState(new CDictionaryObject());
        pState->AddEntry(bStroke ? "CA" : "ca", CObjectPtr(new CRealObject(m_dAlpha)));
        pState->AddEntry("AIS", CObjectPtr(new CBooleanObject(m_nAlphaIsShape != 0)));
        // A mode outside 0 to 15 falls back to entry 0, which keeps the table index in range.
        const int nMode = m_nBlendMode >= 0 && m_nBlendMode < 16 ? m_nBlendMode : 0;
        pState->AddEntry("BM", CObjectPtr(new CNameObject(g_aBlendModes[nMode])));
        const char* sz = g.GetResources().AddExtGState(g.GetDocument(), pState);
        name = sz != nullptr ? sz : "";
    }
    // Adding the resource can yield no name. Nothing is written then, since gs needs a name as its
    // operand.
    if (name.empty())
        return;
    g.WriteName(name.c_str());
    g.Print(" gs\n");
}

// Writes transparency, colour space and colour, leaving out what the recorded paint already set.
// Going from {1, 0, 0} to {0, 0, 1} in the same RGB space writes only the three new components and
// RG or rg.
void CPaint::Write(CGraphics& g, bool bStroke) {
    // A paint made without a space gets one from its component count on first use: three
    // components select standard space 1, four select 2 and any other count selects 0. These are
    // the same indices that NewRGBPaint, NewCMYKPaint and NewGrayPaint use.
    if (m_pColorSpace == nullptr && g.GetDocument() != nullptr) {
        const int n = m_color.m_nCount;
        m_pColorSpace = g.GetDocument()->GetStandardColorSpace(n == 3 ? 1 : n == 4 ? 2 : 0);
    }
    CPaint*& current = bStroke ? g.Current().m_pStrokePaint : g.Current().m_pFillPaint;
    // A recorded pattern is treated as no paint at all. The stream's colour space is then Pattern,
    // so the space and the colour both have to be set again.
    CPaint* c = current != nullptr && current->IsPattern() ? nullptr : current;
    if (c == this)
        return;
    if (m_pTransparency != nullptr && (c == nullptr || c->m_pTransparency != m_pTransparency))
        m_pTransparency->Write(g, bStroke);
    const int nFamily = m_pColorSpace != nullptr ? m_pColorSpace->GetFamily() : DOC::eFamilyDeviceGray;
    // Spaces are compared by pointer. If the colour is equal too, no operator is needed, but this
    // paint still becomes the recorded one.
    if (c != nullptr && c->m_pColorSpace == m_pColorSpace) {
        if (!(c->m_color != m_color)) {
            current = this;
            // The device operators g, rg and k select their space themselves, so only other
            // families need CS or cs first. The test relies on the device families coming before
            // the others in the enumeration.
            return;
        }
    } else if (nFamily > DOC::eFamilyDeviceCMYK && m_pColorSpace != nullptr) {
        g.WriteName(g.GetResources().AddColorSpace(g.GetDocument(), m_pColorSpace->GetObject()));
        g.Print(bStroke ? " CS\n" : " cs\n");
    }
    WriteComponents(g);
    const char* szOperator;
    switch (nFamily) {
    case DOC::eFamilyDeviceGray:
        szOperator = bStroke ? "G\n" : "g\n";
        break;
    case DOC::eFamilyDeviceRGB:
        szOperator = bStroke ? "RG\n" : "rg\n";
        break;
    case DOC::eFamilyDeviceCMYK:
        szOperator = bStroke ? "K\n" : "k\n";
        break;
    // SC and sc cover these families, while the default branch uses SCN and scn, which also accept
    // the remaining kinds of space.
    case DOC::eFamilyCalGray:
    case DOC::eFamilyCalRGB:
    case DOC::eFamilyLab:
    case DOC::eFamilyIndexed:
        szOperator = bStroke ? "SC\n" : "sc\n";
        break;
    default:
        szOperator = bStroke ? "SCN\n" : "scn\n";
        break;
    }
    g.Print("%s", szOperator);
    current = this;
}

// Writes the operands only, each followed by a space, so that the caller can append an operator or
// a pattern name. The count is clamped to the array so that a bad count cannot read outside it.
void CPaint::WriteComponents(CGraphics& g) const {
    const int n = m_color.m_nCount < 0 ? 0
                                       : (m_color.m_nCount > DOC::CColorValue::kMaxComponents
                                              ? DOC::CColorValue::kMaxComponents
                                              : m_color.m_nCount);
    for (int i = 0; i < n; ++i)
        g.Print("%f ", m_color.m_aComponents[i]);
}

// The entries are put into the cell's own object, so a form passed in here becomes a pattern and
// should no longer be drawn as a form.
CTilingPatternPaint::CTilingPatternPaint(CDocument* pDocument, const DOC::CColorValue& color,
                                         const CObjectPtr& pPattern, double dXStep, double dYStep)
    : CPaint(pDocument != nullptr ? pDocument->GetStandardColorSpace(9) : nullptr, color, nullptr),
      m_pPattern(pPattern) {
    // Paint type 1 is a cell that carries its own colours. Type 2 is a cell without colours that
    // is painted with the given components, so a colour with three components gives type 2 and an
    // empty one gives type 1.
    const int nPaintType = color.m_nCount > 0 ? 2 : 1;
    if (!m_pPattern.IsNull()) {
        m_pPattern->AddEntry("Type", CObjectPtr(new CNameObject("Pattern")));
        m_pPattern->AddEntry("PatternType", CObjectPtr(new CIntegerObject(1)));
        m_pPattern->AddEntry("PaintType", CObjectPtr(new CIntegerObject(nPaintType)));
        m_pPattern->AddEntry("TilingType", CObjectPtr(new CIntegerObject(1)));
        m_pPattern->AddEntry("XStep", CObjectPtr(new CRealObject(dXStep)));
        m_pPattern->AddEntry("YStep", CObjectPtr(new CRealObject(dYStep)));
        // A form's entries that a pattern does not take.
        for (const char* sz : {"Subtype", "FormType"})
            m_pPattern->DeleteEntry(sz);
    }
    if (nPaintType == 2) {
        // The components are a colour of the underlying space: the device space with their
        // count.
        const int n = color.m_nCount;
        // An uncoloured pattern needs a space that also names the space of its components. Three
        // components give [/Pattern /DeviceRGB], four give DeviceCMYK and other counts DeviceGray.
        m_pSpaceArray = new CArrayObject();
        m_pSpaceArray->Add(CObjectPtr(new CNameObject("Pattern")));
        m_pSpaceArray->Add(CObjectPtr(new CNameObject(n == 3   ? "DeviceRGB"
                                                      : n == 4 ? "DeviceCMYK"
                                                               : "DeviceGray")));
    }
}

// The operands must come in this order: components first, if there are any, and the pattern name
// last, before SCN or scn.
void CTilingPatternPaint::Write(CGraphics& g, bool bStroke) {
    CPaint*& current = bStroke ? g.Current().m_pStrokePaint : g.Current().m_pFillPaint;
    CPaint* c = current;
    if (c == this)
        return;
    bool bSameSpace = false;
    if (c != nullptr && c->IsPattern()) {
        // The cast depends on IsPattern being true only for this class. A new kind of pattern
        // paint would need its own test here.
        auto* p = static_cast<CTilingPatternPaint*>(c);
        // Two coloured patterns both have a null array and can share the space. Uncoloured ones
        // each build their own array, so changing from one to another selects the space again even
        // when the components are of the same kind.
        bSameSpace = p->m_pColorSpace == m_pColorSpace && p->m_pSpaceArray.Get() == m_pSpaceArray.Get();
        if (bSameSpace && !(p->m_color != m_color) && p->m_pPattern.Get() == m_pPattern.Get()) {
            current = this;
            return;
        }
    }
    if (!bSameSpace) {
        // The plain Pattern space needs no parameters and can be named directly. The array form
        // cannot stand in the stream as an operand of cs, so it goes through the resources.
        if (m_pSpaceArray.IsNull())
            g.WriteName("Pattern");
        else
            g.WriteName(g.GetResources().AddColorSpace(g.GetDocument(), m_pSpaceArray));
        g.Print(bStroke ? " CS\n" : " cs\n");
    }
    WriteComponents(g);
    g.WriteName(g.GetResources().AddPattern(g.GetDocument(), m_pPattern));
    g.Print(bStroke ? " SCN\n" : " scn\n");
    current = this;
}

CObjectPtr CForm::GetResources() const {
    return IsNull() ? CObjectPtr() : (*Get())["Resources"];
}

// Does nothing for an empty form or a null value, so an existing entry is never replaced by null.
void CForm::Set(const char* szKey, const CObjectPtr& pValue) {
    if (!IsNull() && !pValue.IsNull())
        Get()->AddEntry(szKey, pValue);
}

// The corners are stored in the order given, without sorting them.
void CForm::SetBBox(const BSE::CRect& r) {
    if (IsNull())
        return;
    CObjectPtr pArray(new CArrayObject());
    for (double d : {r.x1, r.y1, r.x2, r.y2})
        pArray->Add(CObjectPtr(new CRealObject(d)));
    Get()->AddEntry("BBox", pArray);
}

// Reads exactly six numbers, so the array passed in must hold at least that many.
void CForm::SetMatrix(const double* m) {
    if (IsNull() || m == nullptr)
        return;
    CObjectPtr pArray(new CArrayObject());
    for (int i = 0; i < 6; ++i)
        pArray->Add(CObjectPtr(new CRealObject(m[i])));
    Get()->AddEntry("Matrix", pArray);
}

// Copies the text up to its terminating 0 and adds the terminator again. A null text therefore
// becomes an empty, still terminated string, and the caller's buffer is not needed afterwards.
CTextOperator::CTextOperator(CFont* pFont, const unsigned short* pText, CPaint* pFillPaint, CStroke* pStroke,
                             CPaint* pStrokePaint, double dSize, double x, double y)
    : m_pFont(pFont), m_pFillPaint(pFillPaint), m_pStroke(pStroke), m_pStrokePaint(pStrokePaint),
      m_dSize(dSize), m_dX(x), m_dY(y) {
    for (const unsigned short* p = pText; p != nullptr && *p != 0; ++p)
        m_text.push_back(*p);
    m_text.push_back(0);
}

// The writer --------------------------------------------------------------------------------------

CGraphics::CGraphics(CDocument* pDocument) : m_pDocument(pDocument) {
    m_resources.SetObject(CObjectPtr(new CDictionaryObject()));
    Init();
}

// The resources of the page are used directly, so names added while drawing appear on the page at
// once. The content itself is handed over only in the destructor.
CGraphics::CGraphics(const CPage& page, CDocument* pDocument)
    : m_eTarget(ePage), m_page(page), m_pDocument(pDocument) {
    CObjectPtr pResources = m_page.GetResourcesDict();
    // A new dictionary is attached to the page before any drawing, otherwise the names in the
    // content would have nothing to refer to.
    if (pResources.IsNull() && m_page.GetObject() != nullptr) {
        pResources = new CDictionaryObject();
        m_page.SetResources(pResources);
    }
    // A page without an object has nowhere to keep resources. The writer still needs a dictionary
    // to add to, so it gets one of its own.
    if (pResources.IsNull())
        pResources = new CDictionaryObject();
    m_resources.SetObject(pResources);
    Init();
}

// Works like the page constructor: the form's dictionary is shared or created now, and its content
// is encoded when the writer is destroyed.
CGraphics::CGraphics(const CForm& form, CDocument* pDocument)
    : m_eTarget(eFormTarget), m_form(form), m_pDocument(pDocument) {
    CObjectPtr pResources = m_form.GetResources();
    if (pResources.IsNull()) {
        pResources = new CDictionaryObject();
        m_form.SetResources(pResources);
    }
    m_resources.SetObject(pResources);
    Init();
}

// The order matters, because each stream is built on the one before: memory, then the buffer, then
// the generator. The generator and Print share the buffered stream, which keeps names and
// operators in sequence.
void CGraphics::Init() {
    m_pMemory = new BSE::CMemoryStream(0, 8192);
    m_pOutput = new BSE::CBufferedOutputStream(m_pMemory.Get());
    m_pGenerator.reset(new CGenerator(m_pOutput.Get(), false));
    // Width 1, miter limit 10, cap and join 0 and no dashes are the initial values of the PDF
    // graphics state, as is the black of the default paint below.
    m_pDefaultStroke.reset(new CStroke(0, 0, 0, nullptr, 1, 10, 0));
    m_pDefaultPaint.reset(new CPaint(m_pDocument != nullptr ? m_pDocument->GetStandardColorSpace(0) : nullptr,
                                     Components({0}), nullptr));
}

// The flush comes first, since bytes still in the buffer would be missing from the memory stream.
// The stream is then rewound so that the page or form reads it from the start.
CGraphics::~CGraphics() {
    if (m_pOutput) {
        Flush();
        if (m_eTarget == ePage && m_page.GetObject() != nullptr) {
            m_pMemory->Reset();
            m_page.SetContents(m_pMemory.Get());
        } else if (m_eTarget == eFormTarget && !m_form.IsNull()) {
            m_pMemory->Reset();
            m_form->Encode(m_pMemory.Get(), "FlateDecode", nullptr);
        }
    }
    // The generator writes to the buffered stream, so it is released before that stream.
    m_pGenerator.reset();
    m_pOutput = nullptr;
}

void CGraphics::Flush() {
    if (m_pOutput)
        m_pOutput->Flush();
}

// Flushes first so that the stream holds everything written so far. The writer keeps its hold on
// the stream, so callers should not release it.
BSE::CMemoryStream* CGraphics::GetContent() {
    Flush();
    return m_pMemory.Get();
}

// Formats into a stack buffer and falls back to the heap for long output. vsnprintf returns the
// length needed without the terminator, so 511 characters still fit and 512 take the second route.
void CGraphics::Print(const char* szFormat, ...) {
    if (!m_pOutput)
        return;
    char buffer[512];
    va_list args;
    va_start(args, szFormat);
    const int n = std::vsnprintf(buffer, sizeof buffer, szFormat, args);
    va_end(args);
    if (n <= 0)
        return;
    if (static_cast<size_t>(n) < sizeof buffer) {
        m_pOutput->Write(reinterpret_cast<const unsigned char*>(buffer), static_cast<size_t>(n));
        return;
    }
    // A number in "%f" of a huge value is long.
    std::vector<char> big(static_cast<size_t>(n) + 1);
    // The first call has used up the argument list, so it must be started again before the second
    // pass. Two values near the largest double, each over 300 digits in "%f", are enough to get
    // here.
    va_start(args, szFormat);
    std::vsnprintf(big.data(), big.size(), szFormat, args);
    va_end(args);
    m_pOutput->Write(reinterpret_cast<const unsigned char*>(big.data()), static_cast<size_t>(n));
}

// Null is written as an empty name, so the result of a resource call can be passed on unchecked.
void CGraphics::WriteName(const char* szName) {
    if (m_pGenerator)
        m_pGenerator->WriteName(szName != nullptr ? szName : "");
}

void CGraphics::WriteObject(CObject* pObject) {
    if (m_pGenerator)
        m_pGenerator->WriteObjectCompact(pObject);
}

// For a writer whose content is stored by an explicit call. The memory stream is rewound and
// compressed into the form, which also takes over the resources; an empty form is left alone and
// still reports true.
bool CGraphics::WriteToForm(CForm& form) {
    Flush();
    if (form.IsNull())
        return true;
    form->AddEntry("Type", CObjectPtr(new CNameObject("XObject")));
    form->AddEntry("Subtype", CObjectPtr(new CNameObject("Form")));
    form->AddEntry("FormType", CObjectPtr(new CIntegerObject(1)));
    m_pMemory->Reset();
    form->Encode(m_pMemory.Get(), "FlateDecode", nullptr);
    if (!m_resources.IsNull())
        form.SetResources(m_resources);
    return true;
}

// Stores the content and then merges this writer's resources into those the page already has,
// instead of replacing them.
bool CGraphics::WriteToPage(CPage& page) {
    Flush();
    if (page.GetObject() == nullptr)
        return true;
    m_pMemory->Reset();
    page.SetContents(m_pMemory.Get());
    CObjectPtr pTarget = page.GetOrCreateResources();
    // When the page already uses this very dictionary there is nothing to merge, and the loop
    // would be reading and changing the same object.
    if (m_resources.IsNull() || pTarget.IsNull() || pTarget.Get() == m_resources.Get())
        return true;
    for (int i = m_resources->GetBegin(); i != m_resources->GetEnd(); i = m_resources->GetNext(i)) {
        CObjectPtr pCategory = m_resources->GetValue(i);
        const char* szCategory = m_resources->GetKey(i);
        // Only categories that are dictionaries can be merged by name. An array such as ProcSet is
        // passed over.
        if (pCategory.IsNull() || !pCategory->IsDictionary() || szCategory == nullptr)
            continue;
        CResources target(pTarget);
        // Each resource keeps its name, because the content just stored refers to it by that name.
        for (int k = pCategory->GetBegin(); k != pCategory->GetEnd(); k = pCategory->GetNext(k))
            target.SetResource(szCategory, pCategory->GetKey(k), pCategory->GetValue(k));
    }
    return true;
}

// Factories ------------------------------------------------------------------------------------

CForm* CGraphics::NewForm(const CObjectPtr& pForm) {
    return Own(new CForm(pForm));
}

CStroke* CGraphics::NewStroke(int nLineCap, int nLineJoin, int nDashCount, const double* pDashes,
                              double dLineWidth, double dMiterLimit, double dDashPhase) {
    return Own(new CStroke(nLineCap, nLineJoin, nDashCount, pDashes, dLineWidth, dMiterLimit, dDashPhase));
}

CTransparency* CGraphics::NewTransparency(bool bAlphaIsShape, int nBlendMode, double dAlpha) {
    return Own(new CTransparency(bAlphaIsShape, nBlendMode, dAlpha));
}

CPaint* CGraphics::NewPaint(CColorSpace* pColorSpace, const DOC::CColorValue& color,
                            CTransparency* pTransparency) {
    return Own(new CPaint(pColorSpace, color, pTransparency));
}

// With no document the space stays null, and CPaint::Write then treats the paint as DeviceGray.
CPaint* CGraphics::NewGrayPaint(CTransparency* pTransparency, double dGray) {
    return NewPaint(m_pDocument != nullptr ? m_pDocument->GetStandardColorSpace(0) : nullptr,
                    Components({dGray}), pTransparency);
}

CPaint* CGraphics::NewRGBPaint(CTransparency* pTransparency, double r, double g, double b) {
    return NewPaint(m_pDocument != nullptr ? m_pDocument->GetStandardColorSpace(1) : nullptr,
                    Components({r, g, b}), pTransparency);
}

CPaint* CGraphics::NewCMYKPaint(CTransparency* pTransparency, double c, double m, double y, double k) {
    return NewPaint(m_pDocument != nullptr ? m_pDocument->GetStandardColorSpace(2) : nullptr,
                    Components({c, m, y, k}), pTransparency);
}

// Without a cell the pattern is null, and the paint's constructor then adds no entries.
CTilingPatternPaint* CGraphics::NewTilingPatternPaint(const DOC::CColorValue& color, CForm* pCell,
                                                      double dXStep, double dYStep) {
    return Own(new CTilingPatternPaint(m_pDocument, color,
                                       pCell != nullptr ? CObjectPtr(*pCell) : CObjectPtr(), dXStep, dYStep));
}

CPath* CGraphics::NewPath(int nCapacity) {
    return Own(new CPath(nCapacity));
}

// Drawing --------------------------------------------------------------------------------------

bool CGraphics::Save() {
    // At the deepest level no q is written, so a caller that gets false must not call Restore for
    // it. This keeps q and Q balanced.
    if (m_nCurrent + 1 >= kStackDepth)
        return false;
    Print("q\n");
    // q keeps all parameters in force, so the new level starts as a copy and unchanged strokes and
    // paints are not written again.
    m_aStack[m_nCurrent + 1] = m_aStack[m_nCurrent];
    ++m_nCurrent;
    return true;
}

// Dropping the level brings back the record from before q. If width 2 was in force, width 5 was
// set inside and Q follows, the next stroke is again compared with width 2.
bool CGraphics::Restore() {
    if (m_nCurrent == 0)
        return false;
    Print("Q\n");
    --m_nCurrent;
    return true;
}

// The matrix is multiplied onto the one in force and is not recorded, so only a surrounding Save
// and Restore undoes it.
bool CGraphics::Concat(const double* m) {
    if (m == nullptr)
        return false;
    Print("%f %f %f %f %f %f cm\n", m[0], m[1], m[2], m[3], m[4], m[5]);
    return true;
}

bool CGraphics::SetRenderingIntent(const char* szName) {
    if (szName == nullptr)
        return false;
    WriteName(szName);
    Print(" ri\n");
    return true;
}

// Stroke and paint are written before the path, since PDF allows no colour or state operators
// between building a path and painting it.
bool CGraphics::StrokePath(CPath* pPath, CStroke* pStroke, CPaint* pPaint, bool bClip) {
    if (pPath == nullptr)
        return false;
    (pStroke != nullptr ? pStroke : GetDefaultStroke())->Write(*this, false);
    (pPaint != nullptr ? pPaint : GetDefaultPaint())->Write(*this, true);
    // The flag brings an answer back from the path's Write, so it is cleared first. A value left
    // from an earlier drawing could otherwise select s, which closes the path, instead of S.
    pPath->m_bClosed = false;
    pPath->Write(*this, !bClip);
    // W or W* has to stand between the path and its painting operator. The clip takes effect only
    // after that operator, so this stroke itself is not cut by it.
    if (bClip)
        Print(pPath->m_nFillRule == 1 ? "W*\n" : "W\n");
    Print(pPath->m_bClosed ? "s\n" : "S\n");
    return true;
}

// Filling closes open subpaths by itself, so the closed flag plays no part and only the fill rule
// selects the operator.
bool CGraphics::FillPath(CPath* pPath, CPaint* pPaint, bool bClip) {
    if (pPath == nullptr)
        return false;
    (pPaint != nullptr ? pPaint : GetDefaultPaint())->Write(*this, false);
    pPath->Write(*this, false);
    if (bClip)
        Print(pPath->m_nFillRule == 1 ? "W*\n" : "W\n");
    Print(pPath->m_nFillRule == 1 ? "f*\n" : "f\n");
    return true;
}

// Two choices select one of four operators: a closed path with fill rule 1 gives b*, an open one
// with another rule gives B.
bool CGraphics::FillAndStrokePath(CPath* pPath, CStroke* pStroke, CPaint* pStrokePaint, CPaint* pFillPaint,
                                  bool bClip) {
    if (pPath == nullptr)
        return false;
    (pStroke != nullptr ? pStroke : GetDefaultStroke())->Write(*this, false);
    (pStrokePaint != nullptr ? pStrokePaint : GetDefaultPaint())->Write(*this, true);
    (pFillPaint != nullptr ? pFillPaint : GetDefaultPaint())->Write(*this, false);
    pPath->m_bClosed = false;
    pPath->Write(*this, !bClip);
    const bool bEvenOdd = pPath->m_nFillRule == 1;
    if (bClip)
        Print(bEvenOdd ? "W*\n" : "W\n");
    if (pPath->m_bClosed)
        Print(bEvenOdd ? "b*\n" : "b\n");
    else
        Print(bEvenOdd ? "B*\n" : "B\n");
    return true;
}

bool CGraphics::ClipPath(CPath* pPath) {
    if (pPath == nullptr)
        return false;
    pPath->Write(*this, false);
    Print(pPath->m_nFillRule == 1 ? "W*\n" : "W\n");
    // n ends the path without painting it, which is what makes the clip take effect. The clip
    // lasts until the enclosing level is restored.
    Print("n\n");
    return true;
}

// A form starts with the graphics state in force at Do, so stroke and paints are set beforehand
// for content that sets none itself.
bool CGraphics::DrawForm(CForm* pForm, CStroke* pStroke, CPaint* pStrokePaint, CPaint* pFillPaint) {
    if (pForm == nullptr || pForm->IsNull())
        return false;
    (pStroke != nullptr ? pStroke : GetDefaultStroke())->Write(*this, false);
    (pStrokePaint != nullptr ? pStrokePaint : GetDefaultPaint())->Write(*this, true);
    (pFillPaint != nullptr ? pFillPaint : GetDefaultPaint())->Write(*this, false);
    WriteName(m_resources.AddXObject(m_pDocument, pForm->Get()));
    Print(" Do\n");
    return true;
}

bool CGraphics::PaintShading(CObject* pShading) {
    if (pShading == nullptr)
        return false;
    WriteName(m_resources.AddShading(m_pDocument, pShading));
    Print(" sh\n");
    return true;
}

bool CGraphics::DrawImage(CObject* pImage, CPaint* pPaint) {
    if (pImage == nullptr)
        return false;
    // Only a mask is painted with the current fill colour. Other images carry their own colours,
    // and the paint is ignored for them.
    if (IsTrue((*pImage)["ImageMask"]))
        (pPaint != nullptr ? pPaint : GetDefaultPaint())->Write(*this, false);
    WriteName(m_resources.AddXObject(m_pDocument, pImage));
    Print(" Do\n");
    return true;
}

// Writes the image into the stream itself, between BI and EI. The source may use short or long
// keys; the output uses the short ones.
bool CGraphics::DrawInlineImage(CObject* pImage, CPaint* pPaint) {
    if (pImage == nullptr)
        return false;
    CObject& image = *pImage;
    const bool bMask = IsTrue(image["ImageMask"].IsNull() ? image["IM"] : image["ImageMask"]);
    if (bMask)
        (pPaint != nullptr ? pPaint : GetDefaultPaint())->Write(*this, false);
    auto integer = [&](const char* szShort, const char* szLong) {
        CObjectPtr p = image[szShort];
        int64_t n = !p.IsNull() ? p->GetIntegerValue() : 0;
        // Zero counts as missing, so {"W": 0, "Width": 40} yields 40. If neither key has a value
        // the result is 0.
        if (n == 0) {
            p = image[szLong];
            n = !p.IsNull() ? p->GetIntegerValue() : 0;
        }
        return static_cast<int>(n);
    };
    auto entry = [&](const char* szShort, const char* szLong) {
        CObjectPtr p = image[szShort];
        return p.IsNull() ? image[szLong] : p;
    };
    Print("BI\n/W %d\n/H %d\n/BPC %d\n", integer("W", "Width"), integer("H", "Height"),
          integer("BPC", "BitsPerComponent"));
    CObjectPtr pSpace = entry("CS", "ColorSpace");
    if (!pSpace.IsNull()) {
        Print("/CS ");
        // A space given by name is written in place, shortened where possible. Any other kind,
        // such as an array, is added to the resources and referred to by its name.
        if (pSpace->IsName())
            WriteName(ShortColorSpace(pSpace->GetName()));
        else
            WriteName(m_resources.AddColorSpace(m_pDocument, pSpace));
        Print("\n");
    }
    if (bMask)
        Print("/IM true\n");
    if (IsTrue(entry("I", "Interpolate")))
        Print("/I true\n");
    CObjectPtr pIntent = entry("Intent", "Intent");
    if (!pIntent.IsNull() && pIntent->IsName()) {
        Print("/Intent ");
        WriteName(pIntent->GetName());
        Print("\n");
    }
    // Every filter of the chain and its parameters: the data stays encoded.
    CObjectPtr pFilter = entry("F", "Filter");
    if (!pFilter.IsNull() && pFilter->IsName()) {
        Print("/F ");
        WriteName(ShortFilter(pFilter->GetName()));
        Print("\n");
    } else if (!pFilter.IsNull() && pFilter->IsArray()) {
        // The order of the array is kept, because the filters must be undone in the same sequence.
        Print("/F [");
        for (int i = 0; i < pFilter->GetSize(); ++i) {
            CObjectPtr p = pFilter[i];
            if (!p.IsNull() && p->IsName())
                WriteName(ShortFilter(p->GetName()));
        }
        Print("]\n");
    }
    // The short key goes to the output, while the value may come from either key: DP pairs with
    // DecodeParms and D with Decode.
    for (const char* sz : {"DP", "D"}) {
        CObjectPtr p = entry(sz, std::strcmp(sz, "DP") == 0 ? "DecodeParms" : "Decode");
        if (p.IsNull())
            continue;
        Print("/%s ", sz);
        WriteObject(p);
        Print("\n");
    }
    // One white-space character separates ID from the data, and the next byte already belongs to
    // the image.
    Print("ID\n");
    // The data of a separate stream object comes first; the image's own encoded stream is used
    // when there is none.
    CObjectPtr pStream = pImage->GetStreamObject();
    IByteStream* pData = pStream.IsNull() ? nullptr : pStream->GetStream();
    if (pData == nullptr)
        pData = pImage->GetEncodedStream();
    // The bytes go straight to the output stream, because binary data may contain zero bytes, at
    // which formatted output would stop. Reset makes the copy start at the first byte even if the
    // stream was read before.
    if (pData != nullptr && pData->Reset() && m_pOutput) {
        unsigned char buffer[4096];
        for (size_t n; (n = pData->Read(buffer, sizeof buffer)) > 0;)
            m_pOutput->Write(buffer, n);
    }
    // The line break keeps EI apart from the last data byte.
    Print("\nEI\n");
    return true;
}

// Sets the paints for text and returns the rendering mode. A negative mode is derived from the
// paints given: both give 2, only a stroke paint gives 1, anything else 0. Any other mode is
// returned unchanged, and every missing paint or stroke is then replaced by its default.
int CGraphics::WriteTextPaints(CPaint* pFill, CStroke* pStroke, CPaint* pStrokePaint, int nMode) {
    if (nMode < 0) {
        nMode = pFill != nullptr && pStrokePaint != nullptr ? 2 : (pStrokePaint != nullptr ? 1 : 0);
        // With no paint at all the text is filled with the default one. A single stroke paint does
        // not bring in a fill.
        if (pFill == nullptr && pStrokePaint == nullptr)
            pFill = GetDefaultPaint();
        if (pFill != nullptr)
            pFill->Write(*this, false);
        if (pStrokePaint != nullptr) {
            pStrokePaint->Write(*this, true);
            (pStroke != nullptr ? pStroke : GetDefaultStroke())->Write(*this, false);
        }
        return nMode;
    }
    (pFill != nullptr ? pFill : GetDefaultPaint())->Write(*this, false);
    (pStrokePaint != nullptr ? pStrokePaint : GetDefaultPaint())->Write(*this, true);
    (pStroke != nullptr ? pStroke : GetDefaultStroke())->Write(*this, false);
    return nMode;
}

// Converts the text to the font's character codes and shows it with Tj. The font must not be null
// and must already have been selected with Tf. An empty text writes nothing.
void CGraphics::WriteCodes(const unsigned short* pText, int nCount, CFont* pFont) {
    if (pText == nullptr || nCount <= 0 || !m_pGenerator)
        return;
    CEncoding* pEncoding = pFont->GetEncoding();
    const bool bTwoBytes = pFont->IsComposite() || (pEncoding != nullptr && pEncoding->GetCodeLength() == 2);
    // The glyphs shown are marked in the embedded program's usage buffer, so that a subset
    // written later keeps them.
    CFontProgram* pProgram = pFont->GetFontDescriptor() != nullptr ? pFont->GetFontProgram() : nullptr;
    unsigned char* pUsed = pProgram != nullptr ? pProgram->GetBuffer() : nullptr;
    const int nGlyphs = pUsed != nullptr ? pProgram->GetBufferLength() : 0;
    const unsigned short* pGlyphMap = pUsed != nullptr ? pFont->GetGlyphMap() : nullptr;
    const int nMapped = pGlyphMap != nullptr ? pFont->GetCodeCount() : 0;
    if (pUsed != nullptr)
        CFontFile::KeepFontProgram(pFont);
    // A simple font whose object is locked for writing records the codes shown as well: its
    // widths and encoding are cut to them when it is completed.
    CObject* pFontObject = pFont->GetObject();
    // A code set is kept only for simple fonts; the check on the object comes before IsLocked
    // because a font may have none.
    const bool bRecordCodes = !pFont->IsComposite() && pFontObject != nullptr && pFontObject->IsLocked();
    const int nCodes = bRecordCodes ? pFont->GetCodeCount() : 0;
    CCodeSet* pUsedCodes = nCodes > 0 ? &pFont->GetUsedCodes() : nullptr;
    std::vector<unsigned char> bytes;
    bytes.reserve(static_cast<size_t>(nCount) * (bTwoBytes ? 2 : 1));
    for (int i = 0; i < nCount; ++i) {
        int nCode = CEncoding::GetCodeFromUnicode(pEncoding, pText[i]);
        // A character the encoding does not have is shown as code 0, so the number of codes still
        // matches the number of characters.
        if (nCode < 0)
            nCode = 0;
        if (pUsed != nullptr) {
            // With a map, a code beyond its end gets nGlyphs, which fails the test below and marks
            // nothing: code 300 with 256 mapped codes is skipped. Without a map a two-byte code is
            // itself the glyph index, and a one-byte code marks glyph 0.
            const int nGlyph = pGlyphMap != nullptr ? (nCode < nMapped ? pGlyphMap[nCode] : nGlyphs) : bTwoBytes ? nCode : 0;
            if (nGlyph < nGlyphs)
                pUsed[nGlyph] = 1;
        }
        if (pUsedCodes != nullptr && nCode < nCodes)
            pUsedCodes->Set(nCode);
        // The high byte goes first, so code 0x1234 becomes the bytes 12 34.
        if (bTwoBytes)
            bytes.push_back(static_cast<unsigned char>(nCode >> 8));
        bytes.push_back(static_cast<unsigned char>(nCode));
    }
    m_pGenerator->WriteString(bytes.data(), static_cast<int>(bytes.size()));
    Print(" Tj\n");
}

bool CGraphics::DrawText(const unsigned short* pText, CFont* pFont, CPaint* pFillPaint, CStroke* pStroke,
                         double x, double y, double dSize, CPaint* pStrokePaint) {
    if (pFont == nullptr)
        return false;
    // The paints are written before BT, and the mode they imply is needed for Tr.
    const int nMode = WriteTextPaints(pFillPaint, pStroke, pStrokePaint, -1);
    // BT resets the text matrix, so Td places the text at x, y in the current user space and not
    // relative to earlier text.
    Print("BT\n%d Tr\n%f %f Td\n", nMode, x, y);
    WriteName(m_resources.AddFont(m_pDocument, pFont->GetDictionary()));
    // Spacing and leading outlast a text object, so they are set to 0 here to cancel what
    // DrawTextWithState may have left.
    Print(" %f Tf\n0 Tc\n0 Tw\n0 TL\n", dSize);
    int n = 0;
    while (pText != nullptr && pText[n] != 0)
        ++n;
    WriteCodes(pText, n, pFont);
    Print("ET\n");
    return true;
}

// Takes position, spacing and size from the record. The length also comes from there, so this text
// needs no terminating 0.
bool CGraphics::DrawTextWithState(const STextRecord* pText, CFont* pFont, CStroke* pStroke,
                                  CPaint* pStrokePaint, CPaint* pFillPaint, int nRenderingMode) {
    if (pText == nullptr || pFont == nullptr)
        return false;
    WriteTextPaints(pFillPaint, pStroke, pStrokePaint, nRenderingMode < 0 ? 0 : nRenderingMode);
    // Tz expects a percentage while the record holds a factor, so 0.5 is written as 50.
    Print("BT\n%d Tr\n%f Tc\n%f Tw\n%f TL\n%f Ts\n%f Tz\n%f %f Td\n", nRenderingMode, pText->m_dCharSpacing,
          pText->m_dWordSpacing, pText->m_dLeading, pText->m_dRise, 100 * pText->m_dHorizontalScaling,
          pText->m_dX, pText->m_dY);
    WriteName(m_resources.AddFont(m_pDocument, pFont->GetDictionary()));
    Print(" %f Tf\n", pText->m_dFontSize);
    WriteCodes(pText->m_pText, pText->m_nCount, pFont);
    Print("ET\n");
    return true;
}

// Writes the low byte of each character as the code, without the font's encoding, so the text
// should hold codes from 0 to 255. Unlike WriteCodes it marks no glyphs or codes as used. The size
// is 1, which leaves scaling to the matrix in force.
bool CGraphics::DrawSimpleText(const unsigned short* pText, CFont* pFont, CPaint* pPaint) {
    if (pFont == nullptr)
        return false;
    (pPaint != nullptr ? pPaint : GetDefaultPaint())->Write(*this, false);
    Print("BT\n");
    WriteName(m_resources.AddFont(m_pDocument, pFont->GetDictionary()));
    Print(" 1 Tf\n0 Tc\n0 Tw\n0 TL\n(");
    for (const unsigned short* p = pText; p != nullptr && *p != 0; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        // Parentheses and backslashes have a meaning inside a literal string, so a(b is written as
        // a\(b.
        if (c == '(' || c == ')' || c == '\\')
            Print("\\");
        if (m_pOutput)
            m_pOutput->Write(&c, 1);
    }
    Print(") Tj\nET\n");
    return true;
}

// Each call adds a new state dictionary holding just the given entries, and other parameters stay
// as they were. The change is not recorded in the current state, so the same setting is written
// again if asked for twice.
bool CGraphics::WriteExtGState(std::initializer_list<std::pair<const char*, CObjectPtr>> entries) {
    CObjectPtr pState(new CDictionaryObject());
    pState->AddEntry("Type", CObjectPtr(new CNameObject("ExtGState")));
    for (const auto& e : entries)
        pState->AddEntry(e.first, e.second);
    WriteName(m_resources.AddExtGState(m_pDocument, pState));
    Print(" gs\n");
    return true;
}

bool CGraphics::SetSoftMask(CObject* pMask) {
    return WriteExtGState({{"SMask", CObjectPtr(pMask)}});
}

bool CGraphics::SetTransfer(CObject* pFunction) {
    return WriteExtGState({{"TR", CObjectPtr(pFunction)}});
}

// TR2 takes precedence over TR where a reader supports both.
bool CGraphics::SetTransfer2(CObject* pFunction) {
    return WriteExtGState({{"TR2", CObjectPtr(pFunction)}});
}

// The parameters come in the opposite order to the entries: undercolour removal is first, black
// generation second.
bool CGraphics::SetBlackGenerationAndUndercolorRemoval(CObject* pUndercolorRemoval,
                                                       CObject* pBlackGeneration) {
    return WriteExtGState({{"BG2", CObjectPtr(pBlackGeneration)}, {"UCR2", CObjectPtr(pUndercolorRemoval)}});
}

// OP is for stroking and op for filling. Both are written, since OP alone would apply to both. The
// mode keeps its low eight bits, so 257 becomes 1.
bool CGraphics::SetOverprint(bool bStroke, bool bFill, int nMode) {
    return WriteExtGState({{"OP", CObjectPtr(new CBooleanObject(bStroke))},
                           {"op", CObjectPtr(new CBooleanObject(bFill))},
                           {"OPM", CObjectPtr(new CIntegerObject(nMode & 0xFF))}});
}

} // namespace PDF
