// Coverage control: what the session calls.
#pragma once
#include <cstdint>

uint32_t covInit();
uint32_t covReset();
