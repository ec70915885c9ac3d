// A small MDI window for the tests: a frame of any kind whose view (the
// test template IDD_TEST_VIEW with its Close-button row) counts the
// notifications it gets.
#pragma once
#include "app/frame.h"
#include "app/mdiview.h"
#include "app/mdiwnd.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace guitest {

class ProbeView : public CMdiViewBase {
  public:
    ProbeView();
    void OnFrBeforeRun() override {
        ++beforeRun;
        if (onNote) onNote(WM_FR_BEFORERUN);
    }
    void OnFrAfterStop() override {
        ++afterStop;
        if (onNote) onNote(WM_FR_AFTERSTOP);
    }
    int32_t FrAfter(uint32_t msg, uint32_t, int32_t) override;
    const char* GetSourceFile() const override {
        return sourceFile.empty() ? nullptr : sourceFile.c_str();
    }
    int beforeRun = 0, afterStop = 0;
    // The file it shows as a Source view (none when empty).
    std::string sourceFile;
    std::vector<uint32_t> after;
    // Told of before-run and after-stop, as a console window tells Tcl.
    std::function<void(uint32_t)> onNote;
};

class ProbeWnd : public CMdiWndBase {
  public:
    explicit ProbeWnd(int kind) : CMdiWndBase(kind) {}
    int OnCreate(LPCREATESTRUCTA cs);
    // A new frame of KIND made as an opener makes one; null when it failed.
    static ProbeWnd* open(int kind, int staticFlag, const RECT* rect = nullptr);
    ProbeView* view = nullptr;
    DECLARE_MESSAGE_MAP()
};

// The trace view's class (it has no icon, so the frame registers no class for it).
void registerTraceClass();

} // namespace guitest
