// The checker's driver checks: the debugger's own driver library, loaded
// from the program's folder for one check, opens a session on the adapter
// and checks the security ID code.
#pragma once
#include <cstdint>
#include <string>

// A driver result: the library is missing or lacks a name.
inline constexpr int kChkNoDriver = 0xCA0;
// The driver could not open the adapter.
inline constexpr int kChkDriverOpenError = 0x1A6;

struct ChkDriverCheck {
    std::string devfile;   // the device file's path
    uint8_t code[10] = {}; // the ID code sent
    int security = 2;      // in/out: the security state
    bool extended = false; // out: the adapter reports the extended feature
    // The second core's download and erase: the port choice (ComTypeQ0R),
    // whether the ID code is in use, the ten bytes the image carries.
    int comType = 0;
    bool useId = false;
    uint8_t image[10] = {};
};

// The library file of MODE in FOLDER ("" for a mode without one).
std::string chkDriverPath(const std::string& folder, int mode);
// The ZJQ0 check (modes 0, 4, 6): session, ID code; the library unloaded
// at the end. 0 success, 0xCA0 no library, else the driver's result.
int chkDriverCheckZjq0(const std::string& folder, int mode, ChkDriverCheck& c);
// The ZJQ0R test program (modes 3, 9): programming permitted, the security
// check, and IMAGE with C's ten bytes at 196-205 written to flash address 0
// when the chip accepted the code. 0 success, else the driver's result.
int chkDriverDownloadZjq0r(const std::string& folder, int mode, ChkDriverCheck& c,
                           const uint8_t image[512]);
// The ZJQ0R chip's flash erased by its driver.
int chkDriverEraseZjq0r(const std::string& folder, int mode, const ChkDriverCheck& c);
