// The schema walk of the pdfschema tool: types every entry and element reached from an object.
#pragma once

#include <ostream>

#include "pdf/objects/object.h"
#include "schema/context.h"

namespace pdfschema {

// How deep direct values nest below one indirect object before the walk stops descending (the
// object layer's parser refuses deeper nesting anyway).
constexpr int kMaxDirectDepth = 256;

// Writes one line per entry or element reached from pObject (the object numbered nObjNum,
// typed pType): "PATH OBJNUM TYPE[ weak][ volatile=N]". PATH starts at the number of the
// nearest indirect object ("12/Resources/Font"), OBJNUM is the value's object number or "-",
// TYPE the type's name or "-" (untyped: not entered). Each indirect object is entered once,
// under the first type that reaches it; values are never printed. Answers the line count.
long Walk(PDF::CObject* pObject, int nObjNum, const CTX::IContext* pType, std::ostream& out);

}  // namespace pdfschema
