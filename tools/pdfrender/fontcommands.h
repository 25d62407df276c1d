#pragma once
// The font commands of pdfrender (argv[1] is the command name).
int RunFontsCommand(int argc, char** argv);
int RunGlyphsCommand(int argc, char** argv);
