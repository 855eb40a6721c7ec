#pragma once

#include <QToolButton>
#include <QTreeWidget>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QMenu;
class QToolButton;

// The sidebar: a one-column source list without expansion arrows. A right click hands the row
// to `contextMenuForRow`, whose menu (or none) pops up.
class QRVOutlineView : public QTreeWidget {
    Q_OBJECT
public:
    explicit QRVOutlineView(QWidget *parent = nullptr);
    std::function<QMenu *(int row)> contextMenuForRow;
    // The row at a point of the viewport, -1 for none.
    int rowAt(const QPoint &viewportPos) const;
    QTreeWidgetItem *itemAtRow(int row) const;
    int rowOfItem(QTreeWidgetItem *item) const;

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
};

// The counter shown at the right of a row.
class QRVCounterButton : public QToolButton {
    Q_OBJECT
public:
    explicit QRVCounterButton(QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
};

// "HeaderCell": a section title.
class QRVHeaderCellView : public QWidget {
    Q_OBJECT
public:
    explicit QRVHeaderCellView(const QString &title, QWidget *parent = nullptr);
    QLabel *textField() const { return m_text; }

private:
    QLabel *m_text;
};

// "DataCell": icon, title and counter. The title is a flat field that becomes editable to rename.
class SidebarTableCellView : public QWidget {
    Q_OBJECT
public:
    explicit SidebarTableCellView(QWidget *parent = nullptr);
    QLabel *imageView() const { return m_image; }
    QLineEdit *textField() const { return m_text; }
    QRVCounterButton *button() const { return m_button; }
    // Editable, the line holds the whole title to edit, and Escape ends the edit; not editable, it
    // shows what a line shows of the title.
    void setEditable(bool editable);
    // The title: while the line is not edited, it shows it cut to what a line as wide as the
    // screens can show before it is laid out (a stored name may be 64 KiB long); the cell keeps
    // the whole title for an edit.
    void setTitle(const QString &title);
    const QString &title() const { return m_title; }

signals:
    // Escape ended an edit: the line shows the title as before, and nothing of the edit is kept.
    void editCancelled();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showTitle();

    QLabel *m_image;
    QLineEdit *m_text;
    QRVCounterButton *m_button;
    QString m_title;
};

// A rating level: filled and empty stars, 0 to 10 in half-star steps of five stars.
class QRVLevelIndicator : public QWidget {
    Q_OBJECT
public:
    explicit QRVLevelIndicator(QWidget *parent = nullptr);
    void setFloatValue(double v);
    double floatValue() const { return m_value; }
    QSize sizeHint() const override { return {70, 14}; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    double m_value = 0;
};

// "RatingCell": the bucket's stars, "No rating" for bucket 0, and the counter.
class QRVRatingCellView : public QWidget {
    Q_OBJECT
public:
    explicit QRVRatingCellView(QWidget *parent = nullptr);
    void setRating(float stars);
    QRVLevelIndicator *levelIndicator() const { return m_level; }
    QLabel *textField() const { return m_text; }
    QRVCounterButton *button() const { return m_button; }

private:
    QRVLevelIndicator *m_level;
    QLabel *m_text;
    QRVCounterButton *m_button;
};

// "MoreLessCell": "More ▾" / "Less ▴" of a limited section.
class QRVMoreLess : public QWidget {
    Q_OBJECT
public:
    explicit QRVMoreLess(QWidget *parent = nullptr);
    QToolButton *moreLessButton() const { return m_button; }
    int showMore() const { return m_showMore; }
    void setShowMore(int showMore);
    int section() const { return m_section; }
    void setSection(int section) { m_section = section; }

private:
    QToolButton *m_button;
    int m_showMore = 0;
    int m_section = 0;
};
