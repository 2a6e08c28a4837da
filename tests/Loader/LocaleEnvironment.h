#pragma once

#include <cstdlib>
#include <optional>
#include <string>

// Sets the variables that name the user's language for one test (null: unset) and puts the
// previous values back when it goes out of scope.
class LocaleEnvironment
{
public:
    LocaleEnvironment(const char* language, const char* lcAll, const char* lcMessages,
                      const char* lang)
    {
        const char* values[variableCount] = { language, lcAll, lcMessages, lang };
        for (int i = 0; i < variableCount; ++i)
        {
            if (const char* old = std::getenv(names[i]))
                saved[i] = old;
            set(names[i], values[i]);
        }
    }

    ~LocaleEnvironment()
    {
        for (int i = 0; i < variableCount; ++i)
            set(names[i], saved[i] ? saved[i]->c_str() : nullptr);
    }

    LocaleEnvironment(const LocaleEnvironment&) = delete;
    LocaleEnvironment& operator=(const LocaleEnvironment&) = delete;

private:
    static constexpr int variableCount = 4;
    static constexpr const char* names[variableCount] = { "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG" };

    static void set(const char* name, const char* value)
    {
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }

    std::optional<std::string> saved[variableCount];
};
