/*
 * Scores the doses of several laboratories against one assigned value, and reads such doses from
 * CSV. evaluateInterlaboratory() runs check() first, gets the robust mean and standard deviation
 * from algorithmA(), takes the reference or that mean as the assigned value, and then scores each
 * laboratory in input order. The arithmetic is done in Extended and narrowed through finite(),
 * which turns an overflow into an Error. median() and algorithmA() have no guards of their own and
 * rely on check() having required three laboratories.
 */
#include "assessment/interlaboratory.h"

#include "common/errors.h"
#include "common/extended.h"
#include "common/number_format.h"
#include "common/samples_csv.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>

namespace orbela {

namespace {

// Algorithm A stops when neither x* nor s* moves by more than this, relative: far below the
// standard's third significant figure, so no result depends on the stopping rule.
constexpr Extended kTolerance = 1e-14L;
// It converges geometrically once the clipped set settles; far more steps than that ever takes
// means something is wrong, and the evaluation says so rather than loop.
constexpr int kMaxIterations = 10000;
constexpr Extended kEnCoverage = 2; // k of the expanded uncertainties of En

std::string quoted(const std::string &code)
{
    return "'" + code + "'";
}

// Sorts its own copy, so the caller's order is kept. The list must not be empty. An even count
// averages the middle two: 1, 2, 4, 9 gives 3.
Extended median(std::vector<Extended> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The comparison must allow equality: when both values are 0 the tolerance is 0 as well, and a
// strict one would never hold.
bool settled(Extended now, Extended before)
{
    return std::fabs(now - before) <= kTolerance * std::fabs(now);
}

// A value can be finite in Extended and still lie beyond the range of double, so the test comes
// after the narrowing.
double finite(Extended value)
{
    const double d = static_cast<double>(value);
    if (!std::isfinite(d))
        throw Error("The doses are too large for the comparison to be computed.");
    return d;
}

// The score rounded to 12 significant digits, as the verdicts judge it.
double roundedScore(double score)
{
    // One digit before the point and 11 after it make the 12; the longest such text, with sign and
    // exponent, fits well within the buffer.
    char text[32];
    std::snprintf(text, sizeof text, "%.11e", score);
    return std::strtod(text, nullptr);
}

// Counts the limits the dose has reached. With limits 1 and 2, a dose of 0.99 gives 0, 1 gives 1
// and 2 gives 2; with no limits each dose is in category 0.
int categoryOf(double dose, const std::vector<double> &limits)
{
    int category = 0;
    for (double limit : limits)
        if (dose >= limit)
            ++category;
    return category;
}

// Throws at the first problem found. Finiteness is tested beside each sign because a NaN compares
// false with everything and would pass a test for being below 0.
void check(const InterlaboratoryInput &input)
{
    const auto &labs = input.laboratories;
    if (labs.size() < 3)
        throw Error("An interlaboratory comparison needs at least 3 laboratories; "
                    + std::string(labs.size() == 1 ? "there is " : "there are ")
                    + std::to_string(labs.size()) + ".");
    std::set<std::string> codes;
    for (std::size_t i = 0; i < labs.size(); ++i) {
        const LaboratoryResult &lab = labs[i];
        if (lab.code.empty())
            throw Error("The laboratory in row " + std::to_string(i + 1) + " has no code.");
        // insert() reports false in second when the code is already in the set, so the later of
        // two equal codes raises the error.
        if (!codes.insert(lab.code).second)
            throw Error("Laboratory " + quoted(lab.code) + " is given twice.");
        if (!std::isfinite(lab.dose) || lab.dose < 0)
            throw Error("The dose of laboratory " + quoted(lab.code) + " is below 0.");
        if (lab.uncertainty && (!std::isfinite(*lab.uncertainty) || *lab.uncertainty < 0))
            throw Error("The uncertainty of laboratory " + quoted(lab.code) + " is below 0.");
    }
    if (input.reference && (!std::isfinite(*input.reference) || *input.reference < 0))
        throw Error("The reference dose is below 0.");
    if (!std::isfinite(input.referenceUncertainty) || input.referenceUncertainty < 0)
        throw Error("The uncertainty of the reference dose is below 0.");
    if (input.sigmaPt && (!std::isfinite(*input.sigmaPt) || *input.sigmaPt <= 0))
        throw Error("The standard deviation for proficiency assessment must be above 0.");
    for (std::size_t i = 0; i < input.categoryLimits.size(); ++i) {
        const double limit = input.categoryLimits[i];
        // Equal neighbours are refused too, since the category between them could hold no dose.
        if (!std::isfinite(limit) || limit <= 0 || (i > 0 && limit <= input.categoryLimits[i - 1]))
            throw Error("The category limits must be above 0 and ascending.");
    }
}

// The state algorithmA() carries from pass to pass; iterations includes the last pass, which just
// confirms that the values have settled.
struct Robust
{
    Extended mean = 0, sd = 0;
    int iterations = 0;
};

Robust algorithmA(const std::vector<Extended> &x)
{
    Robust r;
    r.mean = median(x);
    std::vector<Extended> deviations;
    deviations.reserve(x.size());
    for (Extended v : x)
        deviations.push_back(std::fabs(v - r.mean));
    // This is 0 when more than half of the doses are equal: 2, 2, 2, 5 has deviations 0, 0, 0, 3
    // with median 0. The clipping interval then has no width.
    r.sd = 1.483L * median(deviations);
    const Extended n = static_cast<Extended>(x.size());
    while (true) {
        // Also ends the loop for a NaN, which never counts as settled.
        if (r.iterations == kMaxIterations)
            throw Error("The robust mean did not settle within " + std::to_string(kMaxIterations)
                        + " iterations.");
        ++r.iterations;
        const Extended delta = 1.5L * r.sd;
        Extended sum = 0;
        std::vector<Extended> clipped;
        clipped.reserve(x.size());
        for (Extended v : x) {
            // Each pass clips the original doses, not those of the pass before, so a dose pulled
            // in earlier can regain its own value when the interval moves or widens.
            clipped.push_back(std::clamp(v, r.mean - delta, r.mean + delta));
            sum += clipped.back();
        }
        const Extended mean = sum / n;
        Extended squares = 0;
        for (Extended v : clipped)
            squares += (v - mean) * (v - mean);
        // The spread is taken about the new mean, not the one used for clipping. With at least
        // three laboratories, n - 1 is at least 2.
        const Extended sd = 1.134L * std::sqrt(squares / (n - 1));
        // Has to be decided before r is overwritten, as it compares this pass with the last.
        const bool done = settled(mean, r.mean) && settled(sd, r.sd);
        r.mean = mean;
        r.sd = sd;
        if (done)
            return r;
    }
}

} // namespace

// Rounding comes before the comparison, so 2.0000000000001 counts as 2 and is still satisfactory.
Verdict zVerdict(double score)
{
    const double z = std::fabs(roundedScore(score));
    if (z <= 2)
        return Verdict::Satisfactory;
    return z < 3 ? Verdict::Questionable : Verdict::Unsatisfactory;
}

Verdict enVerdict(double score)
{
    return std::fabs(roundedScore(score)) < 1 ? Verdict::Satisfactory : Verdict::Unsatisfactory;
}

const char *verdictLetter(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Satisfactory:
        return "S";
    case Verdict::Questionable:
        return "Q";
    case Verdict::Unsatisfactory:
        return "U";
    }
    return "";
}

// The category must lie between 0 and limits, as categoryOf() returns it; the array of names is
// indexed without a check. With three limits, category 0 is named "1".
std::string categoryName(int category, std::size_t limits)
{
    if (limits == 2) {
        static const char *const names[] = {"low", "medium", "high"};
        return names[category];
    }
    if (limits == 1)
        return category ? "high" : "low";
    return std::to_string(category + 1);
}

InterlaboratoryResult evaluateInterlaboratory(const InterlaboratoryInput &input)
{
    check(input);
    const auto &labs = input.laboratories;
    std::vector<Extended> doses;
    doses.reserve(labs.size());
    for (const LaboratoryResult &lab : labs)
        doses.push_back(lab.dose);
    const Robust robust = algorithmA(doses);

    InterlaboratoryResult result;
    result.robustMean = finite(robust.mean);
    result.robustSd = finite(robust.sd);
    result.iterations = robust.iterations;
    // The uncertainty falls with the root of the number of laboratories: an sd of 0.4 from 16 of
    // them gives 1.25 * 0.4 / 4 = 0.125.
    const Extended uRobust = 1.25L * robust.sd / std::sqrt(static_cast<Extended>(labs.size()));
    result.uRobustMean = finite(uRobust);
    result.consensus = !input.reference;
    // Value and uncertainty must switch together; a reference uncertainty given without a
    // reference has no effect on the scores.
    const Extended xpt = input.reference ? Extended(*input.reference) : robust.mean;
    const Extended upt = input.reference ? Extended(input.referenceUncertainty) : uRobust;
    result.assignedValue = finite(xpt);
    result.assignedUncertainty = finite(upt);
    result.referenceCategory = categoryOf(result.assignedValue, input.categoryLimits);
    result.categoryLimits = input.categoryLimits;

    if (labs.size() < 12)
        result.notes.push_back(kIlcFewLaboratoriesNote);
    const bool sdZero = robust.sd == 0;
    // The second note says "instead" and refers back to the first, so it is added only after it.
    if (sdZero) {
        result.notes.push_back(kIlcZeroSdNote);
        if (input.sigmaPt)
            result.notes.push_back(kIlcZeroSdSigmaPtNote);
    }

    for (const LaboratoryResult &lab : labs) {
        LaboratoryScores s;
        s.code = lab.code;
        s.dose = lab.dose;
        const Extended deviation = Extended(lab.dose) - xpt;
        s.deviation = finite(deviation);
        // Kept as a fraction, not a percentage: 1.5 against an assigned 2 gives -0.25.
        if (xpt != 0)
            s.relativeDeviation = finite(deviation / xpt);
        // Guards the division by the robust sd. z' is left out as well, though its own denominator
        // could still be above 0.
        if (!sdZero) {
            s.z = finite(deviation / robust.sd);
            s.zVerdict = zVerdict(*s.z);
            s.zPrime = finite(deviation / std::sqrt(robust.sd * robust.sd + upt * upt));
            s.zPrimeVerdict = zVerdict(*s.zPrime);
        }
        if (input.sigmaPt) {
            s.zSigmaPt = finite(deviation / Extended(*input.sigmaPt));
            s.zSigmaPtVerdict = zVerdict(*s.zSigmaPt);
        }
        if (lab.uncertainty) {
            const Extended ui = *lab.uncertainty;
            const Extended combined = std::sqrt(ui * ui + upt * upt);
            // Both uncertainties can be 0, and then neither zeta nor En exists.
            if (combined > 0) {
                s.zeta = finite(deviation / combined);
                s.zetaVerdict = zVerdict(*s.zeta);
                // With k = 2 on both sides En is half of zeta, yet the verdicts can differ: a zeta
                // of exactly 2 is satisfactory, while its En of 1 is unsatisfactory.
                s.en = finite(deviation / (kEnCoverage * combined));
                s.enVerdict = enVerdict(*s.en);
            }
        }
        s.category = categoryOf(lab.dose, input.categoryLimits);
        s.categoryAgrees = s.category == result.referenceCategory;
        result.laboratories.push_back(std::move(s));
    }
    return result;
}

// Checks the form of the records but not the range of the numbers; a negative dose is read here
// and refused by evaluateInterlaboratory(). An empty stream gives an empty list.
std::vector<LaboratoryResult> readLaboratoryResults(std::istream &in)
{
    CsvReader reader(in);
    std::vector<LaboratoryResult> results;
    std::vector<std::string> fields;
    bool first = true;
    while (true) {
        try {
            if (!reader.next(fields))
                break;
        } catch (const CsvRecordError &error) {
            throw Error(error.what());
        }
        const std::string line = "line " + std::to_string(reader.recordLine());
        const bool blank = std::all_of(fields.begin(), fields.end(),
                                       [](const std::string &f) { return f.empty(); });
        // Skipped before first is cleared, so blank records may precede the header.
        if (blank)
            continue;
        // A header is accepted only as the first record that is not blank. Its third field is not
        // looked at, and a later record like it is read as data.
        if (first && fields.size() >= 2 && fields[0] == "laboratory" && fields[1] == "dose") {
            first = false;
            continue;
        }
        first = false;
        if (fields.size() < 2 || fields.size() > 3)
            throw Error("The record on " + line
                        + " does not have the fields laboratory, dose and uncertainty.");
        LaboratoryResult lab;
        lab.code = fields[0];
        try {
            lab.dose = static_cast<double>(toReal(fields[1], '.'));
            // An absent or empty field leaves the uncertainty unset, which is not the same as 0: a
            // laboratory giving 0 still gets zeta and En if the assigned value has an uncertainty.
            if (fields.size() == 3 && !fields[2].empty())
                lab.uncertainty = static_cast<double>(toReal(fields[2], '.'));
        } catch (const ConversionError &error) {
            throw Error("The record on " + line + " does not read: " + error.what());
        }
        results.push_back(std::move(lab));
    }
    return results;
}

} // namespace orbela
