/*
 * Builds the preferences window with its General, Subtitles and Localization panes. Nearly every
 * control is bound to a user-defaults key through QRVDefaultsBinding, so there is no save step; a
 * callback follows where a change needs more than the stored value. The panes do not know the main
 * window: they call handlers that the window controller fills in and passes on to the main form
 * controller. Activating the window switches on that controller's watch of the defaults and
 * refreshes the hide lists and cache sizes. Cache folders are measured and emptied off the GUI
 * thread, and the results come back through dispatchMain().
 */
#include "mainwindow/QRVPreferences.h"

#include "core/QRVCommonImages.h"
#include "core/QRVSubtitleCommon.h"
#include "core/ThumbnailChanges.h"
#include "desktop/WindowFrames.h"
#include "mainwindow/QRVDefaultsBinding.h"
#include "mainwindow/QRVMainFormController.h"
#include "mainwindow/QRVMainSidebar.h"
#include "mainwindow/QRVSidebarHideList.h"
#include "mainwindow/QRVToolbarWindow.h"
#include "platform/Dispatch.h"
#include "platform/UrlSession.h"
#include "platform/UserDefaults.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace Bind = QRVDefaultsBinding;

namespace {

// Split at single spaces, so each piece of the literal but the last must end with one: without it
// "CA" and "CH" would fuse into "CACH". The list also decides whether the locale's territory can
// be the default store country.
const char *const StoreCountryCodes = "AE AG AI AM AO AR AT AU AZ BB BD BE BG BH BM BN BO BR BS BW BY BZ CA "
                                      "CH CI CL CN CO CR CY CZ DE DK DM DO DZ "
                                      "EC EE EG ES FI FR GB GD GH GR GT GY HK HN HR HU ID IE IL IN IS IT JM "
                                      "JO JP KE KN KR KW KY KZ LB LC LI LK LT "
                                      "LU LV MD MG MK ML MO MS MT MU MV MX MY NE NG NI NL NO NP NZ OM PA PE "
                                      "PH PK PL PT PY QA RO RS RU SA SE SG SI "
                                      "SK SN SR SV TC TH TN TR TT TW TZ UA UG US UY UZ VC VE VG VN YE ZA";

// The choices on offer; viewDidLoad() compares the stored number with them and adds it when it is
// not here.
const QList<int> RecentlyAddedDays{7, 14, 31, 62, 93, 183, 365, 730};

QCheckBox *check(QFormLayout *form, const QString &text, const QString &key,
                 std::function<void()> changed = {})
{
    // Made without a parent; the form's widget takes it over once the row is added. An empty
    // `changed` leaves just the binding.
    auto *box = new QCheckBox(text);
    Bind::bindCheckBox(box, key, std::move(changed));
    form->addRow(box);
    return box;
}

QComboBox *combo(const QList<QPair<QString, QVariant>> &items)
{
    auto *box = new QComboBox;
    for (const auto &i : items)
        box->addItem(i.first, i.second);
    // The value travels as item data and need not match the position: in the HD Video list, index
    // 0 holds -1.
    return box;
}

QComboBox *languageCombo(const QList<QRVSubtitleLanguage> &languages, bool metadataCodes)
{
    QList<QPair<QString, QVariant>> items;
    // A subtitle language may be none at all; titles always come in some language.
    if (!metadataCodes)
        items.append({QStringLiteral("None"), QString()});
    for (const QRVSubtitleLanguage &l : languages)
        items.append({l.localizedLanguageName, metadataCodes ? l.iso3166Language : l.subLanguageID});
    return combo(items);
}

// The defaults <prefix>PrimaryLanguage, <prefix>UseSecondaryLanguage and <prefix>SecondaryLanguage,
// labelled by the three texts.
void languageRows(QFormLayout *form, const QList<QRVSubtitleLanguage> &languages, bool metadataCodes,
                  const QString &prefix, const QStringList &texts)
{
    // `texts` needs three entries, as at() does not cope with a missing one. The prefix
    // "subtitles" gives the keys subtitlesPrimaryLanguage, subtitlesUseSecondaryLanguage and
    // subtitlesSecondaryLanguage.
    auto *primary = languageCombo(languages, metadataCodes);
    Bind::bindComboBox(primary, prefix + QStringLiteral("PrimaryLanguage"));
    form->addRow(texts.at(0), primary);
    check(form, texts.at(1), prefix + QStringLiteral("UseSecondaryLanguage"));
    auto *secondary = languageCombo(languages, metadataCodes);
    Bind::bindComboBox(secondary, prefix + QStringLiteral("SecondaryLanguage"));
    form->addRow(texts.at(2), secondary);
}

QComboBox *qualityCombo()
{
    QList<QPair<QString, QVariant>> items;
    // The stored value is the quality number itself, 0 to 4; the title is looked up for display.
    for (int i = 0; i <= 4; ++i)
        items.append({QRVCommon::Images::getImageQualityTitle(i), i});
    return combo(items);
}

void postRefreshAllThumbnails()
{
    // Goes through dispatchMain() so that the receivers, which may touch widgets, run on the main
    // thread.
    dispatchMain([] { emit ThumbnailChanges::shared()->allThumbnailsChanged(); });
}

// Units step by 1000, not 1024: 1500000 bytes read "1.50 MB" in an English locale.
QString formatBytes(quint64 bytes)
{
    // Decimal units with their fraction digits always shown.
    return QLocale().formattedDataSize(qint64(bytes), 2, QLocale::DataSizeSIFormat);
}

} // namespace

// ---- General ----

QRVPreferencesViewController::QRVPreferencesViewController(QWidget *parent) : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    auto *layout = new QHBoxLayout;
    outer->addLayout(layout);
    auto *sidebar = new QGroupBox(QStringLiteral("Sidebar"));
    auto *left = new QFormLayout(sidebar);
    // The handler is looked up when a control changes, not here: it is still empty while the pane
    // is being built, and the window controller sets it afterwards.
    const auto sidebarChanged = [this] {
        if (handleCellClick)
            handleCellClick();
    };
    check(left, QStringLiteral("Recently Added"), QStringLiteral("recentlyAddedVisible"), sidebarChanged);
    check(left, QStringLiteral("Watchlist"), QStringLiteral("watchlistVisible"), sidebarChanged);
    check(left, QStringLiteral("Not Synced"), QStringLiteral("notSyncedVisible"), sidebarChanged);
    check(left, QStringLiteral("Stereoscopic"), QStringLiteral("stereoScopicVisible"), sidebarChanged);
    check(left, QStringLiteral("HD Video"), QStringLiteral("hdVideoVisible"), sidebarChanged);
    check(left, QStringLiteral("HD Audio"), QStringLiteral("hdAudioVisible"), sidebarChanged);
    check(left, QStringLiteral("Duplicate Files"), QStringLiteral("duplicateFilesVisible"), sidebarChanged);
    const QList<QPair<QString, QString>> sections{{QStringLiteral("Genres"), QStringLiteral("genres")},
                                                  {QStringLiteral("Countries"), QStringLiteral("countries")},
                                                  {QStringLiteral("Rating"), QStringLiteral("rating")}};
    // The prefix makes three keys per section, for example genresVisible, genresLimited and
    // genresLimitedNumber, so it must match the spelling of the defaults: "rating" is singular.
    for (const auto &[title, prefix] : sections) {
        check(left, title, prefix + QStringLiteral("Visible"), sidebarChanged);
        auto *row = new QHBoxLayout;
        auto *limited = new QCheckBox(QStringLiteral("Show only the first"));
        Bind::bindCheckBox(limited, prefix + QStringLiteral("Limited"), sidebarChanged);
        auto *number = new QSpinBox;
        // The limit cannot be 0; hiding a section altogether is left to its Visible box.
        number->setRange(1, 99);
        Bind::bindSpinBox(number, prefix + QStringLiteral("LimitedNumber"), sidebarChanged);
        // The indent shows that the limit belongs to the check box above it.
        row->setContentsMargins(20, 0, 0, 0);
        row->addWidget(limited);
        row->addWidget(number);
        row->addStretch();
        left->addRow(row);
    }
    check(left, QStringLiteral("Country flags in colour"), QStringLiteral("countriesShowWithColors"),
          sidebarChanged);
    check(left, QStringLiteral("Count only unwatched items"), QStringLiteral("countUnwatchedMovies"),
          sidebarChanged);
    check(left, QStringLiteral("Hide the counters"), QStringLiteral("hideSidebarCounters"), sidebarChanged);
    check(left, QStringLiteral("No unwatched count on the launcher"),
          QStringLiteral("hideUnwatchedDockCount"), sidebarChanged);

    auto *general = new QGroupBox(QStringLiteral("Catalog"));
    auto *right = new QFormLayout(general);
    QList<QPair<QString, QVariant>> days;
    // The number of days is the stored value, so 7 is kept as 7 and not as index 0.
    for (int d : RecentlyAddedDays)
        days.append({QStringLiteral("%1 days back").arg(d), d});
    m_recentlyAddedPopup = combo(days);
    Bind::bindComboBox(m_recentlyAddedPopup, QStringLiteral("recentlyAddedDays"), sidebarChanged);
    right->addRow(QStringLiteral("Recently Added:"), m_recentlyAddedPopup);
    // Either condition of a label is enough: by the second one, a 1920 by 800 picture counts
    // through its width although 800 is not above 1000.
    auto *hd = combo({{QStringLiteral("Wider than 1200 or higher than 700"), -1},
                      {QStringLiteral("Wider than 1900 or higher than 1000"), 0},
                      {QStringLiteral("Wider than 3800 or higher than 1400"), 1},
                      {QStringLiteral("Wider than 7600 or higher than 2800"), 2}});
    Bind::bindComboBox(hd, QStringLiteral("hdVideoThreshold"), sidebarChanged);
    right->addRow(QStringLiteral("HD Video:"), hd);
    auto *movies = qualityCombo();
    // The new quality is set before the refresh is posted, so thumbnails fetched on that signal
    // already follow it.
    Bind::bindComboBox(movies, QStringLiteral("moviesThumbnailQuality"), [] {
        QRVCommon::Images::setQualitySmallMovieImages();
        postRefreshAllThumbnails();
    });
    right->addRow(QStringLiteral("Movie posters:"), movies);
    auto *shows = qualityCombo();
    Bind::bindComboBox(shows, QStringLiteral("showsThumbnailQuality"), [] {
        QRVCommon::Images::setQualitySmallShowImages();
        postRefreshAllThumbnails();
    });
    right->addRow(QStringLiteral("TV show posters:"), shows);
    // This option and those after it have no sidebar callback, as they change neither its rows nor
    // its counters directly.
    check(right, QStringLiteral("Play a sound when a scan completes"), QStringLiteral("playSoundAfterScan"));
    check(right, QStringLiteral("Read MP4 files with the media-information library"),
          QStringLiteral("omitAVFoundation"));
    check(right, QStringLiteral("Ignore the release date of MP4 movies"),
          QStringLiteral("omitAVFoundationMovieReleaseDate"));
    check(right, QStringLiteral("Use the release date of MP4 TV episodes"),
          QStringLiteral("useAVFoundationShowReleaseDate"));
    check(right, QStringLiteral("Update the watchlist when episodes are marked unwatched"),
          QStringLiteral("autoUpdateWatchlist"));
    layout->addWidget(sidebar);
    layout->addWidget(general, 1);

    // Which genres and countries have a sidebar row.
    auto *shown = new QGroupBox(QStringLiteral("Genres and countries shown in the sidebar"));
    auto *lists = new QHBoxLayout(shown);
    m_genres = new QRVSidebarHideList(QStringLiteral("Genre"));
    m_countries = new QRVSidebarHideList(QStringLiteral("Country"));
    const QList<QPair<QString, QRVSidebarHideList *>> columns{{QStringLiteral("Genres"), m_genres},
                                                              {QStringLiteral("Countries"), m_countries}};
    for (const auto &[title, list] : columns) {
        auto *column = new QVBoxLayout;
        column->addWidget(new QLabel(title));
        // A fixed height keeps a long catalog list from stretching the pane, whose size hint
        // decides the size of the window.
        list->setFixedHeight(120);
        list->changed = sidebarChanged;
        column->addWidget(list);
        lists->addLayout(column);
    }
    outer->addWidget(shown);
    // Comes last, since it works on the finished and bound popup of the days.
    viewDidLoad();
}

void QRVPreferencesViewController::setManagedObjectContext(store::Context *context)
{
    m_context = context;
    // Null is a normal argument: the window controller passes it when the main window is gone, and
    // both lists then have to let go of the old context.
    m_genres->setManagedObjectContext(context);
    m_countries->setManagedObjectContext(context);
}

void QRVPreferencesViewController::reloadHideLists()
{
    // Called when the window becomes active, because the catalog may have gained or lost genres
    // and countries in the meantime.
    m_genres->reload();
    m_countries->reload();
}

void QRVPreferencesViewController::viewDidLoad()
{
    const int stored = UserDefaults::standard()->integerForKey(QStringLiteral("recentlyAddedDays"));
    if (!RecentlyAddedDays.contains(stored)) {
        // A value of its own: it gets an item at the top, shown selected.
        m_recentlyAddedPopup->insertItem(0, QStringLiteral("%1 days back").arg(stored), stored);
        // None of the fixed entries stood for this value when the popup was bound, so the new one
        // is selected by hand. A stored 45, for example, puts "45 days back" above "7 days back".
        m_recentlyAddedPopup->setCurrentIndex(0);
    }
    // Runs from the end, because removing an item shifts the indexes of those after it.
    for (int i = m_recentlyAddedPopup->count() - 1; i >= 0; --i)
        if (m_recentlyAddedPopup->itemText(i).isEmpty())
            m_recentlyAddedPopup->removeItem(i);
}

// ---- Subtitles ----

QList<QRVSubtitleLanguage> QRVSubtitlePreferencesViewController::subtitleLanguages()
{
    // A language without a subtitle code could not be stored as a choice, so it is left out.
    // metadataLanguages() filters by the other code, so the two lists may differ.
    QList<QRVSubtitleLanguage> out;
    for (const QRVSubtitleLanguage &l : QRVSubtitleCommon::subtitleLanguages())
        if (!l.subLanguageID.isEmpty())
            out.append(l);
    return out;
}

QRVSubtitlePreferencesViewController::QRVSubtitlePreferencesViewController(QWidget *parent) : QWidget(parent)
{
    auto *form = new QFormLayout(this);
    // `false` picks the subtitle codes and puts a "None" entry into both language boxes.
    languageRows(form, subtitleLanguages(), false, QStringLiteral("subtitles"),
                 {QStringLiteral("Preferred language:"), QStringLiteral("Also a second language"),
                  QStringLiteral("Second language:")});
    check(form, QStringLiteral("List only the preferred languages"),
          QStringLiteral("subtitlesShowOnlyPreferredLanguages"));
    check(form, QStringLiteral("Look for subtitle files beside each movie"),
          QStringLiteral("subtitlesScanExternalFiles"));
}

// ---- Localization ----

QList<QRVSubtitleLanguage> QRVLocalizationPreferencesViewController::metadataLanguages()
{
    // Keeps the languages whose iso3166Language is set, since that field becomes the stored value
    // of the title languages.
    QList<QRVSubtitleLanguage> out;
    for (const QRVSubtitleLanguage &l : QRVSubtitleCommon::subtitleLanguages())
        if (!l.iso3166Language.isEmpty())
            out.append(l);
    return out;
}

QVariantList QRVLocalizationPreferencesViewController::storeCountries()
{
    // The name stands first in the pair, so the sort below goes by name and falls back on the code
    // for equal names: AE is listed under "United Arab Emirates", not at the top.
    QList<QPair<QString, QString>> countries;
    for (const QString &code : QString::fromLatin1(StoreCountryCodes).split(QLatin1Char(' ')))
        countries.append({QLocale::territoryToString(QLocale::codeToTerritory(code)), code});
    std::sort(countries.begin(), countries.end());
    QVariantList out;
    for (const auto &[description, code] : countries)
        out.append(QVariantMap{{QStringLiteral("code"), code}, {QStringLiteral("description"), description}});
    return out;
}

QString QRVLocalizationPreferencesViewController::cacheFolder()
{
    // Callers have to test for an empty result before adding a subfolder: an empty root plus
    // "/w92" would name a folder at the top of the file system.
    return QRVCommon::Images::getCacheDirectory(QString());
}

QStringList QRVLocalizationPreferencesViewController::imageFolders()
{
    // Measuring and clearing both go through this list, so the size shown covers the same folders
    // that Clear empties. Anything else under the cache root is left alone by both.
    return {QStringLiteral("w92"),  QStringLiteral("w154"),     QStringLiteral("w342"),
            QStringLiteral("w780"), QStringLiteral("original"), QStringLiteral("banners")};
}

quint64 QRVLocalizationPreferencesViewController::folderSize(const QString &path)
{
    quint64 total = 0;
    // Hidden and system files count as well. Linked folders are not entered, and a folder that
    // does not exist gives 0.
    QDirIterator it(path, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo fi = it.fileInfo();
        // A link is skipped, as its size would be that of a target that may lie outside the cache.
        // The lower bound of 0 comes before the cast: -1 as an unsigned number would blow up the
        // total.
        if (!fi.isSymLink())
            total += quint64(qMax<qint64>(0, fi.size()));
    }
    return total;
}

QRVLocalizationPreferencesViewController::QRVLocalizationPreferencesViewController(QWidget *parent)
    : QWidget(parent)
{
    auto *form = new QFormLayout(this);
    // `true` picks the metadata codes and leaves out the "None" entry.
    languageRows(form, metadataLanguages(), true, QStringLiteral("metadata"),
                 {QStringLiteral("Titles and details in:"), QStringLiteral("Search in another language"),
                  QStringLiteral("Search language:")});

    // A missing store country comes from the locale when it names a store, else the United States.
    auto *d = UserDefaults::standard();
    // Has to happen before the country box is bound further down, so that the binding finds a
    // stored value. A country already stored is never replaced.
    if (!d->hasStoredValue(QStringLiteral("iTunesCountry"))) {
        const QString local = QLocale::territoryToCode(QLocale().territory());
        // Compares whole entries of the split list, not parts of the text. A Swiss locale gives
        // CH, which is listed and is stored; CU is not listed, so US is stored.
        d->setString(QStringLiteral("iTunesCountry"),
                     QString::fromLatin1(StoreCountryCodes).split(QLatin1Char(' ')).contains(local)
                         ? local
                         : QStringLiteral("US"));
    }
    // The maps become pairs of name and code: the box shows the name and stores the code.
    QList<QPair<QString, QVariant>> countries;
    for (const QVariant &v : storeCountries())
        countries.append({v.toMap().value(QStringLiteral("description")).toString(),
                          v.toMap().value(QStringLiteral("code"))});
    auto *country = combo(countries);
    Bind::bindComboBox(country, QStringLiteral("iTunesCountry"));
    form->addRow(QStringLiteral("Store country:"), country);
    // As with the sidebar handler, the member is read at the time of the click, since the window
    // controller sets it after this constructor.
    check(form, QStringLiteral("Search titles and plots"), QStringLiteral("searchTitleAndPlot"), [this] {
        if (updateSearchBinding)
            updateSearchBinding();
    });

    m_imageCacheField = new QLabel;
    m_deleteImageCacheButton = new QPushButton(QStringLiteral("Clear"));
    // The button is passed along so that it can be disabled while the deletion runs.
    connect(m_deleteImageCacheButton, &QPushButton::clicked, this,
            [this] { deleteImageCache(m_deleteImageCacheButton); });
    auto *imageRow = new QHBoxLayout;
    imageRow->addWidget(m_imageCacheField, 1);
    imageRow->addWidget(m_deleteImageCacheButton);
    form->addRow(QStringLiteral("Image cache:"), imageRow);
    m_internetCacheField = new QLabel;
    m_deleteInternetCacheButton = new QPushButton(QStringLiteral("Clear"));
    connect(m_deleteInternetCacheButton, &QPushButton::clicked, this, [this] { deleteInternetCache(); });
    auto *internetRow = new QHBoxLayout;
    internetRow->addWidget(m_internetCacheField, 1);
    internetRow->addWidget(m_deleteInternetCacheButton);
    form->addRow(QStringLiteral("Internet cache:"), internetRow);
}

void QRVLocalizationPreferencesViewController::showEvent(QShowEvent *event)
{
    // The stacked widget hides the panes that are not current, so this event also comes on a
    // switch to this tab and the sizes are taken anew. Until the first result arrives the fields
    // stay blank.
    QWidget::showEvent(event);
    updateCacheSizes();
}

void QRVLocalizationPreferencesViewController::updateCacheSizes()
{
    // The folders are measured off the GUI thread.
    QPointer<QRVLocalizationPreferencesViewController> self(this);
    // The worker calls static functions alone and never looks into the pane. `self` is tested and
    // used on the main thread, where the pane is destroyed, so it cannot vanish between the test
    // and the use.
    dispatchGlobal([self] {
        const QString root = cacheFolder();
        quint64 images = 0;
        if (!root.isEmpty())
            for (const QString &f : imageFolders())
                images += folderSize(root + QLatin1Char('/') + f);
        // Without a cache root nothing is measured: the image field keeps its text below, while
        // the internet field shows zero bytes.
        const quint64 internet =
            root.isEmpty() ? 0 : folderSize(QRVCommon::Images::getCacheDirectoryInternet());
        dispatchMain([self, root, images, internet] {
            if (!self)
                return;
            if (!root.isEmpty())
                self->m_imageCacheField->setText(formatBytes(images));
            self->m_internetCacheField->setText(formatBytes(internet));
        });
    });
}

void QRVLocalizationPreferencesViewController::deleteImageCache(QPushButton *sender)
{
    const QString root = cacheFolder();
    // This test keeps the deletion below from running on folders directly under "/". Nothing is
    // removed then; the sizes are just taken again.
    if (root.isEmpty()) {
        updateCacheSizes();
        return;
    }
    // Disabled until the worker reports back, so a second click cannot start another deletion over
    // the same folders.
    if (sender)
        sender->setEnabled(false);
    QPointer<QRVLocalizationPreferencesViewController> self(this);
    QPointer<QPushButton> button(sender);
    // `root` is copied into the worker, so the path that was checked above is the one that gets
    // emptied.
    dispatchGlobal([self, button, root] {
        for (const QString &f : imageFolders()) {
            QDir dir(root + QLatin1Char('/') + f);
            dir.removeRecursively();
            // The removal takes the folder itself along, so it is made again for whatever writes
            // into the cache next.
            QDir().mkpath(dir.path());
        }
        dispatchMain([self, button] {
            // Sent after the last folder is done and whether or not the pane still exists, because
            // views elsewhere may show thumbnails whose files are gone.
            emit ThumbnailChanges::shared()->allThumbnailsChanged();
            if (button)
                button->setEnabled(true);
            if (self)
                self->updateCacheSizes();
        });
    });
}

void QRVLocalizationPreferencesViewController::deleteInternetCache()
{
    // The session empties its own cache folder on its network thread.
    QPointer<QRVLocalizationPreferencesViewController> self(this);
    // The size is measured in the answer, not right after the call, which could still count files
    // waiting to be deleted. The pane may be gone by then, hence the test.
    UrlSession::shared()->clearCache(this, [self] {
        if (self)
            self->updateCacheSizes();
    });
}

// ---- Window ----

QRVPreferencesWindowController::QRVPreferencesWindowController(QObject *parent) : QObject(parent)
{
    // A top-level window without a parent, so the destructor has to delete it. The panes and
    // buttons are taken over by it through the layouts.
    m_window = new QWidget(nullptr, Qt::Window);
    m_window->setObjectName(QStringLiteral("QRVPreferences"));
    // Lets eventFilter() see the window being activated and deactivated.
    m_window->installEventFilter(this);
    auto *layout = new QVBoxLayout(m_window);
    auto *bar = new QHBoxLayout;
    bar->addStretch();
    m_tabs = new QStackedWidget;
    m_general = new QRVPreferencesViewController;
    m_subtitles = new QRVSubtitlePreferencesViewController;
    m_localization = new QRVLocalizationPreferencesViewController;
    const QList<QPair<QString, QWidget *>> panes{{QStringLiteral("General"), m_general},
                                                 {QStringLiteral("Subtitles"), m_subtitles},
                                                 {QStringLiteral("Localization"), m_localization}};
    // The tag is both the button's property and the page index in m_tabs, because buttons and
    // pages are added in the same order; toolbarButtonClicked() relies on that.
    for (int tag = 0; tag < panes.size(); ++tag) {
        auto *button = new QToolButton;
        // The name is visible too: toolbarButtonClicked() builds the window title from it, for
        // example "General Preferences".
        button->setObjectName(panes[tag].first); // the interface identifier
        button->setText(panes[tag].first);
        button->setProperty("tag", tag);
        button->setCheckable(true);
        button->setAutoRaise(true);
        button->setMinimumWidth(90);
        connect(button, &QToolButton::clicked, this, [this, button] { toolbarButtonClicked(button); });
        bar->addWidget(button);
        m_buttons.append(button);
        m_tabs->addWidget(panes[tag].second);
    }
    bar->addStretch();
    layout->addLayout(bar);
    layout->addWidget(m_tabs, 1);
    // Ties the window to its layout's size hint: the user cannot resize it, and it follows the
    // fixed size that selectTab() gives to m_tabs.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // The controller is tested at each call, since it is set later by setMainFormController() and
    // may be null.
    m_general->handleCellClick = [this] {
        if (m_mainFormController)
            m_mainFormController->refreshSidebar();
    };
    m_localization->updateSearchBinding = [this] {
        if (m_mainFormController)
            m_mainFormController->updateSearchBinding();
    };
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), m_window);
    // Closing merely hides the window, as it is not set to delete itself on close, so showWindow()
    // can bring it back with its state.
    connect(escape, &QShortcut::activated, m_window, &QWidget::close);
    // Needs the finished buttons and pages: it checks the first button, sets the title and gives
    // the window its first size.
    toolbarButtonClicked(m_buttons.first());
}

QRVPreferencesWindowController::~QRVPreferencesWindowController()
{
    // The panes go with the window, and with them the handlers that refer to this object.
    delete m_window;
}

void QRVPreferencesWindowController::setMainFormController(QRVMainFormController *controller)
{
    // Otherwise the end of an earlier main window would empty the lists that already serve the new
    // one.
    if (m_mainFormController)
        disconnect(m_mainFormController, nullptr, this, nullptr);
    m_mainFormController = controller;
    // The pane lists the catalog of the window it serves, and nothing once that window is gone.
    m_general->setManagedObjectContext(controller ? controller->managedObjectContext() : nullptr);
    // A context must not outlive its use here: once the controller is destroyed, the lists are
    // told to drop it.
    if (controller)
        connect(controller, &QObject::destroyed, this,
                [this] { m_general->setManagedObjectContext(nullptr); });
}

void QRVPreferencesWindowController::showWindow()
{
    // Without a main form controller there is no window to place this one over, and null is
    // passed.
    WindowFrames::showOver(m_window, m_mainFormController ? m_mainFormController->window() : nullptr);
}

int QRVPreferencesWindowController::selectedTab() const
{
    return m_tabs->currentIndex();
}

void QRVPreferencesWindowController::toolbarButtonClicked(QToolButton *sender)
{
    const int tag = sender->property("tag").toInt();
    m_window->setWindowTitle(QStringLiteral("%1 Preferences").arg(sender->objectName()));
    selectTab(tag);
    // The buttons are in no exclusive group, so this loop leaves just one checked. It also checks
    // the current button again, which a click on it would have unchecked.
    for (QToolButton *b : std::as_const(m_buttons))
        b->setChecked(b->property("tag").toInt() == tag);
}

void QRVPreferencesWindowController::selectTab(int index)
{
    if (index < 0 || index >= m_tabs->count())
        return;
    // Only the selected pane counts for the size, so the window fits it; its top-left corner stays.
    for (int i = 0; i < m_tabs->count(); ++i)
        m_tabs->widget(i)->setSizePolicy(i == index ? QSizePolicy::Preferred : QSizePolicy::Ignored,
                                         i == index ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    QWidget *pane = m_tabs->widget(index);
    // At least 462 wide, with the height left to the pane: a hint of 400 by 300 becomes 462 by
    // 300, and 600 by 300 stays as it is.
    m_lastClickedSize = pane->sizeHint().expandedTo(QSize(462, 0));
    // The size is fixed before the page changes, so the new pane is not first laid out in the old
    // pane's size.
    m_tabs->setFixedSize(m_lastClickedSize);
    m_tabs->setCurrentIndex(index);
}

void QRVPreferencesWindowController::windowDidBecomeKey()
{
    // The main form watches the defaults while this window is active; windowDidResignKey() ends
    // the watch, so the two have to stay a pair.
    if (m_mainFormController)
        m_mainFormController->observeUserDefaults(true);
    m_general->reloadHideLists();
    // The caches may have grown while another window was in use, so the sizes are taken again,
    // whichever tab is selected.
    m_localization->updateCacheSizes();
}

void QRVPreferencesWindowController::windowDidResignKey()
{
    if (m_mainFormController)
        m_mainFormController->observeUserDefaults(false);
}

bool QRVPreferencesWindowController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window) {
        if (event->type() == QEvent::WindowActivate)
            windowDidBecomeKey();
        else if (event->type() == QEvent::WindowDeactivate)
            windowDidResignKey();
    }
    // The window's events are only observed; passing them on lets the window handle its activation
    // as usual.
    return QObject::eventFilter(watched, event);
}
