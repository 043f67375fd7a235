#pragma once
// updatelogform, the log viewer: shows avrdude's log while a run is judged (the judgement
// refills logtext on every pass). Shown by the judgement when "show logform" is ticked and by
// the developer window's read-backs; the programmer window hides it when it ends.

#include "boxlog.h"

#include "forms.h"

class QPlainTextEdit;

namespace firmware {

class updatelogform : public core::Form {
    Q_OBJECT
public:
    explicit updatelogform(QWidget *parent = nullptr);

    LogSink &log() { return m_log; }

    QPlainTextEdit *logtext;

protected:
    void Form_Load() override;
    void Form_Unload() override;

private:
    BoxLog m_log;
};

} // namespace firmware
