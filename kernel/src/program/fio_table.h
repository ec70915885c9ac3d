// The loaded-program table: registration by the downloads and the internal
// query of the table.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "lmf_format.h"
#include "mvxcore.h"

// One section of a module to register, as its header gives it.
struct FioNewSection {
    std::string name;
    LmfSectHeader head;
    std::vector<LmfBlock> blocks;
};
// Registers the program of a module under the number that the same file
// has, or the lowest free one; it becomes the current program. Sections of
// size 0 are left out. 0, 0xC016 (20 registered), 0xC00C (no separator in
// the path) or 0xC009.
ErrCode fioRegister(const char* fullPath, uint32_t progValue,
                    const std::vector<FioNewSection>& sections, const uint8_t info[48],
                    uint32_t* number);
// The 20 slots; 0xC00C for a null output.
ErrCode fioGetTable(FioProgEntry** table);
// The program of a file name ("." and "-": the first entry in use); 0 when
// none matches.
uint32_t fioProgOfFile(const char* file);
uint32_t fioCount();
uint32_t fioCurrent();
