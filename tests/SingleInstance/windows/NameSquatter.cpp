// Another program that holds a name before the updater starts, for the end-to-end tests:
//   NameSquatter NAME RULE
// makes a mutex NAME with the access rule RULE (SDDL; {SID} stands for the user's SID in both),
// says "held" on standard output, and holds it until its standard input ends.
#include "Squatter.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: NameSquatter NAME RULE\n");
        return 2;
    }
    const Squatter squatter(Squatter::Kind::mutex, juce::String::fromUTF8(argv[1]), juce::String::fromUTF8(argv[2]));
    if (!squatter.held())
    {
        std::fprintf(stderr, "NameSquatter: cannot make %s (error %lu)\n", argv[1], squatter.error());
        return 1;
    }
    std::printf("held\n");
    std::fflush(stdout);
    while (std::getchar() != EOF)
    {
    }
    return 0;
}
