// Test helpers for the colour-space families: a document that owns the spaces it makes (with
// the standard device, Lab and Pattern spaces) and builds definitions from PDF text.
#pragma once

#include <string>

#include "base/array.h"
#include "base/error.h"
#include "base/map.h"
#include "colour/cie.h"
#include "colour/families.h"
#include "colour/lcms.h"
#include "colour/pattern.h"
#include "colour/pdfcolorspace.h"
#include "function_test_util.h"

namespace pdfa_test {

// Stands in for the PDF file behind the document and has no contents: nothing loads, there is no
// input stream and an entry position is 0. Definitions used with it must therefore hold their
// objects inline and not refer to indirect ones.
class CTestFile : public PDF::CFile {
public:
    bool LoadObject(PDF::CIndirectObject*) override { return false; }
    bool FlushObject(PDF::CIndirectObject*, bool) override { return true; }
    int64_t GetEntryPosition(int) override { return 0; }
    void SetEntry(int, int, int64_t) override {}
    PDF::IByteStream* GetInputStream() override { return nullptr; }
    PDF::IByteStream* CreateDecryptStream(PDF::IByteStream*, int, int) override { return nullptr; }
    // The error passed in is owned here and deleted without being recorded, so a test can't learn
    // from this object that one was reported.
    void OnReportError(BSE::IError* pError) override { BSE::DeleteError(pError); }
};

class CColorTestDocument : public PDF::IColorSpaceOwner {
public:
    // With Little CMS (ICC profiles) or the built-in system.
    explicit CColorTestDocument(bool bLcms = true) {
        // The families are installed before a definition can be built; both constructors do this,
        // since either may be the first to run.
        PDF::InstallColorSpaceFamilies();
        m_pCms = bLcms ? DOC::CreateCms("lcms", nullptr, nullptr) : DOC::CreateCms("none", nullptr, nullptr);
    }
    // With a CMS of the caller's, which the document deletes.
    explicit CColorTestDocument(DOC::CCMS* pCms) : m_pCms(pCms) { PDF::InstallColorSpaceFamilies(); }
    ~CColorTestDocument() {
        // The spaces are released before the CMS is deleted, because they were made with this
        // document as their owner and get their CMS from it.
        m_list.RemoveAll();
        delete m_pCms;
    }
    DOC::CCMS* GetCMS(bool) override { return m_pCms; }
    // Makes a standard space on first request and returns the same pointer afterwards. The kinds
    // are the numbers GetFamily returns, so 5 is Lab; a kind without a case, such as 3 or 4, gives
    // null and leaves its slot empty.
    PDF::CColorSpace* GetStandardColorSpace(int nKind) override {
        if (nKind < 0 || nKind > 9)
            return nullptr;
        if (!m_apStandard[nKind]) {
            PDF::CColorSpace* p = nullptr;
            switch (nKind) {
            case 0: p = new PDF::CDeviceGrayColorSpace(this); break;
            case 1: p = new PDF::CDeviceRGBColorSpace(this); break;
            case 2: p = new PDF::CDeviceCMYKColorSpace(this); break;
            case 5: p = new PDF::CLabColorSpace(this, nullptr); break;
            case 9: p = new PDF::CPatternColorSpace(this, nullptr); break;
            default: return nullptr;
            }
            // The table holds plain pointers; it is m_list that keeps the space until the
            // destructor empties it.
            m_apStandard[nKind] = p;
            AddCreatedColorSpace(p);
        }
        return m_apStandard[nKind];
    }
    void AddCreatedColorSpace(PDF::CColorSpace* p) override { m_list.Add(p); }
    PDF::CFile* GetFile() override { return &m_file; }
    BSE::CBasicMap* GetColorSpaceMap() override { return &m_map; }

    PDF::CColorSpace* Make(const std::string& text) {
        // CreateColorSpace gets a bare pointer, so the parsed object is kept for the life of the
        // document. Growth of the vector moves the smart pointers but not the objects they point
        // to.
        m_keep.push_back(ParseObject(text));
        return PDF::CreateColorSpace(this, m_keep.back().Get());
    }
    PDF::CColorSpace* Make(const PDF::CObjectPtr& p) {
        m_keep.push_back(p);
        return PDF::CreateColorSpace(this, p.Get());
    }

    CTestFile m_file;
    BSE::CBasicMap m_map;
    BSE::CIObjectArray m_list;
    std::vector<PDF::CObjectPtr> m_keep;

private:
    DOC::CCMS* m_pCms = nullptr;
    PDF::CColorSpace* m_apStandard[10] = {};
};

} // namespace pdfa_test
