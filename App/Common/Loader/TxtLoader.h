#pragma once

#include "Table.h"

#include <juce_core/juce_core.h>

// Serves every text, font name and language name of the user interface in the current
// language, parsed from the embedded text files. A singleton; message thread only.
class TxtLoader
{
public:
    enum FlgTable
    {
        FLG_NONE = 0,
        FLG_FONT_WIN = 1,
        FLG_FONT_MAC = 2,
        FLG_LANG = 3,
        FLG_STR = 4,
        FLG_FONT_LINUX = 5
    };

    static constexpr int languageCount = ::languageCount; // the entries of the text table
    static constexpr int stringCount = 25;
    static constexpr int lineSize = 2048;
    // A preferred-language identifier is compared by at most this many characters.
    static constexpr int identifierLength = 15;

    static void createInstance();
    static TxtLoader* getInstance();
    static void releaseInstance();

    virtual ~TxtLoader() = default;

    unsigned int getLocale() const { return m_locale; }
    void setLocale(unsigned int index);
    bool isLocale(unsigned int index) const;
    const juce::String& getFont() const;
    const juce::String& getFont(unsigned int index) const;
    const juce::String& getLang(unsigned int index) const;
    const juce::String& getString(unsigned int index) const;

    unsigned int chkLocale();
    // The language index of the first identifier that starts with a language's locale
    // identifier (letter case ignored) followed by the end or a subtag's end ('_', '-', '.',
    // '@'); English when none does.
    static unsigned int matchLocale(const juce::StringArray& identifiers);
    // The section that names the font of each language: :FONT_LINUX, the families of the
    // program's own font folder, which it brings on every platform. :FONT_WIN and :FONT_MAC name
    // fonts of those systems, which a computer may lack; the program does not read them.
    static constexpr FlgTable programFontSection = FLG_FONT_LINUX;
    // The font of each language, in language order, as the program's font section names them.
    static juce::StringArray programFonts();

    // Parses one embedded text: the entries of `section`, in order, into dest[0 .. max).
    static void Load(const char* const* text, const int* length, FlgTable section,
                     juce::String* dest, int max);
    static void Load(unsigned int index, FlgTable section, juce::String* dest, int max);
    // Extracts the quoted text of one entry line into `out` (lineSize bytes), escapes resolved.
    static void Read(const char* line, char* out);

private:
    TxtLoader();

    static TxtLoader* m_pinstance;

    unsigned int m_locale = 0xFFFFFFFFu;
    juce::String m_empty;
    bool m_available[languageCount] = {};
    juce::String m_font[languageCount];
    juce::String m_lang[languageCount];
    juce::String m_string[stringCount];
};
