// The xmptool commands "validate" and "repair".
#pragma once

// Runs "xmptool validate ..." or "xmptool repair ..."; answers the exit code, or -1 when
// argv[1] is neither command.
//
//   xmptool validate --part N [--options BITS] [--pdf] FILE
//   xmptool repair --part N [--options BITS] [--pdf] IN OUT
//
// validate checks the packet against the built-in schemas of PDF/A part N (1, 2 or 3) and
// the extension schemas that the packet carries (options default 7), prints the findings
// and exits 0 when valid, 8 when not. repair (options default 0x17FF; bit 12 reads the
// packet's extension schemas) writes the repaired packet. Other exit codes: 1 the input
// cannot be read, 2 usage error or not available, 4 the output cannot be written.
int RunSchemaCommand(int argc, char** argv);
