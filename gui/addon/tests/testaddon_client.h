// The test add-ons as the GUI's tests reach them: held loaded by the test
// (so what they heard outlives the GUI's unloading), set up, and read.
#pragma once
#include "stubs/stubs.h"

#include <mvxaddon.h>
#include <windows.h>

#include <cstdio>

#include <string>
#include <vector>

struct TestAddonNote {
    unsigned msg = 0;
    MvxAddonWParam wp = 0;
    MvxAddonLParam lp = 0;
};

class TestAddon {
  public:
    // NAME: "A", "B" or "C" (C has no notification entry).
    explicit TestAddon(const char* name)
        : path_(std::string(MVX_BIN_AT("/addon-tests/addon/testaddon_")) + name + ".so"),
          h_(LoadLibraryA(path_.c_str())) {}
    ~TestAddon() {
        if (h_) FreeLibrary(h_);
    }
    TestAddon(const TestAddon&) = delete;
    TestAddon& operator=(const TestAddon&) = delete;
    bool loaded() const { return h_ != nullptr; }
    const std::string& path() const { return path_; }
    // Forgets what it heard; its next init answers INIT, COMMAND gets ANSWER.
    void setup(int init = 0, unsigned command = 0, int answer = 0) const {
        fn<void (*)(int, unsigned, int)>("testaddon_setup")(init, command, answer);
    }
    void setSink(void (*sink)(unsigned, MvxAddonWParam, MvxAddonLParam)) const {
        fn<void (*)(void (*)(unsigned, MvxAddonWParam, MvxAddonLParam))>("testaddon_set_sink")(
            sink);
    }
    void setPrjPath(const std::string& bytes) const {
        fn<void (*)(const char*, int)>("testaddon_set_prjpath")(bytes.data(), int(bytes.size()));
    }
    int inits() const { return fn<int (*)()>("testaddon_inits")(); }
    int terms() const { return fn<int (*)()>("testaddon_terms")(); }
    // What init got.
    std::string initArgs(void** instance, MvxAddonWnd* mainWnd, MvxAddonWnd* mdi) const {
        return fn<const char* (*)(void**, MvxAddonWnd*, MvxAddonWnd*)>("testaddon_init_args")(
            instance, mainWnd, mdi);
    }
    std::vector<TestAddonNote> notes() const {
        auto get = fn<int (*)(int, unsigned*, MvxAddonWParam*, MvxAddonLParam*)>("testaddon_note");
        TestAddonNote n;
        std::vector<TestAddonNote> out(size_t(get(-1, &n.msg, &n.wp, &n.lp)));
        for (size_t i = 0; i < out.size(); ++i)
            get(int(i), &out[i].msg, &out[i].wp, &out[i].lp);
        return out;
    }
    // The GUI's callback, called as the add-on calls it (-2 without one).
    int call(unsigned msg, MvxAddonWParam wp, MvxAddonLParam lp) const {
        return fn<int (*)(unsigned, MvxAddonWParam, MvxAddonLParam)>("testaddon_call")(msg, wp, lp);
    }

  private:
    template <class F> F fn(const char* name) const { return MvxProc<F>(h_, name); }
    std::string path_;
    HMODULE h_;
};

// The GUI's add-on list in the registry: VALUES in order ("v00", "v01" ...);
// an empty list removes the key.
inline void testAddonWriteList(const std::vector<std::string>& values) {
    const char* key = "SOFTWARE\\ORQ Electronics Tools\\MorvexG\\AddOns";
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, key);
    if (values.empty()) return;
    HKEY k = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                        nullptr) != ERROR_SUCCESS)
        return;
    for (size_t i = 0; i < values.size(); ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "v%02u", unsigned(i));
        RegSetValueExA(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(values[i].c_str()),
                       DWORD(values[i].size() + 1));
    }
    RegCloseKey(k);
}

// Test add-on A as the GUI's one add-on of the next start: what it hears
// becomes the stub calls "addonNotify" (message, wParam, lParam). False when
// the add-on cannot be loaded.
inline bool testAddonRecordAsStubCalls() {
    static TestAddon rec("A"); // held: its sink outlives the GUI's unloading
    if (!rec.loaded()) return false;
    rec.setup();
    rec.setSink([](unsigned msg, MvxAddonWParam wp, MvxAddonLParam lp) {
        stubRecord("addonNotify", msg, wp, uint64_t(lp));
    });
    testAddonWriteList({rec.path()});
    return true;
}
