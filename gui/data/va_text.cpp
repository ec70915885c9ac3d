/*
 * Saves the visible rows of a view as text, working from a snapshot instead of the live row tree.
 * vaSaveAsText supplies the section name, and vaSaveRowsAs opens the file, writes the section
 * line, takes the snapshot, passes it to vaSaveText and frees it. Rows are evaluated again while
 * they are written, and the first error code stops the writing.
 */
#include "va_text.h"

#include "va_format.h"

#include "util/hmem.h"
#include "util/utl.h"

#include <prjkeys.h>
#include <src_file.h>

#include <viewchar.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr ErrCode kCannotOpen = 0xB016;

struct WaitCursor {
    HCURSOR old = ::SetCursor(::LoadCursorA(nullptr, IDC_WAIT));
    ~WaitCursor() { ::SetCursor(old); }
};

} // namespace

ErrCode vaSaveText(HWND view, FILE* file, HGLOBAL snapshot, int) {
    if (!snapshot) return 0;
    auto* p = static_cast<uint8_t*>(hmemLock(snapshot));
    if (!p) return 0;
    // The snapshot opens with the first and last row numbers, 4 bytes each, and the packed entries
    // follow from byte 8. Rows 3 to 5 make i run from 0 to 2.
    int32_t first = 0, last = -1;
    std::memcpy(&first, p, 4);
    std::memcpy(&last, p + 4, 4);
    // The scope of the current PC; after the first frame row none.
    char path[SRC_PATH_MAX + 1] = {};
    uint16_t line = 0;
    srcGetPcLocation(path, &line);
    const char* slash = std::strrchr(path, '/');
    std::string scope = slash ? slash + 1 : path;
    vaViewData d{};
    const uint16_t user =
        vaGetViewData(view, &d)
            ? uint16_t(::SendMessageA(::GetDlgItem(view, d.valueGrid), VCM_GETUSERLONG, 0, 0))
            : 0;
    auto e = std::make_unique<vaSnapshotEntry>();
    ErrCode rc = 0;
    for (int32_t i = 0; i <= last - first && rc == 0; ++i) {
        std::memcpy(static_cast<void*>(e.get()), p + 8 + sizeof(vaSnapshotEntry) * size_t(i),
                    sizeof *e);
        vaValueRec* rec = &e->rec;
        char name[VA_NAME_MAX + 1] = {};
        vaNameText(rec, e->level, name);
        std::string text = name;
        if (rec->attr & VA_AT_FRAME) {
            scope.clear();
            line = 0;
        } else {
            vaReevaluate(scope.c_str(), line, rec, 0, 0);
            char value[VA_VALUE_MAX] = {};
            // A row that is still invalid after the evaluation is written with nothing after the
            // equals sign.
            if (vaIsValid(rec)) vaCellValueText(rec, rec->format, user, value);
            vaDropKept(rec);
            text += "=";
            text += value;
        }
        rc = envfPutLine(file, text.c_str());
    }
    hmemUnlock(snapshot);
    return rc;
}

ErrCode vaSaveRowsAs(HWND view, const char* path, const char* section) {
    int err = 0;
    FILE* f = utlFopen(view, path, &err, UTL_F_WRITE | UTL_F_UPDATE | UTL_F_TEXT);
    if (!f) return kCannotOpen;
    WaitCursor wait;
    char head[256] = {};
    envfMakeSectionLine(section, head);
    ErrCode rc = envfPutLine(f, head);
    vaViewData d{};
    if (rc == 0 && vaGetViewData(view, &d) && d.tree) {
        HGLOBAL snapshot{};
        rc = vaTakeSnapshot(view, 0, vaVisibleCount(*d.tree) - 1, &snapshot);
        if (rc == 0) rc = vaSaveText(view, f, snapshot, 0);
        vaFreeSnapshot(snapshot);
    }
    // Buffered lines may reach the disk only here, so a failing fclose counts as a write error
    // unless an earlier code is already set.
    if (std::fclose(f) != 0 && rc == 0) rc = ENVF_WRITE_FAILED;
    return rc;
}

ErrCode vaSaveAsText(HWND view, const char* path) {
    return vaSaveRowsAs(view, path, "Variable");
}
