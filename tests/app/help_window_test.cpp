// The help and About windows as the user meets them from the Help menu: opening, closing and
// opening again, the three texts of the help window, printing text III, and the About picture.
#include "app/about_window.h"
#include "app/help_window.h"
#include "app/main_window.h"
#include "support/printed_pdf.h"
#include "support/window_test.h"
#include "widgets/string_grid.h"
#include "widgets/window_lifecycle.h"

#include <QAction>
#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QWindow>
#include <functional>
#include <ostream>

namespace orbela::test {
namespace {

// The table may hold the focus itself or through a cell editor, which is a child of it, so both
// count. With no focus widget at all the answer is false.
bool focusInCalibrationTable(TForm1 &main)
{
    QWidget *focus = QApplication::focusWidget();
    return focus && (focus == main.StringGrid1 || main.StringGrid1->isAncestorOf(focus));
}

// The ways the user gets a help or About window out of the way.
struct CloseCase
{
    // kind decides which window is opened, and the close functions cast to that class without a
    // check. An entry whose kind and cast disagree would use a window as the wrong type.
    const char *name;
    WindowKind kind;
    std::function<void(SecondaryWindow *)> close;
};

void PrintTo(const CloseCase &c, std::ostream *os)
{
    *os << c.name;
}

// The cases differ in the route taken: a button's click, a key sent to the window itself, and a
// close request on its native window handle, as the title bar gives. Both Enter keys are listed
// because Qt reports them as different key codes, Key_Return and Key_Enter.
const CloseCase kCloseCases[] = {
    {"HelpByClose", WindowKind::Help,
     [](SecondaryWindow *w) { static_cast<TForm4 *>(w)->BitBtn1->click(); }},
    {"AboutByOK", WindowKind::About,
     [](SecondaryWindow *w) { static_cast<TAboutBox *>(w)->OKButton->click(); }},
    {"AboutByEnter", WindowKind::About,
     [](SecondaryWindow *w) { QTest::keyClick(w, Qt::Key_Return); }},
    {"AboutByEnterOnTheKeypad", WindowKind::About,
     [](SecondaryWindow *w) { QTest::keyClick(w, Qt::Key_Enter, Qt::KeypadModifier); }},
    {"AboutByTitleBar", WindowKind::About, [](SecondaryWindow *w) { w->windowHandle()->close(); }},
};

class HelpMenu : public WindowTest, public testing::WithParamInterface<CloseCase>
{
protected:
    SecondaryWindow *openFromMenu(WindowKind kind)
    {
        TForm1 &w = mainWindow();
        (kind == WindowKind::Help ? w.A1 : w.AboutKLVR1)->trigger();
        return existingWindow(kind);
    }
};

TEST_P(HelpMenu, OpensDisablingTheMainWindowClosesFreedAndReopensNew)
{
    const CloseCase &c = GetParam();
    TForm1 &w = mainWindow();
    w.Edit1->setFocus(Qt::OtherFocusReason); // so that finding it in the table shows it went back

    // A QPointer turns null when its object is destroyed. The test can thus ask after closing
    // whether the window is gone without touching freed memory.
    QPointer<SecondaryWindow> window = openFromMenu(c.kind);
    ASSERT_FALSE(window.isNull());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->parentWidget(), nullptr);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "modal by disabling, not by a loop";
    EXPECT_FALSE(w.isEnabled());
    EXPECT_TRUE(window->isEnabled());
    if (c.kind == WindowKind::Help) {
        EXPECT_NE(qobject_cast<TForm4 *>(window), nullptr);
        EXPECT_EQ(window->windowTitle(), "ORBELA - Brevimark");
        EXPECT_EQ(window->size(), QSize(771, 545));
    } else {
        EXPECT_NE(qobject_cast<TAboutBox *>(window), nullptr);
        EXPECT_EQ(window->windowTitle(), "About ORBELA");
        EXPECT_EQ(window->size(), QSize(478, 264));
    }
    // The window has to be active before it is closed, so that the main window's becoming active
    // afterwards is a real change and not a leftover state.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));

    c.close(window);
    // A deletion put off to the event loop takes place here. Only then is the pointer looked at.
    processEvents();
    EXPECT_TRUE(window.isNull()) << "freed on close";
    EXPECT_EQ(existingWindow(c.kind), nullptr);
    EXPECT_TRUE(w.isEnabled());
    EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
    EXPECT_TRUE(focusInCalibrationTable(w));

    // Opened a second time to show that closing left nothing behind that blocks a new window, and
    // that the main window is disabled again as on the first opening.
    QPointer<SecondaryWindow> again = openFromMenu(c.kind);
    ASSERT_FALSE(again.isNull());
    EXPECT_TRUE(again->isVisible());
    EXPECT_FALSE(w.isEnabled());
    EXPECT_TRUE(dialogs.errors.empty());
}

INSTANTIATE_TEST_SUITE_P(HelpAndAbout, HelpMenu, testing::ValuesIn(kCloseCases),
                         [](const auto &info) { return std::string(info.param.name); });

class HelpWindow : public WindowTest
{
protected:
    TForm4 *open()
    {
        mainWindow().A1->trigger();
        return existingWindowAs<TForm4>(WindowKind::Help);
    }

    QString file(const char *name) const { return directory.filePath(QLatin1String(name)); }
    QTemporaryDir directory;
};

TEST_F(HelpWindow, PrintsTextThreeAloneOverSeveralPagesAsWorkingWithTessol)
{
    TForm4 *help = open();
    ASSERT_NE(help, nullptr);
    const QString pdf = file("manual.pdf");
    dialogs.printFile = pdf;

    // The cancelled run comes first, while no PDF exists yet. In the other order the file of the
    // successful run would hide whether cancelling printed anything.
    dialogs.printAnswers = {false};
    help->BitBtn2->click();
    EXPECT_FALSE(QFileInfo::exists(pdf)) << "a cancelled print dialog prints nothing";

    dialogs.printAnswers = {true};
    help->BitBtn2->click();
    ASSERT_TRUE(QFileInfo::exists(pdf));
    // Two entries, since the job name is recorded for the cancelled dialog as well as for the
    // accepted one.
    EXPECT_EQ(dialogs.printJobNames,
              (std::vector<QString> {"Working with TESSOL", "Working with TESSOL"}));

    // The multiline option lets ^ and $ match at the ends of each line of pdfinfo's output, so the
    // title must stand on a line of its own with nothing after it.
    const QString info = poppler("pdfinfo", {pdf});
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("^Title: +Working with TESSOL$"),
                                                 QRegularExpression::MultilineOption)))
        << info.toStdString();
    EXPECT_GE(pdfPages(pdf), 3) << "text III at the size it has on the screen";

    // The paper holds text III, all of it and nothing else.
    const QString printed = words(pdfText(pdf));
    // Both sides go through words() before they are compared, so the text from the PDF and the
    // text from the widget are brought into the same form first.
    EXPECT_EQ(printed.toStdString(), words(help->RichEdit1->toPlainText()).toStdString());
    for (QTextEdit *other : {help->RichEdit2, help->RichEdit3}) {
        const QString first = other->toPlainText().section(QLatin1Char('.'), 0, 0);
        EXPECT_FALSE(printed.contains(words(first))) << first.toStdString();
    }
    EXPECT_TRUE(help->isEnabled());
    EXPECT_TRUE(dialogs.errors.empty());
}

TEST_F(HelpWindow, ShowsItsTextsReadOnlyInTheirLookAndTextTwoWhole)
{
    TForm4 *help = open();
    ASSERT_NE(help, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(help));
    EXPECT_EQ(QFontInfo(help->RichEdit1->font()).family(), "Liberation Serif");
    EXPECT_EQ(QFontInfo(help->Label4->font()).family(), "Liberation Serif");

    for (QTextEdit *text : {help->RichEdit2, help->RichEdit3, help->RichEdit1}) {
        SCOPED_TRACE(text->objectName().toStdString());
        EXPECT_TRUE(text->isReadOnly());
        EXPECT_FALSE(text->toPlainText().isEmpty());
        // A cursor left at the end of the text after filling it would scroll the view down; value
        // 0 is the top.
        EXPECT_EQ(text->verticalScrollBar()->value(), 0) << "shown from its beginning";
        const QString before = text->toPlainText();
        text->setFocus();
        QTest::keyClicks(text, QStringLiteral("x"));
        QTest::keyClick(text, Qt::Key_Backspace);
        EXPECT_EQ(text->toPlainText(), before);
        // geometry() would be relative to the direct parent, so the corner is mapped into the
        // coordinates of Panel1, the same ones contentsRect() uses.
        const QRect inPanel(text->mapTo(help->Panel1, QPoint(0, 0)), text->size());
        EXPECT_TRUE(help->Panel1->contentsRect().contains(inPanel)) << "inside the panel";
    }
    // Text II has no scroll bar, so all of it must show.
    QTextEdit *two = help->RichEdit3;
    EXPECT_EQ(two->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_LE(two->document()->size().height(), two->viewport()->height());
    // Texts I and III scroll; text III leaves room for more than a few lines.
    EXPECT_GT(help->RichEdit2->document()->size().height(), help->RichEdit2->viewport()->height());
    EXPECT_GT(help->RichEdit1->viewport()->height(),
              6 * QFontInfo(help->RichEdit1->font()).pixelSize());

    // The headings top to bottom: the version centred above them, each heading above its text.
    const QLabel *headings[] = {help->Label2, help->Label1, help->Label3, help->Label4};
    // The headings have one entry more than the texts, as the version line comes first. Heading i
    // therefore belongs to text i - 1: Label1 at index 1 stands above RichEdit2 at index 0.
    const QWidget *texts[] = {help->RichEdit2, help->RichEdit3, help->RichEdit1};
    // The tolerance of 1 pixel allows for whole-number halving of the widths, both in center() and
    // in the division by 2.
    EXPECT_NEAR(help->Label2->geometry().center().x(), help->Panel1->width() / 2, 1);
    for (int i = 1; i < 4; ++i) {
        EXPECT_LT(headings[i - 1]->geometry().bottom(), headings[i]->geometry().top());
        EXPECT_LE(headings[i]->geometry().bottom(), texts[i - 1]->geometry().top());
    }
}

} // namespace
} // namespace orbela::test
