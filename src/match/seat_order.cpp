#include "match/seat_order.h"

#include <cctype>

namespace ludo {
namespace {

int charClass(unsigned char c) {
    if (std::isdigit(c)) return 1;
    if (std::isalpha(c)) return 2;
    if (c >= 0x80) return 3;  // bytes of non-ASCII letters sort after ASCII letters
    return 0;                 // punctuation and symbols first
}

int primary(unsigned char c) { return charClass(c) * 256 + (std::isalpha(c) ? std::tolower(c) : c); }

}  // namespace

int compareSeatIds(const std::string& a, const std::string& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        int pa = primary(static_cast<unsigned char>(a[i])), pb = primary(static_cast<unsigned char>(b[i]));
        if (pa != pb) return pa < pb ? -1 : 1;
    }
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[i]);
        if (ca == cb) continue;
        // Same letter in another case: lower case first.
        if (std::isalpha(ca) && std::isalpha(cb)) return std::islower(ca) ? -1 : 1;
        return ca < cb ? -1 : 1;
    }
    return 0;
}

}  // namespace ludo
