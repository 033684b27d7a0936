// Editing at the caret, selection, the clipboard, focus order and submit, driven through the
// engine's input routing as the window drives it.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/engine/ui_elements.h"

using namespace ludo;

namespace {

// One step of a script: a key (with or without Shift) or typed text.
struct Op {
    Key key = Key::Escape;
    bool shift = false;
    std::string text;
    bool isText = false;
};
Op K(Key k) { return {k, false, {}, false}; }
Op S(Key k) { return {k, true, {}, false}; }
// The key is a filler: run() looks at isText first and ignores it.
Op T(std::string s) { return {Key::Escape, false, std::move(s), true}; }

// Fields are 400 by 80 with their top left corner at x 0, so callers that space y by 100 get
// fields that do not overlap, and a tap at (10, 10) lands in the one at y 0.
InputField& makeField(Engine& e, const std::string& name, float y, ObjectRef parent = {}) {
    auto o = e.CreateObject(name, parent);
    o->rect() = RectTransform::topLeft({0, y}, {400, 80});
    return o->AddComponent<InputField>();
}

// Sends the whole script in order and then runs a single frame, so the operations of one call
// share that frame. Tests that look at the state between two keys call it once per key.
void run(Engine& e, const std::vector<Op>& ops) {
    for (const Op& op : ops) {
        if (op.isText) e.input().text(op.text);
        else e.input().key(op.key, op.shift);
    }
    e.Step();
}

}  // namespace

// Each row starts with the caret behind the start text. In "type between" two Lefts take it from 3
// to 1, and typing X gives "aXbc" with the caret at 2.
TEST(InputFieldEditing, CaretKeysSelectionAndDeletion) {
    struct Case {
        const char* name;
        std::string start;
        std::vector<Op> ops;
        std::string text;
        // Both are counted in characters. Equal values mean no selection; after Left and
        // Shift+Home in "abc" the anchor stays at 2 while the caret is at 0. In "héllo" two
        // Shift+Rights select two characters, although é takes two bytes in UTF-8.
        std::size_t caret, anchor;
    } cases[] = {
        {"type between", "abc", {K(Key::Left), K(Key::Left), T("X")}, "aXbc", 2, 2},
        {"home then type", "abc", {K(Key::Home), T("X")}, "Xabc", 1, 1},
        {"end after home", "abc", {K(Key::Home), K(Key::Right), K(Key::End), T("!")}, "abc!", 4, 4},
        {"up and down are home and end", "abc", {K(Key::Up), T("<"), K(Key::Down), T(">")}, "<abc>", 5, 5},
        {"backspace before caret", "abc", {K(Key::Left), K(Key::Backspace)}, "ac", 1, 1},
        {"delete after caret", "abc", {K(Key::Home), K(Key::Delete)}, "bc", 0, 0},
        {"delete at the end does nothing", "abc", {K(Key::Delete)}, "abc", 3, 3},
        {"backspace at the start does nothing", "abc", {K(Key::Home), K(Key::Backspace)}, "abc", 0, 0},
        {"caret stops at both ends", "ab", {K(Key::Right), K(Key::Home), K(Key::Left)}, "ab", 0, 0},
        {"shift selects, typing replaces", "abc", {S(Key::Left), S(Key::Left), T("Z")}, "aZ", 2, 2},
        {"shift+home selects to the start", "abc", {K(Key::Left), S(Key::Home)}, "abc", 0, 2},
        {"left collapses a selection to its start", "abc", {S(Key::Home), K(Key::Left)}, "abc", 0, 0},
        {"right collapses a selection to its end", "abc", {K(Key::Home), S(Key::End), K(Key::Right)}, "abc", 3, 3},
        {"select all then backspace", "abc", {K(Key::SelectAll), K(Key::Backspace)}, "", 0, 0},
        {"delete removes the selection", "abcd", {K(Key::Left), S(Key::Left), S(Key::Left), K(Key::Delete)}, "ad", 1, 1},
        {"characters, not bytes", "héllo", {K(Key::Home), S(Key::Right), S(Key::Right), K(Key::Delete)}, "llo", 0, 0},
        {"shift back over the anchor", "abc", {S(Key::Left), S(Key::Right), S(Key::Right)}, "abc", 3, 3},
    };
    for (const Case& c : cases) {
        // A new engine per row, so focus, caret and selection start over.
        Engine e;
        InputField& field = makeField(e, "field", 0);
        field.setText(c.start);
        field.ActivateInputField();
        run(e, c.ops);
        EXPECT_EQ(field.text(), c.text) << c.name;
        EXPECT_EQ(field.caretPosition(), c.caret) << c.name;
        EXPECT_EQ(field.selectionAnchor(), c.anchor) << c.name;
    }
}

// The content rule is applied to the text as it would read after the insertion, not to the typed
// characters alone: 5 typed before "-1" leaves the minus in second place, so it goes and "51"
// remains.
TEST(InputFieldEditing, ContentTypeAndLimitHoldForEveryInsertPoint) {
    struct Case {
        const char* name;
        ContentType type;
        // Zero means no limit. Otherwise the whole text counts, after a selection has been
        // removed: with limit 4, "abcd" with d selected has room for one character, so typing XY
        // gives "abcX".
        int limit;
        std::string start;
        std::vector<Op> ops;
        std::string text;
    } cases[] = {
        {"digits only", ContentType::IntegerNumber, 0, "", {T("9a8 7.6")}, "9876"},
        {"a minus only in front", ContentType::IntegerNumber, 0, "12", {T("-"), K(Key::Home), T("-")}, "-12"},
        {"a digit before the minus pushes it out", ContentType::IntegerNumber, 0, "-1", {K(Key::Home), T("5")}, "51"},
        {"limit counts the text after the caret", ContentType::Standard, 4, "ab", {K(Key::Home), T("xyz")}, "xyab"},
        {"limit leaves room once a selection goes", ContentType::Standard, 4, "abcd", {S(Key::Left), T("XY")}, "abcX"},
        {"e-mail drops spaces mid-text", ContentType::EmailAddress, 0, "a@b", {K(Key::Home), T("x y.")}, "xy.a@b"},
        {"control characters never enter", ContentType::Standard, 0, "", {T("a\tb\nc")}, "abc"},
    };
    for (const Case& c : cases) {
        Engine e;
        InputField& field = makeField(e, "field", 0);
        field.contentType = c.type;
        field.characterLimit = c.limit;
        field.setText(c.start);
        field.ActivateInputField();
        run(e, c.ops);
        EXPECT_EQ(field.text(), c.text) << c.name;
    }
}

TEST(InputFieldEditing, ClipboardCopyCutAndPasteThroughTheHooks) {
    struct Case {
        const char* name;
        ContentType type;
        int limit;
        // Where nothing may be copied, the clipboard starts as "old" and must still hold it
        // afterwards. A paste leaves the clipboard whole even when the field takes part of it:
        // with limit 5, "abc" takes "de" from "defgh".
        std::string start, clipboardBefore;
        std::vector<Op> ops;
        std::string text, clipboardAfter;
    } cases[] = {
        {"copy leaves the text", ContentType::Standard, 0, "hello", "", {K(Key::SelectAll), K(Key::Copy)}, "hello", "hello"},
        {"copy without a selection copies nothing", ContentType::Standard, 0, "hello", "old", {K(Key::Copy)}, "hello", "old"},
        {"cut takes the selection", ContentType::Standard, 0, "hello", "", {S(Key::Left), S(Key::Left), K(Key::Cut)}, "hel", "lo"},
        {"a password is never copied", ContentType::Password, 0, "secret", "old", {K(Key::SelectAll), K(Key::Copy)}, "secret", "old"},
        {"nor cut", ContentType::Password, 0, "secret", "old", {K(Key::SelectAll), K(Key::Cut)}, "secret", "old"},
        {"paste at the caret", ContentType::Standard, 0, "ad", "bc", {K(Key::Left), K(Key::Paste)}, "abcd", "bc"},
        {"paste replaces the selection", ContentType::Standard, 0, "hello", "bye", {K(Key::SelectAll), K(Key::Paste)}, "bye", "bye"},
        {"paste is filtered", ContentType::IntegerNumber, 0, "9", "12ab3\n", {K(Key::Paste)}, "9123", "12ab3\n"},
        {"paste is cut to the limit", ContentType::Standard, 5, "abc", "defgh", {K(Key::Paste)}, "abcde", "defgh"},
        {"paste into a password", ContentType::Password, 0, "", "pa ss", {K(Key::Paste)}, "pa ss", "pa ss"},
    };
    for (const Case& c : cases) {
        Engine e;
        std::string clipboard = c.clipboardBefore;
        // The hooks are a reader and a writer, in that order. Both refer to the local string,
        // which stands in for the system clipboard.
        e.input().setClipboard({[&] { return clipboard; }, [&](const std::string& s) { clipboard = s; }});
        InputField& field = makeField(e, "field", 0);
        field.contentType = c.type;
        field.characterLimit = c.limit;
        field.setText(c.start);
        field.ActivateInputField();
        run(e, c.ops);
        EXPECT_EQ(field.text(), c.text) << c.name;
        EXPECT_EQ(clipboard, c.clipboardAfter) << c.name;
    }
}

TEST(InputFieldEditing, WithoutHooksTheClipboardStaysInTheProcess) {
    Engine e;
    InputField& a = makeField(e, "a", 0);
    InputField& b = makeField(e, "b", 100);
    a.setText("copied");
    a.ActivateInputField();
    run(e, {K(Key::SelectAll), K(Key::Copy)});
    // Focus moves to another field before the paste, so the copied text must be held outside the
    // field it came from.
    b.ActivateInputField();
    run(e, {K(Key::Paste)});
    EXPECT_EQ(b.text(), "copied");
}

// Hidden, read-only and non-interactable fields are passed over, which leaves first, nested and
// last. The nested one takes its place by its group's position among the siblings.
TEST(InputFocus, TabVisitsEditableFieldsInDrawingOrderAndWraps) {
    Engine e;
    InputField& first = makeField(e, "first", 0);
    InputField& hidden = makeField(e, "hidden", 100);
    hidden.gameObject().SetActive(false);
    auto group = e.CreateObject("group");
    InputField& nested = makeField(e, "nested", 200, group);
    InputField& locked = makeField(e, "locked", 300);
    locked.readOnly = true;
    InputField& greyed = makeField(e, "greyed", 400);
    greyed.interactable = false;
    InputField& last = makeField(e, "last", 500);
    first.setText("one");

    std::vector<std::string> ended;
    // The field pointer is captured by value because the loop variable is gone by the time an edit
    // ends.
    for (InputField* f : {&first, &nested, &last})
        f->onEndEdit.add([&ended, f](const std::string&) { ended.push_back(f->gameObject().name()); });
    auto focusedName = [&]() -> std::string {
        // The input keeps the focus as an id. When that resolves to no component the cast yields
        // null, and the name reads "none".
        auto* f = dynamic_cast<InputField*>(e.resolveComponent(e.input().focusedField()));
        return f ? f->gameObject().name() : "none";
    };

    std::vector<std::string> visited;
    // From no focus the first Tab enters first, the next two reach nested and last, and the fourth
    // wraps to first. Shift+Tab then wraps back to last and goes on to nested.
    for (Op op : {K(Key::Tab), K(Key::Tab), K(Key::Tab), K(Key::Tab), S(Key::Tab), S(Key::Tab)}) {
        run(e, {op});
        visited.push_back(focusedName());
    }
    EXPECT_EQ(visited, (std::vector<std::string>{"first", "nested", "last", "first", "last", "nested"}));
    // One entry fewer than the visits: the first Tab left no field, and the edit of nested is
    // still open.
    EXPECT_EQ(ended, (std::vector<std::string>{"first", "nested", "last", "first", "last"}));
    EXPECT_TRUE(nested.focused());
    EXPECT_FALSE(first.focused());

    // The field Tab reaches has its text selected, so typing replaces it.
    run(e, {S(Key::Tab), T("uno")});
    EXPECT_EQ(first.text(), "uno");

    // Sibling order decides, not creation order.
    last.gameObject().SetAsFirstSibling();
    // The order is now last, first, nested, with the focus on first. Tab goes to nested, and two
    // Shift+Tabs go back through first to last.
    run(e, {K(Key::Tab)});
    EXPECT_EQ(focusedName(), "nested");
    run(e, {S(Key::Tab), S(Key::Tab)});
    EXPECT_EQ(focusedName(), "last");

    // A popup's dim over the page: Tab stays among the popup's own fields.
    auto dim = e.CreateObject("dim");
    // Stretched over its parent and given an Image, the dim covers the page fields, and that
    // confines Tab to its own children. Focus was on last, outside the popup, so the first Tab
    // enters at code, the second reaches again and the third wraps.
    dim->rect() = RectTransform::stretch();
    dim->AddComponent<Image>();
    makeField(e, "code", 900, dim);
    makeField(e, "again", 1000, dim);
    std::vector<std::string> inPopup;
    for (int i = 0; i < 3; ++i) {
        run(e, {K(Key::Tab)});
        inPopup.push_back(focusedName());
    }
    EXPECT_EQ(inPopup, (std::vector<std::string>{"code", "again", "code"}));
}

// Enter raises the end of the edit before the submit, both with the same text. The submit handler
// runs in the middle of that and may move the focus, so the engine must not clear the focus after
// calling it.
TEST(InputFocus, EnterEndsTheEditThenSubmits) {
    Engine e;
    InputField& mobile = makeField(e, "mobile", 0);
    InputField& code = makeField(e, "code", 100);
    std::vector<std::string> events;
    mobile.onEndEdit.add([&](const std::string& t) { events.push_back("end " + t); });
    mobile.onSubmit.add([&](const std::string& t) {
        events.push_back("submit " + t);
        code.ActivateInputField();  // a submit that moves on keeps the new focus
    });
    // Inside mobile, which covers y 0 to 80, so the tap gives it the keyboard.
    e.input().tap({10, 10});
    run(e, {T("42"), K(Key::Enter)});
    EXPECT_EQ(events, (std::vector<std::string>{"end 42", "submit 42"}));
    EXPECT_FALSE(mobile.focused());
    EXPECT_TRUE(code.focused());
    EXPECT_EQ(e.input().focusedField(), code.id());

    // Enter with no field focused submits nothing.
    events.clear();
    // Below both fields, as code ends at y 180, so the tap takes the focus away from code.
    e.input().tap({10, 1000});
    run(e, {K(Key::Enter)});
    EXPECT_TRUE(events.empty());
}

TEST(InputFocus, AHiddenFieldLosesTheKeyboard) {
    Engine e;
    auto popup = e.CreateObject("popup");
    InputField& field = makeField(e, "field", 0, popup);
    field.ActivateInputField();
    run(e, {T("ab")});
    ASSERT_TRUE(field.focused());
    // The parent is hidden, not the field itself, and no frame runs before the next keys are sent.
    popup->SetActive(false);
    run(e, {T("cd"), K(Key::Backspace)});
    // Neither the typed text nor the Backspace arrived: either one would have changed "ab".
    EXPECT_EQ(field.text(), "ab");
    EXPECT_FALSE(field.focused());
    EXPECT_TRUE(e.input().focusedField().isNone());
}

// The taps follow one another by time. The second comes soon after the first and selects
// everything, although it lands 19 units further right. The third comes just as soon but starts
// over instead of pairing with the second.
TEST(InputFocus, ATapPlacesTheCaretAndASecondTapSelectsAll) {
    Engine e;
    InputField& field = makeField(e, "field", 0);
    field.setText("abcdef");
    // Stands in for the renderer: ten units a character from x = 0.
    e.input().setCaretLocator([](const InputField& f, Vec2 p) -> std::optional<std::size_t> {
        // Rounds to the nearest gap between characters and stops at the end of the text: x 21
        // gives 2, and x 100 would give 6 for "abcdef".
        return std::min(f.length(), static_cast<std::size_t>(std::lround(p.x / 10)));
    });
    e.input().tap({21, 10});
    e.Step();
    EXPECT_EQ(field.caretPosition(), 2u);
    EXPECT_FALSE(field.hasSelection());

    // A short pause, still close enough for the next tap to count as the second of a pair.
    e.Step(0.2);
    e.input().tap({40, 10});
    e.Step();
    EXPECT_EQ(field.selectedText(), "abcdef");

    e.Step(0.2);
    e.input().tap({40, 10});  // a third tap places the caret again
    e.Step();
    EXPECT_EQ(field.caretPosition(), 4u);
    e.Step(1.0);
    e.input().tap({10, 10});  // too late for a double tap
    e.Step();
    // The tap at x 10 puts the caret at 1 and selects nothing, because a full second had passed
    // since the one before.
    EXPECT_EQ(field.caretPosition(), 1u);
    EXPECT_FALSE(field.hasSelection());
}
