#include "pathlabel.h"

void showpath(QLabel *label, const QString &path, const QString &prefix)
{
    // A little room to spare: a wrapping label breaks a line that only just fits.
    const QFontMetrics metrics = label->fontMetrics();
    const int room = label->contentsRect().width() - metrics.averageCharWidth();
    label->setText(prefix + metrics.elidedText(path, Qt::ElideMiddle, room));
    label->setToolTip(prefix + path);
}
