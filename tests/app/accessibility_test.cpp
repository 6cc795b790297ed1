// What a screen reader hears of the tool windows: every field by its label, every group box by its
// own title.
#include "app/main_window.h"
#include "support/window_test.h"
#include "tools/g_function_window.h"
#include "tools/odds_ratio_window.h"
#include "tools/partial_body_window.h"
#include "widgets/key_filter.h"
#include "widgets/window_lifecycle.h"

#include <QAccessible>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

namespace orbela::test {
namespace {

class ToolAccessibility : public WindowTest
{
protected:
    // Fills in the coefficients c, b and a and an observation of 100 aberrations in 500 cells (0.2
    // per cell) before clicking, so that a tool opens with a curve and a count at hand. The events
    // are processed before returning because the callers look the window up straight away.
    void openOn(QPushButton *opener)
    {
        TForm1 &w = mainWindow();
        w.Edit1->setText("0.001");
        w.Edit2->setText("0.02");
        w.Edit3->setText("0.06");
        w.Edit4->setText("100");
        w.Edit5->setText("500");
        opener->click();
        processEvents();
    }
};

QString accessibleName(QObject *object)
{
    // Qt gives a null interface for a null object too. A field that findChild did not find
    // therefore shows up as "(no interface)" in a failed comparison instead of crashing the test.
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(object);
    return face ? face->text(QAccessible::Name) : QString("(no interface)");
}

void expectEveryGroupBoxNamedByItsTitle(QWidget *window)
{
    const auto boxes = window->findChildren<QGroupBox *>();
    // Without this an empty list would let the loop below pass with nothing checked. In a helper,
    // ASSERT leaves the helper and not the calling test.
    ASSERT_FALSE(boxes.empty());
    for (QGroupBox *box : boxes)
        EXPECT_EQ(accessibleName(box), box->title()) << box->objectName().toStdString();
}

TEST_F(ToolAccessibility, PartialBodyGroupBoxesSayTheirOwnTitles)
{
    openOn(mainWindow().BitBtn3);
    auto *pbe = existingWindowAs<TForm3>(WindowKind::PartialBody);
    ASSERT_NE(pbe, nullptr);
    expectEveryGroupBoxNamedByItsTitle(pbe);
}

TEST_F(ToolAccessibility, GFunctionGroupBoxesSayTheirOwnTitles)
{
    openOn(mainWindow().BitBtn4);
    auto *gf = existingWindowAs<TForm7>(WindowKind::GFunction);
    ASSERT_NE(gf, nullptr);
    expectEveryGroupBoxNamedByItsTitle(gf);
}

// The odds-ratio fields are named by the labels the user reads beside them.
TEST_F(ToolAccessibility, OddsRatioFieldsAreNamedByTheirLabels)
{
    openOn(mainWindow().BitBtn5);
    auto *odds = existingWindowAs<TForm8>(WindowKind::OddsRatio);
    ASSERT_NE(odds, nullptr);
    // The number is the tail of the field's object name: 7 is looked up as "Edit7". The order
    // follows the window and not the numbers.
    const std::pair<int, QString> names[] = {
        {7, "Observed dicentrics (per 1000 cells):"},
        {13, "Suspected dose [Gy]:"},
        {15, "Expected dicentrics (per 1000 cells) for suspected dose:"},
        {4, "Chance of observing: observed dicentric(s) per 1000 cells"},
        {5, "dicentric(s) per 1000 cells: chance at the observed frequency"},
        {8, "Chance of observing: expected dicentric(s) per 1000 cells"},
        {14, "dicentric(s) per 1000 cells: chance at the suspected dose"},
        {6, "Odds ratio:"},
    };
    for (const auto &[edit, name] : names)
        EXPECT_EQ(accessibleName(odds->findChild<QLineEdit *>(QStringLiteral("Edit%1").arg(edit))),
                  name)
            << "Edit" << edit;
}

} // namespace
} // namespace orbela::test
