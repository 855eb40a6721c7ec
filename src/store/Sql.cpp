/*
 * Converts values between their typed and stored forms, supplies the text functions that generated
 * queries call, and owns the SQLite connection with its prepared statements. A value goes to the
 * database through toStorage() and bindValue(), and comes back through storedColumn() or through
 * columnValue() and fromStorage(); isNil() decides what is written as NULL. Db::open() registers
 * the functions before a statement can be prepared, and the connection keeps its statements until
 * the cache is emptied or closed.
 */
#include "store/StorePrivate.h"

#include <algorithm>

#include <QDateTime>
#include <QRegularExpression>

#include <sqlite3.h>

namespace store {

// Quoting lets a name be an SQL keyword, and doubling an embedded quote keeps the name in one
// piece: a"b becomes "a""b".
QString quoteIdent(const QString &name)
{
    QString s = name;
    s.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

// A variant that holds a null string is itself valid, so isValid() alone would miss it. An empty
// but non-null string or byte array is a value, not nil; an invalid date is nil.
bool isNil(const QVariant &v)
{
    if (!v.isValid())
        return true;
    if (v.typeId() == QMetaType::QString)
        return static_cast<const QString *>(v.constData())->isNull();
    if (v.typeId() == QMetaType::QDateTime)
        return !v.toDateTime().isValid();
    if (v.typeId() == QMetaType::QByteArray)
        return v.toByteArray().isNull();
    if (v.typeId() == QMetaType::Nullptr)
        return true;
    return false;
}

static bool isIntegerType(AttributeType t)
{
    return t == AttributeType::Integer16 || t == AttributeType::Integer32 || t == AttributeType::Integer64;
}

// Gives the typed form, such as QDateTime for a date and bool for a boolean, where toStorage()
// gives integers. A fraction is rounded for an integer attribute: 2.5 becomes 3.
QVariant canonical(const QVariant &v, AttributeType type)
{
    if (isNil(v))
        return {};
    switch (type) {
    case AttributeType::String:
        return v.toString();
    case AttributeType::Integer16:
    case AttributeType::Integer32:
    case AttributeType::Integer64:
        if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
            return QVariant::fromValue<qlonglong>(qRound64(v.toDouble()));
        return QVariant::fromValue<qlonglong>(v.toLongLong());
    case AttributeType::Decimal:
    case AttributeType::Double:
        return v.toDouble();
    case AttributeType::Boolean:
        return v.toBool();
    case AttributeType::Date:
        if (v.typeId() == QMetaType::QDate)
            return v.toDate().startOfDay();
        return v.toDateTime();
    case AttributeType::Binary:
        return v.toByteArray();
    }
    return v;
}

// Also converts the constants of comparisons, so a value that does not fit the type is not forced
// into it: text that is no number stays text for integer and floating-point attributes instead of
// turning into 0.
QVariant toStorage(const QVariant &v, AttributeType type)
{
    if (isNil(v))
        return {};
    switch (type) {
    case AttributeType::String:
        if (v.typeId() == QMetaType::QString)
            return v;
        if (v.typeId() == QMetaType::Double)
            return QString::number(v.toDouble());
        return v.toString();
    case AttributeType::Integer16:
    case AttributeType::Integer32:
    case AttributeType::Integer64:
        if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
            // A whole double survives the trip to an integer and back, so 3.0 becomes 3 while 2.5
            // stays a double. Rounded to 3, the bound in "> 2.5" would miss the value 3.
            const double d = v.toDouble();
            if (d == double(qint64(d)))
                return QVariant::fromValue<qlonglong>(qint64(d));
            return d; // a fractional bound keeps its meaning ("< 2.5")
        }
        if (v.typeId() == QMetaType::QString) {
            // The integer reading is tried first, because a double cannot hold every 64-bit
            // integer exactly. " 42" gives 42, "2.5" gives 2.5 and "abc" is returned as it came.
            bool ok = false;
            const qint64 i = v.toString().trimmed().toLongLong(&ok);
            if (ok)
                return QVariant::fromValue<qlonglong>(i);
            const double d = v.toString().trimmed().toDouble(&ok);
            return ok ? QVariant(d) : v;
        }
        return QVariant::fromValue<qlonglong>(v.toLongLong());
    case AttributeType::Decimal:
    case AttributeType::Double: {
        bool ok = false;
        const double d = v.toDouble(&ok);
        return ok ? QVariant(d) : v;
    }
    case AttributeType::Boolean:
        // " Yes" and "TRUE" give 1 after trimming and lower-casing, as does a non-zero whole
        // number such as "2". Other text gives 0.
        if (v.typeId() == QMetaType::QString) {
            const QString s = v.toString().trimmed().toLower();
            return QVariant::fromValue<qlonglong>(s == QLatin1String("yes") || s == QLatin1String("true") ||
                                                  s.toLongLong() != 0);
        }
        return QVariant::fromValue<qlonglong>(v.toBool() ? 1 : 0);
    case AttributeType::Date:
        if (v.typeId() == QMetaType::QDateTime)
            return QVariant::fromValue<qlonglong>(v.toDateTime().toMSecsSinceEpoch());
        // A plain date stands for the start of that day in local time, as in canonical().
        if (v.typeId() == QMetaType::QDate)
            return QVariant::fromValue<qlonglong>(v.toDate().startOfDay().toMSecsSinceEpoch());
        return QVariant::fromValue<qlonglong>(v.toLongLong());
    case AttributeType::Binary:
        return v.toByteArray();
    }
    return v;
}

// Reverses toStorage() for dates and booleans, whose stored form is an integer, and brings integer
// attributes to one variant type. Other kinds are returned in their stored form.
QVariant fromStorage(const QVariant &v, AttributeType type)
{
    if (!v.isValid())
        return {};
    switch (type) {
    case AttributeType::Date:
        return QDateTime::fromMSecsSinceEpoch(v.toLongLong());
    case AttributeType::Boolean:
        return v.toLongLong() != 0;
    default:
        if (isIntegerType(type) && v.typeId() != QMetaType::LongLong)
            return QVariant::fromValue<qlonglong>(v.toLongLong());
        return v;
    }
}

// Decomposition splits an accented letter into base and mark, and the mark is dropped: É becomes E
// plus U+0301, then E, and with FoldCase e. The result stays decomposed, so compare it only with
// text folded with the same flags. A null string stays null and so remains nil.
QString foldString(const QString &s, int flags)
{
    if (s.isNull())
        return s;
    QString out;
    if (flags & FoldDiacritics) {
        const QString nfd = s.normalized(QString::NormalizationForm_D);
        out.reserve(nfd.size());
        for (QChar c : nfd) {
            const auto cat = c.category();
            if (cat == QChar::Mark_NonSpacing || cat == QChar::Mark_SpacingCombining ||
                cat == QChar::Mark_Enclosing)
                continue;
            out.append(c);
        }
    } else {
        out = s;
    }
    if (flags & FoldCase)
        out = out.toCaseFolded();
    return out;
}

bool likeMatch(const QString &text, const QString &pattern)
{
    // Iterative wildcard match with backtracking on the last '*'.
    qsizetype t = 0, p = 0, star = -1, mark = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == QLatin1Char('?') || pattern[p] == text[t])) {
            ++t;
            ++p;
        } else if (p < pattern.size() && pattern[p] == QLatin1Char('*')) {
            // The star first takes no characters. Only the latest star is remembered, since it can
            // take whatever an earlier one would have had to.
            star = p++;
            mark = t;
        } else if (star >= 0) {
            // After a mismatch the star takes one more character and matching restarts behind it.
            // For "abcbd" and "a*bd" the star first takes nothing and fails at c, then grows to
            // "bc", after which "bd" fits.
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    // Stars at the end can stand for nothing, so "ab*" fits "ab". Any other pattern character left
    // over has no text to match.
    while (p < pattern.size() && pattern[p] == QLatin1Char('*'))
        ++p;
    return p == pattern.size();
}

// ---- SQL functions shared with the in-memory back-end

static QString argText(sqlite3_value *v)
{
    if (sqlite3_value_type(v) == SQLITE_NULL)
        return QString();
    // The text is asked for before its length, because that call may convert the value and the
    // byte count has to be that of the converted text.
    const auto *txt = reinterpret_cast<const char *>(sqlite3_value_text(v));
    return QString::fromUtf8(txt, sqlite3_value_bytes(v));
}

// A text of ASCII characters only folds as foldString() folds it, byte for byte: it has no
// diacritics, and its case folds A-Z to a-z. Answers false, folding nothing, for any other text.
static bool foldAscii(sqlite3_value *v, int flags, QByteArray *out)
{
    // In UTF-8 a byte from 0x80 up belongs to a multi-byte character, so a single one sends the
    // text to foldString(). Otherwise each byte maps to one byte and the output can be sized
    // beforehand.
    const auto *text = sqlite3_value_text(v);
    const int bytes = sqlite3_value_bytes(v);
    if (!text || std::any_of(text, text + bytes, [](unsigned char c) { return c >= 0x80; }))
        return false;
    out->resize(bytes);
    char *folded = out->data();
    for (int i = 0; i < bytes; ++i) {
        const unsigned char c = text[i];
        folded[i] = char((flags & FoldCase) && c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return true;
}

static void fnFold(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    // Numbers, blobs and NULL pass unchanged, so they keep their own order, and a NULL still
    // reaches the IFNULL that condition() puts around a folded comparison.
    if (sqlite3_value_type(argv[0]) != SQLITE_TEXT) {
        sqlite3_result_value(ctx, argv[0]);
        return;
    }
    // An ordering by a folded text folds each row's: a long ASCII text is folded where it lies.
    const int flags = sqlite3_value_int(argv[1]);
    QByteArray out;
    if (!foldAscii(argv[0], flags, &out))
        out = foldString(argText(argv[0]), flags).toUtf8();
    // SQLite has to copy the bytes, since out is destroyed on return.
    sqlite3_result_text(ctx, out.constData(), int(out.size()), SQLITE_TRANSIENT);
}

// The numbers that stringOp() expects. They differ from PredicateNode::Op, where Contains is 7 and
// not 0, so a caller has to translate.
enum StrOp { OpContains, OpBegins, OpEnds, OpLike, OpMatches, OpEquals };

bool stringOp(int op, const QString &a, const QString &b, int flags)
{
    const QString x = flags ? foldString(a, flags) : a;
    const QString y = flags ? foldString(b, flags) : b;
    switch (op) {
    case OpContains:
        return x.contains(y);
    case OpBegins:
        return x.startsWith(y);
    case OpEnds:
        return x.endsWith(y);
    case OpLike:
        return likeMatch(x, y);
    case OpMatches: {
        // The anchored pattern must cover the whole text, so "b" does not match "abc". An invalid
        // pattern matches nothing.
        const QRegularExpression re(QRegularExpression::anchoredPattern(y));
        return re.isValid() && re.match(x).hasMatch();
    }
    case OpEquals:
        return x == y;
    }
    return false;
}

static void fnStr(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    const int op = *static_cast<int *>(sqlite3_user_data(ctx));
    // A NULL matches nothing, except that ct_eq takes two NULLs as equal. At least one side is
    // NULL here, so equal types mean that both are.
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_int(ctx, op == OpEquals && sqlite3_value_type(argv[0]) == sqlite3_value_type(argv[1]));
        return;
    }
    sqlite3_result_int(ctx,
                       stringOp(op, argText(argv[0]), argText(argv[1]), sqlite3_value_int(argv[2])) ? 1 : 0);
}

void registerFunctions(sqlite3 *db)
{
    // SQLite keeps a pointer to each number and fnStr() reads it on every call, so the array must
    // outlive the connection. Names and numbers are paired by position.
    static int ops[] = {OpContains, OpBegins, OpEnds, OpLike, OpMatches, OpEquals};
    static const char *names[] = {"ct_contains", "ct_begins", "ct_ends", "ct_like", "ct_matches", "ct_eq"};
    // The deterministic flag lets SQLite reuse a result for the same arguments, so these functions
    // must depend on nothing but their arguments.
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    sqlite3_create_function_v2(db, "ct_fold", 2, flags, nullptr, fnFold, nullptr, nullptr, nullptr);
    for (int i = 0; i < 6; ++i)
        sqlite3_create_function_v2(db, names[i], 3, flags, &ops[i], fnStr, nullptr, nullptr, nullptr);
}

// ---- connection

Db::~Db()
{
    close();
}

// Closes an earlier connection first, so the same object can be opened again. error and code may
// be null and are written only on failure.
bool Db::open(const QString &path, bool readOnly, QString *error, int *code)
{
    close();
    const int flags = readOnly ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    // Without SQLite's own mutex, two threads must not use this connection at the same time.
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &m_db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    // SQLite may hand out a handle even when opening fails. The message is read from it first, and
    // close() then releases it.
    if (rc != SQLITE_OK) {
        if (error)
            *error = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("cannot open");
        if (code)
            *code = rc;
        close();
        return false;
    }
    // Errors are reported by their primary code, and a locked database is waited for up to 5
    // seconds before a call gives up.
    sqlite3_extended_result_codes(m_db, 0);
    sqlite3_busy_timeout(m_db, 5000);
    registerFunctions(m_db);
    return true;
}

void Db::close()
{
    // Finalizing comes first, because sqlite3_close_v2() would keep the connection alive while
    // statements remain. A second call finds an empty cache and a null handle and does nothing.
    for (auto *st : std::as_const(m_cache))
        sqlite3_finalize(st);
    m_cache.clear();
    if (m_db)
        sqlite3_close_v2(m_db);
    m_db = nullptr;
}

// The cache owns the statement, so the caller must not finalize it. Equal text gives the same
// statement and restarts it, so text whose statement is still being stepped must not be prepared
// again.
sqlite3_stmt *Db::prepare(const QString &sql, QString *error)
{
    auto it = m_cache.constFind(sql);
    if (it != m_cache.constEnd()) {
        sqlite3_reset(*it);
        // A reset keeps the old bindings; clearing them makes a parameter that is left unbound
        // NULL rather than the previous value.
        sqlite3_clear_bindings(*it);
        return *it;
    }
    sqlite3_stmt *st = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_prepare_v3(m_db, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &st,
                           nullptr) != SQLITE_OK) {
        if (error)
            *error = lastError() + QLatin1String(" in: ") + sql;
        return nullptr;
    }
    // With 501 statements cached, the next new text finalizes them all and starts over with one.
    // Do not hold a statement while preparing other text, as its pointer may end here.
    if (m_cache.size() > 500) { // keep the cache bounded
        for (auto *old : std::as_const(m_cache))
            sqlite3_finalize(old);
        m_cache.clear();
    }
    m_cache.insert(sql, st);
    return st;
}

bool Db::exec(const QString &sql, QString *error)
{
    // SQLite allocates the message, so sqlite3_free() must release it; null is accepted there.
    // Result rows are discarded, as no callback is given.
    char *msg = nullptr;
    if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &msg) != SQLITE_OK) {
        if (error)
            *error = QString::fromUtf8(msg ? msg : "error");
        sqlite3_free(msg);
        return false;
    }
    return true;
}

// This and lastCode() describe the most recent call on the connection, so read them before making
// another.
QString Db::lastError() const
{
    return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString();
}

int Db::lastCode() const
{
    return m_db ? sqlite3_errcode(m_db) : SQLITE_ERROR;
}

// index counts from 1. Typed dates and booleans are bound as the same integers that toStorage()
// gives, and a type without a case of its own is bound as text.
bool bindValue(sqlite3_stmt *st, int index, const QVariant &v)
{
    if (isNil(v))
        return sqlite3_bind_null(st, index) == SQLITE_OK;
    switch (v.typeId()) {
    case QMetaType::Bool:
        return sqlite3_bind_int64(st, index, v.toBool() ? 1 : 0) == SQLITE_OK;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
        return sqlite3_bind_int64(st, index, v.toLongLong()) == SQLITE_OK;
    case QMetaType::Double:
    case QMetaType::Float:
        return sqlite3_bind_double(st, index, v.toDouble()) == SQLITE_OK;
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        // The buffer ends with this block, so SQLite is told to take a copy; the same holds for
        // the text below.
        return sqlite3_bind_blob64(st, index, b.constData(), quint64(b.size()), SQLITE_TRANSIENT) ==
               SQLITE_OK;
    }
    case QMetaType::QDateTime:
        return sqlite3_bind_int64(st, index, v.toDateTime().toMSecsSinceEpoch()) == SQLITE_OK;
    default: {
        const QByteArray s = v.toString().toUtf8();
        return sqlite3_bind_text64(st, index, s.constData(), quint64(s.size()), SQLITE_TRANSIENT,
                                   SQLITE_UTF8) == SQLITE_OK;
    }
    }
}

QVariant columnValue(sqlite3_stmt *st, int col)
{
    switch (sqlite3_column_type(st, col)) {
    case SQLITE_INTEGER:
        return QVariant::fromValue<qlonglong>(sqlite3_column_int64(st, col));
    case SQLITE_FLOAT:
        return sqlite3_column_double(st, col);
    case SQLITE_TEXT:
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, col)),
                                 sqlite3_column_bytes(st, col));
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(st, col)),
                          sqlite3_column_bytes(st, col));
    default:
        return {};
    }
}

// Gives what columnValue() followed by fromStorage() would give, but for integers, dates and
// booleans stored as integers it skips the variant in between.
QVariant storedColumn(sqlite3_stmt *st, int col, AttributeType type)
{
    const int kind = sqlite3_column_type(st, col);
    if (kind == SQLITE_NULL)
        return {};
    const bool integer = isIntegerType(type);
    if (!integer && type != AttributeType::Date && type != AttributeType::Boolean)
        return columnValue(st, col); // kept in its storage form
    if (kind != SQLITE_INTEGER)
        return fromStorage(columnValue(st, col), type); // unusual: let the general rules convert
    const qint64 v = sqlite3_column_int64(st, col);
    if (type == AttributeType::Date)
        return QDateTime::fromMSecsSinceEpoch(v);
    if (type == AttributeType::Boolean)
        return v != 0;
    return QVariant::fromValue<qlonglong>(v);
}

// Errors made here share one domain, so code and description alone tell them apart.
StoreError makeError(int code, const QString &description)
{
    return StoreError{QStringLiteral("CinetroveStore"), code, description};
}

} // namespace store
