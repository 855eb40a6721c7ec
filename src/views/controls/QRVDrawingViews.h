#pragma once

#include <QColor>
#include <QWidget>

// A panel filled with the dark grey of the dark windows.
class QRVDarkBackgroundView : public QWidget {
    Q_OBJECT
public:
    explicit QRVDarkBackgroundView(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The inspector tab bar's background: a light grey fill with a fading hairline along the bottom.
class QRVTabBarBackground : public QWidget {
    Q_OBJECT
public:
    explicit QRVTabBarBackground(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A plain panel with a fading hairline along its top edge.
class QRVBoxView : public QWidget {
    Q_OBJECT
public:
    explicit QRVBoxView(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The rounded box behind a collection item: filled with fillColor and stroked with borderColor
// (radii 10 x 9.5 px, inset half a pixel); a transparent box draws nothing.
class QRVCollectionItemBox : public QWidget {
    Q_OBJECT
public:
    explicit QRVCollectionItemBox(QWidget *parent = nullptr);

    void setFillColor(const QColor &color);
    QColor fillColor() const { return m_fill; }
    void setBorderColor(const QColor &color);
    QColor borderColor() const { return m_border; }
    void setTransparent(bool transparent);
    bool isTransparent() const { return m_transparent; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_fill = Qt::white;
    QColor m_border = Qt::lightGray;
    bool m_transparent = false;
};
