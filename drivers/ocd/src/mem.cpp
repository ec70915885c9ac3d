// The memory engine: the layout lookup that splits requests into runs of
// one area kind, the readers and writers of the kinds, the software breaks
// kept invisible, and the six memory operations.
#include "devfile.h"
#include "memscan.h"
#include "flash.h"
#include "ocd.h"
#include "monimage.h"
#include "status.h"
#include "tgt.h"

#include <drvframe.h>
#include <exdrv.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Shared by all lookups here. mem_set_layout is its one writer, and mem_layout hands out a
// reference, so a holder of that reference sees later changes.
TgtLayout g_layout;

int32_t wire(int ok) {
    return ok ? 0 : kDrvNoCpuAnswer;
}

uint32_t low16(uint32_t a) {
    return a & 0xFFFF;
}

// ---- Readers and writers ----
// Memory read the way the main-memory reader reads: summed while raw.
int32_t monRead(uint32_t addr, uint32_t n, uint8_t* out) {
    // Normal access passes the whole length in one call. Raw access goes through the summed read
    // in pieces of at most 252 bytes, which keeps each length within its uint8_t argument.
    if (!tgt_flags().raw_access) return wire(ocd_mon_read(low16(addr), n, out));
    for (uint32_t done = 0; done < n;) {
        const uint32_t k = std::min<uint32_t>(n - done, 252);
        if (!ocd_mon_read_sum(uint16_t(addr + done), uint8_t(k), out + done))
            return kDrvNoCpuAnswer;
        done += k;
    }
    return 0;
}

// Aligned 4-byte words in pieces of at most 0x8000 bytes; a failed read
// leaves BUF as it was.
int32_t mainWords(uint32_t addr, uint32_t n, uint8_t* buf) {
    std::vector<uint8_t> tmp;
    uint32_t done = 0;
    while (done < n) {
        const uint32_t a = addr + done;
        // The target is read only at 4-byte boundaries, and the unwanted bytes are dropped from
        // tmp. For addr 0x1002 and n 9: the word at 0x1000 gives 2 bytes (skip 2), the word at
        // 0x1004 gives 4, and the word at 0x1008 gives the last 3.
        const uint32_t aligned = a & ~3u, skip = a - aligned;
        uint32_t want = n - done, len;
        if (skip || want < 4) {
            len = 4;
            want = std::min(want, 4 - skip);
        } else {
            len = std::min<uint32_t>(want & ~3u, 0x8000);
            want = len;
        }
        tmp.resize(len);
        // Each piece is copied only after its own read has succeeded, so on an error the pieces
        // already done stay in buf and the rest of it is untouched.
        if (const int32_t r = monRead(aligned, len, tmp.data())) return r;
        std::memcpy(buf + done, tmp.data() + skip, want);
        done += want;
    }
    return 0;
}

int32_t ramRead(uint32_t addr, uint32_t n, uint8_t* buf) {
    // Reading into a temporary keeps buf unchanged when the read fails.
    std::vector<uint8_t> tmp(n);
    if (!ocd_mon_read(low16(addr), n, tmp.data())) return kDrvNoCpuAnswer;
    std::memcpy(buf, tmp.data(), n);
    return 0;
}

int32_t ramWrite(uint32_t addr, uint32_t n, const uint8_t* data) {
    return wire(ocd_mon_write(low16(addr), n, data));
}

// True on a USB chip unless all three clock bits agree: bit 2 of c[0] set, bit 0 of c[1] clear and
// bit 7 of c[2] set. ioHole then treats 0xF9D1 to 0xFAFF as a hole.
bool usbUnclocked() {
    const uint8_t* c = stat_facts().usb_clock;
    return devf_usb_chip() && !((c[0] & 4) && !(c[1] & 1) && (c[2] & 0x80));
}

// The first hole of the I/O areas that meets [a, e], or false.
bool ioHole(uint32_t a, uint32_t e, uint32_t* hf, uint32_t* hl) {
    struct Hole {
        uint32_t f, l;
        bool on;
    };
    // The entries must stay in ascending order without overlap. The first match is then the lowest
    // hole, and ioWalk relies on that when it takes everything below it as accessible.
    const Hole holes[3] = {{0xE000, 0xF7FF, !devf_state().extram.set},
                           {0xF9D1, 0xFAFF, usbUnclocked()},
                           {0xFB00, 0xFEFF, true}};
    for (const Hole& h : holes)
        if (h.on && h.f <= e && h.l >= a) {
            *hf = h.f;
            *hl = h.l;
            return true;
        }
    return false;
}

// The parts of [addr, addr + n) outside the holes, in pieces of at most 512.
template <class F> int32_t ioWalk(uint32_t addr, uint32_t n, F&& piece) {
    uint32_t a = low16(addr);
    // N must be at least 1. With the USB hole off, addr 0xFAF0 and n 0x420 give e = 0xFF0F: one
    // piece of 16 bytes at 0xFAF0 with offset 0, a skip over 0xFB00 to 0xFEFF, then 16 bytes at
    // 0xFF00 with offset 0x410.
    const uint32_t e = a + n - 1;
    while (a <= e) {
        uint32_t hf, hl, upto = e;
        if (ioHole(a, e, &hf, &hl)) {
            if (hf <= a) {
                a = hl + 1;
                // The lookup must run again before anything is accessed, because holes can touch:
                // the USB hole ends at 0xFAFF and the next one begins at 0xFB00.
                continue;
            }
            upto = hf - 1;
        }
        for (; a <= upto;) {
            const uint32_t k = std::min<uint32_t>(upto - a + 1, 512);
            // The third argument is the offset from the start of the request, holes included, so
            // the caller's buffer stays aligned with the addresses.
            if (const int32_t r = piece(a, k, a - low16(addr))) return r;
            a += k;
        }
    }
    return 0;
}

int32_t ioRead(uint32_t addr, uint32_t n, uint8_t* buf) {
    // The buffer starts as zeros, so bytes inside a hole read as 0.
    std::vector<uint8_t> tmp(n, 0);
    const int32_t r = ioWalk(addr, n, [&](uint32_t a, uint32_t k, uint32_t off) {
        return wire(ocd_mon_read(a, k, tmp.data() + off));
    });
    if (!r) std::memcpy(buf, tmp.data(), n);
    return r;
}

int32_t ioWrite(uint32_t addr, uint32_t n, const uint8_t* data) {
    // Data bytes that fall into a hole are not sent, and the result is still 0.
    return ioWalk(addr, n, [&](uint32_t a, uint32_t k, uint32_t off) {
        return wire(ocd_mon_write(a, k, data + off));
    });
}

int32_t regAreaRead(uint32_t addr, uint32_t n, uint8_t* buf) {
    // Registers go one byte at a time, addressed by the low 8 bits: 0xFEE0 becomes 0xE0. If one
    // read fails, the bytes before it are already in buf.
    for (uint32_t i = 0; i < n; ++i)
        if (const int32_t r = prim_gr_read8(uint16_t((addr + i) & 0xFF), &buf[i])) return r;
    return 0;
}

int32_t regAreaWrite(uint32_t addr, uint32_t n, const uint8_t* data) {
    for (uint32_t i = 0; i < n; ++i)
        if (const int32_t r = prim_gr_write8(uint16_t((addr + i) & 0xFF), data[i])) return r;
    return 0;
}

// The monitor's bytes and the monitor extension hidden in a main-memory piece.
void mask(uint32_t addr, uint32_t n, uint8_t* buf) {
    const TgtFlags& f = tgt_flags();
    if (f.raw_access || f.show_moni) return;
    mon_mask(addr, n, buf);
    // The extension range is inclusive at both ends and reads as 0xFF. It is applied after
    // mon_mask, so it wins where the two overlap.
    if (!f.rrm_areas) return;
    for (uint32_t i = 0; i < n; ++i)
        if (addr + i >= f.rrm_first && addr + i <= f.rrm_last) buf[i] = 0xFF;
}

int32_t readPiece(uint8_t kind, uint32_t addr, uint32_t n, uint8_t* buf) {
    switch (kind) {
    case kAreaRom:
    case kAreaRegion:
    case kAreaBank: {
        // Only a successful read is masked. The three kinds share this path because mem_main_read
        // takes care of selecting the bank.
        const int32_t r = mem_main_read(addr, n, buf);
        if (!r) mask(addr, n, buf);
        return r;
    }
    case kAreaXram:
    case kAreaHsram:
        return ramRead(addr, n, buf);
    case kAreaRegs:
        return regAreaRead(addr, n, buf);
    case kAreaIo:
    case kAreaIoRead:
        return ioRead(addr, n, buf);
    case kAreaOther:
        // This kind has two routes: the main-memory reader while tgt_runs_stored() holds,
        // otherwise the I/O walk with its holes read as zeros.
        return tgt_runs_stored() ? mem_main_read(addr, n, buf) : ioRead(addr, n, buf);
    default:
        // Kinds without a reader leave buf as it is and report success. mem_block_read stops
        // before kAreaSfr and kAreaNone, so it does not get here with them.
        return 0;
    }
}

bool inRange(uint32_t a, uint32_t addr, uint32_t n) {
    // Comparing the distance avoids computing addr + n, which becomes 0 for a range that ends at
    // 0xFFFFFFFF.
    return a >= addr && a - addr < n;
}

uint32_t linear(uint32_t addr) {
    const uint32_t bank = addr >> 16, lo = low16(addr);
    if (!bank) return addr;
    // Turns a banked address into the flat one the flash functions are given. Each bank adds
    // 0x4000 inside the window 0x8000 to 0xBFFF: 0x28123 becomes 0x8123 + 2 * 0x4000 = 0x10123.
    // Outside the window the bank is dropped.
    return lo >= 0x8000 && lo <= 0xBFFF ? lo + bank * 0x4000 : lo;
}

int32_t writePiece(uint8_t kind, uint32_t addr, uint32_t n, const uint8_t* data, uint8_t mode) {
    // Bit 3 of the mode becomes the last argument of the flash rewrite. The other kinds ignore it.
    const bool close = (mode & 8) != 0;
    switch (kind) {
    case kAreaRom: {
        // A negative flpmc means there is no such register to ask. Otherwise its byte is read
        // first, and either of its two low bits refuses the rewrite with kDrvFlashMacroStep.
        const int32_t flpmc = devf_state().flpmc;
        if (flpmc >= 0) {
            uint8_t st = 0;
            const bool ok = tgt_flags().raw_access ? ocd_mon_read_sum(uint16_t(flpmc), 1, &st)
                                                   : ocd_mon_read(uint16_t(flpmc), 1, &st);
            if (ok && (st & 3)) return kDrvFlashMacroStep;
        }
        return flash_rewrite(linear(addr), n, data, close);
    }
    case kAreaRegion:
    case kAreaBank:
        return flash_rewrite(linear(addr), n, data, close);
    case kAreaXram:
    case kAreaHsram:
        return ramWrite(addr, n, data);
    case kAreaOther:
    case kAreaIo:
        return ioWrite(addr, n, data);
    case kAreaRegs:
        return regAreaWrite(addr, n, data);
    default:
        // Kinds without a writer, such as kAreaIoRead, send nothing and report 0.
        return 0;
    }
}

int32_t readBack(uint8_t kind, uint32_t addr, uint32_t n, uint8_t* buf) {
    switch (kind) {
    case kAreaRegs:
        return regAreaRead(addr, n, buf);
    case kAreaRom:
    case kAreaRegion:
    case kAreaBank:
        return readPiece(kind, addr, n, buf);
    case kAreaXram:
    case kAreaHsram:
        return ramRead(addr, n, buf);
    default:
        // Unlike readPiece, this reads kAreaOther through the I/O walk whatever tgt_runs_stored()
        // says, which is the same route writePiece used for it.
        return ioRead(addr, n, buf);
    }
}

template <class F> void eachBreak(uint32_t addr, uint32_t n, F&& f) {
    // A software break counts only in state 1, a flash break whenever its slot is not free. Flash
    // breaks come second, so they have the last word if both lists hold the same address.
    for (TgtSwBreak& b : tgt_swbreaks())
        if (!b.free && b.state == 1 && inRange(b.addr, addr, n)) f(b);
    for (TgtSwBreak& b : tgt_flashbreaks())
        if (!b.free && inRange(b.addr, addr, n)) f(b);
}

} // namespace

// ---- Layout ----
const TgtLayout& mem_layout() {
    return g_layout;
}

void mem_set_layout(uint8_t ims, uint8_t ixs) {
    static constexpr int32_t kHs[8] = {0xFC00, 0xFC80, 0xFD00, 0xFD80, 0xFE00, -1, 0xFB00, 0xFB80};
    TgtLayout& l = g_layout;
    l.ims = ims;
    l.ixs = ixs;
    // The low four bits of ims count 4096-byte steps and the top three pick the start of the
    // high-speed RAM: 0xCF gives rom_last 0xEFFF and hs_first 0xFB00. In these three fields -1
    // means the area is absent.
    l.rom_last = (ims & 0xF) ? int64_t(ims & 0xF) * 4096 - 1 : -1;
    l.hs_first = kHs[ims >> 5];
    // For example, ixs 10 gives (10 + 0x70) * 512 = 0xF400 and ixs 16 gives 0xC000. Values 12 to
    // 15 and above 31 give no such area.
    l.xram_first = ixs <= 11                ? int64_t(ixs + 0x70) * 512
                   : ixs >= 16 && ixs <= 31 ? int64_t(ixs + 0x50) * 512
                                            : -1;
    const uint8_t b = devf_state().bank_byte;
    l.banked = b >= 3 && b <= 55;
    // The upper bits of the byte are the last bank and the low two bits its size in 4096-byte
    // steps. A value of 21 gives last bank 5, ending at 0x9FFF, while the banks below it run to
    // 0xBFFF.
    l.last_bank = l.banked ? b >> 2 : 0;
    l.last_bank_end = b ? 0x8FFF + (b & 3) * 4096u : 0xBFFF;
}

void mem_layout_defaults() {
    mem_set_layout(0xCF, 0x0C);
}

int32_t mem_layout_refresh() {
    uint8_t ims, ixs;
    if (const int32_t r = prim_sfr_read8(0xFFF0, &ims)) return r;
    if (const int32_t r = prim_sfr_read8(0xFFF4, &ixs)) return r;
    // With both registers unchanged nothing is recomputed and ocd_cache_layout is not called. If
    // either read failed, the old layout has stayed in force.
    if (ims == g_layout.ims && ixs == g_layout.ixs) return 0;
    mem_set_layout(ims, ixs);
    ocd_cache_layout(g_layout.ims, g_layout.ixs);
    return 0;
}

// Returns the kind at addr and sets *end to the last address of the run, with the bank kept in its
// upper half. Callers step through a range by going on at *end + 1.
uint8_t mem_kind(uint32_t addr, bool bankReq, uint32_t* end) {
    const TgtLayout& l = g_layout;
    const uint32_t bank = addr >> 16, lo = low16(addr), hi = bank << 16;
    if (bank && lo >= 0x8000) {
        // With last bank 5 ending at 0x9FFF, 0x28000 is bank memory up to 0x2BFFF and 0x58000 up
        // to 0x59FFF. From 0x5A000 to 0x5BFFF the kind is kAreaOther.
        if (lo <= 0xBFFF && l.banked && bank < l.last_bank) {
            *end = hi | 0xBFFF;
            return kAreaBank;
        }
        if (lo <= l.last_bank_end && l.banked && bank == l.last_bank) {
            *end = hi | l.last_bank_end;
            return kAreaBank;
        }
        *end = hi | (lo <= 0xBFFF ? 0xBFFF : 0xFFFF);
        return kAreaOther;
    }
    // An address with a bank number but an offset below 0x8000 arrives here and is classified like
    // bank 0.
    bankReq = bankReq || bank;
    uint32_t e = 0;
    uint8_t kind;
    // The order of the tests settles overlaps. With ims 0xCF and ixs 0 both the ROM and the
    // extension RAM cover 0xE000, and the RAM wins because it is asked first.
    if (l.hs_first >= 0 && lo >= l.hs_first && lo <= 0xFEDF) {
        kind = kAreaHsram, e = 0xFEDF;
    } else if (l.xram_first >= 0 && lo >= l.xram_first && lo <= 0xF7FF) {
        kind = kAreaXram, e = 0xF7FF;
    } else if (lo <= l.rom_last) {
        kind = kAreaRom, e = uint32_t(l.rom_last);
    } else if (lo >= 0xFF00) {
        kind = kAreaSfr, e = 0xFFFF;
    } else if (lo >= 0xF800 && lo <= 0xFAFF) {
        e = 0xFAFF;
        // When no special area covers the address, the loop below shortens the run so that it ends
        // just before the nearest device area above it.
        kind = devf_special_area(lo, &e);
        if (kind == kAreaNone)
            for (const DevfArea& a : devf_state().areas)
                if (a.first > lo && a.first <= e) e = a.first - 1;
    } else if (lo >= 0xFEE0 && lo <= 0xFEFF) {
        kind = kAreaRegs, e = 0xFEFF;
    } else {
        kind = uint8_t(ocd_map_lookup(uint16_t(lo), &e));
        e = std::min<uint32_t>(e, 0xFFFF);
        // A region run ends before the next fixed area above it.
        for (int64_t next :
             {l.hs_first, l.xram_first, int64_t(0xF800), int64_t(0xFEE0), int64_t(0xFF00)})
            if (next > lo && next <= e) e = uint32_t(next - 1);
    }
    // The bank window begins at 0x8000, so a run that starts below it in a banked request must not
    // reach across.
    if (bankReq && lo <= 0x7FFF && e > 0x7FFF) e = 0x7FFF;
    *end = hi | e;
    return kind;
}

int32_t mem_access_check(uint32_t first, uint32_t last, uint32_t flags, uint32_t* fail) {
    // The 64-bit counter lets the loop end when last is 0xFFFFFFFF. In 32 bits, end + 1 would wrap
    // to 0 and start again.
    for (uint64_t a = first; a <= last;) {
        uint32_t end;
        const uint8_t k = mem_kind(uint32_t(a), false, &end);
        // kAreaNone is refused whatever the flags say. Bit 0 guards kAreaSfr and bit 4
        // kAreaIoRead; bits 1, 2 and 3 refuse kAreaOther, kAreaRegs and the two I/O kinds with
        // kDrvRunning.
        int32_t r = 0;
        if ((k == kAreaSfr && (flags & 1)) || (k == kAreaIoRead && (flags & 16)) || k == kAreaNone)
            r = kDrvGuarded;
        else if ((k == kAreaOther && (flags & 2)) || (k == kAreaRegs && (flags & 4)) ||
                 ((k == kAreaIo || k == kAreaIoRead) && (flags & 8)))
            r = kDrvRunning;
        if (r) {
            // This is the first refused address: the start of the request or of a later run. It is
            // not written on success.
            if (fail) *fail = uint32_t(a);
            return r;
        }
        a = uint64_t(end) + 1;
    }
    return 0;
}

int32_t mem_main_read(uint32_t addr, uint32_t n, uint8_t* buf) {
    const uint8_t bank = uint8_t(addr >> 16);
    bool restore = false;
    uint8_t was = 0;
    if (g_layout.banked) {
        if (const int32_t r = prim_sfr_read8(0xFFF3, &was)) return r;
        // The bank register is written only if it holds another bank, and restore remembers that
        // it must be put back.
        if (was != bank) {
            if (const int32_t r = prim_sfr_write8(0xFFF3, bank)) return r;
            restore = true;
        }
    }
    const int32_t r = mainWords(low16(addr), n, buf);
    if (restore) {
        // The old bank is put back even after a failed read. The read's own error is reported
        // first, and a failed restore only if the read went well.
        const int32_t e = prim_sfr_write8(0xFFF3, was);
        return r ? r : e;
    }
    return r;
}

int32_t mem_block_read(uint32_t addr, uint32_t n, uint8_t* buf) {
    if (tgt_no_power()) return kDrvNoPower;
    for (uint32_t done = 0; done < n;) {
        uint32_t end;
        const uint8_t kind = mem_kind(addr + done, false, &end);
        const uint32_t k = std::min<uint32_t>(end - (addr + done) + 1, n - done);
        // The read ends early at these kinds and still returns 0, leaving the rest of buf as the
        // caller had it.
        if (kind == kAreaSfr || kind == kAreaNone) break;
        if (const int32_t r = readPiece(kind, addr + done, k, buf + done)) return r;
        done += k;
    }
    // Break addresses get their saved bytes back, so readers see the program's own contents and
    // not the break code.
    eachBreak(addr, n, [&](TgtSwBreak& b) { buf[b.addr - addr] = b.saved; });
    return 0;
}

int32_t mem_block_write(uint32_t addr, uint32_t n, const uint8_t* data, bool verify, uint8_t mode,
                        uint32_t* fail) {
    if (tgt_no_power()) return kDrvNoPower;
    // The caller's data stays as it was: breaks go into a copy.
    std::vector<uint8_t> work(data, data + n);
    const uint8_t brk = tgt_flags().break_byte;
    eachBreak(addr, n, [&](TgtSwBreak& b) {
        // The new byte must be saved before the break byte replaces it in the copy. Later reads
        // then show the new data while the break stays in place.
        b.saved = work[b.addr - addr];
        work[b.addr - addr] = brk;
    });
    std::vector<uint8_t> back;
    for (uint32_t done = 0; done < n;) {
        const uint32_t a = addr + done;
        uint32_t end;
        const uint8_t kind = mem_kind(a, false, &end);
        const uint32_t k = std::min<uint32_t>(end - a + 1, n - done);
        if (const int32_t r = writePiece(kind, a, k, work.data() + done, mode)) return r;
        if (verify) {
            try {
                back.resize(k);
            } catch (const std::bad_alloc&) {
                if (fail) *fail = a;
                return kDrvNoMemory;
            }
            // The comparison is against work and not the caller's data, because the target now
            // holds break bytes and readBack does not hide them.
            if (const int32_t r = readBack(kind, a, k, back.data())) return r;
            for (uint32_t i = 0; i < k; ++i)
                if (back[i] != work[done + i]) {
                    if (fail) *fail = a + i;
                    return kDrvVerify;
                }
        }
        done += k;
    }
    return 0;
}

// ---- The six operations ----
namespace {

ExMemReq* reqOf(const FrameCall& c) {
    return reinterpret_cast<ExMemReq*>(c.a[0]);
}

uint32_t unitOf(uint16_t size) {
    return 1u << size;
}

bool wraps(uint32_t addr, uint32_t n) {
    // The sum is made in 64 bits: address 0xFFFFFFFF with n 1 is accepted, with n 2 it wraps.
    return uint64_t(addr) + n - 1 > 0xFFFFFFFFu;
}

// A range by value: the request's packed fields are copied, never bound.
struct Span {
    uint32_t first, n;
};

// The mode-0 test, the access checks and the break-in.
int32_t enter(uint8_t mode, bool* broke, std::initializer_list<Span> ranges, uint32_t* fail,
              bool breakIn = true) {
    *broke = false;
    // Mode 0 does not break in, so it is refused at once if the target runs. That refusal leaves
    // *fail untouched, and callers which store it in addr2 store their initial 0.
    if (mode == 0 && tgt_runs_stored() && tgt_runs_fresh()) return kDrvRunning;
    // All ranges are checked before the break-in, so a refused request has nothing to undo and its
    // caller can return without tgt_leave.
    for (const auto& [first, n] : ranges)
        if (const int32_t r = mem_access_check(first, first + n - 1, 1, fail)) return r;
    return mode && breakIn ? tgt_enter(mode, broke) : 0;
}

// The reader handed to the search and the compare, which therefore see saved bytes at break
// addresses.
int32_t blockRead(uint32_t addr, uint32_t n, uint8_t* buf) {
    return mem_block_read(addr, n, buf);
}

} // namespace

int32_t tgt_op_memread(const FrameCall& c) {
    ExMemReq* q = reqOf(c);
    if (!tgt_gate_open()) return kDrvNoLink;
    // The number is a length in bytes. acc_size is only checked for its range here and does not
    // scale it.
    if (!q || q->mode > 2 || q->number < 1 || q->number > 0xFFFF || q->acc_size > 2 || !q->data ||
        wraps(q->addr, q->number))
        return kDrvBadCondition;
    bool broke;
    uint32_t fail = 0;
    if (const int32_t r = enter(q->mode, &broke, {{q->addr, q->number}}, &fail)) {
        if (r == 0x0C20 || r == kDrvRunning) q->addr2 = fail;
        return r;
    }
    // Once enter has succeeded, the result has to pass through tgt_leave, which is told whether
    // this call broke in.
    return tgt_leave(broke, mem_block_read(q->addr, q->number, static_cast<uint8_t*>(q->data)));
}

int32_t tgt_op_memwrite(const FrameCall& c) {
    ExMemReq* q = reqOf(c);
    if (!tgt_gate_open()) return kDrvNoLink;
    if (!q) return kDrvBadCondition;
    const uint8_t mode = q->mode;
    // In the four download modes bit 0 selects erasing and bit 3 is the close bit handed on to the
    // flash functions.
    const bool download = mode == 0x30 || mode == 0x31 || mode == 0x38 || mode == 0x39;
    if ((mode > 2 && !download) || q->acc_size > 2 || q->count < 1 || q->verify > 1 || !q->data)
        return kDrvBadCondition;
    // Here the length is counted in units: count 3 with acc_size 2 is 12 bytes.
    const uint32_t n = q->count * unitOf(q->acc_size);
    if (wraps(q->addr, n)) return kDrvBadCondition;
    const uint32_t first = q->addr, last = first + n - 1;
    const uint8_t* data = static_cast<const uint8_t*>(q->data);
    uint32_t fail = 0;
    bool broke = false;
    if (download) {
        if (tgt_runs_stored()) return kDrvRunning;
        if (const int32_t r = mem_access_check(first, last, 1, &fail)) {
            q->addr2 = fail;
            return r;
        }
    } else if (const int32_t r = enter(mode, &broke, {{first, n}}, &fail, false)) {
        q->addr2 = fail;
        return r;
    }
    const bool erase = download && (mode & 1);
    if (!erase) {
        if (const int32_t r = mon_reserved_check(first, last, data, &fail)) {
            q->addr2 = fail;
            return r;
        }
    }
    if (erase) {
        // Erasing removes the break code too, so active software breaks go to state 0. Flash
        // breaks keep their slots, and both kinds now save 0xFF, the erased value.
        for (TgtSwBreak& b : tgt_swbreaks())
            if (!b.free && b.state == 1 && inRange(b.addr, first, n)) b.saved = 0xFF, b.state = 0;
        for (TgtSwBreak& b : tgt_flashbreaks())
            if (!b.free && inRange(b.addr, first, n)) b.saved = 0xFF;
        uint32_t end;
        const uint8_t kind = mem_kind(first, false, &end);
        // The kind at the first address alone decides; for anything but ROM or bank memory the
        // call succeeds without erasing.
        if (kind != kAreaRom && kind != kAreaBank) return 0;
        return flash_erase_span(first, last, (mode & 8) != 0);
    }
    if (!download && mode) {
        if (const int32_t r = tgt_enter(mode, &broke)) return r;
    }
    // Ordinary writes get the close bit added, while a download passes its own mode: 0x30 leaves
    // the bit clear and 0x38 sets it.
    const uint8_t wmode = download ? mode : uint8_t(mode | 8);
    int32_t r = mem_block_write(first, n, data, q->verify == 1, wmode, &fail);
    if (r == kDrvVerify) q->addr2 = fail;
    return tgt_leave(broke, r);
}

int32_t tgt_op_memfill(const FrameCall& c) {
    ExMemReq* q = reqOf(c);
    if (!tgt_gate_open()) return kDrvNoLink;
    if (!q || q->mode > 1 || q->number < 1 || q->acc_size > 2 || !q->data || q->verify > 1)
        return kDrvBadCondition;
    // count and acc_size describe the pattern, 1 to 64 bytes, while number is the length to fill
    // in bytes.
    const uint32_t psize = q->count * unitOf(q->acc_size);
    if (psize < 1 || psize > 64) return kDrvBadCondition;
    if (psize > q->number) return kDrvTooManyInitData;
    if (wraps(q->addr, q->number)) return kDrvBadCondition;
    bool broke;
    uint32_t fail = 0;
    if (const int32_t r = enter(q->mode, &broke, {{q->addr, q->number}}, &fail)) {
        q->addr2 = fail;
        return r;
    }
    std::vector<uint8_t> buf;
    try {
        buf.resize(q->number);
    } catch (const std::bad_alloc&) {
        // The target may already be stopped at this point, so even this failure leaves through
        // tgt_leave.
        return tgt_leave(broke, 0x0600);
    }
    const uint8_t* pat = static_cast<const uint8_t*>(q->data);
    for (uint32_t i = 0; i < q->number; ++i)
        buf[i] = pat[i % psize];
    const uint32_t last = q->addr + q->number - 1;
    int32_t r = mon_reserved_check(q->addr, last, buf.data(), &fail);
    if (r) {
        q->addr2 = fail;
        return tgt_leave(broke, r);
    }
    r = mem_block_write(q->addr, q->number, buf.data(), q->verify == 1, 8, &fail);
    if (r == kDrvVerify) q->addr2 = fail;
    return tgt_leave(broke, r);
}

int32_t tgt_op_memcopy(const FrameCall& c) {
    ExMemReq* q = reqOf(c);
    if (!tgt_gate_open()) return kDrvNoLink;
    if (!q || q->mode > 1 || q->number < 1 || q->number > 0x7FFFFFFF) return kDrvBadCondition;
    // The request is copied to locals because addr2 is the destination on entry and the failing
    // address on return.
    const uint32_t src = q->addr, dst = q->addr2, n = q->number;
    // The ranges overlap when their distance is less than n: 0x1000 to 0x1800 is accepted for
    // 0x800 bytes and refused for 0x801.
    if ((src > dst ? src - dst : dst - src) < n) return kDrvCopyOverlap;
    if (q->acc_size > 2 || q->verify > 1 || wraps(src, n) || wraps(dst, n)) return kDrvBadCondition;
    bool broke;
    if (const int32_t r = enter(q->mode, &broke, {{src, n}, {dst, n}}, nullptr)) return r;
    constexpr uint32_t kPiece = 0xF000;
    std::vector<uint8_t> buf;
    try {
        buf.resize(0xF100);
    } catch (const std::bad_alloc&) {
        return tgt_leave(broke, 0x0600);
    }
    int32_t r = 0;
    // A length of 0x1E100 goes in pieces of 0xF000, 0xF000 and 0x100. The first error ends the
    // loop, and pieces already written stay written.
    for (uint32_t off = 0; off < n && !r; off += kPiece) {
        const uint32_t k = std::min(kPiece, n - off);
        // Clears what the previous piece left in the buffer before the short last piece is read.
        if (k < kPiece) std::fill(buf.begin(), buf.end(), 0);
        uint32_t fail = 0;
        r = mem_block_read(src + off, k, buf.data());
        // The reserved check needs the bytes to be written, so it runs for each piece between its
        // read and its write.
        if (!r) r = mon_reserved_check(dst + off, dst + off + k - 1, buf.data(), &fail);
        if (r == 0x0C33 || r == kDrvOcdReserved) q->addr2 = fail;
        if (!r) {
            r = mem_block_write(dst + off, k, buf.data(), q->verify == 1, 8, &fail);
            if (r == kDrvVerify) q->addr2 = fail;
        }
    }
    return tgt_leave(broke, r);
}

int32_t tgt_op_memsearch(const FrameCall& c) {
    ExMemReq* q = reqOf(c);
    if (!tgt_gate_open()) return kDrvNoLink;
    if (!q || q->mode > 1 || q->acc_size > 2 || q->number < 1 || q->count < 1 || !q->data)
        return kDrvBadCondition;
    const uint32_t unit = unitOf(q->acc_size), psize = q->count * unit;
    if (psize > 64) return kDrvSearchTooLarge;
    if (psize > q->number) return kDrvSearchBeyond;
    if (q->direction > 1 || wraps(q->addr, q->number)) return kDrvBadCondition;
    bool broke;
    uint32_t fail = 0;
    if (const int32_t r = enter(q->mode, &broke, {{q->addr, q->number}}, &fail)) {
        q->addr2 = fail;
        return r;
    }
    // Set in advance so that a search that fails still reports 1, not found.
    q->result = 1;
    MemSearch s{q->addr,  q->number,         unit,  static_cast<const uint8_t*>(q->data),
                q->count, q->direction == 1, false, 0};
    const int32_t r = memscan_search(s, blockRead);
    if (!r) {
        q->result = s.found ? 0 : 1;
        // Stored after any completed search, whether or not it found the pattern.
        q->addr2 = s.addr2;
    }
    return tgt_leave(broke, r);
}

int32_t tgt_op_memcompare(const FrameCall& c) {
    ExMemReq* q = reqOf(c);
    if (!tgt_gate_open()) return kDrvNoLink;
    // The count may be at most 64 with 4-byte units and 85 with smaller ones; 0 is accepted.
    if (!q || q->mode > 1 || q->number < 1 || q->number > 0x7FFFFFFF || q->acc_size > 2 ||
        !q->data || q->count > (q->acc_size == 2 ? 64 : 85) || wraps(q->addr, q->number) ||
        wraps(q->addr2, q->number))
        return kDrvBadCondition;
    bool broke;
    if (const int32_t r =
            enter(q->mode, &broke, {{q->addr, q->number}, {q->addr2, q->number}}, nullptr))
        return r;
    MemCompare m{
        q->addr, q->addr2, q->number, unitOf(q->acc_size), static_cast<uint8_t*>(q->data), q->count,
        0,       0,        0};
    const int32_t r = memscan_compare(m, blockRead);
    if (!r) {
        q->result = m.result;
        // On return count holds m.stored instead of the value passed in. number changes only for
        // result 3, and after an error all three fields keep their old values.
        q->count = uint16_t(m.stored);
        if (m.result == 3) q->number = m.compared;
    }
    return tgt_leave(broke, r);
}
