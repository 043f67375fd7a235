#pragma once
// Labels that show a folder path: a path wider than the label is shortened in its middle, and
// the whole text stands in the label's tool tip.

#include <QLabel>
#include <QString>

void showpath(QLabel *label, const QString &path, const QString &prefix = QString());
