/*
 * Runs the install and register calls of the program's layers one after another, from colour
 * management to the signature handler. It takes no arguments, reports no result and keeps no state
 * of its own.
 */
#include "converter/startup.h"

#include "annotations/annotation.h"
#include "annotations/formfield.h"
#include "colour/families.h"
#include "colour/services.h"
#include "fonts/installed/fontcollection.h"
#include "images/codecs/pdf/codecpdf.h"
#include "images/object/image.h"
#include "linearizer/pdfontdata.h"
#include "linearizer/pdldriver.h"
#include "pdf/content/contentparser.h"
#include "pdf/content/pathtoimage.h"
#include "pdf/creator/creator.h"
#include "pdf/document/document.h"
#include "schema/formclassify.h"
#include "signature/pkcs11/session.h"
#include "signature/revocation/validation.h"
#include "signature/service/session.h"
#include "converter/signaturehandler/handler.h"
#include "text/cmaps/cmapencoding.h"

namespace PDF {

// There is no guard here against a second call: it runs the whole list again, so each installer
// must itself tolerate being repeated. A new entry has to keep to that too.
void InstallConverterServices() {
    DOC::InstallColorManagement();
    InstallColorSpaceFamilies();
    InstallCMapEncodings();
    InstallDocumentServices();
    CImage::InstallFilterServices();
    InstallContentServices();
    InstallPathRaster();
    InstallCreatorServices();
    InstallPDFCodec();
    PDLInstallLinearizedWriter();
    PDInstallStandardFonts();
    InstallInstalledFonts();
    InstallAnnotationServices();
    InstallFormFieldServices();
    CTX::InstallFormFieldClassification();
    SIGSVR::RegisterProvider();
    CrypTokI::RegisterProvider();
    SIG::InstallValidationInformation();
    SIG::InstallSignatureHandler();
}

} // namespace PDF
