// The monitor image generator: an Intel HEX text of filler code, the
// version word at 0xBFF0 and the two port bytes at 0xC0A6 and 0xC0C6.
#pragma once
#include <cstdint>
#include <string>

constexpr uint32_t kPodMonVersion = 0x01080000;

// One record line (without its end) of TYPE at ADDR.
std::string podmon_record(uint8_t type, uint16_t addr, const uint8_t* data, uint8_t n);
// The whole image with VERSION at 0xBFF0.
std::string podmon_image(uint32_t version = kPodMonVersion);
// The byte that the image puts at monitor address A, or -1.
int podmon_byte(uint32_t a, uint32_t version = kPodMonVersion);
