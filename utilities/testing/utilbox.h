// Message boxes of a utility started by GuiRun (the box whose text begins
// with a text waited for, answered by a button or Return, and gone again)
// and the report of a failed test.
#pragma once
#include "utiltest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace utiltest {

// The box that begins with TEXT shows within MS; BUTTON clicked (0: Return
// pressed). SEEN: its whole text. ENDS: the program ends with the box
// (nothing is awaited after). False (with WHY) when a step did not happen.
inline bool answerBox(GuiRun& run, const std::string& text, int button = 0,
                      std::string* seen = nullptr, bool ends = false, std::string* why = nullptr,
                      int ms = 60000) {
    using guidrive::Win;
    std::optional<Win> shown;
    if (!guidrive::waitUntil(
            [&] {
                for (const Win& w : run.gui->windows())
                    if (w.visible && w.text.rfind(text, 0) == 0) shown = w;
                return shown.has_value();
            },
            ms)) {
        if (why) *why = "no box \"" + text + "\"\n" + run.describe();
        return false;
    }
    if (seen) *seen = shown->text;
    std::optional<Win> box;
    if (!guidrive::waitUntil([&] {
            for (const Win& w : run.gui->windows())
                if (w.hwnd == shown->parent && w.active) box = w;
            return box.has_value();
        })) {
        if (why) *why = "the box did not become active";
        return false;
    }
    if (button) {
        auto b = run.gui->control(*box, button);
        if (!b) {
            if (why) *why = "the box has no button " + std::to_string(button);
            return false;
        }
        run.screen->click(b->r);
    } else {
        run.screen->key("Return");
    }
    if (ends) return true;
    const bool gone = guidrive::waitUntil([&] {
        for (const Win& w : run.gui->windows())
            if (w.hwnd == shown->hwnd && w.visible) return false;
        return true;
    });
    if (!gone && why) *why = "the box stayed";
    return gone;
}

// After a failed test: a PNG of the screen named PREFIX-failed-TEST and the
// windows and the program's output, on stderr.
inline void reportFailure(GuiRun* run, const std::string& prefix) {
    if (!run || !::testing::Test::HasFailure()) return;
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name)
        if (c == '/') c = '-';
    std::fprintf(stderr, "screen: %s\n%s\n", run->shot(prefix + "-failed-" + name).c_str(),
                 run->describe().c_str());
}

} // namespace utiltest
