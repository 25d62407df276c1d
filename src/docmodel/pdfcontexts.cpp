/*
 * Wraps the PDF objects that carry content (forms, tiling patterns, glyph procedures) and the Type
 * 3 fonts and soft masks built on them, each with the graphics state it is used in, because
 * content inherits what it does not set itself. The lookups in CResources keep a list of instances
 * per PDF object and reuse one when the state bits it depends on equal the current ones.
 * SetContextDependency replaces the first, conservative mask of an instance by a determined one,
 * which decides how often later lookups can share it. The CDocument factories build new
 * dictionaries and wrap them in the same classes.
 */
#include "docmodel/pdfcontexts.h"

#include "docmodel/contentextractor.h"
#include "docmodel/contentgenerator.h"
#include "docmodel/charproctypeparser.h"

#include <cmath>
#include <cstring>

#include "base/trace.h"
#include "colour/pdfcolorspace.h"
#include "docmodel/pdfdocument.h"
#include "docmodel/pdfentries.h"
#include "docmodel/pdffonts.h"
#include "docmodel/pdffunctions.h"
#include "docmodel/pdfshadings.h"
#include "pdf/document/objecthasher.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/utilities.h"
#include "pdf/objects/values.h"
#include "streams/memorystream.h"

namespace PDFDOC {

namespace {

bool ContextBool(PDF::CObject* pDict, const char* szKey) {
    PDF::CObject* p = EntryOf(pDict, szKey);
    return p != nullptr && p->IsBoolean() && p->GetBooleanValue();
}

// Null and direct objects both give 0. GetSoftMask relies on that to tell dictionaries it can key
// by number from those it has to key by content; elsewhere the number only goes into traces.
int ObjectNumber(PDF::CObject* p) { return p != nullptr && p->IsIndirect() ? p->GetObjNumber() : 0; }

// The recorded copy of a context: nothing counts as set by the content yet.
SGraphicsState Recorded(const SGraphicsState& context) {
    SGraphicsState s(context);
    s.m_nSetMask = 0;
    return s;
}

// Encodes the bytes into the object, unlocks and flushes it.
void WriteContent(PDF::CObject* pObject, PDF::IByteStream* pStream) {
    if (pObject == nullptr)
        return;
    EncodeFlate(pObject, pStream);
    if (pObject->IsLocked())
        pObject->Unlock();
    pObject->Flush(true);
}

// One state bit of a dependency mask and the words that stand for it in traces.
struct SDependencyName {
    uint32_t m_nBit;
    const char* m_szName;
};

const SDependencyName kDependencyNames[] = {
    {0x1, "flatness tolerance"},      {0x2, "rendering intent"},    {0x4, "blend mode"},
    {0x10000000, "overprint mode"},   {0x20000000, "alpha source"}, {0x40000000, "soft mask"},
    {0x80000000u, "transfer function"}, {0x8, "smoothness tolerance"}, {0x20, "fill color space"},
    {0x40, "fill color"},             {0x80, "fill alpha"},         {0x100, "fill overprint"},
    {0x200, "stroke color space"},    {0x400, "stroke color"},      {0x800, "stroke alpha"},
    {0x1000, "stroke overprint"},     {0x40000, "stroke adjust"},   {0x20000, "dash pattern"},
    {0x4000, "line cap"},             {0x8000, "line join"},        {0x2000, "line width"},
    {0x10000, "miter limit"},         {0x80000, "character spacing"}, {0x100000, "word spacing"},
    {0x200000, "horizontal scaling"}, {0x400000, "leading"},        {0x1000000, "font size"},
    {0x800000, "font"},               {0x2000000, "text rendering mode"}, {0x4000000, "text rise"},
    {0x8000000, "text knockout"},
};

} // namespace

// Settles the resources in a fixed order: a dictionary already set wins, then the content's own
// Resources entry, then a new one if bCreate is set and there is a content object to attach it to.
// Since the first step ends the search, the entry is looked up only until something is found. The
// result tells whether there is a dictionary now; false is normal for content that uses no
// resources.
bool OwnResources(PDF::CResources& resources, PDF::CObject* pContent, bool bCreate) {
    if (resources.IsNull()) {
        PDF::CObject* pOwn = EntryOf(pContent, "Resources");
        if (pOwn != nullptr && pOwn->IsDictionary())
            resources.SetObject(PDF::CObjectPtr(pOwn));
    }
    if (resources.IsNull() && bCreate && pContent != nullptr) {
        PDF::CObjectPtr pNew(new PDF::CDictionaryObject());
        // The same new dictionary goes to the content object and to the resource view. With only
        // the second step, names used by the content would have no dictionary in the PDF object to
        // be found in.
        pContent->AddEntry("Resources", pNew);
        resources.SetObject(pNew);
    }
    return !resources.IsNull();
}

// Answers the mask as it is in both cases; an undetermined one only adds the trace. A mask with
// too many bits merely costs extra instances in the lookups, while one with too few would let them
// share an instance between states in which the content draws differently.
uint32_t TracedDependency(uint32_t nMask, bool bDetermined, const char* szKind, PDF::CObject* pObject) {
    if (!bDetermined)
        BSE_TRACE("I", kDocComponent,
                  "Context dependency of %s (%d 0 obj) is requested but not yet determined. Using conservative "
                  "approximation.",
                  szKind, ObjectNumber(pObject));
    return nMask;
}

// Appends to what the list already holds, with a comma between names, in the order of the table
// and not of the bit values: 0x41 gives "flatness tolerance,fill color", and 0x6 "rendering
// intent,blend mode". Bit 0x10 has no row and adds no text.
void AppendDependencyNames(std::string& list, uint32_t nMask) {
    for (const SDependencyName& n : kDependencyNames) {
        if ((nMask & n.m_nBit) == 0)
            continue;
        if (!list.empty())
            list += ',';
        list += n.m_szName;
    }
}

// Forms ----------------------------------------------------------------------------------------

CForm::CForm(PDF::CObject* pForm, CDocument* pDocument, PDF::CObject* pParentResources, const SGraphicsState& context,
             bool bKnockout)
    : m_pForm(pForm), m_pDocument(pDocument), m_pParentResources(pParentResources), m_context(Recorded(context)),
      m_bKnockout(bKnockout) {
    // A transparency group starts with certain state values at their defaults whatever the caller
    // has set. State and mask have to change together: the defaults make the content start right,
    // and the cleared bits let callers that differ only in those values share this instance. The
    // test reads m_pForm, so it can run only after the initialisers.
    if (IsTransparencyGroup()) {
        m_context.SetDefaults(pDocument, kGroupResetBits);
        m_nMask &= ~kGroupResetBits;
    }
}

// For a form created in this document. It starts from the document's default state and inherits
// nothing, so its mask is 0 and already determined, and asking for the dependency leaves no trace.
CForm::CForm(PDF::CObject* pForm, CDocument* pDocument)
    : m_pForm(pForm), m_pDocument(pDocument), m_context(pDocument), m_nMask(0), m_bDetermined(true) {}

bool CForm::IsTransparencyGroup() {
    PDF::CObject* pGroup = EntryOf(m_pForm.Get(), "Group");
    return PDF::IsName(EntryOf(pGroup, "S"), "Transparency");
}

int CForm::GetGroupFlags() {
    if (!IsTransparencyGroup())
        return m_bKnockout ? eKnockout : 0;
    PDF::CObject* pGroup = EntryOf(m_pForm.Get(), "Group");
    return (ContextBool(pGroup, "I") ? eIsolated : 0) | (ContextBool(pGroup, "K") ? eKnockout : 0);
}

// A group without a CS entry gives null, which is no error: in PDF such a group takes over the
// colour space of its parent.
BSE::CObjectPtr<BSE::IObject> CForm::GetColorSpace() {
    PDF::CObject* pGroup = EntryOf(m_pForm.Get(), "Group");
    PDF::CObject* pSpace = EntryOf(pGroup, "CS");
    if (pSpace == nullptr || m_pDocument == nullptr)
        return nullptr;
    PDF::CColorSpace* p = PDF::CreateColorSpace(m_pDocument, pSpace);
    return BSE::CObjectPtr<BSE::IObject>(p != nullptr ? PDF::CColorSpace::AsInterface(p) : nullptr);
}

// The box is written in either case. The result tells only whether there is an entry, not whether
// the box has an area, unlike CType3Font::GetFontBBox.
bool CForm::GetBBox(BSE::CRect& box) {
    PDF::CObject* p = EntryOf(m_pForm.Get(), "BBox");
    box = PDF::ReadRect(p);
    return p != nullptr;
}

BSE::CTransformMatrix CForm::GetMatrix() { return PDF::ReadMatrix(EntryOf(m_pForm.Get(), "Matrix")); }

// The extractor gets the state recorded in this instance and not the caller's current one. The two
// agree in the bits the form depends on, which is what the lookup compared.
BSE::CObjectPtr<DOC::IExtractor<DOC::COperator>> CForm::CreateExtractor(BSE::IErrorContext* pContext) {
    return BSE::CObjectPtr<DOC::IExtractor<DOC::COperator>>(
        new CContentExtractor(m_pDocument, this, &m_context, pContext));
}

BSE::CObjectPtr<DOC::IGenerator<DOC::COperator>> CForm::CreateGenerator(BSE::IErrorContext* pContext) {
    return BSE::CObjectPtr<DOC::IGenerator<DOC::COperator>>(
        new CContentGenerator(m_pDocument, this, static_cast<DOC::IResource*>(this), pContext));
}

BSE::CObjectPtr<DOC::IExtractor<BSE::CObjectPtr<DOC::IResource>>>
CForm::CreateResourceExtractor(BSE::IErrorContext* pContext) {
    return BSE::CObjectPtr<DOC::IExtractor<BSE::CObjectPtr<DOC::IResource>>>(
        new CResourceExtractor(m_pDocument, GetResources(false)->Get(), pContext));
}

BSE::CObjectPtr<DOC::IResourceContainer> CForm::GetResourceContainer() {
    return BSE::CObjectPtr<DOC::IResourceContainer>(m_pDocument);
}

bool CForm::Flush() {
    // Written once its content is complete (the generator's release stores it).
    return m_pForm.IsNull() || m_pForm->Flush(true);
}

// A form without its own Resources uses those of the content that invokes it, as old PDF files do.
// The parent's dictionary is then kept in m_resources, so later calls answer it too, also those
// with bCreate. When the first call has bCreate set, the form gets a dictionary of its own instead
// and the parent is not consulted.
PDF::CResources* CForm::GetResources(bool bCreate) {
    if (!OwnResources(m_resources, m_pForm.Get(), bCreate) && !m_pParentResources.IsNull())
        m_resources.SetObject(m_pParentResources);
    return &m_resources;
}

BSE::CObjectPtr<PDF::IByteStream> CForm::GetContentStream() { return DecodedData(m_pForm.Get()); }

bool CForm::SetContent(PDF::IByteStream* pStream) {
    WriteContent(m_pForm.Get(), pStream);
    return true;
}

// Replaces the mask and does not merge it, so bits the constructor cleared are back if nMask holds
// them. From here on GetContextDependency answers without a trace, and lookups compare this
// instance by the new mask.
void CForm::SetContextDependency(int nMask) {
    m_nMask = static_cast<uint32_t>(nMask);
    m_bDetermined = true;
}

uint32_t CForm::GetContextDependency() {
    return TracedDependency(m_nMask, m_bDetermined, "form xobject", m_pForm.Get());
}

// Tiling patterns ------------------------------------------------------------------------------

CTilingPattern::CTilingPattern(PDF::CObject* pPattern, CDocument* pDocument, const SGraphicsState& context)
    : m_pPattern(pPattern), m_pDocument(pDocument), m_context(Recorded(context)) {
    // A pattern cell gets the same resets as a transparency group, here without a condition. As
    // there, the values and the mask bits go together, so painting with the pattern under
    // different values of these bits does not need a second instance.
    m_context.SetDefaults(pDocument, kGroupResetBits);
    m_nMask &= ~kGroupResetBits;
    // The cell of an uncoloured pattern only gives a shape, and its colour comes from the place
    // where it is used. Its further reset bits therefore leave the mask as well, and uses that
    // differ only in them find the same instance.
    if (!IsColoured()) {
        m_context.SetDefaults(pDocument, kUncolouredResetBits);
        m_nMask &= ~kUncolouredResetBits;
    }
}

// Only 2 means uncoloured. Patterns reach this class with 1 or 2, since GetPattern turns away
// other values and CreateTilingPattern writes one of the two.
bool CTilingPattern::IsColoured() { return IntegerOf(m_pPattern.Get(), "PaintType") != 2; }

// Callers can rely on a result from 1 to 3. Anything else, for example 4, is traced and answered
// as 1, the constant spacing type of PDF.
int CTilingPattern::GetTilingType() {
    const int64_t n = IntegerOf(m_pPattern.Get(), "TilingType");
    if (n >= 1 && n <= 3)
        return static_cast<int>(n);
    BSE_TRACE("E", kDocComponent, "invalid tiling type %d", static_cast<int>(n));
    return 1;
}

bool CTilingPattern::GetBBox(BSE::CRect& box) {
    PDF::CObject* p = EntryOf(m_pPattern.Get(), "BBox");
    box = PDF::ReadRect(p);
    return p != nullptr;
}

// An entry that is missing or no number gives 0 and no trace. PDF allows negative steps but not 0,
// so callers must check for 0 before they divide by a step or advance by it.
void CTilingPattern::GetStep(double& dX, double& dY) {
    PDF::CObject* pX = EntryOf(m_pPattern.Get(), "XStep");
    PDF::CObject* pY = EntryOf(m_pPattern.Get(), "YStep");
    dX = pX != nullptr && (pX->IsInteger() || pX->IsReal()) ? pX->GetRealValue() : 0;
    dY = pY != nullptr && (pY->IsInteger() || pY->IsReal()) ? pY->GetRealValue() : 0;
}

BSE::CTransformMatrix CTilingPattern::GetMatrix() { return PDF::ReadMatrix(EntryOf(m_pPattern.Get(), "Matrix")); }

BSE::CObjectPtr<DOC::IExtractor<DOC::COperator>> CTilingPattern::CreateExtractor(BSE::IErrorContext* pContext) {
    return BSE::CObjectPtr<DOC::IExtractor<DOC::COperator>>(
        new CContentExtractor(m_pDocument, this, &m_context, pContext));
}

BSE::CObjectPtr<DOC::IGenerator<DOC::COperator>> CTilingPattern::CreateGenerator(BSE::IErrorContext* pContext) {
    return BSE::CObjectPtr<DOC::IGenerator<DOC::COperator>>(
        new CContentGenerator(m_pDocument, this, static_cast<DOC::IResource*>(this), pContext));
}

BSE::CObjectPtr<DOC::IExtractor<BSE::CObjectPtr<DOC::IResource>>>
CTilingPattern::CreateResourceExtractor(BSE::IErrorContext* pContext) {
    return BSE::CObjectPtr<DOC::IExtractor<BSE::CObjectPtr<DOC::IResource>>>(
        new CResourceExtractor(m_pDocument, GetResources(false)->Get(), pContext));
}

BSE::CObjectPtr<DOC::IResourceContainer> CTilingPattern::GetResourceContainer() {
    return BSE::CObjectPtr<DOC::IResourceContainer>(m_pDocument);
}

bool CTilingPattern::Flush() {
    // Written once its content is complete (the generator's release stores it).
    return m_pPattern.IsNull() || m_pPattern->Flush(true);
}

// There is no parent to fall back on, unlike with forms. Without a Resources entry and without
// bCreate the result is a valid pointer to an empty CResources, so callers test its content and
// not the pointer.
PDF::CResources* CTilingPattern::GetResources(bool bCreate) {
    OwnResources(m_resources, m_pPattern.Get(), bCreate);
    return &m_resources;
}

BSE::CObjectPtr<PDF::IByteStream> CTilingPattern::GetContentStream() { return DecodedData(m_pPattern.Get()); }

bool CTilingPattern::SetContent(PDF::IByteStream* pStream) {
    WriteContent(m_pPattern.Get(), pStream);
    return true;
}

void CTilingPattern::SetContextDependency(int nMask) {
    m_nMask = static_cast<uint32_t>(nMask);
    m_bDetermined = true;
}

uint32_t CTilingPattern::GetContextDependency() {
    return TracedDependency(m_nMask, m_bDetermined, "tiling pattern", m_pPattern.Get());
}

// Glyph procedures -----------------------------------------------------------------------------

CCharProc::CCharProc(const char* szName, PDF::CObject* pStream, PDF::CObject* pResources, CDocument* pDocument,
                     const SGraphicsState& context, bool bKnockout, const BSE::CRect& fontBox)
    : m_name(szName != nullptr ? szName : ""), m_pStream(pStream), m_pDocument(pDocument),
      m_context(Recorded(context)), m_bKnockout(bKnockout) {
    if (pResources != nullptr)
        m_resources.SetObject(PDF::CObjectPtr(pResources));
    // The glyph's content is scanned once here for its width operator, so that colour, width and
    // box are known without running an extractor. Without decodable data the constructor stops,
    // and these members keep their initial values.
    BSE::CObjectPtr<PDF::IByteStream> pData = DecodedData(pStream);
    if (!pData)
        return;
    // A font box without width or height says nothing about the glyphs; Type 3 fonts often give 0
    // 0 0 0 to mean just that. It counts as absent then, and the scan starts from a zero box and
    // with other flags.
    const bool bBox = fontBox.x1 != fontBox.x2 && fontBox.y1 != fontBox.y2;
    double box[4] = {0, 0, 0, 0};
    if (bBox) {
        box[0] = fontBox.x1;
        box[1] = fontBox.y1;
        box[2] = fontBox.x2;
        box[3] = fontBox.y2;
    }
    bool bColoured = false;
    double dWidth = 0;
    CCharProcTypeParser parser(pDocument, pData.Get());
    // Colour and width are taken over only when the scan succeeds. The array is handed in holding
    // the font box, if there is one, and m_box is read from it afterwards in both cases, so a
    // failed scan does not by itself leave the glyph without a box.
    if (parser.Analyze(bColoured, dWidth, box, bBox ? 6u : 2u)) {
        m_bColoured = bColoured;
        m_dWidth = dWidth;
    }
    m_box = BSE::CRect(box[0], box[1], box[2], box[3]);
}

// For a glyph made in this document: colour, box and width come from the caller, so the stream is
// not scanned. The state is the document's default one. Unlike in the matching form constructor
// the mask is not set here and keeps the value the class gives it until SetContextDependency is
// called.
CCharProc::CCharProc(const char* szName, PDF::CObject* pStream, PDF::CObject* pResources, CDocument* pDocument,
                     bool bColoured, const BSE::CRect& box, double dWidth)
    : m_name(szName != nullptr ? szName : ""), m_pStream(pStream), m_pDocument(pDocument), m_bColoured(bColoured),
      m_dWidth(dWidth), m_box(box), m_context(pDocument) {
    if (pResources != nullptr)
        m_resources.SetObject(PDF::CObjectPtr(pResources));
}

BSE::CObjectPtr<DOC::IExtractor<DOC::COperator>> CCharProc::CreateExtractor(BSE::IErrorContext* pContext) {
    return BSE::CObjectPtr<DOC::IExtractor<DOC::COperator>>(
        new CContentExtractor(m_pDocument, this, &m_context, pContext));
}

// PDF wants the glyph metrics as the first operator of a glyph procedure, so they are written
// before the caller gets the generator. A coloured glyph states only its width; an uncoloured one
// also states its box, which must enclose all it paints. The vertical width is 0 in both cases.
BSE::CObjectPtr<DOC::IGenerator<DOC::COperator>> CCharProc::CreateGenerator(BSE::IErrorContext* pContext) {
    BSE::CObjectPtr<CContentGenerator> p(
        new CContentGenerator(m_pDocument, this, static_cast<DOC::IResource*>(this), pContext));
    if (m_bColoured)
        p->WriteGlyphWidth(m_dWidth, 0);
    else
        p->WriteGlyphWidthAndBBox(m_dWidth, 0, m_box.x1, m_box.y1, m_box.x2, m_box.y2);
    return BSE::CObjectPtr<DOC::IGenerator<DOC::COperator>>(p.Get());
}

BSE::CObjectPtr<DOC::IExtractor<BSE::CObjectPtr<DOC::IResource>>>
CCharProc::CreateResourceExtractor(BSE::IErrorContext* pContext) {
    return BSE::CObjectPtr<DOC::IExtractor<BSE::CObjectPtr<DOC::IResource>>>(
        new CResourceExtractor(m_pDocument, m_resources.Get(), pContext));
}

BSE::CObjectPtr<DOC::IResourceContainer> CCharProc::GetResourceContainer() {
    return BSE::CObjectPtr<DOC::IResourceContainer>(m_pDocument);
}

// The flag is ignored and no dictionary is ever added to the glyph stream. The resources are those
// given to the constructor, so a glyph that was given none answers an empty CResources.
PDF::CResources* CCharProc::GetResources(bool) { return &m_resources; }

BSE::CObjectPtr<PDF::IByteStream> CCharProc::GetContentStream() { return DecodedData(m_pStream.Get()); }

bool CCharProc::SetContent(PDF::IByteStream* pStream) {
    WriteContent(m_pStream.Get(), pStream);
    return true;
}

void CCharProc::SetContextDependency(int nMask) {
    m_nMask = static_cast<uint32_t>(nMask);
    m_bDetermined = true;
}

uint32_t CCharProc::GetContextDependency() {
    return TracedDependency(m_nMask, m_bDetermined, "char proc", m_pStream.Get());
}

BSE::CObjectPtr<DOC::ICharProc> CCharProcExtractor::GetNext() {
    if (m_nPosition >= m_list.size())
        return nullptr;
    BSE::IObject* p = m_list[m_nPosition++].Get();
    auto* pCharProc = p != nullptr ? dynamic_cast<CCharProc*>(p) : nullptr;
    return BSE::CObjectPtr<DOC::ICharProc>(pCharProc);
}

// Type 3 fonts ---------------------------------------------------------------------------------

CType3Font::CType3Font(PDF::CFont* pFont, CDocument* pDocument, DOC::ISimpleEncoding* pEncoding,
                       const SGraphicsState& context, bool bKnockout)
    : CFont(pFont, pDocument), m_pEncoding(pEncoding), m_context(context), m_bKnockout(bKnockout),
      m_nMask(0xFFFFFFFFu & ~kType3TextBits) {
    // The text bits get the same treatment as the group bits of a form: set to defaults here and
    // cleared from the mask in the initialiser list. Text shown under states that differ only in
    // these bits uses one font instance, and the glyphs inherit the cleaned state through
    // LoadCharProcs.
    m_context.SetDefaults(pDocument, kType3TextBits);
}

bool CType3Font::IsSymbolic() {
    DOC::CFontDescriptorInfo info;
    GetDescriptor(info);
    return (info.m_nFlags & PDF::eFontSymbolic) != 0;
}

// Type 3 fonts may come without a descriptor, as their glyphs are defined in the font itself. Only
// the flags are set then, so the font counts as symbolic, which is also what IsSymbolic reports,
// and the other fields of info stay as the caller passed them.
void CType3Font::GetDescriptor(DOC::CFontDescriptorInfo& info) {
    if (EntryOf(GetPdfObject(), "FontDescriptor") != nullptr) {
        CFont::GetDescriptor(info);
        return;
    }
    info.m_nFlags = PDF::eFontSymbolic;
}

// False means that there is no usable box: the entry is missing, or the box has no width or no
// height. The box is written in each case. Normalising puts the corners in order first, so a box
// given from its top right to its bottom left corner is accepted as well.
bool CType3Font::GetFontBBox(BSE::CRect& box) {
    PDF::CObject* p = EntryOf(GetPdfObject(), "FontBBox");
    if (p == nullptr) {
        box = BSE::CRect();
        return false;
    }
    box = PDF::ReadRect(p);
    box.Normalize();
    return box.x1 != box.x2 && box.y1 != box.y2;
}

BSE::CTransformMatrix CType3Font::GetFontMatrix() { return PDF::ReadMatrix(EntryOf(GetPdfObject(), "FontMatrix")); }

// Accepts only glyphs of this library that have a PDF object, since that object is what goes into
// the dictionary under the glyph's name. A missing CharProcs entry, or one that is no dictionary,
// is replaced by a new dictionary. Glyphs have to be added before the first extractor is made,
// because LoadCharProcs fills its list from this dictionary only while the list is empty.
bool CType3Font::AddCharProc(DOC::ICharProc* pCharProc) {
    auto* p = pCharProc != nullptr ? dynamic_cast<CCharProc*>(pCharProc) : nullptr;
    PDF::CObject* pFont = GetPdfObject();
    if (p == nullptr || p->GetPdfObject() == nullptr || pFont == nullptr)
        return false;
    PDF::CObjectPtr pProcs((*pFont)["CharProcs"]);
    if (pProcs.IsNull() || !pProcs->IsDictionary()) {
        pProcs = new PDF::CDictionaryObject();
        pFont->AddEntry("CharProcs", pProcs);
    }
    std::string name;
    p->GetName(name);
    pProcs->AddEntry(name.c_str(), PDF::CObjectPtr(p->GetPdfObject()));
    return true;
}

BSE::CObjectPtr<DOC::IExtractor<BSE::CObjectPtr<DOC::ICharProc>>>
CType3Font::CreateCharProcExtractor(BSE::IErrorContext* pContext) {
    // Besides serving the extractor, the loaded list is what GetContextDependency works from;
    // before the first call here, that method has only the font's own mask to answer.
    LoadCharProcs(pContext);
    return BSE::CObjectPtr<DOC::IExtractor<BSE::CObjectPtr<DOC::ICharProc>>>(
        new CCharProcExtractor(static_cast<DOC::IType3Font*>(this), m_charProcs));
}

uint32_t CType3Font::GetContextDependency() {
    if (m_bDetermined)
        return m_nMask;
    // A font depends on whatever its glyphs depend on, so its mask is the union of theirs. Masks
    // 0x20 and 0x40, both determined, give 0x60, which is then kept for good. If one glyph is
    // still undetermined, the union counts as an approximation and is formed again on the next
    // call.
    if (!m_charProcs.empty()) {
        uint32_t nMask = 0;
        bool bAll = true;
        for (const auto& p : m_charProcs) {
            auto* pCharProc = dynamic_cast<CCharProc*>(p.Get());
            if (pCharProc == nullptr)
                continue;
            // Takes the stored mask and not GetContextDependency, which would leave a trace for
            // each undetermined glyph; the font traces once for all of them at the end.
            nMask |= pCharProc->GetStoredMask();
            bAll = bAll && pCharProc->IsDetermined();
        }
        m_nMask = nMask;
        m_bDetermined = bAll;
        if (bAll)
            return m_nMask;
    }
    return TracedDependency(m_nMask, false, "type 3 font", GetPdfObject());
}

void CType3Font::LoadCharProcs(BSE::IErrorContext*) {
    if (!m_charProcs.empty())
        return;
    PDF::CObject* pProcs = EntryOf(GetPdfObject(), "CharProcs");
    if (pProcs == nullptr || !pProcs->IsDictionary())
        return;
    BSE::CRect box;
    // The result can be ignored: the box is written even on failure, and the constructor of
    // CCharProc checks for itself whether it has an area.
    GetFontBBox(box);
    for (int i = pProcs->GetBegin(); i != pProcs->GetEnd(); i = pProcs->GetNext(i)) {
        PDF::CObjectPtr pValue = pProcs->GetValue(i);
        PDF::CResources* pResources = GetResources(false);
        // Glyphs come from the document's lookup, so two instances of this font can share a glyph
        // whose own dependencies do not tell them apart. The state passed is that of the font,
        // with the text bits at their defaults, not the state of the text being shown.
        BSE::CObjectPtr<CCharProc> p = m_pDocument->GetCharProc(pProcs->GetKey(i), pValue.Get(), pResources->Get(),
                                                              m_context, m_bKnockout, box);
        m_charProcs.emplace_back(static_cast<DOC::ICharProc*>(p.Get()));
    }
}

PDF::CResources* CType3Font::GetResources(bool bCreate) {
    OwnResources(m_resources, GetPdfObject(), bCreate);
    return &m_resources;
}

// Soft masks -----------------------------------------------------------------------------------

CSoftMask::CSoftMask(PDF::CObject* pDictionary, const BSE::CTransformMatrix& matrix, CForm* pGroup,
                     CFunction* pTransfer)
    : m_pDictionary(pDictionary), m_matrix(matrix), m_pGroup(pGroup), m_pTransfer(pTransfer) {}

// Fixes the order of release, the transfer function before the group, whatever the order in which
// the members are declared.
CSoftMask::~CSoftMask() {
    m_pTransfer = nullptr;
    m_pGroup = nullptr;
}

DOC::ITransparencyGroup* CSoftMask::GetGroup() { return m_pGroup.Get(); }

// Answers 0 for alpha and 1 for luminosity, the same codes CreateSoftMask takes. Any other entry,
// or none, is traced and treated as alpha; the trace shows the text only if the entry is a name.
int CSoftMask::GetSubtype() {
    PDF::CObject* p = EntryOf(m_pDictionary.Get(), "S");
    if (PDF::IsName(p, "Alpha"))
        return 0;
    if (PDF::IsName(p, "Luminosity"))
        return 1;
    BSE_TRACE("E", kDocComponent, "invalid soft mask subtype %s",
              p != nullptr && p->IsName() && p->GetName() != nullptr ? p->GetName() : "");
    return 0;
}

DOC::IFunction* CSoftMask::GetTransferFunction() { return m_pTransfer.Get(); }

// Reads at most 32 components, the limit SetBackdropColor keeps too. An element that is no number
// becomes 0 and is not skipped, so the components after it keep their positions: [0.5 null 1]
// gives 0.5, 0, 1 with a count of 3. When the result is false the colour is left untouched.
bool CSoftMask::GetBackdropColor(DOC::CColorValue& color) {
    PDF::CObject* p = EntryOf(m_pDictionary.Get(), "BC");
    if (p == nullptr || !p->IsArray())
        return false;
    const int n = std::min(p->GetSize(), 32);
    for (int i = 0; i < n; ++i) {
        PDF::CObjectPtr e = (*p)[i];
        color.m_aComponents[i] = e && (e->IsInteger() || e->IsReal()) ? e->GetRealValue() : 0;
    }
    color.m_nCount = n;
    return true;
}

void CSoftMask::SetBackdropColor(const DOC::CColorValue& color) {
    if (m_pDictionary.IsNull())
        return;
    PDF::CObjectPtr pArray(new PDF::CArrayObject());
    for (int i = 0; i < color.m_nCount && i < 32; ++i)
        pArray->Add(PDF::CObjectPtr(new PDF::CRealObject(color.m_aComponents[i])));
    m_pDictionary->AddEntry("BC", pArray);
}

// A mask draws nothing but its group, so its dependency on the state is that of the group. Without
// a group it depends on nothing.
uint32_t CSoftMask::GetContextDependency() { return m_pGroup ? m_pGroup->GetContextDependency() : 0; }

// The static state only gives the reference something to refer to when there is no group. The
// dependency is 0 in that case, so none of its values matter in a comparison.
const SGraphicsState& CSoftMask::GetContext() {
    static const SGraphicsState kNone;
    return m_pGroup ? m_pGroup->GetContext() : kNone;
}

bool CSoftMask::InheritsKnockout() { return m_pGroup && m_pGroup->InheritsKnockout(); }

bool CSoftMask::GetKnockout() { return m_pGroup && m_pGroup->GetKnockout(); }

// Lookups --------------------------------------------------------------------------------------

namespace {

// The common instance lookup: the first instance of the list that fits, else a trace of the
// differences to every instance and a new one appended.
template <class T, class Fits, class Differences, class Make>
BSE::CObjectPtr<T> LookupInstance(std::vector<BSE::CObjectPtr<T>>& list, const char* szKind, int nNumber, Fits fits,
                                  Differences differences, Make make) {
    // Instances are tried from the oldest on and the first that fits is taken, even if a later one
    // fits as well.
    for (const BSE::CObjectPtr<T>& p : list)
        if (fits(p.Get()))
            return p;
    // The texts are built only while tracing is on, as they need a second comparison with each
    // instance. The first instance of an object is no duplicate and leaves no trace.
    if (!list.empty() && BSE::CTracer::IsEnabled()) {
        BSE_TRACE("D", kDocComponent, "Context dependent %s (%d 0 obj) was duplicated. Differences to cached objects:",
                  szKind, nNumber);
        for (const BSE::CObjectPtr<T>& p : list)
            BSE_TRACE("D", kDocComponent, "  - %s", differences(p.Get()).c_str());
    }
    // Making can fail, for example for a soft mask whose group is unusable. A null is returned but
    // not stored, because the callbacks use the instances of the list without a check; the next
    // lookup of the same object tries again.
    BSE::CObjectPtr<T> pNew = make();
    if (pNew)
        list.push_back(pNew);
    return pNew;
}

// The differences of an instance's context to the current one, with an extra word.
std::string DifferenceText(IContextDependentResource* p, const SGraphicsState& current, const char* szExtra) {
    std::string s;
    // Compare gives the differing bits among those the instance depends on, so differences that
    // did not matter for the lookup are not listed. A different line width together with the extra
    // word gives "line width,knockout".
    AppendDependencyNames(s, p->GetContext().Compare(current, p->GetContextDependency()));
    if (szExtra != nullptr) {
        if (!s.empty())
            s += ',';
        s += szExtra;
    }
    return s;
}

} // namespace

// Only streams can be forms. The instances are listed by the form's PDF object, so one form
// invoked under several states has several entries in one list, each with its own recorded state.
BSE::CObjectPtr<CForm> CResources::GetForm(PDF::CObject* pForm, PDF::CObject* pParentResources,
                                          const SGraphicsState& current, bool bKnockout) {
    if (pForm == nullptr || !pForm->IsStream())
        return nullptr;
    auto& list = m_forms[pForm];
    // Knockout separates instances only where the form takes it from its surroundings. A form that
    // does not inherit it fits under either value, so one instance serves both.
    auto knockoutDiffers = [&](CForm* p) { return p->InheritsKnockout() && p->GetKnockout() != bKnockout; };
    return LookupInstance<CForm>(
        list, "form", ObjectNumber(pForm),
        [&](CForm* p) { return p->GetContext().Compare(current, p->GetContextDependency()) == 0 && !knockoutDiffers(p); },
        [&](CForm* p) { return DifferenceText(p, current, knockoutDiffers(p) ? "knockout" : nullptr); },
        [&] { return BSE::CObjectPtr<CForm>(new CForm(pForm, m_pOwner, pParentResources, current, bKnockout)); });
}

BSE::CObjectPtr<CSoftMask> CResources::GetSoftMask(PDF::CObject* pDictionary, const BSE::CTransformMatrix& matrix,
                                                  PDF::CObject* pParentResources, const SGraphicsState& current,
                                                  BSE::IErrorContext* pContext) {
    if (pDictionary == nullptr || !pDictionary->IsDictionary())
        return nullptr;
    const int nNumber = ObjectNumber(pDictionary);
    std::vector<BSE::CObjectPtr<CSoftMask>>* pList;
    // An indirect dictionary is identified by its object number. A direct one has none, so it is
    // listed by a digest of its content, and equal masks written out in several places find the
    // same list.
    if (nNumber != 0) {
        pList = &m_softMasksByNumber[nNumber];
    } else {
        PDF::CObjectHasher hasher;
        const char* szKey = hasher.ComputeHash(pDictionary);
        pList = &m_softMasksByDigest[szKey != nullptr ? szKey : ""];
    }
    const double want[6] = {matrix.a, matrix.b, matrix.c, matrix.d, matrix.e, matrix.f};
    // The matrix is compared next to the state because a soft mask is placed by the transformation
    // in force when it is set, so the same dictionary can mean masks in different places. Offsets
    // 12 and 12.0004 fit each other, 12 and 12.001 do not. The negated comparison also turns away
    // a NaN, which a plain test for a larger difference would let pass.
    auto matrixFits = [&](CSoftMask* p) {
        const BSE::CTransformMatrix m = p->GetMatrix();
        const double have[6] = {m.a, m.b, m.c, m.d, m.e, m.f};
        // Less than a thousandth apart, as the values are written (0.001 itself, even when the
        // doubles' difference falls a little short of it, is apart).
        for (int i = 0; i < 6; ++i)
            if (!(std::fabs(have[i] - want[i]) < 0.001 - 1e-9))
                return false;
        return true;
    };
    return LookupInstance<CSoftMask>(
        *pList, "soft mask", nNumber,
        [&](CSoftMask* p) {
            return p->GetContext().Compare(current, p->GetContextDependency()) == 0 && matrixFits(p);
        },
        [&](CSoftMask* p) { return DifferenceText(p, current, matrixFits(p) ? nullptr : "transform matrix"); },
        [&]() -> BSE::CObjectPtr<CSoftMask> {
            // The group goes through the form lookup with the same state, so masks that differ
            // only in their matrix can share one group. Knockout is passed as off, since a mask's
            // group is drawn on its own and not as an element of the surrounding group.
            BSE::CObjectPtr<CForm> pGroup =
                GetForm(EntryOf(pDictionary, "G"), pParentResources, current, false);
            // PDF requires a transparency group here. A missing G entry, or a form without such a
            // group, gives no mask at all.
            if (!pGroup || !pGroup->IsTransparencyGroup())
                return nullptr;
            PDF::CObject* pTR = EntryOf(pDictionary, "TR");
            BSE::CObjectPtr<CFunction> pTransfer;
            // Identity means the same as no entry, so both leave the function null, and users of
            // the mask need to handle only that one case.
            if (pTR != nullptr && !PDF::IsName(pTR, "Identity"))
                pTransfer = GetFunction(pTR, pContext);
            return BSE::CObjectPtr<CSoftMask>(new CSoftMask(pDictionary, matrix, pGroup, pTransfer));
        });
}

BSE::CObjectPtr<DOC::IPattern> CResources::GetPattern(PDF::CObject* pPattern, const SGraphicsState& current,
                                                     BSE::IErrorContext* pContext) {
    if (pPattern == nullptr)
        return nullptr;
    // The pattern type decides the path. Shading patterns have no content stream that could
    // inherit state, so they go to a lookup that does not take the current state; only tiling
    // patterns are kept per state.
    const int64_t nType = IntegerOf(pPattern, "PatternType");
    if (nType == 2)
        return BSE::CObjectPtr<DOC::IPattern>(GetShadingPattern(pPattern, pContext).Get());
    if (nType != 1) {
        BSE_TRACE("E", kDocComponent, "Unknown pattern type %d", static_cast<int>(nType));
        return nullptr;
    }
    const int64_t nPaint = IntegerOf(pPattern, "PaintType");
    // Checked before the lookup, because CTilingPattern treats whatever is not 2 as coloured and
    // would accept a wrong value without notice.
    if (nPaint != 1 && nPaint != 2) {
        BSE_TRACE("E", kDocComponent, "Unknown tiling pattern paint type %d", static_cast<int>(nPaint));
        return nullptr;
    }
    if (!pPattern->IsStream())
        return nullptr;
    auto& list = m_tilingPatterns[pPattern];
    BSE::CObjectPtr<CTilingPattern> p = LookupInstance<CTilingPattern>(
        list, "tiling pattern", ObjectNumber(pPattern),
        [&](CTilingPattern* q) { return q->GetContext().Compare(current, q->GetContextDependency()) == 0; },
        [&](CTilingPattern* q) { return DifferenceText(q, current, nullptr); },
        [&] { return BSE::CObjectPtr<CTilingPattern>(new CTilingPattern(pPattern, m_pOwner, current)); });
    return BSE::CObjectPtr<DOC::IPattern>(p.Get());
}

// Listed by the font object, not by its dictionary, whose number is only used for the trace.
// Knockout must match in each case here, whereas a form is compared by it only when it inherits
// it.
BSE::CObjectPtr<CType3Font> CResources::GetType3Font(PDF::CFont* pFont, const SGraphicsState& current,
                                                    bool bKnockout, BSE::IErrorContext* pContext) {
    if (pFont == nullptr || !pFont->IsType3())
        return nullptr;
    auto& list = m_type3Fonts[pFont];
    auto fits = [&](CType3Font* p) {
        return p->GetKnockout() == bKnockout && p->GetContext().Compare(current, p->GetContextDependency()) == 0;
    };
    return LookupInstance<CType3Font>(
        list, "type 3 font", ObjectNumber(pFont->GetDictionary()), fits,
        [&](CType3Font* p) { return DifferenceText(p, current, p->GetKnockout() != bKnockout ? "knockout" : nullptr); },
        [&] {
            // The encoding is resolved only when a new instance is needed, so a repeated use of
            // the font in a fitting state does not pay for it.
            BSE::CObjectPtr<DOC::ISimpleEncoding> pEncoding = GetSimpleEncoding(pFont->GetEncoding(), pContext);
            return BSE::CObjectPtr<CType3Font>(new CType3Font(pFont, m_pOwner, pEncoding, current, bKnockout));
        });
}

// Entries of CharProcs that are no streams give null. The state compared is the one the caller
// passes, which from LoadCharProcs is the font's cleaned state, so differences in the text bits do
// not lead to further glyph instances.
BSE::CObjectPtr<CCharProc> CResources::GetCharProc(const char* szName, PDF::CObject* pStream,
                                                  PDF::CObject* pResources, const SGraphicsState& context,
                                                  bool bKnockout, const BSE::CRect& fontBox) {
    if (pStream == nullptr || !pStream->IsStream())
        return nullptr;
    auto& list = m_charProcs[pStream];
    auto fits = [&](CCharProc* p) {
        return p->GetKnockout() == bKnockout && p->GetContext().Compare(context, p->GetContextDependency()) == 0;
    };
    return LookupInstance<CCharProc>(
        list, "char proc", ObjectNumber(pStream), fits,
        [&](CCharProc* p) { return DifferenceText(p, context, p->GetKnockout() != bKnockout ? "knockout" : nullptr); },
        [&] {
            return BSE::CObjectPtr<CCharProc>(
                new CCharProc(szName, pStream, pResources, m_pOwner, context, bKnockout, fontBox));
        });
}

// Factories ------------------------------------------------------------------------------------

BSE::CObjectPtr<DOC::ITransparencyGroup> CDocument::CreateTransparencyGroup(const BSE::CRect& box,
                                                                           const BSE::CTransformMatrix& matrix,
                                                                           DOC::IColorSpace* pColorSpace,
                                                                           int nFlags) {
    // The new form is not entered in the lists of the lookups; a later GetForm for the same PDF
    // object makes its own instance. The caller holds the one returned here, fills it through its
    // generator, and can pass it to CreateSoftMask.
    PDF::CObjectPtr pForm = NewIndirectObject();
    if (pForm.IsNull())
        return nullptr;
    pForm->AddEntry("Type", PDF::CObjectPtr(new PDF::CNameObject("XObject")));
    pForm->AddEntry("Subtype", PDF::CObjectPtr(new PDF::CNameObject("Form")));
    pForm->AddEntry("FormType", PDF::CObjectPtr(new PDF::CIntegerObject(1)));
    pForm->AddEntry("BBox", PDF::CreateRectArray(box));
    if (!matrix.IsIdentity())
        pForm->AddEntry("Matrix", PDF::CreateMatrixArray(matrix));
    PDF::CObjectPtr pGroup(new PDF::CDictionaryObject());
    pGroup->AddEntry("S", PDF::CObjectPtr(new PDF::CNameObject("Transparency")));
    // The CS entry needs the PDF object behind the colour space, so one that is no
    // PDF::CColorSpace is left out and the group is written without the entry.
    if (auto* pSpace = pColorSpace != nullptr ? dynamic_cast<PDF::CColorSpace*>(pColorSpace) : nullptr)
        pGroup->AddEntry("CS", pSpace->GetObjectPtr());
    if (nFlags & DOC::ITransparencyGroup::eIsolated)
        pGroup->AddEntry("I", PDF::CObjectPtr(new PDF::CBooleanObject(true)));
    if (nFlags & DOC::ITransparencyGroup::eKnockout)
        pGroup->AddEntry("K", PDF::CObjectPtr(new PDF::CBooleanObject(true)));
    pForm->AddEntry("Group", pGroup);
    // Empty data is encoded at once, so that the object has stream data before a generator stores
    // the real content through SetContent.
    BSE::CObjectPtr<PDF::IByteStream> pEmpty(new BSE::CMemoryStream(0, 8192));
    pForm->Encode(pEmpty.Get(), nullptr, nullptr);
    return BSE::CObjectPtr<DOC::ITransparencyGroup>(new CForm(pForm, this));
}

BSE::CObjectPtr<DOC::ITilingPattern> CDocument::CreateTilingPattern(bool bColoured, int nTilingType,
                                                                   const BSE::CRect& box,
                                                                   const BSE::CTransformMatrix& matrix, double dXStep,
                                                                   double dYStep) {
    PDF::CObjectPtr pPattern = NewIndirectObject();
    if (pPattern.IsNull())
        return nullptr;
    pPattern->AddEntry("Type", PDF::CObjectPtr(new PDF::CNameObject("Pattern")));
    pPattern->AddEntry("PatternType", PDF::CObjectPtr(new PDF::CIntegerObject(1)));
    pPattern->AddEntry("PaintType", PDF::CObjectPtr(new PDF::CIntegerObject(bColoured ? 1 : 2)));
    pPattern->AddEntry("TilingType", PDF::CObjectPtr(new PDF::CIntegerObject(nTilingType)));
    pPattern->AddEntry("BBox", PDF::CreateRectArray(box));
    // Identity is the PDF default for the matrix, so leaving the entry out changes nothing for a
    // reader.
    if (!matrix.IsIdentity())
        pPattern->AddEntry("Matrix", PDF::CreateMatrixArray(matrix));
    pPattern->AddEntry("XStep", PDF::CObjectPtr(new PDF::CRealObject(dXStep)));
    pPattern->AddEntry("YStep", PDF::CObjectPtr(new PDF::CRealObject(dYStep)));
    BSE::CObjectPtr<BSE::CMemoryStream> pSpace(new BSE::CMemoryStream(0, 8192));
    // One space is valid content that draws nothing, so the pattern is well formed even if no
    // generator ever fills it.
    const unsigned char space = 0x20;
    pSpace->Write(&space, 1);
    pSpace->Reset();
    pPattern->Encode(pSpace.Get(), nullptr, nullptr);
    // There is no surrounding content yet, so the pattern records the document's defaults. The
    // constructor still applies its resets to them, and clears the matching mask bits, as for a
    // pattern read from a file.
    SGraphicsState defaults(this);
    return BSE::CObjectPtr<DOC::ITilingPattern>(new CTilingPattern(pPattern, this, defaults));
}

BSE::CObjectPtr<DOC::ISoftMask> CDocument::CreateSoftMask(const double matrix[6], DOC::ITransparencyGroup* pGroup,
                                                         int nSubtype, DOC::IFunction* pTransfer) {
    // The mask refers to the group's PDF object through G, so only a CForm will do; null or
    // another implementation is traced and gives no mask. The test comes before a new object is
    // requested, so a refused call does not leave an unused one behind.
    auto* pForm = pGroup != nullptr ? dynamic_cast<CForm*>(pGroup) : nullptr;
    if (pForm == nullptr) {
        BSE_TRACE("E", kDocComponent, "The group of a soft mask is no form of this document.");
        return nullptr;
    }
    PDF::CObjectPtr pMask = NewIndirectObject();
    if (pMask.IsNull())
        return nullptr;
    pMask->AddEntry("Type", PDF::CObjectPtr(new PDF::CNameObject("Mask")));
    pMask->AddEntry("G", PDF::CObjectPtr(pForm->GetPdfObject()));
    // Every code but 1 is written as Alpha, in line with GetSubtype, which falls back to alpha as
    // well.
    pMask->AddEntry("S", PDF::CObjectPtr(new PDF::CNameObject(nSubtype == 1 ? "Luminosity" : "Alpha")));
    CFunction* pFunction = pTransfer != nullptr ? CFunction::From(pTransfer) : nullptr;
    if (pTransfer != nullptr) {
        ReportNotImplemented(m_pContext, "function");
        if (pFunction != nullptr && pFunction->GetPdfObject() != nullptr)
            pMask->AddEntry("TR", PDF::CObjectPtr(pFunction->GetPdfObject()));
    }
    // The matrix is kept only in the wrapper and gets no entry in the dictionary, as PDF takes the
    // placement of a mask from the transformation in force when it is set. With a null matrix it
    // stays as constructed by default.
    BSE::CTransformMatrix m;
    if (matrix != nullptr)
        m = BSE::CTransformMatrix(matrix[0], matrix[1], matrix[2], matrix[3], matrix[4], matrix[5]);
    return BSE::CObjectPtr<DOC::ISoftMask>(new CSoftMask(pMask, m, pForm, pFunction));
}

BSE::CObjectPtr<DOC::ICharProc> CDocument::CreateCharProc(const char* szName, bool bColoured, const BSE::CRect& box,
                                                         double dWidth) {
    // Glyphs made here use the document's shared dictionary, since CCharProc::GetResources creates
    // none. Without it a generator would have no place to enter the fonts and images a glyph uses.
    PDF::CObjectPtr pShared = GetSharedResources();
    PDF::CObjectPtr pStream = NewIndirectObject();
    if (pStream.IsNull())
        return nullptr;
    BSE::CObjectPtr<BSE::CMemoryStream> pSpace(new BSE::CMemoryStream(0, 8192));
    const unsigned char space = 0x20;
    pSpace->Write(&space, 1);
    pSpace->Reset();
    pStream->Encode(pSpace.Get(), nullptr, nullptr);
    return BSE::CObjectPtr<DOC::ICharProc>(new CCharProc(szName, pStream, pShared.Get(), this, bColoured, box, dWidth));
}

} // namespace PDFDOC
