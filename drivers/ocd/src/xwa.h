// XWA/XWD adapters: their information, firmware updates from S-record
// files and FPGA loads from bitstream files beside the driver, and the
// target supply. Results 0 or an error code.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct XwInfo {
    uint8_t type = 0;
    uint16_t power = 0;
    uint8_t busy = 0;
    uint32_t boot = 0, firm = 0;
    uint16_t firm_id = 0;
    uint8_t fitted = 0, fpga_id = 0, fpga_ver = 0;
    bool self_powered = false;
};
// Reads the information fresh (the boot version first); it stays the last.
int32_t xw_read_info(XwInfo* out);
const XwInfo& xw_last_info();

// One block of an S-record file: start address and bytes.
struct XwBlock {
    uint32_t addr;
    std::vector<uint8_t> data;
};
// A firmware file: its first line skipped, every record checked, blocks of
// at most 0x20000 bytes; false for a damaged file.
bool xw_read_srec(const std::string& path, std::vector<XwBlock>& blocks);
// A loader file: S1-S3 lines checked and gathered into groups of at most
// 2047 bytes; 0, 0x80000000 (cannot be opened) or 0x80000001 (damaged).
int32_t xw_read_loader(const std::string& path, std::vector<XwBlock>& groups);
// A bitstream's configuration data: the offset and length of field 'e''s
// data; false when a field overruns the file or 'e' is missing.
bool xw_bitstream(const std::vector<uint8_t>& file, size_t* at, uint32_t* n);

// The driver's folder (where the settings file lies), ending in '/'.
std::string xw_driver_dir();
// Firmware update from NAME in the driver's folder: FORM 1 (0x2801) or 2
// (0x28F4).
int32_t xw_firmware_update(const char* name, int form);
// FPGA load: a selector, then the file.
int32_t xw_fpga_select(const char* selector);
int32_t xw_fpga_file(const char* name);
// The supply request for MODE (0x10, 0x11 on; anything else off).
int32_t xw_power(uint8_t mode);
// The wait before and after a firmware load (500 ms).
void xw_set_settle_ms(uint32_t ms);
