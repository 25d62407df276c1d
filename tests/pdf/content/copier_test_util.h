// Copies the content of page 1 of a small PDF file through a content copier into a new
// document, and keeps what was written and the target resources.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "content_test_util.h"
#include "pdf/content/contentcopier.h"
#include "pdf/objects/copier.h"
#include "pdf/objects/dictionary.h"

namespace contenttest {

using doctest::SCreated;

template <class TCopier = PDF::CContentCopier> struct SCopied {
    std::unique_ptr<SOpened> m_pSource;
    std::unique_ptr<SCreated> m_pTarget;
    std::unique_ptr<PDF::CObjectCopier> m_pOwner;
    std::unique_ptr<TCopier> m_pCopier;
    PDF::CObjectPtr m_pResources;
    std::string m_out;
    bool m_bResult = false;

    // prepare: called with the copier and the target resources before Copy.
    SCopied(const std::string& content, const std::string& resources = "",
            const std::vector<std::string>& extra = {}, PDF::TPDFCompliance nTarget = 0,
            const std::function<void(TCopier&, PDF::CObject*)>& prepare = nullptr) {
        PDF::InstallContentServices();
        m_pSource.reset(new SOpened(PagePdf(content, resources, extra)));
        m_pTarget.reset(new SCreated(nTarget));
        PDF::CDocument* pSource = m_pSource->m_pDocument.get();
        PDF::CDocument* pTarget = m_pTarget->m_pDocument.get();
        m_pOwner.reset(new PDF::CObjectCopier(pSource->GetFile(), pTarget->GetFile()));
        PDF::CPage page = pSource->GetPage(1);
        BSE::CObjectPtr<PDF::IByteStream> pContents = page.GetContents();
        m_pCopier.reset(
            new TCopier(pSource, pContents, BSE::CRect(0, 0, 200, 200), 0, pTarget, m_pOwner.get()));
        m_pResources = new PDF::CDictionaryObject();
        if (prepare)
            prepare(*m_pCopier, m_pResources.Get());
        PDF::CParserContext source(pSource, page.GetResourcesDict());
        PDF::CGeneratorContext target(m_pResources);
        BSE::CObjectPtr<BSE::CMemoryStream> pOutput(new BSE::CMemoryStream());
        m_bResult = m_pCopier->Copy(&source, &target, pOutput, false);
        m_out.resize(static_cast<size_t>(pOutput->GetLength()));
        pOutput->ReadAt(0, reinterpret_cast<unsigned char*>(m_out.data()), m_out.size());
    }
    ~SCopied() {
        m_pCopier.reset();
        m_pOwner.reset();
        m_pTarget.reset();
        m_pSource.reset();
    }
    // The target entry of a category and name, or null.
    PDF::CObjectPtr Resource(const char* szCategory, const char* szName) const {
        PDF::CObjectPtr p = m_pResources[szCategory];
        return p.IsNull() ? p : p[szName];
    }
    bool Has(const std::string& s) const { return m_out.find(s) != std::string::npos; }
};

} // namespace contenttest
