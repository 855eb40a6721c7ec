/*
 * Keeps settings in a QSettings store, with registered defaults behind them. Every typed getter
 * goes through objectForKey, which takes a stored value first, fits it to the type and range of
 * its default, and falls back to the default when it does not fit. Writers store the value, forget
 * any earlier warning for the key and emit changed only after releasing the lock. One mutex guards
 * the store, defaults, ranges and reported keys, so defaults should be registered before the
 * settings that rely on them are read.
 */
#include "platform/UserDefaults.h"

#include "platform/PlatformLog.h"

#include "resources/Resources.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QLoggingCategory>
#include <QMutex>
#include <QSet>
#include <QSettings>

#include <cmath>
#include <limits>
#include <optional>

namespace {

// The values a numeric setting may take, as declared beside its default.
struct Range {
    // Infinite limits mean unbounded, so a setting that declares only one limit, or none, needs no
    // special case.
    double min = -std::numeric_limits<double>::infinity();
    double max = std::numeric_limits<double>::infinity();
};

bool isIntegral(int type)
{
    return type == QMetaType::Int || type == QMetaType::UInt || type == QMetaType::LongLong ||
           type == QMetaType::ULongLong;
}

// `value` in the type of `def` when it is a usable value of that type and within `range`.
std::optional<QVariant> usableValue(const QVariant &def, const QVariant &value, const Range &range)
{
    const int want = def.metaType().id();
    if (want == QMetaType::Bool) {
        if (value.metaType().id() == QMetaType::Bool)
            return value;
        // Booleans accept a few words only; "2" or "on" is unusable here and gives way to the
        // default.
        const QString s = value.toString().trimmed().toLower();
        if (s == QLatin1String("true") || s == QLatin1String("yes") || s == QLatin1String("1"))
            return QVariant(true);
        if (s == QLatin1String("false") || s == QLatin1String("no") || s == QLatin1String("0"))
            return QVariant(false);
        return std::nullopt;
    }
    if (isIntegral(want) || want == QMetaType::Double || want == QMetaType::Float) {
        bool ok = false;
        // Numbers registered as integers may have been stored as fractions and the other way round.
        const double n = value.metaType().id() == QMetaType::QString
                             ? value.toString().trimmed().toDouble(&ok)
                             : value.toDouble(&ok);
        // The limits are tested before any fraction is cut: with a maximum of 2, a stored 2.5 is
        // refused, not cut to 2. Text such as "nan" or "inf" is refused too.
        if (!ok || !std::isfinite(n) || n < range.min || n > range.max)
            return std::nullopt;
        if (!isIntegral(want))
            return QVariant(n);
        // Integers are read as int.
        if (n < double(std::numeric_limits<int>::min()) || n > double(std::numeric_limits<int>::max()))
            return std::nullopt;
        // The cast drops the fraction toward zero, so 2.9 becomes 2 and -2.9 becomes -2. The
        // result then takes the exact integer type of the default.
        QVariant whole = QVariant::fromValue(qint64(n));
        whole.convert(def.metaType());
        return whole;
    }
    if (value.metaType() == def.metaType())
        return value;
    // Conversion works on a copy because a failed convert() changes the variant. For these other
    // types the original is then returned as it is, so they never fall back to the default.
    QVariant converted = value;
    if (converted.convert(def.metaType()))
        return converted;
    return value;
}

} // namespace

struct UserDefaults::Private {
    mutable QMutex mutex;
    std::unique_ptr<QSettings> settings;
    QVariantMap defaults;
    QHash<QString, Range> ranges;
    mutable QSet<QString> reported; // keys whose unusable stored value has been logged

    // Stored values come back from the INI file as strings: give them the registered type. A value
    // that is not one of that type, or out of its declared range, gives way to the default.
    QVariant typed(const QString &key, const QVariant &value) const
    {
        // Reads the shared maps without locking, so the caller must hold the mutex. A key with no
        // registered default has no type to fit, and its value passes unchanged.
        const auto def = defaults.constFind(key);
        if (def == defaults.constEnd() || !value.isValid())
            return value;
        if (const auto usable = usableValue(*def, value, ranges.value(key)))
            return *usable;
        // Warns once for each key, not on every read; writing or removing the key allows a new
        // warning.
        if (!reported.contains(key)) {
            reported.insert(key);
            qCWarning(lcPlatform).noquote()
                << "Error the setting" << key << "holds the unusable value" << value.toString()
                << "- its default" << def->toString() << "is used";
        }
        return *def;
    }
};

UserDefaults *UserDefaults::standard()
{
    // The static initializer runs once even when several threads call first, and the defaults are
    // registered before anyone receives the pointer.
    static UserDefaults *instance = [] {
        auto *u = new UserDefaults(QString());
        u->registerDefaults();
        return u;
    }();
    return instance;
}

UserDefaults::UserDefaults(const QString &iniFile, QObject *parent)
    : QObject(parent), d(std::make_unique<Private>())
{
    if (iniFile.isEmpty())
        d->settings = std::make_unique<QSettings>(QStringLiteral("quillfen"), QStringLiteral("Cinetrove"));
    else
        d->settings = std::make_unique<QSettings>(iniFile, QSettings::IniFormat);
}

UserDefaults::~UserDefaults()
{
    QMutexLocker lock(&d->mutex);
    d->settings->sync();
}

// The document is read and checked in full before anything is registered, so a failure returns
// false and leaves the earlier defaults as they were.
bool UserDefaults::registerDefaults(const QString &resourcePath)
{
    resources::init();
    QFile file(resourcePath);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcPlatform).noquote()
            << "Error registerDefaults: cannot read" << resourcePath << file.errorString();
        return false;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        qCWarning(lcPlatform).noquote()
            << "Error registerDefaults: malformed" << resourcePath
            << (error.error != QJsonParseError::NoError ? error.errorString()
                                                        : QStringLiteral("not an object"));
        return false;
    }
    registerDefaults(doc.object().toVariantMap());
    return true;
}

void UserDefaults::registerDefaults(const QVariantMap &defaults)
{
    QMutexLocker lock(&d->mutex);
    for (auto it = defaults.constBegin(); it != defaults.constEnd(); ++it) {
        const QVariantMap declared = it.value().toMap();
        // A map counts as a declaration only if it has a "default" entry; any other map is itself
        // the default value. For example, {"default": 5, "min": 1} registers 5 with a lower limit
        // of 1 and no upper one.
        if (it.value().metaType().id() != QMetaType::QVariantMap ||
            !declared.contains(QStringLiteral("default"))) {
            d->defaults.insert(it.key(), it.value());
            continue;
        }
        // {"default": value, "min": lowest, "max": highest}
        Range range;
        if (declared.contains(QStringLiteral("min")))
            range.min = declared.value(QStringLiteral("min")).toDouble();
        if (declared.contains(QStringLiteral("max")))
            range.max = declared.value(QStringLiteral("max")).toDouble();
        d->ranges.insert(it.key(), range);
        d->defaults.insert(it.key(), declared.value(QStringLiteral("default")));
    }
}

QVariantMap UserDefaults::registeredDefaults() const
{
    QMutexLocker lock(&d->mutex);
    return d->defaults;
}

// Returns an invalid QVariant when the key is neither stored nor registered; the typed getters
// turn that into false, 0 or an empty value.
QVariant UserDefaults::objectForKey(const QString &key) const
{
    QMutexLocker lock(&d->mutex);
    if (d->settings->contains(key))
        return d->typed(key, d->settings->value(key));
    return d->defaults.value(key);
}

bool UserDefaults::boolForKey(const QString &key) const
{
    const QVariant v = objectForKey(key);
    if (v.metaType().id() == QMetaType::QString) {
        const QString s = v.toString().trimmed().toLower();
        // Text reaches this point mostly for keys without a boolean default, and here any nonzero
        // whole number counts as true, so "2" is true while "on" is false.
        return s == QLatin1String("true") || s == QLatin1String("yes") || s.toInt() != 0;
    }
    return v.toBool();
}

int UserDefaults::integerForKey(const QString &key) const
{
    const QVariant v = objectForKey(key);
    bool ok = false;
    const int i = v.toInt(&ok);
    if (ok)
        return i;
    // Text like "3.7" fails as an int but parses as a double and gives 3. Unparsable text gives 0,
    // as does a number outside the int range, which would be undefined to cast.
    const double n = v.toDouble();
    if (!std::isfinite(n) || n < double(std::numeric_limits<int>::min()) ||
        n > double(std::numeric_limits<int>::max()))
        return 0;
    return static_cast<int>(n);
}

double UserDefaults::doubleForKey(const QString &key) const
{
    return objectForKey(key).toDouble();
}

QString UserDefaults::stringForKey(const QString &key) const
{
    const QVariant v = objectForKey(key);
    return v.isValid() ? v.toString() : QString();
}

QStringList UserDefaults::stringListForKey(const QString &key) const
{
    return objectForKey(key).toStringList();
}

QVariantList UserDefaults::arrayForKey(const QString &key) const
{
    return objectForKey(key).toList();
}

QVariantMap UserDefaults::dictionaryForKey(const QString &key) const
{
    return objectForKey(key).toMap();
}

QByteArray UserDefaults::dataForKey(const QString &key) const
{
    return objectForKey(key).toByteArray();
}

// Tells only whether the key is in the store: true even for an unusable value that reads as the
// default, false when only a default exists.
bool UserDefaults::hasStoredValue(const QString &key) const
{
    QMutexLocker lock(&d->mutex);
    return d->settings->contains(key);
}

void UserDefaults::setObject(const QString &key, const QVariant &value)
{
    // An invalid variant means removal, so the key falls back to its default.
    if (!value.isValid()) {
        removeObject(key);
        return;
    }
    bool differs = true;
    {
        QMutexLocker lock(&d->mutex);
        if (d->settings->contains(key)) {
            // The old value is typed first because an INI file gives back text: a stored "5" under
            // an int default equals a new int 5, and no change is signalled.
            const QVariant old = d->typed(key, d->settings->value(key));
            // QVariant can call an int 1 and a double 1.0 equal, so the types are compared as
            // well.
            differs = !(old == value) || old.metaType() != value.metaType();
        }
        d->settings->setValue(key, value);
        d->reported.remove(key);
    }
    // Emitted outside the lock because the mutex is not recursive: a directly connected slot that
    // reads a setting would otherwise deadlock.
    if (differs)
        emit changed(key);
}

void UserDefaults::removeObject(const QString &key)
{
    bool had = false;
    {
        QMutexLocker lock(&d->mutex);
        // Must be asked before the removal; removing a key that was not stored signals nothing.
        had = d->settings->contains(key);
        d->settings->remove(key);
        d->reported.remove(key);
    }
    if (had)
        emit changed(key);
}

void UserDefaults::synchronize()
{
    QMutexLocker lock(&d->mutex);
    d->settings->sync();
}
