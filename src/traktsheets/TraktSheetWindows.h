#pragma once

#include "trakt/TraktSheets.h"

#include <QPointer>

class QDialog;
class QRVTraktInfoViewController;
class QRVTraktLoginViewController;

// The Trakt manager's sheets as window-modal dialogs: the sign-in sheet on Qt WebEngine
// (QRVTraktLoginViewController) and the account sheet (QRVTraktInfoViewController). Each is made
// on its first showing and kept.
class TraktSheetWindows : public TraktSheets {
public:
    TraktSheetWindows();
    ~TraktSheetWindows() override;
    TraktSheetWindows(const TraktSheetWindows &) = delete;
    TraktSheetWindows &operator=(const TraktSheetWindows &) = delete;

    void presentSignIn(QWidget *parent, std::function<void(const QUrl &)> done) override;
    void closeSignIn() override;
    void presentAccount(QWidget *parent, const QJsonObject &settings) override;

    // The account sheet once shown (for tests).
    QRVTraktInfoViewController *infoViewController() const { return m_infoController; }
    // Forgets the sign-in pages' cookies and cache (after a local sign-out).
    static void clearSignInData();

private:
    QPointer<QDialog> m_loginSheet;
    QRVTraktLoginViewController *m_loginController = nullptr;
    QPointer<QDialog> m_infoSheet;
    QRVTraktInfoViewController *m_infoController = nullptr;
};
