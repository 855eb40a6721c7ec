#pragma once

#include <QList>
#include <QPointer>
#include <QString>

#include "views/controls/QRVMovieFileCellContent.h"

class File;
class QFormLayout;
class QLabel;
class QListWidget;
class QRVDisclosureViewController;
class QWidget;

// One row of a file's subtitle list.
struct QRVFileSubtitleRow {
    QString language; // display name
    QString type;     // "Embedded" or "External"
    bool operator==(const QRVFileSubtitleRow &o) const { return language == o.language && type == o.type; }
};

// The Files view's inspector: a header with the file's name and the File, General, Video, Audio
// and Subtitles sections for one file. GUI thread only.
class QRVFileInspector {
public:
    QRVFileInspector();
    ~QRVFileInspector();

    // The header, then the five sections, in stack order.
    QList<QWidget *> sections() const;
    // Fills the sections for the file (null: one file is not selected, the sections empty).
    void setFile(File *file, const QRVSubtitleSettings &settings);
    QListWidget *subtitleList() const { return m_subtitles; }
    // The shown value of a row, by "Section/Label" ("Video/Resolution").
    QString valueText(const QString &key) const;

    // The subtitle list of a File.generalText_Language_List text: embedded languages first, then
    // the external ones; each sorted, without empty names or repeats within its part, and only the
    // preferred ones when the preferences ask for that.
    static QList<QRVFileSubtitleRow> subtitleRows(const QString &languageList,
                                                  const QRVSubtitleSettings &settings);

private:
    QRVDisclosureViewController *addSection(const QString &title, const QStringList &labels);

    QPointer<QLabel> m_header;
    QList<QPointer<QWidget>> m_sections;
    QList<QPair<QString, QLabel *>> m_values;
    QList<QPointer<QRVDisclosureViewController>> m_formSections; // as tall as their rows
    QListWidget *m_subtitles = nullptr;
};
