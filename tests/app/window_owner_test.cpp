// Which window each secondary window and each message belongs to: a window manager keeps a
// transient window above its opener, and raises a message box's owner with it.
#include "app/about_window.h"
#include "app/help_window.h"
#include "app/main_window.h"
#include "reports/report_window.h"
#include "support/window_test.h"
#include "tools/g_function_window.h"
#include "tools/minimum_cells_window.h"
#include "tools/odds_ratio_window.h"
#include "tools/partial_body_window.h"
#include "widgets/guarded.h"
#include "widgets/key_filter.h"
#include "widgets/string_grid.h"
#include "widgets/window_lifecycle.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWindow>
#include <functional>
#include <ostream>
#include <stdexcept>

namespace orbela::test {
namespace {

// The example curve; a count over 300 aberrations makes the main window's yield step complain.
void setExampleCurve(TForm1 &w)
{
    // The curve is 0.001 + 0.02 D + 0.06 D^2. The count of 100 stays under the limit of 300, so
    // windows open without a message; a test that wants the complaint raises Edit4 itself
    // afterwards.
    w.Edit1->setText("0.001");
    w.Edit2->setText("0.02");
    w.Edit3->setText("0.06");
    w.Edit4->setText("100");
    w.Edit5->setText("500");
    w.Edit6->setText("1.8934");
}

// Null stands for three cases: no window, a widget without a native window yet, and a native
// window without a transient parent.
QWindow *transientParentOf(QWidget *window)
{
    return window && window->windowHandle() ? window->windowHandle()->transientParent() : nullptr;
}

// One row of the table below: how to open a window from the main one, the kind to look it up by,
// and the title-bar buttons it must have.
struct OpenCase
{
    const char *name;
    WindowKind kind;
    std::function<void(TForm1 &)> open;
    bool closeBox;
    bool minimizeBox;
    bool maximizeBox; // where the window resizes
};

// googletest finds this through the argument's namespace and prints the name; without it, a
// failure would show the raw bytes of the struct. It must stay in the namespace of OpenCase.
void PrintTo(const OpenCase &c, std::ostream *os)
{
    *os << c.name;
}

class WindowOwner : public WindowTest, public testing::WithParamInterface<OpenCase>
{
};

TEST_P(WindowOwner, EveryWindowOpenedFromTheMainWindowIsTransientForIt)
{
    const OpenCase &c = GetParam();
    TForm1 &w = mainWindow();
    setExampleCurve(w);
    c.open(w);
    SecondaryWindow *window = existingWindow(c.kind);
    ASSERT_NE(window, nullptr);
    // The streamed part is evaluated only when the assertion fails, so front() is not called on an
    // empty list.
    ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages.front().toStdString();

    // Two separate links: the native window must point to its opener, while the widget must have
    // no parent. Giving the widget a parent would satisfy the first check and break the second.
    EXPECT_EQ(transientParentOf(window), w.windowHandle());
    EXPECT_EQ(window->parentWidget(), nullptr) << "a child window would be disabled with main";
    EXPECT_TRUE(window->testAttribute(Qt::WA_DeleteOnClose));
    const Qt::WindowFlags flags = window->windowFlags();
    // A dialog for the window manager, the one kind Qt makes transient for its opener under X11.
    EXPECT_EQ(window->windowType(), Qt::Dialog);
    EXPECT_TRUE(flags & Qt::CustomizeWindowHint) << "only the title-bar buttons asked for";
    EXPECT_EQ(bool(flags & Qt::WindowCloseButtonHint), c.closeBox);
    EXPECT_EQ(bool(flags & Qt::WindowMinimizeButtonHint), c.minimizeBox);
    EXPECT_EQ(bool(flags & Qt::WindowMaximizeButtonHint), c.maximizeBox);
}

TEST_P(WindowOwner, AClickOnTheDisabledMainWindowBringsTheOpenWindowToTheFront)
{
    const OpenCase &c = GetParam();
    TForm1 &w = mainWindow();
    setExampleCurve(w);
    c.open(w);
    // The window deletes itself when closed; the QPointer turns null in that case, so the waits
    // below, which run events, do not hold a dangling pointer.
    QPointer<SecondaryWindow> window = existingWindow(c.kind);
    ASSERT_NE(window, nullptr);
    // The activation caused by opening must be over first. If it were still on its way, it could
    // bring the window to the front later and the test would pass without the click having any
    // effect.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    ASSERT_FALSE(w.isEnabled());

    // What a window manager does on a click into the disabled window: it activates it.
    w.activateWindow();
    processEvents();

    // Activation arrives through events from the window system, so the state is polled and not
    // read once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == window; }));
    EXPECT_FALSE(w.isEnabled());
}

// The three flags are close, minimize and maximize, in that order. The four tools and Help have
// none of them, About has close only, and the other windows have all three.
const OpenCase kOpenCases[] = {
    {"PartialBody", WindowKind::PartialBody, [](TForm1 &w) { w.BitBtn3->click(); }, false, false,
     false},
    {"MinimumCells", WindowKind::MinimumCells, [](TForm1 &w) { w.BitBtn2->click(); }, false, false,
     false},
    {"GFunction", WindowKind::GFunction, [](TForm1 &w) { w.BitBtn4->click(); }, false, false,
     false},
    {"OddsRatio", WindowKind::OddsRatio, [](TForm1 &w) { w.BitBtn5->click(); }, false, false,
     false},
    {"Help", WindowKind::Help, [](TForm1 &w) { w.A1->trigger(); }, false, false, false},
    {"About", WindowKind::About, [](TForm1 &w) { w.AboutKLVR1->trigger(); }, true, false, false},
    {"Report", WindowKind::Report, [](TForm1 &w) { w.View1->trigger(); }, true, true, true},
    {"CurveUncertainty", WindowKind::CurveUncertainty,
     [](TForm1 &w) { w.CurveUncertainty1->trigger(); }, true, true, true},
    {"CharacteristicLimits", WindowKind::CharacteristicLimits,
     [](TForm1 &w) { w.CharacteristicLimits1->trigger(); }, true, true, true},
    {"Batch", WindowKind::Batch, [](TForm1 &w) { w.Batch1->trigger(); }, true, true, true},
};

// The name of the row becomes part of the test's name, so it must be unique and made of letters
// and digits.
INSTANTIATE_TEST_SUITE_P(EveryWindowOfTheMainWindow, WindowOwner, testing::ValuesIn(kOpenCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A tool's report window belongs to the tool, which stays above the main window.
struct ToolCase
{
    const char *name;
    WindowKind kind;
    std::function<void(TForm1 &)> open;
    std::function<void(SecondaryWindow *)> viewReport;
};

void PrintTo(const ToolCase &c, std::ostream *os)
{
    *os << c.name;
}

class ToolReportOwner : public WindowTest, public testing::WithParamInterface<ToolCase>
{
};

TEST_P(ToolReportOwner, TheReportIsTransientForItsToolAndAClickOnTheToolRaisesTheReport)
{
    const ToolCase &c = GetParam();
    TForm1 &w = mainWindow();
    setExampleCurve(w);
    c.open(w);
    SecondaryWindow *tool = existingWindow(c.kind);
    ASSERT_NE(tool, nullptr);
    c.viewReport(tool);
    SecondaryWindow *report = existingWindow(WindowKind::Report);
    ASSERT_NE(report, nullptr);

    // The owners form a chain, report to tool to main window, so the report stays above both.
    EXPECT_EQ(transientParentOf(report), tool->windowHandle());
    EXPECT_EQ(transientParentOf(tool), w.windowHandle());
    ASSERT_TRUE(QTest::qWaitForWindowActive(report));

    // Both disabled windows are tried. A click on the tool has to lead one step up the chain; a
    // click on the main window has to lead past the tool, which is disabled too, to the report.
    for (QWidget *disabled : {static_cast<QWidget *>(tool), static_cast<QWidget *>(&w)}) {
        disabled->activateWindow();
        processEvents();
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == report; }))
            << disabled->objectName().toStdString();
    }
}

// The casts are not checked at run time: the class in viewReport must be the one that the kind in
// the same row creates. The button that opens the report differs between tools, BitBtn3 in the
// first and BitBtn4 in the others.
const ToolCase kToolCases[] = {
    {"PartialBody", WindowKind::PartialBody, [](TForm1 &w) { w.BitBtn3->click(); },
     [](SecondaryWindow *t) { static_cast<TForm3 *>(t)->BitBtn3->click(); }},
    {"GFunction", WindowKind::GFunction, [](TForm1 &w) { w.BitBtn4->click(); },
     [](SecondaryWindow *t) { static_cast<TForm7 *>(t)->BitBtn4->click(); }},
    {"OddsRatio", WindowKind::OddsRatio, [](TForm1 &w) { w.BitBtn5->click(); },
     [](SecondaryWindow *t) { static_cast<TForm8 *>(t)->BitBtn4->click(); }},
};

INSTANTIATE_TEST_SUITE_P(EveryToolWithAReport, ToolReportOwner, testing::ValuesIn(kToolCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The main window's Count run by a tool: its messages belong to the tool the user works in, not
// to the disabled main window behind it.
class ToolMessageOwner : public WindowTest
{
protected:
    void expectMessagesOwnedBy(QWidget *owner)
    {
        // The first check keeps the loop from passing with nothing to compare, and the second
        // makes the index valid in both lists. A failure here leaves only this helper, not the
        // test that called it.
        ASSERT_FALSE(dialogs.messages.empty());
        ASSERT_EQ(dialogs.messageParents.size(), dialogs.messages.size());
        for (std::size_t i = 0; i < dialogs.messages.size(); ++i)
            EXPECT_EQ(dialogs.messageParents[i].data(), owner) << dialogs.messages[i].toStdString();
    }
};

TEST_F(ToolMessageOwner, PartialBodyCountWhereTheMainCountComplains)
{
    TForm1 &w = mainWindow();
    // The curve 0.1 D - 0.1 D^2 peaks at 0.025: the main Count cannot reach the whole-body yield.
    w.Edit1->setText("0");
    // The slope 0.1 - 0.2 D is zero at D = 0.5, where the curve gives 0.05 - 0.025 = 0.025, its
    // highest value.
    w.Edit2->setText("0.1");
    w.Edit3->setText("-0.1");
    w.BitBtn3->click();
    auto *pbe = existingWindowAs<TForm3>(WindowKind::PartialBody);
    ASSERT_NE(pbe, nullptr);
    // setCell takes the column before the row: the counts go down column 1, from row 1 to row 5.
    for (const auto &[row, count] :
         {std::pair {1, "450"}, {2, "30"}, {3, "12"}, {4, "5"}, {5, "3"}})
        pbe->StringGrid1->setCell(1, row, count);
    pbe->BitBtn4->click();

    // Errors are checked first, so an exception in the count is reported with its own text and not
    // as a wrong number of messages. Of the two messages only the second is compared by text, but
    // both must belong to the tool.
    ASSERT_TRUE(dialogs.errors.empty()) << dialogs.errors.front().toStdString();
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(dialogs.messages[1], "The data are too small. Please, change it.");
    expectMessagesOwnedBy(pbe);
}

TEST_F(ToolMessageOwner, MinimumCellsCountWithoutCells)
{
    TForm1 &w = mainWindow();
    setExampleCurve(w);
    w.BitBtn2->click();
    auto *mcell = existingWindowAs<TForm5>(WindowKind::MinimumCells);
    ASSERT_NE(mcell, nullptr);
    mcell->Edit1->setText("1");
    mcell->Edit2->setText("0");
    mcell->BitBtn2->click();

    // The whole list is compared, so an additional message fails the test as well.
    EXPECT_EQ(dialogs.messages,
              std::vector<QString> {
                  "The number of cells observed is too small.Please, change the number of cells."});
    expectMessagesOwnedBy(mcell);
}

TEST_F(ToolMessageOwner, GFunctionCountOverThreeHundredAberrations)
{
    TForm1 &w = mainWindow();
    setExampleCurve(w);
    // Over the limit of 300, where the example's 100 is not. The yield of 400 / 1000 = 0.4 is
    // still within reach of the curve, at D of about 2.4, so it is the size of the count that
    // matters here.
    w.Edit4->setText("400");
    w.Edit5->setText("1000");
    w.BitBtn4->click();
    auto *gf = existingWindowAs<TForm7>(WindowKind::GFunction);
    ASSERT_NE(gf, nullptr);
    gf->Edit4->setText("1");
    gf->Edit5->setText("2");
    gf->BitBtn1->click();

    expectMessagesOwnedBy(gf);
}

TEST_F(ToolMessageOwner, AnErrorInAToolBelongsToTheTool)
{
    TForm1 &w = mainWindow();
    setExampleCurve(w);
    w.BitBtn3->click();
    auto *pbe = existingWindowAs<TForm3>(WindowKind::PartialBody);
    ASSERT_NE(pbe, nullptr);
    // The main window is the fallback a handler names; the box still goes to the tool.
    w.activateWindow();
    // The handler names the main window on purpose: if guarded() simply used its argument, the
    // recorded parent would be the main window and the last check would fail.
    guarded(&w, [] { throw std::runtime_error("Broken"); });

    ASSERT_EQ(dialogs.errors, std::vector<QString> {"Broken"});
    EXPECT_EQ(dialogs.errorParents.front().data(), pbe);
}

// The opposite case to the tests above: no tool is open, so the owner has to be the main window
// itself.
TEST_F(ToolMessageOwner, TheMainWindowsOwnMessagesStayItsOwn)
{
    TForm1 &w = mainWindow();
    w.Edit5->setText("0");
    w.Button3->click();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messageParents.front().data(), &w);
}

} // namespace
} // namespace orbela::test
