/*
 * Builds the quick-chat buttons and carries out their taps. Start makes a button for each phrase
 * and for each emoji of the first pack, and ties it to one of the two send methods. A send method
 * raises a room event holding the choice and the sender's nickname when the game is online, then
 * closes the window and shows the choice in the own bubble. The two list components at the end
 * just stamp out template copies.
 */
#include "match/chat_window_controller.h"

#include "foundations/enums.h"
#include "foundations/game_manager.h"
#include "foundations/static_strings.h"
#include "lobby/shell/static_game_variables_controller.h"
#include "platform/engine/ui_elements.h"
#include "platform/services/services.h"

namespace ludo {

void playBubble(ObjectRef bubble) {
    if (!bubble) return;
    bubble->SetActive(true);
    if (auto* animator = bubble->GetComponent<Animator>()) animator->Play("MessageBubbleAnimation");
}

// Does nothing without a template or a grid. A button that lacks a Label child or a Button
// component stays in the grid without its text or its tap.
void ChatWindowController::addPhraseButton(const std::string& phrase) {
    if (!phraseButtonTemplate || !gridView) return;
    ObjectRef button = phraseButtonTemplate(engine(), gridView);
    if (!button) return;
    button->rect().scale = {1, 1};
    if (ObjectRef label = button->child(0))
        if (auto* text = label->GetComponent<Label>()) text->text = phrase;
    if (auto* tap = button->GetComponent<Button>()) {
        // The handler keeps a Ref and its own copy of the phrase, since it outlives this call; a
        // tap after the window is gone finds null and does nothing.
        Ref<ChatWindowController> self = this;
        tap->onClick.add([self, phrase] {
            if (auto* chat = self.get()) chat->SendMessageEvent(phrase);
        });
    }
}

void ChatWindowController::Start() {
    if (auto* store = StaticGameVariablesController::Find(engine())) {
        emojiSprites = store->emoji;
        emojiPerPack = store->emojiPerPack;
        packsCount = store->packsCount;
    }
    for (const auto& phrase : StaticStrings::chatMessages) addPhraseButton(phrase);
    // Capped by the sprites really present: a pack size of 12 with 8 sprites makes 8 buttons, so
    // the indexing below stays in range.
    const int firstPack = std::min<int>(emojiPerPack, static_cast<int>(emojiSprites.size()));
    for (int i = 0; i < firstPack && emojiButtonTemplate && horizontalEmojiView; ++i) {
        ObjectRef button = emojiButtonTemplate(engine(), horizontalEmojiView);
        if (!button) continue;
        button->rect().scale = {1, 1};
        if (auto* image = button->GetComponent<Image>()) image->picture = emojiSprites[static_cast<std::size_t>(i)];
        if (auto* tap = button->GetComponent<Button>()) {
            Ref<ChatWindowController> self = this;
            // The first pack starts at sprite 0, so i is both the button number and the index sent
            // to the other players.
            tap->onClick.add([self, i] {
                if (auto* chat = self.get()) chat->SendMessageEventEmoji(i);
            });
        }
    }
    for (const auto& group : StaticStrings::chatMessagesExtended)
        for (const auto& phrase : group) addPhraseButton(phrase);
}

void ChatWindowController::SendMessageEvent(const std::string& text) {
    GameManager& gm = GameManager::Instance(engine());
    if (!gm.offlineMode)
        if (auto room = engine().Instance<Services>().room)
            room->raiseEvent(eventCode(EnumPhoton::SendChatMessage), text + ";" + room->nickName());
    // Text and picture share one bubble, so showing one means hiding the other, or the previous
    // message would remain visible beside it.
    if (chatWindow) chatWindow->SetActive(false);
    if (myChatBubbleImage) myChatBubbleImage->SetActive(false);
    if (myChatBubbleText) {
        myChatBubbleText->SetActive(true);
        if (auto* label = myChatBubbleText->GetComponent<Label>()) label->text = text;
    }
    playBubble(myChatBubble);
}

void ChatWindowController::SendMessageEventEmoji(int index) {
    GameManager& gm = GameManager::Instance(engine());
    if (!gm.offlineMode)
        if (auto room = engine().Instance<Services>().room)
            room->raiseEvent(eventCode(EnumPhoton::SendChatEmojiMessage),
                             std::to_string(index) + ";" + room->nickName());
    if (chatWindow) chatWindow->SetActive(false);
    if (myChatBubbleImage) {
        myChatBubbleImage->SetActive(true);
        // An index outside the sprite list leaves the bubble's earlier picture in place.
        if (index >= 0 && index < static_cast<int>(emojiSprites.size()))
            if (auto* image = myChatBubbleImage->GetComponent<Image>())
                image->picture = emojiSprites[static_cast<std::size_t>(index)];
    }
    if (myChatBubbleText) myChatBubbleText->SetActive(false);
    playBubble(myChatBubble);
}

void AddChatBubbles::Start() {
    if (!bubbleTemplate || !parent) return;
    for (std::size_t i = 0; i < StaticStrings::chatNames.size(); ++i)
        if (ObjectRef copy = bubbleTemplate(engine(), parent)) copy->rect().scale = {1, 1};
}

void AddEmojiBubbles::Start() {
    if (!bubbleTemplate || !parent) return;
    auto* store = StaticGameVariablesController::Find(engine());
    // Without the shared store the pack count is unknown and no copies are made.
    const int packs = store ? store->packsCount : 0;
    for (int i = 0; i < packs; ++i)
        if (ObjectRef copy = bubbleTemplate(engine(), parent)) copy->rect().scale = {1, 1};
}

}  // namespace ludo
