// The plugged boards of one hwsim, and its control socket hwsim.ctl: one
// command a line, one answer a line ("ok ..." or "err ...").
#pragma once
#include "link/device.h"
#include "link/verbs.h"

namespace hwsim {

// The table of board kinds (main.cpp): the row of KIND for CORE, else its
// first row; null for an unknown kind.
const KindInfo* findKind(const std::string& kind, const std::string& core = "");

// Parses "kind[:key=value,...]"; false with ERR on a bad spec.
bool parseBoard(const std::string& text, BoardSpec& spec, std::string& err);

class Hub {
  public:
    explicit Hub(std::string runtimeDir) : run_(std::move(runtimeDir)) {}
    ~Hub();
    bool plug(const std::string& text, std::string& instanceOrErr);
    bool unplug(const std::string& instance);
    void unplugAll();
    // One control command; the answer line without its newline.
    std::string command(const std::string& line);
    // Serves hwsim.ctl until stop().
    bool listen(std::string& err);
    void stop();

  private:
    using HubFn = std::string (Hub::*)(const std::vector<std::string>&);
    using DeviceFn = std::string (Hub::*)(Device&, const std::vector<std::string>&);
    static const Verb<HubFn> kHubVerbs[];
    static const Verb<DeviceFn> kDeviceVerbs[];
    std::string verbPing(const std::vector<std::string>& w);
    std::string verbPlug(const std::vector<std::string>& w);
    std::string verbUnplug(const std::vector<std::string>& w);
    std::string verbList(const std::vector<std::string>& w);
    std::string verbBoard(Device& dev, const std::vector<std::string>& w);
    std::string verbFault(Device& dev, const std::vector<std::string>& w);
    std::string verbClear(Device& dev, const std::vector<std::string>& w);
    std::string verbSeen(Device& dev, const std::vector<std::string>& w);
    void acceptLoop();
    void serve(int fd);
    Device* find(const std::string& instance);

    std::string run_;
    std::mutex mx_;
    std::map<std::string, std::unique_ptr<Device>> devices_;
    unsigned next_ = 1;
    int ctl_ = -1;
    std::thread acceptor_;
    std::mutex clientsMx_;
    std::map<int, std::thread> clients_; // control connections by socket
    std::vector<int> ended_;             // those whose thread is done
};

} // namespace hwsim
