// What the content-editing model needs of the document-model copier: the copies of
// paths, fonts and soft masks into the target document and the target's creation of a
// transparency group. Each copy answers none on failure.
#pragma once

#include "base/errorcontext.h"
#include "base/geometry.h"
#include "base/object.h"
#include "docmodel/interfaces/interfaces.h"

namespace PDF::Edit {

class CTextHelperCache;

class ICopier {
public:
    virtual ~ICopier() = default;
    virtual BSE::IErrorContext* GetErrorContext() = 0;
    virtual BSE::CObjectPtr<DOC::IPath> CopyPath(DOC::IPath* path) = 0;
    // The copy of a DOC::IFont.
    virtual BSE::CObjectPtr<BSE::IObject> CopyFont(BSE::IObject* font) = 0;
    virtual BSE::CObjectPtr<DOC::ISoftMask> CopySoftMask(DOC::ISoftMask* mask) = 0;
    virtual BSE::CObjectPtr<DOC::ITransparencyGroup> CreateGroup(const BSE::CRect& box,
                                                                 const BSE::CTransformMatrix& matrix,
                                                                 BSE::IObject* colorSpace, int flags) = 0;
    // The text helper cache of the copier's target, or none.
    virtual CTextHelperCache* GetTextHelperCache() { return nullptr; }
};

} // namespace PDF::Edit
