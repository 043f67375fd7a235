#pragma once
// Stand-in of the bootloader window until the upload is built: its start says so and acts as
// a failed upload (the driver link is made again).

#include "bootloadformbase.h"

namespace mainwindow::standin {

class bootloadform : public BootloadformBase {
    Q_OBJECT
public:
    explicit bootloadform(QWidget *parent = nullptr);
    void startbutton_Click() override;

protected:
    void Form_Unload() override;
};

} // namespace mainwindow::standin
