#include "assessment/batch_count.h"

#include "common/errors.h"
#include "common/number_format.h"
#include "dose/count_command.h"
#include "dose/poisson_limits.h"

#include <boost/math/special_functions/gamma.hpp>

#include <cmath>
#include <exception>
#include <vector>

namespace orbela {

BatchCounter::BatchCounter(const CurveTexts &curve)
{
    // readCount's checks of the curve, which come before any of the sample's.
    if (curve.c.empty() || curve.b.empty() || curve.a.empty()) {
        m_refusedCurve = true;
        return;
    }
    bool allZero = true;
    try {
        for (const std::string *text : {&curve.c, &curve.b, &curve.a})
            if (toReal(*text) != 0)
                allZero = false;
    } catch (const ConversionError &) {
        allZero = false; // reported where the dose step reads it
    }
    m_refusedCurve = allZero;
    if (allZero)
        return;
    // The dose step's reads (coefficientOf, as readCount's), which come after the sample's: what
    // they throw is each sample's message once its own reads pass.
    try {
        m_c = coefficientOf(curve.c);
        m_b = coefficientOf(curve.b);
        m_a = coefficientOf(curve.a);
    } catch (const std::exception &error) {
        m_coefficientError = error.what();
        m_coefficientFailed = true;
    }
}

BatchCounter::~BatchCounter()
{
    for (std::atomic<Page *> &page : m_pages)
        delete page.load();
}

void BatchCounter::computeLimits(std::int32_t x, Limits &limits)
{
    if (x <= kMaxCountForLimits) {
        const CountLimits grid = countLimits(x);
        limits.lower = grid.lower;
        limits.upper = grid.upper;
        limits.closedForm = false;
    } else {
        // evaluateCountBeyondGrid's closed form.
        const Extended X = x;
        limits.lower = boost::math::gamma_p_inv(X, 0.025L);
        limits.upper = boost::math::gamma_p_inv(X + 1, 0.975L);
        limits.closedForm = true;
    }
    // As Edit10 and Edit11 show them, where the dose step reads them.
    limits.shownLower = roundedGeneral(limits.lower);
    limits.shownUpper = roundedGeneral(limits.upper);
    limits.lowerText = formatGeneral(limits.lower);
    limits.upperText = formatGeneral(limits.upper);
}

const BatchCounter::Limits &BatchCounter::limitsOf(std::int32_t x, Limits &scratch) const
{
    const auto index = static_cast<std::size_t>(x);
    const std::size_t page = index / kSlotsPerPage;
    if (page >= kPages) {
        computeLimits(x, scratch);
        return scratch;
    }
    Page *kept = m_pages[page].load(std::memory_order_acquire);
    if (!kept) {
        auto fresh = std::make_unique<Page>();
        if (m_pages[page].compare_exchange_strong(kept, fresh.get(), std::memory_order_acq_rel,
                                                  std::memory_order_acquire))
            kept = fresh.release();
    }
    Slot &slot = kept->slots[index % kSlotsPerPage];
    if (slot.state.load(std::memory_order_acquire) == kFilled)
        return slot.limits;
    std::uint8_t empty = kEmpty;
    if (!slot.state.compare_exchange_strong(empty, kFilling, std::memory_order_acquire)) {
        // Another thread is filling it: the same values, computed here meanwhile.
        computeLimits(x, scratch);
        return scratch;
    }
    try {
        computeLimits(x, slot.limits);
    } catch (...) {
        slot.state.store(kEmpty, std::memory_order_release);
        throw;
    }
    slot.state.store(kFilled, std::memory_order_release);
    return slot.limits;
}

SampleCount BatchCounter::count(const std::string &aberrations, const std::string &cells) const
{
    SampleCount result;
    auto refused = [&result](const std::string &message) {
        result.error = joinedMessages({message});
        return result;
    };
    std::vector<std::string> messages;
    const Limits *limits = nullptr;
    Limits scratch;
    Extended yield = 0;
    DoseResult dose;
    // countSample's: what any step throws is the sample's one message.
    try {
        // readCount's order: the curve, the cells, the count, then the coefficients.
        if (m_refusedCurve)
            return refused(kFitFirstMessage);
        const std::int32_t n = toInteger(cells.empty() ? std::string_view("0") : cells);
        if (n == 0)
            return refused(kTooFewCellsMessage);
        const Extended x = toReal(aberrations);
        if (x < 0 || x != std::trunc(x))
            return refused(kAberrationsNotWholeMessage);
        if (n < 0)
            return refused(kCellsNegativeMessage);
        const std::int32_t X = toInteger(aberrations);
        if (m_coefficientFailed)
            return refused(m_coefficientError);
        if (m_c == 0 && m_b == 0 && m_a == 0)
            return refused(kFitFirstMessage); // evaluateCount's check of the values
        limits = &limitsOf(X, scratch);
        yield = static_cast<Extended>(X) / static_cast<Extended>(n);
        DoseInput in;
        in.aberrations = X;
        in.cells = n;
        in.c = m_c;
        in.b = m_b;
        in.a = m_a;
        if (m_a != 0) {
            in.countLower = limits->shownLower;
            in.countUpper = limits->shownUpper;
        }
        dose = evaluateDose(in);
        addDoseMessages(dose, messages);
    } catch (const std::exception &error) {
        return refused(error.what());
    }
    if (!messages.empty()) {
        result.error = joinedMessages(messages);
        return result;
    }
    result.closedForm = limits->closedForm;
    // Shown as the main window's Count shows them.
    result.yield = formatNumber(yield, 4);
    result.countLcl = limits->lowerText;
    result.countUcl = limits->upperText;
    showSampleDose(result, dose);
    return result;
}

} // namespace orbela
