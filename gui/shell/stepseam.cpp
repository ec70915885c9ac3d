// Stand-ins for the kernel's ExcSingleStep and ExcNextStep (see stepseam.h).
#include "stepseam.h"

#include "stubs/stubs.h"

namespace {
uint32_t g_answer = 0;
} // namespace

uint32_t runKernelSingleStep(uint16_t unit, uint16_t count) {
    stubRecord("ExcSingleStep", unit, count);
    return g_answer;
}

uint32_t runKernelNextStep(uint16_t unit, uint16_t count) {
    stubRecord("ExcNextStep", unit, count);
    return g_answer;
}

void stubSetStepAnswer(uint32_t code) {
    g_answer = code;
}
