// What the load-module walks share: the walk state, entering address-list
// entries and file records, and the finishing sort.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "lmf_format.h"
#include "sym_tables.h"

struct SymWalk {
    SymProgRec& prog;
    uint32_t index; // file-cache entry
    SymFileRec* file = nullptr;
    bool naming0 = false; // untyped names lose their leading underscores
};

// Sets naming0 from the information record of the first program slot.
void symWalkNaming(SymWalk& w);
// Adds one address-list entry (none for the SFR area 0xFF00-0xFFFF): 0 or
// 0xB009. added tells whether an entry was appended.
ErrCode symAddEntry(SymWalk& w, const LmfSymEntry& s, const std::string& name, uint32_t i,
                    uint8_t cls, bool withFile, bool* added = nullptr);
// A file record of a full name (split after its last backslash or slash).
std::unique_ptr<SymFileRec> symNewFile(const std::string& full, uint32_t first, uint32_t end,
                                       uint32_t kind);
SymFileRec* symEnterFile(SymProgRec& p, std::unique_ptr<SymFileRec> f);
// The program's file record of a name (any letter case), or null.
SymFileRec* symFindFile(SymProgRec& p, const std::string& name);
// Sorts the address list by address.
void symFinishWalk(SymProgRec& p);
// Writes one line record: 0 or 0xB017.
ErrCode symPutLine(uint32_t addr, uint16_t line, uint16_t kind);
