#include "mainwindow/QRVContentView.h"
#include "mainwindow/QRVMainWindowHooks.h"
#include "mainwindow/QRVScanControl.h"
#include "platform/Dispatch.h"

#include <QHash>
#include <QLabel>
#include <QVBoxLayout>

QRVContentView::~QRVContentView() = default;
QRVScanControl::~QRVScanControl() = default;
QRVTraktHook::~QRVTraktHook() = default;
QRVSidekickHook::~QRVSidekickHook() = default;

void QRVTraktHook::cancelSync(std::function<void()> ended)
{
    dispatchMain(std::move(ended)); // nothing of its own writes the catalog
}

QRVMainWindowHooks &QRVMainWindowHooks::shared()
{
    static QRVMainWindowHooks hooks;
    return hooks;
}

namespace {

QHash<int, QRVContentViewRegistry::Factory> &factories()
{
    static QHash<int, QRVContentViewRegistry::Factory> f;
    return f;
}

QString titleOf(int tag)
{
    switch (tag) {
    case QRVContentViewMovies:
        return QStringLiteral("Movies");
    case QRVContentViewCast:
        return QStringLiteral("Cast");
    case QRVContentViewCrew:
        return QStringLiteral("Crew");
    case QRVContentViewStudios:
        return QStringLiteral("Studios");
    case QRVContentViewFiles:
        return QStringLiteral("Files");
    case QRVContentViewTVShows:
        return QStringLiteral("TV Shows");
    }
    return QString();
}

// The stand-in for a view this build does not have: an empty, titled area.
class PlaceholderContentView : public QRVContentView {
public:
    explicit PlaceholderContentView(int tag) : m_widget(new QWidget)
    {
        m_widget->setObjectName(QStringLiteral("placeholder") + QString::number(tag));
        auto *layout = new QVBoxLayout(m_widget);
        auto *label = new QLabel(titleOf(tag), m_widget);
        label->setAlignment(Qt::AlignCenter);
        QFont f = label->font();
        f.setPointSizeF(f.pointSizeF() * 1.6);
        label->setFont(f);
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, p.color(QPalette::PlaceholderText));
        label->setPalette(p);
        layout->addWidget(label);
    }
    ~PlaceholderContentView() override { delete m_widget; }
    QWidget *view() override { return m_widget; }
    void setFilterPredicate(const store::Predicate &p) override { filter = p; }
    void updateSeasons(const store::Predicate &p) override { seasons = p; }
    void setSearchPredicate(const store::Predicate &p) override { search = p; }

    store::Predicate filter, seasons, search;

private:
    QWidget *m_widget;
};

} // namespace

void QRVContentViewRegistry::registerFactory(int tag, Factory factory)
{
    factories().insert(tag, std::move(factory));
}

void QRVContentViewRegistry::unregisterFactory(int tag)
{
    factories().remove(tag);
}

QRVContentView *QRVContentViewRegistry::make(int tag, const QRVContentViewSetup &setup)
{
    const auto it = factories().constFind(tag);
    if (it != factories().constEnd() && *it)
        if (QRVContentView *v = (*it)(setup))
            return v;
    return new PlaceholderContentView(tag);
}
