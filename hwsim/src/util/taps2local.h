// The TAPSTICK2's own services that its utility uses: the controller's
// memory (read 02, write 03), the self-test state (04), the firmware
// version (06), the radio unit (08, 09), the update personality with its
// flash areas, and the loader that firmware older than 6.00 needs before
// an upper area takes the update mode.
#pragma once
#include "tapsst.h"
#include "update.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace hwsim {

class Taps2Local {
  public:
    explicit Taps2Local(const uint8_t* nick, size_t nickSize);
    // Requests outside the 00 CC frame that belong here (update mode, 0D reads).
    bool owns(const uint8_t* p, size_t n) const;
    size_t requestLength(const uint8_t* p, size_t n) const;
    void handle(const uint8_t* q, size_t n, std::vector<uint8_t>& out);
    // The 00 CC local command's length (0 while incomplete, -1: not ours).
    long localLength(const uint8_t* p, size_t n) const;
    // Answers local command R; false when it is not one of these.
    bool local(const uint8_t* r, size_t n, std::vector<uint8_t>& out);
    // The board commands (kVerbs), the update mode's and the self-test
    // model's (tapsst.h); "" when not ours.
    std::string control(const std::vector<std::string>& a);

  private:
    using VerbFn = std::string (Taps2Local::*)(const std::vector<std::string>&);
    static const Verb<VerbFn> kVerbs[];
    std::string verbFwversion(const std::vector<std::string>& a);
    std::string verbRadio(const std::vector<std::string>& a);
    std::string verbLoader(const std::vector<std::string>& a);
    std::string verbSelftest(const std::vector<std::string>& a);
    std::string verbAreas(const std::vector<std::string>& a);
    std::string verbRead(const std::vector<std::string>& a);
    std::string verbRadiopoke(const std::vector<std::string>& a);
    uint8_t readByte(uint32_t a) const;
    void writeByte(uint32_t a, uint8_t v);
    uint32_t word(uint32_t a) const;
    UpdateMode& target() { return radioRoute_ ? radioUpdate_ : update_; }
    const UpdateMode& target() const { return radioRoute_ ? radioUpdate_ : update_; }
    bool loaderReady() const;

    const uint8_t* nick_;
    size_t nickSize_;
    ControlMemory mem_, radioMem_;
    UpdateMode update_{mem_}, radioUpdate_{radioMem_};
    // The controller's RAM and registers (bytes never written read 0).
    std::map<uint32_t, uint8_t> ram_;
    uint32_t loaderBytes_ = 0;
    // The registers, the connector and the radio unit (reads convert).
    mutable TapsSelfTest st_;
    bool radio_ = true, radioRoute_ = false;
    // The loader took over: the pending reply of 04 follows the area.
    bool loaderRun_ = false;
    bool loaderFail_ = false;
    std::string version_ = "V6.00";
    std::string log_;
};

} // namespace hwsim
