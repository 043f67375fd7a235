#pragma once
// The pump image in one piece on the bus (method Snapshot of com.brevok.Hadrel.Image): the
// arrays a client needs to keep its own copy, in the order of their indices. Variants travel
// as the pump object's variants do (variantwire.h).

#include "pumpimage.h"

#include <QList>
#include <QString>
#include <QVariantList>

namespace hadrel {

struct ImageSnapshot {
    QList<short> analogcounts;
    QList<short> presetimage;
    QList<short> registerimage;
    QList<short> rs232registers;
    QVariantList timertexts;
    QVariantList portimage;
    QString identitytext;
};

ImageSnapshot snapshotOf(const PumpImage &image);
// Copies the snapshot into image. False, leaving image as it was, when an array does not have
// the image's size.
bool loadSnapshot(const ImageSnapshot &snapshot, PumpImage *image);

} // namespace hadrel
