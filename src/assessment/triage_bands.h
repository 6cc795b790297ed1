#pragma once

// The triage bands of a batch: their limits, labels and rule.

#include <optional>
#include <string>
#include <vector>

namespace orbela {

// The triage bands: [0, L1), [L1, L2), ..., [Ln, infinity) for ascending limits L1 < ... < Ln.
struct TriageBands
{
    std::vector<double> limits {1.0, 2.0};
    // A sample's band by its posterior rather than its dose: [L_i, L_i+1) where P(D > L_i) >= 0.5
    // and P(D > L_i+1) < 0.5, which is the band of the posterior's median (the median rule).
    bool byProbability = false;

    int count() const { return static_cast<int>(limits.size()) + 1; }
    // The band of a dose as computed (a negative dose is in the first band).
    int bandOf(double dose) const;

    enum class LabelText {
        // As the window and the report show it: "[0, 0.5) Gy", "[2, ∞) Gy"; with a decimal
        // comma the bounds are separated by a semicolon, "[0; 0,5) Gy".
        Shown,
        // ASCII with the full stop in every locale, for files other programs read:
        // "[0, 0.5) Gy", "[2, inf) Gy".
        File,
    };
    // Throws std::out_of_range for a band that is not one of these.
    std::string label(int band, LabelText text = LabelText::Shown) const;
};

// How the bands were assigned, as the report and the workbook record it.
inline const char *const kBandRuleByDose = "by dose";
inline const char *const kBandRuleByProbability
    = "by probability (the band of the posterior's median)";
inline const char *bandRuleText(const TriageBands &bands)
{
    return bands.byProbability ? kBandRuleByProbability : kBandRuleByDose;
}

inline const char *const kBandLimitsMessage
    = "The band limits must be doses in Gy above 0, in ascending order, separated by \";\" "
      "(at most 20). Please, change them.";

// The limits as typed: numbers separated by ";" or blanks, with the locale's decimal mark (or a
// full stop), ascending, above 0, at most 20; nothing when they are not.
std::optional<TriageBands> parseBandLimits(const std::string &text);
// The limits as the field shows them: "1; 2".
std::string bandLimitsText(const TriageBands &bands);

} // namespace orbela
