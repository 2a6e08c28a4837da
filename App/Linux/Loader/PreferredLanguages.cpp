#include "PreferredLanguages.h"

#include <cstdlib>
#include <cstring>

namespace
{
// The locale variables that name the language of messages, strongest first; the first one
// set is the user's language after the list in LANGUAGE.
const char* const localeVariables[] = { "LC_ALL", "LC_MESSAGES", "LANG" };

// The variables are the user's and may hold malformed UTF-8: decoded character by character and
// encoded again, which the framework's plain UTF-8 conversion does not do (it sizes its copy by
// the decoded characters, then copies the raw bytes, and overruns the heap on such text).
juce::String decoded(const char* value)
{
    return juce::String(juce::CharPointer_UTF8(value), std::strlen(value));
}
} // namespace

juce::StringArray preferredLanguages()
{
    juce::StringArray names;
    if (const char* language = std::getenv("LANGUAGE"))
        names.addTokens(decoded(language), ":", "");
    for (const char* variable : localeVariables)
    {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0')
        {
            names.add(decoded(value));
            break;
        }
    }
    return canonicalLanguages(names);
}
