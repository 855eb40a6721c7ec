// The core toolbox parts that need no catalog store: formatters, transformers, thumbnail quality,
// cache paths, greyscale images, store-search addresses, alerts, lost-network sheets, table headers.
#include "core/QRVCommonAlerts.h"
#include "core/QRVCommonImages.h"
#include "core/QRVCommonLinks.h"
#include "core/QRVCommonState.h"
#include "core/QRVDurationFormat.h"
#include "core/QRVIndexSetBooleanTransformer.h"
#include "core/QRVMultiViewCountTransformer.h"
#include "core/QRVTimeFormat.h"
#include "core/QRVTitleTransformer.h"
#include "desktop/QRVSheetParent.h"
#include "desktop/QRVTableColumns.h"
#include "desktop/QRVTableHeaderCell.h"
#include "platform/UserDefaults.h"
#include "tests/support/ScriptedPresenters.h"
#include "tests/support/TempHome.h"

#include <QAction>
#include <QDialog>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QPixmap>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QUrlQuery>

#include <climits>
#include <memory>

// Checks formatters, value transformers, thumbnail settings, cache paths, image filtering, web
// addresses, alerts and table headers against fixed expected results. Qt Test runs the private
// slots in the order declared, and a slot whose name ends in _data fills the table of rows that
// its partner then fetches one at a time. Much of the code under test keeps process-wide state,
// such as user defaults, display scale, connection state and the current alert presenter. Some
// slots therefore rely on values that no earlier slot has set, and others restore what they
// change. A temporary home made before the first test supplies the cache root that path checks
// compare against.
class TestCoreToolbox : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void formatters_data();
    void formatters();
    void formatterEditingNeverFails();
    void transformers_data();
    void transformers();
    void qualityIndices_data();
    void qualityIndices();
    void qualityFolders();
    void cacheFileNames_data();
    void cacheFileNames();
    void greyscale();
    void greyscaleAtDisplayScale();
    void iTunesSearchUrl_data();
    void iTunesSearchUrl();
    void imdbUrls();
    void alertBuilder_data();
    void alertBuilder();
    void lostNetworkSheets();
    void sheetParent();
    void tableHeaderMenu();
    void initializeTableViewOnce();
    void flags();

private:
    // Held by pointer so that its lifetime runs from initTestCase to cleanupTestCase and not with
    // the test object itself. Tests between the two may use it without a null check.
    std::unique_ptr<testsupport::TempHome> m_home;
};

void TestCoreToolbox::initTestCase()
{
    m_home = std::make_unique<testsupport::TempHome>();
    // A failure here makes Qt Test skip the test functions, so none of them runs with an unusable
    // home.
    QVERIFY(m_home->isValid());
}

void TestCoreToolbox::cleanupTestCase()
{
    m_home.reset();
}

void TestCoreToolbox::formatters_data()
{
    QTest::addColumn<QString>("formatter");
    QTest::addColumn<QVariant>("input");
    QTest::addColumn<QString>("expected");

    QTest::newRow("time 0") << "time" << QVariant(0) << "0:00:00";
    // Part seconds are cut off, not rounded: 59999 ms is 59 whole seconds, so the text stays at
    // 0:00:59.
    QTest::newRow("time 59999") << "time" << QVariant(59999) << "0:00:59";
    QTest::newRow("time 1h") << "time" << QVariant(3600000) << "1:00:00";
    QTest::newRow("time 1:23:45") << "time" << QVariant(5025000) << "1:23:45";
    // Hours do not wrap at 24: 90061000 ms is 90061 s, which is 25 h (90000 s) plus 61 s, hence
    // 25:01:01.
    QTest::newRow("time 25h past a day") << "time" << QVariant(90061000) << "25:01:01";
    QTest::newRow("time 100h") << "time" << QVariant(qint64(360000000)) << "100:00:00";
    // Negative input is clamped to zero, while a null variant two rows on gives empty text. Zero
    // and "no value" must stay distinguishable to the user.
    QTest::newRow("time negative") << "time" << QVariant(-5000) << "0:00:00";
    QTest::newRow("time nil") << "time" << QVariant() << "";
    QTest::newRow("timeX 5025000") << "timeX" << QVariant(5025000) << "1:23:45 (84 min)";
    // An exact half minute rounds down: 5010 s is 83.5 min and shows as 83, whereas 5025 s is
    // 83.75 min and shows as 84.
    QTest::newRow("timeX 5010000") << "timeX" << QVariant(5010000) << "1:23:30 (83 min)";
    // The minutes come from whole seconds. 30999 ms is first cut to 30 s, exactly half a minute,
    // which rounds down to 0; rounding the milliseconds directly would give 1. The next row, 31 s,
    // is just over half and gives 1.
    QTest::newRow("timeX 30999") << "timeX" << QVariant(30999) << "0:00:30 (0 min)";
    QTest::newRow("timeX 31000") << "timeX" << QVariant(31000) << "0:00:31 (1 min)";
    QTest::newRow("timeX 26h") << "timeX" << QVariant(93600000) << "26:00:00 (1560 min)";
    // This formatter counts in minutes, unlike the millisecond input above: 135 is 2 h and 15 min.
    QTest::newRow("duration 135") << "duration" << QVariant(135) << "2:15";
    QTest::newRow("duration 45") << "duration" << QVariant(45) << "0:45";
    QTest::newRow("duration 3600 no wrap") << "duration" << QVariant(3600) << "60:00";
    QTest::newRow("duration 1501 past a day") << "duration" << QVariant(1501) << "25:01";
    QTest::newRow("durationX 135") << "durationX" << QVariant(135) << "2 hr 15 min";
    // The minutes part is dropped when it is zero, but the hours part stays even at zero, as the
    // rows for 45 and 0 show.
    QTest::newRow("durationX 120") << "durationX" << QVariant(120) << "2 hr";
    QTest::newRow("durationX 45") << "durationX" << QVariant(45) << "0 hr 45 min";
    QTest::newRow("durationX 0") << "durationX" << QVariant(0) << "0 hr";
    // Minutes are padded to two digits in the long form too: 3605 is 60 * 60 + 5, so "60 hr 05
    // min".
    QTest::newRow("durationX 3605 no wrap") << "durationX" << QVariant(3605) << "60 hr 05 min";
    // A string that holds a number is converted like the number itself: "61" is one hour and one
    // minute.
    QTest::newRow("durationX string number")
        << "durationX" << QVariant(QStringLiteral("61")) << "1 hr 01 min";
}

// Turns the name in a data row into a formatter owned by the caller. An unknown name falls through
// to QRVDurationFormatExtended, so a misspelt row tests that class without any warning.
static std::unique_ptr<QRVFormatter> makeFormatter(const QString &name)
{
    if (name == "time")
        return std::make_unique<QRVTimeFormat>();
    if (name == "timeX")
        return std::make_unique<QRVTimeFormatExtended>();
    if (name == "duration")
        return std::make_unique<QRVDurationFormat>();
    return std::make_unique<QRVDurationFormatExtended>();
}

void TestCoreToolbox::formatters()
{
    QFETCH(QString, formatter);
    QFETCH(QVariant, input);
    QFETCH(QString, expected);
    // The temporary formatter lives until the whole comparison has finished. QString treats null
    // and empty as equal here, so the nil row accepts either.
    QCOMPARE(makeFormatter(formatter)->stringForObjectValue(input), expected);
}

void TestCoreToolbox::formatterEditingNeverFails()
{
    QVariant value(42);
    QString error;
    // Parsing text back reports success even for nonsense and leaves the caller's value as it was,
    // so 42 must survive.
    QVERIFY(QRVTimeFormat().getObjectValue(&value, QStringLiteral("garbage"), &error));
    QCOMPARE(value, QVariant(42));
}

void TestCoreToolbox::transformers_data()
{
    QTest::addColumn<QString>("transformer");
    QTest::addColumn<QVariant>("input");
    QTest::addColumn<QVariant>("expected");

    // Static because a QModelIndex keeps a bare pointer to its model. The rows are stored here but
    // used after this function has returned, when a local model would already be gone.
    static QStandardItemModel model(3, 1);
    QTest::newRow("selection with index")
        << "QRVIndexSetBooleanTransformer" << QVariant::fromValue(QModelIndexList{model.index(1, 0)})
        << QVariant(1);
    QTest::newRow("empty selection") << "QRVIndexSetBooleanTransformer"
                                     << QVariant::fromValue(QModelIndexList{}) << QVariant(0);
    QTest::newRow("item selection") << "QRVIndexSetBooleanTransformer"
                                    << QVariant::fromValue(
                                           QItemSelection(model.index(0, 0), model.index(2, 0)))
                                    << QVariant(1);
    // Plain row numbers count as a selection as well. Only whether the list has entries matters
    // for the result, so row 4 needs no matching row in the three-row model.
    QTest::newRow("row list") << "QRVIndexSetBooleanTransformer" << QVariant::fromValue(QList<int>{4})
                              << QVariant(1);
    QTest::newRow("nil selection") << "QRVIndexSetBooleanTransformer" << QVariant() << QVariant(0);
    // A value that is no kind of selection gives 0, the same as an empty or null one.
    QTest::newRow("other object") << "QRVIndexSetBooleanTransformer" << QVariant(QStringLiteral("x"))
                                  << QVariant(0);
    // Of the counts tried, -2 gives "Probably" and 2 gives "Yes", while 1 and a null value both
    // give "No".
    QTest::newRow("multiview -2") << "QRVMultiViewCountTransformer" << QVariant(-2) << QVariant("Probably");
    QTest::newRow("multiview 2") << "QRVMultiViewCountTransformer" << QVariant(2) << QVariant("Yes");
    QTest::newRow("multiview 1") << "QRVMultiViewCountTransformer" << QVariant(1) << QVariant("No");
    QTest::newRow("multiview nil") << "QRVMultiViewCountTransformer" << QVariant() << QVariant("No");
    // The literal is split before "Alien" because a hex escape takes as many hex digits as follow,
    // and the letter A is one. Unsplit, \x9C would swallow it.
    QTest::newRow("title") << "QRVTitleTransformer" << QVariant(QStringLiteral("Alien"))
                           << QVariant(QString::fromUtf8("Play \xE2\x80\x9C"
                                                         "Alien\xE2\x80\x9D"));
    // Without a title the quotation marks go too, leaving the bare verb.
    QTest::newRow("title nil") << "QRVTitleTransformer" << QVariant() << QVariant("Play");
}

void TestCoreToolbox::transformers()
{
    QFETCH(QString, transformer);
    QFETCH(QVariant, input);
    QFETCH(QVariant, expected);
    const QRVValueTransformer *t = QRVValueTransformer::forName(transformer);
    // Stops the test with a clear failure if the name is not registered, before the pointer is
    // used.
    QVERIFY(t);
    QVERIFY(!t->allowsReverseTransformation());
    const QVariant out = t->transformedValue(input);
    // Checked apart from the value because QVariant compares numbers across types: an int 1 equals
    // a bool true. Without this line a transformer could return another type than it declares.
    QCOMPARE(out.metaType(), t->transformedValueClass());
    QCOMPARE(out, expected);
}

void TestCoreToolbox::qualityIndices_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("title");
    QTest::newRow("0") << 0 << "w92"
                       << "Low";
    QTest::newRow("1") << 1 << "w154"
                       << "Medium";
    QTest::newRow("2") << 2 << "w342"
                       << "High";
    QTest::newRow("3") << 3 << "w780"
                       << "Very High";
    QTest::newRow("4") << 4 << "original"
                       << "Maximum";
    // Indices 0 to 3 have their own size. Index 4 and the values tried outside the range, negative
    // ones and both int limits included, give the original size, so a damaged setting still yields
    // a usable folder name.
    QTest::newRow("7") << 7 << "original"
                       << "Maximum";
    QTest::newRow("-1") << -1 << "original"
                        << "Maximum";
    QTest::newRow("INT_MIN") << INT_MIN << "original"
                             << "Maximum";
    QTest::newRow("INT_MAX") << INT_MAX << "original"
                             << "Maximum";
}

void TestCoreToolbox::qualityIndices()
{
    QFETCH(int, index);
    QFETCH(QString, size);
    QFETCH(QString, title);
    QCOMPARE(QRVCommon::Images::getImageQualityString(index), size);
    QCOMPARE(QRVCommon::Images::getImageQualityTitle(index), title);
}

void TestCoreToolbox::qualityFolders()
{
    // These three checks need a process in which the show quality has not been set yet, so no
    // earlier slot may call its setter. The null string matters: the number alone reads 0, which
    // is also the index for "Low".
    QVERIFY(QRVCommon::Images::getCacheDirectorySmallShowImages().isNull());
    QVERIFY(QRVCommon::Images::getQualityStringSmallShowImages().isNull());
    QCOMPARE(QRVCommon::Images::getQualitySmallShowImages(), 0);

    const QString root = m_home->cacheDir() + "/quillfen.Cinetrove";
    UserDefaults *defaults = UserDefaults::standard();
    // The preference is written first and the setter called afterwards, because the setter takes
    // no argument and picks up the stored value.
    defaults->setInteger("moviesThumbnailQuality", 1);
    defaults->setInteger("showsThumbnailQuality", 1);
    QRVCommon::Images::setQualitySmallMovieImages();
    QRVCommon::Images::setQualitySmallShowImages();
    QCOMPARE(QRVCommon::Images::getCacheDirectorySmallMovieImages(), root + "/w154");
    QCOMPARE(QRVCommon::Images::getCacheDirectorySmallShowImages(), root + "/w154");
    // Asking for the folder also creates it on disk, so callers can write into it straight away.
    QVERIFY(QFileInfo(root + "/w154").isDir());

    defaults->setInteger("showsThumbnailQuality", 3);
    QRVCommon::Images::setQualitySmallShowImages();
    QCOMPARE(QRVCommon::Images::getCacheDirectorySmallShowImages(), root + "/w780");
    // Movies and shows keep separate settings: moving shows to w780 must leave movies at w154.
    QCOMPARE(QRVCommon::Images::getCacheDirectorySmallMovieImages(), root + "/w154");
    QCOMPARE(QRVCommon::Images::getQualityTitleSmallShowImages(), QStringLiteral("Very High"));

    defaults->setInteger("moviesThumbnailQuality", -1);
    QRVCommon::Images::setQualitySmallMovieImages();
    // The stored number is kept as it is, out of range or not. Only the size text and the title
    // derived from it fall back to the largest quality.
    QCOMPARE(QRVCommon::Images::getQualitySmallMovieImages(), -1);
    QCOMPARE(QRVCommon::Images::getQualityStringSmallMovieImages(), QStringLiteral("original"));
    QCOMPARE(QRVCommon::Images::getQualityTitleSmallMovieImages(), QStringLiteral("Maximum"));

    QCOMPARE(QRVCommon::Images::getCacheDirectoryBanners(), root + "/banners");
    QCOMPARE(QRVCommon::Images::getCacheDirectoryIcons(), root + "/icons");
    QCOMPARE(QRVCommon::Images::getCacheDirectoryBigImages(), root + "/original");
    QCOMPARE(QRVCommon::Images::getCacheDirectoryExtraSmallImages(), root + "/w92");
    QVERIFY(QFileInfo(root + "/banners").isDir());
    // Folder names are plain names only.
    QVERIFY(QRVCommon::Images::getCacheDirectory("../escape").isNull());
    // Joined to the root, "../escape" would land directly in the cache directory. The name has to
    // be refused before a folder is made, not merely answered with null.
    QVERIFY(!QFileInfo(m_home->cacheDir() + "/escape").exists());
}

void TestCoreToolbox::cacheFileNames_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expectedName"); // empty: refused

    // The leading slash belongs to the image path and is not part of the file name.
    QTest::newRow("tmdb path") << "image"
                               << "/kqjL17yufvn9OVLyXYpvtyrFfak.jpg"
                               << "kqjL17yufvn9OVLyXYpvtyrFfak.jpg";
    QTest::newRow("without slash") << "image"
                                   << "abc.png"
                                   << "abc.png";
    QTest::newRow("parent") << "image"
                            << "/../x.jpg"
                            << "";
    QTest::newRow("dot dot") << "image"
                             << "/.."
                             << "";
    QTest::newRow("nested") << "image"
                            << "/a/b.jpg"
                            << "";
    // Taking off one leading slash still leaves "/etc/passwd", which contains separators and so is
    // no plain file name.
    QTest::newRow("absolute elsewhere") << "image"
                                        << "//etc/passwd"
                                        << "";
    QTest::newRow("hidden") << "image"
                            << "/.bashrc"
                            << "";
    QTest::newRow("backslash") << "image"
                               << "/..\\x.jpg"
                               << "";
    QTest::newRow("empty") << "image"
                           << ""
                           << "";
    QTest::newRow("slash only") << "image"
                                << "/"
                                << "";
    // %2e is an encoded dot. The name is refused while still encoded, so a later decoding step
    // cannot turn it into "..".
    QTest::newRow("percent") << "image"
                             << "/%2e%2e.jpg"
                             << "";
    // For a banner only the last segment of the address becomes the file name; host and folders
    // are dropped.
    QTest::newRow("banner") << "banner"
                            << "https://assets.example.org/fanart/tv/1/tvbanner/abc-1.jpg"
                            << "abc-1.jpg";
    QTest::newRow("banner dots") << "banner"
                                 << "https://assets.example.org/fanart/.."
                                 << "";
    // The last segment looks like one name, but decoded it reads "../../y.jpg", so it is refused.
    QTest::newRow("banner encoded slash") << "banner"
                                          << "https://a.example.org/x/..%2F..%2Fy.jpg"
                                          << "";
    QTest::newRow("icon uuid") << "icon"
                               << "6F9619FF-8B86-D011-B42D-00C04FC964FF"
                               << "6F9619FF-8B86-D011-B42D-00C04FC964FF";
    QTest::newRow("icon traversal") << "icon"
                                    << "../../x"
                                    << "";
}

void TestCoreToolbox::cacheFileNames()
{
    QFETCH(QString, kind);
    QFETCH(QString, input);
    QFETCH(QString, expectedName);
    const QString folder = QRVCommon::Images::getCacheDirectoryBigImages();
    QString path;
    QString expectedFolder = folder;
    if (kind == "image") {
        path = QRVCommon::Images::cacheFilePathForImagePath(folder, input);
    } else if (kind == "banner") {
        expectedFolder = QRVCommon::Images::getCacheDirectoryBanners();
        path = QRVCommon::Images::cacheFilePathForBannerUrl(expectedFolder, input);
    } else {
        // The icon call takes no folder and picks its own, so the expected folder must be the
        // icons one.
        expectedFolder = QRVCommon::Images::getCacheDirectoryIcons();
        path = QRVCommon::Images::cacheFilePathForLocationIcon(input);
    }
    // A refusal is a null path, not an empty file name inside the folder. Returning here skips the
    // comparisons that need a real path.
    if (expectedName.isEmpty()) {
        QVERIFY2(path.isNull(), qPrintable(path));
        return;
    }
    QCOMPARE(path, expectedFolder + "/" + expectedName);
    // The comparison above would also hold for a name with a slash in it, since it only joins
    // strings. This one proves that the file sits directly in the folder.
    QCOMPARE(QFileInfo(path).absolutePath(), expectedFolder);
}

void TestCoreToolbox::greyscale()
{
    // The filter scales its result by the display scale, so a factor of 1 is set to keep the four
    // pixels one to one.
    QRVCommon::Images::updateDisplayScale(1.0);
    QImage image(4, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(255, 0, 0, 255));
    image.setPixel(1, 0, qRgba(0, 255, 0, 255));
    image.setPixel(2, 0, qRgba(0, 0, 255, 255));
    image.setPixel(3, 0, qRgba(0, 0, 0, 0));
    const QImage grey = QRVCommon::Images::filterImage(image).convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(grey.size(), QSize(4, 1));
    // Colours are weighted by perceived brightness, not averaged: pure red, green and blue give
    // 76, 150 and 28 of 255, about 0.30, 0.59 and 0.11. A plain average would give 85 for all
    // three.
    QCOMPARE(grey.pixel(0, 0), qRgba(76, 76, 76, 255));
    QCOMPARE(grey.pixel(1, 0), qRgba(150, 150, 150, 255));
    QCOMPARE(grey.pixel(2, 0), qRgba(28, 28, 28, 255));
    // Only the alpha of the transparent pixel is compared, as its colour cannot be seen.
    QCOMPARE(qAlpha(grey.pixel(3, 0)), 0);
    // A null image comes back null, so callers can pass on a failed load unchanged.
    QVERIFY(QRVCommon::Images::filterImage(QImage()).isNull());
}

void TestCoreToolbox::greyscaleAtDisplayScale()
{
    QRVCommon::Images::updateDisplayScale(2.0);
    QImage image(100, 150, QImage::Format_ARGB32);
    image.fill(Qt::red);
    const QImage grey = QRVCommon::Images::filterImage(image);
    // Restored before the comparisons, because a failing QCOMPARE leaves the function at once and
    // would carry the factor 2 into later tests.
    QRVCommon::Images::updateDisplayScale(1.0);
    QCOMPARE(grey.size(), QSize(200, 300));
    // At scale 2 the 100 x 150 image gets 200 x 300 pixels and a device pixel ratio of 2, so it
    // still takes up 100 x 150 in layout.
    QCOMPARE(grey.deviceIndependentSize(), QSizeF(100, 150));
}

void TestCoreToolbox::iTunesSearchUrl_data()
{
    QTest::addColumn<QString>("term");
    QTest::addColumn<QByteArray>("encodedTerm");
    QTest::newRow("spaces") << "The Beach" << QByteArray("The+Beach");
    QTest::newRow("ampersand") << "Fast & Furious" << QByteArray("Fast+%26+Furious");
    // Spaces are sent as "+", so a real plus sign must become %2B or it would be read as a space.
    QTest::newRow("plus") << "1+1" << QByteArray("1%2B1");
    QTest::newRow("hash") << "Number #9" << QByteArray("Number+%239");
    QTest::newRow("equals") << "a=b" << QByteArray("a%3Db");
    // With & and = encoded, text that looks like another parameter stays inside the term.
    QTest::newRow("injection") << "x&country=zz" << QByteArray("x%26country%3Dzz");
    QTest::newRow("unicode") << QString::fromUtf8("Amélie") << QByteArray("Am%C3%A9lie");
}

void TestCoreToolbox::iTunesSearchUrl()
{
    QFETCH(QString, term);
    QFETCH(QByteArray, encodedTerm);
    UserDefaults::standard()->setString("iTunesSearchHost", "http://127.0.0.1:9/");
    const QUrl url = QRVCommon::Links::iTunesSearchUrl("DE", term, "movie", "movie", "movieTerm");
    // Removed before the first check, so that a failure cannot leave the override in place for
    // later tests.
    UserDefaults::standard()->removeObject("iTunesSearchHost");
    QVERIFY(url.isValid());
    QCOMPARE(url.path(), QStringLiteral("/search"));
    // The parameter order is part of the comparison, so reordering the keys fails here even though
    // the query would mean the same.
    QCOMPARE(url.query(QUrl::FullyEncoded).toLatin1(),
             "country=DE&term=" + encodedTerm + "&media=movie&entity=movie&attribute=movieTerm&at=2468wxYz");
    // Every key stays one key: nothing in the term split the query.
    const QUrlQuery query(url);
    QCOMPARE(query.queryItems().size(), 6);
    // QUrlQuery does not turn "+" into a space, so plus signs are mapped to spaces on both sides:
    // "1+1" compares as "1 1". The exact comparison above is what tells the two apart.
    QCOMPARE(query.queryItemValue("term", QUrl::FullyDecoded).replace('+', ' '),
             QString(term).replace('+', ' '));
}

void TestCoreToolbox::imdbUrls()
{
    QCOMPARE(QRVCommon::Links::imdbTitleUrl("tt0133093").toString(),
             QStringLiteral("https://www.imdb.com/title/tt0133093/"));
    QCOMPARE(QRVCommon::Links::imdbNameUrl("nm0000206").toString(),
             QStringLiteral("https://www.imdb.com/name/nm0000206/"));
    // The slash inside the identifier is encoded, which keeps "../x" a single path segment under
    // /title/.
    QCOMPARE(QRVCommon::Links::imdbTitleUrl("../x").toEncoded(),
             QByteArray("https://www.imdb.com/title/..%2Fx/"));
}

void TestCoreToolbox::alertBuilder_data()
{
    QTest::addColumn<QStringList>("titles"); // default, alternate, other; "<nil>" for none
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<QString>("press");
    QTest::addColumn<int>("answer");
    const QString nil = "<nil>";
    // The answer is 1000 plus the position among the buttons actually shown, not among the three
    // title slots. With the middle title missing, "Cancel" is the second button and answers 1001,
    // not 1002.
    QTest::newRow("delete nil cancel: first")
        << QStringList{"Delete", nil, "Cancel"} << QStringList{"Delete", "Cancel"} << "Delete" << 1000;
    QTest::newRow("delete nil cancel: second")
        << QStringList{"Delete", nil, "Cancel"} << QStringList{"Delete", "Cancel"} << "Cancel" << 1001;
    QTest::newRow("three buttons: third")
        << QStringList{"A", "B", "C"} << QStringList{"A", "B", "C"} << "C" << 1002;
    QTest::newRow("nil first") << QStringList{nil, "B", "C"} << QStringList{"B", "C"} << "C" << 1001;
    QTest::newRow("only other") << QStringList{nil, nil, "Quit"} << QStringList{"Quit"} << "Quit" << 1000;
}

void TestCoreToolbox::alertBuilder()
{
    QFETCH(QStringList, titles);
    QFETCH(QStringList, buttons);
    QFETCH(QString, press);
    QFETCH(int, answer);
    // Turns the marker used in the rows back into a null string, which is what tells the builder
    // to leave a button out.
    auto arg = [](const QString &t) { return t == "<nil>" ? QString() : t; };
    const Alert alert = QRVCommon::Alerts::alertWithMessageText("Message", arg(titles[0]), arg(titles[1]),
                                                                arg(titles[2]), QString());
    QCOMPARE(alert.messageText, QStringLiteral("Message"));
    QCOMPARE(alert.buttons, buttons);
    // The text was passed as null but must arrive as empty and non-null, hence two checks.
    QVERIFY(!alert.informativeText.isNull());
    QVERIFY(alert.informativeText.isEmpty());
    QCOMPARE(alert.style, Alert::Style::Warning);

    ScriptedAlertPresenter presenter;
    presenter.enqueueButton(press);
    // Starts at a value that no row expects, so a completion that is never called shows up as a
    // failure.
    int got = 0;
    AlertPresenter::current()->runSheet(alert, nullptr, [&got](int a) { got = a; });
    // Keeps the event loop running until the answer arrives or time runs out, so the completion
    // may come at once or later.
    QTRY_COMPARE(got, answer);
}

// Keeps sheets open until the test answers them, as a user who has not pressed "OK" yet.
class HoldingPresenter : public AlertPresenter {
public:
    // Installs itself as the process-wide presenter on construction and withdraws in the
    // destructor, so the shared pointer never outlives the object. Use one at a time, as a local
    // variable.
    HoldingPresenter() { AlertPresenter::setCurrent(this); }
    ~HoldingPresenter() override { AlertPresenter::setCurrent(nullptr); }
    // Records the call and returns without answering. The three lists grow together, so one index
    // names the same sheet in all of them.
    void runSheet(const Alert &alert, QWidget *parent, std::function<void(int)> completion) override
    {
        alerts.append(alert);
        parents.append(parent);
        completions.append(std::move(completion));
    }
    int runModal(const Alert &) override { return Alert::FirstButtonReturn; }
    QList<Alert> alerts;
    // Borrowed pointers, valid only while the test's own windows exist.
    QList<QWidget *> parents;
    // Calling an entry stands for the user pressing a button on that sheet; until then the sheet
    // counts as open.
    QList<std::function<void(int)>> completions;
};

void TestCoreToolbox::lostNetworkSheets()
{
    HoldingPresenter presenter;
    QWidget mainWindow, sideWindow;
    QRVCommon::State::setConnected(false);
    QRVCommon::Alerts::showLostNetworkConnectionWarning(&mainWindow);
    QRVCommon::Alerts::showLostNetworkConnectionWarning(&mainWindow); // still shown: no second sheet
    QRVCommon::Alerts::showLostNetworkConnectionWarningForSideWindow(&sideWindow);
    // The side window's sheet may appear only after control returns to the event loop, so the test
    // waits for it before counting sheets.
    QTRY_VERIFY(QRVCommon::Alerts::isLostNetworkWarningForSideWindowShown());
    QVERIFY(QRVCommon::Alerts::isLostNetworkWarningShown());
    // Three calls, two sheets: the repeated call for the main window adds none, while the side
    // window is tracked separately.
    QCOMPARE(presenter.alerts.size(), 2);
    QCOMPARE(presenter.parents, (QList<QWidget *>{&mainWindow, &sideWindow}));
    const Alert shown = presenter.alerts.first();
    QCOMPARE(shown.messageText, QStringLiteral("No network connection available"));
    QCOMPARE(shown.buttons, QStringList{"OK"});
    QCOMPARE(shown.style, Alert::Style::Critical);
    QCOMPARE(shown.informativeText,
             QStringLiteral("A working internet connection is needed for data retrieval and synchronisation. "
                            "Please check your network settings and retry again."));

    QRVCommon::State::setConnected(true); // ends both
    QVERIFY(QRVCommon::State::isConnected());
    // Both flags drop although neither completion has been called, so coming back online must end
    // the warnings by itself.
    QVERIFY(!QRVCommon::Alerts::isLostNetworkWarningShown());
    QVERIFY(!QRVCommon::Alerts::isLostNetworkWarningForSideWindowShown());

    // Offline again: a new sheet; the first sheet's late answer must not end the new one.
    QRVCommon::State::setConnected(false);
    QRVCommon::Alerts::showLostNetworkConnectionWarning(&mainWindow);
    QCOMPARE(presenter.alerts.size(), 3);
    // Entry 0 belongs to the sheet that the restored connection already ended. Its answer must be
    // matched to that sheet, or it would clear the flag of the one now showing.
    presenter.completions[0](Alert::FirstButtonReturn);
    QVERIFY(QRVCommon::Alerts::isLostNetworkWarningShown());
    // Entry 2 is the new sheet, since 0 and 1 are the main and side sheets of the first round.
    presenter.completions[2](Alert::FirstButtonReturn); // the user presses "OK"
    QVERIFY(!QRVCommon::Alerts::isLostNetworkWarningShown());
}

void TestCoreToolbox::sheetParent()
{
    QWidget main;
    main.show();
    // Declared after its parent so that it is destroyed first. In the other order the parent would
    // try to delete a dialog that lives on the stack.
    QDialog sheet(&main);
    sheet.setWindowModality(Qt::WindowModal);
    auto *view = new QWidget(&sheet);
    // The lookup starts from a widget inside the dialog, so it has to climb to the enclosing
    // window before asking for that window's parent.
    QCOMPARE(QRVCommon::Sheets::sheetParent(view), &main);
    QWidget lone;
    QCOMPARE(QRVCommon::Sheets::sheetParent(&lone), nullptr);
    QDialog modeless(&main);
    // Having a parent is not enough: without window modality the dialog is no sheet and the result
    // is null.
    QCOMPARE(QRVCommon::Sheets::sheetParent(&modeless), nullptr);
}

// Builds a four-column model owned by the given parent. Identifiers go into their own header role
// beside the visible text, so code can find a column whatever its title says.
static QStandardItemModel *makeColumns(QObject *parent)
{
    auto *model = new QStandardItemModel(2, 4, parent);
    const QStringList ids{"icon", "title", "year", "size"};
    // The empty text and the padded " Title \n" are deliberate input for the menu test, which
    // expects no entry for the first and a trimmed "Title" for the second.
    const QStringList texts{"", " Title \n", "Year", "Size"};
    for (int c = 0; c < 4; ++c) {
        model->setHeaderData(c, Qt::Horizontal, texts[c]);
        model->setHeaderData(c, Qt::Horizontal, ids[c], QRVCommon::TableColumns::ColumnIdentifierRole);
    }
    return model;
}

void TestCoreToolbox::tableHeaderMenu()
{
    QTableView table;
    table.setModel(makeColumns(&table));
    // Done before the header is swapped, so the width of 77 checks that section sizes are carried
    // over to the new header.
    table.horizontalHeader()->resizeSection(2, 77);
    QRVCommon::TableColumns::initTableViewHeaders(&table);

    // Fetched only after the call above, which puts a QRVTableHeaderCell in place of the table's
    // standard header; an earlier pointer would refer to the old one.
    auto *header = qobject_cast<QRVTableHeaderCell *>(table.horizontalHeader());
    QVERIFY(header);
    QCOMPARE(header->height(), 23);
    QCOMPARE(header->sectionSize(2), 77);
    for (int c = 0; c < 4; ++c)
        QCOMPARE(header->isLastColumn(c), c == 3);

    // Flat, near-white sections.
    table.resize(400, 200);
    header->resize(400, 23);
    const QImage look = header->grab().toImage();
    // Samples a point 40 pixels into the 77-pixel section and close to its top edge, away from the
    // section borders and above the text.
    QCOMPARE(QColor(look.pixel(header->sectionPosition(2) + 40, 2)), QColor(250, 250, 250));

    QMenu *menu = header->headerMenu();
    QVERIFY(menu);
    const auto actions = menu->actions();
    // Three columns, a separator and "Show all". The icon column has no entry, so an action's
    // position is its column number minus one: actions[1] controls column 2.
    QCOMPARE(actions.size(), 5);
    QCOMPARE(actions[0]->text(), QStringLiteral("Title"));
    // The title entry is ticked but disabled, so the user cannot hide that column.
    QVERIFY(!actions[0]->isEnabled());
    QVERIFY(actions[0]->isChecked());
    QCOMPARE(actions[1]->text(), QStringLiteral("Year"));
    QCOMPARE(actions[2]->text(), QStringLiteral("Size"));
    QVERIFY(actions[3]->isSeparator());
    QCOMPARE(actions[4]->text(), QStringLiteral("Show all"));

    QAction *year = actions[1];
    QVERIFY(year->isChecked());
    // Triggering has to change both the column and the tick, and "Show all" must later bring both
    // back; the two states are checked together each time.
    year->trigger();
    QVERIFY(table.isColumnHidden(2));
    QVERIFY(!year->isChecked());
    actions[4]->trigger();
    QVERIFY(!table.isColumnHidden(2));
    QVERIFY(year->isChecked());
    QVERIFY(actions[2]->isChecked());
}

void TestCoreToolbox::initializeTableViewOnce()
{
    const QString key = "filesViewInitializedForTVShows";
    // The stored flag decides whether the first call acts, so it is cleared to start from a first
    // run.
    UserDefaults::standard()->removeObject(key);
    QTableView table;
    auto *model = new QStandardItemModel(1, 6, &table);
    table.setModel(model);
    // Hides three columns counted from index 2, that is 2, 3 and 4. Column 5 is there to show that
    // the range ends in time. Starting hidden also gives the next call something visible to do.
    QRVCommon::TableColumns::initializeTableViewSetHidden(&table, 2, true);
    QVERIFY(table.isColumnHidden(2) && table.isColumnHidden(3) && table.isColumnHidden(4));
    QVERIFY(!table.isColumnHidden(5));

    // With the flag unset this shows the three columns and then sets the flag under the given key.
    QRVCommon::TableColumns::initializeTableView(&table, 2, key);
    QVERIFY(!table.isColumnHidden(2) && !table.isColumnHidden(3) && !table.isColumnHidden(4));
    QVERIFY(UserDefaults::standard()->boolForKey(key));

    table.setColumnHidden(3, true); // the user hides one
    QRVCommon::TableColumns::initializeTableView(&table, 2, key);
    // The flag is now set, so the second call leaves the columns alone and the user's choice
    // survives.
    QVERIFY(table.isColumnHidden(3));
    QVERIFY(!table.isColumnHidden(2));
}

void TestCoreToolbox::flags()
{
    QVERIFY(!QRVCommon::State::touchBarAvailable()); // no touch bar on this platform
    // The flag reads back what is stored; the launch never stores YES on this platform.
    QRVCommon::State::setTouchBarAvailable(true);
    QVERIFY(QRVCommon::State::touchBarAvailable());
    QRVCommon::State::setTouchBarAvailable(false);
    QVERIFY(!QRVCommon::State::touchBarAvailable());
    QVERIFY(!QRVCommon::State::scanningIsBusy());
    QRVCommon::State::setScanningIsBusy(true);
    QVERIFY(QRVCommon::State::scanningIsBusy());
    QRVCommon::State::setScanningIsBusy(false);

    // Expects the starting value, so no earlier slot may change it. The setter returns whether the
    // value changed: storing true over true gives false, storing false then gives true.
    QVERIFY(QRVCommon::State::showEpisodeNumber());
    QVERIFY(!QRVCommon::State::setShowEpisodeNumber(true));
    QVERIFY(QRVCommon::State::setShowEpisodeNumber(false));
    QVERIFY(!QRVCommon::State::showEpisodeNumber());
    QVERIFY(QRVCommon::State::setThumbnailType(2));
    QVERIFY(!QRVCommon::State::setThumbnailType(2));
    QCOMPARE(QRVCommon::State::thumbnailType(), 2);

    // Null until the first set call. Each of the two calls made here must produce a new
    // identifier, so the first is copied for comparison before the second replaces it.
    QVERIFY(QRVCommon::State::getImageBrowserUID().isNull());
    QRVCommon::State::setImageBrowserUID();
    const QString first = QRVCommon::State::getImageBrowserUID();
    QVERIFY(!first.isEmpty());
    QRVCommon::State::setImageBrowserUID();
    QVERIFY(QRVCommon::State::getImageBrowserUID() != first);
}

// Supplies main with the application object that the widgets and pixmaps above need. The moc
// include that follows is required because the Q_OBJECT class is declared in a source file and not
// in a header.
QTEST_MAIN(TestCoreToolbox)
#include "tst_core_toolbox.moc"
