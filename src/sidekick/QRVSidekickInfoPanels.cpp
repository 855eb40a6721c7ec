/*
 * Builds, once, the sections that describe a movie, an episode or a person, and refills them
 * whenever another object is shown. The constructor makes the panels with their views, models and
 * link buttons; showObject() then reads the object's related rows, hands them to the models, fills
 * the labels and returns the panels to show as an ordered list. Some panels serve more than one
 * kind of object, so a filling has to reset what the one before left in them. The IDs of the rows
 * read are gathered in m_shownIDs, which starts empty for each object.
 */
#include "sidekick/QRVSidekickInfoPanels.h"

#include "core/Entities.h"
#include "desktop/QRVLineItemDelegate.h"
#include "desktop/QRVLinkButtons.h"
#include "sidekick/QRVSidekickListModel.h"
#include "sidekick/QRVSidekickRows.h"
#include "views/controls/QRVDisclosureViewController.h"
#include "views/controls/QRVFileListModel.h"
#include "views/controls/QRVMovieFileTableViewDelegate.h"
#include "views/controls/QRVMovieInfoPoster.h"
#include "views/controls/QRVTableView.h"
#include "views/controls/QRVTextField.h"

#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Shared by the tables, the name lists and the height sums below, which are right only while the
// views really use this height per row.
constexpr int rowHeight = 19;
constexpr int stripHeight = 172;

// Drops the time of day and follows the default locale. Callers check the date for validity first,
// so no label ends in an empty day.
QString dayText(const QDateTime &when)
{
    return QLocale().toString(when.date(), QLocale::LongFormat);
}

// An episode is named with its show only when both the season and the show can be reached;
// otherwise its own title stands alone. Passing both titles to one arg() call keeps a "%2" inside
// a show's title from being taken for a placeholder.
QString creditTitle(const Movie *movie)
{
    if (!movie)
        return QString();
    const Season *season = movie->movie_season();
    const Show *show = season ? season->season_show() : nullptr;
    if (movie->episode_number() && show)
        return QStringLiteral("%1: %2").arg(show->title(), movie->title());
    return movie->title();
}

// Empty for a missing movie as well as for a missing date, so a credit row can use it unchecked.
QString yearText(const Movie *movie)
{
    return movie && movie->released().isValid() ? QString::number(movie->released().date().year())
                                                : QString();
}

// Newest first; titles without a date last.
bool releasedDescending(const Movie *a, const Movie *b)
{
    // A null movie counts as one without a date. Validity is compared before the dates, so a dated
    // title goes ahead of an undated one whatever its year.
    const QDateTime ra = a ? a->released() : QDateTime();
    const QDateTime rb = b ? b->released() : QDateTime();
    if (ra.isValid() != rb.isValid())
        return ra.isValid();
    return ra > rb;
}

// The cast order: the regular cast before guests, each by billing; credits without a billing order
// (none, or the 0 stored for an entry without one) after the billed ones.
void sortCast(QList<Cast *> &cast)
{
    // Tuples compare field by field, lowest first. A regular with order 3 gives (0, 0, 3), a
    // regular with order 0 gives (0, 1, 0) and a guest with order 1 gives (1, 0, 1), so they end
    // up in just that sequence. A missing guest value counts as 0, a regular.
    auto key = [](const Cast *c) {
        const qint64 order = c->order().value_or(0);
        return std::tuple(c->guest().value_or(0), order > 0 ? 0 : 1, order);
    };
    std::stable_sort(cast.begin(), cast.end(), [&](const Cast *a, const Cast *b) { return key(a) < key(b); });
}

// Joins by pointer, keeping the sequence: first `a` as it is, then those of `b` not met before.
// Two different rows with equal contents both stay.
template <class T> QList<T *> unite(const QList<T *> &a, const QList<T *> &b)
{
    QList<T *> out = a;
    QSet<T *> seen(a.begin(), a.end());
    for (T *x : b)
        if (!seen.contains(x)) {
            seen.insert(x);
            out << x;
        }
    return out;
}

// Plain text format keeps angle brackets in a synopsis from being read as markup. The field has no
// parent yet; it is handed to makePanel() next.
QRVTextField *makeText()
{
    auto *field = new QRVTextField;
    field->setTextFormat(Qt::PlainText);
    field->setWordWrap(true);
    field->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    field->setContentsMargins(6, 4, 6, 6);
    field->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return field;
}

void setRowVisible(QFormLayout *form, QWidget *field, bool visible)
{
    // Stays -1 when the form doesn't hold the field, and the call then does nothing. Otherwise the
    // label is hidden along with its field, which hiding the button alone would not do.
    int row = -1;
    QFormLayout::ItemRole role;
    form->getWidgetPosition(field, &row, &role);
    if (row >= 0)
        form->setRowVisible(row, visible);
}

} // namespace

QRVSidekickInfoPanels::QRVSidekickInfoPanels(const StripFactory &stripFactory, QWidget *parentWindow,
                                             QObject *parent)
    : QObject(parent), m_makeStrip(stripFactory), m_parentWindow(parentWindow)
{
    // Each button goes into the form of its own specs panel, because setLink() looks for the
    // button's row in that form when it shows or hides it.
    m_movieSpecs = makeSpecsPanel(QStringLiteral("movieInfoSpecs"), 220);
    m_movieDirectorButton = makeLinkButton(QStringLiteral("movieDirectorButton"));
    m_movieIMDbLinkButton = makeLinkButton(QStringLiteral("movieIMDbLinkButton"));
    m_movieHomepageLinkButton = makeLinkButton(QStringLiteral("movieHomepageLinkButton"));
    m_movieSpecs.links->addRow(QStringLiteral("Director"), m_movieDirectorButton);
    m_movieSpecs.links->addRow(QStringLiteral("IMDb"), m_movieIMDbLinkButton);
    m_movieSpecs.links->addRow(QStringLiteral("Homepage"), m_movieHomepageLinkButton);

    m_episodeSpecs = makeSpecsPanel(QStringLiteral("episodeInfoSpecs"), 220);
    m_episodeDirectorButton = makeLinkButton(QStringLiteral("episodeDirectorButton"));
    m_episodeIMDbLinkButton = makeLinkButton(QStringLiteral("episodeIMDbLinkButton"));
    m_episodeSpecs.links->addRow(QStringLiteral("Director"), m_episodeDirectorButton);
    m_episodeSpecs.links->addRow(QStringLiteral("IMDb"), m_episodeIMDbLinkButton);

    m_personSpecs = makeSpecsPanel(QStringLiteral("personInfoSpecs"), 260);
    m_personIMDbLinkButton = makeLinkButton(QStringLiteral("personIMDbLinkButton"));
    m_personHomepageLinkButton = makeLinkButton(QStringLiteral("personHomepageLinkButton"));
    m_personSpecs.links->addRow(QStringLiteral("IMDb"), m_personIMDbLinkButton);
    m_personSpecs.links->addRow(QStringLiteral("Homepage"), m_personHomepageLinkButton);

    // One text view and panel serve both the plot of a movie and the biography of a person;
    // whoever shows the panel sets its title.
    m_textView = makeText();
    m_textView->setObjectName(QStringLiteral("textView"));
    m_movieInfoOverview = makePanel(QStringLiteral("Plot"), m_textView, QStringLiteral("movieInfoOverview"));

    // The headings fix the column count and order: the texts of each row built in showMovie() must
    // come in this same order.
    m_movieCastController =
        new QRVSidekickListModel({QStringLiteral("Name"), QStringLiteral("Character")}, this);
    m_movieCastCollectionView = makeStrip(QStringLiteral("MovieCast"));
    m_movieCastCollectionView->setModel(m_movieCastController);
    m_movieInfoCast =
        makePanel(QStringLiteral("Cast"), m_movieCastCollectionView, QStringLiteral("movieInfoCast"));
    // The strip's own size hint can raise the height but not lower it: a hint of 150 gives 172, a
    // hint of 200 gives 200.
    m_movieInfoCast->setHeight(std::max(stripHeight, m_movieCastCollectionView->sizeHint().height()));

    m_movieCrewController = new QRVSidekickListModel({QStringLiteral("Name"), QStringLiteral("Job")}, this);
    m_movieCrewTableView = makeTable(2, QStringLiteral("movieCrewTableView"));
    m_movieCrewTableView->setModel(m_movieCrewController);
    m_movieInfoCrew =
        makePanel(QStringLiteral("Crew"), m_movieCrewTableView, QStringLiteral("movieInfoCrew"));

    m_personCastController =
        new QRVSidekickListModel({QStringLiteral("Title"), QStringLiteral("Character")}, this);
    m_personCastCollectionView = makeStrip(QStringLiteral("PersonCast"));
    m_personCastCollectionView->setModel(m_personCastController);
    m_personInfoCast =
        makePanel(QStringLiteral("Cast"), m_personCastCollectionView, QStringLiteral("personInfoCast"));
    m_personInfoCast->setHeight(std::max(stripHeight, m_personCastCollectionView->sizeHint().height()));

    // Three columns here against two in the movie's crew list, so showPerson() adds the year as a
    // third text.
    m_personCrewController = new QRVSidekickListModel(
        {QStringLiteral("Title"), QStringLiteral("Job"), QStringLiteral("Year")}, this);
    m_personCrewTableView = makeTable(5, QStringLiteral("personCrewTableView"));
    m_personCrewTableView->setModel(m_personCrewController);
    m_personInfoCrew =
        makePanel(QStringLiteral("Crew"), m_personCrewTableView, QStringLiteral("personInfoCrew"));

    m_seasonText = makeText();
    m_seasonText->setObjectName(QStringLiteral("seasonText"));
    m_episodeInfoSeason =
        makePanel(QStringLiteral("Season"), m_seasonText, QStringLiteral("episodeInfoSeason"));

    // This section has no image or details label, so it is put together by hand instead of by
    // makeSpecsPanel(), and fillMovieTexts() sets its links directly on m_showLinks.
    auto *show = new QWidget;
    auto *showLayout = new QVBoxLayout(show);
    showLayout->setContentsMargins(6, 4, 6, 6);
    m_showTitle = new QLabel;
    m_showTitle->setObjectName(QStringLiteral("showTitle"));
    m_showTitle->setTextFormat(Qt::PlainText);
    m_showTitle->setWordWrap(true);
    showLayout->addWidget(m_showTitle);
    m_showLinks = new QFormLayout;
    m_showIMDbLinkButton = makeLinkButton(QStringLiteral("showIMDbLinkButton"));
    m_showHomepageLinkButton = makeLinkButton(QStringLiteral("showHomepageLinkButton"));
    m_showLinks->addRow(QStringLiteral("IMDb"), m_showIMDbLinkButton);
    m_showLinks->addRow(QStringLiteral("Homepage"), m_showHomepageLinkButton);
    showLayout->addLayout(m_showLinks);
    m_episodeInfoShow = makePanel(QStringLiteral("TV Show"), show, QStringLiteral("episodeInfoShow"));

    m_showOverviewText = makeText();
    m_showOverviewText->setObjectName(QStringLiteral("showOverviewText"));
    m_episodeInfoOverview = makePanel(QStringLiteral("About the Show"), m_showOverviewText,
                                      QStringLiteral("episodeInfoOverview"));

    m_episodesController =
        new QRVSidekickListModel({QStringLiteral("Episode"), QStringLiteral("Title")}, this);
    m_episodesTableView = makeTable(6, QStringLiteral("episodesTableView"));
    m_episodesTableView->setModel(m_episodesController);
    // The number column takes only the width its contents need, whether the numbers have one digit
    // or three.
    m_episodesTableView->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_episodeInfoEpisodes =
        makePanel(QStringLiteral("Episodes"), m_episodesTableView, QStringLiteral("episodeInfoEpisodes"));

    // Holds the addresses of the members, so the loop below can store each new panel in its own
    // field. Another name list needs a line here and one in showMovie().
    const std::tuple<QRVDisclosureViewController **, const char *, const char *> nameLists[] = {
        {&m_movieInfoGenres, "Genres", "movieInfoGenres"},
        {&m_movieInfoLanguages, "Languages", "movieInfoLanguages"},
        {&m_movieInfoCompanies, "Companies", "movieInfoCompanies"},
        {&m_movieInfoCountries, "Countries", "movieInfoCountries"},
    };
    for (const auto &[panel, title, name] : nameLists)
        *panel = makePanel(QLatin1String(title), makeNameList(QLatin1String(name) + QStringLiteral("List")),
                           QLatin1String(name));

    // The menus are children of the parent window, not of this object, and must exist before the
    // file delegate, which is given the first of them.
    m_playFileWithMenu = new QMenu(QStringLiteral("Open With"), parentWindow);
    m_playFileWithMenu->setObjectName(QStringLiteral("playFileWithMenu"));
    m_playEpisodeWithMenu = new QMenu(QStringLiteral("Open With"), parentWindow);
    m_playEpisodeWithMenu->setObjectName(QStringLiteral("playEpisodeWithMenu"));
    m_filesController = new QRVFileListModel(this);
    m_filesTableView = new QRVTableView;
    m_filesTableView->setObjectName(QStringLiteral("filesTableView"));
    m_filesTableView->setProperty("tag", 3);
    m_fileTableDelegate =
        new QRVMovieFileTableViewDelegate(m_filesController, m_playFileWithMenu, parentWindow, this);
    m_fileTableDelegate->setTableView(m_filesTableView);
    m_fileTableDelegate->updateSettings();
    m_movieInfoFiles = makePanel(QStringLiteral("Files"), m_filesTableView, QStringLiteral("movieInfoFiles"));
}

// A panel already destroyed with its window reads as null here, and deleting null does nothing, so
// no panel is deleted twice. The models are children of this object and go only after this body,
// when the panels are gone.
QRVSidekickInfoPanels::~QRVSidekickInfoPanels()
{
    // The panels sit in the window's column while shown; they go with their owner.
    for (const QPointer<QWidget> &panel : std::as_const(m_ownedPanels))
        delete panel.data();
}

// Wraps a content widget in a titled section and enters it in m_ownedPanels, without which the
// destructor would miss it. The content goes in with height 0; sections with lists or strips are
// given theirs through setHeight(). The Maximum policy keeps a section from growing beyond its
// size hint when the column has room to spare.
QRVDisclosureViewController *QRVSidekickInfoPanels::makePanel(const QString &title, QWidget *content,
                                                              const QString &name)
{
    auto *panel = new QRVDisclosureViewController;
    panel->setObjectName(name);
    panel->setTitle(title);
    content->resize(content->width(), 0);
    panel->setDisclosedView(content);
    panel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    m_ownedPanels << panel;
    return panel;
}

// The result is a small set of pointers, so a copy of it refers to the same widgets. As in
// makePanel(), the section is entered in m_ownedPanels, here as a poster panel with image, details
// and link form stacked in one layout.
QRVSidekickSpecsPanel QRVSidekickInfoPanels::makeSpecsPanel(const QString &name, int imageHeight)
{
    QRVSidekickSpecsPanel specs;
    specs.panel = new QRVMovieInfoPoster;
    specs.panel->setObjectName(name);
    // The section's own image view moves into the panel's content, under which the details and
    // links follow (installing the content first: it lets go of the image view it had installed).
    QRVImageView *image = specs.panel->imageView();
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(6, 4, 6, 6);
    content->resize(content->width(), 0);
    specs.panel->setDisclosedView(content);
    image->setFixedHeight(imageHeight);
    layout->addWidget(image);
    // Changing a widget's parent can leave it hidden, so the image view is shown explicitly after
    // its move.
    image->show();
    specs.details = new QLabel;
    specs.details->setObjectName(name + QStringLiteral("Details"));
    specs.details->setTextFormat(Qt::PlainText);
    specs.details->setWordWrap(true);
    specs.details->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(specs.details);
    specs.links = new QFormLayout;
    specs.links->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    specs.links->setVerticalSpacing(2);
    layout->addLayout(specs.links);
    specs.panel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    m_ownedPanels << specs.panel;
    return specs;
}

// The button has no parent until addRow() puts it into a form. The style sheet sets no text
// colour; that comes from the palette in initButton().
QPushButton *QRVSidekickInfoPanels::makeLinkButton(const QString &name)
{
    auto *button = new QPushButton;
    button->setObjectName(name);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 1px 2px; border: none; }"
                                         "QPushButton:hover { text-decoration: underline; }"));
    initButton(button);
    return button;
}

void QRVSidekickInfoPanels::initButton(QPushButton *button)
{
    // Font and palette are changed as copies and set back, which keeps their other properties as
    // they were.
    QFont font = button->font();
    font.setPointSize(13);
    button->setFont(font);
    QPalette p = button->palette();
    p.setColor(QPalette::ButtonText, Qt::white);
    button->setPalette(p);
}

// The tags handed out in this class differ from table to table: 2 and 5 for the two crew lists, 6
// for the episodes, and 3 for the files table, which the constructor makes itself. A new table
// needs a number of its own.
QRVTableView *QRVSidekickInfoPanels::makeTable(int tag, const QString &name)
{
    auto *table = new QRVTableView;
    table->setObjectName(name);
    table->setProperty("tag", tag);
    table->verticalHeader()->setMinimumSectionSize(rowHeight); // before the row height, which it bounds
    table->setListStyle(rowHeight);
    table->setFrameShape(QFrame::NoFrame);
    table->horizontalHeader()->hide();
    return table;
}

// For reading only: the list takes neither selection nor focus. Uniform item sizes hold because
// setNames() gives each item the same height. The delegate is made a child of the list, since
// setItemDelegate() takes no ownership.
QListWidget *QRVSidekickInfoPanels::makeNameList(const QString &name)
{
    auto *list = new QListWidget;
    list->setObjectName(name);
    list->setFrameShape(QFrame::NoFrame);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setFocusPolicy(Qt::NoFocus);
    list->setUniformItemSizes(true);
    list->setItemDelegate(new QRVLineItemDelegate(list));
    return list;
}

QAbstractItemView *QRVSidekickInfoPanels::makeStrip(const QString &identifier)
{
    // A missing factory and a factory that returns null are treated alike: a plain one-line list,
    // scrolled sideways, takes the place. The name and the identifier property are set below in
    // both cases.
    QAbstractItemView *strip = m_makeStrip ? m_makeStrip(identifier) : nullptr;
    if (!strip) {
        auto *list = new QListView;
        list->setFlow(QListView::LeftToRight);
        list->setWrapping(false);
        list->setUniformItemSizes(true);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        list->setEditTriggers(QAbstractItemView::NoEditTriggers);
        strip = list;
    }
    strip->setObjectName(identifier);
    strip->setProperty("identifier", identifier);
    return strip;
}

int QRVSidekickInfoPanels::listHeight(int n)
{
    // Up to 6 rows get their full height, 6 giving 114; from 7 rows on the result stays at 133,
    // which is exactly 7 rows, and the rest is reached by scrolling. A negative count gives 0.
    const int h = rowHeight * std::max(0, n);
    return h <= 132 ? h : 133;
}

void QRVSidekickInfoPanels::setNames(QRVDisclosureViewController *panel, const QStringList &names)
{
    // The cast is unchecked, so only panels made around makeNameList() may be passed. Clearing
    // first drops the names of the object shown before.
    auto *list = static_cast<QListWidget *>(panel->disclosedView());
    list->clear();
    for (const QString &name : names) {
        // Naming the list as the item's parent already appends the item to it; adding it again
        // would be wrong.
        auto *item = new QListWidgetItem(name, list);
        item->setSizeHint(QSize(0, rowHeight));
        item->setToolTip(QRVTextField::shownText(name));
    }
    panel->setHeight(listHeight(int(names.size())));
}

// An empty value hides the whole row, label included. The button must belong to the form of the
// same `specs`, or its row isn't found and stays as it is.
void QRVSidekickInfoPanels::setLink(QRVSidekickSpecsPanel &specs, QPushButton *button, const QString &value)
{
    QRVCommon::LinkButtons::setLink(button, value);
    button->setToolTip(QRVTextField::shownText(value));
    setRowVisible(specs.links, button, !value.isEmpty());
}

// ---- Title line ----

QRVSidekickInfoPanels::TitleLine QRVSidekickInfoPanels::titleLineFor(store::ManagedObject *object)
{
    // Works out the line's text together with the character ranges to paint light and dark. Ranges
    // not set below keep the defaults of TitleLine, as does the whole line for an object that is
    // neither a Movie nor a Person.
    TitleLine line;
    if (auto *movie = dynamic_cast<Movie *>(object)) {
        if (movie->episode_number()) {
            const Season *season = movie->movie_season();
            const Show *show = season ? season->season_show() : nullptr;
            line.text = QStringLiteral("%1 ▸ %2 ▸ %3")
                            .arg(show ? show->title() : QString(), season ? season->title() : QString(),
                                 movie->title());
            // For "Show ▸ Season 1 ▸ Pilot" l is 23 and e is 5: the dark part is 17 long and ends
            // with the second arrow, and the light part starts at 18, where the episode's title
            // begins. The space between them belongs to neither.
            const int l = int(line.text.size());
            const int e = int(movie->title().size());
            line.darkLength = std::max(0, l - e - 1);
            line.lightStart = l - e;
            line.lightLength = e;
            return line;
        }
        // The length is taken after "Untitled" has stood in for an empty title, so the ranges fit
        // the text really shown.
        const QString name = movie->title().isEmpty() ? QStringLiteral("Untitled") : movie->title();
        const int n = int(name.size());
        if (movie->released().isValid()) {
            // With the name "Title" and the year 1990 the text has 11 characters: the light part
            // is the first 5, the dark part the 6 from there, two spaces and the year.
            line.text = QStringLiteral("%1  %2").arg(name, QString::number(movie->released().date().year()));
            line.darkStart = n;
            line.darkLength = int(line.text.size()) - n;
        } else {
            line.text = name;
        }
        line.lightLength = n;
        return line;
    }
    if (auto *person = dynamic_cast<Person *>(object)) {
        line.text = person->name();
        line.lightLength = int(line.text.size());
    }
    return line;
}

// ---- Filling ----

void QRVSidekickInfoPanels::addShown(const store::ManagedObject *object)
{
    // Ignoring null lets callers pass a season, person or job straight from a relation without a
    // check.
    if (object)
        m_shownIDs.insert(object->objectID());
}

QList<QWidget *> QRVSidekickInfoPanels::showObject(store::ManagedObject *object)
{
    // The set is emptied before the object itself is added, so IDs from the previous object don't
    // linger. The show functions add the related rows as they read them. Anything but a Movie or a
    // Person, null included, gives no panels.
    m_object = object;
    m_shownIDs.clear();
    addShown(object);
    if (auto *movie = dynamic_cast<Movie *>(object))
        return showMovie(movie);
    if (auto *person = dynamic_cast<Person *>(object))
        return showPerson(person);
    return {};
}

// Reads the row afresh instead of the text view, and gives an empty string once the row is deleted
// or when nothing is shown.
QString QRVSidekickInfoPanels::synopsisText() const
{
    return m_object && !m_object->isDeleted() ? synopsisOf(m_object) : QString();
}

// Puts a placeholder in place of an empty text. It is visible for a person, whose biography panel
// is shown regardless; a movie without an overview gets no plot panel at all.
QString QRVSidekickInfoPanels::synopsisOf(const store::ManagedObject *object)
{
    if (auto *movie = dynamic_cast<const Movie *>(object))
        return movie->overview().isEmpty() ? QStringLiteral("No plot available") : movie->overview();
    if (auto *person = dynamic_cast<const Person *>(object))
        return person->biography().isEmpty() ? QStringLiteral("No biography available") : person->biography();
    return QString();
}

// The order in which panels are added to `out` is the order the caller gets. Sections with nothing
// to tell are left out, but the specs panel, the files and, for an episode, the show section are
// there in any case.
QList<QWidget *> QRVSidekickInfoPanels::showMovie(Movie *movie)
{
    const bool episode = movie->episode_number().has_value();
    Season *season = movie->movie_season();
    Show *show = season ? season->season_show() : nullptr;
    QList<QWidget *> out;
    addShown(season);
    addShown(show);

    QList<Cast *> cast = movie->movie_casts();
    QList<Crew *> crew = movie->movie_crews();
    // Credits can hang on the season as well as on the single episode, so an episode shows both,
    // the season's first. The sorts below are stable, which keeps that order among equals.
    if (episode && season) {
        cast = unite(season->season_casts(), cast);
        crew = unite(season->season_crews(), crew);
    }
    out << (episode ? m_episodeSpecs.panel : m_movieSpecs.panel);

    sortCast(cast);
    QList<QRVSidekickListRow> rows;
    // The texts follow the model's headings, name and then character. The row's third field stays
    // null because these rows lead to a person, while the episode and credit rows pass a movie
    // there. A credit without a person keeps its row, with an empty name.
    for (Cast *c : std::as_const(cast)) {
        Person *p = c->cast_person();
        addShown(c);
        addShown(p);
        rows << QRVSidekickListRow{
            c, p, nullptr, {p ? p->name() : QString(), c->character()}, p ? p->profile_path() : QString()};
    }
    m_movieCastController->setRows(rows);

    // A credit without a job counts as one with an empty job name, in the sorting as in the row.
    auto jobName = [](const Crew *c) { return c->crew_job() ? c->crew_job()->name() : QString(); };
    std::stable_sort(crew.begin(), crew.end(), [&](const Crew *a, const Crew *b) {
        return QString::localeAwareCompare(jobName(a), jobName(b)) < 0;
    });
    rows.clear();
    for (Crew *c : std::as_const(crew)) {
        Person *p = c->crew_person();
        addShown(c);
        addShown(p);
        addShown(c->crew_job());
        rows << QRVSidekickListRow{
            c, p, nullptr, {p ? p->name() : QString(), jobName(c)}, p ? p->profile_path() : QString()};
    }
    m_movieCrewController->setRows(rows);

    fillMovieTexts(movie);

    if (!movie->overview().isEmpty()) {
        // Needed because showPerson() leaves "Biography" on this same panel.
        m_movieInfoOverview->setTitle(QStringLiteral("Plot"));
        out << m_movieInfoOverview;
    }
    if (!cast.isEmpty())
        out << m_movieInfoCast;
    if (!crew.isEmpty()) {
        m_movieInfoCrew->setHeight(listHeight(int(crew.size())));
        out << m_movieInfoCrew;
    }
    if (episode) {
        if (season && !season->overview().isEmpty())
            out << m_episodeInfoSeason;
        out << m_episodeInfoShow;
        if (show && !show->overview().isEmpty())
            out << m_episodeInfoOverview;
        QList<Movie *> episodes = season ? season->season_movies() : QList<Movie *>();
        // A list with just the shown episode would tell nothing new, so it takes at least two.
        // With fewer, the model is emptied below, so it doesn't hold on to the episodes of another
        // season.
        if (episodes.size() >= 2) {
            std::stable_sort(episodes.begin(), episodes.end(), [](const Movie *a, const Movie *b) {
                // An episode without a number gets the largest possible one and so goes to the
                // end.
                return a->episode_number().value_or(LLONG_MAX) < b->episode_number().value_or(LLONG_MAX);
            });
            rows.clear();
            for (Movie *e : std::as_const(episodes)) {
                addShown(e);
                rows << QRVSidekickListRow{
                    e,
                    nullptr,
                    e,
                    {e->episode_number() ? QString::number(*e->episode_number()) : QString(), e->title()},
                    e->poster()};
            }
            m_episodesController->setRows(rows);
            // The season can't be null here, since the episodes came from it. A season titled
            // "Season 2" gives "Episodes season 2".
            m_episodeInfoEpisodes->setTitle(QStringLiteral("Episodes %1").arg(season->title().toLower()));
            m_episodeInfoEpisodes->setHeight(listHeight(int(episodes.size())));
            out << m_episodeInfoEpisodes;
        } else {
            m_episodesController->setRows({});
        }
    }

    // A row is noted as shown before its name is checked, so one with an empty name is in
    // m_shownIDs although it isn't listed.
    auto names = [this](const auto &list) {
        QStringList out;
        for (const auto *x : list) {
            addShown(x);
            if (!x->name().isEmpty())
                out << x->name();
        }
        out.sort(Qt::CaseInsensitive);
        return out;
    };
    // The sequence here decides the sequence of the panels. names() runs for all four relations,
    // so the IDs are noted even where no panel follows.
    const std::pair<QRVDisclosureViewController *, QStringList> lists[] = {
        {m_movieInfoGenres, names(movie->movie_genres())},
        {m_movieInfoLanguages, names(movie->movie_languages())},
        {m_movieInfoCompanies, names(movie->movie_companies())},
        {m_movieInfoCountries, names(movie->movie_countries())},
    };
    for (const auto &[panel, list] : lists) {
        if (list.isEmpty())
            continue;
        setNames(panel, list);
        out << panel;
    }

    QList<File *> files = movie->movie_files();
    // File rows count as shown too, like the credits and names above.
    for (const File *f : std::as_const(files))
        addShown(f);
    std::stable_sort(files.begin(), files.end(), [](const File *a, const File *b) {
        return QString::compare(a->name(), b->name(), Qt::CaseInsensitive) < 0;
    });
    m_filesController->setFiles(files);
    // Room for one to three files: none still takes one row's height, and five take the height of
    // three.
    m_movieInfoFiles->setHeight(QRVMovieFileTableCellView::rowHeight * std::clamp(int(files.size()), 1, 3));
    out << m_movieInfoFiles;
    return out;
}

// Sets only images, labels and links and leaves the models alone. Season and show are looked up
// again from the movie, so the caller needs to pass nothing else.
void QRVSidekickInfoPanels::fillMovieTexts(Movie *movie)
{
    const bool episode = movie->episode_number().has_value();
    Season *season = movie->movie_season();
    Show *show = season ? season->season_show() : nullptr;
    QRVSidekickSpecsPanel &specs = episode ? m_episodeSpecs : m_movieSpecs;
    // An episode's picture is in its poster field, whereas a movie shows its backdrop in this
    // place.
    specs.panel->setPosterFileName(episode ? movie->poster() : movie->backdrop());

    // Each known fact becomes one line and unknown ones leave no gap. The episode number can be
    // read without a check, as having one is what makes the movie an episode.
    QStringList details;
    if (episode)
        details << QStringLiteral("%1, episode %2")
                       .arg(season ? season->title() : QStringLiteral("Season"),
                            QString::number(*movie->episode_number()));
    else if (!movie->tagline().isEmpty())
        details << movie->tagline();
    if (movie->released().isValid())
        details << QStringLiteral("%1: %2").arg(
            episode ? QStringLiteral("Aired") : QStringLiteral("Released"), dayText(movie->released()));
    // A stored 0 is treated like a missing length, and the same goes for the rating below, which
    // is shown with one decimal: 7.46 becomes 7.5.
    if (const auto length = movie->length(); length && *length > 0)
        details << QStringLiteral("Length: %1 min").arg(*length);
    if (const auto rating = movie->rating(); rating && *rating > 0)
        details << QStringLiteral("Rating: %1").arg(*rating, 0, 'f', 1);
    if (!movie->certification().isEmpty())
        details << QStringLiteral("Certification: %1").arg(movie->certification());
    specs.details->setText(QRVTextField::shownText(details.join(QLatin1Char('\n'))));
    // Hiding the empty label keeps it from taking space between the image and the links.
    specs.details->setVisible(!details.isEmpty());

    // The buttons have to match the panel chosen above. The homepage is set for movies only,
    // because the episode's form has no such row; the show's homepage has its place in the show
    // section.
    setLink(specs, episode ? m_episodeDirectorButton : m_movieDirectorButton, movie->director_name());
    setLink(specs, episode ? m_episodeIMDbLinkButton : m_movieIMDbLinkButton, movie->imdb_id());
    if (!episode)
        setLink(specs, m_movieHomepageLinkButton, movie->homepage());

    // For a movie these widgets keep their old contents, which does no harm as showMovie() returns
    // none of their panels then.
    if (episode) {
        m_episodeInfoSeason->setTitle(season ? season->title() : QStringLiteral("Season"));
        m_seasonText->setText(season ? season->overview() : QString());
        m_showTitle->setText(show ? QRVTextField::shownText(show->title()) : QString());
        // Without a show both values are empty, and both link rows are hidden.
        const QString imdb = show ? show->imdb_id() : QString();
        const QString homepage = show ? show->homepage() : QString();
        QRVCommon::LinkButtons::setLink(m_showIMDbLinkButton, imdb);
        m_showIMDbLinkButton->setToolTip(QRVTextField::shownText(imdb));
        setRowVisible(m_showLinks, m_showIMDbLinkButton, !imdb.isEmpty());
        QRVCommon::LinkButtons::setLink(m_showHomepageLinkButton, homepage);
        m_showHomepageLinkButton->setToolTip(QRVTextField::shownText(homepage));
        setRowVisible(m_showLinks, m_showHomepageLinkButton, !homepage.isEmpty());
        m_showOverviewText->setText(show ? show->overview() : QString());
    }
    m_textView->setText(synopsisOf(movie));
}

// Gathers a person's credits as one row per title, newest first, and returns the specs, the
// biography and then whichever credit lists have rows.
QList<QWidget *> QRVSidekickInfoPanels::showPerson(Person *person)
{
    QList<QWidget *> out{m_personSpecs.panel};
    m_movieInfoOverview->setTitle(QStringLiteral("Biography"));
    out << m_movieInfoOverview;

    QList<QRVCastRow> castRows;
    for (Cast *c : person->person_casts()) {
        addShown(c);
        addShown(c->cast_season());
        addShown(c->cast_movie());
        // A credit on a season becomes one row for each of its episodes, so a season of 10 gives
        // 10 rows with the same character. The season goes first: a credit naming both a season
        // and a movie is spread over the season, and one naming neither gives no row.
        if (Season *season = c->cast_season()) {
            for (Movie *e : season->season_movies())
                castRows << QRVCastRow(person, e, 0, c->character());
        } else if (c->cast_movie()) {
            castRows << QRVCastRow(person, c->cast_movie(), 0, c->character());
        }
    }
    // Done after gathering, because the episodes reached through a season are not noted in the
    // loop above.
    for (const QRVCastRow &r : std::as_const(castRows))
        addShown(r.movie);
    // Stable, so titles with the same date, or with none, stay in the order they were gathered.
    std::stable_sort(castRows.begin(), castRows.end(), [](const QRVCastRow &a, const QRVCastRow &b) {
        return releasedDescending(a.movie, b.movie);
    });
    QList<QRVSidekickListRow> rows;
    // Here the row stands for the movie, not for the credit as in showMovie(), and its picture is
    // the title's poster instead of a face.
    for (const QRVCastRow &r : std::as_const(castRows))
        rows << QRVSidekickListRow{r.movie,
                                   r.person,
                                   r.movie,
                                   {creditTitle(r.movie), r.character},
                                   r.movie ? r.movie->poster() : QString()};
    m_personCastController->setRows(rows);

    QList<QRVCrewRow> crewRows;
    for (Crew *c : person->person_crews()) {
        addShown(c);
        addShown(c->crew_season());
        addShown(c->crew_movie());
        addShown(c->crew_job());
        // The same spreading over a season's episodes as for the cast, with the job in place of
        // the character.
        if (Season *season = c->crew_season()) {
            for (Movie *e : season->season_movies())
                crewRows << QRVCrewRow(c->crew_person(), e, 0, c->crew_job());
        } else if (c->crew_movie()) {
            crewRows << QRVCrewRow(c->crew_person(), c->crew_movie(), 0, c->crew_job());
        }
    }
    for (const QRVCrewRow &r : std::as_const(crewRows))
        addShown(r.movie);
    std::stable_sort(crewRows.begin(), crewRows.end(), [](const QRVCrewRow &a, const QRVCrewRow &b) {
        return releasedDescending(a.movie, b.movie);
    });
    // The cast rows were handed over already, so the list can be used again for the crew.
    rows.clear();
    for (const QRVCrewRow &r : std::as_const(crewRows))
        rows << QRVSidekickListRow{
            r.movie,
            r.person,
            r.movie,
            {creditTitle(r.movie), r.job ? r.job->name() : QString(), yearText(r.movie)},
            r.movie ? r.movie->poster() : QString()};
    m_personCrewController->setRows(rows);

    if (!castRows.isEmpty())
        out << m_personInfoCast;
    if (!crewRows.isEmpty()) {
        // This list may grow taller than those using listHeight(): 5 rows give 95, and from 12
        // rows on it stays at 228. Rows are counted after seasons have been spread over their
        // episodes.
        m_personInfoCrew->setHeight(std::min(rowHeight * int(crewRows.size()), rowHeight * 12));
        out << m_personInfoCrew;
    }
    // A person has no files and the files panel isn't returned; emptying the model keeps it from
    // holding the files of the movie shown before.
    m_filesController->setFiles({});
    fillPersonTexts(person);
    return out;
}

// The counterpart of fillMovieTexts(): image, labels and links only, with no model touched.
void QRVSidekickInfoPanels::fillPersonTexts(Person *person)
{
    m_personSpecs.panel->setPosterFileName(person->profile_path());
    QStringList details;
    // The place of birth is shown only together with a valid birthday; by itself it gives no line.
    if (person->birthday().isValid())
        details << (person->place_of_birth().isEmpty()
                        ? QStringLiteral("Born: %1").arg(dayText(person->birthday()))
                        : QStringLiteral("Born: %1 in %2")
                              .arg(dayText(person->birthday()), person->place_of_birth()));
    if (person->deathday().isValid())
        details << QStringLiteral("Died: %1").arg(dayText(person->deathday()));
    if (!person->also_known_as().isEmpty())
        details << QStringLiteral("Also known as: %1").arg(person->also_known_as());
    m_personSpecs.details->setText(QRVTextField::shownText(details.join(QLatin1Char('\n'))));
    m_personSpecs.details->setVisible(!details.isEmpty());
    setLink(m_personSpecs, m_personIMDbLinkButton, person->imdb_id());
    setLink(m_personSpecs, m_personHomepageLinkButton, person->homepage());
    // Writes into the text view shared with the plot, so the biography or its placeholder replaces
    // what a movie left there.
    m_textView->setText(synopsisOf(person));
}
