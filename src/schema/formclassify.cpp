/*
 * Translates the class that the schema picks for a form-field dictionary into the forms code's
 * integer constant, and hands that translation to the forms code as a function pointer.
 */
#include "schema/formclassify.h"

#include "annotations/annotation.h"
#include "annotations/formfield.h"
#include "pdf/document/page.h"
#include "schema/schema.h"

namespace CTX {

int ClassifyFormField(PDF::CObject* pDictionary) {
    const IContext* pType = CFormField::GetType(pDictionary);
    // A null pType needs no test of its own: dynamic_cast of a null pointer gives null, so it
    // falls through to eSchemaNone.
    if (dynamic_cast<const CTerminalFormField*>(pType))
        return PDF::eSchemaTerminal;
    if (dynamic_cast<const CFormFieldWidgetAnnot*>(pType))
        return PDF::eSchemaFieldWidget;
    if (dynamic_cast<const CSignatureFormField*>(pType))
        return PDF::eSchemaSignatureField;
    if (dynamic_cast<const CSigFieldWidgetAnnot*>(pType))
        return PDF::eSchemaSignatureWidget;
    return PDF::eSchemaNone;
}

void InstallFormFieldClassification() { PDF::SetFieldTypeResolver(&ClassifyFormField); }


}  // namespace CTX
