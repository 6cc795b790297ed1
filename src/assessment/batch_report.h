#pragma once

// The batch's report.

#include "assessment/batch_triage.h"

#include <optional>
#include <string>
#include <vector>

namespace orbela {

// A Count of the batch cancelled after `counted` of its `total` samples.
struct BatchCancelled
{
    std::size_t counted = 0, total = 0;
};

// The report: the calibration (coefficients, covariance, phi and k) and the bands, one line per
// sample and the count per band; the Count's cancellation, where it was cancelled.
std::vector<std::string>
batchReportLines(const std::vector<BatchRow> &rows, const BatchCalibration &calibration,
                 const TriageBands &bands,
                 const std::optional<BatchCancelled> &cancelled = std::nullopt);

} // namespace orbela
