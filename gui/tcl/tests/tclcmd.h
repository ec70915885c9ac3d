// An interpreter with the package for the command tests.
#pragma once
#include "dcl.h"

#include "tcltest.h"

namespace tcltest {

// A private interpreter with the package, as a console makes one; what its
// commands print goes into ::out.
inline Tcl_Interp* commandInterp() {
    dclInitMain();
    Tcl_Interp* i = Tcl_CreateInterp();
    EXPECT_EQ(dclInitInterp(i), 0);
    EXPECT_EQ(eval(i, "load {} MvCmd"), "");
    eval(i, "rename puts tcl_puts; proc puts {args} {lappend ::out [lindex $args end]}");
    return i;
}

} // namespace tcltest
