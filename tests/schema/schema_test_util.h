// Values for the schema tests: direct objects and an indirect stream over a test file.
#pragma once

#include <string>

#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/indirect.h"
#include "pdf/objects/streamobjects.h"
#include "pdf/objects/values.h"
#include "schema/schema.h"
#include "streams/memorystream.h"

namespace schematest {

inline PDF::CObjectPtr Name(const char* s) { return PDF::CObjectPtr(new PDF::CNameObject(s)); }
inline PDF::CObjectPtr Str(const char* s) {
    return PDF::CObjectPtr(new PDF::CStringObject(s, static_cast<int>(std::char_traits<char>::length(s))));
}
inline PDF::CObjectPtr Int(int n) { return PDF::CObjectPtr(new PDF::CIntegerObject(n)); }
inline PDF::CObjectPtr Real(double d) { return PDF::CObjectPtr(new PDF::CRealObject(d)); }
inline PDF::CObjectPtr Bool(bool b) { return PDF::CObjectPtr(new PDF::CBooleanObject(b)); }
inline PDF::CObjectPtr Dict() { return PDF::CObjectPtr(new PDF::CDictionaryObject()); }
inline PDF::CObjectPtr Array() { return PDF::CObjectPtr(new PDF::CArrayObject()); }
// A direct stream object (no dictionary of its own).
inline PDF::CObjectPtr DirectStream() {
    BSE::CObjectPtr<BSE::CMemoryStream> data(new BSE::CMemoryStream("x", 1));
    return PDF::CObjectPtr(new PDF::CStreamObject(data.Get()));
}

// The prototype of T as the schema answers it.
template <class T>
const CTX::IContext* Proto() {
    return CTX::CUnique<T>::GetInstance();
}

}  // namespace schematest
