// Whether an address lies in a real-time RAM monitor area.
#pragma once
#include <cstdint>

class CNumValue;

int rrmIsAddrMonitored(uint32_t address);
int rrmIsValueInArea(const CNumValue& address);
