// The decoded samples of one image (an XObject or an inline image) written as PGM, PPM or PAM,
// shared by the commands that reach images in different ways.
#pragma once

#include "base/errorcontext.h"
#include "images/object/image.h"
#include "pdf/document/document.h"

namespace imgtool {

// OPTIONS are those of the samples command ([--rgb|--gray|...] and its argument). Answers the
// exit code: 0 written, 1 failed, 2 a wrong option.
int WriteImageSamples(PDF::CImage& image, PDF::CDocument& document, BSE::IErrorContext* pContext, const char* szOut,
                      int nOptions, char** options);

} // namespace imgtool
