#pragma once

#include "assessment/curve_uncertainty_command.h"
#include "assessment/dose_posterior.h"
#include "common/fields.h"
#include "common/plain_fields.h"
#include "reports/report_text.h"

#include <optional>
#include <string>

namespace orbela {

// The dose-uncertainty window's posterior: its settings, its row in the methods table, its
// figures, its chart and its report lines. It runs after the window's Count, on the curve that
// Count used.

inline const char *const kUncMethodBayes = kUncMethodBayesRowName;
inline constexpr int kUncBayesRow = 5; // its row in the methods table
inline constexpr int kMaxThresholds = 6;
inline constexpr int kPosteriorFigureRows = 8; // mode .. equal-tailed upper; P(D > t) follow

struct PosteriorFields
{
    TextField &priorMax; // D_max [Gy]
    TextField &thresholds; // "1; 2"
    TextField &level; // in %
    Grid &figures; // columns quantity, value; rows 1..8 the figures, then one a threshold
    TextField &notes; // why there is no posterior, or that the prior cuts it off
    SeriesField &density, &hpdDensity; // the density, and its parts over the HPD region
};

void setUpPosteriorFields(PosteriorFields &p);
void clearPosteriorResults(PosteriorFields &p);

// The settings as typed; a bad field is a message naming it, and nothing.
std::optional<PosteriorSettings> readPosteriorSettings(const PosteriorFields &p, CommandUi &ui);

// After the window's Count gave `result`: the posterior of the count its fields show, into the
// methods table's Bayesian row, the figures and the chart. A posterior that cannot be computed
// says why in the notes and leaves "none" in the row; the reason goes into `result`'s messages.
std::optional<DosePosterior> posteriorCountCommand(PosteriorFields &p, CurveUncertaintyFields &f,
                                                   UncertaintyResult &result, CommandUi &ui,
                                                   Chart chart = Chart::Drawn);

void writePosteriorReport(const PosteriorFields &p, ReportView &report);

// What the user should know beside a computed posterior's figures, without the method's name: an
// HPD region in pieces (the pieces and the doses between them), the mode at D_max, or a D_max
// that cuts the HPD region off.
std::vector<std::string> posteriorNotes(const DosePosterior &posterior,
                                        const PosteriorSettings &settings);

// A probability as the window, the batch and orbela-calc show it.
std::string posteriorProbabilityText(double p);

// "P(D > 1 Gy)" with the threshold in the number format the user reads.
std::string probabilityLabel(double threshold);

struct PlainPosteriorFields
{
    PlainTextField priorMax, thresholds, level;
    PlainGrid figures {2, 1 + kPosteriorFigureRows + kMaxThresholds};
    PlainTextField notes;
    PlainSeries density, hpdDensity;

    PosteriorFields fields()
    {
        return {priorMax, thresholds, level, figures, notes, density, hpdDensity};
    }
};

} // namespace orbela
