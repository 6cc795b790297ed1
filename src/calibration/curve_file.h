#pragma once

#include <optional>
#include <string>

namespace orbela {

// A calibration curve kept in a file of its own (".orbela-curve"): a small JSON document a
// laboratory keeps for years and exchanges with others. Its covariance is stored as it is to be
// used: a fit that scaled it for over-dispersion has scaled it already, and no reader scales it
// again.

enum class CurveAssay { Dicentrics, Translocations, Micronuclei, Other };
enum class CurveForm { LinearQuadratic, Linear };
enum class CurveCovarianceKind { Full, StandardErrorsOnly };

struct CurveFileCovariance
{
    double varC = 0, covCB = 0, covCA = 0, varB = 0, covBA = 0, varA = 0;
};

struct CurveFile
{
    static constexpr int kVersion = 1;

    CurveAssay assay = CurveAssay::Dicentrics;
    CurveForm form = CurveForm::LinearQuadratic;
    double c = 0, b = 0, a = 0;
    CurveFileCovariance covariance; // as it is to be used
    CurveCovarianceKind covarianceKind = CurveCovarianceKind::Full;
    std::string fit; // "poisson", "quasi", "mean-di", "di-trend", "typed", ...
    std::optional<double> dispersionApplied; // what the covariance was multiplied by, if known
    std::string radiation, doseRate; // as typed
    std::string source; // the publication, or the data it was fitted from
    std::string date; // ISO 8601
    std::string program; // the program and version that wrote it
};

// The names the file and the messages use: "dicentrics", "lq", ...
std::string curveAssayName(CurveAssay assay);
std::string curveFormName(CurveForm form);
std::string curveCovarianceKindName(CurveCovarianceKind kind); // "full", "standard-errors"

// Checks a curve before it is written or used: every number finite, the covariance one (as
// parseCurveFile states), a linear curve without a quadratic term, a curve given with standard
// errors only without covariances. Throws Error naming what is wrong.
void checkCurveFile(const CurveFile &curve);

// The file's text (JSON, a line end at the end).
std::string curveFileText(const CurveFile &curve);

// Reads a curve file's text. Throws Error with a message naming what is wrong: not JSON, not a
// curve file, a newer version, a missing field or one that is not a number, a covariance that is
// not one (a negative variance, a correlation beyond 1, a matrix with a negative eigenvalue).
CurveFile parseCurveFile(const std::string &text);

// Reads the file at `path` (FileError when it cannot be read, Error as parseCurveFile).
CurveFile readCurveFile(const std::string &path);

// Writes the file atomically (FileError naming the file when it cannot; Error, writing nothing,
// when checkCurveFile refuses the curve).
void writeCurveFile(const std::string &path, const CurveFile &curve);

} // namespace orbela
