// The schema walk on signatures, encryption dictionaries, embedded files, collections and this
// system's private piece data, judged by peers: every signature field pdfsig lists has a
// signature class and its V the class of its first deciding transform method; the Encrypt of
// qpdf's outputs at 40, 128 and 256 bits and of the encrypted corpus files is typed by its
// Filter with the revision qpdf reports, and the walk holds none of its password bytes; each
// attachment qpdf lists is an embedded-file specification in the EmbeddedFiles tree with its
// streams and parameters typed. Collections and private data on files the test writes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "pdf/objects/pdffile.h"
#include "schema/schema.h"
#include "tests/pdf/objects/reader_test_util.h"
#include "tests/pdf/objects/tool_test_util.h"
#include "tools/pdfschema/walker.h"
#include "walk_test_util.h"

namespace securitywalk {

using schematest::CWalkLines;
using tooltest::SJson;

// Binary mode keeps line ends and zero bytes as they are, which matters because byte offsets
// inside a PDF must stay true. A file that cannot be read gives an empty string and no error.
std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The walk of a file done in this process; empty when it does not open (or no password of the
// list opens it).
struct SSecWalk {
    // Set only after a password fitted, where one is needed, and the walk returned a count above
    // zero. Callers skip corpus files where it is false but assert it for files they wrote
    // themselves.
    bool bOpened = false;
    // Kept as raw text beside the parsed CWalkLines, because the password check searches all of it
    // and keys with a blank are read from it directly.
    std::string text;
    // An object number such as "12" when Encrypt is an indirect object, otherwise the word
    // Encrypt. Appending "/O" or "/CF" gives the path of an entry in the walk.
    std::string encryptPath;  // where the walk lists the trailer's Encrypt ("" when none)
};

// Opens the bytes in memory, authenticates if needed, and walks from the trailer. Each failure
// returns a result whose bOpened is still false, so callers need one check only.
SSecWalk WalkBytes(const std::string& bytes, std::initializer_list<const char*> passwords = {""}) {
    SSecWalk w;
    // Declared before the file, and so destroyed after it: the file is given only a raw pointer to
    // this input and reads from it until it is closed.
    auto input = readertest::MemoryOf(bytes);
    PDF::CFileImpl file(nullptr);
    if (!file.Open(input.Get()))
        return w;
    // An unencrypted file counts as authenticated from the start, so no password is tried on it.
    bool bAuthenticated = !file.IsEncrypted();
    // The list is tried in order and the first password that fits ends the attempts, since the
    // inner test then skips the rest.
    for (const char* sz : passwords)
        if (!bAuthenticated)
            bAuthenticated = file.Authenticate(sz);
    if (bAuthenticated) {
        PDF::CObjectPtr pTrailer = file.GetTrailer();
        std::ostringstream out;
        // A walk that lists nothing counts as not opened, so a test cannot pass on an empty
        // listing.
        w.bOpened = pdfschema::WalkDocument(pTrailer.Get(), out) > 0;
        w.text = out.str();
        // The trailer is checked before it is indexed, and an Encrypt that is not a dictionary
        // leaves encryptPath empty, just like a missing one.
        PDF::CObjectPtr pEncrypt = pTrailer.IsNull() ? PDF::CObjectPtr() : pTrailer["Encrypt"];
        if (!pEncrypt.IsNull() && pEncrypt->IsDictionary())
            w.encryptPath = pEncrypt->IsIndirect() ? std::to_string(pEncrypt->GetObjNumber()) : "Encrypt";
    }
    // The trailer and Encrypt pointers belonged to the block above and are already released when
    // the file closes.
    file.Close();
    return w;
}

// Renders a line the way the expectation tables write it: type, then " weak", then the volatile
// mask if it is not zero, as in "CVolatile<2, CInteger> volatile=2". A path without a line gives a
// text no type has, so the comparison fails with a readable message.
std::string Marked(const CWalkLines& walk, const std::string& path) {
    const schematest::SWalkEntry* p = walk.At(path);
    if (!p)
        return "(no line)";
    return p->type + (p->bWeak ? " weak" : "") + (p->nVolatile ? " volatile=" + std::to_string(p->nVolatile) : "");
}

// The rest of the walk's line for a path that holds a blank ("OBJNUM TYPE"), which the line
// reader cannot split; "(no line)" when there is none.
std::string RawLineAfter(const std::string& text, const std::string& path) {
    // The newline in front ties the path to the start of a line, so "1/A" does not match inside
    // "11/A". The searched text gets one too, so that its first line can match.
    const std::string head = "\n" + path + " ";
    const size_t at = ("\n" + text).find(head);
    if (at == std::string::npos)
        return "(no line)";
    // The search ran on text with one extra character in front, hence the minus one. For "1/X 9 T"
    // and the path 1/X, head has 5 characters and is found at 0, so begin is 4, the position of
    // the 9.
    const size_t begin = at + head.size() - 1;
    // On a last line without a newline, find returns npos and the length becomes huge; substr then
    // cuts it at the end of the text.
    return text.substr(begin, text.find('\n', begin) - begin);
}

// Length is taken from the data itself, so a changed stream cannot disagree with its dictionary:
// "q Q" gives /Length 3. The dictionary text may be empty.
std::string SecStm(const std::string& dict, const std::string& data) {
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// The process number in the directory's name keeps test processes that run at the same time apart.
// The directory is created on each call, because each test that uses it removes it whole at its
// end.
std::string SecTemp(const char* szName) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("schema-security-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return (dir / szName).string();
}

// True only if both programs run and exit with 0. Tests that need just qpdf ask the same question,
// so they are skipped as well where pdfsig is missing.
bool SecHasTools() {
    return tooltest::Shell("timeout 30 qpdf --version >/dev/null 2>&1 && pdfsig -v >/dev/null 2>&1").m_nExit == 0;
}

// The corpus files whose bytes hold the text.
std::vector<std::string> CorpusFilesWith(const std::string& text) {
    // A plain search of the raw bytes picks candidates and proves nothing about structure: the
    // text may stand in a comment, and a file holding it only inside a compressed stream is not
    // found. Callers check each file again.
    std::vector<std::string> found;
    for (const std::string& path : schematest::CorpusPdfFiles())
        if (ReadBytes(path).find(text) != std::string::npos)
            found.push_back(path);
    return found;
}

// qpdf's view of a file, with the questions the expectations need.
class CSecQpdf : public schematest::CQpdfJson {
public:
    // In qpdf's JSON a name is a string that begins with a slash, while a PDF string carries the
    // prefix u: or b:. The first character thus tells /Data from (Data), on which the expected
    // attachment class depends.
    static bool IsName(const SJson* p) {
        return p && p->m_type == SJson::eString && !p->m_text.empty() && p->m_text[0] == '/';
    }
    static bool IsDict(const SJson* p) { return p && p->m_type == SJson::eObject; }
    // Resolves references on both sides, so a direct and an indirect entry look alike. It gives
    // null when something is missing, which lets callers nest it, as for Prop_Build, App and REx,
    // and test only the final result.
    const SJson* Entry(const SJson* pDict, const char* szKey) const {
        pDict = Deref(pDict);
        return IsDict(pDict) ? Deref(pDict->Find(szKey)) : nullptr;
    }
    // Null for a number qpdf does not list, so a dangling parent ends the climb in FieldName.
    const SJson* Object(int n) const {
        const auto it = m_objects.find(n);
        return it == m_objects.end() ? nullptr : it->second;
    }
    const std::map<int, const SJson*>& Objects() const { return m_objects; }
    const SJson* Trailer() const { return m_pTrailer; }
    // The text of a string ("u:" text, "b:" hex decoded).
    static std::string StringOf(const SJson* p) {
        // The two characters are the prefix; without room for it there is no string value, and the
        // answer is empty, as for null.
        if (!p || p->m_type != SJson::eString || p->m_text.size() < 2)
            return std::string();
        if (p->m_text.compare(0, 2, "u:") == 0)
            return p->m_text.substr(2);
        std::string bytes;
        // Starts after the prefix and takes two digits per byte: "b:00ff" has pairs at 2 and 4 and
        // gives two bytes. The bound i + 1 leaves out a single digit at the end. Text with neither
        // prefix would also be read as hex, so names must not be passed here.
        for (size_t i = 2; i + 1 < p->m_text.size(); i += 2)
            bytes.push_back(static_cast<char>(std::stoi(p->m_text.substr(i, 2), nullptr, 16)));
        return bytes;
    }
    // The class the signature resolver must give the signature value p.
    std::string SignatureClass(const SJson* p) const {
        // The first method that is DocMDP or UR decides, in array order; others, such as FieldMDP
        // or UR3, are passed over. In the written file object 12 lists FieldMDP, DocMDP, UR: the
        // first is skipped, the second gives CDocMDP and the third is not looked at.
        const SJson* pReference = Entry(p, "/Reference");
        if (pReference && pReference->m_type == SJson::eArray)
            for (const SJson& r : pReference->m_elements) {
                const SJson* pMethod = Entry(&r, "/TransformMethod");
                if (IsName(pMethod) && pMethod->m_text == "/DocMDP")
                    return "CDocMDP";
                if (IsName(pMethod) && pMethod->m_text == "/UR")
                    return "CUR";
            }
        // Also the answer when the value is missing, or when Reference is absent or is not an
        // array.
        return "CDocumentSig";
    }
    // The fully qualified name of a field object.
    std::string FieldName(int n) const {
        // Climbs from the field to its ancestors and puts each partial name in front: a field "b"
        // below a parent "a" becomes "a.b". This is the form pdfsig prints, so the two can be
        // compared as text.
        std::string name;
        std::set<int> seen;
        // The set of visited numbers ends the climb if the Parent entries form a circle.
        for (const SJson* p = Object(n); IsDict(p) && seen.insert(n).second;) {
            const std::string part = StringOf(p->Find("/T"));
            // A node without its own T adds neither text nor a dot, so the dots stand only between
            // real partial names.
            if (p->Find("/T"))
                name = name.empty() ? part : part + "." + name;
            // Zero stands for no parent reference and ends the loop.
            n = RefOf(p->Find("/Parent"));
            p = n ? Object(n) : nullptr;
        }
        return name;
    }
};

// The faults of the signature fields pdfsig lists in the file at path, against the walk.
std::vector<std::string> SignatureFaults(const std::string& path, const CWalkLines& walk, int& nFields) {
    std::vector<std::string> faults;
    // Only the field names are of interest, so the certificate check is turned off; whether a
    // signature is valid plays no part here.
    const tooltest::SRun sig = tooltest::Shell("timeout 30 pdfsig -nocert " + tooltest::Quoted(path) + " 2>/dev/null");
    // A set, because each object is looked up by its full name below, however often pdfsig printed
    // that name.
    std::set<std::string> names;
    std::istringstream in(sig.m_out);
    const std::string kLabel = "Signature Field Name: ";
    // The label may stand anywhere in the line, and what follows it up to the line's end is the
    // name, blanks included.
    for (std::string line; std::getline(in, line);)
        if (const size_t at = line.find(kLabel); at != std::string::npos)
            names.insert(line.substr(at + kLabel.size()));
    CSecQpdf qpdf;
    // An unreadable file is itself a fault, since without qpdf's objects there is nothing to hold
    // the walk against.
    if (!qpdf.Read(path))
        return {"qpdf cannot read " + path};
    // Only objects with a T of their own are considered. A widget that merely hangs below a named
    // field would get the field's full name as well, but is not the field.
    for (const auto& [n, pObject] : qpdf.Objects()) {
        if (!CSecQpdf::IsDict(pObject) || !pObject->Find("/T") || !names.count(qpdf.FieldName(n)))
            continue;
        // Counted before the checks, so a badly typed field still counts. The counter belongs to
        // the caller and is not reset here, which lets the corpus loop add up several files.
        ++nFields;
        const std::string at = std::to_string(n);
        // An object may be reached by several paths, here through the form's fields and the page's
        // annotations, and so can have more than one type. Each of them must fit.
        const std::set<std::string>& types = walk.TypesOf(n);
        if (types.empty())
            faults.push_back(path + ": field " + at + " not reached");
        // Two classes are right: the plain signature field, and the one for a field merged with
        // its widget annotation.
        for (const std::string& t : types)
            if (t != "CSignatureFormField" && t != "CSigFieldWidgetAnnot")
                faults.push_back(path + ": field " + at + " typed " + t);
        // The expected class is worked out from qpdf's data alone, so the schema's resolver is
        // judged by a second reading of the file.
        const std::string expected = qpdf.SignatureClass(pObject->Find("/V"));
        if (walk.TypeAt(at + "/V") != expected)
            faults.push_back(path + ": " + at + "/V " + walk.TypeAt(at + "/V") + ", expected " + expected);
        // The signature's entries where the walk entered it.
        const std::string v = walk.Child(at + "/V", "");
        // The walk lists an indirect value's entries under its own object number, as 9/Contents
        // for the field value 5/V. If they were not listed there is nothing more to compare.
        if (v.empty())
            continue;
        const SJson* pV = qpdf.Deref(pObject->Find("/V"));
        // Only keys qpdf finds in the signature are demanded; M, for instance, may be absent, as
        // in the time-stamp of the written file.
        for (const char* szKey : {"/Contents", "/M"})
            if (pV && pV->Find(szKey) && (!walk.At(v + szKey) || walk.At(v + szKey)->nVolatile != 2))
                faults.push_back(path + ": " + v + szKey + " not volatile 2");
        // The array itself must carry no mark, while each of its elements must be volatile 2.
        if (const SJson* pRange = qpdf.Entry(pV, "/ByteRange")) {
            if (Marked(walk, v + "/ByteRange") != "CSigByteRange")
                faults.push_back(path + ": " + v + "/ByteRange " + Marked(walk, v + "/ByteRange"));
            const std::string r = walk.Child(v + "/ByteRange", "");
            for (size_t i = 0; i < pRange->m_elements.size(); ++i)
                if (Marked(walk, r + "[" + std::to_string(i) + "]") != "CVolatile<2, CInteger> volatile=2")
                    faults.push_back(path + ": ByteRange element " + std::to_string(i));
        }
        // Prop_Build and App may each be an indirect object, so the path is resolved one step at a
        // time. The result counts only if qpdf finds REx by the same route.
        const std::string app = walk.Child(walk.Child(v + "/Prop_Build", "/App"), "/REx");
        if (qpdf.Entry(qpdf.Entry(qpdf.Entry(pV, "/Prop_Build"), "/App"), "/REx") &&
            Marked(walk, app) != "CVolatile<2, CTextString> volatile=2")
            faults.push_back(path + ": REx " + Marked(walk, app));
    }
    if (nFields < static_cast<int>(names.size()))
        faults.push_back(path + ": pdfsig lists fields qpdf's objects do not name");
    return faults;
}

// A certification (DocMDP in Reference and in Perms), a UR3 usage-rights signature, a document
// time-stamp, a FieldMDP-then-DocMDP reference list and a security store.
std::string SignedPdf() {
    // The widget half, appended to all four fields. Each field is thereby one object with its
    // annotation, the case the second allowed class covers.
    const std::string w = " /Type /Annot /Subtype /Widget /Rect [0 0 0 0] /P 3 0 R /F 132";
    // Shared by three of the four signatures. Nothing is really signed: the contents are a token
    // value, and the four numbers of ByteRange only need to be there so that its elements can be
    // checked.
    const std::string sig = " /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached /Contents <3082000102>"
                            " /ByteRange [0 100 200 300] /M (D:20200101000000Z)";
    // The position in the list is the object number that the references use, as the trailing
    // numbers show. A new object therefore belongs at the end, or the references must be changed
    // with it.
    return readertest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R 6 0 R 7 0 R 8 0 R] /SigFlags 3 >>"
        " /Perms << /DocMDP 9 0 R /UR3 10 0 R >> /DSS 13 0 R >>",                                    // 1
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",                                                 // 2
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R"
        " /Annots [5 0 R 6 0 R 7 0 R 8 0 R] >>",                                                     // 3
        SecStm("", "q Q"),                                                                           // 4
        "<< /FT /Sig /T (certification)" + w + " /V 9 0 R >>",                                       // 5
        "<< /FT /Sig /T (rights)" + w + " /V 10 0 R >>",                                             // 6
        "<< /FT /Sig /T (stamp)" + w + " /V 11 0 R >>",                                              // 7
        "<< /FT /Sig /T (locked)" + w + " /V 12 0 R >>",                                             // 8
        "<< /Type /Sig" + sig + " /Reference [<< /Type /SigRef /TransformMethod /DocMDP"
        " /TransformParams << /Type /TransformParams /P 2 /V /1.2 >> /Data 1 0 R >>]"
        " /Prop_Build << /App << /Name /Tool /REx (1.0.2) /R 65536 >> /Filter << /Name /Adobe.PPKLite >> >> >>",  // 9
        "<< /Type /Sig" + sig + " /Reference [<< /Type /SigRef /TransformMethod /UR3"
        " /TransformParams << /Type /TransformParams /Document [/FullSave] /V /2.2 >> >>] >>",       // 10
        "<< /Type /DocTimeStamp /Filter /Adobe.PPKLite /SubFilter /ETSI.RFC3161 /Contents <3082>"
        " /ByteRange [0 10 20 30] >>",                                                               // 11
        "<< /Type /Sig" + sig + " /Reference [<< /TransformMethod /FieldMDP /TransformParams"
        " << /Action /All >> >> << /TransformMethod /DocMDP >> << /TransformMethod /UR >>] >>",      // 12
        "<< /Type /DSS /Certs [14 0 R] /CRLs [15 0 R] /OCSPs [16 0 R] /VRI << >> >>",               // 13
        SecStm("", "cert"),                                                                          // 14
        SecStm("", "crl"),                                                                           // 15
        SecStm("", "ocsp"),                                                                          // 16
    });
}

// Works in two stages: a written file whose types are known line by line, then the corpus files,
// where pdfsig and qpdf supply the expectations.
TEST(SchemaSecurityWalk, SignaturesAgreeWithPdfsig) {
    if (!SecHasTools())
        GTEST_SKIP() << "qpdf or pdfsig missing";
    const std::string written = SecTemp("signed.pdf");
    // The stream is a temporary, closed at the end of this statement, so the file is complete when
    // it is read back and handed to pdfsig.
    std::ofstream(written, std::ios::binary) << SignedPdf();
    // Counted apart, so that a corpus without signed fields cannot hide behind the written file,
    // nor the other way round.
    int nWrittenFields = 0, nCorpusFields = 0;
    {
        const SSecWalk w = WalkBytes(ReadBytes(written));
        ASSERT_TRUE(w.bOpened);
        const CWalkLines walk(w.text);
        for (const std::string& f : SignatureFaults(written, walk, nWrittenFields))
            ADD_FAILURE() << f;
        // Object 10 shows that the path decides: as the value of field 6 it is a CDocumentSig,
        // because its method UR3 is not UR, yet under UR3 in Perms the same object is a CUR.
        const std::map<std::string, std::string> lines = {
            {"5/V", "CDocMDP"},
            {"6/V", "CDocumentSig"},  // UR3 decides nothing
            {"7/V", "CDocumentSig"},
            {"8/V", "CDocMDP"},       // the DocMDP after a FieldMDP, before a UR
            {"1/Perms/DocMDP", "CDocMDP"},
            {"1/Perms/UR3", "CUR"},
            {"9/Contents", "CSigContents volatile=2"},
            {"9/M", "CSigM volatile=2"},
            {"9/ByteRange", "CSigByteRange"},
            {"9/ByteRange[3]", "CVolatile<2, CInteger> volatile=2"},
            {"9/Filter", "-"},
            {"9/Reference[0]", "CSigRef"},
            {"9/Reference[0]/Data", "CCatalog"},
            {"9/Reference[0]/TransformParams", "-"},
            {"9/Prop_Build/App", "CSigPropBuildApp"},
            {"9/Prop_Build/App/REx", "CVolatile<2, CTextString> volatile=2"},
            {"9/Prop_Build/App/R", "-"},
            {"9/Prop_Build/Filter", "-"},
            {"11/Contents", "CSigContents volatile=2"},
            {"1/DSS", "CDSS"},
            {"13/Certs[0]", "CCert"},
            {"13/CRLs[0]", "CCRL"},
            {"13/OCSPs[0]", "COCSP"},
            {"13/VRI", "-"},
        };
        for (const auto& [path, type] : lines)
            EXPECT_EQ(Marked(walk, path), type) << path;
    }
    // One for each field of the written file. Without this count the loop over faults would also
    // pass if no field had been matched.
    EXPECT_EQ(nWrittenFields, 4);
    for (const std::string& path : CorpusFilesWith("/ByteRange")) {
        const SSecWalk w = WalkBytes(ReadBytes(path));
        // Files that need a password or do not open are left out, since only the empty password is
        // tried here.
        if (!w.bOpened)
            continue;
        // The walk is a temporary that ends before the loop body runs; that works because the
        // faults come back as strings of their own.
        for (const std::string& f : SignatureFaults(path, CWalkLines(w.text), nCorpusFields))
            ADD_FAILURE() << f;
    }
    EXPECT_GE(nCorpusFields, 2);  // the two signed files of qpdf's tests at least
    // Removes the process's whole directory and not just this file; the next call of SecTemp
    // creates it again.
    std::filesystem::remove_all(std::filesystem::path(written).parent_path());
}

// The checks of one walked file with a standard-handler Encrypt: the class, the revision qpdf
// reports, the marks of its entries, and none of its password bytes in the walk.
void ExpectStandardEncrypt(const std::string& path, const SSecWalk& w, const std::string& qpdfArgs,
                           int nRevision) {
    const CWalkLines walk(w.text);
    // ASSERT returns from this function only, which is why it is void. Without a path the entries
    // below would be looked up at the wrong place.
    ASSERT_FALSE(w.encryptPath.empty()) << path;
    EXPECT_EQ(Marked(walk, w.encryptPath), "CEncryptStandard") << path;
    // The arguments carry the password and stand before the file name; Quoted keeps a path with
    // blanks in one piece.
    const tooltest::SRun show =
        tooltest::Shell("timeout 30 qpdf --show-encryption " + qpdfArgs + " " + tooltest::Quoted(path) + " 2>/dev/null");
    // A revision of zero or less skips this comparison. The newline in the searched text keeps "R
    // = 2" from matching a longer number.
    if (nRevision > 0) {
        EXPECT_NE(show.m_out.find("R = " + std::to_string(nRevision) + "\n"), std::string::npos) << path;
    }
    const std::map<std::string, std::string> marks = {
        {"/O", "CVolatile<1, CString> volatile=1"},  {"/U", "CVolatile<1, CString> volatile=1"},
        {"/OE", "CVolatile<1, CString> volatile=1"}, {"/UE", "CVolatile<1, CString> volatile=1"},
        {"/Perms", "CVolatile<2, CString> volatile=2"}, {"/StmF", "CEncryptionF"},
        {"/StrF", "CEncryptionF"},                     {"/Length", "CEncryptionLength"},
        {"/P", "CEncryptionP"},                        {"/R", "CEncryptionR"},
        {"/V", "CEncryptionV"},                        {"/CF", "CDictImp<CDict, CFieldAnyName<CEncryptionCF>>"},
        {"/Filter", "-"}};
    // An entry without a line is passed over, since not every revision has all of them: OE, UE and
    // Perms belong to the 256-bit variants.
    for (const auto& [key, type] : marks)
        if (walk.At(w.encryptPath + key)) {
            EXPECT_EQ(Marked(walk, w.encryptPath + key), type) << path << " " << key;
        }
    // Each crypt filter must have the one class, whatever name the file gives it.
    for (const auto& [cf, entry] : walk.Children(w.encryptPath + "/CF"))
        EXPECT_EQ(entry->type, "CEncryptionCF") << path << " " << cf;
    // The password entries' bytes, as qpdf reads them, appear nowhere in the walk.
    CSecQpdf qpdf;
    // Encrypt is read a second time through qpdf, so the bytes searched for do not come from the
    // code under test.
    ASSERT_TRUE(qpdf.Read(path, qpdfArgs)) << path;
    const SJson* pEncrypt = qpdf.Deref(qpdf.Trailer() ? qpdf.Trailer()->Find("/Encrypt") : nullptr);
    // Counts the entries that were really searched for, so the check at the end notices if qpdf's
    // data yielded none.
    int nSecrets = 0;
    for (const char* szKey : {"/O", "/U", "/OE", "/UE", "/Perms"}) {
        const std::string bytes = CSecQpdf::StringOf(CSecQpdf::IsDict(pEncrypt) ? pEncrypt->Find(szKey) : nullptr);
        // A missing entry arrives as an empty string and is skipped here too. Fewer than 8 bytes
        // could turn up in the walk by chance.
        if (bytes.size() < 8)
            continue;
        ++nSecrets;
        std::string hexLower, hexUpper;
        // Unsigned, so that bytes from 0x80 up give an index of 0 to 15 for each digit. 0xA7
        // becomes "a7" and "A7": the shift gives 10 and the mask gives 7.
        for (unsigned char c : bytes) {
            static const char kLower[] = "0123456789abcdef", kUpper[] = "0123456789ABCDEF";
            hexLower += {kLower[c >> 4], kLower[c & 15]};
            hexUpper += {kUpper[c >> 4], kUpper[c & 15]};
        }
        // Looks for the first 8 bytes in three forms: raw, and as 16 hex digits in lower and upper
        // case. The beginning is enough, and it would also catch a value that the walk lists only
        // in part.
        for (const std::string& form : {bytes.substr(0, 8), hexLower.substr(0, 16), hexUpper.substr(0, 16)})
            EXPECT_EQ(w.text.find(form), std::string::npos) << path << " " << szKey;
    }
    // O and U are present in every revision of the standard handler, hence the floor of two.
    EXPECT_GE(nSecrets, 2) << path;
}

// First has qpdf encrypt one plain file in five ways with a known password, then takes encrypted
// files from the corpus, for which fewer entries are checked.
TEST(SchemaSecurityWalk, EncryptionOfQpdfOutputsAndCorpus) {
    if (!SecHasTools())
        GTEST_SKIP() << "qpdf missing";
    const std::string plain = SecTemp("plain.pdf");
    std::ofstream(plain, std::ios::binary) << readertest::MakePdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 4 0 R >>", SecStm("", "BT (secret) Tj ET")});
    // One way of calling qpdf and the revision it must lead to. The arguments end with the -- that
    // closes the encryption options.
    struct SVariant {
        const char* szArgs;
        int nRevision;
    };
    // Covers revisions 2 to 6. The user password is the word user in each variant, and both the
    // walk and qpdf's own reading below rely on it.
    const SVariant kVariants[] = {
        {"--allow-weak-crypto --encrypt user owner 40 --", 2},
        {"--allow-weak-crypto --encrypt user owner 128 --use-aes=n --", 3},
        {"--encrypt user owner 128 --use-aes=y --", 4},
        {"--encrypt user owner 256 --force-R5 --", 5},
        {"--encrypt user owner 256 --", 6},
    };
    int n = 0;
    for (const SVariant& v : kVariants) {
        const std::string out = SecTemp(("enc" + std::to_string(n++) + ".pdf").c_str());
        const tooltest::SRun run = tooltest::Shell("timeout 30 qpdf " + std::string(v.szArgs) + " " +
                                                   tooltest::Quoted(plain) + " " + tooltest::Quoted(out) + " 2>&1");
        // Exit code 3 is qpdf's success with warnings, so the output exists and can be used.
        ASSERT_TRUE(run.m_nExit == 0 || run.m_nExit == 3) << v.szArgs << ": " << run.m_out;
        const SSecWalk w = WalkBytes(ReadBytes(out), {"user"});
        ASSERT_TRUE(w.bOpened) << v.szArgs;
        ExpectStandardEncrypt(out, w, "--password=user", v.nRevision);
    }
    // The encrypted corpus files that open (with an empty password or one their names give).
    int nCorpus = 0;
    const std::vector<std::string> files = CorpusFilesWith("/Encrypt");
    // Only each nStride-th file is taken, which keeps the number of qpdf runs and walks down.
    const size_t nStride = tooltest::CorpusStride(1, 4);
    for (size_t i = 0; i < files.size(); i += nStride) {
        // The passwords are tried in this order. Files that none of them opens, or whose Encrypt
        // is not a dictionary, are left out and not reported.
        const SSecWalk w = WalkBytes(ReadBytes(files[i]), {"", "user", "view", "wwwww", "owner", "master"});
        if (!w.bOpened || w.encryptPath.empty())
            continue;
        // qpdf reads only files of the standard handler.
        const tooltest::SRun show = tooltest::Shell("timeout 30 qpdf --show-encryption " +
                                                    tooltest::Quoted(files[i]) + " 2>/dev/null");
        if (show.m_out.find("R = ") == std::string::npos)
            continue;
        // Counted only after the skips, so the floor below speaks of files whose types were really
        // compared.
        ++nCorpus;
        const CWalkLines walk(w.text);
        EXPECT_EQ(Marked(walk, w.encryptPath), "CEncryptStandard") << files[i];
        // O and R are looked at because the standard handler requires them at any revision, so a
        // missing line is a fault here.
        EXPECT_EQ(Marked(walk, w.encryptPath + "/O"), "CVolatile<1, CString> volatile=1") << files[i];
        EXPECT_EQ(Marked(walk, w.encryptPath + "/R"), "CEncryptionR") << files[i];
    }
    EXPECT_GE(nCorpus, tooltest::kSanitized ? 1 : 8);
    std::filesystem::remove_all(std::filesystem::path(plain).parent_path());
}

// The values of the EmbeddedFiles name tree in qpdf's view: key, the path the walk lists the
// value under, the value.
struct STreeValue {
    // The specification points into the JSON held by the CSecQpdf object, which must live longer
    // than the collected values.
    std::string key, at;
    const SJson* pSpec;
};

// Adds the values of this node and then those of its kids to the same list, so the caller gets
// them in the order of the tree.
void CollectTree(const CSecQpdf& qpdf, const SJson* pNode, const std::string& at, int nDepth,
                 std::vector<STreeValue>& values) {
    // The depth limit ends the recursion if Kids lead back to a node above; a node that is not a
    // dictionary adds nothing.
    if (!CSecQpdf::IsDict(pNode) || nDepth > 32)
        return;
    // Deref takes the path along and changes it when the entry is a reference, so that namesAt
    // ends up where the walk lists the array's elements.
    std::string namesAt = at + "/Names";
    const SJson* pNames = qpdf.Deref(pNode->Find("/Names"), namesAt);
    // Keys and values alternate, so the values stand at odd indexes with their key just before: in
    // the written file element 1 belongs to (a) and element 3 to (b). A key without a value at the
    // end is ignored.
    if (pNames && pNames->m_type == SJson::eArray)
        for (size_t i = 1; i < pNames->m_elements.size(); i += 2)
            values.push_back({CSecQpdf::StringOf(&pNames->m_elements[i - 1]), namesAt + "[" + std::to_string(i) + "]",
                              qpdf.Deref(&pNames->m_elements[i])});
    std::string kidsAt = at + "/Kids";
    const SJson* pKids = qpdf.Deref(pNode->Find("/Kids"), kidsAt);
    if (pKids && pKids->m_type == SJson::eArray)
        for (size_t i = 0; i < pKids->m_elements.size(); ++i) {
            // Each kid starts from its own place in the array, and the path again moves to the
            // object if the kid is a reference. The recursion needs that path for its own Names
            // and Kids.
            std::string kidAt = kidsAt + "[" + std::to_string(i) + "]";
            const SJson* pKid = qpdf.Deref(&pKids->m_elements[i], kidAt);
            CollectTree(qpdf, pKid, kidAt, nDepth + 1, values);
        }
}

// The faults of the attachments qpdf lists in the file at path, against the walk.
std::vector<std::string> AttachmentFaults(const std::string& path, const std::string& walkText, int& nFiles) {
    std::vector<std::string> faults;
    const tooltest::SRun list =
        tooltest::Shell("timeout 30 qpdf --list-attachments " + tooltest::Quoted(path) + " 2>/dev/null");
    CSecQpdf qpdf;
    // A file qpdf cannot list gives no faults, because there is nothing to compare; the callers'
    // counts make sure that enough attachments were seen in all.
    if (list.m_nExit != 0 || !qpdf.Read(path))
        return faults;
    // Starts empty and is filled by Deref with the place where the walk lists the catalog. The
    // paths to Names and EmbeddedFiles are built on it in the same way.
    std::string at;
    const SJson* pRoot = qpdf.Deref(qpdf.Trailer() ? qpdf.Trailer()->Find("/Root") : nullptr, at);
    std::string namesAt = at + "/Names";
    const SJson* pNames = CSecQpdf::IsDict(pRoot) ? qpdf.Deref(pRoot->Find("/Names"), namesAt) : nullptr;
    std::string treeAt = namesAt + "/EmbeddedFiles";
    const SJson* pTree = CSecQpdf::IsDict(pNames) ? qpdf.Deref(pNames->Find("/EmbeddedFiles"), treeAt) : nullptr;
    std::vector<STreeValue> values;
    CollectTree(qpdf, pTree, treeAt, 0, values);
    const CWalkLines walk(walkText);
    std::istringstream in(list.m_out);
    for (std::string line; std::getline(in, line);) {
        // The last arrow in the line is the separator, so a key that itself contains " -> " stays
        // whole.
        const size_t arrow = line.rfind(" -> ");
        if (arrow == std::string::npos)
            continue;
        const std::string key = line.substr(0, arrow);
        const STreeValue* pValue = nullptr;
        // The search does not stop at a match, so of two entries with the same key the later one
        // is used.
        for (const STreeValue& v : values)
            if (v.key == key)
                pValue = &v;
        if (!pValue) {
            faults.push_back(path + ": attachment " + key + " not in qpdf's tree");
            continue;
        }
        ++nFiles;
        // A relationship counts only if it is a name: /Source makes an associated file, while the
        // string (Data) leaves the plain class.
        const std::string expected =
            CSecQpdf::IsName(qpdf.Entry(pValue->pSpec, "/AFRelationship")) ? "CAssociatedFileSpec" : "CEmbeddedFileSpec";
        if (walk.TypeAt(pValue->at) != expected) {
            faults.push_back(path + ": attachment " + key + " at " + pValue->at + " " + walk.TypeAt(pValue->at) +
                             ", expected " + expected);
            // With the wrong class the entries below would all be reported as well, so one fault
            // is enough.
            continue;
        }
        // The specification's entries, where the walk entered it as a file specification.
        const schematest::SWalkEntry* pEntry = walk.At(pValue->at);
        if (pEntry->nObj > 0 && !walk.TypesOf(pEntry->nObj).count(walk.TypeAt(walk.PathOf(pEntry->nObj))))
            continue;
        const SJson* pEF = qpdf.Entry(pValue->pSpec, "/EF");
        if (!CSecQpdf::IsDict(pEF))
            continue;
        // The path is resolved through Child because EF may be an object of its own; the same
        // holds for each file and its Params below.
        const std::string efAt = walk.Child(pValue->at, "/EF");
        // Takes the keys the file really has, so F, UF or Unix are each checked when present and
        // none is demanded.
        for (const auto& [k, value] : pEF->m_members) {
            const std::string fileAt = walk.Child(efAt, k);
            if (walk.TypeAt(fileAt) != "CEmbeddedFile") {
                faults.push_back(path + ": " + fileAt + " " + walk.TypeAt(fileAt));
                continue;
            }
            const SJson* pParams = qpdf.Entry(&value, "/Params");
            const std::string params = walk.Child(fileAt, "/Params");
            // Files without parameters are no fault, as Params is optional.
            if (!CSecQpdf::IsDict(pParams) || walk.TypeAt(params) != "CEmbeddedFileParams")
                continue;
            const std::map<std::string, std::string> marks = {{"/ModDate", "CVolatile<1, CDate> volatile=1"},
                                                              {"/Size", "CVolatile<1, CInteger> volatile=1"},
                                                              {"/CheckSum", "CVolatile<1, CString> volatile=1"},
                                                              {"/CreationDate", "CVolatile<2, CDate> volatile=2"}};
            // Only entries qpdf finds are compared. CreationDate differs from the other three in
            // its category, 2 instead of 1.
            for (const auto& [pk, type] : marks)
                if (pParams->Find(pk.c_str()) && Marked(walk, walk.Child(params, pk)) != type)
                    faults.push_back(path + ": " + walk.Child(params, pk) + " " + Marked(walk, walk.Child(params, pk)));
        }
    }
    return faults;
}

// An EmbeddedFiles tree with kids: a plain embedded file, associated files with a name and a
// string relationship, related files; AF arrays of the catalog and a page.
std::string AttachmentsPdf() {
    // Used for object 4 alone, which thus has all four parameters; object 11 has just a ModDate
    // and object 12 none.
    const std::string params = " /Params << /ModDate (D:2020) /CreationDate (D:2019) /Size 4 /CheckSum <00112233> >>";
    // Specifications 7 to 10 are the values of the keys (a) to (d). Several are also named by AF
    // arrays, so the same objects are reached by two kinds of path.
    return readertest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles 5 0 R >> /AF [7 0 R 9 0 R] >>",     // 1
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",                                                 // 2
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /AF [8 0 R] >>",                          // 3
        SecStm("/Type /EmbeddedFile /Subtype /text#2Fplain" + params, "data"),                       // 4
        "<< /Kids [6 0 R] >>",                                                                       // 5
        "<< /Limits [(a) (d)] /Names [(a) 7 0 R (b) 8 0 R (c) 9 0 R (d) 10 0 R] >>",                 // 6
        "<< /Type /Filespec /F (a.txt) /UF (a.txt) /EF << /F 4 0 R /UF 4 0 R >> >>",                  // 7
        "<< /Type /Filespec /F (b.txt) /EF << /F 11 0 R >> /AFRelationship /Source >>",               // 8
        "<< /Type /Filespec /F (c.txt) /EF << /F 12 0 R >> /AFRelationship (Data) >>",                // 9
        "<< /Type /Filespec /F (d.txt) /EF << /F 12 0 R /Unix 4 0 R >>"
        " /RF << /F [(part1) 11 0 R (part2) 12 0 R] >> >>",                                          // 10
        SecStm("/Type /EmbeddedFile /Params << /ModDate (D:2021) >>", "b"),                           // 11
        SecStm("/Type /EmbeddedFile", "c"),                                                          // 12
    });
}

TEST(SchemaSecurityWalk, AttachmentsAgreeWithQpdf) {
    if (!SecHasTools())
        GTEST_SKIP() << "qpdf missing";
    const std::string written = SecTemp("attachments.pdf");
    std::ofstream(written, std::ios::binary) << AttachmentsPdf();
    int nWritten = 0, nCorpus = 0;
    const SSecWalk w = WalkBytes(ReadBytes(written));
    ASSERT_TRUE(w.bOpened);
    for (const std::string& f : AttachmentFaults(written, w.text, nWritten))
        ADD_FAILURE() << f;
    // The tree has four keys, and each must have been found by qpdf's listing and been compared.
    EXPECT_EQ(nWritten, 4);
    const CWalkLines walk(w.text);
    // The type depends on the path: object 7 has no relationship, so it is a CEmbeddedFileSpec as
    // the tree's value at 6/Names[1], yet a CAssociatedFileSpec as 1/AF[0], where the array alone
    // decides.
    const std::map<std::string, std::string> lines = {
        {"1/AF[0]", "CAssociatedFileSpec"},  // with or without a relationship
        {"1/AF[1]", "CAssociatedFileSpec"},
        {"3/AF[0]", "CAssociatedFileSpec"},
        {"6/Names[1]", "CEmbeddedFileSpec"},
        {"6/Names[3]", "CAssociatedFileSpec"},
        {"6/Names[5]", "CEmbeddedFileSpec"},  // a string relationship does not count
        {"6/Names[4]", "CString"},
        {"6/Limits", "CArrayImp<CString, CString>"},
        {"5/Kids[0]", "CNameTree<CEmbeddedFileSpec>"},
        {"10/EF/Unix", "CEmbeddedFile"},
        {"10/RF", "CRF"},
        {"10/RF/F", "CArrayImpRep<CString, CEmbeddedFile>"},
        {"10/RF/F[0]", "CString"},
        {"10/RF/F[1]", "CEmbeddedFile"},
        {"10/RF/F[2]", "CString"},
        {"10/RF/F[3]", "CEmbeddedFile"},
        {"4/Params", "CEmbeddedFileParams"},
        {"4/Params/ModDate", "CVolatile<1, CDate> volatile=1"},
        {"4/Params/CreationDate", "CVolatile<2, CDate> volatile=2"},
        {"4/Params/Size", "CVolatile<1, CInteger> volatile=1"},
        {"4/Params/CheckSum", "CVolatile<1, CString> volatile=1"},
        {"4/Subtype", "-"},
        {"11/Params/ModDate", "CVolatile<1, CDate> volatile=1"},
    };
    for (const auto& [path, type] : lines)
        EXPECT_EQ(Marked(walk, path), type) << path;
    const std::vector<std::string> files = CorpusFilesWith("/EmbeddedFiles");
    const size_t nStride = tooltest::CorpusStride(1, 8);
    // The stride thins the files out, because each one costs a walk and two runs of qpdf.
    for (size_t i = 0; i < files.size(); i += nStride) {
        const SSecWalk c = WalkBytes(ReadBytes(files[i]));
        if (!c.bOpened)
            continue;
        for (const std::string& f : AttachmentFaults(files[i], c.text, nCorpus))
            ADD_FAILURE() << f;
    }
    // The floor is lower in sanitized builds.
    EXPECT_GE(nCorpus, tooltest::kSanitized ? 1 : 5);
    std::filesystem::remove_all(std::filesystem::path(written).parent_path());
}

// A collection with a schema, a sort order and folders; this system's private data under its
// key beside other spellings of it; piece dictionaries of a page and a form.
TEST(SchemaSecurityWalk, CollectionsAndPrivateData) {
    // Walked straight from memory, so this test needs neither tools nor a temporary file. In a PDF
    // name #20 is a blank, so /Corvane#20AG is the key "Corvane AG".
    const std::string pdf = readertest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R /Collection 5 0 R /PieceInfo << /Corvane#20AG 9 0 R"
        " /corvane#20AG << /Private << >> >> /CorvaneAG << /Private << >> >> /Other << /Private << >> >> >> >>",  // 1
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",                                                 // 2
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /PieceInfo << /Corvane#20AG << /LastModified (D:1) >> >>"
        " /Resources << /XObject << /Fm0 12 0 R >> >> >>",                                           // 3
        SecStm("/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "x"),               // 4
        "<< /Type /Collection /Schema << /Type /CollectionSchema /Size << /Subtype /Size /N (Size) >>"
        " /Desc << /Subtype /S >> >> /Sort << /S /Size /A true >> /Folders 6 0 R /View /T >>",       // 5
        "<< /Type /Folder /ID 0 /Name (root) /Child 7 0 R /CreationDate (D:2019) /ModDate (D:2020) >>",  // 6
        "<< /Type /Folder /ID 1 /Name (a) /Parent 6 0 R /Next 8 0 R /Thumb 4 0 R >>",               // 7
        "<< /Type /Folder /ID 2 /Name (b) /Parent 6 0 R >>",                                         // 8
        "<< /LastModified (D:20200101) /Private << /Stamps << /Approved 10 0 R /Draft << /XObject 11 0 R >> >>"
        " /Fonts << /F1 13 0 R >> >> >>",                                                            // 9
        "<< /X 11 0 R /M (D:2020) >>",                                                               // 10
        SecStm("/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Group << /S /Transparency >>", ""),    // 11
        SecStm("/Type /XObject /Subtype /Form /BBox [0 0 1 1] /PieceInfo << /Corvane#20AG << >> /App << >> >>", ""),  // 12
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",                                    // 13
    });
    const SSecWalk w = WalkBytes(pdf);
    ASSERT_TRUE(w.bOpened);
    const CWalkLines walk(w.text);
    // A schema treats each of its keys as a field, which is why even its own Type gets
    // CCollectionField. Form 11 has a transparency group and so is a CTransparencyGroup under both
    // X and XObject.
    const std::map<std::string, std::string> lines = {
        {"1/Collection", "CCollection"},
        {"5/Schema", "CCollectionSchema"},
        {"5/Schema/Type", "CCollectionField"},
        {"5/Schema/Size", "CCollectionField"},
        {"5/Schema/Size/N", "-"},
        {"5/Sort", "CCollectionSort"},
        {"5/Sort/S", "-"},
        {"5/View", "-"},
        {"5/Folders", "CCollectionFolder"},
        {"6/Child", "CCollectionFolder"},
        {"6/CreationDate", "CVolatile<2, CDate> volatile=2"},
        {"6/ModDate", "CVolatile<1, CDate> volatile=1"},
        {"6/Name", "-"},
        {"7/Parent", "CWeakRef<CCollectionFolder> weak"},
        {"7/Next", "CCollectionFolder"},
        {"7/Thumb", "CThumbnail"},
        {"8/Parent", "CWeakRef<CCollectionFolder> weak"},
        {"1/PieceInfo", "CCatalogPiece"},
        {"1/PieceInfo/CorvaneAG", "-"},
        {"1/PieceInfo/Other", "-"},
        {"9/LastModified", "CVolatile<1, CDate> volatile=1"},
        {"9/Private", "CVMQPrivate"},
        {"9/Private/Stamps", "CDictImp<CDict, CFieldAnyName<CVMQStamp>>"},
        {"9/Private/Stamps/Approved", "CVMQStamp"},
        {"9/Private/Stamps/Draft", "CVMQStamp"},
        {"9/Private/Stamps/Draft/XObject", "CTransparencyGroup"},
        {"10/X", "CTransparencyGroup"},
        {"10/M", "CVolatile<4, CDate> volatile=4"},
        {"9/Private/Fonts", "CDictImp<CDict, CFieldAnyName<CFont>>"},
        {"9/Private/Fonts/F1", "CType1Font"},
        {"3/PieceInfo", "CPagePiece"},
        {"12/PieceInfo", "CPagePiece"},
        {"12/PieceInfo/App", "-"},
    };
    for (const auto& [path, type] : lines)
        EXPECT_EQ(Marked(walk, path), type) << path;
    // Keys with a blank, read from the raw lines.
    const std::map<std::string, std::string> blanks = {
        {"1/PieceInfo/Corvane AG", "9 CVMQPieceInfo"},
        {"1/PieceInfo/corvane AG", "- -"},
        {"3/PieceInfo/Corvane AG", "- -"},
        {"12/PieceInfo/Corvane AG", "- -"},
    };
    for (const auto& [path, rest] : blanks)
        EXPECT_EQ(RawLineAfter(w.text, path), rest) << path;
    // The parent folder is listed, not entered again through Parent.
    EXPECT_EQ(walk.Count("6/Child"), 1);
    // Folder 6 has both types because it is reached in two ways: as a CCollectionFolder through
    // Folders, and as a weak reference through the Parent of folders 7 and 8.
    EXPECT_EQ(walk.TypesOf(6), (std::set<std::string>{"CCollectionFolder", "CWeakRef<CCollectionFolder>"}));
}

// The stamper's output: its private data under the shared key walks to the stamp classes.
TEST(SchemaSecurityWalk, StamperOutputWalksToPrivateData) {
    const std::string tool = tooltest::ToolPath("pdfstamp");
    // The tool is a separate program that may not have been built; its absence skips the test and
    // does not fail it.
    if (!std::filesystem::exists(tool))
        GTEST_SKIP() << "pdfstamp not built";
    const std::string in = SecTemp("unstamped.pdf"), out = SecTemp("stamped.pdf"), xml = SecTemp("stamps.xml");
    std::ofstream(in, std::ios::binary) << readertest::MakePdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"});
    // One stamp for all pages. Its name becomes the key under Stamps, so the path below ends in
    // /Mark.
    std::ofstream(xml) << "<stamps><stamp page=\"all\" name=\"Mark\" size=\"50 20\">"
                          "<fillrectangle rect=\"0 0 50 20\" color=\"0 1 0\"/></stamp></stamps>";
    const tooltest::SRun run = tooltest::Shell("timeout 60 " + tooltest::Quoted(tool) + " " + tooltest::Quoted(in) +
                                               " " + tooltest::Quoted(out) + " " + tooltest::Quoted(xml) + " 2>&1");
    // The run's output includes its error messages, so a failure shows what the stamper said.
    ASSERT_EQ(run.m_nExit, 0) << run.m_out;
    const SSecWalk w = WalkBytes(ReadBytes(out));
    ASSERT_TRUE(w.bOpened);
    const CWalkLines walk(w.text);
    // The walk begins with the catalog, so the first word of the text is the path from which
    // PieceInfo is reached.
    const std::string root = w.text.substr(0, w.text.find(' '));
    // The key holds a blank, so the line has to be taken from the raw text.
    const std::string head = RawLineAfter(w.text, walk.Child(root + "/PieceInfo", "/Corvane AG"));
    // An ASSERT, since the object number for all further paths is cut from this very line.
    ASSERT_NE(head.find(" CVMQPieceInfo"), std::string::npos) << head;
    // For a line such as "9 CVMQPieceInfo" this gives "9". It relies on the private data being an
    // indirect object, whose entries are listed under its number.
    const std::string data = head.substr(0, head.find(' '));
    EXPECT_EQ(Marked(walk, data + "/LastModified"), "CVolatile<1, CDate> volatile=1");
    EXPECT_EQ(Marked(walk, data + "/Private"), "CVMQPrivate");
    const std::string stamp = walk.Child(walk.Child(data + "/Private", "/Stamps"), "/Mark");
    EXPECT_EQ(Marked(walk, stamp), "CVMQStamp");
    // The form may stand under X or under XObject. Joining both answers accepts either one, and
    // the key that is absent merely adds "(no line)".
    const std::string form = Marked(walk, walk.Child(stamp, "/X")) + Marked(walk, walk.Child(stamp, "/XObject"));
    EXPECT_NE(form.find("CForm"), std::string::npos) << form;
    EXPECT_EQ(Marked(walk, walk.Child(stamp, "/M")), "CVolatile<4, CDate> volatile=4");
    // Expected even though this stamp draws only a rectangle and uses no font.
    EXPECT_EQ(Marked(walk, data + "/Private/Fonts"), "CDictImp<CDict, CFieldAnyName<CFont>>");
    std::filesystem::remove_all(std::filesystem::path(in).parent_path());
}

}  // namespace securitywalk
