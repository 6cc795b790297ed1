#pragma once

#include "assessment/curve_band_chart.h"
#include "assessment/curve_unit.h"
#include "widgets/widget_fields.h"
#include "widgets/window_lifecycle.h"

#include <QGroupBox>

#include <functional>
#include <memory>
#include <utility>

class QComboBox;
class QPushButton;

namespace orbela {

class FilteredLineEdit;

// The widgets of the curve with its covariance (curve_unit.h), laid out for any width: c, b and
// a in a row, the variances at the left and the covariances at the right under them, the
// over-dispersion and its choice, and the buttons that take the main window's curve again and
// open a curve file. Every field shows a number's start and its exponent, the whole in its tip.
//
// A window puts it in its layout, names its input widgets to watchInputs (inputs()), hands
// fields() to its commands and sets what the two buttons do (onTakeMainCurve, onOpenFile).
class CurveGroup : public QGroupBox
{
    Q_OBJECT

public:
    // `title` heads the group ("Calibration curve"); `yieldUnit` names the yield in the tips
    // ("aberrations/cell").
    CurveGroup(const QString &title, const QString &yieldUnit, QWidget *parent);
    ~CurveGroup() override;

    CurveFields fields();
    // Every input widget, for the window's watchInputs.
    std::vector<QWidget *> inputs() const;

    // What "Take the main window's curve" and "Open curve file..." do; a button without one is
    // hidden.
    void onTakeMainCurve(std::function<void()> take);
    void onOpenFile(std::function<void()> open);

    FilteredLineEdit *CoefficientC = nullptr;
    FilteredLineEdit *CoefficientB = nullptr;
    FilteredLineEdit *CoefficientA = nullptr;
    FilteredLineEdit *VarC = nullptr;
    FilteredLineEdit *CovCB = nullptr;
    FilteredLineEdit *CovCA = nullptr;
    FilteredLineEdit *VarB = nullptr;
    FilteredLineEdit *CovBA = nullptr;
    FilteredLineEdit *VarA = nullptr;
    FilteredLineEdit *Dispersion = nullptr;
    QComboBox *Overdispersion = nullptr;
    QPushButton *TakeMainCurveButton = nullptr;
    QPushButton *OpenCurveFileButton = nullptr;

private:
    WidgetFields m_fields;
    std::unique_ptr<TextField> m_overdispersion;
    std::function<void()> m_take, m_open;
};

// Opens the window W of `kind` from `opener` (openWindow), keeping what was typed: in the window
// open already, or in the last one of its kind while the program runs. A window that kept it is
// told so (W::keptOver(main): it says kCurveKeptNote where its curve is not the main window's fit,
// curveIsMainFit); one that did not takes the main window's curve (W::takeMainCurve(main), with
// copyCurveFromMain), as its button "Take the main window's curve" does.
template<typename W> W *openCurveWindow(WindowKind kind, QWidget *opener, const MainFields &main)
{
    const QString caption = opener->window()->windowTitle();
    const bool wasOpen = existingWindow(kind) != nullptr;
    bool created = false;
    W *window = openWindow<W>(kind, opener, [&] {
        created = true;
        return new W(caption);
    });
    window->Curve->onTakeMainCurve([window, main] { window->takeMainCurve(main); });
    if (wasOpen || (created && window->restoreKeptInputs()))
        window->keptOver(main);
    else
        window->takeMainCurve(main);
    return window;
}

// The chart's fields over its series, with the choice of its level.
CurveChartFields curveChartFields(const CurveBandChart &chart, WidgetFields &fields,
                                  TextField &level);

} // namespace orbela
