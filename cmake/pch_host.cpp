// The one source of a precompiled-header host target (see sw_precompiled_headers): the
// header is built for this target and reused by the others of its kind.
int main() {
    return 0;
}
