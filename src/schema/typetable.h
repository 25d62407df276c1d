// The table of the schema's type names (generated into classes.cpp).
#pragma once

#include <typeinfo>

#include "schema/context.h"

namespace CTX {

struct STypeEntry {
    const char* szName;
    const std::type_info* pType;
    TGetType pGetType;  // the plain one: the class's prototype for a value
    TGetType pResolve;  // the class's resolver where it has one, else the plain one
};

extern const STypeEntry g_aTypes[];
extern const int g_nTypes;

}  // namespace CTX
