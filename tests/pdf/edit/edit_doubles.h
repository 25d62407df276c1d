// Test doubles of the editing model: operator builders, an in-memory operator stream,
// a recording generator, paths with boxes, groups, shadings and a copier; fonts come
// from the CMap decoder tests.
#pragma once

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "../../text/cmapdecoding/doubles.h"
#include "docmodel/interfaces/interfaces.h"
#include "docmodel/interfaces/operator.h"
#include "pdf/edit/content.h"
#include "pdf/edit/copier.h"
#include "pdf/edit/extractor.h"

namespace edittest {

using BSE::CObjectPtr;
using cmapdecodingtest::CRecordingContext;

// The extractor and the generator are both built on m_path, so a test can fill the vertices
// directly and skip the generator.
class CTestPath : public BSE::CObject, public DOC::IPath {
public:
    CTestPath() = default;
    CObjectPtr<DOC::IExtractor<BSE::CVertex>> CreateExtractor(BSE::IErrorContext*) override {
        return CObjectPtr<DOC::IExtractor<BSE::CVertex>>(new PDF::Edit::CVertexExtractor(m_path));
    }
    CObjectPtr<DOC::IGenerator<BSE::CVertex>> CreateGenerator(BSE::IErrorContext*) override {
        return CObjectPtr<DOC::IGenerator<BSE::CVertex>>(new PDF::Edit::CVertexGenerator(m_path));
    }
    bool GetBBox(BSE::CRect& box) override {
        // An empty path has no box: the call fails and leaves the caller's rectangle as it was.
        if (m_path.IsEmpty())
            return false;
        box = BSE::CRect(1e300, 1e300, -1e300, -1e300);
        // The box starts inverted, so the first vertex sets all four sides. Vertices (1, 2) and
        // (4, 0) end as x from 1 to 4 and y from 0 to 2. Each stored vertex counts, whatever its
        // kind.
        box.x1 = box.y1 = 1e300;
        box.x2 = box.y2 = -1e300;
        for (int i = 0; i < m_path.GetCount(); ++i) {
            const BSE::CVertex& v = m_path.GetData()[i];
            box.x1 = std::min(box.x1, v.x);
            box.y1 = std::min(box.y1, v.y);
            box.x2 = std::max(box.x2, v.x);
            box.y2 = std::max(box.y2, v.y);
        }
        return true;
    }
    bool IsValid() const override { return true; }
    BSE::CPath m_path;
};

inline CObjectPtr<DOC::IPath> Rect(double x, double y, double w, double h) {
    auto* p = new CTestPath;
    p->m_path.AddRectangle(x, y, w, h);
    return CObjectPtr<DOC::IPath>(p);
}

// A colour space stand-in: any counted object.
class CThing : public BSE::CObject {
public:
    bool IsValid() const override { return true; }
};

// Operator builders.
inline DOC::COperator Save() {
    return DOC::COperator(DOC::COperator::eSave);
}
inline DOC::COperator Restore() {
    return DOC::COperator(DOC::COperator::eRestore);
}
// The six numbers keep the order of the PDF cm operator: Cm(1, 0, 0, 1, 3, 3) moves by 3 along
// both axes.
inline DOC::COperator Cm(double a, double b, double c, double d, double e, double f) {
    auto* p = new DOC::CMatrixPayload;
    double v[6] = {a, b, c, d, e, f};
    for (int i = 0; i < 6; ++i)
        p->m_ad[i] = v[i];
    return DOC::COperator(DOC::COperator::eConcatMatrix, p);
}
// paint: "f" fill, "S" stroke, "" none; clip: -1 none, else the rule.
inline DOC::COperator PathOp(CObjectPtr<DOC::IPath> path, const std::string& paint, int clip = -1,
                             double lineWidth = 1.0) {
    auto* p = new DOC::CPathPayload(path);
    // A colour space is what makes a fill or stroke count as painted, so any object will do here.
    // "fS" sets both, and an empty string leaves a path that paints nothing.
    if (paint.find('f') != std::string::npos)
        p->m_fill.m_pColorSpace = new CThing;
    if (paint.find('S') != std::string::npos)
        p->m_stroke.m_pColorSpace = new CThing;
    p->m_stroke.m_dLineWidth = lineWidth;
    // Any rule from 0 up switches clipping on. PathOp(r, "", 1) clips by the even-odd rule without
    // painting and is described as "path W*".
    if (clip >= 0) {
        p->m_bClip = 1;
        p->m_nClipRule = clip;
    }
    return DOC::COperator(DOC::COperator::ePath, p);
}
inline DOC::COperator Image() {
    auto* p = new DOC::CObjectPayload;
    p->m_pObject = new CThing;
    return DOC::COperator(DOC::COperator::eImage, p);
}
// The run comes back as a bare pointer for TextOp to put into a payload; strings and adjustments
// are moved into it.
inline DOC::CTextRun* Run(BSE::IObject* font, double size, std::vector<std::string> strings,
                          std::vector<double> adjustments = {}) {
    auto* r = new DOC::CTextRun(font, size);
    r->m_aStrings = std::move(strings);
    r->m_aAdjustments = std::move(adjustments);
    return r;
}
// Render mode as in PDF: 0 fill, 6 fill and clip, 7 clip only, 3 invisible.
inline DOC::COperator TextOp(std::vector<DOC::CTextRun*> runs, int renderMode = 0) {
    auto* p = new DOC::CTextPayload;
    for (DOC::CTextRun* r : runs) {
        // Clipping and painting are set independently. Mode 6 gets a fill and the clip flag, mode
        // 7 the flag alone, and mode 3 neither.
        if (renderMode == 0 || renderMode == 4 || renderMode == 6 || renderMode == 2)
            r->m_fill.m_pColorSpace = new CThing;
        // Modes 4 to 7 are the clipping ones, and every run of the operator gets the same flag.
        r->m_bClip = renderMode >= 4 ? 1 : 0;
        p->m_aRuns.push_back(r);
    }
    return DOC::COperator(DOC::COperator::eText, p);
}

// Operators described in a short text, for tables of cases.
std::string Describe(const DOC::COperator& op);

// The operators of a stream, written as the content; a factory makes them anew on every
// Reset so the stream can be read twice.
class CMemoryContent : public BSE::CObject, public virtual DOC::IContentStream {
public:
    using FMake = std::function<std::vector<DOC::COperator>()>;
    explicit CMemoryContent(FMake make) : m_make(std::move(make)) {}
    CObjectPtr<DOC::IExtractor<DOC::COperator>> CreateExtractor(BSE::IErrorContext*) override;
    CObjectPtr<DOC::IGenerator<DOC::COperator>> CreateGenerator(BSE::IErrorContext*) override;
    bool IsValid() const override { return true; }
    // Public so that a test can set it after construction, which groups that refer to themselves
    // or to each other need.
    FMake m_make;
    // Holds what the latest generator wrote. It is kept apart from m_make, so reading the content
    // again after a save still gives the original operators.
    std::vector<DOC::COperator> m_written;
};

// The list is empty until Reset is called; GetNext before that reports the end at once.
class COperatorList : public BSE::CObject, public DOC::IExtractor<DOC::COperator> {
public:
    explicit COperatorList(CMemoryContent* owner) : m_pOwner(owner) {}
    void Reset() override {
        // GetNext moves operators out of the list, so a second pass cannot reuse them and needs a
        // new set from the factory.
        m_ops = m_pOwner->m_make();
        m_nPos = 0;
    }
    DOC::COperator GetNext() override {
        // Past the last operator a default one marks the end, and further calls keep returning it.
        if (m_nPos >= m_ops.size())
            return DOC::COperator();
        return std::move(m_ops[m_nPos++]);
    }
    bool IsValid() const override { return true; }
    // A bare pointer, so the content has to outlive the list that reads it.
    CMemoryContent* m_pOwner;
    std::vector<DOC::COperator> m_ops;
    std::size_t m_nPos = 0;
};

// Keeps a copy of each operator put into it, so a writer can be checked without any content behind
// it. Text joins the descriptions with commas, the form the expected strings use.
class CRecorder : public BSE::CObject, public DOC::IGenerator<DOC::COperator> {
public:
    void Put(const DOC::COperator& op) override { m_ops.push_back(op); }
    bool IsValid() const override { return true; }
    std::string Text() const {
        std::string s;
        for (const auto& op : m_ops)
            s += (s.empty() ? "" : ", ") + Describe(op);
        return s;
    }
    std::vector<DOC::COperator> m_ops;
};

inline CObjectPtr<DOC::IExtractor<DOC::COperator>> CMemoryContent::CreateExtractor(BSE::IErrorContext*) {
    return CObjectPtr<DOC::IExtractor<DOC::COperator>>(new COperatorList(this));
}

// Appends straight to the content's m_written. The counted pointer keeps the content alive for as
// long as the generator is in use.
class CWritingGenerator : public BSE::CObject, public DOC::IGenerator<DOC::COperator> {
public:
    explicit CWritingGenerator(CMemoryContent* owner) : m_pOwner(owner) {}
    void Put(const DOC::COperator& op) override { m_pOwner->m_written.push_back(op); }
    bool IsValid() const override { return true; }
    CObjectPtr<CMemoryContent> m_pOwner;
};

inline CObjectPtr<DOC::IGenerator<DOC::COperator>> CMemoryContent::CreateGenerator(BSE::IErrorContext*) {
    // Clearing here, when a generator is made, keeps the output of two saves from running
    // together.
    m_written.clear();
    return CObjectPtr<DOC::IGenerator<DOC::COperator>>(new CWritingGenerator(this));
}

// A memory content that also answers the group questions from plain fields, so a test can set box,
// matrix and flags before the page is loaded. It reports no colour space.
class CTestGroup : public CMemoryContent, public DOC::ITransparencyGroup {
public:
    explicit CTestGroup(FMake make) : CMemoryContent(std::move(make)) {}
    bool GetBBox(BSE::CRect& box) override {
        box = m_box;
        return true;
    }
    BSE::CTransformMatrix GetMatrix() override { return m_matrix; }
    int GetGroupFlags() override { return m_nFlags; }
    CObjectPtr<BSE::IObject> GetColorSpace() override { return CObjectPtr<BSE::IObject>(); }
    BSE::CRect m_box = BSE::CRect(0, 0, 10, 10);
    BSE::CTransformMatrix m_matrix;
    int m_nFlags = 0;
};

// Alpha 1 with no flags and no soft mask describes a plain group, which extraction can flatten. An
// alpha of 0.5 is enough to keep it whole.
inline DOC::COperator GroupOp(DOC::ITransparencyGroup* group, double alpha = 1.0) {
    auto* p = new DOC::CGroupPayload;
    p->m_pGroup = group;
    p->m_dAlpha = alpha;
    return DOC::COperator(DOC::COperator::eGroup, p);
}

// It has no content, since the tests depend on whether a mask is present and not on what it shows.
class CTestSoftMask : public BSE::CObject, public DOC::ISoftMask {
public:
    bool IsValid() const override { return true; }
};

// A copier whose copies succeed or fail on request; paths are copied vertex by vertex.
class CTestCopier : public PDF::Edit::ICopier {
public:
    BSE::IErrorContext* GetErrorContext() override { return &m_context; }
    CObjectPtr<DOC::IPath> CopyPath(DOC::IPath* path) override {
        ++m_nPaths;
        auto* copy = new CTestPath;
        // The counted pointer takes hold of the copy before any vertex is read; the bare one stays
        // in use because IPath gives no access to m_path.
        CObjectPtr<DOC::IPath> out(copy);
        auto src = path->CreateExtractor(nullptr);
        // The end vertex stops the loop and is not added to the copy.
        for (BSE::CVertex v = src->GetNext(); v.GetKind() != BSE::CVertex::eEnd; v = src->GetNext())
            copy->m_path.AddVertex(v);
        return out;
    }
    CObjectPtr<BSE::IObject> CopyFont(BSE::IObject* font) override {
        // A successful copy is the same object with another reference, and null stands for a
        // failed one. Soft masks below work the same way.
        return m_bFonts ? CObjectPtr<BSE::IObject>(font) : CObjectPtr<BSE::IObject>();
    }
    CObjectPtr<DOC::ISoftMask> CopySoftMask(DOC::ISoftMask* mask) override {
        return m_bMasks ? CObjectPtr<DOC::ISoftMask>(mask) : CObjectPtr<DOC::ISoftMask>();
    }
    CObjectPtr<DOC::ITransparencyGroup> CreateGroup(const BSE::CRect& box, const BSE::CTransformMatrix& m,
                                                    BSE::IObject*, int flags) override {
        if (!m_bGroups)
            return CObjectPtr<DOC::ITransparencyGroup>();
        // The new group reads as empty; what is generated into it lands in its m_written. Box,
        // matrix and flags are taken over, but the colour space argument is ignored.
        auto* g = new CTestGroup([] { return std::vector<DOC::COperator>(); });
        g->m_box = box;
        g->m_matrix = m;
        g->m_nFlags = flags;
        return CObjectPtr<DOC::ITransparencyGroup>(g);
    }
    CRecordingContext m_context;
    // Every kind of copy succeeds unless a test switches it off.
    bool m_bFonts = true, m_bMasks = true, m_bGroups = true;
    // Counts the calls of CopyPath, so a test can tell how many paths were copied.
    int m_nPaths = 0;
};

// Stream formatting drops trailing zeros, so 2.0 becomes "2" where std::to_string would give
// "2.000000". The expected strings rely on this.
inline std::string Num(double v) {
    std::ostringstream s;
    s << v;
    return s.str();
}

inline std::string Matrix(const BSE::CTransformMatrix& m) {
    return Num(m.a) + " " + Num(m.b) + " " + Num(m.c) + " " + Num(m.d) + " " + Num(m.e) + " " + Num(m.f);
}

// Gives each operator a short fixed text; numbers appear for matrices alone. Tests compare these
// strings literally, so a change of wording here breaks their expected values.
inline std::string Describe(const DOC::COperator& op) {
    switch (op.m_nCode) {
    case DOC::COperator::eEnd:
        return "end";
    case DOC::COperator::eSave:
        return "q";
    case DOC::COperator::eRestore:
        return "Q";
    case DOC::COperator::eConcatMatrix:
        return "cm(" + Matrix(op.GetMatrix()->GetMatrix()) + ")";
    case DOC::COperator::ePath: {
        const DOC::CPathPayload* p = op.GetPath();
        std::string s = "path";
        // The parts come in a fixed order, fill, stroke, clip: a path with all three and the
        // even-odd rule reads "path f S W*".
        if (p->m_fill.IsPainted())
            s += " f";
        if (p->m_stroke.IsPainted())
            s += " S";
        if (p->m_bClip)
            s += p->m_nClipRule == DOC::eEvenOdd ? " W*" : " W";
        return s;
    }
    case DOC::COperator::eImage:
        return "image";
    case DOC::COperator::eImageMask:
        return "mask";
    case DOC::COperator::eGroup:
        return "group";
    case DOC::COperator::eShading:
        return "sh";
    case DOC::COperator::eText: {
        const DOC::CTextPayload* p = op.GetText();
        std::string s = "text" + std::to_string(p->m_aRuns.size());
        // One clipping run is enough to mark the whole operator: three runs of which one clips
        // give "text3 clip".
        for (const DOC::CTextRun* r : p->m_aRuns)
            if (r->m_bClip)
                return s + " clip";
        return s;
    }
    // A code without a case shows its number, so 42 reads "op42".
    default:
        return "op" + std::to_string(op.m_nCode);
    }
}

} // namespace edittest
