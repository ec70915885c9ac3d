// A plugged board: its folder of endpoint sockets in the runtime folder,
// one listener per endpoint, the connections of the one process that holds
// it, the reply stream, the fault switches and what it last saw.
#pragma once
#include "board.h"

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <thread>

namespace hwsim {

// How a kind of board appears to the host.
struct KindInfo {
    const char* kind;
    const char* guid; // device-interface class, lower case
    const char* id;   // "vid_XXXX&pid_YYYY"
    bool serial;      // a serial adapter: the folder names its COM port
    std::unique_ptr<Board> (*make)(const BoardSpec&);
    const char* core = nullptr; // the value of "core" that picks this row
};

class Device {
  public:
    Device(const KindInfo& kind, BoardSpec spec, std::unique_ptr<Board> board,
           std::string instance);
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // Makes the folder (aside, then renamed into place) and starts serving.
    bool plug(const std::string& runtimeDir, std::string& err);
    // Removes the folder and drops every connection.
    void unplug();

    const std::string& instance() const { return instance_; }
    // A fault switch for COUNT uses (0: until cleared) with its arguments.
    void setFault(const std::string& name, int count, uint32_t a, uint32_t b);
    void clearFault(const std::string& name); // "" clears all
    // What the board last saw: requests, reads, ioctl, dcb, escape, holder.
    bool seen(const std::string& what, std::string& answer);
    // Waits until every quiet write that the device layer has sent is
    // handled.
    void settle();
    // The board's own control command, under the device's lock.
    std::string boardControl(const std::vector<std::string>& args);

  private:
    struct Conn;
    struct Chunk {
        std::vector<uint8_t> bytes;
        size_t off = 0;
        int64_t release = 0; // clock ticks (100 ns) before which it waits
    };
    struct ReadReq {
        std::shared_ptr<Conn> conn;
        uint32_t id;
        uint32_t max;
    };
    struct Fault {
        int remaining; // 0: until cleared
        uint32_t a, b;
    };

    bool listen(const std::string& folder, const char* name, std::string& err);
    void acceptLoop(int fd, bool dataIn, bool dataOut);
    void serve(std::shared_ptr<Conn> c);
    void answer(Conn& c, uint32_t id, uint32_t status, uint32_t count, const uint8_t* data,
                size_t n);
    bool takeFault(const std::string& name, Fault* f = nullptr); // under mx_
    void onWrite(Conn& c, uint32_t id, std::vector<uint8_t>& data, bool quiet);
    bool makeState(const std::string& folder);
    void publishFaults();
    void onRequest(const uint8_t* req, size_t n); // under mx_
    void startPump();
    uint32_t serveReads();
    void pump();
    void dropAll();
    void reapFinished();

    const KindInfo& kind_;
    BoardSpec spec_;
    std::unique_ptr<Board> board_;
    std::string instance_;
    std::string folder_;  // the device's folder
    std::string comPath_; // a serial adapter's port socket
    std::vector<int> listeners_;
    std::vector<std::thread> threads_;
    std::thread pump_;
    void* wake_ = nullptr; // event that the pump waits on

    std::mutex mx_;
    bool stopping_ = false;
    pid_t holder_ = 0;
    std::list<std::shared_ptr<Conn>> conns_;
    std::list<std::shared_ptr<Conn>> finished_; // ended, their threads not joined yet
    std::vector<uint8_t> inbound_;
    std::deque<Chunk> replies_;
    std::deque<ReadReq> reads_;
    std::map<std::string, Fault> faults_;
    uint32_t* state_ = nullptr;          // the mapped state page
    std::atomic<uint32_t> quietDone_{0}; // quiet writes handled
    uint8_t dcb_[28];
    // What it saw.
    uint64_t requests_ = 0;
    std::vector<uint8_t> lastRequest_;
    std::deque<uint32_t> readSizes_;
    std::deque<uint32_t> writeSizes_; // since the last look
    uint32_t lastIoctl_ = 0;
    std::vector<uint8_t> lastIoctlIn_;
    std::string ioctlLog_; // "CODE@ENDPOINT ..." since the last look
    std::string escapes_;
};

} // namespace hwsim
