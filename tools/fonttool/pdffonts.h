// What the PDF commands of fonttool share: opening a document and finding its font
// dictionaries (page resources, forms, patterns, soft masks, Type 3 resources, annotation
// appearances and the form fields' default resources), each once.
#pragma once

#include <cstring>
#include <functional>
#include <set>
#include <vector>

#include "base/object.h"
#include "pdf/document/document.h"
#include "pdf/objects/object.h"
#include "streams/filestream.h"
#include "text/cmaps/cmapencoding.h"
#include "text/fonts/font.h"
#include "../common/toollog.h"

namespace fonttool {

// Visits a document's resource dictionaries recursively and hands each font dictionary it meets to
// a callback; the free function below opens the document to walk. Pages come first, each with its
// annotations' appearances, and the form's default resources last. Both kinds of path end in
// WalkResources, which reports a font before it descends into that font's own resources. One set
// of seen objects serves the whole walk, so a font shared by ten pages is reported at the first of
// them, and a second WalkDocument on the same walker skips what the first one saw.
class CFontWalker {
public:
    using FFont = std::function<void(PDF::CObject* pFont)>;
    explicit CFontWalker(FFont onFont) : m_onFont(std::move(onFont)) {}

    void WalkDocument(PDF::CDocument& document) {
        const int nPages = document.GetPageCount();
        for (int n = 1; n <= nPages; ++n) {
            PDF::CPage page = document.GetPage(n);
            WalkResources(page.GetResourcesDict(), 0);
            PDF::CObjectPtr pAnnots = Entry(page.GetObject(), "Annots");
            if (!pAnnots.IsNull() && pAnnots->IsArray()) {
                const int nAnnots = pAnnots->GetSize();
                for (int i = 0; i < nAnnots; ++i)
                    WalkAppearance(Entry(pAnnots[i], "AP"), 0);
            }
        }
        WalkResources(Entry(Entry(document.GetCatalog(), "AcroForm"), "DR"), 0);
    }

private:
    static constexpr int kMaxDepth = 32;

    // Gives null for a null or non-dictionary parent, so lookups can be nested without a test at
    // each step.
    static PDF::CObjectPtr Entry(PDF::CObject* p, const char* szKey) {
        if (BSE::IsNull(p) || !p->IsDictionary())
            return PDF::CObjectPtr();
        return (*p)[szKey];
    }

    // Each object once; the walker keeps what it saw, so that no address is used twice.
    bool Once(PDF::CObject* p) {
        // Testing also marks the object, so callers put this condition last: an object refused for
        // its depth stays unmarked and can still be reached by a shorter path.
        if (BSE::IsNull(p) || !m_seen.insert(p).second)
            return false;
        m_held.push_back(PDF::CObjectPtr(p));
        return true;
    }

    void WalkAppearance(PDF::CObject* pAP, int nDepth) {
        // Depth 0 is the AP dictionary, 1 its entries and 2 the appearance states below an entry;
        // anything deeper is ignored.
        if (BSE::IsNull(pAP) || !pAP->IsDictionary() || nDepth > 2 || !Once(pAP))
            return;
        // A stream passes the dictionary test too, so it must be caught here before its keys are
        // walked as states.
        if (pAP->IsStream()) {
            WalkResources(Entry(pAP, "Resources"), nDepth + 1);
            return;
        }
        for (int pos = pAP->GetBegin(); pos != pAP->GetEnd(); pos = pAP->GetNext(pos))
            WalkAppearance(pAP->GetValue(pos), nDepth + 1);
    }

    void WalkResources(PDF::CObject* pResources, int nDepth) {
        if (BSE::IsNull(pResources) || !pResources->IsDictionary() || nDepth > kMaxDepth || !Once(pResources))
            return;
        PDF::CObjectPtr pFonts = Entry(pResources, "Font");
        if (!pFonts.IsNull() && pFonts->IsDictionary()) {
            for (int pos = pFonts->GetBegin(); pos != pFonts->GetEnd(); pos = pFonts->GetNext(pos)) {
                PDF::CObjectPtr pFont = pFonts->GetValue(pos);
                if (pFont.IsNull() || !pFont->IsDictionary() || !Once(pFont))
                    continue;
                m_onFont(pFont);
                WalkResources(Entry(pFont, "Resources"), nDepth + 1);
            }
        }
        for (const char* szCategory : {"XObject", "Pattern"}) {
            PDF::CObjectPtr pCategory = Entry(pResources, szCategory);
            if (pCategory.IsNull() || !pCategory->IsDictionary())
                continue;
            for (int pos = pCategory->GetBegin(); pos != pCategory->GetEnd(); pos = pCategory->GetNext(pos)) {
                PDF::CObjectPtr p = pCategory->GetValue(pos);
                // The form or pattern itself is not marked, only its resources; a form that lists
                // itself stops there.
                WalkResources(Entry(p, "Resources"), nDepth + 1);
            }
        }
        PDF::CObjectPtr pStates = Entry(pResources, "ExtGState");
        if (!pStates.IsNull() && pStates->IsDictionary()) {
            for (int pos = pStates->GetBegin(); pos != pStates->GetEnd(); pos = pStates->GetNext(pos)) {
                // A soft mask given as a name instead of a dictionary yields null here and ends
                // the branch.
                PDF::CObjectPtr pGroup = Entry(Entry(pStates->GetValue(pos), "SMask"), "G");
                WalkResources(Entry(pGroup, "Resources"), nDepth + 1);
            }
        }
    }

    FFont m_onFont;
    std::set<PDF::CObject*> m_seen;
    std::vector<PDF::CObjectPtr> m_held;
};

// Opens the file (the font services installed first); false when it does not open.
inline bool OpenPdf(PDF::CDocument& document, BSE::CObjectPtr<BSE::CFileStream>& pInput, const char* szFile,
                    const char* szPassword, tooltable::SLog& log) {
    // The stream goes to the caller's pointer, so it is not released when this function returns.
    pInput = new BSE::CFileStream(szFile, BSE::CFileStream::eRead, &log.m_handler);
    if (!pInput->IsValid())
        return false;
    return document.Open(pInput.Get(), PDF::CTextString(PDF::CString(szPassword)), false);
}

} // namespace fonttool
