// What the session and the current position call of the loaded-program
// table. The program of a file name is not yet built and finds none.
#include "fio_prog.h"

#include "mvxcore.h"

uint32_t fioInit() {
    return FioInit();
}
uint32_t fioReset(uint32_t program) {
    return program == 0xFFFF ? FioReset(-1, nullptr) : FioReset(1, &program);
}
void fioExit() {
    FioExit();
}
uint32_t fioGetAddr2Prog(uint32_t addr, uint32_t* program) {
    return FioGetAddr2Prog(addr, program);
}
uint32_t fioProgOfFile(const char*) {
    return 0;
}
