#pragma once

#include <QWidget>

class QButtonGroup;
class QIcon;

// A row of joined momentary buttons; `activated` names the segment clicked.
class QRVSegmentedControl : public QWidget {
    Q_OBJECT
public:
    explicit QRVSegmentedControl(QWidget *parent = nullptr);

    int addSegment(const QIcon &icon, const QString &toolTip);
    int segmentCount() const;
    QWidget *segment(int index) const;
    // The segment of the last click (-1 before the first).
    int selectedSegment() const { return m_selected; }
    // Clicks a segment from code.
    void click(int segment);

signals:
    void activated(int segment);

private:
    QButtonGroup *m_group;
    int m_selected = -1;
};
