// pdfdm parse FILE [-p PASSWORD] [--page N]: parses the content of every page (or of page N)
// into a receiver that keeps the CTM and enters forms, and prints one line per receiver call:
//   SaveState | RestoreState | ConcatMatrix a b c d e f | SetSoftMask | BeginText K | EndText
//   PaintPath ctm=a,b,c,d,e,f lw=W [fill=SPACE(c1,...)] [stroke=SPACE(...)] [clip=1] [evenodd=1]
//   PaintImage W H ctm=... [inline=1]      PaintImageMask W H ctm=... fill=SPACE(...) [inline=1]
//   PaintForm obj=N ctm=... ... EndForm    PaintGroup obj=N ctm=... ... EndGroup
//   PaintShading ctm=...    ShowText N tm=a,b,c,d,e,f ctm=...    EndContent
// A paint's SPACE is the colour-space name, "Pattern" for a pattern. Each page begins with
// "page N". Reported errors go to stderr. Exit 0 when every stream was read to its end, 1
// otherwise or when the file does not open, 2 for a wrong command line.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "open.h"
#include "colour/pdfcolorspace.h"
#include "docmodel/contentstreamparser.h"
#include "images/object/image.h"
#include "pdf/document/document.h"
#include "pdf/document/page.h"
#include "pdf/objects/streamdata.h"
#include "streams/filestream.h"

namespace {

using pdfcontent::Num;

std::string Matrix(const BSE::CTransformMatrix& m) {
    return Num(m.a) + "," + Num(m.b) + "," + Num(m.c) + "," + Num(m.d) + "," + Num(m.e) + "," + Num(m.f);
}

std::string Paint(const char* szKey, const PDFDOC::SPaint& p) {
    if (!p.IsPresent())
        return std::string();
    std::string s = std::string(" ") + szKey + "=";
    s += !p.m_pPattern.IsNull() ? "Pattern" : (p.m_pColorSpace != nullptr ? p.m_pColorSpace->GetName() : "none");
    s += "(";
    for (int i = 0; i < p.m_color.m_nCount && i < DOC::CColorValue::kMaxComponents; ++i)
        s += (i > 0 ? "," : "") + Num(p.m_color.m_aComponents[i]);
    return s + ")";
}

class CPrinter : public PDFDOC::IGraphicsOperators {
public:
    CPrinter(PDF::CDocument* pDocument, bool* pAllRead) : m_pDocument(pDocument), m_pAllRead(pAllRead) {}
    virtual ~CPrinter() = default;

    // One content with its resources into this printer.
    void Run(PDF::IByteStream* pStream, PDF::CObject* pResources, const PDFDOC::SGraphicsState* pState) {
        PDFDOC::CContentStreamParser parser(m_pDocument, pStream, pResources, pState, true);
        if (!parser.Parse(this, 0))
            *m_pAllRead = false;
    }

    void SaveState() override {
        m_stack.push_back(m_ctm);
        Out("SaveState");
    }
    void RestoreState() override {
        if (!m_stack.empty()) {
            m_ctm = m_stack.back();
            m_stack.pop_back();
        }
        Out("RestoreState");
    }
    void ConcatMatrix(const BSE::CTransformMatrix& m) override {
        m_ctm.Multiply(m);
        Out("ConcatMatrix " + Num(m.a) + " " + Num(m.b) + " " + Num(m.c) + " " + Num(m.d) + " " + Num(m.e) + " " +
            Num(m.f));
    }
    void SetSoftMask(PDF::CResources&, PDF::CObject*, const PDFDOC::SGraphicsState&) override { Out("SetSoftMask"); }
    void PaintPath(PDF::CResources&, const BSE::CPath&, const PDFDOC::SPaint& fill, bool bEvenOdd,
                   const PDFDOC::SPaint& stroke, const PDFDOC::SLineStyle& line, bool bClip, bool,
                   const PDFDOC::SRenderingParams&, double, double) override {
        Out("PaintPath ctm=" + Matrix(m_ctm) + " lw=" + Num(line.m_dLineWidth) + Paint("fill", fill) +
            Paint("stroke", stroke) + (bClip ? " clip=1" : "") + (bEvenOdd ? " evenodd=1" : ""));
    }
    void PaintImage(PDF::CResources&, PDF::CImage& image, bool, const PDFDOC::SRenderingParams&, bool bInline,
                    double) override {
        Out("PaintImage " + std::to_string(image.GetWidth()) + " " + std::to_string(image.GetHeight()) +
            " ctm=" + Matrix(m_ctm) + (bInline ? " inline=1" : ""));
    }
    void PaintImageMask(PDF::CResources&, PDF::CImage& image, const PDFDOC::SPaint& paint,
                        const PDFDOC::SRenderingParams&, bool bInline, double) override {
        Out("PaintImageMask " + std::to_string(image.GetWidth()) + " " + std::to_string(image.GetHeight()) +
            " ctm=" + Matrix(m_ctm) + Paint("fill", paint) + (bInline ? " inline=1" : ""));
    }
    void PaintForm(PDF::CResources& resources, PDF::CObject* pForm, const PDFDOC::SGraphicsState& state) override {
        Enter("Form", resources, pForm, state);
    }
    void PaintGroup(PDF::CResources& resources, PDF::CObject* pForm, const PDFDOC::SGraphicsState& state, bool,
                    const PDFDOC::SRenderingParams&, double) override {
        Enter("Group", resources, pForm, state);
    }
    void PaintShading(PDF::CResources&, PDF::CObject*, bool, const PDFDOC::SRenderingParams&, double,
                      double) override {
        Out("PaintShading ctm=" + Matrix(m_ctm));
    }
    void BeginText(bool bKnockout) override { Out(std::string("BeginText ") + (bKnockout ? "1" : "0")); }
    void EndText() override { Out("EndText"); }
    void ShowText(PDF::CResources&, const PDFDOC::SGraphicsState&, const PDF::CContentParserBase::SOperand*,
                  int nCount, const BSE::CTransformMatrix& tm, const PDFDOC::STextState&, const PDFDOC::SPaint&,
                  const PDFDOC::SPaint&, const PDFDOC::SLineStyle&, bool, const PDFDOC::SRenderingParams&, double,
                  double) override {
        Out("ShowText " + std::to_string(nCount) + " tm=" + Matrix(tm) + " ctm=" + Matrix(m_ctm));
    }
    void EndContent(PDFDOC::CGraphicsStateStack&) override { Out("EndContent"); }

private:
    void Out(const std::string& s) {
        std::fwrite(s.data(), 1, s.size(), stdout);
        std::fputc('\n', stdout);
    }
    // A form: its matrix, its content with its own resources (else the caller's).
    void Enter(const char* szKind, PDF::CResources& resources, PDF::CObject* pForm, const PDFDOC::SGraphicsState& state) {
        Out(std::string("Paint") + szKind + " obj=" + std::to_string(pForm->GetObjNumber()) + " ctm=" + Matrix(m_ctm));
        const BSE::CTransformMatrix saved = m_ctm;
        const size_t nDepth = m_stack.size();
        m_ctm.Multiply(PDF::ReadMatrix(PDF::GetEntry(pForm, "Matrix")));
        BSE::CObjectPtr<PDF::IByteStream> pStream(PDF::GetDecodedStream(pForm));
        PDF::CObjectPtr pResources = PDF::GetEntry(pForm, "Resources");
        if (pResources.IsNull())
            pResources = resources;
        if (pStream)
            Run(pStream, pResources, &state);
        m_ctm = saved;
        m_stack.resize(nDepth);
        Out(std::string("End") + szKind);
    }

    PDF::CDocument* m_pDocument;
    bool* m_pAllRead;
    BSE::CTransformMatrix m_ctm;
    std::vector<BSE::CTransformMatrix> m_stack;
};

int Parse(int argc, char** argv) {
    pdfdm::SInput input;
    if (const int rc = input.Open(argc, argv))
        return rc;
    PDF::CDocument& document = *input.m_pDocument;
    const int nPage = input.m_args.m_nPage;
    bool bAllRead = true;
    const int nPages = document.GetPageCount();
    for (int n = 1; n <= nPages; ++n) {
        if (nPage > 0 && n != nPage)
            continue;
        PDF::CPage page = document.GetPage(n);
        std::printf("page %d\n", n);
        BSE::CObjectPtr<PDF::IByteStream> pContents = page.GetContents();
        if (!pContents)
            continue;
        CPrinter printer(&document, &bAllRead);
        printer.Run(pContents, page.GetResourcesDict(), nullptr);
    }
    std::fflush(stdout);
    return bAllRead ? 0 : 1;
}

pdfcontent::SRegister g_parse("parse", "FILE [-p PASSWORD] [--page N]", Parse);

} // namespace
