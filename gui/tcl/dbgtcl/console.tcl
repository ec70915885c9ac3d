# The debugger's Tcl console: tkcon in the toplevel .tk1, embedded in the
# console window whose X window is $winhwnd. Commands typed run in tkcon's
# interpreter "slave", which gets the package MvCmd.
namespace eval ::tkcon {
    variable PRIV
    variable OPT
    set PRIV(root) .tk1
    set PRIV(showOnStartup) 1
    set PRIV(protocol) exit
    set OPT(showmenu) 0
    set OPT(usehistory) 0
    set OPT(exec) slave
}
package require tkcon

# tkcon makes its root with "toplevel" and manages it with "wm": ours lives
# inside the MDI window, which places, shows and names it.
proc ::tkcon::toplevel {w args} {
    if {$w eq $::tkcon::PRIV(root)} {
        return [::toplevel $w -use $::winhwnd {*}$args]
    }
    return [::toplevel $w {*}$args]
}
proc ::tkcon::wm {cmd w args} {
    if {$w eq $::tkcon::PRIV(root) &&
        $cmd in {withdraw deiconify iconify iconphoto title transient group}} {
        return
    }
    return [::wm $cmd $w {*}$args]
}

# What the debugger asks of tkcon beyond its own commands: "tkcon prompt"
# (the output that follows lands above the live prompt line) and
# "tkcon save FILE all".
rename ::tkcon ::tkcon::Command
proc ::tkcon {cmd args} {
    switch -- $cmd {
        prompt {
            if {![winfo exists $::tkcon::PRIV(console)]} { return }
            return
        }
        save {
            if {[llength $args] != 2} {
                return -code error "wrong # args: should be \"tkcon save filename type\""
            }
            return [::tkcon::Save [lindex $args 0] [lindex $args 1]]
        }
    }
    return [uplevel 1 [list ::tkcon::Command $cmd {*}$args]]
}

::tkcon::Init
# "exit" typed in the console closes the console window; "mdi" places it.
slave alias exit exit
slave alias mdi mdi
slave eval {
    package ifneeded winsend 1.0 {load {} Winsend}
    package require winsend
    load {} MvCmd
}
focus $::tkcon::PRIV(console)
