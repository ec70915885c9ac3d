// A kernel session over one personality of the fake driver, for the tests
// of the session, the run control and the current position.
#pragma once
#include "drv.h"
#include "fakedrv.h"
#include "mvxcore.h"

#include <exdrv.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// The fake driver's test calls, through a handle of its own.
struct FakeDrv {
    HMODULE h = nullptr;
    explicit FakeDrv(const char* name) : h(LoadLibraryA(name)) {}
    ~FakeDrv() {
        if (h) FreeLibrary(h);
    }
    FakeDrv(const FakeDrv&) = delete;
    FakeDrv& operator=(const FakeDrv&) = delete;
    template <class F> F fn(const char* name) const { return MvxProc<F>(h, name); }
    void reset() const { fn<fake_reset_fn>("fake_reset")(); }
    void answer(const char* name, int32_t code, int times = -1) const {
        fn<fake_set_answer_fn>("fake_set_answer")(name, code, times);
    }
    std::vector<FakeCall> calls() const {
        std::vector<FakeCall> out(size_t(fn<fake_call_count_fn>("fake_call_count")()));
        for (size_t i = 0; i < out.size(); ++i)
            fn<fake_get_call_fn>("fake_get_call")(int(i), &out[i]);
        return out;
    }
    // The names of the calls since the last clear().
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const FakeCall& c : calls())
            out.emplace_back(c.name);
        return out;
    }
    void clear() const {
        // fake_reset also forgets the session; keep the calls only.
        calls_seen = int(calls().size());
    }
    std::vector<std::string> newNames() const {
        std::vector<std::string> all = names();
        return std::vector<std::string>(all.begin() + calls_seen, all.end());
    }
    // Calls of the driver function `name` since the last clear().
    int newCount(const char* name) const {
        int n = 0;
        for (const std::string& s : newNames())
            n += s == name;
        return n;
    }
    // The code-flash blocks the fake reports (their last addresses).
    void setFlashBlocks(std::vector<uint32_t> ends) const {
        fn<fake_set_flash_blocks_fn>("fake_set_flash_blocks")(ends.data(), int(ends.size()));
    }
    std::vector<FakeCall> newCalls() const {
        std::vector<FakeCall> all = calls();
        return std::vector<FakeCall>(all.begin() + calls_seen, all.end());
    }
    // The index of the last call of `name`, or -1.
    int lastIndex(const char* name) const {
        const std::vector<FakeCall> all = calls();
        for (size_t i = all.size(); i-- > 0;)
            if (std::string(all[i].name) == name) return int(i);
        return -1;
    }
    // The record bytes that call i pointed to (fake_get_call_data).
    std::vector<uint8_t> data(int i) const {
        auto get = fn<fake_get_call_data_fn>("fake_get_call_data");
        const int n = get(i, nullptr, 0);
        std::vector<uint8_t> out(size_t(n > 0 ? n : 0));
        if (n > 0) get(i, out.data(), n);
        return out;
    }
    uint32_t* regs() const { return fn<fake_registers_fn>("fake_registers")(); }
    bool running() const { return fn<fake_running_fn>("fake_running")() != 0; }
    mutable int calls_seen = 0;
};

// The device file of a sample chip that tools/devgen generates.
inline std::string SessionChip() {
    return MVX_DEVICE_AT("/df0148.zjq");
}

// Starts from no driver: the kernel ends its session and frees the driver,
// then connects to the personality `lib` with a fresh fake.
class SessionTest : public ::testing::Test {
  protected:
    std::unique_ptr<FakeDrv> fake;
    std::string devPath = SessionChip();
    DbgInitArg arg{};
    void connect(const char* lib) {
        DbgExit();
        dbgFreeDriver();
        fake = std::make_unique<FakeDrv>(lib);
        ASSERT_NE(fake->h, nullptr) << lib;
        fake->reset();
        DbgConnArg c{};
        c.drvname = lib;
        ASSERT_EQ(DbgOpenConnection(&c), 0);
        fake->clear();
        arg = DbgInitArg{};
        arg.devfile = devPath.c_str();
    }
    void start(const char* lib) {
        connect(lib);
        ASSERT_EQ(DbgInit(&arg), 0);
        fake->clear();
    }
    // start() with the code-flash blocks FLASH that the fake reports (none:
    // the fake's own).
    void start(const char* lib, const std::vector<uint32_t>& flash) {
        connect(lib);
        if (!flash.empty()) fake->setFlashBlocks(flash);
        ASSERT_EQ(DbgInit(&arg), 0);
        fake->clear();
    }
    void TearDown() override {
        DbgExit();
        dbgFreeDriver();
    }
};
