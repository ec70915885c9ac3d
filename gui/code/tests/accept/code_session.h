// A session of the code windows: a project of the board's chip, downloads
// resetting the CPU, and the demo program downloaded by File > Download....
#pragma once

#include "accept/accept_session.h"
#include "res/filedlg_ids.h"

#include <string>
#include <vector>

namespace accept {

class CodeSession : public Session {
  public:
    std::vector<std::string> startArgs() override {
        return {writeProject("demo", "F0103", "CPU Reset=ON\n")};
    }
    // Field I of the probe's memory row (0 title, 1 caret address, 2 the
    // row's text, 3 "pending").
    std::string memField(int i) {
        const std::string v = gui->value("memrow");
        size_t at = 0;
        for (int k = 0; k < i; ++k) {
            at = v.find('|', at);
            if (at == std::string::npos) return "?";
            ++at;
        }
        return v.substr(at, v.find('|', at) - at);
    }
    // Connects, downloads demo0103 by the Download dialog and waits for
    // main's address, answering any message box.
    void connectAndDownloadDemo() {
        if (auto dlg = configDialog(5000)) {
            ASSERT_TRUE(connectWithOk(*dlg, 5000));
        }
        ASSERT_TRUE(menu("File", "Download..."));
        auto dlg = dialog("Download");
        ASSERT_TRUE(dlg) << "no Download dialog";
        const std::string real = demo();
        ASSERT_FALSE(real.empty());
        ASSERT_TRUE(typeInto(*dlg, IDC_FDLG_NAME, real));
        auto open = gui->control(*dlg, IDOK);
        ASSERT_TRUE(open);
        screen->click(open->r);
        ASSERT_TRUE(guidrive::waitUntil([&] { return !gui->top("Download"); }))
            << "the dialog stayed";
        ASSERT_TRUE(guidrive::waitUntil(
            [&] {
                answerBoxes(200);
                return gui->value("main") == "10";
            },
            60000))
            << gui->value("main");
    }
};

} // namespace accept
