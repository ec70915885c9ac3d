// "winsend" among the interpreters of this process: "appname", "interps"
// and "send". Nothing outside the process is reached.
#include "dcl.h"

#include <map>
#include <string>

namespace {

// Lets the interpreters of this process find each other by name and run scripts in one another.
// Winsend_Init enters an interpreter under a generated name and adds the command; winsendCmd
// renames, lists or looks up entries in the shared table. The table doesn't own its interpreters:
// forget, called by Tcl on deletion, takes the entry out so that no dangling pointer stays behind.
std::map<std::string, Tcl_Interp*>& registry() {
    static std::map<std::string, Tcl_Interp*> r;
    return r;
}
// Counts up and is never reduced, so a generated name such as "interp2" isn't handed out a second
// time.
int g_next = 0;

// Searches by pointer, since the table is keyed by name; an empty result means not registered.
std::string nameOf(Tcl_Interp* interp) {
    for (const auto& [name, i] : registry())
        if (i == interp) return name;
    return {};
}

void forget(ClientData, Tcl_Interp* interp) {
    registry().erase(nameOf(interp));
}

int winsendCmd(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    static const char* const subs[] = {"appname", "interps", "send", nullptr};
    if (objc < 2) {
        Tcl_WrongNumArgs(interp, 1, objv, "option ?arg ...?");
        return TCL_ERROR;
    }
    int sub = 0;
    if (Tcl_GetIndexFromObj(interp, objv[1], subs, "option", 0, &sub) != TCL_OK) return TCL_ERROR;
    if (sub == 0) {
        if (objc > 3) {
            Tcl_WrongNumArgs(interp, 2, objv, "?name?");
            return TCL_ERROR;
        }
        if (objc == 3) {
            const std::string wanted = Tcl_GetString(objv[2]);
            auto it = registry().find(wanted);
            // Asking again for one's own name is allowed.
            if (it != registry().end() && it->second != interp) {
                Tcl_SetObjResult(interp, Tcl_ObjPrintf("application name \"%s\" is in use", wanted.c_str()));
                return TCL_ERROR;
            }
            // The old entry goes first, so an interpreter has one name at a time.
            registry().erase(nameOf(interp));
            registry()[wanted] = interp;
        }
        Tcl_SetObjResult(interp, Tcl_NewStringObj(nameOf(interp).c_str(), -1));
        return TCL_OK;
    }
    if (sub == 1) {
        Tcl_Obj* list = Tcl_NewListObj(0, nullptr);
        for (const auto& entry : registry())
            Tcl_ListObjAppendElement(interp, list, Tcl_NewStringObj(entry.first.c_str(), -1));
        Tcl_SetObjResult(interp, list);
        return TCL_OK;
    }
    if (objc < 4) {
        Tcl_WrongNumArgs(interp, 2, objv, "interpName arg ?arg ...?");
        return TCL_ERROR;
    }
    auto it = registry().find(Tcl_GetString(objv[2]));
    if (it == registry().end()) {
        Tcl_SetObjResult(interp, Tcl_ObjPrintf("no registered interpreter named \"%s\"", Tcl_GetString(objv[2])));
        return TCL_ERROR;
    }
    Tcl_Interp* target = it->second;
    // Joins the words after the name: "winsend send app set x 1" evaluates "set x 1" at global
    // level.
    Tcl_Obj* script = Tcl_ConcatObj(objc - 3, objv + 3);
    Tcl_IncrRefCount(script);
    // The script may delete its own interpreter; this keeps the memory valid until the result has
    // been read.
    Tcl_Preserve(target);
    const int rc = Tcl_EvalObjEx(target, script, TCL_EVAL_GLOBAL);
    Tcl_DecrRefCount(script);
    Tcl_Obj* result = Tcl_GetObjResult(target);
    // A copy, so the two interpreters don't share one result object.
    Tcl_SetObjResult(interp, Tcl_DuplicateObj(result));
    Tcl_Release(target);
    // Other codes, such as break or return, are reported as errors.
    return rc == TCL_OK ? TCL_OK : TCL_ERROR;
}

} // namespace

int Winsend_Init(Tcl_Interp* interp) {
    if (Tcl_PkgProvide(interp, "winsend", "1.0") != TCL_OK) return TCL_ERROR;
    // A repeated call keeps the present name and doesn't register the deletion callback twice.
    if (nameOf(interp).empty()) {
        registry()["interp" + std::to_string(++g_next)] = interp;
        Tcl_CallWhenDeleted(interp, forget, nullptr);
    }
    Tcl_CreateObjCommand(interp, "winsend", winsendCmd, nullptr, nullptr);
    return TCL_OK;
}
