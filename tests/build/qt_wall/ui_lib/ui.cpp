// The Qt-wall check's UI library, linked to the stand-in Qt target, that the cases' libraries
// reach or not.
int ui_function() {
    return 1;
}
