#pragma once
// The commands' theme icons as the theme renders them, kept in a file between runs, as desktop
// icon loaders keep theirs. Finding an icon in the theme (its index and folders) and rendering
// its SVG file took most of the main window's first paint; a later start reads the same
// pictures back from one file, mapped, and loads neither the theme's index nor the SVG module.
//
// The file holds, for one icon theme as installed, which names the theme has, the normal
// picture of each icon at each size, device pixel ratio and state it was asked for, byte for
// byte as the theme gave it, and the theme's actual size of an icon for each size asked. It is used only while every file that decides what the theme
// gives is as it was when the pictures were rendered: the theme's name and search folders, and
// the modification time and size of each search folder, of each theme folder of the theme and
// the themes it inherits from, of their index.theme and icon-theme.cache files, and of the
// icon modules of Qt; plus Qt's version. A theme that is installed, updated or removed, or
// a folder added to the search path, makes a stamp of its own, and the file is rendered anew.
//
// The file is written whole beside the old one and moved over it; a file that cannot be read
// (another version, cut short, a picture whose check sum does not match) is left unused and
// rewritten. Nothing of it is ever shown to the user: the cache only saves work.
#include <QDataStream>
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QString>

#include <optional>

class QFile;

class TThemeIconCache {
public:
    // The cache of the run: with the theme the program installed itself (the desktop chose
    // none), in GenericCacheLocation/vantor; disabled when the desktop's own icon engine
    // serves the theme, whose pictures may follow its colours.
    static TThemeIconCache &Instance();

    // Uses the file at `path` for the theme named now (tests use a file of their own).
    // An empty path disables the cache.
    void Open(const QString &path);
    bool IsOpen() const { return !FPath.isEmpty(); }
    QString Path() const { return FPath; }

    // Whether the theme has `name`, as QIcon::hasThemeIcon answers, from the file when it
    // was asked before, else asked now and remembered.
    bool HasThemeIcon(const QString &name);
    // What the file knows of `name`: present, absent, or not asked yet.
    std::optional<bool> KnownPresence(const QString &name) const;

    // The theme's normal picture of `name` for a request of `size` device pixels at `scale`,
    // as stored; a null pixmap when the file has none.
    QPixmap Find(const QString &name, const QSize &size, qreal scale, QIcon::State state);
    // Keeps a picture the theme rendered now; the file is written soon after (once per turn
    // of the event loop, whatever the number of pictures).
    void Store(const QString &name, const QSize &size, qreal scale, QIcon::State state, const QPixmap &pixmap);

    // The theme's answer to QIcon::actualSize for `size` (device-independent pixels), as
    // stored; nothing when the file has none.
    std::optional<QSize> FindActualSize(const QString &name, const QSize &size, QIcon::State state) const;
    void StoreActualSize(const QString &name, const QSize &size, QIcon::State state, const QSize &answer);

    // Writes the file now when something new was stored or learnt. False when it could not.
    bool Save();

    // The stamp of the installed theme the pictures must belong to (see above).
    static QByteArray ThemeStamp();

private:
    TThemeIconCache() = default;
    ~TThemeIconCache();
    // Run as the application object goes (qAddPostRoutine).
    static void ApplicationEnds();
    struct TKey {
        QString Name;
        qint32 Width = 0, Height = 0;
        qint64 ScaleMilli = 1000;
        qint32 State = 0;
        friend bool operator==(const TKey &a, const TKey &b)
        {
            return a.Name == b.Name && a.Width == b.Width && a.Height == b.Height && a.ScaleMilli == b.ScaleMilli
                   && a.State == b.State;
        }
        friend size_t qHash(const TKey &k, size_t seed = 0)
        {
            return qHashMulti(seed, k.Name, k.Width, k.Height, k.ScaleMilli, k.State);
        }
        friend QDataStream &operator<<(QDataStream &out, const TKey &k)
        {
            return out << k.Name << k.Width << k.Height << k.ScaleMilli << k.State;
        }
        friend QDataStream &operator>>(QDataStream &in, TKey &k)
        {
            return in >> k.Name >> k.Width >> k.Height >> k.ScaleMilli >> k.State;
        }
    };
    // A picture in the mapped file.
    struct TStored {
        qint64 Offset = 0;
        qint32 Width = 0, Height = 0, BytesPerLine = 0, Format = 0;
        double Dpr = 1.0;
        quint16 Check = 0;
    };
    static TKey KeyOf(const QString &name, const QSize &size, qreal scale, QIcon::State state);
    void Load();
    void Close();
    void ScheduleSave();
    QImage StoredImage(const TStored &s) const;

    QString FPath;
    // The stamp of the theme as this run found it when the file was opened.
    QByteArray FStamp;
    QFile *FFile = nullptr;
    const uchar *FMap = nullptr;
    qint64 FMapSize = 0;
    QHash<QString, bool> FPresence;
    QHash<TKey, TStored> FStored;
    QHash<TKey, QSize> FActualSizes;
    // Pictures of this run: those read from the file and those rendered now.
    QHash<TKey, QPixmap> FPixmaps;
    QHash<TKey, QImage> FNew;
    bool FDirty = false;
    bool FSaveScheduled = false;
    bool FEndHooked = false;
};
