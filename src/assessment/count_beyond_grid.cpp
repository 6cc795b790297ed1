#include "assessment/count_beyond_grid.h"

#include "common/number_format.h"
#include "dose/count_command.h"

#include <boost/math/special_functions/gamma.hpp>

#include <string>
#include <vector>

namespace orbela {

bool countEstimateBeyondGrid(MainFields &main, RecordingUi &ui)
{
    const CountOutcome outcome = countEstimate(main, ui);
    if (outcome != CountOutcome::NotEstimated
        || ui.messages != std::vector<std::string> {kTooManyAberrationsMessage})
        return false;
    ui.messages.clear();
    // As the dose step reads them: a count the yield step took but that is no integer text
    // ("309.0") fails here as it fails there.
    const Extended X = toInteger(main.Edit4.text());
    const Extended n = toInteger(main.Edit5.text());
    main.Edit9.setText(formatNumber(X / n, 4));
    main.Edit10.setText(formatGeneral(boost::math::gamma_p_inv(X, 0.025L)));
    main.Edit11.setText(formatGeneral(boost::math::gamma_p_inv(X + 1, 0.975L)));
    doseStep(main, ui, true);
    return true;
}

} // namespace orbela
