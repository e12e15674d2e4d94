// The library of the Qt-wall check's "dialogs" cases: plain code in a folder that may hold UI
// libraries, which reaches Qt only when it is marked UI.
int core_function() {
    return 2;
}
