// Reading call-trace records back in tests: the record that ended last and
// its fields in a short form.
#pragma once
#include <ctrc.h>

#include <cstdint>
#include <string>

// The record that ended last in section S.
inline std::string ctrcLastRecord(const uint8_t* s) {
    const int end = int(s[CTRC_OFF_WPOS] | s[CTRC_OFF_WPOS + 1] << 8) - 1;
    int from = end - 1;
    while (from > 0 && s[from - 1])
        --from;
    return from < 0 ? std::string() : std::string(reinterpret_cast<const char*>(s + from), size_t(end - from));
}

// The export code of record R (its header's code byte less 128).
inline int ctrcRecordCode(const std::string& r) {
    return r.size() > 3 ? (uint8_t(r[3]) + 128) % 256 : -1;
}

// The fields of record R after its header as "id=value;..." with decimal
// ids; a dump's lines follow its "id=" (" 01 02"), a cut dump ends in "~".
// Identifiers 0 and 256 (written without one) do not occur in these records.
inline std::string ctrcFields(const std::string& r) {
    std::string out;
    size_t at = r.find("\x5E\xFF");
    if (at == std::string::npos) return out;
    at += 2;
    while (at < r.size()) {
        if (r.compare(at, 2, "\x5E\xFE") == 0) {
            out += "~";
            at += 2;
            continue;
        }
        size_t end = r.find('\x5E', at + 1);
        if (end == std::string::npos) end = r.size();
        const std::string line = r.substr(at, end - at);
        if (!line.empty() && line[0] == '\x5E' && line.size() >= 3) {
            const int id = (uint8_t(line[1]) - 0x40) * 256 + uint8_t(line[2]);
            if (!out.empty()) out += ";";
            out += std::to_string(id) + "=" + line.substr(3);
        } else {
            out += line; // a dump line: " XX XX"
        }
        at = end + 2;
    }
    return out;
}
