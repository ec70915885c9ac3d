// The kernel's synchronous steps, reached through this seam until the
// kernel exports them: each records its call and answers 0 (or the answer
// a test sets).
#pragma once
#include <cstdint>

uint32_t runKernelSingleStep(uint16_t unit, uint16_t count);
uint32_t runKernelNextStep(uint16_t unit, uint16_t count);
void stubSetStepAnswer(uint32_t code);
