// Null-safe value functions, kind tests and the names of the schema's types.
#include <string>
#include <typeindex>
#include <unordered_map>

#include "pdf/objects/string.h"
#include "schema/schema.h"
#include "schema/typetable.h"

namespace CTX {

namespace {

// The object layer's queries are not const (an indirect object loads on first use).
PDF::CObject* Mutable(const PDF::CObject* value) {
    return const_cast<PDF::CObject*>(value);
}

}  // namespace

// In this and the following kind tests the absence check must stand first: it stops the evaluation
// before the pointer is used, so an absent value is simply of no kind.
bool IsBoolean(const PDF::CObject* value) { return !IsAbsent(value) && Mutable(value)->IsBoolean(); }
bool IsInteger(const PDF::CObject* value) { return !IsAbsent(value) && Mutable(value)->IsInteger(); }
bool IsReal(const PDF::CObject* value) { return !IsAbsent(value) && Mutable(value)->IsReal(); }
bool IsString(const PDF::CObject* value) { return !IsAbsent(value) && Mutable(value)->IsString(); }
bool IsName(const PDF::CObject* value) { return !IsAbsent(value) && Mutable(value)->IsName(); }
bool IsArray(const PDF::CObject* value) { return !IsAbsent(value) && Mutable(value)->IsArray(); }
bool IsDictionary(const PDF::CObject* value) {
    return !IsAbsent(value) && Mutable(value)->IsDictionary();
}
bool IsStream(const PDF::CObject* value) { return !IsAbsent(value) && Mutable(value)->IsStream(); }

// The default covers absence only. The kind is not checked here, so callers test it first.
bool GetBooleanValue(const PDF::CObject* value, bool bDefault) {
    return IsAbsent(value) ? bDefault : Mutable(value)->GetBooleanValue();
}

int32_t GetIntegerValue(const PDF::CObject* value, int32_t nDefault) {
    if (IsAbsent(value))
        return nDefault;
    const int64_t n = Mutable(value)->GetIntegerValue();
    // The object layer holds 64 bits. Values out of range are clamped, not wrapped: 3000000000
    // becomes 2147483647 and not a negative number.
    if (n > INT32_MAX)
        return INT32_MAX;
    if (n < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(n);
}

// Returns a reference, and for an absent value that is sDefault itself. A temporary passed as the
// default must not be used beyond the full expression of the call.
const PDF::CString& GetStringValue(const PDF::CObject* value, const PDF::CString& sDefault) {
    return IsAbsent(value) ? sDefault : Mutable(value)->GetStringValue();
}

const char* GetNameValue(const PDF::CObject* value, const char* szDefault) {
    return IsAbsent(value) ? szDefault : Mutable(value)->GetName();
}

// Zero for an absent value, so a loop up to the size does not run.
int GetSize(const PDF::CObject* value) { return IsAbsent(value) ? 0 : Mutable(value)->GetSize(); }

bool AcceptsKind(EKind kind, const PDF::CObject* value) {
    switch (kind) {
    case EKind::eName: return IsName(value);
    case EKind::eString: return IsString(value);
    // An indirect stream's value is its dictionary, so it passes; a direct stream does not.
    case EKind::eDictionary: return IsDictionary(value);
    case EKind::eStream: return IsStream(value);
    case EKind::eArray: return IsArray(value);
    case EKind::eInteger: return IsInteger(value);
    // A number alternative takes integers too (widths and CIDs are mostly integers).
    case EKind::eReal: return IsReal(value) || IsInteger(value);
    case EKind::eBoolean: return IsBoolean(value);
    case EKind::eOther: return false;
    }
    return false;
}

namespace {

// One name leads to two functions, the plain one and the resolver, hence two maps with the same
// keys.
struct SNames {
    std::unordered_map<std::type_index, const char*> byType;
    std::unordered_map<std::string, TGetType> byName;
    std::unordered_map<std::string, TGetType> resolverByName;
};

const SNames& Names() {
    // Built on first use, which C++ makes safe between threads, and never deleted, so lookups
    // still work while static objects are destroyed. emplace keeps the first row if a name or type
    // occurs twice.
    static const SNames* const pNames = [] {
        auto* p = new SNames;
        for (int i = 0; i < g_nTypes; ++i) {
            p->byType.emplace(std::type_index(*g_aTypes[i].pType), g_aTypes[i].szName);
            p->byName.emplace(g_aTypes[i].szName, g_aTypes[i].pGetType);
            p->resolverByName.emplace(g_aTypes[i].szName, g_aTypes[i].pResolve);
        }
        return p;
    }();
    return *pNames;
}

}  // namespace

// Gives a printable text in every case: "-" for no type and "?" for one that is not in the table.
const char* GetTypeName(const IContext* pType) {
    if (!pType)
        return "-";
    const auto& names = Names().byType;
    auto it = names.find(std::type_index(typeid(*pType)));
    return it == names.end() ? "?" : it->second;
}

TGetType FindType(const char* szName) {
    // The map is keyed by std::string, which must not be built from a null pointer.
    if (!szName)
        return nullptr;
    const auto& names = Names().byName;
    auto it = names.find(szName);
    return it == names.end() ? nullptr : it->second;
}

// Differs from FindType only in the column used: for a class without a resolver both give the
// plain function.
TGetType FindResolver(const char* szName) {
    if (!szName)
        return nullptr;
    const auto& names = Names().resolverByName;
    auto it = names.find(szName);
    return it == names.end() ? nullptr : it->second;
}

int GetTypeCount() { return g_nTypes; }

// An index out of range gives null, so the table can be walked without knowing its size.
const char* GetTypeNameAt(int i) { return i >= 0 && i < g_nTypes ? g_aTypes[i].szName : nullptr; }

}  // namespace CTX
