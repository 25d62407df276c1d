// JSON values, their reader and their indented writer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/array.h"
#include "base/error.h"
#include "base/map.h"
#include "base/object.h"
#include "base/string.h"

namespace BSE {
class CTextInputStream;
class CTextOutputStream;
} // namespace BSE

namespace JSON {

class IVisitor;

// The deepest nesting of arrays and objects the reader accepts; deeper text fails with
// code 1 ("Nesting too deep.").
constexpr int kMaxDepth = 256;

enum EKind {
    eNull = 0,
    eObject = 1,
    eArray = 2,
    eString = 3,
    eNumber = 4,
    eTrue = 5,
    eFalse = 6,
};

// A JSON value: a kind and an owned payload (an object's member map in insertion order,
// an array's element list, a UTF-16 string, a number). Values move, they are not copied;
// destroying one destroys its subtree.
class CValue {
public:
    // The shared null value: answered for absent members and empty slots.
    static const CValue null;

    constexpr CValue() : m_nKind(eNull), m_pPayload(nullptr) {}
    explicit CValue(EKind kind);
    explicit CValue(double number) : m_nKind(eNumber) { m_dNumber = number; }
    explicit CValue(bool b) : m_nKind(b ? eTrue : eFalse), m_pPayload(nullptr) {}
    // A string from zero-terminated UTF-16 text (null: the empty string).
    explicit CValue(const unsigned short* text);
    // A string from zero-terminated UTF-8 text (null: the empty string).
    explicit CValue(const char* text);
    CValue(CValue&& other) noexcept;
    CValue& operator=(CValue&& other) noexcept;
    CValue(const CValue&) = delete;
    CValue& operator=(const CValue&) = delete;
    ~CValue() { Clear(); }

    int GetKind() const { return m_nKind; }
    bool IsNull() const { return m_nKind == eNull; }
    // Destroys the payload and leaves kind null.
    void Clear();

    // Calls the visitor's operation for this value's kind.
    void Accept(IVisitor& visitor) const;

    // The member of that UTF-8 name, or null (not an object, no such member).
    const CValue& GetMember(const char* name) const;
    // Scalars: the string's text (null for another kind), the number (0 for another
    // kind), the boolean (false for another kind).
    const unsigned short* GetString() const;
    double GetNumber() const { return m_nKind == eNumber ? m_dNumber : 0.0; }
    bool GetBool() const { return m_nKind == eTrue; }

    // Arrays: element count (0 for another kind), the element at i (null outside), and
    // appending (ignored unless this is an array).
    int GetCount() const;
    const CValue& GetAt(int i) const;
    void Add(CValue&& element);

    // Objects: member count is GetCount; the walk in insertion order answers each
    // member's name (UTF-16) and value: for (p = GetFirstMember(); p < GetEndMember();
    // p = GetNextMember(p)). SetMember stores a member under a UTF-8 name,
    // replacing an earlier value at its place (ignored unless this is an object).
    int GetMemberCount() const;
    int GetFirstMember() const;
    int GetNextMember(int pos) const;
    int GetEndMember() const;
    const unsigned short* GetMemberName(int pos) const;
    const CValue& GetMemberValue(int pos) const;
    void SetMember(const char* name, CValue&& value);
    void SetMember(const unsigned short* name, std::size_t length, CValue&& value);

    // Reads one value from JSON text: a text stream (null reads as empty input) or
    // zero-terminated UTF-16 text (null as empty). Throws a heap CError on malformed text.
    static CValue Parse(BSE::CTextInputStream* stream);
    static CValue Parse(const unsigned short* text);

    // Writes the value as indented JSON. Into a buffer: answers the characters needed
    // including the terminator, which is written only when everything fits; a null
    // buffer writes nothing.
    std::size_t Serialize(unsigned short* buffer, std::size_t capacity) const;
    void Serialize(BSE::CTextOutputStream* stream) const;

private:
    using CMembers = BSE::CBasicMap;
    using CElements = BSE::CBasicArray<CValue*>;
    using CText = BSE::CBasicString<unsigned short>;

    int m_nKind;
    union {
        void* m_pPayload;
        CMembers* m_pObject;
        CElements* m_pArray;
        CText* m_pString;
        double m_dNumber;
    };
};

// A walk over a value tree. The defaults walk objects and arrays and ignore scalars.
class IVisitor {
public:
    virtual void VisitNull() {}
    virtual void VisitObject(const CValue& object);
    virtual void VisitArray(const CValue& array);
    virtual void VisitString(const unsigned short*) {}
    virtual void VisitNumber(double) {}
    virtual void VisitBoolean(bool) {}

protected:
    ~IVisitor() = default;
};

// A reader error: code 1 malformed text, 2 an unexpected token.
class CError : public BSE::IError {
public:
    CError(uint32_t code, const char* format, ...);
    size_t GetMessage(unsigned short* buffer, size_t size) const override;
    int GetSeverity() const override { return 2; }
    IError* Clone() const override;
    uint32_t GetCode() const override { return m_nCode; }
    const unsigned short* GetText() const { return m_message.GetData(); }

private:
    CError(uint32_t code, const BSE::CBasicString<unsigned short>& message)
        : m_nCode(code), m_message(message) {}
    uint32_t m_nCode;
    BSE::CBasicString<unsigned short> m_message;
};

// The writer's sinks: a caller's UTF-16 buffer, or a text stream.
template <class T> struct CSink;
template <> struct CSink<unsigned short> {
    unsigned short* pBuffer = nullptr;
    std::size_t nCapacity = 0;
    std::size_t nCount = 0;
    void Put(const unsigned short* text, std::size_t n);
    bool EscapeNonAscii() const { return false; }
};
template <> struct CSink<BSE::CTextOutputStream> {
    BSE::CObjectPtr<BSE::CTextOutputStream> pStream;
    void Put(const unsigned short* text, std::size_t n);
    bool EscapeNonAscii() const;
};

// Prints a value tree as JSON with two spaces of indentation per level.
template <class TSink> class CGenerator : public IVisitor {
public:
    explicit CGenerator(TSink& sink) : m_sink(sink) {}
    void VisitNull() override;
    void VisitObject(const CValue& object) override;
    void VisitArray(const CValue& array) override;
    void VisitString(const unsigned short* text) override;
    void VisitNumber(double number) override;
    void VisitBoolean(bool b) override;

private:
    void Put(const char* ascii);
    void Indent(int depth);
    TSink& m_sink;
    int m_nDepth = 0;
};

extern template class CGenerator<CSink<unsigned short>>;
extern template class CGenerator<CSink<BSE::CTextOutputStream>>;

} // namespace JSON
