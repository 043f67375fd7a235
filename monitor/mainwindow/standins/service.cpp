#include "service.h"

namespace mainwindow::standin {

service::service(QWidget *parent) : core::Form(parent)
{
    setWindowTitle(QStringLiteral("service"));
}

} // namespace mainwindow::standin
