// Test doubles of the file side of indirect objects, shared by the tests of this folder.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "base/errorcontext.h"
#include "pdf/objects/file.h"
#include "pdf/objects/indirect.h"
#include "pdf/objects/streamobjects.h"
#include "streams/memorystream.h"

namespace pdfa_test {

using PDF::CIndirectObject;
using PDF::CObjectPtr;
using PDF::IByteStream;

// An error handler that keeps what it takes.
class CRecordingHandler : public BSE::CErrorHandler {
public:
    CRecordingHandler() { SetThreshold(0); }
    void OnReport(uint32_t code, va_list) override { reported.push_back(code); }
    bool OnHandleError(BSE::IError* error) override {
        const auto* e = dynamic_cast<const BSE::CContextError*>(error);
        codes.push_back(error->GetCode());
        objects.push_back(e ? static_cast<int>(e->GetIntegerValue("Object No.", -1)) : -1);
        return false;
    }
    std::vector<uint32_t> codes;
    std::vector<int> objects;
    std::vector<uint32_t> reported;
};

// Inverts every byte: stands for decryption.
class CInvertStream : public BSE::CObject, public BSE::IBasicStream<unsigned char> {
public:
    explicit CInvertStream(IByteStream* inner) : m_inner(inner) {}
    bool IsValid() const override { return true; }
    bool Reset() override { return m_inner->Reset(); }
    size_t Read(unsigned char* buffer, size_t n) override {
        const size_t got = m_inner->Read(buffer, n);
        for (size_t i = 0; i < got; ++i)
            buffer[i] = static_cast<unsigned char>(~buffer[i]);
        return got;
    }

private:
    BSE::CObjectPtr<IByteStream> m_inner;
};

// The file side of indirect objects: values made on demand, a cross-reference table of
// positions, an input stream, and counters of what was asked.
class CTestFile : public PDF::CFile {
public:
    explicit CTestFile(BSE::IErrorContext* parent = nullptr) : PDF::CFile(parent) {
        static const char data[] = "0123456789abcdefghij";
        m_input = new BSE::CMemoryStream(data, sizeof data - 1);
    }

    struct SSource {
        std::function<CObjectPtr()> make;
        int64_t streamOffset = -1;
        int64_t streamLength = 0;
    };

    bool LoadObject(CIndirectObject* object) override {
        ++loads;
        auto it = sources.find(object->GetObjNumber());
        if (it == sources.end())
            return false;
        CObjectPtr stream;
        if (it->second.streamOffset >= 0)
            stream = new PDF::CEmbeddedStreamObject(object, it->second.streamOffset, it->second.streamLength);
        object->SetLoadedValue(it->second.make(), stream);
        return true;
    }
    bool FlushObject(CIndirectObject* object, bool) override {
        ++flushes;
        if (!flushSucceeds)
            return false;
        object->Seek(nextPosition);
        nextPosition += 100;
        return true;
    }
    int64_t GetEntryPosition(int number) override {
        auto it = entries.find(number);
        return it == entries.end() ? 0 : it->second;
    }
    void SetEntry(int number, int generation, int64_t position) override {
        entries[number] = position;
        generations[number] = generation;
    }
    IByteStream* GetInputStream() override { return m_input; }
    IByteStream* CreateDecryptStream(IByteStream* raw, int, int) override {
        return encrypted ? new CInvertStream(raw) : nullptr;
    }

    // The table's reference on a new object of this file, as the cross-reference table holds it.
    CObjectPtr MakeObject(int number, int64_t position, int generation = 0) {
        entries[number] = position;
        return new CIndirectObject(number, generation, this, position, 3);
    }

    std::map<int, SSource> sources;
    std::map<int, int64_t> entries;
    std::map<int, int> generations;
    int loads = 0;
    int flushes = 0;
    bool flushSucceeds = true;
    bool encrypted = false;
    int64_t nextPosition = 1000;

private:
    BSE::CObjectPtr<IByteStream> m_input;
};

} // namespace pdfa_test
