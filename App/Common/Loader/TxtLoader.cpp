#include "TxtLoader.h"

#include "Binary.h"
#include "PreferredLanguages.h"
#include "Table.h"

#include <algorithm>
#include <cstring>

TxtLoader* TxtLoader::m_pinstance = nullptr;

namespace
{
constexpr unsigned int englishIndex = 0;
// Where a subtag of a locale identifier ends, besides the identifier's end: "kok_IN" (Konkani)
// begins with "ko" and "frr_DE" (North Frisian) with "fr", yet neither is Korean or French.
constexpr const char* subtagEnds = "_-.@";

bool isLanguageOf(const juce::String& identifier, const juce::String& locale)
{
    if (!identifier.startsWithIgnoreCase(locale))
        return false;
    const juce::juce_wchar next = identifier[locale.length()];
    return next == 0 || juce::CharPointer_ASCII(subtagEnds).indexOf(next) >= 0;
}

// The first `target` at or after `from`; null when a zero byte comes first. Every embedded
// text ends in a zero byte, so the search never leaves the text.
const char* findByte(const char* from, char target)
{
    for (const char* p = from; *p != '\0'; ++p)
        if (*p == target)
            return p;
    return nullptr;
}

char escaped(char letter)
{
    switch (letter)
    {
        case 'r': return '\r';
        case 'n': return '\n';
        case 't': return '\t';
        case '"': return '"';
        case '\\': return '\\';
        default: return '\0';
    }
}

// The section that a header line opens. The order matters: a header is recognised by a
// substring anywhere in the line, so the longer names are tested before "LANG" and "STR".
TxtLoader::FlgTable headerSection(const char* line)
{
    if (std::strstr(line, "FONT_WIN") != nullptr)
        return TxtLoader::FLG_FONT_WIN;
    if (std::strstr(line, "FONT_MAC") != nullptr)
        return TxtLoader::FLG_FONT_MAC;
    if (std::strstr(line, "FONT_LINUX") != nullptr)
        return TxtLoader::FLG_FONT_LINUX;
    if (std::strstr(line, "LANG") != nullptr)
        return TxtLoader::FLG_LANG;
    if (std::strstr(line, "STR") != nullptr)
        return TxtLoader::FLG_STR;
    return TxtLoader::FLG_NONE;
}
} // namespace

TxtLoader::TxtLoader()
{
    Load(&language_txt_pointer, &language_txt_length, programFontSection, m_font, languageCount);
    Load(&language_txt_pointer, &language_txt_length, FLG_LANG, m_lang, languageCount);
}

void TxtLoader::createInstance()
{
    if (m_pinstance != nullptr)
        return;
    m_pinstance = new TxtLoader();
    m_pinstance->setLocale(m_pinstance->chkLocale());
}

TxtLoader* TxtLoader::getInstance()
{
    if (m_pinstance == nullptr)
        createInstance();
    return m_pinstance;
}

void TxtLoader::releaseInstance()
{
    delete m_pinstance;
    m_pinstance = nullptr;
}

void TxtLoader::setLocale(unsigned int index)
{
    if (index == m_locale || index >= (unsigned int) languageCount)
        return;
    m_locale = index;
    Load(index, FLG_STR, m_string, stringCount);
}

bool TxtLoader::isLocale(unsigned int index) const
{
    return index < (unsigned int) languageCount && m_available[index];
}

const juce::String& TxtLoader::getFont() const
{
    return getFont(m_locale);
}

const juce::String& TxtLoader::getFont(unsigned int index) const
{
    return index < (unsigned int) languageCount ? m_font[index] : m_empty;
}

const juce::String& TxtLoader::getLang(unsigned int index) const
{
    return index < (unsigned int) languageCount ? m_lang[index] : m_empty;
}

const juce::String& TxtLoader::getString(unsigned int index) const
{
    return index < (unsigned int) stringCount ? m_string[index] : m_empty;
}

unsigned int TxtLoader::chkLocale()
{
    for (bool& available : m_available)
        available = true;
    return matchLocale(preferredLanguages());
}

unsigned int TxtLoader::matchLocale(const juce::StringArray& identifiers)
{
    for (const juce::String& identifier : identifiers)
    {
        const juce::String text = identifier.substring(0, identifierLength);
        for (unsigned int j = 0; j < (unsigned int) languageCount; ++j)
            if (isLanguageOf(text, plangList[j].locale))
                return j;
    }
    return englishIndex;
}

juce::StringArray TxtLoader::programFonts()
{
    juce::String fonts[languageCount];
    Load(&language_txt_pointer, &language_txt_length, programFontSection, fonts, languageCount);
    return juce::StringArray(fonts, languageCount);
}

void TxtLoader::Load(unsigned int index, FlgTable section, juce::String* dest, int max)
{
    if (index >= (unsigned int) languageCount)
        return;
    Load(ptextList[index].pointer, ptextList[index].length, section, dest, max);
}

void TxtLoader::Load(const char* const* text, const int* length, FlgTable section,
                     juce::String* dest, int max)
{
    char line[lineSize];
    char out[lineSize];
    const char* position = *text;
    const char* const end = *text + *length;
    FlgTable current = FLG_NONE;
    int count = 0;

    while (position <= end)
    {
        const char* cr = findByte(position, '\r');
        const char* lf = findByte(position, '\n');
        const char* lineEnd;
        size_t lineLength;
        if (cr == nullptr && lf == nullptr)
        {
            lineEnd = position + std::strlen(position);
            lineLength = (size_t) (lineEnd - position);
        }
        else if (cr != nullptr && lf != nullptr)
        {
            // CR LF: the line stops before the first of the pair. Mixed line ends join the
            // lines between an LF and a later CR; the files keep to one kind.
            lineEnd = cr > lf ? cr : lf;
            lineLength = (size_t) (lineEnd - 1 - position);
        }
        else
        {
            lineEnd = cr != nullptr ? cr : lf;
            lineLength = (size_t) (lineEnd - position);
        }

        // A line longer than the buffer keeps its first lineSize - 1 bytes; the rest of it is
        // dropped and the next line is read as usual.
        lineLength = std::min(lineLength, (size_t) lineSize - 1);
        std::memcpy(line, position, lineLength);
        line[lineLength] = '\0';
        position = lineEnd + 1;

        if (line[0] == '\0' || line[0] == '\r' || line[0] == '\n' || line[0] == '#')
            continue;
        if (line[0] == ':')
        {
            if (std::strstr(line, "EOF") != nullptr)
                return;
            current = headerSection(line);
            continue;
        }
        if (current != section || count >= max)
            continue;
        Read(line, out);
        // Decoded and encoded again, so that malformed UTF-8 never reaches a String: the
        // framework's own conversions size a copy by the decoded characters and copy the raw
        // bytes, which overruns the heap on such text.
        dest[count++] = juce::String(juce::CharPointer_UTF8(out), std::strlen(out));
    }
}

void TxtLoader::Read(const char* line, char* out)
{
    // A line without a double quote is still an entry, with an empty text, so that the
    // entries after it keep their indices.
    const char* in = std::strchr(line, '"');
    int written = 0;
    if (in != nullptr)
    {
        ++in;
        while (*in != '\0' && *in != '"' && written < lineSize - 1)
        {
            const char resolved = in[0] == '\\' ? escaped(in[1]) : '\0';
            if (resolved != '\0')
            {
                out[written++] = resolved;
                in += 2;
            }
            else
            {
                out[written++] = *in++;
            }
        }
    }
    out[written] = '\0';
}
