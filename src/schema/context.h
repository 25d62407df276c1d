// The typed PDF schema: a static model of the PDF object graph.
//
// Every kind of dictionary, array or value the library knows is a class in namespace CTX with
// exactly one stateless instance, its prototype. A prototype answers, for a child of a value of
// its type (an entry by key, an element by index, given the child's value), the prototype of
// the child's type, or null when it does not type that child; and whether its own type is a
// weak back reference or belongs to volatility categories. A walker starts from the type of an
// object it knows and descends by asking.
//
// This header holds the root classes, the templates every schema class is declared from and
// the null-safe value functions. The concrete classes are generated from schema.tbl into
// classes.h (include "schema/schema.h" to get both).
#pragma once

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "pdf/objects/object.h"
#include "pdf/objects/piecekey.h"

namespace PDF {
class CString;
}

namespace CTX {

// Volatility categories: bit flags; a mask may combine them.
enum TVolatile {
    eVolatileOnSave = 1,    // values a writer renews on every save (producer, dates, sizes)
    eVolatileOnCreate = 2,  // values fixed when a document or signature is made
    eVolatileOnEdit = 4,    // values an editor renews when it changes an annotation
};

class IContext {
public:
    virtual ~IContext() = default;
};

class CObject : public virtual IContext {
public:
    // True when the type belongs to a category the mask selects.
    virtual bool IsVolatile(int mask) const {
        (void)mask;
        return false;
    }
    // True when a value of this type is a weak back reference.
    virtual bool IsWeak() const { return false; }
};

// A dictionary whose entries are not typed; the base of every dictionary type.
class CDict : public CObject {
public:
    // The type of the entry under key (the key's text without the slash) whose value is value
    // (null when missing); null when this type does not type the entry.
    virtual const IContext* GetFieldType(const char* key, const PDF::CObject* value) const {
        (void)key;
        (void)value;
        return nullptr;
    }
};

// The base of every array type.
class CArray : public CObject {
public:
    virtual const IContext* GetFieldType(int index, const PDF::CObject* value) const {
        (void)index;
        (void)value;
        return nullptr;
    }
};

// Tag class of the colour-space types (each also derives from the class of its PDF form). Its
// resolver chooses the colour-space class of a name or an array (resolvers.cpp).
class CColorSpace : public virtual IContext {
public:
    static const IContext* GetType(const PDF::CObject* value);
};

// Value and base classes the templates refer to; they are defined in classes.h.
class CName;
class CReal;
class CInteger;
class CString;
class CBoolean;
class CNull;
class CStmObj;

// The keys the tree templates use. A key constant holds the PDF key without its slash.
inline constexpr char sz_Kids[] = "Kids";
inline constexpr char sz_Names[] = "Names";
inline constexpr char sz_Nums[] = "Nums";
inline constexpr char sz_Limits[] = "Limits";
// The system's own key in the catalog's PieceInfo: the one constant the stamper writes.
inline constexpr const auto& sz_Corvane_AG = PDF::kPieceInfoKey;

// ---------------------------------------------------------------------------------------------
// Null-safe value functions. A value is absent when its pointer is null or below 4096.

inline bool IsAbsent(const PDF::CObject* value) {
    return reinterpret_cast<uintptr_t>(value) < 4096;
}
bool IsBoolean(const PDF::CObject* value);
bool IsInteger(const PDF::CObject* value);
bool IsReal(const PDF::CObject* value);
bool IsString(const PDF::CObject* value);
bool IsName(const PDF::CObject* value);
bool IsArray(const PDF::CObject* value);
bool IsDictionary(const PDF::CObject* value);
bool IsStream(const PDF::CObject* value);
bool GetBooleanValue(const PDF::CObject* value, bool bDefault);
// Saturated to the 32-bit range.
int32_t GetIntegerValue(const PDF::CObject* value, int32_t nDefault);
const PDF::CString& GetStringValue(const PDF::CObject* value, const PDF::CString& sDefault);
const char* GetNameValue(const PDF::CObject* value, const char* szDefault);
int GetSize(const PDF::CObject* value);

// ---------------------------------------------------------------------------------------------
// Prototypes.

// Owner of the prototype of T. The prototype is built on first use, in static storage, and is
// never destroyed: a lookup from another static initialiser or from an exit handler finds it
// alive, and no start-up routine has to run first. The one address is shared by every unit.
template <class T>
class CUnique {
public:
    static T* GetInstance() {
        alignas(T) static unsigned char m_instance[sizeof(T)];
        static T* const pInstance = ::new (static_cast<void*>(m_instance)) T();
        return pInstance;
    }
    // The plain type of a value known to be of class T: T's prototype for a value, the CNull
    // prototype for none.
    static const IContext* GetType(const PDF::CObject* value);
};

// The type that an entry of type T has for a value: T's GetType. Classes with a resolver
// (a choice of subclass by the value's content) specialise this template.
template <class T>
struct TypeOf {
    static const IContext* Get(const PDF::CObject* value) { return CUnique<T>::GetType(value); }
};

// CNull, named so that it is looked up where a GetType is instantiated (it is complete there).
template <class>
struct SNullType {
    typedef CNull type;
};

template <class T>
const IContext* CUnique<T>::GetType(const PDF::CObject* value) {
    if (value)
        return GetInstance();
    return CUnique<typename SNullType<T>::type>::GetInstance();
}

// Kind tests of the types that stand as alternatives of a choice by kind.
enum class EKind { eName, eString, eDictionary, eStream, eArray, eInteger, eReal, eBoolean, eOther };

template <class T>
constexpr EKind KindOfType() {
    if constexpr (std::is_base_of_v<CStmObj, T>)
        return EKind::eStream;
    else if constexpr (std::is_base_of_v<CDict, T>)
        return EKind::eDictionary;
    else if constexpr (std::is_base_of_v<CArray, T>)
        return EKind::eArray;
    else if constexpr (std::is_base_of_v<CName, T>)
        return EKind::eName;
    else if constexpr (std::is_base_of_v<CString, T>)
        return EKind::eString;
    else if constexpr (std::is_base_of_v<CInteger, T>)
        return EKind::eInteger;
    else if constexpr (std::is_base_of_v<CReal, T>)
        return EKind::eReal;
    else if constexpr (std::is_base_of_v<CBoolean, T>)
        return EKind::eBoolean;
    else
        return EKind::eOther;
}

bool AcceptsKind(EKind kind, const PDF::CObject* value);

// Whether a value has the kind T stands for; used only to choose among alternatives. A type
// with a kind of its own specialises this template.
template <class T>
struct AcceptsOf {
    static bool Accepts(const PDF::CObject* value) { return AcceptsKind(KindOfType<T>(), value); }
};

// ---------------------------------------------------------------------------------------------
// Templates.

// One dictionary field: the key *K (a sz_ constant, compared whole and case-sensitively) with
// value type T.
template <auto K, class T>
struct CField {
    static const IContext* Lookup(const char* key, const PDF::CObject* value) {
        if (!key || std::strcmp(key, *K) != 0)
            return nullptr;
        return TypeOf<T>::Get(value);
    }
};

// Every key of the dictionary has value type T.
template <class T>
struct CFieldAnyName {
    static const IContext* Lookup(const char* key, const PDF::CObject* value) {
        if (!key)
            return nullptr;
        return TypeOf<T>::Get(value);
    }
};

// A value that is one of up to four types, chosen by the value's kind: the first alternative
// that accepts the value answers, whatever it answers; an absent value, or one no alternative
// accepts, gives null (so a dictionary lookup goes on to later fields and the base).
template <class A, class B = void, class C = void, class D = void>
struct CAltType {
    static const IContext* GetType(const PDF::CObject* value) {
        if (IsAbsent(value))
            return nullptr;
        const IContext* pType = nullptr;
        (void)(Try<A>(value, pType) || Try<B>(value, pType) || Try<C>(value, pType) ||
               Try<D>(value, pType));
        return pType;
    }
    static bool Accepts(const PDF::CObject* value) {
        return One<A>(value) || One<B>(value) || One<C>(value) || One<D>(value);
    }

private:
    template <class X>
    static bool Try(const PDF::CObject* value, const IContext*& pType) {
        if constexpr (std::is_void_v<X>) {
            return false;
        } else {
            if (!AcceptsOf<X>::Accepts(value))
                return false;
            pType = TypeOf<X>::Get(value);
            return true;
        }
    }
    template <class X>
    static bool One(const PDF::CObject* value) {
        if constexpr (std::is_void_v<X>)
            return false;
        else
            return AcceptsOf<X>::Accepts(value);
    }
};

template <class A, class B, class C, class D>
struct TypeOf<CAltType<A, B, C, D>> {
    static const IContext* Get(const PDF::CObject* value) { return CAltType<A, B, C, D>::GetType(value); }
};

template <class A, class B, class C, class D>
struct AcceptsOf<CAltType<A, B, C, D>> {
    static bool Accepts(const PDF::CObject* value) { return CAltType<A, B, C, D>::Accepts(value); }
};

// A dictionary type: base B plus fields F1..Fn, asked in that order, then B. The type with
// several fields is the link of F1 over the type with the others; a one-field link derives
// virtually from the type it extends.
template <class B, class F1, class... Fs>
class CDictImp;

template <class B, class F>
class CDictImp<B, F> : public virtual B {
public:
    const IContext* GetFieldType(const char* key, const PDF::CObject* value) const override {
        if (const IContext* pType = F::Lookup(key, value))
            return pType;
        return B::GetFieldType(key, value);
    }
};

template <class B, class F1, class F2, class... Fs>
class CDictImp<B, F1, F2, Fs...> : public CDictImp<CDictImp<B, F2, Fs...>, F1> {};

// An array whose element i has type Ti (positions after the last type are void).
template <class T1, class T2 = void, class T3 = void, class T4 = void, class T5 = void,
          class T6 = void>
class CArrayImp : public CArray {
public:
    static constexpr int kCount = !std::is_void_v<T1> + !std::is_void_v<T2> + !std::is_void_v<T3> +
                                  !std::is_void_v<T4> + !std::is_void_v<T5> + !std::is_void_v<T6>;

    const IContext* GetFieldType(int index, const PDF::CObject* value) const override {
        switch (index) {
        case 0: return At<T1>(value);
        case 1: return At<T2>(value);
        case 2: return At<T3>(value);
        case 3: return At<T4>(value);
        case 4: return At<T5>(value);
        case 5: return At<T6>(value);
        default: return CArray::GetFieldType(index, value);
        }
    }

private:
    template <class X>
    static const IContext* At(const PDF::CObject* value) {
        if constexpr (std::is_void_v<X>)
            return nullptr;
        else
            return TypeOf<X>::Get(value);
    }
};

// An array whose element types repeat with the period of its non-void types. The index is
// reduced by truncating remainder: a negative index whose remainder is not 0 is untyped.
template <class T1, class T2 = void, class T3 = void, class T4 = void, class T5 = void,
          class T6 = void>
class CArrayImpRep : public CArrayImp<T1, T2, T3, T4, T5, T6> {
    typedef CArrayImp<T1, T2, T3, T4, T5, T6> Base;

public:
    const IContext* GetFieldType(int index, const PDF::CObject* value) const override {
        return Base::GetFieldType(index % Base::kCount, value);
    }
};

// Type T in volatility category N.
template <TVolatile N, class T>
class CVolatile : public T {
public:
    bool IsVolatile(int mask) const override { return (mask & N) != 0; }
};

// Type T reached by a weak reference.
template <class T>
class CWeakRef : public T {
public:
    bool IsWeak() const override { return true; }
};

// One dictionary that is of types A and B at once: A's whole lookup first.
template <class A, class B>
class CMergeDict : public A, public B {
public:
    const IContext* GetFieldType(const char* key, const PDF::CObject* value) const override {
        if (const IContext* pType = A::GetFieldType(key, value))
            return pType;
        return B::GetFieldType(key, value);
    }
    // A merged type is neither volatile nor weak, whatever its parts are.
    bool IsVolatile(int mask) const override { return CObject::IsVolatile(mask); }
    bool IsWeak() const override { return CObject::IsWeak(); }
};

// A name-tree node whose leaves have type T.
template <class T>
class CNameTree
    : public CDictImp<CDict, CField<&sz_Kids, CArrayImpRep<CNameTree<T>>>,
                      CField<&sz_Names, CArrayImpRep<CString, T>>,
                      CField<&sz_Limits, CArrayImp<CString, CString>>> {};

// A number-tree node whose leaves have type T.
template <class T>
class CNumberTree
    : public CDictImp<CDict, CField<&sz_Kids, CArrayImpRep<CNumberTree<T>>>,
                      CField<&sz_Nums, CArrayImpRep<CInteger, T>>,
                      CField<&sz_Limits, CArrayImp<CInteger, CInteger>>> {};

// ---------------------------------------------------------------------------------------------
// Names of the types (for tests and tools): each class with a prototype has one, spelled as in
// the schema table ("CStream", "CArrayImpRep<CString, CPage>", "CVolatile<1, CDate>").

// The name of a prototype's class; "-" for null, "?" for a class the table does not name.
const char* GetTypeName(const IContext* pType);

// The plain GetType of a named class (its prototype for a value, the CNull prototype for none);
// null for an unknown name.
typedef const IContext* (*TGetType)(const PDF::CObject* value);
TGetType FindType(const char* szName);
// The GetType a field of the named class uses: its resolver where it has one, else the plain
// one; null for an unknown name.
TGetType FindResolver(const char* szName);

// The number of named classes with a prototype, and the i-th name (for tests).
int GetTypeCount();
const char* GetTypeNameAt(int i);

}  // namespace CTX
