// Encryption of the PD layer over the object layer's standard security handler.
#include "linearizer/pdsecurity.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "linearizer/pdattrscan.h"
#include "linearizer/pdfile.h"
#include "base/limits.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/values.h"

namespace {

// Encryption dictionaries are small: deeper values are not followed.
constexpr int kMaxDictDepth = 16;

// Compares the text as read, so name has to include the slash.
bool IsName(const PDValue* v, const char* name) {
    return v != nullptr && v->Type() == PDValue::eToken && v->Text().Compare(name) == 0;
}

// Builds new objects from a parsed value; null stands for a value that is missing, too deep or of
// no usable form. The depth grows with references as well as nesting, so references that lead back
// to themselves come to an end.
PDF::CObjectPtr ToObject(const PDValue* v, PDFile* file, int depth) {
    if (v == nullptr || depth > kMaxDictDepth)
        return PDF::CObjectPtr();
    switch (v->Type()) {
    case PDValue::eInteger:
        return PDF::CObjectPtr(new PDF::CIntegerObject(static_cast<int64_t>(v->Number())));
    case PDValue::eString: {
        PDString bytes;
        PDDecodeString(v->Text().Data(), v->Text().Length(), true, bytes);
        return PDF::CObjectPtr(new PDF::CStringObject(bytes.Bytes(), bytes.Length()));
    }
    case PDValue::eToken: {
        const PDString& t = v->Text();
        // Tokens cover names, booleans, reals and bare words alike, so the first characters
        // decide. A word such as "null" matches none of the cases and gives a null pointer.
        if (t.Length() > 0 && t[0] == '/') {
            PDString name;
            PDNameDecode(t.Data(), t.Length(), name);
            return PDF::CObjectPtr(new PDF::CNameObject(name.Data() != nullptr ? name.Data() : ""));
        }
        if (t.Compare("true") == 0 || t.Compare("false") == 0)
            return PDF::CObjectPtr(new PDF::CBooleanObject(t.Compare("true") == 0));
        if (t.Length() > 0 && ((t[0] >= '0' && t[0] <= '9') || t[0] == '-' || t[0] == '+' || t[0] == '.')) {
            if (t.FindChar('.') >= 0)
                return PDF::CObjectPtr(new PDF::CRealObject(PDParseReal(t.Data(), t.Length())));
            return PDF::CObjectPtr(
                new PDF::CIntegerObject(static_cast<int64_t>(PDParseInt(t.Data(), t.Length()))));
        }
        return PDF::CObjectPtr();
    }
    case PDValue::eReference: {
        if (file == nullptr)
            return PDF::CObjectPtr();
        // The loaded object is needed only until its value has been converted, and is released on
        // return.
        std::unique_ptr<PDObj> obj(file->LoadObject(v->Number()));
        return obj != nullptr ? ToObject(obj->Value(), file, depth + 1) : PDF::CObjectPtr();
    }
    case PDValue::eArray: {
        PDF::CObjectPtr a(new PDF::CArrayObject);
        for (const PDValue* e = v->First(); e != nullptr; e = e->Next())
            a->Add(ToObject(e, file, depth + 1));
        return a;
    }
    case PDValue::eDictionary: {
        PDF::CObjectPtr d(new PDF::CDictionaryObject);
        PDDict* dict = v->Dict();
        for (int i = 0; i < dict->Count(); ++i) {
            PDValue* e = nullptr;
            const char* key = nullptr;
            int index = 0;
            if (!dict->GetEntry(i, e, key, index) || key == nullptr)
                continue;
            PDString name;
            // Keys are stored encoded and with their slash, so they are decoded before they enter
            // the new dictionary.
            PDNameDecode(key, -1, name);
            PDF::CObjectPtr value = ToObject(e, file, depth + 1);
            if (!value.IsNull() && name.Length() > 0)
                d->AddEntry(name.Data(), value);
        }
        return d;
    }
    default:
        return PDF::CObjectPtr();
    }
}

void WriteName(const char* name, std::string& out) {
    PDString encoded;
    PDNameEncode(name, static_cast<std::int64_t>(std::strlen(name)), encoded);
    out.append(encoded.Data(), static_cast<std::size_t>(encoded.Length()));
}

// Writes an object as PDF text. A missing or too deeply nested one is written as "null", so that
// an array keeps its count and a key its value.
void WriteObject(PDF::CObject* o, std::string& out, int depth) {
    if (o == nullptr || depth > kMaxDictDepth) {
        out += "null";
        return;
    }
    static const char hex[] = "0123456789ABCDEF";
    if (o->IsBoolean()) {
        out += o->GetBooleanValue() ? "true" : "false";
    } else if (o->IsInteger()) {
        out += std::to_string(o->GetIntegerValue());
    } else if (o->IsReal()) {
        char buffer[32];
        out += PDFormatReal(o->GetRealValue(), buffer);
    } else if (o->IsName()) {
        WriteName(o->GetName(), out);
    } else if (o->IsString()) {
        const PDF::CString& s = o->GetStringValue();
        // Hexadecimal needs no escapes whatever the bytes are: 0x4F becomes "4F", the high half
        // first.
        out += '<';
        for (int i = 0; i < s.GetLength(); ++i) {
            out += hex[s.GetData()[i] >> 4];
            out += hex[s.GetData()[i] & 15];
        }
        out += '>';
    } else if (o->IsArray()) {
        out += "[";
        for (int i = 0; i < o->GetSize(); ++i) {
            out += ' ';
            WriteObject((*o)[i].Get(), out, depth + 1);
        }
        out += " ]";
    } else if (o->IsDictionary()) {
        out += "<<";
        for (int i = o->GetBegin(); i < o->GetEnd(); i = o->GetNext(i)) {
            const char* key = o->GetKey(i);
            if (key == nullptr)
                continue;
            out += "\r\n";
            WriteName(key, out);
            out += ' ';
            WriteObject(o->GetValue(i).Get(), out, depth + 1);
        }
        out += "\r\n>>";
    } else {
        out += "null";
    }
}

// Every string of a tree, decrypted or encrypted in place. Decrypted strings keep their form
// (hexadecimal stays hexadecimal, literals are written as literals); encrypted ones are written
// in hexadecimal, whose length does not depend on the bytes: the layout is measured before it
// is written, and AES gives other bytes each time.
class PDAttrCrypt : public PDAttrScan {
public:
    using Fn = bool (*)(void*, const unsigned char*, std::int64_t, std::vector<unsigned char>&);
    // The context is kept as a plain pointer and has to outlive the scan. With hexOnly each string
    // is written in hexadecimal, otherwise its first character decides.
    PDAttrCrypt(Fn fn, void* context, bool hexOnly) : m_fn(fn), m_context(context), m_hexOnly(hexOnly) {}
    // Strings are handled here; other values go to the base class. The cipher works on the decoded
    // bytes, not on the written form, so each string is decoded, converted and encoded again.
    bool ScanValue(int key, PDValue* value) override {
        if (value == nullptr || value->Type() != PDValue::eString)
            return PDAttrScan::ScanValue(key, value);
        const PDString& text = value->Text();
        const bool hex = m_hexOnly || (text.Length() > 0 && text[0] == '<');
        PDString bytes;
        PDDecodeString(text.Data(), text.Length(), true, bytes);
        std::vector<unsigned char> out;
        if (!m_fn(m_context, bytes.Bytes(), bytes.Length(), out)) {
            // The string keeps its old text. The failure is only noted, and the caller asks Failed
            // after the scan.
            m_failed = true;
            return true;
        }
        PDString encoded;
        PDEncodeString(out.data(), static_cast<std::int64_t>(out.size()), hex ? 2 : 1, encoded);
        value->Text().Swap(encoded);
        return true;
    }
    bool Failed() const { return m_failed; }

private:
    Fn m_fn;
    void* m_context;
    bool m_hexOnly;
    bool m_failed = false;
};

// New stream data with its /Length; the filters stay.
bool ReplaceStream(PDValue* value, const std::vector<unsigned char>& data) {
    unsigned char* copy = static_cast<unsigned char*>(std::malloc(data.size() + 1));
    if (copy == nullptr)
        return false;
    if (!data.empty())
        std::memcpy(copy, data.data(), data.size());
    copy[data.size()] = 0;
    value->TakeStream(copy, static_cast<std::int64_t>(data.size()));
    value->Dict()->SaveAttrVal(0, PDValue::NewInteger(static_cast<std::int64_t>(data.size())));
    return true;
}

} // namespace

PDSecurity::~PDSecurity() = default;

// Gives null unless the value is a dictionary with the filter Standard that the handler accepts.
// The password is not checked here; that is the task of Authenticate.
std::unique_ptr<PDSecurity> PDSecurity::Read(const PDValue* encrypt, const PDString& firstId, PDFile* file) {
    if (encrypt == nullptr || encrypt->Type() != PDValue::eDictionary)
        return nullptr;
    std::unique_ptr<PDSecurity> s(new PDSecurity);
    s->m_dict = ToObject(encrypt, file, 0);
    if (s->m_dict.IsNull())
        return nullptr;
    PDF::CObjectPtr filter = (*s->m_dict)["Filter"];
    if (filter.IsNull() || !filter->IsName() || std::strcmp(filter->GetName(), "Standard") != 0)
        return nullptr;
    // The first file identifier goes in with the dictionary, because the standard handler derives
    // the key from it in the revisions before AES-256.
    s->m_handler.reset(
        new PDF::CStandardSecurityHandler(s->m_dict.Get(), PDF::CString(firstId.Bytes(), firstId.Length())));
    if (!s->m_handler->IsValid())
        return nullptr;
    return s;
}

std::unique_ptr<PDSecurity> PDSecurity::Create(const PDString& firstId, const PDF::CString& user,
                                               const PDF::CString& owner, int permissions, int keyBits,
                                               const char* method) {
    std::unique_ptr<PDSecurity> s(new PDSecurity);
    // The same method is passed for both cipher choices of the handler.
    s->m_handler.reset(new PDF::CStandardSecurityHandler(PDF::CString(firstId.Bytes(), firstId.Length()),
                                                         user, owner, permissions, keyBits, method, method));
    // IsReady is asked in addition to IsValid, since a new handler is to encrypt without a call of
    // Authenticate.
    if (!s->m_handler->IsValid() || !s->m_handler->IsReady())
        return nullptr;
    s->m_dict = s->m_handler->CreateEncryptDictionary();
    return s;
}

bool PDSecurity::Authenticate(const PDF::CString& password) {
    return m_handler->Authenticate(password);
}

// Chosen by the handler's V: 5 and up gives 1.7, 4 gives 1.6, the version that introduced AES, and
// lower values give 1.2.
const char* PDSecurity::RequiredVersion() const {
    const int v = m_handler->GetV();
    return v >= 5 ? "1.7" : v == 4 ? "1.6" : "1.2";
}

// Tells whether the document's stream cipher applies to this stream. Decryption and encryption
// both ask here, so that a stream left plain on writing is left alone on reading.
bool PDSecurity::CoversStream(const PDValue* dict) const {
    if (m_handler->GetStreamCipher() == nullptr || dict == nullptr || dict->Type() != PDValue::eDictionary)
        return false;
    const PDDict* d = dict->Dict();
    const PDValue* type = d->Get("/Type");
    // Cross-reference streams stay plain because a reader needs them to find the encryption
    // dictionary in the first place.
    if (IsName(type, "/XRef"))
        return false;
    if (IsName(type, "/Metadata") && !m_handler->GetEncryptMetadata())
        return false;
    const PDValue* filter = d->Get("/Filter");
    // In a list of filters the first one counts: a /Crypt there means that the stream chooses its
    // own crypt filter.
    if (filter != nullptr && filter->Type() == PDValue::eArray)
        filter = filter->First();
    return !IsName(filter, "/Crypt");
}

// Converts one string or one stream for the given object. Without a cipher the bytes are copied
// unchanged, and that counts as success.
bool PDSecurity::Apply(PDF::CCryptAlgorithm* cipher, bool encrypt, std::int64_t number, int generation,
                       const unsigned char* in, std::int64_t n, std::vector<unsigned char>& out) {
    out.clear();
    if (cipher == nullptr) {
        out.assign(in, in + n);
        return true;
    }
    // A fresh instance per call keeps the state of one string or stream out of the next. The
    // object has to be set before the Init call, as the older methods mix object number and
    // generation into the key.
    std::unique_ptr<PDF::CCryptAlgorithm> c(cipher->CreateInstance());
    m_handler->SetCurrentObject(static_cast<int>(number), generation);
    const int iv = encrypt ? c->InitEncryption(m_handler.get()) : c->InitDecryption(m_handler.get());
    const std::size_t size = static_cast<std::size_t>(n);
    // Zero means a cipher without an initialization vector, whose output is as long as its input.
    if (iv == 0) {
        out.resize(size);
        if (size > 0) {
            if (encrypt)
                c->Encrypt(in, out.data(), size);
            else
                c->Decrypt(in, out.data(), size);
        }
        return true;
    }
    if (encrypt) {
        // The output is the IV, the whole blocks and a last padded block. 20 bytes give 16 + 16 +
        // 16 = 48, with 4 bytes in the last block; 32 bytes give 64, the last block being padding
        // alone.
        const std::size_t whole = size / 16 * 16;
        out.resize(16 + whole + 16);
        if (!c->GenerateIV(out.data()))
            return false;
        if (whole > 0)
            c->Encrypt(in, out.data() + 16, whole);
        c->EncryptFinal(in + whole, out.data() + 16 + whole, size - whole);
        return true;
    }
    // The IV, then whole blocks; anything shorter than an IV and one block holds no data.
    if (size < 32)
        return true;
    // For 50 bytes body is 32: the block at 16 is decrypted normally, the one at 32 by
    // DecryptFinal, and the 2 bytes left over are ignored.
    const std::size_t body = (size - 16) / 16 * 16;
    out.resize(body);
    c->SetIV(in);
    if (body > 16)
        c->Decrypt(in + 16, out.data(), body - 16);
    const std::size_t last = c->DecryptFinal(in + body, out.data() + body - 16, 16);
    // DecryptFinal tells how many bytes of the last block remain without the padding, and the
    // output is cut to that.
    out.resize(body - 16 + last);
    return true;
}

// Changes the strings in place. After a false result some of them may already be converted, so the
// tree is in a mixed state.
bool PDSecurity::CryptStrings(PDValue* value, bool encrypt, std::int64_t number, int generation) {
    PDF::CCryptAlgorithm* cipher = m_handler->GetStringCipher();
    if (cipher == nullptr || value == nullptr)
        return true;
    // Carries the arguments of Apply through the void pointer, since a lambda with captures does
    // not convert to a function pointer. It lives on the stack, which suffices because the scan
    // ends before this method returns.
    struct SContext {
        PDSecurity* m_self;
        PDF::CCryptAlgorithm* m_cipher;
        bool m_encrypt;
        std::int64_t m_number;
        int m_generation;
    } context{this, cipher, encrypt, number, generation};
    PDAttrCrypt scan(
        [](void* p, const unsigned char* in, std::int64_t n, std::vector<unsigned char>& out) {
            auto* c = static_cast<SContext*>(p);
            return c->m_self->Apply(c->m_cipher, c->m_encrypt, c->m_number, c->m_generation, in, n, out);
        },
        &context, encrypt);
    scan.Scan(value, -1);
    return !scan.Failed();
}

// The number and generation must be those under which the object is stored in the file, since the
// key can depend on them.
void PDSecurity::DecryptObject(PDValue* value, std::int64_t number, int generation) {
    if (value == nullptr)
        return;
    // Leaves before the strings as well: nothing in a cross-reference stream is encrypted, its
    // dictionary included.
    if (value->Type() == PDValue::eDictionary && IsName(value->Dict()->Get("/Type"), "/XRef"))
        return;
    CryptStrings(value, false, number, generation);
    if (value->HasStream() && CoversStream(value)) {
        std::vector<unsigned char> plain;
        Apply(m_handler->GetStreamCipher(), false, number, generation, value->StreamData(),
              value->StreamLength(), plain);
        ReplaceStream(value, plain);
    }
}

// Does not ask CoversStream, so the caller has to decide whether the data are to be encrypted at
// all.
bool PDSecurity::EncryptData(const unsigned char* data, std::int64_t n, std::int64_t number, int generation,
                             std::vector<unsigned char>& out) {
    return Apply(m_handler->GetStreamCipher(), true, number, generation, data, n, out);
}

// A null value counts as done. When the stream step fails, the strings are already encrypted, so a
// second call on the same tree would encrypt them twice.
bool PDSecurity::EncryptObject(PDValue* value, std::int64_t number, int generation) {
    if (value == nullptr)
        return true;
    if (!CryptStrings(value, true, number, generation))
        return false;
    if (value->HasStream() && CoversStream(value)) {
        std::vector<unsigned char> data;
        if (!EncryptData(value->StreamData(), value->StreamLength(), number, generation, data))
            return false;
        if (!ReplaceStream(value, data))
            return false;
    }
    return true;
}

// Writes the strings of the encryption dictionary without any cipher, because a reader needs them
// to derive the key.
std::string PDSecurity::DictionaryText() const {
    std::string out;
    WriteObject(m_dict.Get(), out, 0);
    return out;
}
