// An empty library that carries GTK 2's soname ("libgtk-x11-2.0.so.0") for
// the test drummer that must look like a GTK 2 plug-in. It holds no GTK
// code: nothing here may ever run.
extern "C" __attribute__((visibility("default"))) int tandorGtk2StandIn() {
    return 0;
}
