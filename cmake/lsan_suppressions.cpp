// Linked into the test programs and the programs of sanitizer builds: leaks of third-party
// libraries that keep caches for the life of the process are not ours to report. GLib's
// (under Qt's event loop) come with no frame of ours: the unwinder stops in GLib.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\nleak:libdbus-1\nleak:swrast_dri.so\nleak:libglib-2.0.so\n";
}
