// File references (/Filespec dictionaries), embedded and associated files in the copy: their
// rules, whether the embedded files of a /Filespec dictionary stay, the output embedded-file
// streams, the EmbeddedFiles name tree, associated files of outputs other than PDF/A-3, and
// the files the user asked to add.
#include <algorithm>
#include <climits>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/date.h"
#include "base/error.h"
#include "base/lasterror.h"
#include "base/messagecodes.h"
#include "base/trace.h"
#include "converter/converter.h"
#include "converter/hooks/keytags.h"
#include "converter/reporting.h"
#include "pdf/document/document.h"
#include "pdf/document/filespec.h"
#include "pdf/document/nametree.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/textstring.h"
#include "pdf/objects/utilities.h"
#include "pdf/objects/values.h"
#include "streams/memorystream.h"
#include "validator/contextdesc.h"

namespace PDF {

namespace {

// The same keys hold the names in a /Filespec dictionary and the streams in its EF dictionary, so
// one list serves both.
const char* const kEmbeddedFileKeys[] = {"F", "UF", "DOS", "Mac", "Unix"};

// Expects the value itself, so callers resolve references first. Besides the five standard names,
// "ABCD_Draft" passes, and so does "ABCD_" with nothing after the underscore. "Sources" fails, its
// fifth character being "c". The size test guards the index.
bool IsValidRelationship(CObject* pValue) {
    if (pValue == nullptr || !pValue->IsName() || pValue->GetName() == nullptr)
        return false;
    const std::string name(pValue->GetName());
    for (const char* sz : {"Unspecified", "Source", "Data", "Alternative", "Supplement"})
        if (name == sz)
            return true;
    // Second-class names: a prefix of four characters and an underscore.
    return name.size() >= 5 && name[4] == '_';
}

// An identifier counts when it resolves to a string. It makes ConvertFileSpec write the dictionary
// as an indirect object with a Type, and MoveAssociatedFiles take the file along even without EF
// or RF.
bool HasDataId(CObject* pFileDict) {
    CObjectPtr pId = DirectValue(GetEntry(pFileDict, "VMK.EF.DATA-ID").Get());
    return !pId.IsNull() && pId->GetType() == eString;
}

// A null dictionary and one without a readable name both give an empty string, so callers can use
// the result in messages without a test.
std::u16string FileSpecName(CObject* pFileDict) {
    CUtf16String name;
    if (pFileDict == nullptr || !CFileSpec::GetFileName(pFileDict, name) || name.GetData() == nullptr)
        return std::u16string();
    return std::u16string(reinterpret_cast<const char16_t*>(name.GetData()), static_cast<size_t>(name.GetLength()));
}

CTextString TextOf(const std::u16string& text) {
    std::u16string z = text;
    CTextString result;
    // SetUnicode gets no length, so the text ends at its first zero unit.
    result.SetUnicode(reinterpret_cast<const unsigned short*>(z.c_str()));
    return result;
}

// Appends one /Filespec dictionary to the owner's AF array (made when missing or no array).
void AppendToAF(CObject* pOwner, const CObjectPtr& pFileDict) {
    if (pOwner == nullptr || pFileDict.IsNull())
        return;
    // AppendAssociatedFiles takes an array, so the single file is wrapped in one. The same array
    // becomes the AF entry where the owner has none.
    CObjectPtr pFiles(new CArrayObject());
    pFiles->Add(pFileDict);
    CObjectPtr pAF = GetEntry(pOwner, "AF");
    if (pAF.IsNull() || !pAF->IsArray())
        pOwner->AddEntry("AF", pFiles);
    else
        AppendAssociatedFiles(pOwner, pFiles);
}

} // namespace

// Expects the /Filespec of the input, not its copy, because the records are found by the object
// numbers of the input streams. The answer is true when at least one stream was found and none is
// kept. A reference to an external file has no streams and is not dropped.
bool CConverter::IsEmbeddedFileDropped(CObject* pFileSpec) {
    CObjectPtr pFileDict = DirectValue(pFileSpec);
    if (pFileDict.IsNull() || !pFileDict->IsDictionary())
        return false;
    bool bDropped = false;
    for (const char* szKey : {"EF", "RF"}) {
        CObjectPtr pFiles = DirectValue(GetEntry(pFileDict.Get(), szKey).Get());
        if (pFiles.IsNull() || !pFiles->IsDictionary())
            continue;
        for (int nPos = pFiles->GetBegin(); nPos != pFiles->GetEnd(); nPos = pFiles->GetNext(nPos)) {
            CObjectPtr pStream = pFiles->GetValue(nPos);
            if (pStream.IsNull() || !pStream->IsStream())
                continue;
            auto it = m_embeddedFiles.find(pStream->GetObjNumber());
            // One kept stream settles the answer for the whole dictionary. With F naming a removed
            // stream and UF a kept one, the result is false.
            if (it != m_embeddedFiles.end() && it->second->processed && it->second->keep)
                return false;
            bDropped = true;
        }
    }
    return bDropped;
}

// File references -------------------------------------------------------------------------------

bool CConverter::IsFileSpecKept(CObject* pFileSpec) {
    // A plain string passes, and a dictionary passes with any of the five name keys, whatever the
    // kind of the value. ConvertFileSpec later leaves out names of the wrong kind and looks again.
    // A dictionary that has just EF fails.
    CObjectPtr pFileDict = DirectValue(pFileSpec);
    if (pFileDict.IsNull() || !pFileDict->IsDictionary())
        return !pFileDict.IsNull();
    for (const char* szKey : kEmbeddedFileKeys)
        if (!GetEntry(pFileDict.Get(), szKey).IsNull())
            return true;
    return false;
}

// Stricter than IsFileSpecKept: a name has to be a string once its references are followed. A
// dictionary without such a name still passes if its EF holds a stream.
bool CConverter::IsFileSpecNamingAFile(CObject* pFileSpec) {
    CObjectPtr pFileDict = DirectValue(pFileSpec);
    if (pFileDict.IsNull() || (pFileSpec != nullptr && pFileSpec->IsStream()))
        return false;
    if (pFileDict->IsString())
        return true;
    if (!pFileDict->IsDictionary())
        return false;
    // A name stays where it is a string, also at the end of a chain of references (ConvertFileSpec
    // leaves out one of another kind and one that is an object the file lost).
    for (const char* szKey : kEmbeddedFileKeys) {
        CObjectPtr pLast = LastOfReferenceChain(GetEntry(pFileDict.Get(), szKey).Get());
        CObjectPtr pName = DirectValue(pLast.Get());
        if (!pName.IsNull() && !pLast->IsStream() && pName->IsString())
            return true;
    }
    // The copy embeds the streams under the name keys of EF alone: an entry of another kind (a
    // dictionary that a damaged reference names) embeds no file.
    CObjectPtr pFiles = DirectValue(GetEntry(pFileDict.Get(), "EF").Get());
    if (pFiles.IsNull() || !pFiles->IsDictionary())
        return false;
    for (const char* szKey : kEmbeddedFileKeys) {
        CObjectPtr pStream = GetEntry(pFiles.Get(), szKey);
        if (!pStream.IsNull() && pStream->IsStream())
            return true;
    }
    return false;
}

void CConverter::ReportFileSpecWithoutName() {
    const BSE::CError text(MSG::kKeyIsRequiredButMissing_80410604, "key", "F");
    AddConversionEvent(2, 1, ErrorMessage(&text));
}

// Copies a /Filespec dictionary and returns the copy, a new reference to it, or null when the file
// goes. pFileDict is walked directly, so it must be the dictionary itself. pReferring is the
// reference it was reached through, null for a direct dictionary. The names are settled before the
// streams, because a dictionary left without a name stays just when it embeds a file.
CObjectPtr CConverter::ConvertFileSpec(CObject* pFileDict, CObject* pReferring) {
    // (A dictionary without a name specifies no file: it goes, reported.)
    if (!IsFileSpecKept(pFileDict)) {
        if (!BSE::IsNull(pFileDict))
            ReportFileSpecWithoutName();
        return CObjectPtr();
    }
    const bool bPart3 = m_compliance.GetPart() == 3;
    CObjectPtr pCopy(new CDictionaryObject());
    for (int nPos = pFileDict->GetBegin(); nPos != pFileDict->GetEnd(); nPos = pFileDict->GetNext(nPos)) {
        const char* szKey = pFileDict->GetKey(nPos);
        if (szKey == nullptr)
            continue;
        const std::string key(szKey);
        // EF and RF are rebuilt further down from the kept streams. Copied here, they would bring
        // removed files into the output. Thumb is not carried over.
        if (key == "EF" || key == "RF" || key == "Thumb")
            continue;
        CObjectPtr pValue = pFileDict->GetValue(nPos);
        // Names, a description, a file system or collection items of another kind (a damaged
        // file's number) are none a viewer reads: they are left out, reported (F and UF are
        // made of the names that remain).
        if (IsMistypedEntry(key, pValue.Get(),
                            {{"F", EEntryKind::kString}, {"UF", EEntryKind::kString}, {"DOS", EEntryKind::kString},
                             {"Mac", EEntryKind::kString}, {"Unix", EEntryKind::kString}, {"Desc", EEntryKind::kString},
                             {"FS", EEntryKind::kName}, {"CI", EEntryKind::kDictionary}}))
            continue;
        // So is a name that is an object the file lost (null at the end of its reference): its
        // copy would name nothing, which the writer leaves out, and F would be made of it.
        if (std::find_if(std::begin(kEmbeddedFileKeys), std::end(kEmbeddedFileKeys),
                         [&](const char* szName) { return key == szName; }) != std::end(kEmbeddedFileKeys)) {
            CObjectPtr pName = DirectValue(LastOfReferenceChain(pValue.Get()).Get());
            if (pName.IsNull() || pName->GetType() == 0)
                continue;
        }
        // Whatever the input calls the type, the copy gets the standard name: /Type /F becomes
        // /Type /Filespec.
        if (key == "Type") {
            pCopy->AddEntry("Type", CObjectPtr(new CNameObject("Filespec")));
            continue;
        }
        // An invalid relationship is replaced, not dropped. A missing one is left missing here and
        // filled in below for PDF/A-3.
        if (key == "AFRelationship") {
            CObjectPtr pName = DirectValue(pValue.Get());
            pCopy->AddEntry("AFRelationship", IsValidRelationship(pName.Get())
                                                  ? pName
                                                  : CObjectPtr(new CNameObject("Unspecified")));
            continue;
        }
        CObjectPtr pResult = TraverseEntry(szKey, pValue.Get());
        if (pResult.IsNull())
            continue;
        // ISO 32000 wants CI to be an indirect reference, so a direct collection item gets an
        // object of its own. If that object cannot be made, CI is left out.
        if (key == "CI" && pResult->GetType() != eIndirect) {
            CObjectPtr pIndirect = GetOutputFile()->CreateIndirectObject(0, 0, 3);
            if (pIndirect.IsNull())
                continue;
            pIndirect->SetValueObject(pResult);
            pResult = pIndirect;
        }
        pCopy->AddEntry(szKey, pResult);
    }

    // The names: F from UF, DOS, Mac or Unix; UF from F.
    if (GetEntry(pCopy.Get(), "F").IsNull())
        for (const char* szKey : {"UF", "DOS", "Mac", "Unix"}) {
            // The first name in this order becomes F, and F then fills a missing UF. An input with
            // just DOS "A.TXT" ends up with DOS, F and UF all "A.TXT". If F is still missing after
            // this, none of the five names survived.
            CObjectPtr pName = GetEntry(pCopy.Get(), szKey);
            if (!pName.IsNull()) {
                pCopy->AddEntry("F", pName);
                break;
            }
        }
    if (GetEntry(pCopy.Get(), "UF").IsNull() && !GetEntry(pCopy.Get(), "F").IsNull())
        pCopy->AddEntry("UF", GetEntry(pCopy.Get(), "F"));

    // Taken from the input dictionary, so the removal events show the name the file had there.
    const std::u16string name = FileSpecName(pFileDict);
    auto reportRemoved = [&]() { ReportEvent(0x8000, 0x10000002, MSG::kRemoveEmbeddedFile, "file", name); };
    // Finds the record by the object number of the input stream and has the output stream written
    // on first use. Null stands for a value that is no stream, a stream without a record, and a
    // file that was removed or could not be written.
    auto keptStream = [&](CObject* pStream) -> CObjectPtr {
        if (pStream == nullptr || !pStream->IsStream())
            return CObjectPtr();
        auto it = m_embeddedFiles.find(pStream->GetObjNumber());
        if (it == m_embeddedFiles.end() || !WriteEmbeddedFileStream(it->second.get(), pStream))
            return CObjectPtr();
        return it->second->outputStream;
    };

    // Embedded files: only the kept ones, under the five name keys.
    bool bEmbedded = false;
    CObjectPtr pInputFiles = DirectValue(GetEntry(pFileDict, "EF").Get());
    if (!pInputFiles.IsNull() && pInputFiles->IsDictionary()) {
        CObjectPtr pFiles(new CDictionaryObject());
        for (const char* szKey : kEmbeddedFileKeys) {
            CObjectPtr pStream = GetEntry(pInputFiles.Get(), szKey);
            if (pStream.IsNull())
                continue;
            // Where F and UF name the same stream, both entries get the one output object. If that
            // file was removed, reportRemoved runs for each of the two keys.
            CObjectPtr pOutput = keptStream(pStream.Get());
            if (pOutput.IsNull())
                reportRemoved();
            else
                pFiles->AddEntry(szKey, pOutput);
        }
        if (pFiles->GetSize() > 0) {
            pCopy->AddEntry("EF", pFiles);
            bEmbedded = true;
        }
    }
    CObjectPtr pInputRelated = DirectValue(GetEntry(pFileDict, "RF").Get());
    // Related files are carried over just when an embedded file stayed.
    if (bEmbedded && !pInputRelated.IsNull() && pInputRelated->IsDictionary()) {
        CObjectPtr pRelated(new CDictionaryObject());
        for (int nPos = pInputRelated->GetBegin(); nPos != pInputRelated->GetEnd();
             nPos = pInputRelated->GetNext(nPos)) {
            const char* szKey = pInputRelated->GetKey(nPos);
            CObjectPtr pPairs = DirectValue(pInputRelated->GetValue(nPos).Get());
            if (szKey == nullptr || pPairs.IsNull() || !pPairs->IsArray())
                continue;
            CObjectPtr pArray(new CArrayObject());
            // The array holds pairs of a name and a stream. A name left over at the end is
            // ignored: with five elements, i takes the values 0 and 2. A pair whose stream is gone
            // is left out as a whole, so names and streams stay in step.
            for (int i = 0; i + 1 < pPairs->GetSize(); i += 2) {
                CObjectPtr pOutput = keptStream(GetElement(pPairs.Get(), i + 1).Get());
                if (pOutput.IsNull()) {
                    reportRemoved();
                    continue;
                }
                // The name is copied with no key tag in force. The scope puts the previous tag
                // back at the end of each pass.
                ScopedObjectAssignment<const void*> scope(m_keyTag, nullptr);
                pArray->Add(Traverse(GetElement(pPairs.Get(), i).Get()));
                pArray->Add(pOutput);
            }
            if (pArray->GetSize() > 0)
                pRelated->AddEntry(szKey, pArray);
        }
        if (pRelated->GetSize() > 0)
            pCopy->AddEntry("RF", pRelated);
    }

    // A /Filespec dictionary that lost every name (a damaged file's numbers in their
    // place) names no file a viewer opens; the analysis asks a name of it. One that embeds a file
    // keeps it, the copy naming it "attachment", reported; any other goes, reported.
    if (GetEntry(pCopy.Get(), "F").IsNull()) {
        ReportFileSpecWithoutName();
        if (!bEmbedded)
            return CObjectPtr();
        pCopy->AddEntry("F", CObjectPtr(new CStringObject(CString("attachment"))));
        if (GetEntry(pCopy.Get(), "UF").IsNull())
            pCopy->AddEntry("UF", GetEntry(pCopy.Get(), "F"));
    }
    CObjectPtr pResult = pCopy;
    const bool bDirect = pReferring == nullptr;
    // AF arrays and the EmbeddedFiles tree refer to such a dictionary by reference, so a direct
    // one is wrapped in an indirect object. If that object cannot be made, the direct copy is
    // returned.
    if (bEmbedded || HasDataId(pFileDict) || bPart3) {
        if (bEmbedded || HasDataId(pFileDict))
            pCopy->AddEntry("Type", CObjectPtr(new CNameObject("Filespec")));
        if (bDirect) {
            CObjectPtr pIndirect = GetOutputFile()->CreateIndirectObject(0, 0, 3);
            if (!pIndirect.IsNull()) {
                pIndirect->SetValueObject(pCopy);
                pResult = pIndirect;
            }
        }
    }
    // PDF/A-3 asks for a relationship on file specifications and for an association with some part
    // of the document. The first is filled in here, the second made by listing the file in the AF
    // array of the current owner, if one is set.
    if (bPart3) {
        if (!IsValidRelationship(DirectValue(GetEntry(pCopy.Get(), "AFRelationship").Get()).Get()))
            pCopy->AddEntry("AFRelationship", CObjectPtr(new CNameObject("Unspecified")));
        if ((GetObjectFlags(pReferring) & 0x200) == 0 && !m_associatedFilesOwner.IsNull()) {
            CObjectPtr pListed = pResult;
            // For a dictionary reached through a reference, pResult is the bare copy. The list
            // needs the output object that stands for pReferring instead, and what is not an
            // indirect object is not listed.
            if (!bDirect)
                pListed = GetOutputFile()->GetCopiedObject(GetInputFile(), pReferring->GetObjNumber());
            if (!pListed.IsNull() && pListed->GetType() == eIndirect)
                AppendToAF(m_associatedFilesOwner.Get(), pListed);
        }
    }
    return pResult;
}

bool CConverter::ConvertAssociatedFilesEntry(const void* pRole, const std::string& key, CObject* pValue,
                                             CObject* pCopy) {
    // Handles AF for the roles listed here. The result true means that the entry was dealt with,
    // even when pCopy got no AF; false leaves it to the caller.
    if (key != "AF" || !(pRole == XObjectTag || pRole == ImageKeys || pRole == ImageMaskTag || pRole == FormKeys ||
                         pRole == StructElemKeys || pRole == AnnotationKeys))
        return false;
    if (m_compliance.GetPart() != 3) {
        // Output of another part gets no AF entry here. The files move to the EmbeddedFiles tree
        // instead, so they are not lost with the entry.
        MoveAssociatedFiles(pValue);
        return true;
    }
    ScopedObjectAssignment<const void*> scope(m_keyTag, AssociatedFilesTag);
    CObjectPtr pResult = Traverse(pValue);
    if (!pResult.IsNull())
        pCopy->AddEntry("AF", pResult);
    return true;
}

// Embedded files ------------------------------------------------------------------------------

bool CConverter::WriteEmbeddedFileStream(CEmbeddedFileRecord* pRecord, CObject* pStream) {
    // Returns whether the file stays and writes its stream on the first call. The record must have
    // been processed before; without that the file counts as not kept.
    if (pRecord == nullptr || !pRecord->processed)
        return false;
    // outputStream marks the file as written. Later calls, from other keys or other /Filespec
    // dictionaries that name the same stream, skip the work and share the object.
    if (pRecord->keep && pRecord->outputStream.IsNull()) {
        CStaticContextDescription description(&m_contextDescription, "embedded file");
        CObjectPtr pOutput = GetOutputFile()->CreateIndirectObject(0, 0, 3);
        // outputStream is still null here, so the caller treats the file as removed, and a later
        // call for the same record tries again.
        if (pOutput.IsNull())
            return false;
        CObjectPtr pDictionary(new CDictionaryObject());
        pOutput->SetValueObject(pDictionary);
        pDictionary->AddEntry("Type", CObjectPtr(new CNameObject("EmbeddedFile")));
        std::string subtype = "application/octet-stream";
        CObjectPtr pSubtype = DirectValue(GetEntry(pStream, "Subtype").Get());
        // Data found to be PDF override what the input claims. Otherwise a name is taken over and
        // a string is turned into a name, so (text/xml) gives the type text/xml. Anything else
        // leaves the general type for binary data.
        if (pRecord->isPdf)
            subtype = "application/pdf";
        else if (!pSubtype.IsNull() && pSubtype->IsName() && pSubtype->GetName() != nullptr)
            subtype = pSubtype->GetName();
        else if (!pSubtype.IsNull() && pSubtype->GetType() == eString) {
            CTextString text(pSubtype->GetStringValue());
            const unsigned short* sz = text.GetUnicode();
            if (sz != nullptr) {
                std::u16string units(reinterpret_cast<const char16_t*>(sz));
                subtype = ToBytes(units);
            }
        }
        pDictionary->AddEntry("Subtype", CObjectPtr(new CNameObject(subtype.c_str())));
        CObjectPtr pParams = GetEntry(pStream, "Params");
        // Parameters of another kind (a damaged file's number) are none: the copy writes its
        // own (the size and date a changed file gets, the date PDF/A-3 asks), reported.
        if (IsMistypedEntry("Params", pParams.Get(), {{"Params", EEntryKind::kDictionary}}))
            pParams = new CDictionaryObject();
        if (!pParams.IsNull()) {
            CObjectPtr pCopy;
            {
                ScopedObjectAssignment<const void*> scope(m_keyTag, nullptr);
                pCopy = Traverse(pParams.Get());
            }
            // Traverse may return a reference. The changes below go to the dictionary behind it,
            // while the entry keeps pCopy itself.
            CObjectPtr pValues = DirectValue(pCopy.Get());
            if (!pValues.IsNull() && pValues->IsDictionary()) {
                BSE::CDate now;
                now.SetLocalTime(nullptr, BSE::CDate::eAll);
                // Size, date and checksum of the input describe the old bytes. If a conversion
                // turned 40000 bytes into 52000, Size becomes 52000, ModDate the current time, and
                // CheckSum goes because it no longer matches.
                if (!pRecord->unchanged) {
                    const int64_t nSize = pRecord->data ? pRecord->data->GetLength() : 0;
                    // A negative length is no usable size, so the entry is removed instead of
                    // keeping the old value.
                    if (nSize >= 0)
                        pValues->AddEntry("Size", CObjectPtr(new CIntegerObject(nSize)));
                    else
                        pValues->DeleteEntry("Size");
                    pValues->AddEntry("ModDate", CreateDateObject(now));
                    pValues->DeleteEntry("CheckSum");
                }
                // (A date that does not read as one, such as a damaged file's number, is none.)
                if (m_compliance.GetPart() == 3 && !ReadDate(GetEntry(pValues.Get(), "ModDate").Get()).IsSet())
                    pValues->AddEntry("ModDate", CreateDateObject(now));
            }
            if (!pCopy.IsNull())
                pDictionary->AddEntry("Params", pCopy);
        }
        if (pRecord->data) {
            // Earlier readers may have left the position anywhere, so the stream is rewound to
            // encode the file from its first byte.
            pRecord->data->Reset();
            pOutput->Encode(pRecord->data.Get(), "FlateDecode", nullptr);
        } else {
            BSE::CObjectPtr<BSE::CMemoryStream> pEmpty(new BSE::CMemoryStream());
            pOutput->Encode(pEmpty.Get(), "FlateDecode", nullptr);
        }
        // The output object now holds the encoded data, so the record gives up its reference to
        // the stream. This has to follow both the Size entry and the encoding, which read from it.
        pRecord->data = BSE::CObjectPtr<BSE::IBasicStream<unsigned char>>();
        pRecord->outputStream = pOutput;
        // The flush comes last, once the dictionary, the data and the record are complete.
        if (GetFlush())
            pOutput->Flush();
    }
    return pRecord->keep;
}

namespace {

// The walk over an EmbeddedFiles tree: indirect nodes entered once (by object number, which
// stays when a node is unloaded and read again), no deeper than a name tree goes.
struct SFilesTreeWalk {
    std::set<int> visited;
    // Set for a node met again and also for one nested too deeply, which is why the message below
    // names both.
    bool bLooped = false;
};

} // namespace

// Walks the input tree down to its leaves and passes each pair to CopyEmbeddedFilesEntry. The
// output tree is filled entry by entry, so the node structure of the input does not carry over.
// The result is true even when nodes were skipped.
bool CConverter::CopyEmbeddedFilesTree(CObject* pNode) {
    SFilesTreeWalk walk;
    struct SVisit {
        CConverter* pConverter;
        SFilesTreeWalk& walk;
        void operator()(CObject* pObject, int nDepth) {
            CObjectPtr pValue = DirectValue(pObject);
            if (pValue.IsNull() || !pValue->IsDictionary())
                return;
            const bool bIndirect = pObject != nullptr && pObject->GetType() == eIndirect;
            // Direct nodes have no object number and are bounded by the depth alone. The depth is
            // tested first, so a node refused as too deep is not marked as visited and can still
            // be entered on a shorter path.
            if (nDepth > kMaxTreeDepth || (bIndirect && !walk.visited.insert(pObject->GetObjNumber()).second)) {
                walk.bLooped = true;
                return;
            }
            CObjectPtr pKids = DirectValue(GetEntry(pValue.Get(), "Kids").Get());
            // A node with a Kids array counts as an inner node, and Names beside it are not read.
            if (!pKids.IsNull() && pKids->IsArray()) {
                for (int i = 0; i < pKids->GetSize(); ++i)
                    (*this)(GetElement(pKids.Get(), i).Get(), nDepth + 1);
                return;
            }
            CObjectPtr pNames = DirectValue(GetEntry(pValue.Get(), "Names").Get());
            if (pNames.IsNull() || !pNames->IsArray())
                return;
            // Keys and values alternate. A key at the end without a value is ignored.
            for (int i = 0; i + 1 < pNames->GetSize(); i += 2)
                pConverter->CopyEmbeddedFilesEntry(GetElement(pNames.Get(), i).Get(),
                                                   GetElement(pNames.Get(), i + 1).Get());
        }
    } visit{this, walk};
    visit(pNode, 0);
    // Reported once after the walk, however many nodes were skipped. The entries copied until then
    // stay in the output.
    if (walk.bLooped) {
        BSE_TRACE("E", "CNV", "The embedded-files name tree refers to a node again or is nested too deeply.");
        ReportEvent(2, 1, MSG::kRemoveEmbeddedFileBecauseItCannot, "file", u"EmbeddedFiles", "op", "copied", "error",
                    "The name tree refers to one of its nodes again or is nested too deeply.");
    }
    return true;
}

// Copies one pair of the tree. Key and value are traversed before the tests below, under different
// tags: none for the key, the one for file specifications for the value.
void CConverter::CopyEmbeddedFilesEntry(CObject* pKey, CObject* pValue) {
    CObjectPtr pKeyCopy;
    {
        ScopedObjectAssignment<const void*> scope(m_keyTag, nullptr);
        pKeyCopy = Traverse(pKey);
    }
    CObjectPtr pFileDictCopy;
    {
        ScopedObjectAssignment<const void*> scope(m_keyTag, FileSpecTag);
        pFileDictCopy = Traverse(pValue);
    }
    CObjectPtr pKeyValue = DirectValue(pKeyCopy.Get());
    CObjectPtr pFileDictValue = DirectValue(pFileDictCopy.Get());
    // PDF/A-1 allows no embedded files, so output below part 2 gets no entry.
    // IsEmbeddedFileDropped is asked about the input value, whose object numbers lead to the
    // records; the copy has other numbers.
    if (m_compliance.GetPart() < 2 || pFileDictValue.IsNull() || !pFileDictValue->IsDictionary() || pKeyValue.IsNull() ||
        pKeyValue->GetType() != eString || IsEmbeddedFileDropped(pValue))
        return;
    CTextString key(pKeyValue->GetStringValue());
    // The copy is passed as Traverse returned it and not as the resolved dictionary, so a
    // reference stays a reference in the tree.
    GetOutput()->GetEmbeddedFilesTree().AddUnique(key, pFileDictCopy.Get());
}

// Gives the files of an AF array a place in the EmbeddedFiles tree under a free key. A value that
// is no array is ignored.
void CConverter::MoveAssociatedFiles(CObject* pAssociatedFiles) {
    CObjectPtr pArray = DirectValue(pAssociatedFiles);
    if (pArray.IsNull() || !pArray->IsArray())
        return;
    for (int i = 0; i < pArray->GetSize(); ++i) {
        CObjectPtr pElement = GetElement(pArray.Get(), i);
        CObjectPtr pFileDict = DirectValue(pElement.Get());
        if (pFileDict.IsNull() || !pFileDict->IsDictionary())
            continue;
        // A reference that embeds nothing and has no identifier has no place in a tree of embedded
        // files.
        if (GetEntry(pFileDict.Get(), "EF").IsNull() && GetEntry(pFileDict.Get(), "RF").IsNull() && !HasDataId(pFileDict.Get()))
            continue;
        if ((GetObjectFlags(pElement.Get()) & 0x400) != 0)
            continue;
        CObjectPtr pOut;
        {
            ScopedObjectAssignment<const void*> scope(m_keyTag, FileSpecTag);
            pOut = Traverse(pElement.Get());
        }
        CObjectPtr pOutValue = DirectValue(pOut.Get());
        if (m_compliance.GetPart() < 2 || pOutValue.IsNull() || !pOutValue->IsDictionary() ||
            IsEmbeddedFileDropped(pElement.Get()))
            continue;
        const std::u16string name = FileSpecName(pOutValue.Get());
        COutputNameTree& tree = GetOutput()->GetEmbeddedFilesTree();
        // The first of name, name1, name2, ... that neither the output nor the input uses; the
        // search goes on where the last one for this name stopped (names only get taken).
        int& nNext = m_freeNameSuffix[name];
        // The search ends after the suffix 65535. A file that finds no free key by then gets no
        // entry in the tree.
        for (; nNext < 1 << 16; ++nNext) {
            CTextString key = TextOf(nNext == 0 ? name : name + ToUtf16(std::to_string(nNext).c_str()));
            // Keys of the input are avoided too, because CopyEmbeddedFilesEntry can add them to
            // the same tree. A moved file that took one would compete with the entry it belongs
            // to.
            if (tree.Lookup(key) != nullptr || !GetInput()->FindEmbeddedFile(key).IsNull())
                continue;
            tree.SetAt(key, pOut.Get());
            // The break skips the increment of the loop, so the number just used is stepped over
            // here.
            ++nNext;
            break;
        }
    }
}

// Collects the associated files of the structure elements and lists them in the AF array of the
// output catalog, so they stay associated when the structure tree is not written. The walk uses a
// stack of its own instead of recursion, so deep trees do not use up the call stack.
void CConverter::AssociateFilesOfLeftOutStructure(CObject* pStructTreeRoot, CObject* pOutputCatalog) {
    // Bounds the walk, also over direct nodes, which have no object number to recognize them by.
    // Elements beyond the limit are not looked at.
    constexpr size_t kMaxStructureNodes = 1000000;
    if (m_compliance.GetPart() != 3 || pStructTreeRoot == nullptr || pOutputCatalog == nullptr)
        return;
    std::unordered_set<int> visited, added;
    std::vector<CObjectPtr> stack{GetEntry(DirectValue(pStructTreeRoot).Get(), "K")};
    size_t nNodes = 0;
    while (!stack.empty() && nNodes < kMaxStructureNodes) {
        CObjectPtr pNode = stack.back();
        stack.pop_back();
        // An element without K pushes a null entry, which ends here. A reference is followed once,
        // so a loop in the tree cannot keep the walk going.
        if (pNode.IsNull() || (pNode->GetType() == eIndirect && !visited.insert(pNode->GetObjNumber()).second))
            continue;
        ++nNodes;
        CObjectPtr pValue = DirectValue(pNode.Get());
        if (pValue.IsNull())
            continue;
        // The last element pushed is taken first, so of K [a b c] the files of c are listed before
        // those of a.
        if (pValue->IsArray()) {
            for (int i = 0; i < pValue->GetSize(); ++i)
                stack.push_back((*pValue)[i]);
            continue;
        }
        // K can also hold numbers, which identify marked content and have no files or children.
        if (!pValue->IsDictionary() || pValue->IsStream())
            continue;
        if (CObjectPtr pFiles = GetEntry(pValue.Get(), "AF"); !pFiles.IsNull()) {
            CObjectPtr pResult;
            {
                ScopedObjectAssignment<const void*> scope(m_keyTag, AssociatedFilesTag);
                pResult = Traverse(pFiles.Get());
            }
            CObjectPtr pNew(new CArrayObject());
            // The numbers in "added" are those of output objects. A file that several elements
            // share is therefore listed once, while direct dictionaries are added each time. A
            // result that is no array adds nothing.
            for (int i = 0; !pResult.IsNull() && pResult->IsArray() && i < pResult->GetSize(); ++i)
                if (CObjectPtr pFile = (*pResult)[i];
                    !pFile.IsNull() && (pFile->GetType() != eIndirect || added.insert(pFile->GetObjNumber()).second))
                    pNew->Add(pFile);
            if (pNew->GetSize() > 0)
                AppendAssociatedFiles(pOutputCatalog, pNew);
        }
        stack.push_back(GetEntry(pValue.Get(), "K"));
    }
}

// Files to embed --------------------------------------------------------------------------

void CConverter::PrepareFilesToEmbed() {
    // Prepares the list that AttachPageFiles and AddDocumentFiles consume through
    // m_nextFileToEmbed, so it has to run before both.
    CStaticContextDescription description(&m_contextDescription, "embedded files");
    const int nPages = GetInput() != nullptr ? GetInput()->GetPageCount() : 0;
    for (auto& pFile : m_filesToEmbed) {
        if (!pFile)
            continue;
        const int nPage = pFile->GetAssociatedPage();
        // Page numbers start at 1, and 0 stands for the document. With 10 pages, 7 stays 7, while
        // 12 and -1 become 0. For other parts, -1 keeps the files out of the AF arrays, and they
        // get an entry in the name tree alone.
        if (m_compliance.GetPart() == 3)
            pFile->SetAssociatedPage(nPage >= 0 && nPage <= nPages ? nPage : 0);
        else
            pFile->SetAssociatedPage(-1);
    }
    // Null entries go before the sort, because its comparison and the later loops use the pointers
    // without a test.
    m_filesToEmbed.erase(std::remove_if(m_filesToEmbed.begin(), m_filesToEmbed.end(),
                                        [](const BSE::CObjectPtr<CEmbeddedFile>& p) { return !p; }),
                         m_filesToEmbed.end());
    std::stable_sort(m_filesToEmbed.begin(), m_filesToEmbed.end(),
                     [](const BSE::CObjectPtr<CEmbeddedFile>& a, const BSE::CObjectPtr<CEmbeddedFile>& b) {
                         // Files without a page sort behind the page files, and files of one page
                         // keep their order. The pages 0, 3, 1, 3 become 1, 3, 3, 0.
                         auto order = [](const CEmbeddedFile* p) {
                             return p->GetAssociatedPage() > 0 ? p->GetAssociatedPage() : INT_MAX;
                         };
                         return order(a.Get()) < order(b.Get());
                     });
    m_nextFileToEmbed = 0;
}

void CConverter::AttachPageFiles(CObject* pOutputPage, int nPage) {
    // Takes the files of this page from the front of the sorted list. Pages must come in ascending
    // order: the position moves only forward, and a page with files that is passed over would hold
    // up the files behind it.
    while (m_nextFileToEmbed < m_filesToEmbed.size() &&
           m_filesToEmbed[m_nextFileToEmbed]->GetAssociatedPage() == nPage) {
        CObjectPtr pFileDict(m_filesToEmbed[m_nextFileToEmbed]->Save(GetOutput()));
        AppendToAF(pOutputPage, pFileDict);
        ++m_nextFileToEmbed;
    }
}

void CConverter::AddDocumentFiles(CObject* pOutputCatalog) {
    CStaticContextDescription description(&m_contextDescription, "embedded files");
    // Document files stand behind the page files, so the position must have passed all page files
    // first. For parts other than 3 the page is -1 and the loop ends at once.
    while (m_nextFileToEmbed < m_filesToEmbed.size() &&
           m_filesToEmbed[m_nextFileToEmbed]->GetAssociatedPage() == 0) {
        CObjectPtr pFileDict(m_filesToEmbed[m_nextFileToEmbed]->Save(GetOutput()));
        AppendToAF(pOutputCatalog, pFileDict);
        ++m_nextFileToEmbed;
    }
    if (m_invoiceFile) {
        // An empty relationship is passed as null. A failure is thrown as the error stored for
        // this thread and ends the method before the remaining files get their keys.
        if (!GetOutput()->AddInvoice(m_invoiceType, m_invoiceFile.Get(),
                                     m_invoiceRelationship.empty() ? nullptr : m_invoiceRelationship.c_str()))
            throw BSE::CTLSError::Take();
    }
    // Files without a key get an entry in the EmbeddedFiles tree under their file name, including
    // those already listed in an AF array. The key is stored in the file just when the tree took
    // the entry.
    for (auto& pFile : m_filesToEmbed) {
        if (!pFile->GetKey().IsEmpty())
            continue;
        CObjectPtr pFileDict(pFile->Save(GetOutput()));
        if (pFileDict.IsNull())
            continue;
        CTextString key;
        key.SetUnicode(pFile->GetFileName());
        if (GetOutput()->GetEmbeddedFilesTree().AddUnique(key, pFileDict.Get()))
            pFile->SetKey(key);
    }
}

} // namespace PDF
