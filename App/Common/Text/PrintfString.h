#pragma once

#include <cstdarg>
#include <string>

// printf into a string as long as the text needs; empty if formatting fails. The program, the
// test bus and the benchmarks all format through here. The format must match the arguments:
// screen texts, whose formats are translations, go through `formatted` (Formatted.h), which
// checks them first.
std::string printfString(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string vprintfString(const char* format, va_list args) __attribute__((format(printf, 1, 0)));
