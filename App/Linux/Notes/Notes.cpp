#include "Notes.h"

#include "PrintfString.h"

#include <cstdarg>
#include <cstdio>

namespace
{
void writeLine(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

void writeLine(const char* format, va_list args)
{
    std::fprintf(stderr, KRM_MESSAGE_PREFIX "%s\n", vprintfString(format, args).c_str());
}
} // namespace

void note(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    writeLine(format, args);
    va_end(args);
}

// Standard error is where a refusal is read on Linux too: in the terminal that started the
// program, or in the session's journal.
void refusalNote(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    writeLine(format, args);
    va_end(args);
}
