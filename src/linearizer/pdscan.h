// The PD layer's tokenizer (PDScan) and object parser (PDParser).
#pragma once

#include <cstdint>

#include "linearizer/pdinput.h"
#include "linearizer/pdvalue.h"

class PDFile;

class PDScan {
public:
    // Token kinds.
    enum {
        eInteger = 0, eReference = 1, eObjHeader = 2, eWord = 3, eName = 4, eOpenArray = 5, eCloseArray = 6,
        eString = 7, eOpenDict = 9, eCloseDict = 10, eBackslash = 11, eInlineData = 12, eEnd = 13
    };

    PDScan(PDInput* input, bool lookahead, char firstChar = ' ');
    virtual ~PDScan() = default;
    PDScan(const PDScan&) = delete;
    PDScan& operator=(const PDScan&) = delete;

    void GetToken();
    bool IsNumber() const;
    // Reads count more bytes, appending each non-zero byte to the text.
    void ReadBytes(int count);
    // Whether the input is used up (the look-ahead byte is not from the input).
    bool AtInputEnd() const { return m_atEnd; }
    // Makes c the look-ahead byte (after the caller read raw bytes from the input).
    void SetLookahead(unsigned char c, bool atEnd) {
        m_ch = c;
        m_atEnd = atEnd;
        m_fromInput = !atEnd;
    }
    // The offset of the look-ahead byte in the input.
    std::int64_t LookaheadOffset() const { return m_input->Tell() - (m_atEnd || !m_fromInput ? 0 : 1); }

    int m_kind = eEnd;
    PDString m_text;
    PDString m_second; // the second number of a reference or object header
    PDInput* m_input;
    unsigned char m_ch;
    bool m_debug;
    bool m_lookahead;

protected:
    // The next byte into m_ch; false at the end (m_ch is then a space).
    bool Advance();
    void ReadWord();
    void ReadDigits(PDString& into);
    bool AddToToken(unsigned char c);

    bool m_atEnd = false;
    bool m_fromInput = false; // the look-ahead byte was read from the input
    bool m_tooLong = false;
};

class PDParser : public PDScan {
public:
    PDParser(PDInput* input, char firstChar = ' ');
    PDParser(PDInput* input, PDValue* value);
    ~PDParser() override;

    virtual void ParseValue(PDValue* v);
    virtual void NextToken() { GetToken(); }
    virtual void NextToken2() { GetToken(); }
    virtual void OnName(PDValue* dict);
    virtual void ParseAtom(PDValue* v);
    virtual void ParseArray(PDValue* v);
    virtual void ParseString(PDValue* v);
    virtual void ParseDictionary(PDValue* v);

    // Reads "N G obj", the value and its stream data; the object number, 0 without header.
    std::int64_t ReadObject(bool headerOnly);
    // One value without header.
    PDValue* ReadValue();
    std::int64_t GetCurNumber();
    static int Keyword(const PDString& text);
    // The value read; the caller owns it afterwards.
    PDValue* TakeValue();

    char m_type[25] = {0};
    PDValue* m_lengthValue = nullptr;
    PDValue* m_value = nullptr;
    int m_keyId = 0;
    std::uint16_t m_generation = 0;
    bool m_error = false;
    // The file that resolves indirect lengths and numbers; null resolves nothing.
    PDFile* m_file = nullptr;

private:
    void ReadStreamData(PDValue* v, std::int64_t declared);
    void NoteType(PDValue* v);
    // False (the value none, the token the end) when arrays and dictionaries nest too deep.
    bool EnterNesting(PDValue* v);
    int m_depth = 0;
};
