/*
 * Opens, closes, minimizes and breaks secondary windows around the real main window, using small
 * test windows with one class per kind. open() goes through openWindow, which creates a window or
 * reuses the existing one and disables the opener; closeWindow() and closeMainWindow() then start
 * a close in a chosen way, and processEvents() lets deferred deletes run before the result is
 * read. Creations are counted in one global array that SetUp() clears. Parameterized suites repeat
 * the checks over kinds, ways of closing and scripted steps, and the recurring question is which
 * single window takes input.
 */
#include "support/window_test.h"

#include "app/main_window.h"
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
#include <algorithm>
#include <array>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace orbela {
namespace {

using test::processEvents;

// The order here only sets the order of the tests. The assertion below compares the count, so a
// new kind fails to compile until it is listed; it then also needs a name in kindName(), a class,
// a branch in open() and, if it is a tool, a place in isTool().
constexpr std::array kAllKinds {WindowKind::Report,
                                WindowKind::PartialBody,
                                WindowKind::Help,
                                WindowKind::MinimumCells,
                                WindowKind::GFunction,
                                WindowKind::OddsRatio,
                                WindowKind::About,
                                WindowKind::CharacteristicLimits,
                                WindowKind::Batch,
                                WindowKind::CurveUncertainty,
                                WindowKind::Translocations,
                                WindowKind::Interlaboratory,
                                WindowKind::Micronuclei,
                                WindowKind::MixedField,
                                WindowKind::CellDistributions};
// Every kind there is: the program keeps one window reference per kind.
static_assert(kAllKinds.size() == kWindowKinds);

// These names become parts of test names, so they must be unique and hold only letters, digits and
// underscores. There is no default branch, which lets a compiler warn about a kind left out;
// "Unknown" is reached only by a value outside the enum.
std::string kindName(WindowKind kind)
{
    switch (kind) {
    case WindowKind::Report:
        return "Report";
    case WindowKind::PartialBody:
        return "PartialBody";
    case WindowKind::Help:
        return "Help";
    case WindowKind::MinimumCells:
        return "MinimumCells";
    case WindowKind::GFunction:
        return "GFunction";
    case WindowKind::OddsRatio:
        return "OddsRatio";
    case WindowKind::About:
        return "About";
    case WindowKind::CharacteristicLimits:
        return "CharacteristicLimits";
    case WindowKind::Batch:
        return "Batch";
    case WindowKind::CurveUncertainty:
        return "CurveUncertainty";
    case WindowKind::Translocations:
        return "Translocations";
    case WindowKind::Interlaboratory:
        return "Interlaboratory";
    case WindowKind::Micronuclei:
        return "Micronuclei";
    case WindowKind::MixedField:
        return "MixedField";
    case WindowKind::CellDistributions:
        return "CellDistributions";
    }
    return "Unknown";
}

} // namespace

// The test names show the kind; the printer must sit in the enum's own namespace to be found.
void PrintTo(WindowKind kind, std::ostream *os)
{
    *os << kindName(kind);
}

namespace {

// Decides which test windows get the "Close" and "Minimized" buttons. closeCases() asks it too,
// because closing by button would follow a null pointer on the other kinds: Report, Help, About,
// Interlaboratory and Micronuclei.
bool isTool(WindowKind kind)
{
    return kind == WindowKind::PartialBody || kind == WindowKind::MinimumCells
        || kind == WindowKind::GFunction || kind == WindowKind::OddsRatio
        || kind == WindowKind::CharacteristicLimits || kind == WindowKind::Batch
        || kind == WindowKind::CurveUncertainty || kind == WindowKind::Translocations
        || kind == WindowKind::MixedField || kind == WindowKind::CellDistributions;
}

// How many windows of each kind have been created, to tell a reused window from a new one without
// comparing addresses (a freed window's address may come back).
std::array<int, kAllKinds.size()> g_created {};

int created(WindowKind kind)
{
    // The enum's value is the index, so the values have to run from 0 without gaps.
    return g_created[static_cast<std::size_t>(kind)];
}

// A stand-in for a real secondary window: a text field, and on tool windows the "Close" and
// "Minimized" buttons. The "Fail" button runs a handler that throws, through connectGuarded.
class TestWindow : public SecondaryWindow
{
    Q_OBJECT

public:
    // The 320 by 200 passed here is the client size that the resizing tests below compare with.
    // The title is the name of the kind.
    TestWindow(WindowKind kind, WindowFrame frame)
        : SecondaryWindow(kind, frame, QSize(320, 200), QString::fromStdString(kindName(kind)))
    {
        // Counted in the constructor, so reusing a window leaves the number alone, and so does a
        // factory that throws before it builds one.
        ++g_created[static_cast<std::size_t>(kind)];
        field = new QLineEdit(this);
        field->setGeometry(10, 10, 120, 21);
        failButton = new QPushButton(QStringLiteral("Fail"), this);
        failButton->setGeometry(10, 40, 75, 25);
        connectGuarded(failButton, &QPushButton::clicked, this, &TestWindow::fail);
        if (isTool(kind)) {
            closeButton = new QPushButton(QStringLiteral("Close"), this);
            closeButton->setGeometry(10, 160, 75, 25);
            // closeAndRestoreMain belongs to the base class, so the receiver is passed as that
            // class.
            connectGuarded(closeButton, &QPushButton::clicked, static_cast<SecondaryWindow *>(this),
                           &SecondaryWindow::closeAndRestoreMain);
            minimizedButton = new QPushButton(QStringLiteral("Minimized"), this);
            minimizedButton->setGeometry(100, 160, 75, 25);
            connectGuarded(minimizedButton, &QPushButton::clicked,
                           static_cast<SecondaryWindow *>(this),
                           &SecondaryWindow::minimizeWithMain);
        }
    }

    void fail() { throw std::runtime_error("Handler failed"); }

    // The window owns these four as child widgets, so the pointers hold only as long as the window
    // does.
    QLineEdit *field = nullptr;
    QPushButton *failButton = nullptr;
    // This and the next button stay null on windows that are not tools.
    QPushButton *closeButton = nullptr;
    QPushButton *minimizedButton = nullptr;
};

// Every kind has a class of its own because openWindow takes the window's type as a template
// argument. Since these classes carry Q_OBJECT inside a .cpp file, the file must end by including
// its own .moc.
class ReportWindow : public TestWindow
{
    Q_OBJECT
public:
    ReportWindow()
        : TestWindow(WindowKind::Report, WindowFrame::CloseOnly)
    { }
};

class PartialBodyWindow : public TestWindow
{
    Q_OBJECT
public:
    PartialBodyWindow()
        : TestWindow(WindowKind::PartialBody, WindowFrame::CloseAndMinimize)
    { }
};

class HelpWindow : public TestWindow
{
    Q_OBJECT
public:
    HelpWindow()
        : TestWindow(WindowKind::Help, WindowFrame::CloseAndMinimize)
    { }
};

class MinimumCellsWindow : public TestWindow
{
    Q_OBJECT
public:
    MinimumCellsWindow()
        : TestWindow(WindowKind::MinimumCells, WindowFrame::CloseAndMinimize)
    { }
};

class GFunctionWindow : public TestWindow
{
    Q_OBJECT
public:
    GFunctionWindow()
        : TestWindow(WindowKind::GFunction, WindowFrame::CloseAndMinimize)
    { }
};

class OddsRatioWindow : public TestWindow
{
    Q_OBJECT
public:
    OddsRatioWindow()
        : TestWindow(WindowKind::OddsRatio, WindowFrame::CloseAndMinimize)
    { }
};

class CharacteristicLimitsWindow : public TestWindow
{
    Q_OBJECT
public:
    CharacteristicLimitsWindow()
        : TestWindow(WindowKind::CharacteristicLimits, WindowFrame::CloseAndMinimize)
    { }
};

// The only kind here with a resizable frame. The two sizing tests below depend on that.
class BatchWindow : public TestWindow
{
    Q_OBJECT
public:
    BatchWindow()
        : TestWindow(WindowKind::Batch, WindowFrame::Resizable)
    { }
};

class CurveUncertaintyWindow : public TestWindow
{
    Q_OBJECT
public:
    CurveUncertaintyWindow()
        : TestWindow(WindowKind::CurveUncertainty, WindowFrame::CloseAndMinimize)
    { }
};

class TranslocationsWindow : public TestWindow
{
    Q_OBJECT
public:
    TranslocationsWindow()
        : TestWindow(WindowKind::Translocations, WindowFrame::CloseAndMinimize)
    { }
};

class InterlaboratoryWindow : public TestWindow
{
    Q_OBJECT
public:
    InterlaboratoryWindow()
        : TestWindow(WindowKind::Interlaboratory, WindowFrame::CloseAndMinimize)
    { }
};

class MicronucleiWindow : public TestWindow
{
    Q_OBJECT
public:
    MicronucleiWindow()
        : TestWindow(WindowKind::Micronuclei, WindowFrame::CloseAndMinimize)
    { }
};

class MixedFieldWindow : public TestWindow
{
    Q_OBJECT
public:
    MixedFieldWindow()
        : TestWindow(WindowKind::MixedField, WindowFrame::CloseAndMinimize)
    { }
};

class CellDistributionsWindow : public TestWindow
{
    Q_OBJECT
public:
    CellDistributionsWindow()
        : TestWindow(WindowKind::CellDistributions, WindowFrame::CloseAndMinimize)
    { }
};

// Its frame is given no buttons, but closeCases() still closes it through its window handle and
// through close().
class AboutWindow : public TestWindow
{
    Q_OBJECT
public:
    AboutWindow()
        : TestWindow(WindowKind::About, WindowFrame::NoButtons)
    { }
};

// Opens the window of `kind` from `opener` as the program's openers do.
TestWindow *open(WindowKind kind, QWidget *opener)
{
    // The template argument and the factory in a branch must name the same class. The factory runs
    // only when no window of the kind exists; otherwise openWindow returns the one there is.
    switch (kind) {
    case WindowKind::Report:
        return openWindow<ReportWindow>(kind, opener, [] { return new ReportWindow; });
    case WindowKind::PartialBody:
        return openWindow<PartialBodyWindow>(kind, opener, [] { return new PartialBodyWindow; });
    case WindowKind::Help:
        return openWindow<HelpWindow>(kind, opener, [] { return new HelpWindow; });
    case WindowKind::MinimumCells:
        return openWindow<MinimumCellsWindow>(kind, opener, [] { return new MinimumCellsWindow; });
    case WindowKind::GFunction:
        return openWindow<GFunctionWindow>(kind, opener, [] { return new GFunctionWindow; });
    case WindowKind::OddsRatio:
        return openWindow<OddsRatioWindow>(kind, opener, [] { return new OddsRatioWindow; });
    case WindowKind::About:
        return openWindow<AboutWindow>(kind, opener, [] { return new AboutWindow; });
    case WindowKind::CharacteristicLimits:
        return openWindow<CharacteristicLimitsWindow>(
            kind, opener, [] { return new CharacteristicLimitsWindow; });
    case WindowKind::Batch:
        return openWindow<BatchWindow>(kind, opener, [] { return new BatchWindow; });
    case WindowKind::CurveUncertainty:
        return openWindow<CurveUncertaintyWindow>(kind, opener,
                                                  [] { return new CurveUncertaintyWindow; });
    case WindowKind::Translocations:
        return openWindow<TranslocationsWindow>(kind, opener,
                                                [] { return new TranslocationsWindow; });
    case WindowKind::Interlaboratory:
        return openWindow<InterlaboratoryWindow>(kind, opener,
                                                 [] { return new InterlaboratoryWindow; });
    case WindowKind::Micronuclei:
        return openWindow<MicronucleiWindow>(kind, opener, [] { return new MicronucleiWindow; });
    case WindowKind::MixedField:
        return openWindow<MixedFieldWindow>(kind, opener, [] { return new MixedFieldWindow; });
    case WindowKind::CellDistributions:
        return openWindow<CellDistributionsWindow>(kind, opener,
                                                   [] { return new CellDistributionsWindow; });
    }
    // Reached only by a value outside the enum.
    return nullptr;
}

// Gives null when no window of the kind exists, so callers check the result or know that they have
// just opened one.
TestWindow *existing(WindowKind kind)
{
    return existingWindowAs<TestWindow>(kind);
}

// The ways a secondary window gets closed.
enum class CloseBy {
    CloseButton, // its own "Close" button
    TitleBar, // the close box, through the window system
    Program, // QWidget::close()
};

std::string closeByName(CloseBy way)
{
    switch (way) {
    case CloseBy::CloseButton:
        return "CloseButton";
    case CloseBy::TitleBar:
        return "TitleBar";
    case CloseBy::Program:
        return "Program";
    }
    return "Unknown";
}

// Only starts the close. The window is deleted later from the event loop, so callers run
// processEvents() before they expect it to be gone. CloseButton may be used for tools only.
void closeWindow(TestWindow *window, CloseBy way)
{
    switch (way) {
    case CloseBy::CloseButton:
        window->closeButton->click();
        break;
    case CloseBy::TitleBar:
        // Goes through the QWindow, as a click on the close box does, and so takes a path that
        // differs from QWidget::close(). The handle is null until the window has been shown.
        window->windowHandle()->close();
        break;
    case CloseBy::Program:
        window->close();
        break;
    }
}

// The ways the main window gets closed.
enum class MainCloseBy {
    CloseProgram, // the "Close program" action
    TitleBar,
    Program,
};

std::string mainCloseByName(MainCloseBy way)
{
    switch (way) {
    case MainCloseBy::CloseProgram:
        return "CloseProgram";
    case MainCloseBy::TitleBar:
        return "TitleBar";
    case MainCloseBy::Program:
        return "Program";
    }
    return "Unknown";
}

void PrintTo(MainCloseBy way, std::ostream *os)
{
    *os << mainCloseByName(way);
}

// Unlike closeWindow(), this also covers a menu action. All three ways must be refused while the
// main window is disabled and must work while it is enabled.
void closeMainWindow(TForm1 &main, MainCloseBy way)
{
    switch (way) {
    case MainCloseBy::CloseProgram:
        main.Closeprogram1->trigger();
        break;
    case MainCloseBy::TitleBar:
        // The handle exists because the main window is already showing.
        main.windowHandle()->close();
        break;
    case MainCloseBy::Program:
        main.close();
        break;
    }
}

// The visible top-level windows that take input.
std::vector<QWidget *> windowsTakingInput()
{
    std::vector<QWidget *> windows;
    // Popups and tool tips are left out because they come and go without taking over from a
    // window. Qt promises no order for this list, which does no harm here: callers compare it with
    // a single window or look only at its size.
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->isWindow() && top->isVisible() && top->isEnabled()
            && top->windowType() != Qt::Popup && top->windowType() != Qt::ToolTip)
            windows.push_back(top);
    return windows;
}

// How many windows of `kind` exist, visible or not, counted over every top-level widget.
int windowsOfKind(WindowKind kind)
{
    int count = 0;
    // Looks at the widgets themselves rather than at the kept reference, so it also finds a closed
    // window that is still waiting for its delete, or a second one that nothing refers to.
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *window = qobject_cast<SecondaryWindow *>(top); window && window->kind() == kind)
            ++count;
    return count;
}

bool focusInCalibrationTable(TForm1 &main)
{
    // The focus can sit in a child of the table, such as a cell editor, and that counts as being
    // in the table. With no focus at all the answer is false.
    QWidget *focus = QApplication::focusWidget();
    return focus && (focus == main.StringGrid1 || main.StringGrid1->isAncestorOf(focus));
}

class WindowLifecycleTest : public test::WindowTest
{
protected:
    void SetUp() override
    {
        // The base class goes first, because the main window fetched below comes from it.
        WindowTest::SetUp();
        // The counters are global and outlive a test, so without this a test would also count the
        // windows of the tests before it.
        g_created.fill(0);
        main = &mainWindow();
    }

    // Moves the focus of the main window off the calibration table, so that finding it there
    // later shows it was put back.
    void focusAwayFromCalibrationTable()
    {
        main->Edit1->setFocus(Qt::OtherFocusReason);
        // A failed ASSERT leaves only this helper, not the test that called it. The failure is
        // still recorded.
        ASSERT_EQ(QApplication::focusWidget(), main->Edit1);
    }

    TForm1 *main = nullptr;
};

// --- Opening ------------------------------------------------------------------------------------

class WindowLifecycleOpen : public WindowLifecycleTest,
                            public testing::WithParamInterface<WindowKind>
{
};

// Checks the state straight after opening, before any event loop of the test's own has run, and
// then that the new window becomes active while the main window stays visible but disabled.
TEST_P(WindowLifecycleOpen, ShowsAParentlessWindowWithoutModalLoopAndDisablesTheOpener)
{
    const WindowKind kind = GetParam();
    TestWindow *window = open(kind, main);

    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->kind(), kind);
    // The reference kept for the kind must be the very window that was returned, since later
    // openers and closers go by it.
    EXPECT_EQ(existingWindow(kind), window);
    EXPECT_EQ(created(kind), 1);
    // Returning here with the window showing means no modal loop ran.
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isWindow());
    EXPECT_EQ(window->parentWidget(), nullptr);
    EXPECT_EQ(window->windowModality(), Qt::NonModal);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(window->isEnabled());
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
    // The main window still shows but takes no input.
    EXPECT_TRUE(main->isVisible());
    EXPECT_FALSE(main->isEnabled());
    // Comparing the whole list also catches a window of another kind left open or enabled.
    EXPECT_EQ(windowsTakingInput(), std::vector<QWidget *> {window});
}

TEST_P(WindowLifecycleOpen, OpeningAgainReusesTheExistingWindow)
{
    const WindowKind kind = GetParam();
    TestWindow *first = open(kind, main);
    // The text marks this window. A new one would start with an empty field.
    first->field->setText(QStringLiteral("kept"));

    // The main window is already disabled by the first call, and opening from it again must still
    // work.
    TestWindow *second = open(kind, main);

    EXPECT_EQ(second, first);
    // Together with the count of live windows below, this rules out a second window that was
    // created and then dropped.
    EXPECT_EQ(created(kind), 1);
    EXPECT_EQ(windowsOfKind(kind), 1);
    EXPECT_EQ(second->field->text(), QStringLiteral("kept"));
    EXPECT_TRUE(second->isVisible());
}

INSTANTIATE_TEST_SUITE_P(WindowLifecycleEveryKind, WindowLifecycleOpen,
                         testing::ValuesIn(kAllKinds),
                         [](const auto &info) { return kindName(info.param); });

// --- Closing a window opened from the main window ----------------------------------------------

struct CloseCase
{
    WindowKind kind;
    CloseBy way;
};

// Print a case by its name when it fails.
void PrintTo(const CloseCase &c, std::ostream *os)
{
    *os << kindName(c.kind) << " by " << closeByName(c.way);
}

class WindowLifecycleClose : public WindowLifecycleTest,
                             public testing::WithParamInterface<CloseCase>
{
};

// After a close by any way that the kind allows, the window is deleted, the reference is cleared
// and the main window is enabled, active and focused in its calibration table.
TEST_P(WindowLifecycleClose, FreesTheWindowAndGivesInputBackToMain)
{
    const auto [kind, way] = GetParam();
    // Without this the focus might be in the table from the start, and the check at the end would
    // prove nothing.
    focusAwayFromCalibrationTable();
    // A QPointer turns null when its object is deleted, which is how the test sees the delete
    // without touching freed memory.
    QPointer<TestWindow> window = open(kind, main);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));

    closeWindow(window, way);
    // The closed window is deleted by a deferred event, so it is gone only after this call.
    processEvents();

    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(existingWindow(kind), nullptr);
    EXPECT_EQ(windowsOfKind(kind), 0);
    EXPECT_TRUE(main->isEnabled());
    EXPECT_TRUE(QTest::qWaitForWindowActive(main));
    EXPECT_TRUE(focusInCalibrationTable(*main));
    EXPECT_EQ(windowsTakingInput(), std::vector<QWidget *> {main});
    EXPECT_TRUE(dialogs.errors.empty());
}

// Pairs every kind but Report with the ways it can be closed. A tool gets three cases and any
// other kind two, so Help gives HelpByTitleBar and HelpByProgram but no HelpByCloseButton.
std::vector<CloseCase> closeCases()
{
    std::vector<CloseCase> cases;
    for (WindowKind kind : kAllKinds) {
        if (kind == WindowKind::Report)
            continue; // its own table below
        for (CloseBy way : {CloseBy::CloseButton, CloseBy::TitleBar, CloseBy::Program})
            if (way != CloseBy::CloseButton || isTool(kind))
                cases.push_back({kind, way});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(WindowLifecycleEveryKindButReport, WindowLifecycleClose,
                         testing::ValuesIn(closeCases()), [](const auto &info) {
                             return kindName(info.param.kind) + "By" + closeByName(info.param.way);
                         });

// --- Closing the report window ------------------------------------------------------------------

struct ReportCloseCase
{
    std::string name;
    // In the order of opening, which need not be the order in which tools are preferred
    // afterwards.
    std::vector<WindowKind> toolsOpen; // each one opens the report, so each is disabled
    std::optional<WindowKind> expected; // the window that takes input again; none: the main one
};

void PrintTo(const ReportCloseCase &c, std::ostream *os)
{
    *os << c.name;
}

class WindowLifecycleReportClose : public WindowLifecycleTest,
                                   public testing::WithParamInterface<ReportCloseCase>
{
};

// When the report closes, input goes back to one tool chosen by a fixed preference, or to the main
// window if no tool is open. The test asks windowToEnableAfterClosing() first and then closes the
// report to see that the same window is enabled.
TEST_P(WindowLifecycleReportClose, GivesInputToTheFirstExistingToolElseMain)
{
    const ReportCloseCase &c = GetParam();
    focusAwayFromCalibrationTable();
    std::vector<TestWindow *> tools;
    // Each tool is opened from the main window, although the first of them has already disabled
    // it.
    for (WindowKind kind : c.toolsOpen)
        tools.push_back(open(kind, main));
    QPointer<TestWindow> report;
    if (tools.empty())
        report = open(WindowKind::Report, main);
    // The first tool creates the report and the others get the same one back, each being disabled
    // in turn. In the end the report alone takes input.
    for (TestWindow *tool : tools)
        report = open(WindowKind::Report, tool);
    // Should a second report have been created, the rest of the test would look at the wrong one,
    // so it stops here.
    ASSERT_EQ(created(WindowKind::Report), 1);
    ASSERT_EQ(windowsTakingInput(), std::vector<QWidget *> {report});
    // Looked up before the close. The cast gives both branches the common type QWidget.
    QWidget *expected = c.expected ? static_cast<QWidget *>(existing(*c.expected)) : main;
    EXPECT_EQ(windowToEnableAfterClosing(WindowKind::Report), expected);

    closeWindow(report, CloseBy::TitleBar);
    processEvents();

    EXPECT_TRUE(report.isNull());
    EXPECT_EQ(existingWindow(WindowKind::Report), nullptr);
    EXPECT_TRUE(expected->isEnabled());
    EXPECT_TRUE(QTest::qWaitForWindowActive(expected));
    // Every other window stays disabled: the main window while a tool is open, the other tools.
    EXPECT_EQ(windowsTakingInput(), std::vector<QWidget *> {expected});
    // The focus goes back to the calibration table only when input returns to the main window, not
    // when it returns to a tool.
    if (expected == main) {
        EXPECT_TRUE(focusInCalibrationTable(*main));
    }
    // Closing any other kind gives input to the main window, whatever is open.
    for (WindowKind kind : kAllKinds)
        if (kind != WindowKind::Report) {
            // The tools from above are still open here, so this shows that the preference for a
            // tool applies to the report alone.
            EXPECT_EQ(windowToEnableAfterClosing(kind), main) << kindName(kind);
        }
}

using WK = WindowKind;

// Only the resizable frame lets the user size a window, and never below its client size. Every
// frame is a dialog's, the one kind a window manager is told is transient for its opener.
TEST_F(WindowLifecycleTest, OnlyTheResizableFrameGrows)
{
    for (WindowKind kind : kAllKinds) {
        SCOPED_TRACE(kindName(kind));
        // Opened from the main window on every pass, which works because the previous window was
        // closed and its opener enabled again.
        TestWindow *window = open(kind, main);
        ASSERT_NE(window, nullptr);
        const bool resizable = kind == WindowKind::Batch;
        EXPECT_EQ(window->windowType(), Qt::Dialog);
        EXPECT_EQ(window->minimumSize(), QSize(320, 200));
        // A fixed frame has equal least and greatest sizes, so neither the user nor a resize call
        // can change it.
        EXPECT_EQ(window->maximumSize() == QSize(320, 200), !resizable);
        EXPECT_EQ(window->windowFlags().testFlag(Qt::WindowMaximizeButtonHint), resizable);
        // Qt holds a resize within the least and greatest size. The request for 640 by 480
        // therefore succeeds for Batch and leaves the other kinds at 320 by 200.
        window->resize(640, 480);
        EXPECT_EQ(window->size(), resizable ? QSize(640, 480) : QSize(320, 200));
        window->resize(100, 100);
        EXPECT_EQ(window->size(), QSize(320, 200)); // the least size holds for every frame
        window->close();
        // Deletes the window before the next kind is opened; the pointer must not be used after
        // this.
        processEvents();
    }
}

// The size the user gives a resizable window is the size its kind's next window opens at, while
// the program runs; a window larger than the screen's free area opens within it.
TEST_F(WindowLifecycleTest, AResizableWindowOpensAtTheSizeTheUserLastGaveItsKind)
{
    struct Case
    {
        const char *what;
        // A default QSize is -1 by -1 and so counts as invalid, which is how a row says that the
        // size is left alone.
        QSize given; // by the user before closing; invalid: closed untouched
        bool maximize;
        QSize opens; // the next window's size (when not maximized); invalid: within the screen
    };
    // The free area leaves out what panels and task bars take up.
    const QSize room = QGuiApplication::primaryScreen()->availableGeometry().size();
    // The order of the rows matters, because the remembered size lasts from one row to the next.
    // The untouched row expects the starting size and so must come first, and "enlarged again"
    // shows that a smaller size replaces the 500 by 400 before it.
    const Case cases[] = {
        {"untouched", QSize(), false, QSize(320, 200)},
        {"enlarged", QSize(500, 400), false, QSize(500, 400)},
        {"enlarged again", QSize(420, 300), false, QSize(420, 300)},
        {"larger than the screen", room + QSize(300, 300), false, QSize()},
        {"maximized", QSize(450, 350), true, QSize(450, 350)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TestWindow *window = open(WindowKind::Batch, main);
        ASSERT_NE(window, nullptr);
        // Resized before it is maximized, so that 450 by 350 becomes the size the window would go
        // back to.
        if (c.given.isValid())
            window->resize(c.given);
        if (c.maximize)
            window->showMaximized();
        // Lets the window system apply the new size or state before the close records it.
        processEvents();
        window->close();
        processEvents();
        TestWindow *next = open(WindowKind::Batch, main);
        ASSERT_NE(next, nullptr);
        // The maximized state is remembered along with the size.
        EXPECT_EQ(next->isMaximized(), c.maximize);
        if (c.opens.isValid()) {
            // While a window is maximized its size() is that of the screen, so the remembered size
            // has to be read from the normal geometry.
            EXPECT_EQ(c.maximize ? next->normalGeometry().size() : next->size(), c.opens);
        } else {
            // More than half the free width shows that the large size was cut down to fit, not
            // thrown away in favor of the starting 320.
            EXPECT_GT(next->width(), room.width() / 2);
            // The frame counts here, so the borders and the title bar must fit in the free area
            // too.
            EXPECT_LE(next->frameGeometry().width(), room.width());
            EXPECT_LE(next->frameGeometry().height(), room.height());
        }
        // Closing this window enables the main window again and clears the kind, so the next row
        // starts with a window of its own.
        next->close();
        processEvents();
    }
    // A window of fixed size, or of another kind, keeps its own size.
    TestWindow *report = open(WindowKind::Report, main);
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->size(), QSize(320, 200));
}

// In the rows with several tools the expected one is opened last, so the tool opened first doesn't
// win. AllThree opens OddsRatio, GFunction and PartialBody, and PartialBody gets the input. Taken
// together the rows place PartialBody before GFunction, GFunction before OddsRatio, and OddsRatio
// before Batch.
INSTANTIATE_TEST_SUITE_P(
    WindowLifecycleEveryToolCombination, WindowLifecycleReportClose,
    testing::Values(
        ReportCloseCase {"NoTool", {}, std::nullopt},
        ReportCloseCase {"PartialBody", {WK::PartialBody}, WK::PartialBody},
        ReportCloseCase {"GFunction", {WK::GFunction}, WK::GFunction},
        ReportCloseCase {"OddsRatio", {WK::OddsRatio}, WK::OddsRatio},
        ReportCloseCase {
            "CharacteristicLimits", {WK::CharacteristicLimits}, WK::CharacteristicLimits},
        ReportCloseCase {"Batch", {WK::Batch}, WK::Batch},
        ReportCloseCase {"OddsRatioBatch", {WK::Batch, WK::OddsRatio}, WK::OddsRatio},
        ReportCloseCase {"CurveUncertainty", {WK::CurveUncertainty}, WK::CurveUncertainty},
        ReportCloseCase {"Translocations", {WK::Translocations}, WK::Translocations},
        ReportCloseCase {"MixedField", {WK::MixedField}, WK::MixedField},
        ReportCloseCase {"PartialBodyGFunction", {WK::GFunction, WK::PartialBody}, WK::PartialBody},
        ReportCloseCase {"PartialBodyOddsRatio", {WK::OddsRatio, WK::PartialBody}, WK::PartialBody},
        ReportCloseCase {"GFunctionOddsRatio", {WK::OddsRatio, WK::GFunction}, WK::GFunction},
        ReportCloseCase {
            "AllThree", {WK::OddsRatio, WK::GFunction, WK::PartialBody}, WK::PartialBody}),
    [](const auto &info) { return info.param.name; });

// --- Which windows exist and take input, step by step -------------------------------------------

struct Step
{
    enum Action { Open, Close } action;
    WindowKind kind;
    // Used only when opening. The default lets a step leave it out.
    std::optional<WindowKind> from = std::nullopt; // the opener; none: the main window
};

struct WindowState
{
    WindowKind kind;
    bool enabled;
};

// A script of steps and the full state expected after the last one. Nothing is checked between
// steps except that the windows they name exist.
struct StateCase
{
    std::string name;
    std::vector<Step> steps;
    bool mainEnabled;
    std::vector<WindowState> windows; // every window that exists; all other kinds don't
};

void PrintTo(const StateCase &c, std::ostream *os)
{
    *os << c.name;
}

class WindowLifecycleStates : public WindowLifecycleTest,
                              public testing::WithParamInterface<StateCase>
{
};

// Plays the steps and then goes through every kind, so a window that should not exist fails the
// test as surely as one that is missing.
TEST_P(WindowLifecycleStates, ExistAndTakeInputAsExpected)
{
    const StateCase &c = GetParam();
    for (const Step &step : c.steps) {
        if (step.action == Step::Open) {
            // The opener is looked up at this moment, because an earlier step may have closed it
            // or replaced it with a new window.
            QWidget *opener = step.from ? static_cast<QWidget *>(existing(*step.from)) : main;
            // A script that opens from a window that isn't there stops here, before null is taken
            // to mean no opener.
            ASSERT_NE(opener, nullptr);
            open(step.kind, opener);
        } else {
            ASSERT_NE(existing(step.kind), nullptr);
            // The title bar is a way that every kind has; the "Close" button belongs to tools
            // only.
            closeWindow(existing(step.kind), CloseBy::TitleBar);
            // Each close is finished before the next step, so a later step can't find a window
            // that is about to be deleted.
            processEvents();
        }
    }

    EXPECT_EQ(main->isEnabled(), c.mainEnabled);
    EXPECT_TRUE(main->isVisible());
    for (WindowKind kind : kAllKinds) {
        SCOPED_TRACE(kindName(kind));
        // A kind that isn't found in the list is expected not to exist.
        const auto state = std::find_if(c.windows.begin(), c.windows.end(),
                                        [kind](const WindowState &s) { return s.kind == kind; });
        SecondaryWindow *window = existingWindow(kind);
        if (state == c.windows.end()) {
            EXPECT_EQ(window, nullptr);
            // The reference may be cleared while the widget still lives, so both are checked.
            EXPECT_EQ(windowsOfKind(kind), 0);
            continue;
        }
        // Must stop on null, since the next lines use the window.
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->isEnabled(), state->enabled);
    }
    // In every state exactly one window takes input.
    EXPECT_EQ(windowsTakingInput().size(), 1u);
}

// Builds three fixed cases, two for every kind other than Report, and four for each of three tools
// that open the report. The names are put together from the kinds, and they must stay unique
// because they become test names.
std::vector<StateCase> stateCases()
{
    // These three helpers keep the scripts short. The first leaves out the opener, which makes it
    // the main window.
    const auto openFromMain = [](WK kind) { return Step {Step::Open, kind}; };
    const auto openFrom = [](WK kind, WK from) { return Step {Step::Open, kind, from}; };
    const auto close = [](WK kind) { return Step {Step::Close, kind}; };
    std::vector<StateCase> cases {
        {"NothingOpen", {}, true, {}},
        {"ReportFromMain", {openFromMain(WK::Report)}, false, {{WK::Report, true}}},
        {"ReportFromMainClosed", {openFromMain(WK::Report), close(WK::Report)}, true, {}},
    };
    for (WK kind : kAllKinds) {
        // The report has its own rows above.
        if (kind == WK::Report)
            continue;
        cases.push_back({kindName(kind) + "Open", {openFromMain(kind)}, false, {{kind, true}}});
        cases.push_back({kindName(kind) + "Closed", {openFromMain(kind), close(kind)}, true, {}});
    }
    for (WK tool : {WK::PartialBody, WK::GFunction, WK::OddsRatio}) {
        const std::string name = "ReportFrom" + kindName(tool);
        // The tool is disabled by opening the report, and the main window by opening the tool.
        // That is the starting point for the four cases below.
        const std::vector<Step> opened {openFromMain(tool), openFrom(WK::Report, tool)};
        cases.push_back({name, opened, false, {{tool, false}, {WK::Report, true}}});
        // A disabled window ignores the close request.
        std::vector<Step> toolClosed = opened;
        // The expected windows are the same as without this step, since the tool stays open and
        // disabled under the report.
        toolClosed.push_back(close(tool));
        cases.push_back(
            {name + "ToolCloseIgnored", toolClosed, false, {{tool, false}, {WK::Report, true}}});
        // Closing the report gives input back to the tool; main waits for the tool.
        std::vector<Step> reportClosed = opened;
        reportClosed.push_back(close(WK::Report));
        cases.push_back({name + "ReportClosed", reportClosed, false, {{tool, true}}});
        // Adds to the steps before it. Closing the tool after the report leaves nothing open and
        // the main window enabled.
        reportClosed.push_back(close(tool));
        cases.push_back({name + "ReportClosedThenToolClosed", reportClosed, true, {}});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(WindowLifecycleSequences, WindowLifecycleStates,
                         testing::ValuesIn(stateCases()),
                         [](const auto &info) { return info.param.name; });

// --- Edge cases ---------------------------------------------------------------------------------

TEST_F(WindowLifecycleTest, ReportFromPartialBodyClosedReturnsToItThenToMain)
{
    // The focus starts outside the calibration table, so that finding it there at the end shows it
    // was moved back.
    focusAwayFromCalibrationTable();
    QPointer<TestWindow> tool = open(WindowKind::PartialBody, main);
    // Disables the tool, which has itself disabled the main window, so input has to come back in
    // two steps.
    QPointer<TestWindow> report = open(WindowKind::Report, tool);
    ASSERT_TRUE(QTest::qWaitForWindowActive(report));

    closeWindow(report, CloseBy::TitleBar);
    processEvents();

    EXPECT_TRUE(report.isNull());
    EXPECT_TRUE(tool->isEnabled());
    EXPECT_TRUE(QTest::qWaitForWindowActive(tool));
    // Closing the report must not skip the tool and enable the main window as well, or two windows
    // would take input.
    EXPECT_FALSE(main->isEnabled());

    // Closed by its own button, unlike the report, so the chain doesn't depend on one way of
    // closing.
    closeWindow(tool, CloseBy::CloseButton);
    processEvents();

    EXPECT_TRUE(tool.isNull());
    EXPECT_TRUE(main->isEnabled());
    EXPECT_TRUE(QTest::qWaitForWindowActive(main));
    EXPECT_TRUE(focusInCalibrationTable(*main));
}

class WindowLifecycleMainDisabled : public WindowLifecycleTest,
                                    public testing::WithParamInterface<MainCloseBy>
{
};

// While a tool is open the main window is disabled: closing it does nothing, and the tool stays.
TEST_P(WindowLifecycleMainDisabled, IgnoresCloseWhileAToolIsOpen)
{
    QPointer<TestWindow> tool = open(WindowKind::OddsRatio, main);
    // For the menu action this shows that triggering it is not enough either: the disabled window
    // has to turn down the request itself.
    closeMainWindow(*main, GetParam());
    processEvents();

    EXPECT_TRUE(main->isVisible());
    EXPECT_FALSE(main->isEnabled());
    // Must stop here if the tool is gone, because the next line uses it.
    ASSERT_FALSE(tool.isNull());
    EXPECT_TRUE(tool->isVisible());
    EXPECT_EQ(existingWindow(WindowKind::OddsRatio), tool);
}

INSTANTIATE_TEST_SUITE_P(WindowLifecycleEveryWay, WindowLifecycleMainDisabled,
                         testing::Values(MainCloseBy::CloseProgram, MainCloseBy::TitleBar,
                                         MainCloseBy::Program),
                         [](const auto &info) { return mainCloseByName(info.param); });

// Closing a tool throws its contents away. The text typed into the first window must not turn up
// in the second, in contrast to opening again while the window is still there.
TEST_F(WindowLifecycleTest, ToolClosedAndOpenedAgainIsANewWindowWithStartContents)
{
    QPointer<TestWindow> first = open(WindowKind::GFunction, main);
    first->field->setFocus();
    // Typed as key presses, the way a user would enter it.
    QTest::keyClicks(first->field, QStringLiteral("2.5"));
    ASSERT_EQ(first->field->text(), QStringLiteral("2.5"));

    first->closeButton->click();
    processEvents();
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(existingWindow(WindowKind::GFunction), nullptr);

    TestWindow *second = open(WindowKind::GFunction, main);
    // The count shows that a second window was built, even if it happens to lie at the address of
    // the first.
    EXPECT_EQ(created(WindowKind::GFunction), 2);
    EXPECT_EQ(existingWindow(WindowKind::GFunction), second);
    EXPECT_TRUE(second->field->text().isEmpty());
    EXPECT_EQ(windowsOfKind(WindowKind::GFunction), 1);
}

// An opener that runs before the freed window's deferred delete must still get a window that
// lives on, not the closed one about to be deleted.
TEST_F(WindowLifecycleTest, ReopenedBeforeTheClosedWindowIsDeletedGetsANewWindow)
{
    TestWindow *first = open(WindowKind::MinimumCells, main);
    // Would show up in the second window if the closed one were handed out again.
    first->field->setText(QStringLiteral("12"));
    first->closeButton->click();
    // No events have run since the click, so the closed window still exists. The reference must
    // therefore be cleared by the close itself and not by the later delete.
    EXPECT_EQ(existingWindow(WindowKind::MinimumCells), nullptr);

    QPointer<TestWindow> second = open(WindowKind::MinimumCells, main);
    // Now the first window is deleted. The second must survive this, and so must the reference to
    // it.
    processEvents();

    ASSERT_FALSE(second.isNull());
    EXPECT_EQ(created(WindowKind::MinimumCells), 2);
    EXPECT_TRUE(second->isVisible());
    EXPECT_TRUE(second->field->text().isEmpty());
    EXPECT_EQ(existingWindow(WindowKind::MinimumCells), second);
    // Only the new window is left, which shows that the first was really deleted.
    EXPECT_EQ(windowsOfKind(WindowKind::MinimumCells), 1);
    // The delete of the first window must not enable the main window behind the second one's back.
    EXPECT_FALSE(main->isEnabled());
}

// The user can make the disabled main window the active one (clicking it, from the task bar); when
// the tool then closes, the focus still goes into the calibration table.
TEST_F(WindowLifecycleTest, ToolClosedWhileMainIsActiveStillFocusesTheCalibrationTable)
{
    focusAwayFromCalibrationTable();
    QPointer<TestWindow> tool = open(WindowKind::PartialBody, main);
    ASSERT_TRUE(QTest::qWaitForWindowActive(tool));
    // Activating a disabled window doesn't enable it. It only makes it the window in front.
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    // Confirms that becoming active did not move the focus into the table, so the closing of the
    // tool has to do it.
    ASSERT_FALSE(focusInCalibrationTable(*main));

    // The main window is active already, so setting the focus can't be left to wait for it to
    // become active.
    closeWindow(tool, CloseBy::TitleBar);
    processEvents();

    EXPECT_TRUE(tool.isNull());
    EXPECT_TRUE(main->isEnabled());
    EXPECT_TRUE(QTest::qWaitForWindowActive(main));
    EXPECT_TRUE(focusInCalibrationTable(*main));
}

// --- "Minimized" and "Close" of the tool windows ------------------------------------------------

class WindowLifecycleMinimize : public WindowLifecycleTest,
                                public testing::WithParamInterface<WindowKind>
{
};

// Both windows end up minimized, and the main one has to go first. The final state looks the same
// in either order, so an event filter on both records the sequence.
TEST_P(WindowLifecycleMinimize, MinimizedMinimizesMainThenTheTool)
{
    TestWindow *tool = open(GetParam(), main);
    ASSERT_TRUE(QTest::qWaitForWindowActive(tool));
    // The order in which the two windows become minimized.
    std::vector<QWidget *> order;
    // Needs no Q_OBJECT, since it only overrides a virtual function. A local class couldn't have
    // one anyway.
    struct Recorder : QObject
    {
        std::vector<QWidget *> *order;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            // The cast holds because the filter is installed on two widgets and nothing else.
            auto *widget = static_cast<QWidget *>(watched);
            // Qt sends this event after the state has changed, so isMinimized() already gives the
            // new state. Changes to other states are ignored.
            if (event->type() == QEvent::WindowStateChange && widget->isMinimized())
                order->push_back(widget);
            // Returning false passes the event on, so the windows behave as they do without the
            // filter.
            return false;
        }
    } recorder;
    recorder.order = &order;
    main->installEventFilter(&recorder);
    tool->installEventFilter(&recorder);

    tool->minimizedButton->click();
    processEvents();
    // Taken off before the checks, so that nothing later adds to the list.
    main->removeEventFilter(&recorder);
    tool->removeEventFilter(&recorder);

    EXPECT_TRUE(main->isMinimized());
    EXPECT_TRUE(tool->isMinimized());
    // An exact match also fails if either window reports being minimized twice.
    EXPECT_EQ(order, (std::vector<QWidget *> {main, tool}));
}

// Closing a tool that was minimized together with the main window must restore the main window as
// well as enable it, or the user would be left with only a task bar entry.
TEST_P(WindowLifecycleMinimize, MinimizedThenCloseBringsMainBackNormalAndEnabled)
{
    QPointer<TestWindow> tool = open(GetParam(), main);
    tool->minimizedButton->click();
    processEvents();
    ASSERT_TRUE(main->isMinimized());

    // click() works in code even though the button can't be seen while the window is minimized.
    tool->closeButton->click();
    processEvents();

    EXPECT_TRUE(tool.isNull());
    EXPECT_FALSE(main->isMinimized());
    // Stricter than the line before: the window may not come back maximized or full screen either.
    EXPECT_EQ(main->windowState(), Qt::WindowNoState);
    EXPECT_TRUE(main->isVisible());
    EXPECT_TRUE(main->isEnabled());
    EXPECT_TRUE(QTest::qWaitForWindowActive(main));
    EXPECT_TRUE(focusInCalibrationTable(*main));
}

// Every kind listed here must be one that isTool() accepts, because the tests use its two buttons
// without checking them for null.
INSTANTIATE_TEST_SUITE_P(WindowLifecycleEveryTool, WindowLifecycleMinimize,
                         testing::Values(WK::PartialBody, WK::MinimumCells, WK::GFunction,
                                         WK::OddsRatio),
                         [](const auto &info) { return kindName(info.param); });

// --- Closing the main window --------------------------------------------------------------------

class WindowLifecycleMainClose : public WindowLifecycleTest,
                                 public testing::WithParamInterface<MainCloseBy>
{
};

// Windows opened with no opener leave the main window enabled, so it can close while they exist.
TEST_P(WindowLifecycleMainClose, DestroysEverySecondaryWindowStillOpen)
{
    std::vector<QPointer<TestWindow>> windows;
    // A null opener means that no window is disabled, so four windows can be open beside an
    // enabled main window.
    for (WindowKind kind : {WK::PartialBody, WK::Report, WK::Help, WK::About})
        windows.emplace_back(open(kind, nullptr));
    // A disabled main window would refuse to close, and the test would then fail for another
    // reason.
    ASSERT_TRUE(main->isEnabled());

    // No processEvents() follows, on purpose: a window that was only marked for a later delete
    // would still be there in the checks below.
    closeMainWindow(*main, GetParam());

    // Destroyed at once, not left to deferred deletes that the ending program never runs.
    for (const auto &window : windows)
        EXPECT_TRUE(window.isNull());
    // Covers the kinds that were not opened too, so no reference may be left pointing at a deleted
    // window.
    for (WindowKind kind : kAllKinds)
        EXPECT_EQ(existingWindow(kind), nullptr) << kindName(kind);
    EXPECT_FALSE(main->isVisible());
    EXPECT_TRUE(dialogs.errors.empty());
}

INSTANTIATE_TEST_SUITE_P(WindowLifecycleEveryWay, WindowLifecycleMainClose,
                         testing::Values(MainCloseBy::CloseProgram, MainCloseBy::TitleBar,
                                         MainCloseBy::Program),
                         [](const auto &info) { return mainCloseByName(info.param); });

// --- Errors -------------------------------------------------------------------------------------

TEST_F(WindowLifecycleTest, CreationErrorEnablesTheMainWindowAgainAndPropagates)
{
    // The factory only throws, so its return type is written out; the compiler would otherwise
    // deduce void, which is no window pointer. The exception has to reach the caller after the
    // opener has been enabled again.
    EXPECT_THROW(
        openWindow<SecondaryWindow>(
            WK::Help, main, []() -> SecondaryWindow * { throw std::runtime_error("No memory"); }),
        std::runtime_error);

    EXPECT_TRUE(main->isEnabled());
    EXPECT_EQ(existingWindow(WK::Help), nullptr);
    // Without this recovery the program would be left with no window that takes input.
    EXPECT_EQ(windowsTakingInput(), std::vector<QWidget *> {main});
    // The next opener succeeds.
    EXPECT_NE(open(WK::Help, main), nullptr);
    // The failed attempt threw before it built a test window, so only the second one counts.
    EXPECT_EQ(created(WK::Help), 1);
}

// The same failure one level deeper, and this time caught by guarded(). Input must go back to the
// tool that opened the report, while the main window stays disabled behind it.
TEST_F(WindowLifecycleTest, CreationErrorOfTheReportEnablesTheToolAgain)
{
    TestWindow *tool = open(WK::OddsRatio, main);

    guarded(tool, [tool] {
        openWindow<SecondaryWindow>(
            WK::Report, tool, []() -> SecondaryWindow * { throw std::runtime_error("No memory"); });
    });

    // The exception's own text is what the user sees, and it is shown once.
    EXPECT_EQ(dialogs.errors, std::vector<QString> {QStringLiteral("No memory")});
    EXPECT_TRUE(tool->isEnabled());
    EXPECT_FALSE(main->isEnabled());
    EXPECT_EQ(existingWindow(WK::Report), nullptr);
    EXPECT_EQ(windowsTakingInput(), std::vector<QWidget *> {tool});
}

TEST_F(WindowLifecycleTest, HandlerErrorThroughAButtonReachesTheErrorBox)
{
    TestWindow *tool = open(WK::PartialBody, main);

    // The handler runs inside click(), so the error has been dealt with by the time this returns.
    // An exception must not travel on through Qt's signal code, and connectGuarded stops it.
    tool->failButton->click();

    EXPECT_EQ(dialogs.errors, std::vector<QString> {QStringLiteral("Handler failed")});
    // The error leaves the windows as they were: the tool open and enabled, the main window still
    // waiting.
    EXPECT_EQ(windowsTakingInput(), std::vector<QWidget *> {tool});
    EXPECT_FALSE(main->isEnabled());
}

TEST_F(WindowLifecycleTest, HandlerWithoutErrorShowsNoErrorBox)
{
    TestWindow *tool = open(WK::PartialBody, main);
    bool ran = false;

    // guarded() calls the function directly, so the flag is set before the next line. Without an
    // error it changes nothing about the windows.
    guarded(tool, [&ran] { ran = true; });

    EXPECT_TRUE(ran);
    EXPECT_TRUE(dialogs.errors.empty());
    EXPECT_EQ(windowsTakingInput(), std::vector<QWidget *> {tool});
}

TEST_F(WindowLifecycleTest, ErrorOtherThanAnExceptionClassShowsUnknownError)
{
    // An int has no what() to show and isn't caught as a std::exception, so the fixed text takes
    // the place of a message.
    guarded(main, [] { throw 42; });

    EXPECT_EQ(dialogs.errors, std::vector<QString> {QStringLiteral("Unknown error")});
    EXPECT_EQ(windowsTakingInput(), std::vector<QWidget *> {main});
}

// Which window takes input after a handler failed while a tool was open; the handler may have
// disabled the tool first.
struct ErrorCase
{
    std::string name;
    // ChildOfTool passes a field inside the window instead of the window, and None passes null.
    enum Fallback { Tool, ChildOfTool, Main, None } fallback; // the window passed to guarded()
    bool disableTool;
    // When this is false the tool stays disabled and the main window takes over.
    bool expectTool; // else the main window
};

void PrintTo(const ErrorCase &c, std::ostream *os)
{
    *os << c.name;
}

class WindowLifecycleErrors : public WindowLifecycleTest,
                              public testing::WithParamInterface<ErrorCase>
{
};

// After a failed handler there must be one window the user can work in, neither none nor two. The
// tool and the main window are the only candidates.
TEST_P(WindowLifecycleErrors, AfterwardsExactlyOneWindowTakesInput)
{
    const ErrorCase &c = GetParam();
    TestWindow *tool = open(WK::MinimumCells, main);
    // Stays null for the None case.
    QWidget *fallback = nullptr;
    switch (c.fallback) {
    case ErrorCase::Tool:
        fallback = tool;
        break;
    case ErrorCase::ChildOfTool:
        fallback = tool->field;
        break;
    case ErrorCase::Main:
        fallback = main;
        break;
    case ErrorCase::None:
        break;
    }

    guarded(fallback, [&] {
        // Stands for a handler that disabled its window, as opening another one does, and failed
        // before it could finish.
        if (c.disableTool)
            tool->setEnabled(false);
        throw std::invalid_argument("Invalid number");
    });

    EXPECT_EQ(dialogs.errors, std::vector<QString> {QStringLiteral("Invalid number")});
    // The window that isn't expected must be disabled, since the whole list is compared.
    QWidget *expected = c.expectTool ? static_cast<QWidget *>(tool) : main;
    EXPECT_EQ(windowsTakingInput(), std::vector<QWidget *> {expected});
}

// While the tool is enabled the window passed in makes no difference. Once it is disabled, that
// window is enabled; a field stands for the window it lies in, so ChildOfTool brings back the
// tool. With null the main window is enabled.
INSTANTIATE_TEST_SUITE_P(
    WindowLifecycle, WindowLifecycleErrors,
    testing::Values(ErrorCase {"ToolEnabledFallbackTool", ErrorCase::Tool, false, true},
                    // The tool still takes input, so the main window stays disabled.
                    ErrorCase {"ToolEnabledFallbackMain", ErrorCase::Main, false, true},
                    ErrorCase {"ToolDisabledFallbackTool", ErrorCase::Tool, true, true},
                    ErrorCase {"ToolDisabledFallbackChildOfTool", ErrorCase::ChildOfTool, true,
                               true},
                    ErrorCase {"ToolDisabledFallbackMain", ErrorCase::Main, true, false},
                    ErrorCase {"ToolDisabledNoFallback", ErrorCase::None, true, false}),
    [](const auto &info) { return info.param.name; });

} // namespace
} // namespace orbela

#include "window_lifecycle_test.moc"
