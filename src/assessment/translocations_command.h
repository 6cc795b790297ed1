#pragma once

#include "assessment/curve_unit.h"
#include "assessment/translocations.h"

#include <optional>
#include <string>

namespace orbela {

// The translocations window's commands on its fields: what it reads, the texts it writes, its
// chart and its report.

inline const char *const kFishCaption = "Translocations by FISH";
inline const char *const kFishMale = "Male";
inline const char *const kFishFemale = "Female";
inline const char *const kFishMorton = "Morton (1991)";
inline const char *const kFishGrch38 = "GRCh38";
inline const char *const kFishBackgroundNone = "None";
inline const char *const kFishBackgroundTyped = "Laboratory's own";
inline const char *const kFishBackgroundModel = "Age model (Sigurdson 2008)";

struct TranslocationsFields
{
    // The full-genome curve, its covariance and overdispersion (curve_unit.h).
    CurveFields curve;
    // The painting: the chromosomes of each colour ("1, 2, 4"), or F typed.
    TextField &colour1, &colour2, &colour3;
    TextField &sex; // kFishMale or kFishFemale
    TextField &dnaTable; // kFishMorton or kFishGrch38
    FlagField &typedFactor; // F is typed, not computed from the painting
    TextField &genomeFactor; // F as typed
    // The expected background: kFishBackgroundNone, kFishBackgroundTyped or kFishBackgroundModel.
    TextField &background;
    TextField &backgroundRate, &backgroundSd; // per cell, full genome
    TextField &age; // years
    FlagField &smoker;
    TextField &translocations, &cells;
    CurveChartFields chart; // its level "83 %" or "95 %", and its series
    // The results.
    TextField &factorResult, &cellEquivalents, &backgroundResult, &yield, &dose;
    Grid &methods; // method, yield lower, yield upper, dose lower, dose upper; rows 1..3
    TextField &notes;
};

// The start texts: headings, the choices, empty results.
void setUpTranslocationsFields(TranslocationsFields &f);

// Copies the main window's curve (copyCurveFromMain) with its note. The observation is not
// copied: the main window counts dicentrics.
void translocationsOpen(TranslocationsFields &f, const MainFields &main);

// What the fields say, read: the input of the evaluation, and how F and the background came.
struct TranslocationsReading
{
    TranslocationsInput input;
    std::optional<GenomeFactor> painting; // F from the painting; none where it is typed
    std::string background; // the choice, as the field names it
};

// Reads the fields; a bad field is a message naming it, and nothing.
std::optional<TranslocationsReading> readTranslocations(const TranslocationsFields &f,
                                                        CommandUi &ui);

// "Count": F, the background, the full-genome yield, the dose and every method's limits into
// the results and the chart. Returns the evaluation when it came to the end.
std::optional<TranslocationsResult> translocationsCountCommand(TranslocationsFields &f,
                                                               CommandUi &ui);

// "Clear": the results and the chart; the inputs stay.
void translocationsClearCommand(TranslocationsFields &f);

void writeTranslocationsReport(const TranslocationsFields &f, const std::string &mainCaption,
                               ReportView &report);

struct PlainTranslocationsFields
{
    PlainCurveFields curve;
    PlainTextField colour1, colour2, colour3, sex, dnaTable;
    PlainFlag typedFactor;
    PlainTextField genomeFactor, background, backgroundRate, backgroundSd, age;
    PlainFlag smoker;
    PlainTextField translocations, cells;
    PlainCurveChartFields chart;
    PlainTextField factorResult, cellEquivalents, backgroundResult, yield, dose;
    PlainGrid methods {5, 4};
    PlainTextField notes;

    TranslocationsFields fields()
    {
        return {curve.fields(),
                colour1,
                colour2,
                colour3,
                sex,
                dnaTable,
                typedFactor,
                genomeFactor,
                background,
                backgroundRate,
                backgroundSd,
                age,
                smoker,
                translocations,
                cells,
                chart.fields(),
                factorResult,
                cellEquivalents,
                backgroundResult,
                yield,
                dose,
                methods,
                notes};
    }
};

} // namespace orbela
