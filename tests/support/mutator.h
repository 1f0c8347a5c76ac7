// A small deterministic mutator for fuzzing host inputs: bit flips, bytes replaced,
// inserted and deleted, ranges repeated, and words that parsers tend to mishandle.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace test {

// Applies small random edits to a text, every choice drawn from one seeded generator. Each draw
// advances rng_, so to repeat a case use the same seed, the same words and the same order of
// calls.
class Mutator {
public:
    explicit Mutator(std::uint32_t seed, std::vector<std::string> words = {})
        : rng_(seed)
        , words_(std::move(words))
    {
        const char* common[]
            = { "-1", "0", "4294967296", "99999999999999999999", "1e308", "nan", "inf", "-0", "\"", "\\",
                  "\\x", "\\xg", "#", "\t", "\r", "\n", " ", "0x7fffffff", "2147483648", "-2147483649" };
        // Added after the caller's words, so words_ is never empty and step can pick from it
        // without a check.
        words_.insert(words_.end(), std::begin(common), std::end(common));
    }

    // n must be at least 1; the result lies in 0..n-1.
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

    std::string mutate(std::string text)
    {
        int steps = 1 + below(4);
        for (int i = 0; i < steps; ++i)
            step(text);
        return text;
    }

private:
    std::size_t position(const std::string& text)
    {
        // The end counts as a position: "abc" gives 0 to 3. Insertions can therefore append, while
        // edits of an existing byte must check that at is below the size.
        return text.empty() ? 0 : static_cast<std::size_t>(below(static_cast<int>(text.size()) + 1));
    }

    void step(std::string& text)
    {
        std::size_t at = position(text);
        switch (below(7)) {
        case 0:
            if (at < text.size())
                text[at] = static_cast<char>(text[at] ^ (1 << below(8)));
            break;
        case 1:
            if (at < text.size())
                text[at] = static_cast<char>(below(256));
            break;
        case 2: text.insert(at, 1, static_cast<char>(below(256))); break;
        // Removes 0 to 15 bytes, fewer when the text ends sooner.
        case 3: text.erase(at, static_cast<std::size_t>(below(16))); break;
        case 4: {
            std::size_t length = static_cast<std::size_t>(below(64));
            // Copied before the insertion, since the piece goes to a newly drawn position in the
            // same string.
            std::string piece = text.substr(at, length);
            text.insert(position(text), piece);
            break;
        }
        case 5:
            text.insert(at, words_[static_cast<std::size_t>(below(static_cast<int>(words_.size())))]);
            break;
        default:
            if (at < text.size())
                text.erase(at);
            break;
        }
    }

    std::mt19937 rng_;
    std::vector<std::string> words_;
};

} // namespace test
