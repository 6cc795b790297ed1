#pragma once

#include "assessment/curve_unit.h"
#include "assessment/translocations.h"
#include "calibration/main_fields.h"
#include "common/fields.h"
#include "common/plain_fields.h"
#include "reports/report_text.h"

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
inline const char *const kFishMethodMerkle83 = "Merkle 83 %/83 %";
inline const char *const kFishMethodMerkle95 = "Merkle 95 %/95 %";
inline const char *const kFishMethodDelta = "Delta method 95 %";
// The note of a window opened on no curve.
inline const char *const kFishNoCurveNote = kCurveNoCurveNote;

struct TranslocationsFields
{
    // The full-genome curve, its covariance and overdispersion, as the dose-uncertainty window's.
    TextField &c, &b, &a;
    TextField &varC, &covCB, &covCA, &varB, &covBA, &varA;
    TextField &dispersion;
    TextField &overdispersion; // kUncModeAutomatic, kUncModePoisson or kUncModeQuasi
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
    TextField &chartLevel; // "83 %" or "95 %"
    // The results.
    TextField &factorResult, &cellEquivalents, &backgroundResult, &yield, &dose;
    Grid &methods; // method, yield lower, yield upper, dose lower, dose upper; rows 1..3
    TextField &notes;
    SeriesField &curve, &bandUpper, &bandLower;
    SeriesField &yieldLine, &yieldLclLine, &yieldUclLine;
    SeriesField &doseLine, &doseLclLine, &doseUclLine;

    CurveFields curveFields() const
    {
        return {c, b, a, varC, covCB, covCA, varB, covBA, varA, dispersion, overdispersion};
    }
    CurveChartFields chartFields() const
    {
        return {chartLevel, curve,        bandUpper, bandLower,   yieldLine,
                yieldLclLine, yieldUclLine, doseLine, doseLclLine, doseUclLine};
    }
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
    PlainTextField c, b, a, varC, covCB, covCA, varB, covBA, varA, dispersion, overdispersion;
    PlainTextField colour1, colour2, colour3, sex, dnaTable;
    PlainFlag typedFactor;
    PlainTextField genomeFactor, background, backgroundRate, backgroundSd, age;
    PlainFlag smoker;
    PlainTextField translocations, cells, chartLevel;
    PlainTextField factorResult, cellEquivalents, backgroundResult, yield, dose;
    PlainGrid methods {5, 4};
    PlainTextField notes;
    PlainSeries curve, bandUpper, bandLower, yieldLine, yieldLclLine, yieldUclLine, doseLine,
        doseLclLine, doseUclLine;

    TranslocationsFields fields()
    {
        return {c,
                b,
                a,
                varC,
                covCB,
                covCA,
                varB,
                covBA,
                varA,
                dispersion,
                overdispersion,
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
                chartLevel,
                factorResult,
                cellEquivalents,
                backgroundResult,
                yield,
                dose,
                methods,
                notes,
                curve,
                bandUpper,
                bandLower,
                yieldLine,
                yieldLclLine,
                yieldUclLine,
                doseLine,
                doseLclLine,
                doseUclLine};
    }
};

} // namespace orbela
