// A small MDI window for the tests: a frame of any kind whose view (the
// test template IDD_TEST_VIEW with its Close-button row) counts the
// notifications it gets.
#pragma once
#include "app/mdiview.h"
#include "app/mdiwnd.h"

#include <cstdint>
#include <vector>

namespace guitest {

class ProbeView : public CMdiViewBase {
  public:
    ProbeView();
    void OnFrBeforeRun() override { ++beforeRun; }
    void OnFrAfterStop() override { ++afterStop; }
    int32_t FrAfter(uint32_t msg, uint32_t, int32_t) override;
    int beforeRun = 0, afterStop = 0;
    std::vector<uint32_t> after;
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
