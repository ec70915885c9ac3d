// The rich-edit library as the GUI loads it by name ("RICHED20.DLL"). Its
// window class "RichEdit20A" is the layer's own, registered with the other
// controls; the module only has to be there to be found.
extern "C" __attribute__((visibility("default"))) int mvxRichEditVersion() {
    return 2;
}
