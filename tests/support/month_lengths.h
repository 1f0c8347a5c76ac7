// The length of every month of a common year (2023) and of a leap year (2024), for every
// check of a date against its month: the date dialogue's and the clock's end-of-month
// carry. Years are two digits of 2000..2099.
#pragma once

#include <ostream>
#include <vector>

namespace test {

struct MonthLength {
    int month, year, days;
};

inline std::ostream& operator<<(std::ostream& os, const MonthLength& m)
{
    return os << "month " << m.month << " of year " << m.year << " (" << m.days << " days)";
}

inline std::vector<MonthLength> month_lengths()
{
    constexpr int COMMON_YEAR = 23, LEAP_YEAR = 24;
    constexpr int COMMON[12] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    constexpr int LEAP[12] = { 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    std::vector<MonthLength> months;
    for (int month = 1; month <= 12; ++month) {
        months.push_back({ month, COMMON_YEAR, COMMON[month - 1] });
        months.push_back({ month, LEAP_YEAR, LEAP[month - 1] });
    }
    return months;
}

} // namespace test
