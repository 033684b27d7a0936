// The quick-chat window of the match: the fixed phrases and the first pack of emoji as buttons;
// a tap sends the choice to the other players (events 175 / 176) and shows it in the own bubble.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/engine/picture.h"

namespace ludo {

class ChatWindowController : public Component {
public:
    // Makes one button under the given parent: a phrase button's first child carries its Label,
    // an emoji button carries an Image. Scene content supplies them.
    using ButtonTemplate = std::function<ObjectRef(Engine&, ObjectRef parent)>;

    ObjectRef gridView;
    ObjectRef horizontalEmojiView;
    ButtonTemplate phraseButtonTemplate;
    ButtonTemplate emojiButtonTemplate;
    ObjectRef chatWindow;
    ObjectRef myChatBubble;       // carries the Animator with "MessageBubbleAnimation"
    ObjectRef myChatBubbleText;   // Label
    ObjectRef myChatBubbleImage;  // Image
    std::vector<PicturePtr> emojiSprites;
    int emojiPerPack = 0;
    int packsCount = 0;

    void SendMessageEvent(const std::string& text);
    void SendMessageEventEmoji(int index);

protected:
    void Start() override;

private:
    void addPhraseButton(const std::string& phrase);
};

// Plays the bubble animation of a seat's (or the own) chat bubble.
void playBubble(ObjectRef bubble);

// Decorative lists: one copy of the template per chat group name / per emoji pack.
class AddChatBubbles : public Component {
public:
    ObjectRef parent;
    ChatWindowController::ButtonTemplate bubbleTemplate;

protected:
    void Start() override;
};

class AddEmojiBubbles : public Component {
public:
    ObjectRef parent;
    ChatWindowController::ButtonTemplate bubbleTemplate;

protected:
    void Start() override;
};

}  // namespace ludo
