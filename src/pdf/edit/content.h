// The element writer: turns elements back into content operators, emitting only the
// restores, saves, matrices and clips needed to get from the chain written so far to
// each element's chain; and the copying of elements into another document.
#pragma once

#include "base/object.h"
#include "docmodel/interfaces/interfaces.h"
#include "docmodel/interfaces/operator.h"
#include "pdf/edit/copier.h"
#include "pdf/edit/elements.h"

namespace PDF::Edit {

class CContent : public BSE::CObject, public DOC::IGenerator<BSE::CObjectPtr<CElement>> {
public:
    explicit CContent(DOC::IContentStream* content);
    bool IsValid() const override { return true; }

    // False when a generator is already set.
    bool Begin(DOC::IGenerator<DOC::COperator>* generator);
    // Writes one element; nothing without a generator.
    void Put(const BSE::CObjectPtr<CElement>& element) override;
    // Closes every open save; false without a generator.
    bool End(bool releaseGenerator);

    DOC::IContentStream* GetContent() const { return m_pContent.Get(); }

private:
    BSE::CObjectPtr<DOC::IContentStream> m_pContent;
    BSE::CObjectPtr<CElementStateCtm> m_pBase;
    BSE::CObjectPtr<DOC::IGenerator<DOC::COperator>> m_pGenerator;
    BSE::CObjectPtr<CElementState> m_pWritten;
};

// A copy of the element's chain for the copier's target; its terminal state.
BSE::CObjectPtr<CElementStateTerminal> CopyStateChain(ICopier* copier, CElement* element);
// None when the operator cannot be copied (traced).
BSE::CObjectPtr<CElement> CopyElement(ICopier* copier, CElement* element);
// None when the soft mask cannot be copied or the group cannot be made (traced).
BSE::CObjectPtr<CElement> CopyGroupElement(ICopier* copier, CGroupElement* element);

} // namespace PDF::Edit
