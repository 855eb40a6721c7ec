// The person and studio lists and a person's titles over rows whose other texts are as long as a
// catalog stores (64 KiB): a list's paint reads only the names and picture paths it shows, and a
// title's items read no text of its files, however long, while showing what the catalog holds.
#include "core/Entities.h"
#include "core/QRVCommonImages.h"
#include "core/QRVCommonState.h"
#include "platform/UserDefaults.h"
#include "store/Context.h"
#include "tests/support/StoreFaults.h"
#include "tests/support/TempHome.h"
#include "tests/support/catalog/CatalogBuilder.h"
#include "tests/support/catalog/TextCatalog.h"
#include "tests/support/measured/ConvertedText.h"
#include "views/people/QRVGenericCollectionItems.h"
#include "views/people/QRVGenericListModel.h"
#include "views/people/QRVGenericTableCellView.h"
#include "views/people/QRVGenericViewDelegate.h"

#include <QAbstractItemModelTester>
#include <QListView>
#include <QtTest>

#include <memory>

using namespace store;

namespace {

constexpr qsizetype Long = 65536;

QString longText(const QString &lead)
{
    return testsupport::wordsText(lead, Long);
}

// A title's file, named and described with long texts, of the given video size (a negative side
// stays unknown).
File *fileOfSize(testsupport::CatalogBuilder &b, Movie *title, QSize size)
{
    File *f = b.file(longText(QStringLiteral("File")), title);
    f->setPath(QLatin1Char('/') + longText(QStringLiteral("Folder")));
    for (const auto &set :
         {&File::setGeneralFormat, &File::setGeneralFormat_Version, &File::setGeneralOverallBitRate__String,
          &File::setGeneralEncoded_Library, &File::setGeneralText_Language_List, &File::setVideoFormat,
          &File::setVideoLanguage, &File::setVideoDisplayAspectRatio__String, &File::setVideoBitRate__String,
          &File::setVideoFrameRate__String})
        (f->*set)(longText(QStringLiteral("Technical")));
    if (size.width() >= 0)
        f->setVideoWidth(size.width());
    if (size.height() >= 0)
        f->setVideoHeight(size.height());
    return f;
}

// The item of the title collection for `movie` of the given kind, made as the collection makes it.
std::unique_ptr<QRVGenericCollectionMovieItem> itemFor(const QString &kind, Movie *movie)
{
    std::unique_ptr<QRVGenericCollectionMovieItem> item;
    if (kind.endsWith(QLatin1String("season"))) {
        auto season = kind.startsWith(QLatin1String("large"))
                          ? std::make_unique<QRVGenericCollectionSeasonLargeItem>()
                          : std::make_unique<QRVGenericCollectionSeasonItem>();
        season->setSeason(movie->movie_season(), nullptr);
        item = std::move(season);
    } else {
        item = kind.startsWith(QLatin1String("large"))
                   ? std::make_unique<QRVGenericCollectionMovieLargeItem>()
                   : std::make_unique<QRVGenericCollectionMovieItem>();
        item->setMovie(movie, nullptr);
    }
    return item;
}

} // namespace

Q_DECLARE_METATYPE(QList<QSize>)

class TestPeopleLongTexts : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void listPaintReadsOnlyNamesAndPictures_data();
    void listPaintReadsOnlyNamesAndPictures();
    void listReadReadsOnlyNames_data();
    void listReadReadsOnlyNames();
    void listShowsTheCatalogAsItStands_data();
    void listShowsTheCatalogAsItStands();
    void titleItemsReadNoTextOfTheFiles_data();
    void titleItemsReadNoTextOfTheFiles();
    void hdMarkAsTheFilesSay_data();
    void hdMarkAsTheFilesSay();
    void failedReadsAreLogged();

private:
    // Three rows of the entity ("Person" or "Company"), saved, each with a long name, a picture path
    // (none for the last) and its other texts long; their ids in order (none when the save failed).
    QList<ObjectID> rowsWithLongTexts(const QString &entity);
    // A film and the first episode of a season, saved, each with files of the given sizes.
    QList<Movie *> titlesWithFiles(const QList<QSize> &sizes);

    std::unique_ptr<testsupport::TempHome> m_home;
    testsupport::TestCatalog m_catalog;
    Context *m_ctx = nullptr; // where the rows are made and changed as another window would
};

void TestPeopleLongTexts::initTestCase()
{
    m_home = std::make_unique<testsupport::TempHome>();
    QVERIFY(m_home->isValid());
    QRVCommon::Images::setQualitySmallMovieImages();
    QRVCommon::Images::setQualitySmallShowImages();
    QRVCommon::State::setConnected(false); // no picture requests in these tests
}

void TestPeopleLongTexts::init()
{
    UserDefaults::standard()->removeObject(QStringLiteral("hdVideoThreshold"));
    QVERIFY2(m_catalog.openIn(*m_home), qPrintable(m_catalog.error()));
    m_ctx = m_catalog.context();
}

void TestPeopleLongTexts::cleanup()
{
    m_ctx = nullptr;
    m_catalog.close();
}

QList<ObjectID> TestPeopleLongTexts::rowsWithLongTexts(const QString &entity)
{
    QList<ManagedObject *> rows;
    for (int i = 0; i < 3; ++i) {
        const QString name = longText(QStringLiteral("Name %1").arg(i));
        const QString picture = QStringLiteral("/picture%1.jpg").arg(i);
        if (entity == Person::entityName()) {
            Person *p = m_catalog.person(100 + i, name);
            if (i < 2)
                p->setProfile_path(picture);
            p->setBiography(longText(QStringLiteral("Biography")));
            p->setAlso_known_as(longText(QStringLiteral("Known as")));
            p->setPlace_of_birth(longText(QStringLiteral("Born in")));
            rows << p;
        } else {
            Company *c = m_catalog.company(QString::number(i), name);
            if (i < 2)
                c->setLogo_path(picture);
            c->setOverview(longText(QStringLiteral("Overview")));
            rows << c;
        }
    }
    QList<ObjectID> ids;
    if (m_catalog.save())
        for (const ManagedObject *row : std::as_const(rows))
            ids << row->objectID(); // permanent once saved
    return ids;
}

QList<Movie *> TestPeopleLongTexts::titlesWithFiles(const QList<QSize> &sizes)
{
    Movie *film = m_catalog.movie(QStringLiteral("Heat"));
    Season *season = m_catalog.season(m_catalog.show(QStringLiteral("Night Shift")), 1);
    Movie *episode = m_catalog.episode(season, 1, QStringLiteral("Pilot"));
    for (Movie *title : {film, episode})
        for (const QSize &size : sizes)
            fileOfSize(m_catalog, title, size);
    if (!m_catalog.save())
        return {};
    return {film, episode};
}

void TestPeopleLongTexts::listPaintReadsOnlyNamesAndPictures_data()
{
    QTest::addColumn<QString>("entity");
    QTest::addColumn<QString>("imageKey");
    QTest::newRow("persons") << Person::entityName() << QStringLiteral("profile_path");
    QTest::newRow("studios") << Company::entityName() << QStringLiteral("logo_path");
}

// The list painted three times, the event loop turning in between, reads each row's name and
// picture path once, and none of its other long texts (a biography, an overview).
void TestPeopleLongTexts::listPaintReadsOnlyNamesAndPictures()
{
    QFETCH(QString, entity);
    QFETCH(QString, imageKey);
    const QList<ObjectID> ids = rowsWithLongTexts(entity);
    QCOMPARE(ids.size(), 3);
    qsizetype shown = 0; // the bytes of the names and paths the rows show
    for (const ObjectID &id : ids) {
        const ManagedObject *row = m_ctx->existingObjectWithID(id);
        shown += row->value(QStringLiteral("name")).toString().toUtf8().size() +
                 row->value(imageKey).toString().toUtf8().size();
    }

    Context main(Context::MainQueue, m_catalog.coordinator()); // the window's, which has read nothing
    QRVGenericListModel model(&main, imageKey);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QListView view;
    view.setItemDelegate(new QRVGenericTableCellView(QStringLiteral("avatar"), &view));
    view.setModel(&model);
    view.resize(400, 600);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    model.setObjectIDs(ids);
    view.doItemsLayout();
    view.viewport()->repaint(); // the style and the fonts are ready before the count
    model.setObjectIDs({});

    ConvertedText::start();
    model.setObjectIDs(ids);
    for (int paint = 0; paint < 3; ++paint) {
        QTest::qWait(0);
        view.doItemsLayout();
        view.viewport()->repaint();
        for (int row = 0; row < model.rowCount(); ++row)
            model.index(row).data(Qt::ToolTipRole);
    }
    const qsizetype converted = ConvertedText::stop();
    QVERIFY(view.visualRect(model.index(2)).intersects(view.viewport()->rect()));
    QVERIFY2(converted <= shown + 4096,
             qPrintable(QStringLiteral("%1 bytes were read to show %2")
                            .arg(QString::number(converted), QString::number(shown))));
}

void TestPeopleLongTexts::listReadReadsOnlyNames_data()
{
    QTest::addColumn<bool>("filtered"); // by the sidebar, else every person with a credit
    QTest::newRow("every person") << false;
    QTest::newRow("filtered") << true;
}

// The read of the Cast list, on its reader's context, finds the persons and arranges them by the
// search field and by name reading their names alone, not their biographies and other long texts;
// the rows are those and in the order the whole rows give.
void TestPeopleLongTexts::listReadReadsOnlyNames()
{
    QFETCH(bool, filtered);
    const QList<ObjectID> ids = rowsWithLongTexts(Person::entityName());
    QCOMPARE(ids.size(), 3);
    Movie *film = m_catalog.movie(QStringLiteral("Heat"));
    qsizetype names = 0;
    for (const ObjectID &id : ids) {
        auto *person = static_cast<Person *>(m_ctx->existingObjectWithID(id));
        m_catalog.cast(person, film, 1);
        names += person->name().toUtf8().size();
    }
    QVERIFY(m_catalog.save());
    const Predicate filter = filtered ? Predicate::format(QStringLiteral("order >= 0")) : Predicate();
    const Predicate search =
        Predicate::format(QStringLiteral("(name CONTAINS[CD] $value)"))
            .withSubstitutionVariables({{QStringLiteral("value"), QStringLiteral("name ")}});
    const QList<SortDescriptor> sort{{QStringLiteral("name"), false, true}};

    Context reader(Context::MainQueue, m_catalog.coordinator()); // a list's reader, which has read nothing
    ConvertedText::start();
    const std::optional<QList<Person *>> persons =
        QRVGenericViewDelegate::personsWithCredits(QStringLiteral("cast"), filter, Predicate(), &reader);
    QVERIFY(persons);
    const QList<ObjectID> arranged =
        QRVGenericListModel::arrange(QList<ManagedObject *>(persons->begin(), persons->end()), search, sort);
    const qsizetype converted = ConvertedText::stop();
    QCOMPARE(arranged, (QList<ObjectID>{ids[2], ids[1], ids[0]}));
    QVERIFY2(converted <= names + 4096,
             qPrintable(QStringLiteral("%1 bytes were read to list %2")
                            .arg(QString::number(converted), QString::number(names))));
}

void TestPeopleLongTexts::listShowsTheCatalogAsItStands_data()
{
    listPaintReadsOnlyNamesAndPictures_data();
}

// Each row shows its stored name and picture path as its object holds them (none for a row without
// a picture); a rename saved by another context once merged, also of a row the window holds no
// object of; an unsaved change of the window's context at once, and the stored values again when it
// is rolled back; nothing for a row deleted elsewhere.
void TestPeopleLongTexts::listShowsTheCatalogAsItStands()
{
    QFETCH(QString, entity);
    QFETCH(QString, imageKey);
    const QList<ObjectID> ids = rowsWithLongTexts(entity);
    QCOMPARE(ids.size(), 3);
    Context main(Context::MainQueue, m_catalog.coordinator());
    QRVGenericListModel model(&main, imageKey);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setObjectIDs(ids);
    const auto shows = [&model](int row, const QVariant &name, const QVariant &picture) {
        const QModelIndex index = model.index(row);
        return index.data(Qt::DisplayRole) == name && index.data(Qt::ToolTipRole) == name &&
               index.data(QRVGenericListModel::ImagePathRole) == picture;
    };
    for (int row = 0; row < 3; ++row) {
        const ManagedObject *stored = m_ctx->existingObjectWithID(ids[row]);
        QVERIFY(shows(row, stored->value(QStringLiteral("name")), stored->value(imageKey)));
    }
    QVERIFY(model.index(2).data(QRVGenericListModel::ImagePathRole).toString().isNull());

    // Renamed and given another picture elsewhere.
    ManagedObject *first = m_ctx->existingObjectWithID(ids[0]);
    first->setValue(QStringLiteral("name"), QStringLiteral("Renamed"));
    first->setValue(imageKey, QStringLiteral("/renamed.jpg"));
    QVERIFY2(m_catalog.save(), qPrintable(m_catalog.error()));
    QTRY_VERIFY(shows(0, QStringLiteral("Renamed"), QStringLiteral("/renamed.jpg")));
    QVERIFY(main.registeredObjects().isEmpty());

    // Changed in the window's context, not saved.
    ManagedObject *second = model.objectAt(1);
    QVERIFY(second && second->managedObjectContext() == &main);
    const QVariant secondName = second->value(QStringLiteral("name"));
    const QVariant secondPicture = second->value(imageKey);
    second->setValue(QStringLiteral("name"), QStringLiteral("Unsaved"));
    QVERIFY(shows(1, QStringLiteral("Unsaved"), secondPicture));
    second->setValue(imageKey, QStringLiteral("/unsaved.jpg"));
    QVERIFY(shows(1, QStringLiteral("Unsaved"), QStringLiteral("/unsaved.jpg")));
    QVERIFY(shows(0, QStringLiteral("Renamed"), QStringLiteral("/renamed.jpg")));
    main.rollback();
    QVERIFY(shows(1, secondName, secondPicture));

    // Deleted elsewhere.
    m_ctx->deleteObject(m_ctx->existingObjectWithID(ids[2]));
    QVERIFY2(m_catalog.save(), qPrintable(m_catalog.error()));
    QTRY_VERIFY(!model.index(2).data().isValid());
    QVERIFY(!model.index(2).data(QRVGenericListModel::ImagePathRole).isValid());
    QVERIFY(shows(0, QStringLiteral("Renamed"), QStringLiteral("/renamed.jpg")));
}

void TestPeopleLongTexts::titleItemsReadNoTextOfTheFiles_data()
{
    QTest::addColumn<QString>("kind");
    for (const char *kind : {"movie", "large movie", "season", "large season"})
        QTest::newRow(kind) << QString::fromLatin1(kind);
}

// A title's item, small or large, of a film or a season, reads none of its files' long names,
// folders and technical texts to mark the title HD.
void TestPeopleLongTexts::titleItemsReadNoTextOfTheFiles()
{
    QFETCH(QString, kind);
    const QList<Movie *> titles = titlesWithFiles({QSize(720, 576), QSize(1920, 1080)});
    QCOMPARE(titles.size(), 2);
    Movie *title = titles[kind.endsWith(QLatin1String("season")) ? 1 : 0];
    Context main(Context::MainQueue, m_catalog.coordinator()); // the window's, which has read nothing
    auto *shown = static_cast<Movie *>(main.existingObjectWithID(title->objectID()));
    QVERIFY(shown);
    ConvertedText::start();
    const auto item = itemFor(kind, shown);
    const qsizetype converted = ConvertedText::stop();
    QVERIFY(item->hd());
    QVERIFY2(converted < 4096, qPrintable(QStringLiteral("%1 bytes were read").arg(converted)));
}

void TestPeopleLongTexts::hdMarkAsTheFilesSay_data()
{
    QTest::addColumn<QList<QSize>>("sizes");
    QTest::addColumn<int>("unsavedWidth"); // of the first file in the window's context (0: none)
    QTest::addColumn<bool>("hd");
    QTest::newRow("no file") << QList<QSize>{} << 0 << false;
    QTest::newRow("standard") << QList<QSize>{{720, 576}} << 0 << false;
    QTest::newRow("wide") << QList<QSize>{{1920, 800}} << 0 << true;
    QTest::newRow("tall") << QList<QSize>{{1440, 1080}} << 0 << true;
    QTest::newRow("at the thresholds") << QList<QSize>{{1900, 1000}} << 0 << false;
    QTest::newRow("unknown size") << QList<QSize>{{-1, -1}} << 0 << false;
    QTest::newRow("width only") << QList<QSize>{{3840, -1}} << 0 << true;
    QTest::newRow("one of two") << QList<QSize>{{720, 576}, {1920, 1080}} << 0 << true;
    QTest::newRow("made wide, unsaved") << QList<QSize>{{720, 576}} << 3840 << true;
    QTest::newRow("made narrow, unsaved") << QList<QSize>{{1920, 800}} << 720 << false;
}

// The HD mark of a film's and a season's items, small and large: whether one of the title's (the
// season's first episode's) files is wider or taller than the HD thresholds, as the window's
// context holds them, its unsaved changes too.
void TestPeopleLongTexts::hdMarkAsTheFilesSay()
{
    QFETCH(QList<QSize>, sizes);
    QFETCH(int, unsavedWidth);
    QFETCH(bool, hd);
    const QList<Movie *> titles = titlesWithFiles(sizes);
    QCOMPARE(titles.size(), 2);
    Context main(Context::MainQueue, m_catalog.coordinator());
    for (const Movie *title : titles) {
        auto *shown = static_cast<Movie *>(main.existingObjectWithID(title->objectID()));
        QVERIFY(shown);
        if (unsavedWidth > 0)
            shown->movie_files().first()->setVideoWidth(unsavedWidth);
        const QString season = title->movie_season() ? QStringLiteral("season") : QStringLiteral("movie");
        for (const QString &kind : {season, QStringLiteral("large ") + season})
            QVERIFY2(itemFor(kind, shown)->hd() == hd, qPrintable(kind));
        main.rollback();
    }
}

// A row of a list or a title's files that cannot be read are logged, and show nothing or no HD mark.
void TestPeopleLongTexts::failedReadsAreLogged()
{
    const QList<ObjectID> ids = rowsWithLongTexts(Person::entityName());
    QCOMPARE(ids.size(), 3);
    const QList<Movie *> titles = titlesWithFiles({QSize(1920, 1080)});
    QCOMPARE(titles.size(), 2);
    const QString store = m_catalog.path();
    Context main(Context::MainQueue, m_catalog.coordinator());
    auto *title = static_cast<Movie *>(main.existingObjectWithID(titles.first()->objectID()));
    QVERIFY(title);
    QRVGenericListModel model(&main, QStringLiteral("profile_path"));
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);

    QVERIFY(testsupport::renameColumn(store, "Person", "profile_path", "hiddenPath"));
    QVERIFY(testsupport::renameColumn(store, "File", "videoWidth", "hiddenWidth"));
    const auto restore = qScopeGuard([&store] {
        testsupport::renameColumn(store, "Person", "hiddenPath", "profile_path");
        testsupport::renameColumn(store, "File", "hiddenWidth", "videoWidth");
    });
    // Logged once: the row shows nothing until the window's context changes.
    const QRegularExpression listLine(QStringLiteral("A row of the Person list could not be read"));
    QTest::ignoreMessage(QtWarningMsg, listLine);
    QTest::failOnWarning(listLine);
    model.setObjectIDs({ids.first()});
    for (const int role :
         {int(Qt::DisplayRole), int(Qt::ToolTipRole), int(QRVGenericListModel::ImagePathRole)})
        QVERIFY(!model.index(0).data(role).isValid());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                           "The files of a title could not be counted for its HD mark")));
    QVERIFY(!itemFor(QStringLiteral("movie"), title)->hd());
}

QTEST_MAIN(TestPeopleLongTexts)
#include "tst_peoplelongtexts.moc"
