#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QVariantList>

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class QWidget;
class QRVMainFormController;

// Facts about the running program as the windows show them.
namespace QRVBundleInfo {
QString displayName();
QString shortVersion(); // "1.0.0"
QString buildVersion(); // the build; also the user default that hides What's New for it
QString copyright();
} // namespace QRVBundleInfo

// The About window: name, version and build, copyright, the web site, acknowledgements, licence.
class VizozaAboutController : public QObject {
    Q_OBJECT
public:
    explicit VizozaAboutController(QObject *parent = nullptr);
    ~VizozaAboutController() override;
    QWidget *window() const { return m_window; }
    // Shows the window, over `over` the first time.
    void showWindow(const QWidget *over = nullptr);
    void closeWindow();
    void openWebsite();
    void openAcknowledgements();
    void openEula();

    QLabel *applicationIcon = nullptr;
    QLabel *applicationField = nullptr;
    QLabel *versionField = nullptr;
    QLabel *copyrightField = nullptr;
    QPushButton *websiteButton = nullptr;

private:
    void windowDidLoad();
    // Opens a text of the program's resources with the desktop's application for it.
    static void openResourceText(const QString &resource, const QString &fileName, QWidget *parentWindow);
    QWidget *m_window = nullptr;
    QString m_applicationName;
};

// The What's New window: the news of recent releases from the "whatsNew" resource, and a check
// box that hides the window for the running build. Shown application-modal by the main window.
class QRVWhatsNewController : public QObject {
    Q_OBJECT
public:
    explicit QRVWhatsNewController(QObject *parent = nullptr);
    ~QRVWhatsNewController() override;

    QWidget *window() const { return m_window; }
    // Shows the window modal to the application until it is closed.
    void runModal();
    void closeWindow();
    void handleCheck();
    void setMainFormController(QRVMainFormController *controller);

    // The entries of the "whatsNew" resource (empty when it cannot be read).
    static QVariantList readEntries(const QString &resource = QStringLiteral(":/whatsNew.json"));
    int numberOfRows() const { return int(m_contentArray.size()); }
    // The row's widget; its children are found by their tag property: 1 text, 2 title, 3 link
    // button, 4 icon, 5 version label. With initButtonLink the link is styled and wired.
    QWidget *getRowView(int row, bool initButtonLink);
    QWidget *rowView(int row) const; // as shown in the window
    void setContent(const QVariantList &entries);

    void openHelpPage();
    void openSupportPage();
    void openNewsPage(QPushButton *sender);

    QLabel *versionLabel = nullptr;
    QCheckBox *hideThisWindowCheckBox = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void windowDidLoad();
    void reloadData();
    // Fits every row to the list's width (the rows wrap their text).
    void layoutRows();
    QWidget *m_window = nullptr;
    QListWidget *m_whatsNewTableView = nullptr;
    QWidget *m_whatsNewViewport = nullptr; // the list's viewport, which the event filter watches
    QVariantList m_contentArray;
    QString m_version;
    QColor m_themeColor;
    QPointer<QRVMainFormController> m_mainFormController;
};
