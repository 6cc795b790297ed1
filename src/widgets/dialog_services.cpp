/*
 * Gives the program one replaceable access point for modal dialogs and implements the Qt set
 * behind it. A file dialog is built, run and read back in separate steps, so the first and last
 * also work without showing it. The position of a filter ties these steps together: the name
 * filters keep the order of the "description|patterns" list, and the same index picks the
 * extension to append and is returned with the chosen file. Message boxes share one setup that
 * keeps their text plain.
 */
#include "widgets/dialog_services.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>

#include <algorithm>
#include <vector>

namespace orbela {

namespace {

QtDialogServices g_qtServices;
DialogServices *g_services = nullptr;

const QString kProgramTitle = QStringLiteral("ORBELA");

} // namespace

DialogServices &dialogs()
{
    return g_services ? *g_services : g_qtServices;
}

void setDialogServices(DialogServices *services)
{
    // Only the pointer is stored, so the installed object must stay alive until another call
    // replaces it.
    g_services = services;
}

QStringList nameFilters(const std::string &filter)
{
    const QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
    QStringList filters;
    // Parts are read in pairs: "Text|*.txt;*.dat" becomes "Text (*.txt *.dat)". A last description
    // without patterns is dropped, and an empty list gives no filters.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        // The dialog hides the part in brackets, so the user sees the description as written.
        filters << parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return filters;
}

QString errorBoxText(const QString &message)
{
    // An empty message stays empty instead of becoming a lone full stop.
    if (message.isEmpty() || message.endsWith(QLatin1Char('.')))
        return message;
    return message + QLatin1Char('.');
}

std::unique_ptr<QFileDialog> makeFileDialog(QWidget *parent, const FileDialogSpec &options,
                                            bool save)
{
    auto dialog = std::make_unique<QFileDialog>(parent);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setOption(QFileDialog::HideNameFilterDetails);
    dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // AnyFile accepts a name that does not exist yet, which saving needs; ExistingFile holds
    // opening to one file that does.
    dialog->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog->setNameFilters(nameFilters(options.filter));
    if (!dialog->nameFilters().isEmpty())
        dialog->selectNameFilter(dialog->nameFilters().constFirst());
    // Index 0 matches the filter selected just above; later changes of filter are followed by the
    // handler below.
    dialog->setDefaultSuffix(defaultSuffixOf(options, 0));
    if (!options.filterExtensions.empty()) {
        // The handler outlives this call, so it keeps its own copy of `options`. The dialog is
        // both sender and receiver, so the plain pointer is not used after the dialog is
        // destroyed.
        QFileDialog *shown = dialog.get();
        QObject::connect(
            shown, &QFileDialog::filterSelected, shown, [shown, options](const QString &filter) {
                shown->setDefaultSuffix(
                    defaultSuffixOf(options, nameFilterIndex(shown->nameFilters(), filter)));
            });
    }
    return dialog;
}

int nameFilterIndex(const QStringList &filters, const QString &chosen)
{
    if (const auto exact = filters.indexOf(chosen); exact >= 0)
        return int(exact);
    // Qt 6.4 names the filter by the label the dialog shows when it hides the patterns (in
    // selectedNameFilter() and filterSelected): the text before the bracket, blanks simplified.
    for (qsizetype i = 0; i < filters.size(); ++i) {
        // The last bracket opens the patterns, since a description may hold brackets itself: "Text
        // (old) (*.txt)" is compared as "Text (old)". If two filters share a label, the first one
        // is returned.
        const qsizetype bracket = filters[i].lastIndexOf(QLatin1Char('('));
        if (bracket >= 0 && filters[i].left(bracket).simplified() == chosen.simplified())
            return int(i);
    }
    return -1;
}

std::optional<ChosenSaveFile> acceptedFile(const QFileDialog &dialog)
{
    if (dialog.result() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const int filter = nameFilterIndex(dialog.nameFilters(), dialog.selectedNameFilter());
    // A filter that is not recognised gives -1 and is reported as 0, so callers never get a
    // negative index.
    return ChosenSaveFile {dialog.selectedFiles().constFirst(), std::max(filter, 0)};
}

QString defaultSuffixOf(const FileDialogSpec &options, int filter)
{
    // The sign is tested before the cast, as -1 would turn into a huge index. A negative index,
    // one past the list or an empty entry falls back to the default extension.
    if (filter >= 0 && std::size_t(filter) < options.filterExtensions.size()
        && !options.filterExtensions[std::size_t(filter)].empty())
        return QString::fromStdString(options.filterExtensions[std::size_t(filter)]);
    return QString::fromStdString(options.defaultExtension);
}

void setUpMessageBox(QMessageBox &box)
{
    // The text may quote a field, a file or a file name: shown as it stands, never as markup
    // or a link (a message box takes text that looks like HTML for rich text).
    box.setTextFormat(Qt::PlainText);
    // This replaces the whole set of flags, so the text can be selected for copying but its links
    // do not react to the mouse.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    for (QLabel *label : box.findChildren<QLabel *>())
        label->setOpenExternalLinks(false);
}

void QtDialogServices::message(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, kProgramTitle, text, QMessageBox::Ok, parent);
    setUpMessageBox(box);
    box.exec();
}

void QtDialogServices::errorBox(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::Critical, kProgramTitle, errorBoxText(text), QMessageBox::Ok,
                    parent);
    setUpMessageBox(box);
    box.exec();
}

int QtDialogServices::choose(QWidget *parent, const QString &text, const QStringList &buttons)
{
    QMessageBox box(QMessageBox::Question, kProgramTitle, text, QMessageBox::NoButton, parent);
    setUpMessageBox(box);
    // Kept in the order of `buttons`, because the box may arrange its buttons by role and the
    // answer is an index into the caller's list.
    std::vector<QAbstractButton *> pressed;
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        const bool last = i + 1 == buttons.size();
        // Three buttons get the accept, destructive and reject roles in turn. A single button is
        // tested as the first, so it gets the accept role.
        pressed.push_back(box.addButton(buttons[i],
                                        i == 0     ? QMessageBox::AcceptRole
                                            : last ? QMessageBox::RejectRole
                                                   : QMessageBox::DestructiveRole));
    }
    if (!pressed.empty()) {
        box.setDefaultButton(static_cast<QPushButton *>(pressed.front()));
        // The escape button is set explicitly so that Esc and the close box give the last index,
        // whatever the roles would suggest.
        box.setEscapeButton(pressed.back());
    }
    box.exec();
    const auto it = std::find(pressed.begin(), pressed.end(), box.clickedButton());
    // A box that closed without a known button counts as cancelled: with three buttons the answer
    // is 2.
    return it == pressed.end() ? static_cast<int>(buttons.size()) - 1
                               : static_cast<int>(it - pressed.begin());
}

namespace {

std::optional<ChosenSaveFile> runFileDialog(QWidget *parent, const FileDialogSpec &options,
                                            bool save)
{
    auto dialog = makeFileDialog(parent, options, save);
    // The return value is not needed, since acceptedFile reads the result from the dialog, which
    // is still alive.
    dialog->exec();
    return acceptedFile(*dialog);
}

std::optional<QString> pathOf(const std::optional<ChosenSaveFile> &chosen)
{
    if (!chosen)
        return std::nullopt;
    return chosen->path;
}

} // namespace

std::optional<QString> QtDialogServices::openFile(QWidget *parent, const FileDialogSpec &options)
{
    return pathOf(runFileDialog(parent, options, false));
}

std::optional<QString> QtDialogServices::saveFile(QWidget *parent, const FileDialogSpec &options)
{
    return pathOf(runFileDialog(parent, options, true));
}

std::optional<ChosenSaveFile> QtDialogServices::saveFileOfType(QWidget *parent,
                                                               const FileDialogSpec &options)
{
    return runFileDialog(parent, options, true);
}

bool QtDialogServices::print(QWidget *parent, QPrinter &printer)
{
    // The dialog works on the caller's printer, so the accepted settings are in `printer` on
    // return.
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace orbela
