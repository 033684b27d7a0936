/*
 * Checks the rules for listeners on MyEvent: who gets called, in which order, and when a change to
 * the list takes effect. The first tests drive bare events whose listeners write to a local log or
 * counter, so a whole dispatch can be compared as one sequence. The later ones take their events
 * from MyEventManager on a fresh Engine and use components as receivers, so that destroying a
 * receiver and ending its connection can be tested too.
 */
#include <gtest/gtest.h>

#include "foundations/my_event_manager.h"

using namespace ludo;

namespace {

// Two operations with the same signature on one type, so listeners can differ by receiver, by
// operation or by both. The log is borrowed and shared between receivers, which makes the order of
// calls across them visible.
struct Receiver {
    std::vector<std::string>* log;
    std::string name;
    void onMessage(std::string text, bool) { log->push_back(name + ":" + text); }
    void other(std::string text, bool) { log->push_back(name + " other:" + text); }
};

class Screen : public Component {
public:
    int shown = 0;
    void OnShown() { ++shown; }
};

}  // namespace

TEST(EventBus, DispatchCountsEvenWithoutListeners) {
    MyEvent<> e;
    EXPECT_EQ(e.DispatchCount(), 0);
    e.Dispatch();
    EXPECT_EQ(e.DispatchCount(), 1);
}

TEST(EventBus, ListenerIdentityIsReceiverAndOperation) {
    std::vector<std::string> log;
    Receiver a{&log, "a"}, b{&log, "b"};
    MyEvent<std::string, bool> e;
    e.AddListener(&a, &Receiver::onMessage);
    e.AddListener(&b, &Receiver::onMessage);
    e.AddListener(&a, &Receiver::onMessage);  // twice: runs twice
    e.AddListener(&a, &Receiver::other);
    e.Dispatch("x", false);
    EXPECT_EQ(log, (std::vector<std::string>{"a:x", "b:x", "a:x", "a other:x"}));

    // A freshly built equal listener removes the last occurrence only.
    log.clear();
    e.RemoveListener(MyEvent<std::string, bool>::Listener::Of(&a, &Receiver::onMessage));
    e.RemoveListener(&b, &Receiver::other);  // not in the list: nothing happens
    e.Dispatch("y", true);
    // Before the removal the list was a, b, a, a other. Taking out the last match leaves a ahead
    // of b; had the first match gone, the log would start with b:y.
    EXPECT_EQ(log, (std::vector<std::string>{"a:y", "b:y", "a other:y"}));
}

TEST(EventBus, ChangesDuringADispatchTakeEffectFromTheNextOne) {
    MyEvent<int> e;
    std::vector<std::string> calls;
    int keyA = 0, keyB = 0, keyC = 0;
    auto c = MyEvent<int>::Listener::Keyed(&keyC, [&](int) { calls.push_back("c"); });
    // The variable needs its type before the next statement can assign a listener that captures
    // it, hence this empty placeholder under the same key.
    auto a = MyEvent<int>::Listener::Keyed(&keyA, [&](int) {});
    a = MyEvent<int>::Listener::Keyed(&keyA, [&, a](int) {
        calls.push_back("a");
        // The key alone identifies a keyed listener, so one with an empty callback is enough to
        // remove the real one.
        e.RemoveListener(MyEvent<int>::Listener::Keyed(&keyA, {}));  // removes itself
        e.AddListener(c);                                            // added meanwhile
    });
    e.AddListener(a);
    e.AddListener(MyEvent<int>::Listener::Keyed(&keyB, [&](int) { calls.push_back("b"); }));
    e.Dispatch(1);
    // Removing a while it runs does not make the dispatch skip b, and c, though already added,
    // waits for the next dispatch.
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "b"}));
    calls.clear();
    e.Dispatch(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"b", "c"}));
}

TEST(EventBus, AThrowingListenerStopsTheDispatchAndReachesTheCaller) {
    MyEvent<> e;
    int after = 0, k1 = 0, k2 = 0;
    e.AddListener(MyEvent<>::Listener::Keyed(&k1, [] { throw std::runtime_error("listener failed"); }));
    e.AddListener(MyEvent<>::Listener::Keyed(&k2, [&] { ++after; }));
    EXPECT_THROW(e.Dispatch(), std::runtime_error);
    EXPECT_EQ(after, 0);
    // A dispatch cut short by an exception is not counted.
    EXPECT_EQ(e.DispatchCount(), 0);
}

TEST(EventBus, DuplicateParameterTypes) {
    // The extra parentheses keep the commas between template arguments from splitting the macro's
    // arguments; MyEvent<int> has no comma and needs none.
    EXPECT_FALSE((MyEvent<std::string, bool>{}.HasDuplicateParameterTypes()));
    EXPECT_TRUE((MyEvent<std::string, std::string>{}.HasDuplicateParameterTypes()));
    EXPECT_FALSE(MyEvent<int>{}.HasDuplicateParameterTypes());
    // The repeated type is found even when another type stands between the two.
    EXPECT_TRUE((MyEvent<int, bool, int>{}.HasDuplicateParameterTypes()));
    EXPECT_FALSE((MyEvent<int, bool, char>{}.HasDuplicateParameterTypes()));
}

TEST(EventBus, ManagerHoldsTheTwentyNineEventsAndScreensResubscribeCleanly) {
    Engine engine;
    auto& events = MyEventManager::Instance(engine);
    EXPECT_EQ(events.allEvents().size(), 29u);
    EXPECT_EQ(events.allEvents().front(), &events.OnCoinsUpdated);
    EXPECT_EQ(events.allEvents().back(), &events.VerifyOTP);
    EXPECT_TRUE(events.VerifyOTP.HasDuplicateParameterTypes());

    auto& screen = engine.CreateObject("screen")->AddComponent<Screen>();
    for (int i = 0; i < 50; ++i) {  // shown and hidden many times
        events.OnProfilePictureUpdated.AddListener(&screen, &Screen::OnShown);
        events.OnProfilePictureUpdated.RemoveListener(&screen, &Screen::OnShown);
    }
    events.OnProfilePictureUpdated.AddListener(&screen, &Screen::OnShown);
    // A listener left behind by one of the 50 rounds would make this larger than 1.
    EXPECT_EQ(events.OnProfilePictureUpdated.onTrigger().size(), 1u);
    events.OnProfilePictureUpdated.Dispatch();
    EXPECT_EQ(screen.shown, 1);

    // A receiver destroyed without unsubscribing stays listed but is not called.
    engine.Destroy(screen.gameObject().ref());
    engine.Step();
    events.OnProfilePictureUpdated.Dispatch();
    EXPECT_EQ(events.OnProfilePictureUpdated.onTrigger().size(), 1u);
    // One dispatch with the screen alive and one after its destruction: an event whose remaining
    // listener is dead still counts. The checks read the event here, since the screen reference no
    // longer has a live component behind it.
    EXPECT_EQ(events.OnProfilePictureUpdated.DispatchCount(), 2);
}

TEST(EventBus, RecordsReachEveryListenerAsTheSameObject) {
    Engine engine;
    auto& events = MyEventManager::Instance(engine);
    int k1 = 0, k2 = 0;
    std::string seen;
    // The parameter is a reference, so what this listener writes is seen by the next one and by
    // the caller. It has to be added first for the second to read 200 instead of 100.
    events.WinnerAPI.AddListener(MyEvent<WinApiData&>::Listener::Keyed(&k1, [](WinApiData& d) { d.wpoint = "200"; }));
    events.WinnerAPI.AddListener(MyEvent<WinApiData&>::Listener::Keyed(&k2, [&](WinApiData& d) { seen = d.wpoint; }));
    WinApiData data{"100", "u1", "g1"};
    events.WinnerAPI.Dispatch(data);
    EXPECT_EQ(seen, "200");
    EXPECT_EQ(data.wpoint, "200");
}

TEST(EventBus, AListenersConnectionEndsItAndAComponentEndsTheOnesItKeeps) {
    Engine engine;
    auto& events = MyEventManager::Instance(engine);
    int calls = 0, key = 0;
    {
        // The connection removes the listener when the block ends, so of the two dispatches the
        // first alone raises the counter.
        ScopedConnection scoped = events.Logout.AddListener(MyEvent<>::Listener::Keyed(&key, [&] { ++calls; }));
        events.Logout.Dispatch();
    }
    events.Logout.Dispatch();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(events.Logout.onTrigger().empty());

    auto& screen = engine.CreateObject("screen")->AddComponent<Screen>();
    // Handing the connection to the component ties the listener to its life: the list is empty
    // after the destruction, whereas a plain AddListener leaves the entry in place.
    screen.keepConnection(events.OnProfilePictureUpdated.AddListener(&screen, &Screen::OnShown));
    events.OnProfilePictureUpdated.Dispatch();
    engine.Destroy(screen.gameObject().ref());
    engine.Step();
    EXPECT_TRUE(events.OnProfilePictureUpdated.onTrigger().empty()) << "ended with its component";
}
