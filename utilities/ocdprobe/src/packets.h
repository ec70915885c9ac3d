// The checker's packet forms: every command is one request and one reply
// of known length over the link, built from the tables of its form; a
// failed success test writes the command's log line through the sink.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Where the commands' failure lines go (the dialog's log).
using ChkLogSink = std::function<void(const std::string&)>;

// The 32-bit monitor form's pieces of a 49 read or 4A write of LEN bytes in
// UNIT-byte units (1, 2 or 4): pieces of 256 units, each with its count
// byte (0 for a full piece).
struct ChkPiece {
    uint32_t offset, bytes;
    uint8_t count;
};
std::vector<ChkPiece> chkPieces32(uint8_t unit, uint32_t len);
// The 32-bit monitor form: 00 CH PL PL RL RL PAYLOAD.
std::vector<uint8_t> chkForm32(uint8_t ch, const std::vector<uint8_t>& payload, uint16_t rl);
// The monitor form: 00 01 RL RL CMD OPS.
std::vector<uint8_t> chkFormMonitor(uint8_t cmd, const std::vector<uint8_t>& ops, uint16_t rl);
// The register code of 32-bit register index I (0 to 49).
uint8_t chkReg32Code(int i);

class ChkCommands {
  public:
    explicit ChkCommands(ChkLogSink log) : log_(std::move(log)) {}

    // Adapter commands (00 FF 00 cmd): 0 success, -1 failure; DATA (may be
    // null) receives the reply's data after the header.
    int adapter(uint8_t cmd, const uint8_t* ops, uint8_t* data = nullptr);
    // 0B with MODE: 0, the status byte of a reply without the header, -1
    // when the transfer failed.
    int adapterMode(uint8_t mode);
    // ZJQ0S adapter and debug-unit commands by their table name ("00H",
    // "06H", "03H", "D7H" ...): 1/0. OPS: the operand bytes after the form.
    int zjq0s(const char* name, const uint8_t* ops, uint8_t* data = nullptr);
    // 32-bit adapter commands (00 FE 00 cmd): 1/0.
    int adapter32(uint8_t cmd, const uint8_t* ops, uint8_t* data = nullptr);
    // Firmware select (00 CC 00 01 k): 1/0.
    int selectFirmware(uint8_t k);
    // Adapter memory (00 CC 00 02 / 03) and port mode (00 CC 00 04): 1/0.
    int localRead(uint8_t unit, uint16_t count, uint32_t addr, uint8_t* out);
    int localWrite(uint8_t unit, uint8_t count, uint32_t addr, const uint8_t* data);
    int portMode(uint8_t b);
    // The LT/PX-1's firmware kind (00 CE): 1 when it equals KIND (2 ZJQ0, 3
    // ZJQ0S, 4 ZJQ0R, 5 WYQ0); otherwise the firmware it runs is logged.
    int ltFirmwareKind(uint8_t kind);
    // Monitor commands (00 01 RL cmd): 1/0; DATA receives reply bytes from 2.
    int monitor(uint8_t cmd, const std::vector<uint8_t>& ops, uint16_t rl, uint8_t* data = nullptr);
    // The reads and writes with their address forms (a count of 256 is 0).
    int monRead49(uint16_t addr, uint16_t n, uint8_t* out);
    int monWrite4A(uint16_t addr, uint16_t n, const uint8_t* data);
    int monRead92(uint16_t addr, uint16_t n, uint8_t* out);
    int monWrite93(uint16_t addr, uint16_t n, const uint8_t* data);
    int monRead44(uint16_t addr, uint16_t n, uint8_t* out);
    int monWrite43(uint16_t addr, uint16_t n, const uint8_t* data);
    // Programming-mode commands (10, 11, 12, 16): 1 when reply byte 4 is 0.
    int progMode(uint8_t cmd, const std::vector<uint8_t>& ops);
    // 32-bit monitor commands by their code (4F 48 49 4A 4B 4C 4E): 1/0;
    // DATA receives the data from reply byte 2.
    int mon32(uint8_t cmd, const std::vector<uint8_t>& ops, uint8_t* data = nullptr);
    int mon32Read(uint8_t unit, uint32_t addr, uint32_t len, uint8_t* out);
    int mon32Write(uint8_t unit, uint32_t addr, uint32_t len, const uint8_t* data);

    // The programming channel (00 02): REQ written, a reply of REPLYLEN
    // bytes read within READMS; false when the transfer failed.
    bool passThrough(const std::vector<uint8_t>& req, size_t replyLen, uint32_t readMs);
    // The chip's synchronise in its direct form: 1 when its answer
    // acknowledges (byte 0 below 0xFF, byte 9 06), else 0.
    int chipReset();
    // The second core's protection probe, chip command 14 then a data frame
    // of four 0xFF: 1 when both answers acknowledge.
    int zjq0rProbe();
    // The last request and reply (the dialog's two buffers), and the
    // request before the last.
    const std::vector<uint8_t>& request() const { return req_; }
    const std::vector<uint8_t>& previousRequest() const { return prev_; }
    const std::vector<uint8_t>& reply() const { return reply_; }

  private:
    bool xfer(size_t replyLen, uint32_t writeMs = 2000, uint32_t readMs = 5000);
    void log(const std::string& text) {
        if (log_ && !text.empty()) log_(text);
    }

    ChkLogSink log_;
    std::vector<uint8_t> req_, reply_, prev_, last_;
    bool moved_ = false;
};
