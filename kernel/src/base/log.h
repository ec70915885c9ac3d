// API call log and trace lines of the kernel.
//
// Every export records itself with one line:
//   KLOG_API();                       call entry only
//   KTrace tr("Name");                call entry, "> Name()\n", and on
//   KTrace tr(KEntry::Log, "Name", "(%s)", arg);   with arguments
//   return tr.ret(code);              "0x%x < Name()\n"
// A driver call is framed with
//   rc = KLOG_DRV("ex_getstatus()", call_ex_getstatus(&st));
// which prints "\t*** call ex_getstatus()" before the call and
// "\tret=0x%x\n" with the answer after it.
#pragma once
#include <cstdint>

#define KLOG_PRINTF(f, a) __attribute__((format(printf, f, a)))

// Log level: 0 off, 1 call entries, 2 short call entries, 3 trace lines,
// 4 call entries and trace lines.
uint8_t LogLevel();
// The call entry of an export.
int LogEnter(const char* name);
// A trace line (levels 3 and 4).
int LogPrint(const char* fmt, ...) KLOG_PRINTF(1, 2);
// Appends the line buffer to the log file, reopening it.
int LogWrite();
// The host program's folder with its trailing '/'; -1 when unknown.
int LogModulePath(char* buf);

#define KLOG_API() LogEnter(__func__)

// Call entry plus paired entry/exit trace lines of one export.
// KEntry::NoLog gives the trace lines without a call entry (internal
// operations and the exports that the call log leaves out).
enum class KEntry { Log, NoLog };
class KTrace {
  public:
    explicit KTrace(const char* name, KEntry entry = KEntry::Log);
    // argFmt gives the parentheses and the arguments: "(%s,type=0x%x)".
    KTrace(KEntry entry, const char* name, const char* argFmt, ...) KLOG_PRINTF(4, 5);
    KTrace(const KTrace&) = delete;
    KTrace& operator=(const KTrace&) = delete;
    // Prints "0x%x < Name()\n" and returns code.
    uint32_t ret(uint32_t code) const;

  private:
    const char* name_;
};

// Trace framing of one driver call.
void LogDrvCall(const char* call);
int32_t LogDrvRet(int32_t rc);
#define KLOG_DRV(call_text, expr) (LogDrvCall(call_text), LogDrvRet(expr))
