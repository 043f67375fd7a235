#pragma once
// The fixture of the decoder's tests: a fresh shared state with the display tables, the
// recording fake driver linked and holding the image the branches read, the main window's
// panel in its design state (its text boxes' change handling wired as the main window wires
// it), and the decoder installed. Every control a branch touches must exist on the panel.

#include "corefixture.h"
#include "paneldesign.h"
#include "panelmodel.h"
#include "timers.h"

#include "conversions.h"

#include "replydecoder.h"

#include "driverenums.h"

#include "qtprint.h"

#include <initializer_list>

namespace decodertest {

// A hex dump of bytes in the pump's layout.
QString dump(std::initializer_list<int> bytes);

class DecoderTest : public coretest::CoreTest {
protected:
    DecoderTest();
    ~DecoderTest() override;
    void TearDown() override;

    // A reply through GetData: entry steps, dispatch, failure handling.
    void reply(qint32 kind, const QString &command, const QString &buffer = QString());
    // The branch of a reply alone (no entry steps, no log): the error that ended it.
    core::Status decode(qint32 kind, const QString &command, const QString &buffer = QString());

    // A known pump of a firmware version, initialised, its refresh scheduler on.
    void pump(qint16 firmware = 863);

    qint16 counter(int item) { return state().refresh.refreshcounters[std::size_t(item)]; }
    QString degree() const { return QString(QChar(176)); }

    panel::PanelModel m = panel::designpanel();
};

} // namespace decodertest
