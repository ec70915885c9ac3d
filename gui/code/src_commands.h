// The code views' run-to, Change PC and data tip services: one place for
// the source and the disassembly window.
#pragma once
#include <mvxmfc.h>

#include <cstdint>
#include <string>

// Come Here to ADDRESS from VIEW (0xFFFFFFFF: 0xB01D reported): the run
// broadcast, the run dispatcher, a failure reported; the dispatcher's code.
uint32_t srcRunTo(HWND view, uint32_t address);
// The value text of EXPR as a watch row shows it, in the scope of FILE and
// LINE (null and 0: none); empty when it evaluates in neither syntax.
std::string srcTipValueText(const char* expr, const char* file, uint16_t line);
// The Event dialog on the event at ADDRESS; a beep and 0 when none is there.
int srcShowEventAt(uint32_t address);
