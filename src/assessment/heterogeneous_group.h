#pragma once

#include "assessment/heterogeneous_exposure.h"

#include <QGroupBox>

#include <optional>

class QPlainTextEdit;
class QTableWidget;

namespace orbela {

// The dose-uncertainty window's two-dose fit of a filled distribution: its numbers, a row each,
// and what it says of them (the boundary, the verdict of the tests, a value missing).
class HeterogeneousGroup : public QGroupBox
{
    Q_OBJECT

public:
    explicit HeterogeneousGroup(QWidget *parent);

    // The fit shown, or nothing (no distribution, or no Count).
    void show(const std::optional<HeterogeneousOutcome> &outcome);
    // No numbers, and a note that the fit is being computed.
    void showFitting();

    QTableWidget *Values = nullptr;
    QPlainTextEdit *Notes = nullptr;
};

} // namespace orbela
