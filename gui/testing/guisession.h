// One debugging session of the GUI in the test process, as later GUI tests
// need it: a private runtime folder and registry with the generated chips
// registered as run.sh registers them, a private hwsim (a TAPSTICK2 with
// df0103 or another chip, its ID code the program's DefaultIdCode; an ORBPOD on
// request), a
// project whose settings file has "Configuration" and "Mapping" so that
// start-up asks nothing, and CMvApp started in process over the real
// on-chip debug driver. One session a test process (guitest::session());
// it ends after the last test and leaves the runtime folder empty.
#pragma once
#include <mvxmfc.h>

#include <viewchar.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace hwsimtest {
class Hwsim;
class TempRuntime;
} // namespace hwsimtest
class CMvApp;

namespace guitest {

struct SessionOptions {
    // An ORBPOD board with the pod driver in place of the TAPSTICK2.
    bool orbpod = false;
    // The chip's device file (without ".zjq") and the folder that holds
    // it, registered as the sample chips' folder; empty: df0103 of the
    // generated chips.
    std::string chip;
    std::string devices;
    // With the ORBPOD: the emulator's target board there and powered
    // (status bit 6, "Target=Connect" in the settings).
    bool targetPowered = false;
};

// The ORBPOD with df0520 and its target board powered: the emulator
// tests' and benchmarks' session.
inline SessionOptions orbpodOptions() {
    SessionOptions o;
    o.orbpod = true;
    o.chip = "df0520";
    o.targetPowered = true;
    return o;
}

class GuiSession {
  public:
    explicit GuiSession(const SessionOptions& o = {});
    ~GuiSession();
    GuiSession(const GuiSession&) = delete;
    GuiSession& operator=(const GuiSession&) = delete;
    // Started and connected; why not otherwise.
    bool ready() const { return ready_; }
    const SessionOptions& options() const { return options_; }
    const std::string& why() const { return why_; }

    HWND main() const;
    const std::string& dir() const;
    // Chooses a menu command of the main frame and lets the messages run.
    void chooseMenu(UINT id);
    // demo0103 through the download core; its answer (0 or an accepted warning).
    uint32_t downloadDemo();
    // A sample program (build/programs/NAME.lmf) the same way.
    uint32_t downloadProgram(const std::string& name);
    // Waits until WM_FR_AFTERSTOP reached the MDI windows since the last
    // call; *WORD and *PC its parameters.
    bool waitAfterStop(int ms = 10000, uint32_t* word = nullptr, uint32_t* pc = nullptr);
    int afterStopCount() const;
    // The stops so far count as seen.
    void forgetStops();
    // hwsim's answer to "board T1 CMD" (rest of the line in *OUT).
    bool board(const std::string& cmd, std::string* out = nullptr);
    // LENGTH bytes at ADDRESS of the chip, as hwsim reads them ("10 00 ...").
    std::string peek(uint32_t address, int length);
    // A PNG of the window beside the test program (name without folder).
    bool grab(HWND wnd, const std::string& name);
    // Runs to ADDRESS as Come Here does (the run dispatcher's 12555) and
    // waits for the stop; false when the dispatcher refused or no stop came.
    bool runTo(uint32_t address);
    // CODE (by default FA FE, "BR $") poked at 0x0030, the PC there, Run >
    // Go: the target runs until it is stopped.
    bool runLoop(const std::vector<uint8_t>& code = {0xFA, 0xFE});
    hwsimtest::Hwsim& sim();

  private:
    bool start(const SessionOptions& o);
    bool writeProject(const std::string& chip, bool emulator, std::string* prj);
    std::unique_ptr<hwsimtest::TempRuntime> rt_;
    std::unique_ptr<hwsimtest::Hwsim> sim_;
    std::unique_ptr<CMvApp> app_;
    std::string why_;
    SessionOptions options_;
    bool ready_ = false;
};

// The process's session, made at the first call and ended at the end of
// the test program.
GuiSession& session(const SessionOptions& o = {});

// The process's session with demo0103 downloaded once (by the first call
// that finds it ready); null, with the reason in *WHY, otherwise.
GuiSession* sessionWithDemo(std::string* why);

// One row of a grid as its row callback painted it.
struct PaintedRow {
    int32_t row = 0;
    std::string text;
    COLORREF textColour = 0, backColour = 0;
    std::vector<VcRun> runs;
    // The text colour and background of column COL (the runs over the row's).
    COLORREF textAt(int col) const;
    COLORREF backAt(int col) const;
};
// The rows GRID paints now (its visible rows), read through its row
// callback during the grid's next paint.
std::vector<PaintedRow> paintedRows(HWND grid);
// The painted row ROW of GRID (row 0 and empty when it is not visible).
PaintedRow paintedRow(HWND grid, int32_t row);

} // namespace guitest
