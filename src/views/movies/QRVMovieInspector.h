#pragma once

#include "views/controls/QRVDisclosureViewController.h"
#include "views/controls/QRVMovieInfoPoster.h"

#include <QList>
#include <QObject>
#include <QPointer>

class Cast;
class Crew;
class File;
class Movie;
class Person;
class QLabel;
class QPushButton;
class QMenu;
class QStandardItemModel;
class QWidget;
class QRVFileListModel;
class QRVMovieFileTableViewDelegate;
class QRVTableView;
class QRVTextField;

// The Movies view's inspector sections for one title: a header, the poster, History,
// Description, Specifications, Cast (table tag 1), Crew (tag 2) and Files (tag 3). It only shows
// the title's rows (all in memory in the view's context: nothing waits on disk or network but the
// poster section's own background download); the Movies view owns the actions.
class QRVMovieInspector : public QObject {
    Q_OBJECT
public:
    // `playWithMenu`: the Open With menu of the file list; `parentWindow`: its error sheets' window.
    QRVMovieInspector(QMenu *playWithMenu, QWidget *parentWindow, QObject *parent = nullptr);
    ~QRVMovieInspector() override;

    // Fills every section from the title (null: empties them); the poster only when `withPoster`
    // (the tabs without the poster section leave it alone).
    virtual void setMovie(Movie *movie, bool withPoster = true);
    Movie *movie() const { return m_movie; }

    // The sections of an inspector tab, in order (after the header), each at its height.
    struct Section {
        QWidget *view;
        int height; // 0: its own
    };
    virtual QList<Section> sectionsForTab(int tab) const;
    QWidget *header() const;

    QRVMovieInfoPoster *movieInfoPoster() const { return m_poster; }
    QRVDisclosureViewController *movieInfoHistory() const { return m_history; }
    QRVDisclosureViewController *movieInfoDescription() const { return m_description; }
    QRVDisclosureViewController *movieInfoSpecs() const { return m_specs; }
    QRVDisclosureViewController *movieInfoCast() const { return m_cast; }
    QRVDisclosureViewController *movieInfoCrew() const { return m_crew; }
    QRVDisclosureViewController *movieInfoFiles() const { return m_files; }
    QRVTableView *castTableView() const { return m_castTable; }
    QRVTableView *crewTableView() const { return m_crewTable; }
    QRVTableView *filesTableView() const { return m_filesTable; }
    QRVMovieFileTableViewDelegate *fileTableDelegate() const { return m_fileDelegate; }
    QLabel *descriptionField() const;
    QString historyText() const;
    QString specificationsText() const;
    // The title's homepage as a link under the specifications (for an episode, its show's);
    // hidden when there is none. A click emits homepageClicked().
    QPushButton *homepageButton() const { return m_homepageButton; }
    // Lists the title's files again and selects `select` alone when it is among them.
    void reloadFiles(File *select);

    // The single selected row of each table (null for none or several).
    Person *selectedCastPerson() const;
    Person *selectedCrewPerson() const;
    File *selectedFile() const;
    QList<File *> files() const;

signals:
    void homepageClicked();

protected:
    QRVDisclosureViewController *makeSection(const QString &title, QWidget *content);
    // A selectable, wrapping text field for a section.
    static QLabel *makeField(QLabel *field);
    // The people tables: cast by guest, then billing order; crew by job, then name.
    void setCast(QList<Cast *> cast);
    void setCrew(QList<Crew *> crew);

private:
    QRVTableView *makeTable(int tag, QStandardItemModel *model);

    Movie *m_movie = nullptr;
    QPointer<QLabel> m_header;
    QPointer<QRVMovieInfoPoster> m_poster;
    QPointer<QRVDisclosureViewController> m_history, m_description, m_specs, m_cast, m_crew, m_files;
    QLabel *m_historyField = nullptr;
    QRVTextField *m_descriptionField = nullptr;
    QLabel *m_specsField = nullptr;
    QPushButton *m_homepageButton = nullptr;
    QRVTableView *m_castTable = nullptr;
    QRVTableView *m_crewTable = nullptr;
    QRVTableView *m_filesTable = nullptr;
    QStandardItemModel *m_castModel = nullptr;
    QStandardItemModel *m_crewModel = nullptr;
    QRVFileListModel *m_fileModel = nullptr;
    QRVMovieFileTableViewDelegate *m_fileDelegate = nullptr;
    QList<Person *> m_castPersons, m_crewPersons;
};
