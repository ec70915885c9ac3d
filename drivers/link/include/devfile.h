// The driver's own reading of the chip's device file: the SFR attribute
// tables, word lists, memory descriptions, flash blocks, debug information
// and voltage. The walkers below are shared with the second core's driver.
#pragma once
#include <drvframe.h>

#include <cstdint>
#include <cstdio>
#include <vector>

// The path that stands for no device file.
extern const char kDevfNoFile[];

// ---- Walkers over one opened device file ----
struct DevfDirEntry {
    char tag[2];
    uint16_t count;
    uint32_t offset;
};
// An open device file with its header and directory read; every read is
// checked against the file's size first.
class DevfFile {
  public:
    DevfFile() = default;
    ~DevfFile();
    DevfFile(const DevfFile&) = delete;
    DevfFile& operator=(const DevfFile&) = delete;
    // 0, or kDrvBadFile when it cannot be opened or the header or the
    // directory is short.
    int open(const char* path);
    // LEN bytes at OFF: false when they do not all lie within the file.
    bool read(uint64_t off, void* buf, uint64_t len);
    // COUNT records of SIZE bytes fit in the file from OFF.
    bool fits(uint64_t off, uint64_t count, uint64_t size) const;
    // The first (last = false) or last directory entry of TAG with a count
    // and an offset other than 0; null when absent.
    const DevfDirEntry* find(const char* tag, bool last = false) const;
    const uint8_t* header() const { return header_; }

  private:
    FILE* f_ = nullptr;
    uint64_t size_ = 0;
    uint8_t header_[80] = {};
    std::vector<DevfDirEntry> dir_;
};
// The version text "%c%x.%02x%c" and the device text "%s(%s)" of a header.
void devf_header_texts(const uint8_t* header80, char* version, size_t vsize, char* device,
                       size_t dsize);
// The connection code of a debug-unit code: 17 or 32.
uint8_t devf_conn_code(uint32_t unitCode);

// ---- What the reading keeps ----
struct DevfSfrAttr {
    uint8_t byte_attr;  // attribute for byte and bit access
    uint8_t word_attr;  // attribute for word access
    uint16_t flags;     // access flags of every record at the address, ORed
    uint32_t copied[2]; // the two u32 of the record, not interpreted
    uint16_t read_addr; // alternative read address (SC), 0 = none
    uint16_t usb_block; // the SFR belongs to the USB function block
};
struct DevfName {
    uint16_t addr;
    char name[17];
};
struct DevfArea {
    uint32_t first, last;
    uint16_t kind, attr;
    uint32_t extra;
};
struct DevfBlock {
    uint32_t number, first, last, size;
};
struct DevfFlRecord {
    uint16_t kind, number;
    uint32_t value;
};
struct DevfRange {
    uint32_t first = 0, last = 0;
    bool set = false;
};
struct DevfState {
    char version_text[16] = {};
    char device_text[32] = {};
    DevfSfrAttr page[256] = {}; // 0xFF00-0xFFFF by the low byte
    DevfSfrAttr ext[768] = {};  // 0xF800-0xFAFE by address AND 0x3FF
    bool tables = false;        // the tables above were read
    std::vector<DevfName> sn_names, es_names;
    std::vector<DevfName> list1r, list1w, list2r, list2w;
    bool list1_dropped = false, list2_dropped = false, fixed_routine = false;
    int32_t flpmc = -1, amph = -1, port = -1; // -1: none
    uint8_t usb_state = 0;                    // 2: the chip has the USB function block
    std::vector<DevfArea> areas;              // special areas of 0xF800-0xFAFF
    DevfRange xram, extram, shortaddr;        // MI kinds 3, 13 and 24
    uint32_t rom_end = 0, hsram_start = 0;
    uint32_t bank_first = 0, bank_last = 0;
    uint8_t bank_byte = 0;
    std::vector<DevfBlock> blocks;
    uint32_t block_count = 0, write_unit = 0;
    std::vector<DevfFlRecord> fl;
    bool unlisted_kind = false;
    uint16_t ev_word = 0;
    uint8_t ev_flags = 0;
    uint32_t voltage = 0xFFFFFFFF; // none
    uint32_t unit_code = 0;
    uint8_t pcc_after_reset = 0;
    uint8_t conn_code = 17;
};

// The kept state (read only for the users).
const DevfState& devf_state();
// Frees the tables (ex_exit).
void devf_free();
// Everything read forgotten, as at load (ocd_reset_state).
void devf_reset_all();
// Empties the four word-SFR lists (session open failures and ex_exit).
void devf_reset_word_lists();
// The chip has the USB function block.
bool devf_usb_chip();
// Routine index of a 16-bit SFR for reading (write = false) or writing:
// p + 1 in list 1, r1 + 2q + 1 in list 2, -1 in neither, -2 dropped, -3
// fixed routine.
int devf_routine_index(uint16_t addr, bool write);
// Fits the word lists into the monitor: sets the drop marks.
void devf_fit_word_lists();
// Area kind of an address of 0xF800-0xFAFF: 16 read and write, 17 read
// only, 255 none; *end the area's last address.
uint8_t devf_special_area(uint32_t addr, uint32_t* end);
// 1 or 3 for the two chip cases of the handshake, else 0.
int devf_chip_case();

// The SFR attribute lookups of checked accesses (devf_sfr.cpp); without
// tables every SFR is read and written at its own address. The entry of
// ADDR, null when no tables were read.
const DevfSfrAttr* devf_sfr_attr(uint32_t addr);
// Read of an item of data size SIZE (0 byte, 1 word, 3 bit): true to read
// at *ADDR, false when the item is not read and takes *VALUE.
bool devf_sfr_read_at(uint32_t offset, uint16_t size, uint32_t* addr, uint32_t* value);
// Whether a checked write of the item is made.
bool devf_sfr_writable(uint32_t offset, uint16_t size);
// Width of a bit item: 1 word, 0 byte, 0xFFFF when the tables name neither.
uint16_t devf_sfr_bit_width(uint32_t offset, bool write);

// Single steps, for the tests and the second core's driver.
int devf_read_ev(const char* path);
int devf_read_bs(const char* path);
int devf_read_mi(const char* path);
int devf_read_main(const char* path);
int devf_check_ev(const char* path);
int devf_read_zt(const char* path);
int devf_read_od(const char* path);
