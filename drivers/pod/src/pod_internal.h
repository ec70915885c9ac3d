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
