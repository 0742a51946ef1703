// Under LeakSanitizer: fontconfig keeps a cache for the life of the process that it never
// frees, which Qt's text layout fills on first use. That is the system library's, not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
