#include "Notes.h"

#include <cstdio>

// Standard error is where a refusal is read on Linux too: in the terminal that started the
// program, or in the session's journal.
void platformNote(const std::string& text, NoteKind)
{
    std::fprintf(stderr, KRM_MESSAGE_PREFIX "%s\n", text.c_str());
}
