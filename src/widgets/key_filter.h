#pragma once

#include <QLineEdit>

class QKeyEvent;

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

// A line edit that discards the typed characters its filter refuses. Pasted text is not checked
// here: it is checked when it is converted.
class FilteredLineEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit FilteredLineEdit(CharacterFilter filter, QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    CharacterFilter m_filter;
};

} // namespace orbela
