// Random actions on the windows, as a user who clicks in every order: typed keys and pasted text
// in every field and cell, every button and menu item, windows opened and closed, files of every
// kind loaded and saved. After each action the program must still be sound: exactly one of its
// windows takes input, no field or chart shows a number that is not one, and a window that does
// not write the main window has left it as it was.
//
// ORBELA_MONKEY_ACTIONS sets the number of actions of each seed (default 600).
#include "app/main_window.h"
#include "assessment/batch_window.h"
#include "support/window_test.h"
#include "widgets/string_grid.h"
#include "widgets/window_lifecycle.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLineEdit>
#include <QLineSeries>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <cmath>
#include <fstream>
#include <random>

namespace orbela::test {
namespace {

// An unset variable reads as an empty byte array, for which toInt clears ok, so unset, "abc", "0"
// and "-5" all give 600. With the five seeds at the end, that makes 3000 actions by default.
int actionsPerSeed()
{
    const QByteArray value = qgetenv("ORBELA_MONKEY_ACTIONS");
    bool ok = false;
    const int n = value.toInt(&ok);
    return ok && n > 0 ? n : 600;
}

// Texts a user might type or paste; none of them spells a not-a-number, so any such text on the
// screen came from the program (the names of the test's own folders aside, see showsNotANumber).
const char *const kTexts[] = {
    "0",          "1",      "0.5",  "0,5",   "-1",    "100",      "500",
    "1000",       "300",    "301",  "1e3",   "1E-30", "1e400",    "2.7",
    "0.0",        "",       " ",    "abc",   "1..2",  "1,2.3",    "99999999999999999999",
    "4294967296", "-0",     "+5",   "0.05",  "17",    "1754",     "2000",
    "0.0019",     "0.02",   "0.04", "12\t3", "1\n2",  "\xc3\xa9", "1 000",
    "2,070.47",   "5e-324",
};

bool spellsNotANumber(const QString &text)
{
    const QString lower = text.toLower();
    return lower.contains(QLatin1String("nan")) || lower.contains(QLatin1String("inf"));
}

// Types a text key by key: tab and line end as their keys, other characters as keys that type them.
void typeText(QWidget *widget, const QString &text)
{
    // Keys go to the given widget and not to the one that has the focus, so in "12\t3" the 3 still
    // reaches the same field after the Tab. Key_unknown is enough for the rest because a line edit
    // inserts the text of the event, whatever its key code.
    for (const QChar c : text) {
        if (c == QLatin1Char('\t'))
            QTest::keyClick(widget, Qt::Key_Tab);
        else if (c == QLatin1Char('\n'))
            QTest::keyClick(widget, Qt::Key_Return);
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

class Monkey
{
public:
    Monkey(unsigned seed, ScriptedDialogs &dialogs, TForm1 &main)
        : m_rng(seed)
        , m_dialogs(dialogs)
        , m_main(main)
        , m_dir(QDir::tempPath() + QStringLiteral("/orbela-monkey-inf-nan-XXXXXX"))
    {
        EXPECT_TRUE(m_dir.isValid()) << m_dir.errorString().toStdString();
        m_dialogs.printFile = m_dir.filePath(QStringLiteral("print.pdf"));
        m_files = {
            QStringLiteral(ORBELA_EXAMPLES_DIR "/calibration-example.dat"),
            QStringLiteral(ORBELA_FIXTURES_DIR "/cli-three-points.dat"),
            QStringLiteral(ORBELA_FIXTURES_DIR "/cli-comma.dat"),
            QStringLiteral(ORBELA_FIXTURES_DIR "/report-word.rtf"),
            QStringLiteral(ORBELA_FIXTURES_DIR "/report-wordpad-cp1250.rtf"),
            QStringLiteral(ORBELA_FIXTURES_DIR "/cli-samples-batch.csv"),
            write("empty.dat", ""),
            write("crlf.dat", "0\t10\t1000\r\n1\t80\t500\r\n2\t200\t400\r\n\x1a"),
            write("garbage.dat", randomBytes(300)),
            write("long-line.txt", std::string(20000, '7')),
            m_dir.filePath(QStringLiteral("missing.dat")),
            m_dir.path(), // a directory
        };
    }

    void run(int actions)
    {
        for (int i = 0; i < actions && !testing::Test::HasFatalFailure(); ++i) {
            topUpAnswers();
            QWidget *window = enabledWindow();
            ASSERT_NE(window, nullptr) << "after " << m_last.toStdString();
            const bool writesMain = window == &m_main || windowWritesMain(window);
            const std::vector<QString> before = mainTexts();
            act(window);
            processEvents();
            awaitBatchWorkers();
            checkInvariants();
            if (!writesMain) {
                EXPECT_EQ(mainTexts(), before)
                    << m_last.toStdString() << " changed the main window";
            }
        }
    }

private:
    // Whether a text shows a not-a-number. The paths of the files the monkey opens and saves are
    // left out: a field shows a file's name, and the scratch folder's six random letters spelled
    // "inf" or "nan" in 1 seed's run of 3700 (1 suite run in 750), as the folder a checkout or
    // TMPDIR lies in may. The scratch folder's name spells both, so a check that takes a path
    // for a number fails every run.
    bool showsNotANumber(QString text) const
    {
        for (const QString &folder : {m_dir.path(), QStringLiteral(ORBELA_EXAMPLES_DIR),
                                      QStringLiteral(ORBELA_FIXTURES_DIR)})
            text.replace(folder, QStringLiteral("<folder>"));
        return spellsNotANumber(text);
    }

    // A batch counts and prepares its report in a worker whose results come back as queued
    // calls: the next action waits for them, so what it finds (buttons off, rows half counted)
    // does not depend on how loaded the machine is, and a seed always takes the same actions.
    void awaitBatchWorkers()
    {
        std::vector<QPointer<BatchWindow>> batches;
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *batch = qobject_cast<BatchWindow *>(top))
                batches.emplace_back(batch);
        auto working = [](const QPointer<BatchWindow> &batch) {
            return batch && (batch->counting() || batch->reporting());
        };
        for (const auto &batch : batches) {
            for (int i = 0; i < 3000 && working(batch); ++i)
                QTest::qWait(10);
            ASSERT_FALSE(working(batch))
                << "the batch still works 30 s after " << m_last.toStdString();
            processEvents();
        }
    }

    // The range includes both ends, hence n - 1. n must be at least 1: with 0 the subtraction
    // wraps to the largest size_t and the result indexes past any list. That is why act() tests
    // its lists for being empty before it picks from them.
    std::size_t pick(std::size_t n)
    {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(m_rng);
    }
    bool chance(double p) { return std::bernoulli_distribution(p)(m_rng); }

    std::string randomBytes(std::size_t n)
    {
        static const char alphabet[] = "0123456789.,-+eE \t\r\n\x1a\"{}\\;|xyz";
        std::string bytes;
        // The - 1 leaves out the terminating zero of the literal, so the bytes come only from the
        // characters written above.
        for (std::size_t i = 0; i < n; ++i)
            bytes += alphabet[pick(sizeof alphabet - 1)];
        return bytes;
    }

    QString write(const char *name, const std::string &bytes)
    {
        const QString path = m_dir.filePath(QString::fromLatin1(name));
        // Binary mode keeps "\r\n" and "\x1a" as given on every platform. The stream is a
        // temporary that closes at the end of the statement, so the file is complete when its path
        // is returned.
        std::ofstream(path.toStdString(), std::ios::binary) << bytes;
        return path;
    }

    QString randomText()
    {
        // In three of ten cases a second text is appended, so "0.5" and "1e3" give "0.51e3". A new
        // entry in the list must not spell "nan" or "inf" even when joined to another one, or the
        // checks would blame the program for it.
        QString text = QString::fromUtf8(kTexts[pick(std::size(kTexts))]);
        if (chance(0.3))
            text += QString::fromUtf8(kTexts[pick(std::size(kTexts))]);
        return text;
    }

    // Every dialog a command may show has an answer waiting: files from the pool, saves into the
    // scratch folder (or where nothing can be written), print or cancel.
    void topUpAnswers()
    {
        // Each queue is filled to four before each action, so an action can show up to four
        // dialogs of one kind. Answers that were not used stay in front for later actions. An
        // empty optional stands for cancel.
        while (m_dialogs.openAnswers.size() < 4)
            m_dialogs.openAnswers.push_back(
                chance(0.15) ? std::nullopt : std::optional(m_files[pick(m_files.size())]));
        while (m_dialogs.saveAnswers.size() < 4) {
            // 15% of the saves are cancelled, 10% of the rest (8.5% in all) go to a folder that
            // does not exist, and the remaining 76.5% share five names, so later saves often meet
            // an existing file.
            std::optional<QString> answer = m_dir.filePath(QStringLiteral("saved-%1").arg(pick(5)));
            if (chance(0.15))
                answer = std::nullopt;
            else if (chance(0.1))
                answer = m_dir.filePath(QStringLiteral("no-such-folder/saved.dat"));
            m_dialogs.saveAnswers.push_back(answer);
        }
        while (m_dialogs.printAnswers.size() < 4)
            m_dialogs.printAnswers.push_back(chance(0.3));
    }

    // Qt also lists menus and other popups as top-level widgets; the type test keeps them out. The
    // visibility test drops windows that are closed but not yet deleted.
    std::vector<QWidget *> programWindows() const
    {
        std::vector<QWidget *> windows;
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->isVisible() && (top == &m_main || qobject_cast<SecondaryWindow *>(top)))
                windows.push_back(top);
        return windows;
    }

    // Returns the first enabled window and does not notice a second one; checkInvariants() counts
    // them after each action. Null means that no window takes input, which ends the run.
    QWidget *enabledWindow() const
    {
        for (QWidget *window : programWindows())
            if (window->isEnabled())
                return window;
        return nullptr;
    }

    // The main window is no SecondaryWindow, so the cast gives null and the answer is false; run()
    // tests for it separately. A new kind of window that writes the main one must be added here,
    // or its legitimate changes are reported as failures.
    static bool windowWritesMain(QWidget *window)
    {
        auto *secondary = qobject_cast<SecondaryWindow *>(window);
        return secondary
            && (secondary->kind() == WindowKind::PartialBody
                || secondary->kind() == WindowKind::MinimumCells
                || secondary->kind() == WindowKind::GFunction);
    }

    // The two snapshots are compared element by element, so both must list the same fields in the
    // same order. An editor open in only one of them would shift the rest. Row 0 of the grid is
    // not part of the snapshot.
    std::vector<QString> mainTexts() const
    {
        std::vector<QString> texts;
        for (QLineEdit *edit : m_main.findChildren<QLineEdit *>())
            if (!m_main.StringGrid1->isAncestorOf(edit)) // the cell editor shows a cell
                texts.push_back(edit->objectName() + '=' + edit->text());
        for (int row = 1; row < m_main.StringGrid1->rowCount(); ++row)
            for (int column = 0; column < m_main.StringGrid1->columnCount(); ++column)
                texts.push_back(QString::fromStdString(m_main.StringGrid1->cell(column, row)));
        return texts;
    }

    // isVisibleTo() asks whether the widget would show if the window did, so one on a hidden page
    // is left out. Disabled widgets are still included.
    template<typename W> std::vector<W *> visible(QWidget *window) const
    {
        std::vector<W *> found;
        for (W *widget : window->findChildren<W *>())
            if (widget->isVisibleTo(window))
                found.push_back(widget);
        return found;
    }

    void act(QWidget *window)
    {
        const auto edits = visible<QLineEdit>(window);
        const auto buttons = [&] {
            std::vector<QAbstractButton *> enabled;
            // click() does nothing on a disabled button, so such a choice would waste the action.
            for (QAbstractButton *button : visible<QAbstractButton>(window))
                if (button->isEnabled())
                    enabled.push_back(button);
            return enabled;
        }();
        const auto grids = visible<QTableWidget>(window);
        // Stays empty for any window but the main one, so the menu branch below cannot be taken
        // there.
        std::vector<QAction *> menu;
        if (window == &m_main)
            for (QAction *top : m_main.menuBar()->actions())
                if (top->menu())
                    for (QAction *item : top->menu()->actions())
                        if (!item->isSeparator() && item->isEnabled()
                            && item != m_main.Closeprogram1) // the program would end
                            menu.push_back(item);

        // The limits give typing 25%, pasting 10%, cells 5%, presets 6%, buttons 42%, menus 8% and
        // closing the last 4%. A roll whose list is empty falls through to the next branch that
        // fits: 0.10 in a secondary window without fields or grids clicks a button.
        const double roll = std::uniform_real_distribution<double>(0, 1)(m_rng);
        const QString name = window->objectName();
        if (roll < 0.25 && !edits.empty()) {
            QLineEdit *edit = edits[pick(edits.size())];
            const QString typed = randomText();
            m_last = name + ": typed \"" + typed + "\" into " + edit->objectName();
            if (chance(0.3))
                edit->clear();
            typeText(edit, typed);
        } else if (roll < 0.35 && !edits.empty()) {
            QLineEdit *edit = edits[pick(edits.size())];
            const QString pasted = randomText();
            m_last = name + ": pasted \"" + pasted + "\" into " + edit->objectName();
            // A paste offers the whole text in one step, where typing "1..2" passes through "1",
            // "1." and "1..". Half of the pastes replace the old content, the others are inserted
            // at the cursor.
            QApplication::clipboard()->setText(pasted);
            if (chance(0.5))
                edit->selectAll();
            edit->paste();
        } else if (roll < 0.40 && !grids.empty()) {
            QTableWidget *grid = grids[pick(grids.size())];
            const int row = static_cast<int>(pick(static_cast<std::size_t>(grid->rowCount())));
            const int column
                = static_cast<int>(pick(static_cast<std::size_t>(grid->columnCount())));
            m_last = name + QStringLiteral(": went to cell %1,%2").arg(column).arg(row);
            // This only moves to the cell. If an editor opens there, it is a line edit inside the
            // window, so a later typing or pasting roll can pick it.
            grid->setFocus();
            grid->setCurrentCell(row, column);
        } else if (roll < 0.46 && window == &m_main) {
            // A user who knows the program: a calibration and an observation the tools accept.
            const char *const presets[][5] = {
                {"0.0019", "0.02", "0.04", "1", "1000"},
                {"0.00287153239575", "0.02298132394675", "0.04285079376594", "100", "500"},
                {"0.001", "0.03", "0.06", "0", "200"},
                {"0.0", "0", "0", "5", "4000"},
            };
            const auto &preset = presets[pick(std::size(presets))];
            m_last = name + ": typed the calibration " + preset[0] + " " + preset[1] + " "
                + preset[2] + " and " + preset[3] + " in " + preset[4];
            QLineEdit *fields[] = {m_main.findChild<QLineEdit *>(QStringLiteral("Edit1")),
                                   m_main.findChild<QLineEdit *>(QStringLiteral("Edit2")),
                                   m_main.findChild<QLineEdit *>(QStringLiteral("Edit3")),
                                   m_main.findChild<QLineEdit *>(QStringLiteral("Edit4")),
                                   m_main.findChild<QLineEdit *>(QStringLiteral("Edit5"))};
            // setText replaces the content and emits textChanged but not textEdited, unlike typed
            // keys.
            for (int i = 0; i < 5; ++i)
                fields[i]->setText(QString::fromLatin1(preset[i]));
        } else if (roll < 0.88 && !buttons.empty()) {
            QAbstractButton *button = buttons[pick(buttons.size())];
            // Put together before the click, which may close the window and delete the button with
            // it.
            m_last = name + ": clicked " + button->objectName() + " \"" + button->text() + "\"";
            button->click();
        } else if (roll < 0.96 && !menu.empty()) {
            QAction *item = menu[pick(menu.size())];
            m_last = name + ": chose " + item->text();
            item->trigger();
        } else if (window != &m_main) {
            m_last = name + ": closed by its title bar";
            window->close();
        } else {
            // Nothing happens to the main window here, since closing it would end the sequence,
            // but run() still makes its checks.
            m_last = name + ": closed by its title bar while enabled is skipped";
        }
    }

    void checkInvariants()
    {
        const auto windows = programWindows();
        int enabled = 0;
        for (QWidget *window : windows) {
            enabled += window->isEnabled() ? 1 : 0;
            for (QLineEdit *edit : window->findChildren<QLineEdit *>())
                EXPECT_FALSE(showsNotANumber(edit->text()))
                    << edit->objectName().toStdString() << " shows \"" << edit->text().toStdString()
                    << "\" after " << m_last.toStdString();
            // item() is null for a cell that never received an item; such a cell shows nothing and
            // is passed over.
            for (QTableWidget *grid : window->findChildren<QTableWidget *>())
                for (int row = 0; row < grid->rowCount(); ++row)
                    for (int column = 0; column < grid->columnCount(); ++column)
                        if (const QTableWidgetItem *item = grid->item(row, column)) {
                            EXPECT_FALSE(showsNotANumber(item->text())) << m_last.toStdString();
                        }
            // A fatal check, unlike those on texts: the first bad point ends the run instead of
            // giving one message for each point of the curve.
            for (QLineSeries *series : window->findChildren<QLineSeries *>())
                for (const QPointF &p : series->points())
                    ASSERT_TRUE(std::isfinite(p.x()) && std::isfinite(p.y()))
                        << series->objectName().toStdString() << " after " << m_last.toStdString();
            for (QTextEdit *text : window->findChildren<QTextEdit *>())
                EXPECT_FALSE(showsNotANumber(text->toPlainText())) << m_last.toStdString();
        }
        // Zero would lock the user out, and two would let a window be changed behind an open one.
        // The next check adds that, with more than one window open, the enabled one is not the
        // main window.
        EXPECT_EQ(enabled, 1) << "windows taking input after " << m_last.toStdString();
        EXPECT_TRUE(windows.size() == 1 || !m_main.isEnabled()) << m_last.toStdString();

        // While the G-function window is open, the main window holds the coefficients it saved.
        if (auto *gf = existingWindow(WindowKind::GFunction)) {
            // Compared as text, so "0.02" and "0.020" count as different. Both windows name these
            // fields alike, so each is looked up through its own window.
            for (int i = 1; i <= 3; ++i) {
                const QString name = QStringLiteral("Edit%1").arg(i);
                EXPECT_EQ(m_main.findChild<QLineEdit *>(name)->text(),
                          gf->findChild<QLineEdit *>(name)->text())
                    << m_last.toStdString();
            }
        }
    }

    // The source of all choices: one more draw anywhere changes every later action of a seed. The
    // standard leaves the algorithms of the distributions open, so another standard library may
    // give another sequence for the same seed.
    std::mt19937 m_rng;
    ScriptedDialogs &m_dialogs;
    TForm1 &m_main;
    // Deletes the folder with all written and saved files when the Monkey goes out of scope.
    QTemporaryDir m_dir;
    std::vector<QString> m_files;
    QString m_last = QStringLiteral("the start");
};

class MonkeyTest : public WindowTest, public testing::WithParamInterface<unsigned>
{
};

TEST_P(MonkeyTest, EveryActionLeavesTheProgramSound)
{
    Monkey monkey(GetParam(), dialogs, mainWindow());
    monkey.run(actionsPerSeed());
}

INSTANTIATE_TEST_SUITE_P(Seeds, MonkeyTest, testing::Values(1u, 2u, 3u, 4u, 5u));

} // namespace
} // namespace orbela::test
