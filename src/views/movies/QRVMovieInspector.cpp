/*
 * Builds the inspector's widgets once and refills them for each title. setMovie() stores the
 * title, composes the header, history and specification texts, then hands cast, crew and files to
 * helpers that sort them and replace the table rows. The person lists run parallel to the cast and
 * crew rows, which is how a selected row is turned back into a person. sectionsForTab() picks
 * which of the finished sections a tab shows and at what height. The top-level widgets are created
 * without a parent and held by guarded pointers, because a window's stack may own them for a
 * while.
 */
#include "views/movies/QRVMovieInspector.h"

#include "core/Cast.h"
#include "core/Crew.h"
#include "core/File.h"
#include "core/Genre.h"
#include "core/Job.h"
#include "core/Movie.h"
#include "core/Person.h"
#include "core/QRVTraktSync.h"
#include "core/Season.h"
#include "core/Show.h"
#include "desktop/QRVLinkButtons.h"
#include "desktop/ShownText.h"
#include "views/controls/QRVDisclosureViewController.h"
#include "views/controls/QRVFileListModel.h"
#include "views/controls/QRVMovieFileTableViewDelegate.h"
#include "views/controls/QRVMovieInfoPoster.h"
#include "views/controls/QRVTableView.h"
#include "views/controls/QRVTextField.h"

#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QVBoxLayout>

#include <algorithm>

// Returns the pointer it was given, so a field can be created, set up and stored in one
// expression. The Maximum vertical policy keeps a field from growing beyond its text's height.
QLabel *QRVMovieInspector::makeField(QLabel *field)
{
    field->setWordWrap(true);
    // Titles and overviews are shown literally: a "<" in them must not switch the label to rich
    // text.
    field->setTextFormat(Qt::PlainText);
    field->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    field->setContentsMargins(8, 4, 8, 4);
    field->setTextInteractionFlags(Qt::TextSelectableByMouse);
    field->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    return field;
}

namespace {

// Converts to local time before taking the date, because the day can differ: 23:30 UTC on 4 March
// shows as 5 March where local time is two hours ahead.
QString date(const QDateTime &when)
{
    return QLocale().toString(when.toLocalTime().date(), QLocale::ShortFormat);
}

// A link whose address is as wide as its section allows: a longer one shows its start and end
// around an ellipsis, and the button's text stays the whole address.
class LinkButton : public QPushButton {
public:
    using QPushButton::QPushButton;
    // A minimum width of zero lets the layout make the button narrower than its address. With the
    // default hint, a long address would force the section wider and nothing would be elided.
    QSize minimumSizeHint() const override { return QSize(0, QPushButton::minimumSizeHint().height()); }

protected:
    // Only the style option's text is shortened, at each paint, so a resize needs no extra work
    // and text() still returns the full address to other code.
    void paintEvent(QPaintEvent *) override
    {
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        option.text = ShownText::elided(fontMetrics(), text(), Qt::ElideMiddle, contentsRect().width());
        painter.drawControl(QStyle::CE_PushButton, option);
    }
};

// Replaces all rows. Removing rows instead of clearing the model keeps the column headers set in
// the constructor. The model owns the new items, and the tooltip gives the full text of a cell
// that is cut off.
void setRows(QStandardItemModel *model, const QList<QStringList> &rows)
{
    model->removeRows(0, model->rowCount());
    for (const QStringList &row : rows) {
        QList<QStandardItem *> items;
        for (const QString &text : row) {
            auto *item = new QStandardItem(text);
            item->setEditable(false);
            item->setToolTip(text);
            items << item;
        }
        model->appendRow(items);
    }
}

} // namespace

// The sections and the header get no parent here, so the destructor has to delete them; the models
// and the file delegate are children of this object. The widgets start empty and are filled by
// setMovie().
QRVMovieInspector::QRVMovieInspector(QMenu *playWithMenu, QWidget *parentWindow, QObject *parent)
    : QObject(parent)
{
    auto *header = new QRVTextField;
    header->setMaximumLines(QRVTextField::NameLines);
    m_header = header;
    m_header->setObjectName(QStringLiteral("header"));
    QFont f = m_header->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() + 3);
    m_header->setFont(f);
    makeField(m_header);

    m_poster = new QRVMovieInfoPoster;
    m_poster->setObjectName(QStringLiteral("movieInfoPoster"));
    m_poster->setTitle(QStringLiteral("Poster"));
    m_poster->setFixedHeight(320);
    m_history = makeSection(QStringLiteral("History"), m_historyField = makeField(new QRVTextField));
    m_descriptionField = new QRVTextField;
    m_descriptionField->setMaximumLines(QRVTextField::OverviewLines);
    makeField(m_descriptionField);
    m_description = makeSection(QStringLiteral("Description"), m_descriptionField);
    auto *specs = new QWidget;
    auto *specsLayout = new QVBoxLayout(specs);
    specsLayout->setContentsMargins(0, 0, 0, 0);
    specsLayout->setSpacing(2);
    auto *specsField = new QRVTextField;
    specsField->setMaximumLines(QRVTextField::OverviewLines);
    specsLayout->addWidget(m_specsField = makeField(specsField));
    m_homepageButton = new LinkButton;
    // Maximum lets the button shrink below its text's width but not grow past it, so the empty
    // space to its right is not clickable.
    m_homepageButton->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    m_homepageButton->setObjectName(QStringLiteral("homepageButton"));
    m_homepageButton->setFlat(true);
    m_homepageButton->setCursor(Qt::PointingHandCursor);
    m_homepageButton->setToolTip(QStringLiteral("Open the homepage in the web browser"));
    m_homepageButton->setStyleSheet(QStringLiteral("QPushButton { color: palette(link); text-align: left; "
                                                   "border: none; padding: 0px; }"));
    // Stays hidden until setMovie() finds an address to show.
    m_homepageButton->hide();
    connect(m_homepageButton, &QPushButton::clicked, this, &QRVMovieInspector::homepageClicked);
    specsLayout->addWidget(m_homepageButton, 0, Qt::AlignLeft);
    m_specs = makeSection(QStringLiteral("Specifications"), specs);

    // Parented to the inspector, not to the table: a view does not own its model, and setMovie()
    // writes to this one directly.
    m_castModel = new QStandardItemModel(0, 2, this);
    m_castModel->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Character")});
    m_cast = makeSection(QStringLiteral("Cast"), m_castTable = makeTable(1, m_castModel));
    m_crewModel = new QStandardItemModel(0, 2, this);
    m_crewModel->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Job")});
    m_crew = makeSection(QStringLiteral("Crew"), m_crewTable = makeTable(2, m_crewModel));

    m_fileModel = new QRVFileListModel(this);
    m_filesTable = new QRVTableView;
    m_filesTable->setProperty("tag", 3);
    m_filesTable->setObjectName(QStringLiteral("filesTableView"));
    m_fileDelegate = new QRVMovieFileTableViewDelegate(m_fileModel, playWithMenu, parentWindow, this);
    m_fileDelegate->setTableView(m_filesTable);
    m_fileDelegate->updateSettings();
    m_files = makeSection(QStringLiteral("Files"), m_filesTable);
    // Object names are built from the titles, so "Cast" becomes "movieInfoCast". Changing a
    // section's title also changes the name it can be found by.
    for (QRVDisclosureViewController *s : {m_history, m_description, m_specs, m_cast, m_crew, m_files})
        s->setObjectName(QStringLiteral("movieInfo") + s->title());
}

QRVMovieInspector::~QRVMovieInspector()
{
    // The sections live in the main window's stack while shown; they go with the inspector.
    delete m_header.data();
    // The guarded pointer is null if a parent widget has already destroyed the poster, and
    // deleting null does nothing. A plain pointer would be deleted twice in that case. The header
    // and the sections rely on the same rule.
    delete m_poster.data();
    for (auto *s : {m_history.data(), m_description.data(), m_specs.data(), m_cast.data(), m_crew.data(),
                    m_files.data()})
        delete s;
}

// Wraps the content in a titled section that has no parent yet. The content must be complete
// before the call, as its size is reset and then handed over here.
QRVDisclosureViewController *QRVMovieInspector::makeSection(const QString &title, QWidget *content)
{
    auto *section = new QRVDisclosureViewController;
    section->setTitle(title);
    // The section's least height follows the content's current one: the layout sizes it from there.
    content->resize(content->width(), 0);
    section->setDisclosedView(content);
    // Text sections take their text's height; the stack's spacer takes the rest.
    section->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    return section;
}

QRVTableView *QRVMovieInspector::makeTable(int tag, QStandardItemModel *model)
{
    auto *table = new QRVTableView;
    table->setProperty("tag", tag);
    // Any tag other than 1 gets the crew name, so a third table would need its own case.
    table->setObjectName(tag == 1 ? QStringLiteral("castTableView") : QStringLiteral("crewTableView"));
    table->setModel(model);
    // Follows the table's font: a font 16 high passes 22.
    table->setListStyle(table->fontMetrics().height() + 6);
    table->horizontalHeader()->setHighlightSections(false);
    return table;
}

// Null once something else has destroyed the header, since the member is a guarded pointer.
QWidget *QRVMovieInspector::header() const
{
    return m_header;
}

QLabel *QRVMovieInspector::descriptionField() const
{
    return m_descriptionField;
}

QString QRVMovieInspector::historyText() const
{
    return m_historyField->text();
}

QString QRVMovieInspector::specificationsText() const
{
    return m_specsField->text();
}

// Tab 0 gives seven sections from the poster to the files. Tab 1 leaves out the poster and the
// files and doubles the height of the people tables from 76 to 152. Tab 2 gives the files alone at
// 700. Any other number also gives the files alone, at 346.
QList<QRVMovieInspector::Section> QRVMovieInspector::sectionsForTab(int tab) const
{
    QList<Section> out;
    if (tab == 0)
        out << Section{m_poster, 0};
    if (tab == 0 || tab == 1) {
        const int people = tab == 1 ? 152 : 76;
        out << Section{m_history, 0} << Section{m_description, 0} << Section{m_specs, 0}
            << Section{m_cast, people} << Section{m_crew, people};
        if (tab == 1)
            return out;
    }
    out << Section{m_files, tab == 2 ? 700 : 346};
    return out;
}

// The title is borrowed, not owned, and reloadFiles() reads it again later, so pass a new title or
// null before the old one is destroyed. Each field is rewritten on both paths, otherwise text of
// the previous title would remain.
void QRVMovieInspector::setMovie(Movie *movie, bool withPoster)
{
    m_movie = movie;
    if (!movie) {
        m_header->setText(QString());
        if (withPoster)
            m_poster->setPosterFileName(QString());
        m_historyField->clear();
        m_descriptionField->clear();
        m_specsField->clear();
        m_homepageButton->setText(QString());
        m_homepageButton->hide();
        m_castPersons.clear();
        m_crewPersons.clear();
        setRows(m_castModel, {});
        setRows(m_crewModel, {});
        m_fileModel->setFiles({});
        return;
    }
    const QDateTime released = movie->released();
    // The two-argument arg() fills both places in one pass, so a title that itself contains "%2"
    // stays intact. Without a valid release date the title stands alone, with no empty brackets.
    m_header->setText(released.isValid() ? QStringLiteral("%1 (%2)").arg(
                                               movie->title(), QString::number(released.date().year()))
                                         : movie->title());
    m_header->setToolTip(m_header->text());
    if (withPoster)
        m_poster->setPosterFileName(movie->poster());

    QStringList history;
    const QDateTime watched = movie->trakt_last_watched_at();
    history << (watched.isValid() ? QStringLiteral("Last watched: %1").arg(date(watched))
                                  : QStringLiteral("Not watched"));
    history << QStringLiteral("Plays: %1").arg(movie->trakt_plays().value_or(0));
    // The limits are tested before rounding and exclude both ends: 0 and 100 add no line, while
    // 42.6 shows as 43%.
    if (const auto progress = movie->trakt_progress(); progress && *progress > 0 && *progress < 100)
        history << QStringLiteral("Progress: %1%").arg(qRound(*progress));
    if (movie->trakt_listed_at().isValid())
        history << QStringLiteral("On the watchlist since %1").arg(date(movie->trakt_listed_at()));
    if (!movie->synced())
        history << QStringLiteral("Changes not yet synced with Trakt");
    m_historyField->setText(history.join(QLatin1Char('\n')));

    m_descriptionField->setText(movie->overview().isEmpty() ? QStringLiteral("No description")
                                                            : movie->overview());

    // Unlike the history, which has at least its watched and plays lines, this list may stay
    // empty. A missing value, or a zero length or rating, leaves out its whole line.
    QStringList specs;
    if (released.isValid())
        specs << QStringLiteral("Released: %1").arg(date(released));
    if (const auto length = movie->length(); length && *length > 0)
        specs << QStringLiteral("Length: %1 min").arg(*length);
    if (const auto rating = movie->rating(); rating && *rating > 0)
        specs << QStringLiteral("Rating: %1").arg(*rating, 0, 'f', 1);
    if (!movie->director_name().isEmpty())
        specs << QStringLiteral("Director: %1").arg(movie->director_name());
    QStringList genres;
    for (const Genre *g : movie->movie_genres())
        genres << g->name();
    genres.sort(Qt::CaseInsensitive);
    if (!genres.isEmpty())
        specs << QStringLiteral("Genres: %1").arg(genres.join(QStringLiteral(", ")));
    if (!movie->certification().isEmpty())
        specs << QStringLiteral("Certification: %1").arg(movie->certification());
    m_specsField->setText(specs.join(QLatin1Char('\n')));
    // The title's own homepage wins. The show's is used only when the first is empty and both
    // links of the chain, season and show, exist.
    QString homepage = movie->homepage();
    if (homepage.isEmpty() && movie->movie_season() && movie->movie_season()->season_show())
        homepage = movie->movie_season()->season_show()->homepage();
    // Trimming first makes an address of blanks count as none. The next line reads the button's
    // text to decide on visibility, so this call has to come before it.
    QRVCommon::LinkButtons::setLink(m_homepageButton, homepage.trimmed());
    m_homepageButton->setVisible(!m_homepageButton->text().isEmpty());

    setCast(movie->movie_casts());
    setCrew(movie->movie_crews());
    reloadFiles(nullptr);
}

// Works from the stored title, so setMovie() must assign it first; without a title the list
// becomes empty. The sort ignores case and is stable, so files whose names differ only in case
// keep their relative order.
void QRVMovieInspector::reloadFiles(File *select)
{
    QList<File *> files = m_movie ? m_movie->movie_files() : QList<File *>();
    std::stable_sort(files.begin(), files.end(), [](const File *a, const File *b) {
        return QString::compare(a->name(), b->name(), Qt::CaseInsensitive) < 0;
    });
    m_fileModel->setFiles(files);
    // The index is taken from the sorted list just given to the model, so it is also the row. Null
    // or an unlisted file yields -1, and this method then selects nothing.
    const int row = select ? int(files.indexOf(select)) : -1;
    if (row >= 0)
        m_filesTable->selectRow(row);
}

// Takes the list by value because it sorts it. Pairs compare guest first, then order, with a
// missing value counting as 0: a non-guest with order 5 comes before a guest with order 0.
void QRVMovieInspector::setCast(QList<Cast *> cast)
{
    std::stable_sort(cast.begin(), cast.end(), [](const Cast *a, const Cast *b) {
        return std::pair(a->guest().value_or(0), a->order().value_or(0)) <
               std::pair(b->guest().value_or(0), b->order().value_or(0));
    });
    QList<QStringList> rows;
    m_castPersons.clear();
    for (const Cast *c : std::as_const(cast)) {
        Person *p = c->cast_person();
        // Added even when null, so that list index and table row stay equal. Skipping a missing
        // person would make every later row select the wrong one.
        m_castPersons << p;
        rows << QStringList{p ? p->name() : QString(), c->character()};
    }
    setRows(m_castModel, rows);
}

void QRVMovieInspector::setCrew(QList<Crew *> crew)
{
    auto jobName = [](const Crew *c) { return c->crew_job() ? c->crew_job()->name() : QString(); };
    auto personName = [](const Crew *c) { return c->crew_person() ? c->crew_person()->name() : QString(); };
    // Both comparisons are case sensitive. A missing job or person counts as an empty string, so
    // crew without a job come first.
    std::stable_sort(crew.begin(), crew.end(), [&](const Crew *a, const Crew *b) {
        const int byJob = QString::compare(jobName(a), jobName(b));
        return byJob != 0 ? byJob < 0 : QString::compare(personName(a), personName(b)) < 0;
    });
    QList<QStringList> rows;
    m_crewPersons.clear();
    for (const Crew *c : std::as_const(crew)) {
        m_crewPersons << c->crew_person();
        rows << QStringList{personName(c), jobName(c)};
    }
    setRows(m_crewModel, rows);
}

namespace {

// Gives -1 for no selection, for several rows and for a table that has no selection model yet, so
// callers have one value to handle.
int singleSelectedRow(const QRVTableView *table)
{
    const QModelIndexList rows =
        table->selectionModel() ? table->selectionModel()->selectedRows() : QModelIndexList();
    return rows.size() == 1 ? rows.first().row() : -1;
}

} // namespace

Person *QRVMovieInspector::selectedCastPerson() const
{
    // value() returns null for an index out of range, so -1 needs no check. The row can be used
    // directly because the table shows the model without a sorting proxy.
    return m_castPersons.value(singleSelectedRow(m_castTable));
}

Person *QRVMovieInspector::selectedCrewPerson() const
{
    return m_crewPersons.value(singleSelectedRow(m_crewTable));
}

File *QRVMovieInspector::selectedFile() const
{
    return m_fileDelegate->selectedFile();
}

QList<File *> QRVMovieInspector::files() const
{
    return m_fileModel->files();
}
