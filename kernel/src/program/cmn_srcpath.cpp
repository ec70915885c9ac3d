// Not yet built: there are no source-path tables to clear.
#include "cmn_srcpath.h"

uint32_t cmnInit() {
    return 0;
}
uint32_t cmnReset() {
    return 0;
}
uint32_t cmnExit() {
    return 0;
}
