#pragma once
// The maximised blue screen that setup and removal show while they work: the package's title
// in large letters and the step under way.

#include <QLabel>
#include <QWidget>

namespace installer {

class BlueWindow : public QWidget {
    Q_OBJECT
public:
    explicit BlueWindow(const QString &objectName, QWidget *parent = nullptr);
    void setTitle(const QString &title);
    void showFull();   // maximised
    void setStatus(const QString &status);   // repaints at once: the work runs in this thread

    QLabel *titleLabel;
    QLabel *statusLabel;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// Whether the setup programs run without their questions and boxes.
bool unattended();

} // namespace installer
