/*
 * Shows a two-dose fit in a table of labelled values with a read-only notes box below. The
 * constructor writes the labels once, from heterogeneousValues() called without a fit, and show()
 * later rewrites just the value column from the same function. Both calls must therefore yield the
 * same rows in the same order. showFitting() clears the display through show() before it sets its
 * own note.
 */
#include "assessment/heterogeneous_group.h"

#include "assessment/heterogeneous_command.h"
#include "widgets/widget_builders.h"

#include <QHeaderView>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTableWidget>
#include <QVBoxLayout>

namespace orbela {

namespace {

constexpr int kRowHeight = 20;
constexpr int kRowsShown = 8;
constexpr const char *kHetFittingNote = "Fitting two doses to the distribution...";

// Puts line breaks between the lines and none after the last; no lines give an empty string.
QString joined(const std::vector<std::string> &lines)
{
    QStringList list;
    for (const std::string &line : lines)
        list << QString::fromStdString(line);
    return list.join(QLatin1Char('\n'));
}

} // namespace

HeterogeneousGroup::HeterogeneousGroup(QWidget *parent)
    : QGroupBox(QStringLiteral("Heterogeneous (two doses)"), parent)
{
    setObjectName(QStringLiteral("HeterogeneousGroup"));
    auto *layout = new QVBoxLayout(this);
    const std::vector<HeterogeneousValue> rows = heterogeneousValues(nullptr);
    Values = named(new QTableWidget(static_cast<int>(rows.size()), 2, this), "HeterogeneousValues");
    Values->setHorizontalHeaderLabels({QStringLiteral("Quantity"), QStringLiteral("Value")});
    Values->verticalHeader()->hide();
    Values->verticalHeader()->setDefaultSectionSize(kRowHeight);
    Values->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    Values->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    Values->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Values->setWordWrap(false);
    // The height is fixed for eight rows of 20 pixels, 160 in all, plus the header and frame;
    // further rows are reached by scrolling.
    Values->setFixedHeight(24 + kRowsShown * kRowHeight + 2 * Values->frameWidth());
    Values->setAccessibleName(QStringLiteral("The two-dose fit, its limits and its tests"));
    Values->setToolTip(QStringLiteral(
        "Two Poisson distributions mixed (Pujol et al. 2016): the fraction ω of cells at yield λ1, "
        "the others at λ2, with 95 % profile-likelihood limits, their doses on the curve, and the "
        "likelihood-ratio tests against Dolphin's fit and the whole body"));
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        auto *label
            = new QTableWidgetItem(QString::fromUtf8(rows[static_cast<std::size_t>(i)].label));
        label->setToolTip(label->text());
        Values->setItem(i, 0, label);
        // show() calls setText() on this item without a check, and item() returns null for a cell
        // never set, so each value cell needs one from the start.
        Values->setItem(i, 1, new QTableWidgetItem);
    }
    layout->addWidget(Values);
    Notes = named(new QPlainTextEdit(this), "HeterogeneousNotes");
    Notes->setReadOnly(true);
    Notes->setMinimumHeight(56);
    Notes->setAccessibleName(QStringLiteral("Which model the data support"));
    Notes->setToolTip(
        QStringLiteral("Which model the data support at 5 %, and where the fit lies"));
    Notes->setPlaceholderText(
        QStringLiteral("Fill the distribution for a fit of two doses (mixed Poisson)."));
    layout->addWidget(Notes, 1);
}

void HeterogeneousGroup::show(const std::optional<HeterogeneousOutcome> &outcome)
{
    // Null both without an outcome and for an outcome that holds no result; the latter still gets
    // its notes below.
    const HeterogeneousResult *r = outcome && outcome->result ? &*outcome->result : nullptr;
    const std::vector<HeterogeneousValue> rows = heterogeneousValues(r);
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        const QString text = QString::fromStdString(
            heterogeneousValueText(rows[static_cast<std::size_t>(i)].value));
        Values->item(i, 1)->setText(text);
        Values->item(i, 1)->setToolTip(text);
    }
    // Without an outcome the box is emptied, which brings its placeholder text back.
    Notes->setPlainText(outcome ? joined(heterogeneousNotes(*outcome)) : QString());
}

void HeterogeneousGroup::showFitting()
{
    // This has to come first, because show() also empties the notes.
    show(std::nullopt);
    Notes->setPlainText(QString::fromUtf8(kHetFittingNote));
}

} // namespace orbela
