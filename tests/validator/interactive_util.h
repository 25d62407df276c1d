// A one-page document for the checks of annotations, actions, forms, outlines and embedded
// files: catalog 1, Pages 2, page 3, metadata 4 (claiming the part and level), content 5; extra
// objects from 6 on.
#pragma once

#include <string>
#include <vector>

#include "check_util.h"

namespace interactivetest {

struct SInteractiveDoc {
    std::string m_catalog;
    std::string m_page;
    std::string m_content;
    std::string m_resources = "<< >>";
    std::vector<std::string> m_extra;
    std::string m_part = "2";
    std::string m_conformance = "B";
    std::string m_header = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";

    std::string Build() const {
        std::vector<std::string> objects{
            "<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R" + m_catalog + " >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources " + m_resources + " /Contents 5 0 R" +
                m_page + " >>",
            pdftest::MetadataStream(pdftest::XmpPacket(m_part, m_conformance)), checkutil::Stream("", m_content)};
        objects.insert(objects.end(), m_extra.begin(), m_extra.end());
        return pdftest::BuildPdf(objects, " /ID [<01> <01>]", m_header);
    }
};

// The number of findings with the code (repeats counted).
inline int CountOf(const checkutil::SResult& r, uint32_t nCode) {
    int n = 0;
    for (const checkutil::SFinding& f : r.m_findings)
        if (f.m_nCode == nCode)
            n += f.m_nCount;
    return n;
}

} // namespace interactivetest
