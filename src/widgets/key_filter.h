#pragma once

#include <QLineEdit>

class QContextMenuEvent;
class QDropEvent;
class QKeyEvent;
class QMenu;

namespace orbela {

// Which typed characters a numeric field lets through.
enum class CharacterFilter {
    Real, // the digits, "," and ".", backspace
    Whole, // the digits, backspace
    Scientific, // as Real, and a sign and an exponent: "-2.2E-7"
};

// Whether a key typed into a field with `filter` reaches the field. Keys that type no character
// (arrows, Delete, Home, Tab …) always do; every character outside the filter, control
// characters such as Enter, Escape and the clipboard shortcuts included (Ctrl+C/V/X as well as
// Shift+Insert, Ctrl+Insert and Shift+Delete), is discarded.
bool keyPassesFilter(const QKeyEvent &event, CharacterFilter filter);

// The characters of `text` that the filter lets through, in their order: what typing the text
// would have left.
QString filteredText(const QString &text, CharacterFilter filter);

// The editing shortcuts a field with them takes: select all, copy, cut, paste, undo and redo, and
// the other clipboard keys (Shift+Insert, Ctrl+Insert, Shift+Delete).
bool isEditingShortcut(const QKeyEvent &event);

// A line edit that discards the typed characters its filter refuses. Pasted text is not checked
// here: it is checked when it is converted.
//
// With the editing shortcuts allowed, the field also takes the keys of isEditingShortcut, and
// what is pasted (by the keys, the context menu or a drop) passes the filter as typed text does.
class FilteredLineEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit FilteredLineEdit(CharacterFilter filter, QWidget *parent = nullptr);

    void allowEditingShortcuts(bool allow = true) { m_shortcuts = allow; }
    bool editingShortcutsAllowed() const { return m_shortcuts; }

    // Pastes the clipboard's text, less the characters the filter refuses.
    void pasteFiltered();
    // The context menu the field shows: the standard one, its Paste through the filter where the
    // editing shortcuts are allowed. The caller owns it.
    QMenu *contextMenu();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    CharacterFilter m_filter;
    bool m_shortcuts = false;
};

} // namespace orbela
