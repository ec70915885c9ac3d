// The device layer end to end against a private hwsim: listing, opening,
// transfers, faults, serial settings and the command line.
#include <setupapi.h>
#include <windows.h>

#include "hwsimtest.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using hwsimtest::Hwsim;
using hwsimtest::TempRuntime;

namespace {

const GUID kLoopClass = {
    0x9e3c0f1a, 0x5b7d, 0x4c2e, {0x8a, 0x61, 0x3f, 0x0d, 0x2b, 0x7c, 0x4e, 0x95}};
const GUID kSerialClass = {
    0x4df26643, 0x1b60, 0x434a, {0x8b, 0xbb, 0x14, 0x61, 0x9e, 0xc7, 0x18, 0xc8}};
const char kLoopTail[] = "#{9e3c0f1a-5b7d-4c2e-8a61-3f0d2b7c4e95}";

// The four SetupAPI functions, bound by name as the callers do.
struct SetupApi {
    HMODULE mod = LoadLibraryA("Setupapi.dll");
    decltype(&SetupDiGetClassDevsA) classDevs =
        MvxProc<decltype(&SetupDiGetClassDevsA)>(mod, "SetupDiGetClassDevsA");
    decltype(&SetupDiEnumDeviceInterfaces) enumIfs =
        MvxProc<decltype(&SetupDiEnumDeviceInterfaces)>(mod, "SetupDiEnumDeviceInterfaces");
    decltype(&SetupDiGetDeviceInterfaceDetailA) detail =
        MvxProc<decltype(&SetupDiGetDeviceInterfaceDetailA)>(mod,
                                                             "SetupDiGetDeviceInterfaceDetailA");
    decltype(&SetupDiDestroyDeviceInfoList) destroy =
        MvxProc<decltype(&SetupDiDestroyDeviceInfoList)>(mod, "SetupDiDestroyDeviceInfoList");
    ~SetupApi() {
        if (mod) FreeLibrary(mod);
    }

    // The device paths of the class, as the drivers list them.
    std::vector<std::string> list(const GUID& g) {
        std::vector<std::string> out;
        HDEVINFO set = classDevs(&g, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
        EXPECT_NE(set, INVALID_HANDLE_VALUE);
        for (DWORD i = 0;; ++i) {
            SP_DEVICE_INTERFACE_DATA d{};
            d.cbSize = 28;
            if (!enumIfs(set, nullptr, &g, i, &d)) {
                EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_MORE_ITEMS));
                break;
            }
            DWORD need = 0;
            EXPECT_FALSE(detail(set, &d, nullptr, 0, &need, nullptr));
            EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
            std::vector<char> buf(need);
            auto* det = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_A>(buf.data());
            det->cbSize = 5;
            EXPECT_TRUE(detail(set, &d, det, need, nullptr, nullptr));
            out.push_back(det->DevicePath);
        }
        EXPECT_TRUE(destroy(set));
        return out;
    }
};

HANDLE openPath(const std::string& path, bool overlapped = true) {
    return CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       overlapped ? FILE_FLAG_OVERLAPPED : 0, nullptr);
}

std::vector<uint8_t> loopRequest(uint8_t op, uint32_t n, const std::vector<uint8_t>& data = {}) {
    std::vector<uint8_t> r = {
        op, 0, 0, 0, uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
    for (uint8_t b : data)
        r.push_back(b);
    return r;
}

// Both pipes of a device with one overlapped record each, moved the way
// the drivers' transports move them: pieces of at most 0x10000 bytes, a
// pending piece waited for, its result taken without waiting.
struct Link {
    HANDLE out = INVALID_HANDLE_VALUE, in = INVALID_HANDLE_VALUE;
    OVERLAPPED wov{}, rov{};
    DWORD lastError = 0;

    explicit Link(const std::string& dev) {
        out = openPath(dev + "\\pipe00");
        in = openPath(dev + "\\pipe01");
        wov.hEvent = CreateEventA(nullptr, TRUE, TRUE, nullptr);
        rov.hEvent = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    }
    ~Link() {
        for (HANDLE h : {out, in})
            if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
        CloseHandle(wov.hEvent);
        CloseHandle(rov.hEvent);
    }
    bool open() const { return out != INVALID_HANDLE_VALUE && in != INVALID_HANDLE_VALUE; }

    // One transfer of a piece: the bytes moved, or -1 (lastError set).
    long piece(bool write, uint8_t* p, DWORD n, DWORD ms) {
        OVERLAPPED& ov = write ? wov : rov;
        HANDLE h = write ? out : in;
        DWORD done = 0;
        BOOL ok = write ? WriteFile(h, p, n, &done, &ov) : ReadFile(h, p, n, &done, &ov);
        if (ok) return done;
        if (GetLastError() != ERROR_IO_PENDING) return fail();
        if (WaitForSingleObject(ov.hEvent, ms) != WAIT_OBJECT_0) return fail();
        if (!GetOverlappedResult(h, &ov, &done, FALSE)) return fail();
        return done;
    }
    long fail() {
        lastError = GetLastError();
        return -1;
    }
    bool write(std::vector<uint8_t> data, DWORD ms = 2000) {
        for (size_t off = 0; off < data.size();) {
            long n = piece(true, data.data() + off,
                           DWORD(std::min<size_t>(data.size() - off, 0x10000)), ms);
            if (n <= 0) return false;
            off += size_t(n);
        }
        return true;
    }
    // Reads N bytes; the time-out limits the silence between arrivals.
    bool read(std::vector<uint8_t>& data, size_t n, DWORD ms = 5000) {
        data.assign(n, 0);
        for (size_t off = 0; off < n;) {
            long got =
                piece(false, data.data() + off, DWORD(std::min<size_t>(n - off, 0x10000)), ms);
            if (got <= 0) return false;
            off += size_t(got);
        }
        return true;
    }
    void abort() {
        CancelIo(out);
        CancelIo(in);
    }
};

std::string loopDevice(const char* inst) {
    return std::string("\\\\?\\usb#vid_0409&pid_0fff#") + inst + kLoopTail;
}

bool pattern(const std::vector<uint8_t>& d) {
    for (size_t i = 0; i < d.size(); ++i)
        if (d[i] != uint8_t(i & 0xFF)) return false;
    return true;
}

TEST(Link, ListingFollowsPlugAndUnplug) {
    TempRuntime rt;
    Hwsim hw(rt, {"loop:instance=LP1"});
    ASSERT_TRUE(hw.ready());
    SetupApi api;
    ASSERT_TRUE(api.mod && api.classDevs && api.enumIfs && api.detail && api.destroy);
    EXPECT_EQ(api.list(kLoopClass), std::vector<std::string>{loopDevice("LP1")});
    EXPECT_TRUE(api.list(kSerialClass).empty());
    std::string inst;
    ASSERT_TRUE(hw.ok("plug loop:instance=LP0", &inst));
    EXPECT_EQ(inst, "LP0");
    // A snapshot in instance order.
    EXPECT_EQ(api.list(kLoopClass),
              (std::vector<std::string>{loopDevice("LP0"), loopDevice("LP1")}));

    // Unplugged: gone from the list, and a read in progress ends.
    Link link(loopDevice("LP1"));
    ASSERT_TRUE(link.open());
    std::vector<uint8_t> buf(16);
    DWORD done = 0;
    ASSERT_FALSE(ReadFile(link.in, buf.data(), 16, &done, &link.rov));
    ASSERT_EQ(GetLastError(), DWORD(ERROR_IO_PENDING));
    ASSERT_TRUE(hw.ok("unplug LP1"));
    ASSERT_EQ(WaitForSingleObject(link.rov.hEvent, 10000), WAIT_OBJECT_0);
    EXPECT_FALSE(GetOverlappedResult(link.in, &link.rov, &done, FALSE));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_DEVICE_NOT_CONNECTED));
    EXPECT_EQ(link.piece(true, buf.data(), 16, 10000), -1);
    EXPECT_EQ(link.lastError, DWORD(ERROR_DEVICE_NOT_CONNECTED));
    EXPECT_EQ(api.list(kLoopClass), std::vector<std::string>{loopDevice("LP0")});
    EXPECT_EQ(openPath(loopDevice("LP1")), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    std::string why;
    EXPECT_TRUE(hw.stop(&why)) << why;
}

TEST(Link, OpenRulesAcrossProcesses) {
    TempRuntime rt;
    Hwsim hw(rt, {"loop:instance=A1"});
    ASSERT_TRUE(hw.ready());
    std::string dev = loopDevice("A1");
    // The device path itself opens for a test, in any case of letters.
    std::string upper = dev;
    for (char& c : upper)
        c = char(toupper(static_cast<unsigned char>(c)));
    for (const std::string& p : {dev, upper, dev + "\\PIPE00"}) {
        HANDLE h = openPath(p);
        EXPECT_NE(h, INVALID_HANDLE_VALUE) << p;
        CloseHandle(h);
    }
    EXPECT_EQ(openPath(dev + "\\pipe02"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));

    // Refused open: listed, but it will not open until cleared.
    ASSERT_TRUE(hw.ok("fault A1 refuseopen 0"));
    SetupApi api;
    EXPECT_EQ(api.list(kLoopClass).size(), 1u);
    EXPECT_EQ(openPath(dev), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_GEN_FAILURE));
    ASSERT_TRUE(hw.ok("clear A1"));

    // Held by a child: others are refused until it lets go.
    hwsimtest::Child c = hwsimtest::startHelper();
    ASSERT_EQ(c.call("open " + dev + "\\pipe00"), "ok 0");
    std::string holder;
    ASSERT_TRUE(hw.ok("seen A1 holder", &holder));
    EXPECT_EQ(holder, std::to_string(c.pid()));
    EXPECT_EQ(openPath(dev + "\\pipe01"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    EXPECT_EQ(openPath(dev), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    EXPECT_EQ(c.call("close " + dev + "\\pipe00"), "ok");
    // A close is done when it returns: the device is free at once.
    HANDLE h = openPath(dev);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
}

TEST(Link, LargeReadsPiecesAndSynchronousHandles) {
    // The clock runs 100 times faster here and in hwsim: the long waits
    // cost milliseconds; the other transfers get time-outs to spare.
    setenv("MVX_CLOCK_SPEED", "100", 1);
    const DWORD kAmple = 1000000;
    TempRuntime rt;
    Hwsim hw(rt, {"loop:instance=L"});
    ASSERT_TRUE(hw.ready());
    Link link(loopDevice("L"));
    ASSERT_TRUE(link.open());
    std::vector<uint8_t> got;
    ASSERT_TRUE(link.write(loopRequest(1, 70000), kAmple));
    ASSERT_TRUE(link.read(got, 70000, kAmple));
    EXPECT_TRUE(pattern(got));
    std::string reads;
    ASSERT_TRUE(hw.ok("seen L reads", &reads));
    EXPECT_EQ(reads, "65536 4464");

    // 100-byte pieces 30000 ms apart complete under a 100000 ms time-out,
    // each piece a partial completion. The gap (300 ms here) leaves a loaded
    // machine time to ask again before the next piece falls due.
    ASSERT_TRUE(hw.ok("fault L pieces 1 100 30000"));
    ASSERT_TRUE(link.write(loopRequest(1, 300), kAmple));
    std::vector<uint8_t> buf(300);
    EXPECT_EQ(link.piece(false, buf.data(), 300, 100000), 100);
    EXPECT_EQ(link.piece(false, buf.data() + 100, 200, 100000), 100);
    EXPECT_EQ(link.piece(false, buf.data() + 200, 100, 100000), 100);
    EXPECT_TRUE(pattern(buf));

    // A request split across writes is framed by its form.
    std::vector<uint8_t> echo = loopRequest(0, 5, {9, 8, 7, 6, 5});
    ASSERT_TRUE(link.write({echo.begin(), echo.begin() + 3}, kAmple));
    ASSERT_TRUE(link.write({echo.begin() + 3, echo.end()}, kAmple));
    ASSERT_TRUE(link.read(got, 5, kAmple));
    EXPECT_EQ(got, (std::vector<uint8_t>{9, 8, 7, 6, 5}));

    // A synchronous handle blocks until its transfer is done.
    HANDLE out = openPath(loopDevice("L") + "\\pipe00", false);
    HANDLE in = openPath(loopDevice("L") + "\\pipe01", false);
    ASSERT_NE(out, INVALID_HANDLE_VALUE);
    ASSERT_NE(in, INVALID_HANDLE_VALUE);
    std::vector<uint8_t> req = loopRequest(1, 40);
    DWORD done = 0;
    EXPECT_TRUE(WriteFile(out, req.data(), DWORD(req.size()), &done, nullptr));
    EXPECT_EQ(done, req.size());
    std::vector<uint8_t> sync(40);
    EXPECT_TRUE(ReadFile(in, sync.data(), 40, &done, nullptr));
    EXPECT_EQ(done, 40u);
    EXPECT_TRUE(pattern(sync));
    // A read of nothing ends at once, with bytes waiting or not.
    ASSERT_TRUE(WriteFile(out, req.data(), DWORD(req.size()), &done, nullptr));
    done = 7;
    EXPECT_TRUE(ReadFile(in, sync.data(), 0, &done, nullptr));
    EXPECT_EQ(done, 0u);
    EXPECT_TRUE(ReadFile(link.in, sync.data(), 0, &done, &link.rov));
    EXPECT_EQ(WaitForSingleObject(link.rov.hEvent, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ReadFile(in, sync.data(), 40, &done, nullptr));
    EXPECT_EQ(done, 40u);
    CloseHandle(out);
    CloseHandle(in);
}

// Small round trips in a row, each read waited for on its event while the
// handle's reader thread races the waiter for the answer: no completion may
// be missed (a missed one shows as a read that waits out its time-out).
TEST(Link, ManyRoundTripsMissNoCompletion) {
    TempRuntime rt;
    Hwsim hw(rt, {"loop:instance=R"});
    ASSERT_TRUE(hw.ready());
    Link link(loopDevice("R"));
    ASSERT_TRUE(link.open());
    std::vector<uint8_t> got;
    for (int i = 0; i < 10000; ++i) {
        std::vector<uint8_t> req = loopRequest(0, 2, {uint8_t(i), uint8_t(i >> 8)});
        ASSERT_TRUE(link.write(req, 5000)) << "round " << i;
        ASSERT_TRUE(link.read(got, 2, 3000)) << "round " << i << " error " << link.lastError;
        ASSERT_EQ(got, (std::vector<uint8_t>{uint8_t(i), uint8_t(i >> 8)}));
    }
}

// A write that has ended is one the board has taken, whether it went with
// an answer or without; a read that nobody waits for still completes.
TEST(Link, EndedWritesAreSeenAndUnwatchedReadsComplete) {
    TempRuntime rt;
    Hwsim hw(rt, {"loop:instance=W"});
    ASSERT_TRUE(hw.ready());
    Link link(loopDevice("W"));
    ASSERT_TRUE(link.open());
    std::vector<uint8_t> req = loopRequest(2, 0);
    for (int i = 1; i <= 200; ++i) {
        if (i == 100) {
            ASSERT_TRUE(hw.ok("fault W overcount 5")); // five answered writes
        }
        ASSERT_TRUE(link.write(req)) << i;
        std::string seen;
        ASSERT_TRUE(hw.ok("seen W requests", &seen));
        ASSERT_EQ(seen.substr(0, seen.find(' ')), std::to_string(i));
    }
    ASSERT_TRUE(link.write(loopRequest(1, 4)));
    std::vector<uint8_t> buf(4);
    DWORD done = 0;
    if (!ReadFile(link.in, buf.data(), 4, &done, &link.rov)) {
        ASSERT_EQ(GetLastError(), DWORD(ERROR_IO_PENDING));
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!GetOverlappedResult(link.in, &link.rov, &done, FALSE)) {
            ASSERT_EQ(GetLastError(), DWORD(ERROR_IO_INCOMPLETE));
            ASSERT_LT(std::chrono::steady_clock::now(), until);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    EXPECT_EQ(done, 4u);
    EXPECT_TRUE(pattern(buf));
}

TEST(Link, NoReplyTimesOutAndCancelRecovers) {
    TempRuntime rt;
    Hwsim hw(rt, {"loop:instance=N"});
    ASSERT_TRUE(hw.ready());
    Link link(loopDevice("N"));
    ASSERT_TRUE(link.open());
    ASSERT_TRUE(hw.ok("fault N noreply 1"));
    ASSERT_TRUE(link.write(loopRequest(1, 16)));
    std::vector<uint8_t> buf(16);
    DWORD done = 0;
    ASSERT_FALSE(ReadFile(link.in, buf.data(), 16, &done, &link.rov));
    ASSERT_EQ(GetLastError(), DWORD(ERROR_IO_PENDING));
    EXPECT_EQ(WaitForSingleObject(link.rov.hEvent, 50), WAIT_TIMEOUT);
    EXPECT_FALSE(GetOverlappedResult(link.in, &link.rov, &done, FALSE));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_IO_INCOMPLETE));
    link.abort();
    EXPECT_FALSE(GetOverlappedResult(link.in, &link.rov, &done, FALSE));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_OPERATION_ABORTED));
    std::vector<uint8_t> got;
    ASSERT_TRUE(link.write(loopRequest(1, 16)));
    ASSERT_TRUE(link.read(got, 16));
    EXPECT_TRUE(pattern(got));
}

TEST(Link, FaultSwitches) {
    TempRuntime rt;
    Hwsim hw(rt, {"loop:instance=F"});
    ASSERT_TRUE(hw.ready());
    auto linkp = std::make_unique<Link>(loopDevice("F"));
    Link& link = *linkp;
    ASSERT_TRUE(link.open());
    std::vector<uint8_t> req = loopRequest(1, 8), buf(8);
    auto exchange = [&](long expectRead) {
        if (!link.write(req)) return -2L;
        long n = link.piece(false, buf.data(), 8, 2000);
        EXPECT_EQ(n, expectRead);
        return n;
    };
    // Cut and flipped replies, once each.
    ASSERT_TRUE(hw.ok("fault F cut 1 3"));
    EXPECT_EQ(exchange(3), 3);
    ASSERT_TRUE(hw.ok("fault F flip 1 2"));
    EXPECT_EQ(exchange(8), 8);
    EXPECT_EQ(buf[2], uint8_t(~2));
    EXPECT_EQ(buf[3], 3);
    // A completion count above the request.
    ASSERT_TRUE(hw.ok("fault F overcount 1"));
    DWORD done = 0;
    EXPECT_FALSE(WriteFile(link.out, req.data(), 8, &done, &link.wov));
    ASSERT_TRUE(GetOverlappedResult(link.out, &link.wov, &done, TRUE));
    EXPECT_EQ(done, 9u);
    EXPECT_EQ(link.piece(false, buf.data(), 8, 2000), 8);
    // Refused writes, twice, then accepted again.
    ASSERT_TRUE(hw.ok("fault F refusewrite 2"));
    EXPECT_EQ(link.piece(true, req.data(), 8, 2000), -1);
    EXPECT_EQ(link.lastError, DWORD(ERROR_GEN_FAILURE));
    EXPECT_EQ(link.piece(true, req.data(), 8, 2000), -1);
    EXPECT_EQ(exchange(8), 8);
    std::string seen;
    ASSERT_TRUE(hw.ok("seen F requests", &seen));
    EXPECT_EQ(seen, "4 0100000008000000");

    // Device I/O control: the loop echoes, a failing code answers its error.
    uint8_t in[4] = {1, 2, 3, 4}, out[8] = {};
    DWORD ret = 0;
    EXPECT_TRUE(DeviceIoControl(link.out, 0x8094206C, in, 4, out, 8, &ret, nullptr));
    EXPECT_EQ(ret, 4u);
    EXPECT_EQ(memcmp(in, out, 4), 0);
    ASSERT_TRUE(hw.ok("seen F ioctl", &seen));
    EXPECT_EQ(seen, "8094206c 01020304");
    ASSERT_TRUE(hw.ok("fault F ioctl 0 0x8094206C 31"));
    EXPECT_FALSE(DeviceIoControl(link.out, 0x8094206C, nullptr, 0, out, 12, &ret, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_GEN_FAILURE));
    EXPECT_TRUE(DeviceIoControl(link.in, 0x80942078, in, 1, nullptr, 0, &ret, nullptr));
    EXPECT_FALSE(GetCommState(link.out, nullptr));
    DCB dcb{};
    EXPECT_FALSE(GetCommState(link.out, &dcb));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_FUNCTION));

    // A lost link ends every transfer of the device; it can be opened again.
    ASSERT_TRUE(hw.ok("fault F lost 1"));
    EXPECT_FALSE(link.write(req));
    EXPECT_EQ(link.lastError, DWORD(ERROR_DEVICE_NOT_CONNECTED));
    EXPECT_EQ(link.piece(false, buf.data(), 8, 2000), -1);
    EXPECT_EQ(link.lastError, DWORD(ERROR_DEVICE_NOT_CONNECTED));
    Link again(loopDevice("F"));
    ASSERT_TRUE(again.open());
    ASSERT_TRUE(again.write(req));
    EXPECT_EQ(again.piece(false, buf.data(), 8, 2000), 8);
}

TEST(Link, SerialPortSettings) {
    TempRuntime rt;
    Hwsim hw(rt, {"ltpx1:com=COM7,instance=S1"});
    ASSERT_TRUE(hw.ready());
    SetupApi api;
    auto listed = api.list(kSerialClass);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0], "\\\\?\\usb#vid_0409&pid_01d8#S1#{4df26643-1b60-434a-8bbb-14619ec718c8}");
    for (const std::string& p :
         {listed[0], std::string("COM7"), std::string("\\\\?\\COM7"), std::string("\\\\.\\COM7")}) {
        HANDLE h = openPath(p);
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << p;
        DCB dcb{};
        dcb.DCBlength = sizeof dcb;
        ASSERT_TRUE(GetCommState(h, &dcb));
        EXPECT_EQ(dcb.DCBlength, 28u);
        dcb.BaudRate = 0xFFFFFFFF;
        dcb.fFlags &= ~0x3030u;
        ASSERT_TRUE(SetCommState(h, &dcb));
        EXPECT_TRUE(EscapeCommFunction(h, CLRDTR));
        CloseHandle(h);
    }
    EXPECT_EQ(openPath("COM8"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    std::string seen;
    ASSERT_TRUE(hw.ok("seen S1 dcb", &seen));
    EXPECT_EQ(seen.substr(0, 24), "1c000000ffffffff01000000");
    ASSERT_TRUE(hw.ok("seen S1 escape", &seen));
    EXPECT_EQ(seen, "6 6 6 6");
    std::string why;
    EXPECT_TRUE(hw.stop(&why)) << why;
}

TEST(Link, CommandLine) {
    TempRuntime rt;
    struct Case {
        std::vector<std::string> args;
        bool ready;
    } cases[] = {
        {{"loop"}, true},
        {{"loop:instance=X,nickname=n1,id=0123456789ABCDEF0123", "tapstick2", "xwa", "xwd",
          "orbpod"},
         true},
        {{"nosuch"}, false},
        {{"loop:colour=red"}, false},
        {{"loop:id=12"}, false},
        {{"loop:instance=a/b"}, false},
        {{"ltpx1:com=LPT1"}, false},
        {{"loop:instance=D", "loop:instance=D"}, false},
        {{"--dir"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        Hwsim hw(rt, c.args);
        EXPECT_EQ(hw.ready(), c.ready);
        std::string why;
        if (c.ready) {
            EXPECT_TRUE(hw.stop(&why)) << why;
        }
        EXPECT_TRUE(rt.leftovers().empty()) << rt.leftovers().front();
    }
    // What a killed hwsim left is taken over by the next one.
    {
        hwsimtest::Child killed(hwsimtest::binDir() + "/hwsim",
                                {"loop:instance=K", "ltpx1:com=COM3"});
        ASSERT_EQ(killed.readLine(), "ready");
        killed.kill(SIGKILL);
        killed.wait();
        ASSERT_FALSE(rt.leftovers().empty());
        Hwsim again(rt, {"loop:instance=K", "ltpx1:com=COM3"});
        EXPECT_TRUE(again.ready());
        std::string why;
        EXPECT_TRUE(again.stop(&why)) << why;
    }
    // --dir serves another folder; SIGINT ends it as cleanly.
    std::string other = rt.dir() + "/other";
    hwsimtest::Child c(hwsimtest::binDir() + "/hwsim", {"--dir", other, "loop:instance=O"});
    ASSERT_EQ(c.readLine(), "ready");
    struct stat st;
    EXPECT_EQ(stat((other + "/dev/9e3c0f1a-5b7d-4c2e-8a61-3f0d2b7c4e95/O/pipe00").c_str(), &st), 0);
    c.kill(SIGINT);
    int status = c.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(rt.leftovers().empty());
}

} // namespace
