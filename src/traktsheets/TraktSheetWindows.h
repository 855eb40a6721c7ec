#pragma once

#include "trakt/TraktSheets.h"

#include <QPointer>

class QDialog;
class QRVTraktInfoViewController;
class QRVTraktLoginViewController;

// The Trakt manager's sheets as window-modal dialogs: the sign-in sheet on Qt WebEngine
// (QRVTraktLoginViewController), made for each sign-in and gone when it ends (its web view and
// profile with it), and the account sheet (QRVTraktInfoViewController), made on its first showing
// and kept.
class TraktSheetWindows : public TraktSheets {
public:
    TraktSheetWindows();
    ~TraktSheetWindows() override;
    TraktSheetWindows(const TraktSheetWindows &) = delete;
    TraktSheetWindows &operator=(const TraktSheetWindows &) = delete;

    void presentSignIn(QWidget *parent, std::function<void(const QUrl &)> done) override;
    void closeSignIn() override;
    void presentAccount(QWidget *parent, const QJsonObject &settings) override;

    // The open sign-in sheet's content, null when none is open (for tests).
    QRVTraktLoginViewController *loginViewController() const;
    // The account sheet once shown (for tests).
    QRVTraktInfoViewController *infoViewController() const { return m_infoController; }
    // Forgets the sign-in pages' cookies and cache (after a local sign-out).
    static void clearSignInData();

private:
    QPointer<QDialog> m_loginSheet;
    QPointer<QRVTraktLoginViewController> m_loginController;
    QPointer<QDialog> m_infoSheet;
    QRVTraktInfoViewController *m_infoController = nullptr;
};
