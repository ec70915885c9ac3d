// ex_initimem: the chip's internal memory sizes.
#pragma once
#include <drvframe.h>

int32_t imem_op_initimem(const FrameCall& c);
// ex_initimem2: mode 1 reads the sizes back from the memory windows.
int32_t imem_op_initimem2(const FrameCall& c);
