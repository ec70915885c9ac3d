// The chip's mask options at the session's edges: re-applied after the
// connection, the exit hook, and the Mask Option dialog for the Option menu.
#pragma once
#include <mvxcore.h>

#include <cstdint>

// The kernel calls the re-application makes (the kernel's own by default).
struct moKernelCalls {
    ErrCode (*getTermName)(int32_t index, char* out);
    ErrCode (*getStatus)(int32_t index, char* terminal, char* option);
    ErrCode (*setMaskOpts)(int32_t count, const char* const* terminals, const char* const* options);
};
moKernelCalls& moCalls();

// Every terminal's current option handed back to the kernel: 0 (also
// without mask options), -1 on any failure (nothing is then sent).
int moApplyAtConnect();
// Nothing to do at exit; 0.
int moOnExit();
// Option > Mask Option...: the modal dialog; 0 whatever it answers.
int moRunMaskOptionDlg();
