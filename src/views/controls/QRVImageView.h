#pragma once

#include "views/controls/QRVWeakDelegate.h"

#include <QImage>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

// Asked by a QRVImageView to bring its context menu's items up to date before the menu opens. The
// implementer must be a QObject: the image view forgets it as soon as it is destroyed.
class QRVImageViewDelegate {
public:
    virtual ~QRVImageViewDelegate() = default;
    virtual void imageViewUpdateContextMenu() = 0;
};

// An image view that works as a button: a single left click (pressed and released inside) emits
// clicked(), the pointer is a pointing hand over it, and a secondary click lets the delegate update
// the context menu (menu(), not owned) before it opens. The image is drawn whole, centred, scaled
// down to fit with its aspect ratio kept.
class QRVImageView : public QWidget {
    Q_OBJECT
public:
    explicit QRVImageView(QWidget *parent = nullptr);

    void setImage(const QImage &image);
    QImage image() const { return m_image; }

    void setImageViewDelegate(QRVImageViewDelegate *delegate) { m_delegate.set(delegate); }
    QRVImageViewDelegate *imageViewDelegate() const { return m_delegate.get(); }
    void setMenu(QMenu *menu) { m_menu = menu; }
    QMenu *menu() const { return m_menu; }

    QSize sizeHint() const override;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    QImage m_image;
    QPixmap m_scaled;
    QRVWeakDelegate<QRVImageViewDelegate> m_delegate;
    QPointer<QMenu> m_menu;
    bool m_inDoubleClick = false;
};
