/*
 * Lays out the account sheet and fills it from a settings object. The constructor builds the
 * labels once, and setInfo() can then run again for each showing, overwriting every field. Values
 * are read so that a missing or non-text one becomes an empty label rather than an error. The
 * avatar is fetched separately, and a request counter decides whether its answer still belongs to
 * the account shown.
 */
#include "traktsheets/QRVTraktInfoViewController.h"

#include "platform/UrlSession.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QJsonObject>
#include <QLabel>
#include <QLocale>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString textOf(const QJsonValue &value)
{
    return value.isString() ? value.toString() : QString();
}

} // namespace

QRVTraktInfoViewController::QRVTraktInfoViewController(QWidget *parent) : QWidget(parent)
{
    // The account's texts come from Trakt: each takes the sheet's width and shows what two lines hold.
    headerField = new QRVFittedLabel(2, this);
    QFont big = headerField->font();
    big.setPointSizeF(big.pointSizeF() * 1.5);
    big.setBold(true);
    headerField->setFont(big);
    imageView = new QLabel(this);
    imageView->setFixedSize(96, 96);
    imageView->setAlignment(Qt::AlignCenter);
    imageView->setScaledContents(true);
    accountField = new QRVFittedLabel(2, this);
    userField = new QRVFittedLabel(2, this);
    locationField = new QRVFittedLabel(2, this);
    joinedField = new QRVFittedLabel(2, this);
    timezoneField = new QRVFittedLabel(2, this);
    for (QLabel *l : {accountField, userField, locationField, joinedField, timezoneField})
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Account:"), accountField);
    form->addRow(QStringLiteral("Name:"), userField);
    form->addRow(QStringLiteral("Location:"), locationField);
    form->addRow(QStringLiteral("Joined:"), joinedField);
    form->addRow(QStringLiteral("Time zone:"), timezoneField);
    auto *top = new QHBoxLayout;
    top->addWidget(imageView, 0, Qt::AlignTop);
    auto *right = new QVBoxLayout;
    right->addWidget(headerField);
    right->addLayout(form);
    top->addLayout(right, 1);
    auto *close = new QPushButton(QStringLiteral("Close"), this);
    close->setDefault(true);
    // The widget does not close itself: the dialog around it accepts on this signal.
    connect(close, &QPushButton::clicked, this, &QRVTraktInfoViewController::closeRequested);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->addLayout(top);
    layout->addStretch();
    layout->addLayout(buttons);
}

QString QRVTraktInfoViewController::joinedText(const QJsonValue &joinedAt)
{
    const QString text = textOf(joinedAt);
    // Shorter text cannot hold a full date; null and non-string values arrive here as empty text
    // and leave the same way.
    if (text.size() < 10)
        return QString();
    // "2014-03-05T22:10:00.000Z" is cut to "2014-03-05": the time and its zone are gone before
    // parsing, so no conversion can shift the day. Ten characters that are no real date, such as
    // "2014-02-30", give an empty text.
    const QDate day = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    return day.isValid() ? QLocale().toString(day, QLocale::LongFormat) : QString();
}

void QRVTraktInfoViewController::setInfo(const QJsonObject &settings)
{
    const QJsonObject user = settings.value(QLatin1String("user")).toObject();
    const QString username = textOf(user.value(QLatin1String("username")));
    headerField->setWholeText(username);
    accountField->setWholeText(username);
    userField->setWholeText(textOf(user.value(QLatin1String("name"))));
    locationField->setWholeText(textOf(user.value(QLatin1String("location"))));
    joinedField->setWholeText(joinedText(user.value(QLatin1String("joined_at"))));
    timezoneField->setWholeText(
        textOf(settings.value(QLatin1String("account")).toObject().value(QLatin1String("timezone"))));

    // Removes the former picture, which would otherwise stay beside the new account's name when no
    // avatar arrives.
    imageView->clear();
    const QString avatar = textOf(user.value(QLatin1String("images"))
                                      .toObject()
                                      .value(QLatin1String("avatar"))
                                      .toObject()
                                      .value(QLatin1String("full")));
    // Counted up even when there is no avatar, so an answer still under way is outdated too: a
    // reply that carries 1 is dropped once a second call has made the counter 2.
    const quint64 request = ++m_avatarRequest;
    if (avatar.isEmpty())
        return;
    QPointer<QRVTraktInfoViewController> self(this);
    UrlSession::shared()->get(QUrl(avatar), this, [self, request](const UrlResponse &r) {
        if (!self || request != self->m_avatarRequest || !r.ok() || r.status != 200)
            return;
        const QImage image = QImage::fromData(r.body);
        if (!image.isNull())
            self->imageView->setPixmap(QPixmap::fromImage(image));
    });
}
