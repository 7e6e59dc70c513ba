// Linked into the tests of a leak-checked sanitizer build only. The GL driver unloads its modules
// before the exit-time leak check, and a leak inside an unloaded module has no name to match in
// tests/lsan.supp; keeping every module loaded to the end keeps the names.
int dlclose(void* handle) {
    (void)handle;
    return 0;
}
