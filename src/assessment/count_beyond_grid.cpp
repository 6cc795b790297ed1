/*
 * Runs the ordinary count first and steps in only where its sole complaint is too many
 * aberrations, then fills the yield, its limits and the dose into that same result. The text entry
 * point reads its texts first and hands back the reader's refusal when they give no input.
 */
#include "assessment/count_beyond_grid.h"

#include "common/number_format.h"

#include <boost/math/special_functions/gamma.hpp>

#include <string>
#include <vector>

namespace orbela {

CountResult evaluateCountBeyondGrid(const CountInput &in)
{
    CountResult r = evaluateCount(in);
    // The whole list is compared, so a second message beside this one keeps the refusal.
    if (r.outcome != CountOutcome::NotEstimated
        || r.messages != std::vector<std::string> {kTooManyAberrationsMessage})
        return r;
    r.messages.clear();
    r.closedForm = true;
    r.outcome = CountOutcome::Estimated;
    const Extended X = in.aberrations;
    const Extended n = in.cells;
    r.yield.outcome = YieldResult::Outcome::Computed;
    r.yield.yield = X / n;
    r.yield.limits.lower = boost::math::gamma_p_inv(X, 0.025L);
    r.yield.limits.upper = boost::math::gamma_p_inv(X + 1, 0.975L);
    r.dose = evaluateDoseOf(in, r.yield);
    addDoseMessages(r.dose, r.messages);
    return r;
}

CountResult countBeyondGrid(const CountTexts &texts)
{
    const CountRead read = readCount(texts, true);
    return read.input ? evaluateCountBeyondGrid(*read.input) : read.refused;
}

} // namespace orbela
