// Link targets of the document side: explicit destinations (a page and a way of fitting it),
// destinations given by name, and the actions an annotation carries (Launch, GoTo, GoToR, URI,
// JavaScript), with their parsers and writers, and the small geometry and text routines the
// annotation writer uses.
#pragma once

#include <cstdint>

#include "linearizer/pdstring.h"
#include "linearizer/pdvalue.h"

class PDFile;

// Output helpers of the document side. A string token of the bytes (encrypted when the output
// is); the output page of the index as a reference, or the index as an integer outside the
// output's pages (error 1005); a real with at most three decimals.
bool PDWriteString(PDFile* file, const PDString& bytes);
bool PDWritePageRef(PDFile* file, std::int64_t index);
bool PDWriteReal(PDFile* file, double v);
// The decoded text of a string or name token (UTF-16 of Latin-1 narrowed); empty for none.
PDString PDDecodedText(const PDValue* v);

class PDDest {
public:
    enum { eXYZ = 0, eFit, eFitH, eFitV, eFitR, eFitB, eFitBH, eFitBV, eNone, kPageNumber = 0x100 };
    PDDest() = default;
    PDDest(int kind, std::int64_t page, float value);

    // The view text ("/XYZ null null null", "/FitH 700"); empty for kind 8.
    PDString GetSpec() const;
    // The page in decimal, a blank and the view text.
    const PDString& GetText();
    // The page (a reference to the output page, or an integer with the page-number bit) and
    // the view as one token.
    bool WriteArray(PDFile* file) const;
    // Reads an explicit destination (a reference or a dictionary's /D followed; a string
    // looked up among the input's named destinations when allowed). The page is the input's
    // page index of a page reference, or with pageIsNumber the number the referenced object
    // holds. False when no destination was read; fields not reached stay.
    bool Parse(const PDValue* value, PDFile* input, bool allowNamed, bool pageIsNumber);

    PDString m_text;
    int m_kind = eNone;
    float m_left = 0, m_right = 0, m_top = 0, m_bottom = 0, m_zoom = 0;
    std::int64_t m_page = 0;
};

// A destination that may be given by name: form 0 explicit, 1 the name, other none.
class PDLinkDest : public PDDest {
public:
    const PDString& GetText();
    bool WriteDestEntry(PDFile* file) const;
    bool ParseDestEntry(const PDValue* value, PDFile* input);
    PDString m_name;
    unsigned char m_form = 2;
};

// Four floats in /Rect order.
struct PDRect {
    float m_v[4] = {0, 0, 0, 0};
    bool IsEmpty() const { return m_v[0] == 0 && m_v[1] == 0 && m_v[2] == 0 && m_v[3] == 0; }
    bool WriteView(PDFile* file) const;
    bool Write(PDFile* file) const;
    PDValue* ToArray() const;
};

// "null" parses as -1e11, other values as their real number (0 when missing).
float PDParseCoordinate(const PDValue* v);
bool PDWriteXYZPoint(const int point[2], PDFile* file);
PDString PDIntOrNullText(int v);
const PDString& PDEmptyText();
// One colour component of a border code: 9 "1", 0 "0", else "0." and the digit.
void PDAppendColorDigit(PDString& s, int digit);

// Actions are shared by a plain reference count: a holder calls Release when it lets go.
class PDAction {
public:
    enum { eLaunch = 0, eGoToR = 1, eURI = 2, eGoTo = 3, eJavaScript = 4 };
    PDAction() = default;
    virtual ~PDAction() = default;
    PDAction(const PDAction&) = delete;
    PDAction& operator=(const PDAction&) = delete;
    // The /A entry of an annotation dictionary; true when its closing token was written.
    virtual bool Write(PDFile* file) = 0;
    virtual int GetType() const = 0;
    virtual const PDString& GetText() = 0;
    void AddRef() { ++m_refCount; }
    // Drops one reference; deletes the action when none is left.
    void Release();
    int RefCount() const { return m_refCount; }

    PDFile* m_file = nullptr;
    int m_refCount = 1;
    PDString m_text;

protected:
    bool Begin(PDFile*& file);
};

class PDLaunchAction : public PDAction {
public:
    explicit PDLaunchAction(const PDString& fileName) : m_fileName(fileName) {}
    bool Write(PDFile* file) override;
    int GetType() const override { return eLaunch; }
    const PDString& GetText() override;
    PDString m_fileName;
};

class PDGoToRAction : public PDAction {
public:
    // The kind by the zoom: about -1 Fit, -2 FitH, -3 FitB, -4 FitV, else XYZ with the zoom;
    // the page is a page number of the other file.
    PDGoToRAction(const PDString& fileName, std::int64_t page, PDFile* file, int left, int top, float zoom);
    PDGoToRAction(const PDString& fileName, const PDString& destName, PDFile* file);
    PDGoToRAction(const PDString& fileName, std::int64_t page, const PDDest& dest);
    bool Write(PDFile* file) override;
    int GetType() const override { return eGoToR; }
    const PDString& GetText() override;
    PDString m_fileName, m_destName;
    std::int64_t m_page = 0;
    PDDest m_dest;
};

class PDURIAction : public PDAction {
public:
    explicit PDURIAction(const PDString& uri) : m_uri(uri) {}
    bool Write(PDFile* file) override;
    int GetType() const override { return eURI; }
    const PDString& GetText() override;
    PDString m_uri;
};

class PDGoToAction : public PDAction {
public:
    PDGoToAction(const PDDest& dest, std::int64_t page) : m_page(page), m_dest(dest) {}
    // To a named destination of the document.
    explicit PDGoToAction(const PDString& destName) : m_destName(destName), m_page(-1) {}
    bool Write(PDFile* file) override;
    int GetType() const override { return eGoTo; }
    const PDString& GetText() override;
    PDString m_destName;
    std::int64_t m_page = 0;
    PDDest m_dest;
};

class PDJavaScriptAction : public PDAction {
public:
    explicit PDJavaScriptAction(const PDString& script) : m_script(script) {}
    bool Write(PDFile* file) override;
    int GetType() const override { return eJavaScript; }
    const PDString& GetText() override;
    PDString m_script;
};

// A new action (count 1) from an action dictionary: /URI, /GoToR (to the page of its /D, an
// XYZ view), /Launch; null for other types and for values that are no dictionary with /S.
PDAction* PDDecodeAction(const PDString& basePath, const PDValue* actionDict, bool resolveRelative);
// A relative path resolved beside the base path ("../" climbs one folder of the base).
void PDResolvePath(const char* basePath, PDString& path);
