/*
 * Reduces the repeated runs of a benchmark to median and range, turns numbers into text and writes
 * finished table rows; both print overloads end in row, so the column layout is kept in one place.
 */
#include "Figures.h"

#include "PrintfString.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Figures
{
namespace
{
constexpr int digitsPerGroup = 3;

void row(const std::string& figure, const std::string& measured, const std::string& target, const char* met)
{
    std::printf("| %s | %s | %s | %s |\n", figure.c_str(), measured.c_str(), target.c_str(), met);
    // Flushed row by row: output to a pipe or file is otherwise held back, and lost if a later
    // measurement is killed.
    std::fflush(stdout);
}
} // namespace

Summary summarise(std::vector<double> values)
{
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    // An even count has no middle value: 1, 2, 4, 9 gives (2 + 4) / 2 = 3.
    const double median = values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
    return { median, values.front(), values.back() };
}

std::string spread(const Summary& summary, const char* pattern)
{
    return printfString(pattern, summary.median) + " (" + printfString(pattern, summary.min) + "–"
           + printfString(pattern, summary.max) + ")";
}

std::string grouped(double value)
{
    std::string digits = std::to_string(std::llround(value));
    // Goes from the right, so an insertion never shifts a place still to come: 1234567 gets commas
    // at 4, then 1.
    for (int at = static_cast<int>(digits.size()) - digitsPerGroup; at > 0; at -= digitsPerGroup)
        digits.insert(static_cast<size_t>(at), ",");
    return digits;
}

void print(const std::string& figure, const std::string& measured, const std::string& target, bool met)
{
    row(figure, measured, target, met ? "yes" : "**no**");
}

void print(const std::string& figure, const std::string& measured)
{
    row(figure, measured, "—", "—");
}
} // namespace Figures
