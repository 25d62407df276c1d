// The creator's services for the faces of compound fonts (text/fonts/compoundfont.h).
#include "pdf/creator/creator.h"
#include "pdf/creator/creatorfontdetail.h"
#include "text/fonts/compoundfont.h"

namespace PDF {
namespace {

// Lets the compound-font code work with a creator through an interface: each method casts the
// document to CCreator, and a null document or one of another class gives false or nullptr.
class CCreatorCompoundServices : public ICompoundFontServices {
public:
    bool IsCreator(CDocument* pDocument) override { return dynamic_cast<CCreator*>(pDocument) != nullptr; }
    CFont* CreateFont(CDocument* pDocument, IByteStream* pProgram, const unsigned short* szName,
                      const char* szEncoding, bool bSubset, bool bEmbed) override {
        auto* pCreator = dynamic_cast<CCreator*>(pDocument);
        return pCreator != nullptr ? pCreator->CreateFont(pProgram, szName, szEncoding, bSubset, bEmbed) : nullptr;
    }
    bool CompleteFont(CDocument* pDocument, CFont* pFont) override {
        auto* pCreator = dynamic_cast<CCreator*>(pDocument);
        return pCreator != nullptr && pFont != nullptr && pCreator->CompleteSimpleFont(pFont);
    }
};

CCreatorCompoundServices g_compoundServices;

} // namespace

// Registers the address of the one object, not a copy. The object has no state and static storage,
// so different documents can share it until the program ends.
void InstallCompoundFontServices() {
    SetCompoundFontServices(&g_compoundServices);
}

} // namespace PDF
