#include "widgets/key_filter.h"

#include <QKeyEvent>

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

} // namespace

bool keyPassesFilter(const QKeyEvent &event, CharacterFilter filter)
{
    const int key = event.key();
    if (isClipboardKey(event) || event.matches(QKeySequence::Paste)
        || event.matches(QKeySequence::Copy) || event.matches(QKeySequence::Cut))
        return false;
    if (isEditingKey(key) || key == Qt::Key_Backspace)
        return true;
    // With Ctrl (or Meta, or Alt) a key types a control character or is a shortcut.
    if (event.modifiers() & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier))
        return false;
    const QString text = event.text();
    if (text.isEmpty())
        return key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Escape;
    if (text.size() != 1)
        return false;
    const QChar c = text.front();
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
        return true;
    if (c == QLatin1Char('\b'))
        return true;
    if (filter == CharacterFilter::Whole)
        return false;
    if (c == QLatin1Char(',') || c == QLatin1Char('.'))
        return true;
    return filter == CharacterFilter::Scientific
        && (c == QLatin1Char('-') || c == QLatin1Char('+') || c == QLatin1Char('e')
            || c == QLatin1Char('E'));
}

FilteredLineEdit::FilteredLineEdit(CharacterFilter filter, QWidget *parent)
    : QLineEdit(parent)
    , m_filter(filter)
{
    // Composed input would bypass the key filter.
    setAttribute(Qt::WA_InputMethodEnabled, false);
}

void FilteredLineEdit::keyPressEvent(QKeyEvent *event)
{
    if (!keyPassesFilter(*event, m_filter)) {
        event->accept(); // discarded: it reaches neither the field nor the window
        return;
    }
    QLineEdit::keyPressEvent(event);
}

} // namespace orbela
