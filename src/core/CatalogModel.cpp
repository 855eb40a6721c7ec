/*
 * Describes the catalog's object graph to the store: each entity's attributes and types, its
 * relationships with their inverse and delete rule, and two composite indexes for titles.
 * buildModel fills one store::Model entity by entity; catalogModel runs it on the first call and
 * hands the same const instance to every caller. Relationships are tied together by name strings
 * alone: the two ends stand in two blocks and must name each other, so renaming one end means
 * changing both, and the compiler reports no mismatch.
 */
#include "core/CatalogModel.h"

#include "core/Entities.h"
#include "store/Model.h"

using store::AttributeType;
using store::DeleteRule;

namespace {

// Fills a mutable Model and returns it as a pointer to const, so callers cannot add to it through
// what they get. Each entity has its own block, which ends the life of the reference `e` before
// the next addEntity, so no such reference is held while the model grows. A relationship may name
// an entity that a later block adds, as Movie names File, since only strings are passed here.
std::shared_ptr<const store::Model> buildModel()
{
    auto model = std::make_shared<store::Model>();
    // Delete rules: a title, season, show or person takes its credits and images with it, a file its
    // audio streams, a location its files; everything else is nullified, so people, jobs, genres,
    // countries, languages and companies outlive the titles that named them. Seasons survive their
    // show (the orphan clean-up removes them explicitly).

    {
        // Episodes are rows of this entity too: it has an episode_number and a link to a Season,
        // and there is no separate episode entity. It has no direct link to a Show; the way there
        // is movie_season, then season_show.
        auto &e = model->addEntity<Movie>(QStringLiteral("Movie"));
        e.attribute(QStringLiteral("id"), AttributeType::String, true);
        e.attribute(QStringLiteral("moviedb_id"), AttributeType::Integer64, true);
        e.attribute(QStringLiteral("episode_number"), AttributeType::Integer32, true);
        e.attribute(QStringLiteral("title"), AttributeType::String);
        e.attribute(QStringLiteral("original_title"), AttributeType::String);
        e.attribute(QStringLiteral("overview"), AttributeType::String);
        e.attribute(QStringLiteral("tagline"), AttributeType::String);
        e.attribute(QStringLiteral("homepage"), AttributeType::String);
        e.attribute(QStringLiteral("imdb_id"), AttributeType::String, true);
        e.attribute(QStringLiteral("poster"), AttributeType::String);
        e.attribute(QStringLiteral("backdrop"), AttributeType::String);
        e.attribute(QStringLiteral("released"), AttributeType::Date);
        e.attribute(QStringLiteral("rating"), AttributeType::Decimal);
        e.attribute(QStringLiteral("votes"), AttributeType::Integer32);
        e.attribute(QStringLiteral("length"), AttributeType::Integer32);
        e.attribute(QStringLiteral("budget"), AttributeType::Integer64);
        e.attribute(QStringLiteral("adult"), AttributeType::Boolean);
        // The director's id and name are plain values, not a relationship. Deleting a Person or a
        // Crew row leaves them as they are, so code that changes a title's credits has to set them
        // itself if they are to agree.
        e.attribute(QStringLiteral("director_id"), AttributeType::Integer64);
        e.attribute(QStringLiteral("director_name"), AttributeType::String);
        e.attribute(QStringLiteral("created"), AttributeType::Date);
        // The trakt_ prefix carries meaning, here and in the second group below: CatalogChange
        // takes a title's attributes with this prefix as its Trakt state. An update of trakt_plays
        // and trakt_rating alone is a Trakt-only change, which a list of titles may be able to
        // ignore; an update of trakt_plays and hide is not. A new attribute joins or leaves that
        // state by its name.
        e.attribute(QStringLiteral("trakt_sync_status"), AttributeType::Integer16);
        e.attribute(QStringLiteral("trakt_listed_at"), AttributeType::Date);
        e.attribute(QStringLiteral("trakt_progress"), AttributeType::Decimal);
        e.attribute(QStringLiteral("trakt_progress_id"), AttributeType::String);
        e.attribute(QStringLiteral("trakt_paused_at"), AttributeType::Date);
        e.attribute(QStringLiteral("trakt_last_watched_at"), AttributeType::Date);
        e.attribute(QStringLiteral("trakt_plays"), AttributeType::Integer32);
        // Held as text, with no relationship to the Certification entity, so deleting or changing
        // a row there leaves the title's value unchanged.
        e.attribute(QStringLiteral("certification"), AttributeType::String);
        e.attribute(QStringLiteral("hide"), AttributeType::Boolean);
        e.attribute(QStringLiteral("imdb_rating"), AttributeType::Decimal);
        e.attribute(QStringLiteral("rotten_tomatoes_rating"), AttributeType::Decimal);
        e.attribute(QStringLiteral("playlist"), AttributeType::Integer32);
        e.attribute(QStringLiteral("background"), AttributeType::String);
        e.attribute(QStringLiteral("logo"), AttributeType::String);
        e.attribute(QStringLiteral("banner"), AttributeType::String);
        e.attribute(QStringLiteral("trakt_collected_at"), AttributeType::Date);
        e.attribute(QStringLiteral("trakt_commented_at"), AttributeType::Date);
        e.attribute(QStringLiteral("trakt_rated_at"), AttributeType::Date);
        e.attribute(QStringLiteral("trakt_comment"), AttributeType::String);
        e.attribute(QStringLiteral("trakt_last_watched_id"), AttributeType::String);
        e.attribute(QStringLiteral("trakt_comment_spoiler"), AttributeType::Boolean);
        e.attribute(QStringLiteral("trakt_rating"), AttributeType::Decimal);
        // No rule is given, so deleting a title keeps its File rows and clears their file_movie. A
        // title with 2 files, 5 cast rows, 3 crew rows and 4 images takes 12 rows with it and
        // leaves the 2 files without a title.
        e.toMany(QStringLiteral("movie_files"), QStringLiteral("File"), QStringLiteral("file_movie"));
        e.toMany(QStringLiteral("movie_locations"), QStringLiteral("Location"),
                 QStringLiteral("location_movies"));
        // To-one and nullable in effect: deleting the season clears it, so code that walks on to
        // the show has to expect no season.
        e.toOne(QStringLiteral("movie_season"), QStringLiteral("Season"), QStringLiteral("season_movies"));
        e.toMany(QStringLiteral("movie_casts"), QStringLiteral("Cast"), QStringLiteral("cast_movie"),
                 DeleteRule::Cascade);
        e.toMany(QStringLiteral("movie_crews"), QStringLiteral("Crew"), QStringLiteral("crew_movie"),
                 DeleteRule::Cascade);
        // Both ends are to-many and neither cascades, as with countries, languages, companies,
        // lists and locations. Deleting a title or a genre drops the links between them, not the
        // rows at the other end.
        e.toMany(QStringLiteral("movie_genres"), QStringLiteral("Genre"), QStringLiteral("genre_movies"));
        e.toMany(QStringLiteral("movie_countries"), QStringLiteral("Country"),
                 QStringLiteral("country_movies"));
        e.toMany(QStringLiteral("movie_languages"), QStringLiteral("Language"),
                 QStringLiteral("language_movies"));
        e.toMany(QStringLiteral("movie_companies"), QStringLiteral("Company"),
                 QStringLiteral("company_movies"));
        e.toMany(QStringLiteral("movie_images"), QStringLiteral("Image"), QStringLiteral("image_movie"),
                 DeleteRule::Cascade);
        e.toMany(QStringLiteral("movie_lists"), QStringLiteral("List"), QStringLiteral("list_movies"));
        // The order of the names matters, as in any composite index: it helps a search by
        // moviedb_id, alone or together with episode_number, but not one by episode_number alone.
        // The names must match attributes declared above.
        e.indexes.append({QStringLiteral("moviedb_id"), QStringLiteral("episode_number")});
        // The Trakt sync and the sidebar's counts pick the few titles and episodes with a pending
        // change out of the whole catalog.
        e.indexes.append({QStringLiteral("trakt_sync_status"), QStringLiteral("episode_number")});
    }
    {
        auto &e = model->addEntity<Show>(QStringLiteral("Show"));
        e.attribute(QStringLiteral("id"), AttributeType::String, true);
        e.attribute(QStringLiteral("title"), AttributeType::String);
        e.attribute(QStringLiteral("original_title"), AttributeType::String);
        e.attribute(QStringLiteral("clean_title"), AttributeType::String);
        e.attribute(QStringLiteral("overview"), AttributeType::String);
        e.attribute(QStringLiteral("homepage"), AttributeType::String);
        // Text, since IMDb ids start with letters ("tt"), while tvdb_id is a bare number.
        e.attribute(QStringLiteral("imdb_id"), AttributeType::String, true);
        e.attribute(QStringLiteral("tvdb_id"), AttributeType::Integer64);
        e.attribute(QStringLiteral("first_air_date"), AttributeType::Date);
        e.attribute(QStringLiteral("last_air_date"), AttributeType::Date);
        // The two numbers are stored, not counted from show_seasons, so adding or deleting Season
        // rows does not change them.
        e.attribute(QStringLiteral("number_of_seasons"), AttributeType::Integer32);
        e.attribute(QStringLiteral("number_of_episodes"), AttributeType::Integer32);
        e.attribute(QStringLiteral("rating"), AttributeType::Decimal);
        e.attribute(QStringLiteral("votes"), AttributeType::Integer32);
        e.attribute(QStringLiteral("poster"), AttributeType::String);
        e.attribute(QStringLiteral("backdrop"), AttributeType::String);
        e.attribute(QStringLiteral("banner"), AttributeType::String);
        e.attribute(QStringLiteral("background"), AttributeType::String);
        e.attribute(QStringLiteral("logo"), AttributeType::String);
        // Deleting a show only clears season_show on its seasons, and their episodes stay attached
        // to them. Code that wants a whole show gone has to delete the seasons and the episodes
        // itself.
        e.toMany(QStringLiteral("show_seasons"), QStringLiteral("Season"), QStringLiteral("season_show"));
        e.toMany(QStringLiteral("show_images"), QStringLiteral("Image"), QStringLiteral("image_show"),
                 DeleteRule::Cascade);
    }
    {
        auto &e = model->addEntity<Season>(QStringLiteral("Season"));
        e.attribute(QStringLiteral("id"), AttributeType::String, true);
        e.attribute(QStringLiteral("number"), AttributeType::Integer32, true);
        e.attribute(QStringLiteral("title"), AttributeType::String);
        e.attribute(QStringLiteral("overview"), AttributeType::String);
        e.attribute(QStringLiteral("air_date"), AttributeType::Date);
        e.attribute(QStringLiteral("poster"), AttributeType::String);
        e.attribute(QStringLiteral("banner"), AttributeType::String);
        e.attribute(QStringLiteral("background"), AttributeType::String);
        e.toOne(QStringLiteral("season_show"), QStringLiteral("Show"), QStringLiteral("show_seasons"));
        // Not a cascade: the episodes of a deleted season stay in the catalog with an empty
        // movie_season. The credits and images below do go, but only those linked to the season
        // itself; what is linked to an episode through movie_casts, movie_crews or movie_images
        // stays with that episode.
        e.toMany(QStringLiteral("season_movies"), QStringLiteral("Movie"), QStringLiteral("movie_season"));
        e.toMany(QStringLiteral("season_casts"), QStringLiteral("Cast"), QStringLiteral("cast_season"),
                 DeleteRule::Cascade);
        e.toMany(QStringLiteral("season_crews"), QStringLiteral("Crew"), QStringLiteral("crew_season"),
                 DeleteRule::Cascade);
        e.toMany(QStringLiteral("season_images"), QStringLiteral("Image"), QStringLiteral("image_season"),
                 DeleteRule::Cascade);
    }
    {
        auto &e = model->addEntity<File>(QStringLiteral("File"));
        e.attribute(QStringLiteral("id"), AttributeType::String, true);
        e.attribute(QStringLiteral("name"), AttributeType::String, true);
        e.attribute(QStringLiteral("path"), AttributeType::String, true);
        e.attribute(QStringLiteral("size"), AttributeType::Integer64);
        e.attribute(QStringLiteral("created"), AttributeType::Date);
        // The mixed case and the double underscores are part of the names and must be spelled the
        // same wherever an attribute is named by string. Those ending in __String are text and
        // compare character by character, where "10" comes before "9"; sizes, width and height are
        // integers and compare by value.
        e.attribute(QStringLiteral("generalFormat"), AttributeType::String);
        e.attribute(QStringLiteral("generalFormat_Version"), AttributeType::String);
        e.attribute(QStringLiteral("generalDuration"), AttributeType::Integer64);
        e.attribute(QStringLiteral("generalOverallBitRate__String"), AttributeType::String);
        e.attribute(QStringLiteral("generalOverallBitRate_Mode"), AttributeType::String);
        e.attribute(QStringLiteral("generalStreamSize"), AttributeType::Integer64);
        e.attribute(QStringLiteral("generalAudioCount"), AttributeType::Integer32);
        e.attribute(QStringLiteral("generalEncoded_Date"), AttributeType::Date);
        e.attribute(QStringLiteral("generalEncoded_Library"), AttributeType::String);
        e.attribute(QStringLiteral("generalEncodedBy"), AttributeType::String);
        e.attribute(QStringLiteral("generalVideo_Format_List"), AttributeType::String);
        e.attribute(QStringLiteral("generalText_Language_List"), AttributeType::String);
        e.attribute(QStringLiteral("videoFormat"), AttributeType::String);
        e.attribute(QStringLiteral("videoLanguage"), AttributeType::String);
        e.attribute(QStringLiteral("videoWidth"), AttributeType::Integer32);
        e.attribute(QStringLiteral("videoHeight"), AttributeType::Integer32);
        e.attribute(QStringLiteral("videoDisplayAspectRatio__String"), AttributeType::String);
        e.attribute(QStringLiteral("videoBitRate__String"), AttributeType::String);
        e.attribute(QStringLiteral("videoFrameRate__String"), AttributeType::String);
        e.attribute(QStringLiteral("videoBitDepth__String"), AttributeType::String);
        e.attribute(QStringLiteral("videoStreamSize"), AttributeType::Integer64);
        e.attribute(QStringLiteral("videoMultiView_Count"), AttributeType::Integer32);
        e.attribute(QStringLiteral("videoMultiView_Layout"), AttributeType::String);
        e.attribute(QStringLiteral("media_supplier"), AttributeType::String);
        e.attribute(QStringLiteral("media_publisher"), AttributeType::String);
        e.attribute(QStringLiteral("media_purchased"), AttributeType::Date);
        e.attribute(QStringLiteral("generalText_External_List"), AttributeType::String);
        e.attribute(QStringLiteral("media_barcode"), AttributeType::String);
        e.attribute(QStringLiteral("media_region"), AttributeType::String);
        e.attribute(QStringLiteral("media_status"), AttributeType::String);
        e.attribute(QStringLiteral("media_lentTo"), AttributeType::String);
        e.attribute(QStringLiteral("media_disks"), AttributeType::Integer32);
        e.attribute(QStringLiteral("media_type"), AttributeType::Integer32);
        e.attribute(QStringLiteral("media_price"), AttributeType::Decimal);
        e.attribute(QStringLiteral("media_lentDue"), AttributeType::Date);
        // Each of the four scores has a comment of its own below. They are separate attributes, so
        // the model allows a score without a comment and the reverse.
        e.attribute(QStringLiteral("review_audio"), AttributeType::Decimal);
        e.attribute(QStringLiteral("review_video"), AttributeType::Decimal);
        e.attribute(QStringLiteral("review_extras"), AttributeType::Decimal);
        e.attribute(QStringLiteral("review_overall"), AttributeType::Decimal);
        e.attribute(QStringLiteral("review_audio_comment"), AttributeType::String);
        e.attribute(QStringLiteral("review_video_comment"), AttributeType::String);
        e.attribute(QStringLiteral("review_extras_comment"), AttributeType::String);
        e.attribute(QStringLiteral("review_overall_comment"), AttributeType::String);
        e.attribute(QStringLiteral("review_date"), AttributeType::Date);
        // A plain number, not a relationship: no delete rule clears it when the thing it refers to
        // goes.
        e.attribute(QStringLiteral("trakt_linked_file"), AttributeType::Integer64);
        // A file belongs to at most one title and one location. The two ends behave differently:
        // losing the title leaves the file in place, losing the location deletes it.
        e.toOne(QStringLiteral("file_movie"), QStringLiteral("Movie"), QStringLiteral("movie_files"));
        e.toOne(QStringLiteral("file_location"), QStringLiteral("Location"),
                QStringLiteral("location_files"));
        e.toMany(QStringLiteral("file_audios"), QStringLiteral("Audio"), QStringLiteral("audio_file"),
                 DeleteRule::Cascade);
    }
    {
        // Has an audioID but no `id` attribute such as File and Location have. Its one
        // relationship leads to its file, whose deletion takes the row with it.
        auto &e = model->addEntity<Audio>(QStringLiteral("Audio"));
        e.attribute(QStringLiteral("audioID"), AttributeType::Integer64);
        e.attribute(QStringLiteral("audioFormat"), AttributeType::String);
        e.attribute(QStringLiteral("audioFormat_Profile"), AttributeType::String);
        e.attribute(QStringLiteral("audioCodec"), AttributeType::String);
        e.attribute(QStringLiteral("audioChannels__String"), AttributeType::String);
        e.attribute(QStringLiteral("audioSamplingRate__String"), AttributeType::String);
        e.attribute(QStringLiteral("audioBitRate__String"), AttributeType::String);
        e.attribute(QStringLiteral("audioBitDepth__String"), AttributeType::String);
        e.attribute(QStringLiteral("audioBitRate_Mode"), AttributeType::String);
        e.attribute(QStringLiteral("audioLanguage__String"), AttributeType::String);
        e.toOne(QStringLiteral("audio_file"), QStringLiteral("File"), QStringLiteral("file_audios"));
    }
    {
        auto &e = model->addEntity<Location>(QStringLiteral("Location"));
        e.attribute(QStringLiteral("id"), AttributeType::String, true);
        e.attribute(QStringLiteral("name"), AttributeType::String);
        e.attribute(QStringLiteral("original_name"), AttributeType::String);
        e.attribute(QStringLiteral("path"), AttributeType::String, true);
        e.attribute(QStringLiteral("absolute"), AttributeType::String);
        e.attribute(QStringLiteral("disk"), AttributeType::String);
        e.attribute(QStringLiteral("created"), AttributeType::Date);
        // The only Binary attribute in the model; the paths beside it are text.
        e.attribute(QStringLiteral("bookmark"), AttributeType::Binary);
        // The cascade runs on through file_audios: deleting a location with 3 files of 2 audio
        // streams each removes 3 + 6 = 9 further rows. The titles stay and may be left without a
        // file; no delete rule removes such titles.
        e.toMany(QStringLiteral("location_files"), QStringLiteral("File"), QStringLiteral("file_location"),
                 DeleteRule::Cascade);
        e.toMany(QStringLiteral("location_movies"), QStringLiteral("Movie"),
                 QStringLiteral("movie_locations"));
    }
    {
        auto &e = model->addEntity<Person>(QStringLiteral("Person"));
        // A number, whereas `id` is text in the other entities that have one, so a value compared
        // with it must be an integer.
        e.attribute(QStringLiteral("id"), AttributeType::Integer64, true);
        e.attribute(QStringLiteral("name"), AttributeType::String, true);
        e.attribute(QStringLiteral("profile_path"), AttributeType::String);
        e.attribute(QStringLiteral("biography"), AttributeType::String);
        e.attribute(QStringLiteral("birthday"), AttributeType::Date);
        e.attribute(QStringLiteral("deathday"), AttributeType::Date);
        e.attribute(QStringLiteral("place_of_birth"), AttributeType::String);
        e.attribute(QStringLiteral("also_known_as"), AttributeType::String);
        e.attribute(QStringLiteral("homepage"), AttributeType::String);
        e.attribute(QStringLiteral("imdb_id"), AttributeType::String);
        // The title's and the season's ends cascade too, so a credit goes with whichever of its
        // ends is deleted first. The reverse does not hold: deleting a credit leaves the person
        // and the title.
        e.toMany(QStringLiteral("person_casts"), QStringLiteral("Cast"), QStringLiteral("cast_person"),
                 DeleteRule::Cascade);
        e.toMany(QStringLiteral("person_crews"), QStringLiteral("Crew"), QStringLiteral("crew_person"),
                 DeleteRule::Cascade);
        e.toMany(QStringLiteral("person_images"), QStringLiteral("Image"), QStringLiteral("image_person"),
                 DeleteRule::Cascade);
    }
    {
        // The link between a person and a title or season. The character and the order sit here
        // because they belong to the pair, and a person may have several rows for one title. The
        // model does not demand that exactly one of cast_movie and cast_season is set; the code
        // that creates the row decides.
        auto &e = model->addEntity<Cast>(QStringLiteral("Cast"));
        e.attribute(QStringLiteral("character"), AttributeType::String);
        e.attribute(QStringLiteral("order"), AttributeType::Integer32);
        e.attribute(QStringLiteral("guest"), AttributeType::Integer16);
        e.toOne(QStringLiteral("cast_person"), QStringLiteral("Person"), QStringLiteral("person_casts"));
        e.toOne(QStringLiteral("cast_movie"), QStringLiteral("Movie"), QStringLiteral("movie_casts"));
        e.toOne(QStringLiteral("cast_season"), QStringLiteral("Season"), QStringLiteral("season_casts"));
    }
    {
        auto &e = model->addEntity<Crew>(QStringLiteral("Crew"));
        e.attribute(QStringLiteral("credit_id"), AttributeType::String, true);
        e.toOne(QStringLiteral("crew_person"), QStringLiteral("Person"), QStringLiteral("person_crews"));
        e.toOne(QStringLiteral("crew_movie"), QStringLiteral("Movie"), QStringLiteral("movie_crews"));
        e.toOne(QStringLiteral("crew_season"), QStringLiteral("Season"), QStringLiteral("season_crews"));
        // The one end of a credit that does not cascade: deleting a Job keeps its Crew rows with
        // an empty crew_job, while deleting the person, title or season removes them.
        e.toOne(QStringLiteral("crew_job"), QStringLiteral("Job"), QStringLiteral("job_crews"));
    }
    {
        auto &e = model->addEntity<Job>(QStringLiteral("Job"));
        // A job has no id, so the name is all that tells two jobs apart. A job whose last crew row
        // is gone stays in the catalog.
        e.attribute(QStringLiteral("name"), AttributeType::String, true);
        e.toMany(QStringLiteral("job_crews"), QStringLiteral("Crew"), QStringLiteral("crew_job"));
    }
    {
        auto &e = model->addEntity<Image>(QStringLiteral("Image"));
        e.attribute(QStringLiteral("file_path"), AttributeType::String, true);
        e.attribute(QStringLiteral("width"), AttributeType::Integer32);
        e.attribute(QStringLiteral("height"), AttributeType::Integer32);
        e.attribute(QStringLiteral("type"), AttributeType::Integer16);
        // One entity serves four kinds of owner, each through its own to-one link. All four owners
        // cascade, so an image linked to two of them would go when either is deleted, although the
        // other still refers to it. Nothing in the model keeps an image from having several owners
        // or none.
        e.toOne(QStringLiteral("image_movie"), QStringLiteral("Movie"), QStringLiteral("movie_images"));
        e.toOne(QStringLiteral("image_show"), QStringLiteral("Show"), QStringLiteral("show_images"));
        e.toOne(QStringLiteral("image_season"), QStringLiteral("Season"), QStringLiteral("season_images"));
        e.toOne(QStringLiteral("image_person"), QStringLiteral("Person"), QStringLiteral("person_images"));
    }
    {
        auto &e = model->addEntity<Company>(QStringLiteral("Company"));
        e.attribute(QStringLiteral("id"), AttributeType::String, true);
        e.attribute(QStringLiteral("name"), AttributeType::String, true);
        e.attribute(QStringLiteral("logo_path"), AttributeType::String);
        e.attribute(QStringLiteral("overview"), AttributeType::String);
        e.attribute(QStringLiteral("headquarters"), AttributeType::String);
        e.attribute(QStringLiteral("homepage"), AttributeType::String);
        // Text, not a link to another Company row, so the two are not kept in step.
        e.attribute(QStringLiteral("parent_company"), AttributeType::String);
        e.toMany(QStringLiteral("company_movies"), QStringLiteral("Movie"),
                 QStringLiteral("movie_companies"));
    }
    {
        auto &e = model->addEntity<Genre>(QStringLiteral("Genre"));
        e.attribute(QStringLiteral("id"), AttributeType::String, true);
        e.attribute(QStringLiteral("name"), AttributeType::String, true);
        e.attribute(QStringLiteral("hide"), AttributeType::Boolean);
        e.toMany(QStringLiteral("genre_movies"), QStringLiteral("Movie"), QStringLiteral("movie_genres"));
    }
    {
        auto &e = model->addEntity<Country>(QStringLiteral("Country"));
        // Countries are told apart by their ISO 3166-1 code and have no `id` attribute; languages
        // likewise use their ISO 639-1 code.
        e.attribute(QStringLiteral("iso_3166_1"), AttributeType::String, true);
        e.attribute(QStringLiteral("name"), AttributeType::String);
        e.attribute(QStringLiteral("hide"), AttributeType::Boolean);
        e.toMany(QStringLiteral("country_movies"), QStringLiteral("Movie"),
                 QStringLiteral("movie_countries"));
    }
    {
        auto &e = model->addEntity<Language>(QStringLiteral("Language"));
        e.attribute(QStringLiteral("iso_639_1"), AttributeType::String, true);
        e.attribute(QStringLiteral("name"), AttributeType::String);
        e.toMany(QStringLiteral("language_movies"), QStringLiteral("Movie"),
                 QStringLiteral("movie_languages"));
    }
    {
        // Stands alone, without relationships. A title's certification text and a country's
        // iso_3166_1 can be matched with these rows by value only, and since a meaning may differ
        // by country, both values are needed to pick a row.
        auto &e = model->addEntity<Certification>(QStringLiteral("Certification"));
        e.attribute(QStringLiteral("certification"), AttributeType::String);
        e.attribute(QStringLiteral("meaning"), AttributeType::String);
        e.attribute(QStringLiteral("iso_3166_1"), AttributeType::String, true);
        e.attribute(QStringLiteral("order"), AttributeType::Integer32);
    }
    {
        auto &e = model->addEntity<List>(QStringLiteral("List"));
        e.attribute(QStringLiteral("id"), AttributeType::String, true);
        e.attribute(QStringLiteral("name"), AttributeType::String);
        e.attribute(QStringLiteral("list_description"), AttributeType::String);
        e.attribute(QStringLiteral("privacy"), AttributeType::String);
        e.attribute(QStringLiteral("created"), AttributeType::Date);
        // Links to titles only, not to shows or seasons. Deleting a list keeps its titles, and the
        // model stores no position of a title within the list.
        e.toMany(QStringLiteral("list_movies"), QStringLiteral("Movie"), QStringLiteral("movie_lists"));
    }
    {
        // Names a parent and a child by entity name and id, all as text and without a
        // relationship. No delete rule therefore reaches these rows, and they can outlive the
        // objects they name. A numeric id, such as a Person's, has to be turned into text to be
        // stored here.
        auto &e = model->addEntity<Tombstone>(QStringLiteral("Tombstone"));
        e.attribute(QStringLiteral("id"), AttributeType::String, true);
        e.attribute(QStringLiteral("parent_entity"), AttributeType::String);
        e.attribute(QStringLiteral("parent_id"), AttributeType::String);
        e.attribute(QStringLiteral("child_entity"), AttributeType::String);
        e.attribute(QStringLiteral("child_id"), AttributeType::String);
        e.attribute(QStringLiteral("parent_attribute"), AttributeType::String);
        e.attribute(QStringLiteral("created"), AttributeType::Date);
    }
    return model;
}

} // namespace

// A function-local static is initialised once even if several threads make the first call
// together; the others wait for it. The static keeps its own reference, so the model lives until
// the program's statics are destroyed, whatever callers do with their copies of the pointer.
std::shared_ptr<const store::Model> catalogModel()
{
    // Built once; the model is immutable and shared by every coordinator.
    static const std::shared_ptr<const store::Model> model = buildModel();
    return model;
}
