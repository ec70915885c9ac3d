// The exports of ocddrvr: the names this driver gives its own bodies are
// declared here, every other name is the first core's body run with this
// driver's ops record (qualified lookup finds the own ones first).
#pragma once
#include <ocd.h>

#include <cstdint>

namespace ocdr_ex {
using namespace ::ocd;
int32_t D_Command(uint32_t code, uint16_t size, void* buf);
int32_t E_Command(uint32_t code, uint16_t size, void* buf);
int32_t ex_mapping(void* req);
int32_t ex_initimem(uintptr_t rec);
int32_t ex_initimem2(uint16_t mode, void* rec);
int32_t ex_boardinfo(void* rec);
int32_t ex_boardinfo2(void* rec);
int32_t ex_memread(void* req);
int32_t ex_memwrite(void* req);
int32_t ex_memfill(void* req);
int32_t ex_memcopy(void* req);
int32_t ex_memsearch(void* req);
int32_t ex_memcompare(void* req);
int32_t ex_regread(uint16_t mode, uint16_t n, void* ids, void* values);
int32_t ex_regwrite(uint16_t mode, uint16_t n, void* ids, void* values);
int32_t ex_sfrread(uint16_t mode, uint16_t byNumber, uint16_t n, void* items);
int32_t ex_sfrwrite(uint16_t mode, uint16_t byNumber, uint16_t n, void* items);
int32_t ex_pincont(uint16_t mode, uintptr_t flags, uintptr_t extra);
int32_t ex_setenv(uint16_t mode, void* env);
int32_t ex_getenv(void* rec);
int32_t ex_getstatus(void* rec);
int32_t ex_clock(uint16_t mode, void* value);
int32_t ex_sysclk(uint32_t a, uint32_t b);
int32_t ex_initexec(void* name, uint16_t mode, void* inf);
int32_t ex_exit(uint16_t mode);
int32_t ex_socunitinfo2(uint16_t mode, uint16_t unit, uintptr_t size, uintptr_t data);
int32_t ex_rrmmapping(uint16_t mode, uintptr_t n, uintptr_t maps);
int32_t ex_rrmread(uint16_t mode, uint32_t addr, uint32_t len, uintptr_t buf, uintptr_t status);
int32_t ex_timeread2(uint16_t mode, void* result);
int32_t ex_evncond2(uint16_t a, uint16_t b, void* c);
int32_t ex_hwbrkevent(uint16_t a, void* b);
int32_t ex_swbrkcond(uint16_t a, uintptr_t b, uintptr_t c);
int32_t ex_run(uint8_t kind, uint32_t addr, uint32_t target);
int32_t ex_stop();
int32_t ex_reset(uint16_t kind);
int32_t ex_step(uint8_t kind, uint16_t count, uint32_t addr, uint32_t low, uint32_t high);
} // namespace ocdr_ex

// The GUI status word that E_Command stores and D_Command gives back (bit 0:
// the flash voltage check takes the target voltage as too low).
uint32_t ocdr_gui_status();
void ocdr_set_gui_status(uint32_t word);
