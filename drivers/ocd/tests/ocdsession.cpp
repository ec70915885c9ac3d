// Start-up and monitor connect for the driver's tests.
#include "ocdsession.h"

#include "session.h"
#include "status.h"

#include <exdrv.h>
#include <hwsimtest.h>
#include <ocd.h>

#include <cstdio>
#include <cstdlib>

namespace ocdtest {

// Uses /tmp when TMPDIR is unset, so tests then share one INI file.
std::string iniPath() {
    const char* t = std::getenv("TMPDIR");
    return std::string(t ? t : "/tmp") + "/ocddrv.ini";
}

void writeIni(const std::string& text) {
    if (FILE* f = std::fopen(iniPath().c_str(), "w")) {
        std::fputs(text.c_str(), f);
        std::fclose(f);
    }
}

unsigned requests(hwsimtest::Hwsim& sim, const std::string& inst, std::string* last) {
    std::string rest;
    if (!sim.ok("seen " + inst + " requests", &rest)) return 0;
    const size_t sp = rest.find(' ');
    if (last) *last = sp == std::string::npos ? "" : rest.substr(sp + 1);
    // A reply "3 00ff" gives 3 and leaves "00ff" in last; without a space the whole reply is the
    // count.
    return unsigned(std::stoul(rest.substr(0, sp)));
}


int32_t openSession(uint8_t connCode) {
    ocd_reset_state();
    if (!frame_installed()) frame_init(ocd_frame_ops());
    const std::string ini = iniPath();
    // Swaps the four characters ".ini" for ".so", so the module path sits beside the test's INI
    // file.
    cfg_set_module_path((ini.substr(0, ini.size() - 4) + ".so").c_str());
    if (const int32_t rc = exstate_check()) return rc;
    // Code 0 stops after start-up with the session unmarked; openThroughExports relies on this and
    // opens through the exports instead.
    if (connCode == 0) return 0;
    OcdSessionFacts facts{};
    facts.conn_code = connCode;
    facts.security_ok = true;
    facts.initialised = true;
    ocd_set_session_facts(&facts);
    if (ocd_cache_alloc() != 0) return 0x0600;
    ocd_cache_reset();
    ocd_reset_protocol_state();
    uint8_t res = 0;
    // Short-circuits: the monitor connect runs only after a reset that succeeded with result 0.
    if (!ocd_adp_reset(0x53, &res) || res != 0 || !ocd_mon_connect()) return 0x01A0;
    markOpen();
    return 0;
}

int32_t openThroughExports(const std::string& devfile, const uint8_t* id) {
    if (const int32_t rc = openSession(0)) return rc;
    BoardInfo b{};
    if (const int32_t rc = ocd::ex_boardinfo(&b)) return rc;
    // Static, so the pointer in inf outlives this call; the next call's assignment may invalidate
    // it.
    static std::string path;
    path = devfile;
    ExInitInf inf{};
    inf.devfile_inf = path.c_str();
    if (const int32_t rc = ocd::ex_initexec(nullptr, 0, &inf)) return rc;
    if (!id) return 0;
    // The security record of unit 0x100: the ten ID bytes, the state back.
    uint32_t w[5] = {};
    // Packs little-endian from w[1]: byte 5 lands in bits 8-15 of w[2], and bytes 8 and 9 fill the
    // low half of w[3].
    for (int i = 0; i < 10; ++i)
        w[1 + i / 4] |= uint32_t(id[i]) << (8 * (i % 4));
    uint16_t count = 5;
    if (const int32_t rc = ocd::ex_socunitinfo2(EX_SET, 0x100, uintptr_t(&count), uintptr_t(w)))
        return rc;
    // The 0x8000 bit keeps a refusal nonzero even when the state is 0.
    return w[4] == 1 ? 0 : int32_t(0x8000 | w[4]);
}

void markOpen() {
    sess_set_open(true);
    sess_set_security_state(1);
    stat_orflags(0, 0x40);
}

void closeSession() {
    sess_set_open(false);
    ocd_reset_state();
    cfg_set_module_path(nullptr);
}

} // namespace ocdtest
