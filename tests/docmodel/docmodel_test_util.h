// One-page PDF files made by the tests, parsed by the content-stream parser into a receiver
// that records every call (forms entered with their own parser).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "../pdf/content/content_test_util.h"
#include "colour/pdfcolorspace.h"
#include "docmodel/contentstreamparser.h"
#include "images/object/image.h"
#include "pdf/objects/streamdata.h"

namespace dmtest {

using contenttest::Num;
using contenttest::PagePdf;
using contenttest::Stream;
using doctest::SOpened;

// Parses the content of a small one-page PDF and turns what the parser reports into strings a test
// can compare. SParsed builds the file, opens it, and runs a content-stream parser over page 1
// with a CRecorder as the receiver. The recorder appends one line per call to its log and keeps
// the arguments of the latest path and image. Forms and groups are parsed in turn into the same
// recorder, so their lines follow the line of the call that painted them.
inline std::string Paint(const PDFDOC::SPaint& p) {
    if (!p.IsPresent())
        return "-";
    // The pattern is tested first, so the colour space is not touched for a pattern paint. A
    // pattern without components gives "Pattern()".
    std::string s = !p.m_pPattern.IsNull() ? "Pattern" : p.m_pColorSpace->GetName();
    s += "(";
    for (int i = 0; i < p.m_color.m_nCount; ++i)
        s += (i ? "," : "") + Num(p.m_color.m_aComponents[i]);
    return s + ")";
}

// The six numbers come in the operand order of the cm operator, a to f.
inline std::string Matrix(const BSE::CTransformMatrix& m) {
    return Num(m.a) + "," + Num(m.b) + "," + Num(m.c) + "," + Num(m.d) + "," + Num(m.e) + "," + Num(m.f);
}

class CRecorder : public PDFDOC::IGraphicsOperators {
public:
    explicit CRecorder(PDF::CDocument* pDocument) : m_pDocument(pDocument) {}
    virtual ~CRecorder() = default;

    void SaveState() override { Log("q"); }
    void RestoreState() override { Log("Q"); }
    void ConcatMatrix(const BSE::CTransformMatrix& m) override { Log("cm " + Matrix(m)); }
    // A mask given as a name is logged by that name, an absent one as "null" and anything else as
    // "dict".
    void SetSoftMask(PDF::CResources&, PDF::CObject* p, const PDFDOC::SGraphicsState&) override {
        Log(std::string("SetSoftMask ") + (BSE::IsNull(p) ? "null" : p->IsName() ? p->GetName() : "dict"));
    }
    void PaintPath(PDF::CResources&, const BSE::CPath& path, const PDFDOC::SPaint& fill, bool bEvenOdd,
                   const PDFDOC::SPaint& stroke, const PDFDOC::SLineStyle& line, bool bClip, bool bClipEvenOdd,
                   const PDFDOC::SRenderingParams& params, double, double) override {
        std::string s = "Path n=" + std::to_string(path.GetCount()) + " fill=" + Paint(fill) +
                        (bEvenOdd ? " eo" : "") + " stroke=" + Paint(stroke) + " lw=" + Num(line.m_dLineWidth);
        // Each length is followed by a comma, the last one too: dashes of 3 and 2 end the line
        // with two commas in all. A solid line logs no dash part.
        if (!line.m_aDashes.empty()) {
            s += " dash=";
            for (double d : line.m_aDashes)
                s += Num(d) + ",";
        }
        if (bClip)
            s += bClipEvenOdd ? " clip*" : " clip";
        // Only the first transfer slot is looked at, so a function set in another slot alone
        // leaves no mark in the log.
        if (!params.m_apTransfer[0].IsNull())
            s += " tr";
        // Each path overwrites these four, including paths inside forms, so a test sees the values
        // of the last path painted anywhere.
        m_lastParams = params;
        m_lastStroke = stroke;
        m_lastFill = fill;
        m_lastPath = path;
        Log(s);
    }
    void PaintImage(PDF::CResources&, PDF::CImage& image, bool, const PDFDOC::SRenderingParams&, bool bInline,
                    double) override {
        Log("Image " + std::to_string(image.GetWidth()) + "x" + std::to_string(image.GetHeight()) +
            (bInline ? " inline" : ""));
        // The image is only lent for the call, so its bytes are copied now for the test to read
        // later.
        m_lastImageBytes = ReadAll(image);
    }
    void PaintImageMask(PDF::CResources&, PDF::CImage& image, const PDFDOC::SPaint& paint,
                        const PDFDOC::SRenderingParams&, bool bInline, double) override {
        Log("Mask " + std::to_string(image.GetWidth()) + "x" + std::to_string(image.GetHeight()) + " " +
            Paint(paint) + (bInline ? " inline" : ""));
    }
    // The line is logged before entering, so that "Form" precedes the operators of the form's
    // content.
    void PaintForm(PDF::CResources& resources, PDF::CObject* pForm, const PDFDOC::SGraphicsState& state) override {
        Log("Form");
        Enter(resources, pForm, state);
    }
    void PaintGroup(PDF::CResources& resources, PDF::CObject* pForm, const PDFDOC::SGraphicsState& state, bool,
                    const PDFDOC::SRenderingParams&, double) override {
        Log("Group");
        Enter(resources, pForm, state);
    }
    void PaintShading(PDF::CResources&, PDF::CObject* p, bool, const PDFDOC::SRenderingParams&, double,
                      double) override {
        Log(std::string("Shading ") + (BSE::IsNull(p) ? "null" : "found"));
    }
    void BeginText(bool bKnockout) override { Log(bKnockout ? "BT" : "BT noknockout"); }
    void EndText() override { Log("ET"); }
    // The log holds the number of operands, not the text itself, with the matrix and font size
    // passed for the run.
    void ShowText(PDF::CResources&, const PDFDOC::SGraphicsState&, const PDF::CContentParserBase::SOperand*,
                  int nCount, const BSE::CTransformMatrix& tm, const PDFDOC::STextState& text,
                  const PDFDOC::SPaint& fill, const PDFDOC::SPaint& stroke, const PDFDOC::SLineStyle&, bool bClip,
                  const PDFDOC::SRenderingParams&, double, double) override {
        Log("Text " + std::to_string(nCount) + " tm=" + Matrix(tm) + " size=" + Num(text.m_dFontSize) +
            " fill=" + Paint(fill) + " stroke=" + Paint(stroke) + (bClip ? " clip" : ""));
    }
    // Every call overwrites both values, so those left belong to the content that ended last.
    void EndContent(PDFDOC::CGraphicsStateStack& record) override {
        Log("End");
        m_nDependencyMask = record.m_current.GetDependencyMask();
        m_endTextMatrix = record.m_textMatrix;
    }

    // Reads the stream from its start and gives an empty string when the image has no stream.
    static std::string ReadAll(PDF::CImage& image) {
        PDF::CObjectPtr pStream = image.GetObject()->GetStreamObject();
        PDF::IByteStream* p = pStream.IsNull() ? nullptr : pStream->GetStream();
        std::string s;
        if (p == nullptr)
            return s;
        p->Reset();
        unsigned char b[4096];
        // The size is tested after the read and before the append, so reading ends once 1 MiB is
        // held. With full blocks that is 256 appends of 4096 bytes, and the block read after them
        // is dropped.
        for (size_t n; (n = p->Read(b, sizeof b)) > 0 && s.size() < (size_t(1) << 20);)
            s.append(reinterpret_cast<const char*>(b), n);
        return s;
    }

    std::vector<std::string> m_log;
    uint32_t m_nDependencyMask = 0;
    BSE::CTransformMatrix m_endTextMatrix;
    PDFDOC::SRenderingParams m_lastParams;
    PDFDOC::SPaint m_lastStroke, m_lastFill;
    BSE::CPath m_lastPath;
    std::string m_lastImageBytes;
    int m_nForms = 0;
    // Starts true and is only ever cleared, so one failed nested parse shows however many succeed
    // after it.
    bool m_bNestedOk = true;

private:
    void Log(const std::string& s) { m_log.push_back(s); }
    // Runs a second parser over a form, starting from the caller's graphics state and reporting to
    // this same recorder. A form within the form comes back here through PaintForm or PaintGroup.
    void Enter(PDF::CResources& resources, PDF::CObject* pForm, const PDFDOC::SGraphicsState& state) {
        ++m_nForms;
        BSE::CObjectPtr<PDF::IByteStream> pStream(PDF::GetDecodedStream(pForm));
        PDF::CObjectPtr pResources = PDF::GetEntry(pForm, "Resources");
        // A form without its own Resources looks names up in those of the content that paints it.
        if (pResources.IsNull())
            pResources = resources;
        // A form that yields no stream has already been counted in m_nForms, but leaves
        // m_bNestedOk as it was.
        if (!pStream)
            return;
        PDFDOC::CContentStreamParser parser(m_pDocument, pStream, pResources, &state, true);
        if (!parser.Parse(this, 0))
            m_bNestedOk = false;
    }
    // Not owned; SParsed keeps the document open while the parser runs.
    PDF::CDocument* m_pDocument;
};

// One parse of page 1.
struct SParsed {
    std::unique_ptr<SOpened> m_pOpened;
    std::unique_ptr<CRecorder> m_pRecorder;
    std::unique_ptr<PDFDOC::CContentStreamParser> m_pParser;
    bool m_bResult = false;

    SParsed(const std::string& content, const std::string& resources = "", const std::vector<std::string>& extra = {},
            uint32_t nOptions = 0, bool bColoured = true, bool bInherited = false) {
        PDF::InstallContentServices();
        m_pOpened.reset(new SOpened(PagePdf(content, resources, extra)));
        PDF::CDocument* pDocument = m_pOpened->m_pDocument.get();
        PDF::CPage page = pDocument->GetPage(1);
        BSE::CObjectPtr<PDF::IByteStream> pContents = page.GetContents();
        m_pRecorder.reset(new CRecorder(pDocument));
        // An inherited state: nothing set in the content's own scope yet.
        PDFDOC::SGraphicsState initial(pDocument);
        // The state is a local passed by address, so it must stay in scope until Parse below has
        // returned.
        initial.m_nSetMask = 0;
        m_pParser.reset(new PDFDOC::CContentStreamParser(pDocument, pContents, page.GetResourcesDict(),
                                                         bInherited ? &initial : nullptr, bColoured));
        m_bResult = m_pParser->Parse(m_pRecorder.get(), nOptions);
    }
    ~SParsed() {
        // The parser was built on the document's pointer, so it is released before the document
        // is.
        m_pParser.reset();
        m_pOpened.reset();
    }
    // Counts codes noted while the file was opened and read, which are kept apart from the
    // operator log.
    int Count(uint32_t nCode) const { return m_pOpened->m_recorder.Count(nCode); }
    const std::vector<std::string>& Log() const { return m_pRecorder->m_log; }
    // Matches the start of a line: "BT" counts both "BT" and "BT noknockout", and an empty prefix
    // counts every line.
    int CountOps(const std::string& prefix) const {
        int n = 0;
        for (const std::string& s : Log())
            n += s.compare(0, prefix.size(), prefix) == 0;
        return n;
    }
    // Joins the log for comparing whole sequences; every entry ends in a separator, so a save and
    // a restore give "q; Q; " with the trailing space.
    std::string All() const {
        std::string s;
        for (const std::string& op : Log())
            s += op + "; ";
        return s;
    }
};

} // namespace dmtest
