// The metadata streams of objects (pages, forms, images, fonts, structure elements ...): each is
// parsed, repaired against the schemas of the target, validated and written as a new stream; a
// packet that cannot be read or stays invalid is dropped.
#include "streams/memorystream.h"
#include "converter/converter.h"
#include "pdf/document/document.h"
#include "pdf/document/xmpenvironment.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/streamdata.h"
#include "pdf/objects/values.h"
#include "streams/encoding.h"
#include "validator/contextdesc.h"
#include "xmp/repair.h"
#include "xmp/validate.h"

namespace PDF {

// Turns a metadata stream into a new indirect object of the output file, or returns null so that
// the caller gets no metadata. The output object is created only after the packet has been
// repaired, validated and serialized, so an earlier failure leaves no empty object behind. PDF/A-1
// takes its own path through parsing, schemas, repair options and compression; plain PDF output
// shares the path of the later parts, because bPart1 needs both PDF/A and part 1.
CObjectPtr CConverter::ConvertObjectMetadata(CObject* pMetadata) {
    CMetadataContextDescription description(&m_contextDescription);
    if (pMetadata == nullptr || !pMetadata->IsStream() || GetOutput() == nullptr)
        return CObjectPtr();
    const CCompliance* pCompliance = GetOutput()->GetCompliance();
    const bool bPart1 = pCompliance->IsPDFA() && pCompliance->GetPart() == 1;
    CXMPEnvironment* pEnvironment = GetOutput()->GetXMPEnvironment();
    if (pEnvironment == nullptr)
        return CObjectPtr();
    BSE::CObjectPtr<IByteStream> pData(GetDecodedStream(pMetadata));
    if (!pData || !pData->IsValid() || !pData->Reset())
        return CObjectPtr();
    CXMPErrorContext& context = pEnvironment->GetXMPErrorContext();
    const bool bSavedStrict = context.m_bStrict;
    // The error context belongs to the environment and outlives this call; the destructor puts the
    // strict flag back on every return below.
    struct SRestoreStrict {
        CXMPErrorContext& context;
        bool saved;
        ~SRestoreStrict() { context.m_bStrict = saved; }
    } restoreStrict{context, bSavedStrict};
    context.m_bStrict = pCompliance->IsPDFA() && !bPart1;
    int nEncoding = BSE::DetectEncoding(pData.Get(), 1024);
    // Detection has read from the stream, so it is rewound for the parser; an encoding of 0 falls
    // back to UTF-8.
    pData->Reset();
    if (nEncoding == 0)
        nEncoding = BSE::eEncodingUtf8;
    BSE::CObjectPtr<XMP::CPacket> pPacket = pEnvironment->ParsePacket(pData.Get(), nEncoding, bPart1 ? 1 : 4, true,
                                                                       nullptr);
    if (!pPacket || pPacket->GetMeta() == nullptr)
        return CObjectPtr();

    XMP::CSchemaDescriptionPool* pSet = nullptr;
    if (bPart1) {
        pSet = pEnvironment->GetSchemaDescription(0);
    } else {
        // The converter's own pool takes precedence; the environment's set serves only when there
        // is none.
        pSet = GetSchemaPool();
        if (pSet == nullptr)
            pSet = pEnvironment->GetSchemaDescription(3);
    }
    if (pSet == nullptr)
        return CObjectPtr();
    {
        XMP::CRepair repair;
        BSE::CObjectPtr<XMP::CMeta> pRepaired =
            repair.Repair(pPacket->GetMeta(), pSet, bPart1 ? 0x17F8 : XMP::kRepairConverterOptions, !bPart1);
        if (!pRepaired)
            return CObjectPtr();
        // Validation and writing both go through the packet, so it must hold the repaired tree.
        pPacket->SetMeta(pRepaired);
    }
    // Part 1 repairs against set 0 but validates against set 2; otherwise one pool serves both.
    XMP::CSchemaDescriptionPool* pValidationSet = bPart1 ? pEnvironment->GetSchemaDescription(2) : pSet;
    // Reset first, since a false left by earlier work would reject this packet in the check below.
    context.m_bValid = true;
    bool bValid = false;
    {
        BSE::CErrorSuppressor suppressor(pPacket->GetMeta());
        XMP::CValidator validator;
        bValid = pValidationSet != nullptr &&
                 validator.Validate(pPacket->GetMeta(), pValidationSet, XMP::kValidateDefaultOptions, !bPart1, false);
    }
    if (!bValid || !context.m_bValid)
        return CObjectPtr();

    BSE::CObjectPtr<BSE::CMemoryStream> pMemory(new BSE::CMemoryStream(0, 8192));
    if (!pPacket->Write(pMemory.Get()))
        return CObjectPtr();
    CObjectPtr pStream = GetOutputFile()->CreateIndirectObject(0, 0, 3);
    if (pStream.IsNull())
        return pStream;
    CObjectPtr pDictionary(new CDictionaryObject());
    pDictionary->AddEntry("Type", CObjectPtr(new CNameObject("Metadata")));
    pDictionary->AddEntry("Subtype", CObjectPtr(new CNameObject("XML")));
    pStream->SetValueObject(pDictionary);
    pMemory->Reset();
    // PDF/A-1 forbids a filter on metadata streams, so its packet stays uncompressed.
    pStream->Encode(pMemory.Get(), bPart1 ? nullptr : "FlateDecode", nullptr);
    if (GetFlush())
        pStream->Flush();
    return pStream;
}

} // namespace PDF
