#include "linearizer/pdstream.h"

#include <zlib.h>

#include <cstring>
#include <vector>

#include "base/error.h"
#include "base/errorcontext.h"
#include "base/messagecodes.h"
#include "linearizer/pdfile.h"
#include "base/limits.h"
#include "linearizer/pdobj.h"
#include "streams/ascii85.h"
#include "streams/asciihex.h"
#include "streams/flate.h"
#include "streams/lzw.h"
#include "streams/memorystream.h"
#include "streams/predictor.h"

namespace {

// Keeps the code of the first error a decoder reports.
class CCodeRecorder : public BSE::IErrorContext {
public:
    BSE::CErrorHandler* OnGetErrorHandler() override { return nullptr; }
    void OnReportError(BSE::IError* error) override {
        if (error != nullptr && m_code == 0)
            m_code = error->GetCode();
        BSE::DeleteError(error);
    }
    void OnReport(uint32_t code, va_list) override {
        if (m_code == 0)
            m_code = code;
    }
    void OnAddContextInfo(BSE::IError*) override {}
    std::uint32_t m_code = 0;
};

// The end of the data without the end marker: the bytes decoded are complete.
constexpr std::uint32_t kASCII85NoEnd = MSG::kMissingEndOfDataMarkerInASCII85;
constexpr std::uint32_t kASCIIHexNoEnd = MSG::kMissingEndOfDataMarkerInASCIIHex;

enum EFilter { eFlate, eLZW, eASCII85, eASCIIHex, eUnknown };

EFilter FilterOf(const PDString& name) {
    if (name.Compare("/ASCII85Decode") == 0 || name.Compare("/A85") == 0)
        return eASCII85;
    if (name.Compare("/LZWDecode") == 0 || name.Compare("/LZW") == 0)
        return eLZW;
    if (name.Compare("/ASCIIHexDecode") == 0 || name.Compare("/AHx") == 0)
        return eASCIIHex;
    // "/FlateDecode" or a leading part of it from "/Fl" on.
    if (name.Length() >= 3 && name.Length() <= 12 &&
        std::strncmp("/FlateDecode", name.Data(), static_cast<std::size_t>(name.Length())) == 0)
        return eFlate;
    return eUnknown;
}

std::int64_t ParmInt(const PDValue* parms, const char* key, std::int64_t fallback) {
    if (parms == nullptr || parms->Type() != PDValue::eDictionary)
        return fallback;
    const PDValue* v = parms->Dict()->Get(key);
    return v != nullptr && (v->Type() == PDValue::eInteger || v->Type() == PDValue::eToken) ? v->GetInt64()
                                                                                            : fallback;
}

// Runs one decoder over the input into out; false on damaged data or the size limit.
bool RunStage(EFilter filter, const PDValue* parms, const unsigned char* in, std::int64_t n, PDString& out) {
    out.Clear();
    if (n <= 0)
        return filter != eUnknown; // no data decode to no data
    CCodeRecorder recorder;
    BSE::CObjectPtr<BSE::CSpanStream> source(new BSE::CSpanStream(in, n));
    BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> decoder;
    switch (filter) {
    case eFlate:
        decoder = new BSE::CFlateDecodeFilter(source.Get(), &recorder);
        break;
    case eLZW: {
        BSE::CLZWParameters params;
        params.m_iEarlyChange = ParmInt(parms, "/EarlyChange", 1) == 0 ? 0 : 1;
        decoder = new BSE::CLZWDecodeFilter(source.Get(), params, &recorder);
        break;
    }
    case eASCII85:
        decoder = new BSE::CASCII85DecodeFilter(source.Get(), &recorder);
        break;
    case eASCIIHex:
        decoder = new BSE::CASCIIHexDecodeFilter(source.Get(), &recorder);
        break;
    default:
        return false;
    }
    const std::int64_t predictor = ParmInt(parms, "/Predictor", 1);
    if ((filter == eFlate || filter == eLZW) && predictor > 1) {
        BSE::CPredictionParameters params;
        params.m_iPredictor = static_cast<std::int32_t>(predictor);
        params.m_iColors = static_cast<std::int32_t>(ParmInt(parms, "/Colors", 1));
        params.m_iColumns = static_cast<std::int32_t>(ParmInt(parms, "/Columns", 1));
        params.m_iBitsPerComponent = static_cast<std::int32_t>(ParmInt(parms, "/BitsPerComponent", 8));
        decoder = new BSE::CPredictionDecodeFilter(decoder.Get(), params, &recorder);
    }
    if (!decoder->IsValid()) {
        PDReport("invalid decode parameters\n");
        return false;
    }
    std::vector<unsigned char> chunk(65536);
    for (;;) {
        const std::ptrdiff_t got = decoder->ReadEx(chunk.data(), chunk.size());
        if (got < 0)
            break;
        if (got == 0)
            return recorder.m_code == 0;
        if (out.Length() + got > kPDMaxDecodedBytes) {
            PDReport("decoded data larger than %d bytes\n", kPDMaxDecodedBytes);
            return false;
        }
        out.Append(chunk.data(), got);
    }
    if (recorder.m_code == kASCII85NoEnd || recorder.m_code == kASCIIHexNoEnd)
        return true;
    PDReport("damaged data in filter (0x%X)\n", recorder.m_code);
    return false;
}

// The value itself, or the value of the object it refers to (kept by the handle).
const PDValue* Resolved(const PDValue* v, PDFile* file, std::unique_ptr<PDObjHandle>& handle) {
    if (v == nullptr || v->Type() != PDValue::eReference)
        return v;
    if (file == nullptr)
        return nullptr;
    handle = std::make_unique<PDObjHandle>(file, v->Number());
    return handle->Get() != nullptr ? handle->Get()->Value() : nullptr;
}

} // namespace

std::int64_t PDStream::Write(PDFile* file) {
    if (file == nullptr)
        return 0;
    if (m_compress) {
        PDString packed;
        if (Deflate(packed))
            return file->WriteBytes(packed.Data(), packed.Length());
    }
    return file->WriteBytes(m_data.Data(), m_data.Length());
}

bool PDStream::Deflate(PDString& out) const {
    out.Clear();
    z_stream z;
    std::memset(&z, 0, sizeof z);
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        PDReport("deflate error\n");
        return false;
    }
    const std::int64_t room = static_cast<std::int64_t>(m_data.Length()) + 1000;
    unsigned char* p = out.Resize(room);
    if (p == nullptr) {
        deflateEnd(&z);
        return false;
    }
    z.next_in = const_cast<Bytef*>(m_data.Bytes());
    z.avail_in = static_cast<uInt>(m_data.Length());
    z.next_out = p;
    z.avail_out = static_cast<uInt>(room);
    const int rc = deflate(&z, Z_FINISH);
    const std::int64_t produced = room - z.avail_out;
    deflateEnd(&z);
    if (rc != Z_STREAM_END) {
        out.Clear();
        return false;
    }
    out.Resize(produced);
    out.AppendChar('\n');
    return true;
}

void PDStream::AppendOperator(const char* text) {
    const std::int32_t n = m_data.Length();
    if (n > 0 && m_data[n - 1] != '\n' && m_data[n - 1] != '\r' && m_data[n - 1] != ' ')
        m_data.AppendChar(' ');
    m_data.Append(text);
}

void PDStream::AppendText(const PDString& text) {
    const std::int32_t n = m_data.Length();
    if (n > 0 && m_data[n - 1] != '\n' && m_data[n - 1] != '\r' && m_data[n - 1] != ' ')
        m_data.AppendChar(' ');
    m_data.Append(text);
}

void PDStream::AppendBytes(const void* data, std::int64_t length) {
    m_data.Append(data, length);
}

bool PDStream::DecodeFlate(const unsigned char* data, std::int64_t length) {
    PDString out;
    const bool ok = RunStage(eFlate, nullptr, data, length, out);
    m_data.Swap(out);
    return ok;
}

bool PDStream::DecodeLZW(const unsigned char* data, std::int64_t length) {
    PDString out;
    const bool ok = RunStage(eLZW, nullptr, data, length, out);
    m_data.Swap(out);
    return ok;
}

bool PDStream::DecodeASCIIHex(const unsigned char* data, std::int64_t length) {
    PDString out;
    const bool ok = RunStage(eASCIIHex, nullptr, data, length, out);
    m_data.Swap(out);
    return ok;
}

std::int64_t PDStream::DecodeASCII85(const unsigned char* data, std::int64_t length, unsigned char* out) {
    PDString decoded;
    const bool ok = RunStage(eASCII85, nullptr, data, length, decoded);
    if (out != nullptr && decoded.Length() > 0 && decoded.Length() <= 4 * length)
        std::memcpy(out + 1, decoded.Data(), static_cast<std::size_t>(decoded.Length()));
    return ok ? decoded.Length() : -1;
}

bool PDStream::Decode(const PDValue* value, PDFile* file) {
    m_data.Clear();
    if (value == nullptr || value->Type() != PDValue::eDictionary || !value->HasStream())
        return false;
    const PDDict* dict = value->Dict();
    const PDValue* lengthValue = dict->GetAt(0);
    if (lengthValue == nullptr)
        return false;
    std::int64_t length = lengthValue->GetInt64();
    if (length < 0 || length > value->StreamLength())
        length = value->StreamLength();
    std::unique_ptr<PDObjHandle> filterHandle, parmsHandle;
    const PDValue* filter = dict->GetAt(14);
    if (filter != nullptr && filter->Type() == PDValue::eReference)
        filter = Resolved(filter, file, filterHandle);
    if (filter == nullptr || (filter->Type() == PDValue::eToken && filter->Text().Compare("null") == 0) ||
        (filter->Type() == PDValue::eArray && filter->First() == nullptr)) {
        m_data.Append(value->StreamData(), length);
        return true;
    }
    const PDValue* parms = dict->Get("/DecodeParms");
    if (parms == nullptr)
        parms = dict->Get("/DP");
    parms = Resolved(parms, file, parmsHandle);

    // The stages in order, each with its parameters.
    std::vector<const PDValue*> names, stageParms;
    std::vector<std::unique_ptr<PDObjHandle>> handles;
    if (filter->Type() == PDValue::eArray) {
        const PDValue* p = parms != nullptr && parms->Type() == PDValue::eArray ? parms->First() : nullptr;
        for (const PDValue* e = filter->First(); e != nullptr; e = e->Next()) {
            std::unique_ptr<PDObjHandle> h;
            names.push_back(Resolved(e, file, h));
            std::unique_ptr<PDObjHandle> hp;
            stageParms.push_back(Resolved(p, file, hp));
            handles.push_back(std::move(h));
            handles.push_back(std::move(hp));
            if (p != nullptr)
                p = p->Next();
        }
    } else {
        names.push_back(filter);
        stageParms.push_back(parms);
    }
    PDString current, next;
    const unsigned char* in = value->StreamData();
    std::int64_t inLength = length;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const PDValue* name = names[i];
        const EFilter f =
            name != nullptr && name->Type() == PDValue::eToken ? FilterOf(name->Text()) : eUnknown;
        if (f == eUnknown) {
            PDReport("cannot decode %s\n", name != nullptr ? name->Text().Data() : "(none)");
            m_data.Swap(current);
            return false;
        }
        const bool ok = RunStage(f, stageParms[i], in, inLength, next);
        current.Swap(next);
        if (!ok) {
            m_data.Swap(current);
            return false;
        }
        in = current.Bytes() != nullptr ? current.Bytes()
                                        : reinterpret_cast<const unsigned char*>(current.Data());
        inLength = current.Length();
    }
    m_data.Swap(current);
    return true;
}

bool PDStream::Load(const PDObj* obj) {
    return obj != nullptr && Decode(obj->Value(), obj->m_file);
}

namespace {

struct SToken {
    int m_kind;
    PDString m_text;
    std::int64_t m_start;
    std::int64_t m_end;
};

std::vector<SToken> Tokens(const PDString& data) {
    std::vector<SToken> tokens;
    BufInput input(data);
    PDScan scan(&input, false);
    for (;;) {
        scan.GetToken();
        if (scan.m_kind == PDScan::eEnd && scan.AtInputEnd())
            break;
        const std::int64_t end = scan.LookaheadOffset();
        tokens.push_back({scan.m_kind, scan.m_text, end - scan.m_text.Length(), end});
    }
    return tokens;
}

bool IsOperator(const SToken& t, const char* op) {
    return t.m_kind == PDScan::eWord && t.m_text.Compare(op) == 0;
}

// Rebuilds the data with the replacements (start, end, text) in order.
void Replace(PDString& data, const std::vector<std::pair<const SToken*, const char*>>& replacements) {
    if (replacements.empty())
        return;
    PDString out;
    std::int64_t at = 0;
    for (const auto& [t, text] : replacements) {
        if (t->m_start < at)
            continue;
        out.Append(data.Data() + at, t->m_start - at);
        out.Append(text);
        at = t->m_end;
    }
    out.Append(data.Data() + at, data.Length() - at);
    data.Swap(out);
}

} // namespace

void PDStream::RenameFont(const char* oldName, const char* newName) {
    const std::vector<SToken> tokens = Tokens(m_data);
    std::vector<std::pair<const SToken*, const char*>> replacements;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i].m_kind != PDScan::eName || tokens[i].m_text.Compare(oldName) != 0)
            continue;
        if (i + 2 >= tokens.size() || !IsOperator(tokens[i + 2], "Tf")) {
            PDReport("possibly changed non-font name (%s)\n", oldName);
            PDReport("stream is %10.40s\n", m_data);
            PDReport("token is '%s'\n", tokens[i].m_text);
        }
        replacements.emplace_back(&tokens[i], newName);
    }
    Replace(m_data, replacements);
}

void PDStream::RenameResources() {
    const std::vector<SToken> tokens = Tokens(m_data);
    std::vector<std::pair<const SToken*, const char*>> replacements;
    for (std::size_t i = 1; i < tokens.size(); ++i) {
        const SToken& t = tokens[i];
        const SToken* name = nullptr;
        if (IsOperator(t, "cs") || IsOperator(t, "scn") || IsOperator(t, "gs") || IsOperator(t, "CS") ||
            IsOperator(t, "Do"))
            name = &tokens[i - 1];
        else if (IsOperator(t, "Tf") && i >= 2 &&
                 (tokens[i - 1].m_kind == PDScan::eInteger || tokens[i - 1].m_kind == PDScan::eWord))
            name = &tokens[i - 2];
        if (name == nullptr || name->m_kind != PDScan::eName)
            continue;
        const char* mapped = MapResourceName(name->m_text.Data());
        if (mapped != nullptr)
            replacements.emplace_back(name, mapped);
    }
    Replace(m_data, replacements);
}

// ---------------------------------------------------------------------------------------------

std::int64_t PDPgStream::Write(PDFile* file) {
    if (m_inText)
        PDReport("PDPgStream::Write - \"ET\" probably missing\n");
    m_textPending = false;
    return PDStream::Write(file);
}

void PDPgStream::BeginText() {
    if (m_inText)
        return;
    m_data.Append("BT\n");
    m_inText = m_textPending = true;
}

void PDPgStream::EndText() {
    if (!m_inText)
        return;
    m_data.Append("ET\n");
    m_inText = m_textPending = false;
}

void PDPgStream::AppendGraphics(const char* text) {
    EndText();
    m_data.Append(text);
    m_textPending = true;
}

void PDPgStream::ShowOperators(const PDString& text) {
    PDString operand;
    if (m_wordSpacing == 0) {
        bool control = false;
        for (std::int32_t i = 0; i < text.Length(); ++i)
            control = control || text[i] < 0x20;
        PDEncodeString(text.Data(), text.Length(), control ? 2 : 1, operand);
        m_data.Append(operand);
        m_data.Append(" Tj\n");
        return;
    }
    char buffer[48];
    double total = 0;
    std::int32_t i = 0;
    int escapes = 0;
    bool first = true;
    while (i < text.Length()) {
        std::int32_t spaces = 0;
        while (i < text.Length() && text[i] == ' ') {
            ++spaces;
            ++i;
        }
        const std::int32_t start = i;
        while (i < text.Length() && text[i] != ' ')
            ++i;
        if (i == start)
            break;
        if (!first) {
            const double dx = (spaces - 3.0 * escapes) * m_wordSpacing;
            total += dx;
            m_data.Append(PDFormatReal(dx, buffer));
            m_data.Append(" 0 Td\n");
        }
        first = false;
        PDEncodeString(text.Data() + start, i - start, 1, operand);
        escapes = 0;
        for (std::int32_t k = 0; k + 1 < operand.Length(); ++k)
            if (operand[k] == '\\' && (operand[k + 1] == '2' || operand[k + 1] == '3'))
                ++escapes;
        m_data.Append(operand);
        m_data.Append("Tj\n");
    }
    if (total != 0) {
        m_data.Append(PDFormatReal(-total, buffer));
        m_data.Append(" 0 Td\n");
    }
}

void PDPgStream::ShowText(const PDString& text) {
    BeginText();
    ShowOperators(text);
}

void PDPgStream::ShowTextLine(const PDString& text) {
    BeginText();
    if (text.Length() > 0)
        ShowOperators(text);
    m_data.Append("T*\n");
}

// ---------------------------------------------------------------------------------------------

PDString PDPageContentReader::Gather(PDFile* file, PDObj* page) {
    PDString text;
    if (file == nullptr || page == nullptr || page->Value() == nullptr ||
        page->Value()->Type() != PDValue::eDictionary)
        return text;
    const PDValue* contents = page->Value()->Dict()->GetAt(9);
    auto add = [&](std::int64_t number) {
        PDObjHandle h(file, number);
        PDStream s;
        if (h.Get() != nullptr && s.Load(h.Get())) {
            if (text.Length() > 0)
                text.AppendChar(' ');
            text.Append(s.m_data);
        }
    };
    if (contents == nullptr)
        return text;
    if (contents->Type() == PDValue::eReference) {
        PDObjHandle h(file, contents->Number());
        const PDValue* v = h.Get() != nullptr ? h.Get()->Value() : nullptr;
        if (v != nullptr && v->Type() == PDValue::eArray) {
            for (const PDValue* e = v->First(); e != nullptr; e = e->Next())
                if (e->Type() == PDValue::eReference)
                    add(e->Number());
        } else {
            add(contents->Number());
        }
    } else if (contents->Type() == PDValue::eArray) {
        for (const PDValue* e = contents->First(); e != nullptr; e = e->Next())
            if (e->Type() == PDValue::eReference)
                add(e->Number());
    }
    return text;
}

PDPageContentReader::PDPageContentReader(PDFile* file, PDObj* page)
    : m_text(Gather(file, page)), m_input(m_text.Data(), m_text.Length()), m_scan(&m_input, false) {}
