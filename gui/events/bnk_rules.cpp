// Bank address rules over SymGetBkArea and SymIsInBkArea.
#include "bnk_rules.h"

#include <mvxcore.h>

namespace {

// Judges target addresses in two ranges: up to 0xFFFF the answer comes without asking for the bank
// area, above it the upper 16 bits are the bank number and the lower 16 the offset, checked
// against the area the kernel reports. Nothing is kept between calls, so they may come in any
// order. The functions at the end give fixed answers.
struct BankArea {
    uint32_t first = 0, last = 0, size = 0, lastEnd = 0;
    uint8_t lastBank = 0;
};

bool readArea(BankArea* a) {
    return SymGetBkArea(&a->first, &a->last, &a->size, &a->lastBank, &a->lastEnd) == 0;
}

bool bankMode() {
    BankArea a;
    return readArea(&a) && a.lastBank != 0;
}

bool inBank(uint32_t addr) {
    return SymIsInBkArea(addr) == 0;
}

// The last offset of the address's bank: the last bank ends early.
uint32_t bankEndOf(const BankArea& a, uint32_t addr) {
    // With lastBank 3, last 0xFFFF and lastEnd 0x7FFF, 0x21234 gives 0x2FFFF but 0x31234 gives
    // 0x37FFF.
    return (addr & 0xFFFF0000u) + ((addr >> 16) == a.lastBank ? a.lastEnd : a.last);
}

} // namespace

int bnkAddrDigits() {
    return bankMode() ? 5 : 4;
}
int bnkAddrDigitsB() {
    return bnkAddrDigits();
}

uint32_t bnkGetMaxAddr() {
    BankArea a;
    if (!readArea(&a)) return 0xFFFF;
    // Counts the last bank as a full 64K even if it ends early, so bnkIsValidAddr also asks
    // inBank.
    return (uint32_t(a.lastBank) << 16) | 0xFFFF;
}
uint32_t bnkGetMaxAddrB() {
    return bnkGetMaxAddr();
}

uint32_t bnkClampAddr(uint32_t addr) {
    const uint32_t top = bnkGetMaxAddr();
    return addr > top ? top : addr;
}

int bnkIsValidAddr(uint32_t addr) {
    if (addr <= 0xFFFF) return 1;
    return bankMode() && addr <= bnkGetMaxAddr() && inBank(addr) ? 1 : 0;
}

int bnkIsAccessibleAddr(uint32_t addr) {
    if (addr <= 0xFFFF) return 1;
    return bankMode() && inBank(addr) ? 1 : 0;
}
int bnkIsRunnableAddr(uint32_t addr) {
    return bnkIsAccessibleAddr(addr);
}
int bnkIsLinearAddr(uint32_t addr) {
    return bnkIsAccessibleAddr(addr);
}

int bnkIsSameBankRange(uint32_t a, uint32_t b) {
    if (a <= 0xFFFF && b <= 0xFFFF) return 1;
    // One address up to 0xFFFF and one above it always give 0, because their upper halves differ.
    return bankMode() && inBank(a) && inBank(b) && (a >> 16) == (b >> 16) ? 1 : 0;
}

int bnkGetBankEnd(uint32_t addr, uint32_t* end) {
    if (addr <= 0xFFFF) {
        if (end) *end = 0xFFFF;
        return 1;
    }
    BankArea a;
    if (!readArea(&a) || a.lastBank == 0 || !inBank(addr)) return 0;
    if (end) *end = bankEndOf(a, addr);
    return 1;
}

int bnkIsBeyondBankEnd(uint32_t addr) {
    BankArea a;
    if (addr <= 0xFFFF || !readArea(&a)) return 0;
    return addr > bankEndOf(a, addr) ? 1 : 0;
}

int bnkGetBankCount() {
    return 0;
}
int bnkIsExtraAddr(uint32_t) {
    return 0;
}
int bnkIsBankMemAvailable() {
    return 0;
}
int bnkGetBankConfig(void*) {
    return 1;
}
int bnkSetBankConfig(void*) {
    return 1;
}
int frmExtOptionHook() {
    return 1;
}
int frmCmd12516Stub() {
    return 2;
}
