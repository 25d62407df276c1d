// The context-dependent resources of the PDF-backed document model: form XObjects (plain forms
// and transparency groups), tiling patterns and soft masks. Each instance records the graphics
// state in force where it was first used (its context) and a dependency mask of the parameters
// its content reads before setting them; the document keeps per PDF object a list of instances
// and hands out the first whose context agrees with the current state on every bit of its mask
// (CResources::GetForm, GetSoftMask, GetTilingPattern).
//
// The mask stays conservative until a content extractor over the instance has run to the end
// and called SetContextDependency.
#pragma once

#include <cstdint>
#include <string>

#include "docmodel/graphicsstate.h"
#include "docmodel/interfaces/interfaces.h"
#include "docmodel/pdfpage.h"
#include "pdf/document/resources.h"
#include "pdf/objects/object.h"

namespace PDFDOC {

class CDocument;
class CFunction;

// The parameters a transparency group or a tiling pattern never inherits (blend mode, the
// alphas, alpha source, soft mask), the colours an uncoloured pattern takes from its place
// of use, and the conservative masks that follow.
constexpr uint32_t kGroupResetBits = 0x60000884u;
constexpr uint32_t kUncolouredResetBits = 0x660u;

// Appends the trace names of the mask's bits to a comma-separated list.
void AppendDependencyNames(std::string& list, uint32_t nMask);

// A resource with one instance per graphics-state context.
class IContextDependentResource : public virtual DOC::IResource {
public:
    // The recorded mask; traced while it is not yet determined.
    virtual uint32_t GetContextDependency() = 0;
    virtual const SGraphicsState& GetContext() = 0;
    virtual bool InheritsKnockout() = 0;
    virtual bool GetKnockout() = 0;
};

class CForm : public BSE::CObject,
              public IContent,
              public IContextDependentResource,
              public DOC::ITransparencyGroup {
public:
    // A form met in content, for the context and knockout of its place of use.
    CForm(PDF::CObject* pForm, CDocument* pDocument, PDF::CObject* pParentResources, const SGraphicsState& context,
          bool bKnockout);
    // A form made by the document: no parent, the document's defaults, mask 0 and determined.
    CForm(PDF::CObject* pForm, CDocument* pDocument);
    bool IsValid() const override { return !m_pForm.IsNull(); }

    // Group << /S /Transparency >>.
    bool IsTransparencyGroup();

    // DOC::ITransparencyGroup: bit 0 I and bit 1 K of a group; the inherited knockout (2) of a
    // plain form. BBox (false when absent), Matrix (identity when absent), the group's CS.
    int GetGroupFlags() override;
    BSE::CObjectPtr<BSE::IObject> GetColorSpace() override;
    bool GetBBox(BSE::CRect& box) override;
    BSE::CTransformMatrix GetMatrix() override;
    // DOC::IContentStream: the operators of the form's content in its recorded context, and
    // their writer (the content is replaced when the generator is released).
    BSE::CObjectPtr<DOC::IExtractor<DOC::COperator>> CreateExtractor(BSE::IErrorContext* pContext) override;
    BSE::CObjectPtr<DOC::IGenerator<DOC::COperator>> CreateGenerator(BSE::IErrorContext* pContext) override;
    BSE::CObjectPtr<DOC::IExtractor<BSE::CObjectPtr<DOC::IResource>>>
    CreateResourceExtractor(BSE::IErrorContext* pContext) override;
    BSE::CObjectPtr<DOC::IResourceContainer> GetResourceContainer() override;
    // Writes the form object (with its content) to the output.
    bool Flush() override;

    // IContent: a form without own resources uses those of the content that painted it.
    PDF::CResources* GetResources(bool bCreate) override;
    BSE::CObjectPtr<PDF::IByteStream> GetContentStream() override;
    bool SetContent(PDF::IByteStream* pStream) override;
    bool IsColoured() override { return true; }
    bool IsKnockout() override { return (GetGroupFlags() & eKnockout) != 0; }
    void SetContextDependency(int nMask) override;

    // IContextDependentResource
    uint32_t GetContextDependency() override;
    const SGraphicsState& GetContext() override { return m_context; }
    bool InheritsKnockout() override { return !IsTransparencyGroup(); }
    bool GetKnockout() override { return m_bKnockout; }

    PDF::CObject* GetPdfObject() const { return m_pForm.Get(); }
    bool IsDetermined() const { return m_bDetermined; }

protected:
    ~CForm() override = default;

private:
    PDF::CObjectPtr m_pForm;
    CDocument* m_pDocument;
    PDF::CResources m_resources;
    PDF::CObjectPtr m_pParentResources;
    SGraphicsState m_context;
    uint32_t m_nMask = 0xFFFFFFFFu;
    bool m_bDetermined = false;
    bool m_bKnockout = false;
};

class CTilingPattern : public BSE::CObject,
                       public DOC::ITilingPattern,
                       public IContent,
                       public IContextDependentResource {
public:
    CTilingPattern(PDF::CObject* pPattern, CDocument* pDocument, const SGraphicsState& context);
    bool IsValid() const override { return !m_pPattern.IsNull(); }

    // DOC::ITilingPattern: PaintType 2 is uncoloured (absent counts as coloured); TilingType 1
    // to 3, else 1 (traced); BBox; XStep and YStep (0 when absent); Matrix.
    bool IsColoured() override;
    int GetTilingType() override;
    bool GetBBox(BSE::CRect& box) override;
    void GetStep(double& dX, double& dY) override;
    BSE::CTransformMatrix GetMatrix() override;
    BSE::CObjectPtr<DOC::IExtractor<DOC::COperator>> CreateExtractor(BSE::IErrorContext* pContext) override;
    BSE::CObjectPtr<DOC::IGenerator<DOC::COperator>> CreateGenerator(BSE::IErrorContext* pContext) override;
    BSE::CObjectPtr<DOC::IExtractor<BSE::CObjectPtr<DOC::IResource>>>
    CreateResourceExtractor(BSE::IErrorContext* pContext) override;
    BSE::CObjectPtr<DOC::IResourceContainer> GetResourceContainer() override;
    bool Flush() override;

    // IContent: only the pattern's own resources.
    PDF::CResources* GetResources(bool bCreate) override;
    BSE::CObjectPtr<PDF::IByteStream> GetContentStream() override;
    bool SetContent(PDF::IByteStream* pStream) override;
    bool IsKnockout() override { return false; }
    void SetContextDependency(int nMask) override;

    uint32_t GetContextDependency() override;
    const SGraphicsState& GetContext() override { return m_context; }
    bool InheritsKnockout() override { return false; }
    bool GetKnockout() override { return false; }

    PDF::CObject* GetPdfObject() const { return m_pPattern.Get(); }

protected:
    ~CTilingPattern() override = default;

private:
    PDF::CObjectPtr m_pPattern;
    CDocument* m_pDocument;
    PDF::CResources m_resources;
    SGraphicsState m_context;
    uint32_t m_nMask = 0xFFFFFFFFu;
    bool m_bDetermined = false;
};

// A soft-mask dictionary with the soft-mask matrix of its place of use, its group form and its
// transfer function; its context is its group's.
class CSoftMask : public BSE::CObject, public DOC::ISoftMask, public IContextDependentResource {
public:
    CSoftMask(PDF::CObject* pDictionary, const BSE::CTransformMatrix& matrix, CForm* pGroup, CFunction* pTransfer);
    bool IsValid() const override { return !m_pDictionary.IsNull(); }

    BSE::CTransformMatrix GetMatrix() override { return m_matrix; }
    DOC::ITransparencyGroup* GetGroup() override;
    // 0 Alpha, 1 Luminosity; anything else 0 (traced).
    int GetSubtype() override;
    DOC::IFunction* GetTransferFunction() override;
    // BC: false unless an array; at most 32 components.
    bool GetBackdropColor(DOC::CColorValue& color) override;
    void SetBackdropColor(const DOC::CColorValue& color) override;
    bool Flush() override { return m_pDictionary.IsNull() || m_pDictionary->Flush(true); }

    uint32_t GetContextDependency() override;
    const SGraphicsState& GetContext() override;
    bool InheritsKnockout() override;
    bool GetKnockout() override;

    PDF::CObject* GetPdfObject() const { return m_pDictionary.Get(); }
    CForm* GetGroupForm() const { return m_pGroup.Get(); }

protected:
    ~CSoftMask() override;

private:
    PDF::CObjectPtr m_pDictionary;
    BSE::CTransformMatrix m_matrix;
    BSE::CObjectPtr<CForm> m_pGroup;
    BSE::CObjectPtr<CFunction> m_pTransfer;
};

} // namespace PDFDOC

#include "docmodel/pdffonts.h"

namespace PDFDOC {

// The text-state parameters (character and word spacing, horizontal scaling, leading, font,
// font size, rendering mode, rise, text knockout) a Type 3 font never takes from its place of
// use: its glyph procedures start with their defaults.
constexpr uint32_t kType3TextBits = 0x0FF80000u;

// A glyph procedure of a Type 3 font: the stream under its glyph name in /CharProcs, with the
// metrics of its d0 or d1, the font's resources (or the document's shared glyph resources)
// and the context of the font's place of use.
class CCharProc : public BSE::CObject, public DOC::ICharProc, public IContent, public IContextDependentResource {
public:
    // A glyph procedure met in a font: its metrics from its own d0 or d1 (the font's box where
    // a stencil gives none, and a d0 glyph using no colour counts as a stencil in that box).
    CCharProc(const char* szName, PDF::CObject* pStream, PDF::CObject* pResources, CDocument* pDocument,
              const SGraphicsState& context, bool bKnockout, const BSE::CRect& fontBox);
    // A glyph procedure made by the document, with the given metrics and default context.
    CCharProc(const char* szName, PDF::CObject* pStream, PDF::CObject* pResources, CDocument* pDocument,
              bool bColoured, const BSE::CRect& box, double dWidth);
    bool IsValid() const override { return !m_pStream.IsNull(); }

    // DOC::ICharProc
    void GetName(std::string& name) override { name = m_name; }
    bool IsColoured() override { return m_bColoured; }
    double GetWidth() override { return m_dWidth; }
    void GetBBox(BSE::CRect& box) override { box = m_box; }
    BSE::CObjectPtr<DOC::IExtractor<DOC::COperator>> CreateExtractor(BSE::IErrorContext* pContext) override;
    // Starts with the glyph's d0 or d1; the content replaces the procedure's when released.
    BSE::CObjectPtr<DOC::IGenerator<DOC::COperator>> CreateGenerator(BSE::IErrorContext* pContext) override;
    BSE::CObjectPtr<DOC::IExtractor<BSE::CObjectPtr<DOC::IResource>>>
    CreateResourceExtractor(BSE::IErrorContext* pContext) override;
    BSE::CObjectPtr<DOC::IResourceContainer> GetResourceContainer() override;
    // Nothing: the font writes its glyph procedures.
    bool Flush() override { return true; }

    // IContent
    PDF::CResources* GetResources(bool bCreate) override;
    BSE::CObjectPtr<PDF::IByteStream> GetContentStream() override;
    BSE::CTransformMatrix GetMatrix() override { return BSE::CTransformMatrix(); }
    bool SetContent(PDF::IByteStream* pStream) override;
    bool IsKnockout() override { return m_bKnockout; }
    void SetContextDependency(int nMask) override;

    // IContextDependentResource
    uint32_t GetContextDependency() override;
    const SGraphicsState& GetContext() override { return m_context; }
    bool InheritsKnockout() override { return true; }
    bool GetKnockout() override { return m_bKnockout; }

    PDF::CObject* GetPdfObject() const { return m_pStream.Get(); }
    bool IsDetermined() const { return m_bDetermined; }
    uint32_t GetStoredMask() const { return m_nMask; }

protected:
    ~CCharProc() override = default;

private:
    std::string m_name;
    PDF::CObjectPtr m_pStream;
    PDF::CResources m_resources;
    CDocument* m_pDocument;
    bool m_bColoured = false;
    double m_dWidth = 0;
    BSE::CRect m_box;
    SGraphicsState m_context;
    bool m_bKnockout = false;
    uint32_t m_nMask = 0xFFFFFFFFu;
    bool m_bDetermined = false;
};

// The glyph procedures of a Type 3 font in list order; an entry that is no glyph procedure
// gives an empty item at its place. The list belongs to the font, which the extractor keeps.
class CCharProcExtractor : public BSE::CObject, public DOC::IExtractor<BSE::CObjectPtr<DOC::ICharProc>> {
public:
    CCharProcExtractor(BSE::IObject* pOwner, const std::vector<BSE::CObjectPtr<BSE::IObject>>& list)
        : m_pOwner(pOwner), m_list(list) {}
    bool IsValid() const override { return true; }
    void Reset() override { m_nPosition = 0; }
    // Empty at the end.
    BSE::CObjectPtr<DOC::ICharProc> GetNext() override;
    bool AtEnd() const { return m_nPosition >= m_list.size(); }

private:
    BSE::CObjectPtr<BSE::IObject> m_pOwner;
    const std::vector<BSE::CObjectPtr<BSE::IObject>>& m_list;
    size_t m_nPosition = 0;
};

class CType3Font : public CFont, public DOC::IType3Font, public IContextDependentResource {
public:
    CType3Font(PDF::CFont* pFont, CDocument* pDocument, DOC::ISimpleEncoding* pEncoding, const SGraphicsState& context,
               bool bKnockout);

    // DOC::ISimpleFont
    BSE::CObjectPtr<DOC::ISimpleEncoding> GetEncoding() override { return m_pEncoding; }
    bool IsSymbolic() override;
    // A Type 3 font without a descriptor answers the defaults (flags symbolic) instead of
    // failing.
    void GetDescriptor(DOC::CFontDescriptorInfo& info) override;
    // DOC::IType3Font
    bool GetFontBBox(BSE::CRect& box) override;
    BSE::CTransformMatrix GetFontMatrix() override;
    bool AddCharProc(DOC::ICharProc* pCharProc) override;
    BSE::CObjectPtr<DOC::IExtractor<BSE::CObjectPtr<DOC::ICharProc>>>
    CreateCharProcExtractor(BSE::IErrorContext* pContext) override;

    // IContextDependentResource: the OR of the glyph procedures' masks once all are known.
    uint32_t GetContextDependency() override;
    const SGraphicsState& GetContext() override { return m_context; }
    bool InheritsKnockout() override { return true; }
    bool GetKnockout() override { return m_bKnockout; }

    // The glyph procedures of /CharProcs, looked up once while the list is empty.
    void LoadCharProcs(BSE::IErrorContext* pContext);
    // The font's /Resources (attached on first need; made and entered when asked to).
    PDF::CResources* GetResources(bool bCreate);

protected:
    ~CType3Font() override = default;

private:
    BSE::CObjectPtr<DOC::ISimpleEncoding> m_pEncoding;
    std::vector<BSE::CObjectPtr<BSE::IObject>> m_charProcs;
    SGraphicsState m_context;
    PDF::CResources m_resources;
    bool m_bKnockout = false;
    uint32_t m_nMask;
    bool m_bDetermined = false;
};

} // namespace PDFDOC
