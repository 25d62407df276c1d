// Helpers of the ASN.1 tests: hex bytes, decoding and encoding, trace capture, shell commands.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/trace.h"
#include "signature/asn1/encoder.h"
#include "signature/asn1/message.h"

namespace asn1test {

using Bytes = std::vector<unsigned char>;

// Characters that are not hex digits are skipped, so blanks may stand anywhere. A last digit
// without a partner is dropped: "0A 1" gives the single byte 0A.
inline Bytes Hex(const std::string& text) {
    Bytes out;
    // -1 means that no first digit is waiting; 0 can't serve, being a digit itself.
    int high = -1;
    for (char c : text) {
        int d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (d < 0)
            continue;
        if (high < 0) {
            high = d;
        } else {
            out.push_back(static_cast<unsigned char>(high * 16 + d));
            high = -1;
        }
    }
    return out;
}

// Upper case with one blank between bytes, the form in which the tests write their expected bytes.
inline std::string ToHex(const Bytes& b) {
    std::string s;
    // Room for a blank, two digits and the closing zero.
    char buf[4];
    for (std::size_t i = 0; i < b.size(); ++i) {
        std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", b[i]);
        s += buf;
    }
    return s;
}

// value is null when nothing could be decoded; der and position are filled in even then.
struct Decoded {
    SIG::CDataValuePtr value;
    bool der = false;
    std::int64_t position = 0;
};

inline Decoded Decode(const Bytes& bytes) {
    SIG::CMessage message(bytes.data(), bytes.size());
    Decoded d;
    d.value.Attach(SIG::DecodeMessage(message));
    // Both answers describe the read just made, so they are asked for after DecodeMessage.
    d.der = message.IsDER();
    d.position = message.GetReadPosition();
    return d;
}

// The DER encoding of a value; empty when it cannot be encoded.
inline Bytes Encode(SIG::CDataValue* value) {
    SIG::CMessage message;
    if (!SIG::EncodeMessage(message, value))
        return {};
    // Copied out, because the message and its buffer end with this function.
    return Bytes(message.GetData(), message.GetData() + message.GetLength());
}

// A file that can't be opened reads as empty, without an error.
inline Bytes ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& path, const Bytes& b) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

inline void WriteText(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary);
    f << text;
}

// A fresh temporary folder, removed at the end.
class CTempDir {
public:
    CTempDir() {
        char tmpl[] = "/tmp/asn1testXXXXXX";
        // mkdtemp writes the final name over the X's, so tmpl has to be a writable array and not a
        // pointer to a literal.
        const char* p = ::mkdtemp(tmpl);
        m_path = p ? p : "/tmp";
    }
    ~CTempDir() { std::system(("rm -rf '" + m_path + "'").c_str()); }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

// Runs a shell command quietly; true when it exits with 0.
inline bool Shell(const std::string& command) { return std::system((command + " >/dev/null 2>/tmp/asn1test-last-stderr").c_str()) == 0; }

// Runs a shell command with its standard output into a file; true when it exits with 0.
inline bool ShellTo(const std::string& command, const std::string& path) {
    // The redirections are appended to the command's text, so in a pipeline they apply to the last
    // command.
    return std::system((command + " >'" + path + "' 2>/tmp/asn1test-last-stderr").c_str()) == 0;
}

// Switches the tracer to a file for the object's lifetime.
class CTraceCapture {
public:
    CTraceCapture() : m_path(m_dir / "trace.csv") {
        ::setenv("PDF_TRACE_OUTPUT", m_path.c_str(), 1);
        // Comes after the variable is set, so that the tracer finds the new path.
        BSE::CTracer::Reconfigure();
    }
    // The variable is removed, not set back to an earlier value, so captures must not be nested:
    // the end of an inner one would also end the outer one.
    ~CTraceCapture() {
        ::unsetenv("PDF_TRACE_OUTPUT");
        BSE::CTracer::Reconfigure();
    }
    // Reads the file afresh on each call, so it can be used while the capture is still running.
    std::string Text() const {
        Bytes b = ReadFile(m_path);
        return std::string(b.begin(), b.end());
    }

private:
    // Must stay declared before m_path, which is built from it. It is also destroyed after the
    // destructor's body has run, so the tracer has left the file by the time the folder goes.
    CTempDir m_dir;
    std::string m_path;
};

} // namespace asn1test

namespace asn1test {

// A compact text of a value tree: int(tag:value), bool(v), null, str(flags:tag:hex), bits(hex),
// oct(hex), oid(text), struct(flags:tag)[...], seq[...], set(flags:tag)[...], enc(hex), "-" for null.
class CDescriber : public SIG::CDataValueVisitor {
public:
    // Grows with each visited value and is never cleared, so each tree needs a new describer.
    std::string text;
    // Put returns nothing; the comma operator supplies the true that the visit has to return.
    bool OnNull() override { return Put("null"), true; }
    bool OnBoolean(int v, const unsigned char*, std::uint64_t) override { return Put("bool(" + std::to_string(v) + ")"), true; }
    // The tag is part of the text because more than INTEGER arrives here: 02 01 05 gives int(2:5),
    // while the ENUMERATED 0A 01 03 gives int(10:3).
    bool OnInteger(int tag, int v, const unsigned char*, std::uint64_t) override {
        return Put("int(" + std::to_string(tag) + ":" + std::to_string(v) + ")"), true;
    }
    bool OnString(int flags, int tag, const unsigned char* d, std::uint64_t n) override {
        return Put("str(" + std::to_string(flags) + ":" + std::to_string(tag) + ":" + H(d, n) + ")"), true;
    }
    bool OnBitString(const unsigned char* d, std::uint64_t n) override { return Put("bits(" + H(d, n) + ")"), true; }
    bool OnOctetString(const unsigned char* d, std::uint64_t n) override { return Put("oct(" + H(d, n) + ")"), true; }
    bool OnObjectIdentifier(const int* arcs, int count) override {
        std::string s;
        for (int i = 0; i < count; ++i)
            s += (i ? "." : "") + std::to_string(arcs[i]);
        return Put("oid(" + s + ")"), true;
    }
    bool OnStruct(int flags, int tag, const BSE::CBasicArray<void*>& e) override {
        return List("struct(" + std::to_string(flags) + ":" + std::to_string(tag) + ")", e);
    }
    bool OnSequence(const BSE::CBasicArray<void*>& e) override { return List("seq", e); }
    bool OnSet(int flags, int tag, const BSE::CBasicArray<void*>& e) override {
        return List("set(" + std::to_string(flags) + ":" + std::to_string(tag) + ")", e);
    }
    bool OnEncodedValue(const unsigned char* d, std::uint64_t n) override { return Put("enc(" + H(d, n) + ")"), true; }

private:
    static std::string H(const unsigned char* d, std::uint64_t n) {
        // Null data gives an empty text, as in "oct()", and avoids building a range from a null
        // pointer.
        return d ? ToHex(Bytes(d, d + n)) : std::string();
    }
    void Put(const std::string& s) { text += s; }
    // Accept calls back into this same object, so a child's text lands between the brackets being
    // written. The recursion goes as deep as the tree.
    bool List(const std::string& head, const BSE::CBasicArray<void*>& e) {
        text += head + "[";
        for (int i = 0; i < e.GetCount(); ++i) {
            if (i)
                text += ",";
            // The array holds untyped pointers; the cast relies on each being a CDataValue or
            // null.
            auto* v = static_cast<SIG::CDataValue*>(e.GetAt(i));
            if (!v)
                text += "-";
            else
                v->Accept(*this);
        }
        text += "]";
        return true;
    }
};

// A null root gives "-", the same mark List writes for a null element.
inline std::string Describe(SIG::CDataValue* v) {
    if (!v)
        return "-";
    CDescriber d;
    v->Accept(d);
    return d.text;
}

} // namespace asn1test
