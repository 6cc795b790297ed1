// The G-function window as the user works it from the main window.
#include "app/main_window.h"
#include "reports/report_window.h"
#include "support/window_test.h"
#include "tools/g_function_window.h"
#include "widgets/key_filter.h"
#include "widgets/window_lifecycle.h"

#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace orbela::test {
namespace {

// Each test reaches the G-function window through the main window's own button, so the opener's
// check, the copying of fields and the disabling of the main window all run on real widgets.
class GfWindow : public WindowTest
{
protected:
    // Returns null when the opener refuses the curve, so callers check the result before using it.
    TForm7 *open(const char *c, const char *b, const char *a)
    {
        TForm1 &w = mainWindow();
        w.Edit1->setText(c);
        w.Edit2->setText(b);
        w.Edit3->setText(a);
        w.Edit4->setText("100");
        w.Edit5->setText("500");
        // Typed in, not counted: finding 1.8934 in the tool's Edit16 right after opening shows
        // that it was copied.
        w.Edit6->setText("1.8934");
        w.BitBtn4->click();
        return existingWindowAs<TForm7>(WindowKind::GFunction);
    }

    TForm7 *openExample()
    {
        return open("0.00287153239575", "0.02298132394675", "0.04285079376594");
    }

    // Looks a field up by its object name, so 7 finds "Edit7". The window must not be null and the
    // field must exist, as the result is used unchecked.
    static QString text(TForm7 *gf, int edit)
    {
        return gf->findChild<QLineEdit *>(QStringLiteral("Edit%1").arg(edit))->text();
    }
};

TEST_F(GfWindow, OpensOnlyWithCoefficientsThatAreNotAllZero)
{
    struct Case
    {
        const char *c, *b, *a;
        bool opens;
    };
    // The zero check goes by the text: three times "0" is refused, while "0.0" beside two "0"
    // opens. An empty coefficient is refused too.
    const Case cases[]
        = {{"0", "0", "0", false}, {"", "0.02", "0.06", false}, {"0.0", "0", "0", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.c) + "/" + c.b + "/" + c.a);
        // The recorded messages outlive a case, so an earlier refusal would count against the next
        // one.
        dialogs.messages.clear();
        TForm7 *gf = open(c.c, c.b, c.a);
        EXPECT_EQ(gf != nullptr, c.opens);
        EXPECT_EQ(dialogs.messages.empty(), c.opens);
        if (gf) {
            // The window is closed, and its queued events run, within the case that opened it, so
            // none is left for a later lookup to find.
            gf->BitBtn2->click();
            processEvents();
        }
    }
}

TEST_F(GfWindow, CopiesTheObservationAndFocusesTheTime)
{
    TForm7 *gf = openExample();
    ASSERT_NE(gf, nullptr);
    // Focus arrives through queued events, so they must run before the focus check below.
    processEvents();
    EXPECT_FALSE(mainWindow().isEnabled());
    EXPECT_EQ(text(gf, 11), "100");
    EXPECT_EQ(text(gf, 12), "500");
    EXPECT_EQ(text(gf, 16), "1.8934");
    EXPECT_EQ(text(gf, 3), "0.04285079376594");
    EXPECT_FALSE(gf->Edit3->isVisible()) << "the saved coefficients are not shown";
    EXPECT_EQ(text(gf, 5), "2");
    EXPECT_EQ(QApplication::focusWidget(), gf->Edit4);
    EXPECT_EQ(gf->GroupBox7->title(), "Dose estimated without G-funtion");
}

TEST_F(GfWindow, CountGivesBothDosesAndLeavesTheMainCoefficients)
{
    TForm7 *gf = openExample();
    ASSERT_NE(gf, nullptr);
    // Only t is entered; t0 keeps its opening value 2. So x = 2 / 2 = 1, G(1) = 2/e = 0.7357...,
    // and a G = 0.04285... * 0.7357... = 0.03152...
    gf->Edit4->setText("2");
    gf->BitBtn1->click();
    EXPECT_EQ(text(gf, 6), "1");
    EXPECT_EQ(text(gf, 7), "0.735758882342885");
    EXPECT_EQ(text(gf, 10), "0.0315278521287335");
    EXPECT_EQ(text(gf, 13), "2.1625");
    EXPECT_EQ(text(gf, 14), "1.9166");
    EXPECT_EQ(text(gf, 15), "2.4207");
    EXPECT_EQ(text(gf, 16), "1.8934");
    EXPECT_EQ(text(gf, 17), "1.6818");
    EXPECT_EQ(text(gf, 18), "2.1155");
    TForm1 &w = mainWindow();
    EXPECT_EQ(w.Edit3->text(), "0.04285079376594");
    // The corrected run gives 2.1625, so that value here would mean the main window was left with
    // the corrected result.
    EXPECT_EQ(w.Edit6->text(), "1.8934") << "the main window shows the uncorrected result";
    // Qt sets this attribute while a widget has a cursor of its own, so false means Count left
    // none behind on the button.
    EXPECT_FALSE(gf->BitBtn1->testAttribute(Qt::WA_SetCursor));
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(GfWindow, AZeroTimeInAnotherFormSaysWhyAndRestoresTheMainWindow)
{
    TForm7 *gf = openExample();
    ASSERT_NE(gf, nullptr);
    // "0.0" is not the text "0", so it passes the check for a missing time and fails only in the
    // calculation, with the other message.
    gf->Edit4->setText("0.0");
    gf->BitBtn1->click();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0],
              "The calculation with the G-function could not be done: t must be greater than 0.");
    EXPECT_EQ(text(gf, 6), "0");
    EXPECT_EQ(mainWindow().Edit3->text(), "0.04285079376594");
    EXPECT_FALSE(gf->BitBtn1->testAttribute(Qt::WA_SetCursor));
    EXPECT_TRUE(dialogs.errors.empty()) << "a message, not an error box";
}

TEST_F(GfWindow, ReportClearAndLifecycle)
{
    TForm7 *gf = openExample();
    ASSERT_NE(gf, nullptr);
    gf->Edit4->setText("2");
    gf->BitBtn1->click();
    gf->BitBtn4->click();
    auto *report = existingWindowAs<TForm2>(WindowKind::Report);
    ASSERT_NE(report, nullptr);
    EXPECT_FALSE(gf->isEnabled());
    const auto lines = report->report().lines();
    // The size is asserted first because the fixed indices below, up to 31, would otherwise read
    // past the end.
    ASSERT_EQ(lines.size(), 32u);
    EXPECT_EQ(lines[9], "\tt = 2h");
    EXPECT_EQ(lines[25], "\tG(x) =  0.735758882342885");
    EXPECT_EQ(lines[28], "\tEstimated dose [Gy]:   2.1625");
    EXPECT_EQ(lines[31], "");
    report->SpeedButton4->click();
    processEvents();
    // Closing the report hands control back one step only: the main window stays disabled until
    // the G-function window closes too.
    EXPECT_TRUE(gf->isEnabled());
    EXPECT_FALSE(mainWindow().isEnabled());

    gf->BitBtn3->click();
    EXPECT_EQ(text(gf, 4), "0");
    EXPECT_EQ(text(gf, 5), "2");
    EXPECT_EQ(text(gf, 13), "0");
    EXPECT_EQ(text(gf, 16), "1.8934") << "Clear keeps the dose without the G-function";

    gf->BitBtn5->click();
    gf->BitBtn2->click();
    // The lookup below finds no window only after the queued events of the close have run.
    processEvents();
    EXPECT_EQ(existingWindow(WindowKind::GFunction), nullptr);
    EXPECT_FALSE(mainWindow().isMinimized());
    EXPECT_TRUE(mainWindow().isEnabled());
}

} // namespace
} // namespace orbela::test
