// A test add-on that sets a break as an add-on does: when a person picks
// the command MVX_BRKADDON_CMD, it sets a condition before execution at
// MVX_BRKADDON_ADDR (an address, FILE#LINE, or SYMBOL@ADDRESS) and a break on it in the kernel,
// enables the break and registers both with the debugger's event lists (message 1349). Several
// positions, separated by ';', give conditions Evt00001 ... and breaks Brk00001 ...; the bus
// status is MVX_BRKADDON_STS (16, before execution, when unset). It appends to MVX_BRKADDON_LOG
// what it did ("armed COND BREAK" or "failed STEP RC") and the break deletions it hears ("1380 wp
// lp", "1381 wp lp").
#include <mvxaddon.h>
#include <mvxcore.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

MVXADDON_CALLBACK_SLOT;

namespace {

#pragma pack(push, 1)
// The request's head and a break's kernel breaks (0 ends them).
struct BreakReq {
    AddonEvtReq head;
    uint16_t kbrk[20];
};
#pragma pack(pop)

const char kCondName[] = "AddonEvt";
const char kBrkName[] = "AddonBrk";
const uint16_t kBrkNumber = 1;

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

void logLine(const std::string& line) {
    const std::string path = env("MVX_BRKADDON_LOG");
    if (path.empty()) return;
    if (FILE* f = std::fopen(path.c_str(), "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

int failed(const char* step, long rc) {
    logLine(std::string("failed ") + step + " " + std::to_string(rc));
    return 1;
}

int request(int what, AddonEvtReq* rec) {
    return mvx_ordinal_5
               ? mvx_ordinal_5(MVXADDON_WM_REQ_EVENT, MvxAddonWParam(what), MvxAddonLParam(rec))
               : -2;
}

// The condition and the break, in the kernel and in the debugger's lists.
void arm(const std::string& addr, int index) {
    BrkEvent* c = new BrkEvent;
    std::memset(c, 0, sizeof *c);
    const size_t hash = addr.find('#');
    const size_t at = addr.find('@');
    if (at != std::string::npos) {
        c->kind = BR_M_INS;
        std::snprintf(c->StartAdr.szPointAdr, sizeof c->StartAdr.szPointAdr, "%s",
                      addr.substr(0, at).c_str());
        c->StartAdr.address = uint32_t(std::strtoul(addr.c_str() + at + 1, nullptr, 0));
    } else if (hash == std::string::npos) {
        c->kind = BR_M_INS;
        std::snprintf(c->StartAdr.szPointAdr, sizeof c->StartAdr.szPointAdr, "%s", addr.c_str());
        c->StartAdr.address = uint32_t(std::strtoul(addr.c_str(), nullptr, 0));
    } else {
        c->kind = BR_M_SRC;
        std::snprintf(c->StartAdr.szFile, sizeof c->StartAdr.szFile, "%s",
                      addr.substr(0, hash).c_str());
        c->StartAdr.usLine = uint16_t(std::strtoul(addr.c_str() + hash + 1, nullptr, 10));
    }
    std::memcpy(&c->EndAdr, &c->StartAdr, sizeof c->EndAdr);
    const std::string sts = env("MVX_BRKADDON_STS");
    c->BusSts = uint16_t(sts.empty() ? 16 : std::strtoul(sts.c_str(), nullptr, 0));
    c->DataMask = 0xFFFFFFFFu;
    c->ExtMask = 255;
    c->PassCnt = 1;
    c->MatchMode = 0x71;
    c->usRegCond = 0xF9FF;
    const ErrCode set = BrkSetEvent(c);
    const uint16_t cond = c->event_no;
    delete c;
    if (set != 0 && set != 0x4318) {
        failed("event", long(set));
        return;
    }
    BrkTbl brk{0, cond};
    if (const ErrCode rc = BrkSetBrk(&brk)) {
        failed("break", long(rc));
        return;
    }
    if (const ErrCode rc = BrkEnableBrk(brk.BrkNo)) {
        failed("enable", long(rc));
        return;
    }
    AddonEvtReq ev{};
    ev.kind = 1;
    ev.number = cond;
    char condName[16], brkName[16];
    std::snprintf(condName, sizeof condName, "Evt%05d", index % 100000);
    std::snprintf(brkName, sizeof brkName, "Brk%05d", index % 100000);
    std::memcpy(ev.name, index ? condName : kCondName, 9);
    if (const int rc = request(MVXADDON_EVT_ADD, &ev)) {
        failed("list condition", rc);
        return;
    }
    BreakReq b{};
    b.head.kind = 4;
    b.head.number = uint16_t(index ? index : kBrkNumber);
    std::memcpy(b.head.name, index ? brkName : kBrkName, 9);
    b.kbrk[0] = brk.BrkNo;
    if (const int rc = request(MVXADDON_EVT_ADD, &b.head)) {
        failed("list break", rc);
        return;
    }
    if (const int rc = request(MVXADDON_EVT_ENABLE, &b.head)) {
        failed("list enable", rc);
        return;
    }
    logLine("armed " + std::to_string(cond) + " " + std::to_string(brk.BrkNo));
}

} // namespace

MVXADDON_EXPORT int mvx_ordinal_2(void*, MvxAddonWnd, MvxAddonWnd, const char*) {
    return 0;
}

MVXADDON_EXPORT int mvx_ordinal_3(unsigned msg, MvxAddonWParam wp, MvxAddonLParam lp) {
    if (msg == MVXADDON_WM_EVTDELETED || msg == MVXADDON_WM_ADREVTDELETED) {
        logLine(std::to_string(msg) + " " + std::to_string(wp) + " " + std::to_string(lp));
        return 0;
    }
    const std::string cmd = env("MVX_BRKADDON_CMD");
    if (msg == MVXADDON_WM_COMMAND && !cmd.empty() &&
        (wp & 0xFFFF) == std::strtoul(cmd.c_str(), nullptr, 0)) {
        const std::string all = env("MVX_BRKADDON_ADDR");
        if (all.find(';') == std::string::npos) {
            arm(all, 0);
        } else {
            int index = 0;
            for (size_t from = 0; from <= all.size();) {
                size_t end = all.find(';', from);
                if (end == std::string::npos) end = all.size();
                arm(all.substr(from, end - from), ++index);
                from = end + 1;
            }
        }
        return 1;
    }
    return 0;
}
