#pragma once

#include <QString>
#include <QtGlobal>

class Job;
class Movie;
class Person;

// One credit in a person's cast list: the title or episode and the character played. A row made
// without a title is a group header.
struct QRVCastRow {
    QRVCastRow(Person *person, Movie *movie, qint64 childRow, const QString &characterName)
        : rowNumber(childRow), person(person), movie(movie), character(characterName),
          isGroupHeader(movie == nullptr)
    {
    }
    qint64 rowNumber = 0;
    Person *person = nullptr;
    Movie *movie = nullptr;
    QString character;
    bool isGroupHeader = false;
};

// One credit in a person's crew list: the title or episode and the job.
struct QRVCrewRow {
    QRVCrewRow(Person *person, Movie *movie, qint64 childRow, Job *job)
        : rowNumber(childRow), person(person), movie(movie), job(job), isGroupHeader(movie == nullptr)
    {
    }
    qint64 rowNumber = 0;
    Person *person = nullptr;
    Movie *movie = nullptr;
    Job *job = nullptr;
    bool isGroupHeader = false;
};
