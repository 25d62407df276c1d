// Error objects: a 32-bit code and named, typed properties.
//
// Code layout: bit 31 marks an error; bits 24 to 30 give a class, bits 16 to 23 a
// facility; the low 16 bits number the message, and their bit 15 marks a warning.
// Codes 1 to 0x7FFF are system error numbers; code 0 means no error.
// Severity: 2 (error) when bit 31 is set, else 1 (warning) when bit 15 is set, else 0.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/memory.h"
#include "base/messagecodes.h"

namespace BSE {

constexpr uint32_t kErrorCodeErrorBit = 0x80000000u;
constexpr uint32_t kErrorCodeWarningBit = 0x00008000u;
// The bits a handler's threshold is compared with.
constexpr uint32_t kErrorCodeSeverityBits = kErrorCodeErrorBit | kErrorCodeWarningBit;
// The code of the one static out-of-memory error.
constexpr uint32_t kOutOfMemoryCode = MSG::kMemoryAllocationError;

// 2, 1 or 0 for a code, by the layout above.
inline int GetSeverityOfCode(uint32_t code) {
    return (code & kErrorCodeErrorBit) ? 2 : (code & kErrorCodeWarningBit) ? 1 : 0;
}

// An error. An error object handed to an error context belongs to that context.
// Allocating one throws the out-of-memory error when no memory is left.
class IError : public CThrowingNew {
public:
    // Writes the message as zero-terminated UTF-16 into buffer, never more than size
    // units, and answers the units written including the terminator. A null buffer
    // answers the size needed (including the terminator). When the whole message does
    // not fit, nothing but an empty text is written and the answer is 0.
    virtual size_t GetMessage(unsigned short* buffer, size_t size) const = 0;
    // 2 error, 1 warning, 0 information.
    virtual int GetSeverity() const = 0;
    virtual ~IError() = default;
    // A new copy of the error; the caller owns it.
    virtual IError* Clone() const = 0;
    // The 32-bit code of the error.
    virtual uint32_t GetCode() const = 0;
};

// The GetMessage contract for a finished text of length units: copies it with its
// terminator into buffer when it fits, answers as IError::GetMessage does.
size_t CopyErrorMessage(unsigned short* buffer, size_t size, const unsigned short* text,
                        size_t length);

// Deletes an error object handed over to the caller. The static out-of-memory error
// is never deleted, so it may travel through contexts and handlers like any other.
void DeleteError(IError* error);

// One named property of an error. Every property keeps its value's text as it appears
// in a message (integers and sizes in decimal, reals shortest, booleans "true" or
// "false", pointers in hexadecimal).
class CErrorProperty : public CThrowingNew {
public:
    enum EType { eText = 1, eInteger, eSize, eReal, eBool, ePointer };

    virtual ~CErrorProperty();
    virtual CErrorProperty* Clone() const = 0;

    const char* GetName() const { return m_szName; }
    EType GetType() const { return m_eType; }
    // The value's text, zero-terminated UTF-16; never null.
    const unsigned short* GetText() const { return m_pText; }
    size_t GetTextLength() const { return m_nTextLength; }
    // The value as an integer: integers, sizes (cut to the signed range) and booleans
    // give their value, reals their integral part, other kinds 0.
    virtual int64_t GetIntegerValue() const { return 0; }

    CErrorProperty(const CErrorProperty&) = delete;
    CErrorProperty& operator=(const CErrorProperty&) = delete;

protected:
    CErrorProperty(const char* name, EType type);
    CErrorProperty(const CErrorProperty& other, int);
    void SetText(const unsigned short* text, size_t length);
    // 8-bit text: UTF-8 when valid, else Latin-1.
    void Set8BitText(const char* text);

private:
    char* m_szName;
    EType m_eType;
    unsigned short* m_pText;
    size_t m_nTextLength;
};

// A text property (8-bit text is read as UTF-8, or byte by byte as Latin-1 when it is
// not valid UTF-8; a null text gives an empty text).
class CStrErrorProperty : public CErrorProperty {
public:
    CStrErrorProperty(const char* name, const unsigned short* text);
    CStrErrorProperty(const char* name, const char* text);
    CErrorProperty* Clone() const override;

private:
    CStrErrorProperty(const CStrErrorProperty& other) : CErrorProperty(other, 0) {}
};

// An integer property.
class CIntErrorProperty : public CErrorProperty {
public:
    CIntErrorProperty(const char* name, int64_t value);
    CErrorProperty* Clone() const override;
    int64_t GetIntegerValue() const override { return m_iValue; }

private:
    int64_t m_iValue;
};

// An unsigned 64-bit size property.
class CSizeErrorProperty : public CErrorProperty {
public:
    CSizeErrorProperty(const char* name, uint64_t value);
    CErrorProperty* Clone() const override;
    int64_t GetIntegerValue() const override;
    uint64_t GetSizeValue() const { return m_uValue; }

private:
    uint64_t m_uValue;
};

// A real property.
class CRealErrorProperty : public CErrorProperty {
public:
    CRealErrorProperty(const char* name, double value);
    CErrorProperty* Clone() const override;
    int64_t GetIntegerValue() const override;
    double GetRealValue() const { return m_dValue; }

private:
    double m_dValue;
};

// A boolean property.
class CBoolErrorProperty : public CErrorProperty {
public:
    CBoolErrorProperty(const char* name, bool value);
    CErrorProperty* Clone() const override;
    int64_t GetIntegerValue() const override { return m_bValue ? 1 : 0; }
    bool GetBoolValue() const { return m_bValue; }

private:
    bool m_bValue;
};

// A property holding a pointer to an object; the object is not counted or owned.
class CPtrErrorProperty : public CErrorProperty {
public:
    CPtrErrorProperty(const char* name, const void* pointer);
    CErrorProperty* Clone() const override;
    const void* GetPointer() const { return m_pPointer; }

private:
    const void* m_pPointer;
};

// The properties of an error, in the order they were added. A name is there at most
// once: adding a name that is already set keeps the value that was there first.
class CErrorProperties {
public:
    CErrorProperties() = default;
    CErrorProperties(const CErrorProperties& other);
    CErrorProperties& operator=(const CErrorProperties& other);
    ~CErrorProperties();

    // Each answers the index of the entry of that name (the existing one when the
    // name was set already), or -1 for a null name.
    int Add(const char* name, int value);
    int Add(const char* name, const char* value);
    int Add(const char* name, const unsigned short* value);
    int Add(const char* name, size_t value);
    int Add(const char* name, double value);
    int Add(const char* name, bool value);
    int AddPointer(const char* name, const void* pointer);
    // Takes the property over; when its name is set already it is deleted. The static
    // out-of-memory error takes no properties (every Add answers -1 there).
    int Add(CErrorProperty* property);

    int GetCount() const { return m_nCount; }
    // The property at index, or null.
    const CErrorProperty* GetAt(int index) const;
    // The index of the property of that name, or -1.
    int Find(const char* name) const;
    // The property of that name, or null.
    const CErrorProperty* Lookup(const char* name) const;
    // The text of the property of that name, or null.
    const unsigned short* GetText(const char* name) const;
    // The integer value of the property of that name, or fallback when there is none.
    int64_t GetIntegerValue(const char* name, int64_t fallback = 0) const;
    // The pointer of a pointer property of that name, or null.
    const void* GetPointer(const char* name) const;
    // Takes the property of that name out; the caller owns it (null when absent).
    CErrorProperty* Remove(const char* name);
    void RemoveAll();

private:
    bool IsShared() const;
    int Insert(CErrorProperty* property);
    // Adds a new property of that kind unless one of the name is there (its index then).
    template <class TProperty, class TValue> int AddIfAbsent(const char* name, TValue value);
    CErrorProperty** m_pItems = nullptr;
    int m_nCount = 0;
    int m_nCapacity = 0;
};

// An error with a code and properties. Its message is the catalogue template of the
// code with each "%name%" replaced by the text of the property of that name; a
// placeholder without a property stays as it is; a code without a template gives
// "Message 0x%08X not found.".
class CContextError : public IError, public CErrorProperties {
public:
    explicit CContextError(uint32_t code = 0) : m_uCode(code) {}
    CContextError(const CContextError& other) = default;
    CContextError& operator=(const CContextError& other) = default;

    size_t GetMessage(unsigned short* buffer, size_t size) const override;
    int GetSeverity() const override;
    ~CContextError() override;
    IError* Clone() const override;
    uint32_t GetCode() const override { return m_uCode; }

    void SetCode(uint32_t code) { m_uCode = code; }
    CErrorProperties& GetProperties() { return *this; }
    const CErrorProperties& GetProperties() const { return *this; }
    // True when the template of the code names the property as "%name%".
    bool IsPropertyInMessage(const char* name) const;

protected:
    uint32_t m_uCode;
};

// The concrete error that the layers make, report and throw.
class CError : public CContextError {
public:
    explicit CError(uint32_t code = 0) : CContextError(code) {}
    // An error with one text property.
    CError(uint32_t code, const char* name, const char* text);
    IError* Clone() const override;
};

// An error whose code is a system errno value; its message is the system's text for
// it. Its severity is always 2, although bit 31 of such a code is clear.
class CErrnoError : public CContextError {
public:
    explicit CErrnoError(int errnum) : CContextError(static_cast<uint32_t>(errnum)) {}
    size_t GetMessage(unsigned short* buffer, size_t size) const override;
    int GetSeverity() const override { return 2; }
    IError* Clone() const override;
};

// An error about a file: a CError with the text property "file" holding the path.
class CFileError : public CError {
public:
    CFileError(uint32_t code, const char* path);
    CFileError(uint32_t code, const unsigned short* path);
    IError* Clone() const override;
};

// The one static out-of-memory error (code 0x80308001, "Memory allocation error.").
// Allocation failures throw it as a pointer; it must never be deleted (DeleteError
// knows it).
const CError* GetOutOfMemoryError();

} // namespace BSE
