// The input-history table and the combo-box history list.
#include "hist.h"

#include "envstore.h"
#include "hmem.h"
#include "root.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

#pragma pack(push, 1)
// Keeps recently entered texts per kind, newest first, in two forms: a shared table of memory
// handles hung on the root, and the CInputHistory string list that a window can pour into a combo
// box. Table functions lock the block through withTable, find the kind's entry and work on its
// handles, so histCreate has to run before anything can be stored. Each text is a separate memory
// block owned by the slot holding its handle. The save and load functions at the end carry either
// form to and from numbered keys in an environment store.
struct Entry {
    int16_t kind; // 0 = free
    uint8_t count;
    uint32_t texts[HIST_TEXTS];
};
#pragma pack(pop)

HGLOBAL table() {
    return rootGetTyped(ROOT_TYPE_HIST);
}

// Runs FN on the locked table and unlocks it afterwards, so entry pointers must not outlive the
// callback. When the lock fails, FN is not called and DFLT is the result; callers choose DFLT to
// match their own failure or empty value.
template <class R, class F> R withTable(R dflt, F fn) {
    HGLOBAL h = table();
    auto* e = static_cast<Entry*>(hmemLock(h));
    if (!e) return dflt;
    R r = fn(e);
    hmemUnlock(h);
    return r;
}

// The kind's entry (a free one assigned when ASSIGN); null when none.
Entry* entryOf(Entry* e, uint16_t kind, bool assign) {
    // Kind 0 marks a free entry, so looking it up would match an unused one.
    if (kind == 0) return nullptr;
    for (int i = 0; i < HIST_ENTRIES; ++i)
        if (uint16_t(e[i].kind) == kind) return &e[i];
    if (!assign) return nullptr;
    for (int i = 0; i < HIST_ENTRIES; ++i)
        if (e[i].kind == 0) {
            // The entry stays with this kind until the table is destroyed; clearing the kind only
            // empties it. Once every entry is taken, a new kind gets null.
            e[i] = Entry{int16_t(kind), 0, {}};
            return &e[i];
        }
    return nullptr;
}

// Returns a new block that the caller must store or free, or a null handle on failure. Longer text
// is cut to HIST_TEXT_MAX - 1 characters, which is what histGetEntry's buffer can hold.
HGLOBAL copyText(const char* text) {
    const size_t n = std::min(std::strlen(text), size_t(HIST_TEXT_MAX - 1));
    HGLOBAL h = hmemAlloc(GHND, uint32_t(n + 1));
    auto* p = static_cast<char*>(hmemLock(h));
    if (!p) {
        if (h) hmemFree(h);
        return HGLOBAL();
    }
    std::memcpy(p, text, n);
    p[n] = 0;
    hmemUnlock(h);
    return h;
}

bool sameText(uint32_t h, const char* text) {
    HGLOBAL g(h);
    auto* p = static_cast<const char*>(hmemLock(g));
    if (!p) return false;
    const bool eq = std::strcmp(p, text) == 0;
    hmemUnlock(g);
    return eq;
}

// The slot is packed (unaligned): taken and cleared by value.
void freeText(uint32_t h) {
    HGLOBAL g(h);
    hmemRelease(&g);
}

} // namespace

int histCreate() {
    if (table()) return 0;
    // GHND zeroes the block, which makes every entry free with no texts.
    HGLOBAL h = hmemAlloc(GHND, sizeof(Entry) * HIST_ENTRIES);
    if (!h) return -1;
    if (rootSetTyped(ROOT_TYPE_HIST, h) != 0) {
        hmemFree(h);
        return -1;
    }
    return 0;
}

void histDestroy() {
    HGLOBAL h = table();
    if (!h) return;
    // The texts go first, since the table holds their only handles. All slots are scanned, not
    // just those below the count.
    withTable(0, [](Entry* e) {
        for (int i = 0; i < HIST_ENTRIES; ++i)
            for (int j = 0; j < HIST_TEXTS; ++j)
                if (const uint32_t t = e[i].texts[j]) {
                    freeText(t);
                    e[i].texts[j] = 0;
                }
        return 0;
    });
    hmemRelease(&h);
    // Clearing the root's handle lets histCreate build a new table later.
    rootSetTyped(ROOT_TYPE_HIST, HGLOBAL());
}

// Inserts a copy of TEXT at POS, or after the last text when POS lies beyond it. With 3 texts and
// POS 1, two handles shift up and the count becomes 4. Equal texts are not looked for here;
// histAddEntry does that.
int histInsertEntry(uint16_t kind, int32_t pos, const char* text) {
    if (pos < 0 || pos >= HIST_TEXTS || !text) return -1;
    return withTable(-1, [&](Entry* e) {
        Entry* k = entryOf(e, kind, true);
        if (!k) return -1;
        // Copied before the list is touched, so a failed allocation loses no stored text.
        HGLOBAL h = copyText(text);
        if (!h) return -1;
        // A full list gives up its last, oldest text, freeing its block before the handle is
        // overwritten.
        if (k->count >= HIST_TEXTS) {
            freeText(k->texts[HIST_TEXTS - 1]);
            k->texts[HIST_TEXTS - 1] = 0;
            k->count = HIST_TEXTS - 1;
        }
        if (pos < k->count)
            std::memmove(&k->texts[pos + 1], &k->texts[pos], (k->count - pos) * sizeof(uint32_t));
        else
            pos = k->count;
        k->texts[pos] = h.v;
        ++k->count;
        return 0;
    });
}

// Only handles move, no text is copied. In A B C D, moving 3 to 0 gives D A B C, and moving 0 to 2
// gives B C A D. Both positions must hold a text.
int histMoveEntry(uint16_t kind, int32_t to, int32_t from) {
    if (to < 0 || to >= HIST_TEXTS || from < 0 || from >= HIST_TEXTS) return -1;
    return withTable(-1, [&](Entry* e) {
        Entry* k = entryOf(e, kind, false);
        if (!k || from >= k->count || to >= k->count) return -1;
        const uint32_t moved = k->texts[from];
        if (from > to)
            std::memmove(&k->texts[to + 1], &k->texts[to], (from - to) * sizeof(uint32_t));
        else
            std::memmove(&k->texts[from], &k->texts[from + 1], (to - from) * sizeof(uint32_t));
        k->texts[to] = moved;
        return 0;
    });
}

void histFind(uint16_t kind, const char* text, uint8_t* found, uint8_t* insert) {
    // HIST_TEXTS is one past the last valid index and stands for not found.
    uint8_t at = HIST_TEXTS;
    withTable(0, [&](Entry* e) {
        if (Entry* k = entryOf(e, kind, false))
            for (uint8_t i = 0; i < k->count; ++i)
                if (sameText(k->texts[i], text)) {
                    at = i;
                    break;
                }
        return 0;
    });
    if (found) *found = at;
    if (insert) *insert = at == HIST_TEXTS ? 0 : at;
}

int histAddEntry(uint16_t kind, const char* text) {
    if (!text) return -1;
    uint8_t found = 0, insert = 0;
    histFind(kind, text, &found, &insert);
    // A known text moves to the front instead of being stored twice; at position 0 there is
    // nothing to do.
    if (found < HIST_TEXTS) return found == 0 ? 0 : histMoveEntry(kind, 0, found);
    return histInsertEntry(kind, 0, text);
}

int histGetEntry(uint16_t kind, int32_t n, char* buf) {
    // Emptied before any check, so a caller that ignores the result, as envSaveHistory does, still
    // has a valid string. BUF must hold HIST_TEXT_MAX bytes.
    if (buf) buf[0] = 0;
    return withTable(-1, [&](Entry* e) {
        Entry* k = entryOf(e, kind, false);
        if (!k || n < 0 || n >= k->count || !buf) return -1;
        HGLOBAL g(k->texts[n]);
        auto* p = static_cast<const char*>(hmemLock(g));
        if (!p) return -1;
        std::snprintf(buf, HIST_TEXT_MAX, "%s", p);
        hmemUnlock(g);
        return 0;
    });
}

int histGetCount(uint16_t kind) {
    return withTable(0, [&](Entry* e) {
        Entry* k = entryOf(e, kind, false);
        return k ? int(k->count) : 0;
    });
}

void histClearKind(uint16_t kind) {
    withTable(0, [&](Entry* e) {
        if (Entry* k = entryOf(e, kind, false)) {
            for (int i = 0; i < k->count; ++i) {
                freeText(k->texts[i]);
                k->texts[i] = 0;
            }
            k->count = 0;
        }
        return 0;
    });
}

// ---- CInputHistory ----

void CInputHistory::removeEqual(const char* text) {
    // The comparison is exact, including case.
    m_list.erase(std::remove(m_list.begin(), m_list.end(), std::string(text)), m_list.end());
}

int CInputHistory::AddHead(const char* text) {
    if (!text) return 1;
    removeEqual(text);
    m_list.insert(m_list.begin(), text);
    // Drops the oldest texts from the tail until the list fits m_max.
    while (int(m_list.size()) > m_max)
        m_list.pop_back();
    return 1;
}

// Appends, so texts read newest first keep their order. A repeated text moves to the end: A B C
// plus A becomes B C A. When the list is full the new text is dropped, where AddHead would drop
// the oldest.
int CInputHistory::AddTailUnique(const char* text) {
    if (!text) return 1;
    removeEqual(text);
    if (int(m_list.size()) < m_max) m_list.emplace_back(text);
    return 1;
}

// The pointer belongs to the list and is good only until the list changes.
const char* CInputHistory::GetAt(int32_t n) const {
    if (n < 0 || n >= int(m_list.size())) return nullptr;
    return m_list[size_t(n)].c_str();
}

void CInputHistory::FillCombo(HWND combo) const {
    SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    for (const std::string& t : m_list)
        SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t.c_str()));
    // Selects the newest text; with an empty list there is no item to select.
    SendMessageA(combo, CB_SETCURSEL, 0, 0);
}

void CInputHistory::FillComboItem(HWND dlg, int id) const {
    if (HWND c = GetDlgItem(dlg, id)) FillCombo(c);
}

// ---- Saving and loading ----

int histNames(uint16_t kind, UINT* sectionId, UINT* prefixId) {
    UINT section = 0;
    // The low byte of the kind picks the section and the high byte the key prefix: 0x0102 gives
    // 4910 and 4940, while 0x0107 gives 4914 and the special prefix 4951. An unknown byte returns
    // -1 with the outputs untouched.
    switch (kind & 0xFF) {
    case 2: section = 4910; break;
    case 4: section = 4911; break;
    case 7: section = 4914; break;
    case 12: section = 4912; break;
    case 31: section = 4913; break;
    default: return -1;
    }
    UINT prefix = 0;
    switch (kind >> 8) {
    case 1: prefix = (kind & 0xFF) == 7 ? 4951 : 4940; break;
    case 2: prefix = 4941; break;
    case 3: prefix = 4945; break;
    default: return -1;
    }
    if (sectionId) *sectionId = section;
    if (prefixId) *prefixId = prefix;
    return 0;
}

namespace {

std::string keyName(UINT prefixId, int n) {
    char prefix[64] = {};
    LoadStringA(nullptr, prefixId, prefix, sizeof prefix);
    // Callers pass the slot index plus one, so the stored keys count from 1.
    return std::string(prefix) + std::to_string(n);
}

} // namespace

// Writes into the store's current section, which the caller must have set. Unused slots are
// written as empty texts, and an error does not stop the loop; the last one is returned.
int envSaveHistory(uint16_t kind, envStore* store) {
    UINT prefix = 0;
    if (histNames(kind, nullptr, &prefix) != 0) return -1;
    int rc = 0;
    for (int i = 0; i < HIST_TEXTS; ++i) {
        char text[HIST_TEXT_MAX] = {};
        histGetEntry(kind, i, text);
        const int r = envWriteNamedKey(store, keyName(prefix, i + 1).c_str(), text);
        if (r) rc = r;
    }
    return rc;
}

int envLoadHistory(uint16_t kind, envStore* store) {
    UINT prefix = 0;
    if (histNames(kind, nullptr, &prefix) != 0) return -1;
    // Done only after the kind is known to be valid, so a bad kind loses nothing.
    histClearKind(kind);
    for (int i = 0; i < HIST_TEXTS; ++i) {
        char text[HIST_TEXT_MAX + 1] = {};
        if (envReadNamedKey(store, keyName(prefix, i + 1).c_str(), text) != 0) {
            // A text store ends at the first key that cannot be read; a project store goes on to
            // the next number.
            if (store->kind == ENV_STORE_TEXT) break;
            continue;
        }
        // The highest position is cut back to the current count, so each text lands at the end and
        // the saved order survives. Empty texts are skipped, which closes gaps.
        if (text[0]) histInsertEntry(kind, HIST_TEXTS - 1, text);
    }
    return 0;
}

int envSaveHistList(uint16_t kind, envStore* store, const CInputHistory* list) {
    UINT prefix = 0;
    if (histNames(kind, nullptr, &prefix) != 0 || !list) return -1;
    int rc = 0;
    for (int i = 0; i < HIST_TEXTS; ++i) {
        // GetAt gives null past the end of the list, and those keys are written empty. Texts
        // beyond HIST_TEXTS are not saved.
        const char* t = list->GetAt(i);
        const int r = envWriteNamedKey(store, keyName(prefix, i + 1).c_str(), t ? t : "");
        if (r) rc = r;
    }
    return rc;
}

int envLoadHistList(uint16_t kind, envStore* store, CInputHistory* list) {
    UINT prefix = 0;
    if (histNames(kind, nullptr, &prefix) != 0 || !list) return -1;
    list->RemoveAll();
    for (int i = 0; i < HIST_TEXTS; ++i) {
        char text[HIST_TEXT_MAX + 1] = {};
        if (envReadNamedKey(store, keyName(prefix, i + 1).c_str(), text) != 0) {
            if (store->kind == ENV_STORE_TEXT) break;
            continue;
        }
        // AddTailUnique keeps the saved order, but a repeated text ends up at its later place.
        if (text[0]) list->AddTailUnique(text);
    }
    return 0;
}
