#pragma once
// The byte transport the saved state is read from and written to, whatever the plug-in format
// carries it in: a host's seekable stream, or a block of memory. The readers of the state keep
// loading damaged and short streams the way they always did, and that depends on what the
// transport reports (a read that delivers fewer bytes, a position it cannot tell), so these
// calls say exactly that and nothing more. Fields are little-endian 4-byte words.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tovik {

enum class SeekFrom { Start, Current, End };

class ByteSource {
  public:
    virtual ~ByteSource() = default;
    // Copies up to size bytes to out and says how many came in got. False when the transport
    // reports a failure; got may then be anything.
    virtual bool read(void* out, int32_t size, int32_t& got) = 0;
    // False when the transport cannot tell where it is.
    virtual bool tell(int64_t& position) = 0;
    // Moves by offset from where; false when the transport refuses. reached: the new position.
    virtual bool seek(int64_t offset, SeekFrom where, int64_t& reached) = 0;
};

class ByteSink {
  public:
    virtual ~ByteSink() = default;
    // True when the transport took all size bytes.
    virtual bool write(const void* data, int32_t size) = 0;
};

// A block of bytes read from its start, as a format that hands the state over in one piece
// provides it.
class MemorySource final : public ByteSource {
  public:
    MemorySource(const void* data, size_t size) : bytes(static_cast<const uint8_t*>(data)), length(size) {}
    bool read(void* out, int32_t size, int32_t& got) override {
        const size_t left = position < length ? length - position : 0;
        const size_t n =
            size <= 0 ? 0 : (static_cast<size_t>(size) < left ? static_cast<size_t>(size) : left);
        if (n > 0) std::memcpy(out, bytes + position, n);
        position += n;
        got = static_cast<int32_t>(n);
        return size >= 0;
    }
    bool tell(int64_t& at) override {
        at = static_cast<int64_t>(position);
        return true;
    }
    bool seek(int64_t offset, SeekFrom where, int64_t& reached) override {
        const int64_t base = where == SeekFrom::Start
                                 ? 0
                                 : (where == SeekFrom::Current ? static_cast<int64_t>(position)
                                                               : static_cast<int64_t>(length));
        if (base + offset < 0) return false;
        position = static_cast<size_t>(base + offset);
        reached = base + offset;
        return true;
    }

  private:
    const uint8_t* bytes;
    size_t length;
    size_t position = 0;
};

// Writes into a fixed block; refuses what does not fit.
class FixedSink final : public ByteSink {
  public:
    FixedSink(void* data, size_t capacity) : bytes(static_cast<uint8_t*>(data)), room(capacity) {}
    bool write(const void* data, int32_t size) override {
        if (size < 0 || static_cast<size_t>(size) > room - used) return false;
        if (size > 0) std::memcpy(bytes + used, data, static_cast<size_t>(size));
        used += static_cast<size_t>(size);
        return true;
    }
    size_t size() const { return used; }

  private:
    uint8_t* bytes;
    size_t room;
    size_t used = 0;
};

// ---- Little-endian fields ----

inline void putWord(uint8_t* out, uint32_t v) {
    out[0] = static_cast<uint8_t>(v);
    out[1] = static_cast<uint8_t>(v >> 8);
    out[2] = static_cast<uint8_t>(v >> 16);
    out[3] = static_cast<uint8_t>(v >> 24);
}

inline uint32_t getWord(const uint8_t* in) {
    return static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 |
           static_cast<uint32_t>(in[2]) << 16 | static_cast<uint32_t>(in[3]) << 24;
}

inline uint32_t floatBits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

inline float floatFromBits(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Reads size bytes; true when the read succeeded and delivered all of them.
inline bool readBytes(ByteSource& source, void* out, int32_t size) {
    int32_t got = 0;
    return source.read(out, size, got) && got == size;
}

// True when the read succeeded and delivered all 4 bytes; value is then the field.
inline bool readWord(ByteSource& source, uint32_t& value) {
    uint8_t bytes[4] = {};
    if (!readBytes(source, bytes, 4)) return false;
    value = getWord(bytes);
    return true;
}

// Judges the read by the transport's answer only: a successful read of fewer than 4 bytes leaves
// value as the caller preset it and still counts as success.
inline bool readWordLoosely(ByteSource& source, uint32_t& value) {
    uint8_t bytes[4] = {};
    int32_t got = 0;
    if (!source.read(bytes, 4, got)) return false;
    // Only a whole field replaces the value the caller preset; part of one says nothing.
    if (got == 4) value = getWord(bytes);
    return true;
}

// True when the write succeeded and took all 4 bytes.
inline bool writeWord(ByteSink& sink, uint32_t value) {
    uint8_t bytes[4];
    putWord(bytes, value);
    return sink.write(bytes, 4);
}

} // namespace tovik
