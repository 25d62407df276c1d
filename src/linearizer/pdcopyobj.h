// The copy and release visitors of the input document: PDCopyObj walks the value of an object
// that is about to be written, decides for every reference whether its object is copied too
// (queued), stays as it is, or becomes null (an object that cannot be read, a page that is not
// copied), so that an object is written only after its references were resolved;
// PDCopyObjNoParent leaves /Parent references unfollowed; PDReleaseObj gives up the cached
// objects a value refers to.
#pragma once

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "linearizer/pdattrscan.h"

class PDFInput;
class PDFile;
class PDObj;

class PDCopyObj : public PDAttrScan {
public:
    // mode 0: objects are read for the copy and leave the input's cache once written; mode 1:
    // they are kept in the cache.
    PDCopyObj(PDFInput* input, PDFile* output, int mode);
    ~PDCopyObj() override = default;
    PDCopyObj(const PDCopyObj&) = delete;
    PDCopyObj& operator=(const PDCopyObj&) = delete;

    // Copies the object with everything it reaches that is not copied yet into the output;
    // false when it could not be written.
    bool CopyFrom(PDObj* obj);
    // A copy of the object's value (self: its number) ready for writing: the references
    // resolved, the objects to copy queued. The caller frees it.
    PDValue* Prepare(const PDValue* value, std::int64_t self);
    bool OnReference(int key, PDValue* ref) override;
    // Whether a referenced object may be copied (refused: the reference becomes null).
    virtual bool AcceptObject(PDObj* obj);

    // The numbers queued for copying; the input writes them one after the other.
    std::vector<std::int64_t>& Queue() { return m_queue; }
    int Mode() const { return m_mode; }
    PDFInput* Input() const { return m_input; }
    PDFile* Output() const { return m_output; }

protected:
    static void MakeNull(PDValue* ref);

    PDFInput* m_input;
    PDFile* m_output;
    int m_mode;
    std::int64_t m_self = 0;
    std::vector<std::int64_t> m_queue;
};

class PDCopyObjNoParent : public PDCopyObj {
public:
    PDCopyObjNoParent(PDFInput* input, PDFile* output, int mode, bool followParent)
        : PDCopyObj(input, output, mode), m_followParent(followParent) {}
    // Without followParent a /Parent reference is not followed: it stays when its object is
    // written by the copy anyway, else it becomes null (nothing would be written under it).
    bool OnReference(int key, PDValue* ref) override;

    bool m_followParent;
};

class PDReleaseObj : public PDAttrScan {
public:
    explicit PDReleaseObj(PDFInput* input) : m_input(input) {}
    // Releases the cached objects the value refers to (not through /Dest or /Parent, never
    // pages, page-tree nodes or the current page), each after what it refers to; without
    // recursion, so long chains cost no stack, and cycles end.
    void Release(PDValue* value, std::int64_t self);
    // Notes a cached object to release; the reference stays.
    bool OnReference(int key, PDValue* ref) override;

private:
    PDFInput* m_input;
    std::unordered_set<std::int64_t> m_seen;
    std::vector<std::int64_t> m_pending;
};
