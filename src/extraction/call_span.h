#pragma once
// The earliest and latest call of the lines written from one file, for the extraction
// ledger: the text up to the second comma of each line ("2009-01-31,23:59:07"). The
// run hands it each line as it is written.

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <x86intrin.h>
#endif

namespace tevra {

class CallSpan {
public:
    // One line without its line end. The lines of a file nearly always put their first
    // two commas at the same places ("YYYY-MM-DD,HH:MM:SS,"), learnt from the first line
    // that has two: a line with its commas there, and no other comma before them, is
    // compared as numbers built from its bytes, and nothing is copied while the span
    // widens; any other line by its text.
    void noteLine(const char* begin, const char* end) {
        if (form_.end == 0 && !learnForm(begin, end)) {
            noteText(begin, end);
            return;
        }
        if (end - begin < form_.end || commaBits(begin) != form_.commas) {
            noteText(begin, end);
            return;
        }
        // Calls come mostly in time order: a new latest one cannot be a new earliest.
        Key key = keyOf(begin);
        if (lastKey_ < key)
            lastKey_ = key;
        else if (key < firstKey_)
            firstKey_ = key;
    }
    void clear() { *this = CallSpan(); }
    std::string first() const;
    std::string last() const;

private:
    // The call with its second comma is read as three 8-byte words from 0, `middle` and
    // end - 8, which overlap when it is shorter than 24 bytes: compared in that order they
    // compare as the text does, since all lines of the form have the same length.
    struct Form {
        std::ptrdiff_t end = 0;  // the place after the second comma; 0: not learnt yet
        std::ptrdiff_t middle = 0;
        uint32_t commas = 0;  // commaBits of a line of the form: the bits of its two commas
    };
    struct Key {
        uint64_t words[3] = {};
        // The three words as one number of 192 bits, the first the most significant:
        // the borrow of the subtraction, without a branch on the word that decides
        // (which depends on the calls, so that a branch on it would be mispredicted often).
        bool operator<(const Key& other) const {
            const uint64_t* a = words;
            const uint64_t* b = other.words;
#if defined(__x86_64__)
            unsigned long long ignored;
            unsigned char borrow = _subborrow_u64(0, a[2], b[2], &ignored);
            borrow = _subborrow_u64(borrow, a[1], b[1], &ignored);
            return _subborrow_u64(borrow, a[0], b[0], &ignored) != 0;
#else
            return (a[0] < b[0]) | ((a[0] == b[0]) & ((a[1] < b[1]) | ((a[1] == b[1]) & (a[2] < b[2]))));
#endif
        }
    };
    // Bit i set where byte i of the form's `end` bytes at p is a comma: with SSE2 two
    // pieces that cover them, overlapping, elsewhere byte by byte.
    uint32_t commaBits(const char* p) const {
#if defined(__SSE2__)
        const __m128i commas = _mm_set1_epi8(',');
        auto bits = [&](__m128i piece) {
            return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(piece, commas)));
        };
        const int last = static_cast<int>(form_.end) - (form_.end >= 16 ? 16 : 8);
        if (form_.end >= 16)
            return bits(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))) |
                   bits(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + last))) << last;
        return (bits(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))) & 0xFF) |
               (bits(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + last))) & 0xFF) << last;
#else
        uint32_t found = 0;
        for (std::ptrdiff_t i = 0; i < form_.end; ++i) found |= uint32_t{p[i] == ','} << i;
        return found;
#endif
    }
    static uint64_t load(const char* p) {
        uint64_t word;
        std::memcpy(&word, p, sizeof word);
        return word;
    }
    std::ptrdiff_t offset(int word) const { return word == 0 ? 0 : word == 1 ? form_.middle : form_.end - 8; }
    // The word whose first byte is the most significant, so that words compare as texts.
    static uint64_t textOrder(uint64_t word) {
        return std::endian::native == std::endian::little ? __builtin_bswap64(word) : word;
    }
    Key keyOf(const char* p) const {
        Key key;
        for (int i = 0; i < 3; ++i) key.words[i] = textOrder(load(p + offset(i)));
        return key;
    }
    bool learnForm(const char* begin, const char* end);
    std::string textOf(const Key& key) const;
    void noteText(const char* begin, const char* end);

    Form form_;
    // The least and the greatest key of the lines of the form, from the line that gave
    // the form on.
    Key firstKey_, lastKey_;
    // Those of the other lines, as texts.
    std::string firstText_, lastText_;
};

}  // namespace tevra
