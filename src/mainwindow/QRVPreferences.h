#pragma once

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QVariantList>
#include <QWidget>

#include <functional>

class QButtonGroup;
class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QRVMainFormController;
class QRVSidebarHideList;
struct QRVSubtitleLanguage;
namespace store {
class Context;
}

// The general pane: sidebar rows and sections, the "Recently Added" days, thumbnails, scanning.
class QRVPreferencesViewController : public QWidget {
    Q_OBJECT
public:
    explicit QRVPreferencesViewController(QWidget *parent = nullptr);
    // Tells the main window to rebuild its sidebar (controls whose change shows there at once).
    std::function<void()> handleCellClick;
    QComboBox *recentlyAddedPopup() const { return m_recentlyAddedPopup; }
    // Adds an item for a stored day count that none of the fixed items offers.
    void viewDidLoad();

    // The catalog whose genres and countries the pane lists, to show or hide them in the sidebar.
    store::Context *managedObjectContext() const { return m_context; }
    void setManagedObjectContext(store::Context *context);
    // Lists the genres and countries again (the catalog may have changed meanwhile).
    void reloadHideLists();
    QRVSidebarHideList *genresList() const { return m_genres; }
    QRVSidebarHideList *countriesList() const { return m_countries; }

private:
    QComboBox *m_recentlyAddedPopup = nullptr;
    QRVSidebarHideList *m_genres = nullptr;
    QRVSidebarHideList *m_countries = nullptr;
    store::Context *m_context = nullptr;
};

// The subtitle-language pane.
class QRVSubtitlePreferencesViewController : public QWidget {
    Q_OBJECT
public:
    explicit QRVSubtitlePreferencesViewController(QWidget *parent = nullptr);
    // The entries of "subtitleLanguages" whose subLanguageID is set, in file order.
    static QList<QRVSubtitleLanguage> subtitleLanguages();
};

// Metadata languages, the store country, the search setting and the caches; always the last pane.
class QRVLocalizationPreferencesViewController : public QWidget {
    Q_OBJECT
public:
    explicit QRVLocalizationPreferencesViewController(QWidget *parent = nullptr);

    // The entries of "subtitleLanguages" whose iso3166Language is set, in file order.
    static QList<QRVSubtitleLanguage> metadataLanguages();
    // The store countries: {"code", "description"}, sorted by description.
    static QVariantList storeCountries();
    static QString cacheFolder(); // null without a cache folder
    static QStringList imageFolders();
    static quint64 folderSize(const QString &path);

    void updateCacheSizes();
    void deleteImageCache(QPushButton *sender);
    void deleteInternetCache();
    // Tells the main window to rebind its search field.
    std::function<void()> updateSearchBinding;

    QLabel *imageCacheField() const { return m_imageCacheField; }
    QLabel *internetCacheField() const { return m_internetCacheField; }
    QPushButton *deleteImageCacheButton() const { return m_deleteImageCacheButton; }
    QPushButton *deleteInternetCacheButton() const { return m_deleteInternetCacheButton; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLabel *m_imageCacheField = nullptr;
    QLabel *m_internetCacheField = nullptr;
    QPushButton *m_deleteImageCacheButton = nullptr;
    QPushButton *m_deleteInternetCacheButton = nullptr;
};

// The preferences window: a row of pane buttons over the three panes; the window fits the pane
// shown, keeping its top edge.
class QRVPreferencesWindowController : public QObject {
    Q_OBJECT
public:
    explicit QRVPreferencesWindowController(QObject *parent = nullptr);
    ~QRVPreferencesWindowController() override;

    QWidget *window() const { return m_window; }
    void showWindow();
    QRVMainFormController *mainFormController() const { return m_mainFormController; }
    void setMainFormController(QRVMainFormController *controller);

    void toolbarButtonClicked(QToolButton *sender);
    void windowDidBecomeKey();
    void windowDidResignKey();
    QList<QToolButton *> toolbarButtons() const { return m_buttons; }
    int selectedTab() const;
    QRVPreferencesViewController *generalPane() const { return m_general; }
    QRVSubtitlePreferencesViewController *subtitlePane() const { return m_subtitles; }
    QRVLocalizationPreferencesViewController *localizationPane() const { return m_localization; }
    // The size of the pane last selected (the window's content takes it).
    QSize lastClickedSize() const { return m_lastClickedSize; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void selectTab(int index);
    QWidget *m_window = nullptr;
    QStackedWidget *m_tabs = nullptr;
    QList<QToolButton *> m_buttons;
    QRVPreferencesViewController *m_general = nullptr;
    QRVSubtitlePreferencesViewController *m_subtitles = nullptr;
    QRVLocalizationPreferencesViewController *m_localization = nullptr;
    QPointer<QRVMainFormController> m_mainFormController;
    QSize m_lastClickedSize;
};
