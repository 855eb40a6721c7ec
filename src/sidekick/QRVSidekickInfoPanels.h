#pragma once

#include "store/ObjectID.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>

class Movie;
class Person;
class QAbstractItemView;
class QFormLayout;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QWidget;
class QRVDisclosureViewController;
class QRVFileListModel;
class QRVMovieFileTableViewDelegate;
class QRVMovieInfoPoster;
class QRVSidekickListModel;
class QRVTableView;
class QRVTextField;
namespace store {
class ManagedObject;
}

// A poster panel of the Sidekick: the image (a backdrop, a poster or a photo), a few lines of
// details and the link rows (director, IMDb, homepage), each row shown only while it has a value.
struct QRVSidekickSpecsPanel {
    QRVMovieInfoPoster *panel = nullptr;
    QLabel *details = nullptr;
    QFormLayout *links = nullptr;
};

// The Info tab of the Sidekick for one title, episode or person: the title line, the panels in
// their order and the lists of cast, crew, credits, files and episodes. It fills them from the
// object's rows, which are all in memory or read from the Sidekick's own context (nothing waits on
// the network; images load in the background). The lists' commands belong to the controller.
// GUI thread only.
class QRVSidekickInfoPanels : public QObject {
    Q_OBJECT
public:
    // Makes the image strip of a cast list ("MovieCast" or "PersonCast").
    using StripFactory = std::function<QAbstractItemView *(const QString &identifier)>;

    QRVSidekickInfoPanels(const StripFactory &stripFactory, QWidget *parentWindow, QObject *parent = nullptr);
    ~QRVSidekickInfoPanels() override;

    // The title line: its text and the range drawn in grey ((0, 0) for none).
    struct TitleLine {
        QString text;
        int darkStart = 0;
        int darkLength = 0;
        int lightStart = 0;
        int lightLength = 0;
    };
    static TitleLine titleLineFor(store::ManagedObject *object);
    // A list panel's height for n entries: 19 per entry, at most 133.
    static int listHeight(int n);

    // Fills every panel for the object (a Movie row or a Person) and answers the panels of its
    // Info tab, top first. Anything else: no panels.
    QList<QWidget *> showObject(store::ManagedObject *object);
    store::ManagedObject *object() const { return m_object; }
    // The rows what showObject() filled reads: the object itself, the rows of its lists and the
    // rows their texts come from (people, jobs, seasons, shows, genres, files, ...).
    const QSet<store::ObjectID> &shownObjectIDs() const { return m_shownIDs; }

    // The whole plot or biography, as stored, of the object shown ("No plot available", "No
    // biography available" when empty), of which the text view shows the head.
    QString synopsisText() const;

    QRVMovieInfoPoster *movieInfoSpecs() const { return m_movieSpecs.panel; }
    QRVMovieInfoPoster *episodeInfoSpecs() const { return m_episodeSpecs.panel; }
    QRVMovieInfoPoster *personInfoSpecs() const { return m_personSpecs.panel; }
    QRVDisclosureViewController *movieInfoOverview() const { return m_movieInfoOverview; }
    QRVDisclosureViewController *movieInfoCast() const { return m_movieInfoCast; }
    QRVDisclosureViewController *movieInfoCrew() const { return m_movieInfoCrew; }
    QRVDisclosureViewController *movieInfoFiles() const { return m_movieInfoFiles; }
    QRVDisclosureViewController *personInfoCast() const { return m_personInfoCast; }
    QRVDisclosureViewController *personInfoCrew() const { return m_personInfoCrew; }
    QRVDisclosureViewController *episodeInfoSeason() const { return m_episodeInfoSeason; }
    QRVDisclosureViewController *episodeInfoShow() const { return m_episodeInfoShow; }
    QRVDisclosureViewController *episodeInfoOverview() const { return m_episodeInfoOverview; }
    QRVDisclosureViewController *episodeInfoEpisodes() const { return m_episodeInfoEpisodes; }
    QRVDisclosureViewController *movieInfoGenres() const { return m_movieInfoGenres; }
    QRVDisclosureViewController *movieInfoLanguages() const { return m_movieInfoLanguages; }
    QRVDisclosureViewController *movieInfoCompanies() const { return m_movieInfoCompanies; }
    QRVDisclosureViewController *movieInfoCountries() const { return m_movieInfoCountries; }
    QRVTextField *textView() const { return m_textView; }

    QAbstractItemView *movieCastCollectionView() const { return m_movieCastCollectionView; }
    QAbstractItemView *personCastCollectionView() const { return m_personCastCollectionView; }
    QRVTableView *movieCrewTableView() const { return m_movieCrewTableView; }
    QRVTableView *personCrewTableView() const { return m_personCrewTableView; }
    QRVTableView *filesTableView() const { return m_filesTableView; }
    QRVTableView *episodesTableView() const { return m_episodesTableView; }
    QRVSidekickListModel *movieCastController() const { return m_movieCastController; }
    QRVSidekickListModel *movieCrewController() const { return m_movieCrewController; }
    QRVSidekickListModel *personCastController() const { return m_personCastController; }
    QRVSidekickListModel *personCrewController() const { return m_personCrewController; }
    QRVSidekickListModel *episodesController() const { return m_episodesController; }
    QRVFileListModel *filesController() const { return m_filesController; }
    QRVMovieFileTableViewDelegate *fileTableDelegate() const { return m_fileTableDelegate; }
    QMenu *playFileWithMenu() const { return m_playFileWithMenu; }
    QMenu *playEpisodeWithMenu() const { return m_playEpisodeWithMenu; }

    QPushButton *movieIMDbLinkButton() const { return m_movieIMDbLinkButton; }
    QPushButton *movieHomepageLinkButton() const { return m_movieHomepageLinkButton; }
    QPushButton *movieDirectorButton() const { return m_movieDirectorButton; }
    QPushButton *episodeIMDbLinkButton() const { return m_episodeIMDbLinkButton; }
    QPushButton *episodeDirectorButton() const { return m_episodeDirectorButton; }
    QPushButton *showIMDbLinkButton() const { return m_showIMDbLinkButton; }
    QPushButton *showHomepageLinkButton() const { return m_showHomepageLinkButton; }
    QPushButton *personIMDbLinkButton() const { return m_personIMDbLinkButton; }
    QPushButton *personHomepageLinkButton() const { return m_personHomepageLinkButton; }
    // Gives a link button its title in white, in the system font of 13 points.
    static void initButton(QPushButton *button);

private:
    QList<QWidget *> showMovie(Movie *movie);
    QList<QWidget *> showPerson(Person *person);
    void fillMovieTexts(Movie *movie);
    void fillPersonTexts(Person *person);
    // The plot of a title or the biography of a person, as stored, or what stands for it.
    static QString synopsisOf(const store::ManagedObject *object);
    QRVDisclosureViewController *makePanel(const QString &title, QWidget *content, const QString &name);
    QRVSidekickSpecsPanel makeSpecsPanel(const QString &name, int imageHeight);
    QPushButton *makeLinkButton(const QString &name);
    QRVTableView *makeTable(int tag, const QString &name);
    QListWidget *makeNameList(const QString &name);
    QAbstractItemView *makeStrip(const QString &identifier);
    void setNames(QRVDisclosureViewController *panel, const QStringList &names);
    void setLink(QRVSidekickSpecsPanel &specs, QPushButton *button, const QString &value);
    void addShown(const store::ManagedObject *object);

    StripFactory m_makeStrip;
    QPointer<QWidget> m_parentWindow;
    store::ManagedObject *m_object = nullptr;
    QSet<store::ObjectID> m_shownIDs;
    QList<QPointer<QWidget>> m_ownedPanels;

    QRVSidekickSpecsPanel m_movieSpecs, m_episodeSpecs, m_personSpecs;
    QRVDisclosureViewController *m_movieInfoOverview = nullptr, *m_movieInfoCast = nullptr,
                                *m_movieInfoCrew = nullptr, *m_movieInfoFiles = nullptr,
                                *m_personInfoCast = nullptr, *m_personInfoCrew = nullptr,
                                *m_episodeInfoSeason = nullptr, *m_episodeInfoShow = nullptr,
                                *m_episodeInfoOverview = nullptr, *m_episodeInfoEpisodes = nullptr,
                                *m_movieInfoGenres = nullptr, *m_movieInfoLanguages = nullptr,
                                *m_movieInfoCompanies = nullptr, *m_movieInfoCountries = nullptr;
    QRVTextField *m_textView = nullptr;
    QRVTextField *m_seasonText = nullptr;
    QRVTextField *m_showOverviewText = nullptr;
    QLabel *m_showTitle = nullptr;
    QFormLayout *m_showLinks = nullptr;

    QAbstractItemView *m_movieCastCollectionView = nullptr;
    QAbstractItemView *m_personCastCollectionView = nullptr;
    QRVTableView *m_movieCrewTableView = nullptr;
    QRVTableView *m_personCrewTableView = nullptr;
    QRVTableView *m_filesTableView = nullptr;
    QRVTableView *m_episodesTableView = nullptr;
    QRVSidekickListModel *m_movieCastController = nullptr;
    QRVSidekickListModel *m_movieCrewController = nullptr;
    QRVSidekickListModel *m_personCastController = nullptr;
    QRVSidekickListModel *m_personCrewController = nullptr;
    QRVSidekickListModel *m_episodesController = nullptr;
    QRVFileListModel *m_filesController = nullptr;
    QRVMovieFileTableViewDelegate *m_fileTableDelegate = nullptr;
    QPointer<QMenu> m_playFileWithMenu;
    QPointer<QMenu> m_playEpisodeWithMenu;

    QPushButton *m_movieIMDbLinkButton = nullptr, *m_movieHomepageLinkButton = nullptr,
                *m_movieDirectorButton = nullptr, *m_episodeIMDbLinkButton = nullptr,
                *m_episodeDirectorButton = nullptr, *m_showIMDbLinkButton = nullptr,
                *m_showHomepageLinkButton = nullptr, *m_personIMDbLinkButton = nullptr,
                *m_personHomepageLinkButton = nullptr;
};
