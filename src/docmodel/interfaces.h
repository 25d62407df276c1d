// The document model's abstract interfaces: the resource base, contents, paths, images and
// their compressions, soft masks, patterns, shadings, functions, transparency groups, glyph
// procedures, pages, documents and the resource container, and the push counterpart of the
// extractor. The colour-space interfaces are declared with the colour spaces (colour), the
// font, encoding and CMap interfaces with the CMap decoders (text/cmapdecoding); every
// interface is declared once.
//
// Header only and kept low (reference counting, geometry and the error context), so
// that the content-editing model, the colour layer and their test doubles can use them;
// the document model's library (PDFDOC, in this folder) sits high above and implements
// them over PDF objects. Nothing here includes or calls into that library.
#pragma once

#include "base/errorcontext.h"
#include "base/geometry.h"
#include "base/object.h"
#include "base/string.h"
#include "docmodel/extractor.h"

namespace DOC {

struct COperator;

// Every resource of the document model.
class IResource : public virtual BSE::IObject {
public:
    // Writes the resource's PDF object to the output file now and drops its loaded value,
    // answering whether that succeeded. A resource without a PDF object (a path) does
    // nothing and answers true.
    virtual bool Flush() { return true; }
};

// The push iterator: every Put appends one item; the caller keeps its copy.
template <class T> class IGenerator : public virtual BSE::IObject {
public:
    ~IGenerator() override = default;
    virtual void Put(const T& item) = 0;
};

// A document's resource identity; its factories come with the resource kinds they create.
class IResourceContainer : public virtual BSE::IObject {
public:
    // The document's identifier text.
    virtual void GetId(BSE::CBasicString<unsigned short>& id) = 0;
    // A text key for a shareable resource; false when it has none.
    virtual bool GetResourceKey(IResource* resource, BSE::CBasicString<unsigned short>& key) = 0;
};

// A content: a page, a form, a group, a tiling pattern or a glyph procedure. The extractor
// reads its operators (the content extractor), the generator rewrites it (the content
// generator).
class IContentStream : public virtual BSE::IObject {
public:
    virtual BSE::CObjectPtr<IExtractor<COperator>> CreateExtractor(BSE::IErrorContext* context) = 0;
    virtual BSE::CObjectPtr<IGenerator<COperator>> CreateGenerator(BSE::IErrorContext* context) = 0;
    // The resources named in the content's resource dictionary; null when not available.
    virtual BSE::CObjectPtr<IExtractor<BSE::CObjectPtr<IResource>>> CreateResourceExtractor(BSE::IErrorContext*) {
        return nullptr;
    }
    // The owning document's resource container; null when the content belongs to none.
    virtual BSE::CObjectPtr<IResourceContainer> GetResourceContainer() { return nullptr; }
};

// A path given as vertices; the extractor ends with the end vertex (kind 4).
class IPath : public virtual IResource {
public:
    virtual BSE::CObjectPtr<IExtractor<BSE::CVertex>> CreateExtractor(BSE::IErrorContext* context) = 0;
    virtual BSE::CObjectPtr<IGenerator<BSE::CVertex>> CreateGenerator(BSE::IErrorContext* context) = 0;
    // The bounding box over all vertices; false when the path cannot tell it.
    virtual bool GetBBox(BSE::CRect& box) = 0;
};

class IShading : public virtual IResource {
public:
    // The box of the shading's BBox entry; false when absent.
    virtual bool GetBBox(BSE::CRect& box) = 0;
};
// Shading types 4 to 7; type 1; types 2 and 3.
class IMeshShading : public virtual IShading {};
class IFunctionBasedShading : public virtual IShading {};
class IGradientShading : public virtual IShading {};

class ISoftMask : public virtual IResource {};

// Images and stencil masks, and how their data is encoded.
class IImageBase : public virtual IResource {};
class IImage : public virtual IImageBase {};
class IImageMask : public virtual IImageBase {};
class IImageCompression : public virtual IResource {};
class IJpegCompression : public virtual IImageCompression {};
class IGenericDataCompression : public virtual IImageCompression {};
class ICcittFaxCompression : public virtual IImageCompression {};
class IJbig2Compression : public virtual IImageCompression {};
class IJpeg2000Compression : public virtual IImageCompression {};

// Functions (the tint transforms of the colour spaces among them).
class IFunction : public virtual IResource {};
class ISampledFunction : public virtual IFunction {};
class IExponentialFunction : public virtual IFunction {};
class IStitchingFunction : public virtual IFunction {};
class IPostScriptFunction : public virtual IFunction {};
class IArrayFunction : public virtual IFunction {};

// Patterns: tiling patterns carry content, shading patterns a shading.
class IPattern : public virtual IResource {};
class ITilingPattern : public virtual IPattern, public virtual IContentStream {};
class IShadingPattern : public virtual IPattern {};

// A glyph procedure of a Type 3 font.
class ICharProc : public virtual IContentStream, public virtual IResource {};

// A form drawn as a group; its content is the form's content.
class ITransparencyGroup : public virtual IResource, public virtual IContentStream {
public:
    enum { eIsolated = 1, eKnockout = 2 };
    // False when the group has no bounding box.
    virtual bool GetBBox(BSE::CRect& box) = 0;
    virtual BSE::CTransformMatrix GetMatrix() = 0;
    virtual int GetGroupFlags() = 0;
    // The group colour space, or none.
    virtual BSE::CObjectPtr<BSE::IObject> GetColorSpace() = 0;
};

// A page; boxes are {left, bottom, right, top}. Until a document implements them the boxes
// are not available: the media box is all zeros, the other getters answer false.
class IPage : public virtual IContentStream {
public:
    virtual void GetMediaBox(BSE::CRect& box) { box = BSE::CRect(); }
    virtual bool GetCropBox(BSE::CRect&) { return false; }
    virtual bool GetTrimBox(BSE::CRect&) { return false; }
    virtual bool GetBleedBox(BSE::CRect&) { return false; }
    virtual bool GetArtBox(BSE::CRect&) { return false; }
    virtual int GetRotate() { return 0; }
    // Adds the page to its document's page tree; false when it cannot (not available
    // unless the document implements it).
    virtual bool AppendToDocument() { return false; }
};

class IDocument : public virtual BSE::IObject {
public:
    virtual BSE::CObjectPtr<IExtractor<BSE::CObjectPtr<IPage>>>
    CreatePageExtractor(BSE::IErrorContext* context) = 0;
    // Unlocks and flushes the shared resource dictionary; false when it cannot (not
    // available unless the document implements it).
    virtual bool FlushSharedResources() { return false; }
};

} // namespace DOC
