// Linked into the test programs and the programs of sanitizer builds: leaks of third-party
// libraries that keep caches for the life of the process are not ours to report.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\nleak:libdbus-1\nleak:swrast_dri.so\n";
}
