/*
 * Decides for each report whether it is shown, and counts those held back. admit() updates one
 * tally per kind, and summary() later turns the tallies with hidden reports into lines of text,
 * without changing them.
 */
#include "report_limiter.h"

#include <cstdio>

namespace board {

namespace {

// What the summary line calls one report of a kind and several, and how it places them.
struct KindWords {
    const char* one;
    const char* several;
    const char* at;
};

KindWords words_of(ReportKind kind)
{
    switch (kind) {
    case ReportKind::UNKNOWN_ADDRESS:
        return { "access to an address no device model knows", "accesses to addresses no device model knows",
            "at" };
    case ReportKind::CLOCK_OFF:
        return { "use of a device whose clock is off", "uses of devices whose clock is off", "at pc" };
    case ReportKind::NOT_MODELLED:
        return { "setting that is not modelled", "settings that are not modelled", "at pc" };
    case ReportKind::FAULT: return { "fault", "faults", "at pc" };
    case ReportKind::OTHER: break;
    }
    return { "other report", "other reports", "at pc" };
}

} // namespace

bool ReportLimiter::admit(ReportKind kind, std::uint32_t address)
{
    // The kind is the array index, and the array is sized from OTHER, so OTHER must stay the last
    // enumerator.
    Tally& tally = tallies_[static_cast<std::size_t>(kind)];
    if (all_ || tally.shown < SHOWN_PER_KIND) {
        ++tally.shown;
        return true;
    }
    // Only the first hidden report sets `first`, while `last` follows each one. Of seven faults,
    // five are shown; the sixth sets both addresses and the seventh moves only `last`, leaving
    // hidden at 2.
    if (tally.hidden++ == 0)
        tally.first = address;
    tally.last = address;
    return false;
}

std::vector<std::string> ReportLimiter::summary() const
{
    std::vector<std::string> lines;
    for (std::size_t kind = 0; kind < KINDS; ++kind) {
        const Tally& tally = tallies_[kind];
        if (tally.hidden == 0)
            continue;
        const KindWords words = words_of(static_cast<ReportKind>(kind));
        char text[256];
        // A single hidden report has equal first and last addresses, so it gets a singular line
        // with one address.
        if (tally.hidden == 1) {
            std::snprintf(text, sizeof text, "1 more %s, not shown: %s 0x%08x (--all-reports shows it)",
                words.one, words.at, tally.first);
        } else {
            std::snprintf(text, sizeof text,
                "%llu more %s, not shown: the first %s 0x%08x, the last %s 0x%08x (--all-reports shows them "
                "all)",
                static_cast<unsigned long long>(tally.hidden), words.several, words.at, tally.first, words.at,
                tally.last);
        }
        lines.emplace_back(text);
    }
    return lines;
}

} // namespace board
