// pdfcontent ops FILE [-p PASSWORD] [--page N]: parses the content of every page (or of page N),
// entering forms, and prints one line per operation reached with its arguments. Paints add
// the CTM, the line width and the colour space family and colour they use:
//   Stroke ctm=a,b,c,d,e,f lw=W stroke=FAMILY(c1,c2,...)
//   Fill ctm=... lw=W fill=FAMILY(...)
//   FillAndStroke ctm=... lw=W fill=... stroke=...
//   PaintImage /NAME ctm=...        InlineImage W H ctm=... (fill=... for image masks)
//   PaintShading /NAME ctm=...
// Each page begins with "page N". Reported errors go to stderr. The exit code is 0 when
// every stream was read to its end, 1 otherwise (or when the file does not open), 2 for a
// wrong command line.
#include <memory>
#include <string>

#include "colour/pdfcolorspace.h"
#include "common.h"
#include "images/object/image.h"
#include "pdf/content/contentparser.h"
#include "pdf/document/page.h"

namespace pdfcontent {
namespace {

const char* const kFamilies[12] = {"DeviceGray", "DeviceRGB", "DeviceCMYK", "CalGray", "CalRGB", "Lab",
                                   "ICCBased",   "Indexed",   "YCbCr",      "Pattern", "Separation", "DeviceN"};

std::string Color(PDF::CColorSpace* pSpace, const DOC::CColorValue& c) {
    std::string s;
    const int f = pSpace != nullptr ? pSpace->GetFamily() : -1;
    s += f >= 0 && f < 12 ? kFamilies[f] : "none";
    s += "(";
    for (int i = 0; i < c.m_nCount && i < DOC::CColorValue::kMaxComponents; ++i) {
        if (i > 0)
            s += ",";
        s += Num(c.m_aComponents[i]);
    }
    return s + ")";
}

class COpsPrinter : public PDF::CContentParser {
public:
    COpsPrinter(PDF::CDocument* pDocument, PDF::IByteStream* pStream, const BSE::CRect& box, int nRotation,
                bool* pAllRead)
        : CContentParser(pDocument, pStream, box, nRotation), m_pAllRead(pAllRead) {}

    bool Parse(PDF::CParserContext* pContext, bool bCompatibility) override {
        const bool b = CContentParser::Parse(pContext, bCompatibility);
        if (!b)
            *m_pAllRead = false;
        return b;
    }
    PDF::CContentParser* CreateParser(PDF::CDocument* pDocument, PDF::IByteStream* pStream, const BSE::CRect& box,
                                      int nRotation) override {
        return new COpsPrinter(pDocument, pStream, box, nRotation, m_pAllRead);
    }

    void SaveGraphicsState() override {
        Line("SaveGraphicsState");
        CContentParser::SaveGraphicsState();
    }
    void RestoreGraphicsState() override {
        Line("RestoreGraphicsState");
        CContentParser::RestoreGraphicsState();
    }
    void ConcatMatrix(double a, double b, double c, double d, double e, double f) override {
        Line("ConcatMatrix", {a, b, c, d, e, f});
        CContentParser::ConcatMatrix(a, b, c, d, e, f);
    }
    void SetLineWidth(double d) override {
        Line("SetLineWidth", {d});
        CContentParser::SetLineWidth(d);
    }
    void SetLineCap(int n) override {
        Line("SetLineCap", {double(n)});
        CContentParser::SetLineCap(n);
    }
    void SetLineJoin(int n) override {
        Line("SetLineJoin", {double(n)});
        CContentParser::SetLineJoin(n);
    }
    void SetMiterLimit(double d) override {
        Line("SetMiterLimit", {d});
        CContentParser::SetMiterLimit(d);
    }
    void SetDashPattern(const double* p, int n, double phase) override {
        std::string s = "SetDashPattern [";
        for (int i = 0; i < n; ++i)
            s += (i ? " " : "") + Num(p[i]);
        Out(s + "] " + Num(phase));
        CContentParser::SetDashPattern(p, n, phase);
    }
    void SetRenderingIntent(const char* sz) override {
        Named("SetRenderingIntent", sz);
        CContentParser::SetRenderingIntent(sz);
    }
    void SetFlatness(double d) override {
        Line("SetFlatness", {d});
        CContentParser::SetFlatness(d);
    }
    void SetExtGState(const char* sz) override {
        Named("SetExtGState", sz);
        CContentParser::SetExtGState(sz);
    }
    void SetStrokeColorSpace(const char* sz) override {
        Named("SetStrokeColorSpace", sz);
        CContentParser::SetStrokeColorSpace(sz);
    }
    void SetFillColorSpace(const char* sz) override {
        Named("SetFillColorSpace", sz);
        CContentParser::SetFillColorSpace(sz);
    }
    void SetStrokeColor(const DOC::CColorValue& c, const char* szPattern) override {
        CContentParser::SetStrokeColor(c, szPattern);
        Out("SetStrokeColor " + Color(GetGraphicsState().m_pStrokeColorSpace, c) + Pattern(szPattern));
    }
    void SetFillColor(const DOC::CColorValue& c, const char* szPattern) override {
        CContentParser::SetFillColor(c, szPattern);
        Out("SetFillColor " + Color(GetGraphicsState().m_pFillColorSpace, c) + Pattern(szPattern));
    }
    void PaintShading(const char* sz) override {
        Out("PaintShading /" + std::string(sz ? sz : "") + " ctm=" + Ctm());
        CContentParser::PaintShading(sz);
    }
    void MoveTo(double x, double y) override { Line("MoveTo", {x, y}); }
    void LineTo(double x, double y) override { Line("LineTo", {x, y}); }
    void CurveTo(double a, double b, double c, double d, double e, double f) override {
        Line("CurveTo", {a, b, c, d, e, f});
    }
    void Rectangle(double x, double y, double w, double h) override { Line("Rectangle", {x, y, w, h}); }
    void Clip() override { Line("Clip"); }
    void ClosePath() override { Line("ClosePath"); }
    void SetFillRule(bool b) override { Line("SetFillRule", {b ? 1.0 : 0.0}); }
    void Stroke() override { Out("Stroke ctm=" + Ctm() + " lw=" + Num(GetGraphicsState().m_dLineWidth) + StrokeColor()); }
    void Fill() override { Out("Fill ctm=" + Ctm() + " lw=" + Num(GetGraphicsState().m_dLineWidth) + FillColor()); }
    void FillAndStroke() override {
        Out("FillAndStroke ctm=" + Ctm() + " lw=" + Num(GetGraphicsState().m_dLineWidth) + FillColor() + StrokeColor());
    }
    void EndPath() override { Line("EndPath"); }
    void InlineImage(PDF::CObject* pImage) override {
        PDF::CImage image(pImage);
        Out("InlineImage " + std::to_string(image.GetWidth()) + " " + std::to_string(image.GetHeight()) +
            " ctm=" + Ctm() + (image.IsImageMask() ? FillColor() : std::string()));
    }
    void PaintXObject(const char* sz) override {
        Named("PaintXObject", sz);
        CContentParser::PaintXObject(sz);
    }
    void PaintForm(const char* sz) override {
        Out("PaintForm /" + std::string(sz ? sz : "") + " ctm=" + Ctm());
        CContentParser::PaintForm(sz);
        Out("EndForm /" + std::string(sz ? sz : ""));
    }
    void PaintImage(const char* sz) override {
        PDF::CObjectPtr p = GetContext() != nullptr ? GetContext()->m_resources.GetXObject(GetDocument(), sz)
                                                    : PDF::CObjectPtr();
        PDF::CImage image(p);
        Out("PaintImage /" + std::string(sz ? sz : "") + " ctm=" + Ctm() +
            (image.IsImageMask() ? FillColor() : std::string()));
        CContentParser::PaintImage(sz);
    }
    void BeginText() override {
        Line("BeginText");
        CContentParser::BeginText();
    }
    void EndText() override {
        Line("EndText");
        CContentParser::EndText();
    }
    void MoveTextPosition(double tx, double ty) override {
        Line("MoveTextPosition", {tx, ty});
        CContentParser::MoveTextPosition(tx, ty);
    }
    void SetTextMatrix(double a, double b, double c, double d, double e, double f) override {
        Line("SetTextMatrix", {a, b, c, d, e, f});
        CContentParser::SetTextMatrix(a, b, c, d, e, f);
    }
    void SetCharSpacing(double d) override {
        Line("SetCharSpacing", {d});
        CContentParser::SetCharSpacing(d);
    }
    void SetWordSpacing(double d) override {
        Line("SetWordSpacing", {d});
        CContentParser::SetWordSpacing(d);
    }
    void SetHorizontalScaling(double d) override {
        Line("SetHorizontalScaling", {d});
        CContentParser::SetHorizontalScaling(d);
    }
    void SetTextLeading(double d) override {
        Line("SetTextLeading", {d});
        CContentParser::SetTextLeading(d);
    }
    void SetFont(const char* sz, double d) override {
        Out("SetFont /" + std::string(sz ? sz : "") + " " + Num(d));
        CContentParser::SetFont(sz, d);
    }
    void SetTextRenderingMode(int n) override {
        Line("SetTextRenderingMode", {double(n)});
        CContentParser::SetTextRenderingMode(n);
    }
    void SetTextRise(double d) override {
        Line("SetTextRise", {d});
        CContentParser::SetTextRise(d);
    }
    void ShowString(const PDF::CString& s) override {
        Out("ShowString " + std::to_string(s.GetLength()) + " tm=" + Matrix(GetGraphicsState().m_aTextMatrix));
        CContentParser::ShowString(s);
    }
    void AdjustTextPosition(double d) override {
        Line("AdjustTextPosition", {d});
        CContentParser::AdjustTextPosition(d);
    }
    void SetCharWidth(double wx, double wy) override { Line("SetCharWidth", {wx, wy}); }
    void SetCacheDevice(double a, double b, double c, double d, double e, double f) override {
        Line("SetCacheDevice", {a, b, c, d, e, f});
    }
    void BeginMarkedContent(const char* sz, SOperand* p, int n) override {
        CContentParser::BeginMarkedContent(sz, p, n);
        Out("BeginMarkedContent /" + std::string(sz ? sz : "") + (IsVisible() ? " visible" : " hidden"));
    }
    void MarkPoint(const char* sz, SOperand*, int) override { Named("MarkPoint", sz); }
    void EndMarkedContent() override {
        Line("EndMarkedContent");
        CContentParser::EndMarkedContent();
    }

private:
    void Out(const std::string& s) {
        std::fwrite(s.data(), 1, s.size(), stdout);
        std::fputc('\n', stdout);
    }
    void Line(const char* sz, std::initializer_list<double> values = {}) {
        std::string s = sz;
        for (double d : values)
            s += " " + Num(d);
        Out(s);
    }
    void Named(const char* sz, const char* szName) { Out(std::string(sz) + " /" + (szName ? szName : "")); }
    static std::string Matrix(const double* m) {
        std::string s;
        for (int i = 0; i < 6; ++i)
            s += (i ? "," : "") + Num(m[i]);
        return s;
    }
    std::string Ctm() { return Matrix(GetGraphicsState().m_aCTM); }
    static std::string Pattern(const char* sz) { return sz != nullptr ? std::string(" /") + sz : std::string(); }
    std::string FillColor() {
        return " fill=" + Color(GetGraphicsState().m_pFillColorSpace, GetGraphicsState().m_fillColor);
    }
    std::string StrokeColor() {
        return " stroke=" + Color(GetGraphicsState().m_pStrokeColorSpace, GetGraphicsState().m_strokeColor);
    }

    bool* m_pAllRead;
};

int Ops(int argc, char** argv) {
    SArgs args;
    if (!args.Read(argc, argv))
        return 2;
    SLog log;
    BSE::CObjectPtr<BSE::CFileStream> pInput(new BSE::CFileStream(args.m_szFile, BSE::CFileStream::eRead, &log.m_handler));
    PDF::CDocument document(&log.m_handler);
    BSE::CFileStream* p = pInput.Get();
    if (!OpenDocument(document, p, args, log))
        return 1;
    bool bAllRead = true;
    const int nPages = document.GetPageCount();
    for (int n = 1; n <= nPages; ++n) {
        if (args.m_nPage > 0 && n != args.m_nPage)
            continue;
        PDF::CPage page = document.GetPage(n);
        std::printf("page %d\n", n);
        BSE::CObjectPtr<PDF::IByteStream> pContents = page.GetContents();
        if (!pContents)
            continue;
        BSE::CRect box;
        page.GetMediaBox(box);
        COpsPrinter parser(&document, pContents, box, page.GetRotate(), &bAllRead);
        PDF::CParserContext context(&document, page.GetResourcesDict());
        parser.Parse(&context, false);
    }
    std::fflush(stdout);
    return bAllRead ? 0 : 1;
}

SRegister g_ops("ops", "FILE [-p PASSWORD] [--page N]", Ops);

} // namespace
} // namespace pdfcontent
