// The bootload window as the operator sees it: every control inside the window, none over
// another, every text whole. With BREVOK_SCREENSHOT_DIR set, it is also saved there as a PNG.
#include "upgraderig.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace fwtest {
namespace {

class BootloadScreen : public UpgradeRig {
public:
    void shoot(QWidget *w, const QString &name)
    {
        SCOPED_TRACE(name.toStdString());
        QList<QWidget *> shown;
        for (QWidget *c : w->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (!c->isVisibleTo(w))
                continue;
            EXPECT_TRUE(w->rect().contains(c->geometry())) << c->objectName().toStdString();
            for (QWidget *other : shown)
                EXPECT_FALSE(c->geometry().intersects(other->geometry()))
                    << c->objectName().toStdString() << " over " << other->objectName().toStdString();
            shown << c;
        }
        for (QAbstractButton *b : w->findChildren<QAbstractButton *>()) {
            if (!b->isVisibleTo(w))
                continue;
            EXPECT_LE(b->sizeHint().width(), b->width() + 1) << b->objectName().toStdString();
        }
        for (QLabel *l : w->findChildren<QLabel *>())
            EXPECT_LE(l->sizeHint().width(), l->width() + 1) << l->objectName().toStdString();
        const QString dir = qEnvironmentVariable("BREVOK_SCREENSHOT_DIR");
        if (!dir.isEmpty())
            w->grab().save(dir + "/" + name + ".png");
    }
};

TEST_F(BootloadScreen, BeforeAndDuringAnUpgrade)
{
    putpackage();
    load();
    firmware::bootloadform *w = loader();
    w->show();
    shoot(w, "bootloadform-start");
    bool shot = false;
    QObject::connect(w, &firmware::bootloadform::passwaiting, w, [&] {
        if (!shot)
            shoot(w, "bootloadform-pass");
        shot = true;
    });
    w->startbutton_Click();
    EXPECT_TRUE(shot);
}

} // namespace
} // namespace fwtest
