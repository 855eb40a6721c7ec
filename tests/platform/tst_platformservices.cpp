/*
 * Tests the desktop services in one QObject, from alerts and file dialogs to the trash,
 * reachability, usage logging and the text locale. main points the home and XDG folders at a
 * temporary folder and drops the session bus address before the application object exists, then
 * installs the desktop presenters that the alert tests reach through AlertPresenter::current().
 * Those tests start a sheet, poll until a QMessageBox is visible, click a button by its title and
 * poll again for the callback's answer. The scripted presenters and the recording sleeper take the
 * place of the current one for a scope.
 */
#include "desktop/DesktopPresenters.h"
#include "platform/AlertPresenter.h"
#include "platform/DockBadge.h"
#include "platform/FileDialogPresenter.h"
#include "platform/NetworkMonitor.h"
#include "platform/NotificationCenter.h"
#include "platform/PowerAssertion.h"
#include "platform/Sleeper.h"
#include "platform/Telemetry.h"
#include "platform/Trash.h"
#include "platform/Utf8Locale.h"
#include "tests/support/RecordingSleeper.h"
#include "tests/support/ScriptedPresenters.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextLayout>
#include <QTimer>
#include <QWidget>

#include <clocale>
#include <langinfo.h>

namespace {
// Walks the application's top-level windows, since the presenter hands out no pointer to its box.
// Hidden boxes are passed over, so one already answered but not yet deleted is not taken for the
// new one. Gives null while none is shown, which lets QTRY_VERIFY poll it.
QMessageBox *visibleMessageBox()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible())
            return box;
    return nullptr;
}

// Compares the whole text, case included, and gives null when no button has it, so a mnemonic
// ampersand in a button's text would keep it from matching.
QAbstractButton *buttonTitled(QMessageBox *box, const QString &title)
{
    for (QAbstractButton *b : box->buttons())
        if (b->text() == title)
            return b;
    return nullptr;
}

// Path of the temporary home, set by main before the tests run; trash() builds its expected paths
// from it.
QString g_home;
} // namespace

// Qt Test pairs a slot with the one of the same name ending in _data and runs it once for each row
// of that table.
class TestPlatformServices : public QObject {
    Q_OBJECT
private slots:
    void messageBoxAnswersThousandPlusIndex_data();
    void messageBoxAnswersThousandPlusIndex();
    void messageBoxModal();
    void alertPathsStayWhole_data();
    void alertPathsStayWhole();
    void alertTextsArePlain();
    void alertIconsResolve_data();
    void alertIconsResolve();
    void scriptedAlertPresenter();
    void scriptedFileDialogPresenter();
    void recordingSleeper();
    void trash();
    void withoutBusServicesFailGracefully();
    void networkMonitorForcedState();
    void networkMonitorProbe();
    void telemetryLogsUsageCategory();
    void utf8Locale();
};

// An answer is 1000 plus the button's index in the alert's list: "Never" stands third, at index 2,
// and gives 1002. An empty list still gets an OK button, which answers as index 0.
void TestPlatformServices::messageBoxAnswersThousandPlusIndex_data()
{
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<QString>("click");
    QTest::addColumn<int>("answer");
    QTest::newRow("first") << QStringList{"Delete", "Cancel"} << "Delete" << 1000;
    QTest::newRow("second") << QStringList{"Delete", "Cancel"} << "Cancel" << 1001;
    QTest::newRow("third") << QStringList{"Sync", "Later", "Never"} << "Never" << 1002;
    QTest::newRow("no buttons shows OK") << QStringList{} << "OK" << 1000;
}

void TestPlatformServices::messageBoxAnswersThousandPlusIndex()
{
    QFETCH(QStringList, buttons);
    QFETCH(QString, click);
    QFETCH(int, answer);
    QWidget window;
    window.show();
    Alert alert;
    alert.messageText = "Are you sure?";
    alert.informativeText = "This cannot be undone.";
    alert.buttons = buttons;
    alert.style = Alert::Style::Critical;
    // No button answers 0, so a callback that has not run cannot pass for an answer.
    int got = 0;
    AlertPresenter::current()->runSheet(alert, &window, [&](int r) { got = r; });
    QTRY_VERIFY(visibleMessageBox());
    QMessageBox *box = visibleMessageBox();
    QCOMPARE(box->text(), alert.messageText);
    // A sheet blocks only the window it belongs to, unlike the application-modal box that runModal
    // shows.
    QCOMPARE(box->windowModality(), Qt::WindowModal);
    QAbstractButton *button = buttonTitled(box, click);
    QVERIFY(button);
    button->click();
    QTRY_COMPARE(got, answer);
}

void TestPlatformServices::messageBoxModal()
{
    Alert alert;
    alert.messageText = "Quit anyway?";
    alert.buttons = QStringList{"Quit anyway", "Cancel"};
    // runModal returns only once it has an answer, so the click is queued beforehand and runs from
    // the event loop inside that call. "Cancel" is at index 1, hence the 1001 expected below.
    QTimer::singleShot(0, this, [] {
        QMessageBox *box = visibleMessageBox();
        if (box && box->windowModality() == Qt::ApplicationModal)
            buttonTitled(box, "Cancel")->click();
    });
    QCOMPARE(AlertPresenter::current()->runModal(alert), 1001);
}

void TestPlatformServices::alertPathsStayWhole_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("fits"); // on one line of the box
    QTest::newRow("a data folder") << "/root/.local/share/quillfen.Cinetrove" << true;
    QTest::newRow("a home's data folder") << "/home/somebody/.local/share/quillfen.Cinetrove" << true;
    QTest::newRow("a path longer than a line")
        << "/media/somebody/External/Movies/Collections/Science_Fiction_and_Fantasy/Archive/2019/"
           "quillfen.Cinetrove_with_a_name_that_goes_on_and_on"
        << false;
}

// A path in an alert's texts is never broken after its first slash, as a line may break after a
// slash that a letter follows: one that fits on a line stays whole on one line however the box
// wraps its text, a longer one breaks at its inner slashes and shows whole. What the box shows
// reads as the alert's texts.
void TestPlatformServices::alertPathsStayWhole()
{
    QFETCH(QString, path);
    QFETCH(bool, fits);
    QWidget window;
    window.show();
    Alert alert;
    alert.messageText =
        QStringLiteral("Expected a folder to store application data, found a file (%1).").arg(path);
    alert.informativeText = QStringLiteral("Cinetrove is already running with the catalog in “%1”, in "
                                           "another session or on another display. Quit it there before "
                                           "opening the catalog here.")
                                .arg(path);
    int got = 0;
    AlertPresenter::current()->runSheet(alert, &window, [&](int r) { got = r; });
    QTRY_VERIFY(visibleMessageBox());
    QMessageBox *box = visibleMessageBox();
    // The object names QMessageBox gives its two text labels, each paired with the text it has to
    // read as.
    const QList<std::pair<const char *, QString>> labels{
        {"qt_msgbox_label", alert.messageText}, {"qt_msgbox_informativelabel", alert.informativeText}};
    for (const auto &[name, text] : labels) {
        auto *label = box->findChild<QLabel *>(QLatin1String(name));
        QVERIFY2(label, name);
        const QString shown = label->text();
        // U+2060 is the word joiner, an invisible character that forbids a line break where it
        // stands. With the joiners taken out, the label must equal the alert's text, so nothing
        // else may be added, dropped or escaped.
        QCOMPARE(QString(shown).remove(QChar(0x2060)), text);
        // Where the path starts and ends in the shown text.
        const qsizetype start = shown.indexOf(u'/');
        // Counts off the path's characters in the shown text; a joiner moves end without lowering
        // left. If "/a/b" is shown with one joiner after its first slash, left goes 4, 3, 3, 2, 1,
        // 0 and end stops 5 past start. Taking the first slash as the start works because neither
        // text has one before the path.
        qsizetype end = start;
        for (qsizetype left = path.size(); left > 0; ++end)
            left -= shown.at(end) == QChar(0x2060) ? 0 : 1;
        QCOMPARE(QString(shown.mid(start, end - start)).remove(QChar(0x2060)), path);
        const QFontMetrics metrics(label->font());
        // Measured with the quotation marks and comma that cling to the path when a line wraps. On
        // a narrower line the path cannot be expected to stay whole.
        const int pathWidth = metrics.horizontalAdvance(QStringLiteral("“%1”,").arg(path));
        // The box's real width depends on font and style, so the text is laid out at 83 widths,
        // from 120 to 694 pixels in steps of 7; a single width could miss a bad break.
        for (int width = 120; width <= 700; width += 7) {
            QTextLayout layout(shown, label->font());
            QTextOption option;
            // WordWrap breaks only where the text allows a break. A piece with no such place runs
            // past the line's width instead of being split, which the natural width check below
            // detects.
            option.setWrapMode(QTextOption::WordWrap);
            layout.setTextOption(option);
            layout.beginLayout();
            const QString at =
                QStringLiteral("%1 at %2 pixels").arg(QLatin1String(name), QString::number(width));
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(width);
                // The line covers the characters from "from" up to but not including "to", in the
                // same indexes as start and end. A "to" of start + 1 is a break right after the
                // first slash, and start + 2 one after the slash and a joiner.
                const qsizetype from = line.textStart(), to = from + line.textLength();
                // Never "/" alone at a line's end, the rest of the path on the next.
                QVERIFY2(to != start + 1 && to != start + 2, qPrintable(at));
                // Each line must end before the path, begin after it or hold all of it. With the
                // path at 10 to 40, a line from 0 to 45 passes, while one from 0 to 25 ends inside
                // the path and fails.
                if (fits && width >= pathWidth)
                    QVERIFY2(to <= start || from >= end || (from <= start && to >= end), qPrintable(at));
                // The long path has to break at its inner slashes: a line wider than the width it
                // was given would be cut off in the box.
                if (!fits && width >= 450)
                    QVERIFY2(line.naturalTextWidth() <= width, qPrintable(at));
            }
            layout.endLayout();
        }
    }
    buttonTitled(box, QStringLiteral("OK"))->click();
    QTRY_COMPARE(got, 1000);
}

// An alert's texts are shown as they are: markup in a name from disk or the web is never rendered.
void TestPlatformServices::alertTextsArePlain()
{
    QWidget window;
    window.show();
    Alert alert;
    alert.messageText = QStringLiteral("The file “<b>Night</b> <img src=x>.mkv” could not be read.");
    alert.informativeText = QStringLiteral("It lies in “/srv/<i>Movies</i> & <u>More</u>”.");
    int got = 0;
    AlertPresenter::current()->runSheet(alert, &window, [&](int r) { got = r; });
    QTRY_VERIFY(visibleMessageBox());
    QMessageBox *box = visibleMessageBox();
    for (const char *name : {"qt_msgbox_label", "qt_msgbox_informativelabel"}) {
        auto *label = box->findChild<QLabel *>(QLatin1String(name));
        QVERIFY2(label, name);
        // QLabel's default, AutoText, would take these tags for rich text and render them.
        QCOMPARE(label->textFormat(), Qt::PlainText);
        // The angle bracket must still be in the label's text, which shows that the markup was
        // neither stripped nor escaped on the way.
        QVERIFY2(label->text().remove(QChar(0x2060)).contains(QLatin1String("<")), name);
    }
    buttonTitled(box, QStringLiteral("OK"))->click();
    QTRY_COMPARE(got, 1000);
}

void TestPlatformServices::alertIconsResolve_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("resolves");
    // Every icon name the program's alerts ask for, and one nobody has.
    for (const char *name : {"trakt", "backup", "user-trash"})
        QTest::newRow(name) << QString::fromLatin1(name) << true;
    QTest::newRow("unknown") << QStringLiteral("no-such-icon-anywhere") << false;
}

void TestPlatformServices::alertIconsResolve()
{
    QFETCH(QString, name);
    QFETCH(bool, resolves);
    // An icon object can exist with nothing to paint, so the name counts as resolved only if it
    // yields a pixmap.
    QCOMPARE(!AlertPresenter::iconNamed(name).pixmap(64, 64).isNull(), resolves);

    QWidget window;
    window.show();
    Alert alert;
    alert.messageText = QStringLiteral("Icon");
    // The style is left at its default, which the box shows as a warning when the name finds no
    // icon.
    alert.iconName = name;
    int got = 0;
    AlertPresenter::current()->runSheet(alert, &window, [&](int r) { got = r; });
    QTRY_VERIFY(visibleMessageBox());
    QMessageBox *box = visibleMessageBox();
    // An icon the alert names replaces the style's own; an unknown one leaves the style's.
    QCOMPARE(box->icon(), resolves ? QMessageBox::NoIcon : QMessageBox::Warning);
    // A QMessageBox given a pixmap of its own reports NoIcon, while a standard icon also fills
    // iconPixmap, so there must be a picture in both cases.
    QVERIFY(!box->iconPixmap().isNull());
    buttonTitled(box, QStringLiteral("OK"))->click();
    QTRY_COMPARE(got, 1000);
}

void TestPlatformServices::scriptedAlertPresenter()
{
    // Kept to check that the end of the scope below puts the earlier presenter back.
    AlertPresenter *before = AlertPresenter::current();
    {
        ScriptedAlertPresenter scripted;
        QCOMPARE(AlertPresenter::current(), &scripted);
        // Answers are used in the order they are queued. The number goes to the first alert as it
        // is; the title is looked up in the second alert's own buttons, where "Proceed anyway" is
        // at index 1 and so gives 1001.
        scripted.enqueueAnswer(1001);
        scripted.enqueueButton("Proceed anyway");
        Alert a;
        a.messageText = "first";
        a.buttons = {"Delete", "Cancel"};
        int sheetAnswer = 0;
        AlertPresenter::current()->runSheet(a, nullptr, [&](int r) { sheetAnswer = r; });
        QCOMPARE(sheetAnswer, 0); // a sheet answers later, like a real one
        QTRY_COMPARE(sheetAnswer, 1001);
        Alert b;
        b.messageText = "second";
        b.buttons = {"Cancel", "Proceed anyway"};
        QCOMPARE(AlertPresenter::current()->runModal(b), 1001);
        QCOMPARE(scripted.shown().size(), 2);
        QCOMPARE(scripted.shown().at(0).alert.messageText, QString("first"));
        QVERIFY(scripted.shown().at(0).sheet);
        QVERIFY(!scripted.shown().at(1).sheet);
        // The sheet and the modal call have each used up one answer.
        QCOMPARE(scripted.pendingAnswers(), 0);
    }
    QCOMPARE(AlertPresenter::current(), before);
}

void TestPlatformServices::scriptedFileDialogPresenter()
{
    // Open and save answers are queued separately, and so are the records of the options shown.
    // The sheet's choice is polled for because it comes through a callback, while runSaveModal
    // returns its answer directly.
    ScriptedFileDialogPresenter scripted;
    scripted.enqueueOpenAnswer({"/tmp/Movies"});
    scripted.enqueueSaveAnswer(QString());
    OpenPanelOptions open;
    open.prompt = "Scan for media files";
    QStringList chosen;
    FileDialogPresenter::current()->runOpenSheet(open, nullptr, [&](const QStringList &p) { chosen = p; });
    QTRY_COMPARE(chosen, QStringList{"/tmp/Movies"});
    SavePanelOptions save;
    save.defaultName = "backup.zip";
    QVERIFY(FileDialogPresenter::current()->runSaveModal(save).isEmpty());
    QCOMPARE(scripted.openShown().first().prompt, QString("Scan for media files"));
    QCOMPARE(scripted.saveShown().first().defaultName, QString("backup.zip"));
}

void TestPlatformServices::recordingSleeper()
{
    Sleeper *real = Sleeper::current();
    {
        RecordingSleeper sleeper;
        QCOMPARE(Sleeper::current(), &sleeper);
        // Called through current(), the way other code reaches the sleeper. The waits are kept in
        // call order and add up to 3000 + 500 = 3500.
        Sleeper::current()->sleep(3000);
        Sleeper::current()->sleep(500);
        QCOMPARE(sleeper.waits(), (QList<int>{3000, 500}));
        QCOMPARE(sleeper.totalMs(), 3500);
    }
    QCOMPARE(Sleeper::current(), real);
}

void TestPlatformServices::trash()
{
    // The same folder that main puts in XDG_DATA_HOME, so the trash lies in its Trash folder, with
    // the trashed files themselves under files.
    const QString dataHome = g_home + "/.local/share";
    QDir().mkpath(dataHome);
    // Made inside the home so that file and trash share a filesystem; a file on another volume may
    // go to a trash folder on that volume instead.
    QTemporaryDir dir(g_home + "/work-XXXXXX");
    const QString file = dir.filePath("gone.txt");
    {
        // The scope closes the file, and so writes it out, before it is moved.
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    QString error;
    QVERIFY2(Trash::moveToTrash(file, &error), qPrintable(error));
    QVERIFY(!QFile::exists(file));
    QVERIFY(QFile::exists(dataHome + "/Trash/files/gone.txt"));

    // Has to be announced before the call that logs it. The test also fails if the warning never
    // comes, so a missing file must be logged as well as returned as an error.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Error moveToTrash"));
    QVERIFY(!Trash::moveToTrash(dir.filePath("missing.txt"), &error));
    QVERIFY(!error.isEmpty());
}

void TestPlatformServices::withoutBusServicesFailGracefully()
{
    // main clears only the session bus address, so a system bus may still be there, and with it
    // the failures expected below would not be certain.
    if (QDBusConnection::systemBus().isConnected() || QDBusConnection::sessionBus().isConnected())
        QSKIP("a D-Bus bus is present");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Could not create power assertion"));
    // An id of 0 means that no assertion was made.
    QCOMPARE(PowerAssertion::current()->create("NoIdleSleepAssertion", "Cinetrove is busy with indexing"),
             0u);
    // There is no result to compare here: releasing the 0 id, and setting and clearing the badge,
    // only have to return normally without a bus.
    PowerAssertion::current()->release(0);
    DockBadge::current()->setBadgeLabel("3");
    DockBadge::current()->setBadgeLabel(QString());
}

void TestPlatformServices::networkMonitorForcedState()
{
    NetworkMonitor monitor;
    // A monitor counts as reachable from the outset, before it is started.
    QVERIFY(monitor.isReachable());
    QSignalSpy up(&monitor, &NetworkMonitor::reachable);
    QSignalSpy down(&monitor, &NetworkMonitor::unreachable);
    QList<bool> notified;
    QObject context;
    // The notification's object carries the new state as a bool.
    NotificationCenter::defaultCenter()->addObserver(
        NetworkMonitor::ChangedNotification, &context,
        [&](const Notification &n) { notified.append(n.object.toBool()); });
    monitor.setForcedReachability(false);
    // Repeating the same state must tell nobody: three calls give one unreachable signal, one
    // reachable signal and the notifications false, true.
    monitor.setForcedReachability(false);
    QVERIFY(!monitor.isReachable());
    monitor.setForcedReachability(true);
    QCOMPARE(down.size(), 1);
    QCOMPARE(up.size(), 1);
    QCOMPARE(notified, (QList<bool>{false, true}));
}

void TestPlatformServices::networkMonitorProbe()
{
    // Held by pointer so that the test can close the server midway and open another.
    auto server = std::make_unique<QTcpServer>();
    QVERIFY(server->listen(QHostAddress::LocalHost));
    // listen picks a free port, so the address is built from the one it got.
    const QString host = QStringLiteral("http://127.0.0.1:%1").arg(server->serverPort());
    NetworkMonitor monitor;
    // With the system backend off, the state depends on probing this server.
    monitor.setUseSystemBackend(false);
    monitor.setProbeInterval(100);
    QSignalSpy down(&monitor, &NetworkMonitor::unreachable);
    QSignalSpy up(&monitor, &NetworkMonitor::reachable);
    monitor.start(host);
    QTest::qWait(50);
    QVERIFY(monitor.isReachable());
    server.reset(); // the host stops answering
    QTRY_VERIFY(!monitor.isReachable());
    // Several probes may fail while the server is gone, but the signal marks the change and must
    // have come once.
    QCOMPARE(down.size(), 1);
    server = std::make_unique<QTcpServer>();
    // Takes the first server's port again, read back from the address, because the monitor keeps
    // probing that one.
    QVERIFY(server->listen(QHostAddress::LocalHost, QUrl(host).port()));
    QTRY_VERIFY(monitor.isReachable());
    QCOMPARE(up.size(), 1);
    monitor.stop();
}

// At file level because a Qt message handler is a plain function and cannot capture a local list.
static QStringList g_usage;
// Keeps the platform category's messages that begin with "usage " and drops everything else while
// it is installed. The category pointer may be null, so it is tested first.
static void captureUsage(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    if (context.category && QByteArray(context.category) == "cinetrove.platform" &&
        message.startsWith("usage "))
        g_usage.append(message);
}

void TestPlatformServices::telemetryLogsUsageCategory()
{
    const auto previous = qInstallMessageHandler(captureUsage);
    Telemetry::start("quillfen.Cinetrove");
    Telemetry::trackEvent("Scan started", {{"files", 3}});
    // Put back before the checks: a failed QCOMPARE returns at once and would leave captureUsage
    // in place for the tests that follow.
    qInstallMessageHandler(previous);
    // start logs a usage line of its own, so the event is at index 1.
    QCOMPARE(g_usage.size(), 2);
    QVERIFY(g_usage.at(1).contains("Scan started"));
    QVERIFY(g_usage.at(1).contains("\"files\":3"));
}

void TestPlatformServices::utf8Locale()
{
    // LC_ALL outranks LANG and the other LC_ variables, so this forces a locale that is not UTF-8.
    qputenv("LC_ALL", "C");
    ensureUtf8Locale();
    // nl_langinfo reads the locale in force in the process, not the environment, so it shows that
    // the switch really took place.
    QCOMPARE(QByteArray(nl_langinfo(CODESET)), QByteArray("UTF-8"));
    qunsetenv("LC_ALL");
}

int main(int argc, char **argv)
{
    // Declared first and so destroyed last: the folder outlives the application and the test
    // object.
    QTemporaryDir home;
    g_home = home.path();
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/.local/share").toUtf8());
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    QApplication app(argc, argv);
    installDesktopPresenters();
    TestPlatformServices test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_platformservices.moc"
