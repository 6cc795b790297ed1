#pragma once

#include <QByteArray>
#include <QString>

class QGraphicsView;

namespace orbela {

// A chart as it shows, at the size shown: a PNG of twice as many pixels each way (its resolution
// twice the screen's, so it prints at the size shown), or an SVG.
QByteArray chartPng(QGraphicsView *chart);
QByteArray chartSvg(QGraphicsView *chart);

// Writes the chart into `path`, replacing it whole: SVG for a name ending in ".svg", else PNG.
void saveChart(QGraphicsView *chart, const QString &path);
// Writes the chart into `path` as an SVG or a PNG, whatever its name.
void saveChart(QGraphicsView *chart, const QString &path, bool svg);

// Gives a chart the context menu item "Save chart as..." (objectName "SaveChart"), which asks for
// a file and saves the chart there as the type chosen (PNG or SVG; a name without an extension
// gets its extension, a name with the other's asks which is meant).
void offerChartSaving(QGraphicsView *chart);

} // namespace orbela
