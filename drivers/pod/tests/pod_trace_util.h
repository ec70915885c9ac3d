// The records of ex_trcread as the trace tests look at them.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

struct TraceRecord {
    uint32_t kind;
    uint8_t body[60];
    uint32_t u32at(int o) const {
        uint32_t v;
        std::memcpy(&v, body + o, 4);
        return v;
    }
    uint16_t u16at(int o) const { return uint16_t(body[o] | body[o + 1] << 8); }
};

// The packed records of BYTES bytes in BUF.
inline std::vector<TraceRecord> traceRecords(const uint8_t* buf, uint32_t bytes) {
    std::vector<TraceRecord> out;
    for (uint32_t off = 0; off < bytes;) {
        TraceRecord r{};
        std::memcpy(&r.kind, buf + off, 4);
        const uint32_t len = r.kind == 1 ? 64 : r.kind == 2 ? 24 : 12;
        std::memcpy(r.body, buf + off + 4, len - 4);
        out.push_back(r);
        off += len;
    }
    return out;
}
