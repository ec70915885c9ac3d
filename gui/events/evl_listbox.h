// The event list box: an owner-drawn list box whose items are event-list
// nodes, drawn as a kind image, a framed name and in detail mode the
// event's detail text; selection, open, toggle, delete, sorting. Its
// settings live in the "EventListProp" property of the list box.
#pragma once
#include "util/hlst.h"

#include <mvxmfc.h>

#include <cstdint>
#include <vector>

#pragma pack(push, 1)
struct evlProp {
    uint32_t list;
    uint16_t id;
    uint16_t flags;
    uint16_t sort;
    uint16_t accept;
    uint32_t active;
    uint32_t maxItems;
    int32_t pressed;
    uint16_t reserved;
    uint16_t drag;
    uint32_t oldProc; // non-zero once the list box's own procedure is kept
    uint32_t filter;
};
#pragma pack(pop)
static_assert(sizeof(evlProp) == 36);

enum : uint16_t {
    EVL_F_DETAIL = 0x0001,
    EVL_F_OVERVIEW = 0x0002,
    EVL_F_BORDER = 0x0004,
    EVL_F_SCROLL = 0x0008,
    EVL_F_GROUP = 0x0010,
    EVL_F_REPLACE = 0x0020,
    EVL_F_CONDLIST = 0x8000,
};
enum : uint16_t { EVL_SORT_NONE = 0, EVL_SORT_NAME = 1, EVL_SORT_KIND = 2 };
enum : uint16_t { EVL_DRAG_ON = 1, EVL_DRAG_CTRL = 0x100, EVL_DRAG_SHIFT = 0x200 };
enum : UINT { EVL_ITEMADDED = 100, EVL_ITEMREMOVED = 101 };
enum : UINT { WM_EVL_GETSTATUS = 1754, WM_EVL_GETKEY = 1755, WM_EVL_SETTEXTITEM = 1756 };
enum { EVL_ITEM_H = 20, EVL_COL_W = 84, EVL_DETAIL_MAX = 4096 };

int evlGetProp(HWND list, evlProp* out);
void evlSetProp(HWND list, const evlProp* prop);

HWND evlCreate(HINSTANCE inst, HWND parent, evlProp* prop, int x, int y, int w, int h);
HWND evdlgCreateEventList(HWND dlg, int id, uint16_t flags, uint32_t maxItems);
void evlMove(HWND list, int x, int y, int w, int h, BOOL repaint);
void evlFitFilter(HWND list, HWND filter);
void evlShow(HWND list, int show);
void evlEnable(HWND list, int enable);
void evlDestroy(HWND list);
HWND evlSetDetailMode(HWND list, int detail);
int evlGetDetailMode(HWND list);
int evlSetSort(HWND list, int order);

int evlInsertEvent(HWND list, HLST node);
LRESULT evlRemoveItem(HWND list, int index);
void evlRefresh(HWND list);
void evlRefillAll(HWND list);
void evlRebindByName(HWND list);
int evlGetCondNumbers(HWND list, uint16_t* out, int size);
int evlAddCondNumbers(HWND list, const uint16_t* numbers);
int evlFindItem(HWND list, HLST node);
HLST evlGetItemNode(HWND list, int index);
void evlSetItemNode(HWND list, int index, HLST node);
// The selection, in list order; its count.
int evlGetSelIndexes(HWND list, std::vector<int>* out);
int evlGetSelNodes(HWND list, std::vector<HLST>* out);
int evlOpenItem(HWND list, int index);
int evlToggleItem(HWND list, int index);
int evlDeleteSelected(HWND list);
int evlEnableDecision(HWND list, int* any);
void evlToggleSelected(HWND list);
void evlActivateInGroup(HWND dlg, int id, int first, int last);
int evlGetActiveInGroup(HWND dlg, int first, int last);
LRESULT evlRelayMessage(HWND dlg, int id, UINT msg, WPARAM wp, LPARAM lp);
HWND evlGetListOfFilter(HWND wnd);
void evlNotifyWatchWnd();

// Drawing.
void evlDrawItem(const DRAWITEMSTRUCT* d);
void evlDrawImage(HDC dc, const RECT* r, uint16_t kind, uint8_t status, int pressed);
void evlDrawNameBox(HDC dc, const RECT* r, int pressed, int withImage, COLORREF text,
                    COLORREF back, COLORREF frame, const char* name, uint16_t kind,
                    uint8_t status);
// The state colour of a kind label.
COLORREF evlStateColour(uint8_t status);
// Hit testing: the item under a client point (-1 none) and its part (1
// image, 3 name box, 4 detail, 5 none).
int evlItemFromPoint(HWND list, POINT pt);
int evlHitPart(HWND list, int index, POINT pt);

// Detail texts.
void dbEvtFormatDetail(uint16_t kind, uint16_t number, char* out);
int evlDrawDetail(HDC dc, const RECT* r, uint16_t number, uint16_t kind);
void evlFreeShared();
void dbEvtClearAll();

// The Event Manager's list.
enum { EVM_LIST_ID = 201 };
HWND evmCreateList(HWND view);
HWND evmGetList(HWND view);
void evmRefresh();
void evmUpdateButtons(HWND view);
void evmGetSettings(int* detail, int* sort);
void evmApplySettings(int detail, int sort);
void evlSelectByKey(HWND view, uint32_t key);
