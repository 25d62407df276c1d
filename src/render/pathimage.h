// The raster the content extractor draws its paths as image into, painted by the image
// renderer: fills and strokes go through the renderer's path painting (inflated thin fills,
// one-pixel minimum strokes, dashes and caps, rectangles fitted to whole pixels) into a
// transparent DeviceRGB raster.
#pragma once

#include "base/geometry.h"

namespace PDF {

// Installs the renderer's raster as the extractor's path-raster factory (SetPathRasterFactory).
// Not part of the start-up: called where paths as image are to be rendered by the renderer;
// without it the engine's solid-colour raster of PDF::InstallServices stays.
void InstallRendererPathRaster();

class IPathRaster;
struct SPathPaint;
// The factory InstallRendererPathRaster installs: a raster of width x height pixels over the box,
// the matrix mapping the box's space onto it, or null.
IPathRaster* CreateRendererPathRaster(int nWidth, int nHeight, const BSE::CRect& box, const double matrix[6],
                                      bool bAntialias, const int background[3]);

} // namespace PDF
