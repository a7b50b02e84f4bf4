// A library that a test drummer needs and does nothing: where it is found
// from, and whether it is mapped at all, is what the tests look at.
extern "C" __attribute__((visibility("default"))) int tdPayload() { return 1; }
