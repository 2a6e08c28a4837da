#pragma once

#include <string>

// What the program has to say outside its window: one line each, printf-formatted, which the
// program's name begins. Each platform puts it where its users and their tools look for it.

// Something the program met while it runs and goes on: standard error; on Windows also the
// debugger's output (OutputDebugString), where a program without a console is heard.
void note(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Why the program does not start: as a note, and where a program's standard error is no one's to
// read (Windows), in a message box as well, which returns once the user has closed it.
void refusalNote(const char* format, ...) __attribute__((format(printf, 1, 2)));

enum class NoteKind
{
    note,
    refusal,
};
// Defined by each platform (App/<platform>/Notes): puts one note's text, without the program's
// name, where that platform's users look for it.
void platformNote(const std::string& text, NoteKind kind);
