/*
 * Turns a count of translocations seen in painted chromosomes into a whole-genome yield and a dose
 * with its limits. The text of each colour is parsed into chromosome numbers, and genomeFactor()
 * weighs their DNA against the genome's to get the share of exchanges that the painting shows.
 * That factor and a background rate, which may come from sigurdsonBackground(), reach
 * evaluateTranslocations() through its input struct; the functions here share no state beyond the
 * constant DNA tables. The evaluation settles the curve first, then the yield and dose, then
 * Merkle's limits and the delta method's. Unusable input throws an Error, while a limit that can't
 * be given leaves a message or note in the result.
 */
#include "assessment/translocations.h"

#include "common/errors.h"
#include "common/number_format.h"

#include <boost/math/distributions/normal.hpp>
#include <boost/math/special_functions/gamma.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace orbela {

namespace {

// Morton (1991), Mb per chromosome: 1 to 22, X, Y.
const std::array<Extended, 24> kMorton {263, 255, 214, 203, 194, 183, 171, 155, 145, 144, 144, 143,
                                        114, 109, 106, 98,  92,  85,  67,  72,  50,  56,  164, 59};

// GRCh38 chromosome lengths in bp: 1 to 22, X, Y.
const std::array<Extended, 24> kGrch38 {
    248956422, 242193529, 198295559, 190214555, 181538259, 170805979, 159345973, 145138636,
    138394717, 133797422, 135086622, 133275309, 114364328, 107043718, 101991189, 90338345,
    83257441,  80373285,  58617616,  64444167,  46709983,  50818468,  156040895, 57227415};

std::string colourName(int colour)
{
    return "colour " + formatInteger(colour);
}

// The copies of a chromosome in a cell.
int copiesOf(Chromosome chromosome, Sex sex)
{
    if (chromosome == kChromosomeX)
        return sex == Sex::Male ? 1 : 2;
    if (chromosome == kChromosomeY)
        return sex == Sex::Male ? 1 : 0;
    return 2;
}

Chromosome chromosomeOf(const std::string &item, int colour)
{
    if (item == "X" || item == "x")
        return kChromosomeX;
    if (item == "Y" || item == "y")
        return kChromosomeY;
    // At most two digits are let through, so std::stoi can neither throw nor overflow. The cast is
    // needed because std::isdigit is undefined for a negative char, which a non-ASCII byte can be.
    // Anything else becomes 0 and is refused by the range check below, as are "0" and "23"; "07"
    // is read as 7.
    const bool digits = !item.empty() && item.size() <= 2
        && std::all_of(item.begin(), item.end(),
                       [](char ch) { return std::isdigit(static_cast<unsigned char>(ch)); });
    const int number = digits ? std::stoi(item) : 0;
    if (number < 1 || number > 22)
        throw Error("\"" + item + "\" in " + colourName(colour)
                    + " is no chromosome: give 1 to 22, X or Y.");
    return number;
}

} // namespace

std::string chromosomeName(Chromosome chromosome)
{
    if (chromosome == kChromosomeX)
        return "X";
    if (chromosome == kChromosomeY)
        return "Y";
    return formatInteger(chromosome);
}

const std::array<Extended, 24> &dnaContent(DnaTable table)
{
    return table == DnaTable::Morton ? kMorton : kGrch38;
}

std::vector<Chromosome> paintedChromosomes(const std::string &text, int colour)
{
    std::vector<Chromosome> chromosomes;
    std::string item;
    // Ends the current item. An empty one is skipped, so the comma and blank in "1, 2" separate
    // two items without making a third between them.
    auto take = [&] {
        if (!item.empty())
            chromosomes.push_back(chromosomeOf(item, colour));
        item.clear();
    };
    for (char ch : text) {
        if (ch == ',' || ch == ';' || ch == ' ' || ch == '\t')
            take();
        else
            item += ch;
    }
    // The last item has no separator after it and would be lost without this call.
    take();
    return chromosomes;
}

GenomeFactor genomeFactor(const std::vector<std::vector<Chromosome>> &colours, Sex sex,
                          DnaTable table)
{
    // Which colour paints each chromosome, to name a chromosome painted twice.
    std::array<int, 25> paintedIn {};
    bool any = false;
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const int colour = static_cast<int>(i) + 1;
        for (Chromosome chromosome : colours[i]) {
            // Must come before paintedIn is indexed. The array has 25 places so that the
            // chromosome number is the index itself; place 0 stays unused, and a stored 0 means
            // not painted yet.
            if (chromosome < 1 || chromosome > kChromosomeY)
                throw Error("Chromosome " + formatInteger(chromosome) + " does not exist.");
            const int before = paintedIn[static_cast<std::size_t>(chromosome)];
            if (before == colour)
                throw Error("Chromosome " + chromosomeName(chromosome) + " is named twice in "
                            + colourName(colour) + ".");
            if (before != 0)
                throw Error("Chromosome " + chromosomeName(chromosome) + " is painted twice, in "
                            + colourName(before) + " and in " + colourName(colour) + ".");
            // copiesOf() gives a female no Y, so without this check the chromosome would silently
            // add nothing to the painted fraction.
            if (chromosome == kChromosomeY && sex == Sex::Female)
                throw Error("Chromosome Y is painted, but a female has no Y chromosome.");
            paintedIn[static_cast<std::size_t>(chromosome)] = colour;
            any = true;
        }
    }
    if (!any)
        throw Error("No chromosome is painted: please, give the chromosomes of at least one "
                    "colour, or type the genome factor F.");

    const std::array<Extended, 24> &content = dnaContent(table);
    // The DNA of a whole cell of this sex, both copies of an autosome included. The painted sums
    // below use the same copy numbers, so the table's unit cancels in the fraction.
    Extended genome = 0;
    for (Chromosome chromosome = 1; chromosome <= kChromosomeY; ++chromosome)
        genome += copiesOf(chromosome, sex) * content[static_cast<std::size_t>(chromosome - 1)];
    std::vector<Extended> f;
    for (const std::vector<Chromosome> &colour : colours) {
        Extended painted = 0;
        for (Chromosome chromosome : colour)
            painted
                += copiesOf(chromosome, sex) * content[static_cast<std::size_t>(chromosome - 1)];
        // An empty colour gets the fraction 0, which leaves both sums below unchanged and keeps
        // the fractions in step with the colours given.
        f.push_back(painted / genome);
    }
    // One colour with f = 0.2 gives within = 0.16 and F = 2.053 * 0.16 = 0.329. Two colours of 0.1
    // each give 0.18 - 0.01 = 0.17 and F = 0.349: exchanges between the two colours show as well.
    Extended within = 0, between = 0;
    for (std::size_t i = 0; i < f.size(); ++i) {
        within += f[i] * (1 - f[i]);
        for (std::size_t j = i + 1; j < f.size(); ++j)
            between += f[i] * f[j];
    }
    GenomeFactor g;
    g.factor = static_cast<double>(2 / 0.974L * (within - between));
    for (Extended fraction : f)
        g.fractions.push_back(static_cast<double>(fraction));
    // The whole genome in one colour shows no exchange at all.
    if (!(g.factor > 0))
        throw Error("The painted chromosomes give the genome factor F = 0: no exchange between "
                    "them can be told from the others. Please, paint fewer chromosomes.");
    return g;
}

double sigurdsonBackground(double age, Sex sex, bool smoker)
{
    const Extended t = age;
    // At age 0 only the first term is left, about 0.00036 per cell; at 50 the sum is about 0.0083.
    // The factors below multiply the whole sum, so a female smoker gets both.
    Extended r = std::exp(-7.925L) + std::exp(-9.284L) * t * std::exp(0.01062L * t);
    if (sex == Sex::Female)
        r *= 0.92L;
    if (smoker)
        r *= 1.19L;
    return static_cast<double>(r);
}

TranslocationsResult evaluateTranslocations(const TranslocationsInput &in)
{
    if (in.cells <= 0)
        throw Error("The number of cells scored must be greater than 0.");
    if (in.translocations < 0)
        throw Error("The number of translocations must not be negative.");
    // Written as a negated condition so that NaN, for which every comparison is false, is refused
    // too. The factor and the cells must be above 0 because their product divides the count.
    if (!(in.genomeFactor > 0 && in.genomeFactor <= 1))
        throw Error("The genome factor F must be greater than 0 and at most 1.");
    if (!(in.backgroundRate >= 0) || !std::isfinite(in.backgroundRate))
        throw Error("The expected background must not be negative.");
    if (!(in.backgroundSd >= 0) || !std::isfinite(in.backgroundSd))
        throw Error("The standard deviation of the background must not be negative.");

    TranslocationsResult r;
    r.genomeFactor = in.genomeFactor;
    r.backgroundRate = in.backgroundRate;
    r.backgroundSd = in.backgroundSd;
    UncertaintyInput curve = in.curve;
    curve.G = 1;
    // A background subtracted from the yield takes the place of the curve's c, itself a
    // background: the dose is read off the induced part b D + a D^2 (ISO 20046:2019; IAEA 2011).
    r.inducedPart = in.backgroundSubtracted || in.backgroundRate > 0;
    // This has to precede the copies into the result and checkCovariance(), so that the dose, the
    // covariance and both kinds of limits rest on the same curve.
    if (r.inducedPart) {
        curve.c = 0;
        curve.interceptExact = true;
    }
    r.curveC = curve.c;
    r.curveB = curve.b;
    r.curveA = curve.a;

    const Extended X = static_cast<Extended>(in.translocations);
    const Extended NF = static_cast<Extended>(in.cells) * in.genomeFactor;
    const Extended background = in.backgroundRate;
    r.cellEquivalents = static_cast<double>(NF);
    // With 14 translocations in 2000 cells and a factor of 0.35, NF is 700 and the count gives
    // 0.02 per cell; a background of 0.008 leaves a yield of 0.012.
    r.yield = static_cast<double>(X / NF - background);

    // A count at or below the background points to no dose: 0 Gy.
    if (r.yield < 0) {
        r.belowBackground = true;
        r.dose = 0.0;
        r.notes.push_back(kFishBelowBackgroundNote);
    } else {
        r.belowCurve = readDose(curveWithoutCovariance(curve.c, curve.b, curve.a), r.yield, r.dose,
                                r.notes, r.messages);
    }
    r.notes.push_back(r.inducedPart ? kFishInducedPartNote : kFishCurveInterceptNote);
    if (in.backgroundSd > 0)
        r.notes.push_back(kFishMerkleKnownBackgroundNote);

    const CovarianceCheck checked = checkCovariance(curve);
    r.notes.insert(r.notes.end(), checked.notes.begin(), checked.notes.end());
    r.covariance = checked.covariance;
    r.covarianceScale = checked.scale;
    r.covarianceUsable = checked.usable();
    const bool refused = refusedBy(checked, r.messages);
    // Built from the curve and covariance fields of the result, so it can be taken only once they
    // are all filled.
    const CurveInUse inUse = r.curveInUse();

    // The count's exact limits, converted as the yield is; a negative one is 0.
    auto converted = [&](Extended count) {
        return static_cast<double>(std::max<Extended>(count / NF - background, 0));
    };
    // The order must match kMerkleLevels, as one index picks both the level and the place for its
    // limits.
    MerkleLimits *merkles[] = {&r.merkle83, &r.merkle95};
    for (int i = 0; i < 2; ++i) {
        const Extended level = kMerkleLevels[i];
        // Exact Poisson limits by the inverse incomplete gamma function, which needs a shape above
        // 0; a count of 0 therefore gets its lower limit directly. At a level of 0.95 its upper
        // limit is -ln 0.025 = 3.69 translocations, before the conversion.
        const double lcl = X == 0 ? 0.0 : converted(boost::math::gamma_p_inv(X, (1 - level) / 2));
        const double ucl = converted(boost::math::gamma_p_inv(X + 1, (1 + level) / 2));
        // Collected apart for each level, so that each message can be sorted below into the notes
        // or the messages by how it begins.
        std::vector<std::string> said;
        *merkles[i] = merkleLimitsOfYields(inUse, kMerkleLevels[i], lcl, ucl, checked.coefficients,
                                           refused, said);
        // A count below the background is an unexposed person's: that its limits hold no dose
        // is what the reader should know, no fault.
        for (std::string &message : said)
            (r.belowBackground && message.rfind(kUncEmptySetMessage, 0) == 0 ? r.notes : r.messages)
                .push_back(std::move(message));
    }

    // The delta method: the count's Poisson variance over (N F)^2 and the background's.
    const Extended z = boost::math::quantile(boost::math::normal_distribution<Extended>(), 0.975L);
    const Extended sd = in.backgroundSd;
    // For 14 translocations, NF = 700 and a background deviation of 0.004, this is sqrt(0.0000286
    // + 0.000016) = 0.0067. Around a yield of 0.012 the 95 % limits are then 0, raised from
    // -0.0011, and 0.0251.
    const Extended sigmaY = std::sqrt(X / (NF * NF) + sd * sd);
    auto clamp = [](Extended v) { return static_cast<double>(std::max<Extended>(v, 0)); };
    r.delta.sigmaYield = static_cast<double>(sigmaY);
    r.delta.yieldLcl = clamp(r.yield - z * sigmaY);
    r.delta.yieldUcl = clamp(r.yield + z * sigmaY);
    // The yield's limits are already stored, so they stand whichever branch follows and also after
    // the early returns, which leave just the dose's limits unset.
    if (r.belowBackground) {
        r.notes.push_back(kFishBelowBackgroundDeltaMessage);
    } else if (r.belowCurve) {
        r.notes.push_back(kUncDeltaBelowCurveMessage);
    } else if (r.dose && r.covarianceUsable) {
        // Reached only without a background, since any rate above 0 makes the yield of a zero
        // count negative. The Poisson term of sigmaY is 0 here, which would pass for a count known
        // exactly.
        if (X == 0) {
            r.messages.push_back(kUncDeltaZeroMessage);
            return r;
        }
        const std::optional<DoseGradient> g = doseGradient(curve.c, curve.b, curve.a, 1, r.yield);
        if (!g) {
            r.messages.push_back(kUncDeltaFailedMessage);
            return r;
        }
        // Two parts add up: the curve's coefficients through their covariance, and the yield
        // through the last element of the gradient.
        const Extended variance
            = curveDoseVariance(r.covariance, *g) + (*g)[3] * (*g)[3] * sigmaY * sigmaY;
        // Tested before the square root; the negated comparison catches NaN as well as a negative
        // variance.
        if (!(variance >= 0) || !std::isfinite(variance)) {
            r.messages.push_back(kUncNotPositiveMessage);
            return r;
        }
        const Extended sigmaD = std::sqrt(variance);
        r.delta.sigmaDose = static_cast<double>(sigmaD);
        r.delta.doseLcl = clamp(*r.dose - z * sigmaD);
        r.delta.doseUcl = clamp(*r.dose + z * sigmaD);
    }
    return r;
}

} // namespace orbela
