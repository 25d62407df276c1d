// The schema's classification of form-field dictionaries for the forms code.
#pragma once

#include "pdf/objects/object.h"

namespace CTX {

// The forms code's field type of a dictionary (PDF::ESchemaFieldType) from the class that
// CFormField::GetType answers, tested in this order: a terminal field, a field merged with its
// widget, a signature field, a signature field merged with its widget; anything else, no
// answer included, eSchemaNone (a sub-form).
int ClassifyFormField(PDF::CObject* pDictionary);

// Installs ClassifyFormField as the forms code's classification (called by PDF::InstallServices).
// Idempotent.
void InstallFormFieldClassification();

}  // namespace CTX
