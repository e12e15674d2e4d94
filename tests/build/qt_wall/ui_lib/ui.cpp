int ui_function() {
    return 1;
}
