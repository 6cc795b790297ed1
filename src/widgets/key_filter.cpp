/*
 * Decides which keys and texts reach a numeric field, and applies that to typing, pasting and
 * dropping. One test per character serves all three ways in: key presses go through
 * keyPassesFilter, pasted and dropped text through filteredText. The shortcut flag of the field
 * chooses the path: when it is set, editing shortcuts are handled before the key filter sees them
 * and pasted text is cleaned. When it is clear, the filter discards the clipboard keys, and the
 * menu and drops behave as in a plain QLineEdit.
 */
#include "widgets/key_filter.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>

namespace orbela {

namespace {

// Keys that move or delete without typing a character.
bool isEditingKey(int key)
{
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Delete:
    case Qt::Key_Insert:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return true;
    default:
        return false;
    }
}

// The other clipboard shortcuts: Shift+Insert pastes, Ctrl+Insert copies, Shift+Delete cuts.
bool isClipboardKey(const QKeyEvent &event)
{
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    switch (event.key()) {
    case Qt::Key_Insert:
        // Insert and Delete without these modifiers are no clipboard keys; isEditingKey lets them
        // through.
        return modifiers & (Qt::ShiftModifier | Qt::ControlModifier);
    case Qt::Key_Delete:
        return modifiers & Qt::ShiftModifier;
    case Qt::Key_Paste:
    case Qt::Key_Copy:
    case Qt::Key_Cut:
        return true;
    default:
        return false;
    }
}

// Whether a character typed into a field with `filter` reaches it.
bool characterPasses(QChar c, CharacterFilter filter)
{
    // The range is the ASCII digits, so digits of other scripts are refused, which QChar::isDigit
    // would accept. Each character is judged alone: "1,,2" passes as Real although it is no
    // number.
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
        return true;
    if (filter == CharacterFilter::Whole)
        return false;
    if (c == QLatin1Char(',') || c == QLatin1Char('.'))
        return true;
    return filter == CharacterFilter::Scientific
        && (c == QLatin1Char('-') || c == QLatin1Char('+') || c == QLatin1Char('e')
            || c == QLatin1Char('E'));
}

bool isPaste(const QKeyEvent &event)
{
    // Shift must be the sole modifier for Insert to paste here.
    return event.matches(QKeySequence::Paste) || event.key() == Qt::Key_Paste
        || (event.key() == Qt::Key_Insert && event.modifiers() == Qt::ShiftModifier);
}

} // namespace

// From "1,2a-3" Real keeps "1,23", Whole keeps "123" and Scientific keeps "1,2-3".
QString filteredText(const QString &text, CharacterFilter filter)
{
    QString kept;
    for (QChar c : text)
        if (characterPasses(c, filter))
            kept += c;
    return kept;
}

bool isEditingShortcut(const QKeyEvent &event)
{
    for (QKeySequence::StandardKey key :
         {QKeySequence::SelectAll, QKeySequence::Copy, QKeySequence::Cut, QKeySequence::Paste,
          QKeySequence::Undo, QKeySequence::Redo})
        if (event.matches(key))
            return true;
    return isClipboardKey(event);
}

bool keyPassesFilter(const QKeyEvent &event, CharacterFilter filter)
{
    const int key = event.key();
    // This test comes before isEditingKey, which knows the key but not its modifiers and would let
    // Shift+Insert and Shift+Delete through.
    if (isClipboardKey(event) || event.matches(QKeySequence::Paste)
        || event.matches(QKeySequence::Copy) || event.matches(QKeySequence::Cut))
        return false;
    if (isEditingKey(key) || key == Qt::Key_Backspace)
        return true;
    // With Ctrl (or Meta, or Alt) a key types a control character or is a shortcut.
    if (event.modifiers() & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier))
        return false;
    const QString text = event.text();
    // Keys without text, such as function keys or a lone Shift, pass; Enter and Escape are refused
    // even when their event carries no text.
    if (text.isEmpty())
        return key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Escape;
    if (text.size() != 1)
        return false;
    const QChar c = text.front();
    return c == QLatin1Char('\b') || characterPasses(c, filter);
}

FilteredLineEdit::FilteredLineEdit(CharacterFilter filter, QWidget *parent)
    : QLineEdit(parent)
    , m_filter(filter)
{
    // Composed input would bypass the key filter.
    setAttribute(Qt::WA_InputMethodEnabled, false);
}

void FilteredLineEdit::pasteFiltered()
{
    if (isReadOnly())
        return;
    const QString text = filteredText(QGuiApplication::clipboard()->text(), m_filter);
    // Inserting an empty text still deletes the selection, so pasting only refused characters over
    // selected text clears it. Without a selection there is nothing to do.
    if (!text.isEmpty() || hasSelectedText())
        insert(text);
}

QMenu *FilteredLineEdit::contextMenu()
{
    QMenu *menu = createStandardContextMenu();
    if (!m_shortcuts)
        return menu;
    // The Paste entry is found by its object name or, failing that, by its label; the part after
    // the tab is the shortcut shown beside it.
    for (QAction *action : menu->actions())
        if (action->objectName() == QLatin1String("edit-paste")
            || action->text().section(QLatin1Char('\t'), 0, 0) == QLineEdit::tr("&Paste")) {
            action->setObjectName(QStringLiteral("edit-paste"));
            // The action's built-in paste must be cut off first, or one click would paste the raw
            // text as well as the filtered one.
            disconnect(action, &QAction::triggered, nullptr, nullptr);
            connect(action, &QAction::triggered, this, &FilteredLineEdit::pasteFiltered);
        }
    return menu;
}

void FilteredLineEdit::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = contextMenu();
    // popup() returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void FilteredLineEdit::dropEvent(QDropEvent *event)
{
    if (!m_shortcuts || !event->mimeData()->hasText()) {
        QLineEdit::dropEvent(event);
        return;
    }
    // The base class does the drop itself, on a second event that carries the filtered text.
    // Whether it took the drop is then copied back to the real event, which the drag's source
    // hears about.
    QMimeData filtered;
    filtered.setText(filteredText(event->mimeData()->text(), m_filter));
    QDropEvent drop(event->position(), event->possibleActions(), &filtered, event->buttons(),
                    event->modifiers());
    QLineEdit::dropEvent(&drop);
    event->setAccepted(drop.isAccepted());
}

void FilteredLineEdit::keyPressEvent(QKeyEvent *event)
{
    if (m_shortcuts && isEditingShortcut(*event)) {
        if (isPaste(*event)) {
            pasteFiltered();
            event->accept();
        } else {
            QLineEdit::keyPressEvent(event);
        }
        return;
    }
    if (!keyPassesFilter(*event, m_filter)) {
        event->accept(); // discarded: it reaches neither the field nor the window
        return;
    }
    QLineEdit::keyPressEvent(event);
}

} // namespace orbela
