// The bank address rules of every window that takes or shows target
// addresses: digits, the highest address, and which addresses may be shown,
// accessed, run to or used in an event. Each call asks the kernel afresh.
#pragma once
#include <cstdint>

// 5 in bank mode, else 4.
int bnkAddrDigits();
int bnkAddrDigitsB();
// (last bank << 16) | 0xFFFF while a bank area is set, else 0xFFFF.
uint32_t bnkGetMaxAddr();
uint32_t bnkGetMaxAddrB();
uint32_t bnkClampAddr(uint32_t addr);
int bnkIsValidAddr(uint32_t addr);
int bnkIsAccessibleAddr(uint32_t addr);
int bnkIsRunnableAddr(uint32_t addr);
int bnkIsLinearAddr(uint32_t addr);
int bnkIsSameBankRange(uint32_t a, uint32_t b);
// 1 and the bank's last address in *END; 0 for an address of no bank.
int bnkGetBankEnd(uint32_t addr, uint32_t* end);
int bnkIsBeyondBankEnd(uint32_t addr);
// Banked memory is not configured from the GUI: constant answers.
int bnkGetBankCount();
int bnkIsExtraAddr(uint32_t addr);
int bnkIsBankMemAvailable();
int bnkGetBankConfig(void* settings);
int bnkSetBankConfig(void* settings);
int frmExtOptionHook();
int frmCmd12516Stub();
