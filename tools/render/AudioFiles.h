#pragma once
// Audio in and out through libsndfile: WAV, FLAC, AIFF and Ogg, mono or stereo. Output goes
// to a hidden temporary file beside its target and replaces the target only when complete.

#include <cstdint>
#include <memory>
#include <string>

struct sf_private_tag;

namespace tovik::render {

// Interleaved frames from a file or a generated signal.
class AudioSource {
  public:
    virtual ~AudioSource() = default;
    virtual int channels() const = 0;
    virtual double sampleRate() const = 0;
    virtual int64_t frames() const = 0;
    // Up to count frames into out (count * channels values); 0 at the end. Throws RenderFailure.
    virtual int64_t read(double* out, int64_t count) = 0;
    virtual std::string description() const = 0;
};

// Throws InputError for a missing or unreadable file, a format other than the four, more
// than two channels or a sample rate the plug-in does not run at.
std::unique_ptr<AudioSource> openAudioFile(const std::string& path);

// The libsndfile format written for a file name's extension; throws InputError for others.
int outputFormatFor(const std::string& path);

class AudioFileWriter {
  public:
    // Throws InputError when the folder cannot take the file, RenderFailure when libsndfile
    // refuses the format (a sample rate FLAC cannot store, for instance).
    AudioFileWriter(const std::string& target, int channels, double sampleRate);
    // Removes the temporary file unless commit() succeeded.
    ~AudioFileWriter();
    AudioFileWriter(const AudioFileWriter&) = delete;
    AudioFileWriter& operator=(const AudioFileWriter&) = delete;

    // Throws RenderFailure when the disk refuses the frames.
    void write(const double* frames, int64_t count);
    // Closes the file and renames it over the target. Throws RenderFailure.
    void commit();

    const std::string& temporaryPath() const { return tempPath; }

  private:
    void discard();

    std::string target;
    std::string tempPath;
    sf_private_tag* file = nullptr;
    bool committed = false;
};

// Checks that an output file can be created at path (folder exists and is writable, the name
// is not a folder, the extension is known) without creating anything. Throws InputError.
void checkOutputPath(const std::string& path);

// Removes every temporary file still open (called from the signal handler).
void removeTemporaryFilesNow();

} // namespace tovik::render
