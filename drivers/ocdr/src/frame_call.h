// A frame call record from an export's code and arguments.
#pragma once
#include <drvframe.h>

#include <cstdint>
#include <initializer_list>

inline FrameCall ocdr_call(uint8_t code, std::initializer_list<uintptr_t> args) {
    FrameCall c{code, int(args.size()), {}, 0};
    int i = 0;
    for (uintptr_t a : args)
        c.a[i++] = a;
    return c;
}
