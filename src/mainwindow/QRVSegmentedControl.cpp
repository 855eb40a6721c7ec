/*
 * Lines up tool buttons in one QButtonGroup whose ids double as segment positions. A press by the
 * user and a call to click both store the segment and then emit activated, so a listener finds
 * selectedSegment already updated.
 */
#include "mainwindow/QRVSegmentedControl.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QToolButton>

QRVSegmentedControl::QRVSegmentedControl(QWidget *parent) : QWidget(parent), m_group(new QButtonGroup(this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    connect(m_group, &QButtonGroup::idClicked, this, [this](int id) {
        m_selected = id;
        emit activated(id);
    });
}

int QRVSegmentedControl::addSegment(const QIcon &icon, const QString &toolTip)
{
    auto *b = new QToolButton(this);
    b->setIcon(icon);
    b->setToolTip(toolTip);
    b->setAccessibleName(toolTip);
    b->setIconSize(QSize(16, 16));
    b->setFixedSize(30, 24);
    b->setAutoRaise(false);
    // Counted before the button joins the group, so ids run 0, 1, 2 in the order of adding, like
    // the places in the layout.
    const int id = m_group->buttons().size();
    m_group->addButton(b, id);
    layout()->addWidget(b);
    return id;
}

int QRVSegmentedControl::segmentCount() const
{
    return int(m_group->buttons().size());
}

QWidget *QRVSegmentedControl::segment(int index) const
{
    // An index without a button gives nullptr.
    return m_group->button(index);
}

void QRVSegmentedControl::click(int segment)
{
    m_selected = segment;
    emit activated(segment);
}
