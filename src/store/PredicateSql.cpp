/*
 * Turns a predicate tree and sort keys into the FROM, WHERE and ORDER BY text of one SQLite query,
 * plus its bound values. buildQuery() starts at the root row, aliased t0, and walks the tree
 * through node(), which hands leaves to compare() or satisfies(); these turn key paths into joins
 * and columns, and condition() writes the single test. Two things are shared on the way: the
 * positional parameter list, which must follow the order of the question marks in the text, and a
 * Scope that gathers the joins of one FROM clause, so FROM is put together last.
 */
#include "store/PredicateNode.h"
#include "store/StorePrivate.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace store {

namespace {

// A longer list of values for IN is bound as one JSON array read by a subquery, so a list of any
// length stays far below SQLite's limit of bound parameters.
constexpr int kLongListItems = 500;

// The values as one JSON array text; a null QVariant when one of them has no JSON form (bytes).
QVariant jsonList(const QVariantList &values)
{
    // One value without a JSON form gives up the whole array, and the caller then binds each item
    // on its own. Nil becomes JSON null, which json_each() returns as NULL, and a boolean becomes
    // 1 or 0 as in bindValue().
    QJsonArray array;
    for (const QVariant &v : values) {
        if (isNil(v)) {
            array.append(QJsonValue());
            continue;
        }
        switch (v.typeId()) {
        case QMetaType::QString:
            array.append(v.toString());
            break;
        case QMetaType::LongLong:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
            array.append(v.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            array.append(v.toDouble());
            break;
        case QMetaType::Bool:
            array.append(v.toBool() ? 1 : 0);
            break;
        default:
            return {};
        }
    }
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// The joins of one FROM clause. A subquery gets a Scope of its own, because a join placed in the
// outer clause could not refer to the subquery's rows.
struct Scope {
    QString joins;
    QHash<QString, QString> cache; // "alias/rel" -> alias of the joined row
};

// Holds the state of one query. Methods return SQL text and may append to params as a side effect,
// so a piece with question marks must be used once and in the order it was made. Joins contain no
// question mark, which is why they can still grow while the WHERE text behind them is being
// written.
class SqlGen {
public:
    const CoordinatorPrivate *cd;
    QVariantList params;
    QString error;
    int counter = 0;

    // Appends the value and returns its placeholder. Calling it for text that is then dropped
    // would shift the later parameters by one.
    QString param(const QVariant &v)
    {
        params.append(v);
        return QStringLiteral("?");
    }
    // Numbering starts at t1, as the root row is t0, and runs through the whole query, so a nested
    // subquery never hides an outer alias it has to refer to.
    QString newAlias() { return QStringLiteral("t%1").arg(++counter); }

    // A to-one relationship is stored in a column with the relationship's own name, holding the
    // key of the destination row.
    QString fkColumn(const EntityInfo *info, int rel) const
    {
        return quoteIdent(info->desc->relationships[rel].name);
    }

    // The LEFT JOIN keeps an object whose relationship is nil and gives NULL for the joined
    // columns; an inner join would drop the object even where another branch of an OR matches it.
    // The cache lets "show.title" and "show.year" share one join: relationship 2 of t0 is stored
    // under "t0/2", and later conditions and sort keys of the same scope find its alias there.
    QString joinToOne(Scope &scope, const QString &alias, const EntityInfo *info, int rel)
    {
        const QString key = alias + QLatin1Char('/') + QString::number(rel);
        auto it = scope.cache.constFind(key);
        if (it != scope.cache.constEnd())
            return *it;
        const QString a = newAlias();
        scope.joins += QStringLiteral(" LEFT JOIN %1 %2 ON %2._pk = %3.%4")
                           .arg(info->relDest[rel]->table, a, alias, fkColumn(info, rel));
        scope.cache.insert(key, a);
        return a;
    }

    // FROM part and correlation of a to-many step; *valueAlias gets the alias whose _pk is the element,
    // or *elementExpr the element's key when no destination join was needed.
    void toManyChain(const QString &alias, const EntityInfo *info, int rel, bool needRow, QString *from,
                     QString *corr, QString *destAlias, QString *elementExpr, bool inner)
    {
        const EntityInfo *dest = info->relDest[rel];
        const int inv = info->relInverse[rel];
        const QString a = newAlias();
        // In a one-to-many relationship the destination row carries the foreign key, so its table
        // is read whether or not needRow is set. The inner form puts the correlation into its ON
        // clause; the other form leaves it to the caller, who places it in the WHERE of a
        // subquery, where it refers to the outer row.
        if (!info->relManyToMany[rel]) {
            *corr = QStringLiteral("%1.%2 = %3._pk")
                        .arg(a, quoteIdent(dest->desc->relationships[inv].name), alias);
            *from = inner ? QStringLiteral(" JOIN %1 %2 ON %3").arg(dest->table, a, *corr)
                          : QStringLiteral("%1 %2").arg(dest->table, a);
            *destAlias = a;
            *elementExpr = a + QLatin1String("._pk");
        } else {
            const QString j = newAlias();
            // The join table has the columns a and b, and joinSelfIsA tells which one holds this
            // side. If it is true and the join table is t2, then t2.a = t0._pk picks the rows and
            // t2.b is the element's key.
            const bool selfIsA = info->joinSelfIsA[rel];
            const QString mine = selfIsA ? QStringLiteral("a") : QStringLiteral("b");
            const QString other = selfIsA ? QStringLiteral("b") : QStringLiteral("a");
            *corr = QStringLiteral("%1.%2 = %3._pk").arg(j, mine, alias);
            *from = inner ? QStringLiteral(" JOIN %1 %2 ON %3").arg(info->joinTable[rel], j, *corr)
                          : QStringLiteral("%1 %2").arg(info->joinTable[rel], j);
            *elementExpr = j + QLatin1Char('.') + other;
            // The key in the join table is enough to count or compare elements. The destination
            // row is joined only when the path goes on to its properties; otherwise destAlias is
            // empty and the caller must use elementExpr.
            if (needRow) {
                *from += QStringLiteral(" JOIN %1 %2 ON %2._pk = %3.%4").arg(dest->table, a, j, other);
                *destAlias = a;
            } else {
                destAlias->clear();
            }
        }
    }

    // What a key path ends in. attr is set for an attribute and gives the storage type for the
    // other side of a comparison; object means that expr yields a primary key. A count sets
    // neither.
    struct Value {
        QString expr;
        const AttributeDescription *attr = nullptr;
        bool object = false;
        // For the count of a to-many relationship: whether it has any element, which stops at the
        // first one its foreign-key index names instead of counting them all.
        QString exists;
    };

    // Resolves steps [i, end) from alias in scope; to-many steps become inner joins in the scope.
    bool resolve(Scope &scope, QString alias, const EntityInfo *info, const QStringList &path, int i,
                 Value *out, bool allowToMany)
    {
        // Each pass either ends the path or moves alias and info on together, so both describe the
        // row reached so far.
        for (; i < path.size(); ++i) {
            const QString &step = path[i];
            const bool last = i == path.size() - 1;
            // "self" is recognised only as the first step. Alone it stands for the object's key;
            // in front of other steps it is passed over.
            if (step == QLatin1String("self") && i == 0) {
                if (last) {
                    out->expr = alias + QLatin1String("._pk");
                    out->object = true;
                    return true;
                }
                continue;
            }
            if (const int ai = info->attrIndex.value(step, -1); ai >= 0) {
                if (!last)
                    return fail(QStringLiteral("key path goes on after attribute %1").arg(step));
                out->expr = alias + QLatin1Char('.') + quoteIdent(step);
                out->attr = &info->desc->attributes[ai];
                return true;
            }
            const int ri = info->relIndex.value(step, -1);
            if (ri < 0)
                return fail(QStringLiteral("%1 has no property %2").arg(info->desc->name, step));
            const auto &r = info->desc->relationships[ri];
            if (i + 1 < path.size() && path[i + 1] == QLatin1String("@count")) {
                if (i + 2 != path.size())
                    return fail(QStringLiteral("@count must end the key path"));
                // A to-one relationship counts as 1 when set and 0 when nil, which is just what
                // the IS NOT NULL test yields.
                if (!r.toMany) {
                    out->expr = QStringLiteral("(%1.%2 IS NOT NULL)").arg(alias, fkColumn(info, ri));
                    return true;
                }
                QString from, corr, destAlias, elem;
                toManyChain(alias, info, ri, false, &from, &corr, &destAlias, &elem, false);
                out->expr = QStringLiteral("(SELECT count(*) FROM %1 WHERE %2)").arg(from, corr);
                out->exists = QStringLiteral("EXISTS(SELECT 1 FROM %1 WHERE %2)").arg(from, corr);
                return true;
            }
            // As the last step a to-one relationship is read from its foreign key in the row at
            // hand. Only a longer path needs the join: "show" stays t0."show", while "show.title"
            // becomes t1."title".
            if (!r.toMany) {
                if (last) {
                    out->expr = alias + QLatin1Char('.') + fkColumn(info, ri);
                    out->object = true;
                    return true;
                }
                alias = joinToOne(scope, alias, info, ri);
                info = info->relDest[ri];
                continue;
            }
            // Joining a to-many relationship repeats the outer row once per element. Within an
            // EXISTS that changes nothing, but in the top FROM clause it would return an object
            // several times, so callers working there pass false.
            if (!allowToMany)
                return fail(QStringLiteral("to-many key path %1 here").arg(path.join(QLatin1Char('.'))));
            QString from, corr, destAlias, elem;
            toManyChain(alias, info, ri, !last, &from, &corr, &destAlias, &elem, true);
            scope.joins += from;
            if (last) {
                out->expr = elem;
                out->object = true;
                return true;
            }
            alias = destAlias;
            info = info->relDest[ri];
        }
        return fail(QStringLiteral("empty key path"));
    }

    // Keeps the first message only, and returns false so that resolve() can report and leave in
    // one statement.
    bool fail(const QString &e)
    {
        if (error.isEmpty())
            error = e;
        return false;
    }

    // Brings a value into the form of the column it is compared with: an object becomes its
    // primary key, a value for an attribute takes that attribute's storage form, such as
    // milliseconds for a date. A temporary ID has -1 bound in its place.
    QVariant bindable(const QVariant &v, const Value &lhs)
    {
        if (v.metaType() == QMetaType::fromType<ObjectID>()) {
            const ObjectID id = v.value<ObjectID>();
            return QVariant::fromValue<qlonglong>(id.isTemporaryID() ? -1 : id.primaryKey());
        }
        if (lhs.attr)
            return toStorage(v, lhs.attr->type);
        return v;
    }

    // Only whole-number types qualify. A zero held as a double or as text takes the general
    // comparison against count(*).
    static bool isZeroCount(const QVariant &rhs)
    {
        switch (rhs.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::Short:
        case QMetaType::UShort:
            return rhs.toLongLong() == 0;
        default:
            return false;
        }
    }

    // The text yields 0 or 1 and never NULL. Callers put NOT in front of it, and since NOT NULL is
    // NULL again, an object with a missing value would otherwise match neither a condition nor its
    // negation.
    QString condition(const Value &lhs, const PredicateNode &n, const QVariant &rhs, const QString &rhsExpr)
    {
        using P = PredicateNode;
        const QString v = lhs.expr;
        // The value is bound when this is called, not before, so a branch that returns without it
        // leaves no stray parameter.
        auto rhsSql = [&]() { return rhsExpr.isEmpty() ? param(bindable(rhs, lhs)) : rhsExpr; };
        const QString f = QString::number(n.flags);
        if (!lhs.exists.isEmpty() && rhsExpr.isEmpty() && isZeroCount(rhs)) {
            // "rel.@count == 0" and its kin: whether the relationship is empty.
            switch (n.op) {
            // A count is never negative, so <= 0 means the same as == 0, and > 0 the same as != 0.
            // The other operators go on to the general comparison below.
            case P::Eq:
            case P::Le:
                return QStringLiteral("(NOT %1)").arg(lhs.exists);
            case P::Ne:
            case P::Gt:
                return lhs.exists;
            default:
                break;
            }
        }
        switch (n.op) {
        case P::Eq:
        case P::Ne: {
            // IS takes two NULLs as equal and NULL as different from any value, so comparing with
            // nil works and Ne is the plain negation. ct_eq() follows the same nil rule when text
            // is folded; object keys are never folded.
            QString c = n.flags && !lhs.object ? QStringLiteral("ct_eq(%1, %2, %3)").arg(v, rhsSql(), f)
                                               : QStringLiteral("(%1 IS %2)").arg(v, rhsSql());
            return n.op == P::Eq ? c : QStringLiteral("(NOT %1)").arg(c);
        }
        case P::Lt:
        case P::Le:
        case P::Gt:
        case P::Ge: {
            // Indexed by the distance from Lt, so the order must follow the enum: Ge - Lt is 3 and
            // gives ">=".
            static const char *ops[] = {"<", "<=", ">", ">="};
            const QLatin1String op(ops[n.op - P::Lt]);
            // Both sides are folded with the same flags. A NULL on either side makes the
            // comparison NULL, which IFNULL turns into false.
            if (n.flags)
                return QStringLiteral("IFNULL(ct_fold(%1, %3) %2 ct_fold(%4, %3), 0)")
                    .arg(v, op, f, rhsSql());
            return QStringLiteral("IFNULL(%1 %2 %3, 0)").arg(v, op, rhsSql());
        }
        case P::In: {
            // A right side that is no list is taken as a list of one. Invalid items are left out,
            // while a valid item whose bound form is nil stays in the list and sets nilItem.
            const QVariantList items =
                rhs.typeId() == QMetaType::QVariantList ? rhs.toList() : QVariantList{rhs};
            QVariantList values;
            bool nilItem = false;
            for (const auto &i : items)
                if (i.isValid()) {
                    const QVariant b = bindable(i, lhs);
                    nilItem |= isNil(b);
                    values << b;
                }
            // 500 values still get a question mark each; 501 become one JSON parameter. When
            // jsonList() cannot write one of them, the separate form is used whatever the length.
            const QVariant json = values.size() > kLongListItems ? jsonList(values) : QVariant();
            QString list;
            if (json.isValid()) {
                list = QStringLiteral("SELECT value FROM json_each(%1)").arg(param(json));
            } else {
                QStringList ps;
                for (const QVariant &b : std::as_const(values))
                    ps << param(b);
                list = ps.join(QLatin1Char(','));
            }
            // Without nil items the test is never NULL once the value is not, and SQLite can then
            // answer it from an index instead of reading every row.
            if (!nilItem)
                return QStringLiteral("(%1 IN (%2) AND %1 IS NOT NULL)").arg(v, list);
            // With a nil item, 2 IN (1, NULL) is NULL rather than false, hence the IFNULL. A nil
            // left side matches nothing in either form.
            return QStringLiteral("IFNULL(%1 IN (%2), 0)").arg(v, list);
        }
        case P::Contains:
            // For a to-many relationship compare() already supplies the EXISTS over its elements,
            // so containing an object comes down to comparing one element's key.
            if (lhs.object)
                return QStringLiteral("(%1 IS %2)").arg(v, rhsSql());
            [[fallthrough]];
        case P::Begins:
        case P::Ends:
        case P::Like:
        case P::Matches: {
            // Indexed by the distance from Contains, again in enum order. A constant is bound as
            // text, so the number 7 is searched for as "7"; an invalid one is bound as NULL, for
            // which these functions answer 0.
            static const char *fns[] = {"ct_contains", "ct_begins", "ct_ends", "ct_like", "ct_matches"};
            const QVariant r = rhs.isValid() ? QVariant(rhs.toString()) : QVariant();
            return QStringLiteral("%1(%2, %3, %4)")
                .arg(QLatin1String(fns[n.op - P::Contains]), v, rhsExpr.isEmpty() ? param(r) : rhsExpr, f);
        }
        }
        return QStringLiteral("0");
    }

    // Without a to-many step the test is a plain expression on the outer row. With one, the path
    // is cut there: earlier to-one steps are joined in the outer scope, the to-many step becomes
    // the FROM of an EXISTS subquery, and later steps are joined inside it. If show is to-one and
    // seasons to-many, "show.seasons.number" is cut at step 1.
    QString compare(Scope &top, const QString &alias, const EntityInfo *info, const PredicateNode &n)
    {
        // Right-hand side: a constant, a list or a single-valued key path.
        QVariant rhs;
        QString rhsExpr;
        if (n.rhs.kind == Expr::Variable) {
            fail(QStringLiteral("variable $%1 not substituted").arg(n.rhs.variable));
            return QStringLiteral("0");
        }
        if (n.rhs.kind == Expr::List) {
            QVariantList items;
            for (const auto &i : n.rhs.items)
                items.append(i.value);
            rhs = items;
        } else if (n.rhs.kind == Expr::Constant) {
            rhs = n.rhs.value;
        }

        // Find the first to-many step that is not followed by @count.
        const QStringList &path = n.lhs.path;
        int split = -1;
        {
            // The walk follows relationships only. An attribute, "@count" or an unknown name ends
            // it with split still at -1, and resolve() reports the unknown name later.
            const EntityInfo *e = info;
            for (int i = 0; i < path.size() && e; ++i) {
                const int ri = e->relIndex.value(path[i], -1);
                if (ri < 0)
                    break;
                if (e->desc->relationships[ri].toMany &&
                    !(i + 1 < path.size() && path[i + 1] == QLatin1String("@count"))) {
                    split = i;
                    break;
                }
                e = e->relDest[ri];
            }
        }
        // A key path on the right starts from the same object as the left one and must be
        // single-valued. This has to run before condition(), which binds rhs only when rhsExpr is
        // empty.
        auto rhsFor = [&](Scope &scope, const QString &a, const EntityInfo *e) {
            if (n.rhs.kind == Expr::KeyPath) {
                Value rv;
                if (resolve(scope, a, e, n.rhs.path, 0, &rv, false))
                    rhsExpr = rv.expr;
            }
        };
        if (split < 0) {
            Value lv;
            if (!resolve(top, alias, info, path, 0, &lv, false))
                return QStringLiteral("0");
            rhsFor(top, alias, info);
            const QString c = condition(lv, n, rhs, rhsExpr);
            // For a single value Any and All make no difference, and NoneOf is the negation.
            return n.agg == PredicateNode::NoneOf ? QStringLiteral("(NOT %1)").arg(c) : c;
        }
        // Single-valued prefix, then a correlated subquery over the rest.
        Value prefix;
        QString a = alias;
        const EntityInfo *e = info;
        // The search for the cut walked these same steps, so each is known to be a to-one
        // relationship.
        for (int i = 0; i < split; ++i) {
            const int ri = e->relIndex.value(path[i]);
            a = joinToOne(top, a, e, ri);
            e = e->relDest[ri];
        }
        const int ri = e->relIndex.value(path[split]);
        const bool lastIsRel = split == path.size() - 1;
        QString from, corr, destAlias, elem;
        toManyChain(a, e, ri, !lastIsRel, &from, &corr, &destAlias, &elem, false);
        // The steps behind the cut are joined inside the subquery, where destAlias exists, and may
        // include further to-many steps. They must be resolved before body is built from
        // sub.joins.
        Scope sub;
        Value lv;
        if (lastIsRel) {
            lv.expr = elem;
            lv.object = true;
        } else if (!resolve(sub, destAlias, e->relDest[ri], path, split + 1, &lv, true)) {
            return QStringLiteral("0");
        }
        rhsFor(top, alias, info);
        // The value a nil element would give: an empty collection counts as one nil element.
        QVariant rhsMem = rhs;
        // compareValues() takes storage forms, so the constant is converted here as bindable()
        // does it for the SQL side.
        if (lv.attr) {
            if (rhs.typeId() == QMetaType::QVariantList) {
                QVariantList items;
                for (const auto &x : rhs.toList())
                    items.append(toStorage(x, lv.attr->type));
                rhsMem = items;
            } else {
                rhsMem = toStorage(rhs, lv.attr->type);
            }
        }
        // A right side read from a column has no value known here, so nilCond is then false and an
        // empty collection gets no special treatment.
        const bool nilCond = n.rhs.kind != Expr::KeyPath && compareValues(QVariant(), n.op, rhsMem, n.flags);
        const QString body = from + sub.joins;
        const QString cond = condition(lv, n, rhs, rhsExpr);
        const QString exists =
            QStringLiteral("EXISTS(SELECT 1 FROM %1 WHERE %2 AND %3)").arg(body, corr, cond);
        const QString empty = QStringLiteral("NOT EXISTS(SELECT 1 FROM %1 WHERE %2)").arg(body, corr);
        QString any = nilCond ? QStringLiteral("(%1 OR %2)").arg(exists, empty) : exists;
        // ALL means that no element fails the condition. An empty collection has no failing
        // element, so unless nil itself would pass, it must be ruled out separately. For "rating >
        // 7", ratings 8 and 9 leave no failing row and pass, while 8 and 6 fail because of the 6.
        if (n.agg == PredicateNode::All) {
            // cond's parameters were appended once; the ALL form needs them in one place only.
            const QString failing =
                QStringLiteral("NOT EXISTS(SELECT 1 FROM %1 WHERE %2 AND NOT %3)").arg(body, corr, cond);
            if (nilCond)
                return failing;
            return QStringLiteral("(NOT %1 AND %2)").arg(empty, failing);
        }
        if (n.agg == PredicateNode::NoneOf)
            return QStringLiteral("(NOT %1)").arg(any);
        return any;
    }

    // "ANY path SATISFIES (sub)": one EXISTS subquery over the rows the path leads to, each step
    // correlated by its key (a to-one step by its foreign key, without reading the row it leaves).
    QString satisfies(Scope &top, const QString &alias, const EntityInfo *info, const PredicateNode &n)
    {
        // key always names the objects reached so far, while row is empty when only their key is
        // known. With a to-one step followed by a one-to-many step, key becomes t0."show" and the
        // next table is matched with that directly.
        QStringList from, where;
        QString key = alias + QLatin1String("._pk"); // the key of the objects reached so far
        QString row = alias;                         // an alias of their rows, where one is joined
        const EntityInfo *e = info;
        const QStringList &path = n.lhs.path;
        for (int i = 0; i < path.size(); ++i) {
            if (i == 0 && path[i] == QLatin1String("self"))
                continue;
            const int ri = e->relIndex.value(path[i], -1);
            if (ri < 0) {
                fail(QStringLiteral("%1 has no relationship %2").arg(e->desc->name, path[i]));
                return QStringLiteral("0");
            }
            const EntityInfo *dest = e->relDest[ri];
            if (!e->desc->relationships[ri].toMany) {
                // The foreign key lies in the current row, so this row must be joined now if the
                // step before left only a key, as a to-one or many-to-many step does.
                if (row.isEmpty()) {
                    row = newAlias();
                    from << e->table + QLatin1Char(' ') + row;
                    where << QStringLiteral("%1._pk = %2").arg(row, key);
                }
                key = row + QLatin1Char('.') + fkColumn(e, ri);
                row.clear();
            } else if (!e->relManyToMany[ri]) {
                row = newAlias();
                from << dest->table + QLatin1Char(' ') + row;
                where << QStringLiteral("%1.%2 = %3")
                             .arg(row, quoteIdent(dest->desc->relationships[e->relInverse[ri]].name), key);
                key = row + QLatin1String("._pk");
            } else {
                // Only the join table is read. Its other column already is the element's key, so
                // the element's row can wait until something needs its columns.
                const QString j = newAlias();
                const bool selfIsA = e->joinSelfIsA[ri];
                from << e->joinTable[ri] + QLatin1Char(' ') + j;
                where << QStringLiteral("%1.%2 = %3")
                             .arg(j, selfIsA ? QLatin1String("a") : QLatin1String("b"), key);
                key = j + (selfIsA ? QLatin1String(".b") : QLatin1String(".a"));
                row.clear();
            }
            e = dest;
        }
        // Nothing was joined, so the subpredicate is tested in the enclosing scope and can share
        // its joins.
        if (from.isEmpty() && row == alias) // "self": the object itself
            return QLatin1Char('(') + node(top, alias, info, *n.subs.first()) + QLatin1Char(')');
        // The subpredicate may test columns, so a path that ended in a bare key gets its row
        // joined after all.
        if (row.isEmpty()) {
            row = newAlias();
            from << e->table + QLatin1Char(' ') + row;
            where << QStringLiteral("%1._pk = %2").arg(row, key);
        }
        // node() adds joins to inner, so it must run before the text is put together. The whole
        // subpredicate is tested on one element, whereas two separate ANY comparisons could be met
        // by different elements.
        Scope inner;
        where << node(inner, row, e, *n.subs.first());
        return QStringLiteral("EXISTS(SELECT 1 FROM %1%2 WHERE %3)")
            .arg(from.join(QLatin1String(", ")), inner.joins, where.join(QLatin1String(" AND ")));
    }

    // Children are visited in the order in which their texts are joined, which keeps params
    // aligned with the question marks. Not and Satisfies use their first child and must have one.
    QString node(Scope &top, const QString &alias, const EntityInfo *info, const PredicateNode &n)
    {
        switch (n.kind) {
        case PredicateNode::True:
            return QStringLiteral("1");
        case PredicateNode::False:
            return QStringLiteral("0");
        case PredicateNode::Not:
            return QStringLiteral("(NOT %1)").arg(node(top, alias, info, *n.subs.first()));
        case PredicateNode::And:
        case PredicateNode::Or: {
            QStringList parts;
            for (const auto &s : n.subs)
                parts << node(top, alias, info, *s);
            return QLatin1Char('(') +
                   parts.join(n.kind == PredicateNode::And ? QLatin1String(" AND ") : QLatin1String(" OR ")) +
                   QLatin1Char(')');
        }
        case PredicateNode::Compare:
            return compare(top, alias, info, n);
        case PredicateNode::Satisfies:
            return satisfies(top, alias, info, n);
        }
        return QStringLiteral("0");
    }
};

} // namespace

// An invalid predicate matches no row; a valid one without a root leaves where empty. A failed
// leaf is written as "0", which under NOT would match everything, so the text may be used only
// when q.error is empty. extraExprs receives its expressions in the order of extraKeyPaths.
SqlQuery buildQuery(const CoordinatorPrivate *cd, const EntityInfo *info, const Predicate &pred,
                    const QList<SortDescriptor> &sorts, const QStringList &extraKeyPaths,
                    QStringList *extraExprs)
{
    SqlQuery q;
    SqlGen g;
    g.cd = cd;
    Scope top;
    const QString root = QStringLiteral("t0");
    if (!pred.isValid())
        q.where = QStringLiteral("0");
    else if (pred.root())
        q.where = g.node(top, root, info, *pred.root());
    QStringList order;
    for (const auto &s : sorts) {
        SqlGen::Value v;
        // A sort key needs one value per object: "show.title" or "movies.@count" will do, while
        // "movies.title" over a to-many relationship sets the error and ends the loop.
        if (!g.resolve(top, root, info, s.keyPath.split(QLatin1Char('.')), 0, &v, false))
            break;
        QString e = v.expr;
        if (s.caseInsensitive)
            e = QStringLiteral("ct_fold(%1, %2)").arg(e, QString::number(int(FoldCase)));
        order << e + (s.ascending ? QLatin1String(" ASC") : QLatin1String(" DESC"));
    }
    for (const QString &keyPath : extraKeyPaths) {
        SqlGen::Value v;
        if (!g.resolve(top, root, info, keyPath.split(QLatin1Char('.')), 0, &v, false))
            break;
        if (extraExprs)
            *extraExprs << v.expr;
    }
    // The primary key comes last as a tie-breaker, so objects with equal sort values keep a fixed
    // order. Without sort keys it is the whole order.
    order << root + QLatin1String("._pk");
    q.orderBy = order.join(QLatin1String(", "));
    // Only now does top hold the joins of the predicate, the sort keys and the extra paths.
    q.from = info->table + QLatin1Char(' ') + root + top.joins;
    q.params = g.params;
    q.error = g.error;
    return q;
}

} // namespace store
