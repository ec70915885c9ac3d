// The frames that the device layer and hwsim exchange on a device endpoint
// (a Unix stream socket). All numbers are little-endian.
//
// Request: u8 op, 3 zero bytes, u32 id, u32 arg, u32 payload length, payload.
//   Write: payload = the bytes; arg kQuietWrite: no answer (see below).
//   Read: arg = most bytes wanted.
//   Cancel: ends the connection's pending reads with ERROR_OPERATION_ABORTED.
//   Ioctl: arg = code, payload = u32 output size, then the input.
//   GetComm: no payload.  SetComm: payload = the 28-byte settings record.
//   Escape: arg = the function.
// Answer: u32 id, u32 Win32 error, u32 count, u32 payload length, payload.
//   Write: count = bytes taken.  Read: payload = the bytes.
//   Ioctl: payload = the output.  GetComm: payload = the settings record.
// The first answer on a new connection has id 0: error 0 admits it,
// ERROR_ACCESS_DENIED means another process holds the device.
//
// A device folder also holds the file "state", a page that hwsim keeps
// mapped: its first u32 (kWriteFaults) is nonzero while a fault switch that
// changes how a write ends is set. While it is 0 a write on pipe00 is taken
// whole, so the device layer sends it quiet and ends it at once. The device
// layer counts its quiet writes in the u32 kQuietSent before it sends each
// one; hwsim answers a control request about the device only once it has
// handled that many, so what a test sees follows every write that ended.
#pragma once
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace mvxwire {

enum Op : uint8_t {
    Write = 1,
    Read = 2,
    Cancel = 3,
    Ioctl = 4,
    GetComm = 5,
    SetComm = 6,
    Escape = 7
};

constexpr size_t kHeader = 16;
constexpr uint32_t kQuietWrite = 1;
constexpr size_t kStateSize = 4096;
constexpr size_t kWriteFaults = 0; // indexes of the u32s in the state page
constexpr size_t kQuietSent = 1;
// The largest payload either side accepts in one frame.
constexpr uint32_t kMaxPayload = 16u << 20;

inline void put32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}
inline uint32_t get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
inline void put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline uint16_t get16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

inline bool sendAll(int fd, const uint8_t* p, size_t n) {
    while (n) {
        ssize_t w = send(fd, p, n, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

inline bool recvAll(int fd, uint8_t* p, size_t n) {
    while (n) {
        ssize_t r = recv(fd, p, n, 0);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

// The receiving side of a connection: one recv takes what has arrived
// (several small frames at once), and what a caller wants beyond the
// buffered bytes goes straight to its own buffer.
class RecvBuffer {
  public:
    size_t buffered() const { return len_ - pos_; }
    const uint8_t* data() const { return buf_ + pos_; }
    // Whether a whole frame (header and payload) is buffered.
    bool hasFrame() const {
        if (buffered() < kHeader) return false;
        uint32_t len = get32(data() + 12);
        return len <= sizeof buf_ - kHeader && buffered() >= kHeader + len;
    }
    // Makes at least N (at most the capacity) bytes buffered; false at the
    // link's end.
    bool fill(int fd, size_t n) {
        if (n > sizeof buf_) return false;
        if (buffered() >= n) return true;
        if (sizeof buf_ - pos_ < n) {
            memmove(buf_, buf_ + pos_, buffered());
            len_ -= pos_;
            pos_ = 0;
        }
        while (buffered() < n) {
            ssize_t r = recv(fd, buf_ + len_, sizeof buf_ - len_, 0);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) return false;
            len_ += static_cast<size_t>(r);
        }
        return true;
    }
    // N bytes into P: the buffered ones first, the rest from the socket.
    bool take(int fd, uint8_t* p, size_t n) {
        size_t k = std::min(n, buffered());
        if (k) memcpy(p, data(), k);
        pos_ += k;
        if (pos_ == len_) pos_ = len_ = 0;
        return k == n || recvAll(fd, p + k, n - k);
    }

  private:
    uint8_t buf_[4096];
    size_t pos_ = 0, len_ = 0;
};

// A 16-byte header and its payload, sent without joining them first.
inline bool sendFrame(int fd, const uint8_t* header, const uint8_t* data, size_t n) {
    iovec iov[2] = {{const_cast<uint8_t*>(header), kHeader}, {const_cast<uint8_t*>(data), n}};
    msghdr m{};
    m.msg_iov = iov;
    m.msg_iovlen = n ? 2 : 1;
    size_t left = kHeader + n;
    while (left) {
        ssize_t w = sendmsg(fd, &m, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        left -= static_cast<size_t>(w);
        // Step past what went out.
        size_t sent = static_cast<size_t>(w);
        while (sent && m.msg_iovlen) {
            size_t take = std::min(sent, m.msg_iov[0].iov_len);
            m.msg_iov[0].iov_base = static_cast<uint8_t*>(m.msg_iov[0].iov_base) + take;
            m.msg_iov[0].iov_len -= take;
            sent -= take;
            if (m.msg_iov[0].iov_len == 0) {
                ++m.msg_iov;
                --m.msg_iovlen;
            }
        }
    }
    return true;
}

// bind() or connect() (CALL) to a Unix socket path; a path longer than
// sun_path allows goes through its folder's descriptor.
template <class Call> int withSocketPath(const std::string& path, Call call) {
    sockaddr_un sa{};
    sa.sun_family = AF_UNIX;
    if (path.size() < sizeof sa.sun_path) {
        memcpy(sa.sun_path, path.c_str(), path.size() + 1);
        return call(reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    }
    size_t slash = path.rfind('/');
    int dir = open(path.substr(0, slash).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return -1;
    std::string via = "/proc/self/fd/" + std::to_string(dir) + path.substr(slash);
    int rc = -1;
    if (via.size() < sizeof sa.sun_path) {
        memcpy(sa.sun_path, via.c_str(), via.size() + 1);
        rc = call(reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    } else {
        errno = ENAMETOOLONG;
    }
    int e = errno;
    close(dir);
    errno = e;
    return rc;
}

} // namespace mvxwire
