#pragma once

#include <string>
#include <vector>

// What every benchmark prints: one Markdown table row per figure,
// "| figure | measured | target | met? |", which bench/run.sh gathers into one table.
namespace Figures
{
struct Summary
{
    double median = 0.0;
    double min = 0.0;
    double max = 0.0;
};

Summary summarise(std::vector<double> values);
// "median (min–max)", each written with the printf pattern.
std::string spread(const Summary& summary, const char* pattern);

// 12345.6 -> "12,346" (values are not negative)
std::string grouped(double value);

// A figure measured against a target.
void print(const std::string& figure, const std::string& measured, const std::string& target, bool met);
// A figure that has no target of its own (a baseline, a detail).
void print(const std::string& figure, const std::string& measured);
} // namespace Figures
