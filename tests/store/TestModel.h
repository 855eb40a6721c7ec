/*
 * Builds a small in-memory model of ten linked entities, from Movie and File to Cast and Person,
 * for tests to open a store on. A single call creates the model, describes each entity through a
 * chain of attribute and relationship calls, and hands back shared ownership. Relationships name
 * their target entity and its inverse as plain strings, so an entity can point to one that is
 * added further down. Each relationship is declared on both entities, and the two declarations
 * must name each other: a name changed on one side has to change on the other too.
 */
#pragma once

// A small catalog-like model for the engine's tests and benchmark.

#include "store/Model.h"

#include <memory>

// Each call returns a new Model, so changes to one caller's model don't show in another's.
inline std::shared_ptr<store::Model> makeTestModel(bool withExtras = true)
{
    using namespace store;
    using T = AttributeType;
    auto m = std::make_shared<Model>();
    // Movie holds films and episodes alike: an episode has an episode_number and a movie_season, a
    // film leaves them nil. The chain's result is kept by reference so that the optional
    // attributes below can still be added to the same entity.
    auto &movie = m->addEntity(QStringLiteral("Movie"))
                      .attribute("id", T::String)
                      .attribute("title", T::String, true)
                      .attribute("moviedb_id", T::Integer64, true)
                      .attribute("episode_number", T::Integer32)
                      .attribute("rating", T::Decimal)
                      .attribute("trakt_progress", T::Decimal)
                      .attribute("trakt_sync_status", T::Integer16)
                      .attribute("trakt_listed_at", T::Date)
                      .attribute("overview", T::String)
                      .attribute("adult", T::Boolean)
                      .attribute("created", T::Date)
                      .toMany("movie_files", "File", "file_movie")
                      .toMany("movie_genres", "Genre", "genre_movies")
                      .toMany("movie_countries", "Country", "country_movies")
                      .toMany("movie_locations", "Location", "location_movies")
                      .toOne("movie_season", "Season", "season_movies")
                      .toMany("movie_casts", "Cast", "cast_movie", DeleteRule::Cascade);
    // Without extras only Movie is smaller, by these two attributes; Cast keeps its own order
    // attribute either way.
    if (withExtras)
        movie.attribute("order", T::Integer32).attribute("poster_data", T::Binary);
    m->addEntity(QStringLiteral("File"))
        .attribute("name", T::String)
        .attribute("path", T::String, true)
        .attribute("size", T::Integer64)
        .attribute("videoWidth", T::Integer32)
        .attribute("videoMultiView_Count", T::Integer16)
        .toOne("file_movie", "Movie", "movie_files")
        .toOne("file_location", "Location", "location_files")
        .toMany("file_audios", "Audio", "audio_file", DeleteRule::Cascade);
    m->addEntity(QStringLiteral("Audio"))
        .attribute("audioCodec", T::String)
        .toOne("audio_file", "File", "file_audios");
    m->addEntity(QStringLiteral("Location"))
        .attribute("name", T::String)
        .attribute("path", T::String)
        .toMany("location_files", "File", "file_location", DeleteRule::Cascade)
        .toMany("location_movies", "Movie", "movie_locations");
    m->addEntity(QStringLiteral("Genre"))
        .attribute("id", T::String, true)
        .attribute("name", T::String)
        .attribute("hide", T::Boolean)
        .toMany("genre_movies", "Movie", "movie_genres");
    m->addEntity(QStringLiteral("Country"))
        .attribute("iso_3166_1", T::String, true)
        .attribute("name", T::String)
        .attribute("hide", T::Boolean)
        .toMany("country_movies", "Movie", "movie_countries");
    m->addEntity(QStringLiteral("Show"))
        .attribute("id", T::String, true)
        .attribute("imdb_id", T::String)
        .attribute("title", T::String)
        .toMany("show_seasons", "Season", "season_show");
    m->addEntity(QStringLiteral("Season"))
        .attribute("id", T::String)
        .attribute("number", T::Integer16)
        .attribute("title", T::String)
        .toOne("season_show", "Show", "show_seasons")
        .toMany("season_movies", "Movie", "movie_season");
    // A Cast row joins one Movie to one Person. Its two parents carry different delete rules:
    // Cascade on Movie's side, Deny on Person's.
    m->addEntity(QStringLiteral("Cast"))
        .attribute("character", T::String)
        .attribute("order", T::Integer32)
        .toOne("cast_movie", "Movie", "movie_casts")
        .toOne("cast_person", "Person", "person_casts");
    m->addEntity(QStringLiteral("Person"))
        .attribute("id", T::Integer64, true)
        .attribute("name", T::String)
        .toMany("person_casts", "Cast", "cast_person", DeleteRule::Deny);
    return m;
}
