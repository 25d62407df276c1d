// The output document of the document side: a plain PDFile output that also keeps the objects
// added to its pages (annotations), the form fields of the copied pages and named
// destinations, and writes them (the field tree with the /AcroForm dictionary, the catalog's
// /Names /Dests name tree) when it closes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "linearizer/pdfile.h"
#include "linearizer/pdnames.h"

class PDPage;
class PDFInput;
class PDFormFieldObj;

// An object an output keeps and writes when it closes (an annotation added to a page).
class PDStoredObj {
public:
    virtual ~PDStoredObj() = default;
    // Writes the object under its number; false when it could not be written.
    virtual bool Write(PDFile* file) = 0;
    // Binds the object to the output page it was added to; false refuses it.
    virtual bool SetPage(PDPage* page) = 0;
    std::int64_t m_number = 0;
};

class PDFOutput : public PDFile {
public:
    PDFOutput();
    ~PDFOutput() override;

    // Page -1 is the last page written so far. False when the name is present already.
    bool AddNamedDest(const char* name, std::int64_t page, const char* target);
    bool AddNamedDest(const PDString& name, std::int64_t page, const char* target);
    bool AddNamedDestXYZ(const char* name, std::int64_t page, int left, int top, float zoom);
    bool AddNamedDestXYZ(const PDString& name, std::int64_t page, int left, int top, float zoom);
    bool AddNamedDestValue(const PDString& name, PDValue* dest);
    bool AddNamedDestValue(const char* name, PDValue* dest);
    int NamedDestCount() const { return m_dests != nullptr ? m_dests->Count() : 0; }

    // Writes the stored objects, the form fields with the /AcroForm dictionary and the name
    // tree, then closes the file.
    bool Close();

    // Fonts. With keepFonts false, simple font dictionaries of the copies are collected by base
    // name (subset tags dropped) and written merged at close: widths one subset lacks are
    // taken from another; a subset whose code range differs from the widest of its group gets
    // a base name of its own.
    void SetKeepFonts(bool keep) { m_keepFonts = keep; }
    bool KeepFonts() const { return m_keepFonts; }
    // Takes over the font (references mapped) to be written under the output number.
    void StoreFont(PDValue* font, std::int64_t number, PDFInput* source);
    bool WriteStoredFonts();

    // Takes over an object added to a page.
    void AddStoredObject(PDStoredObj* obj) { m_storedObjects.emplace_back(obj); }
    std::size_t StoredObjectCount() const { return m_storedObjects.size(); }

    // Form fields. A field or widget of the source (its value prepared for writing, input
    // numbers) is kept for the field tree written at close; fields of one full name from
    // several documents are joined.
    void StoreField(PDObj* field, PDFInput* source);
    PDFormFieldObj* FindField(std::int64_t number, const PDString& name, std::int64_t parent);
    PDFormFieldObj* FindStoredField(const PDObj& field, PDFInput& source);
    bool HasFormFont(const char* name) const;
    bool AddFormFont(const char* name, std::int64_t number);
    void SetFormEncoding(std::int64_t number) { m_formEncoding = number; }
    std::int64_t FormEncoding() const { return m_formEncoding; }
    // A further entry of the /AcroForm dictionary (key and value tokens).
    void AddFormExtra(const char* key, const char* value) { m_formExtras.emplace_back(key, value); }
    void AddCalcOrder(std::int64_t number) { m_calcOrder.push_back(number); }
    const std::vector<std::unique_ptr<PDFormFieldObj>>& RootFields() const { return m_rootFields; }
    const std::vector<std::unique_ptr<PDFormFieldObj>>& FieldNodes() const { return m_fieldNodes; }
    // The write-time fix-up of the field tree (joins, duplicates, intermediate fields); run by
    // Close, public for tests.
    void FixFieldTree();

    // Records per leaf and leaf count of a tree of n records (one root leaf up to 40).
    static void LeafLayout(int n, int& size, int& leaves);

private:
    bool WriteStoredObjects();
    bool WriteFields();
    bool WriteAcroForm();
    void FreeFieldNumber(std::int64_t number);
    bool FixPass();
    bool WriteDests();
    bool WriteEntry(const pvtNamedDest* d);
    std::unique_ptr<PDPtrMap<pvtNamedDest*>> m_dests;
    std::vector<std::unique_ptr<PDStoredObj>> m_storedObjects;
    // Base name, then (output number, font dictionary) pairs in the order stored.
    std::vector<std::pair<std::string, std::vector<std::pair<std::int64_t, PDValue*>>>> m_storedFonts;
    bool m_keepFonts = true;
    std::vector<std::unique_ptr<PDFormFieldObj>> m_rootFields, m_fieldNodes;
    std::vector<std::int64_t> m_freedObjNums;
    std::vector<std::pair<std::string, std::int64_t>> m_formFonts;
    std::int64_t m_formEncoding = 0;
    std::vector<std::int64_t> m_calcOrder;
    std::vector<std::pair<std::string, std::string>> m_formExtras;
    // Indexes of the stored fields (numbers, root names, widgets by name, page and corner).
    PDFormFieldObj* AddNode(std::unique_ptr<PDFormFieldObj> node);
    void IndexRoot(PDFormFieldObj* root, std::int64_t oldNumber);
    std::unordered_map<std::int64_t, PDFormFieldObj*> m_nodeIndex, m_rootIndex;
    std::unordered_map<std::string, PDFormFieldObj*> m_rootNames;
    std::unordered_map<std::string, std::vector<PDFormFieldObj*>> m_widgetCells;
    // The references of the kid arrays appended to while fields are stored (cleared whenever a
    // stored value is replaced).
    void AppendKid(PDValue* kids, std::int64_t number);
    std::unordered_map<const PDValue*, std::unordered_set<std::int64_t>> m_kidSets;
    // Root numbers joined into another root: the old number and the number it went to.
    std::vector<std::pair<std::int64_t, std::int64_t>> m_joined;
};
