// How tapsutil opens and closes an area of the TAPSTICK2's flash: the
// enter command, or, for an upper area of firmware older than 6.00, a
// loader from the new image placed into the adapter's RAM first.
#pragma once
#include <flash.h>

#include <cstdint>

// The version number of a version reply (52 bytes), or -1.
int adpVersionOf(const uint8_t* reply);
extern const FlashAreaHooks kAdapterAreaHooks;
