int core_function() {
    return 2;
}
