// Documents with annotations for the loading, storing and query tests.
#pragma once

#include <string>
#include <vector>

#include "../pdf/document/document_test_util.h"
#include "annotations/annotation.h"
#include "pdf/document/page.h"
#include "pdf/objects/pdffile.h"

namespace annottest {

// Object 1 the catalog (with the extra entries), 2 the page tree, 3 the page whose Annots are
// objects 4, 5, ... (the annotation bodies), then the extra objects.
inline std::string AnnotatedPdf(const std::vector<std::string>& annotations, const std::vector<std::string>& extra = {},
                                const std::string& catalogExtra = "", const std::string& header = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n") {
    std::string annots;
    for (size_t i = 0; i < annotations.size(); ++i)
        annots += std::to_string(i + 4) + " 0 R ";
    std::vector<std::string> bodies = {
        "<< /Type /Catalog /Pages 2 0 R " + catalogExtra + " >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Annots [" + annots + "] >>",
    };
    bodies.insert(bodies.end(), annotations.begin(), annotations.end());
    bodies.insert(bodies.end(), extra.begin(), extra.end());
    return readertest::MakePdf(bodies, "", header);
}

inline std::string StreamBody(const std::string& dict, const std::string& data) {
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// The opened document and its first page's annotations.
struct SAnnotated : doctest::SOpened {
    explicit SAnnotated(const std::string& pdf) : doctest::SOpened(pdf) { PDF::InstallAnnotationServices(); }
    PDF::CPage Page() { return m_pDocument->GetPage(1); }
    PDF::CAnnotationModel* Annotation(int i) { return dynamic_cast<PDF::CAnnotationModel*>(Page().GetAnnotation(i)); }
    PDF::CObjectPtr Object(int n) { return m_pDocument->GetFile()->GetObject(n, 0); }
};

} // namespace annottest
