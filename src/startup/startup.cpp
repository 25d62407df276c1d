/*
 * Connects the library's layers at start-up: a single function runs one installer after another,
 * each belonging to the module that provides the service. It takes no arguments, keeps no state of
 * its own and hands no result back, so a caller cannot learn from it whether a step failed.
 */
#include "startup/startup.h"

#include "annotations/annotation.h"
#include "annotations/formfield.h"
#include "converter/signaturehandler/handler.h"
#include "docmodel/editcopier.h"
#include "fonts/installed/fontcollection.h"
#include "images/codecs/pdf/codecpdf.h"
#include "images/object/image.h"
#include "linearizer/pdfontdata.h"
#include "linearizer/pdldriver.h"
#include "pdf/content/charprocbbox.h"
#include "pdf/content/pathtoimage.h"
#include "pdf/creator/creator.h"
#include "pdf/document/document.h"
#include "render/spangenerators.h"
#include "schema/formclassify.h"
#include "signature/pkcs11/session.h"
#include "signature/revocation/validation.h"
#include "signature/service/session.h"
#include "text/cmaps/cmapencoding.h"
#include "text/fonts/font.h"

namespace PDF {

// There is no guard against a second call: the installers simply run again. That repeating changes
// nothing therefore rests on each installer, including one added later.
void InstallServices() {
    InstallCMapEncodings();
    InstallDocumentServices();
    CImage::InstallFilterServices();
    InstallCharProcBBoxComputer();
    InstallPathRaster();
    InstallCreatorServices();
    InstallPDFCodec();
    PDLInstallLinearizedWriter();
    // Not a hook: the linearizer's shared encodings and fonts.
    PDInstallStandardFonts();
    InstallInstalledFonts();
    InstallAnnotationServices();
    InstallFormFieldServices();
    CTX::InstallFormFieldClassification();
    PDFDOC::InstallContentEditing();
    InstallSpanGenerators();
    SIGSVR::RegisterProvider();
    CrypTokI::RegisterProvider();
    SIG::InstallValidationInformation();
    SIG::InstallSignatureHandler();
}

} // namespace PDF
