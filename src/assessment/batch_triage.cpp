#include "assessment/batch_triage.h"

#include "assessment/count_beyond_grid.h"
#include "assessment/posterior_command.h"

#include "common/errors.h"
#include "common/format_settings.h"
#include "common/number_format.h"
#include "common/samples_csv.h"
#include "dose/count_command.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <string_view>

namespace orbela {

namespace {

// A column by its name in any case ("Sample", "ABERRATIONS"), as spreadsheets write headers.
std::size_t findColumn(const std::vector<std::string> &header, const char *name)
{
    auto lower = [](std::string text) {
        for (char &c : text)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return text;
    };
    std::optional<std::size_t> found;
    for (std::size_t i = 0; i < header.size(); ++i) {
        if (lower(header[i]) != name)
            continue;
        // Which copy holds the counts cannot be told: taking either could count the wrong one.
        if (found)
            throw std::runtime_error(std::string("the header names the column \"") + name
                                     + "\" twice");
        found = i;
    }
    if (!found)
        throw std::runtime_error(std::string("the samples file has no column \"") + name + "\"");
    return *found;
}

double notNegative(double value)
{
    return value < 0 ? 0 : value;
}

// The dose and its limits as the dose step computes them before it formats them, from the texts
// the yield step wrote. Called only after a Count that showed no message.
void computedDoses(PlainMainFields &plain, SampleCount &result)
{
    const std::int32_t X = toInteger(plain.Edit4.text());
    const std::int32_t n = toInteger(plain.Edit5.text());
    const double y = static_cast<double>(static_cast<Extended>(X) / static_cast<Extended>(n));
    const double c = coefficientOf(plain.Edit1);
    const double b = coefficientOf(plain.Edit2);
    const double a = coefficientOf(plain.Edit3);
    if (a == 0) {
        result.doseValue
            = b != 0 ? notNegative(static_cast<double>((static_cast<Extended>(y) - c) / b)) : 0;
        return;
    }
    result.doseValue = notNegative(doseForYield(y, a, b, c).value_or(0));
    const Extended cells = toReal(plain.Edit5.text());
    const double yL = static_cast<double>(toReal(plain.Edit10.text()) / cells);
    const double yU = static_cast<double>(toReal(plain.Edit11.text()) / cells);
    // Without a message, both limits were reached.
    result.lclValue = notNegative(doseForYield(yL, a, b, c).value_or(0));
    result.uclValue = notNegative(doseForYield(yU, a, b, c).value_or(0));
}

// Texts in one line of the report: a line end in a name would start a new line.
std::string oneLine(std::string text)
{
    std::replace(text.begin(), text.end(), '\r', ' ');
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

} // namespace

std::string withFullStop(const std::string &shown)
{
    const FormatSettings &format = formatSettings();
    std::string text;
    for (std::size_t i = 0; i < shown.size();) {
        const std::string &group = format.thousandsSeparator;
        if (!group.empty() && shown.compare(i, group.size(), group) == 0) {
            i += group.size();
            continue;
        }
        text += shown[i] == format.decimalSeparator ? '.' : shown[i];
        ++i;
    }
    return text;
}

namespace {

// Quoted only where RFC 4180 needs it: R, Python and spreadsheets read the rest as it stands.
std::string csvCell(const std::string &text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + '"';
}

// A text copied from the input or a message: one that a spreadsheet would take for a formula
// gets a leading apostrophe.
std::string csvText(const std::string &text)
{
    const bool formula = !text.empty()
        && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
    return csvCell(formula ? "'" + text : text);
}

// A count as typed: a whole number is written as one ("+5" as 5), so the column stays numeric
// for R and reads back as the same count; anything else is text.
std::string csvCount(const std::string &typed)
{
    try {
        return std::to_string(toInteger(typed));
    } catch (const ConversionError &) {
        return csvText(typed);
    }
}

// A result the row shows in the locale's number format, as a number.
std::string csvNumber(const std::string &shown)
{
    if (shown.empty())
        return shown;
    const std::string number = withFullStop(shown);
    try {
        toReal(number, '.');
        return number;
    } catch (const ConversionError &) {
        return csvText(shown); // not a number after all: kept as the text it is
    }
}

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
        lines.push_back(std::string("Covariance, phi and k: ") + kCovarianceNotKnownNote
                        + "; no Merkle 83% limits");
    } else {
        const UncertaintyInput &u = *calibration.uncertainty;
        const CurveCovariance &v = u.covariance;
        lines.push_back("Covariance: Var(c) = " + formatGeneral(v.varC) + ", Cov(c,b) = "
                        + formatGeneral(v.covCB) + ", Cov(c,a) = " + formatGeneral(v.covCA)
                        + ", Var(b) = " + formatGeneral(v.varB) + ", Cov(b,a) = "
                        + formatGeneral(v.covBA) + ", Var(a) = " + formatGeneral(v.varA));
        // Automatic overdispersion: the covariance is scaled by phi where phi > 1.
        const double k = u.dispersion && *u.dispersion > 1 ? *u.dispersion : 1.0;
        lines.push_back("phi = " + (u.dispersion ? formatGeneral(*u.dispersion) : "not defined")
                        + ", k = " + formatGeneral(k));
    }
    // With a decimal comma a label's own bounds are separated by "; ".
    const char *const between = formatSettings().decimalSeparator == ',' ? ", " : "; ";
    std::string bandList;
    for (int band = 0; band < bands.count(); ++band)
        bandList += (band ? between : "") + bands.label(band);
    lines.push_back("Bands: " + bandList);
    return lines;
}

} // namespace

std::string joinedMessages(const std::vector<std::string> &messages)
{
    std::string joined;
    for (const auto &message : messages) {
        if (!joined.empty())
            joined += " | ";
        // Input quoted in a message ("…" or '…') is left as it is.
        char quote = 0;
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

SampleCount countSample(const PlainMainFields &calibrated, const std::string &aberrations,
                        const std::string &cells)
{
    PlainMainFields plain = calibrated;
    MainFields main = plain.fields();
    RecordingUi ui;
    plain.Edit4.setText(aberrations);
    plain.Edit5.setText(cells);
    SampleCount result;
    std::vector<std::string> shown;
    try {
        result.closedForm = countEstimateBeyondGrid(main, ui);
        shown = ui.messages;
    } catch (const std::exception &error) {
        shown = ui.messages;
        shown.push_back(error.what());
    }
    result.error = joinedMessages(shown);
    if (!result.estimated())
        return result;
    result.yield = plain.Edit9.text();
    result.countLcl = plain.Edit10.text();
    result.countUcl = plain.Edit11.text();
    result.dose = plain.Edit6.text();
    result.doseLcl = plain.Edit7.text();
    result.doseUcl = plain.Edit8.text();
    computedDoses(plain, result);
    return result;
}

namespace {

// The encoding a header's bytes show where they are no UTF-8 (or ASCII) text: UTF-32 (its
// byte-order mark, or ASCII with three NULs a character), UTF-16 (its mark, or ASCII with one NUL
// a character, so that a third or more of the bytes are NULs); none for anything else.
const char *wideEncoding(const std::vector<std::string> &header, bool utf16Mark)
{
    std::string bytes;
    for (const std::string &field : header)
        bytes.append(bytes.empty() ? "" : ",").append(field);
    using namespace std::string_literals;
    if (bytes.starts_with("\xFF\xFE\0\0"s) || bytes.starts_with("\0\0\xFE\xFF"s))
        return "UTF-32";
    if (utf16Mark)
        return "UTF-16";
    const auto nuls = std::count(bytes.begin(), bytes.end(), '\0');
    if (nuls < 2 || std::size_t(nuls) * 3 < bytes.size())
        return nullptr;
    return bytes.find("\0\0\0"s) != std::string::npos ? "UTF-32" : "UTF-16";
}

std::runtime_error wideFile(const char *encoding)
{
    return std::runtime_error(std::string("the samples file is ") + encoding
                              + "; please save it as UTF-8 or ASCII CSV");
}

} // namespace

SampleReader::SampleReader(std::istream &in)
    : m_reader(new CsvReader(in))
{
    try {
        // The header is the first line that is not blank (the reader drops a byte-order mark).
        std::vector<std::string> header;
        // Read as bytes, UTF-16 is a header of unknown columns; say what it is instead.
        auto notUtf16 = [&] {
            if (m_reader->utf16())
                throw wideFile(wideEncoding(header, true));
        };
        try {
            do {
                if (!m_reader->next(header))
                    throw std::runtime_error("the samples file is empty");
                notUtf16();
            } while (header.size() == 1 && header[0].empty());
        } catch (const CsvRecordError &) {
            notUtf16();
            throw;
        }
        try {
            m_sample = findColumn(header, "sample");
            m_aberrations = findColumn(header, "aberrations");
            m_cells = findColumn(header, "cells");
        } catch (const std::runtime_error &) {
            // Without its mark, a wide encoding shows only in its NULs.
            if (const char *encoding = wideEncoding(header, false))
                throw wideFile(encoding);
            throw;
        }
    } catch (...) {
        delete m_reader;
        throw;
    }
}

SampleReader::~SampleReader()
{
    delete m_reader;
}

bool SampleReader::next(SampleInput &sample, std::string &error)
{
    std::vector<std::string> record;
    for (;;) {
        error.clear();
        try {
            if (!m_reader->next(record))
                return false;
        } catch (const CsvRecordError &malformed) {
            error = malformed.what();
            record.clear();
        }
        if (!error.empty() || !(record.size() == 1 && record[0].empty()))
            break; // not a blank line
    }
    auto field = [&](std::size_t column) {
        return column < record.size() ? record[column] : std::string();
    };
    sample = {field(m_sample), field(m_aberrations), field(m_cells)};
    if (error.empty() && record.size() <= std::max({m_sample, m_aberrations, m_cells}))
        error = "the line has fewer fields than the header";
    return true;
}

int TriageBands::bandOf(double dose) const
{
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

void classifyRow(BatchRow &row, const TriageBands &bands)
{
    row.band.reset();
    row.bandByProbability.reset();
    row.bandByUpperLimit.reset();
    row.straddles.reset();
    if (!row.count.estimated())
        return;
    row.band = bands.bandOf(row.count.doseValue);
    if (row.posterior) {
        if (row.probabilityLimits != bands.limits) {
            row.probabilityLimits = bands.limits;
            row.pAboveValues.clear();
            row.pAbove.clear();
            for (double limit : bands.limits) {
                row.pAboveValues.push_back(posteriorAbove(*row.posterior, limit));
                row.pAbove.push_back(posteriorProbabilityText(row.pAboveValues.back()));
            }
        }
        row.bandByProbability = bands.bandOf(row.posterior->median);
        if (bands.byProbability)
            row.band = row.bandByProbability;
    }
    // Merkle's interval where it is known, else the Poisson limits.
    const bool merkle = row.merkleLclValue && row.merkleUclValue;
    const std::optional<double> lower = merkle ? row.merkleLclValue : row.count.lclValue;
    const std::optional<double> upper = merkle ? row.merkleUclValue : row.count.uclValue;
    if (upper)
        row.bandByUpperLimit = bands.bandOf(*upper);
    if (lower && upper)
        row.straddles = bands.bandOf(*lower) != bands.bandOf(*upper);
}

bool batchMayOpen(const MainFields &main, CommandUi &ui)
{
    if (!coefficientsGiven(main, ui))
        return false;
    if (coefficientsAllZero(main)) {
        ui.message(kFitFirstMessage);
        return false;
    }
    return true;
}

namespace {

// The posterior's probabilities of the band limits, as the uncertainty window computes them
// with its default prior and level; why there are none goes into the note.
void addPosterior(BatchRow &row, const CurveInUse &curve, std::int64_t X, std::int64_t N,
                  const TriageBands &bands)
{
    PosteriorSettings settings;
    settings.thresholds = bands.limits;
    try {
        row.posterior = dosePosterior(curve, X, N, settings);
        row.probabilityLimits = bands.limits;
        row.pAboveValues = row.posterior->pAbove;
        for (double p : row.pAboveValues)
            row.pAbove.push_back(posteriorProbabilityText(p));
    } catch (const Error &e) {
        row.note += (row.note.empty() ? "" : " | ") + std::string(kUncMethodBayes) + ": "
            + sentenceEnd(e);
    }
}

} // namespace

BatchRow computeRow(const PlainMainFields &calibrated, const SampleInput &input,
                    const TriageBands &bands, const std::optional<BatchUncertainty> &uncertainty)
{
    BatchRow row;
    row.input = input;
    row.count = countSample(calibrated, input.aberrations, input.cells);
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
                = evaluateUncertainty(in, uncertainty->covariance(), MerkleLevels::Only83);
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

std::vector<int> countPerBand(const std::vector<BatchRow> &rows, const TriageBands &bands)
{
    std::vector<int> counts(static_cast<std::size_t>(bands.count()), 0);
    for (const auto &row : rows)
        if (row.band && *row.band >= 0 && *row.band < bands.count())
            ++counts[static_cast<std::size_t>(*row.band)];
    return counts;
}

std::string batchCsv(const std::vector<BatchRow> &rows, const TriageBands &bands)
{
    // No comment lines: R's read.csv takes one for a row of too many columns.
    std::string out
        = "sample,aberrations,cells,yield,dose,poisson_lcl,poisson_ucl,merkle83_lcl,merkle83_ucl,"
          "band,band_by_upper_limit,straddles,note,error";
    // The posterior's columns after the others: one a band limit, then the median rule's band.
    for (double limit : bands.limits)
        out += ",p_above_" + thresholdKey(limit);
    out += ",band_by_probability\r\n";
    auto band = [&](const std::optional<int> &value) {
        return value ? csvCell(bands.label(*value, TriageBands::LabelText::File)) : std::string();
    };
    for (const auto &row : rows) {
        const SampleCount &count = row.count;
        out += csvText(row.input.name) + ',' + csvCount(row.input.aberrations) + ','
            + csvCount(row.input.cells);
        for (const std::string *text : {&count.yield, &count.dose, &count.doseLcl, &count.doseUcl,
                                        &row.merkleLcl, &row.merkleUcl})
            out += ',' + csvNumber(*text);
        out += ',' + band(row.band) + ',' + band(row.bandByUpperLimit) + ','
            + (row.straddles ? (*row.straddles ? "yes" : "no") : "") + ',' + csvText(row.note) + ','
            + csvText(count.error);
        const bool probabilities = row.hasProbabilitiesOf(bands);
        for (std::size_t i = 0; i < bands.limits.size(); ++i)
            out += ',' + (probabilities ? csvNumber(row.pAbove[i]) : std::string());
        out += ',' + band(row.bandByProbability) + "\r\n";
    }
    return out;
}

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
    int estimated = 0;
    for (const auto &row : rows) {
        const SampleCount &count = row.count;
        std::string line = oneLine(row.input.name) + ": " + oneLine(row.input.aberrations)
            + " aberrations in " + oneLine(row.input.cells) + " cells; ";
        if (!count.estimated()) {
            lines.push_back(line + "not estimated: " + oneLine(count.error));
            continue;
        }
        ++estimated;
        line += "yield " + count.yield + ", dose " + count.dose + " Gy (95% " + count.doseLcl
            + " - " + count.doseUcl + ")";
        if (!row.merkleLcl.empty())
            line += ", Merkle 83% " + row.merkleLcl + " - " + row.merkleUcl;
        line += ", band " + orEmpty(row.band, bands);
        if (row.bandByUpperLimit)
            line += ", by upper limit " + bands.label(*row.bandByUpperLimit);
        if (row.straddles && *row.straddles)
            line += ", straddles a band limit";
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
    const std::vector<int> counts = countPerBand(rows, bands);
    for (int band = 0; band < bands.count(); ++band)
        lines.push_back("Band " + bands.label(band) + ": "
                        + std::to_string(counts[static_cast<std::size_t>(band)]));
    return lines;
}

} // namespace orbela
