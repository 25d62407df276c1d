/*
 * Puts a stamping run around the base class's copy steps, or does it in place, noting the begin
 * result and failed pages without stopping the copy.
 */
#include "converter/stamper/stampcopier.h"

namespace PDF {

bool CStampingCopier::CopyPages(int nFirst, int nLast) {
    m_nBeginResult = BeginStamping(false);
    return CStamper::CopyPages(nFirst, nLast);
}

bool CStampingCopier::CopyPage(int nPage) {
    CObjectPtr pSource = GetInput()->GetPageTree()->GetPage(nPage);
    if (!CStamper::CopyPage(nPage))
        return false;
    if (pSource.IsNull() || GetStamps().empty())
        return true;
    // The stamp goes on the page's copy, found by the source's object number, so copying comes
    // first.
    CObjectPtr pPage = GetOutputFile()->GetCopiedObject(GetInputFile(), pSource->GetObjNumber());
    if (!pPage.IsNull() && !StampPage(nPage, pPage.Get()))
        m_bAllStamped = false;
    return true;
}

bool CStampingCopier::CopyCatalog() {
    const bool b = CStamper::CopyCatalog();
    EndStamping();
    return b;
}

int CStampingCopier::StampInPlace() {
    m_nBeginResult = BeginStamping(true);
    StampAllPages();
    EndStamping();
    return m_nBeginResult;
}

} // namespace PDF
