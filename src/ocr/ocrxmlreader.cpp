// The OCR XML reader: all four versions, version-4 files laid out as version 3, and a failure
// of the whole load at the first element that cannot be placed.
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "base/format.h"
#include "base/trace.h"
#include "ocr/ocrxml.h"
#include "ocr/ocrxmlutil.h"
#include "xmp/xmlnode.h"

namespace TIFF {

using namespace ocrxml;

namespace {

template <class T> using UP = std::unique_ptr<T>;

constexpr double kPi = 3.14159265358979323846;

std::string LocalNameOf(XML::CElement* p) {
    BSE::CBasicString<char> s(p->GetLocalName());
    return std::string(s.GetData(), s.GetLength());
}

bool EqualsNoCase(const U16& s, const char* sz) {
    size_t i = 0;
    for (; sz[i] != 0; ++i) {
        if (i >= s.GetLength())
            return false;
        unsigned short c = s[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<unsigned short>(c + 32);
        if (c != static_cast<unsigned char>(sz[i]))
            return false;
    }
    return i == s.GetLength();
}

bool EqualsAscii(const U16& s, const char* sz) { return s == U16(sz); }

int32_t ClampToInt32(int64_t v) {
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

// Copies a name into an inline array of kNameUnits; false when it does not fit with its terminator.
bool CopyImageName(unsigned short* pTarget, const U16& s) {
    if (s.GetLength() + 1 > static_cast<size_t>(COcrImageInfo::kNameUnits))
        return false;
    std::memset(pTarget, 0, sizeof(unsigned short) * COcrImageInfo::kNameUnits);
    std::memcpy(pTarget, s.GetData(), sizeof(unsigned short) * s.GetLength());
    return true;
}

// Runs hold at most 39 units of a font name and 9 of a locale: inherited values are kept no
// longer than this (cut at a whole character), so that saving the state per element stays cheap.
constexpr size_t kMaxInheritedUnits = 64;

U16 CutInherited(const U16& s) {
    if (s.GetLength() <= kMaxInheritedUnits)
        return s;
    size_t n = kMaxInheritedUnits;
    if (s[n - 1] >= 0xD800 && s[n - 1] <= 0xDBFF)
        --n;
    return U16(s.GetData(), n);
}

} // namespace

// Saves the inherited state and the version-independent nesting depth; restores on leaving.
class COcrXmlReader::CScope {
public:
    explicit CScope(COcrXmlReader& r)
        : m_r(r), m_mCurrent(r.m_mCurrent), m_sFontName(r.m_sFontName), m_dFontSize(r.m_dFontSize),
          m_iFontFamily(r.m_iFontFamily), m_nFontStyles(r.m_nFontStyles), m_sLocale(r.m_sLocale) {
        ++r.m_nDepth;
    }
    ~CScope() {
        --m_r.m_nDepth;
        m_r.m_mCurrent = m_mCurrent;
        m_r.m_sFontName = static_cast<U16&&>(m_sFontName);
        m_r.m_dFontSize = m_dFontSize;
        m_r.m_iFontFamily = m_iFontFamily;
        m_r.m_nFontStyles = m_nFontStyles;
        m_r.m_sLocale = static_cast<U16&&>(m_sLocale);
    }
    CScope(const CScope&) = delete;
    CScope& operator=(const CScope&) = delete;
    bool TooDeep() const { return m_r.m_nDepth > kMaxOcrXmlDepth; }

private:
    COcrXmlReader& m_r;
    BSE::CTransformMatrix m_mCurrent;
    U16 m_sFontName;
    double m_dFontSize;
    int32_t m_iFontFamily;
    uint32_t m_nFontStyles;
    U16 m_sLocale;
};

// The element readers.
class COcrXmlReader::CBuild {
public:
    explicit CBuild(COcrXmlReader& r) : r(r) {}

    bool ReadPageContent(XML::CElement* e);
    bool ReadPageBody(XML::CElement* e);

private:
    // Opens an element: nesting bound and common attributes. False when too deep.
    bool Enter(CScope& scope, XML::CElement* e, bool bPageContent = false) {
        if (scope.TooDeep()) {
            BSE_TRACE("E", kComponent, "Error parsing content: Elements nested too deeply.");
            return false;
        }
        ReadCommon(e, bPageContent);
        return true;
    }
    bool Invalid(XML::CElement* e) {
        BSE_TRACE("E", kComponent, "Invalid XML element <%s>", TraceText(e->GetName()).c_str());
        return false;
    }
    // The local name of an element of the format's namespace; empty for other elements.
    std::string Name(XML::CElement* e) {
        if (e->GetNamespaceUri() != r.m_pNamespace)
            return std::string();
        return LocalNameOf(e);
    }
    void DowngradeCheck() {
        if (r.m_iVersion > 3) {
            BSE_TRACE("E", kComponent, "Incorrect XML version detected, continue parsing as version 3.");
            r.m_iVersion = 3;
        }
        r.m_bDetect = false;
    }
    bool VersionThreeLayout() const { return r.m_iVersion == 3 || (r.m_iVersion >= 4 && r.m_bDetect); }

    void ReadCommon(XML::CElement* e, bool bPageContent);
    bool ReadBox(XML::CElement* e, COcrBlock& b);

    template <class T> bool ReadContentList(XML::CElement* e, COcrContainer<T>& dst, bool bSection);
    template <class E> UP<E> ReadRegion(XML::CElement* e, bool bSection);
    template <class T> bool ReadTextList(XML::CElement* e, COcrContainer<T>& dst);
    // An element whose children are all of one kind, read by the given reader.
    template <class E, class F> UP<E> ReadUniform(XML::CElement* e, const char* szChild, F readChild);
    // A text block or list item.
    template <class E> UP<E> ReadTextContainer(XML::CElement* e);
    UP<COcrText> ReadTextBlock(XML::CElement* e) { return ReadTextContainer<COcrText>(e); }
    UP<COcrListItem> ReadItem(XML::CElement* e) { return ReadTextContainer<COcrListItem>(e); }
    UP<COcrList> ReadList(XML::CElement* e) {
        return ReadUniform<COcrList>(e, "item", [this](XML::CElement* c) { return ReadItem(c); });
    }
    UP<COcrIncutGroup> ReadIncutGroup(XML::CElement* e) {
        return ReadUniform<COcrIncutGroup>(e, "incut", [this](XML::CElement* c) { return ReadRegion<COcrIncut>(c, false); });
    }
    UP<COcrTable> ReadTable(XML::CElement* e);
    UP<COcrTableRow> ReadRow(XML::CElement* e) {
        return ReadUniform<COcrTableRow>(e, "cell", [this](XML::CElement* c) { return ReadCell(c); });
    }
    UP<COcrTableCell> ReadCell(XML::CElement* e);
    UP<COcrPicture> ReadImage(XML::CElement* e);
    UP<COcrBarcode> ReadBarcode(XML::CElement* e);
    UP<COcrParagraph> ReadParagraph(XML::CElement* e, bool bHeading);
    UP<COcrWord> ReadWord(XML::CElement* e);
    // A text run: a fragment, or in version 1 a barcode.
    UP<IOcrElement> ReadRun(XML::CElement* e);
    UP<COcrTextFragment> ReadFragment(XML::CElement* e);
    bool ReadDiv(XML::CElement* e, std::vector<UP<IOcrContentElement>>& list);
    bool ReadCharFlags(XML::CElement* e, COcrTextFragment& f);
    bool ReadPositions(XML::CElement* e, const char* szName, COcrTextFragment& f, bool bLeft);
    // Appends a child that was read; false when reading it failed.
    template <class D, class P> static bool Put(D& dst, UP<P> p) {
        if (!p)
            return false;
        dst.Add(p.release());
        return true;
    }

    COcrXmlReader& r;
};

void COcrXmlReader::CBuild::ReadCommon(XML::CElement* e, bool bPageContent) {
    U16 v;
    if (GetAttr(e, "tf", v)) {
        double m[6] = {0};
        int nWords = 0;
        const int n = ParseReals(v.GetData(), m, 6, &nWords);
        if (n != 6 || nWords != 6) {
            BSE_TRACE("E", kComponent, "Error parsing transform: 'tf' attribute has invalid format '%s'.",
                      TraceText(v.GetData()).c_str());
        } else {
            const BSE::CTransformMatrix tf(m[0], m[1], m[2], m[3], m[4], m[5]);
            if (!bPageContent) {
                r.m_mCurrent.Multiply(tf);
            } else if (r.m_pDeskewed != nullptr) {
                const int code = tf.GetOrientation();
                int rotation = 0;
                switch (code) {
                case 1:
                    rotation = 0;
                    break;
                case 3:
                    rotation = 180;
                    break;
                case 6:
                    rotation = 270;
                    break;
                case 8:
                    rotation = 90;
                    break;
                default:
                    BSE_TRACE("E", kComponent, "Error parsing transform: invalid orientation '%d'.", code);
                    return;
                }
                double t = tf.GetRotation();
                if (std::isfinite(t)) {
                    while (t < 0)
                        t += 2 * kPi;
                    double skew = -(t - rotation * kPi / 180);
                    while (skew > kPi)
                        skew -= 2 * kPi;
                    while (skew < -kPi)
                        skew += 2 * kPi;
                    r.m_pDeskewed->m_iRotation = rotation;
                    r.m_pDeskewed->m_dSkew = skew;
                }
            }
        }
    }
    if (GetAttr(e, "font-name", v))
        r.m_sFontName = CutInherited(v);
    if (GetAttr(e, "font-size", v)) {
        double d = 0;
        if (ParseReals(v.GetData(), &d, 1) == 1)
            r.m_dFontSize = d;
        else
            BSE_TRACE("E", kComponent, "Error parsing font size '%s'.", TraceText(v.GetData()).c_str());
    }
    if (GetAttr(e, "font-family", v)) {
        if (EqualsAscii(v, "serif"))
            r.m_iFontFamily = 0;
        else if (EqualsAscii(v, "sans"))
            r.m_iFontFamily = 1;
        else if (EqualsAscii(v, "mono"))
            r.m_iFontFamily = 2;
        else
            BSE_TRACE("E", kComponent, "Error parsing font family: Invalid value '%s'.", TraceText(v.GetData()).c_str());
    }
    if (GetAttr(e, "font-styles", v)) {
        static const char* const kWords[] = {"barcode", "bold", "italic", "underline", "strikeout"};
        r.m_nFontStyles = 0;
        CWordReader words(v.GetData());
        const unsigned short* pWord = nullptr;
        size_t nLength = 0;
        while (words.Next(pWord, nLength)) {
            const U16 word(pWord, nLength);
            int k = 0;
            while (k < 5 && !EqualsAscii(word, kWords[k]))
                ++k;
            if (k == 5) {
                BSE_TRACE("E", kComponent, "Error parsing font styles: Invalid value '%s'.",
                          TraceText(word.GetData()).c_str());
                break;
            }
            r.m_nFontStyles |= 1u << k;
        }
    }
    if (GetAttr(e, "locale", v))
        r.m_sLocale = CutInherited(v);
}

bool COcrXmlReader::CBuild::ReadBox(XML::CElement* e, COcrBlock& b) {
    U16 v;
    if (!GetAttr(e, "bb", v))
        return false;
    double q[4] = {0, 0, 0, 0};
    if (ParseReals(v.GetData(), q, 4) == 0)
        return false;
    BSE::CRect rc(q[0], q[1], q[2], q[3]);
    r.m_mCurrent.TransformRect(rc);
    b.SetBox(TruncToInt32(rc.x1), TruncToInt32(rc.y1), TruncToInt32(rc.x2), TruncToInt32(rc.y2));
    return true;
}

template <class T>
bool COcrXmlReader::CBuild::ReadContentList(XML::CElement* e, COcrContainer<T>& dst, bool bSection) {
    for (XML::CElement* c = e->GetFirstChildElement(); c != nullptr; c = c->GetNextSiblingElement()) {
        const std::string name = Name(c);
        if (name == "textblock") {
            r.m_bDetect = false;
            if (!Put(dst, ReadTextBlock(c)))
                return false;
        } else if (name == "table" && r.m_iVersion >= 3) {
            if (!Put(dst, ReadTable(c)))
                return false;
        } else if (name == "image") {
            if (!Put(dst, ReadImage(c)))
                return false;
        } else if (name == "barcode" && r.m_iVersion >= 2) {
            if (!Put(dst, ReadBarcode(c)))
                return false;
        } else if (bSection && (name == "incut-group" || name == "incut" || name == "footnote")) {
            // A section holds incuts directly too (the writer writes them so).
            if constexpr (std::is_same_v<T, IOcrPageSectionElement>) {
                UP<IOcrPageSectionElement> p;
                if (name == "incut-group")
                    p = ReadIncutGroup(c);
                else if (name == "incut")
                    p = ReadRegion<COcrIncut>(c, false);
                else
                    p = ReadRegion<COcrFootnote>(c, false);
                if (!p)
                    return false;
                dst.Add(p.release());
            } else {
                return Invalid(c);
            }
        } else {
            return Invalid(c);
        }
    }
    return true;
}

template <class E> UP<E> COcrXmlReader::CBuild::ReadRegion(XML::CElement* e, bool bSection) {
    CScope scope(r);
    if (!Enter(scope, e))
        return nullptr;
    auto p = std::make_unique<E>();
    if (!ReadContentList(e, *p, bSection))
        return nullptr;
    return p;
}


template <class E, class F>
UP<E> COcrXmlReader::CBuild::ReadUniform(XML::CElement* e, const char* szChild, F readChild) {
    CScope scope(r);
    if (!Enter(scope, e))
        return nullptr;
    auto p = std::make_unique<E>();
    for (XML::CElement* c = e->GetFirstChildElement(); c != nullptr; c = c->GetNextSiblingElement()) {
        if (Name(c) != szChild) {
            Invalid(c);
            return nullptr;
        }
        if (!Put(*p, readChild(c)))
            return nullptr;
    }
    return p;
}

template <class E> UP<E> COcrXmlReader::CBuild::ReadTextContainer(XML::CElement* e) {
    CScope scope(r);
    if (!Enter(scope, e))
        return nullptr;
    auto p = std::make_unique<E>();
    if (!ReadTextList(e, *p))
        return nullptr;
    return p;
}

template <class T> bool COcrXmlReader::CBuild::ReadTextList(XML::CElement* e, COcrContainer<T>& dst) {
    for (XML::CElement* c = e->GetFirstChildElement(); c != nullptr; c = c->GetNextSiblingElement()) {
        const std::string name = Name(c);
        if (name == "list") {
            if (!Put(dst, ReadList(c)))
                return false;
        } else if (name == "paragraph" || name == "heading") {
            if (!Put(dst, ReadParagraph(c, name == "heading")))
                return false;
        } else if (name == "word") {
            r.m_bDetect = false;
            if (!Put(dst, ReadWord(c)))
                return false;
        } else if (name == "text") {
            if (!Put(dst, ReadFragment(c)))
                return false;
        } else {
            return Invalid(c);
        }
    }
    return true;
}




UP<COcrTable> COcrXmlReader::CBuild::ReadTable(XML::CElement* e) {
    CScope scope(r);
    if (!Enter(scope, e))
        return nullptr;
    auto p = std::make_unique<COcrTable>();
    for (XML::CElement* c = e->GetFirstChildElement(); c != nullptr; c = c->GetNextSiblingElement()) {
        const std::string name = Name(c);
        if (name == "row") {
            if (!Put(*p, ReadRow(c)))
                return nullptr;
        } else if (name == "caption" && r.m_iVersion >= 4) {
            r.m_bDetect = false;
            if (!Put(*p, ReadRegion<COcrCaption>(c, false)))
                return nullptr;
        } else {
            Invalid(c);
            return nullptr;
        }
    }
    return p;
}


UP<COcrTableCell> COcrXmlReader::CBuild::ReadCell(XML::CElement* e) {
    CScope scope(r);
    if (!Enter(scope, e))
        return nullptr;
    auto p = std::make_unique<COcrTableCell>();
    U16 v;
    if (GetAttr(e, "type", v) && EqualsAscii(v, "heading"))
        p->m_bHeading = true;
    int32_t n = 1;
    if (GetAttr(e, "row-span", v) && ParseInt32(v.GetData(), n))
        p->m_iRowSpan = n;
    if (GetAttr(e, "col-span", v) && ParseInt32(v.GetData(), n))
        p->m_iColSpan = n;
    UP<COcrText> pBlock;
    for (XML::CElement* c = e->GetFirstChildElement(); c != nullptr; c = c->GetNextSiblingElement()) {
        const std::string name = Name(c);
        if (name == "table") {
            if (!Put(*p, ReadTable(c)))
                return nullptr;
        } else if (name == "image") {
            if (!Put(*p, ReadImage(c)))
                return nullptr;
        } else if (name == "barcode") {
            if (!Put(*p, ReadBarcode(c)))
                return nullptr;
        } else if (name == "textblock" && r.m_iVersion >= 4) {
            r.m_bDetect = false;
            if (!Put(*p, ReadTextBlock(c)))
                return nullptr;
        } else if (name == "div" && VersionThreeLayout()) {
            DowngradeCheck();
            std::vector<UP<IOcrContentElement>> list;
            if (!ReadDiv(c, list))
                return nullptr;
            for (auto& q : list)
                p->Add(q.release());
        } else if ((name == "paragraph" || name == "heading" || name == "text") && VersionThreeLayout()) {
            DowngradeCheck();
            if (!pBlock)
                pBlock = std::make_unique<COcrText>();
            if (name == "text") {
                if (!Put(*pBlock, ReadFragment(c)))
                    return nullptr;
            } else {
                if (!Put(*pBlock, ReadParagraph(c, name == "heading")))
                    return nullptr;
            }
        } else {
            Invalid(c);
            return nullptr;
        }
    }
    if (pBlock)
        p->Add(pBlock.release());
    return p;
}

UP<COcrPicture> COcrXmlReader::CBuild::ReadImage(XML::CElement* e) {
    CScope scope(r);
    if (!Enter(scope, e))
        return nullptr;
    auto p = std::make_unique<COcrPicture>();
    if (!ReadBox(e, *p))
        return nullptr;
    U16 v;
    if (GetAttr(e, "type", v) && EqualsAscii(v, "vector"))
        p->m_bVector = 1;
    for (XML::CElement* c = e->GetFirstChildElement(); c != nullptr; c = c->GetNextSiblingElement()) {
        if (Name(c) != "caption" || r.m_iVersion < 4) {
            Invalid(c);
            return nullptr;
        }
        r.m_bDetect = false;
        if (!Put(*p, ReadRegion<COcrCaption>(c, false)))
            return nullptr;
    }
    return p;
}

UP<COcrBarcode> COcrXmlReader::CBuild::ReadBarcode(XML::CElement* e) {
    CScope scope(r);
    if (!Enter(scope, e))
        return nullptr;
    if (XML::CElement* c = e->GetFirstChildElement()) {
        Invalid(c);
        return nullptr;
    }
    auto p = std::make_unique<COcrBarcode>();
    U16 v;
    e->GetTextContent(v);
    p->SetData(v.GetData(), static_cast<int64_t>(v.GetLength()));
    if (GetAttr(e, "type", v))
        p->m_iType = GetBarcodeType(v.GetData());
    if (GetAttr(e, "encoding", v)) {
        if (!EqualsAscii(v, "hex")) {
            BSE_TRACE("E", kComponent, "Error parsing barcode encoding: Invalid value '%s'.",
                      TraceText(v.GetData()).c_str());
            return nullptr;
        }
        p->m_bHex = true;
    }
    if (!ReadBox(e, *p))
        return nullptr;
    return p;
}

UP<COcrParagraph> COcrXmlReader::CBuild::ReadParagraph(XML::CElement* e, bool bHeading) {
    CScope scope(r);
    if (!Enter(scope, e))
        return nullptr;
    UP<COcrParagraph> p(bHeading ? new COcrHeading() : new COcrParagraph());
    if (!ReadBox(e, *p))
        return nullptr;
    for (XML::CElement* c = e->GetFirstChildElement(); c != nullptr; c = c->GetNextSiblingElement()) {
        const std::string name = Name(c);
        if (name == "text") {
            if (!Put(*p, ReadFragment(c)))
                return nullptr;
        } else if (name == "word" && r.m_iVersion >= 4) {
            r.m_bDetect = false;
            if (!Put(*p, ReadWord(c)))
                return nullptr;
        } else {
            Invalid(c);
            return nullptr;
        }
    }
    return p;
}

UP<COcrWord> COcrXmlReader::CBuild::ReadWord(XML::CElement* e) {
    CScope scope(r);
    if (!Enter(scope, e))
        return nullptr;
    auto p = std::make_unique<COcrWord>();
    if (!ReadBox(e, *p))
        return nullptr;
    for (XML::CElement* c = e->GetFirstChildElement(); c != nullptr; c = c->GetNextSiblingElement()) {
        if (Name(c) != "text") {
            Invalid(c);
            return nullptr;
        }
        if (!Put(*p, ReadFragment(c)))
            return nullptr;
    }
    return p;
}

UP<COcrTextFragment> COcrXmlReader::CBuild::ReadFragment(XML::CElement* e) {
    UP<IOcrElement> p = ReadRun(e);
    if (!p)
        return nullptr;
    if (dynamic_cast<COcrTextFragment*>(p.get()) == nullptr) {
        // A barcode run cannot stand where only text runs are accepted.
        Invalid(e);
        return nullptr;
    }
    return UP<COcrTextFragment>(static_cast<COcrTextFragment*>(dynamic_cast<COcrTextFragment*>(p.release())));
}

UP<IOcrElement> COcrXmlReader::CBuild::ReadRun(XML::CElement* e) {
    CScope scope(r);
    if (!Enter(scope, e))
        return nullptr;
    if (XML::CElement* c = e->GetFirstChildElement()) {
        Invalid(c);
        return nullptr;
    }
    U16 text;
    e->GetTextContent(text);
    if (r.m_iVersion <= 1 && (EqualsAscii(r.m_sFontName, "Barcode") || EqualsAscii(r.m_sFontName, "BarcodeHex"))) {
        auto p = std::make_unique<COcrBarcode>();
        p->SetData(text.GetData(), static_cast<int64_t>(text.GetLength()));
        p->m_bHex = EqualsAscii(r.m_sFontName, "BarcodeHex");
        if (!ReadBox(e, *p))
            return nullptr;
        return p;
    }
    auto p = std::make_unique<COcrTextFragment>();
    p->SetText(text.GetData(), static_cast<int64_t>(text.GetLength()));
    p->SetFontName(r.m_sFontName.GetData());
    p->m_dFontSize = r.m_dFontSize;
    p->m_iFontFamily = r.m_iFontFamily;
    p->m_nFontStyles = r.m_nFontStyles;
    p->SetLocale(r.m_sLocale.GetData());
    // The rotation: the text direction of the run's transform, in whole degrees.
    double degrees = -r.m_mCurrent.GetRotation() * 180 / kPi;
    if (!std::isfinite(degrees))
        degrees = 0;
    const double rounded = std::round(degrees);
    if (std::fabs(degrees - rounded) < 1e-6)
        degrees = rounded;
    int rotation = static_cast<int>(std::trunc(std::fmod(degrees, 360.0)));
    while (rotation < 0)
        rotation += 360;
    p->m_iRotation = rotation;
    const bool bDeskewed = r.m_pDeskewed != nullptr;
    const double w = bDeskewed ? r.m_pDeskewed->m_iWidth : r.m_pPage->m_iWidth;
    const double h = bDeskewed ? r.m_pDeskewed->m_iHeight : r.m_pPage->m_iHeight;
    BSE::CTransformMatrix frame = ReadingFrame(rotation, w, h);
    frame.Multiply(r.m_mCurrent);
    p->m_iBaseline = TruncToInt32(frame.f);
    if (!ReadBox(e, *p))
        return nullptr;
    if (!ReadCharFlags(e, *p))
        return nullptr;
    if (!ReadPositions(e, "char-left-pos", *p, true) || !ReadPositions(e, "char-right-pos", *p, false))
        return nullptr;
    return p;
}

bool COcrXmlReader::CBuild::ReadCharFlags(XML::CElement* e, COcrTextFragment& f) {
    static const char* const kNames[] = {"suspicious-chars", "subscript-chars", "superscript-chars"};
    static const char* const kTraces[] = {"invalid position for suspicious character",
                                          "invalid position for subscript character",
                                          "invalid position for superscript character"};
    for (int k = 0; k < 3; ++k) {
        U16 v;
        if (!GetAttr(e, kNames[k], v))
            continue;
        uint32_t* pFlags = f.GetCharFlags();
        CWordReader words(v.GetData());
        const unsigned short* pWord = nullptr;
        size_t nLength = 0;
        while (words.Next(pWord, nLength)) {
            const int64_t i = BSE::ParseIntegerU16(pWord);
            if (i < 0 || i >= f.m_nLength || pFlags == nullptr) {
                BSE_TRACE("E", kComponent, "%s", kTraces[k]);
                continue;
            }
            pFlags[i] |= 1u << k;
        }
    }
    return true;
}

bool COcrXmlReader::CBuild::ReadPositions(XML::CElement* e, const char* szName, COcrTextFragment& f, bool bLeft) {
    U16 v;
    if (!GetAttr(e, szName, v))
        return true;
    int32_t* pValues = bLeft ? f.GetCharLeft() : f.GetCharRight();
    CWordReader words(v.GetData());
    const unsigned short* pWord = nullptr;
    size_t nLength = 0;
    for (int32_t i = 0; i < f.m_nLength; ++i) {
        if (!words.Next(pWord, nLength)) {
            BSE_TRACE("E", kComponent, "Not enough character positions.");
            return false;
        }
        pValues[i] = ClampToInt32(BSE::ParseIntegerU16(pWord));
    }
    if (words.Next(pWord, nLength))
        BSE_TRACE("E", kComponent, "Too many character positions.");
    return true;
}

bool COcrXmlReader::CBuild::ReadDiv(XML::CElement* e, std::vector<UP<IOcrContentElement>>& list) {
    CScope scope(r);
    if (!Enter(scope, e))
        return false;
    UP<COcrText> pBlock;
    for (XML::CElement* c = e->GetFirstChildElement(); c != nullptr; c = c->GetNextSiblingElement()) {
        const std::string name = Name(c);
        if (name == "div") {
            if (!ReadDiv(c, list))
                return false;
        } else if (name == "table") {
            UP<COcrTable> q = ReadTable(c);
            if (!q)
                return false;
            list.push_back(std::move(q));
        } else if (name == "image") {
            UP<COcrPicture> q = ReadImage(c);
            if (!q)
                return false;
            list.push_back(std::move(q));
        } else if (name == "barcode") {
            UP<COcrBarcode> q = ReadBarcode(c);
            if (!q)
                return false;
            list.push_back(std::move(q));
        } else if (name == "paragraph" || name == "heading" || name == "text") {
            if (!pBlock)
                pBlock = std::make_unique<COcrText>();
            if (name == "text") {
                if (!Put(*pBlock, ReadFragment(c)))
                    return false;
            } else {
                if (!Put(*pBlock, ReadParagraph(c, name == "heading")))
                    return false;
            }
        } else {
            return Invalid(c);
        }
    }
    if (pBlock)
        list.push_back(std::move(pBlock));
    return true;
}

bool COcrXmlReader::CBuild::ReadPageContent(XML::CElement* e) {
    U16 v;
    COcrImageInfo* pDeskewed = r.m_pDeskewed;
    if (pDeskewed != nullptr) {
        pDeskewed->m_iWidth = r.m_pPage->m_iWidth;
        pDeskewed->m_iHeight = r.m_pPage->m_iHeight;
        if (GetAttr(e, "bb", v)) {
            double q[4] = {0, 0, 0, 0};
            ParseReals(v.GetData(), q, 4);
            BSE::CRect rc(q[0], q[1], q[2], q[3]);
            r.m_mCurrent.TransformRect(rc);
            pDeskewed->m_iWidth = ClampToInt32(std::llabs(static_cast<long long>(TruncToInt32(rc.x2)) - TruncToInt32(rc.x1)));
            pDeskewed->m_iHeight = ClampToInt32(std::llabs(static_cast<long long>(TruncToInt32(rc.y2)) - TruncToInt32(rc.y1)));
        }
        pDeskewed->m_dResX = r.m_pPage->m_dResX;
        pDeskewed->m_dResY = r.m_pPage->m_dResY;
        if (GetAttr(e, "res", v)) {
            double q[2] = {0, 0};
            ParseReals(v.GetData(), q, 2);
            pDeskewed->m_dResX = q[0];
            pDeskewed->m_dResY = q[1];
        }
    }
    if (GetAttr(e, "img", v) && pDeskewed != nullptr && !CopyImageName(pDeskewed->m_szName, v)) {
        BSE_TRACE("E", kComponent, "Error parsing content: Cannot get content of 'img' attribute.");
        return false;
    }
    if (GetAttr(e, "mask", v) && r.m_pMask != nullptr && !CopyImageName(r.m_pMask->m_szName, v)) {
        BSE_TRACE("E", kComponent, "Error parsing content: Cannot get content of 'mask' attribute.");
        return false;
    }
    if (GetAttr(e, "blank-page", v)) {
        if (EqualsNoCase(v, "true")) {
            r.m_pResult->m_bBlankPage = true;
        } else if (EqualsNoCase(v, "false")) {
            r.m_pResult->m_bBlankPage = false;
        } else {
            BSE_TRACE("E", kComponent, "Error parsing content: Cannot get content of 'blank-page' attribute.");
            return false;
        }
    }
    CScope scope(r);
    if (!Enter(scope, e, true))
        return false;
    return ReadPageBody(e);
}

bool COcrXmlReader::CBuild::ReadPageBody(XML::CElement* e) {
    COCRResult& result = *r.m_pResult;
    UP<COcrText> pLoose;
    for (XML::CElement* c = e->GetFirstChildElement(); c != nullptr; c = c->GetNextSiblingElement()) {
        const std::string name = Name(c);
        const int v = r.m_iVersion;
        if (v >= 4 && (name == "header" || name == "footer" || name == "section" || name == "artifact")) {
            r.m_bDetect = false;
            UP<IOcrPageElement> p;
            if (name == "header")
                p = ReadRegion<COcrHeader>(c, false);
            else if (name == "footer")
                p = ReadRegion<COcrFooter>(c, false);
            else if (name == "artifact")
                p = ReadRegion<COcrArtifact>(c, false);
            else
                p = ReadRegion<COcrPageSection>(c, true);
            if (!p)
                return false;
            result.Add(p.release());
        } else if (v >= 4 && (name == "incut-group" || name == "incut" || name == "footnote")) {
            // Page-section elements may stand in the result directly (the writer writes them so).
            r.m_bDetect = false;
            UP<IOcrPageElement> p;
            if (name == "incut-group")
                p = ReadIncutGroup(c);
            else if (name == "incut")
                p = ReadRegion<COcrIncut>(c, false);
            else
                p = ReadRegion<COcrFootnote>(c, false);
            if (!p)
                return false;
            result.Add(p.release());
        } else if (v >= 4 && name == "textblock") {
            r.m_bDetect = false;
            if (!Put(result, ReadTextBlock(c)))
                return false;
        } else if (name == "div" && VersionThreeLayout()) {
            DowngradeCheck();
            std::vector<UP<IOcrContentElement>> list;
            if (!ReadDiv(c, list))
                return false;
            for (auto& q : list)
                result.Add(q.release());
        } else if (name == "table" && v >= 3) {
            if (!Put(result, ReadTable(c)))
                return false;
        } else if (name == "image") {
            if (!Put(result, ReadImage(c)))
                return false;
        } else if (name == "barcode" && v >= 2) {
            if (!Put(result, ReadBarcode(c)))
                return false;
        } else if ((name == "paragraph" || name == "heading") && VersionThreeLayout()) {
            DowngradeCheck();
            UP<COcrParagraph> p = ReadParagraph(c, name == "heading");
            if (!p)
                return false;
            if (!pLoose)
                pLoose = std::make_unique<COcrText>();
            pLoose->Add(p.release());
        } else if (name == "text" && (v <= 3 || r.m_bDetect)) {
            DowngradeCheck();
            UP<IOcrElement> p = ReadRun(c);
            if (!p)
                return false;
            if (auto* pFragment = dynamic_cast<COcrTextFragment*>(p.get())) {
                p.release();
                if (!pLoose)
                    pLoose = std::make_unique<COcrText>();
                pLoose->Add(pFragment);
            } else if (auto* pBarcode = dynamic_cast<COcrBarcode*>(p.get())) {
                p.release();
                result.Add(pBarcode);
            }
        } else {
            return Invalid(c);
        }
    }
    if (pLoose)
        result.Add(pLoose.release());
    return true;
}

COcrXmlReader::COcrXmlReader(COCRResult& result, COcrImageInfo& page, COcrImageInfo* pDeskewed,
                             COcrImageInfo* pMask)
    : m_pResult(&result), m_pPage(&page), m_pDeskewed(pDeskewed), m_pMask(pMask) {}

bool COcrXmlReader::ReadDocument(XML::CElement* pElement) {
    const int32_t iSaved = m_iVersion;
    struct SRestore {
        COcrXmlReader& r;
        int32_t v;
        ~SRestore() { r.m_iVersion = v; }
    } restore{*this, iSaved};
    U16 v;
    if (GetAttr(pElement, "version", v)) {
        int32_t n = 0;
        if (!ParseInt32(v.GetData(), n) || n > 4) {
            BSE_TRACE("E", kComponent, "Error parsing version: Invalid value '%s'.", TraceText(v.GetData()).c_str());
            return false;
        }
        m_iVersion = n;
        m_bDetect = false;
    }
    XML::CUri* pNs = pElement->GetNamespaceUri();
    const U16 name("page");
    XML::CElement* pPage = pElement->FindChildElement(pNs, name.GetData());
    if (pPage == nullptr) {
        BSE_TRACE("E", kComponent, "Error parsing document: No <page> element found in <document> element.");
        return false;
    }
    BSE::CObjectPtr<XML::CElement> hold(pPage);
    const bool bOk = ReadPage(pPage);
    if (pPage->FindNextSiblingElement(pNs, name.GetData()) != nullptr)
        BSE_TRACE("E", kComponent, "More than one <page> found in <document> element.");
    return bOk;
}

bool COcrXmlReader::ReadPage(XML::CElement* pElement) {
    const int32_t iSaved = m_iVersion;
    struct SRestore {
        COcrXmlReader& r;
        int32_t v;
        ~SRestore() { r.m_iVersion = v; }
    } restore{*this, iSaved};
    m_pNamespace = pElement->GetNamespaceUri();
    U16 v;
    if (GetAttr(pElement, "version", v)) {
        int32_t n = 0;
        if (!ParseInt32(v.GetData(), n) || n > 4) {
            BSE_TRACE("E", kComponent, "Error parsing version: Invalid value '%s'.", TraceText(v.GetData()).c_str());
            return false;
        }
        m_iVersion = n;
        m_bDetect = true;
    }
    GetAttr(pElement, "plugin-name", m_pResult->m_sPluginName);
    GetAttr(pElement, "plugin-version", m_pResult->m_sPluginVersion);
    GetAttr(pElement, "engine-version", m_pResult->m_sEngineVersion);
    if (GetAttr(pElement, "bb", v)) {
        double q[4] = {0, 0, 0, 0};
        ParseReals(v.GetData(), q, 4);
        BSE::CRect rc(q[0], q[1], q[2], q[3]);
        m_mCurrent.TransformRect(rc);
        m_pPage->m_iWidth = ClampToInt32(std::llabs(static_cast<long long>(TruncToInt32(rc.x2)) - TruncToInt32(rc.x1)));
        m_pPage->m_iHeight = ClampToInt32(std::llabs(static_cast<long long>(TruncToInt32(rc.y2)) - TruncToInt32(rc.y1)));
    }
    if (GetAttr(pElement, "res", v)) {
        double q[2] = {0, 0};
        ParseReals(v.GetData(), q, 2);
        m_pPage->m_dResX = q[0];
        m_pPage->m_dResY = q[1];
    }
    if (GetAttr(pElement, "img", v) && !CopyImageName(m_pPage->m_szName, v)) {
        BSE_TRACE("E", kComponent, "Error parsing page: Cannot get content of 'img' attribute.");
        return false;
    }
    const U16 name("page-content");
    XML::CElement* pContent = pElement->FindChildElement(m_pNamespace, name.GetData());
    if (pContent == nullptr) {
        BSE_TRACE("E", kComponent, "Error parsing page: No <page-content> element found in <page> element.");
        return false;
    }
    BSE::CObjectPtr<XML::CElement> hold(pContent);
    CBuild build(*this);
    if (!build.ReadPageContent(pContent))
        return false;
    if (pContent->FindNextSiblingElement(m_pNamespace, name.GetData()) != nullptr)
        BSE_TRACE("E", kComponent, "More than one <page-content> element found in <page> element.");
    return true;
}

bool CXmlSerializer::Load(COCRResult& result, BSE::IBasicStream<unsigned char>& stream, COcrImageInfo& page,
                          COcrImageInfo* pDeskewed, COcrImageInfo* pMask) {
    if (BSE::IsNull(&stream) || !stream.IsValid()) {
        BSE_TRACE("E", kComponent, "Error loading XML: invalid stream.");
        return false;
    }
    BSE::CObjectPtr<XML::CDocument> pDoc(new XML::CDocument(&stream, nullptr, true));
    XML::CElement* pRoot = pDoc->IsValid() ? pDoc->GetDocumentElement() : nullptr;
    if (pRoot == nullptr) {
        BSE_TRACE("E", kComponent, "Error loading XML: XML parsing error.");
        return false;
    }
    COcrXmlReader reader(result, page, pDeskewed, pMask);
    return reader.ReadPage(pRoot);
}

} // namespace TIFF
