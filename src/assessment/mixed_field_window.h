#pragma once

#include "assessment/mixed_field_texts.h"
#include "assessment/tool_window.h"
#include "calibration/main_fields.h"

#include <optional>
#include <string>
#include <vector>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace orbela {

class CurveGroup;
class FilteredLineEdit;
class StringGrid;

// Cells with 0 .. 49 dicentrics, as the dose-uncertainty window's distribution.
inline constexpr int kMixedClasses = 50;

// A mixed neutron and gamma field: one dicentric count split between the gamma and the neutron
// curve by the ratio of the doses physical dosimetry gives, the gamma, neutron and total doses
// with their limits. The gamma curve comes from the main window's fit, a curve file or is typed;
// the neutron curve from a curve file or typed. Nothing is written back to the main window.
class MixedFieldWindow : public ToolWindow
{
    Q_OBJECT

public:
    explicit MixedFieldWindow(const QString &mainCaption);
    ~MixedFieldWindow() override;

    // Opens the window from the main window `opener`, its gamma curve the main window's unless
    // one was typed in it before.
    static MixedFieldWindow *openFrom(QWidget *opener, MainFields main, CommandUi &mainUi);

    // What is typed, as orbela-calc mixed-field takes it.
    MixedFieldTexts typedTexts() const;
    // The result field of a line of mixedFieldLines, by its key ("yield"); nullptr for none.
    QLineEdit *lineField(const std::string &key) const;

    QPushButton *CountButton = nullptr;
    CurveGroup *GammaCurve = nullptr;
    CurveGroup *NeutronCurve = nullptr;
    FilteredLineEdit *PhotonFraction = nullptr;
    QRadioButton *RatioOption = nullptr;
    QRadioButton *FractionOption = nullptr;
    FilteredLineEdit *Ratio = nullptr;
    FilteredLineEdit *RatioSd = nullptr;
    FilteredLineEdit *NeutronFraction = nullptr;
    StringGrid *Distribution = nullptr;
    std::vector<QLineEdit *> Lines; // in the order of mixedFieldLines
    QTableWidget *Doses = nullptr; // gamma, neutron, total: dose, sigma, 95 % limits
    QPlainTextEdit *Notes = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    bool count() override;
    void clear() override;
    void writeReport(ReportView &report) override;
    void closing() override;

private:
    void showResult();
    // The notes shown while there is no result: where the curves came from.
    void showCurveNotes();
    // Typing one of the ratio and the neutron fraction chooses it and shows the other.
    void ratioEdited();
    void fractionEdited();
    void fieldChosen();
    void openCurveFile(bool gamma);
    void takeMainCurve(const MainFields &main);

    std::string m_mainCaption;
    std::optional<MixedFieldResult> m_result;
    MixedFieldTexts m_countedTexts;
    // Where each curve came from, for the notes and the report: empty for a typed curve or the
    // main window's fit.
    std::string m_gammaNote, m_neutronNote;
};

} // namespace orbela
