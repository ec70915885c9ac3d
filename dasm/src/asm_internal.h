// Internal interfaces of the line assembler.
#pragma once
#include <cstdint>

// Expression errors.
constexpr uint16_t kExprSyntax = 8008, kExprDigit = 8009, kExprZero = 8010, kExprUnknown = 5004;

// Evaluates the expression at p in radix 16; on success stores its value and
// advances p to where the expression ended. Returns 0 or an expression error.
uint16_t exprEval(const char*& p, uint32_t& value);

// True for a character that ends a token.
bool isTokenEnd(char c);

// Case-insensitive comparison of s[0..n) with the NUL-terminated word.
bool sameWord(const char* s, int n, const char* word);
