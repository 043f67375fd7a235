#include "graphicsform2.h"

#include "standinlog.h"

#include <QCheckBox>
#include <QRadioButton>
#include <QVBoxLayout>

namespace mainwindow::standin {

GraphicsForm2::GraphicsForm2(QWidget *parent) : GraphicsForm2Base(parent)
{
    setWindowTitle(QStringLiteral("data view"));
    auto *layout = new QVBoxLayout(this);
    for (QWidget *w : {static_cast<QWidget *>(filesM00R00lCheck), static_cast<QWidget *>(isM26check),
                       static_cast<QWidget *>(recordoption), static_cast<QWidget *>(stopoption)})
        layout->addWidget(w);
    // Stop is selected before the handlers are connected, so this initial choice is not recorded.
    stopoption->setChecked(true);
    // Toggled fires for the button turned off as well as the one turned on; only the one turned on
    // records, so each choice gives one entry.
    connect(recordoption, &QRadioButton::toggled, this, [](bool on) {
        if (on)
            recordstandincall(QStringLiteral("GraphicsForm2.recordoption"));
    });
    connect(stopoption, &QRadioButton::toggled, this, [](bool on) {
        if (on)
            recordstandincall(QStringLiteral("GraphicsForm2.stopoption"));
    });
}

void GraphicsForm2::Form_Load()
{
    recordstandincall(QStringLiteral("GraphicsForm2.Form_Load"));
}

void GraphicsForm2::Mainloop()
{
    recordstandincall(QStringLiteral("GraphicsForm2.Mainloop"));
}

void GraphicsForm2::Timer4_Timer()
{
    recordstandincall(QStringLiteral("GraphicsForm2.Timer4_Timer"));
}

} // namespace mainwindow::standin
