// The input document of the PD layer's document side: an opened PDF whose objects are read as
// PDPage objects (page-tree links, inherited boxes and attributes, resources), looked up by
// page index and copied page by page into an output PDFile.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

#include "linearizer/pdfile.h"
#include "linearizer/pdobj.h"
#include "linearizer/pdoutputdoc.h"

class PDFInput;
class PDFOutput;
class PDCopyObj;

// The scoped object reference of the layer (borrowed from a cache, or read and owned).
using PDObjHolder = PDObjHandle;

// An object of an input document (every object read from a PDFInput is one).
class PDPage : public PDObj {
public:
    PDPage(PDFInput* document, PDFile* target, PDValue* value);
    explicit PDPage(PDValue* value);

    PDObj* MakeNew(PDValue* value) override { return Clone(value); }
    PDPage* Clone(PDValue* value);

    PDFInput* Document() const { return m_document; }
    PDFile* Target() const { return m_target; }
    void SetTarget(PDFile* t) { m_target = t; }
    PDPage* ResourceOwner() const { return m_resourceOwner; }
    void SetParentLink(PDPage* p) { m_parentLink = p; }
    PDPage* ParentLink() const { return m_parentLink; }

    // Page tree.
    PDPage* GetParent();
    PDValue* FirstKid();
    // The /Count (a reference becomes direct); none unless an integer.
    PDValue* GetCount();
    // The object itself or the nearest ancestor with a /MediaBox.
    PDPage* FindMediaBoxOwner();

    // Resources.
    PDValue* FindResources();
    PDAttr* GetResources(bool create);
    // Adds one named resource ("/F1") under a category key index; object 0 for an array
    // category. "resource alias collision\n" with error 1010 on the target when the name is
    // taken by another object.
    void AddResource(int category, const char* name, std::int64_t number);
    void AddResourceByName(const char* category, const char* name, std::int64_t number);
    // Adds a reference to the array under a key index (a single reference becomes an array).
    void AddRef(int key, std::int64_t number, int atEnd);
    // A new content stream reference (a new target number for 0); the number used.
    std::int64_t AddContents(int atEnd, std::int64_t number);
    void RemoveKey(int key);

    // Boxes: lower-left x, y, upper-right x, y.
    void GetMediaBox(float box[4]);
    void GetCropBox(float box[4]);
    void GetTrimBox(float box[4]);
    void GetArtBox(float box[4]);
    void GetBleedBox(float box[4]);
    void SetMediaBox(const float box[4]);
    void SetCropBox(const float box[4]);
    std::int64_t GetRotate();
    float GetUserUnit();

    // Annotations. Adds a stored object (an annotation) to this page of the output: a new
    // number of the target, referred to from /Annots; the output owns it once SetPage took it
    // (otherwise it is deleted). False when the page has no output.
    bool AddAnnot(PDStoredObj* annot);
    // Removes /Annots, or one reference from it (the entry goes when it is empty).
    void RemoveAnnots();
    bool RemoveAnnot(std::int64_t number);

    PDAttr* Dict() const {
        return m_value != nullptr && m_value->Type() == PDValue::eDictionary ? m_value->Dict() : nullptr;
    }

private:
    // The object itself, then each ancestor once (loops in /Parent end the climb).
    template <class F> bool Climb(F&& visit);
    void GetOwnBox(const char* key, float box[4]);
    void SetBox(const char* key, const char* message, const float box[4]);

    PDFInput* m_document = nullptr;
    PDFile* m_target = nullptr;
    PDPage* m_resourceOwner = nullptr;
    PDPage* m_parentLink = nullptr;
};

// The value of the name on the dictionary or, when absent, on the first ancestor that has it
// (loops in /Parent end the climb).
PDValue* FindInherited(PDAttr* dict, const char* name, PDFile* document);

class PDFInput : public PDFile {
public:
    PDFInput();
    explicit PDFInput(PDFile* target);
    ~PDFInput() override;

    std::int64_t GetPageId(int index) override;
    int GetIdCount() const override;
    int GetFileKind() const override { return 2; }
    virtual void Detach() { m_target = nullptr; }
    // Whether a copy writes the page; every page is accepted.
    virtual bool AcceptPage(PDPage*) { return true; }
    // Called by CopyPages with the copy of each page (inherited entries in, not yet written),
    // bound to the target under the input page's number.
    virtual void OnCopyPage(PDPage* /*input*/, PDPage* /*copy*/) {}

    // The object if the document holds it already (never reads).
    PDObj* FindObject(std::int64_t number);
    // The object of the number (read and cached), or an added object.
    PDPage* GetPage(std::int64_t number);
    // The page with the index (from 0); none with error 1010 outside the real pages, error
    // 1008 when the file is not open for reading.
    PDPage* FindPage(std::int64_t index);
    PDPage* NextPage(PDPage* page);
    // The real number of pages the page tree lists; -1 when not open for reading.
    int PageCount();
    // A new object of the document (numbers from the cross-reference size on).
    PDPage* AddObject(PDValue* value);

    // Copy and hold flags, sized by the document's object numbers.
    bool IsUncopied(std::int64_t number) const;
    void SetCopied(std::int64_t number, unsigned char value);
    void SetHeld(std::int64_t number);
    bool IsHeld(std::int64_t number) const;
    void StartFlags();

    PDFile* Target() const { return m_target; }
    void SetTarget(PDFile* t) { m_target = t; }
    int SourceSlot() const { return m_source; }
    PDPage* CurrentPage() const { return m_current; }

    // Copies the pages first..last (from 1, inclusive; last -1 for all) into the target with
    // the objects they use: each page with its inherited /Resources, /MediaBox, /CropBox and
    // /Rotate, under the target's page tree. An object is written only after its references
    // were resolved: references to unreadable objects and to pages or page-tree nodes that
    // are not copied become null. False with the target's or this file's error on failure.
    bool CopyPages(PDFile* target, int first, int last);
    // The page copies by the walk they take (see pdinputcopy.cpp). All three write objects only
    // after their references were resolved, as CopyPages does; a further copy into the same
    // target continues its numbering, so shared objects are written once and a page copied
    // again becomes a new page.
    // The structure of the page tree kept: /Pages nodes with the pages of the range (and the
    // attributes they pass on), pages outside it pruned and the counts adjusted; the top node
    // becomes a kid of the target's page tree. first 0 or below means 1; last -1 no limit.
    bool CopyPageTree(PDFile* target, int first, int last);
    bool CopyAllPages(PDFile* target) { return CopyPageTree(target, 0, -1); }
    // The pages looked up one by one by index, each with every entry its ancestors pass on,
    // as direct kids of the target's page tree. False when no page was written.
    bool CopyPagesByIndex(PDFile* target, int first, int last);
    // The same flattened pages reached by a walk of the page tree (an indirect /Contents array
    // becomes direct); where the tree and the page list differ the page list holds.
    bool CopyPagesByTree(PDFile* target, int first, int last);
    // Forgets the target numbers of a written object (once per time it was written), so that
    // the next copy writes it anew; whether it was written by a copy into the current target.
    void ForgetWritten(std::int64_t number);
    bool WasWritten(std::int64_t number) const;
    // Copies one object of the document with what it reaches into the target of CopyPages
    // (once); its output number, 0 when it cannot be read or there is no copy running.
    std::int64_t CopyObject(std::int64_t number);
    // Drops the cached objects (pointers to them become invalid; added objects stay); the page
    // tree and the named-destination tree are looked up again when asked.
    void Purge();
    void DropPageTree();
    // Gives up an object: a cached one leaves the cache (the current page and added objects
    // stay), one the caller read is deleted; the slot is emptied either way. With deep, the
    // cached objects its value refers to (not through /Parent or /Dest, not pages) go first.
    void ReleaseObj(PDObj*& slot, bool deep);
    // Writes every held object (see SetHeld) that a copy left for later into the target, with
    // what it reaches, and releases it; a held object copied already is reported ("should not
    // have copied obj on hold\n") and released.
    void FlushHeld(bool followParent);
    // The output page index of an input page index after CopyPages, or -1.
    std::int64_t OutputPage(std::int64_t index) const {
        return index >= 0 && index < static_cast<std::int64_t>(m_outputPages.size())
                   ? m_outputPages[static_cast<std::size_t>(index)]
                   : -1;
    }

    // Named destinations. A copy of the value of the key (decoded text) in the name tree below
    // the object (the caller frees it), or none; loops and depth end the walk.
    PDValue* FindInNameTree(const char* key, std::int64_t root);
    // A copy of the destination of the name (the old-style /Dests dictionary, else the name
    // tree), or none.
    PDValue* FindNamedDest(const char* name);
    // The page index of a named destination, or -1.
    std::int64_t GetNamedDestPage(const char* name);
    // The root of the /Dests name tree; a tree held directly in /Names becomes an added object.
    std::int64_t GetDestsTree();
    // Every named destination of the tree that points to a copied page becomes a named
    // destination of the output ("/XYZ null null null" on the output page).
    void CopyNamedDests(PDFOutput* output);
    // The named destination of the name as a named destination of the output, when it points
    // to a copied page; false otherwise.
    bool CopyNamedDest(PDFOutput* output, const char* name);

protected:
    // The checks and set-up of a page copy: the range (last made the page count when negative
    // or beyond it), the output page of every page of the range; with keep, a further copy into
    // the same target keeps the source slot, the copy flags and the written list.
    bool BeginCopy(PDFile* target, int first, int& last, bool keep);
    // Writes a page of the document with what it reaches (queue); a page AcceptPage refuses is
    // skipped (true). Inherited entries taken into the page: none (its parent is written with
    // them), the four page attributes (/Resources, /MediaBox, /CropBox, /Rotate) or every entry
    // but /Parent, /Kids, /Count and /Type, from the ancestors (nearest last) or, without, the
    // /Parent chain. directContents: an indirect /Contents array becomes direct. parent: the
    // output number of the page's parent, 0 for a new page of the target's tree.
    enum EInherit { eInheritNone, eInheritAttributes, eInheritAll };
    bool WritePage(PDPage* page, const std::vector<std::int64_t>* ancestors, EInherit inherit, bool directContents,
                   std::int64_t parent, PDCopyObj& scan, int& written);
    // Writes the pages first..last of the page list (mode: of the copy visitor), then the held
    // objects; written counts the pages written.
    bool CopyByIndex(int first, int last, EInherit inherit, bool directContents, int mode, bool followParent,
                     int& written);
    // Whether a walk of the page tree reaches the pages of the page list in its order (else
    // reported: the copies then go by index).
    bool TreeMatchesPageList();
    // A walk of the page tree for CopyPagesByTree and CopyPageTree.
    struct STreeWalk;
    bool CopySubtree(std::int64_t number, STreeWalk& walk, int depth);
    bool CopyTreeNode(std::int64_t number, STreeWalk& walk, int depth, std::int64_t parent, std::int64_t& count);
    // Writes every object the copy visitor queued, each after its references were resolved
    // by the visitor (which queues what they reach in turn).
    bool CopyReachable(PDCopyObj& scan);
    bool IsPageObject(std::int64_t number);
    // A /Page or /Pages dictionary.
    static bool IsPageTreeValue(const PDValue* v);
    static bool IsMergeableFont(const PDValue* v);
    static bool IsFormWithFonts(const PDValue* v);
    void RegisterFormFonts(const PDValue* v, PDFOutput* output);

private:
    friend class PDCopyObj;
    friend class PDCopyObjNoParent;
    friend class PDReleaseObj;
    void Init(PDFile* target);
    PDFile* m_target = nullptr;
    int m_source = 0;
    PDPage* m_current = nullptr;
    std::int64_t m_currentIndex = -1;
    std::vector<std::unique_ptr<PDPage>> m_added;
    std::vector<unsigned char> m_copyFlags, m_holdFlags;
    std::unordered_set<std::int64_t> m_copiedPages, m_allPages;
    std::vector<std::int64_t> m_outputPages;
    std::int64_t m_destsTree = 0;
    bool m_destsTreeKnown = false;
    bool m_dropWritten = false;
    std::unique_ptr<PDPage> m_prototypeObject;
    // The target's serial when the flags were made, and the pages and nodes written into it.
    int m_serial = 0;
    std::vector<std::int64_t> m_written;
};
