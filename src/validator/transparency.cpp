/*
 * Decides whether a page, resource dictionary, form, image or font counts as using transparency,
 * by a depth-first walk that stops at the first hit. CWalk::Resources looks through graphics
 * states, patterns, XObjects and fonts; Form and Font lead back to it with the resources of the
 * object they examine, so nested objects are covered by mutual recursion. The walk object carries
 * the numbers of the objects already met and the nesting depth, which Form and Font consult
 * through Enter before they take the path lock. The set starts empty for each question.
 */
#include "validator/transparency.h"

#include <cstring>
#include <unordered_set>

#include "base/trace.h"
#include "images/object/image.h"
#include "pdf/document/page.h"

namespace PDF {

namespace {

constexpr const char* kComponent = "PDF/A Transparency Test";
// Direct dictionaries cannot loop; indirect ones are locked on the path. The bound only ends
// absurdly deep chains of distinct objects.
constexpr int kMaxDepth = 256;

bool IsNamed(const CObjectPtr& p, const char* sz) {
    return !p.IsNull() && p->IsName() && std::strcmp(p->GetName(), sz) == 0;
}

// The default stands in for a missing entry as well as for one that is not a number: with 1.0, an
// absent or malformed alpha counts as opaque.
double NumberOr(const CObjectPtr& p, double d) {
    return !p.IsNull() && (p->IsInteger() || p->IsReal()) ? p->GetRealValue() : d;
}

class CWalk {
public:
    bool Resources(const CObjectPtr& pResources);
    bool Form(const CObjectPtr& pStream);
    bool Font(const CObjectPtr& pFont);
    static bool Image(const CObjectPtr& pImage);

private:
    // False when the object was examined already in this question or lies too deep.
    bool Enter(CObject* p);

    std::unordered_set<int> m_seen;
    int m_nDepth = 0;
};

// Locks an indirect object while it is examined.
class CPathLock {
public:
    // An object that is already locked is not taken over: m_p stays null and the destructor leaves
    // the other holder's lock in place.
    explicit CPathLock(CObject* p) : m_p(p != nullptr && p->IsIndirect() && !p->IsLocked() && p->Lock() ? p : nullptr) {}
    ~CPathLock() {
        if (m_p != nullptr)
            m_p->Unlock();
    }
    bool IsHeld() const { return m_p != nullptr; }
    CPathLock(const CPathLock&) = delete;
    CPathLock& operator=(const CPathLock&) = delete;

private:
    CObject* m_p;
};

struct SDepth {
    int& m_n;
    explicit SDepth(int& n) : m_n(n) { ++m_n; }
    ~SDepth() { --m_n; }
};

bool CWalk::Enter(CObject* p) {
    // The depth is tested before the number is recorded, so an object turned away for its depth
    // can still be examined when a shorter path leads to it later.
    if (m_nDepth >= kMaxDepth)
        return false;
    return !p->IsIndirect() || m_seen.insert(p->GetObjNumber()).second;
}

bool CWalk::Resources(const CObjectPtr& pResources) {
    if (pResources.IsNull() || !pResources->IsDictionary())
        return false;
    // Form and Resources each take a level, so a chain of forms below a page's resources ends
    // after 128: the first enters at depth 1, the 128th at 255, and the next would enter at 257.
    SDepth depth(m_nDepth);
    CObjectPtr pGS = pResources["ExtGState"];
    if (!pGS.IsNull() && pGS->IsDictionary())
        for (int pos = pGS->GetBegin(); pos != pGS->GetEnd(); pos = pGS->GetNext(pos)) {
            CObjectPtr g = pGS->GetValue(pos);
            if (g.IsNull() || !g->IsDictionary())
                continue;
            CObjectPtr pSMask = g["SMask"];
            // A soft mask is given as a dictionary; the name None, which switches masking off,
            // falls through.
            if (!pSMask.IsNull() && pSMask->IsDictionary())
                return true;
            if (NumberOr(g["ca"], 1.0) < 1.0 || NumberOr(g["CA"], 1.0) < 1.0)
                return true;
            CObjectPtr pBM = g["BM"];
            // A blend mode may come wrapped in an array: [/Multiply] is unwrapped to the name
            // Multiply and counts, while [/Normal] does not.
            if (!pBM.IsNull() && pBM->IsArray() && pBM->GetSize() == 1)
                pBM = pBM[0];
            if (!pBM.IsNull() && pBM->IsName() && !IsNamed(pBM, "Normal") && !IsNamed(pBM, "Compatible"))
                return true;
        }
    CObjectPtr pPatterns = pResources["Pattern"];
    if (!pPatterns.IsNull() && pPatterns->IsDictionary())
        for (int pos = pPatterns->GetBegin(); pos != pPatterns->GetEnd(); pos = pPatterns->GetNext(pos)) {
            CObjectPtr p = pPatterns->GetValue(pos);
            CObjectPtr pType = p["PatternType"];
            if (!pType.IsNull() && pType->IsInteger() && pType->GetIntegerValue() == 1 && Form(p))
                return true;
        }
    CObjectPtr pXObjects = pResources["XObject"];
    if (!pXObjects.IsNull() && pXObjects->IsDictionary())
        for (int pos = pXObjects->GetBegin(); pos != pXObjects->GetEnd(); pos = pXObjects->GetNext(pos)) {
            CObjectPtr p = pXObjects->GetValue(pos);
            if (p.IsNull())
                continue;
            CObjectPtr pSubtype = p["Subtype"];
            if (IsNamed(pSubtype, "Form")) {
                if (Form(p))
                    return true;
            } else if (IsNamed(pSubtype, "Image")) {
                if (Image(p))
                    return true;
            } else
                BSE_TRACE("I", kComponent, "Invalid XObject /Subtype %s.",
                          !pSubtype.IsNull() && pSubtype->IsName() ? pSubtype->GetName() : "");
        }
    CObjectPtr pFonts = pResources["Font"];
    if (!pFonts.IsNull() && pFonts->IsDictionary())
        for (int pos = pFonts->GetBegin(); pos != pFonts->GetEnd(); pos = pFonts->GetNext(pos))
            if (Font(pFonts->GetValue(pos)))
                return true;
    return false;
}

bool CWalk::Form(const CObjectPtr& pStream) {
    // Enter records the object, so it comes last: an object that fails an earlier test leaves no
    // trace in m_seen.
    if (pStream.IsNull() || !pStream->IsStream() || pStream->IsLocked() || !Enter(pStream.Get()))
        return false;
    CPathLock lock(pStream.Get());
    SDepth depth(m_nDepth);
    if (Resources(pStream["Resources"]))
        return true;
    return IsNamed(pStream["Group"]["S"], "Transparency");
}

bool CWalk::Image(const CObjectPtr& pImage) {
    if (pImage.IsNull())
        return false;
    CObjectPtr pSMask = pImage["SMask"];
    if (!pSMask.IsNull() && pSMask->IsStream())
        return true;
    if (!CImage(pImage).GetMaskAppliedAsSoftMask().IsNull())
        return true;
    CObjectPtr pInData = pImage["SMaskInData"];
    // In JPEG 2000 images the soft mask may be part of the image data: values 1 and 2 say so, 0
    // means that there is none to use.
    return !pInData.IsNull() && pInData->IsInteger() && pInData->GetIntegerValue() > 0;
}

bool CWalk::Font(const CObjectPtr& pFont) {
    if (pFont.IsNull() || !pFont->IsDictionary())
        return false;
    CObjectPtr pProcs = pFont["CharProcs"];
    // Only Type 3 fonts have glyph procedures; other fonts leave here before they are recorded or
    // locked.
    if (pProcs.IsNull() || !pProcs->IsDictionary())
        return false;
    // The font is on the path while its resources and glyph procedures are examined, so a font
    // whose resources name the font itself ends here.
    if (pFont->IsLocked() || !Enter(pFont.Get()))
        return false;
    CPathLock lock(pFont.Get());
    SDepth depth(m_nDepth);
    if (Resources(pFont["Resources"]))
        return true;
    for (int pos = pProcs->GetBegin(); pos != pProcs->GetEnd(); pos = pProcs->GetNext(pos))
        if (Form(pProcs->GetValue(pos)))
            return true;
    return false;
}

} // namespace

bool PageUsesTransparency(const CObjectPtr& pPage) {
    return !pPage.IsNull() && pPage->IsDictionary() &&
           PageUsesTransparency(pPage, GetInheritedEntry(pPage.Get(), "Resources"));
}

bool PageUsesTransparency(const CObjectPtr& pPage, const CObjectPtr& pResources) {
    if (pPage.IsNull() || !pPage->IsDictionary())
        return false;
    // One walk serves the page's resources and its annotation appearances, so an indirect form
    // shared between them is examined once.
    CWalk walk;
    if (walk.Resources(pResources))
        return true;
    CObjectPtr pAnnots = pPage["Annots"];
    if (pAnnots.IsNull() || !pAnnots->IsArray())
        return false;
    for (int i = 0, n = pAnnots->GetSize(); i < n; ++i) {
        CObjectPtr pAP = pAnnots[i]["AP"];
        if (pAP.IsNull() || !pAP->IsDictionary() || pAP->IsStream())
            continue;
        for (int pos = pAP->GetBegin(); pos != pAP->GetEnd(); pos = pAP->GetNext(pos)) {
            CObjectPtr pEntry = pAP->GetValue(pos);
            if (pEntry.IsNull())
                continue;
            // An appearance entry is either one stream or a dictionary of streams by state, such
            // as On and Off of a check box. The states are examined without regard to which one is
            // current.
            if (pEntry->IsStream()) {
                if (walk.Form(pEntry))
                    return true;
            } else if (pEntry->IsDictionary()) {
                for (int k = pEntry->GetBegin(); k != pEntry->GetEnd(); k = pEntry->GetNext(k))
                    if (walk.Form(pEntry->GetValue(k)))
                        return true;
            }
        }
    }
    return false;
}

bool ResourcesUseTransparency(const CObjectPtr& pResources) { return CWalk().Resources(pResources); }
bool FormUsesTransparency(const CObjectPtr& pStream) { return CWalk().Form(pStream); }
bool ImageUsesTransparency(const CObjectPtr& pImage) { return CWalk::Image(pImage); }
bool Type3FontUsesTransparency(const CObjectPtr& pFont) { return CWalk().Font(pFont); }

} // namespace PDF
