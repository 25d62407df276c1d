/*
 * Loads an XML stamp description into memory and turns it into stamp objects that hold lists of
 * drawing operators, text lines and links. The constructor reads the document; Parse then walks
 * the tree, and the visit methods feed OnStartElement, OnText and OnEndElement in document order.
 * These share the current depth (1 for the root, 2 for stamps, 3 and more for operators), pointers
 * to the open stamp, text and link, and the current text line. Local image names go through the
 * path policy, which maps them to real files inside the allowed folders. A call to Fail records a
 * message and clears m_bOK, after which no further element or text is processed.
 */
#include "converter/stamper/stampparser.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/trace.h"
#include "net/http.h"
#include "streams/filestream.h"
#include "streams/memorystream.h"

namespace PDF {

const char* const kStampPathRefused = "Access to files outside the allowed folders is refused.";

namespace {

// Folders are stored in the form realpath gives, with links resolved, because IsInside compares
// them with file paths by prefix. A folder that can't be resolved becomes an empty string, which
// IsInside treats as matching nothing.
std::string RealFolder(const std::string& folder) {
    if (folder.empty())
        return std::string();
    char buffer[PATH_MAX];
    if (realpath(folder.c_str(), buffer) == nullptr)
        return std::string();
    return buffer;
}

// Looks at each piece between slashes, so "a/../b" is caught while "a..b" passes. The loop runs
// while start <= size so that the last piece is tested too; setting start to end + 1 then ends it.
bool HasParentStep(const std::string& value) {
    std::size_t start = 0;
    while (start <= value.size()) {
        std::size_t end = value.find('/', start);
        if (end == std::string::npos)
            end = value.size();
        if (value.compare(start, end - start, "..") == 0 && end - start == 2)
            return true;
        start = end + 1;
    }
    return false;
}

bool Contains(const std::string& value, const char* szWord) { return value.find(szWord) != std::string::npos; }

std::string Utf8(const unsigned short* sz) { return StampTextToUtf8(ToStampText(sz)); }

// The attribute value as UTF-8; false when absent.
bool GetAttribute(XML::CElement* pElement, const char16_t* szName, std::string& value) {
    XML::CAttr* pAttr = pElement->GetAttributeNodeIfValid(reinterpret_cast<const unsigned short*>(szName));
    if (pAttr == nullptr)
        return false;
    value = Utf8(pAttr->GetNodeValue());
    return true;
}

} // namespace

// Rotates about (ox, oy) rather than the zero point. The last two matrix entries move the origin
// back to where it was: for 90 degrees about (10, 20) they are 10 + 20 = 30 and 20 - 10 = 10, so
// (10, 20) maps to (-20 + 30, 10 + 10), which is itself.
BSE::CTransformMatrix StampRotationAbout(long nDegrees, double ox, double oy) {
    long n = nDegrees % 360;
    // The remainder keeps the sign of the input in C++, so -90 stays -90 here and becomes 270.
    // Without this step the quarter turn cases below would miss negative angles.
    if (n < 0)
        n += 360;
    double c, s;
    // Quarter turns use exact values, since cos and sin of a rounded multiple of pi leave tiny
    // residues where the matrix should hold 0.
    switch (n) {
    case 0: c = 1, s = 0; break;
    case 90: c = 0, s = 1; break;
    case 180: c = -1, s = 0; break;
    case 270: c = 0, s = -1; break;
    default: {
        const double t = static_cast<double>(n) * M_PI / 180.0;
        c = std::cos(t);
        s = std::sin(t);
    }
    }
    return BSE::CTransformMatrix(c, s, -s, c, ox - c * ox + s * oy, oy - s * ox - c * oy);
}

// Reads n numbers parted by white space, which strtod skips by itself. A comma is not skipped, so
// "1,2" fails for n = 2, while text after the last number is ignored and "10pt" gives 10 for n =
// 1. On failure the leading entries of pValues may already be overwritten, so callers use them
// only after true. The array must have room for n values.
bool ScanStampNumbers(const std::string& value, double* pValues, int n) {
    const char* p = value.c_str();
    for (int i = 0; i < n; ++i) {
        char* pEnd = nullptr;
        const double d = std::strtod(p, &pEnd);
        if (pEnd == p || !std::isfinite(d))
            return false;
        pValues[i] = d;
        p = pEnd;
    }
    return true;
}

// CStampPathPolicy ---------------------------------------------------------------------------

void CStampPathPolicy::SetBaseFolder(const std::string& folder) { m_base = RealFolder(folder); }

// A folder that can't be resolved is dropped without notice, so it grants no access.
void CStampPathPolicy::AddAllowedFolder(const std::string& folder) {
    std::string real = RealFolder(folder);
    if (!real.empty())
        m_allowed.push_back(real);
}

// Expects a path already resolved by realpath for a reliable answer, as it compares text only. The
// folder itself doesn't count as inside, because the path must be longer than the folder name.
bool CStampPathPolicy::IsInside(const std::string& path) const {
    auto under = [&](const std::string& folder) {
        if (folder.empty())
            return false;
        // The root is the one folder that ends in a slash after realpath, so the test below, which
        // wants a slash right after the folder name, would not fit it.
        if (folder == "/")
            return true;
        // The slash test stops a mere name prefix from matching: with the folder "/data/stamps",
        // the path "/data/stamps2/a" has '2' at index 12 and is not inside.
        return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
               path[folder.size()] == '/';
    };
    if (under(m_base))
        return true;
    for (const auto& folder : m_allowed)
        if (under(folder))
            return true;
    return false;
}

// Maps a name from the stamp file to a real path. The output is filled only for eFound and is
// empty for the other results. Relative names are tried against the base folder alone; the
// additional allowed folders matter only for the inside check.
CStampPathPolicy::EResult CStampPathPolicy::Resolve(const std::string& value, std::string& resolved) const {
    resolved.clear();
    // A std::string can hold a zero character, but the C calls below would stop at it and look up
    // a shorter name than the one given.
    if (value.empty() || value.find('\0') != std::string::npos)
        return eNoSuchFile;
    // Any ".." step is refused, even one that would end up inside an allowed folder, and before
    // the file system is touched.
    if (HasParentStep(value))
        return eRefused;
    std::string candidate;
    if (value[0] == '/') {
        candidate = value;
    } else {
        // Without a folder to resolve against a relative name names no file.
        if (m_base.empty())
            return eNoSuchFile;
        candidate = m_base + "/" + value;
    }
    char buffer[PATH_MAX];
    // When realpath fails there is only the written name to compare. The stored folders are
    // resolved, so a missing file named through a symbolic link to an allowed folder is reported
    // as refused, not as missing.
    if (realpath(candidate.c_str(), buffer) == nullptr) {
        // Nothing there: an absolute path outside the folders is refused all the same.
        if (value[0] == '/' && !IsInside(candidate))
            return eRefused;
        return eNoSuchFile;
    }
    std::string real(buffer);
    // The check runs on the resolved path, so a link that lies inside a folder but points
    // elsewhere is refused.
    if (!IsInside(real))
        return eRefused;
    struct stat st;
    // Folders, devices and pipes count as no such file; only regular files may be used as images.
    if (stat(real.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return eNoSuchFile;
    // The caller gets the resolved path and should open that, not the name it passed in, since the
    // inside check was made on this one.
    resolved = real;
    return eFound;
}

// CXOStampParser -------------------------------------------------------------------------------

BSE::CObjectPtr<XML::CDocument> ReadStampDocument(BSE::IBasicStream<unsigned char>* pStream,
                                                  BSE::IErrorContext* pErrorContext, std::string& failure) {
    failure.clear();
    if (BSE::IsNull(pStream) || !pStream->IsValid()) {
        failure = "The stamp file cannot be read.";
        return nullptr;
    }
    // The file is read into memory under the size limit before the XML parser sees it.
    BSE::CObjectPtr<BSE::CMemoryStream> pData(new BSE::CMemoryStream(0, 8192));
    unsigned char block[8192];
    std::int64_t nTotal = 0;
    for (;;) {
        // A read of zero bytes ends the loop. The total is checked before each block is written,
        // so the memory copy never grows past kMaxStampFileSize; a file of exactly that size is
        // still accepted.
        const std::size_t n = pStream->Read(block, sizeof block);
        if (n == 0)
            break;
        nTotal += static_cast<std::int64_t>(n);
        if (nTotal > kMaxStampFileSize) {
            failure = "The stamp file is larger than 8 MB.";
            return nullptr;
        }
        pData->Write(block, n);
    }
    pData->Reset();
    return BSE::CObjectPtr<XML::CDocument>(new XML::CDocument(pData.Get(), nullptr, true, nullptr, pErrorContext));
}

// The whole stream is consumed here, but a failure shows only when Parse is called. The policy is
// kept as a plain pointer and used during Parse, so it must live until then; a null policy refuses
// all images.
CXOStampParser::CXOStampParser(BSE::IBasicStream<unsigned char>* pStream, const CStampPathPolicy* pPolicy)
    : m_pPolicy(pPolicy) {
    m_errorHandler.SetEcho(false);
    m_errorHandler.SetThreshold(0x8000);
    m_pDocument = ReadStampDocument(pStream, &m_errorHandler, m_readFailure);
}

CXOStampParser::~CXOStampParser() = default;

// Returns false in every case so that callers can write "return Fail(...)". Callers that go on
// after a failure, as StartStamp does, may call it again, and then the last message is the one
// kept.
bool CXOStampParser::Fail(const std::string& message) {
    m_message = StampTextFromUtf8(message);
    m_bOK = false;
    return false;
}

bool CXOStampParser::Parse() {
    if (!m_pDocument || !m_pDocument->IsValid()) {
        // There are two sources for the message: m_readFailure is set when the stream couldn't be
        // read or was too large and no document was built, otherwise the error handler holds what
        // the XML parser reported.
        if (!m_readFailure.empty()) {
            m_message = StampTextFromUtf8(m_readFailure);
        } else {
            const unsigned short* sz = m_errorHandler.GetLastErrorMessage();
            m_message = ToStampText(sz);
        }
        return false;
    }
    m_nDepth = 0;
    m_bOK = true;
    m_pText = nullptr;
    Traverse(m_pDocument.Get());
    return m_bOK;
}

// The depth is raised before OnStartElement and lowered after OnEndElement, so both see the same
// value for one element, and text directly inside it sees that value too. INT_MAX serves as the
// stop result; a nonzero result from the children also skips OnEndElement.
int CXOStampParser::VisitElement(XML::CElement* pNode) {
    ++m_nDepth;
    int nResult = 0;
    if (!OnStartElement(pNode)) {
        nResult = INT_MAX;
    } else {
        nResult = VisitChildren(pNode);
        if (nResult == 0 && !OnEndElement(pNode))
            nResult = INT_MAX;
    }
    --m_nDepth;
    return m_bOK ? nResult : INT_MAX;
}

int CXOStampParser::VisitText(XML::CText* pNode) { return OnText(pNode->GetTextContent()) ? 0 : INT_MAX; }
int CXOStampParser::VisitCData(XML::CCData* pNode) { return OnText(pNode->GetTextContent()) ? 0 : INT_MAX; }

bool CXOStampParser::OnStartElement(XML::CElement* pElement) {
    if (!m_bOK)
        return false;
    StampText name = ToStampText(pElement->GetLocalName());
    if (name.size() > 63)
        name = u"\x01"; // matches no name
    // The root element is accepted under any name.
    if (m_nDepth == 1)
        return true;
    if (m_nDepth == 2) {
        if (name == u"stamp")
            StartStamp(pElement);
        return m_bOK;
    }
    // No stamp is open inside a second level element with a name other than "stamp", so its
    // content is skipped without an error.
    if (!m_pStamp)
        return true;
    // Inside a text element each level starts with a copy of its parent's attributes. Nothing has
    // to be restored at an end tag: with a text at depth 3 and a span at depth 4, the span changes
    // entry 4 only, and text after the span reads entry 3 again. The depth check must come before
    // the write into the array.
    if (m_pText != nullptr) {
        if (m_nDepth >= kStampAttributeDepths)
            return Fail("Operator nesting level too deep.");
        m_attributes[m_nDepth] = m_attributes[m_nDepth - 1];
    }
    return StartOperator(pElement, name);
}

// Missing attributes and numbers that don't scan leave the stamp's defaults in place, while a bad
// page, scale or flag value calls Fail. The reading order matters: relativepos comes before align,
// align before rotate and type before flags, because the later checks look at the fields set
// earlier.
void CXOStampParser::StartStamp(XML::CElement* pElement) {
    m_pStamp = new CXOStamp();
    m_stamps.push_back(m_pStamp);
    CXOStamp& stamp = *m_pStamp;
    std::string value;
    double v[2];
    if (GetAttribute(pElement, u"page", value)) {
        const StampText text = StampTextFromUtf8(value);
        if (!stamp.m_pages.Parse(U16(text)))
            Fail("Unable to parse page attribute: \"" + value + "\".");
    }
    if (GetAttribute(pElement, u"name", value))
        stamp.SetName(StampTextFromUtf8(value));
    if (GetAttribute(pElement, u"relativepos", value) && ScanStampNumbers(value, v, 2))
        stamp.m_relX = v[0], stamp.m_relY = v[1];
    if (GetAttribute(pElement, u"size", value) && ScanStampNumbers(value, v, 2))
        stamp.m_dWidth = v[0], stamp.m_dHeight = v[1];
    if (GetAttribute(pElement, u"align", value)) {
        // The words are looked for anywhere in the value, so "center middle" sets both flags.
        if (Contains(value, "center"))
            stamp.m_bCenter = true;
        if (Contains(value, "middle"))
            stamp.m_bMiddle = true;
        if (Contains(value, "transverse")) {
            stamp.m_bTransverse = true;
            if (stamp.m_relX != 0 || stamp.m_relY != 0)
                Fail("Attribute relativepos is not allowed in combination with transverse stamp alingment.");
        }
    }
    if (GetAttribute(pElement, u"scale", value)) {
        if (value == "relToA4")
            stamp.m_nScale = 1;
        else if (value == "shrinkRelToA4")
            stamp.m_nScale = 2;
        else if (value == "none" || value.empty())
            stamp.m_nScale = 0;
        else
            Fail("Invalid stamp scale value '" + value + "'.");
    }
    if (GetAttribute(pElement, u"autoorientation", value))
        stamp.m_bAutoOrientation = Contains(value, "true");
    if (GetAttribute(pElement, u"rotate", value) && ScanStampNumbers(value, v, 1)) {
        // Truncated toward zero and kept within a sane range of whole turns.
        const double d = std::fmax(-3600.0, std::fmin(3600.0, v[0]));
        stamp.m_nRotate = static_cast<int>(d);
        // Tests the number as scanned, not the truncated one, so 0.5 is rejected for a transverse
        // stamp although m_nRotate would be 0.
        if (stamp.m_bTransverse && v[0] != 0)
            Fail("Attribute rotate is not allowed in combination with transverse stamp alingment.");
    }
    if (GetAttribute(pElement, u"alpha", value) && ScanStampNumbers(value, v, 1))
        stamp.m_dAlpha = std::fmax(0.0, std::fmin(1.0, v[0]));
    if (GetAttribute(pElement, u"type", value)) {
        if (value == "foreground" || value == "content")
            stamp.m_nType = 1;
        else if (value == "background")
            stamp.m_nType = 2;
    }
    if (GetAttribute(pElement, u"flags", value)) {
        int nFlags = 0;
        std::size_t start = 0;
        // Splits at commas, trims blanks and skips empty items: "Print, Locked" gives 4 | 128 =
        // 132, and an empty attribute gives 0.
        while (start <= value.size()) {
            std::size_t end = value.find(',', start);
            if (end == std::string::npos)
                end = value.size();
            std::string item = value.substr(start, end - start);
            const char* szBlank = " \t\r\n";
            const std::size_t first = item.find_first_not_of(szBlank);
            item = first == std::string::npos ? std::string() : item.substr(first, item.find_last_not_of(szBlank) - first + 1);
            if (item == "NoView")
                nFlags |= 32;
            else if (item == "Print")
                nFlags |= 4;
            else if (item == "ReadOnly")
                nFlags |= 64;
            else if (item == "Locked")
                nFlags |= 128;
            else if (!item.empty())
                Fail("Invalid flag: \"" + item + "\".");
            start = end + 1;
        }
        stamp.m_nAnnotationFlags = nFlags;
        // An m_nType of 0 is the annotation type, so the attribute is rejected once type has
        // selected foreground, content or background.
        if (stamp.m_nType != 0)
            Fail("Attribute flags allowed for stamps of type annotation only.");
    }
    if (GetAttribute(pElement, u"layer", value))
        stamp.m_layer = StampTextFromUtf8(value);
    if (stamp.m_nameUtf8.empty())
        BSE_TRACE("I", "PDF Stamper", "Parsing stamp %d", static_cast<int>(m_stamps.size()));
    else
        BSE_TRACE("I", "PDF Stamper", "Parsing stamp \"%s\"", stamp.m_nameUtf8.c_str());
}

// Serves both text and span elements. The result tells whether the name is known, not whether the
// value was good: a malformed number still returns true and keeps the value already in the
// attributes. On false the caller handles the name itself.
bool CXOStampParser::ApplyTextAttribute(CTextAttributes& a, const StampText& name, const std::string& value) {
    double v[3];
    if (name == u"fontencoding") {
        // Only the first seven characters are compared, without regard to case, so
        // "WinAnsiEncoding" is accepted as well.
        if (strncasecmp(value.c_str(), "WinAnsi", 7) == 0)
            a.m_nEncoding = 1;
        else if (strcasecmp(value.c_str(), "Unicode") != 0)
            BSE_TRACE("E", "PDF Stamper", "Font encoding not recognized: \"%s\"", value.c_str());
    } else if (name == u"font") {
        a.m_fontName = StampTextFromUtf8(value);
    } else if (name == u"size") {
        // A size of 0 stands for automatic sizing, so a negative number, clamped to 0, has the
        // same effect as "auto".
        if (Contains(value, "auto"))
            a.m_dRequestedFontSize = 0;
        else if (ScanStampNumbers(value, v, 1))
            a.m_dRequestedFontSize = std::fmax(0.0, std::fmin(10000.0, v[0]));
    } else if (name == u"mode") {
        const bool bFill = Contains(value, "fill"), bStroke = Contains(value, "stroke");
        // Both words give 2, fill alone 0, stroke alone 1 and neither 3, which matches the PDF
        // text rendering modes, where 3 paints nothing.
        a.m_nMode = bFill && bStroke ? 2 : bFill ? 0 : bStroke ? 1 : 3;
    } else if (name == u"linewidth") {
        if (ScanStampNumbers(value, v, 1))
            a.m_dLineWidth = v[0];
    } else if (name == u"color") {
        if (ScanStampNumbers(value, v, 3))
            a.m_color = StampRGB(v[0], v[1], v[2]);
    } else if (name == u"decoration") {
        if (Contains(value, "underline"))
            a.m_nDecoration |= 1;
    } else if (name == u"format") {
        a.m_bFormat = Contains(value, "true");
    } else {
        return false;
    }
    return true;
}

// Gives the image an open stream or fails the parse. The scheme test is case sensitive and
// anything not starting with "http:" or "https:" is treated as a file name. Network access needs a
// policy that allows it.
bool CXOStampParser::OpenImage(CSOpImage& image, const std::string& value) {
    const std::string prefix = "Unable to read image " + value + ": ";
    if (value.compare(0, 5, "http:") == 0 || value.compare(0, 6, "https:") == 0) {
        if (m_pPolicy == nullptr || !m_pPolicy->GetAllowNetwork())
            return Fail(prefix + "Network images are not enabled.");
        BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> pStream(BSE::OpenInputStream(value.c_str(), &m_errorHandler));
        if (!pStream || !pStream->IsValid()) {
            const unsigned short* sz = m_errorHandler.GetLastErrorMessage();
            return sz != nullptr ? Fail(prefix + Utf8(sz)) : Fail("Unable to read image " + value + ".");
        }
        image.m_pSource = pStream;
        return true;
    }
    std::string resolved;
    const CStampPathPolicy::EResult result =
        m_pPolicy != nullptr ? m_pPolicy->Resolve(value, resolved) : CStampPathPolicy::eRefused;
    if (result == CStampPathPolicy::eRefused)
        return Fail(prefix + kStampPathRefused);
    if (result == CStampPathPolicy::eNoSuchFile)
        return Fail(prefix + "No such file.");
    BSE::CObjectPtr<BSE::CFileStream> pStream(new BSE::CFileStream(resolved.c_str(), BSE::CFileStream::eRead, &m_errorHandler));
    if (!pStream->IsValid()) {
        const unsigned short* sz = m_errorHandler.GetLastErrorMessage();
        return sz != nullptr ? Fail(prefix + Utf8(sz)) : Fail("Unable to read image " + value + ".");
    }
    image.m_pSource = pStream.Get();
    return true;
}

bool CXOStampParser::StartOperator(XML::CElement* pElement, const StampText& name) {
    CXOStamp& stamp = *m_pStamp;
    std::string value;
    double v[6];
    // The save is pushed even when the attribute is missing or malformed, because OnEndElement
    // pushes a restore for these same three names. Both lists of names must stay alike, or saves
    // and restores no longer pair up.
    if (name == u"translate" || name == u"rotate" || name == u"transform") {
        stamp.m_operators.push_back(new CSOpSave());
        if (name == u"translate") {
            if (GetAttribute(pElement, u"offset", value) && ScanStampNumbers(value, v, 2))
                stamp.m_operators.push_back(new CSOpTransform(BSE::CTransformMatrix(1, 0, 0, 1, v[0], v[1])));
        } else if (name == u"rotate") {
            double angle = 0, origin[2] = {0, 0};
            // The clamp keeps the value well within the range of lround, which rounds to whole
            // degrees: 45.5 becomes 46.
            if (GetAttribute(pElement, u"angle", value) && ScanStampNumbers(value, v, 1))
                angle = std::fmax(-1e6, std::fmin(1e6, v[0]));
            if (GetAttribute(pElement, u"origin", value) && ScanStampNumbers(value, v, 2))
                origin[0] = v[0], origin[1] = v[1];
            stamp.m_operators.push_back(new CSOpTransform(StampRotationAbout(std::lround(angle), origin[0], origin[1])));
        } else if (GetAttribute(pElement, u"matrix", value) && ScanStampNumbers(value, v, 6)) {
            stamp.m_operators.push_back(new CSOpTransform(BSE::CTransformMatrix(v[0], v[1], v[2], v[3], v[4], v[5])));
        }
        return true;
    }
    if (name == u"text" || name == u"filltext" || name == u"stroketext") {
        // OnStartElement checks the depth only while a text is open, so a text nested deep in
        // transforms needs its own check before the array is indexed.
        if (m_nDepth >= kStampAttributeDepths)
            return Fail("Operator nesting level too deep.");
        CSOpText* pText = new CSOpText();
        stamp.m_operators.push_back(pText);
        CTextAttributes& a = m_attributes[m_nDepth];
        // Starts from defaults, as this entry may still hold values from an earlier element at the
        // same depth. The mode set next is only a starting value that a mode attribute can
        // replace.
        a = CTextAttributes();
        a.m_nMode = name == u"stroketext" ? 1 : 0;
        StampText text;
        bool bHasText = false;
        for (XML::CAttr* pAttr = pElement->GetFirstAttribute(); pAttr != nullptr; pAttr = pAttr->GetNextAttribute()) {
            const StampText attrName = ToStampText(pAttr->GetLocalName());
            value = Utf8(pAttr->GetNodeValue());
            if (ApplyTextAttribute(a, attrName, value))
                continue;
            if (attrName == u"text") {
                text = StampTextFromUtf8(value);
                bHasText = true;
            } else if (attrName == u"position") {
                if (ScanStampNumbers(value, v, 2))
                    pText->m_x = v[0], pText->m_y = v[1];
            } else if (attrName == u"align") {
                pText->m_nHAlign = Contains(value, "center") ? 1 : Contains(value, "right") ? 2 : 0;
                pText->m_nVAlign = Contains(value, "middle") ? 1 : Contains(value, "bottom") ? 2 : 0;
            } else {
                BSE_TRACE("E", "PDF Stamper", "Unknown attribute \"%s\" in \"%s\" element.",
                          StampTextToUtf8(attrName).c_str(), StampTextToUtf8(name).c_str());
            }
        }
        m_pText = pText;
        m_bTextTakesContent = name == u"text";
        m_pLink = nullptr;
        // Spans copy the attributes when they are built, so this waits until the loop has read
        // them all, in whatever order they appear. "a\nb" gives two lines, and a trailing line
        // break gives an additional empty one.
        if (bHasText && !text.empty()) {
            std::size_t start = 0;
            while (start <= text.size()) {
                std::size_t end = text.find(u'\n', start);
                if (end == StampText::npos)
                    end = text.size();
                BSE::CObjectPtr<CSOpTextLine> pLine(new CSOpTextLine());
                BSE::CObjectPtr<CSOpTextSpan> pSpan(new CSOpTextSpan(a));
                pSpan->m_rawText = text.substr(start, end - start);
                pLine->m_spans.push_back(pSpan);
                pText->m_lines.push_back(pLine);
                start = end + 1;
            }
        }
        m_nLine = static_cast<int>(pText->m_lines.size());
        return true;
    }
    if (name == u"span") {
        if (m_pText == nullptr || !m_bTextTakesContent)
            return Fail("Element <span> not allowed outside <ps:text>.");
        // Already holds a copy of the enclosing element's attributes, made by OnStartElement after
        // its depth check, so only the attributes given on the span change.
        CTextAttributes& a = m_attributes[m_nDepth];
        for (XML::CAttr* pAttr = pElement->GetFirstAttribute(); pAttr != nullptr; pAttr = pAttr->GetNextAttribute()) {
            const StampText attrName = ToStampText(pAttr->GetLocalName());
            if (!ApplyTextAttribute(a, attrName, Utf8(pAttr->GetNodeValue())))
                BSE_TRACE("E", "PDF Stamper", "Unknown attribute \"%s\" in \"span\" element.",
                          StampTextToUtf8(attrName).c_str());
        }
        return true;
    }
    if (name == u"link") {
        if (m_pText == nullptr || !m_bTextTakesContent)
            return Fail("Element <link> not allowed outside <ps:text>.");
        if (!GetAttribute(pElement, u"uri", value))
            return Fail("Required attribute uri missing in element <ps:link>.");
        // The stamp's list keeps the link alive, while m_pLink merely marks it as open so that
        // AddSpan can add spans to it until the end tag.
        BSE::CObjectPtr<CSOpLink> pLink(new CSOpLink(m_pText));
        pLink->m_uri = value;
        stamp.m_links.push_back(pLink);
        m_pLink = pLink.Get();
        return true;
    }
    if (name == u"image") {
        // The name filename is tried only when src is absent.
        if (!GetAttribute(pElement, u"src", value) && !GetAttribute(pElement, u"filename", value))
            return Fail("Required attribute src missing in element <image>.");
        BSE::CObjectPtr<CSOpImage> pImage(new CSOpImage());
        // The source is opened before the operator is added, so a failed image never enters the
        // stamp's list.
        if (!OpenImage(*pImage, value))
            return false;
        if (GetAttribute(pElement, u"compression", value))
            pImage->m_nCompression = value == "Flate" ? 2 : value == "DCT" ? 1 : value == "CCITTFax" ? 6 : 10;
        // The attribute holds position and size, while CRect is given two corners: "10 20 100 50"
        // becomes (10, 20, 110, 70).
        if (GetAttribute(pElement, u"rect", value) && ScanStampNumbers(value, v, 4))
            pImage->m_rect = BSE::CRect(v[0], v[1], v[0] + v[2], v[1] + v[3]);
        stamp.m_operators.push_back(pImage);
        return true;
    }
    if (name == u"fillrectangle" || name == u"strokerectangle") {
        BSE::CObjectPtr<CSOpRectangle> pRect(new CSOpRectangle());
        pRect->m_bFill = name == u"fillrectangle";
        pRect->m_bStroke = !pRect->m_bFill;
        if (GetAttribute(pElement, u"rect", value) && ScanStampNumbers(value, v, 4))
            pRect->m_rect = BSE::CRect(v[0], v[1], v[0] + v[2], v[1] + v[3]);
        if (GetAttribute(pElement, u"alpha", value) && ScanStampNumbers(value, v, 1))
            pRect->m_dAlpha = std::fmax(0.0, std::fmin(1.0, v[0]));
        if (GetAttribute(pElement, u"linewidth", value) && ScanStampNumbers(value, v, 1))
            pRect->m_dLineWidth = v[0];
        if (GetAttribute(pElement, u"color", value) && ScanStampNumbers(value, v, 3))
            pRect->m_color = StampRGB(v[0], v[1], v[2]);
        stamp.m_operators.push_back(pRect);
        return true;
    }
    return Fail("Invalid stamp operator \"" + StampTextToUtf8(name) + "\".");
}

bool CXOStampParser::OnEndElement(XML::CElement* pElement) {
    if (m_nDepth == 2) {
        if (ToStampText(pElement->GetLocalName()) == u"stamp")
            m_pStamp = nullptr;
        return true;
    }
    if (m_nDepth < 3 || !m_pStamp)
        return true;
    const StampText name = ToStampText(pElement->GetLocalName());
    if (name == u"translate" || name == u"rotate" || name == u"transform")
        m_pStamp->m_operators.push_back(new CSOpRestore());
    else if (name == u"text" || name == u"filltext" || name == u"stroketext")
        m_pText = nullptr;
    else if (name == u"link")
        m_pLink = nullptr;
    return true;
}

// Needs an open text. Lines are added until m_nLine is a valid index, as that index may lie one
// past the last line. The line and the open link refer to the same span object, so a change to it
// shows in both.
void CXOStampParser::AddSpan(const StampText& text, const CTextAttributes& attributes) {
    while (static_cast<int>(m_pText->m_lines.size()) <= m_nLine)
        m_pText->m_lines.push_back(new CSOpTextLine());
    BSE::CObjectPtr<CSOpTextSpan> pSpan(new CSOpTextSpan(attributes));
    pSpan->m_rawText = text;
    m_pText->m_lines[static_cast<std::size_t>(m_nLine)]->m_spans.push_back(pSpan);
    if (m_pLink != nullptr)
        m_pLink->m_spans.push_back(pSpan);
}

// Cuts the content at line breaks and adds each piece with the attributes of the enclosing
// element. m_nLine carries over between calls, so text after a span goes on in the same line.
// Empty pieces get a span as well, which keeps blank lines.
bool CXOStampParser::OnText(const unsigned short* szText) {
    if (!m_bOK)
        return false;
    if (m_pText == nullptr || !m_bTextTakesContent || szText == nullptr || m_nDepth >= kStampAttributeDepths)
        return true;
    const StampText text = ToStampText(szText);
    const CTextAttributes& a = m_attributes[m_nDepth];
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size()) {
            AddSpan(text.substr(start), a);
            break;
        }
        if (text[i] == u'\n' || text[i] == u'\r') {
            AddSpan(text.substr(start, i - start), a);
            // Counts a CR LF pair as one break: in "ab\r\ncd" the break is found at index 2, i
            // moves to 3 and the next piece starts at 4.
            if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            start = i + 1;
            ++m_nLine;
        }
    }
    return true;
}

} // namespace PDF
