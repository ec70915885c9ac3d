/*
 * Turns a command code and its operands into request bytes, sends them in one exchange and judges
 * the reply. A command method finds its row in a table, or has its form written in, fills req_,
 * calls xfer and tests reply_ before it copies data out. The commands share req_ and reply_, so a
 * reply must be read before the next command replaces it. The link has to be open beforehand,
 * otherwise xfer fails and the command reports failure.
 */
#include "packets.h"

#include "link.h"

#include <cstdio>
#include <cstring>

namespace {

// REPLY counts the whole reply with its four header bytes, so the caller's buffer needs REPLY - 4
// bytes: 48 for command 01 of the first table, none for a reply of 4.
struct AdapterRow {
    uint8_t cmd, ops;
    uint16_t reply;
};
// 00 FF 00 cmd: operand bytes and reply length.
constexpr AdapterRow kAdapter[] = {
    {0x01, 0, 52}, {0x02, 10, 4}, {0x03, 0, 6}, {0x04, 1, 4}, {0x05, 0, 5},
    {0x06, 1, 4},  {0x07, 0, 9},  {0x0B, 1, 4}, {0x0C, 1, 4}, {0x0E, 0, 8},
    {0x0F, 0, 5},  {0x10, 2, 4},  {0x15, 0, 8}, {0x1B, 3, 7},
};
// 00 FE 00 cmd.
constexpr AdapterRow kAdapter32[] = {
    {0x01, 2, 4}, {0x02, 2, 4},  {0x04, 0, 10}, {0x05, 1, 4},
    {0x07, 0, 8}, {0x08, 0, 52}, {0x09, 0, 7},
};

// Bytes 4 and 5 of HEAD are the data count that the reply must repeat, and REPLY is that count
// plus four header bytes: 00 30 in "00H" means 48 data bytes and a reply of 52. A new row must
// keep the two in step.
struct Zjq0sRow {
    const char* name;
    uint8_t head[8];
    uint8_t headLen, ops;
    uint16_t reply;
    const char* log;
};
constexpr Zjq0sRow kZjq0s[] = {
    {"00H", {0x00, 0xFF, 0x00, 0x03, 0x00, 0x30, 0x00}, 7, 0, 52, "Emulator Command(00H) Error"},
    {"01H", {0x00, 0xFF, 0x00, 0x04, 0x00, 0x00, 0x01}, 7, 1, 4, "Emulator Command(01H) Error"},
    {"02H", {0x00, 0xFF, 0x00, 0x04, 0x00, 0x00, 0x02}, 7, 1, 4, "Emulator Command(02H) Error"},
    {"04H", {0x00, 0xFF, 0x00, 0x03, 0x00, 0x03, 0x04}, 7, 0, 7, "Emulator Command(04H) Error"},
    {"06H", {0x00, 0xFF, 0x00, 0x03, 0x00, 0x06, 0x06}, 7, 0, 10, "Emulator Command(06H) Error"},
    {"08H", {0x00, 0xFF, 0x00, 0x03, 0x00, 0x04, 0x08}, 7, 0, 8, "Emulator Command(08H) Error"},
    {"0CH", {0x00, 0xFF, 0x00, 0x04, 0x00, 0x00, 0x0C}, 7, 4, 4, "Emulator Command(0CH) Error"},
    {"0DH", {0x00, 0xFF, 0x00, 0x04, 0x00, 0x00, 0x0D}, 7, 1, 4, "Emulator Command(0DH) Error"},
    {"03H",
     {0x00, 0x00, 0x00, 0x04, 0x00, 0x0D, 0x03, 0x00},
     8,
     0,
     17,
     "Monitor Command(03H) Error"},
    {"D7H",
     {0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0xD7, 0xFF},
     8,
     12,
     4,
     "Monitor Command(D7H) Error"},
};

// What a monitor reply must show besides its length.
enum : unsigned { HDR01 = 1, ECHO = 2, ZERO0 = 4 };
// CHECK combines the bits above. An empty LOG makes a failure of that command silent; the caller
// sees it from the return value alone.
struct MonitorRow {
    uint8_t cmd;
    unsigned check;
    const char* log;
};
constexpr MonitorRow kMonitor[] = {
    {0x40, HDR01, "Test Rom Command(40H) Error"},
    {0x43, HDR01, ""},
    {0x44, HDR01, ""},
    {0x45, HDR01 | ECHO, "Test Rom Command(45H) Error"},
    {0x46, HDR01 | ECHO, "Test Rom Command(46H) Error"},
    {0x48, HDR01 | ECHO, "Monitor Command(48H) Error"},
    {0x49, HDR01, "Monitor Command(49H) Error"},
    {0x4A, HDR01 | ECHO, "Monitor Command(4AH) Error"},
    {0x4B, HDR01, "Monitor Command(4BH) Error"},
    {0x4C, HDR01 | ECHO, "Monitor Command(4CH) Error"},
    {0x3E, HDR01, "Monitor Command(3EH) Error"},
    {0x3F, HDR01 | ECHO, "Monitor Command(3FH) Error"},
    {0xFF, HDR01, ""},
    {0x92, ZERO0, "Test Rom Command(92H) Error"},
    {0x93, ZERO0 | ECHO, "Test Rom Command(93H) Error"},
    {0x95, ZERO0 | ECHO, "Test Rom Command(95H) Error"},
    {0x15, HDR01, ""},
};

// The 32-bit monitor's commands: channel, reply length (49: by the count),
// the success test on data byte 0, and whether a refused code logs too.
enum : unsigned { ANY = 0, DATA0_ZERO = 1, DATA0_ECHO = 2 };
// RL is the data length after the two header bytes. The 0 in row 49 is a placeholder that mon32
// replaces with units times unit size.
struct Monitor32Row {
    uint8_t cmd, ch;
    uint16_t rl;
    unsigned check;
    bool logRefusal;
    const char* log;
};
constexpr Monitor32Row kMonitor32[] = {
    {0x4F, 1, 5, DATA0_ZERO, false, "Monitor Command(4FH) Error"},
    {0x48, 1, 24, ANY, true, "Monitor Command(48H) Error"},
    {0x49, 1, 0, ANY, true, "Monitor Command(49H) Error"},
    {0x4A, 1, 1, DATA0_ECHO, true, "Monitor Command(4AH) Error"},
    {0x4B, 1, 4, ANY, true, "Monitor Command(4BH) Error"},
    {0x4C, 1, 1, DATA0_ECHO, true, "Monitor Command(4CH) Error"},
    {0x4E, 2, 1, DATA0_ECHO, true, "Monitor Command(4EH) Error"},
};

// Returns null for a code without a row; the command methods then fail before anything is sent.
// Codes must be unique within a table, since the first match wins.
template <class Row, size_t N> const Row* findRow(const Row (&rows)[N], uint8_t cmd) {
    for (const Row& r : rows)
        if (r.cmd == cmd) return &r;
    return nullptr;
}

uint8_t countByte(uint32_t n) {
    return uint8_t(n & 0xFF); // 256 goes as 0
}

// Low byte first: 0x12345678 goes out as 78 56 34 12.
void put32le(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i)
        v.push_back(uint8_t(x >> (8 * i)));
}

} // namespace

// LEN should be a multiple of UNIT, because the count is in whole units. Unit 4 and length 1032
// give {0, 1024, count 0} and {1024, 8, count 2}. A zero length or another unit size gives an
// empty list.
std::vector<ChkPiece> chkPieces32(uint8_t unit, uint32_t len) {
    std::vector<ChkPiece> out;
    if (unit != 1 && unit != 2 && unit != 4) return out;
    const uint32_t full = 256u * unit;
    for (uint32_t off = 0; off < len;) {
        const uint32_t n = len - off < full ? len - off : full;
        out.push_back({off, n, countByte(n / unit)});
        off += n;
    }
    return out;
}

// Both lengths go high byte first, unlike the addresses inside the payload. A 49 read of 256
// single bytes has a payload of 7 (code, unit, four address bytes, count), so on channel 1 it
// starts 00 01 00 07 01 00.
std::vector<uint8_t> chkForm32(uint8_t ch, const std::vector<uint8_t>& payload, uint16_t rl) {
    std::vector<uint8_t> v = {
        0x00,       ch, uint8_t(payload.size() >> 8), uint8_t(payload.size()), uint8_t(rl >> 8),
        uint8_t(rl)};
    v.insert(v.end(), payload.begin(), payload.end());
    return v;
}

std::vector<uint8_t> chkFormMonitor(uint8_t cmd, const std::vector<uint8_t>& ops, uint16_t rl) {
    std::vector<uint8_t> v = {0x00, 0x01, uint8_t(rl >> 8), uint8_t(rl), cmd};
    v.insert(v.end(), ops.begin(), ops.end());
    return v;
}

// The first 32 codes step by 4 and the rest by 6 from 0x80: index 31 gives 0x7C, 32 gives 0x80 and
// 49 gives 0xE6, so the whole range fits one byte.
uint8_t chkReg32Code(int i) {
    return i < 32 ? uint8_t(4 * i) : uint8_t(0x80 + 6 * (i - 32));
}

// The caller fills req_ first. reply_ is sized and zeroed here, so after a failed transfer its
// bytes can still be indexed up to REPLYLEN. last_ keeps a copy of the request because the next
// command rewrites req_ before it gets here; that copy then moves to prev_.
bool ChkCommands::xfer(size_t replyLen, uint32_t writeMs, uint32_t readMs) {
    reply_.assign(replyLen, 0);
    prev_ = last_;
    last_ = req_;
    return chkExchange(req_.data(), uint32_t(req_.size()), writeMs, reply_.data(),
                       uint32_t(replyLen), readMs) == 1;
}

int ChkCommands::adapter(uint8_t cmd, const uint8_t* ops, uint8_t* data) {
    const AdapterRow* row = findRow(kAdapter, cmd);
    if (!row) return -1;
    req_ = {0x00, 0xFF, 0x00, cmd};
    if (row->ops) req_.insert(req_.end(), ops, ops + row->ops);
    // Kept apart from the header test so that adapterMode can tell a dead transfer from a reply
    // that arrived with a status in it.
    moved_ = xfer(row->reply);
    if (!moved_ || std::memcmp(reply_.data(), req_.data(), 4) != 0) {
        char text[48];
        if (cmd == 0x0B)
            std::snprintf(text, sizeof text, "Emulator Command(0B) error:ret=%02xH\r\n", reply_[0]);
        else
            std::snprintf(text, sizeof text, "Emulator Command(%02X) Error\r\n", cmd);
        // OPS is read here only for 0B, whose row has an operand; other commands may come with a
        // null OPS. Failures of 0B with 0x23 or 0x63 stay out of the log and show in the result
        // only.
        if (cmd != 0x0B || (ops[0] != 0x23 && ops[0] != 0x63)) log(text);
        return -1;
    }
    if (data) std::memcpy(data, reply_.data() + 4, row->reply - 4u);
    return 0;
}

// A reply starting with 05 instead of the echoed header gives 5. A wrong header whose first byte
// is 0 gives -1, as returning that byte would look like success.
int ChkCommands::adapterMode(uint8_t mode) {
    if (adapter(0x0B, &mode) == 0) return 0;
    // A reply whose header does not match carries the status in byte 0.
    return moved_ && reply_[0] ? reply_[0] : -1;
}

// An unknown name returns 0 without a log line. For "06H" the request is 00 FF 00 03 00 06 06 and
// the reply must begin 00 FF 00 06, followed by six data bytes.
int ChkCommands::zjq0s(const char* name, const uint8_t* ops, uint8_t* data) {
    const Zjq0sRow* row = nullptr;
    for (const Zjq0sRow& r : kZjq0s)
        if (std::strcmp(r.name, name) == 0) row = &r;
    if (!row) return 0;
    req_.assign(row->head, row->head + row->headLen);
    if (row->ops) req_.insert(req_.end(), ops, ops + row->ops);
    // The reply's header: the form's two bytes and the data count.
    const bool ok = xfer(row->reply) && reply_[0] == req_[0] && reply_[1] == req_[1] &&
                    reply_[2] == req_[4] && reply_[3] == req_[5];
    if (!ok) {
        log(std::string(row->log) + "\r\n");
        return 0;
    }
    if (data) std::memcpy(data, reply_.data() + 4, row->reply - 4u);
    return 1;
}

int ChkCommands::adapter32(uint8_t cmd, const uint8_t* ops, uint8_t* data) {
    const AdapterRow* row = findRow(kAdapter32, cmd);
    if (!row) return 0;
    req_ = {0x00, 0xFE, 0x00, cmd};
    if (row->ops) req_.insert(req_.end(), ops, ops + row->ops);
    // A failed transfer returns without a log line here, unlike in adapter; the line below is for
    // a reply with the wrong header.
    if (!xfer(row->reply)) return 0;
    if (std::memcmp(reply_.data(), req_.data(), 4) != 0) {
        char text[40];
        std::snprintf(text, sizeof text, "Emulator Command(%02XH) Error\r\n", cmd);
        log(text);
        return 0;
    }
    if (data) std::memcpy(data, reply_.data() + 4, row->reply - 4u);
    return 1;
}

// The reply has five bytes, but only the first four are compared with the request. A failed
// transfer is not logged.
int ChkCommands::selectFirmware(uint8_t k) {
    req_ = {0x00, 0xCC, 0x00, 0x01, k};
    if (!xfer(5)) return 0;
    if (std::memcmp(reply_.data(), req_.data(), 4) != 0) {
        log("Emulator Command(b01H) Error\r\n");
        return 0;
    }
    return 1;
}

int ChkCommands::localRead(uint8_t unit, uint16_t count, uint32_t addr, uint8_t* out) {
    req_ = {0x00, 0xCC, 0x00, 0x02, unit, countByte(count)};
    put32le(req_, addr);
    // Taken from COUNT and not from the count byte, which is 0 for 256 units: unit 4 and count 256
    // read 1024 bytes after the header. OUT must have room for all of them.
    const size_t len = size_t(unit) * count;
    if (!xfer(len + 4) || std::memcmp(reply_.data(), req_.data(), 4) != 0) {
        log("Emulator Command(02) Error\r\n");
        return 0;
    }
    if (out) std::memcpy(out, reply_.data() + 4, len);
    return 1;
}

// COUNT is sent as it stands, so one call carries at most 255 units; DATA must hold UNIT * COUNT
// bytes. The reply is the echoed header alone.
int ChkCommands::localWrite(uint8_t unit, uint8_t count, uint32_t addr, const uint8_t* data) {
    req_ = {0x00, 0xCC, 0x00, 0x03, unit, count};
    put32le(req_, addr);
    req_.insert(req_.end(), data, data + size_t(unit) * count);
    if (!xfer(4) || std::memcmp(reply_.data(), req_.data(), 4) != 0) {
        log("Emulator Command(03) Error\r\n");
        return 0;
    }
    return 1;
}

int ChkCommands::portMode(uint8_t b) {
    req_ = {0x00, 0xCC, 0x00, 0x04, b};
    if (!xfer(4) || std::memcmp(reply_.data(), req_.data(), 4) != 0) {
        log("Emulator Command(04) Error\r\n");
        return 0;
    }
    return 1;
}

// The kind comes twice, in bytes 2 and 3, and counts only when both agree. An answer of 3 3 when 2
// was asked logs ZJQ0S; 3 4 logs UNKNOWN. A failed transfer returns 0 with no line.
int ChkCommands::ltFirmwareKind(uint8_t kind) {
    req_ = {0x00, 0xCE};
    if (!xfer(4)) return 0;
    if (reply_[2] == reply_[3] && reply_[2] == kind) return 1;
    static const char* const kNames[] = {"ZJQ0", "ZJQ0S", "ZJQ0R", "WYQ0"};
    const uint8_t k = reply_[2];
    // The range test keeps k - 2 inside the four names.
    if (reply_[2] == reply_[3] && k >= 2 && k <= 5)
        log(std::string("F/W : OCD ") + kNames[k - 2] + "\r\n");
    else
        log("F/W : UNKNOWN\r\n");
    return 0;
}

int ChkCommands::monitor(uint8_t cmd, const std::vector<uint8_t>& ops, uint16_t rl, uint8_t* data) {
    const MonitorRow* row = findRow(kMonitor, cmd);
    if (!row) return 0;
    req_ = chkFormMonitor(cmd, ops, rl);
    // RL counts the bytes after the two header bytes. Command 15 has a fixed reply of 5, whatever
    // RL says, so that byte 4 exists for its test below.
    const size_t len = cmd == 0x15 ? 5 : 2u + rl;
    bool ok = xfer(len);
    if (ok && (row->check & HDR01)) ok = reply_[0] == 0x00 && reply_[1] == 0x01;
    if (ok && (row->check & ZERO0)) ok = reply_[0] == 0x00;
    // Each test runs only while the earlier ones hold, and the length guard keeps byte 2 from
    // being read in a reply of two bytes.
    if (ok && (row->check & ECHO)) ok = len > 2 && reply_[2] == cmd;
    if (ok && cmd == 0x45 && rl == 2) ok = reply_[3] == 0x48;
    if (ok && cmd == 0x15) ok = reply_[4] == 0;
    if (!ok) {
        if (*row->log) log(std::string(row->log) + "\r\n");
        return 0;
    }
    // DATA needs RL bytes, or 3 for command 15. For the echoing commands the first of them is the
    // command code itself.
    if (data && len > 2) std::memcpy(data, reply_.data() + 2, len - 2);
    return 1;
}

// The address goes high byte first: 256 bytes from 0x1234 are asked for with 00 01 01 00 49 12 34
// 00, where 01 00 is the reply length and the last 00 the count.
int ChkCommands::monRead49(uint16_t addr, uint16_t n, uint8_t* out) {
    return monitor(0x49, {uint8_t(addr >> 8), uint8_t(addr), countByte(n)}, n, out);
}

int ChkCommands::monWrite4A(uint16_t addr, uint16_t n, const uint8_t* data) {
    std::vector<uint8_t> ops = {uint8_t(addr >> 8), uint8_t(addr), countByte(n)};
    ops.insert(ops.end(), data, data + n);
    // One reply byte is asked for, the echoed command code that the table's ECHO test looks at.
    return monitor(0x4A, ops, 1);
}

// Commands 92 and 93 take the address low byte first, so 0x1234 goes as 34 12, the reverse of 49,
// 4A, 43 and 44.
int ChkCommands::monRead92(uint16_t addr, uint16_t n, uint8_t* out) {
    return monitor(0x92, {uint8_t(addr), uint8_t(addr >> 8), countByte(n)}, n, out);
}

int ChkCommands::monWrite93(uint16_t addr, uint16_t n, const uint8_t* data) {
    std::vector<uint8_t> ops = {uint8_t(addr), uint8_t(addr >> 8), countByte(n)};
    ops.insert(ops.end(), data, data + n);
    return monitor(0x93, ops, 1);
}

int ChkCommands::monRead44(uint16_t addr, uint16_t n, uint8_t* out) {
    // The reply holds one byte past the N data bytes.
    std::vector<uint8_t> all(size_t(n) + 1);
    // Read into a buffer of N + 1 bytes first, because monitor copies all of them and would write
    // one past an OUT of N bytes.
    const int ok = monitor(0x44, {uint8_t(addr >> 8), uint8_t(addr), countByte(n)}, uint16_t(n + 1),
                           all.data());
    if (ok && out) std::memcpy(out, all.data(), n);
    return ok;
}

int ChkCommands::monWrite43(uint16_t addr, uint16_t n, const uint8_t* data) {
    std::vector<uint8_t> ops = {uint8_t(addr >> 8), uint8_t(addr), countByte(n)};
    ops.insert(ops.end(), data, data + n);
    uint8_t sum = 0;
    for (uint8_t b : ops)
        sum = uint8_t(sum + b);
    // Makes address, count, data and this byte add up to 0 modulo 256; the command code is not in
    // the sum. One byte 05 at 0x1000 sums 10 + 00 + 01 + 05 = 0x16, so 0xEA follows.
    ops.push_back(uint8_t(-sum));
    return monitor(0x43, ops, 1);
}

// Byte 3 counts the command and its operands here, where the monitor form has the reply length. It
// is a single byte, so OPS may hold at most 254. Failures are not logged.
int ChkCommands::progMode(uint8_t cmd, const std::vector<uint8_t>& ops) {
    req_ = {0x00, 0x01, 0x00, uint8_t(ops.size() + 1), cmd};
    req_.insert(req_.end(), ops.begin(), ops.end());
    return xfer(5) && reply_[4] == 0 ? 1 : 0;
}

int ChkCommands::mon32(uint8_t cmd, const std::vector<uint8_t>& ops, uint8_t* data) {
    const Monitor32Row* row = findRow(kMonitor32, cmd);
    if (!row) return 0;
    std::vector<uint8_t> payload = {cmd};
    payload.insert(payload.end(), ops.begin(), ops.end());
    uint16_t rl = row->rl;
    // OPS starts with the unit, four address bytes and the count, so the size test guards both
    // indexes. A count of 0 stands for 256: unit 4 with count 0 expects 1024 data bytes.
    if (cmd == 0x49 && ops.size() >= 6) {
        const uint32_t units = ops[5] ? ops[5] : 256;
        rl = uint16_t(units * ops[0]);
    }
    req_ = chkForm32(row->ch, payload, rl);
    // A failed transfer or a nonzero first byte is logged for each command of the table; a refusal
    // in data byte 0, tested below, is logged only where the row says so, which leaves out 4F.
    if (!xfer(2u + rl) || reply_[0] != 0) {
        log(std::string(row->log) + "\r\n");
        return 0;
    }
    const bool ok = row->check == ANY || (row->check == DATA0_ZERO && reply_[2] == 0) ||
                    (row->check == DATA0_ECHO && reply_[2] == cmd);
    if (!ok) {
        if (row->logRefusal) log(std::string(row->log) + "\r\n");
        return 0;
    }
    if (data) std::memcpy(data, reply_.data() + 2, rl);
    return 1;
}

// Stops at the first piece that fails; the pieces before it are already in OUT, so the buffer
// counts as filled only when 1 comes back.
int ChkCommands::mon32Read(uint8_t unit, uint32_t addr, uint32_t len, uint8_t* out) {
    for (const ChkPiece& p : chkPieces32(unit, len)) {
        std::vector<uint8_t> ops = {unit};
        put32le(ops, addr + p.offset);
        ops.push_back(p.count);
        if (!mon32(0x49, ops, out + p.offset)) return 0;
    }
    return 1;
}

// Not undone on failure: pieces written before the failing one stay in the target's memory.
int ChkCommands::mon32Write(uint8_t unit, uint32_t addr, uint32_t len, const uint8_t* data) {
    for (const ChkPiece& p : chkPieces32(unit, len)) {
        std::vector<uint8_t> ops = {unit};
        put32le(ops, addr + p.offset);
        ops.push_back(p.count);
        ops.insert(ops.end(), data + p.offset, data + p.offset + p.bytes);
        if (!mon32(0x4A, ops)) return 0;
    }
    return 1;
}

// Judges the transfer only. Callers test the answer's bytes in reply_ themselves.
bool ChkCommands::passThrough(const std::vector<uint8_t>& req, size_t replyLen, uint32_t readMs) {
    req_ = req;
    return xfer(replyLen, 2000, readMs);
}

int ChkCommands::chipReset() {
    return passThrough({0x00, 0x02, 0x00, 0x0D, 0x01, 0x00, 0x05, 0x01, 0x00, 0x0F, 0x42, 0x40, 0x01,
                        0x01, 0x00, 0xFF, 0x03},
                       12, 3000) &&
                   reply_[0] < 0xFF && reply_[9] == 0x06
               ? 1
               : 0;
}

// The second frame goes out even when the first was not acknowledged, so reply() shows the second
// answer afterwards. The data frame's answer is one byte longer and needs 06 in byte 10 as well as
// in byte 9.
int ChkCommands::zjq0rProbe() {
    const bool one = passThrough({0x00, 0x02, 0x00, 0x0D, 0x01, 0x00, 0x05, 0x01, 0x01, 0x00, 0x00,
                                  0x00, 0x01, 0x01, 0x14, 0xEB, 0x03},
                                 12, 5000) &&
                     reply_[0] == 0 && reply_[9] == 0x06;
    Sleep(100);
    const bool two = passThrough({0x00, 0x02, 0x00, 0x10, 0x01, 0x00, 0x06, 0x01, 0x01, 0x00,
                                  0x00, 0x00, 0x02, 0x04, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x03},
                                 13, 5000) &&
                     reply_[0] == 0 && reply_[9] == 0x06 && reply_[10] == 0x06;
    return one && two ? 1 : 0;
}
