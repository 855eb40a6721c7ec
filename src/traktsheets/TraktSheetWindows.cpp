/*
 * Wraps the two content widgets in dialogs and turns their signals into closing and answering.
 * Sign-in ends along one path: the cancel button, the redirect, closeSignIn() and the window's own
 * close button all reach the controller's closeWindow(), whose finished signal closes the dialog,
 * schedules its deletion and hands the address to the caller's callback. The account dialog is
 * only hidden on close and is refilled before the next showing.
 */
#include "traktsheets/TraktSheetWindows.h"

#include "traktsheets/QRVTraktInfoViewController.h"
#include "traktsheets/QRVTraktLoginViewController.h"

#include <QDialog>
#include <QUrl>
#include <QVBoxLayout>

#include <memory>

namespace {

// A window-modal dialog on `parent` around `content`.
QDialog *makeSheet(QWidget *content, QWidget *parent, const QSize &size)
{
    auto *sheet = new QDialog(parent);
    sheet->setWindowModality(Qt::WindowModal);
    auto *layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    // The layout makes the sheet the content's parent, so deleting the sheet deletes the content
    // with it.
    layout->addWidget(content);
    sheet->resize(size);
    return sheet;
}

} // namespace

TraktSheetWindows::TraktSheetWindows() = default;

TraktSheetWindows::~TraktSheetWindows()
{
    delete m_loginSheet.data();
    delete m_infoSheet.data();
}

void TraktSheetWindows::presentSignIn(QWidget *parent, std::function<void(const QUrl &)> done)
{
    // A sheet of its own for each sign-in: its web view, page and profile go when it ends.
    delete m_loginSheet.data();
    m_loginController = new QRVTraktLoginViewController;
    m_loginSheet = makeSheet(m_loginController, parent, QSize(900, 700));
    m_loginSheet->setWindowTitle(QStringLiteral("Sign in to Trakt"));
    QDialog *sheet = m_loginSheet;
    QObject::connect(m_loginController, &QRVTraktLoginViewController::finished, sheet,
                     [sheet, done](const QUrl &url) {
                         sheet->accept();
                         // Not within the page's own navigation decision.
                         sheet->deleteLater();
                         done(url);
                     });
    // The window's own close button ends the sheet like the close control.
    QObject::connect(sheet, &QDialog::rejected, m_loginController, &QRVTraktLoginViewController::closeWindow);
    // Comes after the connections and before open(): until begin() runs the controller counts as
    // ended, and closeWindow() would emit nothing.
    m_loginController->begin();
    sheet->open();
}

QRVTraktLoginViewController *TraktSheetWindows::loginViewController() const
{
    return m_loginController;
}

void TraktSheetWindows::closeSignIn()
{
    // An ended sheet is hidden but may still await its deferred deletion, so its existence alone
    // does not mean it is open.
    if (m_loginSheet && m_loginSheet->isVisible())
        m_loginController->closeWindow();
}

void TraktSheetWindows::presentAccount(QWidget *parent, const QJsonObject &settings)
{
    // Null on the first showing, and again if the parent was destroyed and took the dialog with
    // it.
    if (!m_infoSheet) {
        m_infoController = new QRVTraktInfoViewController;
        m_infoSheet = makeSheet(m_infoController, parent, QSize(440, 300));
        m_infoSheet->setWindowTitle(QStringLiteral("Trakt Account"));
        QDialog *sheet = m_infoSheet;
        QObject::connect(m_infoController, &QRVTraktInfoViewController::closeRequested, sheet,
                         &QDialog::accept);
    }
    m_infoController->setInfo(settings);
    m_infoSheet->open();
}

void TraktSheetWindows::clearSignInData()
{
    QRVTraktLoginViewController::clearWebData();
}
