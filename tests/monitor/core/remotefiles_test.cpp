// Remote command files in a temporary root, on the fake driver: each request, both folders,
// empty and malformed requests, files that are not ours to take, and the status dump.
#include "corefixture.h"
#include "remotefiles.h"

#include "driverenums.h"
#include "paths.h"
#include "qtprint.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using coretest::CoreTest;

// A request file is taken only if it is a regular file owned by the given user. Files owned by
// another user or by root are refused, even when anyone may write to them, and so are FIFOs,
// symlinks, directories, character devices and sockets.
TEST(RemoteRequestOwner, OnlyRegularFilesOfTheUser)
{
    const uid_t me = 1000;
    struct Case {
        mode_t mode;
        uid_t owner;
        bool taken;
    };
    const Case cases[] = {
        {S_IFREG | 0644, me, true},   {S_IFREG | 0600, me, true},  {S_IFREG | 0666, 1001, false},
        {S_IFREG | 0644, 0, false},   {S_IFIFO | 0600, me, false}, {S_IFLNK | 0777, me, false},
        {S_IFDIR | 0755, me, false},  {S_IFCHR | 0600, me, false}, {S_IFSOCK | 0600, me, false},
    };
    // The mode is printed in octal so that a failing case shows its file type and permission bits.
    for (const Case &c : cases)
        EXPECT_EQ(core::acceptablerequest(c.mode, c.owner, me), c.taken) << std::oct << c.mode << " " << c.owner;
}

class RemoteFiles : public CoreTest {
protected:
    // BREVOK_ROOT must be set before the folders are asked for, so that both folders come out
    // inside the temporary directory.
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        qputenv("BREVOK_ROOT", root.path().toUtf8());
        data = core::remotedatafolder();
        program = core::remoteprogramfolder();
        ASSERT_TRUE(QDir().mkpath(data));
        ASSERT_TRUE(QDir().mkpath(program));
        ASSERT_TRUE(program.startsWith(platform::programFilesX86Folder()));
        link();
        driver.clear();
        // The hooks record warnings, set-point boxes as "register text", and dumps as "folder
        // flag", with rm19fromfile read while the writer runs; dumpworks decides whether the dump
        // reports success.
        state().services.remotewarning = [this](const QString &t) { messages << t; };
        state().services.remotesetpointbox = [this](qint32 reg, const QString &t) {
            boxes << QStringLiteral("%1 %2").arg(reg).arg(t);
        };
        state().services.rm19writer = [this](const QString &folder) {
            dumps << QStringLiteral("%1 %2").arg(folder).arg(state().tools.rm19fromfile);
            return dumpworks;
        };
    }
    // Opening with WriteOnly truncates an existing file, so putting a file again replaces its
    // content, as the test for empty requests relies on.
    QString put(const QString &folder, const QString &name, const QByteArray &content)
    {
        const QString path = QDir(folder).filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return path;
    }
    // QFileInfo::exists follows symlinks, so isSymLink is also checked to catch a link whose
    // target is missing.
    static bool exists(const QString &folder, const QString &name) { return QFileInfo(QDir(folder).filePath(name)).exists() || QFileInfo(QDir(folder).filePath(name)).isSymLink(); }
    QStringList rs232() const { return driver.calls.filter(QStringLiteral("RS232Set")); }

    QTemporaryDir root;
    QString data;
    QString program;
    QStringList messages;
    QStringList boxes;
    QStringList dumps;
    bool dumpworks = true;
};

TEST_F(RemoteFiles, NoRequestDoesNothing)
{
    // RSflow.TXT is not taken because names are matched case-sensitively, and notes.dat is not a
    // request name, so neither the driver nor the warnings are touched.
    put(data, QStringLiteral("RSflow.TXT"), "50\r\n");   // names compare with their case
    put(program, QStringLiteral("notes.dat"), "x");
    core::checkremotefiles();
    EXPECT_TRUE(driver.calls.isEmpty());
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_TRUE(exists(data, QStringLiteral("RSflow.TXT")));
}

TEST_F(RemoteFiles, SetPointsAreTrimmedSentAndDeleted)
{
    // Only the first line is used, with its spaces trimmed. "&H32" goes to the driver as 50, while
    // the box shows the raw text. The order follows the kind of request (control, temp, flow) and
    // not the folder; registers are 2, 0 and 1.
    put(data, QStringLiteral("RStemp.txt"), "   -150  \r\nignored\r\n");
    put(program, QStringLiteral("RScontrol.txt"), "3\n");
    put(program, QStringLiteral("RSflow.txt"), "&H32");
    core::checkremotefiles();
    EXPECT_EQ(rs232(), (QStringList{QStringLiteral("RS232Set 2 3"), QStringLiteral("RS232Set 0 -150"),
                                    QStringLiteral("RS232Set 1 50")}));
    EXPECT_EQ(boxes, (QStringList{QStringLiteral("2 3"), QStringLiteral("0 -150"), QStringLiteral("1 &H32")}));
    EXPECT_EQ(messages, (QStringList{QStringLiteral("RScontrol command received"), QStringLiteral("RStemp command received"),
                                     QStringLiteral("RSflow command received")}));
    EXPECT_FALSE(exists(data, QStringLiteral("RStemp.txt")));
    EXPECT_FALSE(exists(program, QStringLiteral("RScontrol.txt")));
    EXPECT_FALSE(exists(program, QStringLiteral("RSflow.txt")));
    EXPECT_TRUE(driver.writes().isEmpty());
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

TEST_F(RemoteFiles, BadValuesAreReportedDeletedAndNotSent)
{
    // A blank first line is an error even when a number follows on the next line. A line longer
    // than 4 KiB is refused, but 50 followed by 5000 spaces is accepted because the number lies
    // within the first 4 KiB.
    const struct {
        const char *file;
        QByteArray content;
        const char *message;
    } cases[] = {
        {"RSflow.txt", "   \r\n50\r\n", "RSflow command error"},   // first line blank
        {"RSflow.txt", "\r\n", "RSflow command error"},
        {"RStemp.txt", "12abc\r\n", "RStemp command error"},       // no number
        {"RScontrol.txt", "70000\r\n", "RScontrol command error"}, // not 16 bits
        {"RSflow.txt", QByteArray(10000, '7'), "RSflow command error"},   // a line past 4 KiB
        {"RSflow.txt", "50" + QByteArray(5000, ' ') + "\r\n", "RSflow command received"},   // 50 within the first 4 KiB
    };
    for (const auto &c : cases) {
        messages.clear();
        driver.clear();
        put(data, QString::fromLatin1(c.file), c.content);
        core::checkremotefiles();
        EXPECT_EQ(messages, QStringList{QString::fromLatin1(c.message)}) << c.file << " " << c.content.left(20).toStdString();
        // Exactly one set point goes out, and only in the accepted case; every file, good or bad,
        // is deleted.
        EXPECT_EQ(rs232().size(), c.message == std::string("RSflow command received") ? 1 : 0) << c.content.left(20).toStdString();
        EXPECT_FALSE(exists(data, QString::fromLatin1(c.file)));
    }
}

TEST_F(RemoteFiles, EmptyRequestWaitsWithoutHoldingUpTheOthers)
{
    // An empty set-point file is neither read nor deleted, and it holds nothing else up: the empty
    // pof.txt still switches the pump off, because switch requests do not look at their content.
    const QString flow = put(data, QStringLiteral("RSflow.txt"), "");
    put(data, QStringLiteral("pof.txt"), "");
    put(program, QStringLiteral("RStemp.txt"), "20\r\n");
    core::checkremotefiles();
    EXPECT_EQ(driver.writes(), QStringList{QStringLiteral("pof")});
    EXPECT_EQ(rs232(), QStringList{QStringLiteral("RS232Set 0 20")});
    EXPECT_EQ(messages, (QStringList{QStringLiteral("RStemp command received"), QStringLiteral("OFF command received")}));
    EXPECT_TRUE(QFile::exists(flow));
    // Filled later: taken at the next pass.
    put(data, QStringLiteral("RSflow.txt"), "40\r\n");
    core::checkremotefiles();
    EXPECT_EQ(rs232().last(), QStringLiteral("RS232Set 1 40"));
    EXPECT_FALSE(QFile::exists(flow));
}

TEST_F(RemoteFiles, BothFolders)
{
    // A set point in both: the data folder's now, the program folder's at the next pass.
    put(data, QStringLiteral("RScontrol.txt"), "1\r\n");
    put(program, QStringLiteral("RScontrol.txt"), "3\r\n");
    // On and off in both: one command each, all files gone.
    put(data, QStringLiteral("pon.txt"), "x");
    put(program, QStringLiteral("pon.txt"), "");
    core::checkremotefiles();
    EXPECT_EQ(rs232(), QStringList{QStringLiteral("RS232Set 2 1")});
    EXPECT_EQ(driver.writes(), QStringList{QStringLiteral("pon")});
    EXPECT_FALSE(exists(data, QStringLiteral("pon.txt")));
    EXPECT_FALSE(exists(program, QStringLiteral("pon.txt")));
    EXPECT_TRUE(exists(program, QStringLiteral("RScontrol.txt")));
    core::checkremotefiles();
    EXPECT_EQ(rs232().last(), QStringLiteral("RS232Set 2 3"));
    EXPECT_EQ(driver.writes(), QStringList{QStringLiteral("pon")});
    EXPECT_EQ(messages, (QStringList{QStringLiteral("RScontrol command received"), QStringLiteral("ON command received"),
                                     QStringLiteral("RScontrol command received")}));
}

TEST_F(RemoteFiles, BlockedSwitchIsDroppedButTheRequestDeleted)
{
    // While pump commands are blocked, the switch is reported and its file deleted, but nothing is
    // sent to the driver.
    state().link.blockpumpcommands = true;
    put(program, QStringLiteral("pof.txt"), "x");
    core::checkremotefiles();
    EXPECT_TRUE(driver.writes().isEmpty());
    EXPECT_FALSE(exists(program, QStringLiteral("pof.txt")));
    EXPECT_EQ(messages, QStringList{QStringLiteral("OFF command received")});
}

TEST_F(RemoteFiles, RefusedSetPointShowsTheDriversBox)
{
    // When the driver refuses, each kind of set point gets its own box titled Kaliver, and each
    // request is still reported as received.
    driver.rs232setanswer = false;
    const struct {
        const char *file;
        const char *box;
    } cases[] = {
        {"RScontrol.txt", "wrong value sent for pump control !!!"},
        {"RStemp.txt", "wrong value sent for temperature set !!!"},
        {"RSflow.txt", "wrong value sent for flow set !!!"},
    };
    for (const auto &c : cases)
        put(data, QString::fromLatin1(c.file), "271\r\n");
    core::checkremotefiles();
    ASSERT_EQ(dialogs.shown().size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(dialogs.shown()[i].text, QString::fromLatin1(cases[i].box));
        EXPECT_EQ(dialogs.shown()[i].title, QStringLiteral("Kaliver"));
    }
    EXPECT_EQ(messages.filter(QStringLiteral("received")).size(), 3);
}

TEST_F(RemoteFiles, FilesThatAreNotOursAreLeftAlone)
{
    // A pipe named pon.txt would block a reader; a link would make the monitor read or delete
    // elsewhere.
    const QString fifo = QDir(data).filePath(QStringLiteral("pon.txt"));
    // Every trap is set up here: a FIFO named pon.txt, symlinks named RStemp.txt and pof.txt
    // pointing to a file in another directory, and a directory named RM19.txt. Only the real
    // RStemp.txt in the program folder is acted on. Every other entry is left in place, and the
    // link target is neither read nor deleted.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QTemporaryDir elsewhere;
    const QString target = put(elsewhere.path(), QStringLiteral("secret.txt"), "25\r\n");
    ASSERT_TRUE(QFile::link(target, QDir(data).filePath(QStringLiteral("RStemp.txt"))));
    ASSERT_TRUE(QFile::link(target, QDir(program).filePath(QStringLiteral("pof.txt"))));
    ASSERT_TRUE(QDir(data).mkdir(QStringLiteral("RM19.txt")));
    put(program, QStringLiteral("RStemp.txt"), "30\r\n");   // the real request behind the link

    core::checkremotefiles();
    EXPECT_EQ(rs232(), QStringList{QStringLiteral("RS232Set 0 30")});
    EXPECT_TRUE(driver.writes().isEmpty());
    EXPECT_EQ(messages, QStringList{QStringLiteral("RStemp command received")});
    EXPECT_TRUE(dumps.isEmpty());
    EXPECT_TRUE(QFileInfo(fifo).exists());
    EXPECT_TRUE(QFileInfo(QDir(data).filePath(QStringLiteral("RStemp.txt"))).isSymLink());
    EXPECT_TRUE(QFileInfo(QDir(program).filePath(QStringLiteral("pof.txt"))).isSymLink());
    EXPECT_TRUE(QFile::exists(target));
    EXPECT_TRUE(QFileInfo(QDir(data).filePath(QStringLiteral("RM19.txt"))).isDir());
}

TEST_F(RemoteFiles, StatusDumpNextToEachRequest)
{
    // One pass serves both requests, the data folder's first. The writer gets each folder with the
    // flag set to 1, and the flag is cleared afterwards. Two requests still produce a single
    // warning, which ends with a space.
    put(program, QStringLiteral("RM19.txt"), "");
    put(data, QStringLiteral("RM19.txt"), "please");
    core::checkremotefiles();
    // Both in one pass, the data folder's first: the writer gets the request's folder, with the
    // flag set while it writes.
    EXPECT_EQ(dumps, (QStringList{data + QStringLiteral(" 1"), program + QStringLiteral(" 1")}));
    EXPECT_FALSE(state().tools.rm19fromfile);
    EXPECT_EQ(messages, QStringList{QStringLiteral("rm19 command received ")});
    EXPECT_FALSE(exists(data, QStringLiteral("RM19.txt")));
    EXPECT_FALSE(exists(program, QStringLiteral("RM19.txt")));

    // A dump that fails is not asked for again: the request is gone, the flag down.
    dumpworks = false;
    dumps.clear();
    put(data, QStringLiteral("RM19.txt"), "");
    core::checkremotefiles();
    EXPECT_EQ(dumps, QStringList{data + QStringLiteral(" 1")});
    EXPECT_FALSE(exists(data, QStringLiteral("RM19.txt")));
    EXPECT_FALSE(state().tools.rm19fromfile);
}

TEST_F(RemoteFiles, SendHandlerOfTheSetPointPage)
{
    QString text;
    // Empty text is sent as 0 and written back to the field as "0"; 2.5 goes out as 2.
    EXPECT_TRUE(core::sendremotesetpoint(rscControl, text).ok());
    EXPECT_EQ(text, QStringLiteral("0"));
    text = QStringLiteral("2.5");
    EXPECT_TRUE(core::sendremotesetpoint(rscFlow, text).ok());
    text = QStringLiteral("fifty");
    // Text that is not a number returns TypeMismatch and sends nothing. After detachDriver the
    // call returns NoDriver. None of these cases opens a box.
    const core::Status bad = core::sendremotesetpoint(rscTemprature, text);
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().number, core::Error::TypeMismatch);
    EXPECT_EQ(rs232(), (QStringList{QStringLiteral("RS232Set 2 0"), QStringLiteral("RS232Set 1 2")}));
    core::detachDriver();
    text = QStringLiteral("5");
    EXPECT_EQ(core::sendremotesetpoint(rscFlow, text).error().number, core::Error::NoDriver);
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

} // namespace
