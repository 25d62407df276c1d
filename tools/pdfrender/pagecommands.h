#pragma once

// pdfrender page IN PAGE -o OUT [options]: the page through the page renderer into an image file.
int RunPageCommand(int argc, char** argv);
// pdfrender region|steps IN PAGE -o OUT.pam [options]: the page into a 32-bit target, in one
// call or in time slices, written as PAM (RGB_ALPHA).
int RunRegionCommand(int argc, char** argv, bool bSteps);
