/*
 * Builds two small windows, one with facts about the program and one with a list of news entries,
 * and supplies the name and version strings they show. Each constructor creates its widgets and
 * ends with windowDidLoad(), which fills them. News entries travel from a JSON resource through
 * readEntries() and setContent() to reloadData(), which builds one row widget per entry, and
 * layoutRows() then fits the heights to the list's width. The windows have no parent widget, so
 * the controllers delete them.
 */
#include "mainwindow/QRVInfoWindows.h"
#include "mainwindow/QRVMainWindowLog.h"

#include "core/QRVCommonLinks.h"
#include "desktop/WindowFrames.h"
#include "mainwindow/QRVAppDelegate.h"
#include "mainwindow/QRVIcons.h"
#include "mainwindow/QRVMainFormController.h"
#include "mainwindow/QRVToolbarWindow.h"
#include "platform/UserDefaults.h"
#include "resources/Resources.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QListWidget>
#include <QLoggingCategory>
#include <QPushButton>
#include <QShortcut>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Finds a part of a row by its tag property; the first match wins, and null means there is none. A
// widget without the property reads as 0, so tags have to start at 1. Rows use 1 for the
// description, 2 for the title, 3 for the link, 4 for the icon and 5 for the version.
QWidget *child(QWidget *row, int tag)
{
    for (QWidget *w : row->findChildren<QWidget *>())
        if (w->property("tag").toInt() == tag)
            return w;
    return nullptr;
}

QLabel *wrappingLabel(int tag)
{
    auto *l = new QLabel;
    l->setProperty("tag", tag);
    l->setWordWrap(true);
    // Markup in the text is shown as typed instead of being interpreted.
    l->setTextFormat(Qt::PlainText);
    return l;
}

} // namespace

// ---- Bundle facts ----

QString QRVBundleInfo::displayName()
{
    const QString display = QGuiApplication::applicationDisplayName();
    return display.isEmpty() ? QCoreApplication::applicationName() : display;
}

// The full version is also the key under which the choice not to show the news window is stored,
// so a change in its form makes earlier choices go unfound.
QString QRVBundleInfo::buildVersion()
{
    return QCoreApplication::applicationVersion();
}

QString QRVBundleInfo::shortVersion()
{
    // Keeps the first two parts: 2.5.1 gives 2.5, and a version without a dot is returned whole.
    return buildVersion().section(QLatin1Char('.'), 0, 1);
}

QString QRVBundleInfo::copyright()
{
    return QStringLiteral("Copyright © 2026 quillfen. All rights reserved.");
}

// ---- About ----

VizozaAboutController::VizozaAboutController(QObject *parent) : QObject(parent)
{
    // A top-level window without a parent: QObject ownership does not reach it, so the destructor
    // has to delete it.
    m_window = new QWidget(nullptr, Qt::Window);
    m_window->setObjectName(QStringLiteral("VizozaAboutController"));
    auto *layout = new QVBoxLayout(m_window);
    layout->setContentsMargins(30, 24, 30, 20);
    layout->setSpacing(8);
    // Called ahead of each use of a :/ path in this code; keep that order.
    resources::init();
    // The program's icon above its name: the desktop's, else the one the program carries.
    QIcon appIcon = QApplication::windowIcon();
    if (appIcon.isNull())
        appIcon = QIcon(QStringLiteral(":/cinetrove.svg"));
    applicationIcon = new QLabel(m_window);
    applicationIcon->setObjectName(QStringLiteral("applicationIcon"));
    // Rendered for the window's pixel ratio: at a ratio of 2, a 64-pixel icon asks for 128 device
    // pixels and stays sharp.
    applicationIcon->setPixmap(appIcon.pixmap(QSize(64, 64), m_window->devicePixelRatioF()));
    applicationIcon->setAlignment(Qt::AlignHCenter);
    layout->addWidget(applicationIcon);
    applicationField = new QLabel;
    QFont big = applicationField->font();
    big.setPointSizeF(big.pointSizeF() * 1.8);
    big.setBold(true);
    applicationField->setFont(big);
    versionField = new QLabel;
    copyrightField = new QLabel;
    QFont small = copyrightField->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    copyrightField->setFont(small);
    websiteButton = new QPushButton(QStringLiteral("quillfen.com"));
    websiteButton->setFlat(true);
    websiteButton->setCursor(Qt::PointingHandCursor);
    connect(websiteButton, &QPushButton::clicked, this, [this] { openWebsite(); });
    for (QLabel *l : {applicationField, versionField, copyrightField}) {
        l->setAlignment(Qt::AlignHCenter);
        layout->addWidget(l);
    }
    layout->addWidget(websiteButton, 0, Qt::AlignHCenter);
    auto *buttons = new QHBoxLayout;
    auto *ack = new QPushButton(QStringLiteral("Acknowledgements"));
    connect(ack, &QPushButton::clicked, this, [this] { openAcknowledgements(); });
    auto *eula = new QPushButton(QStringLiteral("Licence"));
    connect(eula, &QPushButton::clicked, this, [this] { openEula(); });
    buttons->addStretch();
    buttons->addWidget(ack);
    buttons->addWidget(eula);
    buttons->addStretch();
    layout->addSpacing(8);
    layout->addLayout(buttons);
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), m_window);
    connect(escape, &QShortcut::activated, this, [this] { closeWindow(); });
    // Comes last, because it writes into the fields created above and measures the finished
    // layout.
    windowDidLoad();
}

VizozaAboutController::~VizozaAboutController()
{
    delete m_window;
}

void VizozaAboutController::windowDidLoad()
{
    QPalette p = m_window->palette();
    // Background and text colour are set together; the light text of a dark desktop theme would be
    // unreadable on white.
    p.setColor(QPalette::Window, Qt::white);
    p.setColor(QPalette::WindowText, QColor(0x20, 0x20, 0x20));
    m_window->setPalette(p);
    m_window->setAutoFillBackground(true);
    m_applicationName = QRVBundleInfo::displayName();
    m_window->setWindowTitle(QStringLiteral("About %1").arg(m_applicationName));
    applicationField->setText(m_applicationName);
    versionField->setText(QStringLiteral("Version %1 (Build %2)")
                              .arg(QRVBundleInfo::shortVersion(), QRVBundleInfo::buildVersion()));
    copyrightField->setText(QRVBundleInfo::copyright());
    // Has to follow the texts, which determine the size hint. The width is at least 340: a hint of
    // 300 by 280 gives 340 by 280, while 400 by 280 stays as it is.
    m_window->setFixedSize(m_window->sizeHint().expandedTo(QSize(340, 0)));
}

void VizozaAboutController::showWindow(const QWidget *over)
{
    WindowFrames::showOver(m_window, over);
}

void VizozaAboutController::closeWindow()
{
    // Closing only hides the window, as nothing here sets it to be deleted on close, so
    // showWindow() can bring it back.
    m_window->close();
}

void VizozaAboutController::openWebsite()
{
    if (auto *app = QRVAppDelegate::current())
        app->openWebsite();
    else
        QRVCommon::Links::openUrl(QRVAppDelegate::makerUrl(QString()), m_window);
}

void VizozaAboutController::openResourceText(const QString &resource, const QString &fileName,
                                             QWidget *parentWindow)
{
    resources::init();
    // The desktop opens files, not resources: the text is written to the cache first.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(fileName);
    // QFile::copy() does not overwrite, so a copy from an earlier call has to go first; if it
    // cannot be removed, the copy below fails and nothing is opened.
    QFile::remove(path);
    if (!QFile::copy(resource, path)) {
        qCWarning(lcMainWindow).noquote() << "Error openResourceText: cannot write" << path;
        return;
    }
    // A file copied out of Qt resources is read-only; some platforms need write access before a
    // later call can remove it.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    QRVCommon::Links::openUrl(QUrl::fromLocalFile(path), parentWindow);
}

void VizozaAboutController::openAcknowledgements()
{
    openResourceText(QStringLiteral(":/Acknowledgements.html"), QStringLiteral("Acknowledgements.html"),
                     m_window);
}

void VizozaAboutController::openEula()
{
    openResourceText(QStringLiteral(":/EULA.html"), QStringLiteral("EULA.html"), m_window);
}

// ---- What's New ----

QRVWhatsNewController::QRVWhatsNewController(QObject *parent) : QObject(parent)
{
    m_window = new QWidget(nullptr, Qt::Window);
    m_window->setObjectName(QStringLiteral("QRVWhatsNewController"));
    m_window->setWindowTitle(QStringLiteral("What's New"));
    m_window->setWindowModality(Qt::ApplicationModal);
    m_window->resize(560, 520);
    auto *layout = new QVBoxLayout(m_window);
    auto *heading = new QLabel(QStringLiteral("What's New in %1").arg(QRVBundleInfo::displayName()));
    QFont big = heading->font();
    big.setPointSizeF(big.pointSizeF() * 1.5);
    big.setBold(true);
    heading->setFont(big);
    versionLabel = new QLabel;
    auto *top = new QHBoxLayout;
    top->addWidget(heading);
    top->addStretch();
    top->addWidget(versionLabel);
    layout->addLayout(top);
    m_whatsNewTableView = new QListWidget;
    m_whatsNewTableView->setSelectionMode(QAbstractItemView::NoSelection);
    m_whatsNewTableView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_whatsNewTableView->setFocusPolicy(Qt::NoFocus);
    m_whatsNewTableView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Kept from here on: the filter compares with it and calls nothing on a list being destroyed.
    m_whatsNewViewport = m_whatsNewTableView->viewport();
    m_whatsNewViewport->installEventFilter(this);
    layout->addWidget(m_whatsNewTableView, 1);
    auto *bottom = new QHBoxLayout;
    hideThisWindowCheckBox = new QCheckBox(QStringLiteral("Don't show again for this version"));
    // setChecked() does not emit clicked, so presetting the box in runModal() stores nothing.
    connect(hideThisWindowCheckBox, &QCheckBox::clicked, this, [this] { handleCheck(); });
    auto *close = new QPushButton(QStringLiteral("Close"));
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, [this] { closeWindow(); });
    bottom->addWidget(hideThisWindowCheckBox);
    bottom->addStretch();
    bottom->addWidget(close);
    layout->addLayout(bottom);
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), m_window);
    connect(escape, &QShortcut::activated, this, [this] { closeWindow(); });
    windowDidLoad();
}

QRVWhatsNewController::~QRVWhatsNewController()
{
    // The list's end sends its viewport events this filter must not see half destroyed.
    m_whatsNewViewport->removeEventFilter(this);
    delete m_window;
}

void QRVWhatsNewController::windowDidLoad()
{
    // Colour and version are set before setContent(), because building the rows reads both.
    m_themeColor = QColor(93, 33, 130);
    m_version = QRVBundleInfo::shortVersion();
    versionLabel->setText(QStringLiteral("Version %1").arg(m_version));
    QPalette p = versionLabel->palette();
    p.setColor(QPalette::WindowText, m_themeColor);
    versionLabel->setPalette(p);
    setContent(readEntries());
}

// An unreadable or malformed resource is logged and gives an empty list, so the window then has no
// rows. Text that is not valid JSON ends in the second branch, because the parsed document is then
// null and not an array.
QVariantList QRVWhatsNewController::readEntries(const QString &resource)
{
    resources::init();
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcMainWindow).noquote() << "Error readEntries: cannot read" << resource;
        return {};
    }
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    if (!doc.isArray()) {
        qCWarning(lcMainWindow).noquote() << "Error readEntries: not a list" << resource;
        return {};
    }
    return doc.array().toVariantList();
}

void QRVWhatsNewController::setContent(const QVariantList &entries)
{
    m_contentArray = entries;
    reloadData();
}

void QRVWhatsNewController::reloadData()
{
    // The items are deleted and their row widgets go with them, so pointers from rowView() must
    // not be kept across a reload.
    m_whatsNewTableView->clear();
    for (int row = 0; row < numberOfRows(); ++row) {
        QWidget *view = getRowView(row, true);
        const QVariantMap entry = m_contentArray.at(row).toMap();
        if (auto *title = qobject_cast<QLabel *>(child(view, 2)))
            title->setText(entry.value(QStringLiteral("title")).toString());
        if (auto *version = qobject_cast<QLabel *>(child(view, 5))) {
            const QString v = entry.value(QStringLiteral("version")).toString();
            // Entries of the running version get no label: with m_version at 2.5, an entry marked
            // 2.5 stays blank and one marked 2.4 shows "Version 2.4".
            version->setText(v == m_version ? QString() : QStringLiteral("Version %1").arg(v));
        }
        // A name unknown to QRVIcons gives an empty picture; the label's fixed size keeps the
        // texts aligned.
        if (auto *icon = qobject_cast<QLabel *>(child(view, 4)))
            icon->setPixmap(QRVIcons::named(entry.value(QStringLiteral("icon")).toString()).pixmap(32, 32));
        // The item has to be in the list before a widget can be set for it; the list then owns the
        // widget.
        auto *item = new QListWidgetItem(m_whatsNewTableView);
        m_whatsNewTableView->setItemWidget(item, view);
    }
    // Runs after the texts are set, as the row heights depend on them.
    layoutRows();
}

void QRVWhatsNewController::layoutRows()
{
    // Before the window is first shown the viewport may not have its real width yet; at 100 or
    // less, 520 is assumed, and a later resize corrects it.
    const int width =
        m_whatsNewTableView->viewport()->width() > 100 ? m_whatsNewTableView->viewport()->width() : 520;
    for (int row = 0; row < m_whatsNewTableView->count(); ++row) {
        QListWidgetItem *item = m_whatsNewTableView->item(row);
        QWidget *view = m_whatsNewTableView->itemWidget(item);
        // Rows that already have this width are skipped. A fresh item has no size hint, so its
        // first pass is computed; a text changed afterwards at the same width would not be
        // measured again.
        if (!view || (view->width() == width && item->sizeHint().width() == width))
            continue;
        view->setFixedWidth(width);
        // The row's height fits its text at the table's width.
        QLayout *l = view->layout();
        item->setSizeHint(
            QSize(width, l->hasHeightForWidth() ? l->totalHeightForWidth(width) : view->sizeHint().height()));
    }
}

bool QRVWhatsNewController::eventFilter(QObject *watched, QEvent *event)
{
    // The viewport also resizes when the vertical scroll bar comes or goes. The event still
    // reaches it, since the base class returns false.
    if (watched == m_whatsNewViewport && event->type() == QEvent::Resize)
        layoutRows();
    return QObject::eventFilter(watched, event);
}

QWidget *QRVWhatsNewController::rowView(int row) const
{
    QListWidgetItem *item = m_whatsNewTableView->item(row);
    // A row outside the list gives a null item and so a null result.
    return item ? m_whatsNewTableView->itemWidget(item) : nullptr;
}

// Builds one row without a parent; the caller has to put it in a list or delete it. Description
// and link are filled here, while title, version and icon stay empty until reloadData() sets them.
// A row number out of range reads as an empty entry. With initButtonLink false the link gets
// neither its style nor an action.
QWidget *QRVWhatsNewController::getRowView(int row, bool initButtonLink)
{
    const QVariantMap entry = m_contentArray.value(row).toMap();
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("whatsNewItem"));
    auto *layout = new QHBoxLayout(view);
    layout->setContentsMargins(8, 8, 8, 8);
    auto *icon = new QLabel;
    icon->setProperty("tag", 4);
    icon->setFixedSize(32, 32);
    layout->addWidget(icon, 0, Qt::AlignTop);
    auto *column = new QVBoxLayout;
    auto *titleRow = new QHBoxLayout;
    QLabel *title = wrappingLabel(2);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    QLabel *version = wrappingLabel(5);
    // Kept on one line, so the version holds its width while the title takes the rest and wraps.
    version->setWordWrap(false);
    titleRow->addWidget(title, 1);
    titleRow->addWidget(version);
    column->addLayout(titleRow);
    QLabel *text = wrappingLabel(1);
    // A backslash followed by n in the resource text is a line break.
    text->setText(entry.value(QStringLiteral("description"))
                      .toString()
                      .replace(QStringLiteral("\\n"), QStringLiteral("\n")));
    column->addWidget(text);
    auto *link = new QPushButton;
    link->setProperty("tag", 3);
    link->setFlat(true);
    link->setCursor(Qt::PointingHandCursor);
    const QString linkText = entry.value(QStringLiteral("link")).toString();
    link->setText(linkText);
    link->setVisible(!linkText.isEmpty());
    if (initButtonLink && !linkText.isEmpty()) {
        QFont f = link->font();
        f.setUnderline(true);
        link->setFont(f);
        link->setStyleSheet(
            QStringLiteral("QPushButton { color: %1; text-align: left; border: none; padding: 0; }")
                .arg(m_themeColor.name()));
        const QString action = entry.value(QStringLiteral("action")).toString();
        if (action == QLatin1String("supportpage")) {
            connect(link, &QPushButton::clicked, this, [this] { openSupportPage(); });
        } else if (action == QLatin1String("help")) {
            connect(link, &QPushButton::clicked, this, [this] { openHelpPage(); });
        } else if (action == QLatin1String("newspage")) {
            // The address travels in the button's accessible description, where openNewsPage()
            // reads it back.
            link->setAccessibleDescription(entry.value(QStringLiteral("url")).toString());
            connect(link, &QPushButton::clicked, this, [this, link] { openNewsPage(link); });
        }
    }
    column->addWidget(link, 0, Qt::AlignLeft);
    layout->addLayout(column, 1);
    return view;
}

void QRVWhatsNewController::setMainFormController(QRVMainFormController *controller)
{
    m_mainFormController = controller;
}

void QRVWhatsNewController::runModal()
{
    hideThisWindowCheckBox->setChecked(UserDefaults::standard()->boolForKey(QRVBundleInfo::buildVersion()));
    WindowFrames::showOver(m_window, m_mainFormController ? m_mainFormController->window() : nullptr);
    // Rows built earlier are kept while their number matches the data.
    if (m_whatsNewTableView->count() != numberOfRows() || numberOfRows() == 0)
        reloadData();
}

void QRVWhatsNewController::closeWindow()
{
    m_window->close();
}

void QRVWhatsNewController::handleCheck()
{
    // Stored under the full version: a choice made in 2.5.1 does not count in 2.5.2, though both
    // are shown as 2.5. Unticking stores false.
    UserDefaults::standard()->setBool(QRVBundleInfo::buildVersion(), hideThisWindowCheckBox->isChecked());
}

void QRVWhatsNewController::openHelpPage()
{
    if (auto *app = QRVAppDelegate::current())
        app->openHelpPage();
}

void QRVWhatsNewController::openSupportPage()
{
    if (auto *app = QRVAppDelegate::current())
        app->openSupportPage();
}

void QRVWhatsNewController::openNewsPage(QPushButton *sender)
{
    // An address in the entry has priority; with none, or without a sender, the delegate's news
    // page is opened.
    const QString url = sender ? sender->accessibleDescription() : QString();
    if (!url.isEmpty())
        QRVCommon::Links::openUrl(QUrl(url), m_window);
    else if (auto *app = QRVAppDelegate::current())
        app->openNewsPage();
}
