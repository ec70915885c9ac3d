// A test module with a symbol that nothing defines: loading must fail.
extern "C" int w32t_nowhere();
extern "C" __attribute__((visibility("default"))) int w32t_id() {
    return w32t_nowhere();
}
