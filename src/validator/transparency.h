// Transparency detection for the converter: whether a page brings in transparency through its
// resources (graphics states with soft masks, alpha or blend modes; soft-masked images;
// transparency groups of forms and tiling patterns; Type 3 fonts) or its annotation
// appearances. Only the objects are looked at, never the content, so an unused resource still
// counts. Nothing is reported.
//
// Cycles end: a stream or font met again on the path counts as not using transparency, and an
// object examined once is not examined again within one question (each answers false the
// second time, since a true answer ends the question).
#pragma once

#include "pdf/objects/object.h"

namespace PDF {

bool PageUsesTransparency(const CObjectPtr& pPage);
// The same with the Resources the page inherits given (as GetInheritedEntry finds them).
bool PageUsesTransparency(const CObjectPtr& pPage, const CObjectPtr& pResources);
bool ResourcesUseTransparency(const CObjectPtr& pResources);
bool FormUsesTransparency(const CObjectPtr& pStream);
bool ImageUsesTransparency(const CObjectPtr& pImage);
bool Type3FontUsesTransparency(const CObjectPtr& pFont);

} // namespace PDF
