#pragma once

#include "desktop/QRVFittedLabel.h"

#include <QWidget>

class QJsonObject;
class QLabel;

// The account sheet's content: who is signed in, from Trakt's "users/settings" answer.
class QRVTraktInfoViewController : public QWidget {
    Q_OBJECT
public:
    explicit QRVTraktInfoViewController(QWidget *parent = nullptr);

    // Fills the fields; the avatar arrives later (never waited for).
    void setInfo(const QJsonObject &settings);
    // "joined_at" as the user's long date: its first ten characters are a calendar day, shown as
    // that day whatever the time zone; "" for null or shorter text.
    static QString joinedText(const QJsonValue &joinedAt);

    QRVFittedLabel *headerField = nullptr;
    QRVFittedLabel *accountField = nullptr;
    QRVFittedLabel *userField = nullptr;
    QRVFittedLabel *locationField = nullptr;
    QRVFittedLabel *joinedField = nullptr;
    QRVFittedLabel *timezoneField = nullptr;
    QLabel *imageView = nullptr;

signals:
    void closeRequested();

private:
    quint64 m_avatarRequest = 0;
};
