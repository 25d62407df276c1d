/*
 * Prints one text line per PDF object reached, walking with an explicit stack rather than
 * recursion, so deep nesting does not use up the call stack. Walk and WalkDocument both run
 * WalkFrom, which asks the schema type of each container for the types of its children;
 * WalkDocument passes one set of entered object numbers through its successive walks, so their
 * order decides under which root a shared object is expanded. ListFields is a separate traversal
 * with its own stack and sets, following only Fields and Kids arrays. Each public function answers
 * a line count.
 */
#include "tools/pdfschema/walker.h"

#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "annotations/annotation.h"
#include "annotations/formfield.h"
#include "pdf/document/page.h"
#include "schema/schema.h"

namespace pdfschema {

namespace {

// A value whose line is already out and whose content is still to be listed. path is the prefix
// for its children's lines, and nDepth counts the direct levels since the nearest indirect object.
struct SItem {
    PDF::CObjectPtr pValue;
    const CTX::IContext* pType;
    std::string path;
    int nDepth;
};

// The document information dictionary's type. CInfo has no prototype (no field answers it), so
// the walk asks the lookup of an instance of its own.
const CTX::CInfo& InfoType() {
    // The single static instance gives the type one fixed address, which TypeName compares to
    // recognise it.
    static const CTX::CInfo info;
    return info;
}

const char* TypeName(const CTX::IContext* pType) {
    return pType == &InfoType() ? "CInfo" : CTX::GetTypeName(pType);
}

void WriteLine(std::ostream& out, const std::string& path, int nObjNum, const CTX::IContext* pType) {
    out << path << ' ';
    if (nObjNum > 0)
        out << nObjNum;
    else
        out << '-';
    out << ' ' << TypeName(pType);
    // The cast of a null type gives null, so an untyped value gets no flags.
    if (const auto* p = dynamic_cast<const CTX::CObject*>(pType)) {
        if (p->IsWeak())
            out << " weak";
        // The three bits are asked for one at a time and put together again: a type volatile for 1
        // and 4 prints volatile=5.
        const int nMask = (p->IsVolatile(1) ? 1 : 0) | (p->IsVolatile(2) ? 2 : 0) | (p->IsVolatile(4) ? 4 : 0);
        if (nMask)
            out << " volatile=" << nMask;
    }
    out << '\n';
}

// The walk from one object listed at path, entering each indirect object not in entered yet.
long WalkFrom(PDF::CObject* pObject, int nObjNum, const std::string& path, const CTX::IContext* pType,
              std::unordered_set<int>& entered, std::ostream& out) {
    long nLines = 1;
    WriteLine(out, path, nObjNum, pType);
    // The line is written before this test, so a root that an earlier walk entered still gets its
    // own line and counts as 1. A direct root has number 0 and is not recorded.
    if (nObjNum > 0 && !entered.insert(nObjNum).second)
        return nLines;
    std::vector<SItem> stack;
    stack.push_back(SItem{PDF::CObjectPtr(pObject), pType, path, 0});
    std::vector<SItem> children;
    while (!stack.empty()) {
        // Moved out rather than referenced, because the pushes below may reallocate the vector.
        SItem item = std::move(stack.back());
        stack.pop_back();
        PDF::CObject* pValue = item.pValue.Get();
        if (!pValue || !item.pType)
            continue;
        children.clear();
        // Each child: its line now, its content later (first child first).
        auto child = [&](const std::string& path, const PDF::CObjectPtr& pChild, const CTX::IContext* pChildType) {
            const int nNum = pChild && pChild->IsIndirect() ? pChild->GetObjNumber() : 0;
            WriteLine(out, path, nNum, pChildType);
            ++nLines;
            if (!pChild || !pChildType)
                return;
            // A weak back reference (a parent, a page) is listed, not entered.
            if (const auto* pObject = dynamic_cast<const CTX::CObject*>(pChildType); pObject && pObject->IsWeak())
                return;
            // An indirect child is marked when it is queued, not when it is popped, so two
            // siblings that refer to the same object queue it once. Its path restarts at its own
            // number and its depth at 0.
            if (nNum > 0) {
                if (entered.insert(nNum).second)
                    children.push_back(SItem{pChild, pChildType, std::to_string(nNum), 0});
            } else if (item.nDepth + 1 < kMaxDirectDepth) {
                // With a limit of 256, a child of an item at depth 254 is queued at 255; the
                // children of that one are listed but not descended into.
                children.push_back(SItem{pChild, pChildType, path, item.nDepth + 1});
            }
        };
        if (const auto* pDict = dynamic_cast<const CTX::CDict*>(item.pType)) {
            // A stream's entries are those of its dictionary.
            if (!pValue->IsDictionary())
                continue;
            for (int nPos = pValue->GetBegin(); nPos < pValue->GetEnd(); nPos = pValue->GetNext(nPos)) {
                const char* szKey = pValue->GetKey(nPos);
                if (!szKey)
                    continue;
                PDF::CObjectPtr pChild = pValue->GetValue(nPos);
                // The value goes to the lookup along with the key, since the type may depend on
                // both.
                child(item.path + "/" + szKey, pChild, pDict->GetFieldType(szKey, pChild.Get()));
            }
        } else if (const auto* pArray = dynamic_cast<const CTX::CArray*>(item.pType)) {
            if (!pValue->IsArray())
                continue;
            const int nSize = pValue->GetSize();
            for (int i = 0; i < nSize; ++i) {
                PDF::CObjectPtr pChild = (*pValue)[i];
                child(item.path + "[" + std::to_string(i) + "]", pChild, pArray->GetFieldType(i, pChild.Get()));
            }
        }
        // Pushed backwards because the stack pops from the end: children A, B, C go in as C, B, A,
        // and A is expanded first. All lines of one container therefore come before the content of
        // its first child.
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back(std::move(*it));
    }
    return nLines;
}

}  // namespace

// Starts with an empty set, so separate calls know nothing of each other's objects.
long Walk(PDF::CObject* pObject, int nObjNum, const CTX::IContext* pType, std::ostream& out) {
    std::unordered_set<int> entered;
    return WalkFrom(pObject, nObjNum, std::to_string(nObjNum), pType, entered, out);
}

long WalkDocument(PDF::CObject* pTrailer, std::ostream& out) {
    if (!pTrailer || !pTrailer->IsDictionary())
        return -1;
    PDF::CObjectPtr pRoot = (*pTrailer)["Root"];
    if (pRoot.IsNull() || !pRoot->IsDictionary())
        return -1;
    std::unordered_set<int> entered;
    const int nNum = pRoot->IsIndirect() ? pRoot->GetObjNumber() : 0;
    // The catalog is walked first, so an object it shares with Encrypt or Info is expanded here.
    long nLines = WalkFrom(pRoot.Get(), nNum, std::to_string(nNum), CTX::FindResolver("CCatalog")(pRoot.Get()),
                           entered, out);
    // No field types the encryption dictionary: its class comes from its Filter alone.
    PDF::CObjectPtr pEncrypt = (*pTrailer)["Encrypt"];
    // Encrypt and Info are optional: a missing one, or one that is not a dictionary, adds no line
    // and is no error.
    if (!pEncrypt.IsNull() && pEncrypt->IsDictionary()) {
        const int nEncrypt = pEncrypt->IsIndirect() ? pEncrypt->GetObjNumber() : 0;
        nLines += WalkFrom(pEncrypt.Get(), nEncrypt, nEncrypt > 0 ? std::to_string(nEncrypt) : std::string("Encrypt"),
                           CTX::CEncrypt::GetType(pEncrypt.Get()), entered, out);
    }
    PDF::CObjectPtr pInfo = (*pTrailer)["Info"];
    if (!pInfo.IsNull() && pInfo->IsDictionary()) {
        const int nInfo = pInfo->IsIndirect() ? pInfo->GetObjNumber() : 0;
        nLines += WalkFrom(pInfo.Get(), nInfo, nInfo > 0 ? std::to_string(nInfo) : std::string("Info"), &InfoType(),
                           entered, out);
    }
    return nLines;
}

namespace {

// The Fields test comes before the classification and overrides it. Fields merged with their
// widget print the same word as plain ones.
const char* FieldKindText(PDF::CObject* pField) {
    if (!(*pField)["Fields"].IsNull())
        return "none";
    switch (PDF::GetSchemaFieldType(pField)) {
    case PDF::eSchemaTerminal:
    case PDF::eSchemaFieldWidget: return "terminal";
    case PDF::eSchemaSignatureField:
    case PDF::eSchemaSignatureWidget: return "signature";
    default: return "non-terminal";
    }
}

}  // namespace

long ListFields(PDF::CObject* pCatalog, std::ostream& out) {
    if (!pCatalog || !pCatalog->IsDictionary())
        return 0;
    PDF::CObjectPtr pAcroForm = (*pCatalog)["AcroForm"];
    if (pAcroForm.IsNull() || !pAcroForm->IsDictionary())
        return 0;
    long nLines = 0;
    std::unordered_set<int> listed;
    std::unordered_set<const PDF::CObject*> listedDirect;
    // Arrays still to list, with their depth; the first element of an array is listed first.
    std::vector<std::pair<PDF::CObjectPtr, int>> stack;
    // The entry may be missing; the test at the top of the loop drops null values and those that
    // are not arrays, which also covers the Kids pushed later.
    stack.emplace_back((*pAcroForm)["Fields"], 0);
    while (!stack.empty()) {
        auto [pArray, nDepth] = std::move(stack.back());
        stack.pop_back();
        if (pArray.IsNull() || !pArray->IsArray())
            continue;
        std::vector<PDF::CObjectPtr> kids;
        const int nSize = pArray->GetSize();
        for (int i = 0; i < nSize; ++i) {
            PDF::CObjectPtr pField = (*pArray)[i];
            if (pField.IsNull() || !pField->IsDictionary())
                continue;
            const int nNum = pField->IsIndirect() ? pField->GetObjNumber() : 0;
            // Indirect dictionaries are recognised by number and direct ones by address. A
            // repeated one is skipped together with its Kids, which also ends a loop of Kids that
            // leads back to a parent.
            if (nNum > 0 ? !listed.insert(nNum).second : !listedDirect.insert(pField.Get()).second)
                continue;
            out << (nNum > 0 ? std::to_string(nNum) : std::string("-")) << ' '
                << CTX::GetTypeName(CTX::CFormField::GetType(pField.Get())) << ' ' << FieldKindText(pField.Get())
                << '\n';
            ++nLines;
            if (nDepth + 1 < kMaxDirectDepth)
                kids.push_back((*pField)["Kids"]);
        }
        // Reversed for the same reason as in WalkFrom. All fields of one array are printed before
        // the Kids of its first field.
        for (auto it = kids.rbegin(); it != kids.rend(); ++it)
            stack.emplace_back(std::move(*it), nDepth + 1);
    }
    return nLines;
}

}  // namespace pdfschema
