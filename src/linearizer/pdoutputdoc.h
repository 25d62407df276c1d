// The output document of the document side: a plain PDFile output that also keeps named
// destinations and writes them as the catalog's /Names /Dests name tree when it closes.
#pragma once

#include <cstdint>
#include <memory>

#include "linearizer/pdfile.h"
#include "linearizer/pdnames.h"

class PDFOutput : public PDFile {
public:
    PDFOutput() = default;
    ~PDFOutput() override;

    // Page -1 is the last page written so far. False when the name is present already.
    bool AddNamedDest(const char* name, std::int64_t page, const char* target);
    bool AddNamedDest(const PDString& name, std::int64_t page, const char* target);
    bool AddNamedDestXYZ(const char* name, std::int64_t page, int left, int top, float zoom);
    bool AddNamedDestXYZ(const PDString& name, std::int64_t page, int left, int top, float zoom);
    bool AddNamedDestValue(const PDString& name, PDValue* dest);
    bool AddNamedDestValue(const char* name, PDValue* dest);
    int NamedDestCount() const { return m_dests != nullptr ? m_dests->Count() : 0; }

    // Writes the name tree (when there are named destinations), then closes the file.
    bool Close();

    // Records per leaf and leaf count of a tree of n records (one root leaf up to 40).
    static void LeafLayout(int n, int& size, int& leaves);

private:
    bool WriteDests();
    bool WriteEntry(const pvtNamedDest* d);
    std::unique_ptr<PDPtrMap<pvtNamedDest*>> m_dests;
};
