// The device and its instance API.
#include "device.h"
#include "zjqsim.h"

namespace zjqsim {

Device* createDevice() noexcept {
    Device* d = new (std::nothrow) Device;
    if (!d) return nullptr;
    if (!d->table.build()) {
        delete d;
        return nullptr;
    }
    d->table.attach(d->cpu, d->map, d->bus, d->decoder);
    d->decoder.attach(d->cpu, d->map, d->bus, d->decoder);
    return d;
}

void destroyDevice(Device* device) noexcept {
    delete device;
}

void connect(Device& device, const BcuCallbacks& cb) noexcept {
    device.bus.cb = cb;
    // The simulator calls these six; without any of them it cannot step.
    device.connected = cb.write8 && cb.write16 && cb.read8 && cb.read16 && cb.fetch8 && cb.fetch32;
}

bool connected(const Device& device) noexcept {
    return device.connected;
}

void set_mapping(Device& device, unsigned kind, unsigned first, unsigned last) noexcept {
    device.map.set(kind, first, last);
}

int step(Device& device, uint32_t* pc, uint8_t psw) noexcept {
    if (!device.connected || !pc) return 1;
    device.cpu.pc = *pc & kAddrMask;
    device.cpu.status = 0;
    device.bus.writePsw(psw);
    device.decoder.run(device.cpu.pc, device.bus);
    *pc = device.cpu.pc; // every write of the PC keeps it to 20 bits
    return device.cpu.status;
}

} // namespace zjqsim
