#include "pdf/document/doccopier.h"

namespace PDF {

template class CDocumentCopierT<CObjectCopier>;

} // namespace PDF
