// A client of hwsim's control socket (hwsim.ctl in the runtime folder).
// Commands, one a line, answered "ok ..." or "err ...":
//   ping | list | plug BOARD (-> ok INSTANCE) | unplug INSTANCE
//   fault INSTANCE NAME COUNT [A [B]]  for COUNT uses (0: until cleared):
//     noreply; cut N (reply cut to N bytes); flip K (reply byte K
//     inverted); pieces N D (replies in N-byte pieces D ms apart);
//     overcount (completions report one byte more); refusewrite;
//     refuseopen; ioctl CODE [ERROR] (the code fails); lost (the next
//     write drops the link)
//   clear INSTANCE [NAME]
//   seen INSTANCE requests|reads|writes|ioctl|dcb|escape|holder
//   board INSTANCE ARGS...  the board's own commands (hwsim/README.md)
#pragma once
#include <string>

namespace hwsim {

class HwsimCtl {
  public:
    HwsimCtl() = default;
    ~HwsimCtl();
    HwsimCtl(const HwsimCtl&) = delete;
    HwsimCtl& operator=(const HwsimCtl&) = delete;
    // Connects to RUNTIMEDIR/hwsim.ctl.
    bool connect(const std::string& runtimeDir);
    // Sends a command; its answer line, "" when the link is gone.
    std::string call(const std::string& line);
    // The command was answered "ok"; REST gets what followed it.
    bool ok(const std::string& line, std::string* rest = nullptr);

  private:
    int fd_ = -1;
    std::string buffered_;
};

} // namespace hwsim
