// The XWA/XWD maintenance stream: u16 command codes with their operands,
// framed by code (and by the load in progress), answered with the echo, a
// status, the data and a trailer; the adapter's information, memory,
// firmware and FPGA loads, work parameter, target supply and debug state.
#pragma once
#include "../link/verbs.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace hwsim {

class XwMaint {
  public:
    // Whether the request at P belongs to the stream: a code 0x28xx, or the
    // body of a firmware block that the last request announced.
    bool owns(const uint8_t* p, size_t n) const;
    // Its whole length, or 0 while incomplete.
    size_t length(const uint8_t* p, size_t n) const;
    void handle(const uint8_t* r, size_t n, std::vector<uint8_t>& out);
    // The "xw ..." board commands (kVerbs); "" for others.
    std::string control(const std::vector<std::string>& a);

  private:
    using VerbFn = std::string (XwMaint::*)(const std::vector<std::string>&);
    static const Verb<VerbFn> kVerbs[];
    std::string verbBoot(const std::vector<std::string>& a);
    std::string verbType(const std::vector<std::string>& a);
    std::string verbFirm(const std::vector<std::string>& a);
    std::string verbFpga(const std::vector<std::string>& a);
    std::string verbPower(const std::vector<std::string>& a);
    std::string verbBusy(const std::vector<std::string>& a);
    std::string verbStatus(const std::vector<std::string>& a);
    std::string verbTrailer(const std::vector<std::string>& a);
    std::string verbLog(const std::vector<std::string>& a);
    std::string verbSupply(const std::vector<std::string>& a);
    std::string verbState(const std::vector<std::string>& a);
    std::string verbParam(const std::vector<std::string>& a);
    std::string verbLoad(const std::vector<std::string>& a);
    std::string verbFpgaload(const std::vector<std::string>& a);
    std::string verbMem(const std::vector<std::string>& a);

    enum class Load { Idle, Bare, Loading, Body };
    void reply(uint16_t code, std::vector<uint8_t>& out, const std::vector<uint8_t>& data,
               size_t size);
    void info(std::vector<uint8_t>& data) const;
    uint8_t memByte(uint32_t addr) const;
    bool checksumGood() const;
    void loadEnd(std::vector<uint8_t>& out);

    uint32_t boot_ = 0x510000;
    uint8_t type_ = 1;
    uint32_t firm_ = 0;
    uint16_t firmId_ = 0;
    bool fitted_ = true;
    uint8_t fpgaId_ = 0, fpgaVer_ = 0;
    uint16_t power_ = 0;
    uint8_t busy_ = 0;
    uint32_t param_ = 512;
    uint8_t supply_[2] = {0, 0};
    uint8_t debug_ = 0;
    uint8_t seed_[4] = {0x5A, 0xC3, 0x96, 0x0F};
    std::map<uint32_t, uint8_t> mem_;
    // The status (and detail) the next reply to a code takes, once.
    std::map<uint16_t, std::vector<uint16_t>> status_;
    std::map<uint16_t, uint16_t> trailer_;
    std::vector<std::string> log_;
    Load load_ = Load::Idle;
    uint16_t loadCode_ = 0;
    bool fpgaStarted_ = false;
    uint16_t fpgaNumber_ = 0;
    uint32_t fpgaBytes_ = 0;
    std::map<uint32_t, uint8_t> image_;
    uint32_t loaded_ = 0, blocks_ = 0;
    std::string lastLoad_ = "none";
};

} // namespace hwsim
