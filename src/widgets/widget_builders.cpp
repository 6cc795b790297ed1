/*
 * Creates and sets up the small widgets that windows are built from. Buttons and labels are placed
 * at fixed positions in their parent, while toolbar items are placed by the bar. New widgets get a
 * Qt parent, which deletes them, so callers hold plain pointers.
 */
#include "widgets/widget_builders.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

namespace orbela {

QPushButton *makeButton(QWidget *parent, const char *name, const QString &text, const QRect &at)
{
    auto *button = named(new QPushButton(text, parent), name);
    button->setGeometry(at);
    return button;
}

QLabel *makeLabel(QWidget *parent, const char *name, const QString &text, const QPoint &at)
{
    auto *label = named(new QLabel(text, parent), name);
    label->setTextFormat(Qt::PlainText);
    label->move(at);
    label->adjustSize();
    return label;
}

void setUpNumberField(QLineEdit *field, const QString &what, bool fifteenDigits)
{
    if (fifteenDigits)
        field->setMinimumWidth(numberFieldWidth(field));
    // Moving the cursor to the start shows the leading digits of a number longer than the field;
    // doing so during typing would throw the user's cursor back at each key.
    auto update = [field, what] {
        // A write of the program leaves the field unmodified; the user's typing does not.
        if (!field->isModified())
            field->setCursorPosition(0);
        const QString text = field->text();
        field->setToolTip(text.isEmpty() ? what : what + QLatin1Char('\n') + text);
    };
    QObject::connect(field, &QLineEdit::textChanged, field, update);
    // The signal reports later changes only, so the text already in the field is handled by this
    // first call.
    update();
}

int numberFieldWidth(const QWidget *field)
{
    // The widest text of the general format short of a three-digit exponent.
    const int text
        = field->fontMetrics().horizontalAdvance(QStringLiteral("-0.000888888888888888"));
    // The frame takes its width on both the left and the right side.
    const int frame = field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, field);
    return text + 2 * frame + 10; // the field's own margins and the cursor
}

QToolButton *addToolBarButton(QToolBar *bar, const char *name, const QString &hint)
{
    auto *button = named(new QToolButton(bar), name);
    button->setToolTip(hint);
    button->setAccessibleName(hint);
    button->setAutoRaise(true);
    button->setFixedHeight(23);
    bar->addWidget(button);
    return button;
}

void addToolBarGap(QToolBar *bar)
{
    auto *gap = new QWidget(bar);
    gap->setFixedSize(8, 23);
    bar->addWidget(gap);
}

} // namespace orbela
