// The start-up of a program that converts: installs the services of every layer.
#pragma once

namespace PDF {

// Installs colour management, colour-space families, CMap encodings, document, image, content,
// path-raster, creator, codec, linearizer, standard-font, installed-font, annotation, form-field
// and form-field classification services, registers the PKCS#11 key provider and
// installs the validation information of signatures. Safe to call more than once.
void InstallConverterServices();

} // namespace PDF
