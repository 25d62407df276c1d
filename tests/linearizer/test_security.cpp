// Encrypted rewrites: outputs of each revision open with either password and hold the plain
// values, an encrypted input is taken over as it is when no password is given, a wrong password
// is refused, AES never repeats an IV, and the cipher sizes of the strengths.
#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "linearizer/pdldriver.h"
#include "linearizer/pdsecurity.h"
#include "linearizer/pdstream.h"
#include "pd_test_util.h"

namespace {

namespace fs = std::filesystem;

// Goes unescaped into a literal PDF string, so it must hold no backslash and no unbalanced
// parenthesis. The tests look for the same bytes in the finished files and in the decoded page
// content.
const char kText[] = "Hello secret";

// Two pages with text, a literal and a hexadecimal string in /Info and a shared font.
std::string TextDocument() {
    // The size of this text becomes /Length below, so the wording of kText can change without
    // breaking the stream.
    const std::string content = std::string("BT /F1 24 Tf 20 100 Td (") + kText + ") Tj ET";
    // The references count the list from 1: catalog 1, page tree 2, first page 3, contents 4, font
    // 5, second page 6, /Info 7. Inserting a body in the middle means renumbering the references.
    // The first page must keep /Contents as a single reference, because Look() reads it as an
    // object number.
    return pdtest::MakePdf(
        {"<< /Type /Catalog /Pages 2 0 R >>",
         "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 2 /MediaBox [0 0 300 200] >>",
         "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
         "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
         "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
         "<< /Title (Secret \\(title\\)) /Subject <48657820737472696e67> >>"},
        "/Info 7 0 R /ID [<0123456789abcdef0123456789abcdef><0123456789abcdef0123456789abcdef>]");
}

// Checks the result code itself and prints job.m_detail on a mismatch, so callers can ignore the
// return value when they expect a refusal. The check is an EXPECT, so the calling test goes on
// with whatever bytes were written.
std::string Rewrite(const std::string& in, SPDLRewrite& job, EPDLResult expected = kPDLOk) {
    std::vector<unsigned char> out;
    EXPECT_EQ(PDLRewriteMemory(in.data(), static_cast<std::int64_t>(in.size()), out, job), expected)
        << job.m_detail;
    return std::string(out.begin(), out.end());
}

bool Have(const char* tool) {
    // Tools differ in which option prints their version, so both are tried. A shell that can't
    // find the tool returns a nonzero status as well, which makes a missing tool count as absent.
    return std::system((std::string(tool) + " -v > /dev/null 2>&1").c_str()) == 0 ||
           std::system((std::string(tool) + " --version > /dev/null 2>&1").c_str()) == 0;
}

// Runs the command through the shell with stderr folded into the returned text, because messages
// to search for may arrive on either stream. When popen fails, the text is empty and *exit keeps
// the caller's value.
std::string Command(const std::string& cmd, int* exit = nullptr) {
    std::string out;
    if (FILE* f = popen((cmd + " 2>&1").c_str(), "r")) {
        char buffer[512];
        // A line longer than 511 characters arrives in several pieces, which the appending joins
        // again. Reading to the end before pclose also lets the child finish its writing.
        while (std::fgets(buffer, sizeof buffer, f) != nullptr)
            out += buffer;
        const int status = pclose(f);
        // The wait status is not the exit code: WEXITSTATUS has a meaning only after a normal
        // exit, so a child ended by a signal is reported as -1.
        if (exit != nullptr)
            *exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return out;
}

// The process id in the name keeps test processes that run at the same time apart. Within one
// process the same name overwrites the earlier file, and the caller removes the file.
fs::path Save(const std::string& data, const std::string& name) {
    const fs::path p = fs::temp_directory_path() / ("pdl-sec-" + std::to_string(getpid()) + "-" + name);
    // The stream is a temporary, closed at the end of this statement, so the data are on disk
    // before a tool opens the path.
    std::ofstream(p, std::ios::binary) << data;
    return p;
}

// The decoded bytes of a string value.
std::string Bytes(const PDValue* v) {
    // A missing key reads as an empty string, so the comparison in the test fails instead of the
    // program crashing.
    if (v == nullptr)
        return "";
    PDString b;
    PDDecodeString(v->Text().Data(), v->Text().Length(), true, b);
    // An empty result may have no buffer, and std::string must not be built from a null pointer.
    // The explicit length keeps zero bytes, which encrypted strings can contain.
    return std::string(b.Data() != nullptr ? b.Data() : "", static_cast<std::size_t>(b.Length()));
}

// What an opened file shows: the /Info strings and the first content stream, decoded.
struct SSeen {
    // Tells a refused password from a file that opened but has empty values.
    bool m_opened = false;
    std::string m_title, m_subject, m_content;
};

// Opens the file from memory and collects its values. On a refusal the result stays empty and
// *revision keeps the caller's value.
SSeen Look(const std::string& pdf, const char* password, int* revision = nullptr) {
    SSeen seen;
    PDLInput in;
    in.m_allowVersion2 = true;
    // OpenBuffer alone does not prove the password: the IV test below opens a file successfully
    // with a wrong one to read it undecrypted. The check of Security() is therefore needed, and it
    // also makes a file without encryption count as not opened.
    if (!in.OpenBuffer(pdf.data(), static_cast<std::int64_t>(pdf.size()), false, password) ||
        in.Security() == nullptr)
        return seen;
    seen.m_opened = true;
    if (revision != nullptr)
        *revision = in.Security()->Revision();
    // LoadObject hands the object to the caller here, hence the unique_ptr around each result.
    std::unique_ptr<PDObj> info(in.LoadObject(in.Info()));
    if (info != nullptr && info->Value()->Type() == PDValue::eDictionary) {
        seen.m_title = Bytes(info->Value()->Dict()->Get("/Title"));
        seen.m_subject = Bytes(info->Value()->Dict()->Get("/Subject"));
    }
    if (in.GetPageCount() > 0) {
        std::unique_ptr<PDObj> page(in.LoadObject(in.GetPageId(0)));
        const PDValue* c = page != nullptr ? page->Value()->Dict()->Get("/Contents") : nullptr;
        // Number() is taken as the object number behind the reference, which fits the single
        // /Contents reference that TextDocument() writes.
        std::unique_ptr<PDObj> content(c != nullptr ? in.LoadObject(c->Number()) : nullptr);
        PDStream s;
        if (content != nullptr && s.Decode(content->Value(), &in))
            seen.m_content.assign(s.m_data.Data(), static_cast<std::size_t>(s.m_data.Length()));
    }
    return seen;
}

// The same four revisions appear in the strengths table further down, each there with its key
// length and method.
const int kRevisions[] = {2, 3, 4, 6};

TEST(Encryption, OutputsOpenWithEitherPasswordAndHoldThePlainValues) {
    const std::string doc = TextDocument();
    // Looked up once, since each lookup starts a shell. Without qpdf the part of the loop that
    // uses the library alone still runs for every revision.
    const bool qpdf = Have("qpdf"), pdftotext = Have("pdftotext");
    for (const int r : kRevisions) {
        SCOPED_TRACE("revision " + std::to_string(r));
        // A new job for each revision, so that no password or setting carries over from the
        // previous pass.
        SPDLRewrite job;
        ASSERT_TRUE(PDLSetEncryption(job, r, "user", "owner"));
        const std::string out = Rewrite(doc, job);
        EXPECT_EQ(out.find(kText), std::string::npos); // nothing readable in the clear
        for (const char* pw : {"user", "owner"}) {
            // No revision is 0, so the comparison below fails if Look() did not set it.
            int revision = 0;
            const SSeen seen = Look(out, pw, &revision);
            ASSERT_TRUE(seen.m_opened) << pw;
            EXPECT_EQ(revision, r);
            // The parentheses are escaped in the source string, so this also shows that the
            // escapes are resolved after decryption.
            EXPECT_EQ(seen.m_title, "Secret (title)");
            EXPECT_EQ(seen.m_subject, "Hex string");
            EXPECT_NE(seen.m_content.find(kText), std::string::npos);
        }
        EXPECT_FALSE(Look(out, "wrong").m_opened);
        // Readers commonly try the empty password first, so a file that opened with it would ask
        // nobody for a password.
        EXPECT_FALSE(Look(out, "").m_opened);
        if (!qpdf)
            continue;
        const fs::path p = Save(out, "r" + std::to_string(r) + ".pdf");
        for (const char* pw : {"user", "owner"}) {
            const std::string check =
                Command("qpdf --password=" + std::string(pw) + " --check-linearization " + p.string());
            EXPECT_NE(check.find("no linearization errors"), std::string::npos) << check;
            int code = 0;
            Command("qpdf --password=" + std::string(pw) + " --check " + p.string(), &code);
            EXPECT_EQ(code, 0);
            if (pdftotext) {
                // pdftotext has separate options for the two passwords. The final "-" in its
                // command sends the text to standard output, where Command() collects it.
                const std::string flag = std::string(pw) == "user" ? "-upw" : "-opw";
                EXPECT_NE(Command("pdftotext " + flag + " " + pw + " " + p.string() + " -").find(kText),
                          std::string::npos);
            }
        }
        EXPECT_NE(
            Command("qpdf --password=user --show-encryption " + p.string()).find("R = " + std::to_string(r)),
            std::string::npos);
        int code = 0;
        Command("qpdf --password=wrong --check " + p.string(), &code);
        EXPECT_NE(code, 0);
        fs::remove(p);
    }
}

// Without passwords an encrypted input keeps its encryption: the same values, the same key and
// the identifier's first part; an owner-only input too. With a wrong password nothing is written.
TEST(Encryption, AnEncryptedInputIsTakenOverAsItIs) {
    const std::string doc = TextDocument();
    struct SCase {
        int revision;
        const char* user;
        const char* owner;
        // The password the second rewrite is given and the one both files are then opened with, so
        // it must be equal to user or owner.
        const char* open;
    };
    // User and owner passwords take turns as the opening one. The last two rows have an empty user
    // password, so their input opens without asking for one.
    const SCase cases[] = {{2, "user", "owner", "user"}, {3, "user", "owner", "owner"},
                           {4, "user", "owner", "user"}, {6, "user", "owner", "owner"},
                           {6, "", "owner", ""},         {4, "", "o", ""}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.revision) + " opened with '" + c.open + "'");
        SPDLRewrite first;
        ASSERT_TRUE(PDLSetEncryption(first, c.revision, c.user, c.owner));
        const std::string encrypted = Rewrite(doc, first);
        SPDLRewrite again;
        // Setting m_password alone opens the input. No new user or owner password is named, and
        // that is what makes the rewrite keep the existing encryption.
        again.m_password = c.open;
        const std::string out = Rewrite(encrypted, again);
        PDLInput a, b;
        // a is the input of the second rewrite and b its output. They are opened with the same
        // password, so their security entries can be compared directly.
        ASSERT_TRUE(
            a.OpenBuffer(encrypted.data(), static_cast<std::int64_t>(encrypted.size()), false, c.open));
        ASSERT_TRUE(b.OpenBuffer(out.data(), static_cast<std::int64_t>(out.size()), false, c.open));
        ASSERT_NE(a.Security(), nullptr);
        ASSERT_NE(b.Security(), nullptr);
        EXPECT_EQ(b.Security()->Revision(), c.revision);
        // For revision 6 these entries contain random salts, so equal values show that they were
        // copied and not computed anew from the passwords.
        EXPECT_TRUE(a.Security()->Handler().GetO() == b.Security()->Handler().GetO());
        EXPECT_TRUE(a.Security()->Handler().GetU() == b.Security()->Handler().GetU());
        // Up to revision 4 the file key is derived from the first part of the identifier, among
        // other things. A changed first part would make the copied /O and /U useless.
        EXPECT_EQ(std::string(a.DocumentId(0).Data(), a.DocumentId(0).Length()),
                  std::string(b.DocumentId(0).Data(), b.DocumentId(0).Length()));
        // The rewrite was told one password, yet the other one must still work on its output.
        for (const char* pw : {c.user, c.owner}) {
            const SSeen seen = Look(out, pw);
            ASSERT_TRUE(seen.m_opened) << pw;
            EXPECT_EQ(seen.m_title, "Secret (title)");
            EXPECT_NE(seen.m_content.find(kText), std::string::npos);
        }
        // Left out for an empty user password, because such an input can be opened without knowing
        // any password.
        if (*c.user != 0) {
            SPDLRewrite wrong;
            wrong.m_password = "nope";
            Rewrite(encrypted, wrong, kPDLWrongPassword);
        }
    }
}

// New passwords for an encrypted input give new keys under the input's strength.
TEST(Encryption, NewPasswordsForAnEncryptedInput) {
    SPDLRewrite first;
    ASSERT_TRUE(PDLSetEncryption(first, 4, "a", "b"));
    const std::string encrypted = Rewrite(TextDocument(), first);
    SPDLRewrite job;
    // m_password opens the input, while the other two protect the output. The job names no
    // revision, so the 4 checked below has to come from the input.
    job.m_password = "a";
    job.m_userPassword = "c";
    job.m_ownerPassword = "d";
    const std::string out = Rewrite(encrypted, job);
    int revision = 0;
    EXPECT_TRUE(Look(out, "c", &revision).m_opened);
    EXPECT_EQ(revision, 4);
    EXPECT_TRUE(Look(out, "d").m_opened);
    EXPECT_FALSE(Look(out, "a").m_opened);
}

// A password outside PDFDocEncoding (UTF-8 CJK) is kept whole for revision 6.
TEST(Encryption, UnicodePasswordIsNeitherShortenedNorEmptied) {
    // Two characters of three bytes each. The last check uses the first three bytes, which would
    // open the file if the password were cut short, and the empty password would open it if the
    // characters were dropped.
    const std::string pw = "\xE5\xAF\x86\xE7\xA0\x81";
    SPDLRewrite job;
    ASSERT_TRUE(PDLSetEncryption(job, 6, pw, pw + "!"));
    const std::string out = Rewrite(TextDocument(), job);
    EXPECT_TRUE(Look(out, pw.c_str()).m_opened);
    EXPECT_TRUE(Look(out, (pw + "!").c_str()).m_opened);
    EXPECT_FALSE(Look(out, "").m_opened);
    EXPECT_FALSE(Look(out, "\xE5\xAF\x86").m_opened);
}

// Every AES string and stream of two revision 6 outputs starts with its own IV, and the two
// files share no key material.
TEST(Encryption, Revision6NeverRepeatsAKeySaltOrIV) {
    const std::string doc = TextDocument();
    // Shared by both passes, so a value that returns in the second file is found as well as one
    // repeated inside a file.
    std::set<std::string> seen;
    int blocks = 0;
    for (int i = 0; i < 2; ++i) {
        SPDLRewrite job;
        ASSERT_TRUE(PDLSetEncryption(job, 6, "u", "o"));
        const std::string out = Rewrite(doc, job);
        PDLInput raw; // a wrong password: the objects are read as they stand in the file
        ASSERT_TRUE(raw.OpenBuffer(out.data(), static_cast<std::int64_t>(out.size()), false, "x"));
        for (const std::int64_t n : raw.EntryNumbers()) {
            // The strings of the encryption dictionary are not encrypted themselves and so have no
            // IV to collect.
            if (n == raw.EncryptNumber())
                continue;
            std::unique_ptr<PDObj> obj(raw.LoadObject(n));
            ASSERT_NE(obj, nullptr);
            const PDValue* v = obj->Value();
            if (v->HasStream()) {
                // An IV of 16 bytes and at least one padded block of 16. The check also guards the
                // read of 16 bytes below.
                ASSERT_GE(v->StreamLength(), 32);
                // insert() reports false in second when the value is already in the set, which
                // here means a repeated IV.
                EXPECT_TRUE(
                    seen.insert(std::string(reinterpret_cast<const char*>(v->StreamData()), 16)).second);
                ++blocks;
            }
            if (v->Type() == PDValue::eDictionary)
                for (const char* key : {"/Title", "/Subject"})
                    if (const PDValue* s = v->Dict()->Get(key)) {
                        // raw does not decrypt, so these are the cipher bytes. "Secret (title)"
                        // has 14 characters, which pad to one block, and the IV brings it to
                        // exactly 32 bytes.
                        const std::string b = Bytes(s);
                        ASSERT_GE(b.size(), 32u);
                        EXPECT_TRUE(seen.insert(b.substr(0, 16)).second);
                        ++blocks;
                    }
        }
        // Opened again with the right password, because the key material is available through
        // Security().
        PDLInput in;
        ASSERT_TRUE(in.OpenBuffer(out.data(), static_cast<std::int64_t>(out.size()), false, "u"));
        ASSERT_NE(in.Security(), nullptr);
        PDF::CStandardSecurityHandler& h = in.Security()->Handler();
        // Under revision 6, /O and /U hold a hash of 32 bytes and two salts of 8, hence 48, while
        // /OE and /UE are 32 bytes long. The cap takes the shorter entries whole.
        for (const PDF::CString* s : {&h.GetO(), &h.GetU(), &h.GetOE(), &h.GetUE()})
            EXPECT_TRUE(seen.insert(std::string(reinterpret_cast<const char*>(s->GetData()),
                                                48 > s->GetLength() ? s->GetLength() : 48))
                            .second);
        EXPECT_TRUE(seen.insert(std::string(reinterpret_cast<const char*>(h.GetFileKey()), 32)).second);
    }
    EXPECT_GE(blocks, 8); // contents, hint stream, both /Info strings in each file
}

// The strengths: revision, and the size of encrypted data (AES: IV plus padded blocks, so
// 0 bytes give 32); decrypting gives the bytes back.
TEST(Encryption, StrengthsAndCipherSizes) {
    struct SCase {
        int bits;
        const char* method;
        int revision;
        bool aes;
    };
    const SCase cases[] = {
        {40, "V2", 2, false}, {128, "V2", 3, false}, {128, "AESV2", 4, true}, {256, "AESV3", 6, true}};
    const PDString id("0123456789abcdef");
    for (const SCase& c : cases) {
        std::unique_ptr<PDSecurity> s = PDSecurity::Create(id, "u", "o", -4, c.bits, c.method);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->Revision(), c.revision);
        // The lengths lie on both sides of the 16-byte block border, where the padding adds a
        // further block.
        for (const std::int64_t n : {0, 1, 15, 16, 17, 100}) {
            SCOPED_TRACE(std::to_string(c.revision) + ": " + std::to_string(n) + " bytes");
            const std::string plain(static_cast<std::size_t>(n), 'x');
            std::vector<unsigned char> enc;
            // 7 and 0 are the object and generation number. Up to revision 4 they enter the key of
            // the object, so DecryptObject below must get the same pair.
            ASSERT_TRUE(s->EncryptData(reinterpret_cast<const unsigned char*>(plain.data()), n, 7, 0, enc));
            // With AES, 15 bytes give 32, but 16 give 48, because a full block still gets a block
            // of padding; 100 bytes give 128. RC4 keeps the length.
            EXPECT_EQ(static_cast<std::int64_t>(enc.size()), c.aes ? 16 + 16 * (n / 16 + 1) : n);
            PDValue* v = PDValue::NewDictionary();
            // The buffer comes from malloc and is released together with the value by
            // PDValue::Free. The extra byte keeps the request above zero when there is no data.
            v->TakeStream(static_cast<unsigned char*>(std::malloc(enc.size() + 1)),
                          static_cast<std::int64_t>(enc.size()));
            // RC4 turns 0 bytes into an empty vector, whose data() may be null and must not reach
            // memcpy.
            if (!enc.empty())
                std::memcpy(const_cast<unsigned char*>(v->StreamData()), enc.data(), enc.size());
            s->DecryptObject(v, 7, 0);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(v->StreamData()),
                                  static_cast<std::size_t>(v->StreamLength())),
                      plain);
            PDValue::Free(v);
        }
        const std::string dict = s->DictionaryText();
        EXPECT_NE(dict.find("/R " + std::to_string(c.revision)), std::string::npos) << dict;
        // Revision 4 can use RC4 or AES, so the revision number alone does not tell the cipher and
        // the crypt filter has to name it.
        if (c.revision == 4) {
            EXPECT_NE(dict.find("/CFM /AESV2"), std::string::npos) << dict;
        }
    }
}

// An input whose revision 4 crypt filter is RC4 keeps it: the output names /V2.
TEST(Encryption, Revision4Rc4InputKeepsItsCryptFilter) {
    if (!Have("qpdf"))
        GTEST_SKIP() << "qpdf is not installed";
    const fs::path in = Save(TextDocument(), "plain.pdf");
    const fs::path rc4 = fs::path(in).replace_filename(in.filename().string() + ".rc4.pdf");
    int code = 0;
    // --force-V4 with --use-aes=n makes qpdf write revision 4 with RC4, and --allow-weak-crypto
    // permits that cipher.
    Command("qpdf --allow-weak-crypto --encrypt u o 128 --use-aes=n --force-V4 -- " + in.string() + " " +
                rc4.string(),
            &code);
    ASSERT_EQ(code, 0);
    std::ifstream f(rc4, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    SPDLRewrite job;
    job.m_password = "u";
    const std::string out = Rewrite(ss.str(), job);
    // The search runs over the raw file, which works because the encryption dictionary stands
    // there as plain text.
    EXPECT_NE(out.find("/CFM /V2"), std::string::npos);
    int revision = 0;
    EXPECT_TRUE(Look(out, "o", &revision).m_opened);
    EXPECT_EQ(revision, 4);
    EXPECT_NE(Look(out, "u").m_content.find(kText), std::string::npos);
    fs::remove(in);
    fs::remove(rc4);
}

} // namespace
