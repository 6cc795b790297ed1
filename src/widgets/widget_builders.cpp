#include "widgets/widget_builders.h"

#include <QLabel>
#include <QPushButton>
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
