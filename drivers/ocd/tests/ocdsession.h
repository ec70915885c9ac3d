// For tests of the driver against hwsim: start-up and the monitor connect,
// with the session marked open.
#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace hwsimtest {
class Hwsim;
}

namespace ocdtest {

// The number of requests that board INST took, and the last one in hex.
unsigned requests(hwsimtest::Hwsim& sim, const std::string& inst, std::string* last = nullptr);

// The driver's INI file in the private TMPDIR; start-up reads it.
std::string iniPath();
void writeIni(const std::string& text);
// Resets the driver's state, runs start-up (0 expected) and, with a
// connection code other than 0, allocates the cache and connects to the
// monitor, the session marked open.
// 0 on success, else the start-up code or 0x01A0.
int32_t openSession(uint8_t connCode = 0x20);
// Start-up, the kernel's first contact and ex_initexec with DEVFILE, then
// with ID (ten bytes) the security check: 0, the first failing answer, or
// 0x8000 | the security state when the ID was not accepted.
int32_t openThroughExports(const std::string& devfile, const uint8_t* id = nullptr);
// The session marked open as an opened one leaves it: the security ID
// accepted, the stored status in the monitor.
void markOpen();
// The security ID of a blank chip: ten 0xFF.
inline std::array<uint8_t, 10> blankChipId() {
    std::array<uint8_t, 10> id;
    id.fill(0xFF);
    return id;
}
// Ends the session and releases what start-up took.
void closeSession();

} // namespace ocdtest
