// Helpers the key writer and the line writer share.
#pragma once
#include "prjkeys.h"

#include <string>

// The text of string resource ID ("" when there is none).
std::string prjRes(int id);
// Template ID filled with the texts.
std::string prjFill(int id, const char* t0, const char* t1, const char* t2);
// The rectangle form: left, top, width, height.
std::string prjRectText(const RECT* r);
// The string id of a show state's text.
int prjShowStateId(int state);
