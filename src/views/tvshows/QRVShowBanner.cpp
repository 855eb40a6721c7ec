/*
 * Turns a selected show or season into a banner image and opens or closes the strip that draws it.
 * updateBanner() takes a stored address or gets one from a fan-art answer, where
 * handleDictionary() picks and stores it. loadImageLink() then reads the cached file or has
 * download() fetch it, and loadImageFile() puts the image in place and animates the height. Work
 * that returns late is checked against two marks: m_generation for fan-art answers,
 * m_currentBanner for images. An empty address given to loadImageLink() is the common way to close
 * the banner.
 */
#include "views/tvshows/QRVShowBanner.h"

#include "core/QRVCommonAlerts.h"
#include "core/QRVCommonImages.h"
#include "core/QRVCommonState.h"
#include "core/Season.h"
#include "core/Show.h"
#include "platform/Dispatch.h"
#include "platform/ServiceConfig.h"
#include "platform/UrlSession.h"
#include "platform/UserDefaults.h"
#include "store/Context.h"
#include "tmdb/QRVCommonTMDb.h"
#include "views/sheets/QRVShowSelectionController.h"
#include "views/tvshows/QRVShowsLogging.h"

#include <QActionGroup>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QJsonArray>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QSaveFile>
#include <QUrl>
#include <QVariantAnimation>

namespace {

const QString showBannerKey = QStringLiteral("showBanner");
const QString grayscaleKey = QStringLiteral("showBannerInGrayscale");
const QString bannerSizeKey = QStringLiteral("bannerSize");
constexpr int animationMs = 200;

UserDefaults *defaults()
{
    return UserDefaults::standard();
}

// Trailing slashes of the host are cut, so the path begins with exactly one. The two-argument
// arg() replaces both places in one pass, so a percent sign in an encoded value is not taken for a
// placeholder, and the host is joined on only afterwards.
QUrl fanartShowUrl(const QString &tvdbId)
{
    QString host = ServiceConfig::fanartApiHost();
    while (host.endsWith(u'/'))
        host.chop(1);
    return QUrl(host + QStringLiteral("/v3/tv/%1?api_key=%2")
                           .arg(QRVCommon::TMDb::encodeQueryValue(tvdbId),
                                QRVCommon::TMDb::encodeQueryValue(QRVCommon::TMDb::apiFanartKey())));
}

bool isWebAddress(const QString &address)
{
    const QUrl url(address, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty() &&
           (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
}

// A text field of a fan-art entry that may come as a number.
QString fieldText(const QJsonObject &entry, const char *key)
{
    // A season given as the number 3 and one given as the text "3" both come out as "3", which
    // lets pickEntry() compare plain strings. A missing field gives an empty string.
    const QJsonValue v = entry.value(QLatin1String(key));
    return v.isDouble() ? QString::number(v.toInteger()) : v.toString();
}

// Writes the bytes under target through a temporary file renamed into place.
bool storeBannerFile(const QString &target, const QByteArray &bytes)
{
    // The target is replaced only by commit(). When an earlier step fails, QSaveFile discards its
    // temporary file and a former target stays as it was.
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        qCWarning(lcShows).noquote() << "Could not store the banner" << target << file.errorString();
        return false;
    }
    return true;
}

} // namespace

QRVShowBanner::QRVShowBanner(store::Context *context, QWidget *parent) : QWidget(parent), m_context(context)
{
    // Starts closed: height 0 is the state from which animateHeight() opens. The vertical policy
    // is Fixed because the height is set here and not by the layout, while the width follows the
    // layout whatever the size hint says.
    setFixedHeight(0);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_grayscale = defaults()->boolForKey(grayscaleKey);
    buildMenu();
}

QRVShowBanner::~QRVShowBanner() = default;

void QRVShowBanner::buildMenu()
{
    m_menu = new QMenu(this);
    m_menu->addAction(QStringLiteral("Choose Banner\u2026"), this, &QRVShowBanner::openBannerSelector);
    m_sizeMenu = m_menu->addMenu(QStringLiteral("Banner Size"));
    auto *group = new QActionGroup(m_sizeMenu);
    for (int percent : {100, 75, 50, 25}) {
        QAction *item = m_sizeMenu->addAction(QStringLiteral("%1 %").arg(percent));
        item->setCheckable(true);
        item->setData(percent);
        group->addAction(item);
        connect(item, &QAction::triggered, this, [this, percent] { bannerSizeSelected(percent); });
    }
    // The item of the current size carries the mark (0 reads as 100).
    connect(m_sizeMenu, &QMenu::aboutToShow, this, [this] {
        // Read at each opening of the submenu, so a size changed elsewhere is marked correctly.
        int size = defaults()->integerForKey(bannerSizeKey);
        if (size == 0)
            size = 100;
        for (QAction *item : m_sizeMenu->actions())
            item->setChecked(item->data().toInt() == size);
    });
    QAction *grey = m_menu->addAction(QStringLiteral("Grey-Scale Banner"));
    grey->setCheckable(true);
    // setChecked() does not emit triggered, so bringing the mark up to date does not write the
    // default back.
    connect(m_menu, &QMenu::aboutToShow, grey,
            [grey] { grey->setChecked(defaults()->boolForKey(grayscaleKey)); });
    connect(grey, &QAction::triggered, this, [this](bool on) {
        defaults()->setBool(grayscaleKey, on);
        updateBannerFilters();
    });
}

// ---- Which banner ----

void QRVShowBanner::updateBanner(store::ManagedObject *object)
{
    // Counted up before any early return, so that an answer still on its way is outdated even when
    // the new object is null, has a stored address or is served from the cache.
    ++m_generation;
    if (!object || !defaults()->boolForKey(showBannerKey)) {
        loadImageLink(QString());
        return;
    }
    store::ObjectID showID, seasonID;
    QString link;
    Show *show = nullptr;
    if (object->entityName() == Show::entityName()) {
        show = static_cast<Show *>(object);
        link = show->banner();
    } else if (object->entityName() == Season::entityName()) {
        auto *season = static_cast<Season *>(object);
        seasonID = season->objectID();
        link = season->banner();
        show = season->season_show();
    } else {
        loadImageLink(QString());
        return;
    }
    if (!link.isEmpty()) {
        loadImageLink(link);
        return;
    }
    // A season without a show, a show without an id and an id of 0 all end as 0 and close the
    // banner without a request.
    const qint64 tvdb = show ? show->tvdb_id().value_or(0) : 0;
    if (tvdb < 1) {
        loadImageLink(QString());
        return;
    }
    // The request carries object ids instead of pointers, because the Show or Season may be
    // deleted before the answer comes. handleDictionary() looks them up again.
    showID = show->objectID();
    const QString tvdbId = QString::number(tvdb);
    // One answer is kept, that of the last show. Going through the seasons of one show needs no
    // further request, but going from show A to B and back to A asks again for A if no address was
    // stored.
    if (tvdbId == m_cacheIdentifier) {
        loadImageLink(handleDictionary(m_cacheDictionary, showID, seasonID));
        return;
    }
    ++m_fanartRequests;
    const quint64 generation = m_generation;
    QPointer<QRVShowBanner> self(this);
    UrlSession::shared()->get(fanartShowUrl(tvdbId), this,
                              [self, generation, tvdbId, showID, seasonID](const UrlResponse &response) {
                                  if (self)
                                      self->fanartAnswered(generation, tvdbId, showID, seasonID, response);
                              });
}

void QRVShowBanner::fanartAnswered(quint64 generation, const QString &tvdbId, const store::ObjectID &show,
                                   const store::ObjectID &season, const UrlResponse &response)
{
    // Another banner has been asked for since: this answer may still store its pick, but it never
    // shows, opens or closes anything.
    const bool current = generation == m_generation;
    // The cached answer is left alone on failure, so selecting the show again can ask the service
    // again.
    if (!response.ok() || response.status != 200) {
        QRVCommon::TMDb::logHttpError(response);
        if (current)
            loadImageLink(QString());
        return;
    }
    const std::optional<QJsonObject> answer = QRVCommon::TMDb::jsonObjectOf(response.body);
    if (answer) {
        // Identifier and answer change together, even for an outdated answer, so the pair stays
        // consistent whichever show is selected now.
        m_cacheIdentifier = tvdbId;
        m_cacheDictionary = *answer;
    } else {
        qCWarning(lcShows) << "The fan-art answer for" << tvdbId << "is not a JSON object";
    }
    // An answer that is not a JSON object goes on as an empty one. No address is found in it, and
    // the banner closes.
    const QString address = handleDictionary(answer.value_or(QJsonObject()), show, season);
    if (current)
        loadImageLink(address);
}

// Example: for "de" the entries en, de, fr give de, and en, fr give en, the first that fitted
// otherwise. Entries without a usable web address are passed over before the language is looked
// at. The season test is left out only for a null seasonNumber. A list that is not an array reads
// as empty.
QJsonObject QRVShowBanner::pickEntry(const QJsonValue &list, const QString &seasonNumber,
                                     const QString &language)
{
    QJsonObject anyLanguage;
    for (const QJsonValue &value : list.toArray()) {
        const QJsonObject entry = value.toObject();
        if (!isWebAddress(entry.value(QLatin1String("url")).toString()))
            continue;
        if (!seasonNumber.isNull() && fieldText(entry, "season") != seasonNumber)
            continue;
        if (fieldText(entry, "lang") == language)
            return entry;
        if (anyLanguage.isEmpty())
            anyLanguage = entry;
    }
    return anyLanguage;
}

QString QRVShowBanner::handleDictionary(const QJsonObject &answer, const store::ObjectID &show,
                                        const store::ObjectID &seasonID)
{
    // The two-argument overload handles the show alone. It is reached for a Show directly and for
    // a Season that gets no banner of its own.
    if (seasonID.isNull())
        return handleDictionary(answer, show);
    auto *season = static_cast<Season *>(m_context->existingObjectWithID(seasonID));
    if (!season || season->isDeleted())
        return QString();
    const QJsonValue list = answer.value(QLatin1String("seasonbanner"));
    // A season without a number cannot be matched to an entry and goes on to the show's banners.
    if (season->number().has_value() && list.isArray()) {
        const QJsonObject entry =
            pickEntry(list, QString::number(*season->number()), QRVCommon::TMDb::getPrimaryLanguage());
        if (!entry.isEmpty()) {
            const QString address = entry.value(QLatin1String("url")).toString();
            storeBanner(season, address);
            return address;
        }
    }
    // A season without a banner of its own shows the show's, stored on the Show.
    return handleDictionary(answer, show);
}

QString QRVShowBanner::handleDictionary(const QJsonObject &answer, const store::ObjectID &showID)
{
    const QJsonValue list = answer.value(QLatin1String("tvbanner"));
    if (!list.isArray())
        return QString();
    auto *show = static_cast<Show *>(m_context->existingObjectWithID(showID));
    if (!show || show->isDeleted())
        return QString();
    // An address stored since the request was sent, for example one saved in the chooser, wins
    // over the automatic pick.
    if (!show->banner().isEmpty())
        return show->banner();
    const QJsonObject entry = pickEntry(list, QString(), QRVCommon::TMDb::getPrimaryLanguage());
    if (entry.isEmpty())
        return QString();
    const QString address = entry.value(QLatin1String("url")).toString();
    storeBanner(show, address);
    return address;
}

void QRVShowBanner::storeBanner(store::ManagedObject *object, const QString &address)
{
    // Set by key on the base type, so the same code serves Show and Season.
    object->setValue(QStringLiteral("banner"), address);
    store::StoreError error;
    if (!m_context->save(&error))
        // The address stays in the context; the next save writes it.
        qCWarning(lcShows) << "Saving the banner address failed:" << error.description;
}

// ---- The image ----

void QRVShowBanner::loadImageLink(const QString &address)
{
    // The closing path. m_visible is cleared before the height moves, so resizeEvent() leaves the
    // shrinking strip alone and an image arriving meanwhile takes the opening path in
    // loadImageFile(). While the first opening still runs, m_visible is false and nothing is
    // closed here; the end of that opening sees the empty m_currentBanner and closes it then.
    if (address.isEmpty()) {
        m_currentBanner.clear();
        m_source = QImage();
        m_shown = QImage();
        update();
        if (m_visible) {
            m_visible = false;
            animateHeight(0, [this] { emit visibilityChanged(false); });
        }
        return;
    }
    const QString file =
        QRVCommon::Images::cacheFilePathForBannerUrl(QRVCommon::Images::getCacheDirectoryBanners(), address);
    if (file.isEmpty() || !isWebAddress(address)) {
        qCWarning(lcShows).noquote() << "Banner address" << address << "is not usable; not shown";
        loadImageLink(QString());
        return;
    }
    const QString name = QFileInfo(file).fileName();
    // From here on this name marks the wanted banner. Each later step compares it and gives up
    // when another call has replaced it.
    m_currentBanner = name;
    // The cached file is read off the GUI thread; one that does not decode is fetched again.
    QPointer<QRVShowBanner> self(this);
    // The worker uses only its copies of the strings and a QImage, which may be used off the GUI
    // thread. self is passed through and looked at on the main thread alone, because a QPointer
    // check elsewhere could race with the widget's destruction.
    dispatchGlobal([self, address, file, name] {
        QImage image;
        if (QFileInfo::exists(file)) {
            image = QImage(file);
            if (image.isNull())
                qCWarning(lcShows).noquote() << "Cached banner" << file << "could not be read";
        }
        dispatchMain([self, address, file, name, image] {
            if (!self || self->m_currentBanner != name)
                return;
            if (image.isNull())
                self->download(address, file, name);
            else
                self->loadImageFile(image, name);
        });
    });
}

void QRVShowBanner::download(const QString &address, const QString &file, const QString &name)
{
    QPointer<QRVShowBanner> self(this);
    UrlSession::shared()->get(QUrl(address), this, [self, file, name](const UrlResponse &response) {
        // Closes the strip only while this banner is still the wanted one, so a late failure does
        // not hide its successor.
        const auto failed = [self, name] {
            if (self && self->m_currentBanner == name)
                self->loadImageLink(QString());
        };
        if (!response.ok() || response.status != 200) {
            QRVCommon::TMDb::logHttpError(response);
            failed();
            return;
        }
        // Decoded and written off the GUI thread; only an image body reaches the cache.
        const QByteArray body = response.body;
        // The body is copied out of the response because the worker outlives the callback's
        // reference.
        dispatchGlobal([self, file, name, body, failed] {
            const QImage image = QImage::fromData(body);
            // Decoding comes first and the && stops there on failure, so bytes that are no image
            // are not written.
            const bool stored = !image.isNull() && storeBannerFile(file, body);
            if (image.isNull())
                qCWarning(lcShows).noquote() << "The banner" << name << "is not an image; not stored";
            dispatchMain([self, name, image, stored, failed] {
                if (!self)
                    return;
                // An image that decoded but could not be written also counts as failed and closes
                // the banner.
                if (!stored)
                    failed();
                else if (self->m_currentBanner == name)
                    self->loadImageFile(image, name);
                // Otherwise another banner was asked for in the meantime and wins.
            });
        });
    });
}

void QRVShowBanner::loadImageFile(const QImage &image, const QString &name)
{
    m_source = image;
    // Must come before the animation, since it makes the picture and the side colour that
    // paintEvent() draws while the strip grows.
    setBannerFilters();
    emit bannerLoaded(name);
    if (m_visible) {
        // Already open: the height may still be that of a running close.
        animateHeight(currentBannerHeight(), {});
        return;
    }
    QPointer<QRVShowBanner> self(this);
    // m_visible turns true only when the opening has ended, together with the signal. A banner
    // that was open already skips this, so visibilityChanged(true) is not sent twice in a row.
    animateHeight(currentBannerHeight(), [self] {
        if (!self)
            return;
        self->m_visible = true;
        emit self->visibilityChanged(true);
        // The banner was unset during the opening, when loadImageLink() had nothing open to close,
        // so the close is made up for now.
        if (self->m_currentBanner.isEmpty())
            self->loadImageLink(QString());
    });
}

void QRVShowBanner::setBannerFilters()
{
    m_grayscale = defaults()->boolForKey(grayscaleKey);
    // m_source keeps its colours, so switching grey off again needs no reload. The side colour is
    // taken from the filtered image and turns grey with it. For an image of 1000 × 185 the sample
    // is pixel (999, 138).
    m_shown = m_grayscale ? QRVCommon::Images::filterImage(m_source) : m_source;
    // The colour beside the image: its right edge, three quarters down.
    if (!m_shown.isNull())
        m_background = m_shown.pixelColor(m_shown.width() - 1, int(0.75 * (m_shown.height() - 1)));
    update();
}

void QRVShowBanner::updateBannerFilters()
{
    // The widget may be gone by the time the posted call runs, hence the guard.
    QPointer<QRVShowBanner> self(this);
    dispatchMain([self] {
        if (self)
            self->setBannerFilters();
    });
}

// ---- Size ----

int QRVShowBanner::bannerHeight(int width, int bannerSize)
{
    // Width 800 gives 800 / 1000 × 185 = 148, and bannerSize 50 then gives 74. Width 1200 stays at
    // 185. An unset size reads as 0 and means full height. Without the cast to double the division
    // would be 0 for widths below 1000.
    const double full = width >= NaturalWidth ? NaturalHeight : double(width) / NaturalWidth * NaturalHeight;
    const double height = (bannerSize >= 1 && bannerSize <= 99) ? full * bannerSize / 100 : full;
    return qMax(0, qRound(height));
}

int QRVShowBanner::currentBannerHeight() const
{
    return bannerHeight(width(), defaults()->integerForKey(bannerSizeKey));
}

void QRVShowBanner::bannerSizeSelected(int percent)
{
    defaults()->setInteger(bannerSizeKey, percent);
    // With the strip closed the size is only stored, and the next opening uses it.
    if (m_visible)
        animateHeight(currentBannerHeight(), {});
}

void QRVShowBanner::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The height follows the width; set only when it differs, so no layout loop.
    if (m_visible && (!m_animation || m_animation->state() != QAbstractAnimation::Running)) {
        // A running animation owns the height, so this is done only when none runs. Setting the
        // height brings another resize event, which finds the height equal to the target and ends
        // the round.
        const int target = currentBannerHeight();
        if (height() != target)
            setFixedHeight(target);
    }
}

// Moves from the present height, so a change of direction halfway does not jump. done runs only
// when the target is reached: QAbstractAnimation does not emit finished when stopped early, so a
// replaced animation drops its done, and with it the visibility signal.
void QRVShowBanner::animateHeight(int target, std::function<void()> done)
{
    if (m_animation) {
        m_animation->stop();
        m_animation->deleteLater();
    }
    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(animationMs);
    m_animation->setStartValue(height());
    m_animation->setEndValue(target);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        if (height() != v.toInt())
            setFixedHeight(v.toInt());
    });
    QVariantAnimation *animation = m_animation;
    connect(m_animation, &QVariantAnimation::finished, this, [this, animation, target, done] {
        if (height() != target)
            setFixedHeight(target);
        // Cleared before done runs, because done may call loadImageLink() and start the next
        // animation. Otherwise that one would stop and delete this one a second time.
        if (m_animation == animation) {
            m_animation = nullptr;
            animation->deleteLater();
        }
        if (done)
            done();
    });
    m_animation->start();
}

// ---- Drawing and the menu ----

void QRVShowBanner::paintEvent(QPaintEvent *)
{
    if (m_shown.isNull() || height() <= 0)
        return;
    QPainter p(this);
    const int h = height();
    const QRect area(0, 0, width(), h);
    p.fillRect(area, m_background);
    // The image as 1000 × 185 scaled to the banner's height, centred.
    const int w = qRound(double(h) * NaturalWidth / NaturalHeight);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRect((width() - w) / 2, 0, w, h), m_shown);
}

void QRVShowBanner::contextMenuEvent(QContextMenuEvent *event)
{
    m_menu->popup(event->globalPos());
}

// ---- The chooser ----

void QRVShowBanner::openBannerSelector()
{
    if (!QRVCommon::State::isConnected()) {
        QRVCommon::Alerts::showLostNetworkConnectionWarning(window());
        return;
    }
    if (!m_chooser)
        m_chooser = new QRVShowSelectionController(m_context, window());
    // Set at each opening, since the chooser is made once and the banner may sit in another window
    // by now.
    m_chooser->setParentWindow(window());
    store::ManagedObject *node = m_selectedNode ? m_selectedNode() : nullptr;
    if (!node)
        return;
    const store::ObjectID id = node->objectID();
    m_chooser->setCurrentObject(id);
    QPointer<QRVShowBanner> self(this);
    // The id is kept, not the node, because the object can disappear while the sheet is open. The
    // lookup then gives null, and updateBanner() closes the banner.
    m_chooser->beginSheet([self, id](int code) {
        if (code != 1)
            return;
        dispatchMain([self, id] {
            if (self)
                self->updateBanner(self->m_context->existingObjectWithID(id));
        });
    });
}
