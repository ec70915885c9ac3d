// The event dialogs driven as a person does in an acceptance session: a
// dialog by its caption, its controls by id, clicks, and fields typed a key
// at a time.
#pragma once
#include "accept_session.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace accept {

template <class Base> class EventDialogDriver : public Base {
  public:
    // The shown dialog captioned TITLE.
    std::optional<guidrive::Win> top(const std::string& title) {
        for (const guidrive::Win& w : this->gui->windows())
            if (!w.parent && w.visible && w.text == title && w.cls == "#32770") return w;
        return std::nullopt;
    }
    std::optional<guidrive::Win> ctlOf(const std::string& title, int id) {
        auto d = top(title);
        return d ? this->gui->control(*d, id) : std::nullopt;
    }
    // The control's text without its mnemonic marks; "?" without it.
    std::string textOf(const std::string& title, int id) {
        auto c = ctlOf(title, id);
        if (!c) return "?";
        std::string t = c->text;
        t.erase(std::remove(t.begin(), t.end(), '&'), t.end());
        return t;
    }
    bool clickIn(const std::string& title, int id) {
        std::optional<guidrive::Win> c;
        if (!guidrive::waitUntil(
                [&] { return (c = ctlOf(title, id)) && c->visible && c->enabled; }))
            return false;
        if (this->screen->titleAt(c->r.cx(), c->r.cy()) != title) {
            raise(title);
            c = ctlOf(title, id);
            if (!c) return false;
        }
        this->screen->click(c->r);
        return true;
    }
    // Dialog TITLE brought to the top by a click on a bare spot of it that
    // shows (a window manager may stack a dialog just opened under the one
    // clicked to open it).
    void raise(const std::string& title) {
        auto d = top(title);
        if (!d) return;
        std::vector<guidrive::Rect> kids;
        for (const guidrive::Win& w : this->gui->windows())
            if (w.parent == d->hwnd && w.visible) kids.push_back(w.r);
        const auto bare = [&](int x, int y) {
            for (const guidrive::Rect& r : kids)
                if (x >= r.x - 2 && x < r.x + r.w + 2 && y >= r.y - 2 && y < r.y + r.h + 2)
                    return false;
            return this->screen->titleAt(x, y) == title;
        };
        for (int y = d->r.y + 3; y < d->r.y + d->r.h - 3; y += 6)
            for (int x = d->r.x + 3; x < d->r.x + d->r.w - 3; x += 6)
                if (bare(x, y)) {
                    this->screen->click(x, y);
                    guidrive::waitUntil(
                        [&] {
                            auto t = top(title);
                            return t && this->screen->titleAt(t->r.cx(), t->r.cy()) == title;
                        },
                        3000);
                    return;
                }
    }
    // DIALOG's Add Event... (701) clicked until the Event dialog EV adding
    // for it shows.
    bool openAddEvent(const std::string& dialog, const std::string& ev) {
        return guidrive::waitUntil([&] {
            if (ctlOf(ev, 102)) return true;
            clickIn(dialog, 701);
            return guidrive::waitUntil([&] { return ctlOf(ev, 102).has_value(); }, 3000);
        });
    }
    // The field emptied with the keys and TEXT typed; the shown text is
    // waited for (a combo box may complete what is typed). A busy window
    // manager may let a click pass and the keys go elsewhere: the field is
    // clicked and filled again, three times at most.
    bool fill(const std::string& title, int id, const std::string& text) {
        for (int attempt = 0; attempt < 3; ++attempt)
            if (fillOnce(title, id, text)) return true;
        return false;
    }
    bool fillOnce(const std::string& title, int id, const std::string& text) {
        if (!clickIn(title, id)) return false;
        guidrive::waitUntil([&] { auto d = top(title); return d && d->active; }, 3000);
        for (int tries = 0; tries < 3 && !textOf(title, id).empty(); ++tries) {
            this->screen->key("End");
            for (size_t i = textOf(title, id).size(); i > 0; --i)
                this->screen->key("BackSpace");
            guidrive::waitUntil([&] { return textOf(title, id).empty(); }, 3000);
        }
        if (!textOf(title, id).empty()) return false;
        // A key at a time, each waited for: a combo box may complete the
        // text from its list before all of it is typed.
        for (size_t i = 0; i < text.size() && textOf(title, id) != text; ++i) {
            const std::string typed = text.substr(0, i + 1);
            this->screen->type(text.substr(i, 1));
            if (!guidrive::waitUntil([&] { return textOf(title, id).rfind(typed, 0) == 0; }, 5000))
                return false;
        }
        return guidrive::waitUntil([&] { return textOf(title, id) == text; }, 5000);
    }
    // Button ID of dialog FROM pressed until dialog TITLE shows control WANT
    // (a busy window manager may let a click pass).
    bool opens(const std::string& from, int id, const std::string& title, int want) {
        return guidrive::waitUntil([&] {
            if (ctlOf(title, want)) return true;
            clickIn(from, id);
            return guidrive::waitUntil([&] { return ctlOf(title, want).has_value(); }, 3000);
        });
    }
};

} // namespace accept
