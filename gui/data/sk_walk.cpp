/*
 * Turns the call stack of the stopped program into the rows of the stack tree. skBuildList empties
 * the tree, counts the frames and walks from the stop PC to one depth after another, outermost
 * first. Frame rows go in at the head of the tree, so the innermost frame ends on top.
 * skUpdateInnermost changes the top frame's rows in place and relies on that order and on the
 * frame numbers stored by the build.
 */
#include "sk_walk.h"

#include "lv_list.h"
#include "va_edits.h"
#include "va_trim.h"

#include "app/frame.h"
#include "session/kif.h"
#include "util/hlst.h"
#include "util/nodelist.h"

#include <mvxcore.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

// kCut and kNoTrace still count as a frame, but kNoTrace ends the count; kNoLp lets a walk go on
// without an argument pointer.
constexpr uint32_t kNoTrace = 0xB02B, kCut = 0x6004, kNoLp = 0xB033;

// Text too long for the field is cut to N - 1 characters and stays terminated.
template <size_t N> void put(char (&dst)[N], const std::string& s) {
    std::snprintf(dst, N, "%s", s.c_str());
}

std::string trimmed(const char* name) {
    char t[SYM_NAME_MAX + 1] = {};
    std::snprintf(t, sizeof t, "%s", name);
    vaTrimBar(t);
    return t;
}

// The frame row of FUNC at LINE in FILE of PROG: "func(a,b)#line".
void frameRow(vaValueRec* rec, uint32_t prog, const char* file, const char* func, uint16_t line,
              const std::string& args, uint32_t returnAddress, uint16_t number) {
    vaClearRecord(rec);
    rec->status = uint8_t(VA_ST_VALID | VA_KIND_VAR);
    rec->attr = uint16_t(VA_AT_FRAME | VA_AT_FUNCTION | VA_AT_EXPANDED);
    rec->format = 16;
    const std::string name = trimmed(func);
    put(rec->text, name + "(" + args + ")#" + std::to_string(line));
    put(rec->var.kname, name);
    put(rec->var.baseName, name);
    char pname[SYM_NAME_MAX + 1] = {};
    std::string scope = file;
    // For example "walk.lmf$util.c"; without a program name the file stands alone.
    if (FioPno2Pname(prog, pname) == 0 && pname[0]) scope = std::string(pname) + "$" + file;
    put(rec->var.scopeFile, scope);
    put(rec->var.scopeFunc, func);
    rec->address = returnAddress;
    rec->var.scopeLine = number;
    rec->var.frame = number;
}

// One frame: its row at the head of the list, its locals below it.
void addFrameRows(HGLOBAL* tree, int position, int count, uint32_t pc, uint32_t returnAddress) {
    const uint32_t prog = kifAddrToProg(pc);
    char file[SYM_NAME_MAX + 1] = {}, func[SYM_NAME_MAX + 1] = {};
    uint16_t line = 0;
    if (kifGetLine(prog, pc, file, &line, func) != 0) return;
    // A function not found under its file is tried again under "-"; if both fail the frame gets no
    // row.
    if (kifGetArg(prog, file, func) != 0 && kifGetArg(prog, "-", func) != 0) return;
    std::string args;
    for (;;) {
        char name[SYM_NAME_MAX + 1] = {}, tag[SYM_NAME_MAX + 1] = {};
        uint32_t value = 0, type = 0, size = 0;
        uint8_t sclass = 0;
        if (kifRetArg(name, &value, &type, &sclass, &size, tag) != 0) break;
        args += (args.empty() ? "" : ",") + trimmed(name);
    }
    auto rec = std::make_unique<vaValueRec>();
    // POSITION counts from the outermost frame, depth from the innermost: with 3 frames, position
    // 0 is depth 2 and gets number 3.
    const int depth = count - 1 - position;
    frameRow(rec.get(), prog, file, func, line, args, returnAddress, uint16_t(depth + 1));
    const HGLOBAL frame = vaPrependRow(tree, rec.get());
    if (!frame) return;
    int32_t child = 1;
    lvListLocals(prog, file, func, line, true, uint16_t(depth), [&](const vaValueRec* local) {
        if (local->attr & VA_AT_ERROR) return vaPrependRow(tree, local) != HGLOBAL{};
        // A local already in the tree is passed over and uses up no child number.
        return vaFindEntry(local, *tree) || vaInsertChildRow(frame, local, child++);
    });
}

} // namespace

int skCountFrames() {
    int n = 0;
    while (n < SK_MAX_FRAMES) {
        char text[1024] = {};
        // The kernel takes the frame number as decimal text, counted from 1.
        const uint32_t rc = EtcGetStackFunc(kifCurProg(), std::to_string(n + 1).c_str(), text);
        if (rc != 0 && rc != kCut && rc != kNoTrace) break;
        ++n;
        if (rc == kNoTrace) break;
    }
    return n;
}

uint32_t skWalkFrames(int depth, uint32_t* ap, uint32_t* fp, uint32_t* pc) {
    *ap = *fp = 0;
    *pc = frmCore() ? frmCore()->GetStopPc() : 0;
    uint32_t rc = SymGetVap(0, 0, ap);
    if (rc != 0 && rc != kNoLp) return rc;
    if ((rc = SymGetVfp(0, 0, fp)) != 0) return rc;
    for (int i = 0; i < depth; ++i) {
        uint32_t a = 0, f = 0, p = 0;
        // Stepping into temporaries keeps the last frame reached in the outputs when a step fails.
        if ((rc = SymGetStack(kifAddrToProg(*pc), *ap, *fp, *pc, &a, &f, &p)) != 0) return rc;
        *ap = a;
        *fp = f;
        *pc = p;
    }
    return 0;
}

int32_t skBuildList(HWND view) {
    if (view) vaDropEdits(view);
    hlstFreeAll(vaEditHead(VA_TREE_STACK));
    HGLOBAL* tree = vaTreeHead(VA_TREE_STACK);
    vaDeleteAllRows(tree, nullptr);
    const int n = skCountFrames();
    if (n > 0) {
        uint32_t ap = 0, fp = 0, outer = 0;
        // One step beyond the outermost frame gives its return address. The result is not checked,
        // as the outputs hold the last PC reached.
        skWalkFrames(n, &ap, &fp, &outer);
        for (int d = n - 1; d >= 0; --d) {
            uint32_t pc = 0;
            if (skWalkFrames(d, &ap, &fp, &pc) != 0) break;
            addFrameRows(tree, n - 1 - d, n, pc, outer);
            // This frame's PC is where the next inner one returns to.
            outer = pc;
        }
    }
    return vaVisibleCount(*tree);
}

void skUpdateInnermost() {
    const uint32_t pc = frmCore() ? frmCore()->GetStopPc() : 0;
    char file[SYM_NAME_MAX + 1] = {}, func[SYM_NAME_MAX + 1] = {};
    uint16_t line = 0;
    if (kifGetLine(kifCurProg(), pc, file, &line, func) != 0) return;
    for (HGLOBAL n = *vaTreeHead(VA_TREE_STACK); n; n = gmlNext(n)) {
        vaLockedRow l(n);
        // Frame 2's own row precedes its locals, so the loop ends there.
        if (!l.d || l.d->rec.var.frame > 1) break;
        vaValueRec* r = &l.d->rec;
        if (r->attr & VA_AT_FRAME) {
            std::string text = r->text;
            text = text.substr(0, text.find('#')) + "#" + std::to_string(line);
            put(r->text, text);
        } else if (!(r->attr & VA_AT_ERROR)) {
            vaReevaluate(file, line, r, 0, 0);
        }
    }
}

void skClearAll() {
    hlstFreeAll(vaEditHead(VA_TREE_STACK));
    vaDeleteAllRows(vaTreeHead(VA_TREE_STACK), nullptr);
}
