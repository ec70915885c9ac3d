// What the driver's sources share among themselves.
#pragma once
#include <cstdint>

void tgt_set_override_word(uint32_t value);
