/*
 * Shows a person's photo or a company's logo in an inspector section and fills gaps in the stored
 * row from a TMDb details answer. setPerson() and setCompany() record the id and image path now
 * shown, then may request details through requestTmdb(). The body comes back to storeDetails(),
 * which looks up the row by the id in the answer rather than by the one on screen, updates it,
 * saves and then emits. The recorded id and path are the shared state: late answers and late
 * downloads are compared with them before the widget changes.
 */
#include "views/people/QRVInfoPosters.h"

#include "core/Company.h"
#include "core/Person.h"
#include "core/QRVCommonImages.h"
#include "core/QRVCommonState.h"
#include "platform/Dispatch.h"
#include "platform/UrlSession.h"
#include "store/Context.h"
#include "tmdb/QRVCommonTMDb.h"
#include "views/controls/QRVImageView.h"
#include "views/people/QRVPeopleImages.h"
#include "views/people/QRVPeopleLogging.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QUrl>

namespace {

// The JSON object of a details answer; nullopt (and a log line for an empty body) otherwise.
std::optional<QJsonObject> detailsObject(const QByteArray &data, const char *caller)
{
    // An empty body is the one failure logged here; a body that is not a JSON object is dropped
    // silently.
    if (data.isEmpty()) {
        qCWarning(lcPeople).noquote() << "No data received in" << caller;
        return std::nullopt;
    }
    // fromJson() gives a null document for malformed text, so the isObject() test below covers
    // parse errors as well as arrays.
    const QJsonDocument doc = QJsonDocument::fromJson(data);
    if (!doc.isObject())
        return std::nullopt;
    return doc.object();
}

// The one row of `entity` whose id matches; null when none or several.
store::ManagedObject *uniqueRow(store::Context *context, const QString &entity, const QVariant &id)
{
    if (!context)
        return nullptr;
    store::FetchRequest request(entity);
    request.predicate = store::Predicate::format(QStringLiteral("id == %@"), {id});
    store::StoreError error;
    const QList<store::ManagedObject *> rows = context->executeFetchRequest(request, &error);
    return rows.size() == 1 ? rows.first() : nullptr;
}

// A failed save is logged but not returned, so both storeDetails() methods go on to emit their
// signals with the values set on the row.
void save(store::Context *context, const char *what)
{
    store::StoreError error;
    if (!context->save(&error))
        qCWarning(lcPeople).noquote() << "Storing the" << what << "details failed:" << error.description;
}

// Fetches a TMDb details path ("person/5") and hands the body to `done` on the GUI thread.
void requestTmdb(QObject *context, const QString &path, std::function<void(const QByteArray &)> done)
{
    // Only the response body is passed on, so the callers judge an answer by its content: one
    // without a matching id ends at the row lookup in storeDetails().
    const QUrl url(QRVCommon::TMDb::tmdbApiUrlString(
        path + QStringLiteral("?api_key=") + QRVCommon::TMDb::encodeQueryValue(QRVCommon::TMDb::apiKey())));
    UrlSession::shared()->get(url, context, [done](const UrlResponse &response) { done(response.body); });
}

} // namespace

// ---- Person ----

QRVCastInfoPoster::QRVCastInfoPoster(QWidget *parent) : QRVImageSection(parent)
{
    setTitle(QStringLiteral("Photo"));
}

QImage QRVCastInfoPoster::placeholderImage() const
{
    return QRVPeopleImages::named(QStringLiteral("User"), 120);
}

void QRVCastInfoPoster::setPerson(Person *person, Completion completion)
{
    // Clearing empties the image instead of drawing the placeholder, and the completion is not
    // run. With the id reset, an answer still under way counts as not current.
    if (!person) {
        m_personID.reset();
        m_personPosterPath.clear();
        if (imageView())
            imageView()->setImage(QImage());
        return;
    }
    m_personID = person->id();
    const QString path = person->profile_path();
    // The rest of the class tests isNull() for "no photo", so an empty path is turned into a null
    // string here.
    m_personPosterPath = path.isEmpty() ? QString() : path;
    if (!m_personPosterPath.isNull())
        showImagePath(m_personPosterPath, QRVCommon::Images::getCacheDirectoryExtraSmallImages());
    else if (imageView())
        imageView()->setImage(placeholderImage());
    // The birthday marks loaded details.
    if (person->birthday().isValid()) {
        // Without a valid stored birthday the code goes on to the request, and does so again on
        // each later call until one is stored.
        if (completion)
            completion(person->imdb_id());
        return;
    }
    if (!m_personID)
        return;
    // The id is copied, so selecting another person before the block runs does not redirect this
    // request. The QPointer covers the widget being destroyed in the meantime.
    const qint64 id = *m_personID;
    QPointer<QRVCastInfoPoster> self(this);
    dispatchMain([self, id, completion] {
        if (self)
            self->requestDetails(id, completion);
    });
}

void QRVCastInfoPoster::requestDetails(qint64 id, const Completion &completion)
{
    QPointer<QRVCastInfoPoster> self(this);
    requestTmdb(this, QStringLiteral("person/") + QString::number(id),
                [self, completion](const QByteArray &body) {
                    if (self)
                        self->storeDetails(body, completion);
                });
}

void QRVCastInfoPoster::storeDetails(const QByteArray &data, const Completion &completion)
{
    const std::optional<QJsonObject> answer = detailsObject(data, "setPerson");
    if (!answer)
        return;
    // A missing or non-numeric id becomes -1, which leads to no update unless a single row has
    // that id.
    const qint64 id = answer->value(QStringLiteral("id")).toInteger(-1);
    auto *person = static_cast<Person *>(uniqueRow(m_context, Person::entityName(), QVariant::fromValue(id)));
    if (!person)
        return;
    // If person 5 was requested and person 7 is shown when the answer arrives, row 5 is still
    // updated, but current is false and neither the photo nor the completion follows.
    const bool current = m_personID && *m_personID == id;
    const QJsonValue profile = answer->value(QStringLiteral("profile_path"));
    // A photo path already on the row is kept; the answer only fills an empty one.
    if (profile.isString() && !profile.toString().isEmpty() && person->profile_path().isEmpty()) {
        person->setProfile_path(profile.toString());
        if (current && m_personPosterPath.isNull()) {
            m_personPosterPath = profile.toString();
            showImagePath(m_personPosterPath, QRVCommon::Images::getCacheDirectoryExtraSmallImages());
        }
    }
    auto text = [&](const char *key) { return answer->value(QLatin1String(key)); };
    // A string is stored even when empty, so "" replaces the old biography, while null or a
    // missing key leaves it alone. The IMDb id and homepage below are replaced only by non-empty
    // text.
    if (text("biography").isString())
        person->setBiography(text("biography").toString());
    if (!text("imdb_id").toString().isEmpty())
        person->setImdb_id(text("imdb_id").toString());
    // Just the first alias is kept: ["A", "B"] stores "A". An empty list leaves the stored value
    // as it was.
    const QJsonValue aliases = text("also_known_as");
    if (aliases.isArray() && !aliases.toArray().isEmpty() && aliases.toArray().first().isString())
        person->setAlso_known_as(aliases.toArray().first().toString());
    QRVCommon::TMDb::setDateValue(person, QStringLiteral("birthday"), text("birthday"));
    QRVCommon::TMDb::setDateValue(person, QStringLiteral("deathday"), text("deathday"));
    if (!text("homepage").toString().isEmpty())
        person->setHomepage(text("homepage").toString());
    if (text("place_of_birth").isString())
        person->setPlace_of_birth(text("place_of_birth").toString());
    save(m_context, "person");
    emit detailsStored(person->objectID());
    // This runs after the row was updated, so the completion sees an IMDb id that came with this
    // answer.
    if (current && completion)
        completion(person->imdb_id());
}

void QRVCastInfoPoster::imageDownloaded(const QString &path, const QImage &image)
{
    // A download for a person shown earlier can finish late. Its image is dropped and the current
    // path is requested again; with no current path nothing changes.
    if (path == m_personPosterPath)
        QRVImageSection::imageDownloaded(path, image);
    else if (!m_personPosterPath.isNull())
        showImagePath(m_personPosterPath, QRVCommon::Images::getCacheDirectoryExtraSmallImages());
}

// ---- Company ----

QRVStudioInfoPoster::QRVStudioInfoPoster(QWidget *parent) : QRVImageSection(parent)
{
    setTitle(QStringLiteral("Logo"));
}

QImage QRVStudioInfoPoster::placeholderImage() const
{
    return QRVPeopleImages::named(QStringLiteral("clapper"), 120);
}

void QRVStudioInfoPoster::setCompany(Company *company)
{
    if (!company) {
        m_companyID.clear();
        m_companyLogoPath.clear();
        if (imageView())
            imageView()->setImage(placeholderImage());
        return;
    }
    m_companyID = company->id();
    const QString path = company->logo_path();
    // An empty logo path is no logo.
    m_companyLogoPath = path.isEmpty() ? QString() : path;
    // A company that already has a logo gets no details request, even if its other fields are
    // empty.
    if (!m_companyLogoPath.isNull()) {
        showImagePath(m_companyLogoPath, QRVCommon::Images::getCacheDirectoryExtraSmallImages());
        return;
    }
    if (imageView())
        imageView()->setImage(placeholderImage());
    if (!QRVCommon::State::isConnected() || m_companyID.isEmpty())
        return;
    QPointer<QRVStudioInfoPoster> self(this);
    const QString id = m_companyID;
    dispatchMain([self, id] {
        if (!self)
            return;
        // The id is text and becomes one path segment, so reserved characters are escaped: "a/b"
        // would turn into "a%2Fb".
        requestTmdb(self, QStringLiteral("company/") + QString::fromLatin1(QUrl::toPercentEncoding(id)),
                    [self](const QByteArray &body) {
                        if (self)
                            self->storeDetails(body);
                    });
    });
}

void QRVStudioInfoPoster::storeDetails(const QByteArray &data)
{
    const std::optional<QJsonObject> answer = detailsObject(data, "setCompany");
    if (!answer)
        return;
    const QJsonValue idValue = answer->value(QStringLiteral("id"));
    // Company ids are compared as text, so a numeric id is converted first: 1234 becomes "1234".
    // Any other non-string value gives an empty id.
    const QString id = idValue.isDouble() ? QString::number(idValue.toInteger()) : idValue.toString();
    auto *company = static_cast<Company *>(uniqueRow(m_context, Company::entityName(), id));
    if (!company)
        return;
    const QJsonValue logo = answer->value(QStringLiteral("logo_path"));
    // Unlike the person's photo, a non-empty logo in the answer replaces the stored path even if
    // there was one.
    const bool newLogo = logo.isString() && !logo.toString().isEmpty();
    if (newLogo)
        company->setLogo_path(logo.toString());
    auto text = [&](const char *key) { return answer->value(QLatin1String(key)); };
    if (text("description").isString())
        company->setOverview(text("description").toString());
    if (text("headquarters").isString())
        company->setHeadquarters(text("headquarters").toString());
    if (text("homepage").isString())
        company->setHomepage(text("homepage").toString());
    save(m_context, "company");
    // The signals come after the save. logoStored is emitted for the updated row even when another
    // company is shown; only the widget's own image depends on the id matching.
    if (newLogo) {
        if (id == m_companyID) {
            m_companyLogoPath = logo.toString();
            showImagePath(m_companyLogoPath, QRVCommon::Images::getCacheDirectoryExtraSmallImages());
        }
        emit logoStored(company->objectID());
    }
    emit detailsStored(company->objectID());
}

void QRVStudioInfoPoster::imageDownloaded(const QString &path, const QImage &image)
{
    // An outdated download must not cover the current state, so the current logo is requested
    // again, or the placeholder is restored when there is none.
    if (path == m_companyLogoPath)
        QRVImageSection::imageDownloaded(path, image);
    else if (!m_companyLogoPath.isNull())
        showImagePath(m_companyLogoPath, QRVCommon::Images::getCacheDirectoryExtraSmallImages());
    else if (imageView())
        imageView()->setImage(placeholderImage());
}
