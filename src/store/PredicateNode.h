#pragma once

#include "store/Predicate.h"

#include <QStringList>

namespace store {

struct Expr {
    enum Kind { KeyPath, Constant, Variable, List };
    Kind kind = Constant;
    QStringList path;  // KeyPath: names, "self" first, "@count" after a to-many
    QVariant value;    // Constant: storage-ready value, ObjectID for objects
    QString variable;  // Variable
    QList<Expr> items; // List
};

// Satisfies: whether some object the key path `lhs` leads to (through to-one and to-many
// relationships; "self" is the object itself) matches `subs.first()`, a predicate over that
// object's entity. Written "ANY season_movies SATISFIES (rating > 7)".
struct PredicateNode {
    enum Kind { True, False, And, Or, Not, Compare, Satisfies };
    enum Op { Eq, Ne, Lt, Le, Gt, Ge, In, Contains, Begins, Ends, Like, Matches };
    enum Agg { NoAgg, Any, All, NoneOf };
    Kind kind = True;
    QList<std::shared_ptr<const PredicateNode>> subs;
    Op op = Eq;
    Agg agg = NoAgg;
    int flags = 0; // FoldFlags
    Expr lhs, rhs;
};

// Comparison of two storage-form values with the store's nil rules.
bool compareValues(const QVariant &a, PredicateNode::Op op, const QVariant &b, int flags);
bool stringOp(int op, const QString &a, const QString &b, int flags);

} // namespace store
