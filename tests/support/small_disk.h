// A file system of a few hundred kilobytes, mounted on a folder of the test's own for as long
// as the guard lives: a disk that fills while the program writes to it, as a user's disk does.
// MakeReadOnly() turns it into a read-only file system, files already placed kept.
//
// Mounting needs root (tests run as root, docs/build-and-test.md). Ok() tells that the file
// system is mounted; a test asserts it and prints Error(), so a machine that cannot mount
// fails the test instead of skipping the check. The mount is taken away when the guard goes
// (lazily, so a file the program still holds open does not keep it).
#pragma once

#include <QDir>
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>

namespace testsupport {

class TSmallDisk
{
public:
    TSmallDisk(const QString &Folder, qint64 Bytes) : FFolder(Folder)
    {
        if (!QDir().mkpath(Folder)) {
            FError = QStringLiteral("cannot make %1").arg(Folder);
            return;
        }
        const QByteArray options = "size=" + QByteArray::number(Bytes) + ",mode=0755";
        if (::mount("tmpfs", QFile::encodeName(Folder).constData(), "tmpfs", 0, options.constData()) != 0) {
            FError = QStringLiteral("a small file system cannot be mounted on %1 (%2); the full-disk tests need root")
                         .arg(Folder, QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        FMounted = true;
    }
    ~TSmallDisk()
    {
        if (FMounted)
            ::umount2(QFile::encodeName(FFolder).constData(), MNT_DETACH);
    }
    TSmallDisk(const TSmallDisk &) = delete;
    TSmallDisk &operator=(const TSmallDisk &) = delete;

    bool Ok() const { return FMounted; }
    // Mounts it again read-only; false when that fails.
    bool MakeReadOnly()
    {
        return FMounted
               && ::mount(nullptr, QFile::encodeName(FFolder).constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }
    const QString &Error() const { return FError; }
    const QString &Folder() const { return FFolder; }

private:
    QString FFolder;
    QString FError;
    bool FMounted = false;
};

} // namespace testsupport
