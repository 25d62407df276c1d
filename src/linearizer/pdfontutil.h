// Small value helpers of the PD layer's font and text code.
#pragma once

#include <cstdint>

#include "linearizer/pdfile.h"
#include "linearizer/pdobj.h"
#include "linearizer/pdvalue.h"

// The value, or the value of the object a reference points to (held by the handle).
inline const PDValue* PDResolveValue(const PDValue* v, PDObjHandle& handle) {
    if (v != nullptr && v->Type() == PDValue::eReference) {
        handle.Set(v->Number());
        return handle.Get() != nullptr ? handle.Get()->Value() : nullptr;
    }
    return v;
}

// The dictionary of a value, or null.
inline PDDict* PDDictOf(const PDValue* v) {
    return v != nullptr && v->Type() == PDValue::eDictionary ? v->Dict() : nullptr;
}

// Whether a value is a name (or other token) with exactly this text.
inline bool PDIsName(const PDValue* v, const char* text) {
    return v != nullptr && v->Type() == PDValue::eToken && v->Text().Compare(text) == 0;
}

// Whether a value is a number (an integer, or a token that reads as one).
inline bool PDIsNumber(const PDValue* v) {
    if (v == nullptr)
        return false;
    if (v->Type() == PDValue::eInteger)
        return true;
    if (v->Type() != PDValue::eToken || v->Text().Length() == 0)
        return false;
    const unsigned char c = v->Text()[0];
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.';
}
