/*
 * Parses a content stream and writes it again through a generator, with its resources copied into
 * the target's resources. Most operator overrides let the base parser update m_state first and
 * then pass the values on to m_pGenerator. Path segments, clips and device colours chosen by name
 * are held back until an operator needs them. The map m_entered remembers under which name each
 * resource went into the copy, so that repeated uses agree. Copy sets up the generator and the
 * target context, and the operator methods depend on both.
 */
#include "pdf/content/contentcopier.h"
#include "pdf/document/visited.h"

#include <cstring>
#include <vector>

#include "base/limits.h"
#include "colour/pdfcolorspace.h"
#include "pdf/document/document.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/lexer.h"
#include "pdf/objects/values.h"
#include "text/fonts/font.h"

namespace PDF {

namespace {

// The pattern for a new resource name, used by EnterResource when the wanted name is taken in the
// target. Pattern and Properties may share "P%d" because each category has its own dictionary.
const char* FormatOf(const char* szCategory) {
    static const char* const kFormats[][2] = {
        {"ExtGState", "GS%d"}, {"ColorSpace", "CS%d"}, {"Pattern", "P%d"}, {"Shading", "Sh%d"},
        {"Font", "F%d"},       {"Properties", "P%d"},  {"XObject", "X%d"}};
    for (const auto& f : kFormats)
        if (std::strcmp(szCategory, f[0]) == 0)
            return f[1];
    return "R%d";
}

// What one operator may write per byte of its input and of the path pending before it (numbers
// written in full, strings escaped), and what it may write besides (the state it needs first).
constexpr int64_t kBytesPerInputByte = 4;
// An operator that read 10 bytes is therefore reckoned at 4 * 10 + 4096 = 4136 bytes of output.
constexpr int64_t kStateBytes = 4096;
// What closes a copy that ends early: "Q" for each saved state, "EMC", "ET", "n".
constexpr int64_t kClosingBytes = 2 * int64_t(kMaxGraphicsStateDepth) + 4 * kMarkedContentDepth + 64;

// Passes what the generator writes on to the copy's output and counts it (an output need not
// tell its position), so that the copy knows how long it is.
class CCountedOutput : public BSE::CObject, public IByteStream {
public:
    explicit CCountedOutput(IByteStream* pOutput) : m_pOutput(pOutput) {}
    bool IsValid() const override { return m_pOutput && m_pOutput->IsValid(); }
    // The output can only move forward: Reset fails, Seek succeeds just for the position already
    // reached, and Read gives nothing.
    bool Reset() override { return false; }
    std::int64_t GetLength() override { return m_nCount; }
    std::int64_t Tell() override { return m_nCount; }
    bool Seek(std::int64_t nPosition) override { return nPosition == m_nCount; }
    std::size_t Read(unsigned char*, std::size_t) override { return 0; }
    std::size_t Write(const unsigned char* pData, std::size_t n) override {
        // Counts what the output took, not what was offered, so a short write does not make the
        // copy look longer than it is.
        const std::size_t nWritten = m_pOutput->Write(pData, n);
        m_nCount += static_cast<std::int64_t>(nWritten);
        return nWritten;
    }

protected:
    ~CCountedOutput() override = default;

private:
    BSE::CObjectPtr<IByteStream> m_pOutput;
    std::int64_t m_nCount = 0;
};

// The key of a resource entered in the copy: its category and its name.
std::string EnteredKey(const char* szCategory, const char* szName) {
    std::string key(szCategory);
    // The zero byte keeps category and name apart: without it, "AB" with "C" and "A" with "BC"
    // would give the same key. Neither part can contain one, as both are C strings.
    key.push_back('\0');
    key += szName;
    return key;
}

bool IsDeviceFamily(CColorSpace* p) {
    if (p == nullptr)
        return false;
    // Relies on the device families standing next to each other in the enumeration, from
    // DeviceGray to DeviceCMYK. Spaces in this range are written by device colour operators and
    // need no resource.
    const int n = p->GetFamily();
    return n >= DOC::eFamilyDeviceGray && n <= DOC::eFamilyDeviceCMYK;
}

} // namespace

CContentCopier::CContentCopier(CDocument* pSource, IByteStream* pStream, const BSE::CRect& box, int nRotation,
                               CDocument* pTarget, CObjectTraverser* pOwner)
    : CContentParser(pSource, pStream, box, nRotation), m_pTarget(pTarget), m_pOwner(pOwner), m_path(32) {
    // Copy reads this setting again: when it has been switched off by then, the generator is told
    // not to clamp numbers either.
    SetNumberCheck(true);
}

CContentCopier::~CContentCopier() {
    // Releases the generator before any other member goes, whatever their order of declaration.
    m_pGenerator.reset();
}

int CContentCopier::OnOperator(int nCode) {
    // The copy ends at the last whole operator that keeps it below the bound of content that is
    // read, so that it reads back: what the operator and the path pending before it write is
    // estimated from their bytes.
    if (!HasRoomFor(kBytesPerInputByte * (GetBytesRead() - m_nPendingFrom) + kStateBytes))
        return -1;
    // Runs only when there is room, so an operator is written whole or not at all. While a path is
    // open, m_nPendingFrom stays where the path began, since the path is not written yet. A path
    // begun at byte 5000 and painted at byte 6000 is reckoned at 4 * 1000 + 4096 = 8096 bytes.
    const int n = CContentParser::OnOperator(nCode);
    if (!m_bPathOpen)
        m_nPendingFrom = GetBytesRead();
    return n;
}

bool CContentCopier::HasRoomFor(int64_t nBytes) {
    // Once full, the copy stays full. A shorter operator that would still fit must not follow one
    // that was left out, and the limit is reported a single time.
    if (m_bFull)
        return false;
    BSE::CBufferedOutputStream* pOutput = m_pGenerator ? m_pGenerator->GetOutput() : nullptr;
    const int64_t nWritten = pOutput != nullptr ? std::max<int64_t>(pOutput->Tell(), 0) : 0;
    // kClosingBytes is held in reserve, so that what closes the copy still fits after the last
    // operator accepted here.
    if (nWritten + nBytes + kClosingBytes < GetContentByteLimit())
        return true;
    m_bFull = true;
    Report(BSE::kLimitExceededCode);
    return false;
}

bool CContentCopier::Copy(CParserContext* pSource, CGeneratorContext* pTarget, IByteStream* pOutput,
                          bool bCompatibility) {
    if (pSource == nullptr || pTarget == nullptr)
        return false;
    // What an earlier Copy left behind is cleared, so that names and pending colours of one run do
    // not leak into the next.
    m_pTargetContext = pTarget;
    m_entered.clear();
    m_nPendingFrom = 0;
    m_bFull = false;
    m_bPendingStrokeColor = m_bPendingFillColor = false;
    m_pGenerator.reset();
    // The generator writes through the counter, whose Tell is what makes the position in
    // HasRoomFor reliable. A null output is passed on as null.
    BSE::CObjectPtr<IByteStream> pCounted(pOutput != nullptr ? new CCountedOutput(pOutput) : nullptr);
    m_pGenerator.reset(new CContentGeneratorEx(m_pTarget, &pTarget->m_resources, pCounted));
    if (m_bFullState)
        m_pGenerator->InvalidateState(false);
    if (!m_bNumberCheck)
        m_pGenerator->SetClampNumbers(false);
    // Default colour spaces act on device colours without being named by any operator, so no
    // operator method would ever copy them. They are entered before the parse, under their own
    // fixed names, because a renamed one would have no effect.
    CObjectPtr pSpaces = !pSource->m_resources.IsNull() && pSource->m_resources->IsDictionary()
                             ? pSource->m_resources["ColorSpace"]
                             : CObjectPtr();
    if (!pSpaces.IsNull() && pSpaces->IsDictionary()) {
        for (const char* szName : {"DefaultRGB", "DefaultCMYK", "DefaultGray"}) {
            CObjectPtr pEntry = pSpaces[szName];
            if (pEntry.IsNull())
                continue;
            CObjectPtr pCopy = CopyDefaultColorSpace(szName, pEntry);
            if (!pCopy.IsNull())
                pTarget->m_resources.SetResource("ColorSpace", szName, pCopy);
        }
    }
    // The generator, the target context and the default spaces are ready when BeginCopy runs.
    // EndCopy follows on failure as well as on success.
    BeginCopy(pSource);
    if (!Parse(pSource, bCompatibility)) {
        EndCopy();
        return false;
    }
    // Saves that the content left open, stored or only counted, are closed in the output too:
    // after "q q Q" one more "Q" is written.
    while (GetStateDepth() > 0 || m_nUnstoredSaves > 0)
        RestoreGraphicsState();
    EndCopy();
    return m_pGenerator->Close();
}

// Resources ------------------------------------------------------------------------------------

const char* CContentCopier::EnterResource(const char* szCategory, const char* szName,
                                          const CObjectPtr& pCopy) {
    if (szCategory == nullptr || szName == nullptr)
        return szName;
    const std::string key = EnteredKey(szCategory, szName);
    auto it = m_entered.find(key);
    // A recorded name is reused only for the same copy. Another copy under the same source name
    // goes through the steps below and replaces the record.
    if (it != m_entered.end() && it->second.m_pCopy == pCopy.Get())
        return it->second.m_name.c_str();
    SEntered entered;
    entered.m_pCopy = pCopy.Get();
    entered.m_name = szName;
    CResources* pTarget = m_pTargetContext != nullptr ? &m_pTargetContext->m_resources : nullptr;
    // Without a usable target dictionary or without a copy, nothing is entered, but the name is
    // still recorded and returned as it came.
    if (pTarget != nullptr && !pTarget->IsNull() && (*pTarget)->IsDictionary() && !pCopy.IsNull()) {
        CObjectPtr pCategory = (*pTarget)[szCategory];
        if (pCategory.IsNull() || !pCategory->IsDictionary()) {
            pCategory = new CDictionaryObject();
            (*pTarget)->AddEntry(szCategory, pCategory);
        }
        // A free name takes the copy, and a name that already stands for the same object is kept.
        // If the target's "F1" is another font, the copy gets a new name made from "F%d".
        CObjectPtr pExisting = pCategory[szName];
        if (pExisting.IsNull()) {
            pCategory->AddEntry(szName, pCopy);
        } else if (!IsSameObject(pExisting.Get(), pCopy.Get())) {
            // The name stands for another object: the copy goes in under a name of its own.
            const char* sz = pTarget->AddResource(m_pTarget, szCategory, FormatOf(szCategory), pCopy);
            if (sz != nullptr)
                entered.m_name = sz;
        }
    }
    // The returned text belongs to the map entry and lasts until that entry is replaced or the map
    // cleared. The assignment replaces the whole entry, including the source and held copy that
    // SetFont stores.
    SEntered& stored = m_entered[key];
    stored = std::move(entered);
    return stored.m_name.c_str();
}

const char* CContentCopier::CopyResource(const char* szCategory, const char* szName, CObject* pSource,
                                         FHook hook) {
    if (szCategory == nullptr || szName == nullptr)
        return szName;
    const std::string key = EnteredKey(szCategory, szName);
    auto it = m_entered.find(key);
    // The hook runs for the first use of a name; later uses get the recorded name without another
    // copy. This goes by name alone, so pSource is not compared with the earlier source.
    if (it != m_entered.end())
        return it->second.m_name.c_str();
    return EnterResource(szCategory, szName, (this->*hook)(pSource));
}

// Empty here; Copy calls the two around the parse.
void CContentCopier::BeginCopy(CParserContext*) {}
void CContentCopier::EndCopy() {}

// The name makes no difference here: a default space is copied like any other colour space.
CObjectPtr CContentCopier::CopyDefaultColorSpace(const char*, CObject* pObject) {
    return CopyColorSpace(pObject);
}

// Each copy hook asks the owner's traverser for the target's version of the object. Without an
// owner or an object it gives null, which EnterResource records as a name without a resource.
#define PDF_OWNER_TRAVERSE(Hook)                                                                             \
    CObjectPtr CContentCopier::Hook(CObject* pObject) {                                                      \
        return m_pOwner != nullptr && pObject != nullptr ? m_pOwner->Traverse(pObject) : CObjectPtr();       \
    }
PDF_OWNER_TRAVERSE(CopyExtGState)
PDF_OWNER_TRAVERSE(CopyColorSpace)
PDF_OWNER_TRAVERSE(CopyPattern)
PDF_OWNER_TRAVERSE(CopyFont)
PDF_OWNER_TRAVERSE(CopyShading)
PDF_OWNER_TRAVERSE(CopyProperties)
#undef PDF_OWNER_TRAVERSE

// Graphics state -------------------------------------------------------------------------------

void CContentCopier::SaveGraphicsState() {
    // A colour still pending belongs to the state outside the save. Written after "q", it would be
    // undone by the matching "Q", and what is painted after that would lack it.
    WritePendingColors();
    CContentParser::SaveGraphicsState();
    m_pGenerator->SaveGraphicsState();
}

void CContentCopier::RestoreGraphicsState() {
    // A "Q" without an open save is dropped, so the output has no more restores than saves.
    if (GetStateDepth() == 0 && m_nUnstoredSaves == 0)
        return;
    CContentParser::RestoreGraphicsState();
    m_pGenerator->RestoreGraphicsState();
    // Colours pending now were chosen inside the saved state and ended with it. Those from before
    // it were written by SaveGraphicsState.
    m_bPendingStrokeColor = m_bPendingFillColor = false;
}

// Operations the parser keeps in its state and the generator writes with the same values.
#define PDF_PASS_THROUGH(Operation, Writer, Parameters, Arguments)                                           \
    void CContentCopier::Operation Parameters {                                                              \
        CContentParser::Operation Arguments;                                                                 \
        m_pGenerator->Writer Arguments;                                                                      \
    }
// The macro takes two names because parser and generator can differ, as with SetTextLeading and
// SetLeading.
PDF_PASS_THROUGH(ConcatMatrix, ConcatMatrix, (double a, double b, double c, double d, double e, double f),
                 (a, b, c, d, e, f))
PDF_PASS_THROUGH(SetLineWidth, SetLineWidth, (double d), (d))
PDF_PASS_THROUGH(SetLineCap, SetLineCap, (int n), (n))
PDF_PASS_THROUGH(SetLineJoin, SetLineJoin, (int n), (n))
PDF_PASS_THROUGH(SetMiterLimit, SetMiterLimit, (double d), (d))
PDF_PASS_THROUGH(SetDashPattern, SetDashPattern, (const double* pValues, int nCount, double dPhase),
                 (pValues, nCount, dPhase))
PDF_PASS_THROUGH(SetRenderingIntent, SetRenderingIntent, (const char* szName), (szName))
PDF_PASS_THROUGH(SetFlatness, SetFlatness, (double d), (d))
PDF_PASS_THROUGH(BeginText, BeginText, (), ())
PDF_PASS_THROUGH(EndText, EndText, (), ())
PDF_PASS_THROUGH(MoveTextPosition, MoveTextPosition, (double tx, double ty), (tx, ty))
PDF_PASS_THROUGH(SetTextMatrix, SetTextMatrix, (double a, double b, double c, double d, double e, double f),
                 (a, b, c, d, e, f))
PDF_PASS_THROUGH(SetCharSpacing, SetCharSpacing, (double d), (d))
PDF_PASS_THROUGH(SetWordSpacing, SetWordSpacing, (double d), (d))
PDF_PASS_THROUGH(SetHorizontalScaling, SetHorizontalScaling, (double d), (d))
PDF_PASS_THROUGH(SetTextLeading, SetLeading, (double d), (d))
PDF_PASS_THROUGH(SetTextRenderingMode, SetTextRenderingMode, (int n), (n))
PDF_PASS_THROUGH(SetTextRise, SetTextRise, (double d), (d))
#undef PDF_PASS_THROUGH

void CContentCopier::SetExtGState(const char* szName) {
    // The base call must come first: TakeOverExtGState reads the resulting values from m_state.
    CContentParser::SetExtGState(szName);
    if (szName == nullptr || m_pContext == nullptr)
        return;
    CObjectPtr pSource = m_pContext->m_resources.GetExtGState(m_pDocument, szName);
    // A name that stands for no ExtGState (the parser reported it) sets nothing, as viewers
    // read it: the copy leaves it out rather than name a resource it cannot have.
    if (pSource.IsNull() || !pSource->IsDictionary())
        return;
    const char* szTarget = CopyResource("ExtGState", szName, pSource, &CContentCopier::CopyExtGState);
    m_pGenerator->WriteNamedExtGState(szTarget);
    // CopyResource returns just the name, so the copied object is fetched from the record. It is
    // needed to see whether the copy kept its Font entry.
    auto it = m_entered.find(EnteredKey("ExtGState", szName));
    TakeOverExtGState(pSource, it != m_entered.end() ? it->second.m_pCopy : nullptr);
}

// Tells the generator what the "gs" operator just changed. The source dictionary p says which
// parameters are concerned, but their values come from the parser's m_state. Both states get them:
// the requested one because the content asked for them, the written one because the ExtGState has
// put them into effect in the output. If one were left out, the two would disagree about a
// parameter that is already set.
void CContentCopier::TakeOverExtGState(CObject* p, CObject* pCopy) {
    const CGraphicsState& s = m_state;
    CGraphicsState& r = m_pGenerator->GetRequestedState();
    CGraphicsState& w = m_pGenerator->GetWrittenState();
    for (int pos = p->GetBegin(); pos != p->GetEnd(); pos = p->GetNext(pos)) {
        const char* szKey = p->GetKey(pos);
        if (szKey == nullptr)
            continue;
        const std::string key(szKey);
        for (CGraphicsState* t : {&r, &w}) {
            if (key == "LW") {
                t->m_dLineWidth = s.m_dLineWidth;
            } else if (key == "LC") {
                t->m_nLineCap = s.m_nLineCap;
            } else if (key == "LJ") {
                t->m_nLineJoin = s.m_nLineJoin;
            } else if (key == "ML") {
                t->m_dMiterLimit = s.m_dMiterLimit;
            } else if (key == "D") {
                // Count, values and phase form one dash pattern and move together. The whole array
                // is copied, whatever the count.
                t->m_nDashCount = s.m_nDashCount;
                std::memcpy(t->m_aDashValues, s.m_aDashValues, sizeof s.m_aDashValues);
                t->m_dDashPhase = s.m_dDashPhase;
            } else if (key == "RI") {
                t->m_nRenderingIntent = s.m_nRenderingIntent;
            } else if (key == "FL") {
                t->m_dFlatness = s.m_dFlatness;
            } else if (key == "SM") {
                t->m_dSmoothness = s.m_dSmoothness;
            } else if (key == "SA") {
                t->m_bStrokeAdjustment = s.m_bStrokeAdjustment;
            } else if (key == "OP") {
                t->m_bStrokeOverprint = s.m_bStrokeOverprint;
            } else if (key == "op") {
                t->m_bFillOverprint = s.m_bFillOverprint;
            } else if (key == "OPM") {
                t->m_nOverprintMode = s.m_nOverprintMode;
            } else if (key == "BM") {
                t->m_nBlendMode = s.m_nBlendMode;
            } else if (key == "SMask") {
                t->m_pSoftMask = s.m_pSoftMask;
            } else if (key == "CA") {
                t->m_dStrokeAlpha = s.m_dStrokeAlpha;
            } else if (key == "ca") {
                t->m_dFillAlpha = s.m_dFillAlpha;
            } else if (key == "AIS") {
                t->m_bAlphaIsShape = s.m_bAlphaIsShape;
            } else if (key == "TK") {
                t->m_bTextKnockout = s.m_bTextKnockout;
            }
        }
        // The font the entry names is requested by now (SetFont); the ExtGState wrote it when
        // its copy kept the entry (else the font is written as an operator before the text).
        if (key == "Font" && r.m_pFont != nullptr && pCopy != nullptr && !(*pCopy)["Font"].IsNull()) {
            w.m_pFont = r.m_pFont;
            w.m_dFontSize = r.m_dFontSize;
            w.m_bCompositeFont = r.m_bCompositeFont;
            w.m_bVertical = r.m_bVertical;
        }
    }
}

// Colour ---------------------------------------------------------------------------------------

void CContentCopier::WritePendingColors() {
    // Writes the current colour of a device space that was selected by name and had no colour set
    // since. It has to run before anything that paints or saves the state, as Paint,
    // SaveGraphicsState and the text methods do. Both flags are cleared, even if nothing was
    // written.
    if (m_bPendingStrokeColor && IsDeviceFamily(m_state.m_pStrokeColorSpace))
        m_pGenerator->WriteDeviceColor(m_state.m_pStrokeColorSpace->GetFamily(), m_state.m_strokeColor, true);
    if (m_bPendingFillColor && IsDeviceFamily(m_state.m_pFillColorSpace))
        m_pGenerator->WriteDeviceColor(m_state.m_pFillColorSpace->GetFamily(), m_state.m_fillColor, false);
    m_bPendingStrokeColor = m_bPendingFillColor = false;
}

void CContentCopier::SetStrokeColorSpace(const char* szName) {
    // The base call resolves the name first; ColorSpaceSelected works on the space it leaves in
    // m_state.
    CContentParser::SetStrokeColorSpace(szName);
    ColorSpaceSelected(true, szName);
}

void CContentCopier::SetFillColorSpace(const char* szName) {
    CContentParser::SetFillColorSpace(szName);
    ColorSpaceSelected(false, szName);
}

void CContentCopier::ColorSpaceSelected(bool bStroke, const char* szName) {
    CColorSpace* p = bStroke ? m_state.m_pStrokeColorSpace : m_state.m_pFillColorSpace;
    bool& bPending = bStroke ? m_bPendingStrokeColor : m_bPendingFillColor;
    // A new selection replaces the earlier one, so a colour still waiting for this side is no
    // longer wanted.
    bPending = false;
    if (szName == nullptr || p == nullptr)
        return;
    if (IsDeviceFamily(p)) {
        // Nothing is written yet, since a device colour operator sets space and colour at once.
        // For "/DeviceRGB cs 1 0 0 sc" only the red is written, by ColorSelected. If no colour
        // follows, WritePendingColors writes the initial one before the next painting.
        bPending = true;
        return;
    }
    // The name stays as it is unless the space has an object to copy or is the plain Pattern
    // space, which is entered as a name object.
    const char* szTarget = szName;
    if (p->GetObject() != nullptr)
        szTarget = CopyResource("ColorSpace", szName, p->GetObject(), &CContentCopier::CopyColorSpace);
    else if (p->GetFamily() == DOC::eFamilyPattern)
        szTarget = EnterResource("ColorSpace", szName, CObjectPtr(new CNameObject("Pattern")));
    if (bStroke)
        m_pGenerator->WriteStrokeColorSpace(szTarget);
    else
        m_pGenerator->WriteFillColorSpace(szTarget);
}

void CContentCopier::SetStrokeColor(const DOC::CColorValue& color, const char* szPattern) {
    CContentParser::SetStrokeColor(color, szPattern);
    ColorSelected(true, color, szPattern);
}

void CContentCopier::SetFillColor(const DOC::CColorValue& color, const char* szPattern) {
    CContentParser::SetFillColor(color, szPattern);
    ColorSelected(false, color, szPattern);
}

void CContentCopier::ColorSelected(bool bStroke, const DOC::CColorValue& color, const char* szPattern) {
    // Three cases follow: a pattern by its copied name, a device colour by its own operator, and
    // other spaces by their components alone. Any of them settles the colour, so the pending flag
    // of this side is cleared first.
    CColorSpace* p = bStroke ? m_state.m_pStrokeColorSpace : m_state.m_pFillColorSpace;
    if (p == nullptr)
        return;
    (bStroke ? m_bPendingStrokeColor : m_bPendingFillColor) = false;
    if (szPattern != nullptr) {
        CObject* pPattern = bStroke ? m_state.m_pStrokePattern.Get() : m_state.m_pFillPattern.Get();
        // (No pattern: the name names none, and none was selected before. A name that names none
        // after another pattern leaves that one selected, as viewers draw it: nothing is written,
        // as the name would name no pattern of the output either.)
        if (pPattern == nullptr ||
            (m_pContext != nullptr && m_pContext->m_resources.GetPattern(m_pDocument, szPattern).IsNull()))
            return;
        // The components go along with the pattern name, because an uncoloured tiling pattern
        // takes its colour from them.
        m_pGenerator->WriteColorN(
            color, CopyResource("Pattern", szPattern, pPattern, &CContentCopier::CopyPattern), bStroke);
    } else if (IsDeviceFamily(p)) {
        // Takes the value the parser keeps in m_state, the same source WritePendingColors uses,
        // and not the operand.
        m_pGenerator->WriteDeviceColor(p->GetFamily(), bStroke ? m_state.m_strokeColor : m_state.m_fillColor,
                                       bStroke);
    } else {
        m_pGenerator->WriteColorN(color, nullptr, bStroke);
    }
}

// Paths and painting ---------------------------------------------------------------------------

void CContentCopier::EmitPath() {
    // Writes the collected path and then its clip operator, since PDF wants the clip between the
    // path and the operator that paints or ends it. The path is cleared so that it is not written
    // twice. A clip without a path is dropped.
    if (!m_path.IsEmpty()) {
        m_path.WriteTo(*m_pGenerator);
        m_path.Clear();
        if (m_bClipPending)
            m_pGenerator->Clip();
    }
    m_bClipPending = false;
}

void CContentCopier::PaintShading(const char* szName) {
    if (szName == nullptr)
        return;
    // A path collected so far is written before the shading operator, so that the order of the
    // content is kept.
    EmitPath();
    CObjectPtr pSource =
        m_pContext != nullptr ? m_pContext->m_resources.GetShading(m_pDocument, szName) : CObjectPtr();
    AfterPath();
    // A shading that is not found still goes through CopyResource; with a null copy its name is
    // written unchanged.
    m_pGenerator->PaintShading(CopyResource("Shading", szName, pSource, &CContentCopier::CopyShading));
}

void CContentCopier::MoveTo(double x, double y) {
    // Segments are gathered in m_path and reach the generator through EmitPath, which lets colours
    // be written ahead of the whole path.
    m_path.MoveTo(x, y);
}

void CContentCopier::LineTo(double x, double y) {
    // A line without a starting point is dropped; curves and closing are treated alike.
    if (!m_path.IsEmpty())
        m_path.LineTo(x, y);
}

void CContentCopier::CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
    if (!m_path.IsEmpty())
        m_path.CurveTo(x1, y1, x2, y2, x3, y3);
}

void CContentCopier::Rectangle(double x, double y, double w, double h) {
    // A rectangle starts a subpath of its own, so it needs no earlier point.
    m_path.Rectangle(x, y, w, h);
}

void CContentCopier::Clip() {
    // Only noted here: the operator is written by EmitPath, after the whole path.
    m_bClipPending = true;
}

void CContentCopier::ClosePath() {
    if (!m_path.IsEmpty())
        m_path.ClosePath();
}

void CContentCopier::SetFillRule(bool bEvenOdd) {
    m_pGenerator->SetFillEvenOdd(bEvenOdd);
}

void CContentCopier::SetClipRule(bool bEvenOdd) {
    // The rule is kept here as well as in the generator, and it must be set before EmitPath writes
    // the clip.
    m_bClipEvenOdd = bEvenOdd;
    m_pGenerator->SetClipEvenOdd(bEvenOdd);
}

// Takes up a clip whose path has not been ended yet. Rule 0 means there is none, 2 means even-odd,
// and other values mean nonzero winding.
void CContentCopier::ContinuePendingClip(int nRule) {
    if (nRule == 0)
        return;
    SetClipRule(nRule == 2);
    m_bClipPending = true;
}

void CContentCopier::Paint(bool (CContentGenerator::*pfnPaint)()) {
    // The order matters: PDF allows no colour operator between a path and its painting operator,
    // so pending colours go out before the path, and the painting operator follows directly after
    // it.
    WritePendingColors();
    EmitPath();
    (m_pGenerator.get()->*pfnPaint)();
    AfterPath();
}

void CContentCopier::Stroke() {
    Paint(&CContentGenerator::Stroke);
}

void CContentCopier::Fill() {
    Paint(&CContentGenerator::Fill);
}

void CContentCopier::FillAndStroke() {
    Paint(&CContentGenerator::FillAndStroke);
}

void CContentCopier::EndPath() {
    // Remembered now, because EmitPath clears the flag.
    const bool bClip = m_bClipPending;
    EmitPath();
    m_pGenerator->EndPath();
    AfterPath();
    // A path the content ends with: its clip operator is still left without a painting one.
    if (m_bEndingContent)
        m_bClipPending = bClip;
}

void CContentCopier::InlineImage(CObject* pImage) {
    if (pImage == nullptr)
        return;
    // An image mask is painted in the current fill colour, so that colour has to be in the output
    // first.
    WritePendingColors();
    // The entries are edited in the image's value dictionary where it has one, otherwise in the
    // image object itself.
    CObjectPtr pDict = pImage->GetValueObject();
    if (pDict.IsNull())
        pDict = pImage;
    // The colour space goes by its resource name, and the resource is copied.
    const char* szSpace = GetInlineImageColorSpaceName();
    if (szSpace != nullptr && m_pContext != nullptr) {
        CObjectPtr pResource = m_pContext->m_resources.GetResource("ColorSpace", szSpace);
        if (!pResource.IsNull()) {
            const char* szTarget =
                CopyResource("ColorSpace", szSpace, pResource, &CContentCopier::CopyColorSpace);
            // The full key is removed so that the space is named once, by the abbreviated key and
            // under the name the copy has in the target.
            pDict->DeleteEntry("ColorSpace");
            pDict->AddEntry("CS", CObjectPtr(new CNameObject(szTarget)));
        }
    }
    // PDF/A does not allow images to ask for interpolation, so the entry goes in both spellings.
    if (m_pTarget != nullptr && m_pTarget->GetCompliance() != nullptr &&
        m_pTarget->GetCompliance()->IsPDFA()) {
        pDict->DeleteEntry("I");
        pDict->DeleteEntry("Interpolate");
    }
    CObjectPtr pStream = pImage->GetStreamObject();
    IByteStream* pData = pStream.IsNull() ? nullptr : pStream->GetStream();
    // The image's data is checked against the bound by its own length. Without room the image is
    // left out, and as the copy is then full, the next operator ends it.
    if (HasRoomFor(InlineImageBytes(pData)))
        m_pGenerator->WriteInlineImage(pDict, pData);
}

int64_t CContentCopier::InlineImageBytes(IByteStream* pData) {
    const int64_t nData = pData != nullptr ? pData->GetLength() : 0;
    // Missing data or an unknown (negative) length counts as 0. Data of 5000 bytes is reckoned at
    // 5000 + 4096 = 9096.
    return (nData > 0 ? nData : 0) + kStateBytes;
}

void CContentCopier::PaintXObject(const char* szName) {
    m_bPathOpen = false;
    WritePendingColors();
    // A form shows its text in the font in effect where it is painted, where it sets none of its
    // own: the font set is written before any XObject but an image (by the name it is written
    // with, in the output's resources).
    CResources* pTarget = m_pTargetContext != nullptr ? &m_pTargetContext->m_resources : nullptr;
    // The name is looked up in the target's resources, not the source's, so the copied XObject
    // must have been entered there before this call.
    CObjectPtr pXObject = pTarget != nullptr && !pTarget->IsNull() && szName != nullptr
                              ? pTarget->GetResource("XObject", szName)
                              : CObjectPtr();
    CObjectPtr pSubtype = pXObject.IsNull() || !pXObject->IsDictionary() ? CObjectPtr() : (*pXObject)["Subtype"];
    // An XObject that is not found or has no Subtype name is treated like a form, so the font is
    // written for it too.
    if (pSubtype.IsNull() || !pSubtype->IsName() || std::strcmp(pSubtype->GetName(), "Image") != 0)
        m_pGenerator->FlushFont();
    m_pGenerator->PaintXObject(szName);
}

// Text -----------------------------------------------------------------------------------------

void CContentCopier::SetFont(const char* szName, double dSize) {
    CContentParser::SetFont(szName, dSize);
    CFont* pFont = m_state.m_pFont;
    // Without a font in the state or without a context there is nothing to copy, and the generator
    // keeps its font.
    if (pFont == nullptr || m_pContext == nullptr)
        return;
    // The font the content names, also where the parser put a default font in its place.
    CObjectPtr pObject =
        szName != nullptr ? m_pContext->m_resources.GetResource("Font", szName) : CObjectPtr();
    if (pObject.IsNull())
        pObject = pFont->GetDictionary();
    std::string name;
    if (szName != nullptr) {
        name = szName;
    } else {
        // A font can arrive without a name, as from an ExtGState. It is added to the source's
        // resources to obtain one, since the record and the output both need a name.
        const char* sz = m_pContext->m_resources.AddFont(m_pDocument, pObject);
        name = sz != nullptr ? sz : "";
    }
    // The font copied before under this name for this source object stands; otherwise the hook
    // copies it.
    const std::string key = EnteredKey("Font", name.c_str());
    auto it = m_entered.find(key);
    // The name alone is not enough: if it now leads to another source object, the font is copied
    // afresh.
    const bool bKnown = it != m_entered.end() && it->second.m_pSource == pObject.Get();
    CObjectPtr pCopy = bKnown ? it->second.m_pCopyHeld : CopyFont(pObject);
    const char* szTarget = EnterResource("Font", GetTargetFontName(name).c_str(), pCopy);
    // Looked up after EnterResource, which replaces the entry when the target name equals the
    // source name. The source and held copy stored here let the next SetFont skip the copying.
    SEntered& entered = m_entered[key];
    entered.m_pSource = pObject.Get();
    entered.m_pCopyHeld = pCopy;
    CFont* pTargetFont = pCopy.IsNull() || m_pTarget == nullptr ? nullptr : m_pTarget->GetFont(pCopy);
    if (pTargetFont != nullptr) {
        // Here the font and size are only requested; the generator writes them when text or
        // FlushFont calls for them.
        m_pGenerator->SetFont(pTargetFont);
        m_pGenerator->SetFontSize(dSize);
        return;
    }
    // No font object for the copy: the operator is written as it stands.
    m_pGenerator->WriteFont(szTarget, dSize);
    // The operator is already in the output, so both states take its size. The font is null in
    // both, as there is no object to stand for it.
    for (CGraphicsState* t : {&m_pGenerator->GetRequestedState(), &m_pGenerator->GetWrittenState()}) {
        t->m_pFont = nullptr;
        t->m_dFontSize = dSize;
    }
}

void CContentCopier::ShowText(const CString& text) {
    WritePendingColors();
    // The string is written before the base call moves the text matrix in m_state past it.
    // TextShown then hands the moved matrix to the generator.
    m_pGenerator->ShowString(text);
    CContentParser::ShowText(text);
    TextShown();
}

void CContentCopier::ShowTextArray(SOperand* pElements, int nCount) {
    WritePendingColors();
    // The same order as in ShowText: write first, then let the parser advance, then take over its
    // matrix.
    m_pGenerator->ShowStringArray(pElements, nCount);
    CContentParser::ShowTextArray(pElements, nCount);
    TextShown();
}

void CContentCopier::TextShown() {
    // The parser knows each font's advance (composite fonts too): the text matrix after the
    // strings is what both the request and the written content now hold.
    std::memcpy(m_pGenerator->GetRequestedState().m_aTextMatrix, m_state.m_aTextMatrix,
                sizeof m_state.m_aTextMatrix);
    std::memcpy(m_pGenerator->GetWrittenState().m_aTextMatrix, m_state.m_aTextMatrix,
                sizeof m_state.m_aTextMatrix);
}

// Marked content ---------------------------------------------------------------------------------

bool CContentCopier::RenamedProperties(SOperand* pProperties, int nCount, SOperand& renamed) {
    // Only a property list given by name can need another name. Inline dictionaries, and calls
    // without a context, are written as they stand.
    if (nCount != 1 || pProperties == nullptr || pProperties->m_nType != eTokName || m_pContext == nullptr)
        return false;
    const char* szName = pProperties->m_name.GetString();
    CObjectPtr pSource = m_pContext->m_resources.GetProperties(m_pDocument, szName);
    const char* szTarget = CopyResource("Properties", szName, pSource, &CContentCopier::CopyProperties);
    // An unchanged name needs no replacement, so the caller goes on with the original operand.
    if (szTarget == nullptr || std::strcmp(szTarget, szName) == 0)
        return false;
    // The new name goes into a copy, so that the parser's own operand is left alone.
    renamed = *pProperties;
    renamed.m_name = CName(szTarget);
    return true;
}

void CContentCopier::BeginMarkedContent(const char* szTag, SOperand* pProperties, int nCount) {
    SOperand renamed;
    // If "P1" was entered in the target as "P4", "/OC /P1 BDC" is written as "/OC /P4 BDC"; the
    // tag stays the same.
    if (RenamedProperties(pProperties, nCount, renamed))
        m_pGenerator->BeginMarkedContent(szTag, &renamed, 1);
    else
        m_pGenerator->BeginMarkedContent(szTag, pProperties, nCount);
}

void CContentCopier::MarkPoint(const char* szTag, SOperand* pProperties, int nCount) {
    SOperand renamed;
    // "DP" names its property list the same way as "BDC" and shares the renaming, and with it the
    // recorded names.
    if (RenamedProperties(pProperties, nCount, renamed))
        m_pGenerator->WriteMarkedContentPoint(szTag, &renamed, 1);
    else
        m_pGenerator->WriteMarkedContentPoint(szTag, pProperties, nCount);
}

void CContentCopier::EndMarkedContent() {
    m_pGenerator->EndMarkedContent();
}

} // namespace PDF
