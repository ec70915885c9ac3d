// The GUI session fixture.
#include "guisession.h"

#include "../addon/tests/testaddon_client.h"

#include "app/app.h"
#include "app/dlgbase.h"
#include "app/frame.h"
#include "config/confsettings.h"
#include "util/hlst.h"
#include "config/conftarget.h"
#include "res/shell_ids.h"
#include "session/run.h"

#include <guitest.h>
#include <hwsimtest.h>
#include <prjheader.h>
#include <prjkeys.h>

#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace guitest {

namespace {

// Read through devicesDir() by both the registration and the board's chip path; the constructor
// replaces it before start() when the options name another folder.
std::string g_devices = MVX_DEVICE_DIR;

std::string devicesDir() {
    return g_devices;
}

// The chip name a device file carries (bytes 68-75), else its file name.
std::string chipNameOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Bytes that can't be read stay zero and the loop skips zeros and spaces, so an unreadable
    // file gives an empty name and falls through to the file name.
    char b[8] = {};
    in.seekg(68);
    in.read(b, sizeof b);
    std::string name;
    for (char c : b)
        if (c && c != ' ') name += c;
    if (!name.empty()) return name;
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is the base
    // name. "/x/df0103.zjq" ends as "df0103".
    std::string base = path.substr(path.rfind('/') + 1);
    return base.substr(0, base.rfind('.'));
}

void setText(const std::string& key, const char* name, const std::string& value) {
    HKEY k{};
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k,
                        nullptr) != ERROR_SUCCESS)
        return;
    // REG_SZ data includes its terminating null, hence size() + 1.
    RegSetValueExA(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   DWORD(value.size() + 1));
    RegCloseKey(k);
}

// Every generated chip by its name, as run.sh registers them.
void registerChips() {
    const std::string root = std::string(appGetRegRoot()) + "DIDAVO\\";
    if (DIR* d = opendir(devicesDir().c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string f = e->d_name;
            // The length test must come first: it guards f[1] and keeps f.size() - 4 from wrapping
            // on short names. "df0103.zjq" passes, "df0103.txt" doesn't.
            if (f.size() < 5 || f[0] != 'd' || (f[1] != 'f' && f[1] != 'r') ||
                f.compare(f.size() - 4, 4, ".zjq") != 0)
                continue;
            // The value's name is "zCX" plus the chip name and its data the bare file name.
            // writeProject() builds its Device= entry the same way, so the two must change
            // together.
            setText(root + "ZJQ0.DEV", ("zCX" + chipNameOf(devicesDir() + "/" + f)).c_str(), f);
        }
        closedir(d);
    }
    // "Dev" names the key "Samples", whose "Dir" value below holds the folder for the bare file
    // names above.
    setText(root + "ZJQ0.PM", "Dev", "Samples");
    setText(root + "Samples", "Dir", devicesDir());
}

std::string defaultIdCode() {
    std::ifstream in(MVX_BIN_AT("/mvxgui.ini"));
    std::string line;
    while (std::getline(in, line)) {
        // getline leaves the carriage return of a CRLF file, which would otherwise end up in the
        // board description that start() builds.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // 14 is the length of "DefaultIdCode=". A missing file or entry gives an empty code.
        if (line.rfind("DefaultIdCode=", 0) == 0) return line.substr(14);
    }
    return "";
}

// A hidden modeless dialog in the main frame's dialog list that counts the
// stops it is told of.
class StopListener : public CModelessDlgBase {
  public:
    StopListener() {
        // Needs the main frame as parent and the frame core for its list, so it can be made only
        // after InitInstance() has succeeded.
        Create(UINT(IDD_MSG_CONFIRM), CWnd::FromHandle(appMainWnd()));
        if (m_hWnd) ShowWindow(SW_HIDE);
        if (frmCore()) frmCore()->AddDialog(this);
    }
    ~StopListener() override {
        // Taken off the list while the object is still whole, so that the frame isn't left holding
        // a pointer to a deleted dialog.
        if (frmCore()) frmCore()->RemoveDialog(this);
    }
    void OnOK() override {}
    // The listener belongs to g_listener and is deleted by ~GuiSession, so the end of its window
    // must not touch the object.
    void PostNcDestroy() override {}
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override {
        // Only records, then lets the base class handle the message as usual.
        if (msg == WM_FR_AFTERSTOP) {
            ++count;
            word = uint32_t(wp);
            pc = uint32_t(lp);
        }
        return CModelessDlgBase::WindowProc(msg, wp, lp);
    }
    // A stop is pending while count > seen: the window procedure raises count, and waitAfterStop()
    // and forgetStops() bring seen up to it.
    int count = 0, seen = 0;
    uint32_t word = 0, pc = 0;
};

std::string hexText(unsigned long v) {
    char b[24];
    std::snprintf(b, sizeof b, "%lx", v);
    return b;
}

// Set as the last step of start() and cleared first in ~GuiSession; in between, the wait functions
// read it.
StopListener* g_listener = nullptr;
GuiSession* g_session = nullptr;
// The size in bytes of 0xFB00-0xFEFF: 0xFEFF - 0xFB00 + 1 = 0x400.
constexpr uint32_t kDemoRam = 1024;

// Ends the session after the last test.
class SessionEnd : public ::testing::Environment {
  public:
    // Deleting here, and not in a static destructor, keeps the session's end inside the test run,
    // where the EXPECT checks of ~GuiSession still count.
    void TearDown() override {
        delete g_session;
        g_session = nullptr;
    }
};

} // namespace

// The options and the device folder must be in place before start(), since it and its helpers read
// them. A failed start leaves a half-built session with ready_ false and the reason in why_; the
// destructor handles each stage.
GuiSession::GuiSession(const SessionOptions& o) : options_(o) {
    if (!o.devices.empty()) g_devices = o.devices;
    ready_ = start(o);
}

bool GuiSession::writeProject(const std::string& chip, bool emulator, std::string* prj) {
    *prj = rt_->dir() + "/session.prj";
    const std::string pri = rt_->dir() + "/session.pri";
    // Both streams are temporaries that close at the end of their statements, so the files are on
    // disk before the settings functions below add to the .pri file.
    std::ofstream(*prj) << "[ProjectManager]\nDevice=zCX" << chip << "\n";
    std::ofstream(pri) << "[Project.ID]\nVer=200\nTarget=" << prjProgramName() << "\n";
    // The configuration of the chip with its own sizes.
    confSettings s{};
    HLST areas = 0;
    confDefaultSettings(&s, &areas);
    std::snprintf(s.chip, sizeof s.chip, "%s", chip.c_str());
    uint32_t rom = 0, ram = 0, bank = 0, xram = 0;
    char path[MAX_PATH] = "";
    confGetDevFilePath(chip.c_str(), path);
    // An empty path counts as not found, and the size query is then skipped.
    if (!path[0] || confGetDeviceSizes(path, &rom, &ram, &bank, &xram) != 0) {
        why_ = "no device file of " + chip;
        return false;
    }
    s.romKb = int32_t(rom);
    // The chip's whole internal RAM, 0xFB00-0xFEFF, where demo0103 keeps
    // its data: the size query gives only its upper 256-byte piece.
    s.ramBytes = int32_t(ram < kDemoRam ? kDemoRam : ram);
    s.bankKb = int32_t(bank);
    s.xramBytes = int32_t(xram);
    // The emulator's target board is there and powered.
    if (emulator) s.targetAtConnect = s.targetConnected = 1;
    // conf is built from the settings and the areas, which can be freed right after. conf itself
    // is released before rc is looked at, so a failed write doesn't keep it.
    LMEMH conf = confBuildSettings(&s, areas);
    hlstFreeAll(&areas);
    prjKeyCtx ctx{};
    std::snprintf(ctx.path, sizeof ctx.path, "%s", pri.c_str());
    const int rc = confWriteProjectSections(&ctx, conf);
    confReleaseSettings(conf);
    if (rc != 0) {
        why_ = "the project's sections could not be written";
        return false;
    }
    // On the emulator the target's connection follows its power, as the
    // board reports it.
    if (options_.orbpod) WritePrivateProfileStringA("Configuration", "Target", nullptr, pri.c_str());
    return true;
}

// The order matters: the runtime folder with its private registry comes before the chips are
// registered, the simulator and the target's power before the program starts, and the listener
// after the main frame exists. Each failure sets why_ and returns, leaving what was already made
// to the destructor.
bool GuiSession::start(const SessionOptions& o) {
    mvxtest::startGui();
    rt_ = std::make_unique<hwsimtest::TempRuntime>();
    registerChips();
    // The full path goes to the simulator, while the name read from that file goes into the
    // project, so both speak of the same chip.
    const std::string device = devicesDir() + "/" + (o.chip.empty() ? "df0103" : o.chip) + ".zjq";
    const std::string chip = chipNameOf(device);
    // The instance name T1 is the one board() puts in its commands. Only the TAPSTICK2 description
    // carries an ID code.
    const std::string board = o.orbpod ? "orbpod:instance=T1,chip=" + device
                                       : "tapstick2:instance=T1,chip=" + device + ",id=" + defaultIdCode();
    sim_ = std::make_unique<hwsimtest::Hwsim>(*rt_, std::vector<std::string>{board});
    if (!sim_->ready()) {
        why_ = "hwsim did not start";
        return false;
    }
    if (o.orbpod && o.targetPowered) {
        // The emulator's target board powered (bit 6 of its status word S).
        std::string word;
        // Read, change, write back: the present word is parsed as hex and only bit 6 is added, so
        // the other bits survive. An answer of "10" is sent back as "50".
        if (!sim_->ok("board T1 word 8000008", &word) ||
            !sim_->ok("board T1 status " + hexText(std::strtoul(word.c_str(), nullptr, 16) | 0x40))) {
            why_ = "the emulator's target could not be powered";
            return false;
        }
    }
    std::string prj;
    if (!writeProject(chip, o.orbpod && o.targetPowered, &prj)) return false;
    if (!testAddonRecordAsStubCalls()) {
        why_ = "the recording add-on is not built";
        return false;
    }
    app_ = std::make_unique<CMvApp>();
    const std::string driver = o.orbpod ? MVX_BIN_AT("/poddrv") : MVX_BIN_AT("/ocddrv");
    // The command line is set by hand because no WinMain fills it; it must be there before
    // InitInstance() runs.
    app_->m_cmdLine = CString(("/EXEC:" + driver + " /MULTIINVOKE " + prj).c_str());
    if (!app_->InitInstance()) {
        why_ = "start-up failed";
        return false;
    }
    g_listener = new StopListener;
    return true;
}

GuiSession::~GuiSession() {
    // The listener goes while the main frame still exists, because its destructor takes it off the
    // frame's dialog list.
    delete g_listener;
    g_listener = nullptr;
    if (app_) {
        CWnd* main = app_->m_pMainWnd;
        // MFC posts a quit message when a thread's main window is destroyed; clearing the pointer
        // first keeps that out of the test process's queue.
        app_->m_pMainWnd = nullptr;
        if (main && IsWindow(main->m_hWnd)) main->DestroyWindow();
        app_->ExitInstance();
        app_.reset();
    }
    if (rt_) {
        // These removals have to come before the leftovers check below; a file that was never made
        // just makes unlink fail, which is ignored.
        for (const char* f : {"/session.prj", "/session.pri", "/session.pri.lock", "/session.prj.lock"})
            unlink((rt_->dir() + f).c_str());
        // The driver library stays loaded in the process (one session a
        // process) and keeps its named objects (trace section, mutexes of
        // the driver and the adapter's utilities): their names go now, the
        // objects with the process.
        for (const std::string& f : rt_->leftovers())
            if (f.rfind("obj/", 0) == 0) unlink((rt_->dir() + "/" + f).c_str());
    }
    if (sim_) {
        std::string why;
        // The simulator is stopped before the folder is checked, so that files it holds while
        // running aren't counted as left over.
        EXPECT_TRUE(sim_->stop(&why)) << why;
    }
    if (rt_) {
        EXPECT_TRUE(rt_->leftovers().empty()) << "the runtime folder is left with files";
    }
    // The simulator was built on *rt_, so it is released before the runtime folder.
    sim_.reset();
    rt_.reset();
}

HWND GuiSession::main() const {
    return appMainWnd();
}

const std::string& GuiSession::dir() const {
    return rt_->dir();
}

hwsimtest::Hwsim& GuiSession::sim() {
    return *sim_;
}

void GuiSession::chooseMenu(UINT id) {
    ::SendMessageA(appMainWnd(), WM_COMMAND, id, 0);
    // SendMessage has run the command by now; this handles the messages it posted.
    mvxtest::pumpPending();
}

uint32_t GuiSession::downloadDemo() {
    return downloadProgram("demo0103");
}

uint32_t GuiSession::downloadProgram(const std::string& name) {
    dnlRequest r{};
    const std::string path = MVX_PROGRAM_AT("/") + name + ".lmf";
    return dnlLoadFile(path.c_str(), r, 1);
}

bool GuiSession::waitAfterStop(int ms, uint32_t* word, uint32_t* pc) {
    if (!g_listener) return false;
    // Pumping is what lets the after-stop message arrive at all, since the listener's window lives
    // on this thread.
    const bool ok = mvxtest::pumpUntil([] { return g_listener->count > g_listener->seen; }, ms);
    if (!ok) return false;
    // One call uses up all stops so far: with count 3 and seen 1 it succeeds once, reports the
    // latest stop's word and PC, and the next call waits for a fourth.
    g_listener->seen = g_listener->count;
    if (word) *word = g_listener->word;
    if (pc) *pc = g_listener->pc;
    return true;
}

void GuiSession::forgetStops() {
    if (g_listener) g_listener->seen = g_listener->count;
}

int GuiSession::afterStopCount() const {
    return g_listener ? g_listener->count : 0;
}

bool GuiSession::board(const std::string& cmd, std::string* out) {
    return sim_->ok("board T1 " + cmd, out);
}

std::string GuiSession::peek(uint32_t address, int length) {
    char line[64];
    // Both numbers are sent in hex, so a length of 16 goes out as "10".
    std::snprintf(line, sizeof line, "peek %x %x", unsigned(address), unsigned(length));
    std::string hex;
    if (!board(line, &hex)) return "";
    std::string spaced;
    // Splits the answer into pairs, "1000" into "10 00"; a single digit left at the end is
    // dropped.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        spaced += (spaced.empty() ? "" : " ") + hex.substr(i, 2);
    for (char& c : spaced)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return spaced;
}

bool GuiSession::grab(HWND wnd, const std::string& name) {
    mvxtest::pumpPending();
    return mvxtest::grab(wnd, name);
}

bool GuiSession::runTo(uint32_t address) {
    // Must precede the run, or an older stop nobody waited for would satisfy the wait below.
    forgetStops();
    // The dispatcher is called directly here, so the windows are told of the run by hand first.
    frmBroadcast(WM_FR_BEFORERUN, ID_RUN_COMEHERE, 0);
    if (runDispatch(appMainWnd(), ID_RUN_COMEHERE, address) != 0) return false;
    return waitAfterStop();
}

bool GuiSession::runLoop(const std::vector<uint8_t>& code) {
    // A copy, because the write call takes a pointer to data that isn't const.
    std::vector<uint8_t> bytes(code);
    if (bytes.empty() || MemSetValueBin(0x0030, 1, uint16_t(bytes.size()), bytes.data()) != 0)
        return false;
    uint16_t id = 0;
    // The same address the code was written to; the two must stay equal.
    uint32_t pc = 0x30;
    if (RegGetRegID(-1, "PC", &id) != 0 || RegSetData(0, 1, &id, &pc) != 0) return false;
    chooseMenu(ID_RUN_GO);
    // Returns once the run state shows, within 5 seconds. The target is left running, and stopping
    // it is up to the caller.
    return mvxtest::pumpUntil([] { return runIsRunning(runGetStateBits()) != 0; }, 5000);
}

namespace {

// The grid takes a plain function pointer, which can't carry state, so the original callback and
// the target list travel in these two. They are set only while paintedRows() runs.
VcLineCallback g_painted = nullptr;
std::vector<PaintedRow>* g_rows = nullptr;

int recordRow(VcRowRequest* req, int code) {
    if (code == VC_PAINTBEGIN && g_rows) g_rows->clear(); // the last pass counts
    // The original callback goes first because it fills the request that is copied below; its
    // answer is passed on unchanged, so the grid paints as usual. Rows answered with -1 aren't
    // recorded.
    const int r = g_painted ? g_painted(req, code) : -1;
    if (code == VC_PAINTROW && r != -1 && g_rows) {
        PaintedRow p;
        p.row = req->row;
        // The text may fill its buffer without a terminator, so the length is bounded.
        p.text.assign(req->text, strnlen(req->text, VC_MAXCHARS));
        p.textColour = req->colours.text;
        p.backColour = req->colours.back;
        const uint32_t count = req->colours.runCount; // packed: no reference to it
        // Limits the count to VC_MAXRUNS, so that a larger one can't read past the runs.
        const uint32_t n = std::min<uint32_t>(count, VC_MAXRUNS);
        p.runs.assign(req->colours.runs, req->colours.runs + n);
        g_rows->push_back(std::move(p));
    }
    return r;
}

} // namespace

COLORREF PaintedRow::textAt(int col) const {
    // Starts from the row's colour, and a later run wins over an earlier one. A run with start 4
    // and length 3 covers columns 4, 5 and 6.
    COLORREF c = textColour;
    for (const VcRun& r : runs)
        if (col >= r.start && col < r.start + r.length) c = r.text;
    return c;
}

COLORREF PaintedRow::backAt(int col) const {
    COLORREF c = backColour;
    for (const VcRun& r : runs)
        if (col >= r.start && col < r.start + r.length) c = r.back;
    return c;
}

std::vector<PaintedRow> paintedRows(HWND grid) {
    std::vector<PaintedRow> rows;
    // Paints already pending are done with the original callback before it is swapped.
    mvxtest::pumpPending();
    const auto cb = reinterpret_cast<VcLineCallback>(SendMessageA(grid, VCM_GETCALLBACK, 0, 0));
    if (!cb) return rows;
    g_painted = cb;
    g_rows = &rows;
    SendMessageA(grid, VCM_SETCALLBACK, 0, reinterpret_cast<LPARAM>(recordRow));
    // The grid's own paint, as the toolkit asks for it.
    InvalidateRect(grid, nullptr, FALSE);
    // Paints at once where the window can; the wait below gives a later paint up to 2 seconds.
    UpdateWindow(grid);
    mvxtest::pumpUntil([&] { return !rows.empty(); }, 2000);
    // The callback must be restored before returning, because g_rows points at a local that is
    // about to leave.
    SendMessageA(grid, VCM_SETCALLBACK, 0, reinterpret_cast<LPARAM>(cb));
    g_rows = nullptr;
    g_painted = nullptr;
    return rows;
}

PaintedRow paintedRow(HWND grid, int32_t row) {
    // Each call repaints the whole grid, so a test that needs several rows does better with one
    // paintedRows().
    for (PaintedRow& r : paintedRows(grid))
        if (r.row == row) return r;
    return PaintedRow{};
}

GuiSession& session(const SessionOptions& o) {
    // The options count only at the first call; later calls get the existing session whatever they
    // pass, even if its start failed.
    if (!g_session) {
        g_session = new GuiSession(o);
        ::testing::AddGlobalTestEnvironment(new SessionEnd);
    }
    return *g_session;
}

GuiSession* sessionWithDemo(std::string* why) {
    // Set only after success, so a failed download is tried again at the next call. Once set, the
    // demo isn't reloaded, and changes made by earlier tests stay.
    static bool loaded = false;
    GuiSession& s = session();
    if (!s.ready()) {
        *why = s.why();
        return nullptr;
    }
    if (!loaded) {
        const uint32_t rc = s.downloadDemo();
        if (rc != 0 && !dnlIsAcceptedWarning(rc)) {
            *why = "demo0103 did not download: " + std::to_string(rc);
            return nullptr;
        }
        loaded = true;
    }
    return &s;
}

} // namespace guitest
