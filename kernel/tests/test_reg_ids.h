// Register ids of the sample chips' register table that the tests use.
#pragma once
#include <cstdint>

inline constexpr uint16_t kPc = 512, kSp = 513;
