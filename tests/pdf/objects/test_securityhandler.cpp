// The standard security handler: keys and password checks against files that qpdf encrypts,
// new Encrypt dictionaries read back (and opened by qpdf), and the rules for odd dictionaries.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/errorcontext.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/pdffile.h"
#include "pdf/objects/securityhandler.h"
#include "pdf/objects/values.h"
#include "reader_test_util.h"
#include "streams/filestream.h"

namespace {

using Bytes = std::vector<unsigned char>;
using PDF::CObjectPtr;
using PDF::CSecurityHandler;
using PDF::CStandardSecurityHandler;
using PDF::CString;

// Each byte gives two lowercase digits, high half first, so 0x1f becomes "1f". The case matters
// because the result is compared as text with the key that qpdf prints.
std::string ToHex(const unsigned char* p, size_t n) {
    static const char* d = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += d[p[i] >> 4];
        s += d[p[i] & 15];
    }
    return s;
}

// Collects standard output only. Error output is thrown away and the exit status is not looked at,
// so a command that fails and one that prints nothing both come back as an empty string, which
// callers must expect.
std::string RunCommand(const std::string& cmd) {
    std::string out;
    FILE* f = popen((cmd + " 2>/dev/null").c_str(), "r");
    if (!f)
        return out;
    char buf[4096];
    size_t n;
    // The output is appended by length, so zero bytes in it survive.
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
        out.append(buf, n);
    pclose(f);
    return out;
}

bool HaveQpdf() {
    // The static makes the probe run once per process, and later tests reuse the answer. The
    // status is 0 only if the shell found qpdf and it ran without error.
    static bool have = std::system("qpdf --version >/dev/null 2>&1") == 0;
    return have;
}

// Reads the object syntax that qpdf prints (dictionaries, arrays, names, hex strings, numbers,
// booleans, references as integers).
class CMiniParser {
public:
    explicit CMiniParser(const std::string& s) : m_s(s) {}
    // Consumes one value from m_i onwards and leaves m_i behind it; containers call it again for
    // their contents. Null means end of input or a character that starts no value, so a caller has
    // to test the result before using it.
    CObjectPtr Parse() {
        Skip();
        if (m_i >= m_s.size())
            return nullptr;
        // This test has to come before the one for a single '<', or a dictionary would be read as
        // a hex string.
        if (m_s.compare(m_i, 2, "<<") == 0) {
            m_i += 2;
            CObjectPtr d = new PDF::CDictionaryObject;
            for (;;) {
                Skip();
                // End of input closes the dictionary just as ">>" does, so cut-off output still
                // yields the entries read so far. Adding 2 can put m_i past the end, which is why
                // reads elsewhere first compare m_i with the size.
                if (m_i >= m_s.size() || m_s.compare(m_i, 2, ">>") == 0) {
                    m_i += 2;
                    return d;
                }
                CObjectPtr key = Parse();
                CObjectPtr value = Parse();
                // A key that is no name ends the dictionary early and keeps what was gathered. The
                // value has already been parsed by then, so parsing does not resume at the bad
                // key.
                if (!key || !key->IsName())
                    return d;
                d->AddEntry(key->GetName(), value);
            }
        }
        char c = m_s[m_i];
        if (c == '[') {
            ++m_i;
            CObjectPtr a = new PDF::CArrayObject;
            for (;;) {
                Skip();
                // The same rule as for dictionaries: a missing ']' ends the array at the end of
                // the input instead of looping for ever.
                if (m_i >= m_s.size() || m_s[m_i] == ']') {
                    ++m_i;
                    return a;
                }
                a->Add(Parse());
            }
        }
        if (c == '/') {
            size_t j = ++m_i;
            // A name runs up to the next space or delimiter, so "/V/R" splits into two names.
            // Escapes of the form #xx are kept as written.
            while (m_i < m_s.size() && !std::strchr(" /<>[]()\n\r\t", m_s[m_i]))
                ++m_i;
            return new PDF::CNameObject(m_s.substr(j, m_i - j).c_str());
        }
        if (c == '<') {
            Bytes b;
            ++m_i;
            while (m_i + 1 < m_s.size() && m_s[m_i] != '>') {
                // Two digits make one byte: "<0aff>" gives 0x0a and 0xff. The loop relies on an
                // even number of digits without spaces between them.
                b.push_back(static_cast<unsigned char>(std::stoi(m_s.substr(m_i, 2), nullptr, 16)));
                m_i += 2;
            }
            ++m_i;
            return new PDF::CStringObject(b.data(), static_cast<int>(b.size()));
        }
        size_t j = m_i;
        while (m_i < m_s.size() && !std::strchr(" /<>[]()\n\r\t", m_s[m_i]))
            ++m_i;
        std::string word = m_s.substr(j, m_i - j);
        if (word == "true" || word == "false")
            return new PDF::CBooleanObject(word == "true");
        // The current character is a delimiter that no branch above handles, such as ')'. Stepping
        // over it guarantees progress; otherwise the loops for arrays and dictionaries would meet
        // the same character again and again.
        if (word.empty()) {
            ++m_i;
            return nullptr;
        }
        // Only the leading integer counts, so "1.7" becomes 1. A word that does not start with a
        // number, such as "null", makes stoll throw.
        int64_t v = std::stoll(word);
        // "n g R" stays the integer n.
        size_t save = m_i;
        // Looks ahead for a generation number and " R". In "12 0 R" the digits after 12 are "0"
        // and " R" follows, so m_i moves behind the R. In "[1 2 3]" the 2 is followed by " 3", so
        // m_i goes back to the saved place and 2 is parsed as a value of its own.
        Skip();
        size_t k = m_i;
        while (k < m_s.size() && std::isdigit(static_cast<unsigned char>(m_s[k])))
            ++k;
        if (k > m_i && k + 2 <= m_s.size() && m_s.compare(k, 2, " R") == 0)
            m_i = k + 2;
        else
            m_i = save;
        return new PDF::CIntegerObject(v);
    }

private:
    void Skip() {
        while (m_i < m_s.size() && std::isspace(static_cast<unsigned char>(m_s[m_i])))
            ++m_i;
    }
    // A reference, not a copy: the text must outlive the parser. A temporary passed to the
    // constructor lasts only to the end of the full expression, so Parse() has to be called in
    // that same expression.
    const std::string& m_s;
    size_t m_i = 0;
};

// Records the messages reported to it.
class CRecordingContext : public BSE::CBasicErrorContext {
public:
    // The message arguments are dropped; the tests compare codes and their order only.
    void OnReport(uint32_t code, va_list) override { codes.push_back(code); }
    void OnReportError(BSE::IError* e) override {
        // The error object is handed over to this context, which has to delete it. The code is
        // therefore read before DeleteError ends the object's life.
        codes.push_back(e->GetCode());
        BSE::DeleteError(e);
    }
    std::vector<uint32_t> codes;
};

// What Encrypt() learns about one file. If a step fails, the later fields stay empty, so a null
// encrypt or an empty key tells the caller that the qpdf run did not succeed.
struct SQpdfFile {
    CObjectPtr encrypt;
    // First element of the trailer's /ID. Up to revision 4 it enters the key computation, so a
    // handler opened with another id would refuse the right password.
    CString id0;
    std::string key; // hex, as qpdf shows it for the user password
};

// Lets qpdf encrypt a sample, then asks qpdf for the trailer, the Encrypt object and the file key.
// The args must set the user password to "u", since the queries below pass exactly that.
SQpdfFile Encrypt(const std::string& args, const std::string& name) {
    SQpdfFile r;
    std::string in = std::string(PDFA_SHARED_DIR) + "/corpus/samples/024-annotations/annotated_pdf.pdf";
    // A name of this process's own (runs side by side do not share it), removed once read.
    std::string out = ::testing::TempDir() + "crypt_" + std::to_string(getpid()) + "_" + name + ".pdf";
    // The " -- " ends the option group that --encrypt opens; without it qpdf would take the file
    // names for encryption options. Any status other than 0 counts as failure and returns the
    // empty result.
    if (std::system(("qpdf " + args + " -- '" + in + "' '" + out + "' >/dev/null 2>&1").c_str()) != 0)
        return r;
    std::string trailer = RunCommand("qpdf --show-object=trailer --password=u '" + out + "'");
    CObjectPtr t = CMiniParser(trailer).Parse();
    if (!t)
        return r;
    r.id0 = t["ID"][0]->GetStringValue();
    // The parser reduces a reference to its object number, so "/Encrypt 12 0 R" arrives here as 12
    // and can go straight into --show-object.
    int64_t num = t["Encrypt"]->GetIntegerValue();
    // The command's output is a temporary that the parser only refers to, which works because
    // Parse() runs before the expression ends.
    r.encrypt = CMiniParser(RunCommand("qpdf --show-object=" + std::to_string(num) + " --password=u '" +
                                out + "'"))
                    .Parse();
    std::string info = RunCommand("qpdf --show-encryption --show-encryption-key --password=u '" + out + "'");
    size_t k = info.find("Encryption key = ");
    // The label "Encryption key = " is 17 characters long, so the key starts at k + 17 and reaches
    // to the line's end. If the label is missing, key stays empty.
    if (k != std::string::npos)
        r.key = info.substr(k + 17, info.find('\n', k) - k - 17);
    std::remove(out.c_str());
    return r;
}

// The length comes from the handler because the key is binary and may hold zero bytes. A 40 bit
// key, 5 bytes, gives 10 digits. Call it only on a handler that has its key.
std::string KeyHex(CSecurityHandler& h) {
    return ToHex(h.GetFileKey(), static_cast<size_t>(h.GetKeyLength()));
}

// Files that qpdf encrypts open with the user and the owner password and give qpdf's file key;
// a wrong password is refused with 0x80410112.
TEST(SecurityHandler, OpensFilesEncryptedByQpdf) {
    if (!HaveQpdf())
        GTEST_SKIP() << "qpdf not installed";
    struct {
        const char* args;
        const char* name;
        // The key length is in bytes here, while the qpdf arguments give bits: 40 becomes 5 and
        // 256 becomes 32.
        int v, r, keyLength;
        const char* cipher;
    } cases[] = {
        {"--allow-weak-crypto --encrypt u o 40", "rc4-40", 1, 2, 5, "V2"},
        {"--allow-weak-crypto --encrypt u o 128", "rc4-128", 2, 3, 16, "V2"},
        {"--encrypt u o 128 --use-aes=y", "aes-128", 4, 4, 16, "AESV2"},
        {"--encrypt u o 256", "aes-256", 5, 6, 32, "AESV3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SQpdfFile f = Encrypt(c.args, c.name);
        // A failed qpdf run ends the test here, so a broken setup is not mistaken for a handler
        // that refuses the file.
        ASSERT_TRUE(f.encrypt);
        ASSERT_FALSE(f.key.empty());
        CRecordingContext ctx;
        // Both passwords must lead to one and the same key, since the data in a file is encrypted
        // once, whichever password is used to open it.
        for (const char* pw : {"u", "o"}) {
            std::unique_ptr<CSecurityHandler> h(
                CSecurityHandler::Open(f.encrypt, f.id0, CString(pw), &ctx));
            ASSERT_NE(nullptr, h) << pw;
            EXPECT_TRUE(h->IsReady());
            EXPECT_EQ(c.v, h->GetV());
            EXPECT_EQ(c.keyLength, h->GetKeyLength());
            EXPECT_STREQ(c.cipher, h->GetStreamCipherName());
            EXPECT_STREQ(c.cipher, h->GetStringCipherName());
            // The cast relies on Open returning the standard handler, which fits these files
            // because qpdf writes /Filter /Standard.
            EXPECT_EQ(c.r, static_cast<CStandardSecurityHandler*>(h.get())->GetR());
            EXPECT_EQ(f.key, KeyHex(*h)) << pw;
        }
        // Nothing may have been reported so far. The context is reused for the wrong password, so
        // the count of one below belongs to that attempt alone.
        EXPECT_TRUE(ctx.codes.empty());
        std::unique_ptr<CSecurityHandler> bad(
            CSecurityHandler::Open(f.encrypt, f.id0, CString("wrong"), &ctx));
        EXPECT_EQ(nullptr, bad);
        // ASSERT rather than EXPECT, because the next line reads element 0.
        ASSERT_EQ(1u, ctx.codes.size());
        EXPECT_EQ(0x80410112u, ctx.codes[0]);
    }
}

// A written Encrypt dictionary, read back, opens with both passwords and gives the same key.
TEST(SecurityHandler, WrittenDictionariesReadBack) {
    struct {
        // The requested key length, which an AES cipher overrides: 40 with AESV2 still gives 16
        // bytes and 128 with AESV3 gives 32. Null ciphers select RC4, where the bits count.
        int bits;
        const char* str;
        const char* stm;
        int v, r, keyLength;
        const char* cipher;
        bool oneFilter; // a single /StdCF
    } cases[] = {
        {40, nullptr, nullptr, 1, 2, 5, "V2", false},
        {128, nullptr, nullptr, 2, 3, 16, "V2", false},
        {128, "V2", "V2", 2, 3, 16, "V2", false},
        {128, "AESV2", "AESV2", 4, 4, 16, "AESV2", true},
        {40, "AESV2", "AESV2", 4, 4, 16, "AESV2", true},
        {256, "AESV3", "AESV3", 5, 6, 32, "AESV3", true},
        {128, "AESV3", "AESV3", 5, 6, 32, "AESV3", true},
    };
    const CString id("0123456789abcdef");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.bits) + " " + (c.str ? c.str : "-"));
        // As a 32 bit value -4 is 0xFFFFFFFC: every permission is granted and the two lowest bits
        // are clear.
        CStandardSecurityHandler w(id, CString("user"), CString("owner"), -4, c.bits, c.str, c.stm);
        ASSERT_TRUE(w.IsValid());
        ASSERT_TRUE(w.IsReady());
        EXPECT_EQ(c.v, w.GetV());
        EXPECT_EQ(c.r, w.GetR());
        EXPECT_EQ(c.keyLength, w.GetKeyLength());
        CObjectPtr d = w.CreateEncryptDictionary();
        EXPECT_TRUE(PDF::IsName(d["Filter"], "Standard"));
        // /Length is written in bits, so a 16 byte key must appear as 128.
        EXPECT_EQ(c.keyLength * 8, d["Length"]->GetIntegerValue());
        // RC4 dictionaries of V 1 and V 2 carry no crypt filters, even when "V2" was asked for by
        // name. The lookup through a missing /CF has to come out as null.
        EXPECT_EQ(c.oneFilter, d["CF"]["StdCF"] != nullptr);
        if (c.oneFilter) {
            EXPECT_TRUE(PDF::IsName(d["CF"]["StdCF"]["CFM"], c.cipher));
            EXPECT_TRUE(PDF::IsName(d["StmF"], "StdCF"));
            EXPECT_TRUE(PDF::IsName(d["StrF"], "StdCF"));
        }
        // /Perms belongs to the AES-256 revision; the older revisions must not write it.
        EXPECT_EQ(c.r > 4, d["Perms"] != nullptr);
        for (const char* pw : {"user", "owner"}) {
            // A new handler for each password, so the second one cannot pass on a key that the
            // first left behind.
            CStandardSecurityHandler r(d, id);
            ASSERT_TRUE(r.IsValid());
            ASSERT_TRUE(r.Authenticate(CString(pw))) << pw;
            EXPECT_EQ(KeyHex(w), KeyHex(r)) << pw;
            EXPECT_STREQ(c.cipher, r.GetStreamCipherName());
        }
        // Again a handler without a key: a refused password must leave it not ready.
        CStandardSecurityHandler r(d, id);
        EXPECT_FALSE(r.Authenticate(CString("nobody")));
        EXPECT_FALSE(r.IsReady());
    }
}

// qpdf opens a small file that carries a written Encrypt dictionary and finds our file key.
TEST(SecurityHandler, QpdfOpensWrittenDictionaries) {
    if (!HaveQpdf())
        GTEST_SKIP() << "qpdf not installed";
    struct {
        int bits;
        const char* cipher;
    } cases[] = {{40, nullptr}, {128, nullptr}, {128, "AESV2"}, {256, "AESV3"}};
    const CString id("fedcba9876543210");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bits);
        CStandardSecurityHandler w(id, CString("u"), CString("o"), -4, c.bits, c.cipher, c.cipher);
        ASSERT_TRUE(w.IsReady());
        CObjectPtr d = w.CreateEncryptDictionary();
        // Serialise the dictionary (hex strings), then a file around it.
        std::function<std::string(PDF::CObject*)> put = [&](PDF::CObject* o) -> std::string {
            // Walks the dictionary entry by entry and calls itself for each value, so the nested
            // /CF and /StdCF dictionaries are written as well.
            if (o->IsDictionary()) {
                std::string s = "<<";
                for (int p = o->GetBegin(); p != o->GetEnd(); p = o->GetNext(p))
                    s += std::string(" /") + o->GetKey(p) + " " + put(o->GetValue(p));
                return s + " >>";
            }
            if (o->IsName())
                return std::string("/") + o->GetName();
            // Hex form needs no escapes, whatever bytes the password entries contain.
            if (o->IsString())
                return "<" + ToHex(o->GetStringValue().GetData(),
                                   static_cast<size_t>(o->GetStringValue().GetLength())) + ">";
            if (o->IsBoolean())
                return o->GetBooleanValue() ? "true" : "false";
            // All types not handled above are taken for integers, so a dictionary with arrays or
            // reals would need a branch of its own.
            return std::to_string(o->GetIntegerValue());
        };
        std::string idHex = ToHex(id.GetData(), static_cast<size_t>(id.GetLength()));
        // The position in this list fixes the object number: put(d) is third and so object 3,
        // which the trailer names as /Encrypt. The catalog and page tree hold no strings, so
        // nothing in the file has to be encrypted.
        std::vector<std::string> objs = {"<< /Type /Catalog /Pages 2 0 R >>",
                                         "<< /Type /Pages /Kids [] /Count 0 >>", put(d)};
        std::string pdf = "%PDF-1.7\n";
        std::vector<size_t> offsets;
        for (size_t i = 0; i < objs.size(); ++i) {
            // Taken before the text is appended, so the offset points at the first digit of "n 0
            // obj", as the cross-reference table requires.
            offsets.push_back(pdf.size());
            pdf += std::to_string(i + 1) + " 0 obj\n" + objs[i] + "\nendobj\n";
        }
        size_t xref = pdf.size();
        // Four entries: the free entry for object 0 and the three objects above. /Size in the
        // trailer has to agree.
        pdf += "xref\n0 4\n0000000000 65535 f \n";
        for (size_t o : offsets) {
            char line[32];
            // A cross-reference entry is exactly 20 bytes: ten digits, a space, five digits, a
            // space, the letter n, a space and the line feed. Readers may seek by that size, so
            // the space before the line feed has to stay.
            std::snprintf(line, sizeof(line), "%010zu 00000 n \n", o);
            pdf += line;
        }
        // The id must be the one given to w, because the older revisions mix it into the key and
        // qpdf would otherwise refuse both passwords.
        pdf += "trailer\n<< /Size 4 /Root 1 0 R /Encrypt 3 0 R /ID [<" + idHex + "> <" + idHex +
               ">] >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
        // Bits alone would not do for the name, since 128 occurs both with RC4 and with AESV2.
        std::string path = ::testing::TempDir() + "crypt_written_" + std::to_string(getpid()) + "_" +
                           std::to_string(c.bits) + (c.cipher ? c.cipher : "") + ".pdf";
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(nullptr, f);
        std::fwrite(pdf.data(), 1, pdf.size(), f);
        // Closing flushes the data; qpdf reads the file in the next step.
        std::fclose(f);
        for (const char* pw : {"u", "o"}) {
            std::string info = RunCommand(std::string("qpdf --show-encryption --show-encryption-key --password=") +
                                   pw + " '" + path + "'");
            EXPECT_NE(std::string::npos, info.find("Encryption key = " + KeyHex(w))) << pw << info;
        }
        std::remove(path.c_str());
    }
}

// Keys and salts come from the cryptographic source: fifty dictionaries never repeat one.
TEST(SecurityHandler, FiftyDictionariesNeverRepeatSalts) {
    // The letter in front of each value keeps the four kinds apart. With 50 rounds of 4 values the
    // set holds 200 entries only if no value came twice within its kind.
    std::set<std::string> values;
    const CString id("0123456789abcdef");
    for (int i = 0; i < 50; ++i) {
        CStandardSecurityHandler w(id, CString("u"), CString("o"), -4, 256, "AESV3", "AESV3");
        ASSERT_TRUE(w.IsReady());
        values.insert("k" + KeyHex(w));
        // In revision 6 /U and /O are 48 bytes: a 32 byte hash, then an 8 byte validation salt and
        // an 8 byte key salt. Offset 32 with length 16 covers both salts.
        values.insert("u" + ToHex(w.GetU().GetData() + 32, 16));
        values.insert("o" + ToHex(w.GetO().GetData() + 32, 16));
        values.insert("p" + ToHex(w.GetPerms().GetData(), 16));
    }
    EXPECT_EQ(200u, values.size());
}

// Crypt filters: the key length comes from the filter, /Length may be missing, /Identity is
// accepted; unknown methods and missing filters are refused.
TEST(SecurityHandler, CryptFilterDictionaries) {
    const CString id("0123456789abcdef");
    // The empty user password lets each case below open with "", so a refusal comes from the
    // changed dictionary and not from the password.
    CStandardSecurityHandler w(id, CString(""), CString("o"), -4, 128, "AESV2", "AESV2");
    CObjectPtr base = w.CreateEncryptDictionary();
    struct {
        const char* what;
        std::function<void(CObjectPtr&)> change;
        bool valid;
        // Looked at only for cases that are valid; the others leave the loop body before it is
        // used.
        bool stringCipher;
    } cases[] = {
        {"as written", [](CObjectPtr&) {}, true, true},
        {"no /Length", [](CObjectPtr& d) { d->DeleteEntry("Length"); }, true, true},
        {"filter /Length 128 in bits", [](CObjectPtr& d) { d["CF"]["StdCF"]->AddEntry("Length", new PDF::CIntegerObject(128)); }, true, true},
        {"/StrF /Identity", [](CObjectPtr& d) { d->AddEntry("StrF", new PDF::CNameObject("Identity")); }, true, false},
        {"/StrF missing from /CF", [](CObjectPtr& d) { d->AddEntry("StrF", new PDF::CNameObject("Other")); }, false, false},
        {"/CFM /None", [](CObjectPtr& d) { d["CF"]["StdCF"]->AddEntry("CFM", new PDF::CNameObject("None")); }, false, false},
        {"/R 3 with /V 4", [](CObjectPtr& d) { d->AddEntry("R", new PDF::CIntegerObject(3)); }, false, true},
        {"short /U", [](CObjectPtr& d) { d->AddEntry("U", new PDF::CStringObject("short")); }, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy of the dictionary through its entries (filters copied as well).
        CObjectPtr d = new PDF::CDictionaryObject;
        // This copies one level only: nested values are still those of base. The cases edit
        // /StdCF, so that filter and /CF are rebuilt below; otherwise one case's edit would reach
        // all later cases.
        for (int p = base->GetBegin(); p != base->GetEnd(); p = base->GetNext(p))
            d->AddEntry(base->GetKey(p), base->GetValue(p));
        CObjectPtr cf = new PDF::CDictionaryObject, std = new PDF::CDictionaryObject;
        CObjectPtr orig = base["CF"]["StdCF"];
        for (int p = orig->GetBegin(); p != orig->GetEnd(); p = orig->GetNext(p))
            std->AddEntry(orig->GetKey(p), orig->GetValue(p));
        cf->AddEntry("StdCF", std);
        // Replaces the /CF entry shared with base by the private copy. This has to happen before
        // the change is applied.
        d->AddEntry("CF", cf);
        c.change(d);
        CRecordingContext ctx;
        std::unique_ptr<CSecurityHandler> h(CSecurityHandler::Open(d, id, CString(""), &ctx));
        EXPECT_EQ(c.valid, h != nullptr);
        if (!c.valid) {
            ASSERT_EQ(1u, ctx.codes.size());
            EXPECT_EQ(0x80410118u, ctx.codes[0]);
            continue;
        }
        ASSERT_NE(nullptr, h);
        // The length is 16 in every accepted case, whether /Length is absent or the filter gives
        // 128, which has to be read as bits and not as bytes.
        EXPECT_EQ(16, h->GetKeyLength());
        EXPECT_EQ(KeyHex(w), KeyHex(*h));
        EXPECT_EQ(c.stringCipher, h->GetStringCipher() != nullptr);
        // Strings pass unchanged under /Identity.
        CString plain("text"), out;
        // AESV2 derives a key for each object from its number and generation, so the current
        // object has to be set before a string is encrypted.
        h->SetCurrentObject(5, 0);
        h->EncryptString(plain, out);
        // AES output differs from the text in any case, being longer by the initialisation vector
        // and padding. Under /Identity the two must be equal.
        EXPECT_EQ(c.stringCipher, out != plain);
    }
    // Other handlers.
    CRecordingContext ctx;
    CObjectPtr pk = new PDF::CDictionaryObject;
    pk->AddEntry("Filter", new PDF::CNameObject("Adobe.PubSec"));
    pk->AddEntry("SubFilter", new PDF::CNameObject("adbe.pkcs7.s5"));
    EXPECT_EQ(nullptr, CSecurityHandler::Create(pk, id, &ctx));
    // Replaces the earlier /SubFilter, so the same dictionary now names an unknown format.
    pk->AddEntry("SubFilter", new PDF::CNameObject("other"));
    EXPECT_EQ(nullptr, CSecurityHandler::Create(pk, id, &ctx));
    EXPECT_EQ(nullptr, CSecurityHandler::Create(nullptr, id, &ctx));
    // Codes are compared in the order of the calls. Three calls return null but two codes are
    // expected, so a refusal need not come with a report.
    EXPECT_EQ((std::vector<uint32_t>{0x80410119u, 0x80410118u}), ctx.codes);
}

TEST(SecurityHandler, PasswordEdgeCases) {
    const CString id("0123456789abcdef");
    // Empty user password opens every revision; the owner password alone opens revision 3
    // with the key computed from the user password.
    for (auto [bits, cipher] : {std::pair<int, const char*>{40, nullptr}, {128, nullptr},
                                {128, "AESV2"}, {256, "AESV3"}}) {
        CStandardSecurityHandler w(id, CString(""), CString("secret"), -4, bits, cipher, cipher);
        CObjectPtr d = w.CreateEncryptDictionary();
        // Two handlers from one dictionary, so each password has to find the key without help from
        // the other.
        CStandardSecurityHandler r1(d, id), r2(d, id);
        EXPECT_TRUE(r1.Authenticate(CString(""))) << bits;
        EXPECT_TRUE(r2.Authenticate(CString("secret"))) << bits;
        EXPECT_EQ(KeyHex(w), KeyHex(r1));
        EXPECT_EQ(KeyHex(w), KeyHex(r2));
    }
    // An empty owner password stands for the user password.
    CStandardSecurityHandler a(id, CString("pw"), CString(""), -4, 128, nullptr, nullptr);
    CStandardSecurityHandler b(id, CString("pw"), CString("pw"), -4, 128, nullptr, nullptr);
    // Revision 3 uses no random salt, so equal passwords give equal bytes. The file key behind /U
    // depends on /O, so both entries agree only if the user password was substituted before either
    // was computed.
    EXPECT_EQ(a.GetO(), b.GetO());
    EXPECT_EQ(a.GetU(), b.GetU());
    // Revision 6 uses the first 127 bytes of a password.
    std::string p127(127, 'x'), p200 = p127 + std::string(73, 'y');
    // p200 is the 127 characters of p127 followed by 73 more, so once cut to 127 bytes both are
    // the same password.
    CStandardSecurityHandler w6(id, CString(p127.c_str()), CString("o"), -4, 256, "AESV3", "AESV3");
    CObjectPtr d6 = w6.CreateEncryptDictionary();
    CStandardSecurityHandler r6(d6, id);
    EXPECT_TRUE(r6.Authenticate(CString(p200.c_str())));
    EXPECT_EQ(KeyHex(w6), KeyHex(r6));
    // Perms that do not decrypt to "adb" open with no password.
    d6->AddEntry("Perms", new PDF::CStringObject("0123456789abcdef"));
    // Built after /Perms was replaced. The new value has the right 16 bytes and the other entries
    // are untouched, so both passwords tried here are the true ones and only the content of /Perms
    // can make them fail.
    CStandardSecurityHandler bad(d6, id);
    EXPECT_FALSE(bad.Authenticate(CString(p127.c_str())));
    EXPECT_FALSE(bad.Authenticate(CString("o")));
}

TEST(SecurityHandler, PermissionsAndVersions) {
    // -1 is the answer for null, empty text and an unknown letter. A '0' clears what was collected
    // before it: "pc0d" drops p and c and leaves d alone, 0x800.
    struct {
        const char* text;
        int bits;
    } cases[] = {{nullptr, -1}, {"", -1},      {"p", 0x4},    {"pmcofsad", 0xF3C},
                 {"pc0d", 0x800}, {"x", -1},   {"0p", 0x4}};
    for (const auto& c : cases)
        EXPECT_EQ(c.bits, CStandardSecurityHandler::ParsePermissions(c.text)) << (c.text ? c.text : "(null)");
    const CString id("0123456789abcdef");
    CStandardSecurityHandler w(id, CString("u"), CString("o"), 0x4, 40, nullptr, nullptr);
    // The given flags are joined with the reserved bits 0xFFFFF0C0: 0x4 gives 0xFFFFF0C4. Reading
    // the flags back keeps only the bits of 0xF3C, which is 0x4 again. With -1 all of 0xF3C is
    // set, hence 0xFFFFFFFC below.
    EXPECT_EQ(static_cast<int>(0xFFFFF0C4u), w.GetP());
    EXPECT_EQ(0x4, w.GetPermissionFlags());
    EXPECT_EQ(PDF::CVersion(1, 2), w.GetRequiredVersion());
    CStandardSecurityHandler a(id, CString("u"), CString("o"), -1, 128, "AESV2", "AESV2");
    EXPECT_EQ(PDF::CVersion(1, 6), a.GetRequiredVersion());
    EXPECT_EQ(static_cast<int>(0xFFFFFFFCu), a.GetP());
    CStandardSecurityHandler v3(id, CString("u"), CString("o"), -1, 256, "AESV3", "AESV3");
    EXPECT_EQ(PDF::CVersion(1, 7), v3.GetRequiredVersion());
    // Unknown ciphers make no valid handler.
    CStandardSecurityHandler none(id, CString("u"), CString("o"), -1, 128, "None", "None");
    EXPECT_FALSE(none.IsValid());
    EXPECT_FALSE(none.IsReady());
    // Encrypted stream lengths.
    EXPECT_EQ(128, a.GetEncryptedStreamLength(100));
    // RC4 keeps the length. For AES above, 100 bytes are padded to 112 and the 16 byte
    // initialisation vector is added, which makes 128.
    EXPECT_EQ(100, w.GetEncryptedStreamLength(100));
}

// RC4 files of V 2 whose /Length is missing or is no key length in bits open: the password
// check finds the key length. A /Length that is a key length is trusted, so a wrong one fails.
TEST(SecurityHandler, RC4KeyLengthNotGiven) {
    const CString id("0123456789abcdef");
    struct {
        int bits;                    // the key the file was written with
        const char* what;
        // Among the changed values, 129 is no multiple of 8 and 256 is beyond the 128 bits that V
        // 2 allows, so neither can be taken as a length.
        std::function<void(CObjectPtr&)> change;
        bool opens;
    } cases[] = {
        {128, "no /Length", [](CObjectPtr& d) { d->DeleteEntry("Length"); }, true},
        {56, "no /Length, 56 bits", [](CObjectPtr& d) { d->DeleteEntry("Length"); }, true},
        {40, "no /Length, 40 bits", [](CObjectPtr& d) { d->DeleteEntry("Length"); }, true},
        {128, "/Length 129", [](CObjectPtr& d) { d->AddEntry("Length", new PDF::CIntegerObject(129)); }, true},
        {128, "/Length 256", [](CObjectPtr& d) { d->AddEntry("Length", new PDF::CIntegerObject(256)); }, true},
        {96, "/Length 0", [](CObjectPtr& d) { d->AddEntry("Length", new PDF::CIntegerObject(0)); }, true},
        {128, "/Length a name", [](CObjectPtr& d) { d->AddEntry("Length", new PDF::CNameObject("X")); }, true},
        {128, "/Length 40 but 128 used", [](CObjectPtr& d) { d->AddEntry("Length", new PDF::CIntegerObject(40)); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CStandardSecurityHandler w(id, CString("user"), CString("owner"), -4, c.bits, nullptr, nullptr);
        // At 40 bits the writer chooses V 1, whose key length is fixed, so that case opens without
        // any search.
        ASSERT_EQ(c.bits > 40 ? 2 : 1, w.GetV());
        CObjectPtr d = w.CreateEncryptDictionary();
        c.change(d);
        for (const char* pw : {"user", "owner"}) {
            CRecordingContext ctx;
            std::unique_ptr<CSecurityHandler> h(CSecurityHandler::Open(d, id, CString(pw), &ctx));
            EXPECT_EQ(c.opens, h != nullptr) << pw;
            if (h != nullptr) {
                // The length has to be the one the file was written with, not the one in the
                // dictionary: the 96 bit case says /Length 0 and must still end with 12 bytes.
                EXPECT_EQ(c.bits / 8, h->GetKeyLength());
                EXPECT_EQ(KeyHex(w), KeyHex(*h));
                EXPECT_TRUE(ctx.codes.empty());
            } else {
                // A key of the wrong length looks just like a wrong password, so the same code is
                // reported, and only once.
                EXPECT_EQ(std::vector<uint32_t>{0x80410112u}, ctx.codes);
            }
        }
        // A wrong password stays wrong, and the key length is what the dictionary gave.
        CStandardSecurityHandler r(d, id);
        EXPECT_FALSE(r.Authenticate(CString("nobody")));
        EXPECT_FALSE(r.IsReady());
    }
}

// The corpus file whose Encrypt dictionary has /Wength 128 instead of /Length opens with the
// empty password and its content stream decrypts.
TEST(SecurityHandler, CorpusFileWithoutLength) {
    const std::string path = std::string(PDFA_SHARED_DIR) + "/corpus/qpdf/qtest/bad-encryption-length.pdf";
    readertest::CCodeRecorder errors;
    PDF::CFileImpl file(&errors);
    BSE::CObjectPtr<BSE::CFileStream> pInput(new BSE::CFileStream(path.c_str(), BSE::CFileStream::eRead));
    if (!pInput->IsValid())
        GTEST_SKIP() << "corpus file missing";
    ASSERT_TRUE(file.Open(pInput));
    ASSERT_TRUE(file.IsEncrypted());
    // Has to come before the objects are read: the ready handler that decrypts them exists only
    // after a password was accepted.
    ASSERT_TRUE(file.Authenticate(""));
    ASSERT_NE(nullptr, file.GetReadyHandler());
    EXPECT_EQ(16, file.GetReadyHandler()->GetKeyLength());
    CObjectPtr pContents = file.GetObject(4, 0);
    ASSERT_TRUE(pContents->IsStream());
    BSE::CObjectPtr<PDF::IByteStream> pData(pContents->OnGetDecodedStream());
    std::string text;
    ASSERT_TRUE(readertest::ReadAll(pData, text));
    // Decoding with a wrong key need not report anything, so readable page text is the real proof
    // that the key is right.
    EXPECT_NE(text.find("(Potato) Tj"), std::string::npos) << text;
    EXPECT_TRUE(errors.m_codes.empty());
}

// A file encrypted by another handler is refused with an error that error handlers take (not
// only a bare message), so that it is counted and recorded like every other error.
TEST(SecurityHandler, OtherHandlersReportErrorsThroughTheFile) {
    struct {
        // Raw object text that becomes object 2, the target of /Encrypt. It need not be a
        // dictionary: with "42" the file still counts as encrypted and is refused.
        const char* encrypt;
        uint32_t code;
    } cases[] = {
        {"<< /Filter /FooSecurity /V 2 /R 3 >>", 0x80410118u},
        {"<< /Filter /Adobe.PubSec /SubFilter /adbe.pkcs7.s4 /V 4 >>", 0x80410119u},
        {"<< /Filter /Standard /V 3 /R 3 /O (x) /U (y) >>", 0x80410118u},
        {"42", 0x80410118u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.encrypt);
        const std::string pdf = readertest::MakePdf({"<< /Type /Catalog >>", c.encrypt},
                                                    "/Encrypt 2 0 R /ID [<00112233445566778899aabbccddeeff> <00>]");
        readertest::CCodeRecorder errors;
        PDF::CFileImpl file(&errors);
        ASSERT_TRUE(file.Open(readertest::MemoryOf(pdf)));
        ASSERT_TRUE(file.IsEncrypted());
        // Drops whatever opening the file reported, so the comparison below sees the codes of
        // Authenticate alone.
        errors.m_codes.clear();
        EXPECT_FALSE(file.Authenticate(""));
        EXPECT_EQ(std::vector<uint32_t>{c.code}, errors.m_codes);
        EXPECT_EQ(nullptr, file.GetReadyHandler());
    }
}

} // namespace

namespace {

// An AES-256 Encrypt dictionary whose user password is not empty (its values fit no password
// at all); /StmF and /StrF as given, /EFF the crypt filter.
std::string Aes256Encrypt(const char* szDocumentFilter) {
    // Two hex digits make a byte, so these are 48, 32 and 16 bytes, the sizes revision 6 expects.
    // With entries of the right size, it is the password check that fails and not the check of the
    // dictionary's form.
    const std::string h48(96, 'A'), h32(64, 'B'), h16(32, 'C');
    return std::string("<< /Filter /Standard /V 5 /R 6 /Length 256 /P -4 /O <") + h48 + "> /U <" + h48 +
           "> /OE <" + h32 + "> /UE <" + h32 + "> /Perms <" + h16 +
           "> /CF << /StdCF << /AuthEvent /EFOpen /CFM /AESV3 /Length 32 >> >> /StmF /" + szDocumentFilter +
           " /StrF /" + szDocumentFilter + " /EFF /StdCF >>";
}

// A file whose encryption protects only its embedded files (/StmF and /StrF /Identity) opens
// without its password, as other readers open it: its strings are read as they are. A file
// whose strings and streams are encrypted stays refused without the password.
TEST(SecurityHandler, FileThatEncryptsOnlyEmbeddedFilesOpensWithoutPassword) {
    for (const auto& [szFilter, bOpens] : {std::pair{"Identity", true}, std::pair{"StdCF", false}}) {
        SCOPED_TRACE(szFilter);
        const std::string pdf = readertest::MakePdf({"<< /Type /Catalog >>", "(two)", Aes256Encrypt(szFilter)},
                                                    "/Encrypt 3 0 R /ID [<00112233445566778899AABBCCDDEEFF> "
                                                    "<00112233445566778899AABBCCDDEEFF>]");
        readertest::CCodeRecorder errors;
        PDF::CFileImpl file(&errors);
        ASSERT_TRUE(file.Open(readertest::MemoryOf(pdf)));
        ASSERT_TRUE(file.IsEncrypted());
        // The empty password is wrong in both cases; only the filter for strings and streams
        // decides the result.
        EXPECT_EQ(file.Authenticate(""), bOpens);
        // Even the file that opens has no ready handler, since no key was found. Code that needs a
        // key must test for null and not rely on Authenticate having returned true.
        EXPECT_EQ(file.GetReadyHandler(), nullptr);
        // The failed password check is reported once in both cases, so this code alone does not
        // mean that the file was refused.
        EXPECT_EQ(errors.Count(0x80410112), 1);
        if (bOpens)
            EXPECT_EQ(file.GetObject(2, 0)->GetStringValue(), PDF::CString("two"));
    }
}

} // namespace
