// Test fixtures for the device layer and hwsim: a private runtime folder,
// child processes driven by command lines, and (hwsimtest.cpp) a private
// hwsim.
#pragma once
#include <sys/types.h>

#include "hwsimctl.h"

#include <cstdint>
#include <string>
#include <vector>

namespace hwsimtest {

// Removes PATH and everything below it (symbolic links are not followed).
void removeTree(const std::string& path);

// The folder of the running test program (where hwsim and the helper are).
std::string binDir();

// A private runtime folder and registry file for one test, set in the
// environment (children inherit them); removed at the end.
class TempRuntime {
  public:
    TempRuntime();
    ~TempRuntime();
    TempRuntime(const TempRuntime&) = delete;
    TempRuntime& operator=(const TempRuntime&) = delete;
    const std::string& dir() const { return dir_; }
    // The entries left below the folder (the registry file aside).
    std::vector<std::string> leftovers() const;

  private:
    std::string root_;
    std::string dir_;
    // The environment's values before, given back at the end, so that a
    // later test of the same process does not meet a removed folder.
    std::string oldRuntime_, oldRegistry_;
    bool hadRuntime_ = false, hadRegistry_ = false;
};

// A child program with its standard input and output on pipes.
class Child {
  public:
    // Starts PROGRAM (a path) with ARGS; ENV entries "NAME=value" are added
    // to the environment.
    Child(const std::string& program, const std::vector<std::string>& args,
          const std::vector<std::string>& env = {});
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // Sends a line and returns the next line of output ("" when the child
    // ended or said nothing for 30 s).
    std::string call(const std::string& line);
    // The next line of output, as call() waits for it.
    std::string readLine();
    void send(const std::string& line);
    void kill(int sig);
    // Waits for the end and returns the exit status (as waitpid gives it).
    int wait();

  private:
    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    std::string buffered_;
    bool reaped_ = false;
    int status_ = 0;
};

// The helper program: holds named objects (and device handles) on command.
// Each command answers one line "ok ..." or "err CODE". Commands:
//   mutex NAME | openmutex NAME      -> ok LASTERROR
//   own MS NAME                      -> ok WAITRESULT
//   release NAME                     -> ok | err
//   sem INIT MAX NAME | opensem NAME -> ok LASTERROR
//   post N NAME                      -> ok PREVIOUS
//   event MANUAL INIT NAME | openevent NAME -> ok LASTERROR
//   set NAME | reset NAME            -> ok
//   wait MS NAME                     -> ok WAITRESULT
//   map SIZE NAME | openmap NAME     -> ok LASTERROR (a view is mapped)
//   poke32 OFF VALUE NAME            -> ok (a 32-bit value into the view)
//   peek32 OFF NAME                  -> ok VALUE
//   window                           -> ok HWND (a window of the helper)
//   getmsg MS                        -> ok MSG WPARAM LPARAM | err timeout
//   postwnd HWND MSG WPARAM LPARAM   -> ok | err LASTERROR
//   sendwnd HWND MSG WPARAM LPARAM   -> ok RESULT LASTERROR
//   pumpwindow                       -> ok HWND (a window whose own thread answers at once)
//   answer MSG VALUE                 -> ok (the pumping window's answer to MSG)
//   seen MS MSG                      -> ok WPARAM LPARAM SENDERPID ATOMNAME|- | err timeout
//                                       (the first MSG the pumping window got, taken off)
//   addatom NAME | delatom N | atomname N -> ok ATOM | ok RESULT | ok NAME
//   poke OFFSET TEXT NAME            -> ok
//   peek OFFSET LENGTH NAME          -> ok TEXT
//   close NAME                       -> ok
//   tick                             -> ok GETTICKCOUNT
//   sleep MS                         -> ok
//   timer MS                         -> ok once a thread timer of MS fired
//   open PATH                        -> ok LASTERROR (CreateFileA, kept by its path)
Child startHelper(const std::vector<std::string>& env = {});

// A private hwsim serving BOARDS in the runtime folder (which must be set
// up first); ready() once it said so and its control socket answers.
class Hwsim {
  public:
    Hwsim(const TempRuntime& rt, const std::vector<std::string>& boards,
          const std::vector<std::string>& env = {});
    ~Hwsim();
    Hwsim(const Hwsim&) = delete;
    Hwsim& operator=(const Hwsim&) = delete;
    bool ready() const { return ready_; }
    std::string call(const std::string& line) { return ctl_.call(line); }
    bool ok(const std::string& line, std::string* rest = nullptr) { return ctl_.ok(line, rest); }
    // SIGTERM; true when hwsim exited 0 and left the runtime folder clean
    // (WHY tells otherwise).
    bool stop(std::string* why = nullptr);

  private:
    const TempRuntime& rt_;
    Child child_;
    hwsim::HwsimCtl ctl_;
    bool ready_ = false;
    bool stopped_ = false;
};

// One board of a running hwsim by its instance name, its control verbs
// typed (hwsim/README.md lists what each board kind answers).
class Board {
  public:
    Board(Hwsim& sim, std::string instance) : sim_(sim), inst_(std::move(instance)) {}
    // "board INSTANCE CMD": true on ok, the rest of the answer in *REST.
    bool cmd(const std::string& cmd, std::string* rest = nullptr);
    // N bytes of the board's memory from ADDR in hex; "" when refused.
    std::string peek(uint32_t addr, uint32_t n);
    bool poke(uint32_t addr, const std::string& hex);
    // The requests since the last trail, one token each.
    std::string trail();
    // "fault INSTANCE SWITCH": a link fault for the next uses.
    bool fault(const std::string& sw);

  private:
    Hwsim& sim_;
    std::string inst_;
};

} // namespace hwsimtest
