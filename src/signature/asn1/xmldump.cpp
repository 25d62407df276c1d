/*
 * Prints a value tree as indented text by acting as its visitor. Each value's Accept calls back
 * one of the On methods, and Elements calls Accept on the children, so the recursion runs through
 * the tree itself. All methods share m_nDepth, which sets the indentation and also limits the
 * nesting, so each increase must be matched by a decrease. Output is buffered until Flush or the
 * destructor.
 */
#include "signature/asn1/xmldump.h"

#include <algorithm>
#include <cstdarg>

#include "base/date.h"
#include "signature/asn1/encoder.h"
#include "signature/asn1/message.h"
#include "streams/bufferedstream.h"

namespace SIG {

namespace {

// Indexed by universal tag number, 0 to 30. Callers must keep 31 and negative numbers out.
const char* const kUniversalNames[31] = {
    "EOC", "BOOLEAN", "INTEGER", "BIT_STRING", "OCTET_STRING", "NULL", "OBJECT_IDENTIFIER", "Object_Descriptor",
    "EXTERNAL", "REAL", "ENUMERATED", "EMBEDDED", "UTF8String", "RELATIVE-OID", "<unknown>", "<unknown>",
    "SEQUENCE", "SET", "NumericString", "PrintableString", "T61String", "VideotexString", "IA5String", "UTCTime",
    "GeneralizedTime", "GraphicString", "VisibleString", "GeneralString", "UniversalString", "CHARACTER_STRING",
    "BMPString"};

const char* const kClassNames[4] = {"UNIVERSAL", "APPLICATION", "CONTEXT_SPECIFIC", "PRIVATE"};

} // namespace

CToXMLConverter::CToXMLConverter(BSE::IBasicStream<unsigned char>* stream)
    : m_pStream(new BSE::CBufferedOutputStream(stream)) {}

// The result of this last flush is lost; a caller who needs it must call Flush first.
CToXMLConverter::~CToXMLConverter() { Flush(); }

bool CToXMLConverter::Flush() { return m_pStream && m_pStream->Flush(); }

void CToXMLConverter::Write(const char* format, ...) {
    if (!m_pStream)
        return;
    va_list args;
    va_start(args, format);
    m_pStream->WriteFormatV(format, args);
    va_end(args);
}

// Content bypasses the format functions because it may hold zero bytes or percent signs.
void CToXMLConverter::WriteBytes(const unsigned char* data, std::uint64_t size) {
    if (m_pStream && data && size)
        m_pStream->WriteAll(data, static_cast<std::size_t>(size));
}

void CToXMLConverter::NewLine() {
    Write("\n");
    for (int i = 0; i < m_nDepth; ++i)
        Write("  ");
}

void CToXMLConverter::HexDump(const unsigned char* data, std::uint64_t size) {
    // The rows sit one level deeper than the element, and the line begun after the decrease takes
    // the closing tag. Twenty bytes give a row of 16 and a row of 4.
    ++m_nDepth;
    for (std::uint64_t i = 0; i < size; ++i) {
        if (i % 16 == 0)
            NewLine();
        Write("0x%02X ", data[i]);
    }
    --m_nDepth;
    NewLine();
}

bool CToXMLConverter::OnNull() {
    NewLine();
    Write("<%s/>", "NULL");
    return true;
}

bool CToXMLConverter::OnBoolean(int value, const unsigned char*, std::uint64_t) {
    NewLine();
    Write("<%s>%s</%s>", "BOOLEAN", (value & 0xFF) ? "TRUE" : "FALSE", "BOOLEAN");
    return true;
}

bool CToXMLConverter::OnInteger(int tag, int value, const unsigned char*, std::uint64_t) {
    NewLine();
    // The mask keeps the index within 0 to 31, and 31 is caught because the table ends at 30. Tag
    // 10 prints as ENUMERATED.
    int t = tag & 0x1F;
    const char* name = t == 31 ? "UNKNOWN_INTEGER" : kUniversalNames[t];
    Write("<%s>%d</%s>", name, value, name);
    return true;
}

bool CToXMLConverter::OnString(int flags, int tag, const unsigned char* data, std::uint64_t size) {
    NewLine();
    int t = tag & 0x1F;
    const char* name = t == 31 ? "UNKNOWN_STRING" : kUniversalNames[t];
    Write("<%s>", name);
    switch (t) {
    case 23:
    case 24: {
        // A temporary value is built to reuse the parsing in GetTime. If the time cannot be read
        // or formatted, the content is written as it is.
        BSE::CObjectPtr<CStringValue> time = new CStringValue(flags, tag, data, size);
        BSE::CDate date;
        char text[129];
        if (time->GetTime(date) && date.Format(text, sizeof text, 5)) {
            Write("%s</%s>", text, name);
            break;
        }
        WriteBytes(data, size);
        Write("</%s>", name);
        break;
    }
    case 12:
    case 18:
    case 19:
    case 22:
    case 26:
        WriteBytes(data, size);
        Write("</%s>", name);
        break;
    default:
        HexDump(data, size);
        Write("</%s>", name);
        break;
    }
    return true;
}

bool CToXMLConverter::OnBitString(const unsigned char* block, std::uint64_t size) {
    NewLine();
    Write("<%s>", "BIT_STRING");
    // The first byte shown is the number of unused bits, not content.
    HexDump(block, size);
    Write("</%s>", "BIT_STRING");
    return true;
}

bool CToXMLConverter::OnOctetString(const unsigned char* data, std::uint64_t size) {
    NewLine();
    Write("<%s>", "OCTET_STRING");
    ++m_nDepth;
    bool shown = false;
    if (size && m_nDepth < kMaxValueDepth) {
        CMessage copy(data, size);
        CDataValuePtr inner;
        inner.Attach(DecodeMessageAtDepth(copy, m_nDepth));
        if (inner) {
            CMessage encoded;
            // Arbitrary bytes can happen to decode, so the nested form is shown only if encoding
            // it again gives exactly the same bytes. The test must come before Accept, since
            // written output cannot be taken back.
            if (EncodeMessage(encoded, inner) && encoded.GetLength() == size &&
                std::equal(data, data + size, encoded.GetData())) {
                inner->Accept(*this);
                shown = true;
            }
        }
    }
    if (!shown) {
        // HexDump is not used here because the depth is already raised, and it would indent the
        // rows twice.
        for (std::uint64_t i = 0; i < size; ++i) {
            if (i % 16 == 0)
                NewLine();
            Write("0x%02X ", data[i]);
        }
    }
    --m_nDepth;
    NewLine();
    Write("</%s>", "OCTET_STRING");
    return true;
}

bool CToXMLConverter::OnObjectIdentifier(const int* arcs, int count) {
    NewLine();
    Write("<%s>", "OBJECT_IDENTIFIER");
    for (int i = 0; i < count; ++i)
        Write(i ? ".%d" : "%d", arcs[i]);
    Write("</%s>", "OBJECT_IDENTIFIER");
    return true;
}

bool CToXMLConverter::Elements(int flags, int tag, const char* universalName,
                               const BSE::CBasicArray<void*>& elements) {
    // Refuses before anything is written, so the parent's placeholder stands alone without a
    // half-open tag.
    if (m_nDepth >= kMaxValueDepth)
        return false;
    NewLine();
    int cls = (flags >> 6) & 3;
    // Universal tags 0 to 30 have a name; the test also guards the table index. Flags 0xA0 with
    // tag 0 give class 2 and print as CONTEXT_SPECIFIC_0.
    bool numbered = cls != 0 || tag > 30 || tag < 0;
    if (numbered)
        Write("<%s_%d>", kClassNames[cls], tag);
    else
        Write("<%s>", universalName ? universalName : kUniversalNames[tag]);
    ++m_nDepth;
    for (int i = 0; i < elements.GetCount(); ++i) {
        auto* v = static_cast<CDataValue*>(elements.GetAt(i));
        // The placeholder stands for a null element as well as for one that returned false, and
        // the remaining elements are still written.
        if (BSE::IsNull(v) || !v->Accept(*this))
            Write("<NULL_PTR />");
    }
    --m_nDepth;
    NewLine();
    if (numbered)
        Write("</%s_%d>", kClassNames[cls], tag);
    else
        Write("</%s>", universalName ? universalName : kUniversalNames[tag]);
    return true;
}

bool CToXMLConverter::OnStruct(int flags, int tag, const BSE::CBasicArray<void*>& elements) {
    return Elements(flags, tag, nullptr, elements);
}

bool CToXMLConverter::OnSequence(const BSE::CBasicArray<void*>& elements) {
    return Elements(0x20, 16, "SEQUENCE", elements);
}

bool CToXMLConverter::OnSet(int flags, int tag, const BSE::CBasicArray<void*>& elements) {
    return Elements(flags, tag, nullptr, elements);
}

// The decoded value is written in place of the encoded one, at the same depth and without an
// element of its own. Bytes that cannot be decoded write nothing and return false.
bool CToXMLConverter::OnEncodedValue(const unsigned char* data, std::uint64_t size) {
    if (m_nDepth >= kMaxValueDepth)
        return false;
    CMessage copy(data, size);
    CDataValuePtr inner;
    inner.Attach(DecodeMessageAtDepth(copy, m_nDepth));
    if (!inner)
        return false;
    return inner->Accept(*this);
}

} // namespace SIG
