// The board's state as bytes, for snapshots and checkpoints: each part of the machine
// writes its fields in order and reads them back in the same order. Sections carry a tag,
// so a reader that is out of step with the writer fails at once with a clear message
// rather than loading garbage.
#pragma once

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace board {

// A state that cannot be read back: truncated, corrupt, or from another layout.
struct StateError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class StateWriter {
public:
    void u8(std::uint8_t v) { bytes_.push_back(v); }
    void boolean(bool v) { u8(v ? 1 : 0); }
    void u16(std::uint16_t v) { put(&v, sizeof v); }
    void u32(std::uint32_t v) { put(&v, sizeof v); }
    void u64(std::uint64_t v) { put(&v, sizeof v); }
    void i64(std::int64_t v) { put(&v, sizeof v); }
    void f64(double v) { put(&v, sizeof v); }
    void bytes(const void* data, std::size_t size)
    {
        u64(size);
        put(data, size);
    }
    void text(const std::string& s) { bytes(s.data(), s.size()); }
    // Marks the start of a named part; the reader checks the same name comes next.
    void section(const char* name) { text(name); }

    const std::vector<std::uint8_t>& data() const { return bytes_; }
    std::vector<std::uint8_t> take() { return std::move(bytes_); }

private:
    void put(const void* data, std::size_t size)
    {
        const auto* p = static_cast<const std::uint8_t*>(data);
        bytes_.insert(bytes_.end(), p, p + size);
    }
    std::vector<std::uint8_t> bytes_;
};

class StateReader {
public:
    StateReader(const std::uint8_t* data, std::size_t size)
        : data_(data)
        , size_(size)
    {
    }
    explicit StateReader(const std::vector<std::uint8_t>& bytes)
        : StateReader(bytes.data(), bytes.size())
    {
    }

    std::uint8_t u8()
    {
        std::uint8_t v;
        get(&v, sizeof v);
        return v;
    }
    bool boolean()
    {
        const std::uint8_t v = u8();
        if (v > 1)
            throw StateError(
                "corrupt state: a flag reads " + std::to_string(v) + " at byte " + std::to_string(at_ - 1));
        return v == 1;
    }
    std::uint16_t u16() { return value<std::uint16_t>(); }
    std::uint32_t u32() { return value<std::uint32_t>(); }
    std::uint64_t u64() { return value<std::uint64_t>(); }
    std::int64_t i64() { return value<std::int64_t>(); }
    double f64() { return value<double>(); }
    // A block written by StateWriter::bytes; its size must be `expected` when that is given.
    std::vector<std::uint8_t> bytes()
    {
        const std::uint64_t size = u64();
        if (size > size_ - at_)
            throw StateError("truncated state: a block of " + std::to_string(size) + " bytes at byte "
                + std::to_string(at_) + " runs past the end");
        std::vector<std::uint8_t> v(data_ + at_, data_ + at_ + size);
        at_ += size;
        return v;
    }
    void bytes_into(void* out, std::size_t expected)
    {
        const std::uint64_t size = u64();
        if (size != expected)
            throw StateError("corrupt state: a block of " + std::to_string(size) + " bytes where "
                + std::to_string(expected) + " belong");
        get(out, expected);
    }
    std::string text()
    {
        const auto v = bytes();
        return std::string(v.begin(), v.end());
    }
    void section(const char* name)
    {
        const std::size_t where = at_;
        const std::string found = text();
        if (found != name)
            throw StateError("corrupt state: expected part \"" + std::string(name) + "\" at byte "
                + std::to_string(where) + ", found \"" + found.substr(0, 40) + "\"");
    }

    std::size_t position() const { return at_; }
    bool at_end() const { return at_ == size_; }

private:
    template <typename T> T value()
    {
        T v;
        get(&v, sizeof v);
        return v;
    }
    void get(void* out, std::size_t size)
    {
        if (size > size_ - at_)
            throw StateError("truncated state: " + std::to_string(size) + " bytes wanted at byte "
                + std::to_string(at_) + " of " + std::to_string(size_));
        std::memcpy(out, data_ + at_, size);
        at_ += size;
    }
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

} // namespace board
