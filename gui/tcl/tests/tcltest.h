// Helpers of the Tcl tests: a script's result and a folder of the test's own.
#pragma once
#include <tcl.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace tcltest {

// The result, "ERR " before it when the script failed.
inline std::string eval(Tcl_Interp* interp, const std::string& script) {
    const int rc = Tcl_Eval(interp, script.c_str());
    return (rc == TCL_OK ? "" : "ERR ") + std::string(Tcl_GetStringResult(interp));
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A new folder of the test's own, removed with the object (the session's
// runtime folder must end as hwsim left it).
struct TempDir {
    TempDir() : dir(mvx_test_temp_dir("tcltest")) {}
    ~TempDir() {
        if (!dir.empty()) std::filesystem::remove_all(dir);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string dir;
};

} // namespace tcltest
