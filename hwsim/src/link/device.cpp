/*
 * Simulates one plugged device behind Unix sockets laid out in a folder. Each accepted connection
 * gets a thread in serve(), which reads frames. Written bytes collect in inbound_, the board cuts
 * them into requests, and its replies wait in replies_ until serveReads() matches them with the
 * reads in reads_; pump() serves those that fall due later. mx_ guards these queues and the fault
 * switches, while a mapped page shares a count of quiet writes and a fault flag with the device
 * layer. plug() builds the folder under a temporary name and renames it into place, and unplug()
 * takes it down.
 */
#include "device.h"

#include "mvxdevwire.h"
#include "unixsock.h"

#include <windows.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace hwsim {

using namespace mvxwire;

namespace {

constexpr size_t kSeenReads = 64;
constexpr size_t kSeenBytes = 64;

std::string hex(const uint8_t* p, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

// The code below counts 10000 ticks to a millisecond, so it relies on a 10 MHz counter.
int64_t ticks() {
    LARGE_INTEGER q;
    QueryPerformanceCounter(&q);
    return q.QuadPart;
}

bool writeFile(const std::string& path, const std::string& text) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return ok;
}

// Removes a device folder and what the device made in it.
void removeEntries(const std::string& folder) {
    for (const char* n : {"pipe00", "pipe01", "ctl", "id", "port", "state"})
        unlink((folder + "/" + n).c_str());
    rmdir(folder.c_str());
}

// Reads the first line of a small file for use as a file name, so an empty line or one with a
// slash is refused and a symbolic link is not followed.
bool readLine(const std::string& path, std::string& line) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    char buf[64];
    ssize_t n = read(fd, buf, sizeof buf);
    close(fd);
    if (n <= 0) return false;
    line.assign(buf, static_cast<size_t>(n));
    line.erase(std::min(line.find('\n'), line.size()));
    return !line.empty() && line.find('/') == std::string::npos;
}

// A stale socket file refuses the connect and a missing one gives ENOENT. Other failures prove
// nothing, so they count as somebody listening and plug() leaves the entry alone. errno is saved
// because close() may change it.
bool nobodyListens(const std::string& socketPath) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    int rc = connectUnix(fd, socketPath);
    int e = errno;
    close(fd);
    return rc != 0 && (e == ECONNREFUSED || e == ENOENT);
}

} // namespace

// Shared by conns_, its thread, its pending reads and the answers under way. The socket closes
// with the last of them, so its number cannot pass to another connection while an answer is still
// to be sent.
struct Device::Conn {
    int fd = -1;
    pid_t pid = 0;
    bool takesWrites = false;
    bool takesReads = false;
    // Held for one whole frame, since the pump and other connections' threads may answer here too.
    std::mutex wmx;
    std::thread th;
    ~Conn() {
        if (fd >= 0) close(fd);
    }
};

Device::Device(const KindInfo& kind, BoardSpec spec, std::unique_ptr<Board> board,
               std::string instance)
    : kind_(kind), spec_(std::move(spec)), board_(std::move(board)),
      instance_(std::move(instance)) {
    // device-side choice: a port starts at 9600 baud, 8 data bits, binary,
    // DTR and RTS on.
    memset(dcb_, 0, sizeof dcb_);
    put32(dcb_, 28);
    put32(dcb_ + 4, 9600);
    put32(dcb_ + 8, 0x1011);
    dcb_[18] = 8;
}

Device::~Device() {
    // Must come before the munmap: the threads it joins use the state page.
    unplug();
    if (state_) munmap(state_, kStateSize);
}

// The state page that the device layer reads beside the endpoints.
bool Device::makeState(const std::string& folder) {
    int fd = open((folder + "/state").c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    void* p = MAP_FAILED;
    // The new file reads as zeros, so the page's count of quiet writes sent starts at 0, in step
    // with quietDone_. The mapping outlives both the descriptor and the file's removal.
    if (ftruncate(fd, kStateSize) == 0)
        p = mmap(nullptr, kStateSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (p == MAP_FAILED) return false;
    state_ = static_cast<uint32_t*>(p);
    publishFaults();
    quietDone_.store(0);
    return true;
}

// Waits until the quiet writes handled here match the number sent according to the shared page, so
// that a control command sees their effects. It must be called without mx_, which the serving
// thread needs to get through them.
void Device::settle() {
    if (!state_) return;
    std::atomic_ref<uint32_t> sent(state_[kQuietSent]);
    // device-side choice: a writer that never sends what it counted is
    // waited for 2 s at most.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (quietDone_.load() != sent.load() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::microseconds(20));
}

// Under mx_ (or before serving): whether a write may end other than whole.
void Device::publishFaults() {
    if (!state_) return;
    bool armed =
        faults_.count("lost") || faults_.count("refusewrite") || faults_.count("overcount");
    std::atomic_ref<uint32_t>(state_[kWriteFaults]).store(armed ? 1 : 0);
}

bool Device::listen(const std::string& folder, const char* name, std::string& err) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    std::string path = folder + "/" + name;
    if (fd < 0 || bindUnix(fd, path) != 0 || ::listen(fd, 16) != 0) {
        err = "cannot listen on " + path + ": " + strerror(errno);
        if (fd >= 0) close(fd);
        return false;
    }
    listeners_.push_back(fd);
    // The name sets the role: "pipe00" takes writes, "pipe01" takes reads, "ctl" takes neither,
    // and another name, such as the serial port's, takes both.
    bool isCtl = strcmp(name, "ctl") == 0;
    bool writes = !isCtl && strcmp(name, "pipe01") != 0;
    bool reads = !isCtl && strcmp(name, "pipe00") != 0;
    threads_.emplace_back([this, fd, writes, reads] { acceptLoop(fd, writes, reads); });
    return true;
}

bool Device::plug(const std::string& run, std::string& err) {
    std::string dev = run + "/dev";
    std::string cls = dev + "/" + kind_.guid;
    mkdir(dev.c_str(), 0700);
    mkdir(cls.c_str(), 0700);
    std::string folder = cls + "/" + instance_;
    struct stat st;
    if (lstat(folder.c_str(), &st) == 0) {
        // Left by an hwsim that died: nothing answers on its endpoint.
        std::string port;
        // A serial device is probed at its port's socket, another at its ctl socket. The port's
        // socket lies outside the folder, so it is unlinked separately below.
        std::string probe =
            readLine(folder + "/port", port) ? dev + "/serial/" + port : folder + "/ctl";
        if (!nobodyListens(probe)) {
            err = "instance " + instance_ + " is present already";
            return false;
        }
        removeEntries(folder);
        if (!port.empty()) unlink(probe.c_str());
    }
    folder_ = folder;
    // Built under a dotted name and renamed at the end, so a client that looks for the instance
    // finds it complete or not at all.
    std::string aside = cls + "/." + instance_ + "." + std::to_string(getpid());
    if (mkdir(aside.c_str(), 0700) != 0) {
        err = "cannot make " + aside + ": " + strerror(errno);
        return false;
    }
    // The event must exist before the first listener, because a served connection may signal it.
    startPump();
    bool ok = writeFile(aside + "/id", std::string(kind_.id) + "\n") && makeState(aside);
    if (ok && kind_.serial) {
        std::string com = spec_.keys.count("com") ? spec_.keys["com"] : "COM1";
        std::string serialDir = dev + "/serial";
        mkdir(serialDir.c_str(), 0700);
        comPath_ = serialDir + "/" + com;
        if (lstat(comPath_.c_str(), &st) == 0 && nobodyListens(comPath_)) unlink(comPath_.c_str());
        if (lstat(comPath_.c_str(), &st) == 0) {
            err = "port " + com + " is present already";
            // Keeps unplug() from deleting the other device's socket.
            comPath_.clear();
            ok = false;
        } else {
            // The socket listens under a temporary name first, so the port's path appears only
            // when there is a listener behind it.
            ok = writeFile(aside + "/port", com + "\n") &&
                 listen(serialDir, ("." + com + "." + std::to_string(getpid())).c_str(), err) &&
                 rename((serialDir + "/." + com + "." + std::to_string(getpid())).c_str(),
                        comPath_.c_str()) == 0;
        }
    } else if (ok) {
        ok = listen(aside, "pipe00", err) && listen(aside, "pipe01", err) &&
             listen(aside, "ctl", err);
    }
    if (ok && rename(aside.c_str(), folder_.c_str()) != 0) {
        err = "cannot place " + folder_ + ": " + strerror(errno);
        ok = false;
    }
    // unplug() also ends the acceptors and the pump started so far. It leaves stopping_ set, so
    // this Device cannot serve after a failed plug.
    if (!ok) {
        removeEntries(aside);
        folder_ = aside; // unplug removes what is left
        unplug();
        return false;
    }
    return true;
}

void Device::startPump() {
    if (!wake_) {
        // An auto-reset event: a signal set while the pump is busy stays until its next wait, then
        // clears.
        wake_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
        pump_ = std::thread([this] { pump(); });
    }
}

void Device::unplug() {
    {
        std::lock_guard<std::mutex> lk(mx_);
        if (stopping_) return;
        stopping_ = true;
    }
    if (!folder_.empty()) {
        removeEntries(folder_);
        std::string cls = folder_.substr(0, folder_.rfind('/'));
        // rmdir fails on a folder that is not empty, so the shared parents go only with their last
        // entry.
        rmdir(cls.c_str());
        rmdir(cls.substr(0, cls.rfind('/')).c_str());
    }
    if (!comPath_.empty()) {
        unlink(comPath_.c_str());
        std::string serialDir = comPath_.substr(0, comPath_.rfind('/'));
        rmdir(serialDir.c_str());
        rmdir(serialDir.substr(0, serialDir.rfind('/')).c_str());
    }
    // shutdown makes the blocked accept4 fail. The sockets are closed only after the join, or an
    // acceptor could end up calling accept4 on a reused number.
    for (int fd : listeners_)
        shutdown(fd, SHUT_RDWR);
    for (auto& t : threads_)
        t.join();
    threads_.clear();
    for (int fd : listeners_)
        close(fd);
    listeners_.clear();
    // A copy, because each serving thread takes mx_ and removes itself from conns_ as it ends; a
    // join under the lock would deadlock.
    std::list<std::shared_ptr<Conn>> conns;
    {
        std::lock_guard<std::mutex> lk(mx_);
        for (auto& c : conns_)
            shutdown(c->fd, SHUT_RDWR);
        conns = conns_;
    }
    for (auto& c : conns)
        if (c->th.joinable()) c->th.join();
    // Threads that ended before stopping_ was set are here instead of in the copy. The acceptors
    // are gone and serve() adds no more once stopping, so the list is read without the lock.
    for (auto& c : finished_)
        if (c->th.joinable()) c->th.join();
    finished_.clear();
    if (wake_) {
        SetEvent(wake_);
        pump_.join();
        CloseHandle(wake_);
        wake_ = nullptr;
    }
}

void Device::reapFinished() {
    std::list<std::shared_ptr<Conn>> done;
    {
        std::lock_guard<std::mutex> lk(mx_);
        done.swap(finished_);
    }
    for (auto& c : done)
        if (c->th.joinable()) c->th.join();
}

void Device::acceptLoop(int lfd, bool writes, bool reads) {
    for (;;) {
        int fd = accept4(lfd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;
        }
        reapFinished();
        auto c = std::make_shared<Conn>();
        c->fd = fd;
        c->takesWrites = writes;
        c->takesReads = reads;
        ucred cred{};
        socklen_t len = sizeof cred;
        // One process at a time holds the device, known by its pid. It may open several
        // connections, and holder_ clears when the last one ends.
        getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len);
        c->pid = cred.pid;
        // The verdict is sent as a frame with id 0, whether the open succeeds or not. Stopping is
        // tested first, so an open refused for that uses up no fault.
        uint32_t verdict = 0;
        {
            std::lock_guard<std::mutex> lk(mx_);
            if (stopping_)
                verdict = ERROR_DEVICE_NOT_CONNECTED;
            else if (takeFault("refuseopen"))
                verdict = ERROR_GEN_FAILURE;
            else if (holder_ && holder_ != c->pid)
                verdict = ERROR_ACCESS_DENIED;
            if (!verdict) {
                holder_ = c->pid;
                conns_.push_back(c);
                // Made under the lock, so that the thread is in place before
                // its end can put the connection on the finished list.
                c->th = std::thread([this, c] { serve(c); });
            }
        }
        // A refused connection closes with C.
        answer(*c, 0, verdict, 0, nullptr, 0);
    }
}

// The count reported as transferred is separate from n, the payload's length: a write is answered
// with a count and no data, and the overcount fault reports one byte more than was moved.
void Device::answer(Conn& c, uint32_t id, uint32_t status, uint32_t count, const uint8_t* data,
                    size_t n) {
    uint8_t h[kHeader];
    put32(h, id);
    put32(h + 4, status);
    put32(h + 8, count);
    put32(h + 12, static_cast<uint32_t>(n));
    std::lock_guard<std::mutex> lk(c.wmx);
    sendFrame(c.fd, h, data, n);
}

// Needs mx_ held. Each call uses up one count: a fault armed with 2 fires twice and is erased on
// the second, while one armed with 0 is not counted down. The values are copied to F before the
// erase destroys them.
bool Device::takeFault(const std::string& name, Fault* f) {
    auto it = faults_.find(name);
    if (it == faults_.end()) return false;
    if (f) *f = it->second;
    if (it->second.remaining > 0 && --it->second.remaining == 0) {
        faults_.erase(it);
        publishFaults();
    }
    return true;
}

void Device::setFault(const std::string& name, int count, uint32_t a, uint32_t b) {
    std::lock_guard<std::mutex> lk(mx_);
    faults_[name] = Fault{count, a, b};
    publishFaults();
}

void Device::clearFault(const std::string& name) {
    std::lock_guard<std::mutex> lk(mx_);
    if (name.empty())
        faults_.clear();
    else
        faults_.erase(name);
    publishFaults();
}

// One whole request: the board's reply, as the fault switches change it,
// joins the reply stream.
void Device::onRequest(const uint8_t* req, size_t n) {
    ++requests_;
    lastRequest_.assign(req, req + std::min(n, kSeenBytes));
    std::vector<uint8_t> reply;
    board_->handle(req, n, reply);
    Fault f;
    // Checked after handle(), so the board has acted on the request even though its reply is
    // dropped.
    if (takeFault("noreply")) return;
    // A use of cut or flip is spent even when the reply is too short for it to change anything.
    if (takeFault("cut", &f) && reply.size() > f.a) reply.resize(f.a);
    if (takeFault("flip", &f) && f.a < reply.size()) reply[f.a] ^= 0xFF;
    if (reply.empty()) return;
    int64_t now = ticks();
    // A reply is never due before the chunk queued ahead of it, because serveReads() looks only at
    // the front of the queue.
    int64_t base = replies_.empty() ? now : std::max(now, replies_.back().release);
    if (takeFault("pieces", &f) && f.a > 0) {
        // b is in milliseconds. A reply of 10 bytes with a = 4 and b = 5 becomes chunks of 4, 4
        // and 2 bytes, due at base, base + 50000 and base + 100000 ticks.
        int64_t gap = static_cast<int64_t>(f.b) * 10000;
        for (size_t off = 0, i = 0; off < reply.size(); off += f.a, ++i) {
            Chunk c;
            c.bytes.assign(reply.begin() + static_cast<ptrdiff_t>(off),
                           reply.begin() +
                               static_cast<ptrdiff_t>(std::min<size_t>(off + f.a, reply.size())));
            c.release = base + static_cast<int64_t>(i) * gap;
            replies_.push_back(std::move(c));
        }
    } else {
        Chunk c;
        c.bytes = std::move(reply);
        c.release = base;
        replies_.push_back(std::move(c));
    }
}

void Device::onWrite(Conn& c, uint32_t id, std::vector<uint8_t>& data, bool quiet) {
    uint32_t status = 0, count = static_cast<uint32_t>(data.size());
    bool lost = false;
    {
        std::lock_guard<std::mutex> lk(mx_);
        if (takeFault("lost")) {
            lost = true;
        } else if (takeFault("refusewrite")) {
            status = ERROR_GEN_FAILURE;
            count = 0;
        } else {
            board_->written(data.data(), data.size());
            inbound_.insert(inbound_.end(), data.begin(), data.end());
            // Requests are cut by their form, never by how the bytes came.
            for (;;) {
                // An incomplete request stays in inbound_ for the next write, and one write may
                // complete several.
                size_t need = board_->requestLength(inbound_.data(), inbound_.size());
                if (need == 0 || inbound_.size() < need) break;
                onRequest(inbound_.data(), need);
                inbound_.erase(inbound_.begin(), inbound_.begin() + static_cast<ptrdiff_t>(need));
            }
            if (takeFault("overcount")) ++count;
        }
    }
    if (lost) {
        dropAll();
        return;
    }
    if (!quiet) answer(c, id, status, count, nullptr, 0);
    // A finite result means bytes that fall due later; the pump must wake to take up the new
    // deadline.
    if (serveReads() != INFINITE) SetEvent(wake_);
}

void Device::dropAll() {
    std::lock_guard<std::mutex> lk(mx_);
    for (auto& c : conns_)
        shutdown(c->fd, SHUT_RDWR);
}

void Device::serve(std::shared_ptr<Conn> c) {
    uint8_t h[kHeader];
    // One recv takes a small request whole.
    auto rb = std::make_unique<RecvBuffer>();
    for (;;) {
        if (!rb->fill(c->fd, kHeader) || !rb->take(c->fd, h, kHeader)) break;
        uint8_t op = h[0];
        uint32_t id = get32(h + 4), arg = get32(h + 8), len = get32(h + 12);
        // Tested before the buffer is made, so a bad header cannot ask for a huge one.
        if (len > kMaxPayload) break;
        std::vector<uint8_t> data(len);
        if (len && !rb->take(c->fd, data.data(), len)) break;
        if (op == Write) {
            {
                std::lock_guard<std::mutex> lk(mx_);
                writeSizes_.push_back(len);
                if (writeSizes_.size() > kSeenReads) writeSizes_.pop_front();
            }
            if (!c->takesWrites)
                answer(*c, id, ERROR_INVALID_FUNCTION, 0, nullptr, 0);
            else
                onWrite(*c, id, data, arg == kQuietWrite);
            // Counted after the write took effect, and also when it was refused, since settle()
            // waits for both counts to agree.
            if (arg == kQuietWrite) quietDone_.fetch_add(1);
        } else if (op == Read) {
            if (!c->takesReads) {
                answer(*c, id, ERROR_INVALID_FUNCTION, 0, nullptr, 0);
                continue;
            }
            {
                std::lock_guard<std::mutex> lk(mx_);
                readSizes_.push_back(arg);
                if (readSizes_.size() > kSeenReads) readSizes_.pop_front();
                // The read stays queued until reply bytes are due, a cancel ends it or the
                // connection closes.
                reads_.push_back(ReadReq{c, id, arg});
            }
            if (serveReads() != INFINITE) SetEvent(wake_);
        } else if (op == Cancel) {
            std::vector<uint32_t> ended;
            {
                std::lock_guard<std::mutex> lk(mx_);
                for (auto it = reads_.begin(); it != reads_.end();) {
                    if (it->conn == c) {
                        ended.push_back(it->id);
                        it = reads_.erase(it);
                    } else {
                        ++it;
                    }
                }
            }
            for (uint32_t r : ended)
                answer(*c, r, ERROR_OPERATION_ABORTED, 0, nullptr, 0);
            answer(*c, id, 0, 0, nullptr, 0);
        } else if (op == Ioctl && len >= 4) {
            // The payload starts with the room for output, followed by the input. An ioctl with
            // fewer than 4 bytes falls through to the last branch.
            uint32_t outSize = get32(data.data());
            std::vector<uint8_t> in(data.begin() + 4, data.end()), out;
            uint32_t status;
            Fault f;
            {
                std::lock_guard<std::mutex> lk(mx_);
                lastIoctl_ = arg;
                lastIoctlIn_ = in;
                char entry[32];
                snprintf(entry, sizeof entry, "%s%08x@%s", ioctlLog_.empty() ? "" : " ", arg,
                         c->takesWrites ? "pipe00" : c->takesReads ? "pipe01" : "ctl");
                if (ioctlLog_.size() < 4096) ioctlLog_ += entry;
                char key[24];
                snprintf(key, sizeof key, "ioctl:%08x", arg);
                // With a fault armed for this code the board is not asked, and an error of 0
                // becomes ERROR_GEN_FAILURE.
                if (takeFault(key, &f))
                    status = f.a ? f.a : ERROR_GEN_FAILURE;
                else
                    status = board_->ioctl(arg, in, outSize, out);
            }
            if (out.size() > outSize) out.resize(outSize);
            answer(*c, id, status, static_cast<uint32_t>(out.size()), out.data(), out.size());
        } else if ((op == GetComm || op == SetComm || op == Escape) && kind_.serial) {
            uint32_t status = 0;
            uint8_t rec[28];
            {
                std::lock_guard<std::mutex> lk(mx_);
                if (op == SetComm) {
                    if (len == sizeof dcb_)
                        memcpy(dcb_, data.data(), sizeof dcb_);
                    else
                        status = ERROR_INVALID_PARAMETER;
                } else if (op == Escape) {
                    escapes_ += (escapes_.empty() ? "" : " ") + std::to_string(arg);
                }
                memcpy(rec, dcb_, sizeof rec);
            }
            bool withRecord = op == GetComm;
            answer(*c, id, status, 0, withRecord ? rec : nullptr, withRecord ? sizeof rec : 0);
        } else {
            answer(*c, id, ERROR_INVALID_FUNCTION, 0, nullptr, 0);
        }
    }
    // Quiet writes still in the socket are lost with the connection.
    if (state_) quietDone_.store(std::atomic_ref<uint32_t>(state_[kQuietSent]).load());
    std::lock_guard<std::mutex> lk(mx_);
    // Left in the queue, these reads would take reply bytes meant for a later connection.
    std::erase_if(reads_, [&](const ReadReq& r) { return r.conn == c; });
    conns_.remove(c);
    if (conns_.empty()) holder_ = 0;
    // While stopping, unplug() joins from its own copy of conns_, so the thread is not listed a
    // second time.
    if (!stopping_) finished_.push_back(c);
    // The client's close waits for this: the device is free when it returns.
    shutdown(c->fd, SHUT_RDWR);
}

// Answers pending reads from the reply stream: each with the bytes that
// are due (at least one), at most as many as it asked for. Returns how long
// until the next bytes fall due (INFINITE: nothing waits).
uint32_t Device::serveReads() {
    DWORD waitMs = INFINITE;
    struct Answer {
        ReadReq r;
        std::vector<uint8_t> bytes;
        uint32_t count;
    };
    // Answers are gathered under mx_ and sent after it, so a client slow to read does not hold up
    // the whole device.
    std::vector<Answer> out;
    {
        std::lock_guard<std::mutex> lk(mx_);
        if (stopping_) return INFINITE;
        int64_t now = ticks();
        while (!reads_.empty() && !replies_.empty()) {
            ReadReq& r = reads_.front();
            std::vector<uint8_t> bytes;
            while (!replies_.empty() && bytes.size() < r.max && replies_.front().release <= now) {
                Chunk& ch = replies_.front();
                // A read may take part of a chunk: of 10 bytes, a read of 4 moves off to 4 and
                // leaves 6 for the next read.
                size_t take = std::min<size_t>(r.max - bytes.size(), ch.bytes.size() - ch.off);
                if (bytes.empty() && ch.off == 0 && take == ch.bytes.size()) {
                    bytes = std::move(ch.bytes); // the whole chunk, without a copy
                } else {
                    bytes.insert(bytes.end(), ch.bytes.begin() + static_cast<ptrdiff_t>(ch.off),
                                 ch.bytes.begin() + static_cast<ptrdiff_t>(ch.off + take));
                }
                ch.off += take;
                if (ch.off >= ch.bytes.size()) replies_.pop_front();
            }
            if (bytes.empty() && r.max == 0) {
                out.push_back(Answer{r, {}, 0}); // nothing asked, nothing to wait for
                reads_.pop_front();
                continue;
            }
            if (bytes.empty()) {
                int64_t due = replies_.front().release - now;
                // Rounds up, so 1 tick waits 1 ms and 10001 ticks wait 2 ms; rounded down, the
                // pump would wake too early and spin.
                waitMs = static_cast<DWORD>((due + 9999) / 10000);
                break;
            }
            uint32_t count = static_cast<uint32_t>(bytes.size()) + (takeFault("overcount") ? 1 : 0);
            out.push_back(Answer{r, std::move(bytes), count});
            reads_.pop_front();
        }
    }
    for (auto& a : out)
        answer(*a.r.conn, a.r.id, 0, a.count, a.bytes.data(), a.bytes.size());
    return waitMs;
}

// Serves the reads whose bytes fall due later.
void Device::pump() {
    for (;;) {
        {
            std::lock_guard<std::mutex> lk(mx_);
            if (stopping_) return;
        }
        // serveReads() runs before the wait and its result is the timeout, so the pump sleeps
        // until the next chunk is due or wake_ is signalled.
        WaitForSingleObject(wake_, serveReads());
    }
}

std::string Device::boardControl(const std::vector<std::string>& args) {
    // The board is entered only with mx_ held, here as in onWrite() and serve(), so its calls do
    // not overlap.
    std::lock_guard<std::mutex> lk(mx_);
    return board_->control(args);
}

bool Device::seen(const std::string& what, std::string& a) {
    std::lock_guard<std::mutex> lk(mx_);
    if (what == "requests") {
        a = std::to_string(requests_) + " " + hex(lastRequest_.data(), lastRequest_.size());
    } else if (what == "reads" || what == "writes") {
        // These lists start afresh once read, as does the "ioctls" log; the other records stay.
        auto& sizes = what == "reads" ? readSizes_ : writeSizes_;
        a.clear();
        for (uint32_t s : sizes)
            a += (a.empty() ? "" : " ") + std::to_string(s);
        sizes.clear();
    } else if (what == "ioctl") {
        char code[16];
        snprintf(code, sizeof code, "%08x", lastIoctl_);
        a = std::string(code) + " " + hex(lastIoctlIn_.data(), lastIoctlIn_.size());
    } else if (what == "ioctls") {
        a.swap(ioctlLog_);
        ioctlLog_.clear();
    } else if (what == "dcb") {
        a = hex(dcb_, sizeof dcb_);
    } else if (what == "escape") {
        a = escapes_;
    } else if (what == "holder") {
        a = std::to_string(holder_);
    } else {
        return false;
    }
    return true;
}

} // namespace hwsim
