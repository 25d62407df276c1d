// Named destinations of the document side: the string-keyed hash map of the output's named
// destinations, its records, and the orderings used when the name trees are written.
#pragma once

#include <cstdint>

#include "linearizer/pdstring.h"
#include "linearizer/pdvalue.h"

// Open addressing in one array of slots (a power of two, at most about half full).
class PDBasicMap {
public:
    struct SEntry {
        char* key = nullptr;
        void* value = nullptr;
    };
    struct Position {
        int index = 0;
        PDBasicMap* map = nullptr;
        // Start -1 is slot 0; a start whose slot has no key is the end.
        void Init(PDBasicMap* m, int start);
        // Forward to the first slot with a value (stays on one), or to the end.
        void Skip();
    };

    PDBasicMap();
    virtual ~PDBasicMap();
    PDBasicMap(const PDBasicMap&) = delete;
    PDBasicMap& operator=(const PDBasicMap&) = delete;

    void SetSize(int n);
    // The slot of the key, or the empty slot where it would go.
    int Index(const char* key) const;
    // The address of the key's value (a new key starts with a null value).
    void** Add(const char* key);
    void* Find(const char* key) const;
    void Remove(const char* key);
    void RemoveAll();
    int Size() const { return m_size; }
    int Count() const { return m_count; }
    const SEntry& Slot(int i) const { return m_entries[i]; }

protected:
    SEntry* m_entries = nullptr;
    int m_size = 0;
    int m_count = 0;
    bool m_ownsValues = false;
};

// One named destination of an output document.
struct pvtNamedDest {
    PDString m_name;
    PDString m_target; // the view written after the page ("/XYZ null null null")
    std::int64_t m_page = 0;
    std::int64_t m_objNum = 0;
    PDValue* m_value = nullptr; // a whole destination instead of page and view (owned)
};

template <class T> class PDPtrMap;

template <> class PDPtrMap<pvtNamedDest*> : public PDBasicMap {
public:
    ~PDPtrMap() override;
    // The n-th slot in slot order whose value is set; a walk 0, 1, 2, ... is one pass.
    pvtNamedDest* GetAt(int n);
    void FreeAll();

private:
    int m_position = 0;
    Position m_cursor;
};

// The hexadecimal key of a name: "<", two lowercase digits per byte, ">".
PDString PDNameKey(const PDString& name);

int PDCompareValueText(const void* a, const void* b);
int PDCompareNamedDest(const void* a, const void* b);
