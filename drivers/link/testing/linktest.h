// Helpers for the tests of the shared transport and of the drivers over it.
#pragma once

namespace linktest {

// The radio utility's settings: interface 0 (the radio), baud 3, TARGET,
// and channel 7 unless left out.
void setRadioSettings(const char* target, bool withChannel = true);

} // namespace linktest
