// The factory of CMap encodings behind CEncoding::Create(name, true).
//
// CMap encodings live in the CMap layer (text/cmaps), which sits above the PDF
// objects and so above this folder; it installs its factory at start-up. Until
// then CEncoding::Create answers null for CMap names (traced).
#pragma once

namespace PDF {

class CEncoding;

// Makes a new encoding of a predefined CMap (a null name means "Identity-H"); the
// caller owns it.
using PFNCreateCMapEncoding = CEncoding* (*)(const char* name);

// Installs the factory (null removes it).
void SetCMapEncodingFactory(PFNCreateCMapEncoding factory);
// The installed factory, or null.
PFNCreateCMapEncoding GetCMapEncodingFactory();

} // namespace PDF
