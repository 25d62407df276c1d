// Destinations and actions of the document side.
#include "linearizer/pdaction.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "linearizer/pdfile.h"
#include "linearizer/pdinputdoc.h"

namespace {

PDString Real(double v) {
    char buffer[40];
    return PDString(PDFormatReal(v, buffer));
}

// "null" at or below -1000000 and when both coordinates are 0, else the number.
PDString Coordinate(float v, bool bothZero) {
    return v <= -1000000.0f || bothZero ? PDString("null") : Real(v);
}

const PDValue* Resolve(const PDValue* v, PDObjHolder& holder) {
    if (v != nullptr && v->Type() == PDValue::eReference) {
        holder.Set(v->Number());
        v = holder.Get() != nullptr ? holder->Value() : nullptr;
    }
    return v;
}

bool WriteDestination(PDFile* file, const PDString& name, std::int64_t page, const PDDest& dest) {
    if (page < 0)
        return PDWriteString(file, name);
    return file->WriteToken("[") && dest.WriteArray(file) && file->WriteToken("]");
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Output helpers

bool PDWriteString(PDFile* file, const PDString& bytes) {
    PDString text;
    PDEncodeString(bytes.Bytes(), bytes.Length(), 1, text);
    PDValue v(text);
    v.SetType(PDValue::eString);
    return file->WriteValue(&v);
}

bool PDWritePageRef(PDFile* file, std::int64_t index) {
    if (index >= 0 && index < file->PageList().Count())
        return file->WriteReference(file->PageList()[static_cast<int>(index)]);
    file->SetError(kPDErrArgument);
    return file->WriteInteger(index);
}

bool PDWriteReal(PDFile* file, double v) {
    char buffer[40];
    return file->WriteToken(PDFormatReal(v, buffer));
}

PDString PDDecodedText(const PDValue* v) {
    PDString out;
    if (v != nullptr && (v->Type() == PDValue::eString || v->Type() == PDValue::eToken))
        PDDecodeString(v->Text().Data(), v->Text().Length(), false, out);
    return out;
}

// ---------------------------------------------------------------------------------------------
// PDDest

PDDest::PDDest(int kind, std::int64_t page, float value) : m_kind(kind), m_page(page) {
    const int fit = kind & 0xFF;
    if (fit == eFitH || fit == eFitBH)
        m_top = value;
    else if (fit == eFitV || fit == eFitBV)
        m_left = value;
}

PDString PDDest::GetSpec() const {
    PDString s;
    switch (m_kind & 0xFF) {
    case eXYZ: {
        const bool both = m_left == 0 && m_top == 0;
        s = "/XYZ ";
        s.Append(Coordinate(m_left, both));
        s.AppendChar(' ');
        s.Append(Coordinate(m_top, both));
        s.AppendChar(' ');
        s.Append(m_zoom <= 0 ? PDString("null") : Real(m_zoom));
        break;
    }
    case eFit:
        s = "/Fit";
        break;
    case eFitH:
        s = "/FitH ";
        s.Append(Real(m_top));
        break;
    case eFitV:
        s = "/FitV ";
        s.Append(Real(m_left));
        break;
    case eFitR:
        s = "/FitR ";
        s.Append(Real(m_left));
        for (const float v : {m_bottom, m_right, m_top}) {
            s.AppendChar(' ');
            s.Append(Real(v));
        }
        break;
    case eFitB:
        s = "/FitB";
        break;
    case eFitBH:
        s = "/FitBH ";
        s.Append(Real(m_top));
        break;
    case eFitBV:
        s = "/FitBV ";
        s.Append(Real(m_left));
        break;
    default:
        break;
    }
    return s;
}

const PDString& PDDest::GetText() {
    char buffer[32];
    m_text = PDFormatInt(m_page, buffer, sizeof buffer, false);
    m_text.AppendChar(' ');
    m_text.Append(GetSpec());
    return m_text;
}

bool PDDest::WriteArray(PDFile* file) const {
    const bool page = m_kind >= kPageNumber ? file->WriteInteger(m_page) : PDWritePageRef(file, m_page);
    const PDString spec = GetSpec();
    return page && (spec.IsEmpty() || file->WriteToken(spec.Data()));
}

bool PDDest::Parse(const PDValue* value, PDFile* input, bool allowNamed, bool pageIsNumber) {
    if (input == nullptr)
        return false;
    PDObjHolder holder(input, 0);
    value = Resolve(value, holder);
    if (value != nullptr && value->Type() == PDValue::eDictionary && value->Dict()->Get("/D") != nullptr)
        value = value->Dict()->Get("/D");
    std::unique_ptr<PDValue, void (*)(PDValue*)> named(nullptr, PDValue::Free);
    if (value != nullptr && value->Type() == PDValue::eString) {
        auto* document = dynamic_cast<PDFInput*>(input);
        if (!allowNamed || document == nullptr)
            return false;
        named.reset(document->FindNamedDest(PDDecodedText(value).Data()));
        value = named.get();
        if (value != nullptr && value->Type() == PDValue::eDictionary && value->Dict()->Get("/D") != nullptr)
            value = value->Dict()->Get("/D");
    }
    if (value == nullptr || value->Type() != PDValue::eArray || value->First() == nullptr)
        return false;
    const PDValue* e = value->First();
    if (e->Type() == PDValue::eInteger) {
        m_page = e->GetInt();
    } else if (e->Type() == PDValue::eReference) {
        if (pageIsNumber) {
            PDObjHolder page(input, e->Number());
            if (page.Get() != nullptr && page->Value() != nullptr)
                m_page = page->Value()->GetInt();
        } else {
            m_page = input->PageIndex(e->Number());
        }
    }
    e = e->Next();
    if (e == nullptr || e->Type() != PDValue::eToken || e->Text().Length() == 0 || e->Text()[0] != '/')
        return false;
    const PDString& name = e->Text();
    auto next = [&e]() -> const PDValue* {
        if (e != nullptr)
            e = e->Next();
        return e;
    };
    auto real = [](const PDValue* v) { return v != nullptr ? static_cast<float>(v->GetReal()) : 0.0f; };
    if (name == "/XYZ") {
        m_kind = (m_kind & ~0xFF) | eXYZ;
        m_left = PDParseCoordinate(next());
        m_top = PDParseCoordinate(next());
        m_zoom = PDParseCoordinate(next());
    } else if (name == "/Fit") {
        m_kind = (m_kind & ~0xFF) | eFit;
    } else if (name == "/FitH" || name == "/FitBH") {
        m_kind = (m_kind & ~0xFF) | (name == "/FitH" ? eFitH : eFitBH);
        m_top = real(next());
    } else if (name == "/FitV" || name == "/FitBV") {
        m_kind = (m_kind & ~0xFF) | (name == "/FitV" ? eFitV : eFitBV);
        m_left = real(next());
    } else if (name == "/FitR") {
        m_kind = (m_kind & ~0xFF) | eFitR;
        m_left = real(next());
        m_bottom = real(next());
        m_right = real(next());
        m_top = real(next());
    } else if (name == "/FitB") {
        m_kind = (m_kind & ~0xFF) | eFitB;
    } else {
        return false;
    }
    if ((m_kind & ~0x1FF) != 0 || (m_kind & 0xFF) > eNone)
        m_kind &= 0x1FF;
    return true;
}

// ---------------------------------------------------------------------------------------------
// PDLinkDest

const PDString& PDLinkDest::GetText() {
    if (m_form == 1)
        return m_name;
    if (m_form >= 2)
        return PDEmptyText();
    return PDDest::GetText();
}

bool PDLinkDest::WriteDestEntry(PDFile* file) const {
    if (!file->WriteToken("/Dest"))
        return false;
    if (m_form == 0)
        return file->WriteToken("[") && WriteArray(file) && file->WriteToken("]");
    if (m_form == 1)
        return PDWriteString(file, m_name);
    return true;
}

bool PDLinkDest::ParseDestEntry(const PDValue* value, PDFile* input) {
    if (value == nullptr)
        return false;
    if (value->Type() == PDValue::eString ||
        (value->Type() == PDValue::eToken && value->Text().Length() > 0 && value->Text()[0] == '/')) {
        m_form = 1;
        m_name = PDDecodedText(value);
        if (auto* document = dynamic_cast<PDFInput*>(input); document != nullptr) {
            PDValue* found = document->FindNamedDest(m_name.Data());
            Parse(found, input, true, false);
            PDValue::Free(found);
        }
        return true;
    }
    if (value->Type() == PDValue::eArray) {
        m_form = 0;
        Parse(value, input, true, false);
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Geometry and text

bool PDRect::WriteView(PDFile* file) const {
    if (m_v[0] == 0 && m_v[2] == 0 && m_v[3] == 0) {
        if (m_v[1] != 0)
            return file->WriteToken("/FitH") && PDWriteReal(file, m_v[1]);
        return file->WriteToken("/XYZ null null null");
    }
    bool ok = file->WriteToken("/FitR");
    for (const float v : m_v)
        ok = ok && PDWriteReal(file, v);
    return ok;
}

bool PDRect::Write(PDFile* file) const {
    bool ok = file->WriteToken("[");
    for (const float v : m_v)
        ok = ok && PDWriteReal(file, v);
    return ok && file->WriteToken("]");
}

PDValue* PDRect::ToArray() const {
    PDValue* a = PDValue::NewArray();
    for (const float v : m_v)
        AppendEl(a, new PDValue(static_cast<double>(v)));
    return a;
}

float PDParseCoordinate(const PDValue* v) {
    if (v != nullptr && v->Type() == PDValue::eToken && v->Text() == "null")
        return -1e11f;
    return v != nullptr ? static_cast<float>(v->GetReal()) : 0.0f;
}

bool PDWriteXYZPoint(const int point[2], PDFile* file) {
    return file->WriteToken("/XYZ") && file->WriteToken(PDIntOrNullText(point[0]).Data()) &&
           file->WriteToken(PDIntOrNullText(point[1]).Data()) && file->WriteToken("null");
}

PDString PDIntOrNullText(int v) {
    if (v == 0)
        return PDString("null");
    char buffer[32];
    return PDString(PDFormatInt(v, buffer, sizeof buffer, false));
}

const PDString& PDEmptyText() {
    static const PDString empty;
    return empty;
}

void PDAppendColorDigit(PDString& s, int digit) {
    if (digit == 9) {
        s.AppendChar('1');
    } else if (digit == 0) {
        s.AppendChar('0');
    } else {
        s.Append("0.");
        s.AppendChar(static_cast<char>('0' + digit % 10));
    }
}

// ---------------------------------------------------------------------------------------------
// Actions

void PDAction::Release() {
    if (--m_refCount <= 0)
        delete this;
}

bool PDAction::Begin(PDFile*& file) {
    if (file == nullptr)
        file = m_file;
    return file != nullptr && file->WriteToken("/A << /S");
}

bool PDLaunchAction::Write(PDFile* file) {
    return Begin(file) && file->WriteToken("/Launch /F") && PDWriteString(file, m_fileName) &&
           file->WriteToken(">>");
}

const PDString& PDLaunchAction::GetText() {
    m_text = "Launch ";
    m_text.Append(m_fileName);
    return m_text;
}

PDGoToRAction::PDGoToRAction(const PDString& fileName, std::int64_t page, PDFile* file, int left, int top,
                             float zoom)
    : m_fileName(fileName), m_page(page) {
    m_file = file;
    m_dest.m_page = page;
    m_dest.m_left = static_cast<float>(left);
    m_dest.m_top = static_cast<float>(top);
    m_dest.m_zoom = zoom;
    auto about = [zoom](float v) { return std::fabs(zoom - v) < 0.5f; };
    m_dest.m_kind = PDDest::kPageNumber | (about(-1) ? PDDest::eFit
                                           : about(-2) ? PDDest::eFitH
                                           : about(-3) ? PDDest::eFitB
                                           : about(-4) ? PDDest::eFitV
                                                       : PDDest::eXYZ);
}

PDGoToRAction::PDGoToRAction(const PDString& fileName, const PDString& destName, PDFile* file)
    : m_fileName(fileName), m_destName(destName), m_page(-1) {
    m_file = file;
}

PDGoToRAction::PDGoToRAction(const PDString& fileName, std::int64_t page, const PDDest& dest)
    : m_fileName(fileName), m_page(page), m_dest(dest) {}

bool PDGoToRAction::Write(PDFile* file) {
    if (!Begin(file) || !file->WriteToken("/GoToR"))
        return false;
    bool ok = file->WriteToken("/F");
    if (m_fileName.Length() > 0 && m_fileName[0] == 0xFE) {
        // An 8-bit form of the UTF-16 name under /F (backslashes become slashes, characters
        // beyond the first 256 a dot), the name itself under /UF.
        PDString narrow;
        for (std::int32_t i = 2; i + 1 < m_fileName.Length(); i += 2) {
            const unsigned char high = m_fileName[i], low = m_fileName[i + 1];
            narrow.AppendChar(high != 0 ? '.' : low == '\\' ? '/' : static_cast<char>(low));
        }
        ok = ok && PDWriteString(file, narrow) && file->WriteToken("/UF") && PDWriteString(file, m_fileName);
    } else {
        ok = ok && PDWriteString(file, m_fileName);
    }
    return ok && file->WriteEol() && file->WriteToken("/D") && WriteDestination(file, m_destName, m_page, m_dest) &&
           file->WriteToken(">>");
}

const PDString& PDGoToRAction::GetText() {
    m_text = "GoToR ";
    m_text.Append(m_page < 0 ? m_destName : m_dest.GetSpec());
    m_text.AppendChar(' ');
    m_text.Append(m_fileName);
    return m_text;
}

bool PDURIAction::Write(PDFile* file) {
    return Begin(file) && file->WriteToken("/URI /URI") && PDWriteString(file, PDString(m_uri.Data())) &&
           file->WriteToken(">>");
}

const PDString& PDURIAction::GetText() {
    m_text = "URI ";
    m_text.Append(m_uri);
    return m_text;
}

bool PDGoToAction::Write(PDFile* file) {
    return Begin(file) && file->WriteToken("/GoTo /D") && WriteDestination(file, m_destName, m_page, m_dest) &&
           file->WriteToken(">>");
}

const PDString& PDGoToAction::GetText() {
    m_text = "GoTo ";
    m_text.Append(m_page < 0 ? m_destName : m_dest.GetSpec());
    return m_text;
}

bool PDJavaScriptAction::Write(PDFile* file) {
    return Begin(file) && file->WriteToken("/JavaScript /JS") && PDWriteString(file, PDString(m_script.Data())) &&
           file->WriteToken(">>");
}

const PDString& PDJavaScriptAction::GetText() {
    m_text = "JS ";
    m_text.Append(m_script);
    return m_text;
}

PDAction* PDDecodeAction(const PDString& basePath, const PDValue* actionDict, bool resolveRelative) {
    if (actionDict == nullptr || actionDict->Type() != PDValue::eDictionary)
        return nullptr;
    const PDAttr* d = actionDict->Dict();
    const PDValue* s = d->Get("/S");
    if (s == nullptr || s->Type() != PDValue::eToken)
        return nullptr;
    if (s->Text() == "/URI")
        return new PDURIAction(PDDecodedText(d->Get("/URI")));
    PDString file = PDDecodedText(d->Get("/F"));
    if (resolveRelative)
        PDResolvePath(basePath.Data(), file);
    if (s->Text() == "/GoToR") {
        std::int64_t page = 0;
        const PDValue* dest = d->Get("/D");
        if (dest != nullptr && dest->Type() == PDValue::eArray && dest->First() != nullptr)
            page = dest->First()->GetInt();
        return new PDGoToRAction(file, page, nullptr, 0, 0, 0);
    }
    if (s->Text() == "/Launch")
        return new PDLaunchAction(file);
    return nullptr;
}

void PDResolvePath(const char* basePath, PDString& path) {
    if ((path.Length() > 0 && path[0] == '/') || (path.Length() > 1 && path[1] == ':') || basePath == nullptr)
        return;
    const char* last = std::strrchr(basePath, '/');
    if (last == nullptr || last == basePath)
        return;
    std::int64_t cut = last - basePath;
    PDString rest = path;
    while (cut != 0) {
        if (rest.Length() < 2 || rest[0] != '.' || rest[1] != '.') {
            PDString result(basePath, cut + 1);
            result.Append(rest);
            path = result;
            return;
        }
        rest = rest.Length() > 3 ? rest.Tail(3) : PDString();
        std::int64_t c = cut - 1;
        while (c > 0 && basePath[c] != '/')
            --c;
        cut = c;
    }
    path = rest;
}
