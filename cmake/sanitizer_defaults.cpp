// Built-in options of the sanitizer runtime, linked into every program of a sanitizer build
// (CMakeLists.txt). ASAN_OPTIONS in the environment is read after them and may override them.
//
// intercept_tls_get_addr=0: the runtime of the toolchain (GCC 12's libasan) tracks the
// dynamic thread-local blocks of shared objects loaded at run time by intercepting
// __tls_get_addr, and guesses a block's size from a header that glibc before 2.25 put in front
// of it whenever the block starts 16 bytes into a page. Since glibc 2.25 the block is a plain
// malloc() chunk: what lies in front of it is the allocator's own chunk header, so one block in
// about a hundred gets a made-up range (seen: 0x1990-0x1000002a92), and LeakSanitizer's tracer
// dies with signal 11 when it scans that range at exit. The OCR plug-ins load libraries with
// such blocks (libtesseract's dependencies: libgnutls, libgomp, libp11-kit, ...), so any run
// that loads the plug-in folder could fail, depending on nothing but where the heap put the
// block. Without the interception the blocks are still scanned: they are heap chunks reachable
// from the thread's block vector, which the thread control block holds inside the static
// thread-local range LeakSanitizer scans. Leak checking stays on.
// Weak: a program that needs options of its own defines the function itself and includes this
// option (tests/base/test_memory.cpp).
extern "C" __attribute__((weak)) const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
