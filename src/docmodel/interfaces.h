// The document model's abstract interfaces over contents, paths, shadings, transparency
// groups, soft masks, pages and documents, and the push counterpart of the extractor.
//
// Header only and kept low (reference counting, geometry and the error context), so
// that the content-editing model and its test doubles can use them before the document
// model that implements them over PDF objects exists.
#pragma once

#include "base/errorcontext.h"
#include "base/geometry.h"
#include "base/object.h"
#include "docmodel/extractor.h"

namespace DOC {

struct COperator;

// The push iterator: every Put appends one item; the caller keeps its copy.
template <class T> class IGenerator : public virtual BSE::IObject {
public:
    ~IGenerator() override = default;
    virtual void Put(const T& item) = 0;
};

// A content: a page, a form or a group. The extractor reads its operators, the generator
// rewrites it.
class IContentStream : public virtual BSE::IObject {
public:
    virtual BSE::CObjectPtr<IExtractor<COperator>> CreateExtractor(BSE::IErrorContext* context) = 0;
    virtual BSE::CObjectPtr<IGenerator<COperator>> CreateGenerator(BSE::IErrorContext* context) = 0;
};

// A path given as vertices; the extractor ends with the end vertex (kind 4).
class IPath : public virtual BSE::IObject {
public:
    virtual BSE::CObjectPtr<IExtractor<BSE::CVertex>> CreateExtractor(BSE::IErrorContext* context) = 0;
    virtual BSE::CObjectPtr<IGenerator<BSE::CVertex>> CreateGenerator(BSE::IErrorContext* context) = 0;
    // The bounding box over all vertices; false when the path cannot tell it.
    virtual bool GetBBox(BSE::CRect& box) = 0;
};

class IShading : public virtual BSE::IObject {
public:
    // The box of the shading's BBox entry; false when absent.
    virtual bool GetBBox(BSE::CRect& box) = 0;
};

class ISoftMask : public virtual BSE::IObject {};

// A form drawn as a group; its content is the form's content.
class ITransparencyGroup : public virtual IContentStream {
public:
    enum { eIsolated = 1, eKnockout = 2 };
    // False when the group has no bounding box.
    virtual bool GetBBox(BSE::CRect& box) = 0;
    virtual BSE::CTransformMatrix GetMatrix() = 0;
    virtual int GetGroupFlags() = 0;
    // The group colour space, or none.
    virtual BSE::CObjectPtr<BSE::IObject> GetColorSpace() = 0;
};

class IPage : public virtual IContentStream {};

class IDocument : public virtual BSE::IObject {
public:
    virtual BSE::CObjectPtr<IExtractor<BSE::CObjectPtr<IPage>>>
    CreatePageExtractor(BSE::IErrorContext* context) = 0;
};

} // namespace DOC
