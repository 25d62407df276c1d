// Test doubles of document-model fonts filled from the font dictionaries of a PDF file
// (what the document model will do over PDF fonts): encodings, Differences, ToUnicode
// and CMap streams with their UseCMap entries, CID system info, widths.
#pragma once

#include <cstring>
#include <string>

#include "doubles.h"
#include "pdf/objects/object.h"
#include "text/cmaps/cjktables.h"

namespace cmapdecodingtest {

// 16777216 bytes. ReadStream compares after it appends, so the text it returns can exceed this by
// at most one buffer of 65536 bytes.
constexpr std::size_t kMaxStreamBytes = std::size_t(16) << 20;

inline std::string ReadStream(PDF::CObject* object) {
    std::string data;
    // A missing entry and an object of another kind both give empty data, so callers can pass the
    // result of a dictionary lookup straight in.
    if (BSE::IsNull(object) || !object->IsStream())
        return data;
    BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> stream(object->OnGetDecodedStream());
    if (!stream)
        return data;
    unsigned char buffer[65536];
    for (;;) {
        const std::size_t n = stream->Read(buffer, sizeof buffer);
        // Zero is the end of the data. A count larger than the buffer cannot be a real length, and
        // appending it would read past the array, so it ends the loop too.
        if (n == 0 || n > sizeof buffer)
            break;
        data.append(reinterpret_cast<const char*>(buffer), n);
        if (data.size() > kMaxStreamBytes)
            break;
    }
    return data;
}

inline std::string NameText(PDF::CObject* object) {
    return !BSE::IsNull(object) && object->IsName() && object->GetName() ? object->GetName() : "";
}

inline std::string StringOf(PDF::CObject* object) {
    if (BSE::IsNull(object) || !object->IsString())
        return "";
    PDF::CString& s = object->GetStringValue();
    // Built with an explicit length because a PDF string may contain zero bytes.
    return std::string(reinterpret_cast<const char*>(s.GetData()), static_cast<std::size_t>(s.GetLength()));
}

inline DOC::CCidSystemInfo InfoOf(PDF::CObject* dict) {
    DOC::CCidSystemInfo info;
    if (BSE::IsNull(dict) || !dict->IsDictionary())
        return info;
    info.m_registry = StringOf((*dict)["Registry"]);
    info.m_ordering = StringOf((*dict)["Ordering"]);
    PDF::CObjectPtr s = (*dict)["Supplement"];
    // A Supplement that is missing or not an integer becomes 0, and absent strings become empty,
    // so a damaged dictionary still gives a usable record.
    info.m_nSupplement = s && s->IsInteger() ? static_cast<int>(s->GetIntegerValue()) : 0;
    return info;
}

// The CID system info the document model gives a predefined CMap (from its record).
inline DOC::CCidSystemInfo PredefinedInfo(const std::string& name) {
    const PDF::SPredefinedCMap* record = PDF::CCJKTables::GetCMap(name.c_str());
    // A name without a record, or a record without an ordering, is treated as Identity. The
    // supplement is 0 in both cases.
    return Info("Adobe", record != nullptr && record->m_szOrdering ? record->m_szOrdering : "Identity", 0);
}

inline CObjectPtr<DOC::ICmapEncoding> CmapEncodingOf(PDF::CObject* encoding, int depth = 0) {
    // UseCMap entries in a file can form a loop, and the depth limit is what ends the recursion
    // then. Depths 0 to 20 are built, so a chain holds at most 21 encodings and the last one has
    // no parent.
    if (BSE::IsNull(encoding) || depth > 20)
        return {};
    if (encoding->IsName())
        return CObjectPtr<DOC::ICmapEncoding>(
            new CTestStandardCmap(NameText(encoding), PredefinedInfo(NameText(encoding))));
    if (!encoding->IsStream())
        return {};
    // Built from the far end of the chain: the parent must exist first because the constructor
    // below receives it and takes its own count before this local pointer lets go.
    CObjectPtr<DOC::ICmapEncoding> parent = CmapEncodingOf((*encoding)["UseCMap"], depth + 1);
    return CObjectPtr<DOC::ICmapEncoding>(
        new CTestCustomCmap(ReadStream(encoding), InfoOf((*encoding)["CIDSystemInfo"]), parent.Get()));
}

inline CObjectPtr<DOC::IToUnicode> ToUnicodeOf(PDF::CObject* toUnicode, int depth = 0) {
    // Only streams are accepted, so a UseCMap given as a name yields no parent here, unlike in
    // CmapEncodingOf, where a name becomes a predefined CMap. The depth limit again ends loops.
    if (BSE::IsNull(toUnicode) || !toUnicode->IsStream() || depth > 20)
        return {};
    CObjectPtr<DOC::IToUnicode> parent = ToUnicodeOf((*toUnicode)["UseCMap"], depth + 1);
    return CObjectPtr<DOC::IToUnicode>(new CTestToUnicode(ReadStream(toUnicode), parent.Get()));
}

inline int PredefinedKind(const std::string& name) {
    if (name == "WinAnsiEncoding")
        return DOC::IPredefinedSimpleEncoding::eWinAnsi;
    if (name == "MacExpertEncoding")
        return DOC::IPredefinedSimpleEncoding::eMacExpert;
    if (name == "MacRomanEncoding")
        return DOC::IPredefinedSimpleEncoding::eMacRoman;
    // Also the answer for an empty name, so a missing BaseEncoding and an unlisted one look alike
    // to the caller.
    return -1;
}

inline CObjectPtr<DOC::ISimpleEncoding> SimpleEncodingOf(PDF::CObject* encoding) {
    if (BSE::IsNull(encoding))
        return {};
    if (encoding->IsName()) {
        const int kind = PredefinedKind(NameText(encoding));
        // An unlisted name is handled as if the font had no encoding at all.
        return kind < 0 ? CObjectPtr<DOC::ISimpleEncoding>()
                        : CObjectPtr<DOC::ISimpleEncoding>(new CTestPredefinedEncoding(kind));
    }
    if (!encoding->IsDictionary())
        return {};
    const int kind = PredefinedKind(NameText((*encoding)["BaseEncoding"]));
    // Stays null when the dictionary names no listed base, which leaves it to the code under test
    // to choose one.
    CObjectPtr<DOC::IPredefinedSimpleEncoding> base;
    if (kind >= 0)
        base = new CTestPredefinedEncoding(kind);
    std::vector<std::pair<int, std::string>> names;
    PDF::CObjectPtr differences = (*encoding)["Differences"];
    if (differences && differences->IsArray()) {
        // An integer sets the code and each name after it takes the next one. [65 /A /B 97 /x]
        // gives 65 A, 66 B and 97 x. A name whose code is outside 0 to 255 is skipped, which keeps
        // the pairs within the table that CTestDifferences fills.
        int code = 0;
        for (int i = 0; i < differences->GetSize(); ++i) {
            PDF::CObjectPtr item = (*differences)[i];
            if (item && item->IsInteger())
                code = static_cast<int>(item->GetIntegerValue());
            else if (item && item->IsName() && code >= 0 && code < 256)
                names.emplace_back(code++, NameText(item));
        }
    }
    return CObjectPtr<DOC::ISimpleEncoding>(new CTestDifferences(base.Get(), names));
}

inline void WidthsOf(PDF::CObject* font, DOC::CWidthTable& widths, bool cid) {
    if (cid) {
        PDF::CObjectPtr dw = (*font)["DW"];
        // 1000 is the default width that PDF gives a CID font without DW; an entry that is not a
        // number is treated the same way.
        widths.SetDefault(dw && (dw->IsInteger() || dw->IsReal()) ? dw->GetRealValue() : 1000);
        PDF::CObjectPtr w = (*font)["W"];
        // The step depends on the form of each entry, so i is advanced in the body. [1 [500 600]
        // 10 12 700] is read as a list at i = 0, giving CID 1 width 500 and CID 2 width 600, then
        // as a range at i = 2, giving CIDs 10 to 12 width 700, and ends at i = 5.
        for (int i = 0; w && w->IsArray() && i + 1 < w->GetSize();) {
            const long long first = (*w)[i]->GetIntegerValue();
            PDF::CObjectPtr next = (*w)[i + 1];
            if (next && next->IsArray()) {
                std::vector<double> values;
                for (int k = 0; k < next->GetSize(); ++k)
                    values.push_back((*next)[k]->GetRealValue());
                widths.AddList(static_cast<std::uint64_t>(first), values.size(), values.data());
                i += 2;
            } else if (i + 2 < w->GetSize()) {
                const long long last = next->GetIntegerValue();
                // A reversed range is skipped, since its count would turn into a huge number when
                // made unsigned. Its three items are still stepped over, so the entries after it
                // are read properly.
                if (last >= first)
                    widths.AddRange(static_cast<std::uint64_t>(first),
                                    static_cast<std::uint64_t>(last - first + 1),
                                    (*w)[i + 2]->GetRealValue());
                i += 3;
            } else {
                // Two numbers are left with no width after them. Without this exit i would not
                // move and the loop would never end.
                break;
            }
        }
        return;
    }
    PDF::CObjectPtr first = (*font)["FirstChar"];
    PDF::CObjectPtr list = (*font)["Widths"];
    // Entry k of Widths belongs to code FirstChar + k, so FirstChar 32 with three widths covers
    // codes 32 to 34. If either entry is missing, the table stays as it was.
    if (first && list && list->IsArray()) {
        std::vector<double> values;
        for (int k = 0; k < list->GetSize(); ++k)
            values.push_back((*list)[k]->GetRealValue());
        widths.AddList(static_cast<std::uint64_t>(first->GetIntegerValue()), values.size(), values.data());
    }
}

// The font double of a font dictionary, or null for a dictionary of no known subtype.
inline CObjectPtr<DOC::IFont> FontOf(PDF::CObject* font) {
    // The dictionary must not be null, as it is used without a check. Its subtype picks the
    // double, and the ToUnicode chain is built up front because all three kinds share it.
    const std::string subtype = NameText((*font)["Subtype"]);
    CObjectPtr<DOC::IToUnicode> toUnicode = ToUnicodeOf((*font)["ToUnicode"]);
    if (subtype == "Type0") {
        CObjectPtr<CTestCidFont> cid(new CTestCidFont());
        cid->m_name = NameText((*font)["BaseFont"]);
        cid->m_pEncoding = CmapEncodingOf((*font)["Encoding"]);
        cid->m_pToUnicode = toUnicode;
        PDF::CObjectPtr descendants = (*font)["DescendantFonts"];
        // The system info and widths of a Type0 font are kept in its descendant, so they are read
        // from the first one. Without a descendant the double keeps its default info and an
        // unfilled width table.
        PDF::CObjectPtr descendant =
            descendants && descendants->IsArray() ? (*descendants)[0] : PDF::CObjectPtr();
        if (descendant && descendant->IsDictionary()) {
            cid->m_info = InfoOf((*descendant)["CIDSystemInfo"]);
            WidthsOf(descendant, cid->m_widths, true);
        }
        // The new pointer takes its own count from the raw one before the local pointer is
        // released, so the font survives the return as its base interface.
        return CObjectPtr<DOC::IFont>(cid.Get());
    }
    PDF::CObjectPtr descriptor = (*font)["FontDescriptor"];
    PDF::CObjectPtr flags = descriptor ? (*descriptor)["Flags"] : PDF::CObjectPtr();
    // Value 4 is the Symbolic bit of a PDF font descriptor's Flags. A font without a descriptor or
    // without Flags counts as not symbolic.
    const bool symbolic = flags && (flags->GetIntegerValue() & 4) != 0;
    if (subtype == "Type3") {
        CObjectPtr<CTestType3Font> type3(new CTestType3Font());
        type3->m_bSymbolic = symbolic;
        type3->m_pEncoding = SimpleEncodingOf((*font)["Encoding"]);
        type3->m_pToUnicode = toUnicode;
        WidthsOf(font, type3->m_widths, false);
        return CObjectPtr<DOC::IFont>(type3.Get());
    }
    if (subtype != "Type1" && subtype != "TrueType" && subtype != "MMType1")
        return {};
    CObjectPtr<CTestSimpleFont> simple(new CTestSimpleFont());
    simple->m_name = NameText((*font)["BaseFont"]);
    simple->m_bSymbolic = symbolic;
    simple->m_pEncoding = SimpleEncodingOf((*font)["Encoding"]);
    simple->m_pToUnicode = toUnicode;
    // Holds for fonts without an embedded file; a file found below replaces it.
    simple->m_nFileType = subtype == "TrueType" ? 2 : 1;
    if (descriptor) {
        static const char* const keys[] = {"FontFile", "FontFile2", "FontFile3"};
        // The first key that holds a stream wins and the rest are not looked at. FontFile gives
        // type 1 and FontFile2 gives 2, while FontFile3 gives 5 if the stream's own Subtype is
        // OpenType and 3 otherwise.
        for (int k = 0; k < 3; ++k) {
            PDF::CObjectPtr file = (*descriptor)[keys[k]];
            if (file && file->IsStream()) {
                simple->m_fontFile = ReadStream(file);
                const std::string sub = NameText((*file)["Subtype"]);
                simple->m_nFileType = k == 0 ? 1 : k == 1 ? 2 : sub == "OpenType" ? 5 : 3;
                break;
            }
        }
    }
    WidthsOf(font, simple->m_widths, false);
    return CObjectPtr<DOC::IFont>(simple.Get());
}

} // namespace cmapdecodingtest
