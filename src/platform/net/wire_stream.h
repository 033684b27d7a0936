// Byte streams for the realtime wire format. A message has one serialise function that both
// writes and reads: on the write side a failed check is our own bug (the caller validated first)
// and makes the encode fail; on the read side it is the peer's bad bytes and rejects the message
// with a reason. All integers are little-endian; lengths and counts are checked against both
// their limit and the bytes that are actually left, so no decoded length is ever trusted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ludo::net {

class WriteStream {
public:
    static constexpr bool isWriting = true;
    static constexpr bool isReading = false;

    explicit WriteStream(std::vector<std::uint8_t>& out) : out_(out) {}

    bool bits(std::uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) out_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        return true;
    }
    bool putBytes(const std::string& bytes) {
        out_.insert(out_.end(), bytes.begin(), bytes.end());
        return true;
    }
    bool fail(const char* reason) {
        if (error_.empty()) error_ = reason;
        return false;
    }
    const std::string& error() const { return error_; }

private:
    std::vector<std::uint8_t>& out_;
    std::string error_;
};

class ReadStream {
public:
    static constexpr bool isWriting = false;
    static constexpr bool isReading = true;

    ReadStream(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool bits(std::uint64_t& value, int bytes) {
        if (size_ - pos_ < static_cast<std::size_t>(bytes)) return fail("message is truncated");
        value = 0;
        for (int i = 0; i < bytes; ++i) value |= std::uint64_t(data_[pos_ + i]) << (8 * i);
        pos_ += bytes;
        return true;
    }
    bool takeBytes(std::string& out, std::size_t n) {
        if (size_ - pos_ < n) return fail("message is truncated");
        out.assign(reinterpret_cast<const char*>(data_ + pos_), n);
        pos_ += n;
        return true;
    }
    std::size_t remaining() const { return size_ - pos_; }
    bool fail(const char* reason) {
        if (error_.empty()) error_ = reason;
        return false;
    }
    const std::string& error() const { return error_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
    std::string error_;
};

// --- primitives: each returns false (and records a reason) when the value is out of range ---

template <class S, class T>
bool serialiseUnsigned(S& s, T& value, int bytes) {
    if constexpr (S::isWriting) {
        return s.bits(static_cast<std::uint64_t>(value), bytes);
    } else {
        std::uint64_t v = 0;
        if (!s.bits(v, bytes)) return false;
        value = static_cast<T>(v);
        return true;
    }
}

template <class S>
bool serialiseU8(S& s, std::uint8_t& v) { return serialiseUnsigned(s, v, 1); }
template <class S>
bool serialiseU16(S& s, std::uint16_t& v) { return serialiseUnsigned(s, v, 2); }
template <class S>
bool serialiseU32(S& s, std::uint32_t& v) { return serialiseUnsigned(s, v, 4); }
template <class S>
bool serialiseU64(S& s, std::uint64_t& v) { return serialiseUnsigned(s, v, 8); }

template <class S>
bool serialiseI32(S& s, std::int32_t& v) {
    std::uint32_t u = static_cast<std::uint32_t>(v);
    if (!serialiseU32(s, u)) return false;
    if constexpr (S::isReading) v = static_cast<std::int32_t>(u);
    return true;
}

template <class S>
bool serialiseBool(S& s, bool& v) {
    std::uint8_t b = v ? 1 : 0;
    if (!serialiseU8(s, b)) return false;
    if (b > 1) return s.fail("boolean out of range");
    v = b == 1;
    return true;
}

// An integer that must lie in [min, max] on both sides.
template <class S>
bool serialiseIntRange(S& s, int& v, int min, int max, const char* what) {
    if constexpr (S::isWriting)
        if (v < min || v > max) return s.fail(what);
    std::int32_t w = v;
    if (!serialiseI32(s, w)) return false;
    if (w < min || w > max) return s.fail(what);
    v = w;
    return true;
}

// An enum whose underlying values run from 0 to maxValue.
template <class S, class E>
bool serialiseEnum(S& s, E& e, E maxValue, const char* what) {
    std::uint8_t v = static_cast<std::uint8_t>(e);
    if (!serialiseU8(s, v)) return false;
    if (v > static_cast<std::uint8_t>(maxValue)) return s.fail(what);
    e = static_cast<E>(v);
    return true;
}

template <class S>
bool serialiseString(S& s, std::string& str, std::size_t maxBytes, const char* what) {
    if constexpr (S::isWriting) {
        if (str.size() > maxBytes) return s.fail(what);
        std::uint16_t n = static_cast<std::uint16_t>(str.size());
        if (!serialiseU16(s, n)) return false;
        return s.putBytes(str);
    } else {
        std::uint16_t n = 0;
        if (!serialiseU16(s, n)) return false;
        if (n > maxBytes) return s.fail(what);
        return s.takeBytes(str, n);
    }
}

// A count of elements, each at least minElementBytes long on the wire: a reader rejects a count
// above the limit or one that the remaining bytes cannot hold.
template <class S>
bool serialiseCount(S& s, std::size_t& count, std::size_t maxCount, std::size_t minElementBytes,
                    const char* what) {
    if constexpr (S::isWriting)
        if (count > maxCount) return s.fail(what);
    std::uint16_t n = static_cast<std::uint16_t>(count);
    if (!serialiseU16(s, n)) return false;
    if (n > maxCount) return s.fail(what);
    if constexpr (S::isReading)
        if (minElementBytes > 0 && s.remaining() / minElementBytes < n) return s.fail("message is truncated");
    count = n;
    return true;
}

template <class S>
bool serialiseStringList(S& s, std::vector<std::string>& list, std::size_t maxCount,
                         std::size_t maxBytes, const char* what) {
    std::size_t n = list.size();
    if (!serialiseCount(s, n, maxCount, 2, what)) return false;
    if constexpr (S::isReading) list.assign(n, {});
    for (auto& item : list)
        if (!serialiseString(s, item, maxBytes, what)) return false;
    return true;
}

}  // namespace ludo::net
