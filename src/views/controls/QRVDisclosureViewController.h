#pragma once

#include <QMenu>
#include <QPointer>
#include <QSizePolicy>
#include <QWidget>

#include <optional>

class QLabel;

class QTimer;
class QToolButton;
class QVBoxLayout;

// The header strip of an inspector section: draws a fading hairline along its top edge.
class QRVDisclosureHeader : public QWidget {
    Q_OBJECT
public:
    explicit QRVDisclosureHeader(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// One section of an inspector: a header strip (QRVInspectorStyle::headerHeight high, or as high as
// a taller title font needs) with a title and a menu button, and under it the content (the disclosed view)
// supplied by the owner. A section never collapses: its height changes only through setHeight() or a new
// disclosed view. The menu button shows only while a context menu is set (checked one second after each
// setContextMenu, so the last of quick changes wins). initForHUD() restyles it for a dark window.
// Add the section itself to a vertical layout (view() is the section).
class QRVDisclosureViewController : public QWidget {
    Q_OBJECT
public:
    explicit QRVDisclosureViewController(QWidget *parent = nullptr);
    ~QRVDisclosureViewController() override;

    QWidget *view() { return this; }

    void setTitle(const QString &title);
    QString title() const;

    // Installs the content under the header (the same view again changes nothing). The section then
    // is at least the view's current height plus the header high (at most, in legacy mode). A view
    // of class QLabel exactly keeps its own width, left-aligned; any other view spans the width.
    void setDisclosedView(QWidget *view);
    QWidget *disclosedView() const { return m_disclosedView; }

    // Makes the section exactly h + header height high (at most that in legacy mode); the section
    // keeps that content height when its header grows.
    void setHeight(int h);

    // The menu popped up by the header button (not owned; null for none).
    void setContextMenu(QMenu *menu);
    QMenu *contextMenu() const { return m_contextMenu; }
    // The header button's action: pops up the context menu below the button; nothing without one.
    void toggleMenu();

    // Restyles the section for a dark window: grey title in a 17 pt font, light grey button title;
    // the header grows to the font's height. May be called any number of times.
    void initForHUD();

    QLabel *titleTextField() const { return m_titleTextField; }
    QToolButton *disclosureButton() const { return m_disclosureButton; }
    QRVDisclosureHeader *headerView() const { return m_headerView; }
    bool useLegacyModus() const { return m_useLegacyModus; }
    void setUseLegacyModus(bool legacy) { m_useLegacyModus = legacy; }

private:
    void updateDisclosureButton();
    int headerHeight() const;
    // The header is as high as its title needs, never lower than the light inspector's header.
    void fitHeaderToTitle();
    // Sets the section's height bounds from the content height and the header.
    void applyHeightRule();
    // While the height is exact, the disclosed view takes the height under the header whatever its
    // own minimum; its vertical policy is given back when the rule ends or the view goes.
    void fitViewToContentHeight(bool fit);

    QVBoxLayout *m_layout = nullptr;
    QRVDisclosureHeader *m_headerView = nullptr;
    QLabel *m_titleTextField = nullptr;
    QToolButton *m_disclosureButton = nullptr;
    QPointer<QWidget> m_disclosedView;
    QPointer<QMenu> m_contextMenu;
    QTimer *m_buttonTimer = nullptr;
    int m_contentHeight = 0;                         // under the header
    bool m_exactHeight = false;                      // set by setHeight(), not by the disclosed view
    std::optional<QSizePolicy::Policy> m_viewPolicy; // the disclosed view's own, while fitted
    bool m_useLegacyModus = false;
};
