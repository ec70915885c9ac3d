// pod_kclient: a program that debugs through the kernel and its default
// driver, one command a line on standard input, one answer a line:
//   open                -> rc of DbgOpenConnection(null)
//   init PATH [VDD]     -> rc of DbgInit with the device file PATH
//   regset ID VALUE     -> rc of RegSetData (mode 0, one register; hex)
//   regget ID           -> rc VALUE of RegGetData
//   ver                 -> rc, then the executor and monitor texts
//   exit                -> DbgExit
//   quit                -> ends the program (the driver's detach runs)
#include <exdrv.h>
#include <mvxcore.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

int main() {
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string cmd;
        in >> cmd;
        char out[256] = "err";
        if (cmd == "open") {
            std::snprintf(out, sizeof out, "%04x", unsigned(DbgOpenConnection(nullptr)));
        } else if (cmd == "init") {
            std::string path;
            unsigned vdd = 1;
            in >> path >> vdd;
            DbgInitArg arg{};
            arg.devfile = path.c_str();
            arg.vdd_mode = uint8_t(vdd);
            std::snprintf(out, sizeof out, "%04x", unsigned(DbgInit(&arg)));
        } else if (cmd == "regset" || cmd == "regget") {
            std::string id, value = "0";
            in >> id >> value;
            const uint16_t i = uint16_t(std::strtoul(id.c_str(), nullptr, 16));
            uint32_t v = uint32_t(std::strtoul(value.c_str(), nullptr, 16));
            const ErrCode rc = cmd == "regset" ? RegSetData(0, 1, &i, &v) : RegGetData(0, 1, &i, &v);
            std::snprintf(out, sizeof out, "%04x %x", unsigned(rc), v);
        } else if (cmd == "ver") {
            DbgVerInfo v{};
            const ErrCode rc = DbgGetVer(&v);
            std::snprintf(out, sizeof out, "%04x|%.48s|%.48s", unsigned(rc), v.executor, v.monitor);
        } else if (cmd == "quit") {
            break;
        } else if (cmd == "exit") {
            DbgExit();
            std::snprintf(out, sizeof out, "ok");
        }
        std::cout << out << std::endl;
    }
    return 0;
}
