// Checks of path and file-name texts typed into the option dialogs.
#pragma once

// 1 when C (the first byte of a character, LEN its bytes) may stand in a
// file name: a letter, a digit, a whole UTF-8 character, or one of
// ! # $ % & ' ( ) - @ ^ _ ` { } ~ . * ?
int fdlgIsFileNameChar(const char* c, int* len);
// 1 when PATH is acceptable: only file-name characters and "/", no blank,
// no ":", no component beyond the host's name length.
int fdlgIsValidPath(const char* path);
