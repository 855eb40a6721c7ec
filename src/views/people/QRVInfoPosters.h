#pragma once

#include "store/ObjectID.h"
#include "views/controls/QRVImageSection.h"

#include <QString>

#include <functional>
#include <optional>

class Company;
class Person;
namespace store {
class Context;
}

// The "Photo" section of the person inspector: the person's profile photo (full size from the image
// cache, else the list's small copy while it downloads), and, the first time a person without a
// birthday is shown, the person's details from TMDb (person/{id}) stored on the Person row. An
// answer is stored on the row whose id it carries, whoever is shown by then; only the person shown
// now gets the photo and the completion. GUI thread only.
class QRVCastInfoPoster : public QRVImageSection {
    Q_OBJECT
public:
    using Completion = std::function<void(const QString &imdbId)>;

    explicit QRVCastInfoPoster(QWidget *parent = nullptr);

    void setManagedObjectContext(store::Context *context) { m_context = context; }
    store::Context *managedObjectContext() const { return m_context; }

    // Shows the person (null clears the section). The completion runs at most once, with the
    // person's IMDb id: at once when its details were loaded before, else after the answer was stored
    // while the person is still shown.
    void setPerson(Person *person, Completion completion = {});
    std::optional<qint64> personID() const { return m_personID; }
    QString personPosterPath() const { return m_personPosterPath; }

    // Stores a person/{id} answer; what a request's answer goes through.
    void storeDetails(const QByteArray &data, const Completion &completion);

signals:
    // Details were stored on the Person row.
    void detailsStored(const store::ObjectID &person);

protected:
    QString currentImagePath() const override { return m_personPosterPath; }
    QImage placeholderImage() const override;
    void imageDownloaded(const QString &path, const QImage &image) override;

private:
    void requestDetails(qint64 id, const Completion &completion);

    store::Context *m_context = nullptr;
    std::optional<qint64> m_personID;
    QString m_personPosterPath;
};

// The "Logo" section of the studio inspector: the company's logo, and, while the company has no
// logo and the network is up, its details from TMDb (company/{id}) stored on the Company row; a
// new logo emits logoStored with the row's id so the list shows it. GUI thread only.
class QRVStudioInfoPoster : public QRVImageSection {
    Q_OBJECT
public:
    explicit QRVStudioInfoPoster(QWidget *parent = nullptr);

    void setManagedObjectContext(store::Context *context) { m_context = context; }

    // Shows the company (null shows the placeholder and forgets the last one).
    void setCompany(Company *company);
    QString companyID() const { return m_companyID; }
    QString companyLogoPath() const { return m_companyLogoPath; }

    // Stores a company/{id} answer.
    void storeDetails(const QByteArray &data);

signals:
    // A new logo path is stored on the company (before detailsStored of the same answer).
    void logoStored(const store::ObjectID &company);
    void detailsStored(const store::ObjectID &company);

protected:
    QString currentImagePath() const override { return m_companyLogoPath; }
    QImage placeholderImage() const override;
    void imageDownloaded(const QString &path, const QImage &image) override;

private:
    store::Context *m_context = nullptr;
    QString m_companyID;
    QString m_companyLogoPath;
};
