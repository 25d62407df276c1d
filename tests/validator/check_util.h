// Running the validator in the test process over a small file the test writes, and reading
// back its findings (code, repeat count, page, object, context, text), conformance and the
// per-object flags; with small builders for pages, content streams and ICC profiles.
#pragma once

#include <cstdarg>
#include <string>
#include <vector>

#include "base/messages.h"
#include "base/text.h"
#include "colour/lcms.h"
#include "pdf/content/contentparser.h"
#include "pdf/document/document.h"
#include "streams/filestream.h"
#include "streams/memorystream.h"
#include "validator/validator.h"
#include "pdf_builder.h"
#include "../common/cputime.h"

namespace checkutil {

inline std::string Utf8(const unsigned short* sz) {
    size_t n = 0;
    while (sz != nullptr && sz[n] != 0)
        ++n;
    std::string out(n * 3 + 4, '\0');
    out.resize(BSE::Utf16ToUtf8(sz, n, &out[0], out.size()));
    while (!out.empty() && out.back() == '\0')
        out.pop_back();
    return out;
}

class CQuietHandler : public BSE::CErrorHandler {
public:
    void OnReport(uint32_t, va_list) override {}
    bool OnHandleError(BSE::IError*) override { return false; }
};

struct SFinding {
    uint32_t m_nCode;
    int m_nCount;
    int m_nPage;
    int m_nObject;
    std::string m_context;
    std::string m_text;
};

struct SResult {
    bool m_bOpened = false;
    bool m_bValidated = false;
    bool m_bConforming = false;
    double m_dSeconds = 0; // CPU seconds of the validation: bounds hold also on a loaded machine
    std::vector<SFinding> m_findings;
    BSE::CPaletteVector m_flags;

    const SFinding* Find(uint32_t nCode) const {
        for (const SFinding& f : m_findings)
            if (f.m_nCode == nCode)
                return &f;
        return nullptr;
    }
    bool Has(uint32_t nCode) const { return Find(nCode) != nullptr; }
    // All codes, for failure messages.
    std::string Codes() const {
        std::string s;
        char sz[64];
        for (const SFinding& f : m_findings) {
            std::snprintf(sz, sizeof sz, "0x%08X x%d ", f.m_nCode, f.m_nCount);
            s += sz + f.m_text + "\n";
        }
        return s;
    }
};

// With bPreAnalysis the run is the converter's pre-analysis (conversion hints, marked objects).
template <class TValidator = PDF::CValidator>
// nFontProgramBound: the document's bound of parsed font programs (0 keeps every one).
SResult Check(const std::string& bytes, PDF::TPDFCompliance nLevel, bool bPreAnalysis = false, int nFontProgramBound = 0) {
    static int nFile = 0;
    const std::string path = pdftest::WriteFile(bytes, "content-" + std::to_string(++nFile));
    PDF::InstallContentServices();
    CQuietHandler handler;
    SResult r;
    {
        BSE::CObjectPtr<BSE::CFileStream> pInput(new BSE::CFileStream(path.c_str(), BSE::CFileStream::eRead, &handler));
        PDF::CDocument document(&handler);
        document.SetFontProgramBound(nFontProgramBound);
        TValidator v(&document);
        v.SetRecordFindings(true);
        if (bPreAnalysis) {
            v.SetMarkErrorObjects(true);
            v.m_bConversionHints = true;
        }
        r.m_bOpened = v.Open(pInput.Get(), PDF::CTextString(), nLevel);
        if (r.m_bOpened) {
            const double start = testtime::ProcessCpuSeconds();
            r.m_bValidated = v.Validate();
            r.m_dSeconds = testtime::ProcessCpuSeconds() - start;
            r.m_bConforming = v.m_bConforming;
            const PDF::CErrorRecorder& rec = v.GetRecorder();
            for (int i = 0; i < rec.GetRecordCount(); ++i) {
                const PDF::CErrorRecord* p = rec.GetRecord(i);
                r.m_findings.push_back({p->m_nCode, p->m_nCount, p->m_nPage, p->m_nObject, Utf8(p->m_szContextDesc),
                                        Utf8(p->m_szMessage)});
            }
            v.TakeObjectFlags(r.m_flags);
        }
        document.Close();
    }
    std::remove(path.c_str());
    return r;
}

inline const std::string& Metadata() {
    static const std::string s = "<< /Type /Metadata /Subtype /XML /Length 0 >>\nstream\n\nendstream";
    return s;
}

inline std::string Stream(const std::string& dict, const std::string& data) {
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// ICC data of the built-in profiles (kind 1 RGB, 2 CMYK), with the header's version and
// device class replaced when given.
inline std::string IccData(int nKind, uint32_t nVersion = 0, const char* szClass = nullptr) {
    std::string data;
    if (nKind == 2) {
        size_t n = 0;
        const unsigned char* p = DOC::Clcms::GetBuiltInCMYKProfileData(n);
        data.assign(reinterpret_cast<const char*>(p), n);
    } else {
        DOC::ClcmsProfile* pProfile = DOC::Clcms::CreateBuiltInRGBProfile();
        BSE::CObjectPtr<BSE::CMemoryStream> pStream(new BSE::CMemoryStream());
        if (pProfile != nullptr && pProfile->Write(pStream.Get())) {
            pStream->Reset();
            char buffer[4096];
            for (size_t n; (n = pStream->Read(reinterpret_cast<unsigned char*>(buffer), sizeof buffer)) > 0;)
                data.append(buffer, n);
        }
        delete pProfile;
    }
    if (data.size() >= 16 && nVersion != 0)
        for (int i = 0; i < 4; ++i)
            data[8 + i] = static_cast<char>(nVersion >> (24 - 8 * i));
    if (data.size() >= 16 && szClass != nullptr)
        for (int i = 0; i < 4; ++i)
            data[12 + i] = szClass[i];
    return data;
}

// A one-page document: catalog 1 (with OutputIntents when an intent object is given, at 6),
// pages 2, page 3, metadata 4, content 5, then the extra objects from 6 on (the intent first).
struct SDoc {
    std::string m_pageResources = "<< >>";
    std::string m_pageExtra;
    std::string m_pagesExtra;
    std::string m_content;
    std::string m_intent; // an output intent dictionary, object 6
    std::string m_intents; // the catalog's OutputIntents array, when not just [6 0 R]
    std::vector<std::string> m_extra;
    int m_nPages = 1;
    std::string m_header = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";

    // The object number the next extra object gets.
    int Next() const { return 6 + (m_intent.empty() ? 0 : 1) + static_cast<int>(m_extra.size()) + (m_nPages - 1); }
    std::string Build() const {
        std::string kids = "3 0 R";
        const int nFirstExtra = 6 + (m_intent.empty() ? 0 : 1);
        std::vector<std::string> objects;
        objects.push_back("<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R" +
                          (!m_intents.empty() ? " /OutputIntents " + m_intents
                           : m_intent.empty() ? std::string()
                                              : std::string(" /OutputIntents [6 0 R]")) + " >>");
        for (int i = 1; i < m_nPages; ++i)
            kids += " " + std::to_string(nFirstExtra + static_cast<int>(m_extra.size()) + i - 1) + " 0 R";
        objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(m_nPages) + m_pagesExtra + " >>");
        const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200]" +
                                 (m_pageResources.empty() ? std::string() : " /Resources " + m_pageResources) +
                                 " /Contents 5 0 R" + m_pageExtra + " >>";
        objects.push_back(page);
        objects.push_back(Metadata());
        objects.push_back(Stream("", m_content));
        if (!m_intent.empty())
            objects.push_back(m_intent);
        objects.insert(objects.end(), m_extra.begin(), m_extra.end());
        for (int i = 1; i < m_nPages; ++i)
            objects.push_back(page);
        return pdftest::BuildPdf(objects, " /ID [<01> <01>]", m_header);
    }
};

// An output intent with the DestOutputProfile of the given object number.
inline std::string Intent(int nProfile) {
    return "<< /Type /OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier (Custom) /Info (test) "
           "/DestOutputProfile " + std::to_string(nProfile) + " 0 R >>";
}

} // namespace checkutil
