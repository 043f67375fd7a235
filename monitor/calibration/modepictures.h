#pragma once
// The two pictures of the mode page, drawn by the program: the jumpers of the pump's board
// (printpicture) and how to feed the pump from another DC supply (DCpicture). 24 bits a pixel.

#include <QImage>

namespace calibration {

inline constexpr int PrintPictureWidth = 361, PrintPictureHeight = 291;
inline constexpr int DCPictureWidth = 371, DCPictureHeight = 305;

QImage printpictureimage();
QImage DCpictureimage();

} // namespace calibration
