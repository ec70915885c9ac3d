// Event links: what the other kinds read of a link entry.
#pragma once
#include "brk_table.h"

inline const BrkELink& brkLinkOf(const BrkEntry& e) {
    return *reinterpret_cast<const BrkELink*>(e.rec.data());
}
