#pragma once

#include "widgets/dialog_services.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <deque>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace orbela::test {

// Dialog services for window tests: records every message and error box, and answers file and
// print dialogs from queues. A dialog with no answer queued fails the test and counts as
// cancelled, so a missed dialog never waits for a user.
class ScriptedDialogs : public DialogServices
{
public:
    void message(QWidget *parent, const QString &text) override;
    void errorBox(QWidget *parent, const QString &text) override;
    std::optional<QString> openFile(QWidget *parent, const FileDialogSpec &options) override;
    std::optional<QString> saveFile(QWidget *parent, const FileDialogSpec &options) override;
    // Answers from `saveAnswers` too, in the filter `saveFilterAnswers` names (the first when
    // none is scripted).
    std::optional<ChosenSaveFile> saveFileOfType(QWidget *parent,
                                                 const FileDialogSpec &options) override;
    // An accepted print dialog prints into `printFile` as PDF.
    bool print(QWidget *parent, QPrinter &printer) override;
    // Answers from `choiceAnswers`; with none scripted, the last button (the cancel).
    int choose(QWidget *parent, const QString &text, const QStringList &buttons) override;

    std::vector<QString> messages;
    std::vector<QString> errors;
    // The window each message and error box belonged to, in the same order.
    std::vector<QPointer<QWidget>> messageParents;
    std::vector<QPointer<QWidget>> errorParents;
    std::vector<FileDialogSpec> openDialogs;
    std::vector<FileDialogSpec> saveDialogs;
    int printDialogs = 0;
    std::vector<QString> printJobNames; // the printer's document name as the dialog saw it

    // nullopt answers a cancel.
    std::deque<std::optional<QString>> openAnswers;
    std::deque<std::optional<QString>> saveAnswers;
    std::deque<int> saveFilterAnswers;
    std::deque<bool> printAnswers;
    std::deque<int> choiceAnswers;
    // Each question asked, with its buttons.
    std::vector<std::pair<QString, QStringList>> questions;
    QString printFile;

    // Runs while a message box would be showing, to look at the windows as they stand then.
    std::function<void(const QString &)> whileMessageShows;
};

} // namespace orbela::test
