// The driver's own connection check and opening sequence against hwsim:
// the driver library "placed" in a folder of the test's own under TMPDIR
// (its INI file and monitor image beside it), the sample chips of
// tools/devgen.
#pragma once
#include "pod_test_util.h"

#include <devgen.h>
#include <exdrv.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

// A sample chip's device file.
inline std::string podSample(const char* chip) {
    return std::string(MVX_DEVICE_DIR) + "/" + chip + ".zjq";
}

inline const char kPodEntry[] = "usb#vid_0409&pid_01c0#P1#{0bba41a1-63f1-4f58-bf9c-47a01b7d4796}";

class PodSession : public PodSim {
  protected:
    void SetUp() override {
        PodSim::SetUp();
        dropMutex();
        const char* tmp = std::getenv("TMPDIR");
        std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/pod-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        cfg_set_module_path((dir + "/poddrv.so").c_str());
        std::filesystem::copy_file(hwsimtest::binDir() + "/poddrv.MON", dir + "/poddrv.MON");
    }
    void TearDown() override {
        PodSim::TearDown();
        cfg_set_module_path(nullptr);
        std::error_code ec;
        if (!dir.empty()) std::filesystem::remove_all(dir, ec);
    }
    void ini(const std::string& text) { std::ofstream(dir + "/poddrv.ini") << text; }
    // A device file built from devgen TEXT in TMPDIR.
    std::string chipFile(const std::string& text, const std::string& name = "chip.zjq") {
        std::vector<uint8_t> bytes;
        std::string err;
        EXPECT_TRUE(devgen::Build(text, bytes, err)) << err;
        const std::string p = dir + "/" + name;
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return p;
    }
    // ex_initexec with PATH and VDD, kept in `inf`.
    int32_t initexec(const std::string& path, uint8_t vdd = 1) {
        devPath = path;
        inf = ExInitInf{};
        inf.vdd_mode = vdd;
        inf.devfile_inf = devPath.c_str();
        char name[65] = "";
        return pod::ex_initexec(name, 0, &inf);
    }
    std::string dir, devPath;
    ExInitInf inf{};
};
