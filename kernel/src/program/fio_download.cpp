// Download of object files and text images into the target: kind detection,
// the run buffer, the write path with its ROM and bank-address handling, the
// COFF load-module download, and the save of Intel HEX and S-records.
#include "fio_download.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "cfg_target.h"
#include "cmn_file.h"
#include "cmn_interrupt.h"
#include "crn_position.h"
#include "dbg_session.h"
#include "dev_data.h"
#include "drv.h"
#include "err_codes.h"
#include "err_text.h"
#include "fio_flash.h"
#include "fio_table.h"
#include "fio_text.h"
#include "lmf_file.h"
#include "lmf_format.h"
#include "log.h"
#include "mvxcore.h"
#include "sym_detail.h"
#include "sym_file.h"
#include "sym_tables.h"

namespace {

// Capacity of the run buffer, the most that one fioWriteRun call gets from a text image. Binary
// images and section data go in larger pieces of kPiece bytes.
constexpr uint32_t kRunMax = 1024;
constexpr uint32_t kPiece = 16 * 1024;

// Flat-ROM mode, shared by loads and saves. loadFile clears it once the path is resolved and sets
// it again for types 8 to 12; FioSaveObjFile sets it from its type. It keeps its value after the
// call, so dlsend and fioWriteRun act on whatever the last load, save or fioSetFlatRomMode left.
bool g_flatRom = false;

// ---- run buffer ----

// Consecutive bytes waiting to be written.
class RunBuffer {
  public:
    // Has to succeed before the first put(), which copies into the buffer without checking it.
    bool alloc() {
        buf_.reset(new (std::nothrow) uint8_t[kRunMax]);
        return buf_ != nullptr;
    }
    // The bytes of one record: each continues the run or starts a new one.
    int put(uint32_t addr, const uint8_t* bytes, uint32_t n) {
        // A record may straddle two runs. With 1000 bytes held from 0x1000, a 32-byte record at
        // 0x13E8 adds 24 bytes, the full run is flushed, and the last 8 bytes start a new run at
        // 0x1400. A gap or a step backwards in the addresses flushes in the same way.
        while (n) {
            if (len_ && (len_ == kRunMax || addr != start_ + len_)) {
                if (int rc = flush()) return rc;
            }
            if (len_ == 0) start_ = addr;
            const uint32_t k = std::min(n, kRunMax - len_);
            std::memcpy(buf_.get() + len_, bytes, k);
            len_ += k;
            addr += k;
            bytes += k;
            n -= k;
        }
        return 0;
    }
    int flush() {
        // The length is cleared before the write, so a run that failed is dropped and a later
        // flush does not send it a second time.
        const uint32_t n = len_;
        len_ = 0;
        const int rc = n ? fioWriteRun(start_, n, buf_.get()) : 0;
        // -1 is the answer of fioWriteRun when the message pump asks to stop. It is remembered so
        // that readText does not flush again after an interruption.
        if (rc == -1) interrupted_ = true;
        return rc;
    }
    bool interrupted() const { return interrupted_; }

  private:
    std::unique_ptr<uint8_t[]> buf_;
    bool interrupted_ = false;
    uint32_t start_ = 0, len_ = 0;
};

// The driver command function (ex_ns_dbgVMP): 0 or its answer.
int driverCommand(const char* text) {
    // The reply text is discarded; the caller sees only the function's own result.
    char reply[256] = {};
    return KLOG_DRV("ex_ns_dbgVMP()", call_ex_ns_dbgVMP(reinterpret_cast<uintptr_t>(text),
                                                        reinterpret_cast<uintptr_t>(reply)));
}

// The sink of the text readers: the run buffer, and for Intel HEX data above
// 0xFFFF the bank path or the driver-command path.
class RunSink : public FioDataSink {
  public:
    explicit RunSink(bool hex) : hex_(hex) {}
    bool alloc() { return run_.alloc(); }
    int data(uint32_t addr, const uint8_t* bytes, uint32_t count) override {
        // S-record and Tek data go to the run at any address; only Intel HEX data above 0xFFFF
        // takes one of the two special paths.
        if (!hex_ || addr <= 0xFFFF) return run_.put(addr, bytes, count);
        // A current bank number that can be read selects the bank path, and the number is kept to
        // be restored afterwards. If it cannot be read, the record goes out as driver commands.
        uint16_t before = 0;
        if (SymGetBkNo(&before) == 0) return banked(addr, bytes, count, before);
        return commands(bytes, count);
    }
    int end() override { return run_.flush(); }
    bool interrupted() const { return run_.interrupted(); }

  private:
    int banked(uint32_t addr, const uint8_t* bytes, uint32_t count, uint16_t before) {
        uint16_t low = 0, bank = 0;
        // Only the bank is used from this conversion. The run is given the full address, so that
        // records can still join up with those before them.
        if (int rc = SymBK2Addr(addr, &low, &bank)) return rc;
        if (int rc = SymSetBkNo(int16_t(bank))) return rc;
        int rc = run_.put(addr, bytes, count);
        if (rc) return rc;
        return SymSetBkNo(int16_t(before));
    }
    static int commands(const uint8_t* bytes, uint32_t count) {
        static const char* const kPrologue[] = {"OTP 502 FF", "OTP 500 F4", "MWR 2000:0000 00",
                                                "OTP 500 F2"};
        for (const char* c : kPrologue)
            if (int rc = driverCommand(c)) return rc;
        // Sixteen bytes are sent whatever the record's length: after a 10-byte record, six
        // commands carry 00.
        for (uint32_t i = 0; i < 16; ++i) {
            char text[24];
            std::snprintf(text, sizeof text, "MWR 2000:0000 %02X", i < count ? bytes[i] : 0);
            if (int rc = driverCommand(text)) return rc;
        }
        // Only 16 bytes fit: the rest of a longer record is not taken.
        return count > 16 ? kFioChecksum : 0;
    }
    RunBuffer run_;
    bool hex_;
};

// One text image read into the target with its flash collection.
int readText(FILE* f, uint32_t offset, int kind) {
    // Kind 2 is Intel HEX, 3 is Tek and the rest is read as S-records. The flat-ROM kinds 9 to 11
    // have already been reduced to 1 to 3 by loadFile.
    const bool hex = kind == 2;
    // flReset and flFinish bracket the load. Each way out goes through flFinish, which receives
    // the result so far, even when the buffer could not be allocated.
    flReset();
    RunSink sink(hex);
    if (!sink.alloc()) return flFinish(kFioNoMemory);
    const int rc = hex         ? fioReadHex(f, offset, sink)
                   : kind == 3 ? fioReadTek(f, offset, sink)
                               : fioReadSrec(f, offset, sink);
    // The records before a damaged one stay written.
    if (rc != 0 && !sink.interrupted()) sink.end();
    return flFinish(rc);
}

// A binary image: its bytes from the load offset on, in pieces of 16 KB.
int readBinary(FILE* f, uint32_t offset) {
    flReset();
    int rc = 0;
    std::unique_ptr<uint8_t[]> buf(new (std::nothrow) uint8_t[kPiece]);
    if (!buf)
        rc = kFioNoMemory;
    else if (std::fseek(f, 0, SEEK_SET) != 0)
        rc = kFioSeek;
    // An earlier failure leaves rc set and the loop is not entered. An empty file ends at the
    // first read with rc still 0.
    for (uint32_t addr = offset; rc == 0;) {
        const size_t n = std::fread(buf.get(), 1, kPiece, f);
        if (n == 0) {
            if (std::ferror(f)) rc = kFioRead;
            break;
        }
        // Worked out in 64 bits because the sum can pass the 32-bit range: 0x2000 bytes at
        // 0xFFFFF000 would end at 0x100000FFF and are refused. Pieces before the refused one have
        // already been handed on.
        if (uint64_t(addr) + n - 1 > 0xFFFFFFFFu)
            rc = kFioTooWide;
        else
            rc = fioWriteRun(addr, uint32_t(n), buf.get());
        addr += uint32_t(n);
    }
    return flFinish(rc);
}

// The trace of a piece: its address and its bytes as text up to the first
// zero byte.
void traceData(const char* what, uint32_t addr, uint32_t len, const uint8_t* data) {
    if (LogLevel() < 3) return;
    LogPrint("\t%s: addr = %#lx, len = %ld\n", what, static_cast<unsigned long>(addr),
             static_cast<long>(len));
    // The data is not a terminated string, so the search stays within len, and the count found
    // here limits what is printed.
    const void* z = std::memchr(data, 0, len);
    const int shown = int(z ? static_cast<const uint8_t*>(z) - data : len);
    LogPrint("\tdata = '%.*s'\n", shown, reinterpret_cast<const char*>(data));
}

// Bounds that cut a piece: [first, last] splits it into below, inside, above.
template <class F> int splitAt(uint32_t addr, uint32_t len, uint32_t first, uint32_t last, F f) {
    // The ends are kept in 64 bits so that a piece or range reaching 0xFFFFFFFF does not wrap to
    // 0. For 0x300 bytes at 0x3F00 and the range 0x4000 to 0x40FF the cuts are 0x4000, 0x4100 and
    // 0x4200, giving three pieces of 0x100 bytes.
    const uint64_t end = uint64_t(addr) + len; // one past
    uint64_t cuts[3] = {first, uint64_t(last) + 1, end};
    uint64_t a = addr;
    for (uint64_t c : cuts) {
        // A cut at or before the current address would give an empty part, so a piece that starts
        // inside or above the range skips it.
        if (c <= a) continue;
        const uint64_t b = std::min(c, end);
        if (int rc = f(uint32_t(a), uint32_t(b - a))) return rc;
        a = b;
        if (a >= end) break;
    }
    return 0;
}

// Declared ahead of its body because dlsend, which comes first, ends in it.
int flashOrMemory(uint32_t a, uint32_t n, const uint8_t* data);

// ---- kind detection ----

int detectKind(FILE* f, int* kind) {
    if (std::fseek(f, 0, SEEK_SET) != 0) return kFioSeek;
    uint8_t b[8] = {};
    const size_t got = std::fread(b, 1, sizeof b, f);
    // Four bytes are the least a file needs to be classified; a shorter one counts as a read
    // error. Bytes beyond a short file stay zero and so match no mark below.
    if (got < 4) return kFioRead;
    if (b[0] == '$' || b[0] == ':')
        *kind = 2;
    else if (b[0] == '%')
        *kind = 3;
    else if (b[0] == 'S')
        *kind = 1;
    else if (uint16_t(b[0] | b[1] << 8) == LMF_MAGIC)
        *kind = 4;
    else {
        // Two forms are taken as a record stream: 'M' with a mark in byte 4, or 0xA5 with a mark
        // in byte 7. What matches nothing becomes kind 6, a plain binary image.
        auto mark = [](uint8_t c) { return c == 'O' || c == 'J' || c == '?'; };
        const bool stream = (b[0] == 'M' && mark(b[4])) || (got >= 8 && b[0] == 0xA5 && mark(b[7]));
        *kind = stream ? 7 : 6;
    }
    return 0;
}

// ---- COFF load module ----

bool readAt(FILE* f, long pos, void* buf, size_t n, int* rc) {
    // rc is written only on failure, so callers can pass a result variable that holds 0 and return
    // it when this answers false.
    if (std::fseek(f, pos, SEEK_SET) != 0) {
        *rc = kFioSeek;
        return false;
    }
    if (std::fread(buf, 1, n, f) != n) {
        *rc = kFioRead;
        return false;
    }
    return true;
}

// A section name from the string table, up to its NUL (at most 2047).
std::string stringAt(FILE* f, uint32_t pos) {
    std::string s;
    // The file position is put back afterwards, so the lookup does not disturb a caller's reading.
    // A position that cannot be reached gives an empty name, not an error.
    const long keep = std::ftell(f);
    if (std::fseek(f, long(pos), SEEK_SET) == 0)
        for (int c; s.size() < 2047 && (c = std::fgetc(f)) != EOF && c != 0;)
            s.push_back(char(c));
    std::fseek(f, keep, SEEK_SET);
    return s;
}

// Writes the raw data of the sections: the blocks' bytes follow one another
// from the raw-data position, each written in pieces of 16 KB.
int writeSections(FILE* f, const std::vector<FioNewSection>& secs) {
    std::unique_ptr<uint8_t[]> buf(new (std::nothrow) uint8_t[kPiece]);
    if (!buf) return kFioNoMemory;
    for (const FioNewSection& s : secs) {
        // A raw-data position of 0 means the section has no bytes in the file, so nothing is
        // written for it.
        if (s.head.rawOffset == 0) continue;
        // One seek per section is enough, because its blocks are read in list order and each read
        // leaves the file at the next block's bytes.
        if (std::fseek(f, long(s.head.rawOffset), SEEK_SET) != 0) return kFioSeek;
        for (const LmfBlock& b : s.blocks) {
            const uint32_t n = b.size;
            // The shift binds before the OR: bank 2 and block address 0x8100 give 0x28100.
            const uint32_t addr = b.addr | lmfSectionBank(s.head.flags) << 16;
            // This test has to precede the range check, where n - 1 would be wrong for an empty
            // block.
            if (n == 0) continue;
            if (uint64_t(addr) + n - 1 > 0xFFFFFFFFu) return kFioTooWide;
            for (uint32_t done = 0; done < n;) {
                const uint32_t k = std::min(n - done, kPiece);
                // A file that ends inside a block is a read error; the pieces before it have
                // already been passed to fioWriteRun.
                if (std::fread(buf.get(), 1, k, f) != k) return kFioRead;
                if (int rc = fioWriteRun(addr + done, k, buf.get())) return rc;
                done += k;
            }
        }
    }
    return 0;
}

// Reads the headers, sections and block records first, then writes the code if flag 0x01 is set,
// and registers the program last. A damaged module is therefore mostly refused before the target
// is touched, and a failed write registers nothing.
int loadCoff(FILE* f, const char* fullPath, uint8_t flags) {
    if (fioCount() >= 20) return kFioTableFull;
    uint32_t same = 0;
    // Refuses a module whose symbols are still loaded, but only when symbols are wanted.
    // FioDownLoadFile drops them beforehand with SymReset; FioLoadObjFile passes no 0x02 and never
    // meets this refusal.
    if (FioGetLM2Prog(fullPath, &same) == 0 && SymChkProg(same) == 0 && (flags & 0x02))
        return kFioSymsLoaded;
    int rc = 0;
    // Holds one record at a time: 20 bytes for each of the two headers, 52 for a section header
    // and 12 for a block record.
    uint8_t raw[52];
    if (!readAt(f, 0, raw, 20, &rc)) return rc;
    LmfFileHeader fh{};
    lmfGet(raw, false, &fh);
    if (fh.magic != LMF_MAGIC) return kFioBadChip;
    if ((fh.flags & LMF_F_EXEC) != LMF_F_EXEC) return kFioNotModule;
    // The string table follows the symbol table, whose entries take 20 bytes each: symbols at
    // 0x1000 with a count of 10 put it at 0x10C8.
    const uint64_t strPos = uint64_t(fh.symOffset) + 20ull * fh.symCount;
    if (!readAt(f, 20, raw, 20, &rc)) return rc;
    LmfOptHeader oh{};
    lmfGet(raw, false, &oh);
    if (!lmfChipKindValid(oh.chipKind)) return kFioBadChip;
    // Modules below version 0x0100 get a default information block instead of one read from the
    // file, and are registered with program value 0.
    const bool old = oh.version < 0x0100;
    uint8_t info[48] = {};
    if (old) {
        info[20] = 1; // start-up word
        info[42] = 1; // cap value
    } else if (!readAt(f, long(oh.infoOffset), info, 48, &rc)) {
        return rc;
    }
    int warn = 0;
    const uint8_t* dh = devHeader();
    // A different chip is only a warning: the load goes on, and the code is returned at the end in
    // place of 0.
    if (info[4] != 0 && dh && oh.chipKind != le16(dh + 46)) warn = kFioChipDiffers;

    std::vector<FioNewSection> secs;
    // Section headers start after the 20-byte file header and the optional header, whose length
    // comes from the file and not from the 20 bytes read above.
    const long sectPos = 20 + long(fh.optSize);
    for (uint32_t i = 0; i < fh.sectionCount; ++i) {
        if (!readAt(f, sectPos + long(i) * 52, raw, 52, &rc)) return rc;
        FioNewSection s;
        lmfGet(raw, false, &s.head);
        // Empty sections are dropped here, so they are neither written nor registered.
        if (s.head.size == 0) continue;
        // Four zero bytes at the start mean that the name lies in the string table at the offset
        // in the next four. Otherwise the name is stored in place, and one of full 8 characters
        // has no NUL, hence the bounded length.
        if (le32(raw) == 0)
            s.name = stringAt(f, uint32_t(strPos + le32(raw + 4)));
        else
            s.name.assign(raw, raw + strnlen(reinterpret_cast<const char*>(raw), 8));
        secs.push_back(std::move(s));
    }
    // A block record is 12 bytes of the file: more blocks than the file can
    // hold is a damaged module, refused before anything is allocated.
    std::fseek(f, 0, SEEK_END);
    // A failed ftell gives -1, which is raised to 0; any block record then exceeds the size and
    // the module is refused.
    const uint64_t fileSize = uint64_t(std::max(std::ftell(f), 0L));
    uint64_t blockBytes = 0;
    for (const FioNewSection& s : secs)
        blockBytes += 12ull * s.head.blockCount;
    if (blockBytes > fileSize) return kFioRead;
    // Addresses stay as in the file: the bank bits of the section flags are
    // ORed in by the registration and by the writes.
    for (FioNewSection& s : secs)
        for (uint32_t i = 0; i < s.head.blockCount; ++i) {
            if (!readAt(f, long(s.head.blockOffset) + long(i) * 12, raw, 12, &rc)) return rc;
            LmfBlock b{};
            lmfGet(raw, false, &b);
            s.blocks.push_back(b);
        }
    if (flags & 0x01) {
        flReset();
        rc = flFinish(writeSections(f, secs));
        if (rc) return rc;
    }
    uint32_t number = 0;
    if ((rc = fioRegister(fullPath, old ? 0 : oh.progValue, secs, info, &number)) != 0) return rc;
    FioProgEntry* table = nullptr;
    if (fioGetTable(&table) == 0) {
        // Program numbers count from 1 and the table from 0. Flag 2 is set in the entry only if
        // this call also wrote the code.
        table[number - 1].loadOffset = 0;
        if (flags & 0x01) table[number - 1].flags |= 2;
    }
    return warn;
}

// ---- record-stream module ----

// Writes the code of a record-stream module (only with flag 0x01) and
// registers it as program 1, after every program is dropped.
int loadStream(const char* fullPath, uint8_t flags) {
    FioReset(-1, nullptr);
    char* tmp = nullptr;
    if (ErrCode rc = CmnGetTmpName(&tmp)) return int(rc);
    // The name is copied into a string so that the allocated buffer can be freed at once and each
    // error return below needs only to remove the file.
    const std::string copy = tmp;
    std::free(tmp);
    if (ErrCode rc = CmnCopyFile(fullPath, copy.c_str())) {
        CmnRemoveFile(copy.c_str());
        return int(rc);
    }
    uint32_t index = 0, kind = 0;
    LmfFileHeader header;
    if (ErrCode rc = LmOpenModule(copy.c_str(), 0, &index, &header, &kind)) {
        CmnRemoveFile(copy.c_str());
        return int(rc);
    }
    // From here on the module cache owns the copy, so the returns below do not remove it
    // themselves.
    lmfCacheMarkTemp(index); // ResetFile deletes the copy
    if (kind != 2) return kFioNotModule;
    int rc = 0;
    if (flags & 0x01) {
        flReset();
        const LmfCacheEntry* ce = lmfCacheEntry(index);
        const uint32_t size = ce ? ce->size : 0;
        uint32_t base = 0, offset = 0;
        LmfRecord r;
        // A record that cannot be read ends the walk without error.
        for (uint32_t at = 0; at < size && rc == 0 && LmReadRecord(index, at, &r) == 0;
             at += r.length) {
            // A section record sets the base and restarts the offset; data records then follow one
            // another. After base 0x8000, data of 16 and 8 bytes goes to 0x8000 and 0x8010.
            if (r.tag == LMF_R_SECT) {
                base = r.value;
                offset = 0;
            } else if (r.tag == LMF_R_DATA) {
                const uint32_t n = uint32_t(r.data.size());
                if (n) rc = fioWriteRun(base + offset, n, r.data.data());
                offset += n;
            } else if (r.tag == LMF_R_EOF) {
                break;
            }
        }
        rc = flFinish(rc);
        if (rc) return rc;
    }
    uint8_t info[48] = {};
    // Stores the low byte first: 0x0100 at position 20 makes info[20] 0 and info[21] 1.
    auto put16 = [&info](int at, uint16_t v) {
        info[at] = uint8_t(v);
        info[at + 1] = uint8_t(v >> 8);
    };
    for (int at : {20, 24, 26, 28})
        put16(at, 0x0100);
    put16(40, 1); // option word
    put16(42, 1);
    // The program is registered with a single section of size 0xFFFF and no blocks; the sections
    // met in the stream are not listed.
    FioNewSection sec{};
    sec.head.size = 0xFFFF;
    uint32_t number = 0;
    if ((rc = fioRegister(fullPath, 0, {sec}, info, &number)) != 0) return rc;
    FioProgEntry* table = nullptr;
    if (fioGetTable(&table) == 0) {
        table[number - 1].loadOffset = 0;
        if (flags & 0x01) table[number - 1].flags |= 2;
    }
    return 0;
}

} // namespace

// ---- address forms ----

bool fioFlatRomMode() {
    return g_flatRom;
}
void fioSetFlatRomMode(bool on) {
    g_flatRom = on;
}

// Each bank adds 0x4000 to the flat address, which is its number in bits 16 to 19 shifted right by
// two. 0x28100 becomes 0x8000 + 0x8100 = 0x10100. Addresses below 0x10000 stay as they are.
uint32_t fioBankedToFlat(uint32_t a) {
    return ((a & 0xF0000) >> 2) + (a & 0xFFFF);
}

// The way back for window addresses 0x8000 to 0xBFFF. 0x10100 less 0x8000 is 0x8100, which is bank
// 2 and offset 0x100, so the result is 0x28100. The first converted address, 0xC000, becomes
// 0x18000.
uint32_t fioFlatToBanked(uint32_t f) {
    if (f < 0xC000) return f;
    const uint32_t n = (f - 0x8000) >> 14;
    return (n << 16) + 0x8000 + ((f - 0x8000) & 0x3FFF);
}

MVX_API ErrCode FioGetRomEnd(uint32_t* end) {
    KLOG_API();
    const DevBank& b = devBank();
    // The same sum as in fioBankedToFlat: last bank 3 with end 0xBFFF gives 0x17FFF. The result is
    // 0 even if the caller passes no place for the value.
    if (end) *end = uint32_t(b.lastBank) * 0x4000 + b.lastEnd;
    return 0;
}

// ---- writes ----

int fioPump() {
    // The windows are set anew before each pump, so it works with the current frame window and
    // accelerator table.
    cmnSetPumpWindows(dbgFrameWindow(), dbgAccelTable());
    return cmnPumpMessages() ? -1 : 0;
}

// Cuts the run at the bounds of the internal ROM and then of the second flash area, because dlsend
// chooses one destination for its whole piece and recognises an area only if the piece lies
// entirely inside it. The ROM cut is left out in flat-ROM mode, where dlsend sends all data of a
// flash device to the flash image.
int fioWriteRun(uint32_t addr, uint32_t len, const uint8_t* data) {
    uint32_t romFirst = 0, romLast = 0;
    const bool rom = !g_flatRom && CfgGetIromArea(&romFirst, &romLast);
    uint32_t a2First = 0, a2Last = 0;
    const bool area2 = CfgIsFlselfEmu() != 0;
    if (area2) CfgGetFlselfArea(&a2First, &a2Last, nullptr);
    auto send = [&](uint32_t a, uint32_t n) {
        if (!area2) return dlsend(a, n, data + (a - addr));
        return splitAt(a, n, a2First, a2Last,
                       [&](uint32_t b, uint32_t m) { return dlsend(b, m, data + (b - addr)); });
    };
    int rc = rom ? splitAt(addr, len, romFirst, romLast, send) : send(addr, len);
    // Messages are pumped after the write, so an interruption reported here means the run was
    // already attempted. It takes precedence over the write's own result.
    if (fioPump() != 0) return -1;
    return rc;
}

// Picks the destination of one piece and converts its address to the form that destination takes.
// The areas are tested with the address as given, so these tests have to stay ahead of the
// conversions.
int dlsend(uint32_t addr, uint32_t len, const uint8_t* data) {
    if (len == 0) return 0;
    const bool flash = CfgIsFlashDev() != 0;
    uint32_t romFirst = 0, romLast = 0;
    const bool rom = CfgGetIromArea(&romFirst, &romLast);
    const uint64_t last = uint64_t(addr) + len - 1;
    bool forFlash = flash && rom && addr >= romFirst && last <= romLast;
    // On a flash device, banked addresses from 0x10000 on belong to the flash image even outside
    // the configured ROM area, and in flat-ROM mode every address does.
    if (flash && (g_flatRom || addr >= 0x10000)) forFlash = true;
    uint32_t a2First = 0, a2Last = 0;
    bool forArea2 = false;
    if (CfgIsFlselfEmu()) {
        CfgGetFlselfArea(&a2First, &a2Last, nullptr);
        forArea2 = addr >= a2First && last <= a2Last;
    }
    if (!g_flatRom && flash && last > 0xFFFF) {
        // A banked piece: its bytes stay within the bank's window.
        addr = fioBankedToFlat(addr);
    } else if (g_flatRom && !flash && last >= 0xC000) {
        // Flat addresses from 0xC000 on change bank every 16 KB: each part
        // is converted by itself.
        const uint64_t edge = addr < 0xC000 ? 0xC000 : (uint64_t(addr) | 0x3FFF) + 1;
        // The recursion peels off one bank at a time. 0x4020 bytes at 0xBFF0 go as 0x10 bytes at
        // 0xBFF0, 0x4000 bytes from flat 0xC000 at 0x18000, and 0x10 bytes from flat 0x10000 at
        // 0x28000.
        if (last >= edge) {
            const uint32_t first = uint32_t(edge - addr);
            if (int rc = dlsend(addr, first, data)) return rc;
            return dlsend(uint32_t(edge), len - first, data + first);
        }
        addr = fioFlatToBanked(addr);
    }
    if (forArea2 || forFlash) {
        // The first piece for flash turns the collection on. If that very piece fails it is turned
        // off again; a failure in a later piece leaves it active.
        const bool starting = !flActive();
        if (starting) flSetActive(true);
        // The second area wins when a piece qualifies for both.
        const int rc = forArea2 ? flImagePut2(addr, len, data) : flImagePut(addr, len, data);
        if (rc && starting) flSetActive(false);
        return rc;
    }
    return flashOrMemory(addr, len, data);
}

namespace {
int flashOrMemory(uint32_t a, uint32_t n, const uint8_t* data) {
    traceData("dlsend", a, n, data);
    // The count is passed in 16 bits, so a piece has to be shorter than 0x10000 bytes. Text,
    // binary and COFF loads stay within 16 KB.
    return MemSetValueBin(a, 1, uint16_t(n), const_cast<uint8_t*>(data));
}
} // namespace

// ---- loads ----

namespace {

int loadFile(const char* path, int type, uint32_t offset, int32_t* program, int* kindOut,
             uint8_t flags) {
    if (!path || !*path || !program) return kFioBadArg;
    // Nothing is loaded unless CrnChkRun answers -1; any other answer is reported as a running
    // target.
    if (CrnChkRun() != -1) return kFioRunning;
    FILE* f = dbgFopen(path, "rb");
    if (!f) return kFioOpen;
    char full[PATH_MAX];
    if (!realpath(path, full) || std::strlen(full) > 2048) {
        dbgFclose(f);
        return kFioOpen;
    }
    // Cleared for each load so that the mode of an earlier one does not carry over; the flat types
    // set it again below.
    g_flatRom = false;
    int kind = type;
    bool detected = false;
    // Type 0 and type 8 both leave the kind to detection; type 8 adds flat-ROM mode to whatever is
    // found.
    if (type == 0 || type == 8) {
        if (int rc = detectKind(f, &kind)) {
            dbgFclose(f);
            return rc;
        }
        detected = true;
        if (type == 8) g_flatRom = true;
    }
    if (kindOut) *kindOut = kind;
    flSetFlags(flags);
    int rc = 0;
    switch (kind) {
    case 9:
    case 10:
    case 11:
        g_flatRom = true;
        [[fallthrough]];
    case 1:
    case 2:
    case 3:
        *program = -1;
        rc = readText(f, offset, kind > 8 ? kind - 8 : kind);
        break;
    case 6:
    case 12:
        *program = -1;
        // Under type 0, a file that matches no known form is refused instead of being written as
        // raw bytes. Types 6, 8 and 12 accept it.
        if (detected && type == 0)
            rc = kFioBadType;
        else {
            if (kind == 12 || type == 8) g_flatRom = true;
            rc = readBinary(f, offset);
        }
        break;
    case 7:
        // loadStream opens the module by its path and works on a temporary copy; the handle opened
        // here serves only for detection.
        rc = loadStream(full, flags);
        *program = rc == 0 ? int32_t(fioCurrent()) : -1;
        break;
    case 4:
        rc = loadCoff(f, full, flags);
        *program = rc == 0 || rc == kFioChipDiffers ? int32_t(fioCurrent()) : -1;
        break;
    default:
        *program = -1;
        rc = kFioBadType;
        break;
    }
    // A failed close replaces the result of the load, even an error.
    if (dbgFclose(f) != 0) return kFioClose;
    return rc;
}

} // namespace

namespace {
// Every function and global variable of a program that was just loaded is
// read, so that its tables are complete: 0 or a function reader's code.
uint32_t fioReadAllSymbols(SymProgRec& rec) {
    // Reading appends to the program's lists, never to its address list.
    for (size_t i = 0; i < rec.addrs.size(); ++i) {
        const SymAddrEntry& e = *rec.addrs[i];
        // Bits 16 and 17 of the type tell a function. An error from a function reader ends the
        // walk, while the result of reading a variable is not looked at.
        if (((e.type >> 16) & 3) == LMF_DT_FUNC)
            if (const uint32_t rc = SymReadFunction(rec, e.file, e.name.c_str())) return rc;
        if (e.sclass == LMF_C_EXT || e.sclass == LMF_C_EXT2 || e.sclass == LMF_C_EXTLABEL ||
            e.sclass == 39)
            SymReadGlobalVar(rec, e.name.c_str());
    }
    return 0;
}
} // namespace

// Flag 0x01 writes the code and 0x02 loads the symbols, while the bits of 0x1C without either ask
// for erasing only. The symbols are read after the code is written and the program registered,
// since SymLoadLd needs the program number.
MVX_API int32_t FioDownLoadFile(const char* path, uint8_t type, uint8_t flags, uint32_t offset) {
    KTrace tr(KEntry::Log, "FioDownLoadFile", "(%s,type=0x%x,kind=0x%x)", path ? path : "", type,
              flags);
    if (flags & ~0x1F) return int32_t(tr.ret(kFioBadArg));
    flSetFlags(flags);
    uint32_t prog = 0;
    // Symbols already loaded for this path are dropped first; otherwise loadCoff would refuse the
    // module with kFioSymsLoaded.
    if ((flags & 0x02) && path && FioGetLM2Prog(path, &prog) == 0 && SymChkProg(prog) == 0)
        SymReset(1, &prog);
    // Erasing needs no file. Both erasures are run even if the first fails, and the ROM's code is
    // the one reported then.
    if (!(flags & 0x03) && (flags & 0x1C)) {
        const int rom = flEraseRom(flags);
        const int area2 = flEraseArea2(flags);
        return rom ? rom : area2;
    }
    int32_t p = -1;
    int k = 0;
    const int r = loadFile(path, type, offset, &p, &k, flags);
    // These three codes are warnings: the download continues, and the code is returned at the end
    // if nothing worse happens.
    if (r != 0 && r != kFioBssUnmapped && r != kFioIorMismatch && r != kFioChipDiffers)
        return int32_t(tr.ret(r));
    // Binary images, and text images found through type 0, carry no program, so the symbol step is
    // skipped for them.
    if (k == 6 || k == 12 || (type == 0 && k >= 1 && k <= 3)) {
        tr.ret(0);
        return r;
    }
    if (flags & 0x02) {
        const uint32_t e = SymLoadLd(uint32_t(p), path, 0);
        if (e != 0) {
            // For these three codes the program stays registered without its symbols; after any
            // other failure it is dropped again. The code is returned in both cases.
            if (e != kSymCompilerVersion && e != kSymNoDebugInfo && e != kSymNoSymbols) {
                const uint32_t n = uint32_t(p);
                FioReset(1, &n);
            }
            return int32_t(tr.ret(e));
        }
        SymProgRec* rec = nullptr;
        if (const uint32_t g = SymGetProg(0, &rec)) return int32_t(g | cmnInterruptFlag());
        if (const uint32_t g = fioReadAllSymbols(*rec)) return int32_t(g | cmnInterruptFlag());
    }
    tr.ret(0);
    return r;
}

MVX_API ErrCode FioLoadObjFile(const char* path, uint8_t type, uint32_t offset, uint32_t* program) {
    KLOG_API();
    int32_t p = -1;
    int k = 0;
    // Flag 0x01 alone: the code is written and no symbols are loaded. A null program is passed on
    // as null, so loadFile refuses it with kFioBadArg.
    const int rc = loadFile(path, type, offset, program ? &p : nullptr, &k, 0x01);
    // After a bad argument the caller's variable is left alone. Other failures, and images without
    // a program, store -1, which reads as 0xFFFFFFFF.
    if (program && rc != kFioBadArg) *program = uint32_t(p);
    return ErrCode(rc);
}

// ---- save ----

namespace {

// Target memory for the writers, in flat ROM addresses in flat-ROM mode.
class MemSource : public FioImageSource {
  public:
    int read(uint32_t addr, uint8_t* buf, uint32_t count) override {
        // The end address is inclusive, so count has to be at least 1.
        return MemGetValue(addr, addr + count - 1, 1, buf);
    }
    uint32_t recordAddress(uint32_t addr) override {
        // Turns the address read from into the one for the record: in flat-ROM mode, memory at
        // 0x18000 is recorded as 0xC000.
        return g_flatRom ? fioBankedToFlat(addr) : addr;
    }
};

// Binary image: each piece's bytes appended in chunks of at most 0xFFFE.
class FioBinWriter {
  public:
    explicit FioBinWriter(FILE* f) : f_(f) {}
    // To be checked before range(), which reads straight into the buffer.
    bool ready() const { return buf_ != nullptr; }
    int range(uint32_t addr, uint32_t count) {
        while (count) {
            // A range of 0x10000 bytes is read as 0xFFFE bytes and then 2. Chunks already written
            // stay in the file if a later one fails.
            const uint32_t n = std::min<uint32_t>(count, kChunk);
            if (ErrCode rc = MemGetValue(addr, addr + n - 1, 1, buf_.get())) return rc;
            if (std::fwrite(buf_.get(), 1, n, f_) != n) return kFioWrite;
            addr += n;
            count -= n;
        }
        return 0;
    }

  private:
    static constexpr uint32_t kChunk = 0xFFFE;
    FILE* f_;
    std::unique_ptr<uint8_t[]> buf_{new (std::nothrow) uint8_t[kChunk]};
};

// The save's walk: the map entries below 0x10000, then the banks. The text
// writers check the banks first and go on at the same window address of the
// next bank; the binary image goes on at the next bank's window start.
template <class W> int walkRanges(W& w, uint32_t start, uint32_t end, bool binary = false) {
    uint32_t c = start;
    bool listEnded = false;
    if (start <= 0xFFFF) {
        for (uint16_t i = 1;; ++i) {
            MapEntry e{};
            // In flat-ROM mode only the first map entry is walked; what follows is left to the
            // bank loop.
            if (g_flatRom && i >= 2) {
                listEnded = true;
                break;
            }
            if (CfgGetMap(i, &e) != 0) {
                listEnded = true;
                break;
            }
            // Entries of class 0 and 0x400 are passed over, as are those that end before the
            // current address.
            if (e.memClass == 0 || e.memClass == 0x400 || e.last < c) continue;
            // Addresses between two entries are skipped, so a binary image holds the ranges back
            // to back without filler.
            if (c < e.first) c = e.first;
            if (c > end) break;
            const uint32_t pieceEnd = std::min(e.last, end);
            if (int rc = w.range(c, pieceEnd - c + 1)) return rc;
            if (pieceEnd >= end) {
                c = pieceEnd + 1;
                break;
            }
        }
    }
    if (start <= 0xFFFF) {
        // If the map ran out before the end was reached, the walk goes on at 0x18000, the window
        // start of bank 1. For an end below that, the bank loop is not entered.
        if (listEnded)
            c = 0x18000;
        else if (end <= 0xFFFF)
            c = end + 1;
    }
    if (c <= end) {
        uint16_t ca = 0, cb = 0, ea = 0, eb = 0;
        uint32_t rc = SymBK2Addr(c, &ca, &cb);
        if (rc == 0) rc = SymBK2Addr(end, &ea, &eb);
        // The binary save passes on the conversion's own code, while the text formats report a bad
        // bank for any failure.
        if (rc) return binary ? int(rc) : kSymBadBank;
        for (uint32_t k = cb; k <= eb; ++k) {
            uint32_t pieceEnd = end;
            // Each bank but the last is read up to its window end, 0xBFFF; the last one stops at
            // the requested end.
            if (k != eb && SymAddr2BK(0xBFFF, k, &pieceEnd) != 0) return kSymBadBank;
            if (pieceEnd >= c)
                if (int r = w.range(c, pieceEnd - c + 1)) return r;
            // From bank 1, a text save begun at 0x18100 goes on at 0x28100. A binary save adds
            // 0xC000 to the address after the window: 0x1C000 becomes 0x28000.
            c = binary ? pieceEnd + 1 + 0xC000 : c + 0x10000;
        }
    }
    return 0;
}

} // namespace

MVX_API ErrCode FioSaveObjFile(const char* path, uint8_t type, uint32_t start, uint32_t end) {
    KLOG_API();
    if (!path || !*path) return kFioBadArg;
    if (start > end) {
        // The offending start address is recorded for the error report. Equal bounds are valid and
        // save one byte.
        DbgSetErrAddr(start);
        return kFioNotMapped;
    }
    if (CrnChkRun() != -1) return kFioRunning;
    // 9-12: kinds 1, 2, 3 and 6 in flat-ROM mode.
    const int kind = type == 12 ? 6 : type >= 9 && type <= 11 ? type - 8 : type;
    if (kind != 1 && kind != 2 && kind != 3 && kind != 6) return kFioBadType;
    // Opening in this mode empties an existing file, so the checks of arguments, run state and
    // type come before it.
    FILE* f = dbgFopen(path, "w+b");
    if (!f) return kFioOpen;
    // Set before the walk, because walkRanges and MemSource both read it.
    g_flatRom = type >= 9;
    uint16_t a = 0, b = 0;
    int rc = 0;
    // Intel HEX is limited to addresses below 0x100000. S-records and Tek instead need both bounds
    // to convert to a bank.
    if (kind == 2 && (start >= 0x100000 || end >= 0x100000))
        rc = kFioTooWide;
    else if ((kind == 1 || kind == 3) && (SymBK2Addr(start, &a, &b) || SymBK2Addr(end, &a, &b)))
        rc = kSymBadBank;
    if (rc) {
        dbgFclose(f);
        return ErrCode(rc);
    }
    MemSource src;
    if (kind == 6) {
        FioBinWriter w(f);
        rc = w.ready() ? walkRanges(w, start, end, true) : kFioNoMemory;
    } else if (kind == 2) {
        FioHexWriter w(f, src);
        rc = walkRanges(w, start, end);
        // The writer is finished only after a complete walk; a failed save leaves the file without
        // its closing part.
        if (rc == 0) rc = w.finish();
    } else if (kind == 3) {
        FioTekWriter w(f, src);
        rc = walkRanges(w, start, end);
        if (rc == 0) rc = w.finish();
    } else {
        FioSrecWriter w(f, src);
        rc = walkRanges(w, start, end);
        if (rc == 0) rc = w.finish();
    }
    if (dbgFclose(f) != 0) return kFioClose;
    return ErrCode(rc);
}
