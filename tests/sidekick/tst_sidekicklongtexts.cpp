// The Sidekick with texts at the length a catalog stores at most (64 KiB) and beyond: the title
// line measures only what a line can show, and draws an ordinary title as it always has; the
// window showing a title of such texts hands Qt only what its lines and fields show.

#include "core/Entities.h"
#include "core/QRVCommonImages.h"
#include "core/QRVCommonState.h"
#include "desktop/ShownText.h"
#include "sidekick/QRVSidekickController.h"
#include "sidekick/QRVSidekickInfoPanels.h"
#include "sidekick/QRVSidekickTitleField.h"
#include "sidekick/QRVSidekickWindow.h"
#include "store/Context.h"
#include "tests/support/TempHome.h"
#include "tests/support/catalog/CatalogBuilder.h"
#include "tests/support/catalog/TextCatalog.h"
#include "tests/support/measured/MeasuredText.h"
#include "views/controls/QRVTextField.h"

#include <QClipboard>
#include <QLabel>
#include <QtTest>

#include <memory>

using namespace store;

namespace {

// A title field that counts what it measures.
class CountingTitleField : public QRVSidekickTitleField {
public:
    using QRVSidekickTitleField::QRVSidekickTitleField;

    mutable qsizetype measured = 0; // characters measured, all calls together
    mutable qsizetype longest = 0;  // the longest text measured

protected:
    int advance(const QString &text) const override
    {
        measured += text.size();
        longest = std::max(longest, text.size());
        return QRVSidekickTitleField::advance(text);
    }
};

// A text of `length` characters, words of several widths, that ends as every other such text.
QString longText(qsizetype length)
{
    const QString words = QStringLiteral(" Harbour lights in the winter of Wide Mountains");
    QString text;
    text.reserve(length + words.size());
    while (text.size() < length)
        text += words;
    return text.right(length);
}

// Where the title used to start in a line `width` wide: characters dropped from the start, one at
// a time, until "…" and the rest fit.
qsizetype startDroppingOneByOne(const QString &title, const QFontMetrics &fm, int width)
{
    qsizetype from = 0;
    QString prefix;
    while (from < title.size() && fm.horizontalAdvance(prefix + title.mid(from)) > width) {
        prefix = QStringLiteral("…");
        ++from;
        if (from < title.size() && title.at(from).isLowSurrogate())
            ++from;
    }
    return from;
}

} // namespace

class TestSidekickLongTexts : public QObject {
    Q_OBJECT

private slots:
    void titleMeasuresWhatALineShows_data();
    void titleMeasuresWhatALineShows();
    void ordinaryTitleStartsWhereItDid_data();
    void ordinaryTitleStartsWhereItDid();
    void windowHandsQtWhatItShows();
    void copySynopsisCopiesTheWholeText_data();
    void copySynopsisCopiesTheWholeText();
};

void TestSidekickLongTexts::titleMeasuresWhatALineShows_data()
{
    QTest::addColumn<int>("width");
    QTest::newRow("narrow") << 120;
    QTest::newRow("wide") << 600;
}

// However long the title, a paint measures the same characters: a tail as long as the line can
// show, whether the title has 65,536 characters or a hundred times more.
void TestSidekickLongTexts::titleMeasuresWhatALineShows()
{
    QFETCH(int, width);
    qsizetype measured = -1;
    for (const qsizetype length : {qsizetype(65536), qsizetype(6553600)}) {
        CountingTitleField field;
        field.setAttributedTitle(longText(length), 0, 12, 12, int(length) - 12);
        field.resize(width, field.sizeHint().height());
        field.measured = 0;
        field.longest = 0;
        field.grab(); // a paint
        const qsizetype bound = ShownText::lineCapacity(field.fontMetrics(), width - 8) + 1;
        QVERIFY2(field.measured > 0, "the paint measures through the field");
        QVERIFY2(field.longest <= bound,
                 qPrintable(QStringLiteral("measured %1 characters at once, a line shows at most %2")
                                .arg(field.longest)
                                .arg(bound)));
        if (measured >= 0)
            QCOMPARE(field.measured, measured);
        measured = field.measured;
        // What shows is "…" and the title's end, as much of it as fits.
        const qsizetype from = field.shownFrom(width - 8);
        QVERIFY(from > 0 && from < length);
        const QString tail = QStringLiteral("…") + field.stringValue().mid(from);
        QVERIFY(field.fontMetrics().horizontalAdvance(tail) <= width - 8);
        QVERIFY(field.fontMetrics().horizontalAdvance(QStringLiteral("…") +
                                                      field.stringValue().mid(from - 1)) > width - 8);
        QVERIFY(field.toolTip().size() <= QRVTextField::MaxShownCharacters + 1);
        QVERIFY(field.sizeHint().width() <= 600 + 8);
    }
}

void TestSidekickLongTexts::ordinaryTitleStartsWhereItDid_data()
{
    QTest::addColumn<QString>("title");
    QTest::newRow("short") << QStringLiteral("Harbour Lights  2019");
    QTest::newRow("episode") << QStringLiteral("Dry Creek ▸ Season 1 ▸ Pilot");
    QTest::newRow("long episode") << QStringLiteral(
        "The Long and Winding Chronicles of the Northern Kingdoms ▸ Season 12 ▸ "
        "The One Where Everybody Finally Comes Home for the Holidays");
    QTest::newRow("pairs") << QStringLiteral("🎬 Night 🎬 Train 🎬 to 🎬 the 🎬 Coast 🎬 and 🎬 Back 🎬");
    QTest::newRow("accents") << QStringLiteral("Les Misérables · Ça commence à Noël · Über den Wolken");
    QTest::newRow("empty") << QString();
}

// An ordinary title starts where the old one-character-at-a-time rule started it, at every width.
void TestSidekickLongTexts::ordinaryTitleStartsWhereItDid()
{
    QFETCH(QString, title);
    QRVSidekickTitleField field;
    field.setStringValue(title);
    const QFontMetrics fm(field.font());
    for (int width = 0; width <= 700; width += 7)
        QCOMPARE(field.shownFrom(width), startDroppingOneByOne(title, fm, width));
}

// The Sidekick showing a title whose texts are at the stored limit hands Qt's text measuring,
// layout and drawing only what its lines and fields show, and its fields hold no more.
void TestSidekickLongTexts::windowHandsQtWhatItShows()
{
    testsupport::TempHome home;
    QVERIFY(home.isValid());
    QRVCommon::State::setConnected(false);
    testsupport::TestCatalog catalog;
    QVERIFY2(catalog.openIn(home), qPrintable(catalog.error()));
    const QString text = longText(65536);
    Movie *movie = catalog.movie(text);
    movie->setId(QStringLiteral("M1"));
    movie->setOverview(text);
    movie->setReleased(QDateTime(QDate(2019, 5, 3), QTime(12, 0)));
    movie->setDirector_name(text);
    movie->setDirector_id(500);
    for (int i = 0; i < 3; ++i) {
        Person *person = catalog.person(100 + i, text);
        catalog.cast(person, movie, 55 + 256 * i)->setCharacter(text);
        catalog.crew(person, movie, text);
    }
    movie->addMovie_genresObject(catalog.genre(text));
    File *file = catalog.file(text, movie);
    file->setId(QStringLiteral("F1"));
    Show *show = catalog.show(text);
    show->setHomepage(text);
    show->setOverview(text);
    Season *season = catalog.season(show, 1);
    season->setTitle(text);
    season->setOverview(text);
    Movie *episode = catalog.episode(season, 1, text);
    episode->setOverview(text);
    catalog.file(text, episode);
    QVERIFY2(catalog.save(), qPrintable(catalog.error()));

    auto sidekick = std::make_unique<QRVSidekickController>(catalog.coordinator());
    sidekick->setMainContext(catalog.context());
    sidekick->showWindow();
    for (const Movie *shown : {movie, episode}) {
        MeasuredText::reset();
        QVERIFY(sidekick->setManagedObjectID(shown->objectID()));
        QVERIFY(QTest::qWaitForWindowExposed(sidekick->window()));
        sidekick->window()->grab(); // laid out and painted
        QTest::qWait(100);
        sidekick->window()->grab();
        const qsizetype bound = QRVTextField::MaxShownCharacters + 1;
        QVERIFY(MeasuredText::count() > 0);
        QVERIFY2(
            MeasuredText::longest() <= bound,
            qPrintable(QStringLiteral("a text of %1 characters was measured").arg(MeasuredText::longest())));
        for (const QLabel *label : sidekick->window()->findChildren<QLabel *>())
            QVERIFY2(label->text().size() <= bound, qPrintable(label->objectName()));
    }
    sidekick.reset();
    catalog.close();
}

void TestSidekickLongTexts::copySynopsisCopiesTheWholeText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("person");
    const QList<std::pair<const char *, QString>> texts{
        {"20,000 ASCII", longText(20000)},
        {"65,536 ASCII", longText(65536)},
        {"emoji", testsupport::repeatedText(QStringLiteral("🎬 Night🍿"), 20000)},
        {"combining marks", testsupport::repeatedText(QStringLiteral("e\u0301a\u0308 o\u0302\u0323"), 20000)},
        {"CJK", testsupport::repeatedText(QStringLiteral("港の灯り 冬の山"), 20000)}};
    for (const auto &[tag, text] : texts) {
        QTest::addRow("%s overview", tag) << text << false;
        QTest::addRow("%s biography", tag) << text << true;
    }
}

// Ctrl+Shift+C puts the whole overview or biography, as stored, on the clipboard, not the head of
// it that the text view shows.
void TestSidekickLongTexts::copySynopsisCopiesTheWholeText()
{
    QFETCH(QString, text);
    QFETCH(bool, person);
    testsupport::TempHome home;
    QVERIFY(home.isValid());
    QRVCommon::State::setConnected(false);
    testsupport::TestCatalog catalog;
    QVERIFY2(catalog.openIn(home), qPrintable(catalog.error()));
    Movie *movie = catalog.movie(QStringLiteral("Harbour Lights"));
    movie->setOverview(text);
    Person *actor = catalog.person(100, QStringLiteral("Ada Marsh"));
    actor->setBiography(text);
    catalog.cast(actor, movie, 1)->setCharacter(QStringLiteral("Keeper"));
    QVERIFY2(catalog.save(), qPrintable(catalog.error()));

    auto sidekick = std::make_unique<QRVSidekickController>(catalog.coordinator());
    sidekick->setMainContext(catalog.context());
    sidekick->showWindow();
    QVERIFY(sidekick->setManagedObjectID((person ? static_cast<ManagedObject *>(actor) : movie)->objectID()));
    QVERIFY(QTest::qWaitForWindowActive(sidekick->window()));
    QVERIFY(sidekick->infoPanels()->textView()->text().size() < text.size());
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(sidekick->window(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), text);
    sidekick.reset();
    catalog.close();
}

QTEST_MAIN(TestSidekickLongTexts)
#include "tst_sidekicklongtexts.moc"
