#include "controls/kdmemo.h"

#include <cstring>

#include "controls/kdcodeassist.h"
#include "controls/kdmacro.h"
#include "core/kdreserve.h"
#include "core/kdsub_msg.h"

#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QHash>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cstring>

using kdassist::TAssistToken;

QColor WinColorToQColor(TColor stored)
{
    if (stored == clNone)
        return QColor();
    const quint32 value = quint32(stored);
    if ((value & 0xFF000000u) == 0xFF000000u) {
        // System colours of the original platform, taken from the application's palette.
        const QPalette pal = QApplication::palette();
        switch (value & 0xFF) {
        case 5: return pal.color(QPalette::Base);               // window
        case 8: return pal.color(QPalette::Text);               // window text
        case 13: return pal.color(QPalette::Highlight);
        case 14: return pal.color(QPalette::HighlightedText);
        case 15: return pal.color(QPalette::Button);            // button face
        case 16: return pal.color(QPalette::Mid);               // button shadow
        case 17: return pal.color(QPalette::Disabled, QPalette::Text); // gray text
        case 18: return pal.color(QPalette::ButtonText);
        case 24: return pal.color(QPalette::ToolTipBase);
        case 23: return pal.color(QPalette::ToolTipText);
        default: return pal.color(QPalette::Window);
        }
    }
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

void InstallFontSubstitutions()
{
    static const bool done = [] {
        const QStringList mono{QStringLiteral("Noto Sans Mono CJK JP"), QStringLiteral("DejaVu Sans Mono"),
                               QStringLiteral("Monospace")};
        const QStringList prop{QStringLiteral("Noto Sans CJK JP"), QStringLiteral("Sans Serif")};
        QFont::insertSubstitutions(QStringLiteral("ＭＳ ゴシック"), mono);
        QFont::insertSubstitutions(QStringLiteral("MS Gothic"), mono);
        QFont::insertSubstitutions(QStringLiteral("FixedSys"), mono);
        QFont::insertSubstitutions(QStringLiteral("ＭＳ Ｐゴシック"), prop);
        QFont::insertSubstitutions(QStringLiteral("MS UI Gothic"), prop);
        return true;
    }();
    (void)done;
}

QFont ColumnTextFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (QFontDatabase::hasFamily(QStringLiteral("Noto Sans Mono CJK JP")))
        font.setFamily(QStringLiteral("Noto Sans Mono CJK JP"));
    return font;
}

QString EditorFontFamily(const QString &name)
{
    InstallFontSubstitutions();
    // The base editor passes family names on as Latin-1: a Japanese name such as
    // "ＭＳ ゴシック" would arrive garbled and the text would fall back to a proportional
    // default font. The installed font the name stands for is handed on instead.
    // (Qt keeps substitutes in lower case; the installed family's own spelling is returned.)
    const QStringList installed = QFontDatabase::families();
    for (const QString &family : QFont::substitutes(name))
        for (const QString &have : installed)
            if (have.compare(family, Qt::CaseInsensitive) == 0)
                return have;
    return name;
}

// ---------------------------------------------------------------------------------------------
// Lexer

TkdSqlLexer::TkdSqlLexer(QObject *parent) : QsciLexerCustom(parent) {}

QString TkdSqlLexer::description(int style) const
{
    if (style >= 2 * StyleCount)
        return QString();
    switch (BaseStyle(style)) {
    case Default: return QStringLiteral("Default");
    case Comment: return QStringLiteral("Comment");
    case Literal: return QStringLiteral("Literal");
    case Reserved: return QStringLiteral("Reserved");
    default: return QString();
    }
}

void TkdSqlLexer::SetWords(const QStringList &words)
{
    FWords.clear();
    for (const QString &w : words)
        FWords.insert(w.toUpper());
    FStatsPack = !words.isEmpty()
        && words.first().contains(QLatin1String(kdassist::StatsPackMarker), Qt::CaseInsensitive);
}

void TkdSqlLexer::SetBracket(const QString &open, const QString &close)
{
    FBracketOpen = open.toUtf8();
    FBracketClose = close.toUtf8();
}

bool TkdSqlLexer::IsReserved(const QString &word) const
{
    return FWords.contains(word.toUpper());
}

namespace {
inline bool IsWordByte(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'
        || c == '$' || c >= 0x80;
}
// Line states kept by the lexer: what is open at the end of a line.
enum LineState { lsNone = 0, lsBlockComment = 1, lsQuote = 2, lsDoubleQuote = 3 };
} // namespace

void TkdSqlLexer::styleText(int start, int end)
{
    QsciScintilla *ed = editor();
    if (!ed || end <= start)
        return;
    using B = QsciScintillaBase;
    int line = int(ed->SendScintilla(B::SCI_LINEFROMPOSITION, (unsigned long)start));
    const int from = int(ed->SendScintilla(B::SCI_POSITIONFROMLINE, (unsigned long)line));
    int state = line > 0 ? int(ed->SendScintilla(B::SCI_GETLINESTATE, (unsigned long)(line - 1))) : lsNone;
    const int len = end - from;
    const char *p = reinterpret_cast<const char *>(
        ed->SendScintilla(B::SCI_GETRANGEPOINTER, (unsigned long)from, (long)len));
    if (!p)
        return;
    startStyling(from);

    // The first bracket pair ("/*" … "*/" unless a window set another) at index j of p.
    auto At = [&](int j, const QByteArray &text) {
        return !text.isEmpty() && j + text.size() <= len && std::memcmp(p + j, text.constData(), size_t(text.size())) == 0;
    };
    // The run of one style being gathered: its style, the bytes it has so far, where it starts
    // in p, and whether it goes on in the style's twin (StyleRun).
    int runStyle = -1, runLen = 0, runStart = 0;
    bool twin = false;
    auto styleOf = [&] { return twin ? runStyle + StyleCount : runStyle; };
    auto put = [&](int n, int style) {
        if (style != runStyle) {
            if (runLen > 0)
                setStyling(runLen, styleOf());
            runStart += runLen;
            runStyle = style;
            runLen = 0;
            twin = false;
        }
        runLen += n;
        while (runLen > StyleRun) {
            // Cut at the start of a character (never before a UTF-8 continuation byte).
            int cut = StyleRun;
            while (cut > 0 && (static_cast<unsigned char>(p[runStart + cut]) & 0xC0) == 0x80)
                --cut;
            if (cut == 0)
                break;
            setStyling(cut, styleOf());
            runStart += cut;
            runLen -= cut;
            twin = !twin;
        }
    };
    int lineStart = 0; // index in p of the current line's start
    QByteArray upper;
    int i = 0;
    while (i < len) {
        const unsigned char c = p[i];
        if (c == '\n') {
            put(1, state == lsNone ? Default : (state == lsBlockComment ? Comment : Literal));
            ed->SendScintilla(B::SCI_SETLINESTATE, (unsigned long)line, (long)state);
            ++line;
            ++i;
            lineStart = i;
            continue;
        }
        if (state == lsBlockComment) {
            int j = i;
            while (j < len && p[j] != '\n' && !At(j, FBracketClose))
                ++j;
            if (j < len && p[j] != '\n') {
                j += int(FBracketClose.size());
                state = lsNone;
            }
            put(j - i, Comment);
            i = j;
            continue;
        }
        if (state == lsQuote || state == lsDoubleQuote) {
            const char q = state == lsQuote ? '\'' : '"';
            int j = i;
            while (j < len && p[j] != '\n' && p[j] != q)
                ++j;
            if (j < len && p[j] == q) {
                ++j;
                state = lsNone;
            }
            put(j - i, Literal);
            i = j;
            continue;
        }
        if (c == '-' && i + 1 < len && p[i + 1] == '-') {
            int j = i;
            while (j < len && p[j] != '\n')
                ++j;
            put(j - i, Comment);
            i = j;
            continue;
        }
        if (At(i, FBracketOpen)) {
            state = lsBlockComment;
            put(int(FBracketOpen.size()), Comment);
            i += int(FBracketOpen.size());
            continue;
        }
        if (c == '\'' || c == '"') {
            state = c == '\'' ? lsQuote : lsDoubleQuote;
            put(1, Literal);
            ++i;
            continue;
        }
        if (IsWordByte(c)) {
            int j = i;
            bool ascii = true;
            while (j < len && IsWordByte((unsigned char)p[j])) {
                if ((unsigned char)p[j] >= 0x80)
                    ascii = false;
                ++j;
            }
            bool reserved = false;
            if (!FWords.isEmpty()) {
                if (FStatsPack) {
                    int e = lineStart;
                    while (e < len && p[e] != '\n')
                        ++e;
                    const QString lineText = QString::fromUtf8(p + lineStart, e - lineStart);
                    const int tokStart = QString::fromUtf8(p + lineStart, i - lineStart).size();
                    const int tokLen = QString::fromUtf8(p + i, j - i).size();
                    const QString key = QLatin1String(kdassist::StatsPackMarker)
                        + kdassist::TokenStringStatsPack(lineText, tokStart, tokLen);
                    reserved = FWords.contains(key.toUpper());
                } else if (ascii) {
                    upper = QByteArray(p + i, j - i).toUpper();
                    reserved = FWords.contains(QString::fromLatin1(upper));
                } else {
                    reserved = FWords.contains(QString::fromUtf8(p + i, j - i).toUpper());
                }
            }
            put(j - i, reserved ? Reserved : Default);
            i = j;
            continue;
        }
        put(1, Default);
        ++i;
    }
    if (runLen > 0)
        setStyling(runLen, styleOf());
}

// ---------------------------------------------------------------------------------------------
// Property set

void TkdMemoProp::LoadFrom(const TkdEditorSettings &s)
{
    Font.Name = s.FontName;
    Font.Size = s.FontSize;
    Font.Color = s.FontColor;
    Color = s.Color;
    Caret.AutoCursor = s.CaretAutoCursor;
    Caret.AutoIndent = s.CaretAutoIndent;
    Caret.BackSpaceUnIndent = s.CaretBackSpaceUnIndent;
    Caret.FreeCaret = s.CaretFreeCaret;
    Caret.InTab = s.CaretInTab;
    Caret.LockScroll = s.CaretLockScroll;
    Caret.NextLine = s.CaretNextLine;
    Caret.TabIndent = s.CaretTabIndent;
    Caret.SoftTab = s.CaretSoftTab;
    Caret.TabSpaceCount = s.CaretTabSpaceCount;
    Caret.SelMove = s.CaretSelMove;
    Caret.KeepCaret = s.CaretKeepCaret;
    Imagebar.Visible = s.ImagebarVisible;
    Leftbar.Visible = s.LeftbarVisible;
    Leftbar.LeftMargin = s.LeftbarLeftMargin;
    Leftbar.RightMargin = s.LeftbarRightMargin;
    Leftbar.Column = s.LeftbarColumn;
    Leftbar.BkColor = s.LeftbarBkColor;
    Ruler.Visible = s.RulerVisible;
    Ruler.GaugeRange = s.RulerGaugeRange;
    ScrollBarsBoth = s.ScrollBars == ssBoth;
    Marks.EofMark = {s.EofMarkColor, s.EofMarkVisible};
    Marks.RetMark = {s.RetMarkColor, s.RetMarkVisible};
    Marks.Underline = {s.UnderlineColor, s.UnderlineVisible};
    Marks.TabMark = {s.TabMarkColor, s.TabMarkVisible};
    Marks.SemiSpaceMark = {s.SemiSpaceMarkColor, s.SemiSpaceMarkVisible};
    Marks.SpaceMark = {s.SpaceMarkColor, s.SpaceMarkVisible};
    Margin.Left = s.MarginLeft;
    View.Commenter = s.Commenter;
    View.Quotation = s.Quotation;
    View.DoubleQuotation = s.DoubleQuotation;
    View.Colors.Comment.Color = s.CommentColor;
    View.Colors.Comment.BkColor = s.CommentBkColor;
    View.Colors.Str.Color = s.StrColor;
    View.Colors.Str.BkColor = s.StrBkColor;
    View.Colors.Reserve.Color = s.ReserveColor;
    View.Colors.Reserve.BkColor = s.ReserveBkColor;
    View.Colors.Hit.Color = s.HitColor;
    View.Colors.Hit.BkColor = s.HitBkColor;
    View.CommentBracket = {s.CommentColor, s.CommentBkColor};
    for (const TkdEditorBracket &b : s.Brackets)
        if (b.Left == QLatin1String("/*"))
            View.CommentBracket = {b.Color, b.BkColor};
    ReserveWordList = s.ReserveWordList;
}

void TkdMemoProp::SaveTo(TkdEditorSettings &s) const
{
    s.FontName = Font.Name;
    s.FontSize = Font.Size;
    s.FontColor = Font.Color;
    s.Color = Color;
    s.CaretAutoCursor = Caret.AutoCursor;
    s.CaretAutoIndent = Caret.AutoIndent;
    s.CaretBackSpaceUnIndent = Caret.BackSpaceUnIndent;
    s.CaretFreeCaret = Caret.FreeCaret;
    s.CaretInTab = Caret.InTab;
    s.CaretLockScroll = Caret.LockScroll;
    s.CaretNextLine = Caret.NextLine;
    s.CaretTabIndent = Caret.TabIndent;
    s.CaretSoftTab = Caret.SoftTab;
    s.CaretTabSpaceCount = Caret.TabSpaceCount;
    s.CaretSelMove = Caret.SelMove;
    s.CaretKeepCaret = Caret.KeepCaret;
    s.ImagebarVisible = Imagebar.Visible;
    s.LeftbarVisible = Leftbar.Visible;
    s.LeftbarLeftMargin = Leftbar.LeftMargin;
    s.LeftbarRightMargin = Leftbar.RightMargin;
    s.LeftbarColumn = Leftbar.Column;
    s.LeftbarBkColor = Leftbar.BkColor;
    s.RulerVisible = Ruler.Visible;
    s.RulerGaugeRange = Ruler.GaugeRange;
    s.ScrollBars = ScrollBarsBoth ? ssBoth : ssVertical;
    s.EofMarkColor = Marks.EofMark.Color;
    s.EofMarkVisible = Marks.EofMark.Visible;
    s.RetMarkColor = Marks.RetMark.Color;
    s.RetMarkVisible = Marks.RetMark.Visible;
    s.UnderlineColor = Marks.Underline.Color;
    s.UnderlineVisible = Marks.Underline.Visible;
    s.TabMarkColor = Marks.TabMark.Color;
    s.TabMarkVisible = Marks.TabMark.Visible;
    s.SemiSpaceMarkColor = Marks.SemiSpaceMark.Color;
    s.SemiSpaceMarkVisible = Marks.SemiSpaceMark.Visible;
    s.SpaceMarkColor = Marks.SpaceMark.Color;
    s.SpaceMarkVisible = Marks.SpaceMark.Visible;
    s.MarginLeft = Margin.Left;
    s.Commenter = View.Commenter;
    s.Quotation = View.Quotation;
    s.DoubleQuotation = View.DoubleQuotation;
    s.CommentColor = View.Colors.Comment.Color;
    s.CommentBkColor = View.Colors.Comment.BkColor;
    s.StrColor = View.Colors.Str.Color;
    s.StrBkColor = View.Colors.Str.BkColor;
    s.ReserveColor = View.Colors.Reserve.Color;
    s.ReserveBkColor = View.Colors.Reserve.BkColor;
    s.HitColor = View.Colors.Hit.Color;
    s.HitBkColor = View.Colors.Hit.BkColor;
    s.Brackets = {TkdEditorBracket{QStringLiteral("/*"), QStringLiteral("*/"), View.CommentBracket.Color,
                                   View.CommentBracket.BkColor}};
    s.ReserveWordList = ReserveWordList;
}

void TkdMemoProp::AssignTo(TkdMemo *memo) const
{
    if (memo)
        memo->ApplyProp(*this);
}

void TkdMemoProp::Assign(const TkdMemo *memo)
{
    if (!memo)
        return;
    *this = memo->Prop();
    ReserveWordList = memo->ReserveWordList();
}

// ---------------------------------------------------------------------------------------------
// Editor

TkdMemo::TkdMemo(QWidget *parent) : QsciScintilla(parent)
{
    InstallFontSubstitutions();
    setUtf8(true);
    FLexer = new TkdSqlLexer(this);
    setLexer(FLexer);
    setMarginWidth(1, 0);
    setBraceMatching(QsciScintilla::SloppyBraceMatch);
    // The horizontal scroll range follows the longest line shown.
    SendScintilla(SCI_SETSCROLLWIDTH, 1UL);
    SendScintilla(SCI_SETSCROLLWIDTHTRACKING, 1UL);
    auto closeOnUserScroll = [this](int) { CloseCodeAssist(); };
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, closeOnUserScroll);
    connect(horizontalScrollBar(), &QScrollBar::actionTriggered, this, closeOnUserScroll);
    // The ruler repaints whenever the view scrolls, the caret moves or the zoom changes.
    FRuler = new TkdMemoRuler(this);
    connect(this, &QsciScintillaBase::SCN_UPDATEUI, FRuler, [this](int) { FRuler->FollowEditor(); });
    connect(this, &QsciScintillaBase::SCN_ZOOM, this, [this] { LayoutRuler(); });
    // Characters typed over a selection replace it without telling the editor's selection
    // flag, so hasSelectedText() went on answering true for an empty selection: running
    // "the selection, else the whole text" then ran nothing, and a failed statement was not
    // marked. An emptied selection is set again, which brings the flag up to date.
    connect(this, &QsciScintilla::textChanged, this, [this] {
        if (hasSelectedText() && SendScintilla(SCI_GETSELECTIONEMPTY))
            SendScintilla(SCI_SETEMPTYSELECTION, SendScintilla(SCI_GETCURRENTPOS));
    });
    // The line-number bar widens as the text reaches a line number with more digits.
    connect(this, &QsciScintilla::linesChanged, this, [this] { FitLineNumbers(); });
    ApplyProp(FProp);
}

void TkdMemo::FitLineNumbers()
{
    if (!FProp.Leftbar.Visible) {
        FLineNumberDigits = 0;
        setMarginWidth(0, 0);
        return;
    }
    // The bar's set width in digits, or the last line's number when that is longer, and one
    // digit's room besides.
    const int digits = qMax(qMax(1, FProp.Leftbar.Column), int(QString::number(qMax(1, lines())).size()));
    if (digits == FLineNumberDigits)
        return;
    FLineNumberDigits = digits;
    setMarginWidth(0, QString(digits + 1, QLatin1Char('9')));
}

TkdMemo::~TkdMemo()
{
    if (MacroList()) {
        if (MacroList()->Status() == TkdMacroStatus::msRecording)
            EndRec();
        if (MacroList()->Status() == TkdMacroStatus::msRunning)
            CancelExec();
    }
    if (CodeAssist) {
        CodeAssist->setEnabled(false);
        delete CodeAssist;
        CodeAssist = nullptr;
    }
}

std::function<void()> TkdMemo::KeepCaret()
{
    int anchorLine = 0, anchorIndex = 0, caretLine = 0, caretIndex = 0;
    lineIndexFromPosition(int(SendScintilla(SCI_GETANCHOR)), &anchorLine, &anchorIndex);
    getCursorPosition(&caretLine, &caretIndex);
    return [memo = QPointer<TkdMemo>(this), anchorLine, anchorIndex, caretLine, caretIndex] {
        if (memo)
            memo->setSelection(anchorLine, anchorIndex, caretLine, caretIndex);
    };
}

QString TkdMemo::selectedText() const
{
    // Asked without a buffer, SCI_GETSELTEXT gives the length of the text it writes; the
    // buffer holds one byte more, zeroed, so it ends whatever the version counts.
    const long size = SendScintilla(SCI_GETSELTEXT, 0ul, 0l);
    if (size <= 0)
        return QString();
    QByteArray bytes(qsizetype(size) + 1, '\0');
    SendScintilla(SCI_GETSELTEXT, 0ul, reinterpret_cast<long>(bytes.data()));
    return bytesAsText(bytes.constData());
}

void TkdMemo::SetReserveWordList(const QStringList &words)
{
    // One entry per word (compared without regard to case), sorted without regard to case.
    QStringList list = UniqueWordsCaseInsensitive(words);
    SortWordsCaseInsensitive(list);
    FReserveWordList = list;
    FProp.ReserveWordList = list;
    FLexer->SetWords(list);
    recolor();
}

void TkdMemo::SetFirstBracket(const QString &open, const QString &close)
{
    FLexer->SetBracket(open, close);
    recolor();
}

void TkdMemo::ApplyProp(const TkdMemoProp &prop)
{
    FProp = prop;
    QFont f(EditorFontFamily(prop.Font.Name));
    f.setPointSize(qMax(1, prop.Font.Size));
    f.setStyleHint(QFont::TypeWriter);
    f.setFixedPitch(true);
    const QColor fg = WinColorToQColor(prop.Font.Color).isValid() ? WinColorToQColor(prop.Font.Color)
                                                                   : QColor(Qt::black);
    const QColor bg = WinColorToQColor(prop.Color).isValid() ? WinColorToQColor(prop.Color)
                                                            : QColor(Qt::white);
    auto styled = [&](bool bold, bool italic, bool underline) {
        QFont g = f;
        g.setBold(bold);
        g.setItalic(italic);
        g.setUnderline(underline);
        return g;
    };
    FLexer->setDefaultFont(f);
    FLexer->setDefaultColor(fg);
    FLexer->setDefaultPaper(bg);
    // A style and its twin alike (TkdSqlLexer::StyleRun).
    auto setStyle = [this](int style, const QFont &font, const QColor &color, const QColor &paper) {
        for (int s : {style, style + TkdSqlLexer::StyleCount}) {
            FLexer->setFont(font, s);
            FLexer->setColor(color, s);
            FLexer->setPaper(paper, s);
        }
    };
    setStyle(TkdSqlLexer::Default, styled(prop.Font.Bold, prop.Font.Italic, prop.Font.Underline), fg, bg);
    const std::pair<int, const TFountainColor *> classes[] = {
        {TkdSqlLexer::Comment, &prop.View.Colors.Comment},
        {TkdSqlLexer::Literal, &prop.View.Colors.Str},
        {TkdSqlLexer::Reserved, &prop.View.Colors.Reserve}};
    for (const auto &[style, fc] : classes) {
        const QColor c = WinColorToQColor(fc->Color);
        const QColor b = WinColorToQColor(fc->BkColor);
        setStyle(style, styled(fc->Bold, fc->Italic, fc->Underline), c.isValid() ? c : fg, b.isValid() ? b : bg);
    }
    setPaper(bg);
    setColor(fg);
    setCaretForegroundColor(fg);

    setAutoIndent(prop.Caret.AutoIndent);
    setBackspaceUnindents(prop.Caret.BackSpaceUnIndent);
    setTabIndents(prop.Caret.TabIndent);
    setIndentationsUseTabs(!prop.Caret.SoftTab);
    setTabWidth(qMax(1, prop.Caret.TabSpaceCount));
    // Free caret: the caret may move past the end of a line into virtual space.
    SendScintilla(SCI_SETVIRTUALSPACEOPTIONS, (unsigned long)(prop.Caret.FreeCaret ? 3 : 1));

    setMarginType(0, QsciScintilla::NumberMargin);
    setMarginsFont(f);
    FLineNumberDigits = 0; // measured again in the font just set
    FitLineNumbers();
    const QColor lbBk = WinColorToQColor(prop.Leftbar.BkColor);
    const QColor lbFg = WinColorToQColor(prop.Leftbar.Color);
    if (lbBk.isValid())
        setMarginsBackgroundColor(lbBk);
    if (lbFg.isValid())
        setMarginsForegroundColor(lbFg);
    setMarginWidth(1, prop.Imagebar.Visible ? 16 : 0);
    SendScintilla(SCI_SETMARGINLEFT, 0UL, (long)prop.Margin.Left);

    // Marks (line ends, tabs, blanks, full-width blanks, end of text, caret-row underline)
    // are painted by the editor itself over the text (PaintMarks).
    setEolVisibility(false);
    setWhitespaceVisibility(QsciScintilla::WsInvisible);
    viewport()->update();
    const QColor hitBk = WinColorToQColor(prop.View.Colors.Hit.BkColor);
    if (hitBk.isValid())
        setSelectionBackgroundColor(hitBk.darker(110));

    setHorizontalScrollBarPolicy(prop.ScrollBarsBoth ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    // Dragging a selection to move it is the base editor's; without SelMove a press inside
    // the selection starts a new one instead (mousePressEvent).
    SetReserveWordList(prop.ReserveWordList);
    LayoutRuler();
}

void TkdMemo::LayoutRuler()
{
    if (!FRuler)
        return;
    const bool visible = FProp.Ruler.Visible;
    const int h = visible ? FRuler->sizeHint().height() : 0;
    setViewportMargins(0, h, 0, 0);
    if (visible) {
        const QRect vp = viewport()->geometry();
        FRuler->setGeometry(vp.x(), vp.y() - h, vp.width(), h);
        FRuler->show();
        FRuler->update();
    } else {
        FRuler->hide();
    }
}

// ---------------------------------------------------------------------------------------------
// Ruler

TkdMemoRuler::TkdMemoRuler(TkdMemo *memo) : QWidget(memo), FMemo(memo)
{
    setObjectName(QStringLiteral("Ruler"));
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QFont TkdMemoRuler::RulerFont() const
{
    QFont f = FMemo->Prop().Font.Name.isEmpty() ? font() : QFont(FMemo->Prop().Font.Name);
    f.setPixelSize(9);
    return f;
}

double TkdMemoRuler::ColumnWidth() const
{
    // The width of a half-width digit in the text's own style (zoom included), measured over
    // a hundred of them: the editor places characters at fractional positions.
    static const QByteArray digits(100, '0');
    const long w = FMemo->SendScintilla(QsciScintillaBase::SCI_TEXTWIDTH, (unsigned long)TkdSqlLexer::Default,
                                        digits.constData());
    return qMax(1.0, double(w) / 100.0);
}

int TkdMemoRuler::TextLeft() const
{
    int left = int(FMemo->SendScintilla(QsciScintillaBase::SCI_GETMARGINLEFT));
    for (int i = 0; i < 5; ++i)
        left += FMemo->marginWidth(i);
    return left;
}

int TkdMemoRuler::ColumnX(int column) const
{
    const int xOffset = int(FMemo->SendScintilla(QsciScintillaBase::SCI_GETXOFFSET));
    return TextLeft() - xOffset + qRound(column * ColumnWidth());
}

TkdMemoRuler::TShown TkdMemoRuler::Shown() const
{
    using B = QsciScintillaBase;
    TShown s;
    s.XOffset = FMemo->SendScintilla(B::SCI_GETXOFFSET);
    s.TextLeft = TextLeft();
    const long pos = FMemo->SendScintilla(B::SCI_GETCURRENTPOS);
    s.CaretX = FMemo->SendScintilla(B::SCI_POINTXFROMPOSITION, 0UL, pos) + s.XOffset;
    s.CaretVirtual = FMemo->SendScintilla(B::SCI_GETSELECTIONNCARETVIRTUALSPACE,
                                          (unsigned long)FMemo->SendScintilla(B::SCI_GETMAINSELECTION));
    return s;
}

void TkdMemoRuler::FollowEditor()
{
    if (isVisible() && Shown() != FPainted)
        update();
}

QSize TkdMemoRuler::sizeHint() const
{
    const QFontMetrics fm(RulerFont());
    return QSize(200, fm.height() + 7);
}

void TkdMemoRuler::paintEvent(QPaintEvent *)
{
    const TkdMemoProp::TRulerProp &r = FMemo->Prop().Ruler;
    QColor bg = WinColorToQColor(r.Colors.BkColor);
    QColor fg = WinColorToQColor(r.Colors.Color);
    QColor mark = WinColorToQColor(r.MarkColor);
    if (!bg.isValid())
        bg = palette().color(QPalette::Button);
    if (!fg.isValid())
        fg = palette().color(QPalette::ButtonText);
    if (!mark.isValid())
        mark = Qt::red;
    QPainter p(this);
    p.fillRect(rect(), bg);
    const int h = height();
    const int left = TextLeft();
    p.setPen(fg.lighter(180));
    p.drawLine(0, h - 1, width(), h - 1);
    p.setClipRect(QRect(left, 0, width() - left, h));

    // The column width is measured once a paint (a text measurement in the editor).
    FPainted = Shown();
    const double cw = ColumnWidth();
    const int gauge = r.GaugeRange == 8 ? 8 : 10;
    const int half = gauge / 2;
    const int x0 = left - int(FPainted.XOffset);
    const int first = qMax(0, int((left - x0) / cw) - 1);
    const int last = int((width() - x0) / cw) + 1;
    const QFont f = RulerFont();
    p.setFont(f);
    const QFontMetrics fm(f);
    p.setPen(fg);
    for (int c = first; c <= last; ++c) {
        const int x = x0 + qRound(c * cw);
        int tick = 2;
        if (c % gauge == 0)
            tick = h - 2;
        else if (c % half == 0)
            tick = 5;
        p.drawLine(x, h - 1 - tick, x, h - 1);
        if (c % gauge == 0 && c > 0)
            p.drawText(QPoint(x + 2, fm.ascent() + 1), QString::number(c));
    }
    // The caret's column: a marked cell at the caret's own position, so wide characters and
    // virtual space are shown where the caret really stands.
    const int cx = int(FPainted.CaretX - FPainted.XOffset) + qRound(double(FPainted.CaretVirtual) * cw);
    QColor cell = mark;
    cell.setAlpha(90);
    p.fillRect(QRect(cx, 0, qMax(1, qRound(cw)), h - 1), cell);
    p.setPen(mark);
    p.drawLine(cx, 0, cx, h - 1);
}

QString TkdMemo::RowText(int line) const
{
    QString row = text(line);
    while (row.endsWith(QLatin1Char('\n')) || row.endsWith(QLatin1Char('\r')))
        row.chop(1);
    return row;
}

bool TkdMemo::HasTextToRun() const
{
    const int bytes = length();
    if (bytes > 2)
        return true;
    const QString t = text();
    return !t.isEmpty() && t != QLatin1String("\r\n") && t != QLatin1String("\n");
}

bool TkdMemo::HasNonBlankText() const
{
    const int bytes = length();
    const auto *p = reinterpret_cast<const unsigned char *>(SendScintilla(SCI_GETCHARACTERPOINTER));
    bool other = false;
    for (int i = 0; i < bytes; ++i) {
        const unsigned char c = p[i];
        if (c >= 0x80)
            other = true; // white space beyond ASCII (an ideographic space) is judged below
        else if (c != ' ' && (c < '\t' || c > '\r'))
            return true;
    }
    return other && !text().trimmed().isEmpty();
}

bool TkdMemo::TextEquals(const QString &Text) const
{
    if (!isUtf8())
        return text() == Text;
    const QByteArray bytes = Text.toUtf8();
    if (bytes.size() != length())
        return false;
    const auto *p = reinterpret_cast<const char *>(SendScintilla(SCI_GETCHARACTERPOINTER));
    return bytes.isEmpty() || std::memcmp(p, bytes.constData(), size_t(bytes.size())) == 0;
}

int TkdMemo::CaretColumn() const
{
    int line = 0, index = 0;
    getCursorPosition(&line, &index);
    return index;
}

QPoint TkdMemo::CaretClientPos() const
{
    const long pos = SendScintilla(SCI_GETCURRENTPOS);
    const int x = int(SendScintilla(SCI_POINTXFROMPOSITION, 0UL, pos));
    const int y = int(SendScintilla(SCI_POINTYFROMPOSITION, 0UL, pos));
    return viewport()->mapTo(this, QPoint(x, y));
}

TAssistToken TkdMemo::GetCodeAssistTokenInfo() const
{
    int line = 0, index = 0;
    getCursorPosition(&line, &index);
    if (lines() == 0)
        return {};
    const QString row = RowText(line);
    return kdassist::CodeAssistToken(row, index);
}

void TkdMemo::CloseCodeAssist(bool takeFocus)
{
    if (!CodeAssist)
        return;
    TkdCodeAssist *popup = CodeAssist;
    CodeAssist = nullptr;
    CASize.Width = popup->width();
    CASize.Height = popup->height();
    CASize.ColumnWidth = {popup->columnWidth(0), popup->columnWidth(1)};
    // Disabled first, so that its own loss of focus does nothing while it goes.
    popup->setEnabled(false);
    popup->hide();
    popup->deleteLater();
    if (takeFocus && isVisible())
        setFocus();
}

void TkdMemo::MultiLineSelect(int SP, int EP)
{
    if (lines() == 0)
        return;
    SP = qBound(0, SP, lines() - 1);
    EP = qBound(SP, EP, lines() - 1);
    if (EP + 1 < lines())
        setSelection(SP, 0, EP + 1, 0);
    else
        setSelection(SP, 0, EP, text(EP).size());
}

void TkdMemo::BeginUpdate()
{
    if (FUpdateCount++ == 0)
        viewport()->setUpdatesEnabled(false);
}

void TkdMemo::EndUpdate()
{
    if (FUpdateCount == 0)
        return;
    if (--FUpdateCount == 0) {
        viewport()->setUpdatesEnabled(true);
        viewport()->update();
    }
}

void TkdMemo::Jump(int Line)
{
    setFocus();
    const int n = lines();
    // Context below and above the target first, so that it ends up in the middle.
    if (Line + 9 >= 0 && Line + 9 < n) {
        setCursorPosition(Line + 9, 0);
        ensureCursorVisible();
    }
    if (Line - 11 >= 0 && Line - 11 < n) {
        setCursorPosition(Line - 11, 0);
        ensureCursorVisible();
    }
    setCursorPosition(qBound(0, Line - 1, qMax(0, n - 1)), 0);
    ensureCursorVisible();
}

void TkdMemo::SetSelIndex(int StartRow, int SelIndex)
{
    if (lines() == 0)
        return;
    StartRow = qBound(0, StartRow, lines() - 1);
    long pos = positionFromLineIndex(StartRow, 0);
    if (SelIndex > 0) {
        const long moved = SendScintilla(SCI_POSITIONRELATIVE, (unsigned long)pos, (long)SelIndex);
        pos = moved > 0 ? moved : SendScintilla(SCI_GETLENGTH);
    }
    int line = 0, index = 0;
    lineIndexFromPosition(int(pos), &line, &index);
    setCursorPosition(line, index);
}

void TkdMemo::SelectWordFromCaret()
{
    int line = 0, index = 0;
    getCursorPosition(&line, &index);
    if (lines() == 0)
        return;
    const QString row = RowText(line);
    int s = 0, n = 0;
    if (kdassist::WordAt(row, index, &s, &n))
        setSelection(line, s, line, s + n);
}

void TkdMemo::SelectWordFromCaretStatsPack()
{
    int line = 0, index = 0;
    getCursorPosition(&line, &index);
    if (lines() == 0)
        return;
    const QString row = RowText(line);
    // Plain tokens of the line: runs of word characters, and single other characters.
    int i = 0;
    while (i < row.size()) {
        int j = i + 1;
        if (kdassist::IsStatsPackChar(row.at(i)) || row.at(i).isLetterOrNumber())
            while (j < row.size() && (row.at(j).isLetterOrNumber() || row.at(j) == QLatin1Char('_')))
                ++j;
        const QString t = kdassist::TokenStringStatsPack(row, i, j - i);
        if (i <= index && i + t.size() - 1 >= index) {
            const int n = t.startsWith(QLatin1Char(' ')) ? t.size() - 1 : t.size();
            setSelection(line, i, line, i + n);
            return;
        }
        i = j;
    }
}

void TkdMemo::UndoMessage(int wParam)
{
    if (isReadOnly())
        return;
    if (wParam == 1)
        redo();
    else
        undo();
}

void TkdMemo::paste()
{
    if (!PasteFrom(QClipboard::Clipboard))
        QsciScintilla::paste();
}

bool TkdMemo::PasteFrom(QClipboard::Mode Mode)
{
    // The base editor's paste makes every line end of the text the editor's own, inside
    // literals and quoted names too, whatever SCI_SETPASTECONVERTENDINGS says: a statement
    // copied with 'a⏎b' written with CR LF was run with LF. The text goes in as it is instead.
    if (isReadOnly())
        return true;
    const QMimeData *source = QApplication::clipboard()->mimeData(Mode);
    if (!source || !canInsertFromMimeData(source))
        return true;
    bool rectangular = false;
    const QByteArray bytes = fromMimeData(source, rectangular);
    // A box of text (copied from a box selection) and a paste over a box or several selections
    // are laid out by rows: the base editor's.
    if (rectangular || SendScintilla(SCI_SELECTIONISRECTANGLE) || SendScintilla(SCI_GETSELECTIONS) > 1)
        return false;
    // A selection starting in the space past its line's end (free caret) gets blanks up to
    // there first, as the base editor's paste gives it.
    const unsigned long main = (unsigned long)SendScintilla(SCI_GETMAINSELECTION);
    const long caret = SendScintilla(SCI_GETSELECTIONNCARET, main);
    const long anchor = SendScintilla(SCI_GETSELECTIONNANCHOR, main);
    const long caretSpace = SendScintilla(SCI_GETSELECTIONNCARETVIRTUALSPACE, main);
    const long anchorSpace = SendScintilla(SCI_GETSELECTIONNANCHORVIRTUALSPACE, main);
    const long startSpace = caret < anchor || (caret == anchor && caretSpace <= anchorSpace) ? caretSpace : anchorSpace;
    const QByteArray text = QByteArray(qsizetype(qMax(0L, startSpace)), ' ') + bytes;
    // The base editor lays a line out whole, measuring every character, once it shows any of
    // it: for a line of megabytes that takes seconds to tens of seconds, and the window
    // answers nothing meanwhile. Asked first; No leaves the text as it was.
    const qsizetype longest = LongestPastedLine(text);
    if (longest > LongPasteLine
        && ShowMessageBox(QStringLiteral("貼り付けるテキストには %1 バイトの行があります。\n"
                                         "長い行の表示には時間がかかり、その間は操作できません。\n"
                                         "貼り付けますか？")
                              .arg(QLocale(QLocale::Japanese).toString(qlonglong(longest))),
                          MB_YESNO | MB_ICONQUESTION)
            != IDYES)
        return true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    beginUndoAction();
    SendScintilla(SCI_REPLACESEL, 0UL, "");
    const long start = SendScintilla(SCI_GETCURRENTPOS);
    // By length: the text may hold a NUL character, as the base editor's paste takes it.
    SendScintilla(SCI_ADDTEXT, (unsigned long)text.size(), text.constData());
    endUndoAction();
    // Coloured before the caret is brought into view: scrolling lays the caret's line out,
    // and colouring it afterwards changed its styles and laid it out a second time (twice the
    // wait on a long line).
    SendScintilla(SCI_COLOURISE, (unsigned long)start, SendScintilla(SCI_GETCURRENTPOS));
    SendScintilla(SCI_SCROLLCARET);
    QApplication::restoreOverrideCursor();
    return true;
}

qsizetype TkdMemo::LongestPastedLine(const QByteArray &text) const
{
    // The first and the last piece of the text join the text before and after the selection
    // on their lines.
    const long selStart = SendScintilla(SCI_GETSELECTIONSTART);
    const long selEnd = SendScintilla(SCI_GETSELECTIONEND);
    const long before = selStart - SendScintilla(SCI_POSITIONFROMLINE, SendScintilla(SCI_LINEFROMPOSITION, selStart));
    const long after = SendScintilla(SCI_GETLINEENDPOSITION, SendScintilla(SCI_LINEFROMPOSITION, selEnd)) - selEnd;
    qsizetype longest = 0, piece = before;
    const char *p = text.constData();
    const char *const end = p + text.size();
    while (p < end) {
        const char *brk = p;
        while (brk < end && *brk != '\n' && *brk != '\r')
            ++brk;
        piece += brk - p;
        if (brk == end)
            break;
        longest = qMax(longest, piece);
        piece = 0;
        p = brk + 1;
    }
    return qMax(longest, piece + after);
}

void TkdMemo::ConvertSelCase(bool upper)
{
    if (isReadOnly() || !hasSelectedText() || lines() == 0)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    int lf = 0, if_ = 0, lt = 0, it = 0;
    getSelection(&lf, &if_, &lt, &it);
    const QString sel = selectedText();
    const QString conv = kdassist::ConvertCase(sel, upper);
    if (conv != sel) {
        // One undo step, so the conversion can be taken back like any other edit.
        beginUndoAction();
        replaceSelectedText(conv);
        endUndoAction();
        setSelection(lf, if_, lt, it);
    }
    ensureCursorVisible();
    viewport()->update();
    QApplication::restoreOverrideCursor();
}

void TkdMemo::SelCommentOut()
{
    if (isReadOnly() || lines() == 0)
        return;
    kdassist::TCommentToggle opt;
    opt.TabWidth = tabWidth();
    // Wrapped lines wrap only on screen here; every line may be changed.
    opt.WrapByte = 0;
    int first = 0, last = 0, caretLine = 0, caretIndex = 0;
    getCursorPosition(&caretLine, &caretIndex);
    const bool rect = SendScintilla(SCI_SELECTIONISRECTANGLE) != 0;
    const bool hadSel = hasSelectedText();
    if (rect) {
        const long a = SendScintilla(SCI_GETRECTANGULARSELECTIONANCHOR);
        const long c = SendScintilla(SCI_GETRECTANGULARSELECTIONCARET);
        int la = 0, ia = 0, lc = 0, ic = 0;
        lineIndexFromPosition(int(a), &la, &ia);
        lineIndexFromPosition(int(c), &lc, &ic);
        first = qMin(la, lc);
        last = qMin(qMax(la, lc), lines() - 1);
        opt.BoxMode = true;
        opt.BoxLeft = qMin(ia, ic);
    } else if (hadSel) {
        int lf = 0, if_ = 0, lt = 0, it = 0;
        getSelection(&lf, &if_, &lt, &it);
        first = lf;
        last = (it == 0 && lt > lf) ? lt - 1 : lt;
    } else {
        first = last = caretLine;
    }
    QStringList rows;
    for (int l = first; l <= last; ++l) {
        rows << RowText(l);
    }
    const QStringList out = kdassist::ToggleLineComments(rows, opt);
    if (out == rows)
        return;
    beginUndoAction();
    setSelection(first, 0, last, rows.last().size());
    QString eol = QStringLiteral("\n");
    if (eolMode() == QsciScintilla::EolWindows)
        eol = QStringLiteral("\r\n");
    else if (eolMode() == QsciScintilla::EolMac)
        eol = QStringLiteral("\r");
    replaceSelectedText(out.join(eol));
    endUndoAction();
    if (hadSel || rect) {
        setSelection(first, 0, last, out.last().size());
    } else {
        const int delta = out.first().size() - rows.first().size();
        setCursorPosition(caretLine, qBound(0, caretIndex + delta, int(out.first().size())));
    }
}

// ---------------------------------------------------------------------------------------------
// Events

namespace {
// Whether the shortcut of `action` can fire while `target` has the focus: actions bound to
// one widget (the object list's Del, Enter) reach only that widget (and its children).
bool ShortcutReaches(const QAction *action, const QWidget *target)
{
    const Qt::ShortcutContext context = action->shortcutContext();
    if (context != Qt::WidgetShortcut && context != Qt::WidgetWithChildrenShortcut)
        return true;
    for (const QObject *o : action->associatedObjects()) {
        const auto *w = qobject_cast<const QWidget *>(o);
        if (w == target || (w && context == Qt::WidgetWithChildrenShortcut && w->isAncestorOf(target)))
            return true;
    }
    return false;
}

// The base editor's standard key map as every editor starts with it: command, key and
// alternate key (read once from an editor made for the purpose).
const QHash<int, std::pair<int, int>> &DefaultEditorKeys()
{
    static const QHash<int, std::pair<int, int>> keys = [] {
        QHash<int, std::pair<int, int>> k;
        QsciScintilla probe;
        for (const QsciCommand *c : probe.standardCommands()->commands())
            k.insert(int(c->command()), {c->key(), c->alternateKey()});
        return k;
    }();
    return keys;
}

// Takes away the editor's own key bindings (the base editor's standard commands: zoom, line
// transpose, its own copy and undo, ...) for every key that a command of the program reaching
// the editor carries, and gives back the others: a program key such as Ctrl+- (comment) is
// never shadowed by the editor's default (zoom out), which the editor would otherwise claim
// before any shortcut of the window. Run whenever the editor takes the focus, so it follows
// changed shortcuts and the window the editor stands in.
void YieldCommandKeys(QsciScintilla *editor)
{
    // The keys of the commands of the editor's window (its menus, tool bars, the main
    // window's actions for an editor inside it), enabled or not: a key means the same
    // command whether it can run now or not.
    QSet<int> taken;
    QWidget *top = editor->window();
    QList<QAction *> actions = top->findChildren<QAction *>();
    actions += top->actions();
    for (const QAction *a : std::as_const(actions)) {
        if (!ShortcutReaches(a, editor))
            continue;
        for (const QKeySequence &seq : a->shortcuts())
            if (seq.count() == 1)
                taken.insert(seq[0].toCombined());
    }
    const QHash<int, std::pair<int, int>> &defaults = DefaultEditorKeys();
    for (QsciCommand *c : editor->standardCommands()->commands()) {
        const auto found = defaults.constFind(int(c->command()));
        if (found == defaults.constEnd())
            continue;
        const int key = taken.contains(found->first) ? 0 : found->first;
        const int alternate = taken.contains(found->second) ? 0 : found->second;
        if (c->key() != key)
            c->setKey(key);
        if (c->alternateKey() != alternate)
            c->setAlternateKey(alternate);
    }
}
} // namespace

bool TkdMemo::event(QEvent *e)
{
    if (e->type() == QEvent::FocusIn)
        YieldCommandKeys(this);
    if (MacroList() && MacroList()->Status() == TkdMacroStatus::msRecording) {
        if (e->type() == QEvent::ShortcutOverride) {
            // Recorded here, before any shortcut can swallow the key; the key press that
            // follows when no shortcut took it is then not recorded a second time.
            auto *k = static_cast<QKeyEvent *>(e);
            const int key = k->key();
            if (key != Qt::Key_unknown && key != 0 && !IsModifierKey(key) && !IsMacroControlKey(this, k)) {
                MacroList()->Add(e);
                FOverridePending = true;
                FOverrideKey = k->key();
                FOverrideMods = k->modifiers();
            }
        } else if (e->type() == QEvent::KeyPress) {
            auto *k = static_cast<QKeyEvent *>(e);
            const int key = k->key();
            if (FOverridePending && FOverrideKey == key && FOverrideMods == k->modifiers())
                FOverridePending = false;
            else if (!IsModifierKey(key) && !IsMacroControlKey(this, k))
                MacroList()->Add(e);
        }
    }
    return QsciScintilla::event(e);
}

void TkdMemo::inputMethodEvent(QInputMethodEvent *e)
{
    if (MacroList() && MacroList()->Status() == TkdMacroStatus::msRecording)
        MacroList()->Add(e);
    QsciScintilla::inputMethodEvent(e);
}

void TkdMemo::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_F6) {
        SendCodeAssistRequest();
        e->accept();
        return;
    }
    // The editor's own paste keys (Ctrl+V, Shift+Insert; those a command of the window took
    // are the command's) paste the text as it is (paste()).
    if (const QsciCommand *pasteKeys = standardCommands()->find(QsciCommand::Paste)) {
        const int key = int(e->key())
            | int(e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        if ((pasteKeys->key() != 0 && key == pasteKeys->key())
            || (pasteKeys->alternateKey() != 0 && key == pasteKeys->alternateKey())) {
            paste();
            e->accept();
            return;
        }
    }
    // Without NextLine the caret stops at the end of a line instead of moving on to the start
    // of the next (with FreeCaret it goes on into the space after the line, as the base
    // editor does).
    if (e->key() == Qt::Key_Right && !FProp.Caret.NextLine && !FProp.Caret.FreeCaret
        && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        && ((e->modifiers() & Qt::ShiftModifier) || !hasSelectedText())) {
        int line = 0, index = 0;
        getCursorPosition(&line, &index);
        if (index >= RowText(line).size()) {
            e->accept();
            return;
        }
    }
    QsciScintilla::keyPressEvent(e);
}

void TkdMemo::SendCodeAssistRequest()
{
    const QPoint p = CaretClientPos();
    TCodeAssistEvent ev(this, p.x(), p.y());
    ev.ignore();
    if (FAssistOwner) {
        QCoreApplication::sendEvent(FAssistOwner, &ev);
        return;
    }
    // The nearest enclosing window that handles the request (it accepts the event).
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        QCoreApplication::sendEvent(w, &ev);
        if (ev.isAccepted())
            return;
    }
}

void TkdMemo::mousePressEvent(QMouseEvent *e)
{
    CloseCodeAssist();
    if (e->button() == Qt::MiddleButton && QApplication::clipboard()->supportsSelection()) {
        // The X11 selection goes in where the middle button was pressed, as the base editor
        // puts it, through the editor's own paste: its line ends stay as they were copied.
        setFocus(Qt::MouseFocusReason);
        const QPoint pt = e->position().toPoint();
        const long pos = SendScintilla(SCI_POSITIONFROMPOINT, (unsigned long)pt.x(), (long)pt.y());
        SendScintilla(SCI_SETEMPTYSELECTION, (unsigned long)pos);
        if (PasteFrom(QClipboard::Selection)) {
            e->accept();
            return;
        }
    }
    // Without SelMove a selection cannot be dragged: a plain press inside it drops it, so the
    // base editor starts a new selection at the point instead of a drag.
    if (!FProp.Caret.SelMove && e->button() == Qt::LeftButton && !(e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))
        && hasSelectedText()) {
        const QPoint pt = e->position().toPoint();
        const long pos = SendScintilla(SCI_POSITIONFROMPOINTCLOSE, (unsigned long)pt.x(), (long)pt.y());
        const long from = SendScintilla(SCI_GETSELECTIONSTART);
        const long to = SendScintilla(SCI_GETSELECTIONEND);
        if (pos >= 0 && pos >= from && pos < to)
            SendScintilla(SCI_SETEMPTYSELECTION, (unsigned long)pos);
    }
    QsciScintilla::mousePressEvent(e);
}

void TkdMemo::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() == Qt::RightButton)
        CloseCodeAssist();
    QsciScintilla::mouseReleaseEvent(e);
}

void TkdMemo::mouseDoubleClickEvent(QMouseEvent *e)
{
    // The first press already put the caret at the nearest character boundary; the word
    // rule of this editor takes the place of the base editor's word selection.
    if (e->button() == Qt::LeftButton) {
        SelectWordFromCaret();
        e->accept();
        return;
    }
    QsciScintilla::mouseDoubleClickEvent(e);
}

void TkdMemo::wheelEvent(QWheelEvent *e)
{
    const int dy = e->angleDelta().y();
    if (dy == 0 || (e->modifiers() & Qt::ControlModifier)) {
        QsciScintilla::wheelEvent(e);
        return;
    }
    // One row per wheel step.
    FWheelRemainder += dy;
    const int steps = FWheelRemainder / 120;
    FWheelRemainder -= steps * 120;
    if (steps != 0) {
        const int top = int(SendScintilla(SCI_GETFIRSTVISIBLELINE));
        SendScintilla(SCI_SETFIRSTVISIBLELINE, (unsigned long)qMax(0, top - steps));
    }
    e->accept();
}

void TkdMemo::paintEvent(QPaintEvent *e)
{
    QsciScintilla::paintEvent(e);
    PaintMarks(e->rect());
}

void TkdMemo::PaintMarks(const QRect &area)
{
    FMarksWork = TPaintWork();
    const TkdMemoProp::TMarksProp &m = FProp.Marks;
    const QColor ret = m.RetMark.Visible ? WinColorToQColor(m.RetMark.Color) : QColor();
    const QColor eof = m.EofMark.Visible ? WinColorToQColor(m.EofMark.Color) : QColor();
    const QColor tab = m.TabMark.Visible ? WinColorToQColor(m.TabMark.Color) : QColor();
    const QColor half = m.SemiSpaceMark.Visible ? WinColorToQColor(m.SemiSpaceMark.Color) : QColor();
    const QColor full = m.SpaceMark.Visible ? WinColorToQColor(m.SpaceMark.Color) : QColor();
    const QColor under = m.Underline.Visible ? WinColorToQColor(m.Underline.Color) : QColor();
    if (!ret.isValid() && !eof.isValid() && !tab.isValid() && !half.isValid() && !full.isValid()
        && !under.isValid())
        return;
    // Every question to the editor goes through here, so that a paint's work can be counted.
    auto ask = [this](unsigned int msg, unsigned long w = 0, long l = 0) {
        ++FMarksWork.EditorCalls;
        return SendScintilla(msg, w, l);
    };
    int textLeft = int(ask(SCI_GETMARGINLEFT));
    for (int i = 0; i < 5; ++i)
        textLeft += marginWidth(i);
    // Only what the paint covers of the text area: the caret's blinking repaints its row, a
    // scroll step the strip that came into view. A line is never walked beyond what is shown,
    // however long it is.
    const QRect clip = area.intersected(QRect(textLeft, 0, viewport()->width() - textLeft, viewport()->height()));
    if (clip.isEmpty())
        return;
    QPainter p(viewport());
    p.setClipRect(clip);
    const int first = int(ask(SCI_GETFIRSTVISIBLELINE));
    const int shown = int(ask(SCI_LINESONSCREEN)) + 1;
    const int n = lines();
    const int displayLines = int(ask(SCI_VISIBLEFROMDOCLINE, (unsigned long)(n - 1)) + ask(SCI_WRAPCOUNT, (unsigned long)(n - 1)));
    const int h = qMax(1, int(ask(SCI_TEXTHEIGHT, 0UL)));
    const long caretPos = ask(SCI_GETCURRENTPOS);
    const int caretLine = int(ask(SCI_LINEFROMPOSITION, (unsigned long)caretPos));
    const bool blanks = tab.isValid() || half.isValid() || full.isValid();
    // Each display row in the painted area (a wrapped line has several).
    for (int v = first + clip.top() / h; v < first + shown && v <= first + clip.bottom() / h && v < displayLines; ++v) {
        const int line = int(ask(SCI_DOCLINEFROMVISIBLE, (unsigned long)v));
        if (line >= n)
            break;
        const int top = (v - first) * h;
        const int mid = top + h / 2;
        const long lineStart = ask(SCI_POSITIONFROMLINE, (unsigned long)line);
        const long lineEnd = ask(SCI_GETLINEENDPOSITION, (unsigned long)line);
        if (blanks && lineEnd > lineStart) {
            // The characters of the row between the painted area's edges, one more on each
            // side for a cell that is partly inside.
            long from = qBound(lineStart, ask(SCI_POSITIONFROMPOINT, (unsigned long)clip.left(), mid), lineEnd);
            long to = qBound(lineStart, ask(SCI_POSITIONFROMPOINT, (unsigned long)clip.right(), mid), lineEnd);
            if (from > lineStart)
                from = ask(SCI_POSITIONBEFORE, (unsigned long)from);
            if (to < lineEnd)
                to = ask(SCI_POSITIONAFTER, (unsigned long)to);
            ++FMarksWork.EditorCalls;
            const QString shownText = text(int(from), int(to));
            FMarksWork.Characters += shownText.size();
            long pos = from;
            for (qsizetype i = 0; i < shownText.size(); ++i) {
                const QChar c = shownText.at(i);
                // The character's bytes in the editor's UTF-8.
                const int bytes = c.unicode() < 0x80 ? 1 : c.unicode() < 0x800 ? 2 : c.isHighSurrogate() ? 4 : 3;
                if ((c == QLatin1Char('\t') && tab.isValid()) || (c == QLatin1Char(' ') && half.isValid())
                    || (c.unicode() == 0x3000 && full.isValid())) {
                    const int x0 = int(ask(SCI_POINTXFROMPOSITION, 0UL, pos));
                    const int x1 = int(ask(SCI_POINTXFROMPOSITION, 0UL, pos + bytes));
                    const int y = int(ask(SCI_POINTYFROMPOSITION, 0UL, pos));
                    if (y == top) { // on this row (a wrapped line's other rows are painted as theirs)
                        const QRect cell(x0, top, qMax(2, x1 - x0), h);
                        if (c == QLatin1Char('\t')) {
                            p.setPen(tab);
                            const int cy = cell.center().y();
                            p.drawLine(cell.left() + 2, cy, cell.left() + 8, cy);
                            p.drawLine(cell.left() + 5, cy - 3, cell.left() + 8, cy);
                            p.drawLine(cell.left() + 5, cy + 3, cell.left() + 8, cy);
                        } else if (c == QLatin1Char(' ')) {
                            p.setPen(half);
                            p.drawPoint(cell.center());
                        } else {
                            p.setPen(QPen(full, 1, Qt::DotLine));
                            p.drawRect(cell.adjusted(2, 3, -3, -3));
                        }
                    }
                }
                if (c.isHighSurrogate())
                    ++i;
                pos += bytes;
            }
        }
        // The line's end, where it stands on this row.
        const bool last = line == n - 1;
        if ((!last && ret.isValid()) || (last && eof.isValid())) {
            const int yEnd = int(ask(SCI_POINTYFROMPOSITION, 0UL, lineEnd));
            const int xEnd = int(ask(SCI_POINTXFROMPOSITION, 0UL, lineEnd));
            if (yEnd == top) {
                if (!last) {
                    // A small bent arrow after the last character of the line.
                    p.setPen(ret);
                    const int x = xEnd + 3, y = mid;
                    p.drawLine(x + 6, top + 4, x + 6, y);
                    p.drawLine(x + 6, y, x, y);
                    p.drawLine(x, y, x + 3, y - 3);
                    p.drawLine(x, y, x + 3, y + 3);
                } else {
                    p.setPen(eof);
                    QFont f = font();
                    f.setPointSizeF(qMax(6.0, f.pointSizeF() * 0.8));
                    p.setFont(f);
                    p.drawText(QRect(xEnd + 3, top, 80, h), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("[EOF]"));
                }
            }
        }
        if (line == caretLine && under.isValid() && int(ask(SCI_POINTYFROMPOSITION, 0UL, caretPos)) == top) {
            p.setPen(under);
            p.drawLine(textLeft, top + h - 1, viewport()->width(), top + h - 1);
        }
    }
}

void TkdMemo::resizeEvent(QResizeEvent *e)
{
    CloseCodeAssist();
    QsciScintilla::resizeEvent(e);
    LayoutRuler();
}

void TkdMemo::focusOutEvent(QFocusEvent *e)
{
    if (CodeAssist && CodeAssist->isEnabled()) {
        QWidget *f = QApplication::focusWidget();
        const bool toPopup = f && (f == CodeAssist || CodeAssist->isAncestorOf(f));
        // The focus went elsewhere: it stays there.
        if (!toPopup && f != this)
            CloseCodeAssist(false);
    }
    QsciScintilla::focusOutEvent(e);
}

// ---------------------------------------------------------------------------------------------
// Keyboard macros

void TkdMemo::BeginRec()
{
    if (!MacroList())
        return;
    const TkdMacroStatus s = MacroList()->Status();
    if (s == TkdMacroStatus::msRecording || s == TkdMacroStatus::msRunning)
        return;
    MacroList()->Clear();
    FOverridePending = false;
    MacroList()->SetStatus(TkdMacroStatus::msRecording);
}

void TkdMemo::EndRec()
{
    if (MacroList() && MacroList()->Status() == TkdMacroStatus::msRecording)
        MacroList()->SetStatus(TkdMacroStatus::msWaiting);
}

void TkdMemo::CancelRec()
{
    if (!MacroList() || MacroList()->Status() != TkdMacroStatus::msRecording)
        return;
    EndRec();
    MacroList()->Clear();
    MacroList()->SetStatus(TkdMacroStatus::msNone);
}

void TkdMemo::CancelExec()
{
    if (MacroList() && MacroList()->Status() == TkdMacroStatus::msRunning)
        MacroList()->SetStatus(TkdMacroStatus::msWaiting);
}

void TkdMemo::Execute()
{
    TkdMacroList *list = MacroList();
    if (!list || list->Status() != TkdMacroStatus::msWaiting || list->Count() == 0)
        return;
    QPointer<TkdMemo> self(this);
    list->SetStatus(TkdMacroStatus::msRunning);
    try {
        for (int i = 0; i < list->Count(); ++i) {
            PlayRecord(i);
            // The editor closed or the playback was cancelled while the input ran.
            if (!self || list->Status() != TkdMacroStatus::msRunning)
                break;
        }
    } catch (...) {
        list->SetStatus(TkdMacroStatus::msWaiting);
        throw;
    }
    list->SetStatus(TkdMacroStatus::msWaiting);
}

void TkdMemo::PlayRecord(int index)
{
    const TKeyMacroData d = MacroList()->Item(index);
    if (d.Msg == QEvent::InputMethod) {
        QInputMethodEvent ev;
        ev.setCommitString(d.Text);
        QCoreApplication::sendEvent(this, &ev);
        return;
    }
    Qt::KeyboardModifiers mods;
    if (d.Shift)
        mods |= Qt::ShiftModifier;
    if (d.Ctrl)
        mods |= Qt::ControlModifier;
    if (d.Alt)
        mods |= Qt::AltModifier;
    // As with typed keys: the editor first says whether it wants the key itself; otherwise an
    // enabled action of the window with that shortcut takes it.
    QKeyEvent over(QEvent::ShortcutOverride, d.CharCode, mods, d.Text, d.AutoRepeat);
    over.ignore();
    QCoreApplication::sendEvent(this, &over);
    if (!over.isAccepted()) {
        const QKeySequence seq(QKeyCombination(mods, Qt::Key(d.CharCode)));
        const QList<QAction *> actions = window()->findChildren<QAction *>();
        for (QAction *a : actions) {
            if (a->isEnabled() && a->shortcuts().contains(seq)) {
                a->trigger();
                return;
            }
        }
    }
    QKeyEvent press(QEvent::KeyPress, d.CharCode, mods, d.Text, d.AutoRepeat);
    QCoreApplication::sendEvent(this, &press);
    QKeyEvent release(QEvent::KeyRelease, d.CharCode, mods, d.Text, d.AutoRepeat);
    QCoreApplication::sendEvent(this, &release);
}

void TkdMemo::SetMacroList(TkdMacroList *l)
{
    FMacroList = l;
    FMacroAlive = l ? l->Alive() : std::weak_ptr<const bool>();
}
