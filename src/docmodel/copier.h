// The document-model copier: resources, content operators, contents, pages and whole documents
// of one resource container re-created in another through the target's factories, with one
// copy per shareable source resource under a binding of source and target.
//
// Copies end on any input: a copy enters the cache only once it is complete, and a
// content-bearing resource (form, tiling pattern, glyph procedure, soft mask) reached again
// while its own copy is being made, or deeper than the shared nesting bound of content parses,
// is not copied: the operator that paints it is dropped with a report (0x8041080E or 0x8041051B
// with the resource's name). ToUnicode chains are followed for kMaxToUnicodeChain maps.
#pragma once

#include <string>
#include <unordered_map>
#include <unordered_set>

#include "base/errorcontext.h"
#include "base/string.h"
#include "docmodel/interfaces/interfaces.h"
#include "docmodel/interfaces/operator.h"

namespace DOC {

class IFont;

constexpr int kMaxToUnicodeChain = 16;

// One copy per key of the key provider (the source container); the cache holds a reference
// to each source it keys, so that a key (an address) stays the same object's for the life of
// the entry.
class CResourceCache {
public:
    CResourceCache() = default;
    CResourceCache(const CResourceCache&) = delete;
    CResourceCache& operator=(const CResourceCache&) = delete;

    void Reset(IResourceContainer* pKeyProvider);
    void Insert(IResource* pSource, IResource* pCopy);
    IResource* Lookup(IResource* pSource);
    BSE::CObjectPtr<IResource> Find(IResource* pSource) { return BSE::CObjectPtr<IResource>(Lookup(pSource)); }
    bool GetKey(IResource* pSource, std::u16string& key);
    size_t GetCount() const { return m_map.size(); }

private:
    struct SEntry {
        BSE::CObjectPtr<IResource> m_pSource;
        BSE::CObjectPtr<IResource> m_pCopy;
    };
    std::unordered_map<std::u16string, SEntry> m_map;
    BSE::CObjectPtr<IResourceContainer> m_pKeyProvider;
};

class CCopyContext {
public:
    explicit CCopyContext(BSE::IErrorContext* pContext) : m_pErrorContext(pContext) {}
    CCopyContext(const CCopyContext&) = delete;
    CCopyContext& operator=(const CCopyContext&) = delete;

    // Resets the cache when the pair of containers changed.
    void Bind(IResourceContainer* pSource, IResourceContainer* pTarget);

    BSE::IErrorContext* GetErrorContext() const { return m_pErrorContext; }
    CResourceCache& GetCache() { return m_cache; }

    // Content-bearing resources whose copy is under way (the guard of self-reference), by an
    // identity of the caller's choice (the PDF object of all instances of one form).
    bool Enter(const void* pIdentity);
    void Leave(const void* pIdentity) { m_underWay.erase(pIdentity); }
    int GetDepth() const { return static_cast<int>(m_underWay.size()); }

private:
    BSE::IErrorContext* m_pErrorContext;
    CResourceCache m_cache;
    BSE::CBasicString<unsigned short> m_sourceId;
    BSE::CBasicString<unsigned short> m_targetId;
    std::unordered_set<const void*> m_underWay;
};

// The cached copy of a resource (a failed copy is tried again later), or null.
BSE::CObjectPtr<IResource> CopyResource(CCopyContext& ctx, IResource* pSource, IResourceContainer* pSourceContainer,
                                        IResourceContainer* pTarget);
// A new copy, never cached; null with the "unknown resource type" report for unknown kinds.
BSE::CObjectPtr<IResource> CreateResourceCopy(CCopyContext& ctx, IResource* pSource,
                                              IResourceContainer* pSourceContainer, IResourceContainer* pTarget);
// The operator (taken over) with its references copied; code 0 when it was dropped.
COperator CopyOperator(CCopyContext& ctx, COperator op, IResourceContainer* pSourceContainer,
                       IResourceContainer* pTarget);
void CopyContentStream(CCopyContext& ctx, IContentStream* pSource, IContentStream* pTarget);
bool CopyPage(CCopyContext& ctx, IPage* pSource, IPage* pTarget);
void CopyPages(CCopyContext& ctx, IExtractor<BSE::CObjectPtr<IPage>>* pPages, IDocument* pTarget);
bool CopyDocument(CCopyContext& ctx, IDocument* pSource, IDocument* pTarget);

// The per-kind copies used directly by the content-editing model.
BSE::CObjectPtr<IPath> CopyPath(CCopyContext& ctx, IPath* pSource, IResourceContainer* pSourceContainer,
                                IResourceContainer* pTarget);
BSE::CObjectPtr<ISoftMask> CopySoftMask(CCopyContext& ctx, ISoftMask* pSource, IResourceContainer* pSourceContainer,
                                        IResourceContainer* pTarget);

} // namespace DOC
