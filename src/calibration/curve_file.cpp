/*
 * Turns a curve with its covariance into JSON text and back, and refuses in both directions
 * numbers that cannot belong to a fitted curve. Reading runs from the bytes of a file, under a
 * size limit, through the JSON parser and the format and version tests to the single fields, and
 * ends in checkCurveFile. Writing starts with that same check and hands the finished text to an
 * atomic file write. One table of covariance keys and one naming function per enumeration serve
 * both directions, so the two stay in step. Faults found here leave as Error, with a sentence
 * meant for the user.
 */
#include "calibration/curve_file.h"

#include "common/atomic_file.h"
#include "common/errors.h"
#include "common/file_input.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <sstream>

namespace orbela {

namespace {

using Json = nlohmann::ordered_json;

// Written by curveFileText and compared by parseCurveFile, whose refusal spells the text out
// again; change both together.
constexpr const char *kFormat = "orbela-curve";
// A curve file is a few hundred bytes; a larger one is not a curve file (and reading it whole
// would only cost memory).
constexpr std::size_t kMaxFileBytes = 1 << 20;

// Rounding in a fit's covariance leaves a correlation or a determinant a few ulps beyond its
// bound; a matrix beyond these is not a covariance.
constexpr double kCorrelationSlack = 1e-9;
constexpr double kDeterminantSlack = 1e-9;

struct CovarianceElement
{
    const char *key;
    double CurveFileCovariance::*member;
};

// The finiteness check, the writer and the reader all loop over this table, so an element missing
// here would be neither checked, written nor read. Its order is also the order of the keys in the
// file.
constexpr std::array<CovarianceElement, 6> kCovarianceElements {{
    {"var_c", &CurveFileCovariance::varC},
    {"cov_cb", &CurveFileCovariance::covCB},
    {"cov_ca", &CurveFileCovariance::covCA},
    {"var_b", &CurveFileCovariance::varB},
    {"cov_ba", &CurveFileCovariance::covBA},
    {"var_a", &CurveFileCovariance::varA},
}};

// The argument is a fragment that has to read well between the colon and the full stop added here.
// Being noreturn lets the lookup functions below end in a call to it without a return value.
[[noreturn]] void refuse(const std::string &what)
{
    throw Error("This is not a usable curve file: " + what + ".");
}

std::string formatNumber(double value)
{
    // 17 significant digits identify a double exactly. With the stream's default of 6, a refused
    // correlation of 1.000001 would be shown as 1, "beyond 1".
    std::ostringstream out;
    out.precision(17);
    out << value;
    return out.str();
}

void checkFinite(const char *name, double value)
{
    if (!std::isfinite(value))
        refuse(std::string("\"") + name + "\" is not a finite number");
}

// The covariance as a matrix, in the order c, b, a.
std::array<std::array<double, 3>, 3> matrixOf(const CurveFileCovariance &v)
{
    return {{{v.varC, v.covCB, v.covCA}, {v.covCB, v.varB, v.covBA}, {v.covCA, v.covBA, v.varA}}};
}

void checkCovariance(const CurveFile &curve)
{
    const CurveFileCovariance &v = curve.covariance;
    // This has to come first: every comparison with a NaN is false, so a NaN would pass the sign,
    // correlation and determinant tests below.
    for (const CovarianceElement &element : kCovarianceElements)
        checkFinite(element.key, v.*element.member);
    const auto m = matrixOf(v);
    static constexpr std::array<const char *, 3> kVariance {"var_c", "var_b", "var_a"};
    static constexpr std::array<const char *, 3> kName {"c", "b", "a"};
    for (int i = 0; i < 3; ++i)
        if (m[i][i] < 0)
            refuse(std::string("the covariance is not one: the variance \"") + kVariance[i]
                   + "\" is negative");
    // On the correlation matrix of the coefficients that have a variance, so that the bounds do
    // not depend on the coefficients' units.
    std::array<std::array<double, 3>, 3> r {};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            if (i == j) {
                // A coefficient without variance, such as one held at zero, gets a row and column
                // of zeros. The determinant is then 0 and passes, and the pair that remains has
                // been judged by its own correlation.
                r[i][j] = m[i][i] > 0 ? 1 : 0;
                continue;
            }
            // Taken before the division below, which would otherwise divide by zero. A quantity
            // that does not vary cannot vary together with another, so its covariances have to be
            // exactly 0.
            if (m[i][i] == 0 || m[j][j] == 0) {
                if (m[i][j] != 0)
                    refuse(std::string("the covariance is not one: ") + kName[i] + " and "
                           + kName[j] + " have a covariance where one of them has no variance");
                r[i][j] = 0;
                continue;
            }
            // Divided by one root at a time, because the product of two tiny variances can
            // underflow: 1e-200 times 1e-200 is 0, while each root is 1e-100. With variances 4 and
            // 9, a covariance of 6 gives 6 / 2 / 3 = 1 and passes; 7 gives about 1.17 and is
            // refused.
            r[i][j] = m[i][j] / std::sqrt(m[i][i]) / std::sqrt(m[j][j]);
            if (std::fabs(r[i][j]) > 1 + kCorrelationSlack)
                refuse(std::string("the covariance is not one: the correlation of ") + kName[i]
                       + " and " + kName[j] + " is " + formatNumber(r[i][j]) + ", beyond 1");
        }
    // A symmetric matrix is positive semi-definite when all its principal minors are >= 0; the
    // diagonal and the 2x2 ones are the checks above.
    const double det = r[0][0] * (r[1][1] * r[2][2] - r[1][2] * r[2][1])
        - r[0][1] * (r[1][0] * r[2][2] - r[1][2] * r[2][0])
        + r[0][2] * (r[1][0] * r[2][1] - r[1][1] * r[2][0]);
    // Catches correlations that are possible pair by pair but not together: 0.9 for c and b, 0.9
    // for b and a and -0.9 for c and a give 1 - 1.458 - 2.43 = -2.888.
    if (det < -kDeterminantSlack)
        refuse("the covariance is not one: it has a negative eigenvalue (its correlations do not "
               "fit together)");
    if (curve.form == CurveForm::Linear && (v.covCA != 0 || v.covBA != 0 || v.varA != 0))
        refuse("a linear curve has no variance or covariance of a");
    if (curve.covarianceKind == CurveCovarianceKind::StandardErrorsOnly
        && (v.covCB != 0 || v.covCA != 0 || v.covBA != 0))
        refuse("a curve given with standard errors only has no covariances");
}

// The result refers into the object passed in, so that object has to outlive it. The last argument
// opens the message as its subject, as in: "covariance" has no "var_c".
const Json &member(const Json &object, const char *key, const char *where)
{
    const auto found = object.find(key);
    if (found == object.end())
        refuse(std::string(where) + " has no \"" + key + "\"");
    return *found;
}

double numberField(const Json &object, const char *key, const char *where)
{
    const Json &value = member(object, key, where);
    // Whole numbers count as numbers too, so a coefficient written as 0 is read as 0.0. A null is
    // refused.
    if (!value.is_number())
        refuse(std::string("\"") + key + "\" is not a number");
    const double number = value.get<double>();
    checkFinite(key, number);
    return number;
}

// The texts are optional: an older writer may not have had them.
std::string textField(const Json &object, const char *key)
{
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return {};
    if (!found->is_string())
        refuse(std::string("\"") + key + "\" is not a text");
    return found->get<std::string>();
}

// Unlike textField, this demands the key: without a valid name there is no enumerator to fall back
// on. It reports the place as "the file", so it suits top-level keys only.
std::string nameField(const Json &object, const char *key)
{
    const Json &value = member(object, key, "the file");
    if (!value.is_string())
        refuse(std::string("\"") + key + "\" is not a text");
    return value.get<std::string>();
}

// Finds the enumerator by comparing the name, case included, with what curveAssayName gives for
// each candidate. A new assay needs an entry in this list and in the message, or files written
// with it could not be read back.
CurveAssay assayNamed(const std::string &name)
{
    for (CurveAssay assay : {CurveAssay::Dicentrics, CurveAssay::Translocations,
                             CurveAssay::Micronuclei, CurveAssay::Other})
        if (curveAssayName(assay) == name)
            return assay;
    refuse("\"assay\" is \"" + name
           + "\", not one of dicentrics, translocations, micronuclei, other");
}

CurveForm formNamed(const std::string &name)
{
    for (CurveForm form : {CurveForm::LinearQuadratic, CurveForm::Linear})
        if (curveFormName(form) == name)
            return form;
    refuse("\"form\" is \"" + name + "\", not one of lq, linear");
}

CurveCovarianceKind kindNamed(const std::string &name)
{
    for (CurveCovarianceKind kind :
         {CurveCovarianceKind::Full, CurveCovarianceKind::StandardErrorsOnly})
        if (curveCovarianceKindName(kind) == name)
            return kind;
    refuse("\"covariance_kind\" is \"" + name + "\", not one of full, standard-errors");
}

} // namespace

std::string curveAssayName(CurveAssay assay)
{
    switch (assay) {
    case CurveAssay::Dicentrics:
        return "dicentrics";
    case CurveAssay::Translocations:
        return "translocations";
    case CurveAssay::Micronuclei:
        return "micronuclei";
    // Leaves the switch for the return at the end, which also gives a value outside the
    // enumerators a name.
    case CurveAssay::Other:
        break;
    }
    return "other";
}

std::string curveFormName(CurveForm form)
{
    return form == CurveForm::Linear ? "linear" : "lq";
}

std::string curveCovarianceKindName(CurveCovarianceKind kind)
{
    return kind == CurveCovarianceKind::StandardErrorsOnly ? "standard-errors" : "full";
}

// Tests what a single field cannot show, such as a linear form with a quadratic coefficient. An
// absent dispersion is allowed; a present one is a factor on the covariance, so 0.5 passes while 0
// and negative values do not.
void checkCurveFile(const CurveFile &curve)
{
    checkFinite("c", curve.c);
    checkFinite("b", curve.b);
    checkFinite("a", curve.a);
    if (curve.form == CurveForm::Linear && curve.a != 0)
        refuse("a linear curve has a = 0, this one has a = " + formatNumber(curve.a));
    if (curve.dispersionApplied) {
        checkFinite("dispersion_applied", *curve.dispersionApplied);
        if (*curve.dispersionApplied <= 0)
            refuse("\"dispersion_applied\" is " + formatNumber(*curve.dispersionApplied)
                   + ", not above 0");
    }
    checkCovariance(curve);
}

std::string curveFileText(const CurveFile &curve)
{
    // Has to precede the building of the JSON: the library writes a NaN or an infinity as null,
    // which numberField would refuse when the file is read.
    checkCurveFile(curve);
    Json covariance = Json::object();
    for (const CovarianceElement &element : kCovarianceElements)
        covariance[element.key] = curve.covariance.*element.member;
    // A list made up entirely of pairs that begin with a string becomes a JSON object, and
    // ordered_json keeps the keys in this order. An absent dispersion is written as null, which
    // the reader takes as absent again.
    Json json = {
        {"format", kFormat},
        {"version", CurveFile::kVersion},
        {"assay", curveAssayName(curve.assay)},
        {"form", curveFormName(curve.form)},
        {"c", curve.c},
        {"b", curve.b},
        {"a", curve.a},
        {"covariance", covariance},
        {"covariance_kind", curveCovarianceKindName(curve.covarianceKind)},
        {"fit", curve.fit},
        {"dispersion_applied",
         curve.dispersionApplied ? Json(*curve.dispersionApplied) : Json(nullptr)},
        {"radiation", curve.radiation},
        {"dose_rate", curve.doseRate},
        {"source", curve.source},
        {"date", curve.date},
        {"program", curve.program},
    };
    // Invalid UTF-8 in a typed text is replaced rather than thrown halfway through.
    return json.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

CurveFile parseCurveFile(const std::string &text)
{
    Json json;
    try {
        json = Json::parse(text);
    } catch (const Json::exception &) {
        // Keeps the library's exception type from reaching callers, who then have only Error to
        // handle.
        refuse("it is not JSON");
    }
    if (!json.is_object())
        refuse("it is not a JSON object");
    const auto format = json.find("format");
    // The type is tested before the text is fetched, since get would throw the library's own
    // exception on a number or an object.
    if (format == json.end() || !format->is_string() || format->get<std::string>() != kFormat)
        refuse("its \"format\" is not \"orbela-curve\"");
    // Judged before the remaining fields, so that a file from a newer program is reported as newer
    // and not as lacking or misnaming some field.
    const Json &version = member(json, "version", "the file");
    if (!version.is_number_integer())
        refuse("\"version\" is not a whole number");
    // JSON keeps a whole number signed or unsigned; beyond 64 bits it is not a whole number.
    const std::int64_t number = version.is_number_unsigned()
        ? static_cast<std::int64_t>(
            std::min<std::uint64_t>(version.get<std::uint64_t>(), INT64_MAX))
        : version.get<std::int64_t>();
    if (number > CurveFile::kVersion)
        throw Error(
            "This curve file was written by a newer version of the program (curve file version "
            + version.dump() + "); this version reads curve files up to version "
            + std::to_string(CurveFile::kVersion) + ".");
    if (number < 1)
        refuse("\"version\" is " + version.dump() + ", below 1");

    // Keys that are not asked for below are ignored.
    CurveFile curve;
    curve.assay = assayNamed(nameField(json, "assay"));
    curve.form = formNamed(nameField(json, "form"));
    curve.c = numberField(json, "c", "the file");
    curve.b = numberField(json, "b", "the file");
    curve.a = numberField(json, "a", "the file");
    const Json &covariance = member(json, "covariance", "the file");
    if (!covariance.is_object())
        refuse("\"covariance\" is not an object of var_c, cov_cb, cov_ca, var_b, cov_ba, var_a");
    for (const CovarianceElement &element : kCovarianceElements)
        curve.covariance.*element.member = numberField(covariance, element.key, "\"covariance\"");
    curve.covarianceKind = kindNamed(nameField(json, "covariance_kind"));
    curve.fit = textField(json, "fit");
    const auto dispersion = json.find("dispersion_applied");
    if (dispersion != json.end() && !dispersion->is_null()) {
        if (!dispersion->is_number())
            refuse("\"dispersion_applied\" is not a number");
        curve.dispersionApplied = dispersion->get<double>();
    }
    curve.radiation = textField(json, "radiation");
    curve.doseRate = textField(json, "dose_rate");
    curve.source = textField(json, "source");
    curve.date = textField(json, "date");
    curve.program = textField(json, "program");
    // Comes last because its rules join several fields: form with a, form and kind with the
    // covariance. It also tests the dispersion, which was read above without a finiteness check.
    checkCurveFile(curve);
    return curve;
}

CurveFile readCurveFile(const std::string &path)
{
    FileInput input(path);
    std::string text;
    std::array<char, 4096> buffer;
    // The last, short read sets the stream's failure state and ends the loop, and gcount tells how
    // many bytes it still delivered. The size is tested after each block, so at most 4096 bytes
    // beyond the limit are held. An empty file leaves an empty text, which the parser refuses as
    // not JSON.
    while (input.stream()) {
        input.stream().read(buffer.data(), buffer.size());
        text.append(buffer.data(), static_cast<std::size_t>(input.stream().gcount()));
        if (text.size() > kMaxFileBytes)
            throw Error("\"" + path
                        + "\" is not a usable curve file: it is larger than a curve file can be.");
    }
    try {
        return parseCurveFile(text);
    } catch (const FileError &) {
        // Passed on unchanged, without the path that the next handler puts before the message.
        throw;
    } catch (const Error &error) {
        throw Error("\"" + path + "\": " + error.what());
    }
}

void writeCurveFile(const std::string &path, const CurveFile &curve)
{
    // The text is complete before the write begins, so a curve that is refused throws without the
    // file at this path being touched.
    writeFileAtomically(path, curveFileText(curve));
}

} // namespace orbela
