// Fontconfig keeps its configuration until the process ends; the text layout loads it on first
// use.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }
