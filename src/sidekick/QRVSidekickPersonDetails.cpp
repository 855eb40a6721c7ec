/*
 * Fetches a person's details from TMDb and stores them on the matching row. getPersonInfo() marks
 * the id as in flight and sends the request; the answer passes through perform() to answered(),
 * which lets storeDetails() write and save the row. Control then returns to the main thread, where
 * the mark is cleared and detailsCompleted() is emitted. m_inFlight is touched on the GUI thread
 * only, so it needs no lock.
 */
#include "sidekick/QRVSidekickPersonDetails.h"

#include "core/Person.h"
#include "core/QRVCommonState.h"
#include "platform/Dispatch.h"
#include "platform/UrlSession.h"
#include "sidekick/QRVSidekickLog.h"
#include "store/Context.h"
#include "tmdb/QRVCommonTMDb.h"
#include "tmdb/TMDbValues.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QUrl>

QRVSidekickPersonDetails::QRVSidekickPersonDetails(store::Coordinator *coordinator, QObject *parent)
    : QRVSidekickWriter(coordinator, parent)
{
    // Lets Texts travel as an argument of a queued signal connection.
    qRegisterMetaType<QRVSidekickPersonDetails::Texts>();
}

QRVSidekickPersonDetails::~QRVSidekickPersonDetails()
{
    // Called while this class's own members still exist; the base destructor runs only after they
    // are gone.
    stopWriting();
}

bool QRVSidekickPersonDetails::getPersonInfo(Person *person)
{
    // A birthday marks details loaded before.
    if (!person || person->birthday().isValid() || !person->id() || *person->id() <= 0)
        return false;
    const qint64 id = *person->id();
    if (m_inFlight.contains(id))
        return false;
    // Tested before the id is marked, so a refusal leaves nothing in m_inFlight and a later call
    // can try again.
    if (!QRVCommon::State::isConnected()) {
        showLostNetwork();
        return false;
    }
    m_inFlight.insert(id);
    const QUrl url(
        QRVCommon::TMDb::tmdbApiUrlString(QStringLiteral("person/%1?api_key=").arg(id) +
                                          QRVCommon::TMDb::encodeQueryValue(QRVCommon::TMDb::apiKey())));
    store::Context *context = writeContext();
    UrlSession::shared()->get(url, context->threadObject(), [this, id](const UrlResponse &response) {
        const QByteArray body = response.body;
        perform([this, id, body] { answered(id, body); });
    });
    return true;
}

void QRVSidekickPersonDetails::answered(qint64 personId, const QByteArray &body)
{
    store::ObjectID stored;
    Texts texts;
    if (body.isEmpty()) {
        qCWarning(lcSidekick).noquote() << "No data received in getPersonInfo";
    } else if (const std::optional<QJsonObject> answer = QRVCommon::TMDb::jsonObjectOf(body)) {
        stored = storeDetails(*answer, &texts);
    }
    // The object may be destroyed before the main thread gets to this work, so the pointer is
    // tested there.
    QPointer<QRVSidekickPersonDetails> self(this);
    dispatchMain([self, personId, stored, texts] {
        if (!self)
            return;
        // The mark goes on success and failure alike, so a person whose request failed can be
        // asked for again. The signal needs a stored row.
        self->m_inFlight.remove(personId);
        if (!stored.isNull())
            emit self->detailsCompleted(stored, personId, texts);
    });
}

store::ObjectID QRVSidekickPersonDetails::storeDetails(const QJsonObject &answer, Texts *texts)
{
    store::Context *context = writeContext();
    const std::optional<qint64> id = tmdb::readId(answer.value(QStringLiteral("id")));
    if (!id)
        return {};
    store::FetchRequest request(Person::entityName());
    request.predicate = store::Predicate::format(QStringLiteral("id == %@"), {QVariant::fromValue(*id)});
    const QList<Person *> rows = context->fetch<Person>(request);
    // With no match or several, nothing is written, since the answer belongs to exactly one row.
    if (rows.size() != 1)
        return {};
    Person *person = rows.first();
    auto value = [&answer](const char *key) { return answer.value(QLatin1String(key)); };

    // A path without its leading slash gets one: "a.jpg" is stored as "/a.jpg".
    if (std::optional<QString> path = tmdb::readImagePath(value("profile_path")))
        person->setProfile_path(path->startsWith(QLatin1Char('/')) ? *path : QLatin1Char('/') + *path);
    // A string, even an empty one, is the biography; anything else keeps the stored one.
    const QJsonValue biography = value("biography");
    if (biography.isString())
        person->setBiography(tmdb::cleanText(biography.toString(), u"biography"));
    if (std::optional<QString> imdb = tmdb::readText(value("imdb_id"), u"imdb_id"))
        person->setImdb_id(*imdb);
    const QJsonArray aliases = value("also_known_as").toArray();
    if (!aliases.isEmpty()) {
        if (std::optional<QString> alias = tmdb::readText(aliases.first(), u"also_known_as"))
            person->setAlso_known_as(*alias);
    }
    QRVCommon::TMDb::setDateValue(person, QStringLiteral("birthday"), value("birthday"));
    QRVCommon::TMDb::setDateValue(person, QStringLiteral("deathday"), value("deathday"));
    if (std::optional<QString> homepage = tmdb::readText(value("homepage"), u"homepage"))
        person->setHomepage(*homepage);
    if (std::optional<QString> place = tmdb::readText(value("place_of_birth"), u"place_of_birth"))
        person->setPlace_of_birth(*place);

    store::StoreError error;
    if (!context->save(&error)) {
        qCWarning(lcSidekick).noquote() << "Saving data in Sidekick went wrong:" << error.description;
        // Drops the unsaved values, which would otherwise stay pending in the context and go out
        // with a later save.
        context->rollback();
        return {};
    }
    // Read back from the row after the save, so the panel gets the cleaned texts as stored and not
    // the raw answer.
    if (texts) {
        texts->biography =
            biography.isString() ? person->biography() : QStringLiteral("No biography available");
        texts->imdbId = person->imdb_id();
        texts->homepage = person->homepage();
    }
    return person->objectID();
}
