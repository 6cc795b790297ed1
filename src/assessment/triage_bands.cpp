/*
 * Sorts doses into half-open bands cut at ascending limits, names those bands and counts a batch's
 * samples in them. Typed limits come in through parseBandLimits, and the ascending order it
 * insists on is what bandOf's binary search and label's pairing of neighbouring limits rest on.
 * bandLimitsText turns the limits back into text of the form the parser reads.
 */
#include "assessment/triage_bands.h"

#include "assessment/batch_triage.h"
#include "common/errors.h"
#include "common/format_settings.h"
#include "common/number_format.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace orbela {

int TriageBands::bandOf(double dose) const
{
    // The index of the first limit above the dose is the band's number, so a dose on a limit goes
    // up: with limits 1 and 2, 0.9 is in band 0, 1 in band 1 and 2 in band 2.
    return static_cast<int>(std::upper_bound(limits.begin(), limits.end(), dose) - limits.begin());
}

std::string TriageBands::label(int band, LabelText text) const
{
    if (band < 0 || band >= count())
        throw std::out_of_range("no band " + std::to_string(band));
    const bool file = text == LabelText::File;
    auto bound = [&](double limit) {
        const std::string shown = formatGeneral(limit); // never grouped
        return file ? withFullStop(shown) : shown;
    };
    const std::string lower = band == 0 ? "0" : bound(limits[band - 1]);
    const std::string upper = band == count() - 1 ? (file ? "inf" : "\u221e") : bound(limits[band]);
    // "[0, 0,5)" would read as three numbers.
    const char *const between = !file && formatSettings().decimalSeparator == ',' ? "; " : ", ";
    return "[" + lower + between + upper + ") Gy";
}

std::optional<TriageBands> parseBandLimits(const std::string &text)
{
    TriageBands bands;
    bands.limits.clear();
    std::string token;
    auto take = [&]() -> bool {
        // Two separators in a row, as in "1; 2", leave an empty token between them, which is no
        // error.
        if (token.empty())
            return true;
        double value = 0;
        try {
            value = static_cast<double>(toReal(token));
        } catch (const ConversionError &) {
            try {
                value = static_cast<double>(toReal(token, '.'));
            } catch (const ConversionError &) {
                return false;
            }
        }
        token.clear();
        if (!std::isfinite(value) || value <= 0
            || (!bands.limits.empty() && value <= bands.limits.back()))
            return false;
        bands.limits.push_back(value);
        return true;
    };
    for (const char ch : text) {
        if (ch == ';' || ch == ' ' || ch == '\t') {
            if (!take())
                return std::nullopt;
        } else {
            token += ch;
        }
    }
    // The last number has no separator after it, so it is taken here.
    if (!take() || bands.limits.empty() || bands.limits.size() > 20)
        return std::nullopt;
    return bands;
}

std::string bandLimitsText(const TriageBands &bands)
{
    std::string text;
    for (const double limit : bands.limits)
        text += (text.empty() ? "" : "; ") + formatGeneral(limit);
    return text;
}

std::vector<int> countPerBand(const std::vector<BatchRow> &rows, const TriageBands &bands)
{
    std::vector<int> counts(static_cast<std::size_t>(bands.count()), 0);
    for (const auto &row : rows)
        if (row.band && *row.band >= 0 && *row.band < bands.count())
            ++counts[static_cast<std::size_t>(*row.band)];
    return counts;
}

} // namespace orbela
