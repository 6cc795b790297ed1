#include "assessment/batch_triage.h"

#include "assessment/count_beyond_grid.h"
#include "assessment/merkle_limits.h"
#include "assessment/posterior_command.h"

#include "common/errors.h"
#include "common/number_format.h"
#include "dose/count_command.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace orbela {

namespace {

double notNegative(double value)
{
    return value < 0 ? 0 : value;
}

} // namespace

// Joins the messages with " | " and puts a space between sentences that run together: "too
// small.Please" becomes "too small. Please". Only a full stop between a lower-case and an
// upper-case ASCII letter counts, so "0.5" stays whole.
std::string joinedMessages(const std::vector<std::string> &messages)
{
    std::string joined;
    for (const auto &message : messages) {
        if (!joined.empty())
            joined += " | ";
        // Input quoted in a message ("…" or '…') is left as it is.
        char quote = 0;
        // An apostrophe opens a quotation only at the start of a message or after a space, so the
        // one in "doesn't" does not switch the spacing off. A quotation that is never closed runs
        // to the end of its own message, as the state starts afresh with the next.
        for (std::size_t i = 0; i < message.size(); ++i) {
            const char c = message[i];
            if (quote && c == quote)
                quote = 0;
            else if (!quote && (c == '"' || (c == '\'' && (i == 0 || message[i - 1] == ' '))))
                quote = c;
            const bool quoted = quote != 0;
            joined += c;
            if (!quoted && c == '.' && i > 0 && message[i - 1] >= 'a' && message[i - 1] <= 'z'
                && i + 1 < message.size() && message[i + 1] >= 'A' && message[i + 1] <= 'Z')
                joined += ' ';
        }
    }
    return joined;
}

CurveTexts curveOf(const PlainMainFields &main)
{
    return readMainCurve(main);
}

SampleCount countSample(const CurveTexts &curve, const std::string &aberrations,
                        const std::string &cells)
{
    const CountTexts texts {curve.c, curve.b, curve.a, aberrations, cells};
    SampleCount result;
    CountResult count;
    std::vector<std::string> shown;
    try {
        count = countBeyondGrid(texts);
        shown = count.messages;
    } catch (const std::exception &error) {
        shown.push_back(error.what());
    }
    result.error = joinedMessages(shown);
    if (!result.estimated())
        return result;
    result.closedForm = count.closedForm;
    // Shown as the main window's Count shows them.
    result.yield = formatNumber(count.yield.yield, 4);
    result.countLcl = formatGeneral(count.yield.limits.lower);
    result.countUcl = formatGeneral(count.yield.limits.upper);
    showSampleDose(result, count.dose);
    return result;
}

void showSampleDose(SampleCount &sample, const DoseResult &dose)
{
    sample.dose = shownDoseText(dose.dose);
    sample.doseLcl = shownDoseText(dose.lower);
    sample.doseUcl = shownDoseText(dose.upper);
    sample.doseValue = notNegative(dose.dose.value_or(0));
    if (dose.curveIsQuadratic) {
        // Without a message, both limits were reached.
        sample.lclValue = notNegative(dose.lower.value_or(0));
        sample.uclValue = notNegative(dose.upper.value_or(0));
    }
}

void classifyRow(BatchRow &row, const TriageBands &bands)
{
    // Everything derived from the limits is cleared first, so a row without an estimate cannot
    // keep a band from an earlier classification.
    row.band.reset();
    row.bandByProbability.reset();
    row.bandByUpperLimit.reset();
    row.straddles.reset();
    if (!row.count.estimated())
        return;
    row.band = bands.bandOf(row.count.doseValue);
    if (row.posterior) {
        // The probabilities are recomputed from the stored posterior only when the limits have
        // changed. Both lists are rebuilt together, since they are read by the index of the limit.
        if (row.probabilityLimits != bands.limits) {
            row.probabilityLimits = bands.limits;
            row.pAboveValues.clear();
            row.pAbove.clear();
            for (double limit : bands.limits) {
                row.pAboveValues.push_back(posteriorAbove(*row.posterior, limit));
                row.pAbove.push_back(posteriorProbabilityText(row.pAboveValues.back()));
            }
        }
        // The median's band is recorded whichever rule is in force; it replaces the dose's band
        // only under the probability rule. A row without a posterior keeps the band of its dose.
        row.bandByProbability = bands.bandOf(row.posterior->median);
        if (bands.byProbability)
            row.band = row.bandByProbability;
    }
    // Merkle's interval where it is known, else the Poisson limits.
    const bool merkle = row.merkleLclValue && row.merkleUclValue;
    // Both limits come from the same interval: if Merkle's method gave only one, neither is used.
    const std::optional<double> lower = merkle ? row.merkleLclValue : row.count.lclValue;
    const std::optional<double> upper = merkle ? row.merkleUclValue : row.count.uclValue;
    if (upper)
        row.bandByUpperLimit = bands.bandOf(*upper);
    // With limits 1 and 2, an interval from 0.8 to 1.4 lies in bands 0 and 1 and straddles; one
    // from 1.1 to 1.9 does not.
    if (lower && upper)
        row.straddles = bands.bandOf(*lower) != bands.bandOf(*upper);
}

namespace {

// The posterior's probabilities of the band limits, as the uncertainty window computes them
// with its default prior and level; why there are none goes into the note.
void addPosterior(BatchRow &row, const CurveInUse &curve, std::int64_t X, std::int64_t N,
                  const TriageBands &bands)
{
    PosteriorSettings settings;
    // The band limits are the thresholds, so the probabilities come back one a limit, in the order
    // that pAbove is read.
    settings.thresholds = bands.limits;
    try {
        row.posterior = dosePosterior(curve, X, N, settings);
        // Records which limits the probabilities belong to; classifyRow then finds them current
        // and does not compute them again.
        row.probabilityLimits = bands.limits;
        row.pAboveValues = row.posterior->pAbove;
        for (double p : row.pAboveValues)
            row.pAbove.push_back(posteriorProbabilityText(p));
    } catch (const Error &e) {
        // The row has no posterior after a failure, so classifyRow falls back to the dose's band,
        // and the Count's results stand.
        row.note += (row.note.empty() ? "" : " | ") + std::string(kUncMethodBayes) + ": "
            + sentenceEnd(e);
    }
}

} // namespace

BatchRow computeRow(const CurveTexts &curve, const SampleInput &input, const TriageBands &bands,
                    const std::optional<BatchUncertainty> &uncertainty)
{
    BatchRow row;
    row.input = input;
    row.count = countSample(curve, input.aberrations, input.cells);
    // Below the curve at every dose the Count has no dose, but Merkle's set still bounds it.
    const bool belowCurve = row.count.error == kDataTooSmallMessage;
    if (row.count.estimated() || belowCurve) {
        // Merkle's limits need the covariance of exactly these coefficients.
        if (!uncertainty) {
            row.note = kCovarianceNotKnownNote;
        } else {
            UncertaintyInput in = uncertainty->curve();
            in.aberrations = toInteger(input.aberrations);
            in.cells = toInteger(input.cells);
            const UncertaintyResult result
                = evaluateUncertainty(in, uncertainty->covariance(),
                                      // the columns: Merkle's 83 % limits, no delta method
                                      UncertaintyMethods {MerkleLevels::Only83, false});
            const MerkleLimits &m = result.merkle83;
            if (m.doseLcl) {
                row.merkleLcl = uncertaintyDoseText(*m.doseLcl);
                row.merkleLclValue = std::max(*m.doseLcl, 0.0);
            }
            if (m.doseUcl) {
                row.merkleUcl = uncertaintyDoseText(*m.doseUcl);
                row.merkleUclValue = *m.doseUcl;
            }
            // Why a limit is missing: the messages of Merkle's method at this level.
            for (const auto &message : result.messages)
                if (message.find("Merkle") != std::string::npos
                    && (message.find("83") != std::string::npos || m.refused))
                    row.note += (row.note.empty() ? "" : " | ") + message;
            // A set in pieces: its limits hold doses outside it.
            if (const std::string pieces = merklePiecesNote(m); !pieces.empty())
                row.note += (row.note.empty() ? "" : " | ") + pieces;
            // A covariance Merkle's method refused is said once, by its message.
            if (result.covarianceUsable)
                addPosterior(row, result.curveInUse(), in.aberrations, in.cells, bands);
        }
    }
    if (row.count.estimated() && row.count.closedForm)
        row.note += (row.note.empty() ? "" : " | ") + std::string(kClosedFormNote);
    classifyRow(row, bands);
    return row;
}

} // namespace orbela
