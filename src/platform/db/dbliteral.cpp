/*
 * Turns array and row literals into LiteralNode trees and writes such trees back as text. Reading
 * goes one layer of quoting at a time: a scan of the outer literal leaves its parts as unescaped
 * text, and the typed reader scans that text again where the shape says it is a row or an array.
 * Writing runs the other way, composing the inner value first and then quoting its whole text for
 * the container around it. Malformed input gives nullopt, not a partly filled node. No state
 * outlives a call, and the nodes own their text.
 */
#include "platform/db/dbliteral.h"

#include <algorithm>

namespace db {

namespace {

// The blanks the server skips around array elements and quotes in its literals (ASCII only:
// it looks at bytes, and no byte of a multi-byte character is one of these).
bool isBlank(QChar c)
{
    const char16_t u = c.unicode();
    return u == u' ' || u == u'\t' || u == u'\n' || u == u'\r' || u == u'\v' || u == u'\f';
}

// A NULL node is written as a null QString, so an empty scalar must stay non-null for callers to
// tell the two apart.
QString nonNull(QString AText)
{
    // An empty element is a value, not NULL: its text must not be a null QString.
    if (AText.isNull())
        AText = QString(QLatin1String(""));
    return AText;
}

// Recursive descent over one array literal, with FPos as the only moving state. It is good for a
// single Read(), since FPos is not set back. The text is held as a view and must outlive the
// reader.
class ArrayReader
{
public:
    ArrayReader(QStringView AText, QChar ADelimiter) : FText(AText), FDelimiter(ADelimiter) {}

    // Takes optional bounds, then one outermost brace level, then demands the end of the text, so
    // "{a}x" is refused.
    std::optional<LiteralNode> Read()
    {
        SkipBlanks();
        std::vector<int> lower;
        if (Peek() == u'[') {
            // Explicit bounds: "[lo:hi]" or "[hi]" per dimension, then "=".
            while (Peek() == u'[') {
                ++FPos;
                std::optional<int> first = ReadInt();
                if (!first)
                    return std::nullopt;
                // "[5]" gives only an upper bound, so the lower one is 1; in "[2:3]" the first
                // number turns out to be the lower bound.
                int lo = 1;
                if (Peek() == u':') {
                    ++FPos;
                    // The upper bound must be a number but is not kept: composeArray works it out
                    // again from the number of items.
                    if (!ReadInt())
                        return std::nullopt;
                    lo = *first;
                }
                if (Peek() != u']')
                    return std::nullopt;
                ++FPos;
                lower.push_back(lo);
                SkipBlanks();
            }
            if (Peek() != u'=')
                return std::nullopt;
            ++FPos;
            SkipBlanks();
        }
        if (Peek() != u'{')
            return std::nullopt;
        ++FPos;
        std::optional<LiteralNode> node = ReadLevel();
        if (!node)
            return std::nullopt;
        SkipBlanks();
        if (FPos != FText.size())
            return std::nullopt;
        // Bounds that are all 1 are dropped, so "[1:2]={a,b}" and "{a,b}" give equal nodes and
        // both are written without bounds.
        if (std::any_of(lower.begin(), lower.end(), [](int b) { return b != 1; }))
            node->lowerBounds = lower;
        return node;
    }

private:
    // Past the end this gives the null character, which matches no bracket or brace, so the
    // callers' comparisons fail there without a length check of their own.
    QChar Peek() const { return FPos < FText.size() ? FText[FPos] : QChar(); }
    void SkipBlanks()
    {
        while (FPos < FText.size() && isBlank(FText[FPos]))
            ++FPos;
    }
    // Reads a signed number with blanks allowed on both sides. No digits, a lone sign or a value
    // beyond int makes toInt report failure, which refuses the whole literal.
    std::optional<int> ReadInt()
    {
        SkipBlanks();
        const qsizetype start = FPos;
        if (Peek() == u'-' || Peek() == u'+')
            ++FPos;
        while (FPos < FText.size() && FText[FPos].isDigit())
            ++FPos;
        bool ok = false;
        const int v = FText.mid(start, FPos - start).toInt(&ok);
        SkipBlanks();
        return ok ? std::optional<int>(v) : std::nullopt;
    }

    // After "{": elements up to the matching "}".
    std::optional<LiteralNode> ReadLevel()
    {
        LiteralNode node;
        node.kind = LiteralNode::Kind::Array;
        SkipBlanks();
        // "{}" is accepted only here, before the loop. After a delimiter an element must follow,
        // so "{a,}" fails in ReadElement.
        if (Peek() == u'}') {
            ++FPos;
            return node;
        }
        for (;;) {
            SkipBlanks();
            // A brace opens a further dimension only when unquoted at the start of an element; "{"
            // in quotes is text and goes to ReadElement.
            if (Peek() == u'{') {
                ++FPos;
                std::optional<LiteralNode> sub = ReadLevel();
                if (!sub)
                    return std::nullopt;
                node.items.push_back(std::move(*sub));
            } else {
                std::optional<LiteralNode> element = ReadElement();
                if (!element)
                    return std::nullopt;
                node.items.push_back(std::move(*element));
            }
            SkipBlanks();
            // The delimiter is consumed here and not in ReadElement, which stops in front of it,
            // so sub-arrays and plain elements share the same check of what follows.
            if (Peek() == FDelimiter) {
                ++FPos;
                continue;
            }
            if (Peek() == u'}') {
                ++FPos;
                return node;
            }
            return std::nullopt;
        }
    }

    // Reads one element up to an unquoted delimiter or "}", left for ReadLevel. Quoted and bare
    // parts may be mixed in one element and are joined.
    std::optional<LiteralNode> ReadElement()
    {
        QString text;
        qsizetype kept = 0; // length up to the last character that is not a trailing blank
        bool inQuotes = false;
        bool protectedPart = false; // a quote or a backslash was used
        while (FPos < FText.size()) {
            const QChar c = FText[FPos];
            // Tested before the quotes, so that an escaped quote inside a quoted part is taken as
            // text and does not end it.
            if (c == u'\\') {
                if (++FPos >= FText.size())
                    return std::nullopt;
                // Counting the escaped character into kept protects it from the truncation below,
                // even when it is a blank.
                text += FText[FPos++];
                kept = text.size();
                protectedPart = true;
                continue;
            }
            if (c == u'"') {
                inQuotes = !inQuotes;
                protectedPart = true;
                kept = text.size();
                ++FPos;
                continue;
            }
            if (inQuotes) {
                text += c;
                kept = text.size();
                ++FPos;
                continue;
            }
            if (c == FDelimiter || c == u'}')
                break;
            if (c == u'{')
                return std::nullopt;
            if (isBlank(c)) {
                // Leading blanks are skipped, later ones are added provisionally. For "{ab  ,c}"
                // text grows to four characters while kept stays 2, so the element becomes "ab";
                // in "{a b}" the "b" moves kept past the blank.
                if (!text.isEmpty() || protectedPart)
                    text += c; // dropped again when nothing follows
                ++FPos;
                continue;
            }
            text += c;
            kept = text.size();
            ++FPos;
        }
        if (inQuotes)
            return std::nullopt;
        text.truncate(kept);
        // Only bare text can be missing or mean NULL: a quoted "" is the empty text, and a quoted
        // "NULL" is the four-letter word.
        if (!protectedPart) {
            if (text.isEmpty())
                return std::nullopt; // "{a,,b}": the server refuses it too
            if (text.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0)
                return LiteralNode::null();
        }
        return LiteralNode::scalar(nonNull(text));
    }

    QStringView FText;
    QChar FDelimiter;
    qsizetype FPos = 0;
};

// Covers whatever ReadElement would not give back unchanged if left bare: the empty text, the word
// NULL, blanks and structural characters. The delimiter is the array's own, so with ";" the text
// "a,b" stays unquoted.
bool arrayElementNeedsQuotes(const QString &AText, QChar ADelimiter)
{
    if (AText.isEmpty() || AText.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0)
        return true;
    for (QChar c : AText)
        if (c == u'"' || c == u'\\' || c == u'{' || c == u'}' || c == ADelimiter || isBlank(c))
            return true;
    return false;
}

// AText in double quotes, each quote and backslash in it preceded by a backslash (array
// elements) or doubled (row attributes).
QString inQuotes(const QString &AText, bool ADoubled)
{
    QString out;
    out.reserve(AText.size() + 2);
    out += u'"';
    for (QChar c : AText) {
        // For the text a"b an array element becomes "a\"b" and a row attribute "a""b"; a backslash
        // becomes two in either style.
        if (c == u'"' || c == u'\\')
            out += ADoubled ? c : QChar(u'\\');
        out += c;
    }
    out += u'"';
    return out;
}

QString quoteArrayElement(const QString &AText, QChar ADelimiter)
{
    return arrayElementNeedsQuotes(AText, ADelimiter) ? inQuotes(AText, false) : AText;
}

// Differs from the array rule in what is special: empty text needs quotes because an empty
// attribute is NULL, while the word NULL needs none, being ordinary text in a row. The separator
// is always a comma.
QString quoteRowAttribute(const QString &AText)
{
    bool quote = AText.isEmpty();
    for (QChar c : AText)
        if (c == u'"' || c == u'\\' || c == u'(' || c == u')' || c == u',' || isBlank(c)) {
            quote = true;
            break;
        }
    return quote ? inQuotes(AText, true) : AText;
}

// Declared ahead because rows, arrays and values call one another in a circle.
QString composeRow(const LiteralNode &ANode, const TypeShape *AShape);

// The text of one element or attribute of the given shape (null shape: by the node's kind).
QString composeValue(const LiteralNode &ANode, const TypeShape *AShape);

// Appends one brace level and recurses for sub-arrays. Each dimension uses the same element shape
// and delimiter, because dimensions belong to one array type.
void composeLevel(QString &AOut, const LiteralNode &ANode, const TypeShape *AElement, QChar ADelimiter)
{
    AOut += u'{';
    bool first = true;
    for (const LiteralNode &item : ANode.items) {
        if (!first)
            AOut += ADelimiter;
        first = false;
        switch (item.kind) {
        case LiteralNode::Kind::Null:
            AOut += QLatin1String("NULL");
            break;
        case LiteralNode::Kind::Array:
            // A sub-array is written straight into the output; quoted, it would be read back as a
            // scalar.
            composeLevel(AOut, item, AElement, ADelimiter);
            break;
        case LiteralNode::Kind::Row:
            // The finished row text is quoted as a single element, so quotes inside it gain a
            // backslash: (1,"a b") becomes "(1,\"a b\")".
            AOut += quoteArrayElement(composeRow(item, AElement), ADelimiter);
            break;
        case LiteralNode::Kind::Scalar:
            AOut += quoteArrayElement(item.text, ADelimiter);
            break;
        }
    }
    AOut += u'}';
}

QString composeArray(const LiteralNode &ANode, const TypeShape *AElement, QChar ADelimiter)
{
    QString out;
    // An empty array has no dimensions to describe and is written as plain "{}", even if bounds
    // are left in the node.
    if (!ANode.lowerBounds.empty() && !ANode.items.empty()) {
        // Bounds of a value that does not start at 1, as the server writes them: the upper
        // bound follows the length of each dimension as it is now.
        const LiteralNode *level = &ANode;
        for (int lower : ANode.lowerBounds) {
            const int length = level ? int(level->items.size()) : 0;
            out += QStringLiteral("[%1:%2]").arg(lower).arg(lower + length - 1);
            // Each further bound is measured on the first item of the level above. With lower
            // bound 2 and three items the result is "[2:4]=".
            level = level && !level->items.empty() && level->items.front().kind == LiteralNode::Kind::Array
                        ? &level->items.front()
                        : nullptr;
        }
        out += u'=';
    }
    composeLevel(out, ANode, AElement, ADelimiter);
    return out;
}

QString composeRow(const LiteralNode &ANode, const TypeShape *AShape)
{
    QString out = QStringLiteral("(");
    for (std::size_t i = 0; i < ANode.items.size(); ++i) {
        if (i > 0)
            out += u',';
        const LiteralNode &item = ANode.items[i];
        // The comma is already written, so a NULL leaves an empty place and later attributes keep
        // their position: 1, NULL, "a b" gives (1,,"a b").
        if (item.kind == LiteralNode::Kind::Null)
            continue;
        // Without a shape, or past its last attribute, the value is written by its node kind
        // alone.
        const TypeShape *shape =
            AShape && i < AShape->attributes.size() ? AShape->attributes[i].shape.get() : nullptr;
        // An inner array or row is composed first and then quoted as one text, so {a,"b c"}
        // becomes "{a,""b c""}" inside the row.
        out += quoteRowAttribute(composeValue(item, shape));
    }
    out += u')';
    return out;
}

// The node's kind decides the form; the shape only supplies delimiters and the shapes further in.
// A shape of another kind is ignored, and arrays then fall back to a comma.
QString composeValue(const LiteralNode &ANode, const TypeShape *AShape)
{
    switch (ANode.kind) {
    case LiteralNode::Kind::Null:
        // Reached for a NULL at the top only, since composeLevel and composeRow deal with NULL
        // items themselves.
        return QString();
    case LiteralNode::Kind::Scalar:
        return ANode.text;
    case LiteralNode::Kind::Row:
        return composeRow(ANode, AShape && AShape->kind == TypeShape::Kind::Row ? AShape : nullptr);
    case LiteralNode::Kind::Array:
        if (AShape && AShape->kind == TypeShape::Kind::Array)
            return composeArray(ANode, AShape->element.get(), AShape->delimiter);
        return composeArray(ANode, nullptr, QLatin1Char(','));
    }
    return QString();
}

// Leaves of an array (its scalars at every dimension) read as values of the element type.
bool typeLeaves(LiteralNode &ANode, const TypeShape &AElement)
{
    for (LiteralNode &item : ANode.items) {
        if (item.kind == LiteralNode::Kind::Array) {
            if (!typeLeaves(item, AElement))
                return false;
        } else if (item.kind == LiteralNode::Kind::Scalar) {
            std::optional<LiteralNode> typed = parseTypedLiteral(item.text, AElement);
            if (!typed)
                return false;
            // The parse of item.text is finished and typed owns its strings, so overwriting the
            // item it was read from is fine.
            item = std::move(*typed);
        }
    }
    return true;
}

} // namespace

std::optional<LiteralNode> parseArrayLiteral(QStringView AText, QChar ADelimiter)
{
    return ArrayReader(AText, ADelimiter).Read();
}

// Each turn of the outer loop starts at an attribute's first character and ends on the "," or ")"
// after it. Blanks are skipped only outside the parentheses; inside they belong to the attribute.
std::optional<LiteralNode> parseRowLiteral(QStringView AText)
{
    qsizetype pos = 0;
    const qsizetype n = AText.size();
    while (pos < n && isBlank(AText[pos]))
        ++pos;
    if (pos >= n || AText[pos] != u'(')
        return std::nullopt;
    ++pos;
    LiteralNode node;
    node.kind = LiteralNode::Kind::Row;
    for (;;) {
        if (pos >= n)
            return std::nullopt;
        // Nothing before the separator means NULL, so "(1,)" has two attributes and "()" has one.
        // A quoted "" takes the other branch and gives the empty text.
        if (AText[pos] == u',' || AText[pos] == u')') {
            node.items.push_back(LiteralNode::null());
        } else {
            QString text;
            bool inQuotes = false;
            while (pos < n) {
                const QChar c = AText[pos];
                if (c == u'\\') {
                    if (++pos >= n)
                        return std::nullopt;
                    text += AText[pos++];
                    continue;
                }
                if (c == u'"') {
                    if (!inQuotes) {
                        // An opening quote is handled first, because the doubling rule applies
                        // only inside quotes: in "a""b" the middle pair adds one quote and the
                        // quoted part goes on.
                        inQuotes = true;
                    } else if (pos + 1 < n && AText[pos + 1] == u'"') {
                        text += u'"';
                        ++pos;
                    } else {
                        inQuotes = false;
                    }
                    ++pos;
                    continue;
                }
                if (!inQuotes && (c == u',' || c == u')'))
                    break;
                text += c;
                ++pos;
            }
            // Past this check pos is on an unquoted "," or ")", which is why the code below may
            // read AText[pos] without testing the end.
            if (inQuotes || pos >= n)
                return std::nullopt;
            node.items.push_back(LiteralNode::scalar(nonNull(text)));
        }
        if (AText[pos] == u',') {
            ++pos;
            continue;
        }
        ++pos; // ")"
        break;
    }
    while (pos < n && isBlank(AText[pos]))
        ++pos;
    if (pos != n)
        return std::nullopt;
    return node;
}

QString composeArrayLiteral(const LiteralNode &ANode, QChar ADelimiter)
{
    // With no element shape, arrays nested in row elements are written with a comma; ADelimiter
    // applies to this array's own dimensions.
    return composeArray(ANode, nullptr, ADelimiter);
}

QString composeRowLiteral(const LiteralNode &ANode)
{
    return composeRow(ANode, nullptr);
}

// Recursion follows the shape, and each step works on text already unescaped by the one before.
// With a scalar and an array attribute, (7,"{1,2}") first gives the scalars 7 and {1,2}; the
// second is then read again as an array of two items.
std::optional<LiteralNode> parseTypedLiteral(QStringView AText, const TypeShape &AShape)
{
    switch (AShape.kind) {
    case TypeShape::Kind::Scalar:
        // Any text is accepted for a scalar; its content is not checked against the type.
        return LiteralNode::scalar(nonNull(AText.toString()));
    case TypeShape::Kind::Array: {
        std::optional<LiteralNode> node = parseArrayLiteral(AText, AShape.delimiter);
        if (!node)
            return std::nullopt;
        // Elements of a row type are rows; an element type that is itself an array (a domain
        // over one) keeps its elements as text, since they could not be told from dimensions.
        if (AShape.element && AShape.element->kind == TypeShape::Kind::Row && !typeLeaves(*node, *AShape.element))
            return std::nullopt;
        return node;
    }
    case TypeShape::Kind::Row: {
        std::optional<LiteralNode> node = parseRowLiteral(AText);
        if (!node)
            return std::nullopt;
        const std::size_t want = AShape.attributes.size();
        // "()" is one NULL attribute, or the row of a type without attributes.
        if (want == 0 && node->items.size() == 1 && node->items.front().isNull())
            node->items.clear();
        if (node->items.size() != want)
            return std::nullopt;
        for (std::size_t i = 0; i < want; ++i) {
            LiteralNode &item = node->items[i];
            const TypeShape *shape = AShape.attributes[i].shape.get();
            // NULL stays NULL, and attributes that are scalar or have no known shape already hold
            // their final text.
            if (item.kind != LiteralNode::Kind::Scalar || !shape || shape->kind == TypeShape::Kind::Scalar)
                continue;
            std::optional<LiteralNode> typed = parseTypedLiteral(item.text, *shape);
            if (!typed)
                return std::nullopt;
            item = std::move(*typed);
        }
        return node;
    }
    }
    return std::nullopt;
}

QString composeTypedLiteral(const LiteralNode &ANode, const TypeShape &AShape)
{
    // The shape matters here for array delimiters, which the nodes do not carry; the shape used
    // for reading should be passed again.
    return composeValue(ANode, &AShape);
}

} // namespace db
