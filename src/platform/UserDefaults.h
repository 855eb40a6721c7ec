#pragma once

#include <QObject>
#include <QVariant>
#include <QVariantMap>

#include <memory>

class QSettings;

// Persistent user settings with registered fallback values, like the defaults system of the
// original platform. Values live in QSettings (organisation "quillfen", application "Cinetrove",
// so a temporary XDG_CONFIG_HOME isolates them). Thread-safe; `changed` is emitted from the thread
// that made the change (connect with the default connection type to receive it on your own thread).
class UserDefaults : public QObject {
    Q_OBJECT
public:
    static constexpr const char *DefaultResourcePath = ":/defaultPreferences.json";

    // The process-wide instance (created on first use with the bundled defaults registered;
    // lives until exit).
    static UserDefaults *standard();

    // An instance over its own INI file (tests, tools).
    explicit UserDefaults(const QString &iniFile, QObject *parent = nullptr);
    ~UserDefaults() override;

    // Registers the entries of the JSON object in `resourcePath` as defaults. An entry is the default
    // value itself or, for a number, {"default": value, "min": lowest, "max": highest}. A missing or
    // malformed file logs one line and registers nothing; returns whether it was read.
    bool registerDefaults(const QString &resourcePath = QString::fromLatin1(DefaultResourcePath));
    // Adds (or replaces) registered defaults.
    void registerDefaults(const QVariantMap &defaults);
    QVariantMap registeredDefaults() const;

    // Stored value, else registered default, else an invalid QVariant. A stored value is converted
    // to the type of its registered default when it has one (the INI file keeps only strings); a
    // stored value that is no value of that type (a boolean, a finite number within the range of an
    // int) or lies outside its declared range reads as the default, with one log line.
    QVariant objectForKey(const QString &key) const;
    QVariant valueForKey(const QString &key) const { return objectForKey(key); }
    bool boolForKey(const QString &key) const;      // false when unset
    int integerForKey(const QString &key) const;    // 0 when unset
    double doubleForKey(const QString &key) const;  // 0.0 when unset
    QString stringForKey(const QString &key) const; // null when unset
    QStringList stringListForKey(const QString &key) const;
    QVariantList arrayForKey(const QString &key) const;
    QVariantMap dictionaryForKey(const QString &key) const;
    QByteArray dataForKey(const QString &key) const;
    // Whether a value is stored (registered defaults do not count).
    bool hasStoredValue(const QString &key) const;

    void setObject(const QString &key, const QVariant &value); // an invalid value removes the key
    void setBool(const QString &key, bool value) { setObject(key, value); }
    void setInteger(const QString &key, int value) { setObject(key, value); }
    void setDouble(const QString &key, double value) { setObject(key, value); }
    void setString(const QString &key, const QString &value) { setObject(key, value); }
    void removeObject(const QString &key);

    // Writes pending changes to disk.
    void synchronize();

signals:
    // A stored value of `key` was set or removed (emitted only when the value differs).
    void changed(const QString &key);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
