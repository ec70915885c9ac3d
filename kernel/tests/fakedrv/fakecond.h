// The fake driver's event conditions, hardware breaks, event links and DMM
// entries (fakecond.cpp), called from the dispatch of fakedrv.cpp.
#pragma once
#include <cstdint>
#include <vector>

// Carries out a condition call: true with its answer, false when the call
// is not one of these.
bool fakeCondBehave(int idx, const uint64_t* a, bool running, int32_t* rc);
// The bytes of the records and lists a condition call points to.
std::vector<uint8_t> fakeCondRecord(int idx, const uint64_t* a);
// Forgets every held condition and the last break's events.
void fakeCondReset();
