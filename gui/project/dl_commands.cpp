// The File menu's Download..., load-module list and Upload... commands.
#include "dl_project.h"
#include "fdlg_dialogs.h"

#include "app/app.h"
#include "msg/msgreport.h"
#include "session/lmlistdlg.h"
#include "session/run.h"

#include <mvxcore.h>

void dlDownloadCommand() {
    CDbgFileDlg dlg(FDLG_DOWNLOAD, TRUE);
    if (dlg.DoModal() != IDOK) return;
    const CString path = dlg.GetPathName();
    // Read after the dialog has closed, because OK is what stores the checked options through
    // CheckDownload; before that they are still those of the last download.
    const fdlgLoadSettings& s = fdlgGetLoadSettings();
    dnlRequest r;
    r.loadSymbols = uint32_t(s.symbol);
    r.loadObject = uint32_t(s.object);
    r.eraseFlash = uint32_t(s.erase);
    r.resetSymbols = uint32_t(s.symbolReset);
    r.resetCpu = uint32_t(s.cpuReset);
    r.kind = uint32_t(s.format);
    r.bank = uint32_t(fdlgIsBanked());
    r.offset = 0;
    // An empty text keeps the 0 set above. For formats other than 5 the dialog has already
    // converted the same text and held it to 0xFFFFF.
    if (!s.offset.IsEmpty()) CmnChgAdr(s.offset, &r.offset);
    dnlDownloadFile(path, r, 0);
}

void dlUploadCommand() {
    CDbgFileDlg dlg(FDLG_UPLOAD, FALSE);
    if (dlg.DoModal() != IDOK) return;
    const CString path = dlg.GetPathName();
    fdlgRangeValue v;
    // A range that can't be used is reported without a path and ends the command before any file
    // is written; an upload error is reported with the path.
    if (const int32_t rc = fdlgGetLoadRange(&v)) {
        msgReport(rc, nullptr, nullptr, MB_OK);
        return;
    }
    if (const uint32_t rc = dnlUploadFile(path, v)) msgReport(int(rc), path, nullptr, MB_OK);
}

void dlLoadModuleListCommand() {
    CLoadModuleListDlg dlg(CWnd::FromHandle(appMainWnd()));
    dlg.DoModal();
}
