#pragma once

#include <QString>

class QUrl;
class QWidget;
class File;
class Movie;
class Person;
namespace store {
class ManagedObject;
}

// Web links of the QRVCommon toolbox: IMDb, TMDb and iTunes pages, opened through openUrl.
namespace QRVCommon::Links {

QUrl imdbTitleUrl(const QString &imdbId); // <imdb>/title/<id>/
QUrl tmdbMovieUrl(qint64 moviedbId);      // <tmdb site>/movie/<id>
QUrl imdbNameUrl(const QString &imdbId);  // <imdb>/name/<id>/
// Opens a web address, or a local file or folder, with the desktop's handler. When nothing opens
// it (no web browser or file manager is set up), an alert says so: a sheet on parentWindow, or an
// application-modal alert without one. Answers whether it opened.
bool openUrl(const QUrl &url, QWidget *parentWindow);
// The links below open through openUrl.
void openIMDbWithFile(File *file, QWidget *parentWindow);
void openIMDbWithMovie(Movie *movie, QWidget *parentWindow);
void openIMDbWithPerson(Person *person, QWidget *parentWindow);
// The iTunes Search request; every value is percent-encoded as a query value, then spaces become
// "+" (so "&", "=", "+" and "#" in a title never split the query).
QUrl iTunesSearchUrl(const QString &country, const QString &term, const QString &media, const QString &entity,
                     const QString &attribute);
// Asks the store search for a Movie (title or episode) or Person and opens the page found; an alert
// sheet on parentWindow when nothing was found.
void viewIniTunes(store::ManagedObject *object, QWidget *parentWindow);
// Service bases; user defaults "imdbHost" and "iTunesSearchHost" override the built-in addresses.
QString imdbHost();
QString iTunesSearchHost();
QString tmdbSiteHost(); // user default "tmdbSiteHost"

} // namespace QRVCommon::Links
