#pragma once

// The Count of every sample of a batch on one curve (countSample's results), with what depends
// on the curve alone read once and what depends on the count alone computed once.

#include "assessment/batch_triage.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace orbela {

// countSample(curve, aberrations, cells) for many samples: the same texts, values and messages
// (the same errors in the same order), without reading the curve's texts again for every row,
// and with the count's 95% limits (the grid's up to 300, the closed form's beyond), their
// rounding and their texts kept per count. The texts are in the number format in force when a
// count is first met; a batch runs under one. count() may run in many threads at once.
class BatchCounter
{
public:
    explicit BatchCounter(const CurveTexts &curve);
    ~BatchCounter();
    BatchCounter(const BatchCounter &) = delete;
    BatchCounter &operator=(const BatchCounter &) = delete;

    SampleCount count(const std::string &aberrations, const std::string &cells) const;

private:
    // The count's limits and what the row takes of them.
    struct Limits
    {
        Extended lower = 0, upper = 0;
        Extended shownLower = 0, shownUpper = 0; // as the general format rounds them
        std::string lowerText, upperText;
        bool closedForm = false;
    };
    enum : std::uint8_t { kEmpty, kFilling, kFilled };
    struct Slot
    {
        std::atomic<std::uint8_t> state {kEmpty};
        Limits limits;
    };
    static constexpr std::size_t kSlotsPerPage = 256;
    static constexpr std::size_t kPages = 256; // counts below 2^16 are kept
    struct Page
    {
        std::array<Slot, kSlotsPerPage> slots;
    };

    // The limits of the count `x` (0 <= x): kept where the count is below 2^16, else (or while
    // another thread computes them) computed into `scratch`.
    const Limits &limitsOf(std::int32_t x, Limits &scratch) const;
    static void computeLimits(std::int32_t x, Limits &limits);

    // The curve as the Count reads it: a refusal that does not depend on the sample, or the
    // coefficients, or the message of the first that does not convert.
    bool m_refusedCurve = false; // empty or all zero: kFitFirstMessage for every sample
    bool m_coefficientFailed = false;
    std::string m_coefficientError;
    double m_c = 0, m_b = 0, m_a = 0;
    mutable std::array<std::atomic<Page *>, kPages> m_pages {};
};

} // namespace orbela
