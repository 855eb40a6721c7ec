/*
 * Gives each catalog object its properties by name, and lays out the state behind them as one
 * block of arena memory. computeLayout works out the array offsets for an entity, make builds a
 * block by them, and destroy ends it without giving memory back. Reads and writes look the name up
 * in the state's EntityInfo and then go through ContextPrivate for loading and for relationship
 * changes. Without a state or a context, reads return nil or empty and writes do nothing; writes
 * are also ignored once the state is marked invalid.
 */
#include "store/ManagedObject.h"

#include "store/StoreLog.h"
#include "store/StorePrivate.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <new>

namespace store {

// Only the per-property flags count here. An inserted or deleted object with no flag set gives
// false; ManagedObject::hasChanges adds those two cases.
bool ObjectState::hasChanges() const
{
    for (char c : dirtyAttr())
        if (c)
            return true;
    for (char c : dirtyToOne())
        if (c)
            return true;
    for (char c : changedToMany())
        if (c)
            return true;
    return false;
}

// The state is ended in place because it was built inside arena memory; an object that never got
// one has nothing to end.
ManagedObject::~ManagedObject()
{
    if (m_state)
        ObjectState::destroy(stateOf(this));
}

// Chunks are mapped and unmapped: once freed, their memory is the system's again (the allocator would
// keep freed blocks of this size in its heap, where the process keeps them resident).
char *Arena::allocateChunk(size_t size)
{
    // One extra chunk is mapped so that an aligned start with size bytes after it fits wherever
    // the system places the mapping.
    const size_t mapped = size + m_chunkSize;
    void *p = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    // Aligned to the chunk size; the rest of the mapping around it goes.
    auto *base = static_cast<char *>(p);
    const auto address = reinterpret_cast<quintptr>(base);
    // The outer modulo keeps an already aligned address from skipping a whole chunk. With a chunk
    // size of 65536 and an address 4096 past a boundary, the start moves up by 61440, and the 4096
    // bytes left of the spare chunk are cut off behind.
    char *aligned = base + ((m_chunkSize - address % m_chunkSize) % m_chunkSize);
    if (aligned > base)
        munmap(base, size_t(aligned - base));
    if (base + mapped > aligned + size)
        munmap(aligned + size, size_t(base + mapped - (aligned + size)));
#ifdef MADV_HUGEPAGE
    madvise(aligned, size, MADV_HUGEPAGE);
#endif
    return aligned;
}

// The size must be the one given to allocateChunk, since the margins around the chunk are already
// unmapped.
void Arena::freeChunk(char *p, size_t size)
{
    munmap(p, size);
}

namespace {
// Rounds n up to a multiple of a: alignUp(13, 8) is 20 / 8 * 8 = 16.
size_t alignUp(size_t n, size_t a)
{
    return (n + a - 1) / a * a;
}
// Reserves n elements of T at the next aligned offset and returns that offset. From off = 13, two
// qint64 give 16 and leave off at 32.
template <class T> quint32 place(size_t &off, size_t n)
{
    off = alignUp(off, alignof(T));
    const auto at = quint32(off);
    off += sizeof(T) * n;
    return at;
}
template <class T> void construct(Span<T> span)
{
    for (auto &x : span)
        new (&x) T();
}
template <class T> void destroySpan(Span<T> span)
{
    for (auto &x : span)
        x.~T();
}
} // namespace

// The char arrays come last and start with dirtyAttr, because make clears them with one memset
// from there to the end of the block. An array whose elements need a constructor has to stay in
// front of them.
void ObjectState::computeLayout(EntityInfo *info)
{
    auto &l = info->layout;
    l.na = quint32(info->desc->attributes.size());
    l.n1 = quint32(info->toOneRels.size());
    l.nm = quint32(info->toManyRels.size());
    l.nmm = quint32(info->manyToManyCount);
    size_t off = sizeof(ObjectState);
    l.values = place<QVariant>(off, l.na);
    l.fk = place<qint64>(off, l.n1);
    l.toOne = place<ManagedObject *>(off, l.n1);
    l.toMany = place<ToManyState *>(off, l.nm);
    l.m2mAdd = place<QSet<ManagedObject *>>(off, l.nmm);
    l.m2mRemove = place<QSet<ManagedObject *>>(off, l.nmm);
    l.dirtyAttr = place<char>(off, l.na);
    l.toOneResolved = place<char>(off, l.n1);
    l.dirtyToOne = place<char>(off, l.n1);
    l.changedToMany = place<char>(off, l.nm);
    l.size = alignUp(off, alignof(std::max_align_t));
}

// computeLayout must have run for the entity, as the size and the offsets come from it. Arena
// memory is raw, so the QVariant and QSet elements are constructed before anything can be assigned
// to them.
ObjectState *ObjectState::make(const EntityInfo *info, Arena &arena)
{
    char *base = static_cast<char *>(arena.allocate(info->layout.size));
    auto *s = new (base) ObjectState;
    s->info = info;
    construct(s->values());
    construct(s->m2mAdd());
    construct(s->m2mRemove());
    // The plain arrays start zeroed: nil keys, nothing resolved, nothing dirty.
    std::memset(s->fk().begin(), 0, sizeof(qint64) * info->layout.n1);
    std::memset(s->toOne().begin(), 0, sizeof(ManagedObject *) * info->layout.n1);
    std::memset(s->toMany().begin(), 0, sizeof(ToManyState *) * info->layout.nm);
    std::memset(base + info->layout.dirtyAttr, 0, info->layout.size - info->layout.dirtyAttr);
    return s;
}

// Runs destructors only; the memory stays with the arena. To-many entries start null and may still
// be so, hence the test.
void ObjectState::destroy(ObjectState *s)
{
    destroySpan(s->values());
    for (ToManyState *ts : s->toMany())
        if (ts)
            ts->~ToManyState();
    destroySpan(s->m2mAdd());
    destroySpan(s->m2mRemove());
    s->~ObjectState();
}

QString ManagedObject::entityName() const
{
    return m_entity ? m_entity->name : QString();
}

static ContextPrivate *dOf(const ManagedObject *o)
{
    return ContextPrivateAccess::of(o->managedObjectContext());
}

bool ManagedObject::isInserted() const
{
    return m_state && stateOf(this)->inserted;
}

// Never true together with isInserted or isDeleted, even when such an object has changed
// properties.
bool ManagedObject::isUpdated() const
{
    return m_state && !stateOf(this)->inserted && !stateOf(this)->deleted && stateOf(this)->hasChanges();
}

bool ManagedObject::isDeleted() const
{
    return m_state && stateOf(this)->deleted;
}

bool ManagedObject::hasChanges() const
{
    return isInserted() || isDeleted() || isUpdated();
}

bool ManagedObject::isFault() const
{
    const auto *s = stateOf(this);
    return s && !s->loaded && !s->inserted;
}

QVariant ManagedObject::value(const QString &key) const
{
    auto *s = stateOf(this);
    if (!s || !m_context)
        return {};
    const int ai = s->info->attrIndex.value(key, -1);
    if (ai >= 0) {
        // The load is skipped only for a partly read object whose bit for this attribute is set,
        // such as index 3 with present = 0b1000. Indexes from 64 on have no bit, and shifting that
        // far would be undefined.
        if (s->loaded || ai >= 64 || !((s->present >> ai) & 1))
            dOf(this)->ensureLoaded(this);
        return s->values()[ai];
    }
    const int ri = s->info->relIndex.value(key, -1);
    if (ri >= 0) {
        if (!m_entity->relationships[ri].toMany)
            return QVariant::fromValue(dOf(this)->toOneResolved(this, ri));
        return QVariant::fromValue(dOf(this)->toManyLoaded(this, ri).items);
    }
    qCWarning(lcStore, "store: %s has no property %s", qPrintable(entityName()), qPrintable(key));
    return {};
}

// Steps before the last are followed with toOne, so a null object or a to-many name on the way
// ends in nil. A path without a dot is the same as value().
QVariant ManagedObject::valueForKeyPath(const QString &keyPath) const
{
    const QStringList steps = keyPath.split(QLatin1Char('.'));
    const ManagedObject *o = this;
    for (int i = 0; i < steps.size() - 1; ++i) {
        o = o->toOne(steps[i]);
        if (!o)
            return {};
    }
    return o->value(steps.last());
}

void ManagedObject::setValue(const QString &key, const QVariant &v)
{
    auto *s = stateOf(this);
    if (!s || !m_context || s->invalid)
        return;
    const int ai = s->info->attrIndex.value(key, -1);
    if (ai >= 0) {
        ContextPrivate *d = dOf(this);
        d->ensureLoaded(this);
        const QVariant c = canonical(v, m_entity->attributes[ai].type);
        // Setting an equal value leaves the object clean. Validity is compared too, so nil and a
        // set value never pass for the same.
        if (c == s->values()[ai] && c.isValid() == s->values()[ai].isValid())
            return;
        s->values()[ai] = c;
        s->dirtyAttr()[ai] = 1;
        d->markUpdated(this);
        return;
    }
    const int ri = s->info->relIndex.value(key, -1);
    if (ri >= 0 && !m_entity->relationships[ri].toMany) {
        // A variant that holds no object converts to a null pointer, which is passed on like an
        // explicit null.
        dOf(this)->setToOne(this, ri, v.value<ManagedObject *>());
        return;
    }
    qCWarning(lcStore, "store: cannot set %s on %s", qPrintable(key), qPrintable(entityName()));
}

// Returns the relationship's index, or -1. Asking for a to-many by a to-one call, or the reverse,
// is treated like an unknown name.
static int relOrWarn(const ManagedObject *o, const QString &name, bool toMany)
{
    const auto *s = stateOf(o);
    if (!s)
        return -1;
    const int ri = s->info->relIndex.value(name, -1);
    if (ri < 0 || s->info->desc->relationships[ri].toMany != toMany) {
        qCWarning(lcStore, "store: %s has no %s relationship %s", qPrintable(o->entityName()),
                  toMany ? "to-many" : "to-one", qPrintable(name));
        return -1;
    }
    return ri;
}

ManagedObject *ManagedObject::toOne(const QString &name) const
{
    const int ri = relOrWarn(this, name, false);
    return ri < 0 || !m_context ? nullptr : dOf(this)->toOneResolved(this, ri);
}

void ManagedObject::setToOne(const QString &name, ManagedObject *object)
{
    const int ri = relOrWarn(this, name, false);
    if (ri >= 0 && m_context && !stateOf(this)->invalid)
        dOf(this)->setToOne(this, ri, object);
}

QList<ManagedObject *> ManagedObject::toMany(const QString &name) const
{
    const int ri = relOrWarn(this, name, true);
    if (ri < 0 || !m_context)
        return {};
    return dOf(this)->toManyLoaded(this, ri).items;
}

// Counts by loading the whole relationship, so it costs as much as toMany.
int ManagedObject::toManyCount(const QString &name) const
{
    const int ri = relOrWarn(this, name, true);
    if (ri < 0 || !m_context)
        return 0;
    return int(dOf(this)->toManyLoaded(this, ri).items.size());
}

void ManagedObject::addToMany(const QString &name, ManagedObject *object)
{
    const int ri = relOrWarn(this, name, true);
    if (ri >= 0 && object && m_context && !stateOf(this)->invalid)
        dOf(this)->addToMany(this, ri, object);
}

void ManagedObject::removeToMany(const QString &name, ManagedObject *object)
{
    const int ri = relOrWarn(this, name, true);
    if (ri >= 0 && object && m_context && !stateOf(this)->invalid)
        dOf(this)->removeToMany(this, ri, object);
}

// Only nil gives nullopt, which keeps a stored 0 apart from no value; doubleValue and boolValue
// follow the same rule.
std::optional<qint64> ManagedObject::intValue(const char *key) const
{
    const QVariant v = value(QLatin1String(key));
    if (!v.isValid())
        return std::nullopt;
    return v.toLongLong();
}

std::optional<double> ManagedObject::doubleValue(const char *key) const
{
    const QVariant v = value(QLatin1String(key));
    if (!v.isValid())
        return std::nullopt;
    return v.toDouble();
}

std::optional<bool> ManagedObject::boolValue(const char *key) const
{
    const QVariant v = value(QLatin1String(key));
    if (!v.isValid())
        return std::nullopt;
    return v.toBool();
}

} // namespace store
