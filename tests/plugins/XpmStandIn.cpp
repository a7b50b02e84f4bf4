// Stands in for Debian's libXpm.so.4 where a test puts it: the one function
// of it that libXaw.so.7 uses, which nothing calls while a test runs.
extern "C" __attribute__((visibility("default"))) int XpmReadFileToPixmap(void*, unsigned long, const char*, void*,
                                                                           void*, void*) {
    return 1;
}
