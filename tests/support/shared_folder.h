#pragma once
// A folder every local user may write (a shared temporary folder, mode 1777) with the user's
// notes beside it, and what another local user plants in it: a link to the notes or a file
// of their own. The tests run as root, who gives the planted files to another user (nobody,
// 65534) as a second local user would make them.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

inline constexpr uid_t kOtherUser = 65534;

struct TSharedFolder {
    QTemporaryDir Dir;
    QString Shared; // the shared folder, without a trailing "/"
    QString Notes;  // the user's notes, beside it, 0644

    TSharedFolder()
    {
        Shared = Dir.filePath(QStringLiteral("shared"));
        Notes = Dir.filePath(QStringLiteral("notes.txt"));
        QDir().mkpath(Shared);
        ::chmod(QFile::encodeName(Shared).constData(), 01777);
        QFile f(Notes);
        if (f.open(QIODevice::WriteOnly))
            f.write(NotesText());
        f.close();
        ::chmod(QFile::encodeName(Notes).constData(), 0644);
    }
    static QByteArray NotesText() { return "my notes\n"; }
    QString In(const QString &Name) const { return Shared + u'/' + Name; }
    // The notes as they are now, and their mode: NotesText() and 0644 while nobody wrote them.
    QByteArray NotesNow() const
    {
        QFile f(Notes);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(cannot be read)");
    }
    int NotesMode() const
    {
        struct stat st {};
        return ::stat(QFile::encodeName(Notes).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    }
    // Another user's link at Name to the user's notes.
    void PlantLink(const QString &Name) const
    {
        ASSERT_TRUE(QFile::link(Notes, In(Name)));
        ASSERT_EQ(::lchown(QFile::encodeName(In(Name)).constData(), kOtherUser, kOtherUser), 0);
    }
    // Where another user's dangling link points: a file the user does not have, in the user's
    // folder beside the notes; it must never come to be.
    QString Elsewhere() const { return Dir.filePath(QStringLiteral("made-by-another.txt")); }
    bool ElsewhereMade() const { return QFileInfo::exists(Elsewhere()); }
    // Another user's link at Name to Elsewhere(), which is not there.
    void PlantDanglingLink(const QString &Name) const
    {
        ASSERT_TRUE(QFile::link(Elsewhere(), In(Name)));
        ASSERT_EQ(::lchown(QFile::encodeName(In(Name)).constData(), kOtherUser, kOtherUser), 0);
    }
    // The user's own link at Name to the notes: in a folder others may write, it is no more
    // trusted than theirs (in a folder that is not sticky they could have swapped it).
    void PlantOwnLink(const QString &Name) const { ASSERT_TRUE(QFile::link(Notes, In(Name))); }
    // Another user's link at Name to the folder that holds the user's notes: a target written
    // "through" it (Name + "/notes.txt") would land on the notes.
    void PlantFolderLink(const QString &Name) const
    {
        ASSERT_TRUE(QFile::link(Dir.path(), In(Name)));
        ASSERT_EQ(::lchown(QFile::encodeName(In(Name)).constData(), kOtherUser, kOtherUser), 0);
    }
    // The names in the shared folder now.
    QStringList Names() const
    {
        return QDir(Shared).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
    // Another user's file at Name holding Bytes, 0666.
    void PlantFile(const QString &Name, const QByteArray &Bytes) const
    {
        QFile f(In(Name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Bytes);
        f.close();
        ASSERT_EQ(::chown(QFile::encodeName(In(Name)).constData(), kOtherUser, kOtherUser), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(In(Name)).constData(), 0666), 0);
    }
};

// What another user plants at a name the user writes to, for the tables of the writers'
// route tests: a link to the user's notes, and a dangling link to a file of theirs.
struct TPlant {
    const char *What;
    void (TSharedFolder::*Plant)(const QString &) const;
};
inline const TPlant kOtherUsersLinks[] = {
    {"another user's link to the notes", &TSharedFolder::PlantLink},
    {"another user's dangling link", &TSharedFolder::PlantDanglingLink},
};

// What the writer says of another user's link at Path.
inline QString OtherUsersLinkRefusal(const QString &Path)
{
    return QStringLiteral("%1 は他のユーザー nobody (UID 65534) のシンボリックリンクのため、たどって書き込みません。").arg(Path);
}

// Nothing was written through what was planted: the notes keep their text and mode, the
// dangling link's file never came to be, and the folder holds what it held (`Planted`).
inline void ExpectNothingWrittenThrough(const TSharedFolder &S, const QStringList &Planted)
{
    EXPECT_EQ(S.NotesNow(), TSharedFolder::NotesText());
    EXPECT_EQ(S.NotesMode(), 0644);
    EXPECT_FALSE(S.ElsewhereMade());
    EXPECT_EQ(S.Names(), Planted) << "nothing left beside it";
}

} // namespace testsupport
