// What the driver's sources share among themselves.
#pragma once
#include <cstddef>
#include <cstdint>

// Passes a batch about to be written to the USB log when it is open.
void usblog_batch(const uint8_t* p, size_t n);
// ex_getstatus's operation on an ExStatus record.
int32_t pod_get_status(void* rec);

struct FrameCall;
// The operation behind a memory-side export code, or null.
int32_t (*pod_mem_op(uint8_t code))(const FrameCall& c);
// The memory map's kind at L (3, 6 or 255) with its run end.
uint8_t pod_map_kind(uint32_t l, uint32_t* end);
int32_t pod_op_initimem(const FrameCall& c);
int32_t pod_op_initimem2(const FrameCall& c);
int32_t pod_op_mapping(const FrameCall& c);
int32_t pod_op_montimeout(const FrameCall& c);
int32_t pod_op_memread(const FrameCall& c);
int32_t pod_op_memwrite(const FrameCall& c);
int32_t pod_op_memfill(const FrameCall& c);
int32_t pod_op_memcopy(const FrameCall& c);
int32_t pod_op_memsearch(const FrameCall& c);
int32_t pod_op_memcompare(const FrameCall& c);
int32_t pod_op_maskopt2(const FrameCall& c);

// Mode 1 of a memory or register call: a running program stopped for the
// access and resumed after it. For memory (MEMORY), a stop the monitor
// answers 0x0301 goes on without one, and a stop refreshes the memory cache.
struct PodPause {
    bool stopped = false;
    int32_t begin(unsigned mode, bool memory);
    // RC, or the resume's error when RC is 0.
    int32_t end(int32_t rc);
};
