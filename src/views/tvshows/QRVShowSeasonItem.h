#pragma once

#include <QList>

class Season;

// One group of the episode browser: a season (not owned; null for episodes without one) and the
// number of items the group covers, in browser order.
struct QRVShowSeasonItem {
    QRVShowSeasonItem() = default;
    explicit QRVShowSeasonItem(Season *s) : season(s) {}
    Season *season = nullptr;
    int count = 0;
};

// A group's place in the browser's arranged items.
struct QRVShowBrowserGroup {
    int start = 0;
    int length = 0;
    Season *season = nullptr;
    bool watchlist = false; // the one group of the watchlist
};
