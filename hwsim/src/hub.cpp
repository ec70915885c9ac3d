/*
 * Keeps the plugged devices by instance name and runs text commands on them, many of which arrive
 * over the control socket. An acceptor thread starts one thread per client, which cuts its input
 * into lines, passes them to command() and sends back the answers. command() tries the hub's own
 * verbs first, then looks up the instance and lets its quiet writes settle before a device verb
 * runs. mx_ guards the device map and clientsMx_ the client threads; stop() must end the acceptor
 * before it takes over the clients.
 */
#include "hub.h"

#include "link/unixsock.h"
#include "link/verbs.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <sstream>

namespace hwsim {

namespace {

bool isHex(const std::string& s, size_t digits) {
    if (s.size() != digits) return false;
    for (char c : s)
        if (!isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// The name becomes a folder name and one word of a command, so slashes and spaces are refused. A
// leading dot is refused too, as Device::plug builds its folders under dotted names.
bool validInstance(const std::string& s) {
    if (s.empty() || s.size() > 64 || s[0] == '.') return false;
    for (char c : s)
        if (!isalnum(static_cast<unsigned char>(c)) && !strchr("&_.-", c)) return false;
    return true;
}

bool validCom(const std::string& s) {
    if (s.size() < 4 || s.size() > 6 || s.compare(0, 3, "COM") != 0) return false;
    for (size_t i = 3; i < s.size(); ++i)
        if (!isdigit(static_cast<unsigned char>(s[i]))) return false;
    return true;
}

uint32_t number(const std::string& s) {
    // Base 0 reads "0x10" as 16, "010" as 8 and "10" as 10; text without a number gives 0.
    return static_cast<uint32_t>(strtoul(s.c_str(), nullptr, 0));
}

} // namespace

bool parseBoard(const std::string& text, BoardSpec& spec, std::string& err) {
    size_t colon = text.find(':');
    spec.kind = text.substr(0, colon);
    if (!findKind(spec.kind)) {
        err = "unknown board kind \"" + spec.kind + "\"";
        return false;
    }
    if (colon == std::string::npos) return true;
    std::stringstream in(text.substr(colon + 1));
    std::string item;
    while (std::getline(in, item, ',')) {
        // Only the first '=' splits, so a value may hold more of them. An empty item between
        // commas fails as an unknown key, and a repeated key keeps its last value.
        size_t eq = item.find('=');
        std::string key = item.substr(0, eq);
        std::string value = eq == std::string::npos ? "" : item.substr(eq + 1);
        static const char* const keys[] = {"chip", "instance", "nickname", "com",
                                           "core", "id",       "fwkind", "pif"};
        if (std::find(std::begin(keys), std::end(keys), key) == std::end(keys) || value.empty()) {
            err = "bad board key \"" + item + "\"";
            return false;
        }
        if ((key == "instance" && !validInstance(value)) || (key == "com" && !validCom(value)) ||
            (key == "id" && !isHex(value, 20))) {
            err = "bad value for " + key + ": \"" + value + "\"";
            return false;
        }
        spec.keys[key] = value;
    }
    return true;
}

Hub::~Hub() {
    // The control threads go first, so that no command can plug or use a device while all are
    // removed.
    stop();
    unplugAll();
}

bool Hub::plug(const std::string& text, std::string& out) {
    BoardSpec spec;
    if (!parseBoard(text, spec, out)) return false;
    // parseBoard has already found this kind, and a core without a row of its own falls back to
    // the first one, so the result is not null.
    const KindInfo* kind = findKind(spec.kind, spec.keys.count("core") ? spec.keys["core"] : "");
    std::lock_guard<std::mutex> lk(mx_);
    std::string inst = spec.keys.count("instance") ? spec.keys["instance"] : "";
    if (inst.empty()) {
        // device-side choice: instances MVX0001, MVX0002 ... in plug order.
        do {
            char buf[16];
            snprintf(buf, sizeof buf, "MVX%04u", next_++);
            inst = buf;
        } while (devices_.count(inst));
    }
    if (devices_.count(inst)) {
        out = "instance " + inst + " is plugged already";
        return false;
    }
    auto dev = std::make_unique<Device>(*kind, spec, kind->make(spec), inst);
    if (!dev->plug(run_, out)) return false;
    devices_[inst] = std::move(dev);
    out = inst;
    return true;
}

bool Hub::unplug(const std::string& instance) {
    std::unique_ptr<Device> dev;
    {
        std::lock_guard<std::mutex> lk(mx_);
        auto it = devices_.find(instance);
        if (it == devices_.end()) return false;
        // Taken out of the map under the lock but unplugged after it, since unplug waits for
        // threads and would hold up other commands.
        dev = std::move(it->second);
        devices_.erase(it);
    }
    dev->unplug();
    return true;
}

void Hub::unplugAll() {
    std::map<std::string, std::unique_ptr<Device>> all;
    {
        std::lock_guard<std::mutex> lk(mx_);
        all.swap(devices_);
    }
    for (auto& [inst, dev] : all)
        dev->unplug();
}

Device* Hub::find(const std::string& instance) {
    std::lock_guard<std::mutex> lk(mx_);
    auto it = devices_.find(instance);
    return it == devices_.end() ? nullptr : it->second.get();
}

// In both tables the numbers are the fewest and most words after the verb. The handlers index w
// without checking these minimums again, so a lower one here would let them read past its end.
const Verb<Hub::HubFn> Hub::kHubVerbs[] = {
    {"ping", "", 0, kAnyWords, &Hub::verbPing},
    {"plug", "BOARD", 1, 1, &Hub::verbPlug},
    {"unplug", "INSTANCE", 1, 1, &Hub::verbUnplug},
    {"list", "", 0, kAnyWords, &Hub::verbList},
};

const Verb<Hub::DeviceFn> Hub::kDeviceVerbs[] = {
    {"board", "INSTANCE ARGS...", 2, kAnyWords, &Hub::verbBoard},
    {"fault", "INSTANCE NAME COUNT [A [B]]", 3, 5, &Hub::verbFault},
    {"clear", "INSTANCE [NAME]", 1, 2, &Hub::verbClear},
    {"seen", "INSTANCE RECORD", 2, 2, &Hub::verbSeen},
};

std::string Hub::command(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string s; in >> s;)
        w.push_back(s);
    if (w.empty()) return "err empty command";
    if (const Verb<HubFn>* v = findVerb(kHubVerbs, w)) return (this->*v->run)(w);
    if (w.size() < 2) return "err bad command";
    Device* dev = find(w[1]);
    if (!dev) return "err no such instance";
    dev->settle();
    if (const Verb<DeviceFn>* v = findVerb(kDeviceVerbs, w)) return (this->*v->run)(*dev, w);
    return "err bad command";
}

std::string Hub::verbPing(const std::vector<std::string>&) {
    return "ok";
}

std::string Hub::verbPlug(const std::vector<std::string>& w) {
    std::string out;
    return plug(w[1], out) ? "ok " + out : "err " + out;
}

std::string Hub::verbUnplug(const std::vector<std::string>& w) {
    return unplug(w[1]) ? "ok" : "err no such instance";
}

std::string Hub::verbList(const std::vector<std::string>&) {
    std::lock_guard<std::mutex> lk(mx_);
    std::string out = "ok";
    for (auto& [inst, dev] : devices_)
        out += " " + inst;
    return out;
}

std::string Hub::verbBoard(Device& dev, const std::vector<std::string>& w) {
    return dev.boardControl({w.begin() + 2, w.end()});
}

// COUNT uses, 0 until cleared.
std::string Hub::verbFault(Device& dev, const std::vector<std::string>& w) {
    static const char* const names[] = {"noreply",     "cut",        "flip",  "pieces", "overcount",
                                        "refusewrite", "refuseopen", "ioctl", "lost"};
    std::string name = w[2];
    if (std::find(std::begin(names), std::end(names), name) == std::end(names))
        return "err unknown fault";
    uint32_t a = w.size() > 4 ? number(w[4]) : 0;
    uint32_t b = w.size() > 5 ? number(w[5]) : 0;
    // An ioctl fault uses A for the code and B for the error: "fault MVX0001 ioctl 1 0x80942024 5"
    // stores one use under "ioctl:80942024" with a = 5. Device::serve builds the same key from the
    // request's code.
    if (name == "ioctl") {
        // fault INST ioctl COUNT CODE [ERROR]
        if (w.size() < 5) return "err ioctl needs a code";
        char key[24];
        snprintf(key, sizeof key, "ioctl:%08x", a);
        name = key;
        a = b;
        b = 0;
    }
    dev.setFault(name, static_cast<int>(number(w[3])), a, b);
    return "ok";
}

std::string Hub::verbClear(Device& dev, const std::vector<std::string>& w) {
    dev.clearFault(w.size() == 3 ? w[2] : "");
    return "ok";
}

std::string Hub::verbSeen(Device& dev, const std::vector<std::string>& w) {
    std::string out;
    if (!dev.seen(w[2], out)) return "err unknown record";
    return out.empty() ? "ok" : "ok " + out;
}

bool Hub::listen(std::string& err) {
    std::string path = run_ + "/hwsim.ctl";
    // A socket file can outlive its process, so only a successful connect proves that another
    // hwsim is serving. A dead file must go before the bind, which fails on an existing path.
    int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    bool live = probe >= 0 && connectUnix(probe, path) == 0;
    if (probe >= 0) close(probe);
    if (live) {
        err = "another hwsim serves " + run_;
        return false;
    }
    unlink(path.c_str()); // left by one that died
    ctl_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (ctl_ < 0 || bindUnix(ctl_, path) != 0 || ::listen(ctl_, 16) != 0) {
        err = "cannot listen on " + path + ": " + strerror(errno);
        return false;
    }
    acceptor_ = std::thread([this] { acceptLoop(); });
    return true;
}

void Hub::acceptLoop() {
    for (;;) {
        int fd = accept4(ctl_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;
        }
        // Held while the new thread is stored, so a client that ends at once must wait to list
        // itself in ended_ until its entry exists. A socket is closed only after its thread is
        // joined, which keeps its number from coming back as a key too early.
        std::lock_guard<std::mutex> lk(clientsMx_);
        // Clients that left are joined here, so a long run keeps no threads.
        for (int gone : ended_) {
            clients_[gone].join();
            clients_.erase(gone);
            close(gone);
        }
        ended_.clear();
        clients_[fd] = std::thread([this, fd] {
            serve(fd);
            std::lock_guard<std::mutex> g(clientsMx_);
            ended_.push_back(fd);
        });
    }
}

void Hub::serve(int fd) {
    std::string buf;
    char chunk[4096];
    for (;;) {
        size_t nl;
        while ((nl = buf.find('\n')) != std::string::npos) {
            std::string answer = command(buf.substr(0, nl)) + "\n";
            buf.erase(0, nl + 1);
            if (send(fd, answer.data(), answer.size(), MSG_NOSIGNAL) < 0) return;
        }
        // What is left here is one unfinished line; past 65536 bytes the client is dropped.
        if (buf.size() > 65536) return;
        ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        buf.append(chunk, static_cast<size_t>(n));
    }
}

void Hub::stop() {
    // Nothing to do without a control socket, which lets the destructor follow an explicit stop().
    if (ctl_ < 0) return;
    unlink((run_ + "/hwsim.ctl").c_str());
    // Makes the blocked accept4 fail, which ends the acceptor. Once that is joined, clients_ gains
    // no more entries.
    shutdown(ctl_, SHUT_RDWR);
    acceptor_.join();
    close(ctl_);
    ctl_ = -1;
    std::map<int, std::thread> clients;
    {
        std::lock_guard<std::mutex> lk(clientsMx_);
        // The threads are joined outside clientsMx_, because each takes it as it ends. Those
        // listed in ended_ are still in the map, so they are joined and closed below with the
        // rest.
        clients.swap(clients_);
        ended_.clear();
    }
    for (auto& [fd, t] : clients)
        shutdown(fd, SHUT_RDWR);
    for (auto& [fd, t] : clients) {
        t.join();
        close(fd);
    }
}

} // namespace hwsim
