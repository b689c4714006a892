// Makes a file unreadable to this test program the way it is to a user who does not own it,
// and undoes that when the guard goes.
//
// The file is given to another user (nobody, uid 65534) with mode 0600, as after one run of
// the program under sudo. Root reads any file whatever its owner and mode, so a test run as
// root would never see the failure: while the guard lives, the calling thread runs without
// the two capabilities that let root pass the permission bits (CAP_DAC_OVERRIDE,
// CAP_DAC_READ_SEARCH); the program's reads on that thread then meet the bits as an ordinary
// user's do. The capabilities stay permitted and come back when the guard goes. A test run by
// an ordinary user cannot give a file away: the file keeps its owner and gets mode 0000,
// which its owner cannot read either.
//
// Ok() tells that the file really cannot be opened for reading now; a test asserts it, so a
// set-up that could not make the file unreadable fails instead of passing unseen.
#pragma once

#include <QFile>
#include <QString>

#include <cerrno>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace testsupport {

class TUnreadableFile
{
public:
    static constexpr uid_t kOtherUser = 65534;

    explicit TUnreadableFile(const QString &path) : FPath(QFile::encodeName(path))
    {
        if (::geteuid() == 0) {
            if (::chown(FPath.constData(), kOtherUser, kOtherUser) != 0 || ::chmod(FPath.constData(), 0600) != 0)
                return;
            FCapsLowered = SetReadOverride(false);
        } else {
            struct stat st;
            if (::stat(FPath.constData(), &st) == 0 && ::chmod(FPath.constData(), 0000) == 0)
                FOldMode = st.st_mode & 07777;
        }
    }
    ~TUnreadableFile() { Restore(); }
    TUnreadableFile(const TUnreadableFile &) = delete;
    TUnreadableFile &operator=(const TUnreadableFile &) = delete;

    // The file cannot be opened for reading by this thread.
    bool Ok() const
    {
        const int fd = ::open(FPath.constData(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
            return false;
        }
        return errno == EACCES;
    }

    // Readable again for this test: root's capabilities back (the file keeps its owner and
    // mode), or an ordinary user's file its old mode.
    void Restore()
    {
        if (FCapsLowered)
            SetReadOverride(true);
        FCapsLowered = false;
        if (FOldMode >= 0)
            ::chmod(FPath.constData(), mode_t(FOldMode));
        FOldMode = -1;
    }

private:
    static bool SetReadOverride(bool on)
    {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2] = {};
        if (::syscall(SYS_capget, &header, data) != 0)
            return false;
        const __u32 bits = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
        if (on)
            data[0].effective |= bits & data[0].permitted;
        else
            data[0].effective &= ~bits;
        return ::syscall(SYS_capset, &header, data) == 0;
    }

    QByteArray FPath;
    bool FCapsLowered = false;
    int FOldMode = -1;
};

// What "left as it was" compares of a file without reading it: its inode, owner, mode,
// size and modification time (a rewrite renames a new file over it, a new inode).
struct TFileStat
{
    ino_t Inode = 0;
    uid_t Owner = 0;
    mode_t Mode = 0;
    off_t Size = -1;
    qint64 MTimeNs = 0;
    bool operator==(const TFileStat &) const = default;

    static TFileStat Of(const QString &path)
    {
        TFileStat s;
        struct stat st;
        if (::stat(QFile::encodeName(path).constData(), &st) != 0)
            return s;
        s.Inode = st.st_ino;
        s.Owner = st.st_uid;
        s.Mode = st.st_mode & 07777;
        s.Size = st.st_size;
        s.MTimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        return s;
    }
};

} // namespace testsupport
