// The main window over a catalog whose texts are at the length a catalog stores at most (64 KiB:
// names, titles, overviews, biographies, characters, jobs, studios, file names): the first show of
// the Files, Cast, Crew and Studios views hands Qt's text measuring, layout and drawing only what
// their cells, lines and fields show, and their fields hold no more; so does the TV Shows view's.
#include "mainwindow/QRVAppDelegate.h"
#include "mainwindow/QRVMainFormController.h"
#include "mainwindow/QRVToolbarWindow.h"
#include "store/Context.h"
#include "tests/support/TempHome.h"
#include "tests/support/catalog/CatalogBuilder.h"
#include "tests/support/measured/MeasuredText.h"
#include "tests/support/window/MainWindowFixture.h"
#include "views/controls/QRVContentView.h"
#include "views/controls/QRVTextField.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QLabel>
#include <QTest>

#include <memory>

using namespace store;

namespace {

// A text of `length` characters: words of several widths.
QString longText(const QString &lead, qsizetype length)
{
    QString text = lead + QLatin1Char(' ');
    text.reserve(length);
    while (text.size() < length)
        text += QStringLiteral("harbour lights in the winter of Wide Mountains ");
    text.truncate(length);
    return text;
}

constexpr qsizetype Stored = 65536;

bool fill(Context *context)
{
    testsupport::CatalogBuilder b(context);
    if (!b.all<Movie>().isEmpty())
        return true;
    Location *location = b.location(QStringLiteral("Films"));
    QList<Movie *> movies;
    for (int i = 0; i < 3; ++i) {
        Movie *m = b.movie(longText(QStringLiteral("Title %1").arg(i), Stored));
        m->setOverview(longText(QStringLiteral("Overview"), Stored));
        m->setReleased(QDateTime(QDate(2001 + i, 5, 3), QTime(12, 0)));
        m->setDirector_name(longText(QStringLiteral("Director"), Stored));
        m->setDirector_id(900);
        b.file(longText(QStringLiteral("File %1").arg(i), Stored), m, location);
        movies << m;
    }
    Show *show = b.show(longText(QStringLiteral("Show"), Stored));
    show->setOverview(longText(QStringLiteral("Show overview"), Stored));
    Season *season = b.season(show, 1);
    season->setTitle(longText(QStringLiteral("Season"), Stored));
    season->setOverview(longText(QStringLiteral("Season overview"), Stored));
    for (int i = 1; i <= 2; ++i) {
        Movie *episode = b.episode(season, i, longText(QStringLiteral("Episode %1").arg(i), Stored));
        episode->setOverview(longText(QStringLiteral("Episode overview"), Stored));
        b.file(longText(QStringLiteral("Episode file %1").arg(i), Stored), episode, location);
        movies << episode;
    }
    for (int i = 0; i < 4; ++i) {
        Person *p = b.person(100 + i, longText(QStringLiteral("Person %1").arg(i), Stored));
        p->setBiography(longText(QStringLiteral("Biography"), Stored));
        p->setAlso_known_as(longText(QStringLiteral("Known as"), Stored));
        p->setPlace_of_birth(longText(QStringLiteral("Born in"), Stored));
        for (Movie *m : movies) {
            b.cast(p, m, 55 + 256 * i)->setCharacter(longText(QStringLiteral("Character"), Stored));
            b.crew(p, m, longText(QStringLiteral("Job %1").arg(i), Stored));
        }
    }
    for (int i = 0; i < 2; ++i)
        b.company(QStringLiteral("C%1").arg(i), longText(QStringLiteral("Studio %1").arg(i), Stored), movies)
            ->setOverview(longText(QStringLiteral("Studio overview"), Stored));
    return true;
}

} // namespace

class TestLongTexts : public QObject {
    Q_OBJECT

    std::unique_ptr<testsupport::TempHome> m_home;
    std::unique_ptr<testsupport::MainWindowFixture> m_window;
    QRVAppDelegate *m_app = nullptr;

    QRVMainFormController *c() const { return m_app->moviesController(); }

private slots:
    void initTestCase()
    {
        m_home = std::make_unique<testsupport::TempHome>();
        testsupport::MainWindowFixture::setVersion(QStringLiteral("1.0.0"));
    }

    void init()
    {
        m_window = std::make_unique<testsupport::MainWindowFixture>(nullptr);
        m_app = m_window->launch(fill, true);
        QVERIFY(m_app);
    }

    void cleanup()
    {
        m_app = nullptr;
        m_window.reset();
    }

    void firstShowHandsQtWhatShows_data()
    {
        QTest::addColumn<int>("tag");
        QTest::newRow("Files") << int(QRVContentViewFiles);
        QTest::newRow("Cast") << int(QRVContentViewCast);
        QTest::newRow("Crew") << int(QRVContentViewCrew);
        QTest::newRow("Studios") << int(QRVContentViewStudios);
        QTest::newRow("TV Shows") << int(QRVContentViewTVShows);
    }

    void firstShowHandsQtWhatShows()
    {
        QFETCH(int, tag);
        QWidget *window = c()->window();
        window->grab();
        MeasuredText::reset();
        c()->switchToView(tag);
        QRVContentView *view = c()->contentView(tag);
        QVERIFY(view);
        // Its rows are listed and the first is selected, with its inspector.
        QTRY_VERIFY(view->arrangedObjectCount() > 0);
        const auto lists = view->view()->findChildren<QAbstractItemView *>();
        for (QAbstractItemView *list : lists)
            if (list->isVisible() && list->model() && list->model()->rowCount() > 0 &&
                !list->currentIndex().isValid())
                list->setCurrentIndex(list->model()->index(0, 0));
        QTest::qWait(200);
        window->grab(); // laid out and painted
        const qsizetype bound = QRVTextField::MaxShownCharacters + 1;
        QVERIFY(MeasuredText::count() > 0);
        QVERIFY2(MeasuredText::longest() <= bound,
                 qPrintable(QStringLiteral("a text of %1 characters was measured, laid out or drawn")
                                .arg(MeasuredText::longest())));
        // A QRVTextField cuts its text itself before its first layout.
        for (const QLabel *label : window->findChildren<QLabel *>())
            QVERIFY2(
                !label->isVisible() || qobject_cast<const QRVTextField *>(label) ||
                    label->text().size() <= bound,
                qPrintable(QStringLiteral("\"%1…\" in %2 holds %3 characters")
                               .arg(label->text().left(20),
                                    label->parentWidget() ? label->parentWidget()->objectName() : QString())
                               .arg(label->text().size())));
    }
};

QTEST_MAIN(TestLongTexts)
#include "tst_mainwindow_longtexts.moc"
