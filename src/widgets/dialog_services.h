#pragma once

#include "common/fields.h"

#include <QString>
#include <memory>
#include <optional>

class QFileDialog;
class QMessageBox;
class QPrinter;
class QWidget;

namespace orbela {

// A save dialog's answer with the filter chosen in it: its index among the dialog's filters.
struct ChosenSaveFile
{
    QString path;
    int filter = 0;
};

// Every modal interaction of the program: the real dialogs in the program, a scripted set in the
// tests. Each call returns once the user has answered.
class DialogServices
{
public:
    virtual ~DialogServices() = default;
    // The text alone and an OK button.
    virtual void message(QWidget *parent, const QString &text) = 0;
    // The application's standard error box.
    virtual void errorBox(QWidget *parent, const QString &text) = 0;
    // The chosen file's full path, or nothing when cancelled.
    virtual std::optional<QString> openFile(QWidget *parent, const FileDialogSpec &options) = 0;
    virtual std::optional<QString> saveFile(QWidget *parent, const FileDialogSpec &options) = 0;
    // A save dialog whose filter says what to write.
    virtual std::optional<ChosenSaveFile> saveFileOfType(QWidget *parent,
                                                         const FileDialogSpec &options)
        = 0;
    // Lets the user choose and set up the printer; false when cancelled.
    virtual bool print(QWidget *parent, QPrinter &printer) = 0;
    // A question with a button for each of `buttons`: the index of the one pressed. The last
    // button is the cancel, which Esc and the close box press.
    virtual int choose(QWidget *parent, const QString &text, const QStringList &buttons) = 0;
};

// The services in force; the Qt ones unless a test installed its own.
DialogServices &dialogs();
// Installs `services` (not owned; nullptr restores the Qt ones).
void setDialogServices(DialogServices *services);

class QtDialogServices : public DialogServices
{
public:
    void message(QWidget *parent, const QString &text) override;
    void errorBox(QWidget *parent, const QString &text) override;
    std::optional<QString> openFile(QWidget *parent, const FileDialogSpec &options) override;
    std::optional<QString> saveFile(QWidget *parent, const FileDialogSpec &options) override;
    std::optional<ChosenSaveFile> saveFileOfType(QWidget *parent,
                                                 const FileDialogSpec &options) override;
    bool print(QWidget *parent, QPrinter &printer) override;
    int choose(QWidget *parent, const QString &text, const QStringList &buttons) override;
};

// The file dialog the Qt services show, set up but not shown: Qt's own dialog (a desktop's
// native one would record the file in its history), the filters, the first one selected, and the
// default extension.
std::unique_ptr<QFileDialog> makeFileDialog(QWidget *parent, const FileDialogSpec &options,
                                            bool save);

// The answer of a file dialog that has closed: the file chosen and the filter it was chosen in,
// or nothing when it was cancelled.
std::optional<ChosenSaveFile> acceptedFile(const QFileDialog &dialog);

// The index among `filters` of the filter a dialog names `chosen`, whether by the whole filter or
// by the label shown without its patterns; -1 for none.
int nameFilterIndex(const QStringList &filters, const QString &chosen);

// The extension a save dialog of `options` appends while filter `filter` is chosen.
QString defaultSuffixOf(const FileDialogSpec &options, int filter);

// What every message box of the Qt services gets: its text as plain text, with no link.
void setUpMessageBox(QMessageBox &box);

// The name filters of a "description|patterns|…" list, as Qt takes them.
QStringList nameFilters(const std::string &filter);

// The text of the error box: the message, ending with a full stop.
QString errorBoxText(const QString &message);

} // namespace orbela
