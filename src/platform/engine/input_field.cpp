/*
 * Edits the text of an input field and tracks its caret and selection. The text is stored as
 * UTF-8, but positions and lengths count code points, so edits decode it, work on the characters
 * and encode the result. Typing, pasting, cutting and deleting all go through replace, which
 * filters characters, keeps the limit and reports a change only when the text differs. They need a
 * focused, editable field, while setText works without focus. The selection lies between anchor_
 * and caret_, and is empty when the two are equal.
 */
#include "platform/engine/input_field.h"

#include <algorithm>

#include "platform/engine/engine.h"

namespace ludo {
namespace {

// Decodes UTF-8 leniently: a bad byte becomes U+FFFD so typing never fails.
std::u32string decodeUtf8(const std::string& s) {
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The leading bits give the number of bytes that follow: 110 means one, 1110 two, 11110
        // three. A stray continuation byte matches none and gives -1.
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        // Catches a sequence cut off by the end of the string; the bound is one higher for ASCII,
        // which needs no further byte.
        if (extra < 0 || i + static_cast<std::size_t>(extra) >= s.size() + (extra == 0 ? 1 : 0)) {
            if (extra != 0) {
                out.push_back(0xFFFD);
                ++i;
                continue;
            }
        }
        // The mask keeps the lead byte's payload bits, 0x0F for two extra bytes. E2 82 AC gives 2,
        // then 0x82, then 0x20AC.
        char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            if (i + static_cast<std::size_t>(k) >= s.size()) { ok = false; break; }
            unsigned char cc = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
            if ((cc >> 6) != 2) { ok = false; break; }
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Only the lead byte is skipped, so a good character after it survives: C3 41 decodes to
        // U+FFFD and then A.
        if (!ok) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

std::string encodeUtf8(char32_t cp) {
    std::string out;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

bool isAsciiAlnum(char32_t c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace


std::string encodeUtf8(const std::u32string& chars) {
    std::string out;
    for (char32_t c : chars) out += encodeUtf8(c);
    return out;
}

bool InputField::editable() const { return focused_ && !readOnly && interactable; }

// position is the index the character would take in the resulting text, not in the input. For an
// integer field "x-5" therefore becomes "-5", as the x is refused and the minus still lands at 0.
bool InputField::accepts(char32_t c, std::size_t position) const {
    if (c < 0x20 || c == 0x7F) return false;  // control characters never enter a field
    switch (contentType) {
        case ContentType::Standard:
        case ContentType::Password: return true;
        case ContentType::IntegerNumber: return (c >= '0' && c <= '9') || (c == '-' && position == 0);
        case ContentType::Alphanumeric: return isAsciiAlnum(c);
        case ContentType::EmailAddress:
            return isAsciiAlnum(c) || std::u32string_view(U"!#$%&'*+-/=?^_`{|}~.@").find(c) !=
                                          std::u32string_view::npos;
    }
    return true;
}

void InputField::touchCaret() {
    caretMovedAt_ = engine().time();
}

void InputField::setText(const std::string& text) {
    std::u32string in = decodeUtf8(text), kept;
    for (char32_t c : in) {
        // The limit counts kept characters, and zero or less means none. An integer field with
        // limit 4 turns "12a345" into "1234".
        if (characterLimit > 0 && static_cast<int>(kept.size()) >= characterLimit) break;
        if (accepts(c, kept.size())) kept.push_back(c);
    }
    std::string out = encodeUtf8(kept);
    // Set before the early return and the handler, so the caret goes to the end even when the text
    // is unchanged, and a handler sees a caret that fits the new text.
    caret_ = anchor_ = kept.size();
    if (out == text_) return;
    text_ = std::move(out);
    onValueChanged.invoke(text_);
}

std::size_t InputField::length() const { return decodeUtf8(text_).size(); }

std::string InputField::displayText() const {
    if (contentType != ContentType::Password) return text_;
    std::string dots;
    // One dot per code point, so caret positions mean the same in the dots as in the text.
    for (std::size_t i = 0, n = length(); i < n; ++i) dots += "\u2022";
    return dots;
}

std::string InputField::selectedText() const {
    std::u32string chars = decodeUtf8(text_);
    const std::size_t from = std::min(selectionStart(), chars.size());
    const std::size_t to = std::min(selectionEnd(), chars.size());
    return encodeUtf8(chars.substr(from, to - from));
}

void InputField::moveCaretTo(std::size_t position, bool extend) {
    caret_ = std::min(position, length());
    if (!extend) anchor_ = caret_;
    touchCaret();
}

void InputField::moveCaretBy(int delta, bool extend) {
    // Signed arithmetic lets a step left from 0 become -1 and be clamped, where size_t would wrap
    // to a huge position. moveCaretTo clamps the other end.
    const auto target = static_cast<long long>(caret_) + delta;
    moveCaretTo(static_cast<std::size_t>(std::max(0LL, target)), extend);
}

void InputField::selectAll() {
    anchor_ = 0;
    caret_ = length();
    touchCaret();
}

// Goes through Input so that the previous field ends its edit and keys are routed here; focus()
// alone does neither.
void InputField::ActivateInputField() { engine().input().setFocus(engine(), this); }

void InputField::focus() {
    if (!interactable || readOnly || focused_) return;
    focused_ = true;
    caret_ = anchor_ = length();
    touchCaret();
    onFocusChanged.invoke(true);
}

void InputField::replace(std::size_t from, std::size_t to, const std::u32string& insert) {
    std::u32string chars = decodeUtf8(text_);
    // Clamping to first and then from against it keeps from <= to <= size, which both substr calls
    // rely on.
    to = std::min(to, chars.size());
    from = std::min(from, to);
    std::u32string kept = chars.substr(0, from);
    const std::u32string tail = chars.substr(to);
    for (char32_t c : insert) {
        // The tail counts too, so excess input is cut and existing text is not pushed out. With
        // limit 5, inserting "xyz" at 2 in "abcd" gives "abxcd".
        if (characterLimit > 0 && kept.size() + tail.size() >= static_cast<std::size_t>(characterLimit))
            break;
        if (accepts(c, kept.size())) kept.push_back(c);
    }
    const std::size_t caret = kept.size();
    // A character allowed only where it was (a leading minus) may not stay once text comes before it.
    std::u32string whole = kept;
    // In an integer field, typing 1 before "-5" moves the minus to index 1, where it is refused,
    // leaving "15" with the caret at 1.
    for (char32_t c : tail)
        if (accepts(c, whole.size())) whole.push_back(c);
    caret_ = anchor_ = caret;
    touchCaret();
    std::string out = encodeUtf8(whole);
    if (out == text_) return;
    text_ = std::move(out);
    onValueChanged.invoke(text_);
}

void InputField::typeText(const std::string& utf8) {
    if (!editable()) return;
    replace(selectionStart(), selectionEnd(), decodeUtf8(utf8));
}

void InputField::backspace() {
    if (!editable()) return;
    if (hasSelection()) replace(selectionStart(), selectionEnd(), {});
    else if (caret_ > 0) replace(caret_ - 1, caret_, {});
}

void InputField::deleteForward() {
    if (!editable()) return;
    if (hasSelection()) replace(selectionStart(), selectionEnd(), {});
    else if (caret_ < length()) replace(caret_, caret_ + 1, {});
}

std::string InputField::copy() const {
    if (contentType == ContentType::Password) return {};
    return selectedText();
}

std::string InputField::cut() {
    // copy gives nothing for a password, so its text is not removed either. In a field that cannot
    // be edited the text is returned but stays.
    std::string taken = copy();
    if (!taken.empty() && editable()) replace(selectionStart(), selectionEnd(), {});
    return taken;
}

void InputField::endEdit() {
    if (!focused_) return;
    // Cleared before the handlers run, so one that calls endEdit again returns at once and the
    // events fire a single time.
    focused_ = false;
    anchor_ = caret_;
    onFocusChanged.invoke(false);
    onEndEdit.invoke(text_);
}

void InputField::submit() { onSubmit.invoke(text_); }

}  // namespace ludo
