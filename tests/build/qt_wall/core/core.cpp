// The computation library of the Qt-wall check's "core" case: plain code that the case links
// to Qt or not, to see configuring fail exactly when it reaches Qt.
int core_function() {
    return 2;
}
