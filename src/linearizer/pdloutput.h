// The linearized writer: rewrites a classified PDLInput into a file laid out for fast web
// view (first-page section with its cross-reference section, primary hint stream, the other
// pages, shared objects, the rest, main cross-reference section).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "linearizer/pdfile.h"
#include "linearizer/pdsecurity.h"
#include "linearizer/pdtokens.h"
#include "streams/stream.h"

// One array of unsigned values packed with a common bit width, most significant bit first.
class PDBitStream {
public:
    // Width above 32 asks for the width to be computed from the values; relative subtracts
    // the least value from each.
    PDBitStream(const std::vector<std::int64_t>& values, bool relative, unsigned width);
    std::uint32_t GetLeast() const { return m_least; }
    std::uint32_t GetBits() const { return m_bits; }
    const std::vector<unsigned char>& GetData() const { return m_data; }

private:
    std::uint32_t m_least = 0;
    std::uint32_t m_bits = 0;
    std::vector<unsigned char> m_data;
};

// The byte sink of the output: the open file (never reopened by path) or a memory block
// that grows geometrically. In measuring mode only the position advances.
class PDLSink {
public:
    explicit PDLSink(BSE::IBasicStream<unsigned char>* stream) : m_stream(stream) {}
    PDLSink() = default;
    bool Write(const void* data, std::int64_t n);
    std::int64_t Tell() const { return m_pos; }
    bool Seek(std::int64_t pos);
    void SetMeasuring(bool on, std::int64_t from);
    // Writes what the file output holds back (it is written in pieces of 64 KB); false after
    // a failed write.
    bool Flush();
    bool Measuring() const { return m_measuring; }
    bool Failed() const { return m_failed; }
    int ErrorNumber() const { return m_errno; }
    std::vector<unsigned char>& Memory() { return m_memory; }
    std::int64_t Length() const { return m_length; }

private:
    BSE::IBasicStream<unsigned char>* m_stream = nullptr;
    std::vector<unsigned char> m_buffer; // file output held back
    std::vector<unsigned char> m_memory;
    std::int64_t m_pos = 0;
    std::int64_t m_length = 0;
    std::int64_t m_savedPos = 0;
    bool m_measuring = false;
    bool m_failed = false;
    int m_errno = 0;
};

class PDLOutput : private PDTokenWriter {
public:
    explicit PDLOutput(PDLSink& sink) : m_sink(sink) {}

    // The whole rewrite of a classified input. False when an object cannot be read or a
    // write fails (the caller then keeps the target as it was).
    bool WriteLinearized(PDLInput& input);

    // Encrypts the output with the handler (not owned; null: no encryption) under the
    // document identifier whose first part the handler's keys were made with. Without a call
    // the identifier is random and the output plain.
    void SetEncryption(PDSecurity* security, const PDString& id) {
        m_security = security;
        m_id = id;
        m_idSet = true;
    }

    // Error text of the last failure ("" when none).
    const std::string& Failure() const { return m_failure; }

private:
    struct SSpan {
        std::int64_t m_start = 0;
        std::int64_t m_end = 0;
    };
    // Output numbers.
    std::int64_t Map(std::int64_t input);
    std::int64_t NewNumber() { return m_next++; }

    // Tokens go to the sink; references are written with their output numbers.
    bool Put(const void* data, std::int64_t n) override { return m_sink.Write(data, n); }
    std::int64_t MapReference(std::int64_t number) override { return Map(number); }

    // Objects.
    void BeginObject(std::int64_t outNumber);
    bool WriteInputObject(std::int64_t input);
    void RewriteValue(PDValue* value, int kind);
    void NameKidCopies(std::int64_t node, PDValue* value);
    void DropMissingReferences(PDValue* value, int depth);
    void WriteList(const std::vector<std::int64_t>& list);
    void PageSections();
    void WriteHintStream();
    void WriteFirstXref();
    void WriteMainXref();
    void WriteLinearizationDictionary();
    void WriteEncryptionDictionary();
    std::string TrailerKeys() const;
    void Fail(const char* what, std::int64_t number = -1);

    PDLSink& m_sink;
    PDLInput* m_input = nullptr;
    std::int64_t m_next = 1;
    std::vector<std::int64_t> m_map; // input number to output number
    std::vector<SSpan> m_spans;      // by output number
    std::vector<std::int64_t> m_offsets;
    std::vector<std::int64_t> m_pageLengths;
    std::int64_t m_pageCount = 0;
    std::int64_t m_linDictNumber = 0, m_hintNumber = 0, m_catalogNumber = 0;
    std::int64_t m_linDictPos = 0, m_firstXrefPos = 0, m_mainXrefPos = 0, m_mainXrefFirstEntryPos = 0;
    std::int64_t m_hintStart = 0, m_hintEnd = 0, m_firstXrefEnd = 0, m_fileLength = 0;
    std::int64_t m_firstPageEnd = 0;
    std::string m_failure;
    PDString m_id;
    bool m_idSet = false;
    PDSecurity* m_security = nullptr;
    std::int64_t m_encryptNumber = 0;
};
