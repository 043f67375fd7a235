#pragma once
// The private folder a setup unpacks its archive into: <temporary folder>/brevok-setup-XXXXXX,
// locked while the setup runs. A setup that was killed leaves its folder behind, unlocked; the next
// setup of the same user clears such folders when it starts.

#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace installer {

class UnpackFolder {
public:
    UnpackFolder();
    ~UnpackFolder();
    UnpackFolder(const UnpackFolder &) = delete;
    UnpackFolder &operator=(const UnpackFolder &) = delete;

    bool isValid() const { return m_lock >= 0; }
    QString path() const { return m_dir ? m_dir->path() : QString(); }
    const QString &errorString() const { return m_error; }

    // The unpack folders in folder that this user's killed setups left behind: they go.
    static void clearLeftBehind(const QString &folder);

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    int m_lock = -1;
    QString m_error;
};

} // namespace installer
