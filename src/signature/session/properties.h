// Session properties: named text or byte values handed to a signature session.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "base/object.h"

namespace SIG {

// A named session property: a text or bytes.
class CSessionProperty : public BSE::CObject {
public:
    bool IsValid() const override { return true; }
    // The text of a text property; null for a byte property.
    const unsigned short* GetText() const {
        return m_bBytes ? nullptr : reinterpret_cast<const unsigned short*>(m_text.c_str());
    }
    std::u16string m_text;
    std::vector<unsigned char> m_bytes;
    bool m_bBytes = false;
};

// The named properties handed to the session factory.
class CSessionProperties : public BSE::CObject {
public:
    bool IsValid() const override { return true; }
    // The property of that name, or null.
    CSessionProperty* Find(const char16_t* szName) const {
        auto it = m_properties.find(szName != nullptr ? szName : u"");
        return it != m_properties.end() ? it->second.Get() : nullptr;
    }
    // Sets (or replaces) a text property.
    void SetText(const char16_t* szName, const char16_t* szValue) {
        BSE::CObjectPtr<CSessionProperty> p(new CSessionProperty());
        p->m_text = szValue != nullptr ? szValue : u"";
        m_properties[szName] = p;
    }
    std::map<std::u16string, BSE::CObjectPtr<CSessionProperty>> m_properties;
};

} // namespace SIG
