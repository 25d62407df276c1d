// The legacy stamp loader: an older way of loading a stamp file that builds, for each stamp,
// a list of ready content operators of the graphics writer instead of the stamp model. It knows
// translate, rotate, transform, filltext, stroketext and image, with no layout, text fields,
// links or placement. No run of the stamper calls it.
//
// The stamp file is read as the stamp-file parser reads it (size limit, no DTD or entities);
// font and image files resolve against the stamp file's folder and must stay inside it or a
// folder the policy allows.
#pragma once

#include <memory>
#include <vector>

#include "converter/stamper/stampparser.h"
#include "pdf/content/graphicswriter.h"

namespace PDF {

class CCreator;

// One stamp: its operators (owned) and page flags (first 1, last 2, even 4, odd 8, all 12,
// not_first 16, not_last 32).
class CStamp : public std::vector<std::unique_ptr<COperator>> {
public:
    explicit CStamp(int nPageFlags) : m_nPageFlags(nPageFlags) {}
    int m_nPageFlags;
};

// The stamps of a file and the graphics writer whose paints and strokes they use.
class CStamps : public std::vector<std::unique_ptr<CStamp>> {
public:
    explicit CStamps(CCreator* pDocument);
    CCreator* m_pDocument;
    std::unique_ptr<CGraphics> m_pGraphics;
};

class CStampLoader {
public:
    CStampLoader(CStamps* pStamps, const char* szPath, const CStampPathPolicy* pPolicy);
    // False when the file cannot be read or has no document element.
    bool Traverse();

private:
    void OnStart(XML::CElement* pElement, int nDepth);
    void OnEnd(XML::CElement* pElement, int nDepth);
    void Walk(XML::CElement* pElement, int nDepth);
    BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> OpenFile(const std::string& value) const;

    CStamps* m_pStamps;
    CStamp* m_pStamp = nullptr;
    CStampPathPolicy m_policy;
    BSE::CAPIErrorHandler m_handler;
    BSE::CObjectPtr<XML::CDocument> m_pDocument;
};

// Loads the stamps of the file; the policy defaults to the file's own folder.
bool LoadStamps(CStamps& stamps, const char* szPath, const CStampPathPolicy* pPolicy = nullptr);

} // namespace PDF
