// The emulator information text of the self-test page: product, model,
// revision, firmware and driver versions, and the boards with their
// identifiers and versions, from the page's BoardInfo copy.
#include "selftest.h"

#include <cstring>
#include <strings.h>

namespace {

// Little-endian: bytes 0x34, 0x12 give 0x1234.
uint16_t word16(const uint8_t* info, size_t offset) {
    return uint16_t(info[offset] | info[offset + 1] << 8);
}

// Low word at 44, high word at 46; the bits tested below are 2, 4 and the pair 5-6.
uint32_t flagsOf(const uint8_t* info) {
    return uint32_t(word16(info, 44)) | uint32_t(word16(info, 46)) << 16;
}

// A text field of N bytes that need not end in a zero.
std::string field(const char* text, size_t n) {
    return std::string(text, strnlen(text, n));
}

// A board's id and two version words, each with the part before the point in its high byte.
struct Entry {
    uint16_t id, first, second;
};

Entry entry(const uint8_t* info, int e) {
    // Records are 8 bytes from offset 56, with the last 2 unread: entry 8 starts at 120, so info
    // must hold at least 126 bytes.
    const size_t at = 56 + 8 * size_t(e);
    return {word16(info, at), word16(info, at + 2), word16(info, at + 4)};
}

std::string format(const char* f, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* f, ...) {
    // Longer text is cut at 255 characters.
    char b[256];
    va_list ap;
    va_start(ap, f);
    std::vsnprintf(b, sizeof b, f, ap);
    va_end(ap);
    return b;
}

// With id 3, first 0x0102 and second 0x0A00 the label is followed by a tab and 0003 01.02 0A.00.
std::string fullLine(const char* label, const Entry& e) {
    return label + format("\t%04X %02X.%02X %02X.%02X", e.id, e.first >> 8, e.first & 0xFF,
                          e.second >> 8, e.second & 0xFF);
}

std::string shortLine(const char* label, const Entry& e) {
    return label + format("\t%04X %02X.%02X", e.id, e.first >> 8, e.first & 0xFF);
}

std::string shortTail(const char* label, const Entry& e) {
    std::string s = shortLine(label, e);
    if (e.second) s += format(" %02X.%02X", e.second >> 8, e.second & 0xFF);
    return s;
}

std::string optionBoards(const uint8_t* info) {
    static const char* const kLabels[] = {"\nOption1 Board:", "\nOption2 Board:", "\nOption3 Board:"};
    std::string s;
    for (int i = 0; i < 3; ++i)
        if (entry(info, 2 + i).id != 0) s += shortTail(kLabels[i], entry(info, 2 + i));
    return s;
}

std::string extensionBoards(const uint8_t* info) {
    static const char* const kLabels[] = {"\nExt1 Board:", "\nExt2 Board:", "\nExt3 Board:"};
    std::string s;
    for (int i = 0; i < 3; ++i) {
        const Entry e = entry(info, 5 + i);
        // Both 0 and 0xFFFF leave the line out for entries 5-7.
        if (e.id != 0 && e.id != 0xFFFF) s += shortTail(kLabels[i], e);
    }
    return s;
}

std::string header(const uint8_t* info) {
    const uint16_t model = word16(info, 48), revision = word16(info, 50), firmware = word16(info, 52);
    const uint8_t edition = info[54];
    // Revision 1 is 'A' and edition 1 is 'a'; zero gives '0' and a blank. Firmware 0x0123 with
    // edition 0 prints V1.23.
    const char revisionChar = revision == 0 ? '0' : char(0x40 + revision);
    const char kindChar = firmware == 0 ? '?' : edition ? 'E' : 'V';
    const char editionChar = edition == 0 ? ' ' : char(0x60 + edition);
    // The bracket opened before EXEC is left open; the caller adds its own text and closes it.
    return format(":\t%04X %c   F/W: %c%X.%02X%c    (EXEC: %s", model, revisionChar, kindChar,
                  unsigned(firmware >> 8), unsigned(firmware & 0xFF), editionChar,
                  field(reinterpret_cast<const char*>(info), 8).c_str());
}

} // namespace

bool driverVersionBelow(const uint8_t* info, const char* version) {
    // The ninth byte stays zero and ends the text. The comparison skips the first character and
    // takes four, by character order and not by number: "V1.10" is below "1.20".
    char text[9] = {};
    std::memcpy(text, info, 8);
    return strncasecmp(text + 1, version, 4) < 0;
}

bool isCardProbe(const uint8_t* info) {
    const uint16_t model = word16(info, 48);
    return (model == 3 || model == 0x6000) && (flagsOf(info) & 0x4);
}

// Of the three texts, monitor is shown for ZJQ0 and ZJQ0R, flash for ZJQ0R and executor for ZJQ0S,
// the last two only when not empty.
std::string selfTestInfoText(EmuKind kind, const uint8_t* info, const char* monitor,
                             const char* executor, const char* flash) {
    const std::string head = header(info);
    const std::string mon = field(monitor, 48), exec = field(executor, 48), fw = field(flash, 48);
    const uint32_t flags = flagsOf(info);
    std::string s;
    switch (kind) {
    case EMU_ORBPOD_ZJQ0:
        s = "ORBPOD ZJQ0" + head + ", " + mon + ")" + fullLine("\nMain Board:", entry(info, 0)) +
            shortTail("\nI/O Board:", entry(info, 1)) + optionBoards(info) + extensionBoards(info);
        break;
    case EMU_ORBPOD_ZJQ0R:
        s = "ORBPOD ZJQ0R" + head + ", " + mon + ")";
        if (!fw.empty()) s += "\nZJQ0R Flashfirm: " + fw;
        s += fullLine("\nMain Board:", entry(info, 0)) + shortTail("\nI/O Board:", entry(info, 1)) +
             optionBoards(info) + extensionBoards(info);
        break;
    case EMU_ORBPOD_ZJQ0S:
        s = "ORBPOD ZJQ0S" + head + ")";
        if (!exec.empty()) s += "\n" + exec;
        s += shortTail("\nControl Board:", entry(info, 0)) + shortTail("\nI/O Board:", entry(info, 1));
        break;
    case EMU_ORBPOD_WYQ0:
        if (word16(info, 48) == 3 && (flags & 0x4)) {
            // The first 8 characters of head are the colon, tab, four-digit model, space and
            // revision, so the firmware part is dropped and EXEC is added again.
            s = "CARDPROBE-W" + head.substr(0, 8) +
                format("     (EXEC: %s)", field(reinterpret_cast<const char*>(info), 8).c_str());
            break;
        }
        s = "ORBPOD WYQ0" + head + ")" + fullLine("\nControl Board:", entry(info, 0)) +
            shortLine("\nCPU Board:", entry(info, 1)) + fullLine("\nI/O Board:", entry(info, 2));
        if (flags & 0x10) s += fullLine("\nMemory Board:", entry(info, 4));
        // Bits 5-6 pick the name: flags 0x40 gives 2, the STP board; 0 prints no line, and 3
        // prints both names with question marks.
        if (const uint32_t cov = flags >> 5 & 3) {
            const char* const kNames[] = {"", "\nCoverage", "\nSTP", "\nCoverage? STP?"};
            s += std::string(kNames[cov]) + fullLine(" Board:", entry(info, 3));
        }
        s += extensionBoards(info);
        break;
    case EMU_TAPSTICK_WYQ0:
        s = "ZT-WYQ0TAPS" + head + ")" + shortLine("\nControl Board:", entry(info, 0)) +
            fullLine("\nT-Lane Board:", entry(info, 1));
        break;
    default:
        s = "ORBPOD ????" + head + ")" + fullLine("\nBoard1:", entry(info, 0));
        // An unlisted kind prints all nine entries, Board1 to Board9, without testing their ids.
        for (int e = 1; e <= 8; ++e)
            s += fullLine(format("\nBoard%d:", e + 1).c_str(), entry(info, e));
        break;
    }
    return s;
}
