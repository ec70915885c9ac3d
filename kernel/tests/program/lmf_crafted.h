// A crafted load module for the tests and the benchmark: many functions
// whose names all lie in one long string and whose line pointers all lie in
// one long line run, each entering them at a different place.
#pragma once
#include "lmf_format.h"
#include "lmfgen.h"

#include <cstdint>
#include <string>
#include <vector>

// functions: entries of the crafted module; nameLength: the shared name's
// length; lines: the shared run's records. Empty when the generator fails.
inline std::vector<uint8_t> CraftedModule(uint32_t functions, uint32_t nameLength, uint32_t lines) {
    std::string text = "chip 3100\nsection .text 0x1000 code\n  bytes 00 00 00 00\nfile c.c\n";
    text += "func first int 0x1000 4 base=1 close=" + std::to_string(lines + 1) + "\n";
    for (uint32_t i = 1; i <= lines; ++i)
        text += "  line " + std::to_string(i + 1) + " 0x1000\n";
    text += "end\n";
    for (uint32_t i = 0; i < functions; ++i)
        text += "func function_" + std::to_string(i) +
                " int 0x1002 2 base=1 close=2\n"
                "  line 2 0x1002\nend\n";
    std::vector<uint8_t> m;
    std::string error;
    if (!LmfGenBuild(text, false, &m, &error)) return {};
    LmfFileHeader h;
    lmfGet(m.data(), false, &h);
    const size_t strStart = h.symOffset + 20 * size_t(h.symCount);
    const uint32_t nameAt = uint32_t(m.size() - strStart);
    m.insert(m.end(), nameLength, 'n');
    m.push_back(0);
    lmfPut32(&m[strStart], false, uint32_t(m.size() - strStart));
    uint32_t run = 0, seen = 0;
    for (uint32_t i = 0; i < h.symCount;) {
        uint8_t* raw = &m[h.symOffset + 20 * size_t(i)];
        LmfSymEntry s;
        lmfGet(raw, false, &s);
        if ((s.derived & 3) == LMF_DT_FUNC && s.auxCount) {
            uint8_t* aux = raw + 20;
            if (!run) {
                run = lmfGet32(aux + 8, false);
            } else {
                lmfPut32(raw, false, 0);
                lmfPut32(raw + 4, false, nameAt + seen % nameLength);
                lmfPut32(aux + 8, false, run + 8 * (seen % lines));
                ++seen;
            }
        }
        i += 1 + s.auxCount;
    }
    return m;
}
