#pragma once

#include "sidekick/QRVSidekickWriter.h"
#include "store/ObjectID.h"

#include <QObject>
#include <QSet>

class Person;
class QJsonObject;

// Completes a Person from TMDb (person/{id}, no language) the first time it is shown: photo path,
// biography, IMDb id, first alternative name, birth and death dates, homepage and place of birth.
// A person whose birthday is set counts as complete and is never asked for; while a request for a
// person is in flight no second one starts. Values go through the checked TMDb readers; a JSON null
// (or an unusable value) keeps what is stored, an empty biography empties it. The answer is stored
// on the one Person row with its id, through the service's own private-queue context on the store
// coordinator, committed at once.
//
// detailsCompleted() then arrives on the GUI thread, after the save has been merged into the view
// context, naming the person: a panel takes the texts only when it still shows that person.
class QRVSidekickPersonDetails : public QRVSidekickWriter {
    Q_OBJECT
public:
    // What the panels show from an answer.
    struct Texts {
        QString biography; // the stored biography, or "No biography available" for a JSON null
        QString imdbId;    // as stored after the answer
        QString homepage;
    };

    explicit QRVSidekickPersonDetails(store::Coordinator *coordinator, QObject *parent = nullptr);
    ~QRVSidekickPersonDetails() override;

    // GUI thread. Asks for the person's details unless its birthday is set, it has no TMDb id, a
    // request for it is in flight, or the network is down (then the side window's lost-network
    // sheet). Answers whether a request started.
    bool getPersonInfo(Person *person);
    bool isLoading(qint64 personId) const { return m_inFlight.contains(personId); }

    // Stores one person/{id} answer (what a request's answer goes through); on the service's
    // context thread. Answers the stored person's id, or a null id when nothing was written.
    store::ObjectID storeDetails(const QJsonObject &answer, Texts *texts);

signals:
    void detailsCompleted(const store::ObjectID &person, qint64 personId,
                          const QRVSidekickPersonDetails::Texts &texts);

private:
    void answered(qint64 personId, const QByteArray &body);

    QSet<qint64> m_inFlight; // GUI thread
};

Q_DECLARE_METATYPE(QRVSidekickPersonDetails::Texts)
