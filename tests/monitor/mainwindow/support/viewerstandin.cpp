/*
 * Stands in for the data viewer. The loading, loop and timer overrides only record their calls.
 * The constructor lays out the viewer's two checks and its record and stop options, so that
 * selecting either option records it.
 */
#include "viewerstandin.h"

#include "forms.h"
#include "standinlog.h"

#include <QCheckBox>
#include <QRadioButton>
#include <QVBoxLayout>

namespace mwtest {

using mainwindow::recordstandincall;

ViewerStandIn::ViewerStandIn(QWidget *parent) : GraphicsForm2Base(parent)
{
    setWindowTitle(QStringLiteral("data view"));
    auto *layout = new QVBoxLayout(this);
    for (QWidget *w : {static_cast<QWidget *>(filesM00R00lCheck), static_cast<QWidget *>(isM26check),
                       static_cast<QWidget *>(recordoption), static_cast<QWidget *>(stopoption)})
        layout->addWidget(w);
    // Stop is checked before the connections are made, so the starting state records nothing.
    stopoption->setChecked(true);
    // Only an option turning on is recorded; the other option turning off at the same time records
    // nothing.
    connect(recordoption, &QRadioButton::toggled, this, [](bool on) {
        if (on)
            recordstandincall(QStringLiteral("GraphicsForm2.recordoption"));
    });
    connect(stopoption, &QRadioButton::toggled, this, [](bool on) {
        if (on)
            recordstandincall(QStringLiteral("GraphicsForm2.stopoption"));
    });
}

void ViewerStandIn::Form_Load()
{
    recordstandincall(QStringLiteral("GraphicsForm2.Form_Load"));
}

void ViewerStandIn::Mainloop()
{
    recordstandincall(QStringLiteral("GraphicsForm2.Mainloop"));
}

void ViewerStandIn::Timer4_Timer()
{
    recordstandincall(QStringLiteral("GraphicsForm2.Timer4_Timer"));
}

void registerViewerStandIn(core::WindowRegistry &forms)
{
    forms.registerWindow(QStringLiteral("GraphicsForm2"), [] { return new ViewerStandIn; });
}

} // namespace mwtest
