// Core simulator of the second core: one device per simulated CPU.
#pragma once
#include <stdint.h>
#include "bcu_callbacks.h"

namespace zjqsim {

struct Device;

// A new device with every address unmapped and no callbacks; null when it
// cannot be allocated (nothing is left behind then).
Device* createDevice() noexcept;
void destroyDevice(Device* device) noexcept;

// Stores the callbacks; a set that lacks one the simulator calls leaves the
// device unconnected.
void connect(Device& device, const BcuCallbacks& callbacks) noexcept;
bool connected(const Device& device) noexcept;

// Marks first..last (clamped to 0xFFFFF) with the area type of kind.
void set_mapping(Device& device, unsigned kind, unsigned first, unsigned last) noexcept;

// Executes the instruction at *pc with psw as the program status word and
// stores the next address in *pc. Non-zero (and nothing done) when the
// device has no callbacks or pc is null; 2 when a stack frame was refused
// by the write guard (SP moved, no frame bytes written); 3 when the
// instruction is undefined (*pc unchanged).
int step(Device& device, uint32_t* pc, uint8_t psw) noexcept;

} // namespace zjqsim
