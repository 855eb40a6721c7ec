#include "platform/UserDefaults.h"

#include "resources/Resources.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QLoggingCategory>
#include <QMutex>
#include <QSettings>

Q_LOGGING_CATEGORY(lcDefaults, "cinetrove.defaults")

struct UserDefaults::Private {
    mutable QMutex mutex;
    std::unique_ptr<QSettings> settings;
    QVariantMap defaults;

    // Stored values come back from the INI file as strings: give them the registered type.
    QVariant typed(const QString &key, QVariant value) const
    {
        const auto def = defaults.constFind(key);
        if (def == defaults.constEnd() || !value.isValid())
            return value;
        const QMetaType want = def->metaType();
        if (value.metaType() == want)
            return value;
        // Numbers registered as integers may have been stored as fractions and the other way round.
        QVariant converted = value;
        if (converted.convert(want))
            return converted;
        return value;
    }
};

UserDefaults *UserDefaults::standard()
{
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

bool UserDefaults::registerDefaults(const QString &resourcePath)
{
    resources::init();
    QFile file(resourcePath);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcDefaults).noquote()
            << "Error registerDefaults: cannot read" << resourcePath << file.errorString();
        return false;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        qCWarning(lcDefaults).noquote()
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
    for (auto it = defaults.constBegin(); it != defaults.constEnd(); ++it)
        d->defaults.insert(it.key(), it.value());
}

QVariantMap UserDefaults::registeredDefaults() const
{
    QMutexLocker lock(&d->mutex);
    return d->defaults;
}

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
    return static_cast<int>(v.toDouble());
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

bool UserDefaults::hasStoredValue(const QString &key) const
{
    QMutexLocker lock(&d->mutex);
    return d->settings->contains(key);
}

void UserDefaults::setObject(const QString &key, const QVariant &value)
{
    if (!value.isValid()) {
        removeObject(key);
        return;
    }
    bool differs = true;
    {
        QMutexLocker lock(&d->mutex);
        if (d->settings->contains(key)) {
            const QVariant old = d->typed(key, d->settings->value(key));
            differs = !(old == value) || old.metaType() != value.metaType();
        }
        d->settings->setValue(key, value);
    }
    if (differs)
        emit changed(key);
}

void UserDefaults::removeObject(const QString &key)
{
    bool had = false;
    {
        QMutexLocker lock(&d->mutex);
        had = d->settings->contains(key);
        d->settings->remove(key);
    }
    if (had)
        emit changed(key);
}

void UserDefaults::synchronize()
{
    QMutexLocker lock(&d->mutex);
    d->settings->sync();
}
