// A document copy with stamps: the stamper driven the way the converter drives it, for the
// stamp test tool and the tests. Stamping begins before the first page, each copied page is
// stamped, and stamping ends after the catalog was copied (so that the catalog's copy does not
// replace the stamps' private data and layers).
#pragma once

#include "converter/stamper/stamper.h"

namespace PDF {

class CStampingCopier : public CStamper {
public:
    explicit CStampingCopier(BSE::IErrorContext* pErrorContext) : CStamper(pErrorContext) {}

    // The result of BeginStamping (-1 before it ran) and whether every page was stamped.
    int GetBeginResult() const { return m_nBeginResult; }
    bool AllPagesStamped() const { return m_bAllStamped; }

    bool CopyPages(int nFirst, int nLast) override;
    bool CopyPage(int nPage) override;
    bool CopyCatalog() override;

    // Stamps a document opened with OpenInPlace: all pages, then the end of stamping.
    int StampInPlace();

private:
    int m_nBeginResult = -1;
    bool m_bAllStamped = true;
};

} // namespace PDF
