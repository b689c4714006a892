// Object fields of a data set (ObjectView): the parts of array and composite values as child
// fields, read from and written back into the top-level value through the one literal reader
// and writer (dbliteral.h); and the nested data set over a field that holds a set of records.
#include "platform/db/dbnested_p.h"
#include "platform/textcodec.h"
#include "platform/db/dbtypeoids.h"
#include "platform/db/dbtypes.h"

#include <algorithm>
#include <cstring>
#include <libpq-fe.h>

namespace db {

namespace {

// At most this many element fields per array, and child fields per data set: a longer array
// keeps its further elements in the value (shown and written with it) without fields of
// their own.
constexpr int kMaxElementFields = 1000;
constexpr std::size_t kMaxNestedFields = 20000;

Error refused(const QString &AText) { return Error(Error::Kind::Refused, AText); }

bool holdsArrays(const TypeShape &AShape, int ADepth = 0)
{
    if (AShape.kind == TypeShape::Kind::Array)
        return true;
    if (AShape.kind != TypeShape::Kind::Row || ADepth > 32)
        return false;
    for (const TypeShape::Attribute &a : AShape.attributes)
        if (a.shape && holdsArrays(*a.shape, ADepth + 1))
            return true;
    return false;
}

// The steps from the top-level field down to AField: the ordinal at each level.
std::vector<int> pathOf(const Field &AField)
{
    std::vector<int> path;
    for (const Field *f = &AField; f->parentField(); f = f->parentField())
        path.push_back(f->ordinal());
    std::reverse(path.begin(), path.end());
    return path;
}

// The part of the top-level value ATree that AField stands for: null when the value does not
// reach that far (NULL on the way, past the end of an array).
const LiteralNode *nodeAt(const LiteralNode *ATree, const Field &AField)
{
    const LiteralNode *node = ATree;
    for (int step : pathOf(AField)) {
        if (!node || (node->kind != LiteralNode::Kind::Array && node->kind != LiteralNode::Kind::Row)
            || std::size_t(step) >= node->items.size())
            return nullptr;
        node = &node->items[std::size_t(step)];
    }
    return node;
}

bool isNullNode(const LiteralNode *ANode) { return !ANode || ANode->isNull(); }

// The text of a part: scalars as the server wrote them, arrays and rows written out.
QString nodeText(const LiteralNode &ANode, const Field &AField)
{
    if (ANode.kind == LiteralNode::Kind::Scalar)
        return ANode.text;
    if (AField.shape())
        return composeTypedLiteral(ANode, *AField.shape());
    return ANode.kind == LiteralNode::Kind::Row ? composeRowLiteral(ANode) : composeArrayLiteral(ANode);
}

// The display text of a scalar part, as Field::text() shows a top-level value of its kind.
QString scalarDisplay(const Field &AField, const QString &AText)
{
    switch (AField.dataType()) {
    case FieldType::Boolean: case FieldType::Bytes: case FieldType::Date: case FieldType::DateTime: {
        // Their texts are ASCII.
        const QString t = formattedText(AField.dataType(), AText.toLatin1());
        return t.isNull() ? AText : t;
    }
    default:
        return AText;
    }
}

// Every sub-array of a multidimensional array as long as the longest at its level, as the
// server requires: a part written past the end of one sub-array lengthens all of them, with
// NULL elements.
void measureDimensions(const LiteralNode &ANode, std::size_t ADepth, std::vector<std::size_t> &ALengths)
{
    if (ALengths.size() <= ADepth)
        ALengths.resize(ADepth + 1, 0);
    ALengths[ADepth] = std::max(ALengths[ADepth], ANode.items.size());
    for (const LiteralNode &item : ANode.items)
        if (item.kind == LiteralNode::Kind::Array)
            measureDimensions(item, ADepth + 1, ALengths);
}

void evenDimensions(LiteralNode &ANode);

void padDimensions(LiteralNode &ANode, std::size_t ADepth, const std::vector<std::size_t> &ALengths)
{
    ANode.items.resize(ALengths[ADepth]);
    for (LiteralNode &item : ANode.items) {
        if (ADepth + 1 < ALengths.size()) {
            if (item.isNull())
                item.kind = LiteralNode::Kind::Array;
            if (item.kind == LiteralNode::Kind::Array)
                padDimensions(item, ADepth + 1, ALengths);
        } else if (item.kind == LiteralNode::Kind::Row) {
            evenDimensions(item);
        }
    }
}

void evenDimensions(LiteralNode &ANode)
{
    if (ANode.kind == LiteralNode::Kind::Row) {
        for (LiteralNode &item : ANode.items)
            evenDimensions(item);
    } else if (ANode.kind == LiteralNode::Kind::Array) {
        std::vector<std::size_t> lengths;
        measureDimensions(ANode, 0, lengths);
        padDimensions(ANode, 0, lengths);
    }
}

// A part that shows as nothing: NULL, past the end of an array, or an array or row whose parts
// all show as nothing.
bool blankNode(const LiteralNode *ANode)
{
    if (isNullNode(ANode))
        return true;
    if (ANode->kind == LiteralNode::Kind::Scalar)
        return false;
    return std::all_of(ANode->items.begin(), ANode->items.end(), [](const LiteralNode &n) { return blankNode(&n); });
}

// Whether two values show the same in every part. The padding that a part written past the
// end of an array or into a NULL value adds (NULL elements, a row of NULLs) shows as nothing,
// so a value whose typed part was taken back compares equal to the value before it.
bool sameParts(const LiteralNode *A, const LiteralNode *B)
{
    if (isNullNode(A) || isNullNode(B))
        return blankNode(A) && blankNode(B);
    if (A->kind != B->kind)
        return false;
    if (A->kind == LiteralNode::Kind::Scalar)
        return A->text == B->text;
    if (A->lowerBounds != B->lowerBounds)
        return false;
    const std::size_t n = std::max(A->items.size(), B->items.size());
    for (std::size_t i = 0; i < n; ++i)
        if (!sameParts(i < A->items.size() ? &A->items[i] : nullptr, i < B->items.size() ? &B->items[i] : nullptr))
            return false;
    return true;
}

// An empty value of an object field: an array without elements, a row of NULLs.
LiteralNode emptyValue(const Field &AField)
{
    LiteralNode node;
    if (AField.dataType() == FieldType::Array) {
        node.kind = LiteralNode::Kind::Array;
    } else {
        node.kind = LiteralNode::Kind::Row;
        node.items.resize(AField.shape() ? AField.shape()->attributes.size() : std::size_t(AField.childCount()));
    }
    return node;
}

} // namespace

// ---- fields ----------------------------------------------------------------------------------

int DataSet::allFieldCount() const
{
    return int(FFields.size()) + (FNested ? int(FNested->fields.size()) : 0);
}

Field &DataSet::nestedField(int i)
{
    const int nested = i - int(FFields.size());
    if (i < 0 || !FNested || nested < 0 || std::size_t(nested) >= FNested->fields.size())
        throwFieldRange(i);
    return FNested->fields[std::size_t(nested)];
}

std::vector<std::shared_ptr<const TypeShape>> DataSet::typeShapes(const std::vector<unsigned> &AOids)
{
    std::vector<std::shared_ptr<const TypeShape>> out(AOids.size());
    Connection *c = FConn;
    std::shared_ptr<TypeShapeCache> cache;
    if (c) {
        cache = std::dynamic_pointer_cast<TypeShapeCache>(c->catalogCache(TypeShapeCache::key()));
        if (!cache || cache->generation != c->catalogGeneration()) {
            cache = std::make_shared<TypeShapeCache>();
            cache->generation = c->catalogGeneration();
            c->setCatalogCache(TypeShapeCache::key(), cache);
        }
    }
    std::vector<unsigned> missing;
    for (std::size_t i = 0; i < AOids.size(); ++i) {
        if ((out[i] = builtinTypeShape(AOids[i])))
            continue;
        if (cache && cache->shapes.contains(AOids[i]))
            out[i] = cache->shapes.value(AOids[i]);
        else if (std::find(missing.begin(), missing.end(), AOids[i]) == missing.end())
            missing.push_back(AOids[i]);
    }
    if (missing.empty() || !c || !c->isConnected())
        return out;
    // One statement for all the types not known yet and everything they are made of.
    QByteArray list = "{";
    for (unsigned oid : missing)
        list += (list.size() > 1 ? "," : "") + QByteArray::number(oid);
    list += '}';
    const std::vector<unsigned> types{TypeOid::OidArray};
    const std::vector<std::optional<QByteArray>> values{list};
    detail::ResultPtr res;
    try {
        res = lookUp(kTypeShapeSql, types, values);
    } catch (const Error &) {
        // The types stay plain: their values show as one text, as without ObjectView.
        return out;
    }
    if (!res)
        return out;
    std::vector<TypeCatalogRow> rows;
    for (int r = 0; r < PQntuples(res.get()); ++r) {
        auto text = [&](int col) { return c->decode(PQgetvalue(res.get(), r, col), PQgetlength(res.get(), r, col)); };
        TypeCatalogRow row;
        row.oid = QByteArray(PQgetvalue(res.get(), r, 0)).toUInt();
        row.typtype = PQgetvalue(res.get(), r, 1)[0];
        row.isArray = PQgetvalue(res.get(), r, 2)[0] == 't';
        row.element = QByteArray(PQgetvalue(res.get(), r, 3)).toUInt();
        const QString delimiter = text(4);
        row.delimiter = delimiter.isEmpty() ? QLatin1Char(',') : delimiter.at(0);
        row.baseType = QByteArray(PQgetvalue(res.get(), r, 5)).toUInt();
        row.name = text(6);
        if (!PQgetisnull(res.get(), r, 7)) {
            row.attnum = QByteArray(PQgetvalue(res.get(), r, 7)).toInt();
            row.attname = text(8);
            row.atttypid = QByteArray(PQgetvalue(res.get(), r, 9)).toUInt();
            row.atttypmod = QByteArray(PQgetvalue(res.get(), r, 10)).toInt();
        }
        row.category = PQgetvalue(res.get(), r, 11)[0];
        rows.push_back(std::move(row));
    }
    const std::map<unsigned, std::shared_ptr<const TypeShape>> shapes = buildTypeShapes(rows);
    for (const auto &s : shapes)
        cache->shapes.insert(s.first, s.second);
    for (std::size_t i = 0; i < AOids.size(); ++i) {
        if (out[i])
            continue;
        const auto found = shapes.find(AOids[i]);
        out[i] = found != shapes.end() ? found->second : nullptr;
        if (!out[i])
            cache->shapes.insert(AOids[i], nullptr); // not in the catalog: a plain value
    }
    return out;
}

Field *DataSet::makeChild(Field &AParent, const std::shared_ptr<const TypeShape> &AShape, const QString &AName,
                          bool ADimension)
{
    if (FNested->fields.size() >= kMaxNestedFields)
        return nullptr;
    const int index = int(FFields.size() + FNested->fields.size());
    Field &c = FNested->fields.emplace_back(this, index);
    const bool element = AParent.FType == FieldType::Array;
    c.FName = AName;
    c.FFullName = AParent.fullName() + (element ? AName : QLatin1Char('.') + AName);
    c.FParent = &AParent;
    c.FOrdinal = AParent.childCount();
    AParent.FChildren.push_back(&c);
    if (ADimension) {
        // A further dimension: an array of the same type.
        c.describe(AParent.FTypeOid, AParent.FTypeMod, FieldType::Array);
        c.FShape = AParent.FShape;
    } else if (AShape && AShape->kind == TypeShape::Kind::Row) {
        c.describe(AShape->typeOid, AShape->typeModifier, FieldType::ADT);
        c.FShape = AShape;
        for (const TypeShape::Attribute &a : AShape->attributes)
            if (!makeChild(c, a.shape, a.name, false))
                break;
    } else if (AShape && AShape->kind == TypeShape::Kind::Array && !element) {
        c.describe(AShape->typeOid, AShape->typeModifier, FieldType::Array);
        c.FShape = AShape;
    } else {
        // A scalar part (and the element of an array whose element type is itself an array,
        // a domain over one, which stays one text).
        const unsigned oid = AShape ? AShape->typeOid : 25;
        c.describe(oid, AShape ? AShape->typeModifier : -1, fieldTypeOf(oid));
        if (AShape)
            c.FEmptyIsValue = AShape->emptyIsValue;
    }
    return &c;
}

void DataSet::growFields(Field &AField, const LiteralNode &ANode, bool &AAdded)
{
    if (AField.FType == FieldType::Array) {
        if (ANode.kind != LiteralNode::Kind::Array)
            return;
        const int n = std::min<int>(int(ANode.items.size()), kMaxElementFields);
        while (AField.childCount() < n) {
            // A sub-array is a further dimension; once the first element is one, all are.
            const int k = AField.childCount();
            const bool dimension = ANode.items[std::size_t(k)].kind == LiteralNode::Kind::Array
                                   || (k > 0 && AField.child(0).FShape == AField.FShape);
            if (!makeChild(AField, dimension ? AField.FShape : AField.FShape->element,
                           QStringLiteral("[%1]").arg(k + 1), dimension))
                break;
            AAdded = true;
        }
        for (int i = 0; i < std::min(n, AField.childCount()); ++i)
            growFields(AField.child(i), ANode.items[std::size_t(i)], AAdded);
    } else if (AField.FType == FieldType::ADT && ANode.kind == LiteralNode::Kind::Row) {
        for (int i = 0; i < std::min<int>(AField.childCount(), int(ANode.items.size())); ++i)
            growFields(AField.child(i), ANode.items[std::size_t(i)], AAdded);
    }
}

void DataSet::setupObjectFields()
{
    if (!FObjectView || FFields.empty())
        return;
    std::vector<unsigned> oids;
    for (const Field &f : FFields)
        oids.push_back(f.typeOid());
    const std::vector<std::shared_ptr<const TypeShape>> shapes = typeShapes(oids);
    auto nested = std::make_unique<Nested>();
    for (std::size_t i = 0; i < FFields.size(); ++i) {
        const std::shared_ptr<const TypeShape> &shape = shapes[i];
        if (!shape || shape->kind == TypeShape::Kind::Scalar)
            continue;
        Field &f = FFields[i];
        f.FShape = shape;
        f.FType = shape->kind == TypeShape::Kind::Array ? FieldType::Array : FieldType::ADT;
        f.FAlignment = Alignment::Left;
        if (holdsArrays(*shape))
            nested->scanned.push_back(int(i));
    }
    if (std::none_of(FFields.begin(), FFields.end(), [](const Field &f) { return f.isObject(); }))
        return;
    FNested = std::move(nested);
    for (std::size_t i = 0; i < FFields.size(); ++i) {
        Field &f = FFields[i];
        if (f.FType == FieldType::ADT)
            for (const TypeShape::Attribute &a : f.FShape->attributes)
                if (!makeChild(f, a.shape, a.name, false))
                    break;
    }
    for (quint32 b = 0; b < quint32(FBlocks.size()); ++b)
        noteNestedBlock(b);
    FNested->opened = true;
}

void DataSet::noteNestedBlock(quint32 ABlock)
{
    if (!FNested || FNested->scanned.empty() || ABlock >= FBlocks.size())
        return;
    pg_result *res = FBlocks[ABlock].get();
    const int before = allFieldCount();
    bool added = false;
    for (int top : FNested->scanned) {
        Field &f = FFields[std::size_t(top)];
        for (int r = 0; r < PQntuples(res); ++r) {
            if (PQgetisnull(res, r, top))
                continue;
            const QString text = Connection::decodeIn(FBlockCodec[ABlock], PQgetvalue(res, r, top), PQgetlength(res, r, top));
            if (const std::optional<LiteralNode> tree = parseTypedLiteral(text, *f.FShape))
                growFields(f, *tree, added);
        }
    }
    if (added && FNested->opened)
        emit fieldsAdded(before, allFieldCount() - 1);
}

// ---- reading parts ---------------------------------------------------------------------------

std::optional<QString> DataSet::topValue(int ARow, int ATop) const
{
    if (ARow == FCurrent && (FState == State::Edit || FState == State::Insert)) {
        if (currentIsNull(ATop))
            return std::nullopt;
        return decodeCell(ARow, ATop, currentRaw(ATop));
    }
    if (isNull(ARow, ATop))
        return std::nullopt;
    return decodeCell(ARow, ATop, raw(ARow, ATop));
}

const LiteralNode *DataSet::topTree(int ARow, int ATop, std::optional<LiteralNode> &ALocal) const
{
    const Row &r = rowAt(ARow);
    const bool live = r.block == PendingBlock || (ARow == FCurrent && (FState == State::Edit || FState == State::Insert));
    if (!live)
        for (const Nested::Entry &e : FNested->cache)
            if (e.top == ATop && e.block == r.block && e.index == r.index)
                return e.tree ? &*e.tree : nullptr;
    std::optional<LiteralNode> tree;
    if (const std::optional<QString> text = topValue(ARow, ATop))
        tree = parseTypedLiteral(*text, *FFields[std::size_t(ATop)].FShape);
    if (live) {
        ALocal = std::move(tree);
        return ALocal ? &*ALocal : nullptr;
    }
    Nested::Entry &e = FNested->cache[FNested->next++ % FNested->cache.size()];
    e.block = r.block;
    e.index = r.index;
    e.top = ATop;
    e.tree = std::move(tree);
    return e.tree ? &*e.tree : nullptr;
}

bool DataSet::nestedIsNull(int ARow, const Field &AField) const
{
    std::optional<LiteralNode> local;
    return isNullNode(nodeAt(topTree(ARow, AField.topField().index(), local), AField));
}

bool DataSet::isNullPart(int ARow, const Field &AField) const
{
    if (!AField.parentField() || !FNested || ARow < 0 || std::size_t(ARow) >= FRows.size())
        return false;
    std::optional<LiteralNode> local;
    const LiteralNode *node = nodeAt(topTree(ARow, AField.topField().index(), local), AField);
    return node && node->isNull();
}

QString DataSet::nestedText(int ARow, const Field &AField, bool ADisplay) const
{
    std::optional<LiteralNode> local;
    const LiteralNode *node = nodeAt(topTree(ARow, AField.topField().index(), local), AField);
    if (isNullNode(node))
        return QString();
    if (node->kind == LiteralNode::Kind::Scalar && ADisplay)
        return scalarDisplay(AField, node->text);
    return nodeText(*node, AField);
}

QByteArrayView DataSet::nestedRaw(const Field &AField) const
{
    AField.FScratch.clear();
    if (FRows.empty())
        return QByteArrayView();
    const QString text = nestedText(FCurrent, AField, false);
    if (text.isNull())
        return QByteArrayView();
    try {
        AField.FScratch = FConn ? FConn->encode(text) : text.toUtf8();
    } catch (const Error &) {
        AField.FScratch = text.toUtf8();
    }
    return QByteArrayView(AField.FScratch);
}

// ---- writing parts ---------------------------------------------------------------------------

void DataSet::setNestedValue(const Field &AField, std::optional<QString> AValue)
{
    requireActive();
    Field &top = FFields[std::size_t(AField.topField().index())];
    if (AField.readOnly() || FReadOnly)
        throw Error(Error::Kind::Usage, QStringLiteral("列 %1 は変更できません。").arg(AField.fullName()));
    const std::optional<QString> current = FRows.empty() ? std::nullopt : topValue(FCurrent, top.index());
    LiteralNode tree;
    if (current) {
        std::optional<LiteralNode> parsed = parseTypedLiteral(*current, *top.FShape);
        if (!parsed)
            throw refused(QStringLiteral("列 %1 の値を読み解けないため、その一部だけを変更することはできません。"
                                         "値全体を変更してください。")
                              .arg(top.name()));
        tree = std::move(*parsed);
    }
    std::vector<const Field *> chain;
    for (const Field *f = &AField; f->FParent; f = f->FParent)
        chain.push_back(f);
    std::reverse(chain.begin(), chain.end());
    const std::optional<QString> storedText = storedTopValue(top.index());
    std::optional<LiteralNode> stored;
    if (storedText)
        stored = parseTypedLiteral(*storedText, *top.FShape);
    LiteralNode *node = &tree;
    const Field *at = &top;
    // The nodes from the top down to the part, and the field each stands for.
    std::vector<LiteralNode *> nodes;
    std::vector<const Field *> levels;
    for (const Field *step : chain) {
        if (node->isNull()) {
            if (!AValue)
                return; // a NULL part of a NULL value: nothing changes
            *node = emptyValue(*at);
        }
        if (node->kind == LiteralNode::Kind::Scalar)
            throw refused(QStringLiteral("列 %1 の値には %2 にあたる部分がないため、変更できません。")
                              .arg(top.name(), AField.fullName()));
        const std::size_t k = std::size_t(step->FOrdinal);
        if (k >= node->items.size()) {
            if (node->kind != LiteralNode::Kind::Array)
                throw refused(QStringLiteral("列 %1 の値の属性の数が型と合わないため、変更できません。").arg(top.name()));
            if (!AValue)
                return; // NULL past the end of the array: as it is
            node->items.resize(k + 1);
        }
        nodes.push_back(node);
        levels.push_back(at);
        node = &node->items[k];
        at = step;
    }
    if (!AValue) {
        *node = LiteralNode::null();
        // What an earlier write of this part added around it and now shows nothing goes again:
        // NULL elements past the array's stored end, a row of NULLs where the server holds NULL.
        // Other parts keep what was typed into them.
        const LiteralNode *storedRoot = stored ? &*stored : nullptr;
        for (std::size_t i = nodes.size(); i-- > 0;) {
            LiteralNode &n = *nodes[i];
            const LiteralNode *was = nodeAt(storedRoot, *levels[i]);
            if (n.kind == LiteralNode::Kind::Array) {
                const std::size_t keep = was && was->kind == LiteralNode::Kind::Array ? was->items.size() : 0;
                while (n.items.size() > keep && blankNode(&n.items.back()))
                    n.items.pop_back();
            }
            if (i > 0 && isNullNode(was) && blankNode(&n))
                n = LiteralNode::null();
        }
    } else if (!AField.isObject() || !AField.FShape) {
        *node = LiteralNode::scalar(*AValue);
    } else {
        std::optional<LiteralNode> parsed = parseTypedLiteral(*AValue, *AField.FShape);
        if (!parsed)
            throw refused(QStringLiteral("「%1」は列 %2 の値として読み解けません。").arg(*AValue, AField.fullName()));
        parsed->lowerBounds.clear(); // bounds belong to the whole value only
        *node = std::move(*parsed);
    }
    evenDimensions(tree);
    // Every part as the server holds it (a part taken back by Esc or by erasing what was typed,
    // or typed as it was): the field keeps the stored value exactly, NULL included, and counts
    // as unchanged. Written out, the padding the first keystroke made would change the value.
    if (storedText.has_value() == stored.has_value() && sameParts(&tree, stored ? &*stored : nullptr)) {
        revertField(top.index());
        return;
    }
    top.setAsString(composeTypedLiteral(tree, *top.FShape));
}

std::optional<QString> DataSet::storedTopValue(int ATop) const
{
    if (FRows.empty())
        return std::nullopt;
    const Row &r = FRows[std::size_t(FCurrent)];
    if (r.block == PendingBlock || PQgetisnull(blockOf(r), int(r.index), ATop))
        return std::nullopt;
    return Connection::decodeIn(FBlockCodec[r.block], PQgetvalue(blockOf(r), int(r.index), ATop),
                                PQgetlength(blockOf(r), int(r.index), ATop));
}

bool DataSet::nestedFieldChanged(int ACol) const
{
    if (!FNested || ACol >= allFieldCount() || FRows.empty())
        return false;
    const Field &f = const_cast<DataSet *>(this)->field(ACol);
    const int top = f.topField().index();
    if (!fieldChanged(top))
        return false;
    std::optional<LiteralNode> stored;
    if (const std::optional<QString> text = storedTopValue(top))
        stored = parseTypedLiteral(*text, *FFields[std::size_t(top)].FShape);
    std::optional<LiteralNode> local;
    const LiteralNode *now = nodeAt(topTree(FCurrent, top, local), f);
    const LiteralNode *was = nodeAt(stored ? &*stored : nullptr, f);
    if (isNullNode(now) || isNullNode(was))
        return isNullNode(now) != isNullNode(was);
    return !(*now == *was);
}

void DataSet::revertNestedField(int ACol)
{
    if (!nestedFieldChanged(ACol))
        return;
    const Field &f = field(ACol);
    const int top = f.topField().index();
    std::optional<LiteralNode> stored;
    if (const std::optional<QString> text = storedTopValue(top))
        stored = parseTypedLiteral(*text, *FFields[std::size_t(top)].FShape);
    const LiteralNode *was = nodeAt(stored ? &*stored : nullptr, f);
    // When nothing else of the value changed, the write gives the field its stored value back.
    setNestedValue(f, isNullNode(was) ? std::nullopt : std::optional<QString>(nodeText(*was, f)));
}

// ---- nested data sets --------------------------------------------------------------------------

Field *DataSet::nestedSource() const
{
    if (!FNestedSource || !FNestedSource->master || !FNestedSource->master->isActive())
        return nullptr;
    DataSet *master = FNestedSource->master;
    return FNestedSource->field < master->allFieldCount() ? &master->field(FNestedSource->field) : nullptr;
}

void DataSet::openNested(Field &AField)
{
    if (!AField.holdsRecords())
        throw Error(Error::Kind::Usage, QStringLiteral("列 %1 はレコードの集まりを持っていません。").arg(AField.fullName()));
    DataSet *master = AField.dataSet();
    close();
    FNestedSource = std::make_unique<NestedSource>();
    FNestedSource->master = master;
    FNestedSource->field = AField.index();
    FObjectView = master->objectView();
    // The records follow the field's record; the field's data set closing closes them.
    FNestedSource->followRecord = connect(master, &DataSet::recordChanged, this, &DataSet::followMaster);
    FNestedSource->followClose = connect(master, &DataSet::beforeClose, this, [this] {
        FNestedSource->master = nullptr;
        close();
    });
    buildNested();
}

void DataSet::followMaster()
{
    // A record changed here but not posted stays as the user left it.
    if (!FNestedSource || FNestedSource->writing || FState == State::Edit || FState == State::Insert)
        return;
    try {
        buildNested();
    } catch (const Error &) {
        close();
    }
}

void DataSet::buildNested()
{
    NestedSource &src = *FNestedSource;
    Field *f = nestedSource();
    if (!f)
        throw refused(QStringLiteral("元の結果が閉じられています。"));
    DataSet *master = f->dataSet();
    Connection *conn = master->FConn;
    if (!conn)
        throw Error(Error::Kind::ConnectionLost, QStringLiteral("データベースに接続されていません。"));
    const TypeShape &row = *f->FShape->element;
    std::optional<LiteralNode> local;
    const LiteralNode *value =
        master->FRows.empty() ? nullptr : nodeAt(master->topTree(master->FCurrent, f->topField().index(), local), *f);
    if (value && value->kind == LiteralNode::Kind::Array)
        for (const LiteralNode &item : value->items)
            if (item.kind == LiteralNode::Kind::Array)
                throw refused(QStringLiteral("列 %1 は多次元の配列のため、レコードとして表示できません。").arg(f->fullName()));
    const std::size_t n = row.attributes.size();
    detail::ResultPtr res(PQmakeEmptyPGresult(nullptr, PGRES_TUPLES_OK));
    std::vector<QByteArray> names(n);
    std::vector<PGresAttDesc> attrs(n);
    for (std::size_t i = 0; i < n; ++i) {
        names[i] = conn->encode(row.attributes[i].name);
        PGresAttDesc &a = attrs[i];
        std::memset(&a, 0, sizeof a);
        a.name = names[i].data();
        a.typid = row.attributes[i].shape ? row.attributes[i].shape->typeOid : 25;
        a.typlen = -1;
        a.atttypmod = row.attributes[i].shape ? row.attributes[i].shape->typeModifier : -1;
    }
    if (!PQsetResultAttrs(res.get(), int(n), attrs.data()))
        throw Error(Error::Kind::Client, QStringLiteral("結果を作れませんでした。"));
    std::vector<int> nullElements;
    if (value && value->kind == LiteralNode::Kind::Array && n > 0) {
        int k = 0;
        for (const LiteralNode &item : value->items) {
            for (std::size_t i = 0; i < n; ++i) {
                const LiteralNode *attr = item.kind == LiteralNode::Kind::Row && i < item.items.size() ? &item.items[i] : nullptr;
                if (isNullNode(attr)) {
                    PQsetvalue(res.get(), k, int(i), nullptr, -1);
                    continue;
                }
                const QString text = attr->kind == LiteralNode::Kind::Scalar || !row.attributes[i].shape
                                         ? attr->text
                                         : composeTypedLiteral(*attr, *row.attributes[i].shape);
                const QByteArray bytes = conn->encode(text);
                PQsetvalue(res.get(), k, int(i), const_cast<char *>(bytes.constData()), int(bytes.size()));
            }
            if (item.isNull())
                nullElements.push_back(k);
            ++k;
        }
    }
    const int keep = recNo();
    src.record = master->bookmark();
    src.lowerBounds = value ? value->lowerBounds : std::vector<int>();
    openOn(conn, std::move(res), Source());
    for (std::size_t i = 0; i < n && i < FFields.size(); ++i)
        if (row.attributes[i].shape)
            FFields[i].FEmptyIsValue = row.attributes[i].shape->emptyIsValue;
    src.nullElements.clear();
    for (int k : nullElements)
        src.nullElements.insert(FRows[std::size_t(k)].id);
    if (keep > 1 && !FRows.empty()) {
        FCurrent = std::min(keep, int(FRows.size())) - 1;
        FBof = false;
        emitRecord();
    }
}

bool DataSet::nestedCanModify()
{
    Field *f = nestedSource();
    return f && !f->readOnly() && f->dataSet()->canModify();
}

QString DataSet::composeNested(int ARow, const pg_result *AReplacement, bool ASkip) const
{
    // The whole value of the source field: every record as an element, record ARow taken
    // from AReplacement or left out.
    const Field *f = nestedSource();
    const TypeShape &row = *f->FShape->element;
    LiteralNode array;
    array.kind = LiteralNode::Kind::Array;
    array.lowerBounds = FNestedSource->lowerBounds;
    for (int r = 0; r < int(FRows.size()); ++r) {
        if (r == ARow && ASkip)
            continue;
        if (r != ARow && FNestedSource->nullElements.count(FRows[std::size_t(r)].id)) {
            array.items.push_back(LiteralNode::null());
            continue;
        }
        LiteralNode record;
        record.kind = LiteralNode::Kind::Row;
        for (std::size_t i = 0; i < FFields.size() && i < row.attributes.size(); ++i) {
            std::optional<QString> text;
            if (r == ARow && AReplacement) {
                if (!PQgetisnull(AReplacement, 0, int(i)))
                    text = FConn->decode(PQgetvalue(AReplacement, 0, int(i)), PQgetlength(AReplacement, 0, int(i)));
            } else if (!isNull(r, int(i))) {
                text = valueString(r, int(i));
            }
            const TypeShape *shape = row.attributes[i].shape.get();
            if (!text) {
                record.items.push_back(LiteralNode::null());
            } else if (!shape || shape->kind == TypeShape::Kind::Scalar) {
                record.items.push_back(LiteralNode::scalar(*text));
            } else {
                std::optional<LiteralNode> part = parseTypedLiteral(*text, *shape);
                if (!part)
                    throw refused(QStringLiteral("「%1」は列 %2 の値として読み解けません。").arg(*text, FFields[i].name()));
                record.items.push_back(std::move(*part));
            }
        }
        array.items.push_back(std::move(record));
    }
    return composeTypedLiteral(array, *f->FShape);
}

void DataSet::writeNested(const QString &ALiteral)
{
    Field *f = nestedSource();
    if (!f)
        throw refused(QStringLiteral("元の結果が閉じられたため、書き込めませんでした。"));
    if (f->dataSet()->bookmark().id != FNestedSource->record.id)
        throw refused(QStringLiteral("元のレコードが変わったため、書き込めませんでした。変更を取り消してください。"));
    struct Writing {
        NestedSource &s;
        ~Writing() { s.writing = false; }
    } writing{*FNestedSource};
    FNestedSource->writing = true;
    f->setAsString(ALiteral);
}

void DataSet::postNested()
{
    Row &row = FRows[std::size_t(FCurrent)];
    // The record as it now stands, in a result of its own: the values typed over the stored ones.
    detail::ResultPtr one(PQcopyResult(FBlocks.front().get(), PG_COPYRES_ATTRS));
    // Typed values are held in UTF-8; the record's block is in the encoding of now.
    const bool inUtf8 = FConn->iconvNow().isEmpty();
    for (int i = 0; i < int(FFields.size()); ++i) {
        std::optional<QByteArray> value;
        if (FBuffer[std::size_t(i)] && *FBuffer[std::size_t(i)] && !inUtf8)
            value = FConn->encode(textcodec::fromUtf8(**FBuffer[std::size_t(i)]));
        else if (FBuffer[std::size_t(i)])
            value = *FBuffer[std::size_t(i)];
        else if (row.block != PendingBlock && !isNull(FCurrent, i))
            value = raw(FCurrent, i).toByteArray();
        if (value)
            PQsetvalue(one.get(), 0, i, const_cast<char *>(value->constData()), int(value->size()));
        else
            PQsetvalue(one.get(), 0, i, nullptr, -1);
    }
    writeNested(composeNested(FCurrent, one.get(), false));
    const auto block = quint32(FBlocks.size());
    // Its values were composed here: read back as the first block was.
    pushBlock(std::move(one), FConn->iconvNow(), FBlockRead.front());
    FNestedSource->nullElements.erase(row.id);
    row.block = block;
    row.index = 0;
    FInsertAt = -1;
    FBuffer.clear();
    setState(State::Browse);
    emit rowChanged(FCurrent);
    emitData();
    emitRecord();
}

void DataSet::deleteNested()
{
    writeNested(composeNested(FCurrent, nullptr, true));
    FBuffer.clear();
    setState(State::Browse);
    removeCurrentRow();
}

} // namespace db
