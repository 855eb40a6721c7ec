#pragma once

#include <QMainWindow>
#include <QPointer>

class QAbstractButton;
class QToolBar;

// A toolbar item whose toolbar shows an empty placeholder, while its real control (a plain
// QToolButton) is placed by the window over the placeholder in the window's top strip.
class QRVToolbarItem : public QObject {
    Q_OBJECT
public:
    QRVToolbarItem(const QString &identifier, QObject *parent = nullptr);
    ~QRVToolbarItem() override;

    QString itemIdentifier() const { return m_identifier; }
    // The placeholder the toolbar holds.
    QWidget *view() const { return m_placeholder; }
    // Keeps the real control apart; the placeholder stays the toolbar's view.
    void setView(QAbstractButton *control);
    // The real control when it is exactly a QToolButton, else nullptr.
    QAbstractButton *viewDuplicate() const;
    QString label() const { return m_label; }
    // Sets the label and titles the real control with it in the small system font.
    void setLabel(const QString &label);
    void setMinimumHeight(int height);

private:
    QString m_identifier;
    QString m_label;
    QPointer<QWidget> m_placeholder;
    QPointer<QAbstractButton> m_duplicateView;
};

// The main window: keeps the real controls of its QRVToolbarItems at their placeholders whenever
// it is shown, activated, resized, moved to another screen or its toolbar is shown or hidden.
class QRVToolbarWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int ControlBottomOffset = 4;
    static constexpr int ControlHeight = 42;

    explicit QRVToolbarWindow(QWidget *parent = nullptr);

    QToolBar *toolbar() const { return m_toolbar; }
    // Adds an item (at `index`, or at the end when negative) to the toolbar.
    void insertItem(QRVToolbarItem *item, int index = -1);
    void insertWidget(QWidget *widget, const QString &identifier, int index = -1);
    // The identifiers of the toolbar's entries, in order.
    QStringList itemIdentifiers() const;
    QList<QRVToolbarItem *> items() const { return m_items; }

    void layoutItems();
    void refresh() { layoutItems(); }
    void toggleToolbarShown();
    bool toolbarVisible() const;
    void setToolbarVisible(bool visible);

    // Called when the window is about to close; answer false to keep it open.
    std::function<bool()> shouldClose;
    std::function<void()> willClose;
    std::function<void()> didBecomeMain;
    // The window shows, the first time or again after it was hidden.
    std::function<void()> didShow;
    std::function<void()> didResize;
    // The window's device pixel ratio changed (another screen, or the screen's scale changed).
    std::function<void()> didChangeBackingProperties;

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QToolBar *m_toolbar;
    QList<QRVToolbarItem *> m_items;
    QList<QPair<QString, QAction *>> m_entries; // identifier and toolbar action, in order
    qreal m_backingScale = 0;                   // the ratio last reported; 0 before the first show
    bool m_screenWatched = false;
    void checkBackingScale();
};
