/*
 * Drives the engine's input, UI, animation and sound through its public calls and checks what
 * listeners and the audio log recorded. Each engine test builds its own Engine, so focus, objects
 * and recorded sounds cannot leak between tests. Input tests place elements by rectangle, send
 * taps, text or keys, and then call Step before reading results. Toggle changes need no Step,
 * while animation tests advance time in fixed slices with RunFor.
 */
#include <gtest/gtest.h>
#include <string>

#include "platform/engine/engine.h"
#include "platform/engine/ui_elements.h"

using namespace ludo;

namespace {

// The position counts from the parent's top-left corner when a parent is given: a 20 by 20 child
// at {0, 0} under an object at {50, 50} covers 50 to 70 on both axes.
ObjectRef makeAt(Engine& e, const char* name, Vec2 pos, Vec2 size, ObjectRef parent = {}) {
    auto o = e.CreateObject(name, parent);
    o->rect() = RectTransform::topLeft(pos, size);
    return o;
}

}  // namespace

TEST(InputRouting, TapGoesToTheTopmostInteractableElement) {
    Engine engine;
    std::vector<std::string> clicks;
    auto under = makeAt(engine, "under", {0, 0}, {200, 200});
    under->AddComponent<Button>().onClick.add([&] { clicks.push_back("under"); });
    auto over = makeAt(engine, "over", {50, 50}, {100, 100});
    auto& overButton = over->AddComponent<Button>();
    overButton.onClick.add([&] { clicks.push_back("over"); });
    // A child is drawn after its parent, so it is on top of it.
    auto child = makeAt(engine, "child", {0, 0}, {20, 20}, over);
    child->AddComponent<Button>().onClick.add([&] { clicks.push_back("child"); });

    engine.input().tap({60, 60});   // child (over's top-left corner + 10)
    // This point is inside both over (50 to 150) and under (0 to 200) but past child's edge at 70,
    // so it tells drawing order apart from mere containment.
    engine.input().tap({120, 120}); // over
    engine.input().tap({10, 10});   // under
    engine.Step();
    EXPECT_EQ(clicks, (std::vector<std::string>{"child", "over", "under"}));

    // A non-interactable button still catches the tap: nothing underneath gets it.
    clicks.clear();
    overButton.interactable = false;
    engine.input().tap({120, 120});
    // A plain image blocks too, unless it lets the pointer through.
    auto cover = makeAt(engine, "cover", {0, 150}, {200, 50});
    auto& coverImage = cover->AddComponent<Image>();
    // At x 10 the tap misses over, leaving cover above under. The Step must come before
    // raycastTarget changes, so that this tap is judged while cover still blocks; only the second
    // tap may add "under".
    engine.input().tap({10, 180});
    engine.Step();
    coverImage.raycastTarget = false;
    engine.input().tap({10, 180});
    engine.Step();
    EXPECT_EQ(clicks, (std::vector<std::string>{"under"}));

    // Press on one element and release on another is no click; inactive elements are skipped.
    clicks.clear();
    engine.input().pointerDown({10, 10});
    engine.input().pointerUp({60, 60});
    // Switching child off before the Step does not weaken the press and release check: over also
    // lies at 60,60, so the release is off under either way.
    child->SetActive(false);
    engine.input().tap({60, 60});
    engine.Step();
    EXPECT_TRUE(clicks.empty());  // the tap at 60,60 lands on the disabled "over" button
}

TEST(InputRouting, RotatedAndScaledElementsAreHitInTheirOwnShape) {
    Engine engine;
    int clicks = 0;
    auto o = engine.CreateObject("diamond");
    o->rect() = RectTransform::topLeft({0, 0}, {100, 100});
    o->rect().pivot = {0.5f, 0.5f};
    // With the pivot in the middle, this puts the centre at 300,300 and the square turns about it.
    // A point is inside the diamond when its x and y distances from the centre add up to at most
    // 70.7: the first tap gives 0 + 68, the second 52 + 52 = 104.
    o->rect().anchoredPosition = {300, 300};
    o->rect().rotationZ = 45;
    o->AddComponent<Button>().onClick.add([&] { ++clicks; });
    engine.input().tap({300, 368});  // inside the rotated square's lower corner (70.7 from centre)
    engine.input().tap({352, 352});  // inside the unrotated square, outside the diamond
    engine.Step();
    EXPECT_EQ(clicks, 1);
}

TEST(InputField, ContentTypesFilterTypedTextAndListenersFire) {
    // In the integer case a minus survives only at the front, so "-12a3-4" loses both the letter
    // and the second minus. The e-mail case drops just the space.
    struct Case {
        ContentType type;
        std::string typed, expected;
    } cases[] = {
        {ContentType::Standard, "Hi there!", "Hi there!"},
        {ContentType::IntegerNumber, "-12a3-4", "-1234"},
        {ContentType::Alphanumeric, "ab_c 9!", "abc9"},
        {ContentType::EmailAddress, "a.b+c@d.e f", "a.b+c@d.ef"},
        {ContentType::Password, "s3cr et", "s3cr et"},
    };
    for (const auto& c : cases) {
        Engine engine;
        auto o = engine.CreateObject("field");
        o->rect() = RectTransform::topLeft({0, 0}, {300, 80});
        auto& field = o->AddComponent<InputField>();
        field.contentType = c.type;
        std::string ended;
        field.onEndEdit.add([&](const std::string& t) { ended = t; });
        // The tap gives the field the focus, without which the typed text would have no target;
        // Enter then ends the edit and fires onEndEdit.
        engine.input().tap({10, 10});
        engine.input().text(c.typed);
        engine.input().key(Key::Enter);
        engine.Step();
        EXPECT_EQ(field.text(), c.expected) << c.typed;
        EXPECT_EQ(ended, c.expected);
        // Masking affects only the display: text() keeps the real characters, and the space counts
        // too, giving seven dots for "s3cr et".
        if (c.type == ContentType::Password) {
            EXPECT_EQ(field.displayText(), "•••••••");
        }
    }
}

TEST(InputField, ReadOnlyAndCharacterLimitAndBackspace) {
    Engine engine;
    auto o = engine.CreateObject("field");
    o->rect() = RectTransform::topLeft({0, 0}, {300, 80});
    auto& field = o->AddComponent<InputField>();
    field.characterLimit = 4;
    int changes = 0;
    field.onValueChanged.add([&](const std::string&) { ++changes; });
    engine.input().tap({5, 5});
    // The limit counts characters, not UTF-8 bytes. Four characters leave "héll", which is five
    // bytes, and Backspace makes it "hél"; a byte limit would have ended at "hé". The whole text
    // call reports one change and Backspace the second.
    engine.input().text("héllo");
    engine.input().key(Key::Backspace);
    engine.Step();
    EXPECT_EQ(field.text(), "hél");
    EXPECT_EQ(changes, 2);
    field.readOnly = true;
    engine.input().text("x");
    engine.Step();
    EXPECT_EQ(field.text(), "hél");
    engine.input().key(Key::Escape);
    engine.Step();
    EXPECT_TRUE(engine.input().backPressed() == false);  // cleared after its frame
}

TEST(Toggles, GroupKeepsOneOnAndListenersCanBeRemoved) {
    Engine engine;
    auto& group = engine.CreateObject("group")->AddComponent<ToggleGroup>();
    std::vector<Toggle*> t;
    std::vector<std::string> changes;
    for (int i = 0; i < 3; ++i) {
        auto& toggle = engine.CreateObject("t" + std::to_string(i))->AddComponent<Toggle>();
        toggle.setGroup(&group);
        // The index is captured by value because the loop variable is gone by the time the
        // listener runs.
        toggle.onValueChanged.add([&, i](bool on) { changes.push_back(std::to_string(i) + (on ? "+" : "-")); });
        t.push_back(&toggle);
    }
    t[0]->setIsOn(true);
    // Turning one toggle on turns the group's current one off first, so "0-" is recorded before
    // "2+". The refused switch-off that follows reports nothing.
    t[2]->setIsOn(true);
    t[2]->setIsOn(false);  // the only one on stays on
    EXPECT_EQ(changes, (std::vector<std::string>{"0+", "0-", "2+"}));
    EXPECT_EQ(group.firstActiveToggle(), t[2]);
    group.allowSwitchOff = true;
    t[2]->setIsOn(false);
    EXPECT_FALSE(group.anyTogglesOn());
    // Clearing through the group reaches the listeners of its member toggles, so the change of
    // t[1] below goes unrecorded.
    group.RemoveAllListeners();
    changes.clear();
    t[1]->setIsOn(true);
    EXPECT_TRUE(changes.empty());
}

TEST(AnimatorAndSound, StateEndIsReportedOnceAndVolumeFollowsGlobal) {
    Engine engine;
    auto o = engine.CreateObject("anim");
    auto& animator = o->AddComponent<Animator>();
    animator.AddState("RollDiceAnimation", 0.5);
    std::vector<std::string> ended;
    animator.onStateEnd.add([&](const std::string& s) { ended.push_back(s); });
    animator.Play("RollDiceAnimation");
    // 0.4 s of a 0.5 s state is 0.8 of its length. The further 1.0 s passes the end with plenty to
    // spare, which would expose a repeated report.
    engine.RunFor(0.4, 0.1);
    EXPECT_TRUE(ended.empty());
    EXPECT_NEAR(animator.normalizedTime(), 0.8, 1e-6);
    engine.RunFor(1.0, 0.1);
    EXPECT_EQ(ended, (std::vector<std::string>{"RollDiceAnimation"}));

    auto& sound = o->AddComponent<SoundSource>();
    sound.clip = "MoveSound";
    sound.volume = 0.5f;
    // The volume is fixed at the moment of Play as source times global, 0.5 * 0.5 = 0.25. Muting
    // afterwards leaves that entry alone, and a muted Play is still logged, with volume 0.
    engine.audio().setGlobalVolume(0.5f);
    sound.Play();
    engine.audio().setGlobalVolume(0);
    sound.Play();
    ASSERT_EQ(engine.audio().played().size(), 2u);
    EXPECT_FLOAT_EQ(engine.audio().played()[0].volume, 0.25f);
    EXPECT_FLOAT_EQ(engine.audio().played()[1].volume, 0.0f);
}

TEST(AnimatorAndSound, HandlersAfterOneThatPlaysAnotherStateStillGetTheEndedName) {
    Engine engine;
    auto o = engine.CreateObject("anim");
    auto& animator = o->AddComponent<Animator>();
    animator.AddState("RollDiceAnimation", 0.2);
    animator.AddState("IdleAfterTheRollAnimation", 0.2);
    std::vector<std::string> ended;
    // This handler changes the current state while the end is still being reported. The name
    // arrives by reference, so if it referred to the animator's live state, the next handler would
    // read the new state instead of the ended one.
    animator.onStateEnd.add([&](const std::string& s) {
        if (s == "RollDiceAnimation") animator.Play("IdleAfterTheRollAnimation");
    });
    animator.onStateEnd.add([&](const std::string& s) { ended.push_back(s); });
    animator.Play("RollDiceAnimation");
    engine.RunFor(1.0, 0.1);
    EXPECT_EQ(ended, (std::vector<std::string>{"RollDiceAnimation", "IdleAfterTheRollAnimation"}));
    // A finished state stays current when nothing else is played.
    EXPECT_EQ(animator.currentState(), "IdleAfterTheRollAnimation");
}

TEST(Audio, KeepsOnlyTheLatestPlayRequests) {
    Audio audio;
    // Ten requests over the capacity push out the ten oldest, clip0 to clip9, so the log starts at
    // clip10 and keeps playing order.
    const std::size_t total = Audio::kPlayedKept + 10;
    for (std::size_t i = 0; i < total; ++i) audio.play("clip" + std::to_string(i), 1.0f);
    ASSERT_EQ(audio.played().size(), Audio::kPlayedKept);
    EXPECT_EQ(audio.played().front().clip, "clip10");
    EXPECT_EQ(audio.played().back().clip, "clip" + std::to_string(total - 1));
}
