// The direct PDF values: booleans, integers, reals, strings and names.
#pragma once

#include <cstdint>

#include "pdf/objects/name.h"
#include "pdf/objects/object.h"
#include "pdf/objects/string.h"

namespace PDF {

class CBooleanObject : public CObject {
public:
    explicit CBooleanObject(bool bValue) : m_bValue(bValue) {}

    int GetType() override { return eBoolean; }
    bool IsBoolean() override { return true; }
    bool GetBooleanValue() override { return m_bValue; }

protected:
    ~CBooleanObject() override = default;

private:
    bool m_bValue;
};

// A signed 64-bit integer.
class CIntegerObject : public CObject {
public:
    explicit CIntegerObject(int nValue) : m_nValue(nValue) {}
    explicit CIntegerObject(int64_t nValue) : m_nValue(nValue) {}

    int GetType() override { return eInteger; }
    bool IsInteger() override { return true; }
    int64_t GetIntegerValue() override { return m_nValue; }
    double GetRealValue() override { return static_cast<double>(m_nValue); }
    int64_t Tell() override { return m_nValue; }

protected:
    ~CIntegerObject() override = default;

private:
    int64_t m_nValue;
};

class CRealObject : public CObject {
public:
    explicit CRealObject(double dValue) : m_dValue(dValue) {}

    int GetType() override { return eReal; }
    bool IsReal() override { return true; }
    // Truncated toward zero; values beyond the 64-bit range saturate, NaN gives 0.
    int64_t GetIntegerValue() override;
    double GetRealValue() override { return m_dValue; }
    int64_t Tell() override { return GetIntegerValue(); }

protected:
    ~CRealObject() override = default;

private:
    double m_dValue;
};

// A string: raw bytes, not text.
class CStringObject : public CObject {
public:
    CStringObject() = default;
    explicit CStringObject(const CString& value) : m_value(value) {}
    CStringObject(const void* pData, int nLength) : m_value(pData, nLength) {}

    int GetType() override { return eString; }
    bool IsString() override { return true; }
    int GetLength() override { return m_value.GetLength(); }
    CString& GetStringValue() override { return m_value; }

protected:
    ~CStringObject() override = default;

private:
    CString m_value;
};

// A name: its bytes without the leading "/".
class CNameObject : public CObject {
public:
    explicit CNameObject(const char* szName) : m_name(szName) {}
    // From zero-terminated UTF-16 text, converted to UTF-8 (a null pointer gives the empty
    // name; the conversion stops at an invalid sequence).
    explicit CNameObject(const unsigned short* szName);

    int GetType() override { return eName; }
    bool IsName() override { return true; }
    const char* GetName() override { return m_name.GetString(); }

protected:
    ~CNameObject() override = default;

private:
    CName m_name;
};

} // namespace PDF
