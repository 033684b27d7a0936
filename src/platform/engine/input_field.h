// A single-line text field. Text is UTF-8; the caret and the selection count code points (what the
// player sees as characters, one bullet each in a password). The selection runs between the anchor
// and the caret; they are equal when nothing is selected. Typing, pasting and deleting replace the
// selection. Every edit is filtered by the content type and the character limit, and reports the
// new text once through onValueChanged.
#pragma once

#include <cstddef>
#include <string>

#include "platform/engine/signal.h"
#include "platform/engine/ui_element_base.h"

namespace ludo {

enum class ContentType { Standard, EmailAddress, IntegerNumber, Password, Alphanumeric };

class InputField : public Selectable {
public:
    const std::string& text() const { return text_; }
    // Sets the text as given (filtered by the content type), puts the caret at its end and
    // reports a change.
    void setText(const std::string& text);
    ContentType contentType = ContentType::Standard;
    bool readOnly = false;
    int characterLimit = 0;  // 0 = none
    std::string placeholder;  // the hint shown while the field is empty
    Signal<const std::string&> onValueChanged;
    Signal<const std::string&> onEndEdit;
    // Enter in the focused field, after it let the keyboard go (onEndEdit ran first).
    Signal<const std::string&> onSubmit;
    // True when the field takes the keyboard, false when it lets it go.
    Signal<bool> onFocusChanged;

    bool focused() const { return focused_; }
    // Takes the keyboard through the engine's input, which lets the previous field go.
    void ActivateInputField();
    // What the field shows: the text, or bullets for a password.
    std::string displayText() const;
    std::size_t length() const;  // in code points

    std::size_t caretPosition() const { return caret_; }
    std::size_t selectionAnchor() const { return anchor_; }
    bool hasSelection() const { return caret_ != anchor_; }
    std::size_t selectionStart() const { return caret_ < anchor_ ? caret_ : anchor_; }
    std::size_t selectionEnd() const { return caret_ < anchor_ ? anchor_ : caret_; }
    std::string selectedText() const;
    // The engine time of the last edit or caret move: the caret shows steadily right after it.
    double caretMovedAt() const { return caretMovedAt_; }

    // Moves the caret to a position (clamped); extend keeps the anchor, so the selection grows.
    void moveCaretTo(std::size_t position, bool extend = false);
    void moveCaretBy(int delta, bool extend = false);
    void selectAll();

    // Editing, as input routing calls it; each does nothing unless the field is focused and
    // editable.
    void focus();
    void typeText(const std::string& utf8);
    void backspace();
    void deleteForward();
    // The text copy and cut put on the clipboard: the selection, never a password's characters.
    std::string copy() const;
    std::string cut();
    void endEdit();
    void submit();

private:
    bool editable() const;
    bool accepts(char32_t c, std::size_t position) const;
    // Replaces [from, to) with the filtered insert; the caret goes after the insert.
    void replace(std::size_t from, std::size_t to, const std::u32string& insert);
    void touchCaret();
    std::string text_;
    std::size_t caret_ = 0, anchor_ = 0;
    double caretMovedAt_ = 0;
    bool focused_ = false;
};

}  // namespace ludo
