#pragma once
// Display constants and display choices shared by the windows. Colours are 0x00BBGGRR values;
// toQColor() turns one into a QColor where a widget needs it.

#include <QColor>
#include <QString>
#include <QtGlobal>

namespace core {

struct DisplayState {
    quint32 colourgrey = 0;           // lamp off; set by initdisplaytables
    quint32 colourred = 0;
    quint32 colourgreen = 0;
    quint32 colouryellow = 0;
    quint32 colourlightred = 0x8080FF;   // RGB(255, 128, 128): warning labels
    quint32 formbackcolour = 0;       // the main window's background, saved at its load
    QString degreesign;               // character 176, set when the main window loads
    bool fahrenheit = false;
    QString versiontext;              // firmware range and program date ending window captions
    qint16 mainbarmax = 517, mainbarmin = 82;
    qint16 extrabarmax = 517, extrabarmin = 82;
    qint16 barpa1min = 123, barpa1max = 313, barpa0max = 656;   // service display bars
};

inline QColor toQColor(quint32 bgr)
{
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

// RGB(r, g, b) as the window system keeps it.
constexpr quint32 rgb(int r, int g, int b)
{
    return quint32(r & 0xFF) | (quint32(g & 0xFF) << 8) | (quint32(b & 0xFF) << 16);
}

} // namespace core
