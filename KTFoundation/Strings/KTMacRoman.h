// Mac OS Roman, the framework's 8-bit system encoding: the table of its upper
// half and the conversions to and from Unicode and UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Byte that stands for a character Mac OS Roman lacks.
constexpr unsigned char kKTMacRomanSubstitute = 0x1A;

uint16_t KTMacRomanToUnicode(unsigned char byte);
// The Mac OS Roman byte of a UTF-16 unit, or kKTMacRomanSubstitute.
unsigned char KTUnicodeToMacRoman(uint16_t unit);

std::string KTMacRomanToUTF8(const char* text, size_t length);
