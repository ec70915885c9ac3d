// hwsim [--dir DIR] BOARD...: serves simulated debug boards behind the
// device layer until SIGTERM or SIGINT. A board is kind[:key=value,...].
#include "hub.h"
#include "util/tapsplus.h"
#include "util/wyq0.h"
#include "util/zjq0s.h"

#include <sched.h>
#include <windows.h>

#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace hwsim {

// The board kinds: device-interface class, USB identity, and the board. A
// kind may appear once more for a value of its "core" key, which gives the
// board another class (the first row of a kind serves every other value).
// device-side choice: the vid/pid pairs, and the loop board's class.
const KindInfo kKinds[] = {
    {"orbpod", "0bba41a1-63f1-4f58-bf9c-47a01b7d4796", "vid_0409&pid_01c0", false, makeOrbpodBoard},
    {"orbpod", "c96791bb-82b2-4df6-a3c4-b0294c2745ac", "vid_0409&pid_01c2", false, makeUtilBoard, "r"},
    {"orbpod", "8b1d6d8a-e8e9-4435-beae-ade0339600f2", "vid_0409&pid_01c3", false, makeUtilBoard, "s"},
    {"orbpod", "539c98d9-07e4-4636-a153-12e9165d2e45", "vid_0409&pid_01c4", false, makeUtilBoard, "w"},
    {"tapstick", "b374b2d0-f335-4384-8692-10bb49d2629d", "vid_0409&pid_01c5", false, makeUtilBoard},
    // core=0: the first-core adapter and monitor of a TAPSTICK2, under the TAPSTICK's class.
    {"tapstick", "b374b2d0-f335-4384-8692-10bb49d2629d", "vid_0409&pid_01c5", false, makeTapsBoard, "0"},
    // core=s with a chip: the TAPSTICK+ of the ZJQ0S family.
    {"tapstick", "3f298eea-3fdb-47ab-96e2-c6b8e5b418dd", "vid_0409&pid_01c6", false, makeTapsPlusAny, "s"},
    {"tapstick", "fe112676-3fa3-474a-ac30-37c75aee30a4", "vid_0409&pid_01c7", false, makeUtilBoard, "w"},
    {"tapstick2", "4dffc0d0-26f8-4070-850e-9d8c4bb53ef1", "vid_0409&pid_01c8", false, makeTapsAny},
    // core=s: a ZJQ0S chip behind the adapter.
    {"tapstick2", "4dffc0d0-26f8-4070-850e-9d8c4bb53ef1", "vid_0409&pid_01c8", false, makeZjq0sTaps, "s"},
    // core=w: a WYQ0 chip behind the adapter.
    {"tapstick2", "4dffc0d0-26f8-4070-850e-9d8c4bb53ef1", "vid_0409&pid_01c8", false, makeWyq0Taps, "w"},
    {"xwa", "045ac780-32d5-11d7-897d-0090990dd8f4", "vid_0409&pid_01d0", false, makeXwAny},
    {"xwd", "045ac780-32d5-11d7-897d-0090990dd8f4", "vid_0409&pid_01d1", false, makeXwAny},
    {"ltpx1", "4df26643-1b60-434a-8bbb-14619ec718c8", "vid_0409&pid_01d8", true, makeLtpxAny},
    {"ltpx1", "4df26643-1b60-434a-8bbb-14619ec718c8", "vid_0409&pid_01d8", true, makeZjq0sLtpx, "s"},
    {"ltpx1", "4df26643-1b60-434a-8bbb-14619ec718c8", "vid_0409&pid_01d8", true, makeWyq0Ltpx, "w"},
    {"loop", "9e3c0f1a-5b7d-4c2e-8a61-3f0d2b7c4e95", "vid_0409&pid_0fff", false, makeLoopBoard},
};

const KindInfo* findKind(const std::string& kind, const std::string& core) {
    const KindInfo* first = nullptr;
    for (const KindInfo& k : kKinds) {
        if (kind != k.kind) continue;
        if (k.core && core == k.core) return &k;
        if (!first) first = &k;
    }
    return first;
}

} // namespace hwsim

namespace {

int usage() {
    fputs("usage: hwsim [--dir DIR] BOARD...\n"
          "  BOARD: KIND[:key=value,...], KIND one of orbpod tapstick tapstick2 xwa xwd\n"
          "  ltpx1 loop,\n"
          "  keys chip, instance, nickname, com, core (r, 0, s or w), id, fwkind, pif\n",
          stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    // device-side choice: the boards' threads never preempt the host that
    // wakes them, so a host sends its write and its read before the board
    // runs, as a real adapter works beside the host.
    sched_param batch{};
    sched_setscheduler(0, SCHED_BATCH, &batch);
    std::vector<std::string> boards;
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--dir")) {
            if (++i == argc) return usage();
            if (mkdir(argv[i], 0700) != 0 && errno != EEXIST) {
                fprintf(stderr, "hwsim: cannot make %s: %s\n", argv[i], strerror(errno));
                return 1;
            }
            setenv("MVX_RUNTIME_DIR", argv[i], 1);
        } else if (argv[i][0] == '-') {
            return usage();
        } else {
            boards.push_back(argv[i]);
        }
    }
    // Every thread inherits the blocked signals; the main thread takes them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    char dir[MAX_PATH];
    DWORD len = MvxGetRuntimeDir(dir, sizeof dir);
    if (len == 0 || len >= sizeof dir) {
        fprintf(stderr, "hwsim: no usable runtime folder (error %u)\n", GetLastError());
        return 1;
    }
    hwsim::Hub hub(dir);
    std::string err;
    if (!hub.listen(err)) {
        fprintf(stderr, "hwsim: %s\n", err.c_str());
        return 1;
    }
    for (const std::string& b : boards) {
        std::string out;
        if (!hub.plug(b, out)) {
            fprintf(stderr, "hwsim: %s: %s\n", b.c_str(), out.c_str());
            return 1;
        }
    }
    fputs("ready\n", stdout);
    fflush(stdout);
    int sig = 0;
    while (sigwait(&stopSignals, &sig) != 0) {
    }
    hub.stop();
    hub.unplugAll();
    return 0;
}
