/*
 * Builds the frame once in the constructor and then hands out its parts or makes small changes to
 * them. The Info panels sit in a column layout that ends in a stretch, and the panel methods rely
 * on that: addPanel() inserts before the stretch, removeAllPanels() stops at it and panels()
 * passes over it. The two segment buttons form an exclusive group with ids 0 and 1. A click is
 * reported through segmentClicked(), while nothing here changes the current page of m_tabView, so
 * selecting a segment and showing its page are separate steps.
 */
#include "sidekick/QRVSidekickWindow.h"

#include "sidekick/QRVSidekickTitleField.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The button is checkable so that the exclusive group can keep one segment pressed. The shared
// minimum width keeps short labels from giving narrow segments.
QToolButton *makeSegment(const QString &text, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setText(text);
    b->setCheckable(true);
    b->setAutoRaise(false);
    b->setMinimumWidth(72);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The selected segment stands out in the accent colour.
    b->setStyleSheet(QStringLiteral("QToolButton { padding: 3px 12px; border: 1px solid #5a5a5a; "
                                    "background: #2a2a2a; color: #e0e0e0; }"
                                    "QToolButton:checked { background: #0059ff; border-color: #0059ff; "
                                    "color: white; }"));
    return b;
}

// The button starts disabled and without a menu. Whoever keeps the history reaches it through
// backButton() or forwardButton() to enable it and give it entries.
QToolButton *makeHistoryButton(const QString &glyph, const QString &tip, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setText(glyph);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setToolTip(tip);
    b->setAutoRaise(true);
    b->setMinimumSize(34, 26);
    // A click steps once; holding the button opens the menu of entries.
    b->setPopupMode(QToolButton::DelayedPopup);
    b->setEnabled(false);
    return b;
}

} // namespace

// Active and Inactive get the same colours, so the window does not change its look when it loses
// the focus. For Disabled only the roles set below are chosen here; the rest stay as a default
// QPalette has them.
QPalette QRVSidekickWindow::darkPalette()
{
    QPalette p;
    const QColor black(0, 0, 0);
    const QColor panel(38, 38, 38);
    const QColor base(28, 28, 28);
    const QColor text(235, 235, 235);
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Window, black);
        p.setColor(group, QPalette::WindowText, text);
        p.setColor(group, QPalette::Base, base);
        p.setColor(group, QPalette::AlternateBase, panel);
        p.setColor(group, QPalette::Text, text);
        p.setColor(group, QPalette::Button, QColor(58, 58, 58));
        p.setColor(group, QPalette::ButtonText, text);
        p.setColor(group, QPalette::BrightText, Qt::white);
        p.setColor(group, QPalette::Highlight, QColor(0, 89, 255));
        p.setColor(group, QPalette::HighlightedText, Qt::white);
        p.setColor(group, QPalette::ToolTipBase, panel);
        p.setColor(group, QPalette::ToolTipText, text);
        p.setColor(group, QPalette::PlaceholderText, QColor(150, 150, 150));
        p.setColor(group, QPalette::Link, QColor(110, 170, 255));
        p.setColor(group, QPalette::Light, QColor(90, 90, 90));
        p.setColor(group, QPalette::Midlight, QColor(70, 70, 70));
        p.setColor(group, QPalette::Mid, QColor(50, 50, 50));
        p.setColor(group, QPalette::Dark, QColor(20, 20, 20));
        p.setColor(group, QPalette::Shadow, black);
    }
    p.setColor(QPalette::Disabled, QPalette::Window, black);
    p.setColor(QPalette::Disabled, QPalette::Base, base);
    p.setColor(QPalette::Disabled, QPalette::Button, QColor(45, 45, 45));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, QColor(125, 125, 125));
    return p;
}

// Qt::Window makes this a top-level window even with a parent, which then still owns it.
QRVSidekickWindow::QRVSidekickWindow(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("sidekickWindow"));
    setPalette(darkPalette());
    setAutoFillBackground(true);
    setMinimumSize(420, 360);
    resize(640, 760);

    auto *top = new QHBoxLayout;
    top->setContentsMargins(8, 6, 8, 6);
    m_backButton = makeHistoryButton(QStringLiteral("◀"), QStringLiteral("Back"), this);
    m_backButton->setObjectName(QStringLiteral("historyBack"));
    m_forwardButton = makeHistoryButton(QStringLiteral("▶"), QStringLiteral("Forward"), this);
    m_forwardButton->setObjectName(QStringLiteral("historyForward"));
    m_titleField = new QRVSidekickTitleField(this);
    m_titleField->setObjectName(QStringLiteral("titleField"));
    m_infoButton = makeSegment(QStringLiteral("Info"), this);
    m_infoButton->setObjectName(QStringLiteral("infoSegment"));
    m_galleryButton = makeSegment(QStringLiteral("Gallery"), this);
    m_galleryButton->setObjectName(QStringLiteral("gallerySegment"));
    m_segments = new QButtonGroup(this);
    // Exclusive means that checking one segment unchecks the other, and that a click on the
    // checked one does not clear it.
    m_segments->setExclusive(true);
    m_segments->addButton(m_infoButton, 0);
    m_segments->addButton(m_galleryButton, 1);
    // Segment 0 is checked from the start, in step with the stacked widget, whose first added page
    // is the current one.
    m_infoButton->setChecked(true);
    // idClicked follows clicks and not setChecked(), which is how selectSegment() can change the
    // selection without a signal.
    connect(m_segments, &QButtonGroup::idClicked, this, &QRVSidekickWindow::segmentClicked);
    top->addWidget(m_backButton);
    top->addWidget(m_forwardButton);
    top->addSpacing(8);
    top->addWidget(m_titleField, 1);
    top->addSpacing(8);
    auto *segments = new QHBoxLayout;
    segments->setSpacing(0);
    segments->addWidget(m_infoButton);
    segments->addWidget(m_galleryButton);
    top->addLayout(segments);

    m_stackView = new QWidget;
    m_stackView->setObjectName(QStringLiteral("stackView"));
    m_stackLayout = new QVBoxLayout(m_stackView);
    m_stackLayout->setContentsMargins(8, 0, 8, 8);
    m_stackLayout->setSpacing(6);
    // The stretch takes up the spare height, so the panels gather at the top. It has to stay the
    // last item of this layout.
    m_stackLayout->addStretch(1);
    m_stackScrollView = new QScrollArea;
    m_stackScrollView->setObjectName(QStringLiteral("stackScrollView"));
    // The column follows the width of the viewport, so the horizontal scroll bar can stay off.
    m_stackScrollView->setWidgetResizable(true);
    m_stackScrollView->setFrameShape(QFrame::NoFrame);
    m_stackScrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_stackScrollView->setWidget(m_stackView);

    m_galleryPage = new QWidget;
    m_galleryPage->setObjectName(QStringLiteral("galleryPage"));
    auto *galleryLayout = new QVBoxLayout(m_galleryPage);
    galleryLayout->setContentsMargins(0, 0, 0, 0);

    m_tabView = new QStackedWidget;
    m_tabView->setObjectName(QStringLiteral("tabView"));
    // The order of the pages matches the segment ids: 0 is Info, 1 is Gallery.
    m_tabView->addWidget(m_stackScrollView);
    m_tabView->addWidget(m_galleryPage);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(top);
    layout->addWidget(m_tabView, 1);
}

// The index count() - 1 is that of the stretch: with two panels the count is 3, so the new panel
// goes in at index 2, below both. The layout makes the panel a child of m_stackView.
void QRVSidekickWindow::addPanel(QWidget *panel)
{
    m_stackLayout->insertWidget(m_stackLayout->count() - 1, panel);
    // Needed for a panel that comes back after removeAllPanels() hid it, and for one added while
    // the window is already visible.
    panel->show();
}

void QRVSidekickWindow::removeAllPanels()
{
    // Every panel but the trailing stretch, from the first; the panels stay with their owner.
    while (m_stackLayout->count() > 1) {
        // takeAt() passes the layout item to the caller, so it is deleted below; that does not
        // delete the widget it stands for.
        QLayoutItem *item = m_stackLayout->takeAt(0);
        if (QWidget *w = item->widget()) {
            w->hide();
            // Without a parent the panel is no longer deleted together with this window.
            w->setParent(nullptr);
        }
        delete item;
    }
}

// Lists the panels from the top down. The stretch has no widget and drops out by that test.
QList<QWidget *> QRVSidekickWindow::panels() const
{
    QList<QWidget *> out;
    for (int i = 0; i < m_stackLayout->count(); ++i)
        if (QWidget *w = m_stackLayout->itemAt(i)->widget())
            out << w;
    return out;
}

// Any id other than 1, including the -1 of a group with nothing checked, counts as Info.
int QRVSidekickWindow::selectedSegment() const
{
    return m_segments->checkedId() == 1 ? 1 : 0;
}

void QRVSidekickWindow::selectSegment(int segment)
{
    (segment == 1 ? m_galleryButton : m_infoButton)->setChecked(true);
}

QString QRVSidekickWindow::tabLabel(int segment) const
{
    return segment == 1 ? m_galleryButton->text() : m_infoButton->text();
}

// Installing the view that is already there returns early, since the delete below would otherwise
// destroy it. A null view empties the page. The pointer kept here is a plain one, so an installed
// view is to be removed through this method.
void QRVSidekickWindow::setGalleryView(QWidget *view)
{
    if (view == m_galleryView)
        return;
    delete m_galleryView;
    m_galleryView = view;
    if (view) {
        view->setParent(m_galleryPage);
        m_galleryPage->layout()->addWidget(view);
    }
}

// The signal goes out before the base class handles the event, so its listeners run while the
// window is still open.
void QRVSidekickWindow::closeEvent(QCloseEvent *event)
{
    emit closing();
    QWidget::closeEvent(event);
}

// Only a plain Escape closes; with Shift held, for example, the key goes on to the base class.
// close() leads through closeEvent(), so closing() is emitted on this way too.
void QRVSidekickWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}
