// The PostScript interpreter core: the small part of PostScript with which font
// programs and CMap resources build their dictionaries.
//
// Literal tokens become PDF objects; the parser keeps an operand stack, a
// dictionary stack and a current dictionary and carries out the stack and
// dictionary operators itself. Every other executable name or operator goes to
// OnOperator, which each concrete reader supplies. Nothing is thrown for bad
// input: missing operands read as none, operators on the wrong kind of object do
// nothing, and overflow of a stack drops the pushed reference.
//
// Bounds against hostile input (beyond the stack sizes):
// - Arrays, procedures and dictionaries nest at most kMaxNestingDepth deep
//   within one object; a composite that would nest deeper is skipped as a whole
//   and read as an empty composite of its kind.
// - One Parse creates at most kMaxElements array elements and dictionary
//   entries through literals and the "array" operator together; further
//   elements are read and dropped, and "array" then makes shorter arrays.
// - A value is not stored into an array or dictionary ("def", "put", the
//   private dictionary of a font) when the container can be reached from it:
//   the object graph stays free of cycles, so that it is freed when the last
//   reference goes and can be walked without end. The search for the container
//   inspects at most kMaxSearch elements per Parse; past that, composite values
//   are no longer stored.
#pragma once

#include <cstdint>

#include "fonts/postscript/scanner.h"
#include "pdf/objects/object.h"
#include "streams/stream.h"

namespace PS {

class CParser {
public:
    static constexpr int kOperandStackSize = 50;
    static constexpr int kDictStackSize = 20;
    static constexpr int kMaxNestingDepth = 64;
    static constexpr std::int64_t kMaxElements = 1 << 20;
    static constexpr std::int64_t kMaxSearch = 1 << 24;

    explicit CParser(BSE::IBasicStream<unsigned char>* input);
    virtual ~CParser();
    CParser(const CParser&) = delete;
    CParser& operator=(const CParser&) = delete;

    // Releases the current dictionary, every operand and every dictionary-stack
    // entry. m_pFontDict and m_pPrivateDict stay.
    virtual void Reset();
    // An executable name (eTokName) or an operator the core does not carry out
    // (its code), with the scanner's name buffer; true when the reader handled it.
    // The reader may pop and push operands, read further tokens and use
    // m_pCurrentDict.
    virtual bool OnOperator(int kind, const char* text) = 0;

    // Runs the input from its start. False only when OnOperator refuses an
    // executable name; true at the end of the input, at "closefile" and when an
    // operator nobody handles stops the run. Every way out ends with Reset.
    bool Parse();

    // The operand stack; a full stack silently drops the pushed object. Pop
    // hands the top reference to the caller (none when the stack is empty).
    void Push(PDF::CObject* object);
    PDF::CObjectPtr Pop();
    // The dictionary stack, the same way.
    void PushDict(PDF::CObject* object);
    PDF::CObjectPtr PopDict();

    // Builds the object that starts at the current token and leaves the scanner
    // on the token after it; none for "null" and at the end of the input.
    PDF::CObjectPtr ReadObject();
    // The composite forms, with the scanner on the opening token.
    PDF::CObjectPtr ReadArray();
    PDF::CObjectPtr ReadProcedure();
    PDF::CObjectPtr ReadDictionary();

    // Positions the input stream; false when it cannot.
    bool Seek(std::int64_t position);

    int GetOperandCount() const { return m_nOperandCount; }
    int GetDictCount() const { return m_nDictCount; }

    CScanner m_scanner;
    PDF::CObjectPtr m_pCurrentDict;
    PDF::CObjectPtr m_aDictStack[kDictStackSize];
    int m_nDictCount = 0;
    PDF::CObjectPtr m_aOperands[kOperandStackSize];
    int m_nOperandCount = 0;
    // The dictionary current when /FontName was first read, and the one current
    // when /BlueValues was first read; both survive Reset and later Parse calls.
    PDF::CObjectPtr m_pFontDict;
    PDF::CObjectPtr m_pPrivateDict;
    // Set by a reader that runs no procedure and reads only data from them: a procedure that
    // holds code (an executable name or an operator other than true, false and null) is then
    // read as an empty procedure, without building the objects of its body.
    bool m_bDropCode = false;

private:
    PDF::CObjectPtr ReadComposite(int closeKind, bool isDictionary);
    PDF::CObjectPtr SkipComposite(int openKind);
    // Reads the tokens up to the end that matches an opening already read (nested composites
    // included) and the token after it.
    void SkipBody();
    bool TakeElement();
    bool AtEnd();
    void OnLiteralName();
    void Define(const PDF::CObjectPtr& key, const PDF::CObjectPtr& value);
    // False (with a trace) when the container can be reached from the value.
    bool MayStore(PDF::CObject* container, PDF::CObject* value);
    // Carries out one of the core's operators; false when the code is none of them.
    bool Execute(int code, bool& indexDone, bool& stop);

    int m_nDepth = 0;
    std::int64_t m_nElementsLeft = kMaxElements;
    bool m_bElementsTraced = false;
    std::int64_t m_nSearchLeft = kMaxSearch;
};

} // namespace PS
