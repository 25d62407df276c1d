/*
 * Fills and changes the dictionary of a Type 1 font held in the inherited m_value. Create has to
 * come first, because the encoding setters do not make a dictionary: SetEncodingRef then does
 * nothing and SetEncoding returns false. Both setters work on the same /Encoding entry, so the
 * last call wins.
 */
#include "linearizer/pdfont.h"

#include "linearizer/pddiag.h"
#include "linearizer/pdvalue.h"

namespace {

PDDict* FontDict(PDValue* v) { return v != nullptr && v->Type() == PDValue::eDictionary ? v->Dict() : nullptr; }

void Store(PDDict* dict, const char* key, PDValue* value) { dict->SaveAttrVal(dict->AddKey(key), value); }

} // namespace

void PDFont::Create(const char* name, const char* baseFont, long objectNumber) {
    m_number = objectNumber;
    // An existing dictionary is reused, so entries other than the five set below survive a second
    // call.
    if (m_value == nullptr)
        m_value = PDValue::NewDictionary();
    PDDict* dict = FontDict(m_value);
    if (dict == nullptr) {
        PDReport("PDFont::Create - dictionary expected\n");
        return;
    }
    Store(dict, "/Type", new PDValue("/Font"));
    Store(dict, "/Subtype", new PDValue("/Type1"));
    Store(dict, "/Name", new PDValue(name != nullptr ? name : "/F"));
    Store(dict, "/BaseFont", new PDValue(baseFont != nullptr ? baseFont : "/Helvetica"));
    Store(dict, "/Encoding", new PDValue("/WinAnsiEncoding"));
}

void PDFont::SetEncodingRef(long objectNumber) {
    if (PDDict* dict = FontDict(m_value))
        Store(dict, "/Encoding", PDValue::NewReference(objectNumber));
}

bool PDFont::SetEncoding(int encoding) {
    PDDict* dict = FontDict(m_value);
    if (dict == nullptr)
        return false;
    switch (encoding) {
    case eBuiltIn:
        // Removed rather than set to a name, because a missing entry is what selects the font's
        // own encoding.
        dict->Remove("/Encoding");
        return true;
    case eMacRoman:
        Store(dict, "/Encoding", new PDValue("/MacRomanEncoding"));
        return true;
    case eWinAnsi:
        Store(dict, "/Encoding", new PDValue("/WinAnsiEncoding"));
        return true;
    default:
        PDReport("PDFont::SetEncoding - no font encoding: %d\n", encoding);
        return false;
    }
}
