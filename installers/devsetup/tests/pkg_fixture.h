// A generated device-file package: two disks (the second in a subfolder),
// device files, a MICRO file, a DOC section, two registry keys, the
// agreement list and text, two exclusive products and a plain one.
// Needs only devgen: the acceptance tests use it too.
#pragma once
#include <devgen.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace pkgtest {

struct PkgOptions {
    bool uninstaller = true;
    std::string extraIni; // appended to ORQSETUP.INI
    int plainDefault = -1; // the plain product's default field; -1: "@"
};

inline void writeDevice(const std::string& path, const std::string& chip, int id) {
    const std::string text = "device\nchip " + chip + "\nsuffix " + chip.substr(chip.size() - 5) +
                             "\nseries 0\nversion 256\nedition none\ncn " + std::to_string(id) + "\n";
    std::vector<uint8_t> out;
    std::string err;
    EXPECT_TRUE(devgen::Build(text, out, err)) << err;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
}

inline void writeText(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Writes the package into DIR; the description's path.
inline std::string makePackage(const std::string& dir, const PkgOptions& o = {}) {
    writeText(dir + "/ORQSETUP.INI",
              "[ToolInfo]\nName=ZJQ0, dpk90000\nGroup=ORQ Tools\nAgree=1\n" +
                  std::string(o.uninstaller ? "UnInst=DFUNINST.EXE\n" : "") +
                  "[Product]\n"
                  "Product0=Device files A,-,-,4,-,-,1,1\n"
                  "Product1=Device files B,-,-,4,-,-,0,1\n"
                  "Product2=Micro data,-,-,4,-,-," +
                  (o.plainDefault < 0 ? std::string("@") : std::to_string(o.plainDefault)) + ",\n"
                  "[DirName]\nDir0=Root,@\nDir1=Devices,dev\nDir2=Data,DATA\n"
                  "[InfSect]\n"
                  "InfSect0=0,DFA,-,1,\n"
                  "InfSect1=1,DFB,-,1,\n"
                  "InfSect2=2,DOC,-,2,\n"
                  "InfSect3=2,MICRO,-,2,micro\n"
                  "[Regist0]\nRegist=0,ZJQ0.DEV\nKey0=Dir,(%0)\\DEV\nKey1=UPDA,Updated\n"
                  "[Regist1]\nRegist=2,ZJQ0.PM\nKey0=Name,ZJQ0\nKey1=Data,(%2)\\micro\n" +
                  o.extraIni);
    writeText(dir + "/SETUP.INF",
              "[Source Media Descriptions]\n"
              "\"2\",\"Disk 2\",\"DISK2.TAG\",\"disk2\"\n"
              "\"1\",\"Disk 1\",\"DISK1.TAG\",\"\"\n"
              "[Default File Settings]\n\"STF_BACKUP\"=\"\"\n"
              "[DFA]\n"
              "1,DFA0001.DEV,,,,,,,,,,,,,,80\n"
              "1,README.TXT,,,,,,,,,,,,,,5\n"
              "2,DFA0002.DEV,,,,,,,,,,DFA0002.DEV,,,,80\n"
              "[DFB]\n"
              "1,DFB0001.DEV,,,,,,,,,,,,,,80\n"
              "[DOC]\n1,MANUAL.TXT,,,,,,,,,,,,,,4\n"
              "[MICRO]\n"
              "1,sub\\MICRO.BIN,,,,,,,,,,MICRO.DAT,,,,4\n");
    // The line's first word names the agreement file.
    writeText(dir + "/SETUP.LST", "[Agree]\nAGREE.TXT=AGREE.TXT\n");
    writeText(dir + "/AGREE.TXT", "You agree.\r\n\x1a");
    writeText(dir + "/DISK1.TAG", "1");
    writeText(dir + "/disk2/DISK2.TAG", "2");
    writeText(dir + "/DFUNINST.EXE", "uninstaller");
    writeDevice(dir + "/DFA0001.DEV", "UPDA0001", 1);
    writeDevice(dir + "/DFB0001.DEV", "UPDB0001", 2);
    writeDevice(dir + "/disk2/DFA0002.DEV", "UPDA0002", 3);
    writeText(dir + "/README.TXT", "read");
    writeText(dir + "/MANUAL.TXT", "man");
    // The MICRO file beside every disk's device files, where the archive step looks.
    writeText(dir + "/sub/MICRO.BIN", "mcro");
    writeText(dir + "/disk2/sub/MICRO.BIN", "mcro");
    return dir + "/ORQSETUP.INI";
}

} // namespace pkgtest
