// Test doubles of the document model's fonts, encodings and ToUnicode CMaps, an error
// context that records what is reported, and small helpers of the decoder tests.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "../../common/hexbytes.h"
#include "base/error.h"
#include "base/errorcontext.h"
#include "base/object.h"
#include "base/string.h"
#include "docmodel/interfaces/fontinterfaces.h"
#include "streams/memorystream.h"
#include "text/cmapdecoding/unicodedecoder.h"

namespace cmapdecodingtest {

using BSE::CObjectPtr;

// The size is passed along, so zero bytes inside the text count as data. Each call makes a new
// stream, which lets the doubles' GetStream be called repeatedly, with each reader starting at the
// first byte.
inline CObjectPtr<BSE::IBasicStream<unsigned char>> Stream(const std::string& text) {
    return CObjectPtr<BSE::IBasicStream<unsigned char>>(new BSE::CMemoryStream(text.data(), text.size()));
}

// Bytes from hexadecimal digits ("0041 00FF" -> 00 41 00 FF).
using testbytes::Hex;

// UTF-16 units as text "0041 0042".
inline std::string Units(const unsigned short* units, std::size_t n) {
    std::string out;
    // Large enough for a space, four digits and the closing zero, since a 16-bit unit never needs
    // more than four. The units 0x41 and 0xD83D give "0041 D83D".
    char buffer[8];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(buffer, sizeof buffer, "%s%04X", i ? " " : "", units[i]);
        out += buffer;
    }
    return out;
}
inline std::string Units(const BSE::CBasicString<unsigned short>& s) {
    return Units(s.GetData(), s.GetLength());
}

// Decodes the first code of the bytes: its text and the number of bytes it took.
inline std::pair<std::string, std::size_t> DecodeFirst(const DOC::CUnicodeDecoder& d,
                                                       const std::string& bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t n = bytes.size();
    DOC::CUnicodeDecoder::CText text;
    // Decode moves p forward and lowers n by what it used, so the difference from the full size is
    // the length of the code. If a two-byte code is taken from four bytes, n ends at 2 and the
    // answer is 2.
    d.Decode(p, n, text);
    return {Units(text), bytes.size() - n};
}

inline std::string Text(const unsigned short* text) {
    std::string out;
    // Null gives an empty string. Each unit keeps only its low byte, which is enough for ASCII:
    // 0x0141 would turn into 0x41, 'A'.
    for (; text && *text; ++text)
        out.push_back(static_cast<char>(*text));
    return out;
}

struct SReported {
    uint32_t m_nCode;
    std::vector<std::pair<std::string, std::string>> m_properties;
    // With repeated names the first one wins. The marker text for a missing property differs from
    // an empty string, so a test can tell a property that was never set from one set to nothing.
    std::string Get(const char* name) const {
        for (const auto& p : m_properties)
            if (p.first == name)
                return p.second;
        return "<none>";
    }
};

class CRecordingContext : public BSE::IErrorContext {
public:
    BSE::CErrorHandler* OnGetErrorHandler() override { return nullptr; }
    // The context owns the error it is given and deletes it here, so the code and all property
    // texts are copied into the record first.
    void OnReportError(BSE::IError* error) override {
        SReported r{error->GetCode(), {}};
        // Errors of other classes carry no properties to read; they are still recorded, with their
        // code alone.
        if (auto* e = dynamic_cast<BSE::CContextError*>(error))
            for (int i = 0; i < e->GetCount(); ++i)
                r.m_properties.emplace_back(e->GetAt(i)->GetName(), Text(e->GetAt(i)->GetText()));
        m_reported.push_back(r);
        BSE::DeleteError(error);
    }
    // Reports that arrive as a code with an argument list are dropped, so Count and m_reported
    // know only those that came as error objects.
    void OnReport(uint32_t, va_list) override {}
    void OnAddContextInfo(BSE::IError*) override {}

    int Count(uint32_t code) const {
        int n = 0;
        for (const auto& r : m_reported)
            n += r.m_nCode == code;
        return n;
    }
    std::vector<SReported> m_reported;
};

class CTestToUnicode : public DOC::IToUnicode, public BSE::CObject {
public:
    explicit CTestToUnicode(std::string program, DOC::IToUnicode* parent = nullptr)
        : m_program(std::move(program)), m_pParent(parent) {}
    CObjectPtr<DOC::IToUnicode> GetUseCMap() override { return m_pParent; }
    CObjectPtr<BSE::IBasicStream<unsigned char>> GetStream() override { return Stream(m_program); }

    std::string m_program;
    // A counted parent keeps a whole UseCMap chain alive from its last child. Two objects that
    // pointed at each other this way would never be freed.
    CObjectPtr<DOC::IToUnicode> m_pParent;
};

// A ToUnicode whose parent is held without a count (for cycles).
class CCycleToUnicode : public DOC::IToUnicode, public BSE::CObject {
public:
    explicit CCycleToUnicode(std::string program) : m_program(std::move(program)) {}
    // The caller gets a counted pointer made from the raw one, so the count is held only while
    // that pointer lives.
    CObjectPtr<DOC::IToUnicode> GetUseCMap() override { return m_pParent; }
    CObjectPtr<BSE::IBasicStream<unsigned char>> GetStream() override { return Stream(m_program); }
    std::string m_program;
    // Set after construction, because the members of a cycle need each other's address. The test
    // must keep the parent alive for as long as GetUseCMap may be called.
    DOC::IToUnicode* m_pParent = nullptr;
};

inline DOC::CCidSystemInfo Info(const char* registry, const char* ordering, int supplement) {
    DOC::CCidSystemInfo info;
    info.m_registry = registry;
    info.m_ordering = ordering;
    info.m_nSupplement = supplement;
    return info;
}

// Answers a name and the system info but offers no program, so a decoder has to find the mapping
// by the name. CTestCustomCmap is the opposite case, with a program and no name.
class CTestStandardCmap : public DOC::IStandardCmapEncoding, public BSE::CObject {
public:
    CTestStandardCmap(std::string name, DOC::CCidSystemInfo info)
        : m_name(std::move(name)), m_info(std::move(info)) {}
    const char* GetName() override { return m_name.c_str(); }
    void GetCIDSystemInfo(DOC::CCidSystemInfo& info) override { info = m_info; }
    std::string m_name;
    DOC::CCidSystemInfo m_info;
};

class CTestCustomCmap : public DOC::ICustomCmapEncoding, public BSE::CObject {
public:
    CTestCustomCmap(std::string program, DOC::CCidSystemInfo info, DOC::ICmapEncoding* parent = nullptr)
        : m_program(std::move(program)), m_info(std::move(info)), m_pParent(parent) {}
    void GetCIDSystemInfo(DOC::CCidSystemInfo& info) override { info = m_info; }
    CObjectPtr<DOC::ICmapEncoding> GetUseCMap() override {
        // The uncounted parent goes first when it is set, so a test can build the object normally
        // and close a cycle afterwards. Otherwise the counted parent is given, which may be null.
        return m_pRawParent != nullptr ? CObjectPtr<DOC::ICmapEncoding>(m_pRawParent) : m_pParent;
    }
    CObjectPtr<BSE::IBasicStream<unsigned char>> GetStream() override { return Stream(m_program); }
    std::string m_program;
    DOC::CCidSystemInfo m_info;
    CObjectPtr<DOC::ICmapEncoding> m_pParent;
    DOC::ICmapEncoding* m_pRawParent = nullptr; // uncounted, for cycles
};

class CTestPredefinedEncoding : public DOC::IPredefinedSimpleEncoding, public BSE::CObject {
public:
    explicit CTestPredefinedEncoding(int kind) : m_nKind(kind) {}
    int GetKind() override { return m_nKind; }
    int m_nKind;
};

class CTestDifferences : public DOC::IDifferenceEncoding, public BSE::CObject {
public:
    CTestDifferences(DOC::IPredefinedSimpleEncoding* base, std::vector<std::pair<int, std::string>> names)
        : m_pBase(base), m_names(std::move(names)) {}
    CObjectPtr<DOC::IPredefinedSimpleEncoding> GetBaseEncoding() override { return m_pBase; }
    void GetDifferences(std::vector<std::string>& names) override {
        // One entry for each byte code, with an empty string where nothing differs from the base.
        // Codes in m_names must lie in 0 to 255, since they index the table directly. If a code is
        // listed twice, the later name stays.
        names.assign(256, std::string());
        for (const auto& n : m_names)
            names[static_cast<std::size_t>(n.first)] = n.second;
    }
    CObjectPtr<DOC::IPredefinedSimpleEncoding> m_pBase;
    std::vector<std::pair<int, std::string>> m_names;
};

// What every test font answers in common.
template <class TBase> class CTestFontBase : public TBase, public BSE::CObject {
public:
    // The base class is a template parameter so that one set of overrides serves the simple, Type
    // 3 and CID-keyed font interfaces, which otherwise differ in their encodings.
    BSE::CBasicString<unsigned short> GetName() override {
        return BSE::CBasicString<unsigned short>(m_name.c_str());
    }
    // The caller's descriptor stays as it was passed in, so a test sees the values it started
    // with.
    void GetDescriptor(DOC::CFontDescriptorInfo&) override {}
    void GetWidths(DOC::CWidthTable& widths) override { widths = m_widths; }
    // Null stands for a font without a ToUnicode entry, which is the state of a new double.
    CObjectPtr<DOC::IToUnicode> GetToUnicode() override { return m_pToUnicode; }

    std::string m_name = "TestFont";
    DOC::CWidthTable m_widths;
    CObjectPtr<DOC::IToUnicode> m_pToUnicode;
};

class CTestSimpleFont : public CTestFontBase<DOC::ISimpleStreamFont> {
public:
    bool IsSymbolic() override { return m_bSymbolic; }
    CObjectPtr<DOC::ISimpleEncoding> GetEncoding() override { return m_pEncoding; }
    // Decided by the same test as the stream below, so a font that reports a file always has a
    // stream for it, and one without a file answers null.
    bool HasFontFile() override { return !m_fontFile.empty(); }
    CObjectPtr<BSE::IBasicStream<unsigned char>> GetFontFileStream() override {
        return m_fontFile.empty() ? CObjectPtr<BSE::IBasicStream<unsigned char>>() : Stream(m_fontFile);
    }
    // The type is stored separately from the bytes and is not worked out from them, so a test that
    // sets m_fontFile must also set a matching type unless 1 is right.
    int GetFontFileType() override { return m_nFileType; }

    bool m_bSymbolic = false;
    CObjectPtr<DOC::ISimpleEncoding> m_pEncoding;
    std::string m_fontFile;
    int m_nFileType = 1;
};

class CTestType3Font : public CTestFontBase<DOC::IType3Font> {
public:
    bool IsSymbolic() override { return m_bSymbolic; }
    CObjectPtr<DOC::ISimpleEncoding> GetEncoding() override { return m_pEncoding; }
    bool m_bSymbolic = false;
    CObjectPtr<DOC::ISimpleEncoding> m_pEncoding;
};

class CTestCidFont : public CTestFontBase<DOC::ICidKeyedFont> {
public:
    CObjectPtr<DOC::ICmapEncoding> GetEncoding() override { return m_pEncoding; }
    void GetVerticalMetrics(DOC::CVerticalMetricsTable& metrics) override { metrics = m_vertical; }
    void GetCIDSystemInfo(DOC::CCidSystemInfo& info) override { info = m_info; }

    CObjectPtr<DOC::ICmapEncoding> m_pEncoding;
    DOC::CVerticalMetricsTable m_vertical;
    // A font whose test sets nothing else counts as Adobe-Identity-0 and thus names no particular
    // character collection.
    DOC::CCidSystemInfo m_info = Info("Adobe", "Identity", 0);
};

// Deduces the type from the argument, so a test can wrap a new object without naming its class
// twice. The pointer takes charge of the object, which should be freshly made.
template <class T> CObjectPtr<T> Make(T* p) {
    return CObjectPtr<T>(p);
}

// The CMap program around some lines.
inline std::string Program(const std::string& body) {
    // The body lands between begincmap and endcmap and should hold complete operators, such as a
    // codespace range and its bfchar blocks. The newline added after it keeps its last token from
    // running into endcmap.
    return "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
           "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
           "/CMapName /Test def /CMapType 2 def\n" +
           body + "\nendcmap CMapName currentdict /CMap defineresource pop end end\n";
}

} // namespace cmapdecodingtest
