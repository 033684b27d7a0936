// The shared shell pieces: the alert's buttons, toasts, the sound-effect pool, the spinner.
#include <gtest/gtest.h>

#include "lobby/shell/alert_view.h"
#include "lobby/shell/audio_manager.h"
#include "lobby/shell/loading_anim_controller.h"
#include "lobby/shell/toast_helper.h"
#include "platform/services/services.h"

namespace ludo {
namespace {

// Tries four shell pieces, each on an engine of its own: alert, toast, sound pool and spinner. The
// alert's click handlers are called directly, toasts are read from a recording service, sounds
// from the engine's list of played clips, and the spinner from its rotation after simulated time.
// The helper here puts a Label on a new child object and returns a reference that fits the alert's
// text fields.
Ref<Label> label(Engine& engine, ObjectRef parent, const std::string& name) {
    return &engine.CreateObject(name, parent)->AddComponent<Label>();
}

TEST(AlertView, EachButtonCallsItsActionWithItsOwnLabelAndTheDialogStaysOpen) {
    Engine engine;
    ObjectRef dialog = engine.CreateObject("Alert");
    auto& alert = dialog->AddComponent<AlertView>();
    alert.titleText = label(engine, dialog, "Title");
    alert.MessageText = label(engine, dialog, "Message");
    alert.okText = label(engine, dialog, "OK");
    alert.cancelText = label(engine, dialog, "Cancel");
    alert.setTitle("Permission");
    alert.setMsg("Allow the gallery?");
    alert.setFirstButton("Allow");
    alert.setSecondButton("Deny");
    EXPECT_EQ(alert.titleText->text, "Permission");
    EXPECT_EQ(alert.MessageText->text, "Allow the gallery?");

    // The prefix tells which action ran and the rest which label it was handed, so crossed buttons
    // or crossed labels would both show.
    std::vector<std::string> pressed;
    alert.show([&](const std::string& s) { pressed.push_back("ok:" + s); },
               [&](const std::string& s) { pressed.push_back("cancel:" + s); });
    alert.BTNOKClicked();
    alert.BTNCANCELClicked();
    EXPECT_EQ(pressed, (std::vector<std::string>{"ok:Allow", "cancel:Deny"}));
    EXPECT_TRUE(dialog->activeSelf());

    // Missing actions do nothing; a new show replaces the old actions.
    alert.show(nullptr, [&](const std::string& s) { pressed.push_back("second:" + s); });
    alert.BTNOKClicked();
    alert.BTNCANCELClicked();
    EXPECT_EQ(pressed.back(), "second:Deny");
    // Two entries came from the first show and one from the second. The OK press with a null
    // action added none.
    EXPECT_EQ(pressed.size(), 3u);
}

TEST(AlertView, AnActionMayShowTheAlertAgainFromInsideTheClick) {
    Engine engine;
    auto& alert = engine.CreateObject("Alert")->AddComponent<AlertView>();
    int second = 0;
    // The outer action calls show() while it is itself running, which replaces the stored action,
    // so the click must not depend on the stored copy during the call. The first click installs
    // the inner action and the second runs it, which gives a count of one.
    alert.show([&](const std::string&) { alert.show([&](const std::string&) { ++second; }, nullptr); }, nullptr);
    alert.BTNOKClicked();
    alert.BTNOKClicked();
    EXPECT_EQ(second, 1);
}

TEST(ToastHelper, PassesTextAndDurationToTheToastService) {
    Engine engine;
    // With no toast service set the call must return normally, and it must not be replayed later:
    // the recorder below sees one toast.
    ToastHelper::ShowToast(engine, "no service yet", 2);  // only logged
    auto toasts = std::make_shared<RecordingToasts>();
    engine.Instance<Services>().toast = toasts;
    ToastHelper::ShowToast(engine, "Copied", 2);
    ASSERT_EQ(toasts->shown.size(), 1u);
    EXPECT_EQ(toasts->shown[0].text, "Copied");
    EXPECT_EQ(toasts->shown[0].seconds, 2.0f);
}

struct Pool {
    Engine engine;
    AudioManager* manager = nullptr;
    explicit Pool(int players) {
        ObjectRef root = engine.CreateObject("Audio");
        // Players on the object itself and on a grandchild are both collected.
        root->AddComponent<SoundSource>();
        ObjectRef child = engine.CreateObject("Child", root);
        // The root's own player counts as the first, so the loop starts at 1: Pool(3) gives one on
        // the root and two under the child.
        for (int i = 1; i < players; ++i) engine.CreateObject("Player", child)->AddComponent<SoundSource>();
        // Added last, because the manager has its players collected without any frame having run.
        manager = &root->AddComponent<AudioManager>();
        // A fixed length stands in for real clips. At half a second each, RunFor(0.6) is enough to
        // free the players.
        manager->clipSeconds = [](const std::string&) { return 0.5; };
    }
    std::vector<std::string> played() {
        std::vector<std::string> out;
        for (const auto& p : engine.audio().played()) out.push_back(p.clip);
        return out;
    }
};

TEST(AudioManager, PlaysOnFreePlayersAndDropsTheEffectWhenEveryPlayerIsBusy) {
    Pool pool(3);
    ASSERT_EQ(pool.manager->AudioSources.size(), 3u);
    // No time passes between the calls, so the first three clips occupy all three players and the
    // fourth finds none.
    for (const char* clip : {"a", "b", "c", "dropped"}) pool.manager->PlaySfx(clip);
    EXPECT_EQ(pool.played(), (std::vector<std::string>{"a", "b", "c"}));
    for (std::size_t i = 0; i < 3; ++i) EXPECT_TRUE(pool.manager->isPlaying(i));

    pool.manager->PlaySfx("");  // ignored, not an error
    pool.engine.RunFor(0.6);    // the clips have ended
    pool.manager->PlaySfx("again");
    EXPECT_EQ(pool.played().back(), "again");
    // The search starts from the front again, so player 0 gets the clip although all three are
    // free.
    EXPECT_EQ(pool.manager->AudioSources[0]->clip, "again");
}

TEST(AudioManager, AMissingPlayerEndsTheWalk) {
    Pool pool(3);
    pool.manager->PlaySfx("first");
    pool.engine.Destroy(pool.manager->AudioSources[1]->objectRef());
    // The frame completes the removal, so the manager's reference to player 1 is empty when the
    // next effect looks for a player.
    pool.engine.Step();
    pool.manager->PlaySfx("second");  // player 0 busy, player 1 gone: player 2 is not tried
    EXPECT_EQ(pool.played(), (std::vector<std::string>{"first"}));
}

TEST(LoadingAnimController, TurnsClockwiseAtSixtyDegreesASecond) {
    Engine engine;
    ObjectRef spinner = engine.CreateObject("Spinner");
    spinner->AddComponent<LoadingAnimController>();
    // Six steps of a quarter second: 1.5 s at 60 degrees a second is 90. The next run brings the
    // total to 6.5 s.
    engine.RunFor(1.5, 0.25);
    EXPECT_NEAR(spinner->rect().rotationZ, 90.0f, 0.01f);
    engine.RunFor(5.0, 0.25);
    EXPECT_NEAR(spinner->rect().rotationZ, 30.0f, 0.01f);  // 390 degrees: once round and 30
}

}  // namespace
}  // namespace ludo
