// The fixture of the utility and installer tests: a private runtime folder
// and registry, a private hwsim with the boards a test names, a private
// program folder (the program's INI, mvxgui.ini, the driver libraries) that
// stands for the folder of the running program, and the program started
// either in process (the GUI layer's test kit) or as a process on a private
// X server (tools/guidrive).
#pragma once
#include <guidrive.h>
#include <hwsimtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace utiltest {

// A private folder that stands for the folder of the running program PROGRAM:
// the build's libraries (drivers, SetupAPI, the rich-edit library) are
// linked into it, so that loading by name finds them there.
class ProgramDir {
  public:
    explicit ProgramDir(const std::string& program);
    ~ProgramDir();
    ProgramDir(const ProgramDir&) = delete;
    ProgramDir& operator=(const ProgramDir&) = delete;
    const std::string& dir() const { return dir_; }
    // The program's path in the folder (its profile is this + ".INI").
    std::string programPath() const { return dir_ + "/" + program_; }
    // Writes NAME in the folder.
    bool write(const std::string& name, const std::string& text) const;
    // The program's profile.
    bool ini(const std::string& text) const { return write(program_ + ".INI", text); }
    // The build's mvxgui.ini copied in.
    bool copyGuiIni() const;
    // The program itself copied in, for a start as a process.
    bool installProgram() const;

  private:
    std::string program_, dir_;
};

// What every utility test has: runtime folder and registry, hwsim with
// BOARDS (none: no hardware attached), the program folder.
class UtilEnv {
  public:
    UtilEnv(const std::string& program, const std::vector<std::string>& boards);
    ~UtilEnv();
    UtilEnv(const UtilEnv&) = delete;
    UtilEnv& operator=(const UtilEnv&) = delete;
    bool ready() const { return sim && sim->ready(); }
    // The object-holding helper (hwsimtest::startHelper) in this runtime.
    hwsimtest::Child helper() const { return hwsimtest::startHelper(); }
    // Named objects left by a program that did not end itself, removed.
    void dropObjects();

    hwsimtest::TempRuntime rt;
    std::unique_ptr<hwsimtest::Hwsim> sim;
    ProgramDir prog;
};

// In process: the program folder stands for the running program's folder
// (utilProgramPath) until the end of the scope; the GUI layer is started
// offscreen (mvxmfc_testkit).
class InProcess {
  public:
    explicit InProcess(const ProgramDir& dir);
    ~InProcess();
    InProcess(const InProcess&) = delete;
    InProcess& operator=(const InProcess&) = delete;
};

// The program as a process from its program folder (also its current
// folder) on a private X server
// (with or without a window manager), driven by real keys and clicks.
class GuiRun {
  public:
    GuiRun(UtilEnv& env, bool windowManager, const std::vector<std::string>& args = {});
    ~GuiRun();
    GuiRun(const GuiRun&) = delete;
    GuiRun& operator=(const GuiRun&) = delete;
    // The screen and the program's first window are up.
    bool ready() const { return ready_; }
    // A shown top-level window with CAPTION, once it is enabled.
    std::optional<guidrive::Win> waitTop(const std::string& caption, int ms = 30000);
    // The same, once it is active (for the window manager too) and the
    // window manager has placed it (its place unchanged over two looks).
    std::optional<guidrive::Win> waitSettled(const std::string& caption, int ms = 30000);
    // The program ended by itself within MS; its exit status.
    bool waitExit(int ms, int* status = nullptr);
    // A PNG of the screen in the build's bin folder, named NAME.png.
    std::string shot(const std::string& name);
    // The top-level windows and the program's output, for a failure.
    std::string describe();

    UtilEnv& env;
    std::unique_ptr<guidrive::Screen> screen;
    std::unique_ptr<guidrive::Gui> gui;

  private:
    bool ready_ = false;
    std::string why_;  // what kept it from starting
};

// The folder of the build's programs and libraries.
std::string binDir();

// The bytes of the file at PATH; empty when it cannot be read.
std::string readFile(const std::string& path);

// PROGRAM's self-test LogFile value in this user's registry, or "-".
std::string storedLogFile(const std::string& program);
// Sets it.
void storeLogFile(const std::string& program, const std::string& path);

// The file size limit of this process lowered to BYTES (SIGXFSZ ignored, so
// that a write past it fails with EFBIG) until the end of the scope.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(unsigned long long bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool set() const { return set_; }

  private:
    unsigned long long oldCur_ = 0, oldMax_ = 0;
    bool set_ = false;
};

} // namespace utiltest
