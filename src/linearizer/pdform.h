// Form fields of the document side: the field node an output document keeps for each field
// and widget of the copied pages, the full field name, and the copy of an input's default
// form resources.
#pragma once

#include <cstdint>

#include "linearizer/pdobj.h"
#include "linearizer/pdstring.h"

class PDFile;
class PDFInput;
class PDFOutput;

// A field or widget kept by an output (kind 3); its value's references are output numbers.
class PDFormFieldObj : public PDObj {
public:
    enum { eFormField = 3 };
    // Takes over the value.
    PDFormFieldObj(std::int64_t number, PDValue* value, const PDString& name, PDFile* source);
    // A copy of the field of the source with its references mapped into the output.
    PDFormFieldObj(const PDObj& field, PDFOutput& output, PDFInput* source);
    // A /Rect given by reference becomes a direct array.
    void ResolveRect(PDFile* source);
    PDAttr* Dict() const {
        return m_value != nullptr && m_value->Type() == PDValue::eDictionary ? m_value->Dict() : nullptr;
    }
    PDString m_fullName;
};

// The dotted full name: the field's /T after the /T of each ancestor (loops in /Parent end
// the climb).
void BuildFieldName(const PDObj& field, PDFile* source, PDString& name);

// The fonts (or the one font of the name) and the encoding of the source's /AcroForm /DR,
// copied into the output's form resources; the first input naming a font wins.
void CopyFormResources(PDFInput& source, PDFOutput& output, const char* fontName);

// Whether a prepared value is a widget annotation or a field dictionary with kids.
bool PDIsFieldValue(const PDValue* value);
