// The mask option hooks of the connection, the exit and the Option menu.
#include "mo_hooks.h"

#include "app/app.h"

#include <maskopt.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

// The name and state buffers: the width the kernel compares, with the zero.
enum { kNameWidth = 32 };

} // namespace

// The table is one static object returned by reference, so a member assigned through it replaces
// that call for later runs of moApplyAtConnect.
moKernelCalls& moCalls() {
    static moKernelCalls calls{CfgMoGetTermName, CfgMoGetStatus, CfgMoSetMaskOpts};
    return calls;
}

// A first pass counts terminals by asking for index 0, 1, 2 and so on until a call fails or gives
// an empty name.
int moApplyAtConnect() {
    const moKernelCalls& k = moCalls();
    int32_t count = 0;
    for (;; ++count) {
        char name[kNameWidth] = {};
        if (k.getTermName(count, name) != 0 || !name[0]) break;
    }
    if (count == 0) return 0;
    std::vector<std::unique_ptr<char[]>> names, states;
    names.resize(size_t(count));
    states.resize(size_t(count));
    // A failed allocation comes back as null, not as an exception, and the loop below turns it
    // into -1.
    auto copy = [](const char* text) {
        const size_t n = std::strlen(text) + 1;
        std::unique_ptr<char[]> p(new (std::nothrow) char[n]);
        if (p) std::memcpy(p.get(), text, n);
        return p;
    };
    for (int32_t i = 0; i < count; ++i) {
        char name[kNameWidth] = {}, state[kNameWidth] = {};
        if (k.getStatus(i, name, state) != 0) return -1;
        // The last byte is forced to zero because copy measures the text with strlen.
        name[kNameWidth - 1] = state[kNameWidth - 1] = 0;
        names[size_t(i)] = copy(name);
        states[size_t(i)] = copy(state);
        if (!names[size_t(i)] || !states[size_t(i)]) return -1;
    }
    // These arrays borrow the pointers, so names and states must live until setMaskOpts returns.
    std::vector<const char*> n, s;
    n.resize(size_t(count));
    s.resize(size_t(count));
    for (size_t i = 0; i < size_t(count); ++i) {
        n[i] = names[i].get();
        s[i] = states[i].get();
    }
    return k.setMaskOpts(count, n.data(), s.data()) == 0 ? 0 : -1;
}

int moOnExit() {
    return 0;
}

int moRunMaskOptionDlg() {
    maskRunDialog(appMainWnd());
    return 0;
}
