// The rich-text parser: RC through the XML layer (no DTD, no entities, no network), styles
// from CSS declarations, one flat list of styled runs.
#include "annotations/richtext.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "base/error.h"
#include "base/memory.h"
#include "base/messagecodes.h"
#include "base/trace.h"
#include "streams/memorystream.h"
#include "xmp/xmlnode.h"

namespace PDF {

namespace {

// Turns a rich-text string into a flat list of runs, each holding a copy of the style in force
// where its text stood. The setters store the inputs and drop the parsed mark. Parse reads the
// default style into the bottom record of m_stack, loads the XML and traverses it, which leads to
// VisitElement and VisitText. Elements push and pop style records, ParseStyle edits the record it
// is given, and Append copies the top one into a new run. Exceeding the depth or length limit sets
// m_bFailed, after which no run is added and Parse discards the result.
constexpr std::uint32_t kRichTextUnparsable = MSG::kRichTextStringCannotBeParsed;
constexpr std::uint32_t kRichTextWarning = MSG::kRichTextString;

// Null gives an empty string, so a caller that must tell null from empty has to test the pointer
// itself, as SetRichText does for m_bHasRC.
std::u16string Copy16(const unsigned short* sz) {
    std::u16string s;
    if (sz != nullptr)
        for (; *sz != 0; ++sz)
            s.push_back(static_cast<char16_t>(*sz));
    return s;
}

// CopyUtf16ToUtf8 hands back a buffer to be released with BSE::Free, so the text is copied into
// out first. A null result becomes an empty string, which Parse treats as unparsable.
std::string Utf8Of(const std::u16string& s) {
    char* p = XML::CopyUtf16ToUtf8(reinterpret_cast<const unsigned short*>(s.c_str()));
    std::string out = p != nullptr ? p : "";
    BSE::Free(p);
    return out;
}

std::string Utf8Of(const unsigned short* sz) { return Utf8Of(Copy16(sz)); }

void ReportTo(BSE::IErrorContext* pContext, BSE::IError* pError) { BSE::ReportError(pContext, pError); }

// A fixed set, so the result does not depend on the locale and a negative char needs no cast,
// unlike with std::isspace.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

// Case-sensitive. pos may equal s.size(), where no non-empty word matches; a larger pos would make
// compare throw std::out_of_range.
bool StartsWith(const std::string& s, size_t pos, const char* sz) {
    return s.compare(pos, std::strlen(sz), sz) == 0;
}

// A forward cursor over a style string. The string is held by reference and must outlive the
// reader, so a temporary must not be passed in. Word leaves the position alone when it does not
// match, but a failed Number may have stepped over a lone point.
class CStyleReader {
public:
    CStyleReader(const std::string& s, size_t pos) : m_s(s), m_pos(pos) {}
    size_t Pos() const { return m_pos; }
    void SetPos(size_t pos) { m_pos = pos; }
    bool AtEnd() const { return m_pos >= m_s.size() || m_s[m_pos] == ';'; }
    void SkipSpaces() {
        while (m_pos < m_s.size() && IsSpace(m_s[m_pos]))
            ++m_pos;
    }
    bool Word(const char* sz) {
        if (!StartsWith(m_s, m_pos, sz))
            return false;
        m_pos += std::strlen(sz);
        return true;
    }
    // Digits with an optional fraction.
    bool Number(double& d) {
        const size_t start = m_pos;
        while (m_pos < m_s.size() && std::isdigit(static_cast<unsigned char>(m_s[m_pos])))
            ++m_pos;
        if (m_pos < m_s.size() && m_s[m_pos] == '.') {
            ++m_pos;
            while (m_pos < m_s.size() && std::isdigit(static_cast<unsigned char>(m_s[m_pos])))
                ++m_pos;
        }
        // Rejects an empty match and a lone point, while "12", "12.", "12.5" and ".5" pass. Signs
        // and exponents are not consumed, which is why vertical-align reads its minus separately.
        if (m_pos == start || (m_pos == start + 1 && m_s[start] == '.'))
            return false;
        d = std::strtod(m_s.substr(start, m_pos - start).c_str(), nullptr);
        return true;
    }
    bool Integer(int& n) {
        const size_t start = m_pos;
        // The limit of six digits keeps atoi within the range of int: "1234567" yields 123456 and
        // leaves the 7 unread.
        while (m_pos < m_s.size() && std::isdigit(static_cast<unsigned char>(m_s[m_pos])) && m_pos - start < 6)
            ++m_pos;
        if (m_pos == start)
            return false;
        n = std::atoi(m_s.substr(start, m_pos - start).c_str());
        return true;
    }
    // The token up to a space or the end of the declaration.
    std::string Token() {
        // Quotes have no meaning here, so "'Times New Roman'" yields "'Times". At a space, a
        // semicolon or the end the token is empty, so callers skip leading spaces first.
        const size_t start = m_pos;
        while (m_pos < m_s.size() && m_s[m_pos] != ';' && !IsSpace(m_s[m_pos]))
            ++m_pos;
        return m_s.substr(start, m_pos - start);
    }
    void SkipDeclaration() {
        while (m_pos < m_s.size() && m_s[m_pos] != ';')
            ++m_pos;
    }
    // The value ends here: end, a semicolon or a space.
    bool ValueEnds() const { return m_pos >= m_s.size() || m_s[m_pos] == ';' || IsSpace(m_s[m_pos]); }

private:
    const std::string& m_s;
    size_t m_pos;
};

// -1 marks a character that is no hex digit; the colour branch of ParseStyle uses it both to
// refuse short values and to detect a seventh digit.
int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Matches by prefix after dropping one leading quote, so "Helvetica,Arial", "sans-serif" and
// "'Times" are all recognised. nFamily is left untouched when nothing matches.
bool ReadFamily(const std::string& token, int& nFamily) {
    std::string t = token;
    if (!t.empty() && (t[0] == '\'' || t[0] == '"'))
        t.erase(0, 1);
    static const struct {
        const char* m_sz;
        int m_n;
    } kFamilies[] = {{"helvetica", 0}, {"Helvetica", 0}, {"sans", 0}, {"arial", 0}, {"Arial", 0}, {"times", 1},
                     {"Times", 1},     {"courier", 2},   {"Courier", 2}, {"symbol", 3}, {"Symbol", 3}, {"ZapfDingbats", 4}};
    for (const auto& f : kFamilies)
        if (StartsWith(t, 0, f.m_sz)) {
            nFamily = f.m_n;
            return true;
        }
    return false;
}

// Whole tokens are compared, so "bolder" is refused. The comma operator stores the flag and then
// returns true for "recognised"; the return value says nothing about the weight itself.
bool ReadWeight(const std::string& t, bool& bBold) {
    for (const char* sz : {"bold", "700", "800", "900"})
        if (t == sz)
            return bBold = true, true;
    for (const char* sz : {"normal", "100", "200", "300", "400", "500", "600"})
        if (t == sz)
            return bBold = false, true;
    return false;
}

bool ReadFontStyle(const std::string& t, bool& bItalic) {
    if (t == "italic")
        return bItalic = true, true;
    if (t == "normal")
        return bItalic = false, true;
    return false;
}

// "12pt" or "12.5pt"; bUnit tells whether "pt" followed.
bool ReadSize(const std::string& t, double& d, bool& bUnit) {
    std::string s(t);
    CStyleReader r(s, 0);
    if (!r.Number(d))
        return false;
    bUnit = r.Word("pt");
    // The whole token must be used up: "12pt" and "12" pass, "12px" fails although d has already
    // been written. The caller may use d only after true.
    return r.Pos() == s.size();
}

} // namespace

CRichTextParser::CRichTextParser() = default;
CRichTextParser::~CRichTextParser() = default;

// The old runs stay in m_elements until the next Parse clears them. An empty string still counts
// as having RC: Parse then reports an error, whereas for null it returns false without one.
void CRichTextParser::SetRichText(const unsigned short* szText) {
    m_rc = Copy16(szText);
    m_bHasRC = szText != nullptr;
    m_bParsed = false;
}

void CRichTextParser::SetDefaultStyle(const unsigned short* szText) {
    m_ds = Copy16(szText);
    m_bParsed = false;
}

void CRichTextParser::Warn(const std::string& message) {
    ReportTo(m_pContext, new BSE::CError(kRichTextWarning, "msg", message.c_str()));
}

// Needs a non-empty m_stack, which Parse guarantees by installing the base record first. The style
// is copied, so later changes to the stack do not reach runs already made.
void CRichTextParser::Append(const std::u16string& text) {
    if (m_bFailed)
        return;
    m_nTextLength += text.size();
    // Counts UTF-16 units over all runs. A total of exactly kMaxRichTextLength is still accepted;
    // one unit more fails the whole parse.
    if (m_nTextLength > kMaxRichTextLength) {
        m_bFailed = true;
        return;
    }
    BSE::CObjectPtr<CRichTextElement> p(new CRichTextElement());
    p->m_style = m_stack.back();
    p->m_text = text;
    m_elements.push_back(p);
}

// A second call after success returns at once without reporting warnings again. After a failure
// m_bParsed stays false, so the next call starts over.
bool CRichTextParser::Parse(BSE::IErrorContext* pContext) {
    if (m_bParsed)
        return true;
    if (!m_bHasRC)
        return false;
    // Set before the default style is read, because ParseStyle can already issue warnings through
    // it.
    m_pContext = pContext;
    m_elements.clear();
    m_stack.assign(1, CRichTextStyle());
    m_nAlignment = 0;
    m_bWarnings = false;
    m_bFailed = false;
    m_nDepth = 0;
    m_nTextLength = 0;
    // Has to follow the resets above: the default style may itself set m_nAlignment and
    // m_bWarnings and edits the record just placed on m_stack. Resetting afterwards would lose its
    // effect.
    ParseStyle(reinterpret_cast<const unsigned short*>(m_ds.c_str()), m_stack.back());
    // No document type declaration (and so no entity definitions) in rich text, and a bounded
    // length.
    bool bParsable = m_rc.size() <= kMaxRichTextLength && m_rc.find(u"<!DOCTYPE") == std::u16string::npos;
    if (bParsable) {
        // Declared before the stream that is built on its data, so the buffer is still there while
        // the document is loaded and traversed.
        const std::string utf8 = Utf8Of(m_rc);
        BSE::CObjectPtr<BSE::CMemoryStream> pStream(new BSE::CMemoryStream(utf8.data(), utf8.size()));
        BSE::CObjectPtr<XML::CDocument> pDocument(new XML::CDocument(pStream.Get(), nullptr, true, nullptr, pContext, true));
        bParsable = pDocument->IsValid() && !utf8.empty();
        if (bParsable) {
            Traverse(pDocument.Get());
            bParsable = !m_bFailed;
        }
    }
    if (!bParsable) {
        // Drops the runs gathered before the failure, so a caller does not find half a text.
        m_elements.clear();
        ReportTo(pContext, new BSE::CError(kRichTextUnparsable));
        return false;
    }
    m_bParsed = true;
    return true;
}

int CRichTextParser::VisitElement(XML::CElement* pNode) {
    if (m_bFailed)
        return 1000000;
    const std::string name = Utf8Of(pNode->GetLocalName());
    // Applies the style attribute to a record; without the attribute the record keeps its
    // inherited values. ParseStyle does not touch m_stack, so a reference to its top record stays
    // valid during the call.
    auto style = [&](CRichTextStyle& record) {
        XML::CAttr* pStyle = pNode->GetAttributeNode(reinterpret_cast<const unsigned short*>(u"style"));
        if (pStyle != nullptr)
            ParseStyle(pStyle->GetTextContent(), record);
    };
    // Becomes a run of its own holding a line feed, which BuildWords later turns into a forced
    // line end. It returns before the depth counter and visits no children.
    if (name == "br") {
        Append(u"\n");
        return 0;
    }
    // Elements at depth 128 are still visited and depth 129 fails the parse. The counter is taken
    // back on this path too, so that it stays balanced with the enclosing calls.
    if (++m_nDepth > kMaxRichTextDepth) {
        m_bFailed = true;
        --m_nDepth;
        return 1000000;
    }
    int nResult;
    if (name == "body") {
        // The body styles the record in force; it pushes nothing and pops nothing, so that a
        // body inside a body keeps the base style.
        style(m_stack.back());
        nResult = VisitChildren(pNode);
    } else {
        // The child starts from a copy of its parent's style, and the pop after the children
        // restores the parent's. In "<b>x<i>y</i>z</b>", y is bold and italic, z only bold. An
        // unknown element gets a warning, but its content is still visited with the inherited
        // style.
        m_stack.push_back(m_stack.back());
        if (name == "i")
            m_stack.back().m_bItalic = true;
        else if (name == "b")
            m_stack.back().m_bBold = true;
        else if (name == "p" || name == "span")
            style(m_stack.back());
        else
            Warn("Ignoring unknown element: '" + name + "'");
        nResult = VisitChildren(pNode);
        m_stack.pop_back();
    }
    --m_nDepth;
    return m_bFailed ? 1000000 : nResult;
}

// Text is taken as it stands: spaces and line ends in the source are neither trimmed nor
// collapsed.
int CRichTextParser::VisitText(XML::CText* pNode) {
    if (m_bFailed)
        return 1000000;
    Append(Copy16(pNode->GetTextContent()));
    return m_bFailed ? 1000000 : 0;
}

// Declarations are applied in order, so a later one overrides an earlier one. Properties are
// changed in place on the given record, except text-align and line-height, which go to the parser
// and thus hold for the whole text. Each pass moves pos forward, either to the end of the
// declaration or to just behind the value read.
void CRichTextParser::ParseStyle(const unsigned short* szText, CRichTextStyle& style) {
    if (szText == nullptr)
        return;
    const std::string s = Utf8Of(szText);
    // The index is the case label in the switch below, so both must change together, as must the
    // count of 11 in the loop. Matching is by prefix and the first hit wins: "font" has to stand
    // after the longer font- names, or "font-size" would be taken for "font".
    static const char* const kProperties[] = {"color",       "font-family", "font-size",       "font-stretch",
                                              "font-style",  "font-weight", "font",            "line-height",
                                              "text-align",  "text-decoration", "vertical-align"};
    size_t pos = 0;
    while (pos < s.size()) {
        while (pos < s.size() && (IsSpace(s[pos]) || s[pos] == ';'))
            ++pos;
        if (pos >= s.size())
            break;
        const size_t start = pos;
        size_t end = s.find(';', pos);
        if (end == std::string::npos)
            end = s.size();
        const std::string declaration = s.substr(start, end - start);
        int nProperty = -1;
        for (int i = 0; i < 11 && nProperty < 0; ++i)
            if (StartsWith(s, pos, kProperties[i]))
                nProperty = i;
        // Reads from the whole string, not from the cut-out declaration, so that positions can be
        // handed back to pos. The declaration copy serves the warning text.
        CStyleReader r(s, nProperty >= 0 ? pos + std::strlen(kProperties[nProperty]) : pos);
        while (r.Pos() < s.size() && (IsSpace(s[r.Pos()]) || s[r.Pos()] == ':'))
            r.SetPos(r.Pos() + 1);
        bool bOK = nProperty >= 0;
        bool bSkipRest = false;
        switch (nProperty) {
        case 0: { // color
            if (r.Word("#")) {
                const size_t p = r.Pos();
                int v[6];
                // The bounds test comes first, so a short value such as "#FFF" ends the loop
                // without reading past the string.
                for (int i = 0; i < 6 && bOK; ++i)
                    bOK = p + static_cast<size_t>(i) < s.size() && (v[i] = HexDigit(s[p + static_cast<size_t>(i)])) >= 0;
                // A seventh hex digit makes the value malformed instead of being cut off.
                if (bOK && p + 6 < s.size() && HexDigit(s[p + 6]) >= 0)
                    bOK = false;
                if (bOK) {
                    const unsigned rr = static_cast<unsigned>(v[0] * 16 + v[1]), gg = static_cast<unsigned>(v[2] * 16 + v[3]),
                                   bb = static_cast<unsigned>(v[4] * 16 + v[5]);
                    // Red goes into the lowest byte: "#FF8000" gives 255, 128 and 0, stored as
                    // 0x0080FF. RgbOf takes the bytes apart in the same order.
                    style.m_nColor = rr | (gg << 8) | (bb << 16);
                    r.SetPos(p + 6);
                }
            } else if (r.Word("rgb")) {
                r.SkipSpaces();
                int c[3] = {0, 0, 0};
                bOK = r.Word("(");
                for (int i = 0; i < 3 && bOK; ++i) {
                    r.SkipSpaces();
                    // The comma is optional, so "rgb(255 128 0)" is read like "rgb(255, 128, 0)".
                    // The colour is stored only once the closing bracket has been found.
                    if (i > 0 && r.Word(","))
                        r.SkipSpaces();
                    bOK = r.Integer(c[i]) && c[i] <= 255;
                }
                r.SkipSpaces();
                bOK = bOK && r.Word(")");
                if (bOK)
                    style.m_nColor = static_cast<std::uint32_t>(c[0]) | (static_cast<std::uint32_t>(c[1]) << 8) |
                                     (static_cast<std::uint32_t>(c[2]) << 16);
            } else {
                bOK = false;
            }
            break;
        }
        case 1: // font-family
            // Only the first token decides, and bSkipRest passes over the remaining words of a
            // name or the alternatives after it.
            bOK = ReadFamily(r.Token(), style.m_nFamily);
            bSkipRest = true;
            break;
        case 2: { // font-size
            double d = 0;
            bOK = r.Number(d);
            if (bOK) {
                style.m_dSize = d;
                bOK = r.Word("pt");
            }
            break;
        }
        // "normal" is accepted without storing anything; other values are reported.
        case 3: // font-stretch
            bOK = r.Word("normal");
            break;
        case 4: // font-style
            bOK = ReadFontStyle(r.Token(), style.m_bItalic);
            break;
        case 5: // font-weight
            bOK = ReadWeight(r.Token(), style.m_bBold);
            break;
        case 6: { // font
            // Each of up to four tokens is offered to the readers in turn. "bold 12pt Helvetica"
            // sets the weight, then the size, then the family. Values set before an unknown token
            // stay set.
            for (int i = 0; i < 4 && bOK; ++i) {
                r.SkipSpaces();
                if (r.AtEnd())
                    break;
                const std::string t = r.Token();
                double d;
                bool bUnit;
                if (ReadSize(t, d, bUnit))
                    style.m_dSize = d;
                else if (!ReadFontStyle(t, style.m_bItalic) && !ReadWeight(t, style.m_bBold) && !ReadFamily(t, style.m_nFamily))
                    bOK = false;
            }
            bSkipRest = true;
            break;
        }
        case 7: { // line-height
            double d = 0;
            bOK = r.Number(d) && r.Word("pt");
            if (bOK)
                m_bLineHeight = true, m_dLineHeight = d;
            break;
        }
        case 8: { // text-align
            const std::string t = r.Token();
            // The index is stored as the alignment, and DrawLines compares with these numbers, so
            // the order matters.
            static const char* const kAlign[] = {"left", "right", "center", "justify"};
            bOK = false;
            for (int i = 0; i < 4; ++i)
                if (t == kAlign[i])
                    m_nAlignment = i, bOK = true;
            break;
        }
        case 9: { // text-decoration
            // Collects bits: "underline line-through" gives 1 | 8 = 9, while "word" and "double"
            // include the underline bit. An empty value passes with 0 and clears the decoration.
            // An unknown first token is an error, a later one merely ends the list.
            std::uint32_t n = 0;
            for (int i = 0; i < 3; ++i) {
                r.SkipSpaces();
                if (r.AtEnd())
                    break;
                const std::string t = r.Token();
                if (t == "underline")
                    n |= 1;
                else if (t == "word")
                    n |= 3;
                else if (t == "double")
                    n |= 5;
                else if (t == "line-through")
                    n |= 8;
                else if (i == 0)
                    bOK = false;
                else
                    break;
            }
            if (bOK)
                style.m_nDecoration = n;
            bSkipRest = true;
            break;
        }
        case 10: { // vertical-align
            const bool bMinus = r.Word("-");
            double d = 0;
            bOK = r.Number(d);
            if (bOK) {
                // The unit is optional here, as the result is ignored.
                r.Word("pt");
                style.m_nVerticalShift = bMinus ? 1 : 2;
            }
            break;
        }
        default:
            break;
        }
        // Catches characters stuck to a valid value, as in "italic" expected but "12ptx" found for
        // a size. Branches that skip the rest are exempt.
        if (bOK && !bSkipRest && !r.ValueEnds())
            bOK = false;
        if (!bOK) {
            m_bWarnings = true;
            std::string message = "Ignoring unknown or malformed ";
            if (nProperty >= 0)
                message += std::string(kProperties[nProperty]) + " ";
            message += "style: '" + declaration + "'";
            Warn(message);
            // A rejected declaration is skipped up to its semicolon. After an accepted value
            // reading resumes right behind it, so "color:#FF0000 font-size:10pt" yields both
            // settings even without a semicolon.
            pos = end;
            continue;
        }
        pos = bSkipRest ? end : r.Pos();
    }
    // Done after the loop so that the order of font-size and vertical-align does not matter: 18
    // becomes 12 either way.
    if (style.m_nVerticalShift != 0)
        style.m_dSize *= 2.0 / 3.0;
}

} // namespace PDF
