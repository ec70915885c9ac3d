// What every second-core benchmark session shares: hwsim with one board,
// the driver ready on it and its session marked open; the driver's state
// put back at the end.
#pragma once
#include <hwsimtest.h>
#include <ocd.h>
#include <ocdr.h>

#include <filesystem>
#include <string>

class OcdrBenchBoard {
  public:
    // BOARD: hwsim's board description; SIMULATOR: the core simulator
    // beside the driver.
    explicit OcdrBenchBoard(const std::string& board, bool simulator = false)
        : sim_(rt_, {board}) {
        if (!sim_.ready()) return;
        cfg_set_module_path((rt_.dir() + "/ocddrvr.so").c_str());
        if (simulator) {
            std::error_code ec;
            std::filesystem::copy_file(MVX_BIN_AT("/ocddrvr.utl"), rt_.dir() + "/ocddrvr.utl", ec);
        }
        ocdr_ready();
        if (ocdr::exstate_check() != 0) return;
        ocdr_facts().sessionOpen = true;
        up_ = true;
    }
    ~OcdrBenchBoard() {
        ocdr_set_id_accepted(false);
        ocdr_reset_startup();
        ocdr_reset_protocol();
        sim_.stop();
    }
    OcdrBenchBoard(const OcdrBenchBoard&) = delete;
    OcdrBenchBoard& operator=(const OcdrBenchBoard&) = delete;
    // Whether the driver came up on the board.
    bool up() const { return up_; }
    // The link up with the ID accepted, as session open leaves it.
    static void connect() {
        ocdr::stat_poll();
        ocdr_status_model().connected = true;
        ocdr_set_id_accepted(true);
    }
    hwsimtest::Hwsim& sim() { return sim_; }

  private:
    hwsimtest::TempRuntime rt_;
    hwsimtest::Hwsim sim_;
    bool up_ = false;
};
