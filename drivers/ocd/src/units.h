// The code-flash units of ex_socunitinfo2, answered from the device file.
#pragma once
#include <cstdint>

#define UNIT_FLASH_SUMMARY 0x120
#define UNIT_FLASH_ENDS 0x121

// EX_REF only (else 0x0400): the five summary words, *count 5.
int32_t units_flash_summary(uint16_t fn, uint16_t* count, uint32_t* words);
// EX_REF only: the block ends, *count the number of blocks (0 when the
// device file has none); 0x0105 when a block's end is missing. The caller
// gives room for every block.
int32_t units_flash_ends(uint16_t fn, uint16_t* count, uint32_t* words);
