/*
 * Turns a format string into a tree of shared, constant PredicateNodes, and combines, prints and
 * evaluates such trees in memory. Parser reads the text and its arguments, bringing values into
 * the form used for comparison. evaluate walks the tree with evalTree and answers its leaves by
 * following key paths through managed objects; evaluateValue does the same over plain variants and
 * maps. Both end in compareValues, which holds the rules for nil, ids, numbers and text. A
 * predicate without a root accepts everything, while one that failed to parse accepts nothing.
 */
#include "store/Predicate.h"

#include "store/ManagedObject.h"
#include "store/PredicateNode.h"
#include "store/StoreLog.h"
#include "store/StorePrivate.h"

#include <QDateTime>

namespace store {

namespace {

using NodePtr = std::shared_ptr<const PredicateNode>;

// Objects become their ids; lists are flattened to QVariantList of storage-ready values.
QVariant normalizeArg(const QVariant &v)
{
    // The id replaces the pointer, so the predicate does not depend on the object staying alive. A
    // null pointer becomes nil.
    if (v.metaType() == QMetaType::fromType<ManagedObject *>()) {
        auto *o = v.value<ManagedObject *>();
        return o ? QVariant::fromValue(o->objectID()) : QVariant();
    }
    if (v.metaType() == QMetaType::fromType<QList<ManagedObject *>>()) {
        QVariantList out;
        for (auto *o : v.value<QList<ManagedObject *>>())
            out.append(o ? QVariant::fromValue(o->objectID()) : QVariant());
        return out;
    }
    if (v.metaType() == QMetaType::fromType<QList<ObjectID>>()) {
        QVariantList out;
        for (const auto &id : v.value<QList<ObjectID>>())
            out.append(QVariant::fromValue(id));
        return out;
    }
    // Elements are normalized one by one, so a list may mix objects, dates and numbers.
    if (v.typeId() == QMetaType::QStringList || v.typeId() == QMetaType::QVariantList) {
        QVariantList out;
        for (const auto &x : v.toList())
            out.append(normalizeArg(x));
        return out;
    }
    if (v.metaType() == QMetaType::fromType<QSet<QString>>()) {
        QVariantList out;
        for (const auto &x : v.value<QSet<QString>>())
            out.append(x);
        return out;
    }
    if (v.metaType() == QMetaType::fromType<QList<qint64>>()) {
        QVariantList out;
        for (auto x : v.value<QList<qint64>>())
            out.append(QVariant::fromValue<qlonglong>(x));
        return out;
    }
    if (v.metaType() == QMetaType::fromType<QList<int>>()) {
        QVariantList out;
        for (auto x : v.value<QList<int>>())
            out.append(QVariant::fromValue<qlonglong>(x));
        return out;
    }
    // Nil in whatever form isNil recognizes becomes the invalid QVariant, since the comparisons
    // below test for nil with isValid() alone.
    if (isNil(v))
        return {};
    // Integers are widened to LongLong so that orderValues can compare them exactly. Booleans
    // become 1 or 0, as YES and NO do in the parser, and dates become milliseconds since the
    // epoch: one second past it is 1000. A QDate counts from the start of its day in local time.
    // Text, blobs, doubles and ids fall through unchanged.
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return QVariant::fromValue<qlonglong>(v.toLongLong());
    case QMetaType::Float:
        return v.toDouble();
    case QMetaType::Bool:
        return QVariant::fromValue<qlonglong>(v.toBool() ? 1 : 0);
    case QMetaType::QDateTime:
        return QVariant::fromValue<qlonglong>(v.toDateTime().toMSecsSinceEpoch());
    case QMetaType::QDate:
        return QVariant::fromValue<qlonglong>(v.toDate().startOfDay().toMSecsSinceEpoch());
    default:
        return v;
    }
}

// Names, operators and punctuation are carried in text, and literals and arguments in value. End
// also serves as the token after an error.
struct Token {
    enum Type { End, Ident, Number, String, Op, Punct, Arg, Var };
    Type type = End;
    QString text;
    QVariant value;
};

// A recursive descent parser with one token of lookahead. Each parse method starts with its first
// token in m_tok and leaves m_tok on the first token after its part. Precedence rises from parseOr
// through parseAnd and parseNot to parsePrimary. Arguments are taken as their placeholders are
// read, so they must be given in the order of the text.
class Parser {
public:
    Parser(const QString &fmt, const QVariantList &args) : m_s(fmt), m_args(args) {}
    // Text left after a complete expression is an error: "a = 1 b" stops at b. The error pointer
    // is written without a test, so it must not be null.
    NodePtr parse(QString *error)
    {
        advance();
        NodePtr n = parseOr();
        if (m_error.isEmpty() && m_tok.type != Token::End)
            fail(QStringLiteral("unexpected \"%1\"").arg(m_tok.text));
        if (!m_error.isEmpty()) {
            *error = m_error + QStringLiteral(" in \"%1\"").arg(m_s);
            return nullptr;
        }
        return n;
    }

private:
    QString m_s;
    QVariantList m_args;
    // Position just behind m_tok in m_s; parseOperator relies on this to look at raw characters.
    int m_pos = 0;
    int m_argIndex = 0;
    Token m_tok;
    QString m_error;

    // Keeps the first error, as later ones are mostly its consequences. The token becomes End, and
    // advance() leaves it so from then on. The callers can therefore carry on without checking
    // each step, and their loops still finish.
    void fail(const QString &e)
    {
        if (m_error.isEmpty())
            m_error = e;
        m_tok = Token{};
    }
    QVariant nextArg()
    {
        if (m_argIndex >= m_args.size()) {
            fail(QStringLiteral("missing argument"));
            return {};
        }
        return m_args.at(m_argIndex++);
    }
    // Keywords match in whatever case, but only as identifiers: a quoted 'and' is a String token
    // and stays a value.
    bool isKeyword(const char *kw) const
    {
        return m_tok.type == Token::Ident && m_tok.text.compare(QLatin1String(kw), Qt::CaseInsensitive) == 0;
    }
    void advance()
    {
        while (m_pos < m_s.size() && m_s[m_pos].isSpace())
            ++m_pos;
        m_tok = Token{};
        if (!m_error.isEmpty() || m_pos >= m_s.size())
            return;
        const QChar c = m_s[m_pos];
        if (c == QLatin1Char('%')) {
            // Length modifiers are skipped, so %d, %ld and %lld read alike.
            int p = m_pos + 1;
            while (p < m_s.size() && (m_s[p] == QLatin1Char('l') || m_s[p] == QLatin1Char('h')))
                ++p;
            if (p >= m_s.size()) {
                fail(QStringLiteral("bad format"));
                return;
            }
            const QChar k = m_s[p];
            m_pos = p + 1;
            // %K puts its argument in as an identifier, to be used as a key path. "%K = %@" with
            // "title" and "x" reads as title = "x", whereas %@ in first place would give a
            // constant.
            if (k == QLatin1Char('K')) {
                m_tok.type = Token::Ident;
                m_tok.text = nextArg().toString();
            } else if (QStringLiteral("@diuf").contains(k)) {
                m_tok.type = Token::Arg;
                QVariant a = nextArg();
                // The numeric forms convert first, so the text "42" given for %d becomes the
                // number 42. Nil stays nil instead of turning into 0.
                if (k == QLatin1Char('d') || k == QLatin1Char('i') || k == QLatin1Char('u'))
                    a = isNil(a) ? QVariant() : QVariant::fromValue<qlonglong>(a.toLongLong());
                else if (k == QLatin1Char('f'))
                    a = isNil(a) ? QVariant() : QVariant(a.toDouble());
                m_tok.value = normalizeArg(a);
            } else {
                fail(QStringLiteral("unknown format %%%1").arg(k));
            }
            return;
        }
        // The name is kept without its dollar sign, which is also how withSubstitutionVariables
        // expects its keys.
        if (c == QLatin1Char('$')) {
            int p = m_pos + 1;
            while (p < m_s.size() && (m_s[p].isLetterOrNumber() || m_s[p] == QLatin1Char('_')))
                ++p;
            m_tok.type = Token::Var;
            m_tok.text = m_s.mid(m_pos + 1, p - m_pos - 1);
            m_pos = p;
            return;
        }
        // The string ends at the quote character that opened it, so the other kind can appear
        // inside. A backslash takes the next character as it is: 'it\'s' gives it's, and \n gives
        // a plain n.
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            QString out;
            int p = m_pos + 1;
            while (p < m_s.size() && m_s[p] != c) {
                if (m_s[p] == QLatin1Char('\\') && p + 1 < m_s.size())
                    ++p;
                out.append(m_s[p++]);
            }
            if (p >= m_s.size()) {
                fail(QStringLiteral("unterminated string"));
                return;
            }
            m_pos = p + 1;
            m_tok.type = Token::String;
            m_tok.value = out;
            m_tok.text = out;
            return;
        }
        // A minus belongs to the number only when a digit follows directly, as there is no
        // arithmetic here. A dot makes the value a double: 2.5 is real, while 2 is a LongLong.
        if (c.isDigit() || (c == QLatin1Char('-') && m_pos + 1 < m_s.size() && m_s[m_pos + 1].isDigit())) {
            int p = m_pos + 1;
            bool real = false;
            while (p < m_s.size() && (m_s[p].isDigit() || m_s[p] == QLatin1Char('.'))) {
                real |= m_s[p] == QLatin1Char('.');
                ++p;
            }
            const QString num = m_s.mid(m_pos, p - m_pos);
            m_pos = p;
            m_tok.type = Token::Number;
            m_tok.text = num;
            m_tok.value = real ? QVariant(num.toDouble()) : QVariant::fromValue<qlonglong>(num.toLongLong());
            return;
        }
        // Dots and @ stay inside the identifier, so "roles.@count" arrives as one token and
        // parseExpr splits it into steps.
        if (c.isLetter() || c == QLatin1Char('_') || c == QLatin1Char('@')) {
            int p = m_pos;
            while (p < m_s.size() && (m_s[p].isLetterOrNumber() || m_s[p] == QLatin1Char('_') ||
                                      m_s[p] == QLatin1Char('.') || m_s[p] == QLatin1Char('@')))
                ++p;
            m_tok.type = Token::Ident;
            m_tok.text = m_s.mid(m_pos, p - m_pos);
            m_pos = p;
            return;
        }
        // The first match wins, so two-character operators stand before their one-character
        // beginnings. With "<" first, "<=" would be read as "<" and a stray "=".
        static const char *ops[] = {"==", "!=", "<>", "<=", "=<", ">=", "=>", "&&", "||", "=", "<", ">", "!"};
        for (const char *op : ops) {
            const QLatin1String o(op);
            if (QStringView(m_s).mid(m_pos).startsWith(o)) {
                m_tok.type = Token::Op;
                m_tok.text = o;
                m_pos += int(o.size());
                return;
            }
        }
        if (QStringLiteral("(){},").contains(c)) {
            m_tok.type = Token::Punct;
            m_tok.text = c;
            ++m_pos;
            return;
        }
        fail(QStringLiteral("unexpected character '%1'").arg(c));
    }

    // A single operand is returned as it is, so each level of precedence adds a node only when its
    // operator occurs. "a AND b AND c" becomes one And node with three children.
    NodePtr combine(PredicateNode::Kind k, QList<NodePtr> subs)
    {
        if (subs.size() == 1)
            return subs.first();
        auto n = std::make_shared<PredicateNode>();
        n->kind = k;
        n->subs = std::move(subs);
        return n;
    }
    // Since the operands come from parseAnd, AND binds tighter: "a OR b AND c" is a OR (b AND c).
    NodePtr parseOr()
    {
        QList<NodePtr> subs{parseAnd()};
        while (m_error.isEmpty() &&
               (isKeyword("OR") || (m_tok.type == Token::Op && m_tok.text == QLatin1String("||")))) {
            advance();
            subs.append(parseAnd());
        }
        return combine(PredicateNode::Or, subs);
    }
    NodePtr parseAnd()
    {
        QList<NodePtr> subs{parseNot()};
        while (m_error.isEmpty() &&
               (isKeyword("AND") || (m_tok.type == Token::Op && m_tok.text == QLatin1String("&&")))) {
            advance();
            subs.append(parseNot());
        }
        return combine(PredicateNode::And, subs);
    }
    // NOT covers just the next primary: "NOT a = 1 AND b = 2" is (NOT a = 1) AND b = 2. The
    // recursion allows NOT NOT.
    NodePtr parseNot()
    {
        if (isKeyword("NOT") || (m_tok.type == Token::Op && m_tok.text == QLatin1String("!"))) {
            advance();
            auto n = std::make_shared<PredicateNode>();
            n->kind = PredicateNode::Not;
            n->subs.append(parseNot());
            return n;
        }
        return parsePrimary();
    }
    NodePtr parsePrimary()
    {
        // Parentheses start again at the lowest precedence, so a whole OR can stand where a
        // comparison is expected.
        if (m_tok.type == Token::Punct && m_tok.text == QLatin1String("(")) {
            advance();
            NodePtr n = parseOr();
            if (!(m_tok.type == Token::Punct && m_tok.text == QLatin1String(")")))
                fail(QStringLiteral("missing )"));
            advance();
            return n;
        }
        if (isKeyword("TRUEPREDICATE") || isKeyword("FALSEPREDICATE")) {
            auto n = std::make_shared<PredicateNode>();
            // The kind is decided before advance(), because isKeyword looks at the current token.
            n->kind = isKeyword("TRUEPREDICATE") ? PredicateNode::True : PredicateNode::False;
            advance();
            return n;
        }
        auto n = std::make_shared<PredicateNode>();
        n->kind = PredicateNode::Compare;
        // The quantifier belongs to this one comparison and says how the values of a to-many path
        // are combined in evalCompare.
        if (isKeyword("ANY") || isKeyword("SOME")) {
            n->agg = PredicateNode::Any;
            advance();
        } else if (isKeyword("ALL")) {
            n->agg = PredicateNode::All;
            advance();
        } else if (isKeyword("NONE")) {
            n->agg = PredicateNode::NoneOf;
            advance();
        }
        n->lhs = parseExpr();
        if (isKeyword("SATISFIES"))
            return parseSatisfies(n);
        parseOperator(*n);
        n->rhs = parseExpr();
        if (n->lhs.kind != Expr::KeyPath && n->rhs.kind == Expr::KeyPath) {
            // "value op keypath": turn around so the key path is on the left
            std::swap(n->lhs, n->rhs);
            // Changing sides mirrors the operator: "5 < year" becomes year > 5, and "'x' IN tags"
            // becomes tags CONTAINS 'x'. Equality reads the same both ways. CONTAINS, BEGINSWITH,
            // ENDSWITH, LIKE and MATCHES have no mirror image and are refused.
            switch (n->op) {
            case PredicateNode::Lt:
                n->op = PredicateNode::Gt;
                break;
            case PredicateNode::Gt:
                n->op = PredicateNode::Lt;
                break;
            case PredicateNode::Le:
                n->op = PredicateNode::Ge;
                break;
            case PredicateNode::Ge:
                n->op = PredicateNode::Le;
                break;
            case PredicateNode::In:
                n->op = PredicateNode::Contains;
                break;
            case PredicateNode::Eq:
            case PredicateNode::Ne:
                break;
            default:
                fail(QStringLiteral("a key path must come first"));
                break;
            }
        }
        // The evaluators read lhs.path without looking at its kind, so no comparison may leave
        // here without a key path on the left.
        if (n->lhs.kind != Expr::KeyPath)
            fail(QStringLiteral("comparison without a key path"));
        return n;
    }
    // "ANY <relationship key path> SATISFIES (<predicate over its destination>)"
    NodePtr parseSatisfies(const std::shared_ptr<PredicateNode> &n)
    {
        // The inner predicate is tested on one related object at a time. "ANY roles SATISFIES (a =
        // 1 AND b = 2)" needs a single role with both, whereas two ANY comparisons joined by AND
        // could be met by two different roles.
        n->kind = PredicateNode::Satisfies;
        if (n->agg != PredicateNode::Any)
            fail(QStringLiteral("SATISFIES needs ANY"));
        if (n->lhs.kind != Expr::KeyPath)
            fail(QStringLiteral("SATISFIES needs a key path"));
        advance();
        if (!(m_tok.type == Token::Punct && m_tok.text == QLatin1String("(")))
            fail(QStringLiteral("SATISFIES needs a predicate in parentheses"));
        // parsePrimary consumes the parentheses too; the check above keeps it from accepting a
        // bare comparison. Key paths inside start at the related object.
        n->subs.append(parsePrimary());
        return n;
    }
    void parseOperator(PredicateNode &n)
    {
        using P = PredicateNode;
        if (m_tok.type == Token::Op) {
            static const QHash<QString, P::Op> ops{{"==", P::Eq}, {"=", P::Eq},  {"!=", P::Ne}, {"<>", P::Ne},
                                                   {"<", P::Lt},  {"<=", P::Le}, {"=<", P::Le}, {">", P::Gt},
                                                   {">=", P::Ge}, {"=>", P::Ge}};
            // "!", "&&" and "||" are Op tokens as well but compare nothing, so they are missing
            // from the table and fail here.
            auto it = ops.constFind(m_tok.text);
            if (it == ops.constEnd()) {
                fail(QStringLiteral("unexpected operator %1").arg(m_tok.text));
                return;
            }
            n.op = *it;
        } else if (isKeyword("IN")) {
            n.op = P::In;
        } else if (isKeyword("CONTAINS")) {
            n.op = P::Contains;
        } else if (isKeyword("BEGINSWITH")) {
            n.op = P::Begins;
        } else if (isKeyword("ENDSWITH")) {
            n.op = P::Ends;
        } else if (isKeyword("LIKE")) {
            n.op = P::Like;
        } else if (isKeyword("MATCHES")) {
            n.op = P::Matches;
        } else {
            fail(QStringLiteral("expected an operator, found \"%1\"").arg(m_tok.text));
            return;
        }
        // An optional [c], [d] or [cd] follows directly.
        if (m_pos < m_s.size() && m_s[m_pos] == QLatin1Char('[')) {
            // This reads the raw text before advance() runs, because the tokenizer has no token
            // for a bracket. That is also why the modifier must touch the operator: CONTAINS[cd]
            // works, while a space before the bracket is an error.
            const int close = m_s.indexOf(QLatin1Char(']'), m_pos);
            if (close < 0) {
                fail(QStringLiteral("missing ]"));
                return;
            }
            const QString mods = m_s.mid(m_pos + 1, close - m_pos - 1).toLower();
            // The letter n is accepted and has no effect.
            for (QChar m : mods) {
                if (m == QLatin1Char('c'))
                    n.flags |= FoldCase;
                else if (m == QLatin1Char('d'))
                    n.flags |= FoldDiacritics;
                else if (m != QLatin1Char('n'))
                    fail(QStringLiteral("unknown modifier [%1]").arg(mods));
            }
            m_pos = close + 1;
        }
        advance();
    }
    // An Expr is a Constant unless its kind is set, so literals and arguments fill in the value
    // alone. Nil is a constant whose value stays invalid.
    Expr parseExpr()
    {
        Expr e;
        switch (m_tok.type) {
        case Token::Ident: {
            const QString t = m_tok.text;
            const QString u = t.toUpper();
            if (u == QLatin1String("NIL") || u == QLatin1String("NULL")) {
                e.kind = Expr::Constant;
            } else if (u == QLatin1String("YES") || u == QLatin1String("TRUE")) {
                e.value = QVariant::fromValue<qlonglong>(1);
            } else if (u == QLatin1String("NO") || u == QLatin1String("FALSE")) {
                e.value = QVariant::fromValue<qlonglong>(0);
            } else {
                e.kind = Expr::KeyPath;
                e.path = t.split(QLatin1Char('.'));
                // Catches an empty step, as in "a..b" or "a.", and also an empty %K argument.
                if (e.path.contains(QString()))
                    fail(QStringLiteral("bad key path %1").arg(t));
                // "self.title" is stored as just "title"; "self" alone stays and stands for the
                // object itself.
                if (e.path.size() > 1 && e.path.first() == QLatin1String("self"))
                    e.path.removeFirst();
            }
            advance();
            return e;
        }
        case Token::Number:
        case Token::String:
        case Token::Arg:
            e.value = m_tok.value;
            advance();
            return e;
        case Token::Var:
            e.kind = Expr::Variable;
            e.variable = m_tok.text;
            advance();
            return e;
        case Token::Punct:
            if (m_tok.text == QLatin1String("{")) {
                e.kind = Expr::List;
                advance();
                // A comma directly before the closing brace is accepted, and {} gives an empty
                // list. The error test ends the loop when the text runs out.
                while (m_error.isEmpty() &&
                       !(m_tok.type == Token::Punct && m_tok.text == QLatin1String("}"))) {
                    e.items.append(parseExpr());
                    if (m_tok.type == Token::Punct && m_tok.text == QLatin1String(","))
                        advance();
                    else if (!(m_tok.type == Token::Punct && m_tok.text == QLatin1String("}")))
                        fail(QStringLiteral("bad list"));
                }
                advance();
                return e;
            }
            break;
        default:
            break;
        }
        fail(QStringLiteral("expected a value, found \"%1\"").arg(m_tok.text));
        return e;
    }
};

// The text is meant for reading: an id prints as Entity/p42 without quotes, which the parser would
// not take back.
QString exprString(const Expr &e)
{
    switch (e.kind) {
    case Expr::KeyPath:
        return e.path.join(QLatin1Char('.'));
    case Expr::Variable:
        return QLatin1Char('$') + e.variable;
    case Expr::List: {
        QStringList parts;
        for (const auto &i : e.items)
            parts << exprString(i);
        return QLatin1Char('{') + parts.join(QLatin1String(", ")) + QLatin1Char('}');
    }
    case Expr::Constant:
        break;
    }
    const QVariant &v = e.value;
    if (!v.isValid())
        return QStringLiteral("nil");
    if (v.metaType() == QMetaType::fromType<ObjectID>())
        return v.value<ObjectID>().toString();
    if (v.typeId() == QMetaType::QString)
        return QLatin1Char('"') + v.toString() + QLatin1Char('"');
    if (v.typeId() == QMetaType::QVariantList) {
        QStringList parts;
        for (const auto &x : v.toList()) {
            // Wrapping the element in a constant Expr lets nested lists and quoting go through the
            // same code.
            Expr c;
            c.value = x;
            parts << exprString(c);
        }
        return QLatin1Char('{') + parts.join(QLatin1String(", ")) + QLatin1Char('}');
    }
    return v.toString();
}

QString nodeString(const PredicateNode &n)
{
    switch (n.kind) {
    case PredicateNode::True:
        return QStringLiteral("TRUEPREDICATE");
    case PredicateNode::False:
        return QStringLiteral("FALSEPREDICATE");
    case PredicateNode::Not:
        // The parentheses are needed because NOT would otherwise cover only the first comparison
        // of a compound child.
        return QStringLiteral("NOT (%1)").arg(nodeString(*n.subs.first()));
    case PredicateNode::And:
    case PredicateNode::Or: {
        QStringList parts;
        for (const auto &s : n.subs)
            parts << QLatin1Char('(') + nodeString(*s) + QLatin1Char(')');
        return parts.join(n.kind == PredicateNode::And ? QLatin1String(" AND ") : QLatin1String(" OR "));
    }
    case PredicateNode::Compare:
        break;
    case PredicateNode::Satisfies:
        return QStringLiteral("ANY %1 SATISFIES (%2)").arg(exprString(n.lhs), nodeString(*n.subs.first()));
    }
    // Both tables are indexed by enum value, so their order has to follow PredicateNode's
    // operators and quantifiers.
    static const char *ops[] = {
        "==", "!=", "<", "<=", ">", ">=", "IN", "CONTAINS", "BEGINSWITH", "ENDSWITH", "LIKE", "MATCHES"};
    static const char *aggs[] = {"", "ANY ", "ALL ", "NONE "};
    QString mods;
    if (n.flags)
        mods = QStringLiteral("[%1%2]").arg(n.flags & FoldCase ? QStringLiteral("c") : QString(),
                                            n.flags & FoldDiacritics ? QStringLiteral("d") : QString());
    return QLatin1String(aggs[n.agg]) + exprString(n.lhs) + QLatin1Char(' ') + QLatin1String(ops[n.op]) +
           mods + QLatin1Char(' ') + exprString(n.rhs);
}

// Nodes are shared between predicates, so the whole tree is copied and only the copies change.
// Children are handled first, including the predicate inside a SATISFIES. A variable without an
// entry stays a variable, and a comparison that has one on its right side then evaluates to false.
NodePtr substitute(const NodePtr &n, const QVariantHash &vars)
{
    auto c = std::make_shared<PredicateNode>(*n);
    for (auto &s : c->subs)
        s = substitute(s, vars);
    // Values go through normalizeArg just like %@ arguments, so $WHEN filled with a date compares
    // as %@ with that date would. Variables standing directly in a list are filled too.
    auto fill = [&](Expr &e) {
        if (e.kind == Expr::Variable && vars.contains(e.variable)) {
            e.kind = Expr::Constant;
            e.value = normalizeArg(vars.value(e.variable));
        }
        for (auto &i : e.items)
            if (i.kind == Expr::Variable && vars.contains(i.variable)) {
                i.kind = Expr::Constant;
                i.value = normalizeArg(vars.value(i.variable));
            }
    };
    fill(c->lhs);
    fill(c->rhs);
    return c;
}

// ---- in-memory back-end

struct PathValues {
    QVariantList values;
    const AttributeDescription *attr = nullptr; // last step is this attribute
    bool objects = false;                       // values are ObjectIDs
};

// Collects the values a key path reaches from root; false means the path does not fit the model or
// the object has no context. On success the list is never empty. The path is walked a step at a
// time over all objects reached so far, with entity describing the type at that point.
bool keyPathValues(const ManagedObject *root, const QStringList &path, PathValues *out)
{
    QList<const ManagedObject *> current{root};
    // Set once the path has crossed a to-many relationship, the one case in which no object may be
    // left.
    bool multi = false;
    const EntityDescription *entity = &root->entity();
    for (int i = 0; i < path.size(); ++i) {
        const QString &step = path[i];
        const bool last = i == path.size() - 1;
        if (step == QLatin1String("self") && i == 0) {
            if (last) {
                out->objects = true;
                out->values.append(QVariant::fromValue(root->objectID()));
                return true;
            }
            continue;
        }
        if (step == QLatin1String("@count"))
            return false; // handled by the caller
        if (const auto *a = entity->attributeNamed(step)) {
            // An attribute leads nowhere further, so it has to be the last step.
            if (!last)
                return false;
            out->attr = a;
            // A null object from an unset to-one gives nil, so "season.title = nil" also holds
            // when there is no season.
            for (const auto *o : current)
                out->values.append(o ? toStorage(o->value(step), a->type) : QVariant());
            // An empty to-many counts as one nil value. "ANY roles.name = 'x'" is then false and
            // "ANY roles.name = nil" true, and ALL does not succeed merely because there is
            // nothing to test.
            if (multi && out->values.isEmpty())
                out->values.append(QVariant());
            return true;
        }
        const auto *r = entity->relationshipNamed(step);
        if (!r || !root->managedObjectContext())
            return false;
        // @count is recognized one step ahead, while the objects that own the relationship are
        // still at hand. Counting afterwards would lose which relationship was meant.
        const bool countNext = i + 1 < path.size() && path[i + 1] == QLatin1String("@count");
        if (countNext) {
            if (i + 2 != path.size())
                return false;
            // The count is a sum over all objects reached: two seasons with 8 and 10 episodes give
            // 18 for "seasons.episodes.@count". A to-one counts as 1 when set and 0 otherwise.
            qint64 n = 0;
            for (const auto *o : current)
                if (o)
                    n += r->toMany ? o->toManyCount(step) : (o->toOne(step) ? 1 : 0);
            out->values = {QVariant::fromValue<qlonglong>(n)};
            return true;
        }
        // Nulls from to-one steps are kept, so they show up as nil at the end; a to-many step adds
        // nothing for a null object.
        QList<const ManagedObject *> next;
        for (const auto *o : current) {
            if (r->toMany) {
                if (o)
                    for (auto *x : o->toMany(step))
                        next.append(x);
            } else {
                next.append(o ? o->toOne(step) : nullptr);
            }
        }
        multi |= r->toMany;
        current = next;
        entity = root->managedObjectContext()->coordinator()->model().entity(r->destination);
        if (!entity)
            return false;
    }
    // The path ended on a relationship, so the objects themselves are the values, represented by
    // their ids.
    out->objects = true;
    for (const auto *o : current)
        out->values.append(o ? QVariant::fromValue(o->objectID()) : QVariant());
    if (multi && out->values.isEmpty())
        out->values.append(QVariant());
    return true;
}

// Declared ahead because evaluation is mutually recursive: evalNode reaches evalSatisfies through
// evalCompare, and evalSatisfies calls evalNode on each related object.
bool evalNode(const PredicateNode &n, const ManagedObject *o);

// The objects a key path of relationships leads to from root; false when a step is no relationship.
bool relatedObjects(const ManagedObject *root, const QStringList &path, QList<const ManagedObject *> *out)
{
    // Unlike keyPathValues, this drops unset to-one links instead of keeping a null, so *out holds
    // real objects only and may be empty. It is left untouched on failure.
    QList<const ManagedObject *> current{root};
    const EntityDescription *entity = &root->entity();
    for (int i = 0; i < path.size(); ++i) {
        const QString &step = path[i];
        if (step == QLatin1String("self") && i == 0)
            continue;
        const auto *r = entity->relationshipNamed(step);
        if (!r || !root->managedObjectContext())
            return false;
        QList<const ManagedObject *> next;
        for (const auto *o : std::as_const(current)) {
            if (r->toMany) {
                for (auto *x : o->toMany(step))
                    next.append(x);
            } else if (auto *x = o->toOne(step)) {
                next.append(x);
            }
        }
        current = next;
        entity = root->managedObjectContext()->coordinator()->model().entity(r->destination);
        if (!entity)
            return false;
    }
    *out = current;
    return true;
}

// One matching object is enough and ends the search. With no related objects the result is false,
// even for an inner TRUEPREDICATE.
bool evalSatisfies(const PredicateNode &n, const ManagedObject *o)
{
    QList<const ManagedObject *> objects;
    if (!relatedObjects(o, n.lhs.path, &objects))
        return false;
    for (const auto *x : std::as_const(objects))
        if (evalNode(*n.subs.first(), x))
            return true;
    return false;
}

// Puts a right-hand value through the same toStorage conversion as the attribute values on the
// left, so both are in one form. Ids and counts have no attribute and keep the value as it is.
QVariant coerceConstant(const QVariant &v, const PathValues &pv)
{
    if (pv.attr && v.typeId() != QMetaType::QVariantList)
        return toStorage(v, pv.attr->type);
    return v;
}

bool evalCompare(const PredicateNode &n, const ManagedObject *o)
{
    if (n.kind == PredicateNode::Satisfies)
        return evalSatisfies(n, o);
    PathValues pv;
    // A path that cannot be followed makes the comparison false whatever the operator or
    // quantifier; an enclosing NOT turns that into true.
    if (!keyPathValues(o, n.lhs.path, &pv))
        return false;
    QVariant rhs;
    if (n.rhs.kind == Expr::KeyPath) {
        PathValues r;
        // A right-hand key path must give exactly one value, since there is no quantifier for that
        // side.
        if (!keyPathValues(o, n.rhs.path, &r) || r.values.size() != 1)
            return false;
        rhs = r.values.first();
    } else if (n.rhs.kind == Expr::List) {
        QVariantList items;
        for (const auto &i : n.rhs.items)
            items.append(i.value);
        rhs = items;
    } else if (n.rhs.kind == Expr::Constant) {
        rhs = n.rhs.value;
    } else {
        return false; // unsubstituted variable
    }
    // Each list element is coerced on its own, because coerceConstant leaves lists alone.
    if (rhs.typeId() == QMetaType::QVariantList) {
        QVariantList items;
        for (const auto &x : rhs.toList())
            items.append(coerceConstant(x, pv));
        rhs = items;
    } else {
        rhs = coerceConstant(rhs, pv);
    }
    // For values 1 and 5 with "> 3", any ends true and all false, so ANY holds while ALL and NONE
    // do not. A comparison without a quantifier behaves like ANY, which for a single value is the
    // plain result.
    bool any = false, all = true;
    for (const auto &v : std::as_const(pv.values)) {
        const bool r = compareValues(v, n.op, rhs, n.flags);
        any |= r;
        all &= r;
    }
    switch (n.agg) {
    case PredicateNode::All:
        return all;
    case PredicateNode::NoneOf:
        return !any;
    default:
        return any;
    }
}

// The boolean structure of a tree; `compare` answers its comparison leaves.
template <class Compare> bool evalTree(const PredicateNode &n, const Compare &compare)
{
    switch (n.kind) {
    case PredicateNode::True:
        return true;
    case PredicateNode::False:
        return false;
    case PredicateNode::Not:
        return !evalTree(*n.subs.first(), compare);
    // AND stops at the first false child and OR at the first true one. As a leaf may load objects
    // from the store, putting cheap comparisons first saves work.
    case PredicateNode::And:
        for (const auto &s : n.subs)
            if (!evalTree(*s, compare))
                return false;
        return true;
    case PredicateNode::Or:
        for (const auto &s : n.subs)
            if (evalTree(*s, compare))
                return true;
        return false;
    case PredicateNode::Compare:
    case PredicateNode::Satisfies:
        return compare(n);
    }
    return false;
}

bool evalNode(const PredicateNode &n, const ManagedObject *o)
{
    return evalTree(n, [o](const PredicateNode &leaf) { return evalCompare(leaf, o); });
}

// Plain values: "self" is the value, other key paths look into maps.
QVariant plainPathValue(const QVariant &root, const QStringList &path)
{
    // A step into something that is not a map, or a key the map lacks, gives nil and no error. The
    // walk uses the raw maps, and only the value found is normalized to match the parsed
    // constants.
    QVariant v = root;
    for (const auto &step : path) {
        if (step == QLatin1String("self"))
            continue;
        if (v.typeId() == QMetaType::QVariantMap)
            v = v.toMap().value(step);
        else if (v.typeId() == QMetaType::QVariantHash)
            v = v.toHash().value(step);
        else
            return {};
    }
    return normalizeArg(v);
}

bool evalPlainCompare(const PredicateNode &n, const QVariant &value)
{
    if (n.kind == PredicateNode::Satisfies)
        return false; // a plain value leads to no objects
    QVariant rhs;
    if (n.rhs.kind == Expr::Constant) {
        rhs = n.rhs.value;
    } else if (n.rhs.kind == Expr::List) {
        QVariantList items;
        for (const auto &i : n.rhs.items)
            items.append(i.value);
        rhs = items;
    } else if (n.rhs.kind == Expr::KeyPath) {
        rhs = plainPathValue(value, n.rhs.path);
    } else {
        return false;
    }
    const QVariant lhs = plainPathValue(value, n.lhs.path);
    // A list on the left is tested element by element: for 1, 2 and 3, "ANY self > 2" is true. IN
    // is excepted and passes its left side on whole. With an empty list, ANY is false while ALL
    // and NONE are true, as no nil stands in here.
    if (lhs.typeId() == QMetaType::QVariantList && n.op != PredicateNode::In) {
        const QVariantList items = lhs.toList();
        bool any = false, all = true;
        for (const auto &x : items) {
            const bool r = compareValues(x, n.op, rhs, n.flags);
            any |= r;
            all &= r;
        }
        return n.agg == PredicateNode::All ? all : n.agg == PredicateNode::NoneOf ? !any : any;
    }
    // With a single value, ANY and ALL mean the same, so only NONE needs treatment.
    const bool r = compareValues(lhs, n.op, rhs, n.flags);
    return n.agg == PredicateNode::NoneOf ? !r : r;
}

bool evalPlain(const PredicateNode &n, const QVariant &value)
{
    return evalTree(n, [&value](const PredicateNode &leaf) { return evalPlainCompare(leaf, value); });
}

// Ids rank with the numbers because they are compared by key, and types not listed rank as text.
int typeRank(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::Int:
        return 1;
    case QMetaType::QString:
        return 2;
    case QMetaType::QByteArray:
        return 3;
    default:
        return v.metaType() == QMetaType::fromType<ObjectID>() ? 1 : 2;
    }
}

// SQLite's ordering of two non-nil storage values: numbers < text < blobs.
int orderValues(const QVariant &a, const QVariant &b, int flags)
{
    const bool ida = a.metaType() == QMetaType::fromType<ObjectID>();
    const bool idb = b.metaType() == QMetaType::fromType<ObjectID>();
    // An id is ordered by its key alone, without its entity or its temporary mark; equalValues is
    // the stricter test for two ids.
    if (ida || idb) {
        const qint64 x = ida ? a.value<ObjectID>().primaryKey() : a.toLongLong();
        const qint64 y = idb ? b.value<ObjectID>().primaryKey() : b.toLongLong();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    const int ra = typeRank(a), rb = typeRank(b);
    if (ra != rb)
        return ra < rb ? -1 : 1;
    if (ra == 1) {
        // Integers are compared as integers because a double is exact only up to 2^53:
        // 9007199254740993 and 9007199254740992 would come out equal. A mixed pair such as 2 and
        // 2.5 goes through double.
        if (a.typeId() == QMetaType::LongLong && b.typeId() == QMetaType::LongLong) {
            const qint64 x = a.toLongLong(), y = b.toLongLong();
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (ra == 3) {
        const QByteArray x = a.toByteArray(), y = b.toByteArray();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    // Both sides are folded with the same flags, and the comparison then goes by character code,
    // not by locale.
    const QString x = flags ? foldString(a.toString(), flags) : a.toString();
    const QString y = flags ? foldString(b.toString(), flags) : b.toString();
    const int c = x.compare(y);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Nil equals nil and nothing else, so this never passes a nil on to orderValues.
bool equalValues(const QVariant &a, const QVariant &b, int flags)
{
    const bool na = !a.isValid(), nb = !b.isValid();
    if (na || nb)
        return na && nb;
    const bool ida = a.metaType() == QMetaType::fromType<ObjectID>();
    const bool idb = b.metaType() == QMetaType::fromType<ObjectID>();
    if (ida && idb)
        return a.value<ObjectID>() == b.value<ObjectID>();
    if (ida != idb) {
        // An object against a plain row number (or a temporary id) compares by key only when permanent.
        const ObjectID id = ida ? a.value<ObjectID>() : b.value<ObjectID>();
        const QVariant &other = ida ? b : a;
        // Id p42 equals the number 42 but not the text "42", which ranks as text. Temporary t7
        // does not equal 7, since its key is a counter and no row id.
        return !id.isTemporaryID() && typeRank(other) == 1 && other.toLongLong() == id.primaryKey();
    }
    return orderValues(a, b, flags) == 0;
}

} // namespace

bool compareValues(const QVariant &a, PredicateNode::Op op, const QVariant &b, int flags)
{
    using P = PredicateNode;
    switch (op) {
    case P::Eq:
        return equalValues(a, b, flags);
    case P::Ne:
        // The exact opposite of equality, so a nil title satisfies title != 'x', unlike NULL in
        // SQL.
        return !equalValues(a, b, flags);
    case P::Lt:
    case P::Le:
    case P::Gt:
    case P::Ge: {
        // Nil has no place in the order, so even nil <= nil is false.
        if (!a.isValid() || !b.isValid())
            return false;
        const int c = orderValues(a, b, flags);
        return op == P::Lt ? c < 0 : op == P::Le ? c <= 0 : op == P::Gt ? c > 0 : c >= 0;
    }
    case P::In: {
        // Nil is a member of nothing, and nil entries in the list are passed over. A right side
        // that is no list counts as a list of one, and equality is exact whatever the flags.
        if (!a.isValid())
            return false;
        const QVariantList items = b.typeId() == QMetaType::QVariantList ? b.toList() : QVariantList{b};
        for (const auto &i : items)
            if (i.isValid() && equalValues(a, i, 0))
                return true;
        return false;
    }
    case P::Contains:
        // evalCompare hands over the objects of a to-many path one at a time, so containing an
        // object comes down to being equal to it for one of them.
        if (a.metaType() == QMetaType::fromType<ObjectID>() ||
            b.metaType() == QMetaType::fromType<ObjectID>())
            return equalValues(a, b, 0);
        [[fallthrough]];
    case P::Begins:
    case P::Ends:
    case P::Like:
    case P::Matches: {
        if (!a.isValid() || !b.isValid())
            return false;
        // The index is the distance from Contains, so Contains to Matches must stay consecutive in
        // PredicateNode::Op; Like, for example, gives 3.
        static const int strOps[] = {0, 1, 2, 3, 4}; // order of StrOp from Contains on
        return stringOp(strOps[op - P::Contains], a.toString(), b.toString(), flags);
    }
    }
    return false;
}

// The result has a root in either case, so a failed predicate can still be combined and evaluated.
// isValid() tells whether the text was accepted.
Predicate Predicate::format(const QString &fmt, const QVariantList &args)
{
    Predicate p;
    Parser parser(fmt, args);
    QString error;
    p.m_root = parser.parse(&error);
    if (!p.m_root) {
        p.m_error = error;
        qCWarning(lcStore, "store: bad predicate: %s", qPrintable(error));
        auto f = std::make_shared<PredicateNode>();
        f->kind = PredicateNode::False; // a bad filter matches nothing rather than everything
        p.m_root = f;
    }
    return p;
}

// Uses a node as constructed, and so depends on the default kind of PredicateNode.
Predicate Predicate::truePredicate()
{
    Predicate p;
    p.m_root = std::make_shared<PredicateNode>();
    return p;
}

Predicate Predicate::falsePredicate()
{
    Predicate p;
    auto n = std::make_shared<PredicateNode>();
    n->kind = PredicateNode::False;
    p.m_root = n;
    return p;
}

// A part without a root takes part as TRUE: it changes nothing in an AND but makes an OR accept
// everything. With no parts at all, AND gives TRUE and OR gives FALSE. A part that failed to parse
// enters as its FALSE node.
static Predicate compound(PredicateNode::Kind k, const QList<Predicate> &subs)
{
    Predicate p;
    auto n = std::make_shared<PredicateNode>();
    n->kind = k;
    for (const auto &s : subs)
        n->subs.append(s.isNull() ? Predicate::truePredicate().root() : s.root());
    if (n->subs.isEmpty())
        n->kind = k == PredicateNode::And ? PredicateNode::True : PredicateNode::False;
    return Predicate::fromRoot(n);
}

Predicate Predicate::fromRoot(std::shared_ptr<const PredicateNode> root)
{
    Predicate p;
    p.m_root = std::move(root);
    return p;
}

Predicate Predicate::andPredicate(const QList<Predicate> &subs)
{
    return compound(PredicateNode::And, subs);
}

Predicate Predicate::orPredicate(const QList<Predicate> &subs)
{
    return compound(PredicateNode::Or, subs);
}

// Negating a predicate without a root gives NOT TRUE, which matches nothing.
Predicate Predicate::notPredicate(const Predicate &p)
{
    auto n = std::make_shared<PredicateNode>();
    n->kind = PredicateNode::Not;
    n->subs.append(p.isNull() ? truePredicate().root() : p.root());
    return fromRoot(n);
}

// Builds the node the parser makes for "ANY keyPath SATISFIES (...)", including the removal of a
// leading self, so both evaluate alike. A predicate without a root asks only that a related object
// exists.
Predicate Predicate::satisfies(const QString &keyPath, const Predicate &predicate)
{
    auto n = std::make_shared<PredicateNode>();
    n->kind = PredicateNode::Satisfies;
    n->agg = PredicateNode::Any;
    n->lhs.kind = Expr::KeyPath;
    n->lhs.path = keyPath.split(QLatin1Char('.'));
    if (n->lhs.path.size() > 1 && n->lhs.path.first() == QLatin1String("self"))
        n->lhs.path.removeFirst();
    n->subs.append(predicate.isNull() ? truePredicate().root() : predicate.root());
    return fromRoot(n);
}

bool Predicate::isValid() const
{
    return m_error.isEmpty();
}

QString Predicate::errorString() const
{
    return m_error;
}

QString Predicate::toString() const
{
    return m_root ? nodeString(*m_root) : QStringLiteral("TRUEPREDICATE");
}

// Returns a changed copy, so one parsed predicate can be kept as a template and filled many times.
// The copy keeps the error text of the original.
Predicate Predicate::withSubstitutionVariables(const QVariantHash &vars) const
{
    Predicate p = *this;
    if (m_root)
        p.m_root = substitute(m_root, vars);
    return p;
}

// Evaluates against a plain value, where "self" is the value and other names are keys of a map.
bool Predicate::evaluateValue(const QVariant &value) const
{
    if (!m_root)
        return true;
    return evalPlain(*m_root, value);
}

// The missing root is tested before the object, so an empty predicate accepts even null, while
// every other predicate rejects it.
bool Predicate::evaluate(const ManagedObject *object) const
{
    if (!m_root)
        return true;
    if (!object)
        return false;
    return evalNode(*m_root, object);
}

} // namespace store
