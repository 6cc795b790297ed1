/*
 * Turns batch rows into CSV through one list of columns, in which each entry holds its key, its
 * kind and a function that reads its cell from a row. A caller narrows the full list to one
 * writer's columns, then walks that same list for the header and for every row, which keeps names
 * and cells aligned. The kind decides how a cell is written, and number cells are brought to the
 * full stop by the current formatSettings(). Those settings must therefore still be the ones in
 * force when the cells' texts were made.
 */
#include "assessment/batch_columns.h"

#include "assessment/posterior_command.h"
#include "common/csv_writer.h"
#include "common/errors.h"
#include "common/format_settings.h"
#include "common/number_format.h"

namespace orbela {

// Reads the text left to right into a new string, so a full stop it writes is never mistaken for a
// grouping mark. With '.' for grouping and ',' for decimals, "1.234,5" loses its '.', its ','
// becomes '.', and the result is "1234.5".
std::string withFullStop(const std::string &shown)
{
    const FormatSettings &format = formatSettings();
    // Both conditions are needed: with a '.' decimal but ',' grouping, "1,234.5" still has to go
    // through the loop.
    if (format.decimalSeparator == '.' && format.thousandsSeparator.empty())
        return shown; // orbela-calc's, and a locale's that writes numbers so
    std::string text;
    for (std::size_t i = 0; i < shown.size();) {
        const std::string &group = format.thousandsSeparator;
        // An empty separator would match at every position and advance by nothing, so the loop
        // would never end. The separator is compared as a string because it can take several
        // bytes, as a no-break space does in UTF-8.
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

// A result the row shows in the locale's number format, as a number.
std::string csvNumber(const std::string &shown)
{
    // An absent result stays an empty field and is not put to the number check.
    if (shown.empty())
        return shown;
    const std::string number = withFullStop(shown);
    try {
        // Called only for its check; the value is dropped and the text is written, so trailing
        // zeros survive: "2.0700" is not shortened to 2.07.
        toReal(number, '.');
        return number;
    } catch (const ConversionError &) {
        // Takes the text as shown, since withFullStop may have removed or changed characters in
        // what turned out to be words.
        return csvTextField(shown); // not a number after all: kept as the text it is
    }
}

} // namespace

// The order here is the order of every output. BatchModel's Column enum counts through the entries
// marked kTable, so adding, removing or moving one of those means changing the enum too.
std::vector<BatchColumn> allBatchColumns(const TriageBands &bands)
{
    using Kind = BatchColumn::Kind;
    constexpr unsigned kWindow = BatchColumn::kTable | BatchColumn::kFile;
    constexpr unsigned kEverywhere = kWindow | BatchColumn::kDoseSamples;
    // The returned function holds its own copies of the bands, the member and the text choice, so
    // a column stays usable after the caller's bands are gone. A row without the band gives an
    // empty cell.
    auto band = [bands](std::optional<int> BatchRow::*member, TriageBands::LabelText text) {
        return [bands, member, text](const BatchRow &row) {
            const std::optional<int> &value = row.*member;
            return value ? bands.label(*value, text) : std::string();
        };
    };
    // Captures locals by reference, which holds because it is called only while the list is being
    // built; the function it returns refers to none of them.
    auto fileBand = [&](std::optional<int> BatchRow::*member) {
        return band(member, TriageBands::LabelText::File);
    };
    auto shownBand = [&](std::optional<int> BatchRow::*member) {
        return band(member, TriageBands::LabelText::Shown);
    };
    auto count = [](std::string SampleCount::*member) {
        return [member](const BatchRow &row) { return row.count.*member; };
    };
    const char *const merkle = "Merkle (1983): the curve's 83 % band crossed with the yield's 83 % "
                               "limits, %s; together about 95 %";
    auto merkleTip = [merkle](const char *side) {
        std::string tip = merkle;
        // A plain text replacement, not printf: the other percent signs are followed by a space,
        // so the search finds only the placeholder. Without "%s" in the text, replace would throw
        // std::out_of_range.
        tip.replace(tip.find("%s"), 2, side);
        return tip;
    };
    std::vector<BatchColumn> columns {
        {"sample",
         "Sample",
         "The sample's name, as typed",
         Kind::Text,
         [](const BatchRow &row) { return row.input.name; },
         {},
         kEverywhere,
         {}},
        {"aberrations",
         "Aberrations",
         "Dicentrics and rings counted in the sample",
         Kind::Count,
         [](const BatchRow &row) { return row.input.aberrations; },
         {},
         kEverywhere,
         {}},
        {"cells",
         "Cells",
         "Cells scored",
         Kind::Count,
         [](const BatchRow &row) { return row.input.cells; },
         {},
         kEverywhere,
         {}},
        {"yield",
         "Yield",
         "Aberrations per cell",
         Kind::Number,
         count(&SampleCount::yield),
         {},
         kEverywhere,
         {}},
        {"count_lcl",
         "95% LCL of aberrations",
         "The count's exact 95 % lower limit",
         Kind::Number,
         count(&SampleCount::countLcl),
         {},
         BatchColumn::kDoseSamples,
         {}},
        {"count_ucl",
         "95% UCL of aberrations",
         "The count's exact 95 % upper limit",
         Kind::Number,
         count(&SampleCount::countUcl),
         {},
         BatchColumn::kDoseSamples,
         {}},
        {"dose",
         "Dose [Gy]",
         "The dose of the yield on the curve, as the main window's Count gives it",
         Kind::Number,
         count(&SampleCount::dose),
         {},
         kEverywhere,
         {}},
        {"poisson_lcl",
         "95% LCL (Gy)",
         "The Count's exact 95 % lower limit of the dose (the curve taken as exact)",
         Kind::Number,
         count(&SampleCount::doseLcl),
         {},
         kEverywhere,
         "dose_lcl"},
        {"poisson_ucl",
         "95% UCL (Gy)",
         "The Count's exact 95 % upper limit of the dose (the curve taken as exact)",
         Kind::Number,
         count(&SampleCount::doseUcl),
         {},
         kEverywhere,
         "dose_ucl"},
        {"merkle83_lcl",
         "Merkle 83% LCL",
         merkleTip("lower"),
         Kind::Number,
         [](const BatchRow &row) { return row.merkleLcl; },
         {},
         kWindow,
         {}},
        {"merkle83_ucl",
         "Merkle 83% UCL",
         merkleTip("upper"),
         Kind::Number,
         [](const BatchRow &row) { return row.merkleUcl; },
         {},
         kWindow,
         {}},
        {"band",
         "Band",
         "The triage band of the dose as computed",
         Kind::Label,
         fileBand(&BatchRow::band),
         shownBand(&BatchRow::band),
         kWindow,
         {}},
        {"band_by_upper_limit",
         "Band by upper limit",
         "The triage band of the upper limit: the cautious choice",
         Kind::Label,
         fileBand(&BatchRow::bandByUpperLimit),
         shownBand(&BatchRow::bandByUpperLimit),
         kWindow,
         {}},
        {"straddles",
         "Straddles",
         "Whether the interval reaches across a band limit",
         Kind::Label,
         [](const BatchRow &row) {
             // An unset value gives an empty cell, so a missing answer is not read as "no".
             return row.straddles ? std::string(*row.straddles ? "yes" : "no") : std::string();
         },
         {},
         kWindow,
         {}},
        {"note",
         "Note",
         "How the row's limits were found, where it matters",
         Kind::Text,
         [](const BatchRow &row) { return row.note; },
         {},
         kWindow,
         {}},
        {"error",
         "Error",
         "Why the row has no dose",
         Kind::Text,
         count(&SampleCount::error),
         {},
         kEverywhere,
         {}},
    };
    // The posterior's columns after the others: one a band limit, then the median rule's band
    // (which the window's table shows in its Band column when the bands go by probability).
    for (std::size_t i = 0; i < bands.limits.size(); ++i)
        columns.push_back({"p_above_" + thresholdKey(bands.limits[i]),
                           probabilityLabel(bands.limits[i]),
                           "The probability that the dose exceeds the band limit, from the dose's "
                           "posterior with the curve's uncertainty (uniform prior on [0, 10] Gy)",
                           Kind::Number,
                           [bands, i](const BatchRow &row) {
                               // The row must hold the probabilities of these very bands before
                               // pAbove is indexed; otherwise the cell is empty. The index is the
                               // limit's place in bands.limits, so pAbove has to keep that order.
                               return row.hasProbabilitiesOf(bands) ? row.pAbove[i] : std::string();
                           },
                           {},
                           kWindow,
                           {}});
    // Left out of the table, where the columns from kColumns on are taken as one probability per
    // band limit.
    columns.push_back({"band_by_probability",
                       "Band by probability",
                       "The triage band of the posterior's median",
                       Kind::Label,
                       fileBand(&BatchRow::bandByProbability),
                       shownBand(&BatchRow::bandByProbability),
                       BatchColumn::kFile,
                       {}});
    return columns;
}

std::vector<BatchColumn> batchColumns(const TriageBands &bands, BatchColumn::Writer writer)
{
    std::vector<BatchColumn> columns;
    for (BatchColumn &column : allBatchColumns(bands)) {
        // The writers are bits: band_by_probability has 2, so kTable (1) drops it and kFile (2)
        // keeps it.
        if (!(column.writers & writer))
            continue;
        // Under kDoseSamples, poisson_lcl is named dose_lcl. Only the key changes; heading and
        // cell stay the same.
        if (writer == BatchColumn::kDoseSamples && !column.doseSamplesKey.empty())
            column.key = column.doseSamplesKey;
        columns.push_back(std::move(column));
    }
    return columns;
}

// Keys are written bare, so none may contain a comma, a quote or a line break. The first must not
// be empty, because the comma is left out for as long as nothing has been written.
std::string csvHeader(const std::vector<BatchColumn> &columns)
{
    std::string out;
    for (const BatchColumn &column : columns)
        out += (out.empty() ? "" : ",") + column.key;
    return out;
}

std::string csvCell(BatchColumn::Kind kind, const std::string &cell)
{
    switch (kind) {
    case BatchColumn::Kind::Text:
        return csvTextField(cell);
    case BatchColumn::Kind::Count:
        return csvCount(cell);
    case BatchColumn::Kind::Number:
        return csvNumber(cell);
    case BatchColumn::Kind::Label:
        // Labels leave the switch for csvField, without the treatment csvTextField gives to texts
        // from outside the program.
        break;
    }
    return csvField(cell);
}

std::string csvLine(const std::vector<BatchColumn> &columns, const BatchRow &row)
{
    std::string out;
    out.reserve(128); // a row of orbela-calc's dose --samples, in one allocation
    for (std::size_t i = 0; i < columns.size(); ++i) {
        // Decided by the index and not by whether the line is still empty: a sample without a name
        // starts with an empty cell, and its comma must still be written to keep the later cells
        // in their columns.
        if (i)
            out += ',';
        // Takes the column's cell, not its shown text, so bands are written with their file
        // labels.
        out += csvCell(columns[i].kind, columns[i].cell(row));
    }
    return out;
}

std::string batchCsv(const std::vector<BatchRow> &rows, const TriageBands &bands)
{
    // Built once for all rows, since the columns depend only on the bands. With no rows the result
    // is the header line alone.
    const std::vector<BatchColumn> columns = batchColumns(bands);
    // No comment lines: R's read.csv takes one for a row of too many columns.
    std::string out = csvHeader(columns) + "\r\n";
    for (const auto &row : rows)
        out += csvLine(columns, row) + "\r\n";
    return out;
}

} // namespace orbela
