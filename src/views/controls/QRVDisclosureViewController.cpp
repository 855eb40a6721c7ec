/*
 * Stacks a header strip over a replaceable content widget and keeps the section's height bounds in
 * step with both. A new content view, setHeight() and a header that changes height all lead to
 * applyHeightRule(), which adds the header to m_contentHeight and picks the bounds by mode. The
 * menu button goes its own way: setContextMenu() starts a timer, and the timer's slot shows or
 * hides the button.
 */
#include "views/controls/QRVDisclosureViewController.h"

#include "desktop/ShownText.h"
#include "views/controls/QRVInspectorStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <typeinfo>

QRVDisclosureHeader::QRVDisclosureHeader(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(QRVInspectorStyle::headerHeight);
}

void QRVDisclosureHeader::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QRVInspectorStyle::drawFadingHairline(&painter, QRectF(0, 0, width(), 1));
}

QRVDisclosureViewController::QRVDisclosureViewController(QWidget *parent) : QWidget(parent)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    m_headerView = new QRVDisclosureHeader(this);
    auto *headerLayout = new QHBoxLayout(m_headerView);
    headerLayout->setContentsMargins(4, 0, 4, 0);
    m_titleTextField = new QLabel(m_headerView);
    QFont font = m_titleTextField->font();
    font.setBold(true);
    m_titleTextField->setFont(font);
    // Plain text keeps a title that contains angle brackets from being read as markup.
    m_titleTextField->setTextFormat(Qt::PlainText);
    m_disclosureButton = new QToolButton(m_headerView);
    m_disclosureButton->setText(QStringLiteral("Options"));
    m_disclosureButton->setToolTip(QStringLiteral("Options"));
    m_disclosureButton->setArrowType(Qt::DownArrow);
    m_disclosureButton->setAutoRaise(true);
    m_disclosureButton->setHidden(true);
    headerLayout->addWidget(m_titleTextField, 1);
    headerLayout->addWidget(m_disclosureButton);
    connect(m_disclosureButton, &QToolButton::clicked, this, &QRVDisclosureViewController::toggleMenu);

    m_layout->addWidget(m_headerView);
    applyHeightRule();

    m_buttonTimer = new QTimer(this);
    m_buttonTimer->setSingleShot(true);
    m_buttonTimer->setInterval(1000);
    connect(m_buttonTimer, &QTimer::timeout, this, &QRVDisclosureViewController::updateDisclosureButton);
}

QRVDisclosureViewController::~QRVDisclosureViewController() = default;

void QRVDisclosureViewController::setTitle(const QString &title)
{
    setWindowTitle(title);
    // A title is one line: a stored text (a season's title) is measured only as far as it shows.
    m_titleTextField->setText(ShownText::forScreenLine(title, m_titleTextField->fontMetrics(), this));
    fitHeaderToTitle();
}

QString QRVDisclosureViewController::title() const
{
    // Returns what the label holds, which is the result of forScreenLine() and may differ from the
    // string given to setTitle(); windowTitle() keeps that one.
    return m_titleTextField->text();
}

void QRVDisclosureViewController::setDisclosedView(QWidget *view)
{
    if (view == m_disclosedView)
        return;
    if (m_disclosedView) {
        // Must run while the old view is still installed, because m_viewPolicy holds that view's
        // own policy.
        fitViewToContentHeight(false);
        m_layout->removeWidget(m_disclosedView);
        // The old view is detached, not deleted, so from here on it has no parent to destroy it.
        m_disclosedView->setParent(nullptr);
    }
    m_disclosedView = view;
    // Read before the layout takes the view over and resizes it.
    m_contentHeight = view ? view->height() : 0;
    if (view) {
        const bool ownWidth = !m_useLegacyModus && typeid(*view) == typeid(QLabel);
        m_layout->addWidget(view, 1, ownWidth ? Qt::AlignLeft | Qt::AlignTop : Qt::Alignment());
    }
    // A new view ends the exact height of an earlier setHeight(), so the section may grow again.
    m_exactHeight = false;
    applyHeightRule();
    if (view)
        view->show();
}

void QRVDisclosureViewController::setHeight(int h)
{
    // A negative height counts as 0, which leaves just the header.
    m_contentHeight = std::max(0, h);
    m_exactHeight = true;
    applyHeightRule();
}

int QRVDisclosureViewController::headerHeight() const
{
    // setFixedHeight() sets the maximum at once, so this is right even before the layout has given
    // the header its size.
    return m_headerView->maximumHeight();
}

void QRVDisclosureViewController::fitHeaderToTitle()
{
    const int needed = std::max(QRVInspectorStyle::headerHeight, m_titleTextField->sizeHint().height());
    if (needed == headerHeight())
        return;
    m_headerView->setFixedHeight(needed);
    applyHeightRule();
}

void QRVDisclosureViewController::fitViewToContentHeight(bool fit)
{
    // A stored policy doubles as the mark that the view is fitted. Without this check a second fit
    // would save Ignored as the view's own policy.
    if (!m_disclosedView || fit == m_viewPolicy.has_value())
        return;
    // A view whose own minimum is taller than the content height (a list of one row) would
    // otherwise squeeze the header: it takes the height under the header instead.
    QSizePolicy policy = m_disclosedView->sizePolicy();
    if (fit) {
        m_viewPolicy = policy.verticalPolicy();
        // Ignored makes the layout disregard the view's size hint and minimum size hint.
        policy.setVerticalPolicy(QSizePolicy::Ignored);
    } else {
        policy.setVerticalPolicy(*m_viewPolicy);
        m_viewPolicy.reset();
    }
    m_disclosedView->setSizePolicy(policy);
}

void QRVDisclosureViewController::applyHeightRule()
{
    // At least (legacy: at most) the content plus the header; exactly that after setHeight().
    const int total = m_contentHeight + headerHeight();
    // With 100 px of content under a 30 px header the total is 130: legacy mode allows 0 to 130,
    // an exact height fixes 130, and otherwise 130 is the minimum. setUseLegacyModus() just stores
    // its flag, so a change of mode takes hold at the next call of this method.
    if (m_useLegacyModus) {
        setMinimumHeight(0);
        setMaximumHeight(total);
    } else if (m_exactHeight) {
        setFixedHeight(total);
    } else {
        // Lifts the cap that an earlier fixed or legacy height left behind.
        setMaximumHeight(QWIDGETSIZE_MAX);
        setMinimumHeight(total);
    }
    fitViewToContentHeight(m_exactHeight && !m_useLegacyModus);
}

void QRVDisclosureViewController::setContextMenu(QMenu *menu)
{
    m_contextMenu = menu;
    // Starting a running timer restarts it: calls at 0 and 600 ms give one check, at 1600 ms.
    m_buttonTimer->start();
}

void QRVDisclosureViewController::updateDisclosureButton()
{
    m_disclosureButton->setHidden(!m_contextMenu);
}

void QRVDisclosureViewController::toggleMenu()
{
    // The pointer turns null when the menu is destroyed, and that does not start the timer, so the
    // button can still be showing then.
    if (!m_contextMenu)
        return;
    m_contextMenu->popup(m_disclosureButton->mapToGlobal(QPoint(-2, 24)));
}

void QRVDisclosureViewController::initForHUD()
{
    QPalette titlePalette = m_titleTextField->palette();
    titlePalette.setColor(QPalette::WindowText, QRVInspectorStyle::hudTitleColor());
    m_titleTextField->setPalette(titlePalette);
    QFont font; // the application's font, not bold
    font.setPointSize(QRVInspectorStyle::hudTitlePointSize);
    m_titleTextField->setFont(font);
    // Comes after the font change, because the label's size hint decides the header's height.
    fitHeaderToTitle();
    QPalette buttonPalette = m_disclosureButton->palette();
    buttonPalette.setColor(QPalette::ButtonText, QRVInspectorStyle::hudButtonTitleColor());
    m_disclosureButton->setPalette(buttonPalette);
}
