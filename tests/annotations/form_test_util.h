// Documents with interactive forms for the field-tree tests, and the trace recorder that shows
// what loading reported.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "annot_doc_util.h"
#include "annotations/formfield.h"
#include "base/trace.h"
#include "../base/trace_capture.h"

namespace formtest {

// Object 1 the catalog with AcroForm << /Fields [fields] acroExtra >>, 2 the page tree, 3 the
// page whose Annots are the widgets (objects 4 ...), then the extra objects. Object `ap` (the
// last extra object made by Ap) is a small appearance stream.
inline std::string FormPdf(const std::vector<std::string>& widgets, const std::vector<std::string>& extra,
                           const std::string& fields, const std::string& acroExtra = "",
                           const std::string& header = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n") {
    return annottest::AnnotatedPdf(widgets, extra, "/AcroForm << /Fields [" + fields + "] " + acroExtra + " >>", header);
}

inline std::string Ap() { return annottest::StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "0 0 m"); }

// A widget dictionary on page 3 (parent may be empty) with normal states named in `states`
// (all drawn by object ap) and the AS (empty: none).
inline std::string Widget(const std::string& parent, const std::vector<std::string>& states, const std::string& as,
                          int ap, const std::string& extra = "") {
    std::string s = "<< /Type /Annot /Subtype /Widget /Rect [10 10 30 30] /P 3 0 R ";
    if (!parent.empty())
        s += "/Parent " + parent + " ";
    if (!states.empty()) {
        s += "/AP << /N << ";
        for (const std::string& st : states)
            s += "/" + st + " " + std::to_string(ap) + " 0 R ";
        s += ">> >> ";
    }
    if (!as.empty())
        s += "/AS /" + as + " ";
    return s + extra + ">>";
}

// While it lives, traces go to a file; Has answers whether a text was written.
struct STraces : pdfa_test::CTraceCapture {
    bool Has(const std::string& text) const { return Contains(text); }
};

// The opened form document.
struct SForm : annottest::SAnnotated {
    explicit SForm(const std::string& pdf) : annottest::SAnnotated(pdf) { PDF::InstallFormFieldServices(); }
    PDF::CFormFieldRoot* Root() { return m_pDocument->GetFormFields(false); }
    PDF::CFormField* Field(const char16_t* szName) {
        PDF::CFormFieldRoot* p = Root();
        return p != nullptr ? p->FindField(szName) : nullptr;
    }
    template <class T> T* As(const char16_t* szName) { return dynamic_cast<T*>(Field(szName)); }
};

inline std::string Utf8(const std::u16string& s) {
    std::string out;
    for (char16_t c : s)
        out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

} // namespace formtest
