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
#include "streams/ascii85.h"
#include "streams/asciihex.h"
#include "streams/ccittfax.h"
#include "streams/dct.h"
#include "streams/flate.h"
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

// Rows of one bit a pixel as fax decoding gives them: '#' (black) a 0 bit, any other character a
// 1 bit; each row from a byte boundary.
inline std::string PackedRows(const std::vector<std::string>& rows) {
    std::string packed;
    for (const std::string& row : rows) {
        std::string bytes((row.size() + 7) / 8, '\0');
        for (size_t i = 0; i < row.size(); ++i)
            if (row[i] != '#')
                bytes[i / 8] = static_cast<char>(bytes[i / 8] | (0x80 >> (i % 8)));
        packed += bytes;
    }
    return packed;
}

// Fax-coded rows made by the encoder: '#' is a black pixel, any other character a white one.
inline std::string FaxData(const BSE::CCCITTFaxParameters& params, const std::vector<std::string>& rows) {
    BSE::CObjectPtr<BSE::CMemoryStream> pOut(new BSE::CMemoryStream());
    {
        BSE::CObjectPtr<BSE::CCCITTFaxEncodeFilter> f(new BSE::CCCITTFaxEncodeFilter(pOut, params, nullptr));
        const std::string packed = PackedRows(rows);
        f->Write(reinterpret_cast<const unsigned char*>(packed.data()), packed.size());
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

// A small JPEG of gray samples (all 0x80 unless given), made by the DCT encoder.
inline std::string Jpeg(int nWidth, int nHeight, const std::string& given = "") {
    BSE::CObjectPtr<BSE::CMemoryStream> pOut(new BSE::CMemoryStream());
    {
        BSE::CDCTParameters p;
        p.m_iWidth = nWidth;
        p.m_iHeight = nHeight;
        p.m_iComponents = 1;
        BSE::CObjectPtr<BSE::CDCTEncodeFilter> f(new BSE::CDCTEncodeFilter(pOut, p, nullptr));
        EXPECT_TRUE(f->IsValid());
        const std::string samples = given.empty() ? std::string(static_cast<size_t>(nWidth * nHeight), '\x80') : given;
        f->Write(reinterpret_cast<const unsigned char*>(samples.data()), samples.size());
    }
    std::string s(static_cast<size_t>(pOut->GetLength()), '\0');
    pOut->Reset();
    pOut->Read(reinterpret_cast<unsigned char*>(&s[0]), s.size());
    return s;
}

// The data through one encoder (made over a memory stream, without error context).
template <class TEncoder> std::string Encoded(const std::string& data) {
    BSE::CObjectPtr<BSE::CMemoryStream> pOut(new BSE::CMemoryStream());
    {
        BSE::CObjectPtr<TEncoder> f(new TEncoder(pOut, nullptr));
        EXPECT_TRUE(f->IsValid());
        f->Write(reinterpret_cast<const unsigned char*>(data.data()), data.size());
    }
    std::string s(static_cast<size_t>(pOut->GetLength()), '\0');
    pOut->Reset();
    pOut->Read(reinterpret_cast<unsigned char*>(&s[0]), s.size());
    return s;
}

// The four bytes that ASCII85 writes as the group szGroup (five characters).
inline std::string A85Group(const char* szGroup) {
    uint32_t v = 0;
    for (int i = 0; i < 5; ++i)
        v = v * 85 + static_cast<uint32_t>(szGroup[i] - '!');
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// ASCII text without its white space, then a line break before and after its first "EI" and one
// before its last two characters (an end marker): the text holds a line "EI" of its own.
inline std::string WithLineEI(const std::string& text) {
    std::string s;
    for (char c : text)
        if (c != '\n' && c != '\r' && c != ' ')
            s += c;
    const size_t n = s.find("EI");
    EXPECT_NE(n, std::string::npos) << s;
    if (n == std::string::npos)
        return s;
    s.insert(s.size() - 2, "\n");
    return s.substr(0, n) + "\nEI\n" + s.substr(n + 2);
}

// The JPEG with a comment segment after its start whose third to sixth bytes are szGroup's
// ASCII85 bytes (they stand in a group of their own: their text holds "EI").
inline std::string JpegWithComment(const std::string& jpeg, const char* szGroup) {
    return jpeg.substr(0, 2) + std::string("\xFF\xFE\x00\x08\x01\x02", 6) + A85Group(szGroup) + jpeg.substr(2);
}

// Zlib data of one stored deflate block: the bytes stand in the data as they are.
inline std::string StoredZlib(const std::string& bytes) {
    const size_t n = bytes.size();
    std::string z = "\x78\x01\x01";
    z += static_cast<char>(n & 0xFF);
    z += static_cast<char>((n >> 8) & 0xFF);
    z += static_cast<char>(~n & 0xFF);
    z += static_cast<char>((~n >> 8) & 0xFF);
    z += bytes;
    uint32_t a = 1, b = 0;
    for (unsigned char c : bytes) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    const uint32_t sum = (b << 16) | a;
    for (int shift = 24; shift >= 0; shift -= 8)
        z += static_cast<char>((sum >> shift) & 0xFF);
    return z;
}

// Fax parameters of rows of 53 pixels.
inline BSE::CCCITTFaxParameters FaxParams(int nK, bool bByteAlign, bool bEndOfBlock) {
    BSE::CCCITTFaxParameters p;
    p.m_iK = nK;
    p.m_iColumns = 53;
    p.m_bEncodedByteAlign = bByteAlign;
    p.m_bEndOfBlock = bEndOfBlock;
    return p;
}

// Fax parameters of 53 pixels a row and the dictionary entries of an image that give them.
struct SFaxCase {
    const char* m_szName;
    BSE::CCCITTFaxParameters m_params;
    const char* m_szEntries;
};

inline std::vector<SFaxCase> FaxCases() {
    return {
        {"group 4, end of block", FaxParams(-1, false, true), "/F /CCF /DP << /K -1 /Columns 53 >>"},
        {"group 4, unabbreviated names", FaxParams(-1, false, true),
         "/Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 53 /EndOfBlock true >>"},
        {"group 4 in a filter array", FaxParams(-1, false, true), "/F [/CCF] /DP [<< /K -1 /Columns 53 >>]"},
        {"aligned rows holding EI, rows counted", FaxParams(0, true, false),
         "/F /CCF /DP << /K 0 /Columns 53 /EncodedByteAlign true /Rows 3 /EndOfBlock false >>"},
        // The decoder sees the return-to-control sequence without taking it: it stays data.
        {"aligned rows holding EI, return to control", FaxParams(0, true, true),
         "/F /CCF /DP << /K 0 /Columns 53 /EncodedByteAlign true >>"},
        {"mixed coding", FaxParams(2, false, true), "/F /CCF /DP << /K 2 /Columns 53 >>"},
    };
}

// An inline gray image whose end is hard to find: its data hold the bytes " EI " with more data
// after them, or its decoder reads bytes ahead past the data's end.
struct SHardInlineImage {
    std::string m_name;
    int m_nWidth, m_nHeight, m_nBits;
    std::string m_entries; // the filter entries of the dictionary, if any
    std::string m_data;
    std::string m_samples; // what the data decode to
    // The image from "BI" to its data, sep the white space after "ID" (the white space, "EI"
    // and what follows are the caller's).
    std::string Content(const std::string& sep = " ") const {
        return "BI /W " + std::to_string(m_nWidth) + " /H " + std::to_string(m_nHeight) + " /CS /G /BPC " +
               std::to_string(m_nBits) + " " + m_entries + " ID" + sep + m_data;
    }
    // Sample (x, y) scaled to 0 to 255, row 0 at the top.
    int Sample(int x, int y) const {
        if (m_nBits == 8)
            return static_cast<unsigned char>(m_samples.at(static_cast<size_t>(y * m_nWidth + x)));
        const size_t i = static_cast<size_t>(y * ((m_nWidth + 7) / 8) + x / 8);
        const unsigned char b = static_cast<unsigned char>(m_samples.at(i));
        return (b & (0x80 >> (x % 8))) ? 255 : 0;
    }
};

// Fax-coded images of 53 × 3 (rows coded one-dimensionally from byte boundaries hold " EI "
// themselves), unfiltered data holding " EI ", Flate and DCT images as controls, and filter
// chains.
inline std::vector<SHardInlineImage> HardInlineImages() {
    const std::string row = FaxRowCodedAsEI();
    const std::vector<std::string> rows = {row, row, row};
    const std::string samples = PackedRows(rows);
    std::vector<SHardInlineImage> images;
    for (const SFaxCase& f : FaxCases())
        images.push_back(
            {std::string("fax ") + f.m_szName, 53, 3, 1, f.m_szEntries, FaxData(f.m_params, rows), samples});
    const std::string holdingEI = "\x10 EI \x82\x83\x84";
    images.push_back({"unfiltered, holding EI", 8, 1, 8, "", holdingEI, holdingEI});
    images.push_back({"unfiltered, holding EI, a stray byte after", 8, 1, 8, "", holdingEI + "\x85", holdingEI});
    images.push_back({"flate, a stored block holding EI", 8, 1, 8, "/F /Fl", StoredZlib(holdingEI), holdingEI});
    images.push_back({"dct", 4, 4, 8, "/F /DCT", Jpeg(4, 4), std::string(16, '\x80')});
    // Filter chains whose text holds a line "EI" or whose first stage would read on into "EI".
    const std::string jpegEI = JpegWithComment(Jpeg(4, 4), "EI!!!");
    images.push_back({"A85 and DCT, a line EI in the text", 4, 4, 8, "/F [/A85 /DCT]",
                      WithLineEI(Encoded<BSE::CASCII85EncodeFilter>(jpegEI)), std::string(16, '\x80')});
    const std::string hex = Encoded<BSE::CASCIIHexEncodeFilter>(Jpeg(4, 4));
    images.push_back({"AHx and DCT, no end marker", 4, 4, 8, "/F [/AHx /DCT]", hex.substr(0, hex.size() - 1),
                      std::string(16, '\x80')});
    images.push_back({"A85 and Fl, a stored block holding EI", 8, 1, 8, "/F [/A85 /Fl] /DP [null null]",
                      Encoded<BSE::CASCII85EncodeFilter>(StoredZlib(holdingEI)), holdingEI});
    return images;
}

// The white space after "ID" of such images, and the white space and "EI" after their data.
inline const std::vector<std::string> kHardInlineAfterID = {" ", "\r\n"};
inline const std::vector<std::string> kHardInlineEnds = {"\nEI ", " EI ", "\r\nEI\n"};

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
