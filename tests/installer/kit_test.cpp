/*
 * Exercises the installer's building blocks one at a time: wildcard listings, checksum manifests,
 * checked copies, writes and folders kept below a base folder, the setup list and removal log
 * formats, private work folders, programs run from an opened file, session bus probing and desktop
 * entries. Most tests make their own temporary folder. They check both what a call returns and
 * what it left on disk, including that nothing outside the base changed. A hook, or bind mounts in
 * a private mount namespace, stand in for a concurrent program that changes folders mid-operation.
 */
#include "checkedfiles.h"
#include "desktopentry.h"
#include "fileowner.h"
#include "filelisting.h"
#include "removallog.h"
#include "safeplace.h"
#include "sessionbus.h"
#include "setuplist.h"
#include "socketstandin.h"
#include "starter.h"
#include "workfolder.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPair>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The file is closed by QFile's destructor when the helper returns. The ASSERT stops only this
// helper, not the test calling it.
void write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Missing and unreadable files both read as an empty array.
QByteArray read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(Listing, WildCardsIgnoreCaseAndADotStarAlsoMatchesNoExtension)
{
    // Each case traces one rule. "Monitor-old" matches "monitor*.*" although it has no dot,
    // because case is ignored and a trailing ".*" also matches no extension. "Kaliver.CAB.old"
    // fails "*.CAB" because the match is anchored at the end. "[x].*" shows brackets are literal
    // characters, not a set. "a\nb" shows a star also crosses a newline.
    struct Case { const char *pattern, *name; bool match; };
    const Case cases[] = {
        {"monitor*.*", "monitor8_63", true},   {"monitor*.*", "Monitor-old", true},
        {"monitor*.*", "monitor_8.63", true},  {"monitor*.*", "xmonitor", false},
        {"*controller*.*", "J70controller8_63", true}, {"*.CAB", "Kaliver.cab", true},
        {"*.CAB", "Kaliver.CAB.old", false},   {"ST6UNST.*", "ST6UNST.001", true},
        {"ST6UNST.*", "ST6UNSz.bak", false},   {"*.*", "readme", true},
        {"*.doc", "pump.docx", false},         {"a?c", "abc", true},
        {"[x].*", "[x].txt", true},            {"*.*", "a\nb", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(installer::wildcardMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST(Listing, NamesComeSortedIgnoringCaseFoldersOnlyWhenAsked)
{
    QTemporaryDir d;
    // The hidden name does not fit the pattern. It checks that no other entry is listed because of
    // it.
    for (const char *f : {"ST6UNST.LOG", "st6unst.000", "ST6UNST.001", ".hidden", "b.dat"})
        write(d.filePath(f), "x");
    QDir(d.path()).mkdir("ST6UNST.dir");
    ::mkfifo(QFile::encodeName(d.filePath("ST6UNST.fifo")).constData(), 0600);
    // Only plain files are listed, so the folder and the fifo are left out. The order ignores
    // case: st6unst.000, then ST6UNST.001, then ST6UNST.LOG.
    EXPECT_EQ(installer::listFolder(d.path(), "ST6UNST.*", installer::Entries::Files),
              QStringList({"st6unst.000", "ST6UNST.001", "ST6UNST.LOG"}));
    // With folders allowed, ST6UNST.dir falls between .001 and .LOG under the same case-blind
    // order, and the fifo is still left out.
    EXPECT_EQ(installer::listFolder(d.path(), "ST6UNST.*", installer::Entries::FilesAndFolders),
              QStringList({"st6unst.000", "ST6UNST.001", "ST6UNST.dir", "ST6UNST.LOG"}));
    // listPattern takes the folder and the wildcard as one path and splits them itself.
    EXPECT_EQ(installer::listPattern(d.path() + "/*.dat", installer::Entries::Files), QStringList({"b.dat"}));
    // A folder that does not exist gives an empty list rather than a failure.
    EXPECT_TRUE(installer::listFolder(d.filePath("missing"), "*.*", installer::Entries::FilesAndFolders).isEmpty());
}

TEST(Manifest, ReadsWhatItWritesAndRefusesGarbledOrUnsafeLines)
{
    QTemporaryDir d;
    // 64 hex characters is the length of a SHA-256 digest written in hex.
    const QString sum(64, QLatin1Char('a'));
    installer::Manifest m;
    m.set("donotusethis/monitor8_63/setup.exe", sum);
    m.set("BrevokInstall.exe", QString(64, QLatin1Char('b')));
    ASSERT_TRUE(m.write(d.filePath("SHA256SUMS"), d.path()));
    // Each line holds the sum, two spaces and the path, as sha256sum prints them. The lines come
    // sorted by path, not in the order set() was called.
    EXPECT_EQ(read(d.filePath("SHA256SUMS")),
              QByteArray(64, 'b') + "  BrevokInstall.exe\n" + QByteArray(64, 'a')
                  + "  donotusethis/monitor8_63/setup.exe\n");
    const auto back = installer::Manifest::read(d.filePath("SHA256SUMS"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->sums(), m.sums());

    // Upper-case hex, the "*" binary marker in place of the second space, and a CRLF ending are
    // all accepted.
    const QByteArray good = QByteArray(64, 'A') + " *x/y\r\n";
    // The comma operator writes the file first and then hands its path to read().
    EXPECT_TRUE(installer::Manifest::read((write(d.filePath("ok"), good), d.filePath("ok"))));
    // Each of these is refused: an empty file, a line with no sum, a 63-character sum, non-hex
    // digits, a ".." step, an absolute path, an empty path segment, a blank line after a good one,
    // and a backslash.
    const QByteArray bad[] = {
        "", "garbage\n", QByteArray(63, 'a') + "  x\n", QByteArray(64, 'g') + "  x\n",
        QByteArray(64, 'a') + "  ../x\n", QByteArray(64, 'a') + "  /etc/passwd\n",
        QByteArray(64, 'a') + "  a//b\n", good + "\n", QByteArray(64, 'a') + "  \\x\n",
    };
    for (const QByteArray &text : bad) {
        write(d.filePath("bad"), text);
        EXPECT_FALSE(installer::Manifest::read(d.filePath("bad"))) << text.constData();
    }
    EXPECT_FALSE(installer::Manifest::read(d.filePath("missing")));
}

TEST(CheckedCopy, WritesOnlyMatchingPlainFilesWithTheirExecuteBits)
{
    QTemporaryDir d;
    write(d.filePath("src"), "hello");
    // sha256OfFile returns lower-case hex of the file's bytes, here the five bytes just written.
    const QString sum = installer::sha256OfFile(d.filePath("src"));
    EXPECT_EQ(sum, QString("2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824"));

    write(d.filePath("dst"), "old");
    QString error;
    // A sum that does not match fails the copy, and the existing destination keeps its old bytes.
    EXPECT_FALSE(installer::copyChecked(d.filePath("src"), d.filePath("dst"), d.path(), QString(64, '0'), false, &error));
    EXPECT_EQ(read(d.filePath("dst")), QByteArray("old"));
    EXPECT_TRUE(error.contains("does not match"));

    // The fifth argument true gives the copy execute bits.
    ASSERT_TRUE(installer::copyChecked(d.filePath("src"), d.filePath("dst"), d.path(), sum, true, &error));
    EXPECT_EQ(read(d.filePath("dst")), QByteArray("hello"));
    EXPECT_TRUE(QFileInfo(d.filePath("dst")).isExecutable());
    // An empty sum skips the check. With false, the copy is not executable even though its source
    // is.
    ASSERT_TRUE(installer::copyChecked(d.filePath("dst"), d.filePath("plain"), d.path(), QString(), false, &error));
    EXPECT_FALSE(QFileInfo(d.filePath("plain")).isExecutable());
    // Copies are written under a hidden ".new-" name first, and none of these temporaries may be
    // left behind.
    EXPECT_EQ(QDir(d.path()).entryList(QDir::Hidden | QDir::Files).filter(".new-"), QStringList());

    QFile::link(d.filePath("src"), d.filePath("link"));
    ::mkfifo(QFile::encodeName(d.filePath("fifo")).constData(), 0600);
    // A link, a fifo and a missing path are all refused alike: not a plain file, no sum, and no
    // copy made.
    for (const char *odd : {"link", "fifo", "missing"}) {
        EXPECT_FALSE(installer::isPlainFile(d.filePath(odd))) << odd;
        EXPECT_TRUE(installer::sha256OfFile(d.filePath(odd)).isEmpty()) << odd;
        EXPECT_FALSE(installer::copyChecked(d.filePath(odd), d.filePath("out"), d.path(), QString(), false, nullptr)) << odd;
    }
    EXPECT_FALSE(QFile::exists(d.filePath("out")));
}

// A write or a new folder below a base never goes through a link: a link at the file's own name
// is replaced, a link or a file on the way refuses the place, and nothing outside changes.
TEST(SafePlace, WritesBelowTheBaseReplaceLinksAndNeverFollowThem)
{
    QTemporaryDir d;
    const QString base = d.filePath("base"), outside = d.filePath("outside");
    write(outside + "/victim", "keep");
    write(base + "/real/file", "old");
    QFile::link(outside, base + "/linked");
    QFile::link(outside + "/victim", base + "/real/victimlink");
    write(base + "/plain", "a file");

    struct Case {
        const char *path;
        bool writable;
    };
    // "real/victimlink" is writable because a link at the target's own name is replaced, not
    // followed. A link or a plain file on the way, a missing folder, a folder as the target and
    // ".." steps all refuse the place.
    const Case cases[] = {
        {"real/file", true},          {"real/new", true},           {"real/victimlink", true},
        {"linked/victim", false},     {"linked/new", false},        {"plain/x", false},
        {"missing/x", false},         {"real", false},              {"real/../../outside/victim", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        const QString target = base + "/" + c.path;
        QString error;
        EXPECT_EQ(installer::isSafePlace(base, target), c.writable);
        EXPECT_EQ(installer::writeFileAtomically(target, base, "new", &error), c.writable) << error.toStdString();
        if (c.writable) {
            EXPECT_EQ(read(target), QByteArray("new"));
            EXPECT_TRUE(installer::isPlainFile(target));
            // The written file gets mode 0644, whatever mode the file it replaced had.
            EXPECT_EQ(QFileInfo(target).permissions(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser
                                                           | QFile::WriteUser | QFile::ReadGroup | QFile::ReadOther);
        }
        // Checked after every case, refused ones too, so no attempt changes what lies outside.
        EXPECT_EQ(read(outside + "/victim"), QByteArray("keep"));
        EXPECT_EQ(QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"victim"});
    }
    EXPECT_FALSE(installer::isSafePlace(base, outside + "/victim"));

    // Folders: made one level at a time below the base, never through a link.
    QStringList made;
    QString error;
    // The base given here does not exist yet. It is made and reported too, outermost folder first.
    ASSERT_TRUE(installer::makeSafeFolder(base + "/new", base + "/new/a/b", &made, &error)) << error.toStdString();
    EXPECT_EQ(made, QStringList({base + "/new", base + "/new/a", base + "/new/a/b"}));
    EXPECT_TRUE(installer::isSafeFolder(base, base + "/new/a/b"));
    EXPECT_FALSE(installer::makeSafeFolder(base, base + "/linked/x", nullptr, &error));
    EXPECT_TRUE(error.contains("symbolic link")) << error.toStdString();
    EXPECT_FALSE(installer::makeSafeFolder(base, base + "/plain/x", nullptr, &error));
    // A target that does not lie below its base is refused.
    EXPECT_FALSE(installer::makeSafeFolder(base, d.filePath("elsewhere"), nullptr, &error));
    EXPECT_FALSE(QFileInfo::exists(outside + "/x"));
    EXPECT_FALSE(installer::isSafeFolder(base, base + "/linked"));
    // liesBelow is strict and compares path components: the base is not below itself, and base2/x
    // is not below base although the strings share a prefix.
    EXPECT_FALSE(installer::liesBelow(base, base));
    EXPECT_FALSE(installer::liesBelow(base, base + "2/x"));
}

// The walk holds the folder it opened: a folder on the way exchanged for a link after the walk
// (a hook stands where a racing program would act) gets the write, the delete or the new folder
// in the real folder, now moved aside, and nothing outside changes.
TEST(SafePlace, AFolderExchangedForALinkAfterTheWalkLeadsNothingOutside)
{
    struct Case {
        const char *what;
        std::function<bool(const QString &base)> act;
        QStringList moved;   // what the moved real folder holds afterwards
    };
    const Case cases[] = {
        {"a write", [](const QString &b) { return installer::writeFileAtomically(b + "/real/file", b, "new", nullptr); },
         {"file"}},
        {"a checked copy",
         [](const QString &b) {
             return installer::copyChecked(b + "/source", b + "/real/copy", b, QString(), false, nullptr);
         },
         {"copy", "file"}},
        {"a delete", [](const QString &b) { return installer::removeSafeFile(b, b + "/real/file"); }, {}},
        {"a new folder", [](const QString &b) { return installer::makeSafeFolder(b, b + "/real/sub", nullptr, nullptr); },
         {"file", "sub"}},
        {"a rename",
         [](const QString &b) { return installer::SafeFolder::open(b, b + "/real").rename("file", "renamed"); },
         {"renamed"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir d;
        const QString base = d.filePath("base"), outside = d.filePath("outside");
        write(base + "/real/file", "old");
        write(base + "/source", "copied");
        write(outside + "/file", "keep");
        bool swapped = false;
        // The hook runs after each folder the walk opens. It acts once, for base/real: it moves
        // the real folder to "moved" and puts a link to outside at its old name.
        installer::setOpenedHook([&](const QString &folder) {
            if (swapped || folder != base + "/real")
                return;
            swapped = QDir().rename(base + "/real", base + "/moved") && QFile::link(outside, base + "/real");
        });
        // The guard clears the hook even when an assertion leaves the loop early, so later cases
        // and tests run without it.
        const auto unhook = qScopeGuard([] { installer::setOpenedHook(nullptr); });
        EXPECT_TRUE(c.act(base));
        EXPECT_TRUE(swapped);
        // What "moved" holds shows each act reached the folder opened before the swap: the delete
        // leaves it empty, and the rename leaves only "renamed".
        EXPECT_EQ(QDir(base + "/moved").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), c.moved);
        EXPECT_EQ(read(outside + "/file"), QByteArray("keep"));
        EXPECT_EQ(QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"file"});
    }
}

// Folders made below a base are 0755 and files take their fixed modes, whatever the umask says.
TEST(SafePlace, ModesDoNotFollowTheUmask)
{
    QTemporaryDir d;
    // With a zero umask, any mode the code did not set itself would come out wider, so the checks
    // below show the modes are set explicitly.
    const mode_t saved = ::umask(0);
    const auto restore = qScopeGuard([saved] { ::umask(saved); });
    const QString base = d.filePath("base");
    QStringList made;
    ASSERT_TRUE(installer::makeSafeFolder(base, base + "/a/b", &made, nullptr));
    ASSERT_TRUE(installer::writeFileAtomically(base + "/a/b/file", base, "x", nullptr));
    ASSERT_TRUE(installer::copyChecked(base + "/a/b/file", base + "/a/b/program", base, QString(), true, nullptr));
    const auto mode = [](const QString &p) {
        struct stat st {};
        ::lstat(QFile::encodeName(p).constData(), &st);
        // 07777 keeps the permission bits plus setuid, setgid and sticky, and drops the file type.
        return st.st_mode & 07777;
    };
    for (const QString &f : made)
        EXPECT_EQ(mode(f), 0755u) << f.toStdString();
    EXPECT_EQ(mode(base + "/a/b/file"), 0644u);
    EXPECT_EQ(mode(base + "/a/b/program"), 0755u);
}

// The names a killed write or setup leaves, and the reasons a copy gives.
TEST(CheckedCopy, TemporaryNamesAndReasons)
{
    struct Case { const char *entry, *of; };
    // temporaryOf maps a leftover hidden entry back to the name it stood for, or gives an empty
    // string. The cases need a leading dot, and after "new-" six characters (five are refused) or
    // after "setup-old-" digits, with nothing following.
    const Case cases[] = {
        {".kaliver.new-Ab12Cd", "kaliver"},      {".ST6UNST.LOG.new-000000", "ST6UNST.LOG"},
        {".hadrel.setup-old-4242", "hadrel"},    {".kaliver.new-Ab12C", ""},
        {"kaliver.new-Ab12Cd", ""},              {".kaliver.setup-old-", ""},
        {".kaliver", ""},                        {".kaliver.new-Ab12Cd.x", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(installer::temporaryOf(c.entry), QString(c.of)) << c.entry;
    // keptAsideName builds a name that temporaryOf reads back to the original.
    EXPECT_EQ(installer::temporaryOf(installer::keptAsideName("kaliver", 17)), QString("kaliver"));
    for (const char *name : {"ST6UNST.LOG", "ST6UNST.007", "ST6UNSz.bak"})
        EXPECT_TRUE(installer::RemovalLog::isLogName(name)) << name;
    // A one-digit extension and a lower-case log name are refused.
    for (const char *name : {"ST6UNST.1", "st6unst.log", "kaliver"})
        EXPECT_FALSE(installer::RemovalLog::isLogName(name)) << name;

    QTemporaryDir d;
    QFile::link(d.filePath("nowhere"), d.filePath("link"));
    QString error;
    EXPECT_FALSE(installer::copyChecked(d.filePath("link"), d.filePath("out"), d.path(), QString(), false, &error));
    // The reasons are exact texts that start with the path.
    EXPECT_EQ(error, d.filePath("link") + " is a symbolic link");
    EXPECT_FALSE(installer::copyChecked(d.filePath("missing"), d.filePath("out"), d.path(), QString(), false, &error));
    EXPECT_EQ(error, d.filePath("missing") + " is missing");
}

TEST(SetupList, ParsesWhatItWritesAndRefusesUnsafeEntries)
{
    installer::SetupList l;
    l.title = "BrevokKaliver";
    l.programFolder = "Program Files (x86)/BrevokKaliver";
    l.menuEntry = "BrevokKaliver";
    l.menuProgram = "kaliver";
    l.menuIcon = "brevok.svg";
    l.archive = "Kaliver.CAB";
    const QString sum(64, QLatin1Char('c'));
    // Each file entry holds the name, the install folder, the sum and whether it is registered as
    // a server.
    l.files = {{"hadrel", "Windows/SysWOW64", sum, true}, {"kaliver", "Program Files (x86)/BrevokKaliver", sum, false}};
    QString error;
    // Parsing what text() writes must give the same text back, including each entry's server flag.
    const auto back = installer::SetupList::parse(l.text(), &error);
    ASSERT_TRUE(back) << error.toStdString();
    EXPECT_EQ(back->text(), l.text());
    EXPECT_TRUE(back->files[0].registerServer);
    EXPECT_FALSE(back->files[1].registerServer);

    // A minimal header that parses, so each bad case below differs from it only in what it appends
    // or changes.
    const QByteArray head = "[Setup]\nTitle=T\nProgramFolder=Program Files/T\nArchive=T.CAB\n[Files]\n";
    const QByteArray s = QByteArray(64, 'c');
    struct Case { QByteArray text; const char *why; };
    // Each why is a word the error message must contain. Names with path parts must be plain;
    // folders that escape, are absolute or lie outside the allowed roots (home/user) are refused;
    // a ProgramFolder must lie under Program Files; a duplicate name, a missing archive, no files
    // and a line with no setting are refused.
    const Case bad[] = {
        {head + "File1=../x,Windows," + s + "\n", "plain"},
        {head + "File1=a/b,Windows," + s + "\n", "plain"},
        {head + "File1=x,../etc," + s + "\n", "install folder"},
        {head + "File1=x,Windows/../../etc," + s + "\n", "install folder"},
        {head + "File1=x,/etc," + s + "\n", "install folder"},
        {head + "File1=x,home/user," + s + "\n", "install folder"},
        {head + "File1=x,Windows,abc\n", "SHA-256"},
        {head + "File1=x,Windows," + s + ",run\n", "flag"},
        {head + "File1=x,Windows," + s + "\nFile2=x,Windows," + s + "\n", "twice"},
        {head, "no file"},
        {"[Setup]\nTitle=T\nProgramFolder=Windows\nArchive=T.CAB\n[Files]\nFile1=x,Windows," + s + "\n",
         "Program Files"},
        {"[Setup]\nTitle=T\nProgramFolder=Program Files/T\n[Files]\nFile1=x,Windows," + s + "\n", "archive"},
        {head + "garbage\n", "no setting"},
    };
    for (const Case &c : bad) {
        EXPECT_FALSE(installer::SetupList::parse(c.text, &error)) << c.text.constData();
        EXPECT_TRUE(error.contains(QLatin1String(c.why))) << error.toStdString();
    }
}

TEST(RemovalLog, RoundTripsRefusesGarbageAndPicksTheNextFreeName)
{
    installer::RemovalLog log;
    log.title = "BrevokKaliver";
    log.folders = {"/r/Program Files (x86)/BrevokKaliver"};
    log.files = {"/r/Program Files (x86)/BrevokKaliver/kaliver", "/r/Windows/SysWOW64/hadrel"};
    log.servers = {"/r/Windows/SysWOW64/hadrel"};
    log.serverSums.insert("/r/Windows/SysWOW64/hadrel", QString(64, 'a'));
    log.remover = "/r/Windows/st6unst";
    log.removerSum = QString(64, 'b');
    // A null error pointer is allowed.
    const auto back = installer::RemovalLog::parse(log.text(), nullptr);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->text(), log.text());
    // A server line holds the key, the quoted path, a space and the sum.
    EXPECT_TRUE(log.text().contains("Register: \"/r/Windows/SysWOW64/hadrel\" " + QByteArray(64, 'a') + "\n"));
    EXPECT_TRUE(log.text().contains("Remover: \"/r/Windows/st6unst\" " + QByteArray(64, 'b') + "\n"));
    // A server without its sum is read as such: the removal then does not run it.
    const auto unsummed = installer::RemovalLog::parse("Brevok removal log\nRegister: \"/r/x\"\n", nullptr);
    ASSERT_TRUE(unsummed);
    EXPECT_EQ(unsummed->servers, QStringList{"/r/x"});
    EXPECT_TRUE(unsummed->serverSums.isEmpty());
    // A missing header line, an unquoted path, a quoted relative path and an unknown key each make
    // the whole log unreadable.
    for (const QByteArray &bad : {QByteArray("not a log\n"), QByteArray("Brevok removal log\nFile: relative\n"),
                                  QByteArray("Brevok removal log\nFile: \"relative\"\n"),
                                  QByteArray("Brevok removal log\nDelete: \"/x\"\n")})
        EXPECT_FALSE(installer::RemovalLog::parse(bad, nullptr)) << bad.constData();

    QTemporaryDir d;
    // The plain log name comes first. Once it is taken, numbered names follow from .000 upward,
    // each after the one before is taken.
    EXPECT_EQ(installer::RemovalLog::freeName(d.path()), QString("ST6UNST.LOG"));
    write(d.filePath("ST6UNST.LOG"), "x");
    EXPECT_EQ(installer::RemovalLog::freeName(d.path()), QString("ST6UNST.000"));
    write(d.filePath("ST6UNST.000"), "x");
    EXPECT_EQ(installer::RemovalLog::freeName(d.path()), QString("ST6UNST.001"));
}

// A private folder is its user's alone and goes whole with what it holds; the folders that killed
// runs left go at the next start, and only those: not one a running one holds, not a link at
// such a name (nor what it leads to), not another name.
TEST(WorkFolder, IsPrivateGoesWholeAndClearsOnlyWhatKilledRunsLeft)
{
    QTemporaryDir temp, outside;
    // TMPDIR is redirected so the work folders are made in a folder this test owns, and the guard
    // puts the old value back.
    const QByteArray saved = qgetenv("TMPDIR");
    const auto restore = qScopeGuard([&] { qputenv("TMPDIR", saved); });
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    write(outside.filePath("victim"), "keep");
    const auto made = [&](const QString &name) { return QDir(temp.path()).mkpath(name); };
    // A folder a killed run left, with nested content and a link inside it, which must go without
    // the link being followed.
    ASSERT_TRUE(made("brevok-setup-Ab12Cd/deeper/deepest"));
    write(temp.filePath("brevok-setup-Ab12Cd/deeper/deepest/file"), "left");
    ASSERT_TRUE(QFile::link(outside.path(), temp.filePath("brevok-setup-Ab12Cd/deeper/link")));
    // A link at a work-folder name, an 8-character suffix and another prefix all fit no killed
    // run's folder, so they must stay.
    ASSERT_TRUE(QFile::link(outside.path(), temp.filePath("brevok-setup-Zz9Zz9")));
    ASSERT_TRUE(made("brevok-setup-toolong1"));
    ASSERT_TRUE(made("brevok-pack-Qq1Qq1"));
    QString own;
    {
        // held stays alive while work is made, so work's clearing of killed runs' folders must
        // spare a folder another run still holds.
        const installer::WorkFolder held(QStringLiteral("brevok-setup-"), QString());
        ASSERT_TRUE(held.isValid()) << held.errorString().toStdString();
        const installer::WorkFolder work(QStringLiteral("brevok-setup-"), QString());
        ASSERT_TRUE(work.isValid()) << work.errorString().toStdString();
        own = work.path();
        EXPECT_EQ(QFileInfo(own).path(), temp.path());
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(own).constData(), &st), 0);
        // Mode 0700: only its owner can read, enter or change it.
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        EXPECT_TRUE(QFileInfo::exists(held.path()));
        ASSERT_TRUE(QDir(own).mkpath("sub"));
        ASSERT_TRUE(QFile::link(outside.path(), own + "/sub/link"));
        write(own + "/file", "mine");
    }
    // Leaving the scope removes both folders whole, including the sub folder with its link, and
    // nothing the link leads to.
    EXPECT_FALSE(QFileInfo::exists(own));
    QStringList left = QDir(temp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    left.sort();
    // Ab12Cd is gone because a killed run left it. The held and own folders are gone because they
    // ended. Only the three names that fit no killed run's folder remain.
    EXPECT_EQ(left, QStringList({"brevok-pack-Qq1Qq1", "brevok-setup-Zz9Zz9", "brevok-setup-toolong1"}));
    EXPECT_EQ(QDir(outside.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"victim"});
    EXPECT_EQ(read(outside.filePath("victim")), QByteArray("keep"));
}

// Run as root, a file system mounted at a work folder's name is never entered: not when a killed
// run left the folder, not when it is the name of the folder a run works in (that run's own
// clearing, another run's and its end). Nothing in the mounted folder goes. The mounts are made in
// a mount namespace of the test's own, which goes with it.
TEST(WorkFolder, AsRootAFolderMountedAtItsNameIsNeverEmptied)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root mounts";
    // The outer run sets this variable before it starts this test again inside unshare, so this
    // branch is that second run.
    if (const QString victim = qEnvironmentVariable("BREVOK_TEST_MOUNTED"); !victim.isEmpty()) {
        // Here in a mount namespace of its own, started below.
        const QString temp = qEnvironmentVariable("TMPDIR");
        const auto mountAt = [&](const QString &at) {
            // A bind mount puts the victim folder's contents at the given name.
            return ::mount(QFile::encodeName(victim).constData(), QFile::encodeName(at).constData(), nullptr, MS_BIND,
                           nullptr)
                   == 0;
        };
        const auto intact = [&] { return read(victim + "/keep/file") == "keep"; };
        // A folder named like one a killed run left, with the victim mounted on it. The
        // constructor below clears such folders.
        ASSERT_TRUE(QDir(temp).mkdir("brevok-setup-Mount1"));
        ASSERT_TRUE(mountAt(temp + "/brevok-setup-Mount1"));
        {
            const installer::WorkFolder run(QStringLiteral("brevok-setup-"), QString());
            ASSERT_TRUE(run.isValid()) << run.errorString().toStdString();
            EXPECT_TRUE(intact()) << "a killed run's folder, cleared by the next run";
            // From here the run's own folder is a mount of the victim, cleared by three paths in
            // turn.
            ASSERT_TRUE(mountAt(run.path()));
            // clearLeftBehind takes an open descriptor of the parent, the prefix and the name to
            // keep.
            const int parent = ::open(QFile::encodeName(temp).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ASSERT_GE(parent, 0);
            installer::WorkFolder::clearLeftBehind(parent, QStringLiteral("brevok-setup-"), QFileInfo(run.path()).fileName());
            ::close(parent);
            EXPECT_TRUE(intact()) << "the run's own folder, by its own clearing";
            {
                const installer::WorkFolder other(QStringLiteral("brevok-setup-"), QString());
                ASSERT_TRUE(other.isValid()) << other.errorString().toStdString();
            }
            EXPECT_TRUE(intact()) << "the run's own folder, by another run's clearing";
        }
        EXPECT_TRUE(intact()) << "the run's own folder, at its end";
        return;
    }
    QTemporaryDir temp, victim;
    // Skipped unless only root may change TMPDIR.
    if (!platform::onlyRootMayChange(temp.path()))
        GTEST_SKIP() << "the temporary folder (TMPDIR) must be one that only root may change";
    QProcess probe;
    // A probe run of unshare shows whether the tool exists and mount namespaces can be made,
    // before the real run depends on them.
    probe.start("unshare", {"--mount", "--propagation", "private", "true"});
    if (!probe.waitForFinished(10000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        GTEST_SKIP() << "needs unshare (util-linux) and mount namespaces";
    write(victim.filePath("keep/file"), "keep");
    QProcess inside;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("BREVOK_TEST_MOUNTED", victim.path());
    env.insert("TMPDIR", temp.path());
    inside.setProcessEnvironment(env);
    // Starts this test binary again, filtered to this one test, in a private mount namespace, so
    // its mounts go when it exits.
    inside.start("unshare", {"--mount", "--propagation", "private", QCoreApplication::applicationFilePath(),
                             "--gtest_filter=WorkFolder.AsRootAFolderMountedAtItsNameIsNeverEmptied"});
    ASSERT_TRUE(inside.waitForFinished(60000));
    EXPECT_EQ(inside.exitCode(), 0) << inside.readAllStandardOutput().constData() << inside.readAllStandardError().constData();
    // Checked again from outside the namespace once its mounts are gone.
    EXPECT_EQ(read(victim.filePath("keep/file")), QByteArray("keep"));
}

// A program held open runs as the file that was opened and checked, told the path it was
// opened at, whatever stands at that path by the time it runs; a link at the name, or bytes
// that do not match the sum, are not opened.
TEST(OpenedProgram, RunsTheFileOpenedAndCheckedWhateverStandsAtItsPathThen)
{
    QTemporaryDir d;
    const QString base = d.filePath("base"), ran = d.filePath("ran");
    const QString shell = base + "/bin/shell", script = base + "/bin/script";
    QDir().mkpath(base + "/bin");
    // A copy of /bin/sh inside the base stands for an installed binary.
    ASSERT_TRUE(QFile::copy("/bin/sh", shell));
    write(script, "#!/bin/sh\necho script \"$@\" >>'" + ran.toUtf8() + "'\n");
    // This script writes "outside" if it is ever run, so the final log shows that nothing behind
    // the swapped link was run.
    write(d.filePath("outside/shell"), "#!/bin/sh\necho outside >>'" + ran.toUtf8() + "'\n");
    for (const QString &p : {shell, script, d.filePath("outside/shell")})
        QFile::setPermissions(p, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile::link(d.filePath("outside/shell"), base + "/bin/linked");

    QString error;
    // A mismatched sum is refused before anything is opened.
    EXPECT_FALSE(installer::OpenedProgram::open(base, shell, QString(64, '0'), &error).isOpen());
    EXPECT_TRUE(error.contains("does not match")) << error.toStdString();
    EXPECT_FALSE(installer::OpenedProgram::open(base, base + "/bin/linked", QString(), &error).isOpen());
    EXPECT_TRUE(error.contains("is a symbolic link")) << error.toStdString();

    const QString shellSum = installer::sha256OfFile(shell);
    const installer::OpenedProgram opened = installer::OpenedProgram::open(base, shell, shellSum, &error);
    const installer::OpenedProgram scripted = installer::OpenedProgram::open(base, script, installer::sha256OfFile(script), &error);
    ASSERT_TRUE(opened.isOpen() && scripted.isOpen()) << error.toStdString();
    EXPECT_EQ(opened.sha256(), shellSum);
    // After both are opened, bin is moved away and a link to outside takes its name, so the path
    // now leads to the outside script.
    ASSERT_TRUE(QDir().rename(base + "/bin", base + "/moved"));
    ASSERT_TRUE(QFile::link(d.filePath("outside"), base + "/bin"));

    installer::Starter starter;
    // "$0" is the path the program is told, and the log shows it is still the original shell path.
    const platform::ProcessResult r = starter.runOpened(opened, {"-c", "echo run \"$0\" >>'" + ran + "'"}, d.path());
    EXPECT_TRUE(r.finished && r.exitCode == 0) << r.errorOutput.constData();
    EXPECT_EQ(starter.runOpened(scripted, {"a b"}, d.path()).exitCode, 0);
    ASSERT_TRUE(starter.startOpened(opened, {"-c", "echo detached \"$0\" >>'" + ran + "'"}, d.path()));
    // The detached start returns at once, so the test waits up to 10 s for its line.
    EXPECT_TRUE(QTest::qWaitFor([&] { return read(ran).contains("detached"); }, 10000));
    // Nothing at all at its path any more: it runs all the same.
    QFile::remove(base + "/bin");
    EXPECT_EQ(starter.runOpened(scripted, {"gone"}, d.path()).exitCode, 0);
    // The lines come in call order, and none reads "outside".
    EXPECT_EQ(read(ran), "run " + shell.toUtf8() + "\nscript a b\ndetached " + shell.toUtf8() + "\nscript gone\n");
}

// The reply of a bus to the first call of a connection, its greeting Hello: a method return for
// serial 1, in little-endian marshalling.
QByteArray helloReply()
{
    // The length is given because the literal holds NUL bytes, where a plain C-string constructor
    // would stop.
    return QByteArray("l\2\0\1\0\0\0\0\1\0\0\0\x08\0\0\0" "\5\1u\0\1\0\0\0", 24);
}

// A session bus is tried as libdbus begins, with a deadline: a bus that never answers its
// authentication would hold libdbus, and so Qt's connection, for good, and one that answers it
// and then nothing would hold each call for libdbus's 25 s. The test's own bus (a real one)
// answers.
TEST(SessionBus, ABusIsTakenOnlyWhenItAnswersWithinTheTime)
{
    QTemporaryDir d;
    // The first bytes a client sends: a NUL byte, then AUTH EXTERNAL with the user id's decimal
    // digits in hex, so uid 1000 becomes 31303030.
    const QByteArray hello = QByteArray(1, '\0') + "AUTH EXTERNAL " + QByteArray::number(::geteuid()).toHex() + "\r\n";
    // A socket's path, its abstract name, or a bus on the network (tcp:). That one cannot tell who
    // connects, so it refuses EXTERNAL and names what it takes (a cookie in the home folder), with
    // which libdbus goes on: it has answered.
    enum class At { Path, Name, Network };
    struct Case {
        const char *name;
        SocketStandIn::Then then;
        QByteArray answer;
        At at;
        installer::BusAnswer expected;
        const char *said;
    };
    const Case cases[] = {
        {"a bus that answers", SocketStandIn::Then::Answer, "OK 0123456789abcdef0123456789abcdef\r\n" + helloReply(),
         At::Path, installer::BusAnswer::Answered, ""},
        {"an abstract one that answers", SocketStandIn::Then::Answer, "OK 0123\r\n" + helloReply(), At::Name,
         installer::BusAnswer::Answered, ""},
        {"one that never answers", SocketStandIn::Then::Hold, {}, At::Path, installer::BusAnswer::Silent,
         "did not answer within 1 s"},
        {"one that answers the authentication, then nothing", SocketStandIn::Then::Answer, "OK 0123\r\n", At::Path,
         installer::BusAnswer::Silent, "did not answer within 1 s"},
        {"one that refuses", SocketStandIn::Then::Answer, "REJECTED EXTERNAL\r\n", At::Path,
         installer::BusAnswer::Silent, "refused the authentication (REJECTED EXTERNAL)"},
        {"one that hangs up", SocketStandIn::Then::Close, {}, At::Path, installer::BusAnswer::Silent,
         "closed the connection without an answer"},
        {"one on the network that refuses EXTERNAL", SocketStandIn::Then::Answer,
         "REJECTED EXTERNAL DBUS_COOKIE_SHA1 ANONYMOUS\r\n", At::Network, installer::BusAnswer::Answered, ""},
        {"one on the network that takes it", SocketStandIn::Then::Answer, "OK 0123\r\n" + helloReply(), At::Network,
         installer::BusAnswer::Answered, ""},
        {"one on the network that never answers", SocketStandIn::Then::Hold, {}, At::Network,
         installer::BusAnswer::Silent, "did not answer within 1 s"},
        {"one on the network that takes it, then says nothing", SocketStandIn::Then::Answer, "OK 0123\r\n",
         At::Network, installer::BusAnswer::Silent, "did not answer within 1 s"},
        {"one on the network that hangs up", SocketStandIn::Then::Close, {}, At::Network, installer::BusAnswer::Silent,
         "closed the connection without an answer"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The socket file is removed first so each case can bind the same path again.
        const QByteArray name = QFile::encodeName(d.filePath("bus"));
        const QByteArray port = QByteArray::number(SocketStandIn::freePort());
        QFile::remove(d.filePath("bus"));
        socklen_t size = 0;
        const sockaddr_storage at = c.at == At::Network ? SocketStandIn::tcpAddress(port.toUShort(), &size)
                                                        : SocketStandIn::unixAddress(c.at == At::Name ? "@" + name : name, &size);
        SocketStandIn bus(at, size, c.then, c.answer);
        ASSERT_TRUE(bus.listening);
        const QByteArray address = c.at == At::Path ? "unix:path=" + name + ",guid=00"
                                   : c.at == At::Name ? "unix:abstract=" + name + ",guid=00"
                                                      : "tcp:host=127.0.0.1,port=" + port + ",family=ipv4,guid=00";
        QString why;
        // The 4 s deadline with a 1000 ms limit shows tryBus gives up near its own limit, not
        // after a libdbus timeout.
        const QDeadlineTimer within(4000);
        EXPECT_EQ(installer::tryBus(address, 1000, &why), c.expected);
        EXPECT_FALSE(within.hasExpired());
        EXPECT_TRUE(why.contains(c.said)) << why.toStdString();
        EXPECT_EQ(bus.taken(), SocketStandIn::Mark + hello);
    }
    QString why;
    // A port that is free is not listening, so the connection is refused.
    const QString closed = QStringLiteral("tcp:host=127.0.0.1,port=%1").arg(SocketStandIn::freePort());
    const QPair<QByteArray, QString> nowhere[] = {{"unix:path=" + QFile::encodeName(d.filePath("none")), d.filePath("none")},
                                                  {closed.toUtf8(), closed}};
    for (const auto &[address, shown] : nowhere) {
        EXPECT_EQ(installer::tryBus(address, 1000, &why), installer::BusAnswer::Silent);
        EXPECT_TRUE(why.contains("cannot connect to the session bus at " + shown)) << why.toStdString();
    }
    // Addresses that give no single path or host and port to try, and autolaunch, are not probed:
    // the answer is CannotTell.
    for (const char *other : {"autolaunch:", "nonce-tcp:host=localhost,port=4000", "tcp:host=localhost",
                              "unix:path=/a;autolaunch:", ""})
        EXPECT_EQ(installer::tryBus(other, 1000, nullptr), installer::BusAnswer::CannotTell) << other;
    // The bus the tests run on answers, and reads its configuration again when asked.
    const QByteArray own = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    // Only a bus at a unix path or abstract name is tried here.
    if (own.startsWith("unix:path=") || own.startsWith("unix:abstract=")) {
        EXPECT_EQ(installer::tryBus(own, installer::BusAnswerMs, &why), installer::BusAnswer::Answered)
            << why.toStdString();
        // An empty string means the reload succeeded and there is nothing to report.
        EXPECT_EQ(installer::reloadSessionBus("done").toStdString(), "");
    }

    // The installer's request to reload the configuration gives up on a silent bus in time, and
    // says what the run has done that the bus was not told of.
    const auto restore = qScopeGuard([own] { qputenv("DBUS_SESSION_BUS_ADDRESS", own); });
    struct Silent {
        const char *name;
        SocketStandIn::Then then;
        QByteArray answer;
    };
    const Silent silentBuses[] = {{"one that never answers", SocketStandIn::Then::Hold, {}},
                                  {"one that answers the authentication, then nothing", SocketStandIn::Then::Answer,
                                   "OK 0123\r\n"}};
    for (const Silent &c : silentBuses) {
        SCOPED_TRACE(c.name);
        QFile::remove(d.filePath("silent"));
        socklen_t size = 0;
        const sockaddr_storage at = SocketStandIn::unixAddress(QFile::encodeName(d.filePath("silent")), &size);
        SocketStandIn silent(at, size, c.then, c.answer);
        ASSERT_TRUE(silent.listening);
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + QFile::encodeName(d.filePath("silent")));
        // The deadline is BusAnswerMs plus 5 s of slack, so the request must give up within its
        // own answer limit.
        const QDeadlineTimer within(installer::BusAnswerMs + 5000);
        EXPECT_EQ(installer::reloadSessionBus("The driver is registered.").toStdString(),
                  ("The session bus at " + d.filePath("silent") + " did not answer within 5 s, so it was not asked to "
                   "read its configuration again. The driver is registered.").toStdString());
        EXPECT_FALSE(within.hasExpired());
        // One connection only: the request is not retried.
        EXPECT_EQ(silent.connections(), 1);
    }
}

TEST(DesktopEntry, QuotesTheProgramAndEscapesWhatTheFormatReserves)
{
    const QByteArray e = installer::desktopEntry("BrevokKaliver", "/r/Program Files (x86)/BrevokKaliver/kaliver",
                                                 "/r/Program Files (x86)/BrevokKaliver/brevok.svg");
    // Exec quotes the program path. Path is the program's folder and Icon the given icon, both
    // unquoted.
    EXPECT_EQ(e, QByteArray("[Desktop Entry]\nType=Application\nName=BrevokKaliver\n"
                            "Exec=\"/r/Program Files (x86)/BrevokKaliver/kaliver\"\n"
                            "Path=/r/Program Files (x86)/BrevokKaliver\n"
                            "Icon=/r/Program Files (x86)/BrevokKaliver/brevok.svg\nTerminal=false\n"));
    // The argument is quoted, '"', '$', '`' and '\' get a backslash each, and '%' is doubled: "%f"
    // becomes "%%f".
    EXPECT_EQ(installer::execArgument("/a \"b\"/$c`d\\e%f"), QString("\"/a \\\"b\\\"/\\$c\\`d\\\\e%%f\""));
    // One backslash in the path becomes four in Exec, escaped once for the quoting and then again
    // as a string value, and two in Path, which is escaped only as a string.
    EXPECT_TRUE(installer::desktopEntry("x", "/a\\b/p", "").contains("Exec=\"/a\\\\\\\\b/p\"\nPath=/a\\\\b\n"));
}

} // namespace
