// Small PDF files with one page whose content and resources the tests give, and a parser that
// records the operations it reaches.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "../document/document_test_util.h"
#include "colour/pdfcolorspace.h"
#include "pdf/content/contentextractor.h"
#include "pdf/content/contentparser.h"
#include "pdf/document/page.h"
#include "pdf/objects/streamobjects.h"
#include "streams/ccittfax.h"
#include "streams/memorystream.h"

namespace contenttest {

using doctest::SOpened;
using readertest::MakePdf;

inline std::string Stream(const std::string& dict, const std::string& data) {
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

inline std::string Num(double d) {
    char sz[64];
    std::snprintf(sz, sizeof sz, "%.10g", d == 0 ? 0.0 : d);
    return sz;
}

// Fax-coded rows made by the encoder: '#' is a black pixel, any other character a white one.
inline std::string FaxData(const BSE::CCCITTFaxParameters& params, const std::vector<std::string>& rows) {
    BSE::CObjectPtr<BSE::CMemoryStream> pOut(new BSE::CMemoryStream());
    {
        BSE::CObjectPtr<BSE::CCCITTFaxEncodeFilter> f(new BSE::CCCITTFaxEncodeFilter(pOut, params, nullptr));
        for (const std::string& row : rows) {
            std::vector<unsigned char> packed((row.size() + 7) / 8, 0);
            for (size_t i = 0; i < row.size(); ++i)
                if (row[i] != '#')
                    packed[i / 8] |= static_cast<unsigned char>(0x80 >> (i % 8));
            f->Write(packed.data(), packed.size());
        }
    }
    std::string s(static_cast<size_t>(pOut->GetLength()), '\0');
    pOut->Reset();
    pOut->Read(reinterpret_cast<unsigned char*>(&s[0]), s.size());
    return s;
}

// A row of 53 pixels, 11 white, 3 black, 9 white, 3 black and 27 white: coded one-dimensionally
// from a byte boundary it is the bytes "EI ".
inline std::string FaxRowCodedAsEI() {
    return std::string(11, '.') + "###" + std::string(9, '.') + "###" + std::string(27, '.');
}

// Object 1 catalog (with a hidden optional-content group 5), 2 pages, 3 the page, 4 its
// content, 5 the group "L1", then the extra objects from 6 on. The default configuration's
// entries may be given (the group is off and unlocked by default).
inline std::string PagePdf(const std::string& content, const std::string& resources,
                           const std::vector<std::string>& extra = {},
                           const std::string& configuration = "/OFF [5 0 R]") {
    std::vector<std::string> bodies = {
        "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [5 0 R] /D << " + configuration + " >> >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Properties << /L1 5 0 R >> " +
            resources + " >> /Contents 4 0 R >>",
        Stream("", content),
        "<< /Type /OCG /Name (L1) >>"};
    bodies.insert(bodies.end(), extra.begin(), extra.end());
    return MakePdf(bodies);
}

class CRecorder : public PDF::CContentParser {
public:
    CRecorder(PDF::CDocument* pDocument, PDF::IByteStream* pStream, const BSE::CRect& box,
              std::vector<std::string>* pLog)
        : CContentParser(pDocument, pStream, box, 0), m_pLog(pLog) {}
    PDF::CContentParser* CreateParser(PDF::CDocument* pDocument, PDF::IByteStream* pStream, const BSE::CRect& box,
                                      int) override {
        return new CRecorder(pDocument, pStream, box, m_pLog);
    }
    void MoveTo(double x, double y) override { Log("MoveTo " + Num(x) + " " + Num(y)); }
    void LineTo(double x, double y) override { Log("LineTo " + Num(x) + " " + Num(y)); }
    void CurveTo(double a, double b, double c, double d, double e, double f) override {
        Log("CurveTo " + Num(a) + " " + Num(b) + " " + Num(c) + " " + Num(d) + " " + Num(e) + " " + Num(f));
    }
    void Stroke() override { Log("Stroke lw=" + Num(GetGraphicsState().m_dLineWidth)); }
    void Fill() override { Log("Fill " + Color(GetGraphicsState().m_pFillColorSpace, GetGraphicsState().m_fillColor)); }
    void EndPath() override { Log("EndPath"); }
    void BeginText() override {
        Log("BeginText");
        CContentParser::BeginText();
    }
    void EndText() override {
        Log("EndText");
        CContentParser::EndText();
    }
    void SetTextMatrix(double a, double b, double c, double d, double e, double f) override {
        Log("SetTextMatrix " + Num(a) + " " + Num(b) + " " + Num(c) + " " + Num(d) + " " + Num(e) + " " + Num(f));
        CContentParser::SetTextMatrix(a, b, c, d, e, f);
    }
    void ShowText(const PDF::CString& s) override {
        Log("ShowText " + std::string(reinterpret_cast<const char*>(s.GetData()), s.GetLength()));
        CContentParser::ShowText(s);
    }
    void SetLineWidth(double d) override {
        Log("SetLineWidth " + Num(d));
        CContentParser::SetLineWidth(d);
    }
    void SetLineCap(int n) override { Log("SetLineCap " + std::to_string(n)); }
    void SetTextRenderingMode(int n) override { Log("SetTextRenderingMode " + std::to_string(n)); }
    void SetDashPattern(const double* p, int n, double phase) override {
        Log("SetDashPattern " + std::to_string(n) + " " + Num(phase));
        CContentParser::SetDashPattern(p, n, phase);
    }
    void SetFlatness(double d) override {
        Log("SetFlatness " + Num(d));
        CContentParser::SetFlatness(d);
    }
    void InlineImage(PDF::CObject* pImage) override {
        std::string s = "InlineImage ";
        PDF::CObjectPtr pStream = pImage->GetStreamObject();
        PDF::IByteStream* p = pStream.IsNull() ? nullptr : pStream->GetStream();
        if (p != nullptr) {
            p->Reset();
            unsigned char b[256];
            size_t n = p->Read(b, sizeof b);
            s.append(reinterpret_cast<const char*>(b), n);
        }
        PDF::CObjectPtr pCS = (*pImage)["CS"];
        if (!pCS.IsNull())
            s += pCS->IsName() ? std::string(" cs=") + pCS->GetName() : std::string(" cs=object");
        if (!(*pImage)["ColorSpace"].IsNull())
            s += " ColorSpace";
        if (GetInlineImageColorSpaceName() != nullptr)
            s += std::string(" name=") + GetInlineImageColorSpaceName();
        Log(s);
    }
    void PaintForm(const char* sz) override {
        Log(std::string("PaintForm ") + sz);
        CContentParser::PaintForm(sz);
    }
    void SetCharWidth(double wx, double wy) override { Log("SetCharWidth " + Num(wx) + " " + Num(wy)); }

    static std::string Color(PDF::CColorSpace* pSpace, const DOC::CColorValue& c) {
        std::string s = pSpace != nullptr ? std::to_string(pSpace->GetFamily()) : "none";
        s += "(";
        for (int i = 0; i < c.m_nCount; ++i)
            s += (i ? "," : "") + Num(c.m_aComponents[i]);
        return s + ")";
    }

private:
    void Log(const std::string& s) { m_pLog->push_back(s); }
    std::vector<std::string>* m_pLog;
};

// One parse of page 1.
struct SParsed {
    std::unique_ptr<SOpened> m_pOpened;
    std::vector<std::string> m_ops;
    bool m_bResult = false;
    PDF::CGraphicsState* m_pEndState = nullptr;
    std::unique_ptr<CRecorder> m_pParser;

    SParsed(const std::string& content, const std::string& resources = "",
            const std::vector<std::string>& extra = {}) {
        PDF::InstallContentServices();
        m_pOpened.reset(new SOpened(PagePdf(content, resources, extra)));
        PDF::CDocument* pDocument = m_pOpened->m_pDocument.get();
        PDF::CPage page = pDocument->GetPage(1);
        BSE::CObjectPtr<PDF::IByteStream> pContents = page.GetContents();
        m_pParser.reset(new CRecorder(pDocument, pContents, BSE::CRect(0, 0, 200, 200), &m_ops));
        PDF::CParserContext context(pDocument, page.GetResourcesDict());
        m_bResult = m_pParser->Parse(&context, false);
    }
    ~SParsed() {
        m_pParser.reset();
        m_pOpened.reset();
    }
    int Count(uint32_t nCode) const { return m_pOpened->m_recorder.Count(nCode); }
    bool Has(const std::string& op) const {
        for (const std::string& s : m_ops)
            if (s == op)
                return true;
        return false;
    }
    int CountOps(const std::string& prefix) const {
        int n = 0;
        for (const std::string& s : m_ops)
            n += s.compare(0, prefix.size(), prefix) == 0;
        return n;
    }
    std::string All() const {
        std::string s;
        for (const std::string& op : m_ops)
            s += op + "; ";
        return s;
    }
};

// The content extractor over page 1 of an opened document (box 0 0 200 200), its context bound
// and reset; the context is unbound when it goes.
struct SPageExtractor {
    PDF::CPage m_page;
    BSE::CObjectPtr<PDF::IByteStream> m_pContents;
    PDF::CContentExtractor m_extractor;
    PDF::CExtractorContext m_context;

    explicit SPageExtractor(PDF::CDocument* pDocument)
        : m_page(pDocument->GetPage(1)), m_pContents(m_page.GetContents()),
          m_extractor(pDocument, m_pContents, BSE::CRect(0, 0, 200, 200), 0),
          m_context(pDocument, m_page.GetResourcesDict(), m_page) {
        m_extractor.SetContext(&m_context);
        m_extractor.Reset(true);
    }
    ~SPageExtractor() { m_extractor.SetContext(nullptr); }
};

} // namespace contenttest
