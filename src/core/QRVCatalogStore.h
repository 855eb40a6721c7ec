#pragma once

#include <QList>
#include <QString>

#include <memory>

namespace store {
class Context;
class Coordinator;
class Model;
} // namespace store

// An error as the user reads it: description and, where there is one, the failure reason.
struct QRVStoreError {
    QString domain;
    int code = 0;
    QString localizedDescription;
    QString localizedFailureReason;
};

// The catalog's store stack: the model, the coordinator over "Cinetrove.db3" in the data folder,
// and the main context. Each piece is made on first request and kept; a failed build is tried
// again, and its errors presented again, on the next request. Nothing here ever deletes, moves or
// recreates an existing store file. The main context comes with its change feed (CatalogChanges):
// every other context's save is merged into it there, and each change is announced once merged.
class QRVCatalogStore {
public:
    QRVCatalogStore();
    ~QRVCatalogStore();
    QRVCatalogStore(const QRVCatalogStore &) = delete;
    QRVCatalogStore &operator=(const QRVCatalogStore &) = delete;

    // The data folder: the generic data location plus "quillfen.Cinetrove"; not created here.
    static QString applicationFilesDirectory();
    // The store file inside the data folder.
    static QString storePath();
    // The lock file inside the data folder that the running process holds (not part of a backup).
    static QString lockFilePath();

    std::shared_ptr<const store::Model> managedObjectModel() const;
    // Built on the GUI thread (presenting any failure there); other threads only get the coordinator
    // already built, or nullptr, and never build or present anything.
    store::Coordinator *persistentStoreCoordinator();
    // The main-queue context; nullptr after a failure, which has been presented. GUI thread only.
    store::Context *managedObjectContext();
    // The main-queue context once built, else nullptr; never builds or presents anything.
    store::Context *existingContext() const { return m_context.get(); }

    // Every error presented so far, oldest first (for logs and tests).
    const QList<QRVStoreError> &presentedErrors() const { return m_presented; }

    // Error objects of the set-up.
    static QRVStoreError folderIsFileError(const QString &folderPath);
    static QRVStoreError initializationError();

private:
    void present(const QRVStoreError &error);

    std::unique_ptr<store::Coordinator> m_coordinator;
    std::unique_ptr<store::Context> m_context;
    QList<QRVStoreError> m_presented;
};
