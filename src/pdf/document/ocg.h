// Optional content: the groups of a document (and the text labels of their order) with their
// states, order levels, locks and radio-button groups.
#pragma once

#include <memory>
#include <vector>

#include "pdf/objects/object.h"
#include "pdf/objects/textstring.h"

namespace PDF {

class COCG;

// The members of one "RBGroups" entry. Shared by its members, each of which holds a
// reference: the list lives until the last member goes.
struct COCGRadioGroup {
    std::vector<COCG*> m_members;
};

// Nested "Order" arrays are followed at most this deep.
constexpr int kMaxOrderDepth = 64;

class COCG {
public:
    // A group over its dictionary (name from "Name", off), or a label over anything else
    // (name from the string, on). Level -1.
    explicit COCG(const CObjectPtr& pObject);
    // Leaves its radio-button group, so that the other members no longer point to this one.
    virtual ~COCG();
    COCG(const COCG&) = delete;
    COCG& operator=(const COCG&) = delete;

    bool IsLabel() const { return m_bLabel; }
    CObject* GetObject() const { return m_pObject.Get(); }
    // The name as zero-terminated UTF-16 (null for an empty name).
    const unsigned short* GetName() { return m_name.GetUnicode(); }
    CTextString& GetNameText() { return m_name; }
    bool GetState() const { return m_bState; }
    void SetState(bool bState) { m_bState = bState; }
    int GetLevel() const { return m_nLevel; }
    void SetLevel(int nLevel) { m_nLevel = nLevel; }
    bool IsLocked() const { return m_bLocked; }
    void SetLocked(bool bLocked) { m_bLocked = bLocked; }

    // The radio-button group, or null.
    COCGRadioGroup* GetRadioGroup() const { return m_pRadioGroup.get(); }
    // Joins the group; false (and nothing changes) when this group is in one already, so
    // that a group listed in two "RBGroups" arrays belongs to the first only.
    bool JoinRadioGroup(const std::shared_ptr<COCGRadioGroup>& pGroup);

private:
    CObjectPtr m_pObject;
    CTextString m_name;
    int m_nLevel = -1;
    bool m_bState = false;
    bool m_bLocked = false;
    bool m_bLabel = false;
    std::shared_ptr<COCGRadioGroup> m_pRadioGroup;
};

// True when an element of the array is a name equal to the text; false for a null array.
bool ContainsName(CObject* pArray, const char* szName);

} // namespace PDF
