#pragma once
// The data viewer's file and folder lists: which recording files a folder lists under the
// model filters, the data folder's subfolders, the lists' order and their enlarged size.

#include <QString>
#include <QStringList>

namespace recording {

// The model filters: "M26" lists the PID window's files (names beginning "No", in that case),
// "Mxx-Rxx models" every other recording; with only "Mxx-Rxx models" ticked the "No" files are
// left out, with only "M26" ticked the others.
bool listedByFilters(const QString &name, bool isM26, bool filesM00R00);

// The recording files of folder that pass the filters: files named "*.frc" whatever the case
// of the extension (copies from other systems may end in ".FRC"), hidden files left out, in
// plain character order.
QStringList recordingFileList(const QString &folder, bool isM26, bool filesM00R00);

inline const QString backLine = QStringLiteral("..BACK..");

// "..BACK.." and the direct subfolders of root (an entry that cannot be looked at counts as a
// folder), in plain character order.
QStringList folderList(const QString &root);

// Where name goes into a list kept in plain character order: after its equals.
int sortedPosition(const QStringList &lines, const QString &name);

// The lists' places: one line high when collapsed; enlarged they grow upward from the bottom
// edge at 449, 12 pixels a line plus one, 403 at most.
inline constexpr int listLeft = 4;
inline constexpr int listTop = 432;
inline constexpr int listHeight = 17;

struct ListPlace {
    int top = listTop;
    int height = listHeight;
};
ListPlace enlargedPlace(int lines);

} // namespace recording
