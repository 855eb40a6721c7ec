/*
 * Builds one-second media files with the ffmpeg program and keeps them in a temporary folder for
 * the life of the process. path() looks a kind up in a map and, on a miss, has make() write the
 * file; copy() and checkedPath() both go through path(). Some kinds are derived: make() calls
 * path() again for a base file, then cuts it, overwrites counts in it or copies its streams into
 * another container. A failed path() returns an empty string and leaves the reason for
 * errorString().
 */
#include "MediaFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QtEndian>

namespace testsupport {

namespace {

// Guards lastError and made. It is not recursive, so it must not be held across path(), make() or
// errorString().
QMutex mutex;
QString lastError;
// Finished files by kind. Only successes are entered, so a kind that failed is tried again at the
// next request.
QHash<int, QString> made;

// Created at the first call; the folder and the files in it are removed when the static object is
// destroyed at process exit.
QTemporaryDir &cacheDir()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/cinetrove-media-XXXXXX"));
    return dir;
}

bool runFfmpeg(const QStringList &arguments, QString *error)
{
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty()) {
        *error = QStringLiteral("ffmpeg not found");
        return false;
    }
    QProcess process;
    // Merging stderr into stdout lets readAll() below pick up ffmpeg's error text for the message.
    process.setProcessChannelMode(QProcess::MergedChannels);
    // -nostdin keeps ffmpeg from waiting for input, and -y lets it replace an existing target
    // without asking.
    process.start(ffmpeg,
                  QStringList{QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"),
                              QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y")} +
                      arguments);
    // Up to 30 seconds to start and 120 to finish. After the kill, the second wait lets the
    // process end before the QProcess is destroyed.
    if (!process.waitForStarted(30000) || !process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        *error = QStringLiteral("ffmpeg did not run: %1").arg(process.errorString());
        return false;
    }
    // Both are checked because the exit code means nothing after a crash.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *error = QStringLiteral("ffmpeg failed (%1): %2")
                     .arg(process.exitCode())
                     .arg(QString::fromLocal8Bit(process.readAll()));
        return false;
    }
    return true;
}

// Replaces what the file held. With empty bytes write() returns 0, which equals the size, so the
// result is a zero-byte file and true; ZeroByte relies on this.
bool writeFile(const QString &path, const QByteArray &bytes, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, f.errorString());
        return false;
    }
    return true;
}

// One input generated by a filter graph, so no source media is needed. Each call adds one -i, and
// the order of the inputs gives the numbers that -map uses.
QStringList lavfi(const QString &graph)
{
    return {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), graph};
}

// One second of test picture: video(320, 240, 25) makes 25 frames.
QStringList video(int w, int h, int rate)
{
    return lavfi(QStringLiteral("testsrc=size=%1x%2:rate=%3:duration=1").arg(w).arg(h).arg(rate));
}

// The sine source is mono; aformat then converts it to the wanted layout, such as "stereo" or
// "5.1(side)".
QStringList tone(int sampleRate, const char *layout)
{
    return lavfi(QStringLiteral("sine=frequency=440:sample_rate=%1:duration=1,aformat=channel_layouts=%2")
                     .arg(sampleRate)
                     .arg(QLatin1String(layout)));
}

QStringList args(std::initializer_list<const char *> list)
{
    QStringList out;
    for (const char *a : list)
        out << QString::fromUtf8(a);
    return out;
}

enum class ByteOrder { Big, Little };

// A copy of source with the 32-bit count `offset` bytes after each `tag` set to 0x7fffffff.
bool writeWithHugeCount(const QString &source, const QString &target, const QByteArray &tag, int offset,
                        ByteOrder order, QString *error)
{
    QFile in(source);
    if (source.isEmpty() || !in.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("no file to corrupt: %1").arg(source);
        return false;
    }
    QByteArray bytes = in.readAll();
    // The largest positive signed 32-bit value, far more entries than the file holds.
    const quint32 count = 0x7fffffff;
    int patched = 0;
    // The tag is searched as plain bytes, and each occurrence is patched because an MP4 file
    // repeats such boxes per track. With a tag at byte 100 and offset 8, bytes 108 to 111 are
    // overwritten; an occurrence too near the end for that stops the loop.
    for (qsizetype at = bytes.indexOf(tag); at >= 0 && at + offset + 4 <= bytes.size();
         at = bytes.indexOf(tag, at + 1), ++patched) {
        if (order == ByteOrder::Big)
            qToBigEndian(count, bytes.data() + at + offset);
        else
            qToLittleEndian(count, bytes.data() + at + offset);
    }
    if (patched == 0) {
        *error = QStringLiteral("no %1 in %2").arg(QString::fromLatin1(tag), source);
        return false;
    }
    return writeFile(target, bytes, error);
}

// One 32-bit overwrite; the offset counts from the first byte of the tag, so the four tag
// characters are included in it.
struct Patch {
    QByteArray tag;
    int offset; // from the tag
    quint32 value;
};

// A copy of source with each patch applied (big-endian) at the first occurrence of its tag.
bool writeWithPatches(const QString &source, const QString &target, std::initializer_list<Patch> patches,
                      QString *error)
{
    QFile in(source);
    if (source.isEmpty() || !in.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("no file to corrupt: %1").arg(source);
        return false;
    }
    QByteArray bytes = in.readAll();
    // The patches change only the copy in memory. If one tag is missing, the function returns
    // before the target is written.
    for (const Patch &patch : patches) {
        const qsizetype at = bytes.indexOf(patch.tag);
        if (at < 0 || at + patch.offset + 4 > bytes.size()) {
            *error = QStringLiteral("no %1 in %2").arg(QString::fromLatin1(patch.tag), source);
            return false;
        }
        qToBigEndian(patch.value, bytes.data() + at + patch.offset);
    }
    return writeFile(target, bytes, error);
}

// One SRT cue that ends at 0.8 seconds, inside the one-second length of the films.
const QByteArray subtitleText = "1\n00:00:00,000 --> 00:00:00,800\nHello\n";

} // namespace

bool MediaFixtures::ffmpegAvailable()
{
    // Only looks for the executable in the search path; it does not run it.
    return !QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty();
}

// path() uses these as file names in the shared folder, so each kind needs its own name, or one
// fixture would overwrite another. The extensions fit the containers that make() writes.
QString MediaFixtures::name(Kind kind)
{
    switch (kind) {
    case Mkv:
        return QStringLiteral("movie.mkv");
    case M4v:
        return QStringLiteral("episode.m4v");
    case Mp4:
        return QStringLiteral("movie.mp4");
    case Mov:
        return QStringLiteral("clip.mov");
    case TruncatedMkv:
        return QStringLiteral("truncated.mkv");
    case ZeroByte:
        return QStringLiteral("empty.mkv");
    case Ts:
        return QStringLiteral("stream.ts");
    case SlowMp4:
        return QStringLiteral("slow.mp4");
    case HugeEditListMp4:
        return QStringLiteral("huge-edit-list.mp4");
    case HugeFieldCountAvi:
        return QStringLiteral("huge-field-count.avi");
    case HugeSampleTableMp4:
        return QStringLiteral("huge-sample-table.mp4");
    case AacMp4:
        return QStringLiteral("tone.mp4");
    case AacM4v:
        return QStringLiteral("tone.m4v");
    case AacMkv:
        return QStringLiteral("tone.mkv");
    }
    return QString();
}

// Kinds made from bytes return inside the switch; the others collect arguments in `a` and share
// the ffmpeg run at the end. The error goes to errorOut, which may be null, and not to
// errorString(); path() is what stores it there.
bool MediaFixtures::make(Kind kind, const QString &targetPath, QString *errorOut)
{
    QString error;
    QString *e = errorOut ? errorOut : &error;
    const QString work = QFileInfo(targetPath).absolutePath();
    // Helper files lie beside the target and are not removed here, so a direct caller finds them
    // in its own folder. Mkv and M4v write the same text to this one.
    const QString srt = work + QStringLiteral("/.fixture-subtitle.srt");
    QStringList a;
    switch (kind) {
    case ZeroByte:
        return writeFile(targetPath, QByteArray(), e);
    case TruncatedMkv: {
        // Makes the whole file first if it is not there yet; this nested path() takes the mutex
        // itself.
        const QString whole = path(Mkv);
        QFile f(whole);
        if (whole.isEmpty() || !f.open(QIODevice::ReadOnly)) {
            *e = QStringLiteral("no Matroska fixture to cut: %1").arg(errorString());
            return false;
        }
        // Keeps at most the first 4000 bytes, so the file begins as Matroska and then breaks off.
        return writeFile(targetPath, f.read(4000), e);
    }
    // Offset 8 skips the four characters of the type and the four bytes of version and flags.
    case SlowMp4: // stts: size, type, version and flags, then the entry count
        return writeWithHugeCount(path(Mp4), targetPath, "stts", 8, ByteOrder::Big, e);
    case HugeEditListMp4: // elst: the same layout
        return writeWithHugeCount(path(Mp4), targetPath, "elst", 8, ByteOrder::Big, e);
    case HugeSampleTableMp4: {
        // After each tag: version and flags, then stsz: sample size, sample count; stts: entry
        // count, the first entry's sample count; stsc: entry count, the first entry's first chunk
        // and samples per chunk.
        const quint32 samples = 40000000;
        // With "stsz" at byte 1000, the sample size at 1008 becomes 1 and the count at 1012
        // becomes 40000000. A sample size other than zero applies to all samples, so no table of
        // sizes has to follow. The first stts and stsc entries get the same number, so that the
        // three tables agree on it.
        return writeWithPatches(
            path(Mp4), targetPath,
            {{"stsz", 8, 1}, {"stsz", 12, samples}, {"stts", 12, samples}, {"stsc", 16, samples}}, e);
    }
    case HugeFieldCountAvi: { // vprp: type, size, eight 32-bit fields, then the field count
        const QString avi = work + QStringLiteral("/.fixture-base.avi");
        if (!runFfmpeg(QStringList{video(320, 240, 25)}
                           << tone(48000, "stereo")
                           << args({"-map", "0:v", "-map", "1:a", "-c:v", "mpeg4", "-c:a", "pcm_s16le", "-t",
                                    "1", "-f", "avi"})
                           << avi,
                       e))
            return false;
        // Offset 40 is 4 bytes of type, 4 of size and 8 fields of 4 bytes. AVI stores its numbers
        // little-endian, unlike MP4.
        return writeWithHugeCount(avi, targetPath, "vprp", 40, ByteOrder::Little, e);
    }
    case Ts:
        a << video(320, 240, 25) << tone(48000, "stereo")
          << args({"-map", "0:v", "-map", "1:a", "-c:v", "mpeg2video", "-c:a", "mp2", "-t", "1", "-f",
                   "mpegts"});
        break;
    case Mkv:
        if (!writeFile(srt, subtitleText, e))
            return false;
        // Inputs are 0 picture, 1 stereo, 2 surround and 3 subtitles. The -map order sets the
        // output order, so a:0 is the English AAC track and a:1 the German AC-3 one; moving an
        // input means changing the maps too.
        a << video(320, 240, 25) << tone(48000, "stereo") << tone(48000, "5.1(side)") << QStringLiteral("-i")
          << srt
          << args({"-map",
                   "0:v",
                   "-map",
                   "1:a",
                   "-map",
                   "2:a",
                   "-map",
                   "3:s",
                   "-c:v",
                   "libx264",
                   "-preset",
                   "ultrafast",
                   "-pix_fmt",
                   "yuv420p",
                   "-c:a:0",
                   "aac",
                   "-c:a:1",
                   "ac3",
                   "-c:s",
                   "srt",
                   "-metadata:s:a:0",
                   "language=eng",
                   "-metadata:s:a:1",
                   "language=ger",
                   "-metadata:s:s:0",
                   "language=fre",
                   "-metadata",
                   "title=Matroska Title",
                   "-t",
                   "1",
                   "-f",
                   "matroska"});
        break;
    case M4v: {
        if (!writeFile(srt, subtitleText, e))
            return false;
        // The cover needs its own ffmpeg run, because the main run reads it as a finished PNG
        // file.
        const QString cover = work + QStringLiteral("/.fixture-cover.png");
        if (!runFfmpeg(QStringList{lavfi(QStringLiteral("testsrc=size=64x64:rate=1:duration=1"))}
                           << args({"-frames:v", "1"}) << cover,
                       e))
            return false;
        // The cover is input 2 and becomes the second video stream, v:1; attached_pic marks it as
        // artwork instead of a film track. The subtitles are therefore input 3.
        a << video(320, 180, 25) << tone(44100, "stereo") << QStringLiteral("-i") << cover
          << QStringLiteral("-i") << srt
          << args({"-map",
                   "0:v",
                   "-map",
                   "1:a",
                   "-map",
                   "2:v",
                   "-map",
                   "3:s",
                   "-c:v:0",
                   "libx264",
                   "-preset",
                   "ultrafast",
                   "-pix_fmt",
                   "yuv420p",
                   "-c:v:1",
                   "png",
                   "-disposition:v:1",
                   "attached_pic",
                   "-c:a",
                   "aac",
                   "-c:s",
                   "mov_text",
                   "-metadata:s:a:0",
                   "language=eng",
                   "-metadata:s:s:0",
                   "language=ger"})
          << QStringLiteral("-metadata") << QStringLiteral("title=Pilot – Ünïcode")
          << args({"-metadata", "show=My Show", "-metadata", "season_number=2", "-metadata", "episode_sort=5",
                   "-metadata", "date=2019-05-03", "-metadata", "album=Album Name", "-t", "1", "-f", "ipod"});
        break;
    }
    case Mp4:
        // 320x136 is about 2.35:1, a wide picture unlike the 4:3 of 320x240. SlowMp4,
        // HugeEditListMp4 and HugeSampleTableMp4 are patched copies of this file, so a change to
        // its tracks reaches them too.
        a << video(320, 136, 24) << tone(48000, "stereo") << tone(48000, "5.1(side)")
          << args({"-map",
                   "0:v",
                   "-map",
                   "1:a",
                   "-map",
                   "2:a",
                   "-c:v",
                   "libx264",
                   "-preset",
                   "ultrafast",
                   "-pix_fmt",
                   "yuv420p",
                   "-c:a:0",
                   "aac",
                   "-c:a:1",
                   "ac3",
                   "-metadata:s:a:0",
                   "language=eng",
                   "-metadata:s:a:1",
                   "language=spa",
                   "-metadata",
                   "title=Heat (1995)",
                   "-metadata",
                   "date=1995-12-15",
                   "-t",
                   "1",
                   "-f",
                   "mp4"});
        break;
    case Mov:
        a << video(320, 240, 25) << tone(48000, "mono")
          << args({"-map", "0:v", "-map", "1:a", "-c:v", "mpeg4", "-c:a", "pcm_s16le", "-metadata",
                   "title=QuickTime Title", "-t", "1", "-f", "mov"});
        break;
    case AacMp4:
        // Also the source of AacM4v and AacMkv, which copy its streams.
        a << video(320, 240, 25) << tone(44100, "mono")
          << args({"-map", "0:v", "-map", "1:a", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
                   "yuv420p", "-c:a", "aac", "-t", "1", "-f", "mp4"});
        break;
    case AacM4v:
    case AacMkv: {
        const QString track = path(AacMp4);
        if (track.isEmpty()) {
            *e = QStringLiteral("no AAC track to copy: %1").arg(errorString());
            return false;
        }
        // The streams are copied without encoding again, so the three AAC files hold the same
        // encoded sound and differ in the container.
        a << QStringLiteral("-i") << track
          << args({"-map", "0", "-c", "copy", "-f", kind == AacMkv ? "matroska" : "ipod"});
        break;
    }
    }
    // The target comes last because ffmpeg applies output options to the file name that follows
    // them.
    a << targetPath;
    return runFfmpeg(a, e);
}

QString MediaFixtures::path(Kind kind)
{
    {
        // The inner scope frees the mutex before the slow work below.
        QMutexLocker lock(&mutex);
        const auto it = made.constFind(kind);
        if (it != made.constEnd())
            return it.value();
    }
    if (!cacheDir().isValid()) {
        QMutexLocker lock(&mutex);
        lastError = QStringLiteral("no temporary folder");
        return QString();
    }
    const QString target = cacheDir().filePath(name(kind));
    QString error;
    // make() may need another fixture (the cut Matroska file), so the lock is not held here.
    if (!make(kind, target, &error)) {
        // For a derived kind the nested path() has already stored its own error; this replaces it
        // with make()'s longer text, which quotes it.
        QMutexLocker lock(&mutex);
        lastError = error;
        return QString();
    }
    QMutexLocker lock(&mutex);
    made.insert(kind, target);
    return target;
}

// Like path(), but also logs the reason, so a failed fixture shows up in the test output. The
// result may still be empty.
QString MediaFixtures::checkedPath(Kind kind)
{
    const QString p = path(kind);
    if (p.isEmpty())
        qWarning("fixture failed: %s", qPrintable(errorString()));
    return p;
}

// Gives the caller a file of its own, so a test can change or delete it while the kept one stays
// as it was.
QString MediaFixtures::copy(Kind kind, const QString &directory, const QString &fileName)
{
    const QString source = path(kind);
    if (source.isEmpty())
        return QString();
    const QString target = QDir(directory).filePath(fileName);
    // QFile::copy() refuses to overwrite, so an older file of that name has to go first.
    QFile::remove(target);
    if (!QFile::copy(source, target)) {
        QMutexLocker lock(&mutex);
        lastError = QStringLiteral("cannot copy %1 to %2").arg(source, target);
        return QString();
    }
    return target;
}

// A later success does not clear the text, so it is meaningful only right after a call that
// returned an empty path.
QString MediaFixtures::errorString()
{
    QMutexLocker lock(&mutex);
    return lastError;
}

} // namespace testsupport
