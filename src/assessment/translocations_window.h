#pragma once

#include "assessment/curve_band_window.h"
#include "assessment/translocations_command.h"
#include "widgets/widget_fields.h"

#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace orbela {

class FilteredLineEdit;

// The dose from stable translocations scored by FISH in painted chromosomes: the genome factor,
// the expected background, the full-genome yield and the dose with Merkle's and the delta
// method's limits on a full-genome curve, the curve's band in a chart. It copies the main
// window's curve (with its fit's covariance) and never writes it back.
class TranslocationsWindow : public CurveBandWindowOf<TranslocationsResult>
{
    Q_OBJECT

public:
    // Opens the window from the main window `opener` on its fields. It needs no curve there: a
    // published one can be typed.
    static TranslocationsWindow *openFrom(QWidget *opener, MainFields main, CommandUi &mainUi);
    TranslocationsFields fields();

    explicit TranslocationsWindow(const QString &mainCaption);
    ~TranslocationsWindow() override;

    QPushButton *CountButton = nullptr;
    QLineEdit *Colour1 = nullptr;
    QLineEdit *Colour2 = nullptr;
    QLineEdit *Colour3 = nullptr;
    QComboBox *SexChoice = nullptr;
    QComboBox *DnaTableChoice = nullptr;
    QRadioButton *PaintedOption = nullptr;
    QRadioButton *TypedOption = nullptr;
    FilteredLineEdit *GenomeFactor = nullptr;
    QComboBox *BackgroundChoice = nullptr;
    FilteredLineEdit *BackgroundRate = nullptr;
    FilteredLineEdit *BackgroundSd = nullptr;
    FilteredLineEdit *Age = nullptr;
    QCheckBox *Smoker = nullptr;
    FilteredLineEdit *Translocations = nullptr;
    FilteredLineEdit *Cells = nullptr;
    QLineEdit *FactorResult = nullptr;
    QLineEdit *CellEquivalents = nullptr;
    QLineEdit *BackgroundResult = nullptr;
    QLineEdit *Yield = nullptr;
    QLineEdit *Dose = nullptr;

protected:
    std::optional<TranslocationsResult> countCommand() override;
    void writeReport(ReportView &report) override;
    QWidget *firstInput() override;
    void showMainCurve(const MainFields &main) override;
    void keepOver(const MainFields &main) override;
    void curveReplaced(const std::string &note) override;
    void clearFields() override;

private:
    void showChoices();

    std::unique_ptr<TextField> m_sex, m_dnaTable, m_background;
    std::unique_ptr<FlagField> m_typedFactor, m_smoker;
};

} // namespace orbela
