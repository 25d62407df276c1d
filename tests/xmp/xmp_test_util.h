// Helpers of the XML, RDF and XMP tests.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/errorcontext.h"
#include "base/string.h"
#include "streams/memorystream.h"

namespace xmp_test {

inline const unsigned short* U(const char16_t* s) { return reinterpret_cast<const unsigned short*>(s); }

inline std::string Utf8(const unsigned short* s) {
    if (!s)
        return "<null>";
    BSE::CBasicString<char> c(s);
    return std::string(c.GetData(), c.GetLength());
}

inline BSE::CBasicString<unsigned short> W(const std::string& s) { return BSE::CBasicString<unsigned short>(s.c_str()); }

// One error taken by the handler: its code and its properties as UTF-8 texts.
struct SFinding {
    uint32_t code;
    std::map<std::string, std::string> props;
    std::string Prop(const std::string& name) const {
        auto it = props.find(name);
        return it == props.end() ? "<none>" : it->second;
    }
    bool Has(const std::string& name) const { return props.count(name) != 0; }
};

// An error handler that takes every message and keeps what it took.
class CCollector : public BSE::CErrorHandler {
public:
    CCollector() { SetThreshold(0); }
    void OnReport(uint32_t code, va_list) override { m_reported.push_back(code); }
    bool OnHandleError(BSE::IError* pError) override {
        SFinding f{pError->GetCode(), {}};
        if (auto* e = dynamic_cast<BSE::CContextError*>(pError)) {
            for (int i = 0; i < e->GetCount(); ++i) {
                const BSE::CErrorProperty* p = e->GetAt(i);
                f.props[p->GetName()] = Utf8(p->GetText());
            }
        }
        m_findings.push_back(f);
        return false;
    }
    std::vector<uint32_t> Codes() const {
        std::vector<uint32_t> v;
        for (const auto& f : m_findings)
            v.push_back(f.code);
        return v;
    }
    int Count(uint32_t code) const {
        int n = 0;
        for (const auto& f : m_findings)
            n += f.code == code;
        return n;
    }
    const SFinding* Find(uint32_t code) const {
        for (const auto& f : m_findings)
            if (f.code == code)
                return &f;
        return nullptr;
    }
    void Clear() {
        m_findings.clear();
        m_reported.clear();
    }
    std::vector<SFinding> m_findings;
    std::vector<uint32_t> m_reported;
};

inline BSE::CObjectPtr<BSE::CMemoryStream> MemoryOf(const std::string& s) {
    return BSE::CObjectPtr<BSE::CMemoryStream>(new BSE::CMemoryStream(s.data(), s.size()));
}

inline std::string ContentOf(BSE::CMemoryStream* m) {
    std::string s(static_cast<size_t>(m->GetLength()), '\0');
    m->ReadAt(0, reinterpret_cast<unsigned char*>(s.data()), s.size());
    return s;
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The bytes of the first XMP packet in a file's raw bytes, from "<?xpacket begin" to the
// end of the "<?xpacket end" instruction; empty when there is none.
inline std::string ExtractPacket(const std::string& bytes) {
    size_t b = bytes.find("<?xpacket begin");
    if (b == std::string::npos)
        return std::string();
    size_t e = bytes.find("<?xpacket end", b);
    if (e == std::string::npos)
        return std::string();
    size_t close = bytes.find("?>", e);
    if (close == std::string::npos)
        return std::string();
    return bytes.substr(b, close + 2 - b);
}

} // namespace xmp_test
