// Not yet built: the loaded-program table stays empty.
#include "fio_prog.h"

uint32_t fioInit() {
    return 0;
}
uint32_t fioReset(uint32_t) {
    return 0;
}
void fioExit() {}
uint32_t fioGetAddr2Prog(uint32_t, uint32_t*) {
    return 0xC00B;
}
uint32_t fioProgOfFile(const char*) {
    return 0;
}
