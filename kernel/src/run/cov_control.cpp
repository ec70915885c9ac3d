// Not yet built: coverage memory is left as the driver has it.
#include "cov_control.h"

uint32_t covInit() {
    return 0;
}
uint32_t covReset() {
    return 0;
}
