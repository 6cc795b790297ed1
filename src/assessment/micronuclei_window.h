#pragma once

#include "assessment/curve_band_window.h"
#include "assessment/micronuclei_command.h"
#include "common/plain_fields.h"

#include <optional>
#include <string>

class QLineEdit;
class QPushButton;

namespace orbela {

class StringGrid;

// The dose from micronuclei in binucleated cells (CBMN): the sample's distribution, its
// dispersion and u-test, the dose with the delta method's limits on the sample's own variance and
// Merkle's limits of the equivalent Poisson sample, the curve's band in a chart. It copies the
// main window's curve (with its fit's covariance) or reads a curve file, and never writes back.
class MicronucleiWindow : public CurveBandWindowOf<MicronucleiResult>
{
    Q_OBJECT

public:
    explicit MicronucleiWindow(const QString &mainCaption);
    ~MicronucleiWindow() override;

    // Opens the window from the main window `opener` on its fields. It needs no curve there: a
    // micronucleus curve is typed or read from a file.
    static MicronucleiWindow *openFrom(QWidget *opener, MainFields main, CommandUi &mainUi);

    MicronucleiFields fields();

    QPushButton *CountButton = nullptr;
    StringGrid *Distribution = nullptr;
    QLineEdit *Cells = nullptr;
    QLineEdit *Micronuclei = nullptr;
    QLineEdit *Yield = nullptr;
    QLineEdit *Variance = nullptr;
    QLineEdit *DispersionIndex = nullptr;
    QLineEdit *UValue = nullptr;
    QLineEdit *UVerdict = nullptr;
    QLineEdit *SigmaYield = nullptr;
    QLineEdit *Scale = nullptr;
    QLineEdit *Dose = nullptr;

protected:
    QWidget *firstInput() override;
    std::optional<MicronucleiResult> countCommand() override;
    void writeReport(ReportView &report) override;
    void showMainCurve(const MainFields &main) override;
    void keepOver(const MainFields &main) override;
    void curveReplaced(const std::string &note) override;
    void clearFields() override;

private:
    PlainTextField m_curveFileNote; // no widget: the notes show it
};

} // namespace orbela
