#pragma once

#include "store/ObjectID.h"

#include <QColor>
#include <QImage>
#include <QJsonObject>
#include <QWidget>

#include <functional>

class QMenu;
class QVariantAnimation;
class QRVShowSelectionController;
struct UrlResponse;
namespace store {
class Context;
class ManagedObject;
} // namespace store

// The wide banner above the episode browser for the show or season chosen in the show sidebar.
// Without a stored banner address the fan-art service is asked once per show (its last answer is
// kept) and the pick is stored on the Season (a season banner, in the metadata language first) or
// else on the Show (a show banner, in that language first). Banner files live in the banners cache
// folder, written only from an HTTP 200 answer whose body is an image, through a temporary file.
// An answer or download that arrives after another banner was asked for is never shown (a picked
// address is still stored). The height follows the width (1000 × 185 at most) and the user default
// bannerSize; showBannerInGrayscale shows it in grey. Hidden while the user default showBanner is
// off. Main thread only.
class QRVShowBanner : public QWidget {
    Q_OBJECT
public:
    static constexpr int NaturalWidth = 1000;
    static constexpr int NaturalHeight = 185;

    explicit QRVShowBanner(store::Context *context, QWidget *parent = nullptr);
    ~QRVShowBanner() override;

    // The banner of a Show or Season; nullptr (or anything else) hides it.
    void updateBanner(store::ManagedObject *showOrSeason);
    // Shows the banner at the address (from the cache or downloaded); empty hides the banner.
    void loadImageLink(const QString &address);

    // The banner height for a view width and a bannerSize percentage (1...99 scale it, any other
    // value is the full height).
    static int bannerHeight(int width, int bannerSize);
    int currentBannerHeight() const;
    // The file name of the banner being loaded or shown; empty when none is wanted.
    QString currentBanner() const { return m_currentBanner; }
    // The banner is open (its opening has ended).
    bool bannerImageVisible() const { return m_visible; }
    // The image as drawn (grey when asked), and the colour beside it.
    QImage image() const { return m_shown; }
    QColor backgroundColour() const { return m_background; }
    bool isGrayscale() const { return m_grayscale; }
    // Number of fan-art requests sent so far.
    int fanartRequestCount() const { return m_fanartRequests; }

    // Which node the chooser opens for (the show sidebar's selected node).
    void setSelectedNodeProvider(std::function<store::ManagedObject *()> provider)
    {
        m_selectedNode = std::move(provider);
    }
    // Opens the banner chooser for the sidebar's selected node; on Save its banner is shown.
    void openBannerSelector();
    QRVShowSelectionController *selectionController() const { return m_chooser; }
    // Stores bannerSize and lays the banner out again.
    void bannerSizeSelected(int percent);
    // Applies showBannerInGrayscale.
    void updateBannerFilters();
    // The banner's own menu: "Choose Banner…", the banner size and grey-scale.
    QMenu *menu() const { return m_menu; }

    // The entry of a fan-art list for a season number (empty for show banners): the first in the
    // language, else the first of any language; empty when none fits.
    static QJsonObject pickEntry(const QJsonValue &list, const QString &seasonNumber,
                                 const QString &language);

signals:
    // The banner has opened (true) or closed (false); the browser lays its items out again.
    void visibilityChanged(bool open);
    // A banner image has been put in place (tests).
    void bannerLoaded(const QString &fileName);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void fanartAnswered(quint64 generation, const QString &tvdbId, const store::ObjectID &show,
                        const store::ObjectID &season, const UrlResponse &response);
    // Picks (and stores) the address for the show or season from a fan-art answer; empty when the
    // answer has none for it.
    QString handleDictionary(const QJsonObject &answer, const store::ObjectID &show,
                             const store::ObjectID &season);
    QString handleDictionary(const QJsonObject &answer, const store::ObjectID &show);
    void storeBanner(store::ManagedObject *object, const QString &address);
    void download(const QString &address, const QString &file, const QString &name);
    void loadImageFile(const QImage &image, const QString &name);
    void setBannerFilters();
    void animateHeight(int target, std::function<void()> done);
    void buildMenu();

    store::Context *m_context;
    QString m_currentBanner;
    QImage m_source;
    QImage m_shown;
    QColor m_background;
    bool m_visible = false;
    bool m_grayscale = false;
    quint64 m_generation = 0;
    int m_fanartRequests = 0;
    QString m_cacheIdentifier;
    QJsonObject m_cacheDictionary;
    std::function<store::ManagedObject *()> m_selectedNode;
    QRVShowSelectionController *m_chooser = nullptr;
    QVariantAnimation *m_animation = nullptr;
    QMenu *m_menu = nullptr;
    QMenu *m_sizeMenu = nullptr;
};
