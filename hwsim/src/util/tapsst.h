// The TAPSTICK2 as its self-test sees it: the controller's byte registers
// (0xFFFFF000-0xFFFFF4FF, also under 0x3FFF000-0x3FFF4FF) with the target
// connector's lines as nets, the analog converter, the first-core board
// and its clock (05), the working functions' version requests after 01,
// and the radio unit (09 0A/0B/F1/F2) with its registers, EEPROM and the
// signal interface to the adapter.
#pragma once
#include "link/verbs.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace hwsim {

// A controller's register file and its 10-bit converter: F16E := 0x47
// starts a conversion of the channel in F202, the next read of F16E
// completes it (bit 7) and F210 + 2 x channel holds value << 6.
class TapsRegs {
  public:
    TapsRegs();
    // The offset (0-0x4FF) of A in either address form, else -1.
    static long offset(uint32_t a);
    uint8_t latch(uint32_t off) const { return r_[off]; }
    void set(uint32_t off, uint8_t v) { r_[off] = v; }
    // Bit B of data register OFF as driven: -1 while its mode bit is set.
    int out(uint32_t off, int b) const;
    // A plain read or write of the file, with the converter.
    uint8_t read(uint32_t off, bool convert, const std::map<int, int>& now);
    void write(uint32_t off, uint8_t v);
    // A conversion's value: channel CH's pass PASS (1 from F200 := 0x80 on).
    std::map<std::pair<int, int>, int> passes;
    // The conversions since F200 was armed.
    int conversions = 0;

  private:
    uint8_t r_[0x500];
    bool pending_ = false;
};

class TapsSelfTest {
  public:
    TapsSelfTest();
    // A register of the adapter (either form).
    static bool owns(uint32_t a) { return TapsRegs::offset(a) >= 0; }
    uint8_t read(uint32_t a);
    void write(uint32_t a, uint8_t v);
    void selfTest(bool on) { selfTest_ = on; }
    bool selfTest() const { return selfTest_; }
    void unit(bool present) { unit_ = present; }
    // 01 k: the function whose version request comes next.
    void select(uint8_t fn) { fn_ = fn; }
    // Local 05's reply after its header (leaves the self-test state).
    void clock(std::vector<uint8_t>& out);
    // The pending function's version request: its length (0 while short),
    // -1 when P is not it.
    long versionLength(const uint8_t* p, size_t n) const;
    void version(const uint8_t* q, size_t n, std::vector<uint8_t>& out);
    // The radio unit's 09 sub-commands 0A, 0B, F1, F2: the length (0 while
    // short), -1 when not one of them.
    static long radioLength(const uint8_t* p, size_t n);
    void radio(const uint8_t* r, std::vector<uint8_t>& out);
    // The board commands (kVerbs); "" when not ours.
    std::string control(const std::vector<std::string>& a);

  private:
    using VerbFn = std::string (TapsSelfTest::*)(const std::vector<std::string>&);
    static const Verb<VerbFn> kVerbs[];
    static std::string onOff(const std::vector<std::string>& a, bool& flag);
    std::string verbOcdboard(const std::vector<std::string>& a);
    std::string verbNoconvert(const std::vector<std::string>& a);
    std::string verbModesw(const std::vector<std::string>& a);
    std::string verbPowersw(const std::vector<std::string>& a);
    std::string verbAnalog(const std::vector<std::string>& a);
    std::string verbBoardclock(const std::vector<std::string>& a);
    std::string verbStucknet(const std::vector<std::string>& a);
    std::string verbStregs(const std::vector<std::string>& a);
    std::string verbRadioEepromOff(const std::vector<std::string>& a);
    std::string verbRadioEeprom(const std::vector<std::string>& a);
    std::string verbRadioStatus(const std::vector<std::string>& a);
    std::string verbRadioLed(const std::vector<std::string>& a);
    std::string verbRadioWord(const std::vector<std::string>& a);
    std::string verbRadioEedump(const std::vector<std::string>& a);
    std::string verbRadioReg(const std::vector<std::string>& a);
    int net(const char* name, int value) const;
    int loop() const;
    int readBit(uint32_t off, int b) const;
    int unitBit(uint32_t off, int b) const;
    std::map<int, int> adapterAnalog() const;
    std::map<int, int> unitAnalog() const;
    uint8_t unitRead(uint32_t a);
    void unitWrite(uint32_t a, uint8_t v);

    TapsRegs a_, u_;
    bool selfTest_ = false, unit_ = true;
    bool board_ = false, noConvert_ = false;
    int mode_ = 2;
    uint8_t clock_[2] = {0, 0};
    uint8_t fn_ = 0;
    std::map<int, int> analog_;
    std::map<std::string, int> stuck_;
    // The radio unit.
    uint8_t eeprom_[128];
    int badPattern_ = -1, badIndex_ = -1;
    uint8_t status_ = 0;
    int ledStep_[3] = {400, 400, 400};
    uint16_t temp_ = 470, supply_ = 776;
};

} // namespace hwsim
