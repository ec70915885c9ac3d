// The "Load File" section: the download options, the upload settings and
// the downloaded files, which a project load downloads again.
#include "dl_project.h"

#include "fdlg_model.h"
#include "fdlg_paths.h"
#include "prjtext.h"

#include "msg/msgreport.h"
#include "session/run.h"
#include "util/hmem.h"
#include "util/utl.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Ids of the key templates in the resources. Those with S_N_ carry a file number and go through
// keyOf or prjWriteTmpl2; the others stand once in the section.
enum : int {
    S_SYMBOL = 3301, S_OBJECT = 3302, S_ERASE = 3303, S_DIR = 3309, S_LOADFILTER = 3310,
    S_OFFSET = 3311, S_CPURESET = 3312, S_SYMRESET = 3313, S_N_LOADFILTER = 3314,
    S_N_FILE = 3315, S_N_OFFSET = 3316, S_N_OBJECT = 3317, S_N_SYMBOL = 3318,
    S_SAVEFILTER = 3319, S_START = 3320, S_END = 3321, S_N_SYMRESET = 3322, S_N_CPURESET = 3323,
    S_N_ERASE = 3324, S_N_BANK = 3325,
};
// The highest file number a project load asks for, from File1 to File20.
constexpr int kMaxFiles = 20;

std::string onOff(int flag) {
    // Only 1 is on, so a caller with a flag that may hold another non-zero value turns it into 0
    // or 1 first, as writeRecord does.
    return prjRes(flag == 1 ? PRJS_ON : PRJS_OFF);
}

// Key N of an indexed template ("File^0=^1" gives "File1").
std::string keyOf(int tmplId, int n) {
    char key[PRJ_TEXT_MAX];
    prjKeyOfTemplate(prjRes(tmplId).c_str(), key);
    std::string k(key);
    const size_t at = k.find("^0");
    // A template without a "^0" gives its key unchanged.
    if (at != std::string::npos) k.replace(at, 2, std::to_string(n));
    return k;
}

std::string readIndexed(prjKeyCtx* ctx, int tmplId, int n) {
    // prjGetValue looks up the key held in the context, so the numbered key is put there first and
    // cleared afterwards, or it would still be set for the next user of the context.
    std::snprintf(ctx->key, sizeof ctx->key, "%s", keyOf(tmplId, n).c_str());
    char buf[PRJ_TEXT_MAX] = {};
    prjGetValue(ctx, buf, sizeof buf);
    ctx->key[0] = 0;
    return buf;
}

std::string readKey(prjKeyCtx* ctx, int tmplId) {
    char buf[PRJ_TEXT_MAX] = {};
    prjReadKey(ctx, tmplId, buf, sizeof buf);
    return buf;
}

bool isOn(const std::string& v) {
    // An exact comparison: a missing key, read as an empty text, is off. isNotOff takes the
    // opposite side and lets a missing key count as on.
    return v == prjRes(PRJS_ON);
}
bool isNotOff(const std::string& v) {
    return v != prjRes(PRJS_OFF);
}

// One record's key set; the result of the last key written.
int writeRecord(prjKeyCtx* ctx, int n, const utlLoadFileRec& r) {
    const std::string num = std::to_string(n);
    std::string rel;
    // The record keeps folder and name apart; they are joined first and then made relative to the
    // project, so a project moved with its files still finds them.
    const std::string full = utlMakeFullPathStr(CString(r.folder), r.name).str();
    // From here on the first error skips the remaining keys and is returned.
    int rc = fdlgRelativeToProject(ctx, full.c_str(), &rel);
    if (!rc) rc = prjWriteTmpl2(ctx, S_N_FILE, num.c_str(), rel.c_str());
    if (!rc) rc = prjWriteTmpl2(ctx, S_N_LOADFILTER, num.c_str(), std::to_string(r.kind).c_str());
    if (!rc) rc = prjWriteTmpl2(ctx, S_N_BANK, num.c_str(), onOff(r.bank ? 1 : 0).c_str());
    char hex[16];
    // Hexadecimal without a prefix, as the reader parses it with base 16: 0x1F000 is written as
    // "1F000".
    std::snprintf(hex, sizeof hex, "%X", r.offset);
    if (!rc) rc = prjWriteTmpl2(ctx, S_N_OFFSET, num.c_str(), hex);
    const std::pair<int, uint32_t> flags[] = {{S_N_OBJECT, r.object},
                                              {S_N_SYMBOL, r.symbols},
                                              {S_N_ERASE, r.erase},
                                              {S_N_CPURESET, r.resetCpu},
                                              {S_N_SYMRESET, r.resetSymbols}};
    for (const auto& [id, flag] : flags)
        if (!rc) rc = prjWriteTmpl2(ctx, id, num.c_str(), onOff(flag ? 1 : 0).c_str());
    return rc;
}

} // namespace

int dlWriteLoadFileSection(prjKeyCtx* ctx) {
    std::string dir;
    int rc = fdlgRelativeToProject(ctx, fdlgGetKindDir(FDLG_DOWNLOAD), &dir);
    if (!rc) rc = prjWriteTmpl(ctx, S_DIR, dir.c_str());
    if (!rc) rc = prjWriteTmpl(ctx, S_SAVEFILTER, std::to_string(fdlgGetUploadFormat()).c_str());
    const fdlgRange* up = fdlgGetKindRange(FDLG_UPLOAD);
    if (!rc) rc = prjWriteTmpl(ctx, S_START, up->start);
    if (!rc) rc = prjWriteTmpl(ctx, S_END, up->end);
    const fdlgLoadSettings& s = fdlgGetLoadSettings();
    if (!rc) rc = prjWriteTmpl(ctx, S_LOADFILTER, std::to_string(s.format).c_str());
    if (!rc) rc = prjWriteTmpl(ctx, S_OFFSET, s.offset);
    const std::pair<int, int> flags[] = {{S_OBJECT, s.object},
                                         {S_SYMBOL, s.symbol},
                                         {S_ERASE, s.erase},
                                         {S_SYMRESET, s.symbolReset},
                                         {S_CPURESET, s.cpuReset}};
    for (const auto& [id, flag] : flags)
        if (!rc) rc = prjWriteOnOffTmpl(ctx, id, flag);
    // An error in the common keys ends the section before any file record is written.
    if (rc) return rc;
    int n = 0;
    HGLOBAL mem{};
    for (int i = 0; utlGetLoadFile(i, &mem) == 0; ++i) {
        const auto* r = static_cast<const utlLoadFileRec*>(hmemLock(mem));
        // A block that can't be locked ends the section with -1.
        if (!r) return -1;
        // Copied while the block is locked, since the pointer must not be used after the unlock
        // and writeRecord needs the data later.
        const utlLoadFileRec rec = *r;
        hmemUnlock(mem);
        // Coverage files are not saved. n grows only for records written, so with a coverage file
        // second of three the others become File1 and File2. The numbers must have no gap, because
        // the reader stops at the first one missing.
        if (rec.kind == DNL_COVERAGE) continue;
        rc = writeRecord(ctx, ++n, rec);
    }
    return rc;
}

int dlReadLoadFileSection(prjKeyCtx* ctx) {
    std::string abs;
    const std::string dir = readKey(ctx, S_DIR);
    // A folder that is missing or can't be made absolute leaves the download folder as it is.
    if (!dir.empty() && fdlgAbsoluteToProject(ctx, dir.c_str(), &abs) == 0)
        fdlgSetKindDir(FDLG_DOWNLOAD, abs.c_str());
    fdlgSetUploadFormat(std::atoi(readKey(ctx, S_SAVEFILTER).c_str()));
    fdlgRange up;
    up.start = readKey(ctx, S_START).c_str();
    up.end = readKey(ctx, S_END).c_str();
    up.mode = FDLG_RANGE_SPECIFY;
    fdlgSetKindRange(FDLG_UPLOAD, &up);
    fdlgLoadSettings s;
    const std::string format = readKey(ctx, S_LOADFILTER);
    // Missing keys give format 5 and offset "0", and the flags below are off unless their key says
    // on.
    s.format = format.empty() ? 5 : std::atoi(format.c_str());
    const std::string offset = readKey(ctx, S_OFFSET);
    s.offset = offset.empty() ? "0" : offset.c_str();
    s.object = isOn(readKey(ctx, S_OBJECT));
    s.symbol = isOn(readKey(ctx, S_SYMBOL));
    s.erase = isOn(readKey(ctx, S_ERASE));
    s.symbolReset = isOn(readKey(ctx, S_SYMRESET));
    s.cpuReset = isOn(readKey(ctx, S_CPURESET));
    fdlgSetLoadSettings(s);

    for (int n = 1; n <= kMaxFiles; ++n) {
        const std::string file = readIndexed(ctx, S_N_FILE, n);
        // The first number without a file ends the list.
        if (file.empty()) break;
        std::string path;
        // A path that can't be made absolute is reported and ends the list; the files after it are
        // not tried.
        if (fdlgAbsoluteToProject(ctx, file.c_str(), &path) != 0) {
            msgReport(UTL_NAME_TOO_LONG, file.c_str(), nullptr, MB_OK);
            break;
        }
        dnlRequest r;
        r.kind = uint32_t(std::atoi(readIndexed(ctx, S_N_LOADFILTER, n).c_str()));
        // Bank, object, symbol and the two resets count as on when their key is missing, unlike
        // the dialog's flags above.
        r.bank = isNotOff(readIndexed(ctx, S_N_BANK, n));
        r.offset = uint32_t(std::strtoul(readIndexed(ctx, S_N_OFFSET, n).c_str(), nullptr, 16));
        r.loadObject = isNotOff(readIndexed(ctx, S_N_OBJECT, n));
        r.loadSymbols = isNotOff(readIndexed(ctx, S_N_SYMBOL, n));
        r.resetCpu = isNotOff(readIndexed(ctx, S_N_CPURESET, n));
        r.resetSymbols = isNotOff(readIndexed(ctx, S_N_SYMRESET, n));
        // Erasing is the exception among the file's flags: it needs an explicit on, so a record
        // without the key never erases the flash.
        r.eraseFlash = isOn(readIndexed(ctx, S_N_ERASE, n));
        dnlDownloadFile(path.c_str(), r, 1);
        // A download that wasn't completed stops the rest, but the section still returns 0, so a
        // file that fails to load doesn't count as an error in reading the project.
        if (!dnlLastDownloadDone()) break;
    }
    return 0;
}
