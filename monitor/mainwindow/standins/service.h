#pragma once
// Stand-in of the small service window until it is built (its bars' ranges and values are in
// core::shared().service).

#include "forms.h"

namespace mainwindow::standin {

class service : public core::Form {
    Q_OBJECT
public:
    explicit service(QWidget *parent = nullptr);
};

} // namespace mainwindow::standin
