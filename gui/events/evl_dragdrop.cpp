#include "evl_dragdrop.h"

#include "evl_listbox.h"
#include "evt_cond.h"
#include "evt_list.h"
#include "evt_utils.h"

#include "app/app.h"
#include "app/frame.h"
#include "msg/msgreport.h"
#include "session/adrtext.h"
#include "session/connect.h"
#include "session/kif.h"
#include "session/programs.h"
#include "util/dragrec.h"

#include <src_file.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

std::string trimmed(const char* text) {
    std::string t = text;
    const size_t a = t.find_first_not_of(" \t");
    if (a == std::string::npos) return "";
    const size_t b = t.find_last_not_of(" \t");
    return t.substr(a, b - a + 1);
}

bool isNumber(const std::string& t, int radix, uint32_t* value) {
    if (t.empty()) return false;
    char* end = nullptr;
    *value = uint32_t(std::strtoul(t.c_str(), &end, radix));
    return end && !*end;
}

// "file#text", or the text alone without a file.
std::string posOf(const std::string& file, const std::string& text) {
    return file == "-" || file.empty() ? text : file + "#" + text;
}

} // namespace

int evddIsFuncOfFile(const char* file, const char* name) {
    const std::string alt = name[0] == '_' ? name + 1 : name;
    for (uint32_t p = 1; p <= 20; ++p) {
        char pname[MAX_PATH] = "";
        if (FioPno2Pname(p, pname) != 0) break;
        for (uint32_t i = 1;; ++i) {
            char f[MAX_PATH] = "", fn[256] = "";
            if (SymGetFuncname(p, i, f, fn) != 0) break;
            if (std::strcmp(fn, name) != 0 && alt != fn) continue;
            if (std::strcmp(f, "-") == 0 || strcasecmp(f, file) == 0) return 1;
        }
    }
    return 0;
}

int evddPosText(const evtCondItem* rec, char* out, int size, int* code) {
    const std::string text = trimmed(rec->text);
    if (text.empty() || text.size() > 512) return -1;
    *code = 0;
    const uint16_t origin = rec->kind & 0xFF00, kind = rec->kind & 0xFF;
    std::string result;
    uint32_t addr = 0;
    bool found = false;
    std::string file = rec->source;
    if (origin == 0x100) {
        uint32_t v = 0, line = 0;
        if (kind == 1) {
            isNumber(rec->value, 10, &line);
            if (isNumber(text, 10, &v) && v == line && v != 0) {
                // The line number itself: the line's code position.
                const int n = utlCountLoadModules();
                uint32_t a = 0;
                bool ok = false;
                if (n < 2) {
                    ok = SymGetAddr(kifCurProg(), rec->source, line, &a) == 0;
                } else {
                    for (int p = 1; p <= n && !ok; ++p)
                        ok = SymGetAddr(uint32_t(p), rec->source, line, &a) == 0;
                }
                if (!ok) return -1;
                char pos[SRC_POS_TEXT_MAX + 1] = "";
                srcAddrToPosText(a, pos, sizeof pos);
                std::snprintf(out, size_t(size), "%s", pos);
                *code = 1;
                return 0;
            }
            found = line != 0 && kifFindFileProg(rec->source, uint16_t(line), &addr) == 0;
        } else if (kind == 2) {
            uint32_t b = 0;
            if (isNumber(text, 16, &v) && isNumber(rec->value, 16, &b) && v == b) {
                std::snprintf(out, size_t(size), "%s", rec->value);
                *code = 1;
                return 0;
            }
            found = isNumber(rec->value, 16, &addr);
        } else {
            return -1;
        }
        std::string func = "-";
        char f[MAX_PATH] = "", fn[256] = "";
        uint16_t l = 0;
        if (found && kifGetLine(kifAddrToProg(addr), addr, f, &l, fn) == 0) {
            file = f;
            func = fn[0] ? fn : "-";
        }
        result = posOf(file, text);
        if (func == "-" && evddIsFuncOfFile(file.c_str(), text.c_str())) *code = 1;
    } else if (origin == 0x200) {
        if (kind != 2) return -1;
        uint32_t v = 0, b = 0;
        if (isNumber(text, 16, &v) && isNumber(rec->value, 16, &b) && v == b) {
            std::snprintf(out, size_t(size), "%s", rec->value);
            *code = 1;
            return 0;
        }
        char f[MAX_PATH] = "", fn[256] = "";
        uint16_t l = 0;
        file = "-";
        if (isNumber(rec->value, 16, &b) && kifGetLine(kifAddrToProg(b), b, f, &l, fn) == 0) file = f;
        result = posOf(file, text);
        if (evddIsFuncOfFile(file.c_str(), text.c_str())) *code = 1;
    } else {
        result = text;
    }
    if (int(result.size()) >= size) return -1;
    std::snprintf(out, size_t(size), "%s", result.c_str());
    return 0;
}

int evddMakeCondFromPos(const evtCondItem* rec, uint16_t* number) {
    char pos[SRC_POS_TEXT_MAX + 1] = "";
    int code = 0;
    if (evddPosText(rec, pos, sizeof pos, &code) != 0) return 45061;
    char probe[SRC_POS_TEXT_MAX + 1];
    std::memcpy(probe, pos, sizeof probe);
    uint32_t a = 0;
    if (adrParseExpr(probe, &a, 0) < 0) return 45061;
    evtCond c{};
    evtCondInit(&c);
    if (appBoardInfo().flags & 4) {
        c.BusSts = 16;
        c.MatchMode = 1;
    } else if (code) {
        c.BusSts = 0;
        c.MatchMode = 1;
    } else {
        c.BusSts = 12;
        c.MatchMode = 0x71;
        c.DataSize = 8;
    }
    std::snprintf(c.StartAdr.szPointAdr, sizeof c.StartAdr.szPointAdr, "%s", pos);
    std::snprintf(c.EndAdr.szPointAdr, sizeof c.EndAdr.szPointAdr, "%s", pos);
    if (const int rc = evtCondResolvePos(&c, nullptr)) return rc;
    char name[EVT_NAME_MAX + 1] = "";
    dbEvtMakeName(EVT_K_COND, name);
    if (const int rc = dbEvtSetCond(&c, name, 1)) return rc;
    *number = c.event_no;
    if (const HWND m = appMainWnd()) SendMessageA(m, WM_FR_EVTCHANGED, 0, 0);
    return 0;
}

int evddIsListTarget(HWND wnd, HWND list) {
    return list && wnd && (wnd == list || evlGetListOfFilter(wnd) == list);
}

uint16_t evddDropPosition(HWND dlg, const VcDragRecord* drop) {
    evtCondItem rec{};
    evtCopyCondition(drop, &rec);
    uint16_t number = 0;
    if (const int rc = evddMakeCondFromPos(&rec, &number)) {
        msgError(dlg, rc, MB_OK);
        return 0;
    }
    HWND list = evlGetListOfFilter(rec.window);
    if (!list) list = rec.window;
    evlProp p;
    if (list && evlGetProp(list, &p) && (p.flags & EVL_F_CONDLIST))
        if (const HLST n = dbEvtFindByKey(dbEvtList(), number, EVT_K_COND))
            if (evlFindItem(list, n) < 0) evlInsertEvent(list, n);
    return number;
}
