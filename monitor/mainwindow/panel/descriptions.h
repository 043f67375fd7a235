#pragma once
// Working-mode descriptions in the main window's information box Text3: a text built into the
// program for each model of the M00, M27 and L30 families, otherwise the mode's section of the
// description file KV_systemspecs.sys in the current folder, wrapped to 42 columns.

#include "panelmodel.h"

#include <QString>
#include <QStringList>

namespace panel {

inline constexpr int DescriptionWidth = 42;
inline constexpr quint32 DescriptionColour = 0xE0E0E0;   // light grey
inline constexpr quint32 NotAvailableColour = 0x8888FF;  // light red
inline const char *const ModeDescriptionFile = "KV_systemspecs.sys";

// The built-in text of the first model flag set (M20, M21, M22, M23, M24, M25, M26, L30, M27,
// L31 in that order), its lines each ended by CR LF; empty when none is set.
QString builtindescription();

// The lines one file line becomes in the box: the line wrapped at blanks to at most 42
// characters, continuation lines indented by four blanks, trailing blanks dropped; a run
// longer than the width without a blank is cut. A line holding "_____" gives none.
QStringList wrapdescriptionline(const QString &line);
// Writes a line into Text3: state 1 replaces the text (and becomes 2), state 2 appends.
void appenddescriptionline(PanelModel &m, qint16 &state, QString &line);

// Shows the description of a working mode given as plain decimal text.
void showmodedescription(PanelModel &m, const QString &mode);

} // namespace panel
