// Stub events: a routine of the user program that the emulator calls when
// one of the stub's conditions or links occurs. A stub is up to four kernel
// real-time call entries, one for each non-empty condition list; the stub
// list keeps them with the go-to text. The Stub dialog (template 1034), one
// instance, the detail text and the "Stub" section.
#pragma once
#include "evdlg_kinds.h"

#include "app/dlgbase.h"
#include "util/hlst.h"

#include <cstdint>
#include <string>

struct prjKeyCtx;
struct evtKindOps;

enum {
    STB_LISTS = 4,
    STB_LIST_MAX = 20,
    STB_GOTO_MAX = 512,
    STB_DLG_NUMBER = 9,
    STB_PLACEMENT = 18,
};
enum : int {
    STB_E_NOCOND = 16398,  // "Specified event condition does not exist"
    STB_E_BADADDR = 32771, // "Illegal address"
};
enum : UINT { WM_EV_LOADSTUB = 1796, WM_EV_STUBNAMESEL = 1802 };

// A stub as the dialog, the project reader and the list exchange it.
struct stbRecord {
    uint16_t number = 0;
    uint16_t lists[STB_LISTS][STB_LIST_MAX] = {};
    char gotoText[STB_GOTO_MAX + 1] = "";
    uint32_t gotoAddr = 0;
};

extern const evtKindOps kStbKindOps;

int dbStbAdd(stbRecord* rec, const char* name);
int dbStbSet(stbRecord* rec);
int dbStbToRecord(stbRecord* rec);
int dbStbIsSet(uint16_t number);
int dbStbEnable(uint16_t number);
int dbStbDisable(uint16_t number);
void dbStbSetFlag(uint16_t number, int flag);
int dbStbDelete(uint16_t number);
uint16_t dbStbFindByEvent(uint16_t event, int onlySet);
int dbStbRevalidate(const uint16_t* conds, int nConds, const uint16_t* links, int nLinks,
                    int recheck);
int dbStbCheckConds(const stbRecord* rec, int* recheck);
int dbStbFormatDetail(uint16_t number, char* out);
// The list emptied without kernel calls (a debugger reset).
void dbStbFreeAll();

// ---- Add-ons ----
// The stub part of the add-on event record (fixed offsets).
#pragma pack(push, 1)
struct stbAddonRec {
    uint16_t kind; // 32
    uint16_t number;
    uint16_t set;
    char name[9];
    uint16_t k[STB_LISTS]; // kernel entries, ended by 0 when fewer
};
#pragma pack(pop)
static_assert(sizeof(stbAddonRec) == 23);
HLST* dbStbGetListHead();
// A node for the record's kernel entries (at least one), keyed and
// numbered by the last; not set, without go-to text.
int dbStbAddNode(stbAddonRec* rec);
// The kernel entries and set flag of the stub the record names; -1 unknown.
int dbStbGetRecord(stbAddonRec* rec);
// The node dropped without kernel calls.
void dbStbRemoveNode(uint16_t number);
int dbStbSetNodeFlag(uint16_t number, int flag);
int dbStbSaveProject(prjKeyCtx* ctx);
int dbStbLoadProject(prjKeyCtx* ctx);

class CStubDlg : public CModelessDlgBase {
  public:
    enum { IDD = 1034 };
    CStubDlg();
    ~CStubDlg() override;

    static HWND Open();
    static HWND GetOpenHwnd();
    static LRESULT Send(UINT msg, WPARAM wp, LPARAM lp);
    static uint16_t GetState();
    static int Refresh(int mode, int flag);
    static void Close();
    static void GetSettings(uint16_t* last, int* pane, int* detail, int* sort);
    static void ApplySettings(uint16_t last, int pane, int detail, int sort);

  protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wp, LPARAM lp) override;
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;
    void OnOK() override;
    void OnCancel() override;
    void OnActivate(UINT state, CWnd* other, BOOL minimized) override;
    void PostNcDestroy() override;

  private:
    int ReadFields(stbRecord* rec, std::string* name);
    int SetStub();
    void Apply(int how);
    void FocusOnError(int rc);
    void SyncName();
    void Layout();
    void LoadStub(uint16_t number);
    void TrackChanges(int id, UINT code);
    void OnListNote(int id, UINT code);
    void OnListChangedMsg();
    HWND m_focus{};
};

// Kind 32 of the per-kind dialog table.
extern const evdlgKindOps kStbDlgOps;
