// Mask and emulation options of the emulator: the driver's two lists of
// terminals and their options, fetched once per session, walked by the
// device file's terminal counts and never beyond the bytes the driver gave.
#include "cfg_options.h"

#include "err_codes.h"
#include "log.h"
#include "mvxcore.h"

#include <cstring>
#include <new>
#include <strings.h>
#include <vector>

namespace {

constexpr uint32_t kName = 32;
constexpr uint32_t kHead = 40;

// One option list as the driver gave it.
std::vector<uint8_t> g_mask, g_emu;

// The device file's terminal records of one kind; multi counts only the
// terminals with more than one option.
bool terminals(uint16_t kind, uint32_t* count, bool multi = false) {
    uint16_t n = 0;
    void* p = nullptr;
    if (DevGetDevData(25, &n, &p) != 0) return false;
    const auto* zt = static_cast<const DevSecZT*>(p);
    *count = 0;
    for (uint16_t i = 0; zt && i < n; ++i)
        if (zt[i].kind == kind && (!multi || zt[i].count > 1)) ++*count;
    return true;
}

uint16_t get16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// Record number index of a list, or null when it (or a record before it)
// does not fit in the list's bytes.
uint8_t* record(std::vector<uint8_t>& list, uint32_t index) {
    size_t off = 0;
    for (uint32_t i = 0;; ++i) {
        if (list.size() - off < kHead) return nullptr;
        const size_t len = kHead + size_t(kName) * get16(&list[off + 34]);
        if (list.size() - off < len) return nullptr;
        if (i == index) return &list[off];
        off += len;
    }
}

uint16_t options(const uint8_t* rec) {
    return get16(rec + 34);
}
const uint8_t* optionName(const uint8_t* rec, uint32_t i) {
    return rec + kHead + kName * i;
}

// Copies a 32-byte name field into a 32-byte output, always terminated.
void copyName(char* out, const uint8_t* field) {
    size_t n = 0;
    while (n < kName - 1 && field[n])
        ++n;
    std::memcpy(out, field, n);
    out[n] = 0;
}

bool nameIs(const uint8_t* field, const char* name) {
    char own[kName + 1] = {};
    std::memcpy(own, field, kName);
    return name && strncasecmp(own, name, kName) == 0;
}

// The first of the first count records whose terminal name is name.
uint8_t* findTerminal(std::vector<uint8_t>& list, uint32_t count, const char* name) {
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t* r = record(list, i);
        if (!r) return nullptr;
        if (nameIs(r, name)) return r;
    }
    return nullptr;
}

// The option request of items 0x202 and 0x205.
ErrCode sendOption(uint16_t item, const char* terminal, const char* option) {
    char req[2 * kName] = {};
    if (terminal) std::strncpy(req, terminal, kName - 1);
    if (option) std::strncpy(req + kName, option, kName - 1);
    uint16_t size = 16;
    return CfgSocUnitInfo2(0, item, &size, req) == 0 ? 0 : kMapNoTerminal;
}

ErrCode fetch(uint16_t sizeItem, uint16_t listItem, std::vector<uint8_t>& list) {
    list.clear();
    uint32_t size = 0;
    uint16_t word = 1;
    if (CfgSocUnitInfo2(1, sizeItem, &word, &size) != 0) return kDevFormat;
    try {
        // Whole u32 units for the driver; the walk keeps to the bytes given.
        std::vector<uint8_t> room((size_t(size) + 3) / 4 * 4, 0);
        word = uint16_t(room.size() / 4 > 0xFFFF ? 0xFFFF : room.size() / 4);
        if (CfgSocUnitInfo2(1, listItem, &word, room.data()) != 0) return kDevFormat;
        room.resize(size);
        list.swap(room);
    } catch (const std::bad_alloc&) {
        return kDevNoMemory;
    }
    return 0;
}

} // namespace

ErrCode cfgMoLoadLists() {
    // A new session forgets the lists of the last one, also where this
    // driver has none.
    g_emu.clear();
    if (ErrCode rc = fetch(0x200, 0x201, g_mask)) return rc;
    return fetch(0x203, 0x204, g_emu);
}

void cfgMoFreeMask() {
    std::vector<uint8_t>().swap(g_mask);
}

MVX_API ErrCode CfgMoGetTermName(int32_t index, char* out) {
    KLOG_API();
    if (index < 0 || !out) return kMapNoTerminal;
    out[0] = 0;
    uint32_t t = 0;
    if (!terminals(1, &t, true) || uint32_t(index) >= t) return kMapNoTerminal;
    const uint8_t* r = record(g_mask, uint32_t(index));
    if (!r) return kMapNoTerminal;
    copyName(out, r);
    return 0;
}

MVX_API ErrCode CfgMoGetOptName(const char* terminal, int32_t option, char* out) {
    KLOG_API();
    if (option < 0 || !out) return kMapNoTerminal;
    out[0] = 0;
    uint32_t t = 0;
    if (!terminals(1, &t)) return kMapNoTerminal;
    const uint8_t* r = findTerminal(g_mask, t, terminal);
    if (!r || uint32_t(option) >= options(r)) return kMapNoTerminal;
    copyName(out, optionName(r, uint32_t(option)));
    return 0;
}

MVX_API ErrCode CfgMoSetMaskOpts(int32_t count, const char* const* terminals_,
                                 const char* const* options_) {
    if (count < 0 || (count > 0 && (!terminals_ || !options_))) return kMapNoTerminal;
    for (int32_t i = 0; i < count; ++i) {
        // The driver is told before the names are checked here.
        if (ErrCode rc = sendOption(0x202, terminals_[i], options_[i])) return rc;
        uint32_t t = 0;
        if (!terminals(1, &t)) return kMapNoTerminal;
        uint8_t* r = findTerminal(g_mask, t, terminals_[i]);
        if (!r) return kMapNoTerminal;
        uint32_t k = 0;
        while (k < options(r) && !nameIs(optionName(r, k), options_[i]))
            ++k;
        if (k >= options(r) || k > 0xFF) return kMapNoTerminal;
        r[38] = 1;
        r[39] = uint8_t(k);
    }
    return 0;
}

MVX_API ErrCode CfgMoGetStatus(int32_t index, char* terminal, char* option) {
    KLOG_API();
    if (index < 0 || !terminal || !option) return kMapNoTerminal;
    uint32_t t = 0;
    if (!terminals(1, &t)) return kMapNoTerminal;
    terminal[0] = option[0] = 0;
    if (uint32_t(index) >= t) return kMapNoTerminal;
    const uint8_t* r = record(g_mask, uint32_t(index));
    if (!r) return kMapNoTerminal;
    const uint32_t chosen = r[38] ? r[39] : uint32_t(get16(r + 36)) - 1;
    // A default number of 0, or one beyond the options, names no option.
    if (chosen >= options(r)) return kMapNoTerminal;
    copyName(terminal, r);
    copyName(option, optionName(r, chosen));
    return 0;
}

MVX_API ErrCode CfgEmulateGetTermName(int32_t index, char* out) {
    KLOG_API();
    if (!out) return kMapNoTerminal;
    out[0] = 0;
    uint32_t t = 0;
    if (!terminals(2, &t)) return kMapNoTerminal;
    if (index >= 0 && uint32_t(index) >= t) return kMapNoTerminal;
    if (index < 0) return 0;
    const uint8_t* r = record(g_emu, uint32_t(index));
    if (!r) return kMapNoTerminal;
    copyName(out, r);
    return 0;
}

MVX_API ErrCode CfgEmulateGetOptName(const char* terminal, int32_t /*unused*/, char* out) {
    KLOG_API();
    if (!out) return kMapNoTerminal;
    out[0] = 0;
    uint32_t t = 0;
    if (!terminals(2, &t)) return kMapNoTerminal;
    const uint8_t* r = findTerminal(g_emu, t, terminal);
    if (!r) return kMapNoTerminal;
    if (options(r) > 0) copyName(out, optionName(r, 0));
    return 0;
}

MVX_API ErrCode CfgSetEmulate(int32_t count, const char* terminal, const char* option) {
    if (count < 0) return kMapNoTerminal;
    for (int32_t i = 0; i < count; ++i)
        if (ErrCode rc = sendOption(0x205, terminal, option)) return rc;
    return 0;
}
