// ex_initimem: the chip's internal memory sizes.
#pragma once
#include <drvframe.h>

int32_t imem_op_initimem(const FrameCall& c);
