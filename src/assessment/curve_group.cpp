/*
 * Builds the group of inputs for a curve, its covariance and its overdispersion, and exposes them
 * as fields that commands can read and write. The constructor creates the widgets from a table of
 * places, then adds names and tips, and finally wraps the combo box. The two buttons start hidden
 * and do nothing by themselves: a window shows one by giving it a handler. The widgets are
 * children of the group, so Qt deletes them with it.
 */
#include "assessment/curve_group.h"

#include "widgets/guarded.h"
#include "widgets/key_filter.h"
#include "widgets/widget_builders.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace orbela {

namespace {

// Plain text is forced so that Qt does not take a label's characters for markup.
QLabel *fieldLabel(QWidget *parent, const char *name, const QString &text)
{
    auto *label = named(new QLabel(text, parent), name);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

CurveGroup::CurveGroup(const QString &title, const QString &yieldUnit, QWidget *parent)
    : QGroupBox(title, parent)
{
    // Member pointers are assigned from this helper's result, so they are null until the loop
    // below, or the Dispersion line, has run.
    auto edit = [this](const char *name, CharacterFilter filter) {
        auto *e = named(new FilteredLineEdit(filter, this), name);
        e->allowEditingShortcuts();
        return e;
    };
    auto *grid = new QGridLayout(this);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(5);
    // Two columns of a label and its field: c and b, a; the variances at the left and the
    // covariances at the right under them.
    struct Place
    {
        // Points at the member pointer itself, which lets the loop store the new widget in the
        // right member.
        FilteredLineEdit **edit;
        const char *name, *labelName, *label;
        int row, column;
    };
    // The column is the label's; the field goes one to its right, so CovCA with row 4 and column 2
    // has its field in column 3. Row 2 is left free for the covariance heading, which spans all
    // four columns.
    const Place places[] = {
        {&CoefficientC, "CoefficientC", "CLabel", kCurveLabelC, 0, 0},
        {&CoefficientB, "CoefficientB", "BLabel", kCurveLabelB, 0, 2},
        {&CoefficientA, "CoefficientA", "ALabel", kCurveLabelA, 1, 0},
        {&VarC, "VarC", "VarCLabel", kCurveLabelVarC, 3, 0},
        {&CovCB, "CovCB", "CovCBLabel", kCurveLabelCovCB, 3, 2},
        {&VarB, "VarB", "VarBLabel", kCurveLabelVarB, 4, 0},
        {&CovCA, "CovCA", "CovCALabel", kCurveLabelCovCA, 4, 2},
        {&VarA, "VarA", "VarALabel", kCurveLabelVarA, 5, 0},
        {&CovBA, "CovBA", "CovBALabel", kCurveLabelCovBA, 5, 2},
    };
    for (const Place &p : places) {
        grid->addWidget(fieldLabel(this, p.labelName, QString::fromUtf8(p.label)), p.row, p.column);
        *p.edit = edit(p.name, CharacterFilter::Scientific);
        // The accessible name set next is the label without its " =". For the three coefficients
        // it is replaced further down by a fuller one.
        grid->addWidget(*p.edit, p.row, p.column + 1);
        (*p.edit)->setAccessibleName(QString::fromUtf8(p.label).remove(QStringLiteral(" =")));
    }
    grid->addWidget(
        fieldLabel(this, "CovarianceLabel", QStringLiteral("Covariance of the coefficients:")), 2,
        0, 1, 4);
    // Only the field columns stretch, so extra width goes to the numbers and not to the labels.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    auto *dispersionRow = new QHBoxLayout;
    grid->addLayout(dispersionRow, 6, 0, 1, 4);
    dispersionRow->addWidget(
        fieldLabel(this, "DispersionLabel", QString::fromUtf8(kCurveLabelDispersion)));
    // Dispersion takes a different character filter from the coefficients and covariances above,
    // and has no accessible name until the list further down gives it one.
    Dispersion = edit("Dispersion", CharacterFilter::Real);
    dispersionRow->addWidget(Dispersion, 1);
    auto *choiceRow = new QHBoxLayout;
    grid->addLayout(choiceRow, 7, 0, 1, 4);
    choiceRow->addWidget(fieldLabel(this, "OverdispersionLabel", QStringLiteral("Covariance:")));
    Overdispersion = named(new QComboBox(this), "Overdispersion");
    // The first item added becomes the current one, so a new group starts on the automatic choice.
    Overdispersion->addItems({QString::fromUtf8(kUncModeAutomatic),
                              QString::fromUtf8(kUncModePoisson), QString::fromUtf8(kUncModeQuasi),
                              QString::fromUtf8(kCurveModeAsFile)});
    Overdispersion->setAccessibleName(QStringLiteral("Overdispersion choice"));
    choiceRow->addWidget(Overdispersion, 1);

    auto *buttons = new QHBoxLayout;
    grid->addLayout(buttons, 8, 0, 1, 4);
    TakeMainCurveButton = named(
        new QPushButton(QStringLiteral("Take the &main window's curve"), this), "TakeMainCurve");
    OpenCurveFileButton
        = named(new QPushButton(QStringLiteral("Open curve &file..."), this), "OpenCurveFile");
    buttons->addWidget(TakeMainCurveButton);
    buttons->addWidget(OpenCurveFileButton);
    buttons->addStretch(1);
    TakeMainCurveButton->setToolTip(
        QStringLiteral("Copies the main window's curve, with its fit's covariance where that "
                       "fit wrote these coefficients, over the curve shown"));
    OpenCurveFileButton->setToolTip(QStringLiteral(
        "Reads a curve file (.orbela-curve): its curve and covariance, used as stored"));
    // Hidden until onTakeMainCurve or onOpenFile supplies a handler, so a window without one does
    // not offer a dead button.
    TakeMainCurveButton->hide();
    OpenCurveFileButton->hide();
    // The handler is looked up at the click, not copied into the connection, so one set or
    // replaced after construction takes effect without connecting again. The test for an empty one
    // matters because calling an empty std::function throws.
    connect(TakeMainCurveButton, &QPushButton::clicked, this, [this] {
        guarded(this, [this] {
            if (m_take)
                m_take();
        });
    });
    connect(OpenCurveFileButton, &QPushButton::clicked, this, [this] {
        guarded(this, [this] {
            if (m_open)
                m_open();
        });
    });

    const std::pair<QLineEdit *, const char *> accessibleNames[] = {
        {CoefficientC, "Coefficient c"},
        {CoefficientB, "Coefficient b"},
        {CoefficientA, "Coefficient a"},
        {Dispersion, "Overdispersion (chi-square/df)"},
    };
    for (const auto &[e, name] : accessibleNames)
        e->setAccessibleName(QString::fromUtf8(name));
    // What each field holds, in its unit; a number shows from its first digit to its exponent,
    // whole in the tip.
    const std::string y = yieldUnit.toStdString();
    // A covariance has the product of its two coefficients' units: b per Gy times a per Gy² makes
    // the one of b and a per Gy³. A variance squares its coefficient's unit, hence per Gy⁴ for a.
    const std::pair<QLineEdit *, std::string> numberFields[] = {
        {CoefficientC, "c, the curve's yield at no dose (" + y + ")"},
        {CoefficientB, "b, the curve's linear coefficient (" + y + " per Gy)"},
        {CoefficientA, "a, the curve's quadratic coefficient (" + y + " per Gy²)"},
        {VarC, "The variance of c ((" + y + ")²)"},
        {VarB, "The variance of b ((" + y + ")² per Gy²)"},
        {VarA, "The variance of a ((" + y + ")² per Gy⁴)"},
        {CovCB, "The covariance of c and b ((" + y + ")² per Gy)"},
        {CovCA, "The covariance of c and a ((" + y + ")² per Gy²)"},
        {CovBA, "The covariance of b and a ((" + y + ")² per Gy³)"},
        {Dispersion,
         "The curve's overdispersion: the chi-square of its fit over its degrees of "
         "freedom (no unit); empty where it is not defined"},
    };
    for (const auto &[e, what] : numberFields)
        setUpNumberField(e, QString::fromStdString(what));
    Overdispersion->setToolTip(QStringLiteral(
        "Whether the covariance is scaled by the overdispersion: Automatic when it is above 1, "
        "Poisson never, Quasi-Poisson always; a curve file's covariance is used as the file "
        "gives it"));
    // Has to be set before fields() is called, since that dereferences it.
    m_overdispersion = std::make_unique<ComboTextField>(Overdispersion);
}

CurveGroup::~CurveGroup() = default;

// The result is filled by position. The covariance terms follow the upper triangle of the c, b, a
// matrix row by row: varC, covCB, covCA, then varB, covBA, then varA. That is not the order on
// screen, and swapping two entries would put one term's value in another's place without an error.
CurveFields CurveGroup::fields()
{
    WidgetFields &f = m_fields;
    return {f.of(CoefficientC), f.of(CoefficientB), f.of(CoefficientA), f.of(VarC),
            f.of(CovCB),        f.of(CovCA),        f.of(VarB),         f.of(CovBA),
            f.of(VarA),         f.of(Dispersion),   *m_overdispersion};
}

// Follows the order of fields(), with the combo box last; the two buttons are not included.
std::vector<QWidget *> CurveGroup::inputs() const
{
    return {CoefficientC, CoefficientB, CoefficientA, VarC,       CovCB,         CovCA,
            VarB,         CovBA,        VarA,         Dispersion, Overdispersion};
}

// An empty function hides the button again, so its visibility tells whether a handler is set.
void CurveGroup::onTakeMainCurve(std::function<void()> take)
{
    m_take = std::move(take);
    TakeMainCurveButton->setVisible(static_cast<bool>(m_take));
}

// Works like onTakeMainCurve, for the file button: a later call replaces the earlier handler.
void CurveGroup::onOpenFile(std::function<void()> open)
{
    m_open = std::move(open);
    OpenCurveFileButton->setVisible(static_cast<bool>(m_open));
}

// Filled by position, with the upper band before the lower one but the lower limit before the
// upper one for both yield and dose. The series must already exist, so the chart is made before
// this is called.
CurveChartFields curveChartFields(const CurveBandChart &c, WidgetFields &f, TextField &level)
{
    return {level,           f.of(c.curve),    f.of(c.bandUpper), f.of(c.bandLower),
            f.of(c.yield),   f.of(c.yieldLcl), f.of(c.yieldUcl),  f.of(c.dose),
            f.of(c.doseLcl), f.of(c.doseUcl)};
}

} // namespace orbela
