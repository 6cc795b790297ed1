/*
 * Turns a batch's samples and calibration into a text report, returned as a list of lines for the
 * caller to output. batchReportLines puts the title and any cancellation notice first, then the
 * calibration and band lines from recordLines, one line per sample, and the totals. Names, typed
 * counts, coefficients and error messages pass through oneLine, so that one list entry stays one
 * printed line. No state is kept between calls.
 */
#include "assessment/batch_report.h"

#include "assessment/posterior_command.h"
#include "common/format_settings.h"
#include "common/number_format.h"

#include <algorithm>

namespace orbela {

namespace {

// Texts in one line of the report: a line end in a name would start a new line.
std::string oneLine(std::string text)
{
    // CR LF turns into two spaces, as each character is replaced by itself and the length stays
    // the same.
    std::replace(text.begin(), text.end(), '\r', ' ');
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

// A sample without a band gives an empty text, so its line reads "band" with nothing after it.
std::string orEmpty(const std::optional<int> &band, const TriageBands &bands)
{
    return band ? bands.label(*band) : std::string();
}

std::vector<std::string> recordLines(const BatchCalibration &calibration, const TriageBands &bands)
{
    std::vector<std::string> lines;
    lines.push_back("Calibration: c = " + oneLine(calibration.c) + ", b = " + oneLine(calibration.b)
                    + ", a = " + oneLine(calibration.a));
    if (!calibration.uncertainty) {
        // This one line stands in for both the covariance line and the phi and k line.
        lines.push_back(std::string("Covariance, phi and k: ") + kCovarianceNotKnownNote
                        + "; no Merkle 83% limits");
    } else {
        const UncertaintyInput &u = *calibration.uncertainty;
        const CurveCovariance &v = u.covariance;
        // The matrix is symmetric, so six terms describe it: its upper triangle, row by row, in
        // the order c, b, a.
        lines.push_back("Covariance: Var(c) = " + formatGeneral(v.varC) + ", Cov(c,b) = "
                        + formatGeneral(v.covCB) + ", Cov(c,a) = " + formatGeneral(v.covCA)
                        + ", Var(b) = " + formatGeneral(v.varB) + ", Cov(b,a) = "
                        + formatGeneral(v.covBA) + ", Var(a) = " + formatGeneral(v.varA));
        // Automatic overdispersion: the covariance is scaled by phi where phi > 1.
        const double k = u.dispersion && *u.dispersion > 1 ? *u.dispersion : 1.0;
        // A phi of 2.5 gives k = 2.5; a phi of 0.8, or none, gives k = 1, so k never shrinks the
        // covariance.
        lines.push_back("phi = " + (u.dispersion ? formatGeneral(*u.dispersion) : "not defined")
                        + ", k = " + formatGeneral(k));
    }
    // With a decimal comma a label's own bounds are separated by "; ".
    const char *const between = formatSettings().decimalSeparator == ',' ? ", " : "; ";
    std::string bandList;
    for (int band = 0; band < bands.count(); ++band)
        bandList += (band ? between : "") + bands.label(band);
    lines.push_back("Bands: " + bandList);
    lines.push_back(std::string("Band rule: ") + bandRuleText(bands));
    return lines;
}

} // namespace

std::vector<std::string> batchReportLines(const std::vector<BatchRow> &rows,
                                          const BatchCalibration &calibration,
                                          const TriageBands &bands,
                                          const std::optional<BatchCancelled> &cancelled)
{
    std::vector<std::string> lines {"Batch of samples", ""};
    if (cancelled) {
        lines.push_back("The Count was cancelled after " + std::to_string(cancelled->counted)
                        + " of " + std::to_string(cancelled->total)
                        + " samples: the others are not estimated.");
        lines.push_back("");
    }
    for (const auto &line : recordLines(calibration, bands))
        lines.push_back(line);
    lines.push_back("");
    // Counted apart from rows.size(), because rows without an estimate are listed too.
    int estimated = 0;
    for (const auto &row : rows) {
        const SampleCount &count = row.count;
        // This start is shared by both outcomes, so a sample that failed still shows the counts it
        // was given.
        std::string line = oneLine(row.input.name) + ": " + oneLine(row.input.aberrations)
            + " aberrations in " + oneLine(row.input.cells) + " cells; ";
        if (!count.estimated()) {
            lines.push_back(line + "not estimated: " + oneLine(count.error));
            continue;
        }
        ++estimated;
        line += "yield " + count.yield + ", dose " + count.dose + " Gy (95% " + count.doseLcl
            + " - " + count.doseUcl + ")";
        // Only the lower limit is tested: the two limits are expected to be filled or empty
        // together.
        if (!row.merkleLcl.empty())
            line += ", Merkle 83% " + row.merkleLcl + " - " + row.merkleUcl;
        line += ", band " + orEmpty(row.band, bands);
        if (row.bandByUpperLimit)
            line += ", by upper limit " + bands.label(*row.bandByUpperLimit);
        // An unset value and false both add nothing; the first test also keeps an empty optional
        // from being read.
        if (row.straddles && *row.straddles)
            line += ", straddles a band limit";
        // The loop reads pAbove at each index of bands.limits, so it relies on this check that the
        // row's probabilities belong to these bands.
        if (row.hasProbabilitiesOf(bands)) {
            for (std::size_t i = 0; i < bands.limits.size(); ++i)
                line += ", " + probabilityLabel(bands.limits[i]) + " " + row.pAbove[i];
            if (row.bandByProbability)
                line += ", by probability " + bands.label(*row.bandByProbability);
        }
        lines.push_back(line);
    }
    lines.push_back("");
    lines.push_back("Samples: " + std::to_string(rows.size())
                    + ", estimated: " + std::to_string(estimated));
    // Indexed by band number from 0, so it must hold at least bands.count() entries; a band
    // without samples is still listed, with 0.
    const std::vector<int> counts = countPerBand(rows, bands);
    for (int band = 0; band < bands.count(); ++band)
        lines.push_back("Band " + bands.label(band) + ": "
                        + std::to_string(counts[static_cast<std::size_t>(band)]));
    return lines;
}

} // namespace orbela
