#pragma once

#include <QWidget>

class QButtonGroup;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class QRVSidekickTitleField;

// The Sidekick's dark window frame: the back and forward buttons (each with its menu of entries),
// the centred title line, the Info and Gallery switch, and the two tab pages: Info, a scrolling
// column of panels (stackView()), and Gallery, whose content the owner installs. It only lays out
// and styles; the controller decides what is shown. Escape closes it; closing emits closing().
class QRVSidekickWindow : public QWidget {
    Q_OBJECT
public:
    explicit QRVSidekickWindow(QWidget *parent = nullptr);

    QRVSidekickTitleField *titleField() const { return m_titleField; }
    QToolButton *backButton() const { return m_backButton; }
    QToolButton *forwardButton() const { return m_forwardButton; }
    QToolButton *infoButton() const { return m_infoButton; }
    QToolButton *galleryButton() const { return m_galleryButton; }
    QStackedWidget *tabView() const { return m_tabView; }
    QScrollArea *stackScrollView() const { return m_stackScrollView; }
    // The column of Info panels: add panels with addPanel(), in order from the top.
    QWidget *stackView() const { return m_stackView; }
    void addPanel(QWidget *panel);
    void removeAllPanels();
    QList<QWidget *> panels() const;

    // The selected tab segment: 0 Info, 1 Gallery.
    int selectedSegment() const;
    void selectSegment(int segment);
    // The label of a tab ("Info", "Gallery").
    QString tabLabel(int segment) const;

    // Replaces the Gallery page's content (the window takes ownership).
    void setGalleryView(QWidget *view);
    QWidget *galleryView() const { return m_galleryView; }

    // The dark palette every part of the window uses.
    static QPalette darkPalette();

signals:
    // The user clicked a tab segment (not sent by selectSegment()).
    void segmentClicked(int segment);
    void closing();

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QRVSidekickTitleField *m_titleField = nullptr;
    QToolButton *m_backButton = nullptr;
    QToolButton *m_forwardButton = nullptr;
    QToolButton *m_infoButton = nullptr;
    QToolButton *m_galleryButton = nullptr;
    QButtonGroup *m_segments = nullptr;
    QStackedWidget *m_tabView = nullptr;
    QScrollArea *m_stackScrollView = nullptr;
    QWidget *m_stackView = nullptr;
    QVBoxLayout *m_stackLayout = nullptr;
    QWidget *m_galleryPage = nullptr;
    QWidget *m_galleryView = nullptr;
};
