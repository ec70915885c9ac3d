// The memory requests: each range split into runs of one area kind, every
// run read or written with the access style of its store.
#include "pod.h"
#include "pod_internal.h"
#include "podbrk.h"
#include "podevn.h"
#include "podmem.h"
#include "podsess.h"

#include <exdrv.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Carries out read, write, fill and copy requests on target memory. Each operation copies the
// caller's ExMemReq, checks its fields, refreshes the layout where needed and lets pod_mem_check
// pass the whole range before any data moves; PodPause then brackets the transfer. pod_mem_read
// and pod_mem_write split the range with eachRun and choose an access path per kind: packed store,
// mirror words or monitor commands. Since the request is a copy, a failing address reaches the
// caller only through store().
bool runsCached() {
    return pod_run_state(1) & 1;
}
// The cached and then a fresh status both say running.
bool runsNow() {
    // With a cached stop the fresh status is not asked for, so the cheaper answer alone decides
    // that case.
    return runsCached() && (pod_run_state(0) & 1);
}

// Codes 0, 1 and 2 give units of 1, 2 and 4 bytes. Any other code gives 0, which the operations
// refuse as a bad condition.
int unitOf(uint16_t dataSize) {
    return dataSize == 0 ? 1 : dataSize == 1 ? 2 : dataSize == 2 ? 4 : 0;
}

// The address arrives as an integer and need not be aligned for the struct, hence the memcpy here
// and in store().
ExMemReq load(uintptr_t p) {
    ExMemReq r;
    std::memcpy(&r, reinterpret_cast<const void*>(p), sizeof r);
    return r;
}
void store(uintptr_t p, const ExMemReq& r) {
    std::memcpy(reinterpret_cast<void*>(p), &r, sizeof r);
}

// The packed store address of a run of kind 0, 3 or 5; mirror of 1, 2, 7.
uint32_t packedAt(uint8_t kind, uint32_t a) {
    const uint32_t l = a & 0xFFFF;
    // Kind 6 comes here only from readRun, while the program runs.
    if (kind == 3 || kind == 6) return 0x60000 + l;
    // Puts the 0x8000 to 0xBFFF windows of successive banks end to end: 0x18000 becomes 0x10000
    // and 0x28000 becomes 0x14000, right after the first window's last byte at 0x13FFF.
    if (kind == 5) return 0x4000 + (a >> 16) * 0x4000 + l;
    return l;
}
// A mirror holds one target byte per 32-bit word, so the offset is multiplied by four: kind 1 at
// 0xE000 gives 0xA0000 + 0x38000 = 0xD8000. Every kind other than 1 takes the second base.
uint32_t mirrorAt(uint8_t kind, uint32_t a) {
    const uint32_t l = a & 0xFFFF;
    return kind == 1 ? 0xA0000 + 4 * l : 0xA2000 + 4 * l;
}

// Unaligned ends go through single words, the aligned middle through blocks. With p = 0x102 and n
// = 9, two bytes come from the word at 0x100, four from a block at 0x104 and three from the word
// at 0x108.
int32_t packedRead(uint32_t p, uint32_t n, uint8_t* out) {
    while (n) {
        if ((p & 3) || n < 4) {
            const uint32_t w = pod_read_word(p & ~3u);
            const uint32_t k = std::min(n, 4 - (p & 3));
            for (uint32_t i = 0; i < k; ++i)
                out[i] = uint8_t(w >> (8 * ((p & 3) + i)));
            p += k, out += k, n -= k;
            continue;
        }
        // The cap keeps the length a multiple of four and within the uint16_t that the block call
        // takes.
        const uint32_t k = std::min(n & ~3u, 0x8000u);
        if (!pod_read_block(p, uint16_t(k), out)) return kDrvNoLink;
        p += k, out += k, n -= k;
    }
    return 0;
}

int32_t packedWrite(uint32_t p, uint32_t n, const uint8_t* d) {
    while (n) {
        if ((p & 3) || n < 4) {
            // The word is read first so that its bytes outside the range keep their values when it
            // is written back.
            uint32_t w = pod_read_word(p & ~3u);
            const uint32_t k = std::min(n, 4 - (p & 3));
            for (uint32_t i = 0; i < k; ++i) {
                const uint32_t sh = 8 * ((p & 3) + i);
                w = (w & ~(0xFFu << sh)) | uint32_t(d[i]) << sh;
            }
            pod_write_word(p & ~3u, w);
            p += k, d += k, n -= k;
            continue;
        }
        const uint32_t k = std::min(n & ~3u, 0x8000u);
        pod_write_block(p, uint16_t(k), d);
        p += k, d += k, n -= k;
    }
    // The outcome of all the writes above is taken from this flush.
    return pod_flush() ? 0 : kDrvNoLink;
}

// While the program runs, a byte may change between reads, so each one is sampled three times and
// voted on. When it is stopped, plain blocks are enough.
int32_t mirrorRead(uint32_t m, uint32_t n, uint8_t* out, bool running) {
    if (running) {
        for (uint32_t done = 0; done < n; done += 5) {
            // Five bytes at three samples each fill the 15 slots of addrs.
            const uint32_t k = std::min(n - done, 5u);
            uint32_t addrs[15], v[15] = {};
            for (uint32_t i = 0; i < k; ++i)
                addrs[3 * i] = addrs[3 * i + 1] = addrs[3 * i + 2] = m + 4 * (done + i);
            if (!pod_read_words(addrs, uint16_t(3 * k), v)) return kDrvNoLink;
            // If the first two samples agree they win, otherwise the third decides: 0x12, 0x34,
            // 0x34 gives 0x34.
            for (uint32_t i = 0; i < k; ++i)
                out[done + i] = uint8_t(v[3 * i] == v[3 * i + 1] ? v[3 * i] : v[3 * i + 2]);
        }
        return 0;
    }
    std::vector<uint8_t> words;
    for (uint32_t done = 0; done < n;) {
        // 8192 bytes take 32768 bytes of mirror words, which still fits the uint16_t length.
        const uint32_t k = std::min(n - done, 8192u);
        words.resize(4 * size_t(k));
        if (!pod_read_block(m + 4 * done, uint16_t(4 * k), words.data())) return kDrvNoLink;
        for (uint32_t i = 0; i < k; ++i)
            out[done + i] = words[4 * size_t(i)];
        done += k;
    }
    return 0;
}

int32_t mirrorWrite(uint32_t m, uint32_t n, const uint8_t* d) {
    std::vector<uint8_t> words;
    for (uint32_t done = 0; done < n;) {
        const uint32_t k = std::min(n - done, 8192u);
        // Refilled with zeros for each piece, so the upper three bytes of every mirror word are
        // written as 0.
        words.assign(4 * size_t(k), 0);
        for (uint32_t i = 0; i < k; ++i)
            words[4 * size_t(i)] = d[done + i];
        pod_write_block(m + 4 * done, uint16_t(4 * k), words.data());
        done += k;
    }
    return pod_flush() ? 0 : kDrvNoLink;
}

int32_t monRead(uint32_t a, uint32_t n, uint8_t* out) {
    for (uint32_t done = 0; done < n;) {
        // 512 is the longest block mon_read_block accepts. The address is cut to 16 bits, so the
        // bank part is dropped.
        const uint16_t k = uint16_t(std::min(n - done, 512u));
        if (const int32_t rc = mon_read_block((a + done) & 0xFFFF, k, out + done)) return rc;
        done += k;
    }
    return 0;
}

int32_t monWrite(uint32_t a, uint32_t n, const uint8_t* d) {
    for (uint32_t done = 0; done < n;) {
        // Pieces as in monRead. A failure ends the loop with the earlier pieces already written.
        const uint16_t k = uint16_t(std::min(n - done, 512u));
        if (const int32_t rc = mon_write_block((a + done) & 0xFFFF, k, d + done)) return rc;
        done += k;
    }
    return 0;
}

int32_t readRun(uint8_t kind, uint32_t a, uint32_t n, uint8_t* out) {
    switch (kind) {
    case 0:
    case 3:
    case 5:
        return packedRead(packedAt(kind, a), n, out);
    case 1:
    case 2:
    case 7:
        // The cached run state picks between voted samples and plain blocks.
        return mirrorRead(mirrorAt(kind, a), n, out, runsCached());
    case 6:
        // A running program keeps the monitor route out of use for kind 6, so the bytes come from
        // the packed store instead.
        if (runsCached()) return packedRead(packedAt(kind, a), n, out);
        return monRead(a, n, out);
    case 16:
    case 17:
    case 32:
        return monRead(a, n, out);
    default:
        // Other kinds, such as 4 and 255, count as success and leave out untouched.
        return 0;
    }
}

// Walks [a, a + n) run by run; F(kind, start, length, offset) answers 0
// to go on.
template <class F> int32_t eachRun(uint32_t a, uint32_t n, F f) {
    for (uint32_t off = 0; off < n;) {
        const uint32_t at = a + off;
        uint32_t end = 0;
        const uint8_t kind = pod_mem_classify(at, &end);
        // An end below the start still gives a run of one byte, so the walk always advances. The
        // sum is 64 bits wide because a run could span the whole 32-bit space. From 0x8FF0 with an
        // end of 0x8FFF, room is 16; a request of 64 bytes goes on at 0x9000 with 48.
        const uint64_t room = end >= at ? uint64_t(end) - at + 1 : 1;
        const uint32_t k = uint32_t(std::min<uint64_t>(room, n - off));
        if (const int32_t rc = f(kind, at, k, off)) return rc;
        off += k;
    }
    return 0;
}

} // namespace

int32_t pod_mem_read(uint32_t a, uint32_t n, uint8_t* out) {
    // A run of kind 4 or 255 ends the read with success; the range check
    // keeps them out of the requests.
    const int32_t rc =
        eachRun(a, n, [&](uint8_t kind, uint32_t at, uint32_t k, uint32_t off) -> int32_t {
            // The -1 only stops the walk and is turned into 0 below. Bytes from this run onward
            // are not filled in.
            if (kind == 4 || kind == 255) return -1;
            return readRun(kind, at, k, out + off);
        });
    // Gets the whole range once the walk is over, also when a run failed.
    pod_swbrk_hide(a, n, out);
    return rc == -1 ? 0 : rc;
}

// Writes run by run and, with verify set, reads each run back through readRun before going on to
// the next. The first error ends the walk, and earlier runs stay written. The fail address is set
// for a difference or for a missing read-back buffer.
int32_t pod_mem_write(uint32_t a, uint32_t n, const uint8_t* d, bool verify, uint32_t* fail) {
    auto run = [&](uint8_t kind, uint32_t at, uint32_t k, uint32_t off) -> int32_t {
        const uint8_t* p = d + off;
        int32_t rc = 0;
        bool check = verify;
        switch (kind) {
        case 0:
        case 3:
        case 5:
            rc = packedWrite(packedAt(kind, at), k, p);
            break;
        case 1:
        case 2:
            // RAM of a running program is written through the break-in area. mon_rt_write does its
            // own verify, so this branch returns before the common read-back.
            if (runsNow()) {
                for (uint32_t i = 0; i < k && !rc; i += 4) {
                    // Four bytes is the limit, because mon_rt_write stages the address right
                    // behind four data slots.
                    const int m = int(std::min(k - i, 4u));
                    rc = mon_rt_write(at + i, m, p + i, verify, fail);
                    cov_mark_ram(at + i, at + i + uint32_t(m) - 1);
                }
                return rc;
            }
            rc = mirrorWrite(mirrorAt(kind, at), k, p);
            cov_mark_ram(at, at + k - 1);
            break;
        case 6:
        case 16:
        case 32:
            rc = monWrite(at, k, p);
            break;
        case 7:
            for (uint32_t i = 0; i < k && !rc; ++i) {
                // The 32 bytes hold four banks of eight registers, highest bank first: 0xFEE0 is
                // bank 3 register 0, and 0xFEFB has offset 27, so it is bank 0 register 3. Each
                // byte costs one monitor command.
                const uint32_t off7 = (at + i) & 0x1F;
                rc = mon_write_reg8(3 - int(off7 / 8), int(off7 % 8), p[i]);
            }
            break;
        // Nothing is written here, but check stays as it was, so with verify set the data must
        // equal what memory already holds.
        case 17:
            break;
        default:
            // Kinds without a write path are passed over as a success, and there is nothing to
            // read back.
            check = false;
            break;
        }
        if (rc || !check) return rc;
        // The nothrow form turns a lack of memory into an error code. At this point the run itself
        // has already been written.
        uint8_t* back = new (std::nothrow) uint8_t[k];
        if (!back) {
            *fail = at;
            return kDrvNoMemory;
        }
        rc = readRun(kind, at, k, back);
        for (uint32_t i = 0; i < k && !rc; ++i)
            if (back[i] != p[i]) {
                *fail = at + i;
                rc = kDrvVerify;
            }
        delete[] back;
        return rc;
    };
    const int32_t rc = eachRun(a, n, run);
    // Called after the walk whatever its result, with the range and data as requested.
    pod_swbrk_cover(a, n, d);
    return rc;
}

namespace {

// The bits are read by pod_mem_check. Kind 4 is always refused; a running program in mode 0 also
// rules out kinds 6, 32, 16 and 17, and in mode 2 kind 7. Mode 1 needs no more than 0x01 since
// PodPause stops the program first.
uint8_t readFlags(uint8_t mode) {
    const bool run = runsNow();
    if (mode == 0) return run ? 0x0B : 0x01;
    return mode == 2 && run ? 0x05 : 0x01;
}
// Differs from readFlags in mode 0 on a running program: 0x1F also refuses kind 7 and makes kind
// 17 guarded.
uint8_t writeFlags(uint8_t mode) {
    const bool run = runsNow();
    if (mode == 0) return run ? 0x1F : 0x01;
    return mode == 2 && run ? 0x05 : 0x01;
}

// The failing address of a refused or differing run goes back to the caller.
int32_t withFail(uintptr_t p, ExMemReq& r, int32_t rc, uint32_t fail) {
    // For other codes fail carries no meaning, so the caller's request is left as it was.
    if (rc == 0x0C20 || rc == 0x0300 || rc == kDrvVerify || rc == kDrvNoMemory) {
        r.addr2 = fail;
        store(p, r);
    }
    return rc;
}

void refreshFor(uint8_t mode) {
    // Mode 2 is left out because its operations refresh only when they fall back from the
    // real-time access. A refresh that fails leaves the last decoded layout in use.
    if ((mode != 2 && runsCached()) || pod_combsw_on()) pod_mem_refresh();
}

} // namespace

// Stops the program only for mode 1 and only if it runs now. For memory work a stop answered with
// 0x0301 is let through: the work goes on, stopped stays false and end() restarts nothing.
int32_t PodPause::begin(unsigned mode, bool memory) {
    if (mode != 1 || !runsNow()) return 0;
    const int32_t rc = pod_breakin_stop();
    if (rc && !(memory && rc == 0x0301)) return rc;
    stopped = rc == 0;
    // The program could change the layout until it stopped, so the layout is read again before the
    // transfer.
    if (stopped && memory) pod_mem_refresh();
    return 0;
}

// Must follow every successful begin(), on error paths too, or a stopped program stays stopped.
// The error of the work wins; a restart error shows only when the work succeeded.
int32_t PodPause::end(int32_t rc) {
    if (!stopped) return rc;
    const int32_t r = pod_breakin_restart();
    return rc ? rc : r;
}

int32_t pod_op_memread(const FrameCall& c) {
    if (!c.a[0]) return kDrvBadCondition;
    ExMemReq r = load(c.a[0]);
    const int unit = unitOf(r.acc_size);
    if (r.mode > 2 || !unit) return kDrvBadCondition;
    // number counts bytes. Mode 2 reads exactly one unit, the other modes 1 to 65535 bytes.
    if (r.mode == 2 ? r.number != uint32_t(unit) : (r.number == 0 || r.number > 0xFFFF))
        return kDrvBadCondition;
    const uint32_t last = r.addr + r.number - 1;
    // Catches a range that wraps past the top: 0xFFFFFFF0 with 0x20 bytes would end at 0x0F.
    if (last < r.addr) return kDrvBadCondition;
    refreshFor(r.mode);
    uint32_t fail = 0;
    if (const int32_t rc = pod_mem_check(r.addr, last, readFlags(r.mode), &fail)) {
        r.addr2 = fail;
        store(c.a[0], r);
        return rc;
    }
    uint8_t* out = static_cast<uint8_t*>(r.data);
    if (r.mode == 2 && runsNow()) {
        const int32_t rc = mon_rt_read(r.addr, unit, out);
        // Any answer but 0x0301 is final, success included. On 0x0301 the ordinary read below
        // takes over, with a refreshed layout.
        if (rc != 0x0301) return rc;
        pod_mem_refresh();
    }
    PodPause pause;
    if (const int32_t rc = pause.begin(r.mode, true)) return rc;
    return pause.end(pod_mem_read(r.addr, r.number, out));
}

int32_t pod_op_memwrite(const FrameCall& c) {
    if (!c.a[0]) return kDrvBadCondition;
    ExMemReq r = load(c.a[0]);
    const int unit = unitOf(r.acc_size);
    if (r.mode > 2 || !unit || r.count == 0 || (r.mode == 2 && r.count != 1) || r.verify > 1)
        return kDrvBadCondition;
    // count is in units here, so 3 units of 4 bytes make a range of 12 bytes.
    const uint32_t n = uint32_t(r.count) * uint32_t(unit);
    const uint32_t last = r.addr + n - 1;
    if (last < r.addr) return kDrvBadCondition;
    refreshFor(r.mode);
    uint32_t fail = 0;
    int32_t rc = pod_mem_check(r.addr, last, writeFlags(r.mode), &fail);
    const uint8_t* d = static_cast<const uint8_t*>(r.data);
    if (!rc && r.mode == 2 && runsNow()) {
        rc = mon_rt_write(r.addr, unit, d, r.verify, &fail);
        // As in the read, only 0x0301 falls through to the ordinary write; rc is cleared so that
        // it does not look like a refusal.
        if (rc != 0x0301) {
            if (rc == kDrvVerify) r.addr2 = fail, store(c.a[0], r);
            return rc;
        }
        pod_mem_refresh();
        rc = 0;
    }
    if (!rc) {
        PodPause pause;
        rc = pause.begin(r.mode, true);
        if (!rc) rc = pause.end(pod_mem_write(r.addr, n, d, r.verify, &fail));
    }
    return withFail(c.a[0], r, rc, fail);
}

int32_t pod_op_memfill(const FrameCall& c) {
    if (!c.a[0]) return kDrvBadCondition;
    ExMemReq r = load(c.a[0]);
    const int unit = unitOf(r.acc_size);
    if (r.mode > 1 || !unit || r.number == 0 || r.verify > 1) return kDrvBadCondition;
    const uint32_t plen = uint32_t(r.count) * uint32_t(unit);
    if (plen < 1 || plen > 64) return kDrvBadCondition;
    // The pattern must fit into the range at least once.
    if (r.number < plen) return kDrvTooManyInitData;
    const uint32_t last = r.addr + r.number - 1;
    if (last < r.addr) return kDrvBadCondition;
    refreshFor(r.mode);
    uint32_t fail = 0;
    int32_t rc = pod_mem_check(r.addr, last, writeFlags(r.mode), &fail);
    if (!rc) {
        // A long fill uses a buffer of whole patterns, so each piece starts in step with the one
        // before. A 3-byte pattern gives 1023 bytes; 2500 bytes then take two pieces of 1023 and a
        // rest of 454.
        const uint32_t k = r.number <= 1024 ? r.number : 1024 / plen * plen;
        std::vector<uint8_t> buf(k);
        for (uint32_t i = 0; i < k; ++i)
            buf[i] = static_cast<const uint8_t*>(r.data)[i % plen];
        PodPause pause;
        rc = pause.begin(r.mode, true);
        if (!rc) {
            int32_t body = 0;
            uint32_t at = r.addr;
            for (uint32_t i = 0; i < r.number / k && !body; ++i, at += k)
                body = pod_mem_write(at, k, buf.data(), r.verify, &fail);
            if (!body && r.number % k)
                body = pod_mem_write(at, r.number % k, buf.data(), r.verify, &fail);
            // The pause ends here for a failed body as well, so the program is restarted either
            // way.
            rc = pause.end(body);
        }
    }
    return withFail(c.a[0], r, rc, fail);
}

int32_t pod_op_memcopy(const FrameCall& c) {
    if (!c.a[0]) return kDrvBadCondition;
    ExMemReq r = load(c.a[0]);
    if (r.mode > 1 || r.number == 0 || r.number > 0x7FFFFFFF) return kDrvBadCondition;
    const uint32_t gap = r.addr > r.addr2 ? r.addr - r.addr2 : r.addr2 - r.addr;
    // Overlapping ranges are refused, so the forward copy in pieces cannot overwrite source bytes
    // it has yet to read. 0x1000 to 0x1080 with 0x100 bytes has a gap of 0x80 and is turned down.
    if (gap < r.number) return kDrvCopyOverlap;
    if (!unitOf(r.acc_size) || r.verify > 1) return kDrvBadCondition;
    if (r.addr + r.number - 1 < r.addr || r.addr2 + r.number - 1 < r.addr2) return kDrvBadCondition;
    refreshFor(r.mode);
    uint32_t fail = 0;
    // addr is the source and addr2 the target. A refused range returns without storing the
    // request, so addr2 still names the target.
    if (const int32_t rc = pod_mem_check(r.addr, r.addr + r.number - 1, readFlags(r.mode), &fail))
        return rc;
    if (const int32_t rc =
            pod_mem_check(r.addr2, r.addr2 + r.number - 1, writeFlags(r.mode), &fail))
        return rc;
    std::vector<uint8_t> buf;
    // The buffer is taken before the pause, so running out of memory leaves no stopped program
    // behind.
    try {
        buf.resize(0xF000);
    } catch (const std::bad_alloc&) {
        return kDrvNoMemory;
    }
    PodPause pause;
    if (const int32_t rc = pause.begin(r.mode, true)) return rc;
    int32_t rc = 0;
    for (uint32_t done = 0; done < r.number && !rc;) {
        const uint32_t k = std::min(r.number - done, 0xF000u);
        rc = pod_mem_read(r.addr + done, k, buf.data());
        if (!rc) rc = pod_mem_write(r.addr2 + done, k, buf.data(), r.verify, &fail);
        done += k;
    }
    // Only a verify difference replaces the target address in addr2 with the failing one.
    if (rc == kDrvVerify) {
        r.addr2 = fail;
        store(c.a[0], r);
    }
    return pause.end(rc);
}
