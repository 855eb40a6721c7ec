/*
 * Opens the catalog database on first use and hands out the main context that works on it.
 * managedObjectContext() asks persistentStoreCoordinator() for the coordinator, which finds the
 * model, makes sure that the data folder exists and adds the store file; both results are cached
 * once they succeed. A failure gives nullptr and caches nothing, so the next call tries again.
 * Errors shown to the user are also kept in m_presented, whose size tells the context step whether
 * an alert has already been given.
 */
#include "core/QRVCatalogStore.h"

#include "core/CatalogChanges.h"
#include "core/CatalogModel.h"
#include "core/CoreLog.h"
#include "platform/AlertPresenter.h"
#include "store/Context.h"
#include "store/Coordinator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QThread>

namespace {

bool onGuiThread()
{
    auto *app = QCoreApplication::instance();
    // With no application object there is no GUI thread to compare with, so the caller counts as
    // being on it.
    return !app || QThread::currentThread() == app->thread();
}
} // namespace

QRVCatalogStore::QRVCatalogStore() = default;

QRVCatalogStore::~QRVCatalogStore()
{
    // The context uses the coordinator: it goes first.
    m_context.reset();
    // Explicit resets keep this order even if the members are declared in another one.
    m_coordinator.reset();
}

QString QRVCatalogStore::applicationFilesDirectory()
{
    const QStringList roots = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    // Qt lists the user's writable location first; the path under the home folder serves when the
    // list is empty.
    const QString root = roots.isEmpty() ? QDir::homePath() + QLatin1String("/.local/share") : roots.first();
    return root + QLatin1String("/quillfen.Cinetrove");
}

QString QRVCatalogStore::storePath()
{
    return applicationFilesDirectory() + QLatin1String("/Cinetrove.db3");
}

QString QRVCatalogStore::lockFilePath()
{
    return applicationFilesDirectory() + QLatin1String("/Cinetrove.lock");
}

std::shared_ptr<const store::Model> QRVCatalogStore::managedObjectModel() const
{
    return catalogModel();
}

QRVStoreError QRVCatalogStore::folderIsFileError(const QString &folderPath)
{
    return {QStringLiteral("YOUR_ERROR_DOMAIN"), 101,
            QStringLiteral("Expected a folder to store application data, found a file (%1).").arg(folderPath),
            QString()};
}

QRVStoreError QRVCatalogStore::initializationError()
{
    return {QStringLiteral("quillfen.errordomain"), 9999, QStringLiteral("Failed to initialize the store"),
            QStringLiteral("There was an error building up the data file.")};
}

void QRVCatalogStore::present(const QRVStoreError &error)
{
    // Recorded before the modal alert, so the count has already grown when managedObjectContext()
    // compares it.
    m_presented.append(error);
    qCWarning(lcCore).noquote() << error.domain << error.code << error.localizedDescription
                                << error.localizedFailureReason;
    Alert alert;
    alert.messageText = error.localizedDescription;
    alert.informativeText = error.localizedFailureReason;
    alert.style = Alert::Style::Critical;
    AlertPresenter::current()->runModal(alert);
}

store::Coordinator *QRVCatalogStore::persistentStoreCoordinator()
{
    // Off the GUI thread nothing is opened and no alert is shown: the caller gets the existing
    // coordinator, or nullptr if there is none yet.
    if (m_coordinator || !onGuiThread())
        return m_coordinator.get();

    auto model = managedObjectModel();
    if (!model) {
        qCWarning(lcCore) << "QRVCatalogStore:persistentStoreCoordinator No model to generate a store from";
        return nullptr;
    }

    const QString folder = applicationFilesDirectory();
    const QFileInfo info(folder);
    // exists() follows links, so it is false for a link whose target is gone. isSymLink() catches
    // that case and leads to the error below instead of to mkpath().
    if (info.exists() || info.isSymLink()) {
        if (!info.isDir()) {
            present(folderIsFileError(folder));
            return nullptr;
        }
    } else if (!QDir().mkpath(folder)) {
        present({QStringLiteral("QtFileError"), 513,
                 QStringLiteral("The folder “%1” could not be created.").arg(folder),
                 QStringLiteral("Check that you have permission to write in its parent folder.")});
        return nullptr;
    }

    auto coordinator = std::make_unique<store::Coordinator>(model);
    store::StoreError error;
    // The coordinator stays local until the store is added, so a failure destroys it and
    // m_coordinator remains empty.
    if (!coordinator->addStore(storePath(), &error)) {
        QRVStoreError shown{error.domain, error.code, error.description, QString()};
        if (shown.localizedDescription.isEmpty())
            shown.localizedDescription =
                QStringLiteral("The catalog “%1” could not be opened.").arg(storePath());
        // A damaged store (11) or one this program did not make (259) is left as it is; a backup can
        // take its place.
        if (error.code == 11 || error.code == 259) {
            // Adds the full stop only where it is missing, so the text never ends in two.
            if (!shown.localizedDescription.endsWith(u'.'))
                shown.localizedDescription += u'.';
            shown.localizedFailureReason =
                QStringLiteral("A backup of the catalog can take its place: File › Restore Database…");
        }
        present(shown);
        return nullptr;
    }
    m_coordinator = std::move(coordinator);
    return m_coordinator.get();
}

store::Context *QRVCatalogStore::managedObjectContext()
{
    if (m_context)
        return m_context.get();
    // Example: with 0 errors before, a store that cannot be opened makes it 1 and no second alert
    // follows; a missing model is only logged, the count stays 0, and the general error is shown.
    const qsizetype presentedBefore = m_presented.size();
    store::Coordinator *coordinator = persistentStoreCoordinator();
    if (!coordinator) {
        // The coordinator's own error says what went wrong; a second alert after it adds nothing.
        if (onGuiThread() && m_presented.size() == presentedBefore)
            present(initializationError());
        return nullptr;
    }
    m_context = std::make_unique<store::Context>(store::Context::MainQueue, coordinator);
    // Background saves reach the main context from now on.
    CatalogChanges::of(m_context.get());
    return m_context.get();
}
