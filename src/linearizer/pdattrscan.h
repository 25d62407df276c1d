// Walking value trees (PDAttrScan) and reading content streams into operations
// (PDStreamToken, PDStreamTokenReader).
#pragma once

#include <cstdint>

#include "linearizer/pdinput.h"
#include "linearizer/pdscan.h"
#include "linearizer/pdvalue.h"

// Walks a value tree; a subclass keeps, changes or drops each value (false drops it from its
// array or dictionary). key is the dictionary key index under which the value was found,
// passed on into arrays. Walks deeper than kPDMaxDepth keep what lies below unvisited.
class PDAttrScan {
public:
    virtual ~PDAttrScan() = default;
    // Nothing for a null value (false), else ScanValue.
    virtual bool Scan(PDValue* value, int key);
    virtual bool ScanValue(int key, PDValue* value);
    virtual bool OnReference(int key, PDValue* value);
    virtual bool ScanDictionary(PDDict* dict, PDValue* value);

    // The names other parts of the program use for the same operations.
    bool VisitValue(int key, PDValue* value) { return ScanValue(key, value); }
    bool VisitReference(int key, PDValue* value) { return OnReference(key, value); }
    bool VisitDictionary(PDDict* dict, PDValue* value) { return ScanDictionary(dict, value); }

private:
    int m_depth = 0;
};

class PDStreamToken;

// Owns its elements; grows by 10.
class PDElementArray : public PDArr<PDStreamToken*> {
public:
    PDElementArray() : PDArr<PDStreamToken*>(10) { ++s_instances; }
    ~PDElementArray();
    static int Instances() { return s_instances; }

private:
    static int s_instances;
};

// One token or operation of a content stream.
class PDStreamToken {
public:
    PDStreamToken();
    PDStreamToken(int kind, const PDString& text);
    ~PDStreamToken();
    PDStreamToken(const PDStreamToken&) = delete;
    PDStreamToken& operator=(const PDStreamToken&) = delete;
    static int Instances() { return s_instances; }

    int m_kind = PDScan::eEnd;
    PDString m_text;
    PDString m_source;
    PDElementArray m_children;
    std::int32_t m_offset = -1;

private:
    static int s_instances;
};

class PDStreamTokenReader {
public:
    explicit PDStreamTokenReader(const PDString& content);
    PDStreamTokenReader(const PDStreamTokenReader&) = delete;
    PDStreamTokenReader& operator=(const PDStreamTokenReader&) = delete;

    // The next token (the caller owns it), or null at a closing bracket or the end.
    PDStreamToken* ReadToken();
    // The next operation with its operands as children, or null at the end.
    PDStreamToken* ReadOperation();

private:
    PDStreamToken* ReadTokenAt(int depth);
    std::int64_t SkipWhite(std::int64_t offset) const;

    PDString m_content;
    PDBufferInput m_input;
    PDScan m_scan;
    bool m_pendingEI = false;
};
