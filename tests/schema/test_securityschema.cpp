// The lookups of signatures, permissions, the security store, encryption dictionaries, file
// specifications with their embedded files, collections and this system's private piece data:
// one table of type, key or index, value and answer with its volatility and weak marks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lookup_test_util.h"
#include "pdf/objects/piecekey.h"

using namespace schematest;
using namespace CTX;

namespace {

// One row of the table, consumed twice by the lookup test: the first five members go to
// ExpectLookups, which judges the type's name, then the test repeats the lookup itself to compare
// nVolatile and bWeak with the marks of the answer. SecurityCases builds the rows, and a row's
// position also picks the object that holds its value, so rows are never filtered between the two
// passes.
struct SSecurityCase {
    const char* what;
    // Must be a CArray type when the key is an index and a CDict type otherwise, since the test
    // casts it to that class and calls GetFieldType on the result.
    const IContext* pType;
    // The first character decides how the row is looked up, so a dictionary key that itself begins
    // with # cannot be expressed here.
    const char* key;    // a key, or an index written "#N"
    // The exact word STREAM stands for a one-byte stream, since a stream cannot be written in one
    // short literal. An empty text reaches the lookup as an empty pointer and not as a null
    // object.
    const char* value;  // object text; "" for no value
    const char* expected;
    // Compared under each mask from 1 to 7. A row with 2 must be volatile under 2, 3, 6 and 7 and
    // not under 1, 4 and 5; a row with 0 must not be volatile under any of them.
    int nVolatile;  // the mask of categories 1, 2 and 4 the answer is volatile in
    bool bWeak;
};

// The dictionaries below take any key and give each value the same declared type. The aliases keep
// the commas of the template arguments out of the rows, while the expected names still spell the
// full template.
typedef CDictImp<CDict, CFieldAnyName<CVMQStamp>> TStamps;
typedef CDictImp<CDict, CFieldAnyName<CFont>> TFonts;
typedef CDictImp<CDict, CFieldAnyName<CEncryptionCF>> TCryptFilters;
// The name tree refers to itself: its Kids are an array of the same tree type, which the rows on
// Kids and on kid 7 check.
typedef CNameTree<CEmbeddedFileSpec> TFileTree;

// Builds the rows afresh on each call and returns them by value. The texts are string literals, so
// the pointers in a row stay valid after the return.
std::vector<SSecurityCase> SecurityCases() {
    // The three signature prototypes take turns in the rows below, so the keys they share are
    // looked up through different classes. SharedPrototypes then checks the five typed keys on all
    // three.
    const IContext* pDocMDP = Proto<CDocMDP>();
    const IContext* pUR = Proto<CUR>();
    const IContext* pSig = Proto<CDocumentSig>();
    // The standard handler's own keys and the ones it shares are kept apart by pairs of rows: O, R
    // and Perms are typed here but answer "-" on pEnc, while Length and StmF are typed on both.
    const IContext* pStd = Proto<CEncryptStandard>();
    const IContext* pEnc = Proto<CEncrypt>();
    const IContext* pFolder = Proto<CCollectionFolder>();
    // Names UR but is looked up under DocMDP, where CDocMDP is still expected. The row therefore
    // fails if the value rather than the key chose the class.
    const char* kRef = "<< /TransformMethod /UR >>";
    // In the expected column "-" means the schema gives no type. A typed key without a value
    // answers CNull in most groups, but a stamp's X and XObject fall back to CForm and a
    // reference's Data to "-". Neighbouring rows tend to differ in one point, such as the case of
    // a letter, so a failure shows which rule broke. Array types that alternate two element types
    // are tried beyond the first pair: index 4 of the related files is a CString again and index 5
    // a CEmbeddedFile.
    return {
        // Signatures: the shared keys, volatile 2 where the signature is made.
        {"certification Contents", pDocMDP, "Contents", "<00FF>", "CSigContents", 2, false},
        {"usage rights Contents", pUR, "Contents", "<00FF>", "CSigContents", 2, false},
        {"approval M", pSig, "M", "(D:20200101)", "CSigM", 2, false},
        {"ByteRange array not volatile", pSig, "ByteRange", "[0 1 2 3]", "CSigByteRange", 0, false},
        {"ByteRange missing", pSig, "ByteRange", "", "CNull", 0, false},
        {"Reference", pDocMDP, "Reference", "[]", "CArrayImpRep<CSigRef>", 0, false},
        {"Reference missing", pSig, "Reference", "", "CNull", 0, false},
        {"Prop_Build", pUR, "Prop_Build", "<< >>", "CSigPropBuild", 0, false},
        {"Filter untyped", pSig, "Filter", "/Adobe.PPKLite", "-", 0, false},
        {"SubFilter untyped", pDocMDP, "SubFilter", "/adbe.pkcs7.detached", "-", 0, false},
        {"Reason untyped", pSig, "Reason", "(r)", "-", 0, false},
        {"Cert untyped", pSig, "Cert", "(c)", "-", 0, false},
        {"key in other case", pSig, "contents", "<00>", "-", 0, false},
        {"ByteRange element 0", Proto<CSigByteRange>(), "#0", "0", "CVolatile<2, CInteger>", 2, false},
        {"ByteRange element 3", Proto<CSigByteRange>(), "#3", "9", "CVolatile<2, CInteger>", 2, false},
        {"ByteRange element 1000", Proto<CSigByteRange>(), "#1000", "9", "CVolatile<2, CInteger>", 2, false},
        {"reference element", Proto<CArrayImpRep<CSigRef>>(), "#5", "<< >>", "CSigRef", 0, false},
        {"App", Proto<CSigPropBuild>(), "App", "<< >>", "CSigPropBuildApp", 0, false},
        {"REx of the build properties", Proto<CSigPropBuild>(), "REx", "(1)", "-", 0, false},
        {"REx", Proto<CSigPropBuildApp>(), "REx", "(1.0)", "CVolatile<2, CTextString>", 2, false},
        {"App R", Proto<CSigPropBuildApp>(), "R", "1", "-", 0, false},
        {"reference Data catalog", Proto<CSigRef>(), "Data", "<< /Type /Catalog >>", "CCatalog", 0, false},
        {"reference Data by Subtype", Proto<CSigRef>(), "Data", "<< /Subtype /Link >>", "CLinkAnnot", 0, false},
        {"reference Data unknown", Proto<CSigRef>(), "Data", "<< /Foo 1 >>", "-", 0, false},
        {"reference Data missing", Proto<CSigRef>(), "Data", "", "-", 0, false},
        {"reference TransformParams", Proto<CSigRef>(), "TransformParams", "<< /P 1 >>", "-", 0, false},
        // The permissions name the class by key, whatever the signature's references say.
        {"Perms DocMDP", Proto<CPerms>(), "DocMDP", kRef, "CDocMDP", 0, false},
        {"Perms UR", Proto<CPerms>(), "UR", "<< >>", "CUR", 0, false},
        {"Perms UR3", Proto<CPerms>(), "UR3", "<< >>", "CUR", 0, false},
        {"Perms ur", Proto<CPerms>(), "ur", "<< >>", "-", 0, false},
        {"Perms DocMDP missing", Proto<CPerms>(), "DocMDP", "", "CNull", 0, false},
        {"DSS Certs", Proto<CDSS>(), "Certs", "[]", "CArrayImpRep<CCert>", 0, false},
        {"DSS CRLs", Proto<CDSS>(), "CRLs", "[]", "CArrayImpRep<CCRL>", 0, false},
        {"DSS OCSPs", Proto<CDSS>(), "OCSPs", "[]", "CArrayImpRep<COCSP>", 0, false},
        {"DSS certs", Proto<CDSS>(), "certs", "[]", "-", 0, false},
        {"DSS VRI", Proto<CDSS>(), "VRI", "<< >>", "-", 0, false},
        {"certificate 0", Proto<CArrayImpRep<CCert>>(), "#0", "STREAM", "CCert", 0, false},
        {"certificate 7", Proto<CArrayImpRep<CCert>>(), "#7", "STREAM", "CCert", 0, false},
        {"CRL 2", Proto<CArrayImpRep<CCRL>>(), "#2", "STREAM", "CCRL", 0, false},
        {"OCSP 1", Proto<CArrayImpRep<COCSP>>(), "#1", "STREAM", "COCSP", 0, false},
        {"certificate Filter", Proto<CCert>(), "Filter", "/FlateDecode", "CFilter", 0, false},
        {"certificate Certs", Proto<CCert>(), "Certs", "[]", "-", 0, false},
        // Encryption: the shared keys, the standard handler's, volatile password entries.
        {"V", pEnc, "V", "4", "CEncryptionV", 0, false},
        {"Length", pEnc, "Length", "128", "CEncryptionLength", 0, false},
        {"CF", pEnc, "CF", "<< >>", "CDictImp<CDict, CFieldAnyName<CEncryptionCF>>", 0, false},
        {"StmF", pEnc, "StmF", "/StdCF", "CEncryptionF", 0, false},
        {"StrF", pEnc, "StrF", "/Identity", "CEncryptionF", 0, false},
        {"O of any handler", pEnc, "O", "(x)", "-", 0, false},
        {"R of any handler", pEnc, "R", "4", "-", 0, false},
        {"Perms of any handler", pEnc, "Perms", "(x)", "-", 0, false},
        {"Filter of any handler", pEnc, "Filter", "/Standard", "-", 0, false},
        {"standard Filter", pStd, "Filter", "/Standard", "-", 0, false},
        {"standard SubFilter", pStd, "SubFilter", "/x", "-", 0, false},
        {"standard R", pStd, "R", "6", "CEncryptionR", 0, false},
        {"standard P", pStd, "P", "-4", "CEncryptionP", 0, false},
        {"standard O", pStd, "O", "(x)", "CVolatile<1, CString>", 1, false},
        {"standard U", pStd, "U", "(x)", "CVolatile<1, CString>", 1, false},
        {"standard OE", pStd, "OE", "(x)", "CVolatile<1, CString>", 1, false},
        {"standard UE", pStd, "UE", "(x)", "CVolatile<1, CString>", 1, false},
        {"standard Perms", pStd, "Perms", "(x)", "CVolatile<2, CString>", 2, false},
        {"standard Length through the base", pStd, "Length", "40", "CEncryptionLength", 0, false},
        {"standard StmF through the base", pStd, "StmF", "/StdCF", "CEncryptionF", 0, false},
        {"standard Length missing", pStd, "Length", "", "CNull", 0, false},
        {"crypt filter", Proto<TCryptFilters>(), "StdCF", "<< /CFM /AESV2 >>", "CEncryptionCF", 0, false},
        {"crypt filter of any name", Proto<TCryptFilters>(), "Other", "<< >>", "CEncryptionCF", 0, false},
        {"crypt filter missing", Proto<TCryptFilters>(), "StdCF", "", "CNull", 0, false},
        {"crypt filter CFM", Proto<CEncryptionCF>(), "CFM", "/V2", "-", 0, false},
        // File specifications and embedded files.
        {"spec F a dictionary", Proto<CFileSpecDict>(), "F", "<< >>", "CFileSpecString", 0, false},
        {"spec UF missing", Proto<CFileSpecDict>(), "UF", "", "CNull", 0, false},
        {"spec EF", Proto<CFileSpecDict>(), "EF", "<< >>", "CEF", 0, false},
        {"spec RF", Proto<CEmbeddedFileSpec>(), "RF", "<< >>", "CRF", 0, false},
        {"spec AFRelationship untyped", Proto<CEmbeddedFileSpec>(), "AFRelationship", "/Data", "-", 0, false},
        {"associated AFRelationship", Proto<CAssociatedFileSpec>(), "AFRelationship", "/Data", "CName", 0, false},
        {"associated EF", Proto<CAssociatedFileSpec>(), "EF", "<< >>", "CEF", 0, false},
        {"EF F", Proto<CEF>(), "F", "STREAM", "CEmbeddedFile", 0, false},
        {"EF UF a string", Proto<CEF>(), "UF", "(x)", "CEmbeddedFile", 0, false},
        {"EF DOS", Proto<CEF>(), "DOS", "STREAM", "CEmbeddedFile", 0, false},
        {"EF Mac", Proto<CEF>(), "Mac", "STREAM", "CEmbeddedFile", 0, false},
        {"EF Unix", Proto<CEF>(), "Unix", "STREAM", "CEmbeddedFile", 0, false},
        {"EF Params", Proto<CEF>(), "Params", "<< >>", "-", 0, false},
        {"RF F", Proto<CRF>(), "F", "[]", "CArrayImpRep<CString, CEmbeddedFile>", 0, false},
        {"RF Unix", Proto<CRF>(), "Unix", "[]", "CArrayImpRep<CString, CEmbeddedFile>", 0, false},
        {"related 0", Proto<CArrayImpRep<CString, CEmbeddedFile>>(), "#0", "(a)", "CString", 0, false},
        {"related 1", Proto<CArrayImpRep<CString, CEmbeddedFile>>(), "#1", "STREAM", "CEmbeddedFile", 0, false},
        {"related 4", Proto<CArrayImpRep<CString, CEmbeddedFile>>(), "#4", "(b)", "CString", 0, false},
        {"related 5", Proto<CArrayImpRep<CString, CEmbeddedFile>>(), "#5", "STREAM", "CEmbeddedFile", 0, false},
        {"embedded Params", Proto<CEmbeddedFile>(), "Params", "<< >>", "CEmbeddedFileParams", 0, false},
        {"embedded Filter", Proto<CEmbeddedFile>(), "Filter", "/FlateDecode", "CFilter", 0, false},
        {"embedded F", Proto<CEmbeddedFile>(), "F", "(x)", "CFileSpecString", 0, false},
        {"embedded Subtype", Proto<CEmbeddedFile>(), "Subtype", "/text#2Fplain", "-", 0, false},
        {"embedded Type", Proto<CEmbeddedFile>(), "Type", "/EmbeddedFile", "-", 0, false},
        {"ModDate", Proto<CEmbeddedFileParams>(), "ModDate", "(D:2020)", "CVolatile<1, CDate>", 1, false},
        {"CreationDate", Proto<CEmbeddedFileParams>(), "CreationDate", "(D:2020)", "CVolatile<2, CDate>", 2,
         false},
        {"CheckSum", Proto<CEmbeddedFileParams>(), "CheckSum", "<00>", "CVolatile<1, CString>", 1, false},
        {"Size", Proto<CEmbeddedFileParams>(), "Size", "4", "CVolatile<1, CInteger>", 1, false},
        {"Mac of the parameters", Proto<CEmbeddedFileParams>(), "Mac", "<< >>", "-", 0, false},
        {"names EmbeddedFiles", Proto<CNames>(), "EmbeddedFiles", "<< >>", "CNameTree<CEmbeddedFileSpec>", 0,
         false},
        {"tree Kids", Proto<TFileTree>(), "Kids", "[]", "CArrayImpRep<CNameTree<CEmbeddedFileSpec>>", 0, false},
        {"tree kid 7", Proto<CArrayImpRep<TFileTree>>(), "#7", "<< >>", "CNameTree<CEmbeddedFileSpec>", 0, false},
        {"tree Limits 2", Proto<CArrayImp<CString, CString>>(), "#2", "(z)", "-", 0, false},
        {"tree key", Proto<CArrayImpRep<CString, CEmbeddedFileSpec>>(), "#0", "(a)", "CString", 0, false},
        {"tree value associated", Proto<CArrayImpRep<CString, CEmbeddedFileSpec>>(), "#1",
         "<< /EF << >> /AFRelationship /Source >>", "CAssociatedFileSpec", 0, false},
        {"tree value without EF still associated", Proto<CArrayImpRep<CString, CEmbeddedFileSpec>>(), "#3",
         "<< /AFRelationship /Data >>", "CAssociatedFileSpec", 0, false},
        {"tree value relationship a string", Proto<CArrayImpRep<CString, CEmbeddedFileSpec>>(), "#1",
         "<< /EF << >> /AFRelationship (Data) >>", "CEmbeddedFileSpec", 0, false},
        {"tree value plain", Proto<CArrayImpRep<CString, CEmbeddedFileSpec>>(), "#5", "<< /EF << >> >>",
         "CEmbeddedFileSpec", 0, false},
        {"AF element without relationship", Proto<CAssociatedFilesArray>(), "#0", "<< /F (a) >>",
         "CAssociatedFileSpec", 0, false},
        {"AF element missing", Proto<CAssociatedFilesArray>(), "#2", "", "CNull", 0, false},
        // Collections.
        {"collection Schema", Proto<CCollection>(), "Schema", "<< >>", "CCollectionSchema", 0, false},
        {"collection Sort", Proto<CCollection>(), "Sort", "<< >>", "CCollectionSort", 0, false},
        {"collection Folders", Proto<CCollection>(), "Folders", "<< >>", "CCollectionFolder", 0, false},
        {"collection View", Proto<CCollection>(), "View", "/D", "-", 0, false},
        {"schema Type", Proto<CCollectionSchema>(), "Type", "/CollectionSchema", "CCollectionField", 0, false},
        {"schema field", Proto<CCollectionSchema>(), "Size", "<< /Subtype /Size >>", "CCollectionField", 0, false},
        {"schema field missing", Proto<CCollectionSchema>(), "Size", "", "CNull", 0, false},
        {"field key", Proto<CCollectionField>(), "Subtype", "/S", "-", 0, false},
        {"sort key", Proto<CCollectionSort>(), "S", "/Size", "-", 0, false},
        {"folder Parent", pFolder, "Parent", "<< >>", "CWeakRef<CCollectionFolder>", 0, true},
        {"folder Child", pFolder, "Child", "<< >>", "CCollectionFolder", 0, false},
        {"folder Next", pFolder, "Next", "<< >>", "CCollectionFolder", 0, false},
        {"folder CreationDate", pFolder, "CreationDate", "(D:2020)", "CVolatile<2, CDate>", 2, false},
        {"folder ModDate", pFolder, "ModDate", "(D:2020)", "CVolatile<1, CDate>", 1, false},
        {"folder Thumb", pFolder, "Thumb", "STREAM", "CThumbnail", 0, false},
        {"folder Thumb missing", pFolder, "Thumb", "", "CNull", 0, false},
        {"folder Name", pFolder, "Name", "(n)", "-", 0, false},
        {"parent's Child", Proto<CWeakRef<CCollectionFolder>>(), "Child", "<< >>", "CCollectionFolder", 0, false},
        {"parent's Parent", Proto<CWeakRef<CCollectionFolder>>(), "Parent", "<< >>", "CWeakRef<CCollectionFolder>",
         0, true},
        // Private piece data under this system's key; other spellings and page pieces untyped.
        {"catalog PieceInfo", Proto<CCatalog>(), "PieceInfo", "<< >>", "CCatalogPiece", 0, false},
        {"own key", Proto<CCatalogPiece>(), "Corvane AG", "<< >>", "CVMQPieceInfo", 0, false},
        {"own key in lower case", Proto<CCatalogPiece>(), "corvane ag", "<< >>", "-", 0, false},
        {"own key without its blank", Proto<CCatalogPiece>(), "CorvaneAG", "<< >>", "-", 0, false},
        {"own key with an underscore", Proto<CCatalogPiece>(), "Corvane_AG", "<< >>", "-", 0, false},
        {"another application", Proto<CCatalogPiece>(), "Other", "<< >>", "-", 0, false},
        {"page piece own key", Proto<CPagePiece>(), "Corvane AG", "<< >>", "-", 0, false},
        {"LastModified", Proto<CVMQPieceInfo>(), "LastModified", "(D:2020)", "CVolatile<1, CDate>", 1, false},
        {"Private", Proto<CVMQPieceInfo>(), "Private", "<< >>", "CVMQPrivate", 0, false},
        {"Stamps of the data", Proto<CVMQPieceInfo>(), "Stamps", "<< >>", "-", 0, false},
        {"Stamps", Proto<CVMQPrivate>(), "Stamps", "<< >>", "CDictImp<CDict, CFieldAnyName<CVMQStamp>>", 0, false},
        {"Fonts", Proto<CVMQPrivate>(), "Fonts", "<< >>", "CDictImp<CDict, CFieldAnyName<CFont>>", 0, false},
        {"a stamp", Proto<TStamps>(), "Approved", "<< >>", "CVMQStamp", 0, false},
        {"a stamp missing", Proto<TStamps>(), "Approved", "", "CNull", 0, false},
        {"a font", Proto<TFonts>(), "F1", "<< /Type /Font /Subtype /TrueType >>", "CTrueTypeFont", 0, false},
        {"a font of any key", Proto<TFonts>(), "Type1", "<< /Type /Font /Subtype /Type0 >>", "CType0Font", 0,
         false},
        {"stamp X", Proto<CVMQStamp>(), "X", "<< /Group << /S /Transparency >> >>", "CTransparencyGroup", 0, false},
        {"stamp XObject", Proto<CVMQStamp>(), "XObject", "<< /Group << /S /Transparency >> >>",
         "CTransparencyGroup", 0, false},
        {"stamp X other group", Proto<CVMQStamp>(), "X", "<< /Group << /S /Other >> >>", "CGroup", 0, false},
        {"stamp X missing", Proto<CVMQStamp>(), "X", "", "CForm", 0, false},
        {"stamp XObject missing", Proto<CVMQStamp>(), "XObject", "", "CForm", 0, false},
        {"stamp M", Proto<CVMQStamp>(), "M", "(D:2020)", "CVolatile<4, CDate>", 4, false},
        {"stamp M missing", Proto<CVMQStamp>(), "M", "", "CNull", 0, false},
        {"stamp LastModified", Proto<CVMQStamp>(), "LastModified", "(D:2020)", "-", 0, false},
    };
}

// Judges names first and marks second. The split matters because an answer without a type has no
// marks to read, so a row that lost its type is reported by ExpectLookups and not by the loop on
// marks.
TEST(SchemaSecurityFiles, LookupsAnswerTheirTypes) {
    const std::vector<SSecurityCase> cases = SecurityCases();
    std::vector<SLookupCase> lookups;
    // Copies the members ExpectLookups needs, in the order of SLookupCase; the two marks stay
    // behind in cases for the second pass.
    for (const SSecurityCase& c : cases)
        lookups.push_back({c.what, c.pType, c.key, c.value, c.expected});
    ExpectLookups(lookups);
    // The marks of each answer, for every category alone and combined.
    std::vector<std::string> texts;
    // Adds exactly one text per row, with "null" as a filler for rows without a value. Leaving
    // those rows out would shift the later ones, and objects.Get(i) would return the value of
    // another row.
    for (const SSecurityCase& c : cases)
        texts.push_back(std::string(c.value) == "STREAM" ? "<< /Length 1 >>\nstream\nx\nendstream"
                        : *c.value                        ? c.value
                                                          : "null");
    CObjects objects(texts);
    // Stops here if the texts do not form a readable file, because the lookups below would
    // otherwise run on values that are not the rows' own.
    ASSERT_TRUE(objects.Opened());
    // Runs by index because i selects both the row and the object made from its text.
    for (size_t i = 0; i < cases.size(); ++i) {
        const SSecurityCase& c = cases[i];
        // A row without a value passes an empty pointer although its slot holds a null object, so
        // the lookup sees a missing entry. The local keeps the value alive while the raw pointer
        // from Get is in use.
        PDF::CObjectPtr value = *c.value ? objects.Get(i) : PDF::CObjectPtr();
        // A key such as "#1000" is read from its second character on, giving index 1000 on an
        // array type; other keys go unchanged to a dictionary type.
        const IContext* pAnswer = c.key[0] == '#'
                                      ? dynamic_cast<const CArray*>(c.pType)->GetFieldType(std::atoi(c.key + 1), value.Get())
                                      : dynamic_cast<const CDict*>(c.pType)->GetFieldType(c.key, value.Get());
        // The marks are read through CObject, whereas the lookup answers an IContext. The cast
        // also yields null for a null answer, so untyped rows need no test of their own.
        const auto* pObject = dynamic_cast<const CObject*>(pAnswer);
        if (!pObject)
            continue;
        // The seven values are all the non-empty combinations of 1, 2 and 4. The answer must be
        // volatile as soon as one category of the mask matches: a stamp's M, marked 4, counts
        // under 4, 5, 6 and 7.
        for (int nMask = 1; nMask < 8; ++nMask)
            EXPECT_EQ(pObject->IsVolatile(nMask), (nMask & c.nVolatile) != 0) << c.what << " mask " << nMask;
        // In the table only the two Parent rows of collection folders expect a weak answer; the
        // same folder class reached through Child, Next or Folders must not be weak.
        EXPECT_EQ(pObject->IsWeak(), c.bWeak) << c.what;
    }
}

// Compares the addresses of the answers and not their names. Two types may print the same name and
// still be separate objects, so equal pointers show that the lookups really share one prototype.
TEST(SchemaSecurityFiles, SharedPrototypes) {
    // One value serves all lookups of this test, so answers can differ only through the type or
    // the key. It lives to the end of the test because the lambda hands out its raw pointer.
    const PDF::CObjectPtr v = Dict();
    // Only for dictionary types: the result of the cast is used directly, so an array prototype
    // must not be passed.
    auto field = [&](const IContext* pType, const char* key) {
        return dynamic_cast<const CDict*>(pType)->GetFieldType(key, v.Get());
    };
    // The three signature kinds share CSig's lookup.
    for (const char* key : {"Reference", "Contents", "Prop_Build", "ByteRange", "M"}) {
        // Comparing CDocMDP with each of the other two classes is enough to show that all three
        // give the same answer. What the type is called is judged by the table.
        EXPECT_EQ(field(Proto<CDocMDP>(), key), field(Proto<CUR>(), key)) << key;
        EXPECT_EQ(field(Proto<CDocMDP>(), key), field(Proto<CDocumentSig>(), key)) << key;
    }
    // Both usage-rights keys lead to one prototype, so UR and UR3 cannot drift apart in how their
    // signatures are typed.
    EXPECT_EQ(field(Proto<CPerms>(), "UR"), field(Proto<CPerms>(), "UR3"));
    // The standard handler's shared keys are those of every handler; one type for the four
    // password entries, another for Perms than the signature's contents.
    for (const char* key : {"V", "Length", "CF", "StmF", "StrF"})
        EXPECT_EQ(field(Proto<CEncrypt>(), key), field(Proto<CEncryptStandard>(), key)) << key;
    // Streams and strings name their crypt filter under different keys but share one type; the
    // table checks its name and this line its identity.
    EXPECT_EQ(field(Proto<CEncrypt>(), "StmF"), field(Proto<CEncrypt>(), "StrF"));
    // O is the fixed side of three comparisons, which together tie the four password entries to a
    // single prototype.
    for (const char* key : {"U", "OE", "UE"})
        EXPECT_EQ(field(Proto<CEncryptStandard>(), "O"), field(Proto<CEncryptStandard>(), key)) << key;
    // Both answers are volatile in category 2, so the marks alone could not tell them apart; the
    // addresses must differ.
    EXPECT_NE(field(Proto<CEncryptStandard>(), "Perms"), field(Proto<CDocumentSig>(), "Contents"));
    // A stamp's form may stand under either key and gets the same prototype, so the class chosen
    // for it does not depend on the spelling.
    EXPECT_EQ(field(Proto<CVMQStamp>(), "X"), field(Proto<CVMQStamp>(), "XObject"));
    // The catalog's piece key is the very constant the stamper writes.
    EXPECT_STREQ(PDF::kPieceInfoKey, "Corvane AG");
    // Equal text would also hold for two copies of the constant. The same address shows there is a
    // single definition, so schema and stamper cannot come to disagree. The casts allow the
    // comparison whatever the declared types of the two names are.
    EXPECT_EQ(static_cast<const void*>(&sz_Corvane_AG), static_cast<const void*>(&PDF::kPieceInfoKey));
}

// Only a Filter that is the name Standard, spelled exactly so, selects CEncryptStandard; any other
// dictionary here falls back to CEncrypt.
TEST(SchemaSecurityFiles, EncryptionResolverByFilter) {
    // The cases in order: the right name, another handler's name, the right text as a string, no
    // Filter beside an R entry, and the name in lower case. The fourth shows that a revision alone
    // does not make a standard handler.
    CObjects objects({"<< /Filter /Standard /R 6 >>", "<< /Filter /Adobe.PubSec >>", "<< /Filter (Standard) >>",
                      "<< /R 3 >>", "<< /Filter /standard >>"});
    ASSERT_TRUE(objects.Opened());
    // Matched to the objects above by position. A new case needs an entry in both lists and a
    // higher bound in the loop.
    const char* const kExpected[] = {"CEncryptStandard", "CEncrypt", "CEncrypt", "CEncrypt", "CEncrypt"};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_STREQ(GetTypeName(CEncrypt::GetType(objects.Get(i).Get())), kExpected[i]) << i;
    // The resolver must accept a null pointer and answer the general class, as for a dictionary
    // without a Filter.
    EXPECT_STREQ(GetTypeName(CEncrypt::GetType(nullptr)), "CEncrypt");
}

}  // namespace
