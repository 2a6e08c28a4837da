/*
 * Formats a message into one string and hands it to the platform with its kind, which alone tells
 * a note from a refusal.
 */
#include "Notes.h"

#include "PrintfString.h"

#include <cstdarg>

void note(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = vprintfString(format, args);
    va_end(args);
    platformNote(text, NoteKind::note);
}

void refusalNote(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = vprintfString(format, args);
    va_end(args);
    platformNote(text, NoteKind::refusal);
}
