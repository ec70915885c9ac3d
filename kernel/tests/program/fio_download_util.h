// Fixtures of the download tests: a session on a sample chip over a fake
// driver, files in a private folder, and the memory requests the fake saw.
#pragma once
#include "cmn_interrupt.h"
#include "crn_position.h"
#include "err_text.h"
#include "fio_download.h"
#include "fio_text_util.h"
#include "map_list.h"
#include "test_lmf_util.h"
#include "test_session_util.h"

#include <cstring>
#include <string>
#include <vector>

// One memory request as the driver saw it.
struct DlReq {
    std::string name;
    uint8_t mode;
    uint32_t addr;
    uint16_t acc, count;
    bool operator==(const DlReq&) const = default;
};
inline std::ostream& operator<<(std::ostream& o, const DlReq& r) {
    return o << r.name << "{mode=0x" << std::hex << int(r.mode) << " addr=0x" << r.addr
             << " acc=" << std::dec << r.acc << " count=" << r.count << "}";
}

class DownloadTest : public SessionTest {
  protected:
    TempDir dir;
    // A session on chip (a name under build/devices) over lib, with the code
    // flash blocks the fake reports; memory 0x00 everywhere.
    void begin(const char* chip, const char* lib, std::vector<uint32_t> flash = {}) {
        devPath = std::string(MVX_DEVICE_AT("/")) + chip + ".zjq";
        ASSERT_NO_FATAL_FAILURE(start(lib, flash));
        CrnSetCpuStat();
        DbgResetErrAddr();
        CmnResetInterrupt();
        std::memset(mem(), 0, 0x100000);
        fake->clear();
    }
    void TearDown() override {
        CmnResetInterrupt();
        SessionTest::TearDown();
    }
    uint8_t* mem() const { return fake->fn<fake_memory_fn>("fake_memory")(); }
    std::vector<uint8_t> at(uint32_t addr, uint32_t n) const {
        return std::vector<uint8_t>(mem() + addr, mem() + addr + n);
    }
    std::string file(const std::string& name, const std::string& text) const {
        return dir.write(name, std::vector<uint8_t>(text.begin(), text.end()));
    }
    // The ex_memread/ex_memwrite requests since the last clear().
    std::vector<DlReq> reqs(bool writesOnly = true) const {
        std::vector<DlReq> out;
        const std::vector<FakeCall> all = fake->calls();
        for (size_t i = size_t(fake->calls_seen); i < all.size(); ++i) {
            const std::string n = all[i].name;
            if (n != "ex_memwrite" && (writesOnly || n != "ex_memread")) continue;
            const std::vector<uint8_t> d = fake->data(int(i));
            ExMemReq r{};
            std::memcpy(&r, d.data(), std::min(d.size(), sizeof r));
            out.push_back(DlReq{n, r.mode, r.addr, r.acc_size, r.count});
        }
        return out;
    }
};

// An Intel HEX data record of bytes at a 16-bit address.
inline std::string HexRecord(uint16_t addr, const std::vector<uint8_t>& bytes, uint8_t type = 0) {
    return HexRec(type, addr, bytes) + "\r\n";
}

// A Motorola S2 record of bytes at a 24-bit address.
inline std::string S2Record(uint32_t addr, const std::vector<uint8_t>& bytes) {
    return SRec('2', 6, addr, bytes) + "\r\n";
}

inline std::vector<uint8_t> Seq(uint32_t n, uint8_t first = 1) {
    std::vector<uint8_t> v(n);
    for (uint32_t i = 0; i < n; ++i)
        v[i] = uint8_t(first + i);
    return v;
}
