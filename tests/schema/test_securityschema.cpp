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

struct SSecurityCase {
    const char* what;
    const IContext* pType;
    const char* key;    // a key, or an index written "#N"
    const char* value;  // object text; "" for no value
    const char* expected;
    int nVolatile;  // the mask of categories 1, 2 and 4 the answer is volatile in
    bool bWeak;
};

template <class T>
const IContext* SecProto() {
    return CUnique<T>::GetInstance();
}

typedef CDictImp<CDict, CFieldAnyName<CVMQStamp>> TStamps;
typedef CDictImp<CDict, CFieldAnyName<CFont>> TFonts;
typedef CDictImp<CDict, CFieldAnyName<CEncryptionCF>> TCryptFilters;
typedef CNameTree<CEmbeddedFileSpec> TFileTree;

std::vector<SSecurityCase> SecurityCases() {
    const IContext* pDocMDP = SecProto<CDocMDP>();
    const IContext* pUR = SecProto<CUR>();
    const IContext* pSig = SecProto<CDocumentSig>();
    const IContext* pStd = SecProto<CEncryptStandard>();
    const IContext* pEnc = SecProto<CEncrypt>();
    const IContext* pFolder = SecProto<CCollectionFolder>();
    const char* kRef = "<< /TransformMethod /UR >>";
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
        {"ByteRange element 0", SecProto<CSigByteRange>(), "#0", "0", "CVolatile<2, CInteger>", 2, false},
        {"ByteRange element 3", SecProto<CSigByteRange>(), "#3", "9", "CVolatile<2, CInteger>", 2, false},
        {"ByteRange element 1000", SecProto<CSigByteRange>(), "#1000", "9", "CVolatile<2, CInteger>", 2, false},
        {"reference element", SecProto<CArrayImpRep<CSigRef>>(), "#5", "<< >>", "CSigRef", 0, false},
        {"App", SecProto<CSigPropBuild>(), "App", "<< >>", "CSigPropBuildApp", 0, false},
        {"REx of the build properties", SecProto<CSigPropBuild>(), "REx", "(1)", "-", 0, false},
        {"REx", SecProto<CSigPropBuildApp>(), "REx", "(1.0)", "CVolatile<2, CTextString>", 2, false},
        {"App R", SecProto<CSigPropBuildApp>(), "R", "1", "-", 0, false},
        {"reference Data catalog", SecProto<CSigRef>(), "Data", "<< /Type /Catalog >>", "CCatalog", 0, false},
        {"reference Data by Subtype", SecProto<CSigRef>(), "Data", "<< /Subtype /Link >>", "CLinkAnnot", 0, false},
        {"reference Data unknown", SecProto<CSigRef>(), "Data", "<< /Foo 1 >>", "-", 0, false},
        {"reference Data missing", SecProto<CSigRef>(), "Data", "", "-", 0, false},
        {"reference TransformParams", SecProto<CSigRef>(), "TransformParams", "<< /P 1 >>", "-", 0, false},
        // The permissions name the class by key, whatever the signature's references say.
        {"Perms DocMDP", SecProto<CPerms>(), "DocMDP", kRef, "CDocMDP", 0, false},
        {"Perms UR", SecProto<CPerms>(), "UR", "<< >>", "CUR", 0, false},
        {"Perms UR3", SecProto<CPerms>(), "UR3", "<< >>", "CUR", 0, false},
        {"Perms ur", SecProto<CPerms>(), "ur", "<< >>", "-", 0, false},
        {"Perms DocMDP missing", SecProto<CPerms>(), "DocMDP", "", "CNull", 0, false},
        {"DSS Certs", SecProto<CDSS>(), "Certs", "[]", "CArrayImpRep<CCert>", 0, false},
        {"DSS CRLs", SecProto<CDSS>(), "CRLs", "[]", "CArrayImpRep<CCRL>", 0, false},
        {"DSS OCSPs", SecProto<CDSS>(), "OCSPs", "[]", "CArrayImpRep<COCSP>", 0, false},
        {"DSS certs", SecProto<CDSS>(), "certs", "[]", "-", 0, false},
        {"DSS VRI", SecProto<CDSS>(), "VRI", "<< >>", "-", 0, false},
        {"certificate 0", SecProto<CArrayImpRep<CCert>>(), "#0", "STREAM", "CCert", 0, false},
        {"certificate 7", SecProto<CArrayImpRep<CCert>>(), "#7", "STREAM", "CCert", 0, false},
        {"CRL 2", SecProto<CArrayImpRep<CCRL>>(), "#2", "STREAM", "CCRL", 0, false},
        {"OCSP 1", SecProto<CArrayImpRep<COCSP>>(), "#1", "STREAM", "COCSP", 0, false},
        {"certificate Filter", SecProto<CCert>(), "Filter", "/FlateDecode", "CFilter", 0, false},
        {"certificate Certs", SecProto<CCert>(), "Certs", "[]", "-", 0, false},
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
        {"crypt filter", SecProto<TCryptFilters>(), "StdCF", "<< /CFM /AESV2 >>", "CEncryptionCF", 0, false},
        {"crypt filter of any name", SecProto<TCryptFilters>(), "Other", "<< >>", "CEncryptionCF", 0, false},
        {"crypt filter missing", SecProto<TCryptFilters>(), "StdCF", "", "CNull", 0, false},
        {"crypt filter CFM", SecProto<CEncryptionCF>(), "CFM", "/V2", "-", 0, false},
        // File specifications and embedded files.
        {"spec F a dictionary", SecProto<CFileSpecDict>(), "F", "<< >>", "CFileSpecString", 0, false},
        {"spec UF missing", SecProto<CFileSpecDict>(), "UF", "", "CNull", 0, false},
        {"spec EF", SecProto<CFileSpecDict>(), "EF", "<< >>", "CEF", 0, false},
        {"spec RF", SecProto<CEmbeddedFileSpec>(), "RF", "<< >>", "CRF", 0, false},
        {"spec AFRelationship untyped", SecProto<CEmbeddedFileSpec>(), "AFRelationship", "/Data", "-", 0, false},
        {"associated AFRelationship", SecProto<CAssociatedFileSpec>(), "AFRelationship", "/Data", "CName", 0, false},
        {"associated EF", SecProto<CAssociatedFileSpec>(), "EF", "<< >>", "CEF", 0, false},
        {"EF F", SecProto<CEF>(), "F", "STREAM", "CEmbeddedFile", 0, false},
        {"EF UF a string", SecProto<CEF>(), "UF", "(x)", "CEmbeddedFile", 0, false},
        {"EF DOS", SecProto<CEF>(), "DOS", "STREAM", "CEmbeddedFile", 0, false},
        {"EF Mac", SecProto<CEF>(), "Mac", "STREAM", "CEmbeddedFile", 0, false},
        {"EF Unix", SecProto<CEF>(), "Unix", "STREAM", "CEmbeddedFile", 0, false},
        {"EF Params", SecProto<CEF>(), "Params", "<< >>", "-", 0, false},
        {"RF F", SecProto<CRF>(), "F", "[]", "CArrayImpRep<CString, CEmbeddedFile>", 0, false},
        {"RF Unix", SecProto<CRF>(), "Unix", "[]", "CArrayImpRep<CString, CEmbeddedFile>", 0, false},
        {"related 0", SecProto<CArrayImpRep<CString, CEmbeddedFile>>(), "#0", "(a)", "CString", 0, false},
        {"related 1", SecProto<CArrayImpRep<CString, CEmbeddedFile>>(), "#1", "STREAM", "CEmbeddedFile", 0, false},
        {"related 4", SecProto<CArrayImpRep<CString, CEmbeddedFile>>(), "#4", "(b)", "CString", 0, false},
        {"related 5", SecProto<CArrayImpRep<CString, CEmbeddedFile>>(), "#5", "STREAM", "CEmbeddedFile", 0, false},
        {"embedded Params", SecProto<CEmbeddedFile>(), "Params", "<< >>", "CEmbeddedFileParams", 0, false},
        {"embedded Filter", SecProto<CEmbeddedFile>(), "Filter", "/FlateDecode", "CFilter", 0, false},
        {"embedded F", SecProto<CEmbeddedFile>(), "F", "(x)", "CFileSpecString", 0, false},
        {"embedded Subtype", SecProto<CEmbeddedFile>(), "Subtype", "/text#2Fplain", "-", 0, false},
        {"embedded Type", SecProto<CEmbeddedFile>(), "Type", "/EmbeddedFile", "-", 0, false},
        {"ModDate", SecProto<CEmbeddedFileParams>(), "ModDate", "(D:2020)", "CVolatile<1, CDate>", 1, false},
        {"CreationDate", SecProto<CEmbeddedFileParams>(), "CreationDate", "(D:2020)", "CVolatile<2, CDate>", 2,
         false},
        {"CheckSum", SecProto<CEmbeddedFileParams>(), "CheckSum", "<00>", "CVolatile<1, CString>", 1, false},
        {"Size", SecProto<CEmbeddedFileParams>(), "Size", "4", "CVolatile<1, CInteger>", 1, false},
        {"Mac of the parameters", SecProto<CEmbeddedFileParams>(), "Mac", "<< >>", "-", 0, false},
        {"names EmbeddedFiles", SecProto<CNames>(), "EmbeddedFiles", "<< >>", "CNameTree<CEmbeddedFileSpec>", 0,
         false},
        {"tree Kids", SecProto<TFileTree>(), "Kids", "[]", "CArrayImpRep<CNameTree<CEmbeddedFileSpec>>", 0, false},
        {"tree kid 7", SecProto<CArrayImpRep<TFileTree>>(), "#7", "<< >>", "CNameTree<CEmbeddedFileSpec>", 0, false},
        {"tree Limits 2", SecProto<CArrayImp<CString, CString>>(), "#2", "(z)", "-", 0, false},
        {"tree key", SecProto<CArrayImpRep<CString, CEmbeddedFileSpec>>(), "#0", "(a)", "CString", 0, false},
        {"tree value associated", SecProto<CArrayImpRep<CString, CEmbeddedFileSpec>>(), "#1",
         "<< /EF << >> /AFRelationship /Source >>", "CAssociatedFileSpec", 0, false},
        {"tree value without EF still associated", SecProto<CArrayImpRep<CString, CEmbeddedFileSpec>>(), "#3",
         "<< /AFRelationship /Data >>", "CAssociatedFileSpec", 0, false},
        {"tree value relationship a string", SecProto<CArrayImpRep<CString, CEmbeddedFileSpec>>(), "#1",
         "<< /EF << >> /AFRelationship (Data) >>", "CEmbeddedFileSpec", 0, false},
        {"tree value plain", SecProto<CArrayImpRep<CString, CEmbeddedFileSpec>>(), "#5", "<< /EF << >> >>",
         "CEmbeddedFileSpec", 0, false},
        {"AF element without relationship", SecProto<CAssociatedFilesArray>(), "#0", "<< /F (a) >>",
         "CAssociatedFileSpec", 0, false},
        {"AF element missing", SecProto<CAssociatedFilesArray>(), "#2", "", "CNull", 0, false},
        // Collections.
        {"collection Schema", SecProto<CCollection>(), "Schema", "<< >>", "CCollectionSchema", 0, false},
        {"collection Sort", SecProto<CCollection>(), "Sort", "<< >>", "CCollectionSort", 0, false},
        {"collection Folders", SecProto<CCollection>(), "Folders", "<< >>", "CCollectionFolder", 0, false},
        {"collection View", SecProto<CCollection>(), "View", "/D", "-", 0, false},
        {"schema Type", SecProto<CCollectionSchema>(), "Type", "/CollectionSchema", "CCollectionField", 0, false},
        {"schema field", SecProto<CCollectionSchema>(), "Size", "<< /Subtype /Size >>", "CCollectionField", 0, false},
        {"schema field missing", SecProto<CCollectionSchema>(), "Size", "", "CNull", 0, false},
        {"field key", SecProto<CCollectionField>(), "Subtype", "/S", "-", 0, false},
        {"sort key", SecProto<CCollectionSort>(), "S", "/Size", "-", 0, false},
        {"folder Parent", pFolder, "Parent", "<< >>", "CWeakRef<CCollectionFolder>", 0, true},
        {"folder Child", pFolder, "Child", "<< >>", "CCollectionFolder", 0, false},
        {"folder Next", pFolder, "Next", "<< >>", "CCollectionFolder", 0, false},
        {"folder CreationDate", pFolder, "CreationDate", "(D:2020)", "CVolatile<2, CDate>", 2, false},
        {"folder ModDate", pFolder, "ModDate", "(D:2020)", "CVolatile<1, CDate>", 1, false},
        {"folder Thumb", pFolder, "Thumb", "STREAM", "CThumbnail", 0, false},
        {"folder Thumb missing", pFolder, "Thumb", "", "CNull", 0, false},
        {"folder Name", pFolder, "Name", "(n)", "-", 0, false},
        {"parent's Child", SecProto<CWeakRef<CCollectionFolder>>(), "Child", "<< >>", "CCollectionFolder", 0, false},
        {"parent's Parent", SecProto<CWeakRef<CCollectionFolder>>(), "Parent", "<< >>", "CWeakRef<CCollectionFolder>",
         0, true},
        // Private piece data under this system's key; other spellings and page pieces untyped.
        {"catalog PieceInfo", SecProto<CCatalog>(), "PieceInfo", "<< >>", "CCatalogPiece", 0, false},
        {"own key", SecProto<CCatalogPiece>(), "Corvane AG", "<< >>", "CVMQPieceInfo", 0, false},
        {"own key in lower case", SecProto<CCatalogPiece>(), "corvane ag", "<< >>", "-", 0, false},
        {"own key without its blank", SecProto<CCatalogPiece>(), "CorvaneAG", "<< >>", "-", 0, false},
        {"own key with an underscore", SecProto<CCatalogPiece>(), "Corvane_AG", "<< >>", "-", 0, false},
        {"another application", SecProto<CCatalogPiece>(), "Other", "<< >>", "-", 0, false},
        {"page piece own key", SecProto<CPagePiece>(), "Corvane AG", "<< >>", "-", 0, false},
        {"LastModified", SecProto<CVMQPieceInfo>(), "LastModified", "(D:2020)", "CVolatile<1, CDate>", 1, false},
        {"Private", SecProto<CVMQPieceInfo>(), "Private", "<< >>", "CVMQPrivate", 0, false},
        {"Stamps of the data", SecProto<CVMQPieceInfo>(), "Stamps", "<< >>", "-", 0, false},
        {"Stamps", SecProto<CVMQPrivate>(), "Stamps", "<< >>", "CDictImp<CDict, CFieldAnyName<CVMQStamp>>", 0, false},
        {"Fonts", SecProto<CVMQPrivate>(), "Fonts", "<< >>", "CDictImp<CDict, CFieldAnyName<CFont>>", 0, false},
        {"a stamp", SecProto<TStamps>(), "Approved", "<< >>", "CVMQStamp", 0, false},
        {"a stamp missing", SecProto<TStamps>(), "Approved", "", "CNull", 0, false},
        {"a font", SecProto<TFonts>(), "F1", "<< /Type /Font /Subtype /TrueType >>", "CTrueTypeFont", 0, false},
        {"a font of any key", SecProto<TFonts>(), "Type1", "<< /Type /Font /Subtype /Type0 >>", "CType0Font", 0,
         false},
        {"stamp X", SecProto<CVMQStamp>(), "X", "<< /Group << /S /Transparency >> >>", "CTransparencyGroup", 0, false},
        {"stamp XObject", SecProto<CVMQStamp>(), "XObject", "<< /Group << /S /Transparency >> >>",
         "CTransparencyGroup", 0, false},
        {"stamp X other group", SecProto<CVMQStamp>(), "X", "<< /Group << /S /Other >> >>", "CGroup", 0, false},
        {"stamp X missing", SecProto<CVMQStamp>(), "X", "", "CForm", 0, false},
        {"stamp XObject missing", SecProto<CVMQStamp>(), "XObject", "", "CForm", 0, false},
        {"stamp M", SecProto<CVMQStamp>(), "M", "(D:2020)", "CVolatile<4, CDate>", 4, false},
        {"stamp M missing", SecProto<CVMQStamp>(), "M", "", "CNull", 0, false},
        {"stamp LastModified", SecProto<CVMQStamp>(), "LastModified", "(D:2020)", "-", 0, false},
    };
}

TEST(SchemaSecurityFiles, LookupsAnswerTheirTypes) {
    const std::vector<SSecurityCase> cases = SecurityCases();
    std::vector<SLookupCase> lookups;
    for (const SSecurityCase& c : cases)
        lookups.push_back({c.what, c.pType, c.key, c.value, c.expected});
    ExpectLookups(lookups);
    // The marks of each answer, for every category alone and combined.
    std::vector<std::string> texts;
    for (const SSecurityCase& c : cases)
        texts.push_back(std::string(c.value) == "STREAM" ? "<< /Length 1 >>\nstream\nx\nendstream"
                        : *c.value                        ? c.value
                                                          : "null");
    CObjects objects(texts);
    ASSERT_TRUE(objects.Opened());
    for (size_t i = 0; i < cases.size(); ++i) {
        const SSecurityCase& c = cases[i];
        PDF::CObjectPtr value = *c.value ? objects.Get(i) : PDF::CObjectPtr();
        const IContext* pAnswer = c.key[0] == '#'
                                      ? dynamic_cast<const CArray*>(c.pType)->GetFieldType(std::atoi(c.key + 1), value.Get())
                                      : dynamic_cast<const CDict*>(c.pType)->GetFieldType(c.key, value.Get());
        const auto* pObject = dynamic_cast<const CObject*>(pAnswer);
        if (!pObject)
            continue;
        for (int nMask = 1; nMask < 8; ++nMask)
            EXPECT_EQ(pObject->IsVolatile(nMask), (nMask & c.nVolatile) != 0) << c.what << " mask " << nMask;
        EXPECT_EQ(pObject->IsWeak(), c.bWeak) << c.what;
    }
}

TEST(SchemaSecurityFiles, SharedPrototypes) {
    const PDF::CObjectPtr v = Dict();
    auto field = [&](const IContext* pType, const char* key) {
        return dynamic_cast<const CDict*>(pType)->GetFieldType(key, v.Get());
    };
    // The three signature kinds share CSig's lookup.
    for (const char* key : {"Reference", "Contents", "Prop_Build", "ByteRange", "M"}) {
        EXPECT_EQ(field(SecProto<CDocMDP>(), key), field(SecProto<CUR>(), key)) << key;
        EXPECT_EQ(field(SecProto<CDocMDP>(), key), field(SecProto<CDocumentSig>(), key)) << key;
    }
    EXPECT_EQ(field(SecProto<CPerms>(), "UR"), field(SecProto<CPerms>(), "UR3"));
    // The standard handler's shared keys are those of every handler; one type for the four
    // password entries, another for Perms than the signature's contents.
    for (const char* key : {"V", "Length", "CF", "StmF", "StrF"})
        EXPECT_EQ(field(SecProto<CEncrypt>(), key), field(SecProto<CEncryptStandard>(), key)) << key;
    EXPECT_EQ(field(SecProto<CEncrypt>(), "StmF"), field(SecProto<CEncrypt>(), "StrF"));
    for (const char* key : {"U", "OE", "UE"})
        EXPECT_EQ(field(SecProto<CEncryptStandard>(), "O"), field(SecProto<CEncryptStandard>(), key)) << key;
    EXPECT_NE(field(SecProto<CEncryptStandard>(), "Perms"), field(SecProto<CDocumentSig>(), "Contents"));
    EXPECT_EQ(field(SecProto<CVMQStamp>(), "X"), field(SecProto<CVMQStamp>(), "XObject"));
    // The catalog's piece key is the very constant the stamper writes.
    EXPECT_STREQ(PDF::kPieceInfoKey, "Corvane AG");
    EXPECT_EQ(static_cast<const void*>(&sz_Corvane_AG), static_cast<const void*>(&PDF::kPieceInfoKey));
}

TEST(SchemaSecurityFiles, EncryptionResolverByFilter) {
    CObjects objects({"<< /Filter /Standard /R 6 >>", "<< /Filter /Adobe.PubSec >>", "<< /Filter (Standard) >>",
                      "<< /R 3 >>", "<< /Filter /standard >>"});
    ASSERT_TRUE(objects.Opened());
    const char* const kExpected[] = {"CEncryptStandard", "CEncrypt", "CEncrypt", "CEncrypt", "CEncrypt"};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_STREQ(GetTypeName(CEncrypt::GetType(objects.Get(i).Get())), kExpected[i]) << i;
    EXPECT_STREQ(GetTypeName(CEncrypt::GetType(nullptr)), "CEncrypt");
}

}  // namespace
