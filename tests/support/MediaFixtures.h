#pragma once

#include <QString>

namespace testsupport {

// Tiny media files made by ffmpeg at test time. Each kind is made once per test process into a
// temporary folder and then reused; copy it elsewhere to change its name or folder.
//
//  Mkv           1 s, 320x240 H.264 at 25 fps; audio 0 AAC stereo 48 kHz "eng", audio 1 AC-3 5.1
//                48 kHz "ger"; one SubRip subtitle "fre"; title "Matroska Title"
//  M4v           1 s, 320x180 H.264 at 25 fps; AAC stereo 44.1 kHz "eng"; one 3GPP text subtitle
//                "ger"; PNG cover art; iTunes tags: title "Pilot – Ünïcode", TV show "My Show",
//                season 2, episode 5, date "2019-05-03", album "Album Name"
//  Mp4           1 s, 320x136 H.264 at 24 fps; AAC stereo "eng" and AC-3 5.1 "spa";
//                iTunes tags: title "Heat (1995)", date "1995-12-15"
//  Mov           1 s, 320x240 MPEG-4 Visual at 25 fps; 16-bit PCM mono 48 kHz;
//                title "QuickTime Title"
//  TruncatedMkv  the first 4000 bytes of Mkv
//  ZeroByte      an empty file named empty.mkv
//  Ts            1 s, 320x240 MPEG-2 video at 25 fps; MP2 stereo 48 kHz; MPEG transport stream
// Hostile files, one field of ffmpeg's output set to 0x7fffffff wherever it occurs:
//  SlowMp4           Mp4 with that entry count in its `stts` boxes: MediaInfoLib walks the
//                    entries for a minute or more, in little memory
//  HugeEditListMp4   Mp4 with that entry count in its `elst` boxes: MediaInfoLib allocates
//                    gigabytes, then throws
//  HugeFieldCountAvi an AVI (MPEG-4 Visual, 16-bit PCM) with that field count in its `vprp`
//                    chunk: likewise
//  HugeSampleTableMp4 Mp4 whose video sample table claims 40 million samples of one size, all
//                    in its first chunk (three fields of the first `stsz`, `stts` and `stsc`):
//                    libavformat builds an index of about a gigabyte
// The same tracks in three containers: 1 s, 320x240 H.264 at 25 fps and ffmpeg's AAC encoder,
// mono 44.1 kHz, neither with a language ("und"); made once as AacMp4 and copied unchanged into
// the others:
//  AacMp4, AacM4v, AacMkv
class MediaFixtures {
public:
    enum Kind {
        Mkv,
        M4v,
        Mp4,
        Mov,
        TruncatedMkv,
        ZeroByte,
        Ts,
        SlowMp4,
        HugeEditListMp4,
        HugeFieldCountAvi,
        HugeSampleTableMp4,
        AacMp4,
        AacM4v,
        AacMkv
    };

    static bool ffmpegAvailable();
    // The cached fixture's path; empty when it could not be made (see errorString()).
    static QString path(Kind kind);
    // path(), with a warning that says why when the fixture could not be made.
    static QString checkedPath(Kind kind);
    // Makes the fixture afresh at targetPath (its folder must exist).
    static bool make(Kind kind, const QString &targetPath, QString *error = nullptr);
    // Copies the cached fixture to directory/fileName (replacing a file there); the new path or empty.
    static QString copy(Kind kind, const QString &directory, const QString &fileName);
    static QString errorString();
    static QString name(Kind kind); // file name of the cached fixture ("movie.mkv", ...)
};

} // namespace testsupport
