// Named objects across processes, waits and the clock.
#include <windows.h>

#include "hwsimtest.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <future>
#include <thread>

using hwsimtest::Child;

namespace {

// Names that must reach the file system intact, each its own object.
const char* const kNames[] = {"plain", "a b  c", "back\\slash", "sl/ash", "ha#sh", "what?",
                              "k=v",   "Case",   "case",        "..",     "%41"};

std::string ok(long v) {
    return "ok " + std::to_string(v);
}

TEST(DevSync, NamedMutexExistsWhileAnyProcessHoldsIt) {
    hwsimtest::TempRuntime rt;
    Child c = hwsimtest::startHelper();
    ASSERT_TRUE(c.started());
    for (const char* n : kNames) {
        SCOPED_TRACE(n);
        EXPECT_EQ(c.call(std::string("mutex ") + n), ok(0));
    }
    for (const char* n : kNames) {
        SCOPED_TRACE(n);
        HANDLE h = CreateMutexA(nullptr, FALSE, n);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
        // The helper lets go; ours keeps it alive.
        EXPECT_EQ(c.call(std::string("close ") + n), "ok");
        HANDLE again = OpenMutexA(SYNCHRONIZE, FALSE, n);
        ASSERT_NE(again, nullptr);
        EXPECT_TRUE(CloseHandle(again));
        EXPECT_TRUE(CloseHandle(h));
        EXPECT_EQ(OpenMutexA(SYNCHRONIZE, FALSE, n), nullptr);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
        EXPECT_EQ(c.call(std::string("openmutex ") + n),
                  "err " + std::to_string(ERROR_FILE_NOT_FOUND));
    }
    EXPECT_TRUE(rt.leftovers().empty());
}

TEST(DevSync, MutexOwnershipAcrossProcesses) {
    hwsimtest::TempRuntime rt;
    const char* name = "own #1 \\ /?=";
    Child c = hwsimtest::startHelper();
    ASSERT_EQ(c.call(std::string("mutex ") + name), ok(0));
    ASSERT_EQ(c.call(std::string("own 0 ") + name), ok(WAIT_OBJECT_0));
    HANDLE h = OpenMutexA(SYNCHRONIZE, FALSE, name);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(h, 100), WAIT_TIMEOUT);
    // Released by its owner, it is ours; while we own it, the helper waits.
    EXPECT_EQ(c.call(std::string("release ") + name), "ok");
    EXPECT_EQ(WaitForSingleObject(h, 10000), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0); // recursive
    EXPECT_EQ(c.call(std::string("own 0 ") + name), ok(WAIT_TIMEOUT));
    EXPECT_TRUE(ReleaseMutex(h));
    EXPECT_EQ(c.call(std::string("own 0 ") + name), ok(WAIT_TIMEOUT));
    EXPECT_TRUE(ReleaseMutex(h));
    EXPECT_FALSE(ReleaseMutex(h));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_OWNER));
    // An owner that dies leaves it abandoned to the next owner, once.
    EXPECT_EQ(c.call(std::string("own 10000 ") + name), ok(WAIT_OBJECT_0));
    c.kill(SIGKILL);
    c.wait();
    EXPECT_EQ(WaitForSingleObject(h, 10000), WAIT_ABANDONED);
    EXPECT_TRUE(ReleaseMutex(h));
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(h));
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_TRUE(rt.leftovers().empty());
}

TEST(DevSync, MutexOwnedPerThread) {
    hwsimtest::TempRuntime rt;
    for (const char* name : {static_cast<const char*>(nullptr), "threads"}) {
        SCOPED_TRACE(name ? name : "unnamed");
        HANDLE h = CreateMutexA(nullptr, TRUE, name);
        ASSERT_NE(h, nullptr);
        std::async(std::launch::async, [h] {
            EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_TIMEOUT);
            EXPECT_FALSE(ReleaseMutex(h));
        }).get();
        EXPECT_TRUE(ReleaseMutex(h));
        // A thread that ends while owning it abandons it.
        std::thread([h] { EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0); }).join();
        EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_ABANDONED);
        EXPECT_TRUE(ReleaseMutex(h));
        // A waiter wakes when the owner lets go.
        ASSERT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0);
        auto waiter = std::async(std::launch::async, [h] {
            DWORD r = WaitForSingleObject(h, INFINITE);
            ReleaseMutex(h);
            return r;
        });
        EXPECT_TRUE(ReleaseMutex(h));
        EXPECT_EQ(waiter.get(), WAIT_OBJECT_0);
        EXPECT_TRUE(CloseHandle(h));
    }
}

// Taking and giving back a mutex many times costs no memory: a thread keeps
// only the mutexes it holds (it used to keep one entry per acquisition).
TEST(DevSync, ManyAcquisitionsKeepNoMemory) {
    hwsimtest::TempRuntime rt;
    HANDLE h = CreateMutexA(nullptr, FALSE, "cycles");
    ASSERT_NE(h, nullptr);
    auto cycle = [h](int n) {
        for (int i = 0; i < n; ++i) {
            if (WaitForSingleObject(h, 0) != WAIT_OBJECT_0 || !ReleaseMutex(h)) return false;
        }
        return true;
    };
    ASSERT_TRUE(cycle(1000));
    auto heap = [] {
        struct mallinfo2 m = mallinfo2();
        return m.uordblks + m.hblkhd;  // small blocks and mapped ones
    };
    size_t before = heap();
    ASSERT_TRUE(cycle(200000));
    size_t after = heap();
    EXPECT_LT(after, before + 256 * 1024) << "grew by " << (after - before) << " bytes";
    // What it still holds is abandoned when the thread ends, as before.
    std::thread([h, &cycle] {
        EXPECT_TRUE(cycle(10));
        EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0);
    }).join();
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_ABANDONED);
    EXPECT_TRUE(ReleaseMutex(h));
    EXPECT_TRUE(CloseHandle(h));
}

TEST(DevSync, SharedSemaphoreEventAndMapping) {
    hwsimtest::TempRuntime rt;
    Child c = hwsimtest::startHelper();
    ASSERT_EQ(c.call("sem 0 2 the sem"), ok(0));
    HANDLE s = OpenSemaphoreA(SEMAPHORE_ALL_ACCESS, FALSE, "the sem");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_TIMEOUT);
    auto waiter = std::async(std::launch::async, [s] { return WaitForSingleObject(s, 10000); });
    EXPECT_EQ(c.call("post 2 the sem"), ok(0));
    EXPECT_EQ(waiter.get(), WAIT_OBJECT_0);
    LONG prev = -1;
    EXPECT_FALSE(ReleaseSemaphore(s, 2, &prev));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_TOO_MANY_POSTS));
    EXPECT_TRUE(ReleaseSemaphore(s, 1, &prev));
    EXPECT_EQ(prev, 1);
    EXPECT_EQ(c.call("wait 0 the sem"), ok(WAIT_OBJECT_0));
    EXPECT_EQ(c.call("wait 0 the sem"), ok(WAIT_OBJECT_0));
    EXPECT_EQ(c.call("wait 0 the sem"), ok(WAIT_TIMEOUT));

    // An auto-reset event lets one wait through; a manual one stays set.
    ASSERT_EQ(c.call("event 0 0 auto?"), ok(0));
    ASSERT_EQ(c.call("event 1 0 manual="), ok(0));
    HANDLE a = OpenEventA(EVENT_ALL_ACCESS, FALSE, "auto?");
    HANDLE m = CreateEventA(nullptr, FALSE, FALSE, "manual=");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    HANDLE both[2] = {a, m};
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 100), WAIT_TIMEOUT);
    EXPECT_EQ(c.call("set auto?"), "ok");
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 10000), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_TIMEOUT);
    EXPECT_EQ(c.call("set manual="), "ok");
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
    // Waiting for all takes nothing until all are set.
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_TIMEOUT);
    EXPECT_EQ(c.call("wait 0 manual="), ok(WAIT_OBJECT_0));
    EXPECT_TRUE(SetEvent(a));
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_OBJECT_0);
    EXPECT_EQ(c.call("wait 0 auto?"), ok(WAIT_TIMEOUT));
    EXPECT_TRUE(ResetEvent(m));
    EXPECT_EQ(c.call("wait 0 manual="), ok(WAIT_TIMEOUT));

    // A mapping is one block that both sides see; a name is of one kind.
    ASSERT_EQ(c.call("map 8192 block # 1"), ok(0));
    EXPECT_EQ(c.call("poke 4100 hello block # 1"), "ok");
    HANDLE fm = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, "block # 1");
    ASSERT_NE(fm, nullptr);
    char* view = static_cast<char*>(MapViewOfFile(fm, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(std::string(view + 4100, 5), "hello");
    memcpy(view + 8191, "!", 1);
    EXPECT_EQ(c.call("peek 8191 1 block # 1"), "ok !");
    EXPECT_EQ(MapViewOfFile(fm, FILE_MAP_ALL_ACCESS, 0, 8192, 0), nullptr);
    // The view's size, from an address inside it to its end.
    MEMORY_BASIC_INFORMATION mbi{};
    ASSERT_EQ(VirtualQuery(view + 100, &mbi, sizeof mbi), sizeof mbi);
    EXPECT_EQ(mbi.AllocationBase, static_cast<void*>(view));
    EXPECT_EQ(mbi.RegionSize, 8092u);
    EXPECT_EQ(VirtualQuery(view + 8192, &mbi, sizeof mbi), 0u);
    EXPECT_EQ(VirtualQuery(&mbi, &mbi, sizeof mbi), 0u);
    EXPECT_EQ(CreateEventA(nullptr, TRUE, FALSE, "block # 1"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    struct stat st;
    std::string file = rt.dir() + "/obj/block%20%23%201";
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The view keeps the block after the handle is closed.
    EXPECT_TRUE(CloseHandle(fm));
    EXPECT_EQ(c.call("close block # 1"), "ok");
    EXPECT_EQ(view[8191], '!');
    EXPECT_TRUE(UnmapViewOfFile(view));
    EXPECT_EQ(OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, "block # 1"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));

    for (HANDLE h : {s, a, m})
        EXPECT_TRUE(CloseHandle(h));
    for (const char* n : {"the sem", "auto?", "manual="})
        EXPECT_EQ(c.call(std::string("close ") + n), "ok");
    EXPECT_TRUE(rt.leftovers().empty());
}

TEST(DevSync, BadHandlesAndArguments) {
    hwsimtest::TempRuntime rt;
    HANDLE bogus = reinterpret_cast<HANDLE>(uintptr_t(0x7777));
    EXPECT_EQ(WaitForSingleObject(bogus, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(CloseHandle(bogus));
    EXPECT_EQ(WaitForMultipleObjects(0, &bogus, FALSE, 0), WAIT_FAILED);
    EXPECT_EQ(CreateSemaphoreA(nullptr, 3, 2, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    HANDLE mx = CreateMutexA(nullptr, FALSE, nullptr);
    EXPECT_FALSE(SetEvent(mx));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_TRUE(CloseHandle(mx));
    EXPECT_FALSE(CloseHandle(mx));
    EXPECT_EQ(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 0, "z"),
              nullptr);
    // A runtime folder that others may enter is refused.
    ASSERT_EQ(chmod(rt.dir().c_str(), 0755), 0);
    EXPECT_EQ(CreateMutexA(nullptr, FALSE, "open to all"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    char buf[MAX_PATH];
    EXPECT_EQ(MvxGetRuntimeDir(buf, sizeof buf), 0u);
    ASSERT_EQ(chmod(rt.dir().c_str(), 0700), 0);
    EXPECT_EQ(MvxGetRuntimeDir(buf, sizeof buf), rt.dir().size());
}

TEST(DevSync, ClockRunsFasterForAChild) {
    hwsimtest::TempRuntime rt;
    Child c = hwsimtest::startHelper({"MVX_CLOCK_SPEED=200"});
    std::string t0 = c.call("tick");
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(c.call("sleep 4000"), "ok");
    EXPECT_EQ(c.call("timer 4000"), "ok");
    auto real = std::chrono::steady_clock::now() - start;
    std::string t1 = c.call("tick");
    ASSERT_EQ(t0.substr(0, 3), "ok ");
    ASSERT_EQ(t1.substr(0, 3), "ok ");
    DWORD elapsed = static_cast<DWORD>(std::stoul(t1.substr(3)) - std::stoul(t0.substr(3)));
    EXPECT_GE(elapsed, 8000u);
    EXPECT_LT(real, std::chrono::milliseconds(3000));
    // The performance counter and the tick count are one clock.
    LARGE_INTEGER f, q;
    ASSERT_TRUE(QueryPerformanceFrequency(&f));
    ASSERT_TRUE(QueryPerformanceCounter(&q));
    DWORD tick = GetTickCount();
    EXPECT_LE(DWORD(q.QuadPart / (f.QuadPart / 1000)) - tick + 5, 10u);
}

} // namespace

// A window of one process gets what another process posts to its handle,
// values only and in order; a handle whose process is gone, or that no
// process ever had, is refused.
TEST(DevSync, PostsReachAWindowOfAnotherProcess) {
    hwsimtest::TempRuntime rt;
    Child a = hwsimtest::startHelper();
    Child b = hwsimtest::startHelper();
    ASSERT_TRUE(a.started() && b.started());
    const std::string wa = a.call("window");
    ASSERT_EQ(wa.rfind("ok ", 0), 0u) << wa;
    const uint32_t hwnd = uint32_t(std::stoul(wa.substr(3)));

    EXPECT_TRUE(PostMessageA(HWND(hwnd), 0x9E0, 0, 0));
    EXPECT_EQ(b.call("postwnd " + std::to_string(hwnd) + " 1124 4294967295 7"), "ok");
    EXPECT_EQ(a.call("getmsg 5000"), "ok 2528 0 0");
    EXPECT_EQ(a.call("getmsg 5000"), "ok 1124 4294967295 7");
    EXPECT_EQ(a.call("getmsg 50"), "err timeout");

    // A window of this process is not taken for another's.
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "XProcPost";
    RegisterClassA(&wc);
    HWND own = CreateWindowExA(0, "XProcPost", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                               nullptr);
    ASSERT_TRUE(own);
    EXPECT_NE(own.v >> 20, hwnd >> 20);
    EXPECT_TRUE(PostMessageA(own, WM_USER, 1, 2));
    MSG m{};
    ASSERT_TRUE(PeekMessageA(&m, own, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, UINT(WM_USER));
    DestroyWindow(own);
    EXPECT_FALSE(PostMessageA(own, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));

    a.send("");
    a.kill(SIGTERM);
    a.wait();
    EXPECT_FALSE(PostMessageA(HWND(hwnd), 0x9E0, 0, 0));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_TRUE(rt.leftovers().empty());
}

namespace {

struct ThreadArg {
    HANDLE go;
    DWORD seen = 0;
};

DWORD WINAPI waitThenAnswer(LPVOID p) {
    auto* a = static_cast<ThreadArg*>(p);
    WaitForSingleObject(a->go, INFINITE);
    MSG m;
    // A thread message posted right after CreateThread is there.
    if (PeekMessageA(&m, nullptr, WM_USER, WM_USER, PM_REMOVE)) a->seen = DWORD(m.wParam);
    return 42;
}

} // namespace

// A thread's handle is signalled when it ends and gives its exit code;
// while it runs the code is STILL_ACTIVE, and its queue exists at once.
TEST(DevSync, ThreadHandleWaitAndExitCode) {
    ThreadArg arg{CreateEventA(nullptr, TRUE, FALSE, nullptr)};
    DWORD tid = 0;
    HANDLE t = CreateThread(nullptr, 0, waitThenAnswer, &arg, 0, &tid);
    ASSERT_TRUE(t);
    EXPECT_NE(tid, 0u);
    EXPECT_NE(tid, GetCurrentThreadId());
    EXPECT_TRUE(PostThreadMessageA(tid, WM_USER, 7, 0));
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_EQ(WaitForSingleObject(t, 50), WAIT_TIMEOUT);
    SetEvent(arg.go);
    EXPECT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_OBJECT_0); // stays signalled
    EXPECT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(code, 42u);
    EXPECT_EQ(arg.seen, 7u);
    EXPECT_TRUE(CloseHandle(t));
    EXPECT_FALSE(GetExitCodeThread(t, &code));
    EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, &tid), nullptr);
    CloseHandle(arg.go);
}

namespace {

struct Heard {
    UINT msg = 0;
    DWORD sender = 0xFFFFFFFF;
};
Heard g_heard;

LRESULT CALLBACK heardProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg < WM_USER) return DefWindowProcA(hwnd, msg, wp, lp);
    g_heard = Heard{msg, MvxMessageSender()};
    return LRESULT(wp + 1);
}

} // namespace

// A send to another process's window waits for its answer, and meanwhile
// answers a send that comes back; the owner's process and its window's
// placement are asked of it; each side learns who sent, and a process of
// this one's sends are its own (sender 0).
TEST(DevSync, SendsAndQuestionsReachAWindowOfAnotherProcess) {
    hwsimtest::TempRuntime rt;
    Child a = hwsimtest::startHelper();
    ASSERT_TRUE(a.started());
    const std::string wa = a.call("pumpwindow");
    ASSERT_EQ(wa.rfind("ok ", 0), 0u) << wa;
    const HWND peer(uint32_t(std::stoul(wa.substr(3))));
    EXPECT_EQ(a.call("answer 2531 1"), "ok");

    EXPECT_TRUE(IsWindow(peer));
    DWORD pid = 0;
    EXPECT_NE(GetWindowThreadProcessId(peer, &pid), 0u);
    EXPECT_EQ(pid, DWORD(a.pid()));
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    EXPECT_TRUE(GetWindowPlacement(peer, &wp));
    EXPECT_EQ(wp.showCmd, UINT(SW_HIDE));

    // The owner's socket: the user's alone.
    struct stat st;
    ASSERT_EQ(stat((rt.dir() + "/wnd/" + std::to_string(peer.v >> 20)).c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(SendMessageA(peer, 2531, 0, 0), 1);
    EXPECT_EQ(SendMessageA(peer, 2532, 0, 0), 0); // no answer set
    const std::string seen = a.call("seen 5000 2531");
    EXPECT_EQ(seen, "ok 0 0 " + std::to_string(getpid()) + " -");
    EXPECT_EQ(a.call("seen 5000 2532").rfind("ok 0 0 ", 0), 0u);

    // The other way, while this thread waits in a send of its own.
    WNDCLASSA wc{};
    wc.lpfnWndProc = heardProc;
    wc.lpszClassName = "XProcSend";
    RegisterClassA(&wc);
    HWND own =
        CreateWindowExA(0, "XProcSend", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_TRUE(own);
    a.send("sendwnd " + std::to_string(own.v) + " 2000 41 0");
    // A peek answers what was sent to this thread.
    MSG m;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (g_heard.msg != 2000 && std::chrono::steady_clock::now() < until) {
        PeekMessageA(&m, HWND(), 0, 0, PM_NOREMOVE);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(g_heard.msg, 2000u);
    EXPECT_EQ(a.readLine(), "ok 42 0");
    EXPECT_EQ(g_heard.sender, DWORD(a.pid()));
    EXPECT_EQ(SendMessageA(own, 2001, 1, 0), 2);
    EXPECT_EQ(g_heard.sender, 0u);

    a.send("");
    a.kill(SIGTERM);
    a.wait();
    EXPECT_FALSE(IsWindow(peer));
    EXPECT_EQ(GetWindowThreadProcessId(peer, &pid), 0u);
    EXPECT_FALSE(GetWindowPlacement(peer, &wp));
    SetLastError(0);
    EXPECT_EQ(SendMessageA(peer, 2531, 0, 0), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));
    DestroyWindow(own);
}

// Global atoms are the user's: one process adds, another finds the same
// number without regard to case, and the last reference removes it.
TEST(DevSync, AtomsAreSharedByTheUsersProcesses) {
    hwsimtest::TempRuntime rt;
    Child a = hwsimtest::startHelper();
    ASSERT_TRUE(a.started());
    const std::string made = a.call("addatom /src/Main File.c");
    ASSERT_EQ(made.rfind("ok ", 0), 0u);
    const ATOM atom = ATOM(std::stoul(made.substr(3)));
    ASSERT_GE(atom, 0xC000);
    char name[64] = "";
    EXPECT_EQ(GlobalGetAtomNameA(atom, name, sizeof name), 16u);
    EXPECT_STREQ(name, "/src/Main File.c");
    EXPECT_EQ(GlobalFindAtomA("/SRC/main file.C"), atom);
    struct stat st;
    ASSERT_EQ(stat((rt.dir() + "/wnd/atoms").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(GlobalAddAtomA("/src/main file.c"), atom);
    EXPECT_EQ(GlobalDeleteAtom(atom), 0);
    EXPECT_EQ(a.call("atomname " + std::to_string(atom)), "ok /src/Main File.c");
    EXPECT_EQ(a.call("delatom " + std::to_string(atom)), "ok 0");
    EXPECT_EQ(GlobalFindAtomA("/src/Main File.c"), 0);
    EXPECT_EQ(a.call("atomname " + std::to_string(atom)), "ok ");
    // A name with a line break and the highest bytes keeps them.
    const ATOM odd = GlobalAddAtomA("a\nb\xff");
    ASSERT_TRUE(odd);
    EXPECT_EQ(GlobalGetAtomNameA(odd, name, sizeof name), 4u);
    EXPECT_STREQ(name, "a\nb\xff");
    EXPECT_EQ(GlobalDeleteAtom(odd), 0);
}
