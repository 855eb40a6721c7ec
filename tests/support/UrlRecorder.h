#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

namespace testsupport {

// Records what the program asks the desktop to open (files, folders, web pages) instead of opening
// it, while it lives.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    UrlRecorder();
    ~UrlRecorder() override;

    QList<QUrl> opened;

public slots:
    void open(const QUrl &url) { opened.append(url); }
};

} // namespace testsupport
