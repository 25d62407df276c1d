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
// under the first type that reaches it; a weak back reference is listed but not entered; values
// are never printed. Answers the line count.
long Walk(PDF::CObject* pObject, int nObjNum, const CTX::IContext* pType, std::ostream& out);

// Walks a document from its catalog (the trailer's Root) typed as the catalog, then from the
// trailer's Encrypt dictionary typed by CTX::CEncrypt::GetType, then from the trailer's Info
// dictionary typed by the lookup of CTX::CInfo (its line names the type "CInfo"). Encrypt and
// Info are listed under their object numbers, or under "Encrypt" and "Info" when direct;
// objects an earlier walk entered are not entered again. Answers the line count, or -1 when the
// trailer has no Root dictionary.
long WalkDocument(PDF::CObject* pTrailer, std::ostream& out);

// Writes one line per dictionary reached from the catalog's AcroForm Fields and their Kids:
// "OBJNUM CLASS KIND", OBJNUM the object number or "-", CLASS the name of the class
// CFormField::GetType answers, KIND "terminal", "signature" or "non-terminal" as the forms
// code's classification decides it ("none" for a dictionary with a Fields entry, which the
// forms code never takes as a field). Each indirect dictionary is listed once; the nesting is
// bounded by kMaxDirectDepth. The forms code's classification must be installed. Answers the
// line count.
long ListFields(PDF::CObject* pCatalog, std::ostream& out);

}  // namespace pdfschema
