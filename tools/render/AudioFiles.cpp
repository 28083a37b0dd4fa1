#include "AudioFiles.h"

#include "Errors.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace tovik::render {
namespace {

namespace fs = std::filesystem;

// The temporary file being written, for the signal handler: a fixed buffer, because a handler
// may not allocate.
char activeTemporary[4096];
volatile std::sig_atomic_t activeTemporarySet = 0;

void registerTemporary(const std::string& path) {
    activeTemporarySet = 0;
    if (path.size() >= sizeof activeTemporary) return;
    std::memcpy(activeTemporary, path.c_str(), path.size() + 1);
    activeTemporarySet = 1;
}

std::string lowerExtension(const std::string& path) {
    std::string ext = fs::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

std::string describeFormat(const SF_INFO& info) {
    SF_FORMAT_INFO format{};
    format.format = info.format & SF_FORMAT_TYPEMASK;
    sf_command(nullptr, SFC_GET_FORMAT_INFO, &format, sizeof format);
    return format.name != nullptr ? format.name : "audio";
}

bool isAcceptedInput(int format) {
    switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
    case SF_FORMAT_RF64:
    case SF_FORMAT_AIFF:
    case SF_FORMAT_FLAC:
    case SF_FORMAT_OGG:
        return true;
    default:
        return false;
    }
}

class FileSource final : public AudioSource {
  public:
    FileSource(std::string path, SNDFILE* file, const SF_INFO& info)
        : path(std::move(path)), file(file), info(info) {}
    ~FileSource() override { sf_close(file); }

    int channels() const override { return info.channels; }
    double sampleRate() const override { return info.samplerate; }
    int64_t frames() const override { return info.frames; }
    int64_t read(double* out, int64_t count) override {
        const sf_count_t got = sf_readf_double(file, out, count);
        if (got < count && sf_error(file) != SF_ERR_NO_ERROR)
            throw RenderFailure(path + ": read error: " + sf_strerror(file));
        return got;
    }
    std::string description() const override {
        return path + " (" + describeFormat(info) + ", " + std::to_string(info.channels) + " ch, " +
               std::to_string(info.samplerate) + " Hz)";
    }

  private:
    std::string path;
    SNDFILE* file;
    SF_INFO info;
};

} // namespace

std::unique_ptr<AudioSource> openAudioFile(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) throw InputError(path + ": " + std::strerror(errno));
    if (S_ISDIR(st.st_mode)) throw InputError(path + ": is a folder, not an audio file");
    // libsndfile's own message for a file it may not open is vague; ask the system first.
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) throw InputError(path + ": " + std::strerror(errno));
    ::close(fd);

    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr)
        throw InputError(path + ": not a WAV, FLAC, AIFF or Ogg file (" + sf_strerror(nullptr) + ")");
    auto source = std::make_unique<FileSource>(path, file, info);
    if (!isAcceptedInput(info.format))
        throw InputError(path + ": " + describeFormat(info) +
                         " files are not supported (WAV, FLAC, AIFF, Ogg)");
    if (info.channels < 1 || info.channels > 2)
        throw InputError(path + ": " + std::to_string(info.channels) +
                         " channels; only mono and stereo files can be rendered");
    if (info.samplerate < 8000 || info.samplerate > 768000)
        throw InputError(path + ": the sample rate " + std::to_string(info.samplerate) +
                         " Hz is outside the plug-in's 8000..768000 Hz");
    return source;
}

int outputFormatFor(const std::string& path) {
    const std::string ext = lowerExtension(path);
    // 32-bit float where the container takes it: the plug-in's output as it is, no clipping.
    if (ext == ".wav") return SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    if (ext == ".aif" || ext == ".aiff" || ext == ".aifc") return SF_FORMAT_AIFF | SF_FORMAT_FLOAT;
    if (ext == ".flac") return SF_FORMAT_FLAC | SF_FORMAT_PCM_24;
    if (ext == ".ogg" || ext == ".oga") return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    throw InputError(path + ": unknown output format \"" + ext +
                     "\" (the name must end in .wav, .flac, .aif, .aiff or .ogg)");
}

void checkOutputPath(const std::string& path) {
    outputFormatFor(path);
    const fs::path target(path);
    std::error_code ec;
    if (fs::is_directory(target, ec)) throw InputError(path + ": is a folder");
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    if (!fs::is_directory(folder, ec))
        throw InputError(path + ": the folder " + folder.string() + " does not exist");
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        throw InputError(path + ": cannot write in " + folder.string() + ": " + std::strerror(errno));
}

AudioFileWriter::AudioFileWriter(const std::string& targetPath, int channels, double sampleRate)
    : target(targetPath) {
    const int format = outputFormatFor(target);
    const fs::path targetFile(target);
    const fs::path folder = targetFile.has_parent_path() ? targetFile.parent_path() : fs::path(".");
    // Hidden and unique, beside the target so that the final rename stays within one file system.
    std::string hidden(1, '.');
    hidden += targetFile.filename().string();
    hidden += ".partial-XXXXXX";
    std::string pattern = (folder / hidden).string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        throw InputError(target + ": cannot create a file in " + folder.string() + ": " +
                         std::strerror(errno));
    tempPath = pattern;
    registerTemporary(tempPath);
    ::close(fd);

    SF_INFO info{};
    info.channels = channels;
    info.samplerate = static_cast<int>(sampleRate);
    info.format = format;
    file = sf_open(tempPath.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        const std::string reason = sf_strerror(nullptr);
        discard();
        throw RenderFailure(target + ": cannot write this format at " + std::to_string(info.samplerate) +
                            " Hz with " + std::to_string(channels) + " channels (" + reason + ")");
    }
    // The PEAK chunk of float WAV and AIFF files carries the time of writing; without it the
    // same render gives the same bytes.
    sf_command(file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    // Integer formats: values beyond full scale are clipped rather than wrapped around.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    if ((format & SF_FORMAT_SUBMASK) == SF_FORMAT_VORBIS) {
        double quality = 0.6;
        sf_command(file, SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof quality);
    }
}

AudioFileWriter::~AudioFileWriter() {
    if (!committed) discard();
}

void AudioFileWriter::discard() {
    if (file != nullptr) sf_close(file);
    file = nullptr;
    if (!tempPath.empty()) ::unlink(tempPath.c_str());
    activeTemporarySet = 0;
}

void AudioFileWriter::write(const double* frames, int64_t count) {
    if (count <= 0) return;
    if (sf_writef_double(file, frames, count) != count)
        throw RenderFailure(target + ": write error: " + sf_strerror(file));
}

void AudioFileWriter::commit() {
    sf_write_sync(file);
    const int closeError = sf_close(file);
    file = nullptr;
    if (closeError != 0)
        throw RenderFailure(target + ": write error on closing: " + sf_error_number(closeError));
    // mkstemp creates the file readable by its owner only; give it the permissions a newly
    // created file would have.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(tempPath.c_str(), 0666 & ~mask);
    if (std::rename(tempPath.c_str(), target.c_str()) != 0)
        throw RenderFailure(target + ": cannot replace the file: " + std::strerror(errno));
    committed = true;
    activeTemporarySet = 0;
}

void removeTemporaryFilesNow() {
    if (activeTemporarySet) ::unlink(activeTemporary);
}

} // namespace tovik::render
