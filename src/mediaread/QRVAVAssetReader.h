#pragma once

#include "mediadata/QRVAVAsset.h"

#include <QString>

// Reads an MP4/M4V/MOV (or any file libavformat opens) into a QRVAVAsset, the way the AV collect
// operation needs it: tracks with their codec codes, durations, sizes, rates and languages, plus
// common and iTunes metadata (through Mp4TagReader). Cover art stored as a picture stream is not a
// track. Only the media reader helper's module runs it.
class QRVAVAssetReader {
public:
    // Answers false with the asset's errorString() for a file that cannot be opened or parsed.
    static bool load(const QString &path, QRVAVAsset *asset);
};
