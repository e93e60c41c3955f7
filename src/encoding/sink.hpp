#pragma once

// Internal to the encoding library: where a decoder's code points go. One decoder body serves
// four modes: text with replacement, strict text (stop at the first error), and two counting
// passes that produce no text.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace lyrnox::encoding::detail {

enum class Mode : std::uint8_t {
    Replace,    // text, each error becomes U+FFFD
    Strict,     // text, the first error ends the decode
    Count,      // only the number of errors
    CountFffd,  // the number of errors and of U+FFFD that the bytes encode
};

inline constexpr char32_t replacement_character = 0xFFFD;

template <Mode M>
class Sink {
  public:
    static constexpr bool writes = M == Mode::Replace || M == Mode::Strict;

    explicit Sink(std::size_t input_size) {
        if constexpr (writes) {
            grow(input_size + input_size / 2 + 64);
        }
    }

    // Makes room for n more bytes of UTF-8.
    void reserve(std::size_t n) {
        if constexpr (writes) {
            if (static_cast<std::size_t>(end_ - pos_) < n) {
                grow(n);
            }
        }
    }

    // Free room in bytes; unlimited for the counting modes.
    std::size_t room() const {
        if constexpr (writes) {
            return static_cast<std::size_t>(end_ - pos_);
        } else {
            return static_cast<std::size_t>(-1);
        }
    }

    // Appends one to three bytes of UTF-8 packed into a word, first byte lowest, with the
    // length in the top byte; needs four bytes of room.
    void put_pair(std::uint32_t word) {
        if constexpr (M == Mode::CountFffd) {
            fffd_ += (word & 0xFFFFFF) == 0xBDBFEF ? 1 : 0;
        }
        if constexpr (writes) {
            std::memcpy(pos_, &word, sizeof word);
            pos_ += word >> 24;
        }
    }

    // Copies bytes that are already UTF-8 (ASCII runs, well-formed UTF-8 sequences).
    void copy(const std::uint8_t* bytes, std::size_t n) {
        if constexpr (writes) {
            std::memcpy(pos_, bytes, n);
            pos_ += n;
        }
    }

    void ascii(std::uint8_t byte) {
        if constexpr (writes) {
            *pos_++ = static_cast<char8_t>(byte);
        }
    }

    // Appends a scalar value (U+0000..U+10FFFF, never a surrogate).
    void put(char32_t cp) {
        if constexpr (M == Mode::CountFffd) {
            fffd_ += cp == replacement_character ? 1 : 0;
        }
        if constexpr (writes) {
            if (cp < 0x80) {
                *pos_++ = static_cast<char8_t>(cp);
            } else if (cp < 0x800) {
                pos_[0] = static_cast<char8_t>(0xC0 | (cp >> 6));
                pos_[1] = static_cast<char8_t>(0x80 | (cp & 0x3F));
                pos_ += 2;
            } else if (cp < 0x10000) {
                pos_[0] = static_cast<char8_t>(0xE0 | (cp >> 12));
                pos_[1] = static_cast<char8_t>(0x80 | ((cp >> 6) & 0x3F));
                pos_[2] = static_cast<char8_t>(0x80 | (cp & 0x3F));
                pos_ += 3;
            } else {
                pos_[0] = static_cast<char8_t>(0xF0 | (cp >> 18));
                pos_[1] = static_cast<char8_t>(0x80 | ((cp >> 12) & 0x3F));
                pos_[2] = static_cast<char8_t>(0x80 | ((cp >> 6) & 0x3F));
                pos_[3] = static_cast<char8_t>(0x80 | (cp & 0x3F));
                pos_ += 4;
            }
        }
    }

    // A decoder error: false when the decode must stop (strict mode).
    [[nodiscard]] bool error() {
        ++errors_;
        if constexpr (M == Mode::Strict) {
            return false;
        } else {
            if constexpr (writes) {
                pos_[0] = static_cast<char8_t>(0xEF);
                pos_[1] = static_cast<char8_t>(0xBF);
                pos_[2] = static_cast<char8_t>(0xBD);
                pos_ += 3;
            }
            return true;
        }
    }

    std::uint64_t errors() const { return errors_; }
    std::uint64_t encoded_fffd() const { return fffd_; }

    std::string take_text() {
        if constexpr (writes) {
            text_.resize(static_cast<std::size_t>(pos_ - begin()));
        }
        return std::move(text_);
    }

  private:
    char8_t* begin() { return reinterpret_cast<char8_t*>(text_.data()); }

    void grow(std::size_t need) {
        const auto used =
            pos_ == nullptr ? std::size_t{0} : static_cast<std::size_t>(pos_ - begin());
        const std::size_t capacity = std::max(text_.size() + text_.size() / 2, used + need);
        text_.resize_and_overwrite(capacity, [](char*, std::size_t n) { return n; });
        pos_ = begin() + used;
        end_ = begin() + text_.size();
    }

    std::string text_;
    // Written through char8_t so that stores into the text do not make the compiler reload
    // the sink's own members.
    char8_t* pos_ = nullptr;
    char8_t* end_ = nullptr;
    std::uint64_t errors_ = 0;
    std::uint64_t fffd_ = 0;
};

}  // namespace lyrnox::encoding::detail
