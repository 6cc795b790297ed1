/*
 * Stands in for the user in window tests: each call records what it was asked and takes its reply
 * from the front of a queue the test filled beforehand. Replies are used up in order, so the test
 * must queue them in the order the dialogs will appear. Both save calls share one path, which
 * passes the scripted name through a real but hidden file dialog.
 */
#include "support/scripted_dialogs.h"

#include <QFileDialog>
#include <QPrinter>
#include <gtest/gtest.h>

namespace orbela::test {

namespace {

// The queue must not be empty; callers check that first, since front() on an empty deque is
// undefined.
std::optional<QString> takeAnswer(std::deque<std::optional<QString>> &answers)
{
    std::optional<QString> answer(std::move(answers.front()));
    answers.pop_front();
    return answer;
}

} // namespace

void ScriptedDialogs::message(QWidget *parent, const QString &text)
{
    messages.push_back(text);
    // Held as a QPointer, so the entry turns null if the window is destroyed before the test looks
    // at it.
    messageParents.emplace_back(parent);
    // Called after the message is recorded, so the callback already finds it in `messages`.
    if (whileMessageShows)
        whileMessageShows(text);
}

int ScriptedDialogs::choose(QWidget *, const QString &text, const QStringList &buttons)
{
    questions.emplace_back(text, buttons);
    // With three buttons and nothing queued this returns 2, and no failure is recorded, unlike the
    // file and print dialogs.
    if (choiceAnswers.empty())
        return static_cast<int>(buttons.size()) - 1;
    const int answer = choiceAnswers.front();
    choiceAnswers.pop_front();
    return answer;
}

void ScriptedDialogs::errorBox(QWidget *parent, const QString &text)
{
    errors.push_back(text);
    errorParents.emplace_back(parent);
}

std::optional<QString> ScriptedDialogs::openFile(QWidget *, const FileDialogSpec &options)
{
    openDialogs.push_back(options);
    if (openAnswers.empty()) {
        ADD_FAILURE() << "an open dialog was shown with no answer scripted";
        return std::nullopt;
    }
    return takeAnswer(openAnswers);
}

std::optional<QString> ScriptedDialogs::saveFile(QWidget *parent, const FileDialogSpec &options)
{
    const auto chosen = saveFileOfType(parent, options);
    if (!chosen)
        return std::nullopt;
    return chosen->path;
}

std::optional<ChosenSaveFile> ScriptedDialogs::saveFileOfType(QWidget *,
                                                              const FileDialogSpec &options)
{
    saveDialogs.push_back(options);
    int filter = 0;
    // The filter is taken before the name is looked at, so a scripted cancel uses up a queued
    // filter too. A test that queues filters needs one for the cancelled dialog as well, or the
    // later ones shift.
    if (!saveFilterAnswers.empty()) {
        filter = saveFilterAnswers.front();
        saveFilterAnswers.pop_front();
    }
    if (saveAnswers.empty()) {
        ADD_FAILURE() << "a save dialog was shown with no answer scripted";
        return std::nullopt;
    }
    const std::optional<QString> answer = takeAnswer(saveAnswers);
    if (!answer)
        return std::nullopt;
    // The name goes into the program's own save dialog, never shown, which returns it as the user
    // would get it: with the extension that dialog adds to a name without one in the filter
    // chosen, as choosing it in the dialog sets it.
    const auto dialog = makeFileDialog(nullptr, options, true);
    // The index counts from 0 in the dialog's own list: with two filters, 0 and 1 pass and 2 fails
    // the test.
    if (filter < 0 || filter >= dialog->nameFilters().size()) {
        ADD_FAILURE() << "the save dialog has no filter " << filter;
        return std::nullopt;
    }
    dialog->selectNameFilter(dialog->nameFilters().at(filter));
    dialog->setDefaultSuffix(defaultSuffixOf(options, filter));
    dialog->selectFile(*answer);
    const QStringList files = dialog->selectedFiles();
    if (files.size() != 1) {
        ADD_FAILURE() << "the save dialog returned " << files.size() << " files";
        return std::nullopt;
    }
    return ChosenSaveFile {files.constFirst(), filter};
}

bool ScriptedDialogs::print(QWidget *, QPrinter &printer)
{
    ++printDialogs;
    // Read before the answer is applied, so a cancelled dialog leaves its job name here as well.
    printJobNames.push_back(printer.docName());
    if (printAnswers.empty()) {
        ADD_FAILURE() << "a print dialog was shown with no answer scripted";
        return false;
    }
    const bool accepted = printAnswers.front();
    printAnswers.pop_front();
    // On a cancel the printer keeps the settings it came with.
    if (accepted) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(printFile);
    }
    return accepted;
}

} // namespace orbela::test
