// The fake driver's extended board information (fakeboard2.cpp).
#pragma once
#include <cstdint>

// The model code the board information reports: the scripted one, else DFLT.
uint16_t fakeBoardModel(uint16_t dflt);
// Back to no scripted model and an empty port table.
void fakeBoard2Reset();
