// The C functions an OCR engine plug-in ("*.ocr") exports. Texts are NUL-terminated; UTF-16
// texts are arrays of 16-bit units; texts returned stay owned by the plug-in. Required:
// PdfOCRGetEngineName, PdfOCRGetVersion (which must answer PDFA_OCR_SDK_VERSION of
// ocr/ocrsdkversion.h exactly), one of the two creation functions, PdfOCRDestroyEngine and
// PdfOCRGetErrorMessage.
#pragma once

#include "ocr/ocrengine.h"

#define PDFA_OCR_EXPORT extern "C" __attribute__((visibility("default")))

PDFA_OCR_EXPORT void PdfOCRInitialize();
PDFA_OCR_EXPORT const char* PdfOCRGetEngineName();
PDFA_OCR_EXPORT int PdfOCRIsInstalled();
PDFA_OCR_EXPORT const char* PdfOCRGetVersion();
PDFA_OCR_EXPORT TIFF::COCREngine* PdfOCRCreateEngine();
PDFA_OCR_EXPORT TIFF::COCREngine* PdfOCRCreateEngineWithParams(const unsigned short* params);
PDFA_OCR_EXPORT void PdfOCRDestroyEngine(TIFF::COCREngine* engine);
PDFA_OCR_EXPORT const unsigned short* PdfOCRGetErrorMessage();
