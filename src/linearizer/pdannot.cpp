// Annotation model and writer, WinAnsi text conversions, and the reader of an input page's
// annotations.
#include "linearizer/pdannot.h"

#include <cstring>
#include <memory>
#include <unordered_set>
#include <vector>

#include "linearizer/pddiag.h"
#include "linearizer/pdform.h"
#include "linearizer/pdinputdoc.h"

namespace {

// Index of the page dictionary's annotation list, used wherever that list is read, replaced or
// removed through GetAt, SaveAttrVal and RemoveAt.
constexpr int kAnnotsKey = 10;

// The length is tested first, since memcmp would otherwise read past the end of a string shorter
// than the prefix.
bool StartsWith(const PDString& s, const char* prefix) {
    const std::size_t n = std::strlen(prefix);
    return static_cast<std::size_t>(s.Length()) >= n && std::memcmp(s.Data(), prefix, n) == 0;
}

PDString Real(double v) {
    char buffer[40];
    return PDString(PDFormatReal(v, buffer));
}

// Indexed by style code minus 1: odd codes carry a dash array, even codes are solid. Each second
// token closes the /Border array and opens a /C array that it leaves open for the final bracket of
// Border::Write. Code 3 with radii 0 0 and width 1 thus gives /Border [0 0 1 [1 2] ] /C [0 1 0 ].
const char* const kStyleTokens[6][2] = {
    {"[1 2]", "] /C [1 0 0"}, {nullptr, "] /C [1 0 0"}, {"[1 2]", "] /C [0 1 0"},
    {nullptr, "] /C [0 1 0"}, {"[1 2]", "] /C [0 0 1"}, {nullptr, "] /C [0 0 1"},
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Border

bool Border::Write(PDFile* file) const {
    bool ok = true;
    // A negative horizontal radius means that there is no border to write; m_extra is still
    // written.
    if (m_radiusH >= 0) {
        ok = file->WriteToken("/Border [") && file->WriteInteger(m_radiusH) && file->WriteInteger(m_radiusV) &&
             file->WriteInteger(m_width);
        // The low 24 bits of the style select dash and colour. The top byte, where ReadCurrent
        // stores the width, is masked off, because the width is written from m_width.
        const std::int32_t code = m_style & 0xFFFFFF;
        // -1 and -2 are markers, not packed styles. They must be excluded by value, since their
        // low 24 bits would otherwise pass as large codes and be split into digits.
        if (m_style != -1 && m_style != -2 && code >= 1 && code <= 6) {
            const char* const* t = kStyleTokens[code - 1];
            if (t[0] != nullptr)
                ok = ok && file->WriteToken(t[0]);
            ok = ok && file->WriteToken(t[1]);
        } else if (m_style != -1 && m_style != -2 && code >= 7) {
            // From 7 up the code is read by decimal digits: units red, tens green, hundreds blue,
            // thousands dash on, ten-thousands dash off. Code 123925 gives red 5, green 2, blue 9
            // and the dash [ 3 2]. A zero in either dash digit means a solid line.
            const int on = code / 1000 % 10, off = code / 10000 % 10;
            if (on != 0 && off != 0) {
                PDString dash("[ ");
                dash.AppendChar(static_cast<char>('0' + on));
                dash.AppendChar(' ');
                dash.AppendChar(static_cast<char>('0' + off));
                dash.AppendChar(']');
                ok = ok && file->WriteToken(dash.Data());
            }
            PDString color("] /C [");
            PDAppendColorDigit(color, code % 10);
            color.AppendChar(' ');
            PDAppendColorDigit(color, code / 10 % 10);
            color.AppendChar(' ');
            PDAppendColorDigit(color, code / 100 % 10);
            ok = ok && file->WriteToken(color.Data());
        }
        // This bracket closes /C when a colour was written and /Border itself when none was, so
        // each colour branch above has to leave exactly one array open.
        ok = ok && file->WriteToken("]") && file->WriteEol();
    }
    if (!m_extra.IsEmpty())
        ok = ok && file->WriteToken(m_extra.Data());
    return ok;
}

// ---------------------------------------------------------------------------------------------
// Data kinds

PDAnnotData::PDAnnotData(int kind, const PDRect& rect, const Border& border, PDAction* action)
    : m_kind(kind), m_rect(rect), m_border(border), m_action(action) {}

// The object holds one reference to its action, whether it came through the constructor or was
// made later by GetAction, and gives it back here.
PDAnnotData::~PDAnnotData() {
    if (m_action != nullptr)
        m_action->Release();
}

// A subtype read from a file wins. Without one, text notes are /Text and every other kind falls
// back to /Link, so a new kind that is not a link needs m_subtype set or its own case here.
PDString PDAnnotData::GetSubtype() const {
    if (!m_subtype.IsEmpty())
        return m_subtype;
    return PDString(m_kind == eText ? "/Text" : "/Link");
}

// Writes the entries common to all kinds into a dictionary that is already open: PDAnnot::Write
// puts out the enclosing << and >>. The derived Write methods call this first and then add their
// own entries.
bool PDAnnotData::WriteShared(PDFile* file) {
    const PDString subtype = GetSubtype();
    bool ok = file->WriteToken("/Subtype") && file->WriteToken(subtype.Data()) && file->WriteEol() &&
              file->WriteToken("/Rect") && m_rect.Write(file) && file->WriteEol() && m_border.Write(file);
    if (m_action != nullptr)
        ok = ok && m_action->Write(file) && file->WriteEol();
    return ok;
}

bool PDAnnotData::Write(PDFile* file) {
    return WriteShared(file);
}

// With m_pageIsIndex the page is an index into the output file's page list and is written as a
// reference to that page object. Otherwise the number is written as it stands.
bool PDLinkData::Write(PDFile* file) {
    bool ok = WriteShared(file) && file->WriteToken("/Dest [");
    if (m_pageIsIndex && m_page >= 0 && m_page < file->PageList().Count())
        ok = ok && file->WriteReference(file->PageList()[static_cast<int>(m_page)]);
    else {
        // An index outside the page list records an argument error on the file, but the number is
        // still written so that the array keeps its first element.
        if (m_pageIsIndex)
            file->SetError(kPDErrArgument);
        ok = ok && file->WriteInteger(m_page);
    }
    // A nonzero top selects an /XYZ view, whose null zoom tells the viewer to keep its current
    // one. With a top of 0 the view comes from m_destRect, even if m_left is set.
    if (m_top != 0)
        ok = ok && file->WriteToken("/XYZ") && file->WriteInteger(m_left) && file->WriteInteger(m_top) &&
             file->WriteToken("null");
    else
        ok = ok && m_destRect.WriteView(file);
    return ok && file->WriteToken("]") && file->WriteEol();
}

// The title is optional and left out when empty, while /Contents is written even for an empty
// text.
bool PDTextData::Write(PDFile* file) {
    bool ok = WriteShared(file);
    if (!m_title.IsEmpty())
        ok = ok && file->WriteToken("/T") && PDWriteString(file, m_title);
    return ok && file->WriteToken("/Contents") && PDWriteString(file, m_contents);
}

PDGoToData::PDGoToData(const PDRect& rect, const Border& border, const PDString& fileName, std::int64_t page,
                       const PDDest& dest)
    : PDAnnotData(eGoTo, rect, border, nullptr), m_fileName(fileName), m_page(page) {
    // The base class gets no action because its type depends on the file name: a name leads to an
    // action into another file, an empty one to an action within this document.
    if (!fileName.IsEmpty()) {
        PDDest d = dest;
        // The flag marks the page as a plain number, since pages of another file have no object to
        // refer to here. MapDest relies on the same flag to leave such pages unmapped.
        d.m_kind |= PDDest::kPageNumber;
        m_action = new PDGoToRAction(fileName, page, d);
    } else {
        // Within the document the page is an output page index, written as a reference.
        PDDest d = dest;
        d.m_kind &= ~PDDest::kPageNumber;
        d.m_page = page;
        m_action = new PDGoToAction(d, page);
    }
}

bool PDGoToData::Write(PDFile* file) {
    return WriteShared(file) && file->WriteEol();
}

// The action is made on first request and then kept, so repeated calls return the same object. It
// stays owned by this object, and callers must not release it.
PDAction* PDLaunchData::GetAction() {
    if (m_action == nullptr)
        m_action = new PDLaunchAction(m_file);
    return m_action;
}

bool PDLaunchData::Write(PDFile* file) {
    // The action of a launch link is written once, by its own entry.
    PDAction* action = m_action;
    // PDReAddAnnots calls GetAction on each annotation it keeps, so an action may exist by now.
    // Hiding it stops WriteShared from writing it in addition to the /A entry below.
    m_action = nullptr;
    const bool ok = WriteShared(file);
    // The pointer is put back whether or not the write succeeded, so that the destructor can still
    // release it.
    m_action = action;
    return ok && file->WriteToken("/A << /S /Launch /F") && PDWriteString(file, m_file) &&
           file->WriteToken(">>") && file->WriteEol();
}

PDAction* PDWeblinkData::GetAction() {
    if (m_action == nullptr)
        m_action = new PDURIAction(m_uri);
    return m_action;
}

bool PDWeblinkData::Write(PDFile* file) {
    PDAction* action = m_action;
    // Hidden during WriteShared for the same reason as in PDLaunchData::Write: the /A entry below
    // is the one that counts.
    m_action = nullptr;
    const bool ok = WriteShared(file);
    m_action = action;
    return ok && file->WriteToken("/A << /S /URI /URI") && PDWriteString(file, m_uri) && file->WriteToken(">>") &&
           file->WriteEol();
}

// The icon name takes three forms: empty becomes null, which a PDF reader treats like an absent
// entry; one with a leading slash is already a name token and is written unchanged; anything else
// is encoded as a name first.
bool PDFileAttachmentData::Write(PDFile* file) {
    bool ok = WriteShared(file) && file->WriteToken("/Name");
    if (m_iconName.IsEmpty()) {
        ok = ok && file->WriteToken("null");
    } else if (m_iconName[0] == '/') {
        ok = ok && file->WriteToken(m_iconName.Data());
    } else {
        PDString name;
        PDNameEncode(m_iconName.Bytes(), m_iconName.Length(), name);
        ok = ok && file->WriteToken(name.Data());
    }
    if (!m_fileName.IsEmpty())
        ok = ok && file->WriteToken("/Contents") && PDWriteTextString(file, m_fileName);
    if (!m_title.IsEmpty())
        ok = ok && file->WriteToken("/T") && PDWriteTextString(file, m_title);
    // The colour is packed with red in the low byte, then green, then blue, as ReadCurrent stores
    // it. 0x0080FF is written as 1, about 0.502 and 0.
    ok = ok && file->WriteToken("/C") && file->WriteToken("[") && PDWriteReal(file, (m_color & 0xFF) / 255.0) &&
         PDWriteReal(file, (m_color >> 8 & 0xFF) / 255.0) && PDWriteReal(file, (m_color >> 16 & 0xFF) / 255.0) &&
         file->WriteToken("]");
    // The unsigned cast turns negative values into very large ones, so one comparison leaves out
    // /CA for negatives as well as for 100 and above, where the annotation is opaque by default.
    // An opacity of 50 is written as 0.5.
    if (static_cast<std::uint32_t>(m_opacity) < 100)
        ok = ok && file->WriteToken("/CA") && PDWriteReal(file, m_opacity / 100.0) && file->WriteEol();
    if (!m_subject.IsEmpty())
        ok = ok && file->WriteToken("/Subj") && PDWriteTextString(file, m_subject) && file->WriteEol();
    ok = ok && file->WriteEol();
    // Object number 0 stands for no object, both here and for the file specification below, so no
    // reference to object 0 is ever written.
    if (m_appearance != 0)
        ok = ok && file->WriteToken("/AP << /N") && file->WriteReference(m_appearance) && file->WriteToken(">>") &&
             file->WriteEol();
    if (m_fileSpec != 0)
        ok = ok && file->WriteToken("/FS") && file->WriteReference(m_fileSpec) && file->WriteEol();
    return ok;
}

// The tokens nest across several calls: the first >> after /Presentation closes that dictionary,
// the next one, after /Type, closes /Activation, and the last one closes /RichMediaSettings. The
// conditions /XA and /XD make the media start and stop on an explicit user action.
bool PDMp3AttachmentData::Write(PDFile* file) {
    return WriteShared(file) && file->WriteToken("/AP << /N") && file->WriteReference(m_appearance) &&
           file->WriteToken(">>") && file->WriteEol() && file->WriteToken("/RichMediaContent") &&
           file->WriteReference(m_content) &&
           file->WriteToken("/RichMediaSettings << /Activation << /Condition /XA /Configuration") &&
           file->WriteReference(m_configuration) &&
           file->WriteToken("/Presentation <</NavigationPane false /PassContextClick false /Style /Windowed "
                            "/Toolbar false /Transparent false") &&
           file->WriteToken(">>") && file->WriteEol() && file->WriteToken("/Type /RichMediaActivation") &&
           file->WriteToken(">>") && file->WriteEol() &&
           file->WriteToken("/Deactivation << /Condition /XD /Type /RichMediaDeactivation >>") &&
           file->WriteToken(">>") && file->WriteEol();
}

// ---------------------------------------------------------------------------------------------
// PDAnnot

PDAnnot::PDAnnot(const PDRect& rect, const Border& border, PDAction* action)
    : m_data(new PDAnnotData(PDAnnotData::eAction, rect, border, action)) {}

PDAnnot::PDAnnot(const PDRect& rect, const Border& border, std::int64_t page, const float dest[4], bool pageIsIndex) {
    auto* d = new PDLinkData(rect, border, page, pageIsIndex);
    // The size is taken from the member, since the array parameter is really a pointer. The caller
    // must therefore supply four floats.
    std::memcpy(d->m_destRect.m_v, dest, sizeof d->m_destRect.m_v);
    m_data = d;
}

// A top of 0 does not survive as a position: PDLinkData::Write then takes its view from m_destRect
// instead of writing /XYZ.
PDAnnot::PDAnnot(const PDRect& rect, const Border& border, std::int64_t page, int left, int top, bool pageIsIndex) {
    auto* d = new PDLinkData(rect, border, page, pageIsIndex);
    d->m_left = left;
    d->m_top = top;
    m_data = d;
}

PDAnnot::PDAnnot(const PDRect& rect, const Border& border, const PDString& fileName, std::int64_t page,
                 const float dest[4]) {
    // The four values are taken in the order left, bottom, right, top. An empty file name makes
    // PDGoToData treat the page as one of this document.
    PDDest d(PDDest::eFitR, page, 0);
    d.m_left = dest[0];
    d.m_bottom = dest[1];
    d.m_right = dest[2];
    d.m_top = dest[3];
    m_data = new PDGoToData(rect, border, fileName, page, d);
}

PDAnnot::PDAnnot(const PDRect& rect, const Border& border, const PDString& fileName, std::int64_t page, int left,
                 int top) {
    PDDest d(PDDest::eXYZ, page, 0);
    d.m_left = static_cast<float>(left);
    d.m_top = static_cast<float>(top);
    m_data = new PDGoToData(rect, border, fileName, page, d);
}

PDAnnot::PDAnnot(const PDRect& rect, const PDString& title, const PDString& contents)
    : m_data(new PDTextData(rect, title, contents)) {}

// The kind of link follows from the text alone. The comparison is case-sensitive, and text without
// one of the three prefixes is taken as the name of a file to launch.
PDAnnot::PDAnnot(const PDRect& rect, const Border& border, const PDString& text) {
    if (StartsWith(text, "http://") || StartsWith(text, "https://") || StartsWith(text, "file://"))
        m_data = new PDWeblinkData(rect, border, text);
    else
        m_data = new PDLaunchData(rect, border, text);
}

// The annotation owns its data, including data handed over by PDReAddAnnots.
PDAnnot::~PDAnnot() {
    delete m_data;
}

// The annotation becomes one indirect object under m_number. Once the object has begun, the data
// and the closing tokens are attempted even after an earlier failure, and the failure is still
// reported through the result.
bool PDAnnot::Write(PDFile* file) {
    if (file == nullptr || !file->BeginObject(m_number)) {
        PDReport("cannot write annotation\n");
        return false;
    }
    bool ok = file->WriteToken("<<") && file->WriteEol() && file->WriteToken("/Type /Annot") && file->WriteEol();
    // Flags of 0 are left out because 0 is the default value of /F.
    if (m_flags != 0)
        ok = ok && file->WriteToken("/F") && file->WriteInteger(m_flags) && file->WriteEol();
    if (m_page != 0)
        ok = ok && file->WriteToken("/P") && file->WriteReference(m_page) && file->WriteEol();
    if (m_data != nullptr)
        ok = m_data->Write(file) && ok;
    return file->WriteToken(">>") && file->WriteEol() && file->EndObject() && ok;
}

// Takes the page's own object number, but for a page that comes from an input document and has a
// target, that number is translated to its number in the target. The source slot tells the target
// which input the number belongs to.
bool PDAnnot::SetPage(PDPage* page) {
    if (page == nullptr)
        return false;
    m_page = page->m_number;
    if (PDFInput* source = page->Document(); source != nullptr && page->Target() != nullptr)
        m_page = page->Target()->MapNumber(m_page, source->SourceSlot());
    return true;
}

// ---------------------------------------------------------------------------------------------
// WinAnsi

namespace {

struct SWinAnsi {
    int m_unicode;
    int m_byte;
};

// Pairs for bytes in the range 128 to 159, where WinAnsi departs from Unicode. Both conversions
// search this one table, so an entry added here works in both directions; codes without an entry
// pass through unchanged.
constexpr SWinAnsi kWinAnsi[] = {
    {0x20AC, 128}, {0x201A, 130}, {0x0192, 131}, {0x201E, 132}, {0x2020, 134}, {0x2021, 135}, {0x2030, 137},
    {0x0160, 138}, {0x2039, 139}, {0x0152, 140}, {0x017D, 142}, {0x2018, 145}, {0x2019, 146}, {0x201C, 147},
    {0x201D, 148}, {0x2022, 149}, {0x2013, 150}, {0x2014, 151}, {0x02DC, 152}, {0x2122, 153}, {0x0161, 154},
    {0x203A, 155}, {0x0153, 156}, {0x017E, 158}, {0x0178, 159},
};

} // namespace

// A character without a WinAnsi byte comes back as it went in, so a result above 255 means that it
// cannot be converted: 0x20AC gives 128, while 0x4E2D stays 0x4E2D. Callers have to test for this
// before they narrow the result to a byte.
int UnicodeToWinAnsi(int code) {
    for (const SWinAnsi& e : kWinAnsi)
        if (e.m_unicode == code)
            return e.m_byte;
    // The no-break space becomes an ordinary space. This works one way only, as WinAnsiToUnicode
    // leaves 32 alone.
    if (code == 0x00A0)
        return 32;
    if (code == 0x2219)
        return 183;
    return code;
}

// Byte 183 becomes 0x2219, matching the special case in UnicodeToWinAnsi, so it survives a round
// trip. As the result exceeds 0xFF, UnicodeToPDString writes text containing it as two-byte units.
int WinAnsiToUnicode(int code) {
    for (const SWinAnsi& e : kWinAnsi)
        if (e.m_byte == code)
            return e.m_unicode;
    return code == 183 ? 0x2219 : code;
}

// Needs the byte order mark FE FF and at least one more byte, so a string that holds nothing but
// the mark does not count as Unicode.
bool PDIsUnicode(const PDString& s) {
    return s.Length() > 2 && s[0] == 254 && s[1] == 255;
}

// Succeeds only if every character fits in one byte: FE FF 20 AC becomes the single byte 128. On
// failure out is empty, never half converted.
bool PDToWinAnsi(const PDString& s, PDString& out) {
    out.Clear();
    if (!PDIsUnicode(s))
        return false;
    // Starts behind the mark and takes big-endian pairs; an odd last byte is ignored.
    for (std::int32_t i = 2; i + 1 < s.Length(); i += 2) {
        const int c = UnicodeToWinAnsi(s[i] << 8 | s[i + 1]);
        if (c >= 256) {
            out.Clear();
            return false;
        }
        out.AppendChar(static_cast<char>(c));
    }
    return true;
}

// The result tells whether two-byte units were written. False covers both the one-byte form and
// empty input, so a caller that must tell these apart has to look at out.
bool UnicodeToPDString(const std::uint16_t* units, int count, PDString& out, bool fromWinAnsi) {
    out.Clear();
    if (units == nullptr || count <= 0)
        return false;
    std::vector<int> codes(static_cast<std::size_t>(count));
    bool wide = false;
    for (int i = 0; i < count; ++i) {
        codes[static_cast<std::size_t>(i)] = fromWinAnsi ? WinAnsiToUnicode(units[i]) : units[i];
        // The width test depends on the input. WinAnsi units are tested as Unicode, so byte 128
        // forces the two-byte form. Unicode units are tested as WinAnsi, so 0x20AC still fits in
        // the single byte 128.
        const int c = fromWinAnsi ? codes[static_cast<std::size_t>(i)] : UnicodeToWinAnsi(units[i]);
        wide = wide || c > 0xFF;
    }
    if (wide) {
        if (fromWinAnsi) {
            out.AppendChar(static_cast<char>(0xFE));
            out.AppendChar(static_cast<char>(0xFF));
        }
        for (const int c : codes) {
            out.AppendChar(static_cast<char>(c >> 8 & 0xFF));
            out.AppendChar(static_cast<char>(c & 0xFF));
        }
        return true;
    }
    for (const int c : codes)
        out.AppendChar(static_cast<char>(UnicodeToWinAnsi(c)));
    return false;
}

// With force, a string without a mark is also read as big-endian pairs. Otherwise each byte
// becomes one unit with the same value, without the WinAnsi table: byte 128 stays 128 and does not
// become 0x20AC.
std::vector<std::uint16_t> PDToUnicode(const PDString& s, bool force) {
    std::vector<std::uint16_t> units;
    const bool mark = s.Length() >= 2 && s[0] == 254 && s[1] == 255;
    if (PDIsUnicode(s) || force) {
        for (std::int32_t i = mark ? 2 : 0; i + 1 < s.Length(); i += 2)
            units.push_back(static_cast<std::uint16_t>(s[i] << 8 | s[i + 1]));
    } else {
        for (std::int32_t i = 0; i < s.Length(); ++i)
            units.push_back(s[i]);
    }
    return units;
}

// Marked Unicode is narrowed to WinAnsi when every character allows it. If one does not, the
// original string is written with its mark, and unmarked strings go out unchanged.
bool PDWriteTextString(PDFile* file, const PDString& s) {
    PDString narrow;
    if (PDIsUnicode(s) && PDToWinAnsi(s, narrow))
        return PDWriteString(file, narrow);
    return PDWriteString(file, s);
}

// ---------------------------------------------------------------------------------------------
// Reading

PDAnnotIterator::PDAnnotIterator(PDPage* page, PDFile* file)
    : m_file(file), m_page(page != nullptr ? page->Dict() : nullptr) {
    if (m_page == nullptr || file == nullptr)
        return;
    PDValue* annots = m_page->GetAt(kAnnotsKey);
    if (annots == nullptr)
        return;
    if (annots->Type() == PDValue::eReference) {
        // An input document keeps its objects itself, so GetObject returns one that must not be
        // deleted here. From any other file the object is loaded for this iterator, which keeps it
        // in m_ownedArray until its destructor runs.
        if (dynamic_cast<PDFInput*>(file) == nullptr) {
            m_ownedArray = file->LoadObject(annots->Number());
            annots = m_ownedArray != nullptr ? m_ownedArray->Value() : nullptr;
        } else {
            PDObj* o = file->GetObject(annots->Number());
            annots = o != nullptr ? o->Value() : nullptr;
        }
        if (annots == nullptr)
            return;
    }
    if (annots->Type() != PDValue::eArray) {
        PDReport("Array expected for annotations\n");
        return;
    }
    // Pointing m_current at the array itself means that no annotation has been read yet;
    // RemoveCurrent checks for exactly this state.
    m_array = m_current = annots;
    m_next = annots->First();
}

PDAnnotIterator::~PDAnnotIterator() {
    delete m_ownedAnnot;
    delete m_ownedArray;
}

// Returns the dictionary of the next annotation that can be read. An entry that is not a reference
// ends the whole iteration, whereas a reference to something other than a dictionary is reported
// and passed over.
PDAttr* PDAnnotIterator::NextDict() {
    while (m_next != nullptr) {
        if (m_next->Type() != PDValue::eReference) {
            PDReport("reference to annotation object expected\n");
            m_next = nullptr;
            return nullptr;
        }
        // The previously loaded annotation is freed here, so for files other than an input
        // document a returned dictionary is valid only until the next call.
        delete m_ownedAnnot;
        m_ownedAnnot = nullptr;
        const std::int64_t number = m_next->Number();
        PDObj* o = nullptr;
        if (dynamic_cast<PDFInput*>(m_file) != nullptr)
            o = m_file->GetObject(number);
        else
            o = m_ownedAnnot = m_file->LoadObject(number);
        m_current = m_next;
        // The iterator moves on before the object is checked. This lets a bad entry be skipped by
        // continue, and lets RemoveCurrent free the current element without losing the place in
        // the list.
        m_next = m_next->Next();
        m_currentNumber = number;
        if (o == nullptr || o->Value() == nullptr || o->Value()->Type() != PDValue::eDictionary) {
            PDReport("annotation dictionary expected\n");
            continue;
        }
        return o->Value()->Dict();
    }
    return nullptr;
}

// Follows one reference and leaves the object in the caller's holder, so the result must not be
// used once the holder is gone or has been set to another object. A direct value is returned as it
// is.
const PDValue* PDAnnotIterator::Resolve(const PDValue* v, PDObjHolder& holder) {
    if (v != nullptr && v->Type() == PDValue::eReference) {
        holder.Set(v->Number());
        v = holder.Get() != nullptr ? holder->Value() : nullptr;
    }
    return v;
}

// The caller owns the returned data and must delete it. A null result means that the iteration is
// over, not that a single annotation failed.
PDAnnotData* PDAnnotIterator::Next() {
    // A loop, not a recursion: any number of unreadable annotations in a row is skipped.
    for (;;) {
        PDAttr* d = NextDict();
        if (d == nullptr)
            return nullptr;
        if (PDAnnotData* data = ReadCurrent(d, m_currentNumber); data != nullptr)
            return data;
    }
}

namespace {

// Maps a colour part from 0..1 to one decimal digit 0..9 with rounding: 0.5 gives 5 and 1 gives 9.
int Digit(float v) {
    return static_cast<int>(v * 9 + 0.5f);
}

} // namespace

// Collects rectangle, border and colour first, as several kinds share them, and then chooses the
// data class by /Subtype. A null result makes Next go on to the following entry.
PDAnnotData* PDAnnotIterator::ReadCurrent(PDAttr* d, std::int64_t number) {
    PDObjHolder holder(m_file, 0);
    PDRect rect;
    if (const PDValue* r = Resolve(d->Get("/Rect"), holder); r != nullptr && r->Type() == PDValue::eArray) {
        int i = 0;
        for (const PDValue* e = r->First(); e != nullptr && i < 4; e = e->Next())
            rect.m_v[i++] = static_cast<float>(e->GetReal());
        // A short rectangle is only reported; the annotation is still built from the values that
        // were read.
        if (i < 4)
            PDReport("illegal annotation rectangle\n");
    }
    Border border;
    bool dash = false;
    int dashOn = 1, dashOff = 1;
    if (const PDValue* b = Resolve(d->Get("/Border"), holder); b != nullptr && b->Type() == PDValue::eArray) {
        // Values that the array does not supply stay -1. A negative width later leaves the style
        // as Border constructed it.
        int values[3] = {-1, -1, -1};
        int i = 0;
        const PDValue* e = b->First();
        for (; e != nullptr && i < 3; e = e->Next())
            values[i++] = e->GetInt();
        if (i < 3) {
            PDReport("illegal annotation border\n");
        } else if (e != nullptr) {
            // A fourth element of /Border makes the line dashed; lengths it does not give stay 1.
            dash = true;
            if (e->Type() == PDValue::eArray) {
                if (const PDValue* on = e->First(); on != nullptr) {
                    dashOn = on->GetInt();
                    if (on->Next() != nullptr)
                        dashOff = on->Next()->GetInt();
                }
            }
        }
        border.m_radiusH = values[0];
        border.m_radiusV = values[1];
        border.m_width = values[2];
    }
    float c[3] = {0, 0, 0};
    if (const PDValue* cv = Resolve(d->Get("/C"), holder); cv != nullptr && cv->Type() == PDValue::eArray) {
        int i = 0;
        for (const PDValue* e = cv->First(); e != nullptr && i < 3; e = e->Next())
            c[i++] = static_cast<float>(e->GetReal());
    }
    const int w = border.m_width;
    // A width of 0 gets the marker -1, for which Border::Write adds neither dash nor colour.
    if (w == 0) {
        border.m_style = -1;
    } else if (w > 0) {
        const float r = c[0], g = c[1], bl = c[2];
        std::int32_t code;
        // Black, red, green and blue are recognised with a tolerance and get the codes 0 to 6,
        // matching kStyleTokens. Any other colour is stored in the digit form that Border::Write
        // takes apart.
        if (r < 0.01f && g < 0.01f && bl < 0.01f)
            code = 0;
        else if (r > 0.9f && g < 0.1f && bl < 0.1f)
            code = dash ? 1 : 2;
        else if (g > 0.9f && r < 0.1f && bl < 0.1f)
            code = dash ? 3 : 4;
        else if (bl > 0.9f && r < 0.1f && g < 0.1f)
            code = dash ? 5 : 6;
        else
            code = 100000 + Digit(r) + 10 * Digit(g) + 100 * Digit(bl) +
                   (dash ? 1000 * (dashOn % 10) + 10000 * (dashOff % 10) : 0);
        // The width goes into the top byte and the code into the low 24 bits: width 2 with a
        // dashed red line gives 0x02000001. For mixed colours the added 100000 keeps the code
        // clear of the small ones, as red 0.5 alone would otherwise give 5, which means dashed
        // blue.
        border.m_style = static_cast<std::int32_t>((static_cast<std::uint32_t>(w & 0xFF) << 24) |
                                                   static_cast<std::uint32_t>(code & 0xFFFFFF));
    }
    const PDValue* subtype = Resolve(d->Get("/Subtype"), holder);
    if (subtype == nullptr || subtype->Type() != PDValue::eToken) {
        PDReport("/Subtype key not found\n");
        return nullptr;
    }
    // This refers to text inside an object that holder may be keeping, so holder must not be set
    // again while s is still needed.
    const PDString& s = subtype->Text();
    if (s == "/Text") {
        auto* t = new PDTextData(rect, PDDecodedText(d->Get("/T")), PDDecodedText(d->Get("/Contents")));
        std::memcpy(t->m_color, c, sizeof c);
        return t;
    }
    if (s == "/Link") {
        // ReadLink sets skip when the link cannot be used, and the null returned here then makes
        // Next pass over the entry.
        bool skip = false;
        PDAnnotData* link = ReadLink(d, rect, border, skip);
        return skip ? nullptr : link;
    }
    if (s == "/Widget") {
        PDString value = PDDecodedText(d->Get("/V"));
        // A widget with neither a name nor a value of its own is taken as one appearance of its
        // parent field, so the value comes from the parent.
        if (d->Get("/T") == nullptr && d->Get("/V") == nullptr) {
            if (const PDValue* parent = Resolve(d->Get("/Parent"), holder);
                parent != nullptr && parent->Type() == PDValue::eDictionary)
                value = PDDecodedText(parent->Dict()->Get("/V"));
        }
        PDString name;
        // The whole object is fetched again because BuildFieldName works on an object rather than
        // on the dictionary passed in.
        if (PDObj* self = m_file->GetObject(number); self != nullptr)
            BuildFieldName(*self, m_file, name);
        return new PDWidgetData(rect, name, value);
    }
    if (s == "/FileAttachment") {
        const PDValue* fsEntry = d->Get("/FS");
        PDObjHolder fsHolder(m_file, 0);
        const PDValue* fs = Resolve(fsEntry, fsHolder);
        PDString fileName;
        if (fs != nullptr && fs->Type() == PDValue::eDictionary) {
            PDObjHolder fHolder(m_file, 0);
            // The name is decoded while fHolder still exists, as the resolved value may belong to
            // the object it keeps.
            fileName = PDDecodedText(Resolve(fs->Dict()->Get("/F"), fHolder));
        }
        auto* a = new PDFileAttachmentData(rect, fileName, nullptr);
        a->m_title = PDDecodedText(d->Get("/T"));
        a->m_subject = PDDecodedText(d->Get("/Subj"));
        if (const PDValue* icon = d->Get("/Name"); icon != nullptr)
            a->m_iconName = icon->Text();
        // Scaling by 255.4 and truncating maps 1 to 255 and leaves a small margin for values that
        // lie just below a whole step.
        auto byte = [](float v) { return static_cast<std::uint32_t>(static_cast<int>(v * 255.4f)) & 0xFF; };
        a->m_color = byte(c[0]) | byte(c[1]) << 8 | byte(c[2]) << 16;
        const PDValue* ca = Resolve(d->Get("/CA"), holder);
        // The factor 100.1 makes up for truncation: 0.29 gives 29, where multiplying by 100 could
        // fall just short and give 28. A missing /CA means 100, for which the writer leaves the
        // entry out.
        a->m_opacity = ca != nullptr ? static_cast<int>(ca->GetReal() * 100.1) : 100;
        // The icon box is the annotation rectangle moved to the origin, so its last two values are
        // width and height.
        a->m_iconBox[0] = a->m_iconBox[1] = 0;
        a->m_iconBox[2] = rect.m_v[2] - rect.m_v[0];
        a->m_iconBox[3] = rect.m_v[3] - rect.m_v[1];
        // A direct /FS is no object of its own: the writer makes a file specification of it.
        a->m_fileSpec = fsEntry != nullptr && fsEntry->Type() == PDValue::eReference ? fsEntry->Number() : 0;
        return a;
    }
    // Of other kinds, just the rectangle and the subtype are kept; the border read above is
    // dropped.
    auto* other = new PDAnnotData(PDAnnotData::eOther, rect, Border(), nullptr);
    other->m_subtype = s;
    return other;
}

// Turns /Dest, or failing that the action in /A, into the matching data object, which the caller
// owns. A result is null exactly where skip is set. Links whose target is not understood are still
// returned, with a name in place of a page.
PDAnnotData* PDAnnotIterator::ReadLink(PDAttr* d, const PDRect& rect, const Border& border, bool& skip) {
    PDObjHolder holder(m_file, 0);
    if (const PDValue* dest = d->Get("/Dest"); dest != nullptr) {
        const bool isName = dest->Type() == PDValue::eToken && dest->Text().Length() > 0 && dest->Text()[0] == '/';
        if (dest->Type() == PDValue::eString || isName) {
            // A named destination, looked up in the name tree and the catalog's /Dests.
            PDDest parsed;
            parsed.m_page = -1;
            auto* document = dynamic_cast<PDFInput*>(m_file);
            PDValue* found = document != nullptr ? document->FindNamedDest(PDDecodedText(dest).Data()) : nullptr;
            const bool ok = found != nullptr && parsed.Parse(found, m_file, true, false);
            // The found value belongs to this code and is freed on success and on failure alike,
            // once Parse has taken what it needs.
            PDValue::Free(found);
            if (ok)
                return new PDLinkData(rect, border, static_cast<std::int32_t>(parsed.m_page), true);
            // An unresolved name is kept in m_name. As the page is not marked as an index,
            // PDReAddAnnots does not try to map it.
            auto* link = new PDLinkData(rect, border, 0, false);
            link->m_name = dest->Text();
            return link;
        }
        const PDValue* array = Resolve(dest, holder);
        if (array == nullptr || array->Type() != PDValue::eArray || array->First() == nullptr) {
            PDReport("cannot parse /Dest annotation\n");
            skip = true;
            return nullptr;
        }
        const PDValue* first = array->First();
        // A reference is translated to the index of that page, while an integer is taken as an
        // index already. Any other first element leaves -1, which no page has.
        std::int64_t page = -1;
        if (first->Type() == PDValue::eReference)
            page = m_file->PageIndex(first->Number());
        else if (first->Type() == PDValue::eInteger)
            page = first->GetInt();
        auto* link = new PDLinkData(rect, border, page, true);
        const PDValue* view = first->Next();
        // An empty kind stands for a missing view. The branches that use view->Next() need a
        // non-empty kind, so view cannot be null there.
        const PDString kind = view != nullptr ? view->Text() : PDString();
        if (kind == "/FitR") {
            int i = 0;
            for (const PDValue* e = view->Next(); e != nullptr && i < 4; e = e->Next())
                link->m_destRect.m_v[i++] = static_cast<float>(e->GetReal());
            if (i < 4)
                PDReport("could not parse annotation's link destination\n");
        } else if (kind == "/FitH") {
            const PDValue* top = view->Next();
            if (top != nullptr && top->Type() == PDValue::eInteger)
                link->m_destRect.m_v[1] = static_cast<float>(top->GetInt());
            else
                PDReport("could not parse annotation's link destination\n");
        } else if (kind != "/XYZ" && kind != "/Fit") {
            // An unknown view is only reported. The link is still returned and goes to its page
            // without view coordinates.
            PDReport("could not parse annotation's link destination\n");
        }
        return link;
    }
    const PDValue* action = Resolve(d->Get("/A"), holder);
    if (action == nullptr) {
        // With neither /Dest nor /A there is no target, but the link keeps its place on the page
        // under the name unknown.
        auto* link = new PDLinkData(rect, border, 0, false);
        link->m_name = "unknown";
        return link;
    }
    const PDValue* s = action->Type() == PDValue::eDictionary ? action->Dict()->Get("/S") : nullptr;
    if (s == nullptr) {
        PDReport("no /S key found in action annotation\n");
        skip = true;
        return nullptr;
    }
    PDAttr* a = action->Dict();
    PDString fileName;
    {
        // /F is either the file name itself or a file specification dictionary with its own /F.
        // The text is decoded inside each branch because the value may belong to an object that
        // inner or fh keeps.
        PDObjHolder fh(m_file, 0);
        const PDValue* f = Resolve(a->Get("/F"), fh);
        if (f != nullptr && f->Type() == PDValue::eDictionary) {
            PDObjHolder inner(m_file, 0);
            f = Resolve(f->Dict()->Get("/F"), inner);
            fileName = PDDecodedText(f);
        } else {
            fileName = PDDecodedText(f);
        }
    }
    const PDString& type = s->Text();
    if (type == "/Launch")
        return new PDLaunchData(rect, border, fileName);
    if (type == "/GoTo" || type == "/GoToR") {
        const bool remote = type == "/GoToR";
        PDObjHolder dh(m_file, 0);
        const PDValue* dv = Resolve(a->Get("/D"), dh);
        if (dv != nullptr && dv->Type() == PDValue::eArray) {
            PDDest dest;
            if (!dest.Parse(dv, m_file, false, remote)) {
                PDReport("no valid destination for action GoTo(R).");
                skip = true;
                return nullptr;
            }
            // The empty name passed for /GoTo is what makes PDGoToData build an action within the
            // document. Any /F found on such an action is ignored.
            return new PDGoToData(rect, border, remote ? fileName : PDString(), dest.m_page, dest);
        }
        if (dv != nullptr && dv->Type() == PDValue::eString) {
            // A named destination stays named: of the other file for /GoToR, of this one for /GoTo.
            PDAction* act = remote ? static_cast<PDAction*>(new PDGoToRAction(fileName, PDDecodedText(dv), nullptr))
                                   : new PDGoToAction(PDDecodedText(dv));
            return new PDAnnotData(PDAnnotData::eAction, rect, border, act);
        }
        if (dv != nullptr && dv->Type() == PDValue::eToken && dv->Text().Length() > 0 && dv->Text()[0] == '/') {
            // A name in another file cannot be looked up here and is passed on as a name. For
            // /GoTo it is resolved at once, and the link is skipped if that fails.
            if (remote)
                return new PDAnnotData(PDAnnotData::eAction, rect, border,
                                       new PDGoToRAction(fileName, PDDecodedText(dv), nullptr));
            auto* document = dynamic_cast<PDFInput*>(m_file);
            PDValue* found = document != nullptr ? document->FindNamedDest(PDDecodedText(dv).Data()) : nullptr;
            PDDest dest;
            const bool ok = found != nullptr && dest.Parse(found, m_file, true, false);
            PDValue::Free(found);
            if (!ok) {
                skip = true;
                return nullptr;
            }
            return new PDGoToData(rect, border, PDString(), dest.m_page, dest);
        }
        // A /GoToR without /D still names a file, so it is kept as an action on that file instead
        // of being rejected.
        if (dv == nullptr && remote)
            return new PDAnnotData(PDAnnotData::eAction, rect, border,
                                   new PDGoToRAction(fileName, 0, nullptr, 0, 0, 0));
        PDReport("cannot decode action\n");
        skip = true;
        return nullptr;
    }
    if (type == "/URI") {
        PDObjHolder uh(m_file, 0);
        return new PDWeblinkData(rect, border, PDDecodedText(Resolve(a->Get("/URI"), uh)));
    }
    // Action types not handled above end up as a link named unknown, so the annotation is not
    // lost.
    auto* link = new PDLinkData(rect, border, 0, false);
    link->m_name = "unknown";
    return link;
}

// Unlinks and frees the annotation that Next returned last. Nothing happens before the first Next,
// or on a second call without another Next in between.
void PDAnnotIterator::RemoveCurrent() {
    if (m_page == nullptr || m_array == nullptr || m_current == nullptr || m_current == m_array)
        return;
    PDValue* annots = m_page->GetAt(kAnnotsKey);
    if (annots == nullptr)
        return;
    if (annots->Type() == PDValue::eReference) {
        // Only an input document holds the array as its own object, which can be changed in place.
        // For other files the iterator has just a loaded copy of its own.
        if (dynamic_cast<PDFInput*>(m_file) == nullptr) {
            PDReport("PDAnnotIterator::RemoveCurrent can only be applied to files of type PDFInput\n");
            return;
        }
        PDObj* o = m_file->GetObject(annots->Number());
        annots = o != nullptr ? o->Value() : nullptr;
        if (annots == nullptr)
            return;
    }
    if (annots->Type() != PDValue::eArray) {
        PDReport("Array expected for annotations\n");
        return;
    }
    PDValue* previous = nullptr;
    // The element is found by its address, not by its object number, so when a list names the same
    // annotation twice the right entry is removed. The previous element is tracked because the
    // list is linked forwards only.
    for (PDValue* e = annots->First(); e != nullptr; previous = e, e = e->Next()) {
        if (e != m_current)
            continue;
        if (previous == nullptr)
            SetFirstEl(annots, e->Next());
        else
            previous->SetNext(e->Next());
        // The removed element may have been the last one, so the array must not go on using it as
        // its tail.
        annots->ForgetTail();
        // Cuts the element off from those behind it before it is freed, so that they stay with the
        // array alone.
        e->SetNext(nullptr);
        PDValue::Free(e);
        m_current = nullptr;
        // A list that has become empty is removed from the page instead of being left as an empty
        // array.
        if (annots->First() == nullptr)
            m_page->RemoveAt(kAnnotsKey);
        return;
    }
}

// Reads the border look of a link annotation. For anything that is not a link it returns false and
// leaves the outputs untouched. For a link, style and color are always set, but width and dash
// keep the caller's values when no entry supplies them, so both should be initialised before the
// call.
bool GetLinkBorderStyle(PDFile* file, std::int64_t number, std::string& style, std::int16_t& width,
                        std::int64_t& color, std::string& dash) {
    PDObjHolder holder(file, number);
    const PDValue* v = holder.Get() != nullptr ? holder->Value() : nullptr;
    if (v == nullptr || v->Type() != PDValue::eDictionary)
        return false;
    const PDAttr* d = v->Dict();
    const PDValue* subtype = d->Get("Subtype");
    if (subtype == nullptr || subtype->Text() != "/Link")
        return false;
    // Appends the numbers separated by spaces, so a dash array [3 2] becomes the text 3 2.
    auto appendNumbers = [&dash](const PDValue* a) {
        for (const PDValue* e = a->First(); e != nullptr; e = e->Next()) {
            if (!dash.empty())
                dash += ' ';
            dash += Real(e->GetReal()).Data();
        }
    };
    style.clear();
    if (const PDValue* bs = d->Get("BS"); bs != nullptr && bs->Type() == PDValue::eDictionary) {
        style = PDDecodedText(bs->Dict()->Get("/S")).Data();
        const PDValue* w = bs->Dict()->Get("/W");
        width = static_cast<std::int16_t>(w != nullptr ? static_cast<int>(w->GetReal()) : 1);
        dash.clear();
        if (const PDValue* da = bs->Dict()->Get("/D"); da != nullptr && da->Type() == PDValue::eArray)
            appendNumbers(da);
    }
    // Handled after the style dictionary, so the width given here replaces the one from there.
    if (const PDValue* b = d->Get("Border"); b != nullptr && b->Type() == PDValue::eArray) {
        const PDValue* e = b->First();
        int n = 0;
        // Steps over the two corner radii. What remains is the width, followed by an optional dash
        // array; a list that ends earlier gives a width of 1.
        for (; e != nullptr && n < 2; e = e->Next())
            ++n;
        if (e == nullptr) {
            width = 1;
        } else {
            width = static_cast<std::int16_t>(e->Type() == PDValue::eInteger ? e->GetInt() : 1);
            if (const PDValue* da = e->Next(); da != nullptr && da->Type() == PDValue::eArray)
                appendNumbers(da);
        }
    }
    color = 0;
    if (const PDValue* c = d->Get("C"); c != nullptr && c->Type() == PDValue::eArray) {
        int i = 0;
        for (const PDValue* e = c->First(); e != nullptr && i < 3; e = e->Next(), ++i) {
            const double x = e->GetReal();
            // Parts are clamped to 0..1, rounded to a byte and packed with red lowest: [1 0.5 0]
            // gives 255 + (128 << 8) = 33023.
            const std::int64_t part = x > 1 ? 255 : x < 0 ? 0 : static_cast<std::int64_t>(x * 255 + 0.5);
            color |= part << (8 * i);
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Re-adding the annotations of a copied page

namespace {

// A kind below the flag means that the page is an index in the input, which becomes an index in
// the output, or a negative value if that page is not copied. With the flag set the page belongs
// to another file and stays as it is.
void MapDest(PDFInput& input, PDDest& dest) {
    if (dest.m_kind < PDDest::kPageNumber)
        dest.m_page = input.OutputPage(dest.m_page);
}

} // namespace

// Reads the annotations of the input page into new objects, redirects their targets to the output
// pages and attaches them to the copy. Entries that cannot be rebuilt stay in the copy's own list.
// The result counts the annotations that were attached.
int PDReAddAnnots(PDFInput& input, PDPage* page, PDPage* copy) {
    PDAttr* d = copy != nullptr ? copy->Dict() : nullptr;
    if (page == nullptr || d == nullptr || d->GetAt(kAnnotsKey) == nullptr)
        return 0;
    std::vector<std::unique_ptr<PDAnnot>> annots;
    // Input object numbers of the rebuilt annotations; the old references to them are left out of
    // the kept list, as they would otherwise appear twice.
    std::unordered_set<std::int64_t> readBack;
    {
        PDAnnotIterator it(page, &input);
        while (PDAnnotData* data = it.Next()) {
            std::unique_ptr<PDAnnotData> owned(data);
            if (data->m_kind == PDAnnotData::eWidget)
                continue; // widgets stay for the field tree
            // Comes after the widget test on purpose: a widget's number is not recorded, so its
            // reference stays in the list below.
            readBack.insert(it.CurrentNumber());
            PDObj* self = input.GetObject(it.CurrentNumber());
            PDAttr* source = self != nullptr && self->Value() != nullptr ? self->Value()->Dict() : nullptr;
            bool lost = false; // a target page that is not copied
            if (auto* link = dynamic_cast<PDLinkData*>(data); link != nullptr && link->m_pageIsIndex) {
                link->m_page = input.OutputPage(link->m_page);
                lost = link->m_page < 0;
            }
            // The page is stored both in the action and in its destination, and the two must stay
            // equal after mapping.
            if (auto* go = dynamic_cast<PDGoToAction*>(data->GetAction()); go != nullptr && go->m_page >= 0) {
                MapDest(input, go->m_dest);
                go->m_page = go->m_dest.m_page;
                lost = go->m_page < 0;
            }
            if (lost) {
                // The link stays, without a target.
                auto* plain = new PDAnnotData(PDAnnotData::eOther, data->m_rect, data->m_border, nullptr);
                plain->m_subtype = "/Link";
                owned.reset(plain);
                data = plain;
            }
            if (auto* file = dynamic_cast<PDFileAttachmentData*>(data); file != nullptr) {
                // A direct file specification is first added to the input as an object of its own,
                // so that CopyObject can carry it over by number like an indirect one.
                std::int64_t spec = file->m_fileSpec;
                const PDValue* fs = source != nullptr ? source->Get("/FS") : nullptr;
                if (spec == 0 && fs != nullptr && fs->Type() == PDValue::eDictionary)
                    spec = input.AddObject(PDValue::Copy(fs))->m_number; // a direct file specification
                file->m_fileSpec = spec != 0 ? input.CopyObject(spec) : 0;
                file->WriteAppearance(copy->Target());
            }
            auto annot = std::make_unique<PDAnnot>(owned.release());
            // ReadCurrent does not read the flags, so they are taken from the source dictionary
            // here.
            if (const PDValue* flags = source != nullptr ? source->Get("/F") : nullptr; flags != nullptr)
                annot->m_flags = flags->GetInt();
            annots.push_back(std::move(annot));
        }
    }
    // The copy keeps what was not read back (widgets, direct dictionaries, unreadable entries).
    const PDValue* list = d->GetAt(kAnnotsKey);
    if (list->Type() == PDValue::eReference) {
        PDPage* o = input.GetPage(list->Number());
        list = o != nullptr ? o->Value() : nullptr;
    }
    PDValue* kept = PDValue::NewArray();
    for (const PDValue* e = list != nullptr && list->Type() == PDValue::eArray ? list->First() : nullptr; e != nullptr;
         e = e->Next())
        if (e->Type() != PDValue::eReference || readBack.count(e->Number()) == 0)
            AppendEl(kept, PDValue::Copy(e));
    // The new list replaces the old one before any annotation is added, so the replacement cannot
    // drop what AddAnnot puts in. The old list must not be used after this.
    d->SaveAttrVal(kAnnotsKey, kept);
    int added = 0;
    for (auto& annot : annots)
        if (copy->AddAnnot(annot.release()))
            ++added;
    // With nothing kept and nothing added, the entry is removed so that the copy does not carry an
    // empty annotation array.
    if (kept->First() == nullptr && added == 0)
        d->RemoveAt(kAnnotsKey);
    return added;
}
