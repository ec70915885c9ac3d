// The flash programming service of the first-core chip.
#include "chip0/flash.h"

#include "chip0/chip0.h"
#include "chip0/layout.h"
#include "link/verbs.h"

#include <cstdio>
#include <cstdlib>

namespace hwsim {

namespace {

uint16_t word(const Chip0& chip, uint32_t at) {
    return uint16_t(chip.read(at) | chip.read(at + 1) << 8);
}

// The flash blocks of the layout. device-side choice: a flat chip has
// df0520's two blocks, 0-0x3FFF and 0x4000-0x7FFF, the device file that
// sessions on it open with.
std::vector<ChipLayout::Range> blocks(const Chip0& chip) {
    if (chip.layout && !chip.layout->flash.empty()) return chip.layout->flash;
    return {{0, 0x3FFF}, {0x4000, 0x7FFF}};
}

// Memory address of a linear flash address (banks from 0x8000 on).
uint32_t address(uint32_t linear) {
    if (linear < 0x8000) return linear;
    return (((linear - 0x8000) / 0x4000) << 16) | (0x8000 + linear % 0x4000);
}

uint8_t runCommand(Chip0& chip, FlashService& s, bool v200) {
    const uint8_t cmd = chip.read(0xFEE2);
    const uint16_t p = word(chip, 0xFEE6);
    const std::vector<ChipLayout::Range> bl = blocks(chip);
    const uint8_t n = chip.read(p + (v200 ? 3 : 7));
    // Address, word count and buffer of the write and read commands.
    const uint32_t at = v200 ? 0 : 1;
    const uint32_t lin =
        chip.read(p + at) | chip.read(p + at + 1) << 8 | chip.read(p + at + 2) << 16;
    if (s.failCmd == cmd &&
        (s.failAt < 0 || uint32_t(s.failAt) == (cmd == 4 || cmd == 15 ? lin : n)))
        return s.failStatus;
    const uint8_t words = chip.read(p + (v200 ? 3 : 7));
    const uint16_t buf = word(chip, p + (v200 ? 4 : 8));
    switch (cmd) {
    case 0:
    case 14:
    case 6:
        return 0;
    case 8:
    case 3: {
        if (n >= bl.size()) return 5;
        for (uint32_t a = bl[n].first; a <= bl[n].last; ++a) {
            if (cmd == 3)
                chip0_program(chip, address(a), 0xFF);
            else if (chip.read(address(a)) != 0xFF)
                return 27;
        }
        if (cmd == 3) s.log.push_back("e " + std::to_string(n));
        return 0;
    }
    case 4: {
        for (uint32_t i = 0; !s.drop && i < 4u * words; ++i)
            chip0_program(chip, address(lin + i), chip.read(uint16_t(buf + i)));
        char e[32];
        std::snprintf(e, sizeof e, "w %x %x", lin, words);
        s.log.push_back(e);
        return 0;
    }
    case 15:
        for (uint32_t i = 0; i < 4; ++i)
            chip.write(uint16_t(buf + i), chip.read(address(lin + i)));
        return 0;
    case 9: {
        // device-side choice: the information bytes are zero but byte 0
        // bit 0 (the boot swap) and byte 5 (the number of blocks, 0 for 256).
        for (uint32_t i = 0; i < 8; ++i)
            chip.write(uint16_t(buf + i), 0);
        chip.write(buf, s.bootSwap ? 1 : 0);
        chip.write(uint16_t(buf + 5), uint8_t(bl.size()));
        return 0;
    }
    default:
        return 5;
    }
}

} // namespace

void flash_run(Chip0& chip, FlashService& s, unsigned version, int first,
               std::vector<uint8_t>& out) {
    if (s.refuse) {
        out.insert(out.end(), {0xE6, 0x00});
        return;
    }
    // device-side choice: the mailbox is read by the monitor that the
    // driver wrote: a first-family one after the connect ladder, so a
    // first-family device file on a second-family chip still programs it.
    if (!first) first = chip.layout && !chip.layout->secondFamily;
    if (first && version < 300) version = 300;
    out.insert(out.end(), {0x46, runCommand(chip, s, version >= 200)});
}

namespace {

unsigned hexNumber(const std::string& t) {
    return unsigned(std::strtoul(t.c_str(), nullptr, 16));
}

std::string flashFail(FlashService& s, const std::vector<std::string>& a) {
    s.failCmd = int(hexNumber(a[2]));
    s.failStatus = uint8_t(hexNumber(a[3]));
    s.failAt = a.size() == 5 ? long(hexNumber(a[4])) : -1;
    return "ok";
}

std::string flashFailOff(FlashService& s, const std::vector<std::string>& a) {
    if (a[2] != "off") return "";
    s.failCmd = -1;
    return "ok";
}

std::string flashRefuse(FlashService& s, const std::vector<std::string>& a) {
    s.refuse = a[2] == "on";
    return "ok";
}

std::string flashBootswap(FlashService& s, const std::vector<std::string>& a) {
    if (a[2] != "on" && a[2] != "off") return "";
    s.bootSwap = a[2] == "on";
    return "ok";
}

std::string flashDrop(FlashService& s, const std::vector<std::string>& a) {
    s.drop = a[2] == "on";
    return "ok";
}

std::string flashLog(FlashService& s, const std::vector<std::string>&) {
    std::string reply = "ok";
    for (const std::string& e : s.log)
        reply += " " + e;
    return reply;
}

std::string flashClear(FlashService& s, const std::vector<std::string>&) {
    s.log.clear();
    return "ok";
}

using FlashVerbFn = std::string (*)(FlashService&, const std::vector<std::string>&);
const Verb<FlashVerbFn> kFlashVerbs[] = {
    {"flash fail", "CMD STATUS [AT]", 2, 3, flashFail},
    {"flash fail", "off", 1, 1, flashFailOff},
    {"flash refuse", "on|off", 1, 1, flashRefuse},
    {"flash bootswap", "on|off", 1, 1, flashBootswap},
    {"flash drop", "on|off", 1, 1, flashDrop},
    {"flash log", "", 0, 0, flashLog},
    {"flash clear", "", 0, 0, flashClear},
};

} // namespace

bool flash_control(FlashService& s, const std::vector<std::string>& a, std::string& reply) {
    if (a.size() < 2 || a[0] != "flash") return false;
    const Verb<FlashVerbFn>* v = findVerb(kFlashVerbs, a);
    reply = v ? v->run(s, a) : "";
    if (reply.empty()) reply = "error flash";
    return true;
}

} // namespace hwsim
