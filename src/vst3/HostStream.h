#pragma once
// A host's IBStream as the byte transport of the saved state: every call is passed on as it is,
// so the state readers see exactly what the host's stream reports.

#include "session/ByteStream.h"

#include "pluginterfaces/base/ibstream.h"

namespace tovik {

class HostStream final : public ByteSource, public ByteSink {
  public:
    explicit HostStream(Steinberg::IBStream& stream) : stream(stream) {}

    bool read(void* out, int32_t size, int32_t& got) override {
        Steinberg::int32 n = 0;
        const bool ok = stream.read(out, size, &n) == Steinberg::kResultOk;
        got = n;
        return ok;
    }
    bool tell(int64_t& position) override {
        Steinberg::int64 at = 0;
        const bool ok = stream.tell(&at) == Steinberg::kResultOk;
        position = at;
        return ok;
    }
    bool seek(int64_t offset, SeekFrom where, int64_t& reached) override {
        const Steinberg::int32 mode = where == SeekFrom::Start     ? Steinberg::IBStream::kIBSeekSet
                                      : where == SeekFrom::Current ? Steinberg::IBStream::kIBSeekCur
                                                                   : Steinberg::IBStream::kIBSeekEnd;
        Steinberg::int64 at = 0;
        const bool ok = stream.seek(offset, mode, &at) == Steinberg::kResultOk;
        reached = at;
        return ok;
    }
    bool write(const void* data, int32_t size) override {
        Steinberg::int32 written = 0;
        return stream.write(const_cast<void*>(data), size, &written) == Steinberg::kResultOk &&
               written == size;
    }

  private:
    Steinberg::IBStream& stream;
};

} // namespace tovik
