// Open With menus from the desktop's application list, with a fake list of applications in the
// temporary home's XDG folders.

#include "core/File.h"
#include "core/Movie.h"
#include "desktop/QRVLauncher.h"
#include "store/Context.h"
#include "tests/support/TempHome.h"
#include "tests/support/catalog/CatalogBuilder.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QtTest>

#include <memory>

using namespace store;

// Each test row runs between init() and cleanup() on a catalog file of its own, while the
// applications written by writeApplications() stay the same for the whole run. Menus are filled on
// a later turn of the event loop unless there is no title at all, so most checks wait with
// QTRY_COMPARE.
class TestLauncher : public QObject {
    Q_OBJECT

public:
    explicit TestLauncher(testsupport::TempHome *home) : m_home(home) {}
    // Before the application starts (GIO reads the XDG folders once): only the applications
    // written here exist, listed in the order the user's associations give.
    static void writeApplications(testsupport::TempHome *home);

private slots:
    void init();
    void cleanup();
    void menuForTitle_data();
    void menuForTitle();
    void noTitleAtOnce();
    void applicationsLastFirstWithIconsAndIds();
    void unknownTypeHasNoApps();
    void sameExtensionAsksOnce();
    void longExtensionHasNoAppsUnasked();

private:
    QStringList titles(QMenu &menu) const;
    Movie *movieWithFiles(const QStringList &names);

    // Not owned: main() keeps the home alive until after the test object is gone.
    testsupport::TempHome *m_home;
    testsupport::TestCatalog m_catalog;
    Context *m_ctx = nullptr; // the catalog's main context
};

namespace {

// Creates the missing parent folders and replaces an existing file. A failed or short write aborts
// the whole run, since the tests would otherwise work on an incomplete list of applications.
void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(content) != content.size())
        qFatal("Cannot write %s", qPrintable(path));
}

} // namespace

// Builds two layers: a system folder with nothing but a link to a MIME database, and the user's
// data folder with three desktop files, their index and the preferred order. The link goes to the
// first XDG folder that has a mime.cache and can be linked; without one the function carries on
// with no system MIME types.
void TestLauncher::writeApplications(testsupport::TempHome *home)
{
    const QString system = home->filePath(QStringLiteral("system-share"));
    QDir().mkpath(system);
    // The system's MIME database, but none of the system's applications.
    for (const QByteArray &dir : qgetenv("XDG_DATA_DIRS").isEmpty()
                                     ? QByteArrayList{"/usr/local/share", "/usr/share"}
                                     : qgetenv("XDG_DATA_DIRS").split(':'))
        if (QFileInfo::exists(QFile::decodeName(dir) + QStringLiteral("/mime/mime.cache")) &&
            QFile::link(QFile::decodeName(dir) + QStringLiteral("/mime"), system + QStringLiteral("/mime")))
            break;
    // Only now, because the loop above still needs the old value to find the MIME database.
    qputenv("XDG_DATA_DIRS", QFile::encodeName(system));
    const QString apps = home->dataDir() + QStringLiteral("/applications/");
    // The id serves as desktop file name and as icon name. Beta is the one entry for both types,
    // which gives the avi and mixed rows their meaning.
    const struct {
        const char *id, *name, *types;
    } list[] = {{"alpha", "Alpha Player", "video/x-matroska;"},
                {"beta", "Beta Viewer", "video/x-matroska;video/x-msvideo;"},
                {"gamma", "Gamma", "video/x-matroska;"}};
    for (const auto &app : list)
        writeFile(apps + QLatin1String(app.id) + QStringLiteral(".desktop"),
                  QByteArray("[Desktop Entry]\nType=Application\nName=") + app.name +
                      "\nExec=/bin/true %f\nIcon=" + app.id + "\nMimeType=" + app.types + "\n");
    // The index the desktop's tools keep beside the desktop files, and the user's order.
    writeFile(apps + QStringLiteral("mimeinfo.cache"),
              "[MIME Cache]\nvideo/x-matroska=alpha.desktop;beta.desktop;gamma.desktop;\n"
              "video/x-msvideo=beta.desktop;\n");
    // Differs on purpose from the index above (alpha, beta, gamma), so a result in the order beta,
    // gamma, alpha shows that the user's associations were followed.
    writeFile(home->configDir() + QStringLiteral("/mimeapps.list"),
              "[Added Associations]\nvideo/x-matroska=beta.desktop;gamma.desktop;alpha.desktop;\n");
}

// Runs before every data row, and the row's tag becomes part of the file name. Test functions
// without rows have no tag and reuse one name, which works because cleanup() removes the file each
// time. If the catalog does not open, the test function is skipped and m_ctx stays null.
void TestLauncher::init()
{
    QVERIFY2(m_catalog.open(m_home->filePath(QStringLiteral("catalog-%1.db3").arg(QTest::currentDataTag()))),
             qPrintable(m_catalog.error()));
    m_ctx = m_catalog.context();
}

// Drops the context pointer before the catalog that provides it closes, and removes the file after
// that. The name must be built exactly as in init(), or the file stays behind.
void TestLauncher::cleanup()
{
    m_ctx = nullptr;
    m_catalog.close();
    QFile::remove(m_home->filePath(QStringLiteral("catalog-%1.db3").arg(QTest::currentDataTag())));
}

// Flattens a menu to its texts in display order and marks disabled items, so a single list
// comparison covers the wording, the order and whether an item can be chosen.
QStringList TestLauncher::titles(QMenu &menu) const
{
    QStringList out;
    for (QAction *a : menu.actions())
        out << a->text() + (a->isEnabled() ? QString() : QStringLiteral(" (disabled)"));
    return out;
}

// Inserts a title and one File row per name into the current catalog. Paths are stored as file
// URLs, not plain paths, and a name may contain folders, which the long folder row uses. An empty
// list gives a title without files.
Movie *TestLauncher::movieWithFiles(const QStringList &names)
{
    auto *movie = m_ctx->insert<Movie>();
    movie->setTitle(QStringLiteral("Heat"));
    for (const QString &name : names) {
        auto *file = m_ctx->insert<File>();
        file->setName(name);
        file->setPath(QUrl::fromLocalFile(QStringLiteral("/media/films/") + name).toString());
        file->setFile_movie(movie);
    }
    return movie;
}

void TestLauncher::menuForTitle_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("expected");
    // The reverse of the order in mimeapps.list: beta, gamma, alpha there becomes Alpha, Gamma,
    // Beta in the menu.
    const QStringList players{"Alpha Player", "Gamma", "Beta Viewer"};
    QTest::newRow("one type") << QStringList{"Heat.mkv"} << players;
    QTest::newRow("two files, one type") << QStringList{"Heat CD1.mkv", "Heat CD2.mkv"} << players;
    QTest::newRow("letter case differs") << QStringList{"a.mkv", "b.MKV"} << players;
    QTest::newRow("other type") << QStringList{"Heat.avi"} << QStringList{"Beta Viewer"};
    // Beta Viewer opens both types, yet it is not offered: differing types give the hint alone,
    // not the applications they share.
    QTest::newRow("mixed types")
        << QStringList{"a.mkv", "b.avi"}
        << QStringList{
               "Multiple file types detected. Choose and play a file via the inspector panel. (disabled)"};
    QTest::newRow("no file") << QStringList{} << QStringList{"No file (disabled)"};
    // The second's folder (joined to the path before its name) longer than QFileInfo reads right.
    QTest::newRow("one type, a long folder")
        << QStringList{"Heat CD1.mkv", QString(40000, u'f') + QStringLiteral("/Heat CD2.mkv")} << players;
}

void TestLauncher::menuForTitle()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, expected);
    QMenu menu;
    menu.addAction(QStringLiteral("old item"));
    QRVLauncher::populateOpenWithMenu(&menu, movieWithFiles(files), this, [](QAction *) {});
    // Filled on a later turn: the old items are still there.
    QCOMPARE(titles(menu), QStringList{"old item"});
    // Runs the event loop until the menu is filled. The exact comparison also proves that the old
    // item was removed and not just added to.
    QTRY_COMPARE(titles(menu), expected);
}

void TestLauncher::noTitleAtOnce()
{
    QMenu menu;
    menu.addAction(QStringLiteral("old item"));
    // The cast selects the overload for a title, as there is another one taking an extension. The
    // result is compared without waiting, so this case has to replace the old item within the
    // call.
    QRVLauncher::populateOpenWithMenu(&menu, static_cast<Movie *>(nullptr), this, [](QAction *) {});
    QCOMPARE(titles(menu), QStringList{"No movie selected (disabled)"});
}

void TestLauncher::applicationsLastFirstWithIconsAndIds()
{
    QMenu menu;
    QList<QString> chosen;
    QRVLauncher::populateOpenWithMenu(&menu, QStringLiteral("mkv"), this,
                                      [&chosen](QAction *item) { chosen << item->data().toString(); });
    QTRY_COMPARE(menu.actions().size(), 3);
    // The handlers come in the user's order, while the menu shows them last first.
    QCOMPARE(QRVLauncher::getFileHandlers(QStringLiteral("mkv")),
             (QStringList{"beta.desktop", "gamma.desktop", "alpha.desktop"}));
    for (QAction *a : menu.actions()) {
        QVERIFY(!a->icon().isNull());
        QCOMPARE(a->icon().availableSizes().value(0), QSize(16, 16));
        QVERIFY(a->shortcut().isEmpty());
    }
    // The middle item is Gamma. trigger() calls the handler directly, so the chosen id can be
    // compared without waiting; it shows that an item's data holds the desktop file id and not the
    // visible name.
    menu.actions().at(1)->trigger();
    QCOMPARE(chosen, QList<QString>{"gamma.desktop"});
}

void TestLauncher::unknownTypeHasNoApps()
{
    QMenu menu;
    QRVLauncher::populateOpenWithMenu(&menu, QStringLiteral("xyz123"), this, [](QAction *) {});
    QTRY_COMPARE(titles(menu), QStringList{"No compatible apps detected (disabled)"});
}

void TestLauncher::sameExtensionAsksOnce()
{
    // Makes avi the kept answer, as earlier tests may have left mkv there. Then mkv costs one
    // look-up and MKV none, because letter case does not matter: before + 1 in total.
    QRVLauncher::getFileHandlers(QStringLiteral("avi"));
    const int before = QRVLauncher::handlerLookups();
    QCOMPARE(QRVLauncher::getFileHandlers(QStringLiteral("mkv")).size(), 3);
    QCOMPARE(QRVLauncher::getFileHandlers(QStringLiteral("MKV")).size(), 3);
    QCOMPARE(QRVLauncher::handlerLookups(), before + 1);
}

// An extension longer than a file name can hold (a stored name's 64 KiB) is no file's type: no
// applications, without a look-up, and the kept answer stays.
void TestLauncher::longExtensionHasNoAppsUnasked()
{
    // Puts mkv into the kept answer before counting. If one of the long extensions replaced it,
    // the MKV request at the end would need a new look-up and the count would differ.
    QCOMPARE(QRVLauncher::getFileHandlers(QStringLiteral("mkv")).size(), 3);
    const int before = QRVLauncher::handlerLookups();
    for (const qsizetype length : {300, 65000})
        QVERIFY(QRVLauncher::getFileHandlers(QString(length, u'x')).isEmpty());
    QMenu menu;
    QRVLauncher::populateOpenWithMenu(&menu, QString(300, u'x'), this, [](QAction *) {});
    QTRY_COMPARE(titles(menu), QStringList{"No compatible apps detected (disabled)"});
    QCOMPARE(QRVLauncher::getFileHandlers(QStringLiteral("MKV")).size(), 3);
    QCOMPARE(QRVLauncher::handlerLookups(), before);
}

// Written out instead of using QTEST_MAIN because the XDG variables and files must be in place
// before QApplication exists. The home is declared first and so destroyed last, after the
// application and the test that use it.
int main(int argc, char **argv)
{
    testsupport::TempHome home;
    if (!home.isValid())
        return 1;
    TestLauncher::writeApplications(&home);
    QApplication app(argc, argv);
    TestLauncher test(&home);
    return QTest::qExec(&test, argc, argv);
}
#include "tst_launcher.moc"
