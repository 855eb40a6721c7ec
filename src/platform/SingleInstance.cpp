/*
 * Decides at launch whether this process may go on, using two tests in a fixed order. claim()
 * tries for the bus name first, because a name already taken leads to a process that can be asked
 * to come forward; takeLock() then settles who has the data folder. Activate() is the receiving
 * end of that request and passes it on as a signal. Later, releaseLock() and lockAgain() act on
 * the lock alone and leave the name and the stored decision as they are.
 */
#include "platform/SingleInstance.h"

#include "platform/PlatformLog.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>
#include <QSysInfo>

#include <cerrno>
#include <limits>
#include <signal.h>
#include <unistd.h>

namespace {

const char *const ApplicationInterface = "org.freedesktop.Application";
// A launch asks the running process to come forward: it should answer at once.
constexpr int ActivateTimeoutMs = 5000;

// Turns "org.example.app" into "/org/example/app". The caller and the owner of the name both
// derive the path this way, so they have to agree on it.
QString objectPathFor(const QString &busName)
{
    return QLatin1Char('/') + QString(busName).replace(QLatin1Char('.'), QLatin1Char('/'));
}

} // namespace

SingleInstance::SingleInstance(const QString &busName, const QString &lockFilePath, QObject *parent)
    : QObject(parent), m_busName(busName), m_lockFilePath(lockFilePath)
{
}

// Gives up only a name this process really owns. The lock file is released afterwards, when m_lock
// is destroyed.
SingleInstance::~SingleInstance()
{
    if (m_ownsName) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterObject(objectPathFor(m_busName));
        bus.unregisterService(m_busName);
    }
}

// Signal 0 delivers nothing and only checks that the process exists; EPERM means it exists but
// belongs to someone else. Ids of 0 or less are refused because kill() takes them as process
// groups, and ids too large for pid_t because the cast would change them.
bool SingleInstance::processRuns(qint64 pid)
{
    return pid > 0 && pid <= std::numeric_limits<pid_t>::max() &&
           (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

// For example, "org.example" with "my-app.desktop" gives "my-app", then "org.example.my-app", and
// finally "org.example.my_app". A name that already has a dot keeps its own domain:
// "org.example.3d" becomes "org.example._3d".
QString SingleInstance::busNameFor(const QString &reversedDomain, const QString &desktopFileName)
{
    QString name = desktopFileName;
    if (name.endsWith(QLatin1String(".desktop")))
        name.chop(8);
    if (!name.contains(QLatin1Char('.')))
        name = reversedDomain + QLatin1Char('.') + name;
    // Each element: letters, digits and "_", not starting with a digit.
    static const QRegularExpression notAllowed(QStringLiteral("[^A-Za-z0-9_.]"));
    name.replace(notAllowed, QStringLiteral("_"));
    // Dropping empty parts also guarantees that front() below has a character to read.
    QStringList elements = name.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    for (QString &e : elements)
        if (e.front().isDigit())
            e.prepend(QLatin1Char('_'));
    return elements.join(QLatin1Char('.'));
}

SingleInstance::Claim SingleInstance::claim()
{
    if (m_decided)
        return m_claim;
    m_decided = true;

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected() && bus.interface()) {
        // Served before the name is owned, so that no request finds the name without its object.
        bus.registerObject(objectPathFor(m_busName), QString::fromLatin1(ApplicationInterface), this,
                           QDBusConnection::ExportScriptableSlots);
        // DontQueueService makes a taken name fail at once instead of putting this process in line
        // for it.
        const auto reply =
            bus.interface()->registerService(m_busName, QDBusConnectionInterface::DontQueueService,
                                             QDBusConnectionInterface::DontAllowReplacement);
        if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
            m_ownsName = true;
        } else {
            bus.unregisterObject(objectPathFor(m_busName));
            QDBusMessage call = QDBusMessage::createMethodCall(m_busName, objectPathFor(m_busName),
                                                               QString::fromLatin1(ApplicationInterface),
                                                               QStringLiteral("Activate"));
            call << QVariantMap();
            // Blocks for at most ActivateTimeoutMs. Only a proper reply counts as handed over;
            // after an error or a timeout the lock decides.
            const QDBusMessage answer = bus.call(call, QDBus::Block, ActivateTimeoutMs);
            if (answer.type() == QDBusMessage::ReplyMessage) {
                qCInfo(lcPlatform).noquote()
                    << "Already running as" << m_busName << "on the session bus: handed over";
                m_claim = Claim::HandedOver;
                return m_claim;
            }
            qCWarning(lcPlatform).noquote()
                << "The process owning" << m_busName << "did not answer:" << answer.errorMessage();
        }
    } else {
        qCInfo(lcPlatform) << "No session bus: the data folder's lock alone keeps this the only process";
    }

    switch (takeLock()) {
    case Lock::Taken:
        m_claim = Claim::First;
        return m_claim;
    case Lock::CannotBeMade:
        m_claim = Claim::NoFolder;
        return m_claim;
    case Lock::Held:
        break;
    }
    // This process will not serve the folder, so it gives the name back; otherwise later launches
    // in this session would hand over to it.
    if (m_ownsName) {
        bus.unregisterObject(objectPathFor(m_busName));
        bus.unregisterService(m_busName);
        m_ownsName = false;
    }
    m_claim = Claim::FolderInUse;
    return m_claim;
}

// Tries once, without waiting, and creates the folder first if needed. On failure it separates a
// lock that someone holds from a folder where none can be kept, since claim() gives a different
// answer for each.
SingleInstance::Lock SingleInstance::takeLock()
{
    const QString folderPath = QFileInfo(m_lockFilePath).absolutePath();
    QDir().mkpath(folderPath);
    m_lock = std::make_unique<QLockFile>(m_lockFilePath);
    // Held for the whole run: never stale by age, only when its process is gone.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0))
        return Lock::Taken;
    // A lock file that was not taken over: held by a process that runs, or runs on another host,
    // where it cannot be asked.
    qint64 pid = 0;
    QString host, app;
    const bool readable =
        m_lock->error() == QLockFile::LockFailedError && m_lock->getLockInfo(&pid, &host, &app);
    // The process id means something only on this machine, so a holder on another host counts as
    // running. With no host recorded, the id is checked here.
    const bool holderRuns =
        readable && (!(host.isEmpty() || host == QSysInfo::machineHostName()) || processRuns(pid));
    // Else no lock can be made where the folder should be: a file stands in its place, it could
    // not be made, or it cannot be written (nor a dead process's lock in it removed).
    const QFileInfo folder(folderPath);
    const QString why = folder.exists() && !folder.isDir()
                            ? QStringLiteral("a file stands in its folder's place")
                        : !folder.exists() ? QStringLiteral("its folder could not be made")
                        : m_lock->error() == QLockFile::PermissionError ||
                                ::access(QFile::encodeName(folderPath).constData(), W_OK) != 0
                            ? QStringLiteral("its folder cannot be written")
                            : QString();
    // When no reason is found in the folder, the lock counts as held even if its holder could not
    // be identified: the doubtful case keeps this process out.
    if (holderRuns || why.isEmpty()) {
        qCWarning(lcPlatform).noquote() << "The lock" << m_lockFilePath << "is held by process" << pid << "("
                                        << app << "on" << host << "):" << int(m_lock->error());
        return Lock::Held;
    }
    qCWarning(lcPlatform).noquote() << "The lock" << m_lockFilePath << "cannot be made:" << why << "("
                                    << int(m_lock->error()) << ")";
    m_lock.reset();
    return Lock::CannotBeMade;
}

// Keeps the lock object but frees the file; isLocked() then tells lockAgain() that it has to be
// taken anew.
void SingleInstance::releaseLock()
{
    if (m_lock)
        m_lock->unlock();
}

bool SingleInstance::lockAgain()
{
    // Without this test takeLock() would replace the lock object, and destroying the old one would
    // let go of a lock still held.
    if (m_lock && m_lock->isLocked())
        return true;
    return takeLock() == Lock::Taken;
}

// Exported on the bus as a scriptable slot. The reply goes out when it returns, so receivers
// connected directly should be quick: the other launch waits for it.
void SingleInstance::Activate(const QVariantMap &)
{
    qCInfo(lcPlatform) << "Another launch asked this process to come forward";
    emit activationRequested();
}
