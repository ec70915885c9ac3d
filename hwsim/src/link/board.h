// What a simulated board gives the link layer: the length of the request at
// the front of the command stream (from its form), the reply to a whole
// request, and its answers to device I/O control.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace hwsim {

// A board as given on the command line: kind[:key=value,...].
struct BoardSpec {
    std::string kind;
    std::map<std::string, std::string> keys;
};

class Board {
  public:
    virtual ~Board() = default;
    // The whole length of the request that starts at P (N bytes have
    // arrived), or 0 while its header is incomplete.
    virtual size_t requestLength(const uint8_t* p, size_t n) = 0;
    // Handles one whole request; the reply's bytes go to OUT.
    virtual void handle(const uint8_t* req, size_t n, std::vector<uint8_t>& out) = 0;
    // One write as the host made it, before it is cut into requests.
    virtual void written(const uint8_t*, size_t) {}
    // Device I/O control: a Win32 error, and the output in OUT (at most
    // OUTSIZE bytes).
    virtual uint32_t ioctl(uint32_t code, const std::vector<uint8_t>& in, uint32_t outSize,
                           std::vector<uint8_t>& out);
    // A control command of the board's own ("board INSTANCE ARGS..."): the
    // answer line, "ok ..." or "err ...".
    virtual std::string control(const std::vector<std::string>& args);
};

// The USB driver of the emulators and their kin: its information request
// answers 12 zero bytes, it takes its configuration (260 bytes), pipe
// selection (1 byte) and abort; other codes are not its own.
uint32_t emuDriverIoctl(uint32_t code, const std::vector<uint8_t>& in, std::vector<uint8_t>& out);
// One write for a board's read-back: "N:HEX", the first 64 bytes in hex.
std::string writeRecord(const uint8_t* p, size_t n);

// The boards of the kinds that no protocol of their own serves yet.
std::unique_ptr<Board> makeSilentBoard(const BoardSpec& spec);
std::unique_ptr<Board> makeLoopBoard(const BoardSpec& spec);
// The first core's on-chip-debug adapters (ocd/adapter.cpp).
std::unique_ptr<Board> makeTapsBoard(const BoardSpec& spec);
std::unique_ptr<Board> makeXwBoard(const BoardSpec& spec);
std::unique_ptr<Board> makeLtpxBoard(const BoardSpec& spec);
// The emulators and adapters that only the utilities talk to (util/util.cpp).
std::unique_ptr<Board> makeUtilBoard(const BoardSpec& spec);
// The ORBPOD in-circuit emulator (pod/orbpod.cpp).
std::unique_ptr<Board> makeOrbpodBoard(const BoardSpec& spec);
// The adapters of either core (ocdr/adapter.cpp): the second core's when
// the board's chip is one (core=r or core=0 overrides its device file).
std::unique_ptr<Board> makeTapsAny(const BoardSpec& spec);
std::unique_ptr<Board> makeXwAny(const BoardSpec& spec);
std::unique_ptr<Board> makeLtpxAny(const BoardSpec& spec);
// Whether a chip's device file describes a second-core chip.
bool chipFileIsSecondCore(const std::string& path);

} // namespace hwsim
