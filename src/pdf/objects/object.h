// The PDF object interface and the pointer that holds PDF objects.
//
// Every PDF value is a CObject: booleans, numbers, strings, names, arrays, dictionaries,
// streams and indirect objects. There is no class for the PDF null object: a null CObjectPtr
// stands for it everywhere (a missing entry, an element never set, an unresolvable reference).
//
// Asking an object for something of another kind is not an error: the default body of each
// operation answers a neutral value and, with tracing on, traces a line of severity D for the
// component "PDF Object" ("GetBooleanValue(): object must be boolean" and the like). Callers
// test the kind first (GetType, IsDictionary, ...) where it matters.
//
// Objects are reference counted with a plain count (they are not shared between threads) and
// destroyed when the last reference goes. Containers hold one reference on each element and
// release it when the element is replaced or removed or the container goes; operations that
// answer a CObjectPtr hand out a new reference. Releasing nested objects never recurses deeper
// than a fixed depth, so that a deeply nested or long-chained graph can be freed safely.
//
// Streams answered by GetStream, GetEncodedStream, GetEncodeFilter, OnGetDecodedStream and
// OnGetEncodeFilter are either held by the object or new (count 0); the caller puts the answer
// into a BSE::CObjectPtr while it uses it, which frees a new stream and keeps a held one.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <initializer_list>

#include "base/errorcontext.h"
#include "base/memory.h"
#include "base/object.h"
#include "streams/stream.h"

namespace PDF {

class CFile;
class CObjectPtr;
class CString;

// The kinds answered by GetType.
enum EObjectType {
    eBoolean = 1,
    eInteger = 2,
    eReal = 3,
    eString = 4,
    eName = 5,
    eArray = 6,
    eDictionary = 7,
    eStream = 8,
    eIndirect = 9,
};

// The stream type of the object layer.
typedef BSE::IBasicStream<unsigned char> IByteStream;

class CObject : public BSE::IErrorContext, public virtual BSE::CObject {
public:
    // Error context. A direct object passes nothing on: OnGetErrorHandler answers null and
    // OnReportError deletes the error. Indirect objects pass errors to their file.
    BSE::CErrorHandler* OnGetErrorHandler() override;
    void OnReportError(BSE::IError* pError) override;
    void OnReport(uint32_t nCode, va_list args) override;
    void OnAddContextInfo(BSE::IError* pError) override;

    // The kind (EObjectType).
    virtual int GetType() = 0;
    // Only indirect objects track changes.
    virtual bool IsDirty();
    virtual void SetDirty(bool bDirty);
    bool IsValid() const override { return true; }
    // Implemented only by indirect objects; every other object answers false to both.
    virtual bool operator==(CObject* pOther);
    virtual bool operator!=(CObject* pOther);

    virtual bool IsBoolean();
    virtual bool IsInteger();
    virtual bool IsReal();
    virtual bool IsString();
    virtual bool IsName();
    virtual bool IsArray();
    virtual bool IsDictionary();
    virtual bool IsStream();
    virtual bool IsIndirect();
    // True for the signature placeholders.
    virtual bool IsPlaceholder();

    virtual bool GetBooleanValue();
    // Integers answer their value, reals their value truncated toward zero.
    virtual int64_t GetIntegerValue();
    // Integers answer their value converted, reals their value.
    virtual double GetRealValue();
    // The byte count of a string.
    virtual int GetLength();
    // The string's own bytes; the shared empty string for other objects.
    virtual CString& GetStringValue();
    // The name's bytes, zero-terminated; null (without trace) for other objects.
    virtual const char* GetName();

    // Dictionaries. Keys are zero-terminated bytes without the leading "/", compared exactly.
    // A position is the index of an entry in the order in which its key was first added.
    virtual CObjectPtr operator[](const char* szKey);
    virtual int GetIndex(const char* szKey);
    virtual int GetBegin();
    virtual int GetNext(int nPos);
    virtual int GetEnd();
    virtual const char* GetKey(int nPos);
    virtual CObjectPtr GetValue(int nPos);
    virtual int AddEntry(const char* szKey, const CObjectPtr& pValue);
    virtual void DeleteEntry(const char* szKey);

    // Arrays (GetSize also counts the keys of a dictionary).
    virtual int GetSize();
    virtual CObjectPtr operator[](int nIndex);
    virtual void SetAt(int nIndex, const CObjectPtr& pValue);
    virtual void Add(const CObjectPtr& pValue);
    virtual void SetSize(int nCount);
    virtual void Insert(int nIndex);
    virtual void Delete(int nIndex);

    // Streams.
    virtual IByteStream* GetStream();
    // The data to write; by default GetStream.
    virtual IByteStream* GetEncodedStream();
    // The encoder that writes the data into the output; null (without trace) by default.
    virtual IByteStream* GetEncodeFilter(IByteStream* pOutput);

    // Indirect objects.
    virtual int GetObjNumber();
    virtual int GetGenNumber();
    virtual CFile* GetFile();
    // The file position of an indirect object; numbers answer their value (reals truncated
    // toward zero), so that an offset may be given either way.
    virtual int64_t Tell();
    virtual void Seek(int64_t nPosition);
    virtual IByteStream* OnGetDecodedStream();
    virtual IByteStream* OnGetEncodeFilter(const char* szFilter, CObject* pParameters);
    virtual bool Encode(IByteStream* pData, const char* szFilter, CObject* pParameters);
    virtual CObjectPtr GetStreamObject();
    virtual bool SetStreamObject(const CObjectPtr& pStreamObject);
    virtual CObjectPtr GetValueObject();
    virtual bool SetValueObject(const CObjectPtr& pValue);

    // Memory control of indirect objects; direct objects answer false (Load true).
    virtual bool Flush(bool bReferences = false);
    virtual bool Lock();
    virtual bool Unlock();
    virtual bool IsLocked();
    virtual bool Load();
    virtual void Unload();

    // A pointer that the object neither owns nor interprets (dictionaries and indirect
    // objects keep it; other objects answer null and ignore it).
    virtual void* GetUserData();
    virtual void SetUserData(void* pData);
    // The object-stream group of an indirect object; 3 (written on its own) for others.
    virtual int GetFlags();
    virtual void SetFlags(int nFlags);

protected:
    CObject() = default;
    ~CObject() override = default;

private:
    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;
};

// The counted pointer to a PDF object. Pointer values below 4096 count as null.
class CObjectPtr : public BSE::CObjectPtr<CObject> {
    typedef BSE::CObjectPtr<CObject> Base;

public:
    CObjectPtr() = default;
    CObjectPtr(CObject* p) : Base(p) {}
    CObjectPtr(const CObjectPtr& o) : Base(o) {}
    CObjectPtr(CObjectPtr&& o) noexcept : Base(static_cast<Base&&>(o)) {}
    CObjectPtr(const Base& o) : Base(o) {}

    // A reference on the new object is taken before the old one is released, so assigning
    // the object already held is safe.
    CObjectPtr& operator=(CObject* p) {
        Base::operator=(p);
        return *this;
    }
    CObjectPtr& operator=(const CObjectPtr& o) {
        Base::operator=(o);
        return *this;
    }
    CObjectPtr& operator=(CObjectPtr&& o) noexcept {
        Base::operator=(static_cast<Base&&>(o));
        return *this;
    }

    // Null-safe entry and element access (null for a null pointer). Without these, p[0] on a
    // pointer would index the raw pointer.
    CObjectPtr operator[](const char* szKey) const;
    CObjectPtr operator[](int nIndex) const;
};

// The one checked way to take a name from a value that may be of another kind: the name's
// bytes, zero-terminated, when the object is a name (an indirect object's value too); null for
// a null object or an object of another kind, so that the answer is tested before it is
// compared, hashed, looked up or made into a string.
const char* NameOrNull(CObject* pObject);

// True when the object is not null and is a name whose bytes equal the given string; false for
// a null object, a null string or an object that is not a name.
bool IsName(CObject* pObject, const char* szName);
// True when the object is a name equal to one of the given ones; false for any other object.
bool IsNameOneOf(CObject* pObject, std::initializer_list<const char*> names);

// Releases a reference held by a container or an indirect object. Releases that would nest
// deeper than a fixed depth are queued and run by the outermost one, so freeing a graph takes
// a bounded stack.
void ReleaseNested(CObject* pObject);

// Traces the type-mismatch line of a default body (severity D, component "PDF Object").
void TraceMismatch(const char* szText);

} // namespace PDF
