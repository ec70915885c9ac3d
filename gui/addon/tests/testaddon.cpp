// A test add-on, built as a few libraries (TESTADDON_NAME tells them apart;
// TESTADDON_NO_NOTIFY leaves the notification entry out). It answers as a
// test sets it up (in process through its testaddon_* exports, in another
// process through MVX_TESTADDON_<NAME>_* variables) and records what it hears.
#include <mvxaddon.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#define TESTADDON_STR2(x) #x
#define TESTADDON_STR(x) TESTADDON_STR2(x)

namespace {

struct Note {
    unsigned msg;
    MvxAddonWParam wp;
    MvxAddonLParam lp;
};

struct State {
    int initAnswer = 0;
    unsigned command = 0; // the command answered with commandAnswer
    int commandAnswer = 0;
    int inits = 0, terms = 0;
    void* instance = nullptr;
    MvxAddonWnd initMain = 0xFFFFFFFFu, initMdi = 0xFFFFFFFFu;
    std::string path;
    std::vector<Note> notes;
    void (*sink)(unsigned, MvxAddonWParam, MvxAddonLParam) = nullptr;
    std::string log;     // a file that each note is appended to
    std::string prjPath; // written into the buffer of MVXADDON_WM_PRJNAME, without a zero
};
State g;

std::string env(const char* what) {
    const std::string name =
        std::string("MVX_TESTADDON_") + TESTADDON_STR(TESTADDON_NAME) + "_" + what;
    const char* v = std::getenv(name.c_str());
    return v ? v : "";
}

} // namespace

MVXADDON_CALLBACK_SLOT;

MVXADDON_EXPORT int mvx_ordinal_2(void* instance, MvxAddonWnd mainWnd, MvxAddonWnd mdiClient,
                                  const char* path) {
    ++g.inits;
    g.instance = instance;
    g.initMain = mainWnd;
    g.initMdi = mdiClient;
    g.path = path ? path : "";
    if (const std::string v = env("INIT"); !v.empty()) g.initAnswer = std::atoi(v.c_str());
    if (const std::string v = env("CONSUME"); !v.empty()) {
        g.command = unsigned(std::strtoul(v.c_str(), nullptr, 0));
        g.commandAnswer = 1;
    }
    if (const std::string v = env("LOG"); !v.empty()) g.log = v;
    return g.initAnswer;
}

#ifndef TESTADDON_NO_NOTIFY
MVXADDON_EXPORT int mvx_ordinal_3(unsigned msg, MvxAddonWParam wp, MvxAddonLParam lp) {
    g.notes.push_back({msg, wp, lp});
    if (g.sink) g.sink(msg, wp, lp);
    if (!g.log.empty() && (msg == MVXADDON_WM_COMMAND || msg == MVXADDON_WM_STARTED)) {
        if (FILE* f = std::fopen(g.log.c_str(), "a")) {
            std::fprintf(f, "%u %lu %ld\n", msg, static_cast<unsigned long>(wp),
                         static_cast<long>(lp));
            std::fclose(f);
        }
    }
    if (msg == MVXADDON_WM_PRJNAME && wp && !g.prjPath.empty())
        std::memcpy(reinterpret_cast<char*>(wp), g.prjPath.data(), g.prjPath.size());
    if (msg == MVXADDON_WM_COMMAND && (wp & 0xFFFF) == g.command) return g.commandAnswer;
    return 0;
}
#endif

MVXADDON_EXPORT void mvx_ordinal_4() {
    ++g.terms;
}

// ---- For the tests ----

// Forgets what was heard; the next init answers INIT, and COMMAND gets ANSWER.
MVXADDON_EXPORT void testaddon_setup(int init, unsigned command, int answer) {
    const auto sink = g.sink;
    g = State{};
    g.sink = sink;
    g.initAnswer = init;
    g.command = command;
    g.commandAnswer = answer;
}
// The bytes written as the project path (at most 260, no zero added).
MVXADDON_EXPORT void testaddon_set_prjpath(const char* bytes, int n) {
    g.prjPath.assign(bytes, size_t(n < 0 ? 0 : n > 260 ? 260 : n));
}
MVXADDON_EXPORT void testaddon_set_sink(void (*sink)(unsigned, MvxAddonWParam, MvxAddonLParam)) {
    g.sink = sink;
}
MVXADDON_EXPORT int testaddon_inits() {
    return g.inits;
}
MVXADDON_EXPORT int testaddon_terms() {
    return g.terms;
}
// What init got: the instance, the two windows, the path.
MVXADDON_EXPORT const char* testaddon_init_args(void** instance, MvxAddonWnd* mainWnd,
                                                MvxAddonWnd* mdi) {
    *instance = g.instance;
    *mainWnd = g.initMain;
    *mdi = g.initMdi;
    return g.path.c_str();
}
// Note I (0 when there is none); the number of notes.
MVXADDON_EXPORT int testaddon_note(int i, unsigned* msg, MvxAddonWParam* wp, MvxAddonLParam* lp) {
    if (i >= 0 && size_t(i) < g.notes.size()) {
        *msg = g.notes[size_t(i)].msg;
        *wp = g.notes[size_t(i)].wp;
        *lp = g.notes[size_t(i)].lp;
    }
    return int(g.notes.size());
}
// The debugger's callback as the add-on calls it.
MVXADDON_EXPORT int testaddon_call(unsigned msg, MvxAddonWParam wp, MvxAddonLParam lp) {
    return mvx_ordinal_5 ? mvx_ordinal_5(msg, wp, lp) : -2;
}
